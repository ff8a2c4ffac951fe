// The reports over all clients in bxPos as the demo operator: the balances of a date for a client
// of its own, sorted, grouped, a jump to the client and the spreadsheet of it; the payments with
// their states and totals per currency without the cancelled one; the question before a
// distribution over several months; the settings dialog and what it writes; a picture of every
// report kind and of the dialog.
#include "data_module.h"
#include "main_window.h"
#include "payments/payment_tabs.h"
#include "pos_reports_menu.h"
#include "pos_report_frame.h"
#include "pos_report_rows.h"
#include "pos_script_functions.h"
#include "accounts_tab.h"
#include "report/report_bindings.h"
#include "report/report_script.h"
#include "setup_dialog.h"

#include "base/global_config.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "parameters/extra_columns.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/session.h"
#include "ui/data_form.h"
#include "ui/message_dialog.h"
#include "ui/multi_select_list.h"
#include "ui/period_selector.h"
#include "ui/vst_wrapper.h"
#include "ui/xlsx_export.h"

#include "message_boxes.h"
#include "operator_dm.h"
#include "private_home.h"
#include "shots.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QCheckBox>
#include <QDateEdit>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>

namespace {

using bvxtest::exec;
using bvxtest::scalar;
using OperatorDM = bvxtest::TOperatorDM<TDM>;

// Gives each test a client with one account and a small journal, a logged-in data module and a
// shown main window. Tests work from two sides: they write rows with plain SQL through c, a
// connection of their own, and read them back through the program's windows and dm's connection.
// Nothing rolls back what c has written, so TearDown deletes the client's rows, and a test that
// changes shared rows such as switches puts them back itself.
class PosReportsWindow : public ::testing::Test
{
protected:
    // The order matters: the private home comes before the configuration is made, the rows before
    // the program connects, and the data module before the main window that works on it. A failed
    // ASSERT leaves SetUp at once; gtest then skips the test body but still runs TearDown.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        c = bvxtest::connectTestDb();
        // The search path belongs to this session alone. It lets the SQL of the tests name its
        // tables without a schema.
        exec(c.get(), "set search_path = brovix, oracle, pg_catalog");
        // The code given here is what the tests later look for in the spreadsheet and in the
        // client_name column.
        client = Id("insert into clients (code, name) values ('ОТЧЁТ-1', 'Отчётный Клиент') returning client_id");
        account = Id("insert into accounts (client_id, account_cat, name, currency) values (" + S(client)
                     + ", 'D', 'ЛС-7001', 'RUB') returning account_id");
        // Amounts placed on both borders of December 2026. Before 1 December there is 500.25; the
        // two operations inside the month bring it to 500.25 - 100.10 - 0.05 = 400.10; the -9999
        // at midnight of 1 January must stay out. All four together make -9598.90, the debt on
        // which the service type test relies.
        exec(c.get(), "insert into joper (account_id, oper_type, oper_dt, amount, qty_sum) values (" + S(account)
                          + ", 'I', '2026-11-30 23:59:59', 500.25, 500.25), (" + S(account)
                          + ", 'O', '2026-12-01 00:00:00', -100.10, -100.10), (" + S(account)
                          + ", 'O', '2026-12-31 23:59:59', -0.05, -0.05), (" + S(account)
                          + ", 'O', '2027-01-01 00:00:00', -9999, -9999)");
        RegisterFinanceClasses();
        RegisterPosReportClasses();
        dm = std::make_unique<OperatorDM>();
        // DM is a plain global pointer to what the fixture owns, as frmMain is below. Both have to
        // be set before code that reaches the data module or the main window through them is run.
        DM = dm.get();
        dm->InitConfig();
        dm->CreateConnection();
        dm->LoadDictionary();
        ASSERT_TRUE(dm->ConnectToDatabase());
        dm->AfterConnect();
        // Parameters and features are kept between reads, so values read for an earlier test in
        // the same process are dropped before the main window is built.
        TbvxGlobalParams::Reset();
        TbvxFeatures::Reset();
        // Message requests go to the sink of the test boxes. The handler found here is kept,
        // because TearDown has to put it back for whatever runs next in the process.
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        window = std::make_unique<TfrmMain>();
        frmMain = window.get();
        window->show();
        QApplication::processEvents();
    }
    // Takes things down in the reverse of SetUp: windows first, while their data module still
    // lives, then the data module, then the configuration, and the rows last. The deletes go
    // through c, which stays open until the fixture itself is destroyed.
    void TearDown() override
    {
        // Report windows are top-level widgets of their own, so they are freed one by one while
        // the main window and the connection still exist.
        bvxtest::CloseReportWindows(window.get());
        SetMessageBoxHandler(oldHandler);
        window.reset();
        // Null when SetUp stopped before the data module was made.
        if (dm) {
            // A transaction left open by a stopped test could hold locks on the client's rows, and
            // the deletes through c, another session, would then wait for them. Rolling back first
            // releases the locks.
            if (dm->DBConnection() && dm->DBConnection()->InTransaction())
                dm->DBConnection()->Rollback();
            dm->FreeDictionary();
            dm->FreeConnection();
            dm.reset();
        }
        FreeGlobalConfig();
        // From here on rows that refer to others go before the rows they refer to. The journal is
        // first, since it names the account and, in one test, a payment document as well.
        exec(c.get(), "delete from joper where account_id = " + S(account));
        // What a test's own contract brought, also when it stopped half way.
        exec(c.get(), "delete from payment_bill_links where bill_id in (select bill_id from bills where client_id = " + S(client) + ")");
        // The links of these bills are found through the bills table, so the bills can go only
        // after the links.
        exec(c.get(), "delete from bills where client_id = " + S(client));
        // The ties between account and services go before either side of them.
        exec(c.get(), "delete from accounts_services where account_id = " + S(account));
        // The account outlives the contract in this sequence, so it is taken off the contract
        // first.
        exec(c.get(), "update accounts set contract_id = null where account_id = " + S(account));
        // Services are found by way of their group and its contract, so this has to run while both
        // still exist. The groups follow, then the contracts.
        exec(c.get(), "delete from services where service_group_id in (select sg.service_group_id from service_groups sg join "
                      "client_contracts cc on cc.contract_id = sg.contract_id where cc.client_id = " + S(client) + ")");
        exec(c.get(), "delete from service_groups where contract_id in (select contract_id from client_contracts where client_id = "
                      + S(client) + ")");
        exec(c.get(), "delete from client_contracts where client_id = " + S(client));
        // Payments name both the account and the client, which is why they go before the two.
        exec(c.get(), "delete from payment_docs where client_id = " + S(client));
        exec(c.get(), "delete from accounts where client_id = " + S(client));
        exec(c.get(), "delete from clients where client_id = " + S(client));
    }
    // An id as decimal text, ready to be joined into an SQL string.
    static std::string S(qint64 v) { return std::to_string(v); }
    // Runs a statement that yields one id, mostly an insert with "returning", and reads the id
    // from its text. std::stoll throws when the text holds no number, so a statement that brings
    // nothing back fails the test there instead of going on with a zero id.
    qint64 Id(const std::string &sql) { return std::stoll(scalar(c.get(), sql)); }

    // The report window of the kind opened from the menu, its frame refreshed for the period.
    TframePosReport *Open(TPosReport AKind, const QDate &AFrom, const QDate &ATo)
    {
        // Actions are found by object name below the main window. A missing one is recorded as a
        // failure and gives null, which the callers check with ASSERT_TRUE before using the frame.
        QAction *a = window->findChild<QAction *>(PosReportActionName(AKind));
        EXPECT_TRUE(a) << int(AKind);
        if (!a)
            return nullptr;
        // Two kinds belong to given installations.
        if (AKind == prAllPaymentsByPeriods || AKind == prAllDebtsByPeriods) {
            // One feature row serves both kinds, so the insert overwrites the value already there.
            // Opening the second kind after the first in one test replaces the first kind's
            // installation by its own.
            exec(c.get(), std::string("insert into client_side_features (name, value) values ('CLIENT_NAME', '")
                              + (AKind == prAllPaymentsByPeriods ? "BELVRAX" : "KORVALD")
                              + "') on conflict (name) do update set value = excluded.value");
            // Without this the program would go on with the features it read earlier, and the
            // action would be judged by the old value.
            TbvxFeatures::Reset();
        }
        // Called by hand so that the action's enabled state reflects the features and the client
        // as they are now, before it is checked and triggered.
        window->UpdateActions();
        EXPECT_TRUE(a->isEnabled()) << int(AKind);
        a->trigger();
        QApplication::processEvents();
        // trigger() gives no window back, so the frame is searched for among the top-level windows
        // by its mode. With two windows of one kind open the later one in the list wins, so a test
        // that opens a kind twice frees the first window before the second Open.
        TframePosReport *f = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *form = qobject_cast<TswDataForm *>(w))
                if (auto *r = qobject_cast<TframePosReport *>(form->Frame()); r && r->Mode() == AKind)
                    f = r;
        EXPECT_TRUE(f);
        if (f) {
            // An invalid date becomes an empty variant, an open end of the period. A valid date
            // with an empty QTime is midnight at the start of that day; the last day is passed as
            // itself, not as the day after.
            f->Period()->SetPeriod(AFrom.isValid() ? QVariant(QDateTime(AFrom, QTime())) : QVariant(),
                                   ATo.isValid() ? QVariant(QDateTime(ATo, QTime())) : QVariant());
            // The rows are read for the new period only here, so what the tests see does not
            // depend on the period the window opened with.
            f->Refresh();
        }
        return f;
    }
    // Null when no row matches; several tests use just that to show that a filter has left the
    // client out. After a Refresh the record is looked up again, not kept from before.
    static TbuRecord RecordOf(TframePosReport *F, const char *AField, qint64 AValue)
    {
        return bvxtest::ReportRecordOf(F, AField, AValue);
    }
    static QString Text(TframePosReport *F, TbuRecord R, const char *AField) { return bvxtest::ReportText(F, R, AField); }

    // Members are destroyed in reverse order: the window before dm, dm before c, and the home
    // directory with its contents last.
    QTemporaryDir home;
    bvxtest::PGconnPtr c;
    std::unique_ptr<OperatorDM> dm;
    std::unique_ptr<TfrmMain> window;
    // What SetMessageBoxHandler returned in SetUp, given back to it in TearDown.
    TMessageBoxHandler oldHandler;
    // Both stay 0 until SetUp has inserted the rows.
    qint64 client = 0, account = 0;
};

