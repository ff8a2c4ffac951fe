// The service-group search of the group operations on a database of its own
// (bvx_srv_group_ops_bench, made from BROVIX_BENCH_DB): 200,000 service groups in trees five
// levels deep under 1,000 top groups (50,000 under 250 quick). Every group below the top ones, found through the inner
// hierarchy with each row's client, contract, client group, type, parent and package, read to
// the last row, against the flat select of the same rows and columns (the groups taken by their
// key range instead of the walk) through libpq, every value read as text. Both sessions run without JIT, as the programs'
// connections do. The search runs as the staff of the bench, whose group holds the
// group-operations right. Goal: the search within 2x the flat select.
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"

#include "groupops/data/srv_group_ops.h"

#include "base/ora_connection.h"

#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

const char *kBenchDb = "bvx_srv_group_ops_bench";
const qint64 kBase = 9500000000;
// A quarter of the groups and tops in the quick run; the trees keep their shape.
const int kScale = bvxbench::Sized(1, 4);
const int kGroups = 50000 * kScale, kTops = 250 * kScale, kClients = 5000 * kScale;

using bvxbench::Exec;
using bvxbench::PGPtr;
using bvxbench::Scalar;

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
    const std::string groups = std::to_string(kGroups), tops = std::to_string(kTops), clients = std::to_string(kClients);
    if (Scalar(c.get(), "select count(*) from service_groups where service_group_id > 9500000000") != groups
        || Scalar(c.get(), "select count(*) from service_group_inner_tree where service_group_id = " + std::to_string(kBase + kGroups)) != "4") {
        std::fprintf(stderr, "srv_group_ops_bench: generating %d service groups five levels deep...\n", kGroups);
        // Group g > tops hangs under (g - tops - 1) / 4 + 1: 1,000 tops, then 4,000, 16,000, 64,000
        // and the last 115,000 on the fifth level (a quarter of each quick).
        Exec(c.get(), std::string(R"(
begin;
set local session_replication_role = replica;
delete from service_groups where service_group_id > 9500000000;
delete from client_contracts where contract_id > 9500000000;
delete from clients where client_id > 9500000000;
insert into clients (client_id, name) select 9500000000 + g, 'SG bench ' || g from generate_series(1, )" + clients + R"() g;
insert into client_contracts (contract_id, client_id, ident)
select 9500000000 + g, 9500000000 + g, 'SGB-' || g from generate_series(1, )" + clients + R"() g;
insert into service_groups (service_group_id, contract_id, name, service_class, inner_par_service_group_id)
select 9500000000 + g, 9500000000 + (g - 1) % )" + clients + R"( + 1, 'SGB ' || g, 'T',
       case when g > )" + tops + R"( then 9500000000 + (g - )" + tops + R"( - 1) / 4 + 1 end
  from generate_series(1, )" + groups + R"() g;
commit;
analyze clients; analyze client_contracts; analyze service_groups;
)"));
        // The kept ancestors are read by their index alone once the table is vacuumed.
        Exec(c.get(), "vacuum analyze service_group_inner_tree");
    }
    bvxbench::MarkGenerated(Host, kBenchDb);
    state = 1;
    return true;
}

using Clock = std::chrono::steady_clock;

