// The jobs over whole files and the mailing jobs in bxBilling over the demo, logged in as the demo
// operator: after a tariff change the operator processes the demo file again from the list of
// loaded files and sees its costs follow; from the console he queues files for FUNKNOWN, FREBILL
// (with chosen resources) and RELOAD_K4, and a month's documents of chosen clients for mailing,
// and each job does what was queued; the files chooser; and a shot of every screen.
#include "data_module.h"
#include "main_window.h"

#include "billing/file_jobs.h"
#include "billing/job_console.h"
#include "billing/job_params.h"
#include "billing/sources.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/cached_clock.h"
#include "parameters/entity_selector_frame.h"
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
#include <QAbstractItemView>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QMenu>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

using bvxtest::scalar;
using OperatorDM = bvxtest::TOperatorDM<TDM>;

// Runs the billing main window against the test database with its blocking steps replaced by
// hooks. Start selects a job and triggers its action; the console calls OpenJobParams, which
// builds the parameter dialog, lets the test fill it and confirms it, which queues the rows; then
// it calls AskAndStart, which notes the job and runs it. The member c is the test's own connection
// beside the one dm opens, so q reads what the program has written to the database and not what
// its widgets claim.
class FileJobsWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT returns from SetUp at once. GoogleTest then skips the test body but
        // still calls TearDown.
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        c = bvxtest::connectTestDb();
        // This setting belongs to the session of c alone. It lets the tests name tables and
        // procedures without a schema; PostgreSQL looks them up in brovix first, then oracle, then
        // public.
        exec("set search_path = brovix, oracle, public");
        RegisterBillingClasses();
        dm = std::make_unique<OperatorDM>();
        // DM is a plain pointer to the object that dm owns, so code reaching the data module
        // through DM depends on dm staying alive.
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
        // Takes the place of the console's question and says yes. The suffix ":auto" records that
        // the dialog asked for an immediate start, so a test can tell "FREBILL:auto" from a plain
        // "FUNKNOWN". A test that wants to look at the queue before the job empties it wraps this
        // hook or puts its own in place.
        console->AskAndStart = [this](QWidget *, const TJobRow &Row, bool AutoStart) {
            starts << Row.Code + (AutoStart ? QStringLiteral(":auto") : QString());
            TbvxDMHelper::StartOracleJob(Row.Code, 0, 0, true, qint32(Row.CompanyId), QString());
            return true;
        };
        // The dialog as the console makes it, filled by the test and confirmed.
        console->OpenJobParams = [this](QWidget *Owner, const TJobRow &Row, bool &AutoStart,
                                        std::function<void()> &Unqueue) {
            // Shared ownership is needed because the Unqueue function below captures the dialog
            // and may be called after this hook has returned. A std::function needs a copyable
            // capture, so a unique_ptr would not do.
            std::shared_ptr<TfrmJobParamsBase> d(CreateJobParamsDialog(Owner, dm->DBConnection(), Row.Code));
            // The hook has three answers: -1 when there is no dialog for the job, 0 when the
            // dialog was not accepted, 1 when it was.
            if (!d)
                return -1;
            d->_JobName = Row.Code;
            d->_JobTitle = Row.Name;
            d->CompanyId = Row.CompanyId;
            // The two test hooks differ in time: prepare runs before the dialog is shown, for
            // values that must be in place by then, and fill runs after it is shown and its events
            // are processed, so that isVisible tells the truth there. An empty hook is skipped.
            if (prepare)
                prepare(d.get());
            d->show();
            QApplication::processEvents();
            if (fill)
                fill(d.get());
            // The dialog is shown and not executed, so all of this runs in one call without a
            // nested event loop. A failing ASSERT inside fill leaves just the lambda, and accept
            // still follows. If accept refuses the input, result() does not become Accepted and
            // the console gets 0.
            d->accept();
            if (d->result() != QDialog::Accepted)
                return 0;
            AutoStart = d->_StartJob;
            // Holds a reference to the dialog, which lives as long as the console keeps this
            // function.
            Unqueue = [d] { d->Unqueue(); };
            return 1;
        };
        // The choosers are process-wide hooks, so the old values are kept here and put back in
        // TearDown; otherwise one test's choice would reach into the next.
        oldEntities = PickClientEntities;
        // Answers the entity selector with the ids in picked, replacing what was ticked before.
        // The list is read when the selector is asked for, so a test can set picked any time
        // before its click. The ids are clients or service groups, depending on the dialog that
        // asks.
        PickClientEntities = [this](QWidget *, TSelectClientEntityCallBackExtraData &D) {
            D.CheckedIDs->clear();
            for (qint64 id : picked)
                D.CheckedIDs->push_back(id);
            return true;
        };
        // These two are saved but not replaced here; a test that opens the resource or file
        // chooser from a dialog sets its own.
        oldWires = ShowSelectWires;
        oldFiles = ShowSelectFileSources;
        window->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The hooks go back first: tests put lambdas here that capture their local variables by
        // reference, and those variables are gone once the test body has ended.
        PickClientEntities = oldEntities;
        ShowSelectWires = oldWires;
        ShowSelectFileSources = oldFiles;
        // The window goes before the data module, because its frames work over the connection that
        // dm holds. The pointer console dangles from here on.
        window.reset();
        // TearDown also runs when SetUp stopped early, so dm may be null and its connection may
        // not exist yet.
        if (dm) {
            if (dm->DBConnection() && dm->DBConnection()->InTransaction())
                dm->DBConnection()->Rollback();
            // Undoes SetUp in reverse: the dictionary was loaded after the connection was created,
            // so it is released before it.
            dm->FreeDictionary();
            dm->FreeConnection();
            dm.reset();
        }
        FreeGlobalConfig();
    }
    void exec(const std::string &sql) { bvxtest::exec(c.get(), sql); }
    std::string q(const std::string &sql) { return scalar(c.get(), sql); }
    // Runs one job from the console as a click would. The action's handlers run inside trigger, so
    // when Start returns the hooks have been called and the test can read starts and the tables at
    // once. An ASSERT that fails here leaves Start and not the calling test, which goes on with
    // its own checks.
    void Start(const QString &ACode)
    {
        ASSERT_TRUE(console->SelectJob(ACode)) << ACode.toStdString();
        ASSERT_TRUE(console->acJobStart->isEnabled()) << ACode.toStdString();
        console->acJobStart->trigger();
    }
    // The demo file: its id and its counts.
    std::string demoFile() { return q("select file_id from file_sources where file_name = '550_demo_calls.cdr'"); }
    // The file jobs of the console take Internet files of the NetFlow protocol; the demo's
    // files are telephony of the exchange's protocol.
    void DemoProtocol(TfrmJobParamsBase *D)
    {
        // A dialog of another type fails the cast and stays as it is, so one prepare hook can
        // serve a test that opens several jobs in turn.
        if (auto *f = dynamic_cast<TfrmFUnknown *>(D)) {
            f->_ServiceClass = QStringLiteral("T");
            f->_Protocol = QStringLiteral("A");
        }
    }

    // Members are destroyed in reverse order of declaration, so the private home directory
    // outlives the connections and windows declared after it.
    QTemporaryDir home;
    bvxtest::PGconnPtr c;
    std::unique_ptr<OperatorDM> dm;
    std::unique_ptr<TfrmMain> window;
    TframeJobConsole *console = nullptr;
    // Both are set by the test before Start and stay set until replaced; a test that starts
    // several jobs gives fill a new function before each one.
    std::function<void(TfrmJobParamsBase *)> prepare, fill;
    QStringList starts;
    QList<qint64> picked;
    decltype(PickClientEntities) oldEntities;
    decltype(ShowSelectWires) oldWires;
    decltype(ShowSelectFileSources) oldFiles;
};

// Accepts the next modal dialog of the type once it is shown.
template <class T> void AcceptNextModal(const std::function<void(T *)> &AFill = {})
{
    // The zero timer fires in the next turn of an event loop, which is the loop of the modal
    // dialog itself. So this must be called just before the step that opens the dialog: the timer
    // fires once, and processing events in between would use it up. AFill is captured by value
    // because this function has returned by then.
    QTimer::singleShot(0, [AFill] {
        if (auto *d = qobject_cast<T *>(QApplication::activeModalWidget())) {
            if (AFill)
                AFill(d);
            d->accept();
        }
    });
}

} // namespace

