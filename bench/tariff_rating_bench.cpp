// Rating from a tariff plan and the marking of tariff rows.
//  * One record through libpq (bvx_tariff.rate_one) from a child plan of 9,600 rows over 300
//    zones with a parent plan, in a scheme of 100,000 destination codes: calls per second.
//  * 1,000,000 staged records (200,000 in the quick run) rated in one statement
//    (bvx_tariff.rate_staged): records per second against the goal of 50,000; every record ends
//    rated or with its reason, and a second run changes no record.
//  * The marking of 50,400 rows over 300 zones (TariffRows::MarkIncorrectTariffRows) against one
//    ordered scan of the same rows (copy, sort, one pass): the ratio against the goal of 2.
// The database is made once (bvx_tariff_bench from BROVIX_BENCH_DB) and kept.
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"
#include "tariffs/data/tariff_rows.h"

#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

const char *kBenchDb = "bvx_tariff_bench";

using bvxbench::Connect;
using bvxbench::Exec;
using bvxbench::PGPtr;
using bvxbench::Scalar;

// The script fits the data so that rating has real choices to make. Child rows number 300 zones x
// 8 quarters x 2 day groups x 2 time spans = 9,600 and cover 2025-01-01 up to 2027-01-01. Staged
// call times spread over 63,072,000 seconds, 730 days from the same start, so they stay inside
// that span. Codes nest: g = 11 gives 70010 and g = 1001 gives 7001000, so a phone can match a
// short and a longer code. Changing one range means changing the others.
const char *kGenerate = R"(
-- Ids from 9,000,000 up: the demo copied under the data holds its own rows from 1 up.
insert into service_classes (service_class, name) values ('T', 'Телефония') on conflict do nothing;
insert into currencies (currency, name) values ('RUB', 'Рубль') on conflict do nothing;
insert into zone_groups (zone_group_id, name) values (9000001, 'Бенч');
insert into zones (zone_id, zone_group_id, zone_name)
select 9000000 + z, 9000001, 'Зона ' || z from generate_series(1, 300) z;
insert into phone_codes (phone_code_id, full_phone_code, phone_code_name)
select 9000000 + g, case when g <= 1000 then '7' || lpad((g - 1)::text, 4, '0') else '7' || lpad((g - 1)::text, 6, '0') end,
       'Код ' || g
  from generate_series(1, 100000) g;
insert into zones_phone_codes (phone_code_id, zone_id)
select 9000000 + g, 9000001 + g % 300 from generate_series(1, 100000) g;
insert into day_groups (day_group_id, name, weekdays) values
  (9000001, 'Будни', 62), (9000002, 'Выходные', 65), (9000003, 'Все', 127);
insert into tariff_plans (tariff_plan_id, name, currency, service_class, zone_group_id, tariff_units_qty, round_len,
                          discount_method_id, begin_dt, is_active)
values (9000001, 'Родитель', 'RUB', 'T', 9000001, 60, 2, 2, '2020-01-01', 1);
insert into tariff_plans (tariff_plan_id, name, currency, service_class, zone_group_id, tariff_units_qty, round_len,
                          discount_method_id, begin_dt, is_active, par_tariff_plan_id)
values (9000002, 'Дочерний', 'RUB', 'T', 9000001, 60, 2, 2, '2020-01-01', 1, 9000001);
insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, day_group_id, start_dt, time_start, time_end, qty_units)
select 9000000 + z, 9000001, 9000000 + z, 9000003, '2020-01-01', '0000', '2400', 1 + z / 100.0
  from generate_series(1, 300) z;
insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, day_group_id, start_dt, end_dt, time_start,
                           time_end, qty_units)
select 9001000 + row_number() over (), 9000002, 9000000 + z, 9000000 + dg,
       timestamp '2025-01-01' + (p * 3) * interval '1 month',
       timestamp '2025-01-01' + (p * 3 + 3) * interval '1 month', b.s, b.e, round((0.5 + random())::numeric, 2)
  from generate_series(1, 300) z, generate_series(0, 7) p, (values (1), (2)) d(dg),
       (values ('0800', '2000'), ('2000', '0800')) b(s, e);
insert into tariff_rating_stage (batch_id, rec_id, tariff_plan_id, phone, call_dt, value, stat_value)
select 1, g, 9000002, '7' || lpad(((g::bigint * 7919) % 100000)::text, 6, '0') || lpad((g % 10000)::text, 4, '0'),
       timestamp '2025-01-01' + ((g::bigint * 104729) % 63072000) * interval '1 second', 1 + g % 600, 0
  from generate_series(1, :records) g;
analyze;
)";

// Sized takes the quick figure first and the full one second. BM_TariffRateStaged divides this
// number, not a count of the table, by the elapsed time, so the rate holds good when batch 1 has
// this many records.
long Records() { return bvxbench::Sized(200000L, 1000000L); }

