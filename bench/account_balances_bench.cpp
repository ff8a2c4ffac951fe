// The balances of a month for 500 accounts of one client over 1,000,000 journal rows (100,000
// quick): the query
// of the accounts tab (the accounts select with the period columns switched on: one call of
// bvx_balances.period_balances for all the accounts, whose plan the server keeps) against one
// hand-written grouped query over the same index joper (account_id, oper_dt) including the amount
// (the planner's sequential scan is off for both, so that both read the rows through it), and the
// same select with bvx_balances.period_balance inlined per account in a lateral join, planned anew
// with each run. The goal is 1.5x of the grouped query at most. The rows are
// generated once into a database of their own (bvx_balance_bench, made from BROVIX_BENCH_DB),
// the journal's triggers off meanwhile; the plans are printed to stderr.
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"

#include <libpq-fe.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace {

const char *kBenchDb = "bvx_balance_bench";
const char *kClient = "900000001";
// The client's journal rows over its 500 accounts and two years.
const long kRows = bvxbench::Sized(100000L, 1000000L);

using bvxbench::Connect;
using bvxbench::Exec;
using bvxbench::PGPtr;
using bvxbench::Scalar;

// The tab's select as the accounts container issues it for a client and a month.
const std::string kTabQuery = std::string(R"(
select a.account_id, a.client_id, a.contract_id, a.account_cat, a.account_type, a.name, a.remark, a.currency,
       a.balance, a.update_dt, a.code client_name, a.ident contract_name,
       pb.acc_balance, pb.acc_payment, pb.acc_charge, pb.acc_balance_end
  from (select a.*, c.code, cc.ident
          from accounts a
          left join clients c on c.client_id = a.client_id
          left join client_contracts cc on cc.contract_id = a.contract_id
         where 1 = 1 and a.client_id = )") + kClient + R"( offset 0) a
  left join bvx_balances.period_balances(array(select b.account_id from accounts b where b.client_id = )" + kClient + R"(),
                                    cast($1 as timestamp), cast($2 as timestamp)) pb on pb.account_id = a.account_id)";

// The same with the one-account function inlined per account.
const std::string kLateralQuery = std::string(R"(
select a.account_id, a.client_id, a.contract_id, a.account_cat, a.account_type, a.name, a.remark, a.currency,
       a.balance, a.update_dt, c.code client_name, cc.ident contract_name,
       pb.acc_balance, pb.acc_payment, pb.acc_charge, pb.acc_balance_end
  from accounts a
  left join clients c on c.client_id = a.client_id
  left join client_contracts cc on cc.contract_id = a.contract_id
 cross join lateral bvx_balances.period_balance(a.account_id, cast($1 as timestamp), cast($2 as timestamp)) pb
 where 1 = 1 and a.client_id = )") + kClient;

// The same four sums by hand: one grouped pass over the client's journal rows up to the end.
const std::string kGroupedQuery = std::string(R"(
select j.account_id,
       coalesce(sum(j.amount) filter (where j.oper_dt < $1), 0),
       coalesce(sum(j.amount) filter (where j.oper_dt >= $1 and j.amount > 0), 0),
       coalesce(sum(j.amount) filter (where j.oper_dt >= $1 and j.amount <= 0), 0),
       coalesce(sum(j.amount), 0)
  from joper j
 where j.account_id in (select account_id from accounts where client_id = )") + kClient + R"()
   and j.oper_dt < $2
 group by j.account_id)";

