#pragma once
// What a slow call waits on: one sampler thread watches the calls that run past half their bound
// and reads, from a connection of its own, the backend's wait event, the lock it waits for and
// who holds it (pg_blocking_pids). The samples of a call that ended over its bound are kept per
// kind, counted by what was seen.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "pq.h"

namespace soak {

class WaitSampler {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kPeriod{250};

    explicit WaitSampler(std::string conninfo);
    ~WaitSampler();
    void start(); // the sampler thread; without it sampleOnce() samples on demand
    void stop();

    // A call of `kind` on backend `pid` began; returns its token for end().
    uint64_t begin(const std::string &kind, int pid, double boundMs);
    // The call ended; its samples count for its kind when it ran over its bound.
    void end(uint64_t token, bool overBound);
    // One look at every call past half its bound (the sampler thread's step).
    void sampleOnce(Clock::time_point now = Clock::now());

    // kind -> (what was seen -> samples) of the calls over their bound.
    std::map<std::string, std::map<std::string, uint64_t>> overBoundWaits() const;
    // The same of the calls that ran past half their bound and ended within it.
    std::map<std::string, std::map<std::string, uint64_t>> nearBoundWaits() const;
    uint64_t samples() const { return samples_; }

private:
    struct Call {
        std::string kind;
        int pid = 0;
        Clock::time_point t0;
        double boundMs = 0;
        std::map<std::string, uint64_t> seen;
    };
    void loop();

    Connection conn_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex m_;
    uint64_t next_ = 0;
    std::map<uint64_t, Call> calls_;
    std::map<std::string, std::map<std::string, uint64_t>> over_, near_;
    std::atomic<uint64_t> samples_{0};
};

// Watches one call for as long as it lives (no sampler: nothing).
class WaitWatch {
public:
    WaitWatch(WaitSampler *s, const std::string &kind, int pid, double boundMs)
        : s_(s), token_(s && pid ? s->begin(kind, pid, boundMs) : 0) {}
    ~WaitWatch() { done(false); }
    WaitWatch(const WaitWatch &) = delete;
    WaitWatch &operator=(const WaitWatch &) = delete;
    void done(bool overBound)
    {
        if (s_ && token_)
            s_->end(token_, overBound);
        token_ = 0;
    }

private:
    WaitSampler *s_;
    uint64_t token_;
};

} // namespace soak
