// Reads of the job console and its queue routines (see the header).
#include "billing/data/console_routines.h"

#include "base/db_connection.h"
#include "ground/exceptions.h"

#include <QVariant>

#include <cstdlib>

// Loads the job console's rows, words them in Russian for display, and passes queue work on to
// functions registered in one shared hooks object. LoadJobs fills TJobRow, from which
// JobStatusText builds a status line with the help of FormatSeconds. The queue functions throw
// when their hook is not set, so hooks have to be registered first, while LoadJobs then merely
// leaves the counts out. Loaded files and the processing switch go straight to the server's own
// routines.
QString FormatSeconds(qint64 Seconds)
{
    // Integer division truncating toward zero, as the parts of a negative time.
    const qint64 d = Seconds / 86400, h = (Seconds / 3600) % 24, m = (Seconds / 60) % 60, s = Seconds % 60;
    // Pads to two digits. Only the units after the leading one go through it, so 3661 gives
    // "1ч01м01с" and 90061 gives "1 дн. 01ч01м01с".
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (d > 0)
        return QStringLiteral("%1 дн. %2ч%3м%4с").arg(d).arg(two(h), two(m), two(s));
    if (h > 0)
        return QStringLiteral("%1ч%2м%3с").arg(h).arg(two(m), two(s));
    // Takes everything under a minute and every negative time too, since no part of a negative
    // number is above zero. The whole value is printed, not the remainder: -75 gives "-75 сек".
    if (m <= 0)
        return QStringLiteral("%1 сек").arg(Seconds);
    return QStringLiteral("%1м%2с").arg(m).arg(two(s));
}

// Every layout has exactly six headers, matched to the queue's columns by position. An empty
// header holds the place of a column this job does not name, so it cannot be left out without
// shifting the ones after it. Codes are compared exactly, case included.
TJobQueueLayout JobQueueLayout(const QString &ACode)
{
    const auto layout = [](const char *ATitle, std::initializer_list<const char *> AHeaders) {
        TJobQueueLayout l{QString::fromUtf8(ATitle), {}};
        for (const char *h : AHeaders)
            l.Headers << QString::fromUtf8(h);
        return l;
    };
    if (ACode == QLatin1String("UNKNOWN"))
        return layout("Неизвестные звонки", {"Ключ", "Дата/время", "Ресурс", "Номер", "Длительность", "Причины"});
    if (ACode == QLatin1String("IUNKNOWN"))
        return layout("Неизвестные (интернет-статистика)", {"Ключ", "Дата/время", "Ресурс", "", "Объем", "Причины"});
    if (ACode == QLatin1String("REBILL") || ACode == QLatin1String("DEL_CALLS"))
        return layout("", {"Ключ", "Дата/время", "Ресурс", "Номер", "Длительность", ""});
    if (ACode == QLatin1String("IREBILL") || ACode == QLatin1String("DEL_I_CALLS"))
        return layout("", {"Ключ", "Дата/время", "Ресурс", "", "Объем", ""});
    if (ACode == QLatin1String("BILL"))
        return layout("", {"Ключ", "", "Группа услуг", "Тип документа", "", "Период"});
    if (ACode == QLatin1String("RPERIODIC_WIRES"))
        return layout("", {"Ключ", "", "Ресурс", "Группа услуги", "", "Тип операции: с даты - по дату"});
    if (ACode == QLatin1String("ARC_CALL"))
        return layout("Даты звонков, подлежащих архивированию", {"", "Дата", "", "", "", ""});
    if (ACode == QLatin1String("FUNKNOWN") || ACode == QLatin1String("FREBILL") || ACode == QLatin1String("RELOAD_STAT_NF")
        || ACode == QLatin1String("RELOAD_K4"))
        return layout("", {"Файл", "Начало записей", "Имя файла", "", "Записей", "Обработка"});
    if (ACode == QLatin1String("BL_SENDMAIL"))
        return layout("", {"Ключ", "Дата счета", "Номер счета", "", "", ""});
    if (ACode == QLatin1String("CL_SENDMAIL"))
        return layout("Рассылка распечаток по E-mail", {"Ключ", "С", "Группа услуг", "E-mail", "", "Формат, распечатка"});
    if (ACode == QLatin1String("NOTIFY_CLIENTS"))
        return layout("", {"Уведомление/сотрудник", "Поставлено", "Тип уведомления", "Адреса", "Порог", "Сотрудник"});
    // A code not listed above still gets a usable six-column layout with general headers.
    return layout("", {"Ключ", "Время", "Ресурс", "Номер", "Длит./объем", "Примечание"});
}

