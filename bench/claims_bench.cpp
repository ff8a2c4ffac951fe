// Claims for 10,000 debtors (5,000 quick) in one piece of work (one claim per contract with its
// text, debt bills and creation row, through the routine the finance program calls) against the
// same rows written by bare set-based INSERTs; the goal is 2x. Each run's claims are removed outside the
// timing. The clients live in a database of their own (bvx_claims_bench, made from BROVIX_BENCH_DB).
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"

#include "payments/data/claims.h"

#include "base/ora_connection.h"

#include <libpq-fe.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace {

// Both benchmarks start with Prepare, which on the first call fills the database with one
// contract, one account and one bill per debtor unless they are already there. Each pass then
// deletes the earlier claims with the clock stopped and creates them anew with it running, in one
// case through TClaims and in the other through plain SQL. All rows hang on client ids counted up
// from 930000001, and the cleaning and the reference statements select by that range.
const char *kBenchDb = "bvx_claims_bench";
const char *kCode = "CLB-";
// The id ranges in Clean and in the bare INSERTs end at 930010000, so a size above 10,000 would
// leave debtors outside them.
const int kDebtors = bvxbench::Sized(5000, 10000);

using namespace bvxbench;

bool Prepare(QString &Host)
{
    static std::mutex m;
    // 0 is not tried, 1 is ready, -1 is failed.
    static int state = 0;
    std::lock_guard<std::mutex> lock(m);
    QString db;
    // Asked before the state is looked at, because every caller needs its own Host filled in, even
    // when the rows are ready.
    if (!bvxbench::Target(Host, db))
        return false;
    if (state)
        return state > 0;
    // Marked as failed until the end is reached, so that leaving early makes later calls return
    // false instead of generating again.
    state = -1;
    PGPtr c = BenchDatabase(Host, db, kBenchDb);
    // Counting the clients is enough to judge the other tables too, since all generated rows are
    // committed in one transaction.
    if (Scalar(c.get(), std::string("select count(*) from clients where code like '") + kCode + "%'") != std::to_string(kDebtors)) {
        std::fprintf(stderr, "claims_bench: generating %d debtors...\n", kDebtors);
        const std::string n = std::to_string(kDebtors);
        Exec(c.get(), "begin");
        Exec(c.get(), "set role brovix_owner");
        // The dictionary rows may exist already, hence "on conflict do nothing"; the rows below
        // use their keys.
        Exec(c.get(), "insert into currencies (currency, name) values ('RUB', 'Рубль') on conflict do nothing");
        Exec(c.get(), "insert into account_cats (account_cat, name) values ('D', 'Дебетовый') on conflict do nothing");
        Exec(c.get(), "insert into doc_types (doc_type_id, name) values (920000201, 'Счёт (bench)') on conflict do nothing");
        Exec(c.get(), "insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing");
        Exec(c.get(), std::string("insert into clients (client_id, code, name) select 930000000 + g, '") + kCode
                          + "' || g, 'Должник ' || g from generate_series(1, " + n + ") g");
        // One number serves as client, contract, service group and account id: debtor 7 has
        // 930000007 in all four, so no insert has to look up a key.
        Exec(c.get(), "insert into client_contracts (contract_id, client_id, ident, begin_dt) "
                      "select 930000000 + g, 930000000 + g, 'Д-' || g, timestamp '2025-01-01' from generate_series(1, " + n + ") g");
        Exec(c.get(), "insert into service_groups (service_group_id, contract_id, name) "
                      "select 930000000 + g, 930000000 + g, 'bench' from generate_series(1, " + n + ") g");
        Exec(c.get(), "insert into accounts (account_id, client_id, contract_id, account_cat, name, currency) "
                      "select 930000000 + g, 930000000 + g, 930000000 + g, 'D', 'ЛС-' || g, 'RUB' from generate_series(1, " + n + ") g");
        // The sums run from 100 to 149: debtor 7 is billed 107, debtor 50 is billed 100.
        Exec(c.get(), "insert into bills (client_id, contract_id, service_group_id, doc_type_id, begin_date, end_date, bill_date, "
                      "total_sum, nds_sum, currency, account_id, bill_number) "
                      "select 930000000 + g, 930000000 + g, 930000000 + g, 920000201, timestamp '2026-11-01', "
                      "timestamp '2026-11-30', timestamp '2026-12-01', 100 + g % 50, 0, 'RUB', 930000000 + g, 'CLB-' || g "
                      "from generate_series(1, " + n + ") g");
        Exec(c.get(), "reset role");
        Exec(c.get(), "commit");
    }
    // Done also when the rows were found, so that the planner has statistics in either case.
    for (const char *t : {"clients", "client_contracts", "bills", "accounts", "client_claims", "claims_bills", "claims_history"})
        Exec(c.get(), std::string("analyze brovix.") + t);
    // Found complete by the next run, which then skips the generating.
    bvxbench::MarkGenerated(Host, kBenchDb);
    state = 1;
    return true;
}

