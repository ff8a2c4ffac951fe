// Discount and minimum-payment plans of periods other than the month: a quarter's or a year's
// plan computed once over the whole period when it is over and booked once for it, beside the
// months' discounts and never above what they left; a discount counted day by day (or week by
// week) from what is dated in each day, the month's operation their sum; a recount of a month
// that follows into its quarter; and plans that cannot be computed still said in the event log.
#include <gtest/gtest.h>

#include <string>

#include "plan_journal_fixture.h"

using namespace bvxtest;

namespace {

// Group 95201: periodic charges of 100 a month (95211) and calls of 50, 150 and 50 (95212) in the
// first quarter of 2026; discount service 95219 on the quarter plan 95201, which collects both
// types and discounts both by a tenth of the statistics (nine tenths are left to pay). Group 95202: calls (95222) whose rated
// records of March 2026 are 4 + 8 on the 3rd, 9.99 on the 10th, 10 on the 15th and 30 on the 31st;
// discount service 95229 on plan 95202 by job "each day apart", half of a day's calls from 10 up.
const char *kFixture = R"(
insert into service_types (service_type_id, name, service_class, accounting_type) values
  (95201, 'Абонентская плата', 'T', 'C'), (95202, 'Звонки', 'T', 'T'), (95203, 'Скидка', 'T', 'D'),
  (95204, 'Минимальный платёж', 'T', 'A');
insert into clients (client_id, code, name) values (95201, 'K95201', 'Абонент');
insert into client_contracts (contract_id, client_id, ident, begin_dt) values (95201, 95201, 'Д-95201', '2025-01-01');
insert into service_groups (service_group_id, contract_id, name, begin_dt, service_class) values
  (95201, 95201, 'Квартальная скидка', '2025-01-01', 'T'), (95202, 95201, 'Скидка по дням', '2025-01-01', 'T');
insert into discount_methods (discount_method_id, name, discount_type) values
  (95201, 'Десятая часть', 'S'), (95202, 'Половина от 10', 'S'), (95203, 'Минус 40', 'S');
insert into discount_details (discount_detail_id, discount_method_id, discount_func, value_from, value_to, b_value) values
  (95201, 95201, 'K', 0, -1, 0.9), (95202, 95202, 'K', 10, -1, 0.5), (95203, 95203, 'A', 0, -1, -40);
insert into discount_plan_groups (discount_plan_group_id, name, currency, stat_type, period, is_auto, calc_day) values
  (95201, 'Скидка за квартал', 'RUB', 'S', 'Q', 0, 1), (95202, 'Скидка по дням', 'RUB', 'S', 'MM', 1, -2);
insert into discount_plans (discount_plan_id, discount_plan_group_id, begin_dt, discount_method_id, group_func) values
  (95201, 95201, '2025-01-01', 95201, 'S'), (95202, 95202, '2025-01-01', 95202, 'S');
insert into discount_service_types (discount_plan_id, is_disc_srv_type, service_type_id) values
  (95201, '0', 95201), (95201, '0', 95202), (95201, '1', 95201), (95201, '1', 95202),
  (95202, '0', 95202), (95202, '1', 95202);
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency, table_id) values
  (95211, 95201, 95201, '2025-01-01', 'RUB', null), (95212, 95201, 95202, '2025-01-01', 'RUB', null),
  (95219, 95201, 95203, '2025-01-01', 'RUB', 95201),
  (95222, 95202, 95202, '2025-01-01', 'RUB', null), (95229, 95202, 95203, '2025-01-01', 'RUB', 95202);
insert into soper (service_id, oper_dt, oper_kind, date_from, date_to, amount) values
  (95211, '2026-01-01', 'P', '2026-01-01', '2026-01-31', 100.00),
  (95211, '2026-02-01', 'P', '2026-02-01', '2026-02-28', 100.00),
  (95211, '2026-03-01', 'P', '2026-03-01', '2026-03-31', 100.00),
  (95212, '2026-01-01', 'U', '2026-01-01', '2026-01-31', 50.00),
  (95212, '2026-02-01', 'U', '2026-02-01', '2026-02-28', 150.00),
  (95212, '2026-03-01', 'U', '2026-03-01', '2026-03-31', 50.00),
  (95211, '2026-04-01', 'P', '2026-04-01', '2026-04-30', 100.00);
