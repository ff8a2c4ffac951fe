// Discount plans and minimum-payment plans as money in the service journal: a discount from the
// month's statistics spread over the discounted services and never above their charges, methods
// with formulas and user functions computed without running their text, a method that cannot be
// computed writing nothing and saying so, a minimum topped up by the shortfall only, changes
// after billing as a storno and a new operation, and the discount recount of the queue.
#include <gtest/gtest.h>

#include <string>

#include "plan_journal_fixture.h"

using namespace bvxtest;

namespace {

// Group 95101: periodic charges 300 (95111) and 50 (95113, replacing a billed and reversed 70),
// calls 120 (95112), a February charge of 999 apart; discount service 95119 on plan 95101, which
// collects both types and discounts the periodic one by a tenth of the statistics below 1000 and
// 15% from 1000. Group 95102: charges 80 (95121) and calls 15.50 (95122); minimum-payment service
// 95129 on plan 95101, 150 over both types. March 2026.
const char *kFixture = R"(
insert into service_types (service_type_id, name, service_class, accounting_type) values
  (95101, 'Абонентская плата', 'T', 'C'), (95102, 'Звонки', 'T', 'T'), (95103, 'Скидка', 'T', 'D'),
  (95104, 'Минимальный платёж', 'T', 'A');
insert into clients (client_id, code, name) values (95101, 'K95101', 'Абонент');
insert into client_contracts (contract_id, client_id, ident, begin_dt) values (95101, 95101, 'Д-95101', '2026-01-01');
insert into service_groups (service_group_id, contract_id, name, begin_dt, service_class) values
  (95101, 95101, 'Со скидкой', '2026-01-01', 'T'), (95102, 95101, 'С минимальным платежом', '2026-01-01', 'T');
insert into discount_methods (discount_method_id, name, discount_type) values (95101, 'Доля начислений', 'S');
insert into discount_details (discount_detail_id, discount_method_id, discount_func, value_from, value_to, b_value,
                              is_vt_neq) values
  (95101, 95101, 'P', 0, 1000, 10, '1'), (95102, 95101, 'P', 1000, -1, 15, '0');
insert into discount_plan_groups (discount_plan_group_id, name, currency, stat_type, period) values
  (95101, 'Скидка от начислений', 'RUB', 'S', 'MM');
insert into discount_plans (discount_plan_id, discount_plan_group_id, begin_dt, discount_method_id, group_func) values
  (95101, 95101, '2026-01-01', 95101, 'S');
insert into discount_service_types (discount_plan_id, is_disc_srv_type, service_type_id) values
  (95101, '0', 95101), (95101, '0', 95102), (95101, '1', 95101);
insert into minpaymt_plan_groups (minpaymt_plan_group_id, name, currency, stat_type, period, charge_type, calc_day) values
  (95101, 'Минимум', 'RUB', 'S', 'MM', 'M', 1);
insert into minpaymt_plans (minpaymt_plan_id, minpaymt_plan_group_id, begin_dt, qty_sum, group_func) values
  (95101, 95101, '2026-01-01', 150, 'S');
insert into minpaymt_service_types (minpaymt_plan_id, service_type_id) values (95101, 95101), (95101, 95102);
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency, table_id) values
  (95111, 95101, 95101, '2026-01-01', 'RUB', null), (95112, 95101, 95102, '2026-01-01', 'RUB', null),
  (95113, 95101, 95101, '2026-01-01', 'RUB', null), (95119, 95101, 95103, '2026-01-01', 'RUB', 95101),
  (95121, 95102, 95101, '2026-01-01', 'RUB', null), (95122, 95102, 95102, '2026-01-01', 'RUB', null),
  (95129, 95102, 95104, '2026-01-01', 'RUB', 95101);
insert into doc_types (doc_type_id, name) values (95101, 'Счет');
insert into bills (bill_id, contract_id, service_group_id, doc_type_id, begin_date, end_date, bill_date) values
  (95101, 95101, 95101, 95101, '2026-03-01', '2026-03-31', '2026-04-01');
insert into soper (soper_id, service_id, oper_dt, oper_kind, date_from, date_to, amount, bill_id) values
  (95100001, 95111, '2026-03-01', 'P', '2026-03-01', '2026-03-31', 300.00, null),
  (95100002, 95112, '2026-03-01', 'U', '2026-03-01', '2026-03-31', 120.00, null),
  (95100003, 95113, '2026-03-01', 'P', '2026-03-01', '2026-03-31', 70.00, 95101),
  (95100005, 95111, '2026-02-01', 'P', '2026-02-01', '2026-02-28', 999.00, null),
  (95100006, 95121, '2026-03-01', 'P', '2026-03-01', '2026-03-31', 80.00, null),
  (95100007, 95122, '2026-03-01', 'U', '2026-03-01', '2026-03-31', 15.50, null);