TEST_F(FileJobsWindow, AfterATariffChangeTheOperatorProcessesTheDemoFileAgainAndItsCostsFollow)
{
    // While the guard lives, message boxes are answered with IDOK and no box waits for a click.
    bvxtest::SinkGuard sink(IDOK);
    const std::string file = demoFile();
    // Taken before anything changes and used twice below: the counts must be the same after the
    // reload, and the history entry must quote them.
    const std::string counts = q("select bvx_billing.file_counts(" + file + ")");
    const std::string before = q("select sum(cost) from billing_calls where file_id = " + file);
    ASSERT_TRUE(window->acFileSources->isEnabled());
    window->acFileSources->trigger();
    QApplication::processEvents();
    TframeFileSourcesView *view = ShowFileSourcesView(window.get(), dm->DBConnection());
    // The demo file belongs to October 2026, so the period has to be set before SelectFile can
    // find its row.
    view->edFrom->setDate(QDate(2026, 10, 1));
    view->edTo->setDate(QDate(2026, 10, 31));
    ASSERT_TRUE(view->acReloadCdr->isVisible());
    ASSERT_TRUE(view->SelectFile(std::stoll(file)));
    const int row = view->grdFiles->currentRow();
    // Column 7 of the list holds rated_rec, compared here with the stored value of the same file.
    EXPECT_EQ(view->grdFiles->item(row, 7)->text().toStdString(), q("select rated_rec from file_sources where file_id = " + file));

    // The city plan doubles its price from October on.
    exec("update tariff_tables set qty_units = qty_units * 2 where tariff_plan_id = 4701");
    // Must come before the trigger below, which does not return until the modal dialog is closed.
    AcceptNextModal<TfrmReloadCdrs>([](TfrmReloadCdrs *D) {
        // One month: the file's records are all of October.
        EXPECT_EQ(D->Month1(), QStringLiteral("2610"));
        // October 2026 is written as "2610". The second month stays empty because the records do
        // not reach into another month, and the file panel is hidden because the file is already
        // known from the list.
        EXPECT_EQ(D->Month2(), QString());
        EXPECT_FALSE(D->pnlFiles->isVisible());
    });
    view->acReloadCdr->trigger();
    const std::string after = q("select sum(cost) from billing_calls where file_id = " + file);
    // The sums are compared as the database's text, so no rounding of floating numbers can hide or
    // invent a difference.
    EXPECT_NE(after, before);
    // The costs are those of the new price: rating the calls again changes nothing.
    exec("call bvx_billing.queue_calls('REBILL', '"
         + q("select array(select call_id from billing_calls where file_id = " + file + ")::text") + "')");
    // REBILL rates exactly the calls queued above with the price now in force. If the reload had
    // kept any old price that changes the total, this second rating would move the sum and the
    // next check would fail.
    exec("call bvx_jobs.run('REBILL', 0, null, false)");
    EXPECT_EQ(q("select sum(cost) from billing_calls where file_id = " + file), after);
    // Equal counts show that reading the file again replaced its records and neither lost nor
    // doubled any.
    EXPECT_EQ(q("select bvx_billing.file_counts(" + file + ")"), counts);
    // The list was read again and the file's history tells what was done.
    ASSERT_TRUE(view->SelectFile(std::stoll(file)));
    // The count is asserted first because item(0) of an empty list is null and the next line would
    // dereference it.
    ASSERT_GE(view->lstHistory->count(), 1);
    EXPECT_TRUE(view->lstHistory->item(0)->text().contains(QStringLiteral("RELOAD_K4: было ") + QString::fromStdString(counts)))
        << view->lstHistory->item(0)->text().toStdString();
    view->close();
    // Takes back the doubling, since the tariff is a row of the database and not of this test.
    // Doubling and then halving gives the same number even in whole units.
    exec("update tariff_tables set qty_units = qty_units / 2 where tariff_plan_id = 4701");
}

// Three jobs run one after another in one window, so their entries in starts are read by position:
// 0 for FUNKNOWN, 1 for FREBILL, 2 for RELOAD_K4.
TEST_F(FileJobsWindow, TheConsoleQueuesFilesForTheFileJobsAndEachJobTakesThem)
{
    bvxtest::SinkGuard sink(IDOK);
    const std::string file = demoFile();
    // The end is the last second of 31 October, so calls of that whole day fall into the period.
    const QDateTime from(QDate(2026, 10, 1), QTime(0, 0)), to(QDate(2026, 10, 31), QTime(23, 59, 59));
    const std::string wire = q("select wire_id from client_wires where name = '4957003002'");
    prepare = [this](TfrmJobParamsBase *D) { DemoProtocol(D); };

    // FUNKNOWN: the demo file's unknown records, then its broken lines.
    fill = [&](TfrmJobParamsBase *D) {
        auto *f = dynamic_cast<TfrmFUnknown *>(D);
        ASSERT_TRUE(f);
        // One dialog class serves both FUNKNOWN and FREBILL. The job's code decides what it shows:
        // the mode group here without the resources, and the opposite for FREBILL below.
        EXPECT_TRUE(f->rgMode->isVisible());
        EXPECT_FALSE(f->pnlClientWires->isVisible());
        f->edFromDt->setDateTime(from);
        f->edToDt->setDateTime(to);
        f->rbUnknown->setChecked(true);
    };
    Start(QStringLiteral("FUNKNOWN"));
    EXPECT_EQ(starts.value(0), QStringLiteral("FUNKNOWN"));
    // An empty queue alone would also be found if nothing had ever been queued. Together with the
    // history entry on the next line it shows that the file was queued and then taken by the job.
    EXPECT_EQ(q("select count(*) from jt_f_unknown"), "0");
    EXPECT_EQ(q("select count(*) from file_job_history where jt_code = 'FUNKNOWN' and file_id = " + file), "1");

    // FREBILL of one resource: chosen in the resource frame, which brings its source and period back.
    ShowSelectWires = [&](TframeSelectWires &W) {
        // The hook receives the frame already set up by the dialog, so this proves that the
        // protocol given by DemoProtocol is passed on.
        EXPECT_EQ(W.Protocol, QStringLiteral("A"));
        W.show();
        QApplication::processEvents();
        // Column 0 carries the resource's id in UserRole, so the row is found by id and not by its
        // text or place.
        for (int i = 0; i < W.grdWires->rowCount(); ++i)
            if (W.grdWires->item(i, 0)->data(Qt::UserRole).toLongLong() == std::stoll(wire))
                W.grdWires->item(i, 0)->setCheckState(Qt::Checked);
        // The frame is shown without a modal loop, so it is accepted by hand; returning true tells
        // the dialog that the choice was confirmed.
        W.accept();
        return true;
    };
    fill = [&](TfrmJobParamsBase *D) {
        auto *f = dynamic_cast<TfrmFUnknown *>(D);
        ASSERT_TRUE(f);
        EXPECT_FALSE(f->rgMode->isVisible());
        EXPECT_TRUE(f->pnlClientWires->isVisible());
        f->edFromDt->setDateTime(from);
        f->edToDt->setDateTime(to);
        // click runs the whole choice, hook included, before it returns, so the label can be
        // checked on the next line.
        f->lblClientWires->click();
        EXPECT_EQ(f->lblClientWires->text(), QStringLiteral("Выбрано: 1"));
        // The job runs as soon as the dialog is confirmed: look at what it queued now.
        f->cbStartJob->setChecked(true);
    };
    // A copy of the fixture's hook, which the wrapper below calls to start the job as usual.
    const auto askAndStart = console->AskAndStart;
    // This is the one moment when the queue can be seen: after the dialog has written it and
    // before the job empties it. RELOAD_K4 passes through the same wrapper later and is left
    // unchecked here by the test of the code.
    console->AskAndStart = [&](QWidget *O, const TJobRow &Row, bool AutoStart) {
        if (Row.Code == u"FREBILL") {
            EXPECT_EQ(q("select string_agg(file_id::text, ',') from jt_f_rebill"), file);
            EXPECT_EQ(q("select string_agg(wire_id::text, ',') from bvx_billing.last_rebill_wires()"), wire);
        }
        return askAndStart(O, Row, AutoStart);
    };
    Start(QStringLiteral("FREBILL"));
    EXPECT_EQ(starts.value(1), QStringLiteral("FREBILL:auto"));
    EXPECT_EQ(q("select count(*) from jt_f_rebill"), "0");

    // RELOAD_K4 of the files ticked in the chooser.
    ShowSelectFileSources = [&](TfrmSelectFileSources &S) {
        // The period comes first, then Refresh fills the grid, then the rows can be ticked;
        // ticking before Refresh would find no rows for this period.
        S.Frame->edFrom->setDateTime(from);
        S.Frame->edTo->setDateTime(to);
        S.Frame->Refresh();
        for (int i = 0; i < S.Frame->grdFiles->rowCount(); ++i)
            if (S.Frame->grdFiles->item(i, 0)->data(Qt::UserRole).toLongLong() == std::stoll(file))
                S.Frame->grdFiles->item(i, 0)->setCheckState(Qt::Checked);
        EXPECT_EQ(S.lblInfo->text(), QStringLiteral("Отмечено записей: 1"));
        return true;
    };
    fill = [&](TfrmJobParamsBase *D) {
        auto *r = dynamic_cast<TfrmReloadCdrs *>(D);
        ASSERT_TRUE(r);
        // Nothing chosen yet: the files are asked for first.
        r->accept();
        // The refused accept leaves the dialog open, so the same object can be filled further. The
        // text of the last box tells which check stopped it.
        EXPECT_EQ(bvxtest::Boxes::seen.last().Text, QStringLiteral("Укажите \"файлы\""));
        r->edSelectFiles->click();
        EXPECT_EQ(r->edSelectFiles->text(), QStringLiteral("Выбрано файлов: 1"));
        // A second choice opens on the first one's period with nothing ticked, and replaces it.
        const auto first = ShowSelectFileSources;
        // This second chooser ticks nothing and is still confirmed, so the selection falls from 1
        // to 0. A list that was added to instead of replaced would stay at 1.
        ShowSelectFileSources = [&](TfrmSelectFileSources &S) {
            EXPECT_EQ(S.Frame->edFrom->dateTime(), from);
            EXPECT_EQ(S.Frame->edTo->dateTime(), to);
            EXPECT_TRUE(S.Frame->CheckedIds().isEmpty());
            return true;
        };
        r->edSelectFiles->click();
        EXPECT_EQ(r->edSelectFiles->text(), QStringLiteral("Выбрано файлов: 0"));
        // With the first hook back, the third choice ticks the file again. Without it the next
        // accept would stop at the files once more and not reach the check of the table name.
        ShowSelectFileSources = first;
        r->edSelectFiles->click();
        r->accept();
        EXPECT_EQ(bvxtest::Boxes::seen.last().Text, QStringLiteral("Укажите \"Имя таблицы\""));
        // Fills what the last refusal asked for. The fixture calls the final accept after fill
        // returns.
        r->cmbTableName->setCurrentIndex(0);
        r->edMonth1->setDate(QDate(2026, 10, 1));
    };
    // An earlier test may have processed the file again already: one more entry.
    const std::string history = "select count(*) from file_job_history where jt_code = 'RELOAD_K4' and file_id = " + file;
    // A baseline is needed because the count depends on which tests ran before; one more entry
    // than this is expected.
    const long reloads = std::stol(q(history));
    Start(QStringLiteral("RELOAD_K4"));
    EXPECT_EQ(starts.value(2), QStringLiteral("RELOAD_K4"));
    EXPECT_EQ(q("select count(*) from jt_reload_k4"), "0");
    EXPECT_EQ(std::stol(q(history)), reloads + 1);
    // The wrapper refers to this test's local variables, while the console lives until TearDown,
    // so the fixture's own hook goes back here.
    console->AskAndStart = askAndStart;
}

