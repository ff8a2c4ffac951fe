// The password policy, password changes by SCRAM verifier with the caller's rights, and
// password expiry, each followed by a real login over the test socket.
#include <gtest/gtest.h>

#include "staff_fixture.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

// Logins and staff ids for the password tests, one login for each kind of caller or target that
// the password change treats differently.
struct Accounts {
    std::string admin = roleName("acc_admin");
    std::string user = roleName("acc_user");
    std::string peer = roleName("acc_peer");
    std::string nobody = roleName("acc_nobody"); // a staff role without a staff row
    std::string system = roleName("acc_brovix"); // a system login by its name
    std::string owner = roleName("acc_dba");     // carries the schema owner's privileges
    // The ids are 0 until accounts() has stored the staff rows; noLoginId belongs to a person who
    // has a staff row but no login.
    int adminId = 0, userId = 0, peerId = 0, systemId = 0, ownerId = 0, noLoginId = 0;
    int adminGroup = 0;
};

// The first password of every role here. Tests that change a password make it invalid for that
// role from then on.
const char *kStart = "Start-pass1";

// Built once on the first call and shared after that. The struct does not follow later password
// changes, so a test that logs in must know what an earlier one has set.
Accounts &accounts()
{
    static Accounts a = [] {
        Accounts x;
        PGconnPtr su = connectTestDb();
        for (const std::string &r : {x.admin, x.user, x.peer, x.nobody, x.system, x.owner})
            createRole(su.get(), r, kStart);
        // Membership in brovix_owner makes this login a refused target, although it has an
        // ordinary staff row.
        exec(su.get(), "grant brovix_owner to \"" + x.owner + "\"");
        // The group is created here, unlike in the ledger tests, and its id is needed before the
        // administrator's staff row can refer to it.
        x.adminGroup = std::stoi(scalar(su.get(), "insert into personal_groups (name) values ('Администраторы') "
                                                  "returning personal_group_id"));
        x.adminId = addPerson(su.get(), x.admin, "Админов", x.adminGroup);
        x.userId = addPerson(su.get(), x.user, "Пользователев");
        x.peerId = addPerson(su.get(), x.peer, "Коллегин");
        x.systemId = addPerson(su.get(), x.system, "Системный");
        x.ownerId = addPerson(su.get(), x.owner, "Владельцев");
        x.noLoginId = std::stoi(scalar(su.get(), "insert into personal (last_name) values ('Безлогинов') "
                                                 "returning personal_id"));
        // The rights refer to an object by its id, and the same code may exist for an application,
        // so the row without one is chosen.
        const std::string obj = scalar(su.get(), "select obj_id from app_sec_objects where application_id is null "
                                                 "and obj_code = 'personal:change_password'");
        // Gives the administrators' group the execute right on password changes; without it the
        // administrator could not set the password of a colleague.
        exec(su.get(), "insert into app_sec (personal_group_id, obj_id, verb, permission) values ("
                           + std::to_string(x.adminGroup) + ", " + obj + ", 'E', 1)");
        return x;
    }();
    return a;
}

// Builds the call with the password quoted by lit for the given connection, so that even a value
// containing quotes reaches the procedure as a single argument.
std::string call(int personalId, const std::string &password, PGconn *c)
{
    return "call bvx_user.change_password(" + std::to_string(personalId) + ", " + lit(c, password) + ")";
}

} // namespace

