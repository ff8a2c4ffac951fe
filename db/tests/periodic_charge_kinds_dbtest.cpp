// The periodic charge of every period kind and charge type: each period is charged once, in the
// month that holds its first day in force, as the share of its days in force when the plan
// charges a part; daily charges add up to the month's share exactly; groups charged by job are
// charged from their calculation day on, for the months their period calculation type names.
#include <gtest/gtest.h>

#include <string>

#include "testdb.h"

using namespace bvxtest;

namespace {

// One service per group: weekly 70.00 from Sunday 1 November 2026; quarterly 900.00 from 16
// November; yearly 1200.00 (charged whole) from 1 March; daily 10.00 from 1 to 5 November;
// monthly 300.00 charged day by day (-2); monthly 300.00 by job on day 15 (current month), and
// 120.00 by job on day 15 for the month before (-1).
const char *kFixture = R"(
insert into currencies (currency, name) values ('RUB', 'руб.') on conflict do nothing;
insert into service_classes (service_class, name) values ('T', 'Телефония') on conflict do nothing;
insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing;
insert into accounting_types (accounting_type, name, table_name, def_period) values ('C', 'Периодические', 'CHARGE_PLANS', 'MM')
  on conflict (accounting_type) do update set table_name = excluded.table_name;
insert into service_types (service_type_id, name, service_class, accounting_type) values (96001, 'Плата', 'T', 'C');
insert into clients (client_id, code, name, begin_dt) values (96001, 'К-96001', 'Периоды', '2026-01-01');
insert into client_contracts (contract_id, client_id, ident, begin_dt) values (96001, 96001, 'Д-96001', '2026-01-01');
insert into service_groups (service_group_id, contract_id, name, begin_dt, service_class) values
  (96001, 96001, 'Офис', '2026-01-01', 'T');
insert into charge_plan_groups (charge_plan_group_id, name, currency, accounting_type, period, is_auto, calc_day,
                                auto_date_calc_type) values
  (96001, 'Неделя', 'RUB', 'C', 'W', 0, 1, null), (96002, 'Квартал', 'RUB', 'C', 'Q', 0, 1, null),
  (96003, 'Год', 'RUB', 'C', 'YYYY', 0, 1, null), (96004, 'День', 'RUB', 'C', 'DD', 0, 1, null),
  (96005, 'Месяц по дням', 'RUB', 'C', 'MM', 0, -2, null), (96006, 'По заданию', 'RUB', 'C', 'MM', 1, 15, 0),
  (96007, 'По заданию за прошлый', 'RUB', 'C', 'MM', 1, 15, -1);
insert into charge_plans (charge_plan_id, charge_plan_group_id, begin_dt, qty_sum, currency, can_charge_partly) values
  (96001, 96001, '2026-01-01', 70.00, 'RUB', 1), (96002, 96002, '2026-01-01', 900.00, 'RUB', 1),
  (96003, 96003, '2026-01-01', 1200.00, 'RUB', 0), (96004, 96004, '2026-01-01', 10.00, 'RUB', 1),
  (96005, 96005, '2026-01-01', 300.00, 'RUB', 1), (96006, 96006, '2026-01-01', 300.00, 'RUB', 1),
  (96007, 96007, '2026-01-01', 120.00, 'RUB', 1);
insert into services (service_id, service_group_id, service_type_id, begin_dt, end_dt, currency, table_id) values
  (96001, 96001, 96001, '2026-11-01', null, 'RUB', 96001), (96002, 96001, 96001, '2026-11-16', null, 'RUB', 96002),
  (96003, 96001, 96001, '2026-03-01', null, 'RUB', 96003), (96004, 96001, 96001, '2026-11-01', '2026-11-05', 'RUB', 96004),
  (96005, 96001, 96001, '2026-01-01', null, 'RUB', 96005), (96006, 96001, 96001, '2026-01-01', null, 'RUB', 96006),
  (96007, 96001, 96001, '2026-01-01', null, 'RUB', 96007);
)";

