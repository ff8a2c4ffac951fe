// Work on whole tariff plans in the database: a plan copied with its rows, codes, masks and child
// plans, costs recalculated exactly; the mass change of costs from a date (old rows end at the
// date, new ones start there, rating goes on without a gap); the group change of rows; the copy
// of rows into another plan or zone under the rows' own overlap rules; and the export rows with
// the destination codes of each validity interval.
#include <gtest/gtest.h>

#include <string>

#include "staff_fixture.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

// Plan 53501 "Город" (parent of 53502) over scheme 53001; zone 53102 is a sub-zone of 53101.
// The code 79 leaves the mobile zone on 1 June, 7916 joins it on 1 March.
const char *kFixture = R"(
insert into service_classes (service_class, name) values ('T', 'Телефония') on conflict do nothing;
insert into currencies (currency, name) values ('RUB', 'Рубль'), ('USD', 'Доллар') on conflict do nothing;
insert into zone_groups (zone_group_id, name) values (53001, 'Схема города'), (53002, 'Другая схема');
insert into zones (zone_id, zone_group_id, zone_name) values
  (53101, 53001, 'Москва'), (53103, 53001, 'Мобильные'), (53104, 53002, 'Чужая');
insert into zones (zone_id, zone_group_id, zone_name, par_zone_id) values (53102, 53001, 'Москва-центр', 53101);
insert into phone_codes (phone_code_id, full_phone_code, phone_code_name) values
  (53201, '7495', 'Москва'), (53202, '74951', 'Центр'), (53203, '79', 'Мобильные'), (53204, '7916', 'МТС');
insert into zones_phone_codes (phone_code_id, zone_id, begin_dt, end_dt) values
  (53201, 53101, null, null), (53202, 53102, null, null),
  (53203, 53103, null, '2026-06-01'), (53204, 53103, '2026-03-01', null);
insert into day_groups (day_group_id, name, weekdays) values (53301, 'Все дни', 127);
insert into tariff_plans (tariff_plan_id, name, currency, service_class, zone_group_id, tariff_units_qty, begin_dt,
                          is_active, par_tariff_plan_id) values
  (53501, 'Город', 'RUB', 'T', 53001, 60, '2026-01-01', 1, null),
  (53502, 'Город детский', 'RUB', 'T', 53001, 60, '2026-01-01', 1, 53501),
  (53503, 'Город (1)', 'RUB', 'T', 53001, 60, '2026-01-01', 1, null),
  (53505, 'Цель полдень', 'RUB', 'T', 53001, 60, '2026-01-01', 1, null),
  (53507, 'Цель вечер', 'RUB', 'T', 53001, 60, '2026-01-01', 1, null),
  (53508, 'Пустой', 'RUB', 'T', 53001, 60, '2026-01-01', 1, null),
  (53509, 'Чужая схема', 'RUB', 'T', 53002, 60, '2026-01-01', 1, null);
insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, day_group_id, start_dt, end_dt, time_start,
                           time_end, qty_units, is_active) values
  (53601, 53501, 53101, 53301, '2026-01-01', null, '0000', '2400', 1.2345, 1),
  (53602, 53501, 53102, 53301, '2026-01-01', '2027-01-01', '0000', '2400', 2.00, 0),
  (53603, 53501, 53103, 53301, '2026-01-01', null, '0000', '2400', 3.10, 0),
  (53604, 53501, 53103, 53301, '2026-12-01', null, '0000', '0800', 0.50, 1),
  (53605, 53501, 53101, 53301, '2025-01-01', '2026-01-01', '0000', '2400', 9.00, 1),
  (53606, 53501, 53103, 53301, '2026-01-01', null, '0800', '2000', 4.00, 1),
  (53611, 53502, 53101, 53301, '2026-01-01', null, '0000', '2400', 1.00, 1),
  (53621, 53505, 53103, 53301, '2026-01-01', null, '1200', '1400', 5.00, 1),
  (53631, 53507, 53103, 53301, '2026-01-01', null, '2000', '2400', 5.00, 1);
insert into tariff_table_phone_masks (tariff_table_id, phone_mask) values (53602, '74951111');
insert into tariff_tables_phone_codes (tariff_table_id, phone_code_id) values (53603, 53204);
update tariff_tables set phone_code_id = 53204 where tariff_table_id = 53603;
update tariff_tables set is_active = 1 where tariff_table_id in (53602, 53603);
)";

