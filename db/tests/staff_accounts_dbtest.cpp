// Staff administration on the server: a staff row and its login role made in one piece of work,
// logins from verifiers only, locks, drops, and the rights of a group, which the operator's own
// session then holds exactly.
#include <gtest/gtest.h>

#include "staff_fixture.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

// Shared by createRole and loginAs: the administrator's role is made with it in Admin() and logs
// in with it in AdminSession(), so both must keep using the same constant.
const char *kPass = "Start-pass1";

// An administrator of this process: a staff login whose group holds the staff and rights
// objects of bxAdmin, logged in as bxAdmin.
struct TAdmin {
    // The ids in group, operGroup and app stay text as the queries return them, because they are
    // spliced straight into SQL; id is a number and goes through std::to_string first.
    std::string role, group, operGroup, app;
    int id = 0;
};

// Built on the first call and shared by the tests of the process, so what a test changes on this
// administrator or on the operators' group is still there for the next one. Tests therefore look
// at objects and staff rows of their own.
const TAdmin &Admin()
{
    // A static local is initialised once. If the lambda throws, it counts as not initialised and
    // the next call runs the whole set-up again.
    static TAdmin a = [] {
        TAdmin r;
        PGconnPtr su = connectTestDb();
        r.role = roleName("sa_admin");
        createRole(su.get(), r.role, kPass);
        r.group = scalar(su.get(), "insert into personal_groups (name) values ('Админы-sa') returning personal_group_id");
        r.operGroup = scalar(su.get(), "insert into personal_groups (name) values ('Операторы-sa') returning personal_group_id");
        r.id = addPerson(su.get(), r.role, "Админов", std::stoi(r.group));
        r.app = scalar(su.get(), "select application_id from applications where name = 'Brovix3.Admin'");
        // the object of another staff member's password change (db/150), when the database lacks it
        exec(su.get(), "insert into app_sec_objects (application_id, obj_name, obj_code, verbs) "
                       "select null, 'Смена пароля сотрудника', 'personal:change_password', 'E' where not exists "
                       "(select 1 from app_sec_objects where application_id is null and obj_code = 'personal:change_password')");
        // Splitting verbs on an empty pattern yields one row per character, so an object with
        // verbs 'BE' gives two rules, B and E, each with permission 1. The application is copied
        // from the object, which leaves it null for the shared password-change object, as its
        // condition requires.
        exec(su.get(), "insert into app_sec (application_id, personal_group_id, obj_id, verb, permission) "
                       "select o.application_id, " + r.group + ", o.obj_id, v, 1 from app_sec_objects o "
                       "cross join regexp_split_to_table(o.verbs, '') v "
                       "where (o.application_id = " + r.app + " and o.obj_code in ('personal', 'app_sec')) "
                       "or (o.application_id is null and o.obj_code = 'personal:change_password')");
        return r;
    }();
    return a;
}

// Opens a new connection at each call, so a transaction left open by one test cannot reach
// another. It throws on a refused login because the ASSERT macros of GoogleTest work only in
// functions that return void.
PGconnPtr AdminSession()
{
    PGconnPtr c = loginAs(Admin().role, kPass);
    if (!c)
        throw std::runtime_error("admin cannot log in");
    // Done before the session is handed out, so callers get it already registered under the
    // application whose objects the group was given rights on.
    exec(c.get(), "call reg_session_info('', " + Admin().app + ", '')");
    return c;
}

// create_user and set_password refuse a clear-text password with BX115, so the tests turn it into
// a SCRAM verifier here before building the call.
std::string Verifier(PGconn *c, const std::string &password)
{
    return scramVerifier(c, "", password);
}

// A new staff member of the operators' group with a login, committed as the card does it.
std::string NewOperator(PGconn *admin, const std::string &login, const std::string &password, bool webOnly = false)
{
    // The staff row and the login share one transaction: create_user uses the id of a row not yet
    // committed. The session must not be inside a transaction already, and until the commit
    // neither loginAs nor the set-up connection would see the new operator.
    exec(admin, "begin");
    const std::string id = scalar(admin, "select bvx_admin.save_personal(null, 'Сидоров', 'Семён', null, "
                                         + Admin().operGroup + ", null, null, null, null, null, null, 1, null)");
    // The last argument is the web-only flag: 1 stores a web login without a server role, 0 makes
    // the role as well.
    exec(admin, "call bvx_user.create_user(" + id + ", " + lit(admin, login) + ", "
                    + lit(admin, Verifier(admin, password)) + ", " + (webOnly ? "1" : "0") + ")");
    exec(admin, "commit");
    return id;
}

