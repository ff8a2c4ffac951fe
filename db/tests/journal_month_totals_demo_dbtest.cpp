// The journal's month totals: the balance functions read whole months from them and must give
// exactly the sums over the journal rows for any period, the totals must follow every insert,
// update and delete of journal rows (backdated, moved, changed, rolled back), and two sessions
// booking onto one account or one month must both be counted.
#include <gtest/gtest.h>

#include "backend_wait.h"
#include "testdb.h"

#include <chrono>
#include <thread>

using namespace bvxtest;

namespace {

std::string newAccount(PGconn *su, std::string client = {})
{
    if (client.empty())
        client = scalar(su, "select client_id from clients where export_code = 'EX-2001'");
    return scalar(su, "insert into accounts (client_id, account_cat, name, currency) values (" + client
                          + ", 'D', 'МЕС-' || nextval('accounts_seq'), 'RUB') returning account_id");
}

void op(PGconn *c, const std::string &account, const std::string &dt, const char *sum)
{
    exec(c, "insert into joper (account_id, oper_type, oper_dt, qty_sum) values (" + account + ", 'P', timestamp '" + dt
                + "', " + sum + ")");
}

// Periods that start and end inside months, on month edges, before the first row, open at
// either end, inside one month, and reversed; whole months (their own road) of one month, of
// several with the first or last one empty, before every dated row and after every row, and
// bounds at either infinity.
const char *kPeriods = R"(
  (null::timestamp, null::timestamp), (null, timestamp '2026-01-01'), (timestamp '2026-01-01', null),
  (timestamp '2026-02-01', timestamp '2026-03-01'), (timestamp '2026-01-15 12:00:00', timestamp '2026-03-10 08:30:00'),
  (timestamp '2026-02-03', timestamp '2026-02-20'), (timestamp '2026-02-28 23:59:59', timestamp '2026-03-01 00:00:01'),
  (timestamp '2026-01-31 23:59:59', timestamp '2026-04-01'), (timestamp '2025-06-01', timestamp '2025-07-15'),
  (null, timestamp '2025-12-31 23:59:59'), (timestamp '2026-03-20', timestamp '2026-02-10'),
  (timestamp '2026-02-10', timestamp '2026-02-10'), (timestamp '-infinity', timestamp 'infinity'),
  (timestamp '2026-03-01', timestamp '2026-05-01'), (timestamp '2026-04-30 10:00:00', null),
  (timestamp '2026-01-01', timestamp '2026-02-01'), (timestamp '2025-12-01', timestamp '2026-03-01'),
  (timestamp '2026-01-01', timestamp '2026-06-01'), (timestamp '2024-01-01', timestamp '2024-03-01'),
  (timestamp '2026-06-01', timestamp '2026-08-01'), (timestamp '2026-03-01', timestamp '2026-01-01'),
  (timestamp '-infinity', timestamp '-infinity'), (null, timestamp '-infinity'), (timestamp 'infinity', null))";

