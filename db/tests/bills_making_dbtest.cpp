// Making payment documents from the charges of a period, their numbering and their re-issue,
// against the server's routines.
#include <gtest/gtest.h>

#include "staff_fixture.h"
#include "testdb.h"

#include <string>

using namespace bvxtest;

namespace {

// One client with a contract and two service groups (9501 with an account, 9502 without), each
// with a phone service (type 9501) and a mail service (type 9502, covered by no entry); document
// types 9501 "Счет" (VAT included, keeps its number) and 9502 "Акт" (VAT added, new number), with
// a default entry group each and a group-level one for 9502 on group 9502.
void SeedOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    PGconnPtr c = connectTestDb();
    exec(c.get(), R"(
insert into service_classes (service_class, name) values ('T', 'Телефония') on conflict do nothing;
insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing;
insert into service_types (service_type_id, name, service_class) values
  (9501, 'Телефон', 'T'), (9502, 'Почта', 'T');
insert into clients (client_id, code, name) values (9501, 'B9501', 'Плательщик');
insert into client_contracts (contract_id, client_id, ident, begin_dt) values (9501, 9501, 'Д-9501', '2026-01-01');
insert into accounts (account_id, client_id, contract_id, currency) values (9501, 9501, 9501, 'RUB');
insert into service_groups (service_group_id, contract_id, name, begin_dt, account_id, service_class) values
  (9501, 9501, 'Офис', '2026-01-01', 9501, 'T'), (9502, 9501, 'Склад', '2026-01-01', null, 'T');
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency) values
  (9511, 9501, 9501, '2026-01-01', 'RUB'), (9512, 9501, 9502, '2026-01-01', 'RUB'),
  (9521, 9502, 9501, '2026-01-01', 'RUB');
insert into doc_types (doc_type_id, name, nds_usage, nds_rate, remake_keeps_number) values
  (9501, 'Счет', 1, 20, 1), (9502, 'Акт', 0, 20, 0);
insert into numerators (numerator_id, obj_type, doc_type_id, prefix, last_value) values
  (9501, 2, 9501, 'С-', 0), (9502, 2, 9502, 'А-', 0);
insert into bill_entry_types (bill_entry_type_id, name) values (9501, 'Связь'), (9502, 'Связь склада');
insert into doc_entry_groups (doc_entry_group_id, doc_type_id, client_id, contract_id, service_group_id) values
  (9501, 9501, null, null, null), (9502, 9502, null, null, null), (9503, 9502, 9501, 9501, 9502);
insert into doc_entry_types (doc_entry_group_id, entry_type_id, sort_order) values
  (9501, 9501, 1), (9502, 9501, 1), (9503, 9502, 1);
insert into doc_entry_type_details (doc_entry_group_id, entry_type_id, service_type_id) values
  (9501, 9501, 9501), (9502, 9501, 9501), (9503, 9502, 9501);
)");
}

class BillsMaking : public ::testing::Test
{
protected:
    PGconnPtr c;
    void SetUp() override
    {
        SeedOnce();
        c = connectTestDb();
        // Each test starts from charges of its own: March (two on the office, one on the
        // warehouse), April (one), and one March charge of a service no entry covers.
        exec(c.get(), R"(
delete from joper where account_id = 9501;
delete from bills where client_id = 9501;
delete from soper where service_id in (9511, 9512, 9521);
update numerators set last_value = 0 where numerator_id in (9501, 9502);
insert into soper (service_id, oper_dt, oper_kind, amount) values
  (9511, '2026-03-05', 'T', 100.10), (9511, '2026-03-31 23:00', 'T', 50), (9521, '2026-03-10', 'T', 7.005),
  (9511, '2026-04-01', 'T', 9), (9512, '2026-03-12', 'T', 13);
)");
    }
    // make_bill for the client and a document type over March; the ids it hands back.
    std::string Make(long docType, const std::string &to = "2026-03-31", long numerate = 0)
    {
        return scalar(c.get(), "call bvx_make_bill.make_bill(9501, null, null, " + std::to_string(docType)
                                   + ", '2026-03-01', '" + to + "', '2026-04-01', null, 'all', "
                                   + std::to_string(numerate) + ")");
    }
    std::string Q(const std::string &sql) { return scalar(c.get(), sql); }
    // The server's message when the statement fails, else empty.
    std::string failureOf(const std::string &sql)
    {
        try {
            exec(c.get(), sql);
        } catch (const std::exception &e) {
            return e.what();
        }
        return std::string();
    }
};

} // namespace

TEST_F(BillsMaking, BillsExactlyTheUnbilledChargesOfThePeriodOnce)
{
    const std::string ids = Make(9501);
    EXPECT_EQ(ids, Q("select string_agg(bill_id::text, ',' order by bill_id) from bills where client_id = 9501"));
    EXPECT_EQ(ids, Q("select string_agg(bill_id::text, ',' order by bill_id) from bills_tmp_r"));
    // One document per group; the last hour of the period is in it, April and the uncovered
    // service are not.
    EXPECT_EQ(Q("select string_agg(service_group_id || ':' || total_sum || ':' || nds_sum, ' ' order by service_group_id)"
                " from bills where client_id = 9501"),
              "9501:150.10:25.02 9502:7.01:1.17");
    EXPECT_EQ(Q("select string_agg(o.amount::text, ' ' order by o.oper_dt) from soper o "
                "where o.service_id in (9511, 9512, 9521) and o.bill_entry_id is null"),
              "13 9");
    // Every billed charge names the line of its own document.
    EXPECT_EQ(Q("select count(*) from soper o join doc_entries e on e.doc_entry_id = o.bill_entry_id "
                "where o.service_id in (9511, 9521) and e.bill_id = o.bill_id"),
              "3");
    EXPECT_EQ(Q("select string_agg(e.name || ':' || e.amount || ':' || e.value_sum, ' ' order by e.bill_id) "
                "from doc_entries e join bills b on b.bill_id = e.bill_id where b.client_id = 9501"),
              "Связь:150.10:2 Связь:7.01:1");
    // The office's account is charged the total; the warehouse has none.
    EXPECT_EQ(Q("select string_agg(qty_sum::text, ' ') from joper where account_id = 9501"), "-150.10");
    EXPECT_EQ(Q("select balance from accounts where account_id = 9501"), "-150.10");

    // A second run finds nothing left to bill.
    EXPECT_EQ(Make(9501), "");
    EXPECT_EQ(Q("select count(*) from bills where client_id = 9501"), "2");
}

