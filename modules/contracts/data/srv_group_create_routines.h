#pragma once
// The group creation and change dialog's lookups and its writes beside the service groups
// container: the tariff packages of the groups, and the zone scheme of a group. The writes run
// in the caller's transaction.

#include "base/phisical_fields.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <utility>

class TbuDBConnection;

class TSrvGroupCreateRoutines
{
public:
    // A tariff package as the dialog offers it.
    struct TPackage
    {
        qint64 Id = 0;
        QString Name;
        qint64 Zone = 0; // 0: none
        bool Option = false, Obsolete = false;
        qint64 GroupId = -1; // -1: in no package group
    };

    explicit TSrvGroupCreateRoutines(TbuDBConnection *ADB) : FDB(ADB) {}

    // The lookups by name: service classes (code, name), group types, zone schemes and package
    // groups (id, name), and all tariff packages.
    QList<std::pair<QString, QString>> ServiceClasses() const;
    QList<std::pair<qint64, QString>> GroupTypes() const;
    QList<std::pair<qint64, QString>> ZoneGroups() const;
    QList<std::pair<qint64, QString>> PackageGroups() const;
    QList<TPackage> Packages() const;

    // What the bulk creation is asked for: one group in each contract, or one sub-group under
    // each parent group in the parent's contract, all alike; the package is linked for the
    // group's period.
    struct TCreate
    {
        bool UnderParents = false;
        QList<qint64> Ids;
        QString Name, ServiceClass;
        qint64 TypeId = 0, ZoneGroupId = 0, AgentParentId = 0, TariffPackageId = 0; // 0: none
        TDateTime From = 0, To = 0;                                                  // 0: empty
    };
    // One answer per object: the group made for it, or 0 and why none was made.
    struct TCreated
    {
        qint64 ObjectId = 0, ServiceGroupId = 0;
        QString Message;
    };
    // Makes the groups through the database's bulk creation, in the caller's transaction; a
    // wrong common value refuses all of them.
    QList<TCreated> CreateGroups(const TCreate &AValues) const;
    // The bulk creation is the group operations' routine, given when the program registers them
    // (RegisterGroupOpsCardHooks); without it CreateGroups raises.
    using TCreateGroups = std::function<QList<TCreated>(TbuDBConnection *ADB, const TCreate &AValues)>;
    static TCreateGroups &CreateGroupsHook();

    // Links a tariff package to a group for [AFrom, ATo] (0: empty).
    void AddPackage(qint64 AServiceGroupId, qint64 ATariffPackageId, TDateTime AFrom, TDateTime ATo) const;
    // Sets the group's zone scheme (null: none).
    void SetZone(qint64 AServiceGroupId, const QVariant &AZoneGroupId) const;
    // Ends the group's package links that are open after ADate; a link that starts later ends
    // where it starts.
    void ClosePackages(qint64 AServiceGroupId, TDateTime ADate) const;

private:
    TbuDBConnection *FDB;
};
