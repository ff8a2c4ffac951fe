// The server module that guards staff sessions (db/guard): a staff login takes no table lock
// stronger than its own writes take, cannot loosen its session time-outs by any road, and cannot
// alter its own role; the owner's routines and logins outside the staff keep their powers.
#include <gtest/gtest.h>

#include "staff_fixture.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

const char *kPassword = "Guard-pass-17";

struct GuardLogins {
    StaffLogin staff;
    std::string group = roleName("guard_grp"); // a role of the login's own, outside the staff
    std::string plain = roleName("guard_plain"); // a login that is no staff member
};

// The time-outs the administrator gives the staff login, as role settings, and a stricter value.
const char *kLimits[][3] = {
    {"statement_timeout", "30s", "15s"},
    {"lock_timeout", "20s", "10s"},
    {"idle_in_transaction_session_timeout", "10min", "5min"},
    {"idle_session_timeout", "1h", "30min"},
};

GuardLogins &logins()
{
    static GuardLogins g = [] {
        GuardLogins x{createStaffLogin("guard", kPassword, "Замков")};
        PGconnPtr su = connectTestDb();
        createRole(su.get(), x.plain, kPassword, false);
        exec(su.get(), "do $$ begin if not exists (select 1 from pg_roles where rolname = " + lit(su.get(), x.group)
                           + ") then execute format('create role %I nologin', " + lit(su.get(), x.group)
                           + "); end if; end $$");
        exec(su.get(), "grant \"" + x.group + "\" to \"" + x.staff.role + "\"");
        exec(su.get(), "grant connect on database \"" + testDatabaseName() + "\" to \"" + x.plain + "\"");
        exec(su.get(), "grant usage on schema public to \"" + x.plain + "\", \"" + x.staff.role + "\"");
        for (const auto &l : kLimits)
            exec(su.get(), "alter role \"" + x.staff.role + "\" set " + l[0] + " = '" + l[1] + "'");
        return x;
    }();
    return g;
}

PGconnPtr loginWithOptions(const std::string &role, const std::string &options, std::string *error)
{
    const std::string host = testHost(), db = testDatabaseName();
    const char *keys[] = {"host", "dbname", "user", "password", "options", nullptr};
    const char *values[] = {host.c_str(), db.c_str(), role.c_str(), kPassword, options.c_str(), nullptr};
    PGconnPtr c(PQconnectdbParams(keys, values, 0));
    if (!c || PQstatus(c.get()) != CONNECTION_OK) {
        *error = c ? PQerrorMessage(c.get()) : "out of memory";
        return nullptr;
    }
    return c;
}

class StaffGuard : public ::testing::Test {
protected:
    void SetUp() override
    {
        su = connectTestDb();
        // Every case below passes without the module: it must be there.
        ASSERT_EQ(scalar(su.get(), "select coalesce(current_setting('brovix_guard.active', true), 'off')"), "on")
            << "the test cluster runs without the staff sessions' guard (build the target brovix_guard)";
        g = &logins();
        c = loginAs(g->staff.role, kPassword);
        ASSERT_TRUE(c);
    }

    PGconnPtr su, c;
    GuardLogins *g = nullptr;
};

} // namespace

TEST_F(StaffGuard, TableLocksAboveTheLoginsOwnWritesAreRefusedAndNothingIsHeld)
{
    // The route of the review: DELETE on accounts was enough for ACCESS EXCLUSIVE.
    exec(su.get(), "grant delete on brovix.accounts to \"" + g->staff.role + "\"");
    const std::string pid = scalar(c.get(), "select pg_backend_pid()::text");
    for (const char *mode : {"access exclusive", "exclusive", "share row exclusive", "share", "share update exclusive"}) {
        exec(c.get(), "begin");
        const auto f = failure(c.get(), std::string("lock table accounts in ") + mode + " mode");
        EXPECT_EQ(f.first, "42501") << mode;
        EXPECT_EQ(f.second.rfind("explicit locks are not allowed; ", 0), 0u) << mode << ": " << f.second;
        // The refused transaction holds nothing on the table while it waits for its rollback.
        EXPECT_EQ(scalar(su.get(), "select count(*) from pg_locks where pid = " + pid
                                       + " and relation = 'brovix.accounts'::regclass"),
                  "0")
            << mode;
        exec(c.get(), "rollback");
    }
    // Without a mode it is ACCESS EXCLUSIVE.
    EXPECT_EQ(failure(c.get(), "begin; lock table accounts").first, "42501");
    exec(c.get(), "rollback");
    // The modes a plain read or write takes anyway stay (the numerators' editor opens its
    // transaction with one).
    for (const char *mode : {"access share", "row share", "row exclusive"})
        EXPECT_EQ(failure(c.get(), std::string("begin; lock table accounts in ") + mode + " mode; rollback").second, "")
            << mode;

    // A routine run as the owner locks as before.
    exec(su.get(), "create or replace function public.guard_owner_lock() returns text language plpgsql security definer "
                   "set search_path = pg_catalog, pg_temp as $$ begin lock table brovix.accounts in share mode; "
                   "return current_user; end $$");
    exec(su.get(), "alter function public.guard_owner_lock() owner to brovix_owner");
    exec(su.get(), "grant execute on function public.guard_owner_lock() to \"" + g->staff.role + "\"");
    EXPECT_EQ(scalar(c.get(), "select public.guard_owner_lock()"), "brovix_owner");
}

