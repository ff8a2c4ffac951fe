#pragma once
// Unlock conditions of services and resources by the balances of the client's accounts, and
// their history. The saves commit on the connection given and roll back on a failure.

#include <QDateTime>
#include <QList>
#include <QString>

#include <utility>

class TbuDBConnection;

// The parent object: 's' a service, 'w' a resource, 0 none (all conditions).
struct TUnlockParent
{
    char Kind = 0;
    qint64 Id = 0;
    qint64 ClientId = 0;
    QString Name;
};

struct TUnlockCondition
{
    qint64 Id = 0;
    qint64 AccountId = 0;
    QString AccountName;
    QString IfBalance; // exact decimal text
    qint64 ServiceId = 0, WireId = 0;
    QString ServiceName, WireName;
    QDateTime OperDt, CreateDt, DelDt;
};

class TUnlockConditionRoutines
{
public:
    explicit TUnlockConditionRoutines(TbuDBConnection *ADB) : FDB(ADB) {}

    // The conditions (ALog: the deleted ones of the log) of the parent, or all of them.
    QList<TUnlockCondition> Conditions(bool ALog, const TUnlockParent &AParent) const;
    // The client's accounts (id, name) by name.
    QList<std::pair<qint64, QString>> ClientAccounts(qint64 AClientId) const;
    // Writes the condition (a new one when its Id is 0) and commits; refuses an account that is
    // not the client's.
    void Save(const TUnlockCondition &AValue, qint64 AClientId) const;
    // Deletes the conditions and commits; rolls back on a failure.
    void Delete(const QList<qint64> &AIds) const;
    // The client of a service ('s') or resource ('w'); 0 when none.
    qint64 ClientOf(char AKind, qint64 AId) const;

private:
    TbuDBConnection *FDB;
};
