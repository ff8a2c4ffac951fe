// Zones, destination codes and their links over the demo scheme "Москва и область", worked by an
// operator's login: overlapping links refused, every change that alters rating marks the calls
// it touches in the same transaction (and fails with it), zones and codes deleted only when no
// tariff row uses them, hierarchy values reaching every descendant, duplicates and the search.
// Each test works in a transaction of the operator's that it rolls back.
#include <gtest/gtest.h>

#include "staff_fixture.h"
#include "testdb.h"

#include <set>

using namespace bvxtest;

namespace {

const char *kPass = "Zones-pass1";

class ZonesDb : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        PGconnPtr su = connectTestDb();
        role = roleName("zones_op");
        createRole(su.get(), role, kPass);
        addPerson(su.get(), role, "Зонов",
                  std::stoi(scalar(su.get(), "select personal_group_id from personal_groups where name = 'Операторы'")));
        // A mark that can be made to fail, as a lock time-out or a full disk would.
        exec(su.get(), "create or replace function zt_fail_mark() returns trigger language plpgsql as $$ begin "
                       "if current_setting('zt.fail_mark', true) = '1' then raise exception 'mark failed'; end if; "
                       "return new; end $$");
        exec(su.get(), "drop trigger if exists zt_fail_mark_t on billing_calls");
        exec(su.get(), "create trigger zt_fail_mark_t before update of need_rebill on billing_calls "
                       "for each row execute function zt_fail_mark()");
        // Calls of the demo's local service to the codes of the scheme, none marked.
        exec(su.get(), "insert into billing_calls (call_id, call_dt, service_id, call_type, phone, phone_code_id, zone_id) "
                       "values (45001, '2026-03-05 10:00', 51, 'M', '78121110000', 4504, 4503), "
                       "(45002, '2026-06-10 11:00', 51, 'M', '78122220000', 4504, 4503), "
                       "(45003, '2026-06-10 12:00', 51, 'M', '79161230000', 4505, 4504), "
                       "(45004, '2026-12-15 13:00', 51, 'M', '79164560000', 4505, 4504), "
                       "(45005, '2026-12-20 14:00', 51, 'L', '74957770000', 4503, 4502), "
                       "(45006, '2026-12-20 15:00', 51, 'L', '74991110000', 4501, 4501) on conflict do nothing");
        exec(su.get(), "update billing_calls set need_rebill = 0");
        // Tariff rows and calls are written by their routines only, a login's own statement is
        // refused: these tests set rows up by hand as the fixture's owner, inside the operator's
        // own rolled-back transaction.
        exec(su.get(), "create or replace function zt_as_owner(a_sql text) returns void language plpgsql "
                       "security definer set search_path = brovix, oracle, pg_catalog, pg_temp as $$ begin execute a_sql; end $$");
        exec(su.get(), "revoke all on function zt_as_owner(text) from public");
        exec(su.get(), "grant execute on function zt_as_owner(text) to \"" + role + "\"");
    }

    void SetUp() override
    {
        op = loginAs(role, kPass);
        ASSERT_TRUE(op);
        exec(op.get(), "begin");
    }
    void TearDown() override
    {
        if (op)
            exec(op.get(), "rollback");
    }

    // A set-up statement in the operator's transaction, as the owner.
    void asOwner(const std::string &sql) { exec(op.get(), "select zt_as_owner(" + lit(op.get(), sql) + ")"); }

    // Ids of the marked calls among the test's own.
    std::set<std::string> marked()
    {
        std::set<std::string> r;
        PGresultPtr res = exec(op.get(), "select call_id from billing_calls where need_rebill = 1 and call_id between 45001 and 45099 order by 1");
        for (int i = 0; i < PQntuples(res.get()); ++i)
            r.insert(PQgetvalue(res.get(), i, 0));
        return r;
    }

    static std::string role;
    PGconnPtr op;
};
std::string ZonesDb::role;

