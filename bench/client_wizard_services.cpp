// The client wizard's service step against one INSERT ... SELECT: three tabs, each a service
// group with a package of 200 details. Ours: the group and its package period through the
// wizard's routines, the services generated from the package's details by the package
// generator (the containers, as the wizard runs it), all in one transaction with its commit.
// Reference: the same three groups and periods, then the 600 services in one insert ... select
// from the details, committed. Goal: within 3x. The rows are deleted between runs, untimed.
#include "ground/time_zone.h"
#include <benchmark/benchmark.h>

#include "bench_goals.h"
#include "bench_run.h"

#include "bench_libpq.h"
#include "bench_target.h"

#include "base/xml_document.h"
#include "containers/container_database.h"
#include "containers/dictionary_builder.h"
#include "containers/metadata_source.h"
#include "packages/data/package_services.h"
#include "session/global_params.h"
#include "session/session.h"
#include "wizard/data/client_wizard_routines.h"

#include <QDate>

#include <cstdio>
#include <map>
#include <memory>

namespace {

// The first benchmark to run builds a shared fixture: a session with its containers, a second
// plain libpq connection, a package with its details, and a contract picked from the database.
// Both cases then write service groups under names with a common prefix, and that prefix is how
// the rows are found for counting and deleting. The two connections see each other's rows only
// after a commit, so each pass has to commit before the next cleaning.
constexpr int kDetails = 200;
constexpr int kTabs = 3;

// A session over the bench database with the modules' containers, as the wizard's data part
// runs in the program.
class TBenchSession : public TBrovix3Connection
{
public:
    // The connection is handed over first, because the loading steps work on Database(). One
    // metadata document, read from the resource of the running executable, supplies both the
    // scheme and the preloaded data; the scheme goes first so that the containers are defined
    // before data is put in them.
    explicit TBenchSession(std::unique_ptr<TbvxOraConnection> AConn) : TBrovix3Connection({QStringLiteral("bxBench")})
    {
        SetConnection(std::move(AConn), QString(), crConnected);
        TMetadataSourceOptions options;
        options.ExecutablePath = QCoreApplication::applicationFilePath();
        options.ResourceName = QStringLiteral("BROVIX_MODULES_XMB");
        FDoc = LoadMetadataDocument(options);
        LoadSchemeDefinition(FDoc.get(), Database(), true, false, QString());
        LoadPreloadedData(FDoc.get(), Database(), QString());
        TbvxGlobalParams::Reset();
    }

private:
    // Owned here so that the document lives as long as the session whose containers were loaded
    // from it.
    std::unique_ptr<TbuXMLDocument> FDoc;
};

// Two connections to the same database: Session runs the measured routines, Pq does the setup, the
// cleaning, the counting and the reference statement.
struct TFixture
{
    std::unique_ptr<TBenchSession> Session;
    bvxbench::PGPtr Pq;
    qint64 Package = 0;
    qint64 Contract = 0;
};

// Builds the fixture once and returns null when there is no target. The attempt is noted before it
// starts and f is filled only at the end, so later calls get either a complete fixture or null,
// without a second attempt.
TFixture *Fixture()
{
    static std::unique_ptr<TFixture> f;
    static bool tried = false;
    if (!tried) {
        tried = true;
        QString host, db;
        if (!bvxbench::Target(host, db))
            return nullptr;
        bvxbench::App();
        auto x = std::make_unique<TFixture>();
        auto conn = std::make_unique<TbvxOraConnection>();
        conn->SetDatabase(host + QLatin1Char('/') + db);
        conn->SetLoginPrompt(lmNone);
        conn->Connect();
        x->Session = std::make_unique<TBenchSession>(std::move(conn));
        x->Pq = bvxbench::Connect(host, db);
        PGconn *c = x->Pq.get();
        bvxbench::Exec(c, "set search_path = brovix, oracle, pg_catalog, public");
        // A package of 200 details and a contract to hang its groups on.
        bvxbench::Exec(c, "delete from brovix.service_groups where name like 'Бенчмарк %'");
        bvxbench::Exec(c, "delete from brovix.tariff_packages where name = 'Бенчмарк мастера'");
        bvxbench::Exec(c, "insert into brovix.tariff_packages (name) values ('Бенчмарк мастера')");
        // The id is read back by name; the delete above has left just the new package under it.
        x->Package = std::stoll(bvxbench::Value(c, "select max(tariff_package_id) from brovix.tariff_packages"
                                                    " where name = 'Бенчмарк мастера'"));
        // A package holds one plan per service type: 200 service types of the bench's own.
        bvxbench::Exec(c, "insert into brovix.service_types (service_type_id, name, accounting_type, service_class)"
                          " select 919000 + g, 'Бенчмарк услуга ' || g, 'C', 'T' from generate_series(1, "
                          + std::to_string(kDetails) + ") g on conflict do nothing");
        // Takes the same ids, 919001 to 919200, as the service types above. The reference copies
        // _currency from here into its services.
        bvxbench::Exec(c, "insert into brovix.tariff_package_details (tariff_package_id, service_type_id, _currency)"
                          " select " + std::to_string(x->Package) + ", 919000 + g, 'RUB' from generate_series(1, "
                          + std::to_string(kDetails) + ") g");
        // No contract is made here, so the database must already hold at least one.
        x->Contract = std::stoll(bvxbench::Value(c, "select min(contract_id) from brovix.client_contracts"));
        f = std::move(x);
    }
    return f.get();
}

// The pattern ends with a space and a wildcard, so it takes in the groups of both cases, numbered
// 0 to 2.
void Clean(TFixture *F)
{
    bvxbench::Exec(F->Pq.get(), "delete from brovix.service_groups where name like 'Бенчмарк %'");
}

void BM_WizardServiceStep_3x200(benchmark::State &state)
{
    TFixture *f = Fixture();
    if (!f) {
        state.SkipWithError("BROVIX_BENCH_PGHOST is not set: no cluster to measure against");
        return;
    }
    TbuDBConnection *c = f->Session->DB();
    const QDate begin = QDate::currentDate();
    for (auto _ : state) {
        state.PauseTiming();
        Clean(f);
        state.ResumeTiming();
        bool made = true;
        c->StartTransaction();
        // Stops at the first tab for which the generator reports failure.
        for (int t = 0; t < kTabs && made; ++t) {
            const qint64 g = TClientWizardRoutines::CreateServiceGroup(c, QStringLiteral("Бенчмарк %1").arg(t), QChar(),
                                                                       f->Contract, 0, f->Package,
                                                                       QVariant(begin.startOfDay()));
            made = TPackageServices::GenerateSrvGroupServicesByTariffPackage(
                g, f->Package, QDateTimeToDateTime(begin.startOfDay()), 0, nullptr, false, nullptr);
        }
        // Comes before the check of made, so the early return does not leave a transaction open.
        // The commit is part of the measured time.
        c->Commit();
        if (!made) {
            state.SkipWithError("no services generated");
            return;
        }
    }
    // Counted over the other connection, which sees committed rows only, and before Clean removes
    // them. 3 tabs of 200 details must give 600 services; any other count turns the run into an
    // error.
    const std::string made = bvxbench::Scalar(f->Pq.get(), "select count(*) from brovix.services s join brovix.service_groups g"
                                                           " on g.service_group_id = s.service_group_id"
                                                           " where g.name like 'Бенчмарк %'");
    Clean(f);
    if (made != std::to_string(kTabs * kDetails))
        state.SkipWithError(("services made: " + made).c_str());
}
BENCHMARK(BM_WizardServiceStep_3x200)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_InsertSelect_3x200(benchmark::State &state)
{
    TFixture *f = Fixture();
    if (!f) {
        state.SkipWithError("BROVIX_BENCH_PGHOST is not set: no cluster to measure against");
        return;
    }
    PGconn *c = f->Pq.get();
    const std::string pkg = std::to_string(f->Package), contract = std::to_string(f->Contract);
    for (auto _ : state) {
        state.PauseTiming();
        Clean(f);
        state.ResumeTiming();
        bvxbench::Exec(c, "begin");
        // One statement in three linked steps: g makes the groups, p gives each a package period,
        // and the last insert pairs the 3 ids from p with the 200 details. The ids have to travel
        // through "returning", since a statement does not see in the tables the rows it is itself
        // inserting.
        bvxbench::Exec(c, "with g as (insert into brovix.service_groups (service_group_id, contract_id, name)"
                          " select nextval('brovix.service_groups_seq'), " + contract + ", 'Бенчмарк ' || t"
                          " from generate_series(0, " + std::to_string(kTabs - 1) + ") t returning service_group_id),"
                          " p as (insert into brovix.service_group_packages (service_group_id, tariff_package_id, begin_dt)"
                          " select service_group_id, " + pkg + ", localtimestamp(0)::date from g returning service_group_id)"
                          " insert into brovix.services (service_group_id, service_type_id, begin_dt, currency)"
                          " select p.service_group_id, d.service_type_id, localtimestamp(0)::date, d._currency"
                          " from p cross join brovix.tariff_package_details d where d.tariff_package_id = " + pkg);
        bvxbench::Exec(c, "commit");
    }
    Clean(f);
}
BENCHMARK(BM_InsertSelect_3x200)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    return bvxbench::RunBenchmarks(argc, argv);
}

// The cases are named here as strings, so renaming a benchmark function means changing its name
// here as well.
BVX_BENCH_GOAL("wizard service step, 3 x 200 details", "BM_WizardServiceStep_3x200", "BM_InsertSelect_3x200",
               "the same three groups and periods, then the 600 services in one INSERT ... SELECT from the details, committed", 3.0);
