// The billing operator's window over the demo database, logged in as the demo operator: BILLING
// started from the console rates the demo's November file and the console shows it stopped with
// its count; the unrated records of a reason are grouped by resource, the missing resource is
// added and the marked group rated again by UNKNOWN; a group that changed behind the list is
// refused whole; a corrected broken record goes back to loading; and shots of the window, the
// console, the job state, the unrated records and the broken records.
#include "data_module.h"
#include "main_window.h"

#include "billing/broken_cdrs.h"
#include "billing/job_console.h"
#include "billing/unknowns.h"
#include "bills/bill_dialogs.h"
#include "statistics/flow_pages.h"

#include "base/global_config.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/session.h"
#include "ui/job_start.h"
#include "ui/field_editors.h"
#include "ui/message_dialog.h"

#include "message_boxes.h"
#include "operator_dm.h"
#include "private_home.h"
#include "shots.h"
#include "test_connection.h"
#include "testdb.h"
#include "clientcard/ref_editors_choosers.h"
#include "clientcard/data/closed_resources.h"
#include "resources/wire_card.h"
#include "base/phisical_fields.h"
#include "ui/status_bar.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QDateEdit>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

using bvxtest::scalar;

// The billing data module, connected as the demo operator "ivanov".
using OperatorDM = bvxtest::TOperatorDM<TDM>;

class BillingMainWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test rates and corrects the same staged file: it begins from the template.
        bvxtest::renewTestDatabase();
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        c = bvxtest::connectTestDb();
        file = scalar(c.get(), "select file_id from file_sources where file_name = '620_demo_staged_calls.cdr'");
        RegisterBillingClasses();
        dm = std::make_unique<OperatorDM>();
        DM = dm.get();
        dm->InitConfig();
        dm->CreateConnection();
        dm->LoadDictionary();
        ASSERT_TRUE(dm->ConnectToDatabase());
        dm->AfterConnect();
        TbvxGlobalParams::Reset();
        TbvxFeatures::Reset();
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        window = std::make_unique<TfrmMain>();
        frmMain = window.get();
        // Jobs run at once in this session, as the start dialog's "execute" does.
        window->frameStartBilling->AskAndStart = [](QWidget *, const TJobRow &Row, bool) {
            TbvxDMHelper::StartOracleJob(Row.Code, 0, 0, true, qint32(Row.CompanyId), QString());
            return true;
        };
        window->frameStartBilling->ShowDialog = [this](QDialog *D) {
            D->show();
            QApplication::processEvents();
            if (onDialog)
                onDialog(D);
        };
        window->frameUnknowns->ShowDialog = window->frameStartBilling->ShowDialog;
        // Marks are confirmed; the jobs are started from the console by the tests themselves.
        window->frameUnknowns->Ask = [](const QString &, const QString &, int) { return IDYES; };
        window->frameUnknowns->StartJob = [](const QString &) {};
        window->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        SetMessageBoxHandler(oldHandler);
        window.reset();
        if (dm) {
            if (dm->DBConnection() && dm->DBConnection()->InTransaction())
                dm->DBConnection()->Rollback();
            dm->FreeDictionary();
            dm->FreeConnection();
            dm.reset();
        }
        FreeGlobalConfig();
    }
    std::string states()
    {
        return scalar(c.get(), "select concat_ws('/', total_rec, staged_rec, rated_rec, unknown_rec, broken_rec, deleted_rec) "
                               "from file_sources where file_id = " + file);
    }
    const TUnknownGroup *Group(const QString &AValue)
    {
        for (const TUnknownGroup &g : window->frameUnknowns->Groups())
            if (!g.ValueIsNull && g.Value == AValue) {
                groupCopy = g;
                return &groupCopy;
            }
        return nullptr;
    }
    // A November document of a document type of its own for a demo service, billing one charge;
    // then a charge of its period that no document bills. The document's id.
    std::string MakeCorrectableBill(std::string &AService)
    {
        AService = scalar(c.get(), "select service_id from services where service_group_id is not null "
                                   "order by service_id limit 1");
        const std::string sgroup = scalar(c.get(), "select service_group_id from services where service_id = " + AService);
        bvxtest::exec(c.get(), "insert into doc_types (doc_type_id, name) values (93490, 'Счет коррекции');"
                               "insert into bill_entry_types (bill_entry_type_id, name) values (93490, 'Услуги');"
                               "insert into doc_entry_groups (doc_entry_group_id, doc_type_id) values (93490, 93490);"
                               "insert into doc_entry_types (doc_entry_group_id, entry_type_id, sort_order) values (93490, 93490, 1);"
                               "insert into doc_entry_type_details (doc_entry_group_id, entry_type_id, service_type_id) "
                               "select 93490, 93490, service_type_id from services where service_id = " + AService + ";"
                               "insert into soper (service_id, oper_dt, oper_kind, amount) values (" + AService +
                               ", '2026-11-07', 'T', 10)");
        bvxtest::exec(c.get(), "call bvx_make_bill.make_bill(null, null, " + sgroup +
                               ", 93490, '2026-11-01', '2026-11-30', '2026-12-01', null)");
        const std::string bill = scalar(c.get(), "select bill_id from bills where doc_type_id = 93490");
        bvxtest::exec(c.get(), "insert into soper (service_id, oper_dt, oper_kind, amount) values (" + AService +
                               ", '2026-11-20', 'T', 1.23)");
        return bill;
    }
    void Start(const QString &ACode)
    {
        TframeJobConsole *f = window->frameStartBilling;
        ASSERT_TRUE(f->SelectJob(ACode));
        ASSERT_TRUE(f->acJobStart->isEnabled()) << ACode.toStdString();
        f->acJobStart->trigger();
    }

    QTemporaryDir home;
    bvxtest::PGconnPtr c;
    std::string file;
    std::unique_ptr<OperatorDM> dm;
    std::unique_ptr<TfrmMain> window;
    TMessageBoxHandler oldHandler;
    std::function<void(QDialog *)> onDialog;
    TUnknownGroup groupCopy;
};

} // namespace

