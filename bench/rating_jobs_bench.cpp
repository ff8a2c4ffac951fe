// The rating jobs on a generated database (bvx_rating_bench, made from BROVIX_BENCH_DB with the
// demo data): 10,000 resources of one source, each with a service of its own, rated by 50 plans
// over 5,000 destination codes. Each case measures the job and its reference side by side, in
// the job's real form (sessions at the top level, each batch committed), and leaves the database
// as generated:
// The sizes are those of the full run; the quick run rates 120,000 records (UNKNOWN 60,000: a
// batch at least for each of 8 sessions) and loads a file of 50,000 lines.
//  * BILLING of 1,000,000 staged records, REBILL of as many calls after a change of every plan's
//    prices and UNKNOWN of 300,000 records whose resources arrived, each in N sessions (1, 2, 4
//    and the machine's cores up to 8) against the bare write of the same rows (an INSERT ...
//    SELECT of the priced rows into the same partitions and indexes, or an UPDATE of the same
//    columns) in N sessions split the same way (goal: within 1.5 times); from two sessions on,
//    the job's speed-up over its one-session run against the bare write's over its own (goal: at
//    least 0.8 of it). The four runs of an N are timed side by side in one iteration.
//  Each checks that the records were rated once, a second run changes nothing and the rated
//  costs add up to the statistics.
//  * Loading a file of 1,000,000 lines (COPY of the lines and the loader) against a COPY of the
//    same file into the staging table staged_calls itself, with its keys and indexes (goal:
//    within 2 times).
//  * The rating of 1,000,000 records (quick: 300,000) by the 50 plans with a rounding method
//    whose operator has a formula, against the same records rated by the same plans whose
//    operator rounds by its function (goal: within 1.2 times); both give the same costs.
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_fixtures.h"
#include "bench_libpq.h"
#include "bench_target.h"

#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

const char *kBenchDb = "bvx_rating_bench";

// The quick size holds a batch at least for each of 8 sessions (bvx_billing.batch_size).
long Records() { return bvxbench::Sized(120000L, 1000000L); }
long UnknownRecords() { return bvxbench::Sized(60000L, 300000L); }

// The first lines of the million of the load benchmarks, as many as the run's size.
const std::string &UsageLines()
{
    static const std::string text = [] {
        const std::string &all = bvxbench::MillionUsageLines();
        const long n = bvxbench::Sized(50000L, 1000000L);
        size_t at = 0;
        for (long i = 0; i < n && at != std::string::npos; ++i)
            at = all.find('\n', at) + 1;
        return all.substr(0, at);
    }();
    return text;
}
std::string LinesCounts()
{
    const std::string n = std::to_string(bvxbench::Sized(50000L, 1000000L));
    return n + "/" + n + "/0";
}

using namespace bvxbench;

const std::string kGenerate = std::string(R"(
set session_replication_role = replica;
)") +
    kRatingFixtureSql +
    std::string(R"(
set session_replication_role = origin;
-- The rows' triggers derive the ranges the rating matches on.
)") +
    kRatingPricesSql +
    std::string(R"(
-- The prices' rows noted every service and zone for re-rating (500,000 spans) before there was a
-- call: the first REBILL would walk them all before the marked calls it is timed on.
delete from auto_rebill.spans where service_id between 9550001 and 9560000;
call bvx_billing.ensure_months('billing_calls', '2026-01-01', '2026-03-31');
call bvx_billing.ensure_months('unknown_calls', '2026-01-01', '2026-03-31');
analyze;
)");

