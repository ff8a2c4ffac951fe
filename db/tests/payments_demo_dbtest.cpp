// Payments onto balance accounts: one document and one journal operation per payment, booked
// together or not at all, exact to the last decimal, refused without a positive sum, a currency
// or the right; concurrent cash desks on one account lose no payment; an account moves to
// another client only while nothing paid or billed lies on it, asked under its lock.
#include <gtest/gtest.h>

#include "staff_fixture.h"
#include "backend_wait.h"
#include "testdb.h"

#include <atomic>
#include <thread>
#include <vector>

using namespace bvxtest;

namespace {

const char *kPass = "Start-pass1";

struct Payers {
    std::string oper = roleName("pay_oper");
    std::string plain = roleName("pay_plain");
    std::string client, other;
};

Payers &payers()
{
    static Payers p = [] {
        Payers x;
        PGconnPtr su = connectTestDb();
        createRole(su.get(), x.oper, kPass);
        createRole(su.get(), x.plain, kPass);
        addPerson(su.get(), x.oper, "Кассиров",
                  std::stoi(scalar(su.get(), "select personal_group_id from personal_groups where name = 'Операторы'")));
        addPerson(su.get(), x.plain, "Простов");
        x.client = scalar(su.get(), "select client_id from clients where export_code = 'EX-2001'");
        x.other = scalar(su.get(), "select client_id from clients where export_code = 'EX-2002'");
        return x;
    }();
    return p;
}

std::string newAccount(PGconn *su, const std::string &client, const char *currency = "RUB")
{
    return scalar(su, "insert into accounts (client_id, account_cat, name, currency) values (" + client
                          + ", 'D', 'ПЛТ-' || nextval('accounts_seq'), '" + currency + "') returning account_id");
}

std::string pay(const std::string &acc, const std::string &sum, const std::string &curr = "'RUB'",
                const std::string &tail = "")
{
    return "call reg_payment(" + acc + ", timestamp '2026-12-01 10:00:00', " + sum + ", " + curr
           + ", '1', 'Оплата'" + tail + ")";
}

} // namespace

TEST(Payments, APaymentIsOneDocumentAndOneJournalRowExactToTheLastDecimal)
{
    PGconnPtr su = connectTestDb();
    PGconnPtr c = loginAs(payers().oper, kPass);
    ASSERT_TRUE(c);
    const std::string acc = newAccount(su.get(), payers().client);
    exec(c.get(), pay(acc, "1234.56"));
    // VAT at the default 20 % out of 1234.56 is 205.76; the rest is the net sum.
    EXPECT_EQ(scalar(c.get(), "select payment_sum || '/' || nds_sum || '/' || currency || '/' || payment_type || '/' || name"
                              " || '/' || client_id from payment_docs where account_id = " + acc),
              "1028.80/205.76/RUB/1/Оплата/" + payers().client);
    EXPECT_EQ(scalar(c.get(), "select count(*) || '/' || sum(j.amount) || '/' || min(j.oper_type) from joper j"
                              " join payment_docs d on d.payment_doc_id = j.payment_doc_id where j.account_id = " + acc),
              "1/1234.56/I");
    EXPECT_EQ(scalar(c.get(), "select balance from accounts where account_id = " + acc), "1234.56");
    // The receipt finds the document this connection booked.
    EXPECT_EQ(scalar(c.get(), "select bvx_payments.get_last_payment_doc_id() = max(payment_doc_id) from payment_docs"
                              " where account_id = " + acc),
              "t");
    // A sum finer than the kopeck is kept as it came; a sum without VAT gets the VAT on top.
    exec(c.get(), pay(acc, "0.123456789012345678901"));
    exec(c.get(), pay(acc, "100", "'RUB'", ", false"));
    EXPECT_EQ(scalar(c.get(), "select string_agg(payment_sum || '+' || nds_sum, ' ' order by payment_doc_id) from payment_docs"
                              " where account_id = " + acc),
              "1028.80+205.76 0.103456789012345678901+0.02 100+20.00");
    EXPECT_EQ(scalar(c.get(), "select balance from accounts where account_id = " + acc), "1354.683456789012345678901");
}