TEST_F(BillingMainWindow, TheOperatorRatesTheFileAndWorksTheUnratedRecords)
{
    ASSERT_EQ(states(), "6/5/0/0/1/0");
    bvxtest::SinkGuard sink(IDOK);
    TframeJobConsole *console = window->frameStartBilling;
    EXPECT_EQ(window->nbPages->currentWidget(), console);
    ASSERT_TRUE(console->SelectJob(QStringLiteral("BILLING")));
    EXPECT_EQ(console->CurrentJob()->Category, QStringLiteral("Тарификация"));
    // A job without a queue of its own is neither viewed nor cleared.
    EXPECT_FALSE(console->acJobTableClear->isEnabled());
    EXPECT_FALSE(console->acJobStop->isEnabled());

    Start(QStringLiteral("BILLING"));
    EXPECT_EQ(states(), "6/0/2/3/1/0");
    const TJobRow *billing = console->CurrentJob();
    ASSERT_TRUE(billing);
    EXPECT_EQ(billing->State, 0);
    EXPECT_EQ(billing->RunState, QStringLiteral("done"));
    EXPECT_TRUE(JobStatusText(*billing).endsWith(QStringLiteral("обработано записей 5"))) << JobStatusText(*billing).toStdString();
    EXPECT_EQ(console->JobItem(QStringLiteral("BILLING"))->text(TframeJobConsole::colStatus), JobStatusText(*billing));

    // The unrated records of November with a missing resource, grouped by resource.
    window->ShowPage(window->acUnknowns);
    TframeUnknowns *unknowns = window->frameUnknowns;
    EXPECT_EQ(window->lbPageCaption->text(), QStringLiteral("Неизвестные"));
    unknowns->edDateFrom->setDate(QDate(2026, 11, 1));
    unknowns->Refresh();
    ASSERT_TRUE(unknowns->SetReason(QStringLiteral("Ресурс не найден у источника")));
    EXPECT_EQ(unknowns->vstData->headerItem()->text(0), QStringLiteral("Линия/транк"));
    ASSERT_TRUE(Group(QStringLiteral("4959999999")));
    EXPECT_EQ(Group(QStringLiteral("4959999999"))->Count, 2);
    ASSERT_TRUE(unknowns->SelectGroup(QStringLiteral("4959999999")));
    EXPECT_EQ(unknowns->GetSelectedWiresList(), QStringList{QStringLiteral("4959999999")});
    int records = -1;
    onDialog = [&](QDialog *D) {
        records = D->findChild<QTableWidget *>(QStringLiteral("grdRecords"))->rowCount();
        bvxtest::SaveShot(D, QStringLiteral("billing_unknown_records"));
    };
    unknowns->acViewCalls->trigger();
    onDialog = nullptr;
    EXPECT_EQ(records, 2) << (bvxtest::Boxes::seen.isEmpty() ? std::string("none") : bvxtest::Boxes::seen.last().Text.toStdString());

    // A third record arrives behind the list: marking what was shown is refused, nothing marked.
    bvxtest::exec(c.get(), "insert into unknown_calls (call_dt, source_id, service_class, wire, phone, value, reason) "
                           "values ('2026-11-20 10:00', 201, 'T', '4959999999', '74950000000', 10, "
                           "'Ресурс не найден у источника')");
    bvxtest::Boxes::seen.clear();
    unknowns->acProcess->trigger();
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    EXPECT_TRUE(bvxtest::Boxes::seen.at(0).Text.contains(QStringLiteral("В группе 3 записей вместо показанных 2")))
        << bvxtest::Boxes::seen.at(0).Text.toStdString();
    EXPECT_EQ(scalar(c.get(), "select count(*) from unknown_calls where wire = '4959999999' and is_marked = 1"), "0");
    EXPECT_EQ(Group(QStringLiteral("4959999999"))->Count, 3);

    // The missing resource is made from the group with the resource card the clients program
    // uses: in the service group of a known resource of the source, named after the group.
    const std::string known = "from client_wires where name = '4957003002' order by begin_dt limit 1";
    const qint64 group = std::stoll(scalar(c.get(), "select service_group_id " + known));
    const qint64 source = std::stoll(scalar(c.get(), "select source_id " + known));
    const QString type = QString::fromStdString(scalar(c.get(), "select wire_type " + known));
    const QDate begin = QDate::fromString(QString::fromStdString(scalar(c.get(), "select to_char(begin_dt, 'YYYY-MM-DD') " + known)),
                                          Qt::ISODate);
    window->AskServiceGroup = [&](const TSrvGroupChoice &, qint64 &AId) {
        AId = group;
        return true;
    };
    bool saved = false;
    QStringList names;
    window->ExecCard = [&](QDialog *D) {
        auto *card = dynamic_cast<TfrmClientWire *>(D);
        if (!card)
            return int(QDialog::Rejected);
        names = card->_WireNames;
        card->cbSource->setCurrentIndex(card->cbSource->findData(QVariant(source)));
        card->cbWireType->setCurrentIndex(card->cbWireType->findData(type));
        card->edBegin->SetValue(begin);
        card->rbAccNone->setChecked(true);
        // The new resource sends its unrated records to the next UNKNOWN run; the re-billing
        // question it raises is answered "later": the operator rates them from this page.
        card->OnCheckClosedResources = [](auto *) { return true; };
        saved = card->Save();
        return saved ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
    ASSERT_TRUE(unknowns->SelectGroup(QStringLiteral("4959999999")));
    bvxtest::Boxes::seen.clear();
    window->acCreateWires->trigger();
    ASSERT_TRUE(saved) << bvxtest::Boxes::seen.value(0).Text.toStdString();
    EXPECT_EQ(names, QStringList{QStringLiteral("4959999999")});
    EXPECT_EQ(scalar(c.get(), "select count(*) from client_wires where name = '4959999999' and service_group_id = "
                                  + std::to_string(group)),
              "1");
    ASSERT_TRUE(unknowns->SelectGroup(QStringLiteral("4959999999")));
    bvxtest::Boxes::seen.clear();
    unknowns->acProcess->trigger();
    EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty()) << bvxtest::Boxes::seen.value(0).Text.toStdString();
    EXPECT_EQ(Group(QStringLiteral("4959999999"))->Marked, 3);
    window->ShowPage(window->acStart);
    Start(QStringLiteral("UNKNOWN"));
    // The group of the period, and the demo's October record, which was not shown but which the
    // new resource made rateable as well: no record of the resource is left unrated.
    EXPECT_EQ(console->CurrentJob()->ProcessedRec, 4);
    EXPECT_EQ(scalar(c.get(), "select count(*) from unknown_calls where wire = '4959999999'"), "0");
    EXPECT_EQ(states(), "6/0/4/1/1/0");
    window->ShowPage(window->acUnknowns);
    unknowns->Refresh();
    EXPECT_FALSE(Group(QStringLiteral("4959999999")));
}

