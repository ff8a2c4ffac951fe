#pragma once
// The benchmark programs' common run and the summary of their goals.
#include <QString>

namespace bvxbench {

// Runs the benchmarks the command line selects and reports every goal of the program's files.
int RunBenchmarks(int argc, char **argv);

// Merges the programs' goals written under ResultsDir into one table: printed, and summary.md and
// summary.json in OutDir. Non-zero when a goal is missed in every repetition or did not run.
int Summary(const QString &ResultsDir, const QString &OutDir);

} // namespace bvxbench
