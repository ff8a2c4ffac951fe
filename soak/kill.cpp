#include "kill.h"

namespace soak {
int runKill(const Config &, const std::string &) { return 2; }
}
