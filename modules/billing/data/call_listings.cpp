/*
 * Produces call listings for service groups: it finds the groups and the types on offer, has the
 * database build each listing, and saves the texts to files or queues them for mailing. Both ways
 * of saving go group by group through RunListing, which returns the finished text. A group without
 * calls is reported by the database as an error with a marker, and the savers treat that one error
 * as an empty listing while others stop the run. The request is checked before any file is touched
 * or row queued. The debug level, the one state kept here, decides whether each call is also
 * logged.
 */
#include "billing/data/call_listings.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/dbg.h"
#include "session/session.h"
#include "ground/codepage.h"
#include "ground/exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// The code serves both as the format argument of the database routine and as the extension of the
// saved files, so changing one here changes the other. A value not named in the switch falls back
// to text.
QString ListingFormatCode(TListingFormat AFormat)
{
    switch (AFormat) {
    case TListingFormat::Csv: return QStringLiteral("csv");
    case TListingFormat::Pdf: return QStringLiteral("pdf");
    default: return QStringLiteral("txt");
    }
}

// Both dates must be valid and in order; equal dates pass, giving a period of one day. The list
// type is trimmed for the check, and the calls that send it trim it again.
void CheckListingRequest(const TListingRequest &ARequest)
{
    if (!ARequest.D1.isValid() || !ARequest.D2.isValid() || ARequest.D2 < ARequest.D1)
        throw EbvxException(QStringLiteral("Укажите диапазон дат"));
    if (ARequest.ListType.trimmed().isEmpty())
        throw EbvxException(QStringLiteral("Выберите тип распечатки"));
}

// The marker is searched for anywhere in the message, so text around it does no harm. The closing
// bracket is part of it, which keeps "[#1012]" from matching.
bool IsNoDataError(const QString &AMessage)
{
    return AMessage.contains(QLatin1String("[#101]"));
}

namespace {

// The service groups that AWhere admits and that have a traffic service (of AServiceClass when
// one is given), with their contract and client. The class is the last bind.
QList<TListingGroup> ListingGroups(TbuDBConnection *ADB, const QString &AWhere, const QString &AOrder,
                                   QVariantList ABinds, const QString &AServiceClass)
{
    // The class takes the number after the caller's binds: with one bind already there it becomes
    // ":2". It appears twice in the statement but is bound once.
    const QString classBind = QStringLiteral(":%1").arg(ABinds.size() + 1);
    ABinds << (AServiceClass.isEmpty() ? QVariant(QString()) : QVariant(AServiceClass));
    QList<TListingGroup> out;
    // AWhere and AOrder are pasted into the statement, so they must be fixed SQL, with values
    // passed only through ABinds. The condition is followed by "and", so one that contains "or"
    // needs its own parentheses. Using exists instead of a join returns a group once, however many
    // of its services match.
    auto r = ADB->Select(QStringLiteral(
                             "select sg.service_group_id, coalesce(sg.name, ''), coalesce(cc.ident, ''), coalesce(c.code, ''), c.name "
                             "from service_groups sg join client_contracts cc on cc.contract_id = sg.contract_id "
                             "join clients c on c.client_id = cc.client_id where ")
                             + AWhere
                             + QStringLiteral(
                                 " and exists (select 1 from services s join service_types st on st.service_type_id = s.service_type_id "
                                 "where s.service_group_id = sg.service_group_id and st.accounting_type = 'T' "
                                 "and (coalesce(")
                             + classBind + QStringLiteral(", '') = '' or st.service_class = ") + classBind
                             + QStringLiteral(")) order by ")
                             + AOrder,
                         TbuDBQueryOptions(), ABinds);
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsInteger(0), r->GetAsString(1), r->GetAsString(2), r->GetAsString(3), r->GetAsString(4)});
    return out;
}

} // namespace

QList<TListingGroup> ListingGroupsOfClient(TbuDBConnection *ADB, qint64 AClientId, const QString &AServiceClass)
{
    return ListingGroups(ADB, QStringLiteral("c.client_id = :1"), QStringLiteral("cc.ident, sg.name, sg.service_group_id"),
                         QVariantList{AClientId}, AServiceClass);
}

