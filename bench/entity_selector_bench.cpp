// The entity selector on a generated database (bvx_selector_bench, made from BROVIX_BENCH_DB):
// 200,000 clients (half in one main group) with a contract each, 500,000 service groups,
// 1,000,000 services and 2,000,000 resources (a tenth of each in the quick run). A search of the services (then of the resources)
// of the group's clients found by a name pattern, as the selector makes it: the staging, the
// block that fills client_entity_tmp and the display select with every ancestor, read to its
// last row; against one hand-written statement of the same tree rows (every kind's rows on the
// paths found, with their names) through libpq, nine pairs in turns, the median of their ratios
// (goal 2). Generation runs once with the triggers
// off; the database is kept for later runs.
#include <benchmark/benchmark.h>

#include "bench_goals.h"
#include "bench_libpq.h"
#include "bench_target.h"

#include "base/ora_connection.h"
#include "clientcard/data/entity_selector_sql.h"

#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

const char *kBenchDb = "bvx_selector_bench";
const qint64 kGroup = 940000001;
const int kClients = bvxbench::Sized(20000, 200000);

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
    const std::string clients = std::to_string(kClients), groups = std::to_string(kClients * 5 / 2),
                      services = std::to_string(kClients * 5), wires = std::to_string(kClients * 10);
    if (Scalar(c.get(), "select count(*) from client_wires where wire_id > 940000000") != wires) {
        std::fprintf(stderr, "entity_selector_bench: generating %s clients, %s services, %s resources...\n",
                     clients.c_str(), services.c_str(), wires.c_str());
        Exec(c.get(), "begin");
        Exec(c.get(), "set local session_replication_role = replica");
        Exec(c.get(), "delete from client_wires where wire_id > 940000000");
        Exec(c.get(), "delete from services where service_id > 940000000");
        Exec(c.get(), "delete from service_groups where service_group_id > 940000000");
        Exec(c.get(), "delete from client_contracts where contract_id > 940000000");
        Exec(c.get(), "delete from clients where client_id > 940000000");
        Exec(c.get(), R"(
insert into client_groups (client_group_id, name) values (940000001, 'Бенч') on conflict do nothing;
insert into wire_types (wire_type, name) values ('P', 'Телефонный номер') on conflict do nothing;
insert into wire_type_states (state_id, name, code) values ('A', 'Активен', 'ACTIVE') on conflict do nothing;
insert into service_classes (service_class, name) values ('T', 'Телефония') on conflict do nothing;
insert into service_types (service_type_id, name, accounting_type, service_class)
  values (940000001, 'Бенч-услуга', null, 'T') on conflict do nothing;
insert into sources (source_id, name, service_class, protocol) values (940000001, 'Bench source', 'T', null)
  on conflict do nothing;
insert into clients (client_id, code, name, client_group_id)
select 940000000 + g, 'SEL-' || g, 'Клиент ' || g, case when g % 2 = 0 then 940000001 end
  from generate_series(1, )" + clients + R"() g;
insert into client_contracts (contract_id, client_id, ident, begin_dt)
select 940000000 + g, 940000000 + g, 'Д-' || g, '2022-01-01' from generate_series(1, )" + clients + R"() g;
insert into service_groups (service_group_id, contract_id, name, begin_dt)
select 940000000 + g, 940000000 + (g - 1) % )" + clients + R"( + 1, 'Группа ' || g, '2022-01-01'
  from generate_series(1, )" + groups + R"() g;
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency)
select 940000000 + g, 940000000 + (g - 1) / 2 + 1, 940000001, '2022-01-01',
       (select min(currency) from currencies) from generate_series(1, )" + services + R"() g;
insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id, begin_dt)
select 940000000 + g, 940000000 + (g - 1) / 4 + 1, '7495' || lpad(g::text, 7, '0'), 940000001, 'P', 'A', '2022-01-01'
  from generate_series(1, )" + wires + R"() g;
)");
        Exec(c.get(), "commit");
        Exec(c.get(), "vacuum analyze clients");
        Exec(c.get(), "vacuum analyze client_contracts");
        Exec(c.get(), "vacuum analyze service_groups");
        Exec(c.get(), "vacuum analyze services");
        Exec(c.get(), "vacuum analyze client_wires");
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

