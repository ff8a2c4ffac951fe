// The month's usage operations for 100,000 services over the 1,000,000 rated calls of May 2026
// (20,000 services and 200,000 calls in the quick run):
// bvx_periodic.post_usage writing one operation of kind U per service with calls, against the
// hand-written INSERT ... SELECT ... GROUP BY of the same rows into the same table. The two are
// timed in turn in one case (the order swapped each round), each in a transaction rolled back,
// the table vacuumed after it; the goal is 1.5x as the median of the rounds' ratios. Outside the
// measure, in the first round: the routine's operations are the hand-written ones service by
// service, their totals are the ones worked out here from the generator, and a second run in
// the same transaction changes none and says so. The rows live in a database of their own
// (bvx_usage_bench, made from BROVIX_BENCH_DB).
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace bvxbench;

const char *kBenchDb = "bvx_usage_bench";

// The services, those of them with calls and the month's calls (g from 0 to Calls() - 2).
long Services() { return Sized(20000L, 100000L); }
long WithCalls() { return Services() - 1000; }
long Calls() { return Sized(200000L, 1000000L); }
std::string N(long V) { return std::to_string(V); }

// The generator with the run's sizes put in for :services, :with and :calls.
std::string Put(std::string Sql)
{
    for (const auto &[k, v] : {std::pair<std::string, long>{":services", Services()}, {":with", WithCalls()},
                               {":calls", Calls()}})
        for (size_t at; (at = Sql.find(k)) != std::string::npos;)
            Sql.replace(at, k.size(), N(v));
    return Sql;
}

// Call g (0..Calls() - 2) is of service 930000001 + (g * 7919) % WithCalls(), so that the last
// 1,000 services have none, lasts 1 + g % 600 seconds, is rated in whole minutes and costs 0.0137 a
// second, free when g % 5 = 0 (a fifth of the services have free calls only). Service 930000002
// has one more call on the month's last second, and one on each side of the month.
const char *kServices = R"(
insert into service_types (service_type_id, name, service_class, accounting_type) values (930000001, 'Связь', 'T', 'T');
insert into clients (client_id, code, name) values (930000001, 'USG-1', 'Связь за месяц');
insert into client_contracts (contract_id, client_id, ident, begin_dt) values (930000001, 930000001, 'Д-СВ', '2026-01-01');
insert into service_groups (service_group_id, contract_id, name, begin_dt, service_class)
select 930000000 + g, 930000001, 'Группа ' || g, '2026-01-01', 'T' from generate_series(1, 1000) g;
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency)
select 930000000 + n, 930000001 + n % 1000, 930000001, '2026-01-01', 'RUB' from generate_series(1, :services) n;
)";

const char *kCallsSelect = R"(
select 930000000000 + g, timestamp '2026-05-01' + (g * 2678000 / :calls) * interval '1 second',
       930000001 + (g * 7919) % :with, '4973' || lpad(((g * 7919) % :with)::text, 6, '0'), 'L',
       '89' || lpad(((g * 104729) % 1000000000)::text, 9, '0'), 1 + g % 600, 60 * (1 + g % 600 / 60),
       case when g % 5 = 0 then 0 else (1 + g % 600) * 0.0137 end, (1 + g % 600) * 0.0137, 'RUB', 'T', '2026-06-01'
  from generate_series(0::bigint, :calls - 2) g
)";

const char *kCallColumns = "(call_id, call_dt, service_id, wire, call_type, phone, value, rated_value, cost, full_cost, "
                           "currency, service_class, rated_dt)";

const char *kEdgeCalls = R"(
insert into billing_calls (call_id, call_dt, service_id, wire, call_type, phone, value, rated_value, cost, full_cost,
                           currency, service_class, rated_dt)
values (930001000001, '2026-04-30 23:59:59', 930000002, '4973000001', 'L', '89000000001', 45, 60, 0.5555, 0.5555, 'RUB', 'T', '2026-06-01'),
       (930001000002, '2026-05-31 23:59:59', 930000002, '4973000001', 'L', '89000000002', 45, 60, 0.5555, 0.5555, 'RUB', 'T', '2026-06-01'),
       (930001000003, '2026-06-01 00:00:00', 930000002, '4973000001', 'L', '89000000003', 45, 60, 0.5555, 0.5555, 'RUB', 'T', '2026-06-01');
)";

const std::string kRoutine = "select bvx_periodic.post_usage(timestamp '2026-05-01', null, null)";

const std::string kByHand = R"(
select c.service_id, round(sum(c.cost), 2) amount, sum(c.value) v, sum(c.rated_value) tv,
       coalesce(sum(c.rated_value) filter (where c.cost <> 0), 0) paid, count(*) n
  from billing_calls c
 where c.call_dt >= '2026-05-01' and c.call_dt < '2026-06-01'
 group by c.service_id)";

