/*
 * Leads a benchmark from the environment to an open session. Target yields the host and database,
 * or false, on which the case skips itself; ConnectWithRows takes the two, makes sure through App
 * that a Qt application object exists, connects, and fills the shared table if the catalog does
 * not list it.
 */
#pragma once
// The cluster the database benchmarks measure against: BROVIX_BENCH_PGHOST (a socket folder or
// host) and BROVIX_BENCH_DB (default brovix). Without the first they skip.
#include "base/ora_connection.h"

#include <QCoreApplication>

#include <cstdlib>
#include <memory>

namespace bvxbench {

inline QCoreApplication &App()
{
    // QCoreApplication keeps references to argc and argv, so they must live as long as it does;
    // hence static.
    static int argc = 1;
    static char name[] = "bvx_bench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *a = QCoreApplication::instance() ? QCoreApplication::instance()
                                                             : new QCoreApplication(argc, argv);
    return *a;
}

inline bool Target(QString &host, QString &db)
{
    const char *h = std::getenv("BROVIX_BENCH_PGHOST");
    // An empty variable counts as unset, and host and db are then left untouched.
    if (!h || !*h)
        return false;
    const char *d = std::getenv("BROVIX_BENCH_DB");
    host = QString::fromUtf8(h);
    db = QString::fromUtf8(d && *d ? d : "brovix");
    return true;
}

inline void Run(TbvxOraConnection &c, const char *sql)
{
    c.Execute(QString::fromUtf8(sql), qoAutoCommit, static_cast<TbuBindVariables *>(nullptr));
}

// Connected, with the shared table of 1,000,000 rows × 8 columns made on first use.
inline std::unique_ptr<TbvxOraConnection> ConnectWithRows(const QString &host, const QString &db)
{
    App();
    auto c = std::make_unique<TbvxOraConnection>();
    c->SetDatabase(host + QLatin1Char('/') + db);
    c->SetLoginPrompt(lmNone);
    c->SetParamValue(QStringLiteral("fetchrows"), QStringLiteral("1000"));
    c->Connect();
    if (c->CallFunctionI(QStringLiteral("(select count(*) from pg_tables where tablename = 'oci_bench_rows')"), 0) == 0) {
        // The ids start at 9000000001, beyond 32 bits, and each n occurs ten times.
        Run(*c, "create table oci_bench_rows as select g::bigint + 9000000000 as id, (g % 100000)::int as n, "
                "(g * 1.25)::numeric(14,2) as amount, 'Абонент ' || g as name, "
                "(timestamp '2020-01-01' + g * interval '17 second')::timestamp(0) as at, g % 3 = 0 as flag, "
                "g / 7.0::float8 as rate, md5(g::text)::varchar(32) as code from generate_series(1, 1000000) g");
        Run(*c, "analyze oci_bench_rows");
    }
    return c;
}

} // namespace bvxbench
