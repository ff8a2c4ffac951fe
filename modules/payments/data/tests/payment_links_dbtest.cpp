// A client's money once it is in, through the routines the tabs call, as the demo operator: a
// table of bindings (full, part, over the rest, other currency, cancelled payment, storno-cancelled
// bill, negative and missing sums), unbinding, storno and its withdrawal, cancelling and deleting
// payments, free payments with VAT, moving part of a payment, batch payments and refunds. The
// bill's paid sum is always the sum of its links, and each balance follows to the kopeck.
#include "payments/data/payment_links.h"
#include "payments/data/payment_routines.h"

#include "error_text.h"
#include "staff_fixture.h"
#include "test_connection.h"
#include "testdb.h"

#include "base/db_connection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>
#include <vector>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// One fixture for the tests below, working over two connections. The money routines run through
// db, the operator's session, while rows are prepared and checked through c. What c reads is
// therefore what db has committed: a booking left in an open transaction would not show up in
// Balance, Rest or BillText. Amounts are compared as text, so a wrong kopeck shows in the failure
// message.
class PaymentLinks : public ::testing::Test
{
protected:
    // The order matters: the database is renewed before any connection opens, the demo ids are
    // read before NewAccount needs client, and the operator logs in last. Each test starts with
    // its own empty RUB account, so balances and payment counts on it start at zero.
    void SetUp() override
    {
        // Each test books money, links and history over the same demo clients and bills.
        bvxtest::renewTestDatabase();
        c = bvxtest::connectTestDb();
        // The SQL in this file names tables without a schema, so the path must be set before the
        // first query on c.
        exec(c.get(), "set search_path = brovix, oracle, pg_catalog");
        // One string carries three ids, "client,contract,group", which are split on the comma
        // below. A contract may have several service groups; min with the group by leaves one row
        // for each client and contract.
        const std::string fx = scalar(c.get(), "select cc.client_id || ',' || cc.contract_id || ',' || min(sg.service_group_id) "
                                               "from client_contracts cc join service_groups sg on sg.contract_id = cc.contract_id "
                                               "where cc.export_code = 'CNT-2001' group by cc.client_id, cc.contract_id");
        const QStringList f = QString::fromStdString(fx).split(u',');
        client = f[0].toLongLong();
        contract = f[1].toLongLong();
        group = f[2].toLongLong();
        account = NewAccount("RUB");
        db = Login("ivanov", "Ivanov2026");
    }
    // The test framework runs this after a failed test too, so a transaction that a broken routine
    // left open on db is rolled back here. db is still null if SetUp stopped before the login,
    // hence the check.
    void TearDown() override
    {
        // The VAT test writes the nds rate through c, where it is committed at once; a rollback on
        // db would not remove it.
        exec(c.get(), "delete from global_params where param_code in ('nds', 'paym_prohib_bill_w_other_ac')");
        if (db && db->InTransaction())
            db->Rollback();
    }
    // User and password have to be in place before Connect. The rights test uses this as well, to
    // open a second session under a role of its own.
    static std::unique_ptr<TbvxOraConnection> Login(const std::string &user, const std::string &password)
    {
        auto d = bvxtest::makeIdleConn();
        d->SetUser(QString::fromStdString(user));
        d->SetPassword(QString::fromStdString(password));
        d->Connect();
        return d;
    }
    // With forClient left at 0 the account goes to the demo client; any other value names the
    // owner. The sequence in the name keeps accounts made in one test apart.
    qint64 NewAccount(const std::string &curr, qint64 forClient = 0)
    {
        return std::stoll(scalar(c.get(), "insert into accounts (client_id, account_cat, name, currency) values ("
                                              + std::to_string(forClient ? forClient : client) + ", 'D', 'ПЛ-' || nextval('accounts_seq'), '"
                                              + curr + "') returning account_id"));
    }
    // A bill of the test account charging it; its id.
    qint64 NewBill(const std::string &total, qint64 acc = 0, const std::string &curr = "RUB", const std::string &day = "2026-11-01")
    {
        // Zero stands for the account of the running test, read at the moment of the call, so a
        // bill follows a reassigned account.
        acc = acc ? acc : account;
        // The dates derive from day: the default 2026-11-01 gives a period ending 2026-11-30 and a
        // bill date of 2026-12-01. With 2027-01-01 the bill is dated 2027-01-31, which is later
        // than the payments made by Pay and PayRequest.
        const qint64 id = std::stoll(scalar(
            c.get(), "insert into bills (client_id, contract_id, service_group_id, doc_type_id, begin_date, end_date, bill_date, "
                     "total_sum, currency, account_id, bill_number) values (" + std::to_string(client) + ", " + std::to_string(contract)
                         + ", " + std::to_string(group) + ", 201, '" + day + "', '" + day + "'::date + 29, '" + day + "'::date + 30, "
                         + total + ", '" + curr + "', " + std::to_string(acc) + ", 'ТС-' || nextval('bills_seq')) returning bill_id"));
        // The bill row is paired with its charge, dated as the bill, and the account's balance
        // follows this row: a bill of 1000 on a new account gives -1000.00. The minus is put in
        // front of the text, so total must be given without a sign; "-5" would turn into "--5",
        // where SQL starts a comment.
        exec(c.get(), "insert into joper (account_id, qty_sum, oper_type, ref_id, oper_dt, bill_id) values (" + std::to_string(acc)
                          + ", -" + total + ", 'O', 0, '" + day + "'::date + 30, " + std::to_string(id) + ")");
        return id;
    }
    // Books a payment that is bound to no bill, so its whole sum is still free to link or move. It
    // is dated 2026-12-20 10:00, a day before those of PayRequest, which lets tests tell the two
    // apart by date.
    qint64 Pay(qint64 acc, const QString &sum)
    {
        TPaymentRoutines::TPayment p;
        p.AccountId = acc;
        p.PaymentDt = QDateTime(QDate(2026, 12, 20), QTime(10, 0));
        p.Sum = sum;
        // The currency is taken from the account, so a payment on a USD account is in USD and a
        // currency mismatch arises only where a test binds or moves it.
        p.Currency = QString::fromStdString(scalar(c.get(), "select currency from accounts where account_id = " + std::to_string(acc)));
        p.PaymentType = QStringLiteral("1");
        p.Name = QStringLiteral("касса");
        return TPaymentRoutines::RegPayment(db.get(), p);
    }
    // Only fills the request; the test passes it to PayBill, often after changing a field. A null
    // sum asks for the whole rest of the bill, a given one for exactly that amount.
    TPaymentLinks::TBillPayment PayRequest(qint64 bill, const QString &sum = QString(), const QString &curr = QStringLiteral("RUB"))
    {
        TPaymentLinks::TBillPayment r;
        r.BillId = bill;
        r.PaymentDt = QDateTime(QDate(2026, 12, 21), QTime(11, 0));
        r.PaymentType = QStringLiteral("1");
        r.Name = QStringLiteral("оплата счёта");
        // Null is tested, not empty: an empty but non-null text counts as a given amount. The case
        // with a missing amount still sets Full to false itself, so it does not depend on this
        // difference.
        r.Full = sum.isNull();
        r.Sum = sum;
        r.Currency = curr;
        return r;
    }
    std::string Q(const std::string &sql) { return scalar(c.get(), sql); }
    // Gives the paid sum and the state codes in one text, such as "400.00|SOMEPAYED". Adding 0.00
    // brings the number to two decimals, so 400 and 400.00 compare alike; the codes are sorted to
    // keep the text stable. Nothing after the bar means the bill has no states.
    std::string BillText(qint64 bill)
    {
        return Q("select (b.payed_sum + 0.00) || '|' || coalesce((select string_agg(t.code, ',' order by t.code) from bill_states s "
                 "join bill_state_types t using (bill_state_type_id) where s.bill_id = b.bill_id), '') from bills b where bill_id = "
                 + std::to_string(bill));
    }
    // The paid sum of each bill of the client equals the sum of its links.
    void ExpectLinksMatch()
    {
        // A bill without links gives a null sum. Without coalesce the comparison would be null as
        // well, and a bill with a paid sum but no links would slip through uncounted.
        EXPECT_EQ(Q("select count(*) from bills b where b.client_id = " + std::to_string(client)
                    + " and b.payed_sum <> coalesce((select sum(link_sum) from payment_bill_links l where l.bill_id = b.bill_id), 0)"),
                  "0");
    }
    std::string Balance(qint64 acc) { return Q("select balance + 0.00 from accounts where account_id = " + std::to_string(acc)); }
    // The part of the payment not yet bound to a bill or moved to another account.
    std::string Rest(qint64 pay) { return Q("select rest_payment_sum + 0.00 from payment_docs where payment_doc_id = " + std::to_string(pay)); }
    // Counts cancelled payments too: cancelling keeps the row, deleting removes it.
    std::string Docs(qint64 acc) { return Q("select count(*) from payment_docs where account_id = " + std::to_string(acc)); }

