/*
 * Delivers one message over SMTP with blocking socket calls and sorts the outcome into Accepted,
 * Refused or Unreachable. SmtpSend makes a TSession for each message, and Run walks through the
 * dialogue in the order the protocol demands. Each step goes through Command and Expect, which
 * store the last command and reply, and the first unexpected reply ends the session through Fail.
 * The queue sender treats Refused as final and tries Unreachable again in a later round.
 */
#include "smtp_client.h"

#include <QElapsedTimer>
#include <QHostInfo>
#include <QSslSocket>

// "mail:2525" sets host and port, while "mail" leaves Out.Port as the caller preset it. A bad port
// such as "mail:0" returns before Out is touched, but ":25" has already written an empty host when
// false is returned, so Out counts only on true.
bool TSmtpServer::Parse(const QString &Text, TSmtpServer &Out)
{
    const QString t = Text.trimmed();
    if (t.isEmpty())
        return false;
    const qsizetype colon = t.lastIndexOf(u':');
    if (colon >= 0) {
        bool ok = false;
        const uint port = t.mid(colon + 1).toUInt(&ok);
        if (!ok || port == 0 || port > 65535)
            return false;
        Out.Host = t.left(colon);
        Out.Port = quint16(port);
    } else {
        Out.Host = t;
    }
    return !Out.Host.isEmpty();
}

// Doubles a dot at the start of a line, since a lone dot would end the message early, and turns a
// bare LF into CR LF. For example ".a\nb" becomes "..a\r\nb\r\n". The closing line end is needed
// because Run sends the final dot as a line of its own.
QByteArray DotStuff(const QByteArray &Message)
{
    QByteArray out;
    out.reserve(Message.size() + 64);
    bool lineStart = true;
    for (qsizetype i = 0; i < Message.size(); ++i) {
        const char c = Message[i];
        if (lineStart && c == '.')
            out += '.';
        if (c == '\n' && (i == 0 || Message[i - 1] != '\r'))
            out += '\r';
        out += c;
        lineStart = c == '\n';
    }
    if (!out.endsWith("\r\n"))
        out += "\r\n";
    return out;
}

namespace {

class TSession
{
public:
    explicit TSession(const TSmtpServer &S) : m_server(S) {}

    TSmtpResult Run(const QString &From, const QStringList &Rcpts, const QByteArray &Message)
    {
        m_clock.start();
        if (m_server.Security == TSmtpServer::Tls::Implicit) {
            m_socket.connectToHostEncrypted(m_server.Host, m_server.Port);
            if (!m_socket.waitForEncrypted(Left()))
                return Fail(TSmtpResult::Kind::Unreachable, SocketError());
        } else {
            m_socket.connectToHost(m_server.Host, m_server.Port);
            if (!m_socket.waitForConnected(Left()))
                return Fail(TSmtpResult::Kind::Unreachable, SocketError());
        }
        if (!Expect(220))
            return m_result;
        const QByteArray helo = "EHLO " + (QHostInfo::localHostName().isEmpty() ? QByteArray("localhost")
                                                                                  : QHostInfo::localHostName().toUtf8());
        if (!Command(helo, 250))
            return m_result;
        if (m_server.Security == TSmtpServer::Tls::StartTls) {
            // m_reply still holds the answer to EHLO here; the next Command overwrites it, so the
            // check has to come first.
            if (!m_reply.contains("STARTTLS"))
                return Fail(TSmtpResult::Kind::Refused, QStringLiteral("Сервер не поддерживает STARTTLS"));
            if (!Command("STARTTLS", 220))
                return m_result;
            m_socket.startClientEncryption();
            if (!m_socket.waitForEncrypted(Left()))
                return Fail(TSmtpResult::Kind::Unreachable, SocketError());
            // EHLO is repeated because the server forgets what was said before encryption and may
            // offer other features now.
            if (!Command(helo, 250))
                return m_result;
        }
        if (!m_server.User.isEmpty()) {
            const QByteArray token = ('\0' + m_server.User.toUtf8() + '\0' + m_server.Password.toUtf8()).toBase64();
            if (!Command("AUTH PLAIN " + token, 235, /*Secret=*/true))
                return m_result;
        }
        if (!Command("MAIL FROM:<" + From.toUtf8() + ">", 250))
            return m_result;
        // One rejected recipient ends the session before DATA, so none of the others gets the mail
        // either. 251, the reply for a user who is not local but will be forwarded, counts as
        // success.
        for (const QString &r : Rcpts)
            if (!Command("RCPT TO:<" + r.toUtf8() + ">", 250, false, 251))
                return m_result;
        if (!Command("DATA", 354))
            return m_result;
        m_socket.write(DotStuff(Message));
        if (!Command(".", 250))
            return m_result;
        const QString accepted = QString::fromUtf8(m_reply).trimmed();
        // The mail is already accepted, so QUIT bypasses Command: a missing or odd reply to it
        // must not turn the result into a failure.
        m_socket.write("QUIT\r\n");
        m_socket.waitForBytesWritten(1000);
        m_socket.disconnectFromHost();
        return {TSmtpResult::Kind::Accepted, accepted};
    }

private:
    // What is left of one time limit shared by the whole session, not a limit per step. It never
    // falls below 1 because Qt takes -1 as waiting without end.
    int Left() const { return std::max<int>(1, m_server.TimeoutMs - int(m_clock.elapsed())); }
    QString SocketError() const
    {
        return QStringLiteral("SMTP %1:%2: %3").arg(m_server.Host).arg(m_server.Port).arg(m_socket.errorString());
    }
    TSmtpResult Fail(TSmtpResult::Kind K, const QString &Why)
    {
        m_result = {K, Why};
        m_socket.abort();
        return m_result;
    }

