// What a staff login with no rights can take of the server: its statements, lock waits and idle
// transactions end at the limits of its role, its connections are counted, it makes no large
// object, and a flood of event-log rows or refused checks is bounded and counted.
#include <gtest/gtest.h>

#include "staff_fixture.h"
#include "backend_wait.h"
#include "testdb.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace bvxtest;

namespace {

const char *kPassword = "L1mits-pass";

// A login of its own for each case, made as the suite makes one: a role in brovix_staff and the
// staff row that names it.
StaffLogin login(const std::string &base)
{
    return createStaffLogin(base, kPassword, "Лимитов");
}

std::string show(PGconn *c, const std::string &name)
{
    return scalar(c, "show " + name);
}

} // namespace

TEST(StaffLimits, ALoginGetsTheLimitsOfItsRoleWhateverRoadMadeIt)
{
    PGconnPtr admin = connectTestDb();
    // The staff card's road: the accounts' routine makes the role from a verifier.
    const std::string carded = roleName("carded");
    exec(admin.get(), "drop role if exists \"" + carded + "\"");
    const std::string id = scalar(admin.get(), "insert into personal (last_name) values ('Карточкин') returning personal_id");
    exec(admin.get(), "call bvx_user.create_user(" + id + ", upper(" + lit(admin.get(), carded) + "), "
                          + lit(admin.get(), scramVerifier(admin.get(), carded, kPassword)) + ", 0)");
    // A role made by hand, then named by a staff row.
    const StaffLogin byHand = login("byhand");
    for (const std::string &role : {carded, byHand.role}) {
        SCOPED_TRACE(role);
        PGconnPtr c = loginAs(role, kPassword);
        ASSERT_TRUE(c);
        EXPECT_EQ(show(c.get(), "statement_timeout"), "5min");
        EXPECT_EQ(show(c.get(), "lock_timeout"), "30s");
        EXPECT_EQ(show(c.get(), "idle_in_transaction_session_timeout"), "30min");
        EXPECT_EQ(show(c.get(), "idle_session_timeout"), "0");
        EXPECT_EQ(scalar(c.get(), "select rolconnlimit from pg_roles where rolname = session_user"), "16");
    }
    // A tighter limit an administrator set stays as it is when the row names the login again.
    exec(admin.get(), "alter role \"" + byHand.role + "\" set lock_timeout = '2s'");
    exec(admin.get(), "update personal set user_login = user_login where personal_id = " + std::to_string(byHand.id));
    PGconnPtr c = loginAs(byHand.role, kPassword);
    ASSERT_TRUE(c);
    EXPECT_EQ(show(c.get(), "lock_timeout"), "2s");
}

TEST(StaffLimits, AStatementLongerThanTheLimitIsCancelledUnlessTheWorkAsksForMore)
{
    const StaffLogin s = login("slow");
    PGconnPtr admin = connectTestDb();
    exec(admin.get(), "alter role \"" + s.role + "\" set statement_timeout = '200ms'");
    PGconnPtr c = loginAs(s.role, kPassword);
    ASSERT_TRUE(c);
    EXPECT_EQ(failure(c.get(), "select pg_sleep(3)").first, "57014");
    // What the server's routine gives is bounded by the kind of work.
    EXPECT_EQ(scalar(c.get(), "select bvx_session.set_work_limits('report')"), "30min");
    exec(c.get(), "select pg_sleep(0.5)");
    EXPECT_EQ(scalar(c.get(), "select bvx_session.set_work_limits('month_jobs', 90000000)"), "2h");
    EXPECT_EQ(scalar(c.get(), "select bvx_session.set_work_limits('import', 1000)"), "1s");
    EXPECT_EQ(scalar(c.get(), "select bvx_session.set_work_limits('office')"), "200ms");
    EXPECT_EQ(failure(c.get(), "select pg_sleep(3)").first, "57014");
    // The login's own limit is the most an office statement gets, whatever it asks.
    EXPECT_EQ(scalar(c.get(), "select bvx_session.set_work_limits('office', 600000)"), "200ms");
    EXPECT_EQ(failure(c.get(), "select bvx_session.set_work_limits('forever')").first, "BX160");
    EXPECT_EQ(failure(c.get(), "select bvx_session.set_work_limits(null)").first, "BX160");
    EXPECT_EQ(show(c.get(), "statement_timeout"), "200ms");
    // The lock wait only ever shortens.
    EXPECT_EQ(scalar(c.get(), "select bvx_session.set_lock_wait(10000)"), "10s");
    EXPECT_EQ(scalar(c.get(), "select bvx_session.set_lock_wait(0)"), "30s");
    EXPECT_EQ(scalar(c.get(), "select bvx_session.set_lock_wait(86400000)"), "30s");
}