// The run plans the month's steps with the server's default setting and its own statements with
// generic plans; neither outlives it: the caller's own setting is as it was, in a transaction
// and after a commit.
TEST_F(BillsMaking, TheCallersPlanSettingOutlivesTheRun)
{
    exec(c.get(), "set plan_cache_mode = force_custom_plan");
    exec(c.get(), "begin");
    EXPECT_NE(Make(9501), "");
    EXPECT_EQ(Q("show plan_cache_mode"), "force_custom_plan");
    exec(c.get(), "rollback");
    EXPECT_NE(Make(9502), "");
    EXPECT_EQ(Q("show plan_cache_mode"), "force_custom_plan");
    exec(c.get(), "reset plan_cache_mode");
}

// Entries whose template gives another grouping index go into a document of their own, which
// carries that index; its re-issue remakes it alone, with its index.
// A second client (inside the test's transaction): group 9601 with a March charge of 33.33.
const char *const kSecondClient = R"(
insert into clients (client_id, code, name) values (9601, 'B9601', 'Второй плательщик');
insert into client_contracts (contract_id, client_id, ident, begin_dt) values (9601, 9601, 'Д-9601', '2026-01-01');
insert into accounts (account_id, client_id, contract_id, currency) values (9601, 9601, 9601, 'RUB');
insert into service_groups (service_group_id, contract_id, name, begin_dt, account_id, service_class) values
  (9601, 9601, 'Дом', '2026-01-01', 9601, 'T');
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency) values
  (9611, 9601, 9501, '2026-01-01', 'RUB');
insert into soper (service_id, oper_dt, oper_kind, amount) values (9611, '2026-03-15', 'T', 33.33);
)";

// A run over many clients bills a batch of groups by one call: each group as it alone would be,
// each charge once, the groups not listed left for later.
TEST_F(BillsMaking, ABatchOfGroupsOfSeveralClientsIsBilledAsEachGroupAloneOnce)
{
    exec(c.get(), std::string("begin;") + kSecondClient);
    const auto make = [&](const std::string &Groups) {
        return Q("call bvx_make_bill.make_bills('" + Groups + "', 9501, '2026-03-01', '2026-03-31', '2026-04-01', null)");
    };
    const std::string docs = "select coalesce(string_agg(service_group_id || ':' || total_sum || ':' || nds_sum, ' ' "
                             "order by service_group_id), '') from bills where client_id in (9501, 9601)";
    // Listed twice or not there at all, a group is billed once or not at all; the warehouse waits.
    const std::string first = make("{9601,9501,9601,99999999}");
    EXPECT_EQ(first, Q("select string_agg(bill_id::text, ',' order by bill_id) from bills where client_id in (9501, 9601)"));
    // VAT included: 150.10 * 20 / 120 = 25.0166..., 33.33 * 20 / 120 = 5.555.
    EXPECT_EQ(Q(docs), "9501:150.10:25.02 9601:33.33:5.56");
    // Then all three: only the warehouse is left to bill.
    const std::string second = make("{9502,9501,9601}");
    EXPECT_EQ(second, Q("select bill_id::text from bills where service_group_id = 9502"));
    EXPECT_EQ(Q(docs), "9501:150.10:25.02 9502:7.01:1.17 9601:33.33:5.56");
    // Each charge billed once, on the line of its own group's document; April and the uncovered
    // service wait.
    EXPECT_EQ(Q("select string_agg(o.service_id || ':' || b.service_group_id, ' ' order by o.soper_id) from soper o "
                "join doc_entries e on e.doc_entry_id = o.bill_entry_id join bills b on b.bill_id = e.bill_id "
                "where o.service_id in (9511, 9512, 9521, 9611) and o.bill_id = b.bill_id"),
              "9511:9501 9511:9501 9521:9502 9611:9601");
    EXPECT_EQ(Q("select string_agg(o.amount::text, ' ' order by o.oper_dt) from soper o "
                "where o.service_id in (9511, 9512, 9521, 9611) and o.bill_entry_id is null"),
              "13 9");
    // Each account charged its group's total, once.
    EXPECT_EQ(Q("select string_agg(account_id || ':' || qty_sum, ' ' order by account_id) from joper "
                "where account_id in (9501, 9601)"),
              "9501:-150.10 9601:-33.33");
    // A second run of every group changes nothing; no group, nothing; no list, refused.
    EXPECT_EQ(make("{9501,9502,9601}"), "");
    EXPECT_EQ(make("{}"), "");
    EXPECT_EQ(Q(docs), "9501:150.10:25.02 9502:7.01:1.17 9601:33.33:5.56");
    EXPECT_EQ(Q("select string_agg(balance::text, ' ' order by account_id) from accounts where account_id in (9501, 9601)"),
              "-150.10 -33.33");
    EXPECT_NE(failureOf("savepoint s; call bvx_make_bill.make_bills(null, 9501, '2026-03-01', '2026-03-31', "
                        "'2026-04-01', null)"),
              "");
    exec(c.get(), "rollback");
}

