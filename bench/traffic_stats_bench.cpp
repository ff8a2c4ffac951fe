// The traffic statistics on a generated database (bvx_traffic_bench, made from BROVIX_BENCH_DB
// with the demo data): 10,000,000 rated calls of one source over 100 days from 1 January 2026
// (100,000 a day), in their month partitions, over 50 zones, 5,000 codes and 2,000 services; at
// the quick size 300,000 calls of the same kind over 8-10 February. Made once and kept.
//  * One day's call list as the page loads it (the search of the columns it shows at first with
//    its joins, read into the page's result) against the plain select of the same day's calls
//    read the same way (goal: 1.5 times).
//  * Totals by zone and the cube (zone and call type by source, cost summed) over the records of
//    1-10 February in memory (1,000,000; 300,000 at the quick size) against one GROUP BY ROLLUP
//    of the same dimensions on the server (goal: 2 times).
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"

#include "statistics/data/call_search.h"
#include "statistics/data/stat_totals.h"
#include "statistics/stat_pivot.h"

#include "base/db_records.h"

#include <cstdio>

namespace {

using namespace bvxbench;

const char *kBenchDb = "bvx_traffic_bench";

const char *kGenerate = R"(
set session_replication_role = replica;
insert into sources (source_id, name, service_class, source) values (96401, 'Бенч статистики', 'T', 'stat-bench');
insert into zone_groups (zone_group_id, name) values (96401, 'Бенч статистики');
insert into zones (zone_id, zone_group_id, zone_name) select 96400 + z, 96401, 'Зона ' || z from generate_series(1, 50) z;
insert into phone_codes (phone_code_id, full_phone_code, phone_code_name)
select 9640000 + g, '88' || lpad(g::text, 4, '0'), 'Код ' || g from generate_series(0, 4999) g;
insert into clients (client_id, code, name) values (96401, 'STAT-BENCH', 'Бенч статистики');
insert into client_contracts (contract_id, client_id, ident) values (96401, 96401, 'STAT-BENCH');
insert into service_types (service_type_id, name, accounting_type, service_class) values (96401, 'Бенч статистики', 'T', 'T');
insert into service_groups (service_group_id, contract_id, name, service_class, begin_dt)
select 9640000 + i, 96401, 'Бенч ' || i, 'T', '2020-01-01'
  from generate_series(0, 1999) i;
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency)
select 9640000 + i, 9640000 + i, 96401, '2020-01-01', 'RUB' from generate_series(0, 1999) i;
call bvx_billing.ensure_months('billing_calls', '2026-01-01', '2026-04-30');
insert into billing_calls (call_id, call_dt, service_id, wire, call_type, phone, phone_code_id, zone_id, value, cost,
                           currency, service_class, source_id)
select 964000000000 + g, timestamp '%FIRST%' + (g * 864 / 1000) * interval '1 second',
       9640000 + g % 2000, '4964' || lpad((g % 2000)::text, 6, '0'),
       (array['L', 'M', 'I'])[1 + g % 3], '88' || lpad(((g * 7919) % 5000)::text, 4, '0') || lpad((g % 100000)::text, 5, '0'),
       9640000 + (g * 7919) % 5000, 96401 + g % 50, 1 + g % 600, round((1 + g % 600) * 0.0125, 4), 'RUB', 'T', 96401
  from generate_series(0::bigint, %CALLS% - 1) g;
analyze billing_calls;
)";

bool Prepare(QString &Host)
{
    const std::string first = Sized("2026-02-08", "2026-01-01"), calls = Sized("300000", "10000000");
    static int state = 0;
    QString db;
    if (!Target(Host, db))
        return false;
    if (state)
        return state > 0;
    state = -1;
    PGPtr c = BenchDatabase(Host, db, kBenchDb);
    if (Scalar(c.get(), "select count(*) from sources where source_id = 96401") != "1") {
        std::fprintf(stderr, "traffic_stats_bench: generating %s calls...\n", calls.c_str());
        std::string sql = kGenerate;
        for (const auto &[key, value] : {std::pair<std::string, std::string>{"%FIRST%", first}, {"%CALLS%", calls}})
            for (size_t at; (at = sql.find(key)) != std::string::npos;)
                sql.replace(at, key.size(), value);
        Exec(c.get(), "begin");
        Exec(c.get(), sql);
        Exec(c.get(), "commit");
        MarkGenerated(Host, kBenchDb);
    }
    state = 1;
    return true;
}

std::unique_ptr<TbvxOraConnection> Open(const QString &Host)
{
    App();
    auto c = std::make_unique<TbvxOraConnection>();
    c->SetDatabase(Host + QLatin1Char('/') + QString::fromLatin1(kBenchDb));
    c->SetLoginPrompt(lmNone);
    c->SetParamValue(QStringLiteral("fetchrows"), QStringLiteral("1000"));
    c->Connect();
    return c;
}

