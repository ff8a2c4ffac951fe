// Locks, their history, unlock conditions, the marked services list and the recalculation of
// periodic charges over the demo database, through the data module's connection as the panes
// use it; what was committed is read back over a connection of its own.
#include "contracts/lock_dialog.h"
#include "contracts/lock_history.h"
#include "billing/marked_services.h"
#include "billing/recalc_charges.h"
#include "contracts/unlock_conditions.h"
#include "tariffs/data/plan_routines.h"

#include "base/db_connection.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "clientcard/contracts_list_routines.h"
#include "ground/exceptions.h"
#include "session/session.h"

#include "client_search_fixture.h"
#include "message_boxes.h"
#include "shots.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <iostream>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// Turns a record id into text for the SQL strings below. The ids are numbers, so they are spliced
// in without quotes.
std::string Q(qint64 v) { return std::to_string(v); }

// A new condition of an account on a service.
TUnlockCondition Condition(qint64 Account, const QString &IfBalance, qint64 Service)
{
    // The fields not set here keep the defaults of TUnlockCondition, which marks the condition as
    // one not yet stored.
    TUnlockCondition C;
    C.AccountId = Account;
    C.IfBalance = IfBalance;
    C.ServiceId = Service;
    return C;
}

// Reads over a fresh connection, so it sees committed rows and nothing the program still has
// pending. std::stoll throws when the text holds no number, so a lookup that yields an empty text
// fails the test at once instead of going on with a made-up id.
qint64 Num(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    return std::stoll(scalar(c.get(), Sql));
}

std::string Text(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    return scalar(c.get(), Sql);
}

// Changes data from outside the program's connection. It cannot see rows the program has not
// committed, and it can wait on rows which the program's open transaction has locked, so call it
// while no such transaction is open.
void RunSql(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    exec(c.get(), Sql);
}

// The services (phone fee first) and the phone number of a demo contract's telephony group.
qint64 ServiceOf(const char *Contract, int Type = 201)
{
    // Type 201 is the phone fee. Tests that need a second service of the same contract pass 202,
    // which they label as local calls.
    return Num("select s.service_id from services s join service_groups sg on sg.service_group_id = s.service_group_id "
               "join client_contracts cc on cc.contract_id = sg.contract_id where cc.export_code = '"
               + std::string(Contract) + "' and s.service_type_id = " + std::to_string(Type));
}

qint64 WireOf(const char *Contract)
{
    // The 'P' filter keeps other kinds of resources in the same group from being returned as the
    // phone number.
    return Num("select w.wire_id from client_wires w join service_groups sg on sg.service_group_id = w.service_group_id "
               "join client_contracts cc on cc.contract_id = sg.contract_id where cc.export_code = '"
               + std::string(Contract) + "' and w.wire_type = 'P'");
}

qint64 GroupOf(const char *Contract)
{
    // Narrowed to class 'T', because a contract may have groups of other service classes.
    return Num("select sg.service_group_id from service_groups sg join client_contracts cc on cc.contract_id = "
               "sg.contract_id where cc.export_code = '" + std::string(Contract) + "' and sg.service_class = 'T'");
}

// Answers the next modal dialog: OK by its button box, or Cancel.
void AnswerNextModal(bool AOk)
{
    // Arm this right before the call that opens the dialog. The dialog blocks its caller, and the
    // zero timer fires inside the dialog's own event loop. The timer works once: if events are
    // processed earlier, with no modal dialog up, it finds none, does nothing and is spent.
    QTimer::singleShot(0, [AOk] {
        auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        // Cancel needs no button box, so it is handled before the search for one.
        if (!AOk) {
            dlg->reject();
            return;
        }
        if (auto *box = dlg->findChild<QDialogButtonBox *>())
            box->button(QDialogButtonBox::Ok)->click();
    });
}

// A lock now gives the re-billing check its services' charges to recount: the question is
// answered "recount" (as an operator would) instead of blocking the test, and the program's own
// check comes back afterwards.
struct TRecountAnswer
{
    // Member initializers run before the constructor's body, so this keeps the check that was in
    // place before the body below replaces it.
    TStartAutoRebill Previous = TPlanRoutines::StartAutoRebill();
    QStringList Asked;
    TRecountAnswer()
    {
        // The handler captures this object, so it must stay where it was built for as long as the
        // handler is installed. Each question's text is added to Asked, and the answer is always
        // arrOk.
        TPlanRoutines::StartAutoRebill() = [this](QObject *, TAutoRebillEntityType, qint64, TAutoRebillObj, bool,
                                                  TDateTime, const QString &AMessage) {
            Asked << AMessage;
            return arrOk;
        };
    }
    // Runs on every way out of a test, a failed ASSERT included, so the handler never outlives the
    // list it writes to.
    ~TRecountAnswer() { TPlanRoutines::StartAutoRebill() = Previous; }
};

class TfrmLockServiceTest : public bvxtest::DemoDatabaseTest
{
protected:
    void TearDown() override
    {
        // The boxes of the test's last part, to tell why a check failed.
        for (const TMessageBoxRequest &r : bvxtest::Boxes::seen)
            std::cerr << "message box: " << r.Text.toStdString() << '\n';
        bvxtest::DemoDatabaseTest::TearDown();
    }
    // The data module's connection, the one handed to the dialogs and frames. Work done through it
    // and not yet committed is invisible to Num and Text.
    TbuDBConnection *db() { return dm->DBConnection(); }
    // No box may block a test; those a test expects it reads under its own guard.
    bvxtest::SinkGuard quiet{IDOK};
};

