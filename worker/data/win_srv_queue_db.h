#pragma once
// The worker's statements on the task queue (bvx_win_srv_queue). A pull is committed at once,
// so that the task is this worker's; a run's success and its mail are one unit of work; the log
// lines of a run go in transactions of their own.

#include <QString>

#include <optional>

class TbuDBConnection;

struct TJobState
{
    int JobState = -1; // -1 not reported yet, -2 the ping failed
    QString JobMsg;
    int JobCnt = 0;
};

struct TWinSrvTask
{
    qint64 Id = 0;
    bool IsDebug = false;
    QString Name;
    QString QueueType;
};

struct TWinSrvReportTask
{
    std::optional<qint64> ReportId;
    QString ReportParams;
    QString ExportFilterName;
    QString ExportFilterParams;
    QString FileName;
    QString Sender, MailList, CopyList, Subject, Message;
    qint32 QueuePriority = 0;
};

// The mail of a run: the message and at most one attached file.
struct TWinSrvTaskMail
{
    QString Sender, MailList, CopyList, Subject, Message;
    qint32 QueuePriority = 0;
    QString AttachmentName; // empty: no attachment
    QString AttachmentPath;
};

namespace WinSrvQueueDB {

TJobState Ping(TbuDBConnection &Db);
void StartJob(TbuDBConnection &Db);
void StopJob(TbuDBConnection &Db);
// Id 0 when nothing was taken. Committed.
void PullTask(TbuDBConnection &Db, qint64 &Id, qint32 &Seq);
std::optional<TWinSrvTask> LoadTask(TbuDBConnection &Db, qint64 Id);
std::optional<TWinSrvReportTask> LoadReportTask(TbuDBConnection &Db, qint64 Id);
// Queues the mail (when given), links it to the run and ends the run as a success, in one
// transaction: on any error it is rolled back and nothing of it stays.
void PushNormal(TbuDBConnection &Db, qint64 Id, qint32 Seq, const QString &Msg, const TWinSrvTaskMail *Mail);
// Runs a script task's procedure (the database's allow-list decides) and ends the run as a
// success, in one transaction.
void RunScript(TbuDBConnection &Db, qint64 Id, qint32 Seq, const QString &Msg);
// Rolls back whatever the run left open, then ends it as a failure. Committed.
void PushError(TbuDBConnection &Db, qint64 Id, qint32 Seq, const QString &Msg);
// A line of the run's log in a transaction of its own.
void LogMessage(TbuDBConnection &Db, qint64 Id, qint32 Seq, const QString &Msg);

} // namespace WinSrvQueueDB