QList<TListingGroup> ListingGroupsSearch(TbuDBConnection *ADB, const QString &AFilter, const QString &AServiceClass)
{
    QString like = AFilter.trimmed();
    // The backslash has to be doubled first; done last, it would also double the ones added before
    // % and _. With this "50%_a" is searched for as "50\%\_a", that is, literally, and not as a
    // pattern.
    like.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("\\%")).replace(u'_', QStringLiteral("\\_"));
    // An empty filter admits every client; otherwise the text may stand anywhere in the code or
    // the name, in either case of letters.
    return ListingGroups(ADB,
                         QStringLiteral("(coalesce(:1, '') = '' or c.code ilike '%' || :1 || '%' or c.name ilike '%' || :1 || '%')"),
                         QStringLiteral("c.code, c.client_id, cc.ident, sg.name, sg.service_group_id"), QVariantList{like},
                         AServiceClass);
}

// Types without a class are offered for every class. An empty class is bound as null, and since
// comparing with null is never true, only those general types remain.
QList<TListingType> ListingTypes(TbuDBConnection *ADB, const QString &AServiceClass)
{
    QList<TListingType> out;
    auto r = ADB->Select(QStringLiteral("select list_type, name from call_list_types "
                                        "where service_class is null or service_class = :1 order by name"),
                         TbuDBQueryOptions(), QVariantList{AServiceClass.isEmpty() ? QVariant() : QVariant(AServiceClass)});
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsString(0), r->GetAsString(1)});
    return out;
}

// Call types exist only within a class, so without one the list is empty and the database is not
// asked.
QList<TListingType> ListingCallTypes(TbuDBConnection *ADB, const QString &AServiceClass)
{
    QList<TListingType> out;
    if (AServiceClass.isEmpty())
        return out;
    auto r = ADB->Select(QStringLiteral("select call_type, name from call_types where service_class = :1 order by call_type"),
                         TbuDBQueryOptions(), QVariantList{AServiceClass});
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsString(0), r->GetAsString(1)});
    return out;
}

QList<TListingType> PrintServiceClasses(TbuDBConnection *ADB)
{
    QList<TListingType> out;
    auto r = ADB->Select(QStringLiteral("select service_class, name from service_classes order by service_class"),
                         TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsString(0), r->GetAsString(1)});
    return out;
}

namespace {
// A negative value means that no level has been set here and the connection's own level applies.
int g_listingDebugLevel = -1;
}

// A level set here wins over the connection's, even when it is 0: with 0 set, logging is off
// although the connection may have 2. With nothing set and no connection the level is 0.
int ListingDebugLevel()
{
    if (g_listingDebugLevel >= 0)
        return g_listingDebugLevel;
    TBrovixConnection *c = CurrentConnection();
    return c ? c->DebugLevel() : 0;
}

// Passing a negative number drops the override and goes back to the connection's level.
void SetListingDebugLevel(int ALevel)
{
    g_listingDebugLevel = ALevel;
}

// The call written out with its values, for the log; RunListing itself sends the values as binds.
// Quotes inside a value are doubled, so O'Neil becomes 'O''Neil' and the logged text can be run by
// hand.
QString ListingCallText(qint64 AGroupId, const TListingRequest &ARequest)
{
    auto quoted = [](const QString &AValue) { return u'\'' + QString(AValue).replace(u'\'', QStringLiteral("''")) + u'\''; };
    // The texts go in through a single arg() call, which fills their places at once, so a "%2"
    // inside a value is not taken for a placeholder. The last argument is written only when SQL
    // logging is on.
    return QStringLiteral("bvx_listing.make_listing(%1, %2, %3, %4, %5, %6%7)")
        .arg(AGroupId)
        .arg(quoted(ARequest.ListType.trimmed()), quoted(ARequest.D1.toString(Qt::ISODate)),
             quoted(ARequest.D2.toString(Qt::ISODate)), quoted(ARequest.CallTypes),
             quoted(ListingFormatCode(ARequest.Format)), ARequest.SqlLogging ? QStringLiteral(", true") : QString());
}

// Checks the request itself, so a direct caller is covered too. The call is logged before it runs,
// so the log shows it even when the database raises an error. That error, including the one for no
// data, is left to the caller.
QString RunListing(TbuDBConnection *ADB, qint64 AGroupId, const TListingRequest &ARequest)
{
    CheckListingRequest(ARequest);
    if (ListingDebugLevel() > 0)
        DbgOut(QStringLiteral("Run Script: ") + ListingCallText(AGroupId, ARequest));
    return ADB->Select(QStringLiteral("select bvx_listing.make_listing(:1, :2, cast(:3 as timestamp), "
                                      "cast(:4 as timestamp), :5, :6, :7)"),
                       QVariantList{AGroupId, ARequest.ListType.trimmed(), ARequest.D1.toString(Qt::ISODate),
                                    ARequest.D2.toString(Qt::ISODate), ARequest.CallTypes,
                                    ListingFormatCode(ARequest.Format), ARequest.SqlLogging})
        .toString();
}