// Follows two services of one contract through the whole life of a lock: creation, refusal of a
// duplicate, unlocking of one of them, the history list and deletion. Each part builds on the rows
// the part before it left, so the order of the blocks matters.
TEST_F(TfrmLockServiceTest, LockAndUnlockServicesWriteTheirHistory)
{
    TRecountAnswer recount;
    const qint64 s1 = ServiceOf("CNT-2001"), s2 = ServiceOf("CNT-2001", 202);
    TfrmLockService dlg;
    dlg.Setup(db(), ltServices, {{s1, u"Абонентская плата"_qs}, {s2, u"Местная связь"_qs}});
    EXPECT_EQ(dlg.Caption(), u"Блокировка услуг: 2"_qs);
    // Services have no charge choice: the procedure gets null.
    EXPECT_FALSE(dlg.pnlParams->isVisibleTo(&dlg));
    EXPECT_EQ(dlg.LockAction(), laCreate);
    const QDateTime begin(QDate(2026, 11, 1), QTime(0, 0));
    TfrmLockService::SetDate(dlg.edBeginDt, begin);
    // Nine days after 1 November is 10 November, and both end days count, hence the 10 in the days
    // field.
    TfrmLockService::SetDate(dlg.edEndDt, begin.addDays(9));
    EXPECT_EQ(dlg.edDaysCnt->text(), u"10"_qs);
    // The spaces around the remark are there to be trimmed: the query below looks for the bare
    // text.
    dlg.edRemark->setText(u"  по заявлению  "_qs);
    ASSERT_TRUE(dlg.Save());
    EXPECT_EQ(Num("select count(*) from locked_services where service_id in (" + Q(s1) + ", " + Q(s2)
                  + ") and begin_dt = '2026-11-01' and end_dt = '2026-11-10' and remark = 'по заявлению'"
),
              2);

    // The same period again is refused for both: nothing is kept and the dialog stays open.
    {
        bvxtest::SinkGuard sink(IDOK);
        ASSERT_FALSE(dlg.Save());
        // Two refused services are reported in one box, not in one box each.
        EXPECT_EQ(dlg.Refused.size(), 2);
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    }
    // Still one row, so the refused save added nothing beside the first lock.
    EXPECT_EQ(Num("select count(*) from locked_services where service_id = " + Q(s1)), 1);

    // Unlocking asks only for the end, now by default; it ends the lock that holds then.
    TfrmLockService unlock;
    unlock.Setup(db(), ltServices, {{s1, QString()}});
    unlock.SetLockAction(laCancel);
    EXPECT_FALSE(unlock.edBeginDt->isVisibleTo(&unlock));
    EXPECT_FALSE(TfrmLockService::DateOf(unlock.edBeginDt).isValid());
    // The default end is the current time; five seconds are allowed for the steps between filling
    // the field and reading it here.
    EXPECT_LE(qAbs(TfrmLockService::DateOf(unlock.edEndDt).secsTo(QDateTime::currentDateTime())), 5);
    // Noon on 5 November lies inside the lock of 1 to 10 November, so there is a lock in force for
    // the unlocking to shorten.
    TfrmLockService::SetDate(unlock.edEndDt, QDateTime(QDate(2026, 11, 5), QTime(12, 0)));
    ASSERT_TRUE(unlock.Save());
    EXPECT_EQ(Text("select end_dt from locked_services where service_id = " + Q(s1)), "2026-11-05 12:00:00");
    // The second service was not in the list given to this dialog, so its lock keeps the end it
    // was created with.
    EXPECT_EQ(Text("select end_dt from locked_services where service_id = " + Q(s2)), "2026-11-10 00:00:00");

    // Ending locks without an end is refused before the database is asked.
    {
        bvxtest::SinkGuard sink(IDOK);
        // An invalid QDateTime clears the field. The same dialog that has just saved must now stop
        // at its own check.
        TfrmLockService::SetDate(unlock.edEndDt, QDateTime());
        EXPECT_FALSE(unlock.Save());
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_EQ(bvxtest::Boxes::seen.first().Text, u"Введите время окончания блокировки."_qs);
        TfrmLockService empty;
        empty.Setup(db(), ltServices, {});
        EXPECT_FALSE(empty.Save());
        EXPECT_EQ(bvxtest::Boxes::seen.last().Text, u"Список записей пуст."_qs);
    }

    // The history of both services: a new lock needs one service told by the selection.
    TframeSrvWireLockHistory history;
    // The 's' tells the frame that its entities are services. The last argument lets it commit its
    // own deletions; a card that keeps the transaction to itself passes false.
    history.PreInit(db(), 's', {{s1, u"Абонентская плата"_qs}, {s2, u"Местная связь"_qs}}, true);
    history.Refresh();
    ASSERT_EQ(history.Rows().size(), 2);
    // Zero means that no single service can be told: here nothing is selected, and further down
    // both rows are. Once one row is selected, its service is returned.
    EXPECT_EQ(history.EntityForNew(), 0);
    history.tvLocks->selectAll();
    EXPECT_EQ(history.EntityForNew(), 0);
    history.tvLocks->clearSelection();
    history.tvLocks->topLevelItem(1)->setSelected(true);
    EXPECT_EQ(history.EntityForNew(), history.Rows()[1].EntityId);
    // A period that ends before the locks shows none of them.
    history.edTo->setDate(QDate(2026, 10, 31));
    EXPECT_TRUE(history.Rows().isEmpty());
    // 1 January 1900 stands for "no limit" in this field. Taken as a real date it would hide both
    // locks, yet both come back. The list follows the field without a call to Refresh.
    history.edTo->setDate(QDate(1900, 1, 1));
    ASSERT_EQ(history.Rows().size(), 2);

    // Deleting asks, and a No keeps the row.
    history.tvLocks->clearSelection();
    history.tvLocks->topLevelItem(0)->setSelected(true);
    {
        bvxtest::SinkGuard sink(IDNO);
        EXPECT_FALSE(history.DeleteSelected());
        EXPECT_EQ(bvxtest::Boxes::seen.first().Text, u"Блокировка будет удалена\r\nПродолжить?"_qs);
    }
    {
        bvxtest::SinkGuard sink(IDYES);
        EXPECT_TRUE(history.DeleteSelected());
    }
    // lhrEdit tells the caller that the history was changed in this window.
    EXPECT_EQ(history.FShowResult, lhrEdit);
    EXPECT_EQ(history.Rows().size(), 1);
    // The count covers both services because the test does not depend on which of the two locks
    // stands in the first row.
    EXPECT_EQ(Num("select count(*) from locked_services where service_id in (" + Q(s1) + ", " + Q(s2) + ")"), 1);

    // An empty list shows nothing without asking the database.
    TframeSrvWireLockHistory none;
    none.PreInit(db(), 's', {}, true);
    none.Refresh();
    EXPECT_TRUE(none.Rows().isEmpty());
    EXPECT_FALSE(none.AllowNew());
}

