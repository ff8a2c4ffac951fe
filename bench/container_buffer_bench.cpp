// Applying an edit buffer of 10,000 deleted, 10,000 updated and 10,000 inserted rows (2,000 each in
// the quick run), against a
// plain libpq loop that pipelines the same three statements with the same binds in one
// transaction. Needs BROVIX_BENCH_PGHOST (and BROVIX_BENCH_DB); skipped without it.
#include <benchmark/benchmark.h>

#include "bench_goals.h"
#include "bench_target.h"
#include "containers/container_buffer.h"
#include "containers/container_database.h"
#include "containers/fields.h"

#include <libpq-fe.h>

namespace {

// Times one change to bench_buffer made in two ways: delete the first kRows ids, add one to qty in
// the next kRows and insert kRows new rows. Both benchmarks call Reset in every iteration with the
// clock stopped, so each starts from ids 1 to 2 * kRows. One stages the change in a
// TswContainerBuffer and times ApplyBatch; the other sends it as prepared statements through a
// libpq pipeline. Keys and values must stay equal on both sides, or the two times no longer
// compare.
const int kRows = bvxbench::Sized(2000, 10000);

// Leaves twice kRows rows, the lower half to be deleted and the upper half to be updated, so a
// round does not see what the round before it changed.
void Reset(TbvxOraConnection &c)
{
    bvxbench::Run(c, "create table if not exists bench_buffer(id bigint primary key, name text, qty int, "
                     "amount numeric(14,2))");
    bvxbench::Run(c, "truncate bench_buffer");
    // Only the last %1 is a place marker for arg(): in "g % 100" a space follows the percent sign,
    // so it reaches the server as the modulo operator.
    c.Execute(QStringLiteral("insert into bench_buffer select g, 'Абонент ' || g, g % 100, g * 1.25 "
                             "from generate_series(1, %1) g").arg(2 * kRows),
              qoAutoCommit, static_cast<TbuBindVariables *>(nullptr));
}

// Loading the container and staging the edits happen with the clock stopped; the clock runs for
// ApplyBatch and for the clean-up at the end of the iteration. With kRows at 2000, ids 1 to 2000
// are deleted, 2001 to 4000 updated and 4001 to 6000 inserted.
void BM_ApplyEditBuffer(benchmark::State &state)
{
    QString host, db;
    if (!bvxbench::Target(host, db)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST is not set: no cluster to measure against");
        return;
    }
    bvxbench::App();
    TbvxOraConnection c;
    c.SetDatabase(host + QLatin1Char('/') + db);
    c.SetLoginPrompt(lmNone);
    c.Connect();
    for (auto _ : state) {
        state.PauseTiming();
        Reset(c);
        TbuDatabase cdb(&c);
        TbuDataContainer *src = cdb.CreateContainer(QStringLiteral("bench"), QStringLiteral("bench_buffer"));
        TbuField *id = src->CreateField(QStringLiteral("id"), fkData, ftuInt64, ffuPrimaryKey, QStringLiteral("id"));
        src->CreateField(QStringLiteral("name"), fkData, ftuString, {}, QStringLiteral("name"));
        src->CreateField(QStringLiteral("qty"), fkData, ftuInteger, {}, QStringLiteral("qty"));
        src->CreateField(QStringLiteral("amount"), fkData, ftuCurrency, {}, QStringLiteral("amount"));
        src->SQLCheckUp(false, true);
        // Declared after cdb, so it is destroyed before the database that created its source
        // container.
        TswContainerBuffer b(src);
        b.AddAllRecordsFromSourceContainer();
        TbuField *bid = b.FieldByName(u"id"), *bname = b.FieldByName(u"name"), *bqty = b.FieldByName(u"qty"),
                 *bamount = b.FieldByName(u"amount");
        // The loop walks a copy of the record list, because UserDelete and UserEdit work on the
        // buffer while it runs.
        QList<TbuRecord> rows(b.Records()->begin(), b.Records()->end());
        for (TbuRecord r : rows) {
            const qint64 key = bid->AsInt64(r);
            if (key <= kRows) {
                b.UserDelete(r);
            } else {
                TbuRecord e = b.UserEdit(r);
                bqty->SetAsInteger(e, bqty->AsInteger(e) + 1);
                b.UserPost();
            }
        }
        for (int i = 0; i < kRows; ++i) {
            TbuRecord r = b.UserInsert();
            bid->SetAsInt64(r, 2 * kRows + 1 + i);
            bname->SetAsString(r, QStringLiteral("Новый %1").arg(i));
            bqty->SetAsInteger(r, i % 7);
            // The raw value counts ten-thousandths: i = 3 gives 37500, which is 3.75, the amount
            // the libpq side binds as i * 1.25.
            bamount->SetAsCurrency(r, Currency::FromRaw(qint64(i) * 12500));
            b.UserPost();
        }
        state.ResumeTiming();
        b.ApplyBatch(true, true);
        state.PauseTiming();
        Q_UNUSED(id);
        // The library stops the clock itself when the loop ends, so an iteration has to end with
        // it running.
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 3 * kRows);
}
// The iteration count is fixed because the untimed set-up rebuilds and reloads the table each
// time; a count chosen by the library from the timed part alone could make the run very long.
BENCHMARK(BM_ApplyEditBuffer)->Unit(benchmark::kMillisecond)->Iterations(bvxbench::Sized(2, 5));

void BM_ApplyPlainLibpqPipeline(benchmark::State &state)
{
    QString host, db;
    if (!bvxbench::Target(host, db)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST is not set: no cluster to measure against");
        return;
    }
    bvxbench::App();
    TbvxOraConnection c;
    c.SetDatabase(host + QLatin1Char('/') + db);
    c.SetLoginPrompt(lmNone);
    c.Connect();
    const QByteArray info = "host=" + host.toUtf8() + " dbname=" + db.toUtf8();
    PGconn *pg = PQconnectdb(info.constData());
    // PQconnectdb hands back an object even when the connection fails, so this path has to finish
    // it too, and only after its error text has been used.
    if (PQstatus(pg) != CONNECTION_OK) {
        state.SkipWithError(PQerrorMessage(pg));
        PQfinish(pg);
        return;
    }
    auto drain = [&] {
        while (PGresult *r = PQgetResult(pg))
            PQclear(r);
    };
    for (auto _ : state) {
        state.PauseTiming();
        Reset(c);
        // pg is a separate session: it would not see rows left uncommitted here, and would wait
        // for the lock of an open truncate.
        c.Commit();
        // The values as the buffer binds them, made before the clock runs, as the buffer's are.
        std::vector<QByteArray> upd(kRows), ids(kRows), names(kRows), qtys(kRows), amounts(kRows);
        for (int i = 0; i < kRows; ++i) {
            // Reset stored id % 100 as qty, so this is the old value plus one: with kRows at 2000,
            // i = 0 is id 2001, whose qty goes from 1 to 2.
            upd[i] = QByteArray::number((kRows + i + 1) % 100 + 1);
            ids[i] = QByteArray::number(2 * kRows + 1 + i);
            names[i] = QStringLiteral("Новый %1").arg(i).toUtf8();
            qtys[i] = QByteArray::number(i % 7);
            amounts[i] = QByteArray::number(i * 1.25, 'f', 2);
        }
        state.ResumeTiming();
        PQenterPipelineMode(pg);
        // PQexec is not allowed in pipeline mode, so begin and commit go through the send calls as
        // well.
        PQsendQueryParams(pg, "begin", 0, nullptr, nullptr, nullptr, nullptr, 0);
        PQsendPrepare(pg, "d", "delete from bench_buffer where id = $1", 1, nullptr);
        PQsendPrepare(pg, "u", "update bench_buffer set qty = $1 where id = $2", 2, nullptr);
        PQsendPrepare(pg, "i", "insert into bench_buffer (id, name, qty, amount) values ($1, $2, $3, $4)", 4, nullptr);
        for (int i = 0; i < kRows; ++i) {
            const QByteArray key = QByteArray::number(i + 1);
            const char *v[] = {key.constData()};
            // libpq copies the parameters into its output buffer during the call, so key may go
            // out of scope right after it.
            PQsendQueryPrepared(pg, "d", 1, v, nullptr, nullptr, 0);
        }
        for (int i = 0; i < kRows; ++i) {
            const QByteArray key = QByteArray::number(kRows + i + 1);
            const char *v[] = {upd[i].constData(), key.constData()};
            PQsendQueryPrepared(pg, "u", 2, v, nullptr, nullptr, 0);
        }
        for (int i = 0; i < kRows; ++i) {
            const char *v[] = {ids[i].constData(), names[i].constData(), qtys[i].constData(), amounts[i].constData()};
            PQsendQueryPrepared(pg, "i", 4, v, nullptr, nullptr, 0);
        }
        PQsendQueryParams(pg, "commit", 0, nullptr, nullptr, nullptr, nullptr, 0);
        PQpipelineSync(pg);
        // A null only closes the results of one command, so it cannot end the loop; the sync
        // result, which comes after all the commands, does.
        for (;;) {
            PGresult *r = PQgetResult(pg);
            if (!r)
                continue; // end of one command's results
            const ExecStatusType st = PQresultStatus(r);
            PQclear(r);
            if (st == PGRES_PIPELINE_SYNC)
                break;
        }
        PQexitPipelineMode(pg);
        state.PauseTiming();
        drain();
        // Prepared statements outlive the transaction, and the next iteration prepares the same
        // three names again, which the server would refuse while they exist.
        for (const char *name : {"d", "u", "i"})
            PQclear(PQexec(pg, (QByteArray("deallocate ") + name).constData()));
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 3 * kRows);
    PQfinish(pg);
}
BENCHMARK(BM_ApplyPlainLibpqPipeline)->Unit(benchmark::kMillisecond)->Iterations(bvxbench::Sized(2, 5));

} // namespace
