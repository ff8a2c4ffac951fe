// A container filled by SQLCheckUp from the million-row table of the connection benchmark (its
// first 200,000 rows in the quick run), against plain libpq running the very query the container
// generates (BM_ContainerQueryPlainLibpq: the connection benchmark's own query sorts by id, this one
// does not), and 10,000 records posted through the generated insert against a pipelined
// plain-libpq insert loop. Needs BROVIX_BENCH_PGHOST (and
// BROVIX_BENCH_DB, default brovix); skipped without it.
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_target.h"

#include "base/ora_connection.h"
#include "containers/container_buffer.h"
#include "containers/container_database.h"
#include "containers/fields.h"

#include <QCoreApplication>

#include <libpq-fe.h>

#include <charconv>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Measures how fast a TbuDataContainer loads rows and posts changes, with plain libpq doing
// comparable work on a connection of its own. The load benchmarks read oci_bench_rows through
// SQLCheckUp, the generated select or a sorted query. The posting benchmarks write load_bench_ins
// and load_bench_upd and commit in each iteration. The functions share no state in memory, only
// these tables, and each one clears away the rows or the table it wrote. The goals at the end pair
// container and libpq benchmarks by name.
constexpr int kInserts = 10000;

// The first rows of the million-row table the container reads (all of them at the full sizes),
// and the rows of the shuffled loads.
const int kCheckUpRows = bvxbench::Sized(200000, 1000000);
// Kept apart from kCheckUpRows, since the shuffled loads are run three times over, once for each
// choice of index.
const int kShuffledRows = bvxbench::Sized(20000, 100000);

// Gives the condition that limits a load to ACount rows, counting ids from 9000000001: 200000
// gives "id <= 9000200000". From a million upwards it returns a null string, so the full run reads
// the table with no condition.
QString FirstRows(int ACount)
{
    return ACount >= 1000000 ? QString() : QStringLiteral("id <= %1").arg(9000000000LL + ACount);
}

bool target(QString &host, QString &db)
{
    return bvxbench::Target(host, db);
}

// Also creates load_bench_ins when it is missing, which both insert benchmarks depend on. The
// caller owns the connection and must keep it alive longer than any TbuDatabase built on its raw
// pointer.
std::unique_ptr<TbvxOraConnection> connect(const QString &host, const QString &db)
{
    auto c = bvxbench::ConnectWithRows(host, db);
    bvxbench::Run(*c, "create table if not exists load_bench_ins(id bigserial primary key, n int, name text, "
                      "amount numeric(14,2))");
    return c;
}

// The container is created once and nothing here empties it between iterations, so from the second
// one on SQLCheckUp starts with the records of the previous load still held, and whatever it does
// with them is part of the time.
void BM_ContainerSQLCheckUp(benchmark::State &state)
{
    QString host, db;
    if (!target(host, db)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST is not set: no cluster to measure against");
        return;
    }
    auto conn = connect(host, db);
    TbuDatabase database(conn.get());
    TbuDataContainer *c = database.CreateContainer(QStringLiteral("rows"), QStringLiteral("oci_bench_rows"));
    c->CreateField(QStringLiteral("id"), fkData, ftuInt64, ffuPrimaryKey, QStringLiteral("id"));
    c->CreateField(QStringLiteral("n"), fkData, ftuInteger, {}, QStringLiteral("n"));
    c->CreateField(QStringLiteral("amount"), fkData, ftuCurrency, {}, QStringLiteral("amount"));
    c->CreateField(QStringLiteral("name"), fkData, ftuString, {}, QStringLiteral("name"));
    c->CreateField(QStringLiteral("at"), fkData, ftuDateTime, {}, QStringLiteral("at"));
    c->CreateField(QStringLiteral("flag"), fkData, ftuBoolean, {}, QStringLiteral("flag"));
    c->CreateField(QStringLiteral("rate"), fkData, ftuFloat, {}, QStringLiteral("rate"));
    c->CreateField(QStringLiteral("code"), fkData, ftuString, {}, QStringLiteral("code"));
    for (auto _ : state) {
        c->SQLCheckUp(false, true, FirstRows(kCheckUpRows), {}, QString(), QString());
        // Using the count keeps the compiler from treating the result of the load as unused.
        benchmark::DoNotOptimize(c->Records()->RecordCount());
    }
    state.counters["rows"] = c->Records()->RecordCount();
}
BENCHMARK(BM_ContainerSQLCheckUp)->Unit(benchmark::kMillisecond)->Iterations(3);