// The bill job makes the rows of one type, period and options by one call over their groups: a
// row is billed only for its own client's group, once, and one that makes nothing says why.
TEST_F(BillsMaking, TheBillJobBillsEachRowsGroupOnceAndSaysWhyARowMadeNothing)
{
    exec(c.get(), std::string("begin;") + kSecondClient + R"(
delete from jt_make_bills;
insert into jt_status (jt_code, company_id) values ('BILL', 0) on conflict do nothing;
insert into jt_make_bills (client_id, service_group_id, doc_type_id, from_dt, to_dt, create_dt) values
  (null, 9601, 9501, '2026-03-01', '2026-03-31', '2026-04-01'),
  (9501, 9501, 9501, '2026-03-01', '2026-03-31', '2026-04-01'),
  (9601, 9502, 9501, '2026-03-01', '2026-03-31', '2026-04-01'),
  (null, 9501, 9502, '2026-04-01', '2026-04-30', '2026-05-01');
call bvx_billing.job_make_bills(0, null);
)");
    // The warehouse is not the second client's: its row makes nothing. April's charge of 9 is an
    // act (VAT added on top: 9 * 20 / 100 = 1.80).
    EXPECT_EQ(Q("select string_agg(doc_type_id || ':' || service_group_id || ':' || total_sum || ':' || nds_sum, ' ' "
                "order by doc_type_id, service_group_id) from bills where client_id in (9501, 9601)"),
              "9501:9501:150.10:25.02 9501:9601:33.33:5.56 9502:9501:10.80:1.80");
    EXPECT_EQ(Q("select count(*) from soper where service_id = 9521 and bill_id is null"), "1");
    EXPECT_EQ(Q("select total_rec || ' ' || processed_rec || ' ' || err_rec || ' ' || proc_error from jt_status "
                "where jt_code = 'BILL' and company_id = 0"),
              "4 3 1 Документы не созданы: Счет \"Склад\" за 01.03.2026–31.03.2026: начисления периода не отобраны "
              "условиями задания (типы услуг, группа счетов)");
    EXPECT_EQ(Q("select count(*) from jt_make_bills"), "0");
    // Queued again, the same rows bill nothing twice.
    exec(c.get(), R"(
insert into jt_make_bills (service_group_id, doc_type_id, from_dt, to_dt, create_dt) values
  (9601, 9501, '2026-03-01', '2026-03-31', '2026-04-01'), (9501, 9501, '2026-03-01', '2026-03-31', '2026-04-01');
call bvx_billing.job_make_bills(0, null);
)");
    EXPECT_EQ(Q("select count(*) || ' ' || sum(total_sum) from bills where client_id in (9501, 9601)"), "3 194.23");
    EXPECT_EQ(Q("select processed_rec || ' ' || err_rec from jt_status where jt_code = 'BILL' and company_id = 0"), "0 2");
    exec(c.get(), "rollback");
}

TEST_F(BillsMaking, EntriesOfAnotherGroupingIndexGoIntoADocumentOfTheirOwn)
{
    exec(c.get(), R"(
begin;
insert into doc_entry_types (doc_entry_group_id, entry_type_id, sort_order, doc_no) values (9501, 9502, 2, 1);
insert into doc_entry_type_details (doc_entry_group_id, entry_type_id, service_type_id) values (9501, 9502, 9502);
)");
    const std::string ids = Make(9501, "2026-03-31", 1);
    EXPECT_EQ(ids, Q("select string_agg(bill_id::text, ',' order by bill_id) from bills where client_id = 9501"));
    const char *documents =
        "select string_agg(b.service_group_id || ':' || coalesce(b.doc_no::text, '-') || ':' || b.total_sum || ':' "
        "|| b.nds_sum || ':' || e.name, ' ' order by b.service_group_id, b.doc_no nulls first) "
        "from bills b join doc_entries e on e.bill_id = b.bill_id where b.client_id = 9501";
    EXPECT_EQ(Q(documents), "9501:-:150.10:25.02:Связь 9501:1:13.00:2.17:Связь склада 9502:-:7.01:1.17:Связь");
    // Each document is numbered, charges its own total to the account and bills its own charges.
    EXPECT_EQ(Q("select count(distinct bill_number) from bills where client_id = 9501 and bill_number is not null"), "3");
    EXPECT_EQ(Q("select string_agg(qty_sum::text, ' ' order by qty_sum) from joper where account_id = 9501"),
              "-150.10 -13.00");
    EXPECT_EQ(Q("select count(*) from soper o join doc_entries e on e.doc_entry_id = o.bill_entry_id "
                "where o.service_id in (9511, 9512, 9521) and e.bill_id = o.bill_id"),
              "4");

    const std::string mail = Q("select bill_id from bills where client_id = 9501 and doc_no = 1");
    const std::string made = Q("call bvx_make_bill.remake_bill(" + mail + ", 0, null)");
    ASSERT_NE(made, "");
    EXPECT_EQ(Q("select doc_no || ':' || total_sum from bills where bill_id = " + made), "1:13.00");
    // The numbered one is cancelled beside it by a storno: three documents stand.
    EXPECT_EQ(Q("select count(*) from bills b where b.client_id = 9501 and b.storno_bill_id is null "
                "and not bvx_bill_has_state(b.bill_id, 'STORNED')"),
              "3");
    exec(c.get(), "rollback");
}

// A plan of a grouping index is the plan of that index's documents only; a plan of another
// index is nobody's, and the documents without one keep the document type's VAT.
TEST_F(BillsMaking, APlanOfAGroupingIndexIsTheOneOfItsDocuments)
{
    exec(c.get(), R"(
begin;
insert into doc_entry_types (doc_entry_group_id, entry_type_id, sort_order, doc_no) values (9501, 9502, 2, 1);
insert into doc_entry_type_details (doc_entry_group_id, entry_type_id, service_type_id) values (9501, 9502, 9502);
insert into payment_plans (name, doc_type_id, contract_id, currency, period, nds_usage, srv_doc_no) values
  ('Индекс 1', 9501, 9501, 'RUB', 'MM', 0, 1), ('Индекс 2', 9501, 9501, 'RUB', 'MM', 0, 2);
)");
    Make(9501);
    EXPECT_EQ(Q("select string_agg(b.service_group_id || ':' || coalesce(b.doc_no::text, '-') || ':' || b.total_sum || ':' "
                "|| b.nds_sum || ':' || b.nds_usage || ':' || coalesce(p.name, '-'), ' ' "
                "order by b.service_group_id, b.doc_no nulls first) "
                "from bills b left join payment_plans p on p.payment_plan_id = b.payment_plan_id where b.client_id = 9501"),
              "9501:-:150.10:25.02:1:- 9501:1:15.60:2.60:0:Индекс 1 9502:-:7.01:1.17:1:-");
    exec(c.get(), "rollback");
}