TEST_F(StaffGuard, TimeOutsOnlyGetStricterByEveryRoad)
{
    for (const auto &l : kLimits) {
        const std::string name = l[0], role = l[1], stricter = l[2];
        EXPECT_EQ(scalar(c.get(), "show " + name), role) << "the role's setting applies at login";
        const std::string roads[] = {
            "set " + name + " = 0",
            "set " + name + " = '2h'",
            "select set_config('" + name + "', '0', false)",
            "begin; set local " + name + " = 0",
            "do $$ begin perform set_config('" + name + "', '0', true); end $$",
            // The role's own group is not a way round it.
            "set role \"" + g->group + "\"; set " + name + " = 0",
        };
        for (const std::string &road : roads) {
            const auto f = failure(c.get(), road);
            EXPECT_EQ(f.first, "42501") << road;
            EXPECT_EQ(f.second, name + " is a limit of staff logins and cannot be raised by them") << road;
            exec(c.get(), "rollback");
            exec(c.get(), "reset role");
            EXPECT_EQ(scalar(c.get(), "show " + name), role) << road;
        }
        // Stricter, back to where it was, and RESET to the role's value stay.
        exec(c.get(), "set " + name + " = '" + stricter + "'");
        exec(c.get(), "set " + name + " = '" + role + "'");
        exec(c.get(), "begin; set local " + name + " = '" + stricter + "'; select set_config('" + name + "', '" + role
                          + "', true); commit");
        exec(c.get(), "set " + name + " = '" + stricter + "'");
        exec(c.get(), "reset " + name);
        EXPECT_EQ(scalar(c.get(), "show " + name), role);
    }
}

TEST_F(StaffGuard, ALockRequestWaitsNoLongerThanTheSessionsLimit)
{
    const std::string h = scalar(c.get(), "call dbms_lock.allocate_unique('guard.lock', null)");
    PGconnPtr holder = loginAs(g->staff.role, kPassword);
    ASSERT_TRUE(holder);
    EXPECT_EQ(scalar(holder.get(), "select dbms_lock.request('" + h + "', dbms_lock.x_mode(), 0)"), "0");
    // A request without a time-out of its own would wait for ever; the session's limit ends it.
    exec(c.get(), "set lock_timeout = '200ms'");
    EXPECT_EQ(scalar(c.get(), "select dbms_lock.request('" + h + "', dbms_lock.x_mode())"), "1");
    EXPECT_EQ(scalar(c.get(), "show lock_timeout"), "200ms");
    EXPECT_EQ(scalar(holder.get(), "select dbms_lock.release('" + h + "')"), "0");
}

TEST_F(StaffGuard, StartupOptionsCannotLoosenTheRolesTimeOuts)
{
    std::string error;
    EXPECT_FALSE(loginWithOptions(g->staff.role, "-c statement_timeout=0", &error));
    EXPECT_NE(error.find("statement_timeout is a limit of staff logins"), std::string::npos) << error;
    EXPECT_FALSE(loginWithOptions(g->staff.role, "-c lock_timeout=1min", &error));
    EXPECT_NE(error.find("lock_timeout is a limit of staff logins"), std::string::npos) << error;
    // A stricter one, as the programs send their lock wait, is taken.
    PGconnPtr strict = loginWithOptions(g->staff.role, "-c lock_timeout=10s -c statement_timeout=30s", &error);
    ASSERT_TRUE(strict) << error;
    EXPECT_EQ(scalar(strict.get(), "show lock_timeout"), "10s");
    EXPECT_EQ(scalar(strict.get(), "show statement_timeout"), "30s");
}

