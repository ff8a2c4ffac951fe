// Secondary documents of bxBill: 1,000 documents (150 in the quick run) through the operation
// (one routine call per document in one transaction, with its protocol) against plain libpq
// making the same documents in one hand-written set-based statement: the copies with their
// totals, their lines, the references to their sources and the protocol's lines. The goal is
// within 1.5x. The rows live in a database of their own (bvx_bill_operations_bench, made from
// BROVIX_BENCH_DB); the documents made are removed between iterations and at the end, outside
// the timing.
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
// The count is also the test for stored data: Prepare compares it with the sources already in the
// database, so a quick run wanting 150 where 1,000 are stored deletes them and makes its own set.
const int kDocuments = bvxbench::Sized(150, 1000);

using namespace bvxbench;

// A client with one contract and service group, kDocuments documents of two entries each, and a
// secondary type allowed for their type.
bool Prepare(QString &Host)
{
    static std::mutex m;
    // 0 is not tried, 1 is ready, -1 is failed. Both benchmarks call Prepare, and the second call
    // takes the remembered answer instead of checking the data again.
    static int state = 0;
    std::lock_guard<std::mutex> lock(m);
    QString db;
    // Asked before the state is looked at, because each caller needs its own Host filled in, even
    // when the data is already prepared.
    if (!bvxbench::Target(Host, db))
        return false;
    if (state)
        return state > 0;
    // Marked as failed first, so that an exception thrown anywhere below leaves -1 behind and the
    // next call returns false at once.
    state = -1;
    PGPtr c = BenchDatabase(Host, db, kBenchDb);
    // Only the source type is counted. Secondary documents left by an interrupted run don't force
    // the sources to be made again; DropMade removes those.
    if (Scalar(c.get(), "select count(*) from bills where client_id = 930000002 and doc_type_id = 930000011") != std::to_string(kDocuments)) {
        // One transaction for the whole set: if generating breaks off midway, no partial data
        // stays that a later count could take for complete.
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
        // Only the documents are made anew. The reference rows above keep fixed keys and may
        // remain from a run of another size, hence their "on conflict do nothing".
        Exec(c.get(), "delete from bills where client_id = 930000002");
        // The total of 20 agrees with the two lines of 10 that the next statement gives each
        // document.
        Exec(c.get(), "insert into bills (client_id, contract_id, service_group_id, doc_type_id, begin_date, end_date, "
                      "bill_date, total_sum, currency, is_manual, bill_base) select 930000002, 930000002, 930000002, "
                      "930000011, timestamp '2026-11-01', timestamp '2026-11-30', timestamp '2026-12-01', 20, 'RUB', 1, "
                      "'bench' from generate_series(1, " + std::to_string(kDocuments) + ")");
        // The cross join makes two lines per document, so 1,000 documents get 2,000 lines. The
        // client's documents are all sources here, as the delete above removed both types.
        Exec(c.get(), "insert into doc_entries (service_group_id, doc_type_id, entry_dt, amount, name, bill_id, currency) "
                      "select 930000002, 930000011, timestamp '2026-12-01', 10, 'Статья ' || k, b.bill_id, 'RUB' "
                      "from bills b cross join generate_series(1, 2) k where b.client_id = 930000002");
        Exec(c.get(), "reset role");
        Exec(c.get(), "commit");
    }
    // The planner's statistics are refreshed on every first call, also when the rows were kept
    // from an earlier run, so both benchmarks are planned from current figures.
    Exec(c.get(), "analyze brovix.bills");
    Exec(c.get(), "analyze brovix.doc_entries");
    // Kept for the next run: it finds the data and skips generating.
    bvxbench::MarkGenerated(Host, kBenchDb);
    state = 1;
    return true;
}

