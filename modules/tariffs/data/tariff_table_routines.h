#pragma once
// Tariff plans and tariff table rows in the database for the plans and tables screens: the plans
// of a service class with their categories, the rows of a plan (and of its parents), the zones of
// its scheme, the day groups; the writing of rows through the database's routines, each write a
// unit of work of its own, and the row lock of an edit (bounded wait, the holder named).

#include "tariffs/data/tariff_rows.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

class TbuDBConnection;

struct TTariffPlanItem
{
    qint64 Id = 0, ParentId = 0, CategoryId = 0, ZoneGroupId = 0;
    QString Name, Category, ZoneGroup, Currency, Remark;
    // The code of the plan's company branch (empty: none); its type ("B": bandwidth).
    QString CompanyInfo, PlanType;
    QDate Begin, End;
    bool Active = true, Common = true;
    // The plan's rating needs the statistics of its groups gathered first.
    bool NeedStat = false;
};

struct TTariffChoice
{
    qint64 Id = 0;
    QString Name;
    int Weekdays = 127; // day groups only
};

// A row as the tables frame shows and edits it; cost and value bounds as exact texts.
struct TTariffTableRowData
{
    TTariffRow Rule;              // the fields the consistency rules read
    QString PlanName, ZoneName, DayGroupName, Cost, ValueFrom, ValueTo, Codes, Masks;
    // The same codes one to a line, as the tables tree shows them.
    QString CodeLines;
    bool NoTariff = false, Inherited = false;
    qint64 DayGroupId = 0;
    // The rounding method of the value ('V') and the discount method of the cost ('Q'), 0: none.
    qint64 VMethodId = 0, QMethodId = 0;
    QString VMethodName, QMethodName, ValueTypeName, ZoneCallType, CallTypeName;
    bool IsFlex = false, NoStat = false, UseTariff4B = false;
    // Speed limits in bits per second (null: none), the access group (null: none), the extra
    // RADIUS attributes and the ISG service (0: none).
    QVariant SpeedLimitIn, SpeedLimitOut, AccessGroup;
    QString RadAttrList, IsgServiceName;
    qint64 IsgServiceId = 0, ZoneParentId = 0;
};

// A zone of the plan's scheme as the tables tree hangs it: under its parent zone, or under its
// call type at the top.
struct TTariffZoneNode
{
    qint64 Id = 0, ParentId = 0;
    QString Name, CallType, CallTypeName;
};

class TTariffTableRoutines
{
public:
    static QList<TTariffChoice> ServiceClasses(TbuDBConnection *DB);
    static QList<TTariffPlanItem> Plans(TbuDBConnection *DB, const QString &ServiceClass);
    // The plan's own rows and, with AWithParents, the rows of its parents (marked inherited).
    static QList<TTariffTableRowData> Rows(TbuDBConnection *DB, qint64 PlanId, bool AWithParents);
    static QList<TTariffChoice> Zones(TbuDBConnection *DB, qint64 PlanId);
    static QList<TTariffChoice> DayGroups(TbuDBConnection *DB);
    // The zones of the plan's scheme with their parents and call types (of the plan's class).
    static QList<TTariffZoneNode> ZoneTree(TbuDBConnection *DB, qint64 PlanId);
    // Discount methods of one type ('V' value, 'Q' cost) for the class (methods of no class too).
    static QList<TTariffChoice> DiscountMethods(TbuDBConnection *DB, const QString &AType, const QString &AServiceClass);
    // Units of the class (Name: "name", Id: the letter's code); a bandwidth plan takes 'A' and 'B' only.
    static QList<TTariffChoice> ValueTypes(TbuDBConnection *DB, const QString &AServiceClass, bool ABandwidth);
    static QList<TTariffChoice> IsgServices(TbuDBConnection *DB);
    // The plan groups a plan is in (any period), by name; individual groups too.
    static QList<TTariffChoice> PlanGroups(TbuDBConnection *DB, qint64 PlanId);
    // The zones of the plan's scheme holding a destination code whose name or code matches the
    // search text (as SearchLikePattern reads it); the text is bound, never part of the SQL.
    static QSet<qint64> ZonesByCodeText(TbuDBConnection *DB, qint64 PlanId, const QString &AText);
    // The destination codes linked to a zone, by code.
    struct TCodeChoice
    {
        qint64 Id = 0;
        QString Code, Name;
    };
    static QList<TCodeChoice> ZoneCodes(TbuDBConnection *DB, qint64 ZoneId);
    // "[code] name" of the given codes joined by ", " (the row card's memo of a new choice).
    static QString CodeNames(TbuDBConnection *DB, const QList<qint64> &ACodeIds);
    // The unit text of a plan's cost: "(за %d %s)" with the plan's units and the short name of
    // its value type ('D' for class 'T', 'K' for 'I' when it has none; "<>" for another class);
    // empty for a bandwidth plan.
    static QString UnitText(TbuDBConnection *DB, qint64 PlanId);

    // Starts the edit of a row: opens a transaction and takes the row (waits a few seconds at
    // most; a taken row raises the database's message naming the holder). False: the row is gone.
    // With AInHost the calls work in savepoints of the transaction a host (the plan card) holds
    // open and never commit: a failure undoes only itself, the host ends the transaction.
    static bool BeginEdit(TbuDBConnection *DB, qint64 RowId, bool AInHost = false);
    // Writes a new row for each zone (ARow.Rule.Id 0) or the edited row, with its codes and
    // masks, and commits; on failure rolls back and raises the database's message. Returns the ids.
    static QList<qint64> SaveRow(TbuDBConnection *DB, const TTariffTableRowData &ARow, const QList<qint64> &AZones,
                                 const QList<qint64> &ACodes, bool AInHost = false);
    // Ends an edit without saving.
    static void CancelEdit(TbuDBConnection *DB, bool AInHost = false);
    static qint64 DeleteRows(TbuDBConnection *DB, const QList<qint64> &Ids, bool AInHost = false);
};