TEST_F(StaffGuard, TheOwnersRoutineRaisesTheLimitsForTheWorkThatNeedsThem)
{
    exec(su.get(), "create or replace function public.guard_work_limits(a_timeout text) returns text language plpgsql "
                   "security definer set search_path = pg_catalog, pg_temp as $$ begin "
                   "perform set_config('statement_timeout', a_timeout, false); return current_setting('statement_timeout'); "
                   "end $$");
    exec(su.get(), "alter function public.guard_work_limits(text) owner to brovix_owner");
    exec(su.get(), "grant execute on function public.guard_work_limits(text) to \"" + g->staff.role + "\"");
    EXPECT_EQ(scalar(c.get(), "select public.guard_work_limits('2h')"), "2h");
    EXPECT_EQ(scalar(c.get(), "show statement_timeout"), "2h");
    // Within a transaction the login may come back to what the routine gave it; RESET returns to
    // the role's value, past which the routine must be asked again.
    exec(c.get(), "begin; set local statement_timeout = '1min'; set local statement_timeout = '2h'; commit");
    exec(c.get(), "reset statement_timeout");
    EXPECT_EQ(scalar(c.get(), "show statement_timeout"), "30s");
    EXPECT_EQ(failure(c.get(), "set statement_timeout = '2h'").first, "42501");
}

TEST_F(StaffGuard, TheLoginCannotAlterItsOwnRole)
{
    const std::string self = "\"" + g->staff.role + "\"";
    // The login's password, expiry and session defaults, and the database's.
    const std::string state = "select a.rolpassword || '|' || coalesce(a.rolvaliduntil::text, '') || '|' || "
                              "coalesce((select string_agg(s.setdatabase || ':' || s.setrole || ':' || s.setconfig::text, ';' "
                              "order by s.setdatabase, s.setrole) from pg_db_role_setting s where s.setrole = a.oid "
                              "or s.setdatabase = (select oid from pg_database where datname = current_database())), '') "
                              "from pg_authid a where a.rolname = " + lit(su.get(), g->staff.role);
    const std::string before = scalar(su.get(), state);
    const std::string db = "\"" + testDatabaseName() + "\"";
    const std::string statements[] = {
        "alter role " + self + " password 'Other-pass-99'",
        // What psql's \password sends: a verifier made on the client.
        "alter role current_user password " + lit(c.get(), scramVerifier(c.get(), g->staff.role, "Other-pass-99")),
        "alter user " + self + " valid until 'infinity'",
        "alter role " + self + " set statement_timeout = 0",
        "alter role current_user reset all",
        "alter role " + self + " in database " + db + " set lock_timeout = 0",
        "alter database " + db + " set statement_timeout = 0",
        "set role \"" + g->group + "\"; alter role " + self + " password 'Other-pass-99'",
    };
    for (const std::string &sql : statements) {
        const auto f = failure(c.get(), sql);
        EXPECT_EQ(f.first, "42501") << sql;
        EXPECT_EQ(f.second.rfind("a staff login ", 0), 0u) << sql << ": " << f.second;
        exec(c.get(), "reset role");
    }
    EXPECT_EQ(scalar(su.get(), state), before);
    EXPECT_TRUE(loginAs(g->staff.role, kPassword));
}

TEST_F(StaffGuard, PasswordsStillChangeThroughTheAccountsRoutine)
{
    StaffLogin other = createStaffLogin("guard_pw", kPassword, "Паролев");
    PGconnPtr o = loginAs(other.role, kPassword);
    ASSERT_TRUE(o);
    exec(o.get(), "call bvx_user.change_password(" + std::to_string(other.id) + ", "
                      + lit(o.get(), scramVerifier(o.get(), other.role, "Changed-pass-5")) + ")");
    std::string error;
    EXPECT_FALSE(loginAs(other.role, kPassword, &error));
    EXPECT_TRUE(loginAs(other.role, "Changed-pass-5"));
}

TEST_F(StaffGuard, ALoginOutsideTheStaffIsNotConcerned)
{
    exec(su.get(), "create table if not exists public.guard_scratch (id integer)");
    exec(su.get(), "grant all on public.guard_scratch to \"" + g->plain + "\"");
    std::string error;
    PGconnPtr p = loginWithOptions(g->plain, "-c statement_timeout=0", &error);
    ASSERT_TRUE(p) << error;
    exec(p.get(), "set lock_timeout = 0");
    exec(p.get(), "begin; lock table public.guard_scratch in access exclusive mode; rollback");
    exec(p.get(), "alter role current_user set idle_session_timeout = 0");
    exec(p.get(), "alter role current_user reset all");
    exec(p.get(), "alter role current_user password " + lit(p.get(), scramVerifier(p.get(), g->plain, kPassword)));
}
