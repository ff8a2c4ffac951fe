// The unrated records list on a generated database (bvx_unknown_bench, made from BROVIX_BENCH_DB):
// 1,000,000 unrated records (200,000 in the quick run) of one source whose 10,000 resources are
// missing, over the first quarter of 2026.
//  * The list of the reason grouped by resource as the unrated records page reads it (the
//    routine through the connection, rows fetched into the page's groups) against the bare
//    grouped query over the table by libpq: goal within 1.5 times, and under 2 s.
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"

#include "billing/data/unknown_routines.h"

#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

const char *kBenchDb = "bvx_unknown_bench";
// The same text is written out again inside kGenerate. If the two differ, the list finds no groups
// and the run ends with an error.
const char *kReason = "Ресурс не найден у источника";

using namespace bvxbench;

// The replica role keeps ordinary triggers and foreign key checks from running during the load.
// 7,776,000 seconds are the 90 days of the quarter, and g is a bigint because g * 104729 would
// overflow an integer past g = 20,505. The wires run from 4969000001 to 4969010000. As 10 divides
// 10,000, the records of one resource are either all marked or all unmarked.
const char *kGenerate = R"(
set session_replication_role = replica;
insert into sources (source_id, name, service_class) values (96299, 'Бенч неизвестных', 'T');
call bvx_billing.ensure_months('unknown_calls', '2026-01-01', '2026-03-31');
insert into unknown_calls (call_dt, source_id, service_class, wire, phone, value, call_type, reason, is_marked)
select timestamp '2026-01-01' + ((g * 104729) % 7776000) * interval '1 second', 96299, 'T',
       '49690' || lpad((1 + g % 10000)::text, 5, '0'), '8495' || lpad((g % 1000000)::text, 7, '0'), 1 + g % 600, 'L',
       ')" "Ресурс не найден у источника" R"(', (g % 10 = 0)::int
  from generate_series(1::bigint, :records) g;
set session_replication_role = origin;
analyze unknown_calls;
)";

// This makes 100 records for each resource, or 20 in the quick run; the number of groups is the
// same in both.
long Records() { return Sized(200000L, 1000000L); }

bool Prepare(QString &Host, QString &Db)
{
    // 0 is not tried, 1 ready, -1 failed. Both benchmarks share it, so the database is prepared
    // once, while Host and Db are filled in on every successful call.
    static int state = 0;
    QString db;
    if (!bvxbench::Target(Host, db))
        return false;
    Db = QString::fromLatin1(kBenchDb);
    if (state)
        return state > 0;
    // Set before the work, so that if a step below throws, a later call reports failure instead of
    // trying again.
    state = -1;
    PGPtr c = BenchDatabase(Host, db, kBenchDb);
    // The source is inserted in the same transaction as the records, so finding it means that they
    // were committed too.
    if (Value(c.get(), "select count(*) from sources where source_id = 96299") != "1") {
        std::fprintf(stderr, "unknown_list_bench: generating %ld unrated records...\n", Records());
        std::string sql = kGenerate;
        // 8 is the length of ":records", which occurs once in the script. Without it find() would
        // give npos and replace() would throw.
        sql.replace(sql.find(":records"), 8, std::to_string(Records()));
        Exec(c.get(), "begin");
        Exec(c.get(), sql);
        Exec(c.get(), "commit");
    }
    MarkGenerated(Host, kBenchDb);
    state = 1;
    return true;
}

void BM_UnknownList_Grouped(benchmark::State &state)
{
    QString host, db;
    if (!Prepare(host, db)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST not set");
        return;
    }
    bvxbench::App();
    TbvxOraConnection c;
    c.SetDatabase(host + QLatin1Char('/') + db);
    c.SetLoginPrompt(lmNone);
    c.SetParamValue(QStringLiteral("fetchrows"), QStringLiteral("1000"));
    c.Connect();
    TUnknownFilter f;
    // These three values match what kGenerate inserts and the condition of
    // BM_UnknownList_PlainGroupBy, so both runs read the same records.
    f.ServiceClass = QStringLiteral("T");
    f.Reason = QString::fromUtf8(kReason);
    f.SourceId = 96299;
    double worst = 0;
    qsizetype groups = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        groups = LoadUnknownGroups(&c, f).size();
        // The slowest pass is kept by hand, since the benchmark's own time is an average over the
        // iterations.
        worst = std::max(worst, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    std::fprintf(stderr, "unknown_list_bench: %lld groups; slowest list %.3f s (goal < 2 s: %s)\n",
                 static_cast<long long>(groups), worst, worst < 2.0 ? "met" : "NOT met");
    state.counters["groups"] = double(groups);
    if (groups != 10000)
        state.SkipWithError("the list does not hold the 10,000 resources");
}
BENCHMARK(BM_UnknownList_Grouped)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UnknownList_PlainGroupBy(benchmark::State &state)
{
    QString host, db;
    if (!Prepare(host, db)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST not set");
        return;
    }
    PGPtr c = Connect(host, kBenchDb);
    // The query names its table without a schema, so the path has to be set on this bare
    // connection.
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    for (auto _ : state) {
        // PQexec returns only when the whole result is in the client's memory, so fetching all the
        // rows is timed.
        PGresult *r = PQexec(c.get(), (std::string("select wire, min(call_dt), max(call_dt), count(*), "
                                                   "count(*) filter (where is_marked = 1) from unknown_calls "
                                                   "where service_class = 'T' and source_id = 96299 and reason = '")
                                       + kReason + "' group by wire order by wire")
                                          .c_str());
        benchmark::DoNotOptimize(PQntuples(r));
        PQclear(r);
    }
}
BENCHMARK(BM_UnknownList_PlainGroupBy)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BVX_BENCH_GOAL("unrated list by resource", "BM_UnknownList_Grouped", "BM_UnknownList_PlainGroupBy",
               "plain libpq: the same grouped SELECT by resource, every row read", 1.5);
// An absolute limit in milliseconds, with no second benchmark to compare with. The same 2 s stands
// in the line BM_UnknownList_Grouped prints, so the two change together.
BVX_BENCH_LIMIT("unrated list by resource, ms (quick run: 200,000 records)", "BM_UnknownList_Grouped", "",
                "the list read into the page's groups", AtMost, 2000);
