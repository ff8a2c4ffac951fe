// The soak's run: the sessions side by side for the set time, the checks every minute, then
// the jobs caught up, every client billed, the final checks and the counts.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <thread>

#include "soak.h"

namespace soak {

namespace {

using Clock = std::chrono::steady_clock;

// One object on runSoak's stack, handed by reference to each session thread. month, password and
// staff are filled before the threads start and only read afterwards, so they need no lock; stop
// is atomic, and the ledger has its own mutex and atomics. The threads must be joined before it
// goes out of scope.
struct Shared {
    explicit Shared(const Config &c) : cfg(c) {}
    const Config &cfg;
    Month month;
    Stats stats;
    Ledger ledger;
    std::atomic<bool> stop{false};
    std::string password;
    std::vector<std::string> staff;
};

std::string num(long v) { return std::to_string(v); }

std::string money(std::mt19937_64 &rng, long maxKopecks)
{
    // The remainder runs from 0 to maxKopecks - 1, so the sum is never zero and may reach the
    // maximum: 5 gives 0.05 and 150000 gives 1500.00.
    const long k = 1 + static_cast<long>(rng() % static_cast<uint64_t>(maxKopecks));
    char b[32];
    std::snprintf(b, sizeof b, "%ld.%02ld", k / 100, k % 100);
    return b;
}

std::string staffConn(Shared &s, int i)
{
    return connInfo(s.cfg.host, s.cfg.db, s.staff[static_cast<size_t>(i) % s.staff.size()], s.password);
}

// Run by ensure on each new connection, so a session that reconnects makes this call again before
// its next statement.
const char *kAfterLogin = "call brovix.bvx_create_temp_tables()";

// One staff member's loop: each round draws a client and a number from 0 to 99 that picks the
// work. Of a hundred rounds about 30 are payments, 8 refunds, 18 bills, 8 corrections, 16 group
// operations, 4 archive or restore and 16 card reads. stop is looked at only between rounds, so a
// piece of work under way is finished first.
void staffSession(Shared &s, int id)
{
    Connection c(staffConn(s, id), kAfterLogin);
    // The same seed and id give the same sequence of draws, while the interleaving with other
    // sessions still differs from run to run.
    std::mt19937_64 rng(s.cfg.seed * 1000003 + static_cast<uint64_t>(id));
    const Month &m = s.month;
    long seq = 0;
    // This session's spare clients: archived by it and restored by it.
    std::vector<long> spare;
    // With 16 sessions and 64 spare clients, session 0 gets 1, 17, 33 and 49, and session 1 gets
    // 2, 18, 34 and 50. No client falls to two sessions, so archivedOp can be local and unlocked.
    for (long k = id + 1; k <= s.cfg.spare; k += s.cfg.sessions)
        spare.push_back(k);
    std::map<long, long> archivedOp;
    while (!s.stop) {
        const long client = 1 + static_cast<long>(rng() % static_cast<uint64_t>(s.cfg.clients));
        const std::string acc = num(kClient0 + client);
        const int pick = static_cast<int>(rng() % 100);
        // The session id and a running number make the tag unique within the run, so a payment or
        // refund can be found later by its text alone.
        const std::string tag = num(id) + "-" + num(++seq);
        if (pick < 30) {
            const bool link = rng() % 2;
            const std::string name = "soak p " + tag;
            // Counted before sending, so a payment that was sent but not confirmed shows as the
            // gap between paymentsSent and payments.
            ++s.ledger.paymentsSent;
            Answer a = perform(c, s.stats, link ? "payment, auto-linked" : "payment", 
                               "call reg_payment($1::bigint, null, $2::numeric, 'RUB', '1', $3, true, null, $4::boolean)",
                               {acc, money(rng, 150000), name, link ? "true" : "false"}, [&](Connection &cc) {
                                   // Asked after a lost connection, when only the database can
                                   // tell whether the payment was committed.
                                   return cc.scalar("select count(*) from payment_docs where name = $1", {name}) != "0";
                               });
            if (a.outcome == Outcome::Done) {
                // payments is a plain integer shared by the sessions, hence the mutex;
                // paymentsSent is atomic and needs none.
                std::lock_guard l(s.ledger.m);
                ++s.ledger.payments;
            }
        } else if (pick < 38) {
            const std::string remark = "soak r " + tag;
            ++s.ledger.refundsSent;
            Answer a = perform(c, s.stats, "refund", "select bvx_payments.reg_debit_bill($1::bigint, current_date, $2, $3::numeric)",
                               {acc, remark, money(rng, 30000)}, [&](Connection &cc) {
                                   return cc.scalar("select count(*) from bills where bill_base = $1", {remark}) != "0";
                               });
            if (a.outcome == Outcome::Done) {
                std::lock_guard l(s.ledger.m);
                ++s.ledger.refunds;
            }
        } else if (pick < 56) {
            // Clients, unlike spares, are shared, so another session may be billing or paying for
            // the same one at this moment.
            perform(c, s.stats, "bill made",
                    "call bvx_make_bill.make_bill($1::bigint, null, null, 880001, $2::timestamp, $3::timestamp, "
                    "$4::timestamp, null, 'all', 0)",
                    {acc, m.begin, m.end, m.billDate});
        } else if (pick < 64) {
            // Run directly and not through perform, so the lookup itself is not passed to the
            // statistics. max over no rows is null, which value() turns into an empty text, and
            // then there is nothing to correct. Another session may correct the same bill between
            // this lookup and the call below.
            Answer b = c.run("select max(bill_id) from bills where client_id = $1::bigint and doc_type_id = 880001 "
                             "and storno_bill_id is null and total_sum > 0", {acc});
            if (b.outcome == Outcome::Done && !b.value().empty())
                perform(c, s.stats, "bill corrected", "call bvx_make_bill.correct_bill($1::bigint, null)", {b.value()});
        } else if (pick < 80) {
            // A group operation over a few clients: their monthly charge off or on again, or
            // their phone service to the other plan; a recount of the month follows, as the
            // program queues it.
            std::string services = "{", groups = "{";
            const int n = 1 + static_cast<int>(rng() % 4);
            // Plans change seldom: each change re-rates the month's records of those clients.
            const bool plan = rng() % 8 == 0;
            // For clients 3 and 7 a plan change gives services {8800031,8800071} and a switch
            // {8800032,8800072}, with groups {880003,880007} either way. The draws are
            // independent, so a client can appear twice.
            for (int k = 0; k < n; ++k) {
                const long i = 1 + static_cast<long>(rng() % static_cast<uint64_t>(s.cfg.clients));
                services += (k ? "," : "") + num(plan ? phoneService(i) : chargeService(i));
                groups += (k ? "," : "") + num(kClient0 + i);
            }
            services += "}";
            groups += "}";
            // Both branches call one routine: the array in the second argument names what to
            // change, and only the argument that carries its new value is filled. A switch turns
            // the charge on in about two draws of three.
            Answer a = plan ? perform(c, s.stats, "plans changed (group)",
                                      "select bvx_groupops.change_services($1::bigint[], '{plan}', null, null, null, null, "
                                      "null, null, $2::bigint, null, 'RUB')",
                                      {services, rng() % 2 ? "880001" : "880002"})
                            : perform(c, s.stats, "services switched (group)",
                                      "select bvx_groupops.change_services($1::bigint[], '{is_active}', null, null, "
                                      "$2::bigint, null, null, null, null, null, null)",
                                      {services, rng() % 3 ? "1" : "0"});
            // Only a switch queues a recount here; the records touched by a plan change are left
            // to the REBILL job that rerate runs.
            if (a.outcome == Outcome::Done && !plan)
                perform(c, s.stats, "recount queued",
                        "select bvx_periodic.queue_recount($1::timestamp, $2::timestamp, 'R', null, $3::bigint[], 0)",
                        {m.begin, m.end, groups});
        } else if (pick < 70 + 14 && !spare.empty()) {
            // Draws 80 to 83 come here; in a session without spare clients they fall through to
            // the card read.
            const long k = spare[rng() % spare.size()];
            const std::string cl = num(kSpare0 + k);
            // Archive and restore alternate for each client: one with no entry in the map is due
            // to be archived, one with an entry to be restored.
            if (auto it = archivedOp.find(k); it == archivedOp.end()) {
                Answer a = perform(c, s.stats, "client archived",
                                   "select archiver.archive('clients', jsonb_build_array(jsonb_build_object('client_id', "
                                   "$1::bigint)), '[]', '[]', 'soak')",
                                   {cl});
                // The operation id is kept only after a success, so after a failure the next draw
                // of this client tries to archive it again. std::stol needs the answer to be a
                // number.
                if (a.outcome == Outcome::Done)
                    archivedOp[k] = std::stol(a.value());
            } else {
                Answer a = perform(c, s.stats, "client restored",
                                   "select count(*) from archiver.restore($1::bigint, false)", {num(it->second)});
                // Until a restore succeeds the entry stays, and the next draw of this client tries
                // the same operation again.
                if (a.outcome == Outcome::Done)
                    archivedOp.erase(it);
            }
        } else {
            // The client's card: balance, documents, journal, as the programs read them.
            perform(c, s.stats, "client card read",
                    "select (select balance from accounts where account_id = $1::bigint), "
                    "(select count(*) from bills where client_id = $1::bigint), "
                    "(select count(*) from joper where account_id = $1::bigint)",
                    {acc});
        }
    }
}

// Turns a second of the month into a timestamp text: for a month that begins 2023-02-01, second
// 90061 gives 2023-02-02 01:01:01. timegm and gmtime_r both work in UTC, so the machine's time
// zone and its clock changes cannot shift or repeat a time.
std::string callTime(const std::string &monthBegin, uint64_t second)
{
    std::tm t{};
    std::sscanf(monthBegin.c_str(), "%d-%d-%d", &t.tm_year, &t.tm_mon, &t.tm_mday);
    // struct tm counts years from 1900 and months from 0.
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    const time_t base = timegm(&t) + static_cast<time_t>(second);
    std::tm out{};
    gmtime_r(&base, &out);
    char b[32];
    std::strftime(b, sizeof b, "%Y-%m-%d %H:%M:%S", &out);
    return b;
}

// The usage files come as the loader (tools/bxdb load-usage) brings them: its own login.
void feederSession(Shared &s, int id)
{
    Connection c(connInfo(s.cfg.host, s.cfg.db));
    std::mt19937_64 rng(s.cfg.seed * 7919 + static_cast<uint64_t>(id));
    const uint64_t monthSeconds = 28ull * 86400; // every month has these
    long seq = 0;
    while (!s.stop) {
        // Each file reserves its own block of seconds in one atomic step, so no two calls of the
        // run share a start time: with 200 lines a file, the first two blocks are 0 to 199 and 200
        // to 399.
        const uint64_t first = s.ledger.callSecond.fetch_add(static_cast<uint64_t>(s.cfg.linesPerFile));
        // The last block that fits ends exactly at the limit of 2419200 seconds, which is 12096
        // files of 200 lines. After that the session only waits for stop.
        if (first + static_cast<uint64_t>(s.cfg.linesPerFile) > monthSeconds) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            continue;
        }
        std::string data = "wire;phone;call_dt;duration;type\n";
        for (int k = 0; k < s.cfg.linesPerFile; ++k) {
            const long i = 1 + static_cast<long>(rng() % static_cast<uint64_t>(s.cfg.clients));
            const int r = static_cast<int>(rng() % 100);
            // About 2 calls in 100 go to the fixed number, 58 to a 7495 number and 40 to a 7812
            // one. The drawn part runs from 1000000 to 9999998, so it has seven digits each time.
            const std::string phone = r < 2 ? "19999999999" : (r < 60 ? "7495" : "7812") + num(1000000 + static_cast<long>(rng() % 8999999));
            data += wireName(i) + ";" + phone + ";" + callTime(s.month.begin, first + static_cast<uint64_t>(k)) + ";"
                    + num(12 * (1 + static_cast<long>(rng() % 25))) + ";L\n";
        }
        const std::string file = "soak-" + num(id) + "-" + num(++seq) + ".cdr";
        // Raised before the load is sent, while lines is raised only once it is confirmed, so
        // linesStarted is never behind lines.
        s.ledger.linesStarted += static_cast<uint64_t>(s.cfg.linesPerFile);
        // Taken once for the file, so the time recorded includes earlier tries and any
        // reconnecting.
        const auto t0 = Clock::now();
        const double bound = s.stats.bound("usage file loaded and rated");
        int tries = 0;
        // One try is a whole transaction: begin, open the load, copy the lines, load them, commit.
        // Each step runs only if the one before was Done; otherwise the failed Answer is moved
        // down the chain and ends in cm, which is the one examined. The rest must be skipped,
        // since classify has by then rolled back or dropped the session and a later step would run
        // outside the transaction.
        for (;;) {
            WaitWatch watch(s.stats.sampler, "usage file loaded and rated", c.backendPid(), bound);
            Answer a = c.run("begin");
            Answer id1 = a.outcome == Outcome::Done ? c.run("select bvx_billing.begin_load()") : std::move(a);
            // The delimiter and quote are control characters that the generated data does not
            // contain, so each line arrives whole, semicolons included, in the single column raw.
            Answer cp = id1.outcome == Outcome::Done
                            ? c.copyIn("copy bvx_billing.file_lines (raw) from stdin with (format csv, delimiter E'\\x01', "
                                       "quote E'\\x02')", data)
                            : std::move(id1);
            // id1 still holds its result here: it is moved from only when it failed, and then cp
            // is not Done.
            Answer ld = cp.outcome == Outcome::Done
                            ? c.run("select bvx_billing.load_lines($1::bigint, 201, $2, 0, 1)", {id1.value(), file})
                            : std::move(cp);
            Answer cm = ld.outcome == Outcome::Done ? c.run("commit") : std::move(ld);
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            // The flag is true only for a try that was Done or Refused and ended past the bound; a
            // retried or lost one passes false.
            watch.done(bound > 0 && ms > bound && (cm.outcome == Outcome::Done || cm.outcome == Outcome::Refused));
            // The failed transaction took every step with it, so the file is sent again from
            // begin. Once tries reaches 50 the outcome is recorded as it stands and the file is
            // given up.
            if (cm.outcome == Outcome::Retry && ++tries < 50) {
                c.run("rollback");
                continue;
            }
            if (cm.outcome == Outcome::Lost) {
                s.stats.record("usage file loaded and rated", Outcome::Lost, ms, 0);
                c.ensure(std::chrono::seconds(180));
                // The link may have broken before or after the commit took effect, so the database
                // decides: a row with this file name means the lines are counted as loaded, no row
                // means the file is sent again.
                if (c.scalar("select count(*) from file_sources where file_name = $1", {file}) != "0") {
                    s.ledger.lines += static_cast<uint64_t>(s.cfg.linesPerFile);
                    break;
                }
                ++tries;
                continue;
            }
            if (cm.outcome != Outcome::Done)
                c.run("rollback");
            s.stats.record("usage file loaded and rated", cm.outcome, ms, tries, cm.message);
            if (cm.outcome == Outcome::Done)
                s.ledger.lines += static_cast<uint64_t>(s.cfg.linesPerFile);
            break;
        }
        // A feed as an exchange sends it: a file every second or so per session.
        std::this_thread::sleep_for(std::chrono::milliseconds(500 + static_cast<long>(rng() % 1000)));
    }
}

// A server job as the agent runs it (in the background: its state committed first, its steps each
// committed); a run that ends "failed" is a fault of the soak.
void runJob(Connection &su, Stats &stats, const std::string &code)
{
    // The code is put into the text, not passed as a parameter, so the parameter list stays empty,
    // the case in which Connection::run uses the simple protocol.
    perform(su, stats, "job " + code, "call bvx_jobs.run('" + code + "', 0, null, true)", {});
    // The call can succeed although the job itself failed, so the state the job stored is read as
    // well.
    Answer st = su.run("select state, proc_error from jt_status where jt_code = $1 and company_id = 0", {code});
    if (st.outcome == Outcome::Done && st.at(0, 0) == "failed")
        stats.record("job " + code + " ended failed", Outcome::Fault, 0, 0, st.at(0, 1));
}

// The re-rating of records whose service moved to another plan: the plan changes noted their
// services' spans, and the job marks and rates their records. Nothing else marks them, so that
// the end's check of every record priced by its service's plan holds only if the job did it.
void rerate(Connection &su, Stats &stats)
{
    runJob(su, stats, "REBILL");
}

void billRun(Connection &su, Shared &s)
{
    // With 200 clients this queues 880001 to 880200; a row that conflicts with one already in the
    // queue is skipped.
    perform(su, s.stats, "bill run queued",
            "insert into jt_make_bills (client_id, contract_id, service_group_id, doc_type_id, from_dt, to_dt, create_dt, "
            "company_id) select client_id, client_id, client_id, 880001, $1::timestamp, $2::timestamp, $3::timestamp, 0 from clients "
            "where client_id between $4::bigint and $5::bigint on conflict do nothing",
            {s.month.begin, s.month.end, s.month.billDate, num(kClient0 + 1), num(kClient0 + s.cfg.clients)});
    runJob(su, s.stats, "BILL");
}

// Runs the jobs one after another in a fixed order, with a pause of about 20 seconds before each
// cycle, and adds the bill run in every third cycle.
void jobsSession(Shared &s, const std::string &suConn)
{
    Connection su(suConn);
    {
        // The jobs are asked for by a staff member, as the job console does; the soak runs them
        // on its own schedule, as the agent would.
        Connection staff(staffConn(s, 0), kAfterLogin);
        for (const char *code : {"RPERIODIC_WIRES", "REBILL", "BILL"})
            perform(staff, s.stats, "job started", 
                    std::string("call start_job('") + code + "', true, 0, '2100-01-01', false, 0, 0, null)", {});
    }
    int cycle = 0;
    while (!s.stop) {
        // Sleeping a second at a time lets the thread notice stop soon, where one long sleep would
        // hold up the join.
        for (int k = 0; k < 20 && !s.stop; ++k)
            std::this_thread::sleep_for(std::chrono::seconds(1));
        if (s.stop)
            break;
        runJob(su, s.stats, "RPERIODIC_WIRES");
        rerate(su, s.stats);
        runJob(su, s.stats, "MONTH_CHARGES");
        if (++cycle % 3 == 0)
            billRun(su, s);
    }
}

void printInvariants(const std::vector<Invariant> &inv, const char *when)
{
    for (const Invariant &i : inv)
        if (i.violations)
            std::cout << "  BROKEN (" << when << ") " << i.name << ": " << i.violations << " of " << i.checked << ": "
                      << i.sample << "\n";
}

} // namespace

