// Who may make the job agent work, and on what: a job runs only the routine the schema registered
// for its code; starting, stopping and breaking a job ask the job's own right and are stamped with
// the login; the background run works only for a starter who still holds that right. Replayed as
// a new staff login with no rights and as the demo operator; the demo administrator's own road
// (the billing jobs) still works.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "staff_fixture.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

const char *kOperator = "ivanov", *kOperatorPassword = "Ivanov2026";
const char *kAdmin = "petrov", *kAdminPassword = "Petrov2026";
const char *kStrangerPassword = "Stranger-jobs-2026";

struct JobRights : ::testing::Test {
    PGconnPtr su = connectTestDb();
    PGconnPtr op, stranger;
    StaffLogin nobody;

    void SetUp() override
    {
        exec(su.get(), "set role brovix_owner");
        exec(su.get(), "create table if not exists t_probe_log (id bigserial, company_id bigint, args text)");
        exec(su.get(), "create or replace procedure t_probe_job(a_company_id bigint, a_aux_args varchar) "
                       "language plpgsql as $$ begin insert into t_probe_log (company_id, args) "
                       "values (a_company_id, a_aux_args); end $$");
        exec(su.get(), "insert into jt_codes (jt_code, name, run_wo_task) values ('T_PROBE', 'probe', 1) "
                       "on conflict do nothing");
        exec(su.get(), "insert into bvx_jobs.job_routines (jt_code, routine_name) values ('T_PROBE', 'brovix.t_probe_job') "
                       "on conflict do nothing");
        exec(su.get(), "reset role");
        nobody = createStaffLogin("jobs_nobody", kStrangerPassword, "Безправов");
        stranger = loginAs(nobody.role, kStrangerPassword);
        ASSERT_TRUE(stranger);
        op = loginAs(kOperator, kOperatorPassword);
        ASSERT_TRUE(op);
    }
    void TearDown() override
    {
        exec(su.get(), "delete from pgagent.pga_job where jobid in (select pga_jobid from jt_status "
                       "where jt_code = 'T_PROBE')");
        exec(su.get(), "delete from jt_status where jt_code = 'T_PROBE'");
        exec(su.get(), "delete from app_sec where obj_id in (select obj_id from app_sec_objects "
                       "where obj_code = 'jt_codes:T_PROBE')");
        exec(su.get(), "delete from app_sec_objects where obj_code = 'jt_codes:T_PROBE'");
        exec(su.get(), "update personal set user_active = 1 where user_login = 'IVANOV'");
        exec(su.get(), "truncate t_probe_log");
    }
    std::string probe(const std::string &column)
    {
        return scalar(su.get(), "select coalesce((select " + column
                                    + "::text from jt_status where jt_code = 'T_PROBE' and company_id = 0), '')");
    }
    std::string runs() { return scalar(su.get(), "select count(*) from t_probe_log"); }
    // The agent's step for the job, as pgAgent runs it (the agent itself is not needed).
    void backgroundRun() { exec(su.get(), "call bvx_jobs.run('T_PROBE', 0, null, true)"); }
    // A job-specific right of the operators' group on the probe job.
    void operatorsMayStartProbe(int permission)
    {
        exec(su.get(), "insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area) "
                       "values (null, 'Проба', 'jt_codes:T_PROBE', 'C', 'Тарификация')");
        exec(su.get(), "insert into app_sec (application_id, personal_group_id, obj_id, verb, permission) "
                       "select null, g.personal_group_id, o.obj_id, 'C', " + std::to_string(permission)
                           + " from personal_groups g, app_sec_objects o "
                             "where g.name = 'Операторы' and o.obj_code = 'jt_codes:T_PROBE'");
    }
};

