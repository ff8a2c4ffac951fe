// The periodic charges of March 2026 for 100,000 services (20,000 in the quick run) on 50 monthly
// charge plans, against the
// same charges inserted by hand with one INSERT ... SELECT:
//  * the recalculation job's routine (one queued request for all services), goal 2x;
//  * the month's charge routine itself, bvx_periodic.create_month_charges, timed in turn with the
//    hand-written insert in the same case (the order swapped each round), goal 1.5x as the median
//    of the rounds' ratios.
// Each run is rolled back and the table vacuumed before the next. Outside the measure, in a
// routine's first run, it runs a second time and must add nothing; the month routine's charges
// must also be the hand-written ones, service by service. Some services start or end inside the month, some are locked for part of it or the
// whole month, some plans charge no part and some groups change their plan in March; 97,000
// services are charged. The rows live in a database of their own (bvx_periodic_bench, made from
// BROVIX_BENCH_DB).
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const char *kBenchDb = "bvx_periodic_bench";

long Services() { return bvxbench::Sized(20000L, 100000L); }
// Charged: all but those of n % 100 = 33, 61 and 91.
const std::string kCharges = std::to_string(Services() / 100 * 97);

using bvxbench::Connect;
using bvxbench::Exec;
using bvxbench::PGPtr;
using bvxbench::Scalar;
using bvxbench::Value;

const std::string kRecalcJob = R"(
insert into jt_rperiodic_services (date_from, date_to, oper_type) values ('2026-03-01', '2026-03-31', 'C');
call bvx_periodic.recalc_services(0, null))";

const std::string kMonthRoutine = "select bvx_periodic.create_month_charges(timestamp '2026-03-01', null, null)";

// By hand, as spans of dates instead of day by day: each plan of a group holds from its first
// day to the day before the group's next plan (the plans have no end); a service's charge is the
// sum over the plans of its days in force under each, less the days a lock covers whole (its
// locks do not overlap), at the plan's price, as a share of the month's 31 days. A plan that
// charges no part, in force on the service's first day of the month, charges the whole month.
// The dates are pg_catalog's: the schemas' path puts orafce's date, a timestamp, first.
const std::string kByHand = R"(
with seg as (
  select p.charge_plan_group_id grp, p.qty_sum q, p.can_charge_partly partly, p.begin_dt::pg_catalog.date sb,
         coalesce(lead(p.begin_dt::pg_catalog.date) over (partition by p.charge_plan_group_id order by p.begin_dt) - 1,
                  '2026-03-31'::pg_catalog.date) se
    from charge_plans p),
sv as (
  select s.service_id, s.table_id grp, coalesce(s.qty, 1) * s.price_cft k,
         greatest('2026-03-01'::pg_catalog.date, s.begin_dt::pg_catalog.date) f,
         least('2026-03-31'::pg_catalog.date, coalesce(s.end_dt::pg_catalog.date, '2026-03-31')) t
    from services s
    join service_types st on st.service_type_id = s.service_type_id
    join accounting_types a on a.accounting_type = st.accounting_type and upper(a.table_name) = 'CHARGE_PLANS'
    join charge_plan_groups g on g.charge_plan_group_id = s.table_id and g.period = 'MM' and g.stat_type is null
   where s.is_active = 1 and s.begin_dt < '2026-04-01' and (s.end_dt is null or s.end_dt >= '2026-03-01')),
part as (
  select v.service_id, v.k, v.f, sg.q, sg.partly, sg.sb, greatest(v.f, sg.sb) a, least(v.t, sg.se) b
    from sv v join seg sg on sg.grp = v.grp and sg.sb <= v.t and sg.se >= v.f),
free as (
  select p.*, p.b - p.a + 1
              - coalesce((select sum(greatest(0, least(p.b, coalesce((l.end_dt + interval '1 second')::pg_catalog.date - 1, p.b))
                                                 - greatest(p.a, (l.begin_dt + interval '1 day' - interval '1 second')::pg_catalog.date) + 1))
                            from locked_services l where l.service_id = p.service_id), 0) days
    from part p)
select service_id,
       round(case when min(partly) filter (where sb <= f) = 0 then min(q) filter (where sb <= f) * k
                  else k * sum(q * days) / 31 end, 2) amount
  from free
 group by service_id, k
having bool_or(sb <= f) and sum(days) > 0)";

