/*
 * Resolves an IPv4 address to its host names and fetches a whois server's answer about an address.
 * Neither call throws for an ordinary network failure: the reverse lookup puts the error text in
 * its result with Ok left false, and the whois query appends the message to whatever text has
 * already arrived. Both block the calling thread until they finish.
 */
#include "statistics/data/host_lookup.h"

#include "statistics/data/net_connection.h"

#include <QStringList>

#include <arpa/inet.h>
#include <netdb.h>

#include <vector>

TReverseLookup ReverseLookup(const QString &AAddress)
{
    TReverseLookup r;
    in_addr addr{};
    if (inet_pton(AF_INET, AAddress.toLatin1().constData(), &addr) != 1) {
        r.Text = SocketErrorText(10022);
        return r;
    }
    hostent he{};
    hostent *res = nullptr;
    int herr = 0;
    std::vector<char> buf(1024);
    int rc;
    // ERANGE means the names did not fit the buffer: it doubles from 1024 up to 65536 bytes, after
    // which the lookup counts as failed. The names in he point into buf, so buf must outlive their
    // use below.
    while ((rc = gethostbyaddr_r(&addr, sizeof addr, AF_INET, &he, buf.data(), buf.size(), &res, &herr)) == ERANGE
           && buf.size() < 65536)
        buf.resize(buf.size() * 2);
    if (rc != 0 || !res) {
        // Stands for every failure that herr does not tell apart below.
        int code = 11001;
        if (herr == TRY_AGAIN)
            code = 11002;
        else if (herr == NO_RECOVERY)
            code = 11003;
        else if (herr == NO_DATA)
            code = 11004;
        r.Text = SocketErrorText(code);
        return r;
    }
    QStringList names{QString::fromLocal8Bit(res->h_name)};
    for (char **a = res->h_aliases; a && *a; ++a)
        names << QString::fromLocal8Bit(*a);
    r.Ok = true;
    r.Text = names.join(QStringLiteral(", "));
    return r;
}

QString WhoisConnectString(const QString &AServer)
{
    return AServer.contains(QLatin1Char(':')) ? AServer : AServer + QStringLiteral(":43");
}

QString WhoisQuery(const QString &AServer, const QString &AAddress, const TWhoisOptions &AOptions,
                   const std::atomic<bool> *AStop)
{
    QString out;
    if (AAddress.isEmpty())
        return out;
    auto *tcp = new TbuTCPConnection;
    tcp->ConnectTimeout = AOptions.ConnectTimeout;
    tcp->ReadTimeout = AOptions.ReadTimeout;
    TbuTextConnection text(tcp, 8192, 0);
    qsizetype kept = 0;
    try {
        text.Connect(WhoisConnectString(AServer));
        text.Writeln(AAddress.toLatin1());
        while (text.Connected(false)) {
            if (AStop && AStop->load())
                throw Exception(QStringLiteral("Прервано пользователем"));
            int len = 0;
            const char *line = text.ReadLnP(len);
            // The line break counts too, and the check comes before the append, so the line that
            // passes the cap is left out.
            kept += len + 1;
            if (kept > AOptions.MaxAnswer)
                throw Exception(QStringLiteral("Ответ сервера слишком велик"));
            out += QString::fromLocal8Bit(line, len) + QLatin1Char('\n');
        }
        text.Disconnect(dmNormal);
    } catch (const Exception &e) {
        out += QStringLiteral("\n-- ") + e.Message() + QLatin1Char('\n');
        // A second failure while closing must not lose the text collected so far.
        try {
            text.Disconnect(dmNormal);
        } catch (const Exception &) {
        }
    }
    return out;
}
