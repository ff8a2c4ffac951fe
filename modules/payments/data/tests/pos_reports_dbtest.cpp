// The reports over all clients against the database, on a client of its own whose documents and
// operations lie on every border of the periods: each document in exactly one bucket, totals
// that are the sums of their rows, balances at the start of the days, cancelled and free
// payments, the filters; the reads leave the session's other work alone; the shared debt mode
// needs its right.
#include "payments/data/pos_reports.h"

#include "error_text.h"
#include "staff_fixture.h"
#include "test_connection.h"
#include "testdb.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"

#include <gtest/gtest.h>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// Each test works on rows made for its own client and filters the reports by that client_id, so
// other data in the database does not change the expected values. TearDown's rollback drops the
// rows of the transaction still open; tests that need a second session commit first.
class PosReports : public ::testing::Test
{
protected:
    // The inserts follow the references: the contract needs the client's id, the group needs the
    // contract's, and the account needs both client and contract. The search path is set before
    // them because the table and sequence names carry no schema.
    void SetUp() override
    {
        c = bvxtest::connectTestDb();
        exec(c.get(), "set search_path = brovix, oracle, pg_catalog");
        client = Id("insert into clients (code, name, physical) values ('ОТЧ-' || nextval('clients_seq'), 'Отчётов', 1) "
                    "returning client_id");
        contract = Id("insert into client_contracts (client_id, ident, begin_dt) values (" + S(client)
                      + ", 'ОТЧ-Д1', '2020-01-01') returning contract_id");
        group = Id("insert into service_groups (contract_id, name) values (" + S(contract) + ", 'Связь') returning service_group_id");
        // The account starts with a null account_type, so a filter by account types passes it
        // over; the balances test relies on that when it gives a type to another account.
        account = Id("insert into accounts (client_id, contract_id, account_cat, account_type, name, currency) values ("
                     + S(client) + ", " + S(contract) + ", 'D', null, 'ОТЧ-' || nextval('accounts_seq'), 'RUB') returning account_id");
    }
    void TearDown() override { exec(c.get(), "rollback"); }

    static std::string S(qint64 v) { return std::to_string(v); }
    // Runs an insert with a returning clause, or any query that gives one number, and parses the
    // text. std::stoll throws when there is no number, so a missing id stops the test instead of
    // becoming 0.
    qint64 Id(const std::string &sql) { return std::stoll(scalar(c.get(), sql)); }
    std::string Q(const std::string &sql) { return scalar(c.get(), sql); }

    // A document of the test account from ABegin to AEnd with its unpaid part; its id.
    qint64 Bill(const std::string &ABegin, const std::string &AEnd, const std::string &ATotal,
                const std::string &APayed = "0", qint64 AAccount = 0)
    {
        // bill_date repeats the end date, so a document that crosses a month border begins in one
        // month and is dated in the next. That is how the tests tell a split by begin_date from
        // one by bill_date. payed_sum is written directly, without a link row; an AAccount of 0
        // stands for the fixture's account.
        return Id("insert into bills (client_id, contract_id, service_group_id, doc_type_id, begin_date, end_date, bill_date, "
                  "total_sum, payed_sum, currency, account_id, bill_number) values (" + S(client) + ", " + S(contract) + ", "
                  + S(group) + ", 201, '" + ABegin + "', '" + AEnd + "', '" + AEnd + "', " + ATotal + ", " + APayed
                  + ", 'RUB', " + S(AAccount ? AAccount : account) + ", 'ОТЧ-' || nextval('bills_seq')) returning bill_id");
    }
    // AAccount has three meanings: negative, the default, takes the fixture's account; 0 stores a
    // null account, which makes a payment not yet tied to one; a positive value is used as the
    // account id.
    qint64 Payment(const std::string &ADay, const std::string &ASum, bool ACancelled = false, qint64 AAccount = -1)
    {
        const std::string acc = AAccount < 0 ? S(account) : AAccount == 0 ? std::string("null") : S(AAccount);
        // rest_payment_sum begins at the whole sum and Link lowers it. A cancelled payment gets
        // its own day as cancel_dt, and create_dt is that day too, so the periods by payment date
        // and by creation date agree until a test changes one of them.
        return Id("insert into payment_docs (account_id, client_id, payment_dt, payment_sum, nds_sum, currency, payment_type, "
                  "rest_payment_sum, cancel_dt, create_dt) values (" + acc + ", " + S(client) + ", '" + ADay + "', " + ASum
                  + ", 0, 'RUB', (select min(payment_type) from payment_types), " + ASum + ", "
                  + (ACancelled ? "'" + ADay + "'" : std::string("null")) + ", '" + ADay + "') returning payment_doc_id");
    }
    void Link(qint64 ABill, qint64 APayment, const std::string &ASum)
    {
        exec(c.get(), "insert into payment_bill_links (bill_id, payment_doc_id, link_sum) values (" + S(ABill) + ", "
                          + S(APayment) + ", " + ASum + ")");
        // The link row and the payment's rest are kept in step here: 7 linked to a payment of 7
        // leaves 0. The document's payed_sum is not touched, so a test of debts sets it through
        // Bill.
        exec(c.get(), "update payment_docs set rest_payment_sum = rest_payment_sum - " + ASum + " where payment_doc_id = " + S(APayment));
    }
    // Writes one journal entry with the same number in amount and qty_sum. The sign is the
    // caller's: a negative amount lowers the balance. ADt may carry a time, which the tests use to
    // stand one second either side of a day's border.
    void Oper(const std::string &ADt, const std::string &AAmount, qint64 AAccount = 0)
    {
        exec(c.get(), "insert into joper (account_id, oper_dt, amount, qty_sum, oper_type) values ("
                          + S(AAccount ? AAccount : account) + ", '" + ADt + "', " + AAmount + ", " + AAmount + ", 'I')");
    }

    bvxtest::PGconnPtr c;
    qint64 client = 0, contract = 0, group = 0, account = 0;
};