// Looks from a connection of its own, so it sees committed roles only: one made in another
// session's open transaction counts as absent. The name is compared exactly, case included.
bool RoleExists(const std::string &role)
{
    PGconnPtr su = connectTestDb();
    return scalar(su.get(), "select count(*) from pg_roles where rolname = " + lit(su.get(), role)) == "1";
}

} // namespace

TEST(StaffAccounts, AGroupRightGivesTheOperatorsSessionExactlyThatWrite)
{
    PGconnPtr admin = AdminSession();
    const std::string role = roleName("sa_oper");
    const std::string id = NewOperator(admin.get(), role, "Oper-pass-77");
    PGconnPtr su = connectTestDb();
    // The login is stored in upper case while the role keeps the name as given, so the two match
    // only through upper().
    EXPECT_EQ(scalar(su.get(), "select user_login = upper(" + lit(su.get(), role) + ") from personal where personal_id = " + id),
              "t");
    EXPECT_EQ(scalar(su.get(), "select account_status || '/' || has_role || '/' || has_web from bvx_staff_accounts "
                               "where personal_id = " + id), "OPEN/true/true");

    // Before the right: the operator reads the global parameters but writes none.
    const std::string newParam = "insert into global_params (param_code, value, begin_date) values ('log_level', '5', '2099-01-01')";
    // This session is opened before the right is granted and is kept for the cases below, so the
    // test also shows that a new rule takes effect in a session already running.
    PGconnPtr oper = loginAs(role, "Oper-pass-77");
    ASSERT_TRUE(oper);
    // failure() gives the SQLSTATE and the message, with an empty state when the statement
    // succeeds. 42501 is PostgreSQL's insufficient privilege.
    EXPECT_EQ(failure(oper.get(), newParam).first, "42501");

    // The rights of the shared objects (no application) for the operators' group: add parameter values.
    const std::string params = scalar(su.get(), "select obj_id from app_sec_objects "
                                               "where application_id is null and obj_code = 'global_params'");
    // The three arrays are read in step: object, verb, permission. One element in each gives the
    // group verb C on global_params and nothing else, which is why insert is the one case allowed
    // below.
    exec(admin.get(), "call bvx_admin.set_rules(null, " + Admin().operGroup + ", array[" + params
                          + "], array['C'], array[1::smallint])");

    struct Case {
        const char *sql;
        bool allowed;
    } cases[] = {
        {newParam.c_str(), true},
        {"update global_params set value = '6' where begin_date = '2099-01-01'", false},
        {"delete from global_params where begin_date = '2099-01-01'", false},
        {"insert into charge_plan_groups (charge_plan_group_id, name) values (-1, 'x')", false},
        {"insert into app_sec_objects (obj_code) values ('sa:mine')", false},
        {"update personal set user_login = null", false},
        {"select * from personal_web_passwords", false},
    };
    for (const Case &c : cases) {
        // A transaction for each case keeps them independent. The rollback removes the parameter
        // that the allowed insert adds, and ends a transaction that a refusal has aborted, in
        // which the next statement would fail with 25P02 instead of its own state. Update and
        // delete are still refused with no such row left, since PostgreSQL checks table privileges
        // before it looks for rows.
        exec(oper.get(), "begin");
        const auto f = failure(oper.get(), c.sql);
        EXPECT_EQ(f.first, c.allowed ? "" : "42501") << c.sql << ": " << f.second;
        exec(oper.get(), "rollback");
    }
    // Nor may the operator give himself more through the routines.
    for (const std::string &sql : std::initializer_list<std::string>{
             "call bvx_admin.set_rules(null, " + Admin().operGroup + ", array[" + params + "], array['E'], array[1::smallint])",
          std::string("select bvx_admin.save_personal(null, 'Хакеров', null, null, null, null, null, null, null, null, null, 1, null)"),
          "call bvx_user.lock_account(" + std::to_string(Admin().id) + ", 1)"}) {
        // BX010 is a state of the application's own, unlike the 42501 above: the refusal comes
        // from the routines' check of rights and not from a missing table privilege.
        EXPECT_EQ(failure(oper.get(), sql).first, "BX010") << sql;
    }
}

