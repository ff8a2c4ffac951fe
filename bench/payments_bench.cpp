// Payments at the cash desk. reg_payment from 8 sessions at once onto one shared account against
// the same onto 8 accounts (one each), and for the record a bare insert of the journal row onto
// 8 accounts: the lock on the one account is the expected cost; every session checks that each
// of its payments has its document and journal row (no payment lost), no session may fail (no
// deadlock), and each takes its payments back afterwards, untimed, so that the kept journal
// stays as it was; the goal's ratio comes from the two runs in turns, round by round. And the cashier's accounts tab of a client with 500
// accounts over 10,000,000 journal rows (500,000 quick; balance now and the month's four sums
// per account) against a hand-written select of the same rows and values from the journal's
// month totals, read and split into the same rows on the same kind of connection; and, for the
// record, against the same sums grouped by hand in one pass over the journal.
// The rows live in a database of their own (bvx_payments_bench, made from BROVIX_BENCH_DB).
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"

#include "payments/data/payment_routines.h"

#include "base/ora_connection.h"

#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

const char *kBenchDb = "bvx_payments_bench";
const char *kPayClient = "910000001";
const char *kTabClient = "910000002";
// The tab's journal rows, over its 500 accounts and two years.
const long kTabRows = bvxbench::Sized(500000L, 10000000L);

using bvxbench::Connect;
using bvxbench::PGPtr;
using bvxbench::Scalar;

bool Exec(PGconn *C, const std::string &Sql, std::string *Error = nullptr)
{
    PGresult *r = PQexec(C, Sql.c_str());
    const ExecStatusType st = PQresultStatus(r);
    PQclear(r);
    const bool ok = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
    if (!ok && Error)
        *Error = PQerrorMessage(C);
    if (!ok && !Error)
        throw std::runtime_error(Sql.substr(0, 200) + ": " + PQerrorMessage(C));
    return ok;
}

