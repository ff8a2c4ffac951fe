// The server's check of a right: granted by a row of the caller's group, refused otherwise,
// also for an object that no row names.
#include <gtest/gtest.h>

#include "staff_fixture.h"
#include "testdb.h"

#include <string>
#include <utility>
#include <vector>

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

// The check and allowed answer by the same rule as get_permission, the programs' own: group rows
// over default rows, any allowing group enough, the additional groups counted, a program's rows
// only for a session of that program, and a login without a staff row under the default rows.
TEST(RightsCheck, CheckAllowedAndGetPermissionAnswerAlike)
{
    PGconnPtr su = connectTestDb();
    const char *pass = "Start-pass1";
    const std::string member = roleName("rc_member"), outsider = roleName("rc_outsider"),
                      nobody = roleName("rc_nobody");
    for (const std::string *r : {&member, &outsider, &nobody})
        createRole(su.get(), *r, pass);
    auto newGroup = [&](const std::string &name) {
        return scalar(su.get(), "insert into personal_groups (name) values (" + lit(su.get(), name + "-" + member)
                                    + ") returning personal_group_id");
    };
    const std::string main = newGroup("Основная"), extra = newGroup("Дополнительная"), other = newGroup("Чужая");
    const int memberId = addPerson(su.get(), member, "Членова", std::stoi(main));
    addPerson(su.get(), outsider, "Сторонний");
    exec(su.get(), "insert into personal_groups_belongs (personal_id, personal_group_id) values ("
                       + std::to_string(memberId) + ", " + extra + ")");
    const std::string app = scalar(su.get(), "insert into applications (name) values (" + lit(su.get(), "rc-" + member)
                                                 + ") returning application_id");
    // One object a case; rows: (group or null, application or null, permission).
    struct Row {
        const std::string *group, *app;
        int permission;
    };
    const std::string *none = nullptr;
    struct Case {
        const char *name;
        std::vector<Row> rows;
        bool member, memberInApp, outsider, nobody;
    } cases[] = {
        {"a default row for everyone", {{none, none, 1}}, true, true, true, true},
        {"the own group's refusal over the default", {{none, none, 1}, {&main, none, 0}}, false, false, true, true},
        {"an additional group's grant over a default refusal", {{none, none, 0}, {&extra, none, 1}}, true, true, false, false},
        {"one allowing group of two is enough", {{&main, none, 0}, {&extra, none, 1}}, true, true, false, false},
        {"another group's rows do not count", {{none, none, 1}, {&other, none, 0}}, true, true, true, true},
        {"a program's row only in that program", {{none, &app, 1}}, false, true, false, false},
        {"the program's group row over the shared default", {{none, none, 1}, {&main, &app, 0}}, true, false, true, true},
        {"no row refuses", {}, false, false, false, false},
    };
    PGconnPtr mc = loginAs(member, pass), ma = loginAs(member, pass), oc = loginAs(outsider, pass),
              nc = loginAs(nobody, pass);
    ASSERT_TRUE(mc && ma && oc && nc);
    // The second connection of the member is registered as a session of the program.
    exec(su.get(), "insert into user_sessions (audsid, sid, pid, begin_dt, personal_id, application_id) values ("
                       + scalar(ma.get(), "select bvx_session.audsid()") + ", "
                       + scalar(ma.get(), "select pg_backend_pid()") + ", 0, localtimestamp(0), "
                       + std::to_string(memberId) + ", " + app + ")");
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string code = "rc:alike" + std::to_string(++n);
        const std::string obj = scalar(su.get(), "insert into app_sec_objects (obj_code, verbs) values ('" + code
                                                     + "', 'E') returning obj_id");
        for (const Row &r : c.rows)
            exec(su.get(), "insert into app_sec (personal_group_id, application_id, obj_id, verb, permission) values ("
                               + (r.group ? *r.group : "null") + ", " + (r.app ? *r.app : "null") + ", " + obj
                               + ", 'E', " + std::to_string(r.permission) + ")");
        const std::pair<PGconn *, bool> who[] = {
            {mc.get(), c.member}, {ma.get(), c.memberInApp}, {oc.get(), c.outsider}, {nc.get(), c.nobody}};
        for (const auto &[conn, expected] : who) {
            SCOPED_TRACE(PQuser(conn) + std::string(conn == ma.get() ? " in the program" : ""));
            EXPECT_EQ(scalar(conn, "select bvx_rights.allowed('" + code + "', 'E')"), expected ? "t" : "f");
            const std::string pid = scalar(conn, "select coalesce(bvx_current_personal_id()::text, 'null')");
            const std::string aid = conn == ma.get() ? app : std::string("null");
            EXPECT_EQ(scalar(su.get(), "select coalesce(get_permission(" + pid + ", " + aid + ", '" + code + "', 'E'), 0) = 1"),
                      expected ? "t" : "f")
                << "the programs' rule";
            const auto f = failure(conn, "select bvx_rights.check('" + code + "', 'E')");
            EXPECT_EQ(f.first, expected ? "" : "BX010");
        }
    }
}
