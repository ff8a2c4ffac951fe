// Payments at the cash desk. reg_payment from 8 sessions at once onto 8 accounts (one each) and
// onto one shared account, against a bare insert of the same journal row: the lock on the one
// account is the expected cost; after each run the sum of the payments must equal the balance
// change (no payment lost) and no session may fail (no deadlock). And the cashier's accounts tab
// of a client with 500 accounts over 10,000,000 journal rows (balance now and the period's four
// sums per account) against the same select without the balance functions (the routine with its
// period off: the same text but for the four columns and the balance call, on the same
// connection and row conversion), the goal being 1.5x; and, for the record, against the accounts
// as one text by hand (one join less, no row conversion) and the same sums grouped by hand in
// one pass.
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

namespace {

const char *kBenchDb = "bvx_payments_bench";
const char *kPayClient = "910000001";
const char *kTabClient = "910000002";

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
        std::fprintf(stderr, "payments_bench: generating 500 accounts with 10,000,000 operations...\n");
        Exec(c.get(), "begin");
        Exec(c.get(), "set role brovix_owner");
        Exec(c.get(), std::string("insert into accounts (account_id, client_id, account_cat, name, currency) "
                                  "select 911000000 + g, ") + kTabClient + ", 'D', 'Т-' || g, 'RUB' from generate_series(1, 500) g");
        Exec(c.get(), "alter table joper disable trigger user");
        // Two years, 20,000 operations per account: payments and charges with kopecks.
        Exec(c.get(), R"(
insert into joper (account_id, oper_type, oper_dt, amount, qty_sum)
select 911000000 + 1 + g % 500, 'P', timestamp '2025-01-01' + (g / 500) * interval '52 minutes', v, v
  from generate_series(0, 9999999) g, lateral (select case when g % 3 = 0 then 150 + (g % 97) * 0.01
                                                          else -(10 + (g % 89) * 0.01) end v) x)");
        Exec(c.get(), "alter table joper enable trigger user");
        Exec(c.get(), std::string("update accounts a set balance = (select coalesce(sum(amount), 0) from joper j "
                                  "where j.account_id = a.account_id) where client_id = ") + kTabClient);
        Exec(c.get(), "reset role");
        Exec(c.get(), "commit");
    }
    // The journal's month totals of the rows written with the triggers off (also for a database
    // generated before the totals existed, or whose month rows do not carry their client yet).
    if (Scalar(c.get(), std::string("select count(*) from joper_months where client_id = ") + kTabClient) == "0")
        Exec(c.get(), std::string("select bvx_acc.refill_joper_months(array(select account_id from accounts "
                                  "where client_id = ") + kTabClient + "))");
    Exec(c.get(), "vacuum analyze brovix.joper");
    Exec(c.get(), "analyze brovix.accounts");
    // The tab reads the month rows from the index alone: their pages must be all-visible.
    Exec(c.get(), "vacuum analyze brovix.joper_months");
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
    const std::string sql = Bare ? "insert into joper (account_id, oper_type, ref_id, oper_dt, qty_sum, remark) values ("
                                       + account + ", 'I', 0, localtimestamp(0), 1.01, 'bench')"
                                 : "call reg_payment(" + account + ", localtimestamp(0), 1.01, 'RUB', '1', 'bench')";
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
}

// After the runs: every account's balance is the sum of its journal, and every payment document
// has its journal row with its total; "lost" counts the accounts or documents where not.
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

// The tab's read of the 500 accounts with the month's balances, through the routine itself.
enum TTabRead { trRoutine, trSameSelect, trAccountsText, trGrouped };

const QDateTime kTabFrom(QDate(2026, 3, 1), QTime(0, 0)), kTabTo(QDate(2026, 4, 1), QTime(0, 0));

qint64 TabClient() { return QString::fromLatin1(kTabClient).toLongLong(); }

qsizetype ReadTab(TbvxOraConnection &Db, TTabRead Read)
{
    if (Read == trRoutine)
        return TPaymentRoutines::ClientAccounts(&Db, TabClient(), true, kTabFrom, kTabTo).size();
    if (Read == trSameSelect)
        return TPaymentRoutines::ClientAccounts(&Db, TabClient(), false, {}, {}).size();
    if (Read == trGrouped) {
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
    // The accounts, names and categories as one text, without a balance, counted but not split.
    const QString all =
        Db.Select(QStringLiteral("select string_agg(concat_ws(chr(9), a.account_id, coalesce(a.name, a.remark, ''), "
                                 "a.account_cat, k.name, a.currency, a.balance), chr(10) order by a.currency, a.name, "
                                 "a.account_id) from accounts a join account_cats k on k.account_cat = a.account_cat "
                                 "where a.client_id = :1 and coalesce(k.is_hidden, 0) = 0"),
                  QVariantList{TabClient()})
            .toString();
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

// The tab and its select without the balance functions in turns on one connection, so that the
// machine's load falls on both alike; prints both times and their ratio against the goal.
void BM_PosAccountsTab_RatioToTheSameSelect(benchmark::State &State)
{
    TbvxOraConnection db;
    if (!OpenTab(State, db))
        return;
    using Clock = std::chrono::steady_clock;
    double ours = 0, bare = 0;
    long n = 0;
    for (auto _ : State) {
        auto t0 = Clock::now();
        if (ReadTab(db, trRoutine) != 500)
            State.SkipWithError("the tab did not read 500 accounts");
        auto t1 = Clock::now();
        if (ReadTab(db, trSameSelect) != 500)
            State.SkipWithError("the select did not read 500 accounts");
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
    std::fprintf(stderr, "cash desk accounts tab: %.2f ms against %.2f ms without the balance functions, ratio %.2f "
                         "(goal %.1f)%s\n",
                 1000 * ours / double(n), 1000 * bare / double(n), ratio, goal, ratio <= goal ? "" : " -- over the goal");
}

void BM_PosAccountsTab_500AccountsOver10MRows(benchmark::State &S) { Tab(S, trRoutine); }
void BM_PosAccountsTab_WithoutBalanceFunctions(benchmark::State &S) { Tab(S, trSameSelect); }
void BM_PosAccountsTab_AccountsAsOneTextByHand(benchmark::State &S) { Tab(S, trAccountsText); }
void BM_PosAccountsTab_GroupedSumsByHand(benchmark::State &S) { Tab(S, trGrouped); }

} // namespace

BENCHMARK(BM_RegPayment_8SessionsOnto8Accounts)->Threads(8)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RegPayment_8SessionsOntoOneAccount)->Threads(8)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_BareJournalInsert_8SessionsOnto8Accounts)->Threads(8)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RegPayment_NothingLost)->Iterations(1);
BENCHMARK(BM_PosAccountsTab_500AccountsOver10MRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PosAccountsTab_WithoutBalanceFunctions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PosAccountsTab_RatioToTheSameSelect)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PosAccountsTab_AccountsAsOneTextByHand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PosAccountsTab_GroupedSumsByHand)->Unit(benchmark::kMillisecond);

BVX_BENCH_GOAL("cash desk accounts tab, 10M rows", "BM_PosAccountsTab_500AccountsOver10MRows", "BM_PosAccountsTab_WithoutBalanceFunctions", "", 1.5);
BVX_BENCH_GOAL("cash desk tab vs sums by hand", "BM_PosAccountsTab_500AccountsOver10MRows", "BM_PosAccountsTab_GroupedSumsByHand", "", 1.5);
