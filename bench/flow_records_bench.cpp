// Flow records.
//  * 10,000,000 delimited lines of the collector's output (2,000,000 in the quick run) split by
//    the line parser in place, against a bare memchr split of the same buffer into field pointers
//    (goal: 1.5 times). The whole reader (lines to records with their conversions) on 1,000,000
//    lines (200,000 quick) is shown too.
//  * A 200 MB search output (4 MB in the quick run) read back from the database host in pieces:
//    the program's resident memory grows by one piece, not by the output ("peak_rss_growth_MB");
//    beside it, the same file through the free shell command, which returns the output whole. The
//    file is made in the run's temporary folder and goes with it. Needs BROVIX_BENCH_PGHOST.
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"

#include "statistics/data/flow_records.h"
#include "statistics/data/flow_search.h"
#include "statistics/data/line_parser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <unistd.h>

namespace {

using namespace bvxbench;

const int kLines = Sized(2000000, 10000000);
const int kReaderLines = Sized(200000, 1000000);
const qint64 kBigBytes = Sized(4, 200) * qint64(1000 * 1000);

// Lines of the collector's format, ~80 bytes each.
const QByteArray &Lines(int ACount)
{
    static QByteArray buf;
    static int made = 0;
    if (made != ACount) {
        buf.clear();
        buf.reserve(qsizetype(ACount) * 90);
        for (int i = 0; i < ACount; ++i) {
            const unsigned s = 0x0A140000u + unsigned(i % 65536);
            buf += QByteArray::number(1796108400 + i % 3600) + '|' + QByteArray::number(1796108430 + i % 3600)
                   + "|10.20.0.1|10.20." + QByteArray::number((s >> 8) & 255) + '.' + QByteArray::number(s & 255)
                   + "|93.184.216." + QByteArray::number(i % 250) + "|1|3|0|15169|6|" + QByteArray::number(1025 + i % 60000)
                   + "|443|" + QByteArray::number(60 + i % 1500000) + '\n';
        }
        made = ACount;
    }
    return buf;
}

void BM_FlowLines_ParserInPlace(benchmark::State &state)
{
    const QByteArray &src = Lines(kLines);
    QByteArray work(src.size(), Qt::Uninitialized);
    TSimpleParser p;
    p.Settings.Delimiter = '|';
    p.Settings.QuoteFields = false;
    qint64 fields = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(work.data(), src.constData(), size_t(src.size()));
        state.ResumeTiming();
        char *b = work.data();
        char *end = b + work.size();
        while (b < end) {
            char *lf = static_cast<char *>(std::memchr(b, '\n', size_t(end - b)));
            *lf = 0;
            p.ParseInPlace(b);
            fields += p.WordCount();
            b = lf + 1;
        }
        benchmark::DoNotOptimize(fields);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_FlowLines_ParserInPlace)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FlowLines_BareSplit(benchmark::State &state)
{
    const QByteArray &src = Lines(kLines);
    QByteArray work(src.size(), Qt::Uninitialized);
    char *fields[100];
    qint64 count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(work.data(), src.constData(), size_t(src.size()));
        state.ResumeTiming();
        char *b = work.data();
        char *end = b + work.size();
        while (b < end) {
            char *lf = static_cast<char *>(std::memchr(b, '\n', size_t(end - b)));
            *lf = 0;
            int n = 0;
            char *f = b;
            for (;;) {
                fields[n++] = f;
                char *d = static_cast<char *>(std::memchr(f, '|', size_t(lf - f)));
                if (!d)
                    break;
                *d = 0;
                f = d + 1;
            }
            count += n;
            benchmark::DoNotOptimize(fields[0]);
            b = lf + 1;
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_FlowLines_BareSplit)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FlowLines_ReaderToRecords(benchmark::State &state)
{
    const QByteArray &src = Lines(kReaderLines);
    for (auto _ : state) {
        state.PauseTiming();
        QByteArray work = src;
        work.detach();
        std::vector<TFlowRecord> recs;
        recs.reserve(size_t(kReaderLines));
        state.ResumeTiming();
        TFlowReadOptions o;
        o.FilterByTime = false;
        TFlowOutputReader r(o);
        r.ReadAll(work, recs);
        benchmark::DoNotOptimize(recs.data());
        state.PauseTiming();
        recs = {};
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kReaderLines);
}
BENCHMARK(BM_FlowLines_ReaderToRecords)->Unit(benchmark::kMillisecond)->Iterations(3);

// --- 200 MB (4 MB quick) through the database host ---

const char *kBenchDb = "bvx_flow_bench";

long RssKB()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> v = f.readAll().split(' ');
    return v.value(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024);
}

// In a folder of the process's own under the temporary one, removed at its end; the server, another
// user, reads the file.
QString BigFile()
{
    static QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("flow-bench-XXXXXX")));
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                          | QFileDevice::ReadOther | QFileDevice::ExeOther);
    return dir.filePath(QStringLiteral("big.flw"));
}