// The UNKNOWN queue of the demo's records: counted when asked for, viewed, and cleared, which
// takes the marks back and leaves the records unrated.
TEST_F(BillingMainWindow, TheQueueOfAJobIsCountedViewedAndCleared)
{
    bvxtest::SinkGuard sink(IDOK);
    bvxtest::exec(c.get(), "update unknown_calls set is_marked = 1 where source_id = 201 and service_class = 'T'");
    const std::string marked = scalar(c.get(), "select count(*) from unknown_calls where is_marked = 1 and source_id = 201");
    TframeJobConsole *console = window->frameStartBilling;
    console->cbCheckJobCount->setChecked(true);
    console->Refresh();
    ASSERT_TRUE(console->SelectJob(QStringLiteral("UNKNOWN")));
    EXPECT_EQ(console->CurrentJob()->JobCount.toStdString(), marked);
    ASSERT_TRUE(console->acJobTableView->isEnabled());
    int shown = -1;
    QString title, reasons;
    onDialog = [&](QDialog *D) {
        auto *t = D->findChild<QTableWidget *>(QStringLiteral("grdQueue"));
        shown = t->rowCount();
        reasons = t->horizontalHeaderItem(5)->text();
        if (auto *l = D->findChild<QLabel *>(QStringLiteral("lbQueueTitle")))
            title = l->text();
        bvxtest::SaveShot(D, QStringLiteral("billing_job_queue"));
    };
    console->acJobTableView->trigger();
    EXPECT_EQ(std::to_string(shown), marked);
    EXPECT_EQ(title, QStringLiteral("Неизвестные звонки"));
    EXPECT_EQ(reasons, QStringLiteral("Причины"));

    ASSERT_TRUE(console->acJobTableClear->isEnabled());
    console->acJobTableClear->trigger();
    EXPECT_EQ(scalar(c.get(), "select count(*) from unknown_calls where is_marked = 1"), "0");
    EXPECT_EQ(scalar(c.get(), "select count(*) from unknown_calls where source_id = 201"), marked);
    EXPECT_EQ(console->CurrentJob()->JobCount, QStringLiteral("0"));
    // Declined, nothing is cleared.
    bvxtest::exec(c.get(), "update unknown_calls set is_marked = 1 where source_id = 201");
    bvxtest::Boxes::answer = IDCANCEL;
    console->acJobTableClear->trigger();
    EXPECT_EQ(scalar(c.get(), "select count(*) from unknown_calls where is_marked = 1 and source_id = 201"), marked);
    bvxtest::Boxes::answer = IDOK;

    // A recount's row names its service group under that caption, not under a number's, and
    // has no time of its own.
    const std::string group = scalar(c.get(), "select min(service_group_id) from service_groups");
    const std::string groupName = scalar(c.get(), "select name from service_groups where service_group_id = " + group);
    bvxtest::exec(c.get(), "insert into jt_rperiodic_wires (date_from, date_to, service_group_id, oper_type, company_id) "
                           "values ('2026-11-01', '2026-11-30', " + group + ", 'R', 0)");
    console->Refresh();
    ASSERT_TRUE(console->SelectJob(QStringLiteral("RPERIODIC_WIRES")));
    QStringList cells;
    onDialog = [&](QDialog *D) {
        auto *t = D->findChild<QTableWidget *>(QStringLiteral("grdQueue"));
        for (int col = 0; col < t->columnCount() && t->rowCount() > 0; ++col)
            if (!t->isColumnHidden(col))
                cells << t->horizontalHeaderItem(col)->text() + u'=' + t->item(0, col)->text();
    };
    console->acJobTableView->trigger();
    bvxtest::exec(c.get(), "delete from jt_rperiodic_wires");
    ASSERT_EQ(cells.size(), 4) << cells.join(u';').toStdString();
    EXPECT_EQ(cells.at(1), QStringLiteral("Ресурс="));
    EXPECT_EQ(cells.at(2), QStringLiteral("Группа услуги=") + QString::fromStdString(groupName));
    EXPECT_EQ(cells.at(3), QStringLiteral("Тип операции: с даты - по дату=Перевыставление 01.11.2026 - 30.11.2026"));
}

