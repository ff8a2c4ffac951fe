// The options of the client-status and resource-transfer jobs and the PIN card series request in
// bxBilling over the demo, logged in as the demo operator: from the console each OK queues a
// task of its own that the job then works once (client states from the period's bills, resources
// moved to another source, a series of cards with their PINs and accounts); Cancel and refused
// input queue and start nothing; the frame's checks and number preview; a shot of each dialog.
#include "data_module.h"
#include "main_window.h"

#include "billing/job_console.h"
#include "billing/job_options.h"
#include "billing/job_params.h"
#include "prepaid/pin_card_gen.h"
#include "prepaid/pin_nominals.h"

#include <QTableWidget>

#include "base/global_config.h"
#include "session/features.h"
#include "session/global_params.h"
#include "ui/job_start.h"

#include "message_boxes.h"
#include "operator_dm.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

using bvxtest::scalar;
using OperatorDM = bvxtest::TOperatorDM<TDM>;

// Each test drives the real main window. Start triggers the console's action, the console calls
// OpenJobParams, which builds the dialog, runs fill and then presses OK or Cancel, and after an OK
// the console calls AskAndStart, which notes the code and starts the job. A test steers this with
// fill, cancel and picked and reads the outcome from starts, the message boxes and the database.
// Its own queries go through c, a second connection, so they see only what the program has
// committed.
class JobOptionsWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT here skips the test body, but TearDown still runs, so TearDown has to
        // cope with a window or a dm that was never made.
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        c = bvxtest::connectTestDb();
        RegisterBillingClasses();
        dm = std::make_unique<OperatorDM>();
        // DM is the program's global and only borrows the object; dm owns it. It is set before
        // InitConfig so that code reaching for the global finds this instance.
        DM = dm.get();
        dm->InitConfig();
        dm->CreateConnection();
        dm->LoadDictionary();
        ASSERT_TRUE(dm->ConnectToDatabase());
        dm->AfterConnect();
        TbvxGlobalParams::Reset();
        TbvxFeatures::Reset();
        window = std::make_unique<TfrmMain>();
        frmMain = window.get();
        console = window->frameStartBilling;
        // Stands in for the question before a start: it asks nothing, records the job's code and
        // starts the job. The list grows only when the console gets this far, so its size proves
        // that a refused or cancelled dialog started nothing.
        console->AskAndStart = [this](QWidget *, const TJobRow &Row, bool) {
            starts << Row.Code;
            TbvxDMHelper::StartOracleJob(Row.Code, 0, 0, true, qint32(Row.CompanyId), QString());
            return true;
        };
        // The dialog as the console makes it, filled by the test, then OK or Cancel.
        console->OpenJobParams = [this](QWidget *Owner, const TJobRow &Row, bool &AutoStart,
                                        std::function<void()> &Unqueue) {
            // The result tells the console what happened: -1 when no dialog exists for the code, 0
            // when the dialog was not accepted, 1 when it was. The pointer is shared because the
            // Unqueue function outlives this call.
            std::shared_ptr<TfrmJobParamsBase> d(CreateJobParamsDialog(Owner, dm->DBConnection(), Row.Code));
            if (!d)
                return -1;
            d->_JobName = Row.Code;
            d->_JobTitle = Row.Name;
            d->CompanyId = Row.CompanyId;
            d->show();
            QApplication::processEvents();
            if (fill)
                fill(d.get());
            // accept() is called directly, with no modal loop around it. A dialog that refuses its
            // input stays open with the result still 0, which is QDialog::Rejected, so a refusal
            // and a Cancel both return 0 below.
            if (cancel)
                d->reject();
            else
                d->accept();
            if (d->result() != QDialog::Accepted)
                return 0;
            AutoStart = d->_StartJob;
            // The copy of d inside the lambda keeps the dialog alive for as long as the console
            // holds the function, so its task can still be withdrawn after the dialog is closed.
            Unqueue = [d] { d->Unqueue(); };
            return 1;
        };
        oldPick = PickJobParamItems;
        // The hook is global to the process. It returns whatever picked holds, without looking at
        // the list offered, and reports OK, so picked must be set before a button that opens a
        // choice is clicked.
        PickJobParamItems = [this](QWidget *, const QString &, const QList<QPair<QString, QString>> &, QStringList &Ids,
                                   QString *) {
            Ids = picked;
            return true;
        };
        window->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The hook is put back first because the replacement captures this fixture. The window
        // goes next, while the data module and connection it was built on still exist; only then
        // are the dictionary and the connection freed.
        PickJobParamItems = oldPick;
        window.reset();
        if (dm) {
            // A test that stops halfway can leave the program's transaction open; it is rolled
            // back before the connection is freed.
            if (dm->DBConnection() && dm->DBConnection()->InTransaction())
                dm->DBConnection()->Rollback();
            dm->FreeDictionary();
            dm->FreeConnection();
            dm.reset();
        }
        FreeGlobalConfig();
    }
    void exec(const std::string &sql) { bvxtest::exec(c.get(), sql); }
    std::string q(const std::string &sql) { return scalar(c.get(), sql); }
    // Runs the whole path from the console's action to the job before it returns, so a test can
    // check the database on the next line. The ASSERTs leave only this helper: after a failed one
    // the test itself goes on.
    void Start(const QString &ACode)
    {
        ASSERT_TRUE(console->SelectJob(ACode)) << ACode.toStdString();
        ASSERT_TRUE(console->acJobStart->isEnabled()) << ACode.toStdString();
        console->acJobStart->trigger();
    }
    // The text of the last box, without the server's error code and context.
    std::string lastBox() const
    {
        // With no box seen the result is "", because last() must not be called on an empty list.
        // Otherwise "ORA-20001: Text" followed by context lines gives "Text": the code is cut off,
        // the first line taken and trimmed. Old boxes stay in the list, so a test clears it where
        // a stale message could pass for a new one.
        if (bvxtest::Boxes::seen.isEmpty())
            return {};
        QString t = bvxtest::Boxes::seen.last().Text;
        t.remove(QRegularExpression(QStringLiteral("^ORA-\\d+: ")));
        return t.section(u'\n', 0, 0).trimmed().toStdString();
    }
    // A dialog of another class gives a test failure and a null pointer. ASSERT_TRUE in a fill
    // function then leaves only that function, and OpenJobParams still goes on to accept or reject
    // the dialog.
    template <class T> static T *As(TfrmJobParamsBase *D)
    {
        auto *d = dynamic_cast<T *>(D);
        EXPECT_TRUE(d);
        return d;
    }

    QTemporaryDir home;
    bvxtest::PGconnPtr c;
    std::unique_ptr<OperatorDM> dm;
    std::unique_ptr<TfrmMain> window;
    // Borrowed from the window and gone with it.
    TframeJobConsole *console = nullptr;
    // Called once for each opening, after the dialog is shown and before OK or Cancel. It stays
    // set until replaced, so a second Start repeats the same input; an empty one leaves the dialog
    // as it opened.
    std::function<void(TfrmJobParamsBase *)> fill;
    bool cancel = false;
    // The codes in starts pile up over the whole test, so expected sizes count every earlier start
    // too.
    QStringList starts, picked;
    decltype(PickJobParamItems) oldPick;
};

} // namespace