TEST_F(FileJobsWindow, TheOperatorQueuesTheMailingOfAMonthsDocumentsOfTheChosenClients)
{
    bvxtest::SinkGuard sink(IDOK);
    // The client is taken from the first document in the database, so there is at least one
    // document for the month chosen next.
    const std::string client = q("select k.client_id from bills b join client_contracts k on k.contract_id = b.contract_id "
                                 "order by b.bill_id limit 1");
    const std::string month = q("select to_char(min(bill_date), 'YYYY-MM') from bills b join client_contracts k on "
                                "k.contract_id = b.contract_id where k.client_id = " + client);
    // Any earlier setting is removed and replaced by a list of all document types found in bills,
    // joined with ";". No document of the client is then left out because of its type.
    exec("delete from client_params where param_code = 'DOC_TYPES' and client_id = " + client);
    exec("insert into client_params (client_id, param_code, value) select " + client
         + ", 'DOC_TYPES', string_agg(distinct doc_type_id::text, ';') from bills");
    // The expected number is counted straight from bills, independently of the dialog's own
    // selection.
    const std::string expected = q("select count(*) from bills b join client_contracts k on k.contract_id = b.contract_id "
                                   "where k.client_id = " + client + " and to_char(b.bill_date, 'YYYY-MM') = '" + month + "'");
    // With month "2026-11" this gives 2026-11-01, and the last day further down is
    // first.addMonths(1).addDays(-1), that is 2026-11-30, whatever the length of the month.
    const QDate first = QDate::fromString(QString::fromStdString(month) + QStringLiteral("-01"), Qt::ISODate);
    picked = {std::stoll(client)};
    fill = [&](TfrmJobParamsBase *D) {
        auto *m = dynamic_cast<TfrmSendBillsEMail *>(D);
        ASSERT_TRUE(m);
        // The dialog checks the clients first and the dates second, so the two refusals are
        // provoked in that order.
        m->accept();
        EXPECT_EQ(bvxtest::Boxes::seen.last().Text, QStringLiteral("Выберите клиента!"));
        m->lbClients->click();
        EXPECT_EQ(m->lbClients->text(), QStringLiteral("выбрано: 1"));
        // Sets the start one month after the end, a range that must be refused.
        m->dtFrom->setDate(first.addMonths(1));
        m->dtTo->setDate(first);
        m->accept();
        EXPECT_EQ(bvxtest::Boxes::seen.last().Text, QStringLiteral("Неверный диапазон дат!"));
        m->dtFrom->setDate(first);
        m->dtTo->setDate(first.addMonths(1).addDays(-1));
    };
    const auto askAndStart = console->AskAndStart;
    console->AskAndStart = [&](QWidget *O, const TJobRow &Row, bool AutoStart) {
        // Compared before the job runs, because afterwards the table is empty.
        EXPECT_EQ(q("select count(*) from jt_bills_send_mail"), expected);
        return askAndStart(O, Row, AutoStart);
    };
    Start(QStringLiteral("BL_SENDMAIL"));
    EXPECT_EQ(starts.value(0), QStringLiteral("BL_SENDMAIL"));
    // The job handed them to the document mailing; without stored files they wait with the reason.
    EXPECT_EQ(q("select count(*) from jt_bills_send_mail"), "0");
    // The rows have moved to jt_send_bills, and their number must match. The query is not limited
    // to the client, so it counts on there being no other rows with this reason.
    EXPECT_EQ(q("select count(*) from jt_send_bills where process_msg = 'Нет сохранённых файлов документа'"), expected);
    console->AskAndStart = askAndStart;
}

