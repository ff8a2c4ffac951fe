// Making the documents of a month for one client with 200 service groups (50 in the quick run)
// and three document types in one run (600 documents over 1,200 charges): the server's making routine against the
// same inserts written by hand as set-based SQL. Each iteration runs in a transaction rolled back
// at its end, so that every one starts from the same unbilled charges; the routine then runs a
// second time inside the transaction, outside the measure, and must make no document. The goal is 2x of
// the set-based SQL at most. The rows live in a database of their own (bvx_bills_bench, made
// from BROVIX_BENCH_DB).
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"

#include <libpq-fe.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

const char *kBenchDb = "bvx_bills_bench";
const char *kClient = "910000001";
const int kGroups = bvxbench::Sized(50, 200);
const std::string kGroupCount = std::to_string(kGroups), kDocuments = std::to_string(3 * kGroups);

using bvxbench::Connect;
using bvxbench::Exec;
using bvxbench::PGPtr;
using bvxbench::Scalar;

// The run of the dialog: the routine once per document type for the whole client.
const std::string kRoutine = std::string(R"(
do $$
declare
  t bigint;
  v varchar;
begin
  for t in 910000001 .. 910000003 loop
    call bvx_make_bill.make_bill()") + kClient + R"(, null, null, t, '2026-03-01', '2026-03-31', '2026-04-01', v);
  end loop;
end $$)";

// The same documents by hand: one insert per table over all groups and types at once, writing
// what the routine writes (the document's base text, the lines' names, the log of the run), since
// the base text feeds a trigram index and costs by its length.
const std::string kSetBased = std::string(R"(
with charges as (
  select o.soper_id, o.amount, s.service_group_id, s.currency, g.doc_type_id, d.entry_type_id,
         coalesce(nullif(t0.entry_type_name, ''), et.name) entry_name, t0.sort_order, et.value_name,
         dt.name || ' за период с 01.03.2026 по 31.03.2026' base, dt.name doc_name
    from client_contracts cc
    join service_groups sg on sg.contract_id = cc.contract_id
    join services s on s.service_group_id = sg.service_group_id
    join soper o on o.service_id = s.service_id
    join doc_entry_type_details d on d.service_type_id = s.service_type_id
    join doc_entry_types t0 on t0.doc_entry_group_id = d.doc_entry_group_id and t0.entry_type_id = d.entry_type_id
    join doc_entry_groups g on g.doc_entry_group_id = d.doc_entry_group_id
    join doc_types dt on dt.doc_type_id = g.doc_type_id
    join bill_entry_types et on et.bill_entry_type_id = d.entry_type_id
   where cc.client_id = )") + kClient + R"(
     and o.bill_entry_id is null and o.oper_dt >= '2026-03-01' and o.oper_dt < '2026-04-01'),
docs as (
  insert into bills (client_id, contract_id, service_group_id, service_group_ids, doc_type_id, begin_date, end_date,
                     bill_date, bill_base, currency, total_sum, nds_sum)
  select )" + kClient + R"(, sg.contract_id, c.service_group_id, c.service_group_id::text, c.doc_type_id, '2026-03-01',
         '2026-03-31', '2026-04-01', min(c.base), min(c.currency), sum(c.amount), round(sum(c.amount) * 20 / 120, 2)
    from charges c join service_groups sg on sg.service_group_id = c.service_group_id
   group by sg.contract_id, c.service_group_id, c.doc_type_id
  returning bill_id, service_group_id, doc_type_id, total_sum),
lines as (
  insert into doc_entries (service_group_id, doc_type_id, entry_dt, amount, name, bill_id, entry_type_id, sort_order,
                           value_name, value_sum, nds_sum)
  select c.service_group_id, c.doc_type_id, '2026-03-31', sum(c.amount), min(c.entry_name), d.bill_id, c.entry_type_id,
         min(c.sort_order), min(c.value_name), count(*), round(sum(c.amount) * 20 / 120, 2)
    from charges c join docs d on d.service_group_id = c.service_group_id and d.doc_type_id = c.doc_type_id
   group by c.service_group_id, c.doc_type_id, d.bill_id, c.entry_type_id
  returning doc_entry_id, bill_id, service_group_id, doc_type_id, entry_type_id),
logged as (
  insert into event_log_bills (job_id, bill_id, event_level, description)
  select 0, d.bill_id, '0', format('Создан документ "%s" на сумму %s', t.name, d.total_sum)
    from docs d join doc_types t on t.doc_type_id = d.doc_type_id)
update soper o set bill_entry_id = l.doc_entry_id, bill_id = l.bill_id
  from charges c join lines l on l.service_group_id = c.service_group_id and l.doc_type_id = c.doc_type_id
                              and l.entry_type_id = c.entry_type_id
 where o.soper_id = c.soper_id)";