insert into billing_calls (call_dt, service_id, value, cost, currency) values
  ('2026-03-03 09:00', 95222, 60, 4.00, 'RUB'), ('2026-03-03 18:00', 95222, 120, 8.00, 'RUB'),
  ('2026-03-10 12:00', 95222, 150, 9.99, 'RUB'), ('2026-03-15 23:59', 95222, 150, 10.00, 'RUB'),
  ('2026-03-31 10:00', 95222, 450, 30.00, 'RUB');
insert into doc_types (doc_type_id, name) values (95201, 'Счет');
insert into bills (bill_id, contract_id, service_group_id, doc_type_id, begin_date, end_date, bill_date) values
  (95201, 95201, 95201, 95201, '2026-03-01', '2026-03-31', '2026-04-01');
)";

struct DiscountPeriods : PlanJournalTest {
    DiscountPeriods() : PlanJournalTest(kFixture) {}
    std::string discounts(const char *month, const char *group)
    {
        return q(std::string("select bvx_periodic.apply_discounts('") + month + "', " + group + ", null)");
    }
    std::string minimums(const char *month, const char *group)
    {
        return q(std::string("select bvx_periodic.apply_minimums('") + month + "', " + group + ")");
    }
    // The live operations of a kind of a group, "service:amount" or, with bounds, also
    // "/subtype/date_from/date_to/oper_dt".
    std::string live(const char *kind, const char *group, bool bounds = false)
    {
        const std::string what = bounds ? "service_id || ':' || amount || '/' || coalesce(oper_subtype, '-') || '/' "
                                          "|| to_char(date_from, 'DD.MM.YYYY') || '-' || to_char(date_to, 'DD.MM.YYYY') "
                                          "|| '/' || to_char(oper_dt, 'DD.MM.YYYY')"
                                        : "service_id || ':' || amount";
        return q("select coalesce(string_agg(" + what + ", ' ' order by service_id, date_from, date_to), '') from soper "
                 "where oper_kind = '" + kind + "' and storno_of is null and storned_by is null "
                 "and service_id in (select service_id from services where service_group_id = " + group + ")");
    }
    std::string net(const char *kind, const char *group)
    {
        return q(std::string("select coalesce(sum(amount), 0) from soper where oper_kind = '") + kind
                 + "' and service_id in (select service_id from services where service_group_id = " + group + ")");
    }
};

TEST_F(DiscountPeriods, AQuarterPlanIsBookedOnceForTheWholeQuarter)
{
    // Neither January nor February ends the quarter: nothing, nor a month's discount.
    EXPECT_EQ(discounts("2026-01-01", "95201"), "0");
    EXPECT_EQ(discounts("2026-02-01", "95201"), "0");
    EXPECT_EQ(live("D", "95201"), "");
    // March ends it: 300 + 250 = 550 gives 55.00, in proportion 30.00 and 25.00, dated in March
    // (the bill of March carries it) for the whole quarter.
    EXPECT_EQ(discounts("2026-03-01", "95201"), "2");
    EXPECT_EQ(live("D", "95201", true),
              "95211:-30.00/Q/01.01.2026-31.03.2026/01.03.2026 95212:-25.00/Q/01.01.2026-31.03.2026/01.03.2026");
    EXPECT_EQ(q("select string_agg(distinct remark, ' ') from soper where oper_kind = 'D'"),
              "Скидка за 1 квартал 2026 по плану 95201");
    EXPECT_EQ(discounts("2026-03-01", "95201"), "0") << "a second run changes nothing";
    EXPECT_EQ(discounts("2026-04-01", "95201"), "0") << "the next quarter is not over";

    // As a year plan the quarter gives nothing; December gives the year's, on the same 550.
    exec(db.get(), "savepoint y");
    exec(db.get(), "update discount_plan_groups set period = 'YYYY' where discount_plan_group_id = 95201");
    EXPECT_EQ(discounts("2026-03-01", "95201"), "2");
    EXPECT_EQ(live("D", "95201"), "");
    EXPECT_EQ(discounts("2026-12-01", "95201"), "2");
    EXPECT_EQ(live("D", "95201", true), "95211:-40.00/Y/01.01.2026-31.12.2026/01.12.2026 "
                                        "95212:-25.00/Y/01.01.2026-31.12.2026/01.12.2026")
        << "April's 100 is in the year's statistics and charges: 650 gives 65.00, 400:250";
    EXPECT_EQ(discounts("2026-12-01", "95201"), "0");
    exec(db.get(), "rollback to savepoint y");

    // Billed, then January's calls grow by 100: 650 gives 65.00, 300:350 = 30.00 and 35.00. The
    // unchanged share stays as billed; the other is reversed and made again.
    exec(db.get(), "update soper set bill_id = 95201 where oper_kind = 'D'; "
                   "update soper set amount = 150.00 where oper_kind = 'U' and service_id = 95212 and date_from = '2026-01-01'");
    EXPECT_EQ(discounts("2026-03-01", "95201"), "1");
    EXPECT_EQ(live("D", "95201"), "95211:-30.00 95212:-35.00");
    EXPECT_EQ(q("select string_agg(amount || '/' || coalesce(bill_id::text, '-'), ' ' order by soper_id) from soper "
                "where oper_kind = 'D' and service_id = 95212"),
              "-25.00/95201 25.00/- -35.00/-");
    EXPECT_EQ(net("D", "95201"), "-65.00");
    EXPECT_EQ(discounts("2026-03-01", "95201"), "0");
}