TEST_F(BillsMaking, VatIsIncludedOrAddedAsTheDocumentTypeSays)
{
    // "Акт" adds VAT on top, and its warehouse lines come from the group's own entry group.
    Make(9502);
    EXPECT_EQ(Q("select string_agg(b.service_group_id || ':' || b.total_sum || ':' || b.nds_sum || ':' || b.nds_usage "
                "|| ':' || e.name, ' ' order by b.service_group_id) "
                "from bills b join doc_entries e on e.bill_id = b.bill_id where b.client_id = 9501"),
              "9501:180.12:30.02:0:Связь 9502:8.41:1.40:0:Связь склада");
}

// The contract's payment plan: documents in roubles, charges in dollars at the quoted rate raised
// by the plan's percent (kept at its "not below" value) and in euros at its fixed rate; VAT on top
// of the document's total, whose rounding difference goes to the largest line; a currency
// without a rate stops the run unless the plan says to skip that document.
TEST_F(BillsMaking, ThePlanOfTheLevelGivesCurrencyRatesAndVat)
{
    exec(c.get(), R"(
begin;
delete from soper where service_id = 9512;
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency) values
  (9513, 9501, 9501, '2026-01-01', 'USD'), (9514, 9501, 9501, '2026-01-01', 'EUR'), (9515, 9501, 9502, '2026-01-01', 'RUB');
insert into doc_entry_types (doc_entry_group_id, entry_type_id, sort_order) values (9501, 9502, 2);
insert into doc_entry_type_details (doc_entry_group_id, entry_type_id, service_type_id) values (9501, 9502, 9502);
insert into currency_rates (currency_from, currency_to, rate_date, rate) values ('USD', 'RUB', '2026-03-01', 90);
insert into payment_plans (name, doc_type_id, contract_id, currency, period, nds_usage, nds_on_total, rate_date_type)
  values ('План договора', 9501, 9501, 'RUB', 'MM', 0, 1, 'O');
insert into payment_plan_currs (payment_plan_id, currency, begin_date, rate, percent, rate_or_high)
  select payment_plan_id, v.cur, '2026-01-01', v.rate, v.pct, v.low
    from payment_plans cross join (values ('USD', -1::numeric, 10::numeric, 95::numeric), ('EUR', 100, 0, null)) v(cur, rate, pct, low)
   where contract_id = 9501;
insert into soper (service_id, oper_dt, oper_kind, amount) values
  (9513, '2026-03-05', 'T', 2), (9514, '2026-03-06', 'T', 1.0003), (9515, '2026-03-07', 'T', 0.03);
)");
    Make(9501);
    // Office: 150.10 RUB + 2 USD at 90 * 1.1 = 99 (not below 95) + 1.0003 EUR at 100 = 448.13,
    // and 0.03 of mail. Per line the VAT would be 89.63 and 0.01; of the total 448.16 it is
    // 89.63, so the larger line carries 89.62.
    EXPECT_EQ(Q("select string_agg(e.name || ':' || e.amount || ':' || e.nds_sum, ' ' order by e.sort_order) "
                "from doc_entries e join bills b on b.bill_id = e.bill_id where b.service_group_id = 9501"),
              "Связь:537.75:89.62 Связь склада:0.04:0.01");
    EXPECT_EQ(Q("select b.currency || ':' || b.total_sum || ':' || b.nds_sum || ':' || b.nds_usage || ':' "
                "|| (b.payment_plan_id = p.payment_plan_id) from bills b, payment_plans p "
                "where b.service_group_id = 9501 and p.contract_id = 9501"),
              "RUB:537.79:89.63:0:true");

    // A dollar charge of a day without a quoted rate: the run stops, or the plan skips the group.
    exec(c.get(), "delete from currency_rates where currency_from = 'USD'; "
                  "insert into soper (service_id, oper_dt, oper_kind, amount) values "
                  "(9513, '2026-04-05', 'T', 2), (9521, '2026-04-06', 'T', 1)");
    EXPECT_NE(failureOf("savepoint s; call bvx_make_bill.make_bill(9501, null, null, 9501, '2026-03-01', '2026-04-30', "
                        "'2026-05-01', null)"),
              "");
    exec(c.get(), "rollback to savepoint s; update payment_plans set stop_on_curr_notfound = '1' where contract_id = 9501");
    Make(9501, "2026-04-30");
    EXPECT_EQ(Q("select string_agg(service_group_id::text, ' ') from bills where client_id = 9501 and end_date = '2026-04-30'"),
              "9502");
    exec(c.get(), "rollback");
}

TEST_F(BillsMaking, ACalculationRolledBackLeavesNoRowAndTakesNoNumber)
{
    exec(c.get(), "begin");
    EXPECT_NE(Make(9501, "2026-03-31", 1), "");
    EXPECT_EQ(Q("select string_agg(bill_number, ' ' order by bill_id) from bills where client_id = 9501"), "С-1 С-2");
    exec(c.get(), "rollback");
    EXPECT_EQ(Q("select count(*) from bills where client_id = 9501"), "0");
    EXPECT_EQ(Q("select count(*) from soper where service_id in (9511, 9521) and bill_entry_id is not null"), "0");
    EXPECT_EQ(Q("select coalesce(sum(qty_sum), 0) from joper where account_id = 9501"), "0");
    // The numbers given back are the next ones again: no gap.
    Make(9501, "2026-03-31", 1);
    EXPECT_EQ(Q("select string_agg(bill_number, ' ' order by bill_id) from bills where client_id = 9501"), "С-1 С-2");
}

