// bxSmsGateway: a stand-in for the operator's HTTP SMS gateway, for local runs and tests. It
// answers every request and appends its method and target (as received, still encoded) to a
// file, one line each; a request whose target contains the refused text gets "500".
//   bxSmsGateway --log FILE [--port N] [--port-file FILE] [--refuse TEXT]
#include "ground/time_zone.h"
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>

namespace {

QString g_log;
QByteArray g_refuse;
// Numbers the accepted requests only; a refused one uses up no id.
int g_count = 0;

// Sends a complete response and closes. disconnectFromHost first lets the buffered bytes go out,
// so the body is not cut off.
void Answer(QTcpSocket *S, const QByteArray &Status, const QByteArray &Body)
{
    S->write("HTTP/1.1 " + Status + "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(Body.size())
             + "\r\nConnection: close\r\n\r\n" + Body);
    S->disconnectFromHost();
}

void Serve(QTcpSocket *S)
{
    // The lambda shares ownership of the buffer, which thus lives as long as the connection's
    // handler.
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(S, &QTcpSocket::readyRead, S, [S, buffer] {
        buffer->append(S->readAll());
        // A request may arrive in pieces, so nothing is answered before the blank line that ends
        // the headers.
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0) {
            if (buffer->size() > 65536)
                Answer(S, "431 Request Header Fields Too Large", QByteArray());
            return;
        }
        const QByteArray line = buffer->left(buffer->indexOf("\r\n"));
        QFile f(g_log);
        // The line is written and the file closed before the answer, so a client that has its
        // answer finds its request in the log.
        if (f.open(QIODevice::Append)) {
            f.write(line + '\n');
            f.close();
        }
        // The match is against the raw request line, so the text must be given encoded:
        // "phones=%2B7999", not "phones=+7999".
        if (!g_refuse.isEmpty() && line.contains(g_refuse))
            Answer(S, "500 Internal Server Error", "ERROR: refused\n");
        else
            Answer(S, "200 OK", "OK ID: " + QByteArray::number(++g_count) + '\n');
        buffer->clear();
    });
    // The socket frees itself after the disconnect, and its handlers go with it.
    QObject::connect(S, &QTcpSocket::disconnected, S, &QObject::deleteLater);
}

} // namespace

int main(int argc, char **argv)
{
    PinLocalTimeZone();
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addOption({QStringLiteral("log"), QStringLiteral("file the requests are appended to"), QStringLiteral("file")});
    p.addOption({QStringLiteral("port"), QStringLiteral("port on 127.0.0.1 (0: any free)"), QStringLiteral("n"), QStringLiteral("0")});
    p.addOption({QStringLiteral("port-file"), QStringLiteral("file the port is written to"), QStringLiteral("file")});
    p.addOption({QStringLiteral("refuse"), QStringLiteral("answer 500 to targets containing this"), QStringLiteral("text")});
    p.addHelpOption();
    p.process(app);
    g_log = p.value(QStringLiteral("log"));
    g_refuse = p.value(QStringLiteral("refuse")).toUtf8();
    if (g_log.isEmpty()) {
        std::fprintf(stderr, "bxSmsGateway: --log is required\n");
        return 2;
    }
    QTcpServer server;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
        // One signal may stand for several waiting connections, so the queue is emptied until it
        // gives null.
        while (QTcpSocket *s = server.nextPendingConnection())
            Serve(s);
    });
    // Text that is not a number converts to 0, which means any free port.
    if (!server.listen(QHostAddress::LocalHost, quint16(p.value(QStringLiteral("port")).toUInt()))) {
        std::fprintf(stderr, "bxSmsGateway: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    // Written only after listen, when the real port is known. The temporary name keeps a waiting
    // reader from seeing an empty or partial file, and the old file is removed first because
    // QFile::rename does not overwrite.
    if (p.isSet(QStringLiteral("port-file"))) {
        QFile f(p.value(QStringLiteral("port-file")) + QStringLiteral(".tmp"));
        if (f.open(QIODevice::WriteOnly)) {
            f.write(QByteArray::number(server.serverPort()));
            f.close();
            QFile::remove(p.value(QStringLiteral("port-file")));
            f.rename(p.value(QStringLiteral("port-file")));
        }
    }
    return app.exec();
}