TEST_F(ZonesDb, OverlappingLinkOfACodeToTwoZonesOfASchemeIsRefused)
{
    // 7812 is in "Санкт-Петербург" from 2026: "Москва" of the same scheme overlaps.
    auto f = failure(op.get(), "call bvx_zpc.link_code(4504, 4502, 0, '2026-06-01', '2026-06-30')");
    EXPECT_EQ(f.first, "BX454");
    EXPECT_EQ(f.second, "Код направления уже связан с другой зоной этой схемы на пересекающийся период");
    exec(op.get(), "rollback; begin");
    // Closing the old link first makes room; the day after its end is free.
    const std::string id = scalar(op.get(), "select zpc_id from zones_phone_codes where phone_code_id = 4504");
    exec(op.get(), "call bvx_zpc.set_link_period(" + id + ", '2026-01-01', '2026-05-31')");
    exec(op.get(), "call bvx_zpc.link_code(4504, 4502, 0, '2026-06-01', null)");
    // A re-date back into the other link is refused as well; so is a direct insert.
    f = failure(op.get(), "call bvx_zpc.set_link_period(" + id + ", '2026-01-01', '2026-06-01')");
    EXPECT_EQ(f.first, "BX454");
    exec(op.get(), "rollback; begin");
    f = failure(op.get(), "insert into zones_phone_codes (phone_code_id, zone_id, begin_dt) values (4504, 4504, '2027-01-01')");
    EXPECT_EQ(f.first, "23P01");
    exec(op.get(), "rollback; begin");
    // A link bound to a service group is another key; another scheme too; an end before the start is not.
    exec(op.get(), "call bvx_zpc.link_code(4504, 4502, 60, '2026-06-01', null)");
    const std::string second = scalar(op.get(), "select bvx_zpc.save_zone_group(null, 'Вторая схема', null, null, null)");
    exec(op.get(), "insert into zones (zone_id, zone_group_id, zone_name) values (45900, " + second + ", 'Все')");
    exec(op.get(), "call bvx_zpc.link_code(4504, 45900, 0, '2026-06-01', null)");
    f = failure(op.get(), "call bvx_zpc.link_code(4501, 45900, 0, '2026-06-01', '2026-05-01')");
    EXPECT_EQ(f.first, "23514");
}

TEST_F(ZonesDb, LinkChangesMarkTheCallsOfTheirPeriodOnly)
{
    const std::string id = scalar(op.get(), "select zpc_id from zones_phone_codes where phone_code_id = 4505");
    // 7916 in "Мобильные МТС" 2026-01-01..2026-12-31; ending it on 2026-11-30 loses December only.
    exec(op.get(), "call bvx_zpc.set_link_period(" + id + ", '2026-01-01', '2026-11-30')");
    EXPECT_EQ(marked(), (std::set<std::string>{"45004"}));
    // Removing the link marks the rest of its period; other codes stay as they are.
    exec(op.get(), "call bvx_zpc.unlink(array[" + id + "]::bigint[])");
    EXPECT_EQ(marked(), (std::set<std::string>{"45003", "45004"}));
    exec(op.get(), "rollback; begin");
    // A new link marks the calls of its own days: here all numbers under 7, on one day.
    exec(op.get(), "call bvx_zpc.link_code(4501, 4301, 0, '2026-12-20', '2026-12-20')");
    EXPECT_EQ(marked(), (std::set<std::string>{"45005", "45006"}));
}