// A run's work tables outlive the session's transactions: each run, after a calculation rolled
// back, after a run of another type and after another run in the same transaction, bills exactly
// its own charges.
TEST_F(BillsMaking, EveryRunOfASessionBillsOnlyItsOwnCharges)
{
    const std::string docs = "select string_agg(b.service_group_id || ':' || b.total_sum || ':' || b.nds_sum, ' ' "
                             "order by b.service_group_id) from bills b where b.client_id = 9501 and b.doc_type_id = ";
    exec(c.get(), "begin");
    EXPECT_NE(Make(9501), "");
    exec(c.get(), "rollback");
    Make(9502);
    EXPECT_EQ(Q(docs + "9502"), "9501:180.12:30.02 9502:8.41:1.40");
    EXPECT_EQ(Make(9501), "");

    // Two groups one after the other in one transaction: the second run's document is its group's alone.
    exec(c.get(), "insert into soper (service_id, oper_dt, oper_kind, amount) values "
                  "(9511, '2026-03-20', 'T', 1.20), (9521, '2026-03-21', 'T', 2.40)");
    exec(c.get(), "begin");
    const auto group = [&](long g) {
        return scalar(c.get(), "call bvx_make_bill.make_bill(null, null, " + std::to_string(g)
                                   + ", 9501, '2026-03-01', '2026-03-31', '2026-04-01', null)");
    };
    const std::string office = group(9501), warehouse = group(9502);
    exec(c.get(), "commit");
    EXPECT_EQ(Q(docs + "9501"), "9501:1.20:0.20 9502:2.40:0.40");
    EXPECT_EQ(Q("select bill_id from bills where doc_type_id = 9501 and service_group_id = 9502"), warehouse);
    EXPECT_EQ(Q("select string_agg(e.bill_id || ':' || e.amount, ' ') from doc_entries e where e.bill_id = " + office),
              office + ":1.20");
    EXPECT_EQ(Q("select count(*) from soper where service_id in (9511, 9521) and bill_entry_id is null"), "1");

    // A run whose work came to more than a megabyte (20,000 charges of a kopeck), then another in
    // the same session: the work tables are emptied by truncation, and the second document is
    // again its group's alone.
    exec(c.get(), "insert into soper (service_id, oper_dt, oper_kind, amount) select 9511, timestamp '2026-03-02' "
                  "+ g * interval '1 minute', 'T', 0.01 from generate_series(1, 20000) g");
    const std::string many = group(9501);
    EXPECT_EQ(Q("select total_sum || ':' || nds_sum from bills where bill_id = " + many), "200.00:33.33");
    EXPECT_GT(std::stol(Q("select pg_relation_size('pg_temp.bvx_make_charges')")), 1048576L);
    exec(c.get(), "insert into soper (service_id, oper_dt, oper_kind, amount) values (9521, '2026-03-22', 'T', 3.30)");
    const std::string after = group(9502);
    EXPECT_EQ(Q("select total_sum || ':' || nds_sum from bills where bill_id = " + after), "3.30:0.55");
    EXPECT_LT(std::stol(Q("select pg_relation_size('pg_temp.bvx_make_charges')")), 1048576L);
    EXPECT_EQ(Q("select count(*) || ':' || sum(amount) from soper where bill_id = " + many), "20000:200.00");
}

TEST_F(BillsMaking, NumberingOfTheListedDocumentsByDateWithItsFlags)
{
    exec(c.get(), "update soper set amount = 0 where service_id = 9521");
    Make(9501);
    exec(c.get(), "delete from bills_tmp; insert into bills_tmp select bill_id from bills where client_id = 9501");
    // A zero document stays without a number unless asked.
    exec(c.get(), "call bvx_numerate.numerate_objects(0, 0, 0)");
    EXPECT_EQ(Q("select string_agg(service_group_id || ':' || coalesce(bill_number, '-'), ' ' order by service_group_id) "
                "from bills where client_id = 9501"),
              "9501:С-1 9502:-");
    exec(c.get(), "call bvx_numerate.numerate_objects(0, 0, 1)");
    EXPECT_EQ(Q("select string_agg(service_group_id || ':' || coalesce(bill_number, '-'), ' ' order by service_group_id) "
                "from bills where client_id = 9501"),
              "9501:С-1 9502:С-2");
    // Renumbering gives numbered documents the next numbers, in the order of issue.
    exec(c.get(), "update bills set bill_date = '2026-03-31' where service_group_id = 9502 and client_id = 9501");
    exec(c.get(), "call bvx_numerate.numerate_objects(0, 1, 1)");
    EXPECT_EQ(Q("select string_agg(service_group_id || ':' || coalesce(bill_number, '-'), ' ' order by service_group_id) "
                "from bills where client_id = 9501"),
              "9501:С-4 9502:С-3");
    EXPECT_NE(failureOf("call bvx_numerate.numerate_objects(7, 0, 0)"), "");
}

