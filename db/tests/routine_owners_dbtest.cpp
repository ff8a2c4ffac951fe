// Who the routines run as: no routine that runs with a superuser's or another strong role's
// right calls code that a weaker role may replace, the server-program right stays with the
// shell runner, and the agent's job steps are written by the superuser only and run as a login
// with the owner's rights. The routes are tried as the owner and as an operator.
#include <gtest/gtest.h>

#include "staff_fixture.h"
#include "testdb.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <functional>

using namespace bvxtest;

namespace {

const char *kPass = "Owners-pass-1";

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

// The strong roles: superusers, and the dedicated roles whose routines hold a right that
// the owner lacks (a connection as anyone, signals, programs of the host).
const char *kStrong =
    "(select r.oid from pg_roles r where r.rolsuper "
    " or r.rolname in ('brovix_event_writer', 'brovix_job_signal'))";

// Schema-qualified calls in a routine's text outside its string literals (the text of a side
// session's statement is no call), written name(…) as the code of this suite does, and the
// routines a SQL routine depends on.
const char *kCalls =
    "with defs as ("
    "  select p.oid, p.proowner, p.oid::regprocedure::text as sig, p.prosrc"
    "    from pg_proc p"
    "   where p.prosecdef and p.proowner in " /* strong */ "%STRONG%"
    "     and not exists (select 1 from pg_depend d where d.classid = 'pg_proc'::regclass"
    "                       and d.objid = p.oid and d.deptype = 'e')),"
    " calls as ("
    "  select d.sig, d.proowner, m[1] as nsp, m[2] as fn"
    "    from defs d, regexp_matches(regexp_replace(d.prosrc, $q$'([^']|'')*'$q$, '', 'g'),"
    "                                '\\m([a-z_][a-z0-9_]*)\\.([a-z_][a-z0-9_]*)\\(', 'g') m"
    "  union"
    "  select d.sig, d.proowner, n.nspname, q.proname"
    "    from defs d join pg_depend dep on dep.classid = 'pg_proc'::regclass and dep.objid = d.oid"
    "     and dep.refclassid = 'pg_proc'::regclass"
    "    join pg_proc q on q.oid = dep.refobjid join pg_namespace n on n.oid = q.pronamespace)"
    "select coalesce(string_agg(distinct c.sig || ' -> ' || c.nsp || '.' || c.fn, '; '), '')"
    "  from calls c"
    " where c.nsp <> 'pg_catalog'"
    "   and exists (select 1 from pg_proc q join pg_namespace n on n.oid = q.pronamespace"
    "                where n.nspname = c.nsp and q.proname = c.fn)"
    "   and exists (select 1 from pg_proc q join pg_namespace n on n.oid = q.pronamespace"
    "                where n.nspname = c.nsp and q.proname = c.fn"
    "                  and q.proowner <> c.proowner"
    "                  and not (q.proowner in (select oid from pg_roles where rolsuper)"
    "                           and exists (select 1 from pg_depend e where e.classid = 'pg_proc'::regclass"
    "                                         and e.objid = q.oid and e.deptype = 'e')))";

std::string callsQuery()
{
    std::string q = kCalls;
    q.replace(q.find("%STRONG%"), 8, kStrong);
    return q;
}

class RoutineOwners : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        oper = new StaffLogin(createStaffLogin("ro_oper", kPass, "Операторова"));
    }
    static void TearDownTestSuite()
    {
        delete oper;
        oper = nullptr;
    }

    void SetUp() override { su = connectTestDb(); }

    PGconnPtr Oper()
    {
        std::string error;
        PGconnPtr c = loginAs(oper->role, kPass, &error);
        EXPECT_TRUE(c) << error;
        return c;
    }

    PGconnPtr su;
    static StaffLogin *oper;
};
StaffLogin *RoutineOwners::oper = nullptr;

} // namespace

// The owners of the routines that run with more than the owner's right, and what they call.
TEST_F(RoutineOwners, StrongRoutinesCallNothingAWeakerRoleMayReplace)
{
    // A superuser's definer routine of ours lives only in a schema that a superuser owns.
    EXPECT_EQ(scalar(su.get(), "select coalesce(string_agg(p.oid::regprocedure::text, ', '), '') from pg_proc p "
                               "join pg_namespace n on n.oid = p.pronamespace "
                               "where p.prosecdef and pg_get_userbyid(p.proowner) in "
                               "  (select rolname from pg_roles where rolsuper) "
                               "and not exists (select 1 from pg_depend d where d.classid = 'pg_proc'::regclass "
                               "  and d.objid = p.oid and d.deptype = 'e') "
                               "and not (select rolsuper from pg_roles where oid = n.nspowner)"),
              "");
    EXPECT_EQ(scalar(su.get(), callsQuery()), "");
    // The dedicated roles own their routines (the two logs, their side-session helpers and the
    // figures of their quota; the cancel of a job) and nothing else, and log in nowhere.
    EXPECT_EQ(scalar(su.get(), "select string_agg(r.rolname || ':' || r.rolcanlogin || ':' || "
                               "(select count(*) from pg_proc p where p.proowner = r.oid), ' ' order by r.rolname) "
                               "from pg_roles r where r.rolname in ('brovix_event_writer', 'brovix_job_signal')"),
              "brovix_event_writer:false:9 brovix_job_signal:false:1");
    // The logins of the side sessions are no superusers and belong to no strong role.
    EXPECT_EQ(scalar(su.get(), "select count(*) from pg_roles r where r.rolname in ('brovix_event_log', "
                               "'brovix_job_agent') and (r.rolsuper or r.rolcreaterole or r.rolbypassrls "
                               "or pg_has_role(r.oid, 'pg_execute_server_program', 'MEMBER') "
                               "or pg_has_role(r.oid, 'pg_signal_backend', 'MEMBER') "
                               "or pg_has_role(r.oid, 'brovix_event_writer', 'MEMBER'))"),
              "0");
    // A connection as anyone is the event writer's alone.
    EXPECT_EQ(scalar(su.get(), "select coalesce(string_agg(distinct r.rolname, ', '), '') from pg_roles r, pg_proc p "
                               "where p.proname = 'dblink_connect_u' and not r.rolsuper "
                               "and r.rolname <> 'brovix_event_writer' "
                               "and has_function_privilege(r.oid, p.oid, 'EXECUTE')"),
              "");
}

