// Server jobs interrupted: a background run that loses a deadlock is done again rather than
// failed (its work once), and a run whose session is gone (a server restart, a killed session)
// is not shown running for ever: its state reads failed and it can be run again.
#include <gtest/gtest.h>

#include "testdb.h"

using namespace bvxtest;

namespace {

struct JobInterruptions : ::testing::Test {
    PGconnPtr su = connectTestDb();
    void SetUp() override
    {
        PGconn *c = su.get();
        exec(c, "set role brovix_owner");
        exec(c, "create table if not exists t_intr_log (id bigserial, step bigint)");
        exec(c, "truncate t_intr_log");
        // Loses a deadlock on its first call (the sequence is not rolled back with the attempt).
        exec(c, "create sequence if not exists t_intr_tries");
        exec(c, "select setval('t_intr_tries', 1, false)");
        exec(c, "create or replace procedure t_intr_job(a_company_id bigint, a_aux_args varchar) language plpgsql as $$ "
                "begin insert into t_intr_log (step) values (0); "
                "if nextval('t_intr_tries') = 1 then raise exception 'deadlock' using errcode = '40P01'; end if; end $$");
        // In steps: step 1 loses a serialization failure once; step 2 ends the run.
        exec(c, "create or replace procedure t_intr_steps(a_company_id bigint, a_aux_args varchar) language plpgsql as $$ "
                "begin raise exception 'runs in steps'; end $$");
        exec(c, "create or replace procedure t_intr_steps_step(a_company_id bigint, a_aux_args varchar, a_step bigint, "
                "inout a_done bigint) language plpgsql as $$ begin "
                "if a_step >= 2 then a_done := null; return; end if; "
                "insert into t_intr_log (step) values (a_step); "
                "if a_step = 1 and nextval('t_intr_tries') = 1 then raise exception 'conflict' using errcode = '40001'; end if; "
                "a_done := 1; end $$");
        exec(c, "insert into jt_codes (jt_code, name) values ('T_INTR', 'Прерывания'), ('T_INTR_S', 'Прерывания шагами') "
                "on conflict do nothing");
        exec(c, "insert into bvx_jobs.job_routines (jt_code, routine_name) values ('T_INTR', 't_intr_job'), "
                "('T_INTR_S', 't_intr_steps') on conflict (jt_code) do update set routine_name = excluded.routine_name");
        exec(c, "delete from jt_status where jt_code in ('T_INTR', 'T_INTR_S')");
        exec(c, "reset role");
    }
    std::string q(const std::string &sql) { return scalar(su.get(), sql); }
};

} // namespace

TEST_F(JobInterruptions, ABackgroundRunThatLosesADeadlockIsDoneAgainOnce)
{
    exec(su.get(), "call bvx_jobs.run('T_INTR', 0, null, true)");
    EXPECT_EQ(q("select state || ' ' || coalesce(proc_error, '-') from jt_status where jt_code = 'T_INTR'"), "done -");
    // The lost attempt's row went with it: the work is there once.
    EXPECT_EQ(q("select count(*) from t_intr_log"), "1");

    exec(su.get(), "select setval('t_intr_tries', 1, false)");
    exec(su.get(), "truncate t_intr_log");
    exec(su.get(), "call bvx_jobs.run('T_INTR_S', 0, null, true)");
    EXPECT_EQ(q("select state || ' ' || processed_rec from jt_status where jt_code = 'T_INTR_S'"), "done 2");
    EXPECT_EQ(q("select string_agg(step::text, ' ' order by id) from t_intr_log"), "0 1");
}

TEST_F(JobInterruptions, ARunWhoseSessionIsGoneIsNotRunningAndRunsAgain)
{
    // What a server killed in the middle of a background run leaves: "running" under a session
    // that no longer exists.
    exec(su.get(), "insert into jt_status (jt_code, company_id, state, start_dt, backend_pid, start_login) "
                   "values ('T_INTR', 0, 'running', localtimestamp(0), 2147483647, session_user)");
    EXPECT_EQ(q("select get_job_status('T_INTR', 0, 1)"), "0");
    EXPECT_EQ(q("select state from jt_status_view where jt_code = 'T_INTR'"), "failed");
    // A live run is still shown running.
    exec(su.get(), "update jt_status set backend_pid = pg_backend_pid() where jt_code = 'T_INTR'");
    EXPECT_EQ(q("select get_job_status('T_INTR', 0, 1)"), "2");
    exec(su.get(), "update jt_status set backend_pid = 2147483647 where jt_code = 'T_INTR'");

    // The next run of any job records the lost one as failed, saying why, and it runs again.
    exec(su.get(), "call bvx_jobs.run('T_INTR_S', 0, null, true)");
    EXPECT_EQ(q("select state || ' ' || (proc_error like 'Сеанс задания прервался%') from jt_status where jt_code = 'T_INTR'"),
              "failed true");
    exec(su.get(), "select setval('t_intr_tries', 2, false)");
    exec(su.get(), "call bvx_jobs.run('T_INTR', 0, null, true)");
    EXPECT_EQ(q("select state from jt_status where jt_code = 'T_INTR'"), "done");
}