const std::string kHandWritten = "insert into soper (service_id, oper_dt, oper_kind, date_from, date_to, amount) "
                                 "select h.service_id, '2026-03-01', 'P', '2026-03-01', '2026-03-31', h.amount from ("
                                 + kByHand + ") h "
                                 "on conflict (service_id, date_from) where oper_kind = 'P' and storno_of is null "
                                 "and storned_by is null do nothing";

const std::string kChargedRows = "from soper where oper_kind = 'P' and date_from = '2026-03-01' "
                                 "and service_id between 920000001 and 920100000";
const std::string kCharged = "select count(*) " + kChargedRows;

// The routine's charges that differ from the hand-written ones, or are missing on either side.
const std::string kDiffering = "select count(*) from (select service_id, amount from soper where oper_kind = 'P' "
                               "and date_from = '2026-03-01' and service_id between 920000001 and 920100000) o "
                               "full join (" + kByHand + ") h on h.service_id = o.service_id "
                               "where o.amount is distinct from h.amount";

// A few charges worked out by hand, as "n=amount" of service 920000000 + n; 33 (starts in April),
// 61 (ended in February) and 91 (locked all month) have none. 7: 108.25 x 20/31; 9: a plan that
// charges no part, whole; 10: 111.25 x 21/31 from the 11th; 17: 118.25 x 21/31, the 21st not
// locked whole; 40: the new plan 241.5 x 21/31; 44: (245.5 x 19 + 250.35 x 12)/31; 53: 104.25 x
// 21/31 (9 days locked, then 1); 71: 122.25 x 17/31; 99: the plan of the 15th, whole.
const std::string kSpotCharges = "select string_agg(service_id - 920000000 || '=' || amount, ' ' order by service_id) "
                                 "from soper where oper_kind = 'P' and date_from = '2026-03-01' and service_id in "
                                 "(920000007, 920000009, 920000010, 920000017, 920000033, 920000040, 920000044, "
                                 "920000053, 920000061, 920000071, 920000091, 920000099)";
const char *kSpotAmounts = "7=69.84 9=110.25 10=75.36 17=80.10 40=163.60 44=247.38 53=70.62 71=67.04 99=300.75";

// The data's shape as one line, so that a database made by an older generation is told apart.
const std::string kShape = "select concat_ws('/', count(*), count(s.end_dt), "
                           "(select count(*) from locked_services l where l.service_id between 920000001 and 920100000), "
                           "(select count(*) from charge_plans p where p.charge_plan_id between 920000001 and 920001000)) "
                           "from services s where s.service_id between 920000001 and 920100000";

// Service n (1..100,000) is on plan group 1 + n % 50. By n % 100: 7 locked from the 21st on, 17
// from the 21st at 10:00 (the 22nd is its first locked day), 53 locked from the 5th at 10:00 to
// the 14th and on the 25th, 91 locked since February, 33 starts in April, 61 ended in February,
// 71 ends on the 17th, 99 starts on the 31st; every tenth starts on the 11th. Groups 10, 20, ...
// charge no part; groups 41-50 have a new plan from March 1st, group 45 another from the 20th,
// group 50 another from the 15th.
const char *kGenerate = R"(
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
insert into charge_plans (charge_plan_id, charge_plan_group_id, begin_dt, qty_sum, currency, can_charge_partly)
select 920000000 + g, 920000000 + g, '2026-01-01', 100 + g + 0.25, 'RUB', case when g % 10 = 0 then 0 else 1 end
  from generate_series(1, 50) g;
insert into charge_plans (charge_plan_id, charge_plan_group_id, begin_dt, qty_sum, currency, can_charge_partly)
select 920000100 + g, 920000000 + g, '2026-03-01', 200 + g + 0.5, 'RUB', case when g % 10 = 0 then 0 else 1 end
  from generate_series(41, 50) g;
insert into charge_plans (charge_plan_id, charge_plan_group_id, begin_dt, qty_sum, currency, can_charge_partly)
values (920000200, 920000050, '2026-03-15', 300.75, 'RUB', 0), (920000201, 920000045, '2026-03-20', 250.35, 'RUB', 1);
insert into services (service_id, service_group_id, service_type_id, begin_dt, end_dt, currency, table_id)
select 920000000 + n, 920000001 + n % 1000, 920000001,
       case when n % 100 = 33 then timestamp '2026-04-02' when n % 100 = 99 then timestamp '2026-03-31 18:00'
            when n % 10 = 0 then timestamp '2026-03-11' else timestamp '2026-01-01' end,
       case n % 100 when 61 then timestamp '2026-02-15' when 71 then timestamp '2026-03-17 15:00' end,
       'RUB', 920000001 + n % 50
  from generate_series(1, :services) n;
