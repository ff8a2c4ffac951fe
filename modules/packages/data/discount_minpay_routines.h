#pragma once
// Discount plans and minimum-payment plans in the database: their groups and dated plans, the
// service types of a plan, the plan categories of each kind and the services that use a group or
// plan (the services using one are listed by TPlanLinkRoutines). Sums travel as exact decimal text. Every write is one routine call (bvx_discount,
// bvx_minpay) committed on success and rolled back on failure; a plan is written together with
// its service types. A delete that services would miss is refused until the caller confirms it,
// and then clears their references in the same transaction.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class TbuDBConnection;

// What both plan kinds share in a group.
struct TSimplePlanGroup
{
    qint64 Id = 0;
    QString Name, Currency;
    QChar StatType;
    QString Period = QStringLiteral("MM");
    bool IsAuto = false, UseWires = false;
    qint64 CalcDay = 1;
    QString WireTypeList;
    qint64 PlanCategoryId = 0, PrivateSgId = 0, CompanyId = 0, CompanyInfoId = 0;
    // Read only.
    QString StatTypeName, PeriodName, CategoryName;
    bool IsCommon() const { return PrivateSgId == 0; }
};

struct TDiscountGroup : TSimplePlanGroup
{
    qint64 AutoDateCalcType = 0;
};

struct TMinPayGroup : TSimplePlanGroup
{
    bool IsSubtable = false, UseWiresSeparate = false;
    QChar ChargeType = u'M';
};

struct TSimplePlan
{
    qint64 Id = 0, GroupId = 0;
    QDate Begin, End;
    QString Note;
    QChar GroupFunc = u'S';
    // "с 01.01.2026 по 31.03.2026", "с 01.01.2026".
    QString DateRange() const;
};

struct TDiscountPlan : TSimplePlan
{
    qint64 MethodId = 0;
    QString MethodParams, MethodName;
    QChar SortType; // 'A', 'D', 'Y' or none
};

struct TMinPayPlan : TSimplePlan
{
    QString QtySum;
};

struct TPlanCategoryRow
{
    qint64 Id = 0; // 0: the row of the groups without category
    QString Name, AccTypeName;
};

struct TPlanChoice
{
    QString Code, Name;
};

// A branch (company_info) with its company (0: none).
struct TCompanyBranch
{
    qint64 Id = 0, CompanyId = 0;
    QString Code;
};

class TDiscountMinPayRoutines
{
public:
    enum TKind { kDiscount, kMinPay };

    static QList<TDiscountGroup> DiscountGroups(TbuDBConnection *DB);
    static QList<TDiscountPlan> DiscountPlans(TbuDBConnection *DB);
    static QList<TMinPayGroup> MinPayGroups(TbuDBConnection *DB);
    static QList<TMinPayPlan> MinPayPlans(TbuDBConnection *DB);
    // The categories a group of the kind may take, led by the no-category row.
    static QList<TPlanCategoryRow> Categories(TbuDBConnection *DB, TKind Kind);
    // Statistics types whose accounting types allow the letter (or that name none).
    static QList<TPlanChoice> StatTypes(TbuDBConnection *DB, QChar AccountingType);
    static QList<TPlanChoice> Companies(TbuDBConnection *DB);
    static QList<TCompanyBranch> CompanyBranches(TbuDBConnection *DB);
    // The service types of a discount plan of one set ('1' discounted, '0' statistics).
    static QList<qint64> DiscountServiceTypes(TbuDBConnection *DB, qint64 PlanId, QChar Set);
    static QList<qint64> MinPayServiceTypes(TbuDBConnection *DB, qint64 PlanId);

    static qint64 SaveDiscountGroup(TbuDBConnection *DB, const TDiscountGroup &G);
    static qint64 SaveDiscountPlan(TbuDBConnection *DB, const TDiscountPlan &P, const QList<qint64> &DiscTypes,
                                   const QList<qint64> &StatTypes);
    static qint64 SaveMinPayGroup(TbuDBConnection *DB, const TMinPayGroup &G);
    static qint64 SaveMinPayPlan(TbuDBConnection *DB, const TMinPayPlan &P, const QList<qint64> &ServiceTypes);

    // The plan kind's name for the plan links ("DISCOUNT_PLANS", "MINPAYMT_PLANS").
    static QString KindTable(TKind Kind);
    // Deletes the group (PlanId 0) with its plans, or one plan. While services use them it is
    // refused unless LinksConfirmed; then their references are cleared with it.
    static void Delete(TbuDBConnection *DB, TKind Kind, qint64 GroupId, qint64 PlanId, bool LinksConfirmed);
};
