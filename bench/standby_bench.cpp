// BILLING on the primary while a hot standby of it reads the grouped statistics, on a cluster of
// the case's own (BUILD/bench/standby: its primary and a standby made of it by `bxdb standby`,
// hot_standby_feedback off, each with its socket in its folder), kept between runs with its
// generated database bvx_standby_bench (made from the demo): the rating bench's 10,000 resources,
// 50 plans and 5,000 codes, and a month of rated calls of another source, January 2026:
// 10,000,000 calls (quick: 1,000,000) over 50 zones and 2,000 services. Both clusters are
// stopped when the program ends.
//  * 1,000,000 staged records (quick: 100,000) rated by one BILLING worker while the standby
//    loads January grouped by zone, service and day, as the statistics page does, again and
//    again; against the same records rated with the standby idle, just before and just after
//    (their mean; goal: within 1.1 times).
//    Each run is checked: every record rated once, a second run rates nothing, the costs add up
//    to the statistics; the records are removed again after each.
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_fixtures.h"
#include "bench_libpq.h"
#include "bench_target.h"

#include "statistics/data/grouped_stats.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using namespace bvxbench;

const char *kBenchDb = "bvx_standby_bench";
// The case's clusters' buffer pool: a server's, as the benchmarks' own cluster has, halved for two.
const char *kSharedBuffers = "1GB";

long long JanuaryCalls() { return Sized(1000000LL, 10000000LL); }
long Records() { return Sized(100000L, 1000000L); }

// The rating bench's resources, plans and codes (source 95501), and the month of calls the
// grouped statistics read (source 86201) from the grouped statistics bench.
const std::string kGenerate = std::string(R"(
set session_replication_role = replica;
)") +
    kRatingFixtureSql +
    kGroupedFixtureSql +
    std::string(R"(
set session_replication_role = origin;
-- The rows' triggers derive the ranges the rating matches on.
)") +
    kRatingPricesSql +
    std::string(R"(
call bvx_billing.ensure_months('billing_calls', '2026-01-01', '2026-03-31');
call bvx_billing.ensure_months('unknown_calls', '2026-01-01', '2026-03-31');
set session_replication_role = replica;
)") +
    kGroupedJanuarySql +
    std::string(R"(
set session_replication_role = origin;
analyze;
)");

// ---- the case's clusters ----

std::string SourceRoot()
{
    return BROVIX_SOURCE_DIR;
}

std::string Folder()
{
    App();
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("standby")).toStdString();
}
std::string PrimaryDir() { return Folder() + "/primary"; }
std::string StandbyDir() { return Folder() + "/replica"; }
std::string PrimaryHost() { return PrimaryDir() + "/run"; }
std::string StandbyHost() { return StandbyDir() + "/run"; }

// Runs a tool of the tree on the case's primary; its exit code, its output in Out.
int Tool(const QString &Name, const QStringList &Args, QString *Out = nullptr)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("BROVIX_DATA"), QString::fromStdString(PrimaryDir()));
    env.insert(QStringLiteral("BROVIX_DB_FAST"), QStringLiteral("1"));
    env.insert(QStringLiteral("BROVIX_DB_SHARED_BUFFERS"), QString::fromLatin1(kSharedBuffers));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QString::fromStdString(SourceRoot()) + QStringLiteral("/tools/") + Name, Args);
    if (!p.waitForFinished(-1))
        return -1;
    if (Out)
        *Out = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

void MustTool(const QString &Name, const QStringList &Args)
{
    QString out;
    if (Tool(Name, Args, &out) != 0)
        throw std::runtime_error((Name + u' ' + Args.join(u' ') + QStringLiteral(" failed: ") + out).toStdString());
}