// Follows one balance row from the journal to the grid, through sorting and grouping, to the main
// window's client and into a spreadsheet file, and ends with a period that lacks its first day.
TEST_F(PosReportsWindow, BalancesOfAPeriodSortGroupGoToTheClientAndExport)
{
    TframePosReport *f = Open(prAllBalance, QDate(2026, 12, 1), QDate(2026, 12, 31));
    ASSERT_TRUE(f);
    TbuRecord r = RecordOf(f, "client_id", client);
    ASSERT_TRUE(r);
    // At the start of the first day and of the day after the last: the border operations split.
    EXPECT_EQ(Text(f, r, "balance_beg"), u"500.25"_qs);
    // The balance of 400.10 is written without its trailing zero.
    EXPECT_EQ(Text(f, r, "balance_end"), u"400.1"_qs);
    EXPECT_EQ(f->Container()->Caption(), u"Баланс всех клиентов за период c 01.12.2026 по 31.12.2026"_qs);

    f->Wrapper()->SortByFields(u"balance_end"_qs, TbuAutoSortMode::asDescending, false);
    f->Wrapper()->GroupByField(u"currency"_qs, false);
    EXPECT_TRUE(f->Wrapper()->IsGrouped());
    // The jump to the client works on the current record, so the client's row is made current
    // explicitly after the sort and the grouping have rearranged the grid.
    f->SetCurrentRecord(r);
    ASSERT_EQ(f->CurrentRecord(), r);
    // The handler is called directly with the action as its sender, so the action's enabled state
    // plays no part here.
    f->acGoToClient->OnExecute(f->acGoToClient);
    EXPECT_EQ(window->ClientID(), client);

    QTemporaryDir out;
    const QString file = out.filePath(u"balances.xlsx"_qs);
    // The export takes the grid's wrapper, not the container, so it runs over the grid as sorted
    // and grouped above.
    TExportWrapperToExcel x(f->Wrapper());
    ASSERT_TRUE(x.Excecute(file));
    QFile xlsx(file);
    ASSERT_TRUE(xlsx.open(QIODevice::ReadOnly));
    // An xlsx file is a zip package, and a zip file with entries starts with these two letters.
    EXPECT_EQ(xlsx.read(2), QByteArray("PK"));
    xlsx.close();
    QProcess unzip;
    // "-p" writes the named entry to standard output, so nothing is unpacked to disk. The unzip
    // program has to be on the path; if it cannot be started the output is empty and the check of
    // the text below fails.
    unzip.start(u"unzip"_qs, {u"-p"_qs, file, u"xl/worksheets/sheet1.xml"_qs});
    unzip.waitForFinished(30000);
    const QString strings = QString::fromUtf8(unzip.readAllStandardOutput());
    // The code is looked for in the sheet itself, so the export has to write its strings into the
    // cells and not only as indexes into a shared string table. The first 300 characters are
    // printed on failure.
    EXPECT_TRUE(strings.contains(u"ОТЧЁТ-1"_qs)) << strings.left(300).toStdString();

    // Without both dates there is nothing to show: a beep and an empty grid.
    int beeps = 0;
    // The frame calls Beep through a replaceable function; here it only counts. The counter is a
    // local taken by reference, so the frame must not beep after this test body has ended.
    f->Beep = [&beeps] { ++beeps; };
    // One missing end is enough, even with the other one given.
    f->Period()->SetPeriod(QVariant(), QVariant(QDateTime(QDate(2026, 12, 31), QTime())));
    f->Refresh();
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(f->Container()->Records()->Count(), 0);
}

// The installation's switch shows the account-type filter of the balances; a type that is not the
// account's leaves the client's money out, and the choice is kept.
TEST_F(PosReportsWindow, TheAccountTypeFilterOfTheBalancesFollowsItsSwitch)
{
    // First the state with the switch off: no list is made and the button is hidden. isVisibleTo
    // asks whether the button would show together with its frame, so the answer does not depend on
    // the window being on screen.
    TframePosReport *off = Open(prAllBalance, QDate(2026, 12, 1), QDate(2026, 12, 31));
    ASSERT_TRUE(off);
    EXPECT_FALSE(off->AccountTypeList());
    EXPECT_FALSE(off->btnAccountTypeFilter->isVisibleTo(off));
    // Frees the frame together with its window, so that the next Open of the same kind can only
    // find the new one.
    delete off->window();

    // These types are not deleted at the end; the conflict clause lets a later run on the same
    // database go on with the ones it finds.
    exec(c.get(), "insert into account_types (account_type, name) values ('Щ', 'Проверочный'), ('Ъ', 'Другой') "
                  "on conflict do nothing");
    // An update, not an insert: the switch has to be among the features already. Without its row
    // nothing would change, and the ASSERT on the list below would fail.
    exec(c.get(), "update client_side_features set value = '1' where name = 'AC_TYPE_FLTR_ON_ALL_BALANCES'");
    // The switch has to be read anew before Open, which makes the frame with or without its list.
    TbvxFeatures::Reset();
    TframePosReport *f = Open(prAllBalance, QDate(2026, 12, 1), QDate(2026, 12, 31));
    ASSERT_TRUE(f);
    ASSERT_TRUE(f->AccountTypeList());
    f->window()->resize(1600, 500);
    f->window()->show();
    QApplication::processEvents();
    EXPECT_TRUE(f->btnAccountTypeFilter->isVisibleTo(f));
    EXPECT_TRUE(RecordOf(f, "client_id", client));
    // Collects the record of the one type by its id text. Exactly one match is required before it
    // is checked, since an empty list would mean no filter and not a filter that finds nothing.
    std::vector<TbuRecord> only;
    TbuRecordSet *types = f->AccountTypeList()->Records();
    for (int k = 0; k < types->Count(); ++k)
        if (f->AccountTypeList()->IdField()->AsString(types->At(k)) == u"Щ"_qs)
            only.push_back(types->At(k));
    ASSERT_EQ(only.size(), 1u);
    f->AccountTypeList()->SetCheckedList(only);
    EXPECT_EQ(f->Params().AccountTypes, QStringList{u"Щ"_qs});
    f->Refresh();
    // The fixture's account has no type at all, so a filter for one type leaves its client out.
    EXPECT_FALSE(RecordOf(f, "client_id", client));
    // Now the account is of the checked type. The filter stays as it is and only the data changes,
    // so the client's return proves that the rows are read again with the same choice.
    exec(c.get(), "update accounts set account_type = 'Щ' where account_id = " + S(account));
    f->Refresh();
    EXPECT_TRUE(RecordOf(f, "client_id", client));
    // The switch lives in the database and outlasts this fixture, so it is set back and the kept
    // features are dropped for the tests that follow.
    exec(c.get(), "update accounts set account_type = null where account_id = " + S(account));
    exec(c.get(), "update client_side_features set value = '0' where name = 'AC_TYPE_FLTR_ON_ALL_BALANCES'");
    TbvxFeatures::Reset();
}

