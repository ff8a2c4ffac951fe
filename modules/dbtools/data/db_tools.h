#pragma once
// The database tools of the billing program, as the screens use them: the event log search and
// its debug references, the server log files read through the database, the logged tables and
// the change history, the locks and blocking sessions, and the segment usage snapshots. Every
// value reaches the database as a bound value; the server routines check the rights.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

class TbuDBConnection;

// ---- Event log -------------------------------------------------------------------------------

struct TEventRow
{
    qint64 Id = 0, SessionId = 0, Sid = 0, TypeId = 0, PersonId = 0, CompanyId = 0;
    QDateTime Dt;
    QString Level, Module, TypeDescr, PersonName, Description, Company;
};

struct TEventFilter
{
    QDateTime From, To;
    QString Level;     // empty: every level
    qint64 TypeId = 0; // 0: every type
    QString Text;      // search mask over description and module; empty: no filter
};

// The event levels (code, name) in their order.
QList<QPair<QString, QString>> EventLevels();
// The event types (id, description) by description.
QList<QPair<qint64, QString>> EventTypes(TbuDBConnection *ADB);
QList<TEventRow> FindEvents(TbuDBConnection *ADB, const TEventFilter &AFilter);
// The error-logging switch: 0 not offered (no right), 1 on, 2 off.
int AseTriggerStatus(TbuDBConnection *ADB);
// Turns it on or off and writes the change into the event log, committed.
void SwitchAseTrigger(TbuDBConnection *ADB, bool AEnable);

// The debug reference of an event text: the text between the first "[#" and the next "]" when it
// is at least two characters of digits, "-" and "_". Start and Stop frame "#" plus the reference.
struct TDebugRef
{
    QString Ref;
    int Start = -1, Stop = -1;
    bool IsValid() const { return !Ref.isEmpty(); }
};
TDebugRef FindDebugRef(const QString &AText);

// ---- Server log ------------------------------------------------------------------------------

// The line counts the viewer offers; the server accepts only these.
const QList<int> &LogLineCounts();
// The day prefix of the billing log's lines: "ddmm_", with the time "hhnnss" when ATime is set,
// shortened by its trailing "00" pairs (10:00 gives "10", 10:30 "1030", 10:00:05 "100005").
QString LogDayPrefix(const QDateTime &ADate, bool ATime);
// The billing server's log folder; raises when it is not configured.
QString LoggerPath(TbuDBConnection *ADB);
// The last ALines lines of a log file (empty: the billing log) filtered by the day prefix
// (billing log only) and the search text (blank: none). Bytes as the server sent them.
QByteArray ReadServerLog(TbuDBConnection *ADB, const QString &AFile, int ALines, const QString &ADayPrefix,
                         const QString &AGrep);
// The last ALines lines of a log file, read from its end.
QByteArray TailServerLog(TbuDBConnection *ADB, const QString &AFile, int ALines);
// The billing log's lines of a debug reference.
QByteArray GrepDebugRef(TbuDBConnection *ADB, const QString &ARef);
// "\n" line ends as "\r\n" (lines that have one already are kept).
QByteArray ToCrLf(const QByteArray &AText);
// The bytes as UTF-8; empty when they are not valid UTF-8.
QString DecodeUtf8Strict(const QByteArray &AText);

// ---- Logged tables and change history --------------------------------------------------------

struct TLgTable
{
    QString Owner, TableName, PkName, PkFields, SpFields, Comments;
    bool IsCpt = false, CanLog = false;
    qint64 InLgCnt = 0, ColsCnt = 0;
};
struct TLgColumn
{
    QString Name, Comments;
};
enum class TLgStatus { None, Partly, Fully };
QString LgStatusText(TLgStatus AStatus); // "Нет", "Частично", "Полностью"
// The status of a table from the number of its logged columns: fully logged when every column
// outside its key and stamp columns is (a name in both lists counts once).
TLgStatus LgTableStatus(const TLgTable &ATable, int ALogged);
// The names of a comma-separated list (upper-cased, blanks dropped).
QStringList LgNames(const QString &AList);

QList<TLgTable> LgTables(TbuDBConnection *ADB);
QList<TLgColumn> LgTableColumns(TbuDBConnection *ADB, const QString &ATable);
// The logged columns by table.
QMap<QString, QSet<QString>> LgTableFields(TbuDBConnection *ADB);
// Writes the logged columns of the given tables (each the whole set) and rebuilds the triggers,
// as one unit of work: a refusal leaves nothing written.
void SaveLgTableFields(TbuDBConnection *ADB, const QMap<QString, QSet<QString>> &ATables);

