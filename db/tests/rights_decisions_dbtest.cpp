// What the rights dialog shows for a group is the server's own check: the same answer for every
// shape of rows, the objects' table defaults included, and a refusal where nothing grants.
#include <gtest/gtest.h>

#include "staff_fixture.h"
#include "testdb.h"

#include <string>
#include <utility>
#include <vector>

using namespace bvxtest;

// Each case writes one set of rule rows, then compares two routines with the same expected
// columns: allowed, asked by the logged-in sessions, and context_decisions, asked for a list of
// groups. A difference between the two fails the case even where one of them is right.
TEST(RightsDecisions, TheDialogAnswersAsTheServersCheck)
{
    PGconnPtr su = connectTestDb();
    const char *pass = "Start-pass1";
    const std::string member = roleName("rd_member"), outsider = roleName("rd_outsider");
    for (const std::string *r : {&member, &outsider})
        createRole(su.get(), *r, pass);
    auto newGroup = [&](const std::string &name) {
        return scalar(su.get(), "insert into personal_groups (name) values (" + lit(su.get(), name + "-" + member)
                                    + ") returning personal_group_id");
    };
    const std::string main = newGroup("Основная"), extra = newGroup("Дополнительная");
    // The member gets one group through the staff row and the second through
    // personal_groups_belongs below. The outsider is added without naming a group, so that the
    // default rows and table defaults decide for that login.
    const int memberId = addPerson(su.get(), member, "Решалов", std::stoi(main));
    addPerson(su.get(), outsider, "Посторонний");
    exec(su.get(), "insert into personal_groups_belongs (personal_id, personal_group_id) values ("
                       + std::to_string(memberId) + ", " + extra + ")");
    const std::string app = scalar(su.get(), "insert into applications (name) values (" + lit(su.get(), "rd-" + member)
                                                 + ") returning application_id");
    const std::string groups = "array[" + main + ", " + extra + "]::bigint[]";

    struct Row {
        // A null pointer is written as SQL null: no group makes a default row, no app a row for
        // any program. The pointers refer to the id strings above, which must outlive the cases.
        const std::string *group, *app;
        int permission;
    };
    const std::string *none = nullptr;
    // A table default of the object: -1 none, else when_unset; byVerb maps all of a table's verbs to E.
    struct Case {
        const char *name;
        std::vector<Row> rows;
        int whenUnset;
        bool byVerb;
        // The expected answers: the member on the shared object, the member's program session on
        // the program's object, and the outsider on the shared object.
        bool member, memberInApp, outsider;
    } cases[] = {
        {"a default row for everyone", {{none, none, 1}}, -1, false, true, true, true},
        {"the own group's refusal over the default", {{none, none, 1}, {&main, none, 0}}, -1, false, false, false, true},
        {"an additional group's grant over a default refusal", {{none, none, 0}, {&extra, none, 1}}, -1, false, true, true, false},
        {"a program's row only in that program", {{&main, &app, 1}}, -1, false, false, true, false},
        {"no row and no default refuses", {}, -1, false, false, false, false},
        {"no row: the table default allows", {}, 1, false, true, true, true},
        {"no row: the table default refuses", {}, 0, false, false, false, false},
        {"no row: the table default of its one verb", {}, 1, true, true, true, true},
        {"a default row refuses over the table default", {{none, none, 0}}, 1, false, false, false, false},
    };
    // The member logs in twice because the program belongs to the session, not to the login: ma is
    // registered under the program below, mc stays without one.
    PGconnPtr mc = loginAs(member, pass), ma = loginAs(member, pass), oc = loginAs(outsider, pass);
    ASSERT_TRUE(mc && ma && oc);
    // The audsid and the backend pid are read through ma itself, since they identify that
    // connection. The row must be there before the first case asks for a program's rights.
    exec(su.get(), "insert into user_sessions (audsid, sid, pid, begin_dt, personal_id, application_id) values ("
                       + scalar(ma.get(), "select bvx_session.audsid()") + ", "
                       + scalar(ma.get(), "select pg_backend_pid()") + ", 0, localtimestamp(0), "
                       + std::to_string(memberId) + ", " + app + ")");
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The number keeps the codes apart, as in rd:shared1 and rd:shared2, because the objects
        // of earlier cases are still there when later ones run.
        ++n;
        // The same rows on a shared object and on an object of the program.
        const std::string shared = "rd:shared" + std::to_string(n), own = "rd:own" + std::to_string(n);
        // The verbs leave out D, which the last check of the loop relies on.
        const std::string sharedId = scalar(su.get(), "insert into app_sec_objects (obj_code, verbs) values ('" + shared
                                                          + "', 'CE') returning obj_id");
        const std::string ownId = scalar(su.get(), "insert into app_sec_objects (application_id, obj_code, verbs) values ("
                                                       + app + ", '" + own + "', 'CE') returning obj_id");
        for (const std::string *obj : {&sharedId, &ownId}) {
            for (const Row &r : c.rows)
                exec(su.get(), "insert into app_sec (personal_group_id, application_id, obj_id, verb, permission) values ("
                                   + (r.group ? *r.group : "null") + ", " + (r.app ? *r.app : "null") + ", " + *obj
                                   + ", 'E', " + std::to_string(r.permission) + ")");
        }
        // With byVerb the table's own verbs are 'CD', without E, so an answer for E has to come
        // through by_verb. Otherwise E is listed directly and by_verb is null.
        if (c.whenUnset >= 0)
            for (const std::string *code : {&shared, &own})
                exec(su.get(), "insert into rights_tables (table_name, obj_code, verbs, by_verb, when_unset) values ('"
                                   + *code + "_tbl', '" + *code + "', " + (c.byVerb ? "'CD', 'E'" : "'E', null") + ", "
                                   + std::to_string(c.whenUnset) + ")");
        auto yes = [](bool b) { return std::string(b ? "t" : "f"); };
        // The server's own check.
        EXPECT_EQ(scalar(mc.get(), "select bvx_rights.allowed('" + shared + "', 'E')"), yes(c.member));
        EXPECT_EQ(scalar(ma.get(), "select bvx_rights.allowed('" + own + "', 'E')"), yes(c.memberInApp));
        EXPECT_EQ(scalar(oc.get(), "select bvx_rights.allowed('" + shared + "', 'E')"), yes(c.outsider));
        // The dialog: the shared objects' page and the program's page, for the groups and for the defaults.
        const auto shown = [&](PGconn *conn, const std::string &context, const std::string &grp, const std::string &id) {
            // An object or verb absent from the page gives 'missing', which equals neither answer,
            // so it cannot pass for a refusal.
            return scalar(conn, "select coalesce((select case when allowed then 't' else 'f' end from bvx_rights.context_decisions(" + context + ", "
                                    + grp + ") where obj_id = " + id + " and verb = 'E'), 'missing')");
        };
        EXPECT_EQ(shown(mc.get(), "0", groups, sharedId), yes(c.member)) << "dialog, shared objects";
        // Asked through mc, which is not registered under the program: the context argument has to
        // select the program's rows, not the caller's session.
        EXPECT_EQ(shown(mc.get(), app, groups, ownId), yes(c.memberInApp)) << "dialog, the program's objects";
        // Group 0 stands for the defaults here, so the answer must match the outsider's.
        EXPECT_EQ(shown(mc.get(), "0", "'{0}'", sharedId), yes(c.outsider)) << "dialog, the defaults";
        // Whether the groups have a rule of the cell itself, in the page's own program only: the
        // dialog shows it without reading every group's rows.
        bool inApp = false, anyProgram = false;
        for (const Row &r : c.rows) {
            // Comparing addresses is enough, as the rows hold &app itself. The permission is
            // ignored, since a refusal is a rule too. For {&main, none, 0} inApp stays false and
            // anyProgram becomes true: the program's page must report no own rule, although that
            // row decides its answer.
            inApp = inApp || (r.group && r.app == &app);
            anyProgram = anyProgram || (r.group && !r.app);
        }
        const auto ownRule = [&](const std::string &context, const std::string &id) {
            return scalar(mc.get(), "select own from bvx_rights.context_decisions(" + context + ", " + groups
                                        + ") where obj_id = " + id + " and verb = 'E'");
        };
        EXPECT_EQ(ownRule(app, ownId), yes(inApp)) << "a rule of the groups, the program's objects";
        EXPECT_EQ(ownRule("0", sharedId), yes(anyProgram)) << "a rule of the groups, shared objects";
        // A verb the object does not admit is not offered.
        EXPECT_EQ(scalar(mc.get(), "select count(*) from bvx_rights.context_decisions(0, " + groups + ") where obj_id = "
                                       + sharedId + " and verb = 'D'"),
                  "0");
    }
}