// A job started outside the queue is told to stop by its alert; a second session waiting for it
// gets the message of the row's company ("msg" alone for none).
TEST_F(BillingMainWindow, TheBreakSignalReachesAWaitingSession)
{
    bvxtest::SinkGuard sink(IDOK);
    bvxtest::exec(c.get(), "select dbms_alert.register('break_BILLING')");
    TframeJobConsole *console = window->frameStartBilling;
    ASSERT_TRUE(console->SelectJob(QStringLiteral("BILLING")));
    ASSERT_TRUE(console->acJobBreak->isEnabled());
    console->acJobBreak->trigger();
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    EXPECT_EQ(bvxtest::Boxes::seen.at(0).Text, QStringLiteral("Сигнал на прерывание задания BILLING был послан успешно."));
    EXPECT_EQ(scalar(c.get(), "select message || '/' || status from dbms_alert.waitone('break_BILLING', 5)"), "msg/0");
    bvxtest::exec(c.get(), "select dbms_alert.remove('break_BILLING')");
}

TEST_F(BillingMainWindow, ACorrectedBrokenRecordGoesBackToLoading)
{
    TframeBrokenCDRs *broken = ShowBrokenCDRs(window.get(), CurrentDBConnection());
    broken->SetServiceClass(QStringLiteral("T"));
    broken->SetPeriod(QDate(2000, 1, 1), QDate(2100, 1, 1));
    broken->Refresh();
    const qint64 id = std::stoll(scalar(c.get(), "select broken_id from broken_calls where file_id = " + file));
    const qsizetype before = broken->Records().size();
    EXPECT_EQ(broken->lbCount->text(), QStringLiteral("Записей: %1").arg(before));
    // The line corrected in the editor; returned, it is read again and staged.
    ASSERT_TRUE(broken->SelectRecord(id));
    ASSERT_TRUE(broken->acEdit->isEnabled());
    broken->AskLine = [](QWidget *, QString &ALine) {
        ALine.replace(QStringLiteral("2026-11-31"), QStringLiteral("2026-11-30"));
        return true;
    };
    broken->acEdit->trigger();
    EXPECT_EQ(scalar(c.get(), "select raw from broken_calls where broken_id = " + std::to_string(id)),
              "4957003002;74951234567;2026-11-30 10:00:00;30;L");
    ASSERT_TRUE(broken->SelectRecord(id));
    ASSERT_TRUE(broken->acReturn->isEnabled());
    bvxtest::SinkGuard sink(IDOK);
    broken->acReturn->trigger();
    EXPECT_EQ(broken->Records().size(), before - 1);
    EXPECT_EQ(broken->lbCount->text(), QStringLiteral("Записей: %1").arg(before - 1));
    EXPECT_EQ(states(), "6/6/0/0/0/0");
    broken->close();
}

