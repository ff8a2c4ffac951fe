// The billing program's database tools against the bare selects they stand on: a day's event
// search with a text mask over 1,000,000 events (100,000 a day; 200,000 quick), a week of one
// column's changes over 5,000,000 history rows (500,000 quick, from a later first day), and the last 20,000 lines of a
// 1 GB server log (128 MB quick) read through the database against `tail` itself. The goal is
// 1.5x of the reference at most. The rows live in a database of their own (bvx_db_tools_bench,
// made from BROVIX_BENCH_DB and kept between runs), each run working on a copy of it made afresh;
// the log file is written under the run's temporary folder and removed when the run ends.
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"

#include "dbtools/data/db_tools.h"

#include "base/db_records.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char *kBenchDb = "bvx_db_tools_bench";
// The run's copy of the generated database: what a run writes (the log folder's parameter and
// its row in the change history searched below) goes with it, and the next run starts from the
// data as generated.
const char *kRunDb = "bvx_db_tools_bench_run";
const int kEvents = bvxbench::Sized(200000, 1000000), kHistory = bvxbench::Sized(500000, 5000000);
// The history's first day: the quick run's rows still cover the week searched.
const char *const kHistoryFrom = bvxbench::Sized("2026-06-21", "2026-06-01");
const qint64 kLogBytes = bvxbench::Sized(qint64(128) << 20, qint64(1) << 30);

using bvxbench::Connect;
using bvxbench::Exec;
using bvxbench::PGPtr;
using bvxbench::Scalar;

QString LogDir()
{
    // Under the run's temporary folder, which the server's account can read; the process's own.
    return QDir(QDir::tempPath()).absoluteFilePath(QStringLiteral("db_tools_bench_logs_%1").arg(QCoreApplication::applicationPid()));
}

void RemoveLog() { QDir(LogDir()).removeRecursively(); }

std::string &RunHost()
{
    static std::string host;
    return host;
}

// At the process's end, when no session of the run is left: its copy takes no room until the next.
void DropRunCopy()
{
    PGconn *c = PQconnectdb(("host=" + RunHost() + " dbname=postgres").c_str());
    if (PQstatus(c) == CONNECTION_OK)
        PQclear(PQexec(c, (std::string("drop database if exists ") + kRunDb + " with (force)").c_str()));
    PQfinish(c);
}