// Shows how the dialog differs for its other two targets. A resource gets the charge choice that
// services lack, and a group's lock spreads over the services and resources in that group.
TEST_F(TfrmLockServiceTest, ResourcesAndGroupsTakeTheChargeChoiceAndTheirObjects)
{
    TRecountAnswer recount;
    const qint64 wire = WireOf("CNT-2002");
    TfrmLockService dlg;
    // One record puts its own name into the caption; with several, as in the services test, the
    // caption gives their number.
    dlg.Setup(db(), ltWires, {{wire, u"4957001002"_qs}});
    EXPECT_EQ(dlg.Caption(), u"Блокировка ресурса: 4957001002"_qs);
    EXPECT_TRUE(dlg.pnlParams->isVisibleTo(&dlg));
    // Types for services and automatic types are not offered for resources; seconds stay.
    EXPECT_FALSE(dlg.OfferedLockTypes().contains(u"hours"_qs));
    EXPECT_FALSE(dlg.OfferedLockTypes().contains(u"debt"_qs));
    EXPECT_TRUE(dlg.OfferedLockTypes().contains(u"default"_qs));
    EXPECT_EQ(dlg.edBeginDt->displayFormat(), u"dd/MM/yyyy HH:mm:ss"_qs);
    dlg.cbxIsCharge->setChecked(true);
    TfrmLockService::SetDate(dlg.edEndDt, QDateTime()); // an open lock
    ASSERT_TRUE(dlg.Save());
    // The cleared end is stored as null, which is how a lock without an end is recognised, and the
    // checked box as is_charge = 1.
    EXPECT_EQ(Num("select count(*) from locked_client_wires where wire_id = " + Q(wire)
                  + " and is_charge = 1 and end_dt is null"),
              1);

    // A group's lock is the lock of its services and resources; "hours" shows whole hours.
    const qint64 group = GroupOf("CNT-2003");
    TfrmLockService g;
    g.Setup(db(), ltSrvGroups, {{group, u"Телефония"_qs}});
    EXPECT_EQ(g.Caption(), u"Блокировка группы услуг: Телефония"_qs);
    EXPECT_EQ(g.cbxIsCharge->text(), u"Начисление абонентской платы (для ресурсов)"_qs);
    // findData returns -1 for a missing entry, and setting that index would merely leave the box
    // without a choice; hence the check first.
    ASSERT_GE(g.edLockTypeName->findData(u"hours"_qs), 0);
    g.edLockTypeName->setCurrentIndex(g.edLockTypeName->findData(u"hours"_qs));
    EXPECT_EQ(g.edEndDt->displayFormat(), u"dd/MM/yyyy HH"_qs);
    // Back to the default type before saving, so that what is saved is an ordinary lock and the
    // hours format was only looked at.
    g.edLockTypeName->setCurrentIndex(g.edLockTypeName->findData(u"default"_qs));
    ASSERT_TRUE(g.Save());
    // The expected number is taken from the group itself, not written as a constant, so the check
    // keeps its meaning when the demo data gains services.
    EXPECT_EQ(Num("select count(*) from locked_services l join services s on s.service_id = l.service_id "
                  "where s.service_group_id = " + Q(group)),
              Num("select count(*) from services where service_group_id = " + Q(group)));
    EXPECT_EQ(Num("select count(*) from locked_client_wires l join client_wires w on w.wire_id = l.wire_id "
                  "where w.service_group_id = " + Q(group)),
              Num("select count(*) from client_wires where service_group_id = " + Q(group)));

    // Deleting the locks of the period removes them.
    TfrmLockService del;
    del.Setup(db(), ltSrvGroups, {{group, QString()}});
    del.SetLockAction(laDelete);
    // From the year 2000 with no end, the period takes in the lock just made, whatever begin the
    // dialog gave it by default.
    TfrmLockService::SetDate(del.edBeginDt, QDateTime(QDate(2000, 1, 1), QTime()));
    TfrmLockService::SetDate(del.edEndDt, QDateTime());
    ASSERT_TRUE(del.Save());
    EXPECT_EQ(Num("select count(*) from locked_services l join services s on s.service_id = l.service_id "
                  "where s.service_group_id = " + Q(group)),
              0);
}

