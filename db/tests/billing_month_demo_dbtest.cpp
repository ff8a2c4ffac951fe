// A billing month end to end over the demo's exchange source: a usage file is loaded and rated,
// the month's jobs write the service journal, the bill run makes the document and the account
// is charged; each amount worked out by hand below. A second run of every job changes nothing; a
// recount after billing leaves the balance as it was; a price change after billing moves the
// account by the difference, once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testdb.h"

using namespace bvxtest;

namespace {

// Client 97001 with account 97001 and service group 97001 on the demo source 201 (number
// 4957009701): a phone service on tariff plan 97001 (zone 4301 at 1.50 a minute, zone 4703 at
// 5.00, by the second), a monthly charge of 300.00 whose plan comes from the group's package
// (the service names no plan), a one-off connection charge of 500.00 from 10 November 2026, and a
// charge service that is switched off (is_active 0), which gets nothing. Document type 97001
// (VAT 20 % included) with the client's own entry group: "Связь" for the calls, "Абонентская
// плата" for the periodic and one-off charges.
const char *kFixture = R"(
insert into service_types (service_type_id, name, service_class, accounting_type) values
  (97001, 'Телефония (месяц)', 'T', 'T'), (97002, 'Абонплата (месяц)', 'T', 'C'), (97003, 'Подключение (месяц)', 'T', 'O');
insert into clients (client_id, code, name, begin_dt) values (97001, 'К-97001', 'Месяц', '2026-01-01');
insert into client_contracts (contract_id, client_id, ident, begin_dt) values (97001, 97001, 'Д-97001', '2026-01-01');
insert into accounts (account_id, client_id, contract_id, currency) values (97001, 97001, 97001, 'RUB');
insert into service_groups (service_group_id, contract_id, name, begin_dt, account_id, service_class) values
  (97001, 97001, 'Офис', '2026-01-01', 97001, 'T');
insert into client_wires (wire_id, name, source_id, service_group_id, wire_type, begin_dt, state_id) values
  (97001, '4957009701', 201, 97001, 'P', '2026-01-01', 'A');
insert into tariff_plans (tariff_plan_id, name, service_class, currency, zone_group_id, round_len, tariff_units_qty,
                          begin_dt, is_active) values
  (97001, 'Город (месяц)', 'T', 'RUB', 4301, 2, 60, '2026-01-01', 1);
insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, day_group_id, qty_units, start_dt, time_start,
                           time_end, is_active, no_tariff) values
  (97001, 97001, 4301, 4701, 1.50, '2026-01-01', '0000', '2400', 1, 0),
  (97002, 97001, 4703, 4701, 5.00, '2026-01-01', '0000', '2400', 1, 0);
insert into tariff_plan_groups (tariff_plan_group_id, name, currency, service_class) values
  (97001, 'Город (месяц)', 'RUB', 'T');
insert into tariff_groups (tariff_plan_group_id, tariff_plan_id, begin_dt) values (97001, 97001, '2026-01-01');
insert into charge_plan_groups (charge_plan_group_id, name, currency, accounting_type, period) values
  (97001, 'Абонплата (месяц)', 'RUB', 'C', 'MM'), (97002, 'Подключение (месяц)', 'RUB', 'O', 'ANY');
insert into charge_plans (charge_plan_id, charge_plan_group_id, begin_dt, qty_sum, currency) values
  (97001, 97001, '2026-01-01', 300.00, 'RUB'), (97002, 97002, '2026-01-01', 500.00, 'RUB');
insert into tariff_packages (tariff_package_id, name) values (97001, 'Пакет (месяц)');
insert into tariff_package_details (tariff_package_id, accounting_type, service_type_id, table_id) values
  (97001, 'C', 97002, 97001);
insert into service_group_packages (service_group_id, tariff_package_id, begin_dt) values (97001, 97001, '2026-01-01');
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency, table_id, is_active) values
  (97011, 97001, 97001, '2026-01-01', 'RUB', 97001, 1), (97012, 97001, 97002, '2026-01-01', 'RUB', null, 1),
  (97013, 97001, 97003, '2026-11-10', 'RUB', 97002, 1), (97014, 97001, 97002, '2026-01-01', 'RUB', 97001, 0);
insert into doc_types (doc_type_id, name, nds_usage, nds_rate, remake_keeps_number) values (97001, 'Счет (месяц)', 1, 20, 1);
insert into bill_entry_types (bill_entry_type_id, name) values (97001, 'Связь'), (97002, 'Абонентская плата');
insert into doc_entry_groups (doc_entry_group_id, doc_type_id, client_id) values (97001, 97001, 97001);
insert into doc_entry_types (doc_entry_group_id, entry_type_id, sort_order) values (97001, 97001, 1), (97001, 97002, 2);
insert into doc_entry_type_details (doc_entry_group_id, entry_type_id, service_type_id) values
  (97001, 97001, 97001), (97001, 97002, 97002), (97001, 97002, 97003);
)";

// Beside the calls (11.25) and the charges (300.00 + 500.00): a discount service takes a
// tenth of the month's periodic charge of type 97002 (-30.00, on the charged service); a
// promotion credits 100.00 on it (-100.00); a minimum payment of 50.00 over the calls tops up
// 38.75; and the agent's group 97002, priced at the same plan, gets an agency fee of 11.25
// for the calls of group 97001.
const char *kEveryKindOfMoney = R"(
insert into stat_types (stat_type, name) values ('S', 'Сумма начислений') on conflict do nothing;
insert into service_types (service_type_id, name, service_class, accounting_type) values
  (97004, 'Скидка (месяц)', 'T', 'D'), (97005, 'Минимальный платёж (месяц)', 'T', 'A');