    // Reads one (possibly multi-line) reply into m_reply; its code or 0 on a broken connection.
    int ReadReply()
    {
        m_reply.clear();
        for (;;) {
            // waitForReadyRead also sends what is still in the write buffer, so the commands
            // queued by write go out here.
            while (!m_socket.canReadLine()) {
                if (!m_socket.waitForReadyRead(Left()))
                    return 0;
            }
            const QByteArray line = m_socket.readLine();
            m_reply += line;
            // A hyphen in the fourth place means more lines follow: "250-x" continues and "250 x"
            // ends the reply. The code comes from the last line.
            if (line.size() < 4 || line[3] != '-')
                return line.left(3).toInt();
        }
    }

    bool Expect(int Code, int Alt = 0)
    {
        const int got = ReadReply();
        if (got == Code || (Alt && got == Alt))
            return true;
        // Codes from 500 up are final refusals. Other unexpected codes, such as 421 or 450, are
        // reported as Unreachable so that the mail is tried again. SendDue looks for the "->" in
        // this text, so changing it changes when a round stops.
        if (got == 0)
            Fail(TSmtpResult::Kind::Unreachable, SocketError());
        else
            Fail(got >= 500 ? TSmtpResult::Kind::Refused : TSmtpResult::Kind::Unreachable,
                 QString::fromUtf8(m_lastCommand + " -> " + m_reply.trimmed()));
        return false;
    }

    bool Command(const QByteArray &Line, int Code, bool Secret = false, int Alt = 0)
    {
        // Reasons reach the log and the queue table, so the login data is masked. The search from
        // 5 skips the space after AUTH and finds the one at 10, which leaves "AUTH PLAIN ***".
        m_lastCommand = Secret ? Line.left(Line.indexOf(' ', 5)) + " ***" : Line;
        m_socket.write(Line + "\r\n");
        return Expect(Code, Alt);
    }

    TSmtpServer m_server;
    QSslSocket m_socket;
    QElapsedTimer m_clock;
    QByteArray m_reply;
    QByteArray m_lastCommand;
    TSmtpResult m_result;
};

} // namespace

TSmtpResult SmtpSend(const TSmtpServer &Server, const QString &EnvelopeFrom, const QStringList &Recipients,
                     const QByteArray &Message)
{
    if (Recipients.isEmpty())
        return {TSmtpResult::Kind::Refused, QStringLiteral("Не указаны получатели письма")};
    TSession s(Server);
    return s.Run(EnvelopeFrom, Recipients, Message);
}