// Edit mode works on one row. It starts a new lock when given no begin, and opens an existing one
// when given the service and the begin of that lock.
TEST_F(TfrmLockServiceTest, EditModePostsOneRowAndAutomaticTypesNeedTheSwitch)
{
    TRecountAnswer recount;
    const qint64 s = ServiceOf("CNT-2004");
    TfrmLockService create;
    // The invalid QDateTime says that there is no row to open yet, so this dialog creates one. The
    // record list is hidden, as there is just one service.
    create.SetupEdit(db(), ltServices, {s, u"Абонентская плата"_qs}, QDateTime());
    EXPECT_FALSE(create.pnlRecordListBg->isVisibleTo(&create));
    EXPECT_FALSE(create.OfferedLockTypes().contains(u"debt"_qs));
    TfrmLockService::SetDate(create.edBeginDt, QDateTime(QDate(2026, 9, 1), QTime(8, 0)));
    TfrmLockService::SetDate(create.edEndDt, QDateTime(QDate(2026, 9, 2), QTime(8, 0)));
    create.edLockTypeName->setCurrentIndex(create.edLockTypeName->findData(u"minutes"_qs));
    ASSERT_TRUE(create.Save());

    TfrmLockService edit;
    // Set before SetupEdit, so the switch is already on when the dialog is set up. The dialog
    // above kept the default and did not offer "debt".
    edit.FManLock = 1;
    // The begin must equal the stored one to find the row, hence the same 1 September 08:00 as in
    // the dialog above.
    edit.SetupEdit(db(), ltServices, {s, QString()}, QDateTime(QDate(2026, 9, 1), QTime(8, 0)));
    EXPECT_TRUE(edit.OfferedLockTypes().contains(u"debt"_qs));
    // The type and its precision come from the stored row: it was saved as "minutes", so the
    // format stops at minutes.
    EXPECT_EQ(edit.edLockTypeName->currentData().toString(), u"minutes"_qs);
    EXPECT_EQ(edit.edEndDt->displayFormat(), u"dd/MM/yyyy HH:mm"_qs);
    TfrmLockService::SetDate(edit.edEndDt, QDateTime(QDate(2026, 9, 3), QTime(8, 30)));
    ASSERT_TRUE(edit.Save());
    // The text joins the end, the type and whether "changed" was filled in, so one comparison
    // shows that the edit updated the row and marked it as changed. A boolean joined to text reads
    // as true or false.
    EXPECT_EQ(Text("select end_dt || ' ' || lock_type || ' ' || (changed is not null) from locked_services "
                   "where service_id = " + Q(s)),
              "2026-09-03 08:30:00 minutes true");

    // An end before the begin is the database's refusal: the row stays as it was.
    bvxtest::SinkGuard sink(IDOK);
    TfrmLockService::SetDate(edit.edBeginDt, QDateTime(QDate(2026, 9, 1), QTime(8, 0)));
    TfrmLockService::SetDate(edit.edEndDt, QDateTime(QDate(2026, 8, 1), QTime(8, 0)));
    EXPECT_FALSE(edit.Save());
    EXPECT_EQ(bvxtest::Boxes::seen.size(), 1);
    // The row still has the end from the successful edit, so the refused save left no half-made
    // change.
    EXPECT_EQ(Text("select end_dt from locked_services where service_id = " + Q(s)), "2026-09-03 08:30:00");
}

// An unlock condition ties a service's lock to an account's balance. The balance is changed from
// outside the program, so the unlocking and the move to the history happen in the database, with
// no frame taking part.
TEST_F(TfrmLockServiceTest, UnlockConditionMetAndNotMet)
{
    const qint64 s = ServiceOf("CNT-2005");
    const qint64 client = Num("select client_id from client_contracts where export_code = 'CNT-2005'");
    const qint64 account = Num("select account_id from accounts a join client_contracts cc on cc.contract_id = "
                               "a.contract_id where cc.export_code = 'CNT-2005'");
    const qint64 stranger = Num("select account_id from accounts a join client_contracts cc on cc.contract_id = "
                                "a.contract_id where cc.export_code = 'CNT-2006'");
    // The lock has no end and began a day ago, so it is in force whatever the time of the run.
    // localtimestamp(0) drops the fractions of a second.
    RunSql("insert into locked_services (service_id, begin_dt) values (" + Q(s) + ", localtimestamp(0) - interval '1 day')");

    TframeUnlockConditions frame;
    frame.Setup(db(), {'s', s, client, u"Абонентская плата"_qs});
    EXPECT_TRUE(frame.tvConditions->isColumnHidden(3)); // no resource column for a service
    // Only the client's own accounts are offered.
    const auto accounts = frame.ClientAccounts();
    ASSERT_FALSE(accounts.isEmpty());
    for (const auto &a : accounts)
        EXPECT_EQ(Num("select client_id from accounts where account_id = " + Q(a.first)), client);
    EXPECT_TRUE(std::any_of(accounts.begin(), accounts.end(), [&](const auto &a) { return a.first == account; }));
    TUnlockCondition c;
    c.AccountId = account;
    // The threshold is kept as text, so the grid can show it with both decimals, as checked below.
    c.IfBalance = u"100.50"_qs;
    c.ServiceId = s;
    frame.SaveCondition(c);
    // Another client's account is refused.
    c.AccountId = stranger;
    EXPECT_THROW(frame.SaveCondition(c), Exception);
    frame.Refresh();
    // One row, so the condition with the stranger's account was thrown out without leaving a
    // trace.
    ASSERT_EQ(frame.Rows().size(), 1);
    EXPECT_EQ(frame.tvConditions->topLevelItem(0)->text(1), u"100.50"_qs);

    // Not met: the balance stays below the threshold, the lock holds.
    RunSql("update accounts set balance = 100.49 where account_id = " + Q(account));
    // 100.49 is a single kopeck under the threshold of 100.50, which tests the boundary from
    // below.
    EXPECT_EQ(Num("select count(*) from locked_services where service_id = " + Q(s) + " and end_dt is null"), 1);
    EXPECT_EQ(Num("select count(*) from unlock_conditions where service_id = " + Q(s)), 1);
    // Met: the lock ends and the condition moves to the history.
    RunSql("update accounts set balance = 100.50 where account_id = " + Q(account));
    // A balance equal to the threshold is enough; it does not have to exceed it.
    EXPECT_EQ(Num("select count(*) from locked_services where service_id = " + Q(s) + " and end_dt is null"), 0);
    EXPECT_EQ(Num("select count(*) from unlock_conditions where service_id = " + Q(s)), 0);
    TframeUnlockConditionsLog log;
    // The same parent as for the conditions, so the log lists what happened to this service.
    log.Setup(db(), {'s', s, client, QString()});
    log.Refresh();
    ASSERT_EQ(log.Rows().size(), 1);
    EXPECT_TRUE(log.Rows().first().DelDt.isValid());
    EXPECT_TRUE(log.Rows().first().OperDt.isValid());

    // Deleting reports the count.
    frame.SaveCondition(Condition(account, u"500"_qs, s));
    frame.SaveCondition(Condition(account, u"600"_qs, s));
    frame.Refresh();
    frame.tvConditions->selectAll();
    bvxtest::SinkGuard sink(IDOK);
    ASSERT_TRUE(frame.DeleteSelected());
    // Two boxes are expected, and the last one reports how many conditions were deleted.
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 2);
    EXPECT_EQ(bvxtest::Boxes::seen.last().Text, u"Удалено 2 строк."_qs);
    EXPECT_TRUE(frame.Rows().isEmpty());
    // Three rows in the log: the condition met earlier and the two deleted just now.
    EXPECT_EQ(Num("select count(*) from unlock_conditions_log where service_id = " + Q(s)), 3);

    // Without a parent every condition is listed.
    TframeUnlockConditions all;
    all.Setup(db(), TUnlockParent());
    RunSql("insert into unlock_conditions (account_id, if_balance, service_id) values (" + Q(account) + ", 1000, " + Q(s) + ")");
    all.Refresh();
    EXPECT_FALSE(all.tvConditions->isColumnHidden(2));
    EXPECT_FALSE(all.tvConditions->isColumnHidden(3));
    // A new condition needs an object to belong to, so without a parent the action is disabled,
    // while the frame opened for a service keeps it enabled.
    EXPECT_FALSE(all.acNew->isEnabled());
    EXPECT_TRUE(frame.acNew->isEnabled());
    // At least one, not exactly one, because this list is not limited to the service of this test.
    EXPECT_GE(all.Rows().size(), 1);
}

