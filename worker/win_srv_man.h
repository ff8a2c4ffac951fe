#pragma once
// The queue worker: asks the server for the state of the queue, pulls one task at a time, runs
// it and reports the outcome of the run back. It has no timer and no thread: the main window
// drives it.
//
// A report task's file (or a listing task's PDF) is exported into a folder of its own run under the worker's folder and
// removed with it, whatever the outcome; its mail is queued only together with the success.

#include "data/win_srv_queue_db.h"

#include <QString>

#include <functional>
#include <optional>

class TbuDBConnection;

enum TWinSrvManState { msWaiting, msProcessing };

// What a report task needs of the report engine; the program's runner goes through the report
// data module, tests give their own.
class TWinSrvReportRunner
{
public:
    virtual ~TWinSrvReportRunner() = default;
    // The default extension (".pdf") of a registered export filter; raises for an unknown one.
    virtual QString FilterExtension(const QString &FilterName) = 0;
    // Loads and prepares the template with the parameters; false when its script stopped it.
    virtual bool Prepare(qint64 ReportId, const QString &ReportParams, qint64 TaskId, qint32 TaskSeq, bool IsDebug) = 0;
    // Whether the prepared report printed any data row (a report without data bands has its text).
    virtual bool HasData() const { return true; }
    // Exports the prepared report to FileName.
    virtual void Export(const QString &FilterName, const QString &FilterParams, const QString &FileName) = 0;
    // Drops the prepared report (after every run).
    virtual void Clear() = 0;
};

class TWinSrvMan
{
public:
    using TLog = std::function<void(const QString &)>;

    // ExportFolder: the worker's folder for the export files (made private when missing).
    TWinSrvMan(TbuDBConnection &Db, TWinSrvReportRunner &Runner, TLog Log, QString ExportFolder);

    TWinSrvManState State() const { return FState; }
    const TJobState &JobState() const { return FJobState; }
    qint64 TaskId() const { return FTaskId; }
    qint32 TaskSeq() const { return FTaskSeq; }
    const std::optional<TWinSrvTask> &TaskRecord() const { return FTaskRecord; }
    const QString &ExportFolder() const { return FExportFolder; }

    void Ping();
    // True when a task was pulled in this call, whatever its outcome.
    bool ProcessIfNeeded();
    void StartJob();
    void StopJob();
    void LogTaskMessage(const QString &Text);

    // The name an export file gets from a task's file_name: no folder part, no characters a
    // file name cannot hold, never empty or hidden.
    static QString SafeFileName(const QString &FileName);

private:
    void ProcessTask();
    std::optional<TWinSrvTaskMail> RunSingleReport(const QString &RunFolder);
    // A 'listing' task: the group's text listing of the period drawn into PDF pages.
    TWinSrvTaskMail RunListingPdf(const QString &RunFolder);
    void ClearTask();

    TbuDBConnection &FDb;
    TWinSrvReportRunner &FRunner;
    TLog FLog;
    QString FExportFolder;
    TWinSrvManState FState = msWaiting;
    TJobState FJobState;
    qint64 FTaskId = 0;
    qint32 FTaskSeq = 0;
    std::optional<TWinSrvTask> FTaskRecord;
};