// The periods where a function of the accounts differs from the sums over their journal rows.
std::string mismatches(PGconn *c, const std::string &accounts)
{
    return scalar(c, std::string("with p(f, t) as (values ") + kPeriods + R"(),
  q as (select a.account_id, p.f, p.t, coalesce(p.f, '-infinity') f0, coalesce(p.t, 'infinity') t0
          from accounts a, p where a.account_id in ()" + accounts + R"()),
  r as (select q.account_id, q.f, q.t,
               (select coalesce(sum(j.amount), 0) from joper j where j.account_id = q.account_id
                   and j.oper_dt < least(q.f0, q.t0)) s,
               (select coalesce(sum(j.amount), 0) from joper j where j.account_id = q.account_id
                   and j.oper_dt >= q.f0 and j.oper_dt < q.t0 and j.amount > 0) pay,
               (select coalesce(sum(j.amount), 0) from joper j where j.account_id = q.account_id
                   and j.oper_dt >= q.f0 and j.oper_dt < q.t0 and j.amount <= 0) chg,
               (select coalesce(sum(j.amount), 0) from joper j where j.account_id = q.account_id
                   and j.oper_dt < q.t0) e
          from q)
select coalesce(string_agg(r.account_id || ' ' || coalesce(r.f::text, '-') || '..' || coalesce(r.t::text, '-')
                           || ': ' || concat_ws('/', b.acc_balance, b.acc_payment, b.acc_charge, b.acc_balance_end)
                           || ' <> ' || concat_ws('/', r.s, r.pay, r.chg, r.e), '; '), '')
  from r cross join lateral bvx_balances.period_balance(r.account_id, r.f, r.t) b
  left join lateral (select m.* from bvx_balances.period_balances(array[)" + accounts + R"(], r.f, r.t) m
                      where m.account_id = r.account_id) s on true
 where (b.acc_balance, b.acc_payment, b.acc_charge, b.acc_balance_end) is distinct from (r.s, r.pay, r.chg, r.e)
    or (s.acc_balance, s.acc_payment, s.acc_charge, s.acc_balance_end) is distinct from (r.s, r.pay, r.chg, r.e)
    or get_account_payment(r.account_id, r.f, r.t) is distinct from r.pay
    or get_account_charge(r.account_id, r.f, r.t) is distinct from r.chg
    or get_account_balance(r.account_id, r.t) is distinct from r.e
    or (r.f is not null and get_account_balance(r.account_id, r.f) is distinct from
        (select coalesce(sum(j.amount), 0) from joper j where j.account_id = r.account_id and j.oper_dt < r.f)))");
}

// The month totals that differ from the journal's rows grouped by month (a missing total is 0),
// the running totals that differ from the journal's rows up to the end of their month, and the
// month rows whose client is not their account's.
std::string totalsOff(PGconn *c)
{
    return scalar(c, R"(
select coalesce(string_agg(coalesce(m.account_id, g.account_id) || ' ' || coalesce(m.month, g.month), '; '), '')
  from joper_months m
  full join (select j.account_id, date_trunc('month', j.oper_dt) as month,
                    coalesce(sum(j.amount) filter (where j.amount > 0), 0) payments,
                    coalesce(sum(j.amount) filter (where j.amount <= 0), 0) charges
               from joper j group by 1, 2) g on g.account_id = m.account_id and g.month = m.month
  left join lateral (select coalesce(sum(j.amount) filter (where j.amount > 0), 0) p,
                            coalesce(sum(j.amount) filter (where j.amount <= 0), 0) c,
                            count(*) filter (where j.amount > 0) pn, count(*) filter (where j.amount <= 0) cn
                       from joper j where j.account_id = m.account_id and date_trunc('month', j.oper_dt) <= m.month) r on true
 where coalesce(m.payments, 0) <> coalesce(g.payments, 0) or coalesce(m.charges, 0) <> coalesce(g.charges, 0)
    or (m.account_id is not null
        and (m.run_payments, m.run_charges, m.run_payments_n, m.run_charges_n) is distinct from (r.p, r.c, r.pn, r.cn))
    or (m.account_id is not null
        and m.client_id is distinct from (select a.client_id from accounts a where a.account_id = m.account_id)))");
}

} // namespace