// The container's generated select, every value read into the same kinds of values as the
// container keeps.
void BM_ContainerQueryPlainLibpq(benchmark::State &state)
{
    QString host, db;
    if (!target(host, db)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST is not set: no cluster to measure against");
        return;
    }
    auto conn = connect(host, db);
    TbuDatabase database(conn.get());
    TbuDataContainer *c = database.CreateContainer(QStringLiteral("rows"), QStringLiteral("oci_bench_rows"));
    c->CreateField(QStringLiteral("id"), fkData, ftuInt64, ffuPrimaryKey, QStringLiteral("id"));
    c->CreateField(QStringLiteral("n"), fkData, ftuInteger, {}, QStringLiteral("n"));
    c->CreateField(QStringLiteral("amount"), fkData, ftuCurrency, {}, QStringLiteral("amount"));
    c->CreateField(QStringLiteral("name"), fkData, ftuString, {}, QStringLiteral("name"));
    c->CreateField(QStringLiteral("at"), fkData, ftuDateTime, {}, QStringLiteral("at"));
    c->CreateField(QStringLiteral("flag"), fkData, ftuBoolean, {}, QStringLiteral("flag"));
    c->CreateField(QStringLiteral("rate"), fkData, ftuFloat, {}, QStringLiteral("rate"));
    c->CreateField(QStringLiteral("code"), fkData, ftuString, {}, QStringLiteral("code"));
    // The row limit goes in through the same FirstRows condition as the container's load, so both
    // sides read the same number of rows.
    const QByteArray sql = c->SQLApplyMacros(c->SQLGetSelectQuery(QString(), true, false), FirstRows(kCheckUpRows), {}, QString()).toUtf8();
    const QByteArray conninfo = QStringLiteral("host=%1 dbname=%2").arg(host, db).toUtf8();
    PGconn *pg = PQconnectdb(conninfo.constData());
    if (PQstatus(pg) != CONNECTION_OK) {
        state.SkipWithError(PQerrorMessage(pg));
        PQfinish(pg);
        return;
    }
    // This session does not share the settings of conn, so table and function names in the
    // generated text are resolved by this path. Naming pg_catalog third makes the server look in
    // the first two schemas before its built-in objects, which otherwise come first.
    PQclear(PQexec(pg, "set search_path = brovix, oracle, pg_catalog, public"));
    qint64 rows = 0;
    for (auto _ : state) {
        // PQexec returns once the whole result is in client memory, so the reading loop below does
        // no network work.
        PGresult *res = PQexec(pg, sql.constData());
        if (PQresultStatus(res) != PGRES_TUPLES_OK) {
            state.SkipWithError(PQresultErrorMessage(res));
            PQclear(res);
            // Leaves the loop rather than the function, so PQfinish still runs; rows then keeps
            // the value of the last good iteration, or 0.
            break;
        }
        const int n = PQntuples(res), f = PQnfields(res);
        for (int r = 0; r < n; ++r)
            for (int j = 0; j < f; ++j) {
                // Values arrive as text. A null comes as an empty string of length 0, for which
                // from_chars fails and leaves x at 0.
                const char *v = PQgetvalue(res, r, j);
                const int len = PQgetlength(res, r, j);
                if (PQftype(res, j) == 20 || PQftype(res, j) == 23) { // int8, int4
                    qint64 x = 0;
                    std::from_chars(v, v + len, x);
                    benchmark::DoNotOptimize(x);
                } else if (PQftype(res, j) == 701) { // float8
                    double x = 0;
                    std::from_chars(v, v + len, x);
                    benchmark::DoNotOptimize(x);
                } else {
                    // Every other type, numeric, timestamp and boolean included, is only turned
                    // into a QString and not parsed further.
                    benchmark::DoNotOptimize(QString::fromUtf8(v, len));
                }
            }
        rows = n;
        PQclear(res);
    }
    state.counters["rows"] = double(rows);
    PQfinish(pg);
}
BENCHMARK(BM_ContainerQueryPlainLibpq)->Unit(benchmark::kMillisecond)->Iterations(3);