// An unknown state gives an empty name here, while JobStatusText shows its number.
QString JobStateName(qint64 AState)
{
    switch (AState) {
    case 0:
        return QStringLiteral("Остановлен");
    case 1:
        return QStringLiteral("Запущен");
    case 2:
        return QStringLiteral("Работает");
    default:
        return QString();
    }
}

// Only 1 means periodic; any other value, 0 included, reads as a one-off job.
QString JobTypeName(qint64 AType)
{
    return AType == 1 ? QStringLiteral("Периодический") : QStringLiteral("Разовый");
}

QString JobStatusText(const TJobRow &ARow)
{
    switch (ARow.State) {
    case 0: {
        // Only the parts that have something to say are joined, so a stopped job with no stop time
        // and zero counters gives an empty string.
        QStringList parts;
        // LoadJobs delivers the time as "DD.MM.YYYY HH24:MI:SS"; the first 16 characters drop the
        // seconds, so "05.03.2024 10:15:42" becomes "05.03.2024 10:15".
        if (!ARow.StopDt.isEmpty())
            parts << ARow.StopDt.left(16);
        if (ARow.ProcessedRec > 0)
            parts << QStringLiteral("обработано записей %1").arg(ARow.ProcessedRec);
        if (ARow.ErrRec > 0)
            parts << QStringLiteral("ошибок %1").arg(ARow.ErrRec);
        return parts.join(QStringLiteral(", "));
    }
    case 1:
        // A job whose start time has come waits only for the scheduler to take it.
        if (ARow.Remains <= 0)
            return QStringLiteral("запускается");
        return QStringLiteral("до запуска осталось ") + FormatSeconds(ARow.Remains);
    case 2:
        // The sign is dropped because FormatSeconds splits only positive times into units: -75 is
        // shown as "1м15с" and not as "-75 сек".
        return QStringLiteral("выполняется %1: %2 из %3")
            .arg(FormatSeconds(std::llabs(ARow.Remains)))
            .arg(ARow.ProcessedRec)
            .arg(ARow.TotalRec);
    default:
        return QStringLiteral("неизвестное состояние (%1)").arg(ARow.State);
    }
}