// The review's route: a job pointed at another routine of the same signature (cancelling a
// payment). Neither login can write what a job runs, nor which job and arguments the agent's step
// reads; the payment stays as it was.
TEST_F(JobRights, NoLoginPointsAJobAtAnotherRoutine)
{
    const std::string payments = "select count(*) filter (where cancel_dt is not null) from payment_docs";
    const std::string before = scalar(su.get(), payments);
    const std::vector<std::string> routes = {
        "update jt_codes set routine_name = 'bvx_cashdesk.cancel_payment' where jt_code = 'BILLING'",
        "update bvx_jobs.job_routines set routine_name = 'bvx_cashdesk.cancel_payment' where jt_code = 'BILLING'",
        "insert into bvx_jobs.job_routines (jt_code, routine_name) values ('T_EVIL', 'bvx_cashdesk.cancel_payment')",
        "delete from bvx_jobs.job_routines where jt_code = 'T_PROBE'",
        "update jt_status set aux_args = '1' where jt_code = 'MONTH_CHARGES'",
        "update jt_status set jt_code = 'T_PROBE' where jt_code = 'MONTH_CHARGES'",
        "insert into jt_status (jt_code, company_id, pga_jobid, start_login) values ('T_PROBE', 9, 1, 'ivanov')",
        "delete from jt_status where jt_code = 'MONTH_CHARGES'",
        "update pgagent.pga_jobstep set jstcode = 'call bvx_cashdesk.cancel_payment(1, null)'",
    };
    for (PGconn *c : {stranger.get(), op.get()}) {
        for (const std::string &sql : routes) {
            SCOPED_TRACE(sql);
            EXPECT_NE(failure(c, sql).first, "");
        }
    }
    EXPECT_EQ(scalar(su.get(), payments), before);
    EXPECT_EQ(scalar(su.get(), "select routine_name from bvx_jobs.job_routines where jt_code = 'BILLING'"),
              "bvx_billing.job_billing");
    EXPECT_EQ(scalar(su.get(), "select count(*) from bvx_jobs.job_routines where jt_code in ('T_EVIL', 'T_PROBE')"), "1");
}

// Starting, running at once, stopping and breaking a job ask its right: refused to a login with
// none, with the right's name, and nothing of the job changes; a job's own row decides over the
// console's right; the operator's start is stamped with his login and staff row.
TEST_F(JobRights, StartStopAndBreakAskTheJobsRight)
{
    exec(op.get(), "call start_job('T_PROBE', true, 0, localtimestamp(0) + interval '1 day', false, 0, 0, 'op args')");
    const std::string jobid = probe("pga_jobid");
    ASSERT_NE(jobid, "");
    EXPECT_EQ(probe("start_login") + " " + probe("start_personal_id") + " " + probe("aux_args"),
              "ivanov " + scalar(su.get(), "select personal_id from personal where user_login = 'IVANOV'") + " op args");
    const std::string status = "select state || ' ' || coalesce(aux_args, '') || ' ' || start_login || ' ' "
                               "|| coalesce(stop_login, '-') || ' ' || (select jobenabled::text from pgagent.pga_job "
                               "where jobid = s.pga_jobid) from jt_status s where jt_code = 'T_PROBE'";
    const std::string before = scalar(su.get(), status);

    struct Case {
        const char *sql;
        const char *message;
    };
    const std::vector<Case> refused = {
        {"call start_job('T_PROBE', true, 0, null, false, 0, 0, 'evil')", "Недостаточно прав: jt_codes (C)"},
        {"call start_job('T_PROBE', true, 0, null, true, 0, 0, 'evil')", "Недостаточно прав: jt_codes (C)"},
        {"call start_job('T_PROBE', false, 0, null, false, 0)", "Недостаточно прав: jt_codes (C)"},
        {"select bvx_jobs.send_break('T_PROBE', 0)", "Недостаточно прав: jt_codes (C)"},
    };
    for (const Case &k : refused) {
        SCOPED_TRACE(k.sql);
        EXPECT_EQ(failure(stranger.get(), k.sql).second, k.message);
    }
    EXPECT_EQ(scalar(su.get(), status), before);
    EXPECT_EQ(runs(), "0");
    EXPECT_EQ(scalar(su.get(), "select count(*) from event_log where event_code = 'RIGHT_REFUSED' and user_login = upper('"
                                   + nobody.role + "') and description = 'Недостаточно прав: jt_codes (C)'"),
              "4");

    // The job's own row refuses the operator what the console's right would give him.
    operatorsMayStartProbe(0);
    EXPECT_EQ(failure(op.get(), "call start_job('T_PROBE', false, 0, null, false, 0)").second,
              "Недостаточно прав: jt_codes:T_PROBE (C)");
    EXPECT_EQ(scalar(su.get(), status), before);
    exec(su.get(), "update app_sec set permission = 1 where obj_id = (select obj_id from app_sec_objects "
                   "where obj_code = 'jt_codes:T_PROBE')");
    exec(op.get(), "call start_job('T_PROBE', false, 0, null, false, 0)");
    EXPECT_EQ(scalar(su.get(), status), "stopped op args ivanov ivanov false");
}