// 100,000 rows (20,000 in the quick run) in an order other than their key's into a container with an index on the key (as
// every container of the metadata has), against the same load without the index: the index is
// sorted once at the end of the load, not kept sorted record by record. The same with an index on
// another field, whose rows are merged in once at the end.
void LoadShuffled(benchmark::State &state, const char *AIndexOn)
{
    QString host, db;
    if (!target(host, db)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST is not set: no cluster to measure against");
        return;
    }
    auto conn = connect(host, db);
    TbuDatabase database(conn.get());
    TbuDataContainer *c = database.CreateContainer(QStringLiteral("rows"), QStringLiteral("oci_bench_rows"));
    c->CreateField(QStringLiteral("id"), fkData, ftuInt64, ffuPrimaryKey, QStringLiteral("id"));
    c->CreateField(QStringLiteral("n"), fkData, ftuInteger, {}, QStringLiteral("n"));
    c->CreateField(QStringLiteral("code"), fkData, ftuString, {}, QStringLiteral("code"));
    if (AIndexOn)
        c->CreateIndex(QString::fromLatin1(AIndexOn));
    // Sorting by code is what brings the ids in out of order. The limit counts from the same base
    // as FirstRows: 20000 rows means id <= 9000020000.
    const QString sql = QStringLiteral("select id, n, code from oci_bench_rows where id <= %1 order by code")
                            .arg(9000000000LL + kShuffledRows);
    for (auto _ : state) {
        c->SQLSelectRecords(sql);
        benchmark::DoNotOptimize(c->Records()->RecordCount());
    }
    state.counters["rows"] = c->Records()->RecordCount();
}
void BM_ContainerLoadShuffled_KeyIndex(benchmark::State &state)
{
    LoadShuffled(state, "id");
}
BENCHMARK(BM_ContainerLoadShuffled_KeyIndex)->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_ContainerLoadShuffled_NumberIndex(benchmark::State &state)
{
    LoadShuffled(state, "n");
}
BENCHMARK(BM_ContainerLoadShuffled_NumberIndex)->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_ContainerLoadShuffled_NoIndex(benchmark::State &state)
{
    LoadShuffled(state, nullptr);
}
BENCHMARK(BM_ContainerLoadShuffled_NoIndex)->Unit(benchmark::kMillisecond)->Iterations(3);

// 10,000 new records made pending and posted in one go, then committed.
void BM_ContainerPostInserts(benchmark::State &state)
{
    QString host, db;
    if (!target(host, db)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST is not set: no cluster to measure against");
        return;
    }
    auto conn = connect(host, db);
    TbuDatabase database(conn.get());
    TbuDataContainer *c = database.CreateContainer(QStringLiteral("ins"), QStringLiteral("load_bench_ins"));
    c->CreateField(QStringLiteral("id"), fkData, ftuInt64, ffuPrimaryKey, QStringLiteral("id"));
    TbuField *n = c->CreateField(QStringLiteral("n"), fkData, ftuInteger, {}, QStringLiteral("n"));
    TbuField *name = c->CreateField(QStringLiteral("name"), fkData, ftuString, {}, QStringLiteral("name"));
    TbuField *amount = c->CreateField(QStringLiteral("amount"), fkData, ftuFloat, {}, QStringLiteral("amount"));
    for (auto _ : state) {
        // Drops the records of the previous iteration, so that the container holds just the 10,000
        // new ones.
        c->Clear();
        for (int i = 0; i < kInserts; ++i) {
            // The id is left unset, since the bigserial column supplies it on the server.
            TbuRecord r = c->UserInsert();
            n->SetAsInteger(r, i);
            name->SetAsString(r, QStringLiteral("Абонент ") + QString::number(i));
            amount->SetAsFloat(r, i * 1.25);
            // The record is only put in the queue here; UserProcessPending below sends the whole
            // queue.
            c->UserPost(sqoInsertPending);
        }
        c->UserProcessPending();
        conn->Commit();
    }
    conn->Execute(QStringLiteral("truncate load_bench_ins"), qoAutoCommit, static_cast<TbuBindVariables *>(nullptr));
}
BENCHMARK(BM_ContainerPostInserts)->Unit(benchmark::kMillisecond)->Iterations(3);