TCallSearchParams OneDay()
{
    TCallSearchParams p;
    p.PeriodFrom = QDateTime(QDate(2026, 2, 10), QTime(0, 0));
    p.PeriodTo = QDateTime(QDate(2026, 2, 11), QTime(0, 0));
    p.SourceIds = {96401};
    // The columns the page shows before the user picks any.
    p.Columns = TCallSearch::ShownAtFirst();
    return p;
}

void BM_TrafficCallList_OneDay(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST not set");
        return;
    }
    auto c = Open(host);
    qint64 rows = 0;
    for (auto _ : State) {
        TStatTable t;
        rows = TCallSearch::Load(c.get(), OneDay(), t);
        benchmark::DoNotOptimize(t.Rows.data());
    }
    State.counters["rows"] = double(rows);
    State.SetItemsProcessed(State.iterations() * rows);
}
BENCHMARK(BM_TrafficCallList_OneDay)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same day's calls by a bare period select, read into rows of values the same way.
void BM_TrafficCallList_PlainPeriodSelect(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST not set");
        return;
    }
    auto c = Open(host);
    qint64 rows = 0;
    for (auto _ : State) {
        std::unique_ptr<TbuDBRecords> r = c->Select(
            QStringLiteral("select to_char(call_dt, 'YYYY-MM-DD HH24:MI:SS'), call_id, source_id, wire, phone, call_type,"
                           " cast(value as text), cast(cost as text), currency, zone_id, phone_code_id, service_id,"
                           " ext_in, ext_out, hwa, flags from billing_calls where call_dt >= cast(:1 as timestamp) and call_dt < cast(:2 as timestamp)"),
            TbuDBQueryOptions(), QVariantList{QStringLiteral("2026-02-10 00:00:00"), QStringLiteral("2026-02-11 00:00:00")});
        std::vector<QVariantList> out;
        rows = 0;
        for (; !r->Eof(); r->Next()) {
            QVariantList row;
            row.reserve(16);
            for (int i = 0; i < 16; ++i)
                row << (r->IsNull(i) ? QVariant() : QVariant(r->GetAsString(i)));
            out.push_back(std::move(row));
            ++rows;
        }
        benchmark::DoNotOptimize(out.data());
    }
    State.counters["rows"] = double(rows);
    State.SetItemsProcessed(State.iterations() * rows);
}
BENCHMARK(BM_TrafficCallList_PlainPeriodSelect)->Unit(benchmark::kMillisecond)->Iterations(3);

// The records of ten days (1,000,000; 300,000 at the quick size) as the page holds them.
const TStatTable &Million(const QString &Host)
{
    static TStatTable t;
    if (!t.Rows.empty())
        return t;
    auto c = Open(Host);
    TCallSearchParams p;
    p.PeriodFrom = QDateTime(QDate(2026, 2, 1), QTime(0, 0));
    p.PeriodTo = QDateTime(QDate(2026, 2, 11), QTime(0, 0));
    p.SourceIds = {96401};
    TCallSearch::Load(c.get(), p, t);
    return t;
}

void BM_TrafficTotalsAndCube_TenDays(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST not set");
        return;
    }
    const TStatTable &t = Million(host);
    const TCallColumns c(t);
    for (auto _ : State) {
        std::vector<TStatGroupTotal> totals = StatGroupTotals(t, {c.Zone}, {c.Value, c.Cost});
        TStatPivot pivot;
        pivot.Build(t, TPivotLayout{{QStringLiteral("zone"), QStringLiteral("call_type")}, QStringLiteral("source"),
                                    QStringLiteral("cost")});
        benchmark::DoNotOptimize(totals.data());
        benchmark::DoNotOptimize(pivot.Rows().data());
    }
    State.counters["rows"] = double(t.Rows.size());
}
BENCHMARK(BM_TrafficTotalsAndCube_TenDays)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TrafficGroupByRollup_TenDays(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST not set");
        return;
    }
    PGPtr c = Connect(host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    for (auto _ : State) {
        const std::string n = Scalar(c.get(),
            "select count(*) from (select z.zone_name, c.call_type, s.source, count(*), sum(c.value), sum(c.cost)"
            " from billing_calls c left join zones z on z.zone_id = c.zone_id left join sources s on s.source_id = c.source_id"
            " where c.call_dt >= timestamp '2026-02-01' and c.call_dt < timestamp '2026-02-11' and c.source_id = 96401"
            " group by rollup (z.zone_name, c.call_type, s.source)) x");
        benchmark::DoNotOptimize(n.data());
    }
}
BENCHMARK(BM_TrafficGroupByRollup_TenDays)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BVX_BENCH_GOAL("call list, one day (100,000) of 10M calls (300,000 at the quick size)", "BM_TrafficCallList_OneDay",
               "BM_TrafficCallList_PlainPeriodSelect",
               "a bare period select of the same day's calls and columns, every value read as text into rows", 1.5);
BVX_BENCH_GOAL("totals and cube, ten days of calls (1M records; 300,000 at the quick size)", "BM_TrafficTotalsAndCube_TenDays",
               "BM_TrafficGroupByRollup_TenDays", "one GROUP BY ROLLUP of zone, call type and source on the server", 2.0);