// With its switch the document sums list the commercial managers named by client groups; a
// manager of a group without clients leaves the sums empty, none checked shows every client.
TEST_F(PosReportsWindow, TheManagerFilterOfTheDocumentSumsFollowsItsSwitch)
{
    // Two managers who differ only in their group: one group will hold every client, the other
    // none. That gives the filter one choice that changes nothing and one that empties the report.
    const qint64 busy = Id("insert into personal (last_name) values ('Занятой') returning personal_id");
    const qint64 idle = Id("insert into personal (last_name) values ('Свободный') returning personal_id");
    exec(c.get(), "insert into client_groups (client_group_id, name) values (93703, 'Все'), (93704, 'Пустая')");
    // A manager is tied to a group by a parameter of the group whose value is the person's id as
    // text.
    exec(c.get(), "insert into client_group_params (client_group_id, param_code, value) values (93703, 'obj_manager', '"
                      + S(busy) + "'), (93704, 'obj_manager', '" + S(idle) + "')");
    // The busy manager's group holds every client.
    exec(c.get(), "insert into clients_groups_belongs (client_id, client_group_id) select client_id, 93703 from clients");
    exec(c.get(), "update client_side_features set value = '1' where name = 'COMM_MAN_FLTR_ON_ALL_BILL_SUMS'");
    TbvxFeatures::Reset();
    TframePosReport *f = Open(prAllBillSums, QDate(2026, 1, 1), QDate(2026, 12, 31));
    ASSERT_TRUE(f);
    ASSERT_TRUE(f->ManagerList());
    // The row count with no manager checked, against which the filtered reads are compared. It
    // must be above zero, or "all" and "none" could not be told apart.
    const int all = f->Container()->Records()->Count();
    ASSERT_GT(all, 0);
    // Checks exactly one manager, reads the report again and returns its number of rows. The check
    // on the match is an EXPECT because gtest's ASSERT can only be used where the function returns
    // void.
    const auto check = [&](qint64 APerson) {
        std::vector<TbuRecord> only;
        TbuRecordSet *people = f->ManagerList()->Records();
        for (int k = 0; k < people->Count(); ++k)
            if (f->ManagerList()->IdField()->AsInt64(people->At(k)) == APerson)
                only.push_back(people->At(k));
        EXPECT_EQ(only.size(), 1u) << APerson;
        f->ManagerList()->SetCheckedList(only);
        f->Refresh();
        return f->Container()->Records()->Count();
    };
    EXPECT_EQ(check(idle), 0);
    EXPECT_EQ(f->Params().Managers, QList<qint64>{idle});
    EXPECT_EQ(check(busy), all);
    // An empty choice lifts the filter; it does not ask for clients without a manager.
    f->ManagerList()->SetCheckedList({});
    f->Refresh();
    EXPECT_EQ(f->Container()->Records()->Count(), all);
    // The memberships include the fixture's own client, which TearDown is about to delete, and
    // they are not among the rows it removes.
    exec(c.get(), "delete from clients_groups_belongs where client_group_id = 93703");
    exec(c.get(), "update client_side_features set value = '0' where name = 'COMM_MAN_FLTR_ON_ALL_BILL_SUMS'");
    TbvxFeatures::Reset();
}

// Four payments, one for each state, are read into one report; their states, the hidden columns,
// the text of a state and the total line are checked on the same rows.
TEST_F(PosReportsWindow, PaymentsMarkTheirStatesAndTotalThoseNotCancelled)
{
    // Inserts a payment of the fixture's account and returns its id. The sums come as text and go
    // into the SQL unchanged, so that 50.005 reaches the database exactly and not as a rounded
    // floating-point number.
    const auto pay = [&](const char *ASum, const char *ANds, const char *ARest, bool ACancelled) {
        return Id("insert into payment_docs (account_id, client_id, payment_dt, payment_sum, nds_sum, currency, payment_type, "
                  "rest_payment_sum, cancel_dt) values (" + S(account) + ", " + S(client) + ", '2027-02-10', " + ASum + ", " + ANds
                  + ", 'RUB', (select min(payment_type) from payment_types), " + ARest + ", "
                  + (ACancelled ? "'2027-02-11'" : "null") + ") returning payment_doc_id");
    };
    // The rest decides between the first three: 118.00 left of 100.00 + 18.00 is untouched (state
    // 0), 20 left of 50.005 is partly used (2), nothing left is spent (1). The last has its whole
    // 1000 left as well, yet its cancel date puts it in state 3.
    const qint64 whole = pay("100.00", "18.00", "118.00", false), part = pay("50.005", "0", "20", false),
                 spent = pay("10", "0", "0", false), cancelled = pay("1000", "0", "1000", true);
    TframePosReport *f = Open(prAllPayments, QDate(2027, 2, 1), QDate(2027, 2, 28));
    ASSERT_TRUE(f);
    const std::pair<qint64, int> states[] = {{whole, 0}, {part, 2}, {spent, 1}, {cancelled, 3}};
    for (const auto &[id, state] : states) {
        TbuRecord r = RecordOf(f, "payment_doc_id", id);
        ASSERT_TRUE(r) << id;
        EXPECT_EQ(f->Container()->FieldByName(u"_state"_qs)->AsInteger(r), state) << id;
    }
    // The columns the user may show, hidden at first; the cashier is shown.
    for (const char *name : {"client_inn", "wire_name", "wire_addr", "wire_remark", "payment_info", "bank_name", "moved_sum"})
        EXPECT_TRUE(f->Container()->FieldByName(QString::fromLatin1(name))->UserNotVisible()) << name;
    // The leading $ marks the field that shows a name; its caption and visibility are checked on
    // that field.
    EXPECT_EQ(f->Container()->FieldByName(u"$user_name"_qs)->Caption(), u"Кассир"_qs);
    EXPECT_FALSE(f->Container()->FieldByName(u"$user_name"_qs)->UserNotVisible());
    // An untouched payment has no text for its state; a cancelled one starts with the date of the
    // cancellation.
    EXPECT_EQ(f->StateText(RecordOf(f, "payment_doc_id", whole)), QString());
    EXPECT_TRUE(f->StateText(RecordOf(f, "payment_doc_id", cancelled)).startsWith(u"Платёж отменён 11.02.2027"_qs))
        << f->StateText(RecordOf(f, "payment_doc_id", cancelled)).toStdString();
    f->window()->resize(1100, 360);
    f->window()->show();
    QApplication::processEvents();
    bvxtest::SaveShot(f->window(), u"pos_report_03_states"_qs);
    // Only this client pays in February 2027; the cancelled payment is listed but brings nothing.
    EXPECT_EQ(f->lblTotal->text(), u"RUB: 160.01 + 18.00 (НДС) = 178.01"_qs);
}

// The calls of the main window's client: the report follows the client, totals the cost per
// currency and counts the calls and their rounded duration on the status line; the zones the same.
TEST_F(PosReportsWindow, TheCallsReportsFollowTheMainWindowsClientAndTotalTheirCost)
{
    // Calls hang on a service, the service on a group, the group on a contract and the contract on
    // the client. The whole chain is needed for the calls to be the client's.
    const qint64 contract = Id("insert into client_contracts (client_id, ident) values (" + S(client) + ", 'ОТЧ-Д') returning contract_id");
    const qint64 group = Id("insert into service_groups (contract_id, name) values (" + S(contract) + ", 'Связь') returning service_group_id");
    const qint64 service = Id("insert into services (service_group_id, service_type_id, currency) values (" + S(group)
                              + ", 202, 'RUB') returning service_id");
    // The second call falls in the last second of March and counts; the third, at midnight of 1
    // April, does not. The costs that count are 1.5 + 3.25 = 4.75. The rated seconds are 60 + 120
    // = 180, the 0:03:00 of the status line, while the actual ones, 59 and 100, are shown by zone
    // as 0:59 and 1:40.
    exec(c.get(), "insert into billing_calls (call_dt, service_id, wire, phone, zone_id, value, rated_value, cost, currency) values "
                  "('2027-03-01 08:00', " + S(service) + ", '4951234567', '4997654321', 4301, 59, 60, 1.5, 'RUB'), "
                  "('2027-03-31 23:59:59', " + S(service) + ", '4951234567', '9161112233', 4302, 100, 120, 3.25, 'RUB'), "
                  "('2027-04-01 00:00', " + S(service) + ", '4951234567', '9161112233', 4302, 100, 120, 99, 'RUB')");
    // The calls reports have no client choice of their own but take the main window's client, so
    // it has to be set before the report is opened.
    window->GoToClient(client);
    ASSERT_EQ(window->ClientID(), client);
    TframePosReport *f = Open(prCalls, QDate(2027, 3, 1), QDate(2027, 3, 31));
    ASSERT_TRUE(f);
    // With one client given there is nothing to filter by client.
    EXPECT_FALSE(f->tbClientsFilter->isVisibleTo(f));
    EXPECT_EQ(f->Container()->Records()->Count(), 2);
    EXPECT_EQ(f->lblTotal->text(), u"RUB: 4.75"_qs);
    EXPECT_EQ(f->StatusText(), u"Всего звонков 2 длительностью 0:03:00"_qs);
    f->window()->resize(1100, 420);
    f->window()->show();
    QApplication::processEvents();
    bvxtest::SaveShot(f->window(), u"pos_report_00"_qs);

    TframePosReport *z = Open(prZonedCalls, QDate(2027, 3, 1), QDate(2027, 3, 31));
    ASSERT_TRUE(z);
    EXPECT_EQ(z->Container()->Records()->Count(), 2);
    EXPECT_EQ(z->StatusText(), u"Всего звонков 2 длительностью 0:03:00"_qs);
    // Seconds are there to sum; minutes are shown.
    {
        // total_value holds the raw seconds and stays hidden; the field of the same name with a
        // leading $ shows them as minutes and seconds.
        TbuDataContainer *zc = z->Container();
        EXPECT_TRUE(zc->FieldByName(u"total_value"_qs)->NotVisible());
        EXPECT_EQ(zc->FieldByName(u"$total_value"_qs)->Caption(), u"Длительность, мин"_qs);
        EXPECT_EQ(zc->FieldByName(u"currency"_qs)->Caption(), u"Валюта ст."_qs);
        QStringList minutes;
        for (int k = 0; k < zc->Records()->Count(); ++k)
            minutes << zc->FieldByName(u"$total_value"_qs)->AsString(zc->Records()->At(k));
        // Sorted as text, so the check does not depend on the order in which the zones are listed.
        minutes.sort();
        EXPECT_EQ(minutes.join(u' '), u"0:59 1:40"_qs);
    }
    z->window()->resize(900, 360);
    z->window()->show();
    QApplication::processEvents();
    bvxtest::SaveShot(z->window(), u"pos_report_01"_qs);
    // The client has no traffic at all. The status line must still be written, with zeros,
    // although there is no row to add up.
    TframePosReport *i = Open(prZonedInet, QDate(2027, 3, 1), QDate(2027, 3, 31));
    ASSERT_TRUE(i);
    EXPECT_EQ(i->Container()->Records()->Count(), 0);
    EXPECT_EQ(i->StatusText(), u"Всего объем: 0 Кб (0.00 Мб, 0.00 Гб)"_qs);
    i->window()->resize(900, 360);
    i->window()->show();
    QApplication::processEvents();
    bvxtest::SaveShot(i->window(), u"pos_report_02"_qs);

    // Another client of the main window: the open calls report reads that client's calls.
    const qint64 demo = std::stoll(scalar(c.get(), "select min(client_id) from clients where client_id <> " + S(client)));
    // No Refresh follows: the open report has to notice the change of client and read again on its
    // own.
    window->GoToClient(demo);
    EXPECT_EQ(f->ClientID(), demo);
    // The expected count comes straight from the database function. Its upper border is excluded,
    // so the last day, 31 March, is passed as 1 April.
    EXPECT_EQ(f->Container()->Records()->Count(),
              std::stoi(scalar(c.get(), "select count(*) from bvx_call_reports.client_calls(" + S(demo) + ", '2027-03-01', '2027-04-01')")));
    // TearDown does not delete calls, so they are removed here, and before the service they name.
    exec(c.get(), "delete from billing_calls where service_id = " + S(service));
    exec(c.get(), "delete from services where service_id = " + S(service));
    exec(c.get(), "delete from service_groups where service_group_id = " + S(group));
    exec(c.get(), "delete from client_contracts where contract_id = " + S(contract));
}

