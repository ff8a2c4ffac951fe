#pragma once
// The local mail path for tests: a test SMTP sink (bxMailSink) in a folder of the test's own,
// and the mail sender (bxMailSender) pointed at it, both real processes.
//
//   bvxtest::TMailSink sink;                      // listening, on a free port
//   bvxtest::RunMailSender(sink);                 // one round over this test's database
//   auto mails = sink.Mails();                    // what the "server" received
//
// Link bvx_mail_testsupport to get the programs built and found.
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <stdexcept>

#ifndef BVX_MAIL_PROGRAMS
#error "link bvx_mail_testsupport"
#endif

namespace bvxtest {

inline QString MailProgram(const char *Name)
{
    return QStringLiteral(BVX_MAIL_PROGRAMS) + u'/' + QString::fromLatin1(Name);
}

struct TSunkMail
{
    QString Folder;
    QString EnvelopeFrom;
    QStringList Recipients;
    QString Subject;
    QString Text;
    QMap<QString, QByteArray> Files; // attachment name -> bytes
};

class TMailSink
{
public:
    // Refuse: recipients containing this text get a 550 answer.
    explicit TMailSink(const QString &Refuse = QString())
    {
        if (!m_dir.isValid())
            throw std::runtime_error("no folder for the mail sink");
        QStringList args{QStringLiteral("--dir"), MailsDir(), QStringLiteral("--port-file"), PortFile()};
        if (!Refuse.isEmpty())
            args << QStringLiteral("--refuse") << Refuse;
        m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_proc.start(MailProgram("bxMailSink"), args);
        if (!m_proc.waitForStarted(10000))
            throw std::runtime_error("bxMailSink did not start");
        for (int i = 0; i < 200 && m_port == 0; ++i) {
            QFile f(PortFile());
            if (f.open(QIODevice::ReadOnly))
                m_port = f.readAll().trimmed().toUShort();
            if (m_port == 0)
                QThread::msleep(25);
        }
        if (m_port == 0)
            throw std::runtime_error("bxMailSink gave no port");
    }
    ~TMailSink()
    {
        m_proc.terminate();
        if (!m_proc.waitForFinished(3000))
            m_proc.kill();
        m_proc.waitForFinished(1000);
    }
    TMailSink(const TMailSink &) = delete;
    TMailSink &operator=(const TMailSink &) = delete;

    quint16 Port() const { return m_port; }
    QString Server() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    QString MailsDir() const { return m_dir.filePath(QStringLiteral("mails")); }

    // The mails received so far, in the order they came.
    QList<TSunkMail> Mails() const
    {
        QList<TSunkMail> out;
        QDir d(MailsDir());
        for (const QString &name : d.entryList({QStringLiteral("mail_*")}, QDir::Dirs, QDir::Name)) {
            TSunkMail m;
            m.Folder = d.filePath(name);
            const QByteArray env = Read(m.Folder + QStringLiteral("/envelope.txt"));
            for (const QByteArray &line : env.split('\n')) {
                const qsizetype a = line.indexOf('<'), b = line.lastIndexOf('>');
                const QString addr = a >= 0 && b > a ? QString::fromUtf8(line.mid(a + 1, b - a - 1)) : QString();
                if (line.startsWith("MAIL FROM"))
                    m.EnvelopeFrom = addr;
                else if (line.startsWith("RCPT TO"))
                    m.Recipients << addr;
            }
            m.Subject = QString::fromUtf8(Read(m.Folder + QStringLiteral("/subject.txt")));
            m.Text = QString::fromUtf8(Read(m.Folder + QStringLiteral("/text.txt")));
            QDir files(m.Folder + QStringLiteral("/files"));
            for (const QString &f : files.entryList(QDir::Files, QDir::Name))
                m.Files.insert(f, Read(files.filePath(f)));
            out << m;
        }
        return out;
    }

private:
    static QByteArray Read(const QString &Path)
    {
        QFile f(Path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString PortFile() const { return m_dir.filePath(QStringLiteral("port")); }

    QTemporaryDir m_dir;
    QProcess m_proc;
    quint16 m_port = 0;
};

struct TSenderRun
{
    int ExitCode = -1;
    QString Log;
};

// One round of the sender over ConnInfo (default: this test process's database), with the sink
// as its default server. Committed mails only: the sender has a connection of its own.
inline TSenderRun RunMailSender(const TMailSink &Sink, const std::string &ConnInfo = testConnInfo())
{
    QProcess p;
    p.start(MailProgram("bxMailSender"), {QStringLiteral("--db"), QString::fromStdString(ConnInfo),
                                          QStringLiteral("--smtp"), Sink.Server(), QStringLiteral("--once")});
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(1000);
        throw std::runtime_error("bxMailSender did not finish");
    }
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
}

// The sender running in the background, round after round, until destroyed.
class TMailSenderProcess
{
public:
    explicit TMailSenderProcess(const TMailSink &Sink, const std::string &ConnInfo = testConnInfo(),
                                int IntervalMs = 200)
    {
        m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_proc.start(MailProgram("bxMailSender"),
                     {QStringLiteral("--db"), QString::fromStdString(ConnInfo), QStringLiteral("--smtp"), Sink.Server(),
                      QStringLiteral("--interval"), QString::number(IntervalMs)});
        if (!m_proc.waitForStarted(10000))
            throw std::runtime_error("bxMailSender did not start");
    }
    ~TMailSenderProcess()
    {
        m_proc.terminate();
        if (!m_proc.waitForFinished(5000))
            m_proc.kill();
        m_proc.waitForFinished(1000);
    }
    TMailSenderProcess(const TMailSenderProcess &) = delete;
    TMailSenderProcess &operator=(const TMailSenderProcess &) = delete;

private:
    QProcess m_proc;
};

} // namespace bvxtest
