// The due and disconnection dates of documents: counted from the document's date by its payment
// plan's delays (days, weeks, months, working days of a day group), written by the making of
// documents, a re-issue and a correction, and read by the debtor list, the disconnection
// candidates and the claims, which count a document with a due date as owed only after it.
#include <gtest/gtest.h>

#include "testdb.h"

#include <string>

using namespace bvxtest;

namespace {

// Contract 9601 (account 9601) has a payment plan for document type 9601 with 10 days to pay and
// 15 to disconnection; contract 9602 of another client has none. Each has one phone service with
// March charges of 60.00 and 40.00 (VAT 20% included: a document of 100.00). Day group 9601 holds
// the working days, with 2026-04-13 (a Monday) a holiday of group 9602.
const char *kFixture = R"(
insert into currencies (currency, name) values ('RUB', 'руб.') on conflict do nothing;
insert into service_classes (service_class, name) values ('T', 'Телефония') on conflict do nothing;
insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing;
insert into service_types (service_type_id, name, service_class) values (9601, 'Телефон', 'T');
insert into clients (client_id, code, name) values (9601, 'D9601', 'С условиями'), (9602, 'D9602', 'Без условий');
insert into client_contracts (contract_id, client_id, ident, begin_dt) values
  (9601, 9601, 'Д-9601', '2026-01-01'), (9602, 9602, 'Д-9602', '2026-01-01');
insert into accounts (account_id, client_id, contract_id, currency) values
  (9601, 9601, 9601, 'RUB'), (9602, 9602, 9602, 'RUB');
insert into service_groups (service_group_id, contract_id, name, begin_dt, account_id, service_class) values
  (9601, 9601, 'Офис', '2026-01-01', 9601, 'T'), (9602, 9602, 'Дом', '2026-01-01', 9602, 'T');
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency) values
  (9611, 9601, 9601, '2026-01-01', 'RUB'), (9621, 9602, 9601, '2026-01-01', 'RUB');
insert into doc_types (doc_type_id, name, nds_usage, nds_rate, p_correct_method) values
  (9601, 'Счет', 1, 20, 'bvx_make_bill.correct_by_dates');
insert into bill_entry_types (bill_entry_type_id, name) values (9601, 'Связь');
insert into doc_entry_groups (doc_entry_group_id, doc_type_id) values (9601, 9601);
insert into doc_entry_types (doc_entry_group_id, entry_type_id, sort_order) values (9601, 9601, 1);
insert into doc_entry_type_details (doc_entry_group_id, entry_type_id, service_type_id) values (9601, 9601, 9601);
insert into payment_plans (payment_plan_id, name, doc_type_id, contract_id, currency, period, nds_usage, pay_delay,
                           pay_delay_period, off_delay, off_delay_period)
  values (9601, 'Десять дней', 9601, 9601, 'RUB', 'MM', 1, 10, 'DD', 15, 'DD');
insert into soper (service_id, oper_dt, oper_kind, amount) values
  (9611, '2026-03-05', 'M', 60.00), (9611, '2026-03-20', 'M', 40.00),
  (9621, '2026-03-05', 'M', 60.00), (9621, '2026-03-20', 'M', 40.00);
insert into day_groups (day_group_id, name, weekdays) values (9601, 'Рабочие', 62), (9602, 'Праздник', 0);
insert into special_days (day_date, day_group_id, day_name) values ('2026-04-13', 9602, 'Праздник');
)";

class DocumentDueDates : public ::testing::Test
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
    // The March documents of both contracts, dated 2026-04-01.
    void MakeMarch()
    {
        for (const char *group : {"9601", "9602"})
            Q(std::string("call bvx_make_bill.make_bill(null, null, ") + group
              + ", 9601, '2026-03-01', '2026-03-31', '2026-04-01', null)");
    }
    std::string Dates(const std::string &where)
    {
        return Q("select coalesce(string_agg(coalesce(pay_due_dt::text, '-') || '/' || coalesce(disconnect_dt::text, '-'),"
                 " ' ' order by bill_id), 'none') from bills where " + where);
    }
    std::string BillOf(const char *contract)
    {
        return Q(std::string("select bill_id from bills where storno_bill_id is null and contract_id = ") + contract
                 + " order by bill_id desc limit 1");
    }
};

} // namespace