void Search(benchmark::State &state, TSelectClientEntity Target)
{
    QString host;
    if (!Prepare(host)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST is not set: no cluster to measure against");
        return;
    }
    bvxbench::App();
    auto ours = std::make_unique<TbvxOraConnection>();
    ours->SetDatabase(host + QLatin1Char('/') + QString::fromLatin1(kBenchDb));
    ours->SetLoginPrompt(lmNone);
    ours->SetParamValue(QStringLiteral("fetchrows"), QStringLiteral("1000"));
    ours->Connect();
    PGPtr bare = bvxbench::Connect(host, kBenchDb);
    Exec(bare.get(), "set search_path = brovix, oracle, pg_catalog, public");
    // As our sessions: not compiled, which costs more than the statement here.
    Exec(bare.get(), "set jit = off");

    TEntitySelectorSql q;
    q.SetTarget(Target);
    q.NameFilterEntity = TSelectClientEntity::sceClients;
    q.NameText = QStringLiteral("Клиент 12*");
    q.ClientGroupType = cgtDefault;
    q.CheckedGroups = {kGroup};
    const bool wires = Target == TSelectClientEntity::sceClientWires;
    // The hand-written statement of the same tree: the paths found by one join, then every
    // group, client, contract, service group and service (or resource) on them, once, with the
    // selector's columns (the clients' group names among them).
    const std::string leaf = wires ? "cw.wire_id" : "s.service_id";
    const std::string hand =
        "with p as materialized (select c.client_group_id, c.client_id, cc.contract_id, sg.service_group_id, " + leaf
        + " as leaf_id from clients c join client_contracts cc on cc.client_id = c.client_id "
          "join service_groups sg on sg.contract_id = cc.contract_id "
        + (wires ? "join client_wires cw on cw.service_group_id = sg.service_group_id "
                 : "join services s on s.service_group_id = sg.service_group_id ")
        + "where c.client_group_id = 940000001 and (upper(c.name) like 'КЛИЕНТ 12%' or upper(c.code) like 'КЛИЕНТ 12%')) "
          "select 'G', cg.client_group_id, null::text, 'cg' || cg.client_group_id, null::text, cg.name, null::timestamp, "
          "null::timestamp, null::text from client_groups cg where cg.client_group_id in (select client_group_id from p) "
          "union all select 'C', c.client_id, c.state_id::text, 'c' || c.client_id, 'cg' || c.client_group_id, c.name, "
          "c.begin_dt, c.end_dt, gn.names from clients c left join (select x.client_id, string_agg(g.name, ', ' "
          "order by g.name) names from (select cc2.client_id, sg2.client_group_id from client_contracts cc2 "
          "join service_groups sg2 on sg2.contract_id = cc2.contract_id where cc2.client_id in (select client_id from p) "
          "union select distinct client_id, client_group_id from p) x join client_groups g on g.client_group_id = x.client_group_id "
          "group by x.client_id) gn on gn.client_id = c.client_id where c.client_id in (select client_id from p) "
          "union all select 'c', cc.contract_id, cc.contract_type_id::text, 'cc' || cc.contract_id, 'c' || cc.client_id, "
          "cc.ident, cc.begin_dt, cc.end_dt, null from client_contracts cc where cc.contract_id in (select contract_id from p) "
          "union all select 'g', sg.service_group_id, sg.service_group_type_id::text, 'sg' || sg.service_group_id, "
          "'cc' || sg.contract_id, sg.name, sg.begin_dt, sg.end_dt, null from service_groups sg "
          "where sg.service_group_id in (select service_group_id from p) "
        + (wires ? "union all select 'w', cw.wire_id, cw.wire_type::text, 'cw' || cw.wire_id, 'sg' || cw.service_group_id, "
                   "cw.name, cw.begin_dt, cw.end_dt, null from client_wires cw where cw.wire_id in (select leaf_id from p)"
                 : "union all select 's', s.service_id, s.service_type_id::text, 's' || s.service_id, 'sg' || s.service_group_id, "
                   "st.name, s.begin_dt, s.end_dt, null from services s join service_types st on st.service_type_id = s.service_type_id "
                   "where s.service_id in (select leaf_id from p)");
    long rows = 0, handRows = 0;
    auto runOurs = [&] {
        const QString sql = q.PrepareSearch(ours.get());
        auto r = ours->Select(sql, {}, QVariantList());
        rows = 0;
        while (!r->Eof()) {
            ++rows;
            r->Next();
        }
        ours->Commit();
    };
    auto runBare = [&] {
        PGresult *r = PQexec(bare.get(), hand.c_str());
        handRows = PQntuples(r);
        PQclear(r);
    };
    runOurs();
    runBare();
    // In turns, the order changed every pair; the ratio is the median of the pairs', so that a
    // load of the machine that falls on one pair does not decide it.
    double o = 0, b = 0;
    long n = 0;
    std::vector<double> pairs;
    for (auto _ : state) {
        double po = 0, pb = 0;
        if (n % 2) {
            pb = Seconds(runBare);
            po = Seconds(runOurs);
        } else {
            po = Seconds(runOurs);
            pb = Seconds(runBare);
        }
        o += po;
        b += pb;
        if (pb > 0)
            pairs.push_back(po / pb);
        ++n;
    }
    std::sort(pairs.begin(), pairs.end());
    const double ratio = pairs.empty() ? 0
                         : pairs.size() % 2 ? pairs[pairs.size() / 2]
                                            : (pairs[pairs.size() / 2 - 1] + pairs[pairs.size() / 2]) / 2;
    state.counters["rows"] = double(rows);
    state.counters["hand_rows"] = double(handRows);
    state.counters["ours_ms"] = 1000 * o / double(n);
    state.counters["bare_ms"] = 1000 * b / double(n);
    state.counters["ratio"] = ratio;
    state.counters["goal"] = 2.0;
    std::fprintf(stderr, "selector, %s of a group's clients by name: %.2f ms against %.2f ms, ratio %.2f (goal 2.0)%s\n",
                 wires ? "resources" : "services", 1000 * o / double(n), 1000 * b / double(n), ratio,
                 ratio <= 2.0 ? "" : " -- over the goal");
}

void BM_SelectorServices(benchmark::State &state) { Search(state, TSelectClientEntity::sceServices); }
void BM_SelectorResources(benchmark::State &state) { Search(state, TSelectClientEntity::sceClientWires); }

} // namespace

BENCHMARK(BM_SelectorServices)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_SelectorResources)->Unit(benchmark::kMillisecond)->Iterations(9);

BVX_BENCH_OWN_GOAL("entity selector, services of a group's clients by name", "BM_SelectorServices",
                   "plain libpq: one hand-written statement of the same tree rows with their names, read whole", 2.0);
BVX_BENCH_OWN_GOAL("entity selector, resources of a group's clients by name", "BM_SelectorResources",
                   "plain libpq: one hand-written statement of the same tree rows with their names, read whole", 2.0);
