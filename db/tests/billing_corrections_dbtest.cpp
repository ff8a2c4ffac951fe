// The corrections of the billing program: documents that disagree with their charges, and the
// periodic charges of a month recalculated with the documents that billed them.
#include <gtest/gtest.h>

#include "staff_fixture.h"
#include "testdb.h"

#include <string>

using namespace bvxtest;

namespace {

// One client, contract and service group with an account; a monthly plan service 93401 (300 a
// month) and a traffic-like service 93402; document type 93401 whose default entry group covers
// both service types. February and March charges made by the plan, a document for each month.
const char *kFixture = R"(
insert into currencies (currency, name) values ('RUB', 'руб.') on conflict do nothing;
insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing;
insert into service_classes (service_class, name) values ('T', 'Телефония') on conflict do nothing;
insert into accounting_types (accounting_type, name, table_name, def_period) values
  ('C', 'Периодические', 'CHARGE_PLANS', 'MM'), ('T', 'Трафик', null, null)
  on conflict (accounting_type) do update set table_name = excluded.table_name, def_period = excluded.def_period;
insert into service_types (service_type_id, name, service_class, accounting_type) values
  (93401, 'Абонентская плата', 'T', 'C'), (93402, 'Звонки', 'T', 'T');
insert into clients (client_id, code, name) values (93401, 'K93401', 'Плательщик');
insert into client_contracts (contract_id, client_id, ident, begin_dt) values (93401, 93401, 'Д-93401', '2026-01-01');
insert into accounts (account_id, client_id, contract_id, currency) values (93401, 93401, 93401, 'RUB');
insert into service_groups (service_group_id, contract_id, name, begin_dt, account_id, service_class) values
  (93401, 93401, 'Офис', '2026-01-01', 93401, 'T');
insert into charge_plan_groups (charge_plan_group_id, name, currency, accounting_type, period, use_wires) values
  (93401, 'Абонплата', 'RUB', 'C', 'MM', 0);
insert into charge_plans (charge_plan_id, charge_plan_group_id, begin_dt, qty_sum, currency, can_charge_partly) values
  (93401, 93401, '2026-01-01', 300, 'RUB', 1);
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency, table_id) values
  (93401, 93401, 93401, '2026-01-01', 'RUB', 93401), (93402, 93401, 93402, '2026-01-01', 'RUB', null);
insert into doc_types (doc_type_id, name, nds_usage, nds_rate, remake_keeps_number) values (93401, 'Счет', 1, 20, 1);
insert into bill_entry_types (bill_entry_type_id, name) values (93401, 'Услуги');
insert into doc_entry_groups (doc_entry_group_id, doc_type_id) values (93401, 93401);
insert into doc_entry_types (doc_entry_group_id, entry_type_id, sort_order) values (93401, 93401, 1);
insert into doc_entry_type_details (doc_entry_group_id, entry_type_id, service_type_id) values
  (93401, 93401, 93401), (93401, 93401, 93402);
select bvx_periodic.create_month_charges('2026-02-01', 93401, null);
select bvx_periodic.create_month_charges('2026-03-01', 93401, null);
call bvx_make_bill.make_bill(null, null, 93401, 93401, '2026-02-01', '2026-02-28', '2026-03-01', null);
call bvx_make_bill.make_bill(null, null, 93401, 93401, '2026-03-01', '2026-03-31', '2026-04-01', null);
)";

class BillingCorrections : public ::testing::Test
{
protected:
    PGconnPtr c;
    void SetUp() override
    {
        c = connectTestDb();
        exec(c.get(), "begin");
        exec(c.get(), kFixture);
    }
    void TearDown() override { PQclear(PQexec(c.get(), "rollback")); }
    std::string Q(const std::string &sql) { return scalar(c.get(), sql); }
    // The live (not cancelled) document of a month: "total" or "" when none.
    std::string LiveTotal(const std::string &month)
    {
        return Q("select coalesce(string_agg(total_sum::text, ',' order by bill_id), '') from bills b "
                 "where client_id = 93401 and begin_date = '" + month + "' and storno_bill_id is null "
                 "and not exists (select 1 from bills s where s.storno_bill_id = b.bill_id)");
    }
    std::string Storned(const std::string &month)
    {
        return Q("select count(*) from bills where client_id = 93401 and begin_date = '" + month
                 + "' and storno_bill_id is not null");
    }
    // The protocol of the session's last run, one line per row: "level|text".
    std::string Log()
    {
        return Q("select coalesce(string_agg(event_level || '|' || description, E'\\n' order by event_log_bill_id), '') "
                 "from event_log_bills where job_id = bvx_session.get_log_event_ref()");
    }
};

