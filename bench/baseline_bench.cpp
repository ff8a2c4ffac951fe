// A yardstick for the machine: the other benchmarks are read against it.
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include <QString>

#include <algorithm>
#include <random>
#include <vector>

// Times two jobs that need no database, an integer sort and a decoding of Cyrillic UTF-8 text.
static void BM_SortIntegers(benchmark::State &state)
{
    // The fixed seed yields the same integers in every run, which keeps timings comparable.
    std::mt19937 rng(42);
    std::vector<int> source(state.range(0));
    for (int &v : source)
        v = static_cast<int>(rng());
    for (auto _ : state) {
        // Sorting works in place, so without a fresh copy later iterations would get sorted input;
        // the copy's cost is timed too.
        std::vector<int> v = source;
        std::sort(v.begin(), v.end());
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortIntegers)->Arg(1 << 16)->MinTime(bvxbench::Sized(0.05, 0.5));

static void BM_QStringFromUtf8(benchmark::State &state)
{
    const QByteArray text = QByteArrayLiteral("Абонентская плата за услуги связи");
    // The decoded string is otherwise unused, and the compiler could drop the work.
    for (auto _ : state)
        benchmark::DoNotOptimize(QString::fromUtf8(text));
}
BENCHMARK(BM_QStringFromUtf8)->MinTime(bvxbench::Sized(0.05, 0.5));