TEST(StaffAccounts, TheCardsCancelLeavesNeitherRowNorRole)
{
    PGconnPtr admin = AdminSession();
    const std::string role = roleName("sa_cancel");
    // Same steps as NewOperator, but ended by a rollback, so the calls are written out here.
    exec(admin.get(), "begin");
    const std::string id = scalar(admin.get(), "select bvx_admin.save_personal(null, 'Отменов', null, null, null, "
                                               "null, null, null, null, null, null, 1, null)");
    exec(admin.get(), "call bvx_user.create_user(" + id + ", " + lit(admin.get(), role) + ", "
                          + lit(admin.get(), Verifier(admin.get(), "Cancel-pass-1")) + ", 0)");
    // Asked in the same session, which sees its own uncommitted role. Without this the checks
    // after the rollback would also pass if create_user had made nothing.
    EXPECT_EQ(scalar(admin.get(), "select count(*) from pg_roles where rolname = " + lit(admin.get(), role)), "1");
    exec(admin.get(), "rollback");
    // CREATE ROLE is transactional in PostgreSQL, so the rollback takes the role away together
    // with the row.
    EXPECT_FALSE(RoleExists(role));
    PGconnPtr su = connectTestDb();
    EXPECT_EQ(scalar(su.get(), "select count(*) from personal where personal_id = " + id), "0");
}

TEST(StaffAccounts, LoginsThatCannotBeCreated)
{
    PGconnPtr admin = AdminSession();
    PGconnPtr su = connectTestDb();
    // One staff row without a login serves all the cases: none of them may succeed, so it must
    // still be without one at the end.
    const std::string id = scalar(su.get(), "insert into personal (last_name) values ('Безлогинов') returning personal_id");
    const std::string verifier = Verifier(admin.get(), "Some-pass-12");
    createRole(su.get(), roleName("sa_taken"), kPass, false);
    // The first six cases carry a valid verifier, so only the login can be at fault; the last two
    // carry an acceptable login, so only the password can. A string in the form of an md5 hash is
    // refused just like clear text.
    struct Case {
        std::string login, password, state;
    } cases[] = {
        {"admin", verifier, "BX142"},                 // a system login
        {"mybrovix", verifier, "BX142"},
        {"A\"B", verifier, "BX141"},                  // outside the login characters
        {"sa space", verifier, "BX141"},
        {roleName("sa_taken"), verifier, "BX143"},    // a role that exists already is never adopted
        {"postgres", verifier, "BX143"},
        {roleName("sa_plain"), "Some-pass-12", "BX115"}, // a clear-text password
        {roleName("sa_plain"), "md5" + std::string(32, 'a'), "BX115"},
    };
    for (const Case &c : cases) {
        // The login goes through lit(), so the quote and the space reach the routine as part of
        // the value and the refusal is the routine's, not a syntax error.
        const auto f = failure(admin.get(), "call bvx_user.create_user(" + id + ", " + lit(admin.get(), c.login) + ", "
                                                + lit(admin.get(), c.password) + ", 0)");
        EXPECT_EQ(f.first, c.state) << c.login << ": " << f.second;
    }
    EXPECT_FALSE(RoleExists(roleName("sa_plain")));
    // Checked after the loop, it covers all eight refusals at once: a login written before any of
    // them failed would show here instead of the dash.
    EXPECT_EQ(scalar(su.get(), "select coalesce(user_login, '-') from personal where personal_id = " + id), "-");
}

TEST(StaffAccounts, WebOnlyLoginHasNoRoleAndItsDropClearsOnlyTheColumns)
{
    PGconnPtr admin = AdminSession();
    const std::string role = roleName("sa_web");
    const std::string id = NewOperator(admin.get(), role, "Web-pass-99", true);
    PGconnPtr su = connectTestDb();
    EXPECT_FALSE(RoleExists(role));
    // A login without a role has a null account_status. The coalesce is needed because || with a
    // null makes the whole text null.
    EXPECT_EQ(scalar(su.get(), "select coalesce(account_status, '-') || '/' || has_role || '/' || has_web "
                               "from bvx_staff_accounts where personal_id = " + id), "-/false/true");
    // Comes before the drop, to show that the password of a login without a role can be changed by
    // the same routine.
    exec(admin.get(), "call bvx_user.set_password(" + id + ", " + lit(admin.get(), Verifier(admin.get(), "Web-pass-100")) + ")");
    exec(admin.get(), "call bvx_user.delete_user(" + id + ")");
    // The staff row must outlive delete_user: the view still returns it, with no login and no web
    // password.
    EXPECT_EQ(scalar(su.get(), "select coalesce(user_login, '-') || '/' || has_web from bvx_staff_accounts "
                               "where personal_id = " + id), "-/false");
}

