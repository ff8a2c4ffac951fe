// The close and open dialog over the demo database: a close at a date reaches every object
// under the listed ones and an open brings them back; a close the database refuses for one
// object shows the result window, whose Cancel leaves everything as it was; the already-closed
// warning keeps the dialog open with nothing sent.
#include "client_objects_dm.h"
#include "resources/activation.h"
#include "resources/close_open.h"
#include "resources/wires_group_edit.h"
#include "resources/wire_move.h"
#include "resources/data/wires_group_edit_routines.h"
#include "clientcard/data/closed_resources.h"
#include "tariffs/data/plan_routines.h"

#include "base/db_connection.h"
#include "base/phisical_fields.h"
#include "containers/container_database.h"
#include "session/permissions.h"
#include "ui/field_editors.h"
#include "ui/message_dialog.h"
#include "ui/progress_form.h"
#include "session/session.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// Each call runs on a connection of its own, apart from the session the dialogs use, so it does
// not see what a dialog has changed but not committed. Updates sent through it end in "returning
// 1" to give scalar a value to read.
std::string Q(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    return scalar(c.get(), sql);
}

// Client 93501: contract 93501 with sub-contract 93502; group 93501 with inner group 93502 on
// the first, group 93503 on the sub-contract; services and resources in each.
void Seed()
{
    // Rows that refer to others are deleted first and inserted last: links, services, resources,
    // groups, contracts, client, and then back up. Clearing the whole range 93500 to 93599 also
    // removes the extra resources that single tests add, such as 93511 or 93521.
    auto c = bvxtest::connectTestDb();
    exec(c.get(), R"(
delete from service_client_wires where wire_id between 93500 and 93599;
delete from services where service_id between 93500 and 93599;
delete from client_wires where wire_id between 93500 and 93599;
delete from service_groups where service_group_id between 93500 and 93599;
delete from client_contracts where contract_id between 93500 and 93599;
delete from clients where client_id between 93500 and 93599;
insert into currencies (currency, name) values ('RUB', 'руб.') on conflict do nothing;
insert into wire_type_states (state_id, name, code, is_enable) values
  ('1', 'Свободен', 'AVAILABLE', 0), ('2', 'Отключён', 'DISABLED', 0), ('3', 'Архив', 'ARCHIVE', 0)
  on conflict do nothing;
insert into clients (client_id, code, name, begin_dt) values (93501, 'ЗО-1', 'Закрываемый', '2026-01-01');
insert into client_contracts (contract_id, client_id, ident, begin_dt) values
  (93501, 93501, 'ЗО-Д1', '2026-01-01'), (93502, 93501, 'ЗО-Д1/1', '2026-01-01');
update client_contracts set par_contract_id = 93501 where contract_id = 93502;
insert into service_groups (service_group_id, contract_id, name, begin_dt, service_class) values
  (93501, 93501, 'ЗО офис', '2026-01-01', 'T'), (93502, 93501, 'ЗО склад', '2026-01-01', 'T'),
  (93503, 93502, 'ЗО филиал', '2026-01-01', 'T');
update service_groups set inner_par_service_group_id = 93501 where service_group_id = 93502;
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency) values
  (93501, 93501, 201, '2026-01-01', 'RUB'), (93502, 93502, 201, '2026-01-01', 'RUB'),
  (93503, 93503, 201, '2026-01-01', 'RUB');
insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id, begin_dt) values
  (93501, 93501, '4993501', 201, 'P', 'A', '2026-01-01'), (93502, 93502, '4993502', 201, 'P', 'A', '2026-01-01'),
  (93503, 93503, '4993503', 201, 'P', 'A', '2026-01-01');
insert into service_client_wires (wire_id, service_id, begin_dt) values (93501, 93501, '2026-01-01');
)");
}

// The end dates of the seeded objects, "-" for open ones, in a fixed order.
std::string Ends()
{
    // The column k fixes the place of each object: 1-2 contracts, 3-5 groups, 6-8 services, 9-11
    // resources, 12 the link of resource 93501. A date in the fifth place alone would mean that
    // just group 93503 is closed. A deleted object drops out and shortens the string instead of
    // showing "-".
    return Q("select string_agg(coalesce(to_char(end_dt, 'YYYY-MM-DD'), '-'), ',' order by k) from ("
             " select 1 k, end_dt from client_contracts where contract_id = 93501"
             " union all select 2, end_dt from client_contracts where contract_id = 93502"
             " union all select 3, end_dt from service_groups where service_group_id = 93501"
             " union all select 4, end_dt from service_groups where service_group_id = 93502"
             " union all select 5, end_dt from service_groups where service_group_id = 93503"
             " union all select 6, end_dt from services where service_id = 93501"
             " union all select 7, end_dt from services where service_id = 93502"
             " union all select 8, end_dt from services where service_id = 93503"
             " union all select 9, end_dt from client_wires where wire_id = 93501"
             " union all select 10, end_dt from client_wires where wire_id = 93502"
             " union all select 11, end_dt from client_wires where wire_id = 93503"
             " union all select 12, end_dt from service_client_wires where wire_id = 93501) x");
}

// Twelve places, one for each row that Ends selects; a row added there needs a place in both
// constants.
const std::string kAllOpen = "-,-,-,-,-,-,-,-,-,-,-,-";
const std::string kAllClosed =
    "2026-05-31,2026-05-31,2026-05-31,2026-05-31,2026-05-31,2026-05-31,2026-05-31,2026-05-31,2026-05-31,"
    "2026-05-31,2026-05-31,2026-05-31";

// Answers the message boxes in order (the last answer repeats) and keeps their texts.
struct Replies
{
    QStringList Texts;
    QList<int> Answers;
    TMessageBoxHandler Old;
    explicit Replies(QList<int> A) : Answers(std::move(A))
    {
        // The handler keeps a pointer to this object, so the object has to stay where it is until
        // its destructor puts the old handler back.
        Old = SetMessageBoxHandler([this](TMessageBoxRequest &r) {
            Texts << r.Text;
            // The text is stored first, so the first box has size 1 and takes Answers[0]. With one
            // answer a third box gives min(3, 1) - 1 = 0, the same answer again. The list must
            // hold at least one answer.
            return Answers[qMin<int>(Texts.size(), Answers.size()) - 1];
        });
    }
    ~Replies() { SetMessageBoxHandler(Old); }
};

// The re-billing start of the program, answering Answer; it keeps the objects each step was
// asked about and, at the question, what the session then holds (Probe).
struct RebillProbe
{
    bool Answer = false;
    QString Probe;
    QList<TAutoRebillEntityType> Entities;
    QStringList Seen;
    RebillProbe()
    {
        // StartAutoRebill() gives access to the program's hook, which is replaced here. The lambda
        // uses the probe's own fields, so the destructor has to install another answer before they
        // are gone; it sets the one the fixture starts with.
        TPlanRoutines::StartAutoRebill() = [this](QObject *, TAutoRebillEntityType AType, qint64, TAutoRebillObj, bool AAsk,
                                                  TDateTime, const QString &) {
            Entities << AType;
            // The probe query goes through the dialog's own session, so it sees the change before
            // it is committed. The helper Q would still read the old values at this moment.
            if (AAsk)
                Seen << CurrentDBConnection()->Select(Probe, QVariantList{}).toString();
            return Answer ? arrOk : arrCancel;
        };
    }
    ~RebillProbe() { objtest::SetRebillAnswer(true); }
};

