// The cashier's accounts tab reads its rows through TPaymentRoutines::ClientAccounts: with a period
// each account's start, payments, charges and end must be the journal's own sums for one whole
// month (its own road) and several, for periods that cut months, for open bounds, for an
// account without rows and after a row backdated into a closed month; without a period the same
// accounts come with the same names and balances and no period columns. A whole month reads
// the client's month rows by client: an account handed to another client and rows moved to
// another client's account must show under the client that holds them now.
#include "payments/data/payment_routines.h"

#include "test_connection.h"
#include "testdb.h"

#include "base/db_connection.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

class AccountRows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        c = bvxtest::connectTestDb();
        exec(c.get(), "set search_path = brovix, oracle, pg_catalog");
        client = scalar(c.get(), "select client_id from client_contracts where export_code = 'CNT-2001'");
        a = NewAccount();
        b = NewAccount();
        empty = NewAccount();
        // A start balance without a date, rows on month edges and inside months, kopecks.
        Op(a, "-infinity", "100.00");
        Op(a, "2026-01-01 00:00:00", "250.10");
        Op(a, "2026-01-15 12:00:00", "-30.05");
        Op(a, "2026-01-31 23:59:59", "-0.01");
        Op(a, "2026-02-10 00:00:00", "75.33");
        Op(a, "2026-02-28 23:59:59", "-12.50");
        Op(a, "2026-03-01 00:00:00", "-40.00");
        Op(a, "2026-04-30 10:00:00", "5.00");
        // Rows from February on only: a period of several months starts before its first month.
        Op(b, "2026-02-15 00:00:00", "-8.00");
        Op(b, "2026-03-05 00:00:00", "19.99");
        db = bvxtest::makeIdleConn();
        db->SetUser(QStringLiteral("ivanov"));
        db->SetPassword(QStringLiteral("Ivanov2026"));
        db->Connect();
    }
    std::string NewAccount(const std::string &of = {})
    {
        return scalar(c.get(), "insert into accounts (client_id, account_cat, name, currency) values (" + (of.empty() ? client : of)
                                   + ", 'D', 'ТАБ-' || nextval('accounts_seq'), 'RUB') returning account_id");
    }
    void Op(const std::string &acc, const std::string &dt, const char *sum)
    {
        exec(c.get(), "insert into joper (account_id, oper_type, oper_dt, qty_sum) values (" + acc + ", 'P', timestamp '" + dt
                          + "', " + sum + ")");
    }
    // The journal's own sums of the period for an account, as start/payments/charges/end.
    std::string JournalSums(const std::string &acc, const QDateTime &from, const QDateTime &to)
    {
        const std::string f = from.isValid() ? "timestamp '" + from.toString(Qt::ISODate).toStdString() + "'" : "'-infinity'";
        const std::string t = to.isValid() ? "timestamp '" + to.toString(Qt::ISODate).toStdString() + "'" : "'infinity'";
        return scalar(c.get(), "select concat_ws('/', coalesce(sum(amount) filter (where oper_dt < " + f + "), 0), "
                                   "coalesce(sum(amount) filter (where oper_dt >= " + f + " and oper_dt < " + t + " and amount > 0), 0), "
                                   "coalesce(sum(amount) filter (where oper_dt >= " + f + " and oper_dt < " + t + " and amount <= 0), 0), "
                                   "coalesce(sum(amount) filter (where oper_dt < " + t + "), 0)) from joper where account_id = " + acc);
    }
    std::map<qint64, TPaymentRoutines::TAccountRow> Read(bool period, const QDateTime &from, const QDateTime &to,
                                                         const std::string &of = {})
    {
        std::map<qint64, TPaymentRoutines::TAccountRow> r;
        for (const auto &row : TPaymentRoutines::ClientAccounts(db.get(), std::stoll(of.empty() ? client : of), period, from, to))
            r[row.AccountId] = row;
        return r;
    }
    static std::string Sums(const TPaymentRoutines::TAccountRow &r)
    {
        return (r.Start + u'/' + r.Payments + u'/' + r.Charges + u'/' + r.End).toStdString();
    }

    bvxtest::PGconnPtr c;
    std::unique_ptr<TbvxOraConnection> db;
    std::string client, a, b, empty;
};

