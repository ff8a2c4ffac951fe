#pragma once
// Waits for a server session to get where another session can see it, for tests that break,
// cancel or commit while a statement of it runs: sent before the statement got there, they
// would test nothing, and a fixed pause only makes that less likely.

#include "testdb.h"

#include <chrono>
#include <string>
#include <thread>

namespace bvxtest {

// Conditions on pg_stat_activity.
inline constexpr const char *kInPgSleep = "wait_event = 'PgSleep'";
inline constexpr const char *kWaitingForALock = "wait_event_type = 'Lock'";

// True once session pid meets the condition, or (with gone) has left the server; false when
// the bound has passed.
inline bool WaitForBackend(int pid, const std::string &condition, int msecs = 30000, bool gone = false)
{
    PGconnPtr watcher = connectTestDb();
    const std::string sql = "select count(*) from pg_catalog.pg_stat_activity where pid = " + std::to_string(pid)
                            + (gone ? std::string() : " and (" + condition + ")");
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(msecs);
    while (scalar(watcher.get(), sql) != (gone ? "0" : "1")) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline bool WaitForBackendGone(int pid, int msecs = 30000)
{
    return WaitForBackend(pid, std::string(), msecs, true);
}

} // namespace bvxtest
