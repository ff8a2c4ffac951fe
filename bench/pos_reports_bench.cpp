// The finance program's reports over all clients on a database of their own (bvx_pos_reports_bench,
// made from BROVIX_BENCH_DB): 100,000 clients with one account each and 1,000,000 journal rows,
// and 1,000,000 payments over a year (a tenth of each quick).
// - The balances report of a month against one hand-written GROUP BY of the journal by client
//   and currency (goal: 1.5x at most).
// - The payments report of one month against the select of the same rows and joins without the
//   report's contract lookup and filters (goal: 1.5x at most).
// The rows are generated once, the journal's and the payments' triggers off meanwhile.
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"

#include <libpq-fe.h>

#include <cstdio>
#include <string>

#include <unistd.h>

namespace {

// Times two report functions in PostgreSQL, each against a query written by hand over the same
// generated rows. Prepare fills the database on the first call, refreshes the planner's statistics
// and prints the four plans; its static state lets later calls return early. Run then opens a
// connection of its own and repeats one query inside the timed loop, so neither loading nor
// connecting is measured. The dates in the query strings and those of the generated rows depend on
// each other: moving one without the other changes how many rows a query has to handle.
const char *kBenchDb = "bvx_pos_reports_bench";
const long kClients = bvxbench::Sized(10000L, 100000L);
// Journal rows, and as many payments.
const long kRows = bvxbench::Sized(100000L, 1000000L);

using bvxbench::Connect;
using bvxbench::Exec;
using bvxbench::PGPtr;
using bvxbench::Scalar;

const std::string kBalances = "select * from bvx_client_reports.client_balances('2026-03-01', '2026-04-01', 0, 0, null, null, "
                              "null, null)";
// The first sum is the balance before March, the second the balance at its end, so the second
// includes the first. An account's generated operations lie 36 days apart from 1 June 2025:
// numbers 1 to 8 (the last on 8 February 2026) enter both sums, number 9 on 16 March only the
// second, and number 10 on 21 April neither. The coalesce gives 0 where no row passes the filter.
const std::string kBalancesByHand = R"(
select a.client_id, a.currency,
       coalesce(sum(j.amount) filter (where j.oper_dt < '2026-03-01'), 0),
       coalesce(sum(j.amount), 0)
  from joper j join accounts a on a.account_id = j.account_id
 where j.oper_dt < '2026-04-01'
 group by a.client_id, a.currency)";

const std::string kPayments = "select * from bvx_payment_reports.payments('2026-03-01', '2026-04-01', 0, null, null, null)";
// The upper bound is exclusive, so a payment at midnight on 1 April belongs to the next month. The
// left joins keep a payment that has no matching account, operator, contract or type; inner joins
// would drop it and shrink the work the report is measured against.
const std::string kPaymentsPlain = R"(
select p.payment_doc_id, c.client_id, c.code, c.name, c.state_id, a.contract_id, cc.ident, p.account_id, a.name, o.name,
       a.company_info_id, p.payment_dt, p.create_dt, p.currency, p.payment_sum, p.nds_sum, p.payment_sum + p.nds_sum,
       p.rest_payment_sum, p.name, p.payment_type, pt.name, p.owner, p.payment_in_dt, p.cancel_dt, p.cancel_doc,
       p.cancel_user_id, p.payment_code, p.is_advance
  from payment_docs p
  join clients c on c.client_id = p.client_id
  left join accounts a on a.account_id = p.account_id
  left join operators o on o.oper_code = a.oper_code
  left join client_contracts cc on cc.contract_id = a.contract_id
  left join payment_types pt on pt.payment_type = p.payment_type
 where p.payment_dt >= '2026-03-01' and p.payment_dt < '2026-04-01')";