    // Prepares data past the routines and their checks, and reads results. It must stay separate
    // from db, or uncommitted work would look finished.
    bvxtest::PGconnPtr c;
    std::unique_ptr<TbvxOraConnection> db;
    // Filled again by SetUp for each test. BindingCases also replaces account for each of its
    // cases.
    qint64 client = 0, contract = 0, group = 0, account = 0;
};

} // namespace

// Each case acts on a new bill of 1000.00 and a new account. The same four checks then follow
// whether the action went through or was refused, so a refusal must also leave no open
// transaction, no stray payment and no changed bill.
TEST_F(PaymentLinks, BindingCases)
{
    // The actions capture by reference and read account through the fixture when they run, not
    // when the table is built. That is why the loop can give each case a new account.
    struct Case
    {
        const char *name;
        std::function<void(qint64 bill)> act; // on a fresh bill of 1000.00
        QString error;                       // a part of the refusal, empty when it goes through
        std::string bill;                    // payed_sum|states afterwards
        std::string newPayments;             // payments booked on the account afterwards
    };
    const QList<Case> cases{
        {"full", [&](qint64 b) { TPaymentLinks::PayBill(db.get(), PayRequest(b)); }, {}, "1000.00|PAYED", "1"},
        {"part, then the rest in full sends no sum",
         [&](qint64 b) {
             // 400 of 1000 leaves 600, and the second request names no sum, so the routine has to
             // work out the 600 itself. The check on the payments proves that it booked the rest
             // and not the full 1000 again.
             TPaymentLinks::PayBill(db.get(), PayRequest(b, QStringLiteral("400")));
             EXPECT_EQ(BillText(b), "400.00|SOMEPAYED");
             TPaymentLinks::PayBill(db.get(), PayRequest(b));
             EXPECT_EQ(Q("select string_agg((payment_sum + nds_sum)::text, ',' order by payment_doc_id) from payment_docs "
                         "where account_id = " + std::to_string(account)),
                       "400.00,600.00");
         },
         {}, "1000.00|PAYED", "2"},
        {"over the rest: the bill is paid, the payment keeps what is left",
         [&](qint64 b) {
             // Of 1500.50 the bill takes 1000.00, and 500.50 stays on the payment as its rest. The
             // bill's paid sum does not go above its total.
             TPaymentLinks::PayBill(db.get(), PayRequest(b, QStringLiteral("1500.50")));
             EXPECT_EQ(Q("select rest_payment_sum from payment_docs where account_id = " + std::to_string(account)), "500.50");
         },
         {}, "1000.00|PAYED", "1"},
        {"existing payment, as much as its rest",
         [&](qint64 b) { TPaymentLinks::Link(db.get(), b, Pay(account, QStringLiteral("300"))); }, {}, "300.00|SOMEPAYED", "1"},
        {"existing payment, more than its rest",
         [&](qint64 b) { TPaymentLinks::Link(db.get(), b, Pay(account, QStringLiteral("300")), QStringLiteral("300.01")); },
         QStringLiteral("больше остатка платежа"), "0.00|", "1"},
        {"other currency",
         [&](qint64 b) { TPaymentLinks::Link(db.get(), b, Pay(NewAccount("USD"), QStringLiteral("300"))); },
         QStringLiteral("не совпадает с валютой документа"), "0.00|", "0"},
        {"other currency of a new payment", [&](qint64 b) { TPaymentLinks::PayBill(db.get(), PayRequest(b, QStringLiteral("10"), QStringLiteral("USD"))); },
         QStringLiteral("не совпадает с валютой документа"), "0.00|", "0"},
        {"cancelled payment",
         [&](qint64 b) {
             // The payment is real and then cancelled, so one document remains on the account even
             // though binding it is refused.
             const qint64 p = Pay(account, QStringLiteral("300"));
             TPaymentLinks::CancelPayments(db.get(), {p}, QStringLiteral("ошибка кассира"), false);
             TPaymentLinks::Link(db.get(), b, p);
         },
         QStringLiteral("Платёж отменён"), "0.00|", "1"},
        {"storno-cancelled bill",
         [&](qint64 b) {
             // The storno goes through and marks the bill STORNED; it is the payment after it that
             // is refused, and no document is left behind.
             TPaymentLinks::Storno(db.get(), b, QDate(2026, 12, 10));
             TPaymentLinks::PayBill(db.get(), PayRequest(b));
         },
         QStringLiteral("сторнирован"), "0.00|STORNED", "0"},
        {"negative amount never pays in full", [&](qint64 b) { TPaymentLinks::PayBill(db.get(), PayRequest(b, QStringLiteral("-250"))); },
         QStringLiteral("больше нуля"), "0.00|", "0"},
        {"zero amount", [&](qint64 b) { TPaymentLinks::PayBill(db.get(), PayRequest(b, QStringLiteral("0"))); },
         QStringLiteral("больше нуля"), "0.00|", "0"},
        {"missing amount without asking for the whole rest",
         [&](qint64 b) {
             TPaymentLinks::TBillPayment r = PayRequest(b, QStringLiteral(""));
             // With Full off, the empty sum is judged as an amount and refused. It must not be
             // taken as a wish to pay the whole bill.
             r.Full = false;
             TPaymentLinks::PayBill(db.get(), r);
         },
         QStringLiteral("больше нуля"), "0.00|", "0"},
        {"a sum without its currency", [&](qint64 b) { TPaymentLinks::PayBill(db.get(), PayRequest(b, QStringLiteral("100"), QString())); },
         QStringLiteral("Укажите валюту"), "0.00|", "0"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // A new account sets the count of payments back to zero, so newPayments holds what this
        // case alone has booked.
        account = NewAccount("RUB");
        const qint64 bill = NewBill("1000");
        // MessageOf turns the outcome into text: the message of the exception, or "<no exception>"
        // when the action went through.
        const QString err = bvxtest::MessageOf([&] { k.act(bill); });
        if (k.error.isEmpty())
            EXPECT_EQ(err, QStringLiteral("<no exception>"));
        else
            EXPECT_TRUE(err.contains(k.error)) << err.toStdString();
        // Holds for both outcomes: the routine commits its work or rolls it back before returning
        // to the caller.
        EXPECT_FALSE(db->InTransaction());
        EXPECT_EQ(BillText(bill), k.bill);
        EXPECT_EQ(Docs(account), k.newPayments);
        ExpectLinksMatch();
    }
}

// Two payments meet on one bill and are then unbound one at a time. Binding and unbinding change
// the paid sum and the rests but not the balance, which ends at -1000 - 100 + 250 + 700 + 20 =
// -130.00, with the second bill and the third payment included.
TEST_F(PaymentLinks, TheCodeGoesToThePaymentItNamesAndUnbindingGivesEverythingBack)
{
    const qint64 bill = NewBill("1000");
    const qint64 earlier = Pay(account, QStringLiteral("250")); // the session's last payment so far
    TPaymentLinks::TBillPayment r = PayRequest(bill, QStringLiteral("700"));
    // The code must land on the payment that PayBill creates. The earlier payment was booked in
    // the same session and must still have none, which the first check below confirms.
    r.PaymentCode = QStringLiteral("SB");
    TPaymentLinks::PayBill(db.get(), r);
    EXPECT_EQ(Q("select coalesce(payment_code, '-') from payment_docs where payment_doc_id = " + std::to_string(earlier)), "-");
    // Ids grow with each booking, so the highest on the account is the payment just made by
    // PayBill.
    const qint64 paid = std::stoll(Q("select max(payment_doc_id) from payment_docs where account_id = " + std::to_string(account)));
    EXPECT_EQ(Q("select payment_code from payment_docs where payment_doc_id = " + std::to_string(paid)), "SB");

    // No sum is given, so the whole rest of the payment is bound: 700 + 250 = 950 of 1000.
    TPaymentLinks::Link(db.get(), bill, earlier);
    EXPECT_EQ(BillText(bill), "950.00|SOMEPAYED");
    const auto linked = TPaymentLinks::PaymentsOfBill(db.get(), bill);
    ASSERT_EQ(linked.size(), 2);
    // The smaller link comes first although it was made second: its payment is dated 2026-12-20
    // and the other 2026-12-21.
    EXPECT_EQ(linked[0].LinkSum + u'/' + linked[1].LinkSum, QStringLiteral("250.00/700.00"));

    // A binding is dated by the later of the two: here the payment, for a later bill the bill.
    const qint64 later = NewBill("100", 0, "RUB", "2027-01-01");
    const qint64 third = Pay(account, QStringLiteral("20"));
    TPaymentLinks::Link(db.get(), later, third);
    // The first payment, of 2026-12-20 10:00, is later than its bill of 2026-12-01 and gives the
    // date. The second bill, of 2027-01-31, is later than its payment and gives the date there, at
    // midnight.
    EXPECT_EQ(Q("select string_agg(to_char(link_dt, 'YYYY-MM-DD HH24:MI'), ',' order by bill_id) from payment_bill_links "
                "where payment_doc_id in (" + std::to_string(earlier) + ", " + std::to_string(third) + ")"),
              "2026-12-20 10:00,2027-01-31 00:00");
    TPaymentLinks::Unlink(db.get(), later, third);

    // The links are taken off one by one, so each step shows that only the named pair is touched:
    // the bill falls from 950 to 250, and the payment of 700 has its full rest again.
    TPaymentLinks::Unlink(db.get(), bill, paid);
    EXPECT_EQ(BillText(bill), "250.00|SOMEPAYED");
    EXPECT_EQ(Rest(paid), "700.00");
    TPaymentLinks::Unlink(db.get(), bill, earlier);
    EXPECT_EQ(BillText(bill), "0.00|");
    EXPECT_EQ(Rest(earlier), "250.00");
    // A repeated unbinding is refused with a message and does not pass silently; otherwise the
    // sums could be given back twice.
    EXPECT_TRUE(bvxtest::MessageOf([&] { TPaymentLinks::Unlink(db.get(), bill, earlier); }).contains(QStringLiteral("не найдена")));
    // Unbinding moves no money: what came in stays on the account.
    EXPECT_EQ(Balance(account), "-130.00");
    ExpectLinksMatch();
}

// Storno writes a second document with the opposite sum, which takes the charge off the account,
// and marks the bill. The withdrawal undoes all three. The balance therefore moves -1000, 0, -1000
// and, after the second storno, 0 again.
TEST_F(PaymentLinks, StornoAndItsWithdrawalMoveTheChargeAndTheStates)
{
    const qint64 bill = NewBill("1000");
    EXPECT_EQ(Balance(account), "-1000.00");
    // A null date is refused before anything is written: the next storno of the same bill goes
    // through.
    EXPECT_TRUE(bvxtest::MessageOf([&] { TPaymentLinks::Storno(db.get(), bill, QDate()); })
                    .contains(QStringLiteral("Укажите дату сторнирования")));
    TPaymentLinks::Storno(db.get(), bill, QDate(2026, 12, 10));
    EXPECT_EQ(Balance(account), "0.00");
    TPaymentLinks::TBill b;
    ASSERT_TRUE(TPaymentLinks::Bill(db.get(), bill, b));
    EXPECT_EQ(b.State, 4);
    EXPECT_TRUE(b.Storned());
    // The storno document points to its bill through storno_bill_id. Its own id is needed for the
    // withdrawal below.
    const qint64 storno = std::stoll(Q("select bill_id from bills where storno_bill_id = " + std::to_string(bill)));
    // The document carries the bill's sum with the opposite sign and the date that was asked for,
    // not the date of the bill.
    EXPECT_EQ(Q("select total_sum || '|' || to_char(bill_date, 'YYYY-MM-DD') from bills where bill_id = " + std::to_string(storno)),
              "-1000|2026-12-10");
    EXPECT_TRUE(bvxtest::MessageOf([&] { TPaymentLinks::Storno(db.get(), bill, QDate(2026, 12, 11)); }).contains(QStringLiteral("уже сторнирован")));

    // The storno document stands for its document when withdrawn.
    TPaymentLinks::UnStorno(db.get(), storno);
    EXPECT_EQ(Balance(account), "-1000.00");
    EXPECT_EQ(BillText(bill), "0.00|");
    // The withdrawal removes the storno document itself, not just the mark on the bill, so the
    // bill can be storned again later.
    EXPECT_EQ(Q("select count(*) from bills where storno_bill_id = " + std::to_string(bill)), "0");
    EXPECT_TRUE(bvxtest::MessageOf([&] { TPaymentLinks::UnStorno(db.get(), bill); }).contains(QStringLiteral("не сторнирован")));

    // A fixed storno stays; a paid document is unbound before its storno.
    TPaymentLinks::Storno(db.get(), bill, QDate(2026, 12, 12));
    // The fixing state is set directly in the table, past the routines, to test only how the
    // withdrawal reacts to it.
    exec(c.get(), "insert into bill_states (bill_id, bill_state_type_id) select " + std::to_string(bill)
                      + ", bill_state_type_id from bill_state_types where code = 'STORNO_FIXED'");
    EXPECT_TRUE(bvxtest::MessageOf([&] { TPaymentLinks::UnStorno(db.get(), bill); }).contains(QStringLiteral("закреплено")));
    // The refused withdrawal must not have brought the charge back: the balance is still that of
    // the storned bill.
    EXPECT_EQ(Balance(account), "0.00");
    const qint64 other = NewBill("500");
    // 100 of 500 is enough: a partly paid bill also has links, and these have to be removed before
    // a storno.
    TPaymentLinks::PayBill(db.get(), PayRequest(other, QStringLiteral("100")));
    EXPECT_TRUE(bvxtest::MessageOf([&] { TPaymentLinks::Storno(db.get(), other, QDate(2026, 12, 12)); })
                    .contains(QStringLiteral("разорвите связи")));
    EXPECT_FALSE(db->InTransaction());
}

// Follows two payments of one bill and a free one through cancelling and deleting. The balance
// goes from 0.00 to -460.00 when one 500 is cancelled and 40 is added, and ends at -1000.00, the
// bare charge, when no payment is left.
TEST_F(PaymentLinks, CancellingTakesTheMoneyBackAndOnlyCancelledPaymentsAreDeleted)
{
    const qint64 bill = NewBill("1000");
    TPaymentLinks::PayBill(db.get(), PayRequest(bill, QStringLiteral("500")));
    TPaymentLinks::PayBill(db.get(), PayRequest(bill));
    EXPECT_EQ(Balance(account), "0.00");
    // Both bounds are the same day and the payments were made at 11:00, so the end date must take
    // in the whole day.
    const auto pays = TPaymentLinks::Payments(db.get(), client, QDate(2026, 12, 21), QDate(2026, 12, 21));
    ASSERT_EQ(pays.size(), 2);
    EXPECT_EQ(pays[0].State, 1);
    // Both payments of the bill are of 500, so the sums below hold in whichever order the list
    // returns them. The third is bound to no bill and is there to show that unlinked payments are
    // cancelled as well.
    const qint64 first = pays[0].Id, second = pays[1].Id, third = Pay(account, QStringLiteral("40"));

    // Blanks alone do not count as a reason.
    EXPECT_TRUE(bvxtest::MessageOf([&] { TPaymentLinks::CancelPayments(db.get(), {first}, QStringLiteral("   "), false); })
                    .contains(QStringLiteral("Укажите причину отмены")));
    EXPECT_TRUE(bvxtest::MessageOf([&] { TPaymentLinks::DeletePayments(db.get(), {first}); })
                    .contains(QStringLiteral("только отменённый")));
    // The call returns how many payments it cancelled. The reason is given with blanks around it
    // on purpose: CancelDoc below must hold it trimmed.
    EXPECT_EQ(TPaymentLinks::CancelPayments(db.get(), {second}, QStringLiteral("  двойной ввод "), false), 1);
    EXPECT_EQ(BillText(bill), "500.00|SOMEPAYED");
    // -1000 for the bill, +500 for the payment that stays and +40 for the third.
    EXPECT_EQ(Balance(account), "-460.00");
    TPaymentLinks::TPayment p;
    ASSERT_TRUE(TPaymentLinks::Payment(db.get(), second, p));
    EXPECT_EQ(p.State, 3);
    EXPECT_EQ(p.CancelDoc, QStringLiteral("двойной ввод"));
    EXPECT_EQ(p.CancelUser, QStringLiteral("Иванов И."));
    // Two of three: the cancelled one is skipped, the others are cancelled and deleted at once.
    EXPECT_EQ(TPaymentLinks::CancelPayments(db.get(), {first, second, third}, QStringLiteral("возврат"), true), 2);
    EXPECT_EQ(Q("select count(*) from payment_docs where payment_doc_id in (" + std::to_string(first) + ", "
                + std::to_string(third) + ")"),
              "0");
    // This payment was cancelled earlier without deleting and was then skipped by the mixed call,
    // so its row is still there and may now be deleted.
    TPaymentLinks::DeletePayments(db.get(), {second});
    EXPECT_EQ(Docs(account), "0");
    // Deleting must take the account's operations of the payment with it; one left behind would
    // refer to a payment that no longer exists.
    EXPECT_EQ(Q("select count(*) from joper where account_id = " + std::to_string(account) + " and payment_doc_id is not null"), "0");
    EXPECT_EQ(Balance(account), "-1000.00");
    EXPECT_EQ(BillText(bill), "0.00|");
    ExpectLinksMatch();
}

// A payment the register fiscalised gets its return receipt when cancelled, once; one whose only
// receipt failed, or that has none, gets none. A fiscalised payment stays, cancelled: deleting it
// (also together with the cancel) would take its receipts with it.
// The tab reads the names apart from the rows: each row must still show what the single read of
// that payment shows, for a payment without account and one on another client's account too.
TEST_F(PaymentLinks, TheTabShowsEachPaymentAsItsOwnReadDoes)
{
    // Three payments of one client are compared: one on its own account, one without an account
    // and one on the account of another client. A list that found its rows or names only through
    // the client's own accounts would lose the last two.
    const qint64 own = Pay(account, QStringLiteral("12.30"));
    const std::string otherClient = scalar(c.get(), "insert into clients (code, name) values ('ЧУЖ-' || nextval('clients_seq'), "
                                                    "'Чужой') returning client_id");
    const qint64 foreign = NewAccount("RUB", std::stoll(otherClient));
    std::vector<qint64> mine{own};
    // The text goes into the SQL as it is, so "null" becomes a real null. The rows are inserted
    // directly because Pay needs an account.
    for (const std::string &acc : {std::string("null"), std::to_string(foreign)})
        mine.push_back(std::stoll(scalar(
            c.get(), "insert into payment_docs (account_id, client_id, payment_dt, payment_sum, nds_sum, currency, payment_type, "
                     "name) values (" + acc + ", " + std::to_string(client)
                         + ", timestamp '2026-12-20 11:00:00', 5, 0, 'RUB', '1', 'вне') returning payment_doc_id")));
    // The receipt and the cancelling fill HasFiscalDocs and the Cancel fields, so the comparison
    // below has at least one row where they are not empty.
    exec(c.get(), "insert into fiscal_docs (payment_doc_id, status) values (" + std::to_string(own) + ", 'done')");
    TPaymentLinks::CancelPayments(db.get(), {own}, QStringLiteral("ошибка"), false);

    // Null dates set no bounds, so the client's other payments may be in the list too. They are
    // compared as well; only the three ids are collected.
    const auto pays = TPaymentLinks::Payments(db.get(), client, {}, {});
    std::vector<qint64> seen;
    for (const TPaymentLinks::TPayment &p : pays) {
        if (std::find(mine.begin(), mine.end(), p.Id) != mine.end())
            seen.push_back(p.Id);
        SCOPED_TRACE(p.Id);
        TPaymentLinks::TPayment one;
        ASSERT_TRUE(TPaymentLinks::Payment(db.get(), p.Id, one));
        EXPECT_EQ(std::tie(p.AccountId, p.AccountName, p.PaymentType, p.PaymentTypeName, p.Sum, p.Total, p.Rest, p.State),
                  std::tie(one.AccountId, one.AccountName, one.PaymentType, one.PaymentTypeName, one.Sum, one.Total, one.Rest, one.State));
        EXPECT_EQ(std::tie(p.CancelDt, p.CancelDoc, p.CancelUser, p.HasFiscalDocs),
                  std::tie(one.CancelDt, one.CancelDoc, one.CancelUser, one.HasFiscalDocs));
        EXPECT_FALSE(p.PaymentTypeName.isEmpty());
        // A payment without an account is read with AccountId 0 and has no account name; any other
        // row must have one, including the row on the other client's account.
        EXPECT_EQ(p.AccountName.isEmpty(), p.AccountId == 0);
    }
    // Checks three things at once: none of the payments is missing, none is listed twice, and they
    // come in the order in which they were booked.
    EXPECT_EQ(seen, mine);
    TPaymentLinks::TPayment first;
    // The comparison alone would pass if both reads left these fields empty, so one payment is
    // also checked against fixed values.
    ASSERT_TRUE(TPaymentLinks::Payment(db.get(), own, first));
    EXPECT_TRUE(first.HasFiscalDocs);
    EXPECT_EQ(first.CancelUser, QStringLiteral("Иванов И."));
}

// What counts is whether a receipt was done or is still queued. Such a payment gets one return
// receipt and can no longer be deleted. A failed receipt counts as none, although HasFiscalDocs
// still shows it.
TEST_F(PaymentLinks, CancellingAFiscalisedPaymentQueuesItsReturnReceiptAndKeepsThePayment)
{
    struct Case
    {
        const char *name;
        std::vector<std::string> receipts; // statuses of its receipts, oldest first
        // The statuses joined by commas, so "new" means exactly one queued return, "new,new" would
        // reveal a second one, and an empty text means none.
        const char *returns;               // return receipts after the cancel
        bool deletable;
    } cases[] = {
        {"done", {"done"}, "new", false},
        {"queued, not yet done", {"new"}, "new", false},
        {"failed, then done", {"fail", "done"}, "new", false},
        {"only failed", {"fail"}, "", true},
        {"never sent", {}, "", true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const qint64 pay = Pay(account, QStringLiteral("75.50"));
        // Gives each receipt a later minute, the first 10:01 and the second 10:02, so that
        // "failed, then done" has a definite order in time.
        int n = 0;
        for (const std::string &st : k.receipts)
            exec(c.get(), "insert into fiscal_docs (payment_doc_id, canceled, status, create_dt) values (" + std::to_string(pay)
                              + ", 0, '" + st + "', timestamp '2026-12-20 10:00:00' + interval '" + std::to_string(++n)
                              + " minutes')");
        TPaymentLinks::TPayment p;
        ASSERT_TRUE(TPaymentLinks::Payment(db.get(), pay, p));
        EXPECT_EQ(p.HasFiscalDocs, !k.receipts.empty());
        // With the delete box ticked a fiscalised payment is refused whole: not even cancelled.
        if (!k.deletable) {
            EXPECT_TRUE(bvxtest::MessageOf([&] { TPaymentLinks::CancelPayments(db.get(), {pay}, QStringLiteral("ошибка"), true); })
                            .contains(QStringLiteral("удалить его нельзя")));
            // The refusal concerns the whole request: the payment must not be left cancelled but
            // undeleted, and the plain cancel below has to find it still active.
            EXPECT_EQ(Q("select count(*) from payment_docs where cancel_dt is null and payment_doc_id = " + std::to_string(pay)), "1");
        }
        EXPECT_EQ(TPaymentLinks::CancelPayments(db.get(), {pay}, QStringLiteral("ошибка кассира"), false), 1);
        // Return receipts are the rows with canceled = 1. The original ones were inserted with 0
        // and stay out of the result.
        EXPECT_EQ(Q("select coalesce(string_agg(status, ','), '') from fiscal_docs where canceled = 1 and payment_doc_id = "
                    + std::to_string(pay)),
                  k.returns);
        // The database function, asked about returns by its second argument, must agree with the
        // rows themselves.
        EXPECT_EQ(Q("select coalesce(get_payment_doc_fiscal_status(" + std::to_string(pay) + ", 1), '')"), k.returns);
        if (k.deletable) {
            // A failed receipt does not block the deletion, even though it leaves a row that
            // refers to the payment.
            TPaymentLinks::DeletePayments(db.get(), {pay});
            EXPECT_EQ(Q("select count(*) from payment_docs where payment_doc_id = " + std::to_string(pay)), "0");
        } else {
            EXPECT_TRUE(bvxtest::MessageOf([&] { TPaymentLinks::DeletePayments(db.get(), {pay}); })
                            .contains(QStringLiteral("удалить его нельзя")));
            // The original receipts are all kept and one return is added: "failed, then done" has
            // two and ends with three.
            EXPECT_EQ(Q("select count(*) from fiscal_docs where payment_doc_id = " + std::to_string(pay)),
                      std::to_string(k.receipts.size() + 1));
        }
    }
}

// The journal holds an account's operations: charges only count without APayedBilled; a payment
// counts either way; a contract asks every account of its own and no other.
TEST_F(PaymentLinks, AccountHasOperationsOfTheAccountOrOfTheContractsAccounts)
{
    // Stays without operations to the end, so it would show an answer that takes in other accounts
    // of the same client.
    const qint64 empty = NewAccount("RUB");
    // A contract whose only account is the test's.
    const qint64 contract = std::stoll(Q("insert into client_contracts (client_id, ident, begin_dt) values ("
                                         + std::to_string(client) + ", 'Д-ОП-' || nextval('client_contracts_seq'), "
                                         "'2026-01-01') returning contract_id"));
    exec(c.get(), "update accounts set contract_id = " + std::to_string(contract) + " where account_id = " + std::to_string(account));
    // A charge without a payment: the one kind of operation for which the two values of the flag
    // give different answers.
    exec(c.get(), "insert into joper (account_id, qty_sum, oper_type, ref_id, oper_dt) values (" + std::to_string(account)
                      + ", -120, 'O', 0, timestamp '2026-12-01 00:00:00')");
    using L = TPaymentLinks;
    EXPECT_FALSE(L::AccountHasOperations(db.get(), empty, false, L::okAccount));
    EXPECT_TRUE(L::AccountHasOperations(db.get(), account, false, L::okAccount));
    EXPECT_FALSE(L::AccountHasOperations(db.get(), account, true, L::okAccount));
    EXPECT_TRUE(L::AccountHasOperations(db.get(), contract, false, L::okContract));
    EXPECT_FALSE(L::AccountHasOperations(db.get(), contract, true, L::okContract));
    // One payment turns both answers under the flag from false to true, for the account and for
    // its contract, while the empty account stays at false.
    Pay(account, QStringLiteral("10"));
    EXPECT_TRUE(L::AccountHasOperations(db.get(), account, true, L::okAccount));
    EXPECT_TRUE(L::AccountHasOperations(db.get(), contract, true, L::okContract));
    EXPECT_FALSE(L::AccountHasOperations(db.get(), empty, true, L::okAccount));
}

// First the split of the sum into net and VAT, then linking. The rest is counted with the VAT
// included, the same unit as a bill's total, so 118.00 can pay bills of 118.00 and not only of
// 100.00.
TEST_F(PaymentLinks, AFreePaymentTakesOutItsVatRoundedOnceAndLinksInTheSameUnit)
{
    struct Case
    {
        const char *rate, *sum;
        bool withNds;
        std::string stored; // payment_sum|nds_sum|rest
    };
    // The VAT is taken out of the sum, not added to it: 100 * 20 / 120 = 16.67, and 100 - 16.67 =
    // 83.33, so the two parts add up to the sum again. A rate that is not a number falls back to
    // 18, as the last case shows.
    const QList<Case> cases{{"18", "118.00", true, "100.00|18.00|118.00"},
                            {"20", "100.00", true, "83.33|16.67|100.00"},
                            {"20", "100.00", false, "100.00|0.00|100.00"},
                            {"много", "118.00", true, "100.00|18.00|118.00"}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.rate);
        // The old value is removed first so that one row holds the rate. It is written through c
        // and is committed before FreePayment reads it on db.
        exec(c.get(), std::string("delete from global_params where param_code = 'nds'; "
                                  "insert into global_params (param_code, value) values ('nds', '") + k.rate + "')");
        TPaymentLinks::TFreePayment f;
        f.ClientId = client;
        f.PaymentDt = QDateTime(QDate(2026, 12, 22), QTime(9, 0));
        f.PaymentType = QStringLiteral("2");
        f.Name = QStringLiteral("п/п 17");
        f.Sum = QString::fromLatin1(k.sum);
        f.Currency = QStringLiteral("RUB");
        f.WithNds = k.withNds;
        const qint64 id = TPaymentLinks::FreePayment(db.get(), f);
        // The account id is joined to the end of the text and none is expected there, so this also
        // checks that a free payment belongs to no account.
        EXPECT_EQ(Q("select payment_sum + 0.00 || '|' || nds_sum + 0.00 || '|' || rest_payment_sum + 0.00 || coalesce(account_id::text, '') "
                    "from payment_docs where payment_doc_id = " + std::to_string(id)),
                  k.stored);
    }
    // Auto-linked: the oldest unpaid bills of the currency first, within the same commit (older than
    // any of the demo client's own documents).
    const qint64 older = NewBill("70", 0, "RUB", "2020-09-01"), newer = NewBill("100", 0, "RUB", "2020-10-01");
    TPaymentLinks::TFreePayment f;
    f.ClientId = client;
    f.PaymentType = QStringLiteral("1");
    f.Sum = QStringLiteral("120");
    f.Currency = QStringLiteral("RUB");
    // 120 pays the older bill's 70 in full, and the remaining 50 goes to the newer bill of 100.
    // Nothing is left as the rest of the payment.
    f.AutoLink = true;
    const qint64 id = TPaymentLinks::FreePayment(db.get(), f);
    EXPECT_EQ(BillText(older), "70.00|PAYED");
    EXPECT_EQ(BillText(newer), "50.00|SOMEPAYED");
    EXPECT_EQ(Rest(id), "0.00");
    EXPECT_FALSE(db->InTransaction());
    f.Sum = QStringLiteral("-5");
    EXPECT_TRUE(bvxtest::MessageOf([&] { TPaymentLinks::FreePayment(db.get(), f); }).contains(QStringLiteral("больше нуля")));
    ExpectLinksMatch();
}

// The move books a new payment on the other account that names the first as its parent. The money
// is only shifted: 379.50 + 120.50 is still 500.
TEST_F(PaymentLinks, MovingPartOfAPaymentTakesItFromOneAccountToTheOther)
{
    const qint64 target = NewAccount("RUB"), usd = NewAccount("USD");
    const qint64 pay = Pay(account, QStringLiteral("500"));
    // The choice offered to the user must already leave out what MovePayment would refuse: the
    // account where the payment is and accounts in another currency.
    QList<qint64> offered;
    for (const auto &a : TPaymentLinks::MoveTargets(db.get(), pay, true))
        offered << a.Id;
    EXPECT_TRUE(offered.contains(target));
    EXPECT_FALSE(offered.contains(account));
    EXPECT_FALSE(offered.contains(usd));

    TPaymentLinks::TMove m;
    m.PaymentDocId = pay;
    m.AccountTo = target;
    m.MoveDt = QDateTime(QDate(2026, 12, 23), QTime(12, 0));
    m.Sum = QStringLiteral("120.50");
    m.ReasonDebit = QStringLiteral("ошибочный счёт");
    m.ReasonCredit = QStringLiteral("перенос");
    TPaymentLinks::MovePayment(db.get(), m);
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(Balance(account), "379.50");
    EXPECT_EQ(Balance(target), "120.50");
    EXPECT_EQ(Rest(pay), "379.50");
    // The parent id ties the moved part to its source, and that tie is the reason why the source
    // cannot be cancelled at the end of the test.
    EXPECT_EQ(Q("select payment_sum + nds_sum || '|' || parent_payment_doc_id from payment_docs where account_id = " + std::to_string(target)),
              "120.50|" + std::to_string(pay));

    struct Refusal
    {
        qint64 to;
        const char *sum;
        QString error;
    };
    // After the first move the rest is 379.50, so 379.51 is too much by one kopeck. The other
    // cases are a zero sum, an account in another currency and the account the payment is already
    // on.
    for (const Refusal &r : QList<Refusal>{{target, "379.51", QStringLiteral("больше незачтённого остатка")},
                                           {target, "0", QStringLiteral("больше нуля")},
                                           {usd, "10", QStringLiteral("не совпадает с валютой счёта")},
                                           {account, "10", QStringLiteral("уже находится")}}) {
        // The request that has just succeeded is used again with only the target and the sum
        // changed, so the refusal must come from one of these two.
        m.AccountTo = r.to;
        m.Sum = QString::fromLatin1(r.sum);
        EXPECT_TRUE(bvxtest::MessageOf([&] { TPaymentLinks::MovePayment(db.get(), m); }).contains(r.error)) << r.sum;
    }
    EXPECT_EQ(Balance(account), "379.50");
    // A payment with a part moved away is not cancelled: the part would keep money that never came.
    EXPECT_TRUE(bvxtest::MessageOf([&] { TPaymentLinks::CancelPayments(db.get(), {pay}, QStringLiteral("x"), false); })
                    .contains(QStringLiteral("перенесена")));
}

// Checks that one bad line undoes the good ones, and that a valid batch pays bills and marks
// advances line by line.
TEST_F(PaymentLinks, ABatchIsBookedWholeOrNotAtAll)
{
    const qint64 second = NewAccount("RUB"), third = NewAccount("RUB");
    const QDateTime dt(QDate(2026, 12, 24), QTime(10, 0));
    // The bad line comes last, after two that are valid on their own. A routine that committed
    // line by line would leave 100 and 200 booked, and the balances below would show it.
    EXPECT_TRUE(bvxtest::MessageOf([&] {
                    TPaymentLinks::BatchPayment(db.get(), {{account, QStringLiteral("100")}, {second, QStringLiteral("200")},
                                                           {third, QStringLiteral("-10")}},
                                                dt, QStringLiteral("1"), QStringLiteral("пакет"), QString(), false);
                }).contains(QStringLiteral("больше нуля")));
    EXPECT_EQ(Balance(account) + "/" + Balance(second) + "/" + Balance(third), "0.00/0.00/0.00");

    const qint64 bill = NewBill("80");
    TPaymentLinks::BatchPayment(db.get(), {{account, QStringLiteral("100")}, {second, QStringLiteral("200")},
                                           {third, QStringLiteral("50.5")}},
                                dt, QStringLiteral("1"), QStringLiteral("пакет"), QString(), true);
    // The first account had been charged 80, so 100 leaves 20.00. The others had no charges and
    // show the whole payment.
    EXPECT_EQ(Balance(account) + "/" + Balance(second) + "/" + Balance(third), "20.00/200.00/50.50");
    EXPECT_EQ(BillText(bill), "80.00|PAYED");
    // Kept as text because it is run twice. The flags are joined in the order of booking, so new
    // payments add their digits at the end.
    const std::string advances = "select string_agg(is_advance::text, '' order by payment_doc_id) from payment_docs "
                                 "where account_id in (" + std::to_string(second) + ", " + std::to_string(third) + ")";
    EXPECT_EQ(Q(advances), "00");
    // An advance batch marks each of its payments, and only those.
    TPaymentLinks::BatchPayment(db.get(), {{second, QStringLiteral("5")}, {third, QStringLiteral("7")}}, dt,
                                QStringLiteral("1"), QStringLiteral("аванс"), QString(), false, true);
    // The first two digits belong to the earlier batch and must not change; the two new ones are
    // the advances.
    EXPECT_EQ(Q(advances), "0011");
    EXPECT_EQ(Balance(second) + "/" + Balance(third), "205.00/57.50");

    const qint64 foreign = NewAccount("USD");
    EXPECT_TRUE(bvxtest::MessageOf([&] {
                    TPaymentLinks::BatchPayment(db.get(), {{account, QStringLiteral("1")}, {foreign, QStringLiteral("1")}}, dt,
                                                QStringLiteral("1"), QString(), QString(), false);
                }).contains(QStringLiteral("одной валюты")));

    // The wording follows the last digit, with an exception: 1 and 21 take one form, while 11 and
    // 111 also end in 1 but take the same form as 3.
    for (const auto &[n, text] : QList<QPair<int, QString>>{{1, QStringLiteral("1 счёта")},
                                                           {21, QStringLiteral("21 счёта")},
                                                           {3, QStringLiteral("3 счетов")},
                                                           {11, QStringLiteral("11 счетов")},
                                                           {111, QStringLiteral("111 счетов")}})
        EXPECT_EQ(TPaymentLinks::AccountsCountText(n), text);
}

// The sum is given as a positive number and the routine makes it a charge. A negative one is
// refused, since it would add money to the account instead of taking it off.
TEST_F(PaymentLinks, ARefundIsAChargeOfAPositiveSum)
{
    const QDateTime dt(QDate(2026, 12, 25), QTime(0, 0));
    Pay(account, QStringLiteral("30"));
    // The empty text must be refused as well, not booked as a refund of nothing.
    for (const char *bad : {"0", "-10", ""})
        EXPECT_TRUE(bvxtest::MessageOf([&] { TPaymentLinks::RegDebit(db.get(), account, dt, QStringLiteral("возврат"), QString::fromLatin1(bad)); })
                        .contains(QStringLiteral("больше нуля")))
            << bad;
    // The reason is required and blanks do not fill it; the sum here is valid, so only the reason
    // can cause the refusal.
    EXPECT_TRUE(bvxtest::MessageOf([&] { TPaymentLinks::RegDebit(db.get(), account, dt, QStringLiteral("  "), QStringLiteral("10")); })
                    .contains(QStringLiteral("Укажите основание")));
    TPaymentLinks::RegDebit(db.get(), account, dt, QStringLiteral("возврат по заявлению"), QStringLiteral("10.25"));
    EXPECT_EQ(Balance(account), "19.75"); // 30.00 - 10.25
}

// A role without money rights tries each action in the table. Several would be refused anyway: the
// payment is not bound, the bill is not storned and the payment is not cancelled. The message must
// still be about rights, which shows that the right is checked before the state of the data.
TEST_F(PaymentLinks, EveryMoneyActionChecksItsRightInTheDatabase)
{
    const std::string role = bvxtest::roleName("nomoney");
    bvxtest::createRole(c.get(), role, "NoMoney2026");
    bvxtest::addPerson(c.get(), role, "Безправ");
    // A second session beside db. Bill and payment are made without it, through c and the demo
    // operator, so that the role has something real to act on.
    auto none = Login(role, "NoMoney2026");
    const qint64 bill = NewBill("100");
    const qint64 pay = Pay(account, QStringLiteral("50"));
    TbuDBConnection *d = none.get();
    const QList<QPair<const char *, std::function<void()>>> acts{
        {"pay a bill", [&] { TPaymentLinks::PayBill(d, PayRequest(bill)); }},
        {"link", [&] { TPaymentLinks::Link(d, bill, pay); }},
        {"unlink", [&] { TPaymentLinks::Unlink(d, bill, pay); }},
        {"storno", [&] { TPaymentLinks::Storno(d, bill, QDate(2026, 12, 1)); }},
        {"withdraw storno", [&] { TPaymentLinks::UnStorno(d, bill); }},
        {"cancel", [&] { TPaymentLinks::CancelPayments(d, {pay}, QStringLiteral("x"), false); }},
        {"delete", [&] { TPaymentLinks::DeletePayments(d, {pay}); }},
        {"free payment",
         [&] {
             TPaymentLinks::TFreePayment f;
             f.ClientId = client;
             f.PaymentType = QStringLiteral("1");
             f.Sum = QStringLiteral("1");
             f.Currency = QStringLiteral("RUB");
             TPaymentLinks::FreePayment(d, f);
         }},
        {"move",
         [&] {
             TPaymentLinks::TMove m;
             m.PaymentDocId = pay;
             // The account is made through c, so this step needs no right of the role and the
             // refusal comes from the move itself.
             m.AccountTo = NewAccount("RUB");
             m.MoveDt = QDateTime(QDate(2026, 12, 1), QTime(0, 0));
             m.Sum = QStringLiteral("1");
             TPaymentLinks::MovePayment(d, m);
         }},
        {"batch", [&] { TPaymentLinks::BatchPayment(d, {{account, QStringLiteral("1")}}, {}, QStringLiteral("1"), {}, {}, false); }},
        {"refund", [&] { TPaymentLinks::RegDebit(d, account, QDateTime(QDate(2026, 12, 1), QTime(0, 0)), QStringLiteral("x"), QStringLiteral("1")); }},
    };
    for (const auto &[name, act] : acts)
        EXPECT_TRUE(bvxtest::MessageOf(act).contains(QStringLiteral("Недостаточно прав"))) << name;
    // A refusal must come before any write: the bill is still unpaid, and the balance is -100 for
    // the bill plus 50 for the payment.
    EXPECT_EQ(BillText(bill), "0.00|");
    EXPECT_EQ(Balance(account), "-50.00");
    // The demo operator holds them all.
    TPaymentLinks::Link(db.get(), bill, pay);
    // The same bill and payment bind at once for the operator, so the refusals above came from the
    // role and not from the data.
    EXPECT_EQ(BillText(bill), "50.00|SOMEPAYED");
}
