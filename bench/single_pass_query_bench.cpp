// A report's single-pass query over 1,000,000 rows of eight columns (200,000 in the quick run;
// BM_SinglePassQuery): the component reads the held cursor a row at a time, every value typed and
// exact (money as exact decimals), against plain libpq reading the same rows through a cursor into
// the same typed values (BM_SinglePassPlainLibpqCursor). PeakExtraMB is the growth of the peak resident size during the
// read: it stays flat, as the rows are never all in memory. Needs BROVIX_BENCH_PGHOST.
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"

#include "base/db_connection.h"
#include "reports/data/report_components.h"
#include "reports/data/report_store.h"
#include "report/report_decimal.h"

#include <QDateTime>

#include <charconv>

#include <cstring>
#include <fstream>
#include <string>

namespace {

// The million rows of the shared table at the full sizes; its first 200,000 in the quick run.
const int kRows = bvxbench::Sized(200000, 1000000);
const QByteArray kQueryText = "select id, n, amount, name, at, flag, rate, code from oci_bench_rows where id <= "
                              + QByteArray::number(9000000000LL + kRows) + " order by id";
const char *const kQuery = kQueryText.constData();
const char *kFields[] = {"id", "n", "amount", "name", "at", "flag", "rate", "code"};

long StatusKB(const char *Key)
{
    std::ifstream F("/proc/self/status");
    std::string Line;
    while (std::getline(F, Line))
        if (Line.rfind(Key, 0) == 0)
            return std::stol(Line.substr(std::strlen(Key)));
    return 0;
}

void BM_SinglePassQuery(benchmark::State &State)
{
    QString host, db;
    if (!bvxbench::Target(host, db)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set: no cluster to measure against");
        return;
    }
    auto c = bvxbench::ConnectWithRows(host, db);
    double extra = 0;
    for (auto _ : State) {
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = StatusKB("VmHWM:");
        TbvxSinglePassQuery q;
        q.SetComponentName(QStringLiteral("Q"));
        q.SQLSelect = QString::fromLatin1(kQuery);
        q.Runner = [&c](const TrDataSetDef &Def, const QVariantMap &Params) { return TReportStore::OpenCursorOn(*c, Def, Params); };
        q.Open();
        int rows = 0;
        for (q.First(); !q.Eof(); q.Next()) {
            for (const char *f : kFields)
                benchmark::DoNotOptimize(q.Value(QLatin1String(f)));
            ++rows;
        }
        q.Close();
        extra = (StatusKB("VmHWM:") - before) / 1024.0;
        if (rows != kRows)
            State.SkipWithError("wrong row count");
    }
    State.counters["PeakExtraMB"] = extra;
    State.SetItemsProcessed(State.iterations() * kRows);
}
BENCHMARK(BM_SinglePassQuery)->Unit(benchmark::kMillisecond)->Iterations(3);

// Plain libpq: the same select through a cursor of its own, 1,000 rows a fetch (the connection's
// batch), every value into the same variant as the component's: numbers and flags as integers,
// money as an exact decimal, the double by its 15 digits.
void BM_SinglePassPlainLibpqCursor(benchmark::State &State)
{
    QString host, db;
    if (!bvxbench::Target(host, db)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set: no cluster to measure against");
        return;
    }
    bvxbench::ConnectWithRows(host, db);
    bvxbench::PGPtr pg = bvxbench::Connect(host, db);
    double extra = 0;
    const std::string declare = std::string("declare bench_c no scroll cursor for ") + kQuery;
    const auto number = [](PGresult *r, int row, int col) {
        const char *v = PQgetvalue(r, row, col);
        qint64 x = 0;
        std::from_chars(v, v + PQgetlength(r, row, col), x);
        return x;
    };
    for (auto _ : State) {
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = StatusKB("VmHWM:");
        bvxbench::Exec(pg.get(), "begin");
        bvxbench::Exec(pg.get(), declare);
        int rows = 0;
        for (;;) {
            PGresult *r = PQexec(pg.get(), "fetch 1000 from bench_c");
            const int n = PQresultStatus(r) == PGRES_TUPLES_OK ? PQntuples(r) : 0;
            for (int i = 0; i < n; ++i) {
                QVariant v[8];
                v[0] = number(r, i, 0);
                v[1] = number(r, i, 1);
                TrDecimal d;
                if (TrDecimal::TryParse(QString::fromLatin1(PQgetvalue(r, i, 2), PQgetlength(r, i, 2)), d))
                    v[2] = QVariant::fromValue(d);
                // The double as the component shows it: its 15 digits, a decimal when they make one.
                double rate = 0;
                const char *rt = PQgetvalue(r, i, 6);
                std::from_chars(rt, rt + PQgetlength(r, i, 6), rate);
                const QString rateText = QString::number(rate, 'g', 15);
                if (TrDecimal::TryParse(rateText, d))
                    v[6] = QVariant::fromValue(d);
                else
                    v[6] = rateText;
                v[3] = QString::fromUtf8(PQgetvalue(r, i, 3), PQgetlength(r, i, 3));
                // "YYYY-MM-DD HH:MI:SS"
                const char *t = PQgetvalue(r, i, 4);
                const auto part = [t](int at, int len) {
                    int x = 0;
                    std::from_chars(t + at, t + at + len, x);
                    return x;
                };
                v[4] = QDateTime(QDate(part(0, 4), part(5, 2), part(8, 2)), QTime(part(11, 2), part(14, 2), part(17, 2)));
                v[5] = qlonglong(PQgetvalue(r, i, 5)[0] == 't');
                v[7] = QString::fromUtf8(PQgetvalue(r, i, 7), PQgetlength(r, i, 7));
                for (const QVariant &x : v)
                    benchmark::DoNotOptimize(x);
                ++rows;
            }
            PQclear(r);
            if (n == 0)
                break;
        }
        bvxbench::Exec(pg.get(), "commit");
        extra = (StatusKB("VmHWM:") - before) / 1024.0;
        if (rows != kRows)
            State.SkipWithError("wrong row count");
    }
    State.counters["PeakExtraMB"] = extra;
    State.SetItemsProcessed(State.iterations() * kRows);
}
BENCHMARK(BM_SinglePassPlainLibpqCursor)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BVX_BENCH_GOAL("report single-pass query, 1,000,000 rows (200,000 quick)", "BM_SinglePassQuery",
               "BM_SinglePassPlainLibpqCursor",
               "plain libpq: the same select through a cursor, 1,000 rows a fetch, each value into the same typed variant", 1.5);
