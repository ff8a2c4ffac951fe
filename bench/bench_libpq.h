#pragma once
// Plain libpq for the benchmarks' set-up and their reference queries: a connection, a statement
// that must succeed, and the first value of a query.
#include <libpq-fe.h>

#include <QString>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace bvxbench {

struct PGDeleter
{
    void operator()(PGconn *c) const { PQfinish(c); }
};
using PGPtr = std::unique_ptr<PGconn, PGDeleter>;

inline PGPtr Connect(const QString &Host, const QString &Db)
{
    const std::string info = "host=" + Host.toStdString() + " dbname=" + Db.toStdString();
    PGPtr c(PQconnectdb(info.c_str()));
    if (PQstatus(c.get()) != CONNECTION_OK)
        throw std::runtime_error(PQerrorMessage(c.get()));
    return c;
}

inline PGPtr Connect(const QString &Host, const char *Db)
{
    return Connect(Host, QString::fromUtf8(Db));
}

inline void Exec(PGconn *C, const std::string &Sql)
{
    PGresult *r = PQexec(C, Sql.c_str());
    const ExecStatusType st = PQresultStatus(r);
    const std::string err = PQerrorMessage(C);
    PQclear(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
        throw std::runtime_error(Sql.substr(0, 200) + ": " + err);
}

inline std::string Scalar(PGconn *C, const std::string &Sql)
{
    PGresult *r = PQexec(C, Sql.c_str());
    std::string v = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
    PQclear(r);
    return v;
}

// Scalar that throws when the query fails, for set-up steps whose failure must stop the run.
inline std::string Value(PGconn *C, const std::string &Sql)
{
    PGresult *r = PQexec(C, Sql.c_str());
    const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK || PQresultStatus(r) == PGRES_COMMAND_OK;
    std::string v = ok && PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
    const std::string err = PQerrorMessage(C);
    PQclear(r);
    if (!ok)
        throw std::runtime_error(Sql.substr(0, 200) + ": " + err);
    return v;
}

// The benchmark's own database, made once from the test database as its template, and a
// connection to it with the schema's search path.
inline PGPtr BenchDatabase(const QString &Host, const QString &Template, const char *Name)
{
    PGPtr admin = Connect(Host, "postgres");
    if (Scalar(admin.get(), std::string("select 1 from pg_database where datname = '") + Name + "'") != "1")
        Exec(admin.get(), std::string("create database ") + Name + " template \"" + Template.toStdString() + "\"");
    PGPtr c = Connect(Host, Name);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    return c;
}

// COPY ... FROM STDIN of a text held in memory, sent in 1 MB pieces; throws with the server's
// message when the copy is refused or fails.
inline void CopyIn(PGconn *C, const std::string &Sql, const std::string &Text)
{
    PGresult *r = PQexec(C, Sql.c_str());
    if (PQresultStatus(r) != PGRES_COPY_IN) {
        PQclear(r);
        throw std::runtime_error(PQerrorMessage(C));
    }
    PQclear(r);
    for (size_t at = 0; at < Text.size(); at += 1 << 20) {
        const size_t n = std::min<size_t>(1 << 20, Text.size() - at);
        if (PQputCopyData(C, Text.data() + at, static_cast<int>(n)) != 1)
            throw std::runtime_error(PQerrorMessage(C));
    }
    PQputCopyEnd(C, nullptr);
    r = PQgetResult(C);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    while (PGresult *x = PQgetResult(C))
        PQclear(x);
    if (!ok)
        throw std::runtime_error(PQerrorMessage(C));
}

// The usage-record file of the load benchmarks: a million lines of their protocol "L" (wire;
// phone;call_dt;value;call_type) over 10,000 resources in the first quarter of 2026, each record
// a different one. Made once per process.
inline const std::string &MillionUsageLines()
{
    static const std::string text = [] {
        std::string t;
        t.reserve(50 * 1000000);
        char line[128];
        for (long g = 1; g <= 1000000; ++g) {
            const long s = (g * 104729) % 7776000;
            std::snprintf(line, sizeof line, "49580%05ld;89%04ld%05ld;2026-%02ld-%02ld %02ld:%02ld:%02ld;%ld;L\n",
                          1 + g % 10000, (g * 7919) % 5000, g % 100000, 1 + s / 2592000, 1 + s % 2592000 / 86400 % 28,
                          s % 86400 / 3600, s % 3600 / 60, s % 60, 1 + g % 600);
            t += line;
        }
        return t;
    }();
    return text;
}

} // namespace bvxbench