insert into discount_methods (discount_method_id, name, discount_type) values (97001, 'Десятая часть', 'S');
insert into discount_details (discount_detail_id, discount_method_id, discount_func, value_from, value_to, b_value, is_vt_neq)
  values (97001, 97001, 'P', 0, -1, 10, '1');
insert into discount_plan_groups (discount_plan_group_id, name, currency, stat_type, period) values
  (97001, 'Скидка (месяц)', 'RUB', 'S', 'MM');
insert into discount_plans (discount_plan_id, discount_plan_group_id, begin_dt, discount_method_id, group_func) values
  (97001, 97001, '2026-01-01', 97001, 'S');
insert into discount_service_types (discount_plan_id, is_disc_srv_type, service_type_id) values
  (97001, '0', 97002), (97001, '1', 97002);
insert into minpaymt_plan_groups (minpaymt_plan_group_id, name, currency, stat_type, period, charge_type, calc_day) values
  (97001, 'Минимум (месяц)', 'RUB', 'S', 'MM', 'M', 1);
insert into minpaymt_plans (minpaymt_plan_id, minpaymt_plan_group_id, begin_dt, qty_sum, group_func) values
  (97001, 97001, '2026-01-01', 50, 'S');
insert into minpaymt_service_types (minpaymt_plan_id, service_type_id) values (97001, 97001);
insert into ads_actions (ads_action_id, name, begin_dt, end_dt, bonus_type, bonus_qty_units, bonus_currency) values
  (97001, 'Сто рублей (месяц)', '2026-11-01', '2026-11-30', 'C', 100, 'RUB');
insert into service_groups (service_group_id, contract_id, name, begin_dt, account_id, service_class) values
  (97002, 97001, 'Агент', '2026-01-01', 97001, 'T');
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency, table_id, is_active) values
  (97015, 97001, 97004, '2026-01-01', 'RUB', 97001, 1), (97016, 97001, 97005, '2026-01-01', 'RUB', 97001, 1),
  (97021, 97002, 97001, '2026-01-01', 'RUB', 97001, 1);
insert into service_bonuses (service_bonus_id, service_id, ads_action_id, qty_units, rest_units, begin_dt, expire_dt)
  values (97001, 97012, 97001, 100, 100, '2026-11-05', null);
insert into doc_entry_type_details (doc_entry_group_id, entry_type_id, service_type_id) values (97001, 97001, 97005);
)";

// November's calls of the number: 120 s local (3.00), 90 s to St Petersburg (7.50), 30 s local
// (0.75); one to a number no zone prices stays unknown and never becomes money.
const std::vector<std::string> kCalls = {
    "wire;phone;call_dt;duration;type",
    "4957009701;74951234567;2026-11-02 09:00:00;120;L",
    "4957009701;78121234567;2026-11-04 12:00:00;90;L",
    "4957009701;74959876543;2026-11-20 15:00:00;30;L",
    "4957009701;19999999999;2026-11-21 15:00:00;30;L",
};

struct BillingMonth : ::testing::Test {
    PGconnPtr db = connectTestDb();
    void SetUp() override
    {
        exec(db.get(), "begin");
        exec(db.get(), kFixture);
        // The spans its services noted, while they had no calls yet.
        ASSERT_EQ(q("select auto_rebill.expand_spans('T')"), "0");
    }
    void TearDown() override { PQclear(PQexec(db.get(), "rollback")); }
    std::string q(const std::string &sql) { return scalar(db.get(), sql); }

    std::string load(const std::vector<std::string> &calls = kCalls, const std::string &file = "month-97001.cdr")
    {
        const std::string id = q("select bvx_billing.begin_load()");
        PGresultPtr r(PQexec(db.get(), "copy bvx_billing.file_lines (raw) from stdin with (format csv, "
                                       "delimiter E'\\x01', quote E'\\x02')"));
        if (PQresultStatus(r.get()) != PGRES_COPY_IN)
            throw std::runtime_error(PQerrorMessage(db.get()));
        for (const std::string &l : calls) {
            const std::string row = l + "\n";
            PQputCopyData(db.get(), row.data(), static_cast<int>(row.size()));
        }
        PQputCopyEnd(db.get(), nullptr);
        while (PGresult *x = PQgetResult(db.get()))
            PQclear(x);
        return q("select bvx_billing.load_lines(" + id + ", 201, '" + file + "', 0, 1)");
    }
    // Every step of the month's job, "step:changed" in its order.
    std::string runMonth()
    {
        return q("select string_agg(step || ':' || changed, ' ') from bvx_periodic.run_month('2026-11-01', 97001)");
    }
    // The November bill run of the client; the ids it made ("" when none).
    std::string bill()
    {
        return q("call bvx_make_bill.make_bill(97001, null, null, 97001, '2026-11-01', '2026-11-30', '2026-12-01', "
                 "null, 'all', 0)");
    }
    // The account's balance as cached and as its journal adds up, "cached/journal".
    std::string balance()
    {
        return q("select a.balance || '/' || coalesce((select sum(j.qty_sum) from joper j where j.account_id = 97001), 0) "
                 "from accounts a where a.account_id = 97001");
    }
    // The journal of the group's services: "service kind amount" per live or reversing row.
    std::string journal()
    {
        return q("select string_agg(service_id || ' ' || oper_kind || ' ' || amount || case when storno_of is not null "
                 "then ' storno' else '' end || case when bill_id is null then '' else ' billed' end, ', ' "
                 "order by service_id, oper_kind, soper_id) from soper where service_id between 97011 and 97019");
    }
    // The lines of the client's documents, "bill-order entry amount vat".
    std::string lines()
    {
        return q("select string_agg(b.rn || ' ' || e.name || ' ' || e.amount || ' ' || e.nds_sum, ', ' "
                 "order by b.rn, e.sort_order) "
                 "from (select bill_id, row_number() over (order by bill_id) rn from bills where client_id = 97001) b "
                 "join doc_entries e on e.bill_id = b.bill_id");
    }
};

} // namespace