// What the primary's contents depend on, as the benchmarks' own cluster: the schema's files and
// the tools that load them.
std::string ClusterStamp()
{
    QProcess p;
    p.setWorkingDirectory(QString::fromStdString(SourceRoot()));
    p.start(QStringLiteral("bash"), {QStringLiteral("-c"),
                                     QStringLiteral("find db tools/bxdb tools/testdb -type f | LC_ALL=C sort | "
                                                    "xargs sha256sum | sha256sum | cut -d' ' -f1")});
    p.waitForFinished(-1);
    const std::string s = QString::fromUtf8(p.readAll()).trimmed().toStdString();
    if (s.size() != 64)
        throw std::runtime_error("cannot take the stamp of db/ and the tools");
    return s + " shared_buffers=" + kSharedBuffers;
}

// Stops both when the program ends; the folders stay for the next run.
struct Clusters
{
    bool Up = false;
    ~Clusters()
    {
        if (!Up)
            return;
        Tool(QStringLiteral("bxdb"), {QStringLiteral("standby"), QString::fromStdString(StandbyDir()), QStringLiteral("stop")});
        Tool(QStringLiteral("bxdb"), {QStringLiteral("stop")});
    }
};
Clusters gClusters;

// Waits until the standby has replayed everything the primary has written so far.
void CaughtUp(PGconn *Primary, PGconn *Standby)
{
    const std::string lsn = Value(Primary, "select pg_current_wal_lsn()");
    for (int i = 0; i < 6000; ++i) {
        if (Scalar(Standby, "select pg_last_wal_replay_lsn() >= '" + lsn + "'::pg_lsn") == "t")
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("the standby did not catch up with " + lsn + " in 5 minutes");
}

bool Prepare()
{
    static int state = 0;
    QString host, db;
    if (!Target(host, db))
        return false;
    if (state)
        return state > 0;
    state = -1;
    const std::string stamp = ClusterStamp();
    QDir().mkpath(QString::fromStdString(Folder()));
    QFile stampFile(QString::fromStdString(Folder() + "/cluster.stamp"));
    std::string had;
    if (stampFile.open(QIODevice::ReadOnly))
        had = QString::fromUtf8(stampFile.readAll()).trimmed().toStdString();
    stampFile.close();
    gClusters.Up = true;
    if (had != stamp) {
        std::fprintf(stderr, "standby_bench: making the case's primary and its standby (the schema changed or there was none)\n");
        Tool(QStringLiteral("bxdb"), {QStringLiteral("standby"), QString::fromStdString(StandbyDir()), QStringLiteral("drop")});
        QDir(QString::fromStdString(StandbyDir())).removeRecursively();
        MustTool(QStringLiteral("testdb"), {QStringLiteral("setup"), QString::fromStdString(PrimaryDir())});
        if (!stampFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("cannot write " + Folder() + "/cluster.stamp");
        stampFile.write(QByteArray::fromStdString(stamp + "\n"));
        stampFile.close();
    } else if (Tool(QStringLiteral("bxdb"), {QStringLiteral("status")}) != 0) {
        MustTool(QStringLiteral("bxdb"), {QStringLiteral("start")});
    }
    PGPtr c = BenchDatabase(QString::fromStdString(PrimaryHost()), db, kBenchDb);
    if (Scalar(c.get(), "select count(*) from sources where source_id = 86201") != "1") {
        const std::string calls = std::to_string(JanuaryCalls());
        std::fprintf(stderr, "standby_bench: generating 10,000 resources, 50 plans and %s calls of a month...\n",
                     calls.c_str());
        // Copied afresh once the data is there, rather than kept in the primary's WAL for it.
        MustTool(QStringLiteral("bxdb"), {QStringLiteral("standby"), QString::fromStdString(StandbyDir()), QStringLiteral("drop")});
        std::string sql = kGenerate;
        for (size_t at; (at = sql.find("%CALLS%")) != std::string::npos;)
            sql.replace(at, 7, calls);
        Exec(c.get(), "begin");
        Exec(c.get(), sql);
        Exec(c.get(), "commit");
    }
    MarkGenerated(QString::fromStdString(PrimaryHost()), kBenchDb);
    // Made once, then started: it replays what the primary wrote since it last ran (its slot kept that).
    MustTool(QStringLiteral("bxdb"), {QStringLiteral("standby"), QString::fromStdString(StandbyDir())});
    state = 1;
    return true;
}

// ---- the rating, as the rating bench runs it ----

std::string Staged(long n)
{
    return "insert into staged_calls (source_id, service_class, wire, phone, call_dt, value, call_type) "
           "select 95501, 'T', '49580' || lpad((1 + g % 10000)::text, 5, '0'), "
           "'89' || lpad(((g * 7919) % 5000)::text, 4, '0') || lpad((g % 100000)::text, 5, '0'), "
           "timestamp '2026-01-01' + ((g * 104729) % 7776000) * interval '1 second', 1 + g % 600, 'L' "
           "from generate_series(1::bigint, " + std::to_string(n) + ") g";
}

// The bench source's rated records and their statistics gone, the tables vacuumed.
void Clean(PGconn *C)
{
    Exec(C, "set session_replication_role = replica");
    Exec(C, "delete from billing_calls where source_id = 95501");
    Exec(C, "delete from unknown_calls where source_id = 95501");
    Exec(C, "delete from staged_calls");
    Exec(C, "delete from billing_stat where service_id between 9550001 and 9560000");
    Exec(C, "set session_replication_role = origin");
    Exec(C, "vacuum analyze billing_calls, unknown_calls, staged_calls, billing_stat");
}

// One BILLING worker until no record is left: the records it worked.
long Billing(PGconn *C)
{
    return std::stol(Value(C, "call bvx_jobs.run_worker('BILLING', 0, null, null)"));
}

// What is wrong after a run of n records ("" when nothing).
std::string Checked(PGconn *C, long n, long done)
{
    std::string wrong;
    if (done != n)
        wrong += " worked " + std::to_string(done) + " of " + std::to_string(n) + ";";
    const long again = Billing(C);
    if (again != 0)
        wrong += " a second run worked " + std::to_string(again) + ";";
    const std::string count = Value(C, "select count(*) from billing_calls where source_id = 95501");
    if (count != std::to_string(n))
        wrong += " " + count + " calls;";
    const std::string m = Value(C, "select case when a is not distinct from b then '' else a || ' <> ' || b end from "
                                   "(select (select coalesce(sum(cost), 0) from billing_calls where source_id = 95501)::text a, "
                                   "(select coalesce(sum(cost_sum), 0) from billing_stat where service_id between 9550001 "
                                   "and 9560000)::text b) x");
    if (!m.empty())
        wrong += " costs against statistics " + m + ";";
    return wrong;
}

// ---- the statistics page on the standby ----

TGroupedParams January()
{
    TGroupedParams p;
    p.PeriodFrom = QDateTime(QDate(2026, 1, 1), QTime(0, 0));
    p.PeriodTo = QDateTime(QDate(2026, 1, 31), QTime(23, 0));
    p.GroupFields = {QStringLiteral("zone_id"), QStringLiteral("service_id"), QStringLiteral("call_dt_day")};
    return p;
}

std::unique_ptr<TbvxOraConnection> OpenStandby()
{
    auto c = std::make_unique<TbvxOraConnection>();
    c->SetDatabase(QString::fromStdString(StandbyHost()) + QLatin1Char('/') + QString::fromLatin1(kBenchDb));
    c->SetLoginPrompt(lmNone);
    c->SetParamValue(QStringLiteral("fetchrows"), QStringLiteral("1000"));
    c->Connect();
    return c;
}

// The page's load again and again on a thread of its own until stopped; a load cancelled by the
// standby's replay (hot_standby_feedback is off) is counted and the next one begins.
struct StatsLoop
{
    std::atomic<bool> Stop{false};
    std::atomic<int> Loads{0}, Cancelled{0};
    std::atomic<qint64> Rows{0};
    std::string Error;
    // A thread of Qt's: the connection sets timers of its own.
    std::unique_ptr<QThread> Thread;

    void Start()
    {
        Thread.reset(QThread::create([this] {
            try {
                auto c = OpenStandby();
                int failedInARow = 0;
                while (!Stop) {
                    try {
                        if (!c->Connected())
                            c = OpenStandby();
                        const TGroupedResult r = TGroupedStats::Load(c.get(), January());
                        Rows = qint64(r.Table.Rows.size());
                        ++Loads;
                        failedInARow = 0;
                    } catch (const std::exception &) {
                        // A conflict with the replay cancels the statement, or ends the session.
                        ++Cancelled;
                        if (++failedInARow >= 20)
                            throw;
                    }
                }
            } catch (const std::exception &e) {
                Error = e.what();
            }
        }));
        Thread->start();
    }
    void Join()
    {
        Stop = true;
        if (Thread)
            Thread->wait();
        Thread.reset();
    }
    ~StatsLoop() { Join(); }
};

double Since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_StandbyStatsWhileRating(benchmark::State &state)
{
    try {
        if (!Prepare()) {
            state.SkipWithError("BROVIX_BENCH_PGHOST not set");
            return;
        }
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
        return;
    }
    const long n = Records();
    PGPtr c = Connect(QString::fromStdString(PrimaryHost()), kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    Exec(c.get(), "set bvx.rating_sessions = 1");
    PGPtr sb = Connect(QString::fromStdString(StandbyHost()), kBenchDb);
    for (auto _ : state) {
        std::string wrong;
        double alone = 0, with = 0;
        int loads = 0, cancelled = 0;
        try {
            // One run rated, checked and removed again; the standby has replayed its records
            // before it begins.
            const auto rated = [&](StatsLoop *loop) {
                Clean(c.get());
                Exec(c.get(), Staged(n));
                Exec(c.get(), "vacuum analyze staged_calls");
                CaughtUp(c.get(), sb.get());
                if (loop) {
                    loop->Start();
                    // The page is reading before the rating begins.
                    for (int i = 0; i < 200 && loop->Loads + loop->Cancelled == 0 && loop->Error.empty(); ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
                const auto t0 = std::chrono::steady_clock::now();
                const long done = Billing(c.get());
                const double t = Since(t0);
                if (loop) {
                    loop->Join();
                    if (!loop->Error.empty())
                        throw std::runtime_error("the statistics on the standby failed: " + loop->Error);
                    loads = loop->Loads;
                    cancelled = loop->Cancelled;
                    if (loads == 0)
                        wrong += " the standby never finished a load while the rating ran;";
                }
                wrong += Checked(c.get(), n, done);
                Clean(c.get());
                return t;
            };
            // Alone before and after, so that a machine that speeds up or slows down meanwhile
            // weighs on both sides alike.
            StatsLoop loop;
            const double before = rated(nullptr);
            with = rated(&loop);
            alone = (before + rated(nullptr)) / 2;
        } catch (const std::exception &e) {
            Scalar(c.get(), "rollback");
            Clean(c.get());
            state.SkipWithError(e.what());
            return;
        }
        const double ratio = with / alone;
        std::fprintf(stderr, "standby_bench: BILLING of %ld records while the standby loaded the month %d times (%d cancelled): "
                             "%.1f s against %.1f s alone (mean of before and after), %.2fx (goal <= 1.10x: %s)%s%s\n",
                     n, loads, cancelled, with, alone, ratio, ratio <= 1.1 ? "met" : "NOT met",
                     wrong.empty() ? "" : "; WRONG:", wrong.c_str());
        state.SetIterationTime(with);
        state.counters["ratio"] = ratio;
        state.counters["goal"] = 1.1;
        state.counters["loads"] = loads;
        state.counters["cancelled"] = cancelled;
        if (!wrong.empty()) {
            state.SkipWithError(("the rating went wrong:" + wrong).c_str());
            return;
        }
    }
}
BENCHMARK(BM_StandbyStatsWhileRating)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

} // namespace

BVX_BENCH_OWN_GOAL("BILLING while a hot standby loads a month's grouped statistics of 10M calls (1M at the quick size)",
                   "BM_StandbyStatsWhileRating", "BILLING of the same records with the standby idle", 1.1);