TEST_F(DocumentDueDates, ThePlanGivesTheDatesAndADocumentWithoutOneHasNone)
{
    MakeMarch();
    EXPECT_EQ(Q("select string_agg(contract_id || ':' || total_sum, ' ' order by contract_id) from bills"
                " where contract_id in (9601, 9602)"),
              "9601:100.00 9602:100.00");
    EXPECT_EQ(Dates("contract_id = 9601"), "2026-04-11/2026-04-16");
    EXPECT_EQ(Dates("contract_id = 9602"), "-/-");

    // A re-issue keeps the document's date, so its plan gives the same dates again.
    const std::string remade = Q("call bvx_make_bill.remake_bill(" + BillOf("9601") + ", 0, null)");
    ASSERT_NE(remade, "");
    EXPECT_EQ(Dates("bill_id = " + remade), "2026-04-11/2026-04-16");

    // A correction dated 2026-04-20: the storno has no dates, the new document counts from its own.
    const std::string corrected = BillOf("9601");
    exec(c.get(), "call bvx_bill.correct_by_method(" + corrected + ", '2026-04-20', '2026-03-01', '2026-03-31')");
    EXPECT_EQ(Dates("storno_bill_id = " + corrected), "-/-");
    EXPECT_EQ(Dates("bill_id in (select r.bill_id from bill_refs r join bills b on b.bill_id = r.bill_id"
                    " where r.ref_bill_id = " + corrected + " and b.storno_bill_id is null)"),
              "2026-04-30/2026-05-05");

    // Without the delays the plan gives no date.
    exec(c.get(), "update payment_plans set pay_delay = null, off_delay = null where payment_plan_id = 9601");
    const std::string plain = Q("call bvx_make_bill.remake_bill(" + BillOf("9601") + ", 0, null)");
    EXPECT_EQ(Dates("bill_id = " + plain), "-/-");
}

// The delays in every unit, among working days, and the disconnection never before the due date.
TEST_F(DocumentDueDates, DelaysCountInTheirUnitsAndAmongTheDaysOfTheirGroup)
{
    struct Case
    {
        const char *From;
        const char *Qty; // null: no delay
        const char *Unit;
        const char *Group;
        const char *End;
    } cases[] = {
        {"2026-04-01", "10", "'DD'", "null", "2026-04-11"},  {"2026-04-01", "0", "null", "null", "2026-04-01"},
        {"2026-04-01", "null", "'DD'", "null", "-"},         {"2026-04-01", "-1", "'DD'", "null", "-"},
        {"2026-04-01", "2", "'W'", "null", "2026-04-15"},    {"2026-01-31", "1", "'MM'", "null", "2026-02-28"},
        {"2026-11-30", "1", "'Q'", "null", "2027-02-28"},    {"2026-04-01", "1", "'YYYY'", "null", "2027-04-01"},
        // From a Friday, 1 working day passes the weekend and the Monday holiday; 0 from a Saturday
        // is the first working day.
        {"2026-04-10", "1", "'DD'", "9601", "2026-04-14"},   {"2026-04-10", "3", "'DD'", "9601", "2026-04-16"},
        {"2026-04-11", "0", "'DD'", "9601", "2026-04-14"},   {"2026-04-01", "10", "'DD'", "9601", "2026-04-16"},
        // A month's end on a working day stays; on the Sunday before the holiday it moves to Tuesday.
        {"2026-04-12", "1", "'MM'", "9601", "2026-05-12"},   {"2026-03-12", "1", "'MM'", "9601", "2026-04-14"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.From) + " + " + k.Qty + " " + k.Unit + " of " + k.Group);
        EXPECT_EQ(Q(std::string("select coalesce(bvx_payment_plan.delay_end('") + k.From + "', " + k.Qty + ", " + k.Unit
                    + ", " + k.Group + ")::text, '-')"),
                  k.End);
    }
    // A group without a day left cannot count a delay: it stops rather than guess a date.
    exec(c.get(), "savepoint s");
    EXPECT_THROW(Q("select bvx_payment_plan.delay_end('2026-04-14', 1, 'DD', 9602)"), std::runtime_error);
    exec(c.get(), "rollback to savepoint s");

    // Five days to disconnection but ten to pay: the client is not cut off before the due date.
    exec(c.get(), "update payment_plans set off_delay = 5, pay_delay = 2, pay_delay_period = 'W',"
                  " pay_delay_day_group_id = null where payment_plan_id = 9601");
    EXPECT_EQ(Q("select pay_due_dt || '/' || disconnect_dt from bvx_payment_plan.due_dates(9601, '2026-04-01 15:30')"),
              "2026-04-15/2026-04-15");
}