QDateTime At(int y, int m, int d, int h = 0, int mi = 0) { return QDateTime(QDate(y, m, d), QTime(h, mi)); }

TEST_F(AccountRows, PeriodSumsAreTheJournalsForWholeMonthsCutMonthsAndOpenBounds)
{
    const struct {
        const char *what;
        QDateTime from, to;
    } periods[] = {
        {"one whole month", At(2026, 2, 1), At(2026, 3, 1)},
        {"one whole month without rows after rows", At(2026, 6, 1), At(2026, 7, 1)},
        {"one whole month before every dated row", At(2025, 1, 1), At(2025, 2, 1)},
        {"one whole month with the start balance's row only before it", At(2025, 12, 1), At(2026, 1, 1)},
        {"whole months, the last one without rows", At(2026, 1, 1), At(2026, 4, 1)},
        {"whole months before every dated row", At(2025, 1, 1), At(2025, 3, 1)},
        {"whole months after every row", At(2026, 6, 1), At(2026, 8, 1)},
        {"cut at both ends", At(2026, 1, 15, 12), At(2026, 2, 20)},
        {"cut inside one month", At(2026, 2, 3), At(2026, 2, 28, 23, 59)},
        {"open start", QDateTime(), At(2026, 3, 1)},
        {"open end", At(2026, 2, 1), QDateTime()},
        {"open at both ends", QDateTime(), QDateTime()},
    };
    for (const auto &p : periods) {
        const auto rows = Read(true, p.from, p.to);
        for (const std::string &acc : {a, b, empty}) {
            ASSERT_TRUE(rows.count(std::stoll(acc))) << p.what;
            EXPECT_EQ(Sums(rows.at(std::stoll(acc))), JournalSums(acc, p.from, p.to)) << p.what << ", account " << acc;
        }
    }
    // The figures themselves: February of the first account, and March and April of the second,
    // whose start is before its first month; the account without rows reads zeros.
    EXPECT_EQ(Sums(Read(true, At(2026, 2, 1), At(2026, 3, 1)).at(std::stoll(a))), "320.04/75.33/-12.50/382.87");
    EXPECT_EQ(Sums(Read(true, At(2026, 1, 1), At(2026, 5, 1)).at(std::stoll(b))), "0/19.99/-8.00/11.99");
    EXPECT_EQ(Sums(Read(true, At(2026, 2, 1), At(2026, 3, 1)).at(std::stoll(empty))), "0/0/0/0");

    // A row backdated into a closed month moves every later whole month's start and end.
    Op(a, "2025-12-20 09:00:00", "1000.01");
    EXPECT_EQ(Sums(Read(true, At(2026, 2, 1), At(2026, 3, 1)).at(std::stoll(a))), "1320.05/75.33/-12.50/1382.88");
    EXPECT_EQ(Sums(Read(true, At(2025, 12, 1), At(2026, 2, 1)).at(std::stoll(a))),
              JournalSums(a, At(2025, 12, 1), At(2026, 2, 1)));
}

TEST_F(AccountRows, WithoutAPeriodTheSameAccountsComeWithoutPeriodColumns)
{
    const auto with = Read(true, At(2026, 2, 1), At(2026, 3, 1));
    const auto without = Read(false, QDateTime(), QDateTime());
    ASSERT_EQ(with.size(), without.size());
    for (const auto &[id, w] : with) {
        ASSERT_TRUE(without.count(id)) << id;
        const auto &o = without.at(id);
        EXPECT_EQ(o.Name, w.Name);
        EXPECT_EQ(o.Category, w.Category);
        EXPECT_EQ(o.CategoryName, w.CategoryName);
        EXPECT_EQ(o.Currency, w.Currency);
        EXPECT_EQ(o.Balance, w.Balance);
        EXPECT_EQ(o.ItBalance, w.ItBalance);
        EXPECT_TRUE(o.Start.isEmpty() && o.Payments.isEmpty() && o.Charges.isEmpty() && o.End.isEmpty()) << id;
    }
    // One account alone, in both forms.
    const auto one = TPaymentRoutines::ClientAccounts(db.get(), std::stoll(client), false, {}, {}, std::stoll(b));
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one.first().Balance, u"11.99");
    const auto onePeriod =
        TPaymentRoutines::ClientAccounts(db.get(), std::stoll(client), true, At(2026, 3, 1), At(2026, 4, 1), std::stoll(b));
    ASSERT_EQ(onePeriod.size(), 1);
    EXPECT_EQ(Sums(onePeriod.first()), "-8.00/19.99/0/11.99");
    const auto oneCut =
        TPaymentRoutines::ClientAccounts(db.get(), std::stoll(client), true, At(2026, 2, 20), At(2026, 3, 10), std::stoll(b));
    ASSERT_EQ(oneCut.size(), 1);
    EXPECT_EQ(Sums(oneCut.first()), "-8.00/19.99/0/11.99");
}