// The linked sums are 1.01 multiplied by 1, 2, 4 and so on up to 64, so each set of documents has
// a total of its own and a wrong bucket can be read off the number.
TEST_F(PosReports, PaymentsByPeriodsPutEachDocumentIntoOneBucketByItsBeginDate)
{
    exec(c.get(), "begin");
    // The report month is March 2027: timely from 01.02, short-term from 01.11.2026, long-term before.
    struct TDoc
    {
        const char *Begin, *End, *Paid;
        int Bucket;
    } docs[] = {
        {"2027-03-01", "2027-03-31", "1.01", 1},
        {"2027-02-01", "2027-02-28", "2.02", 1},
        {"2027-01-15", "2027-02-15", "4.04", 2}, // crosses the border: its begin decides
        {"2027-01-31", "2027-01-31", "8.08", 2},
        {"2026-11-01", "2026-11-30", "16.16", 2},
        {"2026-10-15", "2026-11-15", "32.32", 3},
        {"2026-10-31", "2026-10-31", "64.64", 3},
    };
    // The payment falls in the last second of the period's last day. The function is given
    // 2027-03-31 as its end, so these links count only if that whole day is taken in.
    const qint64 pay = Payment("2027-03-31 23:59:59", "1000");
    // The documents share one payment, so the bucket can depend on nothing but the document. Each
    // total is 500 while the linked part differs, which shows that the report adds link sums and
    // not document totals.
    for (const TDoc &d : docs)
        Link(Bill(d.Begin, d.End, "500", d.Paid), pay, d.Paid);
    // Outside the period or cancelled: not counted.
    Link(Bill("2027-02-01", "2027-02-28", "500"), Payment("2027-04-01", "7"), "7");
    // One second before the period, as the payment above stands at the first moment after it.
    // These documents would be timely ones, so a leak would turn 3.03 into 10.03, 12.03 or 14.03,
    // depending on which of the three got in.
    Link(Bill("2027-02-01", "2027-02-28", "500"), Payment("2027-02-28 23:59:59", "9"), "9");
    Link(Bill("2027-02-01", "2027-02-28", "500"), Payment("2027-03-10", "11", true), "11");

    // Joining with || gives null as soon as one part is null, so this also checks that the sums
    // and the period captions are filled in.
    const std::string row = Q("select timely_sum || ' ' || shor_term_sum || ' ' || long_term_sum || ' ' || timely_bill_period || ' ' "
                              "|| shor_term_period || ' ' || long_term_period "
                              "from bvx_payment_reports.payments_by_periods('2027-03-01', '2027-03-31', null, null) where client_id = "
                              + S(client));
    // 3.03 is 1.01 + 2.02, 28.28 is 4.04 + 8.08 + 16.16 and 96.96 is 32.32 + 64.64. The long-term
    // caption has no start, hence the leading dash.
    EXPECT_EQ(row, "3.03 28.28 96.96 01.02.2027-31.03.2027 01.11.2026-31.01.2027 -31.10.2026");
    // 3.03 + 28.28 + 96.96 = 128.27, the sum of the seven links: nothing is lost between buckets
    // and nothing is counted twice.
    EXPECT_EQ(Q("select sum(timely_sum + shor_term_sum + long_term_sum) from bvx_payment_reports.payments_by_periods("
                "'2027-03-01', '2027-03-31', null, null) where client_id = " + S(client)),
              "128.27");
}

// The end date is 15 April, so the months are March, February and January, with the newest in the
// first column.
TEST_F(PosReports, DebtsByPeriodsTakeTheThreeMonthsBeforeTheEndMonthByBeginDate)
{
    exec(c.get(), "begin");
    // These documents also give total_sum: 100 + 50 + 70 + 30 + 40.5 = 290.5. The fully paid one
    // counts there although it adds nothing to the debt.
    Bill("2027-01-01", "2027-01-31", "100", "10");  // January: 90
    Bill("2027-01-31", "2027-02-27", "50");          // crosses into February: January
    Bill("2027-02-01", "2027-02-28", "70", "70");    // paid: nothing owed
    Bill("2027-02-28", "2027-02-28", "30", "5");     // February: 25
    Bill("2027-03-31", "2027-04-30", "40.5");        // March
    Bill("2027-04-01", "2027-04-15", "999");         // the end month itself: not counted
    Bill("2026-12-31", "2027-01-05", "888");         // before the three months
    // For (0, 0) January owes 90 + 50 = 140, so the three months owe 40.5 + 25 + 140 = 205.5. The
    // balance adds the 888 of December and turns the sign: -(205.5 + 888) = -1093.5. The 999 of
    // April is in neither.
    const auto row = [&](int AMode, int ACalc) {
        return Q("select fst_month_debt_sum || ' ' || snd_month_debt_sum || ' ' || trd_month_debt_summ || ' ' || total_debt_sum "
                 "|| ' ' || total_sum || ' ' || balance_sum || ' ' || fst_month_bill_period from bvx_bill_reports.debts_by_periods("
                 "'2027-04-15', " + std::to_string(AMode) + ", " + std::to_string(ACalc) + ", null, null) where client_id = "
                 + S(client));
    };
    // By documents the balance is the rest of every document before April, with a balance's sign.
    EXPECT_EQ(row(0, 0), "40.5 25 140 205.5 290.5 -1093.5 01.03.2027-31.03.2027");
    // The last second of the end date belongs to the balance and the first moment of the next day
    // does not, so the journal gives -12.5 and not -1012.5.
    Oper("2027-04-15 23:59:59", "-12.5");
    Oper("2027-04-16 00:00:00", "-1000");
    // With the second pair of modes the balance comes from the journal; the month columns and
    // totals stay as they were.
    EXPECT_EQ(row(1, 1), "40.5 25 140 205.5 290.5 -12.5 01.03.2027-31.03.2027");

    // A contract that owes nothing in the three months is not listed, whatever its balance.
    exec(c.get(), "update bills set payed_sum = total_sum where client_id = " + S(client)
                      + " and begin_date >= '2027-01-01' and begin_date < '2027-04-01'");
    // The December document still owes 888 at this point and the journal balance is not zero, so
    // the empty result comes from the three paid months alone.
    EXPECT_EQ(Q("select count(*) from bvx_bill_reports.debts_by_periods('2027-04-15', 0, 0, null, null) where client_id = "
                + S(client)),
              "0");
}

// Both dates are exclusive upper bounds on the journal: the opening balance is what lies before 1
// May, the closing one what lies before 1 June.
TEST_F(PosReports, BalancesAreTheJournalBeforeTheStartOfTheFirstAndOfTheNextDay)
{
    exec(c.get(), "begin");
    // This account has no contract. It shares the client and currency with the fixture's account,
    // so the two are added together in a row per client and kept apart in rows per contract.
    const qint64 loose = Id("insert into accounts (client_id, account_cat, account_type, name, currency) values (" + S(client)
                            + ", 'D', null, 'ОТЧ-Б' || nextval('accounts_seq'), 'RUB') returning account_id");
    Oper("2027-04-30 23:59:59", "100");
    Oper("2027-05-01 00:00:00", "20");
    Oper("2027-05-31 23:59:59", "3");
    Oper("2027-06-01 00:00:00", "4000");
    Oper("2027-05-10 12:00:00", "0.5", loose);

    // Joins the client's rows into one string in a fixed order, so a single comparison checks
    // their number, names and both balances. AByContracts and AShowNull go to the function as 0 or
    // 1.
    const auto rows = [&](int AByContracts, int AShowNull) {
        return Q("select string_agg(coalesce(contract_name, '-') || ' ' || currency || ' ' || balance_beg || ' ' || balance_end, "
                 "'; ' order by contract_name, currency) from bvx_client_reports.client_balances('2027-05-01', '2027-06-01', "
                 + std::to_string(AByContracts) + ", " + std::to_string(AShowNull) + ", null, null, null, null) where client_id = "
                 + S(client));
    };
    // Opening is the 100 of 30 April. Closing adds 20, 3 and the 0.5 of the account without a
    // contract: 123.5. The 4000 stands exactly on the end date and is left out.
    EXPECT_EQ(rows(0, 0), "ОТЧ-Д1 RUB 100 123.5");
    // By contracts the account without a contract keeps its money in a row of its own.
    EXPECT_EQ(rows(1, 0), "(без договора) RUB 0 0.5; ОТЧ-Д1 RUB 100 123");
    // Null balances: every allowed currency of the client.
    EXPECT_EQ(Q("select count(*) from bvx_client_reports.client_balances('2027-05-01', '2027-06-01', 0, 1, null, null, null, null) "
                "where client_id = " + S(client)),
              Q("select count(*) from currencies where allowed = 1"));
    // The report agrees with one grouping of the journal over every client.
    EXPECT_EQ(Q("select count(*) from (select client_id, currency, balance_beg, balance_end from bvx_client_reports.client_balances("
                "'2027-05-01', '2027-06-01', 0, 0, null, null, null, null) except "
                "select a.client_id, a.currency, sum(j.amount) filter (where j.oper_dt < '2027-05-01'), sum(j.amount) "
                "from joper j join accounts a using (account_id) where j.oper_dt < '2027-06-01' group by 1, 2) d"),
              "0");
    // Filters: the type of client and the account types.
    EXPECT_EQ(Q("select count(*) from bvx_client_reports.client_balances('2027-05-01', '2027-06-01', 0, 0, null, 0, null, null) "
                "where client_id = " + S(client)),
              "0");
    exec(c.get(), "insert into account_types (account_type, name) values ('q', 'Отчётный') on conflict do nothing");
    // Only this account gets the type, so the filter below must give its 0.5 and not the client's
    // 123.5; the fixture's account, whose type is null, is filtered out.
    exec(c.get(), "update accounts set account_type = 'q' where account_id = " + S(loose));
    EXPECT_EQ(Q("select balance_end from bvx_client_reports.client_balances('2027-05-01', '2027-06-01', 0, 0, null, null, "
                "array['q']::varchar[], null) where client_id = " + S(client)),
              "0.5");
}

