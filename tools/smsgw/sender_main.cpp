// bxSmsSender: hands the queued SMS of the database's notification outbox to the configured
// HTTP gateway, round after round, and reports each outbox row back (sent with the gateway's
// answer, or the error). It runs with the database's own account: only it reads the gateway's
// secrets, which reach it inside the ready request and are never logged.
//   bxSmsSender --db CONNINFO [--interval MS] [--once] [--timeout MS]
#include "ground/time_zone.h"
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <libpq-fe.h>

#include <csignal>
#include <cstdio>
#include <utility>
#include <vector>

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

void Log(const QString &Text)
{
    std::fprintf(stderr, "%s bxSmsSender: %s\n", qPrintable(QDateTime::currentDateTime().toString(Qt::ISODate)),
                 qPrintable(Text));
    std::fflush(stderr);
}

struct TRequest
{
    QByteArray OutboxId;
    QString Address;
    QByteArray Url;
};

struct TOutcome
{
    bool Ok = true;
    QStringList Answers;
};

bool Exec(PGconn *C, const char *Sql, const std::vector<QByteArray> &Args = {})
{
    std::vector<const char *> values;
    for (const QByteArray &a : Args)
        values.push_back(a.isNull() ? nullptr : a.constData());
    PGresult *r = PQexecParams(C, Sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    if (!ok)
        Log(QString::fromUtf8(PQresultErrorMessage(r)).trimmed());
    PQclear(r);
    return ok;
}

// One GET; true on a 2xx answer. Answer: the gateway's body or the error.
bool Get(QNetworkAccessManager &Net, const QByteArray &Url, int TimeoutMs, QString &Answer)
{
    QNetworkRequest req(QUrl::fromEncoded(Url, QUrl::StrictMode));
    req.setTransferTimeout(TimeoutMs);
    QNetworkReply *reply = Net.get(req);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString body = QString::fromUtf8(reply->readAll()).trimmed().left(400);
    const bool ok = reply->error() == QNetworkReply::NoError && status / 100 == 2;
    Answer = ok ? body : QStringLiteral("HTTP %1: %2").arg(status).arg(body.isEmpty() ? reply->errorString() : body);
    reply->deleteLater();
    return ok;
}

// One round: the due requests are claimed in a short transaction of their own, then sent, and
// each outbox row is reported by itself as soon as its gateway answered. Nothing is held while
// the gateway works, so two senders never wait for each other, and a claimed row is never
// handed to another sender: a failing report cannot send an SMS again.
int Round(PGconn *C, QNetworkAccessManager &Net, int TimeoutMs, int &Sent, int &Failed)
{
    if (!Exec(C, "begin"))
        return 1;
    PGresult *r = PQexec(C, "select notification_outbox_id::text, address, url from bvx_sms_gateway.due_requests(100)");
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
        Log(QString::fromUtf8(PQresultErrorMessage(r)).trimmed());
        PQclear(r);
        Exec(C, "rollback");
        return 1;
    }
    // The rows of one outbox row come together, in the order of the outbox.
    std::vector<std::pair<QByteArray, std::vector<TRequest>>> due;
    for (int i = 0; i < PQntuples(r); ++i) {
        TRequest q{QByteArray(PQgetvalue(r, i, 0)), QString::fromUtf8(PQgetvalue(r, i, 1)), QByteArray(PQgetvalue(r, i, 2))};
        if (due.empty() || due.back().first != q.OutboxId)
            due.push_back({q.OutboxId, {}});
        due.back().second.push_back(std::move(q));
    }
    PQclear(r);
    if (!Exec(C, "commit"))
        return 1;
    int status = 0;
    for (const auto &[id, requests] : due) {
        TOutcome o;
        for (const TRequest &q : requests) {
            QString answer;
            const bool ok = Get(Net, q.Url, TimeoutMs, answer);
            o.Ok = o.Ok && ok;
            o.Answers << q.Address + QStringLiteral(": ") + answer;
        }
        (o.Ok ? Sent : Failed) += 1;
        const QByteArray msg = o.Answers.join(QStringLiteral("; ")).toUtf8();
        // The gateway's id of a single message is the last word of its answer.
        const QByteArray gw = o.Ok && o.Answers.size() == 1 ? o.Answers.front().section(u' ', -1).toUtf8() : QByteArray();
        // A report that fails leaves the row claimed: it is not sent again, the monitor shows it waiting.
        if (!Exec(C, "select bvx_sms_gateway.report($1::bigint, $2::boolean, $3, $4)",
                  {id, o.Ok ? QByteArray("true") : QByteArray("false"), msg, gw.isEmpty() ? QByteArray() : gw}))
            status = 1;
    }
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    PinLocalTimeZone();
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addOption({QStringLiteral("db"), QStringLiteral("libpq connection string"), QStringLiteral("conninfo")});
    p.addOption({QStringLiteral("interval"), QStringLiteral("pause between rounds, ms"), QStringLiteral("ms"), QStringLiteral("5000")});
    p.addOption({QStringLiteral("timeout"), QStringLiteral("time a gateway has to answer, ms"), QStringLiteral("ms"), QStringLiteral("10000")});
    p.addOption({QStringLiteral("once"), QStringLiteral("one round, then exit")});
    p.addHelpOption();
    p.process(app);
    const bool once = p.isSet(QStringLiteral("once"));
    const int interval = std::max(100, p.value(QStringLiteral("interval")).toInt());
    const int timeout = std::max(100, p.value(QStringLiteral("timeout")).toInt());
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);

    QNetworkAccessManager net;
    PGconn *conn = nullptr;
    int status = 0;
    while (!g_stop) {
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
            int sent = 0, failed = 0;
            status = Round(conn, net, timeout, sent, failed);
            if (once)
                Log(QStringLiteral("sent %1, failed %2").arg(sent).arg(failed));
        }
        if (once)
            break;
        for (int waited = 0; waited < interval && !g_stop; waited += 100)
            QThread::msleep(100);
    }
    if (conn)
        PQfinish(conn);
    return status;
}
