// The main benchmark program; `bvx_bench --bench-summary RESULTS OUT` merges the goals of every
// benchmark program's run into one table instead of running any.
#include "bench_run.h"

#include <cstring>

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--bench-summary") == 0)
        return bvxbench::Summary(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    return bvxbench::RunBenchmarks(argc, argv);
}
