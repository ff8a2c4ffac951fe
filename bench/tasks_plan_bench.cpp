// Planning background tasks: update_task over 10,000 tasks (1,000 quick) of three schedule rows
// each (daily on working days, monthly, weekly with a stop day), against the same loop of bare
// updates that take the earliest start; and the due-task count of the worker's ping over 100,000
// tasks (20,000 quick) with its partial index, against the bare count. Both sides run on the
// server in one block each. The machine is shared: each figure is the median of several
// alternating repetitions. The tasks live in a database of their own (bvx_tasks_bench, made from
// BROVIX_BENCH_DB), put in by each case and taken out at its end.
#include <benchmark/benchmark.h>

#include "bench_goals.h"
#include "bench_libpq.h"
#include "bench_target.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using namespace bvxbench;
using Clock = std::chrono::steady_clock;

const char *kBenchDb = "bvx_tasks_bench";
// The quick size comes first, then the full one. The names given to BVX_BENCH_OWN_GOAL below
// repeat these numbers as text and have to be changed with them.
const int kScheduled = Sized(1000, 10000), kQueued = Sized(20000, 100000);

// Wall time seen by the client, with the round trip included. Callers send a whole loop as one
// block, so that a single trip is spread over many operations.
double Seconds(PGconn *C, const std::string &Sql)
{
    const auto t0 = Clock::now();
    Exec(C, Sql);
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Takes a copy because it sorts. An odd count gives the middle value, an even one the mean of the
// middle two: 4, 1, 2, 3 gives 2.5. An empty list gives 0.
double Median(std::vector<double> V)
{
    std::sort(V.begin(), V.end());
    return V.empty() ? 0 : V.size() % 2 ? V[V.size() / 2] : (V[V.size() / 2 - 1] + V[V.size() / 2]) / 2;
}

// Runs both sides one after the other Times times; the medians of each side and of the ratios.
void Alternate(int Times, const std::function<double()> &Ours, const std::function<double()> &Bare, double &OursMedian,
               double &BareMedian, double &RatioMedian)
{
    std::vector<double> ours, bare, ratios;
    for (int i = 0; i < Times; ++i) {
        ours.push_back(Ours());
        bare.push_back(Bare());
        // The ratio is taken within a repetition, so load that slows both halves cancels out. Its
        // median can differ from the ratio of the medians: 10, 30, 20 against 10, 10, 20 gives
        // ratios 1, 3, 1 and a median of 1, while the medians 20 and 10 would give 2.
        ratios.push_back(bare.back() > 0 ? ours.back() / bare.back() : 0);
    }
    OursMedian = Median(ours);
    BareMedian = Median(bare);
    RatioMedian = Median(ratios);
}

// Takes seconds and shows milliseconds. The verdict rests on the median ratio passed in, which
// need not equal Ours divided by Bare.
void Report(benchmark::State &State, const char *Name, double Goal, double Ours, double Bare, double Ratio)
{
    const double ratio = Ratio;
    State.counters["ours_ms"] = 1000 * Ours;
    State.counters["bare_ms"] = 1000 * Bare;
    State.counters["ratio"] = ratio;
    State.counters["goal"] = Goal;
    std::fprintf(stderr, "%s: median %.1f ms against %.1f ms, median ratio %.2f (goal %.1f)%s\n", Name, 1000 * Ours,
                 1000 * Bare, ratio,
                 Goal, ratio <= Goal ? "" : " -- over the goal");
}

// Returns null after marking the benchmark as skipped, so callers must return at once on null.
// Otherwise the queue holds exactly Tasks rows.
PGPtr Prepare(benchmark::State &State, int Tasks)
{
    QString host, db;
    if (!Target(host, db)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST not set");
        return nullptr;
    }
    PGPtr c = BenchDatabase(host, db, kBenchDb);
    MarkGenerated(host, kBenchDb);
    // Removes tasks an interrupted run may have left, which would repeat the ids inserted below;
    // cascade also empties the tables that refer to the queue.
    Exec(c.get(), "truncate win_srv_queue cascade");
    Exec(c.get(), "insert into day_groups (day_group_id, name, weekdays) values (990001, 'Будни (тест)', 62) "
                  "on conflict do nothing");
    // Queue times run from one day ago to 98 days ahead. Remainders 0 and 1 of g % 100 are already
    // due, so 100,000 tasks hold 2,000 due ones, and the count has to pick a small share of the
    // waiting rows.
    Exec(c.get(), "insert into win_srv_queue (win_srv_queue_id, name, queue_type, queue_dt, process_state, process_dt) "
                  "select 500000000 + g, 'Задание ' || g, 'single_report', "
                  "localtimestamp(0) + (g % 100 - 1) * interval '1 day', 'waiting', "
                  "case when g % 2 = 0 then localtimestamp(0) - interval '1 hour' end "
                  "from generate_series(1, " + std::to_string(Tasks) + ") g");
    return c;
}

void BM_TasksUpdateTask(benchmark::State &state)
{
    PGPtr c = Prepare(state, kScheduled);
    if (!c)
        return;
    // The three rows of a task share one start: id 500000001 leaves 201 after division by 300 and
    // starts on 2026-07-21 06:00. The casts in the first row of values give the stop and group
    // columns their types for the nulls.
    Exec(c.get(), "insert into win_srv_queue_schedule (win_srv_queue_id, start_dt, stop_dt, period, day_group_id) "
                  "select q.win_srv_queue_id, timestamp '2026-01-01 06:00' + (q.win_srv_queue_id % 300) * interval '1 day', "
                  "v.stop, v.period, v.grp from win_srv_queue q cross join (values "
                  "(null::timestamp, 'DD', 990001::bigint), (null, 'MM', null), (timestamp '2030-12-31', 'W', null)) "
                  "as v(stop, period, grp)");
    // Fresh statistics for the rows just loaded, so that neither side is planned on figures of an
    // empty table.
    Exec(c.get(), "analyze win_srv_queue; analyze win_srv_queue_schedule");
    for (auto _ : state) {
        double ours = 0, bare = 0, ratio = 0;
        // Each repetition updates the same rows again and leaves dead versions behind; alternating
        // the sides keeps that growth from falling on one of them alone. The counts 3 and 7 are
        // odd, so the median is a measured value.
        Alternate(
            Sized(3, 7),
            [&] {
                return Seconds(c.get(), "do $$ declare r record; begin for r in select win_srv_queue_id from win_srv_queue "
                                        "loop call bvx_win_srv_queue.update_task(r.win_srv_queue_id); end loop; end $$");
            },
            [&] {
                return Seconds(c.get(), "do $$ declare r record; begin for r in select win_srv_queue_id from win_srv_queue loop "
                                        "update win_srv_queue set process_state = 'waiting', queue_dt = "
                                        "(select min(s.start_dt) from win_srv_queue_schedule s "
                                        "where s.win_srv_queue_id = r.win_srv_queue_id) "
                                        "where win_srv_queue_id = r.win_srv_queue_id; end loop; end $$");
            },
            ours, bare, ratio);
        Report(state, "update_task, tasks x 3 schedule rows", 2.0, ours, bare, ratio);
    }
    // The database is kept between runs, so the tasks have to be taken out here.
    Exec(c.get(), "truncate win_srv_queue cascade");
}

void BM_TasksDueSelect(benchmark::State &state)
{
    PGPtr c = Prepare(state, kQueued);
    if (!c)
        return;
    Exec(c.get(), "analyze win_srv_queue");
    for (auto _ : state) {
        double ours = 0, bare = 0, ratio = 0;
        Alternate(
            Sized(3, 5),
            [&] {
                // 500 calls make one sample, so the round trip and the start of the block weigh
                // little. The bare side must use the same count, or the ratio means nothing.
                return Seconds(c.get(), "do $$ declare r record; begin for i in 1..500 loop "
                                        "r := bvx_win_srv_queue.ping(); end loop; end $$");
            },
            [&] {
                // localtimestamp stays fixed within a transaction, so all 500 passes of this block
                // compare with the same moment.
                return Seconds(c.get(), "do $$ declare n bigint; begin for i in 1..500 loop "
                                        "select count(*) into n from win_srv_queue where process_state = 'waiting' "
                                        "and is_enabled = 1 and queue_dt <= localtimestamp(0); end loop; end $$");
            },
            ours, bare, ratio);
        Report(state, "due tasks of the ping", 2.0, ours, bare, ratio);
    }
    Exec(c.get(), "truncate win_srv_queue cascade");
}

// One iteration is enough because Alternate repeats inside it; more would run the whole series
// again and overwrite the counters.
BENCHMARK(BM_TasksUpdateTask)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TasksDueSelect)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BVX_BENCH_OWN_GOAL("task planning, 10,000 tasks x 3 schedule rows (1,000 quick)", "BM_TasksUpdateTask",
                   "the same loop on the server of bare updates that take each task's earliest start", 2.0);
BVX_BENCH_OWN_GOAL("due tasks of the worker's ping, 100,000 tasks (20,000 quick)", "BM_TasksDueSelect",
                   "the same loop on the server of the bare count of due tasks", 2.0);
