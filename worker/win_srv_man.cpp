/*
 * Runs queued server tasks one at a time and reports how they ended through WinSrvQueueDB. Ping
 * stores the queue state in FJobState, and ProcessIfNeeded acts on the JobCnt found there, pulling
 * a task and handing it to ProcessTask. That method loads the record, branches on QueueType and
 * passes the mail built by a report or listing run to PushNormal. Exceptions from these steps
 * travel up to ProcessIfNeeded, which turns them into PushError. FTaskId and FTaskSeq identify the
 * current task in these calls, so ClearTask comes only after the outcome is pushed.
 */
#include "win_srv_man.h"

#include "base/db_connection.h"
#include "base/file_names.h"
#include "ground/exceptions.h"
#include "billing/data/call_listings.h"
#include "ui/listing_pages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <exception>

namespace {

QString ErrorText(const std::exception &E)
{
    return QString::fromUtf8(E.what());
}

// The state goes back to waiting on every way out.
struct TProcessingGuard
{
    TWinSrvManState &State;
    // Sets fixed states instead of restoring the previous one, so it must only be created while
    // the state is msWaiting; ProcessIfNeeded checks that first.
    explicit TProcessingGuard(TWinSrvManState &S) : State(S) { State = msProcessing; }
    ~TProcessingGuard() { State = msWaiting; }
};

} // namespace

TWinSrvMan::TWinSrvMan(TbuDBConnection &Db, TWinSrvReportRunner &Runner, TLog Log, QString ExportFolder)
    : FDb(Db), FRunner(Runner), FLog(std::move(Log)), FExportFolder(std::move(ExportFolder))
{
}

QString TWinSrvMan::SafeFileName(const QString &FileName)
{
    QString name = FileName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1);
    name = MakeFileNameValid(name);
    // Runs before the trim, so a line break still present at the end of the name becomes "~"
    // instead of being cut off.
    for (QChar &c : name)
        if (c.category() == QChar::Other_Control)
            c = u'~';
    name = name.trimmed();
    // A loop, because one removal would leave "..x" as the hidden ".x". A name made only of dots
    // ends up empty and falls back to "report".
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    if (name.size() > 200)
        name.truncate(200);
    return name.isEmpty() ? QStringLiteral("report") : name;
}

void TWinSrvMan::Ping()
{
    // During a run FJobState stays as it was: a Ping made from inside a task, for example through
    // the log callback, returns at once.
    if (FState != msWaiting)
        return;
    try {
        FJobState = TJobState{};
        try {
            FJobState = WinSrvQueueDB::Ping(FDb);
        } catch (const std::exception &E) {
            // A failed query counts as an empty queue: with JobCnt at 0, ProcessIfNeeded pulls
            // nothing until a later Ping succeeds.
            FJobState.JobState = -2;
            FJobState.JobMsg = ErrorText(E);
            FJobState.JobCnt = 0;
        }
        FLog(FJobState.JobMsg);
    } catch (const std::exception &E) {
        FLog(ErrorText(E));
    }
}

bool TWinSrvMan::ProcessIfNeeded()
{
    if (FState != msWaiting)
        return false;
    // JobCnt is not lowered after a task, so repeated calls go on pulling until the next Ping
    // changes it; a pull that finds nothing ends in the FTaskId test below.
    if (FJobState.JobCnt <= 0)
        return false;
    TProcessingGuard guard(FState);
    try {
        WinSrvQueueDB::PullTask(FDb, FTaskId, FTaskSeq);
        if (FTaskId < 1)
            return false;
        try {
            ProcessTask();
        } catch (const std::exception &E) {
            const QString text = ErrorText(E);
            FLog(text);
            // Needs the task's ids, so it has to run before ClearTask zeroes them.
            WinSrvQueueDB::PushError(FDb, FTaskId, FTaskSeq, text);
            ClearTask();
        }
        return true;
    } catch (const std::exception &E) {
        // The pull or the failure report failed: the task stays in the server's hands.
        FLog(ErrorText(E));
        return false;
    }
}

