// The grouped statistics on a generated database (bvx_grouped_bench, made from BROVIX_BENCH_DB
// with the demo data): 10,000,000 rated calls (1,000,000 at the quick size) of one source spread
// over January 2026, over 50 zones, 5,000 codes and 2,000 services, so that both sizes give the
// same 62,000 groups of service and day; and 100,000 calls in each of February and March, one
// per code and day, so that a grouping by code and day gives 100,000 groups a month. Made once
// and kept between runs.
//  * January grouped by zone, service and day as the page loads it (the names it shows at first),
//    against the hand-written GROUP BY of the same three fields read the same way (goal: 1.1 times).
//  * February compared with March by code and day (both loaded and merged) against one FULL
//    JOIN of the two groupings on the server, read the same way (goal: 2 times).
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_fixtures.h"
#include "bench_libpq.h"
#include "bench_target.h"

#include "statistics/data/grouped_stats.h"

#include "base/db_records.h"

#include <cstdio>

namespace {

using namespace bvxbench;

const char *kBenchDb = "bvx_grouped_bench";

const std::string kGenerate = std::string(R"(
set session_replication_role = replica;
)") +
    kGroupedFixtureSql +
    std::string(R"(
call bvx_billing.ensure_months('billing_calls', '2026-01-01', '2026-03-31');
)") +
    kGroupedJanuarySql +
    std::string(R"(
insert into billing_calls (call_id, call_dt, service_id, wire, call_type, phone, phone_code_id, zone_id, value,
                           rated_value, cost, currency, service_class, source_id)
select 973000000000 + m * 1000000 + g, timestamp '2026-02-01' + make_interval(months => m, days => (g / 5000)::int, hours => 9),
       9720000 + g % 2000, '4972' || lpad((g % 2000)::text, 6, '0'), 'L', '87' || lpad((g % 5000)::text, 4, '0') || '00000',
       9720000 + g % 5000, 86201 + g % 50, 1 + (g + m) % 600, 60, round((1 + (g + m) % 600) * 0.0125, 4), 'RUB', 'T', 86201
  from generate_series(0, 1) m cross join generate_series(0::bigint, 99999) g;
analyze billing_calls;
)");

long long JanuaryCalls() { return Sized(1000000LL, 10000000LL); }

bool Prepare(QString &Host)
{
    static int state = 0;
    QString db;
    if (!Target(Host, db))
        return false;
    if (state)
        return state > 0;
    state = -1;
    PGPtr c = BenchDatabase(Host, db, kBenchDb);
    if (Scalar(c.get(), "select count(*) from sources where source_id = 86201") != "1") {
        const std::string calls = std::to_string(JanuaryCalls());
        std::fprintf(stderr, "grouped_stats_bench: generating %s calls...\n", calls.c_str());
        std::string sql = kGenerate;
        for (size_t at; (at = sql.find("%CALLS%")) != std::string::npos;)
            sql.replace(at, 7, calls);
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

// Rows of a statement read as the page reads them: integers as such, the rest as text.
qint64 ReadAll(TbuDBConnection *C, const QString &ASql, int AIntegerColumns)
{
    std::unique_ptr<TbuDBRecords> r = C->Select(ASql, TbuDBQueryOptions(), QVariantList{});
    std::vector<QVariantList> out;
    const int n = r->FieldCount();
    for (; !r->Eof(); r->Next()) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row << (r->IsNull(i) ? QVariant() : i < AIntegerColumns ? QVariant(r->GetAsInteger(i)) : QVariant(r->GetAsString(i)));
        out.push_back(std::move(row));
    }
    benchmark::DoNotOptimize(out.data());
    return qint64(out.size());
}

TGroupedParams January()
{
    TGroupedParams p;
    p.PeriodFrom = QDateTime(QDate(2026, 1, 1), QTime(0, 0));
    p.PeriodTo = QDateTime(QDate(2026, 1, 31), QTime(23, 0));
    p.GroupFields = {QStringLiteral("zone_id"), QStringLiteral("service_id"), QStringLiteral("call_dt_day")};
    // The names the page shows before the user adds any.
    p.Columns = TGroupedStats::ShownAtFirst(p);
    return p;
}

void BM_GroupedStats_Month3Fields(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST not set");
        return;
    }
    auto c = Open(host);
    qint64 rows = 0;
    for (auto _ : State) {
        const TGroupedResult r = TGroupedStats::Load(c.get(), January());
        rows = qint64(r.Table.Rows.size());
        benchmark::DoNotOptimize(r.Table.Rows.data());
    }
    State.counters["rows"] = double(rows);
}
BENCHMARK(BM_GroupedStats_Month3Fields)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same groups by hand: the three fields, the currency and the sums, no names.
void BM_GroupedStats_HandGroupBy(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST not set");
        return;
    }
    auto c = Open(host);
    qint64 rows = 0;
    for (auto _ : State)
        rows = ReadAll(c.get(),
                       QStringLiteral("select zone_id, service_id, currency, to_char(date_trunc('day', call_dt), 'YYYY-MM-DD'),"
                                      " cast(sum(cost) as text), cast(sum(value) as text), cast(sum(rated_value) as text),"
                                      " count(*) filter (where cost <> 0), count(*) from billing_calls"
                                      " where call_dt >= timestamp '2026-01-01' and call_dt < timestamp '2026-02-01'"
                                      " and service_class = 'T'"
                                      " group by zone_id, service_id, currency, date_trunc('day', call_dt)"),
                       2);
    State.counters["rows"] = double(rows);
}
BENCHMARK(BM_GroupedStats_HandGroupBy)->Unit(benchmark::kMillisecond)->Iterations(1);

