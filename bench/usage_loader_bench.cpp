// The usage-record file loader on a file of 1,000,000 lines (100,000 in the quick run;
// bvx_loader_bench, made from BROVIX_BENCH_DB): the lines streamed with COPY into the load table and read by
// bvx_billing.load_lines into staged records (without the rating), against COPY of the same file
// into the staging table staged_calls itself (its keys, indexes and the same WAL) and, for a
// floor, into a temporary table of the fields. The runs alternate, so that both meet the same load
// of the machine; each is rolled back. Goal: the loader within 2 times of the COPY into
// staged_calls.
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"

#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace bvxbench;

const char *kLoaderDb = "bvx_loader_bench";

const char *kSource = R"(
insert into protocols (protocol, name, service_class, file_format, delimiter) values ('L', 'Загрузчик', 'T', 'D', ';');
insert into protocol_fields (protocol, field_code, col_no) values
  ('L', 'wire', 1), ('L', 'phone', 2), ('L', 'call_dt', 3), ('L', 'value', 4), ('L', 'call_type', 5);
insert into sources (source_id, name, service_class, protocol, source) values (95601, 'Загрузчик', 'T', 'L', 'loader');
)";

using Clock = std::chrono::steady_clock;

long Lines() { return Sized(100000L, 1000000L); }

// The first lines of the million of the load benchmarks, as many as the run's size.
const std::string &UsageLines()
{
    static const std::string text = [] {
        const std::string &all = MillionUsageLines();
        size_t at = 0;
        for (long i = 0; i < Lines() && at != std::string::npos; ++i)
            at = all.find('\n', at) + 1;
        return all.substr(0, at);
    }();
    return text;
}

double Since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Whole load: COPY into the load table and the reading into staged or broken records.
double Load(PGconn *C, const std::string &Text, std::string &Counts)
{
    Exec(C, "begin");
    const auto t0 = Clock::now();
    const std::string id = Value(C, "select bvx_billing.begin_load()");
    bvxbench::CopyIn(C, "copy bvx_billing.file_lines (raw) from stdin with (format csv, delimiter E'\\x01', quote E'\\x02')",
             Text);
    Value(C, "select bvx_billing.load_lines(" + id + ", 95601, 'loader.cdr', 0, 0)");
    const double s = Since(t0);
    Counts = Value(C, "select concat_ws('/', total_rec, staged_rec, broken_rec) from file_sources where file_id = " + id);
    Exec(C, "rollback");
    return s;
}

// The same file by COPY straight into staged_calls: the source and class its lines do not carry
// come from the columns' defaults, set for this transaction only.
double CopyIntoStaging(PGconn *C, const std::string &Text)
{
    Exec(C, "begin");
    Exec(C, "alter table staged_calls alter column source_id set default 95601, "
            "alter column service_class set default 'T'");
    const auto t0 = Clock::now();
    bvxbench::CopyIn(C, "copy staged_calls (wire, phone, call_dt, value, call_type) from stdin with (format csv, delimiter ';')",
             Text);
    const double s = Since(t0);
    Exec(C, "rollback");
    return s;
}

double CopyIntoTemp(PGconn *C, const std::string &Text)
{
    Exec(C, "begin");
    const auto t0 = Clock::now();
    Exec(C, "create temp table loader_copy (wire varchar(256), phone varchar(64), call_dt timestamp(0), "
            "value numeric, call_type char(1)) on commit drop");
    bvxbench::CopyIn(C, "copy loader_copy from stdin with (format csv, delimiter ';')", Text);
    const double s = Since(t0);
    Exec(C, "rollback");
    return s;
}

void BM_UsageLoader_AgainstCopy(benchmark::State &state)
{
    QString host, db;
    if (!Target(host, db)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST not set");
        return;
    }
    PGPtr c = BenchDatabase(host, db, kLoaderDb);
    if (Value(c.get(), "select count(*) from sources where source_id = 95601") != "1") {
        Exec(c.get(), "begin");
        Exec(c.get(), kSource);
        Exec(c.get(), "commit");
    }
    MarkGenerated(host, kLoaderDb);
    const std::string &text = UsageLines();
    std::vector<double> load, staging, temp;
    std::string counts;
    for (auto _ : state) {
        staging.push_back(CopyIntoStaging(c.get(), text));
        load.push_back(Load(c.get(), text, counts));
        temp.push_back(CopyIntoTemp(c.get(), text));
        state.SetIterationTime(load.back());
        const std::string n = std::to_string(Lines());
        if (counts != n + "/" + n + "/0") {
            state.SkipWithError(("the lines did not all end staged: " + counts).c_str());
            return;
        }
    }
    const double l = Median(load), s = Median(staging), t = Median(temp);
    std::fprintf(stderr, "usage_loader_bench: load %.2f s, COPY into staged_calls %.2f s (%.2fx, goal <= 2x: %s), "
                         "COPY into a temporary table %.2f s (%.2fx)\n",
                 l, s, s > 0 ? l / s : 0, s > 0 && l / s <= 2 ? "met" : "NOT met", t, t > 0 ? l / t : 0);
    state.counters["load_s"] = l;
    state.counters["copy_staged_s"] = s;
    state.counters["copy_temp_s"] = t;
    state.counters["x_copy_staged"] = s > 0 ? l / s : 0;
    state.counters["x_copy_temp"] = t > 0 ? l / t : 0;
    // The goal compares with COPY into the staging table itself; the summary lists it.
    state.counters["ratio"] = s > 0 ? l / s : 0;
    state.counters["goal"] = 2.0;
}
BENCHMARK(BM_UsageLoader_AgainstCopy)->Unit(benchmark::kMillisecond)->Iterations(Sized(1, 3))->UseManualTime();

} // namespace

BVX_BENCH_OWN_GOAL("usage file loader", "BM_UsageLoader_AgainstCopy",
                   "COPY of the same file into staged_calls itself, with its keys and indexes", 2);