// The tests call the routines for whole plans and then read the tables back as one line of text
// through rows(). Since the fixture is never committed, its fixed ids can be entered again for
// each test.
struct PlanOps : ::testing::Test {
    // Every test works on the fixture in a transaction of its own and rolls it back.
    void SetUp() override
    {
        // Called before begin, so the session tables it makes are not undone by the rollback in
        // TearDown or by a rollback to a savepoint. The plan and zone choices of the mass change
        // go through such tables.
        exec(db.get(), "call brovix.bvx_create_temp_tables()");
        exec(db.get(), "begin");
        exec(db.get(), kFixture);
    }
    // A rollback is accepted even when a failed statement has aborted the transaction. PQexec is
    // used directly, and its result is only freed, so the clean-up does not depend on how the test
    // ended.
    void TearDown() override { PQclear(PQexec(db.get(), "rollback")); }
    std::string q(const std::string &sql) { return scalar(db.get(), sql); }
    // The rows of a plan as "zone|start|end|cost|codes|masks", ordered.
    std::string rows(const std::string &plan)
    {
        // concat_ws drops nulls, so an open end and missing codes or masks are written as "-";
        // otherwise the later fields would move left. The active flag comes last. The start time
        // takes part in the order without being shown, and the cost decides between rows that are
        // equal in zone, date and time.
        return q("select string_agg(concat_ws('|', t.zone_id, to_char(t.start_dt, 'YYYY-MM-DD'), coalesce(to_char(t.end_dt, 'YYYY-MM-DD'), '-'), "
                 "t.qty_units, coalesce((select string_agg(l.phone_code_id::text, ',') from tariff_tables_phone_codes l "
                 "where l.tariff_table_id = t.tariff_table_id), '-'), coalesce((select string_agg(m.phone_mask, ',') "
                 "from tariff_table_phone_masks m where m.tariff_table_id = t.tariff_table_id), '-'), t.is_active), "
                 "' ; ' order by t.zone_id, t.start_dt, t.time_start, t.qty_units) "
                 "from tariff_tables t where t.tariff_plan_id = " + plan);
    }
    void choosePlans(const std::string &ids)
    {
        // The rows with cause 0 are the plans the mass change works on. The old choice is deleted
        // first, so a call replaces it and does not add to it. The ids are given as a
        // comma-separated list, which becomes an array literal.
        exec(db.get(), "delete from tariff_plans_temp where cause = 0; insert into tariff_plans_temp (tariff_plan_id, cause) "
                       "select unnest('{" + ids + "}'::bigint[]), 0");
    }
    PGconnPtr db = connectTestDb();
};

// What rows("53501") gives right after the fixture. It serves as the expected content of an exact
// copy and as the proof that a plan was left alone, so it has to follow each change to that plan's
// rows in kFixture. Rows 53602 and 53603 show 1 because the fixture's last update activates them.
const char *kSourceRows = "53101|2025-01-01|2026-01-01|9.00|-|-|1 ; 53101|2026-01-01|-|1.2345|-|-|1 ; "
                          "53102|2026-01-01|2027-01-01|2.00|-|74951111|1 ; 53103|2026-01-01|-|3.10|53204|-|1 ; "
                          "53103|2026-01-01|-|4.00|-|-|1 ; 53103|2026-12-01|-|0.50|-|-|1";

} // namespace

// The copy is checked at both levels, the plan with its rows and then the child with its own, and
// the source is read again at the end.
TEST_F(PlanOps, CopyInAnotherCurrencyRecalculatesCostsAndTakesCodesMasksAndChildren)
{
    // In order: the source, 0 for a new plan, the currency, the name, the multiplier, the offset,
    // 1 to take the child plans, the parent of the copy, 0 to respect the currency, the decimal
    // places, and 0 to keep the source's scheme. The new plan's id comes back.
    const std::string id = q("select bvx_tariff.copy_plan(53501, 0, 'USD', 'Город USD', 1.1, 0.05, 1, 53503, 0, 2, 0)");
    EXPECT_EQ(q("select concat_ws('|', name, currency, par_tariff_plan_id, zone_group_id) from tariff_plans "
                "where tariff_plan_id = " + id),
              "Город USD|USD|53503|53001");
    // round(cost * 1.1 + 0.05, 2) in numeric: 1.2345 -> 1.40795 -> 1.41.
    EXPECT_EQ(rows(id), "53101|2025-01-01|2026-01-01|9.95|-|-|1 ; 53101|2026-01-01|-|1.41|-|-|1 ; "
                        "53102|2026-01-01|2027-01-01|2.25|-|74951111|1 ; 53103|2026-01-01|-|3.46|53204|-|1 ; "
                        "53103|2026-01-01|-|4.45|-|-|1 ; 53103|2026-12-01|-|0.60|-|-|1");
    // The child is found through its parent, since its id is not returned. Plan 53501 has one
    // child, 53502, so one row is expected here.
    const std::string child = q("select tariff_plan_id from tariff_plans where par_tariff_plan_id = " + id);
    EXPECT_EQ(q("select concat_ws('|', name, currency) from tariff_plans where tariff_plan_id = " + child),
              "Город детский|USD");
    // The multiplier and the offset go down to the child's rows too: 1.00 * 1.1 + 0.05 = 1.15. Its
    // currency follows the copy, while its name stays that of the original child.
    EXPECT_EQ(rows(child), "53101|2026-01-01|-|1.15|-|-|1");
    EXPECT_EQ(rows("53501"), kSourceRows) << "the source stays as it was";
}