TEST_F(TfrmLockServiceTest, MarkedServicesListedForTheirCauses)
{
    const qint64 s1 = ServiceOf("CNT-2007"), s2 = ServiceOf("CNT-2007", 202);
    // Written through the program's own connection, which the frame also reads from, so it sees
    // the rows before any commit. The table is emptied first to make the row counts below exact.
    db()->Execute(u"delete from services_temp"_qs, QVariantList{}, TbuDBQueryOptions());
    // The numbered parameters are reused: :1 is the first service and :2 the second. That gives
    // one row with cause 0, two with cause 3 and one with cause 4.
    db()->Execute(u"insert into services_temp (service_id, cause, bill_entry_id, begin_dt, end_dt) values "
                  "(:1, 0, null, null, null), (:1, 3, null, null, null), (:2, 3, null, null, null), "
                  "(:2, 4, null, '2026-03-01', '2026-03-31 23:59:59')"_qs,
                  QVariantList{s1, s2}, TbuDBQueryOptions());
    TframeServicesTemp f;
    f.Setup(db());
    f.SetViewMode(stvmCheckTariffingInfo);
    f.SetTariffingInfoMode(sttimWithBillEntryRefs);
    f.Refresh();
    // Both rows with cause 3, one for each service.
    EXPECT_EQ(f.Rows().size(), 2);
    EXPECT_TRUE(f.tvServices->isColumnHidden(5));
    EXPECT_TRUE(f.chbDelRebillwithBillEntriesRef->isVisibleTo(&f));
    f.SetTariffingInfoMode(sttimDefault);
    // Changing the mode is followed by Refresh each time, so the rows checked next belong to the
    // new mode.
    f.Refresh();
    ASSERT_EQ(f.Rows().size(), 1);
    EXPECT_EQ(f.Rows().first().ServiceId, s2);
    // The marked row's own period, beside the service's.
    const QTreeWidgetItem *head = f.tvServices->headerItem();
    EXPECT_EQ(head->text(8) + u'|' + head->text(9), u"Дата начала периода|Дата конца периода"_qs);
    ASSERT_EQ(f.tvServices->topLevelItemCount(), 1);
    // The stored end is 31 March 23:59:59; the grid shows the date without the time.
    EXPECT_EQ(f.tvServices->topLevelItem(0)->text(8) + u'-' + f.tvServices->topLevelItem(0)->text(9),
              u"01.03.2026-31.03.2026"_qs);
    EXPECT_EQ(f.Caption(), u"Тарификационная информация"_qs);

    // Confirming with no row selected sends nothing; Internet traffic never clears the buffer.
    f.SetTariffingInfoMode(sttimWithBillEntryRefs);
    f.Refresh();
    f.chbDelRebillwithBillEntriesRef->setChecked(true);
    f.tvServices->clearSelection();
    // The box is checked but no row is selected, so nothing may be sent. Sent collects the
    // commands, which lets the test read them.
    f.Save();
    EXPECT_TRUE(f.Sent.isEmpty());
    f.tvServices->selectAll();
    f.TrafficSource = gtsInternet;
    f.Save();
    EXPECT_FALSE(f.Sent.join(u' ').contains(u"delete_from_buffer"_qs));
    f.TrafficSource = gtsTelephony;
    // The module decides whose buffer is cleared: with the periodic module the call goes to the
    // bvx_periodic package.
    f.SetTariffingInfoModule(sttimodPeriodic);
    f.Save();
    EXPECT_TRUE(f.Sent.last().contains(u"bvx_periodic.delete_from_buffer(3)"_qs));

    // No operation after the services' end: nothing to show, the caller goes on.
    EXPECT_TRUE(ShowServicesTemp(nullptr, db(), stvmCheckEndDate, true, sttimDefault, sttimodRebill, gtsTelephony));
    // The default view always shows; Cancel of a check returns false.
    AnswerNextModal(false);
    EXPECT_FALSE(ShowServicesTemp(nullptr, db(), stvmCheckTariffingInfo, false, sttimDefault, sttimodRebill,
                                  gtsTelephony));
    // Ends the program's transaction without keeping the marked rows, so later work on this
    // connection does not start inside it.
    db()->Rollback();
}

