// What a charge plan does to the money beyond its plain sum: the traffic it includes is taken off
// the month's rated records in time order (per type, or for the prevailing type), and given back
// when the plan no longer includes it; a conditional plan charges what its method makes of the
// month's statistics; a bandwidth plan charges its sum and the bandwidth above the base by its
// bands, and nothing when a band is missing. Over the demo, the rating, the deletes and the
// periodic run keep the shares and the statistics right.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testdb.h"

using namespace bvxtest;

namespace {

// Group 67101 has a charge service 67101 on plan 67111 (prepaid rows per test) and traffic
// services 67102 (type A) and 67103 (type B); 67104 on conditional plan 67121, 67105 on bandwidth
// plan 67131 measured by service 67106 (type W). July 2026 holds the records.
const char *kFixture = R"(
insert into currencies (currency, name) values ('RUB', 'руб.') on conflict do nothing;
insert into client_state_types (client_state_id, name, is_enable) values (1, 'Активен', 1) on conflict do nothing;
insert into service_classes (service_class, name) values ('I', 'Интернет') on conflict do nothing;
insert into accounting_types (accounting_type, name, table_name, def_period) values
  ('C', 'Периодические', 'CHARGE_PLANS', 'MM'), ('S', 'Полоса', 'CHARGE_PLANS', 'MM'), ('T', 'Трафик', null, null)
  on conflict (accounting_type) do update set table_name = excluded.table_name, def_period = excluded.def_period;
insert into value_types (value_type, name, base_conv_coeff) values ('Y', 'Мбит/с (1000)', 1000), ('Z', 'Сотни', 100)
  on conflict do nothing;
insert into service_types (service_type_id, name, service_class, accounting_type) values
  (67101, 'Абонплата', 'I', 'C'), (67102, 'Трафик входящий', 'I', 'T'), (67103, 'Трафик исходящий', 'I', 'T'),
  (67104, 'Полоса', 'I', 'S'), (67105, 'Замеры полосы', 'I', 'T');
insert into discount_methods (discount_method_id, name, discount_type) values (67101, 'По объёму', 'S');
insert into discount_methods (discount_method_id, name, discount_type, ufunc_name) values
  (67102, 'Функция', 'S', 'calc_fee');
insert into discount_details (discount_method_id, discount_func, value_from, value_to, b_value, is_vf_neq) values
  (67101, 'F', 0, 1000, 100, null), (67101, 'K', 1000, -1, 0.1, '1');
insert into clients (client_id, code, name, begin_dt, state_id) values (67101, 'К-67101', 'Ромашка', '2026-01-01', 1);
insert into client_contracts (contract_id, client_id, ident, begin_dt) values (67101, 67101, 'Д-67101', '2026-01-01');
insert into service_groups (service_group_id, contract_id, name, begin_dt, service_class) values
  (67101, 67101, 'Офис', '2026-01-01', 'I');
insert into charge_plan_groups (charge_plan_group_id, name, currency, accounting_type, period, stat_type) values
  (67101, 'Абонплата с трафиком', 'RUB', 'C', 'MM', null), (67102, 'Условная', 'RUB', 'C', 'MM', 'T'),
  (67103, 'Полоса', 'RUB', 'S', 'MM', 't');
insert into charge_plans (charge_plan_id, charge_plan_group_id, begin_dt, qty_sum, currency, prepaid_mode,
                          discount_method_id, group_func, bw_base, bw_value_type, bw_ignore_percent) values
  (67111, 67101, '2026-01-01', 300, 'RUB', 'E', null, 'S', null, null, null),
  (67121, 67102, '2026-01-01', 50, 'RUB', null, 67101, 'S', null, null, null),
  (67131, 67103, '2026-01-01', 310, 'RUB', null, null, 'S', 10, 'Y', 5);
insert into charge_service_types (charge_plan_id, service_type_id) values
  (67121, 67102), (67121, 67103), (67131, 67105);
insert into bw_tariff_tables (charge_plan_id, value_from, value_to, tariff) values
  (67131, 10, 50, 2), (67131, 50, -1, 1);
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency, table_id, qty) values
  (67101, 67101, 67101, '2026-01-01', 'RUB', 67101, null), (67102, 67101, 67102, '2026-01-01', 'RUB', null, null),
  (67103, 67101, 67103, '2026-01-01', 'RUB', null, null), (67104, 67101, 67101, '2026-01-01', 'RUB', 67102, 2),
  (67105, 67101, 67104, '2026-07-16', 'RUB', 67103, null), (67106, 67101, 67105, '2026-01-01', 'RUB', null, null);
