// Payment documents in packs: 2,500 one-page documents exported in batches of 1,000 (1,000,
// 1,000 and 500; in the quick run 400 in batches of 160): the report rows of each batch, one
// template load per batch, the preparation of every document, its PDF and its file stored in the
// database. Reported as documents a second; the goal is at least 50. The rows live in a
// database of their own (bvx_bill_packs_bench, made from BROVIX_BENCH_DB); the stored files are
// removed between iterations and at the end, outside the timing.
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"

#include "billpacks/bill_packs.h"

#include "base/ora_connection.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "session/rules_source.h"

#include <QGuiApplication>

#include <memory>
#include <mutex>
#include <string>

namespace {

const char *kBenchDb = "bvx_bill_packs_bench";
const int kDocuments = bvxbench::Sized(400, 2500), kBatch = bvxbench::Sized(160, 1000);

using namespace bvxbench;

const char *kTemplate = R"X(<report name="Счёт (bench)">
  <page width="210" height="297" left="10" top="10" right="10" bottom="10"/>
  <variable name="bill_id" type="integer">0</variable>
  <band kind="title" name="T" height="20">
    <text name="h" x="0" y="0" w="190" h="8">Счёт № [bill_id]</text>
    <text name="s" x="0" y="10" w="190" h="8">Сумма к оплате: 1 234,50 руб.</text>
  </band>
</report>)X";

QCoreApplication *GuiApp()
{
    if (QCoreApplication::instance())
        return QCoreApplication::instance();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bvx_bench";
    static char *argv[] = {name, nullptr};
    return new QGuiApplication(argc, argv);
}

// A client with one contract, kDocuments documents of one type, a rule that prints them with one
// template, and the PDF file type.
bool Prepare(QString &Host)
{
    static std::mutex m;
    static int state = 0;
    std::lock_guard<std::mutex> lock(m);
    QString db;
    if (!bvxbench::Target(Host, db))
        return false;
    if (state)
        return state > 0;
    state = -1;
    PGPtr c = BenchDatabase(Host, db, kBenchDb);
    if (Scalar(c.get(), "select count(*) from bills where client_id = 930000059") != std::to_string(kDocuments)) {
        Exec(c.get(), "begin");
        Exec(c.get(), "set role brovix_owner");
        Exec(c.get(), "insert into currencies (currency, name) values ('RUB', 'Рубль') on conflict do nothing");
        Exec(c.get(), "insert into doc_types (doc_type_id, name) values (930000059, 'Счёт (packs bench)') on conflict do nothing");
        Exec(c.get(), "insert into doc_print_types (doc_print_code, doc_type_id, name) values ('BENCH59', 930000059, "
                      "'Счёт (packs bench)') on conflict do nothing");
        Exec(c.get(), "insert into reports (report_id, name) values (930000059, 'Счёт (packs bench)') on conflict do nothing");
        Exec(c.get(), "insert into clients (client_id, code, name) values (930000059, 'BP-1', 'Пакеты') on conflict do nothing");
        Exec(c.get(), "insert into client_contracts (contract_id, client_id, ident) values (930000059, 930000059, 'Д-bp') "
                      "on conflict do nothing");
        Exec(c.get(), "insert into service_groups (service_group_id, contract_id, name) values (930000059, 930000059, 'bp') "
                      "on conflict do nothing");
        Exec(c.get(), "delete from client_docs where doc_print_code = 'BENCH59'");
        Exec(c.get(), "insert into client_docs (doc_print_code, report_id, contract_id) values ('BENCH59', 930000059, 930000059)");
        Exec(c.get(), "insert into bill_file_types (code, ext, description) values ('PDF', 'pdf', 'Документ PDF') "
                      "on conflict do nothing");
        Exec(c.get(), "delete from bills where client_id = 930000059");
        Exec(c.get(), "insert into bills (client_id, contract_id, service_group_id, doc_type_id, begin_date, end_date, "
                      "bill_date, total_sum, currency, is_manual, bill_base) select 930000059, 930000059, 930000059, "
                      "930000059, timestamp '2026-11-01', timestamp '2026-11-30', timestamp '2026-12-01', 1234.50, 'RUB', 1, "
                      "'bench' from generate_series(1, " + std::to_string(kDocuments) + ")");
        Exec(c.get(), "reset role");
        Exec(c.get(), "commit");
    }
    Exec(c.get(), "analyze brovix.bills");
    // Kept for the next run: it finds the data and skips generating.
    bvxbench::MarkGenerated(Host, kBenchDb);
    state = 1;
    return true;
}

