#pragma once
// The goals of the benchmarks, each declared in the file of its case, and the two sizes every
// case runs at: the quick ones of `make bench` (the whole run in half an hour) and the full ones
// of `make bench FULL=1` (BROVIX_BENCH_FULL=1).
#include <string>
#include <vector>

namespace benchmark {
class State;
}

namespace bvxbench {

// True when the run asks for the full sizes.
bool Full();

template <class T> T Sized(T Quick, T FullSize)
{
    return Full() ? FullSize : Quick;
}

enum class TGoalKind {
    Ratio,    // our real time over the reference case's, at most Within
    OwnRatio, // the case times both sides itself and reports the counter "ratio", at most Within
    AtMost,   // the case's counter Counter (or its real time in ms when Counter is empty) at most Within
    AtLeast,  // the case's counter Counter at least Within
};

struct TGoal
{
    std::string File;      // the source file of the case
    std::string What;      // the case, in words
    std::string Ours;      // the benchmark's name as registered, without run settings
    std::string Reference; // the reference's benchmark name (Ratio only)
    std::string Does;      // what the reference does, or what is measured
    double Within = 0;
    TGoalKind Kind = TGoalKind::Ratio;
    std::string Counter;
};

bool AddGoal(TGoal Goal);
const std::vector<TGoal> &Goals();

// A repetition whose result is wrong: shown with Why and kept out of the figures, as a skipped one.
// For a case that may fail in one repetition only: the library's statistics of the repetitions
// crash when the first of them was skipped by State::SkipWithError.
void Wrong(benchmark::State &State, const std::string &Why);

// The file name of a __FILE__, without its folders.
std::string SourceName(const char *Path);

} // namespace bvxbench

#define BVX_BENCH_CAT2(a, b) a##b
#define BVX_BENCH_CAT(a, b) BVX_BENCH_CAT2(a, b)

// Our case against the reference case, real time over real time.
#define BVX_BENCH_GOAL(What, Ours, Reference, Does, Within)                                                       \
    static const bool BVX_BENCH_CAT(kBenchGoal, __LINE__) = bvxbench::AddGoal(                                    \
        {bvxbench::SourceName(__FILE__), What, Ours, Reference, Does, Within, bvxbench::TGoalKind::Ratio, {}})

// A case that times its reference itself and reports the counter "ratio".
#define BVX_BENCH_OWN_GOAL(What, Ours, Does, Within)                                                              \
    static const bool BVX_BENCH_CAT(kBenchGoal, __LINE__) = bvxbench::AddGoal(                                    \
        {bvxbench::SourceName(__FILE__), What, Ours, {}, Does, Within, bvxbench::TGoalKind::OwnRatio, {}})

// A figure of the case itself: its counter (or, when Counter is "", its real time in ms) at most / at least.
#define BVX_BENCH_LIMIT(What, Ours, Counter, Does, Kind, Within)                                                  \
    static const bool BVX_BENCH_CAT(kBenchGoal, __LINE__) = bvxbench::AddGoal(                                    \
        {bvxbench::SourceName(__FILE__), What, Ours, {}, Does, Within, bvxbench::TGoalKind::Kind, Counter})
