// The group operations against the bare statements they stand on: the services search over
// 1,000,000 services with 100,000 chosen service groups (an eighth of both quick) against the
// bare select of those groups' services (goal 2x), and the archive of a client with 100,000
// dependent rows (1,000 quick) against the deletes a cascade would run (goal 5x). The rows live in a database of their own
// (bvx_group_ops_bench, made from BROVIX_BENCH_DB); the archive runs as a staff login of the
// bench, whose group holds the archive right.
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"

#include "groupops/data/group_ops.h"

#include "base/db_records.h"
#include "base/ora_connection.h"

#include <cstdio>
#include <string>

namespace {

const char *kBenchDb = "bvx_group_ops_bench";
const char *kRole = "bvx_group_ops_bench_staff";
const char *kPass = "Group-ops-bench-1";
// Bigger than a 32-bit integer holds, hence the qint64. It lies above the ids Prepare generates,
// whose services end at 9101000000, so the client that is made and deleted over and over never
// touches the rows of the search benchmarks.
const qint64 kClient = 9300000000;
// An eighth of everything in the quick run.
const int kScale = bvxbench::Sized(1, 8);
// The ratios are fixed by the generating SQL: 5 groups to a contract, 4 services to a group. In
// full, 50,000 clients give 250,000 groups and 1,000,000 services. Change one factor and the other
// two must follow, or rows will point to parents that do not exist.
const int kServices = 125000 * kScale, kGroups = 31250 * kScale, kClients = 6250 * kScale;

using bvxbench::Exec;
using bvxbench::PGPtr;
using bvxbench::Scalar;

// Builds the data once per process and fills Host for the caller. The static state is 0 before the
// first try, -1 while the work runs or if it did not reach its end, and 1 when all is ready, so
// the later benchmarks neither repeat the generation nor run on half of it.
bool Prepare(QString &Host)
{
    static int state = 0;
    QString db;
    // Comes before the look at state because each caller needs its own Host filled, even when the
    // data is ready.
    if (!bvxbench::Target(Host, db))
        return false;
    if (state)
        return state > 0;
    state = -1;
    PGPtr c = bvxbench::BenchDatabase(Host, db, kBenchDb);
    const std::string services = std::to_string(kServices), groups = std::to_string(kGroups),
                      clients = std::to_string(kClients);
    // Both sides are text, and the count has to match exactly, so a change between the quick and
    // the full size generates anew. MakeClient gives its services no remark, which keeps them out
    // of this count.
    if (Scalar(c.get(), "select count(*) from services where remark = 'bench'") != services) {
        // The deletes below span the ids of the full size, so they clear the rows of either size.
        // The replica role lasts for that transaction only. The inserts run with just the user
        // triggers off, so foreign keys are still checked and parents must come first. Integer
        // division assigns the parents: group 7 goes to contract (7 - 1) / 5 + 1 = 2, service 9 to
        // group (9 - 1) / 4 + 1 = 3.
        std::fprintf(stderr, "group_ops_bench: generating %d services in %d groups...\n", kServices, kGroups);
        // Ids of its own range throughout: the demo data holds rows with ids the sequences have not
        // reached yet, and a run cut short before leaves its rows behind.
        Exec(c.get(), std::string(R"(
begin;
set local session_replication_role = replica;
delete from services where service_group_id between 9100000001 and 9100250000;
delete from service_groups where service_group_id between 9100000001 and 9100250000;
delete from client_contracts where contract_id between 9100000001 and 9100050000;
delete from clients where client_id between 9100000001 and 9100050000;
commit;
alter table clients disable trigger user;
alter table client_contracts disable trigger user;
alter table service_groups disable trigger user;
alter table services disable trigger user;
insert into clients (client_id, name) select 9100000000 + g, 'Bench ' || g from generate_series(1, )" + clients + R"() g;
insert into client_contracts (contract_id, client_id, ident)
select 9100000000 + g, 9100000000 + g, 'B-' || g from generate_series(1, )" + clients + R"() g;
insert into service_groups (service_group_id, contract_id, name, service_class)
select 9100000000 + g, 9100000000 + (g - 1) / 5 + 1, 'BG ' || g, 'T' from generate_series(1, )" + groups + R"() g;
insert into services (service_id, service_group_id, service_type_id, currency, qty, remark)
select 9100000000 + g, 9100000000 + (g - 1) / 4 + 1, (select min(service_type_id) from service_types where service_class = 'T'),
       (select min(currency) from currencies), 1.25, 'bench'
  from generate_series(1, )" + services + R"() g;
alter table clients enable trigger user;
alter table client_contracts enable trigger user;
alter table service_groups enable trigger user;
alter table services enable trigger user;
analyze clients; analyze client_contracts; analyze service_groups; analyze services;
)"));
    }
    // Roles belong to the whole cluster, not to one database, so this one may exist although the
    // database is new, and create role has no "if not exists" of its own. An existing role keeps
    // its password: a new kPass does not reach it.
    Exec(c.get(), std::string("do $$ begin if not exists (select 1 from pg_roles where rolname = '") + kRole
                      + "') then create role " + kRole + " login password '" + kPass + "'; end if; end $$");
    Exec(c.get(), std::string("grant brovix_staff to ") + kRole);
    // This and the next two statements stand outside the count check and run in each process, so
    // each must bear repeating: two test with "not exists", the last skips conflicts.
    Exec(c.get(), std::string("insert into personal_groups (name) select 'Архив-bench' where not exists "
                              "(select 1 from personal_groups where name = 'Архив-bench')"));
    // The login is stored in upper case, and the test for an existing row has to use the same
    // upper(), or each run would add another.
    Exec(c.get(), std::string("insert into personal (last_name, user_login, user_active, personal_group_id) "
                              "select 'Архивов', upper('") + kRole + "'), 1, personal_group_id from personal_groups "
                              "where name = 'Архив-bench' and not exists (select 1 from personal where user_login = upper('"
                              + kRole + "'))");
    // The empty pattern splits verbs into single characters, so an object whose verbs were 'AB'
    // would give two rows, one for 'A' and one for 'B', each with permission 1. Both object codes
    // are granted here for the staff login's group.
    Exec(c.get(), "insert into app_sec (application_id, personal_group_id, obj_id, verb, permission) "
                  "select null, g.personal_group_id, o.obj_id, v, 1 from app_sec_objects o "
                  "cross join regexp_split_to_table(o.verbs, '') v join personal_groups g on g.name = 'Архив-bench' "
                  "where o.application_id is null and o.obj_code in ('archive', 'service_group_operations') "
                  "on conflict do nothing");
    bvxbench::MarkGenerated(Host, kBenchDb);
    state = 1;
    return true;
}

// With AStaff false no user or password is set on the connection. Both sides of the search
// comparison open theirs here with the same fetchrows, so that setting cannot favour one of them.
std::unique_ptr<TbvxOraConnection> Open(const QString &AHost, bool AStaff)
{
    bvxbench::App();
    auto db = std::make_unique<TbvxOraConnection>();
    db->SetDatabase(AHost + u'/' + QString::fromLatin1(kBenchDb));
    db->SetLoginPrompt(lmNone);
    if (AStaff) {
        db->SetUser(QString::fromLatin1(kRole));
        db->SetPassword(QString::fromLatin1(kPass));
    }
    db->SetParamValue(QStringLiteral("fetchrows"), QStringLiteral("5000"));
    db->Connect();
    return db;
}

// Every other group of the first 80%: 40% of the groups, 40% of the services.
QList<qint64> ChosenGroups()
{
    // 100,000 groups in full, 12,500 in the quick run. The loop takes ids 1, 3, 5 and so on past
    // the base; the last is 2 * 100,000 - 1 = 199,999 of 250,000. Four services each make 400,000
    // rows to find.
    const int chosen = 12500 * kScale;
    QList<qint64> ids;
    ids.reserve(chosen);
    for (qint64 g = 1; ids.size() < chosen; g += 2)
        ids << 9100000000 + g;
    return ids;
}

// The connection and the list of groups are made before the loop and stay out of the timing. The
// rollback is inside it, as it is in the bare select, so both sides pay for ending the
// transaction.
void BM_GroupOps_ServiceSearch(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    auto db = Open(host, true);
    groupops::TServiceSearch s;
    s.ServiceGroupIds = ChosenGroups();
    qint64 rows = 0;
    for (auto _ : State) {
        rows = groupops::FindServices(db.get(), s).size();
        db->Rollback();
    }
    State.counters["services"] = double(rows);
}

void BM_GroupOps_BareServicesOfGroups(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    auto db = Open(host, true);
    QStringList parts;
    for (qint64 id : ChosenGroups())
        parts << QString::number(id);
    // One array literal such as {9100000001,9100000003} goes in as a single parameter and is cast
    // on the server, so the statement's text stays the same however many groups are chosen.
    const QString ids = u'{' + parts.join(u',') + u'}';
    qint64 rows = 0;
    for (auto _ : State) {
        std::unique_ptr<TbuDBRecords> r =
            db->Select(QStringLiteral("select s.* from services s where s.service_group_id = any(cast(:1 as bigint[]))"),
                       TbuDBQueryOptions(), QVariantList{ids});
        // Starts again in each iteration, so the counter shows the services of one pass and not
        // the sum of all; it should equal the counter of the search.
        rows = 0;
        // The rows as a client takes them: every column of each.
        const int n = r->FieldCount();
        for (; !r->Eof(); r->Next()) {
            for (int i = 0; i < n; ++i)
                benchmark::DoNotOptimize(r->GetAsString(i));
            ++rows;
        }
        db->Rollback();
    }
    State.counters["services"] = double(rows);
}

// A client with one contract, 1,000 service groups and 99,000 services (a hundredth quick: the
// services' triggers make each of its rows cost a millisecond).
const int kArchivedGroups = bvxbench::Sized(10, 1000);

// Uses the same ids at each call, so the client of the iteration before must be gone first; both
// callers remove it in their timed part. Triggers stay on here, unlike in Prepare. Service 100
// falls into group (100 - 1) / 99 + 1 = 2, which gives each group 99 services.
void MakeClient(PGconn *C)
{
    const std::string id = std::to_string(kClient), groups = std::to_string(kArchivedGroups),
                      services = std::to_string(99 * kArchivedGroups);
    Exec(C, "insert into clients (client_id, name) values (" + id + ", 'Архивный bench');"
            "insert into client_contracts (contract_id, client_id, ident) values (" + id + ", " + id + ", 'AB');"
            "insert into service_groups (service_group_id, contract_id, name) select " + id + " + g, " + id
                + ", 'AG ' || g from generate_series(1, " + groups + ") g;"
            "insert into services (service_id, service_group_id, service_type_id, currency, qty) select " + id
                + " + g, " + id + " + (g - 1) / 99 + 1, (select min(service_type_id) from service_types), (select min(currency) "
                  "from currencies), 3.5 from generate_series(1, " + services + ") g;");
}

void BM_GroupOps_ArchiveClient(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    // Two connections: this one prepares and counts, the staff login does the archiving. What this
    // one writes has to be committed before the other can see it, so MakeClient must not be
    // wrapped in a transaction left open.
    PGPtr su = bvxbench::Connect(host, kBenchDb);
    Exec(su.get(), "set search_path = brovix, oracle, pg_catalog, public");
    auto db = Open(host, true);
    const QStringList key{groupops::KeyOf(QStringLiteral("client_id"), kClient)};
    for (auto _ : State) {
        State.PauseTiming();
        // Empties the log before each pass, so the count after the loop covers the last archive
        // alone.
        Exec(su.get(), "delete from arc_actions; delete from arc_operations");
        MakeClient(su.get());
        State.ResumeTiming();
        groupops::Archive(db.get(), QStringLiteral("clients"), key, {}, QStringLiteral("bench"));
        // Timed on purpose: the deletes on the other side end with a commit too.
        db->Commit();
    }
    State.counters["logged"] = std::stod(Scalar(su.get(), "select count(*) from arc_actions"));
}

// The contract has the same id as its client, which is why the deletes can find the groups by
// contract_id = id without a join. They run on the preparing connection, not as the staff login.
void BM_GroupOps_CascadedDeleteOfClient(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    PGPtr su = bvxbench::Connect(host, kBenchDb);
    Exec(su.get(), "set search_path = brovix, oracle, pg_catalog, public");
    const std::string id = std::to_string(kClient);
    for (auto _ : State) {
        State.PauseTiming();
        MakeClient(su.get());
        State.ResumeTiming();
        // What a cascade from the client down would delete, children first.
        Exec(su.get(), "begin; delete from services where service_group_id in (select service_group_id from "
                       "service_groups where contract_id = " + id + "); delete from service_groups where contract_id = "
                       + id + "; delete from client_contracts where client_id = " + id
                       + "; delete from clients where client_id = " + id + "; commit");
    }
}

} // namespace

// The iteration counts are fixed, since the library would otherwise choose its own, and each pass
// here is long or needs a costly untimed setup.
BENCHMARK(BM_GroupOps_ServiceSearch)->Unit(benchmark::kMillisecond)->Iterations(bvxbench::Sized(1, 3));
BENCHMARK(BM_GroupOps_BareServicesOfGroups)->Unit(benchmark::kMillisecond)->Iterations(bvxbench::Sized(1, 3));
BENCHMARK(BM_GroupOps_ArchiveClient)->Unit(benchmark::kMillisecond)->Iterations(bvxbench::Sized(1, 2));
BENCHMARK(BM_GroupOps_CascadedDeleteOfClient)->Unit(benchmark::kMillisecond)->Iterations(bvxbench::Sized(1, 2));

// The goals refer to the benchmarks by name in strings, so a renamed function has to be renamed
// here as well.
BVX_BENCH_GOAL("services search, 100,000 of 250,000 groups (an eighth quick)", "BM_GroupOps_ServiceSearch",
               "BM_GroupOps_BareServicesOfGroups", "the bare select of those groups' services, every column read as text", 2.0);
BVX_BENCH_GOAL("archive of a client with 100,000 rows (1,000 quick)", "BM_GroupOps_ArchiveClient",
               "BM_GroupOps_CascadedDeleteOfClient", "the deletes a cascade from the client would run, children first", 5.0);