// An empty ACode is bound as null and lists the jobs of all companies, with ACompanyId playing no
// part in the filter. With a code given, both the code and the company must match.
QList<TJobRow> LoadJobs(TbuDBConnection *ADB, bool AWithCount, const QString &ACode, qint64 ACompanyId)
{
    QList<TJobRow> out;
    // A pattern for one date column: arg returns a filled copy, so the same pattern serves all
    // four dates. A null date arrives as empty text.
    const QString dt = QStringLiteral("coalesce(to_char(%1, 'DD.MM.YYYY HH24:MI:SS'), '')");
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select j.jt_code, j.jt_name, coalesce(j.jt_remark, ''), j.jt_cat_name, coalesce(j.jt_cat_remark, ''),"
                       " coalesce(j.table_name, ''), coalesce(j.company_name, ''), coalesce(j.run_state, ''),"
                       " coalesce(j.proc_error, ''), j.company_id, j.job_type, j.job_state, j.seq, j.cat_seq,"
                       " (j.remains is not null)::int, coalesce(j.remains, 0), j.failures, coalesce(j.total_rec, 0),"
                       " coalesce(j.processed_rec, 0), coalesce(j.err_rec, 0), ")
            + dt.arg(QStringLiteral("j.next_date")) + u',' + dt.arg(QStringLiteral("j.start_dt")) + u','
            + dt.arg(QStringLiteral("j.stop_dt")) + u',' + dt.arg(QStringLiteral("j.update_dt"))
            + QStringLiteral(", ((bvx_jobs.queue_kind(j.jt_code)).kind is not null)::int,"
                             " coalesce((select c.period from jt_codes c where c.jt_code = j.jt_code), 0),"
                             " coalesce((select c.is_enable from jt_codes c where c.jt_code = j.jt_code), 0)"
                             "  from jt_console_view j"
                             " where (cast(:1 as varchar) is null or (j.jt_code = :1 and j.company_id = cast(:2 as bigint)))"
                             " order by j.cat_seq, j.jt_cat_name, j.seq, j.jt_code, j.company_id"),
        TbuDBQueryOptions(),
        QVariantList{ACode.isEmpty() ? QVariant() : QVariant(ACode), ACompanyId});
    QHash<QPair<QString, qint64>, qint64> counts;
    // The counts are fetched in one call before the loop rather than job by job. Without the
    // request or the hook the map stays empty and the jobs are still listed.
    if (AWithCount && JobQueueHooks().Counts)
        counts = JobQueueHooks().Counts(ADB, ACode, ACompanyId);
    for (; !r->Eof(); r->Next()) {
        TJobRow j;
        j.Code = r->GetAsString(0);
        j.Name = r->GetAsString(1);
        j.Remark = r->GetAsString(2);
        j.Category = r->GetAsString(3);
        j.CategoryRemark = r->GetAsString(4);
        j.TableName = r->GetAsString(5);
        j.CompanyName = r->GetAsString(6);
        j.RunState = r->GetAsString(7);
        j.Error = r->GetAsString(8);
        j.CompanyId = r->GetAsInteger(9);
        j.JobType = r->GetAsInteger(10);
        j.State = r->GetAsInteger(11);
        j.Seq = r->GetAsInteger(12);
        j.CategorySeq = r->GetAsInteger(13);
        // A null remains is read as 0 in the next field, so this flag is what tells "no value"
        // from a real zero.
        j.HasRemains = r->GetAsInteger(14) != 0;
        j.Remains = r->GetAsInteger(15);
        j.Failures = r->GetAsInteger(16);
        j.TotalRec = r->GetAsInteger(17);
        j.ProcessedRec = r->GetAsInteger(18);
        j.ErrRec = r->GetAsInteger(19);
        j.NextDate = r->GetAsString(20);
        j.StartDt = r->GetAsString(21);
        j.StopDt = r->GetAsString(22);
        j.UpdateDt = r->GetAsString(23);
        j.HasQueue = r->GetAsInteger(24) != 0;
        // The key is the code together with the company, because one job may appear once per
        // company. A job missing from the map gets no JobCount at all, which differs from a count
        // of "0".
        const auto n = counts.constFind(qMakePair(j.Code, j.CompanyId));
        if (n != counts.cend())
            j.JobCount = QString::number(*n);
        // Both this and the enabled flag come from jt_codes by code; a job without a row there
        // reads as period 0 and not enabled.
        j.Period = r->GetAsInteger(25);
        j.Enabled = r->GetAsInteger(26) != 0;
        out << j;
    }
    return out;
}

namespace {

// Shared by the queue functions below. It never returns, so the hook call after each check is
// reached only when the hook is set.
[[noreturn]] void NoQueues()
{
    throw EbvxException(QStringLiteral("Очереди заданий недоступны: модуль оповещений не подключён"));
}

} // namespace

// The object is created on first use and returned by reference, so assigning a member here changes
// what every later queue call in the process runs.
TJobQueueHooks &JobQueueHooks()
{
    static TJobQueueHooks hooks;
    return hooks;
}

// AMax is handed to the hook as it is; no limit is applied here.
QList<TJobQueueRow> ViewJobQueue(TbuDBConnection *ADB, const QString &ACode, qint64 ACompanyId, qint64 AMax)
{
    if (!JobQueueHooks().View)
        NoQueues();
    return JobQueueHooks().View(ADB, ACode, ACompanyId, AMax);
}

qint64 ClearJobQueue(TbuDBConnection *ADB, const QString &ACode, qint64 ACompanyId)
{
    if (!JobQueueHooks().Clear)
        NoQueues();
    return JobQueueHooks().Clear(ADB, ACode, ACompanyId);
}

// Asks for one job of one company, whereas LoadJobs takes the counts of many through the separate
// Counts hook.
qint64 JobQueueCount(TbuDBConnection *ADB, const QString &ACode, qint64 ACompanyId)
{
    if (!JobQueueHooks().Count)
        NoQueues();
    return JobQueueHooks().Count(ADB, ACode, ACompanyId);
}

qint64 QueueNotifyClients(TbuDBConnection *ADB)
{
    if (!JobQueueHooks().QueueNotifyClients)
        NoQueues();
    return JobQueueHooks().QueueNotifyClients(ADB);
}

qint64 UnqueueNotifyClients(TbuDBConnection *ADB)
{
    if (!JobQueueHooks().UnqueueNotifyClients)
        NoQueues();
    return JobQueueHooks().UnqueueNotifyClients(ADB);
}