TEST_F(BillingCorrections, APeriodicCorrectionRebillsOnlyTheDocumentsWhoseChargesChanged)
{
    ASSERT_EQ(LiveTotal("2026-02-01"), "300.00");
    ASSERT_EQ(LiveTotal("2026-03-01"), "300.00");
    // An unchanged price keeps March's document and its line.
    const std::string march = Q("select bill_id from bills where client_id = 93401 and begin_date = '2026-03-01'");
    const std::string charge = Q("select soper_id from soper where bill_id = " + march);
    exec(c.get(), "call do_periodic_correction('2026-03-17')");
    EXPECT_EQ(Storned("2026-03-01"), "0");
    EXPECT_EQ(Q("select bill_id from soper where service_id = 93401 and date_from = '2026-03-01'"), march);
    EXPECT_NE(Log().find("за 03.2026 пересчитана: начислений 1, сумма 300.00 (была 300.00), скорректировано документов 0"),
              std::string::npos) << Log();

    // A new price from March: March's document is cancelled and billed again, February stays.
    exec(c.get(), "update charge_plans set qty_sum = 450.50 where charge_plan_id = 93401");
    exec(c.get(), "call do_periodic_correction('2026-03-01')");
    EXPECT_EQ(Storned("2026-03-01"), "1");
    EXPECT_EQ(LiveTotal("2026-03-01"), "450.50");
    EXPECT_EQ(LiveTotal("2026-02-01"), "300.00");
    // The billed charge stays on March's old document, as billed.
    EXPECT_EQ(Q("select bill_id || '|' || amount from soper where soper_id = " + charge), march + "|300.00");
    EXPECT_EQ(Q("select count(*) from soper where service_id = 93401 and date_from = '2026-03-01' and bill_id is null"),
              "0");
    // The account is charged the new sum only: -300 -300 +300 -450.50.
    EXPECT_EQ(Q("select sum(qty_sum) from joper where account_id = 93401"), "-750.50");
    const std::string log = Log();
    EXPECT_NE(log.find("сторнирован"), std::string::npos) << log;
    EXPECT_NE(log.find("сумма 450.50 (была 300.00), скорректировано документов 1"), std::string::npos) << log;
}