// Without a start the opening balance is unknown, which is not the same as zero, so the column
// must be null.
TEST_F(PosReports, AccountBalancesWithoutAStartShowItEmpty)
{
    exec(c.get(), "begin");
    Oper("2027-05-02", "7.25");
    // The coalesce spells the null out as a word; without it the whole joined string would be null
    // and the closing balance could not be compared.
    EXPECT_EQ(Q("select coalesce(balance_beg::text, 'null') || ' ' || balance_end from bvx_client_reports.account_balances("
                "null, '2027-06-01', 1, null, null, null) where account_id = " + S(account)),
              "null 7.25");
    // The entry stands at midnight of 2 May, which is the excluded end, so the account has neither
    // balance here, and with the third argument at 0 it is not listed.
    EXPECT_EQ(Q("select count(*) from bvx_client_reports.account_balances('2027-05-01', '2027-05-02', 0, null, null, null) "
                "where account_id = " + S(account)),
              "0");
}

// The period is half-open, 1 July up to but not including 1 August, and the kind argument chooses
// which date of the payment is held against it.
TEST_F(PosReports, PaymentsListCancelledAndFreeOnesByTheChosenDate)
{
    exec(c.get(), "begin");
    const qint64 plain = Payment("2027-07-31 18:00:00", "10");
    const qint64 cancelled = Payment("2027-07-01", "20", true);
    const qint64 free = Payment("2027-07-15", "30", false, 0);
    // Midnight of 1 August is the excluded end, so this payment stays out of the lists. The sums
    // later give 40 as 10 + 30, and the count of 2 tells that apart from this payment's own 40.
    Payment("2027-08-01", "40");
    // Moves the first payment's other two dates out of July, one after it and one before, while
    // payment_dt stays inside. Each kind then gives a different list.
    exec(c.get(), "update payment_docs set create_dt = '2027-08-02', payment_in_dt = '2027-06-30' where payment_doc_id = " + S(plain));
    const auto ids = [&](int AKind) {
        return Q("select string_agg(payment_doc_id::text, ',' order by payment_doc_id) from bvx_payment_reports.payments("
                 "'2027-07-01', '2027-08-01', " + std::to_string(AKind) + ", null, null, null) where client_id = " + S(client));
    };
    // By payment_dt three payments are in July, the cancelled one included: the list shows
    // cancelled payments although the sums below leave them out.
    EXPECT_EQ(ids(0), S(plain) + "," + S(cancelled) + "," + S(free));
    // By create_dt the first payment is gone, as it was created on 2 August.
    EXPECT_EQ(ids(1), S(cancelled) + "," + S(free));
    // By payment_in_dt nothing is left: the first payment has 30 June there and the others have no
    // such date. string_agg over no rows is null, which arrives here as an empty string.
    EXPECT_EQ(ids(2), "");
    // The free payment finds the client's own contract.
    EXPECT_EQ(Q("select contract_name from bvx_payment_reports.payments(null, null, 0, null, null, null) where payment_doc_id = "
                + S(free)),
              "ОТЧ-Д1");
    // Sums leave the cancelled one out.
    EXPECT_EQ(Q("select total_sum || ' ' || cnt from bvx_payment_reports.payment_sums('2027-07-01', '2027-08-01', 0, null, null) "
                "where client_id = " + S(client)),
              "40 2");
}