TEST(StaffAccounts, LockUnlockPasswordAndDrop)
{
    PGconnPtr admin = AdminSession();
    const std::string role = roleName("sa_lock");
    const std::string id = NewOperator(admin.get(), role, "Lock-pass-11");
    PGconnPtr su = connectTestDb();

    exec(admin.get(), "call bvx_user.lock_account(" + id + ", 1)");
    EXPECT_EQ(scalar(su.get(), "select account_status from bvx_staff_accounts where personal_id = " + id), "LOCKED");
    // The same password works again after the unlock below, so the lock alone explains this
    // refusal.
    EXPECT_FALSE(loginAs(role, "Lock-pass-11"));
    exec(admin.get(), "call bvx_user.lock_account(" + id + ", 0)");
    EXPECT_TRUE(loginAs(role, "Lock-pass-11"));

    // Both passwords are tried afterwards: the old one must stop working as well as the new one
    // start.
    exec(admin.get(), "call bvx_user.set_password(" + id + ", " + lit(admin.get(), Verifier(admin.get(), "Lock-pass-22")) + ")");
    EXPECT_FALSE(loginAs(role, "Lock-pass-11"));
    EXPECT_TRUE(loginAs(role, "Lock-pass-22"));
    EXPECT_EQ(failure(admin.get(), "call bvx_user.set_password(" + id + ", 'Lock-pass-33')").first, "BX115");

    // One's own login is neither locked nor dropped.
    const std::string self = std::to_string(Admin().id);
    // The administrator passes its own id to three routines, and each refuses with a code of its
    // own, so a mix-up between them would show.
    EXPECT_EQ(failure(admin.get(), "call bvx_user.lock_account(" + self + ", 1)").first, "BX146");
    EXPECT_EQ(failure(admin.get(), "call bvx_user.delete_user(" + self + ")").first, "BX144");
    EXPECT_EQ(failure(admin.get(), "call bvx_admin.delete_personal(" + self + ")").first, "BX148");

    // A locked login is dropped with its grants and its row.
    exec(admin.get(), "call bvx_user.lock_account(" + id + ", 1)");
    // No delete_user comes first: delete_personal itself has to remove the role along with the
    // row.
    exec(admin.get(), "call bvx_admin.delete_personal(" + id + ")");
    EXPECT_FALSE(RoleExists(role));
    EXPECT_EQ(scalar(su.get(), "select count(*) from personal where personal_id = " + id), "0");
}

TEST(StaffAccounts, RolesWithMoreThanStaffPrivilegesAreNotTouched)
{
    PGconnPtr admin = AdminSession();
    PGconnPtr su = connectTestDb();
    // Each extra holds exactly one %s, filled with the quoted role name, and must stay short
    // enough for the buffer, since snprintf cuts a longer statement.
    struct Case {
        const char *base, *extra;
    } cases[] = {
        {"sa_creator", "alter role %s createrole"},
        {"sa_boss", "grant brovix_admin to %s"},       // an administrator's, for a non-administrator
        {"sa_owner", "grant brovix_owner to %s"},
    };
    for (const Case &c : cases) {
        const std::string role = roleName(c.base);
        createRole(su.get(), role, kPass);
        char buf[256];
        snprintf(buf, sizeof buf, c.extra, ("\"" + role + "\"").c_str());
        exec(su.get(), buf);
        const std::string id = std::to_string(addPerson(su.get(), role, "Особов"));
        // Locking and dropping have separate codes for the same cause, BX147 and BX145. The role
        // is looked up afterwards, as a refusal must also leave it in place.
        EXPECT_EQ(failure(admin.get(), "call bvx_user.lock_account(" + id + ", 1)").first, "BX147") << role;
        EXPECT_EQ(failure(admin.get(), "call bvx_user.delete_user(" + id + ")").first, "BX145") << role;
        EXPECT_TRUE(RoleExists(role));
    }
}

