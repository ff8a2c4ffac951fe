// The rights tree of bxAdmin as the staff card opens it: 5,000 objects of one application with
// four verbs, rules of 30 staff groups on a third of the cells each, and the person in all 30
// groups. Measured: the tree's open (reading the objects, verbs and rules, building and painting
// the nodes) against its queries alone. Everything is made in one transaction that is rolled back.
#include "ground/time_zone.h"
#include <benchmark/benchmark.h>

#include "bench_goals.h"
#include "bench_run.h"

#include "bench_target.h"
#include "rights_frame.h"

#include <QApplication>

#include <cstdio>
#include <map>
#include <memory>

namespace {

struct TFixture
{
    std::unique_ptr<TbvxOraConnection> Conn;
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
        fx->Conn = std::make_unique<TbvxOraConnection>();
        fx->Conn->SetDatabase(host + QLatin1Char('/') + db);
        fx->Conn->SetLoginPrompt(lmNone);
        fx->Conn->SetParamValue(QStringLiteral("fetchrows"), QStringLiteral("5000"));
        fx->Conn->Connect();
        fx->Conn->StartTransaction();
        auto run = [&](const char *sql) {
            fx->Conn->Execute(QString::fromUtf8(sql), TbuDBQueryOptions(), static_cast<TbuBindVariables *>(nullptr));
        };
        run("insert into applications (name) values ('bxBenchRights')");
        fx->App = fx->Conn->CallFunctionI(QStringLiteral("(select application_id from applications where name = 'bxBenchRights')"), 0);
        run("insert into personal_groups (name) select 'bench rights ' || g from generate_series(1, 30) g");
        run("insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area) "
            "select (select application_id from applications where name = 'bxBenchRights'), 'Объект ' || g, 'bench:' || g, 'CBED', "
            "'Раздел ' || (g % 40) || ' \\ Подраздел ' || (g % 7) from generate_series(1, 5000) g");
        run("insert into app_sec (application_id, personal_group_id, obj_id, verb, permission) "
            "select o.application_id, pg.personal_group_id, o.obj_id, v, ((o.obj_id + pg.personal_group_id) % 2)::smallint "
            "from app_sec_objects o cross join regexp_split_to_table('CBED', '') v "
            "cross join personal_groups pg "
            "where o.obj_code like 'bench:%' and pg.name like 'bench rights %' "
            "and (o.obj_id + pg.personal_group_id + ascii(v)) % 3 = 0");
        for (auto r = fx->Conn->Select(QStringLiteral("select personal_group_id from personal_groups where name like 'bench rights %'"),
                                       TbuDBQueryOptions(), QVariantList{});
             !r->Eof(); r->Next())
            fx->Groups << r->GetAsInteger(0);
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
BENCHMARK(BM_RightsTreeOpen_5000x30)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_RightsTreeQueryAlone_5000x30(benchmark::State &state)
{
    TFixture *f = Fixture(state);
    if (!f)
        return;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TAdminRoutines::Verbs(f->Conn.get()));
        benchmark::DoNotOptimize(TAdminRoutines::Objects(f->Conn.get(), f->App));
        benchmark::DoNotOptimize(TAdminRoutines::Rules(f->Conn.get(), f->App, f->Groups));
    }
}
BENCHMARK(BM_RightsTreeQueryAlone_5000x30)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    PinLocalTimeZone();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bvxbench::RunBenchmarks(argc, argv);
}

BVX_BENCH_LIMIT("rights tree open, 5,000 objects x 30 groups", "BM_RightsTreeOpen_5000x30", "", "the tree shown with its rows", AtMost, 300);
BVX_BENCH_GOAL("rights tree open against its query alone", "BM_RightsTreeOpen_5000x30", "BM_RightsTreeQueryAlone_5000x30", "", 2.0);