// A month's documents of a client group: every client of the group gets one mail at its own
// address with its own documents' files, none of another client's; a client outside the group
// who takes its documents by e-mail too gets nothing.
TEST_F(FileJobsWindow, TheMonthsDocumentsOfAClientGroupGoEachToItsOwnClientsAddress)
{
    bvxtest::SinkGuard sink(IDOK);
    const std::string group = "203";
    const std::string members = q("select string_agg(client_id::text, ',' order by client_id) from clients "
                                  "where client_group_id = " + group);
    // Counts the ids by their commas: "11,12,13" has two, and 2 + 1 = 3. An empty group also gives
    // 1 and stops the test, so the checks below work on several clients.
    ASSERT_GE(std::count(members.begin(), members.end(), ',') + 1, 3) << members;
    // Every client of the group and one outside it take their documents by e-mail, each at an address
    // of its own; every November document has its file, named after the document.
    const std::string takers = "(" + members + ", 1)";
    // The old settings are deleted first so that each client has exactly one list of document
    // types after the insert.
    exec("delete from client_params where param_code = 'DOC_TYPES' and client_id in " + takers);
    exec("insert into client_params (client_id, param_code, value) select c.client_id, 'DOC_TYPES', "
         "(select string_agg(distinct doc_type_id::text, ';') from bills) from clients c where c.client_id in " + takers);
    // Addresses are removed from both tables, contacts and parameters, so that the one inserted
    // next is the single address that can be found.
    exec("delete from client_contacts where param_code = 'EMAIL' and client_id in " + takers);
    exec("delete from client_params where param_code = 'EMAIL' and client_id in " + takers);
    // The address contains the client's id. The checks below can therefore tell from a mail alone
    // whose it is.
    exec("insert into client_contacts (client_id, param_code, value) select client_id, 'EMAIL', 'client-' || client_id "
         "|| '@example.org' from clients where client_id in " + takers);
    // The file name contains the document's id, as in "bill-57.pdf", so an attached file can be
    // traced back to its document.
    exec("insert into bill_files (bill_id, bill_file_type_id, name, data) select b.bill_id, "
         "(select min(bill_file_type_id) from bill_file_types), 'bill-' || b.bill_id || '.pdf', '\\x25504446' "
         "from bills b where to_char(b.bill_date, 'YYYY-MM') = '2026-11'");
    // Builds one text of "client:document" pairs in a fixed order. Comparing two such texts finds
    // a document that is absent, extra or given to the wrong client in a single check.
    const std::string perClient = "select string_agg(k.client_id || ':' || b.bill_id, ',' order by k.client_id, b.bill_id) "
                                  "from bills b join client_contracts k on k.contract_id = b.contract_id "
                                  "where to_char(b.bill_date, 'YYYY-MM') = '2026-11' and k.client_id in (" + members + ")";
    const std::string expected = q(perClient);
    // Without this guard two empty texts would be equal and the main check would pass with nothing
    // mailed.
    ASSERT_FALSE(expected.empty());

    // The operator ticks the group's clients in the selector.
    picked.clear();
    // Every client of the group is picked, but not client 1, who is set up the same way and serves
    // as the counterexample at the end.
    for (const QString &id : QString::fromStdString(members).split(u','))
        picked << id.toLongLong();
    fill = [&](TfrmJobParamsBase *D) {
        auto *m = dynamic_cast<TfrmSendBillsEMail *>(D);
        ASSERT_TRUE(m);
        m->lbClients->click();
        EXPECT_EQ(m->lbClients->text(), QStringLiteral("выбрано: %1").arg(picked.size()));
        m->dtFrom->setDate(QDate(2026, 11, 1));
        m->dtTo->setDate(QDate(2026, 11, 30));
    };
    Start(QStringLiteral("BL_SENDMAIL"));
    EXPECT_EQ(starts.value(0), QStringLiteral("BL_SENDMAIL"));
    EXPECT_EQ(q("select count(*) from jt_bills_send_mail"), "0");
    // One queued mail per client of the group, at that client's address, with the files of exactly
    // that client's documents.
    EXPECT_EQ(q("select string_agg(k.client_id || ':' || s.bill_id, ',' order by k.client_id, s.bill_id) "
                "from jt_send_bills s join bills b on b.bill_id = s.bill_id "
                "join client_contracts k on k.contract_id = b.contract_id where s.state = 'queued'"),
              expected);
    // One mail number per client, however many documents it carries. count(distinct) passes over
    // nulls, so a row without a mail adds nothing. The numbers match only if each picked client
    // has a document in November.
    EXPECT_EQ(q("select count(distinct s.mail_queue_id) from jt_send_bills s"), std::to_string(picked.size()));
    // "is distinct from" also counts a mail whose address is null; with "<>" the comparison would
    // give null and such a row would slip through.
    EXPECT_EQ(q("select count(*) from jt_send_bills s join bills b on b.bill_id = s.bill_id "
                "join client_contracts k on k.contract_id = b.contract_id join mail_queue m on m.mail_queue_id = s.mail_queue_id "
                "where m.mail_list is distinct from 'client-' || k.client_id || '@example.org'"),
              "0");
    // Checks from the mail's side: the client is found by the address and the document by the file
    // name, "bill-57.pdf" becoming "57". Mail numbers are made distinct first, since jt_send_bills
    // has a row per document and the files would repeat. Both queries sort the document as text,
    // where "10" comes before "9"; hence bill_id::text here, unlike the numeric order of
    // perClient.
    EXPECT_EQ(q("select string_agg(k.client_id || ':' || replace(replace(f.file_name, 'bill-', ''), '.pdf', ''), ',' "
                "order by k.client_id, replace(replace(f.file_name, 'bill-', ''), '.pdf', '')) from (select distinct mail_queue_id from jt_send_bills) s "
                "join mail_queue_files f on f.mail_queue_id = s.mail_queue_id "
                "join mail_queue m on m.mail_queue_id = s.mail_queue_id "
                "join clients k on m.mail_list = 'client-' || k.client_id || '@example.org'"),
              q("select string_agg(k.client_id || ':' || b.bill_id, ',' order by k.client_id, b.bill_id::text) "
                "from bills b join client_contracts k on k.contract_id = b.contract_id "
                "where to_char(b.bill_date, 'YYYY-MM') = '2026-11' and k.client_id in (" + members + ")"));
    // Client 1 has document types, an address and files like the others, so the absence of a mail
    // comes from not being picked.
    EXPECT_EQ(q("select count(*) from mail_queue where mail_list = 'client-1@example.org'"), "0");
}

// The chooser: the class restricts the list, ticks survive a new reading, and "Инвертировать"
// without a selection inverts every row.
TEST_F(FileJobsWindow, TheFilesChooserKeepsItsTicksAndInvertsEveryRowWithoutASelection)
{
    TfrmSelectFileSources d(window.get(), dm->DBConnection());
    d.Frame->edFrom->setDateTime(QDateTime(QDate(2026, 10, 1), QTime(0, 0)));
    d.Frame->edTo->setDateTime(QDateTime(QDate(2026, 10, 31), QTime(0, 0)));
    // The same period is read with two classes: "I" gives no rows and "T" gives the demo file, so
    // the difference is due to the class alone.
    d.Frame->ServiceClass = QStringLiteral("I");
    d.Frame->Refresh();
    EXPECT_EQ(d.Frame->grdFiles->rowCount(), 0);
    d.Frame->ServiceClass = QStringLiteral("T");
    d.Frame->Refresh();
    ASSERT_EQ(d.Frame->grdFiles->rowCount(), 1);
    // The footer sums the listed files' counters.
    EXPECT_EQ(d.Frame->lblTotals->text().toStdString(),
              q("select format('Итого файлов: 1; обработано %s, успешно %s, игнорированных %s, неизвестных из файла %s, "
                "в буфере %s, тарифицировано %s, неизвестных %s, некорректных %s', processed, success, ignored, unknowns, "
                "calls_qty, tariff_qty, unkn_qty, brok_qty) from bvx_billing.file_list('2026-10-01', '2026-10-31 23:59:59', "
                "'', 'T', null)"));
    // Nothing is selected in the grid at this point, so the inversion below applies to its single
    // row and turns 0 ticks into 1.
    d.show();
    QApplication::processEvents();
    d.Frame->acInvert->trigger();
    EXPECT_EQ(d.Frame->CheckedIds().size(), 1);
    EXPECT_EQ(d.lblInfo->text(), QStringLiteral("Отмечено записей: 1"));
    // The mask fits 550_demo_calls.cdr, so the row is read again from the database and has to come
    // back with its tick.
    d.Frame->edFileName->setText(QStringLiteral("550_*"));
    d.Frame->Refresh();
    EXPECT_EQ(d.Frame->CheckedIds().size(), 1);
    d.Frame->edFileName->setText(QStringLiteral("nothing*"));
    d.Frame->Refresh();
    EXPECT_EQ(d.Frame->grdFiles->rowCount(), 0);
    // With no rows the footer still shows zeros and is not left blank. The comma closes the
    // number, so a longer number that merely starts with 0 would not fit.
    EXPECT_TRUE(d.Frame->lblTotals->text().startsWith(QStringLiteral("Итого файлов: 0; обработано 0,")));
}

// Mainly draws the screens for the pictures. Events are processed after each show so that the
// widgets are laid out before the shot is taken.
TEST_F(FileJobsWindow, FileJobsScreensShot)
{
    TbuDBConnection *db = dm->DBConnection();
    TframeFileSourcesView *view = ShowFileSourcesView(window.get(), db);
    view->edFrom->setDate(QDate(2026, 10, 1));
    view->edTo->setDate(QDate(2026, 10, 31));
    view->SelectFile(std::stoll(demoFile()));
    QApplication::processEvents();
    bvxtest::SaveShot(view, QStringLiteral("billing_file_sources_view"));
    view->close();

    TfrmSelectFileSources files(window.get(), db);
    files.Frame->edFrom->setDateTime(QDateTime(QDate(2026, 10, 1), QTime(0, 0)));
    files.Frame->Refresh();
    files.show();
    QApplication::processEvents();
    files.Frame->CheckSelected(true);
    bvxtest::SaveShot(&files, QStringLiteral("billing_file_sources_chooser"));
    files.hide();

    // Each code must yield a dialog, or the test stops with the code in its message. The lowered
    // code names the picture, so RELOAD_K4 is saved as "billing_params_reload_k4".
    for (const char *code : {"FUNKNOWN", "FREBILL", "RELOAD_STAT_NF", "RELOAD_K4", "BL_SENDMAIL", "CL_SENDMAIL"}) {
        std::unique_ptr<TfrmJobParamsBase> d(CreateJobParamsDialog(window.get(), db, QString::fromLatin1(code)));
        ASSERT_TRUE(d) << code;
        d->_JobName = QString::fromLatin1(code);
        d->show();
        QApplication::processEvents();
        bvxtest::SaveShot(d.get(), QStringLiteral("billing_params_") + QString::fromLatin1(code).toLower());
        d->hide();
    }
    // Built directly and not through the job's code, because this is the dialog in its asProc
    // mode, with the file name filled in by hand.
    TfrmReloadCdrs one(window.get(), db, TfrmReloadCdrs::asProc);
    one.edFileName->setText(QStringLiteral("550_demo_calls.cdr"));
    one.cmbTableName->setCurrentIndex(0);
    one.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&one, QStringLiteral("billing_reload_cdr_one_file"));
    one.hide();

    TframeSelectWires wires(window.get(), db);
    wires.ServiceClass = QStringLiteral("T");
    wires.dateFrom = QDateTime(QDate(2026, 10, 1), QTime(0, 0));
    wires.dateTo = QDateTime(QDate(2026, 10, 31), QTime(23, 59, 59));
    wires.show();
    QApplication::processEvents();
    // Row 1 is the second row, so there must be more than one; item(1, 0) would otherwise be null.
    if (wires.grdWires->rowCount() > 1)
        wires.grdWires->item(1, 0)->setCheckState(Qt::Checked);
    bvxtest::SaveShot(&wires, QStringLiteral("billing_select_wires"));
}