// The bench database with the payers' accounts, a staff row for this login holding the right to
// pay, and the tab's client with its 500 accounts and 10,000,000 operations (made once).
bool Prepare(QString &Host)
{
    static std::mutex m;
    static int state = 0; // 0 not tried, 1 ready, -1 failed
    std::lock_guard<std::mutex> lock(m);
    QString db;
    if (!bvxbench::Target(Host, db))
        return false;
    if (state)
        return state > 0;
    state = -1;
    PGPtr c = bvxbench::BenchDatabase(Host, db, kBenchDb);
    // A bench database made before the month rows kept their client cannot run the tab: made
    // anew from the template, which the cluster's setup loads with the current schema.
    if (Scalar(c.get(), "select count(*) from pg_attribute where attrelid = 'brovix.joper_months'::regclass "
                        "and attname = 'client_id' and not attisdropped") != "1") {
        std::fprintf(stderr, "payments_bench: the bench database predates the month rows' client; making it anew...\n");
        c.reset();
        PGPtr admin = Connect(Host, "postgres");
        Exec(admin.get(), std::string("drop database if exists ") + kBenchDb);
        admin.reset();
        c = bvxbench::BenchDatabase(Host, db, kBenchDb);
    }
    if (Scalar(c.get(), std::string("select count(*) from accounts where client_id = ") + kPayClient) != "9") {
        Exec(c.get(), "begin");
        Exec(c.get(), "set role brovix_owner");
        Exec(c.get(), "insert into currencies (currency, name) values ('RUB', 'Рубль') on conflict do nothing");
        Exec(c.get(), "insert into account_cats (account_cat, name) values ('D', 'Дебетовый') on conflict do nothing");
        Exec(c.get(), "insert into payment_types (payment_type, name) values ('1', 'Наличные') on conflict do nothing");
        Exec(c.get(), std::string("insert into clients (client_id, code, name) values (") + kPayClient
                          + ", 'PAY-1', 'Платёжный'), (" + kTabClient + ", 'TAB-1', 'Табличный') on conflict do nothing");
        Exec(c.get(), std::string("insert into accounts (account_id, client_id, account_cat, name, currency) "
                                  "select 910000000 + g, ") + kPayClient + ", 'D', 'П-' || g, 'RUB' from generate_series(1, 9) g "
                                  "on conflict do nothing");
        // The bench's own login pays as a cashier with the right.
        Exec(c.get(), "insert into personal_groups (name, access_level) select 'Кассиры (bench)', 1 "
                      "where not exists (select 1 from personal_groups where name = 'Кассиры (bench)')");
        Exec(c.get(), "insert into personal (last_name, user_login, user_active, personal_group_id) "
                      "select 'Кассир', upper(session_user), 1, personal_group_id from personal_groups "
                      "where name = 'Кассиры (bench)' and not exists (select 1 from personal where user_login = upper(session_user))");
        Exec(c.get(), "insert into app_sec (application_id, personal_group_id, obj_id, verb, permission) "
                      "select null, g.personal_group_id, o.obj_id, 'C', 1 from app_sec_objects o, personal_groups g "
                      "where o.obj_code = 'reg_payment' and o.application_id is null and g.name = 'Кассиры (bench)' "
                      "on conflict do nothing");
        Exec(c.get(), "reset role");
        Exec(c.get(), "commit");
    }
    // Rows of an earlier generator carried twenty decimals rather than kopecks: made anew.
    if (Scalar(c.get(), "select coalesce(max(scale(amount)), 0) > 2 from joper where account_id = 911000001") == "t") {
        std::fprintf(stderr, "payments_bench: the tab's journal rows are not in kopecks; removing them...\n");
        Exec(c.get(), "begin");
        Exec(c.get(), "set role brovix_owner");
        Exec(c.get(), "alter table joper disable trigger user");
        Exec(c.get(), std::string("delete from joper where account_id in (select account_id from accounts where client_id = ")
                          + kTabClient + ")");
        Exec(c.get(), std::string("delete from accounts where client_id = ") + kTabClient);
        Exec(c.get(), "alter table joper enable trigger user");
        Exec(c.get(), "reset role");
        Exec(c.get(), "commit");
    }
    if (Scalar(c.get(), std::string("select count(*) from accounts where client_id = ") + kTabClient) != "500") {
        std::fprintf(stderr, "payments_bench: generating 500 accounts with %ld operations...\n", kTabRows);
        Exec(c.get(), "begin");
        Exec(c.get(), "set role brovix_owner");
        Exec(c.get(), std::string("insert into accounts (account_id, client_id, account_cat, name, currency) "
                                  "select 911000000 + g, ") + kTabClient + ", 'D', 'Т-' || g, 'RUB' from generate_series(1, 500) g");
        Exec(c.get(), "alter table joper disable trigger user");
        // Two years (1,040,000 minutes), the same operations per account: payments and charges with kopecks.
        Exec(c.get(), "insert into joper (account_id, oper_type, oper_dt, amount, qty_sum) "
                      "select 911000000 + 1 + g % 500, 'P', timestamp '2025-01-01' + (g / 500) * interval '"
                          + std::to_string(1040000L / (kTabRows / 500)) + " minutes', v, v "
                      "from generate_series(0, " + std::to_string(kTabRows - 1) + ") g, "
                      "lateral (select case when g % 3 = 0 then 150 + (g % 97) * 0.01 else -(10 + (g % 89) * 0.01) end v) x");
        Exec(c.get(), "alter table joper enable trigger user");
        Exec(c.get(), std::string("update accounts a set balance = (select coalesce(sum(amount), 0) from joper j "
                                  "where j.account_id = a.account_id) where client_id = ") + kTabClient);
        Exec(c.get(), "reset role");
        Exec(c.get(), "commit");
    }
    // The journal's month totals of the rows written with the triggers off (also for a database
    // generated before the totals existed, or whose month rows do not carry their client yet).
    if (Scalar(c.get(), std::string("select count(*) from joper_months where client_id = ") + kTabClient) == "0")
        Exec(c.get(), std::string("select bvx_balances.refill_joper_months(array(select account_id from accounts "
                                  "where client_id = ") + kTabClient + "))");
    Exec(c.get(), "vacuum analyze brovix.joper");
    // The payments of a run before were taken back: their dead rows go before this run measures.
    Exec(c.get(), "vacuum analyze brovix.payment_docs");
    Exec(c.get(), "vacuum analyze brovix.accounts");
    // The tab reads the month rows from the index alone: their pages must be all-visible.
    Exec(c.get(), "vacuum analyze brovix.joper_months");
    // Found complete by the next run, which then skips the generating.
    bvxbench::MarkGenerated(Host, kBenchDb);
    state = 1;
    return true;
}