select bvx_money.storno(95100003);
insert into soper (soper_id, service_id, oper_dt, oper_kind, date_from, date_to, amount) values
  (95100004, 95113, '2026-03-01', 'P', '2026-03-01', '2026-03-31', 50.00);
-- A user function that an administrator allowed (from p1 on, p2 per cent off: what is left to
-- pay), and one that may write (never allowed).
create function bvx_discount_fn.step_discount(x numeric, p numeric[]) returns numeric
  language sql immutable as $f$ select case when x >= p[1] then x * (100 - p[2]) / 100 else x end $f$;
create function bvx_discount_fn.noisy(x numeric, p numeric[]) returns numeric
  language sql volatile as $f$ select x $f$;
)";

struct DiscountMinimumCharges : PlanJournalTest {
    DiscountMinimumCharges() : PlanJournalTest(kFixture) {}
    std::string discounts() { return q("select bvx_periodic.apply_discounts('2026-03-01', null, null)"); }
    std::string minimums() { return q("select bvx_periodic.apply_minimums('2026-03-01', null)"); }
    // The live operations of a kind in March, "service:amount" by service.
    std::string live(const char *kind)
    {
        return q(std::string("select coalesce(string_agg(service_id || ':' || amount, ' ' order by service_id), '') "
                             "from soper where oper_kind = '") + kind + "' and date_from = '2026-03-01' "
                             "and storno_of is null and storned_by is null");
    }
    std::string stornos(const char *kind)
    {
        return q(std::string("select coalesce(string_agg(service_id || ':' || amount, ' ' order by service_id), '') "
                             "from soper where oper_kind = '") + kind + "' and storno_of is not null");
    }
    // What the journal says in all of a kind's March rows (billed, reversals and live).
    std::string net(const char *kind)
    {
        return q(std::string("select coalesce(sum(amount), 0) from soper where oper_kind = '") + kind
                 + "' and oper_dt >= '2026-03-01' and oper_dt < '2026-04-01'");
    }
};