// Three of the four clients begin in one state and the fourth in the other, so the final states
// show what the job decided: 2 and 3 end active by their bills, 5 ends suspended although it is
// billed like them, because of the exclusion mask, and 7 because it has no bill.
TEST_F(JobOptionsWindow, EachOkQueuesItsOwnClientStatusTaskAndTheJobSetsTheStatesFromThePeriodsBills)
{
    // While the guard lives, message boxes are recorded in Boxes::seen and answered with OK, so
    // nothing waits for a user.
    bvxtest::SinkGuard sink(IDOK);
    // In the first quarter of 2027 clients 2 and 3 were billed; client 5's bill is on a contract
    // whose account the exclusion mask names; client 7 has none.
    exec("update clients set state_id = 202 where client_id in (2, 3, 5); update clients set state_id = 201 where client_id = 7;"
         "insert into bills (contract_id, service_group_id, doc_type_id, begin_date, end_date, bill_date, total_sum)"
         " select k.contract_id, g.service_group_id, 202, '2027-02-01', '2027-02-28', '2027-03-01', 150.25"
         "   from service_groups g join client_contracts k on k.contract_id = g.contract_id"
         "  where k.client_id in (2, 3, 5) and g.service_group_id = (select min(g2.service_group_id) from service_groups g2"
         "        where g2.contract_id = k.contract_id)"
         "    and k.contract_id = (select min(k2.contract_id) from client_contracts k2 where k2.client_id = k.client_id);"
         "update accounts set name = '62.01', contract_id = (select min(k.contract_id) from client_contracts k"
         " where k.client_id = 5) where account_id = (select min(account_id) from accounts where client_id = 5)");
    // These become the chosen clients when lbServices is clicked in the fill function below.
    picked = {QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("5"), QStringLiteral("7")};
    // The bills run from 1 to 28 February 2027 and are dated 1 March, so they lie inside the
    // period of 1 January to 31 March. The mask "62.*" matches the account named 62.01, which the
    // setup tied to the contract of client 5's bill. Chosen clients and the group criteria exclude
    // each other, hence one panel enabled and the other disabled.
    fill = [](TfrmJobParamsBase *D) {
        auto *d = As<TfrmJTClientStatusOptions>(D);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->lbServices->text(), QStringLiteral("( не выбран )"));
        d->edDateFrom->setDate(QDate(2027, 1, 1));
        d->edDateOn->setDate(QDate(2027, 3, 31));
        d->edExclAccountFilter->setText(QStringLiteral("62.*"));
        d->lbServices->click();
        EXPECT_EQ(d->lbServices->text(), QStringLiteral("Клиентов: 4"));
        EXPECT_TRUE(d->pnlClients->isEnabled());
        EXPECT_FALSE(d->gbCriteria->isEnabled());
    };
    // Proves that the check inside the replaced hook ran at all; without it, a console that never
    // reached the hook would skip that check unnoticed.
    bool peeked = false;
    const auto askAndStart = console->AskAndStart;
    // Wraps the fixture's hook to look at the queue in the one moment when the OK has stored the
    // task and the job has not yet taken it. It refers to locals of this test, so the fixture's
    // hook is put back once the check is done.
    console->AskAndStart = [&](QWidget *W, const TJobRow &Row, bool A) {
        // The task and its clients, before the job takes them.
        EXPECT_EQ(q("select string_agg(j.client_id::text, ',' order by j.client_id) from jt_client_status j"
                    " join jt_client_status_options o using (jt_task_id) where o.done_dt is null"),
                  "2,3,5,7");
        peeked = true;
        return askAndStart(W, Row, A);
    };
    Start(QStringLiteral("SET_CLIENT_STATUS"));
    EXPECT_TRUE(peeked);
    EXPECT_EQ(starts, QStringList{QStringLiteral("SET_CLIENT_STATUS")});
    EXPECT_EQ(q("select string_agg(client_id || ':' || st.code, ',' order by client_id) from clients c"
                " join client_state_types st on st.client_state_id = c.state_id where client_id in (2, 3, 5, 7)"),
              "2:ACTIVE,3:ACTIVE,5:SUSPENDED,7:SUSPENDED");
    EXPECT_EQ(q("select count(*) from jt_client_status_options where done_dt is null"), "0");
    console->AskAndStart = askAndStart;

    // The next opening starts from this user's last options but never from his chosen clients;
    // "all clients" of a group is a task of its own, and the first task's row stays as it was.
    fill = [](TfrmJobParamsBase *D) {
        auto *d = As<TfrmJTClientStatusOptions>(D);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->edDateFrom->date(), QDate(2027, 1, 1));
        EXPECT_EQ(d->edExclAccountFilter->text(), QStringLiteral("62.*"));
        EXPECT_TRUE(d->FClientIDs.isEmpty());
        d->chbAllClients->setChecked(true);
        EXPECT_FALSE(d->pnlClients->isEnabled());
        EXPECT_TRUE(d->gbCriteria->isEnabled());
        d->cbClientGroup->setCurrentIndex(d->cbClientGroup->findData(qint64(203)));
    };
    const std::string tasks = "select count(*) from jt_client_status_options";
    // Counted after the first task is stored, so exactly one more row is expected from the next OK
    // and none from the refusals and the Cancel that follow.
    const std::string before = q(tasks);
    Start(QStringLiteral("SET_CLIENT_STATUS"));
    EXPECT_EQ(std::stoi(q(tasks)), std::stoi(before) + 1);
    // The newest task reads as the "all clients" flag, group 203 and no client rows of its own.
    EXPECT_EQ(q("select all_clients || '/' || client_group_id || '/' || (select count(*) from jt_client_status j"
                " where j.jt_task_id = o.jt_task_id) from jt_client_status_options o order by jt_task_id desc limit 1"),
              "1/203/0");
    // This reads the table over all tasks: the four clients of the first task are still there, and
    // the group task has added none.
    EXPECT_EQ(q("select string_agg(j.client_id::text, ',' order by j.client_id) from jt_client_status j"), "2,3,5,7");

    // Neither "all clients" nor a client: refused with the message, nothing queued or started.
    fill = [](TfrmJobParamsBase *D) { As<TfrmJTClientStatusOptions>(D)->chbAllClients->setChecked(false); };
    bvxtest::Boxes::seen.clear();
    Start(QStringLiteral("SET_CLIENT_STATUS"));
    EXPECT_EQ(lastBox(), "Не указаны условия отбора для задания");
    EXPECT_EQ(starts.size(), 2);
    // A period whose start follows its end, and Cancel, queue nothing either.
    fill = [this](TfrmJobParamsBase *D) {
        auto *d = As<TfrmJTClientStatusOptions>(D);
        d->chbAllClients->setChecked(true);
        d->edDateFrom->setDate(QDate(2026, 12, 1));
        d->edDateOn->setDate(QDate(2026, 11, 30));
        (void)this;
    };
    Start(QStringLiteral("SET_CLIENT_STATUS"));
    EXPECT_EQ(lastBox(), "Укажите правильный диапазон дат");
    cancel = true;
    // The selection is filled in this time, so it is the Cancel that keeps the task from being
    // queued.
    fill = [](TfrmJobParamsBase *D) { As<TfrmJTClientStatusOptions>(D)->chbAllClients->setChecked(true); };
    Start(QStringLiteral("SET_CLIENT_STATUS"));
    cancel = false;
    EXPECT_EQ(std::stoi(q(tasks)), std::stoi(before) + 1);
    EXPECT_EQ(starts.size(), 2);
}