bool Prepare(QString &Host)
{
    static int state = 0; // 0 not tried, 1 ready, -1 failed
    QString db;
    // Target runs before the state is looked at because each caller passes an empty Host, which
    // has to be filled even when the data is ready.
    if (!bvxbench::Target(Host, db))
        return false;
    if (state)
        return state > 0;
    // Set before the work starts: if a step below leaves by an exception, the state stays -1 and
    // later calls return false instead of loading again.
    state = -1;
    PGPtr c = bvxbench::BenchDatabase(Host, db, kBenchDb);
    // Counting the clients also tells whether the journal and the payments were loaded, since all
    // of them are committed in one transaction. The count comes back as text, hence the comparison
    // with a string.
    if (Scalar(c.get(), "select count(*) from clients where code like 'PR-%'") != std::to_string(kClients)) {
        std::fprintf(stderr, "pos_reports_bench: generating %ld clients, %ld operations and payments...\n", kClients, kRows);
        const std::string clients = std::to_string(kClients), rows = std::to_string(kRows - 1);
        Exec(c.get(), "begin");
        Exec(c.get(), "set role brovix_owner");
        Exec(c.get(), "insert into currencies (currency, name) values ('RUB', 'Рубль') on conflict do nothing");
        Exec(c.get(), "insert into account_cats (account_cat, name) values ('D', 'Дебетовый') on conflict do nothing");
        Exec(c.get(), "insert into payment_types (payment_type, name) values ('n', 'Наличные') on conflict do nothing");
        // The change history and marks of clients and contracts are the cards' business, not the rows'.
        Exec(c.get(), "alter table clients disable trigger user");
        Exec(c.get(), "alter table client_contracts disable trigger user");
        Exec(c.get(), "alter table accounts disable trigger user");
        // Client, contract and account share one number, 800000000 + g, so the inserts further
        // down can compute an account's client without a join.
        Exec(c.get(), "insert into clients (client_id, code, name, begin_dt) select 800000000 + g, 'PR-' || g, 'Клиент ' || g, "
                      "date '2020-01-01' from generate_series(1, " + clients + ") g on conflict do nothing");
        Exec(c.get(), "insert into client_contracts (contract_id, client_id, ident, begin_dt) select 800000000 + g, 800000000 + g, "
                      "'Д-' || g, date '2020-01-01' from generate_series(1, " + clients + ") g on conflict do nothing");
        Exec(c.get(), "insert into accounts (account_id, client_id, contract_id, account_cat, name, currency) select 800000000 + g, "
                      "800000000 + g, 800000000 + g, 'D', 'ПР-' || g, 'RUB' from generate_series(1, " + clients + ") g "
                      "on conflict do nothing");
        // Switching triggers is transactional in PostgreSQL, so a load that is rolled back also
        // leaves them as they were.
        Exec(c.get(), "alter table clients enable trigger user");
        Exec(c.get(), "alter table client_contracts enable trigger user");
        Exec(c.get(), "alter table accounts enable trigger user");
        // In the rows below every third g gets a positive amount of 150 and some cents, the others
        // a negative one of 10 and some: g = 99 gives 150.02, g = 100 gives -10.11. Both client
        // counts leave a remainder of 1 when divided by 3, so an account's ten rows mix the two
        // kinds.
        Exec(c.get(), "alter table joper disable trigger user");
        // Ten operations per account, 36 days apart.
        Exec(c.get(), "insert into joper (account_id, oper_type, oper_dt, amount, qty_sum) "
                      "select 800000001 + g % " + clients + ", 'P', timestamp '2025-06-01' + (g / " + clients
                          + ") * interval '36 days', v, v from generate_series(0, " + rows + ") g, "
                      "lateral (select case when g % 3 = 0 then 150 + (g % 97) / 100.0 else -(10 + (g % 89) / 100.0) end v) x");
        Exec(c.get(), "alter table joper enable trigger user");
        Exec(c.get(), "alter table payment_docs disable trigger user");
        // A year of payments (31,000,000 seconds), evenly.
        const std::string step = std::to_string(31000000L / kRows);
        // At full size the step is 31 seconds, so the rows reach from 1 September 2025 to late
        // August 2026 and March holds 86,400 of them (2,678,400 seconds / 31). The quick run steps
        // 310 seconds and gets 8,640.
        Exec(c.get(), "insert into payment_docs (account_id, client_id, payment_dt, payment_sum, nds_sum, currency, payment_type, "
                      "rest_payment_sum, create_dt) "
                      "select 800000001 + g % " + clients + ", 800000001 + g % " + clients + ", timestamp '2025-09-01' + g * interval '"
                          + step + " seconds', 100 + g % 50, 0, 'RUB', 'n', g % 7, timestamp '2025-09-01' + g * interval '"
                          + step + " seconds' from generate_series(0, " + rows + ") g");
        Exec(c.get(), "alter table payment_docs enable trigger user");
        Exec(c.get(), "reset role");
        Exec(c.get(), "commit");
        // The plain select filters on a range of payment_dt, which this index can serve. Built
        // after the load, it is filled in one pass instead of row by row.
        Exec(c.get(), "create index if not exists payment_docs_payment_dt_ix on payment_docs (payment_dt)");
    }
    // VACUUM cannot run inside a transaction block, so it has to stay after the commit.
    Exec(c.get(), "vacuum analyze brovix.joper");
    Exec(c.get(), "vacuum analyze brovix.payment_docs");
    Exec(c.get(), "analyze brovix.accounts");
    Exec(c.get(), "analyze brovix.clients");
    Exec(c.get(), "analyze brovix.client_contracts");
    // EXPLAIN ANALYZE really executes each query, so this also reads the data once before the
    // timing starts. The plans go to stderr, apart from the results on stdout. A failed query
    // yields no rows here and prints only the heading.
    for (const std::string *q : {&kBalances, &kBalancesByHand, &kPayments, &kPaymentsPlain}) {
        const std::string explain = "explain (analyze, costs off, timing off) " + *q;
        PGresult *r = PQexec(c.get(), explain.c_str());
        std::fprintf(stderr, "-- plan:\n");
        for (int i = 0; i < PQntuples(r); ++i)
            std::fprintf(stderr, "   %s\n", PQgetvalue(r, i, 0));
        PQclear(r);
    }
    // Found complete by the next run, which then skips the generating.
    bvxbench::MarkGenerated(Host, kBenchDb);
    state = 1;
    return true;
}