bool Prepare(QString &Host)
{
    static int state = 0; // 0 not tried, 1 ready, -1 failed
    QString db;
    if (!bvxbench::Target(Host, db))
        return false;
    if (state)
        return state > 0;
    state = -1;
    PGPtr c = bvxbench::BenchDatabase(Host, db, kBenchDb);
    if (Scalar(c.get(), std::string("select count(*) from joper j join accounts a on a.account_id = j.account_id "
                                    "where a.client_id = ") + kClient) != std::to_string(kRows)) {
        std::fprintf(stderr, "account_balances_bench: generating 500 accounts with %ld operations...\n", kRows);
        Exec(c.get(), "begin");
        Exec(c.get(), "set role brovix_owner");
        Exec(c.get(), "insert into currencies (currency, name) values ('RUB', 'Рубль') on conflict do nothing");
        Exec(c.get(), "insert into account_cats (account_cat, name) values ('D', 'Дебетовый') on conflict do nothing");
        Exec(c.get(), std::string("insert into clients (client_id, code, name, begin_dt) values (") + kClient
                          + ", 'BAL-1', 'Балансов', date '2020-01-01') on conflict do nothing");
        Exec(c.get(), std::string("insert into accounts (account_id, client_id, account_cat, name, currency) "
                                  "select 900000000 + g, ") + kClient + ", 'D', 'Б-' || g, 'RUB' from generate_series(1, 500) g "
                                  "on conflict do nothing");
        Exec(c.get(), "alter table joper disable trigger user");
        // Two years of operations (1,050,000 minutes), the same number per account: payments and
        // charges with kopecks.
        Exec(c.get(), "insert into joper (account_id, oper_type, oper_dt, amount, qty_sum) "
                      "select 900000000 + 1 + g % 500, 'P', timestamp '2025-01-01' + (g / 500) * interval '"
                          + std::to_string(1050000L / (kRows / 500)) + " minutes', v, v "
                      "from generate_series(0, " + std::to_string(kRows - 1) + ") g, "
                      "lateral (select case when g % 3 = 0 then 150 + (g % 97) / 100.0 else -(10 + (g % 89) / 100.0) end v) x");
        Exec(c.get(), "alter table joper enable trigger user");
        Exec(c.get(), std::string("update accounts a set balance = (select coalesce(sum(amount), 0) from joper j "
                                  "where j.account_id = a.account_id) where client_id = ") + kClient);
        Exec(c.get(), "reset role");
        Exec(c.get(), "commit");
        Exec(c.get(), "analyze accounts");
    }
    // The journal's month totals of the rows written with the triggers off (also for a database
    // generated before the totals existed).
    if (Scalar(c.get(), std::string("select count(*) from joper_months m join accounts a on a.account_id = m.account_id "
                                    "where a.client_id = ") + kClient) == "0")
        Exec(c.get(), std::string("select bvx_balances.refill_joper_months(array(select account_id from accounts "
                                  "where client_id = ") + kClient + "))");
    Exec(c.get(), "analyze brovix.joper_months");
    // As the autovacuum leaves a settled table: the visibility map set for index-only scans. Right
    // after the rows went in, an autovacuum's own snapshot may hold the vacuum back: it is retried.
    for (int i = 0; i < 60; ++i) {
        Exec(c.get(), "vacuum analyze brovix.joper");
        if (Scalar(c.get(), "select relallvisible >= relpages * 0.95 from pg_class where oid = 'brovix.joper'::regclass") == "t")
            break;
        sleep(1);
    }
    // Both read the journal through the same index.
    Exec(c.get(), "set enable_seqscan = off");
    for (const std::string *q : {&kTabQuery, &kLateralQuery, &kGroupedQuery}) {
        const char *params[] = {"2026-03-01 00:00:00", "2026-04-01 00:00:00"};
        const std::string explain = "explain (analyze, costs off, timing off) " + *q;
        PGresult *r = PQexecParams(c.get(), explain.c_str(), 2, nullptr, params, nullptr, nullptr, 0);
        std::fprintf(stderr, "-- plan of %s:\n",
                     q == &kTabQuery ? "the tab's query" : q == &kLateralQuery ? "the inlined lateral" : "the grouped query");
        for (int i = 0; i < PQntuples(r); ++i)
            std::fprintf(stderr, "   %s\n", PQgetvalue(r, i, 0));
        PQclear(r);
    }
    // Found complete by the next run, which then skips the generating.
    bvxbench::MarkGenerated(Host, kBenchDb);
    state = 1;
    return true;
}

void Run(benchmark::State &State, const std::string &Query)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    PGPtr c = Connect(host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    Exec(c.get(), "set enable_seqscan = off");
    const char *params[] = {"2026-03-01 00:00:00", "2026-04-01 00:00:00"};
    int rows = 0;
    for (auto _ : State) {
        PGresult *r = PQexecParams(c.get(), Query.c_str(), 2, nullptr, params, nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_TUPLES_OK) {
            State.SkipWithError(PQerrorMessage(c.get()));
            PQclear(r);
            return;
        }
        rows = PQntuples(r);
        PQclear(r);
    }
    State.counters["accounts"] = rows;
}

void BM_AccountBalances_TabQuery(benchmark::State &State) { Run(State, kTabQuery); }
void BM_AccountBalances_GroupedQuery(benchmark::State &State) { Run(State, kGroupedQuery); }
void BM_AccountBalances_InlinedLateral(benchmark::State &State) { Run(State, kLateralQuery); }

} // namespace

BENCHMARK(BM_AccountBalances_TabQuery)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AccountBalances_GroupedQuery)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AccountBalances_InlinedLateral)->Unit(benchmark::kMillisecond)->UseRealTime();

BVX_BENCH_GOAL("accounts tab balances, 500 accounts over 1M journal rows (100,000 quick)", "BM_AccountBalances_TabQuery",
               "BM_AccountBalances_GroupedQuery",
               "hand-written GROUP BY of the client's journal rows up to the month's end: the same four sums per account", 1.5);