TEST_F(BillingMonth, UsageAndPlansBecomeOneDocumentAndOneDebitOnce)
{
    load();
    EXPECT_EQ(q("select string_agg(cost::text, ' ' order by call_dt) from billing_calls where service_id = 97011"),
              "3.00 7.50 0.75");
    EXPECT_EQ(q("select count(*) from unknown_calls where wire = '4957009701'"), "1");

    // Periodic: the package's monthly plan (300.00) and the one-off (500.00, once, in its month);
    // the service that is off gets none. Usage: 3.00 + 7.50 + 0.75 = 11.25 in one operation.
    EXPECT_EQ(runMonth(), "periodic:2 usage:1 bonuses:0 discounts:0 minimums:0");
    EXPECT_EQ(journal(), "97011 U 11.25, 97012 P 300.00, 97013 P 500.00");
    EXPECT_EQ(q("select value_sum || '/' || tvalue_sum || '/' || cnt_sum from soper where service_id = 97011"),
              "240/240/3");
    EXPECT_EQ(runMonth(), "periodic:0 usage:0 bonuses:0 discounts:0 minimums:0");
    // The one-off charge is not made again in the next month.
    EXPECT_EQ(q("select bvx_periodic.create_month_charges('2026-12-01', 97001, 97013)"), "0");

    // One document: the calls' line and the charges' line, VAT included (11.25 * 20/120 = 1.88,
    // 800.00 * 20/120 = 133.33); the account is charged 811.25 once.
    EXPECT_NE(bill(), "");
    EXPECT_EQ(lines(), "1 Связь 11.25 1.88, 1 Абонентская плата 800.00 133.33");
    EXPECT_EQ(balance(), "-811.25/-811.25");
    EXPECT_EQ(bill(), "");
    EXPECT_EQ(runMonth(), "periodic:0 usage:0 bonuses:0 discounts:0 minimums:0");
    EXPECT_EQ(balance(), "-811.25/-811.25");
}

TEST_F(BillingMonth, ARecountAfterBillingChangesOnlyWhatReallyChanged)
{
    load();
    runMonth();
    bill();
    // A recount of the month that finds the same charges leaves the billed ones as they are.
    exec(db.get(), "insert into jt_rperiodic_services (date_from, date_to, service_group_id, oper_type) "
                   "values ('2026-11-01', '2026-11-30', 97001, 'R')");
    exec(db.get(), "call bvx_periodic.recalc_services(0, null)");
    EXPECT_EQ(journal(), "97011 U 11.25 billed, 97012 P 300.00 billed, 97013 P 500.00 billed");
    EXPECT_EQ(bill(), "");
    EXPECT_EQ(balance(), "-811.25/-811.25");

    // The monthly plan's sum goes up to 330.00 from November: the recount reverses the billed
    // 300.00 and charges 330.00; the next bill carries +30.00 and nothing else.
    exec(db.get(), "update charge_plans set qty_sum = 330.00 where charge_plan_id = 97001");
    exec(db.get(), "insert into jt_rperiodic_services (date_from, date_to, service_group_id, oper_type) "
                   "values ('2026-11-01', '2026-11-30', 97001, 'R')");
    exec(db.get(), "call bvx_periodic.recalc_services(0, null)");
    EXPECT_EQ(journal(), "97011 U 11.25 billed, 97012 P 300.00 billed, 97012 P -300.00 storno, 97012 P 330.00, "
                         "97013 P 500.00 billed");
    EXPECT_EQ(runMonth(), "periodic:0 usage:0 bonuses:0 discounts:0 minimums:0");
    EXPECT_NE(bill(), "");
    EXPECT_EQ(lines(), "1 Связь 11.25 1.88, 1 Абонентская плата 800.00 133.33, 2 Абонентская плата 30.00 5.00");
    EXPECT_EQ(balance(), "-841.25/-841.25");
    EXPECT_EQ(bill(), "");

    // The connection is called off: its service is switched off and the month's charges deleted
    // after billing, which reverses them; nothing billed disappears, and no later run charges it
    // again (the bill run brings the month up to date first).
    exec(db.get(), "update services set is_active = 0 where service_id = 97013");
    exec(db.get(), "insert into jt_rperiodic_services (date_from, date_to, service_id, oper_type) "
                   "values ('2026-11-01', '2026-11-30', 97013, 'D')");
    exec(db.get(), "call bvx_periodic.recalc_services(0, null)");
    EXPECT_EQ(q("select string_agg(amount::text, ' ' order by soper_id) from soper where service_id = 97013"),
              "500.00 -500.00");
    EXPECT_NE(bill(), "");
    EXPECT_EQ(balance(), "-341.25/-341.25");
    EXPECT_EQ(runMonth(), "periodic:0 usage:0 bonuses:0 discounts:0 minimums:0");
    EXPECT_EQ(bill(), "");
    EXPECT_EQ(balance(), "-341.25/-341.25");
}