TEST(JournalMonthTotals, BalanceFunctionsEqualTheJournalThroughEveryKindOfChange)
{
    PGconnPtr su = connectTestDb();
    const std::string a = newAccount(su.get()), b = newAccount(su.get());
    const std::string both = a + ", " + b;
    // The demo's own journal came in before the triggers: the db file filled its totals.
    EXPECT_EQ(totalsOff(su.get()), "");

    // A start balance without a date, rows on month edges, kopecks, a zero amount.
    op(su.get(), a, "-infinity", "100.00");
    op(su.get(), a, "2026-01-01 00:00:00", "250.10");
    op(su.get(), a, "2026-01-15 12:00:00", "-30.05");
    op(su.get(), a, "2026-01-31 23:59:59", "-0.01");
    op(su.get(), a, "2026-02-01 00:00:00", "0.00");
    op(su.get(), a, "2026-02-10 00:00:00", "75.33");
    op(su.get(), a, "2026-02-28 23:59:59", "-12.50");
    op(su.get(), a, "2026-03-01 00:00:00", "-40.00");
    op(su.get(), a, "2026-03-10 08:30:00", "19.99");
    op(su.get(), a, "2026-04-30 10:00:00", "5.00");
    op(su.get(), b, "2026-02-15 00:00:00", "-8.00");
    EXPECT_EQ(mismatches(su.get(), both), "");
    // The figures themselves, not only their agreement: February of account a.
    EXPECT_EQ(scalar(su.get(), "select concat_ws('/', acc_balance, acc_payment, acc_charge, acc_balance_end) "
                               "from bvx_balances.period_balance(" + a + ", timestamp '2026-02-01', timestamp '2026-03-01')"),
              "320.04/75.33/-12.50/382.87");

    struct Change {
        const char *what;
        std::string sql;
    } changes[] = {
        {"a backdated payment into a closed month", "insert into joper (account_id, oper_type, oper_dt, qty_sum) values ("
                                                        + a + ", 'P', timestamp '2025-06-20 09:00:00', 1000.01)"},
        {"several rows over several months in one statement",
         "insert into joper (account_id, oper_type, oper_dt, qty_sum) select " + a
             + ", 'P', timestamp '2026-01-20' + g * interval '9 days 7 hours', (g % 3 - 1) * 3.33 from generate_series(0, 9) g"},
        {"a deleted charge", "delete from joper where account_id = " + a + " and qty_sum = -30.05"},
        {"a payment changed into a charge", "update joper set qty_sum = -75.33 where account_id = " + a + " and qty_sum = 75.33"},
        {"a charge changed through amount", "update joper set amount = -41.00 where account_id = " + a + " and qty_sum = -40.00"},
        {"rows moved to another month", "update joper set oper_dt = oper_dt - interval '1 month' where account_id = " + a
                                            + " and oper_dt between '2026-02-01' and '2026-03-31'"},
        {"rows moved to another account", "update joper set account_id = " + b + " where account_id = " + a
                                              + " and oper_dt >= '2026-02-01' and oper_dt < '2026-03-01'"},
        {"a remark changed only", "update joper set remark = 'x' where account_id in (" + both + ")"},
        {"a change of date and account and sum at once", "update joper set oper_dt = timestamp '2026-04-02', account_id = " + a
                                                             + ", qty_sum = 3.21 where account_id = " + b + " and qty_sum = -8.00"},
        {"a rolled-back booking", "begin; insert into joper (account_id, oper_type, oper_dt, qty_sum) values (" + a
                                      + ", 'P', timestamp '2026-02-11', 999); rollback"},
        {"a rolled-back backdated booking before every month", "begin; insert into joper (account_id, oper_type, oper_dt, "
                                                               "qty_sum) values (" + a + ", 'P', timestamp '2020-03-03', -7.77); rollback"},
        {"a charge backdated before the account's first dated month", "insert into joper (account_id, oper_type, oper_dt, qty_sum) "
                                                                       "values (" + b + ", 'P', timestamp '2024-11-30 23:59:59', -2.22)"},
        {"a middle month emptied", "delete from joper where account_id = " + a
                                       + " and oper_dt >= '2026-01-01' and oper_dt < '2026-02-01'"},
        {"an account's earliest dated month deleted", "delete from joper where account_id = " + b + " and oper_dt < '2025-01-01'"},
        {"a row moved to the other account's earlier month", "update joper set account_id = " + b
                                                                 + ", oper_dt = timestamp '2025-01-02' where account_id = " + a
                                                                 + " and qty_sum = 1000.01"},
    };
    for (const Change &ch : changes) {
        exec(su.get(), ch.sql);
        EXPECT_EQ(mismatches(su.get(), both), "") << ch.what;
        EXPECT_EQ(totalsOff(su.get()), "") << ch.what;
    }

    // Every row deleted: nothing is left to count, and the account can go.
    exec(su.get(), "delete from joper where account_id in (" + both + ")");
    EXPECT_EQ(mismatches(su.get(), both), "");
    EXPECT_EQ(scalar(su.get(), "select concat_ws('/', acc_balance, acc_payment, acc_charge, acc_balance_end) "
                               "from bvx_balances.period_balance(" + a + ", null, null)"),
              "0/0/0/0");
    exec(su.get(), "delete from accounts where account_id = " + b);
    EXPECT_EQ(scalar(su.get(), "select count(*) from joper_months where account_id = " + b), "0");
}