// 10,000 loaded rows edited in the container's edit buffer and posted in one go, committed.
void BM_ContainerPostUpdates(benchmark::State &state)
{
    QString host, db;
    if (!target(host, db)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST is not set: no cluster to measure against");
        return;
    }
    auto conn = connect(host, db);
    TbuDatabase database(conn.get());
    TbuDataContainer *c = database.CreateContainer(QStringLiteral("upd"), QStringLiteral("load_bench_upd"));
    c->CreateField(QStringLiteral("id"), fkData, ftuInt64, ffuPrimaryKey, QStringLiteral("id"));
    c->CreateField(QStringLiteral("n"), fkData, ftuInteger, {}, QStringLiteral("n"));
    c->CreateField(QStringLiteral("name"), fkData, ftuString, {}, QStringLiteral("name"));
    for (auto _ : state) {
        state.PauseTiming();
        // The table is built anew each time because the updates change both columns: a second pass
        // over the same rows would start from other values and ever longer names.
        bvxbench::Run(*conn, "drop table if exists load_bench_upd");
        // The 10000 is written out in the SQL here and in the libpq counterpart, so a change of
        // kInserts has to be made in both texts too.
        bvxbench::Run(*conn, "create table load_bench_upd as select g::bigint as id, g as n, 'Абонент ' || g as name "
                             "from generate_series(1, 10000) g");
        bvxbench::Run(*conn, "alter table load_bench_upd add primary key (id)");
        // Reloads the container after the rebuild, so the old values it holds are those now in the
        // table.
        c->SQLCheckUp(false, true);
        TswContainerBuffer b(c);
        b.AddAllRecordsFromSourceContainer();
        TbuField *bn = b.FieldByName(u"n"), *bname = b.FieldByName(u"name");
        // A copy of the list, so that the loop does not walk Records() while UserEdit and UserPost
        // work on the buffer.
        std::vector<TbuRecord> rows(b.Records()->begin(), b.Records()->end());
        state.ResumeTiming();
        for (TbuRecord rec : rows) {
            TbuRecord r = b.UserEdit(rec);
            bn->SetAsInteger(r, bn->AsInteger(r) + 1);
            bname->SetAsString(r, bname->AsString(r) + QStringLiteral("/1"));
            b.UserPost();
        }
        b.ApplyBatch(true, true);
    }
    bvxbench::Run(*conn, "drop table if exists load_bench_upd");
}
BENCHMARK(BM_ContainerPostUpdates)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same updates, guarded by the loaded values as the container's are, pipelined in one
// transaction.
void BM_PlainLibpqPipelinedUpdates(benchmark::State &state)
{
    QString host, db;
    if (!target(host, db)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST is not set: no cluster to measure against");
        return;
    }
    auto conn = connect(host, db);
    const QByteArray conninfo = QStringLiteral("host=%1 dbname=%2").arg(host, db).toUtf8();
    PGconn *pg = PQconnectdb(conninfo.constData());
    if (PQstatus(pg) != CONNECTION_OK) {
        state.SkipWithError(PQerrorMessage(pg));
        PQfinish(pg);
        return;
    }
    // The last two conditions compare the old values, so a row that has changed since it was read
    // matches nothing and is left alone.
    const char *sql = "update load_bench_upd set n = $1, name = $2 where id = $3 and n = $4 and name = $5";
    for (auto _ : state) {
        state.PauseTiming();
        PQclear(PQexec(pg, "drop table if exists load_bench_upd"));
        PQclear(PQexec(pg, "create table load_bench_upd as select g::bigint as id, g as n, 'Абонент ' || g as name "
                           "from generate_series(1, 10000) g"));
        PQclear(PQexec(pg, "alter table load_bench_upd add primary key (id)"));
        PQclear(PQprepare(pg, "upd", sql, 5, nullptr));
        state.ResumeTiming();
        // begin goes out before pipeline mode is entered and commit after it is left, because
        // PQexec fails inside it; each costs a round trip of its own.
        PQclear(PQexec(pg, "begin"));
        PQenterPipelineMode(pg);
        for (int i = 1; i <= kInserts; ++i) {
            const std::string id = std::to_string(i), oldName = "Абонент " + id, newN = std::to_string(i + 1),
                              newName = oldName + "/1";
            // id serves twice, as the key and as the old n, because the table is created with n
            // equal to id. For i = 5 the values are 6, "Абонент 5/1", 5, 5 and "Абонент 5".
            const char *values[5] = {newN.c_str(), newName.c_str(), id.c_str(), id.c_str(), oldName.c_str()};
            PQsendQueryPrepared(pg, "upd", 5, values, nullptr, nullptr, 0);
        }
        PQpipelineSync(pg);
        // Each update's results end with a null, which is skipped; reading goes on up to the sync,
        // since pipeline mode cannot be left while results are waiting.
        for (bool synced = false; !synced;) {
            PGresult *res = PQgetResult(pg);
            if (!res)
                continue;
            synced = PQresultStatus(res) == PGRES_PIPELINE_SYNC;
            PQclear(res);
        }
        PQexitPipelineMode(pg);
        PQclear(PQexec(pg, "commit"));
        state.PauseTiming();
        // The name upd is prepared again in the next iteration and would be refused if it still
        // existed in the session.
        PQclear(PQexec(pg, "deallocate upd"));
        state.ResumeTiming();
    }
    PQclear(PQexec(pg, "drop table if exists load_bench_upd"));
    PQfinish(pg);
}
BENCHMARK(BM_PlainLibpqPipelinedUpdates)->Unit(benchmark::kMillisecond)->Iterations(3);

