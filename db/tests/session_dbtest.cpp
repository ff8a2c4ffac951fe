// The connection check, session registration, sys_context and the dictionary views, seen by
// a staff login and by logins that are refused.
#include <gtest/gtest.h>

#include "staff_fixture.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

const char *kPassword = "Sess1on-pass";

using Staff = StaffLogin;

// The login is made on the first call and shared by the tests of this file, whichever of them runs
// first. Several sessions may thus belong to it, so a test that needs its own session must select
// by session and not by login.
Staff &staff()
{
    static Staff s = createStaffLogin("sess", kPassword, "Сидоров");
    return s;
}

} // namespace

TEST(ConnectionCheck, StaffLoginIsAcceptedAndItsSessionRegisteredOnce)
{
    Staff &s = staff();
    PGconnPtr c = loginAs(s.role, kPassword);
    ASSERT_TRUE(c);
    // An empty answer means the login is accepted. The same call has also written the row of
    // user_sessions that is read next.
    EXPECT_EQ(scalar(c.get(), "select bvx_session.check_connection('Brovix3.Clients', 0)"), "");
    // The row the login check reads back, keyed as it keys it.
    PGresultPtr r = exec(c.get(), "select us.audsid, us.sid, us.session_id, us.pid, us.personal_id, us.login, "
                                  "sys_context('USERENV', 'CURRENT_SCHEMA') schema_name from user_sessions us "
                                  "where us.audsid = sys_context('USERENV', 'SESSIONID')::bigint "
                                  "and us.sid = sys_context('USERENV', 'SID')::integer");
    // The checks below read row 0, so the test has to stop here if the row is missing.
    ASSERT_EQ(PQntuples(r.get()), 1);
    // The session's SID is the process id of its PostgreSQL backend, and the row holds the same
    // number in both sid and pid.
    EXPECT_EQ(std::string(PQgetvalue(r.get(), 0, 1)), scalar(c.get(), "select pg_backend_pid()::text"));
    EXPECT_EQ(std::string(PQgetvalue(r.get(), 0, 3)), PQgetvalue(r.get(), 0, 1));
    EXPECT_EQ(std::stoi(PQgetvalue(r.get(), 0, 4)), s.id);
    EXPECT_EQ(std::string(PQgetvalue(r.get(), 0, 6)), "BROVIX");
    // Kept from the first check and used after the second one: the later query by this id finds
    // its row only if the registration was not replaced by a new one.
    const std::string sessionId = PQgetvalue(r.get(), 0, 2);

    // The hourly repetition keeps the same registration.
    EXPECT_EQ(scalar(c.get(), "select bvx_session.check_connection('Brovix3.Clients', 0)"), "");
    // Counted by backend, not by login, because other tests connect under the same role.
    EXPECT_EQ(scalar(c.get(), "select count(*) from user_sessions where sid = pg_backend_pid()"), "1");

    // The program completes it.
    const std::string appId = scalar(c.get(), "select application_id from applications where name = 'Brovix3.Clients'");
    // No session id is passed: the procedure finds the caller's own row, which the query by
    // sessionId then shows filled in.
    exec(c.get(), "call reg_session_info('192.168.1.5', " + appId + ", '7.0.0.18420 x64 (19.12.2026)')");
    EXPECT_EQ(scalar(c.get(), "select local_ip || '|' || application_ver || '|' || a.name from user_sessions s "
                              "join applications a using (application_id) where session_id = " + sessionId),
              "192.168.1.5|7.0.0.18420 x64 (19.12.2026)|Brovix3.Clients");
    // There is no application -5, so the foreign key refuses it: 23503 is PostgreSQL's code for a
    // foreign key violation. The 42501 below is its code for insufficient privilege.
    EXPECT_EQ(failure(c.get(), "call reg_session_info('1.2.3.4', -5, 'x')").first, "23503");
    // Staff read the sessions but cannot forge them.
    EXPECT_EQ(failure(c.get(), "delete from user_sessions").first, "42501");
}