TEST(JournalMonthTotals, JoiningAccountsAndEmptyingTheJournalKeepTheTotals)
{
    PGconnPtr su = connectTestDb();
    const std::string a = newAccount(su.get()), b = newAccount(su.get());
    op(su.get(), a, "2026-01-05 10:00:00", "10.00");
    op(su.get(), a, "2026-02-05 10:00:00", "-4.00");
    op(su.get(), b, "2026-02-06 10:00:00", "7.00");
    // The target has months before and after the source's: its later running totals move.
    op(su.get(), b, "2025-12-24 10:00:00", "-3.00");
    op(su.get(), b, "2026-05-01 00:00:00", "2.50");
    exec(su.get(), "call merge_d_account_by_acc(" + a + ", " + b + ")");
    EXPECT_EQ(totalsOff(su.get()), "");
    EXPECT_EQ(mismatches(su.get(), b), "");
    EXPECT_EQ(scalar(su.get(), "select get_account_payment(" + b + ", timestamp '2026-01-01', timestamp '2026-03-01')"), "17.00");

    // An emptied journal leaves no totals behind (inside a transaction that gives the rows back).
    exec(su.get(), "begin");
    exec(su.get(), "truncate joper cascade");
    EXPECT_EQ(scalar(su.get(), "select count(*) from joper_months"), "0");
    exec(su.get(), "rollback");
    EXPECT_EQ(totalsOff(su.get()), "");
}

// One statement of several rows moves each row's balance on its own, in the rows' order: a
// watched account raises an alarm for every change (one of a single row among them, once), and
// the balances are the journal's sums; removing and changing rows moves them back.
TEST(JournalMonthTotals, AStatementOfSeveralRowsMovesTheBalancesRowByRow)
{
    PGconnPtr su = connectTestDb();
    const std::string a = newAccount(su.get()), w = newAccount(su.get()), v = newAccount(su.get());
    exec(su.get(), "update accounts set chk_balance = 1 where account_id in (" + w + ", " + v + ")");
    exec(su.get(), "insert into joper (account_id, oper_type, oper_dt, qty_sum) values (" + w
                       + ", 'P', timestamp '2026-08-01', 10.00), (" + a + ", 'P', timestamp '2026-08-02', 5.55), (" + w
                       + ", 'P', timestamp '2026-08-03', -15.01), (" + v + ", 'P', timestamp '2026-08-04', -0.01), (" + w
                       + ", 'P', timestamp '2026-09-01', 0.02)");
    const std::string alarms = "select string_agg(alarm_type || ' ' || info, '; ' order by system_alarm_id) from system_alarms"
                               " where object_id = " + w;
    // 0 -> 10.00 -> -5.01 (below zero) -> -4.99.
    EXPECT_EQ(scalar(su.get(), alarms), "CH_BAL_CHG Баланс 0 → 10.00; NO_MONEY Баланс -5.01; CH_BAL_CHG Баланс 10.00 → -5.01; "
                                        "CH_BAL_CHG Баланс -5.01 → -4.99");
    EXPECT_EQ(scalar(su.get(), "select string_agg(alarm_type || ' ' || info, '; ' order by system_alarm_id) from system_alarms"
                               " where object_id = " + v),
              "NO_MONEY Баланс -0.01; CH_BAL_CHG Баланс 0 → -0.01");
    EXPECT_EQ(scalar(su.get(), "select string_agg(balance::text, '/' order by account_id) from accounts where account_id in ("
                                   + a + ", " + w + ", " + v + ")"),
              "5.55/-4.99/-0.01");
    exec(su.get(), "delete from joper where account_id = " + w + " and amount = -15.01");
    exec(su.get(), "update joper set qty_sum = 6.00 where account_id = " + a);
    EXPECT_EQ(scalar(su.get(), "select string_agg(balance::text, '/' order by account_id) from accounts where account_id in ("
                                   + a + ", " + w + ")"),
              "6.00/10.02");
    EXPECT_EQ(scalar(su.get(), "select count(*) from system_alarms where object_id = " + w), "6");
    EXPECT_EQ(mismatches(su.get(), a + ", " + w + ", " + v), "");
    EXPECT_EQ(totalsOff(su.get()), "");
}

