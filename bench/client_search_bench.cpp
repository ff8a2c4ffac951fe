// The client search on a generated database of 1,000,000 clients with 3,000,000 resources
// (50,000 and 150,000 quick): the
// union query that TSearchHelper builds, run through the Oracle connection's cursor, against the
// same text run with plain libpq (PQexecParams, every value read with PQgetvalue). Three typed
// texts: three letters over clients, contracts and resources; the tail of a phone number over
// clients and resources; an exact client code. The data is generated once into a database of its
// own (bvx_search_bench, made from BROVIX_BENCH_DB) with one INSERT ... SELECT generate_series per
// table, the tables' indexes dropped meanwhile and built again from their own definitions, and no
// trigger run (the rows are consistent by construction). The query plans are printed to stderr with the
// indexes they use.
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"
#include "clientcard/data/client_search.h"

#include "base/ora_connection.h"
#include "base/db_records.h"

#include <libpq-fe.h>

#include <QRegularExpression>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

const char *kBenchDb = "bvx_search_bench";
const int kClients = bvxbench::Sized(50000, 1000000);

struct TSearchCase
{
    const char *Name;
    const char *Text;
    std::set<TbvxSearchFlags> Kinds;
};
const TSearchCase kCases[] = {
    {"three_letters", "ива", {sfClient, sfContract, sfWire}},
    {"phone_tail", "4567", {sfClient, sfWire}},
    {"exact_code", "C0012345\\", {sfClient}},
};

using bvxbench::Connect;
using bvxbench::Exec;
using bvxbench::PGPtr;
using bvxbench::Scalar;

