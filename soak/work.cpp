// The soak's sessions: staff at the routines the programs call, usage feeders, the month's jobs
// on their schedule, and the checker of the invariants.
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

#include "soak.h"

namespace soak {

// Pads the number to five digits behind the fixed prefix: 7 becomes 4958800007.
std::string wireName(long i)
{
    char b[16];
    std::snprintf(b, sizeof b, "49588%05ld", i);
    return b;
}

double loadAverage()
{
    std::ifstream f("/proc/loadavg");
    double load = 0;
    f >> load;
    return load;
}

void Stats::record(const std::string &kind, Outcome o, double ms, int retries, const std::string &msg)
{
    std::lock_guard l(m_);
    KindStats &k = kinds_[kind];
    k.retried += retries;
    switch (o) {
    case Outcome::Done: ++k.done; break;
    case Outcome::Refused: {
        ++k.refused;
        // The refusal's text up to its first number: the kinds of refusal, not each one.
        std::string key = msg.substr(0, msg.find('\n'));
        if (auto p = key.find_first_of("0123456789", 8); p != std::string::npos)
            key = key.substr(0, p);
        ++k.refusals[key.substr(0, 90)];
        break;
    }
    case Outcome::Lost: ++k.lost; break;
    default:
        ++k.faults;
        if (k.faultTexts.size() < 5)
            k.faultTexts.push_back(msg.substr(0, 300));
    }
    // Lost and faulted calls add no time, so the total and the maximum describe calls the server
    // answered.
    if (o == Outcome::Done || o == Outcome::Refused) {
        k.totalMs += ms;
        if (ms > k.maxMs) {
            k.maxMs = ms;
            k.maxLoad = loadAverage();
        }
        // Strictly over: with a bound of 200 ms a call of exactly 200 ms is within it. A bound of
        // 0 means none is set.
        k.over += k.boundMs > 0 && ms > k.boundMs;
    }
}

void Stats::setBound(const std::string &kind, double ms)
{
    std::lock_guard l(m_);
    kinds_[kind].boundMs = ms;
}

std::map<std::string, KindStats> Stats::snapshot() const
{
    std::lock_guard l(m_);
    return kinds_;
}

uint64_t Stats::faults() const
{
    std::lock_guard l(m_);
    uint64_t n = 0;
    for (const auto &[_, k] : kinds_)
        n += k.faults;
    return n;
}

double Stats::bound(const std::string &kind) const
{
    std::lock_guard l(m_);
    const auto it = kinds_.find(kind);
    return it == kinds_.end() ? 0 : it->second.boundMs;
}

uint64_t Stats::overBound() const
{
    std::lock_guard l(m_);
    uint64_t n = 0;
    // Counts kinds, not calls: a kind with thirty calls over its bound adds 1, since its maximum
    // alone is compared.
    for (const auto &[_, k] : kinds_)
        n += k.boundMs > 0 && k.maxMs > k.boundMs;
    return n;
}

// Runs one statement until its outcome is final, repeating it after a Retry or a lost connection.
// landed, when given, is asked on the new connection whether the lost call had taken effect after
// all.
Answer perform(Connection &c, Stats &stats, const std::string &kind, const std::string &sql, const Params &p,
               const std::function<bool(Connection &)> &landed)
{
    int retries = 0;
    const double bound = stats.bound(kind);
    for (;;) {
        // A new watch for each attempt: the time is measured per attempt, and the backend pid
        // changes after a reconnect.
        WaitWatch watch(stats.sampler, kind, c.backendPid(), bound);
        const auto t0 = std::chrono::steady_clock::now();
        Answer a = c.run(sql, p);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        // The same test as in Stats::record, so samples go to the over-bound tally for the calls
        // that record counts as over. The watch ends before the pause below, which is therefore
        // not sampled as part of a call.
        watch.done(bound > 0 && ms > bound && (a.outcome == Outcome::Done || a.outcome == Outcome::Refused));
        if (a.outcome == Outcome::Retry && retries < 50) {
            ++retries;
            // The pause grows by 5 ms a try: 5, 10, up to 250 ms at the fiftieth, about 6.4
            // seconds in all.
            std::this_thread::sleep_for(std::chrono::milliseconds(5 * retries));
            continue;
        }
        if (a.outcome == Outcome::Retry) {
            a.outcome = Outcome::Fault;
            a.message = "still " + a.state + " after 50 tries: " + a.message;
        }
        if (a.outcome == Outcome::Lost) {
            // Recorded with no retries, because the final record of this call carries the whole
            // count and they would be added twice.
            stats.record(kind, Outcome::Lost, ms, 0);
            if (!c.ensure(std::chrono::seconds(180))) {
                a.outcome = Outcome::Fault;
                a.message = "no connection again within 3 minutes";
                stats.record(kind, a.outcome, ms, retries, a.message);
                return a;
            }
            // The server may have committed just before the connection broke. Running the
            // statement again would then do the work twice, so a landed call is recorded as done,
            // with no time of its own.
            if (landed && landed(c)) {
                a.outcome = Outcome::Done;
                stats.record(kind, Outcome::Done, 0, retries);
                return a;
            }
            ++retries;
            continue;
        }
        stats.record(kind, a.outcome, ms, retries, a.message);
        return a;
    }
}

Month soakMonth(Connection &su)
{
    // The month before the current one, as its first day, its last day and the first day of the
    // next. In March 2024 that is 2024-02-01, 2024-02-29 and 2024-03-01.
    Answer a = su.must("select to_char(m, 'YYYY-MM-DD'), to_char(m + interval '1 month' - interval '1 day', 'YYYY-MM-DD'), "
                       "to_char(m + interval '1 month', 'YYYY-MM-DD') "
                       "from (select date_trunc('month', localtimestamp) - interval '1 month' m) x");
    return {a.at(0, 0), a.at(0, 1), a.at(0, 2)};
}

void loadFixture(Connection &su, const Config &cfg)
{
    // The first client of the fixture marks it as loaded. The load below is one transaction, so
    // this client is not seen before the rest is committed.
    if (su.scalar("select count(*) from clients where client_id = " + std::to_string(kClient0 + 1)) != "0")
        return;
    std::ifstream in(cfg.sourceDir + "/soak/fixture.sql");
    if (!in)
        throw std::runtime_error("cannot read " + cfg.sourceDir + "/soak/fixture.sql");
    std::stringstream b;
    b << in.rdbuf();
    std::string sql = b.str();
    for (auto [from, to] : {std::pair{std::string("%P%"), std::to_string(cfg.clients)},
                            std::pair{std::string("%Q%"), std::to_string(cfg.spare)}})
        for (size_t p = sql.find(from); p != std::string::npos; p = sql.find(from, p))
            sql.replace(p, from.size(), to);
    su.must("begin");
    su.must(sql);
    su.must("commit");
}

std::vector<std::string> makeStaff(Connection &su, int n, const std::string &password)
{
    std::vector<std::string> names;
    for (int i = 1; i <= n; ++i) {
        const std::string role = "soak_staff_" + std::to_string(i);
        // Can be run again on the same database: an existing role is kept, its password is set
        // anew, and an existing row in personal is left as it is.
        su.must("do $$ begin if not exists (select 1 from pg_roles where rolname = '" + role
                + "') then create role " + role + " login; end if; end $$");
        su.must("alter role " + role + " password '" + password + "'");
        su.must("grant brovix_staff to " + role);
        su.must("insert into personal (last_name, user_login, user_active, personal_group_id) values ('Нагрузка "
                + std::to_string(i) + "', upper('" + role + "'), 1, 1) on conflict (user_login) do nothing");
        names.push_back(role);
    }
    return names;
}

} // namespace soak
