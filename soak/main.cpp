// bxsoak: the soak (staff, usage and jobs together over one database) and the server-kill
// cases (a cluster of their own, killed in the middle of a kind of work).
//   bxsoak soak --host SOCKET_DIR [--db brovix] [--minutes 30] [--sessions 16] [--seed N] [--clients 200]
//   bxsoak kill KIND [--seed N] [--victim server|session]   KIND: rating, month, billrun, payfile, upgrade
//                (BROVIX_KILL_SEED overrides the seed; without --victim odd seeds kill the server)
#include <cstdlib>
#include <iostream>
#include <string>

#include "kill.h"
#include "soak.h"

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::cerr << "usage: bxsoak soak --host DIR [--db DB] [--minutes M] [--sessions N] [--seed S]\n"
                     "       bxsoak kill KIND [--seed S] [--victim server|session]\n";
        return 2;
    }
    const std::string mode = argv[1];
    soak::Config cfg;
    cfg.sourceDir = BVX_SOAK_SOURCE_DIR;
    if (const char *s = std::getenv("BROVIX_SOURCE_DIR"); s && *s)
        cfg.sourceDir = s;
    std::string kind;
    int i = 2;
    if (mode == "kill" && argc > 2 && argv[2][0] != '-')
        kind = argv[i++];
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        const char *v = i + 1 < argc ? argv[i + 1] : "";
        if (a == "--host") cfg.host = v, ++i;
        else if (a == "--db") cfg.db = v, ++i;
        else if (a == "--minutes") cfg.minutes = std::stod(v), ++i;
        else if (a == "--sessions") cfg.sessions = std::stoi(v), ++i;
        else if (a == "--feeders") cfg.feeders = std::stoi(v), ++i;
        else if (a == "--seed") cfg.seed = std::stoull(v), ++i;
        else if (a == "--clients") cfg.clients = std::stoi(v), ++i;
        else if (a == "--check-every") cfg.checkEverySeconds = std::stoi(v), ++i;
        else if (a == "--victim") cfg.victim = v, ++i;
        else {
            std::cerr << "bxsoak: unknown argument " << a << "\n";
            return 2;
        }
    }
    try {
        if (mode == "soak") {
            if (cfg.host.empty()) {
                std::cerr << "bxsoak: --host (the server's socket folder) is needed\n";
                return 2;
            }
            return soak::runSoak(cfg);
        }
        if (mode == "kill")
            return soak::runKill(cfg, kind);
    } catch (const std::exception &e) {
        std::cerr << "bxsoak: " << e.what() << "\n";
        return 1;
    }
    std::cerr << "bxsoak: unknown mode " << mode << "\n";
    return 2;
}
