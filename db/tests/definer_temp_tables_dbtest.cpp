// A definer routine makes no temporary table: the name would resolve in the caller's session,
// where a table or a view of that name made first changes what the routine reads or writes.
// Work the routine keeps goes into its module's own tables, arrays or one statement.
#include <gtest/gtest.h>

#include <string>

#include "testdb.h"

using namespace bvxtest;

namespace {

// Our definer routines whose text (comments left out) makes a temporary table, by a statement
// of its own or by a text it runs; where narrows the schemas.
std::string tempMakers(const std::string &where = "true")
{
    return R"(
select coalesce(string_agg(p.oid::regprocedure::text, '; ' order by p.oid::regprocedure::text), '')
  from pg_proc p join pg_namespace n on n.oid = p.pronamespace
 where p.prosecdef
   and n.nspname not in ('pg_catalog', 'information_schema', 'oracle', 'public')
   and n.nspname !~ '^pg_'
   and not exists (select 1 from pg_depend d where d.classid = 'pg_proc'::regclass
                     and d.objid = p.oid and d.deptype = 'e')
   and regexp_replace(regexp_replace(p.prosrc, '/\*.*?\*/', ' ', 'g'), '--[^\n]*', ' ', 'g')
       ~* '(\mcreate\s+((global|local)\s+)?(temp|temporary)\s+(unlogged\s+)?table\M|\minto\s+(temp|temporary)\s+(table\s+)?[a-z_"])'
   and )" + where;
}

} // namespace

// One maker stays: the session tables through which the programs hand rows to the routines,
// made from the owner's templates only, and refused when a table of the name is not the owner's
// (the temp table escape tests).
const char *kHandInTables = "'brovix.bvx_open_temp_table(character varying)'";

TEST(DefinerTempTables, NoDefinerRoutineMakesATemporaryTable)
{
    auto su = connectTestDb();
    ASSERT_TRUE(su);
    EXPECT_EQ(scalar(su.get(), tempMakers(std::string("p.oid <> ") + kHandInTables + "::regprocedure")), "");
}

// The check itself: a definer routine of each way of making one is found, a comment is not.
TEST(DefinerTempTables, TheCheckFindsEachWayOfMakingOne)
{
    auto su = connectTestDb();
    ASSERT_TRUE(su);
    exec(su.get(), "begin");
    exec(su.get(), R"(
create schema dtt_probe;
create function dtt_probe.plain() returns void language plpgsql security definer as
  $$ begin create temp table if not exists x (a int); end $$;
create function dtt_probe.dynamic() returns void language plpgsql security definer as
  $$ begin execute format('create temporary table %I (a int) on commit drop', 'y'); end $$;
create function dtt_probe.select_into() returns void language plpgsql security definer as
  $$ begin execute 'select 1 as a into temp z'; end $$;
create function dtt_probe.commented() returns void language plpgsql security definer as
  $$ begin -- create temp table w (a int)
     perform 1; end $$;
create function dtt_probe.invoker() returns void language plpgsql as
  $$ begin create temp table v (a int); end $$;
)");
    EXPECT_EQ(scalar(su.get(), tempMakers("n.nspname = 'dtt_probe'")), "dtt_probe.dynamic(); dtt_probe.plain(); dtt_probe.select_into()");
    exec(su.get(), "rollback");
}