TEST_F(BillingMainWindow, WhileAnotherSessionHoldsTheProcessingLockNoGroupIsMarked)
{
    bvxtest::SinkGuard sink(IDOK);
    bvxtest::exec(c.get(), "insert into global_params (param_code, value) values ('j_process_unknown_use_lock_table', '1')");
    TbvxGlobalParams::Reset();
    const std::string lock = "do $$ declare h varchar; r int; begin call dbms_lock.allocate_unique('J_PROCESS_UNKNOWN', h); "
                             "r := dbms_lock.%s; if r <> 0 then raise exception 'lock %', r; end if; end $$";
    const auto onLock = [&](const std::string &ACall) {
        std::string sql = lock;
        sql.replace(sql.find("%s"), 2, ACall);
        bvxtest::exec(c.get(), sql);
    };
    // A group of its own, away from the other tests' records.
    bvxtest::exec(c.get(), "insert into unknown_calls (call_dt, source_id, service_class, wire, phone, value, reason) "
                           "values ('2026-10-15 10:00', 201, 'T', '4950000777', '74950000000', 10, "
                           "'Ресурс не найден у источника')");
    window->ShowPage(window->acUnknowns);
    TframeUnknowns *unknowns = window->frameUnknowns;
    unknowns->ProcessLockWait = 1;
    unknowns->edDateFrom->setDate(QDate(2026, 10, 1));
    unknowns->Refresh();
    ASSERT_TRUE(unknowns->SetReason(QStringLiteral("Ресурс не найден у источника")));
    ASSERT_TRUE(unknowns->SelectGroup(QStringLiteral("4950000777")));
    const std::string marked = "select count(*) from unknown_calls where wire = '4950000777' and is_marked = 1";
    onLock("request(h, 6, 0)");
    unknowns->acProcess->trigger();
    ASSERT_FALSE(bvxtest::Boxes::seen.isEmpty());
    EXPECT_EQ(bvxtest::Boxes::seen.last().Text,
              QStringLiteral("В текущий момент выполняется обработка, либо другой пользователь отмечает записи.\r\n"
                             "Повторите попытку позже"));
    EXPECT_EQ(scalar(c.get(), marked), "0");
    // Given back: the group is marked, and the console gives the lock back in its turn.
    onLock("release(h)");
    bvxtest::Boxes::seen.clear();
    ASSERT_TRUE(unknowns->SelectGroup(QStringLiteral("4950000777")));
    unknowns->acProcess->trigger();
    EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty()) << bvxtest::Boxes::seen.value(0).Text.toStdString();
    // Committed: another session sees the marks, and the console holds no transaction.
    EXPECT_NE(scalar(c.get(), marked), "0");
    EXPECT_FALSE(dm->DBConnection()->InTransaction());
    EXPECT_TRUE(unknowns->FProcessLockHandle.isEmpty());
    onLock("request(h, 6, 0)");
    onLock("release(h)");
    ASSERT_TRUE(unknowns->SelectGroup(QStringLiteral("4950000777")));
    unknowns->acCancelProcess->trigger();
    EXPECT_EQ(scalar(c.get(), marked), "0");
    bvxtest::exec(c.get(), "delete from global_params where param_code = 'j_process_unknown_use_lock_table'");
    bvxtest::exec(c.get(), "delete from unknown_calls where wire = '4950000777'");
    TbvxGlobalParams::Reset();
}

TEST_F(BillingMainWindow, ResourcesAreCreatedInTheChosenGroupWithTheNamesOfTheUnratedGroupsChosen)
{
    bvxtest::SinkGuard sink(IDOK);
    bvxtest::exec(c.get(), "insert into unknown_calls (call_dt, source_id, service_class, wire, phone, value, reason) "
                           "values ('2026-10-16 10:00', 201, 'T', '4950000888', '74950000000', 10, "
                           "'Ресурс не найден у источника')");
    window->ShowPage(window->acUnknowns);
    TframeUnknowns *unknowns = window->frameUnknowns;
    unknowns->edDateFrom->setDate(QDate(2026, 10, 1));
    unknowns->Refresh();
    ASSERT_TRUE(unknowns->SetReason(QStringLiteral("Ресурс не найден у источника")));
    ASSERT_TRUE(unknowns->SelectGroup(QStringLiteral("4950000888")));
    QStringList classes, names;
    qint64 offered = -1;
    window->AskServiceGroup = [&](const TSrvGroupChoice &C, qint64 &Id) {
        classes << C.ServiceClasses;
        offered = C.SelectedId;
        Id = 2;
        return true;
    };
    window->ExecCard = [&](QDialog *D) {
        auto *card = dynamic_cast<TfrmClientWire *>(D);
        EXPECT_TRUE(card);
        if (card)
            names = card->_WireNames;
        return int(QDialog::Rejected);
    };
    window->acCreateWires->trigger();
    EXPECT_EQ(classes, QStringList{QStringLiteral("T")});
    EXPECT_EQ(names, QStringList{QStringLiteral("4950000888")});
    EXPECT_EQ(offered, 0);
    // Left without saving: no resource; from the console both classes and the last group are offered.
    EXPECT_EQ(scalar(c.get(), "select count(*) from client_wires where name = '4950000888'"), "0");
    window->ShowPage(window->acStart);
    names.clear();
    window->acCreateWires->trigger();
    EXPECT_EQ(classes.last(), QStringLiteral("TI"));
    EXPECT_EQ(offered, 2);
    EXPECT_TRUE(names.isEmpty());
    bvxtest::exec(c.get(), "delete from unknown_calls where wire = '4950000888'");
}