// The expected numbers are counted before the transfer and compared after it, so the test does not
// depend on how many resources the demo holds. It does need source 9671 to have no open resources
// and jt_transfer_wire_options to be empty at the start.
TEST_F(JobOptionsWindow, TheTransferMovesTheSourcesResourcesFromItsDateAndRefusesOneSourceForBoth)
{
    bvxtest::SinkGuard sink(IDOK);
    // The conflict clause lets the test run again on a database that already has this source.
    exec("insert into sources (source_id, name, service_class) values (9671, 'АТС Южная', 'T') on conflict do nothing");
    // Open means without an end or ending after 1 January 2027. A moved resource ends exactly on
    // that date, so it drops out of the old source's count. The %1 is filled by QString::arg,
    // hence the conversion to QString and back.
    const std::string open = "select count(*) from client_wires where source_id = %1 and (end_dt is null or end_dt > '2027-01-01')";
    const auto count = [&](int ASource) { return q(QString::fromStdString(open).arg(ASource).toStdString()); };
    const std::string moving = count(201);
    // With nothing to move, the comparisons below would hold as 0 against 0 and prove nothing.
    ASSERT_NE(moving, "0");
    // The two limits differ: a parameter that ends on the transfer date itself still counts, while
    // a resource that ends on it does not.
    const std::string params = q("select count(*) from client_wire_params p join client_wires w using (wire_id)"
                                 " where w.source_id = 201 and (w.end_dt is null or w.end_dt > '2027-01-01')"
                                 " and (p.end_date is null or p.end_date >= '2027-01-01')");

    // The same source on both sides is refused; nothing queued.
    fill = [](TfrmJobParamsBase *D) {
        auto *d = As<TfrmJTTransferWireOptions>(D);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->edDateOn->date(), QDate::currentDate());
        d->cbSourceFrom->setCurrentIndex(d->cbSourceFrom->findData(qint64(201)));
        d->cbSourceTo->setCurrentIndex(d->cbSourceTo->findData(qint64(201)));
    };
    Start(QStringLiteral("TRANSFER_WIRE"));
    EXPECT_EQ(lastBox(), "Источник, в который переносятся ресурсы, должен отличаться от исходного");
    EXPECT_TRUE(starts.isEmpty());
    EXPECT_EQ(q("select count(*) from jt_transfer_wire_options"), "0");

    fill = [](TfrmJobParamsBase *D) {
        auto *d = As<TfrmJTTransferWireOptions>(D);
        d->edDateOn->setDate(QDate(2027, 1, 1));
        d->cbSourceFrom->setCurrentIndex(d->cbSourceFrom->findData(qint64(201)));
        d->cbSourceTo->setCurrentIndex(d->cbSourceTo->findData(qint64(9671)));
    };
    Start(QStringLiteral("TRANSFER_WIRE"));
    EXPECT_EQ(starts, QStringList{QStringLiteral("TRANSFER_WIRE")});
    // Every resource in force goes on in the new source from the date with its parameters; the old
    // one ends at the date; the task stores no client group.
    EXPECT_EQ(count(201), "0");
    EXPECT_EQ(count(9671), moving);
    // Each new resource is paired with its predecessor through prev_wire_id. "is not distinct
    // from" makes two missing groups equal; a plain "=" would drop such pairs and make the count
    // too small.
    EXPECT_EQ(q("select count(*) from client_wires n join client_wires o on o.wire_id = n.prev_wire_id"
                " where n.source_id = 9671 and n.begin_dt = '2027-01-01' and o.end_dt = '2027-01-01'"
                " and o.name = n.name and o.service_group_id is not distinct from n.service_group_id"),
              moving);
    EXPECT_EQ(q("select count(*) from client_wire_params p join client_wires w using (wire_id) where w.source_id = 9671"),
              params);
    // The coalesce is needed because joining a null to text gives null in SQL and would hide the
    // number of resources done as well.
    EXPECT_EQ(q("select coalesce(client_group_id::text, 'null') || '/' || wires_done from jt_transfer_wire_options"),
              "null/" + moving);

    // The next opening keeps the sources but starts at the work date again.
    cancel = true;
    fill = [](TfrmJobParamsBase *D) {
        auto *d = As<TfrmJTTransferWireOptions>(D);
        EXPECT_EQ(d->cbSourceTo->currentData().toLongLong(), 9671);
        EXPECT_EQ(d->edDateOn->date(), QDate::currentDate());
    };
    Start(QStringLiteral("TRANSFER_WIRE"));
    EXPECT_EQ(starts.size(), 1);
}