const std::string kHandWritten = "insert into soper (service_id, oper_dt, oper_kind, date_from, date_to, amount, value_sum, "
                                 "tvalue_sum, p_tvalue_sum, cnt_sum) "
                                 "select h.service_id, '2026-05-01', 'U', '2026-05-01', '2026-05-31', h.amount, h.v, "
                                 "h.tv, h.paid, h.n from (" + kByHand + ") h";

const std::string kMonthOpers = "from soper where oper_kind = 'U' and date_from = '2026-05-01' "
                                "and storno_of is null and storned_by is null";

const std::string kTotals = "select concat_ws('/', count(*), sum(amount), sum(value_sum), sum(tvalue_sum), "
                            "sum(p_tvalue_sum), sum(cnt_sum)) " + kMonthOpers;

// The routine's operations that differ from the hand-written ones, or are missing on either side.
const std::string kDiffering = "select count(*) from (select * " + kMonthOpers + ") o full join (" + kByHand
                               + ") h on h.service_id = o.service_id "
                                 "where (o.amount, o.value_sum, o.tvalue_sum, o.p_tvalue_sum, o.cnt_sum, o.oper_dt, o.date_to) "
                                 "is distinct from (h.amount, h.v, h.tv, h.paid, h.n, timestamp '2026-05-01', "
                                 "timestamp '2026-05-31')";

// The month's operations as the generator makes them, with exact integer sums: count, amount in
// kopecks (each service's cost summed in 1/10,000 and rounded half up once), seconds, rated
// seconds, rated seconds of paid calls, calls.
std::string ExpectedTotals()
{
    std::vector<int64_t> cost(WithCalls(), 0);
    int64_t value = 0, rated = 0, paid = 0, calls = 0;
    for (int64_t g = 0; g <= Calls() - 2; ++g) {
        const int64_t i = g * 7919 % WithCalls(), k = 1 + g % 600, r = 60 * (1 + g % 600 / 60);
        value += k;
        rated += r;
        if (g % 5 != 0) {
            cost[i] += k * 137;
            paid += r;
        }
        ++calls;
    }
    cost[1] += 5555; // the call on the month's last second
    value += 45;
    rated += 60;
    paid += 60;
    ++calls;
    int64_t kopecks = 0;
    for (const int64_t c : cost)
        kopecks += (c + 50) / 100;
    char line[160];
    std::snprintf(line, sizeof line, "%ld/%lld.%02lld/%lld/%lld/%lld/%lld", WithCalls(), static_cast<long long>(kopecks / 100),
                  static_cast<long long>(kopecks % 100), static_cast<long long>(value), static_cast<long long>(rated),
                  static_cast<long long>(paid), static_cast<long long>(calls));
    return line;
}

bool Prepare(QString &Host)
{
    static int state = 0; // 0 not tried, 1 ready, -1 failed
    QString db;
    if (!Target(Host, db))
        return false;
    if (state)
        return state > 0;
    state = -1;
    PGPtr c = BenchDatabase(Host, db, kBenchDb);
    if (Value(c.get(), "select to_regprocedure('bvx_periodic.post_usage(timestamp, bigint, bigint)') is not null") != "t") {
        std::fprintf(stderr, "usage_operations_bench: bvx_periodic.post_usage is not in %s\n", kBenchDb);
        return false;
    }
    const std::string calls = Value(c.get(), "select count(*) from billing_calls where call_id between 930000000000 "
                                             "and 930001000003");
    if (calls == "0") {
        std::fprintf(stderr, "usage_operations_bench: generating %ld calls of %ld services...\n", Calls(), Services());
        Exec(c.get(), "begin");
        // No key-check triggers for the load: its rows name the services made just here.
        Exec(c.get(), "set local session_replication_role = replica");
        Exec(c.get(), "set local maintenance_work_mem = '256MB'");
        Exec(c.get(), Put(kServices));
        // The month filled before it is attached, so that its indexes are built once instead of
        // row by row; made as bvx_billing.ensure_months makes it.
        if (Value(c.get(), "select to_regclass('brovix.billing_calls_p202605') is null") == "t") {
            Exec(c.get(), "create table brovix.billing_calls_p202605 "
                          "(like brovix.billing_calls including defaults including constraints)");
            Exec(c.get(), std::string("insert into brovix.billing_calls_p202605 ") + kCallColumns + Put(kCallsSelect));
            Exec(c.get(), "alter table brovix.billing_calls attach partition brovix.billing_calls_p202605 "
                          "for values from ('2026-05-01') to ('2026-06-01')");
        } else {
            Exec(c.get(), std::string("insert into billing_calls ") + kCallColumns + Put(kCallsSelect));
        }
        Exec(c.get(), kEdgeCalls);
        Exec(c.get(), "commit");
        Exec(c.get(), "analyze billing_calls");
        Exec(c.get(), "analyze services");
    } else if (calls != N(Calls() + 2)) {
        std::fprintf(stderr, "usage_operations_bench: %s holds %s of the bench's calls: drop it to have them made again\n",
                     kBenchDb, calls.c_str());
        return false;
    }
    MarkGenerated(Host, kBenchDb);
    if (Value(c.get(), "select count(*) " + kMonthOpers) != "0") {
        std::fprintf(stderr, "usage_operations_bench: %s already has usage operations of May 2026\n", kBenchDb);
        return false;
    }
    state = 1;
    return true;
}

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> V)
{
    std::sort(V.begin(), V.end());
    const size_t N = V.size();
    return N == 0 ? 0 : N % 2 ? V[N / 2] : (V[N / 2 - 1] + V[N / 2]) / 2;
}

