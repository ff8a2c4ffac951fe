#pragma once
// The search of flow records: the flow files of a period, and for each the collector's search
// run on the database host (bvx_netflow.search) with the filter expression and the period as Unix
// times; its lines are read back in pieces and turned into records as they come, so that a large
// output never sits whole in the program's memory.

#include "statistics/data/flow_filter.h"
#include "statistics/data/flow_records.h"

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

struct TFlowSearchResult
{
    std::vector<TFlowRecord> Records;
    QStringList Unreadable; // names of the files whose search failed twice
    TFlowReadStats Stats;
};

class TFlowSearch
{
public:
    TFlowSearch() = delete;

    // Lines read back per round trip.
    static constexpr int FetchPiece = 20000;

    static QList<TFlowFile> Files(TbuDBConnection *ADB, const TFlowSearchParams &AParams);
    // The typed filters are checked first (nothing runs for a hostile or unreadable one); then
    // each file is searched. AProgress gets the file's name, its number and the count before each
    // file, and may raise to stop; records read so far stay in AResult.
    static void Run(TbuDBConnection *ADB, const TFlowSearchParams &AParams, TFlowSearchResult &AResult,
                    const std::function<void(const QString &, int, int)> &AProgress = {});
    // The lines kept by the last search, in pieces of FetchPiece lines (each line followed by a
    // line feed); the count of lines.
    static qint64 FetchLines(TbuDBConnection *ADB, const std::function<void(QByteArray &)> &APiece);
    // The expression the collector gets, after the check of the typed texts.
    static QString Expression(const TFlowFilterInputs &AFilters);
};