TEST(PasswordPolicy, RefusesWithOneLineAndAcceptsAGoodPassword)
{
    PGconnPtr c = loginAs(accounts().user, kStart);
    ASSERT_TRUE(c);
    // A null message means that the password must be accepted. Apart from the empty one, each bad
    // password breaks one rule: "xIvanov2026" is long enough and has letters and digits, but
    // contains the login, whose case does not matter.
    struct Case {
        const char *login, *password, *message;
    } cases[] = {
        {"IVANOV", "", "Пустой пароль"},
        {"IVANOV", "Ab1", "Пароль должен содержать не менее 8 символов"},
        {"IVANOV", "xIvanov2026", "Пароль не должен содержать имя учётной записи"},
        {"IVANOV", "onlyletters", "Пароль должен содержать латинские буквы и цифры"},
        {"IVANOV", "1234567890", "Пароль должен содержать латинские буквы и цифры"},
        {"IVANOV", "Winter-2026", nullptr},
    };
    for (const Case &k : cases) {
        const auto f = failure(c.get(), std::string("call i001_chk_password(") + lit(c.get(), k.login) + ", "
                                            + lit(c.get(), k.password) + ")");
        // An accepted password gives an empty error state; the message is printed only when the
        // test fails.
        if (!k.message) {
            EXPECT_EQ(f.first, "") << k.password << ": " << f.second;
            continue;
        }
        EXPECT_EQ(f.first, "BX101") << k.password;
        EXPECT_EQ(f.second, k.message) << k.password;
    }
    // The minimum length is a global parameter.
    PGconnPtr su = connectTestDb();
    // "Winter-2026" has 11 characters, so the password accepted above falls one short of the new
    // minimum.
    exec(su.get(), "insert into global_params (param_code, value) values ('password_min_length', '12')");
    EXPECT_EQ(failure(c.get(), "call i001_chk_password('IVANOV', 'Winter-2026')").second,
              "Пароль должен содержать не менее 12 символов");
    // Removed again, because the later password tests share this database and expect the default
    // policy.
    exec(su.get(), "delete from global_params where param_code = 'password_min_length'");
}

TEST(ChangePassword, OwnPasswordByVerifierThenLoginWithTheNewOne)
{
    Accounts &a = accounts();
    PGconnPtr c = loginAs(a.user, kStart);
    ASSERT_TRUE(c);
    // The verifier is computed on the client's side, and this is what the procedure receives
    // instead of the clear password.
    const std::string verifier = scramVerifier(c.get(), a.user, "New-pass-42");
    exec(c.get(), call(a.userId, verifier, c.get()));

    std::string err;
    // A failed login alone could have other causes, so the text of the error is checked as well:
    // it must be the password that is refused.
    EXPECT_FALSE(loginAs(a.user, kStart, &err));
    EXPECT_NE(err.find("password authentication failed"), std::string::npos) << err;
    PGconnPtr again = loginAs(a.user, "New-pass-42");
    ASSERT_TRUE(again);
    // The expiry of the policy (90 days) and the login's end after the grace (7 more).
    PGconnPtr su = connectTestDb();
    // Both moments are cut to dates, so the difference is in whole days whatever the hour of the
    // test. The part after the slash shows that the member changed the password himself.
    EXPECT_EQ(scalar(su.get(), "select expire_dt::pg_catalog.date - localtimestamp::pg_catalog.date || '/' || changed_by "
                               "from personal_passwords where personal_id = " + std::to_string(a.userId)),
              "90/" + std::to_string(a.userId));
    // The role's own limit in PostgreSQL lies later than the policy's date: 90 + 7 = 97 days.
    EXPECT_EQ(scalar(su.get(), "select (rolvaliduntil::pg_catalog.date - current_date)::text from pg_roles where rolname = "
                                   + lit(su.get(), a.user)),
              "97");
}