insert into locked_services (service_id, begin_dt, end_dt)
select 920000000 + n, timestamp '2026-03-21', null::timestamp from generate_series(7, :services, 100) n
union all
select 920000000 + n, '2026-03-21 10:00', null from generate_series(17, :services, 100) n
union all
select 920000000 + n, '2026-03-05 10:00', '2026-03-14 23:59:59' from generate_series(53, :services, 100) n
union all
select 920000000 + n, '2026-03-25', '2026-03-26 12:00' from generate_series(53, :services, 100) n
union all
select 920000000 + n, '2026-02-01', null from generate_series(91, :services, 100) n;
)";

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
    const std::string shape = Value(c.get(), kShape);
    const long n = Services();
    const std::string expected = std::to_string(n) + "/" + std::to_string(n / 50) + "/" + std::to_string(n / 20) + "/62";
    if (shape == "0/0/0/0") {
        std::fprintf(stderr, "periodic_charges_bench: generating %ld services on 50 charge plans...\n", n);
        std::string sql = kGenerate;
        for (size_t at; (at = sql.find(":services")) != std::string::npos;)
            sql.replace(at, 9, std::to_string(n));
        Exec(c.get(), "begin");
        Exec(c.get(), "set role brovix_owner");
        Exec(c.get(), sql);
        Exec(c.get(), "reset role");
        Exec(c.get(), "commit");
        // Vacuumed as well: an autovacuum of the new rows would otherwise come in the middle of
        // the repetitions and change the pages they read.
        Exec(c.get(), "vacuum analyze");
    } else if (shape != expected) {
        std::fprintf(stderr, "periodic_charges_bench: %s holds other rows (%s): drop it to have them made again\n",
                     kBenchDb, shape.c_str());
        return false;
    }
    bvxbench::MarkGenerated(Host, kBenchDb);
    state = 1;
    return true;
}

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> V)
{
    std::sort(V.begin(), V.end());
    const size_t N = V.size();
    return N == 0 ? 0 : N % 2 ? V[N / 2] : (V[N / 2 - 1] + V[N / 2]) / 2;
}

// The server's message of a failed statement, without the statement it quotes.
std::string ServerError(const std::exception &E)
{
    const std::string m = E.what();
    const size_t from = m.find("ERROR:") == std::string::npos ? 0 : m.find("ERROR:"), to = m.find('\n', from);
    return m.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// The routine's charges, made again in the same transaction outside the measure, before any
// statistics know of them: none added, none changed. A second run that has not ended within 30
// seconds (three times a first run) is a fault of its own.
std::string SecondRunAdds(PGconn *C, const std::string &Work)
{
    const std::string before = Value(C, "select count(*) || '/' || coalesce(sum(amount), 0) " + kChargedRows);
    Exec(C, "set local statement_timeout = '30s'");
    std::string returned;
    try {
        returned = Value(C, Work);
    } catch (const std::exception &E) {
        return "a second run failed: " + ServerError(E);
    }
    const std::string after = Value(C, "select count(*) || '/' || coalesce(sum(amount), 0) " + kChargedRows);
    if (after != before)
        return "after a second run the charges are " + after + " instead of " + before;
    if (!returned.empty() && returned != "0")
        return "a second run says it made " + returned;
    return {};
}

// Takes a run back: its charges rolled back and vacuumed away. The statistics hear of the rolled
// back rows before the vacuum, which then finds the table clean: sent after it, they would call
// an autovacuum of soper into a later repetition.
void TakeBack(PGconn *C)
{
    Exec(C, "rollback");
    Exec(C, "select pg_stat_force_next_flush()");
    Exec(C, "vacuum soper");
}

// The routine's case times it alone; its first run is run again outside the measure. Wrong
// charges stop the case; a second run's fault is told once the times are taken.
void Run(benchmark::State &State, const std::string &Work, bool AsRoutine)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set or the bench database is not usable");
        return;
    }
    PGPtr c = Connect(host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    Exec(c.get(), "vacuum soper");
    std::string made, again;
    std::vector<double> seconds;
    bool first = true;
    for (auto _ : State) {
        Exec(c.get(), "begin");
        const auto t0 = Clock::now();
        Exec(c.get(), Work);
        seconds.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        made = Scalar(c.get(), kCharged);
        State.PauseTiming();
        if (AsRoutine && first && made == kCharges)
            again = SecondRunAdds(c.get(), Work);
        TakeBack(c.get());
        State.ResumeTiming();
        first = false;
        if (made != kCharges) {
            State.SkipWithError(("charged " + made + " of " + kCharges).c_str());
            return;
        }
    }
    if (!again.empty()) {
        std::fprintf(stderr, "periodic_charges_bench: the recalculation job %.2f s a run\n", Median(seconds));
        State.SkipWithError(again.c_str());
        return;
    }
    State.counters["charges"] = std::stod(made);
}