bool Prepare(QString &Host)
{
    static int state = 0;
    QString db;
    if (!bvxbench::Target(Host, db))
        return false;
    if (state)
        return state > 0;
    state = -1;
    PGPtr c = BenchDatabase(Host, db, kBenchDb);
    if (Value(c.get(), "select count(*) from sources where source_id = 95501") != "1") {
        std::fprintf(stderr, "rating_jobs_bench: generating 10,000 resources, 50 plans and 5,000 codes...\n");
        Exec(c.get(), "begin");
        Exec(c.get(), kGenerate);
        Exec(c.get(), "commit");
        // As autovacuum leaves an operator's database: the spans deleted above no longer in the
        // indexes, which the first REBILL steps walked until they were marked dead.
        Exec(c.get(), "vacuum analyze");
    }
    MarkGenerated(Host, kBenchDb);
    state = 1;
    return true;
}

// n staged calls over the bench's resources (wire prefix 49580) or over missing ones (49590),
// spread over the first quarter of 2026.
std::string Staged(long n, const char *prefix)
{
    return "insert into staged_calls (source_id, service_class, wire, phone, call_dt, value, call_type) "
           "select 95501, 'T', '" + std::string(prefix) + "' || lpad((1 + g % 10000)::text, 5, '0'), "
           "'89' || lpad(((g * 7919) % 5000)::text, 4, '0') || lpad((g % 100000)::text, 5, '0'), "
           "timestamp '2026-01-01' + ((g * 104729) % 7776000) * interval '1 second', 1 + g % 600, 'L' "
           "from generate_series(1::bigint, " + std::to_string(n) + ") g";
}

// "" when the bench source's rated costs equal the statistics of its services, else both sums.
std::string StatMismatch(PGconn *C)
{
    return Value(C, "select case when a is not distinct from b then '' else a || ' <> ' || b end from "
                     "(select (select coalesce(sum(cost), 0) from billing_calls where source_id = 95501)::text a, "
                     "(select coalesce(sum(cost_sum), 0) from billing_stat where service_id between 9550001 and "
                     "9560000)::text b) x");
}

// The bench source's records gone from every table the rating writes, the missing resources
// (49590...) gone again, the tables vacuumed: the state the generation left.
void Clean(PGconn *C)
{
    Exec(C, "set session_replication_role = replica");
    Exec(C, "delete from billing_calls where source_id = 95501");
    Exec(C, "delete from unknown_calls where source_id = 95501");
    // The demo's own waiting records too: every run rates the bench's records alone.
    Exec(C, "delete from staged_calls");
    Exec(C, "delete from billing_stat where service_id between 9550001 and 9560000");
    Exec(C, "delete from client_wires where source_id = 95501 and name like '49590%'");
    Exec(C, "set session_replication_role = origin");
    Exec(C, "vacuum analyze billing_calls, unknown_calls, staged_calls, billing_stat, client_wires");
}

double Since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double Timed(PGconn *C, const std::string &Sql)
{
    const auto t0 = std::chrono::steady_clock::now();
    Exec(C, Sql);
    return Since(t0);
}

// Runs Work(session, i) in n sessions of their own started together; returns the seconds they
// took together. An error of any session is thrown once all have ended.
template <typename F> double Together(const QString &Host, int n, F Work)
{
    std::vector<PGPtr> conns;
    for (int i = 0; i < n; ++i) {
        conns.push_back(Connect(Host, kBenchDb));
        Exec(conns.back().get(), "set search_path = brovix, oracle, pg_catalog, public");
    }
    std::vector<std::thread> threads;
    std::vector<std::string> errors(n);
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&, i] {
            try {
                Work(conns[i].get(), i);
            } catch (const std::exception &e) {
                errors[i] = e.what();
            }
        });
    for (std::thread &t : threads)
        t.join();
    const double seconds = Since(t0);
    for (const std::string &e : errors)
        if (!e.empty())
            throw std::runtime_error(e);
    return seconds;
}

