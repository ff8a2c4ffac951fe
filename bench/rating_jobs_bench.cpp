// The rating jobs on a generated database (bvx_rating_bench, made from BROVIX_BENCH_DB with the
// demo data): 10,000 resources of one source, each with a service of its own, rated by 50 plans
// over 5,000 destination codes.
//  * BILLING of 1,000,000 staged calls in one session: records per second against 50,000.
//  * REBILL of 100,000 calls after a change of every plan's prices, and UNKNOWN of 100,000
//    records whose resources were missing: each against 20,000 records per second.
//  Each run checks that a second run changes no row and that the rated costs add up to the
//  statistics, and is rolled back, so that the database stays as generated.
//  * Loading a file of 1,000,000 lines (COPY of the lines and the loader) against a COPY of the
//    same file into a plain table of its fields (goal: within 2 times).
#include <benchmark/benchmark.h>

#include "bench_libpq.h"
#include "bench_target.h"

#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

const char *kBenchDb = "bvx_rating_bench";

using namespace bvxbench;

const char *kGenerate = R"(
set session_replication_role = replica;
insert into protocols (protocol, name, service_class, file_format, delimiter) values ('B', 'Бенч', 'T', 'D', ';');
insert into protocol_fields (protocol, field_code, col_no) values
  ('B', 'wire', 1), ('B', 'phone', 2), ('B', 'call_dt', 3), ('B', 'value', 4), ('B', 'call_type', 5);
insert into sources (source_id, name, service_class, protocol, source) values (95501, 'Бенч', 'T', 'B', 'bench');
insert into zone_groups (zone_group_id, name) values (95501, 'Бенч');
insert into zones (zone_id, zone_group_id, zone_name) select 95500 + z, 95501, 'Зона ' || z from generate_series(1, 50) z;
insert into phone_codes (phone_code_id, full_phone_code, phone_code_name)
select 9550000 + g, '89' || lpad(g::text, 4, '0'), 'Код ' || g from generate_series(0, 4999) g;
insert into zones_phone_codes (phone_code_id, zone_id, zone_group_id)
select 9550000 + g, 95501 + g % 50, 95501 from generate_series(0, 4999) g;
insert into day_groups (day_group_id, name, weekdays) values (95501, 'Все дни бенча', 127);
insert into tariff_plans (tariff_plan_id, name, currency, service_class, zone_group_id, tariff_units_qty, round_len,
                          begin_dt, is_active)
select 95500 + p, 'Бенч ' || p, 'RUB', 'T', 95501, 60, 2, '2020-01-01', 1 from generate_series(1, 50) p;
insert into tariff_plan_groups (tariff_plan_group_id, name, currency, service_class)
select 95500 + p, 'Бенч ' || p, 'RUB', 'T' from generate_series(1, 50) p;
insert into tariff_groups (tariff_plan_group_id, tariff_plan_id, begin_dt)
select 95500 + p, 95500 + p, '2020-01-01' from generate_series(1, 50) p;
insert into service_types (service_type_id, name, accounting_type, service_class) values (95501, 'Бенч', 'T', 'T');
insert into service_groups (service_group_id, contract_id, name, service_class, begin_dt)
select 9550000 + i, (select min(contract_id) from client_contracts), 'Бенч ' || i, 'T', '2020-01-01'
  from generate_series(1, 10000) i;
insert into services (service_id, service_group_id, service_type_id, begin_dt, table_id, currency)
select 9550000 + i, 9550000 + i, 95501, '2020-01-01', 95501 + i % 50, 'RUB' from generate_series(1, 10000) i;
insert into client_wires (service_group_id, name, source_id, wire_type, begin_dt, state_id)
select 9550000 + i, '49580' || lpad(i::text, 5, '0'), 95501, 'P', '2020-01-01', 'A' from generate_series(1, 10000) i;
set session_replication_role = origin;
-- The rows' triggers derive the ranges the rating matches on.
insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, day_group_id, start_dt, time_start, time_end,
                           qty_units, is_active)
select 9550000 + p * 100 + z, 95500 + p, 95500 + z, 95501, '2020-01-01', '0000', '2400', 1 + (p + z) / 100.0, 1
  from generate_series(1, 50) p, generate_series(1, 50) z;
