#pragma once
// Whole tariff plans in the database: a plan as its card edits it and its writing through the
// database's routine, the copy of plans (with their children), the mass change of costs from a
// date, the group change and the copy of rows, and the rows of plans for export. Multipliers,
// offsets and costs travel as exact decimal texts ("1.1", "-0.25"), never as floats.
//
// Unit of work: a call with AInHost false is a transaction of its own (committed, or rolled back
// and re-raised). With AInHost true it is a savepoint of the transaction a host (the plan card)
// holds open: a failure undoes only the call, and the host commits or rolls back at its end.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class TbuDBConnection;

struct TTariffPlanData
{
    qint64 Id = 0, ZoneGroupId = 0, ParentId = 0, CategoryId = 0, DiscountMethodId = 0;
    QString Name, Currency, ServiceClass = QStringLiteral("T"), PlanType = QStringLiteral("T"), Remark;
    QString UnitsQty = QStringLiteral("60"); // exact text
    qint64 RoundLen = -1;
    QDate Begin, End;
    bool Active = true;
    QString ParentName, ServiceClassName;
    // The second rounding method; the call types each method rounds (one letter a type, empty: all).
    qint64 DiscountMethodId2 = 0;
    QString CallTypes1, CallTypes2;
    // Month limits in bytes and seconds, the bandwidth count and base: exact texts, empty for none.
    QString ValLimit, DurLimit, BwBase, BwMinCnt;
    QString ValueType, RcCode;
    qint64 CompanyId = 0, CompanyInfoId = 0;
};

// The options of a copy; texts are exact decimals.
struct TCopyPlanOptions
{
    QString Currency, Name, Multiplier = QStringLiteral("1"), Add = QStringLiteral("0");
    int Precision = 4;
    qint64 ParentId = 0, TargetId = 0, ZoneGroupId = 0;
    bool WithChildren = false, NoCurrencyCheck = false;
};

// The options of a mass change; an empty text is a disabled input (sent as null).
struct TChangeCostOptions
{
    QString Percent, Multiplier, Add, CertainCost;
    int Sign = 0; // 0 raise, 1 lower
    QDate Date;
    int Precision = 4;
};

struct TChangeRowsOptions
{
    bool SetStart = false, SetEnd = false, SetCost = false, SetMasks = false, ReplaceMasks = false;
    QDate Start, End; // an invalid End with SetEnd opens the end
    QString Cost;
    QString Masks; // "1, 2, '3'"
};

struct TRowCopyResult
{
    qint64 SourceId = 0, NewId = 0; // NewId 0: skipped
    QString Note;
};

struct TExportRow
{
    qint64 RowId = 0, PlanId = 0;
    QString PlanName, ZoneName, CallTypeName, DayGroupName, TimeStart, TimeEnd, Cost, Currency, Codes;
    QDate Begin, End;
};

struct TPlanChoice
{
    QString Value; // id or code
    QString Name;
};

// A choice of the plan card's lists with what filters it.
struct TPlanCardChoice
{
    QString Value, Name, Extra;
};

class TTariffPlanOps
{
public:
    TTariffPlanOps() = delete;

    // The lists of the card: zone schemes, currencies, plan categories (values as texts).
    static QList<TPlanChoice> ZoneGroups(TbuDBConnection *DB);
    static QList<TPlanChoice> Currencies(TbuDBConnection *DB);
    // Categories whose accounting type keeps tariff plans (or names none).
    static QList<TPlanChoice> PlanCategories(TbuDBConnection *DB);
    // Plan types: Value the type, Name its name, Extra its service class (empty: any).
    static QList<TPlanCardChoice> PlanTypes(TbuDBConnection *DB);
    // Rounding methods (value-calculation methods of kind V).
    static QList<TPlanCardChoice> RoundingMethods(TbuDBConnection *DB);
    // Call types of the rated telephony.
    static QList<TPlanCardChoice> TelephonyCallTypes(TbuDBConnection *DB);
    static QList<TPlanCardChoice> RcCodes(TbuDBConnection *DB);
    static QList<TPlanCardChoice> Companies(TbuDBConnection *DB);
    // Branches: Extra the company id (empty: of every company).
    static QList<TPlanCardChoice> Branches(TbuDBConnection *DB);
    // Value types: Name the short name (the name when it has none), Extra the conversion factor.
    static QList<TPlanCardChoice> ValueTypes(TbuDBConnection *DB);
    static QList<TPlanChoice> Zones(TbuDBConnection *DB, qint64 ZoneGroupId);
    // Plans of the same service class and zone scheme as APlanId, other than it.
    static QList<TPlanChoice> SiblingPlans(TbuDBConnection *DB, qint64 APlanId);

    static TTariffPlanData LoadPlan(TbuDBConnection *DB, qint64 PlanId);
    // Writes the plan (Id 0: a new one) and, with AMakeGroup, a plan group holding it; returns the id.
    static qint64 SavePlan(TbuDBConnection *DB, const TTariffPlanData &P, bool AMakeGroup, bool AInHost);
    // Whether the plan's zone scheme may still change (no parent, children, rows or groups).
    static bool ZoneSchemeLocked(TbuDBConnection *DB, qint64 PlanId, qint64 ParentId);
    // "Name (n)" with the first n that no plan carries.
    static QString FreeCopyName(TbuDBConnection *DB, const QString &AName);
    static bool HasChildren(TbuDBConnection *DB, qint64 PlanId);
    static qint64 CopyPlan(TbuDBConnection *DB, qint64 SourceId, const TCopyPlanOptions &O, bool AInHost);
    // Number of rows changed.
    static qint64 ChangeCost(TbuDBConnection *DB, const QList<qint64> &PlanIds, const QList<qint64> &ZoneIds,
                             const TChangeCostOptions &O, bool AInHost);
    static qint64 ChangeRows(TbuDBConnection *DB, const QList<qint64> &RowIds, const TChangeRowsOptions &O,
                             bool AInHost);
    // ATargetPlanId 0: into AZoneId of the rows' own plan.
    static QList<TRowCopyResult> CopyRows(TbuDBConnection *DB, const QList<qint64> &RowIds, qint64 ATargetPlanId,
                                          qint64 AZoneId, bool AInHost);
    static QList<TExportRow> ExportRows(TbuDBConnection *DB, const QList<qint64> &PlanIds, const QDate &From,
                                        const QDate &To);

    // A limit stored in base units (bytes, seconds) in the unit AUnit steps of AFactor up, and
    // back; exact decimals with trailing zeros cut, empty for none.
    static QString LimitShown(TbuDBConnection *DB, const QString &AStored, int AUnit, int AFactor);
    static QString LimitStored(TbuDBConnection *DB, const QString &AShown, int AUnit, int AFactor);
    // A decimal text as the database reads it: comma or point, blanks removed; empty stays empty.
    static QString DecimalText(const QString &S);
    static QString IdArray(const QList<qint64> &Ids);
};

// A savepoint of the host's transaction, or a transaction of its own (see the header's note).
class TPlanWork
{
public:
    TPlanWork(TbuDBConnection *ADB, bool AInHost, const char *AName);
    ~TPlanWork();
    TPlanWork(const TPlanWork &) = delete;
    TPlanWork &operator=(const TPlanWork &) = delete;
    void Done();

private:
    TbuDBConnection *FDB;
    bool FInHost, FNested = false, FDone = false;
    QString FName;
};