struct PeriodicChargeKinds : ::testing::Test {
    PGconnPtr db = connectTestDb();
    void SetUp() override
    {
        exec(db.get(), "begin");
        exec(db.get(), kFixture);
    }
    void TearDown() override { PQclear(PQexec(db.get(), "rollback")); }
    std::string q(const std::string &sql) { return scalar(db.get(), sql); }
    // A service's charges: "count sum" of those whose period starts in [from, to).
    std::string charges(long service, const char *from = "2026-01-01", const char *to = "2027-02-01")
    {
        return q("select count(*) || ' ' || coalesce(sum(amount), 0) from soper where oper_kind = 'P' and service_id = "
                 + std::to_string(service) + " and oper_dt >= '" + from + "' and oper_dt < '" + to + "'");
    }
};

} // namespace

TEST_F(PeriodicChargeKinds, EachPeriodIsChargedOnceInTheMonthOfItsFirstDayInForce)
{
    for (const char *month : {"2026-03-01", "2026-11-01", "2026-12-01"})
        q(std::string("select bvx_periodic.create_month_charges('") + month + "', 96001, null)");
    const struct {
        long service;
        const char *from, *to, *expected;
    } cases[] = {
        // Weeks from Monday: the one ending on 1 November has one day in force (10.00); four
        // whole ones; the one from 30 November belongs to November by its first day.
        {96001, "2026-11-01", "2026-12-01", "6 360.00"},
        {96001, "2026-12-01", "2027-01-01", "4 280.00"},
        // The quarter October-December has 92 days, 46 of them in force: 450.00, in November.
        {96002, "2026-11-01", "2026-12-01", "1 450.00"},
        {96002, "2026-12-01", "2027-01-01", "0 0"},
        // The year is charged whole in March, its first month in force.
        {96003, "2026-03-01", "2026-04-01", "1 1200.00"},
        {96003, "2026-11-01", "2027-01-01", "0 0"},
        // Five days of 10.00 until the service ends.
        {96004, "2026-11-01", "2026-12-01", "5 50.00"},
        // Day by day: the month's days add up to 300.00 exactly (31 days in December).
        {96005, "2026-11-01", "2026-12-01", "30 300.00"},
        {96005, "2026-12-01", "2027-01-01", "31 300.00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.service) + " from " + c.from);
        EXPECT_EQ(charges(c.service, c.from, c.to), c.expected);
    }
    for (const char *month : {"2026-03-01", "2026-11-01", "2026-12-01"})
        EXPECT_EQ(q(std::string("select bvx_periodic.create_month_charges('") + month + "', 96001, null)"), "0");
}

TEST_F(PeriodicChargeKinds, GroupsChargedByJobWaitForTheirCalculationDay)
{
    // Before day 15 nothing of the groups by job, and never a group charged at billing.
    q("select bvx_periodic.run_auto_charges('2026-11-14')");
    EXPECT_EQ(charges(96006), "0 0");
    EXPECT_EQ(charges(96007), "0 0");
    EXPECT_EQ(charges(96001), "0 0");
    // On day 15: the running month for one group, the month before for the other.
    q("select bvx_periodic.run_auto_charges('2026-11-15')");
    EXPECT_EQ(charges(96006, "2026-11-01", "2026-12-01"), "1 300.00");
    EXPECT_EQ(charges(96007, "2026-10-01", "2026-11-01"), "1 120.00");
    EXPECT_EQ(charges(96007, "2026-11-01", "2026-12-01"), "0 0");
    EXPECT_EQ(q("select bvx_periodic.run_auto_charges('2026-11-16')"), "0");
    // Billing then makes what the job did not (the groups charged at billing), not those twice.
    q("select bvx_periodic.create_month_charges('2026-11-01', 96001, null)");
    EXPECT_EQ(charges(96006, "2026-11-01", "2026-12-01"), "1 300.00");
    EXPECT_EQ(charges(96005, "2026-11-01", "2026-12-01"), "30 300.00");
}

TEST_F(PeriodicChargeKinds, ADailyGroupChargedByJobHasItsDaysUpToTheJobsDayEachOnce)
{
    // 10.00 a day by job from 1 November, one plan all month; the same with a lock on the 5th.
    exec(db.get(), "insert into charge_plan_groups (charge_plan_group_id, name, currency, accounting_type, period, is_auto, "
                   "calc_day, auto_date_calc_type) values (96008, 'День по заданию', 'RUB', 'C', 'DD', 1, 1, 0); "
                   "insert into charge_plans (charge_plan_id, charge_plan_group_id, begin_dt, qty_sum, currency, "
                   "can_charge_partly) values (96008, 96008, '2026-01-01', 10.00, 'RUB', 1); "
                   "insert into services (service_id, service_group_id, service_type_id, begin_dt, currency, table_id) values "
                   "(96008, 96001, 96001, '2026-11-01', 'RUB', 96008), (96009, 96001, 96001, '2026-11-01', 'RUB', 96008); "
                   "insert into locked_services (service_id, begin_dt, end_dt) values (96009, '2026-11-05', '2026-11-05 23:59:59')");
    q("select bvx_periodic.run_auto_charges('2026-11-10')");
    EXPECT_EQ(charges(96008, "2026-11-01", "2026-12-01"), "10 100.00");
    EXPECT_EQ(charges(96009, "2026-11-01", "2026-12-01"), "9 90.00");
    EXPECT_EQ(q("select bvx_periodic.run_auto_charges('2026-11-10')"), "0") << "a second run the same day";
    // Two days on: only the two new days of each.
    EXPECT_EQ(q("select bvx_periodic.run_auto_charges('2026-11-12')"), "4");
    EXPECT_EQ(charges(96008, "2026-11-01", "2026-12-01"), "12 120.00");
    EXPECT_EQ(charges(96009, "2026-11-01", "2026-12-01"), "11 110.00");
    // Billing the month makes the rest of its days, never one twice.
    q("select bvx_periodic.create_month_charges('2026-11-01', 96001, null)");
    EXPECT_EQ(charges(96008, "2026-11-01", "2026-12-01"), "30 300.00");
    EXPECT_EQ(charges(96009, "2026-11-01", "2026-12-01"), "29 290.00");
    EXPECT_EQ(q("select count(*) from (select service_id, date_from from soper where oper_kind = 'P' and service_id in "
                "(96008, 96009) group by 1, 2 having count(*) > 1) d"),
              "0");
    EXPECT_EQ(q("select bvx_periodic.create_month_charges('2026-11-01', 96001, null)"), "0") << "a second run";
}

TEST_F(PeriodicChargeKinds, APlanThatChangesInsideTheMonthChargesEachDayAtItsOwnPlan)
{
    // 300.00 until 15 November, 600.00 from the 16th: 15 days of each, 150.00 + 300.00. A plan
    // that charges no part takes the plan of the month's first day for the whole month.
    exec(db.get(), "insert into charge_plans (charge_plan_id, charge_plan_group_id, begin_dt, qty_sum, currency, "
                   "can_charge_partly) values (96011, 96006, '2026-11-16', 600.00, 'RUB', 1), "
                   "(96012, 96007, '2026-11-16', 600.00, 'RUB', 0)");
    exec(db.get(), "update charge_plans set can_charge_partly = 0 where charge_plan_id = 96007");
    q("select bvx_periodic.create_month_charges('2026-11-01', 96001, null)");
    EXPECT_EQ(charges(96006, "2026-11-01", "2026-12-01"), "1 450.00");
    EXPECT_EQ(charges(96007, "2026-11-01", "2026-12-01"), "1 120.00");
    // A plan that ends on the 20th with none after it: 20 days of 300.00.
    exec(db.get(), "delete from charge_plans where charge_plan_id = 96011; "
                   "update charge_plans set end_dt = '2026-12-20' where charge_plan_id = 96006");
    q("select bvx_periodic.create_month_charges('2026-12-01', 96001, 96006)");
    EXPECT_EQ(charges(96006, "2026-12-01", "2027-01-01"), "1 193.55");
}

TEST_F(PeriodicChargeKinds, ADailyChargeTakesEachDaysPlan)
{
    // Daily 10.00 from 1 to 5 November (96004) and 300.00 a month charged day by day (96005),
    // against plans that change, end or begin around their days.
    const struct {
        const char *setup;
        const char *daily, *byDay; // "count sum" of November's charges of 96004 and 96005
    } cases[] = {
        // A plan only after the service's days changes none of them.
        {"insert into charge_plans (charge_plan_id, charge_plan_group_id, begin_dt, qty_sum, currency, can_charge_partly) "
         "values (96021, 96004, '2026-11-06', 99.00, 'RUB', 1), (96022, 96005, '2026-12-01', 999.00, 'RUB', 1)",
         "5 50.00", "30 300.00"},
        // 20.00 a day from the 3rd: 2 x 10.00 + 3 x 20.00; 600.00 a month from the 21st: 20 days
        // of the running share of 300.00 (200.00), then 10 of 600.00 (20.00 each).
        {"insert into charge_plans (charge_plan_id, charge_plan_group_id, begin_dt, qty_sum, currency, can_charge_partly) "
         "values (96021, 96004, '2026-11-03', 20.00, 'RUB', 1), (96022, 96005, '2026-11-21', 600.00, 'RUB', 1)",
         "5 80.00", "30 400.00"},
        // Plans ending on the 2nd and on the 20th with none after: only the days they cover.
        {"update charge_plans set end_dt = '2026-11-02' where charge_plan_id = 96004; "
         "update charge_plans set end_dt = '2026-11-20' where charge_plan_id = 96005",
         "2 20.00", "20 200.00"},
        // A plan from the 4th that ends on the 4th, inside the one of the whole month: the newer one that day.
        {"insert into charge_plans (charge_plan_id, charge_plan_group_id, begin_dt, end_dt, qty_sum, currency, "
         "can_charge_partly) values (96021, 96004, '2026-11-04', '2026-11-04', 0.50, 'RUB', 1)",
         "5 40.50", "30 300.00"},
        // Locked on the 2nd: the other days count on, a month of 100.00 by the running share of
        // its 30 days taking 29 shares (96.67), never the 30th less the 2nd's (96.66).
        {"update charge_plans set qty_sum = 100.00 where charge_plan_id = 96005; "
         "insert into locked_services (service_id, begin_dt, end_dt) values "
         "(96004, '2026-11-02', '2026-11-02 23:59:59'), (96005, '2026-11-02', '2026-11-02 23:59:59')",
         "4 40.00", "29 96.67"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setup);
        exec(db.get(), "savepoint c");
        exec(db.get(), c.setup);
        q("select bvx_periodic.create_month_charges('2026-11-01', 96001, null)");
        EXPECT_EQ(charges(96004, "2026-11-01", "2026-12-01"), c.daily);
        EXPECT_EQ(charges(96005, "2026-11-01", "2026-12-01"), c.byDay);
        EXPECT_EQ(q("select bvx_periodic.create_month_charges('2026-11-01', 96001, null)"), "0") << "a second run";
        exec(db.get(), "rollback to savepoint c");
    }
}

TEST_F(PeriodicChargeKinds, AServiceWithoutAPlanTakesItFromItsGroupsPackageOrACombinedPackagesMember)
{
    // The group is on combined package 96001, whose member 96002 has a detail for the type: its
    // group 96008 (200.00). A service naming its own plan keeps it; with the subscription
    // discount on the detail, the subscription of the group's package halves the price.
    exec(db.get(), R"(
insert into service_types (service_type_id, name, service_class, accounting_type) values (96002, 'Плата пакета', 'T', 'C');
insert into charge_plan_groups (charge_plan_group_id, name, currency, accounting_type, period) values
  (96008, 'Пакетная', 'RUB', 'C', 'MM');
insert into charge_plans (charge_plan_id, charge_plan_group_id, begin_dt, qty_sum, currency) values
  (96008, 96008, '2026-01-01', 200.00, 'RUB');
insert into tariff_packages (tariff_package_id, name, is_union) values (96001, 'Комбинированный', 1), (96002, 'Участник', 0);
insert into tariff_package_contents (tariff_package_id, inc_tariff_package_id, begin_dt) values (96001, 96002, '2026-01-01');
insert into tariff_package_details (tariff_package_detail_id, tariff_package_id, accounting_type, service_type_id, table_id)
  values (96001, 96002, 'C', 96002, 96008);
insert into service_group_packages (service_group_id, tariff_package_id, begin_dt) values (96001, 96001, '2026-01-01');
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency, table_id) values
  (96008, 96001, 96002, '2026-01-01', 'RUB', null), (96009, 96001, 96002, '2026-01-01', 'RUB', 96006);
)");
    q("select bvx_periodic.create_month_charges('2026-11-01', 96001, 96008)");
    q("select bvx_periodic.create_month_charges('2026-11-01', 96001, 96009)");
    EXPECT_EQ(charges(96008, "2026-11-01", "2026-12-01"), "1 200.00");
    EXPECT_EQ(charges(96009, "2026-11-01", "2026-12-01"), "1 300.00");
    EXPECT_EQ(q("select bvx_periodic.plan_of(96008, '2026-11-10')"), "96008");
    exec(db.get(), "insert into abonement_types (abonement_type_id, name, coeff, tariff_package_id) "
                   "values (96001, 'Полгода', 0.5, 96001); "
                   "update tariff_package_details set apply_discount = 1 where tariff_package_detail_id = 96001");
    q("select bvx_periodic.create_month_charges('2026-12-01', 96001, 96008)");
    EXPECT_EQ(charges(96008, "2026-12-01", "2027-01-01"), "1 100.00");
    EXPECT_EQ(q("select bvx_periodic.service_price(96008, '2026-12-10')"), "100.000");
}

