/*
 * Clones one database per process from a template, hands out connections to it and drops it at the
 * end. The clone is made inside testDatabaseName, so whichever helper asks for the name first
 * waits for it. The name stays empty until a clone succeeds and is emptied again by the drop;
 * renewing or dropping does nothing while it is empty.
 */
#include "testdb.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <stdexcept>

namespace bvxtest {

namespace {

// Held through the whole cloning, not just while the name is read. It is not recursive: code that
// holds it must not call testDatabaseName, testConnInfo or connectTestDb.
std::mutex g_mutex;
std::string g_dbName;

// The build's value unless the environment names another.
std::string setting(const char *name, const char *builtIn)
{
    const char *v = std::getenv(name);
    // A variable set to an empty text counts as not set.
    return v && *v ? std::string(v) : std::string(builtIn);
}

// Doubles inner quotes: a"b becomes "a""b".
std::string quoteIdent(const std::string &s)
{
    std::string r = "\"";
    for (char c : s) {
        if (c == '"')
            r += '"';
        r += c;
    }
    return r + "\"";
}

PGconnPtr connectTo(const std::string &dbname)
{
    const char *keys[] = {"host", "dbname", "application_name", nullptr};
    // Kept in a local because values holds only a pointer into it.
    const std::string host = testHost();
    const char *values[] = {host.c_str(), dbname.c_str(), "brovix-test", nullptr};
    PGconnPtr conn(PQconnectdbParams(keys, values, 0));
    if (!conn || PQstatus(conn.get()) != CONNECTION_OK)
        throw std::runtime_error("cannot connect to test database " + dbname + ": "
                                 + (conn ? PQerrorMessage(conn.get()) : "out of memory"));
    return conn;
}

} // namespace

std::string sourceDir()
{
    return setting("BROVIX_SOURCE_DIR", BVX_SOURCE_DIR);
}

std::string testHost()
{
    return setting("BROVIX_TEST_PGHOST", BVX_TEST_PGHOST);
}

namespace {

// Called with the lock held.
void makeDatabase(const std::string &name)
{
    const std::string tmpl = setting("BROVIX_TEST_TEMPLATE", BVX_TEST_TEMPLATE);
    {
        PGconnPtr admin = connectTo("postgres");
        // Two calls, since PostgreSQL refuses both statements inside a transaction block, which
        // one string of several statements would be.
        exec(admin.get(), "drop database if exists " + quoteIdent(name) + " with (force)");
        exec(admin.get(), "create database " + quoteIdent(name) + " template " + quoteIdent(tmpl));
    }
    // Per-database settings are not copied from a template; apply ours again.
    PGconnPtr conn = connectTo(name);
    exec(conn.get(), "call brovix.bvx_apply_database_settings()");
}

} // namespace

std::string testDatabaseName()
{
    std::lock_guard lock(g_mutex);
    if (!g_dbName.empty())
        return g_dbName;
    const std::string name = "bxt_" + std::to_string(getpid());
    makeDatabase(name);
    // Set only after the clone succeeded; if makeDatabase throws, the next call tries again.
    g_dbName = name;
    return g_dbName;
}

void renewTestDatabase()
{
    std::lock_guard lock(g_mutex);
    if (g_dbName.empty())
        return; // the first use makes it fresh
    makeDatabase(g_dbName);
}

std::string testConnInfo()
{
    return "host=" + testHost() + " dbname=" + testDatabaseName();
}

PGconnPtr connectTestDb()
{
    return connectTo(testDatabaseName());
}

PGresultPtr exec(PGconn *conn, const std::string &sql)
{
    PGresultPtr r(PQexec(conn, sql.c_str()));
    const ExecStatusType st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
        throw std::runtime_error(sql + ": " + PQerrorMessage(conn));
    return r;
}

std::string scalar(PGconn *conn, const std::string &sql)
{
    PGresultPtr r = exec(conn, sql);
    if (PQntuples(r.get()) < 1 || PQnfields(r.get()) < 1)
        throw std::runtime_error(sql + ": no row");
    return PQgetisnull(r.get(), 0, 0) ? std::string() : std::string(PQgetvalue(r.get(), 0, 0));
}

void dropTestDatabase()
{
    std::lock_guard lock(g_mutex);
    if (g_dbName.empty())
        return;
    try {
        PGconnPtr admin = connectTo("postgres");
        exec(admin.get(), "drop database if exists " + quoteIdent(g_dbName) + " with (force)");
    } catch (const std::exception &) {
        // The cluster is thrown away by the fixture's cleanup anyway.
    }
    // Emptied even when the drop failed, so a later use clones anew.
    g_dbName.clear();
}

} // namespace bvxtest
