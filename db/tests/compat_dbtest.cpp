// The database compatibility layer seen from a client: session settings, orafce, application
// errors and per-session temporary tables.
#include <gtest/gtest.h>

#include "testdb.h"

using namespace bvxtest;

// These tests drive a real server through libpq: each opens its own session with connectTestDb,
// sends SQL and compares the text that comes back. Statements meant to fail go through PQexec
// directly, because the status and error fields of their result are what is checked. The temporary
// table test needs three sessions, since one commits the definitions from which the other two
// build their private tables.
TEST(DatabaseSettings, EverySessionGetsThem)
{
    PGconnPtr c = connectTestDb();
    // The order matters: PostgreSQL searches pg_catalog first unless the path names it, so listing
    // oracle ahead of it lets orafce's functions and types win.
    EXPECT_EQ(scalar(c.get(), "show search_path"), "brovix, oracle, pg_catalog, public");
    EXPECT_EQ(scalar(c.get(), "show datestyle"), "ISO, DMY");
    EXPECT_EQ(scalar(c.get(), "show standard_conforming_strings"), "on");
}

TEST(DatabaseSettings, OrafceFunctionsWinOverBuiltins)
{
    PGconnPtr c = connectTestDb();
    // PostgreSQL's own to_date would drop the time of day.
    EXPECT_EQ(scalar(c.get(), "select to_date('31.12.2020 23:59:59','DD.MM.YYYY HH24:MI:SS')::text"),
              "2020-12-31 23:59:59");
    EXPECT_EQ(scalar(c.get(), "select 1 from dual"), "1");
    EXPECT_EQ(scalar(c.get(), "select nvl(null::int, 7)"), "7");
    // Day first, and "date" is Oracle's date, which has a time of day.
    EXPECT_EQ(scalar(c.get(), "select '01.02.2021'::date::text"), "2021-02-01 00:00:00");
}

TEST(ApplicationError, CarriesItsCodeAndText)
{
    PGconnPtr c = connectTestDb();
    // The last three digits of the number end the SQLSTATE, so -20001 gives BX001. The first and
    // last cases are the ends of the accepted range.
    struct Case {
        int code;
        const char *sqlstate;
    } cases[] = {{-20000, "BX000"}, {-20001, "BX001"}, {-20999, "BX999"}};
    for (const Case &k : cases) {
        const std::string sql = "select raise_application_error(" + std::to_string(k.code)
                                + ", 'Нет такого клиента')";
        // Each failed statement is its own transaction, so the session stays usable for the next
        // code.
        PGresultPtr r(PQexec(c.get(), sql.c_str()));
        ASSERT_EQ(PQresultStatus(r.get()), PGRES_FATAL_ERROR) << k.code;
        EXPECT_STREQ(PQresultErrorField(r.get(), PG_DIAG_SQLSTATE), k.sqlstate);
        EXPECT_STREQ(PQresultErrorField(r.get(), PG_DIAG_MESSAGE_PRIMARY), "Нет такого клиента");
    }
}

TEST(ApplicationError, RefusesNumbersOutsideItsRange)
{
    PGconnPtr c = connectTestDb();
    // -19999 and -21000 lie one step past either end and 20001 lacks the sign. The codes are
    // strings so that null can be spliced in as a keyword; it must raise the error too, not
    // quietly return null.
    for (const char *code : {"-1", "-19999", "-21000", "20001", "null"}) {
        const std::string sql = std::string("select raise_application_error(") + code + ", 'x')";
        PGresultPtr r(PQexec(c.get(), sql.c_str()));
        ASSERT_EQ(PQresultStatus(r.get()), PGRES_FATAL_ERROR) << code;
        EXPECT_STREQ(PQresultErrorField(r.get(), PG_DIAG_SQLSTATE), "22023") << code;
    }
}