// Gives each test a renewed database with the seeded client, a private home and a running data
// module, plus helpers that fetch records and drive a modal dialog. The tests change shared rows
// and commit them, so none may rely on what another one left behind.
class CloseOpenDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test closes, moves and edits the same seeded resources: it begins from the template.
        bvxtest::renewTestDatabase();
        // Runs before Seed and StartDM, so what a derived fixture prepares is already in the
        // database when the data module starts.
        Prepare();
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        // The seed is written through a separate connection and has to be in place before the data
        // module starts and the containers are looked up.
        Seed();
        objtest::StartDM();
        objtest::SetRebillAnswer(true);
        // Empties the hook, so that no permission check installed earlier in the process decides
        // what the dialogs may do.
        TbvxPermissions::ObjectFeatureCheck() = {};
        contracts = CurrentDatabase()->FindContainer(u"client_contracts"_qs);
        groups = CurrentDatabase()->FindContainer(u"service_groups"_qs);
        services = CurrentDatabase()->FindContainer(u"services"_qs);
        ASSERT_TRUE(contracts && groups && services);
    }
    // What a fixture adds to the fresh database before the seed and the data module.
    virtual void Prepare() {}
    void TearDown() override { objtest::StopDM(); }

    // The records come back in the order of Ids, so first() belongs to the first id asked for. An
    // id that is not found is reported as a failure with its number, but the test goes on.
    TRecordList Rows(TbuDataContainer *C, std::initializer_list<qint64> Ids)
    {
        TRecordList out;
        for (qint64 id : Ids) {
            TbuRecord r = nullptr;
            EXPECT_TRUE(C->SQLFindRecord(QVariant(id), r, true)) << id;
            out << r;
        }
        return out;
    }
    // Shows the dialog, lets Setup change it, presses OK and, while the result window is up,
    // ResultAnswer; returns the dialog's modal result.
    int Run(TswDataFormDialog &Dlg, const std::function<void()> &Setup, int ResultAnswer = mrCancel,
            bool *ResultShown = nullptr)
    {
        // ShowModal returns only when the dialog has closed, so everything done to the open dialog
        // has to come from this timer.
        QTimer poll;
        int ticks = 0;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, &Dlg, [&] {
            // The first tick needs a running event loop, which the modal call provides, so Setup
            // works on a dialog that is already up. OK is pressed once, right after it; later
            // ticks just watch.
            if (++ticks == 1) {
                Setup();
                Dlg.btnOk->click();
                return;
            }
            // Looked for before the dialog's own fallback further down: while the result window
            // waits for its answer, the dialog under it must not be cancelled.
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *r = qobject_cast<TfrmCloseResWiresResult *>(w); r && r->isVisible() && r->IsModal()) {
                    if (ResultShown)
                        *ResultShown = true;
                    // Ends the result window with the answer the test chose, as its buttons would:
                    // mrCancel to take the operation back, mrOk to keep it.
                    r->SetModalResult(ResultAnswer);
                    return;
                }
            // A visible progress window means that the operation is still running, so this tick
            // ends without touching the dialog.
            for (QWidget *w : QApplication::topLevelWidgets())
                if (qobject_cast<TfrmProgress *>(w) && w->isVisible())
                    return;
            // A dialog that stayed open is cancelled.
            if (ticks > 10 && Dlg.isVisible() && Dlg.IsModal()) {
                // Reached from the eleventh tick on, about 100 ms after OK at the 10 ms interval.
                // The texts are appended to Shown before Cancel is pressed, and on this path only,
                // so a test that runs several dialogs has to clear the list between them.
                for (const TMessageBoxRequest &m : bvxtest::Boxes::seen)
                    Shown << m.Text;
                Dlg.btnCancel->click();
            }
        });
        // Started before the modal call, since nothing after that call runs until the dialog has
        // closed.
        poll.start();
        bvxtest::SinkGuard sink(IDOK);
        return Dlg.ShowModal();
    }
    QStringList Shown; // the messages shown while the dialog ran

    QTemporaryDir home;
    TbuDataContainer *contracts = nullptr, *groups = nullptr, *services = nullptr;
};

// One contract record goes in and all twelve places of Ends have to change. The second half
// reopens by the close date and has to bring back exactly the starting picture.
TEST_F(CloseOpenDialog, AContractClosesWithAllItOwnsAndOpensAgain)
{
    ASSERT_EQ(Ends(), kAllOpen);
    const TRecordList list = Rows(contracts, {93501});
    {
        TfrmCloseResWires dlg;
        dlg.SetContainer(contracts);
        dlg.SetRecordList(&list);
        dlg.SetCloseAction(caClose);
        dlg.SetDate(QDateTimeToDateTime(QDateTime(QDate(2026, 5, 31), QTime())));
        EXPECT_EQ(dlg.Kind(), cokContracts);
        const int rc = Run(dlg, [&] {
            // The active flag and the state are parts of their own beside the end date. The test
            // checks both below: three services with the flag at 0 and three resources in state
            // "2".
            dlg.cbxSwitchActive->setChecked(true);
            dlg.cbxWireState->setCurrentIndex(dlg.cbxWireState->findData(u"2"_qs));
        });
        EXPECT_EQ(rc, mrOk) << Shown.join(u" | "_qs).toStdString();
        EXPECT_EQ(dlg.LastErrorCount(), 0);
    }
    // Read over another connection, so the dates are visible here only because the dialog has
    // committed them.
    EXPECT_EQ(Ends(), kAllClosed) << "sub-contract, inner group, services, resources and links closed too";
    EXPECT_EQ(Q("select string_agg(state_id, '' order by wire_id) from client_wires where wire_id between 93501 and 93503"),
              "222");
    EXPECT_EQ(Q("select sum(is_active) from services where service_id between 93501 and 93503"), "0");
    EXPECT_FALSE(CurrentDBConnection()->InTransaction()) << "committed";
    // The container shows what the database holds.
    EXPECT_EQ(DateTimeToQDateTime(contracts->FieldByName(u"end_dt"_qs)->AsDatetime(list.first())).date(), QDate(2026, 5, 31));

    {
        TfrmCloseResWires dlg;
        // The same record is used again, though it now carries an end date; opening is the action
        // meant for such records.
        dlg.SetContainer(contracts);
        dlg.SetRecordList(&list);
        dlg.SetCloseAction(caOpen);
        const int rc = Run(dlg, [&] {
            // Opening takes no date: the begin dates stay.
            EXPECT_TRUE(dlg.edDate->IsEmpty());
            EXPECT_TRUE(dlg.cbxEraseCloseDt->isChecked());
            // Restricts the opening to objects closed at the given date. All twelve were closed at
            // 2026-05-31 above, so this one date reaches each of them.
            dlg.rbByDate->setChecked(true);
            dlg.edByDate->SetValue(QDate(2026, 5, 31));
        });
        EXPECT_EQ(rc, mrOk);
    }
    EXPECT_EQ(Ends(), kAllOpen) << "everything closed at that date is open again, links included";
    EXPECT_EQ(Q("select count(*) from client_contracts where contract_id in (93501, 93502) and begin_dt = '2026-01-01'"), "2");
}

