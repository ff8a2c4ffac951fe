#pragma once
#include <functional>
// The tariff package catalogue in the database: the manager's filter as a condition with its
// binds, the packages it lists, one package for the card, saving (and copying) and deleting a
// package each as one piece of work, the users of a package, and which rows a chooser of each
// mode may return.

#include "packages/data/srv_group_package_routines.h"

#include <QList>
#include <QString>
#include <QVariant>

class TbuDBConnection;
class TbuBindVariables;

// A filter value: invalid = no filter, null = "not set", else the value.
struct TTarPackFilter
{
    QVariant ServiceClass, ZoneGroupId, TarPackGroupId, TarPackTypeId;
    bool HideObsolete = false;
    bool Packages = false, Unions = false, Options = false; // the kind checks; none = any kind
    QString Name;                                           // '*' and '?' wildcards
    QString Service;                                        // part of a service type's name
};

struct TTarPack
{
    qint64 Id = 0;
    QVariant GroupId; // null: no group
    QString GroupPath, Name, Remark;
    bool IsObsolete = false, IsOption = false, IsUnion = false;
    QString ServiceClass, ServiceClassName;
    QVariant ZoneGroupId, TypeId, Duration, NextId, CompanyId, CompanyInfoId;
    QString ZoneGroupName, TypeName, StartRoundPeriod, DurationPeriod, NextName;
    qint64 TypeWeight = 0;
    bool OptionLike() const { return IsOption || TypeWeight > 0; }
};

struct TTarPackUser
{
    qint64 ClientId = 0, ContractId = 0, ServiceGroupId = 0, WireId = 0; // WireId 0: a service group
    QString ClientName, ContractName, SgName, WireName;
    bool Active = true;
};

struct TTarPackChoice
{
    QVariant Id; // null for "none"
    QString Name;
    qint64 ParentId = 0;
};

// A detail of a package as the manager lists it.
struct TTarPackDetail
{
    qint64 Id = 0;
    QString AccountingType, ServiceType, PlanGroup, Plan, Period;
};

class TTarPackRoutines
{
public:
    TTarPackRoutines() = delete;

    // The condition over tariff_packages tp for the filter, its values put into ABinds.
    static QString FilterCondition(const TTarPackFilter &F, TbuBindVariables &ABinds);
    static QList<TTarPack> List(TbuDBConnection *DB, const TTarPackFilter &F);
    // False when there is no such package.
    static bool Load(TbuDBConnection *DB, qint64 AId, TTarPack &APack);
    // New when APack.Id is 0, then a copy of ACopyOf when that is above 0 (its members or
    // details and allowed options go along). The id comes back; committed.
    static qint64 Save(TbuDBConnection *DB, const TTarPack &APack, qint64 ACopyOf = 0);
    // As Save; ADependents writes what belongs to the saved id (classifiers, parameters) before the one commit.
    static qint64 Save(TbuDBConnection *DB, const TTarPack &APack, qint64 ACopyOf,
                       const std::function<void(qint64 AId)> &ADependents);
    // Committed; refused while the package has users or other packages name it.
    static void Delete(TbuDBConnection *DB, qint64 AId);
    static int UsageCount(TbuDBConnection *DB, qint64 AId);
    static QList<TTarPackUser> Users(TbuDBConnection *DB, qint64 AId);
    // A member or a combined package, or allowing or being an allowed option.
    static bool IsLinked(TbuDBConnection *DB, qint64 AId);
    // The "copy" name: "N (копия)", then "N (копия 2)", ... while the name is taken.
    static QString CopyName(TbuDBConnection *DB, const QString &AName);

    // Whether a chooser opened in mode M may return the package.
    static bool CanChoice(const TSelectTarPackModeRec &M, qint64 AId, bool AIsOption, bool AIsUnion);

    // The references of the filters and the card, by name.
    static QList<TTarPackChoice> PackageGroups(TbuDBConnection *DB); // with their full path
    static QList<TTarPackChoice> PackageTypes(TbuDBConnection *DB);
    static QList<TTarPackChoice> ZoneGroups(TbuDBConnection *DB);
    static QList<TTarPackChoice> Companies(TbuDBConnection *DB);
    // The branches of a company (0: all), those without company too; ParentId is the company.
    static QList<TTarPackChoice> CompanyBranches(TbuDBConnection *DB, qint64 ACompanyId);
    // All classes, or only those that occur in package details.
    static QList<TTarPackChoice> ServiceClasses(TbuDBConnection *DB, bool AOnlyInDetails);
    static QString GroupPath(TbuDBConnection *DB, qint64 AGroupId);
    static QList<TTarPackDetail> Details(TbuDBConnection *DB, qint64 AId);
    // The chooser's presets for a resource (AWire) or a service group: the group's zone scheme
    // and the package group of its package in force today (null when none). False: no such row.
    static bool ChooserPreset(TbuDBConnection *DB, bool AWire, qint64 AId, QVariant &AZoneGroupId,
                              QVariant &ATarPackGroupId);
};