TEST_F(PeriodicChargeKinds, AnUnbilledChargeFollowsItsServiceAndABilledOneWaitsForTheRecount)
{
    q("select bvx_periodic.create_month_charges('2026-11-01', 96001, 96006)");
    EXPECT_EQ(charges(96006, "2026-11-01", "2026-12-01"), "1 300.00");
    // Closed on the 10th: ten days of thirty; switched off: no charge at all.
    exec(db.get(), "update services set end_dt = '2026-11-10' where service_id = 96006");
    EXPECT_EQ(q("select bvx_periodic.create_month_charges('2026-11-01', 96001, 96006)"), "1");
    EXPECT_EQ(charges(96006, "2026-11-01", "2026-12-01"), "1 100.00");
    exec(db.get(), "update services set is_active = 0 where service_id = 96006");
    q("select bvx_periodic.create_month_charges('2026-11-01', 96001, 96006)");
    EXPECT_EQ(charges(96006, "2026-11-01", "2026-12-01"), "0 0");
    // Billed, the charge stays until a recount reverses it.
    exec(db.get(), "update services set is_active = 1, end_dt = null where service_id = 96006");
    q("select bvx_periodic.create_month_charges('2026-11-01', 96001, 96006)");
    exec(db.get(), "insert into doc_types (doc_type_id, name) values (96001, 'Счет'); "
                   "insert into bills (bill_id, client_id, contract_id, service_group_id, doc_type_id, begin_date, end_date, "
                   "bill_date, total_sum) values (96001, 96001, 96001, 96001, 96001, '2026-11-01', '2026-11-30', "
                   "'2026-12-01', 300); update soper set bill_id = 96001 where service_id = 96006");
    exec(db.get(), "update services set end_dt = '2026-11-10' where service_id = 96006");
    EXPECT_EQ(q("select bvx_periodic.create_month_charges('2026-11-01', 96001, 96006)"), "0");
    exec(db.get(), "insert into jt_rperiodic_services (date_from, date_to, service_id, oper_type) "
                   "values ('2026-11-01', '2026-11-30', 96006, 'R')");
    exec(db.get(), "call bvx_periodic.recalc_services(0, null)");
    EXPECT_EQ(q("select string_agg(amount::text, ' ' order by soper_id) from soper where service_id = 96006"),
              "300.00 -300.00 100.00");
}