// Here the routine creates the dialog itself, so the test holds no object to drive and has to find
// the window among the top-level widgets while the call is blocked.
TEST_F(CloseOpenDialog, TheContractRoutineSetsTheDialogUpByName)
{
    // Comes before the call because the routine is given no dialog class; the close and open
    // windows have to be registered by then.
    RegisterCloseOpenClasses();
    const TRecordList list = Rows(contracts, {93502});
    bool seen = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The seen flag makes the checks and the OK click happen once, though the timer goes on
        // ticking, and it proves afterwards that the dialog did come up.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<TfrmCloseResWires *>(w); d && d->isVisible() && d->IsModal() && !seen) {
                seen = true;
                EXPECT_EQ(d->Kind(), cokContracts);
                EXPECT_EQ(d->RecordList().size(), 1);
                // The routine was given its records by the caller, so the user may not edit the
                // list in the dialog.
                EXPECT_FALSE(d->CanChangeRecordList());
                EXPECT_EQ(DateTimeToQDateTime(d->Date()).date(), QDate(2026, 4, 30)) << "the preset date stays";
                d->btnOk->click();
            }
    });
    poll.start();
    bvxtest::SinkGuard sink(IDOK);
    EXPECT_TRUE(TContractRoutines::CloseOpen(contracts, list, QDateTimeToDateTime(QDateTime(QDate(2026, 4, 30), QTime())),
                                             0, false, caClose, nullptr));
    EXPECT_TRUE(seen);
    // Group 93503 belongs to sub-contract 93502, the one that was passed, so it takes the preset
    // date. Closing works downwards only, which the next check shows on the parent contract 93501.
    EXPECT_EQ(Q("select to_char(end_dt, 'YYYY-MM-DD') from service_groups where service_group_id = 93503"), "2026-04-30");
    EXPECT_EQ(Q("select coalesce(to_char(end_dt, 'YYYY-MM-DD'), '-') from client_contracts where contract_id = 93501"), "-")
        << "the main contract is not under the sub-contract";
}

TEST_F(CloseOpenDialog, ARefusedObjectShowsTheResultAndCancelLeavesEverything)
{
    // A resource that begins after the close date cannot end at it.
    Q("update client_wires set begin_dt = '2026-07-01' where wire_id = 93502 returning 1");
    // Just the outer group is listed. The resource that begins on 2026-07-01 sits in its inner
    // group 93502, so the refusal has to travel up two levels.
    const TRecordList list = Rows(groups, {93501});
    bool shown = false;
    {
        TfrmCloseResWires dlg;
        dlg.SetContainer(groups);
        dlg.SetRecordList(&list);
        dlg.SetDate(QDateTimeToDateTime(QDateTime(QDate(2026, 5, 31), QTime())));
        const int rc = Run(dlg, [] {}, mrCancel, &shown);
        // The dialog itself ends with OK even though the result window was cancelled. Its modal
        // result therefore does not tell whether anything was kept; the database has to be asked.
        EXPECT_EQ(rc, mrOk);
        // The three are resource 93502, group 93502 that holds it and group 93501 that holds that
        // group.
        EXPECT_EQ(dlg.LastErrorCount(), 3) << "the resource, its group and the group that holds that one";
    }
    EXPECT_TRUE(shown);
    EXPECT_EQ(Ends(), kAllOpen) << "Cancel in the result window rolls the whole operation back";
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());

    // OK there keeps what the database did do.
    {
        TfrmCloseResWires dlg;
        dlg.SetContainer(groups);
        dlg.SetRecordList(&list);
        dlg.SetDate(QDateTimeToDateTime(QDateTime(QDate(2026, 5, 31), QTime())));
        // The same close again, now accepted in the result window: the objects the database could
        // close are committed and the refused ones stay open.
        EXPECT_EQ(Run(dlg, [] {}, mrOk), mrOk);
    }
    EXPECT_EQ(Q("select coalesce(to_char(end_dt, 'YYYY-MM-DD'), '-') from client_wires where wire_id = 93502"), "-");
    EXPECT_EQ(Q("select to_char(end_dt, 'YYYY-MM-DD') from client_wires where wire_id = 93501"), "2026-05-31");
    // Service 93502 lies in the refused group and is closed all the same: a refusal passes up to
    // the enclosing groups, not sideways to their other contents.
    EXPECT_EQ(Q("select to_char(end_dt, 'YYYY-MM-DD') from services where service_id = 93502"), "2026-05-31");
    // The refused groups keep their period: no open resource under a closed group.
    EXPECT_EQ(Q("select string_agg(coalesce(to_char(end_dt, 'YYYY-MM-DD'), '-'), ',' order by service_group_id) "
                "from service_groups where service_group_id in (93501, 93502)"),
              "-,-");
}

TEST_F(CloseOpenDialog, TheChecksKeepTheDialogOpenWithNothingSent)
{
    // One of the two listed services is now closed and the other open, which is enough for the
    // warning about "some" of them.
    Q("update services set end_dt = '2026-03-31' where service_id = 93501 returning 1");
    const TRecordList list = Rows(services, {93501, 93502});
    {
        // Already closed: Cancel on the warning.
        Replies r({mrCancel});
        TfrmCloseResWires dlg;
        dlg.SetContainer(services);
        dlg.SetRecordList(&list);
        dlg.SetDate(QDateTimeToDateTime(QDateTime(QDate(2026, 5, 31), QTime())));
        EXPECT_TRUE(dlg.pnlWires->isHidden()) << "services have no resource part";
        // Declining the warning does not close the dialog. It is Run that cancels it after its
        // waiting ticks, and that gives mrCancel here.
        EXPECT_EQ(Run(dlg, [] {}), mrCancel);
        ASSERT_EQ(r.Texts.size(), 1);
        EXPECT_EQ(r.Texts[0], u"Внимание!\r\nНекоторые услуги уже закрыты.\r\nЗакрыть их другой датой?"_qs);
        // The count stays at -1 as long as no operation has been run, which keeps it apart from
        // the 0 of a run without refusals.
        EXPECT_EQ(dlg.LastErrorCount(), -1);
    }
    // Service 93502 was open and could have been closed; that it still has no end shows that
    // nothing was sent for the list as a whole.
    EXPECT_EQ(Q("select coalesce(to_char(end_dt, 'YYYY-MM-DD'), '-') from services where service_id = 93502"), "-");
    {
        // Closing without a date is refused.
        Shown.clear();
        TfrmCloseResWires dlg;
        dlg.SetContainer(services);
        dlg.SetRecordList(&list);
        // Zero stands for "no date" and leaves the field empty.
        dlg.SetDate(0);
        EXPECT_EQ(Run(dlg, [] {}), mrCancel);
        // Service 93501 is still closed at this point, yet this is the one message shown: the
        // missing date stops the action before the warning about closed services is reached.
        EXPECT_EQ(Shown, QStringList{u"Укажите дату закрытия."_qs});
    }
    {
        Shown.clear();
        TfrmCloseResWires dlg;
        dlg.SetContainer(services);
        // An existing list without records, as opposed to no list at all; the activation tests
        // cover a dialog that was never given one.
        const TRecordList none;
        dlg.SetRecordList(&none);
        EXPECT_EQ(Run(dlg, [] {}), mrCancel);
        EXPECT_EQ(Shown, QStringList{u"Список записей пуст."_qs});
    }
}