// The bench source's rated calls written again by a bare INSERT ... SELECT into the same
// partitions and indexes, once the rating's rows are gone, in n sessions at once, each the rows
// of its share of the resources: returns the seconds and leaves the database as generated.
double BareInsertOfTheRated(PGconn *C, const QString &Host = QString(), int n = 1)
{
    Exec(C, "drop table if exists bench_rated");
    Exec(C, "create unlogged table bench_rated as select c.*, (hashtext(c.wire::text) & 63) % " + std::to_string(n)
                + " as share from billing_calls c where c.source_id = 95501 "
                  "order by date_trunc('month', c.call_dt), c.service_id, c.call_dt");
    Clean(C);
    const std::string cols = Value(C, "select string_agg(attname, ', ' order by attnum) from pg_attribute "
                                      "where attrelid = 'billing_calls'::regclass and attnum > 0 and not attisdropped");
    const auto insert = [&](PGconn *S, int share) {
        Exec(S, "begin");
        Exec(S, "set local session_replication_role = replica");
        const double t = Timed(S, "insert into billing_calls (" + cols + ") select " + cols
                                      + " from bench_rated where share = " + std::to_string(share));
        Exec(S, "rollback");
        return t;
    };
    const double bare = n == 1 ? insert(C, 0) : Together(Host, n, insert);
    Exec(C, "drop table bench_rated");
    Clean(C);
    return bare;
}

// n sessions started together, each a worker of the job until none is left; returns the
// seconds they took and, in done, the records they worked together.
double Workers(const QString &Host, const char *Job, int n, long &done)
{
    std::vector<PGPtr> conns;
    for (int i = 0; i < n; ++i) {
        conns.push_back(Connect(Host, kBenchDb));
        Exec(conns.back().get(), "set search_path = brovix, oracle, pg_catalog, public");
        // The batches are sized for the sessions that work together.
        Exec(conns.back().get(), "set bvx.rating_sessions = " + std::to_string(n));
    }
    std::vector<std::string> results(n), errors(n);
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&, i] {
            try {
                results[i] = Value(conns[i].get(), std::string("call bvx_jobs.run_worker('") + Job + "', 0, null, null)");
            } catch (const std::exception &e) {
                errors[i] = e.what();
            }
        });
    for (std::thread &t : threads)
        t.join();
    const double seconds = Since(t0);
    done = 0;
    for (int i = 0; i < n; ++i) {
        if (!errors[i].empty())
            throw std::runtime_error(errors[i]);
        done += std::stol(results[i]);
    }
    return seconds;
}

// What is wrong after a run of n records ("" when nothing): the count, a second run, the statistics.
std::string Checked(PGconn *C, const QString &Host, const char *Job, long n, long done, const char *calls)
{
    std::string wrong;
    if (done != n)
        wrong += " worked " + std::to_string(done) + " of " + std::to_string(n) + ";";
    long again = 0;
    Workers(Host, Job, 1, again);
    if (again != 0)
        wrong += " a second run worked " + std::to_string(again) + ";";
    const std::string count = Value(C, std::string("select count(*) from billing_calls where source_id = 95501 and ")
                                       + calls);
    if (count != std::to_string(n))
        wrong += " " + count + " calls;";
    const std::string m = StatMismatch(C);
    if (!m.empty())
        wrong += " costs against statistics " + m + ";";
    return wrong;
}

// The sessions the rating is measured in: 1, 2, 4 and the machine's cores up to 8.
const std::vector<int> &SessionCounts()
{
    static const std::vector<int> counts = [] {
        const int cores = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 8);
        std::vector<int> v;
        for (int n : {1, 2, 4, cores})
            if (n <= cores && std::find(v.begin(), v.end(), n) == v.end())
                v.push_back(n);
        return v;
    }();
    return counts;
}

void EachSessionCount(benchmark::internal::Benchmark *B)
{
    for (int n : SessionCounts())
        B->Arg(n);
}

// One kind of rating, measured in n sessions against the bare write of the same rows in as many
// sessions split the same way, and beside its one-session run and one-session bare write of the
// same iteration: Stage leaves the records waiting, Rate runs the job in s sessions and returns
// its seconds (what is wrong goes to Wrong), Bare writes the same rows in s sessions and returns
// its seconds; both leave the rated rows for the bare write after them.
struct TSides
{
    double Rated = 0, Bare = 0;
};