// The recount queue of the billing console (by group, by resource name, of all) follows the same
// rule as the recount of the services: the billed month is never billed again.
TEST_F(BillingMonth, TheRecountQueueNeverBillsABilledMonthAgain)
{
    exec(db.get(), "insert into service_client_wires (wire_id, service_id, begin_dt) values (97001, 97012, '2026-01-01')");
    load();
    runMonth();
    bill();
    ASSERT_EQ(balance(), "-811.25/-811.25");
    const auto recount = [this](const std::string &type, const std::string &names, const std::string &groups) {
        EXPECT_EQ(q("select bvx_periodic.queue_recount('2026-11-01', '2026-11-30', '" + type + "', " + names + ", "
                    + groups + ", 0)"),
                  "1");
        exec(db.get(), "call bvx_jobs.run('RPERIODIC_WIRES', 0, null, false)");
        EXPECT_EQ(q("select count(*) from jt_rperiodic_wires"), "0");
    };
    // Nothing changed: each road, twice, leaves the billed charges and the balance as they were.
    for (const auto &[names, groups] : {std::pair{"null", "'{97001}'"}, {"'{4957009701}'", "null"}, {"null", "null"}}) {
        SCOPED_TRACE(std::string(names) + " " + groups);
        for (int pass = 0; pass < 2; ++pass) {
            recount("R", names, groups);
            EXPECT_EQ(journal(), "97011 U 11.25 billed, 97012 P 300.00 billed, 97013 P 500.00 billed");
            EXPECT_EQ(bill(), "");
            EXPECT_EQ(balance(), "-811.25/-811.25");
        }
    }
    // 330.00 from November, recounted by the group: the billed 300.00 reversed, 330.00 charged;
    // the next bill carries +30.00 once, and a second recount finds nothing to change.
    exec(db.get(), "update charge_plans set qty_sum = 330.00 where charge_plan_id = 97001");
    recount("R", "null", "'{97001}'");
    EXPECT_EQ(journal(), "97011 U 11.25 billed, 97012 P 300.00 billed, 97012 P -300.00 storno, 97012 P 330.00, "
                         "97013 P 500.00 billed");
    EXPECT_NE(bill(), "");
    EXPECT_EQ(balance(), "-841.25/-841.25");
    recount("R", "null", "'{97001}'");
    EXPECT_EQ(bill(), "");
    EXPECT_EQ(balance(), "-841.25/-841.25");
    // 345.00, recounted by the resource's name: only its service 97012 moves, by +15.00.
    exec(db.get(), "update charge_plans set qty_sum = 345.00 where charge_plan_id = 97001");
    recount("R", "'{4957009701}'", "null");
    EXPECT_EQ(q("select string_agg(amount || case when bill_id is null then '' else ' billed' end, ' ' "
                "order by soper_id) from soper where service_id = 97012"),
              "300.00 billed -300.00 billed 330.00 billed -330.00 345.00");
    EXPECT_NE(bill(), "");
    EXPECT_EQ(balance(), "-856.25/-856.25");
    // Deleting the charges of services still on reverses them, but they are still due: the next
    // bill run charges them again and the two cancel out, no document, the balance as it was.
    recount("D", "null", "'{97001}'");
    EXPECT_EQ(q("select coalesce(sum(amount), 0) from soper where service_id in (97012, 97013)"), "0.00");
    EXPECT_EQ(bill(), "");
    EXPECT_EQ(q("select coalesce(sum(amount), 0) from soper where service_id in (97012, 97013)"), "845.00");
    EXPECT_EQ(balance(), "-856.25/-856.25");
    // The group's charged services are switched off and their charges deleted after billing,
    // which reverses them (345.00 + 500.00): -856.25 + 845.00 = -11.25, the calls alone; a
    // second deletion has nothing left to take.
    exec(db.get(), "update services set is_active = 0 where service_id in (97012, 97013)");
    for (int pass = 0; pass < 2; ++pass) {
        recount("D", "null", "'{97001}'");
        EXPECT_EQ(q("select coalesce(sum(amount), 0) from soper where service_id in (97012, 97013)"), "0.00");
        bill();
        EXPECT_EQ(balance(), "-11.25/-11.25");
    }
    // The sum of the documents equals the sum of the operations.
    EXPECT_EQ(q("select sum(total_sum) from bills where client_id = 97001"),
              q("select sum(amount) from soper where service_id between 97011 and 97019"));
}