TEST_F(DiscountMinimumCharges, PercentageDiscountIsSpreadByTheSortOrder)
{
    // Statistics 300 + 120 + 50 = 470 give 47.00 over the charges 300 and 50. In proportion:
    // 40.2857 and 6.7142, the kopeck left to the larger remainder. With 600 more calls 1070 is at
    // 15%: 160.50; at exactly 1000 the second operator's 15% holds (the first excludes 1000).
    const struct {
        const char *sort;
        const char *extraCalls;
        const char *expected;
        const char *changed;
    } cases[] = {
        {"null", "0", "95111:-40.29 95113:-6.71", "2"},
        {"'A'", "0", "95113:-47.00", "1"},
        {"'D'", "0", "95111:-47.00", "1"},
        {"'Y'", "0", "95111:-23.50 95113:-23.50", "2"},
        {"null", "600", "95111:-137.57 95113:-22.93", "2"},
        {"null", "530", "95111:-128.57 95113:-21.43", "2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.sort) + " +" + c.extraCalls);
        exec(db.get(), "savepoint c");
        exec(db.get(), std::string("update discount_plans set sort_type = ") + c.sort
                           + " where discount_plan_id = 95101; update soper set amount = amount + " + c.extraCalls
                           + " where soper_id = 95100002");
        EXPECT_EQ(discounts(), c.changed);
        EXPECT_EQ(live("D"), c.expected);
        EXPECT_EQ(discounts(), "0") << "a second run changes nothing";
        EXPECT_EQ(q("select count(*) from soper where oper_kind = 'D' and (date_from <> '2026-03-01' "
                    "or service_id not in (95111, 95113))"),
                  "0")
            << "only the discounted services' March";
        exec(db.get(), "rollback to savepoint c");
    }
    // The service alone or its group gives the same; another group's service nothing.
    EXPECT_EQ(q("select bvx_periodic.apply_discounts('2026-03-01', null, 95112)"), "2");
    EXPECT_EQ(q("select bvx_periodic.apply_discounts('2026-03-01', 95101, null)"), "0");
    EXPECT_EQ(q("select bvx_periodic.apply_discounts('2026-03-01', 95102, 95112)"), "0");
    EXPECT_EQ(live("D"), "95111:-40.29 95113:-6.71");
}

TEST_F(DiscountMinimumCharges, TheSpreadTakesEveryKopeckOnceAndNoMoreThanACharge)
{
    // Worked by hand: charges are cut to kopecks first, the total rounded and capped by their sum.
    // In proportion, 10.00 over 5, 5, 5 is 3.333 each: the kopeck left goes to the first of the
    // equal remainders; 0.05 over seven equal charges gives the first five a kopeck each. By the
    // sort, equal charges keep the services' order, and what a small charge cannot take moves on.
    const struct {
        const char *total, *caps, *sort, *want;
    } cases[] = {
        {"10", "'{5,5,5}'", "null", "{3.34,3.33,3.33}"},
        {"0.05", "'{1,1,1,1,1,1,1}'", "null", "{0.01,0.01,0.01,0.01,0.01,0.00,0.00}"},
        {"47", "'{300,50}'", "null", "{40.29,6.71}"},
        {"1", "'{0.3,0.3,0.4}'", "null", "{0.30,0.30,0.40}"},
        {"10", "'{5,5,5}'", "'Y'", "{3.33,3.33,3.34}"},
        {"10", "'{1,20,3}'", "'Y'", "{1.00,6.00,3.00}"},
        {"10", "'{1,2,30}'", "'A'", "{1.00,2.00,7.00}"},
        {"10", "'{4,9,4}'", "'A'", "{4.00,2.00,4.00}"},
        {"10", "'{4,9,9}'", "'D'", "{0.00,9.00,1.00}"},
        {"100", "'{3,3,3}'", "'D'", "{3.00,3.00,3.00}"},
        {"10.005", "'{2.999,20}'", "null", "{1.30,8.71}"},
        {"10", "'[0:2]={1,2,30}'", "'A'", "{1.00,2.00,7.00}"},
        {"10", "'{null,0,-4}'", "null", "{0,0,0}"},
        {"-5", "'{5}'", "'A'", "{0}"},
        {"10", "'{}'", "null", "{}"},
        {"10", "null", "'A'", "{}"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(q(std::string("select bvx_periodic.spread_discount(") + c.total + ", " + c.caps + "::numeric[], "
                    + c.sort + ")::text"),
                  c.want)
            << c.total << " over " << c.caps << " by " << c.sort;
}

TEST_F(DiscountMinimumCharges, DiscountNeverExceedsTheChargesItLandsOn)
{
    // 150 per cent off 470 leaves less than nothing to pay, so nothing: a discount of 470, more
    // than the 350 the discounted services are charged; they come to 0, and a second discount
    // service of the group finds nothing left to take off.
    exec(db.get(), "update discount_details set discount_func = 'P', b_value = 150 where discount_method_id = 95101");
    EXPECT_EQ(discounts(), "2");
    EXPECT_EQ(live("D"), "95111:-300.00 95113:-50.00");
    exec(db.get(), "insert into services (service_id, service_group_id, service_type_id, begin_dt, currency, table_id) "
                   "values (95118, 95101, 95103, '2026-01-01', 'RUB', 95101)");
    EXPECT_EQ(discounts(), "0");
    EXPECT_EQ(q("select sum(amount) from soper where service_id in (95111, 95113) and oper_dt >= '2026-03-01' "
                "and oper_dt < '2026-04-01'"),
              "0.00");
    // A month a promotion made free (its bonus matches the 300.00) takes no discount: only the
    // other service's 50.00 is left to take off.
    exec(db.get(), "insert into soper (service_id, oper_dt, oper_kind, oper_subtype, date_from, date_to, amount) "
                   "values (95111, '2026-03-01', 'B', 'H', '2026-03-01', '2026-03-31', -300.00)");
    EXPECT_EQ(discounts(), "1");
    EXPECT_EQ(live("D"), "95113:-50.00");
    exec(db.get(), "delete from soper where oper_kind = 'B'");
    // The discount goes when its plan no longer is in force in the month.
    exec(db.get(), "update discount_plans set end_dt = '2026-02-28' where discount_plan_id = 95101");
    EXPECT_EQ(discounts(), "1");
    EXPECT_EQ(live("D"), "");
}

TEST_F(DiscountMinimumCharges, FormulasAndUserFunctionsAreComputedWithoutRunningText)
{
    // 470 leaves 470 - (470 - 400) * 0.5 = 435 to pay: 35 off, in proportion 30 and 5. The allowed function with 400;5 gives 5% of
    // 470 = 23.50; with 2,5 typed with a decimal comma 11.75.
    const struct {
        const char *setup;
        const char *expected;
    } cases[] = {
        {"update discount_details set expression = 'x - ( X - 400) * b ', b_value = 0.5 where discount_detail_id = 95101",
         "95111:-30.00 95113:-5.00"},
        {"update discount_methods set ufunc_name = 'PKG_DISCOUNTS.STEP_DISCOUNT' where discount_method_id = 95101; "
         "update discount_plans set discount_method_params = '400;5' where discount_plan_id = 95101",
         "95111:-20.14 95113:-3.36"},
        {"update discount_methods set ufunc_name = 'step_discount' where discount_method_id = 95101; "
         "update discount_plans set discount_method_params = ' 400 ; 2,5 ' where discount_plan_id = 95101",
         "95111:-10.07 95113:-1.68"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setup);
        exec(db.get(), "savepoint c");
        exec(db.get(), c.setup);
        EXPECT_EQ(discounts(), "2");
        EXPECT_EQ(live("D"), c.expected);
        EXPECT_EQ(discounts(), "0");
        exec(db.get(), "rollback to savepoint c");
    }
}

TEST_F(DiscountMinimumCharges, TheDiscountIsWhatTheMethodMakesOfXTakenFromX)
{
    // Group 95103: one fee of 350.00 (95131), x = 350. The method's value is what is left to
    // pay, never below zero; the discount is 350 less it, never below zero.
    exec(db.get(), "insert into service_groups (service_group_id, contract_id, name, begin_dt, service_class) values "
                   "(95103, 95101, 'Абонплата 350', '2026-01-01', 'T'); "
                   "insert into services (service_id, service_group_id, service_type_id, begin_dt, currency, table_id) "
                   "values (95131, 95103, 95101, '2026-01-01', 'RUB', null), "
                   "(95139, 95103, 95103, '2026-01-01', 'RUB', 95101); "
                   "insert into soper (service_id, oper_dt, oper_kind, date_from, date_to, amount) values "
                   "(95131, '2026-03-01', 'P', '2026-03-01', '2026-03-31', 350.00)");
    const struct {
        const char *func;
        const char *b;
        const char *expected; // the discount operation, "" when none
    } cases[] = {
        {"P", "10", "95131:-35.00"},    // 350 * 90 / 100 = 315 to pay
        {"P", "150", "95131:-350.00"},  // 350 * -50 / 100 = -175: nothing to pay
        {"P", "0", ""},                 // 350
        {"K", "0.8", "95131:-70.00"},   // 280
        {"K", "1.2", ""},               // 420, more than x: no discount
        {"A", "-50", "95131:-50.00"},   // 300
        {"A", "20", ""},                // 370
        {"F", "200", "95131:-150.00"},  // 200
        {"F", "500", ""},               // 500
        {"X", "300", "95131:-50.00"},   // at most 300
        {"X", "400", ""},               // 350
        {"M", "400", ""},               // at least 400
        {"M", "100", ""},               // 350
        {"C", "100", ""},               // up to 400
        {"T", "100", "95131:-50.00"},   // down to 300
        {"N", "300", "95131:-50.00"},   // 350 / 300 = 1.17 -> 300
        {"N", "100", ""},               // 3.5 -> 400
        {"T", "0.3", "95131:-0.20"},    // down to a multiple of 0.3: 349.80
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.func) + " " + c.b);
        exec(db.get(), "savepoint c");
        exec(db.get(), std::string("update discount_details set discount_func = '") + c.func + "', b_value = " + c.b
                           + " where discount_detail_id = 95101");
        q("select bvx_periodic.apply_discounts('2026-03-01', 95103, null)");
        EXPECT_EQ(live("D"), c.expected);
        EXPECT_EQ(q("select bvx_periodic.apply_discounts('2026-03-01', 95103, null)"), "0") << "a second run";
        exec(db.get(), "rollback to savepoint c");
    }
    // Formulas and user functions alike: x * 0.75 = 262.50 to pay; x - 400 below zero; 10 per
    // cent off from 300 (315.00) and from 400 (x stays: none).
    const struct {
        const char *setup;
        const char *expected;
    } computed[] = {
        {"update discount_details set expression = 'x * 0.75' where discount_detail_id = 95101", "95131:-87.50"},
        {"update discount_details set expression = 'x - 400' where discount_detail_id = 95101", "95131:-350.00"},
        {"update discount_methods set ufunc_name = 'step_discount' where discount_method_id = 95101; "
         "update discount_plans set discount_method_params = '300;10' where discount_plan_id = 95101",
         "95131:-35.00"},
        {"update discount_methods set ufunc_name = 'step_discount' where discount_method_id = 95101; "
         "update discount_plans set discount_method_params = '400;10' where discount_plan_id = 95101",
         ""},
    };
    for (const auto &c : computed) {
        SCOPED_TRACE(c.setup);
        exec(db.get(), "savepoint c");
        exec(db.get(), c.setup);
        q("select bvx_periodic.apply_discounts('2026-03-01', 95103, null)");
        EXPECT_EQ(live("D"), c.expected);
        EXPECT_EQ(q("select bvx_periodic.apply_discounts('2026-03-01', 95103, null)"), "0") << "a second run";
        exec(db.get(), "rollback to savepoint c");
    }
    // Every function of the catalogue is in the table above.
    EXPECT_EQ(q("select string_agg(discount_func, '' order by discount_func) from discount_funcs"), "ACFKMNPTX");
}

TEST_F(DiscountMinimumCharges, AMethodThatCannotBeComputedWritesNothingAndSaysSo)
{
    ASSERT_EQ(discounts(), "2");
    ASSERT_EQ(live("D"), "95111:-40.29 95113:-6.71");
    // Each time the calls grow too, so that a run that computed anything would change the
    // operations: they stay as they are and the event log names the group and why.
    const struct {
        const char *setup;
        const char *reason;
    } cases[] = {
        {"update discount_details set expression = 'x; delete from soper' where discount_method_id = 95101",
         "план 95101: формула \"x; delete from soper\": недопустимый знак \";\""},
        {"update discount_details set expression = 'x / (b - 0.1)', b_value = 0.1 where discount_method_id = 95101",
         "план 95101: формула \"x / (b - 0.1)\": деление на ноль"},
        {"update discount_methods set ufunc_name = 'pg_catalog.now' where discount_method_id = 95101",
         "план 95101: функции \"pg_catalog.now\" метода \"Доля начислений\" нет среди разрешённых (bvx_discount_fn)"},
        {"update discount_methods set ufunc_name = 'noisy' where discount_method_id = 95101",
         "план 95101: функции \"noisy\" метода \"Доля начислений\" нет среди разрешённых (bvx_discount_fn)"},
        {"update discount_methods set ufunc_name = 'step_discount' where discount_method_id = 95101; "
         "update discount_plans set discount_method_params = '400;пять' where discount_plan_id = 95101",
         "план 95101: параметр 2 не является числом: \"пять\""},
        // Operators alone, but a parameter that is no number, a function that gives no value, a
        // method of another type: never a discount made of half a method.
        {"update discount_plans set discount_method_params = '400;пять' where discount_plan_id = 95101",
         "план 95101: параметр 2 не является числом: \"пять\""},
        {"update discount_details set discount_func = 'F', b_value = null where discount_method_id = 95101",
         "план 95101: оператор метода \"Доля начислений\" с функцией \"F\" не даёт значения"},
        {"update discount_methods set discount_type = 'V' where discount_method_id = 95101",
         "план 95101: метод расчёта #95101 не найден или не \"По статистике\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setup);
        exec(db.get(), "savepoint c");
        exec(db.get(), std::string(c.setup) + "; update soper set amount = 720 where soper_id = 95100002");
        EXPECT_EQ(discounts(), "0");
        EXPECT_EQ(live("D"), "95111:-40.29 95113:-6.71");
        EXPECT_EQ(lastEvent("DISCOUNTS"),
                  std::string("1:Скидки за 03.2026 не рассчитаны для 1 групп услуг: группа услуг 95101 (") + c.reason + ")");
        exec(db.get(), "rollback to savepoint c");
    }
}

TEST_F(DiscountMinimumCharges, APlanGroupWithoutAPeriodIsComputedOverEachMonth)
{
    // "Без периода" has no period of its own: the month's run computes it over the month, as
    // the bills are made. The discount of 470 is 47.00 as for "MM" (40.29 and 6.71); the minimum
    // of 150 against 80 + 15.50 tops up 54.50. After 600 more calls the discount is 15% of 1070,
    // 160.50 (137.57 and 22.93); a second run changes nothing.
    exec(db.get(), "update discount_plan_groups set period = 'ANY'; update minpaymt_plan_groups set period = 'ANY'");
    const struct {
        const char *setup;
        const char *discount;
        const char *minimum;
    } cases[] = {
        {"select 1", "95111:-40.29 95113:-6.71", "95129:54.50"},
        {"update soper set amount = 720 where soper_id = 95100002", "95111:-137.57 95113:-22.93", "95129:54.50"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setup);
        exec(db.get(), c.setup);
        discounts();
        minimums();
        EXPECT_EQ(live("D"), c.discount);
        EXPECT_EQ(live("N"), c.minimum);
        EXPECT_EQ(discounts(), "0");
        EXPECT_EQ(minimums(), "0");
    }
    EXPECT_EQ(net("D"), "-160.50");
}

TEST_F(DiscountMinimumCharges, MinimumTopsUpTheShortfallOnly)
{
    // Charged 80 + 15.50 = 95.50 against 150: 54.50 on the minimum-payment service. "F" charges
    // 150 and takes the covered charges off, again 54.50 net. A discount of 10 lowers the charges
    // first; the largest type (80) by group_func M; two counted resources double the minimum.
    const struct {
        const char *setup;
        const char *expected;
        const char *net;
    } cases[] = {
        {"select 1", "95129:54.50", "54.50"},
        {"update minpaymt_plans set qty_sum = 90", "", "0"},
        {"update minpaymt_plans set qty_sum = 95.50", "", "0"},
        {"update minpaymt_plan_groups set charge_type = 'F'", "95121:-80.00 95122:-15.50 95129:150.00", "54.50"},
        {"insert into soper (service_id, oper_dt, oper_kind, date_from, date_to, amount) "
         "values (95121, '2026-03-01', 'D', '2026-03-01', '2026-03-31', -10.00)",
         "95129:64.50", "64.50"},
        {"update minpaymt_plans set group_func = 'M'", "95129:70.00", "70.00"},
        {"insert into wire_types (wire_type, name) values ('t', 'Телефон'), ('x', 'Другое') on conflict do nothing; "
         "insert into wire_type_states (state_id, name) values ('a', 'Активен') on conflict do nothing; "
         "insert into sources (source_id, name) values (95101, 'АТС'); "
         "insert into client_wires (service_group_id, name, source_id, wire_type, state_id, begin_dt) values "
         "(95102, '4951', 95101, 't', 'a', '2026-01-01'), (95102, '4952', 95101, 't', 'a', '2026-01-01'), "
         "(95102, '4953', 95101, 'x', 'a', '2026-01-01'), (95102, '4954', 95101, 't', 'a', '2026-03-02'); "
         "update minpaymt_plan_groups set use_wires = 1, wire_type_list = 't'",
         "95129:204.50", "204.50"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setup);
        exec(db.get(), "savepoint c");
        exec(db.get(), c.setup);
        minimums();
        EXPECT_EQ(live("N"), c.expected);
        EXPECT_EQ(net("N"), c.net);
        EXPECT_EQ(minimums(), "0") << "a second run changes nothing";
        exec(db.get(), "rollback to savepoint c");
    }

    // A top-up that is no longer due goes; the month still running is not topped up at all.
    EXPECT_EQ(minimums(), "1");
    exec(db.get(), "update minpaymt_plans set qty_sum = 50");
    EXPECT_EQ(minimums(), "1");
    EXPECT_EQ(live("N"), "");
    EXPECT_EQ(q("select bvx_periodic.apply_minimums(date_trunc('month', localtimestamp), 95102)"), "0");
    EXPECT_EQ(q("select count(*) from soper where oper_kind = 'N'"), "0");
}

// Likewise the discount of a group of one plain discount service: the charged services, what each
// is to be discounted, the plans and the reason of a method that cannot compute it come out the
// same computed with the other groups or alone (1480 at 15%: 222.00 in proportion, 190.29 and
// 31.71). A second discount service goes group by group, first by its key: a tenth of the
// periodic 350 to the largest (35.00 on 95111), then the first plan's 47.00 over what is left,
// 265 and 50 (39.54 and 7.46); so do statistics of the volume.
TEST_F(DiscountMinimumCharges, ADiscountIsTheSameComputedWithOtherGroupsOrAlone)
{
    const struct {
        const char *setup;
        const char *expected;
        bool together;
    } cases[] = {
        {"select 1", "95111:-40.29 95113:-6.71", true},
        {"update discount_plans set sort_type = 'A'", "95113:-47.00", true},
        {"update soper set amount = 1130 where soper_id = 95100002", "95111:-190.29 95113:-31.71", true},
        {"update discount_plans set end_dt = '2026-02-28'", "", true},
        {"update discount_details set expression = 'x / (b - 0.1)', b_value = 0.1 where discount_method_id = 95101", "",
         true},
        {"insert into discount_plan_groups (discount_plan_group_id, name, currency, stat_type, period) values "
         "(95102, 'Скидка 2', 'RUB', 'S', 'MM'); "
         "insert into discount_plans (discount_plan_id, discount_plan_group_id, begin_dt, discount_method_id, group_func, "
         "sort_type) values (95102, 95102, '2026-01-01', 95101, 'S', 'D'); "
         "insert into discount_service_types (discount_plan_id, is_disc_srv_type, service_type_id) values "
         "(95102, '0', 95101), (95102, '1', 95101); "
         "insert into services (service_id, service_group_id, service_type_id, begin_dt, currency, table_id) values "
         "(95118, 95101, 95103, '2026-01-01', 'RUB', 95102)",
         "95111:-74.54 95113:-7.46", false},
        {"update discount_plan_groups set stat_type = 'M'", "", false},
    };
    const std::string row = "select coalesce(string_agg(t.r, ' '), '') from (select d.sids::text || '/' || d.wants::text "
                            "|| '/' || coalesce(d.plans, '-') || '/' || coalesce(d.problem, '-') from ";
    const std::string alone = row + "bvx_periodic.group_discounts(95101, '2026-03-01', '2026-04-01', 'M') d) t(r)";
    const std::string together =
        row + "bvx_periodic.plain_discounts('{95101,95102}', '2026-03-01', '2026-04-01', 'M') d) t(r)";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setup);
        exec(db.get(), "savepoint c");
        exec(db.get(), c.setup);
        if (c.together)
            EXPECT_EQ(q(together), q(alone));
        else
            EXPECT_EQ(q(together), "");
        discounts();
        EXPECT_EQ(live("D"), c.expected);
        EXPECT_EQ(discounts(), "0") << "a second run changes nothing";
        exec(db.get(), "rollback to savepoint c");
    }
}