void BM_PeriodicCharges_Routine(benchmark::State &State) { Run(State, kRecalcJob, true); }
void BM_PeriodicCharges_HandWrittenInsert(benchmark::State &State) { Run(State, kHandWritten, false); }


// One side of a round, timed in its transaction; the checks (the routine's, first round only),
// the rollback and the vacuum stay out of the time. Wrong charges go to Fault, a second run's
// fault to Again.
double TimedSide(PGconn *C, const std::string &Work, bool Checked, std::string &Fault, std::string &Again)
{
    Exec(C, "begin");
    const auto t0 = Clock::now();
    const std::string returned = Value(C, Work);
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    const std::string made = Value(C, kCharged);
    if (made != kCharges)
        Fault = "charged " + made + " of " + kCharges;
    else if (Checked && returned != kCharges)
        Fault = "the routine says it made " + returned + " charges of " + made;
    else if (Checked && Value(C, kSpotCharges) != kSpotAmounts)
        Fault = "charges " + Value(C, kSpotCharges) + " instead of " + kSpotAmounts;
    else if (Checked && Value(C, kDiffering) != "0")
        Fault = Value(C, kDiffering) + " charges differ from the hand-written ones";
    if (Fault.empty() && Checked)
        Again = SecondRunAdds(C, Work);
    TakeBack(C);
    return s;
}

void BM_PeriodicCharges_MonthRoutineAgainstHandInsert(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set or the bench database is not usable");
        return;
    }
    PGPtr c = Connect(host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    Exec(c.get(), "vacuum soper");
    std::vector<double> ours, theirs, ratios;
    std::string fault, again;
    for (auto _ : State) {
        const bool first = ours.empty(), routineFirst = ours.size() % 2 == 0;
        double o = 0, h = 0;
        if (!routineFirst)
            h = TimedSide(c.get(), kHandWritten, false, fault, again);
        if (fault.empty())
            o = TimedSide(c.get(), kMonthRoutine, first, fault, again);
        if (fault.empty() && routineFirst)
            h = TimedSide(c.get(), kHandWritten, false, fault, again);
        if (!fault.empty()) {
            State.SkipWithError(fault.c_str());
            return;
        }
        State.SetIterationTime(o);
        ours.push_back(o);
        theirs.push_back(h);
        ratios.push_back(h > 0 ? o / h : 0);
    }
    std::fprintf(stderr, "periodic_charges_bench: create_month_charges %.2f s, INSERT ... SELECT %.2f s, median ratio %.2fx "
                         "(goal <= 1.5x)\n", Median(ours), Median(theirs), Median(ratios));
    // The times stand, but a routine whose second run fails meets no goal.
    if (!again.empty()) {
        State.SkipWithError(again.c_str());
        return;
    }
    State.counters["routine_s"] = Median(ours);
    State.counters["by_hand_s"] = Median(theirs);
    State.counters["ratio"] = Median(ratios);
    State.counters["goal"] = 1.5;
}

} // namespace

BENCHMARK(BM_PeriodicCharges_Routine)->Unit(benchmark::kMillisecond)->Iterations(bvxbench::Sized(1, 3));
BENCHMARK(BM_PeriodicCharges_HandWrittenInsert)->Unit(benchmark::kMillisecond)->Iterations(bvxbench::Sized(1, 3));
BENCHMARK(BM_PeriodicCharges_MonthRoutineAgainstHandInsert)->Unit(benchmark::kMillisecond)->Iterations(bvxbench::Sized(2, 3))->UseManualTime();

BVX_BENCH_GOAL("periodic charges, the recalculation job", "BM_PeriodicCharges_Routine", "BM_PeriodicCharges_HandWrittenInsert",
               "one INSERT ... SELECT by hand of the same charges from spans of dates", 2.0);
BVX_BENCH_OWN_GOAL("periodic charges, the month's routine", "BM_PeriodicCharges_MonthRoutineAgainstHandInsert",
                   "one INSERT ... SELECT by hand of the same charges from spans of dates, timed in turn", 1.5);
