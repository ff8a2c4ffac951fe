#pragma once
// Grouped statistics: rated usage (billing_calls) or service operations (soper) of a period added
// up by the group fields a user checks, with their names beside them and the sums. The statement
// groups the ids in an inner query over the period's rows and joins the names to the groups
// outside, so that the period's rows are read once and only the months of the period are read;
// every value typed or chosen goes as a bind. A comparison runs the same statement for a second
// period and lines its rows up with the first by the group keys, a grouped time unit taken back
// by whole units of its own kind (hours, days, weeks, months, years). The records behind result
// rows are found by their keys, passed as arrays. The cost with VAT takes each record's rate of
// its own date and currency; durations and volumes are named by the service class.

#include "statistics/data/call_search.h"
#include "statistics/data/stat_table.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class TbuDBConnection;

// What is counted: service operations (the journal) or rated usage.
enum TAccountType { atAll = 0, atTariffPlan = 1 };

// A grouped time unit; tuNone for the other fields.
enum TTimeUnit { tuNone, tuHour, tuDay, tuWeek, tuMonth, tuYear };

struct TGroupField
{
    QString Name, Caption;
    TStatKind Kind = TStatKind::Integer;
    int Accounts = 3;                 // bit 1 << atAll, bit 1 << atTariffPlan
    TTimeUnit Unit = tuNone;
    int DateGroup = 0;                // time units of one group exclude each other
    bool SeparatorAbove = false;
    bool InDrillDown = true;          // the currency splits rows but picks no records
    bool ForAccount(TAccountType A) const { return Accounts & (1 << A); }
};

struct TGroupedParams
{
    TAccountType AccountType = atTariffPlan;
    QString ServiceClass = QStringLiteral("T");
    // The period as the user set it; Bounds() gives the half-open range that is read.
    QDateTime PeriodFrom, PeriodTo;
    QStringList CallTypes;            // letters; empty: all
    QList<int> Days;                  // 0 Monday .. 6 Sunday; empty or all seven: every day
    QList<qint64> ServiceIds;         // empty: all services
    QStringList GroupFields;          // names of the checked fields
    // Comparison with a second period.
    bool DiffMode = false;
    QDateTime Period2From, Period2To;
    // The names to look up beside the group keys (what the grid shows); empty: all of them. The
    // others stay empty and are listed in the table's Unfilled.
    QStringList Columns;
    bool Wants(const QString &AColumn) const { return Columns.isEmpty() || Columns.contains(AColumn); }
};

// A VAT rate of a currency ('' for none) over [From, To), the rate as exact text.
struct TVatPeriod
{
    QString Currency;
    QDateTime From, To;
    QString Rate;
};

// A loaded result: the table and the roles of its columns.
struct TGroupedResult
{
    TStatTable Table;
    QStringList KeyColumns;           // the group keys, the time unit last (currency included)
    QStringList SumColumns;           // first-period sums
    QSet<QString> HiddenColumns;      // ids that have names beside them
    TTimeUnit Unit = tuNone;          // the grouped time unit
    QString UnitColumn;
    bool Compared = false;
    // Sums shown by the program's formats: 'D' durations in seconds, 'V' volumes in bytes.
    QHash<QString, QChar> Formats;
};

class TGroupedStats
{
public:
    TGroupedStats() = delete;

    // The group fields in the order the page offers them.
    static const QList<TGroupField> &Fields();
    static const TGroupField *Field(const QString &AName);
    // Checking AName among AChecked: the names still checked (a time unit unchecks the other
    // units of its group; a field of the other account type is dropped).
    static QStringList Check(const QStringList &AChecked, const QString &AName);

    // The half-open range [From, To) that a period reads: rated usage by hours (the start's hour
    // to the end of the end's hour), operations by whole days (to the end of the end's day).
    static QPair<QDateTime, QDateTime> Bounds(TAccountType AType, const QDateTime &AFrom, const QDateTime &ATo);

    // The statement of one period. Throws std::runtime_error when no field is grouped or a
    // field is unknown.
    // AVat: the VAT periods of the range (VatPeriods), written into the statement; without them the
    // statement joins the periods itself.
    static TCallQuery BuildQuery(const TGroupedParams &AParams, const QDateTime &AFrom, const QDateTime &ATo,
                                 const QList<TVatPeriod> *AVat = nullptr);
    // The VAT periods that the range of a period meets, by currency and start.
    static QList<TVatPeriod> VatPeriods(TbuDBConnection *ADB, TAccountType AType, const QDateTime &AFrom,
                                        const QDateTime &ATo);
    // The group keys and the names beside them that a result shows before the user picks any.
    // Throws as BuildQuery does.
    static QStringList ShownAtFirst(const TGroupedParams &AParams);
    // Loads the result of the first period, or the comparison of both in difference mode.
    static TGroupedResult Load(TbuDBConnection *ADB, const TGroupedParams &AParams);
    static TGroupedResult LoadPeriod(TbuDBConnection *ADB, const TGroupedParams &AParams, const QDateTime &AFrom,
                                     const QDateTime &ATo);

    // Lines up the second period's rows with the first's by their keys; every sum gets its
    // second-period value ("_2") and the difference first minus second ("_d"), exact; a
    // grouped unit gets the second period's own unit ("_2"). Rows only in the second period
    // are added with their unit taken back to the first period.
    static TGroupedResult Compare(TGroupedResult AFirst, TGroupedResult ASecond, const QDateTime &AFrom1,
                                  const QDateTime &AFrom2);
    // A unit value (as the result holds it) moved by AUnits whole units.
    static QVariant ShiftUnit(TTimeUnit AUnit, const QVariant &AValue, qint64 AUnits);
    // Whole units of AUnit from the unit of AFrom1 to the unit of AFrom2.
    static qint64 UnitsBetween(TTimeUnit AUnit, const QDateTime &AFrom1, const QDateTime &AFrom2);

    // The records behind the rows ARows of a first-period result of rated usage: the statement
    // (empty when no key can pick records) and the records loaded.
    static TCallQuery BuildDrillDown(const TGroupedParams &AParams, const TGroupedResult &AResult,
                                     const QList<int> &ARows);
    static QList<TStatColumn> DrillDownColumns();
    static TStatTable LoadDrillDown(TbuDBConnection *ADB, const TGroupedParams &AParams,
                                    const TGroupedResult &AResult, const QList<int> &ARows);

    // The condition the services selector adds for the page: services of rated usage for that
    // account type, and of the call types chosen (their service type lists one of them). Throws
    // for a call type that is not one letter or digit.
    static QString ServicePickerCondition(TAccountType AType, const QStringList &ACallTypes);
    // The service classes, by name, for the page's choice (Id: the letter).
    static QList<TCallSearch::TChoice> ServiceClasses(TbuDBConnection *ADB);
    // The destination code that serves a number (0 when none).
    static qint64 FindPhoneCode(TbuDBConnection *ADB, const QString &ANumber, const QString &AServiceClass);

    // Template text of the parameters (name=value lines) and back; ApplyTemplate throws
    // std::runtime_error for a day or a group field that is not known.
    static QString TemplateText(const TGroupedParams &AParams);
    static TGroupedParams FromTemplate(const QString &AText);
};


