// Rights of staff groups against default rows, column rights through the views, feature
// values, global parameters with their type defaults and the languages.
#include <gtest/gtest.h>

#include <map>

#include "staff_fixture.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

// Two groups, a staff member in both (main group and an additional one), rows of an object
// per case: each case is one object with its own rows, so cases never see each other.
struct RightsFixture {
    // An id left at 0 would raise no error by itself: object() writes 0 as SQL null, so a row
    // meant for a group would quietly become a default row. The constructor therefore fills all of
    // them before a test can use them.
    int member = 0, outsiderGroup = 0, g1 = 0, g2 = 0, app = 0, otherApp = 0;
    PGconnPtr su = connectTestDb();

    RightsFixture()
    {
        PGconn *c = su.get();
        // std::stoi throws when the text does not begin with a number, so an id that did not come
        // back ends the test here instead of staying 0.
        g1 = std::stoi(scalar(c, "insert into personal_groups (name) values ('g1') returning personal_group_id"));
        g2 = std::stoi(scalar(c, "insert into personal_groups (name) values ('g2') returning personal_group_id"));
        outsiderGroup = std::stoi(scalar(c, "insert into personal_groups (name) values ('g3') "
                                            "returning personal_group_id"));
        member = addPerson(c, roleName("rights_member"), "Участников", g1);
        // The main group g1 is set by addPerson; g2 is added through this table, so a lookup that
        // knew only the main group would fail the cases that rest on g2. The insert names no
        // columns and depends on their order, person first and group second.
        exec(c, "insert into personal_groups_belongs values (" + std::to_string(member) + ", " + std::to_string(g2)
                    + ")");
        app = std::stoi(scalar(c, "select application_id from applications where name = 'Brovix3.Clients'"));
        otherApp = std::stoi(scalar(c, "select application_id from applications where name = 'Brovix3.Billing'"));
    }

    // rows: (application or 0, group or 0, permission)
    void object(const std::string &code, std::initializer_list<std::tuple<int, int, int>> rows)
    {
        const std::string obj = scalar(su.get(), "insert into app_sec_objects (obj_code) values ('" + code
                                                     + "') returning obj_id");
        // Only the first two fields read 0 as null: {0, f.g1, 0} is stored as any application,
        // group g1, permission 0, which is a denial and not a gap. The verb is the same for all
        // rows, and the tests ask for that one.
        for (auto [a, g, p] : rows)
            exec(su.get(), "insert into app_sec (application_id, personal_group_id, obj_id, verb, permission) "
                           "values (" + (a ? std::to_string(a) : "null") + ", " + (g ? std::to_string(g) : "null")
                               + ", " + obj + ", 'E', " + std::to_string(p) + ")");
    }
};

} // namespace

