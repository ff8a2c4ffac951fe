#pragma once
// NetFlow records as the collector's search prints them: one flow per line, 13 fields separated
// by "|" (start and end as Unix seconds in UTC, router, sender, receiver, sender and receiver
// interface, sender and receiver autonomous system, protocol, sender and receiver port, bytes).
// The reader takes an output buffer as it comes, cuts it into lines in place and turns each line
// into a record; times are shown in the database server's own zone, by its rules at that instant.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <cstdint>
#include <vector>

// The list of an address editor: the text and the added items, split at ",", trimmed, without
// empty items and repeats (compared without regard to case), in first-occurrence order.
QString DelimitedIPList(const QString &AText, const QString &AAddItems = QString());

// A time rounded down to a step of seconds, counted from 30.12.1899 as the grid's rounded times
// are (so weeks begin on Saturdays).
QDateTime FlowRoundTime(const QDateTime &ADt, qint64 AStepSecs);

// Kinds of flow file read: processed, unknown, ignored.
enum TFlowFileKind : char { ffkProcessed = 'C', ffkUnknown = 'U', ffkIgnored = 'I' };

// The name read for a file of the kind: unknown files end in ".flu", ignored ones in ".fli";
// AAddExt (e.g. ".gz") is appended for the second attempt.
QString FlowFileName(const QString &AName, TFlowFileKind AKind, const QString &AAddExt = QString());

// The first typed filter text holding a character that a command line of the host interprets,
// as "field: text", or empty. Such a text stops the search before anything runs.
QString HostileFilterText(const QList<QPair<QString, QString>> &ACaptionsAndTexts);

struct TFlowRecord
{
    QDateTime BegDt, EndDt;
    QByteArray RouteIp;
    uint32_t SouIp = 0, DestIp = 0;
    bool SouIpSet = false, DestIpSet = false;
    int32_t SouIntf = 0, DestIntf = 0, SouAs = 0, DestAs = 0, Protocol = 0;
    QByteArray SouPort, DestPort;
    int64_t Qty = 0;
    char Tp = ffkProcessed;
    qint64 FileId = 0;
    QString FileName;
    QString ErrMsg;
};

struct TFlowReadOptions
{
    TFlowFileKind Kind = ffkProcessed;
    qint64 FileId = 0;
    QString FileName;
    bool FilterByTime = true;
    bool UseLastDt = false; // keep a line by its end time, else by its start
    qint64 FileStart = 0;   // Unix seconds; 0: open
    qint64 FileStop = 0;
    QTimeZone Zone = QTimeZone::utc();
};

struct TFlowReadStats
{
    qint64 Lines = 0;      // complete lines seen
    qint64 ShortLines = 0; // lines of fewer than 13 fields, skipped
    qint64 Dropped = 0;    // outside the file's time
    qint64 Added = 0;
};

class TSimpleParser;

// Reads the complete lines of a chunk of output; the bytes after the last line feed are left
// for the next chunk (returned as the count consumed). The buffer is changed in place.
class TFlowOutputReader
{
public:
    explicit TFlowOutputReader(const TFlowReadOptions &AOptions);
    ~TFlowOutputReader();

    // Lines of AData[0..ALen) up to its last LF; appends records to ARecords.
    qsizetype Feed(char *AData, qsizetype ALen, std::vector<TFlowRecord> &ARecords);
    // A whole output: the text after the last line feed is not read.
    void ReadAll(QByteArray &AOutput, std::vector<TFlowRecord> &ARecords);
    const TFlowReadStats &Stats() const { return m_stats; }

    // Seconds since the epoch as wall time of the zone. Wall times are held as UTC-based date-times, so
    // that reading them never consults the program's own zone (which costs a file look-up each).
    static QDateTime FromUnix(qint64 ASecs, const QTimeZone &AZone);
    // Wall time of the zone as seconds since the epoch.
    static qint64 ToUnix(const QDateTime &AWall, const QTimeZone &AZone);

private:
    void ReadLine(char *ALine, std::vector<TFlowRecord> &ARecords);
    // FromUnix with the zone's offset kept per quarter of an hour (zones change their offset
    // only on such bounds), so that a large output does not ask the zone rules for every time.
    QDateTime Wall(qint64 ASecs);
    qint64 m_block = INT64_MIN;
    int m_offset = 0;

    TFlowReadOptions m_opt;
    TFlowReadStats m_stats;
    TSimpleParser *m_parser;
};