TEST(Payments, RefusedPaymentsLeaveNothing)
{
    PGconnPtr su = connectTestDb();
    PGconnPtr c = loginAs(payers().oper, kPass);
    PGconnPtr plain = loginAs(payers().plain, kPass);
    ASSERT_TRUE(c && plain);
    const std::string acc = newAccount(su.get(), payers().client);
    const struct {
        PGconn *conn;
        std::string sql, message;
    } cases[] = {
        {c.get(), pay(acc, "0"), "Сумма платежа должна быть больше нуля"},
        {c.get(), pay(acc, "-250"), "Сумма платежа должна быть больше нуля"},
        {c.get(), pay(acc, "null"), "Сумма платежа должна быть больше нуля"},
        {c.get(), pay(acc, "10", "null"), "Укажите валюту платежа"},
        {c.get(), pay(acc, "10", "' '"), "Укажите валюту платежа"},
        {c.get(), pay(acc, "10", "'USD'"), "Валюта платежа (USD) не совпадает с валютой счёта (RUB)"},
        {c.get(), pay("-1", "10"), "Балансовый счёт -1 не найден в БД"},
        {c.get(), "call reg_payment(" + acc + ", null, 10, 'RUB', '9', 'x')", "Неизвестный тип платежа \"9\""},
        {c.get(), pay(acc, "10", "'RUB'", ", true, null, false, 'NOPE'"), "Неизвестная платёжная система \"NOPE\""},
        {c.get(), pay(acc, "10", "'RUB'", ", true, 77"), "Оплата счёта этой процедурой не выполняется"},
        {plain.get(), pay(acc, "10"), "Недостаточно прав"},
        // Only the routine writes the documents.
        {c.get(), "insert into payment_docs (account_id, client_id, payment_dt, payment_sum, currency, payment_type) values ("
                      + acc + ", " + payers().client + ", now(), 1, 'RUB', '1')",
         "Недостаточно прав: payment_docs (C)"},
        {c.get(), "select bvx_payments.book(" + acc + ", null, 1, 'RUB', '1', 'x', true, false, null, 0, null)",
         "permission denied"},
    };
    for (const auto &k : cases) {
        const auto f = failure(k.conn, k.sql);
        EXPECT_NE(f.first, "") << k.sql;
        EXPECT_NE(f.second.find(k.message), std::string::npos) << k.sql << " -> " << f.second;
    }
    EXPECT_EQ(scalar(su.get(), "select count(*) from payment_docs where account_id = " + acc), "0");
    EXPECT_EQ(scalar(su.get(), "select count(*) || '/' || (select balance from accounts where account_id = " + acc
                                   + ") from joper where account_id = " + acc),
              "0/0");
}

TEST(Payments, TheDuplicateQuestionCountsTheSameTotalOnTheSameDay)
{
    PGconnPtr su = connectTestDb();
    PGconnPtr c = loginAs(payers().oper, kPass);
    ASSERT_TRUE(c);
    const std::string acc = newAccount(su.get(), payers().client);
    const std::string second = newAccount(su.get(), payers().client);
    exec(c.get(), "call reg_payment(" + acc + ", timestamp '2026-12-01 23:59:59', 1234.56, 'RUB', '1', 'x')");
    const struct {
        std::string acc, day, sum, count;
    } cases[] = {
        {acc, "2026-12-01", "1234.56", "1"},
        {acc, "2026-12-01", "1234.5600", "1"},
        {acc, "2026-12-02", "1234.56", "0"},
        {acc, "2026-11-30", "1234.56", "0"},
        {acc, "2026-12-01", "1234.57", "0"},
        {second, "2026-12-01", "1234.56", "0"},
    };
    for (const auto &k : cases)
        EXPECT_EQ(scalar(c.get(), "select bvx_payments.same_payments_count(" + k.acc + ", date '" + k.day + "', " + k.sum + ")"),
                  k.count)
            << k.day << " " << k.sum;
}

TEST(Payments, TheResourceCardsPaymentsGetTheirDocumentToo)
{
    PGconnPtr su = connectTestDb();
    const std::string acc = newAccount(su.get(), payers().client);
    exec(su.get(), "call bvx_add_account_payment(" + acc + ", 75.50, timestamp '2026-12-03 09:00:00', '  квитанция  ')");
    EXPECT_EQ(scalar(su.get(), "select d.payment_sum + d.nds_sum || '/' || d.name || '/' || j.remark || '/' || j.amount"
                               " from payment_docs d join joper j on j.payment_doc_id = d.payment_doc_id"
                               " where d.account_id = " + acc),
              "75.50/квитанция/квитанция/75.50");
    // A negative amount is money taken back: no payment document for it.
    exec(su.get(), "call bvx_add_account_payment(" + acc + ", -5, null, 'x')");
    EXPECT_EQ(scalar(su.get(), "select count(*) from payment_docs where account_id = " + acc), "1");
}

