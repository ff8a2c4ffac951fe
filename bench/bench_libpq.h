#pragma once
// Plain libpq for the benchmarks' set-up and their reference queries: a connection, a statement
// that must succeed, and the first value of a query.
#include <libpq-fe.h>

#include <QString>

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

} // namespace bvxbench
