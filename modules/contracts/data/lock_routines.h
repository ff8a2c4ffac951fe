#pragma once
// The locks of services, resources and service groups: the lock rows, the lock types and the
// group run of bvx_lock_srv_wires.lock_srv_wires over its temporary tables. All statements run on
// the connection given; none commits.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class TbuDBConnection;

enum TLockAction { laCreate, laDelete, laCancel };
// The procedure's a_lock_trg; ltNone for a container of no known kind.
enum TLockTarget { ltNone = -1, ltServices = 0, ltWires = 1, ltSrvGroups = 2 };

// One lock row of a service or resource.
struct TLockRow
{
    QDateTime BeginDt;
    QDateTime EndDt; // invalid: open
    QString Remark;
    QString LockType;
    bool IsCharge = false; // resources only
};

// One row of lock_types.
struct TLockTypeRow
{
    QString Code;
    QString Name;
    bool IsAuto = false;
    int ObjectType = 0; // 0 all, 1 services, 2 resources
    QString Description;
};

// One row of the lock history of services ('s') or resources ('w').
struct TLockHistoryRow
{
    qint64 EntityId = 0;
    QDateTime BeginDt;
    QDateTime EndDt; // invalid: open
    QString Name;
    QString LockTypeName;
    QString Remark;
    QString LockType;
};

// The values of a lock row to write; an empty remark and an invalid end are written as null.
struct TLockValues
{
    QDateTime BeginDt;
    QDateTime EndDt;
    QString Remark;
    QString LockType;
    bool IsCharge = false; // written for resources only
};

class TLockRoutines
{
public:
    explicit TLockRoutines(TbuDBConnection *ADB) : FDB(ADB) {}

    // The lock row of a service (ltServices) or resource (ltWires) that begins at ABegin;
    // false when there is none.
    bool LockRow(TLockTarget ATarget, qint64 AId, const QDateTime &ABegin, TLockRow &ARow) const;
    // All lock types by name.
    QList<TLockTypeRow> LockTypes() const;
    // Fills the target's temporary table with the ids, runs the lock procedure over it and
    // returns the ids it refused with their messages, by id. ACharge is null for targets
    // without the choice, else "1" or "0".
    QList<QPair<qint64, QString>> Run(TLockTarget ATarget, TLockAction AAction, const QList<qint64> &AIds,
                                      const QDateTime &ABegin, const QDateTime &AEnd, const QString &ARemark,
                                      const QVariant &ACharge, const QString &ALockType) const;
    // Writes one lock row of a service or resource: a new one when AOldBegin is invalid, else
    // the row that began at AOldBegin.
    void SaveLock(TLockTarget ATarget, qint64 AId, const QDateTime &AOldBegin, const TLockValues &AValues) const;

    // The lock history ('s' services, 'w' resources) of the ids that touches [AFrom, ATo].
    QList<TLockHistoryRow> History(char ACode, const QList<qint64> &AIds, const QDateTime &AFrom,
                                   const QDateTime &ATo) const;
    // Deletes one lock row of the history ('s' or 'w').
    void DeleteLock(char ACode, qint64 AId, const QDateTime &ABegin) const;

private:
    TbuDBConnection *FDB;
};