// The recount queue is worked in steps of its batch (each committed in the background, so that
// a long queue holds its groups' months no longer than a step); a run takes the rows queued
// before it began and leaves a later one to the next run. Recounted in steps, the new price is
// charged once: the billed 300.00 reversed, 330.00 due, the bill carries +30.00.
TEST_F(BillingMonth, TheRecountQueueIsWorkedInStepsAndLeavesLaterRowsToTheNextRun)
{
    exec(db.get(), "insert into service_client_wires (wire_id, service_id, begin_dt) values (97001, 97012, '2026-01-01')");
    load();
    runMonth();
    bill();
    ASSERT_EQ(balance(), "-811.25/-811.25");
    exec(db.get(), "update charge_plans set qty_sum = 330.00 where charge_plan_id = 97001");
    const auto queue = [this](const std::string &names, const std::string &groups) {
        EXPECT_EQ(q("select bvx_periodic.queue_recount('2026-11-01', '2026-11-30', 'R', " + names + ", " + groups + ", 0)"),
                  "1");
    };
    queue("null", "'{97001}'");
    queue("'{4957009701}'", "null");
    queue("null", "null");
    exec(db.get(), "set bvx.rperiodic_wires_batch = '1'");
    const auto step = [this](int n) {
        return q("call bvx_periodic.job_rperiodic_wires_step(0, null, " + std::to_string(n) + ", null)");
    };
    EXPECT_EQ(step(0), "1");
    EXPECT_EQ(q("select count(*) from jt_rperiodic_wires"), "2");
    queue("null", "'{97001}'");
    EXPECT_EQ(step(1), "1");
    EXPECT_EQ(step(2), "1");
    EXPECT_EQ(step(3), "") << "the row queued after the start is the next run's";
    EXPECT_EQ(q("select count(*) from jt_rperiodic_wires"), "1");
    EXPECT_EQ(journal(), "97011 U 11.25 billed, 97012 P 300.00 billed, 97012 P -300.00 storno, 97012 P 330.00, "
                         "97013 P 500.00 billed");
    EXPECT_NE(bill(), "");
    EXPECT_EQ(balance(), "-841.25/-841.25");
    // The next run takes the later row; nothing is left to change.
    exec(db.get(), "call bvx_jobs.run('RPERIODIC_WIRES', 0, null, false)");
    EXPECT_EQ(q("select count(*) from jt_rperiodic_wires"), "0");
    EXPECT_EQ(q("select processed_rec from jt_status where jt_code = 'RPERIODIC_WIRES' and company_id = 0"), "1");
    EXPECT_EQ(bill(), "");
    EXPECT_EQ(balance(), "-841.25/-841.25");
    exec(db.get(), "reset bvx.rperiodic_wires_batch");
}

TEST_F(BillingMonth, APriceChangeAfterBillingMovesTheAccountByTheDifferenceOnce)
{
    load();
    runMonth();
    bill();
    // St Petersburg goes from 5.00 to 6.00 a minute: only the call of that zone is re-rated
    // (90 s: 7.50 -> 9.00); the usage operation is reversed and written anew (12.75).
    exec(db.get(), "update tariff_tables set qty_units = 6.00 where tariff_table_id = 97002");
    exec(db.get(), "update billing_calls set need_rebill = 1 where service_id = 97011 and zone_id = 4703");
    EXPECT_EQ(q("select bvx_billing.rebill('T', null)"), "1");
    EXPECT_EQ(q("select string_agg(cost::text, ' ' order by call_dt) from billing_calls where service_id = 97011"),
              "3.00 9.00 0.75");
    EXPECT_EQ(runMonth(), "periodic:0 usage:1 bonuses:0 discounts:0 minimums:0");
    EXPECT_EQ(q("select string_agg(amount::text, ' ' order by soper_id) from soper where service_id = 97011"),
              "11.25 -11.25 12.75");
    EXPECT_EQ(runMonth(), "periodic:0 usage:0 bonuses:0 discounts:0 minimums:0");
    EXPECT_NE(bill(), "");
    EXPECT_EQ(balance(), "-812.75/-812.75");
    EXPECT_EQ(bill(), "");
    EXPECT_EQ(balance(), "-812.75/-812.75");
}

TEST_F(BillingMonth, EveryKindOfMoneyReachesTheDocumentOnce)
{
    // The fixture of every kind of money (kEveryKindOfMoney).
    exec(db.get(), kEveryKindOfMoney);
    load();
    EXPECT_EQ(runMonth(), "periodic:2 usage:1 bonuses:1 discounts:1 minimums:1");
    exec(db.get(), "call t_count_agent_fees(97002, '2026-11-01', '2026-11-30', 'RUB', 1, 97001)");
    EXPECT_EQ(q("select string_agg(service_id || ' ' || oper_kind || ' ' || amount, ', ' order by service_id, oper_kind) "
                "from soper where service_id between 97011 and 97029"),
              "97011 U 11.25, 97012 B -100.00, 97012 D -30.00, 97012 P 300.00, 97013 P 500.00, 97016 N 38.75, "
              "97021 T 11.25");
    EXPECT_EQ(runMonth(), "periodic:0 usage:0 bonuses:0 discounts:0 minimums:0");

    // Two documents, one per group: calls with the top-up (50.00, VAT 8.33) and the charges net
    // of the discount and the bonus (670.00, VAT 111.67); the agent's fee (11.25, VAT 1.88).
    EXPECT_NE(bill(), "");
    EXPECT_EQ(lines(), "1 Связь 50.00 8.33, 1 Абонентская плата 670.00 111.67, 2 Связь 11.25 1.88");
    EXPECT_EQ(balance(), "-731.25/-731.25");
    EXPECT_EQ(runMonth(), "periodic:0 usage:0 bonuses:0 discounts:0 minimums:0");
    EXPECT_EQ(bill(), "");
    EXPECT_EQ(balance(), "-731.25/-731.25");
}

