// The server-kill cases. Each makes a cluster of its own (tools/bxdb with BROVIX_DATA in a
// temp folder), starts one kind of work, and at a point the seed picks kills the server with
// SIGKILL (the postmaster and every process of it, as a lost machine leaves them) or, for the
// even seeds, the one session doing the work (the postmaster then resets every session). The
// server is started again, the work is finished as an operator would (the job run again, the
// file's rating resumed, the upgrade repeated), and the invariants must hold: nothing lost,
// nothing done twice, no job shown running, the sessions connected again.
#include "kill.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <memory>
#include <optional>
#include <thread>

namespace soak {

namespace {

using Clock = std::chrono::steady_clock;

// Owns one throwaway server: the constructor makes only the temp folder and the paths in it, and
// runKill then creates and starts the server through bxdb. The destructor stops the server and
// removes the folder, so the Cluster must outlive every connection to it.
struct Cluster {
    std::string dir, data, tools, log;
    // Set by runKill after the case; an exception on its way out counts as a failure too, see the
    // destructor.
    bool failed = false;
    explicit Cluster(const Config &cfg)
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/bxkill.XXXXXX";
        if (!mkdtemp(tmpl))
            throw std::runtime_error("cannot make a temp folder");
        dir = tmpl;
        // As root the server runs as postgres, who must pass through it.
        chmod(dir.c_str(), 0755);
        data = dir + "/data";
        tools = cfg.sourceDir + "/tools/bxdb";
        log = dir + "/bxdb.log";
    }
    ~Cluster()
    {
        // Being set is enough, even to an empty value; the server is then left running as well.
        if (std::getenv("BROVIX_KILL_KEEP"))
            return;
        bxdb("stop");
        // A failed case keeps its folder: the server's and the tools' logs tell why.
        if (failed || std::uncaught_exceptions() > 0) {
            std::cout << "bxsoak kill: the cluster is kept in " << dir << " (" << log << ")\n" << std::flush;
            return;
        }
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    std::string host() const { return data + "/run"; }
    // Runs the tool through the shell, its output appended to the log, and gives its exit code, or
    // 1 when it did not exit by itself (ended by a signal, for one). `args` reaches the shell as
    // written, so callers put file names in quotes themselves.
    int bxdb(const std::string &args) const
    {
        const std::string cmd = "BROVIX_DATA='" + data + "' '" + tools + "' " + args + " >>'" + log + "' 2>&1";
        const int rc = std::system(cmd.c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : 1;
    }
    // The first line of postmaster.pid is the process id. Without the file the result stays 0,
    // which killServer must refuse: kill(0, ...) would signal this program's own process group.
    int postmaster() const
    {
        std::ifstream f(data + "/pgdata/postmaster.pid");
        int pid = 0;
        f >> pid;
        return pid;
    }
    // SIGKILL to the postmaster and every child of it.
    void killServer() const
    {
        const int pm = postmaster();
        if (pm <= 0)
            throw std::runtime_error("no postmaster to kill");
        // The children are collected before anything is killed: once the postmaster is dead they
        // get another parent, and ppid no longer tells whose they were.
        std::vector<int> children;
        if (DIR *d = opendir("/proc")) {
            while (dirent *e = readdir(d)) {
                // atoi gives 0 for entries of /proc that are not processes, such as "meminfo".
                const int pid = std::atoi(e->d_name);
                if (pid <= 0)
                    continue;
                std::ifstream st("/proc/" + std::string(e->d_name) + "/stat");
                std::string line;
                std::getline(st, line);
                // The process name stands in parentheses and may itself hold spaces or
                // parentheses, so the fields are counted from the last one. From "123 (postgres) S
                // 100 ..." the text after ") " reads as state S, parent 100.
                const auto close = line.rfind(')');
                if (close == std::string::npos)
                    continue;
                std::istringstream rest(line.substr(close + 2));
                char state;
                int ppid = 0;
                rest >> state >> ppid;
                if (ppid == pm)
                    children.push_back(pid);
            }
            closedir(d);
        }
        // The postmaster goes first, so that it cannot react to the death of its children.
        kill(pm, SIGKILL);
        for (int c : children)
            kill(c, SIGKILL);
        // Signal 0 only asks whether the process still exists. Up to 100 waits of 50 ms, 5 s, are
        // given to each process, because a new server refuses to start while old ones still hold
        // the data folder's shared memory.
        for (int i = 0; i < 100 && kill(pm, 0) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (int c : children)
            for (int i = 0; i < 100 && kill(c, 0) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
};

// What one case works with: runKill fills it, the case function picks the work and the kill point,
// and the helpers here do the kill and the checks. runKill initialises it by position, so a field
// added in the middle shifts the values after it.
struct Case {
    const Config &cfg;
    Cluster &cl;
    // The kill points and the rows of the files are drawn from this one generator, so a draw added
    // or moved changes what a given seed does from there on.
    std::mt19937_64 rng;
    Month month;
    // What the database should hold: usageFile records the lines here and checkAll hands it to
    // checkInvariants.
    Ledger ledger;
    Stats stats;
    bool killServer = true;
    std::string victimLike; // the work's statement, to find its session
    int failures = 0;

    std::string conn() const { return connInfo(cl.host(), "brovix"); }
    void say(const std::string &s) const { std::cout << "bxsoak kill: " << s << "\n" << std::flush; }
    // Counts a failure and goes on, so one run reports each broken expectation it reaches; runKill
    // turns the count into the exit code.
    void expect(bool ok, const std::string &what)
    {
        if (!ok) {
            ++failures;
            std::cout << "  FAILED: " << what << "\n";
        }
    }

    // Waits until `ready` says the work has got as far as the seed's point, then kills.
    void killWhen(const std::function<bool(Connection &)> &ready, const std::function<bool()> &workEnded)
    {
        // A session of its own, as the work's session is busy and the case's own is not handed in
        // here.
        Connection watch(conn());
        // After 120 s the kill comes even if the point was not reached, so a stuck work cannot
        // hold the case for ever.
        const auto until = Clock::now() + std::chrono::seconds(120);
        while (Clock::now() < until && !workEnded()) {
            Answer a = watch.run("select 1");
            if (a.outcome == Outcome::Done && ready(watch))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The case still goes through its kill and restart, only with finished work under it.
        if (workEnded())
            say("the work ended before the kill point; the kill comes after it");
        if (killServer) {
            say("kill -9 of the server (postmaster " + std::to_string(cl.postmaster()) + " and its processes)");
            watch.drop();
            cl.killServer();
            // A killed postmaster leaves nobody to recover the server, so it is started by hand
            // here; in the other branch the postmaster lives and recovers by itself.
            expect(cl.bxdb("start") == 0, "the server starts again after the kill");
        } else {
            // The watching session leaves itself out, since a wide pattern would match it too.
            // pg_stat_activity also shows the last statement of idle sessions, so victimLike must
            // be a text that only the work's sessions have. With several of them, as in the
            // rating, the server's random() picks one.
            const std::string pid = watch.scalar(
                "select pid from pg_stat_activity where pid <> pg_backend_pid() and query like $1 "
                "order by random() limit 1", {victimLike});
            if (pid.empty()) {
                say("no session of the work left to kill; the server is killed instead");
                watch.drop();
                cl.killServer();
                expect(cl.bxdb("start") == 0, "the server starts again after the kill");
            } else {
                say("kill -9 of the work's session " + pid);
                // Up to 200 tries of 50 ms, 10 s, wait for this session to be lost in its turn.
                // Going on sooner could let the case meet the server before the reset has begun.
                kill(std::stoi(pid), SIGKILL);
                // The postmaster then ends every session and recovers: the case goes on after that.
                for (int i = 0; i < 200 && watch.run("select 1").outcome != Outcome::Lost; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                watch.drop();
            }
        }
    }

    // How long the work takes here: run once in a transaction that is rolled back.
    double calibrate(Connection &c, const std::string &sql, const Params &p = {})
    {
        // The rollback leaves the work undone for the run that is to be killed. The statement must
        // not commit by itself: PostgreSQL refuses that in a procedure called inside an open
        // transaction.
        c.must("begin");
        const auto t0 = Clock::now();
        c.must(sql, p);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        c.must("rollback");
        return ms;
    }
    // The seed's kill point: a share of the work's time, from a tenth to nine tenths.
    int point(double ms)
    {
        // rng() % 81 is 0 to 80, so the share is 10 to 90. A draw of 35 gives 45 %, and for work
        // of 2000 ms the point is 900 ms.
        const int share = 10 + static_cast<int>(rng() % 81);
        const int at = static_cast<int>(ms * share / 100);
        say("kill point: " + std::to_string(share) + " % of the work's " + std::to_string(static_cast<int>(ms)) +
            " ms, " + std::to_string(at) + " ms after it started");
        return at;
    }
    // Waits until the job's run is recorded running, then the delay.
    std::function<bool(Connection &)> afterStart(const std::string &code, int delay)
    {
        // std::function may copy the lambda, so the start time lives behind a shared pointer that
        // all copies see. It is set at the first poll that finds the job running; after that the
        // table is not asked again and only the delay counts.
        auto started = std::make_shared<std::optional<Clock::time_point>>();
        return [code, delay, started](Connection &w) {
            if (!*started && w.scalar("select count(*) from jt_status where jt_code = $1 and state = 'running'", {code}) != "0")
                *started = Clock::now();
            return *started && Clock::now() - **started >= std::chrono::milliseconds(delay);
        };
    }

    // A broken invariant adds one failure however many rows violate it: 500 bad rows under one
    // name count as 1.
    void checkAll(Connection &su, bool final)
    {
        Config c = cfg;
        for (const Invariant &i : checkInvariants(su, ledger, c, month, final)) {
            if (i.violations)
                std::cout << "  BROKEN " << i.name << ": " << i.violations << " of " << i.checked << ": " << i.sample
                          << "\n";
            failures += i.violations ? 1 : 0;
        }
    }

    // Must come before the job is run again, which would overwrite the state the kill left. Both
    // the numeric status, where 2 is taken as running, and the state's text are looked at; a job
    // with no row reads as 0 and "-" and passes.
    void jobNotRunning(Connection &su, const std::string &code)
    {
        Answer a = su.must("select coalesce(max(get_job_status(jt_code, company_id, 1)), 0), "
                           "coalesce(string_agg(state, ','), '-') from jt_status_view where jt_code = $1", {code});
        expect(a.at(0, 0) != "2" && a.at(0, 1).find("running") == std::string::npos,
               "job " + code + " is not shown running after the restart (status " + a.at(0, 0) + ", " + a.at(0, 1) + ")");
    }

    // The call coming back is not enough: the state recorded in jt_status must also begin with
    // "done". The error text is appended to it so that a failure prints its reason.
    void runJob(Connection &su, const std::string &code)
    {
        Answer a = perform(su, stats, "job " + code, "call bvx_jobs.run('" + code + "', 0, null, true)", {});
        const std::string st = su.scalar("select state || ' ' || coalesce(proc_error, '') from jt_status where jt_code = $1",
                                         {code});
        expect(a.outcome == Outcome::Done && st.rfind("done", 0) == 0, "job " + code + " runs to its end: " + st + a.message);
    }
};

// Writes a file of `lines` calls and sets the ledger to that count, replacing the earlier one, so
// a case can use one such file. k.month must be set before. The stream is closed on return, so the
// file is complete when the caller loads it.
std::string usageFile(Case &k, int lines, const std::string &path)
{
    std::ofstream f(path);
    f << "wire;phone;call_dt;duration;type\n";
    std::tm t{};
    std::sscanf(k.month.begin.c_str(), "%d-%d-%d", &t.tm_year, &t.tm_mon, &t.tm_mday);
    // tm counts years from 1900 and months from 0: 2024-03-01 becomes 124, 2, 1. timegm and
    // gmtime_r work in UTC, so no daylight saving change skips or repeats an hour.
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    const time_t base = timegm(&t);
    for (int n = 0; n < lines; ++n) {
        const long i = 1 + static_cast<long>(k.rng() % static_cast<uint64_t>(k.cfg.clients));
        // One second apart, so no two calls share a time; 30000 lines cover 8 h 20 min, which
        // stays within the month's first day.
        const time_t at = base + n;
        std::tm o{};
        gmtime_r(&at, &o);
        char when[32];
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &o);
        // The prefix is followed by 1000000 to 9998998, so the number has eleven digits in all.
        // The duration is 12 to 300 in steps of 12.
        f << wireName(i) << ";" << (k.rng() % 2 ? "7495" : "7812") << 1000000 + k.rng() % 8999999 << ";" << when << ";"
          << 12 * (1 + k.rng() % 25) << ";L\n";
    }
    k.ledger.lines = k.ledger.linesStarted = static_cast<uint64_t>(lines);
    return path;
}

// A usage file loaded and rated in four sessions (tools/bxdb load-usage), killed while rating.
void caseRating(Case &k, Connection &su)
{
    const int lines = 30000;
    const std::string file = usageFile(k, lines, k.cl.dir + "/soak-kill.cdr");
    // 0.05 to 0.94: a draw of 40 gives 0.45, which is 13500 of the 30000 records. The point is a
    // share of progress and not of time, as the file's row carries counters that can be watched.
    const double point = 0.05 + static_cast<double>(k.rng() % 90) / 100.0;
    k.say("kill point: " + std::to_string(static_cast<int>(point * 100)) + " % of the records rated");
    k.victimLike = "%rate_files_worker%";
    std::atomic<bool> ended{false};
    std::thread work([&] {
        // The exit code is dropped, since the kill is expected to make the load fail. `ended` is
        // atomic because this thread writes it while killWhen reads it.
        k.cl.bxdb("load-usage --jobs 4 201 '" + file + "'");
        ended = true;
    });
    k.killWhen([&](Connection &w) {
        // Another session sees only committed counters, and 0 until the file has its row, so the
        // kill waits for progress that was really committed.
        const std::string r = w.scalar("select coalesce(max(rated_rec + unknown_rec), 0) from file_sources "
                                       "where file_name = 'soak-kill.cdr'");
        return std::stod(r.empty() ? "0" : r) >= point * lines;
    }, [&] { return ended.load(); });
    work.join();
    su.drop();
    k.expect(su.ensure(std::chrono::seconds(120)), "the sessions connect again after the kill");
    // max over no rows is null, which comes back empty: the kill came before the file's row was
    // committed. Otherwise the file is known and only its unrated records remain, which the
    // BILLING job takes.
    const std::string id = su.scalar("select max(file_id) from file_sources where file_name = 'soak-kill.cdr'");
    if (id.empty()) {
        k.say("the file's staging was lost with the kill: it is loaded again");
        k.expect(k.cl.bxdb("load-usage --jobs 4 201 '" + file + "'") == 0, "the file loads after the restart");
    } else {
        // What is not rated waits for the rating job, as the loader says.
        k.runJob(su, "BILLING");
    }
    // The same file again must be turned away, or its calls would be charged twice.
    k.expect(k.cl.bxdb("load-usage 201 '" + file + "'") != 0, "a second load of the file is refused");
    k.checkAll(su, false);
}

// The month's job (in the background, as the agent runs it), killed in the middle.
void caseMonth(Case &k, Connection &su)
{
    usageFile(k, 20000, k.cl.dir + "/soak-month.cdr");
    k.expect(k.cl.bxdb("load-usage --jobs 4 201 '" + k.cl.dir + "/soak-month.cdr'") == 0, "the month's usage loads");
    // The job's procedure is timed directly, while the run to be killed goes through bvx_jobs.run;
    // afterStart therefore counts the delay from the recorded start and not from the call.
    const int delay = k.point(k.calibrate(su, "call bvx_periodic.job_month_charges(0, null)"));
    // Matches the statement in the thread below. The job's code is spelled out there and not
    // passed as a parameter, because pg_stat_activity would show $1 in its place.
    k.victimLike = "%bvx_jobs.run('MONTH_CHARGES'%";
    std::atomic<bool> ended{false};
    std::thread work([&] {
        Connection c(k.conn());
        // `run` gives a lost connection back as an outcome. An exception leaving a thread's
        // function would end the whole program.
        c.run("call bvx_jobs.run('MONTH_CHARGES', 0, null, true)");
        ended = true;
    });
    k.killWhen(k.afterStart("MONTH_CHARGES", delay), [&] { return ended.load(); });
    work.join();
    su.drop();
    k.expect(su.ensure(std::chrono::seconds(120)), "the sessions connect again after the kill");
    k.jobNotRunning(su, "MONTH_CHARGES");
    k.runJob(su, "MONTH_CHARGES");
    // The sum over no rows is null and not 0, so this also needs run_month to return rows.
    k.expect(su.scalar("select sum(changed) from bvx_periodic.run_month($1::timestamp)", {k.month.begin}) == "0",
             "a run after the finished one changes nothing");
    k.checkAll(su, false);
    // The month's money: every record's cost in one operation of its service.
    Answer a = su.must("select count(*) from services s where s.service_id between 8800001 and 8899999 "
                       "and s.service_type_id = 880001 and coalesce((select sum(amount) from soper o where o.service_id = "
                       "s.service_id and o.oper_kind = 'U' and o.date_from >= $1::timestamp and o.date_from < $2::timestamp), 0) "
                       "<> coalesce((select sum(cost) from billing_calls c where c.service_id = s.service_id "
                       "and c.call_dt >= $1::timestamp and c.call_dt < $2::timestamp), 0)",
                       {k.month.begin, k.month.billDate});
    // Sums that are missing count as 0, so a service with records but no operation differs, while
    // one with neither agrees. The interval takes in the month's begin and leaves out billDate.
    k.expect(a.value() == "0", "usage operations equal their records (" + a.value() + " services differ)");
}

// The bill run (BILL over the queue of every client), killed in the middle.
void caseBillRun(Case &k, Connection &su)
{
    usageFile(k, 10000, k.cl.dir + "/soak-bills.cdr");
    k.expect(k.cl.bxdb("load-usage --jobs 4 201 '" + k.cl.dir + "/soak-bills.cdr'") == 0, "the month's usage loads");
    // The month's charges are made first, so that the bills have them to take in.
    k.runJob(su, "MONTH_CHARGES");
    // The queue: one row for each client. It has to be filled before the timing below, whose
    // rollback leaves it full for the run that is killed.
    su.must("insert into jt_make_bills (client_id, contract_id, service_group_id, doc_type_id, from_dt, to_dt, create_dt, "
            "company_id) select client_id, client_id, client_id, 880001, $1::timestamp, $2::timestamp, $3::timestamp, 0 "
            "from clients where client_id between 880001 and $4::bigint on conflict do nothing",
            {k.month.begin, k.month.end, k.month.billDate, std::to_string(kClient0 + k.cfg.clients)});
    const int delay = k.point(k.calibrate(su, "call bvx_billing.job_make_bills(0, null)"));
    // The closing quote after BILL keeps a run of BILLING from matching.
    k.victimLike = "%bvx_jobs.run('BILL'%";
    std::atomic<bool> ended{false};
    std::thread work([&] {
        Connection c(k.conn());
        c.run("call bvx_jobs.run('BILL', 0, null, true)");
        ended = true;
    });
    k.killWhen(k.afterStart("BILL", delay), [&] { return ended.load(); });
    work.join();
    su.drop();
    k.expect(su.ensure(std::chrono::seconds(120)), "the sessions connect again after the kill");
    k.jobNotRunning(su, "BILL");
    // Taken after the kill and before the job runs again: these are the documents that survived.
    const std::string before = su.scalar("select count(*) from bills where doc_type_id = 880001");
    k.runJob(su, "BILL");
    k.expect(su.scalar("select count(*) from jt_make_bills") == "0", "the bill run's queue is done");
    const std::string after = su.scalar("select count(*) from bills where doc_type_id = 880001");
    k.say("documents before the run again " + before + ", after " + after);
    // With 400 clients, 150 before and 400 after is right; fewer than 150 would mean a document
    // was lost, and 401 that some client was billed twice.
    k.expect(std::stol(after) >= std::stol(before) && std::stol(after) <= k.cfg.clients,
             "one document per client at most (" + after + ")");
    // The one case that asks for the final check, as here the bills have been made.
    k.checkAll(su, true);
}

// A payment file imported and then processed (one transaction), killed while it books.
void casePayFile(Case &k, Connection &su)
{
    const int lines = 3000;
    std::string json = "[";
    long total = 0;
    for (int n = 1; n <= lines; ++n) {
        const long i = 1 + static_cast<long>(k.rng() % static_cast<uint64_t>(k.cfg.clients));
        // Amounts are whole kopecks, 100 to 100099, so the total stays exact. 12305 is written as
        // "123.05"; %02ld keeps the zero.
        const long kop = 100 + static_cast<long>(k.rng() % 100000);
        total += kop;
        char sum[32];
        std::snprintf(sum, sizeof sum, "%ld.%02ld", kop / 100, kop % 100);
        json += (n > 1 ? "," : "") + std::string("{\"file_line_no\":") + std::to_string(n) + ",\"summ\":\"" + sum
                + "\",\"account_no\":\"НГ-" + std::to_string(kClient0 + i) + "\",\"oper_dt\":\"" + k.month.begin
                + "\",\"payment_info\":\"soak file\"}";
    }
    json += "]";
    // The password is built from the process id just as runKill builds it for makeStaff; the two
    // must stay alike. The account numbers above likewise rely on the names runKill gives the
    // accounts.
    Connection staff(connInfo(k.cl.host(), "brovix", "soak_staff_1", "kill-" + std::to_string(getpid())),
                     "call brovix.bvx_create_temp_tables()");
    // The import is finished before the kill, so only the processing is at risk. It returns the
    // file's id, used by each later step.
    const std::string file = staff.must("select import_payments.import_file('U', 'soak.txt', 'RUB', $1, $2::jsonb)",
                                        {"hash-" + std::to_string(k.cfg.seed), json}).value();
    const std::string paymentsBefore = su.scalar("select count(*) from payment_docs");
    const int delay = k.point(k.calibrate(staff, "call import_payments.process_file($1::bigint)", {file}));
    k.victimLike = "%process_file%";
    std::atomic<bool> ended{false};
    std::thread work([&] {
        Connection c(connInfo(k.cl.host(), "brovix", "soak_staff_2", "kill-" + std::to_string(getpid())),
                     "call brovix.bvx_create_temp_tables()");
        c.run("call import_payments.process_file($1::bigint)", {file});
        ended = true;
    });
    // No job state tells when this work began, so the delay runs from here and takes in the time
    // the thread needs to connect.
    auto start = Clock::now();
    k.killWhen([&](Connection &) { return Clock::now() - start >= std::chrono::milliseconds(delay); },
               [&] { return ended.load(); });
    work.join();
    su.drop();
    k.expect(su.ensure(std::chrono::seconds(120)), "the sessions connect again after the kill");
    k.say("payments booked when the server went: " +
          su.scalar("select count(*) from payment_docs d join payment_file_lines l on l.payment_doc_id = d.payment_doc_id "
                    "where l.payment_file_id = $1::bigint", {file}));
    Answer again = perform(staff, k.stats, "file processed", "call import_payments.process_file($1::bigint)", {file});
    k.expect(again.outcome == Outcome::Done, "the file is processed again after the restart: " + again.message);
    // Once more on a file already processed: the counts below show whether that booked anything
    // again.
    perform(staff, k.stats, "file processed", "call import_payments.process_file($1::bigint)", {file});
    Answer a = su.must("select count(*), coalesce(sum(d.payment_sum + d.nds_sum), 0), "
                       "count(distinct d.payment_doc_id) "
                       "from payment_file_lines l join payment_docs d on d.payment_doc_id = l.payment_doc_id "
                       "where l.payment_file_id = $1::bigint", {file});
    char want[32];
    std::snprintf(want, sizeof want, "%ld.%02ld", total / 100, total % 100);
    // Counts new payments whether or not a line points to them. A payment booked twice, with the
    // line linked to the second, still gives 3000 lines and 3000 distinct payments, but 3001 made.
    const std::string made = std::to_string(std::stol(su.scalar("select count(*) from payment_docs")) -
                                            std::stol(paymentsBefore));
    k.expect(a.at(0, 0) == std::to_string(lines) && a.at(0, 2) == std::to_string(lines) && made == a.at(0, 0),
             "every line booked once: " + a.at(0, 0) + " lines with a payment, " + a.at(0, 2) + " distinct payments, " +
                 made + " payments made, of " + std::to_string(lines));
    // Compared as text, so both sides need two decimals: a total of 300005 is "3000.05".
    k.expect(a.at(0, 1) == want, std::string("the file's sum is booked: ") + a.at(0, 1) + " of " + want);
    k.checkAll(su, false);
}

// An upgrade (backup, then one transaction of steps and files), killed in the middle.
void caseUpgrade(Case &k, Connection &su)
{
    usageFile(k, 5000, k.cl.dir + "/soak-up.cdr");
    k.expect(k.cl.bxdb("load-usage --jobs 2 201 '" + k.cl.dir + "/soak-up.cdr'") == 0, "the usage loads");
    k.runJob(su, "MONTH_CHARGES");
    // Balance, operations and calls joined into one text, so a single comparison shows whether any
    // of them moved.
    const std::string money = "select (select sum(balance) from accounts) || '/' || (select count(*) from soper) || '/' || "
                              "(select count(*) from billing_calls)";
    const std::string before = su.scalar(money);
    // The database looks older than the code: the upgrade re-applies every file.
    su.must("update brovix.schema_version set version = 'before-kill'");
    const auto t0 = Clock::now();
    k.expect(k.cl.bxdb("upgrade") == 0, "a first upgrade runs (its time sets the kill point)");
    const int delay = k.point(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    // The timed upgrade could not be rolled back like the other cases' work and has recorded its
    // version, so the mark is set back for the one to be killed.
    su.must("update brovix.schema_version set version = 'before-kill'");
    k.victimLike = "%";
    k.killServer = true; // the upgrade is psql sessions of its own: the server goes
    std::atomic<bool> ended{false};
    std::thread work([&] {
        k.cl.bxdb("upgrade");
        ended = true;
    });
    auto start = Clock::now();
    k.killWhen([&](Connection &) { return Clock::now() - start >= std::chrono::milliseconds(delay); },
               [&] { return ended.load(); });
    work.join();
    su.drop();
    k.expect(su.ensure(std::chrono::seconds(120)), "the sessions connect again after the kill");
    // Only printed: it depends on whether the kill came before or after the upgrade's commit. The
    // money must be the same either way.
    const std::string version = su.scalar("select version from brovix.schema_version");
    k.say("the version after the kill: " + version);
    k.expect(su.scalar(money) == before, "the data is as it was after the killed upgrade");
    k.expect(k.cl.bxdb("upgrade") == 0, "the upgrade runs to its end after the restart");
    k.expect(su.scalar("select version from brovix.schema_version") != "before-kill", "the upgrade recorded its version");
    k.expect(su.scalar(money) == before, "the upgrade kept the data");
    k.checkAll(su, false);
}

} // namespace

// Gives 0 when the case passed, 1 when it failed or the cluster could not be made, 2 for an
// unknown kind, which is found out before any cluster is built. Errors that throw are left to the
// caller.
int runKill(const Config &base, const std::string &kind)
{
    Config cfg = base;
    if (const char *s = std::getenv("BROVIX_KILL_SEED"); s && *s)
        cfg.seed = std::stoull(s);
    // Fixed for each kind, whatever number of clients the caller's settings hold.
    cfg.clients = kind == "rating" ? 200 : kind == "billrun" ? 400 : 1500;
    cfg.spare = 4;
    std::cout << "bxsoak kill " << kind << ": seed " << cfg.seed << " (BROVIX_KILL_SEED=" << cfg.seed
              << " repeats this case)\n" << std::flush;
    std::map<std::string, void (*)(Case &, Connection &)> cases = {
        {"rating", caseRating}, {"month", caseMonth}, {"billrun", caseBillRun}, {"payfile", casePayFile},
        {"upgrade", caseUpgrade}};
    auto it = cases.find(kind);
    if (it == cases.end()) {
        std::cerr << "bxsoak kill: unknown kind " << kind << " (rating, month, billrun, payfile, upgrade)\n";
        return 2;
    }
    // Declared before the connections below, so it is destroyed after them: the sessions are
    // closed before the server is stopped.
    Cluster cl(cfg);
    const auto t0 = Clock::now();
    if (cl.bxdb("init") != 0 || cl.bxdb("start") != 0 || cl.bxdb("load") != 0) {
        std::cerr << "bxsoak kill: the cluster could not be made; see " << cl.log << "\n";
        return 1;
    }
    Case k{cfg, cl, std::mt19937_64(cfg.seed), {}, {}, {}, true, {}, 0};
    // Odd seeds kill the server, even ones the session doing the work, unless the case says.
    k.killServer = cfg.victim.empty() ? cfg.seed % 2 == 1 : cfg.victim == "server";
    Connection su(k.conn());
    su.ensure(std::chrono::seconds(30));
    // Durable as a real server: the test cluster's shortcuts off.
    su.must("alter system set fsync = on");
    // ALTER SYSTEM is refused inside a transaction block, so these are separate statements. A
    // reload is enough for all three, and they are kept in the data folder, so they still hold
    // after the restart.
    su.must("alter system set full_page_writes = on");
    su.must("alter system set synchronous_commit = on");
    su.must("select pg_reload_conf()");
    // The case functions take their dates from this, so it must be set before any of them runs.
    k.month = soakMonth(su);
    loadFixture(su, cfg);
    // The payment file names its accounts by this same prefix and number.
    su.must("update accounts set name = 'НГ-' || account_id where account_id between 880001 and 889999");
    {
        const std::string pw = "kill-" + std::to_string(getpid());
        makeStaff(su, 2, pw);
        // The jobs are asked for by a staff member (the job console's start, far ahead: the case
        // runs them itself, as the agent would).
        Connection staff(connInfo(cl.host(), "brovix", "soak_staff_1", pw), "call brovix.bvx_create_temp_tables()");
        for (const char *code : {"BILL", "BILLING", "REBILL"})
            staff.must(std::string("call start_job('") + code + "', true, 0, '2100-01-01', false, 0, 0, null)");
    }
    std::cout << "bxsoak kill: cluster ready in "
              << std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - t0).count() << " s\n";
    it->second(k, su);
    // Must be set before `cl` goes out of scope, as its destructor decides by it whether to keep
    // the folder.
    cl.failed = k.failures > 0;
    std::cout << "bxsoak kill " << kind << " seed " << cfg.seed << ": " << (k.failures ? "FAILED" : "passed") << " in "
              << std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - t0).count() << " s\n";
    return k.failures ? 1 : 0;
}

} // namespace soak