TEST_F(PlanOps, CopyInTheSameCurrencyKeepsCostsAndNamesTheCopyAfterTheFirstFreeNumber)
{
    // Both cases pass the multiplier 2, and the flag alone decides whether it is used. With 0 the
    // equal currency leaves 1.2345 as it is; with 1 it becomes 1.2345 * 2 = 2.4690 at 4 places.
    struct Case {
        const char *what, *noCurrencyCheck, *expectedCost;
    } cases[] = {
        {"same currency: costs as they are", "0", "1.2345"},
        {"without regard to the currency: recalculated", "1", "2.4690"},
    };
    for (const Case &c : cases) {
        // An empty currency takes the source's and an empty name asks for a generated one. There
        // is no savepoint in the loop, so the second copy meets the first one's name and has to go
        // one number further.
        const std::string id = q(std::string("select bvx_tariff.copy_plan(53501, 0, '', '', 2, 0, 0, 0, ")
                                 + c.noCurrencyCheck + ", 4, 0)");
        // The plan has two rows in zone 53101, and the one of 2025 has an end date. The condition
        // on end_dt keeps that row, with its cost of 9.00, out of the comparison.
        EXPECT_EQ(q("select cast(qty_units as text) from tariff_tables where tariff_plan_id = " + id
                    + " and zone_id = 53101 and end_dt is null"),
                  c.expectedCost) << c.what;
        // The flag for child plans is 0 in these calls, so the source's child must not appear
        // under the copy.
        EXPECT_EQ(q("select count(*) from tariff_plans where par_tariff_plan_id = " + id), "0") << c.what;
    }
    // "Город (1)" exists, so the copies are "(2)" and then "(3)"; both in roubles, at the root.
    EXPECT_EQ(q("select string_agg(name || '|' || currency || '|' || coalesce(par_tariff_plan_id::text, '-'), ', ' "
                "order by name) from tariff_plans where name like 'Город (%'"),
              "Город (1)|RUB|-, Город (2)|RUB|-, Город (3)|RUB|-");
}

TEST_F(PlanOps, CopyIntoAPlanTheCardWroteAndRefusalsLeaveNothing)
{
    // The second argument names an existing plan without rows, so the routine fills that plan
    // instead of adding one. The currency is the same on both sides, and the costs therefore come
    // over unchanged.
    exec(db.get(), "call cpy_tariff_plan(53501, 53508, 'RUB', 'Пустой', 1, 0, 0, 0, 0, 0, 4, 0)");
    EXPECT_EQ(rows("53508"), kSourceRows);
    EXPECT_EQ(q("select count(*) from tariff_plans where name = 'Пустой'"), "1") << "no second plan";

    // A rollback to a savepoint keeps the savepoint, so this one serves both refusals below.
    exec(db.get(), "savepoint s");
    EXPECT_EQ(failure(db.get(), "select bvx_tariff.copy_plan(53501, 0, 'RUB', 'Схема', 1, 0, 0, 0, 0, 4, 53002)").second,
              "Строки тарифа не копируются в план другой схемы тарифных зон: их зоны принадлежат схеме "
              "исходного плана");
    exec(db.get(), "rollback to savepoint s");
    EXPECT_EQ(failure(db.get(), "select bvx_tariff.copy_plan(53501, 0, 'RUB', 'Точность', 1, 0, 0, 0, 1, 11, 0)").second,
              "Точность округления должна быть от 0 до 10 (11)");
    exec(db.get(), "rollback to savepoint s");
    EXPECT_EQ(q("select count(*) from tariff_plans where name in ('Схема', 'Точность')"), "0");
}