TEST_F(ZonesDb, MovingACodeClosesItsLinkMovesTariffRowsAndMarksTheCallsFromTheDate)
{
    // The demo plan narrows its "Мобильные" table to 7916; a plan row of the target zone, same days.
    asOwner("insert into tariff_plans (tariff_plan_id, name, currency, service_class) values (45901, 'Зоны-тест', 'RUB', 'T')");
    asOwner("insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id) values (45901, 45901, 4504), (45902, 45901, 4502)");
    asOwner("insert into tariff_tables_phone_codes (tariff_table_id, phone_code_id) values (45901, 4505)");
    exec(op.get(), "call move_phone_code_to_zone(4505, 4504, 4502, '2026-12-10 15:30', true, null)");
    PGresultPtr r = exec(op.get(), "select zone_id, to_char(begin_dt, 'YYYY-MM-DD'), to_char(end_dt, 'YYYY-MM-DD') "
                                   "from zones_phone_codes where phone_code_id = 4505 order by begin_dt");
    ASSERT_EQ(PQntuples(r.get()), 2);
    EXPECT_STREQ(PQgetvalue(r.get(), 0, 0), "4504");
    EXPECT_STREQ(PQgetvalue(r.get(), 0, 2), "2026-12-09");
    EXPECT_STREQ(PQgetvalue(r.get(), 1, 0), "4502");
    EXPECT_STREQ(PQgetvalue(r.get(), 1, 1), "2026-12-10");
    EXPECT_STREQ(PQgetvalue(r.get(), 1, 2), "2026-12-31");
    EXPECT_EQ(scalar(op.get(), "select tariff_table_id from tariff_tables_phone_codes where phone_code_id = 4505 "
                               "and tariff_table_id in (45901, 45902)"), "45902");
    // The call of 15.12 moved zone; the one of June did not.
    EXPECT_EQ(marked(), (std::set<std::string>{"45004"}));

    struct Case {
        const char *call, *state, *message;
    } refused[] = {
        {"call move_phone_code_to_zone(4505, 4504, null, '2026-12-10', false, null)", "BX456",
         "Не выбрана зона, в которую переносится код"},
        {"call move_phone_code_to_zone(4504, 4502, 4504, '2026-12-10', false, null)", "BX459",
         "Код не связан с этой зоной на дату переноса"},
    };
    for (const Case &c : refused) {
        exec(op.get(), "rollback; begin");
        const auto f = failure(op.get(), c.call);
        EXPECT_EQ(f.first, c.state) << c.call;
        EXPECT_EQ(f.second, c.message) << c.call;
    }
}

TEST_F(ZonesDb, AFailedMarkFailsTheChangeItself)
{
    exec(op.get(), "set local zt.fail_mark = '1'");
    const std::string id = scalar(op.get(), "select zpc_id from zones_phone_codes where phone_code_id = 4505");
    const auto f = failure(op.get(), "call bvx_zpc.set_link_period(" + id + ", '2026-01-01', '2026-11-30')");
    EXPECT_EQ(f.second, "mark failed");
    exec(op.get(), "rollback; begin");
    EXPECT_EQ(scalar(op.get(), "select to_char(end_dt, 'YYYY-MM-DD') from zones_phone_codes where zpc_id = " + id),
              "2026-12-31");
    // Nothing to mark is no failure.
    exec(op.get(), "set local zt.fail_mark = '1'");
    exec(op.get(), "call bvx_zpc.link_code(4505, 4502, 0, '2030-01-01', null)");
}

TEST_F(ZonesDb, ZoneAndCodeEditsMarkTheirCallsAndReachEveryDescendant)
{
    // The call type of "Россия" goes down to all its sub-zones, and the calls of all of them are marked.
    exec(op.get(), "update zones set call_type = 'W' where zone_id = 4501");
    EXPECT_EQ(scalar(op.get(), "select string_agg(zone_id || call_type, ',' order by zone_id) from zones where zone_id between 4501 and 4504"),
              "4501W,4502W,4503W,4504W");
    EXPECT_EQ(marked(), (std::set<std::string>{"45001", "45002", "45003", "45004", "45005", "45006"}));
    exec(op.get(), "rollback; begin");
    // Through the hierarchy routine as well: a new parent gives its values to the whole subtree.
    exec(op.get(), "update zones set source_id = null where zone_id = 4503");
    exec(op.get(), "insert into zones (zone_id, zone_group_id, zone_name, par_zone_id, service_class, call_type, source_id) "
                   "values (45910, 4201, 'Пригород', 4503, 'T', 'M', null)");
    exec(op.get(), "call ens_par_zone_id(4503, 4502)");
    EXPECT_EQ(scalar(op.get(), "select string_agg(zone_id || call_type || coalesce(source_id::text, '-'), ',' order by zone_id) "
                               "from zones where zone_id in (4503, 45910)"),
              "4503L201,45910L201");
    // A cycle and a parent of another scheme are refused.
    auto f = failure(op.get(), "call ens_par_zone_id(4501, 45910)");
    EXPECT_EQ(f.first, "BX453");
    exec(op.get(), "rollback; begin");
    f = failure(op.get(), "call ens_par_zone_id(4501, 4301)");
    EXPECT_EQ(f.first, "BX452");
    exec(op.get(), "rollback; begin");

    // The own code of "Москва" changes: the full codes below follow, the old numbers are marked.
    exec(op.get(), "update phone_codes set phone_code = '499' where phone_code_id = 4502");
    EXPECT_EQ(scalar(op.get(), "select string_agg(full_phone_code, ',' order by phone_code_id) from phone_codes "
                               "where phone_code_id in (4502, 4503)"),
              "7499,74997");
    EXPECT_EQ(marked(), (std::set<std::string>{"45005", "45006"}));
    exec(op.get(), "rollback; begin");
    // Call type and source reach codes below the loaded ones: a third level.
    exec(op.get(), "update phone_codes set call_type = 'W', source_id = null where phone_code_id = 4501");
    EXPECT_EQ(scalar(op.get(), "select count(*) from phone_codes where phone_code_id between 4501 and 4505 "
                               "and call_type = 'W' and source_id is null"),
              "5");
    f = failure(op.get(), "update phone_codes set par_phone_code_id = 4503 where phone_code_id = 4501");
    EXPECT_EQ(f.first, "BX450");
}

