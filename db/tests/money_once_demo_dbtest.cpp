// The whole demo's money after a month of usage, recounts by every road, a price change, a
// re-issue, a payment and a refund: every balance equals its journal, every document its lines
// and every line the operations it bills; the documents of a service group and period add up to
// its billed operations; and a second run of every step moves nothing. The demo's own December
// and the client below are worked out by hand.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "testdb.h"

using namespace bvxtest;

namespace {

// Client 97001 (account 97001, group 97001) on the demo source 201, number 4957009701: a phone
// service on plan 97001 (zone 4301 at 1.50 a minute, zone 4703 at 5.00, by the second), a
// monthly charge of 300.00 from the group's package, and a charge service that is off. Document
// type 97001 (VAT 20 % included, keeps its number on re-issue, numbered "М-"), its entries
// "Связь" for the calls and "Абонентская плата" for the charge.
const char *kFixture = R"(
insert into service_types (service_type_id, name, service_class, accounting_type) values
  (97001, 'Телефония (итог)', 'T', 'T'), (97002, 'Абонплата (итог)', 'T', 'C');
insert into clients (client_id, code, name, begin_dt) values (97001, 'К-97001', 'Итог', '2026-01-01');
insert into client_contracts (contract_id, client_id, ident, begin_dt) values (97001, 97001, 'Д-97001', '2026-01-01');
insert into accounts (account_id, client_id, contract_id, currency) values (97001, 97001, 97001, 'RUB');
insert into service_groups (service_group_id, contract_id, name, begin_dt, account_id, service_class) values
  (97001, 97001, 'Офис', '2026-01-01', 97001, 'T');
insert into client_wires (wire_id, name, source_id, service_group_id, wire_type, begin_dt, state_id) values
  (97001, '4957009701', 201, 97001, 'P', '2026-01-01', 'A');
insert into tariff_plans (tariff_plan_id, name, service_class, currency, zone_group_id, round_len, tariff_units_qty,
                          begin_dt, is_active) values
  (97001, 'Город (итог)', 'T', 'RUB', 4301, 2, 60, '2026-01-01', 1);
insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, day_group_id, qty_units, start_dt, time_start,
                           time_end, is_active, no_tariff) values
  (97001, 97001, 4301, 4701, 1.50, '2026-01-01', '0000', '2400', 1, 0),
  (97002, 97001, 4703, 4701, 5.00, '2026-01-01', '0000', '2400', 1, 0);
insert into tariff_plan_groups (tariff_plan_group_id, name, currency, service_class) values (97001, 'Город (итог)', 'RUB', 'T');
insert into tariff_groups (tariff_plan_group_id, tariff_plan_id, begin_dt) values (97001, 97001, '2026-01-01');
insert into charge_plan_groups (charge_plan_group_id, name, currency, accounting_type, period) values
  (97001, 'Абонплата (итог)', 'RUB', 'C', 'MM');
insert into charge_plans (charge_plan_id, charge_plan_group_id, begin_dt, qty_sum, currency) values
  (97001, 97001, '2026-01-01', 300.00, 'RUB');
insert into tariff_packages (tariff_package_id, name) values (97001, 'Пакет (итог)');
insert into tariff_package_details (tariff_package_id, accounting_type, service_type_id, table_id) values
  (97001, 'C', 97002, 97001);
insert into service_group_packages (service_group_id, tariff_package_id, begin_dt) values (97001, 97001, '2026-01-01');
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency, table_id, is_active) values
  (97011, 97001, 97001, '2026-01-01', 'RUB', 97001, 1), (97012, 97001, 97002, '2026-01-01', 'RUB', null, 1),
  (97014, 97001, 97002, '2026-01-01', 'RUB', 97001, 0);
insert into service_client_wires (wire_id, service_id, begin_dt) values (97001, 97012, '2026-01-01');
insert into doc_types (doc_type_id, name, nds_usage, nds_rate, remake_keeps_number) values (97001, 'Счет (итог)', 1, 20, 1);
insert into numerators (obj_type, doc_type_id, prefix, last_value) values (2, 97001, 'М-', 0);
insert into bill_entry_types (bill_entry_type_id, name) values (97001, 'Связь'), (97002, 'Абонентская плата');
insert into doc_entry_groups (doc_entry_group_id, doc_type_id, client_id) values (97001, 97001, 97001);
insert into doc_entry_types (doc_entry_group_id, entry_type_id, sort_order) values (97001, 97001, 1), (97001, 97002, 2);
insert into doc_entry_type_details (doc_entry_group_id, entry_type_id, service_type_id) values
  (97001, 97001, 97001), (97001, 97002, 97002);
)";