// The logged (table, column) names in the history, by table and column.
QList<QPair<QString, QString>> LgHistoryTables(TbuDBConnection *ADB);
struct TLgHistoryRow
{
    QString TableName, PkIds, TableFieldName, Person, FieldName, PreValue, NewValue, Client, Remark;
    qint64 SessionId = 0, PersonalId = 0;
    QDateTime DateChange;
};
// Changes from ABegin to AEnd (both days whole) of a table (every column) or of one column,
// whose old value contains AValue (blank: any).
QList<TLgHistoryRow> FindLgHistory(TbuDBConnection *ADB, const QDate &ABegin, const QDate &AEnd,
                                   const QString &ATable, const QString &AField, const QString &AValue);

// ---- Locks and sessions ----------------------------------------------------------------------

struct TDbLock
{
    qint64 Sid = 0, Serial = 0, Seq = 0, Block = 0, WaitSid = 0;
    QString UserName, Machine, Module, Action, Type, Id1, ObjectName, LMode, Request, SqlText;
};
struct TDbBlockPair
{
    qint64 SidBlocker = 0, SerialBlocker = 0, SidBlocked = 0, SerialBlocked = 0;
    QString Blocker, MachineBlocker, ModuleBlocker, ActionBlocker, SqlBlocker;
    QString Blocked, MachineBlocked, ModuleBlocked, ActionBlocked, RequestBlocked, ObjectBlocked, SqlBlocked;
};
struct TDbSession
{
    qint64 Sid = 0, Serial = 0, SessionId = 0;
    QString Type, Status, UserName, Machine, Program, Query;
    QDateTime LogonTime;
};
// A statement of the SQL statistics; the counters are empty (-1) where the server keeps none.
struct TSqlStatRow
{
    qint64 Sid = 0, Serial = 0;
    qint64 Executions = -1, RowsProcessed = -1, BufferGets = -1, DiskReads = -1;
    QString Status, SqlId, SqlText, Command, ElapsedMs, ParsingUser, Module;
    QDateTime FirstLoadTime;
};
QList<TDbLock> DbLocks(TbuDBConnection *ADB);
// The sessions' statements with their statistics; only those an active session runs now when
// AActiveOnly.
QList<TSqlStatRow> SqlStatistics(TbuDBConnection *ADB, bool AActiveOnly);
// The server process of the connection's own session.
qint64 OwnBackendPid(TbuDBConnection *ADB);
QList<TDbBlockPair> DbBlockPairs(TbuDBConnection *ADB);
// The server's sessions (the administrator's sessions routine); only user sessions that run a
// statement when AActiveOnly.
QList<TDbSession> DbSessions(TbuDBConnection *ADB, bool AActiveOnly);
// Ends a session (its server process and its start, so that a new process with the same number
// is never hit) after the server checks the right; the server's answer ("Сеанс завершён" when it
// ended, else why not).
QString StopDbSession(TbuDBConnection *ADB, qint64 ASid, qint64 ASerial);
// Whether the server gives the login the right (the verb's letter) on the object.
bool DbRightAllowed(TbuDBConnection *ADB, const QString &AObjCode, QChar AVerb);
// The lock of the pair's blocker in the list (-1: it no longer holds one).
int FindBlockerLock(const QList<TDbLock> &ALocks, const TDbBlockPair &APair);

// ---- Segment usage ---------------------------------------------------------------------------

struct TSegmentRow
{
    QDateTime InsertDate;
    QString TsName, TName, TComments;
    double TUsage = 0, TsUsage = 0, Pct = 0, TsSpace = 0, PctAll = 0;
};
// Whether the user may see the snapshots and there is one.
bool SegmentUsageEnabled(TbuDBConnection *ADB);
// The latest snapshot within the period (null ends: open).
QList<TSegmentRow> SegmentUsageLatest(TbuDBConnection *ADB, const QDateTime &AFrom, const QDateTime &ATo);
enum class TSegmentNode : char { Table = 'T', TableSpace = 'S', TableGroup = 'G', All = 'A' };
QList<QPair<QDateTime, double>> SegmentUsageHistory(TbuDBConnection *ADB, TSegmentNode AKind, const QString &ATs,
                                                    const QString &ATable, const QDateTime &AFrom,
                                                    const QDateTime &ATo);
// The totals of a set of rows: usage summed; the tablespace's usage and size counted once per
// tablespace (its first row) unless AOneTs, when the set is one tablespace's group and the first
// row gives them; the percentages recomputed from the totals, or summed when a divisor is 0.
struct TSegmentTotals
{
    double TUsage = 0, TsUsage = 0, Pct = 0, TsSpace = 0, PctAll = 0;
};
TSegmentTotals SegmentTotals(const QList<TSegmentRow> &ARows, bool AOneTs);
// The vertical range of a chart: the smallest value truncated to the largest rounded, raised by
// at least 1 when the largest exceeds it or the two are equal.
QPair<double, double> SegmentAxisRange(const QList<double> &AValues);