// A numbered document is never deleted by its re-issue: a storno document of its own number
// cancels it (-150.10) and the account gets its charge back; the new document bills the charges
// again with the recount's change (100.10 reversed, 110.10 charged: 110.10 + 50 = 160.10, VAT
// added for "Акт": 192.12) and carries the old number where the type keeps it (С-1 beside the
// cancelled С-1), else the next one. A re-issue of the re-issue moves no money again. Without a
// number the document is deleted and made again.
TEST_F(BillsMaking, ReissueRemakesFromTheChangedChargesAndKeepsOrRenewsTheNumber)
{
    struct Case
    {
        long DocType;
        const char *Old, *Storno, *Number, *Again; // the numbers: old, its storno, new, the new one's re-issue
        const char *Total;
    } cases[] = {{9501, "С-1", "С-3", "С-1", "С-1", "160.10"}, {9502, "А-1", "А-3", "А-4", "А-6", "192.12"}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.DocType);
        SetUp();
        Make(k.DocType, "2026-03-31", 1);
        const std::string office = Q("select bill_id from bills where client_id = 9501 and service_group_id = 9501");
        const std::string first = Q("select total_sum from bills where bill_id = " + office);
        // The recount's road: the billed 100.10 reversed, 110.10 charged beside it.
        exec(c.get(), "select bvx_money.storno(soper_id) from soper where service_id = 9511 and amount = 100.10; "
                      "insert into soper (service_id, oper_dt, oper_kind, amount) values (9511, '2026-03-05', 'T', 110.10)");
        const std::string made = Q("call bvx_make_bill.remake_bill(" + office + ", 0, null)");
        ASSERT_NE(made, "");
        ASSERT_EQ(made.find(','), std::string::npos);
        EXPECT_NE(made, office);
        const std::string storno = Q("select bill_id from bills where storno_bill_id = " + office);
        EXPECT_EQ(Q("select bill_number || ' ' || total_sum || ' ' || bvx_bill_has_state(bill_id, 'STORNED') "
                    "from bills where bill_id = " + office),
                  std::string(k.Old) + " " + first + " true");
        EXPECT_EQ(Q("select bill_number || ' ' || total_sum from bills where bill_id = " + storno),
                  std::string(k.Storno) + " -" + first);
        EXPECT_EQ(Q("select bill_number || ' ' || total_sum from bills where bill_id = " + made),
                  std::string(k.Number) + " " + k.Total);
        EXPECT_EQ(Q("select string_agg(bill_id::text, ' ' order by bill_id) from bill_refs where ref_bill_id = " + office),
                  storno + " " + made);
        // The journal: charged, given back, charged the new sum.
        EXPECT_EQ(Q("select string_agg(qty_sum::text, ' ' order by joper_id) from joper where account_id = 9501"),
                  "-" + first + " " + first + " -" + k.Total);
        // The storno bills the reversals of both charges; the new document their live copies.
        EXPECT_EQ(Q("select string_agg(amount::text, ' ' order by soper_id) from soper where bill_id = " + storno),
                  "-100.10 -50");
        EXPECT_EQ(Q("select string_agg(amount::text, ' ' order by soper_id) from soper "
                    "where service_id = 9511 and bill_id = " + made),
                  "110.10 50");

        // Re-issued again: another storno, the same money, the number kept or renewed once more.
        const std::string again = Q("call bvx_make_bill.remake_bill(" + made + ", 0, null)");
        ASSERT_NE(again, "");
        EXPECT_EQ(Q("select bill_number || ' ' || total_sum from bills where bill_id = " + again),
                  std::string(k.Again) + " " + k.Total);
        EXPECT_EQ(Q("select sum(qty_sum) from joper where account_id = 9501"), std::string("-") + k.Total);
        // Every document equals its lines and its charges; together they bill the office's
        // charges as they stand.
        EXPECT_EQ(Q("select count(*) from bills b where b.service_group_id = 9501 and b.doc_type_id = "
                    + std::to_string(k.DocType) + " and (b.total_sum <> (select sum(e.amount) from doc_entries e "
                    "where e.bill_id = b.bill_id) or (select sum(o.amount) from soper o where o.bill_id = b.bill_id) "
                    "<> (select sum(e.amount - case when b.nds_usage = 0 then e.nds_sum else 0 end) "
                    "from doc_entries e where e.bill_id = b.bill_id))"),
                  "0");
        EXPECT_EQ(Q("select sum(amount) from soper where service_id = 9511 and bill_id is not null"), "160.10");
        // The kept number stays its type's alone: nothing else may take it.
        EXPECT_NE(failureOf("update bills set bill_number = '" + std::string(k.Old) + "' where bill_id = " + storno)
                      .find("bills_num_ux"),
                  std::string::npos);
    }

    // A document without a number is deleted and made anew.
    SetUp();
    Make(9501);
    const std::string office = Q("select bill_id from bills where client_id = 9501 and service_group_id = 9501");
    const std::string made = Q("call bvx_make_bill.remake_bill(" + office + ", 0, null)");
    ASSERT_NE(made, "");
    EXPECT_EQ(Q("select count(*) from bills where bill_id = " + office), "0");
    EXPECT_EQ(Q("select coalesce(bill_number, '-') || ' ' || total_sum from bills where bill_id = " + made), "- 150.10");
    EXPECT_EQ(Q("select string_agg(qty_sum::text, ' ') from joper where account_id = 9501"), "-150.10");
}

// A re-issue that has nothing to issue, or would lose lines entered by hand, leaves the document
// as it was: its row, lines, charges and account operation, its number; the protocol says why.
TEST_F(BillsMaking, AReissueWithNothingToIssueLeavesTheDocumentAsItWas)
{
    exec(c.get(), "begin");
    // A document entered by hand for March (450.00 of mounting), numbered СЧ-1, while the
    // office's March charges (150.10) are still unbilled.
    const std::string manual = Q(
        "insert into bills (client_id, contract_id, service_group_id, doc_type_id, begin_date, end_date, bill_date, "
        "bill_number, is_manual, total_sum, nds_sum, account_id) values (9501, 9501, 9501, 9501, '2026-03-01', "
        "'2026-03-31', '2026-04-01', 'СЧ-1', 1, 450.00, 75.00, 9501) returning bill_id");
    exec(c.get(), "insert into doc_entries (service_group_id, doc_type_id, entry_dt, amount, name, bill_id, nds_sum) "
                  "values (9501, 9501, '2026-03-31', 450.00, 'Монтаж', " + manual + ", 75.00); "
                  "insert into joper (account_id, qty_sum, oper_type, ref_id, oper_dt, bill_id) values "
                  "(9501, -450.00, 'O', " + manual + ", '2026-04-01', " + manual + ")");
    const std::string document = "select b.bill_number || ' ' || b.total_sum || ' ' || string_agg(e.name || ':' || e.amount, ' ') "
                                 "|| ' ' || (select sum(qty_sum) from joper j where j.account_id = 9501) "
                                 "from bills b join doc_entries e on e.bill_id = b.bill_id where b.bill_id = ";
    const std::string protocol = "select description from event_log_bills where bill_id = ";
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_EQ(Q("call bvx_make_bill.remake_bill(" + manual + ", 0, null)"), "");
        EXPECT_EQ(Q(document + manual + " group by b.bill_id"), "СЧ-1 450.00 Монтаж:450.00 -450.00");
        EXPECT_EQ(Q(protocol + manual + " order by event_log_bill_id desc limit 1"),
                  "Документ СЧ-1 не перевыставлен: строки документа не связаны с начислениями");
        EXPECT_EQ(Q("select count(*) from soper where service_id in (9511, 9521) and bill_id is not null"), "0");
        EXPECT_EQ(Q("select count(*) from bills where client_id = 9501"), "1");
    }

    // A document of the charges whose lines no entry would make any more: nothing is issued, so
    // the document stays with its charges (150.10 on two) and its debit.
    exec(c.get(), "delete from joper where bill_id = " + manual + "; delete from bills where bill_id = " + manual);
    Make(9501, "2026-03-31", 1);
    const std::string office = Q("select bill_id from bills where client_id = 9501 and service_group_id = 9501");
    const std::string number = Q("select bill_number from bills where bill_id = " + office);
    exec(c.get(), "delete from doc_entry_type_details where doc_entry_group_id = 9501");
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_EQ(Q("call bvx_make_bill.remake_bill(" + office + ", 0, null)"), "");
        EXPECT_EQ(Q(document + office + " group by b.bill_id"), number + " 150.10 Связь:150.10 -150.10");
        EXPECT_EQ(Q("select count(*) || ' ' || sum(amount) from soper where bill_id = " + office), "2 150.10");
        EXPECT_EQ(Q(protocol + office + " order by event_log_bill_id desc limit 1"),
                  "Нет начислений для нового документа: документ " + number + " оставлен без изменений");
    }
    exec(c.get(), "rollback");
}

