// bxAdmin's table import against COPY: 1,000,000 rows (200,000 quick) of four columns (an integer id, two
// texts, an exact number) read from a file into an import table. Ours: the rows as the dialog
// holds them, through the dialog's own import in one transaction (the right, the emptying and
// the target from bvx_import.copy_target, the rows encoded in batches and sent by the
// connection's COPY into the guarded table); the rows counted in the table afterwards.
// Reference: COPY ... FROM STDIN of the same rows, already in COPY's text form, into a table of
// the same columns without a guard. Goal: within 3x of COPY. The table is emptied between runs,
// outside the timing.
#include "ground/time_zone.h"
#include <benchmark/benchmark.h>

#include "bench_goals.h"
#include "bench_run.h"

#include "bench_libpq.h"
#include "bench_target.h"
#include "data/server_tools.h"

#include <cstdio>
#include <map>
#include <memory>

namespace {

const int kRows = bvxbench::Sized(200000, 1000000);

struct TFixture
{
    std::unique_ptr<TbvxOraConnection> Conn;
    bvxbench::PGPtr Pq;
    TImportData Data;
    std::string CopyText;
};

TFixture *Fixture(benchmark::State &state)
{
    static std::unique_ptr<TFixture> f;
    static bool tried = false;
    if (!tried) {
        tried = true;
        QString host, db;
        if (!bvxbench::Target(host, db))
            return nullptr;
        auto x = std::make_unique<TFixture>();
        bvxbench::App();
        x->Conn = std::make_unique<TbvxOraConnection>();
        x->Conn->SetDatabase(host + QLatin1Char('/') + db);
        x->Conn->SetLoginPrompt(lmNone);
        x->Conn->Connect();
        x->Pq = bvxbench::Connect(host, db);
        bvxbench::Exec(x->Pq.get(), "drop table if exists brovix.tmp_mgr_bench_rows, brovix.bench_copy_rows");
        bvxbench::Exec(x->Pq.get(), "set search_path = brovix, oracle, pg_catalog; select bvx_import.create_table('tmp_mgr_bench_rows', "
                                    "array['import_id', 'code', 'name', 'cost'], array['I', 'S', 'S', 'N'])");
        bvxbench::Exec(x->Pq.get(), "create table brovix.bench_copy_rows (like brovix.tmp_mgr_bench_rows)");
        x->Data.Columns = {QStringLiteral("import_id"), QStringLiteral("code"), QStringLiteral("name"),
                           QStringLiteral("cost")};
        x->Data.Rows.reserve(kRows);
        x->CopyText.reserve(size_t(kRows) * 48);
        for (int i = 1; i <= kRows; ++i) {
            const QString id = QString::number(i), code = QStringLiteral("Z%1").arg(i % 100000),
                          name = QStringLiteral("Зона %1").arg(i),
                          cost = QStringLiteral("%1.%2").arg(i % 1000).arg(i % 100, 2, 10, QLatin1Char('0'));
            x->Data.Rows.append({id, code, name, cost});
            x->CopyText += (id + u'\t' + code + u'\t' + name + u'\t' + cost + u'\n').toStdString();
        }
        f = std::move(x);
    }
    if (!f)
        state.SkipWithError("BROVIX_BENCH_PGHOST is not set");
    return f.get();
}

void BM_ImportTables_Rows(benchmark::State &state)
{
    TFixture *f = Fixture(state);
    if (!f)
        return;
    for (auto _ : state) {
        const qint64 n = TServerTools::ImportRows(f->Conn.get(), QStringLiteral("tmp_mgr_bench_rows"), {}, true, f->Data);
        state.PauseTiming();
        if (n != kRows || bvxbench::Scalar(f->Pq.get(), "select count(*) from brovix.tmp_mgr_bench_rows") != std::to_string(kRows))
            state.SkipWithError("rows lost");
        bvxbench::Exec(f->Pq.get(), "truncate brovix.tmp_mgr_bench_rows");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ImportTables_Rows)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CopyFromStdin_Rows(benchmark::State &state)
{
    TFixture *f = Fixture(state);
    if (!f)
        return;
    PGconn *c = f->Pq.get();
    for (auto _ : state) {
        bvxbench::Exec(c, "begin");
        PGresult *r = PQexec(c, "copy brovix.bench_copy_rows (import_id, code, name, cost) from stdin");
        PQclear(r);
        constexpr size_t kChunk = 1 << 20;
        for (size_t at = 0; at < f->CopyText.size(); at += kChunk)
            PQputCopyData(c, f->CopyText.data() + at, int(std::min(kChunk, f->CopyText.size() - at)));
        PQputCopyEnd(c, nullptr);
        while (PGresult *e = PQgetResult(c))
            PQclear(e);
        bvxbench::Exec(c, "commit");
        state.PauseTiming();
        if (bvxbench::Scalar(c, "select count(*) from brovix.bench_copy_rows") != std::to_string(kRows))
            state.SkipWithError("rows lost");
        bvxbench::Exec(c, "truncate brovix.bench_copy_rows");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CopyFromStdin_Rows)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    return bvxbench::RunBenchmarks(argc, argv);
}

BVX_BENCH_GOAL("table import, 1,000,000 rows (200,000 quick)", "BM_ImportTables_Rows", "BM_CopyFromStdin_Rows",
               "COPY ... FROM STDIN of the same rows as text into a table of the same columns, in one transaction", 3.0);