TEST_F(BillingMonth, AnAgencyFeeCountedAgainAfterBillingIsBilledOnlyByItsChange)
{
    exec(db.get(), "insert into service_groups (service_group_id, contract_id, name, begin_dt, account_id, service_class) "
                   "values (97002, 97001, 'Агент', '2026-01-01', 97001, 'T'); "
                   "insert into services (service_id, service_group_id, service_type_id, begin_dt, currency, table_id) "
                   "values (97021, 97002, 97001, '2026-01-01', 'RUB', 97001)");
    load();
    const std::string count = "call t_count_agent_fees(97002, '2026-11-01', '2026-11-30', 'RUB', 1, 97001)";
    exec(db.get(), count);
    runMonth();
    bill();
    EXPECT_EQ(balance(), "-822.50/-822.50");
    // The same count again: the billed fee stays, no document is made.
    exec(db.get(), count);
    EXPECT_EQ(q("select string_agg(amount || case when bill_id is null then '' else ' billed' end, ', ' order by soper_id) "
                "from soper where service_id = 97021"),
              "11.25 billed");
    EXPECT_EQ(bill(), "");
    // St Petersburg dearer for the agent too: reversed and counted anew, the account moves by 1.50.
    exec(db.get(), "update tariff_tables set qty_units = 6.00 where tariff_table_id = 97002");
    exec(db.get(), count);
    EXPECT_EQ(q("select string_agg(amount || case when bill_id is null then '' else ' billed' end, ', ' order by soper_id) "
                "from soper where service_id = 97021"),
              "11.25 billed, -11.25, 12.75");
    EXPECT_NE(bill(), "");
    EXPECT_EQ(balance(), "-824.00/-824.00");
}

TEST_F(BillingMonth, TheJobsRunFromTheJobListAndSayWhatTheyDid)
{
    // The month's job works the month before and the running one, whatever today is: the
    // monthly charge of the package's plan is there for both afterwards, once.
    const std::string charged = "select count(*) from soper where service_id = 97012 and oper_kind = 'P' and date_from in "
                                "(date_trunc('month', localtimestamp), date_trunc('month', localtimestamp) - interval '1 month')";
    const std::string said = "select description from event_log where event_code = 'MONTH_CHARGES' "
                             "order by event_log_id desc limit 1";
    exec(db.get(), "call bvx_jobs.run('MONTH_CHARGES', 0, null, false)");
    EXPECT_EQ(q(charged), "2");
    EXPECT_EQ(q("select state from jt_status where jt_code = 'MONTH_CHARGES' and company_id = 0"), "done");
    EXPECT_NE(q(said).find("Начисления месяца: операций изменено"), std::string::npos) << q(said);
    exec(db.get(), "call bvx_jobs.run('MONTH_CHARGES', 0, null, false)");
    EXPECT_EQ(q(charged), "2");
    EXPECT_EQ(q(said).rfind("Начисления месяца: операций изменено 0 (", 0), 0u) << q(said);
    // Both are scheduled every night from the first load.
    EXPECT_EQ(q("select string_agg(jt_code || ' ' || period, ', ' order by jt_code) from jt_status "
                "where jt_code in ('MONTH_CHARGES', 'PERIODIC_CHARGES') and next_dt is not null"),
              "MONTH_CHARGES 1440, PERIODIC_CHARGES 1440");
}

// The night job has run; then a call is rated (60 s local: 1.50) and a rental service starts
// whose plan group charges at billing (is_auto 0: 120.00 a month). A bill made before the next
// night job holds both: calls 11.25 + 1.50 = 12.75 (VAT 12.75 * 20/120 = 2.125 -> 2.13) and
// charges 300.00 + 500.00 + 120.00 = 920.00 (VAT 153.33); the account is charged 932.75 once.
// The bill run again, the night job, and the bill run once more add nothing.
TEST_F(BillingMonth, ABillMadeBeforeTheNightJobHoldsEverythingDueByThen)
{
    load();
    EXPECT_EQ(runMonth(), "periodic:2 usage:1 bonuses:0 discounts:0 minimums:0");
    load({"wire;phone;call_dt;duration;type", "4957009701;74951112233;2026-11-25 10:00:00;60;L"}, "month-97001-late.cdr");
    exec(db.get(), R"(
insert into charge_plan_groups (charge_plan_group_id, name, currency, accounting_type, period, is_auto, calc_day) values
  (97003, 'Аренда (месяц)', 'RUB', 'C', 'MM', 0, 1);
insert into charge_plans (charge_plan_id, charge_plan_group_id, begin_dt, qty_sum, currency) values
  (97003, 97003, '2026-01-01', 120.00, 'RUB');
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency, table_id, is_active) values
  (97017, 97001, 97002, '2026-11-01', 'RUB', 97003, 1);
)");
    EXPECT_EQ(journal(), "97011 U 11.25, 97012 P 300.00, 97013 P 500.00") << "as the night job left it";

    EXPECT_NE(bill(), "");
    EXPECT_EQ(lines(), "1 Связь 12.75 2.13, 1 Абонентская плата 920.00 153.33");
    EXPECT_EQ(journal(), "97011 U 12.75 billed, 97012 P 300.00 billed, 97013 P 500.00 billed, 97017 P 120.00 billed");
    EXPECT_EQ(balance(), "-932.75/-932.75");
    EXPECT_EQ(bill(), "");
    EXPECT_EQ(runMonth(), "periodic:0 usage:0 bonuses:0 discounts:0 minimums:0");
    EXPECT_EQ(bill(), "");
    EXPECT_EQ(q("select count(*) from bills where client_id = 97001"), "1");
    EXPECT_EQ(balance(), "-932.75/-932.75");
}

