// The server's check of a right: granted by a row of the caller's group, refused otherwise,
// also for an object that no row names.
#include <gtest/gtest.h>

#include "staff_fixture.h"
#include "testdb.h"

using namespace bvxtest;

TEST(RightsCheck, GrantedByTheGroupRefusedOtherwiseAndForUnknownObjects)
{
    PGconnPtr su = connectTestDb();
    const std::string granted = roleName("rc_granted"), plain = roleName("rc_plain");
    const char *pass = "Start-pass1";
    createRole(su.get(), granted, pass);
    createRole(su.get(), plain, pass);
    const std::string group = scalar(su.get(), "insert into personal_groups (name) values ('Кассиры-rc') "
                                               "returning personal_group_id");
    addPerson(su.get(), granted, "Кассиров", std::stoi(group));
    addPerson(su.get(), plain, "Простов");
    const std::string obj = scalar(su.get(), "insert into app_sec_objects (obj_code, verbs) values "
                                             "('rc:payments', 'CD') returning obj_id");
    exec(su.get(), "insert into app_sec (personal_group_id, obj_id, verb, permission) values (" + group + ", "
                       + obj + ", 'C', 1), (" + group + ", " + obj + ", 'D', 0)");

    struct Case {
        const std::string *login;
        const char *obj, *verb;
        bool allowed;
    } cases[] = {
        {&granted, "rc:payments", "C", true},
        {&granted, "rc:payments", "D", false}, // a row that forbids
        {&granted, "rc:unknown", "C", false},  // no row at all
        {&plain, "rc:payments", "C", false},
    };
    for (const Case &c : cases) {
        PGconnPtr conn = loginAs(*c.login, pass);
        ASSERT_TRUE(conn);
        const std::string call = std::string("select bvx_rights.check('") + c.obj + "', '" + c.verb + "')";
        if (c.allowed) {
            exec(conn.get(), call);
        } else {
            const auto f = failure(conn.get(), call);
            EXPECT_EQ(f.first, "BX010") << *c.login << " " << c.obj << " " << c.verb;
            EXPECT_EQ(f.second, std::string("Недостаточно прав: ") + c.obj + " (" + c.verb + ")");
        }
    }
}

// A right that no row registers is refused to everyone: every object that a routine of the schema
// checks by name is registered with the schema itself (shared or of its program), so that a group
// can be given it.
TEST(RightsCheck, EveryObjectARoutineChecksIsRegistered)
{
    PGconnPtr su = connectTestDb();
    EXPECT_EQ(scalar(su.get(), "with c as (select distinct m[1] as obj from pg_proc p, "
                               "regexp_matches(p.prosrc, 'bvx_rights\\.(?:check|allowed)\\(\\s*''([^'']+)''', 'g') m) "
                               "select coalesce(string_agg(obj, ', ' order by obj), '') from c where not exists "
                               "(select 1 from app_sec_objects o where o.obj_code = c.obj)"),
              "");
}