TEST_F(DiscountPeriods, AQuarterTakesWhatTheMonthsLeftAndTheLatestPlan)
{
    // A monthly discount service of the group takes 10 a month off the periodic charge. The
    // quarter's 55.00 (its statistics are the charges, not the discounts) then lands on 270 and
    // 250: 28.5577 and 26.4423, the kopeck to the larger remainder.
    exec(db.get(), "insert into discount_plan_groups (discount_plan_group_id, name, currency, stat_type, period) "
                   "values (95203, 'Скидка за месяц', 'RUB', 'S', 'MM'); "
                   "insert into discount_methods (discount_method_id, name, discount_type) values (95204, '10', 'S'); "
                   "insert into discount_details (discount_detail_id, discount_method_id, discount_func, value_from, "
                   "value_to, b_value) values (95204, 95204, 'A', 0, -1, -10); "
                   "insert into discount_plans (discount_plan_id, discount_plan_group_id, begin_dt, discount_method_id, "
                   "group_func) values (95203, 95203, '2025-01-01', 95204, 'S'); "
                   "insert into discount_service_types (discount_plan_id, is_disc_srv_type, service_type_id) values "
                   "(95203, '0', 95201), (95203, '1', 95201); "
                   "insert into services (service_id, service_group_id, service_type_id, begin_dt, currency, table_id) "
                   "values (95218, 95201, 95203, '2025-01-01', 'RUB', 95203)");
    for (const char *m : {"2026-01-01", "2026-02-01", "2026-03-01"})
        discounts(m, "95201");
    EXPECT_EQ(live("D", "95201", true),
              "95211:-10.00/-/01.01.2026-31.01.2026/01.01.2026 95211:-28.56/Q/01.01.2026-31.03.2026/01.03.2026 "
              "95211:-10.00/-/01.02.2026-28.02.2026/01.02.2026 95211:-10.00/-/01.03.2026-31.03.2026/01.03.2026 "
              "95212:-26.44/Q/01.01.2026-31.03.2026/01.03.2026");
    EXPECT_EQ(discounts("2026-03-01", "95201"), "0");

    // A plan of the group from 15 February (a fixed 40) is the one in force at the quarter's end:
    // 40 over 270:250 is 20.7692 and 19.2307, again the kopeck to the larger remainder.
    exec(db.get(), "insert into discount_plans (discount_plan_id, discount_plan_group_id, begin_dt, discount_method_id, "
                   "group_func) values (95204, 95201, '2026-02-15', 95203, 'S'); "
                   "insert into discount_service_types (discount_plan_id, is_disc_srv_type, service_type_id) values "
                   "(95204, '0', 95201), (95204, '1', 95201), (95204, '1', 95202)");
    EXPECT_EQ(discounts("2026-03-01", "95201"), "2");
    EXPECT_EQ(q("select string_agg(service_id || ':' || amount || ' ' || remark, ', ' order by service_id) from soper "
                "where oper_kind = 'D' and oper_subtype = 'Q'"),
              "95211:-20.77 Скидка за 1 квартал 2026 по плану 95204, 95212:-19.23 Скидка за 1 квартал 2026 по плану 95204");

    // A year plan beside them, a fixed 400 off the periodic charge: the year's 400 less the
    // months' 30.00 and the quarter's 20.77 leaves 349.23, booked for the year in December.
    exec(db.get(), "insert into discount_plan_groups (discount_plan_group_id, name, currency, stat_type, period) "
                   "values (95204, 'Скидка за год', 'RUB', 'S', 'YYYY'); "
                   "insert into discount_methods (discount_method_id, name, discount_type) values (95206, '400', 'S'); "
                   "insert into discount_details (discount_detail_id, discount_method_id, discount_func, value_from, "
                   "value_to, b_value) values (95206, 95206, 'A', 0, -1, -400); "
                   "insert into discount_plans (discount_plan_id, discount_plan_group_id, begin_dt, discount_method_id, "
                   "group_func) values (95206, 95204, '2025-01-01', 95206, 'S'); "
                   "insert into discount_service_types (discount_plan_id, is_disc_srv_type, service_type_id) values "
                   "(95206, '0', 95201), (95206, '1', 95201); "
                   "insert into services (service_id, service_group_id, service_type_id, begin_dt, currency, table_id) "
                   "values (95216, 95201, 95203, '2025-01-01', 'RUB', 95204)");
    EXPECT_EQ(discounts("2026-12-01", "95201"), "1");
    EXPECT_EQ(q("select string_agg(service_id || ':' || amount || to_char(date_from, ' DD.MM.YYYY-') "
                "|| to_char(date_to, 'DD.MM.YYYY ') || to_char(oper_dt, 'DD.MM.YYYY'), ', ') "
                "from soper where oper_kind = 'D' and oper_subtype = 'Y'"),
              "95211:-349.23 01.01.2026-31.12.2026 01.12.2026");
    EXPECT_EQ(discounts("2026-12-01", "95201"), "0");
}