// The calls of the client's telephony services: a call between two services of the client comes
// once per side with that side's cost, the last day is whole, another client's and internet
// records stay out; the zones sum the same sides.
TEST_F(PosReports, ClientCallsListEachSideOfTheClientsServicesUpToTheEndOfTheLastDay)
{
    exec(c.get(), "begin");
    exec(c.get(), "insert into service_classes (service_class, name) values ('T', 'Телефония'), ('I', 'Интернет') "
                  "on conflict do nothing");
    exec(c.get(), "insert into currencies (currency, name) values ('RUB', 'Рубль') on conflict do nothing");
    // The reference rows have fixed ids and are skipped when they exist already, so the test runs
    // on a database with or without them.
    exec(c.get(), "insert into service_types (service_type_id, name, service_class) values (93501, 'Телефон', 'T'), "
                  "(93502, 'Интернет', 'I') on conflict do nothing");
    exec(c.get(), "insert into zones (zone_id, zone_name) values (93501, 'Межгород') on conflict do nothing");
    // The services go into the fixture's group, which ties them to the client through the
    // contract; the type alone decides between telephony and internet.
    const auto service = [&](int AType) {
        return Id("insert into services (service_group_id, service_type_id, currency) values (" + S(group) + ", "
                  + std::to_string(AType) + ", 'RUB') returning service_id");
    };
    const qint64 phone1 = service(93501), phone2 = service(93501), inet = service(93502);
    // A second client needs the whole chain of contract, group and service, since a call knows its
    // client only through the service it names.
    const qint64 other = Id("insert into clients (code, name) values ('ЧУЖОЙ-' || nextval('clients_seq'), 'Чужой') returning client_id");
    const qint64 otherContract = Id("insert into client_contracts (client_id, ident) values (" + S(other) + ", 'Ч-1') returning contract_id");
    const qint64 otherGroup = Id("insert into service_groups (contract_id, name) values (" + S(otherContract) + ", 'Ч') returning service_group_id");
    const qint64 otherPhone = Id("insert into services (service_group_id, service_type_id, currency) values (" + S(otherGroup)
                                 + ", 93501, 'RUB') returning service_id");
    const auto call = [&](const std::string &ADt, qint64 AService, const std::string &ACost, const std::string &AExt,
                          const std::string &AExtCost, const std::string &AClass = "T") {
        // AExt and AExtCost are pasted in without quotes, so a caller passes either a number or
        // the word null. Each call has value 61 and rated_value 120, which makes the zone totals
        // multiples: four sides give 244 and 480.
        return Id("insert into billing_calls (call_dt, service_id, wire, phone, zone_id, value, rated_value, cost, currency, "
                  "ext_service_id, cost_ext, curr_ext, service_class) values ('" + ADt + "', " + S(AService) + ", 'w', '495', "
                  "93501, 61, 120, " + ACost + ", 'RUB', " + AExt + ", " + AExtCost + ", 'RUB', '" + AClass + "') returning call_id");
    };
    // Both ends belong to the client, so this one call gives two rows: side A with phone1 and 1.5,
    // side B with phone2 and 0.25. It also stands in the last second of the period.
    const qint64 between = call("2027-03-31 23:59:59", phone1, "1.5", S(phone2), "0.25");
    const qint64 outgoing = call("2027-03-01 00:00:00", phone1, "2.0001", "null", "null");
    // The calling service is another client's, so only side B is listed, with its cost of 0 and
    // not the 7 of side A. The zone report counts it among the calls but not among those that cost
    // something, hence 3/4.
    const qint64 incoming = call("2027-03-15 10:00:00", otherPhone, "7", S(phone2), "0");
    // This call and the next come back once the bounds are null: the four sides of March and these
    // two make the 6 expected below. Their cost of 100 would stand out in the zone sum 2.0001 + 0
    // + 1.5 + 0.25 = 3.7501.
    call("2027-04-01 00:00:00", phone1, "100", "null", "null");        // after the last day
    call("2027-02-28 23:59:59", phone1, "100", "null", "null");        // before the first
    call("2027-03-10 00:00:00", otherPhone, "100", "null", "null");    // another client's
    call("2027-03-10 00:00:00", inet, "100", "null", "null", "I");    // internet

    // Ordering by time and then side makes the string stable: the call of 1 March, the incoming
    // one of 15 March, then both sides of the call of 31 March.
    EXPECT_EQ(Q("select string_agg(call_id || leg || ':' || service_id || ':' || cost, ' ' order by call_dt, leg) "
                "from bvx_call_reports.client_calls(" + S(client) + ", '2027-03-01', '2027-04-01')"),
              S(outgoing) + "A:" + S(phone1) + ":2.0001 " + S(incoming) + "B:" + S(phone2) + ":0 " + S(between) + "A:"
                  + S(phone1) + ":1.5 " + S(between) + "B:" + S(phone2) + ":0.25");
    // Open bounds take every call of the client's telephony.
    EXPECT_EQ(Q("select count(*) from bvx_call_reports.client_calls(" + S(client) + ", null, null)"), "6");
    // The zones: the four sides, of which three cost something; the internet on its own.
    EXPECT_EQ(Q("select zone_name || ' ' || currency || ' ' || cost || ' ' || total_value || ' ' || round_value || ' ' || payed_count "
                "|| '/' || all_count from bvx_call_reports.client_calls_by_zones(" + S(client) + ", '2027-03-01', '2027-04-01', 'T')"),
              "Межгород RUB 3.7501 244 480 3/4");
    EXPECT_EQ(Q("select cost || ' ' || all_count from bvx_call_reports.client_calls_by_zones(" + S(client) + ", null, null, 'I')"),
              "100 1");

    // The frame sends the client and the half-open period of whole days.
    TPosReportParams p;
    p.From = QDate(2027, 3, 1);
    p.To = QDate(2027, 3, 31);
    p.ClientId = client;
    TbuBindVariables b;
    // Bind turns the last day the user chose into the first moment after it: 31 March becomes 1
    // April 00:00, the same end that was passed to the functions by hand above.
    TPosReports::Bind(prCalls, p, &b);
    EXPECT_EQ(b.Values(u"client_id"_qs)->AsVariant().toLongLong(), client);
    EXPECT_EQ(b.Values(u"date_to"_qs)->AsVariant().toDateTime(), QDateTime(QDate(2027, 4, 1), QTime(0, 0)));

    // A call of a loaded file names the file's source, not its own, with the lines, hardware
    // address and flags the record brought; one without them leaves them empty.
    exec(c.get(), "insert into protocols (protocol, name) values ('A', 'АТС, CSV') on conflict do nothing");
    // The first source owns the file and has a protocol; the second is written on the call itself
    // and has none. The two must differ, or the result could not show which of them was used.
    exec(c.get(), "insert into sources (source_id, name, source, protocol) values (93511, 'Файловый', 'SRC-F', 'A'), "
                  "(93512, 'Свой', 'SRC-O', null) on conflict do nothing");
    const qint64 file = Id("insert into file_sources (source_id, file_name, file_hash) values (93511, 'cdr-0320.csv', 'h93511') "
                           "returning file_id");
    const qint64 lined = Id("insert into billing_calls (call_dt, service_id, wire, phone, zone_id, value, rated_value, cost, "
                            "currency, service_class, source_id, file_id, ext_in, ext_out, hwa, flags) values ('2027-03-20', "
                            + S(phone1) + ", 'w', '495', 93501, 1, 1, 0, 'RUB', 'T', 93512, " + S(file)
                            + ", 'E1-3', 'E1-7', '00:1a:2b', 'RF') returning call_id");
    // concat_ws skips nulls, so a missing column would shorten the string. SRC-F and protocol A
    // come through file_id, although the call's own source_id leads to SRC-O.
    EXPECT_EQ(Q("select string_agg(concat_ws('|', call_id, source, protocol, protocol_name, ext_in, ext_out, hwa, flags, file_name), "
                "' ' order by call_id) from bvx_call_reports.client_calls(" + S(client) + ", '2027-03-20', '2027-03-21')"),
              S(lined) + "|SRC-F|A|АТС, CSV|E1-3|E1-7|00:1a:2b|RF|cdr-0320.csv");
    // Only the call of 1 March falls in this one-day period. It was written without a source or
    // line data, so every part is null and concat_ws gives an empty string.
    EXPECT_EQ(Q("select concat_ws('|', source, ext_in, hwa, flags) from bvx_call_reports.client_calls(" + S(client)
                + ", '2027-03-01', '2027-03-02')"),
              "");
}

