// Secondary documents of bxBill: 1,000 documents through the operation (one routine call per
// document in one transaction, with its protocol) against the same routine called for every
// document in one server-side loop. The goal is within 1.5x. The rows live in a database of
// their own (bvx_bill_operations_bench, made from BROVIX_BENCH_DB); the documents made are
// removed between iterations, outside the timing.
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"

#include "bills/data/bill_operations.h"

#include "base/ora_connection.h"

#include <libpq-fe.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace {

const char *kBenchDb = "bvx_bill_operations_bench";

using namespace bvxbench;

// A client with one contract and service group, 1,000 documents of two entries each, and a
// secondary type allowed for their type.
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
    if (Scalar(c.get(), "select count(*) from bills where client_id = 930000002 and doc_type_id = 930000011") != "1000") {
        Exec(c.get(), "begin");
        Exec(c.get(), "set role brovix_owner");
        Exec(c.get(), "insert into currencies (currency, name) values ('RUB', 'Рубль') on conflict do nothing");
        Exec(c.get(), "insert into doc_types (doc_type_id, name) values (930000011, 'Счёт (bench)'), "
                      "(930000012, 'Акт (bench)') on conflict do nothing");
        Exec(c.get(), "insert into doc_type_refs (doc_type_id, ref_doc_type_id) values (930000012, 930000011) "
                      "on conflict do nothing");
        Exec(c.get(), "insert into clients (client_id, code, name) values (930000002, 'BO-1', 'Операции') on conflict do nothing");
        Exec(c.get(), "insert into client_contracts (contract_id, client_id, ident) values (930000002, 930000002, 'Д-bo') "
                      "on conflict do nothing");
        Exec(c.get(), "insert into service_groups (service_group_id, contract_id, name) values (930000002, 930000002, 'bo') "
                      "on conflict do nothing");
        Exec(c.get(), "delete from bills where client_id = 930000002");
        Exec(c.get(), "insert into bills (client_id, contract_id, service_group_id, doc_type_id, begin_date, end_date, "
                      "bill_date, total_sum, currency, is_manual, bill_base) select 930000002, 930000002, 930000002, "
                      "930000011, timestamp '2026-11-01', timestamp '2026-11-30', timestamp '2026-12-01', 20, 'RUB', 1, "
                      "'bench' from generate_series(1, 1000)");
        Exec(c.get(), "insert into doc_entries (service_group_id, doc_type_id, entry_dt, amount, name, bill_id, currency) "
                      "select 930000002, 930000011, timestamp '2026-12-01', 10, 'Статья ' || k, b.bill_id, 'RUB' "
                      "from bills b cross join generate_series(1, 2) k where b.client_id = 930000002");
        Exec(c.get(), "reset role");
        Exec(c.get(), "commit");
    }
    Exec(c.get(), "analyze brovix.bills");
    Exec(c.get(), "analyze brovix.doc_entries");
    state = 1;
    return true;
}

void DropMade(const QString &AHost)
{
    PGPtr c = Connect(AHost, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    Exec(c.get(), "set role brovix_owner");
    Exec(c.get(), "delete from bills where client_id = 930000002 and doc_type_id = 930000012");
    Exec(c.get(), "delete from event_log_bills where bill_id not in (select bill_id from bills)");
}

std::unique_ptr<TbvxOraConnection> Session(const QString &Host)
{
    bvxbench::App();
    auto db = std::make_unique<TbvxOraConnection>();
    db->SetDatabase(Host + u'/' + QString::fromLatin1(kBenchDb));
    db->SetLoginPrompt(lmNone);
    db->Connect();
    return db;
}

QList<qint64> SourceIds(const QString &AHost)
{
    PGPtr c = Connect(AHost, kBenchDb);
    QList<qint64> ids;
    const std::string all = Scalar(c.get(), "select string_agg(bill_id::text, ',') from brovix.bills "
                                            "where client_id = 930000002 and doc_type_id = 930000011");
    for (const QString &s : QString::fromStdString(all).split(u',', Qt::SkipEmptyParts))
        ids << s.toLongLong();
    return ids;
}

void BM_MakeRefBills_1000Documents(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    auto db = Session(host);
    const QList<qint64> ids = SourceIds(host);
    TBillOperations::TRefParams p;
    p.DocTypeId = 930000012;
    p.CreateDt = QDateTime(QDate(2026, 12, 5), QTime(0, 0));
    qsizetype made = 0;
    for (auto _ : State) {
        State.PauseTiming();
        DropMade(host);
        State.ResumeTiming();
        made = TBillOperations::Run(db.get(), TBillOperations::okMakeRef, ids, p, false).NewIds.size();
    }
    State.counters["documents"] = double(made);
    if (made != 1000)
        State.SkipWithError("not every secondary document was made");
}

// The same routine for every document in one server-side loop.
void BM_MakeRefBills_ServerLoop(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    auto db = Session(host);
    QStringList parts;
    for (qint64 id : SourceIds(host))
        parts << QString::number(id);
    const QVariantList binds{QLatin1Char('{') + parts.join(u',') + QLatin1Char('}')};
    for (auto _ : State) {
        State.PauseTiming();
        DropMade(host);
        State.ResumeTiming();
        db->StartTransaction();
        db->Select(QStringLiteral("select count(*) from unnest(cast(:1 as bigint[])) u(id) cross join lateral "
                                  "unnest(bvx_bill.make_ref_bills(u.id, 930000012, timestamp '2026-12-05', null)) m"),
                   binds);
        db->Commit();
    }
    State.counters["documents"] = double(parts.size());
}

} // namespace

BENCHMARK(BM_MakeRefBills_1000Documents)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MakeRefBills_ServerLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BVX_BENCH_GOAL("secondary documents, 1,000 through the operation", "BM_MakeRefBills_1000Documents", "BM_MakeRefBills_ServerLoop", "", 1.5);