TEST_F(CloseOpenDialog, TheStateChoiceIsKeptPerAction)
{
    const TRecordList list = Rows(groups, {93503});
    {
        TfrmCloseResWires dlg;
        dlg.SetContainer(groups);
        dlg.SetRecordList(&list);
        dlg.show();
        QApplication::processEvents();
        ASSERT_GE(dlg.cbxWireState->count(), 2);
        EXPECT_EQ(dlg.cbxWireState->currentData().toString(), u"1"_qs) << "the AVAILABLE state comes first";
        // Moves away from the default "1", so that finding "2" in the next dialog can only come
        // from the kept choice.
        dlg.cbxWireState->setCurrentIndex(dlg.cbxWireState->findData(u"2"_qs));
        // The dialog is left with Cancel on purpose: the choice is kept even when no operation was
        // done.
        dlg.btnCancel->click();
        QApplication::processEvents();
    }
    // A second object with the same container and records; the state it shows was carried over
    // from outside the first one.
    TfrmCloseResWires dlg;
    dlg.SetContainer(groups);
    dlg.SetRecordList(&list);
    dlg.show();
    QApplication::processEvents();
    EXPECT_EQ(dlg.cbxWireState->currentData().toString(), u"2"_qs);
    // Changing the action fills the list anew. State "2" is seeded with is_enable 0, so it is
    // offered for closing but not for opening, and findData gives -1.
    dlg.SetCloseAction(caOpen);
    EXPECT_EQ(dlg.cbxWireState->findData(u"2"_qs), -1) << "opening lists the enabled states only";
    dlg.close();
}

// Both dialogs work on a list of records: a "plural|singular" caption titles them with its plural.
TEST_F(CloseOpenDialog, TheTitleIsThePluralOfTheContainerCaption)
{
    // The container belongs to the running data module, so both captions are saved before the loop
    // overwrites them.
    const QString caption = contracts->Caption(), formCaption = contracts->FormCaption();
    // Puts the captions back from the destructor, which also runs when the test is left early.
    struct TRestore
    {
        TbuDataContainer *C;
        QString Caption, FormCaption;
        ~TRestore()
        {
            C->SetCaption(Caption);
            C->SetFormCaption(FormCaption);
        }
    } restore{contracts, caption, formCaption};
    // The three cases in turn: the part before the bar is taken, a caption without a bar is used
    // whole, and a form caption that is not empty wins over the container's own.
    struct TCase
    {
        const char *Caption, *FormCaption, *Title;
    };
    for (const TCase &t : {TCase{"Договоры клиента|Договор", "", "Договоры клиента"},
                           TCase{"Договоры клиента", "", "Договоры клиента"},
                           TCase{"Договоры клиента|Договор", "Договоры к закрытию", "Договоры к закрытию"}}) {
        SCOPED_TRACE(t.Caption);
        contracts->SetCaption(QString::fromUtf8(t.Caption));
        contracts->SetFormCaption(QString::fromUtf8(t.FormCaption));
        TfrmCloseResWires close;
        // The captions have to be set before SetContainer, since the title is read right after
        // that call and the dialog is never shown.
        close.SetContainer(contracts);
        EXPECT_EQ(close.windowTitle().toStdString(), t.Title);
        TfrmActivateResWires activate;
        activate.SetContainer(contracts);
        EXPECT_EQ(activate.windowTitle().toStdString(), t.Title);
    }
}

TEST_F(CloseOpenDialog, CloseOpenShot)
{
    const TRecordList list = Rows(contracts, {93501, 93502});
    TfrmCloseResWires dlg;
    dlg.SetContainer(contracts);
    dlg.SetRecordList(&list);
    dlg.SetCanChangeRecordList(true);
    dlg.show();
    QApplication::processEvents();
    dlg.cbxSwitchActive->setChecked(true);
    bvxtest::SaveShot(&dlg, u"close_open_dialog"_qs);
    dlg.close();

    // Makes resource 93502 begin after the close date used below, so the result window has one
    // refusal to show.
    Q("update client_wires set begin_dt = '2026-07-01' where wire_id = 93502 returning 1");
    auto *c = CurrentDBConnection();
    // The result window is shown without the dialog around it, so the test does the dialog's part
    // by hand: it opens a transaction, lists the group in the work table and calls the closing
    // routine.
    c->StartTransaction();
    c->Execute(u"insert into service_group_open_close_tmp (service_group_id, processed) values (93501, 0)"_qs,
               QVariantList{}, {});
    c->Select(u"select bvx_serv_wires.close_service_groups(close_dt_ => cast(:1 as timestamp), switch_active_ => null, "
              u"hidden_wires_ => null, state_id_ => null, type_ => 'all')"_qs,
              {QDateTime(QDate(2026, 5, 31), QTime())});
    TfrmCloseResWiresResult result;
    result.setWindowTitle(u"Ошибка закрытия/открытия групп услуг"_qs);
    // The refusals are loaded for each kind on its own. Resource 93502 is refused, so the
    // resources are marked; no service is refused, so theirs are not.
    for (TCloseOpenKind k : {cokSrvGroups, cokWires, cokServices})
        result.ShowTable(k);
    EXPECT_TRUE(result.IsMarked(cokWires));
    EXPECT_FALSE(result.IsMarked(cokServices));
    result.show();
    QApplication::processEvents();
    result.PageControl->setCurrentIndex(1);
    bvxtest::SaveShot(&result, u"close_open_result"_qs);
    // Comes last: the work row and the closing exist just inside this transaction, and the
    // rollback removes both once the picture is taken.
    c->Rollback();
}

using ActivateResWires = CloseOpenDialog;

