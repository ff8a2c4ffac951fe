// Posting one by one: 10,000 inserts (2,000 in the quick run), then as many updates of those rows,
// each posted by itself through the container, against plain libpq sending the same statements one
// by one with the same savepoint around each (SAVEPOINT, the statement, RELEASE in one round trip,
// as our connection sends them). The ratio of the two is what we add to the server's own work.
// Needs BROVIX_BENCH_PGHOST (and BROVIX_BENCH_DB, default brovix); skipped without it.
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_target.h"

#include "base/ora_connection.h"
#include "containers/container_database.h"
#include "containers/fields.h"

#include <libpq-fe.h>

#include <string>
#include <vector>

namespace {

// Sets the row count for both sides and for the array of returned ids, so the timings compare the
// same number of posts. The first argument of Sized is the quick run's value.
const int kPosts = bvxbench::Sized(2000, 10000);

std::unique_ptr<TbvxOraConnection> Connect(const QString &host, const QString &db)
{
    bvxbench::App();
    auto c = std::make_unique<TbvxOraConnection>();
    c->SetDatabase(host + QLatin1Char('/') + db);
    c->SetLoginPrompt(lmNone);
    c->Connect();
    bvxbench::Run(*c, "create table if not exists post_bench(id bigserial primary key, n int, name text, "
                      "amount numeric(14,2))");
    bvxbench::Run(*c, "truncate post_bench");
    return c;
}

// Round 0 is the text a row is inserted with and round 1 the text an update gives it, so every
// update changes the name. Name(7, 1) ends in "7/1".
QString Name(int i, int round) { return QStringLiteral("Абонент %1/%2").arg(i).arg(round); }

void BM_PostOneByOne_Container(benchmark::State &state)
{
    QString host, db;
    if (!bvxbench::Target(host, db)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST is not set: no cluster to measure against");
        return;
    }
    // Declared before the database object, which keeps working through the raw pointer, so that
    // the connection is destroyed after it.
    auto conn = Connect(host, db);
    TbuDatabase database(conn.get());
    TbuDataContainer *c = database.CreateContainer(QStringLiteral("post"), QStringLiteral("post_bench"));
    c->CreateField(QStringLiteral("id"), fkData, ftuInt64, ffuPrimaryKey, QStringLiteral("id"));
    TbuField *n = c->CreateField(QStringLiteral("n"), fkData, ftuInteger, {}, QStringLiteral("n"));
    TbuField *name = c->CreateField(QStringLiteral("name"), fkData, ftuString, {}, QStringLiteral("name"));
    TbuField *amount = c->CreateField(QStringLiteral("amount"), fkData, ftuCurrency, {}, QStringLiteral("amount"));
    // The argument picks the timed work: 0 posts new rows, 1 edits rows that were inserted while
    // the clock was stopped.
    const bool updates = state.range(0) == 1;
    std::vector<TbuRecord> rows;
    for (auto _ : state) {
        // Each iteration starts from an empty container and an empty table. The kept record
        // handles go as well, since they refer to records of the container just cleared.
        state.PauseTiming();
        c->Clear();
        rows.clear();
        conn->Execute(QStringLiteral("truncate post_bench"), qoAutoCommit, static_cast<TbuBindVariables *>(nullptr));
        if (updates) {
            for (int i = 0; i < kPosts; ++i) {
                TbuRecord r = c->UserInsert();
                n->SetAsInteger(r, i);
                name->SetAsString(r, Name(i, 0));
                // The raw value counts ten-thousandths, matching the i * 1.25 sent by the plain
                // side: row 3 has raw 37500, which is 3.75. No amount needs more than the two
                // decimals of the column.
                amount->SetAsCurrency(r, Currency::FromRaw(qint64(i) * 12500));
                rows.push_back(c->UserPost());
            }
            // Ends the preparing transaction before the clock starts, so the timed commit covers
            // the updates alone.
            conn->Commit();
        }
        state.ResumeTiming();
        for (int i = 0; i < kPosts; ++i) {
            // For an update, n goes from i to i + 1 and the name from round 0 to round 1, while
            // amount is left alone. These are the two columns the plain UPDATE sets.
            TbuRecord r = updates ? c->UserEdit(rows[size_t(i)]) : c->UserInsert();
            n->SetAsInteger(r, i + (updates ? 1 : 0));
            name->SetAsString(r, Name(i, updates ? 1 : 0));
            if (!updates)
                amount->SetAsCurrency(r, Currency::FromRaw(qint64(i) * 12500));
            c->UserPost();
        }
        conn->Commit();
    }
    state.SetItemsProcessed(state.iterations() * kPosts);
    conn->Execute(QStringLiteral("truncate post_bench"), qoAutoCommit, static_cast<TbuBindVariables *>(nullptr));
}
BENCHMARK(BM_PostOneByOne_Container)->Arg(0)->Arg(1)->ArgName("updates")->Unit(benchmark::kMillisecond)->Iterations(bvxbench::Sized(2, 3));

// One statement in its savepoint, one round trip; false on an error.
bool PostPlain(PGconn *pg, const char *sql, int count, const char *const *values, std::string &id)
{
    // The caller must already be in pipeline mode, because outside it libpq refuses a second query
    // while the first is unfinished. The three statements are queued and their results are read
    // only after the sync.
    PQsendQueryParams(pg, "SAVEPOINT bvx_sp", 0, nullptr, nullptr, nullptr, nullptr, 0);
    // With no types, lengths or formats given, the values go as null-terminated text and the
    // server infers their types. Results come as text too, so a returned id can be passed straight
    // back as a parameter.
    PQsendQueryParams(pg, sql, count, nullptr, values, nullptr, nullptr, 0);
    PQsendQueryParams(pg, "RELEASE SAVEPOINT bvx_sp", 0, nullptr, nullptr, nullptr, nullptr, 0);
    PQpipelineSync(pg);
    bool ok = true;
    // Results come in sending order: 0 is the savepoint, 1 the statement, 2 the release. A null
    // from PQgetResult ends the results of one query, not of the pipeline.
    for (int i = 0; i < 3; ++i) {
        while (PGresult *r = PQgetResult(pg)) {
            const ExecStatusType st = PQresultStatus(r);
            // Reading goes on after a failure, so that nothing is left over for the next call.
            // Queries the server skips after an error report an aborted status, which also makes
            // ok false.
            ok = ok && (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK);
            if (i == 1 && st == PGRES_TUPLES_OK && PQntuples(r) == 1)
                id = PQgetvalue(r, 0, 0);
            PQclear(r);
        }
    }
    // The sync has a result of its own, with no null after it. It must be taken here, or the next
    // call would read it as the result of its savepoint.
    PGresult *sync = PQgetResult(pg);
    ok = ok && sync && PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
    PQclear(sync);
    return ok;
}

void BM_PostOneByOne_PlainLibpq(benchmark::State &state)
{
    QString host, db;
    if (!bvxbench::Target(host, db)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST is not set: no cluster to measure against");
        return;
    }
    auto conn = Connect(host, db);
    const QByteArray conninfo = QStringLiteral("host=%1 dbname=%2").arg(host, db).toUtf8();
    PGconn *pg = PQconnectdb(conninfo.constData());
    if (PQstatus(pg) != CONNECTION_OK) {
        // The message belongs to the connection object, so it is used before PQfinish frees it. A
        // failed connection has to be finished too.
        state.SkipWithError(PQerrorMessage(pg));
        PQfinish(pg);
        return;
    }
    const bool updates = state.range(0) == 1;
    const char *insert = "insert into post_bench(n, name, amount) values ($1, $2, $3) returning id";
    // the container's update as it sends it: the new values, the key, and the loaded values as
    // the guard, which a null value must match too
    const char *update = "update post_bench set n = $1, name = $2 where id = $3 and n is not distinct from $4"
                         " and name is not distinct from $5";
    // Filled by the untimed inserts and read by the timed updates: ids[i] is the key of the row
    // whose n is i.
    std::vector<std::string> ids(kPosts);
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        PQclear(PQexec(pg, "truncate post_bench"));
        if (updates) {
            // SAVEPOINT needs an open transaction. PQexec is not allowed in pipeline mode, so
            // begin and commit stand outside the enter and exit calls.
            PQclear(PQexec(pg, "begin"));
            PQenterPipelineMode(pg);
            for (int i = 0; i < kPosts; ++i) {
                const std::string a = std::to_string(i), b = Name(i, 0).toStdString(), m = std::to_string(i * 1.25);
                const char *values[3] = {a.c_str(), b.c_str(), m.c_str()};
                // The call stands left of && so that it runs even after an earlier failure.
                ok = PostPlain(pg, insert, 3, values, ids[size_t(i)]) && ok;
            }
            PQexitPipelineMode(pg);
            PQclear(PQexec(pg, "commit"));
        }
        state.ResumeTiming();
        PQclear(PQexec(pg, "begin"));
        PQenterPipelineMode(pg);
        for (int i = 0; i < kPosts; ++i) {
            std::string id;
            if (updates) {
                // Named strings keep the pointers in values valid during the call. For i = 5 the
                // new n is "6" and the guard expects "5" and the round 0 name.
                const std::string a = std::to_string(i + 1), b = Name(i, 1).toStdString(), oldA = std::to_string(i),
                                  oldB = Name(i, 0).toStdString();
                const char *values[5] = {a.c_str(), b.c_str(), ids[size_t(i)].c_str(), oldA.c_str(), oldB.c_str()};
                ok = PostPlain(pg, update, 5, values, id) && ok;
            } else {
                const std::string a = std::to_string(i), b = Name(i, 0).toStdString(), m = std::to_string(i * 1.25);
                const char *values[3] = {a.c_str(), b.c_str(), m.c_str()};
                ok = PostPlain(pg, insert, 3, values, id) && ok;
            }
            benchmark::DoNotOptimize(id);
        }
        PQexitPipelineMode(pg);
        PQclear(PQexec(pg, "commit"));
    }
    if (!ok)
        state.SkipWithError("a plain statement failed");
    state.SetItemsProcessed(state.iterations() * kPosts);
    PQclear(PQexec(pg, "truncate post_bench"));
    PQfinish(pg);
}
// ArgName makes the runs appear as updates:0 and updates:1, the form in which the goals below
// refer to them.
BENCHMARK(BM_PostOneByOne_PlainLibpq)->Arg(0)->Arg(1)->ArgName("updates")->Unit(benchmark::kMillisecond)->Iterations(bvxbench::Sized(2, 3));

} // namespace

BVX_BENCH_GOAL("posting one by one, inserts", "BM_PostOneByOne_Container/updates:0", "BM_PostOneByOne_PlainLibpq/updates:0",
               "plain libpq: each INSERT in its savepoint, one round trip a row", 1.3);
BVX_BENCH_GOAL("posting one by one, updates", "BM_PostOneByOne_Container/updates:1", "BM_PostOneByOne_PlainLibpq/updates:1",
               "plain libpq: each guarded UPDATE in its savepoint, one round trip a row", 1.3);