// The prepayments with their history and the branch filter: the check boxes enable one another,
// the history needs an end, and a branch that is not the account's leaves the payment out.
TEST_F(PosReportsWindow, PrepaymentHistoryAndTheBranchFilter)
{
    // Gives the account a branch, so that the filter for another branch further down has something
    // to leave out.
    exec(c.get(), "update accounts set company_info_id = 201 where account_id = " + S(account));
    // Paid in February, before the report's period of March, and not used since. The history
    // therefore shows the full 100 both at the start and as the rest.
    const qint64 pay = Id("insert into payment_docs (account_id, client_id, payment_dt, payment_sum, nds_sum, currency, payment_type) "
                          "values (" + S(account) + ", " + S(client) + ", '2027-02-10', 100, 0, 'RUB', "
                          "(select min(payment_type) from payment_types)) returning payment_doc_id");
    // "do update" rather than "do nothing", because PostgreSQL returns no row for a conflict that
    // was skipped, and the id is needed in either case.
    const qint64 other = Id("insert into company_info (company_info_id, company_id, code) values (93601, 201, 'Другой филиал') "
                            "on conflict (company_info_id) do update set code = excluded.code returning company_info_id");
    TframePosReport *f = Open(prAllPrepayments, QDate(2027, 3, 1), QDate(2027, 3, 31));
    ASSERT_TRUE(f);
    // The boxes of the history depend on chbPrepaymentHistory and stay disabled until it is
    // ticked; ticking it also changes the label of the period.
    EXPECT_FALSE(f->chbOnlyPaid->isEnabled());
    f->chbPrepaymentHistory->setChecked(true);
    EXPECT_TRUE(f->chbOnlyPaid->isEnabled());
    EXPECT_TRUE(f->chbHavePaid->isEnabled());
    EXPECT_EQ(f->lblPeriod->text(), u"Период оплаты авансового платежа "_qs);
    // While chbOnlyPaid is ticked, chbOnlyPaydSumNull is disabled. The tick is taken back before
    // the report is read.
    f->chbOnlyPaid->setChecked(true);
    EXPECT_FALSE(f->chbOnlyPaydSumNull->isEnabled());
    f->chbOnlyPaid->setChecked(false);
    f->chbOnPeriod->setChecked(true);
    f->Refresh();
    TbuRecord r = RecordOf(f, "payment_doc_id", pay);
    ASSERT_TRUE(r);
    EXPECT_EQ(Text(f, r, "start_total_sum"), u"100"_qs);
    EXPECT_EQ(Text(f, r, "rest_sum"), u"100"_qs);
    f->window()->resize(1100, 420);
    f->window()->show();
    QApplication::processEvents();
    bvxtest::SaveShot(f->window(), u"pos_report_08_history"_qs);

    int beeps = 0;
    f->Beep = [&beeps] { ++beeps; };
    // The mirror of the balances' check: here the first day is given and the last one is missing.
    f->Period()->SetPeriod(QVariant(QDateTime(QDate(2027, 3, 1), QTime())), QVariant());
    f->Refresh();
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(f->Container()->Records()->Count(), 0);

    // Only a branch the payment's account is not of.
    ASSERT_TRUE(f->CompanyInfoList());
    EXPECT_TRUE(f->btnCompanyInfoFilter->isVisibleTo(f));
    // The period has to be whole again before the filter is tried. With the open end the grid
    // would be empty anyway, and the payment's absence would prove nothing about the branch.
    f->Period()->SetPeriod(QVariant(QDateTime(QDate(2027, 3, 1), QTime())), QVariant(QDateTime(QDate(2027, 3, 31), QTime())));
    std::vector<TbuRecord> only;
    TbuRecordSet *companies = f->CompanyInfoList()->Records();
    for (int k = 0; k < companies->Count(); ++k)
        if (f->CompanyInfoList()->IdField()->AsInt64(companies->At(k)) == other)
            only.push_back(companies->At(k));
    ASSERT_EQ(only.size(), 1u);
    f->CompanyInfoList()->SetCheckedList(only);
    EXPECT_EQ(f->Params().CompanyInfos, QList<qint64>{other});
    // The button names the one branch (as after a check in the list); its hint still names the filter.
    f->CompanyInfoList()->CallBack(f->CompanyInfoList());
    EXPECT_EQ(f->btnCompanyInfoFilter->text(), f->CompanyInfoList()->GetDisplayText(only.front()));
    EXPECT_EQ(f->btnCompanyInfoFilter->toolTip(), u"Филиал\\Реквизиты компании"_qs);
    f->Refresh();
    EXPECT_FALSE(RecordOf(f, "payment_doc_id", pay));
    exec(c.get(), "delete from company_info where company_info_id = 93601");
}