TEST_F(ZonesDb, ZonesInTariffRowsAreNotDeletedAndOthersGoWithTheirSubtree)
{
    auto f = failure(op.get(), "call delete_zone(4301)");
    EXPECT_EQ(f.first, "BX461");
    EXPECT_EQ(f.second, "Зона используется в тарифных планах: Агентский 2026, Городской 2026, Городской 2026 — ночной. "
                        "Закройте зону датой окончания действия.");
    exec(op.get(), "rollback; begin");
    // Eleven plans: ten named, then "...".
    asOwner("insert into tariff_plans (tariff_plan_id, name, currency, service_class) "
            "select 45920 + i, 'План ' || lpad(i::text, 2, '0'), 'RUB', 'T' from generate_series(1, 11) i");
    asOwner("insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id) "
            "select 45920 + i, 45920 + i, 4503 from generate_series(1, 11) i");
    f = failure(op.get(), "call delete_zone(4501)");
    EXPECT_EQ(f.second, "Зона используется в тарифных планах: План 01, План 02, План 03, План 04, План 05, План 06, "
                        "План 07, План 08, План 09, План 10, .... Закройте зону датой окончания действия.");
    exec(op.get(), "rollback; begin");
    // An unused subtree goes with its links; the calls rated to it are marked and lose the zone.
    exec(op.get(), "insert into zones (zone_id, zone_group_id, zone_name, par_zone_id) values (45930, 4201, 'Подзона', 4504)");
    exec(op.get(), "call delete_zones(array[4504]::bigint[])");
    EXPECT_EQ(scalar(op.get(), "select count(*) from zones where zone_id in (4504, 45930)"), "0");
    EXPECT_EQ(scalar(op.get(), "select count(*) from zones_phone_codes where zone_id = 4504"), "0");
    EXPECT_EQ(marked(), (std::set<std::string>{"45003", "45004"}));
    EXPECT_EQ(scalar(op.get(), "select count(*) from billing_calls where zone_id = 4504"), "0");
}

TEST_F(ZonesDb, CodesAreCountedAndDeletedWithTheirWholeSubtree)
{
    exec(op.get(), "insert into phone_codes (phone_code_id, par_phone_code_id, phone_code, phone_code_name) "
                   "values (45940, 4503, '1', 'Центр-1'), (45941, 45940, '2', 'Центр-12')");
    EXPECT_EQ(scalar(op.get(), "select full_phone_code from phone_codes where phone_code_id = 45941"), "7495712");
    asOwner("update billing_calls set need_rebill = 0");
    EXPECT_EQ(scalar(op.get(), "select bvx_zpc.code_subtree_count(array[4502]::bigint[])"), "4");
    exec(op.get(), "call delete_phone_code(4502)");
    EXPECT_EQ(scalar(op.get(), "select count(*) from phone_codes where phone_code_id in (4502, 4503, 45940, 45941)"), "0");
    EXPECT_EQ(marked(), (std::set<std::string>{"45005"}));
    EXPECT_EQ(scalar(op.get(), "select coalesce(phone_code_id::text, '-') from billing_calls where call_id = 45005"), "-");
    exec(op.get(), "rollback; begin");
    // A code that narrows a tariff row would widen it to the whole zone: refused, plans named.
    exec(op.get(), "update phone_codes set par_phone_code_id = 4501 where phone_code_id = 4301");
    const auto f = failure(op.get(), "call delete_phone_code(4501)");
    EXPECT_EQ(f.first, "BX464");
    EXPECT_EQ(f.second, "Код направления используется в тарифных планах: Агентский 2026");
}

