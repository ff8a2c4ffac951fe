// Routing tables on a generated database (bvx_lcr_bench, made from BROVIX_BENCH_DB): a price
// list of 50,000 codes × 20 operators (1,000,000 lines), and a table of 5 owners × 50,000 codes ×
// 9 choices (2,250,000 lines); 5,000 codes in the quick run.
//  * Building a routing table of 9 choices from the list (bvx_lcr.build_lcr) against the bare
//    INSERT ... SELECT of the same choices by a window function, each in a transaction that is
//    rolled back (goal: 2 times).
//  * The matrix of the 2,250,000-line table loaded as the window loads it (its rows with names,
//    every line into its row) against the bare select of the lines read through the same cursor
//    (goal: 2 times).
//  * An analysis of 50,000 target codes against that table (bvx_lcr.process_aot: the cheapest
//    and dearest route of each code by its longest prefix) against the bare update of the same
//    routes joined by the exact code, each in a transaction that is rolled back (goal: 2 times).
// Each side's best run (of three in the full run, one a repetition in the quick run) is compared.
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"

#include "imports/data/price_lists.h"

#include "base/db_records.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <vector>

namespace {

using namespace bvxbench;

const char *kBenchDb = "bvx_lcr_bench";

const char *kGenerate = R"(
insert into operators (oper_code, name) select 'B' || lpad(o::text, 2, '0'), 'Оператор ' || o from generate_series(1, 20) o
on conflict do nothing;
insert into opc_price_list (opc_price_list_id, name, currency, process_dt) values (990001, 'Бенч LCR', 'RUB', localtimestamp(0));
insert into opc_price_list_lines (opc_price_list_id, full_phone_code, oper_code, price, flag)
select 990001, (7000000 + g)::text, 'B' || lpad(o::text, 2, '0'), ((g * 7 + o * 13) % 1000) / 100.0 + 0.0001 * o, '0'
  from generate_series(1, :codes) g cross join generate_series(1, 20) o;
insert into lcr_tables (lcr_table_id, name, currency, opc_price_list_id, choice_cnt) values
  (990001, 'Бенч: построение', 'RUB', 990001, 9), (990002, 'Бенч: матрица', 'RUB', 990001, 9);
insert into lcr_table_lines (lcr_table_id, owner_oper_code, full_phone_code, choice, oper_code, price)
select 990002, 'B' || lpad(w::text, 2, '0'), (7000000 + g)::text, c, 'B' || lpad((10 + (g + c) % 10)::text, 2, '0'),
       ((g * 7 + c * 13) % 1000) / 100.0
  from generate_series(1, 5) w cross join generate_series(1, :codes) g cross join generate_series(1, 9) c;
analyze opc_price_list_lines;
analyze lcr_table_lines;
)";

// The targets: every code of the routing table, with a price and a volume.
const char *kGenerateAot = R"(
insert into aot_tables (aot_table_id, aot_code, name, currency, lcr_table_id) values (990001, 'C', 'Бенч AOT', 'RUB', 990002);
insert into aot_table_lines (aot_table_id, full_phone_code, tariff, duration)
select 990001, (7000000 + g)::text, ((g * 11) % 1000) / 100.0, g % 500 from generate_series(1, :codes) g;
analyze aot_table_lines;
)";

const char *kBareAot =
    "update aot_table_lines l set oper1 = r.oper1, rate1 = r.rate1, oper2 = r.oper2, rate2 = r.rate2 "
    "from (select distinct on (g.full_phone_code) g.full_phone_code, g.oper1, g.rate1, g.oper2, g.rate2 "
    "from (select full_phone_code, owner_oper_code, (array_agg(oper_code order by price, choice))[1] oper1, "
    "min(price) rate1, (array_agg(oper_code order by price desc, choice))[1] oper2, max(price) rate2 "
    "from lcr_table_lines where lcr_table_id = 990002 and choice > 0 and price is not null "
    "group by full_phone_code, owner_oper_code) g order by g.full_phone_code, g.owner_oper_code nulls first) r "
    "where l.aot_table_id = 990001 and l.full_phone_code = r.full_phone_code";

const char *kBareBuild =
    "delete from lcr_table_lines where lcr_table_id = 990001;"
    "insert into lcr_table_lines (lcr_table_id, owner_oper_code, full_phone_code, choice, oper_code, price) "
    "select 990001, null, full_phone_code, rn, oper_code, price from (select full_phone_code, oper_code, price, "
    "row_number() over (partition by full_phone_code order by price, oper_code) rn from opc_price_list_lines "
    "where opc_price_list_id = 990001) r where rn <= 9";

long Codes() { return Sized(5000L, 50000L); }

std::string Put(std::string Sql)
{
    for (size_t at; (at = Sql.find(":codes")) != std::string::npos;)
        Sql.replace(at, 6, std::to_string(Codes()));
    return Sql;
}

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
    if (Scalar(c.get(), "select count(*) from lcr_tables where lcr_table_id = 990002") != "1") {
        std::fprintf(stderr, "lcr_tables_bench: generating %ld price lines and %ld routing lines...\n", Codes() * 20,
                     Codes() * 45);
        Exec(c.get(), "begin");
        Exec(c.get(), Put(kGenerate));
        Exec(c.get(), "commit");
    }
    if (Scalar(c.get(), "select count(*) from aot_tables where aot_table_id = 990001") != "1") {
        std::fprintf(stderr, "lcr_tables_bench: generating %ld target codes...\n", Codes());
        Exec(c.get(), "begin");
        Exec(c.get(), Put(kGenerateAot));
        Exec(c.get(), "commit");
    }
    MarkGenerated(Host, kBenchDb);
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