// The charges of the period with the payments of the payment period given over to them once per
// read: a free payment of 60.00 against a document of 100.00, one of 30.00 linked to the document
// of 50.00; the three ways to count the payments, the cashier, the charged-for period (the
// payments' surplus stays on their rows) and an advance payment dated by its offset.
TEST_F(PosReportsWindow, ChargesTakeThePaymentsOncePerReadByTheChosenWay)
{
    // Ties together contract, group and account for the documents and payments below. TearDown
    // finds and removes them through the client, also when the test stops half way.
    const qint64 contract = Id("insert into client_contracts (client_id, ident, begin_dt) values (" + S(client)
                               + ", 'ОТЧ-Д1', '2026-01-01') returning contract_id");
    const qint64 sg = Id("insert into service_groups (contract_id, name) values (" + S(contract) + ", 'Связь') returning service_group_id");
    exec(c.get(), "update accounts set contract_id = " + S(contract) + " where account_id = " + S(account));
    // A document has two dates that matter here: ABegin to AEnd is the period charged for, ADate
    // the day of the charge. The report's main period goes by ADate, BillPeriod by the other.
    const auto bill = [&](const char *ANumber, const char *ABegin, const char *AEnd, const char *ADate, const char *ASum) {
        return Id("insert into bills (client_id, contract_id, service_group_id, doc_type_id, begin_date, end_date, bill_date, total_sum, "
                  "nds_sum, currency, account_id, bill_number) values (" + S(client) + ", " + S(contract) + ", " + S(sg) + ", 201, '"
                  + ABegin + "', '" + AEnd + "', '" + ADate + "', " + ASum + ", 0, 'RUB', " + S(account) + ", '" + ANumber
                  + "') returning bill_id");
    };
    // AOwner is the person who took the payment, by whom the cashier filter chooses; AAdvance
    // marks an advance payment. The stored rest is 0 for all of them, so what is left over in the
    // report comes from the distribution itself.
    const auto pay = [&](const char *ADate, const char *ASum, int AOwner, int AAdvance) {
        return Id("insert into payment_docs (account_id, client_id, payment_dt, payment_sum, nds_sum, currency, payment_type, "
                  "rest_payment_sum, owner, is_advance) values (" + S(account) + ", " + S(client) + ", '" + ADate + "', " + ASum
                  + ", 0, 'RUB', (select min(payment_type) from payment_types), 0, " + S(AOwner) + ", " + S(AAdvance)
                  + ") returning payment_doc_id");
    };
    // Charged for January but dated 5 February: the report's main period of February takes it in,
    // while a charged-for period of February leaves it out.
    const qint64 january = bill("ОТЧ-Я", "2027-01-01", "2027-01-31", "2027-02-05", "100.00");
    const qint64 february = bill("ОТЧ-Ф", "2027-02-01", "2027-02-28", "2027-02-06", "50.00");
    pay("2027-02-10", "60.00", 1, 0);
    const qint64 linked = pay("2027-02-12", "30.00", 2, 0);
    // Paid on 20 January, outside the payment period of February, but linked to January's document
    // on 15 February. Which of the two dates counts depends on chbPrepayment.
    const qint64 advance = pay("2027-01-20", "25.00", 2, 1);
    exec(c.get(), "insert into payment_bill_links (bill_id, payment_doc_id, link_sum) values (" + S(february) + ", " + S(linked) + ", 30)");
    exec(c.get(), "insert into payment_bill_links (bill_id, payment_doc_id, link_sum, link_dt) values (" + S(january) + ", " + S(advance)
                      + ", 25, '2027-02-15 10:00')");

    TframePosReport *f = Open(prAllCharges, QDate(2027, 2, 1), QDate(2027, 2, 28));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->lblPeriod->text(), u"Дата начисления "_qs);
    // The client's rows as "document paid/to pay day", a payment's as "+paid day".
    const auto rows = [&] {
        // Only the rows of the fixture's client are taken, as the report covers all clients. A row
        // without total_charge_sum is a payment standing by itself. Empty values stay empty: an
        // unpaid document of 100 with no pay day reads "ОТЧ-Я /100 " and the separator then makes
        // two spaces.
        QStringList out;
        TbuDataContainer *d = f->Container();
        for (int i = 0; i < d->Records()->Count(); ++i) {
            TbuRecord r = d->Records()->At(i);
            if (d->FieldByName(u"client_id"_qs)->AsInt64(r) != client)
                continue;
            const QString day = d->FieldByName(u"payment_date"_qs)->AsVariant(r).toDate().toString(u"dd.MM"_qs);
            if (d->FieldByName(u"total_charge_sum"_qs)->IsNull(r))
                out << u'+' + Text(f, r, "paid_sum") + u' ' + day;
            else
                out << Text(f, r, "charge_count_name") + u' ' + Text(f, r, "paid_sum") + u'/' + Text(f, r, "rest_sum") + u' ' + day;
        }
        return out.join(u" | "_qs);
    };
    // Sets the way of counting, reads the report twice and returns the rows of the first read. The
    // filters set before the call remain in force for both reads.
    const auto run = [&](int AWay) {
        f->cbSumPaymentsOnAccount->setCurrentIndex(AWay);
        f->Refresh();
        const QString first = rows();
        // A second read gives the same: the payments are not given over twice.
        f->Refresh();
        EXPECT_EQ(rows(), first) << AWay;
        return first;
    };
    // Payments are limited to February, and the charged-for period is open at both ends, so it
    // limits nothing.
    f->PaymPeriod()->SetPeriod(QVariant(QDateTime(QDate(2027, 2, 1), QTime())), QVariant(QDateTime(QDate(2027, 2, 28), QTime())));
    f->BillPeriod()->SetPeriod(QVariant(), QVariant());
    // The free 60.00 pays 60.00 of the January document (40.00 left), the linked 30.00 pays
    // 30.00 of February's (20.00 left); neither payment is left over.
    EXPECT_EQ(run(0), u"ОТЧ-Я 60/40 10.02 | ОТЧ-Ф 30/20 12.02"_qs);
    // A free payment is no payment of the documents: it is neither shown nor given over.
    EXPECT_EQ(run(1), u"ОТЧ-Я /100  | ОТЧ-Ф 30/20 12.02"_qs);
    // No distribution: every payment on its own row with all of it.
    EXPECT_EQ(run(2), u"ОТЧ-Я /100  | ОТЧ-Ф /50  | +60 10.02 | +30 12.02"_qs);

    // Only the payments Иванов took.
    const int ivanov = f->cmbChanger->findData(qint64(2));
    // findData gives -1 for an absent person and 0 is the entry for all, so a real cashier starts
    // at 1. The free payment of 60 belongs to the other person and drops out, which leaves
    // January's document unpaid.
    ASSERT_GE(ivanov, 1);
    EXPECT_EQ(f->cmbChanger->itemText(0), u"( все )"_qs);
    f->cmbChanger->setCurrentIndex(ivanov);
    EXPECT_EQ(run(0), u"ОТЧ-Я /100  | ОТЧ-Ф 30/20 12.02"_qs);
    // Back to all cashiers, since the choice would otherwise carry into the next reads.
    f->cmbChanger->setCurrentIndex(0);

    // Charged for February only: the free payment covers the rest of February's document and
    // keeps its surplus of 10.00; the linked one finds nothing left and keeps all of it.
    f->BillPeriod()->SetPeriod(QVariant(QDateTime(QDate(2027, 2, 1), QTime())), QVariant(QDateTime(QDate(2027, 2, 28), QTime())));
    // The payment of 10 February comes first: it gives 50 of its 60 to the document. A document
    // paid in full shows an empty rest, not 0, hence "50/".
    EXPECT_EQ(run(0), u"ОТЧ-Ф 50/ 10.02 | +10 10.02 | +30 12.02"_qs);

    // The advance of January counts on the day it was offset, 15.02, with the option only.
    f->BillPeriod()->SetPeriod(QVariant(), QVariant());
    f->chbPrepayment->setChecked(true);
    // Without distribution the advance appears as a row of its own, dated by its link and not by
    // its payment.
    EXPECT_EQ(run(2), u"ОТЧ-Я /100  | ОТЧ-Ф /50  | +60 10.02 | +30 12.02 | +25 15.02"_qs);
    // January's document gets the free 60 and the advance of 25, together 85 of 100, and shows the
    // later of the two days.
    EXPECT_EQ(run(0), u"ОТЧ-Я 85/15 15.02 | ОТЧ-Ф 30/20 12.02"_qs);
    f->window()->resize(1100, 420);
    f->window()->show();
    QApplication::processEvents();
    bvxtest::SaveShot(f->window(), u"pos_report_13_charges"_qs);

}

// The payments' service types: those of the account in force on the last day, or within the
// period; only those that ask for payment (the periodic ones, all of them while in debt).
TEST_F(PosReportsWindow, PaymentsNameTheServiceTypesOfTheirAccountByTheOptions)
{
    const qint64 contract = Id("insert into client_contracts (client_id, ident, begin_dt) values (" + S(client)
                               + ", 'ОТЧ-Д2', '2026-01-01') returning contract_id");
    const qint64 sg = Id("insert into service_groups (contract_id, name) values (" + S(contract) + ", 'Связь') returning service_group_id");
    // 201 periodic, 202 by tariff, 203 periodic that ended in the middle of February.
    for (const char *service : {"201, '2026-01-01', null", "202, '2026-01-01', null", "203, '2026-01-01', '2027-02-15'"})
        exec(c.get(), "with s as (insert into services (service_group_id, service_type_id, begin_dt, end_dt, currency) values ("
                          + S(sg) + ", " + service + ", 'RUB') returning service_id) insert into accounts_services (service_id, "
                          "account_id) select service_id, " + S(account) + " from s");
    // The payment falls on 10 February, while the third service is still in force; the report's
    // last day, 28 February, is after its end.
    const qint64 p = Id("insert into payment_docs (account_id, client_id, payment_dt, payment_sum, nds_sum, currency, payment_type, "
                        "rest_payment_sum) values (" + S(account) + ", " + S(client) + ", '2027-02-10', 10, 0, 'RUB', "
                        "(select min(payment_type) from payment_types), 0) returning payment_doc_id");
    // The journal row carries the payment to the account. Its 10 raises the sum of the journal to
    // -9588.90 only, so the account remains in debt.
    exec(c.get(), "insert into joper (account_id, oper_type, oper_dt, amount, qty_sum, payment_doc_id) values (" + S(account)
                      + ", 'I', '2027-02-10', 10, 10, " + S(p) + ")");
    TframePosReport *f = Open(prAllPayments, QDate(2027, 2, 1), QDate(2027, 2, 28));
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->tbPaymentOptions->isVisibleTo(f));
    // Sets both options, reads again and returns the names joined in the payment's row. A missing
    // row gives a text of its own, so that it is not mistaken for a payment without service types.
    const auto types = [&](bool AOnPeriod, bool ABePayed) {
        f->chbAcTypeOnPeriod->setChecked(AOnPeriod);
        f->chbAcTypeBePayed->setChecked(ABePayed);
        f->Refresh();
        TbuRecord r = RecordOf(f, "payment_doc_id", p);
        return r ? Text(f, r, "service_type_name") : u"(нет платежа)"_qs;
    };
    const QString phone = u"Абонентская плата за телефон"_qs, local = u"Местная связь"_qs, inet = u"Доступ в Интернет"_qs;
    // The account is in debt (the fixture's journal): every type asks for payment.
    EXPECT_EQ(types(false, false), phone + u", "_qs + local);
    EXPECT_EQ(types(true, false), phone + u", "_qs + inet + u", "_qs + local);
    EXPECT_EQ(types(true, true), phone + u", "_qs + inet + u", "_qs + local);
    // Out of debt only the periodic ones do.
    exec(c.get(), "update accounts set balance = 5 where account_id = " + S(account));
    EXPECT_EQ(types(true, true), phone + u", "_qs + inet);
    // Both options together: the last day drops the ended type and the absence of debt drops the
    // one by tariff, so a single name is left.
    EXPECT_EQ(types(false, true), phone);
}

