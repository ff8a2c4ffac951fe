// Session temp tables belong to the owner: an operator makes no temporary table, view or
// function, so none of his objects can stand in for one that the owner's routines look up by
// name; the tables of his session are made by the owner's routines, lent to his login for
// reading and writing (never for triggers), and the routines keep working for him.
#include <gtest/gtest.h>

#include <string>

#include "staff_fixture.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

const char *kPassword = "Pw-temp-128";

// An operator of the demo: the group of the demo's ordinary operator.
StaffLogin Operator()
{
    static StaffLogin s = [] {
        StaffLogin l = createStaffLogin("tmpesc", kPassword, "Временный");
        PGconnPtr su = connectTestDb();
        exec(su.get(), "update personal set personal_group_id = (select personal_group_id from personal "
                       "where user_login = 'IVANOV') where personal_id = " + std::to_string(l.id));
        return l;
    }();
    return s;
}

PGconnPtr OperatorConnection()
{
    std::string error;
    PGconnPtr c = loginAs(Operator().role, kPassword, &error);
    if (!c)
        ADD_FAILURE() << error;
    return c;
}

} // namespace

// The history trap: a temp lg_history with a trigger of his own is refused at its first step, and the
// history of his change lands in the real table.
TEST(TempTableEscape, AnOperatorMakesNoTempObjectAndHisChangeReachesTheRealHistory)
{
    PGconnPtr op = OperatorConnection();
    ASSERT_TRUE(op);
    const struct {
        const char *what;
        const char *sql;
    } refused[] = {
        {"temp table", "create temp table lg_history (lg_history_id bigint, table_field_name varchar(128))"},
        {"pg_temp table", "create table pg_temp.lg_history (lg_history_id bigint)"},
        {"pg_temp function", "create function pg_temp.grab() returns trigger language plpgsql "
                             "as 'begin return new; end'"},
        {"temp view", "create temp view lg_history as select 1 as lg_history_id"},
        {"temp sequence", "create temp sequence lg_history_seq"},
    };
    for (const auto &r : refused)
        EXPECT_EQ(failure(op.get(), r.sql).first, "42501") << r.what;
    EXPECT_EQ(scalar(op.get(), "select count(*) from pg_class where relnamespace = pg_my_temp_schema() "
                               "and relname in ('lg_history', 'lg_history_seq')"), "0");

    const std::string id = scalar(op.get(), "select min(client_param_id) from client_params");
    const std::string before = scalar(op.get(), "select count(*) from brovix.lg_history");
    exec(op.get(), "begin");
    exec(op.get(), "update client_params set value = value || '-1' where client_param_id = " + id);
    EXPECT_EQ(scalar(op.get(), "select count(*) - " + before + " from brovix.lg_history"), "1");
    EXPECT_EQ(scalar(op.get(), "select count(*) from brovix.lg_history where table_field_name = 'CLIENT_PARAMS.VALUE' "
                               "and new_value like '%-1' and date_change >= localtimestamp(0) - interval '1 minute'"),
              "1");
    exec(op.get(), "rollback");
}