const std::string kMade = std::string("select count(*) from bills where client_id = ") + kClient;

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
    if (Scalar(c.get(), "select count(*) from service_groups where service_group_id between 910000001 and 910000200")
        != kGroupCount) {
        std::fprintf(stderr, "bills_making_bench: generating %d service groups with %d charges...\n", kGroups, 6 * kGroups);
        Exec(c.get(), "begin");
        Exec(c.get(), "set role brovix_owner");
        Exec(c.get(), std::string(R"(
insert into currencies (currency, name) values ('RUB', 'Рубль') on conflict do nothing;
insert into service_classes (service_class, name) values ('T', 'Телефония') on conflict do nothing;
insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing;
insert into service_types (service_type_id, name, service_class)
select 910000000 + g, 'Услуга ' || g, 'T' from generate_series(1, 3) g;
insert into clients (client_id, code, name) values (910000001, 'BILL-1', 'Счетов');
insert into client_contracts (contract_id, client_id, ident, begin_dt) values (910000001, 910000001, 'Д-БЕНЧ', '2026-01-01');
insert into service_groups (service_group_id, contract_id, name, begin_dt, service_class)
select 910000000 + g, 910000001, 'Группа ' || g, '2026-01-01', 'T' from generate_series(1, )") + kGroupCount + R"() g;
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency)
select 910000000 + g * 10 + t, 910000000 + g, 910000000 + t, '2026-01-01', 'RUB'
  from generate_series(1, )" + kGroupCount + R"() g, generate_series(1, 3) t;
insert into soper (service_id, oper_dt, oper_kind, amount)
select s.service_id, timestamp '2026-03-01' + k * interval '10 days', 'M', 100 + (s.service_id % 97) / 100.0
  from services s, generate_series(0, 1) k where s.service_group_id between 910000001 and 910000200;
insert into doc_types (doc_type_id, name) select 910000000 + t, 'Документ ' || t from generate_series(1, 3) t;
insert into bill_entry_types (bill_entry_type_id, name) select 910000000 + t, 'Статья ' || t from generate_series(1, 3) t;
insert into doc_entry_groups (doc_entry_group_id, doc_type_id) select 910000000 + t, 910000000 + t from generate_series(1, 3) t;
insert into doc_entry_types (doc_entry_group_id, entry_type_id, sort_order)
select 910000000 + t, 910000000 + t, 1 from generate_series(1, 3) t;
insert into doc_entry_type_details (doc_entry_group_id, entry_type_id, service_type_id)
select 910000000 + t, 910000000 + t, 910000000 + t from generate_series(1, 3) t;
)");
        Exec(c.get(), "reset role");
        Exec(c.get(), "commit");
        // Vacuumed as well: an autovacuum of the new rows would otherwise come in the middle of
        // the repetitions and change the pages they read.
        Exec(c.get(), "vacuum analyze");
    }
    // Kept for the next run: it finds the data and skips generating.
    bvxbench::MarkGenerated(Host, kBenchDb);
    state = 1;
    return true;
}

void Run(benchmark::State &State, const std::string &Work, bool ASecondRun)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    PGPtr c = Connect(host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    // The session's tables, made at connect as the programs' connections make them.
    Exec(c.get(), "call brovix.bvx_create_temp_tables()");
    std::string made, again;
    for (auto _ : State) {
        Exec(c.get(), "begin");
        Exec(c.get(), Work);
        made = Scalar(c.get(), kMade);
        if (ASecondRun) {
            // Outside the measure: the second run must find nothing left to bill.
            State.PauseTiming();
            Exec(c.get(), Work);
            again = Scalar(c.get(), kMade);
            State.ResumeTiming();
        }
        Exec(c.get(), "rollback");
        if (made != kDocuments || (ASecondRun && again != made)) {
            State.SkipWithError(("made " + made + ", after a second run " + again).c_str());
            return;
        }
    }
    State.counters["documents"] = std::stod(made);
}

void BM_BillsMaking_Routine(benchmark::State &State) { Run(State, kRoutine, true); }
void BM_BillsMaking_SetBasedSql(benchmark::State &State) { Run(State, kSetBased, false); }

} // namespace

BENCHMARK(BM_BillsMaking_Routine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BillsMaking_SetBasedSql)->Unit(benchmark::kMillisecond)->UseRealTime();

BVX_BENCH_GOAL("bills of a month, 200 groups x 3 types (50 quick)", "BM_BillsMaking_Routine", "BM_BillsMaking_SetBasedSql",
               "hand-written set SQL: one insert per table of the same documents, lines, log and charge marks", 2.0);