// The payment systems as a reference: a new one is offered at the manual payments by default and
// not hidden from the import; its bank and its fiscal details (kept as text) are named.
TEST_F(PosReportsWindow, APaymentSystemIsEnteredWithItsDefaultsAndShowsItsBankAndDetails)
{
    // The container comes from the program's own dictionary, so the captions, the defaults and the
    // insert are those a user of the reference would get.
    TbuDataContainer *codes = CurrentDatabase()->FindContainer(u"payment_codes"_qs);
    ASSERT_TRUE(codes);
    EXPECT_TRUE(codes->Caption().startsWith(u"Коды систем платежей"_qs)) << codes->Caption().toStdString();
    EXPECT_EQ(codes->FieldByName(u"is_visible"_qs)->Caption(), u"Отображать в списках при оплате вручную"_qs);
    const qint64 bank = Id("insert into banks (name, bik) values ('Банк системы', '044525999') returning bank_id");
    codes->SQLCheckUp(true, false);
    // UserInsert, the assignments and UserPost form one edit of a user. Only four fields are set;
    // the three flags checked below have to come from the defaults.
    TbuRecord r = codes->UserInsert();
    codes->FieldByName(u"payment_code"_qs)->SetAsString(r, u"Щ"_qs);
    codes->FieldByName(u"name"_qs)->SetAsString(r, u"Система Щ"_qs);
    codes->FieldByName(u"bank_id"_qs)->SetAsInt64(r, bank);
    codes->FieldByName(u"fiscal_ciid"_qs)->SetAsString(r, u"201"_qs);
    codes->UserPost();
    // Posting leaves the transaction open. Until it is committed, c, being another session, cannot
    // see the new row, and the next check would find nothing.
    ASSERT_TRUE(CurrentDBConnection()->InTransaction());
    CurrentDBConnection()->Commit();
    EXPECT_EQ(scalar(c.get(), "select is_visible || '/' || is_private || '/' || check_uniq_payment || '/' || fiscal_ciid "
                              "from payment_codes where payment_code = 'Щ'"),
              "1/0/0/201");
    // Read back from the database, so the names do not come from the record just edited. The
    // lookups are loaded in a call of their own, and the $ fields below depend on them.
    codes->SQLCheckUp(true, true);
    codes->SQLCheckUpLookup();
    TbuRecord back = nullptr;
    for (int i = 0; i < codes->Records()->Count(); ++i)
        if (codes->FieldByName(u"payment_code"_qs)->AsString(codes->Records()->At(i)) == u"Щ"_qs)
            back = codes->Records()->At(i);
    ASSERT_TRUE(back);
    EXPECT_EQ(codes->FieldByName(u"$bank_name"_qs)->AsString(back), u"Банк системы"_qs);
    // The expected name is asked of the database, so the check does not depend on what the branch
    // is called there.
    EXPECT_EQ(codes->FieldByName(u"$fiscal_ciid_name"_qs)->AsString(back),
              QString::fromStdString(scalar(c.get(), "select code from company_info where company_info_id = 201")));
    // The payment system goes before the bank it names.
    exec(c.get(), "delete from payment_codes where payment_code = 'Щ'");
    exec(c.get(), "delete from banks where bank_id = " + S(bank));
}

// The documents of all clients with a column of the client's parameter chosen by the user; the
// choice comes back with the next window.
TEST_F(PosReportsWindow, DocumentsShowAChosenParameterOfTheirClient)
{
    const qint64 contract = Id("insert into client_contracts (client_id, ident, begin_dt) values (" + S(client)
                               + ", 'ОТЧ-Д3', '2026-01-01') returning contract_id");
    const qint64 sg = Id("insert into service_groups (contract_id, name) values (" + S(contract) + ", 'Связь') returning service_group_id");
    const qint64 bill = Id("insert into bills (client_id, contract_id, service_group_id, doc_type_id, begin_date, end_date, bill_date, "
                           "total_sum, nds_sum, currency, account_id, bill_number) values (" + S(client) + ", " + S(contract) + ", "
                           + S(sg) + ", 201, '2027-03-01', '2027-03-31', '2027-04-01', 12.34, 0, 'RUB', " + S(account)
                           + ", 'ОТЧ-П1') returning bill_id");
    // The value the chosen column has to show. It belongs to the client, not to the document, so
    // the report must reach it through the row's client_id.
    exec(c.get(), "insert into client_params (client_id, param_code, value) values (" + S(client) + ", 'C_INN', '7701234567')");
    TframePosReport *f = Open(prAllBills, QDate(2027, 3, 1), QDate(2027, 3, 31));
    ASSERT_TRUE(f);
    ASSERT_TRUE(f->ChildFields());
    EXPECT_TRUE(f->acAddColumns->isVisible());
    TbuDataContainer *choices = f->ChildFields()->CustomParamsChoices();
    QString inn;
    // The choices are told apart by parameter and by key field together, as one code may be
    // offered for more than one key. What is needed is child_field_name, under which the column is
    // added to the report.
    for (int i = 0; i < choices->Records()->Count(); ++i) {
        TbuRecord r = choices->Records()->At(i);
        if (choices->FieldByName(u"param_code"_qs)->AsString(r) == u"C_INN"_qs
            && choices->FieldByName(u"entity_key_name"_qs)->AsString(r) == u"client_id"_qs)
            inn = choices->FieldByName(u"child_field_name"_qs)->AsString(r);
    }
    ASSERT_FALSE(inn.isEmpty());
    // Applies the choice to the open report. The document is looked up only afterwards, with no
    // separate Refresh in between.
    ASSERT_TRUE(f->ChildFields()->ApplyChoices(inn, QString(), true, false));
    TbuRecord r = RecordOf(f, "bill_id", bill);
    ASSERT_TRUE(r);
    EXPECT_EQ(f->Container()->FieldByName(inn)->Caption(), u"ИНН"_qs);
    // A negative number would mean that the field exists in the container but has no column in the
    // grid.
    EXPECT_GE(f->Wrapper()->GetColumn(f->Container()->FieldByName(inn)), 0);
    // The temporary byte array lives until the end of the whole expression, long enough for the
    // pointer passed to Text.
    EXPECT_EQ(Text(f, r, inn.toLatin1().constData()), u"7701234567"_qs);
    f->window()->resize(1100, 360);
    f->window()->show();
    QApplication::processEvents();
    bvxtest::SaveShot(f->window(), u"pos_report_14_columns"_qs);
    // Taken before the window goes, because the frame is freed with it and the section name is
    // needed to find what was kept.
    const QString section = f->SectionName();
    f->window()->close();
    delete f->window();
    QApplication::processEvents();
    EXPECT_EQ(GlobalConfig()->ReadString(section, u"AddCustomParams"_qs, QString()), inn);
    // TearDown does not delete client parameters, so this one goes before the client does.
    exec(c.get(), "delete from client_params where client_id = " + S(client) + " and param_code = 'C_INN'");
}

// A period that touches two months has to be confirmed before anything is read; refusing leaves
// the rows and the caption of the last read in place.
TEST_F(PosReportsWindow, ADistributionOverSeveralMonthsAsksAndACancelKeepsTheRows)
{
    TframePosReport *f = Open(prAllPaymentsByPeriods, QDate(2026, 12, 1), QDate(2026, 12, 31));
    ASSERT_TRUE(f);
    // The first period lies within one month, so it is read without a question and gives the state
    // a refusal must keep.
    const int rows = f->Container()->Records()->Count();
    const QString caption = f->Container()->Caption();
    QStringList asked;
    // Stands in for the question dialog: it keeps the text asked and answers no.
    f->Confirm = [&asked](const QString &T) {
        asked << T;
        return false;
    };
    // Only seven days long, yet it runs from February into March. The borders decide, not the
    // length.
    f->Period()->SetPeriod(QVariant(QDateTime(QDate(2026, 2, 25), QTime())), QVariant(QDateTime(QDate(2026, 3, 3), QTime())));
    f->Refresh();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], u"Дата начала и конца периода находятся в разных месяцах. Продолжить?"_qs);
    EXPECT_EQ(f->Container()->Records()->Count(), rows);
    EXPECT_EQ(f->Container()->Caption(), caption);
    // The same month of another year is another month.
    f->Period()->SetPeriod(QVariant(QDateTime(QDate(2025, 12, 1), QTime())), QVariant(QDateTime(QDate(2026, 12, 31), QTime())));
    f->Refresh();
    EXPECT_EQ(asked.size(), 2);
}