// The minimum of a group of one plain minimum service is computed with all such groups at once,
// the others group by group: either way the same money. A quantity or a price coefficient scales
// the minimum (2 x 150 - 95.50 = 204.50, 1.5 x 150 - 95.50 = 129.50), a plan ended before the
// month gives none; a second minimum service, or a plan group charged by job, goes group by group
// (each of two services tops up the same 54.50: neither covers the other).
TEST_F(DiscountMinimumCharges, AMinimumIsTheSameComputedWithOtherGroupsOrAlone)
{
    const struct {
        const char *setup;
        const char *expected;
        bool together;
    } cases[] = {
        {"select 1", "95129:54.50", true},
        {"update services set qty = 2 where service_id = 95129", "95129:204.50", true},
        {"update services set price_cft = 1.5 where service_id = 95129", "95129:129.50", true},
        {"update minpaymt_plans set end_dt = '2026-02-28'", "", true},
        {"update minpaymt_plans set qty_sum = 95.50", "", true},
        {"insert into services (service_id, service_group_id, service_type_id, begin_dt, currency, table_id) values "
         "(95128, 95102, 95104, '2026-01-01', 'RUB', 95101)",
         "95128:54.50 95129:54.50", false},
        {"update minpaymt_plan_groups set is_auto = 1", "95129:54.50", false},
    };
    const std::string alone = "select coalesce(string_agg(x.sid || ':' || x.amt, ' ' order by x.sid), '') || '/' || "
                              "coalesce(d.plans, '-') from bvx_periodic.group_minimums(95102, '2026-03-01', '2026-04-01', "
                              "'M') d left join lateral unnest(d.osid, d.oamt) x(sid, amt) on true group by d.plans";
    // The groups computed together, one line each ("" when none is).
    const std::string together = "select coalesce(string_agg(t.r, ' '), '') from (select coalesce(string_agg(x.sid || ':' "
                                 "|| x.amt, ' ' order by x.sid), '') || '/' || coalesce(d.plans, '-') from "
                                 "bvx_periodic.plain_minimums('{95101,95102}', '2026-03-01', '2026-04-01', 'M') d "
                                 "left join lateral unnest(d.osid, d.oamt) x(sid, amt) on true group by d.g, d.plans) t(r)";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setup);
        exec(db.get(), "savepoint c");
        exec(db.get(), c.setup);
        if (c.together)
            EXPECT_EQ(q(together), q(alone));
        else
            EXPECT_EQ(q(together), "");
        minimums();
        EXPECT_EQ(live("N"), c.expected);
        EXPECT_EQ(minimums(), "0") << "a second run changes nothing";
        exec(db.get(), "rollback to savepoint c");
    }
}