// Writers other than the making (a manual document takes its plan after it is written, an edit
// moves its date) get the plan's dates; taking the plan away takes them away.
TEST_F(DocumentDueDates, ADocumentGivenAPlanOrANewDateGetsThePlansDates)
{
    const std::string id = Q("insert into bills (client_id, contract_id, service_group_id, doc_type_id, begin_date, end_date,"
                             " bill_date, bill_base, total_sum, is_manual) values (9601, 9601, 9601, 9601, '2026-03-01',"
                             " '2026-03-31', '2026-04-05 12:00', 'Вручную', 50, 1) returning bill_id");
    EXPECT_EQ(Dates("bill_id = " + id), "-/-");
    exec(c.get(), "update bills set payment_plan_id = 9601 where bill_id = " + id);
    EXPECT_EQ(Dates("bill_id = " + id), "2026-04-15/2026-04-20");
    exec(c.get(), "update bills set bill_date = '2026-04-10' where bill_id = " + id);
    EXPECT_EQ(Dates("bill_id = " + id), "2026-04-20/2026-04-25");
    // An edit of anything else leaves them, even when the plan has changed since.
    exec(c.get(), "update payment_plans set pay_delay = 1 where payment_plan_id = 9601;"
                  " update bills set remark = 'Примечание' where bill_id = " + id);
    EXPECT_EQ(Dates("bill_id = " + id), "2026-04-20/2026-04-25");
    exec(c.get(), "update bills set payment_plan_id = null where bill_id = " + id);
    EXPECT_EQ(Dates("bill_id = " + id), "-/-");
}

// The debtor list on a date: the unpaid document due 2026-04-11 is a debt from 2026-04-12 on,
// with its disconnection date; the one without a due date counts from its period as before; a
// paid one never. Recalculating again changes nothing.
TEST_F(DocumentDueDates, TheDebtorListCountsADocumentOverdueOnlyAfterItsDueDate)
{
    MakeMarch();
    exec(c.get(), "update jt_client_debts_options set calc_debt_mode = 0, calc_debt_options = 1");
    const auto debtor = [&](const char *client, const char *on) {
        exec(c.get(), std::string("call recreate_jt_client_debts('") + on + "', null, null, null, " + client + ", null)");
        return Q(std::string("select coalesce(string_agg(debt || '/' || coalesce(to_char(date_disconnect, 'YYYY-MM-DD'), '-'),"
                             " ' '), 'none')"
                             " from jt_client_debts where client_id = ") + client + " and date_on = '" + on + "'");
    };
    EXPECT_EQ(debtor("9601", "2026-03-31"), "none");
    EXPECT_EQ(debtor("9601", "2026-04-11"), "none");
    EXPECT_EQ(debtor("9601", "2026-04-12"), "100.00/2026-04-16");
    EXPECT_EQ(debtor("9602", "2026-03-31"), "100.00/-");
    EXPECT_EQ(Q("select string_agg(x.debt || ':' || (x.bill_id = b.bill_id), ' ') from jt_client_debts_details x"
                " join jt_client_debts d using (jt_client_debts_id) join bills b on b.contract_id = 9601"
                " where d.client_id = 9601"),
              "100.00:true");
    // Overdue since the day after the due date: one day on 2026-04-12.
    EXPECT_EQ(Q("select start_debt_date || ' ' || pay_delay || ' ' || ('2026-04-12'::pg_catalog.date - start_debt_date - pay_delay)"
                " from bvx_debtors.debt_start(9601, '2026-04-12', null)"),
              "2026-04-01 10 1");
    const std::string history = Q("select count(*) from jt_client_debts_history");
    EXPECT_EQ(debtor("9601", "2026-04-12"), "100.00/2026-04-16");
    EXPECT_EQ(Q("select count(*) from jt_client_debts_history"), history);

    // Part paid, the rest is owed; paid in full, nothing is owed and nobody is to be cut off, on
    // any later date either.
    exec(c.get(), "update bills set payed_sum = 30.00 where contract_id = 9601");
    EXPECT_EQ(debtor("9601", "2026-04-12"), "70.00/2026-04-16");
    exec(c.get(), "update bills set payed_sum = total_sum where contract_id = 9601");
    EXPECT_EQ(debtor("9601", "2026-04-12"), "0.00/-");
    EXPECT_EQ(debtor("9601", "2026-06-01"), "none");
}