// The resource choice allows at most 1000 ticks, hidden ones included; another source in the file
// dialog drops the chosen resources, while a source brought back by the choice keeps them; the
// months of the reprocessing are "yymm"; without the routine the list hides the reprocessing.
TEST_F(FileJobsWindow, TheResourceChoiceTheFileDialogAndTheReprocessingKeepTheirRules)
{
    TbuDBConnection *db = dm->DBConnection();
    {
        TframeSelectWires w(window.get(), db);
        w.ServiceClass = QStringLiteral("T");
        // From -1000 to -1 there are exactly 1000 ids, which is the limit itself. Being negative
        // they match no real resource, so they are ticks that no visible row shows.
        for (qint64 id = -1000; id < 0; ++id)
            w.CheckedIds << id;
        w.show();
        QApplication::processEvents();
        EXPECT_EQ(w.grdWires->rowCount(), 0); // only the earlier choice, none of which exists
        EXPECT_TRUE(w.btnOk->isEnabled());
        // Now the real resources are listed, while the 1000 earlier ids stay in the choice.
        w.Refresh();
        ASSERT_GT(w.grdWires->rowCount(), 0);
        // One visible tick makes 1000 + 1 = 1001, over the limit, and OK is switched off. Removing
        // it returns to 1000, which is still allowed, so the boundary is tested from both sides.
        w.grdWires->item(0, 0)->setCheckState(Qt::Checked);
        EXPECT_FALSE(w.btnOk->isEnabled());
        EXPECT_EQ(w.lblChecked->text(), QStringLiteral("Отмечено записей: 1001"));
        w.grdWires->item(0, 0)->setCheckState(Qt::Unchecked);
        EXPECT_TRUE(w.btnOk->isEnabled());
    }
    {
        std::unique_ptr<TfrmJobParamsBase> d(CreateJobParamsDialog(window.get(), db, QStringLiteral("FREBILL")));
        auto *f = dynamic_cast<TfrmFUnknown *>(d.get());
        ASSERT_TRUE(f);
        f->_ServiceClass = QStringLiteral("T");
        f->_Protocol = QStringLiteral("A");
        f->show();
        QApplication::processEvents();
        // Two sources are needed to change from one to the other below.
        ASSERT_GE(f->cbSources->count(), 2);
        ShowSelectWires = [](TframeSelectWires &W) {
            W.CheckedIds = {1, 2};
            W.SourceId = 201;
            return true;
        };
        // The hook sets both the resources and source 201. The dialog then has to move its source
        // box to 201 without treating that move as the operator's own change.
        f->ChooseWires();
        EXPECT_EQ(f->cbSources->currentData().toLongLong(), 201);
        EXPECT_EQ(f->FClientWires.size(), 2);
        // A combo box signals a change only when the index really differs, so this works as long
        // as source 201 is not the first entry.
        f->cbSources->setCurrentIndex(0);
        EXPECT_TRUE(f->FClientWires.isEmpty());
        EXPECT_EQ(f->lblClientWires->text(), QStringLiteral("Выбрано: 0"));
        EXPECT_FALSE(f->btnClearWires->isEnabled());
    }
    // July 2020 is year 20 and month 07, hence "2007", which must not be read as a year. An
    // invalid date gives an empty text, which stands for no month.
    EXPECT_EQ(MonthYymm(QDate(2020, 7, 1)), QStringLiteral("2007"));
    EXPECT_EQ(MonthYymm(QDate()), QString());
    {
        // A view of its own, closed before the procedure is dropped. It shows that the action is
        // visible while the routine exists, so the later check proves a change.
        TframeFileSourcesView view(nullptr, db);
        EXPECT_TRUE(view.acReloadCdr->isVisible());
    }
    // PostgreSQL tells procedures of one name apart by their argument types, so the list must
    // match the procedure exactly. The next view is built after the drop and has to notice it.
    exec("drop procedure reload_cdr_k4(bigint, varchar, varchar, varchar)");
    TframeFileSourcesView view(nullptr, db);
    EXPECT_FALSE(view.acReloadCdr->isVisible());
}

// The listing mailing: a class offers its own call types and listing types and those without
// class; all call types ticked mean all (an empty text); the rows are queued once per group.
TEST_F(FileJobsWindow, TheListingMailingOffersTheClassesChoicesAndQueuesEachGroupOnce)
{
    bvxtest::SinkGuard sink(IDOK);
    const std::string group = q("select min(g.service_group_id) from service_groups g join client_contracts k on "
                                "k.contract_id = g.contract_id where k.client_id = 1");
    // Here picked holds a service group's id, not a client's.
    picked = {std::stoll(group)};
    QString condition;
    // Replaces the fixture's hook to keep the SQL condition the dialog passes to the selector.
    // Each click on lbGroups overwrites it, so every check reads the condition of the latest
    // click.
    PickClientEntities = [&](QWidget *, TSelectClientEntityCallBackExtraData &D) {
        condition = D.AndWhere;
        D.CheckedIDs->assign(picked.begin(), picked.end());
        return true;
    };
    exec("insert into service_group_types (service_group_type_id, name, service_class) values (99601, 'Офисы', 'T')");
    int asked = 0;
    const auto oldAsk = AskMailingParams;
    // This hook is not among those the fixture saves, so the test keeps the old value and restores
    // it itself.
    AskMailingParams = [&](QWidget *, QString &APeriod, QString &AEmail, QDateTime &) {
        ++asked;
        APeriod = QStringLiteral("MM");
        AEmail = QStringLiteral("list@example.org");
        return true;
    };
    fill = [&](TfrmJobParamsBase *D) {
        auto *m = dynamic_cast<TfrmEMailListings *>(D);
        ASSERT_TRUE(m);
        // No class: every listing type and call type.
        EXPECT_EQ(m->cbPrintType->count(), int(std::stoi(q("select count(*) from call_list_types"))));
        EXPECT_EQ(m->vstCallTypes->count(), int(std::stoi(q("select count(*) from call_types"))));
        m->cbServiceClass->setCurrentIndex(m->cbServiceClass->findData(QStringLiteral("T")));
        m->ClassChanged();
        // The listing types offered for "T" include those with a null class, which coalesce counts
        // as "T"; the call types in the next check are matched by class strictly.
        EXPECT_EQ(m->cbPrintType->count(),
                  int(std::stoi(q("select count(*) from call_list_types where coalesce(service_class, 'T') = 'T'"))));
        EXPECT_EQ(m->vstCallTypes->count(), int(std::stoi(q("select count(*) from call_types where service_class = 'T'"))));
        EXPECT_EQ(m->CallTypesText(), QString());
        // One type less than all must switch from the empty text to an explicit list. The list has
        // one character per ticked type, so with 5 types and one unticked it is 4 characters long.
        m->vstCallTypes->item(0)->setCheckState(Qt::Unchecked);
        const QString rest = m->CallTypesText();
        EXPECT_EQ(rest.size(), m->vstCallTypes->count() - 1);
        // Refused because no group is chosen yet. The refusal must come before the mailing
        // question, which the count in asked confirms after Start.
        m->accept();
        EXPECT_EQ(bvxtest::Boxes::seen.last().Text, QStringLiteral("Выберите услуги"));
        m->lbGroups->click();
        EXPECT_TRUE(condition.contains(QStringLiteral("'LE_EMAIL'")));
        // A group type and the address narrow the selector; Delete clears the group type.
        EXPECT_FALSE(m->chkOnlyWithEmail->isHidden());
        // The type 99601 inserted above has to be the first one offered for the class, as the next
        // line asserts.
        m->cbServiceGroupType->setCurrentIndex(m->cbServiceGroupType->findData(99601));
        ASSERT_EQ(m->cbServiceGroupType->currentIndex(), 0);
        m->chkOnlyWithEmail->setChecked(true);
        m->lbGroups->click();
        EXPECT_TRUE(condition.contains(QStringLiteral("sg.service_group_type_id = 99601"))) << condition.toStdString();
        EXPECT_TRUE(condition.contains(QStringLiteral("get_list_email(sg.service_group_id) is not null")));
        // Once the type is cleared with the key and the address box is unticked, the next click
        // must build a condition without either part; a leftover would go on narrowing the
        // selector unseen.
        QTest::keyClick(m->cbServiceGroupType, Qt::Key_Delete);
        EXPECT_EQ(m->cbServiceGroupType->currentIndex(), -1);
        m->chkOnlyWithEmail->setChecked(false);
        m->lbGroups->click();
        EXPECT_FALSE(condition.contains(QStringLiteral("service_group_type_id"))) << condition.toStdString();
        EXPECT_FALSE(condition.contains(QStringLiteral("get_list_email")));
        // The page that is open decides which kind of listing is queued; the text page leads to
        // "txt" in the expected row.
        m->pcDeliveryKind->setCurrentWidget(m->tsText);
        m->cbPrintType->setCurrentIndex(m->cbPrintType->findData(QStringLiteral("calls")));
        m->edFrom->setDate(QDate(2026, 12, 1));
        m->edTo->setDate(QDate(2026, 12, 31));
    };
    const auto askAndStart = console->AskAndStart;
    // Looks at the queued row and returns false without starting the job, so the row is still in
    // the table when its call types are checked after Start.
    console->AskAndStart = [&](QWidget *, const TJobRow &, bool) {
        EXPECT_EQ(q("select concat_ws('|', service_group_id, begin_dt::date, out_format, listing_type, period, email_to) "
                    "from jt_clist_send_mail"),
                  group + "|2026-12-01|txt|calls|MM|list@example.org");
        return false;
    };
    Start(QStringLiteral("CL_SENDMAIL"));
    // The dialog was accepted twice, once without groups and once complete, and the question was
    // asked for the complete one alone.
    EXPECT_EQ(asked, 1);
    // The stored text has one character per call type, and one type was unticked, so its length is
    // the number of types minus 1.
    EXPECT_EQ(q("select length(call_types) from jt_clist_send_mail"),
              q("select count(*) - 1 from call_types where service_class = 'T'"));
    console->AskAndStart = askAndStart;
    AskMailingParams = oldAsk;
}