TEST_F(DiscountPeriods, AQuarterMinimumSeesTheQuarterDiscount)
{
    // 500 a quarter over both types: charged 550 less the quarter's discount of 55.00 is 495.00,
    // topped up by 5.00 for the quarter. 'F' charges 500 and takes the 495 off (270 and 225).
    exec(db.get(), "insert into minpaymt_plan_groups (minpaymt_plan_group_id, name, currency, stat_type, period, "
                   "charge_type, calc_day) values (95201, 'Минимум за квартал', 'RUB', 'S', 'Q', 'M', 1); "
                   "insert into minpaymt_plans (minpaymt_plan_id, minpaymt_plan_group_id, begin_dt, qty_sum, group_func) "
                   "values (95201, 95201, '2025-01-01', 500, 'S'); "
                   "insert into minpaymt_service_types (minpaymt_plan_id, service_type_id) values (95201, 95201), (95201, 95202); "
                   "insert into services (service_id, service_group_id, service_type_id, begin_dt, currency, table_id) "
                   "values (95217, 95201, 95204, '2025-01-01', 'RUB', 95201)");
    EXPECT_EQ(minimums("2026-02-01", "95201"), "0");
    discounts("2026-03-01", "95201");
    EXPECT_EQ(minimums("2026-03-01", "95201"), "1");
    EXPECT_EQ(live("N", "95201", true), "95217:5.00/Q/01.01.2026-31.03.2026/01.03.2026");
    EXPECT_EQ(minimums("2026-03-01", "95201"), "0");
    exec(db.get(), "update minpaymt_plan_groups set charge_type = 'F'");
    EXPECT_EQ(minimums("2026-03-01", "95201"), "3");
    EXPECT_EQ(live("N", "95201"), "95211:-270.00 95212:-225.00 95217:500.00");
    EXPECT_EQ(net("N", "95201"), "5.00");
    // A group without a period is computed over the month: the quarter's top-ups go with the
    // quarter plan, and March's charges of 100 + 50 less the quarter's discount of 55.00 dated
    // in March (95.00) are topped up to 500 by 405.00.
    exec(db.get(), "update minpaymt_plan_groups set period = 'ANY', charge_type = 'M'");
    EXPECT_EQ(minimums("2026-03-01", "95201"), "4");
    EXPECT_EQ(live("N", "95201", true), "95217:405.00/-/01.03.2026-31.03.2026/01.03.2026");
    EXPECT_EQ(minimums("2026-03-01", "95201"), "0");
}

