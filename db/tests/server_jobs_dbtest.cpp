// Server jobs under pgAgent: a scheduled job runs in the background while start_job has long
// returned, its status is read while it runs, and a stop ends it; an executed job runs in the
// caller's session before start_job returns. A staff login starts them, as the programs do.
#include <gtest/gtest.h>

#include "staff_fixture.h"
#include "testdb.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <functional>

using namespace bvxtest;

namespace {

bool waitUntil(const std::function<bool()> &done, int msecs)
{
    QDeadlineTimer deadline(msecs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
    return true;
}

// The job daemon of this test's database, for as long as the fixture lives.
class JobsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        su = connectTestDb();
        PGconn *c = su.get();
        exec(c, "set role brovix_owner");
        exec(c, "create table t_job_log (id bigserial, company_id bigint, args text)");
        // Runs until cancelled: long enough to be seen running and to be stopped.
        exec(c, "create procedure t_slow_job(a_company_id bigint, a_aux_args varchar) language plpgsql as $$ "
                "begin insert into t_job_log (company_id, args) values (a_company_id, a_aux_args); "
                "perform pg_sleep(120); end $$");
        exec(c, "create procedure t_quick_job(a_company_id bigint, a_aux_args varchar) language plpgsql as $$ "
                "begin insert into t_job_log (company_id, args) values (a_company_id, a_aux_args); end $$");
        exec(c, "create procedure t_failing_job(a_company_id bigint, a_aux_args varchar) language plpgsql as $$ "
                "begin perform raise_application_error(-20999, 'сбой задания'); end $$");
        // A job in steps: each step after the first takes one item of a queue, as the rating
        // jobs take batches, and notes which session took it.
        exec(c, "create table t_step_queue (item integer primary key, done_by integer, done_count integer default 0)");
        exec(c, "insert into t_step_queue (item) select generate_series(1, 30)");
        exec(c, "create procedure t_steps_job(a_company_id bigint, a_aux_args varchar) language plpgsql as $$ "
                "begin raise exception 'runs in steps'; end $$");
        exec(c, "create procedure t_steps_job_step(a_company_id bigint, a_aux_args varchar, a_step bigint, "
                "inout a_done bigint) language plpgsql as $$ declare v integer; begin "
                "if a_step = 0 then a_done := 0; return; end if; "
                "select item into v from t_step_queue where done_by is null order by item limit 1 for update skip locked; "
                "if v is null then a_done := null; return; end if; "
                "perform pg_sleep(0.1); "
                "update t_step_queue set done_by = pg_backend_pid(), done_count = done_count + 1 where item = v; "
                "a_done := 1; end $$");
        exec(c, "insert into jt_codes (jt_code, name, run_wo_task) values "
                "('T_SLOW', 'slow', 0), ('T_QUICK', 'quick', 1), ('T_FAIL', 'failing', 1), ('T_STEPS', 'steps', 1)");
        exec(c, "insert into bvx_jobs.job_routines (jt_code, routine_name) values "
                "('T_SLOW', 'brovix.t_slow_job'), ('T_QUICK', 'brovix.t_quick_job'), "
                "('T_FAIL', 'brovix.t_failing_job'), ('T_STEPS', 'brovix.t_steps_job')");
        exec(c, "reset role");
        role = roleName("jobs_staff");
        createRole(c, role, "jobs-Secret-1");
        // Starting and stopping jobs is the right to start them.
        const std::string group = scalar(c, "insert into personal_groups (name) values ('Диспетчеры-jobs') "
                                            "returning personal_group_id");
        addPerson(c, role, "Диспетчеров", std::stoi(group));
        exec(c, "insert into app_sec (personal_group_id, obj_id, verb, permission) select " + group
                    + ", o.obj_id, 'C', 1 from app_sec_objects o where o.obj_code = 'jt_codes' and o.application_id is null");
        std::string error;
        staff = loginAs(role, "jobs-Secret-1", &error);
        ASSERT_TRUE(staff) << error;
        agent("agent-start");
    }