template <typename F>
double Seconds(F &&Run)
{
    const auto t0 = Clock::now();
    Run();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_SrvGroupOps_SearchBelowTops(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set: no cluster to measure against");
        return;
    }
    bvxbench::App();
    auto ours = std::make_unique<TbvxOraConnection>();
    ours->SetDatabase(host + u'/' + QString::fromLatin1(kBenchDb));
    ours->SetLoginPrompt(lmNone);
    ours->SetParamValue(QStringLiteral("fetchrows"), QStringLiteral("5000"));
    ours->Connect();
    bvxbench::Run(*ours, "set jit = off");
    PGPtr bare = bvxbench::Connect(host, kBenchDb);
    Exec(bare.get(), "set search_path = brovix, oracle, pg_catalog, public");
    Exec(bare.get(), "set jit = off");
    groupops::TSrvGroupSearch s;
    s.Parents = groupops::TSrvGroupParents::ServiceGroups;
    for (qint64 g = 1; g <= kTops; ++g)
        s.Ids << kBase + g;
    long rows = 0, flatRows = 0;
    auto runOurs = [&] {
        rows = groupops::FindSrvGroups(ours.get(), s).size();
        ours->Rollback();
    };
    const std::string range = "sg.service_group_id > " + std::to_string(kBase + kTops) + " and sg.service_group_id <= "
                              + std::to_string(kBase + kGroups);
    auto runFlat = [&] {
        // The same columns as the search: the package in force at the group's end (today for an
        // open one), the latest begun, joined once over the rows.
        PGresult *r = PQexec(
            bare.get(),
            std::string("with f as materialized (select sg.service_group_id, sg.contract_id, cc.client_id, sg.zone_group_id, "
            "sg.service_group_type_id, sg.inner_par_service_group_id, sg.name, sg.service_class, c.name client_name, "
            "cc.ident, cg.name group_name, sgt.name type_name, par.name parent_name, sg.begin_dt, sg.end_dt, "
            "coalesce(sg.end_dt, localtimestamp(0)) package_dt "
            "from service_groups sg join client_contracts cc on cc.contract_id = sg.contract_id "
            "join clients c on c.client_id = cc.client_id "
            "left join client_groups cg on cg.client_group_id = c.client_group_id "
            "left join service_group_types sgt on sgt.service_group_type_id = sg.service_group_type_id "
            "left join service_groups par on par.service_group_id = sg.inner_par_service_group_id "
            "where " + range + "), "
            "pk as (select distinct on (p.service_group_id) p.service_group_id, tp.name "
            "from f join service_group_packages p on p.service_group_id = f.service_group_id "
            "join tariff_packages tp on tp.tariff_package_id = p.tariff_package_id "
            "where p.begin_dt <= f.package_dt and (p.end_dt is null or p.end_dt >= f.package_dt) "
            "order by p.service_group_id, p.begin_dt desc, p.service_group_package_id desc) "
            "select f.service_group_id, f.contract_id, f.client_id, f.zone_group_id, f.service_group_type_id, "
            "f.inner_par_service_group_id, f.name, f.service_class, f.client_name, f.ident, f.group_name, "
            "f.type_name, f.parent_name, pk.name, f.begin_dt, f.end_dt "
            "from f left join pk on pk.service_group_id = f.service_group_id").c_str());
        flatRows = PQntuples(r);
        // Every value, as the search reads its rows.
        const int width = PQnfields(r);
        for (long i = 0; i < flatRows; ++i)
            for (int j = 0; j < width; ++j)
                benchmark::DoNotOptimize(QString::fromUtf8(PQgetvalue(r, int(i), j), PQgetlength(r, int(i), j)));
        PQclear(r);
    };
    runOurs();
    runFlat();
    double o = 0, b = 0;
    long n = 0;
    for (auto _ : State) {
        o += Seconds(runOurs);
        b += Seconds(runFlat);
        ++n;
    }
    const double ratio = b > 0 ? o / b : 0;
    constexpr double kGoal = 2.0;
    State.counters["rows"] = double(rows);
    State.counters["flat_rows"] = double(flatRows);
    State.counters["ours_ms"] = 1000 * o / double(n);
    State.counters["flat_ms"] = 1000 * b / double(n);
    State.counters["ratio"] = ratio;
    State.counters["goal"] = kGoal;
    std::fprintf(stderr, "service groups below %d tops (%ld of %d, five levels): %.2f ms against the flat "
                         "select's %.2f ms, ratio %.2fx (goal <= %.1fx) %s\n",
                 kTops, rows, kGroups, 1000 * o / double(n), 1000 * b / double(n), ratio, kGoal, ratio <= kGoal ? "met" : "MISSED");
    if (rows != flatRows)
        State.SkipWithError("the search and the flat select read different rows");
}

} // namespace

BENCHMARK(BM_SrvGroupOps_SearchBelowTops)->Unit(benchmark::kMillisecond)->Iterations(bvxbench::Sized(1, 3));

BVX_BENCH_OWN_GOAL("service-group search below the tops, 200,000 groups (50,000 quick)", "BM_SrvGroupOps_SearchBelowTops",
                   "plain libpq: the flat select of the same rows and columns by the groups' key range, every value read "
                   "as text", 2.0);