// One fill function serves all three openings: the first makes the series, the second asks for the
// same numbers and is refused, the third is cancelled. The last count covers the whole table, so
// jt_gen_pincodes has to be empty when the test begins.
TEST_F(JobOptionsWindow, APinSeriesIsRequestedOnceAndTheJobMakesItsCardsPinsAndAccounts)
{
    bvxtest::SinkGuard sink(IDOK);
    const std::string group = q("select min(service_group_id) from service_groups g join client_contracts k"
                                " on k.contract_id = g.contract_id where k.client_id = 3");
    picked = {QString::fromStdString(group)};
    fill = [](TfrmJobParamsBase *D) {
        auto *d = As<TframePINCardGen>(D);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Генерация PIN-карт"));
        // The only PIN type and the only PIN source are chosen; a new account per card is the start.
        EXPECT_EQ(d->cbCardType->currentData().toString(), QStringLiteral("K"));
        EXPECT_EQ(d->cbSource->currentData().toLongLong(), 968);
        EXPECT_TRUE(d->rbNewAccount->isChecked());
        // Choosing the nominal copies its amount, number format and validity period into the
        // fields, so it must come before the edits below, which would otherwise be overwritten.
        d->cbNominal->setCurrentIndex(d->cbNominal->findText(QStringLiteral("Карта 300 руб.")));
        EXPECT_EQ(d->edQtyUnits->text(), QStringLiteral("300"));
        EXPECT_EQ(d->edCardNumberFmt->text(), QStringLiteral("##-####-##"));
        EXPECT_EQ(d->cbExpiredPeriod->currentData().toString(), QStringLiteral("MM"));
        d->cbCardState->setCurrentIndex(d->cbCardState->findData(QStringLiteral("F")));
        EXPECT_TRUE(d->deStartDate->isEnabled());
        EXPECT_EQ(TframePINCardGen::DateOf(d->deStartDate), QDate::currentDate());
        // The amount is typed with a decimal comma and must reach the queue as 300.50.
        d->edQtyUnits->setText(QStringLiteral("300,50"));
        d->edCardNumberFmtPref->setText(QStringLiteral("77"));
        d->edBegCardNumber->setText(QStringLiteral("41"));
        d->edCardCount->setText(QStringLiteral("12"));
        d->edPinLength->setText(QStringLiteral("12"));
        d->edMaxSessions->setText(QStringLiteral("2"));
        // The format has eight places. The prefix 77 takes the first two and the number 41 is
        // padded with zeros to the other six, giving 77-0000-41; twelve cards end at 41 + 12 - 1 =
        // 52.
        EXPECT_EQ(d->lbFirstNumber->text(), QStringLiteral("77-0000-41"));
        EXPECT_EQ(d->lbLastNumber->text(), QStringLiteral("77-0000-52"));
        d->btnServiceGroup->click();
        EXPECT_EQ(d->lbCardOwner->text(), QStringLiteral("Иванов Сергей Петрович"));
    };
    bool peeked = false;
    const auto askAndStart = console->AskAndStart;
    console->AskAndStart = [&](QWidget *W, const TJobRow &Row, bool A) {
        // The queued format is six zeros, the places left after the prefix. Account 0 means that
        // none was chosen, as each card is to get a new one.
        EXPECT_EQ(q("select qty || '/' || format || '/' || qty_sum || '/' || account_id || '/' || service_group_id"
                    " from jt_gen_pincodes where done_dt is null"),
                  "12/000000/300.50/0/" + group);
        EXPECT_EQ(q("select count(*) from client_wires where name like '77%' and wire_type = 'K'"), "0");
        peeked = true;
        return askAndStart(W, Row, A);
    };
    Start(QStringLiteral("GEN_PINCODES"));
    EXPECT_TRUE(peeked);
    console->AskAndStart = askAndStart;
    // Twelve cards with their own accounts of the group's client, the amount booked on each, a PIN
    // of twelve digits (all different) and the session limit.
    const std::string run = "(select gen_log_id from jt_gen_pincodes order by jt_gen_pincode_id desc limit 1)";
    // The stored names have no dashes: the format's separators belong to the display only.
    EXPECT_EQ(q("select string_agg(name, ',' order by name) from client_wires where gen_log_id = " + run),
              "77000041,77000042,77000043,77000044,77000045,77000046,77000047,77000048,77000049,77000050,77000051,"
              "77000052");
    // Twelve different accounts, all of client 3, with 12 * 300.50 = 3606.00 on them in total.
    EXPECT_EQ(q("select count(distinct a.account_id) || '/' || min(a.client_id) || '/' || sum(a.balance)"
                " from client_wires w join accounts a using (account_id) where w.gen_log_id = " + run),
              "12/3/3606.00");
    // The parameter keeps the PIN's digest; the clear PIN is kept apart, for the RADIUS peer.
    EXPECT_EQ(q("select count(distinct bvx_pincards.clear_pin(w.wire_id)) || '/' || count(*) filter (where p.value = "
                "bvx_pincards.pin_digest(bvx_pincards.clear_pin(w.wire_id))) from client_wire_params p join client_wires w"
                " using (wire_id) where w.gen_log_id = " + run + " and p.param_code = 'RAD_USER_PASSWORD_WR'"
                " and bvx_pincards.clear_pin(w.wire_id) ~ '^[0-9]{12}$'"),
              "12/12");
    EXPECT_EQ(q("select string_agg(distinct p.value, ',') from client_wire_params p join client_wires w using (wire_id)"
                " where w.gen_log_id = " + run + " and p.param_code = 'MAX_SESSIONS_WR'"),
              "2");
    EXPECT_EQ(q("select count(*) from jt_gen_pincodes where done_dt is null"), "0");

    // The same numbers again are refused by the server, queued nothing, started nothing; so is
    // Cancel.
    bvxtest::Boxes::seen.clear();
    Start(QStringLiteral("GEN_PINCODES"));
    EXPECT_EQ(lastBox(), "Номер 77000041 уже занят другим ресурсом этого типа");
    cancel = true;
    Start(QStringLiteral("GEN_PINCODES"));
    cancel = false;
    EXPECT_EQ(starts.size(), 1);
    EXPECT_EQ(q("select count(*) from jt_gen_pincodes"), "1");
}

