// The document list of bxBill: a month's search over 500,000 documents with 2,000,000 state rows
// (about 20,000 documents found; a tenth of that in the quick run) and the load of what it found
// with their states, lookups and flags, against plain libpq's bare joins of the same ids to the
// documents and to their states, made into the same documents with their states. The goal is
// 1.5x of the bare joins at most. The rows live in a database of their
// own (bvx_bills_search_bench, made from BROVIX_BENCH_DB).
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"

#include "bills/data/bill_search.h"

#include "base/db_records.h"

#include <libpq-fe.h>

#include <QHash>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char *kBenchDb = "bvx_bills_search_bench";
// The first value is the quick size and the second the full one, so 25 months give 50,000 or
// 500,000 documents.
const int kMonth = bvxbench::Sized(2000, 20000); // documents a month, over 25 months
// Kept as text so that it compares directly with what Scalar returns for the count.
const std::string kAll = std::to_string(25 * kMonth);

using bvxbench::Connect;
using bvxbench::Exec;
using bvxbench::PGPtr;
using bvxbench::Scalar;

// Fills Host and makes sure the rows exist. Target runs before the cached state is looked at,
// because each caller needs Host filled, while the database work is tried once per process.
bool Prepare(QString &Host)
{
    static int state = 0; // 0 not tried, 1 ready, -1 failed
    QString db;
    if (!bvxbench::Target(Host, db))
        return false;
    if (state)
        return state > 0;
    // Set before the work starts, so an attempt that does not reach the end counts as failed and
    // later calls return false without repeating it.
    state = -1;
    PGPtr c = bvxbench::BenchDatabase(Host, db, kBenchDb);
    // The number of marked documents decides whether to generate. The inserts share one
    // transaction, so an interrupted run leaves no partial set to be counted here.
    if (Scalar(c.get(), "select count(*) from bills where bill_base = 'search bench'") != kAll) {
        std::fprintf(stderr, "bills_search_bench: generating %d documents with %d states...\n", 25 * kMonth, 100 * kMonth);
        Exec(c.get(), "begin");
        Exec(c.get(), "set role brovix_owner");
        // The text is cut twice to splice in numbers: the last g and the documents per month. g /
        // kMonth is an integer division that gives the month, 0 to 24: at full size g = 280000
        // gives 14, which is March 2025, and 299999 is that month's last document. Its period is 1
        // to 31 March and its bill_date 1 April. g % 1000 spreads a month evenly over the 1,000
        // clients. The states come from a join on four codes of bill_state_types, which this text
        // does not insert and so needs to find in the database.
        Exec(c.get(), std::string(R"(
insert into currencies (currency, name) values ('RUB', 'Рубль') on conflict do nothing;
insert into service_classes (service_class, name) values ('T', 'Телефония') on conflict do nothing;
insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing;
insert into clients (client_id, code, name) select 920000000 + g, 'SRCH-' || g, 'Клиент ' || g from generate_series(1, 1000) g;
insert into client_contracts (contract_id, client_id, ident, begin_dt)
select 920000000 + g, 920000000 + g, 'Д-' || g, '2024-01-01' from generate_series(1, 1000) g;
insert into service_groups (service_group_id, contract_id, name, begin_dt, service_class)
select 920000000 + g, 920000000 + g, 'Группа ' || g, '2024-01-01', 'T' from generate_series(1, 1000) g;
insert into doc_types (doc_type_id, name, code) values (920000001, 'Счёт', 'BILL'), (920000002, 'Акт', 'ACT');
-- 25 months of documents.
insert into bills (bill_id, client_id, contract_id, service_group_id, doc_type_id, begin_date, end_date, bill_date,
                   total_sum, nds_sum, payed_sum, bill_number, bill_base, currency)
select 920000000 + g, 920000000 + g % 1000 + 1, 920000000 + g % 1000 + 1, 920000000 + g % 1000 + 1,
       920000001 + g % 2, m, m + interval '1 month' - interval '1 day', m + interval '1 month',
       100 + g % 900, round((100 + g % 900) / 6.0, 2), case when g % 3 = 0 then 100 + g % 900 else 0 end,
       'S-' || g, 'search bench', 'RUB'
  from generate_series(0, )") + std::to_string(25 * kMonth - 1) + R"() g
  cross join lateral (select (timestamp '2024-01-01' + (g / )" + std::to_string(kMonth) + R"() * interval '1 month')::timestamp(0) m) x;
insert into bill_states (bill_id, bill_state_type_id, create_dt)
select b.bill_id, t.bill_state_type_id, b.bill_date + t.bill_state_type_id * interval '1 day'
  from bills b
  join bill_state_types t on t.code in ('PRINTED', 'REGISTERED', 'SENT', 'EXPORTED')
 where b.bill_base = 'search bench';
create table if not exists bench_search_ids (bill_id bigint primary key);
)");
        Exec(c.get(), "reset role");
        Exec(c.get(), "commit");
        // Gives the planner row counts that match the bulk insert; with old ones it could choose
        // poor plans for either side.
        Exec(c.get(), "analyze");
    }
    // Kept for the next run: it finds the data and skips generating.
    bvxbench::MarkGenerated(Host, kBenchDb);
    state = 1;
    return true;
}

// This is month 14 of the generated 25, so kMonth documents are expected. Their bill_date is 1
// April, outside the range, while the February documents have 1 March, inside it; a search by that
// date would therefore find another month.
TBillSearch::TParams March()
{
    TBillSearch::TParams p;
    p.From = QDate(2025, 3, 1);
    p.To = QDate(2025, 3, 31);
    p.DateMode = TBillSearch::dmPeriod;
    return p;
}

enum TRead { trSearch, trBareJoin };

// Body of both benchmarks. The setup is the same for either value of AWhat and stays outside the
// timed loop, including one search that supplies the ids for the reference.
void Read(benchmark::State &State, TRead AWhat)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    bvxbench::App();
    TbvxOraConnection db;
    db.SetDatabase(host + u'/' + QString::fromLatin1(kBenchDb));
    db.SetLoginPrompt(lmNone);
    db.SetParamValue(QStringLiteral("fetchrows"), QStringLiteral("1000"));
    db.Connect();
    // The reference's ids are the search's own.
    const QList<TBillSearch::TBill> found = TBillSearch::Find(&db, March());
    QStringList ids;
    for (const TBillSearch::TBill &b : found)
        ids << QString::number(b.Id);
    // The table outlives the run, so ids left by an earlier benchmark go first; otherwise the
    // insert would collide with them on the primary key.
    db.Execute(QStringLiteral("delete from bench_search_ids"), QVariantList{}, {});
    // The ids travel as one array parameter, written as a PostgreSQL literal such as
    // {920280000,920280001}, and unnest turns it into rows. An empty search result gives {}, which
    // inserts nothing.
    db.Execute(QStringLiteral("insert into bench_search_ids select unnest(cast(:1 as bigint[]))"),
               QVariantList{u'{' + ids.join(u',') + u'}'}, {});
    // The reference reads through a second connection, which can see the ids only after this
    // commit.
    db.Commit();
    PGPtr bare = Connect(host, kBenchDb);
    Exec(bare.get(), "set search_path = brovix, oracle, pg_catalog, public");
    qsizetype rows = 0, states = 0;
    for (auto _ : State) {
        if (AWhat == trSearch) {
            const QList<TBillSearch::TBill> bills = TBillSearch::Find(&db, March());
            rows = bills.size();
            states = 0;
            for (const TBillSearch::TBill &b : bills)
                states += b.StateIds.size();
        } else {
            // Reset in each pass, so after the loop the two numbers describe the last pass and are
            // not sums over the passes.
            rows = states = 0;
            PGresult *r = PQexec(bare.get(), "select b.bill_id, b.bill_number, b.doc_type_id, b.bill_date, b.begin_date, "
                                             "b.end_date, b.contract_id, b.total_sum, b.nds_sum, b.payed_sum, b.currency "
                                             "from bench_search_ids t join bills b on b.bill_id = t.bill_id");
            // Converts into a QString with its own memory, which stays valid after PQclear. A null
            // column has length 0 and gives an empty string.
            const auto text = [](PGresult *R, int Row, int Col) {
                return QString::fromUtf8(PQgetvalue(R, Row, Col), PQgetlength(R, Row, Col));
            };
            // Reads text such as 2025-04-01 00:00:00. atoi stops at the first character that is
            // not a digit, so offsets 0, 5 and 8 give 2025, 4 and 1. A null has length 0 and
            // becomes an invalid QDate.
            const auto date = [](PGresult *R, int Row, int Col) {
                const char *t = PQgetvalue(R, Row, Col);
                return PQgetlength(R, Row, Col) >= 10 ? QDate(std::atoi(t), std::atoi(t + 5), std::atoi(t + 8)) : QDate();
            };
            QList<TBillSearch::TBill> bills;
            // Maps a document's id to its position in bills. Positions stay right when the growing
            // list reallocates, which pointers to its elements would not.
            QHash<qint64, qsizetype> at;
            for (int i = 0, n = PQntuples(r); i < n; ++i) {
                TBillSearch::TBill b;
                b.Id = std::atoll(PQgetvalue(r, i, 0));
                b.Number = text(r, i, 1);
                b.DocTypeId = std::atoll(PQgetvalue(r, i, 2));
                b.BillDate = date(r, i, 3);
                b.BeginDate = date(r, i, 4);
                b.EndDate = date(r, i, 5);
                b.ContractId = std::atoll(PQgetvalue(r, i, 6));
                b.Total = text(r, i, 7);
                b.Nds = text(r, i, 8);
                b.Payed = text(r, i, 9);
                b.Currency = text(r, i, 10);
                // Before the append, size() is the index the new document is about to get.
                at.insert(b.Id, bills.size());
                bills.append(std::move(b));
            }
            PQclear(r);
            // The order keeps a document's states together and by date, so StateIds is filled in
            // date order.
            r = PQexec(bare.get(), "select s.bill_id, s.bill_state_type_id, s.create_dt from bench_search_ids t "
                                   "join bill_states s on s.bill_id = t.bill_id order by s.bill_id, s.create_dt");
            for (int i = 0, n = PQntuples(r); i < n; ++i) {
                const auto it = at.constFind(std::atoll(PQgetvalue(r, i, 0)));
                if (it == at.constEnd())
                    continue;
                bills[*it].StateIds << std::atoll(PQgetvalue(r, i, 1));
                ++states;
            }
            PQclear(r);
            rows = bills.size();
        }
    }
    // The last pass must match the setup search and reach 95 percent of the month, 19,000 of
    // 20,000 at full size. If the reference's document query fails, it has no tuples and ends here
    // with 0 documents instead of passing as a very fast run.
    if (rows != found.size() || rows < kMonth * 95 / 100) {
        State.SkipWithError(("documents " + std::to_string(rows) + " of " + std::to_string(found.size())).c_str());
        return;
    }
    State.counters["documents"] = double(rows);
    State.counters["states"] = double(states);
}

void BM_BillsSearch_MonthOfDocuments(benchmark::State &S) { Read(S, trSearch); }
void BM_BillsSearch_BareJoinOfTheSameIds(benchmark::State &S) { Read(S, trBareJoin); }

} // namespace

// Wall time is used because the server does much of the work, and the CPU time of this process
// would leave that out.
BENCHMARK(BM_BillsSearch_MonthOfDocuments)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BillsSearch_BareJoinOfTheSameIds)->Unit(benchmark::kMillisecond)->UseRealTime();

// The names are plain strings, so renaming a benchmark function means changing them here too.
BVX_BENCH_GOAL("document search, a month of 500,000 (50,000 quick)", "BM_BillsSearch_MonthOfDocuments",
               "BM_BillsSearch_BareJoinOfTheSameIds",
               "plain libpq: the same ids joined to the documents and their states, made into documents with states", 1.5);