// A new price for March on a March document (300) paid in full by one payment: the billed charge
// stays as it was billed, a storno bills its reversal, a new document bills the new charge and the
// payment follows it as far as the new sum goes. A month without a document just gets the price.
TEST_F(BillingCorrections, APeriodicCorrectionOfAPaidDocumentKeepsTheBilledChargeAndMovesThePayment)
{
    const std::string march = Q("select bill_id from bills where client_id = 93401 and begin_date = '2026-03-01'");
    const std::string charge = Q("select soper_id from soper where bill_id = " + march);
    exec(c.get(), "call bvx_payments.bind_bill_to_payment(" + march + ", '2026-03-25', '1', 'Касса', 300, 'RUB', null)");
    const std::string pay = Q("select payment_doc_id from payment_bill_links where bill_id = " + march);
    struct Case
    {
        const char *price, *payed, *states, *rest, *account;
    };
    // Up: 450.50 paid 300 of it. Down: 200 paid 200, 100 back on the payment. The account's
    // balance: February -300, March -300, its storno +300, the new document -price, the payment +300.
    for (const Case &k : {Case{"450.50", "300.00", "SOMEPAYED", "0.00", "-450.50"},
                          Case{"200", "200.00", "PAYED", "100.00", "-200.00"}}) {
        SCOPED_TRACE(k.price);
        exec(c.get(), "savepoint k");
        exec(c.get(), std::string("update charge_plans set qty_sum = ") + k.price + " where charge_plan_id = 93401");
        exec(c.get(), "call do_periodic_correction('2026-03-01')");
        // The billed charge is neither deleted nor changed.
        EXPECT_EQ(Q("select amount || '|' || bill_id || '|' || (storned_by is not null) from soper where soper_id = " + charge),
                  "300.00|" + march + "|true");
        const std::string storno = Q("select coalesce(max(bill_id)::text, '') from bills where storno_bill_id = " + march);
        ASSERT_FALSE(storno.empty()) << Log();
        const std::string made = Q("select coalesce(max(bill_id)::text, '') from bills where client_id = 93401 and "
                                   "begin_date = '2026-03-01' and storno_bill_id is null and bill_id <> " + march);
        ASSERT_FALSE(made.empty()) << Log();
        EXPECT_EQ(LiveTotal("2026-03-01"), Q(std::string("select ") + k.price + "::numeric(12, 2)"));
        EXPECT_EQ(LiveTotal("2026-02-01"), "300.00");
        EXPECT_EQ(Q("select (select -sum(amount) from soper where bill_id = " + storno + ") || '|' || "
                    "(select sum(amount) from soper where bill_id = " + made + ")"),
                  Q(std::string("select '300.00|' || ") + k.price + "::numeric(12, 2)"));
        EXPECT_EQ(Q("select payed_sum::numeric(12, 2) || '|' || coalesce((select string_agg(t.code, ',') from bill_states s "
                    "join bill_state_types t on t.bill_state_type_id = s.bill_state_type_id where s.bill_id = b.bill_id "
                    "and t.code in ('PAYED', 'SOMEPAYED')), '') from bills b where bill_id = " + made),
                  std::string(k.payed) + "|" + k.states);
        EXPECT_EQ(Q("select count(*) from payment_bill_links where bill_id = " + march), "0");
        EXPECT_EQ(Q("select rest_payment_sum::numeric(12, 2) from payment_docs where payment_doc_id = " + pay), k.rest);
        EXPECT_EQ(Q("select sum(qty_sum) from joper where account_id = 93401"), k.account);
        EXPECT_EQ(Q("select count(*) from soper o join services s on s.service_id = o.service_id "
                    "where s.service_group_id = 93401 and o.bill_id is null"), "0");
        // A second run changes nothing.
        const std::string state = "select (select string_agg(bill_id || ':' || total_sum || ':' || payed_sum, ',' order by "
                                  "bill_id) from bills where client_id = 93401) || '/' || (select string_agg(soper_id || ':' "
                                  "|| amount || ':' || coalesce(bill_id, 0) || ':' || coalesce(storned_by, 0), ',' order by "
                                  "soper_id) from soper where service_id in (93401, 93402)) || '/' || (select sum(qty_sum) "
                                  "from joper where account_id = 93401) || '/' || (select rest_payment_sum from payment_docs "
                                  "where payment_doc_id = " + pay + ")";
        const std::string before = Q(state);
        exec(c.get(), "call do_periodic_correction('2026-03-01')");
        EXPECT_EQ(Q(state), before);
        EXPECT_NE(Log().find("скорректировано документов 0"), std::string::npos) << Log();
        exec(c.get(), "rollback to savepoint k");
    }
    // The service of a month without a document gets the new price.
    exec(c.get(), "update charge_plans set qty_sum = 500 where charge_plan_id = 93401");
    exec(c.get(), "call do_periodic_correction('2026-04-01')");
    EXPECT_EQ(Q("select amount from soper where service_id = 93401 and date_from = '2026-04-01'"), "500.00");
}

TEST_F(BillingCorrections, ABillCorrectionRebillsTheDocumentsWithUnbilledChargesOnce)
{
    exec(c.get(), "insert into soper (service_id, oper_dt, oper_kind, amount) values (93402, '2026-03-20', 'T', 12.34)");
    // February's document is paid and has an unbilled charge of its period too: its payment follows it.
    exec(c.get(), "call bvx_payments.bind_bill_to_payment(" + Q("select bill_id from bills where client_id = 93401 "
                                                                "and begin_date = '2026-02-01'")
                      + ", '2026-02-20', '1', 'Касса', 300, 'RUB', null)");
    exec(c.get(), "insert into soper (service_id, oper_dt, oper_kind, amount) values (93402, '2026-02-10', 'T', 5)");
    exec(c.get(), "call do_bill_correction()");
    EXPECT_EQ(LiveTotal("2026-03-01"), "312.34");
    EXPECT_EQ(LiveTotal("2026-02-01"), "305.00");
    EXPECT_EQ(Q("select payed_sum::numeric(12, 2) from bills b where client_id = 93401 and begin_date = '2026-02-01' "
                "and storno_bill_id is null and not exists (select 1 from bills s where s.storno_bill_id = b.bill_id)"),
              "300.00");
    std::string log = Log();
    EXPECT_NE(log.find("0|Коррекция документа"), std::string::npos) << log;
    EXPECT_NE(log.find("Оплата 300 по платежу"), std::string::npos) << log;
    EXPECT_NE(log.find("скорректировано документов 2, пропущено 0"), std::string::npos) << log;
    // A second run finds nothing new; its protocol is its own.
    exec(c.get(), "call do_bill_correction()");
    log = Log();
    EXPECT_EQ(log.find("Коррекция документа"), std::string::npos) << log;
    EXPECT_NE(log.find("скорректировано документов 0, пропущено 0"), std::string::npos) << log;
    EXPECT_EQ(Storned("2026-03-01"), "1");
    EXPECT_EQ(Storned("2026-02-01"), "1");
}