// changed_cost gets its figures as arguments and needs no rows of the fixture, so the test uses a
// plain connection without a transaction.
TEST(PlanOpsCost, TheNewCostIsExactForEveryKindOfChange)
{
    PGconnPtr db = connectTestDb();
    // The arguments are the old cost, the percent, 1 to lower instead of raise, the multiplier,
    // the offset, the fixed cost and the decimal places. A null means that this kind of change is
    // not asked for.
    struct Case {
        const char *what, *args, *expected;
    } cases[] = {
        {"raise by percent", "1.2345, 10, 0, null, null, null, 4", "1.3580"},
        {"lower by percent", "1.2345, 10, 1, null, null, null, 2", "1.11"},
        {"multiplier wins over the percent", "1.2345, 10, 0, 3, null, null, 4", "3.7035"},
        {"multiplier and offset", "2.00, null, 0, 1.5, -0.25, null, 2", "2.75"},
        {"offset alone", "2.00, null, 0, null, 0.125, null, 2", "2.13"},
        {"fixed cost ignores the rest", "2.00, 10, 0, 3, 1, 0.33333, 4", "0.3333"},
        {"no float drift: 0.1 * 3", "0.1, null, 0, 3, null, null, 4", "0.3000"},
    };
    // Comparing as text makes the number of places part of the result, as in 0.3000. Traced:
    // 1.2345 * 1.1 = 1.35795 gives 1.3580, 1.2345 * 0.9 = 1.11105 gives 1.11, and 2.00 + 0.125 =
    // 2.125 is rounded up to 2.13.
    for (const Case &c : cases)
        EXPECT_EQ(scalar(db.get(), std::string("select bvx_tariff.changed_cost(") + c.args + ")::text"), c.expected)
            << c.what;
}

TEST_F(PlanOps, MassChangeClosesOldRowsAtTheDateAndRatingGoesOnWithoutAGap)
{
    // Only the parent is chosen. Its child 53502 has a row in force at the same date, which shows
    // below that a choice does not spread to child plans.
    choosePlans("53501");
    // With no zone under cause 1 the change applies to all zones of the chosen plans.
    exec(db.get(), "delete from zones_temp where cause = 1");
    // The time of day is dropped, so the change starts at midnight of 1 December. The five rows
    // counted are 53601, 53602, 53603 and 53606, which are split at the date, and 53604, which
    // starts on it. Row 53605 ended before and is not counted.
    EXPECT_EQ(q("select bvx_tariff.change_cost(10, 0, null, null, null, '2026-12-01 15:30', 4)"), "5");
    // Rows in force at the date end there; new ones run on to the old end with the codes and
    // masks; a row starting at the date changes in place; an ended row and the child stay.
    EXPECT_EQ(rows("53501"),
              "53101|2025-01-01|2026-01-01|9.00|-|-|1 ; 53101|2026-01-01|2026-12-01|1.2345|-|-|1 ; "
              "53101|2026-12-01|-|1.3580|-|-|1 ; "
              "53102|2026-01-01|2026-12-01|2.00|-|74951111|1 ; 53102|2026-12-01|2027-01-01|2.2000|-|74951111|1 ; "
              "53103|2026-01-01|2026-12-01|3.10|53204|-|1 ; 53103|2026-01-01|2026-12-01|4.00|-|-|1 ; "
              "53103|2026-12-01|-|0.5500|-|-|1 ; 53103|2026-12-01|-|3.4100|53204|-|1 ; 53103|2026-12-01|-|4.4000|-|-|1");
    EXPECT_EQ(rows("53502"), "53101|2026-01-01|-|1.00|-|-|1");
    // Rates one call and returns the cost of the tariff row it took. If no row covered the moment,
    // the result would hold the reason instead of a cost, so a gap between the old and the new row
    // could not pass unnoticed.
    const auto rated = [&](const char *dt) {
        return q(std::string("select concat_ws('|', (select qty_units from tariff_tables where tariff_table_id = "
                             "r.tariff_table_id), r.unknown_reason) from bvx_tariff.rate_one(53501, '74950000000', "
                             "timestamp '") + dt + "', 60, 0) r");
    };
    // The last second of the old row and the first moment of the new one. The end date is
    // exclusive: a row ending on 2026-12-01 no longer holds at 00:00 of that day, and the new one
    // already does.
    EXPECT_EQ(rated("2026-11-30 23:59:59"), "1.2345");
    EXPECT_EQ(rated("2026-12-01 00:00:00"), "1.3580");
}