// The expected revision is reckoned from the stored one, because the checks are committed and the
// raised number stays in the table. If it holds 100, the first call makes it 107, and the second,
// with revision 1, leaves it at 107.
TEST(ConnectionCheck, NewerProgramRevisionIsRecordedOlderIsNot)
{
    PGconnPtr c = loginAs(staff().role, kPassword);
    ASSERT_TRUE(c);
    // A subquery in brackets, to be put after "select", so that the value is read anew each time.
    const std::string app = "(select last_version from applications where name = 'Brovix3.POS')";
    const int before = std::stoi(scalar(c.get(), "select " + app));
    scalar(c.get(), "select bvx_session.check_connection('Brovix3.POS', " + std::to_string(before + 7) + ")");
    EXPECT_EQ(std::stoi(scalar(c.get(), "select " + app)), before + 7);
    scalar(c.get(), "select bvx_session.check_connection('Brovix3.POS', 1)");
    EXPECT_EQ(std::stoi(scalar(c.get(), "select " + app)), before + 7);
}

TEST(ConnectionCheck, SuperusersAndNonStaffRolesAreRefused)
{
    PGconnPtr admin = connectTestDb(); // the test run's own superuser
    const std::string outsider = roleName("outsider");
    createRole(admin.get(), outsider, kPassword, false);
    PGconnPtr other = loginAs(outsider, kPassword);
    ASSERT_TRUE(other);
    // The superuser gets the check's answer; a login outside the staff may not call it at all.
    const std::string answer = scalar(admin.get(), "select bvx_session.check_connection('Brovix3.Clients', 0)");
    // Makes sure that some text follows the three-character prefix checked next.
    ASSERT_GT(answer.size(), 3u);
    // A refusal is returned as an ordinary value: -1, then the character with code 7, then the
    // message. A caller must look at the answer, as no SQL error is raised.
    EXPECT_EQ(answer.substr(0, 3), std::string("-1\x07"));
    EXPECT_NE(answer.find("запрещён"), std::string::npos) << answer;
    // Here PostgreSQL itself refuses the call, before the function runs, so there is no answer to
    // read, only the error code.
    EXPECT_EQ(failure(other.get(), "select bvx_session.check_connection('Brovix3.Clients', 0)").first, "42501");
    // The refused login must leave no session row behind. The name is put in upper case for the
    // comparison and quoted by lit.
    EXPECT_EQ(scalar(admin.get(), "select count(*) from user_sessions where login = upper("
                                      + lit(admin.get(), outsider) + ")"),
              "0");
}

