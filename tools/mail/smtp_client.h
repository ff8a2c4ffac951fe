#pragma once
// A blocking SMTP client for the mail sender: one connection per Send, plain, STARTTLS or
// implicit TLS, AUTH PLAIN when a user is given.

#include <QByteArray>
#include <QString>
#include <QStringList>

struct TSmtpServer
{
    enum class Tls { None, StartTls, Implicit };
    QString Host = QStringLiteral("127.0.0.1");
    quint16 Port = 25;
    Tls Security = Tls::None;
    QString User;
    QString Password;
    int TimeoutMs = 30000;

    // "host", "host:port"; false on a text that names no server.
    static bool Parse(const QString &Text, TSmtpServer &Out);
};

struct TSmtpResult
{
    enum class Kind { Accepted, Refused, Unreachable };
    Kind Outcome = Kind::Unreachable;
    // The server's reply or the socket's error, for the queue's process_msg.
    QString Reason;
    bool Ok() const { return Outcome == Kind::Accepted; }
};

// Refused: the server answered 5xx (the mail will never go this way); Unreachable: no
// connection, a time-out or a 4xx answer (worth trying again later).
TSmtpResult SmtpSend(const TSmtpServer &Server, const QString &EnvelopeFrom, const QStringList &Recipients,
                     const QByteArray &Message);

// Lines starting with a dot get a second one; the message ends with CR LF.
QByteArray DotStuff(const QByteArray &Message);