-- Records inserted out of their time order: A three of 40 at 4.00, B two of 30 at 3.00.
insert into billing_calls (call_id, call_dt, service_id, value, rated_value, cost, currency) values
  (6710103, '2026-07-20 10:00', 67102, 40, 50, 4.00, 'RUB'), (6710101, '2026-07-05 10:00', 67102, 40, 50, 4.00, 'RUB'),
  (6710102, '2026-07-10 10:00', 67102, 40, 50, 4.00, 'RUB'), (6710202, '2026-07-12 10:00', 67103, 30, 40, 3.00, 'RUB'),
  (6710201, '2026-07-02 10:00', 67103, 30, 40, 3.00, 'RUB');
-- Bandwidth samples in kbit/s: nineteen of 30 Mbit/s and one burst of 90.
insert into billing_calls (call_dt, service_id, value, cost, currency)
select timestamp '2026-07-01' + n * interval '1 day', 67106, case when n = 7 then 90000 else 30000 end, 0, 'RUB'
  from generate_series(1, 20) n;
insert into billing_stat (service_id, call_dt, wire_id, call_qty, value_sum, cost_sum)
select service_id, date_trunc('month', call_dt), 0, count(*), sum(value), sum(cost)
  from billing_calls where service_id between 67102 and 67106 group by 1, 2;
)";

struct ChargePlanRating : ::testing::Test {
    void SetUp() override
    {
        exec(db.get(), "begin");
        exec(db.get(), kFixture);
    }
    void TearDown() override { PQclear(PQexec(db.get(), "rollback")); }
    std::string q(const std::string &sql) { return scalar(db.get(), sql); }
    std::string apply() { return q("select bvx_periodic.apply_prepaid(array[67101], array[timestamp '2026-07-01'])"); }
    // The traffic records' costs in time order, "A" then "B".
    std::string costs()
    {
        return q("select string_agg(round(cost, 2)::text, ' ' order by service_id, call_dt) from billing_calls "
                 "where service_id in (67102, 67103)");
    }
    // Services whose month statistics differ from their records' costs.
    std::string statDrift()
    {
        return q("select coalesce(string_agg(b.service_id::text, ','), '') from billing_stat b "
                 "where b.service_id between 67102 and 67106 and b.cost_sum <> (select sum(c.cost) from billing_calls c "
                 "where c.service_id = b.service_id and date_trunc('month', c.call_dt) = b.call_dt)");
    }
    std::string monthCharge(const char *service, const char *month = "2026-07-01")
    {
        return q(std::string("select coalesce(string_agg(amount::text, ','), '-') from soper where oper_kind = 'P' "
                             "and service_id = ") + service + " and date_from = '" + month + "'");
    }
    PGconnPtr db = connectTestDb();
};

