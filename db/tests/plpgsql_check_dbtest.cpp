// Every PL/pgSQL routine of our schemas through plpgsql_check, security warnings on: no dynamic
// statement built from unquoted text, and no error but the few kinds the checker cannot judge
// without a running session, each listed below with its reason.
#include <gtest/gtest.h>

#include "testdb.h"

#include <string>

using namespace bvxtest;

namespace {

// One check per routine: trigger functions once for every table they are attached to, with the
// transition tables their triggers name there (unattached ones against a table of ours: a
// generic trigger must work on any).
const char *const kRunChecker = R"sql(
    create temp table check_targets as
    with fns as (
      select p.oid, p.prorettype = 'pg_catalog.trigger'::pg_catalog.regtype as is_trigger
        from pg_catalog.pg_proc p
        join pg_catalog.pg_language l on l.oid = p.prolang and l.lanname = 'plpgsql'
        join pg_catalog.pg_namespace n on n.oid = p.pronamespace
       where n.nspname <> 'information_schema' and n.nspname !~ '^pg_'
         and p.prorettype <> 'pg_catalog.event_trigger'::pg_catalog.regtype
         and not exists (select 1 from pg_catalog.pg_depend d
                          where d.classid = 'pg_catalog.pg_proc'::regclass and d.objid = p.oid and d.deptype = 'e')
    ), targets as (
      select f.oid, 0::oid as relid, null::text as newtable, null::text as oldtable from fns f where not f.is_trigger
      union all
      select f.oid, t.tgrelid, max(t.tgnewtable::text), max(t.tgoldtable::text)
        from fns f join pg_catalog.pg_trigger t on t.tgfoid = f.oid
       where f.is_trigger group by f.oid, t.tgrelid
      union all
      select f.oid, 'brovix.global_params'::regclass, null, null from fns f
       where f.is_trigger and not exists (select 1 from pg_catalog.pg_trigger t where t.tgfoid = f.oid)
    )
    select * from targets;
    create temp table checked as
    select t.oid as fn, t.relid as rel, c.level, c.sqlstate, c.lineno, c.message
      from check_targets t,
           lateral plpgsql_check_function_tb(t.oid, t.relid, newtable => t.newtable, oldtable => t.oldtable,
                                             fatal_errors => false, security_warnings => true) c)sql";

// The session temp tables of our routines: those their sources create, and those made from the
// definitions of brovix.bvx_temp_table_defs. They exist only in a running session.
const char *const kTempTables = R"sql(
    create temp table session_tables as
    select distinct pg_catalog.lower(m[1]) as name
      from pg_catalog.pg_proc p,
           regexp_matches(p.prosrc, 'create\s+(?:(?:global|local)\s+)?temp(?:orary)?\s+table\s+'
                                    '(?:if\s+not\s+exists\s+)?(?:pg_temp\.)?"?([A-Za-z_][A-Za-z0-9_$]*)', 'gi') m
     where not exists (select 1 from pg_catalog.pg_depend d
                        where d.classid = 'pg_catalog.pg_proc'::regclass and d.objid = p.oid and d.deptype = 'e'))sql";
const char *const kDefinedTempTables = R"sql(
    insert into session_tables select pg_catalog.lower(d.table_name) from brovix.bvx_temp_table_defs d
    except select name from session_tables)sql";