// After closed resources the program's check collects each kind's traffic and unknowns silently, in
// the order services, resources, groups, then asks once in its own words; cancelled, it says no.
TEST_F(BillingMainWindow, TheClosedResourcesCheckCollectsEachKindThenAsksOnce)
{
    QStringList calls;
    bool answer = false;
    const TClosedResourcesRebill saved = ClosedResourcesRebill();
    ClosedResourcesRebill() = [&](QObject *, TClosedRebillEntity E, TClosedRebillObject O, bool Ask, const QString &M) {
        calls << QStringLiteral("%1/%2/%3/%4").arg(int(E)).arg(int(O)).arg(Ask ? 1 : 0).arg(M.isEmpty() ? 0 : 1);
        if (Ask) {
            EXPECT_EQ(M, QStringLiteral("Найден трафик для перетарификации (или обработки в неизвестных). Вы можете его "
                                        "обработать или запустить обработку позже (в приложении bxBilling)."));
        }
        return !Ask || answer;
    };
    EXPECT_FALSE(dm->CheckClosedResources(nullptr, {TDM::rtSrvGroup, TDM::rtService}));
    EXPECT_EQ(calls, (QStringList{"0/0/0/0", "0/1/0/0", "2/0/0/0", "2/1/0/0", "3/2/1/1"}));
    calls.clear();
    answer = true;
    EXPECT_TRUE(dm->CheckClosedResources(nullptr, {TDM::rtWire}));
    EXPECT_EQ(calls, (QStringList{"1/0/0/0", "1/1/0/0", "3/2/1/1"}));
    calls.clear();
    EXPECT_TRUE(dm->CheckClosedResources(nullptr, {}));
    EXPECT_TRUE(calls.isEmpty()) << "nothing closed, nothing asked";
    ClosedResourcesRebill() = saved;
}

TEST_F(BillingMainWindow, TheMenusCarryTheProgramsItemsInOrderAndTheAboutBoxItsFourLines)
{
    const auto items = [this](const QString &AMenu) {
        QStringList out;
        for (QAction *m : window->menuBar()->actions())
            if (m->text() == AMenu && m->menu())
                for (QAction *a : m->menu()->actions())
                    out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out.join(u'|');
    };
    EXPECT_EQ(items(QStringLiteral("&Файл")), QStringLiteral("Переподключение...|&Смена пароля...|-|Запуск|-|&Выход"));
    EXPECT_EQ(items(QStringLiteral("&Вид")),
              QStringLiteral("&Настройки...|-|&Обновить|О&бновить справочники|-|О&формление|Сворачивать в системный лоток"));
    EXPECT_TRUE(items(QStringLiteral("&Справочники")).startsWith(QStringLiteral("Справочники...|-|&Протоколы...")));
    EXPECT_TRUE(items(QStringLiteral("&Инструменты"))
                    .startsWith(QStringLiteral("Некорректные CDR...|Источники...|Файлы источников...|-|&Создать ресурсы...|&Все ресурсы...|Игнорируемые ресурсы...|-|"
                                               "Запустить коррекцию абон.платы|Запустить коррекцию счетов...|-|")));
    EXPECT_EQ(items(QStringLiteral("&?")),
              QStringLiteral("Задать вопрос службе ТП...|-|&Справка по программе...\tF1|&О программе|-|Datasets..."));
    // The report module's menu stands before the help.
    QStringList bar;
    for (QAction *m : window->menuBar()->actions())
        bar << m->text();
    EXPECT_EQ(bar.join(u'|'), QStringLiteral("&Файл|&Вид|&Справочники|&Инструменты|&Статистика|Отчеты|&?"));
    EXPECT_EQ(items(QStringLiteral("&Статистика")),
              QStringLiteral("Использование памяти таблицами|Сессии на сервере|Блокировки на сервере"));
    // The support page only where the installation names its site; the datasets only when debugging.
    EXPECT_FALSE(window->acSupport->isVisible());
    EXPECT_EQ(window->acDatasets->isVisible(), DM->DebugEnabled());

    const QStringList about = window->AboutLines();
    ASSERT_EQ(about.size(), 4);
    EXPECT_EQ(about.at(0), QStringLiteral("Пользователь: ") + dm->DBConnection()->User());
    EXPECT_TRUE(about.at(1).startsWith(QStringLiteral("Сервер: ")));
    EXPECT_TRUE(about.at(2).startsWith(QStringLiteral("Версия БД: ")));
    EXPECT_TRUE(about.at(3).startsWith(QStringLiteral("Ревизии (App / DB): ")));

    // The work date in the status bar, the day's name with it.
    window->UpdateWorkDate();
    ASSERT_TRUE(window->tbxStatusBar->Panel(3));
    EXPECT_TRUE(window->tbxStatusBar->Panel(3)->text().startsWith(
        DateTimeToQDateTime(DM->WorkDateTime()).toString(QStringLiteral("dd.MM.yyyy (")))) << window->tbxStatusBar->Panel(3)->text().toStdString();

    // Refreshing the references reads the page again with them.
    window->acRefreshAll->trigger();
    EXPECT_TRUE(window->frameStartBilling->JobItem(QStringLiteral("BILLING")));
    // The tray switch is kept for the next session.
    window->acMinimizeToTray->setChecked(true);
    window.reset();
    frmMain = nullptr;
    window = std::make_unique<TfrmMain>();
    frmMain = window.get();
    EXPECT_TRUE(window->acMinimizeToTray->isChecked());
    window->acMinimizeToTray->setChecked(false);
}

