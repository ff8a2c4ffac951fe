#pragma once
// The soak: staff sessions, usage feeders and the month's jobs over one database, and the
// invariants that must hold whatever they did.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "pq.h"
#include "waits.h"

namespace soak {

struct Config {
    std::string host;          // socket folder
    std::string db = "brovix"; // database
    std::string sourceDir;     // the project's tree (fixture SQL)
    int sessions = 16;
    int feeders = 0;           // usage sessions; 0: a quarter of the staff sessions, at least 2
    double minutes = 30;
    uint64_t seed = 1;
    int clients = 200;         // the population with money
    int spare = 64;            // clients without money, for the archive
    int linesPerFile = 200;
    int checkEverySeconds = 60;
    std::string victim;        // kill cases: "server" or "session"; empty: by the seed
};

// The population's ids (fixture.sql).
constexpr long kClient0 = 880000;  // clients, contracts, accounts, service groups, numbers: 880000 + i
constexpr long kSpare0 = 890000;   // clients with a contract only
constexpr long kDocType = 880001;
inline long phoneService(long i) { return 8800000 + 10 * i + 1; }
inline long chargeService(long i) { return 8800000 + 10 * i + 2; }
std::string wireName(long i);

// What the routines did, counted per kind of work.
struct KindStats {
    uint64_t done = 0, refused = 0, retried = 0, faults = 0, lost = 0;
    double totalMs = 0, maxMs = 0;
    double boundMs = 0;
    uint64_t over = 0;  // calls longer than the bound
    double maxLoad = 0; // the machine's load when the longest call ended
    std::map<std::string, uint64_t> refusals; // the first words of each refusal
    std::vector<std::string> faultTexts;
};

// The machine's load average of the last minute (/proc/loadavg): a bound missed on a busy machine
// says so.
double loadAverage();

class Stats {
public:
    void record(const std::string &kind, Outcome o, double ms, int retries, const std::string &msg = {});
    void setBound(const std::string &kind, double ms);
    std::map<std::string, KindStats> snapshot() const;
    uint64_t faults() const;
    uint64_t overBound() const;
    double bound(const std::string &kind) const;
    // The sampler of slow calls' waits (none: not sampled).
    WaitSampler *sampler = nullptr;

private:
    mutable std::mutex m_;
    std::map<std::string, KindStats> kinds_;
};

// What the callers know they did: the payments and refunds confirmed, the usage lines loaded.
struct Ledger {
    std::mutex m;
    uint64_t payments = 0;     // confirmed payments (name "soak p ...")
    std::string paymentSum = "0";
    uint64_t refunds = 0;      // confirmed debit documents (remark "soak r ...")
    std::atomic<uint64_t> paymentsSent{0}, refundsSent{0}; // asked for (confirmed or not)
    std::atomic<uint64_t> lines{0};        // usage lines in files whose load was confirmed
    std::atomic<uint64_t> linesStarted{0}; // lines of loads sent (confirmed or not)
    std::atomic<uint64_t> callSecond{0};   // the next call's second in the month (unique per call)
    std::vector<long> archived;            // spare clients archived now (with their operation)
    std::map<long, long> archiveOps;       // spare client -> archive operation id
};

struct Invariant {
    std::string name;
    uint64_t checked = 0;    // rows it looked at
    uint64_t violations = 0;
    std::string sample;      // the first violations
};

// The month the soak bills: the one before the server's today, and its bounds as SQL literals.
struct Month {
    std::string begin, end, billDate; // 'YYYY-MM-DD'
};
Month soakMonth(Connection &su);

// Loads the population into a loaded demo database (once: a second call finds it).
void loadFixture(Connection &su, const Config &cfg);
// Staff logins soak_staff_N (administrators' group) with their password; returns their names.
std::vector<std::string> makeStaff(Connection &su, int n, const std::string &password);

// Every invariant; final adds those that need the month's jobs to have caught up.
std::vector<Invariant> checkInvariants(Connection &su, Ledger &ledger, const Config &cfg, const Month &m, bool final);

// The soak itself: returns 0 when every invariant held and no routine broke a bound.
int runSoak(const Config &cfg);

// Runs one kind of work with retries: the statement again after a deadlock, a serialization
// failure or a lock timeout (each counted); a lost connection reconnects and asks `landed`
// whether the work was done before it went (when given).
Answer perform(Connection &c, Stats &stats, const std::string &kind, const std::string &sql, const Params &p,
               const std::function<bool(Connection &)> &landed = {});

} // namespace soak