TEST_F(BillsMaking, PaidOrCancelledDocumentsAreNeitherReissuedNorDeleted)
{
    Make(9501);
    const std::string office = Q("select bill_id from bills where client_id = 9501 and service_group_id = 9501");
    const std::string store = Q("select bill_id from bills where client_id = 9501 and service_group_id = 9502");
    exec(c.get(), "update bills set payed_sum = 1 where bill_id = " + office);
    exec(c.get(), "insert into bill_states (bill_id, bill_state_type_id) select " + store
                      + ", bill_state_type_id from bill_state_types where code = 'STORNED'");
    for (const std::string &call : {"call bvx_make_bill.remake_bill(" + office + ", 0, null)",
                                    "call bvx_make_bill.delete_bill(" + office + ")",
                                    "call bvx_make_bill.remake_bill(" + store + ", 1, null)"}) {
        SCOPED_TRACE(call);
        EXPECT_NE(failureOf(call), "");
    }
    EXPECT_NE(failureOf("call bvx_make_bill.delete_bill(" + store + ")").find("сторнирован"), std::string::npos);
    EXPECT_EQ(Q("select count(*) from bills where client_id = 9501"), "2");
    EXPECT_EQ(Q("select count(*) from soper where service_id in (9511, 9521) and bill_id is not null"), "3");

    // An unpaid one is deleted with what hangs on it, and its charges are billed by the next run.
    exec(c.get(), "update bills set payed_sum = 0 where bill_id = " + office);
    exec(c.get(), "call bvx_make_bill.delete_bill(" + office + ")");
    EXPECT_EQ(Q("select count(*) from joper where account_id = 9501"), "0");
    EXPECT_EQ(Q("select count(*) from soper where service_id = 9511 and bill_entry_id is null"), "3");
    EXPECT_EQ(Make(9501).find(','), std::string::npos) << "one new document, for the office";
}

TEST_F(BillsMaking, CorrectionCancelsWithNegatedSumsAndBillsTheChargesAgain)
{
    Make(9501, "2026-03-31", 1);
    const std::string office = Q("select bill_id from bills where client_id = 9501 and service_group_id = 9501");
    exec(c.get(), "update soper set amount = 110.10 where service_id = 9511 and amount = 100.10");
    const std::string ids = Q("call bvx_make_bill.correct_bill(" + office + ", null)");
    const std::string storno = ids.substr(0, ids.find(','));
    const std::string made = ids.substr(ids.find(',') + 1);
    EXPECT_EQ(Q("select total_sum || ' ' || nds_sum || ' ' || storno_bill_id || ' ' || bill_number from bills where bill_id = "
                + storno),
              "-150.10 -25.02 " + office + " С-3");
    EXPECT_EQ(Q("select string_agg(amount::text, ' ') from doc_entries where bill_id = " + storno), "-150.10");
    EXPECT_EQ(Q("select total_sum || ' ' || bill_number from bills where bill_id = " + made), "160.10 С-4");
    EXPECT_EQ(Q("select string_agg(bill_id::text, ' ' order by bill_id) from bill_refs where ref_bill_id = " + office),
              storno + " " + made);
    EXPECT_EQ(Q("select bvx_bill_has_state(" + office + ", 'STORNED')"), "t");
    // The account: charged, given back, charged the corrected sum.
    EXPECT_EQ(Q("select sum(qty_sum) from joper where account_id = 9501"), "-160.10");
    EXPECT_EQ(Q("select count(*) from soper where service_id = 9511 and bill_id = " + made), "2");

    // Neither the cancelled one nor its storno is corrected or re-issued again.
    for (const std::string &call : {"call bvx_make_bill.correct_bill(" + office + ", null)",
                                    "call bvx_make_bill.correct_bill(" + storno + ", null)",
                                    "call bvx_make_bill.remake_bill(" + office + ", 0, null)",
                                    "call bvx_make_bill.delete_bill(" + storno + ")"}) {
        SCOPED_TRACE(call);
        EXPECT_NE(failureOf(call), "");
    }
    // A third generation: the related documents of the first, each once, by depth.
    const std::string second = Q("call bvx_make_bill.correct_bill(" + made + ", null)");
    EXPECT_EQ(Q("select string_agg(depth::text, ' ' order by depth, bill_id) from bvx_bill_related(" + office + ")"),
              "0 1 1 2 2");
    EXPECT_NE(second.find(','), std::string::npos);
    // A loop in the links ends the walk.
    exec(c.get(), "insert into bill_refs (bill_id, ref_bill_id) values (" + office + ", " + made + ")");
    EXPECT_EQ(Q("select count(*) from bvx_bill_related(" + office + ")"), "5");
}

