#pragma once
// Charge plans in the database: the accounting types that charge by them, their groups and
// dated plans, a plan's prepaid traffic, bandwidth bands and service types. Sums, tariffs and
// traffic travel as exact decimal text ("" = none), never through a double. Every write is one
// routine call of bvx_charge, committed on success and rolled back on failure (the transaction
// is the caller's when it has one open: then only a savepoint is undone).

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class TbuDBConnection;

struct TChargeAccType
{
    QChar Type;
    QString Name, DefPeriod;
    QChar ServiceClass; // null when the type has none
};

struct TChargeGroup
{
    qint64 Id = 0;
    QString Name, Currency;
    QChar AccountingType, ServiceClass, StatType; // null = none
    QString Period = QStringLiteral("MM");
    bool IsSubtable = false, IsAuto = false;
    qint64 CalcDay = 1;
    qint64 AutoDateCalcType = kNoValue;
    bool UseWires = false;
    QString WireTypeList, WireSubtypeList;
    qint64 PlanCategoryId = 0;
    bool LockSrvWireForPrev = false, IsObsolete = false;
    qint64 PrivateSgId = 0, CompanyId = 0, CompanyInfoId = 0;
    // Read only.
    QString AccTypeName, PeriodName, CategoryName;

    static constexpr qint64 kNoValue = -100;
    bool IsCommon() const { return PrivateSgId == 0; }
};

struct TChargePlan
{
    qint64 Id = 0, GroupId = 0;
    QDate Begin, End;
    QString QtySum, Note;
    bool CanChargePartly = true;
    qint64 DiscountMethodId = 0;
    QString DiscountMethodParams;
    QChar GroupFunc = u'S', PrepaidMode;
    QString BwBase, BwIgnorePercent;
    QChar BwValueType;
    qint64 WiresFrom = -1, WiresTill = -1; // -1 = none
    // "с 01.01.2026 по 31.03.2026", "с 01.01.2026".
    QString DateRange() const;
    // "1..5", "" when there is no range.
    QString WiresRange() const;
};

struct TPrepaidRow
{
    qint64 ServiceTypeId = 0;
    QString ServiceTypeName, PrepaidValue;
    QChar ValueType;
    QString ValueTypeName;
    bool UseTValue = false;
};

// One band [From, To) of bandwidth above the base; To "-1" = no upper end.
struct TBwBand
{
    QString From, To = QStringLiteral("-1"), Tariff;
    bool Open() const { return To == QStringLiteral("-1"); }
};

struct TChargeChoice
{
    QString Code, Name;
};

// A plan category of the charge plans; a common one (of every accounting type) has none.
struct TChargeCategory
{
    qint64 Id = 0;
    QString Name;
    QChar AccountingType;
};

class TChargePlanRoutines
{
public:
    static QList<TChargeAccType> AccountingTypes(TbuDBConnection *DB);
    static QList<TChargeGroup> Groups(TbuDBConnection *DB);
    static QList<TChargePlan> Plans(TbuDBConnection *DB);
    static QList<TPrepaidRow> Prepaid(TbuDBConnection *DB, qint64 PlanId);
    static QList<TBwBand> Bands(TbuDBConnection *DB, qint64 PlanId);
    static QList<qint64> ServiceTypes(TbuDBConnection *DB, qint64 PlanId);
    // Code/name lists for the cards.
    static QList<TChargeChoice> Currencies(TbuDBConnection *DB);
    static QList<TChargeChoice> ServiceClasses(TbuDBConnection *DB);
    // Categories of the charge plans' accounting types and the common ones, by name.
    static QList<TChargeCategory> Categories(TbuDBConnection *DB);
    static QList<TChargeChoice> StatTypes(TbuDBConnection *DB);
    static QList<TChargeChoice> ValueTypes(TbuDBConnection *DB);
    // Value types of a service class and those of no class; all when the class is empty.
    static QList<TChargeChoice> ValueTypesOf(TbuDBConnection *DB, QChar ServiceClass);
    static QList<TChargeChoice> WireTypes(TbuDBConnection *DB, const QString &AllowedCodes);
    // Resource subtypes of the allowed types (all when none): id, name, type name, type code.
    static QList<QStringList> WireSubtypes(TbuDBConnection *DB, const QString &AllowedCodes);
    // Service types (id as code) of a class and accounting type; all when empty.
    static QList<TChargeChoice> ServiceTypesOf(TbuDBConnection *DB, QChar ServiceClass, QChar AccountingType);
    // Value-calculation methods by statistics of the class (or without class).
    static QList<TChargeChoice> StatMethods(TbuDBConnection *DB, QChar ServiceClass);
    // A method's user function ("" when it is made of operators), its numbered parameters
    // (number, name) and its operators (function, from, to, argument, priority, remark, formula).
    static QString MethodFunction(TbuDBConnection *DB, qint64 MethodId);
    static QList<QStringList> MethodParams(TbuDBConnection *DB, qint64 MethodId);
    static QList<QStringList> MethodDetails(TbuDBConnection *DB, qint64 MethodId);
    // The service group a group is individual to, as three lines (client, contract, group);
    // "! Группа #id не найдена" when it is gone, "(нет)" for a common group.
    static QString PrivateGroupText(TbuDBConnection *DB, qint64 ServiceGroupId);
    static QString ServiceTypeClass(TbuDBConnection *DB, qint64 ServiceTypeId);
    // The resource types a service class allows ("" = any).
    static QString ClassWireTypes(TbuDBConnection *DB, QChar ServiceClass);

    // A new plan id, so that the plan's rows can refer to it before the plan is written.
    static qint64 NewPlanId(TbuDBConnection *DB);
    static qint64 SaveGroup(TbuDBConnection *DB, const TChargeGroup &G);
    // The plan with its prepaid rows, bands and service types in one call.
    static qint64 SavePlan(TbuDBConnection *DB, const TChargePlan &P, bool IsNew, const QList<TPrepaidRow> &Prepaid,
                           const QList<TBwBand> &Bands, const QList<qint64> &ServiceTypes);
    // A group individual to a service group with its first plan; returns the group id.
    static qint64 QuickPlan(TbuDBConnection *DB, const TChargeGroup &G, const TChargePlan &P);
    // The services naming the group (PlanId 0) or plan.
    static QStringList LinkedServices(TbuDBConnection *DB, qint64 GroupId, qint64 PlanId);
    static void Delete(TbuDBConnection *DB, qint64 GroupId, qint64 PlanId, bool ClearLinks);

    // Bands kept contiguous after the band After (-1: from the base): the next band starts where
    // After ends (or at the base) and goes when that swallows it; from the base, a single
    // remaining last band becomes open-ended.
    static void Rechain(QList<TBwBand> &Bands, const QString &Base, int After);
    // The decimal comparison of two exact texts (-1, 0, 1); empty is the smallest.
    static int CompareDecimal(const QString &A, const QString &B);
};