// The whole month's road reads month rows by their client: they must follow an account handed
// over to another client and rows moved onto another client's account, and an account without
// a row in the month (rows before it, or none at all) must still read its balance.
TEST_F(AccountRows, WholeMonthsFollowAccountsAndRowsToAnotherClient)
{
    const std::string other = scalar(c.get(), "select client_id from client_contracts where export_code = 'CNT-2002'");
    ASSERT_NE(other, client);
    const std::string theirs = NewAccount(other);
    Op(theirs, "2026-01-20 00:00:00", "-3.00");
    const qint64 ia = std::stoll(a), ib = std::stoll(b), it = std::stoll(theirs);
    const QDateTime feb = At(2026, 2, 1), mar = At(2026, 3, 1), apr = At(2026, 4, 1), jun = At(2026, 6, 1),
                    jul = At(2026, 7, 1);

    // Handed over through the routine: gone from the old client's tab, on the new one's with its sums.
    exec(c.get(), "call trans_client_object(" + a + ", " + other + ", 3, null)");
    EXPECT_EQ(Read(true, feb, mar).count(ia), 0u);
    EXPECT_EQ(Read(false, {}, {}).count(ia), 0u);
    EXPECT_EQ(Sums(Read(true, feb, mar, other).at(ia)), "320.04/75.33/-12.50/382.87");
    EXPECT_EQ(scalar(c.get(), "select count(*) from joper_months where account_id = " + a + " and client_id is distinct from " + other),
              "0");
    // A row booked after the handover goes to the new client's month row.
    Op(a, "2026-02-14 00:00:00", "1.11");
    EXPECT_EQ(Sums(Read(true, feb, mar, other).at(ia)), "320.04/76.44/-12.50/383.98");

    // Journal rows moved onto another client's account: March leaves b and comes to theirs,
    // which had no March row before (its January's balance was its March's).
    EXPECT_EQ(Sums(Read(true, mar, apr, other).at(it)), "-3.00/0/0/-3.00");
    exec(c.get(), "update joper set account_id = " + theirs + " where account_id = " + b
                      + " and oper_dt >= '2026-03-01' and oper_dt < '2026-04-01'");
    EXPECT_EQ(Sums(Read(true, mar, apr).at(ib)), "-8.00/0/0/-8.00");
    EXPECT_EQ(Sums(Read(true, mar, apr, other).at(it)), "-3.00/19.99/0/16.99");

    // And back to the first client, with the months to check against the journal: a month of
    // its own, one without a row after rows, and one before every row of the account.
    exec(c.get(), "call trans_client_object(" + theirs + ", " + client + ", 3, null)");
    EXPECT_EQ(Read(true, mar, apr, other).count(it), 0u);
    for (const auto &[from, to] : {std::pair{feb, mar}, {mar, apr}, {jun, jul}, {At(2025, 12, 1), At(2026, 1, 1)}}) {
        const auto first = Read(true, from, to), second = Read(true, from, to, other);
        for (const auto &[acc, rows] : {std::pair{theirs, &first}, {b, &first}, {empty, &first}, {a, &second}}) {
            ASSERT_TRUE(rows->count(std::stoll(acc))) << acc << " " << from.toString(Qt::ISODate).toStdString();
            EXPECT_EQ(Sums(rows->at(std::stoll(acc))), JournalSums(acc, from, to))
                << acc << " " << from.toString(Qt::ISODate).toStdString();
        }
    }
}

} // namespace