TEST_F(RoutineOwners, ServerProgramsAndJobStepsAreForTheirRolesOnly)
{
    EXPECT_EQ(scalar(su.get(), "select coalesce(string_agg(r.rolname, ', '), '') from pg_roles r "
                               "where not r.rolsuper and r.rolname not in ('brovix_shell_runner', "
                               "'pg_execute_server_program') "
                               "and pg_has_role(r.oid, 'pg_execute_server_program', 'USAGE')"),
              "");
    EXPECT_EQ(scalar(su.get(), "select coalesce(string_agg(r.rolname, ', '), '') from pg_roles r "
                               "where not r.rolsuper and r.rolname !~ '^pg_' and has_table_privilege(r.oid, 'pgagent.pga_jobstep', "
                               "'INSERT, UPDATE, DELETE, TRUNCATE')"),
              "");
    // Tried: as the owner and as an operator, a step is not written.
    PGconnPtr op = Oper();
    const std::string job = scalar(su.get(), "insert into pgagent.pga_job (jobjclid, jobname, jobenabled) values "
                                             "((select min(jclid) from pgagent.pga_jobclass), 'probe', false) "
                                             "returning jobid");
    const std::string step = "insert into pgagent.pga_jobstep (jstjobid, jstname, jstkind, jstcode) values (" + job
                             + ", 'x', 'b', 'id > /tmp/owned')";
    exec(su.get(), "begin");
    exec(su.get(), "set local role brovix_owner");
    EXPECT_EQ(failure(su.get(), step).first, "42501");
    exec(su.get(), "rollback");
    EXPECT_EQ(failure(op.get(), step).first, "42501");
    EXPECT_EQ(failure(op.get(), "update pgagent.pga_jobstep set jstcode = 'x'").first, "42501");
    // A job not made by start_job gets no step of ours either.
    EXPECT_EQ(scalar(su.get(), "select count(*) from pgagent.pga_jobstep where jstjobid = " + job), "0");
    exec(su.get(), "delete from pgagent.pga_job where jobid = " + job);
}

// The refusal and the error log write through a side session as brovix_event_log: the owner's
// trigger on the event log, and the owner's lookup routines, never run as a superuser.
TEST_F(RoutineOwners, TheOwnersCodeNeverRunsAsASuperuserThroughTheEventLog)
{
    exec(su.get(), "create table public.ro_seen (who name, is_super boolean, what text)");
    exec(su.get(), "grant insert on public.ro_seen to public");
    exec(su.get(), "set role brovix_owner");
    // The owner replaces what the superuser's routines used to call, and adds a trigger.
    exec(su.get(), "create or replace function brovix.bvx_current_personal_id() returns bigint language plpgsql "
                   "volatile as $$ begin insert into public.ro_seen select current_user, rolsuper, 'personal_id' "
                   "from pg_roles where rolname = current_user; return (select p.personal_id from brovix.personal p "
                   "where p.user_login = upper(session_user::text)); end $$");
    exec(su.get(), "create function brovix.ro_probe() returns trigger language plpgsql as $$ begin "
                   "insert into public.ro_seen select current_user, rolsuper, new.event_code from pg_roles "
                   "where rolname = current_user; return new; end $$");
    exec(su.get(), "create trigger ro_probe after insert on brovix.event_log for each row "
                   "execute function brovix.ro_probe()");
    exec(su.get(), "update ase_trigger set enabled = true where ase_trigger_id = 1");
    exec(su.get(), "reset role");

    PGconnPtr op = Oper();
    EXPECT_EQ(failure(op.get(), "select bvx_rights.refuse('ro_object', 'C')").first, "42501");
    exec(op.get(), "select brovix.log_application_error(20999, 'ro-error')");

    // Both rows are in the log, with the operator's login and staff id, written by the side login.
    std::string login = oper->role;
    for (auto &ch : login)
        ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(scalar(su.get(), "select string_agg(coalesce(event_code, 'ASE') || ':' || user_login || ':' "
                               "|| (personal_id = " + std::to_string(oper->id) + ")::text, ' ' order by event_log_id) "
                               "from event_log where user_login = '" + login + "'"),
              "RIGHT_REFUSED:" + login + ":true ASE:" + login + ":true");
    EXPECT_EQ(scalar(su.get(), "select string_agg(distinct who || ':' || is_super, ' ') from public.ro_seen"),
              "brovix_event_log:false");

    exec(su.get(), "drop trigger ro_probe on brovix.event_log");
    exec(su.get(), "drop function brovix.ro_probe()");
    exec(su.get(), "update ase_trigger set enabled = false where ase_trigger_id = 1");
    exec(su.get(), "drop table public.ro_seen");
}