// The corrections from the tools menu: the months from the start of the billing period, the
// question, the run and its protocol; a declined question runs nothing.
TEST_F(BillingMainWindow, TheCorrectionsAskRunAndShowTheirProtocol)
{
    QList<TBillEdit::TLogRow> shown;
    int shows = 0;
    window->ShowBillLog = [&](const QList<TBillEdit::TLogRow> &ALog) {
        shown = ALog;
        ++shows;
    };
    const auto text = [&] {
        QStringList out;
        for (const TBillEdit::TLogRow &r : shown)
            out << QString(r.Level) + u'|' + r.Description;
        return out.join(u'\n');
    };
    // Without a start of the billing period the submenu is disabled and opens empty.
    bvxtest::exec(c.get(), "delete from global_params where param_code = 'begin_bill_date'");
    TbvxGlobalParams::Reset();
    window->ApplyFeatureSwitches();
    EXPECT_FALSE(window->smiPeriodicCorrection->isEnabled());
    window->FillPeriodicCorrectionMenu();
    EXPECT_TRUE(window->smiPeriodicCorrection->actions().isEmpty());

    bvxtest::exec(c.get(), "insert into global_params (param_code, value) values ('begin_bill_date', '05.11.2026')");
    TbvxGlobalParams::Reset();
    window->ApplyFeatureSwitches();
    EXPECT_TRUE(window->smiPeriodicCorrection->isEnabled());
    window->FillPeriodicCorrectionMenu();
    QStringList months;
    for (QAction *a : window->smiPeriodicCorrection->actions())
        months << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(months.join(u'|'), QStringLiteral("Ноябрь|Октябрь|Сентябрь|Август|Июль|Июнь"));

    QAction *november = window->smiPeriodicCorrection->actions().value(0);
    ASSERT_TRUE(november);
    {
        bvxtest::SinkGuard sink(IDCANCEL);
        november->trigger();
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_EQ(bvxtest::Boxes::seen.at(0).Text, QStringLiteral("Будет пересчитана абонентская плата за Ноябрь. Продолжить?"));
        EXPECT_EQ(shows, 0);
    }
    {
        bvxtest::SinkGuard sink(IDOK);
        november->trigger();
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1) << bvxtest::Boxes::seen.value(1).Text.toStdString();
        ASSERT_EQ(shows, 1);
        EXPECT_TRUE(text().contains(QStringLiteral("Абонентская плата за 11.2026 пересчитана"))) << text().toStdString();
    }
    // Committed: another session sees November's charges made by the plans.
    EXPECT_FALSE(dm->DBConnection()->InTransaction());

    // A document with a charge of its period that no document bills: the bill correction re-issues it.
    std::string service;
    const std::string bill = MakeCorrectableBill(service);
    {
        bvxtest::SinkGuard sink(IDCANCEL);
        window->acDoBillCorrection->trigger();
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_EQ(bvxtest::Boxes::seen.at(0).Text, QStringLiteral("Вы АБСОЛЮТНО уверены?"));
        EXPECT_EQ(bvxtest::Boxes::seen.at(0).Caption, QStringLiteral("Подтверждение"));
        EXPECT_EQ(shows, 1);
    }
    EXPECT_EQ(scalar(c.get(), "select count(*) from bills where storno_bill_id = " + bill), "0");
    const std::string storned = scalar(c.get(), "select count(*) from bills where storno_bill_id is not null");
    {
        bvxtest::SinkGuard sink(IDOK);
        window->acDoBillCorrection->trigger();
        ASSERT_EQ(shows, 2) << bvxtest::Boxes::seen.value(1).Text.toStdString();
        EXPECT_TRUE(text().contains(QStringLiteral("Коррекция счетов завершена"))) << text().toStdString();
    }
    // The charge is billed by a document of this run: this one re-issued, or another document
    // of the group and period re-issued before it that took the charge.
    const std::string billedBy = scalar(c.get(), "select coalesce(bill_id::text, '') from soper where service_id = "
                                                     + service + " and oper_dt = '2026-11-20'");
    ASSERT_FALSE(billedBy.empty()) << text().toStdString();
    bool logged = false;
    for (const TBillEdit::TLogRow &r : shown)
        logged = logged || std::to_string(r.BillId) == billedBy;
    EXPECT_TRUE(logged) << text().toStdString();
    EXPECT_GT(std::stoi(scalar(c.get(), "select count(*) from bills where storno_bill_id is not null")), std::stoi(storned));
    EXPECT_TRUE(text().contains(QStringLiteral("0|Коррекция документа"))) << text().toStdString();
}