void Payments(benchmark::State &State, bool OneAccount, bool Bare)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    PGPtr c = Connect(host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    std::string ignored;
    Exec(c.get(), "call bvx_create_temp_tables()", &ignored);
    const std::string account = std::to_string(910000001 + (OneAccount ? 0 : State.thread_index()));
    // Each session's rows carry its own mark, so that it finds and takes back its own.
    const std::string mark = "'bench-" + std::to_string(State.thread_index()) + "'";
    const std::string sql = Bare ? "insert into joper (account_id, oper_type, ref_id, oper_dt, qty_sum, remark) values ("
                                       + account + ", 'I', 0, localtimestamp(0), 1.01, " + mark + ")"
                                 : "call reg_payment(" + account + ", localtimestamp(0), 1.01, 'RUB', '1', " + mark + ")";
    long n = 0;
    for (auto _ : State) {
        std::string err;
        if (!Exec(c.get(), sql, &err)) {
            State.SkipWithError(err.c_str());
            break;
        }
        ++n;
    }
    State.SetItemsProcessed(n);
    if (!Bare) {
        // Every call booked: its document with its journal row of the same total.
        const std::string booked = Scalar(c.get(), "select count(*) from payment_docs d join joper j on j.payment_doc_id = "
                                                   "d.payment_doc_id and j.amount = d.payment_sum + d.nds_sum where d.account_id = "
                                                       + account + " and d.name = " + mark);
        State.counters["lost"] = benchmark::Counter(double(n - std::stol(booked.empty() ? "0" : booked)), benchmark::Counter::kAvgThreads);
        if (booked != std::to_string(n))
            State.SkipWithError(("payments lost: " + std::to_string(n) + " booked as " + booked).c_str());
    }
    // Taken back, so that the next run finds the journal as this one did.
    Exec(c.get(), "begin");
    Exec(c.get(), "create temp table bench_gone on commit drop as select payment_doc_id from payment_docs where account_id = "
                      + account + " and name = " + mark);
    Exec(c.get(), "delete from joper where account_id = " + account + " and remark = " + mark);
    Exec(c.get(), "delete from payment_docs where payment_doc_id in (select payment_doc_id from bench_gone)");
    Exec(c.get(), "commit");
}

