// The queue worker over the database with a stand-in report engine: what a run leaves in the
// queue, its log, the mail queue and the worker's folder, for success, every kind of failure,
// and two workers sharing one queue.
#include <gtest/gtest.h>

#include "fake_report_runner.h"
#include "win_srv_man.h"

#include "base/ora_connection.h"
#include "ground/exceptions.h"

#include "staff_fixture.h"
#include "testdb.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <set>
#include <thread>

#include <unistd.h>

using namespace bvxtest;

namespace {

const char *const kPassword = "worker-Secret-1";

// Drives the worker directly, without a window: a test adds rows through su, lets the worker ping
// and process on its own staff connection, then reads the result through su, which sees only
// committed work. There is no TearDown; man is declared last and so is destroyed first, before the
// connection, runner, folder and log it was given.
class WinSrvMan : public ::testing::Test
{
protected:
    static StaffLogin staff;
    static void SetUpTestSuite()
    {
        staff = createStaffLogin("winsrv", kPassword, "Обработчик");
        PGconnPtr su = connectTestDb();
        // The staff role needs this right to process the queue. The insert can be repeated on a
        // database that already has the row.
        exec(su.get(), "insert into app_sec (obj_id, verb, permission) select obj_id, 'E', 1 from app_sec_objects "
                       "where obj_code = 'win_srv_queue_process' and application_id is null on conflict do nothing");
    }

    void SetUp() override
    {
        su = connectTestDb();
        exec(su.get(), "delete from win_srv_queue; delete from mail_queue; update win_srv_queue_job set is_enabled = 1");
        Connect(db);
        // The worker gets a subfolder, while FilesLeft searches the whole temporary folder, so a
        // file written outside exports is noticed too.
        man = std::make_unique<TWinSrvMan>(db, runner, [this](const QString &T) { log << T; }, folder.path() + "/exports");
    }

    // Static and given its connection as an argument, so that threads can open further worker
    // sessions of the same login.
    static void Connect(TbvxOraConnection &c)
    {
        c.SetDatabase(QString::fromStdString(testHost() + "/" + testDatabaseName()));
        c.SetUser(QString::fromStdString(staff.role));
        c.SetPassword(QString::fromUtf8(kPassword));
        c.SetLoginPrompt(lmNone);
        c.Connect();
    }

    // A task with its report row; report columns as "column = value" SQL pieces.
    long long AddTask(const std::string &type = "single_report", const std::string &report =
                                                                     "report_id = 7, report_params = 'p=1', "
                                                                     "export_filter_name = 'TfrxPDFExport', "
                                                                     "file_name = 'Отчёт', mail_list = 'a@example.net'")
    {
        const long long id = std::stoll(scalar(su.get(), "insert into win_srv_queue (name, queue_type) values ('Задание', "
                                                             + lit(su.get(), type) + ") returning win_srv_queue_id"));
        // An empty report leaves the task without its report row, which the failure cases and the
        // script tasks need.
        if (!report.empty()) {
            // The row is made with its id alone and filled by an update, so a case names just the
            // columns it cares about and the rest keep their defaults. The text goes into the
            // statement as SQL, unquoted.
            exec(su.get(), "insert into win_srv_queue_reports (win_srv_queue_id) values (" + std::to_string(id) + ")");
            exec(su.get(), "update win_srv_queue_reports set " + report + " where win_srv_queue_id = " + std::to_string(id));
        }
        return id;
    }

    // The ping comes first because ProcessIfNeeded goes by the count of the last ping. The result
    // tells whether a task was pulled, not whether it succeeded: a failed run returns true as
    // well.
    bool Process()
    {
        man->Ping();
        return man->ProcessIfNeeded();
    }