// Takes the way the panes take: the records come from a loaded container instead of being listed
// by hand in Setup.
TEST_F(TfrmLockServiceTest, PanesHandTheirSelectedRecordsToTheDialog)
{
    const qint64 wire = WireOf("CNT-2012");
    TbuDataContainer *wires = CurrentDatabase()->FindContainer(u"client_wires"_qs);
    ASSERT_NE(wires, nullptr);
    // The container is loaded with just this wire, so that SQLFindRecord below has its record to
    // find.
    wires->SQLCheckUp(true, true, QStringLiteral("cw.wire_id = %1").arg(wire));
    TbuRecord r = nullptr;
    ASSERT_TRUE(wires->SQLFindRecord(QVariant(wire), r, true));
    // The pane's lock opens the dialog on its records; OK there locks them.
    QTimer::singleShot(0, [] {
        // Runs while ShowLockService below is blocked in the dialog. The click on OK ends the
        // dialog and lets that call return true.
        auto *dlg = qobject_cast<TfrmLockService *>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->Target(), ltWires);
        EXPECT_TRUE(dlg->Caption().startsWith(u"Блокировка ресурса: 495"_qs));
        dlg->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_TRUE(ShowLockService(nullptr, wires, {r}, laCreate));
    EXPECT_EQ(Num("select count(*) from locked_client_wires where wire_id = " + Q(wire)), 1);
    // Cancel of its unlocking changes nothing.
    const std::string end = Text("select end_dt from locked_client_wires where wire_id = " + Q(wire));
    AnswerNextModal(false);
    EXPECT_FALSE(ShowLockService(nullptr, wires, {r}, laCancel));
    // The end is compared as text taken before and after, which also works when the lock has no
    // end.
    EXPECT_EQ(Text("select end_dt from locked_client_wires where wire_id = " + Q(wire)), end);
}

// Adds a known price to the fixture, so that the recalculated amounts can be worked out by hand.
// It keeps the lock test's connection, message box guard and tear-down.
class TfrmRPeriodicServicesTest : public TfrmLockServiceTest
{
protected:
    // A charge plan of 300 a month for the phone fee of a contract.
    qint64 PricedService(const char *Contract)
    {
        // Makes the phone fee of the contract cost 300 a month, open-ended from 1 January 2026, so
        // the months under test are full ones. The plan ids are fixed and inserted with "on
        // conflict do nothing", so the method can run again over the same database. The service
        // points to the plan group by table_id and to the plan by subtable_id.
        const qint64 s = ServiceOf(Contract);
        RunSql("insert into charge_plan_groups (charge_plan_group_id, name, currency) values (9001, 'Абонентская', 'RUB') "
            "on conflict do nothing;"
            "insert into charge_plans (charge_plan_id, charge_plan_group_id, begin_dt, qty_sum, currency) "
            "values (9101, 9001, '2020-01-01', 300, 'RUB') on conflict do nothing;"
            "update accounting_types set table_name = 'CHARGE_PLANS' where accounting_type = 'C';"
            "update services set table_id = 9001, subtable_id = 9101, begin_dt = '2026-01-01', end_dt = null "
            "where service_id = " + Q(s));
        return s;
    }
};

TEST_F(TfrmRPeriodicServicesTest, RecalculationQueuedAndRun)
{
    const qint64 s = PricedService("CNT-2008");
    const qint64 group = GroupOf("CNT-2008");
    TfrmRPeriodicServices dlg;
    dlg.Setup(db());
    EXPECT_EQ(dlg.windowTitle(), u"Перерасчет абонентской платы"_qs);
    EXPECT_EQ(dlg.lbServices->text(), u"( все )"_qs);
    // With 19 December 2026 as the date, the dialog proposes the previous calendar month, 1 to 30
    // November. The group and the service are fixed by the caller, so the list of services is
    // disabled.
    dlg.SetParentService(group, s, QDate(2026, 12, 19));
    EXPECT_EQ(dlg.OperTypeCode(), u"C"_qs);
    EXPECT_EQ(dlg.DateFrom(), QDate(2026, 11, 1));
    EXPECT_EQ(dlg.DateTo(), QDate(2026, 11, 30));
    EXPECT_FALSE(dlg.lbServices->isEnabled());
    ASSERT_TRUE(dlg.Save());
    EXPECT_TRUE(dlg.Done);
    // Creating charges, operation C, goes without the check of billed charges, so Checked stays
    // false.
    EXPECT_FALSE(dlg.Checked);
    // The same choice again while the first row waits is not queued twice.
    ASSERT_TRUE(dlg.Save());
    EXPECT_EQ(Num("select count(*) from jt_rperiodic_services where service_id = " + Q(s)
                  + " and service_group_id = " + Q(group) + " and oper_type = 'C' and date_from = '2026-11-01'"),
              1);

    // Locked for 10 of the 30 days: two thirds of the price.
    RunSql("insert into locked_services (service_id, begin_dt, end_dt) values (" + Q(s)
        + ", '2026-11-21', '2026-11-30 23:59:59')");
    // Handles the queued rows at once, in the test's own thread of control, so the result can be
    // read on the next line.
    RunRPeriodicJob(db());
    // 21 to 30 November is 10 locked days, which leaves 20 of 30 to be charged: 300 * 20 / 30 =
    // 200.
    EXPECT_EQ(Text("select amount from soper where service_id = " + Q(s) + " and date_from = '2026-11-01'"), "200.00");
    // The job takes its rows out of the queue, so the same choice can be queued again later.
    EXPECT_EQ(Num("select count(*) from jt_rperiodic_services"), 0);
    EXPECT_EQ(Text("select state from jt_status where jt_code = 'RPERIODIC_SRV'"), "done");

    // Re-issued after the lock was deleted: the full price.
    RunSql("delete from locked_services where service_id = " + Q(s));
    TfrmRPeriodicServices again;
    again.Setup(db());
    // No period is given, only 1 November as the last date; the dialog takes the whole of that
    // month, up to the 30th. Here the operation is R, a re-issue.
    again.SetParentOper(group, s, 0, QDate(), QDate(), QDate(2026, 11, 1));
    EXPECT_EQ(again.OperTypeCode(), u"R"_qs);
    EXPECT_EQ(again.DateTo(), QDate(2026, 11, 30));
    ASSERT_TRUE(again.Save());
    RunRPeriodicJob(db());
    // string_agg joins every charge of the service. A lone "300.00" proves that the earlier 200.00
    // was replaced; had it stayed, two amounts would be joined by a comma.
    EXPECT_EQ(Text("select string_agg(amount::text, ',') from soper where service_id = " + Q(s)), "300.00");

    // With two groups and one service only the first group's row is written.
    TfrmRPeriodicServices two;
    two.Setup(db());
    two.SrvGroupsIDs = {group, GroupOf("CNT-2009")};
    two.SrvIDs = {s};
    // The second entry of the list is operation D, which the two queries below look for.
    two.cbOperType->setCurrentIndex(1);
    two.SetPeriod(QDate(2026, 10, 1), QDate(2026, 10, 31));
    ASSERT_TRUE(two.Save());
    EXPECT_EQ(Num("select count(*) from jt_rperiodic_services where oper_type = 'D'"), 1);
    EXPECT_EQ(Num("select service_group_id from jt_rperiodic_services where oper_type = 'D'"), group);
    // The job is not run for this choice, so the queued row is taken out by hand.
    RunSql("delete from jt_rperiodic_services");

    two.SetTableName(u"DISCOUNT_PLANS"_qs);
    EXPECT_EQ(two.windowTitle(), u"Перерасчет скидки"_qs);
}

TEST_F(TfrmRPeriodicServicesTest, BilledChargesAreConfirmedFirst)
{
    const qint64 s = PricedService("CNT-2010");
    const qint64 group = GroupOf("CNT-2010");
    // Turns on the check before re-billing. The name may be there already, so a conflict updates
    // its value instead of being ignored.
    RunSql("insert into client_side_features (name, value) values ('CHECK_TARIFF_INFO_BF_REBILL', '1') "
        "on conflict (name) do update set value = '1'");
    // Drops the feature values already held, so that the dialogs see the value just written to the
    // table.
    TbvxFeatures::Reset();
    RunSql("insert into doc_types (doc_type_id, name) values (9201, 'Счет') on conflict do nothing");
    // The insert returns the id of the new row, so Num can both write the bill entry and give its
    // id.
    const qint64 entry = Num("insert into doc_entries (service_group_id, service_id, doc_type_id, entry_dt, amount) "
                             "values (" + Q(group) + ", " + Q(s) + ", 9201, '2026-11-30', 300) returning doc_entry_id");
    // bill_entry_id ties this November charge to the bill entry; that link is what makes it a
    // billed charge for the check.
    RunSql("insert into soper (service_id, oper_dt, date_from, date_to, amount, bill_entry_id) values (" + Q(s)
        + ", '2026-11-01', '2026-11-01', '2026-11-30', 300, " + Q(entry) + ")");

    // Creating is never checked.
    TfrmRPeriodicServices create;
    create.Setup(db());
    create.SetParentService(group, s, QDate(2026, 12, 5));
    ASSERT_TRUE(create.Save());
    EXPECT_FALSE(create.Checked);
    // Empties the queue, so that the count of zero after the declined check speaks of the re-issue
    // alone.
    RunSql("delete from jt_rperiodic_services");

    // Declining the check rolls the queued row back and the dialog closes with Cancel, so that
    // its caller starts no job.
    TfrmRPeriodicServices reissue;
    reissue.Setup(db());
    reissue.SetParentOper(group, s, 0, QDate(), QDate(), QDate(2026, 11, 1));
    // Armed before accept, because accept opens the check as a modal dialog and does not return
    // until it is answered.
    AnswerNextModal(false);
    // Goes through accept and not Save, since the dialog's result code is what its caller goes by.
    reissue.accept();
    EXPECT_EQ(reissue.result(), QDialog::Rejected);
    EXPECT_TRUE(reissue.Checked);
    EXPECT_FALSE(reissue.Done);
    EXPECT_EQ(Num("select count(*) from jt_rperiodic_services"), 0);
    // The declined check must also end the transaction; left open, it would hold the connection
    // for whatever comes next.
    EXPECT_FALSE(db()->InTransaction());

    // Confirmed with the billed charge kept: the re-issue leaves it as billed.
    QTimer::singleShot(0, [] {
        auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        auto *frame = dlg->findChild<TframeServicesTemp *>();
        // One row: the November charge that already stands on a bill.
        ASSERT_EQ(frame->Rows().size(), 1);
        frame->chbDelRebillwithBillEntriesRef->setChecked(true);
        dlg->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    // The same dialog is used again after the refusal, so a declined check must leave it fit for
    // another try.
    ASSERT_TRUE(reissue.Save());
    EXPECT_TRUE(reissue.Done);
    RunRPeriodicJob(db());
    EXPECT_EQ(Num("select count(*) from soper where service_id = " + Q(s) + " and bill_entry_id = " + Q(entry)), 1);
    // Together with the line above: the one charge left is the billed one, so the job neither
    // replaced it nor added a second charge beside it.
    EXPECT_EQ(Num("select count(*) from soper where service_id = " + Q(s)), 1);
    // Puts the switch back to 0 and drops the held values once more, so that later tests do not
    // meet the check by surprise.
    RunSql("update client_side_features set value = '0' where name = 'CHECK_TARIFF_INFO_BF_REBILL'");
    TbvxFeatures::Reset();
}

// Deleting lock rows waits for the re-billing answer: declined, the rows stay in the database
// and in the grid, in the window of its own (which commits) and on a card (whose transaction
// keeps only what was confirmed).
TEST_F(TfrmLockServiceTest, HistoryDeletesWaitForTheRebillingAnswer)
{
    const qint64 s = ServiceOf("CNT-2020");
    RunSql("insert into locked_services (service_id, begin_dt, end_dt) values (" + Q(s) + ", '2026-10-01', '2026-10-10'), ("
           + Q(s) + ", '2026-11-01', '2026-11-10')");
    // The handler below holds this list and the answer by reference. Restore is declared after
    // them and so is destroyed first, which takes the handler away while both still exist, also
    // when an ASSERT ends the test early.
    QStringList asked;
    bool answer = false;
    struct Restore
    {
        ~Restore() { TPlanRoutines::StartAutoRebill() = nullptr; }
    } restore;
    TPlanRoutines::StartAutoRebill() = [&](QObject *, TAutoRebillEntityType, qint64, TAutoRebillObj, bool,
                                           TDateTime, const QString &AMessage) {
        // The question comes while the rows are deleted but nothing is committed.
        asked << AMessage;
        // Read over a separate connection, so it still counts both rows while the program's
        // transaction has one of them deleted.
        EXPECT_EQ(Num("select count(*) from locked_services where service_id = " + Q(s)), 2);
        return answer ? arrOk : arrCancel;
    };
    const auto locks = [&] { return Num("select count(*) from locked_services where service_id = " + Q(s)); };
    for (const bool autoCommit : {true, false}) {
        SCOPED_TRACE(autoCommit ? "own window" : "on a card");
        // On a card the transaction is the card's: it is open before the frame is set up, and the
        // frame may neither commit it nor roll all of it back.
        if (!autoCommit)
            db()->StartTransaction();
        TframeSrvWireLockHistory history;
        history.PreInit(db(), 's', {{s, u"Абонентская плата"_qs}}, autoCommit);
        history.Refresh();
        ASSERT_EQ(history.Rows().size(), 2);
        history.tvLocks->topLevelItem(0)->setSelected(true);
        asked.clear();
        answer = false;
        {
            // Yes answers the frame's own deletion question, so it is the re-billing answer alone
            // that stops the deletion.
            bvxtest::SinkGuard sink(IDYES);
            EXPECT_FALSE(history.DeleteSelected());
        }
        EXPECT_EQ(asked.size(), 1);
        EXPECT_EQ(history.Rows().size(), 2) << "the declined delete is not shown";
        // With nothing deleted, the caller must not be told of a change.
        EXPECT_NE(history.FShowResult, lhrEdit);
        // The card commits after the declined deletion. If the deletion were still pending in its
        // transaction, this commit would carry it out, and the count below would be 1 instead of
        // 2.
        if (!autoCommit) {
            ASSERT_TRUE(db()->InTransaction()) << "the card's transaction stays the card's";
            db()->Commit();
        }
        EXPECT_EQ(locks(), 2);
        EXPECT_FALSE(db()->InTransaction());
    }
    // The same handler now agrees, so the deletion goes through to the commit; the frame is a
    // fresh one that commits by itself.
    answer = true;
    TframeSrvWireLockHistory history;
    history.PreInit(db(), 's', {{s, u"Абонентская плата"_qs}}, true);
    history.Refresh();
    history.tvLocks->topLevelItem(0)->setSelected(true);
    {
        bvxtest::SinkGuard sink(IDYES);
        EXPECT_TRUE(history.DeleteSelected());
    }
    EXPECT_EQ(history.Rows().size(), 1);
    EXPECT_EQ(locks(), 1);
}

// Shows each screen with a little data in it and saves its picture. No values are compared, so it
// fails when a screen cannot be filled or an error is thrown on the way.
TEST_F(TfrmLockServiceTest, LockScreensShot)
{
    const qint64 s1 = ServiceOf("CNT-2011"), s2 = ServiceOf("CNT-2011", 202);
    // One lock with an end and one without, so the history picture has both kinds of row.
    RunSql("insert into locked_services (service_id, begin_dt, end_dt, remark) values (" + Q(s1)
        + ", '2026-10-01', '2026-10-15', 'по заявлению'), (" + Q(s2) + ", '2026-12-01', null, 'долг')");
    TfrmLockService dlg;
    dlg.Setup(db(), ltServices, {{s1, u"Абонентская плата за телефон"_qs}});
    dlg.show();
    bvxtest::SaveShot(&dlg, u"lock_service"_qs);
    TframeSrvWireLockHistory history;
    history.PreInit(db(), 's', {{s1, QString()}, {s2, QString()}}, true);
    history.Refresh();
    history.resize(760, 300);
    history.show();
    bvxtest::SaveShot(&history, u"lock_history"_qs);

    const qint64 client = Num("select client_id from client_contracts where export_code = 'CNT-2011'");
    const qint64 account = Num("select account_id from accounts a join client_contracts cc on cc.contract_id = "
                               "a.contract_id where cc.export_code = 'CNT-2011'");
    TframeUnlockConditions conditions;
    conditions.Setup(db(), {'s', s2, client, QString()});
    conditions.SaveCondition(Condition(account, u"150"_qs, s2));
    conditions.Refresh();
    conditions.resize(760, 260);
    conditions.show();
    bvxtest::SaveShot(&conditions, u"unlock_conditions"_qs);
    // The editor is opened on the condition saved above, so the list must have been refreshed
    // before its first row is taken.
    TfrmUnlockCondition editor(conditions.ClientAccounts(), conditions.Rows().first());
    editor.show();
    bvxtest::SaveShot(&editor, u"unlock_condition"_qs);
    RunSql("delete from unlock_conditions where service_id = " + Q(s2));
    TframeUnlockConditionsLog log;
    log.Setup(db(), {'s', s2, client, QString()});
    log.Refresh();
    log.resize(760, 260);
    log.show();
    bvxtest::SaveShot(&log, u"unlock_conditions_log"_qs);

    // Both rows have cause 3, the one listed in the mode chosen below; with another cause the
    // picture would be empty.
    db()->Execute(u"insert into services_temp (service_id, cause) values (:1, 3), (:2, 3)"_qs, QVariantList{s1, s2},
                  TbuDBQueryOptions());
    TframeServicesTemp marked;
    marked.Setup(db());
    marked.SetViewMode(stvmCheckTariffingInfo);
    marked.SetTariffingInfoMode(sttimWithBillEntryRefs);
    marked.Refresh();
    marked.resize(820, 380);
    marked.show();
    bvxtest::SaveShot(&marked, u"marked_services"_qs);
    // The marked rows were needed for the picture alone, and they are dropped before the next
    // screen uses the connection.
    db()->Rollback();

    TfrmRPeriodicServices recalc;
    recalc.Setup(db());
    recalc.show();
    bvxtest::SaveShot(&recalc, u"recalc_charges"_qs);
}

} // namespace