// Opens the dialog three times on one configuration: accepted with changes, rejected with changes,
// and accepted with a value taken back. The configuration and the shared database row are compared
// after each.
TEST_F(PosReportsWindow, TheSettingsDialogStoresOnlyWhatDiffersFromTheDefaultsAndCancelWritesNothing)
{
    TGlobalConfig *g = GlobalConfig();
    ASSERT_TRUE(g);
    const QString s = u"setup"_qs;
    {
        TfrmSetup d(window.get(), dm->DBConnection());
        // The dialog is never shown; the controls are set directly and done() ends it as its
        // buttons would.
        d.cbSumDecimalPlaces->setCurrentIndex(1);
        d.edMaxRecordsOnSheet->setText(u"500"_qs);
        d.TntCheckBox4->setChecked(true);
        d.done(QDialog::Accepted);
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    // None of these settings was touched, so none may appear in the configuration. A stored copy
    // of a default would fix it there even if the default changed later.
    for (const char *key : {"srch_show_act_dt", "srch_show_inact_dt", "srch_show_inact", "srch_use_delay", "main_show_icons",
                            "floating_reg_bill_payment", "use_reg_acc_payments", "use_cahs_register", "zqv_clients_only",
                            "default_payment_type"})
        EXPECT_FALSE(g->ValueExists(s, QString::fromLatin1(key))) << key;
    // These two are stored although the test did not touch them; the first is read back as false
    // further down.
    EXPECT_TRUE(g->ValueExists(s, u"show_null_balances"_qs));
    EXPECT_TRUE(g->ValueExists(s, u"show_accounts_with_null_balances"_qs));
    EXPECT_TRUE(g->ReadBoolean(s, u"save_pages"_qs, false));
    // The fallback of -1 is no index of the list, so a missing key cannot pass for a stored value.
    EXPECT_EQ(g->ReadInteger(s, u"sum_decimal_places"_qs, -1), 1);
    EXPECT_EQ(g->ReadInteger(s, u"exp_excel_max_rec_on_sheet"_qs, 0), 500);

    {
        TfrmSetup d(window.get(), dm->DBConnection());
        // A new dialog starts from what the first one stored, which shows that the value is read
        // as well as written.
        EXPECT_EQ(d.cbSumDecimalPlaces->currentIndex(), 1);
        d.cbSumDecimalPlaces->setCurrentIndex(0);
        d.edMaxRecordsOnSheet->clear();
        d.chbShowNullBalances->setChecked(true);
        d.edCalcDebtMode->setCurrentIndex(1);
        // Four settings were changed, one of them kept in the database. After a rejection both
        // places must be as they were.
        d.done(QDialog::Rejected);
    }
    EXPECT_EQ(g->ReadInteger(s, u"sum_decimal_places"_qs, -1), 1);
    EXPECT_EQ(g->ReadInteger(s, u"exp_excel_max_rec_on_sheet"_qs, 0), 500);
    EXPECT_FALSE(g->ReadBoolean(s, u"show_null_balances"_qs, true));
    EXPECT_EQ(scalar(c.get(), "select calc_debt_mode from jt_client_debts_options"), "0");

    {
        TfrmSetup d(window.get(), dm->DBConnection());
        d.cbSumDecimalPlaces->setCurrentIndex(0);
        d.edMaxRecordsOnSheet->clear();
        d.edCalcDebtMode->setCurrentIndex(1);
        d.done(QDialog::Accepted);
    }
    // Places of 0 are stored as a value, whereas the emptied record limit removes its key. An
    // empty field means "not set" and not zero.
    EXPECT_EQ(g->ReadInteger(s, u"sum_decimal_places"_qs, -1), 0);
    EXPECT_FALSE(g->ValueExists(s, u"exp_excel_max_rec_on_sheet"_qs));
    // The shared row went in its own unit of work.
    EXPECT_FALSE(dm->DBConnection()->InTransaction());
    // The debt mode is kept in a table and not in the configuration. It is read here through c, so
    // the dialog has to have committed it.
    EXPECT_EQ(scalar(c.get(), "select calc_debt_mode from jt_client_debts_options"), "1");
    // The row is shared by all users of the database, and the rejection check above expects 0 at
    // the start.
    exec(c.get(), "update jt_client_debts_options set calc_debt_mode = 0");
}

// A report's script asks the main window for its client and the accounts tab's period.
TEST_F(PosReportsWindow, ScriptsReadTheCurrentClientAndTheAccountsPeriod)
{
    // The script's variables live in this map. The host's functions hold it by reference, so it
    // has to outlive the host and every script run with it.
    QHash<QString, QVariant> vars;
    TrScriptHost host;
    host.HasVariable = [&](const QString &N) { return vars.contains(N); };
    host.Variable = [&](const QString &N) { return vars.value(N); };
    host.SetVariable = [&](const QString &N, const QVariant &V) { vars[N] = V; };
    host.Field = [](const QString &, const QString &) { return QVariant(); };
    // The same question is put twice: through the bxPos() object, whose period comes back as an
    // array of two, and through the global functions, which fill the value of the objects passed
    // to them. A missing date is the number 0, so it is told apart before toISOString is called.
    const QString source = u"var p = bxPos().GetAccRepPeriod();\n"
                           u"Report.SetVariable('client', bxPos().GetCurrentClientID());\n"
                           u"Report.SetVariable('from', p[0] === 0 ? '0' : p[0].toISOString().substring(0, 7));\n"
                           u"Report.SetVariable('to', p[1] === 0 ? '0' : 'set');\n"
                           // The global forms, as the designer lists them.
                           u"var f = {}, t = {};\n"
                           u"GetAccRepPeriod(f, t);\n"
                           u"Report.SetVariable('gclient', String(GetCurrentClientID()));\n"
                           u"Report.SetVariable('gfrom', f.value === 0 ? '0' : f.value.toISOString().substring(0, 7));\n"
                           u"Report.SetVariable('gto', t.value === 0 ? '0' : 'set');"_qs;
    // No client, no period yet.
    window->SetClient(0);
    window->frameAccounts->FBalancePeriod->SetPeriod(pdAll);
    { TrScript s(u"t"_qs, source, host, 5000); }
    EXPECT_EQ(vars.value(u"client"_qs).toString(), u"0"_qs);
    EXPECT_EQ(vars.value(u"from"_qs).toString(), u"0"_qs);
    EXPECT_EQ(vars.value(u"gclient"_qs).toString(), u"0"_qs);
    EXPECT_EQ(vars.value(u"gfrom"_qs).toString(), u"0"_qs);
    EXPECT_EQ(vars.value(u"gto"_qs).toString(), u"0"_qs);
    // The descriptions are gathered from the registry by category and sorted, so the order of
    // registration does not matter.
    QStringList described;
    for (const TrBindingGlobal &g : TrBindingRegistry::Global().Globals())
        if (g.Category == u"bxPos"_qs)
            described << g.Declaration + u" | "_qs + g.Help;
    described.sort();
    EXPECT_EQ(described.join(u'\n'),
              u"function GetCurrentClientID: Integer | Возвращает ID текущего клиента\n"
              u"procedure GetAccRepPeriod(var DtFrom, DtTo: TDateTime) | "
              u"Возвращает отчётный период со вкладки \"Балансовые счета\""_qs);

    window->GoToClient(client);
    // The script reads the month from toISOString, which gives UTC. With the 15th no time zone can
    // move the date into another month.
    window->frameAccounts->SetPeriod(QDate(2026, 11, 15), QDate(2026, 12, 15));
    window->tcFrames->setCurrentWidget(window->tsClientPayments); // another tab shown: the period is still the accounts tab's
    { TrScript s(u"t"_qs, source, host, 5000); }
    EXPECT_EQ(vars.value(u"client"_qs).toString(), QString::number(client));
    EXPECT_EQ(vars.value(u"from"_qs).toString(), u"2026-11"_qs);
    EXPECT_EQ(vars.value(u"to"_qs).toString(), u"set"_qs);
    EXPECT_EQ(vars.value(u"gclient"_qs).toString(), QString::number(client));
    EXPECT_EQ(vars.value(u"gfrom"_qs).toString(), u"2026-11"_qs);
    EXPECT_EQ(vars.value(u"gto"_qs).toString(), u"set"_qs);
}

// The results of the debtor notifications: only finished ones (calls made, letters sent) of the
// period, of the kind chosen, with their result named.
TEST_F(PosReportsWindow, DebtorNotificationResultsOfThePeriodByKind)
{
    // One history row of the fixture's client. Only the date, state, type, result and number vary;
    // the number then serves to recognize the row.
    const auto history = [&](const char *ADate, int AState, int AType, int AResult, const char *ANumber) {
        exec(c.get(), "insert into jt_client_debts_history (client_id, notification_date, notification_state, notification_type, "
                      "notify_result, notify_number, notify_length) values (" + S(client) + ", '" + ADate + "', "
                          + std::to_string(AState) + ", " + std::to_string(AType) + ", " + std::to_string(AResult) + ", '"
                          + ANumber + "', 12)");
    };
    // Five rows, of which the first two belong in the report. The others fail by state, by falling
    // a minute before the period, or by lying at midnight of the day after it.
    history("2026-12-03 10:00", 5, 0, 2, "+79990000001");
    history("2026-12-04 11:00", 5, 1, 1, "debtor@client.example");
    history("2026-12-05 12:00", 1, 0, 2, "+79990000002");  // marked notified by hand: no result
    history("2026-11-30 23:59", 5, 0, 0, "+79990000003");  // before the period
    history("2027-01-01 00:00", 5, 1, 2, "late@client.example");
    TframePosReport *f = Open(prAllClientDebtsNotifications, QDate(2026, 12, 1), QDate(2026, 12, 31));
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->tbNotificationType->isVisibleTo(f));
    // The client's rows as "number|kind|result|picture", in the order of the container. It reads
    // only what is loaded and does not refresh.
    const auto rows = [&] {
        QStringList r;
        TbuDataContainer *d = f->Container();
        for (int i = 0; i < d->Records()->Count(); ++i) {
            TbuRecord rec = d->Records()->At(i);
            if (d->FieldByName(u"client_id"_qs)->AsInt64(rec) == client)
                r << d->FieldByName(u"notify_number"_qs)->AsString(rec) + u'|'
                         + d->FieldByName(u"notification_type_name"_qs)->AsString(rec) + u'|'
                         + d->FieldByName(u"notify_result_name"_qs)->AsString(rec) + u'|'
                         + d->FieldByName(u"_state"_qs)->AsString(rec);
        }
        return r;
    };
    // The picture of the result: 3 notified, 2 failed.
    EXPECT_EQ(rows(), QStringList({u"+79990000001|Обзвон|Успешное оповещение|3"_qs,
                                   u"debtor@client.example|Отсылка|Ошибка при попытке уведомления клиенту|2"_qs}));
    // Index 0 takes both kinds, so the list runs one ahead of the stored type: letters are type 1
    // and index 2.
    f->cmbNotificationType->setCurrentIndex(2);
    f->Refresh();
    EXPECT_EQ(rows(), QStringList({u"debtor@client.example|Отсылка|Ошибка при попытке уведомления клиенту|2"_qs}));

    // Followed in real time: the timer runs while the box is ticked and the newest result is current.
    EXPECT_FALSE(f->tmRealTime->isActive());
    // The timer waits at least 20 seconds between reads. The test does not wait for it but raises
    // its signal by hand below.
    EXPECT_GE(f->tmRealTime->interval(), 20000);
    f->cmbNotificationType->setCurrentIndex(0);
    f->chbRealTime->setChecked(true);
    EXPECT_TRUE(f->tmRealTime->isActive());
    f->Refresh();
    TbuDataContainer *d = f->Container();
    ASSERT_GT(d->Records()->Count(), 0);
    // The newest result is the last row, so the last row must have become the current one.
    EXPECT_EQ(f->CurrentRecord(), d->Records()->At(d->Records()->Count() - 1));
    // A tick under an open message reads nothing; the next one after it does.
    history("2026-12-06 09:00", 5, 0, 2, "+79990000004");
    QDialog message(f->window());
    // Runs as soon as exec() below has started its event loop, that is while the message is open.
    // Rejecting the message at the end is what lets exec() return.
    QTimer::singleShot(0, &message, [&] {
        // timeout is a private signal of QTimer and cannot be emitted from outside, so it is
        // invoked by name. The direct connection runs its handlers before the rows are counted.
        QMetaObject::invokeMethod(f->tmRealTime, "timeout", Qt::DirectConnection);
        EXPECT_EQ(rows().size(), 2);
        message.reject();
    });
    message.exec();
    // The same tick with the message gone reads the new row, which proves that the earlier one was
    // held back by the message and not lost for good.
    QMetaObject::invokeMethod(f->tmRealTime, "timeout", Qt::DirectConnection);
    EXPECT_EQ(rows().size(), 3);
    f->chbRealTime->setChecked(false);
    EXPECT_FALSE(f->tmRealTime->isActive());
}

