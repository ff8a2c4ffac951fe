// Work on whole tariff plans, each against the same work written by hand in plain SQL (goal: at
// most 2 times its time):
//  * the mass change of costs (bvx_tariff.change_cost, +10 % from a date) of 100 plans × 10,000
//    rows (4 plans in the quick run) in one transaction, against one select of the rows in
//    force, one UPDATE closing them and one INSERT … SELECT of the new rows;
//  * the rows for export of half the plans over 200,000 destination codes (10,000 in the quick
//    run; bvx_fpc.make_tt_fpcs_by_tp and its select), against one query joining the rows with
//    their zones' codes.
// Each run is rolled back. The database is made once (bvx_tariff_ops_bench from BROVIX_BENCH_DB)
// and kept.
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"

#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

namespace {

const char *kBenchDb = "bvx_tariff_ops_bench";

using bvxbench::Connect;
using bvxbench::Exec;
using bvxbench::PGPtr;
using bvxbench::Scalar;

// Plans 1..100 of 1,000 zones × 10 quarters each (1,000,000 rows); zones of scheme 1 hold
// 200 codes each (200,000). Codes and rows are numbered above the demo's own. The made rows are
// no one's changes: they leave no change history (a million tariff rows would write twenty
// million lines of it).
long Plans() { return bvxbench::Sized(4L, 100L); }
long CodesPerZone() { return bvxbench::Sized(10L, 200L); }

// The generator with the run's sizes put in for :plans and :codes.
std::string Sized(std::string Sql)
{
    for (const auto &[k, v] : {std::pair<std::string, long>{":plans", Plans()}, {":codes", CodesPerZone() * 1000}})
        for (size_t at; (at = Sql.find(k)) != std::string::npos;)
            Sql.replace(at, k.size(), std::to_string(v));
    return Sql;
}

const char *kGenerate = R"(
alter table phone_codes disable trigger phone_codes_lg;
alter table phone_codes disable trigger phone_codes_lg_ins;
alter table tariff_tables disable trigger tariff_tables_lg;
insert into service_classes (service_class, name) values ('T', 'Телефония') on conflict do nothing;
insert into currencies (currency, name) values ('RUB', 'Рубль') on conflict do nothing;
insert into zone_groups (zone_group_id, name) values (1, 'Бенч');
insert into zones (zone_id, zone_group_id, zone_name) select z, 1, 'Зона ' || z from generate_series(1, 1000) z;
insert into phone_codes (phone_code_id, full_phone_code, phone_code_name)
select 1000000 + g, '7' || lpad(g::text, 7, '0'), 'Код ' || g from generate_series(1, :codes) g;
insert into zones_phone_codes (phone_code_id, zone_id) select 1000000 + g, 1 + g % 1000 from generate_series(1, :codes) g;
insert into day_groups (day_group_id, name, weekdays) values (1, 'Все', 127);
insert into tariff_plans (tariff_plan_id, name, currency, service_class, zone_group_id, tariff_units_qty, begin_dt, is_active)
select p, 'План ' || p, 'RUB', 'T', 1, 60, '2020-01-01', 1 from generate_series(1, :plans) p;
-- The rows' derived readings are written by the insert itself, as the row trigger would work
-- them out for a row without codes, masks or values: the trigger runs its statements row by row
-- (the most of the generation), and the stamps and the re-rating marks have nothing to do here.
set local session_replication_role = replica;
insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, day_group_id, start_dt, end_dt, time_start, time_end,
                           qty_units, is_active, tt_period, tt_week_minutes, tt_val_range, tt_code_scope, tt_mask_key)
select 1000000 + row_number() over (), p, z, 1, s, e, '0000', '2400', round((0.5 + random())::numeric, 4), 1,
       tsrange(s, e, '[)'), w.m, numrange(null, null), '{[0,1)}', ''
  from generate_series(1, :plans) p, generate_series(1, 1000) z, generate_series(0, 9) q,
       lateral (select timestamp '2024-01-01' + q * interval '3 months' s,
                       case when q < 9 then timestamp '2024-01-01' + (q + 1) * interval '3 months' end e) d,
       (select bvx_tariff.week_minutes(g.weekdays, bvx_tariff.band_minute('0000'), bvx_tariff.band_minute('2400')) m
          from day_groups g where g.day_group_id = 1) w;
set local session_replication_role = origin;
select setval('tariff_tables_seq', 3000000);
alter table phone_codes enable trigger phone_codes_lg;
alter table phone_codes enable trigger phone_codes_lg_ins;
alter table tariff_tables enable trigger tariff_tables_lg;
analyze;
)";

bool Prepare(QString &Host)
{
    static int state = 0;
    QString db;
    if (!bvxbench::Target(Host, db))
        return false;
    if (state)
        return state > 0;
    state = -1;
    PGPtr c = bvxbench::BenchDatabase(Host, db, kBenchDb);
    if (Scalar(c.get(), "select count(*) from tariff_tables where tariff_plan_id <= 100") != std::to_string(Plans() * 10000)) {
        std::fprintf(stderr, "tariff_plan_ops_bench: generating %ld plans × 10,000 rows and %ld codes...\n", Plans(),
                     CodesPerZone() * 1000);
        Exec(c.get(), "begin");
        Exec(c.get(), Sized(kGenerate));
        // The readings written by hand must be the trigger's own.
        const std::string off = Scalar(c.get(), "select count(*) from (select * from tariff_tables where tariff_plan_id <= 100 "
                                                "order by tariff_table_id limit 2000) t "
                                                "where bvx_tariff.tariff_tables_derived(t) is distinct from t");
        if (off != "0")
            throw std::runtime_error("tariff_plan_ops_bench: generated rows' readings differ from the trigger's: " + off);
        Exec(c.get(), "commit");
    }
    bvxbench::MarkGenerated(Host, kBenchDb);
    state = 1;
    return true;
}

