#pragma once
// What an IPv4 address is: its names by a reverse lookup, and the answer of a whois server. Both
// block, so the window runs them on a worker; both are bounded (the resolver's own time-outs,
// the connection's time-outs and a cap on the answer's size).

#include <QString>

#include <atomic>

struct TReverseLookup
{
    bool Ok = false;
    QString Text; // name and aliases joined by ", ", or the error text
};

TReverseLookup ReverseLookup(const QString &AAddress);

// "host:port" of a server entry: without ":" the whois port 43.
QString WhoisConnectString(const QString &AServer);

struct TWhoisOptions
{
    int ConnectTimeout = 10000;
    int ReadTimeout = 15000;
    qsizetype MaxAnswer = 1024 * 1024; // bytes kept; the rest is cut
};

// The lines of the answer, each followed by a line break, then an empty line and "-- " with the
// message that ended the query (the graceful disconnect for a complete answer). AStop breaks the
// query off between lines.
QString WhoisQuery(const QString &AServer, const QString &AAddress, const TWhoisOptions &AOptions = {},
                   const std::atomic<bool> *AStop = nullptr);