// A candidate for disconnection is a client whose unpaid document is past its disconnection date.
TEST_F(DocumentDueDates, DisconnectionCandidatesArePastTheDateAndUnpaid)
{
    MakeMarch();
    const auto candidates = [&](const char *on) {
        return Q(std::string("select coalesce(string_agg(client_id || ':' || disconnect_dt || ':' || rest_sum, ' '), 'none')"
                             " from bvx_debtors.disconnection_candidates('") + on + "') where client_id in (9601, 9602)");
    };
    EXPECT_EQ(candidates("2026-04-16"), "none");
    EXPECT_EQ(candidates("2026-04-17"), "9601:2026-04-16:100.00");
    exec(c.get(), "update bills set payed_sum = 99.99 where contract_id = 9601");
    EXPECT_EQ(candidates("2026-04-17"), "9601:2026-04-16:0.01");
    exec(c.get(), "update bills set payed_sum = total_sum where contract_id = 9601");
    EXPECT_EQ(candidates("2026-05-01"), "none");
}

// A claim demands the documents past their due date on its date, one at a time or in bulk, and
// its enclosure names the due date.
TEST_F(DocumentDueDates, AClaimDemandsOnlyTheDocumentsPastTheirDueDate)
{
    MakeMarch();
    EXPECT_EQ(Q("select count(*) from unnest(bvx_claims.create_claims(array[9601]::bigint[], null, '2026-04-11', 0, 0))"),
              "0");
    // One at a time, a client owing nothing gets a notification (type 1) without a sum.
    const std::string early = Q("select (bvx_claims.create_client_claims(9601, '2026-04-11', 0, null, 0))[1]");
    EXPECT_EQ(Q("select claim_type_id || ':' || coalesce(claim_sum::text, '-') from client_claims where claim_id = " + early),
              "1:-");
    const std::string claim = Q("select (bvx_claims.create_client_claims(9601, '2026-04-12', 0, null, 0))[1]");
    EXPECT_EQ(Q("select claim_type_id || ':' || claim_sum from client_claims where claim_id = " + claim), "0:100.00");
    EXPECT_EQ(Q("select count(*) from claims_bills where claim_id = " + claim), "1");
    EXPECT_EQ(Q("select bvx_claims.get_claim_docs(" + claim + ")"),
              "Счёт № " + BillOf("9601") + " от 01.04.2026 на сумму 100.00 RUB, срок оплаты 11.04.2026");
    const std::string bulk = Q("select (bvx_claims.create_claims(array[9601]::bigint[], null, '2026-04-12', 0, 0))[1]");
    EXPECT_EQ(Q("select claim_sum || ':' || (select count(*) from claims_bills b where b.claim_id = c.claim_id)"
                " from client_claims c where claim_id = " + bulk),
              "100.00:1");
}
