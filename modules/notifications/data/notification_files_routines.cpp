// The files, the history and the group writes of the notifications (see the header).
#include "notifications/data/notification_files_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "ground/exceptions.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace {

// Names the 64-bit type outright, so that an id is bound whole and never narrowed to int.
QVariant Id(qint64 V) { return QVariant::fromValue<qlonglong>(V); }

void Exec(TbuDBConnection *C, const QString &Sql, const QVariantList &Values) { C->Execute(Sql, Values, {}); }

// Builds a PostgreSQL array literal to be bound as one text value and cast to bigint[]: ids 5 and
// 7 give "{5,7}", an empty list gives "{}". The elements are only numbers, so none needs quoting.
QString IdArray(const QList<qint64> &AIds)
{
    QStringList s;
    for (qint64 id : AIds)
        s << QString::number(id);
    return u'{' + s.join(u',') + u'}';
}

QList<QVariantList> Rows(TbuDBConnection *C, const QString &Sql, const QVariantList &Values)
{
    // The whole result is copied into memory before the callers build their rows. A null field
    // becomes an empty QVariant, which later reads as 0 or empty text, yet isNull can still tell
    // it apart where that matters.
    QList<QVariantList> rows;
    std::unique_ptr<TbuDBRecords> r = C->Select(Sql, TbuDBQueryOptions(), Values);
    for (; r && !r->Eof(); r->Next()) {
        QVariantList row;
        for (int i = 0; i < r->FieldCount(); ++i)
            row << (r->IsNull(i) ? QVariant() : r->GetAsVariant(i));
        rows << row;
    }
    return rows;
}

} // namespace

QString TNotificationFilesRoutines::SafeFileName(const QString &APath)
{
    // Both separators count: a name typed or stored on another system may carry either.
    QString name = APath;
    // A separator that is absent gives -1, so the larger index is the last one of either kind:
    // "a\b/c.txt" is cut to "c.txt". With neither present the name stays whole.
    const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    if (cut >= 0)
        name = name.mid(cut + 1);
    // Characters are dropped here, not replaced, so two different names can end up the same.
    // Colons, wildcards, quotes, angle brackets and the pipe go because Windows does not take them
    // in file names.
    QString clean;
    for (QChar ch : name)
        if (ch.unicode() >= 0x20 && ch != u':' && ch != u'*' && ch != u'?' && ch != u'"' && ch != u'<' && ch != u'>'
            && ch != u'|' && ch.unicode() != 0x7f)
            clean += ch;
    clean = clean.trimmed();
    // Runs after the trim, so dots behind leading blanks are reached too: " ..x" becomes "x". The
    // names "." and ".." end up empty and so turn into "file" below.
    while (clean.startsWith(u'.'))
        clean.remove(0, 1);
    // The end of a long name is kept, not its start, because the extension stands there.
    if (clean.size() > 200)
        clean = clean.right(200);
    return clean.isEmpty() ? u"file"_qs : clean;
}

QString TNotificationFilesRoutines::SafeTitleFileName(const QString &ATitle)
{
    QString name = ATitle;
    // SafeFileName alone would take a slash in a title for a folder and lose what precedes it.
    // "Act 5/7: total" becomes "Act 5_7_ total" here, while without this loop only "7 total" would
    // be left.
    for (QChar &ch : name)
        if (ch == u'/' || ch == u'\\' || ch == u':')
            ch = u'_';
    return SafeFileName(name);
}

bool TNotificationFilesRoutines::IsOpenableType(const QString &AName)
{
    static const QStringList allowed{u"pdf"_qs, u"txt"_qs,  u"csv"_qs,  u"htm"_qs,  u"html"_qs, u"xml"_qs,
                                     u"rtf"_qs, u"doc"_qs,  u"docx"_qs, u"xls"_qs,  u"xlsx"_qs, u"odt"_qs,
                                     u"ods"_qs, u"dbf"_qs,  u"png"_qs,  u"jpg"_qs,  u"jpeg"_qs, u"gif"_qs,
                                     u"bmp"_qs, u"zip"_qs};
    // The suffix is what follows the last dot, so "bill.pdf.exe" is judged as "exe" and refused,
    // and "bill.PDF" is accepted. A name without a suffix is refused as well. A new type has to be
    // added to the list in lower case.
    return allowed.contains(QFileInfo(AName).suffix().toLower());
}