void Clean(PGconn *C)
{
    Exec(C, "delete from brovix.client_claims where client_id between 930000001 and 930010000");
}

// The same day as the literal in the reference INSERT, and later than the bills' date of 1
// December; change both together.
const QDateTime kOn(QDate(2026, 12, 20), QTime(0, 0));

void BM_Claims_Debtors(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    bvxbench::App();
    auto db = std::make_unique<TbvxOraConnection>();
    db->SetDatabase(host + u'/' + QString::fromLatin1(kBenchDb));
    db->SetLoginPrompt(lmNone);
    db->Connect();
    PGPtr c = Connect(host, kBenchDb);
    QList<qint64> ids;
    for (qint64 i = 1; i <= kDebtors; ++i)
        ids << 930000000 + i;
    qsizetype made = 0;
    for (auto _ : State) {
        State.PauseTiming();
        Clean(c.get());
        State.ResumeTiming();
        made = TClaims::CreateClaims(db.get(), ids, kOn, ctClaim, cmContract).size();
    }
    Clean(c.get());
    State.counters["claims"] = double(made);
    // A run that made fewer or more claims is reported as an error, so its time does not pass for
    // a result.
    if (made != kDebtors)
        State.SkipWithError("not one claim per debtor");
}

// The same claims, their debt bills and creation rows by three bare INSERTs in one transaction.
void BM_Claims_SetBasedInsert(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    PGPtr c = Connect(host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    for (auto _ : State) {
        State.PauseTiming();
        Clean(c.get());
        State.ResumeTiming();
        Exec(c.get(), "begin");
        // Grouping by contract and currency gives one claim per debtor here, as each contract has
        // a single bill.
        Exec(c.get(), "insert into client_claims (client_id, claim_date, claim_type_id, claim_mode, contract_id, contract_date, "
                      "contract_currency, claim_sum, contract_names, text) "
                      "select b.client_id, timestamp '2026-12-20', 0, 0, b.contract_id, cc.begin_dt::date, b.currency, "
                      "sum(b.total_sum - b.payed_sum), cc.ident, 'Задолженность ' || sum(b.total_sum - b.payed_sum) "
                      "from bills b join client_contracts cc on cc.contract_id = b.contract_id "
                      "where b.client_id between 930000001 and 930010000 and b.total_sum > b.payed_sum "
                      "group by b.client_id, b.contract_id, cc.begin_dt, b.currency, cc.ident");
        // The new claim ids are found again by contract and currency, the same keys the claims
        // were grouped by.
        Exec(c.get(), "insert into claims_bills (claim_id, bill_id) select cl.claim_id, b.bill_id from client_claims cl "
                      "join bills b on b.contract_id = cl.contract_id and b.currency = cl.contract_currency "
                      "where cl.client_id between 930000001 and 930010000");
        Exec(c.get(), "insert into claims_history (claim_id, type) select claim_id, 0 from client_claims "
                      "where client_id between 930000001 and 930010000");
        Exec(c.get(), "commit");
    }
    Clean(c.get());
}

} // namespace

// Real time is measured because the server does much of the work, and the client's CPU time would
// not show it.
BENCHMARK(BM_Claims_Debtors)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Claims_SetBasedInsert)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BVX_BENCH_GOAL("claims for 10,000 debtors (5,000 quick)", "BM_Claims_Debtors", "BM_Claims_SetBasedInsert",
               "three bare set-based INSERTs of the same claims, their debt bills and creation rows in one transaction", 2.0);