// The correction of one chosen document, on a paid March document (300, paid 300 by one
// payment): a document that agrees with its charges stays, with its payment; one that does not
// is cancelled, billed again and its payment goes to the new document as far as the new sum
// goes, the rest staying on the payment. The charges billed keep their documents: the storno
// bills reversals, the new document copies.
TEST_F(BillingCorrections, ACorrectedPaidDocumentTakesItsPaymentAlong)
{
    const std::string march = Q("select bill_id from bills where client_id = 93401 and begin_date = '2026-03-01'");
    exec(c.get(), "call bvx_payments.bind_bill_to_payment(" + march + ", '2026-03-25', '1', 'Касса', 300, 'RUB', null)");
    const std::string pay = Q("select payment_doc_id from payment_bill_links where bill_id = " + march);

    exec(c.get(), "call do_bill_correction(" + march + ")");
    EXPECT_EQ(Storned("2026-03-01"), "0");
    EXPECT_EQ(Q("select payed_sum::numeric(12, 2) from bills where bill_id = " + march), "300.00");
    EXPECT_NE(Log().find("соответствует начислениям: коррекция не нужна"), std::string::npos) << Log();

    struct Case
    {
        const char *extra, *total, *payed, *states, *rest;
    };
    // 300 + 12.34 = 312.34, paid 300 of it; 300 - 100 = 200, paid 200 and 100 back on the payment.
    for (const Case &k : {Case{"12.34", "312.34", "300.00", "SOMEPAYED", "0.00"},
                          Case{"-100", "200.00", "200.00", "PAYED", "100.00"}}) {
        SCOPED_TRACE(k.extra);
        exec(c.get(), "savepoint k");
        exec(c.get(), std::string("insert into soper (service_id, oper_dt, oper_kind, amount) values "
                                  "(93402, '2026-03-20', 'T', ") + k.extra + ")");
        exec(c.get(), "call do_bill_correction(" + march + ")");
        const std::string made = Q("select bill_id from bills where client_id = 93401 and begin_date = '2026-03-01' "
                                   "and storno_bill_id is null and bill_id <> " + march);
        const std::string storno = Q("select bill_id from bills where storno_bill_id = " + march);
        ASSERT_FALSE(made.empty());
        EXPECT_EQ(LiveTotal("2026-03-01"), k.total);
        EXPECT_EQ(Q("select payed_sum::numeric(12, 2) || '|' || coalesce((select string_agg(t.code, ',') from bill_states s "
                    "join bill_state_types t on t.bill_state_type_id = s.bill_state_type_id where s.bill_id = b.bill_id "
                    "and t.code in ('PAYED', 'SOMEPAYED')), '') from bills b where bill_id = " + made),
                  std::string(k.payed) + "|" + k.states);
        EXPECT_EQ(Q("select payed_sum || '|' || count(l.*) from bills b left join payment_bill_links l "
                    "on l.bill_id = b.bill_id where b.bill_id = " + march + " group by b.payed_sum"),
                  "0|0");
        EXPECT_EQ(Q("select rest_payment_sum::numeric(12, 2) from payment_docs where payment_doc_id = " + pay), k.rest);
        // Each document's charges add up to its sum; the old one's were not touched.
        for (const std::string &b : {march, storno, made})
            EXPECT_EQ(Q("select (select sum(amount) from soper where bill_id = " + b + ") = total_sum from bills "
                        "where bill_id = " + b),
                      "t") << b;
        EXPECT_EQ(Q("select count(*) from soper where bill_id = " + march + " and storned_by is null"), "0");
        EXPECT_EQ(Q("select count(*) from soper o join services s on s.service_id = o.service_id "
                    "where s.service_group_id = 93401 and o.bill_id is null"), "0");
        // The account: February 300, March 300 given back, the new sum charged.
        EXPECT_EQ(Q("select -sum(qty_sum) from joper where account_id = 93401 and bill_id is not null"),
                  Q(std::string("select 300 + ") + k.total));
        // A second run changes nothing.
        const std::string before = Q("select string_agg(bill_id || ':' || total_sum || ':' || payed_sum, ',' "
                                     "order by bill_id) from bills where client_id = 93401");
        exec(c.get(), "call do_bill_correction(" + made + ")");
        EXPECT_EQ(Q("select string_agg(bill_id || ':' || total_sum || ':' || payed_sum, ',' order by bill_id) "
                    "from bills where client_id = 93401"),
                  before);
        exec(c.get(), "rollback to savepoint k");
    }
}