TEST(ChangePassword, AnotherStaffMembersPasswordNeedsTheRight)
{
    Accounts &a = accounts();
    PGconnPtr peer = loginAs(a.peer, kStart);
    ASSERT_TRUE(peer);
    // The verifier is a valid one, so the right is the only thing the call can be refused for.
    const std::string v = scramVerifier(peer.get(), a.admin, "By-peer-77");
    const auto denied = failure(peer.get(), call(a.adminId, v, peer.get()));
    EXPECT_EQ(denied.first, "BX010");
    EXPECT_EQ(denied.second, "Недостаточно прав: personal:change_password (E)");
    EXPECT_TRUE(loginAs(a.admin, kStart)); // unchanged
    // The refusal is in the event log although its transaction was rolled back.
    PGconnPtr su = connectTestDb();
    // The count must be exactly 1: the refusal is logged, and logged once. The log holds the login
    // in upper case, hence the upper().
    EXPECT_EQ(scalar(su.get(), "select count(*) from event_log where event_code = 'RIGHT_REFUSED' and user_login = upper("
                                   + lit(su.get(), a.peer)
                                   + ") and description = 'Недостаточно прав: personal:change_password (E)'"),
              "1");

    PGconnPtr admin = loginAs(a.admin, kStart);
    ASSERT_TRUE(admin);
    // The administrator has the right through the group, so the same kind of call now succeeds.
    // The new password stays with the colleague's login for the tests that follow.
    exec(admin.get(), call(a.peerId, scramVerifier(admin.get(), a.peer, "By-admin-88"), admin.get()));
    EXPECT_FALSE(loginAs(a.peer, kStart));
    EXPECT_TRUE(loginAs(a.peer, "By-admin-88"));
}

TEST(ChangePassword, Refusals)
{
    Accounts &a = accounts();
    PGconnPtr admin = loginAs(a.admin, kStart);
    PGconnPtr nobody = loginAs(a.nobody, kStart);
    ASSERT_TRUE(admin && nobody);
    // A SCRAM verifier does not contain the user name, so one made for "x" is well formed for any
    // target and can be used in all the cases.
    const std::string good = scramVerifier(admin.get(), "x", "Some-pass-1");
    // The form is SCRAM-SHA-256$iterations:salt$keys. The first '$' is at index 13, so the search
    // from 14 finds the one after the salt; the cut keeps that '$', and the keys can be put behind
    // another salt.
    const std::string keys = good.substr(good.find('$', 14));
    // Each case differs from an acceptable call in one respect, such as the iteration count 1000
    // or a salt of 4 bytes, so the expected state points to one check.
    struct Case {
        PGconn *caller;
        int target;
        std::string password;
        const char *state;
    } cases[] = {
        // The clear text or any other form never reaches ALTER ROLE.
        {admin.get(), a.adminId, "Clear-text-1", "BX115"},
        {admin.get(), a.adminId, "md5a3556571e93b0d20722ba62be61e8c2d", "BX115"},
        {admin.get(), a.adminId, "SCRAM-SHA-256$1000:" + good.substr(good.find(':') + 1), "BX115"},
        {admin.get(), a.adminId, good + "'; drop table personal; --", "BX115"},
        {admin.get(), a.adminId, "SCRAM-SHA-256$4096:c2FsdA==" + keys, "BX115"}, // 4-byte salt
        // A login that is no active staff member may change nothing.
        {nobody.get(), a.adminId, good, "BX110"},
        // Targets that are not ordinary staff accounts.
        {admin.get(), 999999, good, "BX111"},
        {admin.get(), a.noLoginId, good, "BX112"},
        {admin.get(), a.systemId, good, "BX113"},
        {admin.get(), a.ownerId, good, "BX113"},
    };
    // The password is printed on failure to tell the malformed forms apart.
    for (const Case &k : cases)
        EXPECT_EQ(failure(k.caller, call(k.target, k.password, k.caller)).first, k.state) << k.password;
    // The old passwords still work, so none of the refused calls changed a role before it failed.
    EXPECT_TRUE(loginAs(a.admin, kStart));
    EXPECT_TRUE(loginAs(a.owner, kStart));

    // An inactive staff member is no longer allowed to change even his own password.
    PGconnPtr su = connectTestDb();
    // Deactivated while his session is open: the next call is refused, so the check reads the
    // staff row at the call and not at the login.
    exec(su.get(), "update personal set user_active = 0 where personal_id = " + std::to_string(a.adminId));
    EXPECT_EQ(failure(admin.get(), call(a.adminId, good, admin.get())).first, "BX110");
    // The administrator is shared with other tests and has to be active again for them.
    exec(su.get(), "update personal set user_active = 1 where personal_id = " + std::to_string(a.adminId));
}

