// Database roles of staff groups: the members' login roles follow the group's roles, its
// memberships and the logins themselves in the same transaction; only the grants made this way
// are ever revoked, and only an administrator gives a group a role that the administrator holds.
#include <gtest/gtest.h>

#include "staff_fixture.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

const char *kPass = "Roles-pass1";

struct TStaff {
    std::string admin, plain, group, app;
};

const TStaff &Staff()
{
    static TStaff s = [] {
        TStaff r{roleName("gr_admin"), roleName("gr_plain"), {}, {}};
        PGconnPtr su = connectTestDb();
        r.group = scalar(su.get(), "insert into personal_groups (name) values ('Админы-gr') returning personal_group_id");
        r.app = scalar(su.get(), "select application_id from applications where name = 'Brovix3.Admin'");
        for (const std::string &role : {r.admin, r.plain}) {
            createRole(su.get(), role, kPass);
            addPerson(su.get(), role, "Ролев", std::stoi(r.group));
        }
        exec(su.get(), "grant brovix_admin, brovix_shell to \"" + r.admin + "\"");
        exec(su.get(), "insert into app_sec (application_id, personal_group_id, obj_id, verb, permission) "
                       "select o.application_id, " + r.group + ", o.obj_id, v, 1 from app_sec_objects o "
                       "cross join regexp_split_to_table(o.verbs, '') v "
                       "where o.application_id = " + r.app + " and o.obj_code in ('personal', 'app_sec')");
        return r;
    }();
    return s;
}

PGconnPtr Session(const std::string &role)
{
    PGconnPtr c = loginAs(role, kPass);
    if (!c)
        throw std::runtime_error("cannot log in as " + role);
    exec(c.get(), "call reg_session_info('', " + Staff().app + ", '')");
    return c;
}

bool Member(const std::string &login, const std::string &role)
{
    PGconnPtr su = connectTestDb();
    return scalar(su.get(), "select count(*) from pg_auth_members m where m.roleid = to_regrole(" + lit(su.get(), role)
                                + ") and m.member = to_regrole(" + lit(su.get(), login) + ")")
           == "1";
}

std::string NewGroup(PGconn *su, const std::string &name)
{
    return scalar(su, "insert into personal_groups (name) values (" + lit(su, name) + ") returning personal_group_id");
}

// A staff member of the group (as main group) with a login made by the account routine.
std::pair<std::string, std::string> NewMember(PGconn *admin, const std::string &group, const std::string &base)
{
    const std::string login = roleName(base);
    exec(admin, "begin");
    const std::string id = scalar(admin, "select bvx_admin.save_personal(null, 'Членов', null, null, " + group
                                             + ", null, null, null, null, null, null, 1, null)");
    exec(admin, "call bvx_user.create_user(" + id + ", " + lit(admin, login) + ", "
                    + lit(admin, scramVerifier(admin, "", kPass)) + ", 0)");
    exec(admin, "commit");
    return {id, login};
}

} // namespace