// December's calls of the number: 120 s local (3.00), 90 s to St Petersburg (7.50), 30 s local
// (0.75); one to a number no zone prices stays unknown.
const char *kCalls[] = {
    "wire;phone;call_dt;duration;type",
    "4957009701;74951234567;2026-12-02 09:00:00;120;L",
    "4957009701;78121234567;2026-12-04 12:00:00;90;L",
    "4957009701;74959876543;2026-12-20 15:00:00;30;L",
    "4957009701;19999999999;2026-12-21 15:00:00;30;L",
};

std::string demoCheck()
{
    std::ifstream f(sourceDir() + "/db/payments/demo/1290_demo_money_check.sql");
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

struct MoneyOnce : ::testing::Test {
    PGconnPtr db = connectTestDb();
    void SetUp() override
    {
        exec(db.get(), "set search_path = brovix, oracle, pg_catalog, public");
        exec(db.get(), "begin");
        exec(db.get(), kFixture);
        // The spans its services noted, while they had no calls yet.
        ASSERT_EQ(q("select auto_rebill.expand_spans('T')"), "0");
    }
    void TearDown() override { PQclear(PQexec(db.get(), "rollback")); }
    std::string q(const std::string &sql) { return scalar(db.get(), sql); }

    void load()
    {
        const std::string id = q("select bvx_billing.begin_load()");
        PGresultPtr r(PQexec(db.get(), "copy bvx_billing.file_lines (raw) from stdin with (format csv, "
                                       "delimiter E'\\x01', quote E'\\x02')"));
        ASSERT_EQ(PQresultStatus(r.get()), PGRES_COPY_IN) << PQerrorMessage(db.get());
        for (const char *l : kCalls) {
            const std::string row = std::string(l) + "\n";
            PQputCopyData(db.get(), row.data(), static_cast<int>(row.size()));
        }
        PQputCopyEnd(db.get(), nullptr);
        while (PGresult *x = PQgetResult(db.get()))
            PQclear(x);
        q("select bvx_billing.load_lines(" + id + ", 201, 'december-97001.cdr', 0, 1)");
    }
    // The month's job over the whole demo, "step:changed" in its order.
    std::string runMonth()
    {
        return q("select string_agg(step || ':' || changed, ' ') from bvx_periodic.run_month('2026-12-01', null)");
    }
    // December's bill run of every group and document type, numbered, through the BILL queue.
    // The number of documents it made.
    std::string billAll()
    {
        const std::string before = q("select count(*) from bills");
        q("select bvx_billing.queue_bills(array(select doc_type_id from doc_types where doc_type_id in (201, 202, 203, 97001) "
          "order by 1), array(select service_group_id from service_groups order by 1), '2026-12-01', '2026-12-31', "
          "'2027-01-01', 'all', 1, null, null, 0)");
        exec(db.get(), "call bvx_jobs.run('BILL', 0, null, false)");
        return std::to_string(std::stol(q("select count(*) from bills")) - std::stol(before));
    }
    // December recounted, unchanged or not, by every road: the services' queue for all, the
    // recount queue by the client's group, by its resource's name and for all.
    void recountEveryRoad()
    {
        exec(db.get(), "insert into jt_rperiodic_services (date_from, date_to, oper_type) values ('2026-12-01', '2026-12-31', 'R')");
        exec(db.get(), "call bvx_periodic.recalc_services(0, null)");
        for (const char *road : {"null, '{97001}'", "'{4957009701}', null", "null, null"}) {
            SCOPED_TRACE(road);
            EXPECT_EQ(q(std::string("select bvx_periodic.queue_recount('2026-12-01', '2026-12-31', 'R', ") + road + ", 0)"), "1");
            exec(db.get(), "call bvx_jobs.run('RPERIODIC_WIRES', 0, null, false)");
        }
    }
    // Everything that holds money, to see that a second run moves none of it.
    std::string money()
    {
        return q("select (select count(*) || ':' || coalesce(sum(amount), 0) || ':' || count(bill_id) from soper) || ' | ' || "
                 "(select count(*) || ':' || sum(total_sum) || ':' || sum(payed_sum) from bills) || ' | ' || "
                 "(select count(*) || ':' || sum(qty_sum) from joper) || ' | ' || "
                 "(select count(*) || ':' || coalesce(sum(link_sum), 0) from payment_bill_links) || ' | ' || "
                 "(select sum(rest_payment_sum) from payment_docs)");
    }
    // What fails the rules over the whole demo, "" when nothing: the demo's own check (documents
    // equal their lines, paid sums their payments and settlements, rests their links, balances
    // their journals); every line its operations (its VAT taken off where the VAT is added on
    // top); and the December documents of every group their billed December operations.
    std::string faults()
    {
        PGresultPtr r(PQexec(db.get(), ("savepoint chk; " + demoCheck()).c_str()));
        std::string out;
        if (PQresultStatus(r.get()) != PGRES_COMMAND_OK)
            out = PQresultErrorMessage(r.get());
        exec(db.get(), "rollback to savepoint chk");
        out += q("select coalesce(string_agg(f, '; '), '') from ("
                 "select 'line ' || e.doc_entry_id || ': ' || e.amount || ' <> ' || s.s f "
                 "  from doc_entries e join bills b on b.bill_id = e.bill_id "
                 "  cross join lateral (select sum(o.amount) s from soper o where o.bill_entry_id = e.doc_entry_id) s "
                 " where s.s is not null "
                 "   and e.amount - case when b.nds_usage = 0 then e.nds_sum else 0 end <> round(s.s, 2) "
                 "union all "
                 "select 'group ' || g.service_group_id || ': documents ' || g.docs || ' <> operations ' || g.ops "
                 "  from (select b.service_group_id, "
                 "               sum(b.total_sum - case when b.nds_usage = 0 then b.nds_sum else 0 end) docs, "
                 "               (select coalesce(sum(o.amount), 0) from soper o join services s on s.service_id = o.service_id "
                 "                 where s.service_group_id = b.service_group_id and o.bill_id is not null "
                 "                   and o.oper_dt >= '2026-12-01' and o.oper_dt < '2027-01-01') ops "
                 "          from bills b where b.begin_date = '2026-12-01' and b.service_group_id is not null "
                 "           and exists (select 1 from soper o where o.bill_id = b.bill_id) "
                 "         group by b.service_group_id) g "
                 " where g.docs <> g.ops) x");
        return out;
    }
    // The client's documents: "number total" in their order.
    std::string documents()
    {
        return q("select string_agg(coalesce(bill_number, '-') || ' ' || total_sum, ', ' order by bill_id) from bills "
                 "where client_id = 97001 and doc_type_id = 97001");
    }
    std::string balance()
    {
        return q("select a.balance || '/' || (select sum(j.qty_sum) from joper j where j.account_id = 97001) "
                 "from accounts a where a.account_id = 97001");
    }
    std::string journal()
    {
        return q("select string_agg(service_id || ' ' || oper_kind || ' ' || amount || case when storno_of is not null "
                 "then ' storno' else '' end || case when bill_id is null then '' else ' billed' end, ', ' "
                 "order by service_id, soper_id) from soper where service_id between 97011 and 97019");
    }
};

} // namespace