// Group 93501 is listed, and its inner group 93502 has to follow. No action is set, so the dialog
// runs with its default, which switches the services off.
TEST_F(ActivateResWires, AGroupPassesStateAndFlagToItsInnerGroups)
{
    const TRecordList list = Rows(groups, {93501});
    TfrmActivateResWires dlg;
    dlg.SetContainer(groups);
    dlg.SetRecordList(&list);
    EXPECT_EQ(dlg.Kind(), cokSrvGroups);
    EXPECT_EQ(Run(dlg, [&] { dlg.cbxWireState->setCurrentIndex(dlg.cbxWireState->findData(u"2"_qs)); }), mrOk)
        << Shown.join(u" | "_qs).toStdString();
    // One letter per resource in id order: 93501 and 93502 take state "2", while 93503, in the
    // group of the sub-contract, keeps "A".
    EXPECT_EQ(Q("select string_agg(state_id, '' order by wire_id) from client_wires where wire_id between 93501 and 93503"),
              "22A") << "the inner group's resource too, the other contract's group untouched";
    // The flags in id order: services 93501 and 93502 go to 0 and 93503 keeps its 1.
    EXPECT_EQ(Q("select string_agg(is_active::text, '' order by service_id) from services "
                "where service_id between 93501 and 93503"),
              "001");
    EXPECT_EQ(Ends(), kAllOpen) << "nothing is closed";
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
}

TEST_F(ActivateResWires, ServicesTakeTheFlagAndContractsNothing)
{
    // All three flags start at 0, so each 1 found later was set by the dialog.
    Q("update services set is_active = 0 where service_id between 93501 and 93503 returning 1");
    const TRecordList list = Rows(services, {93501, 93503});
    {
        TfrmActivateResWires dlg;
        dlg.SetContainer(services);
        dlg.SetRecordList(&list);
        dlg.SetActivateAction(aaActivate);
        EXPECT_TRUE(dlg.pnlWires->isHidden());
        EXPECT_EQ(Run(dlg, [] {}), mrOk);
    }
    // Services 93501 and 93503 were listed and 93502 was not, hence the 0 in the middle.
    EXPECT_EQ(Q("select string_agg(is_active::text, '' order by service_id) from services "
                "where service_id between 93501 and 93503"),
              "101");
    EXPECT_EQ(services->FieldByName(u"is_active"_qs)->AsInt64(list.first()), 1) << "the container follows";

    const TRecordList cl = Rows(contracts, {93501});
    TfrmActivateResWires dlg;
    dlg.SetContainer(contracts);
    dlg.SetRecordList(&cl);
    // For a contract the dialog ends with OK and passes nothing down: the resources below it are
    // all still in state "A".
    EXPECT_EQ(Run(dlg, [] {}), mrOk);
    EXPECT_EQ(Q("select string_agg(state_id, '' order by wire_id) from client_wires where wire_id between 93501 and 93503"),
              "AAA");

    Shown.clear();
    TfrmActivateResWires empty;
    empty.SetContainer(services);
    // No record list was set at all, and the dialog answers with the same message as for an empty
    // one.
    EXPECT_EQ(Run(empty, [] {}), mrCancel);
    EXPECT_EQ(Shown, QStringList{u"Список записей пуст."_qs});
}

// The card's re-billing check runs with the change in place; declined, nothing is written and
// the dialog returns Cancel.
TEST_F(ActivateResWires, TheRebillingCheckDecidesWhetherTheChangeStays)
{
    // The hook is replaced after SetUp has installed its own answer, so this one counts for the
    // rest of the test. Answer starts as false, which declines.
    RebillProbe rebill;
    // Both results go into one string, the states before the slash and the service flags after it.
    // For the untouched seed it would read "AAA/111".
    rebill.Probe = u"select string_agg(state_id, '' order by wire_id) || '/' || (select string_agg(is_active::text, '' "
                   "order by service_id) from services where service_id between 93501 and 93503) from client_wires "
                   "where wire_id between 93501 and 93503"_qs;
    const TRecordList list = Rows(groups, {93501});
    const auto run = [&] {
        TfrmActivateResWires dlg;
        dlg.SetContainer(groups);
        dlg.SetRecordList(&list);
        return Run(dlg, [&] { dlg.cbxWireState->setCurrentIndex(dlg.cbxWireState->findData(u"2"_qs)); });
    };
    EXPECT_EQ(run(), mrCancel);
    // "22A/001" is the picture the default action leaves for group 93501. It is visible in the
    // dialog's session only, and the committed values read below are still the old ones.
    EXPECT_EQ(rebill.Seen, QStringList{u"22A/001"_qs}) << "asked once, with the change in place";
    // A group holds both services and resources, so each of the two kinds comes twice, followed by
    // one closing step for any kind. Seen has a single entry, so just one of these five steps asks
    // the user.
    EXPECT_EQ(rebill.Entities, (QList<TAutoRebillEntityType>{arService, arService, arWire, arWire, arAny}));
    EXPECT_TRUE(Shown.isEmpty()) << Shown.join(u" | "_qs).toStdString();
    EXPECT_EQ(Q("select string_agg(state_id, '' order by wire_id) from client_wires where wire_id between 93501 and 93503"),
              "AAA");
    EXPECT_EQ(Q("select string_agg(is_active::text, '' order by service_id) from services "
                "where service_id between 93501 and 93503"),
              "111");
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());

    // Services: their kind is asked about; confirmed, the flag stays and the records follow.
    rebill.Answer = true;
    // Entities goes on growing over the life of the probe, so it is emptied before the second
    // dialog to compare that one alone.
    rebill.Entities.clear();
    const TRecordList sl = Rows(services, {93501});
    TfrmActivateResWires dlg;
    dlg.SetContainer(services);
    dlg.SetRecordList(&sl);
    EXPECT_EQ(Run(dlg, [] {}), mrOk);
    // With services listed, no step for resources appears: two for services and the closing one.
    EXPECT_EQ(rebill.Entities, (QList<TAutoRebillEntityType>{arService, arService, arAny}));
    EXPECT_EQ(Q("select is_active from services where service_id = 93501"), "0");
    // Read from the container and not from the database, to show that the record in memory was
    // refreshed after the commit.
    EXPECT_EQ(services->FieldByName(u"is_active"_qs)->AsInt64(sl.first()), 0);
}

TEST_F(ActivateResWires, TheStateChoiceIsPerAction)
{
    const TRecordList list = Rows(groups, {93503});
    {
        TfrmActivateResWires dlg;
        dlg.SetContainer(groups);
        dlg.SetRecordList(&list);
        dlg.show();
        QApplication::processEvents();
        // Chosen by position here and compared by position below, so both dialogs must list the
        // same states for the same action.
        dlg.cbxWireState->setCurrentIndex(2);
        dlg.btnCancel->click();
        QApplication::processEvents();
    }
    TfrmActivateResWires dlg;
    dlg.SetContainer(groups);
    dlg.SetRecordList(&list);
    dlg.show();
    QApplication::processEvents();
    EXPECT_EQ(dlg.cbxWireState->currentIndex(), 2);
    dlg.SetActivateAction(aaActivate);
    // Switching the action drops the kept position 2, which belongs to deactivating, and starts
    // with the first state. The list itself is shorter as well: the disabled state "2" is gone
    // from it.
    EXPECT_EQ(dlg.cbxWireState->currentIndex(), 0) << "activating keeps a choice of its own";
    EXPECT_EQ(dlg.cbxWireState->findData(u"2"_qs), -1);
    dlg.close();
}