// The payments name the client's INN, the resources of the contract in force today with the
// addresses of their groups and their remarks, the line of the payment file and the part moved
// to other accounts; the document sums add the client's phones.
TEST_F(PosReports, PaymentsAndDocumentSumsNameTheResourcesTheFileLineTheMovedPartAndThePhones)
{
    exec(c.get(), "begin");
    exec(c.get(), "update clients set inn = '7701234567' where client_id = " + S(client));
    const qint64 address = Id("insert into addresses (custom_address) values ('ул. Отчётная, 5') returning address_id");
    exec(c.get(), "update service_groups set address_id = " + S(address) + " where service_group_id = " + S(group));
    // Type and state are borrowed from the first row of client_wires, which spares the test from
    // knowing valid values; with that table empty both subqueries would give null.
    const std::string kind = "(select w.wire_type from client_wires w order by w.wire_id limit 1), "
                             "(select w.state_id from client_wires w order by w.wire_id limit 1)";
    // The names are inserted in reverse, so the expected order shows sorting by name. The third
    // row ended in 2021 and must bring neither its name nor its remark; the null remark leaves no
    // empty item in the list.
    exec(c.get(), "insert into client_wires (service_group_id, name, source_id, wire_type, state_id, remark, begin_dt, end_dt) "
                  "select " + S(group) + ", v.n, (select min(source_id) from sources), " + kind + ", v.r, v.b::timestamp, "
                  "v.e::timestamp from (values ('ОТЧ-Н2', 'у окна', '2020-01-01', null), ('ОТЧ-Н1', null, '2020-01-01', null), "
                  "('ОТЧ-СТАР', 'снят', '2020-01-01', '2021-01-01')) v(n, r, b, e)");
    // The phones go in out of order and with an address of another kind beside them: the report
    // must sort the first two and pass over the third.
    exec(c.get(), "insert into client_contacts (client_id, param_code, value) values (" + S(client) + ", 'PHONE', '+7 495 2'), ("
                  + S(client) + ", 'PHONE', '+7 495 1'), (" + S(client) + ", 'EMAIL', 'a@b.ru')");
    const qint64 paid = Payment("2027-03-10", "100"), plain = Payment("2027-03-12", "50");
    // 30.00 of the first moved in two parts (with their VAT), one of them later.
    for (const char *part : {"('2027-03-11', 17.00, 3.00)", "('2027-04-02', 8.50, 1.50)"})
        exec(c.get(), std::string("insert into payment_docs (account_id, client_id, payment_dt, payment_sum, nds_sum, currency, "
                                  "payment_type, parent_payment_doc_id, create_dt) select ") + S(account) + ", " + S(client)
                          + ", v.d::timestamp, v.s, v.n, 'RUB', (select min(payment_type) from payment_types), " + S(paid)
                          + ", v.d::timestamp from (values " + part + ") v(d, s, n)");
    const qint64 pfile = Id("insert into payment_files (name, payment_code, file_hash) values ('reestr.txt', "
                            "(select min(payment_code) from payment_codes), 'h-reestr') returning payment_file_id");
    // The file line belongs to the first payment only, so the second one shows what the report
    // gives when there is no line.
    exec(c.get(), "insert into payment_file_lines (payment_file_id, file_line_no, payment_doc_id, payment_info, bank_name) values ("
                      + S(pfile) + ", 1, " + S(paid) + ", 'за март', 'Банк Тест')");
    // concat_ws would drop a null and shift the columns after it, so the optional ones are
    // replaced by a dash. The id filter also keeps out the moved part of 11 March, which is a
    // payment inside the same period.
    const std::string row = "select string_agg(concat_ws('|', client_inn, wire_name, wire_addr, wire_remark, "
                            "coalesce(payment_info, '-'), coalesce(bank_name, '-'), moved_sum), ' ; ' order by payment_doc_id) "
                            "from bvx_payment_reports.payments_report('2027-03-10', '2027-03-13', 0, null, null, null, null, 0) "
                            "where payment_doc_id in (" + S(paid) + ", " + S(plain) + ")";
    // The moved sum is 17.00 + 3.00 + 8.50 + 1.50 = 30.00. The part of 2 April counts although the
    // period ends before 13 March, and a payment with nothing moved shows 0.
    EXPECT_EQ(Q(row), "7701234567|ОТЧ-Н1, ОТЧ-Н2|ул. Отчётная, 5|у окна|за март|Банк Тест|30.00 ; "
                      "7701234567|ОТЧ-Н1, ОТЧ-Н2|ул. Отчётная, 5|у окна|-|-|0");
    Bill("2027-03-01", "2027-03-31", "500");
    EXPECT_EQ(Q("select concat_ws('|', wire_addr, wire_remark, phones) from bvx_bill_reports.bill_sums('2027-03-01', '2027-04-01', "
                "null, null, null) where client_id = " + S(client)),
              "ул. Отчётная, 5|у окна|+7 495 1,+7 495 2");
}

// The prepayment history, on one payment of 100.00 made in February: 30.00 offset in February,
// 20.00 in March (the link's date), 10.00 moved away in March, 5.00 moved in February.
TEST_F(PosReports, PrepaymentHistorySplitsOffsetsAndMovesAtThePeriodsStart)
{
    exec(c.get(), "begin");
    const qint64 pay = Payment("2027-02-10", "100");
    const qint64 feb = Bill("2027-02-01", "2027-02-28", "30"), mar = Bill("2027-03-01", "2027-03-31", "50");
    // Written directly and not through Link because the date of each link matters here: one is a
    // second before March, the other on its first moment. The statement does not lower
    // rest_payment_sum, so the expected rests are those that follow from links and moves.
    exec(c.get(), "insert into payment_bill_links (bill_id, payment_doc_id, link_sum, link_dt) values (" + S(feb) + ", "
                      + S(pay) + ", 30, '2027-02-28 23:59:59'), (" + S(mar) + ", " + S(pay) + ", 20, '2027-03-01')");
    // A move is a payment of its own that names the original as its parent; its payment_dt decides
    // on which side of the period's start it falls.
    const auto moved = [&](const std::string &ADt, const std::string &ASum) {
        exec(c.get(), "insert into payment_docs (account_id, client_id, payment_dt, payment_sum, nds_sum, currency, payment_type, "
                      "parent_payment_doc_id) values (" + S(account) + ", " + S(client) + ", '" + ADt + "', " + ASum
                          + ", 0, 'RUB', (select min(payment_type) from payment_types), " + S(pay) + ")");
    };
    moved("2027-03-31 12:00:00", "10");
    moved("2027-02-15", "5");
    const qint64 untouched = Payment("2027-01-05", "7");
    // Offset in full by 31 January, so on 1 March nothing of it is left. It serves the lists
    // below, where one flag decides whether such payments appear.
    const qint64 spent = Payment("2027-01-06", "30");
    exec(c.get(), "insert into payment_bill_links (bill_id, payment_doc_id, link_sum, link_dt) values (" + S(Bill("2027-01-01", "2027-01-31", "30"))
                      + ", " + S(spent) + ", 30, '2027-01-31')");
    Payment("2027-04-01", "1000"); // after the period
    // AArgs holds the two dates and the four flags, of which the first turns the split at the
    // start on. With it off the same payment shows a start of 100, moves of -15, offsets of 50 and
    // again a rest of 35.
    const auto row = [&](qint64 APay, const std::string &AArgs) {
        // For March the start is 100 - 30 - 5 = 65 and the rest is 65 - 10 - 20 = 35. Moves are
        // shown as negative numbers, offsets as positive ones. With the end at 16 February only
        // the move of 15 February counts, so the rest is 95.
        return Q("select prev_paid_sum || ' ' || start_total_sum || ' ' || prev_moved_sum || ' ' || moved_sum || ' ' || paid_sum "
                 "|| ' ' || rest_sum from bvx_payment_reports.prepayment_history(" + AArgs + ", null, null, null) where payment_doc_id = "
                 + S(APay));
    };
    // On the period March: the February offset and move are earlier, the March ones within.
    EXPECT_EQ(row(pay, "'2027-03-01', '2027-04-01', 1, 0, 0, 0"), "30 65 -5 -10 20 35");
    // Without the period's start everything up to the end is within it.
    EXPECT_EQ(row(pay, "'2027-03-01', '2027-04-01', 0, 0, 0, 0"), "0 100 0 -15 50 35");
    // Nothing of it counts before its end when the end is February.
    EXPECT_EQ(row(pay, "'2027-02-01', '2027-02-16', 1, 0, 0, 0"), "0 100 0 -5 0 95");

    // AFlags are the last three flags, with the split kept on. The three ids limit the answer to
    // payments whose history is known: partly used, untouched and used up before March.
    const auto list = [&](const std::string &AFlags) {
        return Q("select string_agg(payment_doc_id::text, ',' order by payment_doc_id) from bvx_payment_reports.prepayment_history("
                 "'2027-03-01', '2027-04-01', 1, " + AFlags + ", null, null, null) where client_id = " + S(client)
                 + " and payment_doc_id in (" + S(pay) + ", " + S(untouched) + ", " + S(spent) + ")");
    };
    // Fully offset before the period: only when asked for; without offsets: only the untouched one.
    EXPECT_EQ(list("0, 0, 0"), S(pay) + "," + S(untouched));
    EXPECT_EQ(list("0, 0, 1"), S(pay) + "," + S(untouched) + "," + S(spent));
    EXPECT_EQ(list("1, 0, 0"), S(untouched));
    // The flag for fully offset payments is on as well, yet the spent one is missing: its only
    // offset is in January, and of the three only the first payment has one in March.
    EXPECT_EQ(list("0, 1, 1"), S(pay));
    // The payment after the end is not there, and the history needs an end.
    EXPECT_EQ(Q("select count(*) from bvx_payment_reports.prepayment_history('2027-03-01', '2027-04-01', 1, 0, 0, 1, null, null, null) "
                "where payment_sum = 1000 and client_id = " + S(client)),
              "0");
    // An error aborts the whole PostgreSQL transaction until a rollback. The savepoint lets the
    // test go back to just before the failing call and keep its transaction.
    exec(c.get(), "savepoint no_end");
    try {
        exec(c.get(), "select * from bvx_payment_reports.prepayment_history(null, null, 0, 0, 0, 0, null, null, null)");
        ADD_FAILURE() << "a history without an end ran";
    } catch (const std::runtime_error &e) {
        // The text is checked as well as the throw, since any other database error would also
        // arrive as this exception.
        EXPECT_NE(std::string(e.what()).find("Укажите конец периода"), std::string::npos) << e.what();
    }
    exec(c.get(), "rollback to savepoint no_end");
}

