// The agency-fee count on a copy of the demo database (bvx_agent_fees_bench, made from
// BROVIX_BENCH_DB): 10,000 calls of the traffic group 2 in March 2027 counted at the agent plan
// of the tariff group 1, against the bare rating of the same calls by bvx_tariff.rate, which the
// count uses (goal: the whole count, with its writes, within 1.5 times). Each run is rolled back.
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"

#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

const char *kBenchDb = "bvx_agent_fees_bench";
const long kCalls = 10000;

using namespace bvxbench;

// Half the calls to Moscow, half to mobiles, spread over the month, 1 to 600 s.
const std::string kCallsSql =
    "insert into billing_calls (call_dt, service_id, wire, call_type, phone, value, cost, currency) "
    "select timestamp '2027-03-01' + ((g * 104729) % 2678400) * interval '1 second', 51, '74957001001', 'L', "
    "case when g % 2 = 0 then '7495' else '7916' end || lpad((g % 10000000)::text, 7, '0'), 1 + g % 600, 1, 'RUB' "
    "from generate_series(1::bigint, " + std::to_string(kCalls) + ") g";

PGPtr Prepared(benchmark::State &State)
{
    QString host, db;
    if (!Target(host, db)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST not set");
        return nullptr;
    }
    PGPtr c = BenchDatabase(host, db, kBenchDb);
    Exec(c.get(), "call bvx_billing.ensure_months('billing_calls', '2027-03-01', '2027-03-31')");
    // The count checks the right of its caller; the owner holds it.
    Exec(c.get(), "set role brovix_owner");
    return c;
}

// The month's partition belongs to the session's own user, who made it: analysed as the owner
// role it would be skipped and the plans would read the calls as a handful of rows.
void Analyzed(PGconn *C)
{
    Exec(C, "reset role");
    Exec(C, "analyze billing_calls");
    Exec(C, "set role brovix_owner");
}

double Timed(PGconn *C, const std::string &Sql)
{
    const auto t0 = std::chrono::steady_clock::now();
    Exec(C, Sql);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_AgentFeesCount10k(benchmark::State &State)
{
    PGPtr c = Prepared(State);
    if (!c)
        return;
    std::string counted;
    for (auto _ : State) {
        Exec(c.get(), "begin");
        Exec(c.get(), kCallsSql);
        Analyzed(c.get());
        State.SetIterationTime(Timed(c.get(), "call t_count_agent_fees(1, '2027-03-01', '2027-03-31', 'RUB', 1, 2)"));
        counted = Value(c.get(), "select count(*) from agency_fees where call_dt >= '2027-03-01' and tr_sg_id = 2");
        Exec(c.get(), "rollback");
    }
    std::fprintf(stderr, "agent_fees_bench: %s of %ld calls counted\n", counted.c_str(), kCalls);
    if (counted != std::to_string(kCalls))
        State.SkipWithError("not every call was counted");
}
BENCHMARK(BM_AgentFeesCount10k)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void BM_AgentFeesBareRating10k(benchmark::State &State)
{
    PGPtr c = Prepared(State);
    if (!c)
        return;
    for (auto _ : State) {
        Exec(c.get(), "begin");
        Exec(c.get(), kCallsSql);
        Analyzed(c.get());
        State.SetIterationTime(Timed(c.get(), "select count(r.cost) from bvx_tariff.rate(array("
                                              "select row(b.call_id, 4301, b.phone, b.call_dt, b.value, 0, 2)"
                                              "::bvx_tariff.rate_input from billing_calls b where b.service_id = 51 "
                                              "and b.call_dt >= '2027-03-01' and b.call_dt < '2027-04-01')) r"));
        Exec(c.get(), "rollback");
    }
}
BENCHMARK(BM_AgentFeesBareRating10k)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

} // namespace

BVX_BENCH_GOAL("agency-fee count of 10,000 calls", "BM_AgentFeesCount10k", "BM_AgentFeesBareRating10k", "", 1.5);
