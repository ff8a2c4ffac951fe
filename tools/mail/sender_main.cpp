// bxMailSender: sends the due mails of the database's queue, round after round.
//   bxMailSender --db CONNINFO [--smtp HOST:PORT] [--from ADDRESS] [--interval MS] [--once]
// The SMTP user and password, when the server wants them, come from BROVIX_SMTP_USER and
// BROVIX_SMTP_PASSWORD, never from the command line.
#include "ground/time_zone.h"
#include "mail_queue_sender.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QThread>

#include <libpq-fe.h>

#include <csignal>
#include <cstdio>

namespace {
// The handler does nothing but set this flag, which is all a signal handler can portably do.
// SendDue does not look at it, so a round under way runs to its end before the program stops.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

void Log(const QString &Text)
{
    std::fprintf(stderr, "%s bxMailSender: %s\n",
                 qPrintable(QDateTime::currentDateTime().toString(Qt::ISODate)), qPrintable(Text));
    std::fflush(stderr);
}
} // namespace

int main(int argc, char **argv)
{
    PinLocalTimeZone();
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addOption({QStringLiteral("db"), QStringLiteral("libpq connection string"), QStringLiteral("conninfo")});
    p.addOption({QStringLiteral("smtp"), QStringLiteral("default SMTP server host:port"), QStringLiteral("server"),
                 QStringLiteral("127.0.0.1:25")});
    p.addOption({QStringLiteral("from"), QStringLiteral("From of mails that name no sender"), QStringLiteral("address"),
                 QStringLiteral("brovix@localhost")});
    p.addOption({QStringLiteral("interval"), QStringLiteral("pause between rounds, ms"), QStringLiteral("ms"),
                 QStringLiteral("5000")});
    p.addOption({QStringLiteral("once"), QStringLiteral("one round, then exit")});
    p.addHelpOption();
    p.process(app);

    TMailSenderOptions o;
    if (!TSmtpServer::Parse(p.value(QStringLiteral("smtp")), o.DefaultServer)) {
        Log(QStringLiteral("bad --smtp %1").arg(p.value(QStringLiteral("smtp"))));
        return 2;
    }
    o.DefaultServer.User = qEnvironmentVariable("BROVIX_SMTP_USER");
    o.DefaultServer.Password = qEnvironmentVariable("BROVIX_SMTP_PASSWORD");
    o.DefaultFrom = p.value(QStringLiteral("from"));
    o.Log = Log;
    const bool once = p.isSet(QStringLiteral("once"));
    // Text that is not a number reads as 0 and so becomes 100, the step of the waiting loop below.
    const int interval = std::max(100, p.value(QStringLiteral("interval")).toInt());

    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);

    PGconn *conn = nullptr;
    // The exit code follows the last round: a failed connection or a database error sets 1, and a
    // later good round sets it back to 0. Refused or deferred mails do not change it.
    int status = 0;
    while (!g_stop) {
        // Covers both the first pass and a connection lost during an earlier round. libpq hands
        // back an object even when connecting fails, so the old one has to be finished before conn
        // is overwritten.
        if (!conn || PQstatus(conn) != CONNECTION_OK) {
            if (conn)
                PQfinish(conn);
            conn = PQconnectdb(p.value(QStringLiteral("db")).toUtf8().constData());
            if (PQstatus(conn) != CONNECTION_OK) {
                Log(QStringLiteral("no database: %1").arg(QString::fromUtf8(PQerrorMessage(conn)).trimmed()));
                status = 1;
            }
        }
        if (PQstatus(conn) == CONNECTION_OK) {
            try {
                // Built anew for each round because conn may have been replaced since the last
                // one.
                TMailQueueSender sender(conn, o);
                const TMailRound r = sender.SendDue();
                status = 0;
                if (once)
                    Log(QStringLiteral("sent %1, failed %2, deferred %3").arg(r.Sent).arg(r.Failed).arg(r.Deferred));
            } catch (const std::exception &e) {
                Log(QString::fromUtf8(e.what()).trimmed());
                status = 1;
            }
        }
        if (once)
            break;
        // Sleeps in short steps so that a stop signal is noticed within about 100 ms. The pause is
        // rounded up to whole steps: an interval of 250 sleeps three times, 300 ms in all.
        for (int waited = 0; waited < interval && !g_stop; waited += 100)
            QThread::msleep(100);
    }
    if (conn)
        PQfinish(conn);
    return status;
}