void TWinSrvMan::ProcessTask()
{
    // Kept in a member because RunSingleReport reads IsDebug from it later.
    FTaskRecord = WinSrvQueueDB::LoadTask(FDb, FTaskId);
    if (!FTaskRecord)
        throw EbvxException(QStringLiteral("Задание не найдено в БД"));
    FLog(QStringLiteral("Начинаем обработку задания: ") + FTaskRecord->Name);
    std::optional<TWinSrvTaskMail> mail;
    // The run's own folder: nothing of another run shares it, and it goes with the run.
    std::unique_ptr<QTemporaryDir> runFolder;
    const bool listing = FTaskRecord->QueueType == QLatin1String("listing");
    if (listing || FTaskRecord->QueueType == QLatin1String("single_report")) {
        // The result is not checked here: if the folder cannot be made, the temporary folder
        // inside it fails too and isValid() below reports it.
        QDir().mkpath(FExportFolder);
        QFile::setPermissions(FExportFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Task 57 with sequence 2 gets "task-57-2-" plus six random characters. The pointer is
        // declared outside this block so that the folder, and the attachment in it, still exist
        // when PushNormal receives the path.
        runFolder = std::make_unique<QTemporaryDir>(
            QDir(FExportFolder).filePath(QStringLiteral("task-%1-%2-XXXXXX").arg(FTaskId).arg(FTaskSeq)));
        if (!runFolder->isValid())
            throw EbvxException(QStringLiteral("Не удалось создать папку задания в %1: %2")
                                    .arg(FExportFolder, runFolder->errorString()));
        mail = listing ? RunListingPdf(runFolder->path()) : RunSingleReport(runFolder->path());
    } else if (FTaskRecord->QueueType == QLatin1String("script")) {
        // The procedure's work and the run's success are one unit.
        LogTaskMessage(QStringLiteral("Запуск процедуры задания"));
        const QString done = QStringLiteral("Успешно обработано");
        // RunScript is handed the success text itself, so this branch returns without reaching
        // PushNormal, which would report the success a second time.
        WinSrvQueueDB::RunScript(FDb, FTaskId, FTaskSeq, done);
        FLog(done);
        ClearTask();
        return;
    } else {
        throw EbvxException(QStringLiteral("Unknown queue type: ") + FTaskRecord->QueueType);
    }
    const QString done = QStringLiteral("Успешно обработано");
    FLog(done);
    // A null mail is still a success: it happens when the report's script stopped the run in
    // Prepare.
    WinSrvQueueDB::PushNormal(FDb, FTaskId, FTaskSeq, done, mail ? &*mail : nullptr);
    ClearTask();
}

std::optional<TWinSrvTaskMail> TWinSrvMan::RunSingleReport(const QString &RunFolder)
{
    FLog(QStringLiteral("Запущена обработка задания по отчёту"));
    const std::optional<TWinSrvReportTask> task = WinSrvQueueDB::LoadReportTask(FDb, FTaskId);
    if (!task)
        throw EbvxException(QStringLiteral("params for single report queue not specified"));
    if (!task->ReportId)
        throw EbvxException(QStringLiteral("Report ID not specified"));
    // Set up before the first use of the runner, so Clear also runs when the filter is unknown,
    // Prepare raises or the export fails. Clear must not throw, since an exception leaving this
    // destructor ends the program.
    struct TClear
    {
        TWinSrvReportRunner &R;
        ~TClear() { R.Clear(); }
    } clear{FRunner};

    LogTaskMessage(QStringLiteral("Загрузка шаблона отчёта"));
    LogTaskMessage(QStringLiteral("Подготовка параметров"));
    QString extension;
    if (!task->ExportFilterName.isEmpty()) {
        try {
            // Looked up before Prepare, so an unknown filter fails the task without running the
            // report.
            extension = FRunner.FilterExtension(task->ExportFilterName);
        } catch (const std::exception &) {
            throw EbvxException(QStringLiteral("Export filter %1 not registered").arg(task->ExportFilterName));
        }
    }
    LogTaskMessage(QStringLiteral("Выполнение отчёта"));
    if (!FRunner.Prepare(*task->ReportId, task->ReportParams, FTaskId, FTaskSeq, FTaskRecord->IsDebug)) {
        LogTaskMessage(QStringLiteral("Перывание обработки отчёта на уровне скрипта"));
        return std::nullopt;
    }
    TWinSrvTaskMail mail;
    mail.Sender = task->Sender;
    mail.MailList = task->MailList;
    mail.CopyList = task->CopyList;
    mail.Subject = task->Subject;
    mail.Message = task->Message;
    mail.QueuePriority = task->QueuePriority;
    // Three outcomes: no data gives a mail without a file even if a filter is set, data with a
    // filter gives an attachment, and data without a filter sends the mail with its message alone.
    if (!FRunner.HasData()) {
        // A file of an empty report says nothing: the mail says so instead of carrying a blank page.
        LogTaskMessage(QStringLiteral("Нет данных: файл отчёта не формируется"));
        mail.Message = mail.Message.isEmpty() ? QStringLiteral("Нет данных.")
                                              : mail.Message + QStringLiteral("\n\nНет данных.");
    } else if (!task->ExportFilterName.isEmpty()) {
        LogTaskMessage(QStringLiteral("Формирование файла"));
        mail.AttachmentName = SafeFileName(task->FileName) + extension;
        mail.AttachmentPath = QDir(RunFolder).filePath(mail.AttachmentName);
        FRunner.Export(task->ExportFilterName, task->ExportFilterParams, mail.AttachmentPath);
        // Export returns nothing, so a missing file is the only sign here of an export that failed
        // without raising.
        if (!QFileInfo::exists(mail.AttachmentPath))
            throw EbvxException(QStringLiteral("Файл отчёта %1 не создан").arg(mail.AttachmentName));
    }
    LogTaskMessage(QStringLiteral("Отправка письма (в очередь)"));
    return mail;
}

namespace {

// The "key=value" lines of a task's parameters.
QString TaskParam(const QString &Params, const QString &Key)
{
    // The first matching line wins and the value keeps any later "=": " a = b=c " gives "b=c" for
    // the key "a". Trimming also drops the "\r" of Windows line ends. A missing key and an empty
    // value both return an empty string.
    for (const QString &line : Params.split(QLatin1Char('\n')))
        if (line.section(QLatin1Char('='), 0, 0).trimmed() == Key)
            return line.section(QLatin1Char('='), 1).trimmed();
    return {};
}

QDate TaskDate(const QString &Params, const QString &Key)
{
    // Expects yyyy-MM-dd. A missing, empty or malformed value gives an invalid date, and all three
    // raise the same error.
    const QDate d = QDate::fromString(TaskParam(Params, Key), Qt::ISODate);
    if (!d.isValid())
        throw EbvxException(QStringLiteral("Не указан параметр задания %1").arg(Key));
    return d;
}

} // namespace

TWinSrvTaskMail TWinSrvMan::RunListingPdf(const QString &RunFolder)
{
    FLog(QStringLiteral("Запущена обработка задания по распечатке"));
    const std::optional<TWinSrvReportTask> task = WinSrvQueueDB::LoadReportTask(FDb, FTaskId);
    if (!task)
        throw EbvxException(QStringLiteral("params for listing queue not specified"));
    bool ok = false;
    // A missing, non-numeric or overflowing value clears ok, and the second test rejects zero and
    // negative ids.
    const qint64 group = TaskParam(task->ReportParams, QStringLiteral("sg_id")).toLongLong(&ok);
    if (!ok || group < 1)
        throw EbvxException(QStringLiteral("Не указан параметр задания sg_id"));
    TListingRequest request;
    request.ListType = TaskParam(task->ReportParams, QStringLiteral("list_type"));
    request.D1 = TaskDate(task->ReportParams, QStringLiteral("begin_dt"));
    request.D2 = TaskDate(task->ReportParams, QStringLiteral("end_dt"));
    request.CallTypes = TaskParam(task->ReportParams, QStringLiteral("call_types"));
    request.Format = TListingFormat::Pdf;

    LogTaskMessage(QStringLiteral("Формирование распечатки"));
    QString text;
    try {
        text = RunListing(&FDb, group, request);
    } catch (const Exception &E) {
        // Only the no-data error is reworded with the period; others pass on unchanged. Unlike an
        // empty report, which still sends a mail, an empty listing fails the task.
        if (!IsNoDataError(E.Message()))
            throw;
        throw EbvxException(QStringLiteral("Нет данных для распечатки за %1 - %2")
                                .arg(request.D1.toString(QStringLiteral("dd.MM.yyyy")),
                                     request.D2.toString(QStringLiteral("dd.MM.yyyy"))));
    }
    TWinSrvTaskMail mail;
    mail.Sender = task->Sender;
    mail.MailList = task->MailList;
    mail.CopyList = task->CopyList;
    mail.Subject = task->Subject;
    mail.Message = task->Message;
    mail.QueuePriority = task->QueuePriority;
    LogTaskMessage(QStringLiteral("Формирование файла"));
    mail.AttachmentName = SafeFileName(task->FileName) + QStringLiteral(".pdf");
    mail.AttachmentPath = QDir(RunFolder).filePath(mail.AttachmentName);
    WriteListingPdf(text, mail.AttachmentPath);
    // size() is 0 for a missing file as well, so one test covers both a file never written and an
    // empty one.
    if (QFileInfo(mail.AttachmentPath).size() <= 0)
        throw EbvxException(QStringLiteral("Файл распечатки %1 не создан").arg(mail.AttachmentName));
    LogTaskMessage(QStringLiteral("Отправка письма (в очередь)"));
    return mail;
}

void TWinSrvMan::StartJob()
{
    FLog(QStringLiteral("Запуск задания..."));
    // Has no state check and catches nothing, unlike Ping, so the caller has to handle database
    // errors; StopJob works the same way.
    WinSrvQueueDB::StartJob(FDb);
}

void TWinSrvMan::StopJob()
{
    FLog(QStringLiteral("Остановка задания..."));
    WinSrvQueueDB::StopJob(FDb);
}

void TWinSrvMan::LogTaskMessage(const QString &Text)
{
    FLog(Text);
    // An exception from here during a run fails the task like any other step.
    WinSrvQueueDB::LogMessage(FDb, FTaskId, FTaskSeq, Text);
}

void TWinSrvMan::ClearTask()
{
    // Zero stands for no task, matching the FTaskId < 1 test in ProcessIfNeeded.
    FTaskId = 0;
    FTaskSeq = 0;
    FTaskRecord.reset();
}