TEST(JournalMonthTotals, ConcurrentBookingsOntoOneAccountAndOneMonthAreAllCounted)
{
    PGconnPtr su = connectTestDb();
    const std::string a = newAccount(su.get()), b = newAccount(su.get());
    PGconnPtr s1 = connectTestDb(), s2 = connectTestDb();
    // Both sessions book into a month that has no total yet: onto another account each, then
    // the second onto the first one's account while the first has not committed.
    exec(s1.get(), "begin");
    exec(s2.get(), "begin");
    op(s1.get(), a, "2026-07-10 10:00:00", "100.01");
    op(s2.get(), b, "2026-07-11 10:00:00", "-20.02");
    ASSERT_EQ(PQsendQuery(s2.get(), ("insert into joper (account_id, oper_type, oper_dt, qty_sum) values (" + a
                                     + ", 'P', timestamp '2026-07-12 10:00:00', 30.03)")
                                        .c_str()),
              1);
    // The second session waits for the first one's lock on the account.
    EXPECT_TRUE(WaitForBackend(PQbackendPID(s2.get()), kWaitingForALock));
    ASSERT_EQ(PQconsumeInput(s2.get()), 1);
    EXPECT_EQ(PQisBusy(s2.get()), 1);
    op(s1.get(), a, "2026-07-20 10:00:00", "-5.00");
    exec(s1.get(), "commit");
    while (PGresult *r = PQgetResult(s2.get())) {
        EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(s2.get());
        PQclear(r);
    }
    exec(s2.get(), "commit");

    EXPECT_EQ(scalar(su.get(), "select concat_ws('/', payments, charges) from joper_months where account_id = " + a),
              "130.04/-5.00");
    EXPECT_EQ(scalar(su.get(), "select concat_ws('/', payments, charges) from joper_months where account_id = " + b),
              "0/-20.02");
    EXPECT_EQ(mismatches(su.get(), a + ", " + b), "");
    EXPECT_EQ(totalsOff(su.get()), "");
}

TEST(JournalMonthTotals, TwoSessionsChangingOneAccountsEarlierAndLaterMonthsKeepTheRunningTotals)
{
    PGconnPtr su = connectTestDb();
    const std::string a = newAccount(su.get());
    op(su.get(), a, "2026-01-10 10:00:00", "50.00");
    op(su.get(), a, "2026-02-10 10:00:00", "-10.00");
    op(su.get(), a, "2026-04-10 10:00:00", "-20.00");
    PGconnPtr s1 = connectTestDb(), s2 = connectTestDb();
    // The first books into April; the second moves January's row past April by its date alone
    // (no balance changes, so the balance trigger locks nothing). Its running totals from
    // January on change April's too: it must wait for the first before it reads them, or it
    // would write April's total as it was before the first one's booking.
    exec(s1.get(), "begin");
    op(s1.get(), a, "2026-04-20 10:00:00", "7.00");
    exec(s2.get(), "begin");
    ASSERT_EQ(PQsendQuery(s2.get(), ("update joper set oper_dt = timestamp '2026-05-15' where account_id = " + a
                                     + " and oper_dt = timestamp '2026-01-10 10:00:00'")
                                        .c_str()),
              1);
    EXPECT_TRUE(WaitForBackend(PQbackendPID(s2.get()), kWaitingForALock));
    ASSERT_EQ(PQconsumeInput(s2.get()), 1);
    EXPECT_EQ(PQisBusy(s2.get()), 1);
    exec(s1.get(), "commit");
    while (PGresult *r = PQgetResult(s2.get())) {
        EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(s2.get());
        PQclear(r);
    }
    exec(s2.get(), "commit");
    EXPECT_EQ(totalsOff(su.get()), "");
    EXPECT_EQ(mismatches(su.get(), a), "");
    EXPECT_EQ(scalar(su.get(), "select concat_ws('/', acc_balance, acc_payment, acc_charge, acc_balance_end) "
                               "from bvx_balances.period_balances(array[" + a + "], timestamp '2026-04-01', timestamp '2026-05-01')"),
              "-10.00/7.00/-20.00/-23.00");
}