void ReportSides(benchmark::State &state, const char *Job, int n, const TSides &One, const TSides &Many,
                 const std::string &Wrong)
{
    const TSides &own = n == 1 ? One : Many;
    const double ratio = own.Bare > 0 ? own.Rated / own.Bare : 0;
    std::fprintf(stderr, "rating_jobs_bench: %s, %d session(s): %.2f s against the bare write's %.2f s, %.2fx (goal <= 1.5)",
                 Job, n, own.Rated, own.Bare, ratio);
    state.SetIterationTime(own.Rated);
    state.counters["ratio"] = ratio;
    state.counters["goal"] = 1.5;
    state.counters["rated_s"] = own.Rated;
    state.counters["bare_s"] = own.Bare;
    if (n > 1) {
        // The speed-up of the job over its one-session run, against the bare write's over its own.
        const double jobSpeedUp = Many.Rated > 0 ? One.Rated / Many.Rated : 0;
        const double bareSpeedUp = Many.Bare > 0 ? One.Bare / Many.Bare : 0;
        const double share = bareSpeedUp > 0 ? jobSpeedUp / bareSpeedUp : 0;
        state.counters["speedup"] = jobSpeedUp;
        state.counters["bare_speedup"] = bareSpeedUp;
        state.counters["speedup_share"] = share;
        state.counters["bare_ratio"] = One.Bare > 0 ? Many.Bare / One.Bare : 0;
        std::fprintf(stderr, "; speed-up %.2f against the bare write's %.2f, %.2f of it (goal >= 0.8); one session "
                             "%.2f s against %.2f s", jobSpeedUp, bareSpeedUp, share, One.Rated, One.Bare);
    }
    std::fprintf(stderr, "%s%s\n", Wrong.empty() ? "" : "; WRONG:", Wrong.c_str());
    if (!Wrong.empty())
        bvxbench::Wrong(state, "a run rated records twice or not at all, or the costs do not add up:" + Wrong);
}

template <typename StageF, typename RateF, typename BareF>
void SideBySide(benchmark::State &state, const char *Job, StageF Stage, RateF Rate, BareF Bare)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::string wrong;
        TSides one, many;
        Stage();
        one.Rated = Rate(1, wrong);
        one.Bare = Bare(1);
        if (n > 1) {
            Stage();
            many.Rated = Rate(n, wrong);
            many.Bare = Bare(n);
        }
        ReportSides(state, Job, n, one, many, wrong);
    }
}

