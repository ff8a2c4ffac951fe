// Manual documents of bxBill. Saving a document with 500 entries (in both runs: a save takes
// tens of ms, and fewer entries would weigh its fixed part more) through the save routine (the
// document, its entries replaced, its totals and its charge, one unit) against one plain libpq
// array-bound statement that deletes and inserts the same entries and sets the totals; and
// setting a state on 5,000 documents (2,000 quick) through the state routine against one plain
// libpq array-bound upsert of the same rows. The goal is 2x for each. The rows live in a
// database of their own (bvx_bill_editing_bench, made from BROVIX_BENCH_DB).
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"

#include "billing/data/bill_making_routines.h"
#include "bills/data/bill_edit.h"

#include "base/ora_connection.h"

#include <libpq-fe.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace {

const char *kBenchDb = "bvx_bill_editing_bench";
// The quick run and the full one need different numbers of documents, so switching between them
// makes Prepare generate the bills again.
const int kEntries = 500, kStates = bvxbench::Sized(2000, 5000);

using namespace bvxbench;

// A client with one contract, service group and account; kStates documents for the states and one
// manual document for the entries (made once).
bool Prepare(QString &Host)
{
    static std::mutex m;
    // 0 is not tried yet, 1 ready, -1 begun but not finished. The lock guards it, so the data is
    // prepared at most once in a process.
    static int state = 0;
    std::lock_guard<std::mutex> lock(m);
    QString db;
    // Asked on every call, before state is looked at, because each caller needs its own Host
    // filled in even when the data is ready.
    if (!bvxbench::Target(Host, db))
        return false;
    if (state)
        return state > 0;
    // Set before the work: if an exception leaves the function, later calls return false instead
    // of trying again.
    state = -1;
    PGPtr c = BenchDatabase(Host, db, kBenchDb);
    // The states' documents plus the manual one: 5001 in a full run, 2001 in a quick one. Any
    // other count means the data is absent or was made for the other size.
    if (Scalar(c.get(), "select count(*) from bills where client_id = 930000001") != std::to_string(kStates + 1)) {
        // One transaction, so an interrupted preparation leaves no partial set of bills behind.
        // The rows around the bills use "on conflict do nothing" because they may remain from an
        // earlier size.
        Exec(c.get(), "begin");
        Exec(c.get(), "set role brovix_owner");
        Exec(c.get(), "insert into currencies (currency, name) values ('RUB', 'Рубль') on conflict do nothing");
        Exec(c.get(), "insert into account_cats (account_cat, name) values ('D', 'Дебетовый') on conflict do nothing");
        Exec(c.get(), "insert into doc_types (doc_type_id, name) values (930000001, 'Счёт (bench)') on conflict do nothing");
        Exec(c.get(), "insert into bill_entry_types (bill_entry_type_id, name) values (930000001, 'Статья (bench)') "
                      "on conflict do nothing");
        Exec(c.get(), "insert into clients (client_id, code, name) values (930000001, 'BE-1', 'Документы') on conflict do nothing");
        Exec(c.get(), "insert into client_contracts (contract_id, client_id, ident) values (930000001, 930000001, 'Д-be') "
                      "on conflict do nothing");
        Exec(c.get(), "insert into service_groups (service_group_id, contract_id, name) values (930000001, 930000001, 'be') "
                      "on conflict do nothing");
        Exec(c.get(), "insert into accounts (account_id, client_id, account_cat, name, currency) values "
                      "(930000001, 930000001, 'D', 'БЕ-1', 'RUB') on conflict do nothing");
        // The bills themselves are made anew, since adding to the old ones would miss the count
        // tested above.
        Exec(c.get(), "delete from bills where client_id = 930000001");
        // The manual document gets a fixed id, as both save cases address it directly. The others
        // are inserted without one, and StateIds looks theirs up.
        Exec(c.get(), "insert into bills (bill_id, client_id, contract_id, service_group_id, doc_type_id, begin_date, end_date, "
                      "bill_date, currency, account_id, is_manual, bill_base) values (930000000, 930000001, 930000001, "
                      "930000001, 930000001, timestamp '2026-12-01', timestamp '2026-12-31', timestamp '2026-12-31', 'RUB', "
                      "930000001, 1, 'bench')");
        Exec(c.get(), "insert into bills (client_id, contract_id, service_group_id, doc_type_id, begin_date, end_date, "
                      "bill_date, total_sum, currency) select 930000001, 930000001, 930000001, 930000001, "
                      "timestamp '2026-11-01', timestamp '2026-11-30', timestamp '2026-12-01', 10, 'RUB' "
                      "from generate_series(1, " + std::to_string(kStates) + ")");
        Exec(c.get(), "reset role");
        Exec(c.get(), "commit");
    }
    Exec(c.get(), "analyze brovix.bills");
    // Kept for the next run: it finds the data and skips generating.
    bvxbench::MarkGenerated(Host, kBenchDb);
    state = 1;
    return true;
}