TEST(PasswordExpiry, ExpiredPasswordIsChangedAndTheNextLoginIsClean)
{
    accounts(); // the shared roles and groups exist
    // A role of its own, so that moving the expiry back does not touch the logins shared by the
    // other tests.
    const std::string role = roleName("acc_expiring");
    PGconnPtr su = connectTestDb();
    createRole(su.get(), role, kStart);
    const int id = addPerson(su.get(), role, "Устареваев");
    // The expression is kept as text because the same flag is read in several sessions below: 0
    // for a valid password, 1 for an expired one.
    const std::string expired = "sys_context('bvx_session', 'password_expired')";

    // Three days are close enough to the expiry for a warning, but the password is still valid.
    exec(su.get(), "insert into personal_passwords (personal_id, expire_dt) values (" + std::to_string(id)
                       + ", localtimestamp + interval '3 days')");
    {
        // This session lives only inside the block, so the expired state is afterwards met by a
        // fresh login.
        PGconnPtr c = loginAs(role, kStart);
        ASSERT_TRUE(c);
        EXPECT_EQ(scalar(c.get(), "select " + expired), "0");
        const std::string warning = scalar(c.get(), "select bvx_session.password_will_expire()");
        EXPECT_NE(warning.find("(осталось дней: 3)"), std::string::npos) << warning;
    }
    // The expiry is moved into the past directly in the table, which spares the test any waiting.
    exec(su.get(), "update personal_passwords set expire_dt = localtimestamp - interval '1 hour' "
                   "where personal_id = " + std::to_string(id));
    PGconnPtr c = loginAs(role, kStart); // within the grace period the login still works
    ASSERT_TRUE(c);
    EXPECT_EQ(scalar(c.get(), "select " + expired), "1");
    // The warning is for a coming expiry only; once the password has expired the function returns
    // null and the flag takes over.
    EXPECT_EQ(scalar(c.get(), "select coalesce(bvx_session.password_will_expire(), 'none')"), "none");
    // Staff cannot move their own expiry.
    EXPECT_EQ(failure(c.get(), "update personal_passwords set expire_dt = null").first, "42501");

    exec(c.get(), call(id, scramVerifier(c.get(), role, "Fresh-pass-9"), c.get()));
    // Read in the session that made the change, so the flag is cleared without a new login.
    EXPECT_EQ(scalar(c.get(), "select " + expired), "0"); // the repeated check passes
    PGconnPtr next = loginAs(role, "Fresh-pass-9");
    ASSERT_TRUE(next);
    EXPECT_EQ(scalar(next.get(), "select " + expired), "0");
}

TEST(PasswordExpiry, NoExpiryWhenThePolicyHasNone)
{
    Accounts &a = accounts();
    PGconnPtr su = connectTestDb();
    // A life of 0 days switches the expiry off; it does not make the password expire at once.
    exec(su.get(), "insert into global_params (param_code, value) values ('password_life_days', '0')");
    PGconnPtr c = loginAs(a.admin, kStart);
    ASSERT_TRUE(c);
    // The same password is set again, so kStart remains valid for this login after the test.
    exec(c.get(), call(a.adminId, scramVerifier(c.get(), a.admin, kStart), c.get()));
    // No expiry is stored as null, not as a distant date.
    EXPECT_EQ(scalar(su.get(), "select coalesce(expire_dt::text, 'never') from personal_passwords "
                               "where personal_id = " + std::to_string(a.adminId)),
              "never");
    // The role itself must lose its limit too, or PostgreSQL would go on refusing the login after
    // an earlier date.
    EXPECT_EQ(scalar(su.get(), "select rolvaliduntil::text from pg_roles where rolname = " + lit(su.get(), a.admin)),
              "infinity");
    exec(su.get(), "delete from global_params where param_code = 'password_life_days'");
}