// The first round's checks of the routine's operations, in its transaction; empty when all hold.
std::string CheckRows(PGconn *C, const std::string &Returned)
{
    static const std::string expected = ExpectedTotals();
    const std::string totals = Value(C, kTotals);
    if (totals != expected)
        return "the operations add up to " + totals + " instead of " + expected;
    if (Returned != N(WithCalls()))
        return "the routine says it wrote " + Returned + " operations of " + N(WithCalls());
    const std::string differing = Value(C, kDiffering);
    if (differing != "0")
        return differing + " operations differ from the hand-written ones";
    return {};
}

// Run again on what it has just written, before any statistics know of it; a run that has not
// ended within 30 seconds (ten times a first run) is a fault of its own.
std::string CheckSecondRun(PGconn *C)
{
    const std::string totals = Value(C, kTotals);
    Exec(C, "set local statement_timeout = '30s'");
    std::string again;
    try {
        again = Value(C, kRoutine);
    } catch (const std::exception &E) {
        // The server's message without the routine's statement it quotes.
        const std::string m = E.what();
        const size_t from = m.find("ERROR:") == std::string::npos ? 0 : m.find("ERROR:"), to = m.find('\n', from);
        return "a second run failed: " + m.substr(from, to == std::string::npos ? std::string::npos : to - from);
    }
    if (again != "0")
        return "a second run says it changed " + again + " operations";
    const std::string after = Value(C, kTotals);
    if (after != totals)
        return "after a second run the operations add up to " + after;
    return {};
}

// One side of a round, timed in its transaction; the checks (the routine's, first round only),
// the rollback and the vacuum stay out of the time. Wrong rows go to Fault, a second run's fault
// to Again.
double TimedSide(PGconn *C, const std::string &Work, bool Checked, std::string &Fault, std::string &Again)
{
    Exec(C, "begin");
    const auto t0 = Clock::now();
    const std::string returned = Value(C, Work);
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    const std::string made = Value(C, "select count(*) " + kMonthOpers);
    if (made != N(WithCalls()))
        Fault = "wrote " + made + " operations of " + N(WithCalls());
    else if (Checked)
        Fault = CheckRows(C, returned);
    if (Fault.empty() && Checked)
        Again = CheckSecondRun(C);
    Exec(C, "rollback");
    Exec(C, "vacuum soper");
    return s;
}

void BM_UsageOperations_MonthAgainstInsertSelect(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set or the bench database is not usable");
        return;
    }
    PGPtr c = Connect(host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    Exec(c.get(), "vacuum soper");
    std::vector<double> ours, theirs, ratios;
    std::string fault, again;
    for (auto _ : State) {
        const bool first = ours.empty(), routineFirst = ours.size() % 2 == 0;
        double o = 0, h = 0;
        if (!routineFirst)
            h = TimedSide(c.get(), kHandWritten, false, fault, again);
        if (fault.empty())
            o = TimedSide(c.get(), kRoutine, first, fault, again);
        if (fault.empty() && routineFirst)
            h = TimedSide(c.get(), kHandWritten, false, fault, again);
        if (!fault.empty()) {
            State.SkipWithError(fault.c_str());
            return;
        }
        State.SetIterationTime(o);
        ours.push_back(o);
        theirs.push_back(h);
        ratios.push_back(h > 0 ? o / h : 0);
    }
    std::fprintf(stderr, "usage_operations_bench: routine %.2f s, INSERT ... SELECT %.2f s, median ratio %.2fx (goal <= 1.5x)\n",
                 Median(ours), Median(theirs), Median(ratios));
    // The times stand, but a routine whose second run fails meets no goal.
    if (!again.empty()) {
        State.SkipWithError(again.c_str());
        return;
    }
    State.counters["routine_s"] = Median(ours);
    State.counters["by_hand_s"] = Median(theirs);
    State.counters["ratio"] = Median(ratios);
    State.counters["goal"] = 1.5;
}

} // namespace

BENCHMARK(BM_UsageOperations_MonthAgainstInsertSelect)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

BVX_BENCH_OWN_GOAL("usage operations of a month", "BM_UsageOperations_MonthAgainstInsertSelect",
                   "one INSERT ... SELECT ... GROUP BY of the same calls into soper, by hand", 1.5);
