#pragma once
#include <string>

#include "soak.h"

namespace soak {

// One server-kill case on a cluster of its own; 0 when every invariant held after the restart.
int runKill(const Config &cfg, const std::string &kind);

} // namespace soak