TEST_F(PlanOps, MassChangeOfChosenZonesTakesTheirSubZonesOnly)
{
    choosePlans("53501,53502");
    // Zone 53101 alone is named. Its sub-zone 53102 has to be reached through par_zone_id, while
    // the mobile zone 53103 has no such link to it.
    exec(db.get(), "delete from zones_temp where cause = 1; insert into zones_temp (zone_id, cause) values (53101, 1)");
    // A fixed cost of 0.7 with all other changes null, written at 2 places as 0.70.
    exec(db.get(), "call change_cost_tp(null, 0, null, null, 0.7, timestamp '2026-12-01', 2)");
    // Three rows come out, not four, because plan 53502 has no row in the sub-zone 53102 and the
    // change adds none where nothing was in force.
    EXPECT_EQ(q("select string_agg(tariff_plan_id || ':' || zone_id || ':' || qty_units, ' ' order by tariff_plan_id, zone_id) "
                "from tariff_tables where start_dt = '2026-12-01' and zone_id in (53101, 53102)"),
              "53501:53101:0.70 53501:53102:0.70 53502:53101:0.70");
    EXPECT_EQ(q("select count(*) from tariff_tables where zone_id = 53103 and end_dt = '2026-12-01'"), "0");
}

TEST_F(PlanOps, MassChangeRefusals)
{
    // A plan is chosen first, so that the refusals below come from the arguments and not from an
    // empty choice.
    choosePlans("53501");
    // In the first case the percent and the offset are 0 rather than null: a zero change counts as
    // no change at all. In the last, a negative fixed cost is refused even though it would
    // otherwise override the other values.
    struct Case {
        const char *what, *call, *message;
    } cases[] = {
        {"nothing to change", "call change_cost_tp(0, 0, null, 0, null, timestamp '2026-12-01', 4)",
         "Не задано изменение стоимости"},
        {"no date", "call change_cost_tp(10, 0, null, null, null, null, 4)", "Укажите дату нового тарифа"},
        {"negative fixed cost", "call change_cost_tp(null, 0, null, null, -1, timestamp '2026-12-01', 4)",
         "Стоимость не может быть отрицательной"},
    };
    // One savepoint is enough for the loop, since each rollback to it leaves it in place for the
    // next case.
    exec(db.get(), "savepoint s");
    for (const Case &c : cases) {
        EXPECT_EQ(failure(db.get(), c.call).second, c.message) << c.what;
        exec(db.get(), "rollback to savepoint s");
    }
    EXPECT_EQ(rows("53501"), kSourceRows);
}

TEST(PlanOpsRights, StaffWithoutTheRightChangeNoCost)
{
    // The refusal depends on the login, so the routines are called over a connection of this new
    // staff role and not over the usual test connection.
    const StaffLogin s = createStaffLogin("costless", "pw-53", "Безправный");
    PGconnPtr c = loginAs(s.role, "pw-53");
    // ASSERT ends the test here when the login fails, because the lines below use the connection.
    ASSERT_TRUE(c);
    // No plan has been chosen in this session, yet the message is about rights, so the right is
    // checked before the routine looks at its work.
    const auto f = failure(c.get(), "call change_cost_tp(10, 0, null, null, null, timestamp '2026-12-01', 4)");
    EXPECT_EQ(f.second, "Недостаточно прав: change_cost_tp (C)");
    // Here the missing right is named after the table the copy writes to, tariff_plans, whereas
    // the mass change is named after its own routine.
    const auto g = failure(c.get(), "call cpy_tariff_plan(1, 0, '', '', 1, 0, 0, 0, 0, 0, 4, 0)");
    EXPECT_EQ(g.second, "Недостаточно прав: tariff_plans (C)");
}