TEST(ApplicationError, RaisedFromAStoredRoutine)
{
    PGconnPtr c = connectTestDb();
    // A function in pg_temp disappears with the session, but must be called with its schema, as
    // PostgreSQL does not search pg_temp for functions.
    exec(c.get(), "create function pg_temp.must_be_positive(v int) returns int language plpgsql as $$"
                  " begin if v <= 0 then perform raise_application_error(-20042, 'value ' || v); end if;"
                  " return v; end $$");
    EXPECT_EQ(scalar(c.get(), "select pg_temp.must_be_positive(3)"), "3");
    // -2 takes the raising branch: -20042 becomes BX042, and the text is joined from the argument.
    PGresultPtr r(PQexec(c.get(), "select pg_temp.must_be_positive(-2)"));
    EXPECT_STREQ(PQresultErrorField(r.get(), PG_DIAG_SQLSTATE), "BX042");
    EXPECT_STREQ(PQresultErrorField(r.get(), PG_DIAG_MESSAGE_PRIMARY), "value -2");
}

TEST(TemporaryTables, EachSessionHasItsOwn)
{
    PGconnPtr owner = connectTestDb();
    // The definitions must be committed before the other sessions call bvx_create_temp_tables.
    // on_commit is left at its default here.
    exec(owner.get(), "insert into bvx_temp_table_defs (table_name, columns) "
                      "values ('probe_tmp', 'id bigint, name varchar(100)'), "
                      "       ('probe_tx_tmp', 'id bigint')");
    exec(owner.get(), "update bvx_temp_table_defs set on_commit = 'delete rows' "
                      "where table_name = 'probe_tx_tmp'");

    PGconnPtr a = connectTestDb();
    PGconnPtr b = connectTestDb();
    exec(a.get(), "call bvx_create_temp_tables()");
    exec(b.get(), "call bvx_create_temp_tables()");
    // Calling it again in the same session is harmless.
    exec(a.get(), "call bvx_create_temp_tables()");

    exec(a.get(), "insert into probe_tmp values (1, 'a')");
    EXPECT_EQ(scalar(a.get(), "select count(*) from probe_tmp"), "1");
    EXPECT_EQ(scalar(b.get(), "select count(*) from probe_tmp"), "0");
    // The plain name reaches the session's own table, not a table of the schema.
    EXPECT_EQ(scalar(a.get(), "select n.nspname like 'pg_temp%' from pg_class t "
                              "join pg_namespace n on n.oid = t.relnamespace "
                              "where t.oid = 'probe_tmp'::regclass"),
              "t");

    // Rows survive a commit unless the definition says otherwise.
    exec(a.get(), "insert into probe_tx_tmp values (1)");
    // Outside a transaction block the insert commits by itself, so its row is already gone.
    EXPECT_EQ(scalar(a.get(), "select count(*) from probe_tx_tmp"), "0");
    // Inside a block the row stays visible until the commit.
    exec(a.get(), "begin");
    exec(a.get(), "insert into probe_tx_tmp values (1)");
    EXPECT_EQ(scalar(a.get(), "select count(*) from probe_tx_tmp"), "1");
    exec(a.get(), "commit");
    EXPECT_EQ(scalar(a.get(), "select count(*) from probe_tx_tmp"), "0");
    // The row inserted before the block outlives the same commit, as probe_tmp kept the default.
    EXPECT_EQ(scalar(a.get(), "select count(*) from probe_tmp"), "1");
}

TEST(TemporaryTables, DefinitionsRejectBadNames)
{
    PGconnPtr c = connectTestDb();
    // The insert itself is refused, so such a name is never stored as a definition.
    PGresultPtr r(PQexec(c.get(), "insert into bvx_temp_table_defs (table_name, columns) "
                                  "values ('x; drop table y', 'id int')"));
    EXPECT_EQ(PQresultStatus(r.get()), PGRES_FATAL_ERROR);
}

TEST(Schema, OwnedByTheOwnerRole)
{
    PGconnPtr c = connectTestDb();
    EXPECT_EQ(scalar(c.get(), "select nspowner::regrole::text from pg_namespace where nspname = 'brovix'"),
              "brovix_owner");
    EXPECT_EQ(scalar(c.get(), "select proowner::regrole::text from pg_proc "
                              "where proname = 'bvx_create_temp_tables'"),
              "brovix_owner");
    // count(*) yields "0" for an absent role, where selecting the name would yield no row.
    EXPECT_EQ(scalar(c.get(), "select count(*) from pg_roles where rolname = 'brovix_staff'"), "1");
}