call bvx_billing.ensure_months('billing_calls', '2026-01-01', '2026-03-31');
call bvx_billing.ensure_months('unknown_calls', '2026-01-01', '2026-03-31');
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
    PGPtr c = BenchDatabase(Host, db, kBenchDb);
    if (Value(c.get(), "select count(*) from sources where source_id = 95501") != "1") {
        std::fprintf(stderr, "rating_jobs_bench: generating 10,000 resources, 50 plans and 5,000 codes...\n");
        Exec(c.get(), "begin");
        Exec(c.get(), kGenerate);
        Exec(c.get(), "commit");
    }
    state = 1;
    return true;
}

// n staged calls over the bench's resources (wire prefix 49580) or over missing ones (49590),
// spread over the first quarter of 2026.
std::string Staged(long n, const char *prefix)
{
    return "insert into staged_calls (source_id, service_class, wire, phone, call_dt, value, call_type) "
           "select 95501, 'T', '" + std::string(prefix) + "' || lpad((1 + g % 10000)::text, 5, '0'), "
           "'89' || lpad(((g * 7919) % 5000)::text, 4, '0') || lpad((g % 100000)::text, 5, '0'), "
           "timestamp '2026-01-01' + ((g * 104729) % 7776000) * interval '1 second', 1 + g % 600, 'L' "
           "from generate_series(1::bigint, " + std::to_string(n) + ") g";
}

// "" when the bench source's rated costs equal the statistics of its services, else both sums.
std::string StatMismatch(PGconn *C)
{
    return Value(C, "select case when a is not distinct from b then '' else a || ' <> ' || b end from "
                     "(select (select coalesce(sum(cost), 0) from billing_calls where source_id = 95501)::text a, "
                     "(select coalesce(sum(cost_sum), 0) from billing_stat where service_id between 9550001 and "
                     "9560000)::text b) x");
}

