#pragma once
// The reads and the database routines of moving resources into another service group.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class TbuDBConnection;

// A resource of the target group that the moved one would meet.
struct TWireMoveMatch
{
    qint64 WireId = 0;
    QString Name;
    // Null when the database has none.
    QVariant BeginDt, EndDt;
};

// One service group as the chooser lists it.
struct TWireMoveGroupChoice
{
    qint64 ServiceGroupId = 0;
    QString ClientCode, ContractIdent, Name;
};

class TWireMoveRoutines
{
public:
    // The client's name, the contract's ident and the group's name; raises for a group that does
    // not exist.
    static QStringList GroupPath(TbuDBConnection *ADB, qint64 ServiceGroupId);
    // The resources of the group with the moved one's name, type and source (WireId excluded), the
    // latest end first. Deleting (Del) takes any of them; otherwise only those valid in From..To.
    static QList<TWireMoveMatch> Matches(TbuDBConnection *ADB, qint64 ServiceGroupId, const QString &Name,
                                         const QString &WireType, qint64 SourceId, qint64 WireId, bool Del,
                                         const QDate &To, const QDate &From);
    // Moving with deletion, one resource at a time after the counters are reset.
    static void InitCounters(TbuDBConnection *ADB);
    static void MoveOne(TbuDBConnection *ADB, qint64 WireId, qint64 ServiceGroupId, const QDate &CloseDate,
                        bool Transfer, qint64 NewWireId);
    // Moving with closing: the queue is cleared, filled, and moved as a whole.
    static void ClearQueue(TbuDBConnection *ADB);
    static void Queue(TbuDBConnection *ADB, qint64 WireId, qint64 ServiceGroupId, const QDate &CloseDate,
                      bool Transfer, qint64 NewWireId);
    static void MoveQueued(TbuDBConnection *ADB);
    // The message of the re-rating run of the transaction ("" for none).
    static QString TariffResultMessage(TbuDBConnection *ADB);
    // The jobs of the two kinds (upper-case names of bvx_client_wire's counters) put in the queue.
    static qint64 JobCount(TbuDBConnection *ADB, const QString &A, const QString &B);
    // At most 500 groups of the class (any for an empty one) whose client, contract or group
    // matches Find ("" for all), by client, contract and name.
    static QList<TWireMoveGroupChoice> FindServiceGroups(TbuDBConnection *ADB, const QString &ServiceClass,
                                                        const QString &Find);
};