// The connection the routines under test work through; the plain cases use a bare libpq one to the
// same database.
std::unique_ptr<TbvxOraConnection> Session(const QString &Host)
{
    bvxbench::App();
    auto db = std::make_unique<TbvxOraConnection>();
    db->SetDatabase(Host + u'/' + QString::fromLatin1(kBenchDb));
    db->SetLoginPrompt(lmNone);
    db->Connect();
    return db;
}

// Both save cases take their entries from here, so they write the same rows. Entry 7 is "Статья 7"
// with a total of 7.20 and 0.20 of Nds; all 500 add up to 125350.00 and 100.00.
QList<TBillEdit::TEntry> Entries()
{
    QList<TBillEdit::TEntry> out;
    for (int i = 1; i <= kEntries; ++i) {
        TBillEdit::TEntry e;
        e.Name = QStringLiteral("Статья %1").arg(i);
        e.EntryTypeId = 930000001;
        // The plain statement likewise puts one amount into both amount and total_sum_c, and one
        // tax sum into nds_sum and nds_sum_c.
        e.Total = e.TotalC = QStringLiteral("%1.20").arg(i);
        e.Nds = e.NdsC = QStringLiteral("0.20");
        e.Currency = QStringLiteral("RUB");
        e.SortOrder = i;
        out << e;
    }
    return out;
}

void BM_BillSave_Entries(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    auto db = Session(host);
    RegisterBillMaking();
    const QList<TBillEdit::TEntry> entries = Entries();
    // The session, the entries and the header are made outside the loop, so only Save is timed.
    // Each iteration saves the same entries to the same document.
    TBillEdit::THeader h = TBillEdit::Load(db.get(), 930000000);
    for (auto _ : State)
        benchmark::DoNotOptimize(TBillEdit::Save(db.get(), h, entries));
    State.counters["entries"] = kEntries;
}

// The same writes in one plain libpq statement: the entries replaced from arrays, the totals set.
void BM_BillSave_PlainArrayStatement(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    PGPtr c = Connect(host, kBenchDb);
    // Lets the statements name their tables without a schema. StateIds sets no path on its
    // connection and therefore writes brovix.bills in full.
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    QStringList names, totals, nds, orders;
    for (const TBillEdit::TEntry &e : Entries()) {
        // Quoted as elements of a PostgreSQL array literal: {"Статья 1","Статья 2"}. The names
        // contain no quote or backslash, so nothing has to be escaped.
        names << QLatin1Char('"') + e.Name + QLatin1Char('"');
        totals << e.Total;
        nds << e.Nds;
        orders << QString::number(e.SortOrder);
    }
    const auto array = [](const QStringList &A) { return (QLatin1Char('{') + A.join(u',') + QLatin1Char('}')).toStdString(); };
    const std::string binds[4] = {array(names), array(totals), array(nds), array(orders)};
    // These point into the strings of binds, which must therefore stay alive and unchanged for the
    // whole loop.
    const char *values[4] = {binds[0].c_str(), binds[1].c_str(), binds[2].c_str(), binds[3].c_str()};
    for (auto _ : State) {
        // The transaction is opened and committed inside the timed loop, so the cost of the commit
        // is part of the figure.
        Exec(c.get(), "begin");
        // All parts of the statement see the same snapshot. The delete therefore removes only the
        // entries of the previous save, and the totals must come from what the insert returns,
        // since a select from doc_entries would not show the new rows.
        PGresult *r = PQexecParams(
            c.get(),
            "with d as (delete from doc_entries where bill_id = 930000000), "
            "i as (insert into doc_entries (service_group_id, doc_type_id, entry_dt, amount, nds_sum, name, bill_id, "
            "  entry_type_id, sort_order, is_manual, currency, total_sum_c, nds_sum_c) "
            "  select 930000001, 930000001, timestamp '2026-12-31', t, n, nm, 930000000, 930000001, o, 1, 'RUB', t, n "
            "  from unnest($1::varchar[], $2::numeric[], $3::numeric[], $4::bigint[]) u(nm, t, n, o) "
            "  returning amount, nds_sum) "
            "update bills set total_sum = (select sum(amount) from i), nds_sum = (select sum(nds_sum) from i) "
            "where bill_id = 930000000",
            4, nullptr, values, nullptr, nullptr, 0);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        // The status is read before the result is freed. The error text belongs to the connection,
        // so it is still there afterwards.
        PQclear(r);
        if (!ok) {
            State.SkipWithError(PQerrorMessage(c.get()));
            return;
        }
        Exec(c.get(), "commit");
    }
    State.counters["entries"] = kEntries;
}