void TNotificationFilesRoutines::WriteContent(TbuDBConnection *C, qint64 AFileId, const QByteArray &AData)
{
    // QBuffer needs an array it may point to as non-const, hence the local copy. QByteArray shares
    // its data until it is modified, so the bytes themselves are not duplicated.
    QByteArray data = AData;
    QBuffer b(&data);
    b.open(QIODevice::ReadOnly);
    C->StreamToBLOB(b, u"notification_files"_qs, u"notification_file_id"_qs, Id(AFileId), u"rawdata"_qs, false);
}

void TNotificationFilesRoutines::ClearContent(TbuDBConnection *C, qint64 AFileId)
{
    // The test for a content that is not null leaves rows already empty untouched, so clearing
    // twice writes nothing the second time.
    Exec(C, u"update notification_files set rawdata = null where notification_file_id = :1 and rawdata is not null"_qs,
         QVariantList{Id(AFileId)});
}

QByteArray TNotificationFilesRoutines::ReadContent(TbuDBConnection *C, qint64 AFileId)
{
    // The buffer writes straight into data, so the array stays empty when no bytes are delivered.
    QByteArray data;
    QBuffer b(&data);
    b.open(QIODevice::WriteOnly);
    C->BLOBToStream(u"notification_files"_qs, u"notification_file_id"_qs, Id(AFileId), u"rawdata"_qs, b);
    return data;
}