TEST_F(DiscountMinimumCharges, ChangesAfterBillingAreStornoAndANewOperation)
{
    ASSERT_EQ(discounts(), "2");
    exec(db.get(), "update soper set bill_id = 95101 where oper_kind = 'D'");
    // A fifth instead of a tenth: 94.00, 80.5714 and 13.4285, the kopeck to the larger remainder.
    exec(db.get(), "update discount_details set b_value = 20 where discount_detail_id = 95101");
    EXPECT_EQ(discounts(), "2");
    EXPECT_EQ(live("D"), "95111:-80.57 95113:-13.43");
    EXPECT_EQ(stornos("D"), "95111:40.29 95113:6.71");
    EXPECT_EQ(q("select string_agg(amount || '/' || bill_id, ' ' order by service_id) from soper "
                "where oper_kind = 'D' and storned_by is not null"),
              "-40.29/95101 -6.71/95101")
        << "the billed operations stay as billed";
    EXPECT_EQ(net("D"), "-94.00");
    EXPECT_EQ(discounts(), "0");
    // Back to a tenth before the next bill: the new operations change in place, the net moves by
    // the difference only.
    exec(db.get(), "update discount_details set b_value = 10 where discount_detail_id = 95101");
    EXPECT_EQ(discounts(), "2");
    EXPECT_EQ(net("D"), "-47.00");
    EXPECT_EQ(q("select count(*) from soper where oper_kind = 'D'"), "6");

    // The minimum after billing: 10 of discount on the charges tops up 10 more.
    ASSERT_EQ(minimums(), "1");
    exec(db.get(), "update soper set bill_id = 95101 where oper_kind = 'N'; "
                   "insert into soper (service_id, oper_dt, oper_kind, date_from, date_to, amount) "
                   "values (95121, '2026-03-01', 'D', '2026-03-01', '2026-03-31', -10.00)");
    EXPECT_EQ(minimums(), "1");
    EXPECT_EQ(live("N"), "95129:64.50");
    EXPECT_EQ(stornos("N"), "95129:-54.50");
    EXPECT_EQ(net("N"), "64.50");
    EXPECT_EQ(minimums(), "0");
}

