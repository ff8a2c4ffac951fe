#pragma once
// The local SMS path for tests: the gateway's stand-in (bxSmsGateway) on a free port, which
// records each request it gets, and the SMS sender (bxSmsSender), both real processes.
//
//   bvxtest::TSmsGateway gw;                     // listening
//   gw.UseIn(conn);                              // the database's gateway options point at it
//   bvxtest::RunSmsSender();                     // one round over this test's database
//   auto lines = gw.Requests();                  // "GET /send?..." lines, still encoded
//
// Link bvx_sms_testsupport to get the programs built and found.
#include "testdb.h"

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <stdexcept>

#ifndef BVX_SMS_PROGRAMS
#error "link bvx_sms_testsupport"
#endif

namespace bvxtest {

inline QString SmsProgram(const char *Name) { return QStringLiteral(BVX_SMS_PROGRAMS) + u'/' + QString::fromLatin1(Name); }

class TSmsGateway
{
public:
    // Refuse: requests whose target contains this text get a 500 answer.
    explicit TSmsGateway(const QString &Refuse = QString())
    {
        if (!m_dir.isValid())
            throw std::runtime_error("no folder for the SMS gateway");
        QStringList args{QStringLiteral("--log"), LogFile(), QStringLiteral("--port-file"), m_dir.filePath(QStringLiteral("port"))};
        if (!Refuse.isEmpty())
            args << QStringLiteral("--refuse") << Refuse;
        m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_proc.start(SmsProgram("bxSmsGateway"), args);
        if (!m_proc.waitForStarted(10000))
            throw std::runtime_error("bxSmsGateway did not start");
        for (int i = 0; i < 200 && m_port == 0; ++i) {
            QFile f(m_dir.filePath(QStringLiteral("port")));
            if (f.open(QIODevice::ReadOnly))
                m_port = f.readAll().trimmed().toUShort();
            if (m_port == 0)
                QThread::msleep(25);
        }
        if (m_port == 0)
            throw std::runtime_error("bxSmsGateway gave no port");
    }
    ~TSmsGateway()
    {
        m_proc.terminate();
        if (!m_proc.waitForFinished(3000))
            m_proc.kill();
        m_proc.waitForFinished(1000);
    }
    TSmsGateway(const TSmsGateway &) = delete;
    TSmsGateway &operator=(const TSmsGateway &) = delete;

    quint16 Port() const { return m_port; }
    QString Address() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    // Points the database's gateway options at this stand-in (committed; owner's connection).
    void UseIn(PGconn *Conn, const std::string &Template = "%HTTP%%GATEWAY%/send?login=%LOGIN%&psw=%PASSWORD%"
                                                           "&phones=%DST_ADDRESS%&mes=%TEXT%") const
    {
        exec(Conn, "update notification_process_options set smpt_server_address = '" + Address().toStdString()
                       + "', sms_protocol = 1, send_req_template = '" + Template + "'");
    }
    // The request lines received so far, in order.
    QStringList Requests() const
    {
        QFile f(LogFile());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList out;
        for (const QByteArray &l : f.readAll().split('\n'))
            if (!l.isEmpty())
                out << QString::fromUtf8(l);
        return out;
    }

private:
    QString LogFile() const { return m_dir.filePath(QStringLiteral("requests.log")); }
    QTemporaryDir m_dir;
    QProcess m_proc;
    quint16 m_port = 0;
};

struct TSmsSenderRun
{
    int ExitCode = -1;
    QString Log;
};

// One round of the sender over ConnInfo (default: this test process's database).
inline TSmsSenderRun RunSmsSender(const std::string &ConnInfo = testConnInfo())
{
    QProcess p;
    p.start(SmsProgram("bxSmsSender"), {QStringLiteral("--db"), QString::fromStdString(ConnInfo), QStringLiteral("--once"),
                                        QStringLiteral("--timeout"), QStringLiteral("5000")});
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(1000);
        throw std::runtime_error("bxSmsSender did not finish");
    }
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
}

} // namespace bvxtest
