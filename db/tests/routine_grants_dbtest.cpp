// What a routine of the owner roles runs with and who may call it, read off the catalogue of
// the loaded schema: every SECURITY DEFINER routine resolves names only in schemas no staff
// member can create in, with pg_temp last; no routine of ours is callable by PUBLIC; and a
// routine made after the load starts closed.
#include <gtest/gtest.h>

#include "testdb.h"

#include <string>

using namespace bvxtest;

namespace {

// The routines of our schemas, extension members left out (they are the extension's own).
const char *const kOurRoutines = R"(
    from pg_catalog.pg_proc p
    join pg_catalog.pg_namespace n on n.oid = p.pronamespace
    where n.nspname <> 'information_schema' and n.nspname !~ '^pg_'
      and not exists (select 1 from pg_catalog.pg_depend d
                      where d.classid = 'pg_catalog.pg_proc'::regclass and d.objid = p.oid
                        and d.deptype = 'e'))";

// The offenders of a rule, one per line, so that a failure names them.
std::string offenders(PGconn *c, const std::string &select)
{
    PGresultPtr r = exec(c, "select coalesce(string_agg(x, E'\\n' order by x), '') from (" + select + ") q(x)");
    return PQgetvalue(r.get(), 0, 0);
}

TEST(RoutineGrants, DefinerRoutinesResolveNamesOnlyInSchemasStaffCannotCreateIn)
{
    PGconnPtr c = connectTestDb();
    // The routine's own search_path, its schemas in order.
    const std::string paths = std::string(R"(
        select p.oid, p.oid::regprocedure::text as sig,
               (select substr(s, 13) from unnest(p.proconfig) s where s like 'search_path=%') as path
    )") + kOurRoutines + " and p.prosecdef";
    EXPECT_EQ(offenders(c.get(), "select sig from (" + paths + ") r where path is null"), "")
        << "definer routines without a search_path of their own";
    EXPECT_EQ(offenders(c.get(), "select sig || ': ' || path from (" + paths + ") r where path !~ '(^|, *)pg_temp *$'"),
              "")
        << "definer routines whose search_path does not end in pg_temp";
    // Any schema on the path where staff (or everybody) may create objects would let a caller
    // put his own table or function in front of the routine's.
    EXPECT_EQ(offenders(c.get(), "select sig || ': ' || s from (" + paths + ") r, "
                                 "regexp_split_to_table(path, ', *') s "
                                 "where s <> 'pg_temp' and (to_regnamespace(s) is null "
                                 "or has_schema_privilege('brovix_staff', to_regnamespace(s), 'create') "
                                 "or aclcontains(coalesce((select nspacl from pg_namespace where oid = to_regnamespace(s)), '{}'), "
                                 "makeaclitem(0, (select nspowner from pg_namespace where oid = to_regnamespace(s)), 'CREATE', false)))"),
              "")
        << "definer routines with a schema on their path that staff may create in (or that does not exist)";
}

TEST(RoutineGrants, NoRoutineOfOursIsCallableByPublic)
{
    PGconnPtr c = connectTestDb();
    // A null ACL is the built-in default, which lets PUBLIC execute.
    EXPECT_EQ(offenders(c.get(), std::string("select p.oid::regprocedure::text ") + kOurRoutines
                                     + " and (p.proacl is null or exists (select 1 from aclexplode(p.proacl) a "
                                       "where a.grantee = 0 and a.privilege_type = 'EXECUTE'))"),
              "");
    // Trigger functions fire without EXECUTE; nobody calls them by hand.
    EXPECT_EQ(offenders(c.get(), std::string("select p.oid::regprocedure::text ") + kOurRoutines
                                     + " and p.prorettype = 'trigger'::regtype "
                                       "and has_function_privilege('brovix_staff', p.oid, 'execute')"),
              "");
}

// A routine staff may run in a schema staff may not use is refused all the same ("permission
// denied for schema"): the grant was meant and the schema's usage forgotten.
TEST(RoutineGrants, RoutinesStaffMayRunAreInSchemasStaffMayUse)
{
    PGconnPtr c = connectTestDb();
    EXPECT_EQ(offenders(c.get(), std::string("select p.oid::regprocedure::text ") + kOurRoutines
                                     + " and has_function_privilege('brovix_staff', p.oid, 'execute') "
                                       "and not has_schema_privilege('brovix_staff', n.oid, 'usage')"),
              "");
}

TEST(RoutineGrants, RoutinesMadeAfterTheLoadStartClosed)
{
    PGconnPtr c = connectTestDb();
    EXPECT_EQ(offenders(c.get(), "select defaclrole::regrole::text || ' ' || defaclobjtype::text || ': ' || a.grantee::regrole::text "
                                 "from pg_default_acl, aclexplode(defaclacl) a "
                                 "where defaclobjtype = 'f' and a.grantee <> defaclrole "
                                 "and (a.grantee = 0 or a.grantee = 'brovix_staff'::regrole)"),
              "")
        << "default privileges that grant EXECUTE to PUBLIC or staff";
    // A role without an entry of its own falls back to the built-in default, PUBLIC included.
    // (The session's own schema serves as the place any of them may create in.)
    for (const char *role : {"brovix_owner", "brovix_shell_runner", "brovix_accounts"}) {
        SCOPED_TRACE(role);
        exec(c.get(), "begin");
        exec(c.get(), std::string("set local role ") + role);
        exec(c.get(), "create function pg_temp.zz_probe_closed() returns int language sql as 'select 1'");
        exec(c.get(), "create procedure pg_temp.zz_probe_closed_p() language sql as 'select 1'");
        exec(c.get(), "reset role");
        EXPECT_EQ(scalar(c.get(), "select has_function_privilege('brovix_staff', 'pg_temp.zz_probe_closed()', 'execute')::text "
                                  "|| ' ' || has_function_privilege('brovix_staff', 'pg_temp.zz_probe_closed_p()', 'execute')::text "
                                  "|| ' ' || (select count(*) from pg_proc p, aclexplode(p.proacl) a "
                                  "where p.proname like 'zz_probe_closed%' and a.grantee = 0)"),
                  "false false 0");
        exec(c.get(), "rollback");
    }
}

} // namespace