TEST_F(ZonesDb, DuplicatesAreRunsOfOverlappingPeriodsOfOneKey)
{
    exec(op.get(), "insert into phone_codes (phone_code_id, full_phone_code, phone_code_name, phone_code_group_id, "
                   "service_class, call_type, begin_dt, end_dt) values "
                   "(45950, '7800', 'А', 4501, 'T', 'M', '2026-01-01', '2026-03-31'), "
                   "(45951, '7800', 'Б', 4501, 'T', 'M', '2026-03-31', '2026-06-30'), "
                   "(45952, '7800', 'В', 4501, 'T', 'M', '2026-08-01', null), "
                   "(45953, '7800', 'Г', 4501, 'T', 'M', '2027-01-01', null), "
                   "(45954, '7800', 'Д', null, 'T', 'M', '2026-01-01', null)");
    PGresultPtr r = exec(op.get(), "select array_to_string(pcids, ','), to_char(begin_dt, 'YYYY-MM-DD'), "
                                   "coalesce(to_char(end_dt, 'YYYY-MM-DD'), '-'), cnt from dup_phone_codes "
                                   "where full_phone_code = '7800' order by begin_dt");
    ASSERT_EQ(PQntuples(r.get()), 2);
    EXPECT_STREQ(PQgetvalue(r.get(), 0, 0), "45950,45951"); // one shared day is an overlap
    EXPECT_STREQ(PQgetvalue(r.get(), 0, 2), "2026-06-30");
    EXPECT_STREQ(PQgetvalue(r.get(), 1, 0), "45952,45953"); // open end; 45954 has no grid
    EXPECT_STREQ(PQgetvalue(r.get(), 1, 2), "-");
}

TEST_F(ZonesDb, SearchFindsByMaskWithParentsAndChildren)
{
    struct Case {
        const char *mask, *field;
        bool parents, children;
        const char *expected; // id:flag
    } cases[] = {
        {"*495*", "F", true, true, "4501:-1,4502:0,4503:0"},
        {"7495\\", "F", true, false, "4501:-1,4502:0"},
        {"7495\\", "F", false, true, "4502:0,4503:1"},
        {"7?12", "F", false, false, "4504:0"},
        {"Мос*", "N", false, false, "4502:0,4503:0"},
        {"%", "F", false, false, ""},   // LIKE's own characters are text
        {"74_", "F", false, false, ""},
        {"4504", "I", false, false, "4504:0"},
    };
    for (const Case &c : cases) {
        const std::string sql = std::string("select coalesce(string_agg(phone_code_id || ':' || flag_m, ',' order by phone_code_id), '') "
                                            "from bvx_zpc.find_phone_codes(") + lit(op.get(), c.mask) + ", '" + c.field
                                + "', 4501, null, null, null, null, null, " + (c.parents ? "true" : "false") + ", "
                                + (c.children ? "true" : "false") + ")";
        EXPECT_EQ(scalar(op.get(), sql), c.expected) << c.mask;
    }
    // The date of the search is the caller's, not the session's; calls and call types filter.
    EXPECT_EQ(scalar(op.get(), "select count(*) from bvx_zpc.find_phone_codes('7*', 'F', null, null, 'T', "
                               "array['L']::varchar[], null, '2026-06-01', false, false) f where f.phone_code_id between 4501 and 4505"),
              "2");
}