    // The next test of the process makes the same job codes, objects and group again.
    void TearDown() override
    {
        agent("agent-stop");
        if (!su)
            return;
        PGconn *c = su.get();
        const std::string codes = "('T_SLOW', 'T_QUICK', 'T_FAIL', 'T_STEPS')";
        exec(c, "delete from pgagent.pga_job where jobid in (select pga_jobid from jt_status where jt_code in " + codes
                    + " union select pga_jobid from jt_workers where jt_code in " + codes + ")");
        exec(c, "delete from jt_codes where jt_code in " + codes);
        exec(c, "delete from bvx_jobs.job_routines where jt_code in " + codes);
        exec(c, "delete from global_params where param_code = 'job_sessions'");
        exec(c, "drop procedure if exists t_slow_job, t_quick_job, t_failing_job, t_steps_job, t_steps_job_step");
        exec(c, "drop table if exists t_job_log, t_step_queue");
        exec(c, "delete from app_sec where personal_group_id in (select personal_group_id from personal_groups "
                "where name = 'Диспетчеры-jobs')");
        exec(c, "update personal set personal_group_id = null where personal_group_id in (select personal_group_id "
                "from personal_groups where name = 'Диспетчеры-jobs')");
        exec(c, "delete from personal_groups where name = 'Диспетчеры-jobs'");
    }