// The alert that tells a job to break is the server's to send, after the job's right: no login
// signals an alert itself, and a session waiting on the job's alert gets the operator's break.
TEST_F(JobRights, OnlyTheServerSignalsAJobsBreak)
{
    for (PGconn *c : {stranger.get(), op.get()})
        EXPECT_EQ(failure(c, "select dbms_alert.signal('break_BILLING', 'msg')").first, "42501");
    PGconnPtr watcher = loginAs(kOperator, kOperatorPassword);
    ASSERT_TRUE(watcher);
    exec(watcher.get(), "select dbms_alert.register('break_T_PROBE')");
    exec(op.get(), "select bvx_jobs.send_break('T_PROBE', 12)");
    EXPECT_EQ(scalar(watcher.get(), "select message || '/' || status from dbms_alert.waitone('break_T_PROBE', 5)"),
              "msg12/0");
    EXPECT_EQ(failure(op.get(), "select bvx_jobs.send_break('NO_SUCH', 0)").second,
              "Задание с кодом NO_SUCH не найдено в списке заданий.");
    exec(watcher.get(), "select dbms_alert.remove('break_T_PROBE')");
}

// The agent may do anything, so its run works only for the start it was asked: a starter who
// has since lost the job's right, or left, or no recorded start at all, gets no work done, and the
// job records why; a starter with the right, or the schema's own start, gets the work.
TEST_F(JobRights, TheBackgroundRunWorksOnlyForAStarterWithTheRight)
{
    struct Case {
        const char *name;
        std::string afterStart;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"the starter lost the job's right", "", "Задание T_PROBE не выполнено: у запустившего его ivanov "
                                                 "недостаточно прав: jt_codes:T_PROBE (C)"},
        {"the starter left", "update personal set user_active = 0 where user_login = 'IVANOV'",
         "Задание T_PROBE не выполнено: запустивший его ivanov больше не работает"},
        {"no start is recorded", "update jt_status set start_login = null, start_personal_id = null "
                                 "where jt_code = 'T_PROBE'",
         "Задание T_PROBE не выполнено: не записано, кто его запустил. Запустите его заново"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        TearDown();
        exec(op.get(), "call start_job('T_PROBE', true, 0, null, false, 0, 0, 'queued')");
        if (k.afterStart.empty())
            operatorsMayStartProbe(0);
        else
            exec(su.get(), k.afterStart);
        backgroundRun();
        EXPECT_EQ(runs(), "0");
        EXPECT_EQ(probe("state") + " | " + probe("proc_error"), "failed | " + k.refusal);
        EXPECT_EQ(scalar(su.get(), "select count(*) from event_log where event_code = 'JOB_REFUSED' "
                                   "and description = " + lit(su.get(), k.refusal)),
                  "1");
        exec(su.get(), "delete from event_log where event_code = 'JOB_REFUSED'");
    }

    TearDown();
    exec(op.get(), "call start_job('T_PROBE', true, 0, null, false, 0, 0, 'queued')");
    backgroundRun();
    EXPECT_EQ(probe("state") + " " + runs(), "done 1");
    // The schema's own start (a routine of the schema, the load) names no staff member.
    exec(su.get(), "call bvx_jobs.start_job_unchecked('T_PROBE', true, 0, null, false, 0, 0, 'schema')");
    EXPECT_EQ(probe("start_personal_id"), "");
    backgroundRun();
    EXPECT_EQ(probe("state") + " " + runs(), "done 2");

    // The owner's own run of a job that has no row yet records itself as the start, so that
    // its next run is not refused for want of one.
    TearDown();
    backgroundRun();
    EXPECT_EQ(probe("state") + " " + probe("start_login") + " " + runs(),
              "done " + scalar(su.get(), "select session_user") + " 1");
    backgroundRun();
    EXPECT_EQ(probe("state") + " " + probe("proc_error") + " " + runs(), "done  2");
}

