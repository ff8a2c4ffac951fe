// A report's single-pass query over 1,000,000 rows of eight columns (BM_SinglePassQuery): the
// component reads the held cursor a row at a time, every value typed and exact (money as exact
// decimals), against the connection's own cursor reading the same values as variants
// (BM_SinglePassPlainCursor). PeakExtraMB is the growth of the peak resident size during the
// read: it stays flat, as the rows are never all in memory. Needs BROVIX_BENCH_PGHOST.
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_target.h"

#include "base/db_connection.h"
#include "reports/data/report_components.h"
#include "reports/data/report_store.h"

#include <cstring>
#include <fstream>
#include <string>

namespace {

constexpr int kRows = 1000000;
const char *kQuery = "select id, n, amount, name, at, flag, rate, code from oci_bench_rows order by id";
const char *kFields[] = {"id", "n", "amount", "name", "at", "flag", "rate", "code"};

long StatusKB(const char *Key)
{
    std::ifstream F("/proc/self/status");
    std::string Line;
    while (std::getline(F, Line))
        if (Line.rfind(Key, 0) == 0)
            return std::stol(Line.substr(std::strlen(Key)));
    return 0;
}

void BM_SinglePassQuery(benchmark::State &State)
{
    QString host, db;
    if (!bvxbench::Target(host, db)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set: no cluster to measure against");
        return;
    }
    auto c = bvxbench::ConnectWithRows(host, db);
    double extra = 0;
    for (auto _ : State) {
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = StatusKB("VmHWM:");
        TbvxSinglePassQuery q;
        q.SetComponentName(QStringLiteral("Q"));
        q.SQLSelect = QString::fromLatin1(kQuery);
        q.Runner = [&c](const TrDataSetDef &Def, const QVariantMap &Params) { return TReportStore::OpenCursorOn(*c, Def, Params); };
        q.Open();
        int rows = 0;
        for (q.First(); !q.Eof(); q.Next()) {
            for (const char *f : kFields)
                benchmark::DoNotOptimize(q.Value(QLatin1String(f)));
            ++rows;
        }
        q.Close();
        extra = (StatusKB("VmHWM:") - before) / 1024.0;
        if (rows != kRows)
            State.SkipWithError("wrong row count");
    }
    State.counters["PeakExtraMB"] = extra;
    State.SetItemsProcessed(State.iterations() * kRows);
}
BENCHMARK(BM_SinglePassQuery)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SinglePassPlainCursor(benchmark::State &State)
{
    QString host, db;
    if (!bvxbench::Target(host, db)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set: no cluster to measure against");
        return;
    }
    auto c = bvxbench::ConnectWithRows(host, db);
    double extra = 0;
    for (auto _ : State) {
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = StatusKB("VmHWM:");
        auto r = c->Select(QString::fromLatin1(kQuery), TbuDBQueryOptions(), static_cast<TbuBindVariables *>(nullptr));
        int rows = 0;
        for (; !r->Eof(); r->Next()) {
            for (int i = 0; i < 8; ++i)
                benchmark::DoNotOptimize(r->GetAsVariant(i));
            ++rows;
        }
        r.reset();
        extra = (StatusKB("VmHWM:") - before) / 1024.0;
        if (rows != kRows)
            State.SkipWithError("wrong row count");
    }
    State.counters["PeakExtraMB"] = extra;
    State.SetItemsProcessed(State.iterations() * kRows);
}
BENCHMARK(BM_SinglePassPlainCursor)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BVX_BENCH_GOAL("report single-pass query, 1,000,000 rows", "BM_SinglePassQuery", "BM_SinglePassPlainCursor", "", 1.5);
