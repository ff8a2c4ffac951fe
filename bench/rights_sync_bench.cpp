// The grants kept in step with the rights: what every statement on app_sec, the staff or their
// memberships costs (bvx_rights.sync_privileges() from its statement trigger). 200 staff logins
// (50 in the quick run) in 5 groups, each group with rows deciding 20 mapped tables. Measured: the
// sync with nothing to change, and one row of a group denying a right (and taken back), which
// moves the grants of a fifth of the logins. Everything is made in one transaction that is rolled
// back at the end, roles included.
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_goals.h"
#include "bench_target.h"

#include <libpq-fe.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

const int kLogins = bvxbench::Sized(50, 200);

struct PGDeleter
{
    void operator()(PGconn *c) const { PQfinish(c); }
};
using PGPtr = std::unique_ptr<PGconn, PGDeleter>;

void Exec(PGconn *C, const std::string &Sql)
{
    PGresult *r = PQexec(C, Sql.c_str());
    const ExecStatusType st = PQresultStatus(r);
    const std::string err = PQerrorMessage(C);
    PQclear(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
        throw std::runtime_error(Sql.substr(0, 200) + ": " + err);
}

PGPtr Prepared(benchmark::State &state)
{
    QString host, db;
    if (!bvxbench::Target(host, db)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST not set");
        return nullptr;
    }
    const std::string info = "host=" + host.toStdString() + " dbname=" + db.toStdString();
    PGPtr c(PQconnectdb(info.c_str()));
    if (PQstatus(c.get()) != CONNECTION_OK) {
        state.SkipWithError(PQerrorMessage(c.get()));
        return nullptr;
    }
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    Exec(c.get(), "begin");
    const std::string logins = std::to_string(kLogins);
    Exec(c.get(), R"(
do $$
declare
  g bigint[];
  v bigint;
  i integer;
begin
  for i in 1..5 loop
    insert into personal_groups (name) values ('bench group ' || i) returning personal_group_id into v;
    g := g || v;
  end loop;
  for i in 1..)" + logins + R"( loop
    execute format('create role %I login in role brovix_staff', 'bvx_bench_staff_' || i);
  end loop;
  -- One statement: the sync runs once for the staff, not once a login.
  insert into personal (last_name, user_login, personal_group_id)
  select 'Bench ' || k, upper('bvx_bench_staff_' || k), g[1 + k % 5] from generate_series(1, )" + logins + R"() k;
  insert into app_sec_objects (obj_code)
  select t.table_name from rights_tables t
   where t.obj_code = t.table_name
     and not exists (select 1 from app_sec_objects o where o.obj_code = t.table_name)
   order by t.table_name limit 100;
  insert into app_sec (personal_group_id, obj_id, verb, permission)
  select g[1 + (n - 1) / 20], o.obj_id, 'E', 1
    from (select obj_id, row_number() over (order by obj_code) as n
            from app_sec_objects where obj_code in (select table_name from rights_tables)) o
   where n <= 100;
end
$$)");
    return c;
}

void BM_RightsSyncNothingToChange(benchmark::State &state)
{
    PGPtr c = Prepared(state);
    if (!c)
        return;
    for (auto _ : state)
        Exec(c.get(), "select bvx_rights.sync_privileges()");
    Exec(c.get(), "rollback");
}
BENCHMARK(BM_RightsSyncNothingToChange)->Unit(benchmark::kMillisecond)->MinTime(bvxbench::Sized(0.05, 0.5));

void BM_RightsSyncAGroupLosesARightAndGetsItBack(benchmark::State &state)
{
    PGPtr c = Prepared(state);
    if (!c)
        return;
    const std::string row = "(select personal_group_id from personal_groups where name = 'bench group 1'), "
                            "(select obj_id from app_sec_objects where obj_code = 'clients' and application_id is null)";
    Exec(c.get(), "insert into app_sec_objects (obj_code) select 'clients' where not exists "
                  "(select 1 from app_sec_objects where obj_code = 'clients' and application_id is null)");
    for (auto _ : state) {
        Exec(c.get(), "insert into app_sec (personal_group_id, obj_id, verb, permission) values (" + row + ", 'E', 0)");
        Exec(c.get(), "delete from app_sec where permission = 0 and obj_id = "
                      "(select obj_id from app_sec_objects where obj_code = 'clients' and application_id is null)");
    }
    Exec(c.get(), "rollback");
}
BENCHMARK(BM_RightsSyncAGroupLosesARightAndGetsItBack)->Unit(benchmark::kMillisecond)->MinTime(bvxbench::Sized(0.05, 0.5));

} // namespace