// A client's whole-month rows (what its accounts tab reads by client) must be, for every account
// of the client, the account's own month balances, through an account handed to another client,
// journal rows moved and an account joined across clients' accounts, and a refill; an account
// without a row in the month is not among them.
TEST(JournalMonthTotals, MonthRowsOfAClientFollowItsAccounts)
{
    PGconnPtr su = connectTestDb();
    const std::string c1 = scalar(su.get(), "select client_id from clients where export_code = 'EX-2001'");
    const std::string c2 = scalar(su.get(), "select client_id from clients where export_code = 'EX-2002'");
    ASSERT_NE(c1, c2);
    const std::string a = newAccount(su.get(), c1), b = newAccount(su.get(), c1), x = newAccount(su.get(), c2),
                      y = newAccount(su.get(), c2);
    op(su.get(), a, "-infinity", "100.00");
    op(su.get(), a, "2026-02-10 00:00:00", "75.33");
    op(su.get(), a, "2026-03-01 00:00:00", "-40.00");
    op(su.get(), b, "2026-01-15 12:00:00", "-30.05");
    op(su.get(), x, "2026-03-05 00:00:00", "19.99");
    op(su.get(), y, "2026-02-20 00:00:00", "-1.50");
    // The months where a client's rows differ from month_balance of its accounts that have a
    // row in the month, or where an account of another client (or one without a row) shows.
    const auto off = [&](const std::string &client) {
        return scalar(su.get(), R"(
select coalesce(string_agg(d.account_id || ' ' || m.m, '; '), '')
  from (values (timestamp '2026-01-01'), ('2026-02-01'), ('2026-03-01'), ('2026-04-01'), ('-infinity')) m(m)
  cross join lateral (
        select coalesce(a.account_id, p.account_id) account_id
          from (select a.account_id, b.* from accounts a, bvx_balances.month_balance(a.account_id, m.m) b
                 where a.client_id = )" + client + R"(
                   and exists (select 1 from joper_months j where j.account_id = a.account_id and j.month = m.m)) a
          full join bvx_balances.client_month_balances()" + client + R"(, m.m) p on p.account_id = a.account_id
         where (a.acc_balance, a.acc_payment, a.acc_charge, a.acc_balance_end)
               is distinct from (p.acc_balance, p.acc_payment, p.acc_charge, p.acc_balance_end)) d)");
    };
    EXPECT_EQ(off(c1) + off(c2), "");
    // b has no row in March: not among c1's March rows, and its balance is January's.
    EXPECT_EQ(scalar(su.get(), "select count(*) from bvx_balances.client_month_balances(" + c1 + ", timestamp '2026-03-01') "
                               "where account_id = " + b), "0");
    EXPECT_EQ(scalar(su.get(), "select concat_ws('/', acc_balance, acc_payment, acc_charge, acc_balance_end) "
                               "from bvx_balances.month_balance(" + b + ", timestamp '2026-03-01')"), "-30.05/0/0/-30.05");

    struct Change {
        const char *what;
        std::string sql;
    } changes[] = {
        {"an account handed to the other client", "call trans_client_object(" + a + ", " + c2 + ", 3, null)"},
        {"a row booked after the handover", "insert into joper (account_id, oper_type, oper_dt, qty_sum) values (" + a
                                                + ", 'P', timestamp '2026-03-20', 2.22)"},
        {"rows moved onto the other client's account", "update joper set account_id = " + b + " where account_id = " + x},
        {"an account joined into another once both are one client's",
         "update accounts set client_id = " + c1 + " where account_id = " + y + "; call merge_d_account_by_acc(" + y + ", " + b + ")"},
        {"accounts handed over in one statement", "update accounts set client_id = case client_id when " + c1 + " then " + c2
                                                      + " else " + c1 + " end where account_id in (" + a + ", " + b + ")"},
        {"a refill", "select bvx_balances.refill_joper_months(array[" + a + ", " + b + "])"},
    };
    for (const Change &ch : changes) {
        exec(su.get(), ch.sql);
        EXPECT_EQ(off(c1) + off(c2), "") << ch.what;
        EXPECT_EQ(totalsOff(su.get()), "") << ch.what;
        EXPECT_EQ(mismatches(su.get(), a + ", " + b + ", " + x), "") << ch.what;
    }
    // After the last handover a is c1's again and b c2's, with y's February charge in b.
    EXPECT_EQ(scalar(su.get(), "select concat_ws('/', acc_balance, acc_payment, acc_charge, acc_balance_end) "
                               "from bvx_balances.client_month_balances(" + c2 + ", timestamp '2026-02-01') where account_id = " + b),
              "-30.05/0/-1.50/-31.55");
    EXPECT_EQ(scalar(su.get(), "select count(*) from bvx_balances.client_month_balances(" + c1 + ", timestamp '2026-03-01') "
                               "where account_id = " + a), "1");
}

