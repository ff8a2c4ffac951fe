// bxMailSink: a tiny SMTP server for local runs and tests. It accepts every mail (or refuses
// recipients that contain a given text) and writes each one into a folder of its own:
//   DIR/mail_0001/message.eml   the message as received
//   DIR/mail_0001/envelope.txt  "MAIL FROM <a>" and one "RCPT TO <b>" line per recipient
//   DIR/mail_0001/subject.txt, text.txt and files/<attachment name>
// A mail's folder appears whole (it is written aside and renamed).
//   bxMailSink --dir DIR [--listen ADDRESS] [--port N] [--port-file FILE] [--refuse TEXT]
// It listens on 127.0.0.1 unless --listen names an address of a test host of its own.
#include "ground/time_zone.h"
#include "mail_message.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>

namespace {

// Both are set once in main before the server listens, and the sessions only read them.
QString g_dir;
QString g_refuse;

// A short write counts as failure too. An existing file of that name is truncated first.
bool WriteFile(const QString &Path, const QByteArray &Data)
{
    QFile f(Path);
    return f.open(QIODevice::WriteOnly) && f.write(Data) == Data.size();
}

// A file name of an attachment as a plain name inside the mail's folder.
QString SafeName(QString Name, int No)
{
    // Both kinds of slash are replaced, so "../a.txt" becomes ".._a.txt" and stays a single path
    // component. The names "." and ".." contain no slash but still mean folders, so they get a
    // numbered name, as an empty one does.
    Name.replace(u'/', u'_').replace(u'\\', u'_');
    if (Name.isEmpty() || Name == u"." || Name == u"..")
        Name = QStringLiteral("file_%1").arg(No);
    return Name;
}

// Runs to its end inside one socket event on the only thread, so two sessions of this process
// cannot pick the same number.
void Store(const QByteArray &From, const QList<QByteArray> &Rcpts, const QByteArray &Message)
{
    QDir dir(g_dir);
    const QStringList existing = dir.entryList({QStringLiteral("mail_*")}, QDir::Dirs);
    int no = 1;
    // Takes the highest number plus one rather than the count, so a deleted folder does not lead
    // to a clash: mail_0001 and mail_0003 give mail_0004. mid(5) drops "mail_", and a suffix that
    // is not a number counts as 0.
    for (const QString &e : existing)
        no = std::max(no, e.mid(5).toInt() + 1);
    const QString name = QStringLiteral("mail_%1").arg(no, 4, 10, QLatin1Char('0'));
    // The prefix keeps the unfinished folder from matching "mail_*" above. One left behind by an
    // interrupted run under the same name is removed before the new files are written.
    const QString tmp = dir.filePath(QStringLiteral(".tmp_") + name);
    QDir(tmp).removeRecursively();
    dir.mkpath(tmp + QStringLiteral("/files"));
    QByteArray env = "MAIL FROM <" + From + ">\n";
    for (const QByteArray &r : Rcpts)
        env += "RCPT TO <" + r + ">\n";
    const TParsedMail m = ParseMimeMessage(Message);
    WriteFile(tmp + QStringLiteral("/message.eml"), Message);
    WriteFile(tmp + QStringLiteral("/envelope.txt"), env);
    WriteFile(tmp + QStringLiteral("/subject.txt"), m.Subject.toUtf8());
    WriteFile(tmp + QStringLiteral("/text.txt"), m.Text.toUtf8());
    int fileNo = 0;
    for (const TMailAttachment &f : m.Files)
        WriteFile(tmp + QStringLiteral("/files/") + SafeName(f.Name, ++fileNo), f.Body);
    QDir().rename(tmp, dir.filePath(name));
}

// One client connection, handled as a line-driven state machine: m_inData decides whether a line
// is a command or message text. The session takes over the socket as its child and deletes itself
// when the client disconnects, so nobody keeps a pointer to it. A message cut off before its final
// dot is dropped with the session.
class TSmtpSession : public QObject
{
public:
    explicit TSmtpSession(QTcpSocket *S) : m_s(S)
    {
        m_s->setParent(this);
        connect(m_s, &QTcpSocket::readyRead, this, [this] { Read(); });
        connect(m_s, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        Reply("220 bxMailSink ready");
    }

private:
    void Reply(const QByteArray &Line) { m_s->write(Line + "\r\n"); }

    void Read()
    {
        // One readyRead may bring several lines or only part of one. Complete lines are all
        // handled here, and a partial line stays in the socket's buffer until its end arrives.
        while (m_s->canReadLine()) {
            QByteArray line = m_s->readLine();
            if (m_inData) {
                // The end mark has to be tested before the leading dot is removed. A text line
                // holding a single dot arrives as two dots, fails this test and is stored as one,
                // which undoes DotStuff on the sending side.
                if (line == ".\r\n" || line == ".\n") {
                    m_inData = false;
                    Store(m_from, m_rcpts, m_data);
                    Reply("250 2.0.0 stored");
                    m_from.clear();
                    m_rcpts.clear();
                    m_data.clear();
                    continue;
                }
                if (line.startsWith('.'))
                    line.remove(0, 1);
                m_data += line;
                continue;
            }
            const QByteArray cmd = line.trimmed();
            // The verb is upper-cased because SMTP commands may come in either case; a command
            // without a space, such as QUIT, is taken whole.
            const QByteArray verb = cmd.left(cmd.indexOf(' ') < 0 ? cmd.size() : cmd.indexOf(' ')).toUpper();
            // For "MAIL FROM:<a@x>" the brackets are at 10 and 14, so three characters from 11
            // give a@x. Anything after the closing bracket is ignored, and "<>" gives an empty
            // address. Without brackets the text after the first colon is used.
            auto addr = [&cmd] {
                const qsizetype a = cmd.indexOf('<'), b = cmd.lastIndexOf('>');
                return a >= 0 && b > a ? cmd.mid(a + 1, b - a - 1) : cmd.mid(cmd.indexOf(':') + 1).trimmed();
            };
            if (verb == "EHLO") {
                // The hyphen after 250 says that another line follows. Neither STARTTLS nor AUTH
                // is offered, so TSession set to STARTTLS ends with Refused against this sink.
                Reply("250-bxMailSink");
                Reply("250 8BITMIME");
            } else if (verb == "HELO") {
                Reply("250 bxMailSink");
            } else if (verb == "MAIL") {
                m_from = addr();
                // A new sender starts a new envelope, so recipients of an unfinished one must not
                // carry over.
                m_rcpts.clear();
                Reply("250 2.1.0 ok");
            } else if (verb == "RCPT") {
                const QByteArray a = addr();
                // The match is case-sensitive and may be anywhere in the address. The 550 makes
                // TSession report Refused, which lets a test bring a queued mail to "error".
                if (!g_refuse.isEmpty() && QString::fromUtf8(a).contains(g_refuse)) {
                    Reply("550 5.1.1 <" + a + ">: recipient refused");
                } else {
                    m_rcpts << a;
                    Reply("250 2.1.5 ok");
                }
            } else if (verb == "DATA") {
                // Checked before the mode changes, so after a 503 the next lines are still read as
                // commands.
                if (m_rcpts.isEmpty()) {
                    Reply("503 5.5.1 no recipients");
                } else {
                    m_inData = true;
                    Reply("354 end with <CRLF>.<CRLF>");
                }
            } else if (verb == "RSET") {
                m_from.clear();
                m_rcpts.clear();
                Reply("250 ok");
            } else if (verb == "NOOP") {
                Reply("250 ok");
            } else if (verb == "QUIT") {
                Reply("221 bye");
                // Qt closes the connection only after pending data is written, so the reply above
                // still goes out.
                m_s->disconnectFromHost();
            } else {
                Reply("502 5.5.2 not implemented");
            }
        }
    }

    QTcpSocket *m_s;
    bool m_inData = false;
    QByteArray m_from;
    QList<QByteArray> m_rcpts;
    QByteArray m_data;
};

} // namespace

int main(int argc, char **argv)
{
    PinLocalTimeZone();
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addOption({QStringLiteral("dir"), QStringLiteral("folder of the received mails"), QStringLiteral("dir")});
    p.addOption({QStringLiteral("listen"), QStringLiteral("address to listen on"), QStringLiteral("address"),
                 QStringLiteral("127.0.0.1")});
    p.addOption({QStringLiteral("port"), QStringLiteral("port (0: any free one)"), QStringLiteral("port"),
                 QStringLiteral("0")});
    p.addOption({QStringLiteral("port-file"), QStringLiteral("file that receives the port"), QStringLiteral("file")});
    p.addOption({QStringLiteral("refuse"), QStringLiteral("refuse recipients containing this text"), QStringLiteral("text")});
    p.addHelpOption();
    p.process(app);
    g_dir = p.value(QStringLiteral("dir"));
    g_refuse = p.value(QStringLiteral("refuse"));
    if (g_dir.isEmpty() || !QDir().mkpath(g_dir)) {
        std::fprintf(stderr, "bxMailSink: no folder (--dir)\n");
        return 2;
    }
    const QHostAddress address(p.value(QStringLiteral("listen")));
    // Only a literal address is accepted here; a host name is not looked up and leaves the address
    // null.
    if (address.isNull()) {
        std::fprintf(stderr, "bxMailSink: --listen takes an IP address\n");
        return 2;
    }
    QTcpServer server;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
        // Takes every waiting connection, since several may have queued up by the time the signal
        // is handled.
        while (QTcpSocket *s = server.nextPendingConnection())
            new TSmtpSession(s);
    });
    if (!server.listen(address, quint16(p.value(QStringLiteral("port")).toUInt()))) {
        std::fprintf(stderr, "bxMailSink: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    // Written only after listen has succeeded, because serverPort then holds the real port even
    // when 0 was asked for. QSaveFile puts the file in place on commit, so a program waiting for
    // it does not read a half-written one.
    if (p.isSet(QStringLiteral("port-file"))) {
        QSaveFile f(p.value(QStringLiteral("port-file")));
        if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray::number(server.serverPort()) + "\n") < 0 || !f.commit()) {
            std::fprintf(stderr, "bxMailSink: cannot write the port file\n");
            return 1;
        }
    }
    return app.exec();
}