// Work tables taken first: the work tables' names cannot be taken before the routine makes them, the tables
// made at login are the owner's and lent without TRIGGER or REFERENCES, and the routines and
// the program's own reads and writes still work for the operator.
TEST(TempTableEscape, WorkTablesAreTheOwnersAndStillServeTheOperator)
{
    PGconnPtr op = OperatorConnection();
    ASSERT_TRUE(op);
    // Not there yet: a work table of a routine, opened only in its transaction.
    EXPECT_EQ(failure(op.get(), "create temp table bvx_activate_groups (service_group_id bigint)").first, "42501");
    EXPECT_EQ(failure(op.get(), "create temp view tariff_rate_recs as select 1::bigint as rec_id").first, "42501");

    // Made at login (loginAs calls bvx_create_temp_tables as the programs do): every one the owner's.
    EXPECT_EQ(scalar(op.get(), "select count(*) from brovix.bvx_temp_table_defs d where d.on_commit <> 'drop' "
                               "and not exists (select 1 from pg_class c where c.relnamespace = pg_my_temp_schema() "
                               "and c.relname = d.table_name and pg_get_userbyid(c.relowner) = 'brovix_owner')"),
              "0");
    EXPECT_EQ(scalar(op.get(), "select count(*) from pg_class c where c.relnamespace = pg_my_temp_schema() "
                               "and c.relkind = 'r' and (has_table_privilege(c.oid, 'TRIGGER') "
                               "or has_table_privilege(c.oid, 'REFERENCES') "
                               "or not has_table_privilege(c.oid, 'SELECT, INSERT, UPDATE, DELETE, TRUNCATE'))"),
              "0");
    EXPECT_EQ(failure(op.get(), "create trigger grab before insert on bills_tmp for each row "
                                "execute function bvx_lg_track()").first, "42501");
    // A second call at login changes nothing and keeps the rows.
    exec(op.get(), "insert into bills_tmp (bill_id) values (11), (12)");
    exec(op.get(), "call brovix.bvx_create_temp_tables()");
    EXPECT_EQ(scalar(op.get(), "select string_agg(bill_id::text, ',' order by bill_id) from bills_tmp"), "11,12");
    exec(op.get(), "truncate bills_tmp");

    // A routine that fills a login table, and the work tables of the rating read by the owner's
    // routine after the operator's own insert; they go at commit.
    exec(op.get(), "call bvx_debtors.set_company_infos(array[7, 5, 7, null])");
    EXPECT_EQ(scalar(op.get(), "select string_agg(company_info_id::text, ',' order by company_info_id) "
                               "from company_info_temp where cause = 0"), "5,7");
    exec(op.get(), "begin");
    exec(op.get(), "call bvx_tariff.prepare_rate_recs()");
    exec(op.get(), "insert into pg_temp.tariff_rate_recs (rec_id, tariff_plan_id, phone, call_dt, value) "
                   "values (1, -1, '74950000000', '2026-07-01 10:00', 60), (2, -1, '74950000001', '2026-07-01 11:00', 30)");
    EXPECT_EQ(scalar(op.get(), "select string_agg(rec_id::text, ',' order by rec_id) from bvx_tariff.rate_recs()"), "1,2");
    exec(op.get(), "call bvx_tariff.prepare_rate_recs()");
    EXPECT_EQ(scalar(op.get(), "select count(*) from pg_temp.tariff_rate_recs"), "0");
    exec(op.get(), "commit");
    EXPECT_EQ(scalar(op.get(), "select coalesce(to_regclass('pg_temp.tariff_rate_recs')::text, 'gone')"), "gone");
}

// The owner's opener trusts no relation of that name that the owner did not make (here one a
// superuser made, the only other role that still may).
TEST(TempTableEscape, TheOpenerRefusesATableTheOwnerDidNotMake)
{
    PGconnPtr su = connectTestDb();
    exec(su.get(), "create temp table bvx_activate_groups (service_group_id bigint)");
    const auto f = failure(su.get(), "select brovix.bvx_open_temp_table('bvx_activate_groups')");
    EXPECT_EQ(f.first, "42501") << f.second;
    EXPECT_EQ(failure(su.get(), "select brovix.bvx_open_temp_table('no_such_work_table')").first, "42P01");
}

