// The background task queue as workers see it: which task a pull hands out, that concurrent
// workers never get one task twice, that only the current run may end a task, and that a run's
// mail is committed with its success or not at all.
#include <gtest/gtest.h>

#include "staff_fixture.h"
#include "testdb.h"

#include <atomic>
#include <set>
#include <thread>
#include <vector>

using namespace bvxtest;

namespace {

const char *const kPassword = "queue-Secret-1";

// The two numbers together name one run of a task, and the push calls take both. An id of 0 means
// that the pull handed out nothing.
struct TaskRun {
    long long id = 0;
    int seq = 0;
};

// The CALL returns its output parameters as one row, the task id first and the run number second.
// Both must be numbers even when nothing is due, since std::stoll and std::stoi throw on the empty
// text that a null would give.
TaskRun pull(PGconn *c)
{
    PGresultPtr r = exec(c, "call bvx_win_srv_queue.pull_task(null, null)");
    return {std::stoll(PQgetvalue(r.get(), 0, 0)), std::stoi(PQgetvalue(r.get(), 0, 1))};
}

// Tests work through two sessions: su prepares rows and reads the outcome, while worker calls the
// queue routines with staff rights. The role is created once for the suite, the connections anew
// for each test.
class WinSrvQueue : public ::testing::Test
{
protected:
    static StaffLogin staff;

    static void SetUpTestSuite() { staff = createStaffLogin("queue_worker", kPassword, "Обработчик"); }

    void SetUp() override
    {
        su = connectTestDb();
        // Tests leave their rows behind, and several compare total counts, so the tables are
        // emptied first. The job is enabled again in case an earlier test ended while it was
        // stopped.
        exec(su.get(), "delete from win_srv_queue; delete from mail_queue; update win_srv_queue_job set is_enabled = 1");
        setRight("1");
        worker = login();
    }

    // Each call opens a separate connection for the same role, which is how a test gets more than
    // one worker. A failed login is recorded with its error text but does not stop the caller,
    // which then holds a null pointer.
    PGconnPtr login()
    {
        std::string error;
        PGconnPtr c = loginAs(staff.role, kPassword, &error);
        EXPECT_TRUE(c) << error;
        return c;
    }

    // Replaces the right that is not tied to a personal group. "1" grants it, "0" stores a row
    // that withholds it, and an empty string leaves no row at all. The text goes into the SQL
    // unquoted, so it must be a number.
    void setRight(const std::string &permission)
    {
        exec(su.get(), "delete from app_sec where personal_group_id is null and obj_id in "
                       "(select obj_id from app_sec_objects where obj_code = 'win_srv_queue_process')");
        if (!permission.empty())
            exec(su.get(), "insert into app_sec (obj_id, verb, permission) select obj_id, 'E', " + permission
                               + " from app_sec_objects where obj_code = 'win_srv_queue_process' "
                                 "and application_id is null");
    }

    // A waiting report task; returns its id.
    long long addTask(const std::string &name, const std::string &extra = "", const std::string &values = "")
    {
        // The extra columns and values are pasted in as SQL, so each must begin with its own comma
        // and both must list the same number of items: ", queue_priority" goes with ", -5". Only
        // the name is quoted, which lets a value be an expression such as localtimestamp -
        // interval '1 hour'.
        return std::stoll(scalar(su.get(), "insert into win_srv_queue (name, queue_type" + extra + ") values ("
                                               + lit(su.get(), name) + ", 'single_report'" + values
                                               + ") returning win_srv_queue_id"));
    }

    // Reads through su, so it shows only what the worker has committed.
    std::string q(const std::string &sql) { return scalar(su.get(), sql); }