// The matches alone come from a plain query, those of a search with its tree from the search's
// own statement: every filter must pick the same codes on both roads.
TEST_F(ZonesDb, SearchMatchesAloneAreThoseOfTheTreeSearch)
{
    exec(op.get(), "select zt_as_owner('update phone_codes set source_id = 202, can_change_call_type = 1 "
                   "where phone_code_id in (4502, 4504)')");
    const std::string cases =
        // mask, field, grid, scheme, class, call types, source, date, operator, not set, may change call type
        "('*495*', 'F', null::bigint, null::bigint, null, null::varchar[], null::bigint, null::timestamp, null, null, null::bigint), "
        "('7*', 'F', null, null, 'T', array['L'], null, '2026-06-01', null, null, null), "
        "('7*', 'F', null, null, 'T', array['L', null], null, null, null, null, null), "
        "('Мос*', 'N', null, null, null, null, null, null, null, null, null), "
        "('4*', 'C', null, null, null, null, null, null, null, 'GS', null), "
        "('4504', 'I', null, null, null, null, null, null, null, null, null), "
        "('45*', 'I', null, null, null, null, null, null, null, 'O', null), "
        "(null, 'F', 4501, null, null, null, null, null, null, null, 1), "
        "('', 'X', null, null, null, null, null, null, null, 'Z', 0), "
        "('*', 'X', null, null, null, null, null, null, null, null, null), "
        "('7*', 'F', null, 4201, null, null, null, null, 'MTS', null, null), "
        "('*', 'F', null, null, null, null, 202, null, null, null, null), "
        "('7*', 'F', null, null, null, null, null, null, null, 'S', null)";
    PGresultPtr r = exec(op.get(),
        "select n, alone, tree from (select row_number() over () n, "
        "(select coalesce(string_agg(f.phone_code_id::text, ',' order by f.phone_code_id), '') "
        "   from bvx_zpc.find_phone_codes(a.m, a.f, a.g, a.z, a.s, a.t, a.src, a.d, false, false, a.o, a.ns, a.cc) f) alone, "
        "(select coalesce(string_agg(f.phone_code_id::text, ',' order by f.phone_code_id), '') "
        "   from bvx_zpc.find_phone_codes(a.m, a.f, a.g, a.z, a.s, a.t, a.src, a.d, false, true, a.o, a.ns, a.cc) f "
        "  where f.flag_m = 0) tree "
        "from (values " + cases + ") a (m, f, g, z, s, t, src, d, o, ns, cc)) x order by n");
    std::set<std::string> found;
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        EXPECT_STREQ(PQgetvalue(r.get(), i, 1), PQgetvalue(r.get(), i, 2)) << "case " << PQgetvalue(r.get(), i, 0);
        found.insert(PQgetvalue(r.get(), i, 1));
    }
    // The filters narrow: the cases do not all find the same codes, nor none.
    EXPECT_GT(found.size(), 5u);
    // The source and the call-type change as filters.
    EXPECT_STREQ(PQgetvalue(r.get(), 7, 1), "4502,4504");
    EXPECT_STREQ(PQgetvalue(r.get(), 11, 1), "4502,4503,4504"); // 7495 gives its source to 74957
}

// A tree whose ids do not follow its levels (children below their parents, roots between):
// the walk skips along the indexes by id, so a code it jumps over by mistake goes missing.
TEST_F(ZonesDb, SearchTreeKeepsEveryLevelWhateverTheIds)
{
    exec(op.get(), "insert into phone_code_groups (phone_code_group_id, name) values (45990, 'Дерево')");
    const char *codes[][4] = {
        // id, parent, own code, name; "Цель" are the matches
        {"45991", "null", "8", "Прочее А"},    {"45970", "45991", "1", "Прочее Б"},
        {"45999", "45970", "2", "Цель В"},     {"45980", "45999", "3", "Цель Г"}, // a match under a match
        {"45971", "45980", "4", "Прочее Ж"},   {"45998", "45971", "5", "Прочее З"},
        {"45973", "45999", "6", "Прочее И"},   {"45985", "null", "9", "Цель К"},  // a match with no parent
        {"45995", "45991", "7", "Прочее Л"},   {"45974", "45985", "0", "Прочее М"},
        {"45990", "null", "6", "Прочее Н"},
    };
    for (const auto &c : codes)
        exec(op.get(), std::string("insert into phone_codes (phone_code_id, par_phone_code_id, phone_code, phone_code_name, "
                                   "phone_code_group_id) values (") + c[0] + ", " + c[1] + ", '" + c[2] + "', '" + c[3] + "', 45990)");
    struct Case {
        const char *mask;
        bool parents, children;
        const char *expected; // id:flag
    } cases[] = {
        {"Цель*", true, true, "45970:-1,45971:1,45973:1,45974:1,45980:0,45985:0,45991:-1,45998:1,45999:0"},
        {"Цель*", true, false, "45970:-1,45980:0,45985:0,45991:-1,45999:0"},
        {"Цель*", false, true, "45971:1,45973:1,45974:1,45980:0,45985:0,45998:1,45999:0"},
        {"Цель Г", true, true, "45970:-1,45971:1,45980:0,45991:-1,45998:1,45999:-1"},
        {"Нет такого*", true, true, ""},
    };
    for (const Case &c : cases) {
        const std::string sql = std::string("select coalesce(string_agg(phone_code_id || ':' || flag_m, ',' order by phone_code_id), '') "
                                            "from bvx_zpc.find_phone_codes(") + lit(op.get(), c.mask)
                                + ", 'N', 45990, null, null, null, null, null, " + (c.parents ? "true" : "false") + ", "
                                + (c.children ? "true" : "false") + ")";
        EXPECT_EQ(scalar(op.get(), sql), c.expected) << c.mask << ' ' << c.parents << c.children;
    }
}

