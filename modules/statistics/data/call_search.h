#pragma once
// The call search of the statistics pages: the parameters a page collects, the query they make
// over the rated records (billing_calls), the records waiting for the rating (staged_calls, the
// "transit" ones) and the unknown records (unknown_calls), and the marks that send chosen records
// to the REBILL or UNKNOWN jobs. Every value goes to the server as a bind (lists as arrays), and
// the period is a half-open range on call_dt, so that the server reads only the months of the
// period. A search writes nothing, so that a failed one leaves no work behind.

#include "statistics/data/stat_table.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariantList>

class TbuDBConnection;

struct TCallSearchParams
{
    QString ServiceClass = QStringLiteral("T"); // T telephony, I internet
    QDateTime PeriodFrom, PeriodTo;             // calls with From <= call_dt < To; a null end is open
    // Time-of-day window; a window whose start is after its end runs over midnight. Both null: none.
    QTime TimeOfDayFrom, TimeOfDayTo;
    qint64 CallLengthFrom = 0, CallLengthTo = 0; // value window in seconds (0: not set)
    QList<qint64> SourceIds;
    QStringList CallTypes;                       // one-letter codes
    QList<qint64> PhoneCodeIds, ServiceIds;
    qint64 ClientId = 0;                         // the services of this client (0: any)
    QStringList Phones, Wires;                   // masks; "*" and "?" are wildcards
    // Masks of what the source told of a rated call: the switch's incoming and outgoing line, the
    // hardware address and the flags. Waiting and unknown records carry none of them, so a mask
    // given leaves those out.
    QStringList ExtIn, ExtOut, HWA, Flags;
    bool NotPhones = false;                      // exclude the numbers instead of requiring them
    bool UseBillingCalls = true, UseTransitCalls = false, UseUnknownCalls = false;
    // One row per kind, service, currency and reason, and per source, number, call type, hardware
    // address and flags when those are searched, with the number of calls; durations and costs summed.
    bool GroupResult = false;
    // The columns to fill, by name (what the grid shows and its totals, charts and sort use);
    // empty: every column. The worked-out columns left out stay empty and are listed in the
    // result's Unfilled, so that showing one later runs the search again with it.
    QStringList Columns;
    bool Wants(const QString &AColumn) const { return Columns.isEmpty() || Columns.contains(AColumn); }

    void Clear() { *this = TCallSearchParams(); }
};

// A statement with its binds, positional (:1, :2, ...).
struct TCallQuery
{
    QString Sql;
    QVariantList Binds;
};

class TCallSearch
{
public:
    TCallSearch() = delete;

    // The columns of a result, in the order the grid shows them; readers find them by name
    // (TCallColumns). Beside the record's own fields: its date and time of day, its time cut to
    // 10 and 30 minutes, an hour, a day and a week (hidden at first), the line and the resource
    // of each CDR line split at the "ext_delimiter" parameter, the cost of the whole duration
    // (duration x cost / rounded duration), and of its service the client's code, the contract,
    // the service group and type and the client's groups (read for the services loaded only), and
    // the name of the file the record came in.
    // A grouped result has one more column, "calls_count". Internet records (AServiceClass "I")
    // have beside them the time the source collected each record ("duration", seconds) and its
    // speed in Kbit/s ("speed", none for a record collected in no time).
    static QList<TStatColumn> Columns(bool AGrouped = false, const QString &AServiceClass = QStringLiteral("T"));
    // The columns shown before the user picks any (those not hidden at first).
    static QStringList ShownAtFirst(bool AGrouped = false, const QString &AServiceClass = QStringLiteral("T"));
    // The worked-out columns: filled only when the parameters ask for them (Columns).
    static const QStringList &CalculatedColumns();
    // The names of the columns a grouped search of the parameters fills (the others stay empty).
    static QStringList GroupedColumns(const TCallSearchParams &AParams);
    // The query of the parameters; none of the three tables chosen means the rated calls.
    static TCallQuery BuildQuery(const TCallSearchParams &AParams);
    // Loads the records into ATable (appended when AAppend and the search is not grouped, a record already there by its kind,
    // call_dt and id is not added twice, but read again when AReread or when this search fills columns the table left
    // unfilled); the number added. Room grows with what comes.
    static qint64 Load(TbuDBConnection *ADB, const TCallSearchParams &AParams, TStatTable &ATable,
                       bool AAppend = false, bool AReread = false);
    // Whether a search of the parameters, appended, keeps the rows of the table (a plain search
    // of the same columns does).
    static bool Appends(const TStatTable &ATable, const TCallSearchParams &AParams);
    // Runs every search whose rows the table holds (appended one after another) again with the
    // columns, each of their records read again: the columns are filled on all the rows, not
    // only on the last search's. The table changes only when all of them ran.
    static void Refill(TbuDBConnection *ADB, const QList<TCallSearchParams> &ASearches, const QStringList &AColumns,
                       TStatTable &ATable);

    // A text of masks split into items: by lines, commas and semicolons, blanks dropped.
    static QStringList SplitMasks(const QString &AText);
    // A mask as a LIKE pattern ("*" -> "%", "?" -> "_", the LIKE characters themselves escaped).
    static QString LikePattern(const QString &AMask);

    // The parts of a CDR line: 1 the line or trunk before the first delimiter (the whole text
    // without one), 2 the resource after it (empty without one); other parts are empty.
    static QString ExtPart(const QString &AText, const QString &ADelimiter, int APart);
    // The delimiter of a line and its resource: the "ext_delimiter" parameter, its type's default
    // when it has no value, ":" when that is empty.
    static QString ExtDelimiter(TbuDBConnection *ADB);
    // A time cut down to a multiple of AMinutes within its day, or of ADays counted from the
    // date origin 30.12.1899 (so weeks start on a Saturday).
    static QDateTime RoundTime(const QDateTime &ADt, int AMinutes, int ADays = 0);

    // The services of the client with the code or name given (exact code first, else names
    // containing the text); ClientId 0 when none is found.
    struct TClientPick
    {
        qint64 ClientId = 0;
        QString Name;
    };
    static TClientPick FindClient(TbuDBConnection *ADB, const QString &AText);

    // The sources and call types of a class, by name, for the selectors (Id: source_id or the
    // call type's letter).
    struct TChoice
    {
        QString Id, Name;
    };
    static QList<TChoice> Sources(TbuDBConnection *ADB, const QString &AServiceClass);
    static QList<TChoice> CallTypes(TbuDBConnection *ADB, const QString &AServiceClass);
    // The name of a destination code; empty when there is none with the id.
    static QString PhoneCodeName(TbuDBConnection *ADB, qint64 APhoneCodeId);

    // Sends rated calls (by call_dt and id) to the next REBILL and unknown records to the next
    // UNKNOWN run of their class, as one unit of work; a record already marked stays marked once.
    // The number of records newly marked.
    static qint64 MarkForRebill(TbuDBConnection *ADB, const QList<QPair<QDateTime, qint64>> &ACalls);
    static qint64 MarkUnknowns(TbuDBConnection *ADB, const QString &AServiceClass, const QList<qint64> &AUnknownIds);
};

// Where the columns the pages read are in a result, found by name (-1: the result has none).
struct TCallColumns
{
    explicit TCallColumns(const TStatTable &ATable);
    int Kind, CallDt, CallId, Source, Wire, Phone, CallType, Value, RatedValue, Cost, Currency, Zone, Client, Service,
        Reason, ExtIn, ExtOut, Hwa, Flags, Duration, Speed, CallsCount;
};
