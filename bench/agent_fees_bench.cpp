// The agency-fee count on a copy of the demo database (bvx_agent_fees_bench, made from
// BROVIX_BENCH_DB): 10,000 calls of the traffic group 2 in March 2027 counted at the agent plan
// of the tariff group 1, against the same count written by hand as one INSERT ... SELECT: each
// call's zone by the longest code of the plan's scheme, its row in force, the rounding and the
// price, into agency_fees with its indexes (goal: within 1.5 times). Both must write the same
// rows at the same costs. Each run is rolled back.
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

// The count by hand, for the demo's agent plan: the plan of the tariff group's service from its
// plan group; the zone of the longest code of the plan's scheme that begins the number (a link of
// the traffic group before a common one), the scheme's few codes joined with the calls at once;
// the plan's row of the zone in force at the call; the value rounded up to the row's length,
// priced per the plan's units and rounded to 4 places.
const std::string kByHand =
    "with plan as materialized (select ts.service_id, p.tariff_plan_id, p.zone_group_id, p.tariff_units_qty "
    "  from services ts join tariff_groups g on g.tariff_plan_group_id = ts.table_id "
    "  join tariff_plans p on p.tariff_plan_id = g.tariff_plan_id "
    "  where ts.service_group_id = 1 and ts.table_id is not null order by ts.service_id, g.begin_dt desc limit 1), "
    "codes as materialized (select pc.full_phone_code code, pc.phone_code_id, zpc.zone_id, "
    "  coalesce(zpc.service_group_id, 0) sg from plan join zones zz on zz.zone_group_id = plan.zone_group_id "
    "  join zones_phone_codes zpc on zpc.zone_id = zz.zone_id join phone_codes pc on pc.phone_code_id = zpc.phone_code_id "
    "  where coalesce(zpc.service_group_id, 0) in (0, 2)), "
    "zoned as (select distinct on (c.call_id) c.*, k.zone_id as k_zone, k.phone_code_id as k_code "
    "  from billing_calls c join services s on s.service_id = c.service_id "
    "  join codes k on left(c.phone, length(k.code)) = k.code "
    "  where s.service_group_id = 2 and c.call_dt >= '2027-03-01' and c.call_dt < '2027-04-01' "
    "  order by c.call_id, length(k.code) desc, k.sg desc) "
    "insert into agency_fees (call_dt, call_id, service_id, call_type, side, phone_code_id, phone, zone_id, sg_id, "
    "cost, value, tvalue, cost_out, cost_curr, wire, tr_service_id, tr_sg_id, cost_in, in_curr, ext_service_id, "
    "wire_ext, cost_ext, curr_out) "
    "select c.call_dt, c.call_id, plan.service_id, c.call_type, c.side, coalesce(c.phone_code_id, c.k_code), "
    "c.phone, coalesce(c.zone_id, c.k_zone), 1, round(v.rated * tt.qty_units / plan.tariff_units_qty, 4), c.value, "
    "v.rated, round(v.rated * tt.qty_units / plan.tariff_units_qty, 4), 'RUB', c.wire, c.service_id, 2, c.cost, "
    "c.currency, c.ext_service_id, c.wire_ext, c.cost_ext, c.curr_ext "
    "from zoned c cross join plan "
    "join tariff_tables tt on tt.tariff_plan_id = plan.tariff_plan_id and tt.zone_id = c.k_zone and tt.is_active = 1 "
    "  and tt.start_dt <= c.call_dt and (tt.end_dt is null or tt.end_dt > c.call_dt) "
    "cross join lateral (select case when tt.round_len > 0 then ceil(c.value / tt.round_len) * tt.round_len "
    "  else c.value end as rated) v";

// What either side wrote: rows, their costs and rated values, the tariff group's service.
const char *kWritten = "select concat_ws('/', count(*), sum(cost), sum(tvalue), min(service_id), max(service_id)) from agency_fees "
                       "where call_dt >= '2027-03-01' and tr_sg_id = 2";

// The generator's calls priced here: Moscow (even g) 1.20 a started minute, mobiles 3.00 a
// minute by the second (units of 60 s, rounded to 1 s).
std::string Expected()
{
    long long rated = 0, milli = 0; // cost in 1/10,000
    for (long g = 1; g <= kCalls; ++g) {
        const long v = 1 + g % 600;
        const long r = g % 2 == 0 ? (v + 59) / 60 * 60 : v;
        rated += r;
        // 1.20 * r / 60 = r / 50 exactly in 1/10,000: 200 * r; 3.00 * r / 60 = r / 20: 500 * r.
        milli += g % 2 == 0 ? 200LL * r : 500LL * r;
    }
    char out[96];
    std::snprintf(out, sizeof out, "%ld/%lld.%04lld/%lld/50/50", kCalls, milli / 10000, milli % 10000, rated);
    return out;
}

PGPtr Prepared(benchmark::State &State)
{
    QString host, db;
    if (!Target(host, db)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST not set");
        return nullptr;
    }
    PGPtr c = BenchDatabase(host, db, kBenchDb);
    Exec(c.get(), "call bvx_billing.ensure_months('billing_calls', '2027-03-01', '2027-03-31')");
    MarkGenerated(host, kBenchDb);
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

void BM_AgentFeesCount(benchmark::State &State)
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
        counted = Value(c.get(), kWritten);
        Exec(c.get(), "rollback");
    }
    std::fprintf(stderr, "agent_fees_bench: counted (rows/cost/rated) %s\n", counted.c_str());
    if (counted != Expected())
        State.SkipWithError(("the count wrote " + counted + " instead of " + Expected()).c_str());
}
BENCHMARK(BM_AgentFeesCount)->Unit(benchmark::kMillisecond)->Iterations(bvxbench::Sized(2, 5))->UseManualTime();

void BM_AgentFeesHandInsert(benchmark::State &State)
{
    PGPtr c = Prepared(State);
    if (!c)
        return;
    std::string written;
    for (auto _ : State) {
        Exec(c.get(), "begin");
        Exec(c.get(), kCallsSql);
        Analyzed(c.get());
        State.SetIterationTime(Timed(c.get(), kByHand));
        written = Value(c.get(), kWritten);
        Exec(c.get(), "rollback");
    }
    if (written != Expected())
        State.SkipWithError(("the insert by hand wrote " + written + " instead of " + Expected()).c_str());
}
BENCHMARK(BM_AgentFeesHandInsert)->Unit(benchmark::kMillisecond)->Iterations(bvxbench::Sized(2, 5))->UseManualTime();

} // namespace

BVX_BENCH_GOAL("agency-fee count of 10,000 calls", "BM_AgentFeesCount", "BM_AgentFeesHandInsert",
               "one INSERT ... SELECT by hand: the calls joined with the scheme's codes (longest wins), their rows, rounding and price, into agency_fees",
               1.5);
