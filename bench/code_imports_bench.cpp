// Processing of imported files on a generated database (bvx_code_imports_bench, made from
// BROVIX_BENCH_DB): an agent's file of 200,000 destination-code lines in 2,000 zones, and an
// operator's price file of 50,000 lines with 4 codes each (200,000 codes) in 5,000 zones; 2,500
// and 625 lines in the quick run, their zones in the same proportion. Each case runs the routine
// and the set-based statements it must keep up with (the same zones, codes, links and tariff
// rows written by INSERT ... SELECT), alternately, each in a transaction that is rolled back, and
// reports both times, their ratio and the goal (3). The second-run cases process once, then
// measure a second run and count the rows it changed (the counter changed_rows, which must be 0).
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"

#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

const char *kBenchDb = "bvx_code_imports_bench";

using bvxbench::Connect;
using bvxbench::PGPtr;
using bvxbench::Scalar;

void Exec(PGconn *C, const std::string &Sql)
{
    bvxbench::Exec(C, Sql);
}

long CodeLines() { return bvxbench::Sized(2500L, 200000L); }
long PriceLines() { return bvxbench::Sized(625L, 50000L); }

// The text with the run's sizes put in: :lines and :zones of the code file, :plines and :pzones
// of the price file.
std::string Put(std::string Sql)
{
    for (const auto &[k, v] : {std::pair<std::string, long>{":lines", CodeLines()}, {":zones", CodeLines() / 100},
                               {":plines", PriceLines()}, {":pzones", PriceLines() / 10}})
        for (size_t at; (at = Sql.find(k)) != std::string::npos;)
            Sql.replace(at, k.size(), std::to_string(v));
    return Sql;
}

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
    if (Scalar(c.get(), "select count(*) from tariff_codes_file_lines where tariff_codes_file_id = 990001")
        != std::to_string(CodeLines())) {
        std::fprintf(stderr, "code_imports_bench: staging %ld code lines and %ld price lines...\n", CodeLines(),
                     PriceLines());
        Exec(c.get(), "begin");
        Exec(c.get(), "delete from tariff_codes_files where tariff_codes_file_id = 990001");
        Exec(c.get(), "delete from opc_files where opc_file_id = 990001");
        Exec(c.get(), "insert into zone_groups (zone_group_id, name, service_class) values (990001, 'Схема агента', 'T'), "
                      "(990002, 'Схема оператора', 'T') on conflict do nothing");
        Exec(c.get(), "insert into tariff_plans (tariff_plan_id, name, zone_group_id, service_class) "
                      "values (990002, 'План оператора', 990002, 'T') on conflict do nothing");
        Exec(c.get(), "insert into tariff_codes_files (tariff_codes_file_id, name, zone_group_id, actual) "
                      "values (990001, 'bench.csv', 990001, 0)");
        // Line g: code 8 || g (seven digits), zone g % (lines / 100).
        Exec(c.get(), Put("insert into tariff_codes_file_lines (tariff_codes_file_id, file_line_no, date_on, new_codes, phone_code, zone) "
                          "select 990001, g, date '2026-12-01', (8000000 + g)::text, 'Направление ' || g, 'Зона ' || (g % :zones) "
                          "from generate_series(1, :lines) g"));
        Exec(c.get(), "insert into opc_files (opc_file_id, file_name, call_type, currency, zone_group_id, tariff_plan_id, "
                      "process_options) values (990001, 'prices.csv', 'W', 'RUB', 990002, 990002, 'PC,Z,ZPC,TP')");
        // Line g: codes 9 || g || 0..3 (eight digits), zone g % (lines / 10), price the zone / 100.
        Exec(c.get(), Put("insert into opc_file_lines (opc_file_id, file_line_no, zone_name, area_name, codes, price, begin_dt) "
                          "select 990001, g, 'Зона ' || (g % :pzones), 'Направление ' || g, "
                          "(9000000 + g) * 10 || ',' || (9000000 + g) * 10 + 1 || ',' || (9000000 + g) * 10 + 2 || ',' || "
                          "(9000000 + g) * 10 + 3, (g % :pzones) / 100.0, date '2026-12-01' "
                          "from generate_series(1, :plines) g"));
        Exec(c.get(), "commit");
        Exec(c.get(), "vacuum analyze tariff_codes_file_lines");
        Exec(c.get(), "vacuum analyze opc_file_lines");
    }
    bvxbench::MarkGenerated(Host, kBenchDb);
    state = 1;
    return true;
}

