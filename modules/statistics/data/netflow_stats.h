#pragma once
// NetFlow summaries: the volumes that the server summed per resource and hour, day or month, by
// address (stat_nf*) or by service (stat_nf_srv*). The resources reported are those of the period
// that pass the chosen sources, resources and address bounds; they are picked inside the same
// statement, so that nothing is left behind in the session. Address bounds are read as IPv4
// addresses in full and go as binds; a bound that is no address is left out.

#include "statistics/data/call_search.h"
#include "statistics/data/stat_table.h"

#include <QDateTime>
#include <QList>
#include <QString>

class TbuDBConnection;

enum TStatNetflowMode { snmHours = 0, snmDays = 1, snmMonths = 2 };

struct TNetflowParams
{
    TStatNetflowMode Mode = snmHours;
    bool ByService = false;           // "услуге": protocol and port; else by address
    QDateTime PeriodFrom, PeriodTo;   // as set; Bounds() gives what is read
    QList<qint64> SourceIds, WireIds; // empty: all
    QString FromIP, ToIP;             // as typed
};

class TNetflowStats
{
public:
    TNetflowStats() = delete;

    // The summary table of the mode and kind.
    static QString Table(const TNetflowParams &AParams);
    // The half-open range read: hours from the start's hour to the end of the end's hour, days
    // from the start's day to the end of the end's day, months from the start's month to the end
    // of the end's month.
    static QPair<QDateTime, QDateTime> Bounds(const TNetflowParams &AParams);
    // An IPv4 address in dotted form, four parts 0..255 of at most three digits and nothing
    // else; the normalised text, or empty.
    static QString ParseIPv4(const QString &AText);

    static QList<TStatColumn> Columns(bool AByService);
    static TCallQuery BuildQuery(const TNetflowParams &AParams);
    static TStatTable Load(TbuDBConnection *ADB, const TNetflowParams &AParams);

    // Template text of the parameters (key=value lines) and back. Keys are read without regard to
    // case; a missing key reads as empty; an item of "Sources" or "Wires" that is no whole number
    // throws std::runtime_error (whether a source exists is the page's to check).
    static QString TemplateText(const TNetflowParams &AParams);
    static TNetflowParams FromTemplate(const QString &AText);
    // The condition the resources selector adds for the sources checked (empty: all of them).
    static QString WirePickerCondition(const QList<qint64> &ASourceIds);
};