// The two listing kinds reach the job's rows: a PDF listing by listing type keeps its call types;
// a template listing carries "frx", the printed-document code of the class and no call types.
TEST_F(FileJobsWindow, TheListingMailingQueuesPdfAndTemplateListings)
{
    bvxtest::SinkGuard sink(IDOK);
    const std::string group = q("select min(g.service_group_id) from service_groups g join client_contracts k on "
                                "k.contract_id = g.contract_id where k.client_id = 1");
    picked = {std::stoll(group)};
    PickClientEntities = [&](QWidget *, TSelectClientEntityCallBackExtraData &D) {
        D.CheckedIDs->assign(picked.begin(), picked.end());
        return true;
    };
    const auto oldAsk = AskMailingParams;
    // Agrees to the mailing without touching the period or the address, which this test does not
    // check.
    AskMailingParams = [](QWidget *, QString &, QString &, QDateTime &) { return true; };
    const auto askAndStart = console->AskAndStart;
    // The job is not started, so each case's row stays in the table for the check after Start.
    console->AskAndStart = [](QWidget *, const TJobRow &, bool) { return false; };
    // The expected text joins output format, listing type, first day, last day and a final 1 or 0
    // that tells whether call types were stored.
    struct Case {
        bool byTemplate;
        const char *expected;
    };
    for (const Case &c : {Case{false, "pdf|calls|2026-11-01|2026-11-30|1"}, Case{true, "frx|CALLS|2026-12-01|2026-12-31|0"}}) {
        SCOPED_TRACE(c.expected);
        // Clears the row of the case before, so that the query below finds just the row of this
        // one.
        exec("delete from jt_clist_send_mail");
        QString seenError;
        fill = [&](TfrmJobParamsBase *D) {
            auto *m = dynamic_cast<TfrmEMailListings *>(D);
            ASSERT_TRUE(m);
            // The template page is on in the demo and opens first.
            EXPECT_TRUE(m->pcDeliveryKind->isTabVisible(1));
            m->cbServiceClass->setCurrentIndex(m->cbServiceClass->findData(QStringLiteral("T")));
            m->ClassChanged();
            EXPECT_EQ(m->cmbDocPrintCode->count(), int(std::stoi(q("select count(*) from doc_print_types where service_class = 'T'"))));
            // findData returns -1 for a value that is not in the list: the code INET_STAT must not
            // be offered for class "T".
            EXPECT_LT(m->cmbDocPrintCode->findData(QStringLiteral("INET_STAT")), 0);
            m->lbGroups->click();
            if (c.byTemplate) {
                m->pcDeliveryKind->setCurrentWidget(m->tsFastReport);
                // The template page checks its own period.
                m->edFromFr->setDate(QDate(2026, 12, 31));
                // The start was set to 31 December, so this end lies 30 days before it and accept
                // must refuse the range.
                m->edToFr->setDate(QDate(2026, 12, 1));
                m->accept();
                // Read at once and carried out of the lambda, because a later box would take its
                // place as the last one.
                seenError = bvxtest::Boxes::seen.last().Text;
                m->edFromFr->setDate(QDate(2026, 12, 1));
                m->edToFr->setDate(QDate(2026, 12, 31));
                m->cmbDocPrintCode->setCurrentIndex(m->cmbDocPrintCode->findData(QStringLiteral("CALLS")));
            } else {
                m->pcDeliveryKind->setCurrentWidget(m->tsText);
                m->cbFileFormat->setCurrentIndex(m->cbFileFormat->findData(QStringLiteral("pdf")));
                m->cbPrintType->setCurrentIndex(m->cbPrintType->findData(QStringLiteral("calls")));
                // With all types ticked the text would be empty. One unticked type gives a real
                // list, which is the final 1 in the expected row.
                m->vstCallTypes->item(0)->setCheckState(Qt::Unchecked);
                m->edFrom->setDate(QDate(2026, 11, 1));
                m->edTo->setDate(QDate(2026, 11, 30));
            }
        };
        Start(QStringLiteral("CL_SENDMAIL"));
        if (c.byTemplate) {
            EXPECT_EQ(seenError, QStringLiteral("Укажите диапазон дат"));
        }
        // The cast turns the boolean into 1 or 0. For the template case the row reads
        // "frx|CALLS|2026-12-01|2026-12-31|0".
        EXPECT_EQ(q("select concat_ws('|', out_format, listing_type, begin_dt::date, end_dt::date, "
                    "(call_types is not null)::int) from jt_clist_send_mail where service_group_id = " + group),
                  c.expected);
    }
    console->AskAndStart = askAndStart;
    AskMailingParams = oldAsk;
}