// The benchmark's database with its generated rows, made once.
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
    const std::string clients = std::to_string(kClients), wires = std::to_string(3 * kClients);
    if (Scalar(c.get(), "select count(*) from clients where client_id > 100000000") != clients) {
        std::fprintf(stderr, "client_search_bench: generating %d clients and %d resources...\n", kClients, 3 * kClients);
        const auto started = std::chrono::steady_clock::now();
        // One transaction: a failed generation leaves nothing behind.
        Exec(c.get(), "begin");
        // The rows are consistent by construction: no trigger runs while they go in, neither
        // the tables' own (change logs, contract marks) nor the foreign keys' checks, which cost
        // more than the rows themselves.
        Exec(c.get(), "set local session_replication_role = replica");
        Exec(c.get(), "set local maintenance_work_mem = '256MB'");
        Exec(c.get(), "set local max_parallel_maintenance_workers = 4");
        // The indexes of the generated tables (but the constraints') are dropped while the rows go
        // in and built again from their own definitions afterwards: one sort each instead of a
        // descent per row.
        const char *generated[] = {"clients", "client_contracts", "service_groups", "client_wires"};
        std::vector<std::pair<std::string, std::string>> indexes;
        {
            PGresult *defs = PQexec(c.get(), "select i.indexrelid::regclass::text, pg_get_indexdef(i.indexrelid) "
                                             "from pg_index i where i.indrelid in ('brovix.clients'::regclass, "
                                             "'brovix.client_contracts'::regclass, 'brovix.service_groups'::regclass, "
                                             "'brovix.client_wires'::regclass) and not exists (select 1 from "
                                             "pg_constraint k where k.conindid = i.indexrelid) order by 1");
            for (int i = 0; i < PQntuples(defs); ++i)
                indexes.emplace_back(PQgetvalue(defs, i, 0), PQgetvalue(defs, i, 1));
            PQclear(defs);
        }
        for (const auto &[name, def] : indexes)
            Exec(c.get(), "drop index " + name);
        Exec(c.get(), "set role brovix_owner");
        Exec(c.get(), "insert into wire_types (wire_type, name) values ('P', 'Телефонный номер'), ('L', 'Логин') on conflict do nothing");
        Exec(c.get(), "insert into wire_type_states (state_id, name) values ('A', 'Активен') on conflict do nothing");
        Exec(c.get(), "insert into sources (source_id, name) values (900001, 'Генератор') on conflict do nothing");
        Exec(c.get(), "insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing");
        Exec(c.get(), std::string(R"(
insert into clients (client_id, code, name, export_code, legal_address_str, physical, begin_dt)
select 100000000 + g, 'C' || lpad(g::text, 7, '0'),
       (array['Иванов','Петров','Сидоров','Кузнецов','Смирнов','Попов','Васильев','Соколов','Михайлов','Новиков',
               'Фёдоров','Морозов','Волков','Алексеев','Лебедев','Семёнов','Егоров','Павлов','Козлов','Степанов'])[1 + g % 20]
       || ' ' || (array['Андрей','Борис','Виктор','Григорий','Дмитрий','Евгений','Игорь','Кирилл','Леонид','Максим'])[1 + (g / 20) % 10]
       || ' ' || g::text,
       'EXB-' || g, 'г. Москва, ул. ' || (array['Тверская','Арбат','Лесная','Садовая','Профсоюзная'])[1 + g % 5] || ', д. ' || (g % 200),
       (g % 3 = 0)::int, date '2015-01-01' + g % 3000
  from generate_series(1, )" + clients + ") g"));
        Exec(c.get(), std::string(R"(
insert into client_contracts (contract_id, client_id, ident, begin_dt)
select 100000000 + g, 100000000 + g, 'Д-' || lpad(g::text, 7, '0'), date '2015-01-01' + g % 3000
  from generate_series(1, )" + clients + ") g"));
        Exec(c.get(), std::string(R"(
insert into service_groups (service_group_id, contract_id, name, begin_dt)
select 100000000 + g, 100000000 + g, 'Услуги ' || g, date '2015-01-01' + g % 3000
  from generate_series(1, )" + clients + ") g"));
        Exec(c.get(), std::string(R"(
insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id, begin_dt)
select 100000000 + g, 100000000 + (g - 1) / 3 + 1,
       case g % 3 when 0 then 'login' || g when 1 then '49' || lpad(g::text, 8, '0') else '10.' || (g / 65536) % 256 || '.' || (g / 256) % 256 || '.' || g % 256 end,
       900001, case g % 3 when 0 then 'L' else 'P' end, 'A', date '2015-01-01' + g % 3000
  from generate_series(1, )" + wires + ") g"));
        Exec(c.get(), "reset role");
        for (const auto &[name, def] : indexes)
            Exec(c.get(), def);
        Exec(c.get(), "commit");
        for (const char *t : generated)
            Exec(c.get(), std::string("analyze brovix.") + t);
        std::fprintf(stderr, "client_search_bench: generated in %.0f s\n",
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    bvxbench::MarkGenerated(Host, kBenchDb);
    state = 1;
    return true;
}

TSearchHelper *Build(std::unique_ptr<TSearchHelper> &Owner, const TSearchCase &Case)
{
    Owner = std::make_unique<TSearchHelper>();
    const std::set<TbvxSearchFlags> kinds = Case.Kinds;
    Owner->OnCanAction = [kinds](TbvxSearchFlags K) { return kinds.count(K) > 0; };
    const QString text = QString::fromUtf8(Case.Text);
    Owner->CheckSearchString(text, false);
    Owner->CheckAll(text, false);
    Owner->PrepareQuery();
    return Owner.get();
}

// The query with its named binds as $n, in order of first appearance, and the values as text.
std::string LibpqText(const TSearchHelper &H, std::vector<std::string> &Values)
{
    static const QRegularExpression bind(QStringLiteral("(?<![:\\w]):([A-Za-z_]\\w*)"));
    QStringList names;
    QString out;
    qsizetype last = 0;
    for (auto it = bind.globalMatch(H.Query); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(1).toLower();
        qsizetype n = names.indexOf(name);
        if (n < 0) {
            names << name;
            n = names.size() - 1;
        }
        out += H.Query.mid(last, m.capturedStart() - last) + u'$' + QString::number(n + 1);
        last = m.capturedEnd();
    }
    out += H.Query.mid(last);
    Values.clear();
    for (const QString &n : names)
        Values.push_back(H.BindVariables()->Values(n)->AsVariant().toString().toStdString());
    return out.toStdString();
}

void PrintPlan(PGconn *C, const std::string &Sql, const std::vector<std::string> &Values, const char *Name)
{
    std::vector<const char *> params;
    for (const std::string &v : Values)
        params.push_back(v.c_str());
    const std::string explain = "explain (analyze, costs off, timing off) " + Sql;
    PGresult *r = PQexecParams(C, explain.c_str(), int(params.size()), nullptr, params.data(), nullptr, nullptr, 0);
    std::fprintf(stderr, "-- plan of %s:\n", Name);
    for (int i = 0; i < PQntuples(r); ++i) {
        const std::string line = PQgetvalue(r, i, 0);
        if (line.find("Index") != std::string::npos || line.find("Seq Scan") != std::string::npos
            || line.find("Execution Time") != std::string::npos)
            std::fprintf(stderr, "   %s\n", line.c_str());
    }
    PQclear(r);
}

void BM_ClientSearchConnection(benchmark::State &state)
{
    QString host;
    if (!Prepare(host)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST is not set: no cluster to measure against");
        return;
    }
    const TSearchCase &kase = kCases[state.range(0)];
    state.SetLabel(kase.Name);
    auto c = std::make_unique<TbvxOraConnection>();
    c->SetDatabase(host + u'/' + QString::fromLatin1(kBenchDb));
    c->SetLoginPrompt(lmNone);
    // As the program's session sets it from its settings (1000 when none is given).
    c->SetParamValue(QStringLiteral("fetchrows"), QStringLiteral("1000"));
    c->Connect();
    std::unique_ptr<TSearchHelper> owner;
    TSearchHelper *h = Build(owner, kase);
    qint64 rows = 0;
    for (auto _ : state) {
        auto r = c->Select(h->Query, TbuDBQueryOptions(), h->BindVariables());
        for (; !r->Eof(); r->Next()) {
            for (int i = 0; i < r->FieldCount(); ++i)
                benchmark::DoNotOptimize(r->GetAsVariant(i));
            ++rows;
        }
    }
    state.counters["rows"] = benchmark::Counter(double(rows), benchmark::Counter::kAvgIterations);
}

void BM_ClientSearchLibpq(benchmark::State &state)
{
    QString host;
    if (!Prepare(host)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST is not set: no cluster to measure against");
        return;
    }
    const TSearchCase &kase = kCases[state.range(0)];
    state.SetLabel(kase.Name);
    PGPtr c = Connect(host, QString::fromLatin1(kBenchDb));
    // The session settings of the programs' own connections.
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    Exec(c.get(), "set jit = off");
    std::unique_ptr<TSearchHelper> owner;
    TSearchHelper *h = Build(owner, kase);
    std::vector<std::string> values;
    const std::string sql = LibpqText(*h, values);
    static std::set<int> printed;
    if (printed.insert(int(state.range(0))).second)
        PrintPlan(c.get(), sql, values, kase.Name);
    std::vector<const char *> params;
    for (const std::string &v : values)
        params.push_back(v.c_str());
    qint64 rows = 0;
    for (auto _ : state) {
        PGresult *r = PQexecParams(c.get(), sql.c_str(), int(params.size()), nullptr, params.data(), nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_TUPLES_OK) {
            state.SkipWithError(PQresultErrorMessage(r));
            PQclear(r);
            return;
        }
        const int n = PQntuples(r), f = PQnfields(r);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < f; ++j)
                benchmark::DoNotOptimize(QString::fromUtf8(PQgetvalue(r, i, j), PQgetlength(r, i, j)));
        rows += n;
        PQclear(r);
    }
    state.counters["rows"] = benchmark::Counter(double(rows), benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(BM_ClientSearchConnection)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ClientSearchLibpq)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

BVX_BENCH_GOAL("client search, three letters", "BM_ClientSearchConnection/0", "BM_ClientSearchLibpq/0",
               "plain libpq: the same query text (PQexecParams), every value read as text", 1.3);
BVX_BENCH_GOAL("client search, phone tail", "BM_ClientSearchConnection/1", "BM_ClientSearchLibpq/1",
               "plain libpq: the same query text (PQexecParams), every value read as text", 1.3);
BVX_BENCH_GOAL("client search, exact code", "BM_ClientSearchConnection/2", "BM_ClientSearchLibpq/2",
               "plain libpq: the same query text (PQexecParams), every value read as text", 1.3);
