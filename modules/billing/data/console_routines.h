#pragma once
// The server jobs as the billing console shows them (one row per job and company, with its
// state), their queues read, counted and cleared by the job's code and company through the
// hooks below, and the texts of the durations and the states.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

class TbuDBConnection;

struct TJobRow
{
    QString Code, Name, Remark, Category, CategoryRemark, TableName, CompanyName, RunState, Error;
    qint64 CompanyId = 0;
    qint64 JobType = 0; // 0 one-off, 1 periodic
    qint64 State = 0;   // 0 stopped, 1 waiting for its run, 2 running
    qint64 Seq = 0, CategorySeq = 0;
    bool HasRemains = false;
    qint64 Remains = 0; // seconds to the next run; for a running job the time run, negative
    qint64 Failures = 0, TotalRec = 0, ProcessedRec = 0, ErrRec = 0;
    QString NextDate, StartDt, StopDt, UpdateDt; // "dd.mm.yyyy hh:nn:ss", empty when none
    bool HasQueue = false;
    QString JobCount; // the queue's size when asked for
    qint64 Period = 0; // the catalogue's period of runs, minutes
    bool Enabled = true;
};

// A queued row of a job.
struct TJobQueueRow
{
    QString Key, CallDt, Wire, Phone, Value, Remark;
};

// How the queue window shows a job's queue: the job table's title and the captions of the six
// columns of a queued row (key, time, resource, number, value, note) as the job's rows fill
// them; an empty caption hides its column.
struct TJobQueueLayout
{
    QString Title;
    QStringList Headers;
};
TJobQueueLayout JobQueueLayout(const QString &ACode);

// The queues' routines cover the notifications' queues as well and are that module's: it fills
// these in when the program registers its hooks (RegisterNotificationHooks). Without them the
// console counts no queue, and reading, clearing or queueing one is refused.
struct TJobQueueHooks
{
    std::function<QHash<QPair<QString, qint64>, qint64>(TbuDBConnection *ADB, const QString &ACode, qint64 ACompanyId)> Counts;
    std::function<qint64(TbuDBConnection *ADB, const QString &ACode, qint64 ACompanyId)> Count;
    std::function<QList<TJobQueueRow>(TbuDBConnection *ADB, const QString &ACode, qint64 ACompanyId, qint64 AMax)> View;
    std::function<qint64(TbuDBConnection *ADB, const QString &ACode, qint64 ACompanyId)> Clear;
    std::function<qint64(TbuDBConnection *ADB)> QueueNotifyClients;
    std::function<qint64(TbuDBConnection *ADB)> UnqueueNotifyClients;
};
TJobQueueHooks &JobQueueHooks();

// "59 сек", "1м00с", "1ч00м00с", "1 дн. 01ч01м01с"; a negative count below a minute as seconds.
QString FormatSeconds(qint64 Seconds);
// The status text of a row: the stop time and counts of a stopped job, the time to the run of
// a waiting one, the time and progress of a running one.
QString JobStatusText(const TJobRow &ARow);
QString JobStateName(qint64 AState);
QString JobTypeName(qint64 AType);

// Every job, or the one job of the code and company when ACode is not empty; the queue sizes
// only when AWithCount (and the queues' hooks are there).
QList<TJobRow> LoadJobs(TbuDBConnection *ADB, bool AWithCount, const QString &ACode = QString(),
                        qint64 ACompanyId = 0);
// The queue of the job and company, at most AMax rows (all when AMax is not above 0).
QList<TJobQueueRow> ViewJobQueue(TbuDBConnection *ADB, const QString &ACode, qint64 ACompanyId, qint64 AMax);
// Sends the break signal of a job started outside the queue: the alert "break_" + code with the
// message "msg" + the company (nothing after "msg" for none), committed so that it is delivered.
void SendJobBreak(TbuDBConnection *ADB, const QString &ACode, qint64 ACompanyId);
// Clears the queue in a unit of work of its own; the number of rows cleared.
qint64 ClearJobQueue(TbuDBConnection *ADB, const QString &ACode, qint64 ACompanyId);
// The size of a job's queue; 0 for a job without one.
qint64 JobQueueCount(TbuDBConnection *ADB, const QString &ACode, qint64 ACompanyId);
// The client notification job: this user's marked client notifications queued under his id
// (the number newly queued), and taken out again (the number taken).
qint64 QueueNotifyClients(TbuDBConnection *ADB);
qint64 UnqueueNotifyClients(TbuDBConnection *ADB);

// A loaded file of usage records, as the deletion by files offers it.
struct TLoadedFile
{
    qint64 Id = 0;
    QString Name, Source, LoadedDt; // "dd.mm.yyyy hh:nn:ss"
    qint64 TotalRec = 0, RatedRec = 0;
};
// The loaded files of the class loaded in the period (an invalid end: no bound), newest first.
QList<TLoadedFile> LoadedFiles(TbuDBConnection *ADB, const QString &AServiceClass, const QDateTime &AFrom,
                               const QDateTime &ATo);
// The rated records of the files queued for DEL_CALLS or DEL_I_CALLS, in a unit of work of its
// own; the number queued, and in AQueueId the id that takes exactly them out again.
qint64 QueueFilesForDeletion(TbuDBConnection *ADB, const QString &AJob, qint64 ACompanyId, const QList<qint64> &AFileIds,
                             qint64 *AQueueId);

// The enabled agent jobs of the catalogue; 0 while the job processing is off.
// The job rows may be read: their view exists and the user may select from it.
bool JobRowsReadable(TbuDBConnection *ADB);
qint64 JobProcessingCount(TbuDBConnection *ADB);
// Switches the job processing on or off (the schema's owner only), committed and logged.
void SetJobProcessing(TbuDBConnection *ADB, bool AOn);
