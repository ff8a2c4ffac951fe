// A case wrong in one repetition and one wrong in all, run with repetitions: the program ends
// normally, the wrong repetitions are left out of the figures and the reason is shown.
#include "bench_goals.h"
#include "bench_run.h"

#include <benchmark/benchmark.h>

namespace {

void BM_WrongFirst(benchmark::State &state)
{
    static int repetition = 0;
    const double ratios[] = {9.0, 1.0, 1.2};
    for (auto _ : state) {
        state.SetIterationTime(0.001);
        state.counters["ratio"] = ratios[repetition % 3];
        if (repetition++ % 3 == 0)
            bvxbench::Wrong(state, "first repetition");
    }
}
BENCHMARK(BM_WrongFirst)->Iterations(1)->UseManualTime();

void BM_WrongEvery(benchmark::State &state)
{
    for (auto _ : state) {
        state.SetIterationTime(0.001);
        state.counters["ratio"] = 1.0;
        bvxbench::Wrong(state, "every repetition");
    }
}
BENCHMARK(BM_WrongEvery)->Iterations(1)->UseManualTime();

} // namespace

BVX_BENCH_OWN_GOAL("wrong in its first repetition", "BM_WrongFirst", "itself", 1.5);
BVX_BENCH_OWN_GOAL("wrong in every repetition", "BM_WrongEvery", "itself", 1.5);

int main(int argc, char **argv)
{
    return bvxbench::RunBenchmarks(argc, argv);
}