// Prepares the database, runs the threads for the set time, lets the jobs catch up and prints the
// report. The month, the fixture and the logins must exist before the first thread starts, since
// the sessions use them at once. Returns 2 when there is no connection, 1 when an invariant broke,
// a fault was recorded or a bound was exceeded, and 0 otherwise.
int runSoak(const Config &cfg)
{
    Shared s(cfg);
    const std::string suConn = connInfo(cfg.host, cfg.db);
    Connection su(suConn);
    if (!su.ensure(std::chrono::seconds(10))) {
        std::cerr << "bxsoak: cannot connect to " << cfg.host << " " << cfg.db << "\n";
        return 2;
    }
    s.month = soakMonth(su);
    loadFixture(su, cfg);
    // The server makes a new password for each run; makeStaff gives it to the logins and staffConn
    // connects with it.
    s.password = su.scalar("select md5(random()::text || clock_timestamp()::text)");
    s.staff = makeStaff(su, std::max(cfg.sessions, 2), s.password);
    // Bounds are in milliseconds and go by name, so each text must match the kind given to perform
    // or record exactly; the job names are those runJob builds. Kinds not listed, such as "job
    // started" and "bill run queued", get no bound here.
    for (auto [kind, ms] : std::initializer_list<std::pair<const char *, double>>{
             {"payment", 6000}, {"payment, auto-linked", 6000}, {"refund", 6000}, {"bill made", 10000},
             {"bill corrected", 10000}, {"plans changed (group)", 5000}, {"services switched (group)", 5000},
             {"recount queued", 2000}, {"client archived", 10000}, {"client restored", 10000},
             {"client card read", 1000}, {"usage file loaded and rated", 30000}, {"job MONTH_CHARGES", 120000},
             {"job REBILL", 120000}, {"job RPERIODIC_WIRES", 120000}, {"job BILL", 180000}})
        s.stats.setBound(kind, ms);
    // One thread on a connection of its own looks at the calls past half their bound.
    WaitSampler sampler(suConn);
    sampler.start();
    // Set before the threads start, because they read the pointer without a lock; it is cleared
    // only after they have been joined.
    s.stats.sampler = &sampler;
    // When the number is not set, 16 staff sessions give 4 feeders, and 4 sessions give 2, since a
    // quarter would be below the minimum.
    const int feeders = cfg.feeders > 0 ? cfg.feeders : std::max(2, cfg.sessions / 4);
    std::cout << "bxsoak: seed " << cfg.seed << ", " << cfg.sessions << " staff sessions, " << feeders
              << " usage sessions, " << cfg.minutes << " minutes, month " << s.month.begin << ", " << cfg.clients
              << " clients\n"
              << std::flush;

    std::map<std::string, std::pair<uint64_t, uint64_t>> checked; // name -> (times, rows)
    uint64_t broken = 0;
    // broken grows by one for each broken invariant at each check, however many rows violate it,
    // so one that is broken in three checks counts three. Only this thread calls it, so checked
    // needs no lock.
    auto tally = [&](const std::vector<Invariant> &inv) {
        for (const Invariant &i : inv) {
            auto &c = checked[i.name];
            ++c.first;
            c.second += i.checked;
            broken += i.violations ? 1 : 0;
        }
    };

    std::vector<std::thread> threads;
    for (int i = 0; i < cfg.sessions; ++i)
        threads.emplace_back(staffSession, std::ref(s), i);
    // Feeder ids go on where the staff ids end, at 16 for 16 sessions.
    for (int i = 0; i < feeders; ++i)
        threads.emplace_back(feederSession, std::ref(s), cfg.sessions + i);
    threads.emplace_back(jobsSession, std::ref(s), suConn);

    const auto start = Clock::now();
    // minutes may be a fraction: 0.5 gives 30000 ms.
    const auto end = start + std::chrono::milliseconds(static_cast<long>(cfg.minutes * 60000));
    auto nextCheck = start + std::chrono::seconds(cfg.checkEverySeconds);
    while (Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (Clock::now() >= nextCheck) {
            // Moves on from the planned time, not from now, so after a check that took longer than
            // the interval the next one follows on the next turn of the loop.
            nextCheck += std::chrono::seconds(cfg.checkEverySeconds);
            // The sessions are still at work here, so the checks that need the jobs to have caught
            // up are not asked for.
            auto inv = checkInvariants(su, s.ledger, cfg, s.month, false);
            tally(inv);
            const auto snap = s.stats.snapshot();
            uint64_t done = 0;
            for (const auto &[_, k] : snap)
                done += k.done;
            std::cout << "bxsoak: " << std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count()
                      << " s: " << done << " pieces of work, " << s.ledger.lines << " usage lines, " << broken
                      << " broken checks, load " << loadAverage() << "\n" << std::flush;
            printInvariants(inv, "during");
        }
    }
    s.stop = true;
    // Each thread finishes its current work first, so this can last well past the set minutes.
    // Afterwards no session changes the ledger, and the final check compares against settled
    // counts.
    for (auto &t : threads)
        t.join();

    // The jobs catch up, every client is billed, and the month must add up.
    std::cout << "bxsoak: the sessions stopped; the jobs catch up and every client is billed\n" << std::flush;
    runJob(su, s.stats, "RPERIODIC_WIRES");
    // A re-rating run does a bounded share and schedules the rest, as the agent would run it:
    // run until nothing is marked, queued or left in the plan changes' spans.
    // The agent may be running a batch of its own (a plan change's commit schedules the job):
    // its calls are held until it commits, so the runs go on for as long as 20 minutes.
    const auto rerateUntil = Clock::now() + std::chrono::minutes(20);
    // If the time runs out first, the loop just ends and the final checks are made on whatever is
    // left.
    while (Clock::now() < rerateUntil) {
        rerate(su, s.stats);
        // The sum is zero only when all three counts are. The id range covers the services that
        // phoneService and chargeService give for clients 1 to 9999.
        if (su.scalar("select (select count(*) from billing_calls where service_id between 8800001 and 8899999 "
                      "and coalesce(need_rebill, 0) <> 0) + (select count(*) from jt_rebill_calls) "
                      "+ (select count(*) from auto_rebill.spans)") == "0")
            break;
        // The last changes' spans are taken once their grace is over.
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    runJob(su, s.stats, "MONTH_CHARGES");
    billRun(su, s);
    Connection staff(staffConn(s, 0), kAfterLogin);
    // Each client is billed once more by a direct call, after the re-rating and the month's
    // charges, so that the final check sees bills made from the finished data.
    for (int i = 1; i <= cfg.clients; ++i)
        perform(staff, s.stats, "bill made", 
                "call bvx_make_bill.make_bill($1::bigint, null, null, 880001, $2::timestamp, $3::timestamp, "
                "$4::timestamp, null, 'all', 0)",
                {num(kClient0 + i), s.month.begin, s.month.end, s.month.billDate});
    auto inv = checkInvariants(su, s.ledger, cfg, s.month, true);
    tally(inv);
    // Cleared before the sampler stops, so that no later call is handed to it.
    s.stats.sampler = nullptr;
    sampler.stop();
    const auto waits = sampler.overBoundWaits();
    const auto nearWaits = sampler.nearBoundWaits();

    std::cout << "\nbxsoak: work done (kind: done, refused, retried, lost, faults, mean ms, max ms, bound ms)\n";
    uint64_t total = 0;
    for (const auto &[name, k] : s.stats.snapshot()) {
        // Retried and lost tries are left out of the divisor, and a kind with nothing done or
        // refused shows 0.0 instead of dividing by zero.
        const uint64_t n = k.done + k.refused;
        total += k.done;
        std::printf("  %-34s %8llu %7llu %7llu %4llu %4llu %9.1f %9.1f %8.0f%s\n", name.c_str(),
                    static_cast<unsigned long long>(k.done), static_cast<unsigned long long>(k.refused),
                    static_cast<unsigned long long>(k.retried), static_cast<unsigned long long>(k.lost),
                    static_cast<unsigned long long>(k.faults), n ? k.totalMs / static_cast<double>(n) : 0.0, k.maxMs,
                    k.boundMs, k.boundMs > 0 && k.maxMs > k.boundMs ? "  OVER BOUND" : "");
        if (k.over)
            std::printf("      %llu of %llu over the bound; the longest at a load of %.1f on %u cores\n",
                        static_cast<unsigned long long>(k.over), static_cast<unsigned long long>(n), k.maxLoad,
                        std::thread::hardware_concurrency());
        // What the slow calls waited on once past half their bound, a sample every 250 ms: those
        // over the bound, and those that ended within it.
        for (const auto &[label, all] : {std::pair{"over the bound", &waits}, std::pair{"near the bound", &nearWaits}}) {
            const auto w = all->find(name);
            if (w == all->end())
                continue;
            std::vector<std::pair<uint64_t, std::string>> seen;
            for (const auto &[what, count] : w->second)
                seen.emplace_back(count, what);
            // The count comes first in each pair, so sorting through the reverse iterators puts
            // the most frequent wait on top.
            std::sort(seen.rbegin(), seen.rend());
            std::printf("      %s, waited on (samples of %lld ms):\n", label,
                        static_cast<long long>(WaitSampler::kPeriod.count()));
            for (const auto &[count, what] : seen)
                std::printf("      %6llu  %s\n", static_cast<unsigned long long>(count), what.c_str());
        }
        for (const auto &[why, count] : k.refusals)
            std::printf("      refused %llu: %s\n", static_cast<unsigned long long>(count), why.c_str());
        for (const auto &f : k.faultTexts)
            std::printf("      FAULT: %s\n", f.c_str());
    }
    std::printf("  usage lines loaded and rated: %llu\n", static_cast<unsigned long long>(s.ledger.lines.load()));
    std::cout << "\nbxsoak: invariants (times checked, rows looked at)\n";
    for (const auto &[name, c] : checked)
        std::printf("  %-50s %4llu %12llu\n", name.c_str(), static_cast<unsigned long long>(c.first),
                    static_cast<unsigned long long>(c.second));
    // Prints the last check only; earlier breaks were printed when they were found and still count
    // in broken.
    printInvariants(inv, "at the end");
    // Refusals, retries and lost connections are reported but are not conditions here.
    const bool ok = broken == 0 && s.stats.faults() == 0 && s.stats.overBound() == 0;
    std::cout << "\nbxsoak: " << total << " pieces of work; " << broken << " broken checks, " << s.stats.faults()
              << " faults, " << s.stats.overBound() << " kinds over their bound: " << (ok ? "PASSED" : "FAILED") << "\n";
    return ok ? 0 : 1;
}

} // namespace soak
