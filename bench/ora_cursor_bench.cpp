// A million rows of eight columns into the same C++ values, side by side: through the Oracle
// connection's cursor, through a plain libpq loop (PQexec + PQgetvalue) and through Qt's own
// PostgreSQL driver (QSqlQuery). Needs a running cluster: BROVIX_BENCH_PGHOST (socket folder or
// host[:port]) and BROVIX_BENCH_DB (database, default brovix); skipped when the host is not set.
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_target.h"

#include "base/ora_connection.h"
#include "base/ora_cursor.h"
#include "base/ora_fields.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <charconv>
#include <cstdlib>

namespace {

// The million rows of the shared table at the full sizes; its first 200,000 in the quick run.
const int kRows = bvxbench::Sized(200000, 1000000);

// One destination for all three loops, its members in the order of the select list, so column
// index 0 is id and 7 is code. Each loop reuses a single Row for the whole result.
struct Row {
    qint64 id = 0;
    qint32 n = 0;
    Currency amount;
    QString name;
    TDateTime at = 0;
    bool flag = false;
    double rate = 0;
    QString code;
};

// The bound is computed once at startup: with 200,000 rows it is 9000200000. The LL suffix
// matters, since the sum does not fit in 32 bits.
const QByteArray kQueryText = "select id, n, amount, name, at, flag, rate, code from oci_bench_rows where id <= "
                              + QByteArray::number(9000000000LL + kRows) + " order by id";
// Points into the buffer of kQueryText, which therefore has to be defined first and stay
// unchanged.
const char *const kQuery = kQueryText.constData();

using bvxbench::ConnectWithRows;
using bvxbench::Target;

// Exact decimal text to ten-thousandths (the amounts have two decimals).
Currency decimalToCurrency(const char *s, int len)
{
    // The digits gather here as one integer without the point: "-12.34" gives 1234 with frac 2,
    // two more multiplications make 123400, and the sign makes the raw value -123400.
    qint64 v = 0;
    // Stays -1 until the point is met, then counts the digits taken after it.
    int frac = -1;
    bool neg = false;
    for (int i = 0; i < len; ++i) {
        const char ch = s[i];
        if (ch == '-')
            neg = true;
        else if (ch == '.')
            frac = 0;
        else if (frac < 4) {
            // Digits past the fourth decimal are dropped, not rounded: "1.23456" becomes 12345.
            v = v * 10 + (ch - '0');
            if (frac >= 0)
                ++frac;
        }
    }
    // Text without a point still needs all four places, so "12" becomes 120000.
    for (int f = frac < 0 ? 0 : frac; f < 4; ++f)
        v *= 10;
    // The sign is applied last, so that "-0.05" keeps it although its whole part is zero.
    return Currency::FromRaw(neg ? -v : v);
}

void BM_OraCursor(benchmark::State &state)
{
    QString host, db;
    if (!Target(host, db)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST is not set: no cluster to measure against");
        return;
    }
    auto c = ConnectWithRows(host, db);
    for (auto _ : state) {
        Row row;
        qint64 rows = 0;
        auto r = c->Select(QString::fromLatin1(kQuery), TbuDBQueryOptions(), static_cast<TbuBindVariables *>(nullptr));
        // The cast is unchecked, so the result of Select must really be a TbvxOraRecords. The
        // cursor still belongs to r and is usable only while r lives.
        auto *cur = static_cast<TbvxOraRecords *>(r.get());
        // The cursor already stands on the first row after Select, so Eof is tested before any
        // Next and an empty result skips the body.
        for (; !cur->Eof(); cur->Next()) {
            row.id = cur->GetAsInteger(0);
            row.n = qint32(cur->GetAsInteger(1));
            row.amount = cur->GetAsCurrency(2);
            row.name = cur->GetAsString(3);
            row.at = cur->GetAsDateTime(4);
            row.flag = cur->GetAsInteger(5) != 0;
            row.rate = cur->GetAsFloat(6);
            row.code = cur->GetAsString(7);
            // Makes the filled row count as used, so the compiler cannot drop the conversions
            // being measured.
            benchmark::DoNotOptimize(row);
            ++rows;
        }
        // A short or failed read must not pass for a fast one.
        if (rows != kRows)
            state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_OraCursor)->Unit(benchmark::kMillisecond)->Iterations(bvxbench::Sized(1, 3));

void BM_OraPlainLibpq(benchmark::State &state)
{
    QString host, db;
    if (!Target(host, db)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST is not set: no cluster to measure against");
        return;
    }
    ConnectWithRows(host, db);
    const QByteArray conninfo = "host=" + host.toUtf8() + " dbname=" + db.toUtf8();
    PGconn *conn = PQconnectdb(conninfo.constData());
    // PQconnectdb hands back a connection object even when connecting fails, so this path also
    // ends in PQfinish, after the error text it owns has been passed on.
    if (PQstatus(conn) != CONNECTION_OK) {
        state.SkipWithError(PQerrorMessage(conn));
        PQfinish(conn);
        return;
    }
    for (auto _ : state) {
        Row row;
        // PQexec returns only when the whole result is in client memory. A failed query has zero
        // tuples and ends in the row count check.
        PGresult *res = PQexec(conn, kQuery);
        const int n = PQntuples(res);
        for (int r = 0; r < n; ++r) {
            const char *v = PQgetvalue(res, r, 0);
            std::from_chars(v, v + PQgetlength(res, r, 0), row.id);
            v = PQgetvalue(res, r, 1);
            std::from_chars(v, v + PQgetlength(res, r, 1), row.n);
            row.amount = decimalToCurrency(PQgetvalue(res, r, 2), PQgetlength(res, r, 2));
            row.name = QString::fromUtf8(PQgetvalue(res, r, 3), PQgetlength(res, r, 3));
            TOciTimestamp ts;
            TOciTimestamp::FromIsoText(PQgetvalue(res, r, 4), PQgetlength(res, r, 4), ts);
            row.at = OciTimestampToDateTime(ts);
            row.flag = PQgetvalue(res, r, 5)[0] == 't';
            v = PQgetvalue(res, r, 6);
            std::from_chars(v, v + PQgetlength(res, r, 6), row.rate);
            row.code = QString::fromUtf8(PQgetvalue(res, r, 7), PQgetlength(res, r, 7));
            benchmark::DoNotOptimize(row);
        }
        // The values in row are copies by now, so nothing points into the result when it is freed.
        PQclear(res);
        if (n != kRows)
            state.SkipWithError("wrong row count");
    }
    PQfinish(conn);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_OraPlainLibpq)->Unit(benchmark::kMillisecond)->Iterations(bvxbench::Sized(1, 3));

void BM_OraQSqlQuery(benchmark::State &state)
{
    QString host, db;
    if (!Target(host, db)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST is not set: no cluster to measure against");
        return;
    }
    ConnectWithRows(host, db);
    {
        // The inner block ends the life of qdb before removeDatabase, which expects no open handle
        // or query on the connection.
        QSqlDatabase qdb = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench"));
        qdb.setHostName(host);
        qdb.setDatabaseName(db);
        if (!qdb.open()) {
            state.SkipWithError(qPrintable(qdb.lastError().text()));
            return;
        }
        for (auto _ : state) {
            Row row;
            QSqlQuery q(qdb);
            // Has to be set before exec to take effect.
            q.setForwardOnly(true);
            // Numerics then arrive as text rather than double, so decimalToCurrency gets the exact
            // digits.
            q.setNumericalPrecisionPolicy(QSql::HighPrecision);
            q.exec(QString::fromLatin1(kQuery));
            qint64 rows = 0;
            // The query starts before its first row, so next both moves to a row and tests for the
            // end.
            while (q.next()) {
                row.id = q.value(0).toLongLong();
                row.n = q.value(1).toInt();
                const QByteArray amount = q.value(2).toString().toLatin1();
                row.amount = decimalToCurrency(amount.constData(), int(amount.size()));
                row.name = q.value(3).toString();
                row.at = QDateTimeToDateTime(q.value(4).toDateTime());
                row.flag = q.value(5).toBool();
                row.rate = q.value(6).toDouble();
                row.code = q.value(7).toString();
                benchmark::DoNotOptimize(row);
                ++rows;
            }
            if (rows != kRows)
                state.SkipWithError("wrong row count");
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    state.SetItemsProcessed(state.iterations() * kRows);
}
// The iteration count is fixed, one in the quick run and three at full size, as for the other two
// loops.
BENCHMARK(BM_OraQSqlQuery)->Unit(benchmark::kMillisecond)->Iterations(bvxbench::Sized(1, 3));

} // namespace