TEST_F(PlanOps, GroupChangeCountsOnlyRowsThatChanged)
{
    // The arguments come in pairs of a flag and a value, and a value counts only when its flag is
    // true. The last flag tells whether the masks given replace the old ones or are added to them.
    struct Case {
        const char *what, *args, *count, *expected;
    } cases[] = {
        {"nothing ticked", "false, null, false, null, false, null, false, null, false", "0", nullptr},
        {"cost equal on one row", "false, null, false, null, true, 4.00, false, null, false", "1",
         "53601:4.00:- 53606:4.00:-"},
        {"masks added to both", "false, null, false, null, false, null, true, '{\"7495 \",\"\",7496}', false", "2",
         "53601:1.2345:7495,7496 53606:4.00:7495,7496"},
        {"end date on both", "false, null, true, '2026-06-01', false, null, false, null, false", "2", nullptr},
    };
    exec(db.get(), "savepoint s");
    for (const Case &c : cases) {
        // Row 53606 already costs 4.00, so setting that cost on both rows counts only 53601. In
        // the mask case, the space after 7495 is trimmed and the empty entry is dropped, which
        // leaves two masks on each row.
        EXPECT_EQ(q(std::string("select bvx_tariff.change_rows('{53601,53606}', ") + c.args + ")"), c.count) << c.what;
        // A null expectation means that only the count is checked, so the rows are not read.
        if (c.expected) {
            EXPECT_EQ(q("select string_agg(t.tariff_table_id || ':' || t.qty_units || ':' || coalesce((select "
                        "string_agg(m.phone_mask, ',' order by m.phone_mask) from tariff_table_phone_masks m where "
                        "m.tariff_table_id = t.tariff_table_id), '-'), ' ' order by t.tariff_table_id) from tariff_tables t "
                        "where t.tariff_table_id in (53601, 53606)"),
                      c.expected) << c.what;
        }
        // Each case has to start from the fixture's rows. Without this, the cost of 4.00 set on
        // 53601 by the second case would still stand in the third, which expects 1.2345.
        exec(db.get(), "rollback to savepoint s");
    }
    // Replacing masks removes those not listed; a row whose only change is its masks counts.
    EXPECT_EQ(q("select bvx_tariff.change_rows('{53602}', false, null, false, null, false, null, true, '{7777}', true)"),
              "1");
    // Row 53602 came with the mask 74951111. With the replace flag set it is gone and only the
    // listed one remains; without the flag both would be there.
    EXPECT_EQ(q("select string_agg(phone_mask, ',') from tariff_table_phone_masks where tariff_table_id = 53602"), "7777");
    exec(db.get(), "savepoint t");
    // One mask of the list is valid and one is not. The whole call is refused, and the message
    // quotes the entry that is not a number.
    EXPECT_EQ(failure(db.get(), "select bvx_tariff.change_rows('{53601,53602}', false, null, false, null, true, 1, "
                                "true, '{7495,12a}', false)").second,
              "Ошибка ввода индивидуального кода: нечисловое значение (12a)");
    exec(db.get(), "rollback to savepoint t");
    // Moving the ended row into the period of 53601 would price the same calls twice.
    EXPECT_EQ(failure(db.get(), "select bvx_tariff.change_rows('{53605}', false, null, true, null, false, null, "
                                "false, null, false)").second,
              "Строка тарифа пересекается с другой строкой этого плана и зоны (период, дни, время, "
              "значения и коды)");
    exec(db.get(), "rollback to savepoint t");
    EXPECT_EQ(q("select to_char(end_dt, 'YYYY-MM-DD') from tariff_tables where tariff_table_id = 53605"), "2026-01-01");
}

TEST_F(PlanOps, RowCopySkipsCollisionsByTheRowRulesAndSaysWhy)
{
    // 08:00-20:00 against 12:00-14:00 collides; against 20:00-24:00 it only touches.
    struct Case {
        // The target plans have one row each in the mobile zone, and its hours are what differs.
        // Hours are half-open, so a row that ends at 20:00 and one that starts at 20:00 do not
        // share a minute.
        const char *target, *expectedNote;
        bool copied;
    } cases[] = {
        {"53505", "Пересекается со строкой тарифа, которая уже есть", false},
        {"53507", "", true},
    };
    for (const Case &c : cases) {
        // copy_rows answers with a line for each source row even when nothing was copied: new_id
        // is then null and the note gives the reason. A collision is therefore reported in the
        // result and does not raise an error.
        EXPECT_EQ(q(std::string("select concat_ws('|', source_id, new_id is not null, coalesce(note, '')) "
                                "from bvx_tariff.copy_rows('{53606}', ") + c.target + ", null)"),
                  std::string("53606|") + (c.copied ? "t" : "f") + "|" + c.expectedNote)
            << c.target;
    }
    // Into another plan a row keeps its codes and masks; within the plan into another zone the
    // codes (of the old zone) are dropped, with a note.
    EXPECT_EQ(q("select string_agg(coalesce(note, 'ok'), ', ' order by source_id) from "
                "bvx_tariff.copy_rows('{53602,53603}', 53508, null)"),
              "ok, ok");
    // Plan 53508 was empty, so these are exactly the copies: the mask came along with 53602 and
    // the destination code with 53603.
    EXPECT_EQ(rows("53508"), "53102|2026-01-01|2027-01-01|2.00|-|74951111|1 ; 53103|2026-01-01|-|3.10|53204|-|1");
    // A null plan means the row's own plan. The code 7916 belongs to the mobile zone and would be
    // wrong in zone 53102, so the copy is made without it.
    EXPECT_EQ(q("select note from bvx_tariff.copy_rows('{53603}', null, 53102)"),
              "Скопирована без кодов направлений: они относятся к другой зоне");
    // The code named in the row itself has to be emptied as well, not only the links in
    // tariff_tables_phone_codes, because the fixture sets both for 53603.
    EXPECT_EQ(q("select count(*) from tariff_tables where tariff_plan_id = 53501 and zone_id = 53102 and qty_units = 3.10 "
                "and phone_code_id is null"),
              "1");
    EXPECT_EQ(rows("53501").find("53103|2026-01-01|-|3.10|53204|-|1") != std::string::npos, true)
        << "the source row stays";
    exec(db.get(), "savepoint s");
    // Plan 53509 is in the same class of services but under scheme 53002, so the zone of row 53601
    // does not exist there.
    EXPECT_EQ(failure(db.get(), "select * from bvx_tariff.copy_rows('{53601}', 53509, null)").second,
              "Строки копируются только в план того же класса услуг и той же схемы тарифных зон");
    exec(db.get(), "rollback to savepoint s");
    // Zone 53104 belongs to scheme 53002, while the row's plan is under 53001. The zone is checked
    // against the plan's scheme even when the plan stays the same.
    EXPECT_EQ(failure(db.get(), "select * from bvx_tariff.copy_rows('{53601}', null, 53104)").second,
              "Зона не относится к схеме тарифных зон плана");
    exec(db.get(), "rollback to savepoint s");
}

