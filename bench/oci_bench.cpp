// Fetching a million rows of eight columns into C++ values: through the OCI-like layer's
// cursor, and through a plain libpq loop (PQexec + PQgetvalue) into the same values.
// Needs a running cluster: BROVIX_BENCH_PGHOST (socket folder or host[:port]) and
// BROVIX_BENCH_DB (database, default brovix); skipped when the host is not set.
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "oci/oci_service.h"

#include <charconv>
#include <cstdlib>

namespace {

// The million rows of the shared table at the full sizes; its first 200,000 in the quick run.
const int kRows = bvxbench::Sized(200000, 1000000);

// Both benchmarks fill this one struct, so they pay for the same C++ values. The fields follow the
// order of the query's columns, 0 to 7.
struct Row {
    qint64 id = 0;
    qint32 n = 0;
    QByteArray amount; // exact decimal text
    QString name;
    TOciTimestamp at;
    bool flag = false;
    double rate = 0;
    QString code;
};

// Ids start at 9000000001 without gaps, so the limit yields exactly kRows rows: up to 9000200000
// in the quick run. The LL suffix keeps the sum in 64 bits.
const QByteArray kQueryText = "select id, n, amount, name, at, flag, rate, code from oci_bench_rows where id <= "
                              + QByteArray::number(9000000000LL + kRows) + " order by id";
// Points into kQueryText's buffer, so it must stay declared after it, and kQueryText must not
// change.
const char *const kQuery = kQueryText.constData();

// An empty host counts as not set and leaves p untouched; a missing or empty database name becomes
// "brovix".
bool benchTarget(TOciConnectParams &p)
{
    const char *host = std::getenv("BROVIX_BENCH_PGHOST");
    if (!host || !*host)
        return false;
    const char *db = std::getenv("BROVIX_BENCH_DB");
    p.Host = QString::fromUtf8(host);
    p.Database = QString::fromUtf8(db && *db ? db : "brovix");
    p.ApplicationName = QStringLiteral("oci-bench");
    return true;
}

// Creates the table only when none of that name exists. It gets the full million rows even in the
// quick run, so a later full run can use it as it is.
void prepareTable(TOciService &s)
{
    auto c = s.Select(QStringLiteral("select count(*) from pg_tables where tablename = 'oci_bench_rows'"));
    if (c->AsInt64(0, 0) == 0) {
        // For g = 3 the row is id 9000000003, n 3, amount 3.75 and flag true.
        s.Execute(QStringLiteral(
            "create table oci_bench_rows as select g::bigint + 9000000000 as id, (g % 100000)::int as n, "
            "(g * 1.25)::numeric(14,2) as amount, 'Абонент ' || g as name, "
            "(timestamp '2020-01-01' + g * interval '17 second')::timestamp(0) as at, g % 3 = 0 as flag, "
            "g / 7.0::float8 as rate, md5(g::text)::varchar(32) as code from generate_series(1, 1000000) g"));
        // "create table as" collects no statistics, so the planner gets them here.
        s.Execute(QStringLiteral("analyze oci_bench_rows"));
        // The libpq benchmark reads through another connection, which sees the table only once it
        // is committed.
        s.Commit();
    }
}

void BM_FetchThroughCursor(benchmark::State &state)
{
    TOciConnectParams p;
    if (!benchTarget(p)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST is not set: no cluster to measure against");
        return;
    }
    TOciService s;
    s.Connect(p);
    prepareTable(s);
    for (auto _ : state) {
        Row row;
        qint64 rows = 0;
        auto c = s.Select(QString::fromLatin1(kQuery), nullptr, 1000);
        // The select's first batch is read before Fetch is asked for more. Row numbers start at 0
        // in each batch, which is why the total is kept in rows.
        do {
            for (int r = 0; r < c->RowCount(); ++r) {
                row.id = c->AsInt64(0, r);
                row.n = qint32(c->AsInt64(1, r));
                // Taken as text, so the decimal value is not rounded through a double.
                row.amount = c->AsNumericText(2, r);
                row.name = c->AsString(3, r);
                row.at = c->AsTimestamp(4, r);
                row.flag = c->AsBool(5, r);
                row.rate = c->AsFloat(6, r);
                row.code = c->AsString(7, r);
                benchmark::DoNotOptimize(row);
                ++rows;
            }
        } while (!c->IsAllRows() && c->Fetch() > 0);
        // A read that ended early would look fast, so a wrong total is reported as an error.
        if (rows != kRows)
            state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
// The number of iterations is fixed: one in the quick run, three in the full one.
BENCHMARK(BM_FetchThroughCursor)->Unit(benchmark::kMillisecond)->Iterations(bvxbench::Sized(1, 3));

void BM_FetchPlainLibpq(benchmark::State &state)
{
    TOciConnectParams p;
    if (!benchTarget(p)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST is not set: no cluster to measure against");
        return;
    }
    {
        // The inner block ends this service before the measured connection is opened; it is only
        // needed to make the table.
        TOciService s;
        s.Connect(p);
        prepareTable(s);
    }
    const QByteArray conninfo = "host=" + p.Host.toUtf8() + " dbname=" + p.Database.toUtf8();
    PGconn *conn = PQconnectdb(conninfo.constData());
    // PQconnectdb returns an object even when connecting fails. Its message has to be read before
    // PQfinish, which is due on this path as well.
    if (PQstatus(conn) != CONNECTION_OK) {
        state.SkipWithError(PQerrorMessage(conn));
        PQfinish(conn);
        return;
    }
    for (auto _ : state) {
        Row row;
        // Brings the whole result into client memory at once, where the cursor above goes through
        // it in batches.
        PGresult *res = PQexec(conn, kQuery);
        const int n = PQntuples(res);
        for (int r = 0; r < n; ++r) {
            const char *v = PQgetvalue(res, r, 0);
            // The cells arrive as text; from_chars needs the end pointer and no terminating zero,
            // and writes straight into the field.
            std::from_chars(v, v + PQgetlength(res, r, 0), row.id);
            v = PQgetvalue(res, r, 1);
            std::from_chars(v, v + PQgetlength(res, r, 1), row.n);
            row.amount = QByteArray(PQgetvalue(res, r, 2), PQgetlength(res, r, 2));
            row.name = QString::fromUtf8(PQgetvalue(res, r, 3), PQgetlength(res, r, 3));
            TOciTimestamp::FromIsoText(PQgetvalue(res, r, 4), PQgetlength(res, r, 4), row.at);
            // PostgreSQL writes a boolean as "t" or "f" in text form.
            row.flag = PQgetvalue(res, r, 5)[0] == 't';
            v = PQgetvalue(res, r, 6);
            std::from_chars(v, v + PQgetlength(res, r, 6), row.rate);
            row.code = QString::fromUtf8(PQgetvalue(res, r, 7), PQgetlength(res, r, 7));
            benchmark::DoNotOptimize(row);
        }
        PQclear(res);
        // n was taken before PQclear and stays valid. A failed query has 0 tuples, so it is caught
        // here too.
        if (n != kRows)
            state.SkipWithError("wrong row count");
    }
    PQfinish(conn);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_FetchPlainLibpq)->Unit(benchmark::kMillisecond)->Iterations(bvxbench::Sized(1, 3));

} // namespace