// The cases pin two steps: rows of the member's own groups set the defaults aside, and among the
// rows left one permission of 1 is enough. With a default of 1 and a g1 row of 0 the answer is 0,
// where a plain maximum over all rows would give 1. Rows of another group or another application
// count in neither step.
TEST(Rights, GroupRowsDecideOverDefaultRows)
{
    RightsFixture f;
    const int d = 0;
    // An initializer_list does not own its elements. Their arrays live as long as the cases array
    // only because it is initialized directly as an aggregate; giving Case a constructor that
    // takes the list would leave rows dangling.
    struct Case {
        const char *code;
        std::initializer_list<std::tuple<int, int, int>> rows;
        const char *expected; // "" when no row decides
    } cases[] = {
        {"default_allows", {{0, d, 1}}, "1"},
        {"default_denies", {{0, d, 0}}, "0"},
        {"highest_default", {{0, d, 0}, {f.app, d, 1}}, "1"},
        {"group_denies_over_default", {{0, d, 1}, {0, f.g1, 0}}, "0"},
        {"group_allows_over_default", {{0, d, 0}, {0, f.g2, 1}}, "1"},
        {"one_group_allows", {{0, f.g1, 0}, {0, f.g2, 1}}, "1"},
        {"other_group_ignored", {{0, d, 1}, {0, f.outsiderGroup, 0}}, "1"},
        {"other_application_ignored", {{0, d, 1}, {f.otherApp, f.g1, 0}}, "1"},
        {"own_application_group", {{0, d, 0}, {f.app, f.g1, 1}}, "1"},
        {"only_other_application", {{f.otherApp, d, 1}}, ""},
    };
    // All objects are written before the query below, since a single call of get_user_permissions
    // has to return the answers for the whole table of cases.
    for (const Case &k : cases)
        f.object(std::string("obj_") + k.code, k.rows);
    PGresultPtr r = exec(f.su.get(), "select obj_code, value from get_user_permissions(" + std::to_string(f.member)
                                         + ", " + std::to_string(f.app) + ") where verb = 'E'");
    // PQgetvalue gives an empty string for SQL null, so a row with a null value and an absent row
    // both compare as "no row decides". Should an object come back twice, the later row would
    // overwrite the earlier one.
    std::map<std::string, std::string> got;
    for (int i = 0; i < PQntuples(r.get()); ++i)
        got[PQgetvalue(r.get(), i, 0)] = PQgetvalue(r.get(), i, 1);
    for (const Case &k : cases) {
        auto it = got.find(std::string("obj_") + k.code);
        EXPECT_EQ(it == got.end() ? std::string() : it->second, k.expected) << k.code;
        // The single-right form, as the server's own checks use it, looks the right up on its own:
        // it must decide every case the same way.
        EXPECT_EQ(scalar(f.su.get(), "select coalesce(get_permission(" + std::to_string(f.member) + ", "
                                         + std::to_string(f.app) + ", 'obj_" + k.code + "', 'E')::text, '')"),
                  k.expected)
            << "get_permission " << k.code;
    }
    // The dash stands for null here, so a stored denial ("0") and the absence of any decision
    // cannot be mistaken for each other.
    EXPECT_EQ(scalar(f.su.get(), "select coalesce(get_permission(" + std::to_string(f.member) + ", "
                                     + std::to_string(f.app) + ", 'obj_group_denies_over_default', 'E')::text, '-')"),
              "0");
    // The same object has rows for verb E only. Asking for D must find nothing: neither the
    // default that allows nor the group row that denies carries over to another verb.
    EXPECT_EQ(scalar(f.su.get(), "select coalesce(get_permission(" + std::to_string(f.member) + ", "
                                     + std::to_string(f.app) + ", 'obj_group_denies_over_default', 'D')::text, '-')"),
              "-");
}

