#pragma once
// Background tasks and the calendar in the database: the task list and one task with its
// schedule, parameters, log and mails; the card's save (task, schedule and the parameter row of
// its type in one unit, planned by the database); the task actions; the day groups and the
// special days of a year. Each write is its own committed unit unless the caller holds a
// transaction, which it then joins.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class TbuDBConnection;

struct TTaskRow
{
    qint64 Id = 0;
    QString Name, Remark, QueueType, QueueTypeName, State, StateName, Msg;
    bool IsDebug = false, IsEnabled = true;
    qint32 Priority = 0, Seq = 0;
    QDateTime QueueDt, ProcessDt;
    // The session processing the task while it lives; 0 when none.
    qint64 Audsid = 0;
};

struct TTaskSchedule
{
    QDateTime StartDt, StopDt;
    QString Period;     // a code of Periods(), empty for none
    qint64 DayGroupId = 0;
};

struct TTaskReportParams
{
    qint64 ReportId = 0;
    QString ReportParams, ExportFilterName, FileName, Sender, MailList, CopyList, Subject, Message;
};

// A listing task: the call listing of a service group for a period, mailed as a PDF.
struct TTaskListingParams
{
    qint64 GroupId = 0;
    QDate From, To;
    // Letters of the call types; empty for all.
    QString CallTypes, ListType;
    QString FileName, Sender, MailList, CopyList, Subject, Message;
};

struct TTaskLogRow
{
    qint32 Seq = 0;
    QDateTime LogDt;
    QString Msg;
};

struct TTaskMailRow
{
    qint64 MailId = 0;
    qint32 Seq = 0;
    QDateTime CreateDt, ProcessDt;
    QString Sender, MailList, CopyList, Subject, State, Msg;
};

struct TTaskRef
{
    QString Code; // or the id as text
    QString Name;
};

struct TDayGroup
{
    qint64 Id = 0;
    QString Name;
    int Weekdays = 0; // bit 0 Sunday, 1..5 Monday to Friday, 6 Saturday
    int Color = 0;    // 0x00BBGGRR, 0 none
};

struct TSpecialDay
{
    QDate Day;
    qint64 DayGroupId = 0;
    QString Name;
};

// The task card's input.
struct TTaskInput
{
    QString Name, Remark, QueueType;
    bool IsDebug = false, IsEnabled = true;
    QList<TTaskSchedule> Schedule;
    // The parameter row of the type; none keeps what is stored.
    std::optional<TTaskReportParams> Report;
    std::optional<QString> ScriptName;
    std::optional<TTaskListingParams> Listing;
};

// The weekday bit of a date: Sunday bit 0, Monday bit 1 ... Saturday bit 6.
int WeekdayBit(const QDate &Day);

class TTaskRoutines
{
public:
    static QList<TTaskRow> Tasks(TbuDBConnection *DB);
    static std::optional<TTaskRow> Task(TbuDBConnection *DB, qint64 Id);
    static QList<TTaskSchedule> Schedule(TbuDBConnection *DB, qint64 Id);
    static std::optional<TTaskReportParams> ReportParams(TbuDBConnection *DB, qint64 Id);
    static std::optional<QString> ScriptName(TbuDBConnection *DB, qint64 Id);
    static std::optional<TTaskListingParams> ListingParams(TbuDBConnection *DB, qint64 Id);
    // The listing types (code, name) and the call types (letter, names of its classes).
    static QList<TTaskRef> ListTypes(TbuDBConnection *DB);
    static QList<TTaskRef> CallTypes(TbuDBConnection *DB);
    // Client, contract and group of a service group; empty when there is none.
    static QString ServiceGroupName(TbuDBConnection *DB, qint64 Id);
    static QList<TTaskLogRow> Log(TbuDBConnection *DB, qint64 Id);
    static QList<TTaskMailRow> Mails(TbuDBConnection *DB, qint64 Id);

    static QList<TTaskRef> Types(TbuDBConnection *DB);
    static QList<TTaskRef> Periods(TbuDBConnection *DB);
    // The procedures script tasks may run.
    static QList<TTaskRef> ScriptRoutines(TbuDBConnection *DB);
    // The report templates linked to report tasks, by name; the stored one is added when it is
    // no longer linked.
    static QList<TTaskRef> Reports(TbuDBConnection *DB, qint64 StoredReportId = 0);

    // The card's save; returns the task's id. Throws the database's refusal.
    static qint64 Save(TbuDBConnection *DB, qint64 Id, const TTaskInput &Input);
    // "update_task", "start_task", "stop_task", "force_exec_task" or "delete_task".
    static void Call(TbuDBConnection *DB, const QString &Procedure, qint64 Id);

    static QList<TDayGroup> DayGroups(TbuDBConnection *DB);
    static qint64 SaveDayGroup(TbuDBConnection *DB, const TDayGroup &Group);
    static void DeleteDayGroup(TbuDBConnection *DB, qint64 Id);
    // The special days of a year: [1 Jan, 1 Jan of the next year).
    static QList<TSpecialDay> SpecialDays(TbuDBConnection *DB, int Year);
    // Group 0: an ordinary day again.
    static void SetSpecialDay(TbuDBConnection *DB, const QDate &Day, qint64 DayGroupId, const QString &Name);
};