// Payments one row at a time into an account's month rows in every position: into a month that
// has later months, into a new month between two, into the latest month, into a new first month,
// and a zero amount into a month with later months. The month rows and the balance are the sums
// worked out by hand, and recomputing them from the journal changes nothing.
TEST(JournalMonthTotals, SingleRowsIntoEarlierLaterAndNewMonthsKeepTheRunningTotals)
{
    PGconnPtr su = connectTestDb();
    const std::string a = newAccount(su.get());
    op(su.get(), a, "2026-01-10 10:00:00", "50.00");
    op(su.get(), a, "2026-03-10 10:00:00", "-10.00");
    op(su.get(), a, "2026-05-10 10:00:00", "5.05");
    const struct {
        const char *what, *dt, *sum;
    } rows[] = {
        {"into a month with later months", "2026-03-20 09:00:00", "7.77"},
        {"into a new month between two", "2026-04-01 00:00:00", "-1.11"},
        {"into the latest month", "2026-05-31 23:59:59", "0.01"},
        {"into a new month before every other", "2025-12-31 23:59:59", "-2.00"},
        {"a zero amount into a month with later months", "2026-01-15 00:00:00", "0.00"},
    };
    for (const auto &r : rows) {
        op(su.get(), a, r.dt, r.sum);
        EXPECT_EQ(totalsOff(su.get()), "") << r.what;
        EXPECT_EQ(mismatches(su.get(), a), "") << r.what;
    }
    const std::string monthRows = "select string_agg(concat_ws(' ', to_char(month, 'YYYY-MM'), payments, charges, payments_n, "
                                  "charges_n, run_payments, run_charges, run_payments_n, run_charges_n), '; ' order by month) "
                                  "from joper_months where account_id = " + a;
    const std::string byHand = "2025-12 0 -2.00 0 1 0 -2.00 0 1; "
                               "2026-01 50.00 0.00 1 1 50.00 -2.00 1 2; "
                               "2026-03 7.77 -10.00 1 1 57.77 -12.00 2 3; "
                               "2026-04 0 -1.11 0 1 57.77 -13.11 2 4; "
                               "2026-05 5.06 0 2 0 62.83 -13.11 4 4";
    EXPECT_EQ(scalar(su.get(), monthRows), byHand);
    EXPECT_EQ(scalar(su.get(), "select balance from accounts where account_id = " + a), "49.72");
    exec(su.get(), "select bvx_balances.refill_joper_months(array[" + a + "])");
    EXPECT_EQ(scalar(su.get(), monthRows), byHand);
    EXPECT_EQ(scalar(su.get(), "select balance from accounts where account_id = " + a), "49.72");
}