// After the runs and their take-back: every account's balance is the sum of its journal, and every
// payment document has its journal row with its total; "lost" counts the accounts or documents
// where not.
void BM_RegPayment_NothingLost(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    PGPtr c = Connect(host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    std::string lost;
    for (auto _ : State) {
        lost = Scalar(c.get(), std::string("select (select count(*) from accounts a where a.client_id = ") + kPayClient
                                   + " and a.balance <> (select coalesce(sum(amount), 0) from joper j where j.account_id = "
                                     "a.account_id)) + (select count(*) from payment_docs d where d.client_id = "
                                   + kPayClient + " and d.payment_sum + d.nds_sum is distinct from (select sum(j.amount) "
                                                  "from joper j where j.payment_doc_id = d.payment_doc_id))");
    }
    State.counters["lost"] = std::stod(lost.empty() ? "-1" : lost);
    State.counters["payments"] = std::stod(Scalar(c.get(), std::string("select count(*) from payment_docs where client_id = ") + kPayClient));
    if (lost != "0")
        State.SkipWithError("payments lost or balances off");
}

void BM_RegPayment_8SessionsOnto8Accounts(benchmark::State &S) { Payments(S, false, false); }
void BM_RegPayment_8SessionsOntoOneAccount(benchmark::State &S) { Payments(S, true, false); }
void BM_BareJournalInsert_8SessionsOnto8Accounts(benchmark::State &S) { Payments(S, false, true); }

// reg_payment from 8 sessions onto one account and onto 8 accounts in turns, so that a load of
// the machine that comes and goes falls on both alike: rounds of 8 sessions of 50 payments each,
// the order of the two sides changed every round. Every payment booked is checked and taken back,
// untimed, as above.
void BM_RegPayment_OneAccountAgainst8InTurns(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    constexpr int kSessions = 8, kPayments = 50, kRounds = 8;
    std::vector<PGPtr> conns;
    for (int i = 0; i < kSessions; ++i) {
        conns.push_back(Connect(host, kBenchDb));
        Exec(conns.back().get(), "set search_path = brovix, oracle, pg_catalog, public");
        std::string ignored;
        Exec(conns.back().get(), "call bvx_create_temp_tables()", &ignored);
    }
    const auto side = [&](bool OneAccount) {
        std::vector<std::string> errors(kSessions);
        std::vector<std::thread> threads;
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kSessions; ++i)
            threads.emplace_back([&, i] {
                const std::string sql = "call reg_payment(" + std::to_string(910000001 + (OneAccount ? 0 : i))
                                        + ", localtimestamp(0), 1.01, 'RUB', '1', 'bench-turns-" + std::to_string(i) + "')";
                for (int k = 0; k < kPayments && errors[i].empty(); ++k)
                    Exec(conns[i].get(), sql, &errors[i]);
            });
        for (std::thread &t : threads)
            t.join();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        for (const std::string &e : errors)
            if (!e.empty())
                throw std::runtime_error(e);
        return seconds;
    };
    double one = 0, eight = 0;
    for (auto _ : State) {
        for (int r = 0; r < kRounds; ++r) {
            if (r % 2) {
                eight += side(false);
                one += side(true);
            } else {
                one += side(true);
                eight += side(false);
            }
        }
    }
    PGconn *c = conns.front().get();
    const long expected = 2L * kRounds * kPayments * kSessions * long(State.iterations());
    const std::string booked = Scalar(c, "select count(*) from payment_docs d join joper j on j.payment_doc_id = "
                                         "d.payment_doc_id and j.amount = d.payment_sum + d.nds_sum where d.name like 'bench-turns-%'");
    Exec(c, "begin");
    Exec(c, "create temp table bench_gone on commit drop as select payment_doc_id, account_id from payment_docs "
            "where name like 'bench-turns-%'");
    Exec(c, "delete from joper where remark like 'bench-turns-%' and account_id in (select account_id from bench_gone)");
    Exec(c, "delete from payment_docs where payment_doc_id in (select payment_doc_id from bench_gone)");
    Exec(c, "commit");
    const double ratio = eight > 0 ? one / eight : 0;
    State.counters["ratio"] = ratio;
    State.counters["goal"] = 3.0;
    State.counters["one_account_s"] = one;
    State.counters["eight_accounts_s"] = eight;
    std::fprintf(stderr, "reg_payment in turns: 8 sessions onto one account %.2f s, onto 8 accounts %.2f s, ratio %.2f "
                         "(goal 3.0)\n", one, eight, ratio);
    if (booked != std::to_string(expected))
        State.SkipWithError(("payments lost: " + std::to_string(expected) + " booked as " + booked).c_str());
}

// The tab's read of the 500 accounts with the month's balances: through the routine itself, by
// a hand-written select of the same rows and values, or by the sums grouped over the journal.
enum TTabRead { trRoutine, trHandWritten, trGrouped };

const QDateTime kTabFrom(QDate(2026, 3, 1), QTime(0, 0)), kTabTo(QDate(2026, 4, 1), QTime(0, 0));

qint64 TabClient() { return QString::fromLatin1(kTabClient).toLongLong(); }

// The accounts tab's rows as the routine hands them over.
struct TTabRow
{
    qint64 AccountId = 0;
    QString Name, Category, CategoryName, Currency, Balance, ItBalance, Start, Payments, Charges, End;
};

// The routine's text split into its rows the way the routine splits it.
QList<TTabRow> SplitTab(const QString &All)
{
    QList<TTabRow> r;
    for (const QString &line : All.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split(u'\t');
        if (f.size() < 6)
            continue;
        TTabRow a;
        a.AccountId = f[0].toLongLong();
        a.Name = f[1];
        a.Category = f[2];
        a.CategoryName = f[3];
        a.Currency = f[4];
        a.Balance = f[5];
        int i = 6;
        if (a.Category == u"S" && f.size() > i)
            a.ItBalance = f[i++];
        if (f.size() >= i + 4) {
            a.Start = f[i];
            a.Payments = f[i + 1];
            a.Charges = f[i + 2];
            a.End = f[i + 3];
        }
        r << a;
    }
    return r;
}

