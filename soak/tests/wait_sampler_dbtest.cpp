// The soak's sampler of slow calls: a call blocked on a lock is seen waiting for that lock and
// held by its holder (by the holder's kind of work while the soak watches it, else by its
// program); the calls that end over their bound count apart from those that end within it, and a call within half its bound
// is not looked at.
#include <gtest/gtest.h>

#include <thread>

#include "testdb.h"
#include "wait_for.h"
#include "waits.h"

using namespace bvxtest;
using soak::WaitSampler;

TEST(WaitSampler, BlockedCallShowsItsLockAndHolder)
{
    const std::string key = "880553";
    soak::Connection holder(testConnInfo() + " application_name=holder"), waiter(testConnInfo());
    ASSERT_TRUE(holder.ensure(std::chrono::seconds(30)) && waiter.ensure(std::chrono::seconds(30)));
    holder.must("select pg_advisory_lock(" + key + ")");

    WaitSampler ws(testConnInfo());
    const auto slow = ws.begin("slow kind", waiter.backendPid(), 1);
    const auto held = ws.begin("holding kind", holder.backendPid(), 1);
    const auto fast = ws.begin("fast kind", waiter.backendPid(), 1e9); // far within half its bound
    std::thread t([&] { waiter.run("select pg_advisory_lock(" + key + ")"); });
    PGconnPtr look = connectTestDb();
    const bool blocked = WaitFor([&] {
        return scalar(look.get(), "select count(*) from pg_stat_activity where pid = " + std::to_string(waiter.backendPid())
                                      + " and wait_event_type = 'Lock'") == "1";
    }, 60000);
    if (blocked) {
        // As long after the calls began as needs be: the outcome does not hang on the clock.
        const auto later = WaitSampler::Clock::now() + std::chrono::hours(1);
        ws.sampleOnce(later);
        ws.end(held, false); // within its bound: its samples do not count
        ws.sampleOnce(later);
    }
    holder.must("select pg_advisory_unlock(" + key + ")");
    t.join();
    ASSERT_TRUE(blocked) << "the second session never waited for the lock";
    ws.end(slow, true);
    ws.end(fast, true);

    const auto waits = ws.overBoundWaits();
    ASSERT_EQ(waits.count("holding kind"), 0u);
    EXPECT_EQ(ws.nearBoundWaits().count("holding kind"), 1u);
    ASSERT_EQ(waits.count("fast kind"), 0u);
    ASSERT_EQ(waits.count("slow kind"), 1u);
    const std::string lock = "Lock/advisory; waits for advisory ExclusiveLock " + key;
    const std::string query = ": select pg_advisory_lock(" + key + ")";
    std::map<std::string, uint64_t> expected{{lock + "\n          held by \"holding kind\"" + query, 1},
                                             {lock + "\n          held by holder" + query, 1}};
    EXPECT_EQ(waits.at("slow kind"), expected);
}

// A sampler with no call past half its bound does not ask the server.
TEST(WaitSampler, NothingSlowNothingAsked)
{
    WaitSampler ws(testConnInfo());
    const auto t = ws.begin("kind", 12345, 60000);
    ws.sampleOnce(WaitSampler::Clock::now());
    ws.end(t, true);
    EXPECT_EQ(ws.samples(), 0u);
    EXPECT_TRUE(ws.overBoundWaits().empty());
}