// The document sums of a manager's clients: the client belongs to the manager through a parent
// group whose parameter names him; a parameter that is no id is no manager.
TEST_F(PosReports, BillSumsOfAManagerTakeTheClientsOfTheGroupsThatNameHim)
{
    exec(c.get(), "begin");
    const qint64 manager = Id("insert into personal (last_name, first_name) values ('Менеджеров', 'Пётр') returning personal_id");
    const qint64 other = Id("insert into personal (last_name) values ('Другой') returning personal_id");
    const qint64 parent = Id("insert into client_groups (client_group_id, name) values (93701, 'Менеджерская') returning client_group_id");
    // The client sits in the subgroup while the manager is named on the parent, so the report
    // finds him only by climbing from the client's group to the one above it.
    const qint64 child = Id("insert into client_groups (client_group_id, name, par_group_id) values (93702, 'Подгруппа', " + S(parent)
                            + ") returning client_group_id");
    exec(c.get(), "update clients set client_group_id = " + S(child) + " where client_id = " + S(client));
    // The second value is not a number. Casting each parameter straight to an id would make the
    // whole query fail, so it has to be passed over.
    exec(c.get(), "insert into client_group_params (client_group_id, param_code, value) values (" + S(parent)
                      + ", 'obj_manager', '" + S(manager) + "'), (" + S(parent) + ", 'obj_manager', 'нет')");
    Bill("2027-05-01", "2027-05-31", "120");
    // The coalesce turns a client who is not in the result into 0, which lets the same comparison
    // serve both outcomes. Null and an empty array both mean no filter by manager and give 120.
    const auto total = [&](const std::string &AManagers) {
        return Q("select coalesce(sum(total_sum), 0) from bvx_bill_reports.bill_sums('2027-05-01', '2027-06-01', null, null, "
                 + AManagers + ") where client_id = " + S(client));
    };
    EXPECT_EQ(total("null"), "120");
    EXPECT_EQ(total("'{}'"), "120");
    EXPECT_EQ(total("array[" + S(manager) + "]::bigint[]"), "120");
    EXPECT_EQ(total("array[" + S(other) + "]::bigint[]"), "0");
    // Only people named by a group's parameter are listed: the second person exists in the same
    // table but no group names them.
    EXPECT_EQ(Q("select string_agg(fullname, ',') from bvx_bill_reports.commercial_managers() where personal_id in ("
                + S(manager) + ", " + S(other) + ")"),
              "Менеджеров Пётр");
}

// The report's binds go to the functions as the containers send them: typed nulls, arrays.
TEST_F(PosReports, BindsRunTheFunctionsAndReadsLeaveTheSessionWorkAlone)
{
    // The report is read through a second connection, which sees nothing of this one's uncommitted
    // work.
    exec(c.get(), "commit");
    auto db = bvxtest::makeConn();
    TPosReportParams p;
    p.From = QDate(2027, 5, 1);
    p.To = QDate(2027, 5, 31);
    p.CompanyInfos = {};
    // The quote inside the type has to be escaped when the list becomes an array literal, or the
    // cast to varchar[] would fail or read another value. With no account of such a type the count
    // is 0.
    p.AccountTypes = {u"D\"x"_qs};
    TbuBindVariables b;
    // The casts in the query below give each parameter its type even when its value is null, as a
    // null on its own does not tell the server which type is meant.
    TPosReports::Bind(prAllBalance, p, &b);
    EXPECT_EQ(db->Select(u"select count(*) from bvx_client_reports.client_balances(cast(:date_beg as timestamp), "
                         u"cast(:date_end as timestamp), cast(:by_contracts as bigint), cast(:show_null as bigint), "
                         u"cast(:client_group_id as bigint), cast(:physical as bigint), cast(:account_types as varchar[]), "
                         u"cast(:company_infos as bigint[]))"_qs,
                         &b)
                  .toInt(),
              0);

    // Pending work of the session survives a report read, a failing one too.
    db->Execute(u"create temp table pending_work (v int)"_qs, QVariantList{}, TbuDBQueryOptions());
    db->Execute(u"insert into pending_work values (1)"_qs, QVariantList{}, TbuDBQueryOptions());
    TPosReports::ReadInSavepoint(db.get(), [&] { db->Select(u"select 1"_qs, QVariantList{}); });
    // The failing select would normally leave the transaction aborted. Going back to the savepoint
    // undoes only the read, and the exception still reaches the caller.
    EXPECT_THROW(TPosReports::ReadInSavepoint(db.get(), [&] { db->Select(u"select no_such_report()"_qs, QVariantList{}); }),
                 std::exception);
    EXPECT_TRUE(db->InTransaction());
    // This select is itself part of the proof: in an aborted transaction it would raise an error
    // before any count was compared.
    EXPECT_EQ(db->Select(u"select count(*) from pending_work"_qs, QVariantList{}).toInt(), 1);
    db->Rollback();

    // Without a transaction a failed read leaves none open.
    EXPECT_THROW(TPosReports::ReadInSavepoint(db.get(), [&] { db->Select(u"select no_such_report()"_qs, QVariantList{}); }),
                 std::exception);
    // Here there was no transaction to protect, so the helper has to end the one it worked in, and
    // the connection is idle again after the error.
    EXPECT_FALSE(db->InTransaction());
    // The base TearDown ends with a rollback, so a transaction is opened for it again after the
    // commit at the top.
    exec(c.get(), "begin");
}

