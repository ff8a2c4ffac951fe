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

} // namespace bvxbench