// A definition is built only from parts the parser knows: text that would end the column list
// is refused and runs nothing; a known one gets its template with the types, keys and defaults.
TEST(TempTableEscape, ADefinitionIsParsedNotSpliced)
{
    PGconnPtr su = connectTestDb();
    exec(su.get(), "begin");
    const char *bad[] = {
        "x int); drop table brovix.lg_history; --",
        "x int default now()",
        "x int references brovix.clients",
        "x int check (x > 0)",
    };
    for (const char *columns : bad) {
        exec(su.get(), "savepoint s");
        EXPECT_EQ(failure(su.get(), std::string("insert into brovix.bvx_temp_table_defs (table_name, columns) values "
                                                "('tt_probe', ") + lit(su.get(), columns) + ")").first,
                  "42601")
            << columns;
        exec(su.get(), "rollback to savepoint s");
    }
    EXPECT_EQ(scalar(su.get(), "select count(*) from pg_class where oid = 'brovix.lg_history'::regclass"), "1");
    exec(su.get(), "insert into brovix.bvx_temp_table_defs (table_name, columns, on_commit) values ('tt_probe', "
                   "'id bigserial primary key, code char(2) not null default ''AB'', sum numeric(12, 2) default 0, "
                   "dt timestamp(0), note varchar(40) compression lz4', 'drop')");
    EXPECT_EQ(scalar(su.get(), "select string_agg(a.attname || ' ' || format_type(a.atttypid, a.atttypmod) "
                               "|| case when a.attnotnull then ' nn' else '' end, ', ' order by a.attnum) "
                               "from pg_attribute a where a.attrelid = 'bvx_temp_tmpl.tt_probe'::regclass and a.attnum > 0"),
              "id bigint nn, code character(2) nn, sum numeric(12,2), dt timestamp(0) without time zone, "
              "note character varying(40)");
    EXPECT_EQ(scalar(su.get(), "select brovix.bvx_open_temp_table('tt_probe')::text"), "true");
    EXPECT_EQ(scalar(su.get(), "insert into pg_temp.tt_probe (dt) values (null) returning id || code || sum"), "1AB0.00");
    exec(su.get(), "update brovix.bvx_temp_table_defs set columns = 'id bigint' where table_name = 'tt_probe'");
    EXPECT_EQ(scalar(su.get(), "select count(*) from pg_attribute where attrelid = 'bvx_temp_tmpl.tt_probe'::regclass "
                               "and attnum > 0 and not attisdropped"), "1");
    exec(su.get(), "rollback");
}

// The rules in the catalogue: TEMPORARY on the database for the owner roles and superusers
// only, and no SECURITY INVOKER routine of ours that makes a temp object itself.
TEST(TempTableEscape, OnlyOwnersMakeTempObjects)
{
    PGconnPtr su = connectTestDb();
    EXPECT_EQ(scalar(su.get(), "select coalesce(string_agg(r.rolname, ', ' order by r.rolname), '') from pg_roles r "
                               "where has_database_privilege(r.oid, current_database(), 'TEMPORARY') "
                               "and not r.rolsuper and r.rolname !~ '^pg_' "
                               "and r.rolname not in ('brovix_owner', 'brovix_shell_runner', 'brovix_accounts') "
                               "and not exists (select 1 from pg_roles o where o.rolname in ('brovix_owner', "
                               "'brovix_shell_runner', 'brovix_accounts') and pg_has_role(r.oid, o.oid, 'USAGE'))"),
              "");
    EXPECT_EQ(scalar(su.get(), "select has_database_privilege('brovix_staff', current_database(), 'TEMPORARY')::text "
                               "|| has_database_privilege('public', current_database(), 'TEMPORARY')::text"),
              "falsefalse");
    EXPECT_EQ(scalar(su.get(), "select coalesce(string_agg(p.oid::regprocedure::text, ', '), '') from pg_proc p "
                               "join pg_namespace n on n.oid = p.pronamespace "
                               "where not p.prosecdef and n.nspname !~ '^pg_' and n.nspname <> 'information_schema' "
                               "and p.prosrc ~* 'create\\s+((global|local)\\s+)?temp(orary)?\\s+(table|view|sequence)' "
                               "and not exists (select 1 from pg_depend d where d.classid = 'pg_proc'::regclass "
                               "and d.objid = p.oid and d.deptype = 'e')"),
              "");
    // Every definition has its template.
    EXPECT_EQ(scalar(su.get(), "select count(*) from brovix.bvx_temp_table_defs d "
                               "where to_regclass('bvx_temp_tmpl.' || d.table_name) is null"), "0");
}