TEST_F(ChargePlanRating, IncludedTrafficIsTakenOffTheMonthsRecordsInTimeOrder)
{
    // Volumes: A 100, B 20. "E" shares each type's own; "x" only the prevailing A's (120 against
    // 60); "X" also leaves B free; by the rounded value A's records measure 50 and B's 40.
    const struct {
        const char *mode;
        const char *tvalue;
        const char *expected;
    } cases[] = {
        {"E", "0", "0.00 0.00 2.00 1.00 3.00"},
        {"x", "0", "0.00 0.00 2.00 3.00 3.00"},
        {"X", "0", "0.00 0.00 2.00 0.00 0.00"},
        {"E", "1", "0.00 0.00 4.00 1.50 3.00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " use_tvalue " + c.tvalue);
        exec(db.get(), "savepoint c");
        exec(db.get(), std::string("update charge_plans set prepaid_mode = '") + c.mode + "' where charge_plan_id = 67111; "
                       "insert into prepaid_service_types (charge_plan_id, service_type_id, prepaid_value, use_tvalue) "
                       "values (67111, 67102, 100, " + c.tvalue + "), (67111, 67103, 20, " + c.tvalue + ")");
        EXPECT_NE(apply(), "0");
        EXPECT_EQ(costs(), c.expected);
        EXPECT_EQ(statDrift(), "");
        EXPECT_EQ(apply(), "0") << "a second run changes nothing";
        exec(db.get(), "rollback to savepoint c");
    }

    // Volumes in a unit: 0.5 hundreds of A; the full price stays known and comes back when the
    // plan no longer includes traffic.
    exec(db.get(), "insert into prepaid_service_types (charge_plan_id, service_type_id, prepaid_value, value_type) "
                   "values (67111, 67102, 0.5, 'Z')");
    apply();
    EXPECT_EQ(costs(), "0.00 3.00 4.00 3.00 3.00");
    EXPECT_EQ(q("select string_agg(prepaid_value::text, ' ' order by call_dt) from billing_calls "
                "where service_id = 67102"),
              "40 10.0 0");
    exec(db.get(), "delete from prepaid_service_types where charge_plan_id = 67111");
    EXPECT_EQ(apply(), "2");
    EXPECT_EQ(costs(), "4.00 4.00 4.00 3.00 3.00");
    EXPECT_EQ(statDrift(), "");
}

// Once the plan includes no traffic, its group is found only by the records covered before: in
// any month of the call, whatever the months' order.
TEST_F(ChargePlanRating, RecordsCoveredInAnyMonthOfTheCallGetTheirFullPriceBack)
{
    exec(db.get(), "insert into prepaid_service_types (charge_plan_id, service_type_id, prepaid_value) "
                   "values (67111, 67102, 100), (67111, 67103, 20)");
    EXPECT_EQ(apply(), "4");
    EXPECT_EQ(costs(), "0.00 0.00 2.00 1.00 3.00");
    exec(db.get(), "delete from prepaid_service_types where charge_plan_id = 67111");
    const std::string both = "select bvx_periodic.apply_prepaid(array[67101, 67101], "
                             "array[timestamp '2026-07-01', timestamp '2026-06-01'])";
    EXPECT_EQ(q(both), "4");
    EXPECT_EQ(costs(), "4.00 4.00 4.00 3.00 3.00");
    EXPECT_EQ(q("select sum(prepaid_value) from billing_calls where service_id in (67102, 67103)"), "0");
    EXPECT_EQ(statDrift(), "");
    EXPECT_EQ(q(both), "0") << "a second run changes nothing";
}

TEST_F(ChargePlanRating, ConditionalPlanChargesWhatItsMethodMakesOfTheMonth)
{
    // A 120 and B 60 of July: the sum 180 is under 1000 (fixed 100); with more traffic above
    // 1000 the method takes a tenth. Two of the service, so twice.
    const struct {
        const char *groupFunc;
        const char *extraA; // value added to A's statistics
        const char *expected;
    } cases[] = {
        {"S", "0", "200.00"},
        {"S", "2000", "436.00"},
        {"M", "2000", "424.00"},
        {"N", "2000", "200.00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.groupFunc) + " +" + c.extraA);
        exec(db.get(), "savepoint c");
        exec(db.get(), std::string("update charge_plans set group_func = '") + c.groupFunc
                           + "' where charge_plan_id = 67121; update billing_stat set value_sum = value_sum + "
                           + c.extraA + " where service_id = 67102");
        q("select bvx_periodic.create_month_charges('2026-07-01', 67101, 67104)");
        EXPECT_EQ(monthCharge("67104"), c.expected);
        EXPECT_EQ(q("select bvx_periodic.create_month_charges('2026-07-01', 67101, 67104)"), "0");
        exec(db.get(), "rollback to savepoint c");
    }

    // Statistics that grow after the charge was made bring it up to date while it is unbilled
    // (180 + 2000 of A: 436.00); billed, it waits for a recount.
    q("select bvx_periodic.create_month_charges('2026-07-01', 67101, 67104)");
    exec(db.get(), "update billing_stat set value_sum = value_sum + 2000 where service_id = 67102");
    EXPECT_EQ(q("select bvx_periodic.create_month_charges('2026-07-01', 67101, 67104)"), "1");
    EXPECT_EQ(monthCharge("67104"), "436.00");
    exec(db.get(), "insert into doc_types (doc_type_id, name) values (67101, 'Счет'); "
                   "insert into bills (bill_id, contract_id, service_group_id, doc_type_id, begin_date, end_date, "
                   "bill_date) values (67101, 67101, 67101, 67101, '2026-07-01', '2026-07-31', '2026-08-01'); "
                   "update soper set bill_id = 67101 where service_id = 67104; "
                   "update billing_stat set value_sum = value_sum - 2000 where service_id = 67102");
    EXPECT_EQ(q("select bvx_periodic.create_month_charges('2026-07-01', 67101, 67104)"), "0");
    EXPECT_EQ(monthCharge("67104"), "436.00");
    exec(db.get(), "delete from soper where service_id = 67104; delete from bills where bill_id = 67101");

    // A formula and a user function of the method, with the plan's parameters: the month's 180
    // gives 180 * 100 / 100 + 1 = 181 by the formula and 180 * 0.25 + 7 = 52 by the function,
    // twice each; 180 - 1000 is below zero, so nothing to pay. Each run once: a second changes
    // nothing.
    exec(db.get(), "create function bvx_discount_fn.calc_fee(x numeric, p numeric[]) returns numeric "
                   "language sql immutable as 'select x * p[1] + p[2]'");
    const struct {
        const char *setup, *expected;
    } computed[] = {
        {"update discount_details set expression = 'x * b / 100 + 1' where discount_method_id = 67101 and value_from = 0",
         "362.00"},
        {"update charge_plans set discount_method_id = 67102, discount_method_params = ' 0,25 ; 7' "
         "where charge_plan_id = 67121",
         "104.00"},
        {"update discount_details set expression = 'x - 1000' where discount_method_id = 67101 and value_from = 0",
         "0.00"},
    };
    for (const auto &c : computed) {
        SCOPED_TRACE(c.setup);
        exec(db.get(), "savepoint c");
        exec(db.get(), c.setup);
        EXPECT_EQ(q("select bvx_periodic.create_month_charges('2026-07-01', 67101, 67104)"), "1");
        EXPECT_EQ(monthCharge("67104"), c.expected);
        EXPECT_EQ(q("select bvx_periodic.create_month_charges('2026-07-01', 67101, 67104)"), "0");
        exec(db.get(), "rollback to savepoint c");
    }

    // What the method cannot compute makes no charge, and the run says why.
    const struct {
        const char *setup, *reason;
    } refused[] = {
        {"update charge_plans set discount_method_id = 67102, discount_method_params = '0.25;семь' "
         "where charge_plan_id = 67121",
         "параметр 2 не является числом: \"семь\""},
        {"update charge_plans set discount_method_id = 67102, discount_method_params = '0.25' where charge_plan_id = 67121",
         "функция \"calc_fee\" не дала значения"},
        {"update charge_plans set discount_method_id = 67102 where charge_plan_id = 67121; "
         "update discount_methods set ufunc_name = 'pg_catalog.now' where discount_method_id = 67102",
         "функции \"pg_catalog.now\" нет среди разрешённых (bvx_discount_fn)"},
        {"update discount_details set expression = 'x * p3' where discount_method_id = 67101 and value_from = 0",
         "параметр p3 не задан"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.setup);
        exec(db.get(), "savepoint c");
        exec(db.get(), c.setup);
        EXPECT_EQ(q("select bvx_periodic.create_month_charges('2026-07-01', 67101, 67104)"), "0");
        EXPECT_EQ(monthCharge("67104"), "-");
        EXPECT_EQ(q("select event_level || ':' || description from event_log where event_code = 'RPERIODIC_SRV' "
                    "order by event_log_id desc limit 1"),
                  std::string("1:Абонентская плата за 07.2026 не рассчитана по плану для 1 услуг: 67104 (план 67121: ")
                      + c.reason + ")");
        exec(db.get(), "rollback to savepoint c");
    }

    // The month still running has no statistics to charge by yet.
    EXPECT_EQ(q("select bvx_periodic.create_month_charges(date_trunc('month', localtimestamp), 67101, 67104)"), "0");
}

TEST_F(ChargePlanRating, BandwidthPlanChargesTheBandsAboveTheBaseAndNeverAMissingBand)
{
    // The service starts on 16 July: 16 of 31 days of the sum 310. With 5% of twenty samples
    // discarded the burst goes and 30 Mbit/s is measured: 20 above the base in the first band at
    // 2. Without the discard (or under one sample) 90: 40 at 2 and 40 at 1.
    const struct {
        const char *ignore;
        const char *expected;
    } cases[] = {{"5", "200.00"}, {"0", "280.00"}, {"4", "280.00"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("discard ") + c.ignore);
        exec(db.get(), "savepoint c");
        exec(db.get(), std::string("update charge_plans set bw_ignore_percent = ") + c.ignore
                           + " where charge_plan_id = 67131");
        EXPECT_EQ(q("select bvx_periodic.create_month_charges('2026-07-01', 67101, 67105)"), "1");
        EXPECT_EQ(monthCharge("67105"), c.expected);
        exec(db.get(), "rollback to savepoint c");
    }

    // Bands written past the card's rule that end below the measured bandwidth price nothing.
    exec(db.get(), "update charge_plans set bw_ignore_percent = 0 where charge_plan_id = 67131; "
                   "delete from bw_tariff_tables where charge_plan_id = 67131 and value_to = -1");
    EXPECT_EQ(q("select bvx_periodic.create_month_charges('2026-07-01', 67101, 67105)"), "0");
    EXPECT_EQ(monthCharge("67105"), "-");
    // Measured inside the bands, the same bands do price it.
    exec(db.get(), "update billing_calls set value = 40000 where service_id = 67106");
    EXPECT_EQ(q("select bvx_periodic.create_month_charges('2026-07-01', 67101, 67105)"), "1");
    EXPECT_EQ(monthCharge("67105"), "220.00");
}

// Over the demo: service 51 (group of number 4957003002, local calls at 1.50 a minute) gets a
// telephone fee on plan 4451 with 90 seconds included.
struct ChargePlanRatingDemo : ::testing::Test {
    PGconnPtr db = connectTestDb();
    std::string q(const std::string &sql) { return scalar(db.get(), sql); }
    std::string load(const std::vector<std::string> &lines)
    {
        const std::string id = q("select bvx_billing.begin_load()");
        PGresultPtr r(PQexec(db.get(), "copy bvx_billing.file_lines (raw) from stdin with (format csv, delimiter "
                                       "E'\\x01', quote E'\\x02')"));
        if (PQresultStatus(r.get()) != PGRES_COPY_IN)
            throw std::runtime_error(PQerrorMessage(db.get()));
        for (const std::string &l : lines) {
            const std::string row = l + "\n";
            PQputCopyData(db.get(), row.data(), static_cast<int>(row.size()));
        }
        PQputCopyEnd(db.get(), nullptr);
        while (PGresult *x = PQgetResult(db.get()))
            PQclear(x);
        return q("select bvx_billing.load_lines(" + id + ", 201, 'prepaid.cdr', 0, 1)");
    }
    std::string costs(const std::string &file)
    {
        return q("select string_agg(cost::text, ' ' order by call_dt) from billing_calls where file_id = " + file);
    }
    std::string statDrift()
    {
        return q("select coalesce(string_agg(b.service_id::text, ','), '') from billing_stat b "
                 "where b.service_id = 51 and b.call_dt = '2026-07-01' and b.cost_sum <> (select sum(c.cost) "
                 "from billing_calls c where c.service_id = 51 and date_trunc('month', c.call_dt) = b.call_dt)");
    }
};

TEST_F(ChargePlanRatingDemo, RatingDeletesAndThePeriodicRunKeepTheIncludedTraffic)
{
    exec(db.get(), "update prepaid_service_types set prepaid_value = 90 where charge_plan_id = 4451; "
                   "update services set table_id = 4451 where service_type_id = 201 and service_group_id = "
                   "(select service_group_id from services where service_id = 51)");
    const std::string file = load({"h", "4957003002;74951000031;2026-07-03 10:00:00;60;L",
                                   "4957003002;74951000031;2026-07-04 10:00:00;60;L",
                                   "4957003002;74951000031;2026-07-05 10:00:00;60;L"});
    EXPECT_EQ(costs(file), "0.00 0.75 1.50");
    EXPECT_EQ(statDrift(), "");

    // The first call goes: its minute passes to the calls after it.
    const std::string first = q("select min(call_id) from billing_calls where file_id = " + file);
    exec(db.get(), "call bvx_billing.queue_calls('DEL_CALLS', '{" + first + "}')");
    exec(db.get(), "call bvx_jobs.run('DEL_CALLS', 0, null, false)");
    EXPECT_EQ(costs(file), "0.00 0.75");
    EXPECT_EQ(statDrift(), "");

    // Rated again with nothing changed, the calls are left as they are.
    const std::string before = q("select string_agg(xmin::text, ',' order by call_id) from billing_calls "
                                 "where file_id = " + file);
    exec(db.get(), "call bvx_billing.queue_calls('REBILL', '"
                       + q("select array(select call_id from billing_calls where file_id = " + file + ")::text") + "')");
    exec(db.get(), "call bvx_jobs.run('REBILL', 0, null, false)");
    EXPECT_EQ(q("select string_agg(xmin::text, ',' order by call_id) from billing_calls where file_id = " + file), before);

    // The periodic run charges the fee once and leaves the shares as they are; a plan with
    // more included traffic takes effect at the next run.
    const std::string job = "insert into jt_rperiodic_services (date_from, date_to, service_group_id, oper_type) "
                            "select '2026-07-01', '2026-07-31', service_group_id, 'C' from services where service_id = 51; "
                            "call bvx_periodic.recalc_services(0, null)";
    exec(db.get(), job);
    exec(db.get(), job);
    EXPECT_EQ(q("select string_agg(o.amount::text, ',') from soper o join services s on s.service_id = o.service_id "
                "where s.table_id = 4451 and o.oper_kind = 'P' and o.date_from = '2026-07-01'"),
              "350.00");
    EXPECT_EQ(costs(file), "0.00 0.75");
    exec(db.get(), "update prepaid_service_types set prepaid_value = 18000 where charge_plan_id = 4451");
    exec(db.get(), job);
    EXPECT_EQ(costs(file), "0.00 0.00");
    EXPECT_EQ(statDrift(), "");
}

} // namespace
