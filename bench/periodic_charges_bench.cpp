// The periodic charges of one month for 100,000 services on 50 charge plans: the recalculation
// job's routine (one queued request for all services) against the same charges inserted by hand
// with one INSERT ... SELECT. Each iteration runs in a transaction rolled back at its end; the
// routine then runs a second time inside it, outside the measure, and must add no charge. The
// goal is 2x of the hand-written insert at most. The rows live in a database of their own
// (bvx_periodic_bench, made from BROVIX_BENCH_DB).
#include <benchmark/benchmark.h>

#include "bench_libpq.h"
#include "bench_target.h"

#include <cstdio>
#include <string>

namespace {

const char *kBenchDb = "bvx_periodic_bench";

using bvxbench::Connect;
using bvxbench::Exec;
using bvxbench::PGPtr;
using bvxbench::Scalar;

const std::string kRoutine = R"(
insert into jt_rperiodic_services (date_from, date_to, oper_type) values ('2026-03-01', '2026-03-31', 'C');
call bvx_periodic.recalc_services(0, null))";

// By hand: the plan of each service's group in force on the month's first day, prorated by the
// days in force and not locked.
const std::string kHandWritten = R"(
insert into soper (service_id, oper_dt, oper_kind, date_from, date_to, amount)
select s.service_id, '2026-03-01', 'P', '2026-03-01', '2026-03-31',
       round(p.qty_sum * coalesce(s.qty, 1) * s.price_cft
             * (select count(*) from generate_series(greatest(timestamp '2026-03-01', date_trunc('day', s.begin_dt)),
                                                     least(timestamp '2026-03-31', coalesce(date_trunc('day', s.end_dt), '2026-03-31')),
                                                     interval '1 day') d
                 where not exists (select 1 from locked_services l where l.service_id = s.service_id and l.begin_dt <= d
                                      and (l.end_dt is null or l.end_dt >= d + interval '1 day' - interval '1 second'))) / 31, 2)
  from services s
  join service_types st on st.service_type_id = s.service_type_id
  join accounting_types a on a.accounting_type = st.accounting_type and upper(a.table_name) = 'CHARGE_PLANS'
  join charge_plans p on p.charge_plan_group_id = s.table_id and p.begin_dt <= '2026-03-01'
                     and (p.end_dt is null or p.end_dt >= '2026-03-01')
 where s.begin_dt < '2026-04-01' and (s.end_dt is null or s.end_dt >= '2026-03-01')
on conflict (service_id, date_from) where oper_kind = 'P' do nothing)";

const std::string kCharged = "select count(*) from soper where oper_kind = 'P' and date_from = '2026-03-01' "
                             "and service_id between 920000001 and 920100000";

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
    if (Scalar(c.get(), "select count(*) from services where service_id between 920000001 and 920100000") != "100000") {
        std::fprintf(stderr, "periodic_charges_bench: generating 100,000 services on 50 charge plans...\n");
        Exec(c.get(), "begin");
        Exec(c.get(), "set role brovix_owner");
        Exec(c.get(), R"(
insert into currencies (currency, name) values ('RUB', 'Рубль') on conflict do nothing;
insert into service_classes (service_class, name) values ('T', 'Телефония') on conflict do nothing;
insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing;
insert into accounting_types (accounting_type, name, table_name, def_period) values ('C', 'Периодические', 'CHARGE_PLANS', 'MM')
  on conflict (accounting_type) do update set table_name = 'CHARGE_PLANS';
insert into service_types (service_type_id, name, service_class, accounting_type) values (920000001, 'Абонплата', 'T', 'C');
insert into clients (client_id, code, name) values (920000001, 'PER-1', 'Абонплат');
insert into client_contracts (contract_id, client_id, ident, begin_dt) values (920000001, 920000001, 'Д-АБ', '2026-01-01');
insert into service_groups (service_group_id, contract_id, name, begin_dt, service_class)
select 920000000 + g, 920000001, 'Группа ' || g, '2026-01-01', 'T' from generate_series(1, 1000) g;
insert into charge_plan_groups (charge_plan_group_id, name, currency, accounting_type, period)
select 920000000 + g, 'План ' || g, 'RUB', 'C', 'MM' from generate_series(1, 50) g;
insert into charge_plans (charge_plan_id, charge_plan_group_id, begin_dt, qty_sum, currency)
select 920000000 + g, 920000000 + g, '2026-01-01', 100 + g + 0.25, 'RUB' from generate_series(1, 50) g;
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency, table_id)
select 920000000 + n, 920000001 + n % 1000, 920000001,
       case when n % 10 = 0 then timestamp '2026-03-11' else timestamp '2026-01-01' end, 'RUB', 920000001 + n % 50
  from generate_series(1, 100000) n;
insert into locked_services (service_id, begin_dt, end_dt)
select 920000000 + n, '2026-03-21', null from generate_series(7, 100000, 100) n;
)");
        Exec(c.get(), "reset role");
        Exec(c.get(), "commit");
        Exec(c.get(), "analyze");
    }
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
    std::string made, again;
    for (auto _ : State) {
        Exec(c.get(), "begin");
        Exec(c.get(), Work);
        made = Scalar(c.get(), kCharged);
        if (ASecondRun) {
            // Outside the measure: a second run adds nothing.
            State.PauseTiming();
            Exec(c.get(), Work);
            again = Scalar(c.get(), kCharged);
            State.ResumeTiming();
        }
        Exec(c.get(), "rollback");
        if (made != "100000" || (ASecondRun && again != made)) {
            State.SkipWithError(("charged " + made + ", after a second run " + again).c_str());
            return;
        }
    }
    State.counters["charges"] = std::stod(made);
}

void BM_PeriodicCharges_Routine(benchmark::State &State) { Run(State, kRoutine, true); }
void BM_PeriodicCharges_HandWrittenInsert(benchmark::State &State) { Run(State, kHandWritten, false); }

} // namespace

BENCHMARK(BM_PeriodicCharges_Routine)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PeriodicCharges_HandWrittenInsert)->Unit(benchmark::kMillisecond)->Iterations(3);