TEST(Rights, ColumnRightsAndEditableColumnsThroughTheViews)
{
    RightsFixture f;
    // This must be the name the fixture passed to addPerson. The fixture makes only the staff row;
    // the login made below is tied to that row, and so to g1 and g2, by its name.
    const std::string role = roleName("rights_member");
    createRole(f.su.get(), role, "Rights-pass1");
    // The flags stand in the order view, add, change, delete. A null column means the whole view
    // and a null group the default, so each row differs from its neighbours in a way that the
    // expected text below can show.
    exec(f.su.get(), "insert into app_sec_cols (synonym_name, column_name, personal_group_id, can_view, can_add, "
                     "can_chng, can_del) values "
                     "('V_CLIENTS', null, null, 1, 0, 0, 0), "       // whole view, default
                     "('V_CLIENTS', null, " + std::to_string(f.g1) + ", 1, 1, 1, 0), " // whole view, own group
                     "('V_CLIENTS', 'BALANCE', null, 1, 0, 0, 0), "  // a column, default only
                     "('V_CLIENTS', 'NAME', null, 1, 1, 1, 1), "
                     "('V_CLIENTS', 'NAME', " + std::to_string(f.outsiderGroup) + ", 0, 0, 0, 0), " // not ours
                     "('V_CLIENTS', 'CODE', " + std::to_string(f.g1) + ", 0, 0, 0, 0), "
                     "('V_CLIENTS', 'CODE', " + std::to_string(f.g2) + ", 1, 0, 1, 0)");
    exec(f.su.get(), "insert into view_cols_access values ('V_CLIENTS', 'NAME', 1), ('V_CLIENTS', 'NAME', 2), "
                     "('V_CLIENTS', 'CODE', 2)");
    PGconnPtr c = loginAs(role, "Rights-pass1");
    ASSERT_TRUE(c);
    // The whole view takes the g1 row (1110) over the default 1000. BALANCE keeps its own default
    // and gains nothing from the g1 row for the whole view. CODE has 0000 from g1 and 1010 from
    // g2, which gives 1010. NAME stays 1111 because the zeros belong to a group the member is not
    // in.
    EXPECT_EQ(scalar(c.get(), "select string_agg(coalesce(column_name, '*') || '=' || can_view || can_add || "
                              "can_chng || can_del, ' ' order by column_name nulls first) from i608_app_sec "
                              "where synonym_name = 'V_CLIENTS'"),
              "*=1110 BALANCE=1000 CODE=1010 NAME=1111");
    // NAME was given levels 1 and 2 and must come back as two rows, not merged into one; sorting
    // by level as well keeps the joined text stable.
    EXPECT_EQ(scalar(c.get(), "select string_agg(column_name || ':' || protection_level, ' ' order by column_name, "
                              "protection_level) from i108_view_cols_access where synonym_name = 'V_CLIENTS'"),
              "CODE:2 NAME:1 NAME:2");
    // Staff without a staff row see no group rights, only the defaults.
    PGconnPtr su2 = connectTestDb();
    // CODE is missing from the expected text because it has group rows only. The whole view shows
    // 0, its default, where the member above was allowed to change it through g1.
    EXPECT_EQ(scalar(su2.get(), "select string_agg(coalesce(column_name, '*') || '=' || can_chng, ' ' order by "
                                "column_name nulls first) from i608_app_sec where synonym_name = 'V_CLIENTS'"),
              "*=0 BALANCE=0 NAME=1");
}

TEST(Features, ValueOfASwitchAndOfAMissingOne)
{
    PGconnPtr c = connectTestDb();
    exec(c.get(), "insert into client_side_features (name, version, value) values ('PROBE_ON', 3, 'yes'), "
                  "('PROBE_ZERO', 1, '0')");
    EXPECT_EQ(scalar(c.get(), "select get_feature_value('PROBE_ON')"), "yes");
    // A switch set to '0' must come back as that text; the next check shows that a missing switch
    // gives null, so callers can tell the two apart.
    EXPECT_EQ(scalar(c.get(), "select get_feature_value('PROBE_ZERO')"), "0");
    EXPECT_EQ(scalar(c.get(), "select coalesce(get_feature_value('NO_SUCH_FEATURE'), 'null')"), "null");
    // The programs read the switch and its value through one select.
    EXPECT_EQ(scalar(c.get(), "select f.name || ':' || f.version || ':' || get_feature_value(f.name) "
                              "from client_side_features f where f.name = 'PROBE_ON'"),
              "PROBE_ON:3:yes");
    // This test inserts no such row, so the check holds the value the test database is set up
    // with.
    EXPECT_EQ(scalar(c.get(), "select value from client_side_features where name = 'LOCALIZABLE'"), "0");
}