// The same rows and values by hand: each account with its latest month row up to the month (the
// month's own sums when it has one, else the balance it left), in the routine's text and order.
const QString kHandWrittenTab = QStringLiteral(
    "select string_agg(concat_ws(chr(9), a.account_id, translate(coalesce(a.name, a.remark, ''), chr(9) || chr(10) || chr(13), '   '), "
    "a.account_cat, translate(k.name, chr(9) || chr(10) || chr(13), '   '), a.currency, a.balance, "
    "case when a.account_cat = 'S' then a.balance end, "
    "case when m.month is null or m.run_payments_n + m.run_charges_n = 0 then 0 "
    "     when m.month < :2 or m.run_payments_n + m.run_charges_n > m.payments_n + m.charges_n "
    "     then m.run_payments + m.run_charges - case when m.month < :2 then 0 else m.payments + m.charges end else 0 end, "
    "case when m.month = :2 and m.payments_n > 0 then m.payments else 0 end, "
    "case when m.month = :2 and m.charges_n > 0 then m.charges else 0 end, "
    "case when m.month is null or m.run_payments_n + m.run_charges_n = 0 then 0 else m.run_payments + m.run_charges end), "
    "chr(10) order by a.currency, a.name, a.account_id) "
    "from accounts a join account_cats k on k.account_cat = a.account_cat "
    "left join lateral (select x.month, x.payments, x.charges, x.payments_n, x.charges_n, x.run_payments, x.run_charges, "
    "x.run_payments_n, x.run_charges_n from joper_months x where x.account_id = a.account_id and x.month <= :2 "
    "order by x.month desc limit 1) m on true "
    "where a.client_id = :1 and coalesce(k.is_hidden, 0) = 0");

qsizetype ReadTab(TbvxOraConnection &Db, TTabRead Read)
{
    if (Read == trRoutine)
        return TPaymentRoutines::ClientAccounts(&Db, TabClient(), true, kTabFrom, kTabTo).size();
    if (Read == trHandWritten)
        return SplitTab(Db.Select(kHandWrittenTab, QVariantList{TabClient(), kTabFrom}).toString()).size();
    // The same sums by hand: one grouped pass over the client's journal up to the end.
    const QString all = Db.Select(
        QStringLiteral("select string_agg(concat_ws(chr(9), account_id, b, s, p, c, e), chr(10)) from ("
                       "select j.account_id, sum(j.amount) b, "
                       "coalesce(sum(j.amount) filter (where j.oper_dt < :2), 0) s, "
                       "coalesce(sum(j.amount) filter (where j.oper_dt >= :2 and j.oper_dt < :3 and j.amount > 0), 0) p, "
                       "coalesce(sum(j.amount) filter (where j.oper_dt >= :2 and j.oper_dt < :3 and j.amount <= 0), 0) c, "
                       "coalesce(sum(j.amount) filter (where j.oper_dt < :3), 0) e "
                       "from joper j where j.account_id in (select account_id from accounts where client_id = :1) "
                       "group by j.account_id) t"),
        QVariantList{TabClient(), kTabFrom, kTabTo}).toString();
    return all.count(u'\n') + 1;
}

bool OpenTab(benchmark::State &State, TbvxOraConnection &Db)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return false;
    }
    bvxbench::App();
    Db.SetDatabase(host + u'/' + QString::fromLatin1(kBenchDb));
    Db.SetLoginPrompt(lmNone);
    Db.Connect();
    return true;
}

void Tab(benchmark::State &State, TTabRead Read)
{
    TbvxOraConnection db;
    if (!OpenTab(State, db))
        return;
    qsizetype rows = 0;
    for (auto _ : State)
        rows = ReadTab(db, Read);
    State.counters["accounts"] = double(rows);
}

