// The rating of staged records whose services, service groups and class have tariffing
// conditions (bvx_tariff.rate_staged), against the same records rated with no condition at all:
// 1,000,000 records (200,000 in the quick run) of 2,000 services in 200 groups over a plan of
// 300 zones rounding per minute, half of them of each call type; conditions per call type and for all, of the
// services, of every group and of the class. The goal: within 1.2 times the time without.
// The database is made once (bvx_tariff_cond_bench from BROVIX_BENCH_DB) and kept.
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

// Prepare fills the database under this name and the benchmark connects by the same constant, so
// the two can't drift apart.
const char *kBenchDb = "bvx_tariff_cond_bench";

using bvxbench::Connect;
using bvxbench::Exec;
using bvxbench::PGPtr;
using bvxbench::Scalar;

// The formulas must agree with one another for a record to find its service, group and zone.
// Record g = 1 gets service 9100002 and group 9100003, the same group the services insert gives s
// = 2. Its phone starts with 7 1919 (7919 % 3000), which is code 9101920, in zone 9100121 of call
// type L. The bigint casts are needed because g * 7919 passes the integer range well before a
// million records. Call times spread over 730 days from 2025-01-01, so they fall on both sides of
// the 2026-01-01 change in the group conditions.
const char *kGenerate = R"(
insert into service_classes (service_class, name) values ('T', 'Телефония') on conflict do nothing;
insert into currencies (currency, name) values ('RUB', 'Рубль') on conflict do nothing;
insert into call_types (service_class, call_type, name) values ('T', 'M', 'Междугородные'), ('T', 'L', 'Местные')
on conflict do nothing;
insert into zone_groups (zone_group_id, name) values (9100001, 'Бенч условий');
insert into zones (zone_id, zone_group_id, zone_name, call_type)
select 9100000 + z, 9100001, 'Зона ' || z, case when z % 2 = 0 then 'M' else 'L' end from generate_series(1, 300) z;
insert into phone_codes (phone_code_id, full_phone_code, phone_code_name)
select 9100000 + g, '7' || lpad((g - 1)::text, 4, '0'), 'Код ' || g from generate_series(1, 3000) g;
insert into zones_phone_codes (phone_code_id, zone_id) select 9100000 + g, 9100001 + g % 300 from generate_series(1, 3000) g;
insert into day_groups (day_group_id, name, weekdays) values (9100001, 'Все', 127);
insert into discount_methods (discount_method_id, name, discount_type) values (9100001, 'Поминутно', 'V');
insert into discount_details (discount_detail_id, discount_method_id, discount_func, value_from, value_to, b_value)
values (9100001, 9100001, 'C', 0, -1, 60);
insert into tariff_plans (tariff_plan_id, name, currency, service_class, zone_group_id, tariff_units_qty, round_len,
                          discount_method_id, begin_dt, is_active)
values (9100001, 'План условий', 'RUB', 'T', 9100001, 60, 2, 9100001, '2020-01-01', 1);
insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, day_group_id, start_dt, time_start, time_end, qty_units)
select 9100000 + z, 9100001, 9100000 + z, 9100001, '2020-01-01', '0000', '2400', 1 + z / 100.0
  from generate_series(1, 300) z;
insert into clients (client_id, code, name, begin_dt, state_id)
select 9100001, 'К-9100001', 'Бенч условий', '2020-01-01', min(client_state_id) from client_state_types;
insert into client_contracts (contract_id, client_id, ident, begin_dt) values (9100001, 9100001, 'Д-9100001', '2020-01-01');
insert into service_groups (service_group_id, contract_id, name, begin_dt, service_class)
select 9100000 + g, 9100001, 'Группа ' || g, '2020-01-01', 'T' from generate_series(1, 200) g;
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency, is_active)
select 9100000 + s, 9100001 + s % 200, (select min(service_type_id) from service_types where service_class = 'T'),
       '2020-01-01', 'RUB', 1
  from generate_series(1, 2000) s;
insert into tariff_rating_stage (batch_id, rec_id, tariff_plan_id, phone, call_dt, value, stat_value, service_group_id,
                                 service_id)
select 1, g, 9100001, '7' || lpad(((g::bigint * 7919) % 3000)::text, 4, '0') || lpad((g % 1000000)::text, 6, '0'),
       timestamp '2025-01-01' + ((g::bigint * 104729) % 63072000) * interval '1 second', 1 + g % 600, 0,
       9100001 + (g % 2000 + 1) % 200, 9100000 + g % 2000 + 1
  from generate_series(1, :records) g;
analyze;
)";

// Half the services round per second for one call type, a third of them for all; every group
// rounds mathematically from the middle of the records' period; the class rounds by default.
const char *kConditions = R"(
delete from service_tariff_methods;
insert into service_tariff_methods (service_id, service_group_id, call_type, begin_dt, discount_method_id, round_len)
select s.service_id, s.service_group_id, 'M', '2020-01-01', 2, 0 from services s
 where s.service_id between 9100001 and 9102000 and s.service_id % 2 = 0;
insert into service_tariff_methods (service_id, service_group_id, begin_dt, discount_method_id, round_len)
select s.service_id, s.service_group_id, '2020-01-01', 1, 2 from services s
 where s.service_id between 9100001 and 9102000 and s.service_id % 3 = 0;
