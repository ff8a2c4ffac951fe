// A container filled by SQLCheckUp from the million-row table of the connection benchmark (the
// same query as its plain libpq loop, BM_OraPlainLibpq), and 10,000 records posted through the
// generated insert against a pipelined plain-libpq insert loop. Needs BROVIX_BENCH_PGHOST (and
// BROVIX_BENCH_DB, default brovix); skipped without it.
#include <benchmark/benchmark.h>

#include "bench_target.h"

#include "base/ora_connection.h"
#include "containers/container_database.h"
#include "containers/fields.h"

#include <QCoreApplication>

#include <libpq-fe.h>

#include <cstdlib>
#include <string>

namespace {

constexpr int kInserts = 10000;

bool target(QString &host, QString &db)
{
    return bvxbench::Target(host, db);
}

std::unique_ptr<TbvxOraConnection> connect(const QString &host, const QString &db)
{
    auto c = bvxbench::ConnectWithRows(host, db);
    bvxbench::Run(*c, "create table if not exists load_bench_ins(id bigserial primary key, n int, name text, "
                      "amount numeric(14,2))");
    return c;
}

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
        c->SQLCheckUp(false, true, QString(), {}, QString(), QString());
        benchmark::DoNotOptimize(c->Records()->RecordCount());
    }
    state.counters["rows"] = c->Records()->RecordCount();
}
BENCHMARK(BM_ContainerSQLCheckUp)->Unit(benchmark::kMillisecond)->Iterations(3);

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
        c->Clear();
        for (int i = 0; i < kInserts; ++i) {
            TbuRecord r = c->UserInsert();
            n->SetAsInteger(r, i);
            name->SetAsString(r, QStringLiteral("Абонент ") + QString::number(i));
            amount->SetAsFloat(r, i * 1.25);
            c->UserPost();
        }
        conn->Commit();
    }
    conn->Execute(QStringLiteral("truncate load_bench_ins"), qoAutoCommit, static_cast<TbuBindVariables *>(nullptr));
}
BENCHMARK(BM_ContainerPostInserts)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlainLibpqPipelinedInserts(benchmark::State &state)
{
    QString host, db;
    if (!target(host, db)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST is not set: no cluster to measure against");
        return;
    }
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
            const std::string a = std::to_string(i), b = "Абонент " + a, c = std::to_string(i * 1.25);
            const char *values[3] = {a.c_str(), b.c_str(), c.c_str()};
            PQsendQueryPrepared(pg, "ins", 3, values, nullptr, nullptr, 0);
        }
        PQpipelineSync(pg);
        qint64 sum = 0;
        for (int done = 0; done < kInserts;) {
            PGresult *res = PQgetResult(pg);
            if (!res)
                continue;
            if (PQresultStatus(res) == PGRES_TUPLES_OK) {
                sum += std::atoll(PQgetvalue(res, 0, 0));
                ++done;
            } else if (PQresultStatus(res) != PGRES_PIPELINE_SYNC) {
                ++done;
            }
            PQclear(res);
        }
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
