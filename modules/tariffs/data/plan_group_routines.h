#pragma once
// Tariff plan groups in the database: a group as its card edits it (with the service types a
// switchable group counts), the plans of a group for their periods and value ranges, and the
// lists the cards choose from. Saving a group or a membership is one unit of work of its own,
// committed or rolled back; the database refuses overlapping periods and ranges and says why.
// Value bounds travel as exact decimal texts; an empty text is an open bound.

#include <QDate>
#include <QList>
#include <QString>

class TbuDBConnection;

struct TPlanGroupData
{
    qint64 Id = 0, ZoneGroupId = 0, CategoryId = 0, PrivateSgId = 0, CompanyId = 0, CompanyInfoId = 0;
    bool IsNew = true, IsSubtable = false, MvFreeTrafic = false, CheckWire = false, HasPlans = false;
    QString Name, Currency, ServiceClass = QStringLiteral("T"), PlanType = QStringLiteral("T");
    QString StatType, Period, GroupFunc; // empty: none
    int UseSrvCft = 0;
    QList<qint64> ServiceTypes; // counted by a switchable group
    bool Switchable() const { return !StatType.isEmpty(); }
};

struct TPlanMembership
{
    qint64 GroupId = 0, PlanId = 0;
    QDate OldBegin; // invalid: a new membership
    QDate Begin, End;
    QString ValueFrom, ValueTo; // exact texts, empty = open
    QString Priority;           // empty = none
    QString PlanName, Currency;
    QString PlanZoneGroup; // the plan's zone scheme, "(основная)" for none
};

// A group as the groups tab lists it and a chooser filters it.
struct TPlanGroupRow
{
    qint64 Id = 0, ZoneGroupId = 0, PrivateSgId = 0, CategoryId = 0;
    QString Name, Currency, Category;
    // The scheme's name ("(основная)" for none) and the code of the company branch.
    QString ZoneGroup, CompanyInfo;
    QString PlanType; // "B": bandwidth
    bool IsSubtable = false;
};

struct TIdName
{
    qint64 Id = 0;
    QString Code, Name;
};

// One service type under its class, for the trees of service types.
struct TServiceTypeItem
{
    QString ServiceClass, ClassName;
    qint64 Id = 0;
    QString Name, CallTypes, ValueType, Code, AccountingType;
};

// What the group card shows of a service group it is individual to.
struct TServiceGroupInfo
{
    qint64 Id = 0, ClientId = 0, ContractId = 0, ParentId = 0;
    QString ClientCode, ClientName, ContractName, GroupName, ServiceClass;
};

class TPlanGroupRoutines
{
public:
    // A fresh id for a new group (the card draws it when it opens).
    static qint64 NewGroupId(TbuDBConnection *DB);
    static bool Load(TbuDBConnection *DB, qint64 GroupId, TPlanGroupData &G);
    static void Save(TbuDBConnection *DB, const TPlanGroupData &G, bool AInHost = false);
    // The groups of a service class, by name.
    static QList<TIdName> Groups(TbuDBConnection *DB, const QString &ServiceClass);
    // The same with what a chooser filters and takes them by.
    static QList<TPlanGroupRow> GroupRows(TbuDBConnection *DB, const QString &ServiceClass);

    static QList<TPlanMembership> Memberships(TbuDBConnection *DB, qint64 GroupId);
    // AInHost: a savepoint of the caller's open transaction (the card ends it after the
    // re-billing check), else a unit of its own.
    static void SaveMembership(TbuDBConnection *DB, const TPlanMembership &M, bool AInHost = false);
    // The plans that may join the group: its service class and zone scheme (none = the main
    // one), its currency when it has one, its plan type when both have one.
    static QList<TIdName> CandidatePlans(TbuDBConnection *DB, qint64 GroupId);
    static bool PlanPeriod(TbuDBConnection *DB, qint64 PlanId, QDate &Begin, QDate &End);
    // The unit of the group's statistics beside the range: the currency for money, else the
    // value type's short name; empty without a statistics type.
    static QString StatUnit(TbuDBConnection *DB, qint64 GroupId);
    // The same for a statistics type chosen for a group of the class and currency.
    static QString StatTypeUnit(TbuDBConnection *DB, const QString &StatType, const QString &ServiceClass,
                                const QString &Currency);
    // The letter of the value type of a statistics type for a service class, from the lists
    // of stat_types ("T/I", "m/b", tokens may be quoted); a null QChar when none.
    static QChar StatValueType(const QString &ServiceClasses, const QString &ValueTypes, const QString &ServiceClass);

    // The statistics types a group of the class may collect: a type of no class or of this
    // one; "U" only for class "I", and never for "T".
    static QList<TIdName> StatTypes(TbuDBConnection *DB, const QString &ServiceClass);
    static QList<TIdName> Periods(TbuDBConnection *DB);
    // The plan types a group of the class may have: of no class or of this one; the bandwidth
    // type "B" only with ABandwidth.
    static QList<TIdName> PlanTypes(TbuDBConnection *DB, const QString &ServiceClass, bool ABandwidth);
    static QList<TIdName> ZoneGroups(TbuDBConnection *DB);
    static QList<TIdName> Companies(TbuDBConnection *DB);
    // The branches, with the company they belong to as Code (empty: any company).
    static QList<TIdName> CompanyBranches(TbuDBConnection *DB);
    static QList<TIdName> Currencies(TbuDBConnection *DB);
    static QList<TIdName> ServiceClasses(TbuDBConnection *DB);
    static QList<TIdName> AccountingTypes(TbuDBConnection *DB);
    // Service types of the accounting types (letters, e.g. "TP"; empty: all) and class (empty:
    // all), by class.
    static QList<TServiceTypeItem> ServiceTypes(TbuDBConnection *DB, const QString &AccountingType,
                                                const QString &ServiceClass);
    static bool ServiceGroup(TbuDBConnection *DB, qint64 ServiceGroupId, TServiceGroupInfo &I);
};