// Opens every supported report kind from the menu in turn and saves a picture of each. The windows
// stay open until TearDown frees them.
TEST_F(PosReportsWindow, EveryReportKindShot)
{
    window->resize(1200, 700);
    for (int k = prAllPayments; k < PosReportCount; ++k) {
        const auto kind = TPosReport(k);
        // The client kinds have their pictures with a client of their own.
        if (!TPosReports::IsSupported(kind))
            continue;
        // Open also sets the feature that a kind bound to an installation needs, so the loop does
        // not treat those kinds apart.
        TframePosReport *f = Open(kind, QDate(2026, 12, 1), QDate(2026, 12, 31));
        ASSERT_TRUE(f) << k;
        // Set after the first read, which raises no question because the period is within one
        // month. Any later question would be answered yes.
        f->Confirm = [](const QString &) { return true; };
        QWidget *form = f->window();
        form->resize(1100, 520);
        form->show();
        QApplication::processEvents();
        // The number is padded to two digits, so kind 7 gives "pos_report_07" and the pictures
        // sort in the order of the kinds.
        bvxtest::SaveShot(form, u"pos_report_%1"_qs.arg(QString::number(k).rightJustified(2, u'0')));
        EXPECT_GE(f->Container()->Records()->Count(), 0);
    }
}

// Shows the settings dialog without running it modally, on the page with index 2, and also pins
// the number of its pages.
TEST_F(PosReportsWindow, SetupDialogShot)
{
    TfrmSetup d(window.get(), dm->DBConnection());
    d.PageControl->setCurrentIndex(2);
    d.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&d, u"pos_setup"_qs);
    EXPECT_EQ(d.PageControl->count(), 5);
}

} // namespace

// A view named by a global parameter takes the place of the built-in query of the document sums.
// The fixture view prints the options it gets from view_params() into oper_name, so the row itself
// tells what the report passed to it.
TEST_F(PosReportsWindow, TheDocumentSumsOfASitesViewShowItsRowsForTheOptions)
{
    // A run that stopped half way may have left the view behind, and "create view" would then
    // fail.
    exec(c.get(), "drop view if exists pos_fixture_bill_sums_view");
    // The parameters are joined to the fixture's client alone, so one row of parameters gives
    // exactly one row in the report. Its client_name carries the client's code, not the name.
    exec(c.get(), "create view pos_fixture_bill_sums_view as select c.client_id, c.code::varchar client_name, "
                  "c.state_id client_state, 'V'::varchar oper_code, ('группа ' || p.id || ' тип ' || p.code || ' по ' || "
                  "to_char(p.end_dt, 'dd.mm.yyyy'))::varchar oper_name, 'RUB'::varchar currency, 1.50::numeric bill_sum, "
                  "0::numeric nds_sum, 1.50::numeric total_sum, 0::numeric paid_sum, 1.50::numeric rest_sum, "
                  "null::varchar wire_name from bvx_pos_reports.view_params() p join clients c on c.client_id = " + S(client));
    // The view is made by the role of c, while the report reads it over the program's connection,
    // so the staff role has to be given the right.
    exec(c.get(), "grant select on pos_fixture_bill_sums_view to brovix_staff");
    exec(c.get(), "insert into global_params (param_code, value) values ('all_bill_sums_view', 'pos_fixture_bill_sums_view')");
    // The parameters are kept after reading, so they are dropped both after the row is inserted
    // and after it is deleted.
    TbvxGlobalParams::Reset();
    TframePosReport *f = Open(prAllBillSums, QDate(2026, 1, 1), QDate(2026, 12, 31));
    // Deleted before the first ASSERT, so a failure below cannot leave the parameter set for other
    // tests. The rows already read stay in the open report.
    exec(c.get(), "delete from global_params where param_code = 'all_bill_sums_view'");
    TbvxGlobalParams::Reset();
    ASSERT_TRUE(f);
    ASSERT_EQ(f->Container()->Records()->Count(), 1);
    const TbuRecord r = f->Container()->Records()->At(0);
    EXPECT_EQ(Text(f, r, "client_name"), u"ОТЧЁТ-1"_qs);
    // What the report passed with nothing chosen: group 0, type "-", and the last day itself,
    // 31.12.2026, not the day after. None of the three may be null, since joining a null would
    // make the whole text null.
    EXPECT_EQ(Text(f, r, "oper_name"), u"группа 0 тип - по 31.12.2026"_qs);
    // Reading through the view must not leave a transaction open on the program's connection.
    EXPECT_FALSE(DM->DBConnection()->InTransaction());

    // Without the parameter the report is the built-in one again.
    f->Refresh();
    EXPECT_FALSE(RecordOf(f, "client_id", client));
    exec(c.get(), "drop view pos_fixture_bill_sums_view");
}