    PGconnPtr su, worker;
};
StaffLogin WinSrvQueue::staff;

TEST_F(WinSrvQueue, PullTakesTheFirstDueEnabledTaskAndStartsANewRun)
{
    const long long late = addTask("поздний", ", queue_dt", ", localtimestamp - interval '1 hour'");
    const long long urgent = addTask("срочный", ", queue_priority", ", -5");
    // This task and the next have priority -10, ahead of the urgent task's -5, so either would be
    // pulled first if is_enabled or queue_dt were ignored.
    addTask("выключен", ", is_enabled, queue_priority", ", 0, -10");
    addTask("завтра", ", queue_dt, queue_priority", ", localtimestamp + interval '1 day', -10");
    const long long early = addTask("ранний", ", queue_dt", ", localtimestamp - interval '2 hour'");

    EXPECT_EQ(q("select (bvx_win_srv_queue.ping()).job_cnt"), "3") << "the disabled and the future task are not due";
    // The lower priority number goes first, then the earlier due time: -5 comes before the two
    // default priorities, and two hours ago before one hour ago. The tasks were inserted as late,
    // urgent, early, so handing them out by id would fail here.
    const long long expected[] = {urgent, early, late};
    for (long long id : expected) {
        const TaskRun r = pull(worker.get());
        EXPECT_EQ(r.id, id);
        EXPECT_EQ(r.seq, 1);
    }
    EXPECT_EQ(pull(worker.get()).id, 0) << "nothing due is left";
    EXPECT_EQ(q("select process_state || ' ' || (audsid is not null)::text from win_srv_queue where win_srv_queue_id = "
                + std::to_string(urgent)),
              "processing true");

    // A task put back to waiting gets its next run number.
    exec(su.get(), "update win_srv_queue set process_state = 'waiting' where win_srv_queue_id = " + std::to_string(late));
    // The run number counts the pulls of one task: its first pull gave 1, so this one gives 2.
    const TaskRun again = pull(worker.get());
    EXPECT_EQ(again.id, late);
    EXPECT_EQ(again.seq, 2);

    // A stopped job hands out nothing.
    exec(su.get(), "update win_srv_queue set process_state = 'waiting' where win_srv_queue_id = " + std::to_string(late));
    exec(worker.get(), "call bvx_win_srv_queue.stop_job()");
    EXPECT_EQ(q("select (bvx_win_srv_queue.ping()).job_state"), "0");
    // The late task is waiting and due here, so the 0 comes from the stopped job and not from an
    // empty queue. After start_job the same task is handed out.
    EXPECT_EQ(pull(worker.get()).id, 0);
    exec(worker.get(), "call bvx_win_srv_queue.start_job()");
    EXPECT_EQ(pull(worker.get()).id, late);
}

TEST_F(WinSrvQueue, ATaskLockedByAnotherSessionIsSkippedNotWaitedFor)
{
    const long long first = addTask("первый");
    const long long second = addTask("второй");
    PGconnPtr other = login();
    exec(other.get(), "begin");
    // The row lock lasts until the rollback below, because the transaction stays open.
    exec(other.get(), "select 1 from win_srv_queue where win_srv_queue_id = " + std::to_string(first) + " for update");
    // If the pull waited for the locked row, the timeout would turn the wait into an error after
    // three seconds instead of hanging the test.
    exec(worker.get(), "set statement_timeout = '3s'");
    EXPECT_EQ(pull(worker.get()).id, second);
    exec(other.get(), "rollback");
    // Being skipped left the first task waiting, so it can be pulled as soon as the lock is gone.
    EXPECT_EQ(pull(worker.get()).id, first);
}

TEST_F(WinSrvQueue, TwoConcurrentWorkersRunEachOfAHundredTasksExactlyOnce)
{
    exec(su.get(), "insert into win_srv_queue (name, queue_type) select 'задание ' || g, 'single_report' "
                   "from generate_series(1, 100) g");
    // Each thread writes only to its own element here and in errors, and the main thread reads
    // them after both joins, so no mutex is needed.
    std::vector<long long> taken[2];
    std::atomic<int> ready{0};
    std::string errors[2];
    // Every worker opens its own connection, as two threads must not use one libpq connection at
    // the same time. Exceptions are caught inside, because one leaving a std::thread function
    // would end the whole program.
    auto work = [&](int n) {
        try {
            PGconnPtr c = login();
            ++ready;
            // Holds each worker until the other has logged in too, so that one cannot empty the
            // queue before the other starts.
            while (ready < 2)
                std::this_thread::yield();
            for (;;) {
                const TaskRun r = pull(c.get());
                if (r.id == 0)
                    break;
                taken[n].push_back(r.id);
                exec(c.get(), "call bvx_win_srv_queue.push_task_normal(" + std::to_string(r.id) + ", "
                                  + std::to_string(r.seq) + ", 'Успешно обработано')");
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
    std::set<long long> all(taken[0].begin(), taken[0].end());
    all.insert(taken[1].begin(), taken[1].end());
    // The sum counts pulls and the set counts different tasks. A task pulled twice would give a
    // sum of 101 against a set of 100.
    EXPECT_EQ(taken[0].size() + taken[1].size(), 100u) << "no task was pulled twice";
    EXPECT_EQ(all.size(), 100u);
    EXPECT_EQ(q("select count(*) from win_srv_queue where process_state = 'done' and process_seq = 1"), "100");
}

// Putting the task back to waiting and pulling it again makes run 2 the current one, while run 1
// still has a worker that might report late.
TEST_F(WinSrvQueue, OnlyTheCurrentRunEndsATask)
{
    const long long id = addTask("задание");
    const TaskRun first = pull(worker.get());
    exec(su.get(), "update win_srv_queue set process_state = 'waiting' where win_srv_queue_id = " + std::to_string(id));
    const TaskRun second = pull(worker.get());
    ASSERT_EQ(second.seq, 2);
    const std::string task = std::to_string(id);

    struct Case {
        std::string call;
        std::string state; // "" refused
    };
    // The order matters. The first three calls name an outdated run, a run that never was and a
    // task that does not exist, and must leave run 2 open. The fourth ends it, so the fifth is
    // refused although it names the right run.
    const Case cases[] = {
        {"push_task_normal(" + task + ", " + std::to_string(first.seq) + ", 'старый')", ""},
        {"push_task_error(" + task + ", 7, 'чужой')", ""},
        {"push_task_normal(-1, 1, 'нет')", ""},
        {"push_task_error(" + task + ", 2, 'сбой')", "error сбой"},
        {"push_task_normal(" + task + ", 2, 'после конца')", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        const auto [state, message] = failure(worker.get(), "call bvx_win_srv_queue." + c.call);
        if (c.state.empty()) {
            // Only the first four characters of the five-character SQLSTATE are compared, so the
            // refusals may differ in the last one.
            EXPECT_EQ(state.substr(0, 4), "BX61") << message;
        } else {
            EXPECT_EQ(state, "") << message;
            EXPECT_EQ(q("select process_state || ' ' || process_msg from win_srv_queue where win_srv_queue_id = " + task),
                      c.state);
        }
    }
    // Log lines go to the run they name.
    exec(worker.get(), "call bvx_win_srv_queue.log_msg(" + task + ", 2, 'Загрузка шаблона отчёта')");
    // Run 2 has already ended with an error by now, yet its log line is accepted. Run 9 never
    // existed and is refused below.
    EXPECT_EQ(q("select string_agg(seq || ':' || msg, ',') from win_srv_queue_process_log where win_srv_queue_id = " + task),
              "2:Загрузка шаблона отчёта");
    EXPECT_EQ(failure(worker.get(), "call bvx_win_srv_queue.log_msg(" + task + ", 9, 'x')").first, "BX611");
}

TEST_F(WinSrvQueue, ARunsMailIsCommittedWithItsSuccessOnly)
{
    const long long id = addTask("отчёт", ", is_debug", ", 1");
    const TaskRun r = pull(worker.get());
    const std::string run = std::to_string(r.id) + ", " + std::to_string(r.seq);
    // The doubled backslash reaches the server as \x2550, a bytea literal of two bytes, which is
    // read back below as hex 2550. The 3 after it becomes the mail's queue_priority.
    const std::string mail = "call bvx_win_srv_queue.queue_task_mail(" + run
                             + ", 'bot@example.net', 'a@example.net, b@example.net', null, 'Отчёт', 'Во вложении', "
                               "'42отчёт.pdf', '\\x2550'::bytea, 3, null)";

    // The success fails (here: it names another run): the mail goes with it.
    exec(worker.get(), "begin");
    exec(worker.get(), mail);
    // The task has had one run, so r.seq + 1 names run 2, which does not exist. The error also
    // aborts the open transaction, and the mail queued in it is lost with the rollback.
    EXPECT_EQ(failure(worker.get(), "call bvx_win_srv_queue.push_task_normal(" + std::to_string(r.id) + ", "
                                        + std::to_string(r.seq + 1) + ", 'Успешно обработано')")
                  .first,
              "BX611");
    exec(worker.get(), "rollback");
    EXPECT_EQ(q("select count(*) from mail_queue"), "0");
    EXPECT_EQ(q("select count(*) from win_srv_queue_mails"), "0");

    // Nothing of the mail is seen before the success commits.
    exec(worker.get(), "begin");
    exec(worker.get(), mail);
    exec(worker.get(), "call bvx_win_srv_queue.push_task_normal(" + run + ", 'Успешно обработано')");
    // su is another session and cannot see the worker's uncommitted rows, so 0 here shows that the
    // mail waits for the commit.
    EXPECT_EQ(q("select count(*) from mail_queue"), "0");
    exec(worker.get(), "commit");
    // The debug flag comes from the task, which was added with is_debug 1, and the remark ends
    // with the task id and run number, here ";1".
    EXPECT_EQ(q("select process_state || '|' || is_debug || '|' || queue_priority || '|' || remark || '|' || mail_list "
                "from mail_queue"),
              "queued|1|3|Сгенерировано автоматически по заданию #" + std::to_string(id) + ";1|a@example.net, b@example.net");
    EXPECT_EQ(q("select file_name || ' ' || encode(body, 'hex') from mail_queue_files"), "42отчёт.pdf 2550");
    EXPECT_EQ(q("select win_srv_queue_id || ';' || seq from win_srv_queue_mails"), std::to_string(id) + ";1");
    // The run is over: no second mail.
    EXPECT_EQ(failure(worker.get(), mail).first, "BX611");
}

TEST_F(WinSrvQueue, TheQueueRoutinesNeedTheProcessingRight)
{
    const long long id = addTask("задание");
    const std::string calls[] = {"call bvx_win_srv_queue.pull_task(null, null)",
                                 "call bvx_win_srv_queue.start_job()",
                                 "call bvx_win_srv_queue.push_task_error(" + std::to_string(id) + ", 1, 'x')"};
    // The right can be missing in two ways, with no row at all or with a row that holds 0, and
    // both must be refused alike. A new session is opened after each change.
    for (const std::string &right : {std::string(), std::string("0")}) {
        setRight(right);
        PGconnPtr c = login();
        for (const std::string &call : calls) {
            SCOPED_TRACE(call + " with right '" + right + "'");
            const auto [state, message] = failure(c.get(), call);
            EXPECT_EQ(state, "BX010");
            EXPECT_NE(message.find("Недостаточно прав"), std::string::npos) << message;
        }
    }
    // The task is still waiting, so none of the refused calls pulled it or ended it before the
    // right was checked.
    EXPECT_EQ(q("select process_state from win_srv_queue where win_srv_queue_id = " + std::to_string(id)), "waiting");
}

} // namespace