TEST_F(ZonesDb, CopiesKeepTheTreeUnderNewIds)
{
    // The target scheme is made as the screens make it, through its routine.
    const std::string copy = scalar(op.get(), "select bvx_zpc.save_zone_group(null, 'Копия', null, null, null)");
    exec(op.get(), "call cpy_zone_groups(4201, " + copy + ", null, null)");
    EXPECT_EQ(scalar(op.get(), "select string_agg(z.zone_name || '<' || coalesce(p.zone_name, '-'), ',' order by z.zone_name) "
                               "from zones z left join zones p on p.zone_id = z.par_zone_id where z.zone_group_id = " + copy),
              "Мобильные МТС<Россия,Москва<Россия,Россия<-,Санкт-Петербург<Россия");
    EXPECT_EQ(scalar(op.get(), "select count(*) from zones_phone_codes l join zones z on z.zone_id = l.zone_id "
                               "where z.zone_group_id = " + copy),
              "5");
    exec(op.get(), "call cpy_phone_code(4502, " + copy + ", null)");
    EXPECT_EQ(scalar(op.get(), "select string_agg(full_phone_code, ',' order by full_phone_code) from phone_codes "
                               "where zone_group_id = " + copy),
              "7495,74957");
}

TEST(ZonesRights, WithoutTheRightsNothingIsWritten)
{
    PGconnPtr su = connectTestDb();
    // No row decides for him, and the objects default to deny (else their default would let him).
    exec(su.get(), "update rights_tables set when_unset = 0");
    exec(su.get(), "select bvx_rights.sync_privileges()");
    const std::string plain = roleName("zones_plain2");
    createRole(su.get(), plain, kPass);
    addPerson(su.get(), plain, "Безправов");
    PGconnPtr c = loginAs(plain, kPass);
    ASSERT_TRUE(c);
    for (const char *call : {"call bvx_zpc.link_code(4505, 4502, 0, '2030-01-01', null)", "call delete_zone(4504)",
                             "call delete_phone_code(4505)", "call bvx_zpc.unlink(array[1]::bigint[])",
                             "call move_phone_code_to_zone(4505, 4504, 4502, '2026-12-10', false, null)"}) {
        const auto f = failure(c.get(), call);
        EXPECT_EQ(f.first, "BX010") << call;
    }
}

} // namespace

// A link's end date holds its whole day: a code whose link ends today is not yet free for
// another zone of the scheme, whatever the hour; one whose link ended yesterday is.
TEST_F(ZonesDb, ALinkEndingTodayStillHoldsItsCode)
{
    asOwner("update zones_phone_codes set end_dt = current_date where phone_code_id = 4505 and zone_id = 4504");
    EXPECT_EQ(scalar(op.get(), "select bvx_zpc.phone_code_for_add(4503, 4505, 0)"), "f");
    asOwner("update zones_phone_codes set end_dt = current_date - 1 where phone_code_id = 4505 and zone_id = 4504");
    EXPECT_EQ(scalar(op.get(), "select bvx_zpc.phone_code_for_add(4503, 4505, 0)"), "t");
}