TEST_F(PosReports, TheSharedDebtModeChangesOnlyWithItsRight)
{
    exec(c.get(), "commit");
    // This connection is given its user before Connect, so the checks run with that user's rights
    // and not with those of the fixture's connection.
    auto op = bvxtest::makeIdleConn();
    op->SetUser(u"ivanov"_qs);
    op->SetPassword(u"Ivanov2026"_qs);
    op->Connect();
    TPosReports::SetCalcDebtMode(op.get(), 1);
    EXPECT_FALSE(op->InTransaction());
    // Read through the other connection, so a value of 1 shows that SetCalcDebtMode committed its
    // change and did not merely set it in its own session.
    EXPECT_EQ(Q("select calc_debt_mode from jt_client_debts_options"), "1");
    EXPECT_EQ(TPosReports::CalcDebtMode(op.get()), 1);
    // A mode outside the accepted values is refused even for a user who has the right.
    EXPECT_THROW(TPosReports::SetCalcDebtMode(op.get(), 7), std::exception);

    const std::string role = bvxtest::roleName("noreports");
    bvxtest::createRole(c.get(), role, "NoReports2026");
    bvxtest::addPerson(c.get(), role, "Безправов");
    auto other = bvxtest::makeIdleConn();
    other->SetUser(QString::fromStdString(role));
    other->SetPassword(u"NoReports2026"_qs);
    other->Connect();
    // The attempted value is 0 while the stored one is 1, so the check below can tell a refused
    // change from one that went through.
    EXPECT_THROW(TPosReports::SetCalcDebtMode(other.get(), 0), std::exception);
    EXPECT_FALSE(other->InTransaction());
    EXPECT_EQ(Q("select calc_debt_mode from jt_client_debts_options"), "1");
    // The mode is shared by every session and was committed, so it is put back by hand. This must
    // stand before the begin: after it, TearDown's rollback would undo the reset and leave 1
    // behind.
    exec(c.get(), "update jt_client_debts_options set calc_debt_mode = 0");
    exec(c.get(), "begin");
}

TEST(CurrencyTotals, ExactSumsPerCurrencyByCode)
{
    // Sums are whole numbers of ten-thousandths, so adding them is exact and rounding happens only
    // in the text: 1000000 is 100.00.
    TCurrencyTotals t;
    t.Add(u"USD"_qs, 1000000, 0);        // 100.00
    t.Add(u"RUB"_qs, 10000050, 1800000); // 1000.005 + 180.00
    // One more ten-thousandth makes 1000.0051. The total is rounded from the exact 1180.0051.
    t.Add(u"RUB"_qs, 1, 0);
    t.Add(u"EUR"_qs, -25000, 0);
    // The currencies come in order of code and not of arrival. The tax part and the total after it
    // appear only where there is tax; the others print the bare sum.
    EXPECT_EQ(t.Text(), u"EUR: -2.50  RUB: 1000.01 + 180.00 (НДС) = 1180.01  USD: 100.00"_qs);
    // Sum returns the unrounded amount without the tax: 10000050 + 1.
    EXPECT_EQ(t.Sum(u"RUB"_qs), 10000051);
    // Halves round away from zero, either sign; a rounded zero has no sign.
    const std::pair<qint64, const char *> cases[] = {{50, "0.01"}, {-50, "-0.01"}, {49, "0.00"}, {-49, "0.00"}, {123456789, "12345.68"}};
    // 50 is 0.005, exactly half a hundredth, and goes to 0.01; 49 goes to 0.00, and -49 must not
    // print as -0.00. 123456789 is 12345.6789 and gives 12345.68.
    for (const auto &[raw, text] : cases)
        EXPECT_EQ(TCurrencyTotals::Format2(raw), QString::fromLatin1(text)) << raw;
}

TEST(PosReportKinds, MonthsOfAnotherYearAndMissingDates)
{
    EXPECT_FALSE(TPosReports::SpansMonths(QDate(2027, 3, 1), QDate(2027, 3, 31)));
    // Seven days are enough: what counts is that the dates lie in different months, not how long
    // the period is.
    EXPECT_TRUE(TPosReports::SpansMonths(QDate(2027, 2, 25), QDate(2027, 3, 3)));
    // The month number is the same at both ends, so a comparison that left out the year would take
    // this for a single month.
    EXPECT_TRUE(TPosReports::SpansMonths(QDate(2026, 3, 1), QDate(2027, 3, 31)));
    TPosReportParams p;
    p.To = QDate(2027, 3, 31);
    // From is still empty here. The balances of clients need it, and MissingDates answers with a
    // message; an empty answer means the dates suffice.
    EXPECT_FALSE(TPosReports::MissingDates(prAllBalance, p).isEmpty());
    EXPECT_TRUE(TPosReports::MissingDates(prAllAccountBalance, p).isEmpty());
    // Leaving out accounts with null balances makes the start necessary; until this line the same
    // parameters were enough.
    p.ShowAccountsWithNullBalances = false;
    EXPECT_FALSE(TPosReports::MissingDates(prAllAccountBalance, p).isEmpty());
    // The debts are counted back from the end month, so the end date is all they need.
    EXPECT_TRUE(TPosReports::MissingDates(prAllDebtsByPeriods, p).isEmpty());
    p.To = QDate();
    EXPECT_FALSE(TPosReports::MissingDates(prAllPaymentsByPeriods, p).isEmpty());
}

} // namespace

// A site's view named by a report's global parameter: it sees the options of the read through the
// parameter rows, which the read's end takes away; its name is only ever an identifier.
class PosReportViews : public PosReports
{
protected:
    // The fixture's rows are committed before the views are made, because the reads go through a
    // second session, which sees only committed work.
    void SetUp() override
    {
        PosReports::SetUp();
        exec(c.get(), "commit");
        // Turns each parameter row into one readable string, so a test sees exactly what a view is
        // given. Each optional part has a coalesce, as a single null would otherwise make the
        // whole string null.
        exec(c.get(), "create view pos_fixture_view as select p.id client_id, ('группа ' || p.id || ' тип ' || p.code "
                      "|| ' с ' || coalesce(to_char(p.beg_dt, 'dd.mm.yyyy'), '-') || ' по ' || coalesce(to_char(p.end_dt, "
                      "'dd.mm.yyyy'), '-') || ' флаги ' || coalesce(p.flags::text, '-') || ' типы ' || coalesce((select "
                      "string_agg(t, ',' order by t) from bvx_pos_reports.view_account_types() t), '-') || ' филиалы ' || "
                      "coalesce((select string_agg(b::text, ',' order by b) from bvx_pos_reports.view_company_infos() b), "
                      "'-'))::varchar client_name, null::varchar contract_name, null::timestamp contract_beg_dt "
                      "from bvx_pos_reports.view_params() p");
        // The payments have a parameter function of their own with more options, so they need a
        // second view. It prints the same kind of string with the date kind and the two
        // service-type options added.
        exec(c.get(), "create view pos_fixture_payments_view as select ('группа ' || coalesce(client_group_id::text, '-') "
                      "|| ' тип ' || coalesce(client_type::text, '-') || ' с ' || coalesce(to_char(begin_dt, 'dd.mm.yyyy'), "
                      "'-') || ' по ' || coalesce(to_char(end_dt, 'dd.mm.yyyy'), '-') || ' дата ' || paym_date_chk_mode || "
                      "' за период ' || ac_type_on_period || ' оплата ' || ac_type_be_payed || ' филиалы ' || coalesce((select string_agg(b::text, ',' order by "
                      "b) from bvx_pos_reports.view_company_infos() b), '-'))::varchar client_name "
                      "from bvx_pos_reports.view_payment_params()");
        db = bvxtest::makeConn();
    }
    void TearDown() override
    {
        // The second connection goes first: a transaction left open there by a failed test could
        // hold locks on the views, and dropping them would wait for it.
        db.reset();
        exec(c.get(), "drop view if exists pos_fixture_view");
        exec(c.get(), "drop view if exists pos_fixture_payments_view");
        // The drops run outside a transaction and so take effect at once; only then is one opened
        // for the rollback in the base TearDown.
        exec(c.get(), "begin");
        PosReports::TearDown();
    }
    // The rows the kind's view gives for the options, read as the report reads them.
    QString Read(TPosReport AKind, const TPosReportParams &AParams, const QString &AView)
    {
        QString r;
        // Preparing and selecting share one savepoint block, because the parameter rows last only
        // until that block ends. A select placed after it would find the view empty.
        TPosReports::ReadInSavepoint(db.get(), [&] {
            // PrepareView fills the parameter rows and returns the relation to select from, so it
            // has done its work by the time the finished text is sent. string_agg would show a
            // second parameter row as a second part after a bar.
            r = db->Select(u"select string_agg(client_name, ' | ') from ("_qs
                               + TPosReports::PrepareView(db.get(), AKind, AParams, AView) + u") v"_qs,
                           QVariantList{})
                    .toString();
        });
        return r;
    }
    std::unique_ptr<TbuDBConnection> db;
};