void DropFiles(const QString &AHost)
{
    PGPtr c = Connect(AHost, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    Exec(c.get(), "set role brovix_owner");
    Exec(c.get(), "delete from bill_files where bill_id in (select bill_id from bills where client_id = 930000059)");
}

QList<qint64> Ids(const QString &AHost)
{
    PGPtr c = Connect(AHost, kBenchDb);
    QList<qint64> ids;
    const std::string all = Scalar(c.get(), "select string_agg(bill_id::text, ',' order by bill_id) from brovix.bills "
                                            "where client_id = 930000059");
    for (const QString &s : QString::fromStdString(all).split(u',', Qt::SkipEmptyParts))
        ids << s.toLongLong();
    return ids;
}

void BM_ExportBills_InBatches(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    GuiApp();
    auto db = std::make_unique<TbvxOraConnection>();
    db->SetDatabase(host + u'/' + QString::fromLatin1(kBenchDb));
    db->SetLoginPrompt(lmNone);
    db->Connect();
    // The global parameters the run reads ("ask_print_parameters"), without a program's session.
    TbuDatabase rules(db.get());
    for (const char *t : {"global_params", "parameter_types"}) {
        TbuDataContainer *c = rules.CreateContainer(QString::fromLatin1(t), QString::fromLatin1(t));
        c->CreateField(QStringLiteral("param_code"), fkData, ftuString, ffuPrimaryKey, QStringLiteral("param_code"));
        const QString value = QString::fromLatin1(t[0] == 'g' ? "value" : "def_value");
        c->CreateField(value, fkData, ftuString, {}, value);
    }
    SetRulesDatabase(&rules);
    const QList<qint64> ids = Ids(host);
    int processed = 0, files = 0, errors = 0;
    for (auto _ : State) {
        State.PauseTiming();
        DropFiles(host);
        TBillsExporter e;
        e.DB = db.get();
        e.ShowProgress = false;
        e.ShowSummary = nullptr;
        e.OpenLog = nullptr;
        e.Loader = [](qint64) { return TrTemplate::FromXml(QByteArray(kTemplate)); };
        e.SetupEngine = nullptr;
        State.ResumeTiming();
        e.ExportBills(nullptr, ids, kBatch);
        processed = e.TotalProcessCount();
        files = e.ExportFilesCount();
        errors = e.TotalErrorsCount();
    }
    SetRulesDatabase(nullptr);
    // The database as it was found: the next run starts without the last one's files.
    DropFiles(host);
    State.counters["documents"] = processed;
    State.counters["docs_per_s"] = benchmark::Counter(double(processed), benchmark::Counter::kIsIterationInvariantRate);
    if (processed != kDocuments || files != kDocuments || errors != 0)
        State.SkipWithError("not every document was exported");
}

} // namespace

BENCHMARK(BM_ExportBills_InBatches)->Unit(benchmark::kSecond)->Iterations(bvxbench::Sized(1, 2))->UseRealTime();

BVX_BENCH_LIMIT("documents exported in batches, 2,500 by 1,000 (400 by 160 quick)", "BM_ExportBills_InBatches",
                "docs_per_s", "documents prepared, printed to PDF and stored a second", AtLeast, 50);