TEST_F(MoneyOnce, TheWholeDemosMonthIsBilledOnceByEveryRoad)
{
    load();
    // The demo's December: 350.00 of fee on V-97301 and four usage operations (4.40 of calls
    // on Д-2019/0002, 5.10, 1.50 and 0.95 of traffic); the client's 300.00 and 11.25.
    EXPECT_EQ(runMonth(), "periodic:2 usage:5 bonuses:0 discounts:0 minimums:0");
    EXPECT_EQ(journal(), "97011 U 11.25, 97012 P 300.00");

    // The bill run: the demo's documents of December (Д-2019/0001: 120.50 of fee by the "Счёт"
    // and 450.00 of hand-entered charges by the "Акт", VAT added: 540.00; V-97301's 350.00;
    // Д-2019/0002's 4.40 + 0.88 = 5.28) and the client's М-1 of 311.25. The traffic no entry
    // covers (5.10 + 1.50 + 0.95 = 7.55) stays unbilled.
    EXPECT_EQ(billAll(), "5");
    EXPECT_EQ(q("select string_agg(total_sum::text, ' ' order by total_sum) from bills where begin_date = '2026-12-01'"),
              "5.28 120.50 311.25 350.00 540.00");
    EXPECT_EQ(q("select sum(amount) from soper where bill_id is null"), "7.55");
    EXPECT_EQ(documents(), "М-1 311.25");
    EXPECT_EQ(balance(), "-311.25/-311.25");
    EXPECT_EQ(faults(), "");

    // 500.00 paid and linked at once: 311.25 to М-1, 188.75 left; 100.00 refunded from that
    // rest: 88.75 on the payment, and the balance -311.25 + 500.00 - 100.00 = 88.75.
    exec(db.get(), "call reg_payment(97001, timestamp '2027-01-10 10:00:00', 500.00, 'RUB', '1', 'Оплата', true, null, true)");
    const std::string pay = q("select max(payment_doc_id) from payment_docs where account_id = 97001");
    q("select bvx_payments.reg_debit_bill(97001, date '2027-01-12', 'Возврат по заявлению', 100.00)");
    EXPECT_EQ(q("select rest_payment_sum from payment_docs where payment_doc_id = " + pay), "88.75");
    EXPECT_EQ(balance(), "88.75/88.75");

    // December recounted by every road with nothing changed: nothing moves, nothing is billed.
    const std::string billed = money();
    recountEveryRoad();
    EXPECT_EQ(money(), billed);
    EXPECT_EQ(billAll(), "0");
    EXPECT_EQ(money(), billed);

    // The local minute goes from 1.50 to 1.80: the two local calls are re-rated (3.60, 0.90)
    // and the usage becomes 12.00; the monthly plan goes to 330.00 and the group's recount
    // reverses the billed 300.00. The next bill carries 0.75 + 30.00 = 30.75 as М-2.
    exec(db.get(), "update tariff_tables set qty_units = 1.80 where tariff_table_id = 97001");
    EXPECT_EQ(q("select auto_rebill.expand_spans('T')"), "2");
    // Queued for the re-rating, not marked on the calls.
    EXPECT_EQ(q("select count(*) from jt_rebill_calls j join billing_calls c using (call_id, call_dt) "
                "where c.service_id = 97011"), "2");
    exec(db.get(), "call bvx_jobs.run('REBILL', 0, null, false)");
    EXPECT_EQ(q("select string_agg(cost::text, ' ' order by call_dt) from billing_calls where service_id = 97011"),
              "3.60 7.50 0.90");
    exec(db.get(), "update charge_plans set qty_sum = 330.00 where charge_plan_id = 97001");
    recountEveryRoad();
    EXPECT_EQ(billAll(), "1");
    EXPECT_EQ(journal(), "97011 U 11.25 billed, 97011 U -11.25 storno billed, 97011 U 12.00 billed, "
                         "97012 P 300.00 billed, 97012 P -300.00 storno billed, 97012 P 330.00 billed");
    EXPECT_EQ(documents(), "М-1 311.25, М-2 30.75");
    EXPECT_EQ(balance(), "58.00/58.00");

    // М-2 re-issued: a storno М-3 cancels it, the new document carries М-2 again; no money moves.
    const std::string second = q("select bill_id from bills where client_id = 97001 and bill_number = 'М-2'");
    const std::string reissued = q("call bvx_make_bill.remake_bill(" + second + ", 0, null)");
    EXPECT_EQ(documents(), "М-1 311.25, М-2 30.75, М-3 -30.75, М-2 30.75");
    EXPECT_EQ(q("select bvx_bill_has_state(" + second + ", 'STORNED')"), "t");
    EXPECT_EQ(balance(), "58.00/58.00");

    // The payment's rest pays the new М-2: 88.75 - 30.75 = 58.00 left, and nothing owed.
    q("select bvx_payments.auto_link(" + pay + ", true)");
    EXPECT_EQ(q("select rest_payment_sum from payment_docs where payment_doc_id = " + pay), "58.00");
    EXPECT_EQ(q("select payed_sum from bills where bill_id = " + reissued), "30.75");
    EXPECT_EQ(faults(), "");

    // A second run of every step moves nothing.
    const std::string settled = money();
    EXPECT_EQ(runMonth(), "periodic:0 usage:0 bonuses:0 discounts:0 minimums:0");
    recountEveryRoad();
    EXPECT_EQ(billAll(), "0");
    exec(db.get(), "call bvx_jobs.run('REBILL', 0, null, false)");
    q("select bvx_payments.auto_link(" + pay + ", true)");
    EXPECT_EQ(money(), settled);
    EXPECT_EQ(balance(), "58.00/58.00");
    EXPECT_EQ(faults(), "");

    // The checks see a kopeck out of place: a billed operation off its line and its group, whose
    // documents are 311.25 + 30.75 - 30.75 + 30.75 = 342.00.
    exec(db.get(), "savepoint off; update soper set amount = amount + 0.01 where soper_id = (select max(soper_id) "
                   "from soper where service_id = 97012 and amount = 330.00)");
    const std::string off = faults();
    exec(db.get(), "rollback to savepoint off");
    EXPECT_NE(off.find("line "), std::string::npos) << off;
    EXPECT_NE(off.find("group 97001: documents 342.00 <> operations 342.01"), std::string::npos) << off;
}
