// The billing program's database tools against the bare selects they stand on: a day's event
// search with a text mask over 1,000,000 events (100,000 a day), a week of one column's changes over 5,000,000
// history rows, and the last 20,000 lines of a 1 GB server log read through the database
// against `tail` itself. The goal is 1.5x of the reference at most. The rows live in a database
// of their own (bvx_db_tools_bench, made from BROVIX_BENCH_DB); the log file is made under the
// build folder and removed when the run ends.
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

using bvxbench::Connect;
using bvxbench::Exec;
using bvxbench::PGPtr;
using bvxbench::Scalar;

QString LogDir()
{
    // next to the bench cluster, where the server's account can read
    const char *h = std::getenv("BROVIX_BENCH_PGHOST");
    QDir d(QString::fromUtf8(h ? h : "/tmp"));
    d.cdUp();
    return d.absoluteFilePath(QStringLiteral("db_tools_bench_logs"));
}

void RemoveLog() { QDir(LogDir()).removeRecursively(); }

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
    if (Scalar(c.get(), "select count(*) from event_log where module_name = 'BENCH'") != "1000000") {
        std::fprintf(stderr, "db_tools_bench: generating 1,000,000 events and 5,000,000 history rows...\n");
        Exec(c.get(), R"(
insert into event_types (event_code, description) values ('BENCH_A', 'Проба A'), ('BENCH_B', 'Проба B')
  on conflict do nothing;
-- 10 days of 100,000 events; one in 50 mentions a tariff.
insert into event_log (event_dt, module_name, event_level, event_code, description, sid, session_id)
select timestamp '2026-09-01' + g * interval '864 milliseconds', 'BENCH', (g % 3)::text,
       case when g % 2 = 0 then 'BENCH_A' else 'BENCH_B' end,
       case when g % 50 = 0 then 'Нет тарифа для направления ' || g else 'Запись обработана ' || g end,
       g % 97, g / 1000
  from generate_series(0, 999999) g;
-- 50 logged columns over 200 days.
insert into lg_history (pk_ids, table_field_name, date_change, pre_value, new_value, session_id, personal_id)
select (g % 100000)::text, 'BENCH_T' || (g % 10) || '.COL' || (g % 5), timestamp '2026-06-01' + g * interval '3456 milliseconds',
       'old ' || g, 'new ' || g, g / 1000, null
  from generate_series(0, 4999999) g;
)");
        Exec(c.get(), "analyze event_log");
        Exec(c.get(), "analyze lg_history");
    }
    // a 1 GB billing log of 100-byte lines
    const QString dir = LogDir();
    const QString file = dir + QStringLiteral("/bench.log");
    if (QFileInfo(file).size() < (qint64(1) << 30)) {
        std::fprintf(stderr, "db_tools_bench: writing a 1 GB log...\n");
        QDir().mkpath(dir);
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        QByteArray block;
        qint64 n = 0;
        while (f.size() + block.size() < (qint64(1) << 30)) {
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
    db->SetDatabase(AHost + u'/' + QString::fromLatin1(kBenchDb));
    db->SetLoginPrompt(lmNone);
    db->SetParamValue(QStringLiteral("fetchrows"), QStringLiteral("1000"));
    db->Connect();
    return db;
}

void BM_DbTools_EventSearchDayOf1M(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    auto db = Open(host);
    TEventFilter f;
    f.From = QDateTime(QDate(2026, 9, 5), QTime(0, 0));
    f.To = QDateTime(QDate(2026, 9, 5), QTime(23, 59, 59));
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
                           " where event_dt between '2026-09-05 00:00' and '2026-09-05 23:59:59'"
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

void BM_DbTools_HistoryWeekOf5M(benchmark::State &State)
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
            QStringLiteral("select pk_ids, table_field_name, session_id, personal_id, date_change, pre_value, new_value"
                           " from lg_history where table_field_name = :1 and date_change >= :2 and date_change < :3"
                           " order by date_change"),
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

void BM_DbTools_LogTail20kOf1GB(benchmark::State &State)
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

BENCHMARK(BM_DbTools_EventSearchDayOf1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DbTools_EventBareIndexedSelect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DbTools_HistoryWeekOf5M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DbTools_HistoryBareIndexedSelect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DbTools_LogTail20kOf1GB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DbTools_PlainTail20k)->Unit(benchmark::kMillisecond);

BVX_BENCH_GOAL("event search, a day of 1,000,000 events", "BM_DbTools_EventSearchDayOf1M", "BM_DbTools_EventBareIndexedSelect", "", 1.5);
BVX_BENCH_GOAL("change history, a week of 5,000,000 rows", "BM_DbTools_HistoryWeekOf5M", "BM_DbTools_HistoryBareIndexedSelect", "", 1.5);
BVX_BENCH_GOAL("server log, last 20,000 lines of 1 GB", "BM_DbTools_LogTail20kOf1GB", "BM_DbTools_PlainTail20k", "", 1.5);