// One statement over two accounts bringing new months before, between and after an account's
// months and into one of them, several rows in a month: each new month's running totals start
// from the latest month before it and take only the new months between that one and itself.
// The month rows are the sums worked out by hand, and recomputing them from the journal changes
// nothing.
TEST(JournalMonthTotals, OneStatementOfNewMonthsAroundOldOnesKeepsEachAccountsRunningTotals)
{
    PGconnPtr su = connectTestDb();
    const std::string a = newAccount(su.get()), b = newAccount(su.get());
    op(su.get(), a, "2026-01-10 10:00:00", "50.00");
    op(su.get(), a, "2026-04-10 10:00:00", "-10.00");
    exec(su.get(), "insert into joper (account_id, oper_type, oper_dt, qty_sum) values "
                   "(" + b + ", 'P', timestamp '2026-07-01', -3.00), (" + a + ", 'P', timestamp '2026-06-30 23:59:59', -0.75), "
                   "(" + a + ", 'P', timestamp '2026-02-14', 3.00), (" + a + ", 'P', timestamp '2026-03-02', -1.50), "
                   "(" + b + ", 'P', timestamp '2026-03-15', 10.00), (" + a + ", 'P', timestamp '2026-03-31', 2.00), "
                   "(" + a + ", 'P', timestamp '2026-04-01', 4.00), (" + a + ", 'P', timestamp '2026-05-05', 1.25), "
                   "(" + a + ", 'P', timestamp '2025-12-31', -2.00)");
    const auto monthRows = [&](const std::string &Account) {
        return scalar(su.get(), "select string_agg(concat_ws(' ', to_char(month, 'YYYY-MM'), payments::numeric(12, 2), "
                                "charges::numeric(12, 2), payments_n, charges_n, run_payments::numeric(12, 2), "
                                "run_charges::numeric(12, 2), run_payments_n, run_charges_n), '; ' order by month) "
                                "from joper_months where account_id = " + Account);
    };
    const std::string byHandA = "2025-12 0.00 -2.00 0 1 0.00 -2.00 0 1; "
                                "2026-01 50.00 0.00 1 0 50.00 -2.00 1 1; "
                                "2026-02 3.00 0.00 1 0 53.00 -2.00 2 1; "
                                "2026-03 2.00 -1.50 1 1 55.00 -3.50 3 2; "
                                "2026-04 4.00 -10.00 1 1 59.00 -13.50 4 3; "
                                "2026-05 1.25 0.00 1 0 60.25 -13.50 5 3; "
                                "2026-06 0.00 -0.75 0 1 60.25 -14.25 5 4";
    const std::string byHandB = "2026-03 10.00 0.00 1 0 10.00 0.00 1 0; "
                                "2026-07 0.00 -3.00 0 1 10.00 -3.00 1 1";
    EXPECT_EQ(monthRows(a), byHandA);
    EXPECT_EQ(monthRows(b), byHandB);
    EXPECT_EQ(scalar(su.get(), "select string_agg(balance::text, '/' order by account_id) from accounts where account_id in ("
                                   + a + ", " + b + ")"),
              "46.00/7.00");
    EXPECT_EQ(mismatches(su.get(), a + ", " + b), "");
    exec(su.get(), "select bvx_balances.refill_joper_months(array[" + a + ", " + b + "])");
    EXPECT_EQ(monthRows(a), byHandA);
    EXPECT_EQ(monthRows(b), byHandB);
}