TGroupedParams FebruaryAgainstMarch()
{
    TGroupedParams p;
    p.PeriodFrom = QDateTime(QDate(2026, 2, 1), QTime(0, 0));
    p.PeriodTo = QDateTime(QDate(2026, 2, 28), QTime(23, 0));
    p.Period2From = QDateTime(QDate(2026, 3, 1), QTime(0, 0));
    p.Period2To = QDateTime(QDate(2026, 3, 31), QTime(23, 0));
    p.DiffMode = true;
    p.ServiceIds.clear();
    p.GroupFields = {QStringLiteral("phone_code_id"), QStringLiteral("call_dt_day")};
    // The names the page shows before the user adds any.
    p.Columns = TGroupedStats::ShownAtFirst(p);
    return p;
}

void BM_GroupedStats_Compare2x100k(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST not set");
        return;
    }
    auto c = Open(host);
    qint64 rows = 0;
    for (auto _ : State) {
        const TGroupedResult r = TGroupedStats::Load(c.get(), FebruaryAgainstMarch());
        rows = qint64(r.Table.Rows.size());
        benchmark::DoNotOptimize(r.Table.Rows.data());
    }
    State.counters["rows"] = double(rows);
}
BENCHMARK(BM_GroupedStats_Compare2x100k)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same comparison as one statement: both groupings joined on the code and the day of the
// month, the differences computed on the server, the codes' names joined.
void BM_GroupedStats_FullJoin2x100k(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST not set");
        return;
    }
    auto c = Open(host);
    qint64 rows = 0;
    const char *g = "select phone_code_id, date_trunc('day', call_dt) d, currency, sum(cost) cost, sum(value) value,"
                    " sum(rated_value) rv, count(*) filter (where cost <> 0) pc, count(*) n from billing_calls"
                    " where call_dt >= timestamp '%1' and call_dt < timestamp '%2' and service_class = 'T'"
                    " group by phone_code_id, date_trunc('day', call_dt), currency";
    const QString a = QString::fromLatin1(g).arg(QStringLiteral("2026-02-01"), QStringLiteral("2026-03-01"));
    const QString b = QString::fromLatin1(g).arg(QStringLiteral("2026-03-01"), QStringLiteral("2026-04-01"));
    const QString sql =
        QStringLiteral("select coalesce(a.phone_code_id, b.phone_code_id), pc.full_phone_code, pc.phone_code_name,"
                       " coalesce(a.currency, b.currency), to_char(coalesce(a.d, b.d - interval '1 month'), 'YYYY-MM-DD'),"
                       " to_char(b.d, 'YYYY-MM-DD'), cast(a.cost as text), cast(b.cost as text),"
                       " cast(coalesce(a.cost, 0) - b.cost as text), cast(a.value as text), cast(b.value as text),"
                       " cast(coalesce(a.value, 0) - b.value as text), cast(a.rv as text), cast(b.rv as text),"
                       " cast(coalesce(a.rv, 0) - b.rv as text), a.pc, b.pc, coalesce(a.pc, 0) - b.pc, a.n, b.n,"
                       " coalesce(a.n, 0) - b.n"
                       " from (%1) a full join (%2) b on b.phone_code_id = a.phone_code_id and b.currency = a.currency"
                       " and b.d - interval '1 month' = a.d"
                       " left join phone_codes pc on pc.phone_code_id = coalesce(a.phone_code_id, b.phone_code_id)")
            .arg(a, b);
    for (auto _ : State)
        rows = ReadAll(c.get(), sql, 1);
    State.counters["rows"] = double(rows);
}
BENCHMARK(BM_GroupedStats_FullJoin2x100k)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BVX_BENCH_GOAL("grouped statistics, a month of 10M calls (1M at the quick size) by 3 fields", "BM_GroupedStats_Month3Fields",
               "BM_GroupedStats_HandGroupBy", "hand-written GROUP BY of the same three fields and sums, read the same way", 1.1);
BVX_BENCH_GOAL("period comparison, 2 x 100,000 groups", "BM_GroupedStats_Compare2x100k", "BM_GroupedStats_FullJoin2x100k",
               "one FULL JOIN of both months' GROUP BYs with the differences and code names, read the same way", 2.0);
