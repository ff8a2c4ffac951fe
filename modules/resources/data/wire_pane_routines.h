#pragma once
// The database side of the resources pane of service groups: the dependency links and PIN
// cards of the shown groups, static IP, and the steps of deleting resources. Nothing here
// commits; the pane owns the transaction.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QVariant>

#include <functional>

class TbuDBConnection;

class TWirePaneRoutines
{
public:
    // The pane's conditions on client_wires (alias cw): in the groups listed in
    // service_groups_temp, and active now.
    static QString InSelectedGroupsCondition();
    static QString ActiveCondition();

    // The parent of each dependent resource that is, or whose parent is, in one of the groups.
    static QHash<qint64, qint64> Dependencies(TbuDBConnection *ADB, const QList<qint64> &AGroupIds);
    struct TPinCard
    {
        qint64 WireId = 0;
        bool StaticIp = false;
    };
    // The resources of the groups whose type makes PIN codes, with their static IP.
    static QList<TPinCard> PinCards(TbuDBConnection *ADB, const QList<qint64> &AGroupIds);
    // Static IP on or off for one resource of the group (a null group when it has none).
    static void SetStaticIp(TbuDBConnection *ADB, bool AOn, const QVariant &AGroupId, qint64 AWireId);
    // The installation's own form: the static IP fixed for the group's resource by its routine.
    static void FixStaticIp(TbuDBConnection *ADB, const QVariant &AGroupId);

    // Whether the resource has traffic in the group since the moment. The usage records and their
    // statistics live above this module (billing), which the program plugs in as TrafficCheck;
    // without it the question is refused, so that no resource with traffic is deleted.
    static bool HasRecentTraffic(TbuDBConnection *ADB, qint64 AWireId, qint64 AGroupId, const QDateTime &ASince);
    using TTrafficCheck =
        std::function<bool(TbuDBConnection *ADB, qint64 AWireId, qint64 AGroupId, const QDateTime &ASince)>;
    static TTrafficCheck &TrafficCheck();
    static bool HasDependents(TbuDBConnection *ADB, qint64 AWireId);
    static bool IsDependent(TbuDBConnection *ADB, qint64 AWireId);
    static bool IsLocked(TbuDBConnection *ADB, qint64 AWireId);
    // The dependents leave their group; the links to the parent stay.
    static void FreeDependents(TbuDBConnection *ADB, qint64 AWireId);
    static void UnlinkDependents(TbuDBConnection *ADB, qint64 AWireId);
    static void UnlinkFromParent(TbuDBConnection *ADB, qint64 AWireId);
    // Marks the resource (client_wires_temp, cause 7) so that its locks go with it.
    static void DropLocksWith(TbuDBConnection *ADB, qint64 AWireId, bool AIsActive, bool ANoExt,
                              const QVariant &ABeginDt, qint64 AGroupId);
    static void DeleteWire(TbuDBConnection *ADB, qint64 AWireId);
    // One installation's own procedure: the number is unbound from its mail server; committed.
    static void UnbindCgpWire(TbuDBConnection *ADB, qint64 AWireId);
    // The marks of DropLocksWith go (the resource list, once its re-count question was answered).
    static void ForgetDroppedLocks(TbuDBConnection *ADB);
};
