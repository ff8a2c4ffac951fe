#pragma once
// Plain libpq for the benchmarks' set-up and their reference queries: a connection, a statement
// that must succeed, and the first value of a query.
#include <libpq-fe.h>

#include "bench_goals.h"

#include <QString>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include <unistd.h>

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

// The whole of a file, or false when it cannot be read.
inline bool ReadWholeFile(const std::string &Path, std::string &Text)
{
    std::FILE *f = std::fopen(Path.c_str(), "rb");
    if (!f)
        return false;
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        Text.append(buf, n);
    std::fclose(f);
    return true;
}

// A benchmark's source file by its __FILE__, which is relative to the build folder where the
// compiler ran when the compiler cache rewrites the paths (ccache's base_dir): the programs live
// in that folder's bench/, and the run's own folder is anywhere.
inline std::string SourcePath(const std::string &Source)
{
    if (Source.empty() || Source[0] == '/')
        return Source;
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return Source;
    const std::string program(exe, size_t(n));
    return program.substr(0, program.find_last_of('/') + 1) + "../" + Source;
}

// The stamp of a benchmark's generated data: its source file (the generator is in it), the
// shared generators beside it (bench_fixtures.h) and the sizes of the run. Unreadable source: a
// stamp of its own each run, so the data is made again.
inline std::string GeneratorStamp(const char *Source)
{
    std::string text;
    const std::string source = SourcePath(Source);
    const size_t slash = source.find_last_of('/');
    const std::string fixtures = (slash == std::string::npos ? std::string() : source.substr(0, slash + 1)) + "bench_fixtures.h";
    if (!ReadWholeFile(source, text) || !ReadWholeFile(fixtures, text))
        return "unknown-" + std::to_string(std::time(nullptr));
    // FNV-1a: a change of the file, not an attacker, is what it must notice.
    unsigned long long h = 1469598103934665603ULL;
    for (unsigned char ch : text)
        h = (h ^ ch) * 1099511628211ULL;
    char out[40];
    std::snprintf(out, sizeof out, "%016llx-%s", h, Full() ? "full" : "quick");
    return out;
}

// The benchmark's own database, made from the demo database as its template and kept between
// runs; made again when its generator (the calling source file) or the run's sizes changed. A
// connection to it with the schema's search path.
inline PGPtr BenchDatabase(const QString &Host, const QString &Template, const char *Name,
                           const char *Source = __builtin_FILE())
{
    // Checked once a process: a second case of the file finds the data its first one is making.
    static std::set<std::string> checked;
    if (checked.insert(Host.toStdString() + '/' + Name).second) {
        PGPtr admin = Connect(Host, "postgres");
        const std::string stamp = GeneratorStamp(Source);
        const std::string has = Scalar(admin.get(), std::string("select coalesce(shobj_description(oid, 'pg_database'), '-') "
                                                                "from pg_database where datname = '") + Name + "'");
        if (!has.empty() && has != stamp) {
            std::fprintf(stderr, "%s: its generator or sizes changed, made again\n", Name);
            Exec(admin.get(), std::string("drop database ") + Name + " with (force)");
        }
        if (has != stamp) {
            Exec(admin.get(), std::string("create database ") + Name + " template \"" + Template.toStdString() + "\"");
            // Marked only once made: a generator that fails leaves the database to be made again.
            Exec(admin.get(), std::string("comment on database ") + Name + " is 'generating'");
        }
    }
    PGPtr c = Connect(Host, Name);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    return c;
}

// Marks a benchmark database's data as complete for the current generator and sizes; a database
// not marked is made again by the next run.
inline void MarkGenerated(const QString &Host, const char *Name, const char *Source = __builtin_FILE())
{
    PGPtr admin = Connect(Host, "postgres");
    Exec(admin.get(), std::string("comment on database ") + Name + " is '" + GeneratorStamp(Source) + "'");
}

// The staged records (batch 1 of tariff_rating_stage) of a rating benchmark's own database, made
// by Generate (":records" stands for their count) when they are not all there, and marked as made.
inline void GenerateStaged(const QString &Host, const QString &Template, const char *Name, const char *Generate,
                           long Records, const std::string &What, const char *Source = __builtin_FILE())
{
    PGPtr c = BenchDatabase(Host, Template, Name, Source);
    if (Scalar(c.get(), "select count(*) from tariff_rating_stage where batch_id = 1") != std::to_string(Records)) {
        std::fprintf(stderr, "%s\n", What.c_str());
        std::string sql = Generate;
        sql.replace(sql.find(":records"), 8, std::to_string(Records));
        Exec(c.get(), "begin");
        Exec(c.get(), sql);
        Exec(c.get(), "commit");
    }
    MarkGenerated(Host, Name, Source);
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