PGPtr Session(const QString &Host)
{
    PGPtr c = Connect(Host, QString::fromLatin1(kBenchDb));
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    Exec(c.get(), "call brovix.bvx_create_temp_tables()");
    return c;
}

double Timed(PGconn *C, const std::string &Sql)
{
    Exec(C, "begin");
    const auto t0 = std::chrono::steady_clock::now();
    Exec(C, Sql);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    Exec(C, "rollback");
    return s;
}

const char *kRoutineCost = "delete from tariff_plans_temp; delete from zones_temp; "
                           "insert into tariff_plans_temp (tariff_plan_id, cause) select p, 0 from generate_series(1, :plans) p; "
                           "select bvx_tariff.change_cost(10, 0, null, null, null, '2026-02-15', 4);";
const char *kHandCost =
    "create temp table hand_rows on commit drop as select t.tariff_table_id, t.end_dt from tariff_tables t "
    " where t.tariff_plan_id between 1 and :plans and t.start_dt <= '2026-02-15' "
    "   and (t.end_dt is null or t.end_dt > '2026-02-15'); "
    "update tariff_tables t set end_dt = '2026-02-15' from hand_rows h where t.tariff_table_id = h.tariff_table_id; "
    "insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, day_group_id, start_dt, end_dt, time_start, "
    "                           time_end, qty_units, is_active) "
    "select nextval('tariff_tables_seq'), t.tariff_plan_id, t.zone_id, t.day_group_id, '2026-02-15', h.end_dt, "
    "       t.time_start, t.time_end, round(t.qty_units * 1.1, 4), t.is_active "
    "  from hand_rows h join tariff_tables t on t.tariff_table_id = h.tariff_table_id;";

const char *kRoutineExport = "delete from tariff_plans_tmp; insert into tariff_plans_tmp select generate_series(1, :plans / 2); "
                             "call bvx_fpc.make_tt_fpcs_by_tp('2026-01-01', '2026-12-31', 1); "
                             "select count(*), sum(length(fpcs)) from bvx_fpc.tt_fpcs_rows();";
const char *kHandExport =
    "select count(*), sum(length(fpcs)) from ("
    "  select tt.tariff_table_id, string_agg(pc.full_phone_code, ', ' order by pc.full_phone_code) as fpcs "
    "    from tariff_tables tt join tariff_plans tp on tp.tariff_plan_id = tt.tariff_plan_id "
    "    join zones z on z.zone_id = tt.zone_id "
    "    join zones_phone_codes zpc on zpc.zone_id = tt.zone_id join phone_codes pc on pc.phone_code_id = zpc.phone_code_id "
    "   where tt.tariff_plan_id between 1 and :plans / 2 and tt.tt_period && tsrange('2026-01-01', '2027-01-01') "
    "   group by tt.tariff_table_id, tp.name, z.zone_name) x;";

void Compare(benchmark::State &state, const char *Name, const std::string &Routine, const std::string &Hand)
{
    QString host;
    if (!Prepare(host)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST not set");
        return;
    }
    // One session for every repetition: a new one would pay its first call's compiling and
    // catalog reads in the timed run.
    static PGPtr session = Session(host);
    PGconn *const conn = session.get();
    double routine = 0, hand = 0;
    // One untimed run of each first, so that the one timed first does not pay alone for reading
    // the tables into the cache and the session's first calls; once a process, the repetitions
    // after it find them there.
    static std::set<std::string> warmed;
    if (warmed.insert(Name).second) {
        Timed(conn, Routine);
        Timed(conn, Hand);
    }
    for (auto _ : state) {
        routine = Timed(conn, Routine);
        hand = Timed(conn, Hand);
        state.SetIterationTime(routine);
    }
    const double ratio = hand > 0 ? routine / hand : 0;
    std::fprintf(stderr, "tariff_plan_ops_bench: %s %.2f s, by hand %.2f s, ratio %.2f (goal <= 2: %s)\n", Name,
                 routine, hand, ratio, ratio <= 2 ? "met" : "NOT met");
    state.counters["ratio"] = ratio;
    state.counters["goal"] = 2;
}

void BM_TariffChangeCost(benchmark::State &state)
{
    Compare(state, "mass cost change", Sized(kRoutineCost), Sized(kHandCost));
}
BENCHMARK(BM_TariffChangeCost)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void BM_TariffExport(benchmark::State &state)
{
    Compare(state, "export", Sized(kRoutineExport), Sized(kHandExport));
}
BENCHMARK(BM_TariffExport)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

} // namespace

BVX_BENCH_OWN_GOAL("mass cost change of whole plans", "BM_TariffChangeCost",
                   "plain SQL: the rows in force selected, one UPDATE closing them, one INSERT ... SELECT of the new", 2);
BVX_BENCH_OWN_GOAL("tariff export of half the plans with their codes", "BM_TariffExport",
                   "one query joining the plans' rows with their zones' codes, aggregated per row", 2);