// A line no charge makes (entered by hand) would be lost by a re-issue: the document is reported
// by both corrections and keeps its lines and charges.
TEST_F(BillingCorrections, ADocumentWithALineOfItsOwnIsNotReissued)
{
    exec(c.get(), "insert into doc_entries (service_group_id, doc_type_id, entry_dt, amount, name, bill_id, value_sum, "
                  "is_manual) select service_group_id, doc_type_id, begin_date, 50, 'Установка', bill_id, 1, 1 "
                  "from bills where client_id = 93401 and begin_date = '2026-03-01'");
    exec(c.get(), "insert into soper (service_id, oper_dt, oper_kind, amount) values (93402, '2026-03-20', 'T', 12.34)");
    exec(c.get(), "call do_bill_correction()");
    EXPECT_EQ(Storned("2026-03-01"), "0");
    EXPECT_NE(Log().find("строки документа не связаны с начислениями"), std::string::npos) << Log();
    exec(c.get(), "update charge_plans set qty_sum = 500 where charge_plan_id = 93401");
    exec(c.get(), "call do_periodic_correction('2026-03-01')");
    EXPECT_EQ(Storned("2026-03-01"), "0");
    EXPECT_EQ(Q("select amount from soper where service_id = 93401 and date_from = '2026-03-01'"), "300.00");
    EXPECT_EQ(Q("select count(*) from doc_entries e join bills b on b.bill_id = e.bill_id "
                "where b.client_id = 93401 and b.begin_date = '2026-03-01'"),
              "2");
}

TEST_F(BillingCorrections, DocumentsBeforeTheBillingPeriodAreLeftAlone)
{
    exec(c.get(), "insert into soper (service_id, oper_dt, oper_kind, amount) values (93402, '2026-02-10', 'T', 5)");
    exec(c.get(), "insert into global_params (param_code, value) values ('begin_bill_date', '01.03.2026')");
    exec(c.get(), "call do_bill_correction()");
    EXPECT_EQ(Storned("2026-02-01"), "0");
    EXPECT_EQ(LiveTotal("2026-02-01"), "300.00");
}

TEST(BillingCorrectionsRights, AStaffMemberWithoutTheRightsGetsTheCorrectionErrors)
{
    const StaffLogin clerk = createStaffLogin("corr_clerk", "Secret-93401", "Счетовод");
    PGconnPtr s = loginAs(clerk.role, "Secret-93401");
    ASSERT_TRUE(s);
    const auto bill = failure(s.get(), "call brovix.do_bill_correction()");
    EXPECT_EQ(bill.second.rfind("Ошибка корректировки счета: ", 0), 0u) << bill.second;
    EXPECT_NE(bill.second.find("Недостаточно прав"), std::string::npos) << bill.second;
    const auto periodic = failure(s.get(), "call brovix.do_periodic_correction('2026-03-01')");
    EXPECT_NE(periodic.second.find("Недостаточно прав"), std::string::npos) << periodic.second;
    EXPECT_EQ(scalar(s.get(), "select coalesce(bvx_session.get_log_event_ref()::text, 'none')"), "none");
}

} // namespace
