#pragma once
// The administrator's server tools: the host's processes and the database sessions, the
// allowed host commands, sequence alignment and the import tables. The server stops
// sessions and backends itself (never a kill of a backend) and refuses its own processes;
// what it answers for each one is the truth shown to the user.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class TbuDBConnection;
class TbuDatabase;

// ---- processes of the host

struct TProcessRow
{
    qint64 Pid = 0, PPid = 0;
    QString User, State, Command;
    qint64 Elapsed = -1; // seconds; -1 when the text did not parse
    qint64 SessionId = 0, PersonalId = 0, ApplicationId = 0;
    QString OsUser, Program, PersonName, AppName;
};

// The elapsed form of ps: [[dd-]hh:]mm:ss. False when the text is not of that form or a part
// is out of range (hours >= 24, minutes or seconds >= 60).
bool ParseElapsed(const QString &AText, qint64 &ASeconds);
// "d-hh:nn:ss" from one day on, "hh:nn:ss" below; empty for -1.
QString FormatElapsed(qint64 ASeconds);
// The lines of "ps -eo pid,ppid,user,etime,s,args" after the header.
QList<TProcessRow> ParseProcessList(const QString &AText);
// Whether a process is stopped forced whatever the user chose.
inline bool AlwaysForced(const TProcessRow &ARow) { return ARow.Command.contains(QLatin1String("./mgate")); }

struct TStopResult
{
    qint64 Pid = 0;
    QString Result;
};

// ---- sessions of the server

struct TServerSession
{
    qint64 Spid = 0, Audsid = 0;
    QString Type, Status, UserName, OsUser, Machine, Program, Module, Action;
    QDateTime LogonTime;
    qint64 SessionId = 0, PersonalId = 0, ApplicationId = 0;
    QString ApplicationVer, ForeignIp, LocalIp;
    QString PersonName, AppName;
};

struct TSessionHistoryRow
{
    qint64 SessionId = 0, Pid = 0;
    QDateTime BeginDt, EndDt;
    QString PersonName, AppName, AppVer, Login, OsUser, Machine, Program, ForeignIp, LocalIp;
};

// ---- the command console

// One styled run of the processed output.
struct TAttrItem
{
    int Start = 0, Length = 0;
    bool Bold = false, Underline = false;
};

// Drops control characters and turns backspace overstrike into bold ("X\bX") and underlined
// ("_\bX") runs; adjacent characters of one style make one run.
QString ProcessOverstrike(const QString &AInput, QList<TAttrItem> &AItems);
// Moves the command to the top of the history (ASelected: the index chosen in the list, -1
// none), adding it when it is new.
void PushHistory(QStringList &AHistory, const QString &ACommand, int ASelected = -1);
inline constexpr int kMaxHistory = 100;
// The server cuts a command's output at this many bytes.
inline constexpr qint64 kCommandOutputLimit = 16777216;
// The output's bytes as text in the chosen code page ("as-is": the system's CP1251).
QString DecodeOutput(const QByteArray &AData, const QString &ACodePage);
// A gzip stream unpacked; throws on damaged data.
QByteArray GunzipBytes(const QByteArray &AData);

// ---- sequences

struct TSequencePair
{
    QString Table, Column, Sequence;
};

struct TSequenceState
{
    qint64 Next = 0, Max = 0;
    bool NeedsAlign = false;
    QString Error;
};

// Every (table, key column, sequence) of the metadata: containers with a table, fields with a
// column and a sequence name.
QList<TSequencePair> SequencePairs(const TbuDatabase *ADatabase);

// ---- import tables

inline constexpr char16_t kImportPrefix[] = u"tmp_mgr_";

// The import table a file's name chooses: the longest container name contained in
// "tmp_mgr_" + the file's base name (case ignored), the first of equally long ones; empty
// when none is.
QString MatchImportTable(const QStringList &ATables, const QString &AFileName);
// A target column's file column: its name without the "import_" prefix.
QString ImportSourceName(const QString &AColumn);

struct TTableImportColumn
{
    QString Name;
    QChar Type; // S text, N number, I integer, C one character, D date and time
};

// One of the rows' values parsed from the file: empty text is null.
struct TImportData
{
    QStringList Columns;           // target columns
    QList<QStringList> Rows;       // values in the order of Columns, null as a null QString
};

// A CSV text (separator ';' or ',', chosen by the header; quotes as RFC 4180) as header + rows.
bool ParseCsv(const QString &AText, QStringList &AHeader, QList<QStringList> &ARows, QString *AError = nullptr);

class TServerTools
{
public:
    TServerTools() = delete;

    static QByteArray ProcessList(TbuDBConnection *ADB);
    static QList<TStopResult> StopProcesses(TbuDBConnection *ADB, const QList<qint64> &APids, bool AForced);
    static QList<TServerSession> Sessions(TbuDBConnection *ADB);
    static QString StopSession(TbuDBConnection *ADB, qint64 APid, qint64 AAudsid, bool AForced);
    static QList<TSessionHistoryRow> SessionHistory(TbuDBConnection *ADB, bool AOnlyActive, const QDateTime &AFrom,
                                                    const QDateTime &ATo, qint64 AApplicationId, qint64 APersonalId);
    // An allowed host command with its arguments; the output as the server gives it.
    static QByteArray RunCommand(TbuDBConnection *ADB, const QString &ACommand, const QStringList &AArgs, bool AGzip);
    static bool Allowed(TbuDBConnection *ADB, const QString &AObjCode, QChar AVerb);
    static qint64 OwnSessionId(TbuDBConnection *ADB);
    static qint64 OwnPid(TbuDBConnection *ADB);
    // (id, name) of the applications and of the staff, for the history's filters.
    static QList<QPair<qint64, QString>> Applications(TbuDBConnection *ADB);
    static QList<QPair<qint64, QString>> Staff(TbuDBConnection *ADB);

    static TSequenceState SequenceState(TbuDBConnection *ADB, const TSequencePair &APair);
    // Moves the sequence past the largest key and commits that alone; the next value.
    static qint64 AlignSequence(TbuDBConnection *ADB, const TSequencePair &APair);

    // The import in one transaction: the table created first when asked (ACreate non-empty),
    // emptied first when asked, the rows added by COPY, encoded ABatch rows at a time. The rows
    // the server added; a refused value fails the whole import, its error naming the row.
    static qint64 ImportRows(TbuDBConnection *ADB, const QString &ATable, const QList<TTableImportColumn> &ACreate,
                             bool ADeleteFirst, const TImportData &AData, int ABatch = 50000);
};