// The statement is prepared once before the loop and kept for all iterations, as load_bench_ins is
// not dropped between them. Building the values, the inserts, reading the returned ids and the
// commit are all timed.
void BM_PlainLibpqPipelinedInserts(benchmark::State &state)
{
    QString host, db;
    if (!target(host, db)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST is not set: no cluster to measure against");
        return;
    }
    // Called only so that load_bench_ins exists; the returned connection is closed at once, as
    // nothing keeps it.
    connect(host, db);
    const QByteArray conninfo = QStringLiteral("host=%1 dbname=%2").arg(host, db).toUtf8();
    PGconn *pg = PQconnectdb(conninfo.constData());
    if (PQstatus(pg) != CONNECTION_OK) {
        state.SkipWithError(PQerrorMessage(pg));
        PQfinish(pg);
        return;
    }
    const char *sql = "insert into load_bench_ins(n, name, amount) values ($1, $2, $3) returning id";
    PQclear(PQprepare(pg, "ins", sql, 3, nullptr));
    for (auto _ : state) {
        PQclear(PQexec(pg, "begin"));
        PQenterPipelineMode(pg);
        for (int i = 0; i < kInserts; ++i) {
            // to_string writes six decimals, so i = 3 sends "3.750000". Multiples of 1.25 need at
            // most two, so numeric(14,2) stores them without rounding.
            const std::string a = std::to_string(i), b = "Абонент " + a, c = std::to_string(i * 1.25);
            const char *values[3] = {a.c_str(), b.c_str(), c.c_str()};
            PQsendQueryPrepared(pg, "ins", 3, values, nullptr, nullptr, 0);
        }
        PQpipelineSync(pg);
        qint64 sum = 0;
        // Counts one result for each insert, whether it gave a row or failed, so the loop also
        // ends when the server rejects statements.
        for (int done = 0; done < kInserts;) {
            PGresult *res = PQgetResult(pg);
            if (!res)
                continue;
            if (PQresultStatus(res) == PGRES_TUPLES_OK) {
                // Reads the generated key of every row, so the cost of taking it back is part of
                // the time; the sum only gives the values a use.
                sum += std::atoll(PQgetvalue(res, 0, 0));
                ++done;
            } else if (PQresultStatus(res) != PGRES_PIPELINE_SYNC) {
                ++done;
            }
            PQclear(res);
        }
        // The first loop stops at the last insert's result, so the null after it and the sync are
        // still to be read before pipeline mode can be left.
        for (bool synced = false; !synced;) {
            PGresult *res = PQgetResult(pg);
            if (!res)
                continue;
            synced = PQresultStatus(res) == PGRES_PIPELINE_SYNC;
            PQclear(res);
        }
        PQexitPipelineMode(pg);
        PQclear(PQexec(pg, "commit"));
        benchmark::DoNotOptimize(sum);
    }
    PQclear(PQexec(pg, "truncate load_bench_ins"));
    PQfinish(pg);
}
BENCHMARK(BM_PlainLibpqPipelinedInserts)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// The benchmarks are named by plain strings that the compiler does not check against the
// functions, so renaming a function means changing its string here.
BVX_BENCH_GOAL("container posting, 10,000 inserts", "BM_ContainerPostInserts", "BM_PlainLibpqPipelinedInserts",
               "plain libpq: the same prepared INSERT ... RETURNING id pipelined in one transaction", 1.3);
BVX_BENCH_GOAL("container posting, 10,000 updates", "BM_ContainerPostUpdates", "BM_PlainLibpqPipelinedUpdates",
               "plain libpq: the same UPDATE guarded by the loaded values, pipelined in one transaction", 1.3);