// The period buttons of the file dialogs, the files chooser and view and the listing mailing drop
// down the ready-made periods; the file dialog always takes files of a period, so it offers no
// "( все )".
TEST_F(FileJobsWindow, TheFileDialogsPeriodButtonsSetTheirPeriods)
{
    // Finds a period by its caption, in the submenu if the control has one and otherwise in the
    // button's menu. The "&" that marks a shortcut letter is removed from a copy of the text. A
    // hidden entry counts as absent, so a null result means that the operator is not offered it.
    const auto item = [](TswTBPeriod *P, const QString &AText) -> QAction * {
        QMenu *m = P->smiPeriods() ? P->smiPeriods() : P->btnPeriods() ? P->btnPeriods()->menu() : nullptr;
        if (!m)
            return nullptr;
        for (QAction *a : m->actions())
            if (a->isVisible() && a->text().remove(u'&') == AText)
                return a;
        return nullptr;
    };
    TbuDBConnection *db = dm->DBConnection();
    std::unique_ptr<TfrmJobParamsBase> d(CreateJobParamsDialog(window.get(), db, QStringLiteral("FUNKNOWN")));
    auto *f = dynamic_cast<TfrmFUnknown *>(d.get());
    ASSERT_TRUE(f);
    f->show();
    QApplication::processEvents();
    EXPECT_EQ(item(f->FPeriod.get(), QStringLiteral("( все )")), nullptr);
    QAction *month = item(f->FPeriod.get(), QStringLiteral("Месяц"));
    ASSERT_TRUE(month);
    month->trigger();
    const QDate today = QDate::currentDate();
    EXPECT_EQ(f->edFromDt->dateTime(), QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0)));
    // The end is not pinned to a day: today and the last day of the month both satisfy this.
    EXPECT_GE(f->edToDt->date(), today);
    f->hide();

    TframeSelectWires w(nullptr, db);
    w.Protocol = QStringLiteral("A");
    w.ServiceClass = QStringLiteral("T");
    QAction *last = item(w.FswPeriod.get(), QStringLiteral("Прошлый месяц"));
    ASSERT_TRUE(last);
    last->trigger();
    // Goes to the first of the month before stepping back. For 12 January 2027 that is 1 January,
    // then 1 December 2026, and the end is 1 January minus a day, 31 December 2026.
    const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
    EXPECT_EQ(w.dtFrom->date(), first);
    EXPECT_EQ(w.dtTo->date(), first.addMonths(1).addDays(-1));

    // The chooser and the view: "( все )" leaves both ends open, so October's demo file is listed
    // from this month's preset on; the view keeps the open period for its next opening.
    const qint64 file = std::stoll(demoFile());
    // Looks for the demo file by id, so other files in the list do not matter.
    const auto lists = [&](const QList<TFileSource> &AFiles) {
        return std::any_of(AFiles.begin(), AFiles.end(), [&](const TFileSource &F) { return F.Id == file; });
    };
    {
        TfrmSelectFileSources chooser(window.get(), db);
        chooser.Frame->ServiceClass = QStringLiteral("T");
        chooser.Frame->Refresh();
        EXPECT_FALSE(lists(chooser.Frame->Files()));
        QAction *all = item(chooser.Frame->FPeriod.get(), QStringLiteral("( все )"));
        ASSERT_TRUE(all);
        all->trigger();
        // The chooser is read again by hand after the period is set. The view further down gets no
        // such call between the trigger and its check, so it must read itself.
        chooser.Frame->Refresh();
        EXPECT_TRUE(lists(chooser.Frame->Files()));
    }
    {
        TframeFileSourcesView view(nullptr, db);
        view.Refresh();
        EXPECT_FALSE(lists(view.Files()));
        QAction *all = item(view.FPeriod.get(), QStringLiteral("( все )"));
        ASSERT_TRUE(all);
        all->trigger();
        EXPECT_TRUE(lists(view.Files()));
    }
    {
        // A new object, so the open period cannot come from the previous view's widgets; it must
        // have been stored when "( все )" was chosen.
        TframeFileSourcesView view(nullptr, db);
        view.Refresh();
        EXPECT_TRUE(lists(view.Files()));
        QAction *last = item(view.FPeriod.get(), QStringLiteral("Прошлый месяц"));
        ASSERT_TRUE(last);
        last->trigger();
        EXPECT_EQ(view.edFrom->date(), first);
        EXPECT_EQ(view.edTo->date(), first.addMonths(1).addDays(-1));
    }

    // The listing mailing: each page's period has its presets; an open period is refused.
    bvxtest::SinkGuard sink(IDOK);
    // Counted beforehand, so that the last line can show that the refused accept queued nothing.
    const std::string queued = q("select count(*) from jt_clist_send_mail");
    std::unique_ptr<TfrmJobParamsBase> l(CreateJobParamsDialog(window.get(), db, QStringLiteral("CL_SENDMAIL")));
    auto *m = dynamic_cast<TfrmEMailListings *>(l.get());
    ASSERT_TRUE(m);
    m->show();
    QApplication::processEvents();
    EXPECT_EQ(m->edFrom->date(), QDate(today.year(), today.month(), 1));
    EXPECT_EQ(m->edToFr->date(), QDate(today.year(), today.month(), 1).addMonths(1).addDays(-1));
    QAction *lastFr = item(m->framePeriodProFr.get(), QStringLiteral("Прошлый месяц"));
    ASSERT_TRUE(lastFr);
    lastFr->trigger();
    EXPECT_EQ(m->edFromFr->date(), first);
    EXPECT_EQ(m->edToFr->date(), first.addMonths(1).addDays(-1));
    // The preset was chosen on the template page. The text page must still show the current month,
    // which proves that the two periods are separate.
    EXPECT_EQ(m->edFrom->date(), QDate(today.year(), today.month(), 1));
    m->pcDeliveryKind->setCurrentWidget(m->tsText);
    // A group is chosen so that accept gets past the check for groups and reaches the dates.
    picked = {std::stoll(q("select min(service_group_id) from service_groups"))};
    m->lbGroups->click();
    QAction *allTxt = item(m->framePeriodProTxt.get(), QStringLiteral("( все )"));
    ASSERT_TRUE(allTxt);
    allTxt->trigger();
    m->accept();
    EXPECT_EQ(bvxtest::Boxes::seen.last().Text, QStringLiteral("Укажите диапазон дат"));
    // The refusal must also leave the dialog open for the operator to correct the period.
    EXPECT_TRUE(m->isVisible());
    EXPECT_EQ(q("select count(*) from jt_clist_send_mail"), queued);
}

using SourcesWindow = FileJobsWindow;

// A plain TEST without the fixture, because the question is built from the names alone and needs
// neither window nor database.
TEST(SourcesQuestion, OneSourceByNameSeveralByTheirCount)
{
    struct Case {
        int count;
        const char *expected;
    };
    // The word follows Russian number agreement: 21 takes the singular by its last digit, 2 and 3
    // take "источника", 5 takes "источников", and 11 and 12 take "источников" in spite of their
    // last digits.
    const Case cases[] = {{3, "3 источника"}, {5, "5 источников"}, {11, "11 источников"},
                          {12, "12 источников"}, {21, "21 источник"}, {2, "2 источника"}};
    EXPECT_EQ(DeleteSourcesQuestion({QStringLiteral("АТС")}), QStringLiteral("Вы действительно хотите удалить \"АТС\"?"));
    for (const Case &k : cases) {
        QList<QString> names;
        // The names are just different numbers; with several sources only their count reaches the
        // text.
        for (int i = 0; i < k.count; ++i)
            names << QString::number(i);
        EXPECT_EQ(DeleteSourcesQuestion(names),
                  QStringLiteral("Вы действительно хотите удалить %1?").arg(QString::fromUtf8(k.expected)))
            << k.count;
    }
}