bool Prepare(QString &Host)
{
    // 0 means not tried yet, -1 started but not finished, 1 ready. The value lives for the whole
    // process, so the benchmarks that call this share one preparation.
    static int state = 0;
    QString db;
    // Target comes before the check of state because it also fills Host, which callers need for
    // their own connection even when the data is already there.
    if (!bvxbench::Target(Host, db))
        return false;
    if (state)
        return state > 0;
    // Set before the long step: if generating throws, the next benchmark gets false at once and
    // does not start the generation again.
    state = -1;
    bvxbench::GenerateStaged(Host, db, kBenchDb, kGenerate, Records(),
                             "tariff_rating_bench: generating 100,000 codes, 9,900 rows and " + std::to_string(Records()) + " records...");
    state = 1;
    return true;
}

// Times single calls over one open connection, each with its own round trip. The phone and the
// call time change with n, so that successive calls do not ask for the same code and row.
void BM_TariffRateOneRecord(benchmark::State &state)
{
    QString host;
    if (!Prepare(host)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST not set");
        return;
    }
    PGPtr c = Connect(host, QString::fromLatin1(kBenchDb));
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    long n = 0, rated = 0;
    for (auto _ : state) {
        // Adding 1000000 and dropping the first character keeps six digits with leading zeros: n =
        // 1 gives 1007919, then 007919, and the phone 70079191234. 7919 shares no factor with
        // 100000, so the six digits run through all 100,000 values before one repeats.
        const std::string phone = "7" + std::to_string(1000000 + (n * 7919) % 100000).substr(1) + "1234";
        // Months run 1 to 9, days 10 to 19 and hours 10 to 19, so the text is a valid date for any
        // n: n = 9 gives 2026-01-19 19:30:00. These times lie within the child plan's 2026
        // quarters and its 0800 to 2000 rows.
        const std::string at = "2026-0" + std::to_string(1 + n % 9) + "-1" + std::to_string(n % 10) + " 1"
                               + std::to_string(n % 10) + ":30:00";
        const char *values[] = {"9000002", phone.c_str(), at.c_str(), "95"};
        PGresult *r = PQexecParams(c.get(), "select cost from bvx_tariff.rate_one($1, $2, $3::timestamp, $4)", 4,
                                   nullptr, values, nullptr, nullptr, 0);
        // PQclear must run on this path too, as the break passes over the one below. After
        // SkipWithError the loop has to be left.
        if (PQresultStatus(r) != PGRES_TUPLES_OK) {
            state.SkipWithError(PQerrorMessage(c.get()));
            PQclear(r);
            break;
        }
        // A null cost counts as not rated; the call itself still counts in n, so rated_share falls
        // below 1.
        rated += PQgetisnull(r, 0, 0) ? 0 : 1;
        PQclear(r);
        ++n;
    }
    state.SetItemsProcessed(n);
    state.counters["rated_share"] = n ? double(rated) / double(n) : 0;
}
// Real time is used because the work happens in the server process, and CPU time of this process
// would leave out the wait.
BENCHMARK(BM_TariffRateOneRecord)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_TariffRateStaged(benchmark::State &state)
{
    QString host;
    if (!Prepare(host)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST not set");
        return;
    }
    PGPtr c = Connect(host, QString::fromLatin1(kBenchDb));
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    double seconds = 0;
    for (auto _ : state) {
        // Clears the results of an earlier run, since the database is kept and rate_staged must
        // have the whole batch to do. It stands before t0, so its cost stays out of the figure.
        Exec(c.get(), "update tariff_rating_stage set cost = null, unknown_reason = null, rated_value = null, "
                      "tariff_table_id = null, zone_id = null, phone_code_id = null, rated_plan_id = null "
                      "where batch_id = 1");
        const auto t0 = std::chrono::steady_clock::now();
        Scalar(c.get(), "select bvx_tariff.rate_staged(1)");
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // Together with UseManualTime this makes the rating statement the whole reported time,
        // without the reset above and the vacuum below.
        state.SetIterationTime(seconds);
        // The updates' dead rows go, so that a later run meets the table as this one did.
        Exec(c.get(), "vacuum tariff_rating_stage");
    }
    // Must be read before the second rate_staged call, or that call could fill in records the
    // first one left open and hide them.
    const std::string open = Scalar(c.get(), "select count(*) from tariff_rating_stage where batch_id = 1 "
                                             "and cost is null and unknown_reason is null");
    const std::string again = Scalar(c.get(), "select bvx_tariff.rate_staged(1)");
    // Uses the time of the last iteration, which is the sole one under Iterations(1).
    const double perSecond = seconds > 0 ? double(Records()) / seconds : 0;
    std::fprintf(stderr, "tariff_rating_bench: staged rating %.0f records/s (goal >= 50000: %s); records without "
                         "a result: %s; changed by a second run: %s\n",
                 perSecond, perSecond >= 50000 ? "met" : "NOT met", open.c_str(), again.c_str());
    // BVX_BENCH_LIMIT at the end refers to this counter by its name, so the two strings must stay
    // equal.
    state.counters["records_per_s"] = perSecond;
}
BENCHMARK(BM_TariffRateStaged)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// Builds 300 zones x 42 quarters x 4 rows = 50,400 rows, with Ids in order of zone, quarter and k.
// Neighbouring quarters touch without overlapping, so competition comes from the stretched rows.
// Id 97 is zone 1, p = 24, k = 0: it starts 2022-01-01 and ends 2022-04-11 instead of 2022-04-01,
// reaching into Id 101, which has the same weekdays and hours.
QList<TTariffRow> MarkingRows()
{
    QList<TTariffRow> rows;
    rows.reserve(300 * 42 * 4);
    qint64 id = 0;
    for (int z = 1; z <= 300; ++z)
        for (int p = 0; p < 42; ++p)
            for (int k = 0; k < 4; ++k) {
                TTariffRow r;
                r.Id = ++id;
                r.PlanId = 1;
                r.ZoneId = z;
                r.StartDay = QDate(2016, 1, 1).addMonths(p * 3);
                r.EndDay = QDate(2016, 1, 1).addMonths(p * 3 + 3);
                // The four values of k pair two weekday masks with two time spans. 62 and 65 have
                // no bit in common, and the spans meet at 0800 and 2000, so rows of one quarter do
                // not compete with each other.
                r.Weekdays = k < 2 ? 62 : 65;
                r.TimeStart = k % 2 ? QStringLiteral("2000") : QStringLiteral("0800");
                r.TimeEnd = k % 2 ? QStringLiteral("0800") : QStringLiteral("2000");
                // Every 97th row reaches into the next period: it competes with its successor.
                if (id % 97 == 0)
                    r.EndDay = r.EndDay.addDays(10);
                rows << r;
            }
    // Shuffled as a list arrives from a select in another order.
    std::reverse(rows.begin(), rows.end());
    return rows;
}