namespace {

TListingNameArgs NameArgs(const TListingGroup &AGroup, const TListingRequest &ARequest)
{
    return {AGroup.ClientCode, AGroup.Name, ARequest.D1, ARequest.D2, ARequest.ListType};
}

// Replaces an existing file. Writing fewer bytes than given counts as a failure, just like a file
// that cannot be opened. Empty contents are fine: zero bytes written equals the size, and an empty
// file is left.
void WriteFile(const QString &AName, const QByteArray &ABytes)
{
    QFile f(AName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(ABytes) != ABytes.size())
        throw EbvxException(QStringLiteral("Не могу записать файл %1: %2").arg(AName, f.errorString()));
}

} // namespace

// Writes one file per group, with AWrite turning the listing text into the file's bytes. A failure
// other than "no data" stops the run: the files already written stay on disk, but the lists of
// written and empty ones are not returned.
TListingFilesResult MakeListingFiles(TbuDBConnection *ADB, const QList<TListingGroup> &AGroups,
                                     const TListingRequest &ARequest, const QString &ADirMask,
                                     const QString &AFileMask, const QString &ABaseDir,
                                     const std::function<QByteArray(const QString &)> &AWrite,
                                     const std::function<void(int)> &AProgress)
{
    CheckListingRequest(ARequest);
    TListingFilesResult result;
    const QString ext = ListingFormatCode(ARequest.Format);
    int done = 0;
    for (const TListingGroup &g : AGroups) {
        const TListingNameArgs args = NameArgs(g, ARequest);
        // The folder is worked out for each group, since the mask may depend on its client or
        // name. The file name is appended without a separator, so the folder text has to end with
        // one.
        const QString folder = ListingFolder(ADirMask, ABaseDir, args);
        if (!QDir().mkpath(folder))
            throw EbvxException(QStringLiteral("Не могу создать каталог\n(%1)").arg(folder));
        QString name;
        // Tries numbers from 0 until the name is free, so existing files are not overwritten.
        // Groups of the same run that lead to one name are kept apart as well, because each file
        // is on disk before the next group is handled: the second finds the name for 0 taken and
        // tries 1.
        for (int n = 0;; ++n) {
            name = folder + ListingFileName(AFileMask, args, n) + u'.' + ext;
            if (!QFileInfo::exists(name))
                break;
        }
        try {
            const QString text = RunListing(ADB, g.Id, ARequest);
            WriteFile(name, AWrite(text));
            result.Written << name;
        } catch (const Exception &e) {
            if (!IsNoDataError(e.Message()))
                throw;
            // A group without calls still gets its file, empty, and is listed separately. The file
            // also holds the name, so a later group cannot take it.
            WriteFile(name, QByteArray());
            result.Empty << name;
        }
        if (AProgress)
            AProgress(++done);
    }
    return result;
}

