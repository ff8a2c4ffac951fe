// bxAdmin's server pages over the test cluster: the administrator cancels a long query of
// another session, stops a backend from the processes page, runs an allowed host command,
// aligns a sequence, imports a CSV file into an import table and keeps list types whose lookups
// the server checks; shows the event page and the server's locks and sessions; with a shot of each
// page.
#include <gtest/gtest.h>

#include "main_window.h"
#include "list_types_frame.h"
#include "import_tables_dialog.h"
#include "server_pages.h"

#include "dbtools/dba_locks.h"
#include "dbtools/events_frame.h"

#include "base/global_config.h"
#include "base/message_sink.h"
#include "base/progress_manager.h"
#include "ground/exceptions.h"
#include "message_boxes.h"
#include "ui/message_dialog.h"
#include "private_home.h"
#include "shots.h"
#include "staff_fixture.h"
#include "temp_files.h"
#include "test_connection.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>

#include <QTest>

#include <QProcess>

#include <xlsxwriter.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

using namespace bvxtest;

namespace {

const char *kPass = "Pages-pass-1";

struct TSetup {
    std::string admin, oper, app;
};

const TSetup &Setup()
{
    static TSetup s = [] {
        TSetup r{roleName("sp_admin"), roleName("sp_oper"), {}};
        PGconnPtr su = connectTestDb();
        createRole(su.get(), r.admin, kPass);
        createRole(su.get(), r.oper, kPass);
        exec(su.get(), "grant brovix_shell, brovix_admin to \"" + r.admin + "\"");
        const std::string group =
            scalar(su.get(), "insert into personal_groups (name) values ('Админы-sp') returning personal_group_id");
        addPerson(su.get(), r.admin, "Админов", std::stoi(group));
        addPerson(su.get(), r.oper, "Операторов");
        r.app = scalar(su.get(), "select application_id from applications where name = 'Brovix3.Admin'");
        exec(su.get(), "insert into app_sec (application_id, personal_group_id, obj_id, verb, permission) "
                       "select null, " + group + ", o.obj_id, v, 1 from app_sec_objects o "
                       "cross join regexp_split_to_table(o.verbs, '') v where o.application_id is null "
                       "and o.obj_code in ('$processes', 'user_sessions', '$server_commands', '$sequences', "
                       "'$import_tables', 'personal', 'list_type_codes', 'dba_locks')");
        return r;
    }();
    return s;
}

std::unique_ptr<TbvxOraConnection> AdminConn()
{
    auto c = makeIdleConn();
    c->SetUser(QString::fromStdString(Setup().admin));
    c->SetPassword(QString::fromLatin1(kPass));
    c->Connect();
    execute(*c, QStringLiteral("call reg_session_info('', %1, '')").arg(QString::fromStdString(Setup().app)));
    c->Commit();
    return c;
}

// The stop confirmations: answered OK with the "Принудительно" box as the test sets it.
struct TStopAnswer {
    static inline bool forced = false;
    static inline QList<TMessageBoxRequest> seen;
    static int sink(TMessageBoxRequest &r)
    {
        seen << r;
        if (r.CheckBoxVisible)
            r.CheckBoxChecked = forced;
        return r.CheckBoxVisible ? mrOk : IDOK;
    }
};

struct TStopGuard {
    TMessageBoxHandler old;
    TMessageSink oldSink;
    explicit TStopGuard(bool AForced)
        : old(SetMessageBoxHandler(&TStopAnswer::sink)), oldSink(SetMessageSink(&TStopAnswer::sink))
    {
        TStopAnswer::forced = AForced;
        TStopAnswer::seen.clear();
    }
    ~TStopGuard()
    {
        SetMessageBoxHandler(old);
        SetMessageSink(oldSink);
    }
};

// A statement of the operator running in the background.
struct TLongQuery {
    PGconnPtr conn = loginAs(Setup().oper, kPass);
    TLongQuery()
    {
        PQsendQuery(conn.get(), "select pg_sleep(30)");
        PGconnPtr su = connectTestDb();
        for (int i = 0; i < 200; ++i) {
            if (scalar(su.get(), "select count(*) from pg_stat_activity where state = 'active' and pid = "
                                     + std::to_string(PQbackendPID(conn.get())))
                == "1")
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    qint64 Pid() const { return PQbackendPID(conn.get()); }
    std::string Wait()
    {
        std::string state = "ok";
        while (PGresult *r = PQgetResult(conn.get())) {
            if (PQresultStatus(r) == PGRES_FATAL_ERROR)
                state = PQresultErrorField(r, PG_DIAG_SQLSTATE) ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : "?";
            PQclear(r);
        }
        return state;
    }
};

QTreeWidgetItem *RowOf(QTreeWidget *AGrid, int AColumn, const QString &AText)
{
    for (QTreeWidgetItemIterator it(AGrid); *it; ++it)
        if ((*it)->text(AColumn) == AText)
            return *it;
    return nullptr;
}

} // namespace

TEST(AdminServerPages, SessionsPageStopsIdleAndBusySessionsShot)
{
    auto db = AdminConn();
    TLongQuery q;
    PGconnPtr idle = loginAs(::Setup().oper, kPass);
    ASSERT_TRUE(idle);
    const qint64 idlePid = PQbackendPID(idle.get());
    // the address the program gives of itself shows beside the one the server saw
    execute(*db, QStringLiteral("call reg_session_info('192.168.7.15', %1, '')").arg(QString::fromStdString(::Setup().app)));
    db->Commit();
    TfrmMain main(db.get());
    main.resize(1100, 600);
    main.show();
    TframeAllSessions *page = main.SessionsPage();
    main.acmSessions->trigger();
    EXPECT_EQ(main.Notebook1->currentWidget(), page);
    EXPECT_EQ(main.TBXLabelItem1->text(), QStringLiteral("Сессии пользователей"));

    // Background processes are hidden until asked for, and shown grey; the system's side
    // sessions with a login of their own too.
    PGconnPtr side = connectTestDb();
    bvxtest::exec(side.get(), "select bvx_dblink.dblink_connect_u('side', format('host=%s port=%s dbname=%L "
                              "user=brovix_job_agent application_name=bvx_jobs', split_part(current_setting("
                              "'unix_socket_directories'), ',', 1), current_setting('port'), current_database()))");
    const qint64 sidePid = std::stoll(bvxtest::scalar(
        side.get(), "select p from bvx_dblink.dblink('side', 'select pg_backend_pid()') as t(p integer)"));
    page->Refresh();
    EXPECT_TRUE(page->acHideBGSessions->isChecked());
    EXPECT_FALSE(page->GoToSpid(sidePid));
    for (int i = 0; i < page->vstActive->topLevelItemCount(); ++i)
        EXPECT_NE(page->Sessions().at(page->vstActive->topLevelItem(i)->data(0, Qt::UserRole).toInt()).Type,
                  QStringLiteral("BACKGROUND"))
            << page->vstActive->topLevelItem(i)->text(8).toStdString();
    EXPECT_FALSE(RowOf(page->vstActive, 8, QStringLiteral("checkpointer")));
    page->acHideBGSessions->trigger();
    QTreeWidgetItem *bg = RowOf(page->vstActive, 8, QStringLiteral("checkpointer"));
    ASSERT_TRUE(bg);
    EXPECT_EQ(bg->foreground(0).color(), QColor(0x80, 0x80, 0x80));
    EXPECT_TRUE(page->GoToSpid(sidePid));
    page->acHideBGSessions->trigger();
    side.reset();

    // The own session is blue and cannot be stopped.
    const qint64 ownPid = db->Select(QStringLiteral("select pg_backend_pid()"), QVariantList{}).toLongLong();
    ASSERT_TRUE(page->GoToSpid(ownPid));
    EXPECT_EQ(page->vstActive->currentItem()->foreground(0).color(), QColor(0x00, 0x00, 0xFF));
    EXPECT_FALSE(page->acKillSession->isEnabled());
    EXPECT_EQ(page->vstActive->currentItem()->text(11), QStringLiteral("192.168.7.15"));

    ASSERT_TRUE(page->GoToSpid(idlePid));
    page->vstActive->currentItem()->setSelected(true);
    EXPECT_TRUE(page->acKillSession->isEnabled());
    SaveShot(&main, QStringLiteral("AdminSessionsPageShot"));
    {
        // A plain stop of an idle session ends it: nothing more to say than the question.
        TStopGuard answer(false);
        page->StopSelected();
        ASSERT_EQ(TStopAnswer::seen.size(), 1);
        EXPECT_EQ(TStopAnswer::seen[0].Text, QStringLiteral("Остановить выбранные сессии?"));
    }
    EXPECT_NE(failure(idle.get(), "select 1").first, "");
    EXPECT_EQ(PQstatus(idle.get()), CONNECTION_BAD);
    EXPECT_FALSE(page->GoToSpid(idlePid)); // gone from the list
    // The stop is in the event log under a named type.
    EXPECT_EQ(bvxtest::scalar(connectTestDb().get(),
                              "select t.description from event_log l join event_types t using (event_code) "
                              "where l.event_code = 'STOP_SESSION' order by l.event_log_id desc limit 1"),
              "Остановка сессии пользователя");

    // Own and other sessions selected together with "Принудительно": only the other one ends.
    page->vstActive->clearSelection();
    ASSERT_TRUE(page->GoToSpid(ownPid));
    page->vstActive->currentItem()->setSelected(true);
    ASSERT_TRUE(page->GoToSpid(q.Pid()));
    page->vstActive->currentItem()->setSelected(true);
    {
        TStopGuard answer(true);
        page->StopSelected();
    }
    EXPECT_EQ(failure(q.conn.get(), "select 1").first, "?");
    EXPECT_EQ(db->Select(QStringLiteral("select 1"), QVariantList{}).toInt(), 1);

    // The history: only sessions still running while "Только активные сессии" is checked.
    page->PageControl->setCurrentIndex(1);
    page->RefreshHistory();
    EXPECT_GT(page->vstHistory->topLevelItemCount(), 0);
    EXPECT_FALSE(page->edFrom->isEnabled());
    QTreeWidgetItem *own = RowOf(page->vstHistory, 11, QStringLiteral("192.168.7.15"));
    ASSERT_TRUE(own);
    EXPECT_TRUE(own->text(1).isEmpty()) << "a running session has no end";
    EXPECT_EQ(page->vstHistory->headerItem()->toolTip(1),
              QStringLiteral("Дата завершения сессии (указана, если сессия была завершена корректно)"));
    SaveShot(&main, QStringLiteral("AdminSessionsHistoryShot"));
}

TEST(AdminServerPages, ProcessesPageStopsABackendAndNeverTheServerShot)
{
    auto db = AdminConn();
    TLongQuery q;
    TfrmMain main(db.get());
    main.resize(1100, 600);
    main.show();
    TframeProcesses *page = main.ProcessesPage();
    main.acmProcesses->trigger();
    ASSERT_FALSE(page->Rows().isEmpty());
    const qint64 ownPid = db->Select(QStringLiteral("select pg_backend_pid()"), QVariantList{}).toLongLong();
    ASSERT_TRUE(page->GoToProcess(ownPid));
    EXPECT_EQ(page->vstProcesses->currentItem()->foreground(0).color(), QColor(0x00, 0x00, 0xFF));
    EXPECT_FALSE(page->GoToProcess(999999999));
    EXPECT_EQ(page->CurrentPid(), ownPid); // the current row stays

    // Only the cluster's processes: not this test program, nor another process of the host,
    // which no stop reaches.
    EXPECT_FALSE(page->GoToProcess(QCoreApplication::applicationPid()));
    QProcess sleeper;
    sleeper.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(sleeper.waitForStarted());
    page->Refresh();
    EXPECT_FALSE(page->GoToProcess(sleeper.processId()));
    const QList<TStopResult> outside = TServerTools::StopProcesses(db.get(), {sleeper.processId()}, true);
    ASSERT_EQ(outside.size(), 1);
    EXPECT_EQ(outside[0].Result, QStringLiteral("Отказано: процесс не принадлежит серверу БД"));
    EXPECT_FALSE(sleeper.waitForFinished(300)) << "the host's other process runs on";
    sleeper.kill();
    sleeper.waitForFinished();
    ASSERT_TRUE(page->GoToProcess(ownPid));

    // Only known processes: a flat list; without users the choice is off.
    page->acOnlySessions->trigger();
    EXPECT_FALSE(page->acAsTree->isEnabled());
    EXPECT_TRUE(page->GoToProcess(ownPid));
    page->acUsers->trigger();
    EXPECT_FALSE(page->acOnlySessions->isEnabled());
    EXPECT_FALSE(page->acGoToSession->isVisible());
    page->acUsers->trigger();
    page->acOnlySessions->trigger();

    // The program session of a process leads to the sessions page.
    ASSERT_TRUE(page->GoToProcess(ownPid));
    EXPECT_TRUE(page->acGoToSession->isEnabled());
    SaveShot(&main, QStringLiteral("AdminProcessesPageShot"));

    // The postmaster and the own backend selected with the operator's backend: only that one ends.
    QTreeWidgetItem *backend = RowOf(page->vstProcesses, 1, QString::number(q.Pid()));
    ASSERT_TRUE(backend);
    QTreeWidgetItem *postmaster = RowOf(page->vstProcesses, 1, backend->text(2));
    ASSERT_TRUE(postmaster);
    page->vstProcesses->clearSelection();
    for (QTreeWidgetItem *i : {backend, postmaster, RowOf(page->vstProcesses, 1, QString::number(ownPid))})
        i->setSelected(true);
    {
        TStopGuard answer(true);
        page->StopSelected();
        ASSERT_EQ(TStopAnswer::seen.size(), 2); // the question, then what was refused
        EXPECT_TRUE(TStopAnswer::seen[1].Text.contains(QStringLiteral("главный процесс сервера БД")));
        EXPECT_TRUE(TStopAnswer::seen[1].Text.contains(QStringLiteral("процесс этой программы")));
    }
    EXPECT_NE(q.Wait(), "ok");
    EXPECT_EQ(db->Select(QStringLiteral("select 1"), QVariantList{}).toInt(), 1);
    main.GoToSession(TServerTools::OwnSessionId(db.get()));
    EXPECT_EQ(main.Notebook1->currentWidget(), main.SessionsPage());
}

TEST(AdminServerPages, CommandConsoleRunsAllowedCommandsShot)
{
    auto db = AdminConn();
    TfrmMain main(db.get());
    main.resize(900, 500);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    // The console is on no toolbar or menu; its shortcut opens it for who may run commands.
    for (QObject *o : main.acmCommand->associatedObjects())
        EXPECT_EQ(o, &main) << o->metaObject()->className();
    ASSERT_TRUE(main.acmCommand->isEnabled());
    QTest::keyClick(&main, Qt::Key_F11, Qt::ControlModifier | Qt::ShiftModifier);
    TframeCommand *page = main.CommandPage();
    ASSERT_EQ(main.Notebook1->currentWidget(), page);
    EXPECT_EQ(main.TBXLabelItem1->text(), QStringLiteral("Выполнение команд на сервере"));
    page->cmbCmd->setCurrentText(QStringLiteral("echo \"Привет; мир\" $(id)"));
    page->Run();
    EXPECT_EQ(page->reResult->toPlainText(), QStringLiteral("Привет; мир $(id)\n"));
    page->cmbCmd->setCurrentText(QStringLiteral("ls -l /"));
    page->Run();
    EXPECT_EQ(page->History().first(), QStringLiteral("ls -l /"));
    // A repeated command moves to the top.
    page->cmbCmd->setCurrentText(QStringLiteral("echo \"Привет; мир\" $(id)"));
    page->Run();
    EXPECT_EQ(page->History(), (QStringList{QStringLiteral("echo \"Привет; мир\" $(id)"), QStringLiteral("ls -l /")}));
    // Another code page shows the same output again without running it.
    const QByteArray raw = page->RawOutput();
    page->cmbCodePage->setCurrentText(QStringLiteral("koi8-r"));
    EXPECT_EQ(page->RawOutput(), raw);
    EXPECT_NE(page->reResult->toPlainText(), QStringLiteral("Привет; мир $(id)\n"));
    page->cmbCodePage->setCurrentText(QStringLiteral("utf8"));
    SaveShot(&main, QStringLiteral("AdminCommandPageShot"));
    // A command outside the list is refused by the server and leaves the history.
    page->cmbCmd->setCurrentText(QStringLiteral("sh -c id"));
    EXPECT_THROW(page->Run(), std::exception);
    EXPECT_EQ(page->History().size(), 2);
    // Without the right the shortcut does nothing.
    auto oper = makeIdleConn();
    oper->SetUser(QString::fromStdString(::Setup().oper));
    oper->SetPassword(QString::fromLatin1(kPass));
    oper->Connect();
    TfrmMain other(oper.get());
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_FALSE(other.acmCommand->isEnabled());
    QTest::keyClick(&other, Qt::Key_F11, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(other.Notebook1->currentWidget(), other.StaffPage());
}

namespace {
class TSilentWait : public IWaitProcWindow
{
public:
    void ShowWindow() override {}
    void HideWindow() override {}
    void SetWindowCaption(const QString &) override {}
    void SetStatusText(const QString &) override {}
};

// The pids of the host's processes whose command line holds Text.
QList<qint64> ProcessesWith(const QString &Text)
{
    QList<qint64> Out;
    QProcess P;
    P.start(QStringLiteral("pgrep"), {QStringLiteral("-f"), Text});
    P.waitForFinished(5000);
    for (const QByteArray &L : P.readAllStandardOutput().split('\n'))
        if (!L.trimmed().isEmpty())
            Out << L.trimmed().toLongLong();
    return Out;
}
} // namespace

TEST(AdminServerPages, TheWaitWindowsBreakEndsTheConsoleCommandOnTheHost)
{
    // A program deaf to the interrupt that cancels a statement: only ending it stops the call.
    PGconnPtr su = connectTestDb();
    scalar(su.get(), "insert into brovix.host_commands (command, path) values ('bxt_sh', '/bin/sh') "
                     "on conflict do nothing returning command");
    struct TDrop
    {
        PGconn *Su;
        ~TDrop() { scalar(Su, "delete from brovix.host_commands where command = 'bxt_sh' returning command"); }
    } Drop{su.get()};
    auto db = AdminConn();
    TframeCommand page(db.get());
    const QString Marker = QStringLiteral("bxt_break_%1").arg(QCoreApplication::applicationPid());
    PrgsMngr().SetWaitWindowFactory([](TPrgsMngr &) { return std::make_unique<TSilentWait>(); });
    std::atomic<bool> Done{false}, Rescued{false};
    std::thread User([&] {
        while (!Done && !PrgsMngr().WindowShown())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(600)); // the button is enabled after 500 ms
        PrgsMngr().RefreshWaitWindow();
        PrgsMngr().BreakPressed();
        // A statement cancelled alone waits for its program: end it here, and fail.
        for (int I = 0; I < 400 && !Done; ++I)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!Done)
            for (qint64 Pid : ProcessesWith(Marker)) {
                Rescued = true;
                QProcess::execute(QStringLiteral("pkill"), {QStringLiteral("-TERM"), QStringLiteral("-P"), QString::number(Pid)});
                ::kill(pid_t(Pid), SIGTERM);
            }
    });
    page.cmbCmd->setCurrentText(QStringLiteral("bxt_sh -c \"trap '' INT; sleep 60; : ") + Marker + u'"');
    EXPECT_THROW(page.Run(), EProgressCanceled);
    Done = true;
    User.join();
    PrgsMngr().SetWaitWindowFactory({});
    EXPECT_FALSE(Rescued) << "the break left the command running";
    EXPECT_TRUE(ProcessesWith(Marker).isEmpty());
    EXPECT_TRUE(page.History().isEmpty()) << "a broken command joins no history";
    // The session goes on.
    page.cmbCmd->setCurrentText(QStringLiteral("echo after"));
    page.Run();
    EXPECT_EQ(page.reResult->toPlainText(), QStringLiteral("after\n"));
}

TEST(AdminServerPages, SequencesDialogAlignsOnConfirmationShot)
{
    PGconnPtr su = connectTestDb();
    exec(su.get(), "set role brovix_owner");
    exec(su.get(), "create sequence brovix.sp_seq; create table brovix.sp_keys (id bigint); "
                   "insert into brovix.sp_keys values (41); create sequence brovix.sp_ahead_seq start 100; "
                   "grant select on brovix.sp_keys to brovix_staff");
    auto db = AdminConn();
    const QList<TSequencePair> pairs{{QStringLiteral("sp_keys"), QStringLiteral("id"), QStringLiteral("sp_seq")},
                                     {QStringLiteral("sp_keys"), QStringLiteral("id"), QStringLiteral("sp_ahead_seq")},
                                     {QStringLiteral("sp_gone"), QStringLiteral("id"), QStringLiteral("sp_seq")}};
    TfrmSequences dlg(db.get(), pairs);
    QList<QString> asked;
    dlg.OnConfirm = [&](const TSequencePair &P, const TSequenceState &S) {
        asked << QStringLiteral("%1 %2 %3").arg(P.Sequence).arg(S.Next).arg(S.Max + 1);
        return true;
    };
    dlg.TntCheckBox1->setChecked(true);
    dlg.TntCheckBox2->setChecked(true);
    dlg.show();
    dlg.Check();
    EXPECT_EQ(asked, QList<QString>{QStringLiteral("sp_seq 1 42")});
    EXPECT_EQ(dlg.mmLog->toPlainText(),
              QStringLiteral("sp_keys.sp_seq: 1\n- id: 41\n--- adjust 1 -> 42\n--- next 42\n"
                             "Ошибка выполнения запроса: Не найден объект sp_gone.id"));
    EXPECT_EQ(scalar(su.get(), "select nextval('brovix.sp_seq')"), "42");
    EXPECT_EQ(scalar(su.get(), "select nextval('brovix.sp_ahead_seq')"), "100"); // untouched, no value taken
    EXPECT_TRUE(dlg.btCheck->isEnabled());
    EXPECT_FALSE(dlg.btStop->isEnabled());
    SaveShot(&dlg, QStringLiteral("AdminSequencesShot"));
}

// The question is the window's own, captioned "Выравнивание"; No leaves the sequence untouched
// (the check reads it without taking a value).
TEST(AdminServerPages, SequencesDialogAsksBeforeAligningAndNoKeepsTheSequence)
{
    PGconnPtr su = connectTestDb();
    exec(su.get(), "set role brovix_owner");
    exec(su.get(), "create sequence brovix.sq_no_seq; create table brovix.sq_no_keys (id bigint); "
                   "insert into brovix.sq_no_keys values (7); grant select on brovix.sq_no_keys to brovix_staff");
    auto db = AdminConn();
    TfrmSequences dlg(db.get(), {{QStringLiteral("sq_no_keys"), QStringLiteral("id"), QStringLiteral("sq_no_seq")}});
    dlg.TntCheckBox1->setChecked(true);
    SinkGuard boxes(IDNO);
    dlg.Check();
    ASSERT_EQ(Boxes::seen.size(), 1);
    EXPECT_EQ(Boxes::seen[0].Caption, QStringLiteral("Выравнивание"));
    EXPECT_EQ(Boxes::seen[0].Text, QStringLiteral("Выровнять sq_no_seq (1->8)"));
    EXPECT_EQ(scalar(su.get(), "select nextval('brovix.sq_no_seq')"), "1");
}

// The two zone tables of the import and a new one the dialog creates.
QList<TImportTableDef> ZoneTables(const QString &ACaption = QStringLiteral("Тарифные зоны"))
{
    return {{QStringLiteral("tmp_mgr_zones"), ACaption,
             {{QStringLiteral("import_zone_id"), u'I'}, {QStringLiteral("brovix_zone_id"), u'I'}, {QStringLiteral("code"), u'S'},
              {QStringLiteral("name"), u'S'}, {QStringLiteral("cost"), u'N'}, {QStringLiteral("begin_date"), u'D'}},
             {QStringLiteral("import_zone_id"), QStringLiteral("code"), QStringLiteral("name"), QStringLiteral("cost"),
              QStringLiteral("begin_date")}},
            {QStringLiteral("tmp_mgr_zones_phone_codes"), QStringLiteral("Связь Тарифных зон с Кодами направлений"),
             {{QStringLiteral("zone_id"), u'I'}, {QStringLiteral("phone_code"), u'S'}},
             {QStringLiteral("zone_id"), QStringLiteral("phone_code")}},
            {QStringLiteral("tmp_mgr_sp_new"), QStringLiteral("Новая"),
             {{QStringLiteral("import_id"), u'I'}, {QStringLiteral("code"), u'S'}, {QStringLiteral("cost"), u'N'},
              {QStringLiteral("on_date"), u'D'}},
             {QStringLiteral("import_id"), QStringLiteral("code"), QStringLiteral("cost"), QStringLiteral("on_date")}}};
}

// (file field, imported) of a target column in the mapping grid.
QString Mapped(const TfrmImportTables &ADlg, const QString &AColumn)
{
    for (int r = 0; r < ADlg.frameFields->rowCount(); ++r)
        if (ADlg.frameFields->item(r, TfrmImportData::colField)->data(Qt::UserRole).toString() == AColumn)
            return ADlg.frameFields->item(r, TfrmImportData::colFileField)->text()
                   + (ADlg.frameFields->item(r, TfrmImportData::colImport)->checkState() == Qt::Checked ? QStringLiteral("+")
                                                                                                     : QStringLiteral("-"));
    return QStringLiteral("(none)");
}

const QByteArray kZonesCsv = "zone_id;code;name;cost\n1;MSK;\"Москва; центр\";1.5\n2;SPB;Петербург;\n3;NSK;Новосибирск;0.333333\n";

TEST(AdminServerPages, ImportDialogLoadsACsvFileIntoTheTableItsNameChoosesShot)
{
    auto db = AdminConn();
    PGconnPtr su = connectTestDb();
    exec(su.get(), "delete from import_templates where table_name = 'TfrmImportTables'; delete from brovix.tmp_mgr_zones; "
                   "insert into brovix.tmp_mgr_zones (code) values ('OLD')");
    QTemporaryDir dir;
    TfrmImportTables dlg(db.get(), ZoneTables());
    dlg.show();
    dlg.cmbCharset->setCurrentIndex(2); // UTF-8
    dlg.edHeaderInLine->setValue(1);
    // The file's name chooses the table: the longest name it holds; a name of no table keeps the choice.
    const struct {
        const char *File, *Table;
    } names[] = {{"zones_phone_codes.csv", "tmp_mgr_zones_phone_codes"}, {"import.csv", "tmp_mgr_zones_phone_codes"},
                 {"ZONES.TXT", "tmp_mgr_zones"}, {"import.csv", "tmp_mgr_zones"}};
    for (const auto &n : names) {
        dlg.LoadFile(WriteTempFile(dir, QString::fromLatin1(n.File), kZonesCsv));
        EXPECT_EQ(dlg.Destination(), QString::fromLatin1(n.Table)) << n.File;
    }
    EXPECT_EQ(dlg.TmpMgrNameTable(), QStringLiteral("tmp_mgr_zones (Тарифные зоны)"));
    // Columns read the file column of their name, "import_" ones without the prefix; "brovix_" ones are not offered.
    EXPECT_EQ(Mapped(dlg, QStringLiteral("import_zone_id")), QStringLiteral("zone_id+"));
    EXPECT_EQ(Mapped(dlg, QStringLiteral("cost")), QStringLiteral("cost+"));
    EXPECT_EQ(Mapped(dlg, QStringLiteral("begin_date")), QStringLiteral("-"));
    EXPECT_EQ(Mapped(dlg, QStringLiteral("brovix_zone_id")), QStringLiteral("(none)"));

    int asked = 0;
    QString question;
    dlg.OnAskDelete = [&](const QString &Q) {
        ++asked;
        question = Q;
        return IDCANCEL;
    };
    dlg.chkDeleteBeforeImport->setChecked(true);
    // Without a destination neither the preview nor the import runs.
    dlg.SetTmpMgrNameTable(QString());
    for (bool preview : {true, false}) {
        TStopGuard answer(false);
        EXPECT_FALSE(dlg.RunImport(preview));
        ASSERT_EQ(TStopAnswer::seen.size(), 1);
        EXPECT_EQ(TStopAnswer::seen[0].Text, QStringLiteral("Не выбрана таблица назначения"));
    }
    dlg.SetTmpMgrNameTable(QStringLiteral("tmp_mgr_zones (Тарифные зоны)"));
    // The preview neither asks nor empties.
    ASSERT_TRUE(dlg.RunImport(true));
    EXPECT_EQ(dlg.PreviewRecords().size(), 3);
    EXPECT_EQ(asked, 0);
    dlg.PageControl->setCurrentIndex(1);
    SaveShot(&dlg, QStringLiteral("AdminImportTablesShot"));

    EXPECT_FALSE(dlg.RunImport(false)); // cancelled: the table as it was
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(question, QStringLiteral("Удалить все данные из таблицы назначения перед импортом?\r\nОСТОРОЖНО! Операция не обратима!"));
    EXPECT_EQ(scalar(su.get(), "select count(*) from brovix.tmp_mgr_zones"), "1");
    dlg.OnAskDelete = [](const QString &) { return IDYES; };
    {
        TStopGuard answer(false);
        ASSERT_TRUE(dlg.RunImport(false));
        ASSERT_EQ(TStopAnswer::seen.size(), 1);
        EXPECT_EQ(TStopAnswer::seen[0].Text, QStringLiteral("Импортировано 3 записи"));
    }
    EXPECT_EQ(dlg.Imported(), 3);
    EXPECT_EQ(scalar(su.get(), "select string_agg(import_zone_id || ':' || name || ':' || coalesce(cost::text, '-'), ' ' "
                               "order by import_zone_id) from brovix.tmp_mgr_zones"),
              "1:Москва; центр:1.5 2:Петербург:- 3:Новосибирск:0.333333");
}

TEST(AdminServerPages, ImportTemplatesKeepTheDestinationByItsText)
{
    auto db = AdminConn();
    PGconnPtr su = connectTestDb();
    exec(su.get(), "delete from import_templates where table_name = 'TfrmImportTables'");
    QTemporaryDir dir;
    {
        TfrmImportTables dlg(db.get(), ZoneTables());
        dlg.show();
        dlg.cmbCharset->setCurrentIndex(2);
        dlg.edHeaderInLine->setValue(1);
        dlg.LoadFile(WriteTempFile(dir, QStringLiteral("zones.csv"), kZonesCsv));
        dlg.frameFields->item(0, TfrmImportData::colFormat)->setText(QStringLiteral("SQL: :1 * 10"));
        dlg.SaveTemplate(QStringLiteral("sp zones"));
    }
    // One set of templates for the dialog, the destination one of its options.
    EXPECT_EQ(scalar(su.get(), "select count(*) from import_templates where table_name = 'TfrmImportTables' and template_name = 'sp zones' "
                               "and options like '%' || chr(7) || 'TmpMgrNameTable=tmp_mgr_zones (Тарифные зоны)' || chr(7)"),
              "1");
    {
        TfrmImportTables dlg(db.get(), ZoneTables());
        dlg.show();
        EXPECT_EQ(dlg.Destination(), QString());
        dlg.SetTemplate(QStringLiteral("sp zones"));
        dlg.ApplySelectedTemplate();
        EXPECT_EQ(dlg.Destination(), QStringLiteral("tmp_mgr_zones"));
        EXPECT_EQ(dlg.edHeaderInLine->value(), 1);
        EXPECT_EQ(dlg.cmbCharset->currentIndex(), 2);
        EXPECT_EQ(Mapped(dlg, QStringLiteral("import_zone_id")), QStringLiteral("zone_id+"));
        EXPECT_EQ(dlg.frameFields->item(0, TfrmImportData::colFormat)->text(), QStringLiteral("SQL: :1 * 10"));
    }
    {
        // The table's caption changed since: the template names no table of the list.
        TfrmImportTables dlg(db.get(), ZoneTables(QStringLiteral("Зоны")));
        dlg.show();
        dlg.SetTmpMgrNameTable(QStringLiteral("tmp_mgr_zones (Зоны)"));
        dlg.SetTemplate(QStringLiteral("sp zones"));
        dlg.ApplySelectedTemplate();
        EXPECT_EQ(dlg.Destination(), QString());
        EXPECT_TRUE(dlg.ImportFields().isEmpty());
    }
}

TEST(AdminServerPages, ImportDialogsOkImportsAndTheNextRunStartsWhereItEnded)
{
    QTemporaryDir home;
    UsePrivateHome(home);
    CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3\\Admin"));
    auto db = AdminConn();
    PGconnPtr su = connectTestDb();
    exec(su.get(), "delete from import_templates where table_name = 'TfrmImportTables'; delete from brovix.tmp_mgr_zones");
    QTemporaryDir dir;
    {
        TfrmImportTables dlg(db.get(), ZoneTables());
        EXPECT_FALSE(dlg.chkDeleteBeforeImport->isChecked());
        dlg.show();
        dlg.cmbCharset->setCurrentIndex(2);
        dlg.edHeaderInLine->setValue(1);
        dlg.LoadFile(WriteTempFile(dir, QStringLiteral("zones.csv"), kZonesCsv));
        dlg.chkDeleteBeforeImport->setChecked(true);
        dlg.chkCreateTable->setChecked(true);
        dlg.chkCreateTable->setChecked(false);
        dlg.OnAskDelete = [](const QString &) { return IDYES; };
        TStopGuard answer(false);
        dlg.done(QDialog::Accepted);
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    }
    EXPECT_EQ(scalar(su.get(), "select count(*) from brovix.tmp_mgr_zones"), "3");
    {
        // The delete box and the last import's settings, its destination among them, come back.
        TfrmImportTables dlg(db.get(), ZoneTables());
        EXPECT_TRUE(dlg.chkDeleteBeforeImport->isChecked());
        EXPECT_FALSE(dlg.chkCreateTable->isChecked());
        dlg.show();
        EXPECT_EQ(dlg.Template(), TfrmImportData::LastUsedTemplateName());
        EXPECT_EQ(dlg.Destination(), QStringLiteral("tmp_mgr_zones"));
        EXPECT_EQ(dlg.edHeaderInLine->value(), 1);
    }
    // The last import's settings would be the next dialog's of the process.
    exec(su.get(), "delete from import_templates where table_name = 'TfrmImportTables'");
    FreeGlobalConfig();
}

TEST(AdminServerPages, ImportDialogCreatesTheTableOfADbfFileWithItsRowsOnly)
{
    auto db = AdminConn();
    PGconnPtr su = connectTestDb();
    exec(su.get(), "drop table if exists brovix.tmp_mgr_sp_new");
    // A dBASE file of three fields and two records, its field names in capitals.
    QByteArray dbf(32, '\0');
    dbf[0] = 3;
    dbf[4] = 2;
    const int header = 32 + 3 * 32 + 1, record = 1 + 4 + 6 + 8;
    dbf[8] = char(header);
    dbf[10] = char(record);
    auto field = [](const char *name, char type, int len, int dec) {
        QByteArray f(32, '\0');
        f.replace(0, int(qstrlen(name)), name);
        f[11] = type;
        f[16] = char(len);
        f[17] = char(dec);
        return f;
    };
    dbf += field("ID", 'N', 4, 0) + field("CODE", 'C', 6, 0) + field("COST", 'N', 8, 3) + QByteArray(1, '\x0D');
    dbf += QByteArray(" ") + "   1" + "MSK   " + "   1.500";
    dbf += QByteArray(" ") + "   2" + "SPB   " + "  12.125";
    dbf += '\x1A';
    QTemporaryDir dir;
    const QString file = WriteTempFile(dir, QStringLiteral("sp_new.dbf"), dbf);

    TfrmImportTables dlg(db.get(), ZoneTables());
    dlg.show();
    dlg.cmbFileFormat->setCurrentIndex(int(TFileFormat::ffDBF));
    dlg.LoadFile(file);
    EXPECT_EQ(dlg.Destination(), QStringLiteral("tmp_mgr_sp_new"));
    EXPECT_EQ(Mapped(dlg, QStringLiteral("import_id")), QStringLiteral("id+"));
    EXPECT_EQ(Mapped(dlg, QStringLiteral("cost")), QStringLiteral("cost+"));
    EXPECT_EQ(Mapped(dlg, QStringLiteral("on_date")), QStringLiteral("-"));
    dlg.chkCreateTable->setChecked(true);
    dlg.chkDeleteBeforeImport->setChecked(true);
    // Cancelled at the delete question: the table is not created either.
    dlg.OnAskDelete = [](const QString &) { return IDCANCEL; };
    EXPECT_FALSE(dlg.RunImport(false));
    EXPECT_EQ(scalar(su.get(), "select coalesce(to_regclass('brovix.tmp_mgr_sp_new')::text, '-')"), "-");
    dlg.OnAskDelete = [](const QString &) { return IDNO; };
    {
        TStopGuard answer(false);
        ASSERT_TRUE(dlg.RunImport(false));
    }
    EXPECT_EQ(scalar(su.get(), "select string_agg(import_id || ':' || code || ':' || cost || ':' || coalesce(on_date::text, '-'), ' ' "
                               "order by import_id) from brovix.tmp_mgr_sp_new"),
              "1:MSK:1.500:- 2:SPB:12.125:-");
    // The table is there now: a second create fails and leaves the rows as they were.
    {
        TStopGuard answer(false);
        EXPECT_FALSE(dlg.RunImport(false));
        ASSERT_EQ(TStopAnswer::seen.size(), 1);
        EXPECT_TRUE(TStopAnswer::seen[0].Text.contains(QStringLiteral("tmp_mgr_sp_new"))) << TStopAnswer::seen[0].Text.toStdString();
    }
    EXPECT_EQ(scalar(su.get(), "select count(*) from brovix.tmp_mgr_sp_new"), "2");
    exec(su.get(), "drop table brovix.tmp_mgr_sp_new");
}

// A workbook of two sheets made in the test; the zones are on the second one.
QString WriteZonesWorkbook(const QTemporaryDir &ADir, const QString &AName)
{
    const QByteArray path = ADir.filePath(AName).toLocal8Bit();
    lxw_workbook *wb = workbook_new(path.constData());
    lxw_worksheet *notes = workbook_add_worksheet(wb, "notes");
    worksheet_write_string(notes, 0, 0, "not the zones", nullptr);
    lxw_worksheet *s = workbook_add_worksheet(wb, "zones");
    const char *head[] = {"zone_id", "code", "name", "cost", "begin_date"};
    for (int c = 0; c < 5; ++c)
        worksheet_write_string(s, 0, c, head[c], nullptr);
    worksheet_write_number(s, 1, 0, 1, nullptr);
    worksheet_write_string(s, 1, 1, "MSK", nullptr);
    worksheet_write_string(s, 1, 2, "Москва; центр", nullptr);
    worksheet_write_number(s, 1, 3, 1.5, nullptr);
    worksheet_write_string(s, 1, 4, "01.02.2027", nullptr);
    // An empty cost and date stay null; a numeric cell keeps its digits.
    worksheet_write_number(s, 2, 0, 2, nullptr);
    worksheet_write_string(s, 2, 1, "SPB", nullptr);
    worksheet_write_string(s, 2, 2, "Петербург", nullptr);
    worksheet_write_number(s, 3, 0, 3, nullptr);
    worksheet_write_string(s, 3, 1, "NSK", nullptr);
    worksheet_write_string(s, 3, 2, "Новосибирск", nullptr);
    worksheet_write_number(s, 3, 3, 0.333333, nullptr);
    worksheet_write_string(s, 3, 4, "15.03.2027", nullptr);
    EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
    return QString::fromLocal8Bit(path);
}

TEST(AdminServerPages, ImportDialogLoadsTheChosenSheetOfAWorkbookAndRefusesWhatIsNone)
{
    auto db = AdminConn();
    PGconnPtr su = connectTestDb();
    exec(su.get(), "delete from import_templates where table_name = 'TfrmImportTables'; delete from brovix.tmp_mgr_zones; "
                   "insert into brovix.tmp_mgr_zones (code) values ('OLD')");
    QTemporaryDir dir;
    const QString book = WriteZonesWorkbook(dir, QStringLiteral("zones.xlsx"));
    TfrmImportTables dlg(db.get(), ZoneTables());
    dlg.show();
    dlg.cmbFileFormat->setCurrentIndex(int(TFileFormat::ffXLS));
    EXPECT_FALSE(dlg.cmbCharset->isEnabled()); // a workbook carries its own
    EXPECT_TRUE(dlg.edSheet->isEnabled());
    dlg.edHeaderInLine->setValue(1);
    dlg.chkSheet->setChecked(true);
    dlg.edSheet->setValue(2);
    dlg.LoadFile(book);
    EXPECT_EQ(dlg.Destination(), QStringLiteral("tmp_mgr_zones"));
    for (const auto &[column, mapped] : {std::pair{"import_zone_id", "zone_id+"}, {"code", "code+"}, {"cost", "cost+"},
                                         {"begin_date", "begin_date+"}})
        EXPECT_EQ(Mapped(dlg, QString::fromLatin1(column)), QString::fromLatin1(mapped)) << column;

    dlg.OnAskDelete = [](const QString &) { return IDYES; };
    dlg.chkDeleteBeforeImport->setChecked(true);
    {
        TStopGuard answer(false);
        ASSERT_TRUE(dlg.RunImport(false));
        ASSERT_EQ(TStopAnswer::seen.size(), 1);
        EXPECT_EQ(TStopAnswer::seen[0].Text, QStringLiteral("Импортировано 3 записи"));
    }
    EXPECT_EQ(scalar(su.get(), "select string_agg(import_zone_id || ':' || code || ':' || name || ':' || coalesce(cost::text, '-') "
                               "|| ':' || coalesce(to_char(begin_date, 'YYYY-MM-DD'), '-'), ' ' order by import_zone_id) "
                               "from brovix.tmp_mgr_zones"),
              "1:MSK:Москва; центр:1.5:2027-02-01 2:SPB:Петербург:-:- 3:NSK:Новосибирск:0.333333:2027-03-15");

    // A sheet the book lacks reads the first one, here a single note, which is no array of rows;
    // a text file named as a workbook: both refused with the reader's word, the table kept as the
    // last import left it.
    struct Case {
        const char *File;
        int Sheet;
        const char *Message;
    };
    for (const Case &k : {Case{"zones.xlsx", 3, "Сервер Excel вернул некорректный массив данных"},
                          Case{"zones_text.xlsx", 1, "Файл не является книгой Microsoft Excel"}}) {
        SCOPED_TRACE(k.File);
        const QString file = QString::fromLatin1(k.File) == QStringLiteral("zones.xlsx")
                                 ? book
                                 : WriteTempFile(dir, QString::fromLatin1(k.File), kZonesCsv);
        TStopGuard answer(false);
        dlg.edSheet->setValue(k.Sheet);
        dlg.LoadFile(file);
        EXPECT_FALSE(dlg.RunImport(false));
        ASSERT_FALSE(TStopAnswer::seen.isEmpty());
        for (const TMessageBoxRequest &r : TStopAnswer::seen)
            EXPECT_TRUE(r.Text.contains(QString::fromUtf8(k.Message))) << r.Text.toStdString();
        EXPECT_EQ(scalar(su.get(), "select count(*) || ' ' || count(cost) from brovix.tmp_mgr_zones"), "3 2");
    }
}

TEST(AdminServerPages, ListTypesAreCheckedByTheServerBeforeTheyAreStoredShot)
{
    auto db = AdminConn();
    PGconnPtr su = connectTestDb();
    {
        TfrmListTypeCode dlg(db.get(), TListType(), true);
        dlg.edCode->setText(QStringLiteral("SP_STAFF"));
        dlg.edName->setText(QStringLiteral("Сотрудники"));
        dlg.cmbLkTable->setCurrentText(QStringLiteral("personal"));
        EXPECT_TRUE(dlg.cmbLkLkey->isEnabled());
        EXPECT_GE(dlg.cmbLkLkey->findText(QStringLiteral("PERSONAL_ID")), 0); // the columns of the chosen table
        {
            TStopGuard answer(false);
            EXPECT_FALSE(dlg.Save());
            ASSERT_EQ(TStopAnswer::seen.size(), 1);
            EXPECT_EQ(TStopAnswer::seen[0].Text, QStringLiteral("Укажите Поле ключ:"));
        }
        dlg.cmbLkLkey->setCurrentText(QStringLiteral("personal_id"));
        dlg.chbManyLkRes->setChecked(true);
        EXPECT_FALSE(dlg.cmbLkLRes->isEnabled());
        dlg.edLkResFields->setText(QStringLiteral("last_name;first_name"));
        dlg.edLkFilter->setText(QStringLiteral("1=1) union select 1 from personal where (true"));
        {
            TStopGuard answer(false);
            EXPECT_FALSE(dlg.Save());
            ASSERT_EQ(TStopAnswer::seen.size(), 1);
            EXPECT_TRUE(TStopAnswer::seen[0].Text.contains(QStringLiteral("Фильтр должен быть одним условием")))
                << TStopAnswer::seen[0].Text.toStdString();
        }
        EXPECT_EQ(scalar(su.get(), "select count(*) from list_type_codes where value_type_code = 'SP_STAFF'"), "0");
        dlg.edLkFilter->setText(QStringLiteral("user_active = 1"));
        dlg.show();
        SaveShot(&dlg, QStringLiteral("AdminListTypeCardShot"));
        ASSERT_TRUE(dlg.Save());
    }
    EXPECT_EQ(scalar(su.get(), "select lk_table || ' ' || lk_lkey || ' ' || lk_lres || ' ' || lk_filter "
                               "from list_type_codes where value_type_code = 'SP_STAFF'"),
              "PERSONAL PERSONAL_ID LAST_NAME;FIRST_NAME user_active = 1");

    // A constant list gets its values; a lookup list has none to edit.
    TListTypes::Save(db.get(), QString(), {QStringLiteral("SP_COLORS"), QStringLiteral("Цвета"), {}, {}, {}, {}, false});
    {
        TframeListTypeCodeValues values(db.get(), {QStringLiteral("SP_COLORS"), QStringLiteral("Цвета"), {}, {}, {}, {}, false});
        for (const char *v : {"red", "Red"}) {
            values.btnAdd->click();
            const int r = values.grdValues->rowCount() - 1;
            values.grdValues->item(r, 0)->setText(QString::fromLatin1(v));
            values.grdValues->item(r, 1)->setText(QStringLiteral("Красный"));
        }
        ASSERT_TRUE(values.Save());
    }
    // codes differing only in case stay apart
    EXPECT_EQ(TListTypes::Values(db.get(), QStringLiteral("SP_COLORS")).size(), 2);
    EXPECT_TRUE(TListTypes::Values(db.get(), QStringLiteral("sp_colors")).isEmpty());
    TframeListTypeCodes frame(db.get());
    ASSERT_TRUE(frame.GoTo(QStringLiteral("SP_STAFF")));
    EXPECT_FALSE(frame.btnEditValues->isEnabled());
    ASSERT_TRUE(frame.GoTo(QStringLiteral("SP_COLORS")));
    EXPECT_TRUE(frame.btnEditValues->isEnabled());
    EXPECT_TRUE(frame.btnEdit->isEnabled());
    frame.show();
    SaveShot(&frame, QStringLiteral("AdminListTypesShot"));
}

// The event page and the server statistics come from the shared database tools.
TEST(AdminServerPages, EventsPageAndServerStatisticsOpenTheSharedToolsShot)
{
    auto db = AdminConn();
    SinkGuard boxes(IDOK);
    TfrmMain main(db.get());
    main.resize(1100, 600);
    main.show();
    main.acmEvents->trigger();
    auto *events = qobject_cast<TframeEvents *>(main.Notebook1->currentWidget());
    ASSERT_TRUE(events);
    EXPECT_EQ(events, main.EventsPage());
    EXPECT_EQ(main.TBXLabelItem1->text(), QStringLiteral("События в системе"));
    QApplication::processEvents();
    SaveShot(&main, QStringLiteral("AdminEventsPageShot"));
    // switching away and back keeps the one page
    main.acmPersonal->trigger();
    main.acmEvents->trigger();
    EXPECT_EQ(main.Notebook1->currentWidget(), events);

    EXPECT_TRUE(Boxes::seen.isEmpty()) << Boxes::seen.value(0).Text.toStdString();
    main.acDBALocks->trigger();
    EXPECT_TRUE(Boxes::seen.isEmpty()) << Boxes::seen.value(0).Text.toStdString();
    auto *locks = main.findChild<TfrmDBALocks *>();
    ASSERT_TRUE(locks);
    EXPECT_TRUE(locks->isVisible());
    locks->close();
    main.acDBASessions->trigger();
    auto *sessions = main.findChild<TframeDBASessions *>();
    ASSERT_TRUE(sessions);
    EXPECT_TRUE(sessions->isVisible());
    sessions->close();
}
