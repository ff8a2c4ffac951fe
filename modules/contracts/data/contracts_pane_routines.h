#pragma once
// The contracts workspace's panes: the session's list of chosen service groups that the lower
// panes read their rows by, the conditions the panes load by, and the services' own order.

#include <QList>
#include <QString>

class TbuDBConnection;

class TContractsPaneRoutines
{
public:
    explicit TContractsPaneRoutines(TbuDBConnection *ADB) : FDB(ADB) {}

    // Replaces the session's service_groups_temp with the groups. Outside an open transaction
    // it commits (rolls back on a failure); inside one the rows wait for its commit.
    void FillSrvGroupsTemp(const QList<qint64> &AServiceGroupIds) const;
    // Writes a service's place among its siblings (no commit).
    void SetServiceSortOrder(qint64 AServiceId, qint64 AOrder) const;

    // The groups of the contracts (alias sg); empty for no contract.
    static QString GroupsOfContractsCondition(const QList<qint64> &AContractIds);
    // The services (alias s) of the groups in service_groups_temp.
    static QString ServicesOfChosenGroupsCondition();

private:
    TbuDBConnection *FDB;
};
