#pragma once
// The search of flow records: the flow files of a period, and for each the collector's search
// run on the database host (bvx_netflow.search) with the filter expression and the period as Unix
// times; its lines are read back in pieces and turned into records as they come, so that a large
// output never sits whole in the program's memory.

#include "statistics/data/flow_filter.h"
#include "statistics/data/flow_records.h"
#include "statistics/data/stat_table.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TbuDBConnection;

struct TFlowFile
{
    qint64 FileId = 0;
    QString FileName;
    qint64 SourceId = 0;
    QString CollectorIp;
    QDateTime BegDt, EndDt;
    // Of a list restricted by RADIUS sessions: the sessions' addresses of each side and the
    // span of the sessions (else empty).
    QString SrcIp, DstIp;
    QDateTime StartDt, StopDt;
};

struct TFlowSearchParams
{
    QDateTime From, To;
    TFlowFileKind Kind = ffkProcessed;
    QList<qint64> SourceIds, FileIds; // empty: all
    bool Aggregate = true;            // "CALC", else "SHOW"
    bool DontFilterByTime = false;
    TFlowFilterInputs Filters;
    // Closed RADIUS sessions (keys) and logins of each side: only the files they overlap are
    // read, each for the sessions' own addresses and span.
    QList<qint64> SenderSessions, ReceiverSessions;
    QString SenderLogin, ReceiverLogin;
    bool BySessions() const;
};

// A NetFlow source of the sources dropdown.
struct TFlowSource
{
    qint64 Id = 0;
    QString Code, Name;
    QString Text() const { return Name.isEmpty() ? Code : Code + QLatin1Char(' ') + Name; }
};

// What a search template keeps of the page: the period, the file kind, the sources and the typed
// filters (chosen files, logins and sessions are not kept).
struct TFlowTemplate
{
    int PeriodType = -13; // -13: the two dates; -1..-12: that month of the year; positive: a preset
    QDateTime From, To;
    bool HasKind = false;
    TFlowFileKind Kind = ffkUnknown;
    QList<qint64> SourceIds;
    TFlowFilterInputs Filters;
    bool Aggregate = false;
};

struct TFlowSearchResult
{
    std::vector<TFlowRecord> Records;
    QStringList Unreadable;       // names of the files whose search failed twice
    QStringList UnreadableErrors; // the server's reason for each of them
    TFlowReadStats Stats;
};

class TFlowSearch
{
public:
    TFlowSearch() = delete;

    // Lines read back per round trip.
    static constexpr int FetchPiece = 20000;

    static QList<TFlowFile> Files(TbuDBConnection *ADB, const TFlowSearchParams &AParams);
    // The sources of protocol 'N', by name.
    static QList<TFlowSource> Sources(TbuDBConnection *ADB);
    // The files of the file picker: those of the sources (empty: all) that overlap the period,
    // of any kind.
    static QList<TFlowFile> PickableFiles(TbuDBConnection *ADB, const QDateTime &AFrom, const QDateTime &ATo,
                                          const QList<qint64> &ASourceIds);
    // The typed filters are checked first (nothing runs for a hostile or unreadable one); then
    // each file is searched. AProgress gets the file's name, its number and the count before each
    // file, and may raise to stop; records read so far stay in AResult.
    // APiece gets the count of records after each piece read back (and may raise to stop).
    static void Run(TbuDBConnection *ADB, const TFlowSearchParams &AParams, TFlowSearchResult &AResult,
                    const std::function<void(const QString &, int, int)> &AProgress = {},
                    const std::function<void(qint64)> &APiece = {});
    // The lines kept by the last search, in pieces of FetchPiece lines (each line followed by a
    // line feed); the count of lines.
    static qint64 FetchLines(TbuDBConnection *ADB, const std::function<void(QByteArray &)> &APiece);
    // The expression the collector gets, after the check of the typed texts.
    static QString Expression(const TFlowFilterInputs &AFilters);

    // Search templates: the name=value lines ("Period.Type", "Period.From", "Period.To", "Type",
    // "Sources", "Sender.IP", "Sender.Intf", "Sender.AS", "Dest.IP", "Dest.Intf", "Dest.AS",
    // "Protocol", "Aggregate" only when aggregating) and back. A listed source that AKnownSources
    // lacks raises "Источник с кодом %s не найден."; a missing "Type" leaves HasKind false.
    static QString TemplateText(const TFlowTemplate &ATemplate);
    static TFlowTemplate FromTemplate(const QString &AText, const QList<qint64> &AKnownSources);
    // The readable description: period, kind, sources, the lists and fields given, aggregation.
    static QString TemplateDescription(const TFlowTemplate &ATemplate, const QString &ASourcesSummary);

    // The records as the chart and the cube read them: times, addresses, protocol, ports, bytes.
    static TStatTable AsStatTable(const std::vector<TFlowRecord> &ARecords);
};

// The keyword and the description of an Internet protocol number (0 to 100; empty otherwise).
QString InetProtoName(int AProto);
QString InetProtoRemark(int AProto);