// The correction by the routine the document type names: the document, its secondary document
// and that one's own (three generations) are cancelled, and one new document is issued for the
// dates given; the ids are left in params_tmp, the storno documents first.
TEST_F(BillsMaking, CorrectionByTheTypesRoutineCancelsTheDocumentWithItsSecondariesAndIssuesItAnew)
{
    exec(c.get(), "update doc_types set p_correct_method = 'bvx_make_bill.correct_by_dates' where doc_type_id = 9501");
    Make(9501, "2026-03-31", 1);
    const std::string office = Q("select bill_id from bills where client_id = 9501 and service_group_id = 9501");
    const auto secondary = [&](const std::string &parent) {
        const std::string id = Q("insert into bills (client_id, contract_id, service_group_id, doc_type_id, begin_date, "
                                 "end_date, bill_date, total_sum, nds_sum, currency) select client_id, contract_id, "
                                 "service_group_id, 9502, begin_date, end_date, bill_date, total_sum, nds_sum, currency "
                                 "from bills where bill_id = " + parent + " returning bill_id");
        exec(c.get(), "insert into bill_refs (bill_id, ref_bill_id) values (" + id + ", " + parent + ")");
        return id;
    };
    const std::string child = secondary(office), grandchild = secondary(child);

    exec(c.get(), "begin");
    exec(c.get(), "call bvx_bill.correct_by_method(" + office + ", '2026-04-02', '2026-03-01', '2026-04-30')");
    const std::string made = Q("select string_agg(id::text, ',' order by ctid) from params_tmp");
    exec(c.get(), "commit");
    EXPECT_EQ(Q("select string_agg(s.bill_id::text, ',' order by s.bill_id) from bills s where s.storno_bill_id in ("
                + office + ", " + child + ", " + grandchild + ")")
                  + "," + Q("select max(bill_id) from bills where client_id = 9501"),
              made)
        << "three storno documents, then the new one";
    for (const std::string &id : {office, child, grandchild}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(Q("select bvx_bill_has_state(" + id + ", 'STORNED')"), "t");
        EXPECT_EQ(Q("select s.total_sum = -b.total_sum from bills s join bills b on b.bill_id = s.storno_bill_id "
                    "where b.bill_id = " + id),
                  "t");
    }
    // The new document covers the new period (April's charge joins) and keeps the numbering.
    const std::string fresh = made.substr(made.rfind(',') + 1);
    EXPECT_EQ(Q("select to_char(begin_date, 'DD.MM') || '-' || to_char(end_date, 'DD.MM') || ' ' || to_char(bill_date, "
                "'DD.MM') || ' ' || total_sum || ' ' || (bill_number is not null) from bills where bill_id = " + fresh),
              "01.03-30.04 02.04 159.10 true");
    EXPECT_EQ(Q("select ref_bill_id from bill_refs where bill_id = " + fresh), office);

    // Begin equal to end is accepted: only that day's charge is billed, the rest wait unbilled.
    exec(c.get(), "call bvx_bill.correct_by_method(" + fresh + ", '2026-04-03', '2026-04-01', '2026-04-01')");
    EXPECT_EQ(Q("select total_sum from bills where bill_id = (select max(bill_id) from bills where client_id = 9501)"),
              "9.00");
    EXPECT_EQ(Q("select count(*) from soper where service_id = 9511 and bill_id is null"), "2");
}

// The routine is never taken as SQL text: only a registered procedure of the right signature runs,
// the right is checked on the server, and a refused or failing correction leaves everything as
// it was.
TEST_F(BillsMaking, CorrectionByMethodRunsOnlyARegisteredRoutineForThoseWithTheRight)
{
    exec(c.get(), R"(
insert into bill_correct_methods (method_name, schema_name, proc_name, caption) values
  ('t.missing', 'bvx_make_bill', 'no_such_routine', 'нет'),
  ('t.signature', 'bvx_make_bill', 'correct_bill', 'не та подпись'),
  ('t.quoted', 'bvx_make_bill', 'correct_by_dates"(1, null, null, null); delete from bills; --', 'кавычки'),
  ('t.failing', 'public', 'bvx_test_failing_correction', 'падает')
on conflict do nothing;
create or replace procedure public.bvx_test_failing_correction(a_bill_id bigint, a_bill_date timestamp,
  a_begin_date timestamp, a_end_date timestamp) language plpgsql as $$
declare v bigint;
begin
  call bvx_make_bill.storno_bill(a_bill_id, v);
  raise exception 'отказ процедуры корректировки';
end $$;
)");
    Make(9501, "2026-03-31", 1);
    const std::string office = Q("select bill_id from bills where client_id = 9501 and service_group_id = 9501");
    const std::string call = "call bvx_bill.correct_by_method(" + office + ", '2026-04-02', '2026-03-01', '2026-03-31')";
    const std::string before = Q("select count(*) || ' ' || (select count(*) from bill_states) from bills");

    // A name that is no registered routine cannot even be stored.
    EXPECT_NE(failureOf("update doc_types set p_correct_method = 'bvx_make_bill.correct_by_dates(1); delete from "
                        "bills; --' where doc_type_id = 9501"),
              "");
    struct Case {
        const char *method, *call, *message;
    };
    const std::string reversed = "call bvx_bill.correct_by_method(" + office + ", '2026-04-02', '2026-03-31', '2026-03-01')";
    const Case cases[] = {
        {nullptr, call.c_str(), "не задана процедура корректировки"},
        {"t.missing", call.c_str(), "не найдена"},
        {"t.signature", call.c_str(), "не найдена"},
        {"t.quoted", call.c_str(), "не найдена"},
        {"bvx_make_bill.correct_by_dates", reversed.c_str(), "\"Период по\" должен быть больше"},
        {"t.failing", call.c_str(), "отказ процедуры корректировки"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.method ? k.method : "(none)");
        exec(c.get(), "update doc_types set p_correct_method = "
                          + (k.method ? lit(c.get(), k.method) : std::string("null")) + " where doc_type_id = 9501");
        const std::string why = failureOf(k.call);
        EXPECT_NE(why.find(k.message), std::string::npos) << why;
        EXPECT_EQ(Q("select count(*) || ' ' || (select count(*) from bill_states) from bills"), before);
    }

    // A staff login without the right is refused; the routines behind it are not callable at all.
    exec(c.get(), "update doc_types set p_correct_method = 'bvx_make_bill.correct_by_dates' where doc_type_id = 9501");
    static const StaffLogin clerk = createStaffLogin("corrbym", "Pw-corr-1", "Корректоров");
    PGconnPtr staff = loginAs(clerk.role, "Pw-corr-1");
    ASSERT_TRUE(staff);
    for (const std::string &sql :
         {call, "call bvx_make_bill.correct_by_dates(" + office + ", '2026-04-02', '2026-03-01', '2026-03-31')",
          "call bvx_make_bill.storno_bill(" + office + ", null)"}) {
        SCOPED_TRACE(sql);
        EXPECT_NE(failure(staff.get(), sql).first, "");
    }
    EXPECT_NE(failure(staff.get(), call).second.find("correct_by_method"), std::string::npos)
        << failure(staff.get(), call).second;
    EXPECT_EQ(Q("select count(*) || ' ' || (select count(*) from bill_states) from bills"), before);
    exec(c.get(), "update doc_types set p_correct_method = null where doc_type_id = 9501");
}
