/*
 * Samples what slow database calls wait on and tallies the findings per kind of work. begin()
 * registers a running call, sampleOnce() asks the server about the backends whose calls are past
 * half their bound and notes the answer in those calls, and end() adds the notes to the tally of
 * calls over their bound or of those within it. The sampler thread and the callers share the call
 * table and both tallies under m_, but the query runs with the mutex released. A call's samples
 * reach the two result methods only once end() has been called for it.
 */
#include "waits.h"

#include <set>
#include <sstream>
#include <vector>

namespace soak {

namespace {

// For each watched backend: its wait, the lock it has asked for and not been granted, and the
// sessions that block it (pid, their statement's first 80 characters, program).
const char *kSample = R"SQL(
select a.pid,
       coalesce(a.wait_event_type || '/' || a.wait_event, case when a.state = 'active' then 'on CPU' else a.state end),
       (select string_agg(distinct l.locktype || ' ' || l.mode
                 || coalesce(' ' || l.relation::regclass::text, '')
                 || case when l.locktype = 'advisory' and l.objsubid = 1
                         then ' ' || ((l.classid::bigint << 32) | l.objid::bigint)
                         when l.locktype = 'advisory' then ' ' || l.classid || ':' || l.objid else '' end, ', ')
          from pg_locks l where l.pid = a.pid and not l.granted),
       (select string_agg(b.pid || E'\t' || left(regexp_replace(coalesce(b.query, ''), '\s+', ' ', 'g'), 80)
                 || E'\t' || coalesce(nullif(b.application_name, ''), b.backend_type, ''), E'\n' order by b.pid)
          from pg_stat_activity b where b.pid = any(pg_blocking_pids(a.pid)))
  from pg_stat_activity a
 where a.pid = any($1::int[])
)SQL";

} // namespace

WaitSampler::WaitSampler(std::string conninfo)
    : conn_(std::move(conninfo), "set statement_timeout = '5s'")
{
}

WaitSampler::~WaitSampler()
{
    stop();
}

void WaitSampler::start()
{
    if (!thread_.joinable())
        thread_ = std::thread([this] { loop(); });
}

void WaitSampler::stop()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

void WaitSampler::loop()
{
    while (!stop_) {
        // The period counts from the start of a sample, so a sample that takes longer than 250 ms
        // is followed by the next one without a pause.
        const auto next = Clock::now() + kPeriod;
        sampleOnce();
        std::this_thread::sleep_until(next);
    }
}

uint64_t WaitSampler::begin(const std::string &kind, int pid, double boundMs)
{
    std::lock_guard l(m_);
    // Tokens start at 1, which leaves 0 free for WaitWatch to mean that no call is registered.
    const uint64_t t = ++next_;
    calls_[t] = Call{kind, pid, Clock::now(), boundMs, {}};
    return t;
}

void WaitSampler::end(uint64_t token, bool overBound)
{
    std::lock_guard l(m_);
    auto it = calls_.find(token);
    if (it == calls_.end())
        return;
    for (const auto &[what, n] : it->second.seen)
        (overBound ? over_ : near_)[it->second.kind][what] += n;
    calls_.erase(it);
}

void WaitSampler::sampleOnce(Clock::time_point now)
{
    std::map<int, std::vector<uint64_t>> watched; // pid -> the calls past half their bound
    std::map<int, std::string> kindOf;           // pid -> the kind of work it does now
    {
        // Copies what the query needs and lets go of the mutex, so begin() and end() do not wait
        // for the server's answer.
        std::lock_guard l(m_);
        for (const auto &[t, c] : calls_) {
            // Tokens ascend, so of two calls on one pid the later one names the kind. Calls that
            // are not slow are entered too, because they may be the ones holding the lock.
            kindOf[c.pid] = c.kind;
            if (c.boundMs > 0 && std::chrono::duration<double, std::milli>(now - c.t0).count() > c.boundMs / 2)
                watched[c.pid].push_back(t);
        }
    }
    if (watched.empty())
        return;
    std::string pids = "{";
    for (const auto &[pid, _] : watched)
        pids += (pids.size() > 1 ? "," : "") + std::to_string(pid);
    pids += "}";
    Answer a = conn_.run(kSample, {pids});
    if (a.outcome != Outcome::Done)
        return;
    ++samples_;
    std::map<int, std::string> seen;
    for (int r = 0; r < a.rows(); ++r) {
        std::string what = a.at(r, 1);
        if (const std::string lock = a.at(r, 2); !lock.empty())
            what += "; waits for " + lock;
        // The blockers by what the soak knows them as (the kind of work of a watched session),
        // else by their program; each with its statement.
        std::set<std::string> blockers;
        std::istringstream in(a.at(r, 3));
        for (std::string line; std::getline(in, line);) {
            std::vector<std::string> f;
            std::istringstream fs(line);
            for (std::string x; std::getline(fs, x, '\t');)
                f.push_back(x);
            // getline yields no field after a trailing tab, so a blocker with an empty program
            // splits into two fields; the resize gives f[2] an empty string to read.
            f.resize(3);
            const auto k = kindOf.find(std::atoi(f[0].c_str()));
            blockers.insert((k != kindOf.end() ? "\"" + k->second + "\"" : f[2]) + ": " + f[1]);
        }
        for (const auto &b : blockers)
            what += "\n          held by " + b;
        seen[std::atoi(a.at(r, 0).c_str())] = what;
    }
    std::lock_guard l(m_);
    for (const auto &[pid, tokens] : watched) {
        const auto s = seen.find(pid);
        // A call may have ended while the query ran, so its token is looked up again and its
        // sample dropped if it is no longer there.
        for (uint64_t t : tokens)
            if (auto c = calls_.find(t); c != calls_.end())
                ++c->second.seen[s == seen.end() ? std::string("backend gone") : s->second];
    }
}

std::map<std::string, std::map<std::string, uint64_t>> WaitSampler::overBoundWaits() const
{
    std::lock_guard l(m_);
    return over_;
}

std::map<std::string, std::map<std::string, uint64_t>> WaitSampler::nearBoundWaits() const
{
    std::lock_guard l(m_);
    return near_;
}

} // namespace soak
