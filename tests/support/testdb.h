#pragma once
// Access to the throwaway PostgreSQL cluster that the test run starts (the brovix_db fixture).
// Each test process works in a database of its own, cloned from the loaded template on first
// use and dropped when the process ends, so that tests running side by side never see each
// other's rows.

#include <libpq-fe.h>

#include <memory>
#include <string>

namespace bvxtest {

struct PGconnDeleter {
    void operator()(PGconn *c) const { PQfinish(c); }
};
using PGconnPtr = std::unique_ptr<PGconn, PGconnDeleter>;

struct PGresultDeleter {
    void operator()(PGresult *r) const { PQclear(r); }
};
using PGresultPtr = std::unique_ptr<PGresult, PGresultDeleter>;

// The project's source folder (for tests that read files of the tree).
std::string sourceDir();
// Socket folder of the test cluster.
std::string testHost();
// Name of this process's database; created from the template on first call.
std::string testDatabaseName();
// Makes this process's database again from the template, as a test of its own process finds it,
// for a fixture whose tests each change much of it. Every connection to it must be closed: the
// old one is dropped under them.
void renewTestDatabase();
// The same as a fixture's first member, for fixtures whose members connect as they are made.
struct FreshTestDatabase {
    FreshTestDatabase() { renewTestDatabase(); }
};
// libpq connection string for this process's database.
std::string testConnInfo();
// A new connection to this process's database; throws std::runtime_error on failure.
PGconnPtr connectTestDb();

// Runs a statement that must succeed and returns its result; throws with the server's message.
PGresultPtr exec(PGconn *conn, const std::string &sql);
// First column of the first row as text ("" for null); throws when there is no row.
std::string scalar(PGconn *conn, const std::string &sql);

// Drops this process's database if one was made. Called by the shared test main.
void dropTestDatabase();

} // namespace bvxtest