TEST_F(PeriodicChargeKinds, AQuarterChargedByJobIsMadeOnItsCalculationDayOfItsFirstMonthInForce)
{
    // Quarterly 900.00 by job on day 10: for the running month (96021, 96022) and for the month
    // before (96023). 96021 holds the whole quarter October-December; 96022 begins on 16
    // November, 46 of the quarter's 92 days: 450.00; 96023 holds the quarter from 1 January.
    exec(db.get(), R"(
insert into charge_plan_groups (charge_plan_group_id, name, currency, accounting_type, period, is_auto, calc_day,
                                auto_date_calc_type) values
  (96021, 'Квартал по заданию', 'RUB', 'C', 'Q', 1, 10, 0), (96023, 'Квартал за прошлый', 'RUB', 'C', 'Q', 1, 10, -1);
insert into charge_plans (charge_plan_id, charge_plan_group_id, begin_dt, qty_sum, currency, can_charge_partly) values
  (96021, 96021, '2026-01-01', 900.00, 'RUB', 1), (96023, 96023, '2026-01-01', 900.00, 'RUB', 1);
insert into services (service_id, service_group_id, service_type_id, begin_dt, end_dt, currency, table_id) values
  (96021, 96001, 96001, '2026-10-01', null, 'RUB', 96021), (96022, 96001, 96001, '2026-11-16', null, 'RUB', 96021),
  (96023, 96001, 96001, '2026-10-01', null, 'RUB', 96023);
)");
    const struct {
        const char *day;
        const char *s21, *s22, *s23;
    } steps[] = {
        {"2026-10-09", "0 0", "0 0", "0 0"},
        {"2026-10-10", "1 900.00", "0 0", "0 0"},
        // The month before's quarter is October's, made on November's day 10.
        {"2026-11-09", "1 900.00", "0 0", "0 0"},
        {"2026-11-10", "1 900.00", "0 0", "1 900.00"},
        // Its first day in force has not come on the 15th.
        {"2026-11-15", "1 900.00", "0 0", "1 900.00"},
        {"2026-11-16", "1 900.00", "1 450.00", "1 900.00"},
        // December starts no quarter; the next one is January's.
        {"2026-12-31", "1 900.00", "1 450.00", "1 900.00"},
        {"2027-01-09", "1 900.00", "1 450.00", "1 900.00"},
        {"2027-01-10", "2 1800.00", "2 1350.00", "1 900.00"},
        {"2027-02-10", "2 1800.00", "2 1350.00", "2 1800.00"},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.day);
        q(std::string("select bvx_periodic.run_auto_charges('") + s.day + "')");
        EXPECT_EQ(charges(96021, "2026-01-01", "2027-03-01"), s.s21);
        EXPECT_EQ(charges(96022, "2026-01-01", "2027-03-01"), s.s22);
        EXPECT_EQ(charges(96023, "2026-01-01", "2027-03-01"), s.s23);
        EXPECT_EQ(q(std::string("select bvx_periodic.run_auto_charges('") + s.day + "')"), "0")
            << "a second run changes nothing";
    }
    EXPECT_EQ(q("select string_agg(to_char(date_from, 'DD.MM') || '-' || to_char(date_to, 'DD.MM.YYYY') || ' ' || amount, "
                "', ' order by date_from) from soper where service_id = 96022"),
              "01.10-31.12.2026 450.00, 01.01-31.03.2027 900.00");
}