// A row's interval is cut to the time its codes are valid as well as to the period asked for. Row
// 53603 starts on 1 January, but its code 7916 joins the zone on 1 March, so the export begins it
// there.
TEST_F(PlanOps, ExportSplitsARowWhereItsCodesChange)
{
    // The dates come as SQL text with their own quotes, so that null can be passed for an open
    // period. The three steps depend on their order: the plans are listed, the routine works out
    // the intervals, and the result is read back.
    const auto exported = [&](const std::string &plans, const std::string &from, const std::string &to,
                              const std::string &flag) {
        // This list, tariff_plans_tmp, is a different table from tariff_plans_temp used by the
        // mass change. It is emptied first, or the plans of an earlier call would be exported
        // again.
        exec(db.get(), "delete from tariff_plans_tmp; insert into tariff_plans_tmp select unnest('{" + plans
                           + "}'::bigint[])");
        exec(db.get(), "call bvx_fpc.make_tt_fpcs_by_tp(" + from + ", " + to + ", " + flag + ")");
        // Rows without a begin date sort first within their tariff row, and open ends are shown as
        // "-". The end shown is exclusive, so a period up to 2026-12-31 comes out as 2027-01-01.
        return q("select string_agg(concat_ws('|', tariff_table_id, coalesce(to_char(begin_dt, 'YYYY-MM-DD'), '-'), "
                 "coalesce(to_char(end_dt, 'YYYY-MM-DD'), '-'), fpcs), ' ; ' order by tariff_table_id, begin_dt nulls first) "
                 "from bvx_fpc.tt_fpcs_rows()");
    };
    // 53606 takes its zone's codes: 79 until 1 June, 7916 from 1 March; 53603 its own 7916.
    EXPECT_EQ(exported("53501", "'2026-01-01'", "'2026-12-31'", "1"),
              "53601|2026-01-01|2027-01-01|7495 ; 53602|2026-01-01|2027-01-01|74951 ; "
              "53603|2026-03-01|2027-01-01|7916 ; 53604|2026-12-01|2027-01-01|7916 ; "
              "53606|2026-01-01|2026-03-01|79 ; 53606|2026-03-01|2026-06-01|79, 7916 ; 53606|2026-06-01|2027-01-01|7916");
    // An empty period is open at both ends; the ended row comes in then.
    EXPECT_EQ(exported("53502", "null", "null", "1"), "53611|2026-01-01|-|7495");
    // The first 32 characters reach just past the id of the second row. They show that 53601 is
    // open at its end and is given once, without repeating the whole list.
    EXPECT_EQ(exported("53501", "null", "null", "1").substr(0, 32), "53601|2026-01-01|-|7495 ; 53602|");
    EXPECT_NE(exported("53501", "null", "null", "1").find("53605|2025-01-01|2026-01-01|7495"), std::string::npos);
    // A plan without rows gives none; with the flag, inactive rows are left out.
    EXPECT_EQ(exported("53508", "null", "null", "1"), "");
    // Row 53611 is the only one of plan 53502, so switching it off leaves nothing to export with
    // the flag 1.
    exec(db.get(), "update tariff_tables set is_active = 0 where tariff_table_id = 53611");
    EXPECT_EQ(exported("53502", "null", "null", "1"), "");
    EXPECT_EQ(exported("53502", "null", "null", "0"), "53611|2026-01-01|-|7495");
    // In a zone without dated links a row's own codes win as well: its links, else the one code
    // a row of the older kind names.
    exec(db.get(), "insert into tariff_tables_phone_codes (tariff_table_id, phone_code_id) values (53601, 53202), (53601, 53201);"
                   "update tariff_tables set phone_code_id = 53202 where tariff_table_id = 53611");
    // The codes were linked in the order 74951, 7495 and are expected sorted. Both come from the
    // row's own links, since its zone 53101 has only 7495.
    EXPECT_NE(exported("53501", "'2026-01-01'", "'2026-01-31'", "1").find("53601|2026-01-01|2026-02-01|7495, 74951 ; "),
              std::string::npos);
    // Row 53611 has no links, so the code in its phone_code_id column is used, and 74951 replaces
    // the zone's 7495. The flag is 0 because the row was made inactive above.
    EXPECT_EQ(exported("53502", "null", "null", "0"), "53611|2026-01-01|-|74951");
}