TEST(StaffLimits, AWaitForALockEndsAtTheLockWaitAndAnIdleTransactionEndsItsSession)
{
    const StaffLogin s = login("waiter");
    PGconnPtr admin = connectTestDb();
    exec(admin.get(), "alter role \"" + s.role + "\" set lock_timeout = '200ms'");
    exec(admin.get(), "alter role \"" + s.role + "\" set idle_in_transaction_session_timeout = '200ms'");
    const std::string key = std::to_string(4200000 + s.id);
    exec(admin.get(), "select pg_advisory_lock(" + key + ")");
    PGconnPtr c = loginAs(s.role, kPassword);
    ASSERT_TRUE(c);
    EXPECT_EQ(failure(c.get(), "select pg_advisory_lock(" + key + ")").first, "55P03");
    exec(admin.get(), "select pg_advisory_unlock(" + key + ")");

    // The login holds it in a transaction it leaves open.
    exec(c.get(), "begin");
    exec(c.get(), "select pg_advisory_xact_lock(" + key + ")");
    EXPECT_TRUE(WaitForBackendGone(PQbackendPID(c.get())));
    PGresultPtr r(PQexec(c.get(), "select 1"));
    EXPECT_NE(PQresultStatus(r.get()), PGRES_TUPLES_OK);
    EXPECT_NE(PQstatus(c.get()), CONNECTION_OK);
    exec(admin.get(), "set lock_timeout = '5s'");
    exec(admin.get(), "select pg_advisory_lock(" + key + ")");
    exec(admin.get(), "select pg_advisory_unlock(" + key + ")");
}

TEST(StaffLimits, ConnectionsBeyondTheLoginsLimitAreRefused)
{
    const StaffLogin s = login("many");
    PGconnPtr admin = connectTestDb();
    // A tighter limit than the suite's, so that the case opens few connections; the road that
    // names the login again keeps it.
    exec(admin.get(), "alter role \"" + s.role + "\" connection limit 2");
    exec(admin.get(), "update personal set user_login = user_login where personal_id = " + std::to_string(s.id));
    std::vector<PGconnPtr> open;
    for (int i = 0; i < 2; ++i) {
        open.push_back(loginAs(s.role, kPassword));
        ASSERT_TRUE(open.back()) << i;
    }
    std::string error;
    EXPECT_FALSE(loginAs(s.role, kPassword, &error));
    EXPECT_NE(error.find("too many connections for role"), std::string::npos) << error;
    open.pop_back();
    // A closed one frees its place; the server counts it as soon as the backend has gone.
    PGconnPtr again;
    for (int i = 0; i < 50 && !again; ++i) {
        again = loginAs(s.role, kPassword);
        if (!again)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(again);
}

TEST(StaffLimits, NoLargeObjectIsMadeWrittenOrRead)
{
    const StaffLogin s = login("lobs");
    PGconnPtr c = loginAs(s.role, kPassword);
    ASSERT_TRUE(c);
    for (const char *sql : {"select lo_from_bytea(0, repeat('x', 1000)::bytea)", "select lo_create(0)", "select lo_creat(-1)",
                            "select lo_put(1, 0, 'x'::bytea)", "select lo_open(1, 131072)", "select lo_get(1)",
                            "select lo_unlink(1)"}) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(failure(c.get(), sql).first, "42501");
    }
    // libpq's own large-object calls go through the same functions.
    EXPECT_EQ(lo_creat(c.get(), 0x00020000 | 0x00040000), 0u);
    EXPECT_EQ(scalar(c.get(), "select count(*) from pg_largeobject_metadata where lomowner = "
                              "(select oid from pg_roles where rolname = session_user)"),
              "0");
}

TEST(StaffEventLog, AFloodOfForgedRowsIsBoundedAndItsExcessCounted)
{
    const StaffLogin s = login("flood");
    PGconnPtr c = loginAs(s.role, kPassword);
    ASSERT_TRUE(c);
    exec(c.get(), "do $$ begin for i in 1..2000 loop call write_event_log('X', 2, 'FORGED', 'строка ' || i); end loop; end $$");
    PGconnPtr admin = connectTestDb();
    const std::string login = "upper(" + lit(admin.get(), s.role) + ")";
    // The run may cross the turn of a period of ten minutes: every period holds at most its limit.
    EXPECT_EQ(scalar(admin.get(), "select count(*) from event_log_quota where user_login = " + login + " and rows_written > 500"),
              "0");
    EXPECT_EQ(scalar(admin.get(), "select sum(rows_written) + sum(rows_excess) from event_log_quota where user_login = " + login),
              "2000");
    EXPECT_EQ(scalar(admin.get(), "select count(*) = (select sum(rows_written) from event_log_quota where user_login = " + login
                                      + ") from event_log where user_login = " + login + " and event_code = 'FORGED'"),
              "t");
    // One row of the log says that the limit was reached, once a period.
    EXPECT_EQ(scalar(admin.get(), "select count(*) = (select count(*) from event_log_quota where user_login = " + login
                                      + " and rows_excess > 0) and count(*) > 0 from event_log where user_login = " + login
                                      + " and event_code = 'EVENT_LOG_LIMIT'"),
              "t");
    // A month of periods is kept; an older one goes with the login's next row, unless it
    // records an excess.
    exec(admin.get(), "insert into event_log_quota (user_login, period_start, rows_written, rows_excess) values "
                      "(" + login + ", event_log_period() - interval '40 days', 3, 0), "
                      "(" + login + ", event_log_period() - interval '41 days', 500, 7)");
    exec(c.get(), "call write_event_log('X', 2, 'FORGED', 'ещё одна')");
    EXPECT_EQ(scalar(admin.get(), "select string_agg(rows_excess::text, ',') from event_log_quota where user_login = " + login
                                      + " and period_start < event_log_period() - interval '31 days'"),
              "7");
    // The owner's sessions (the server's jobs) write without limit.
    exec(admin.get(), "do $$ begin for i in 1..600 loop call write_event_log('X', 2, 'OWNED', 'строка ' || i); end loop; end $$");
    EXPECT_EQ(scalar(admin.get(), "select count(*) from event_log where event_code = 'OWNED'"), "600");
}