TEST(StaffAccounts, RulesAreSetChangedAndRemovedOnlyForVerbsOfTheContextsObjects)
{
    PGconnPtr admin = AdminSession();
    PGconnPtr su = connectTestDb();
    // The object admits verbs B and E in the bxAdmin context only; the two refusals at the end
    // rest on D being absent from it and on the null context not being its own.
    const std::string obj = scalar(su.get(), "insert into app_sec_objects (application_id, obj_code, verbs) values ("
                                             + Admin().app + ", 'sa:rules', 'BE') returning obj_id");
    const std::string g = Admin().operGroup, app = Admin().app;
    // Gives the rules as verb and permission in verb order, such as B1,E0, or an empty text for
    // none. It filters by this object, so rules that other tests leave on the shared group do not
    // show.
    auto rules = [&] {
        return scalar(su.get(), "select coalesce(string_agg(verb || permission, ',' order by verb), '') from app_sec "
                                "where obj_id = " + obj + " and personal_group_id = " + g);
    };
    // The object is repeated because the arrays pair by position: B gets 1 and E gets 0. A
    // permission of 0 is stored as a rule and is not the same as having none.
    exec(admin.get(), "call bvx_admin.set_rules(" + app + ", " + g + ", array[" + obj + ", " + obj
                          + "], array['B', 'E'], array[1, 0]::smallint[])");
    EXPECT_EQ(rules(), "B1,E0");
    // A null permission removes the rule, so B disappears, while E changes from 0 to 1; E1 is what
    // remains.
    exec(admin.get(), "call bvx_admin.set_rules(" + app + ", " + g + ", array[" + obj + ", " + obj
                          + "], array['B', 'E'], array[null, 1]::smallint[])");
    EXPECT_EQ(rules(), "E1");
    // A verb that the object does not admit, or the object in another context, changes nothing.
    EXPECT_EQ(failure(admin.get(), "call bvx_admin.set_rules(" + app + ", " + g + ", array[" + obj
                                       + "], array['D'], array[1]::smallint[])").first, "BX156");
    EXPECT_EQ(failure(admin.get(), "call bvx_admin.set_rules(null, " + g + ", array[" + obj
                                       + "], array['B'], array[1]::smallint[])").first, "BX156");
    // Read after both refusals, so neither may have added a rule or changed the one for E.
    EXPECT_EQ(rules(), "E1");
}

TEST(StaffAccounts, GroupsAndApplicationsAreKeptByTheirRoutines)
{
    PGconnPtr admin = AdminSession();
    PGconnPtr su = connectTestDb();
    // The group is linked to an application created in the same transaction, so save_group has to
    // accept an id that is not committed yet.
    exec(admin.get(), "begin");
    const std::string app = scalar(admin.get(), "select bvx_admin.save_application(null, 'bxTest-sa', 'тест')");
    const std::string g = scalar(admin.get(), "select bvx_admin.save_group(null, 'Новая-sa', 'CFT', 0, array[" + app + "]::bigint[])");
    exec(admin.get(), "commit");
    // The dash means that access_level was stored as null; the 1 is the link to the new
    // application.
    EXPECT_EQ(scalar(su.get(), "select coalesce(access_level::text, '-') || '/' || (select count(*) from personal_group_apps a "
                               "where a.personal_group_id = g.personal_group_id and a.application_id = " + app
                               + ") from personal_groups g where personal_group_id = " + g), "-/1");
    // The array replaces the group's list of applications and does not add to it, so an empty one
    // removes the link. The cast is needed because PostgreSQL cannot tell the type of an empty
    // array.
    exec(admin.get(), "select bvx_admin.save_group(" + g + ", 'Новая-sa', null, 5, array[]::bigint[])");
    EXPECT_EQ(scalar(su.get(), "select count(*) from personal_group_apps where personal_group_id = " + g), "0");
    // The main group of staff stays.
    EXPECT_EQ(failure(admin.get(), "call bvx_admin.delete_group(" + Admin().group + ")").first, "BX153");
    exec(admin.get(), "call bvx_admin.delete_group(" + g + ")");
    exec(admin.get(), "call bvx_admin.delete_application(" + app + ")");
    EXPECT_EQ(scalar(su.get(), "select count(*) from applications where application_id = " + app), "0");
}