TEST_F(PlanOps, ThePlanCardWritesThroughItsRoutineAndKeepsTheSchemeOfAPlanWithRows)
{
    // A null id creates a plan, and the id of the new one is returned. The name is given with
    // spaces around it to show that it is trimmed. The last argument asks for a plan group to be
    // made along with the plan.
    const std::string id = q("select bvx_tariff.save_plan(null, ' Новый ', 'RUB', 'T', 53001, null, 60, -1, "
                             "'2026-12-01', null, 1, 'Пробный', null, null, 'T', true)");
    EXPECT_EQ(q("select concat_ws('|', name, currency, zone_group_id, tariff_units_qty, remark) from tariff_plans "
                "where tariff_plan_id = " + id),
              "Новый|RUB|53001|60|Пробный");
    // The group takes the plan's name, currency and scheme, and the plan is in it from its own
    // begin date, 2026-12-01.
    EXPECT_EQ(q("select concat_ws('|', g.name, g.currency, g.zone_group_id, to_char(tg.begin_dt, 'YYYY-MM-DD')) "
                "from tariff_groups tg join tariff_plan_groups g using (tariff_plan_group_id) where tg.tariff_plan_id = "
                + id),
              "Новый|RUB|53001|2026-12-01") << "the group made with the plan";
    // A plan without rows, children or groups may change its scheme; one with any may not.
    const std::string bare = q("select bvx_tariff.save_plan(null, 'Голый', 'RUB', 'T', 53001, null, 60, -1, "
                               "'2026-12-01', null, 1, null, null, null, 'T', false)");
    // With an id the same routine changes the plan and returns that id again, so a different
    // number here would mean that a second plan was made.
    EXPECT_EQ(q("select bvx_tariff.save_plan(" + bare + ", 'Голый', 'RUB', 'T', 53002, null, 60, -1, '2026-12-01', "
                "null, 1, null, null, null, 'T', false)"),
              bare);
    EXPECT_EQ(q("select zone_group_id from tariff_plans where tariff_plan_id = " + bare), "53002");
    exec(db.get(), "savepoint g");
    // This plan has no rows, children or parent; the group made with it is the one thing that ties
    // it to the scheme. Only the presence of a message is checked, not its words.
    EXPECT_NE(failure(db.get(), "select bvx_tariff.save_plan(" + id + ", 'Новый', 'RUB', 'T', 53002, null, 60, -1, "
                                "'2026-12-01', null, 1, null, null, null, 'T', false)").second,
              "") << "its group holds it to the scheme";
    exec(db.get(), "rollback to savepoint g");
    exec(db.get(), "savepoint s");
    // Plan 53501 has both tariff rows and a child, and a new scheme would leave its rows pointing
    // at zones of the old one.
    EXPECT_EQ(failure(db.get(), "select bvx_tariff.save_plan(53501, 'Город', 'RUB', 'T', 53002, null, 60, -1, "
                                "'2026-01-01', null, 1, null, null, null, 'T', false)").second,
              "Схему тарифных зон плана нельзя изменить: у плана есть строки тарифа, дочерние планы, родитель или группы");
    exec(db.get(), "rollback to savepoint s");
    // The name is trimmed before it is checked, so two spaces count as no name.
    EXPECT_EQ(failure(db.get(), "select bvx_tariff.save_plan(53501, '  ', 'RUB', 'T', 53001, null, 60, -1, "
                                "'2026-01-01', null, 1, null, null, null, 'T', false)").second,
              "Укажите \"Название тарифного плана\"");
    exec(db.get(), "rollback to savepoint s");
}