// The findings that no rule below accepts, one per line with the routine and the line.
const char *const kFindings = R"sql(
    with f as (
      select c.*, p.prosrc,
             substring(c.message from 'relation "(?:pg_temp\.)?([^"]+)" does not exist') as relation,
             substring(c.message from '^record "(?:new|old)" has no field "([^"]+)"$') as row_field
        from checked c join pg_catalog.pg_proc p on p.oid = c.fn
       where c.level in ('error', 'security')
    ), temp_use as (
      select distinct f.fn from f where f.sqlstate = '42P01' and f.relation in (select name from session_tables)
    )
    select f.fn::regprocedure::text || coalesce(' on ' || nullif(f.rel, 0)::regclass::text, '') || ' line '
           || coalesce(f.lineno::text, '?') || ': ' || f.level || ' ' || f.sqlstate || ' ' || f.message
      from f
     where (f.level = 'security'
            -- A statement whose text is what our own sanitiser wrote from the tokens it checked
            -- (the import formats' expression language), named in the statement itself.
            and not pg_catalog.array_to_string((pg_catalog.string_to_array(f.prosrc, E'\n'))[f.lineno:f.lineno + 2], E'\n')
                    ~ 'bvx_import\.format_expression\(')
        or (f.level <> 'security' and not (
          -- A session temp table: made by the routine itself or at login, absent from the catalogue.
          (f.sqlstate = '42P01' and f.relation in (select name from session_tables))
          -- A relation the routine reads only after asking to_regclass for it (an optional extension's).
          or (f.sqlstate = '42P01' and pg_catalog.strpos(f.prosrc, format('to_regclass(%L)', f.relation)) > 0)
          -- A record filled by a query on a session temp table, which the checker could not plan, and
          -- the statements that use it.
          or (f.sqlstate in ('55000', 'XX000') and f.fn in (select fn from temp_use)
              and f.message ~ '^(record "\w+" is not assigned yet|there are no plan for query|cached plan is not valid plan)')
          -- A trigger shared by tables takes the branch of its own table (tg_table_name): the
          -- field belongs to another table it is attached to.
          or (f.sqlstate = '42703' and f.row_field is not null and f.prosrc ~* 'tg_table_name'
              and exists (select 1 from pg_catalog.pg_trigger t
                            join pg_catalog.pg_attribute a on a.attrelid = t.tgrelid and a.attname = f.row_field
                                                          and a.attnum > 0 and not a.attisdropped
                           where t.tgfoid = f.fn and t.tgrelid <> f.rel))))
     order by 1)sql";

std::string findings(PGconn *c)
{
    exec(c, kRunChecker);
    exec(c, kTempTables);
    if (scalar(c, "select to_regclass('brovix.bvx_temp_table_defs') is not null") == "t")
        exec(c, kDefinedTempTables);
    PGresultPtr r = exec(c, std::string("select coalesce(string_agg(x, E'\\n'), '') from (") + kFindings + ") q(x)");
    return PQgetvalue(r.get(), 0, 0);
}

class PlpgsqlCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        c = connectTestDb();
        // The set-up script installs the checker; without it this suite checks nothing.
        exec(c.get(), "create extension if not exists plpgsql_check");
        exec(c.get(), "begin");
    }
    void TearDown() override
    {
        if (c)
            exec(c.get(), "rollback");
    }
    PGconnPtr c;
};

TEST_F(PlpgsqlCheck, EveryRoutineOfOursPassesWithoutSecurityWarningsOrUnlistedErrors)
{
    const std::string found = findings(c.get());
    // The run saw the routines, triggers with transition tables among them, and the temp tables.
    EXPECT_EQ(scalar(c.get(), "select count(*) filter (where oid = 'bvx_jobs.run(varchar, bigint, varchar, boolean)'::regprocedure) "
                              "|| '/' || count(*) filter (where relid = 'brovix.joper'::regclass and newtable is not null "
                              "and oldtable is not null) || '/' || ((select count(*) from session_tables) > 0)::text "
                              "from check_targets"),
              "1/1/true");
    EXPECT_EQ(found, "");
}

// The rules above let through only what they name: a real fault of each kind is still reported.
TEST_F(PlpgsqlCheck, TheAcceptedKindsDoNotHideRealFaults)
{
    exec(c.get(), R"sql(
        create table brovix.t_chk_a (id bigint, a_only bigint);
        create table brovix.t_chk_b (id bigint, b_only bigint);
        create function brovix.t_chk_faults(a_text varchar) returns void language plpgsql as $$
        declare r record;
        begin
          create temp table if not exists t_chk_session (id bigint);
          perform 1 from t_chk_session;
          perform 1 from brovix.t_chk_missing;
          for r in select * from t_chk_session loop
            perform r.id;
          end loop;
          execute 'select ' || a_text;
        end $$;
        create function brovix.t_chk_row() returns trigger language plpgsql as $$
        begin
          if tg_table_name = 't_chk_a' then
            new.a_only := 1;
          else
            new.b_only := new.c_none;
          end if;
          return new;
        end $$;
        create trigger t_chk_a_row before insert on brovix.t_chk_a for each row execute function brovix.t_chk_row();
        create trigger t_chk_b_row before insert on brovix.t_chk_b for each row execute function brovix.t_chk_row();
    )sql");
    const std::string found = findings(c.get());
    auto mentions = [&](const std::string &what) { return found.find(what) != std::string::npos; };
    EXPECT_TRUE(mentions("t_chk_faults(character varying) line")) << found;
    EXPECT_TRUE(mentions("security 00000 text type variable is not sanitized")) << found;
    EXPECT_TRUE(mentions("relation \"brovix.t_chk_missing\" does not exist")) << found;
    EXPECT_TRUE(mentions("record \"new\" has no field \"c_none\"")) << found;
    // What the rules accept: the routine's own temp table, and the other table's branch.
    EXPECT_FALSE(mentions("t_chk_session")) << found;
    EXPECT_FALSE(mentions("has no field \"a_only\"")) << found;
    EXPECT_FALSE(mentions("has no field \"b_only\"")) << found;
}

} // namespace