TEST_F(PosReportViews, TheViewSeesTheOptionsOfItsReadOnly)
{
    TPosReportParams p;
    p.From = QDate(2027, 5, 1);
    p.To = QDate(2027, 5, 31);
    p.ClientGroupId = 77;
    p.Physical = 1;
    // Given in descending order on purpose: the view sorts them, so the expected text does not
    // depend on how the list is passed.
    p.CompanyInfos = {12, 11};
    EXPECT_EQ(Read(prAllBillSums, p, u"pos_fixture_view"_qs),
              u"группа 77 тип 1 с 01.05.2027 по 31.05.2027 флаги - типы - филиалы 11,12"_qs);

    // The balances ask the day after the last one, carry their flags and the account types.
    p.ByContracts = true;
    // Together with ByContracts this gives flags 3; for the document sums above the same field was
    // empty.
    p.ShowNullBalances = true;
    p.AccountTypes = {u"B"_qs, u"A'"_qs};
    p.CompanyInfos = {};
    // The name is written with spaces around it and in mixed case, and still leads to the view.
    // The quote in the account type must arrive as part of the value.
    EXPECT_EQ(Read(prAllBalance, p, u"  Pos_Fixture_View "_qs),
              u"группа 77 тип 1 с 01.05.2027 по 01.06.2027 флаги 3 типы A',B филиалы -"_qs);

    // No group and no type: "0" and "-"; an open period stays open.
    TPosReportParams open;
    // A name with its schema is accepted too. The missing group arrives as 0, while the missing
    // type and dates arrive as nulls, which the view prints as dashes.
    EXPECT_EQ(Read(prAllBillSums, open, u"brovix.pos_fixture_view"_qs),
              u"группа 0 тип - с - по - флаги - типы - филиалы -"_qs);

    p.DateKind = 2;
    // 0 is a real choice of client type and must reach the view as 0, unlike the unset type above,
    // which shows as a dash.
    p.Physical = 0;
    p.CompanyInfos = {5};
    EXPECT_EQ(Read(prAllPayments, p, u"pos_fixture_payments_view"_qs),
              u"группа 77 тип 0 с 01.05.2027 по 31.05.2027 дата 2 за период 0 оплата 0 филиалы 5"_qs);
    // The service-type options go to the view as they are checked.
    p.AcTypeOnPeriod = true;
    p.AcTypeBePayed = true;
    EXPECT_EQ(Read(prAllPayments, p, u"pos_fixture_payments_view"_qs),
              u"группа 77 тип 0 с 01.05.2027 по 31.05.2027 дата 2 за период 1 оплата 1 филиалы 5"_qs);

    // The rows are gone once the read is over, inside the session's own transaction too.
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(db->Select(u"select count(*) from bvx_pos_reports.view_params()"_qs, QVariantList{}).toInt(), 0);
    // This row is the session's own work in the same table the reports use for their parameters,
    // and it opens a transaction.
    db->Execute(u"insert into params_tmp (id, code) values (5, 's')"_qs, QVariantList{}, TbuDBQueryOptions());
    EXPECT_FALSE(Read(prAllBillSums, p, u"pos_fixture_view"_qs).isEmpty());
    EXPECT_TRUE(db->InTransaction());
    // Only the session's row is left, with its id of 5: ending the read removed the report's
    // parameters without clearing the rest of the table.
    EXPECT_EQ(db->Select(u"select id from params_tmp"_qs, QVariantList{}).toInt(), 5);
    db->Rollback();

    // Another session never sees them.
    auto other = bvxtest::makeConn();
    // The other session looks while the parameter rows are still in place, since after the block
    // they would be gone for everyone and the check would prove nothing.
    TPosReports::ReadInSavepoint(db.get(), [&] {
        TPosReports::PrepareView(db.get(), prAllPayments, p, u"pos_fixture_payments_view"_qs);
        EXPECT_EQ(other->Select(u"select count(*) from pos_fixture_payments_view"_qs, QVariantList{}).toInt(), 0);
    });
}

// The name ends up in the text of a query, where it cannot be a bind, so anything beyond one
// identifier with an optional schema has to be turned away.
TEST_F(PosReportViews, TheNameIsOnlyAnIdentifierOfARelationThatExists)
{
    const struct
    {
        const char16_t *Name;
        // The part of the message tells how far a name got: the first five are refused for their
        // form, the last two pass that check and fail because there is no such relation. The
        // quoted name is refused although its view exists.
        const char *Error;
    } cases[] = {
        {u"x; drop table clients", "не является именем"},
        {u"clients where false", "не является именем"},
        {u"pos_fixture_view t, clients", "не является именем"},
        {u"\"pos_fixture_view\"", "не является именем"},
        {u"a.b.c", "не является именем"},
        {u"no_such_report_view", "does not exist"},
        {u"brovix.no_such_report_view", "does not exist"},
    };
    TPosReportParams p;
    for (const auto &k : cases) {
        const QString name = QString::fromUtf16(k.Name);
        try {
            Read(prAllBillSums, p, name);
            // Reached only if the read went through, which for any of these names is a failure;
            // the name is printed to show which one.
            ADD_FAILURE() << name.toStdString();
        } catch (const std::exception &e) {
            EXPECT_NE(std::string(e.what()).find(k.Error), std::string::npos) << name.toStdString() << ": " << e.what();
        }
        // A refusal leaves no transaction open, so each name starts from the same idle connection.
        EXPECT_FALSE(db->InTransaction());
    }
    // The first name carried a drop of this table; finding it still there shows that the text was
    // not run.
    EXPECT_EQ(Q("select to_regclass('brovix.clients') is not null"), "t");

    // A view the user may not read is refused before any select.
    auto op = bvxtest::makeIdleConn();
    op->SetUser(u"ivanov"_qs);
    op->SetPassword(u"Ivanov2026"_qs);
    op->Connect();
    // Takes the right to read from both the staff role and everyone. Dropping the view in TearDown
    // removes its rights with it, so nothing has to be granted back.
    exec(c.get(), "revoke all on pos_fixture_view from brovix_staff, public");
    // Only the name is resolved here and the view itself is not selected from, so the exception
    // comes from view_relation.
    EXPECT_THROW(op->Select(u"select bvx_pos_reports.view_relation('pos_fixture_view')"_qs, QVariantList{}), std::exception);
}