// The pages and items that follow the features and parameters of the installation.
TEST_F(BillingMainWindow, TheRadiusPageIPPoolsAndTemplatesFollowTheFeaturesAndTheTexTemplatesParameter)
{
    const bool radius = TbvxFeatures::IsFeatureEnabled(QStringLiteral("RADIUS_SERVER"));
    EXPECT_EQ(window->acRADSessions->isVisible(), radius);
    EXPECT_EQ(window->acIPPoolNames->isVisible(),
              radius && TbvxFeatures::IsFeatureEnabled(QStringLiteral("IP_POOL_NAMES")));
    EXPECT_EQ(window->acDocTemplates->isVisible(), TbvxGlobalParams::GetBoolean(QStringLiteral("Tex_templates"), false));
    EXPECT_EQ(window->smiPeriodicCorrection->menuAction()->isVisible(), TbvxFeatures::IsFeatureEnabled(QStringLiteral("ABON")));
    window->ShowPage(window->acRADSessions);
    EXPECT_EQ(window->nbPages->currentWidget(), window->frameRADSessions);
    EXPECT_EQ(window->lbPageCaption->text(), QStringLiteral("RADIUS"));
    EXPECT_TRUE(window->acRADSessions->isChecked());
    window->RefreshCurrent();
    // The theme chooser lists the styles, the current one checked.
    emit window->smiThemes->aboutToShow();
    int checked = 0;
    for (QAction *a : window->smiThemes->actions())
        checked += a->isChecked() ? 1 : 0;
    EXPECT_FALSE(window->smiThemes->actions().isEmpty());
    EXPECT_EQ(checked, 1);
}

TEST_F(BillingMainWindow, BillingMainWindowShot)
{
    Start(QStringLiteral("BILLING"));
    window->frameStartBilling->SelectJob(QStringLiteral("BILLING"));
    QApplication::processEvents();
    bvxtest::SaveShot(window.get(), QStringLiteral("billing_main_window"));
    bvxtest::SaveShot(window->frameStartBilling, QStringLiteral("billing_job_console"));
    onDialog = [](QDialog *D) { bvxtest::SaveShot(D, QStringLiteral("billing_job_state")); };
    window->frameStartBilling->ShowInfo();
    onDialog = nullptr;

    window->ShowPage(window->acUnknowns);
    window->frameUnknowns->Refresh();
    QApplication::processEvents();
    bvxtest::SaveShot(window.get(), QStringLiteral("billing_unknowns_summary"));
    window->frameUnknowns->SetReason(QStringLiteral("Ресурс не найден у источника"));
    window->frameUnknowns->chkBySource->setChecked(true);
    window->frameUnknowns->SelectGroup(QStringLiteral("4959999999"));
    QApplication::processEvents();
    bvxtest::SaveShot(window->frameUnknowns, QStringLiteral("billing_unknowns_by_resource"));

    TframeBrokenCDRs *broken = ShowBrokenCDRs(window.get(), CurrentDBConnection());
    broken->SetPeriod(QDate(2000, 1, 1), QDate(2100, 1, 1));
    broken->Refresh();
    QApplication::processEvents();
    bvxtest::SaveShot(broken, QStringLiteral("billing_broken_cdrs"));
    broken->close();

    // The protocol of a correction: November's periodic charges, then the documents.
    QString shot;
    window->ShowBillLog = [&](const QList<TBillEdit::TLogRow> &ALog) {
        TfrmCreationProtocol d(TBillEdit::CreationProtocolHTML(ALog, false, &TfrmCreationProtocol::LevelImage),
                               window.get());
        d.show();
        QApplication::processEvents();
        if (!shot.isEmpty())
            bvxtest::SaveShot(&d, shot);
    };
    bvxtest::SinkGuard sink(IDOK);
    shot = QStringLiteral("billing_periodic_correction_protocol");
    EXPECT_TRUE(window->DoPeriodicCorrection(QDate(2026, 11, 1)));
    std::string service;
    MakeCorrectableBill(service);
    shot = QStringLiteral("billing_bill_correction_protocol");
    EXPECT_TRUE(window->DoBillCorrection());
}