// The test swaps two nested hooks: ShowNominals opens the list and EditNominal opens the card
// inside it. Both work on local dialogs and return at once, so a single click on btnNominals plays
// a whole session of creating, changing and deleting.
TEST_F(JobOptionsWindow, TheNominalsListMakesChangesAndDeletesTheNominalsTheSeriesOffer)
{
    bvxtest::SinkGuard sink(IDOK);
    // The window is its parent, but the frame is a local of the test: it is destroyed first and
    // takes itself off the parent's list, so it is not deleted twice.
    TframePINCardGen d(window.get(), dm->DBConnection());
    ASSERT_TRUE(d.btnNominals);
    EXPECT_EQ(d.btnNominals->toolTip(), QStringLiteral("Номиналы карт"));
    // The list as the frame opens it, with the card filled in by the test.
    std::function<void(TfrmPinNominal &)> card;
    std::string refused;
    d.ShowNominals = [&](QWidget *Owner) {
        TfrmPinNominals list(Owner, dm->DBConnection());
        EXPECT_EQ(list.windowTitle(), QStringLiteral("Номиналы карт"));
        // True tells the list that N now holds the saved nominal; false leaves N as it was. The
        // reason for a refusal is kept for the check after the click.
        list.EditNominal = [&](QWidget *O, TPinNominal &N) {
            TfrmPinNominal c(O, dm->DBConnection(), N);
            card(c);
            c.accept();
            if (c.result() != QDialog::Accepted) {
                refused = lastBox();
                return false;
            }
            N = c.Nominal();
            return true;
        };
        const int before = list.grdNominals->rowCount();
        list.btnCreate->click();
        // If the creation was refused there is no new row to work on; the reason is then in
        // refused and shows up in the comparison below.
        if (list.grdNominals->rowCount() == before)
            return;
        // The new one is current: changed, then the old one of the demo refused as a second name.
        EXPECT_EQ(list.grdNominals->item(list.grdNominals->currentRow(), 0)->text(), QStringLiteral("Карта 150 руб."));
        EXPECT_EQ(list.grdNominals->item(list.grdNominals->currentRow(), 2)->text(), QStringLiteral("6 месяцев"));
        card = [](TfrmPinNominal &C) { C.edQtyUnits->setText(QStringLiteral("150,25")); };
        list.btnEdit->click();
        list.show();
        bvxtest::SaveShot(&list, QStringLiteral("billing_pin_nominals"));
        // The name differs from the demo's nominal only in the case of its first letter, so the
        // refusal shows that names are compared without regard to case.
        card = [](TfrmPinNominal &C) { C.edName->setText(QStringLiteral("карта 300 руб.")); };
        list.btnEdit->click();
    };
    card = [](TfrmPinNominal &C) {
        C.edName->setText(QStringLiteral("Карта 150 руб."));
        C.cbWireType->setCurrentIndex(C.cbWireType->findData(QStringLiteral("K")));
        C.edQtyUnits->setText(QStringLiteral("150"));
        C.cbCurrency->setCurrentIndex(C.cbCurrency->findData(QStringLiteral("RUB")));
        C.edExpiredQty->setText(QStringLiteral("6"));
        C.cbExpiredPeriod->setCurrentIndex(C.cbExpiredPeriod->findData(QStringLiteral("MM")));
        C.edPinLength->setText(QStringLiteral("8"));
        C.edCardNumberFmt->setText(QStringLiteral("####-####"));
    };
    d.btnNominals->click();
    EXPECT_EQ(refused, "Номинал \"карта 300 руб.\" уже есть");
    // The amount is that of the second edit, and the name is still the first one: the refused
    // renaming changed nothing.
    EXPECT_EQ(q("select wire_type || '/' || expired_qty || expired_period || '/' || qty_units || ' ' || currency || '/' "
                "|| pin_length || '/' || card_number_fmt from wire_nominals where name = 'Карта 150 руб.'"),
              "K/6MM/150.25 RUB/8/####-####");
    // The frame offers it at once and copies it when chosen.
    d.cbNominal->setCurrentIndex(d.cbNominal->findText(QStringLiteral("Карта 150 руб.")));
    ASSERT_GE(d.cbNominal->currentIndex(), 0);
    EXPECT_EQ(d.edQtyUnits->text(), QStringLiteral("150.25"));
    EXPECT_EQ(d.edPinLength->text(), QStringLiteral("8"));
    EXPECT_EQ(d.edExpiredQty->text(), QStringLiteral("6"));

    // A PIN shorter than 5 is refused; deleting takes it out of the list and of the frame.
    card = [](TfrmPinNominal &C) {
        C.edName->setText(QStringLiteral("Короткий"));
        C.edPinLength->setText(QStringLiteral("4"));
    };
    d.ShowNominals = [&](QWidget *Owner) {
        TfrmPinNominals list(Owner, dm->DBConnection());
        list.EditNominal = [&](QWidget *O, TPinNominal &N) {
            TfrmPinNominal c(O, dm->DBConnection(), N);
            card(c);
            c.accept();
            refused = c.result() == QDialog::Accepted ? std::string() : lastBox();
            return c.result() == QDialog::Accepted;
        };
        list.btnCreate->click();
        // The index in Nominals serves as the grid's row, so both must keep the same order. The
        // row has to be current before Delete is clicked.
        for (int i = 0; i < list.Nominals.size(); ++i)
            if (list.Nominals.at(i).Name == QStringLiteral("Карта 150 руб."))
                list.grdNominals->setCurrentCell(i, 0);
        list.btnDelete->click();
    };
    d.btnNominals->click();
    EXPECT_EQ(refused, "Пароль пользователя не может быть короче 5 символов или длинее 20");
    EXPECT_EQ(q("select count(*) from wire_nominals where name in ('Карта 150 руб.', 'Короткий')"), "0");
    EXPECT_EQ(d.cbNominal->findText(QStringLiteral("Карта 150 руб.")), -1);
    // The deleted nominal was the one chosen in the frame, so no choice is left.
    EXPECT_EQ(d.cbNominal->currentIndex(), -1);
}