TEST(SysContext, AnswersForTheCallingSession)
{
    Staff &s = staff();
    PGconnPtr c = loginAs(s.role, kPassword);
    ASSERT_TRUE(c);
    // Some expected values are read from the server at run time and over the same connection,
    // since the process id and start time differ for each session. SESSIONID is the backend's
    // start in microseconds since 1970: a start at 1700000000.123456 seconds gives
    // 1700000000123456. The lower-case entry shows that case does not matter, and the one with the
    // third argument 3 that the result is cut to three characters. An unknown attribute or
    // namespace gives NULL, which coalesce turns into the word null.
    struct Case {
        const char *expr;
        std::string expected;
    } cases[] = {
        {"sys_context('USERENV', 'SID')", scalar(c.get(), "select pg_backend_pid()::text")},
        {"sys_context('userenv', 'sid')", scalar(c.get(), "select pg_backend_pid()::text")},
        {"sys_context('USERENV', 'SESSIONID')",
         scalar(c.get(), "select (extract(epoch from backend_start) * 1000000)::bigint::text "
                         "from pg_stat_activity where pid = pg_backend_pid()")},
        {"sys_context('USERENV', 'CURRENT_SCHEMA')", "BROVIX"},
        {"sys_context('USERENV', 'DB_NAME')", testDatabaseName()},
        {"sys_context('USERENV', 'SESSION_USER', 3)", "BXT"},
        {"sys_context('bvx_session', 'password_expired')", "0"},
        {"coalesce(sys_context('bvx_session', 'no_such_attribute'), 'null')", "null"},
        {"coalesce(sys_context('no_such_namespace', 'x'), 'null')", "null"},
    };
    for (const Case &k : cases)
        EXPECT_EQ(scalar(c.get(), std::string("select ") + k.expr), k.expected) << k.expr;
    // Upper case of the role name with its digits and underscore.
    std::string upper = s.role;
    // toupper takes only values of unsigned char or EOF, so a char that may be negative is
    // converted first.
    for (char &ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(scalar(c.get(), "select sys_context('USERENV', 'SESSION_USER')"), upper);
    // Unlike the unknown names in the table above, an unknown USERENV parameter is an error:
    // 22023, invalid parameter value.
    EXPECT_EQ(failure(c.get(), "select sys_context('USERENV', 'NO_SUCH_PARAMETER')").first, "22023");
}

TEST(DictionaryViews, NameTablesViewsPackagesAndGlobalTemporaryTables)
{
    PGconnPtr c = loginAs(staff().role, kPassword);
    ASSERT_TRUE(c);
    PGresultPtr r = exec(c.get(), "select object_name, object_type, temporary from all_objects "
                                  "where owner = sys_context('USERENV', 'CURRENT_SCHEMA') and object_name in "
                                  "('PERSONAL', 'I608_APP_SEC', 'CS_LIST_TEMP', 'BVX_USER', 'SYS_CONTEXT', "
                                  "'REG_SESSION_INFO', 'NO_SUCH_TABLE') order by object_name");
    // One entry for each row, as name, type and temporary flag, with a space after it; hence the
    // space at the end of the expected string. NO_SUCH_TABLE is asked for and must not appear.
    std::string got;
    for (int i = 0; i < PQntuples(r.get()); ++i)
        got += std::string(PQgetvalue(r.get(), i, 0)) + ":" + PQgetvalue(r.get(), i, 1) + ":"
               + PQgetvalue(r.get(), i, 2) + " ";
    EXPECT_EQ(got, "BVX_USER:PACKAGE:N CS_LIST_TEMP:TABLE:Y I608_APP_SEC:VIEW:N PERSONAL:TABLE:N "
                   "REG_SESSION_INFO:PROCEDURE:N SYS_CONTEXT:FUNCTION:N ");
    EXPECT_EQ(scalar(c.get(), "select count(*) from all_synonyms"), "0");
}

TEST(DictionaryViews, ObjectExistenceCheckOfTheLogin)
{
    PGconnPtr admin = connectTestDb();
    // A table the staff may not use is absent for them, as in Oracle's ALL_ views.
    exec(admin.get(), "create table brovix.probe_hidden (id int)");
    // Both statements are committed at once, so the table exists for the staff session opened next
    // and only the lack of rights can hide it.
    exec(admin.get(), "revoke all on brovix.probe_hidden from brovix_staff");
    PGconnPtr c = loginAs(staff().role, kPassword);
    ASSERT_TRUE(c);
    // No transaction is opened, so these rows must outlive the commit of each statement for the
    // update and the final query to find them.
    exec(c.get(), "insert into cs_list_temp (id, name) values (1, 'PERSONAL'), (2, 'I608_APP_SEC'), "
                  "(3, 'PARAMS_TMP'), (4, 'NO_SUCH_TABLE'), (5, 'PROBE_HIDDEN'), (6, 'GET_FEATURE_VALUE')");
    // Puts 1 in parent_id for a name found among the listed object types or the synonyms, and 0
    // otherwise. PROBE_HIDDEN gets 0 although the table exists, the same answer as for
    // NO_SUCH_TABLE, so the check tells what the login can use and not what the database holds.
    exec(c.get(), "update cs_list_temp t set parent_id = case when exists (select 1 from all_objects o "
                  "where o.object_name = t.name and o.object_type in ('TABLE', 'VIEW', 'MATERIALIZED VIEW', "
                  "'SYNONYM') and o.owner = sys_context('USERENV', 'CURRENT_SCHEMA')) or exists (select 1 from "
                  "all_synonyms s where s.synonym_name = t.name and s.owner in "
                  "(sys_context('USERENV', 'CURRENT_SCHEMA'), 'PUBLIC')) then 1 else 0 end");
    EXPECT_EQ(scalar(c.get(), "select string_agg(name || '=' || parent_id, ' ' order by id) from cs_list_temp"),
              "PERSONAL=1 I608_APP_SEC=1 PARAMS_TMP=1 NO_SUCH_TABLE=0 PROBE_HIDDEN=0 GET_FEATURE_VALUE=0");
}

TEST(DictionaryViews, ConstraintsWithTheirColumnsInKeyOrder)
{
    PGconnPtr c = connectTestDb();
    // The key is declared as (b, a) while the table has a before b, so a view that listed columns
    // in table order would be caught.
    exec(c.get(), "create table brovix.probe_master (a int, b varchar(10), constraint probe_master_pk "
                  "primary key (b, a))");
    exec(c.get(), "create table brovix.probe_detail (id int constraint probe_detail_pk primary key, a int, "
                  "b varchar(10), qty int constraint probe_qty_ck check (qty > 0), "
                  "constraint probe_detail_fk foreign key (b, a) references brovix.probe_master (b, a))");
    // A unique index, not a declared constraint, and partly over an expression. The view must
    // still report it as type U, and its columns as A, B, naming the column inside coalesce.
    exec(c.get(), "create unique index probe_detail_uk on brovix.probe_detail (a, coalesce(b, ''))");
    PGresultPtr r = exec(c.get(), "select constraint_name, constraint_type, table_name, "
                                  "coalesce(r_constraint_name, '-') from all_constraints "
                                  "where table_name = 'PROBE_DETAIL' order by constraint_name");
    std::string got;
    for (int i = 0; i < PQntuples(r.get()); ++i)
        got += std::string(PQgetvalue(r.get(), i, 0)) + ":" + PQgetvalue(r.get(), i, 1) + ":"
               + PQgetvalue(r.get(), i, 3) + " ";
    // The types are R for a foreign key, P for a primary key, U for unique and C for a check. Only
    // the foreign key names another constraint, the key it refers to; the rest show '-'.
    EXPECT_EQ(got, "PROBE_DETAIL_FK:R:PROBE_MASTER_PK PROBE_DETAIL_PK:P:- PROBE_DETAIL_UK:U:- PROBE_QTY_CK:C:- ");
    const std::string cols = "select string_agg(column_name, ', ' order by position) from all_cons_columns "
                             "where constraint_name = ";
    EXPECT_EQ(scalar(c.get(), cols + "'PROBE_MASTER_PK'"), "B, A");
    EXPECT_EQ(scalar(c.get(), cols + "'PROBE_DETAIL_FK'"), "B, A");
    EXPECT_EQ(scalar(c.get(), cols + "'PROBE_DETAIL_UK'"), "A, B");
    EXPECT_EQ(scalar(c.get(), cols + "'PROBE_QTY_CK'"), "QTY");
    EXPECT_EQ(scalar(c.get(), "select count(*) from all_constraints where constraint_name = 'NO_SUCH_CONSTRAINT'"),
              "0");
}

TEST(DictionaryViews, ServerFactsOfTheDiagnosticReport)
{
    PGconnPtr c = loginAs(staff().role, kPassword);
    ASSERT_TRUE(c);
    EXPECT_EQ(scalar(c.get(), "select value from sys.v_$parameter where name = 'db_name'"), testDatabaseName());
    PGresultPtr r = exec(c.get(), "select parameter, value from sys.nls_database_parameters where parameter in "
                                  "('NLS_CHARACTERSET', 'NLS_NCHAR_CHARACTERSET', 'NLS_RDBMS_VERSION') "
                                  "order by parameter");
    // Sorted by name, the rows are the character set, the national one and the server version, so
    // the indexes 0 and 2 below rely on all three being present.
    ASSERT_EQ(PQntuples(r.get()), 3);
    EXPECT_STREQ(PQgetvalue(r.get(), 0, 1), "UTF8");
    EXPECT_STREQ(PQgetvalue(r.get(), 2, 0), "NLS_RDBMS_VERSION");
    // Ties the test to major version 15 of the server: "15." matches any minor release of it, and
    // another major version fails here.
    EXPECT_EQ(std::string(PQgetvalue(r.get(), 2, 1)).substr(0, 3), "15.");
    EXPECT_EQ(scalar(c.get(), "select count(*) from all_objects where object_name = 'SYS'"), "0");
}