// The library may call a benchmark several times while it settles on an iteration count, so
// Prepare has to be cheap when repeated. PQexec collects the whole result in the client, so the
// time includes transferring the rows.
void Run(benchmark::State &State, const std::string &Query)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    PGPtr c = Connect(host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    int rows = 0;
    for (auto _ : State) {
        PGresult *r = PQexec(c.get(), Query.c_str());
        // SkipWithError does not leave the loop by itself, hence the return; the result is freed
        // first because PQclear is needed for failed results too.
        if (PQresultStatus(r) != PGRES_TUPLES_OK) {
            State.SkipWithError(PQerrorMessage(c.get()));
            PQclear(r);
            return;
        }
        rows = PQntuples(r);
        PQclear(r);
    }
    State.counters["rows"] = rows;
}

void BM_PosReports_BalancesOfAllClients(benchmark::State &State) { Run(State, kBalances); }
void BM_PosReports_BalancesGroupByHand(benchmark::State &State) { Run(State, kBalancesByHand); }
void BM_PosReports_PaymentsOfAMonth(benchmark::State &State) { Run(State, kPayments); }
void BM_PosReports_PaymentsPlainSelect(benchmark::State &State) { Run(State, kPaymentsPlain); }

} // namespace

// Real time is used because the work is done in the server process, which this process's CPU time
// would not show.
BENCHMARK(BM_PosReports_BalancesOfAllClients)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PosReports_BalancesGroupByHand)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PosReports_PaymentsOfAMonth)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PosReports_PaymentsPlainSelect)->Unit(benchmark::kMillisecond)->UseRealTime();

// The benchmark names are plain strings, so renaming a function above has to be repeated here by
// hand. With 1.5, a hand-written query of 200 ms allows the report 300 ms.
BVX_BENCH_GOAL("balances of 100,000 clients (10,000 quick)", "BM_PosReports_BalancesOfAllClients", "BM_PosReports_BalancesGroupByHand",
               "hand-written GROUP BY of the journal joined to the accounts, by client and currency", 1.5);
BVX_BENCH_GOAL("payments of a month of 1,000,000 (100,000 quick)", "BM_PosReports_PaymentsOfAMonth", "BM_PosReports_PaymentsPlainSelect",
               "hand-written select of the month's payments with their client, account, contract and type joined", 1.5);