TEST(GroupRoles, MembersFollowTheGroupsRolesInTheSameTransaction)
{
    PGconnPtr su = connectTestDb();
    PGconnPtr admin = Session(Staff().admin);
    const std::string shells = NewGroup(su.get(), "Оболочка-gr"), other = NewGroup(su.get(), "Прочие-gr");
    const auto [id, login] = NewMember(admin.get(), shells, "gr_m1");
    EXPECT_FALSE(Member(login, "brovix_shell"));

    // Given inside the group card's transaction: nothing before the commit, the role after it.
    exec(admin.get(), "begin");
    exec(admin.get(), "call bvx_admin.set_group_roles(" + shells + ", array['brovix_shell'])");
    EXPECT_FALSE(Member(login, "brovix_shell")) << "not before the commit";
    exec(admin.get(), "commit");
    EXPECT_TRUE(Member(login, "brovix_shell"));
    // The member's own session can act as the role.
    PGconnPtr m = loginAs(login, kPass);
    ASSERT_TRUE(m);
    EXPECT_EQ(scalar(m.get(), "select pg_has_role(session_user, 'brovix_shell', 'MEMBER')"), "t");
    m.reset();

    // A login made later for a member gets the role with it; a second group membership keeps it
    // while one group still names it.
    const auto [id2, login2] = NewMember(admin.get(), shells, "gr_m2");
    EXPECT_TRUE(Member(login2, "brovix_shell"));
    exec(admin.get(), "call bvx_admin.set_personal_links(" + id2 + ", array[" + shells + "], null)");
    // The main group is written by the staff routines; the fixture's own connection moves it here.
    exec(su.get(), "update personal set personal_group_id = " + other + " where personal_id = " + id2);
    EXPECT_TRUE(Member(login2, "brovix_shell")) << "still in the group by membership";
    exec(admin.get(), "call bvx_admin.set_personal_links(" + id2 + ", array[]::bigint[], null)");
    EXPECT_FALSE(Member(login2, "brovix_shell")) << "no group names the role any more";

    // A role given by hand stays when the group lets its role go; the group's grant goes.
    exec(su.get(), "grant brovix_shell to \"" + login2 + "\"");
    exec(su.get(), "update personal set personal_group_id = " + shells + " where personal_id = " + id2);
    exec(admin.get(), "call bvx_admin.set_group_roles(" + shells + ", array[]::varchar[])");
    EXPECT_FALSE(Member(login, "brovix_shell"));
    EXPECT_TRUE(Member(login2, "brovix_shell")) << "the hand-made grant is not this mechanism's";

    // A dropped login leaves no record of grants behind.
    exec(admin.get(), "call bvx_admin.set_group_roles(" + shells + ", array['brovix_shell'])");
    EXPECT_TRUE(Member(login, "brovix_shell"));
    exec(admin.get(), "call bvx_user.delete_user(" + id + ")");
    EXPECT_EQ(scalar(su.get(), "select count(*) from personal_granted_roles where personal_id = " + id), "0");
}

TEST(GroupRoles, OnlyAnAdministratorGivesOfferableRolesItHolds)
{
    PGconnPtr su = connectTestDb();
    const std::string g = NewGroup(su.get(), "Отказ-gr");
    // The plain staff member holds the rights objects but is no administrator.
    PGconnPtr plain = Session(Staff().plain);
    EXPECT_EQ(failure(plain.get(), "call bvx_admin.set_group_roles(" + g + ", array['brovix_shell'])").second,
              "Роли группам назначает только администратор");
    PGconnPtr admin = Session(Staff().admin);
    struct Case {
        const char *role, *message;
    };
    const Case cases[] = {
        {"brovix_owner", "Роль \"brovix_owner\" не может быть назначена группе"},
        {"brovix_staff", "Роль \"brovix_staff\" не может быть назначена группе"},
        {"pg_read_all_data", "Роль \"pg_read_all_data\" не может быть назначена группе"},
        {"no_such_role", "Роль \"no_such_role\" не может быть назначена группе"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(failure(admin.get(), std::string("call bvx_admin.set_group_roles(") + g + ", array['" + c.role + "'])").second,
                  c.message)
            << c.role;
    // An offered role the administrator lacks is refused too.
    exec(su.get(), "revoke brovix_shell from \"" + Staff().admin + "\"");
    EXPECT_EQ(failure(admin.get(), "call bvx_admin.set_group_roles(" + g + ", array['brovix_shell'])").second,
              "Нельзя назначить группе роль \"brovix_shell\", которой нет у вас");
    exec(su.get(), "grant brovix_shell to \"" + Staff().admin + "\"");
    EXPECT_EQ(scalar(su.get(), "select count(*) from personal_groups_roles where personal_group_id = " + g), "0");
    // Staff cannot write the role tables past the routine.
    EXPECT_EQ(failure(admin.get(), "insert into personal_groups_roles values (" + g + ", 'brovix_shell')").second,
              "Недостаточно прав: personal_groups_roles (C)");
}
