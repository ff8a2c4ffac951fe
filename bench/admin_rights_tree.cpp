// The rights tree of bxAdmin as the staff card opens it: 5,000 objects of one application with
// four verbs, rules of 30 staff groups on a third of the cells each, and the person in all 30
// groups. Measured: the tree's open (reading the verbs, objects, the edited group's rules and the
// server's decisions, building and painting the nodes) against the same four queries through plain
// libpq, every value read as text. The rows live in a database of their own (bvx_rights_bench, made from
// BROVIX_BENCH_DB) and are made once.
#include "ground/time_zone.h"
#include <benchmark/benchmark.h>

#include "bench_goals.h"
#include "bench_run.h"

#include "bench_libpq.h"
#include "bench_target.h"
#include "rights_frame.h"

#include <QApplication>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const char *kBenchDb = "bvx_rights_bench";

struct TFixture
{
    std::unique_ptr<TbvxOraConnection> Conn;
    bvxbench::PGPtr Pq;
    qint64 App = 0;
    QList<qint64> Groups;
};

TFixture *Fixture(benchmark::State &state)
{
    static std::unique_ptr<TFixture> f;
    static bool tried = false;
    if (!tried) {
        tried = true;
        QString host, db;
        if (!bvxbench::Target(host, db))
            return nullptr;
        auto fx = std::make_unique<TFixture>();
        fx->Pq = bvxbench::BenchDatabase(host, db, kBenchDb);
        PGconn *c = fx->Pq.get();
        if (bvxbench::Scalar(c, "select count(*) from applications where name = 'bxBenchRights'") != "1") {
            std::fprintf(stderr, "admin_rights_tree: generating 5,000 objects with the rules of 30 groups...\n");
            bvxbench::Exec(c, R"(
begin;
insert into applications (name) values ('bxBenchRights');
insert into personal_groups (name) select 'bench rights ' || g from generate_series(1, 30) g;
insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select (select application_id from applications where name = 'bxBenchRights'), 'Объект ' || g, 'bench:' || g, 'CBED',
       'Раздел ' || (g % 40) || ' \ Подраздел ' || (g % 7) from generate_series(1, 5000) g;
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select o.application_id, pg.personal_group_id, o.obj_id, v, ((o.obj_id + pg.personal_group_id) % 2)::smallint
  from app_sec_objects o cross join regexp_split_to_table('CBED', '') v
 cross join personal_groups pg
 where o.obj_code like 'bench:%' and pg.name like 'bench rights %'
   and (o.obj_id + pg.personal_group_id + ascii(v)) % 3 = 0;
commit;
)");
            bvxbench::Exec(c, "vacuum analyze app_sec");
            bvxbench::Exec(c, "vacuum analyze app_sec_objects");
            bvxbench::MarkGenerated(host, kBenchDb);
        }
        fx->App = std::stoll(bvxbench::Value(c, "select application_id from applications where name = 'bxBenchRights'"));
        const std::string groups =
            bvxbench::Value(c, "select string_agg(personal_group_id::text, ',' order by personal_group_id) "
                               "from personal_groups where name like 'bench rights %'");
        for (const QString &g : QString::fromStdString(groups).split(u','))
            fx->Groups << g.toLongLong();
        fx->Conn = std::make_unique<TbvxOraConnection>();
        fx->Conn->SetDatabase(host + QLatin1Char('/') + QString::fromLatin1(kBenchDb));
        fx->Conn->SetLoginPrompt(lmNone);
        fx->Conn->SetParamValue(QStringLiteral("fetchrows"), QStringLiteral("5000"));
        fx->Conn->Connect();
        f = std::move(fx);
    }
    if (!f)
        state.SkipWithError("BROVIX_BENCH_PGHOST not set");
    return f.get();
}

void BM_RightsTreeOpen_5000x30(benchmark::State &state)
{
    TFixture *f = Fixture(state);
    if (!f)
        return;
    TframeAppSec frame(f->Conn.get());
    frame.SetReadOnly(true);
    frame.SetApplicationID(f->App);
    frame.SetPersonalGroupsList(f->Groups);
    frame.resize(800, 600);
    frame.show();
    for (auto _ : state) {
        frame.Close();
        frame.Open();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_RightsTreeOpen_5000x30)->Unit(benchmark::kMillisecond)->Iterations(4);

// Every value of a result read as text, as a client holding the rows would.
long ReadAll(PGconn *C, const std::string &Sql, benchmark::State &state)
{
    PGresult *r = PQexec(C, Sql.c_str());
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
        state.SkipWithError(PQerrorMessage(C));
        PQclear(r);
        return 0;
    }
    const int n = PQntuples(r), m = PQnfields(r);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < m; ++j)
            benchmark::DoNotOptimize(QString::fromUtf8(PQgetvalue(r, i, j), PQgetlength(r, i, j)));
    PQclear(r);
    return n;
}

void BM_RightsTreeQueryAlone_5000x30(benchmark::State &state)
{
    TFixture *f = Fixture(state);
    if (!f)
        return;
    PGconn *c = f->Pq.get();
    QStringList ids;
    for (qint64 g : f->Groups)
        ids << QString::number(g);
    const std::string app = std::to_string(f->App), groups = "'{" + ids.join(u',').toStdString() + "}'::bigint[]",
                      edited = "'{" + ids.value(0).toStdString() + "}'::bigint[]";
    // The verbs, the objects, the rules of the edited group and the defaults, and what the server
    // decides for each cell of the groups.
    const std::vector<std::string> queries{
        "select verb, verb_name from app_sec_verbs order by position(verb in 'CBED'), verb",
        "select obj_id, coalesce(obj_name, obj_code), obj_code, verbs, area from app_sec_objects "
        "where coalesce(application_id, 0) = " + app,
        "select coalesce(personal_group_id, 0), obj_id, verb, permission from app_sec where coalesce(application_id, 0) = "
            + app + " and (personal_group_id is null or personal_group_id = any(" + edited + "))",
        "select obj_id, verb, allowed::int, own::int from bvx_rights.context_decisions(" + app + ", " + groups + ")"};
    long rows = 0;
    for (auto _ : state) {
        rows = 0;
        for (const std::string &q : queries)
            rows += ReadAll(c, q, state);
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_RightsTreeQueryAlone_5000x30)->Unit(benchmark::kMillisecond)->Iterations(4);

} // namespace

int main(int argc, char **argv)
{
    PinLocalTimeZone();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bvxbench::RunBenchmarks(argc, argv);
}

BVX_BENCH_LIMIT("rights tree open, 5,000 objects x 30 groups", "BM_RightsTreeOpen_5000x30", "", "the tree shown with its rows", AtMost, 300);
BVX_BENCH_GOAL("rights tree open against its query alone", "BM_RightsTreeOpen_5000x30", "BM_RightsTreeQueryAlone_5000x30",
               "plain libpq: the same four queries (verbs, objects, rules, the server's decisions), every value read as text", 2.0);