using Clock = std::chrono::steady_clock;

double Seconds(PGconn *C, const std::string &Sql)
{
    const auto t0 = Clock::now();
    Exec(C, Sql);
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

PGPtr Session(QString &Host)
{
    PGPtr c = Connect(Host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    return c;
}

void Compare(benchmark::State &state, const char *Name, double Goal, const std::string &Ours, const std::string &Bare)
{
    QString host;
    if (!Prepare(host)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST is not set: no cluster to measure against");
        return;
    }
    PGPtr c = Session(host);
    const auto run = [&](const std::string &Sql) {
        Exec(c.get(), "begin");
        const double s = Seconds(c.get(), Sql);
        Exec(c.get(), "rollback");
        return s;
    };
    double ours = 0, bare = 0;
    long n = 0;
    for (auto _ : state) {
        ours += run(Ours);
        bare += run(Bare);
        ++n;
    }
    const double ratio = bare > 0 ? ours / bare : 0;
    state.counters["ours_ms"] = 1000 * ours / double(n);
    state.counters["bare_ms"] = 1000 * bare / double(n);
    state.counters["ratio"] = ratio;
    state.counters["goal"] = Goal;
    std::fprintf(stderr, "%s: %.2f ms against %.2f ms, ratio %.2f (goal %.1f)%s\n", Name, 1000 * ours / double(n),
                 1000 * bare / double(n), ratio, Goal, ratio <= Goal ? "" : " -- over the goal");
}

// Rows written by a second run: the tables' insert, update and delete counters before and after.
void SecondRun(benchmark::State &state, const char *Name, const std::string &Call)
{
    QString host;
    if (!Prepare(host)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST is not set: no cluster to measure against");
        return;
    }
    PGPtr c = Session(host);
    const std::string counters =
        "select sum(n_tup_ins + n_tup_upd + n_tup_del) from pg_stat_xact_user_tables where relname in "
        "('zones', 'phone_codes', 'zones_phone_codes', 'tariff_tables', 'tariff_codes_file_lines', 'tariff_codes_files', "
        "'tariffs_file_lines', 'opc_files', 'opc_file_lines', 'opc_file_objects', 'billing_calls')";
    double seconds = 0;
    long changed = 0, n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Exec(c.get(), "begin");
        Exec(c.get(), Call);
        const long before = std::stol(Scalar(c.get(), counters));
        state.ResumeTiming();
        seconds += Seconds(c.get(), Call);
        state.PauseTiming();
        changed += std::stol(Scalar(c.get(), counters)) - before;
        Exec(c.get(), "rollback");
        ++n;
        state.ResumeTiming();
    }
    state.counters["second_run_ms"] = 1000 * seconds / double(n);
    state.counters["changed_rows"] = double(changed);
    std::fprintf(stderr, "%s: second run %.2f ms, %ld rows changed%s\n", Name, 1000 * seconds / double(n), changed,
                 changed == 0 ? "" : " -- it should change none");
}

const char *kCodesBare =
    "insert into zones (zone_id, zone_group_id, zone_name, service_class) "
    "select nextval('zones_seq'), 990001, z, 'T' from (select distinct zone z from tariff_codes_file_lines "
    "where tariff_codes_file_id = 990001) x "
    "where not exists (select 1 from zones where zone_group_id = 990001 and zone_name = x.z);"
    "insert into phone_codes (phone_code_id, full_phone_code, phone_code, phone_code_name, zone_group_id, service_class, begin_dt) "
    "select nextval('phone_codes_seq'), new_codes, new_codes, phone_code, 990001, 'T', date_on from tariff_codes_file_lines "
    "where tariff_codes_file_id = 990001;"
    // As in the price file's reference (and in the routine): without fresh statistics of the
    // new codes the join below can loop over them for hours.
    "analyze phone_codes;"
    "insert into zones_phone_codes (phone_code_id, zone_id, service_group_id, begin_dt) "
    "select p.phone_code_id, z.zone_id, 0, l.date_on from tariff_codes_file_lines l "
    "join phone_codes p on p.zone_group_id = 990001 and p.full_phone_code = l.new_codes "
    "join zones z on z.zone_group_id = 990001 and z.zone_name = l.zone where l.tariff_codes_file_id = 990001;"
    "update tariff_codes_file_lines set process_type = 1, process_dt = localtimestamp(0) where tariff_codes_file_id = 990001";

const char *kPricesBare =
    "insert into zones (zone_id, zone_group_id, zone_name, service_class, call_type) "
    "select nextval('zones_seq'), 990002, z, 'T', 'W' from (select distinct zone_name z from opc_file_lines "
    "where opc_file_id = 990001) x "
    "where not exists (select 1 from zones where zone_group_id = 990002 and zone_name = x.z);"
    "insert into phone_codes (phone_code_id, full_phone_code, phone_code, phone_code_name, zone_group_id, service_class, "
    "call_type, begin_dt) "
    "select nextval('phone_codes_seq'), c, c, l.area_name, 990002, 'T', 'W', l.begin_dt from opc_file_lines l "
    "cross join lateral regexp_split_to_table(l.codes, ',') c where l.opc_file_id = 990001;"
    // Without fresh statistics of the 200,000 new codes the join below loops over them.
    "analyze phone_codes;"
    "insert into zones_phone_codes (phone_code_id, zone_id, service_group_id, begin_dt) "
    "select p.phone_code_id, z.zone_id, 0, l.begin_dt from opc_file_lines l "
    "cross join lateral regexp_split_to_table(l.codes, ',') c "
    "join phone_codes p on p.zone_group_id = 990002 and p.full_phone_code = c "
    "join zones z on z.zone_group_id = 990002 and z.zone_name = l.zone_name where l.opc_file_id = 990001;"
    "insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, day_group_id, start_dt, time_start, time_end, "
    "qty_units, is_active) "
    "select nextval('tariff_tables_seq'), 990002, z.zone_id, (select min(day_group_id) from day_groups where weekdays = 127), "
    "x.begin_dt, '0000', '2400', x.price, 1 "
    "from (select distinct on (zone_name) zone_name, begin_dt, price from opc_file_lines where opc_file_id = 990001 "
    "order by zone_name, begin_dt desc) x join zones z on z.zone_group_id = 990002 and z.zone_name = x.zone_name;"
    "update opc_file_lines set process_state = 'P' where opc_file_id = 990001";

void BM_CodeImports_Process(benchmark::State &state)
{
    Compare(state, "processing the code lines", 3.0, "call bvx_imp.imp_tariffs_f(990001)", kCodesBare);
}

void BM_CodeImports_SecondRunChangesNothing(benchmark::State &state)
{
    SecondRun(state, "processing the code lines again", "call bvx_imp.imp_tariffs_f(990001)");
}

void BM_PriceImports_Process(benchmark::State &state)
{
    Compare(state, "processing the price lines with four codes each", 3.0, "call bvx_import_opc.process_file(990001)",
            kPricesBare);
}

void BM_PriceImports_SecondRunChangesNothing(benchmark::State &state)
{
    SecondRun(state, "processing the price file again", "call bvx_import_opc.process_file(990001)");
}

} // namespace