insert into service_tariff_methods (service_group_id, begin_dt, end_dt, discount_method_id, round_len)
select g.service_group_id, '2020-01-01', '2025-12-31', 3, 1 from service_groups g
 where g.service_group_id between 9100001 and 9100200;
insert into service_tariff_methods (service_group_id, begin_dt, discount_method_id, round_len)
select g.service_group_id, '2026-01-01', 1, 2 from service_groups g where g.service_group_id between 9100001 and 9100200;
insert into service_tariff_methods (service_class, call_type, begin_dt, discount_method_id, round_len)
values ('T', 'L', '2020-01-01', 3, 0);
)";

// Sizes the generated batch and is also the numerator of records_per_s, so both must keep reading
// it from here.
long Records() { return bvxbench::Sized(200000L, 1000000L); }

// Returns false when there is no target server or when an earlier attempt did not finish; Host is
// usable only after true.
bool Prepare(QString &Host)
{
    // 0 is not tried yet, 1 is ready, -1 is started but not finished.
    static int state = 0;
    QString db;
    // Runs on every call, ahead of the state check, because the caller needs Host even when the
    // database is already prepared.
    if (!bvxbench::Target(Host, db))
        return false;
    if (state)
        return state > 0;
    // Set before the work starts: if generation throws, later calls return false instead of trying
    // again on a half-made database.
    state = -1;
    bvxbench::GenerateStaged(Host, db, kBenchDb, kGenerate, Records(),
                             "tariff_conditions_bench: generating 2,000 services and " + std::to_string(Records()) + " records...");
    state = 1;
    return true;
}

// One rating of the whole batch from scratch, in seconds.
double RateOnce(PGconn *c)
{
    // Puts every record of the batch back to unrated, so that each timed run has the same full
    // amount of work.
    Exec(c, "update tariff_rating_stage set cost = null, unknown_reason = null, rated_value = null, "
            "tariff_table_id = null, zone_id = null, phone_code_id = null, rated_plan_id = null where batch_id = 1");
    // The update leaves a dead version of every record; without this the table would grow from run
    // to run and later runs would read more. VACUUM can't run inside a transaction block, so the
    // connection must have none open.
    Exec(c, "vacuum tariff_rating_stage");
    // The clock starts only here, which keeps the reset and the vacuum out of the result.
    const auto t0 = std::chrono::steady_clock::now();
    Scalar(c, "select bvx_tariff.rate_staged(1)");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Without any condition first (the table emptied), then with them; each the better of two runs.
void BM_TariffRateConditions(benchmark::State &state)
{
    QString host;
    if (!Prepare(host)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST not set");
        return;
    }
    PGPtr c = Connect(host, QString::fromLatin1(kBenchDb));
    // The table names in the statements below carry no schema, so this has to come first on the
    // connection.
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    double with = 0, without = 0;
    for (auto _ : state) {
        // The database is kept and the conditions are committed, so those of an earlier run would
        // otherwise still apply to the plain rating.
        Exec(c.get(), "delete from service_tariff_methods");
        // The lower time is the one less disturbed by cold caches or other load.
        without = std::min(RateOnce(c.get()), RateOnce(c.get()));
        // Read before the next RateOnce, which clears the costs.
        const std::string plain = Scalar(c.get(), "select sum(cost) from tariff_rating_stage where batch_id = 1");
        // Conditions overlap on purpose of the ids: service 9100002 is even and divisible by 3, so
        // it gets one row for M and one for all call types, while its group 9100003 has two rows
        // that meet at the turn of 2026.
        Exec(c.get(), kConditions);
        with = std::min(RateOnce(c.get()), RateOnce(c.get()));
        // Only the time with conditions is reported as the benchmark's own; the plain time shows
        // up through the ratio.
        state.SetIterationTime(with);
        const std::string conditioned = Scalar(c.get(), "select sum(cost) from tariff_rating_stage where batch_id = 1");
        // Called without the reset in RateOnce, so it meets records that are already rated. The
        // result is only printed, not checked.
        const std::string again = Scalar(c.get(), "select bvx_tariff.rate_staged(1)");
        std::fprintf(stderr, "tariff_conditions_bench: %.2f s with conditions, %.2f s without (ratio %.2f, goal <= 1.2); "
                             "total %s with, %s without; changed by a second run: %s\n",
                     with, without, without > 0 ? with / without : 0, conditioned.c_str(), plain.c_str(), again.c_str());
        // Equal totals would mean both timings measured the same rating, and the ratio would say
        // nothing about conditions.
        if (conditioned == plain)
            state.SkipWithError("the conditions changed no cost");
    }
    // A zero time gives 0 here rather than a division by zero. For example, 6 s with and 5 s
    // without give 1.2, just at the goal.
    state.counters["ratio"] = without > 0 ? with / without : 0;
    state.counters["records_per_s"] = with > 0 ? double(Records()) / with : 0;
}
// One iteration already holds four timed ratings, so the library is kept from choosing a count
// itself; manual time makes it take the value from SetIterationTime.
BENCHMARK(BM_TariffRateConditions)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

} // namespace

// The benchmark's name and the 1.2 repeat the function above and the goal in its printed line;
// change them together.
BVX_BENCH_OWN_GOAL("rating of records whose services, groups and class have tariffing conditions",
                   "BM_TariffRateConditions", "the same records rated with no tariffing condition", 1.2);