QString TNotificationFilesRoutines::ExportContent(TbuDBConnection *C, qint64 AFileId, const QString &ADir,
                                                  const QString &AName)
{
    // canonicalPath resolves links and gives an empty string for a folder that does not exist. The
    // check further down compares against this form, so a raw ADir with a link or ".." in it must
    // not be used in its place.
    const QString dir = QDir(ADir).canonicalPath();
    if (dir.isEmpty())
        throw Exception(u"Нет папки для файла"_qs);
    const QString path = QDir(dir).filePath(SafeFileName(AName));
    // The cleaned name has no separators, so the path stays in the folder; checked all the same.
    if (QFileInfo(path).absolutePath() != dir)
        throw Exception(u"Имя файла выходит за пределы папки"_qs);
    // A file of the same name in the folder is overwritten. The content is fetched only once the
    // file is open, so a folder that cannot be written fails before the database is read.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(f.errorString());
    f.write(ReadContent(C, AFileId));
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

QList<TNotificationFileRow> TNotificationFilesRoutines::List(TbuDBConnection *C, qint64 ANotificationId)
{
    QList<TNotificationFileRow> rows;
    // The columns are read by position below, so a new one belongs at the end or all later indexes
    // shift. The left joins keep files whose owner or changer has no row in personal; their names
    // then come out empty.
    const QList<QVariantList> data = Rows(C,
        u"select f.notification_file_id, f.file_name, f.file_source, f.is_generated, f.auto_generate_options, "
        u"f.need_to_zip, f.zip_common_name, f.report_id, f.file_format, f.report_params, f.create_dt, f.changed, "
        u"o.last_name || coalesce(' ' || o.first_name, '') || coalesce(' ' || o.sec_name, ''), "
        u"m.last_name || coalesce(' ' || m.first_name, '') || coalesce(' ' || m.sec_name, '') "
        u"from notification_files f left join personal o on o.personal_id = f.owner "
        u"left join personal m on m.personal_id = f.changer where f.notification_id = :1 "
        u"order by f.notification_file_id"_qs,
        QVariantList{Id(ANotificationId)});
    for (const QVariantList &r : data) {
        TNotificationFileRow f;
        f.Id = r[0].toLongLong();
        f.Name = r[1].toString();
        f.Source = r[2].toInt();
        // Flags are stored as numbers and only 1 counts as set; a null reads as 0 and so as false.
        f.Generated = r[3].toInt() == 1;
        f.AutoGenerate = r[4].toInt();
        f.NeedToZip = r[5].toInt() == 1;
        f.ZipCommonName = r[6].toString();
        f.ReportId = r[7].toLongLong();
        f.FileFormat = r[8].toString();
        f.ReportParams = r[9].toString();
        f.Created = r[10].toDateTime();
        f.Changed = r[11].toDateTime();
        f.OwnerName = r[12].toString();
        f.ChangerName = r[13].toString();
        rows << f;
    }
    return rows;
}

namespace {

// The settings of a row as the insert and the update bind them, name first.
QVariantList FileValues(const TNotificationFileRow &R)
{
    // The nine values stand in the order of :3 to :11 in Add and of :1 to :9 in Update, so all
    // three places must change together. Names are cleaned here for both writes. A zip name is
    // kept only when zipping is on and the trimmed name is not empty. Numbers are forced into
    // range: a Source of 2 is stored as 1 and an AutoGenerate of 7 as 3.
    const QString zip = R.ZipCommonName.trimmed();
    return QVariantList{TNotificationFilesRoutines::SafeFileName(R.Name), R.Source == 0 ? 0 : 1, R.Generated ? 1 : 0,
                        R.NeedToZip ? 1 : 0,
                        R.NeedToZip && !zip.isEmpty() ? QVariant(TNotificationFilesRoutines::SafeFileName(zip)) : QVariant(),
                        std::clamp(R.AutoGenerate, 0, 3), R.ReportId > 0 ? Id(R.ReportId) : QVariant(),
                        R.FileFormat.isEmpty() ? QVariant() : QVariant(R.FileFormat),
                        R.ReportParams.isEmpty() ? QVariant() : QVariant(R.ReportParams)};
}

} // namespace

qint64 TNotificationFilesRoutines::Add(TbuDBConnection *C, qint64 ANotificationId, const TNotificationFileRow &ARow,
                                       const QByteArray &AData)
{
    // The id is drawn before the insert because both the content write and the caller need it.
    const qint64 id = C->GetNextSequence(u"notification_files_seq"_qs);
    Exec(C,
         u"insert into notification_files (notification_file_id, notification_id, file_name, file_source, is_generated, "
         u"need_to_zip, zip_common_name, auto_generate_options, report_id, file_format, report_params) "
         u"values (:1, :2, :3, :4, :5, :6, :7, :8, :9, :10, :11)"_qs,
         QVariantList{Id(id), Id(ANotificationId)} + FileValues(ARow));
    // For a row that is not generated AData is ignored and no content is written.
    if (ARow.Generated)
        WriteContent(C, id, AData);
    return id;
}

void TNotificationFilesRoutines::Add(TbuDBConnection *C, const QList<qint64> &AIds, const TNotificationFileRow &ARow,
                                     const QByteArray &AData)
{
    if (AIds.isEmpty())
        return;
    // The first notification takes the ordinary path, and its row then serves as the template for
    // the rest.
    const qint64 first = Add(C, AIds.front(), ARow, AData);
    // The server copies the row and its content, so the bytes cross the connection once however
    // many notifications there are. For ids 10, 11 and 12 the row of 10 is written above and
    // "{11,12}" is bound here; a single id binds "{}" and copies nothing. The ordinality keeps the
    // order of AIds. An id given twice gets two rows, since nothing here removes duplicates.
    Exec(C,
         u"insert into notification_files (notification_id, file_name, file_source, is_generated, need_to_zip, "
         u"zip_common_name, auto_generate_options, report_id, file_format, report_params, file_path, rawdata) "
         u"select t.id, f.file_name, f.file_source, f.is_generated, f.need_to_zip, f.zip_common_name, "
         u"f.auto_generate_options, f.report_id, f.file_format, f.report_params, f.file_path, f.rawdata "
         u"from notification_files f cross join unnest(cast(:1 as bigint[])) with ordinality t(id, n) "
         u"where f.notification_file_id = :2 order by t.n"_qs,
         QVariantList{IdArray(AIds.mid(1)), Id(first)});
}

void TNotificationFilesRoutines::Update(TbuDBConnection *C, const TNotificationFileRow &ARow, bool AContentChanged,
                                        const QByteArray &AData)
{
    // The row's id is appended after the nine settings and so becomes :10.
    Exec(C,
         u"update notification_files set file_name = :1, file_source = :2, is_generated = :3, need_to_zip = :4, "
         u"zip_common_name = :5, auto_generate_options = :6, report_id = :7, file_format = :8, report_params = :9 "
         u"where notification_file_id = :10"_qs,
         FileValues(ARow) << Id(ARow.Id));
    // Without a content change AData is ignored and the stored bytes stay. Otherwise a row that is
    // no longer generated loses its old content, so it cannot keep bytes that belong to its former
    // settings.
    if (!AContentChanged)
        return;
    if (ARow.Generated)
        WriteContent(C, ARow.Id, AData);
    else
        ClearContent(C, ARow.Id);
}

bool TNotificationFilesRoutines::ContentChanged(bool AInserting, const TNotificationFileRow &ABefore,
                                                const TNotificationFileRow &AAfter, bool ANeedWriteContent)
{
    // A change of the zip settings, report, format or parameters alone does not count; a caller
    // that has to store new content for such a change must say so through ANeedWriteContent.
    return AInserting || ABefore.Generated != AAfter.Generated || ABefore.Source != AAfter.Source
           || ABefore.Name != AAfter.Name || ANeedWriteContent;
}

int TNotificationFilesRoutines::MatchFileFormat(const QList<QPair<QString, QString>> &AFilters, const QString &AValue)
{
    // Every description contains the empty string, so without this test an empty value would pick
    // the first filter.
    if (AValue.isEmpty())
        return -1;
    // Each filter goes through all three tests before the next one is tried, so the order of
    // AFilters decides between several matches. The value "pdf" meets ".pdf" through the added
    // dot.
    for (int i = 0; i < AFilters.size(); ++i) {
        const QString &ext = AFilters[i].first;
        if (ext.compare(AValue, Qt::CaseInsensitive) == 0 || ext.compare(u'.' + AValue, Qt::CaseInsensitive) == 0
            || AFilters[i].second.toUpper().contains(AValue.toUpper()))
            return i;
    }
    return -1;
}

void TNotificationFilesRoutines::SetReportContext(TbuDBConnection *C, qint64 ANotificationId, qint64 AObjectId)
{
    // Old rows of cause 3 go first, so that the report's queries find one context and not also
    // that of an earlier report. Rows of other causes, such as those of Transfer, stay.
    Exec(C, u"delete from notifications_temp where cause = 3"_qs, {});
    Exec(C, u"insert into notifications_temp (notification_id, cause, object_id) values (:1, 3, :2)"_qs,
         QVariantList{Id(ANotificationId), Id(AObjectId)});
}

void TNotificationFilesRoutines::Delete(TbuDBConnection *C, const QList<qint64> &AIds)
{
    // An empty list would match nothing, so the call to the server is spared. The ids here are
    // those of files, while DeleteOfNotifications takes those of notifications.
    if (!AIds.isEmpty())
        Exec(C, u"delete from notification_files where notification_file_id = any(cast(:1 as bigint[]))"_qs,
             QVariantList{IdArray(AIds)});
}

void TNotificationFilesRoutines::DeleteOfNotification(TbuDBConnection *C, qint64 ANotificationId)
{
    Exec(C, u"delete from notification_files where notification_id = :1"_qs, QVariantList{Id(ANotificationId)});
}

void TNotificationFilesRoutines::DeleteOfNotifications(TbuDBConnection *C, const QList<qint64> &AIds)
{
    if (!AIds.isEmpty())
        Exec(C, u"delete from notification_files where notification_id = any(cast(:1 as bigint[]))"_qs,
             QVariantList{IdArray(AIds)});
}

void TNotificationFilesRoutines::CopyFiles(TbuDBConnection *C, qint64 AFromNotificationId, const QList<qint64> &ATargets)
{
    // Every file is paired with every target in one statement. Distinct targets keep a repeated id
    // from getting the files twice, and the source is left out so that it does not double its own:
    // from 5 to 5, 7 and 7, two files give two new rows, both for 7. Files a target already has
    // are kept.
    Exec(C,
         u"insert into notification_files (notification_id, file_name, need_to_zip, file_format, report_id, "
         u"is_generated, file_source, file_path, auto_generate_options, zip_common_name, report_params, rawdata) "
         u"select t.id, f.file_name, f.need_to_zip, f.file_format, f.report_id, f.is_generated, f.file_source, "
         u"f.file_path, f.auto_generate_options, f.zip_common_name, f.report_params, f.rawdata "
         u"from notification_files f cross join (select distinct u.id from unnest(cast(:1 as bigint[])) u(id)) t "
         u"where f.notification_id = :2 and t.id <> :2 order by t.id, f.notification_file_id"_qs,
         QVariantList{IdArray(ATargets), Id(AFromNotificationId)});
}

QList<TNotificationHistoryRow> TNotificationHistoryRoutines::List(TbuDBConnection *C, qint64 ANotificationId)
{
    QList<TNotificationHistoryRow> rows;
    // The result text is made in the query: none for "Created", whatever notify_result holds, and
    // none for a code other than 0, 1 and 2. The raw code comes last, so the number is still there
    // when the text is empty. The id breaks ties between sendings of the same moment.
    const QList<QVariantList> data = Rows(C, 
        u"select h.notification_history_id, h.notification_date, h.notification_state, s.name, "
        u"case when h.notification_state = 'Created' then null else case h.notify_result when 0 then "
        u"'Не удалось дозвониться (уведомить)' when 1 then 'Ошибка при попытке уведомления клиенту' when 2 then "
        u"'Успешное оповещение' end end, h.notify_number, h.notify_error, h.notification_text, h.is_manual, h.is_protected, "
        u"h.description, h.notify_result from notifications_history h left join notification_states s on s.code = h.notification_state "
        u"where h.notification_id = :1 order by h.notification_date, h.notification_history_id"_qs,
        QVariantList{Id(ANotificationId)});
    for (const QVariantList &r : data) {
        TNotificationHistoryRow h;
        h.Id = r[0].toLongLong();
        h.Date = r[1].toDateTime();
        h.State = r[2].toString();
        h.StateName = r[3].toString();
        h.Result = r[4].toString();
        h.Number = r[5].toString();
        h.Error = r[6].toString();
        h.Text = r[7].toString();
        h.Manual = r[8].toInt() == 1;
        h.Protected = r[9].toInt() == 1;
        h.Description = r[10].toString();
        // A plain toInt would read null as 0, and 0 is a real outcome here, so null is mapped to
        // -1 first. HistoryValues turns negative values back into null.
        h.NotifyResult = r[11].isNull() ? -1 : r[11].toInt();
        rows << h;
    }
    return rows;
}

void TNotificationHistoryRoutines::CheckResult(TbuDBConnection *C, qint64 AHistoryId)
{
    // Nothing is returned, so the history must be listed again to see what the check has changed.
    Exec(C, u"call bvx_notifications.check_notify_result(:1)"_qs, QVariantList{Id(AHistoryId)});
}

bool TNotificationHistoryRoutines::CanCheckResult(const QString &AState)
{
    // The comparison is exact, including case.
    return AState == u"Process" || AState == u"Error";
}

namespace {

QVariantList HistoryValues(const TNotificationHistoryRow &R)
{
    // The order is that of :3 to :9 in AddManual and of :1 to :7 in Update. An invalid date
    // becomes the present moment by this computer's clock, an empty state becomes "Created", and
    // empty texts are stored as null. Error is not among the values, so neither write stores it.
    return QVariantList{R.Date.isValid() ? QVariant(R.Date) : QVariant(QDateTime::currentDateTime()),
                        R.State.isEmpty() ? QVariant(u"Created"_qs) : QVariant(R.State),
                        R.NotifyResult < 0 ? QVariant() : QVariant(R.NotifyResult),
                        R.Number.isEmpty() ? QVariant() : QVariant(R.Number),
                        R.Text.isEmpty() ? QVariant() : QVariant(R.Text),
                        R.Description.isEmpty() ? QVariant() : QVariant(R.Description), R.Protected ? 1 : 0};
}

} // namespace

qint64 TNotificationHistoryRoutines::AddManual(TbuDBConnection *C, qint64 ANotificationId, const TNotificationHistoryRow &ARow)
{
    // Drawn ahead of the insert so that the new row's id can be returned. The literal 1 at the end
    // of the insert marks the row as manual, whatever ARow.Manual says.
    const qint64 id = C->GetNextSequence(u"notifications_history_seq"_qs);
    C->Execute(u"insert into notifications_history (notification_history_id, notification_id, notification_date, "
               u"notification_state, notify_result, notify_number, notification_text, description, is_protected, is_manual) "
               u"values (:1, :2, :3, :4, :5, :6, :7, :8, :9, 1)"_qs,
               QVariantList{Id(id), Id(ANotificationId)} + HistoryValues(ARow), {});
    return id;
}

void TNotificationHistoryRoutines::Update(TbuDBConnection *C, const TNotificationHistoryRow &ARow)
{
    // The manual mark and the error text are not in the statement, so editing a row leaves them as
    // they were.
    C->Execute(u"update notifications_history set notification_date = :1, notification_state = :2, notify_result = :3, "
               u"notify_number = :4, notification_text = :5, description = :6, is_protected = :7 "
               u"where notification_history_id = :8"_qs,
               HistoryValues(ARow) << Id(ARow.Id), {});
}

void TNotificationHistoryRoutines::Delete(TbuDBConnection *C, const QList<qint64> &AIds)
{
    if (!AIds.isEmpty())
        Exec(C, u"delete from notifications_history where notification_history_id = any(cast(:1 as bigint[]))"_qs,
             QVariantList{IdArray(AIds)});
}

QList<QPair<QString, QString>> TNotificationHistoryRoutines::States(TbuDBConnection *C)
{
    QList<QPair<QString, QString>> states;
    // A state without a name is shown by its code, so no choice comes out blank.
    for (const QVariantList &r : Rows(C, u"select code, coalesce(name, code) from notification_states order by code"_qs, {}))
        states << qMakePair(r[0].toString(), r[1].toString());
    return states;
}

void TNotificationGroupRoutines::CopySchedule(TbuDBConnection *C, qint64 AFromNotificationId,
                                              const QList<qint64> &ATargets)
{
    // There is no test for an empty ATargets here: the procedure is then called with "{}".
    Exec(C, u"call bvx_notifications.copy_schedule(:1, cast(:2 as bigint[]))"_qs,
         QVariantList{Id(AFromNotificationId), IdArray(ATargets)});
}

void TNotificationGroupRoutines::Transfer(TbuDBConnection *C, const QList<qint64> &AIds, int AObject, qint64 ATargetId)
{
    // The procedure gets only the object kind and the target; the notifications are handed over
    // through the rows of cause 0. Those of an earlier transfer must therefore go first, or they
    // would be passed along with these. The delete, the insert and the call belong in one
    // transaction of the caller.
    Exec(C, u"delete from notifications_temp where cause = 0"_qs, QVariantList{});
    // Each notification is entered once even when AIds repeats it, with the target as its object.
    Exec(C,
         u"insert into notifications_temp (notification_id, cause, object_id) "
         u"select distinct u.id, 0, :2 from unnest(cast(:1 as bigint[])) u(id)"_qs,
         QVariantList{IdArray(AIds), Id(ATargetId)});
    Exec(C, u"call bvx_notifications.transfer_notifications(:1, :2)"_qs, QVariantList{Id(AObject), Id(ATargetId)});
}

void TNotificationGroupRoutines::CheckLastResults(TbuDBConnection *C, const QList<qint64> &AIds)
{
    // With no notifications given the procedure is not called at all, and StopTracking does the
    // same.
    if (!AIds.isEmpty())
        Exec(C, u"call bvx_notifications.check_last_notify_results(cast(:1 as bigint[]))"_qs, QVariantList{IdArray(AIds)});
}

void TNotificationGroupRoutines::StopTracking(TbuDBConnection *C, const QList<qint64> &AIds)
{
    if (!AIds.isEmpty())
        Exec(C, u"call bvx_notifications.stop_track_notifications(cast(:1 as bigint[]))"_qs, QVariantList{IdArray(AIds)});
}

qint64 TNotificationGroupRoutines::ClearHistory(TbuDBConnection *C, const QDateTime &ABefore, bool AAll,
                                                const QList<qint64> &AIds)
{
    // An empty selection must end here and not be taken for "all", which is asked for by AAll
    // alone.
    if (!AAll && AIds.isEmpty())
        return 0;
    // With AAll a null array is bound in place of the ids, and AIds is ignored. The bound is sent
    // as text in whole seconds, so 10:15:30.900 is cut to 10:15:30.
    return C->Select(u"select bvx_notifications.delete_notifications_history(cast(:1 as timestamp), cast(:2 as bigint[]))"_qs,
                     QVariantList{ABefore.toString(u"yyyy-MM-dd HH:mm:ss"_qs), AAll ? QVariant() : QVariant(IdArray(AIds))})
        .toLongLong();
}