// The tab and the hand-written select in turns on one connection, so that the machine's load
// falls on both alike; prints both times and their ratio against the goal. First, once: both
// give the same rows and values.
void BM_PosAccountsTab_RatioToHandWrittenSelect(benchmark::State &State)
{
    TbvxOraConnection db;
    if (!OpenTab(State, db))
        return;
    {
        const auto tab = TPaymentRoutines::ClientAccounts(&db, TabClient(), true, kTabFrom, kTabTo);
        const auto hand = SplitTab(db.Select(kHandWrittenTab, QVariantList{TabClient(), kTabFrom}).toString());
        bool same = tab.size() == hand.size();
        for (qsizetype i = 0; same && i < tab.size(); ++i)
            same = tab[i].AccountId == hand[i].AccountId && tab[i].Name == hand[i].Name && tab[i].Balance == hand[i].Balance
                   && tab[i].Start == hand[i].Start && tab[i].Payments == hand[i].Payments
                   && tab[i].Charges == hand[i].Charges && tab[i].End == hand[i].End;
        if (!same) {
            State.SkipWithError("the hand-written select differs from the tab");
            return;
        }
    }
    using Clock = std::chrono::steady_clock;
    double ours = 0, bare = 0;
    long n = 0;
    for (auto _ : State) {
        auto t0 = Clock::now();
        if (ReadTab(db, trRoutine) != 500)
            State.SkipWithError("the tab did not read 500 accounts");
        auto t1 = Clock::now();
        if (ReadTab(db, trHandWritten) != 500)
            State.SkipWithError("the hand-written select did not read 500 accounts");
        auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        bare += std::chrono::duration<double>(t2 - t1).count();
        ++n;
    }
    if (n == 0)
        return;
    const double goal = 1.5, ratio = bare > 0 ? ours / bare : 0;
    State.counters["tab_ms"] = 1000 * ours / double(n);
    State.counters["select_ms"] = 1000 * bare / double(n);
    State.counters["ratio"] = ratio;
    State.counters["goal"] = goal;
    std::fprintf(stderr, "cash desk accounts tab: %.2f ms against %.2f ms by the hand-written select, ratio %.2f "
                         "(goal %.1f)%s\n",
                 1000 * ours / double(n), 1000 * bare / double(n), ratio, goal, ratio <= goal ? "" : " -- over the goal");
}

void BM_PosAccountsTab_500Accounts(benchmark::State &S) { Tab(S, trRoutine); }
void BM_PosAccountsTab_HandWrittenSelect(benchmark::State &S) { Tab(S, trHandWritten); }
void BM_PosAccountsTab_GroupedSumsByHand(benchmark::State &S) { Tab(S, trGrouped); }

} // namespace

BENCHMARK(BM_RegPayment_8SessionsOnto8Accounts)->Threads(8)->UseRealTime()->MinTime(0.5);
BENCHMARK(BM_RegPayment_8SessionsOntoOneAccount)->Threads(8)->UseRealTime()->MinTime(0.5);
BENCHMARK(BM_BareJournalInsert_8SessionsOnto8Accounts)->Threads(8)->UseRealTime()->MinTime(0.5);
BENCHMARK(BM_RegPayment_OneAccountAgainst8InTurns)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_RegPayment_NothingLost)->Iterations(1);
BENCHMARK(BM_PosAccountsTab_500Accounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PosAccountsTab_HandWrittenSelect)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PosAccountsTab_RatioToHandWrittenSelect)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();
BENCHMARK(BM_PosAccountsTab_GroupedSumsByHand)->Unit(benchmark::kMillisecond)->UseRealTime();

BVX_BENCH_OWN_GOAL("reg_payment, 8 sessions onto one account", "BM_RegPayment_OneAccountAgainst8InTurns",
                   "reg_payment itself from 8 sessions onto 8 accounts, one each, in turns with it: the same payments "
                   "without the wait on one account", 3.0);
BVX_BENCH_GOAL("cash desk accounts tab, 500 accounts over 10M journal rows (500,000 quick)", "BM_PosAccountsTab_500Accounts",
               "BM_PosAccountsTab_HandWrittenSelect",
               "hand-written select of the same accounts and month sums from the month totals, split into the same rows", 1.5);
BVX_BENCH_OWN_GOAL("cash desk accounts tab and the hand-written select in turns", "BM_PosAccountsTab_RatioToHandWrittenSelect",
                   "the same hand-written select timed in turns with the tab on one connection", 1.5);
BVX_BENCH_GOAL("cash desk tab vs sums by hand", "BM_PosAccountsTab_500Accounts", "BM_PosAccountsTab_GroupedSumsByHand",
               "hand-written grouped pass over the client's journal rows for the same four sums per account", 1.5);