TEST(ChangePassword, StaffCannotGiveThemselvesTheRightAGroupOrAnotherLogin)
{
    Accounts &a = accounts();
    PGconnPtr peer = loginAs(a.peer, kStart);
    // Both passwords are tried, so the test works alone as well as after the one in which the
    // administrator changed this password.
    if (!peer) // an earlier test may have changed it
        peer = loginAs(a.peer, "By-admin-88");
    ASSERT_TRUE(peer);
    const std::string g = std::to_string(a.adminGroup), me = std::to_string(a.peerId);
    // The zeros stand for ids known only at run time; the loop below fills them in where the
    // patterns match.
    const char *attempts[] = {
        "insert into app_sec (personal_group_id, obj_id, verb, permission) select null, obj_id, 'E', 1 "
        "from app_sec_objects where obj_code = 'personal:change_password'",
        "update app_sec set permission = 1",
        "insert into personal_groups_belongs values (0, 0)",
        "update personal set personal_group_id = 0 where personal_id = 0",
        "update personal set user_login = 'X' where personal_id = 0",
        "insert into app_sec_cols (synonym_name) values ('V')",
    };
    // Each statement is copied into a string so that it can be edited. The replacement loops end
    // because real ids are not 0 and the result no longer contains the pattern.
    for (std::string sql : attempts) {
        for (std::size_t p; (p = sql.find("(0, 0)")) != std::string::npos;)
            sql.replace(p, 6, "(" + me + ", " + g + ")");
        // The 25 is the length of the searched text and has to change together with it.
        for (std::size_t p; (p = sql.find("= 0 where personal_id = 0")) != std::string::npos;)
            sql.replace(p, 25, "= " + g + " where personal_id = " + me);
        // PostgreSQL checks the grants before it looks for rows, so a statement that would match
        // no row is refused all the same.
        EXPECT_EQ(failure(peer.get(), sql).first, "42501") << sql;
    }
    // Nor weaken the password policy; an administrator may.
    EXPECT_EQ(failure(peer.get(), "insert into global_params (param_code, value) values ('password_min_length', '1')")
                  .first,
              "42501");
    PGconnPtr su = connectTestDb();
    exec(su.get(), "grant brovix_admin to \"" + a.admin + "\"");
    // Verb 'C' is needed for the insert below and 'D' for the delete; unnest makes one row of
    // each. Rights that already exist are left alone.
    exec(su.get(), "insert into app_sec (personal_group_id, obj_id, verb, permission) select " + g
                       + ", obj_id, v, 1 from app_sec_objects, unnest(array['C', 'D']) as v "
                         "where obj_code = 'global_params' and application_id is null on conflict do nothing");
    // The right to change passwords does not reach an administrator's login.
    exec(su.get(), "update personal set personal_group_id = " + g + " where personal_id = " + me);
    // The colleague is now in the administrators' group and has the right, so the state is BX113,
    // the refused target, and not BX010.
    EXPECT_EQ(failure(peer.get(), call(a.adminId, scramVerifier(peer.get(), a.admin, "Taken-over-1"), peer.get()))
                  .first,
              "BX113");
    // Taken out of the group again, as the last check needs a caller without the right to global
    // parameters.
    exec(su.get(), "update personal set personal_group_id = null where personal_id = " + me);
    PGconnPtr admin = loginAs(a.admin, kStart);
    ASSERT_TRUE(admin);
    exec(admin.get(), "insert into global_params (param_code, value) values ('password_warn_days', '14')");
    // Deleting it shows the second right at work and leaves the policy as it was.
    exec(admin.get(), "delete from global_params where param_code = 'password_warn_days'");
    // Other parameters too need the right.
    EXPECT_EQ(failure(peer.get(), "insert into global_params (param_code, value) values ('use_bytes_in_kbytes', '1000')")
                  .first,
              "42501");
}