// Joins the listings of all the groups in one file, in the order given, and returns its size in
// bytes. Groups without calls leave no trace in it, though they count for the progress; if none
// has calls, the size is 0.
qint64 MakeListingSingleFile(TbuDBConnection *ADB, const QList<TListingGroup> &AGroups, const TListingRequest &ARequest,
                             const QString &AFileName, const std::function<void(int)> &AProgress)
{
    CheckListingRequest(ARequest);
    // Refused before the file is opened, because opening it truncates whatever was there.
    if (ARequest.Format == TListingFormat::Pdf)
        throw EbvxException(QStringLiteral("Листинги PDF не сохраняются в один файл"));
    QFile f(AFileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EbvxException(QStringLiteral("Не могу создать файл %1: %2").arg(AFileName, f.errorString()));
    int done = 0;
    for (const TListingGroup &g : AGroups) {
        try {
            const QByteArray bytes = ToAnsi(RunListing(ADB, g.Id, ARequest));
            if (!bytes.isEmpty()) {
                f.write(bytes);
                // Ends each listing with a form feed on a line of its own, so the next one starts
                // on a new page when printed. The length is the five bytes CR, LF, FF, CR, LF.
                f.write("\r\n\f\r\n", 5);
            }
        } catch (const Exception &e) {
            if (!IsNoDataError(e.Message()))
                throw;
        }
        if (AProgress)
            AProgress(++done);
    }
    // Closed before the size is read: bytes still in the file's buffer would be missing from it.
    f.close();
    return QFileInfo(AFileName).size();
}

// Queues all the groups or none. A row that conflicts with one already queued is skipped without
// an error, and the result is the number of groups passed in, not of rows added.
int QueueListingMails(TbuDBConnection *ADB, const QList<qint64> &AGroupIds, const TListingRequest &ARequest,
                      const QString &APeriod, const QString &AEmail, const QDateTime &AStart)
{
    CheckListingRequest(ARequest);
    // Commits only when no transaction was open at the start. Inside a caller's transaction a
    // savepoint is used instead, so the caller keeps the decision to commit.
    const bool own = !ADB->InTransaction();
    if (!own)
        ADB->Execute(QStringLiteral("savepoint listing_mails"), QVariantList{}, TbuDBQueryOptions());
    try {
        for (qint64 id : AGroupIds)
            ADB->Execute(QStringLiteral("insert into jt_clist_send_mail (service_group_id, begin_dt, end_dt, out_format, "
                                        "listing_type, call_types, period, next_date, email_to) values "
                                        "(:1, cast(:2 as timestamp), cast(:3 as timestamp), :4, :5, :6, :7, "
                                        "cast(:8 as timestamp), :9) "
                                        "on conflict do nothing"),
                         QVariantList{id, ARequest.D1.toString(Qt::ISODate), ARequest.D2.toString(Qt::ISODate),
                                      ListingFormatCode(ARequest.Format), ARequest.ListType.trimmed(),
                                      ARequest.CallTypes.isEmpty() ? QVariant() : QVariant(ARequest.CallTypes),
                                      APeriod.isEmpty() ? QVariant() : QVariant(APeriod),
                                      AStart.isValid() ? QVariant(AStart.toString(Qt::ISODate)) : QVariant(),
                                      AEmail.trimmed().isEmpty() ? QVariant() : QVariant(AEmail.trimmed())},
                         TbuDBQueryOptions());
        if (own)
            ADB->Commit();
        else
            ADB->Execute(QStringLiteral("release savepoint listing_mails"), QVariantList{}, TbuDBQueryOptions());
    } catch (...) {
        // The transaction may already be over by now, hence the check before the rollback. In a
        // caller's transaction going back to the savepoint undoes only these inserts and, as
        // PostgreSQL refuses further statements after an error, makes the transaction usable
        // again. The error is then passed on.
        if (own) {
            if (ADB->InTransaction())
                ADB->Rollback();
        } else {
            ADB->Execute(QStringLiteral("rollback to savepoint listing_mails"), QVariantList{}, TbuDBQueryOptions());
        }
        throw;
    }
    return int(AGroupIds.size());
}

// True while the mailing job is waiting or running under company 0; a missing row or another state
// gives false.
bool ListingMailJobActive(TbuDBConnection *ADB)
{
    return ADB->Select(QStringLiteral("select count(*) from jt_status where jt_code = 'CL_SENDMAIL' "
                                      "and company_id = 0 and state in ('scheduled', 'running')"),
                       QVariantList{})
               .toLongLong()
           > 0;
}

QList<TDocPrintType> DocPrintTypes(TbuDBConnection *ADB, const QString &AServiceClass)
{
    QList<TDocPrintType> out;
    if (AServiceClass.isEmpty())
        return out;
    auto r = ADB->Select(QStringLiteral("select doc_print_code, name from doc_print_types where service_class = :1 "
                                        "order by name, doc_print_code"),
                         TbuDBQueryOptions(), QVariantList{AServiceClass});
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsString(0), r->GetAsString(1)});
    return out;
}

// Works in two steps on one connection: the function is called for its effect and its result is
// ignored, then the rows are read from lists_report_tmp in the order of seq. The order of the
// steps matters, since the second reads what the table holds after the first.
QList<TDocListRow> FillDocListReports(TbuDBConnection *ADB, const QList<qint64> &AGroupIds, const QDate &AOnDate,
                                      const QString &ADocPrintCode, qint64 AReportId)
{
    QStringList ids;
    for (qint64 id : AGroupIds)
        ids << QString::number(id);
    // A report id of zero or below is sent as null, and an empty list of groups as the empty array
    // "{}".
    ADB->Select(QStringLiteral("select bvx_listing.fill_doc_list_reports(cast(:1 as bigint[]), cast(:2 as date), cast(:3 as varchar), cast(:4 as bigint))"),
                QVariantList{u'{' + ids.join(u',') + u'}', AOnDate.toString(Qt::ISODate), ADocPrintCode,
                             AReportId > 0 ? QVariant(AReportId) : QVariant()});
    QList<TDocListRow> out;
    auto r = ADB->Select(QStringLiteral("select sg_id, report_id from lists_report_tmp order by seq"), TbuDBQueryOptions(),
                         QVariantList{});
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsInteger(0), r->GetAsInteger(1)});
    return out;
}