// Both sides run in the same iteration and start from the same untouched source. They are timed by
// separate clocks, while the time the library prints covers the whole loop body.
void BM_TariffMarkIncorrectRows(benchmark::State &state)
{
    const QList<TTariffRow> source = MarkingRows();
    double mark = 0, scan = 0;
    long marked = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        // QList shares its data on copy, so this line is cheap; the elements are copied at the
        // first write to rows, which still falls inside the timed span.
        QList<TTariffRow> rows = source;
        TariffRows::MarkIncorrectTariffRows(rows);
        mark += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        marked = std::count_if(rows.cbegin(), rows.cend(), [](const TTariffRow &R) { return R.Incorrect; });

        // One ordered scan of the same rows: the copy, the sort by zone, plan and start, a pass.
        t0 = std::chrono::steady_clock::now();
        // The call to the non-const begin() detaches the list, so the scan side pays for a full
        // copy of the rows as well.
        QList<TTariffRow> sorted = source;
        // The four rows of one zone, plan and quarter compare equal and may come out in any order,
        // which does not matter to a pass that adds them up.
        std::sort(sorted.begin(), sorted.end(), [](const TTariffRow &A, const TTariffRow &B) {
            if (A.ZoneId != B.ZoneId)
                return A.ZoneId < B.ZoneId;
            if (A.PlanId != B.PlanId)
                return A.PlanId < B.PlanId;
            return A.StartDay < B.StartDay;
        });
        qint64 sum = 0;
        for (const TTariffRow &r : sorted)
            sum += r.Id + TariffRows::TariffTimeToMinutes(r.TimeStart);
        // Without a use of sum the optimizer could drop the pass and flatter the scan side.
        benchmark::DoNotOptimize(sum);
        scan += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    // Divides the totals over all iterations, so longer iterations weigh more than they would in a
    // mean of single ratios.
    const double ratio = scan > 0 ? mark / scan : 0;
    state.counters["ratio"] = ratio;
    state.counters["goal"] = 2;
    state.counters["marked"] = double(marked);
    std::fprintf(stderr, "tariff_rating_bench: marking 50,400 rows over 300 zones takes %.2f x one ordered scan "
                         "(goal <= 2: %s), %ld rows marked\n",
                 ratio, ratio <= 2 ? "met" : "NOT met", marked);
}
BENCHMARK(BM_TariffMarkIncorrectRows)->Unit(benchmark::kMillisecond);

} // namespace

BVX_BENCH_LIMIT("staged rating, records per second", "BM_TariffRateStaged", "records_per_s",
                "bvx_tariff.rate_staged over the batch", AtLeast, 50000);
BVX_BENCH_OWN_GOAL("marking of 50,400 tariff rows", "BM_TariffMarkIncorrectRows",
                   "std::sort of the same rows by zone, plan and start, then one pass over them", 2);