TEST_F(DiscountPeriods, ADayByDayDiscountSumsTheDaysComputedApart)
{
    // The month's usage operation 61.99 comes from the records. Each day on its own: the 3rd's 12
    // gives 6.00, the 10th's 9.99 is below 10, the 15th's 10 gives 5.00, the 31st's 30 gives
    // 15.00: 26.00, where the month as a whole would give 31.00 (half of 61.99, rounded).
    const struct {
        const char *setup;
        const char *expected;
    } cases[] = {
        {"select 1", "95222:-26.00"},
        {"update discount_plan_groups set period = 'DD', is_auto = 0, calc_day = 1 where discount_plan_group_id = 95202",
         "95222:-26.00"},
        // "по нарастающей": the month's statistics so far, which at its end are the month's.
        {"update discount_plan_groups set calc_day = -1 where discount_plan_group_id = 95202", "95222:-31.00"},
        // 20 off a day from 10 up: each day at most its own calls, 12 + 10 + 20.
        {"update discount_details set discount_func = 'A', b_value = -20 where discount_detail_id = 95202",
         "95222:-42.00"},
        // A plan from the 15th takes all of a day's calls from 10 up: 6 + 10 + 30.
        {"insert into discount_methods (discount_method_id, name, discount_type) values (95205, 'Всё от 10', 'S'); "
         "insert into discount_details (discount_detail_id, discount_method_id, discount_func, value_from, value_to, "
         "b_value) values (95205, 95205, 'F', 10, -1, 0); "
         "insert into discount_plans (discount_plan_id, discount_plan_group_id, begin_dt, discount_method_id, group_func) "
         "values (95205, 95202, '2026-03-15', 95205, 'S'); "
         "insert into discount_service_types (discount_plan_id, is_disc_srv_type, service_type_id) values "
         "(95205, '0', 95202), (95205, '1', 95202)",
         "95222:-46.00"},
        // By the week, the weeks that end in March (1 March is a Sunday): 2-8 March 12 gives
        // 6.00, 9-15 March 19.99 gives 10.00 (9.995 rounded); the week of the 31st is April's.
        {"update discount_plan_groups set period = 'W', is_auto = 0, calc_day = 1 where discount_plan_group_id = 95202",
         "95222:-16.00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setup);
        exec(db.get(), "savepoint c");
        exec(db.get(), c.setup);
        ASSERT_EQ(q("select bvx_periodic.post_usage('2026-03-01', 95202, null)"), "1");
        EXPECT_EQ(discounts("2026-03-01", "95202"), "1");
        EXPECT_EQ(live("D", "95202"), c.expected);
        EXPECT_EQ(q("select string_agg(distinct to_char(date_from, 'DD.MM') || '-' || to_char(date_to, 'DD.MM') || "
                    "coalesce(oper_subtype, '') || to_char(oper_dt, ' DD.MM'), ' ') from soper where oper_kind = 'D'"),
                  "01.03-31.03 01.03")
            << "one operation for the month";
        EXPECT_EQ(discounts("2026-03-01", "95202"), "0") << "a second run changes nothing";
        exec(db.get(), "rollback to savepoint c");
    }
}

TEST_F(DiscountPeriods, ADayOrWeekMinimumTopsUpEachOnItsOwn)
{
    // 10 a day over the calls of March: the 10th's 9.99 is 0.01 short and the 27 days without
    // calls 10 each, while the 3rd, the 15th and the 31st reach it: 270.01 (the month as one, 310
    // against 61.99, tops up 248.01). 'F' charges 10 on each day short (280.00) and takes the
    // 10th's 9.99 off the calls: again 270.01 net. 20 a week, for the weeks that end in March:
    // 20 (23 February - 1 March), 8 (2-8), 0.01 (9-15), 20 (16-22) and 20 (23-29): 68.01.
    exec(db.get(), "insert into minpaymt_plan_groups (minpaymt_plan_group_id, name, currency, stat_type, period, "
                   "charge_type, calc_day) values (95202, 'Минимум за день', 'RUB', 'S', 'DD', 'M', 1); "
                   "insert into minpaymt_plans (minpaymt_plan_id, minpaymt_plan_group_id, begin_dt, qty_sum, group_func) "
                   "values (95202, 95202, '2025-01-01', 10, 'S'); "
                   "insert into minpaymt_service_types (minpaymt_plan_id, service_type_id) values (95202, 95202); "
                   "insert into services (service_id, service_group_id, service_type_id, begin_dt, currency, table_id) "
                   "values (95227, 95202, 95204, '2025-01-01', 'RUB', 95202)");
    ASSERT_EQ(q("select bvx_periodic.post_usage('2026-03-01', 95202, null)"), "1");
    const struct {
        const char *setup;
        const char *expected;
        const char *net;
    } cases[] = {
        {"select 1", "95227:270.01", "270.01"},
        {"update minpaymt_plan_groups set charge_type = 'F' where minpaymt_plan_group_id = 95202",
         "95222:-9.99 95227:280.00", "270.01"},
        {"update minpaymt_plan_groups set period = 'MM' where minpaymt_plan_group_id = 95202; "
         "update minpaymt_plans set qty_sum = 310 where minpaymt_plan_id = 95202",
         "95227:248.01", "248.01"},
        {"update minpaymt_plan_groups set period = 'W' where minpaymt_plan_group_id = 95202; "
         "update minpaymt_plans set qty_sum = 20 where minpaymt_plan_id = 95202",
         "95227:68.01", "68.01"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setup);
        exec(db.get(), "savepoint c");
        exec(db.get(), c.setup);
        minimums("2026-03-01", "95202");
        EXPECT_EQ(live("N", "95202"), c.expected);
        EXPECT_EQ(net("N", "95202"), c.net);
        EXPECT_EQ(q("select string_agg(distinct to_char(date_from, 'DD.MM') || '-' || to_char(date_to, 'DD.MM'), ' ') "
                    "from soper where oper_kind = 'N'"),
                  "01.03-31.03")
            << "one operation for the month";
        EXPECT_EQ(minimums("2026-03-01", "95202"), "0") << "a second run changes nothing";
        exec(db.get(), "rollback to savepoint c");
    }
}

TEST_F(DiscountPeriods, ARecountOfAMonthFollowsIntoItsQuarter)
{
    ASSERT_EQ(discounts("2026-03-01", "95201"), "2");
    // January's calls grow by 100 and the discount service's January is queued for a recount:
    // the quarter is 650, 65.00 over 300:350. The log lists the month recounted.
    exec(db.get(), "update soper set amount = 150.00 where oper_kind = 'U' and service_id = 95212 and date_from = '2026-01-01'; "
                   "insert into jt_rperiodic_services (date_from, date_to, service_group_id, oper_type, service_id) "
                   "values ('2026-01-01', '2026-01-31', 95201, 'R', 95219)");
    exec(db.get(), "call bvx_periodic.recalc_services(0, null)");
    EXPECT_EQ(live("D", "95201"), "95211:-30.00 95212:-35.00");
    EXPECT_EQ(lastEvent("DISCOUNTS"), "2:Перерасчет скидок за 01.2026 (группа услуг 95201): операций скидок изменено 1, "
                                      "доплат до минимального платежа 0");
    // Taking away the discounts of March takes the quarter's, booked in March, away too.
    exec(db.get(), "insert into jt_rperiodic_services (date_from, date_to, service_group_id, oper_type, service_id) "
                   "values ('2026-03-01', '2026-03-31', 95201, 'D', 95219)");
    exec(db.get(), "call bvx_periodic.recalc_services(0, null)");
    EXPECT_EQ(live("D", "95201"), "");
}

TEST_F(DiscountPeriods, APlanThatCannotBeComputedKeepsThePeriodAndSaysSo)
{
    ASSERT_EQ(discounts("2026-03-01", "95201"), "2");
    // The quarter's statistics grow, so that a run that computed anything would change them.
    const struct {
        const char *setup;
        const char *reason;
    } cases[] = {
        {"update discount_details set expression = 'x / (b - 0.9)' where discount_detail_id = 95201",
         "группа услуг 95201 за 1 квартал 2026 (план 95201: формула \"x / (b - 0.9)\": деление на ноль)"},
        {"update discount_plan_groups set private_sg_id = 95202 where discount_plan_group_id = 95201",
         "группа услуг 95201 за 1 квартал 2026 (группа планов 95201 индивидуальна для группы услуг 95202)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setup);
        exec(db.get(), "savepoint c");
        exec(db.get(), std::string(c.setup) + "; update soper set amount = 500 where service_id = 95212 "
                                              "and date_from = '2026-02-01'");
        EXPECT_EQ(discounts("2026-03-01", "95201"), "0");
        EXPECT_EQ(live("D", "95201"), "95211:-30.00 95212:-25.00");
        EXPECT_EQ(lastEvent("DISCOUNTS"),
                  std::string("1:Скидки за 03.2026 не рассчитаны для 1 групп услуг: ") + c.reason);
        exec(db.get(), "rollback to savepoint c");
    }
}

} // namespace