bool Prepare(QString &AHost)
{
    static int state = 0;
    QString db;
    if (!Target(AHost, db))
        return false;
    if (state)
        return state > 0;
    state = -1;
    App();
    const QString path = BigFile();
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (QFileInfo(path).size() < kBigBytes) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        const QByteArray &chunk = Lines(50000); // about 4 MB
        while (f.size() < kBigBytes)
            f.write(chunk);
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ReadOther);
    }
    PGPtr c = BenchDatabase(AHost, db, kBenchDb);
    // The folder is the process's own: the setting follows it every run.
    const std::string dir = QFileInfo(path).absolutePath().toStdString();
    Exec(c.get(), "insert into protocol_search_settings (protocol, cdr_path, search_script) values ('N', '" + dir
                      + "', '/bin/cat {PATH}{FILENAME}') on conflict (protocol) do update set cdr_path = excluded.cdr_path,"
                        " search_script = excluded.search_script, data_search_script = null");
    Exec(c.get(), "insert into file_sources (file_id, source_id, file_name, file_hash, processed)"
                  " values (9870001, 202, 'big.flw', 'flow-bench', 1)"
                  " on conflict (file_id) do update set file_name = excluded.file_name");
    MarkGenerated(AHost, kBenchDb);
    state = 1;
    return true;
}

std::unique_ptr<TbvxOraConnection> Open(const QString &AHost)
{
    auto c = std::make_unique<TbvxOraConnection>();
    c->SetDatabase(AHost + QLatin1Char('/') + QString::fromLatin1(kBenchDb));
    c->SetLoginPrompt(lmNone);
    c->SetParamValue(QStringLiteral("fetchrows"), QStringLiteral("1000"));
    c->Connect();
    return c;
}

void BM_FlowSearch_InPieces(benchmark::State &state)
{
    QString host;
    if (!Prepare(host)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST not set");
        return;
    }
    auto c = Open(host);
    long peak = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        const long base = RssKB();
        const QVariantList r = c->Select(QStringLiteral("select line_count, read_name, error_text from bvx_netflow.search("
                                                        "9870001, 'C', false, 'SHOW', 0, 2147483647, '^')"),
                                         QVariantList{})
                                   .toList();
        if (!r.value(2).toString().isEmpty()) {
            state.SkipWithError(r.value(2).toString().toUtf8().constData());
            return;
        }
        bytes = 0;
        TFlowSearch::FetchLines(c.get(), [&](QByteArray &piece) {
            bytes += piece.size();
            peak = std::max(peak, RssKB() - base);
        });
    }
    state.counters["peak_rss_growth_MB"] = double(peak) / 1024.0;
    state.counters["output_MB"] = double(bytes) / 1e6;
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_FlowSearch_InPieces)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FlowSearch_WholeThroughShell(benchmark::State &state)
{
    QString host;
    if (!Prepare(host)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST not set");
        return;
    }
    auto c = Open(host);
    long peak = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        const long base = RssKB();
        const QByteArray out =
            c->Select(QStringLiteral("select bvx_shell.run_command(:1)"), QVariantList{QStringLiteral("cat ") + BigFile()})
                .toByteArray();
        bytes = out.size();
        peak = std::max(peak, RssKB() - base);
    }
    state.counters["peak_rss_growth_MB"] = double(peak) / 1024.0;
    state.counters["output_MB"] = double(bytes) / 1e6;
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_FlowSearch_WholeThroughShell)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BVX_BENCH_GOAL("flow output, 10M lines (2M quick) split by the parser", "BM_FlowLines_ParserInPlace",
               "BM_FlowLines_BareSplit",
               "a bare memchr split of the same lines into field pointers", 1.5);