TEST(GlobalParams, ValuesTypeDefaultsAndDates)
{
    PGconnPtr c = connectTestDb();
    // The values the login check reads, in the forms it cuts them.
    EXPECT_EQ(scalar(c.get(), "select (select value from global_params where param_code = 'brovix_db_version') "
                              "|| '|' || (select value from global_params where param_code = 'brovix_db_fix') "
                              "|| '|' || (select value from global_params where param_code = 'brovix_db_rev') "
                              "from dual"),
              "Brovix v3.0.0 /19.12.2026/|#0|1");
    // Spliced into the insert as a subselect, so the id is looked up by the statement itself. It
    // must yield at most one row, or the insert fails.
    const std::string cat = "(select param_category_id from parameter_categories where code = 'SYSTEM')";
    // The types go in before the values, since a value whose code has no type is refused, as the
    // last check of this test shows. The defaults differ from the values stored below, so a wrong
    // fallback would be visible.
    exec(c.get(), "insert into parameter_types (param_code, param_category_id, value_type, def_value) values "
                  "('probe_int', " + cat + ", 'I', '15'), ('probe_bool', " + cat + ", 'B', '0'), "
                  "('probe_secret', " + cat + ", '*', null), ('probe_dated', " + cat + ", 'C', 'default')");
    // localtimestamp does not move within a statement, so 'old' ends at the very instant 'now'
    // begins. Exactly one of the three dated rows is valid at present, with one expired and one
    // still to come.
    exec(c.get(), "insert into global_params (param_code, value, begin_date, end_date) values "
                  "('probe_int', '20', null, null), ('probe_bool', '1', null, null), "
                  "('probe_dated', 'old', localtimestamp - interval '10 days', localtimestamp - interval '1 day'), "
                  "('probe_dated', 'now', localtimestamp - interval '1 day', null), "
                  "('probe_dated', 'future', localtimestamp + interval '5 days', null)");
    // bvx_fmt.param formats the value it is handed, not the stored one: probe_bool holds '1', yet
    // passing '0' gives the text for no. bvx_to_int falls back as a whole, so '12abc' gives 7 and
    // not 12, while blanks around a number are accepted.
    struct Case {
        const char *expr, *expected;
    } cases[] = {
        {"get_global_param('probe_int')", "20"},            // a value wins over the type's default
        {"get_global_param('use_bytes_in_kbytes')", "1024"}, // no value: the type's default
        {"coalesce(get_global_param('no_such_param'), 'null')", "null"},
        {"get_global_param('probe_dated')", "now"},          // the row valid today
        {"bvx_fmt.param('probe_bool', '1')", "Да"},
        {"bvx_fmt.param('probe_bool', '0')", "Нет"},
        {"bvx_fmt.param('probe_secret', 'hunter2')", "********"},
        {"bvx_fmt.param('probe_int', '20')", "20"},
        {"bvx_to_int('12abc', 7)::text", "7"},
        {"bvx_to_int(' 12 ', 7)::text", "12"},
        {"bvx_to_int(null, 7)::text", "7"},
    };
    for (const Case &k : cases)
        EXPECT_EQ(scalar(c.get(), std::string("select ") + k.expr), k.expected) << k.expr;
    // One value per code and start date; a value needs a registered type.
    EXPECT_EQ(failure(c.get(), "insert into global_params (param_code, value) values ('probe_int', '21')").first,
              "23505");
    // 23503 is a foreign key violation: the code itself is unknown, whatever the value.
    EXPECT_EQ(failure(c.get(), "insert into global_params (param_code, value) values ('unregistered', '1')").first,
              "23503");
}

TEST(Languages, PriorityOrderAndCodes)
{
    PGconnPtr c = connectTestDb();
    // The list is compared as a whole, so a language added to the test database, or a changed
    // priority, has to be followed here.
    EXPECT_EQ(scalar(c.get(), "select string_agg(lc || '/' || uc || '/' || code, ' ' order by priority) from langs"),
              "ru/RU/Russian en/EN/English");
    // A language stands in for a missing text by its priority, so two cannot share one.
    EXPECT_EQ(failure(c.get(), "insert into langs (uc, lc, code, name, priority) values "
                               "('DE', 'de', 'German', 'Deutsch', 2)").first,
              "23505");
    // Priority 3 and the lower-case column in capitals are the only changes from the insert above,
    // which was refused and left no row. The code 23514, a check violation, therefore comes from
    // the letter case and not from a duplicate.
    EXPECT_EQ(failure(c.get(), "insert into langs (uc, lc, code, name, priority) values "
                               "('DE', 'DE', 'German', 'Deutsch', 3)").first,
              "23514");
}