    void agent(const char *action)
    {
        const QString dir = QString::fromStdString(testHost()).section(QLatin1Char('/'), 0, -2);
        QProcess p;
        p.start(QString::fromStdString(sourceDir()) + QStringLiteral("/tools/testdb"),
                {QLatin1String(action), dir, QString::fromStdString(testDatabaseName())});
        ASSERT_TRUE(p.waitForFinished(30000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }

    std::string status(const std::string &code, const std::string &column = "state")
    {
        return scalar(su.get(), "select coalesce((select " + column + "::text from jt_status_view where jt_code = '"
                                    + code + "'), '')");
    }

    PGconnPtr su;
    PGconnPtr staff;
    std::string role;
};

} // namespace

TEST_F(JobsFixture, ScheduledJobRunsInTheBackgroundAndStops)
{
    exec(staff.get(), "call start_job('T_SLOW', true, 0, null, false, 5)");
    // start_job has returned: the job is only waiting for the daemon.
    EXPECT_EQ(scalar(su.get(), "select count(*) from t_job_log"), "0");
    EXPECT_EQ(status("T_SLOW", "proc_status"), "1");

    ASSERT_TRUE(waitUntil([&] { return status("T_SLOW") == "running"; }, 60000)) << status("T_SLOW");
    // Read while it runs, from another session than the one that started it.
    EXPECT_EQ(scalar(staff.get(), "select get_job_status('T_SLOW', 5, 1)"), "2");
    EXPECT_EQ(status("T_SLOW", "last_run_status"), "r");
    EXPECT_EQ(status("T_SLOW", "is_enabled"), "true");

    exec(staff.get(), "call start_job('T_SLOW', false, 0, null, false, 5)");
    ASSERT_TRUE(waitUntil([&] { return status("T_SLOW") == "stopped"; }, 20000)) << status("T_SLOW");
    EXPECT_EQ(status("T_SLOW", "is_enabled"), "false");
    EXPECT_EQ(status("T_SLOW", "proc_status"), "0");
    EXPECT_NE(status("T_SLOW", "stop_dt"), "");
    // The cancelled run left nothing of its work, and its session is no longer at it.
    EXPECT_EQ(scalar(su.get(), "select count(*) from t_job_log"), "0");
    EXPECT_TRUE(waitUntil([&] { return scalar(su.get(), "select count(*) from pg_stat_activity where usename = "
                                                      "'brovix_job_agent' and state = 'active' and query like "
                                                      "'call bvx_jobs.run_job(%'") == "0"; },
                          10000));
}

TEST_F(JobsFixture, ExecutedJobRunsInTheCallersSessionAndWaits)
{
    exec(staff.get(), "begin");
    exec(staff.get(), "call start_job('T_QUICK', true, 0, null, true, 7, 0, 'a''b')");
    // Done before the call returned, in the caller's own transaction.
    EXPECT_EQ(scalar(staff.get(), "select company_id || ':' || args from t_job_log"), "7:a'b");
    EXPECT_EQ(scalar(staff.get(), "select state from jt_status where jt_code = 'T_QUICK'"), "done");
    EXPECT_EQ(scalar(su.get(), "select count(*) from t_job_log"), "0");
    exec(staff.get(), "commit");
    EXPECT_EQ(status("T_QUICK"), "done");
    EXPECT_EQ(status("T_QUICK", "proc_status"), "0");
    // No pgAgent job was made for it.
    EXPECT_EQ(status("T_QUICK", "pga_jobid"), "");
}

TEST_F(JobsFixture, FailuresAreReportedNotHidden)
{
    // At once: the error reaches the caller.
    const std::string message = failure(staff.get(), "call start_job('T_FAIL', true, 0, null, true, 0)").second;
    EXPECT_NE(message.find("сбой задания"), std::string::npos) << message;
    // In the background: the status says failed and keeps the message.
    exec(staff.get(), "call start_job('T_FAIL', true, 0, null, false, 0)");
    ASSERT_TRUE(waitUntil([&] { return status("T_FAIL") == "failed"; }, 60000)) << status("T_FAIL");
    EXPECT_NE(status("T_FAIL", "proc_error").find("сбой задания"), std::string::npos);
    // A code outside the catalogue is refused.
    EXPECT_NE(failure(staff.get(), "call start_job('NO_SUCH', true, 0, null, false, 0)").second.find(
                  "не найдено в списке заданий"),
              std::string::npos);
}

// A job in steps started in the background with three sessions: the agent runs its own job and
// two more beside it, the work is shared, each item is done once and the status counts them all;
// a stop disables all three.
TEST_F(JobsFixture, AJobInStepsRunsInAsManySessionsAsTheSettingAsks)
{
    exec(su.get(), "insert into global_params (param_code, value) values ('job_sessions', '3')");
    exec(staff.get(), "call start_job('T_STEPS', true, 0, null, false, 0)");
    EXPECT_EQ(scalar(su.get(), "select count(*) from jt_workers where jt_code = 'T_STEPS'"), "2");
    ASSERT_TRUE(waitUntil([&] { return scalar(su.get(), "select count(*) from t_step_queue where done_by is null") == "0"
                                       && status("T_STEPS") == "done"; },
                          60000))
        << status("T_STEPS");
    EXPECT_EQ(scalar(su.get(), "select count(*) filter (where done_count <> 1) from t_step_queue"), "0");
    EXPECT_GE(std::stoi(scalar(su.get(), "select count(distinct done_by) from t_step_queue")), 2)
        << scalar(su.get(), "select coalesce(string_agg(j.jobname || ' ' || coalesce(l.jslstatus, '-') || ' '"
                            " || coalesce(l.jsloutput, ''), '; '), 'none') from pgagent.pga_job j left join "
                            "pgagent.pga_joblog g on g.jlgjobid = j.jobid left join pgagent.pga_jobsteplog l "
                            "on l.jsljlgid = g.jlgid where j.jobname like '%T_STEPS%'");
    // The further sessions add their items once they end.
    EXPECT_TRUE(waitUntil([&] { return status("T_STEPS", "total_rec") == "30"; }, 20000))
        << status("T_STEPS", "total_rec");
    exec(staff.get(), "call start_job('T_STEPS', false, 0, null, false, 0)");
    EXPECT_EQ(scalar(su.get(), "select count(*) from pgagent.pga_job j where j.jobenabled and (j.jobid in "
                               "(select pga_jobid from jt_workers where jt_code = 'T_STEPS') or j.jobid = "
                               "(select pga_jobid from jt_status where jt_code = 'T_STEPS'))"),
              "0");
}

TEST_F(JobsFixture, PeriodBecomesTheSchedule)
{
    exec(staff.get(), "call start_job('T_QUICK', true, 15, localtimestamp(0) + interval '1 day', false, 0)");
    EXPECT_EQ(scalar(su.get(), "select array_to_string(array(select m - 1 from generate_subscripts(jscminutes, 1) m "
                               "where jscminutes[m]), ',') from pgagent.pga_schedule s join jt_status t "
                               "on t.pga_jobid = s.jscjobid where t.jt_code = 'T_QUICK'"),
              "0,15,30,45");
    EXPECT_EQ(status("T_QUICK", "period"), "15");
    EXPECT_EQ(scalar(su.get(), "select to_char(next_run_dt, 'YYYY-MM-DD') = to_char(localtimestamp + interval '1 day', "
                               "'YYYY-MM-DD') from jt_status_view where jt_code = 'T_QUICK'"),
              "t");
    // Started for tomorrow: it has not run.
    EXPECT_EQ(status("T_QUICK", "proc_status"), "1");
}

// A period that divides neither an hour nor a day cannot be marked by pgAgent's minutes and hours
// (every 7th minute would leave 4 minutes from :56 to :00): it is woken every minute and runs
// only when due, on the grid of its start time.
TEST_F(JobsFixture, PeriodsThatSplitNoHourRunEvenly)
{
    const auto marks = [&](long period) {
        return scalar(su.get(), "select array_to_string(array(select m - 1 from generate_subscripts(minutes, 1) m "
                                "where minutes[m]), ',') || '/' || array_to_string(array(select h - 1 from "
                                "generate_subscripts(hours, 1) h where hours[h]), ',') from bvx_jobs.schedule_arrays("
                                    + std::to_string(period) + ")");
    };
    EXPECT_EQ(marks(20), "0,20,40/");
    EXPECT_EQ(marks(120), "0/0,2,4,6,8,10,12,14,16,18,20,22");
    EXPECT_EQ(marks(1440), "0/0");
    for (long period : {7L, 90L, 420L, 2880L})
        EXPECT_EQ(marks(period), "/") << period;

    exec(staff.get(), "call start_job('T_QUICK', true, 7, localtimestamp(0) + interval '1 day', false, 0)");
    const auto run = [&] { exec(su.get(), "call bvx_jobs.run('T_QUICK', 0, null, true)"); };
    // Woken before its time: nothing runs.
    run();
    EXPECT_EQ(scalar(su.get(), "select count(*) from t_job_log"), "0");
    exec(su.get(), "update jt_status set next_dt = localtimestamp(0) - interval '1 minute' where jt_code = 'T_QUICK'");
    const std::string due = scalar(su.get(), "select next_dt from jt_status where jt_code = 'T_QUICK'");
    run();
    EXPECT_EQ(scalar(su.get(), "select count(*) from t_job_log"), "1");
    EXPECT_EQ(scalar(su.get(), "select next_dt - '" + due + "'::timestamp from jt_status where jt_code = 'T_QUICK'"),
              "00:07:00");
    // Woken a minute later: not due yet.
    run();
    EXPECT_EQ(scalar(su.get(), "select count(*) from t_job_log"), "1");
    // Woken long after (the agent was down): one run, and the next stays on the grid.
    exec(su.get(), "update jt_status set next_dt = next_dt - interval '70 minutes' where jt_code = 'T_QUICK'");
    run();
    EXPECT_EQ(scalar(su.get(), "select count(*) from t_job_log"), "2");
    EXPECT_EQ(scalar(su.get(), "select extract(epoch from next_dt - '" + due + "'::timestamp)::bigint % 420 = 0 "
                               "and next_dt > localtimestamp(0) from jt_status where jt_code = 'T_QUICK'"),
              "t");
}

// pgAgent clears a one-shot job's next run only after the step has ended, so for a moment the
// ended run's job still looks due: it must read as ended, not as waiting for another run.
TEST_F(JobsFixture, AnEndedOneShotRunIsNotWaitingWhilePgAgentCatchesUp)
{
    agent("agent-stop");
    exec(staff.get(), "call start_job('T_QUICK', true, 0, null, false, 0)");
    EXPECT_EQ(status("T_QUICK", "proc_status"), "1");
    // The step pgAgent runs, with the job still enabled and due as pgAgent leaves it meanwhile.
    exec(su.get(), "call bvx_jobs.run('T_QUICK', 0, null, true)");
    EXPECT_EQ(status("T_QUICK") + " " + status("T_QUICK", "is_enabled"), "done true");
    EXPECT_EQ(status("T_QUICK", "proc_status"), "0");
    // Started again, it waits again, though its next run is no later than the last run's start.
    exec(staff.get(), "call start_job('T_QUICK', true, 0, null, false, 0)");
    EXPECT_EQ(status("T_QUICK", "proc_status"), "1");
    agent("agent-start");
}
