// The goals' registry: filled by the files' static declarations before main runs.
#include "bench_goals.h"

#include <cstdlib>
#include <cstring>

namespace bvxbench {

bool Full()
{
    static const bool full = [] {
        const char *v = std::getenv("BROVIX_BENCH_FULL");
        return v && *v && std::strcmp(v, "0") != 0;
    }();
    return full;
}

namespace {
std::vector<TGoal> &Registry()
{
    static std::vector<TGoal> goals;
    return goals;
}
} // namespace

bool AddGoal(TGoal Goal)
{
    Registry().push_back(std::move(Goal));
    return true;
}

const std::vector<TGoal> &Goals()
{
    return Registry();
}

std::string SourceName(const char *Path)
{
    const char *slash = std::strrchr(Path, '/');
    return slash ? slash + 1 : Path;
}

} // namespace bvxbench