TEST_F(ActivateResWires, ActivateShot)
{
    // The two groups belong to different contracts, so the picture shows a list that is not bound
    // to one contract.
    const TRecordList list = Rows(groups, {93501, 93503});
    TfrmActivateResWires dlg;
    dlg.SetContainer(groups);
    dlg.SetRecordList(&list);
    dlg.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&dlg, u"activate_dialog"_qs);
    dlg.close();
}

// Usage records of the telephony class: three of resource 93501, dated in May and June.
class MoveResources : public CloseOpenDialog
{
protected:
    // Called by the base SetUp before the seed, so resource 93501 does not exist yet; usage_mv has
    // no foreign keys and accepts its id all the same. Setting billing_tbl this early means that
    // the data module starts with class 'T' already pointing at this table.
    void Prepare() override
    {
        auto c = bvxtest::connectTestDb();
        exec(c.get(), R"(
create table if not exists usage_mv (wire_id bigint, service_group_id bigint, call_dt timestamp(0));
delete from usage_mv;
update service_classes set billing_tbl = 'usage_mv' where service_class = 'T';
insert into usage_mv values (93501, 93501, '2026-05-10'), (93501, 93501, '2026-06-05'), (93501, 93501, '2026-06-20');
)");
    }
    void SetUp() override
    {
        // The base part has to run first: it starts the data module, and without that there is no
        // database to look for the container in.
        CloseOpenDialog::SetUp();
        wires = CurrentDatabase()->FindContainer(u"client_wires"_qs);
        ASSERT_NE(wires, nullptr);
    }
    // Another overload than the hook above: it fills a dialog's fields directly, as its caller
    // would. An invalid Close leaves the date field empty, which the deletion test needs.
    void Prepare(TfrmMoveResources &Dlg, std::initializer_list<qint64> Ids, qint64 Target, const QDate &Close)
    {
        Dlg._RecordList = Rows(wires, Ids);
        Dlg._ServiceClass = u'T';
        Dlg._NewSrvGroupID = Target;
        Dlg.edCloseDate->SetValue(Close.isValid() ? QVariant(Close) : QVariant());
    }
    TbuDataContainer *wires = nullptr;
};

TEST_F(MoveResources, AResourceGoesOnInTheTargetWithTheTrafficAfterTheCloseDate)
{
    Replies r({mrOk});
    TfrmMoveResources dlg;
    // Of the three usage records, dated 05-10, 06-05 and 06-20, two fall after the close date
    // 2026-05-31 and should move.
    Prepare(dlg, {93501}, 93503, QDate(2026, 5, 31));
    QString preview;
    EXPECT_EQ(Run(dlg, [&] {
                  // Lets the pending events run, so that the preview text is there before it is
                  // read.
                  QApplication::processEvents();
                  // The new resource begins on the day after the old one ends, so the two periods
                  // neither overlap nor leave a gap.
                  EXPECT_EQ(dlg.DateEdit2->Value().toDate(), QDate(2026, 6, 1));
                  preview = dlg.memInfo->toPlainText();
              }),
              mrOk)
        << Shown.join(u" | "_qs).toStdString();
    EXPECT_EQ(preview, u"В выбранной группе будет создан новый ресурс 4993501."_qs);
    EXPECT_EQ(Q("select to_char(end_dt, 'YYYY-MM-DD') || ' ' || service_group_id from client_wires where wire_id = 93501"),
              "2026-05-31 93501");
    // The id of the new resource is not known in advance, so it is found by its unchanged name in
    // the target group.
    const std::string newId = Q("select wire_id from client_wires where name = '4993501' and service_group_id = 93503");
    // The new resource has no end, and prev_wire_id points back to the one it continues.
    EXPECT_EQ(Q("select to_char(begin_dt, 'YYYY-MM-DD') || ' ' || coalesce(to_char(end_dt, 'YYYY-MM-DD'), '-') || ' ' || "
                "prev_wire_id from client_wires where wire_id = " + newId),
              "2026-06-01 - 93501");
    // Each record reads date, owner, group: 05-10 stays with the old resource, the other two
    // change both resource and group. Moving just one of the two columns would show up here.
    EXPECT_EQ(Q("select string_agg(to_char(call_dt, 'MM-DD') || '>' || case when wire_id = 93501 then 'old' else 'new' end "
                "|| '/' || service_group_id, ' ' order by call_dt) from usage_mv"),
              "05-10>old/93501 06-05>new/93503 06-20>new/93503");
    ASSERT_FALSE(r.Texts.isEmpty());
    // The number 2 in the final message matches the two records that moved.
    EXPECT_EQ(r.Texts.last(), u"Ресурс перенесен. \r\nНа повторную тарификацию поставлено 2 записей.\r\n"
                              u"Ждите окончания процесса повторной тарификации. \r\nДанных для обработки неизвестных нет. "_qs);
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
}

TEST_F(MoveResources, AnExistingResourceOfTheTargetTakesTheTraffic)
{
    // Same name as resource 93501, in the target group, and beginning on 2026-06-01, the very day
    // the moved resource would go on.
    Q("insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id, begin_dt) values "
      "(93511, 93503, '4993501', 201, 'P', 'A', '2026-06-01') returning 1");
    {
        TfrmMoveResources dlg;
        Prepare(dlg, {93501}, 93503, QDate(2026, 5, 31));
        EXPECT_EQ(Run(dlg, [&] {
                      QApplication::processEvents();
                      // The preview has already matched the existing resource, so its id stands
                      // here instead of the 0 that means a new one.
                      EXPECT_EQ(dlg.NewWireIDs(), QList<qint64>{93511});
                      EXPECT_TRUE(dlg.memInfo->toPlainText().startsWith(
                          u"В выбранной группе найден ресурс \"4993501\" (01.06.2026 - )"_qs));
                      // With the target resource already there, carrying over the traffic is the
                      // one thing left to do; without this box the dialog refuses and stays open.
                      dlg.chbTransAndRebill->setChecked(false);
                  }),
                  mrCancel);
        EXPECT_EQ(Shown, QStringList{u"В данной ситуации возможен только перенос трафика и перебиливание"_qs});
    }
    EXPECT_EQ(Q("select coalesce(to_char(end_dt, 'YYYY-MM-DD'), '-') from client_wires where wire_id = 93501"), "-");

    {
        Replies r({mrOk});
        TfrmMoveResources dlg;
        Prepare(dlg, {93501}, 93503, QDate(2026, 5, 31));
        // Nothing is changed in the dialog this time, so the traffic box keeps its initial setting
        // and the move goes through.
        EXPECT_EQ(Run(dlg, [] {}), mrOk);
    }
    EXPECT_EQ(Q("select count(*) from client_wires where name = '4993501'"), "2") << "no third resource";
    // The records of 06-05 and 06-20 now belong to 93511; the one of 05-10 lies before the close
    // date and stays.
    EXPECT_EQ(Q("select count(*) from usage_mv where wire_id = 93511"), "2");

    // A second one of that name in the period: no choice is made, a new resource would be made.
    Q("insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id, begin_dt) values "
      "(93512, 93503, '4993502', 201, 'P', 'A', '2026-01-01'), (93513, 93503, '4993502', 201, 'P', 'A', '2026-03-01') returning 1");
    TfrmMoveResources dlg;
    Prepare(dlg, {93502}, 93503, QDate(2026, 5, 31));
    dlg.show();
    QApplication::processEvents();
    dlg.RebuildPreview();
    // Both 93512 and 93513 are open and cover the days after 2026-05-31, so neither is preferred
    // and the id stays 0.
    EXPECT_EQ(dlg.NewWireIDs(), QList<qint64>{0});
    EXPECT_EQ(dlg.memInfo->toPlainText(), u"В выбранной группе найдены несколько ресурсов с одним именем и пересекающимися "
                                          u"диапазонами действия."_qs);
    dlg.close();
}