double Timed(PGconn *C, const std::string &Sql, std::string *result = nullptr)
{
    const auto t0 = std::chrono::steady_clock::now();
    const std::string r = Value(C, Sql);
    if (result)
        *result = r;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void Report(benchmark::State &state, const char *what, long n, double seconds, double goal, const std::string &again,
            const std::string &mismatch)
{
    const double perSecond = seconds > 0 ? double(n) / seconds : 0;
    std::fprintf(stderr, "rating_jobs_bench: %s %.0f records/s (goal >= %.0f: %s); changed by a second run: %s; "
                         "costs against statistics: %s\n",
                 what, perSecond, goal, perSecond >= goal ? "met" : "NOT met", again.c_str(),
                 mismatch.empty() ? "equal" : mismatch.c_str());
    state.counters["records_per_s"] = perSecond;
    if (again != "0" || !mismatch.empty())
        state.SkipWithError("a second run changed rows or the costs do not add up");
}

void BM_RatingBillingMillion(benchmark::State &state)
{
    QString host;
    if (!Prepare(host)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST not set");
        return;
    }
    PGPtr c = Connect(host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    double seconds = 0;
    std::string again, mismatch;
    for (auto _ : state) {
        Exec(c.get(), "begin");
        Exec(c.get(), Staged(1000000, "49580"));
        Exec(c.get(), "analyze staged_calls");
        // The job itself, in its batches of 500,000.
        seconds = Timed(c.get(), "call bvx_billing.run_billing('T', 'BILLING', 0)");
        state.SetIterationTime(seconds);
        again = Value(c.get(), "select bvx_billing.rate_staged('T', 2000000)");
        mismatch = StatMismatch(c.get());
        if (Value(c.get(), "select count(*) from billing_calls where source_id = 95501") != "1000000")
            mismatch += " (not every call was priced)";
        Exec(c.get(), "rollback");
    }
    Report(state, "BILLING of 1,000,000", 1000000, seconds, 50000, again, mismatch);
}
BENCHMARK(BM_RatingBillingMillion)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void BM_RatingRebill100k(benchmark::State &state)
{
    QString host;
    if (!Prepare(host)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST not set");
        return;
    }
    PGPtr c = Connect(host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    double seconds = 0;
    std::string again, mismatch;
    for (auto _ : state) {
        Exec(c.get(), "begin");
        Exec(c.get(), Staged(100000, "49580"));
        Value(c.get(), "select bvx_billing.rate_staged('T', 200000)");
        Exec(c.get(), "update tariff_tables set qty_units = qty_units + 0.10 where tariff_plan_id between 95501 and 95550");
        Exec(c.get(), "update billing_calls set need_rebill = 1 where source_id = 95501");
        Exec(c.get(), "analyze billing_calls");
        seconds = Timed(c.get(), "select bvx_billing.rebill('T')", &again);
        if (again != "100000")
            mismatch = " (rebilled " + again + ")";
        state.SetIterationTime(seconds);
        again = Value(c.get(), "select bvx_billing.rebill('T')");
        mismatch += StatMismatch(c.get());
        Exec(c.get(), "rollback");
    }
    Report(state, "REBILL of 100,000", 100000, seconds, 20000, again, mismatch);
}
BENCHMARK(BM_RatingRebill100k)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void BM_RatingUnknown100k(benchmark::State &state)
{
    QString host;
    if (!Prepare(host)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST not set");
        return;
    }
    PGPtr c = Connect(host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    double seconds = 0;
    std::string again, mismatch;
    for (auto _ : state) {
        Exec(c.get(), "begin");
        Exec(c.get(), Staged(100000, "49590"));
        Value(c.get(), "select bvx_billing.rate_staged('T', 200000)");
        // The missing resources arrive; the records are sent back.
        Exec(c.get(), "insert into client_wires (service_group_id, name, source_id, wire_type, begin_dt, state_id) "
                      "select 9550000 + i, '49590' || lpad(i::text, 5, '0'), 95501, 'P', '2020-01-01', 'A' "
                      "from generate_series(1, 10000) i");
        Exec(c.get(), "update unknown_calls set is_marked = 1 where source_id = 95501");
        Exec(c.get(), "analyze unknown_calls");
        seconds = Timed(c.get(), "select bvx_billing.rate_unknown('T')");
        state.SetIterationTime(seconds);
        again = Value(c.get(), "select bvx_billing.rate_unknown('T')");
        mismatch = StatMismatch(c.get());
        if (Value(c.get(), "select count(*) from billing_calls where source_id = 95501") != "100000")
            mismatch += " (not every record was priced)";
        Exec(c.get(), "rollback");
    }
    Report(state, "UNKNOWN of 100,000", 100000, seconds, 20000, again, mismatch);
}
BENCHMARK(BM_RatingUnknown100k)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void BM_UsageFileLoad(benchmark::State &state)
{
    QString host;
    if (!Prepare(host)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST not set");
        return;
    }
    PGPtr c = Connect(host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    const std::string &text = bvxbench::MillionUsageLines();
    std::string states;
    for (auto _ : state) {
        Exec(c.get(), "begin");
        const auto t0 = std::chrono::steady_clock::now();
        const std::string id = Value(c.get(), "select bvx_billing.begin_load()");
        bvxbench::CopyIn(c.get(), "copy bvx_billing.file_lines (raw) from stdin with (format csv, delimiter E'\\x01', "
                        "quote E'\\x02')", text);
        Value(c.get(), "select bvx_billing.load_lines(" + id + ", 95501, 'bench.cdr', 0, 0)");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        states = Value(c.get(), "select concat_ws('/', total_rec, staged_rec, broken_rec) from file_sources "
                                 "where file_id = " + id);
        Exec(c.get(), "rollback");
    }
    std::fprintf(stderr, "rating_jobs_bench: loaded file total/staged/broken %s\n", states.c_str());
    if (states != "1000000/1000000/0")
        state.SkipWithError("the lines did not all end staged");
}
BENCHMARK(BM_UsageFileLoad)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();

void BM_UsageFileCopy(benchmark::State &state)
{
    QString host;
    if (!Prepare(host)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST not set");
        return;
    }
    PGPtr c = Connect(host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    const std::string &text = bvxbench::MillionUsageLines();
    for (auto _ : state) {
        Exec(c.get(), "begin");
        const auto t0 = std::chrono::steady_clock::now();
        Exec(c.get(), "create temp table bench_copy (wire varchar(256), phone varchar(64), call_dt timestamp(0), "
                      "value numeric, call_type char(1)) on commit drop");
        bvxbench::CopyIn(c.get(), "copy bench_copy from stdin with (format csv, delimiter ';')", text);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        Exec(c.get(), "rollback");
    }
}
BENCHMARK(BM_UsageFileCopy)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();

} // namespace
