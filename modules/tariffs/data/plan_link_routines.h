#pragma once
// The services that use a plan or plan group of any kind (their own reference or a package of
// their service group), and the deletes of tariff plans, tariff plan groups and plans of a
// group: each one piece of work that clears every reference to what it deletes, refused while
// the listed services are not confirmed. A failed look-up raises: nothing is deleted unseen.

#include <QDate>
#include <QList>
#include <QString>

class TbuDBConnection;

struct TLinkedService
{
    qint64 ServiceId = 0;
    QString ClientName, ContractName, SgName, ServiceName;
    QDateTime LinkBegin, LinkEnd;
    int LinkType = 0; // 0 the service names the plan, 1 a package of its group does
    bool Active = true;
};

class TPlanLinkRoutines
{
public:
    TPlanLinkRoutines() = delete;

    // AKind: "TARIFF_PLANS", "CHARGE_PLANS", "DISCOUNT_PLANS" or "MINPAYMT_PLANS". AGroup 0: any
    // group; APlan 0: the whole group. AWithChildren takes a tariff plan's child plans along.
    // An empty From or To leaves that end open.
    static QList<TLinkedService> LinkedServices(TbuDBConnection *DB, const QString &AKind, qint64 AGroup, qint64 APlan,
                                                bool AWithChildren = false, const QDate &From = {},
                                                const QDate &To = {}, bool ActiveOnly = false);
    // The name of the link kind (0 or 1).
    static QString LinkTypeName(int ALinkType);

    // Each commits its work or rolls it back and raises. Without AConfirmed a plan or group
    // that services use is refused (the message names them).
    static void DeleteTariffPlan(TbuDBConnection *DB, qint64 APlanId, bool AConfirmed);
    static void DeleteTariffPlanGroup(TbuDBConnection *DB, qint64 AGroupId, bool AConfirmed);
    static void DeleteTariffPlanMembership(TbuDBConnection *DB, qint64 AGroupId, qint64 APlanId, bool AConfirmed);
    // The plans that a delete of APlanId takes along (itself first, then those below it).
    static QList<qint64> PlanSubtree(TbuDBConnection *DB, qint64 APlanId);
};
