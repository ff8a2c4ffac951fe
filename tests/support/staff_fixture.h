#pragma once
// Staff accounts for the database tests: login roles of this test process (roles belong to
// the whole cluster, so their names carry the process id), their staff rows and helpers to
// log in as them and to see the error a statement ends with.

#include <libpq-fe.h>

#include <string>
#include <utility>

#include <unistd.h>

#include <stdexcept>

#include "testdb.h"

// roleName: lower-case role name unique to this process, e.g. "bxt1234_ivanov".
// createRole: a login role with the password (once), member of brovix_staff unless staff is false.
// addPerson: a staff row for a role (login upper case), made over when the process made it
// before; returns its personal_id.
// loginAs: logs in as a role over the test socket; null with the message in error when refused.
// scramVerifier: the SCRAM-SHA-256 verifier of a password, made by libpq as a program makes it.
// failure: runs a statement that must fail; its SQLSTATE and primary message ("" "" on success).
namespace bvxtest {

inline std::string roleName(const std::string &base)
{
    return "bxt" + std::to_string(getpid()) + "_" + base;
}

inline std::string lit(PGconn *conn, const std::string &text)
{
    char *q = PQescapeLiteral(conn, text.c_str(), text.size());
    std::string r = q ? q : "''";
    PQfreemem(q);
    return r;
}

inline void createRole(PGconn *admin, const std::string &role, const std::string &password, bool staff = true)
{
    exec(admin, "do $$ begin if not exists (select 1 from pg_roles where rolname = " + lit(admin, role)
                    + ") then execute format('create role %I login password %L', " + lit(admin, role) + ", "
                    + lit(admin, password) + "); end if; end $$");
    if (staff)
        exec(admin, "grant brovix_staff to \"" + role + "\"");
}

inline int addPerson(PGconn *admin, const std::string &role, const std::string &lastName, int groupId = 0, bool active = true)
{
    return std::stoi(scalar(admin, "insert into personal (last_name, user_login, user_active, personal_group_id) "
                                   "values (" + lit(admin, lastName) + ", upper(" + lit(admin, role) + "), "
                                   + (active ? "1" : "0") + ", "
                                   + (groupId > 0 ? std::to_string(groupId) : std::string("null"))
                                   // An earlier test of the process may have made the row: it is made over.
                                   + ") on conflict (user_login) do update set last_name = excluded.last_name, "
                                     "user_active = excluded.user_active, personal_group_id = excluded.personal_group_id "
                                     "returning personal_id"));
}

// A staff login of its own for one test file: role, password and staff row made once.
struct StaffLogin {
    std::string role;
    int id = 0;
};

inline StaffLogin createStaffLogin(const std::string &base, const std::string &password, const std::string &lastName)
{
    StaffLogin s{roleName(base)};
    PGconnPtr admin = connectTestDb();
    createRole(admin.get(), s.role, password);
    s.id = addPerson(admin.get(), s.role, lastName);
    return s;
}

inline PGconnPtr loginAs(const std::string &role, const std::string &password, std::string *error = nullptr)
{
    const std::string host = testHost(), db = testDatabaseName();
    const char *keys[] = {"host", "dbname", "user", "password", nullptr};
    const char *values[] = {host.c_str(), db.c_str(), role.c_str(), password.c_str(), nullptr};
    PGconnPtr c(PQconnectdbParams(keys, values, 0));
    if (!c || PQstatus(c.get()) != CONNECTION_OK) {
        if (error)
            *error = c ? PQerrorMessage(c.get()) : "out of memory";
        return nullptr;
    }
    // As the connection does at login; a login outside the staff may not reach the schema.
    PGresultPtr(PQexec(c.get(), "call brovix.bvx_create_temp_tables()"));
    return c;
}

inline std::string scramVerifier(PGconn *conn, const std::string &role, const std::string &password)
{
    char *v = PQencryptPasswordConn(conn, password.c_str(), role.c_str(), "scram-sha-256");
    if (!v)
        throw std::runtime_error(std::string("no verifier: ") + PQerrorMessage(conn));
    std::string r = v;
    PQfreemem(v);
    return r;
}

inline std::pair<std::string, std::string> failure(PGconn *conn, const std::string &sql)
{
    PGresultPtr r(PQexec(conn, sql.c_str()));
    const ExecStatusType st = PQresultStatus(r.get());
    if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK)
        return {};
    const char *state = PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
    const char *msg = PQresultErrorField(r.get(), PG_DIAG_MESSAGE_PRIMARY);
    return {state ? state : "?", msg ? msg : ""};
}

// The test's own login as a staff member of the administrators' group, once: the programs'
// session of a test over its superuser connection finds itself among the staff.
inline void addSessionUserAsAdministrator(PGconn *conn)
{
    exec(conn, "insert into personal (last_name, user_login, user_active, personal_group_id) "
               "select 'Тестов', upper(session_user), 1, personal_group_id from personal_groups "
               "where name = 'Администраторы' and not exists "
               "(select 1 from personal where user_login = upper(session_user))");
}

} // namespace bvxtest