TEST(StaffEventLog, RefusalsAreLoggedWithinTheLimitOverABoundedNumberOfSideSessions)
{
    const StaffLogin s = login("refused");
    PGconnPtr c = loginAs(s.role, kPassword);
    ASSERT_TRUE(c);
    for (int i = 0; i < 80; ++i) {
        const auto [state, message] = failure(c.get(), "select bvx_rights.check('personal', 'E')");
        ASSERT_EQ(message, "Недостаточно прав: personal (E)") << i;
    }
    PGconnPtr admin = connectTestDb();
    const std::string login = "upper(" + lit(admin.get(), s.role) + ")";
    EXPECT_EQ(scalar(admin.get(), "select sum(side_rows) + sum(side_excess) from event_log_quota where user_login = " + login),
              "80");
    EXPECT_EQ(scalar(admin.get(), "select count(*) from event_log_quota where user_login = " + login + " and side_rows > 50"), "0");
    // Each logged refusal is one side session, opened and closed; those beyond the limit are
    // counted over one that the session keeps.
    EXPECT_EQ(scalar(admin.get(), "select count(*) = (select sum(side_rows) from event_log_quota where user_login = " + login
                                      + ") from event_log where user_login = " + login + " and event_code = 'RIGHT_REFUSED'"),
              "t");
    // A closed side session leaves the server's list a moment after.
    const std::string sides = "select count(*) from pg_stat_activity where usename = 'brovix_event_log' "
                              "and datname = current_database()";
    for (int i = 0; i < 50 && scalar(admin.get(), sides) != "1"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(scalar(admin.get(), sides), "1");
    c.reset();
}

// The rules over the catalogue, for the staff of this database (roles belong to the cluster;
// the database's staff logins are the ones its staff rows name).
TEST(StaffLimitsCatalogue, NoStaffLoginIsWithoutItsLimits)
{
    login("catalogue");
    PGconnPtr c = connectTestDb();
    const std::string offenders = scalar(c.get(), R"(
        with staff as (
          select r.oid, r.rolname, r.rolconnlimit from pg_roles r
           where pg_has_role(r.oid, 'brovix_staff', 'MEMBER') and not r.rolsuper
             and not pg_has_role(r.oid, 'brovix_owner', 'MEMBER')
             and upper(r.rolname) in (select p.user_login from personal p)
        ), own as (
          select s.setrole, split_part(x, '=', 1) as name, substr(x, strpos(x, '=') + 1) as value
            from pg_db_role_setting s, unnest(s.setconfig) x where s.setdatabase = 0
        )
        select coalesce(string_agg(st.rolname || ': ' || w.name, ', ' order by st.rolname, w.name), '')
          from staff st
          cross join (values ('statement_timeout'), ('lock_timeout'), ('idle_in_transaction_session_timeout'),
                             ('idle_session_timeout'), ('connection limit')) w(name)
         where case w.name
                 when 'connection limit' then st.rolconnlimit not between 1 and 16
                 when 'idle_session_timeout' then not exists (select 1 from own o where o.setrole = st.oid and o.name = w.name)
                 else not exists (select 1 from own o where o.setrole = st.oid and o.name = w.name
                                   and o.value !~ '^0+[a-z]*$')
               end)");
    EXPECT_EQ(offenders, "");
    EXPECT_NE(scalar(c.get(), "select count(*) from personal p join pg_roles r on upper(r.rolname) = p.user_login"), "0");
}

TEST(StaffLimitsCatalogue, NoLargeObjectFunctionIsForPublicOrStaff)
{
    PGconnPtr c = connectTestDb();
    EXPECT_EQ(scalar(c.get(), "select coalesce(string_agg(p.oid::regprocedure::text, ', '), '') from pg_proc p "
                              "where p.pronamespace = 'pg_catalog'::regnamespace "
                              "and (p.proname like 'lo\\_%' or p.proname in ('loread', 'lowrite')) "
                              "and (has_function_privilege('brovix_staff', p.oid, 'execute') "
                              "or p.proacl is null or exists (select 1 from aclexplode(p.proacl) a "
                              "where a.grantee = 0 and a.privilege_type = 'EXECUTE'))"),
              "");
    EXPECT_NE(scalar(c.get(), "select count(*) from pg_proc where proname = 'lo_from_bytea'"), "0");
}
