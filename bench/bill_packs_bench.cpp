// Payment documents in packs: 2,500 one-page documents exported in batches of 1,000 (1,000,
// 1,000 and 500; in the quick run 400 in batches of 160): the report rows of each batch, one
// template load per batch, the preparation of every document, its PDF and its file stored in the
// database. Reported as documents a second; the goal is at least 50. The same export by the
// machine's cores (up to 8) of workers is timed side by side with one worker's, in the same
// iteration: W workers' time at most 2.5 times one worker's split W ways (at least 0.4 of W times
// one worker's speed). The storing stays on the session's connection in the list's order, about
// an eighth of one worker's time a document: with it, 8 workers can reach about 0.55 of 8 times
// one; the rest is the margin of a machine shared with other work. The rows live in a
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

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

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

// The parameters' store the run reads ("ask_print_parameters"), without a program's session.
class TRules
{
public:
    explicit TRules(TbvxOraConnection *ADb) : FRules(ADb)
    {
        for (const char *t : {"global_params", "parameter_types"}) {
            TbuDataContainer *c = FRules.CreateContainer(QString::fromLatin1(t), QString::fromLatin1(t));
            c->CreateField(QStringLiteral("param_code"), fkData, ftuString, ffuPrimaryKey, QStringLiteral("param_code"));
            const QString value = QString::fromLatin1(t[0] == 'g' ? "value" : "def_value");
            c->CreateField(value, fkData, ftuString, {}, value);
        }
        SetRulesDatabase(&FRules);
    }
    ~TRules() { SetRulesDatabase(nullptr); }

private:
    TbuDatabase FRules;
};

std::unique_ptr<TbvxOraConnection> Session(const QString &AHost)
{
    auto db = std::make_unique<TbvxOraConnection>();
    db->SetDatabase(AHost + u'/' + QString::fromLatin1(kBenchDb));
    db->SetLoginPrompt(lmNone);
    db->Connect();
    return db;
}

struct TRun
{
    double Seconds = 0;
    int Processed = 0, Files = 0, Errors = 0, Workers = 0;
    bool Whole() const { return Processed == kDocuments && Files == kDocuments && Errors == 0; }
};

// One export of every document by AWorkers workers; the files of the last run go first, untimed.
TRun Export(const QString &AHost, TbvxOraConnection *ADb, const QList<qint64> &AIds, int AWorkers)
{
    DropFiles(AHost);
    TBillsExporter e;
    e.DB = ADb;
    e.Workers = AWorkers;
    e.ShowProgress = false;
    e.ShowSummary = nullptr;
    e.OpenLog = nullptr;
    e.Loader = [](qint64) { return TrTemplate::FromXml(QByteArray(kTemplate)); };
    e.SetupEngine = nullptr;
    const auto t0 = std::chrono::steady_clock::now();
    e.ExportBills(nullptr, AIds, kBatch);
    TRun r;
    r.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.Processed = e.TotalProcessCount();
    r.Files = e.ExportFilesCount();
    r.Errors = e.TotalErrorsCount();
    r.Workers = e.WorkersUsed();
    return r;
}

int Cores() { return std::clamp(int(std::thread::hardware_concurrency()), 1, 8); }

void BM_ExportBills_InBatches(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    GuiApp();
    std::unique_ptr<TbvxOraConnection> db = Session(host);
    TRules rules(db.get());
    const QList<qint64> ids = Ids(host);
    TRun last;
    double seconds = 0;
    for (auto _ : State) {
        last = Export(host, db.get(), ids, 1);
        seconds += last.Seconds;
        State.SetIterationTime(last.Seconds);
    }
    // The database as it was found: the next run starts without the last one's files.
    DropFiles(host);
    State.counters["documents"] = last.Processed;
    State.counters["docs_per_s"] = kDocuments * double(State.iterations()) / seconds;
    if (!last.Whole())
        State.SkipWithError("not every document was exported");
}

// One worker and the machine's cores of workers, each iteration both, side by side.
void BM_ExportBills_InWorkers(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    GuiApp();
    std::unique_ptr<TbvxOraConnection> db = Session(host);
    TRules rules(db.get());
    const QList<qint64> ids = Ids(host);
    const int cores = Cores();
    double one = 0, many = 0;
    TRun a, b;
    for (auto _ : State) {
        a = Export(host, db.get(), ids, 1);
        b = Export(host, db.get(), ids, cores);
        one += a.Seconds;
        many += b.Seconds;
        State.SetIterationTime(b.Seconds);
    }
    DropFiles(host);
    const double n = double(State.iterations());
    State.counters["workers"] = b.Workers;
    State.counters["docs_per_s_1"] = kDocuments * n / one;
    State.counters["docs_per_s_w"] = kDocuments * n / many;
    State.counters["speedup"] = one / many;
    // W workers' time against one worker's split W ways.
    State.counters["ratio"] = many / (one / b.Workers);
    if (!a.Whole() || !b.Whole())
        State.SkipWithError("not every document was exported");
    else if (b.Workers != cores)
        State.SkipWithError("the export did not run in the machine's workers");
}

} // namespace

BENCHMARK(BM_ExportBills_InBatches)->Unit(benchmark::kSecond)->Iterations(bvxbench::Sized(1, 2))->UseManualTime();
BENCHMARK(BM_ExportBills_InWorkers)->Unit(benchmark::kSecond)->Iterations(bvxbench::Sized(1, 2))->UseManualTime();

BVX_BENCH_LIMIT("documents exported in batches, 2,500 by 1,000 (400 by 160 quick)", "BM_ExportBills_InBatches",
                "docs_per_s", "documents prepared, printed to PDF and stored a second", AtLeast, 50);
BVX_BENCH_OWN_GOAL("documents exported by the machine's cores of workers (up to 8), 2,500 by 1,000 (400 by 160 quick)",
                   "BM_ExportBills_InWorkers",
                   "the same export by one worker in the same iteration, its time split among the workers", 2.5);