// The ids of the documents for the states, without the manual one that the save cases use. Both
// state cases call it before their loop, so the lookup is not timed.
QList<qint64> StateIds(const QString &AHost)
{
    PGPtr c = Connect(AHost, kBenchDb);
    QList<qint64> ids;
    const std::string all = Scalar(c.get(), "select string_agg(bill_id::text, ',') from brovix.bills "
                                            "where client_id = 930000001 and bill_id <> 930000000");
    for (const QString &s : QString::fromStdString(all).split(u',', Qt::SkipEmptyParts))
        ids << s.toLongLong();
    return ids;
}

void BM_BillSetState_Documents(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    auto db = Session(host);
    const QList<qint64> ids = StateIds(host);
    qsizetype rows = 0;
    for (auto _ : State)
        rows = TBillEdit::SetState(db.get(), ids, QStringLiteral("SENT"), {}, 1).size();
    State.counters["documents"] = double(rows);
    // Checks the last iteration's count. An error set here makes the reporter drop the
    // repetition's time, so a run that marked too few documents cannot meet the goal.
    if (rows != kStates)
        State.SkipWithError("not every document was marked");
}

// The same rows in one plain libpq upsert.
void BM_BillSetState_PlainArrayUpsert(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    PGPtr c = Connect(host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    QStringList parts;
    for (qint64 id : StateIds(host))
        parts << QString::number(id);
    // All ids travel as one array parameter, such as {11,12,13}, so the statement has the same
    // text for 2,000 documents as for 5,000.
    const std::string ids = (QLatin1Char('{') + parts.join(u',') + QLatin1Char('}')).toStdString();
    const char *values[1] = {ids.c_str()};
    // A document that already has the state takes the conflict branch and is updated, so the
    // statement can be repeated on the same ids and touches the same number of rows each time.
    for (auto _ : State) {
        Exec(c.get(), "begin");
        PGresult *r = PQexecParams(c.get(),
                                   "insert into bill_states (bill_id, bill_state_type_id, create_dt, personal_id) "
                                   "select u.id, (select bill_state_type_id from bill_state_types where code = 'SENT'), "
                                   "localtimestamp(0), null from unnest($1::bigint[]) u(id) "
                                   "on conflict (bill_id, bill_state_type_id) do update set create_dt = excluded.create_dt, "
                                   "personal_id = excluded.personal_id",
                                   1, nullptr, values, nullptr, nullptr, 0);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        if (!ok) {
            State.SkipWithError(PQerrorMessage(c.get()));
            return;
        }
        Exec(c.get(), "commit");
    }
    State.counters["documents"] = double(parts.size());
}

} // namespace

// The work is done by the server while this process waits, so processor time would miss most of
// it; wall time is measured instead. This adds "/real_time" to the case's name, which Plain
// removes again.
BENCHMARK(BM_BillSave_Entries)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BillSave_PlainArrayStatement)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BillSetState_Documents)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BillSetState_PlainArrayUpsert)->Unit(benchmark::kMillisecond)->UseRealTime();

// The names must match the functions registered above, or the goal is reported as not run. A save
// of 60 ms against 40 ms for the plain statement is 1.5 and meets the 2.0.
BVX_BENCH_GOAL("document save, 500 entries", "BM_BillSave_Entries", "BM_BillSave_PlainArrayStatement",
               "plain libpq: one array-bound statement deleting and inserting the same entries and setting the totals", 2.0);
BVX_BENCH_GOAL("document state on 5,000 documents (2,000 quick)", "BM_BillSetState_Documents", "BM_BillSetState_PlainArrayUpsert",
               "plain libpq: one array-bound upsert of the same state rows", 2.0);
