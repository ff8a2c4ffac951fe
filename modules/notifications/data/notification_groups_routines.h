#pragma once
// Client groups and notifications: the groups subscribed to one notification and the groups
// that the periodic job reaches or leaves out per object kind. Every value is bound; the caller
// owns the transaction.

#include <QList>
#include <QString>

class TbuDBConnection;

// One client group of the tree (ParentId 0: a top group).
struct TClientGroupItem
{
    qint64 Id = 0, ParentId = 0;
    QString Name;
};

// One group of the periodic job: its object kind (0 to 3) and whether it is included (0) or left
// out (1).
struct TNotificationJobGroupRow
{
    qint64 GroupId = 0;
    int Object = 0;
    int InclMode = 0;
    QString GroupName, ObjectName, InclModeName;
};

class TNotificationSubscriptionRoutines
{
public:
    // Every client group, by name.
    static QList<TClientGroupItem> Groups(TbuDBConnection *C);
    // The groups subscribed to a notification, by name.
    static QList<TClientGroupItem> Subscribed(TbuDBConnection *C, qint64 ANotificationId);
    // The subscriptions of one notification become exactly AGroups.
    static void Save(TbuDBConnection *C, qint64 ANotificationId, const QList<qint64> &AGroups);
    // One group more for a notification (nothing when it is there already).
    static void Add(TbuDBConnection *C, qint64 ANotificationId, qint64 AGroupId);
    static void Remove(TbuDBConnection *C, qint64 ANotificationId, const QList<qint64> &AGroups);
    // A subscription moved to another group; refused when that group is subscribed already.
    static void Replace(TbuDBConnection *C, qint64 ANotificationId, qint64 AOldGroupId, qint64 ANewGroupId);
};

class TNotificationJobGroupRoutines
{
public:
    static QList<TNotificationJobGroupRow> List(TbuDBConnection *C);
    // Writes a row: a new one when AOldGroupId is 0, else the row (AOldGroupId, AOldObject).
    static void Save(TbuDBConnection *C, qint64 AOldGroupId, int AOldObject, const TNotificationJobGroupRow &ARow);
    static void Delete(TbuDBConnection *C, const QList<TNotificationJobGroupRow> &ARows);
    // The groups chosen in the list's filter become the job's groups of that object kind (-1:
    // every kind), replacing the kind's rows; no group leaves the kind without rows.
    static void SaveFromFilter(TbuDBConnection *C, int AObject, const QList<qint64> &AGroups);
    static void ClearFromFilter(TbuDBConnection *C, int AObject);
};