// The list opens on class T, shows inactive sources last and grey, edits through the card,
// deletes after the question and polls one source at a time; the chooser cancelled changes nothing.
TEST_F(SourcesWindow, TheSourcesListKeepsItsRules)
{
    bvxtest::SinkGuard sink(IDOK);
    // The inactive source is named to come first in alphabetical order. Finding it last shows that
    // activity is sorted before the name.
    exec("insert into sources (source_id, name, service_class, source, protocol, is_active) "
         "values (9961, 'Аархив АТС', 'T', 'old-ats', 'A', 0), (9962, 'АТС Южная', 'T', 'ats-south', 'A', 1)");
    exec("insert into company_info (company_info_id, company_id, code, name) values (9962, 201, 'yug', 'Южный филиал')");
    // Ties the active source to a company and a branch, whose names the list has to show instead
    // of the ids.
    exec("update sources set company_id = 201, company_info_id = 9962 where source_id = 9962");
    ASSERT_TRUE(window->acSources->isEnabled());
    window->acSources->trigger();
    QApplication::processEvents();
    TframeSources *f = ShowSources(window.get(), dm->DBConnection());
    EXPECT_EQ(f->ServiceClass(), QStringLiteral("T"));
    ASSERT_GE(f->Rows().size(), 3);
    EXPECT_EQ(f->Rows().last().Id, 9961);
    EXPECT_EQ(f->grdSources->item(f->grdSources->rowCount() - 1, 0)->foreground().color(), QColor(Qt::gray));
    EXPECT_EQ(f->grdSources->item(f->grdSources->rowCount() - 1, 2)->text(), QStringLiteral("Нет"));
    // The company and branch of a source are shown by name.
    {
        ASSERT_TRUE(f->SelectSource(9962));
        const int row = f->grdSources->currentRow();
        QStringList got;
        // The columns are found by their headers, so this does not depend on their numbers. The
        // expected order is that of the grid, company before branch.
        for (int c = 0; c < f->grdSources->columnCount(); ++c) {
            const QString h = f->grdSources->horizontalHeaderItem(c)->text();
            if (h == QStringLiteral("Компания") || h == QStringLiteral("Филиал"))
                got << f->grdSources->item(row, c)->text();
        }
        EXPECT_EQ(got, (QStringList{QStringLiteral("ООО «Бровикс Телеком»"), QStringLiteral("Южный филиал")}));
    }

    QList<qint64> edited;
    // Takes the place of the edit card. The id 0 means a new source, and the hook then inserts the
    // row that the card would have saved. Returning true makes the list read itself again.
    f->EditCard = [&](QWidget *, qint64 AId, const QString &AClass) {
        edited << AId;
        EXPECT_EQ(AClass, QStringLiteral("T"));
        if (AId == 0)
            exec("insert into sources (source_id, name, service_class, source, protocol) values "
                 "(9963, 'АТС Новая', 'T', 'ats-new', 'A')");
        return true;
    };
    f->acNew->trigger();
    // After a new source is saved the list has to stand on it, although the card was opened with
    // id 0.
    EXPECT_EQ(f->CurrentId(), 9963);
    ASSERT_TRUE(f->SelectSource(9962));
    f->acEdit->trigger();
    EXPECT_EQ(edited, (QList<qint64>{0, 9962}));

    // Two rows selected: no poll; one: the poll gets the source.
    f->grdSources->selectAll();
    // Brings the actions in line with the selection just made, before their state is checked.
    f->UpdateActions();
    EXPECT_FALSE(f->acHardwPoll->isEnabled());
    QString polled;
    f->Poll = [&](QWidget *, const TSourceRow &S) { polled = S.Name; };
    ASSERT_TRUE(f->SelectSource(9962));
    EXPECT_TRUE(f->acHardwPoll->isEnabled());
    f->acHardwPoll->trigger();
    EXPECT_EQ(polled, QStringLiteral("АТС Южная"));

    QString asked;
    f->Confirm = [&](QWidget *, const QString &AText) {
        asked = AText;
        return true;
    };
    ASSERT_TRUE(f->SelectSource(9963));
    // Deletes through the Confirm hook set above, which keeps the question and agrees. The result
    // is checked both in the table and in the list.
    f->acDelete->trigger();
    EXPECT_EQ(asked, QStringLiteral("Вы действительно хотите удалить \"АТС Новая\"?"));
    EXPECT_EQ(q("select count(*) from sources where source_id = 9963"), "0");
    EXPECT_FALSE(f->SelectSource(9963));

    // No class chosen: nothing can be created.
    f->cmbServiceClass->setCurrentIndex(-1);
    f->UpdateActions();
    EXPECT_FALSE(f->acNew->isEnabled());
    // The class is put back because the picture below needs the list of "T".
    f->SetServiceClass(QStringLiteral("T"));
    f->grdSources->resizeColumnsToContents();
    f->resize(1500, f->height());
    bvxtest::SaveShot(f, QStringLiteral("billing_sources"));
    f->close();

    // In a sources combo box the inactive source is drawn as a disabled item.
    {
        TframeSelectWires w(window.get(), dm->DBConnection());
        w.ServiceClass = QStringLiteral("T");
        w.show();
        QApplication::processEvents();
        const int i = w.cbxSources->findData(9961);
        ASSERT_GE(i, 0);
        EXPECT_TRUE(w.cbxSources->itemData(i, kSourceInactiveRole).toBool());
        // The active source 201 is checked as well, so a flag set on all entries would be noticed.
        EXPECT_FALSE(w.cbxSources->itemData(w.cbxSources->findData(201), kSourceInactiveRole).toBool());
        w.cbxSources->showPopup();
        QApplication::processEvents();
        // The popup of a combo box is a window of its own, so the picture is taken of the window
        // that holds its view.
        bvxtest::SaveShot(w.cbxSources->view()->window(), QStringLiteral("billing_sources_combo"));
        w.cbxSources->hidePopup();
    }

    qint64 id = 201;
    // Armed before ChooseSourceId, which blocks in its modal dialog until the timer closes it.
    // After the cancel the caller's id must still be 201.
    QTimer::singleShot(0, [] {
        if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            d->reject();
    });
    EXPECT_FALSE(ChooseSourceId(window.get(), dm->DBConnection(), QStringLiteral("T"), id));
    EXPECT_EQ(id, 201);
    QTimer::singleShot(0, [] {
        if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            // Selects the source in the frame found inside the dialog, then accepts; this time the
            // id passed by reference must change from 201 to 9962.
            if (auto *fr = d->findChild<TframeSources *>())
                fr->SelectSource(9962);
            d->accept();
        }
    });
    EXPECT_TRUE(ChooseSourceId(window.get(), dm->DBConnection(), QStringLiteral("T"), id));
    EXPECT_EQ(id, 9962);
}

// The listing mailing's chooser over the demo: a client's name finds that client's groups, and
// an empty search lists every client whose groups take listings by e-mail.
TEST_F(FileJobsWindow, TheListingMailingsChooserFindsTheDemosClientsByName)
{
    bvxtest::SinkGuard sink(IDOK);
    QStringList byName, all;
    // Opens the real selector frame with the dialog's own data, so the condition built by the
    // mailing dialog is really applied. The hook returns false, which leaves the mailing without a
    // choice.
    PickClientEntities = [&](QWidget *, TSelectClientEntityCallBackExtraData &D) {
        std::unique_ptr<TswDataForm> f(CreateFramer(nullptr, TswDataFrameClass::Of<TframeSelectClientEntity>(), dtDialog,
                                                    {}, {}, &TframeSelectClientEntity::SelectClientEntityCallBack, &D));
        f->show();
        QApplication::processEvents();
        auto *s = qobject_cast<TframeSelectClientEntity *>(f->Frame());
        // The records mix several kinds of entity. This collects the ids of one kind, told by its
        // letter: "g" for the groups and "C" for the clients in this test.
        const auto rows = [s](QChar AKind) {
            QStringList out;
            TbuDataContainer *c = s->Container();
            for (int i = 0; i < s->Records()->Count(); ++i) {
                TbuRecord r = s->Records()->At(i);
                if (c->FieldByName(u"entity")->AsString(r) == QString(AKind))
                    out << c->FieldByName(u"id")->AsString(r);
            }
            return out;
        };
        s->cbxName->setEditText(QStringLiteral("Иванов"));
        // The name is set in the box first; Refresh then runs the search with it.
        s->Refresh();
        byName = rows(u'g');
        s->cbxName->setEditText(QString());
        s->Refresh();
        all = rows(u'C');
        return false;
    };
    fill = [&](TfrmJobParamsBase *D) {
        auto *m = dynamic_cast<TfrmEMailListings *>(D);
        ASSERT_TRUE(m);
        // The class has to be chosen before the click, since the comparison query below takes
        // groups of class "T" alone.
        m->cbServiceClass->setCurrentIndex(m->cbServiceClass->findData(QStringLiteral("T")));
        m->ClassChanged();
        m->lbGroups->click();
        m->reject();
    };
    Start(QStringLiteral("CL_SENDMAIL"));
    const std::string ivanov = q("select string_agg(g.service_group_id::text, ',' order by g.service_group_id) "
                                 "from service_groups g join client_contracts k on k.contract_id = g.contract_id "
                                 "join clients c on c.client_id = k.client_id where c.name like 'Иванов%' "
                                 "and g.service_class = 'T'");
    // Guards against two empty texts passing as equal.
    ASSERT_FALSE(ivanov.empty());
    // Sorts the ids as text while the query sorts them as numbers. The two orders agree as long as
    // the ids have the same number of digits.
    byName.sort();
    EXPECT_EQ(byName.join(u',').toStdString(), ivanov);
    EXPECT_GT(all.size(), 10);
}

// The listing mailing's period menu offers the months that have been, the current one first: a
// listing of calls names no month ahead, and a month after the current one is last year's.
TEST_F(FileJobsWindow, TheListingMailingsPeriodMenuOffersNoMonthAhead)
{
    bvxtest::SinkGuard sink(IDOK);
    // Fixes the program's date at 12 January 2027, so the result does not depend on the day of the
    // run. January is the sharpest case, because all other months then belong to the year before.
    SetCachedClockSources(nullptr, [] { return QDateTime(QDate(2027, 1, 12), QTime(10, 0)); });
    QStringList months;
    QDate from, to;
    fill = [&](TfrmJobParamsBase *D) {
        auto *m = dynamic_cast<TfrmEMailListings *>(D);
        ASSERT_TRUE(m);
        ASSERT_NE(m->btnPeriodTxt->menu(), nullptr);
        QAction *december = nullptr;
        // The month entries are told from the rest of the menu by negative data, the month's
        // number with a minus: -12 is December. Separators and entries with zero or no number are
        // passed over.
        for (QAction *a : m->btnPeriodTxt->menu()->actions())
            if (!a->isSeparator() && a->data().toInt() < 0) {
                months << a->text();
                if (a->data().toInt() == -12)
                    december = a;
            }
        // If the entry is not found, this leaves the lambda alone; from and to stay invalid and
        // the checks at the end fail.
        ASSERT_NE(december, nullptr);
        december->trigger();
        from = m->edFrom->date();
        to = m->edTo->date();
        m->reject();
    };
    Start(QStringLiteral("CL_SENDMAIL"));
    // The real clock returns before the first ASSERT of the test body, which could otherwise end
    // the test with the fixed date still in force for the tests after it.
    SetCachedClockSources(nullptr, nullptr);
    ASSERT_EQ(months.size(), 12);
    // The names are lowered first, so the test does not depend on how the menu writes capitals.
    // The order runs backwards from the current month: January, December and so on down to
    // February.
    EXPECT_EQ(months.first().toLower().toStdString(), "январь");
    EXPECT_EQ(months.at(1).toLower().toStdString(), "декабрь");
    EXPECT_EQ(months.last().toLower().toStdString(), "февраль");
    // Month 12 lies after the current month 1, so it belongs to 2027 - 1 = 2026, and the entry
    // sets the whole of that December.
    EXPECT_EQ(from, QDate(2026, 12, 1));
    EXPECT_EQ(to, QDate(2026, 12, 31));
}