// Eight cash desks pay onto one account and onto eight accounts at once: every payment arrives,
// the balance moves by their sum, and none waits for ever.
TEST(Payments, ConcurrentPaymentsOntoOneAccountLoseNothing)
{
    PGconnPtr su = connectTestDb();
    const std::string shared = newAccount(su.get(), payers().client);
    std::vector<std::string> own;
    for (int i = 0; i < 8; ++i)
        own.push_back(newAccount(su.get(), payers().client));
    std::atomic<int> failures{0};
    std::vector<std::thread> desks;
    for (int d = 0; d < 8; ++d) {
        desks.emplace_back([&, d] {
            PGconnPtr c = loginAs(payers().oper, kPass);
            if (!c) {
                ++failures;
                return;
            }
            for (int i = 1; i <= 25; ++i) {
                const std::string sum = std::to_string(d + 1) + "." + (i < 10 ? "0" : "") + std::to_string(i);
                if (!failure(c.get(), pay(shared, sum)).first.empty() || !failure(c.get(), pay(own[d], sum)).first.empty())
                    ++failures;
            }
        });
    }
    for (auto &t : desks)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    // Each desk paid d+1 roubles 25 times plus 0.01 .. 0.25: 25 (d+1) + 3.25.
    EXPECT_EQ(scalar(su.get(), "select count(*) || '/' || sum(payment_sum + nds_sum) || '/' || (select balance from accounts"
                               " where account_id = " + shared + ") from payment_docs where account_id = " + shared),
              "200/926.00/926.00");
    // The journal and the month's totals hold every one of them too.
    EXPECT_EQ(scalar(su.get(), "select count(*) || '/' || sum(amount) from joper where account_id = " + shared), "200/926.00");
    EXPECT_EQ(scalar(su.get(), "select concat_ws('/', payments, payments_n, run_payments, run_payments_n) from joper_months"
                               " where account_id = " + shared),
              "926.00/200/926.00/200");
    for (int d = 0; d < 8; ++d)
        EXPECT_EQ(scalar(su.get(), "select balance = " + std::to_string(25 * (d + 1)) + " + 3.25 from accounts"
                                   " where account_id = " + own[d]),
                  "t");
}

// A payment booked while the tab was looking keeps the account with its client: the move asks
// again under the lock. Without such operations the account moves.
TEST(Payments, AnAccountMovesOnlyWhileNothingPaidLiesOnIt)
{
    PGconnPtr su = connectTestDb();
    PGconnPtr c = loginAs(payers().oper, kPass);
    PGconnPtr plain = loginAs(payers().plain, kPass);
    ASSERT_TRUE(c && plain);
    const std::string acc = newAccount(su.get(), payers().client);
    EXPECT_NE(failure(plain.get(), "call bvx_acc.move_account(" + acc + ", " + payers().other + ")").second.find("Недостаточно прав"),
              std::string::npos);
    // The cash desk pays first and holds the lock until it commits; the move waits, then refuses.
    PGconnPtr desk = loginAs(payers().oper, kPass);
    exec(desk.get(), "begin");
    exec(desk.get(), pay(acc, "10"));
    std::pair<std::string, std::string> moved;
    const int moverPid = PQbackendPID(c.get());
    std::thread mover([&] { moved = failure(c.get(), "call bvx_acc.move_account(" + acc + ", " + payers().other + ")"); });
    EXPECT_TRUE(WaitForBackend(moverPid, kWaitingForALock));
    exec(desk.get(), "commit");
    mover.join();
    EXPECT_NE(moved.second.find("перенос невозможен"), std::string::npos) << moved.second;
    EXPECT_EQ(scalar(su.get(), "select client_id from accounts where account_id = " + acc), payers().client);

    const std::string bare = newAccount(su.get(), payers().client);
    exec(c.get(), "call bvx_acc.move_account(" + bare + ", " + payers().other + ")");
    EXPECT_EQ(scalar(su.get(), "select client_id from accounts where account_id = " + bare), payers().other);
}