// Works on a connection of its own and without an explicit transaction, so each delete is
// committed at once and the timed session sees it. The sources have the other document type and
// stay.
void DropMade(const QString &AHost)
{
    PGPtr c = Connect(AHost, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    Exec(c.get(), "set role brovix_owner");
    Exec(c.get(), "delete from bills where client_id = 930000002 and doc_type_id = 930000012");
    // Must follow the delete of the documents: the log rows to remove are found by their document
    // no longer existing.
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
    // The schema is written out because this connection sets no search path. The ids come back as
    // one string, such as "5,6,7", which the loop below splits into three numbers; an empty string
    // gives an empty list.
    const std::string all = Scalar(c.get(), "select string_agg(bill_id::text, ',') from brovix.bills "
                                            "where client_id = 930000002 and doc_type_id = 930000011");
    for (const QString &s : QString::fromStdString(all).split(u',', Qt::SkipEmptyParts))
        ids << s.toLongLong();
    return ids;
}

void BM_MakeRefBills_Documents(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    auto db = Session(host);
    const QList<qint64> ids = SourceIds(host);
    TBillOperations::TRefParams p;
    // This type is accepted for the sources through the doc_type_refs row that Prepare inserts.
    // The date below is the same 5 December 2026 that the hand-written statement uses.
    p.DocTypeId = 930000012;
    p.CreateDt = QDateTime(QDate(2026, 12, 5), QTime(0, 0));
    qsizetype made = 0;
    for (auto _ : State) {
        State.PauseTiming();
        // Runs before the first pass too, so leftovers of an interrupted run are cleared before
        // anything is timed.
        DropMade(host);
        State.ResumeTiming();
        made = TBillOperations::Run(db.get(), TBillOperations::okMakeRef, ids, p, false).NewIds.size();
    }
    // The database as it was found: the next run starts without the documents made here.
    DropMade(host);
    State.counters["documents"] = double(made);
    if (made != kDocuments)
        State.SkipWithError("not every secondary document was made");
}

// The same documents by hand in one statement: each source copied under the secondary type with
// the sums of its lines, its lines copied, the reference to its source and the protocol's line.
void BM_MakeRefBills_SetBasedSql(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    PGPtr c = Connect(host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    Exec(c.get(), "set role brovix_owner");
    QStringList parts;
    for (qint64 id : SourceIds(host))
        parts << QString::number(id);
    // The ids travel as one array literal, such as {5,6,7}, which the statement casts to bigint[].
    // The string must outlive the loop, since values points into its buffer.
    const std::string ids = (QLatin1Char('{') + parts.join(u',') + QLatin1Char('}')).toStdString();
    const char *values[1] = {ids.c_str()};
    // The new ids are drawn in src, which is evaluated once, so documents, lines, references and
    // log rows all join on the same new_id without waiting for one another's results. The parts
    // share one snapshot: lines can't read the documents inserted beside it and takes everything
    // from src. The left join keeps a source without lines, with totals of 0. For a prepared
    // source the sum is 10 + 10 = 20.
    const char *sql = R"(
with src as (
  select b.*, nextval('bills_seq') new_id from bills b where b.bill_id = any ($1::bigint[])),
sums as (
  select e.bill_id, sum(coalesce(e.total_sum_c, e.amount)) t, sum(coalesce(e.nds_sum_c, e.nds_sum)) n
    from doc_entries e join src on src.bill_id = e.bill_id group by e.bill_id),
docs as (
  insert into bills (bill_id, client_id, contract_id, service_group_id, service_group_ids, doc_type_id, oper_code, currency,
                     account_id, bill_group_id, bill_base, bill_number, remark, bill_date, begin_date, end_date, nds_usage,
                     is_manual, total_sum, nds_sum)
  select s.new_id, s.client_id, s.contract_id, s.service_group_id, s.service_group_ids, 930000012, s.oper_code, s.currency,
         s.account_id, s.bill_group_id, s.bill_base, null, s.remark, timestamp '2026-12-05', s.begin_date, s.end_date,
         s.nds_usage, 1, coalesce(m.t, 0), coalesce(m.n, 0)
    from src s left join sums m on m.bill_id = s.bill_id
  returning bill_id),
lines as (
  insert into doc_entries (service_group_id, doc_type_id, entry_dt, amount, nds_sum, name, bill_id, entry_type_id,
                           sort_order, value_name, value_sum, is_manual, currency, rate, rate_dt, total_sum_c,
                           nds_sum_c, linked_service_type_id, begin_dt, end_dt)
  select e.service_group_id, 930000012, e.entry_dt, e.amount, e.nds_sum, e.name, s.new_id, e.entry_type_id,
         e.sort_order, e.value_name, e.value_sum, 1, e.currency, e.rate, e.rate_dt, e.total_sum_c, e.nds_sum_c,
         e.linked_service_type_id, e.begin_dt, e.end_dt
    from src s join doc_entries e on e.bill_id = s.bill_id
   order by s.new_id, e.sort_order nulls last, e.doc_entry_id),
refs as (
  insert into bill_refs (bill_id, ref_bill_id) select new_id, bill_id from src)
insert into event_log_bills (job_id, bill_id, event_level, description)
select 0, s.new_id, '0', format('Создан документ %s на основе документа %s',
       t.name || ' #' || s.new_id || ' от 05.12.2026',
       st.name || ' ' || coalesce('№ ' || s.bill_number, '#' || s.bill_id) || ' от ' || to_char(s.bill_date, 'dd.mm.yyyy'))
  from src s join doc_types st on st.doc_type_id = s.doc_type_id join doc_types t on t.doc_type_id = 930000012)";
    for (auto _ : State) {
        State.PauseTiming();
        // Runs before "begin", when the previous pass is already committed, so its documents are
        // visible to the other connection and not locked.
        DropMade(host);
        State.ResumeTiming();
        Exec(c.get(), "begin");
        PGresult *r = PQexecParams(c.get(), sql, 1, nullptr, values, nullptr, nullptr, 0);
        // The row count is that of the outer insert into the log, one row per source, so it must
        // equal the number of ids. It is read before PQclear because PQcmdTuples points into the
        // result.
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK && std::string(PQcmdTuples(r)) == std::to_string(parts.size());
        PQclear(r);
        if (!ok) {
            State.SkipWithError(PQerrorMessage(c.get()));
            return;
        }
        // The commit is inside the timing, so the cost of making the rows durable is counted.
        Exec(c.get(), "commit");
    }
    DropMade(host);
    State.counters["documents"] = double(parts.size());
}

} // namespace

// Real time is measured because the work is done in the server, and the client's processor time
// would leave it out.
BENCHMARK(BM_MakeRefBills_Documents)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MakeRefBills_SetBasedSql)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The two names must match the functions registered above.
BVX_BENCH_GOAL("secondary documents, 1,000 (150 quick) through the operation", "BM_MakeRefBills_Documents",
               "BM_MakeRefBills_SetBasedSql",
               "plain libpq: one set-based statement making the same copies, lines, references and protocol lines", 1.5);