// The administrator's road: the billing jobs start, are stamped with his login, and stop.
TEST_F(JobRights, TheAdministratorStartsAndStopsTheBillingJobs)
{
    PGconnPtr admin = loginAs(kAdmin, kAdminPassword);
    ASSERT_TRUE(admin);
    for (const char *code : {"BILLING", "UNKNOWN", "REBILL"}) {
        SCOPED_TRACE(code);
        const std::string row = std::string("select start_login || ' ' || (start_personal_id = (select personal_id "
                                            "from personal where user_login = 'PETROV'))::text || ' ' || state "
                                            "from jt_status where jt_code = '") + code + "' and company_id = 0";
        exec(admin.get(), std::string("call start_job('") + code + "', true, 0, localtimestamp(0) + interval '1 day', "
                              "false, 0)");
        EXPECT_EQ(scalar(su.get(), row), "petrov true scheduled");
        exec(admin.get(), std::string("call start_job('") + code + "', false, 0, null, false, 0)");
        EXPECT_EQ(scalar(su.get(), row), "petrov true stopped");
    }
}

// The rule over the catalogue: what the job agent runs is decided by no row a staff role can
// write. The tables the agent's step reads to choose the job, its routine, arguments and starter,
// and the tables named by the job routines that call a routine by name, are written by the
// schema's owner only: no table privilege of a staff role and no rights map row.
TEST(JobRightsCatalogue, NoRoutineAJobRunsIsDecidedByAStaffWritableRow)
{
    PGconnPtr su = connectTestDb();
    const std::string offenders = scalar(su.get(), R"SQL(
with staff as (
  select 'brovix_staff'::name as rolname
  union select l.rolname from brovix.bvx_staff_logins l
), dynamic as (
  select p.oid::regprocedure::text as routine, p.prosrc
    from pg_proc p join pg_namespace n on n.oid = p.pronamespace
   where n.nspname = 'bvx_jobs' and p.prosrc ~* '\mexecute\M'
), tables as (
  select c.oid, n.nspname, c.relname, c.oid::regclass::text as name
    from pg_class c join pg_namespace n on n.oid = c.relnamespace
   where c.relkind in ('r', 'p', 'v') and n.nspname in ('brovix', 'bvx_jobs', 'pgagent')
), decisive as (
  select t.*, 'the agent''s step reads it' as why from tables t
   where t.name in ('bvx_jobs.job_routines', 'jt_status', 'jt_workers', 'pgagent.pga_job', 'pgagent.pga_jobstep',
                    'pgagent.pga_schedule')
  union
  select t.*, 'named by ' || d.routine from tables t join dynamic d
      on d.prosrc ~ ('\m' || t.relname || '\M') and t.nspname in ('brovix', 'bvx_jobs')
)
select coalesce(string_agg(distinct d.name || ' (' || d.why || ')', '; '), '')
  from decisive d
 where exists (select 1 from staff s where has_table_privilege(s.rolname, d.oid, 'INSERT, UPDATE, DELETE, TRUNCATE'))
    or exists (select 1 from brovix.rights_tables r where r.table_name = d.relname and d.nspname = 'brovix')
)SQL");
    EXPECT_EQ(offenders, "");
    // The registry knows every job the schema's files made.
    EXPECT_EQ(scalar(su.get(), "select count(*) from bvx_jobs.job_routines r where to_regprocedure("
                               "bvx_jobs.quoted_routine(r.routine_name) || '(bigint, varchar)') is null"),
              "0");
}

} // namespace