TEST_F(MoveResources, DeletingTheOldResourceTakesAllItsTraffic)
{
    Replies r({mrOk});
    TfrmMoveResources dlg;
    // The invalid date leaves the close date empty: the old resource is to be deleted, not ended.
    Prepare(dlg, {93501}, 93503, QDate());
    EXPECT_EQ(Run(dlg, [&] {
                  // Deleting takes over the related fields: the close date is locked and the
                  // transfer of traffic is ticked, since usage records must not stay with a
                  // resource that is gone.
                  dlg.chbDelWires->click();
                  EXPECT_FALSE(dlg.edCloseDate->isEnabled());
                  EXPECT_TRUE(dlg.chbTransAndRebill->isChecked());
              }),
              mrOk)
        << Shown.join(u" | "_qs).toStdString();
    EXPECT_EQ(Q("select count(*) from client_wires where wire_id = 93501"), "0");
    // Without a close date the new resource takes over the begin of the old one, 2026-01-01, and
    // so covers all three usage records.
    EXPECT_EQ(Q("select to_char(begin_dt, 'YYYY-MM-DD') from client_wires where name = '4993501' and service_group_id = 93503"),
              "2026-01-01");
    EXPECT_EQ(Q("select count(*) from usage_mv where service_group_id = 93503"), "3");
    ASSERT_FALSE(r.Texts.isEmpty());
    EXPECT_TRUE(r.Texts.last().contains(u"На повторную тарификацию было поставлено 3 записей.\r\nПроцесс повторной "
                                        u"тарификации завершен. "_qs))
        << r.Texts.last().toStdString();
}

TEST_F(MoveResources, ARefusedResourceLeavesTheWholeMoveUndone)
{
    // The second resource begins after the close date.
    Q("update client_wires set begin_dt = '2026-07-01' where wire_id = 93502 returning 1");
    TfrmMoveResources dlg;
    // Resource 93501 could be moved on its own; it is listed first to show that the failure of the
    // second one takes its move back too.
    Prepare(dlg, {93501, 93502}, 93503, QDate(2026, 5, 31));
    EXPECT_EQ(Run(dlg, [] {}), mrCancel);
    ASSERT_FALSE(Shown.isEmpty());
    EXPECT_TRUE(Shown.last().contains(u"начинает действовать позже даты закрытия"_qs)) << Shown.last().toStdString();
    EXPECT_TRUE(Shown.last().contains(u"\r\nпри перемещении"_qs)) << Shown.last().toStdString();
    // The one resource in the target group is the seeded 93503, so the copy of 93501 did not stay.
    EXPECT_EQ(Q("select count(*) from client_wires where service_group_id = 93503"), "1");
    EXPECT_EQ(Q("select coalesce(to_char(end_dt, 'YYYY-MM-DD'), '-') from client_wires where wire_id = 93501"), "-");
    EXPECT_EQ(Q("select count(*) from usage_mv where wire_id = 93501"), "3");
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
}

TEST_F(MoveResources, MoveShot)
{
    TfrmMoveResources dlg;
    Prepare(dlg, {93501, 93502}, 93503, QDate(2026, 5, 31));
    dlg.show();
    QApplication::processEvents();
    QApplication::processEvents();
    bvxtest::SaveShot(&dlg, u"wire_move_dialog"_qs);
    dlg.close();
}

// Two resources of one group with different remarks and extension flags.
class ClientWireEd : public CloseOpenDialog
{
protected:
    void SetUp() override
    {
        CloseOpenDialog::SetUp();
        // The two resources get different remarks and flags, so the dialog has no common value to
        // show for either, while source and state remain the same for both.
        Q("update client_wires set remark = case wire_id when 93501 then 'первый' else 'второй' end, "
          "no_ext = case wire_id when 93501 then 1 else 0 end where wire_id in (93501, 93502) returning 1");
        // Loaded after the update, so the rows carry the new remarks and flags. A test that
        // changes the database later hands these earlier rows to the dialog.
        rows = LoadClientWireRows(CurrentDBConnection(), u"cw.wire_id in (93501, 93502)"_qs);
        ASSERT_EQ(rows.size(), 2);
    }
    QList<TClientWireRow> rows;
};

TEST_F(ClientWireEd, OnlyTheChangedControlsAreWrittenToAll)
{
    TfrmClientWireEd dlg;
    dlg.DB = CurrentDBConnection();
    dlg.SelectedRecords = rows;
    EXPECT_EQ(Run(dlg, [&] {
                  EXPECT_TRUE(dlg.memRemark->toPlainText().isEmpty()) << "remarks differ";
                  // The flags are 1 and 0, so the box shows neither.
                  EXPECT_EQ(dlg.chkNoExt->checkState(), Qt::PartiallyChecked);
                  EXPECT_EQ(dlg.cmbState->currentData().toString(), u"A"_qs) << "the shared state";
                  EXPECT_GE(dlg.cmbState->findData(u"2"_qs), 0) << "every state is offered";
                  EXPECT_FALSE(dlg.pnlSource->isHidden()) << "one source class";
                  // From the partly checked state a click leads to checked, so this writes 1 to
                  // both resources, also to the one that has it already.
                  dlg.chkNoExt->click();
                  EXPECT_TRUE(dlg.IsChanged(dlg.chkNoExt));
                  EXPECT_EQ(dlg.chkNoExt->checkState(), Qt::Checked);
                  // Changed and changed back through the marker: not written.
                  dlg.cmbState->setCurrentIndex(dlg.cmbState->findData(u"2"_qs));
                  EXPECT_TRUE(dlg.IsChanged(dlg.cmbState));
                  // Restore takes back the value and the changed mark together; without the mark
                  // the state is not among the values that are written.
                  dlg.Restore(dlg.cmbState);
                  EXPECT_FALSE(dlg.IsChanged(dlg.cmbState));
                  dlg.edEndDt->SetValue(QDate(2026, 9, 30));
              }),
              mrOk)
        << Shown.join(u" | "_qs).toStdString();
    // Remark and state were not changed and stay as they were, each resource with its own remark;
    // the flag and the end date are now the same for both.
    EXPECT_EQ(Q("select string_agg(remark || ':' || no_ext || ':' || state_id || ':' || to_char(end_dt, 'YYYY-MM-DD'), ' ' "
                "order by wire_id) from client_wires where wire_id in (93501, 93502)"),
              "первый:1:A:2026-09-30 второй:1:A:2026-09-30");
}

