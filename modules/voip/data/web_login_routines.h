#pragma once
// The web registrations that wait for confirmation and the quarantined logins of deleted
// subscribers: the lists, their deletes and the restoration of a client. Each change commits.

#include <QDateTime>
#include <QList>
#include <QString>

class TbuDBConnection;

struct TPendingReg
{
    qint64 WwwUserId = 0;
    QString Login, Email, State;
    QDateTime FromDt, TillDt;
    qint64 StateCode = 0;
};

struct TQuarantineLogin
{
    qint64 ClientId = 0, WwwUserId = 0;
    QString ClientName, Fio, Login, Mail;
    QDateTime DeleteMarkDt;
};

class TWebLoginRoutines
{
public:
    static QList<TPendingReg> PendingRegs(TbuDBConnection *DB);
    static QList<TQuarantineLogin> Quarantine(TbuDBConnection *DB);
    static void DeletePendingReg(TbuDBConnection *DB, qint64 WwwUserId);
    static void DeleteQuarantineLogin(TbuDBConnection *DB, qint64 WwwUserId);
    static void RestoreClient(TbuDBConnection *DB, qint64 ClientId);
};
