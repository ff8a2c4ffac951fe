#pragma once
// The service group card's and the group dialogs' reads and writes that are not the group's own
// container: the contract's client and classes, the class of types and zone schemes, the
// client's accounts, the propagation of packages to the group's services, abonements, and the
// choice of client groups and contracts.

#include "base/phisical_fields.h"

#include <QChar>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

class TbuDBConnection;

class TSrvGroupCardRoutines
{
public:
    // The parent group's path: client code, contract ident, group name.
    struct TGroupPath
    {
        QString ClientCode, ContractIdent, GroupName;
    };
    // One row of the choice of groups or contracts: the id and its texts (client code, contract
    // ident and, for groups, the group name).
    struct TEntityRow
    {
        qint64 Id = 0;
        QStringList Texts;
    };

    explicit TSrvGroupCardRoutines(TbuDBConnection *ADB) : FDB(ADB) {}

    // The contract's client and the service classes its activity type allows (trimmed); false
    // when the contract has no row.
    bool ContractClient(qint64 AContractId, qint64 &AClientId, QString &AServiceClasses) const;
    // The service class of each service group type and of each zone scheme.
    QHash<qint64, QChar> TypeClasses() const;
    QHash<qint64, QChar> ZoneClasses() const;
    // Whether the group has services.
    bool HasServices(qint64 AServiceGroupId) const;
    // The contract's begin; false when it has none.
    bool ContractBegin(qint64 AContractId, TDateTime &ABegin) const;
    // The client's own payment scheme (0: none).
    qint64 ClientPaymentScheme(qint64 AClientId) const;
    // The client's document accounts (id, "name;remark") by name.
    QList<std::pair<qint64, QString>> DocumentAccounts(qint64 AClientId) const;
    // Whether any tariff package exists.
    bool PackagesExist() const;
    // The path of a group; false when it has no row.
    bool GroupPath(qint64 AServiceGroupId, TGroupPath &APath) const;
    // update_sgroup: the group's packages to its child groups (APropagate 0) or also to the
    // services and resources (1).
    void PropagatePackages(qint64 AServiceGroupId, qint64 APropagate) const;
    // Applies an abonement type to the group on the date, in a unit of work of its own.
    void ApplyAbonement(qint64 AAbonementTypeId, qint64 AServiceGroupId, TDateTime ADate) const;

    // The groups (AGroups) or contracts to choose from, at most 5000: of the service class (null:
    // any) and the extra condition (over the aliases c, cc, sg; built by the program, never by
    // a user's text).
    QList<TEntityRow> Entities(bool AGroups, QChar AServiceClass, const QString &AExtraCondition) const;
    // The extra conditions of the choice.
    static QString GroupsOfContract(qint64 AContractId);
    static QString OfContract(qint64 AContractId);
    static QString NotOfClient(qint64 AClientId);

private:
    TbuDBConnection *FDB;
};