TEST_F(ClientWireEd, OneRefusedResourceLeavesAllUnchanged)
{
    // The second resource begins after the new end.
    Q("update client_wires set begin_dt = '2026-07-01' where wire_id = 93502 returning 1");
    TfrmClientWireEd dlg;
    dlg.DB = CurrentDBConnection();
    dlg.SelectedRecords = rows;
    // Resource 93501 would accept both values, so any trace of them on it would mean that the edit
    // was not taken back as a whole.
    EXPECT_EQ(Run(dlg, [&] {
                  dlg.edEndDt->SetValue(QDate(2026, 5, 31));
                  dlg.memRemark->setPlainText(u"общее"_qs);
              }),
              mrCancel);
    EXPECT_EQ(Shown.size(), 1) << "the refusal was shown and the dialog stayed open";
    // Both the old remarks and the open ends have to be there: the remark has nothing to do with
    // the refusal and is still not kept.
    EXPECT_EQ(Q("select string_agg(remark || ':' || coalesce(to_char(end_dt, 'YYYY-MM-DD'), '-'), ' ' order by wire_id) "
                "from client_wires where wire_id in (93501, 93502)"),
              "первый:- второй:-");
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
}

// The resource card's re-billing check runs with the new values in place; declined, none of
// them stays and the dialog returns Cancel; confirmed, they are committed.
TEST_F(ClientWireEd, TheRebillingCheckDecidesWhetherTheChangeStays)
{
    // The answer starts as false, so the first run is declined and the second, after the switch to
    // true, is confirmed with the same input.
    RebillProbe rebill;
    rebill.Probe = u"select string_agg(coalesce(to_char(end_dt, 'YYYY-MM-DD'), '-'), ' ' order by wire_id) "
                   "from client_wires where wire_id in (93501, 93502)"_qs;
    const auto run = [&] {
        TfrmClientWireEd dlg;
        dlg.DB = CurrentDBConnection();
        dlg.SelectedRecords = rows;
        return Run(dlg, [&] { dlg.edEndDt->SetValue(QDate(2026, 9, 30)); });
    };
    const auto ends = [] {
        return Q("select string_agg(coalesce(to_char(end_dt, 'YYYY-MM-DD'), '-'), ' ' order by wire_id) "
                 "from client_wires where wire_id in (93501, 93502)");
    };
    EXPECT_EQ(run(), mrCancel);
    // At the question both resources already carry the new end in the dialog's session, while the
    // committed rows read below are still open.
    EXPECT_EQ(rebill.Seen, QStringList{u"2026-09-30 2026-09-30"_qs});
    EXPECT_EQ(rebill.Entities, (QList<TAutoRebillEntityType>{arWire, arWire, arAny}));
    EXPECT_TRUE(Shown.isEmpty()) << Shown.join(u" | "_qs).toStdString();
    EXPECT_EQ(ends(), "- -");
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());

    rebill.Answer = true;
    EXPECT_EQ(run(), mrOk);
    EXPECT_EQ(ends(), "2026-09-30 2026-09-30");
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());

    // Inside a transaction of the caller's, a decline takes back this edit only.
    rebill.Answer = false;
    CurrentDBConnection()->StartTransaction();
    CurrentDBConnection()->Execute(u"update client_wires set remark = 'раньше' where wire_id = 93501"_qs, QVariantList{},
                                   {});
    // The new value is empty, which would remove the end 2026-09-30 committed above. The check is
    // handed in as a callback, so the routine can run it after writing and take the edit back when
    // it declines, which it reports as false.
    EXPECT_FALSE(TWiresGroupEditRoutines::Update(CurrentDBConnection(), {{u"end_dt"_qs, wctTimestamp, QVariant()}},
                                                 {93501, 93502}, [] { return CheckClosedResources(nullptr, {.Wires = true}); }));
    // The transaction is the caller's, so the routine must leave it open; if it were rolled back
    // whole, the remark set before the call would be lost.
    ASSERT_TRUE(CurrentDBConnection()->InTransaction());
    // Read through the same session because the remark is not committed. "раньше" shows that the
    // caller's change survived, and the date that the declined edit did not.
    EXPECT_EQ(CurrentDBConnection()
                  ->Select(u"select remark || ' ' || to_char(end_dt, 'YYYY-MM-DD') from client_wires where wire_id = 93501"_qs,
                           QVariantList{})
                  .toString(),
              u"раньше 2026-09-30"_qs);
    CurrentDBConnection()->Rollback();
}

TEST_F(ClientWireEd, ResourcesOfDifferentClassesHaveNoSourceBox)
{
    // The added resource has source 202 and type 'L' and belongs to no group, while 93501 has
    // source 201 and type 'P'.
    Q("insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id, begin_dt) values "
      "(93521, null, 'login1', 202, 'L', 'A', '2026-01-01') returning 1");
    TfrmClientWireEd dlg;
    dlg.DB = CurrentDBConnection();
    // Loaded here because the fixture's rows hold 93501 and 93502 and do not know the new
    // resource.
    dlg.SelectedRecords = LoadClientWireRows(CurrentDBConnection(), u"cw.wire_id in (93501, 93521)"_qs);
    dlg.show();
    QApplication::processEvents();
    // One source can be offered only for resources that share a class; for this mixed pair the
    // list of common classes is empty and the box is hidden.
    EXPECT_TRUE(dlg.pnlSource->isHidden());
    EXPECT_TRUE(dlg.ServiceClasses().isEmpty());
    dlg.close();
}

TEST_F(ClientWireEd, GroupEditShot)
{
    TfrmClientWireEd dlg;
    dlg.DB = CurrentDBConnection();
    dlg.SelectedRecords = rows;
    dlg.show();
    QApplication::processEvents();
    // Both controls begin without a common value, so the picture shows how they look once changed.
    dlg.chkNoExt->click();
    dlg.memRemark->setPlainText(u"Общее примечание"_qs);
    QApplication::processEvents();
    bvxtest::SaveShot(&dlg, u"wires_group_edit"_qs);
    dlg.close();
}

} // namespace