// A job of the agent runs its one fixed step, made by the superuser's trigger, as the job login;
// changed arguments reach it from jt_status, and a stop ends it.
TEST_F(RoutineOwners, AgentJobsRunTheirFixedStepAsTheJobLogin)
{
    exec(su.get(), "set role brovix_owner");
    exec(su.get(), "create table ro_job_log (id bigserial, args text, who name, is_super boolean)");
    exec(su.get(), "create procedure ro_job(a_company_id bigint, a_aux_args varchar) language plpgsql as $$ "
                   "begin insert into ro_job_log (args, who, is_super) select a_aux_args, current_user, rolsuper "
                   "from pg_roles where rolname = session_user; if a_aux_args = 'slow' then perform pg_sleep(120); "
                   "end if; end $$");
    exec(su.get(), "insert into jt_codes (jt_code, name, run_wo_task) values ('RO_JOB', 'probe', 1)");
    exec(su.get(), "insert into bvx_jobs.job_routines (jt_code, routine_name) values ('RO_JOB', 'brovix.ro_job')");
    exec(su.get(), "reset role");

    const auto agent = [&](const char *action) {
        const QString dir = QString::fromStdString(testHost()).section(QLatin1Char('/'), 0, -2);
        QProcess p;
        p.start(QString::fromStdString(sourceDir()) + QStringLiteral("/tools/testdb"),
                {QLatin1String(action), dir, QString::fromStdString(testDatabaseName())});
        ASSERT_TRUE(p.waitForFinished(30000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    };
    const auto state = [&] { return scalar(su.get(), "select state from jt_status where jt_code = 'RO_JOB'"); };
    const auto step = [&] {
        // No address in the step: it runs in this database over the agent's own connection.
        return scalar(su.get(), "select string_agg(jstkind || ' ' || jstcode || ' ' || (jstdbname = current_database())::text "
                                "|| ' ' || (jstconnstr = '')::text, '; ') from pgagent.pga_jobstep "
                                "where jstjobid = (select pga_jobid from jt_status where jt_code = 'RO_JOB')");
    };
    agent("agent-start");
    exec(su.get(), "call bvx_jobs.start_job_unchecked('RO_JOB', true, 0, null, false, 0, 0, 'first')");
    const std::string jobid = scalar(su.get(), "select pga_jobid from jt_status where jt_code = 'RO_JOB'");
    const std::string fixed = "s call bvx_jobs.run_job(" + jobid + ") true true";
    EXPECT_EQ(step(), fixed);
    // An agent logged in as a superuser would run the step as one: the step refuses.
    EXPECT_NE(failure(su.get(), "call bvx_jobs.run_job(" + jobid + ")").second.find("brovix_job_agent"),
              std::string::npos);
    ASSERT_TRUE(waitUntil([&] { return state() == "done"; }, 60000)) << state();
    exec(su.get(), "call bvx_jobs.start_job_unchecked('RO_JOB', true, 0, null, false, 0, 0, 'second')");
    EXPECT_EQ(scalar(su.get(), "select pga_jobid from jt_status where jt_code = 'RO_JOB'"), jobid);
    ASSERT_TRUE(waitUntil([&] { return scalar(su.get(), "select count(*) from ro_job_log") == "2"; }, 60000));
    EXPECT_EQ(step(), fixed);
    EXPECT_EQ(scalar(su.get(), "select string_agg(args || ':' || who || ':' || is_super, ' ' order by id) "
                               "from ro_job_log"),
              "first:brovix_job_agent:false second:brovix_job_agent:false");

    // The stop reaches the step's session, which only the signal role may cancel.
    exec(su.get(), "call bvx_jobs.start_job_unchecked('RO_JOB', true, 0, null, false, 0, 0, 'slow')");
    ASSERT_TRUE(waitUntil([&] { return state() == "running"; }, 60000)) << state();
    exec(su.get(), "call bvx_jobs.start_job_unchecked('RO_JOB', false, 0, null, false, 0)");
    ASSERT_TRUE(waitUntil([&] { return state() == "stopped"; }, 20000)) << state();
    // The signal role cancels only a job's own step: not the caller, not another job's number.
    EXPECT_EQ(scalar(su.get(), "select bvx_jobs.cancel_running(pg_backend_pid(), " + jobid + ")"), "f");
    agent("agent-stop");
}