    std::string q(const std::string &sql) { return scalar(su.get(), sql); }
    std::string State(long long id)
    {
        // Gives state and message as one string, such as "done|ok". Without the coalesce a null
        // message would make the whole result null.
        return q("select process_state || '|' || coalesce(process_msg, '') from win_srv_queue where win_srv_queue_id = "
                 + std::to_string(id));
    }
    // Files left anywhere under the worker's folder.
    int FilesLeft()
    {
        int n = 0;
        // Hidden files count, so a name like .bashrc can't slip through; folders don't, so an
        // empty exports folder still gives 0.
        for (QDirIterator it(folder.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext(); it.next())
            ++n;
        return n;
    }

    PGconnPtr su;
    TbvxOraConnection db;
    TFakeRunner runner;
    QTemporaryDir folder;
    QStringList log;
    std::unique_ptr<TWinSrvMan> man;
};
StaffLogin WinSrvMan::staff;

TEST_F(WinSrvMan, AReportTaskExportsItsFileAndQueuesItsMailWithTheSuccess)
{
    const long long id = AddTask();
    ASSERT_TRUE(Process());
    // A run is named by task id and run number: the first run of task 12 is "12;1". The same pair
    // turns up in the call to the runner, the mail's remark and the body of the exported file.
    const std::string run = std::to_string(id) + ";1";
    EXPECT_EQ(State(id), "done|Успешно обработано");
    EXPECT_EQ(runner.Prepared, QStringLiteral("7|p=1|%1;1").arg(id));
    EXPECT_EQ(q("select remark || '|' || mail_list || '|' || process_state from mail_queue"),
              "Сгенерировано автоматически по заданию #" + run + "|a@example.net|queued");
    EXPECT_EQ(q("select file_name || '|' || convert_from(body, 'UTF8') from mail_queue_files"),
              "Отчёт.pdf|7|p=1|" + run);
    // Ordered by the log's own key, so this checks the sequence of the steps and not just their
    // presence.
    EXPECT_EQ(q("select string_agg(msg, ',' order by win_srv_queue_process_log_id) from win_srv_queue_process_log"),
              "Загрузка шаблона отчёта,Подготовка параметров,Выполнение отчёта,Формирование файла,"
              "Отправка письма (в очередь)");
    // Only the beginning is compared; for task 12 it ends in "task-12-1-", and the rest of the
    // folder's name is left open.
    EXPECT_TRUE(runner.ExportedTo.startsWith(folder.path() + "/exports/task-" + QString::number(id) + "-1-"))
        << runner.ExportedTo.toStdString();
    EXPECT_EQ(FilesLeft(), 0) << "the run's folder goes with the run";
    EXPECT_EQ(runner.Cleared, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("Начинаем обработку задания: Задание")));
    // After the run the worker holds no task and no open transaction, so the next ping starts from
    // the same state as the first.
    EXPECT_EQ(man->State(), msWaiting);
    EXPECT_EQ(man->TaskId(), 0);
    EXPECT_FALSE(man->TaskRecord());
    EXPECT_FALSE(db.InTransaction());
}

TEST_F(WinSrvMan, EveryFailureEndsTheRunAsAnErrorWithoutMailOrFiles)
{
    struct Case {
        const char *what;
        std::string type, report;
        std::string message;
    };
    // Options that would succeed by themselves. Cases add one flaw to them, so the expected
    // message can only come from that flaw.
    const std::string ok = "report_id = 7, export_filter_name = 'TfrxPDFExport', mail_list = 'a@example.net'";
    // The message has to occur somewhere in the stored text, not equal it. In the last case end_dt
    // is present, but 31.10.2026 is not in the form of begin_dt and is reported just like a
    // missing value. In the header case C++ passes \r\n on as text and the E'' literal turns it
    // into real line breaks.
    const Case cases[] = {
        {"script task without its procedure", "script", ok, "Не указана процедура задания"},
        {"no report row", "single_report", "", "params for single report queue not specified"},
        {"no report id", "single_report", "report_id = null, mail_list = 'a@example.net'", "Report ID not specified"},
        {"unknown filter", "single_report", "report_id = 7, export_filter_name = 'TfrxRTFExport', mail_list = 'a@example.net'",
         "Export filter TfrxRTFExport not registered"},
        {"script error", "single_report", ok + ", report_params = 'fail'", "Ошибка в скрипте отчёта"},
        {"no recipients", "single_report", "report_id = 7, export_filter_name = 'TfrxPDFExport'", "Не указаны получатели письма"},
        {"a header line break written past the card", "single_report",
         ok + ", subject = E'Счета\\r\\nBcc: all@example.org'", "Заголовки письма не могут содержать переводов строк"},
        {"a recipient that is no address", "single_report",
         "report_id = 7, export_filter_name = 'TfrxPDFExport', mail_list = 'a@example.net, Иван'", "Неверный e-mail получателя: Иван"},
        {"listing without its row", "listing", "", "params for listing queue not specified"},
        {"listing without a group", "listing", "report_params = E'begin_dt=2026-10-01\\nend_dt=2026-10-31', "
                                               "mail_list = 'a@example.net'", "Не указан параметр задания sg_id"},
        {"listing without its period", "listing", "report_params = E'sg_id=5\\nbegin_dt=2026-10-01\\nend_dt=31.10.2026', "
                                                  "mail_list = 'a@example.net'", "Не указан параметр задания end_dt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The mail queue is not emptied between the cases: none of them may add to it, so its
        // count must stay 0 throughout.
        exec(su.get(), "delete from win_srv_queue");
        const long long id = AddTask(c.type, c.report);
        EXPECT_TRUE(Process()) << "a task was pulled";
        const std::string state = State(id);
        EXPECT_EQ(state.substr(0, 6), "error|");
        EXPECT_NE(state.find(c.message), std::string::npos) << state;
        EXPECT_EQ(q("select count(*) from mail_queue"), "0");
        EXPECT_EQ(FilesLeft(), 0);
        EXPECT_EQ(man->State(), msWaiting);
        // A transaction left open by a failed run would carry over into the next case, which uses
        // the same connection.
        EXPECT_FALSE(db.InTransaction());
    }
}

TEST_F(WinSrvMan, AScriptTaskRunsItsAllowedProcedureInTheUnitOfItsSuccess)
{
    // Everything here can be run repeatedly on the same database. A PostgreSQL procedure runs with
    // its caller's rights unless declared otherwise, hence the grants to public. The two
    // procedures are put on the allow-list; marks is a table and is not on it.
    exec(su.get(), "create schema if not exists worker_test; grant usage on schema worker_test to public; "
                   "create table if not exists worker_test.marks (n integer); grant insert on worker_test.marks to public; "
                   "delete from worker_test.marks; "
                   "create or replace procedure worker_test.mark() language sql as $$ insert into worker_test.marks values (1) $$; "
                   "create or replace procedure worker_test.mark_and_fail() language plpgsql as $$ begin "
                   "insert into worker_test.marks values (2); raise exception 'сбой процедуры'; end $$; "
                   "insert into win_srv_queue_script_routines (script_name) values ('worker_test.mark'), "
                   "('worker_test.mark_and_fail') on conflict do nothing");
    struct Case {
        const char *script, *state, *marks;
    } cases[] = {
        {"worker_test.mark", "done|Успешно обработано", "1"},
        {"worker_test.mark_and_fail", "error|", ""},
        // Renamed out of the allow-list after the task was saved.
        {"worker_test.marks", "error|", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        exec(su.get(), "delete from win_srv_queue; delete from worker_test.marks");
        // No report row: a script task takes its procedure from a row of its own, added next.
        const long long id = AddTask("script", "");
        exec(su.get(), "insert into win_srv_queue_sripts (win_srv_queue_id, script_name) values (" + std::to_string(id)
                           + ", " + lit(su.get(), c.script) + ")");
        EXPECT_TRUE(Process());
        // Only as many characters as the case gives are compared, so "error|" accepts any error
        // message.
        EXPECT_EQ(State(id).substr(0, std::string(c.state).size()), c.state) << State(id);
        // mark_and_fail inserts 2 before it raises. An empty list shows that the insert was
        // undone, while the error state of the same run was still committed.
        EXPECT_EQ(q("select coalesce(string_agg(n::text, ','), '') from worker_test.marks"), c.marks)
            << "a failed procedure leaves nothing of its work";
        EXPECT_FALSE(db.InTransaction());
    }
}

TEST_F(WinSrvMan, TheRunsOptionsShapeItsMail)
{
    struct Case {
        const char *what;
        std::string report;
        std::string state, files; // files: name list of the one mail, "-" for no mail
    };
    // The file name is cut to its last part and stripped of its leading dot: '../../.bashrc' gives
    // "bashrc.pdf". Backslashes separate folders too, and characters such as the colon and the
    // star become "~", so 'C:\tmp\итог: 1*2' gives "итог~ 1~2.pdf".
    const Case cases[] = {
        {"no filter: a mail without a file", "report_id = 7, mail_list = 'a@example.net'", "done", ""},
        {"no file name: the filter's own", "report_id = 7, export_filter_name = 'TfrxXLSExport', mail_list = 'a@example.net'",
         "done", "report.xls"},
        {"a path in the name stays outside", "report_id = 7, export_filter_name = 'TfrxPDFExport', "
                                             "file_name = '../../.bashrc', mail_list = 'a@example.net'",
         "done", "bashrc.pdf"},
        {"Windows path and odd characters", "report_id = 7, export_filter_name = 'TfrxPDFExport', "
                                            "file_name = 'C:\\tmp\\итог: 1*2', mail_list = 'a@example.net'",
         "done", "итог~ 1~2.pdf"},
        {"stopped by its script: success, no mail", "report_id = 7, report_params = 'terminate', "
                                                    "export_filter_name = 'TfrxPDFExport', mail_list = 'a@example.net'",
         "done", "-"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Here the mail queue is emptied as well, since most cases leave a mail and each expects
        // to count just its own.
        exec(su.get(), "delete from win_srv_queue; delete from mail_queue");
        const long long id = AddTask("single_report", c.report);
        EXPECT_TRUE(Process());
        EXPECT_EQ(State(id), c.state + "|Успешно обработано");
        // "-" and an empty list differ: the first means that no mail was queued, the second a mail
        // with no file attached.
        if (c.files == "-") {
            EXPECT_EQ(q("select count(*) from mail_queue"), "0");
        } else {
            EXPECT_EQ(q("select count(*) from mail_queue"), "1");
            EXPECT_EQ(q("select coalesce(string_agg(file_name, ','), '') from mail_queue_files"), c.files);
        }
        EXPECT_EQ(FilesLeft(), 0);
    }
}

TEST_F(WinSrvMan, NothingIsPulledWithoutWaitingTasksOrAfterAFailedPing)
{
    // A worker that has not pinged must not pull, whatever the queue holds.
    EXPECT_FALSE(man->ProcessIfNeeded()) << "no ping yet: count 0";
    man->Ping();
    EXPECT_EQ(man->JobState().JobState, 1);
    EXPECT_EQ(man->JobState().JobCnt, 0);
    EXPECT_FALSE(man->ProcessIfNeeded());

    AddTask();
    // Never connected, so the ping has to fail. It must not throw: the failure shows as a state of
    // -2 with a message, and the count stays such that nothing is pulled.
    TbvxOraConnection closed;
    TWinSrvMan offline(closed, runner, [this](const QString &T) { log << T; }, folder.path());
    offline.Ping();
    EXPECT_EQ(offline.JobState().JobState, -2);
    EXPECT_FALSE(offline.JobState().JobMsg.isEmpty());
    EXPECT_FALSE(offline.ProcessIfNeeded());
    // The task was there to be taken, so it was the failed ping that held the worker back.
    EXPECT_EQ(q("select process_state from win_srv_queue"), "waiting");
}

TEST_F(WinSrvMan, TwoWorkersRunAHundredReportTasksEachExactlyOnce)
{
    exec(su.get(), "insert into win_srv_queue (name, queue_type) select 'Задание ' || g, 'single_report' "
                   "from generate_series(1, 100) g");
    exec(su.get(), "insert into win_srv_queue_reports (win_srv_queue_id, report_id, export_filter_name, file_name, mail_list) "
                   "select win_srv_queue_id, 7, 'TfrxPDFExport', 'Отчёт', 'a@example.net' from win_srv_queue");
    std::atomic<int> ready{0};
    // Each thread writes only its own element and the test reads them after both joins, so no lock
    // is needed.
    int processed[2] = {0, 0};
    std::string errors[2];
    auto work = [&](int n) {
        // An exception that leaves a thread's function ends the whole program, so it is kept as
        // text and checked after the joins.
        try {
            // A session, runner and log for each thread; the two workers share just the export
            // folder and the database.
            TbvxOraConnection c;
            Connect(c);
            TFakeRunner r;
            QStringList lines;
            TWinSrvMan w(c, r, [&lines](const QString &T) { lines << T; }, folder.path() + "/exports");
            // Both threads wait here until the other is connected too, so that their pulls overlap
            // instead of one worker emptying the queue before the second starts.
            ++ready;
            while (ready < 2)
                std::this_thread::yield();
            for (;;) {
                w.Ping();
                if (w.JobState().JobCnt == 0)
                    break;
                // A count above 0 is no promise: the other worker may take the last task between
                // the ping and the pull. Such a turn returns false, is not counted, and the next
                // ping decides whether to go on.
                if (w.ProcessIfNeeded())
                    ++processed[n];
            }
        } catch (const std::exception &e) {
            errors[n] = e.what();
        }
    };
    std::thread a(work, 0), b(work, 1);
    a.join();
    b.join();
    ASSERT_EQ(errors[0], "");
    ASSERT_EQ(errors[1], "");
    // How the tasks are split between the workers is left open; only the sum is fixed.
    EXPECT_EQ(processed[0] + processed[1], 100);
    // process_seq rises with every run, so a task that was run twice would show 2 and be missing
    // from this count.
    EXPECT_EQ(q("select count(*) from win_srv_queue where process_state = 'done' and process_seq = 1"), "100");
    // Rows against distinct tasks: one task mailed twice would give "101/100". The join also
    // requires each mail to have its file.
    EXPECT_EQ(q("select count(*) || '/' || count(distinct l.win_srv_queue_id) from win_srv_queue_mails l "
                "join mail_queue_files f on f.mail_queue_id = l.mail_queue_id"),
              "100/100");
    EXPECT_EQ(FilesLeft(), 0);
}

// A worker that goes away mid-run (killed, or its connection lost) leaves a run that committed
// nothing; the next pull of any worker sees that its session has gone and runs the task again.
// A task whose run is lost twice in a row ends as failed, so a task that kills its worker is not
// retried for ever; a run whose session lives is never taken over.
TEST_F(WinSrvMan, ARunWhoseSessionHasGoneIsRunAgainOnceByTheNextPull)
{
    // Plays a worker that takes a task and disappears: it logs in, pulls, and closes the
    // connection without ever reporting a result.
    const auto pullAndGo = [this](long long id) {
        PGconnPtr lost = loginAs(staff.role, kPassword);
        ASSERT_TRUE(lost);
        const std::string pid = scalar(lost.get(), "select pg_backend_pid()");
        EXPECT_EQ(scalar(lost.get(), "call bvx_win_srv_queue.pull_task(null, null)"), std::to_string(id));
        lost.reset();
        // The server ends a session some time after the client has closed it. Until then the run
        // still counts as live and would not be taken over, so this waits up to 250 times 20 ms, 5
        // seconds in all.
        for (int i = 0; i < 250 && q("select count(*) from pg_stat_activity where pid = " + pid) != "0"; ++i)
            usleep(20000);
        ASSERT_EQ(q("select count(*) from pg_stat_activity where pid = " + pid), "0");
    };
    const std::string lostLine = "Обработка прервана: сеанс обработки завершён";

    const long long id = AddTask();
    pullAndGo(id);
    man->Ping();
    EXPECT_EQ(man->JobState().JobCnt, 1) << "the lost run is counted, so the worker pulls";
    EXPECT_TRUE(man->ProcessIfNeeded());
    EXPECT_EQ(State(id), "done|Успешно обработано");
    // The lost run keeps number 1 and the repeat gets 2; the log line about the loss below is
    // filed under 1, the mail under 2.
    EXPECT_EQ(q("select process_seq from win_srv_queue where win_srv_queue_id = " + std::to_string(id)), "2");
    EXPECT_EQ(q("select string_agg(seq || ':' || msg, ',' order by seq) from win_srv_queue_process_log "
                "where win_srv_queue_id = " + std::to_string(id) + " and msg like 'Обработка прервана%'"),
              "1:" + lostLine);
    EXPECT_EQ(q("select string_agg(seq::text, ',') from win_srv_queue_mails where win_srv_queue_id = " + std::to_string(id)),
              "2")
        << "one mail, of the run that finished";
    PGconnPtr other = loginAs(staff.role, kPassword);
    ASSERT_TRUE(other);
    // A late report for run 1 must be refused, because the task has moved on to run 2. Otherwise a
    // worker thought lost could overwrite the result of the run that replaced it.
    const auto late = failure(other.get(), "call bvx_win_srv_queue.push_task_normal(" + std::to_string(id) + ", 1, 'поздно')");
    EXPECT_NE(late.second.find("уже не выполняется"), std::string::npos) << late.second;

    // Lost twice in a row: failed, and no third run.
    exec(su.get(), "delete from win_srv_queue; delete from mail_queue");
    const long long twice = AddTask();
    pullAndGo(twice);
    man->Ping();
    ASSERT_EQ(man->JobState().JobCnt, 1);
    pullAndGo(twice); // the pull puts the first lost run right and takes the task again
    EXPECT_EQ(q("select process_seq from win_srv_queue where win_srv_queue_id = " + std::to_string(twice)), "2");
    man->Ping();
    // The count includes a lost run even if it will not be repeated. It takes a pull to close it,
    // so here a count of 1 goes with a ProcessIfNeeded that returns false, and the next ping gives
    // 0.
    EXPECT_EQ(man->JobState().JobCnt, 1);
    EXPECT_FALSE(man->ProcessIfNeeded()) << "the second lost run ends the task, nothing is left to pull";
    EXPECT_EQ(State(twice), "error|" + lostLine);
    EXPECT_EQ(q("select count(*) from mail_queue"), "0");
    man->Ping();
    EXPECT_EQ(man->JobState().JobCnt, 0);

    // A live session's run stays its own.
    exec(su.get(), "delete from win_srv_queue");
    const long long live = AddTask();
    // This session stays connected, unlike those of pullAndGo, so its run is neither counted nor
    // taken over.
    EXPECT_EQ(scalar(other.get(), "call bvx_win_srv_queue.pull_task(null, null)"), std::to_string(live));
    man->Ping();
    EXPECT_EQ(man->JobState().JobCnt, 0);
    // State and run number joined: "processing1" is the first run, still under way.
    EXPECT_EQ(q("select process_state || process_seq from win_srv_queue"), "processing1");
    // Accepted, in contrast to the late report above, because run 1 is the current one here.
    exec(other.get(), "call bvx_win_srv_queue.push_task_normal(" + std::to_string(live) + ", 1, 'ok')");
    EXPECT_EQ(State(live), "done|ok");
}

} // namespace

// A monthly report task of a day group whose first day is another group's holiday: planned for
// the group's next day, run by the worker then with its mail, and planned for the next month,
// which the worker leaves until it comes.
TEST_F(WinSrvMan, AMonthlyTaskOfADayGroupRunsOnItsDayWithItsMailAndWaitsForTheNextMonth)
{
    // Taken from the database, whose time zone may put it on another day than the clock of the
    // machine running the test.
    const QDate today = QDate::fromString(QString::fromStdString(q("select to_char(current_date, 'YYYY-MM-DD')")), Qt::ISODate);
    // The first of last month: from 15 October 2026 this gives 1 September. It lies in the past,
    // so the planned run is due at once.
    const QDate start = QDate(today.year(), today.month(), 1).addMonths(-1);
    const std::string startText = start.toString(Qt::ISODate).toStdString();
    exec(su.get(), "insert into day_groups (day_group_id, name, weekdays) values (990101, 'Будни (обработчик)', 62), "
                   "(990102, 'Праздники (обработчик)', 0) on conflict do nothing");
    // An entry for this date may be left from another run, so it is replaced to make sure the date
    // belongs to the second group.
    exec(su.get(), "delete from special_days where day_date = date '" + startText + "'");
    exec(su.get(), "insert into special_days (day_date, day_group_id, day_name) values (date '" + startText + "', 990102, 'Праздник')");
    const long long id = AddTask();
    const std::string sid = std::to_string(id);
    exec(su.get(), "insert into win_srv_queue_schedule (win_srv_queue_id, start_dt, period, day_group_id) values (" + sid +
                   ", timestamp '" + startText + " 06:00', 'MM', 990101)");
    exec(su.get(), "call bvx_win_srv_queue.plan_task(" + sid + ")");
    // The group's days: Monday to Friday, and never the holiday.
    auto groupDay = [&](QDate d) {
        // For a start on Friday, 1 May 2026, the holiday is skipped, then Saturday and Sunday,
        // which gives Monday, 4 May.
        while (d == start || d.dayOfWeek() > 5)
            d = d.addDays(1);
        return d;
    };
    // Reads a timestamp column of the task in a form Qt can parse. Fractions of a second are
    // dropped, so whole seconds are compared.
    auto at = [&](const char *what) {
        return QDateTime::fromString(QString::fromStdString(q(std::string("select to_char(") + what +
                                                              ", 'YYYY-MM-DD\"T\"HH24:MI:SS') from win_srv_queue "
                                                              "where win_srv_queue_id = " + sid)),
                                     Qt::ISODate);
    };
    EXPECT_EQ(at("queue_dt"), QDateTime(groupDay(start), QTime(6, 0)));

    ASSERT_TRUE(Process());
    EXPECT_EQ(q("select count(*) || '|' || min(mail_list) from mail_queue"), "1|a@example.net");
    // A task with a schedule goes back to waiting after its run instead of ending as done, but
    // keeps the message of that run.
    EXPECT_EQ(q("select process_state || '|' || process_msg from win_srv_queue where win_srv_queue_id = " + sid),
              "waiting|Успешно обработано");
    // The first month's day after the run.
    const QDateTime ran = at("process_dt");
    QDateTime next;
    // The invalid initial value forces the first pass. Every month is counted from start, so a day
    // moved by a weekend doesn't shift the later ones. For a run on 15 October 2026 with a start
    // on 1 September, k = 1 gives 1 October, already past, and k = 2 gives Monday, 2 November, as
    // the 1st is a Sunday.
    for (int k = 1; !next.isValid() || next <= ran; ++k)
        next = QDateTime(groupDay(start.addMonths(k)), QTime(6, 0));
    EXPECT_EQ(at("queue_dt"), next);
    // The task is waiting again, but its time has not come, so a new ping and pull must leave it
    // alone and add no second mail.
    EXPECT_FALSE(Process());
    EXPECT_EQ(q("select count(*) from mail_queue"), "1");
}
