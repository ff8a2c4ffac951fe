#pragma once
// RADIUS sessions of the traffic statistics program: the active ones or the closed ones of a
// period, by source and login; a user's disconnect by the source's stored template, run on the
// database host (bvx_radius.disconnect), and the end of a session's registration.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class TbuDBConnection;

struct TRadSession
{
    qint64 Key = 0; // rad_session_id
    QString UserName, NasIp, NasPort, UsessionId, AcctUsessionId, Source, FramedIp, ClientName;
    qint64 SourceId = 0;
    QDateTime AuthDt, StartDt, AliveDt, StopDt, ToDisconnectDt;
};

struct TRadSessionsQuery
{
    bool Closed = false;
    QDateTime From, To;        // closed sessions: authorised in [From, To]
    QList<qint64> SourceIds;   // empty: all
    QString Login;             // a mask ("*", "?") on the login, or empty
};

class TRadSessions
{
public:
    TRadSessions() = delete;

    static QList<TRadSession> Load(TbuDBConnection *ADB, const TRadSessionsQuery &AQuery);
    // The sources a session may come from (protocols "D" and "R"): id and name.
    static QList<QPair<qint64, QString>> Sources(TbuDBConnection *ADB);
    // The output of the disconnect program.
    static QString Disconnect(TbuDBConnection *ADB, qint64 AKey);
    static void Stop(TbuDBConnection *ADB, const QString &AUsessionId, qint64 AKey);

    // The login history after a refresh: a typed login (no entry chosen, AIndex < 1) goes on top
    // unless empty or present; a chosen entry moves to the top; at most 100 entries.
    static QStringList UpdateLoginHistory(const QStringList &AHistory, const QString &ATyped, int AIndex);
};