// With no night job at all the bill run makes the month's discount (-30.00), bonus (-100.00)
// and minimum top-up (38.75) itself: 50.00 and 670.00, as the night job would have (the
// account -720.00); the night job after it and the bill run again add nothing.
TEST_F(BillingMonth, TheBillRunMakesTheDiscountsAndTopUpsDueItself)
{
    exec(db.get(), kEveryKindOfMoney);
    load();
    EXPECT_NE(bill(), "");
    EXPECT_EQ(lines(), "1 Связь 50.00 8.33, 1 Абонентская плата 670.00 111.67");
    EXPECT_EQ(balance(), "-720.00/-720.00");
    EXPECT_EQ(runMonth(), "periodic:0 usage:0 bonuses:0 discounts:0 minimums:0");
    EXPECT_EQ(bill(), "");
    EXPECT_EQ(balance(), "-720.00/-720.00");
}

// One bill run over five groups of the client, each month's steps once over those due: the
// office as above (50.00 + 670.00), the agent with nothing due, a warehouse with the monthly
// 300.00, a cottage with 300.00 less its tenth (270.00), a kiosk with a minimum of 50.00 and no
// calls (the whole 50.00 topped up), and a shop whose month the night job worked already
// (300.00): the run bills it without working it again. The account -1640.00; the steps again
// and the bill run again change nothing.
TEST_F(BillingMonth, OneBillRunBringsTheMonthsOfItsGroupsUpToDateTogether)
{
    exec(db.get(), kEveryKindOfMoney);
    exec(db.get(), R"(
insert into service_groups (service_group_id, contract_id, name, begin_dt, account_id, service_class) values
  (97003, 97001, 'Склад', '2026-01-01', 97001, 'T'), (97004, 97001, 'Дача', '2026-01-01', 97001, 'T'),
  (97005, 97001, 'Киоск', '2026-01-01', 97001, 'T'), (97006, 97001, 'Магазин', '2026-01-01', 97001, 'T');
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency, table_id, is_active) values
  (97031, 97003, 97002, '2026-01-01', 'RUB', 97001, 1),
  (97041, 97004, 97002, '2026-01-01', 'RUB', 97001, 1), (97042, 97004, 97004, '2026-01-01', 'RUB', 97001, 1),
  (97051, 97005, 97005, '2026-01-01', 'RUB', 97001, 1),
  (97061, 97006, 97002, '2026-01-01', 'RUB', 97001, 1);
)");
    load();
    EXPECT_EQ(q("select string_agg(step || ':' || changed, ' ') from bvx_periodic.run_month('2026-11-01', 97006)"),
              "periodic:1 usage:0 bonuses:0 discounts:0 minimums:0");
    const std::string shopMark = q("select horizon from month_group_marks where service_group_id = 97006");
    ASSERT_NE(shopMark, "");

    EXPECT_NE(bill(), "");
    const std::string totals = "select string_agg(service_group_id || ' ' || total_sum, ', ' order by service_group_id) "
                               "from bills where client_id = 97001";
    EXPECT_EQ(q(totals), "97001 720.00, 97003 300.00, 97004 270.00, 97005 50.00, 97006 300.00");
    EXPECT_EQ(q("select string_agg(service_id || ' ' || oper_kind || ' ' || amount, ', ' order by service_id, oper_kind) "
                "from soper where service_id between 97031 and 97061"),
              "97031 P 300.00, 97041 D -30.00, 97041 P 300.00, 97051 N 50.00, 97061 P 300.00");
    EXPECT_EQ(q("select count(*) from soper where service_id between 97011 and 97061 and bill_id is null"), "0");
    EXPECT_EQ(balance(), "-1640.00/-1640.00");
    // Marked: the groups worked, with the shop's mark as the night job left it.
    EXPECT_EQ(q("select string_agg(service_group_id::text, ' ' order by service_group_id) from month_group_marks "
                "where service_group_id between 97001 and 97006 and month = '2026-11-01'"),
              "97001 97002 97003 97004 97005 97006");
    EXPECT_EQ(q("select horizon from month_group_marks where service_group_id = 97006"), shopMark);

    EXPECT_EQ(bill(), "");
    exec(db.get(), "delete from month_group_marks where service_group_id between 97001 and 97006");
    EXPECT_EQ(q("select string_agg(step || ':' || changed, ' ') from bvx_periodic.run_month_of('2026-11-01', "
                "array[97001, 97002, 97003, 97004, 97005, 97006])"),
              "periodic:0 usage:0 bonuses:0 discounts:0 minimums:0");
    EXPECT_EQ(bill(), "");
    EXPECT_EQ(q(totals), "97001 720.00, 97003 300.00, 97004 270.00, 97005 50.00, 97006 300.00");
    EXPECT_EQ(balance(), "-1640.00/-1640.00");
}