// The best run of each side against the other's best: a run slowed by the rest of the machine
// (the build, other tests) says nothing of either. The means are shown beside them.
void Report(benchmark::State &State, const char *Name, const std::vector<double> &Ours, const std::vector<double> &Bare,
            double Goal)
{
    if (Ours.empty() || Bare.empty())
        return;
    const double ours = *std::min_element(Ours.begin(), Ours.end()), bare = *std::min_element(Bare.begin(), Bare.end());
    const auto Mean = [](const std::vector<double> &V) { return std::accumulate(V.begin(), V.end(), 0.0) / double(V.size()); };
    const double ratio = bare > 0 ? ours / bare : 0;
    State.counters["ours_ms"] = 1000 * ours;
    State.counters["bare_ms"] = 1000 * bare;
    State.counters["ratio"] = ratio;
    State.counters["goal"] = Goal;
    std::fprintf(stderr, "%s: best %.2f ms against %.2f ms, ratio %.2f (goal %.1f)%s; means %.2f and %.2f ms\n", Name,
                 1000 * ours, 1000 * bare, ratio, Goal, ratio <= Goal ? "" : " -- over the goal", 1000 * Mean(Ours),
                 1000 * Mean(Bare));
}

// One statement timed in a transaction that is rolled back, so every run starts from the same data.
double SecondsRolledBack(PGconn *C, const std::string &Sql)
{
    Exec(C, "begin");
    const double s = Seconds(C, Sql);
    Exec(C, "rollback");
    return s;
}

void BM_LCR_Build(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set: no cluster to measure against");
        return;
    }
    PGPtr c = Connect(host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    const auto run = [&](const std::string &Sql) { return SecondsRolledBack(c.get(), Sql); };
    std::vector<double> ours, bare;
    for (auto _ : State) {
        ours.push_back(run("call bvx_lcr.build_lcr(990001)"));
        bare.push_back(run(kBareBuild));
    }
    Report(State, "building a routing table of 20 operators' prices", ours, bare, 2.0);
}
BENCHMARK(BM_LCR_Build)->Unit(benchmark::kMillisecond)->Iterations(Sized(1, 3));

void BM_LCR_Matrix(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set: no cluster to measure against");
        return;
    }
    App();
    TbvxOraConnection c;
    c.SetDatabase(host + QLatin1Char('/') + QString::fromLatin1(kBenchDb));
    c.SetLoginPrompt(lmNone);
    c.SetParamValue(QStringLiteral("fetchrows"), QStringLiteral("1000"));
    c.Connect();
    std::vector<double> ours, bare;
    long lines = 0;
    for (auto _ : State) {
        auto t0 = Clock::now();
        TLCRMatrix m;
        m.Load(&c, 990002, 0, TLCRChildRule::crNone, QDate(2026, 12, 15), 0, 0);
        benchmark::DoNotOptimize(m.Line(m.RowCount() - 1, 9));
        ours.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        t0 = Clock::now();
        // The bare select, each column read as the matrix reads it.
        auto r = c.Select(QStringLiteral("select owner_oper_code, full_phone_code, choice, oper_code, round(price, 4), "
                                         "round(parent_price, 4) from lcr_table_lines where lcr_table_id = :1"),
                          {}, QVariantList{qint64(990002)});
        lines = 0;
        qint64 sum = 0;
        for (; !r->Eof(); r->Next()) {
            const QString o = r->GetAsString(0), code = r->GetAsString(1), oper = r->GetAsString(3);
            sum += r->GetAsInteger(2) + (r->IsNull(4) ? 0 : r->GetAsCurrency(4).Value) + (r->IsNull(5) ? 0 : 1) + o.size()
                   + code.size() + oper.size();
            ++lines;
        }
        benchmark::DoNotOptimize(sum);
        bare.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    State.counters["lines"] = double(lines);
    Report(State, "the matrix of the routing lines", ours, bare, 2.0);
}
BENCHMARK(BM_LCR_Matrix)->Unit(benchmark::kMillisecond)->Iterations(Sized(1, 3));

void BM_LCR_Analysis(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set: no cluster to measure against");
        return;
    }
    PGPtr c = Connect(host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    const auto run = [&](const std::string &Sql) { return SecondsRolledBack(c.get(), Sql); };
    std::vector<double> ours, bare;
    for (auto _ : State) {
        ours.push_back(run("call bvx_lcr.process_aot(990001)"));
        bare.push_back(run(kBareAot));
    }
    // Every target found its routes.
    Exec(c.get(), "begin");
    Exec(c.get(), "call bvx_lcr.process_aot(990001)");
    const std::string routed = Scalar(c.get(), "select count(*) from aot_table_lines where aot_table_id = 990001 and oper1 is not null");
    Exec(c.get(), "rollback");
    State.counters["routed"] = std::stod(routed);
    Report(State, "an analysis of the targets against the routing lines", ours, bare, 2.0);
}
BENCHMARK(BM_LCR_Analysis)->Unit(benchmark::kMillisecond)->Iterations(Sized(1, 3));

} // namespace

BVX_BENCH_OWN_GOAL("routing table built from a price list", "BM_LCR_Build",
                   "one INSERT ... SELECT of the same choices by a window function", 2);
BVX_BENCH_OWN_GOAL("routing matrix loaded", "BM_LCR_Matrix",
                   "the bare select of the same lines through the same cursor, each column read", 2);
BVX_BENCH_OWN_GOAL("analysis of target codes", "BM_LCR_Analysis",
                   "one UPDATE of the same routes joined by the exact code", 2);