// BILLING of the staged records in n sessions against the bare insert of the rows it priced.
void BM_RatingBilling(benchmark::State &state)
{
    QString host;
    if (!Prepare(host)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST not set");
        return;
    }
    const long records = Records();
    PGPtr c = Connect(host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    SideBySide(
        state, "BILLING",
        [&] {
            Clean(c.get());
            Exec(c.get(), Staged(records, "49580"));
            Exec(c.get(), "vacuum analyze staged_calls");
        },
        [&](int sessions, std::string &wrong) {
            long done = 0;
            const double t = Workers(host, "BILLING", sessions, done);
            wrong += Checked(c.get(), host, "BILLING", records, done, "true");
            return t;
        },
        [&](int sessions) { return BareInsertOfTheRated(c.get(), host, sessions); });
}
BENCHMARK(BM_RatingBilling)->Apply(EachSessionCount)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// Every plan's prices up or down by 0.10 a unit. Without the rows' triggers: they would mark the
// calls of each row for re-rating one row at a time, and the case marks them all itself.
void Prices(PGconn *C, const char *Sign)
{
    Exec(C, "set session_replication_role = replica");
    Exec(C, std::string("update tariff_tables set qty_units = qty_units ") + Sign
                + " 0.10 where tariff_plan_id between 95501 and 95550");
    Exec(C, "set session_replication_role = origin");
}

// REBILL of the rated calls after a change of every plan's prices, in n sessions, against the
// bare update of the same columns of the same rows. The one-session run rates at the raised
// prices, the n-session run at the prices of before: each finds every price changed.
void BM_RatingRebill(benchmark::State &state)
{
    QString host;
    if (!Prepare(host)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST not set");
        return;
    }
    const long records = Records();
    PGPtr c = Connect(host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    const auto mark = [&] {
        Exec(c.get(), "update billing_calls set need_rebill = 1 where source_id = 95501");
        Exec(c.get(), "vacuum analyze billing_calls");
    };
    bool raised = false;
    try {
        SideBySide(
            state, "REBILL",
            [&] {
                if (!raised) {
                    Clean(c.get());
                    Exec(c.get(), Staged(records, "49580"));
                    long done = 0;
                    Workers(host, "BILLING", 4, done);
                }
                Prices(c.get(), raised ? "-" : "+");
                raised = !raised;
                mark();
            },
            [&](int sessions, std::string &wrong) {
                long done = 0;
                const double t = Workers(host, "REBILL", sessions, done);
                wrong += Checked(c.get(), host, "REBILL", records, done, "need_rebill = 0");
                return t;
            },
            [&](int sessions) {
                mark();
                const double t = Together(host, sessions, [&](PGconn *S, int i) {
                    Exec(S, "begin");
                    Exec(S, "set local session_replication_role = replica");
                    Exec(S, "update billing_calls set wire_id = wire_id, service_id = service_id, currency = currency, "
                            "tariff_plan_id = tariff_plan_id, tariff_table_id = tariff_table_id, zone_id = zone_id, "
                            "phone_code_id = phone_code_id, rated_value = rated_value, cost = cost + 0.01, "
                            "full_cost = full_cost + 0.01, prepaid_value = 0, rated_dt = localtimestamp(0), "
                            "need_rebill = 0 where source_id = 95501 and need_rebill = 1"
                            + (sessions > 1 ? " and (hashtext(wire::text) & 63) % " + std::to_string(sessions) + " = "
                                                  + std::to_string(i)
                                            : std::string()));
                    Exec(S, "rollback");
                });
                Exec(c.get(), "update billing_calls set need_rebill = 0 where source_id = 95501 and need_rebill = 1");
                return t;
            });
    } catch (...) {
        Exec(c.get(), "rollback");
        if (raised)
            Prices(c.get(), "-");
        throw;
    }
    if (raised)
        Prices(c.get(), "-");
    Clean(c.get());
}
BENCHMARK(BM_RatingRebill)->Apply(EachSessionCount)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// UNKNOWN of records whose resources arrived, in n sessions, against the bare insert of the rows
// it priced.
void BM_RatingUnknown(benchmark::State &state)
{
    QString host;
    if (!Prepare(host)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST not set");
        return;
    }
    const long records = UnknownRecords();
    PGPtr c = Connect(host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    SideBySide(
        state, "UNKNOWN",
        [&] {
            Clean(c.get());
            Exec(c.get(), Staged(records, "49590"));
            long done = 0;
            Workers(host, "BILLING", 4, done);
            // The missing resources arrive; the records are sent back.
            Exec(c.get(), "insert into client_wires (service_group_id, name, source_id, wire_type, begin_dt, state_id) "
                          "select 9550000 + i, '49590' || lpad(i::text, 5, '0'), 95501, 'P', '2020-01-01', 'A' "
                          "from generate_series(1, 10000) i");
            Exec(c.get(), "update unknown_calls set is_marked = 1 where source_id = 95501");
            Exec(c.get(), "vacuum analyze unknown_calls, client_wires");
        },
        [&](int sessions, std::string &wrong) {
            long done = 0;
            const double t = Workers(host, "UNKNOWN", sessions, done);
            wrong += Checked(c.get(), host, "UNKNOWN", records, done, "true");
            return t;
        },
        [&](int sessions) { return BareInsertOfTheRated(c.get(), host, sessions); });
}
BENCHMARK(BM_RatingUnknown)->Apply(EachSessionCount)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void BM_UsageFileLoad(benchmark::State &state)
{
    QString host;
    if (!Prepare(host)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST not set");
        return;
    }
    PGPtr c = Connect(host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    const std::string &text = UsageLines();
    std::string states;
    for (auto _ : state) {
        Exec(c.get(), "begin");
        const auto t0 = std::chrono::steady_clock::now();
        const std::string id = Value(c.get(), "select bvx_billing.begin_load()");
        bvxbench::CopyIn(c.get(), "copy bvx_billing.file_lines (raw) from stdin with (format csv, delimiter E'\\x01', "
                        "quote E'\\x02')", text);
        Value(c.get(), "select bvx_billing.load_lines(" + id + ", 95501, 'bench.cdr', 0, 0)");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        states = Value(c.get(), "select concat_ws('/', total_rec, staged_rec, broken_rec) from file_sources "
                                 "where file_id = " + id);
        Exec(c.get(), "rollback");
    }
    std::fprintf(stderr, "rating_jobs_bench: loaded file total/staged/broken %s\n", states.c_str());
    if (states != LinesCounts())
        state.SkipWithError("the lines did not all end staged");
}
BENCHMARK(BM_UsageFileLoad)->Unit(benchmark::kMillisecond)->Iterations(bvxbench::Sized(1, 2))->UseManualTime();

void BM_UsageFileCopy(benchmark::State &state)
{
    QString host;
    if (!Prepare(host)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST not set");
        return;
    }
    PGPtr c = Connect(host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    const std::string &text = UsageLines();
    for (auto _ : state) {
        // The same file into the staging table the loader fills, with its keys and indexes: the
        // source and class its lines do not carry come from the columns' defaults, set for this
        // transaction only.
        Exec(c.get(), "begin");
        Exec(c.get(), "alter table staged_calls alter column source_id set default 95501, "
                      "alter column service_class set default 'T'");
        const auto t0 = std::chrono::steady_clock::now();
        bvxbench::CopyIn(c.get(), "copy staged_calls (wire, phone, call_dt, value, call_type) from stdin "
                                  "with (format csv, delimiter ';')", text);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        Exec(c.get(), "rollback");
    }
}
BENCHMARK(BM_UsageFileCopy)->Unit(benchmark::kMillisecond)->Iterations(bvxbench::Sized(1, 2))->UseManualTime();

// The rating itself (bvx_tariff.rate_recs) of the records of the bench's plans, every plan on
// one rounding method to the started minute: by its function 'C' with B 60, or by the formula
// "ceil(x / 60) * 60" of the same operator. Within a transaction rolled back at the end.
long MethodRecords() { return bvxbench::Sized(300000L, 1000000L); }
std::string gPlainMethodCosts;

void RateByMethod(benchmark::State &state, bool Formula)
{
    QString host;
    if (!Prepare(host)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST not set");
        return;
    }
    PGPtr c = Connect(host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    Exec(c.get(), "begin");
    Exec(c.get(), "insert into discount_methods (discount_method_id, name, discount_type) values "
                  "(95591, 'Бенч: до минуты', 'V')");
    Exec(c.get(), std::string("insert into discount_details (discount_detail_id, discount_method_id, discount_func, "
                              "value_from, value_to, b_value, expression) values (95591, 95591, 'C', 0, -1, 60, ")
                      + (Formula ? "'ceil(x / 60) * 60'" : "null") + ")");
    Exec(c.get(), "set local session_replication_role = replica");
    Exec(c.get(), "update tariff_plans set discount_method_id = 95591 where tariff_plan_id between 95501 and 95550");
    Exec(c.get(), "set local session_replication_role = origin");
    Exec(c.get(), "call bvx_tariff.prepare_rate_recs()");
    Exec(c.get(), "insert into pg_temp.tariff_rate_recs (rec_id, tariff_plan_id, phone, call_dt, value, stat_value, "
                  "service_group_id) "
                  "select g, 95501 + g % 50, '89' || lpad(((g * 7919) % 5000)::text, 4, '0') || lpad((g % 100000)::text, 5, '0'), "
                  "timestamp '2026-01-01' + ((g * 104729) % 7776000) * interval '1 second', 1 + g % 600, 0, 9550001 + g % 10000 "
                  "from generate_series(1::bigint, " + std::to_string(MethodRecords()) + ") g");
    std::string costs;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        costs = Value(c.get(), "select count(*) filter (where cost is not null) || '/' || coalesce(sum(cost), 0) "
                               "from bvx_tariff.rate_recs()");
        state.SetIterationTime(Since(t0));
    }
    Exec(c.get(), "rollback");
    std::fprintf(stderr, "rating_jobs_bench: rated by the %s: %s (priced/sum)\n",
                 Formula ? "formula" : "function", costs.c_str());
    if (!Formula)
        gPlainMethodCosts = costs;
    else if (!gPlainMethodCosts.empty() && costs != gPlainMethodCosts)
        state.SkipWithError(("the formula priced " + costs + ", the function " + gPlainMethodCosts).c_str());
    if (costs.rfind(std::to_string(MethodRecords()) + "/", 0) != 0)
        state.SkipWithError(("not every record was priced: " + costs).c_str());
}
void BM_RatingMethodFunction(benchmark::State &state) { RateByMethod(state, false); }
void BM_RatingMethodFormula(benchmark::State &state) { RateByMethod(state, true); }
BENCHMARK(BM_RatingMethodFunction)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_RatingMethodFormula)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

} // namespace

namespace {

// Each job in each count of sessions: within 1.5 times of the bare write of the same rows in as
// many sessions, and, from two sessions, its speed-up over one at least 0.8 of the bare write's.
const bool kRatingGoals = [] {
    const struct
    {
        const char *Job, *Case, *Bare;
    } jobs[] = {{"BILLING", "BM_RatingBilling", "a bare INSERT ... SELECT of the same priced rows into the same partitions "
                                                "and indexes"},
                {"REBILL", "BM_RatingRebill", "a bare UPDATE of the same columns of the same rows"},
                {"UNKNOWN", "BM_RatingUnknown", "a bare INSERT ... SELECT of the same priced rows"}};
    for (const auto &j : jobs)
        for (int n : SessionCounts()) {
            const std::string sessions = std::to_string(n) + (n == 1 ? " session" : " sessions");
            const std::string name = std::string(j.Case) + "/" + std::to_string(n);
            bvxbench::AddGoal({bvxbench::SourceName(__FILE__), std::string(j.Job) + ", " + sessions, name, {},
                               std::string(j.Bare) + ", in " + sessions + " split the same way, timed in the same run",
                               1.5, bvxbench::TGoalKind::OwnRatio, {}});
            if (n > 1)
                bvxbench::AddGoal({bvxbench::SourceName(__FILE__),
                                   std::string(j.Job) + ", " + sessions + ": speed-up over one session against the bare "
                                                                          "write's",
                                   name, {},
                                   "(one session's time / " + sessions + "') of the job over the same of the bare write, "
                                   "all four timed in one run",
                                   0.8, bvxbench::TGoalKind::AtLeast, "speedup_share"});
        }
    return true;
}();

} // namespace

BVX_BENCH_GOAL("usage file load", "BM_UsageFileLoad", "BM_UsageFileCopy",
               "COPY of the same file into staged_calls with its keys and indexes", 2);
BVX_BENCH_GOAL("rating by a plan whose method has a formula", "BM_RatingMethodFormula", "BM_RatingMethodFunction",
               "the same records rated by the same plans with the operator's function instead of its formula", 1.2);
