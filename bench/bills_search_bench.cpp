// The document list of bxBill: a month's search over 500,000 documents with 2,000,000 state rows
// (about 20,000 documents found) and the load of what it found with their states, lookups and
// flags, against the bare joins of the same ids to the documents and to their states read back
// row by row. The goal is 1.5x of the bare joins at most. The rows live in a database of their
// own (bvx_bills_search_bench, made from BROVIX_BENCH_DB).
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"

#include "bills/data/bill_search.h"

#include "base/db_records.h"

#include <cstdio>
#include <string>

namespace {

const char *kBenchDb = "bvx_bills_search_bench";

using bvxbench::Connect;
using bvxbench::Exec;
using bvxbench::PGPtr;
using bvxbench::Scalar;

bool Prepare(QString &Host)
{
    static int state = 0; // 0 not tried, 1 ready, -1 failed
    QString db;
    if (!bvxbench::Target(Host, db))
        return false;
    if (state)
        return state > 0;
    state = -1;
    PGPtr c = bvxbench::BenchDatabase(Host, db, kBenchDb);
    if (Scalar(c.get(), "select count(*) from bills where bill_base = 'search bench'") != "500000") {
        std::fprintf(stderr, "bills_search_bench: generating 500,000 documents with 2,000,000 states...\n");
        Exec(c.get(), "begin");
        Exec(c.get(), "set role brovix_owner");
        Exec(c.get(), R"(
insert into currencies (currency, name) values ('RUB', 'Рубль') on conflict do nothing;
insert into service_classes (service_class, name) values ('T', 'Телефония') on conflict do nothing;
insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing;
insert into clients (client_id, code, name) select 920000000 + g, 'SRCH-' || g, 'Клиент ' || g from generate_series(1, 1000) g;
insert into client_contracts (contract_id, client_id, ident, begin_dt)
select 920000000 + g, 920000000 + g, 'Д-' || g, '2024-01-01' from generate_series(1, 1000) g;
insert into service_groups (service_group_id, contract_id, name, begin_dt, service_class)
select 920000000 + g, 920000000 + g, 'Группа ' || g, '2024-01-01', 'T' from generate_series(1, 1000) g;
insert into doc_types (doc_type_id, name, code) values (920000001, 'Счёт', 'BILL'), (920000002, 'Акт', 'ACT');
-- 25 months of 20,000 documents.
insert into bills (bill_id, client_id, contract_id, service_group_id, doc_type_id, begin_date, end_date, bill_date,
                   total_sum, nds_sum, payed_sum, bill_number, bill_base, currency)
select 920000000 + g, 920000000 + g % 1000 + 1, 920000000 + g % 1000 + 1, 920000000 + g % 1000 + 1,
       920000001 + g % 2, m, m + interval '1 month' - interval '1 day', m + interval '1 month',
       100 + g % 900, round((100 + g % 900) / 6.0, 2), case when g % 3 = 0 then 100 + g % 900 else 0 end,
       'S-' || g, 'search bench', 'RUB'
  from generate_series(0, 499999) g
  cross join lateral (select (timestamp '2024-01-01' + (g / 20000) * interval '1 month')::timestamp(0) m) x;
insert into bill_states (bill_id, bill_state_type_id, create_dt)
select b.bill_id, t.bill_state_type_id, b.bill_date + t.bill_state_type_id * interval '1 day'
  from bills b
  join bill_state_types t on t.code in ('PRINTED', 'REGISTERED', 'SENT', 'EXPORTED')
 where b.bill_base = 'search bench';
create table if not exists bench_search_ids (bill_id bigint primary key);
)");
        Exec(c.get(), "reset role");
        Exec(c.get(), "commit");
        Exec(c.get(), "analyze");
    }
    state = 1;
    return true;
}

TBillSearch::TParams March()
{
    TBillSearch::TParams p;
    p.From = QDate(2025, 3, 1);
    p.To = QDate(2025, 3, 31);
    p.DateMode = TBillSearch::dmPeriod;
    return p;
}

enum TRead { trSearch, trBareJoin };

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
    db.Execute(QStringLiteral("delete from bench_search_ids"), QVariantList{}, {});
    db.Execute(QStringLiteral("insert into bench_search_ids select unnest(cast(:1 as bigint[]))"),
               QVariantList{u'{' + ids.join(u',') + u'}'}, {});
    db.Commit();
    qsizetype rows = 0, states = 0;
    for (auto _ : State) {
        if (AWhat == trSearch) {
            const QList<TBillSearch::TBill> bills = TBillSearch::Find(&db, March());
            rows = bills.size();
            states = 0;
            for (const TBillSearch::TBill &b : bills)
                states += b.StateIds.size();
        } else {
            rows = states = 0;
            std::unique_ptr<TbuDBRecords> r = db.Select(
                QStringLiteral("select b.bill_id, b.bill_number, b.doc_type_id, b.bill_date, b.begin_date, b.end_date, "
                               "b.contract_id, b.total_sum::text, b.nds_sum::text, b.payed_sum::text, b.currency "
                               "from bench_search_ids t join bills b on b.bill_id = t.bill_id"),
                TbuDBQueryOptions(), QVariantList{});
            for (; !r->Eof(); r->Next())
                rows += r->GetAsInteger(0) > 0 ? 1 : 0;
            std::unique_ptr<TbuDBRecords> s = db.Select(
                QStringLiteral("select s.bill_id, s.bill_state_type_id, s.create_dt from bench_search_ids t "
                               "join bill_states s on s.bill_id = t.bill_id"),
                TbuDBQueryOptions(), QVariantList{});
            for (; !s->Eof(); s->Next())
                states += s->GetAsInteger(1) > 0 ? 1 : 0;
            db.Rollback();
        }
    }
    if (rows != found.size() || rows < 19000) {
        State.SkipWithError(("documents " + std::to_string(rows) + " of " + std::to_string(found.size())).c_str());
        return;
    }
    State.counters["documents"] = double(rows);
    State.counters["states"] = double(states);
}

void BM_BillsSearch_MonthOf500kDocuments(benchmark::State &S) { Read(S, trSearch); }
void BM_BillsSearch_BareJoinOfTheSameIds(benchmark::State &S) { Read(S, trBareJoin); }

} // namespace

BENCHMARK(BM_BillsSearch_MonthOf500kDocuments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BillsSearch_BareJoinOfTheSameIds)->Unit(benchmark::kMillisecond);

BVX_BENCH_GOAL("document search, a month of 500,000", "BM_BillsSearch_MonthOf500kDocuments", "BM_BillsSearch_BareJoinOfTheSameIds", "", 1.5);