// One iteration each: both sides write 200,000 codes, and the codes' change history (a row
// trigger logging 19 columns of every new code) takes most of a side's minute or more; a second
// iteration would only repeat it. The second-run cases process once untimed before they measure.
BENCHMARK(BM_CodeImports_Process)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CodeImports_SecondRunChangesNothing)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PriceImports_Process)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PriceImports_SecondRunChangesNothing)->Unit(benchmark::kMillisecond)->Iterations(1);

BVX_BENCH_OWN_GOAL("processing an agent's code file", "BM_CodeImports_Process",
                   "set SQL by hand: the same zones, codes and links by INSERT ... SELECT, the lines marked", 3);
BVX_BENCH_LIMIT("the code file processed again, rows changed", "BM_CodeImports_SecondRunChangesNothing",
                "changed_rows", "the tables' insert, update and delete counters", AtMost, 0);
BVX_BENCH_OWN_GOAL("processing an operator's price file", "BM_PriceImports_Process",
                   "set SQL by hand: the same zones, codes, links and tariff rows by INSERT ... SELECT, the lines marked",
                   3);
BVX_BENCH_LIMIT("the price file processed again, rows changed", "BM_PriceImports_SecondRunChangesNothing",
                "changed_rows", "the tables' insert, update and delete counters", AtMost, 0);