bool Prepare(QString &Host)
{
    static int state = 0; // 0 not tried, 1 ready, -1 failed
    QString db;
    if (!bvxbench::Target(Host, db))
        return false;
    if (state)
        return state > 0;
    state = -1;
    PGPtr c = bvxbench::BenchDatabase(Host, db, kBenchDb);
    if (Scalar(c.get(), "select count(*) from event_log where module_name = 'BENCH'") != std::to_string(kEvents)) {
        std::fprintf(stderr, "db_tools_bench: generating %d events and %d history rows...\n", kEvents, kHistory);
        Exec(c.get(), std::string(R"(
insert into event_types (event_code, description) values ('BENCH_A', 'Проба A'), ('BENCH_B', 'Проба B')
  on conflict do nothing;
-- Days of 100,000 events; one in 50 mentions a tariff.
insert into event_log (event_dt, module_name, event_level, event_code, description, sid, session_id)
select timestamp '2026-09-01' + g * interval '864 milliseconds', 'BENCH', (g % 3)::text,
       case when g % 2 = 0 then 'BENCH_A' else 'BENCH_B' end,
       case when g % 50 = 0 then 'Нет тарифа для направления ' || g else 'Запись обработана ' || g end,
       g % 97, g / 1000
  from generate_series(0, )" + std::to_string(kEvents - 1) + R"() g;
-- 50 logged columns, 25,000 changes a day.
insert into lg_history (pk_ids, table_field_name, date_change, pre_value, new_value, session_id, personal_id)
select (g % 100000)::text, 'BENCH_T' || (g % 10) || '.COL' || (g % 5), timestamp ')" + std::string(kHistoryFrom) + R"(' + g * interval '3456 milliseconds',
       'old ' || g, 'new ' || g, g / 1000, null
  from generate_series(0, )" + std::to_string(kHistory - 1) + R"() g;
)"));
        Exec(c.get(), "analyze event_log");
        Exec(c.get(), "analyze lg_history");
    }
    bvxbench::MarkGenerated(Host, kBenchDb);
    c.reset();
    {
        PGPtr admin = Connect(Host, "postgres");
        Exec(admin.get(), std::string("drop database if exists ") + kRunDb + " with (force)");
        Exec(admin.get(), std::string("create database ") + kRunDb + " template " + kBenchDb);
        RunHost() = Host.toStdString();
        std::atexit(DropRunCopy);
    }
    c = Connect(Host, kRunDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    // a billing log of 100-byte lines
    const QString dir = LogDir();
    const QString file = dir + QStringLiteral("/bench.log");
    if (QFileInfo(file).size() < kLogBytes) {
        std::fprintf(stderr, "db_tools_bench: writing a log of %lld MB...\n", static_cast<long long>(kLogBytes >> 20));
        QDir().mkpath(dir);
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        QByteArray block;
        qint64 n = 0;
        while (f.size() + block.size() < kLogBytes) {
            QByteArray line = "[" + QByteArray::number(n % 100000) + "] 2812_1200 расчёт звонка " + QByteArray::number(n);
            line += QByteArray(99 - line.size() > 0 ? 99 - line.size() : 0, '.');
            block += line + '\n';
            ++n;
            if (block.size() > (1 << 20)) {
                f.write(block);
                block.clear();
            }
        }
        f.write(block);
        f.close();
        std::atexit(RemoveLog);
    }
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                   | QFileDevice::ReadOther | QFileDevice::ExeOther);
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    Exec(c.get(), "delete from global_params where param_code = 'logger_path'");
    Exec(c.get(), "insert into global_params (param_code, value) values ('logger_path', '" + dir.toStdString() + "')");
    state = 1;
    return true;
}

std::unique_ptr<TbvxOraConnection> Open(const QString &AHost)
{
    bvxbench::App();
    auto db = std::make_unique<TbvxOraConnection>();
    db->SetDatabase(AHost + u'/' + QString::fromLatin1(kRunDb));
    db->SetLoginPrompt(lmNone);
    db->SetParamValue(QStringLiteral("fetchrows"), QStringLiteral("1000"));
    db->Connect();
    return db;
}

void BM_DbTools_EventSearchDay(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    auto db = Open(host);
    TEventFilter f;
    f.From = QDateTime(QDate(2026, 9, 2), QTime(0, 0));
    f.To = QDateTime(QDate(2026, 9, 2), QTime(23, 59, 59));
    f.Text = QStringLiteral("тариф");
    qsizetype rows = 0;
    for (auto _ : State)
        rows = FindEvents(db.get(), f).size();
    State.counters["events"] = double(rows);
}

void BM_DbTools_EventBareIndexedSelect(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    auto db = Open(host);
    qsizetype rows = 0;
    for (auto _ : State) {
        rows = 0;
        // the values in the text, so that the plan is made for them as the search's own is
        std::unique_ptr<TbuDBRecords> r = db->Select(
            QStringLiteral("select event_log_id, event_dt, event_level, module_name, event_code, description, sid,"
                           " session_id, personal_id from event_log"
                           " where event_dt between '2026-09-02 00:00' and '2026-09-02 23:59:59'"
                           " and (upper(description) like '%ТАРИФ%' or upper(module_name) like '%ТАРИФ%')"
                           " order by event_dt, event_log_id"),
            TbuDBQueryOptions(), QVariantList{});
        for (; !r->Eof(); r->Next()) {
            for (int i = 0; i < r->FieldCount(); ++i)
                (void)r->GetAsString(i);
            ++rows;
        }
    }
    State.counters["events"] = double(rows);
}

void BM_DbTools_HistoryWeek(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    auto db = Open(host);
    qsizetype rows = 0;
    for (auto _ : State)
        rows = FindLgHistory(db.get(), QDate(2026, 7, 1), QDate(2026, 7, 7), QStringLiteral("BENCH_T3"),
                             QStringLiteral("COL3"), QString())
                   .size();
    State.counters["changes"] = double(rows);
}

void BM_DbTools_HistoryBareIndexedSelect(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    auto db = Open(host);
    qsizetype rows = 0;
    for (auto _ : State) {
        rows = 0;
        std::unique_ptr<TbuDBRecords> r = db->Select(
            // The search's columns: the table and column apart, the person's name, and no client or
            // description, which these tables have none of.
            QStringLiteral("select split_part(h.table_field_name, '.', 1), h.pk_ids, h.table_field_name, h.session_id,"
                           " h.personal_id, h.date_change, p.last_name, split_part(h.table_field_name, '.', 2),"
                           " h.pre_value, h.new_value, null::varchar, null::varchar"
                           " from lg_history h left join personal p on p.personal_id = h.personal_id"
                           " where h.table_field_name = :1 and h.date_change >= :2 and h.date_change < :3"
                           " order by h.date_change, h.session_id, h.lg_history_id"),
            TbuDBQueryOptions(),
            QVariantList{QStringLiteral("BENCH_T3.COL3"), QDateTime(QDate(2026, 7, 1), QTime(0, 0)),
                         QDateTime(QDate(2026, 7, 8), QTime(0, 0))});
        // every column read, as a list reads them
        for (; !r->Eof(); r->Next()) {
            for (int i = 0; i < r->FieldCount(); ++i)
                (void)r->GetAsString(i);
            ++rows;
        }
    }
    State.counters["changes"] = double(rows);
}

void BM_DbTools_LogTail20k(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    auto db = Open(host);
    qsizetype bytes = 0;
    for (auto _ : State)
        bytes = ReadServerLog(db.get(), QStringLiteral("bench.log"), 20000, QString(), QString()).size();
    State.counters["bytes"] = double(bytes);
}

void BM_DbTools_PlainTail20k(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    qsizetype bytes = 0;
    for (auto _ : State) {
        QProcess p;
        p.start(QStringLiteral("tail"), {QStringLiteral("-n"), QStringLiteral("20000"), LogDir() + QStringLiteral("/bench.log")});
        p.waitForFinished(-1);
        bytes = p.readAllStandardOutput().size();
    }
    State.counters["bytes"] = double(bytes);
}

} // namespace

BENCHMARK(BM_DbTools_EventSearchDay)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DbTools_EventBareIndexedSelect)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DbTools_HistoryWeek)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DbTools_HistoryBareIndexedSelect)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DbTools_LogTail20k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DbTools_PlainTail20k)->Unit(benchmark::kMillisecond)->UseRealTime();

BVX_BENCH_GOAL("event search, a day of 1,000,000 events (200,000 quick)", "BM_DbTools_EventSearchDay",
               "BM_DbTools_EventBareIndexedSelect", "the bare select of the same day's events and mask, every column read", 1.5);
BVX_BENCH_GOAL("change history, a week of 5,000,000 rows (500,000 quick)", "BM_DbTools_HistoryWeek",
               "BM_DbTools_HistoryBareIndexedSelect",
               "the bare select of the same column's week of changes with the same columns, every column read", 1.5);
BVX_BENCH_GOAL("server log, last 20,000 lines of 1 GB (128 MB quick)", "BM_DbTools_LogTail20k", "BM_DbTools_PlainTail20k",
               "tail -n 20000 of the same file, its output read", 1.5);