// A discount and a top-up booked by the night job whose services are then switched off: the bill
// run's own steps for the group take both back, though the group has no plan of either kind any
// more (only their operations): the document bills 11.25 and 300.00 + 500.00 - 100.00 = 700.00
// (VAT 1.88 and 116.67), the account -711.25; the night job and the bill run again add nothing.
TEST_F(BillingMonth, TheBillRunTakesBackADiscountAndATopUpWhosePlansAreGone)
{
    exec(db.get(), kEveryKindOfMoney);
    load();
    EXPECT_EQ(runMonth(), "periodic:2 usage:1 bonuses:1 discounts:1 minimums:1");
    exec(db.get(), "update services set is_active = 0 where service_id in (97015, 97016)");
    EXPECT_NE(bill(), "");
    EXPECT_EQ(lines(), "1 Связь 11.25 1.88, 1 Абонентская плата 700.00 116.67");
    EXPECT_EQ(q("select coalesce(sum(amount), 0) from soper where service_id between 97011 and 97019 "
                "and oper_kind in ('D', 'N')"),
              "0");
    EXPECT_EQ(balance(), "-711.25/-711.25");
    EXPECT_EQ(runMonth(), "periodic:0 usage:0 bonuses:0 discounts:0 minimums:0");
    EXPECT_EQ(bill(), "");
    EXPECT_EQ(balance(), "-711.25/-711.25");
}

// A re-rating that cancels out: St Petersburg dearer (90 s: 7.50 -> 9.00) puts the calls up by
// 1.50 (12.75) and the minimum top-up down by 1.50 (50.00 - 12.75 = 37.25); their "Связь" line
// would be -11.25 + 12.75 - 38.75 + 37.25 = 0.00, so no document is made, the account stays at
// -720.00 (50.00 + 670.00) and no document needs correcting. Those charges go with the next
// real change: a minimum of 60.00 tops up 47.25 instead, one document of -11.25 + 12.75 -
// 38.75 + 47.25 = 10.00 (VAT 1.67), once.
TEST_F(BillingMonth, AReratingWhoseChangesCancelOutMakesNoDocument)
{
    exec(db.get(), kEveryKindOfMoney);
    load();
    runMonth();
    EXPECT_NE(bill(), "");
    EXPECT_EQ(lines(), "1 Связь 50.00 8.33, 1 Абонентская плата 670.00 111.67");
    EXPECT_EQ(balance(), "-720.00/-720.00");

    exec(db.get(), "update tariff_tables set qty_units = 6.00 where tariff_table_id = 97002");
    exec(db.get(), "update billing_calls set need_rebill = 1 where service_id = 97011 and zone_id = 4703");
    EXPECT_EQ(q("select bvx_billing.rebill('T', null)"), "1");
    EXPECT_EQ(runMonth(), "periodic:0 usage:1 bonuses:0 discounts:0 minimums:1");
    const std::string calls = "select string_agg(service_id || ' ' || oper_kind || ' ' || amount || case when bill_id "
                              "is null then '' else ' billed' end, ', ' order by service_id, soper_id) "
                              "from soper where service_id in (97011, 97016)";
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        EXPECT_EQ(bill(), "");
        EXPECT_EQ(q(calls), "97011 U 11.25 billed, 97011 U -11.25, 97011 U 12.75, "
                            "97016 N 38.75 billed, 97016 N -38.75, 97016 N 37.25");
        EXPECT_EQ(q("select count(*) || ' ' || count(*) filter (where bvx_make_bill.correction_cause(bill_id) is not null) "
                    "from bills where client_id = 97001"),
                  "1 0");
        EXPECT_EQ(balance(), "-720.00/-720.00");
        EXPECT_EQ(runMonth(), "periodic:0 usage:0 bonuses:0 discounts:0 minimums:0");
    }
    // The BILL queue says why it made nothing.
    q("select bvx_billing.queue_bills('{97001}', '{97001}', '2026-11-01', '2026-11-30', '2026-12-01', 'all', null, "
      "null, 0, 0)");
    exec(db.get(), "call bvx_jobs.run('BILL', 0, null, false)");
    EXPECT_EQ(q("select processed_rec || ' ' || err_rec || ' ' || proc_error from jt_status where jt_code = 'BILL'"),
              "0 1 Документы не созданы: Счет (месяц) \"Офис\" за 01.11.2026–30.11.2026: начисления периода "
              "взаимно погашаются: документ на 0.00 не выставляется");
    EXPECT_EQ(q("select count(*) from bills where client_id = 97001"), "1");

    exec(db.get(), "update minpaymt_plans set qty_sum = 60 where minpaymt_plan_id = 97001");
    EXPECT_NE(bill(), "");
    EXPECT_EQ(lines(), "1 Связь 50.00 8.33, 1 Абонентская плата 670.00 111.67, 2 Связь 10.00 1.67");
    EXPECT_EQ(q(calls), "97011 U 11.25 billed, 97011 U -11.25 billed, 97011 U 12.75 billed, "
                        "97016 N 38.75 billed, 97016 N -38.75 billed, 97016 N 47.25 billed");
    EXPECT_EQ(balance(), "-730.00/-730.00");
    EXPECT_EQ(bill(), "");
    EXPECT_EQ(runMonth(), "periodic:0 usage:0 bonuses:0 discounts:0 minimums:0");
    EXPECT_EQ(balance(), "-730.00/-730.00");
}