void SendJobBreak(TbuDBConnection *ADB, const QString &ACode, qint64 ACompanyId)
{
    // The server signals after the job's right; staff may not signal alerts themselves.
    ADB->Execute(QStringLiteral("select bvx_jobs.send_break(cast(:1 as varchar), cast(:2 as bigint))"),
                 QVariantList{ACode, ACompanyId}, qoAutoCommit);
}

QList<TLoadedFile> LoadedFiles(TbuDBConnection *ADB, const QString &AServiceClass, const QDateTime &AFrom,
                               const QDateTime &ATo)
{
    // An invalid time is bound as null, a valid one as text to the whole second, so milliseconds
    // are lost.
    const auto ts = [](const QDateTime &D) {
        return D.isValid() ? QVariant(D.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) : QVariant();
    };
    QList<TLoadedFile> out;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select f.file_id, f.file_name, f.source_name, to_char(f.loaded_dt, 'DD.MM.YYYY HH24:MI:SS'),"
                       " f.total_rec, f.rated_rec"
                       "  from bvx_billing.loaded_files(cast(:1 as varchar), cast(:2 as timestamp), cast(:3 as timestamp)) f"),
        TbuDBQueryOptions(), QVariantList{AServiceClass, ts(AFrom), ts(ATo)});
    // The row is built by aggregate initialisation, so the select list must follow the order in
    // which TLoadedFile declares its fields.
    for (; !r->Eof(); r->Next())
        out << TLoadedFile{r->GetAsInteger(0), r->GetAsString(1), r->GetAsString(2),
                           r->GetAsString(3), r->GetAsInteger(4), r->GetAsInteger(5)};
    return out;
}

// The ids travel as one PostgreSQL array literal: 5 and 7 become "{5,7}", and an empty list
// becomes "{}", which is still sent to the server.
qint64 QueueFilesForDeletion(TbuDBConnection *ADB, const QString &AJob, qint64 ACompanyId, const QList<qint64> &AFileIds,
                             qint64 *AQueueId)
{
    QStringList ids;
    for (qint64 id : AFileIds)
        ids << QString::number(id);
    // Inside a caller's transaction the work simply joins it, and commit or rollback stays with
    // the caller. Only a transaction started here is ended here.
    const bool own = !ADB->InTransaction();
    if (own)
        ADB->StartTransaction();
    try {
        qint64 n = 0, queue = 0;
        {
            std::unique_ptr<TbuDBRecords> r = ADB->Select(
                QStringLiteral("select queued, queue_id from bvx_billing.select_calls_by_files(cast(:1 as varchar),"
                               " cast(:2 as bigint), cast(:3 as bigint[]))"),
                TbuDBQueryOptions(), QVariantList{AJob, ACompanyId, u'{' + ids.join(u',') + u'}'});
            // If the server returns no row, both the count and the queue id stay 0.
            if (!r->Eof()) {
                n = r->GetAsInteger(0);
                queue = r->GetAsInteger(1);
            }
        }
        if (own)
            ADB->Commit();
        // Written only after the commit has succeeded, so on an exception the caller's variable
        // keeps its old value. The pointer may be null when the id is not wanted.
        if (AQueueId)
            *AQueueId = queue;
        return n;
    } catch (...) {
        // The state is checked again because the transaction may already be over by the time the
        // error arrives, for instance after a failed commit.
        if (own && ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

// to_regclass gives null for a view that does not exist instead of raising an error; the inner
// select then has no row and coalesce makes it false. A missing view and a missing select right
// therefore both return false.
bool JobRowsReadable(TbuDBConnection *ADB)
{
    return ADB
        ->Select(QStringLiteral("select coalesce((select has_table_privilege(v, 'select') from to_regclass('jt_console_view') v"
                                " where v is not null), false)::int"),
                 QVariantList{})
        .toLongLong()
        == 1;
}

qint64 JobProcessingCount(TbuDBConnection *ADB)
{
    return ADB->Select(QStringLiteral("select bvx_jobs.processing_count()"), QVariantList{}).toLongLong();
}

void SetJobProcessing(TbuDBConnection *ADB, bool AOn)
{
    // The flag is sent as the text "true" or "false" and cast to boolean by the server.
    ADB->Execute(QStringLiteral("call bvx_jobs.set_processing(cast(:1 as boolean))"),
                 QVariantList{AOn ? QStringLiteral("true") : QStringLiteral("false")}, qoAutoCommit);
}