TEST_F(DiscountMinimumCharges, TheDiscountRecountAppliesTheQueuedServicesDiscounts)
{
    // The journal of discount service 95119 queues its recount; the job's run writes the
    // discounts and the minimum top-ups of the rows' groups, and logs what it did.
    exec(db.get(), "insert into jt_rperiodic_services (date_from, date_to, service_group_id, oper_type, service_id) "
                   "values ('2026-03-01', '2026-03-31', 95101, 'R', 95119)");
    exec(db.get(), "call bvx_periodic.recalc_services(0, null)");
    EXPECT_EQ(live("D"), "95111:-40.29 95113:-6.71");
    EXPECT_EQ(lastEvent("DISCOUNTS"), "2:Перерасчет скидок за 03.2026 (группа услуг 95101): операций скидок изменено 2, "
                                      "доплат до минимального платежа 0");
    EXPECT_EQ(q("select count(*) from jt_rperiodic_services"), "0");

    exec(db.get(), "insert into jt_rperiodic_services (date_from, date_to, service_group_id, oper_type, service_id) "
                   "values ('2026-03-01', '2026-03-31', 95102, 'R', 95129)");
    exec(db.get(), "call bvx_periodic.recalc_services(0, null)");
    EXPECT_EQ(live("N"), "95129:54.50");
    EXPECT_EQ(lastEvent("DISCOUNTS"), "2:Перерасчет скидок за 03.2026 (группа услуг 95102): операций скидок изменено 0, "
                                      "доплат до минимального платежа 1");

    // Deleting the discount service's operations takes them away.
    exec(db.get(), "insert into jt_rperiodic_services (date_from, date_to, service_group_id, oper_type, service_id) "
                   "values ('2026-03-01', '2026-03-31', 95101, 'D', 95119)");
    exec(db.get(), "call bvx_periodic.recalc_services(0, null)");
    EXPECT_EQ(live("D"), "");
    EXPECT_EQ(lastEvent("DISCOUNTS"), "2:Перерасчет скидок за 03.2026 (группа услуг 95101): операций скидок изменено 2, "
                                      "доплат до минимального платежа 0");
}

} // namespace