// One dialog is reused for all cases, which keeps the unchanged fields valid and lets each case
// break a single rule. The limits are tried on both sides: PIN lengths 4 and 21 fail where 5 and
// 20 pass, and 10 cards fail where 9 pass.
TEST_F(JobOptionsWindow, TheSeriesChecksRefuseWhatTheJobCouldNotMake)
{
    bvxtest::SinkGuard sink(IDOK);
    TframePINCardGen d(window.get(), dm->DBConnection());
    d._JobName = QStringLiteral("GEN_PINCODES");
    d.show();
    QApplication::processEvents();
    d.cbCardState->setCurrentIndex(d.cbCardState->findData(QStringLiteral("F")));
    d.edBegCardNumber->setText(QStringLiteral("5"));
    d.edCardNumberFmtPref->setText(QStringLiteral("12"));
    d.edCardNumberFmt->setText(QStringLiteral("###-####"));
    // Seven places: the prefix 12 takes two and the 5 is padded to the other five, so 1200005 is
    // shown as 120-0005.
    EXPECT_EQ(d.lbFirstNumber->text(), QStringLiteral("120-0005"));
    d.edCardNumberFmt->clear();
    d.edCardNumberFmtPref->clear();
    d.edCardCount->setText(QStringLiteral("3"));
    // Without a format there is no padding: three cards from 5 are simply 5 to 7.
    EXPECT_EQ(d.lbFirstNumber->text(), QStringLiteral("5"));
    EXPECT_EQ(d.lbLastNumber->text(), QStringLiteral("7"));
    // The cases count from 1, so with the one-place format "#" nine cards end at 9 and fit, while
    // ten end at 10 and do not.
    d.edBegCardNumber->setText(QStringLiteral("1"));
    d.cbCurrencies->setCurrentIndex(d.cbCurrencies->findData(QStringLiteral("RUB")));

    // An empty message marks a case that must be accepted and queue exactly one row; the others
    // must be refused with this text and queue none.
    struct Case {
        const char *what, *state, *pin, *count, *fmt, *begin;
        bool account; // "Счет" without an account
        const char *message;
    };
    const Case cases[] = {
        {"pin 4", "F", "4", "9", "#", "", false, "Пароль пользователя не может быть короче 5 символов или длинее 20"},
        {"pin 21", "F", "21", "9", "#", "", false, "Пароль пользователя не может быть короче 5 символов или длинее 20"},
        {"count 10 over one place", "F", "5", "10", "#", "", false,
         "Последний номер серии не помещается в формат отображения номеров серии"},
        {"no cards", "F", "5", "0", "#", "", false,
         "Число карт, сессий и периодов должно быть не меньше 1, начальный номер - не меньше 0"},
        {"not a number", "F", "5x", "9", "#", "", false, "\"5x\" не является целым числом"},
        {"AVAILABLE without a start", "V", "5", "9", "#", "", false, "Укажите начало срока действия"},
        {"ACTIVE without an end", "A", "5", "9", "#", "2026-12-01", false, "Укажите начало и окончание срока действия"},
        {"account mode without one", "F", "20", "9", "#", "", true, "Укажите счет"},
        {"count 9 fits, pin 5, first use", "F", "5", "9", "#", "", false, ""},
        {"pin 20", "F", "20", "9", "##", "", false, ""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        exec("delete from jt_gen_pincodes");
        d.cbCardState->setCurrentIndex(d.cbCardState->findData(QString::fromLatin1(k.state)));
        // An empty text parses to an invalid QDate, which stands for a date that is not given.
        TframePINCardGen::SetDate(d.deStartDate, QDate::fromString(QString::fromLatin1(k.begin), Qt::ISODate));
        TframePINCardGen::SetDate(d.deEndDate, QDate());
        d.edPinLength->setText(QString::fromLatin1(k.pin));
        d.edCardCount->setText(QString::fromLatin1(k.count));
        d.edCardNumberFmt->setText(QString::fromLatin1(k.fmt));
        (k.account ? d.rbAccount : d.rbNoAccount)->setChecked(true);
        bvxtest::Boxes::seen.clear();
        // The result of the previous case would otherwise survive: after an accepted case, a
        // refusal that leaves the dialog open would still read as accepted.
        d.setResult(QDialog::Rejected);
        d.accept();
        const bool ok = QString::fromUtf8(k.message).isEmpty();
        EXPECT_EQ(d.result() == QDialog::Accepted, ok);
        EXPECT_EQ(q("select count(*) from jt_gen_pincodes"), ok ? "1" : "0");
        if (!ok) {
            EXPECT_EQ(lastBox(), k.message);
        }
        // An accepted dialog hides itself, so it is shown again for the next case.
        d.show();
    }

    // An owner with exactly one account: it is chosen, and the currencies narrow to its own.
    const std::string owner = q("insert into clients (name) values ('Дилер карт') returning client_id");
    const std::string account = q("insert into accounts (client_id, account_cat, name, currency) values (" + owner +
                                  ", 'W', 'Кошелёк USD', 'USD') returning account_id");
    const std::string currency = "USD";
    d.rbAccount->setChecked(true);
    // The new client has a single account, so picking the owner is enough: the account is filled
    // in without a second choice, and only its currency stays on offer.
    picked = {QString::fromStdString(owner)};
    d.btnAccountOwner->click();
    EXPECT_EQ(d.AccountId, std::stoll(account));
    EXPECT_EQ(d.edAccount->text(), QString::fromStdString(account));
    ASSERT_EQ(d.cbCurrencies->count(), 1);
    EXPECT_EQ(d.cbCurrencies->currentText(), QString::fromStdString(currency));
    // Leaving "Счет" forgets both, and every currency is offered again.
    d.rbNoAccount->setChecked(true);
    // Zero is the value for no account, the same that a request without a chosen account carries
    // into the queue.
    EXPECT_EQ(d.AccountId, 0);
    EXPECT_TRUE(d.edAccountOwner->text().isEmpty());
    EXPECT_GT(d.cbCurrencies->count(), 1);
    exec("delete from jt_gen_pincodes");
}

// Nothing is accepted here, so no task is queued. Each dialog matches one of the three casts below
// and is filled just enough to show typical contents.
TEST_F(JobOptionsWindow, JobOptionDialogsShot)
{
    TbuDBConnection *db = dm->DBConnection();
    struct Shot {
        const char *code, *name;
    };
    const Shot shots[] = {{"SET_CLIENT_STATUS", "billing_options_client_status"},
                          {"TRANSFER_WIRE", "billing_options_transfer_wire"},
                          {"GEN_PINCODES", "billing_pin_card_generation"}};
    picked = {QStringLiteral("2"), QStringLiteral("3")};
    for (const Shot &s : shots) {
        // The pointer deletes the dialog at the end of each round, before the window that is its
        // parent goes.
        std::unique_ptr<TfrmJobParamsBase> d(CreateJobParamsDialog(window.get(), db, QString::fromLatin1(s.code)));
        ASSERT_TRUE(d);
        d->_JobName = QString::fromLatin1(s.code);
        d->show();
        QApplication::processEvents();
        if (auto *o = dynamic_cast<TfrmJTClientStatusOptions *>(d.get()))
            o->lbServices->click();
        if (auto *t = dynamic_cast<TfrmJTTransferWireOptions *>(d.get())) {
            t->cbSourceFrom->setCurrentIndex(0);
            t->cbSourceTo->setCurrentIndex(1);
        }
        if (auto *p = dynamic_cast<TframePINCardGen *>(d.get())) {
            // The nominal comes first because choosing it fills other fields of the frame.
            p->cbNominal->setCurrentIndex(p->cbNominal->findText(QStringLiteral("Карта 500 руб.")));
            p->cbCardState->setCurrentIndex(p->cbCardState->findData(QStringLiteral("F")));
            p->edBegCardNumber->setText(QStringLiteral("1001"));
            p->edCardCount->setText(QStringLiteral("500"));
            p->edCardNumberFmtPref->setText(QStringLiteral("55"));
            p->edJouRemark->setText(QStringLiteral("Весенняя серия"));
            // The button takes a service group, not clients, so the ids picked for the first
            // dialog are replaced before the click.
            picked = {QStringLiteral("3")};
            p->btnServiceGroup->click();
        }
        // Lets the changed fields be laid out and painted before the picture is taken.
        QApplication::processEvents();
        bvxtest::SaveShot(d.get(), QString::fromLatin1(s.name));
        d->hide();
    }
}
