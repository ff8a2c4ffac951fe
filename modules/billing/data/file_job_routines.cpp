// The loaded files and the jobs over whole files (see the header).
#include "billing/data/file_job_routines.h"

#include "base/db_connection.h"

#include <QStringList>
#include <QVariant>

#include <memory>

namespace {

QVariant Ts(const QDateTime &D)
{
    return D.isValid() ? QVariant(D.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) : QVariant();
}

QVariant Day(const QDate &D) { return D.isValid() ? QVariant(D.toString(Qt::ISODate)) : QVariant(); }

QString IdArray(const QList<qint64> &AIds)
{
    QStringList s;
    for (qint64 id : AIds)
        s << QString::number(id);
    return u'{' + s.join(u',') + u'}';
}

QDateTime ReadTs(TbuDBRecords *R, int I)
{
    const QString s = R->GetAsString(I);
    return s.isEmpty() ? QDateTime() : QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// One statement that returns a count, in its own unit of work.
qint64 CountInUnit(TbuDBConnection *ADB, const QString &ASql, const QVariantList &AParams)
{
    const bool own = !ADB->InTransaction();
    if (own)
        ADB->StartTransaction();
    try {
        const qint64 n = ADB->Select(ASql, AParams).toLongLong();
        if (own)
            ADB->Commit();
        return n;
    } catch (...) {
        if (own && ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

} // namespace

QList<TFileSource> FileSources(TbuDBConnection *ADB, const QDateTime &AFrom, const QDateTime &ATo, const QString &AMask,
                               const QString &AServiceClass, const QString &AProtocol)
{
    QList<TFileSource> out;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select f.file_id, f.file_name, f.source_id, f.source_name, f.protocol, f.protocol_name,"
                       " to_char(f.beg_dt, 'YYYY-MM-DD HH24:MI:SS'), to_char(f.end_dt, 'YYYY-MM-DD HH24:MI:SS'),"
                       " to_char(f.create_dt, 'YYYY-MM-DD HH24:MI:SS'), f.processed, f.success, f.ignored, f.unknowns,"
                       " f.calls_qty, f.tariff_qty, f.unkn_qty, f.brok_qty"
                       "  from bvx_billing.file_list(cast(:1 as timestamp), cast(:2 as timestamp), cast(:3 as varchar),"
                       " cast(:4 as varchar), cast(:5 as varchar)) f"),
        TbuDBQueryOptions(), QVariantList{Ts(AFrom), Ts(ATo), AMask.trimmed(), AServiceClass, AProtocol});
    for (; !r->Eof(); r->Next()) {
        TFileSource f;
        f.Id = r->GetAsInteger(0);
        f.Name = r->GetAsString(1);
        f.SourceId = r->GetAsInteger(2);
        f.Source = r->GetAsString(3);
        f.Protocol = r->GetAsString(4);
        f.ProtocolName = r->GetAsString(5);
        f.BegDt = ReadTs(r.get(), 6);
        f.EndDt = ReadTs(r.get(), 7);
        f.CreateDt = ReadTs(r.get(), 8);
        f.Processed = r->GetAsInteger(9);
        f.Success = r->GetAsInteger(10);
        f.Ignored = r->GetAsInteger(11);
        f.Unknowns = r->GetAsInteger(12);
        f.CallsQty = r->GetAsInteger(13);
        f.TariffQty = r->GetAsInteger(14);
        f.UnknQty = r->GetAsInteger(15);
        f.BrokQty = r->GetAsInteger(16);
        out << f;
    }
    return out;
}

QStringList FileJobHistory(TbuDBConnection *ADB, qint64 AFileId)
{
    QStringList out;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select concat_ws('|', to_char(h.done_dt, 'DD.MM.YYYY HH24:MI:SS'), h.jt_code, h.counts_before,"
                       " h.counts_after) from bvx_billing.file_history(cast(:1 as bigint)) h"),
        TbuDBQueryOptions(), QVariantList{AFileId});
    for (; !r->Eof(); r->Next())
        out << r->GetAsString(0);
    return out;
}

QList<TUsageSource> UsageSources(TbuDBConnection *ADB, const QString &AServiceClass, const QString &AProtocol)
{
    QList<TUsageSource> out;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select s.source_id, s.name, coalesce(s.protocol, ''), coalesce(s.service_class, ''),"
                       " coalesce(s.is_active, 1) from sources s"
                       " where (coalesce(cast(:1 as varchar), '') = '' or s.service_class = cast(:1 as varchar))"
                       "   and (coalesce(cast(:2 as varchar), '') = '' or s.protocol = cast(:2 as varchar))"
                       " order by s.name, s.source_id"),
        TbuDBQueryOptions(), QVariantList{AServiceClass, AProtocol});
    for (; !r->Eof(); r->Next())
        out << TUsageSource{r->GetAsInteger(0), r->GetAsString(1), r->GetAsString(2), r->GetAsString(3),
                            r->GetAsInteger(4) != 0};
    return out;
}

QList<TJobWire> FileJobWires(TbuDBConnection *ADB, const QString &AServiceClass, qint64 ASourceId,
                             const QString &AProtocol, const QDateTime &AFrom, const QDateTime &ATo)
{
    QList<TJobWire> out;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select w.wire_id, w.name, w.source_id, w.source_name, to_char(w.begin_dt, 'YYYY-MM-DD HH24:MI:SS'),"
                       " to_char(w.end_dt, 'YYYY-MM-DD HH24:MI:SS'), coalesce(w.service_group, '')"
                       "  from bvx_billing.file_job_wires(cast(:1 as varchar), cast(:2 as bigint), cast(:3 as varchar),"
                       " cast(:4 as timestamp), cast(:5 as timestamp)) w"),
        TbuDBQueryOptions(), QVariantList{AServiceClass, ASourceId, AProtocol, Ts(AFrom), Ts(ATo)});
    for (; !r->Eof(); r->Next())
        out << TJobWire{r->GetAsInteger(0), r->GetAsString(1), r->GetAsInteger(2), r->GetAsString(3),
                        ReadTs(r.get(), 4),  ReadTs(r.get(), 5),    r->GetAsString(6)};
    return out;
}

QList<qint64> LastRebillWires(TbuDBConnection *ADB)
{
    QList<qint64> out;
    std::unique_ptr<TbuDBRecords> r =
        ADB->Select(QStringLiteral("select wire_id from bvx_billing.last_rebill_wires()"), TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next())
        out << r->GetAsInteger(0);
    return out;
}

qint64 QueueFileJob(TbuDBConnection *ADB, const QString &AJob, const QDateTime &AFrom, const QDateTime &ATo,
                    qint64 ASourceId, const QString &AProtocol, const QString &ALoadType, const QList<qint64> &AWires)
{
    return CountInUnit(ADB,
                       QStringLiteral("select bvx_billing.queue_file_job(cast(:1 as varchar), cast(:2 as timestamp),"
                                      " cast(:3 as timestamp), cast(:4 as bigint), cast(:5 as varchar), cast(:6 as varchar),"
                                      " cast(:7 as bigint[]))"),
                       QVariantList{AJob, Ts(AFrom), Ts(ATo), ASourceId, AProtocol,
                                    ALoadType.isEmpty() ? QVariant() : QVariant(ALoadType), IdArray(AWires)});
}

QList<TCdrTable> CdrTablesK4(TbuDBConnection *ADB)
{
    QList<TCdrTable> out;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select table_id, code, name from cdr_tables_k4 order by table_id"), TbuDBQueryOptions(),
        QVariantList{});
    for (; !r->Eof(); r->Next())
        out << TCdrTable{r->GetAsInteger(0), r->GetAsString(1), r->GetAsString(2)};
    return out;
}

bool ReloadK4Available(TbuDBConnection *ADB)
{
    return ADB->Select(QStringLiteral("select to_regprocedure('reload_cdr_k4(bigint, varchar, varchar, varchar)') is not null"
                                      " and to_regclass('cdr_tables_k4') is not null"),
                       QVariantList{})
        .toBool();
}

bool ListingEmailAvailable(TbuDBConnection *ADB)
{
    return ADB->Select(QStringLiteral("select to_regprocedure('get_list_email(bigint)') is not null"), QVariantList{}).toBool();
}

QString MonthYymm(const QDate &AMonth) { return AMonth.isValid() ? AMonth.toString(QStringLiteral("yyMM")) : QString(); }

qint64 QueueReloadK4(TbuDBConnection *ADB, const QList<qint64> &AFileIds, qint64 ATableId, const QString &AMonth1,
                     const QString &AMonth2)
{
    return CountInUnit(ADB,
                       QStringLiteral("select bvx_billing.queue_reload_k4(cast(:1 as bigint[]), cast(:2 as bigint),"
                                      " cast(:3 as varchar), cast(:4 as varchar))"),
                       QVariantList{IdArray(AFileIds), ATableId, AMonth1, AMonth2});
}

void ReloadCdrK4(TbuDBConnection *ADB, qint64 AFileId, const QString &ATableCode, const QString &AMonth1,
                 const QString &AMonth2)
{
    ADB->Execute(QStringLiteral("call reload_cdr_k4(cast(:1 as bigint), cast(:2 as varchar), cast(:3 as varchar),"
                                " cast(:4 as varchar))"),
                 QVariantList{AFileId, ATableCode, AMonth1, AMonth2}, qoAutoCommit);
}

qint64 QueueBillMails(TbuDBConnection *ADB, const QList<qint64> &AClientIds, const QDate &AFrom, const QDate &ATo)
{
    return CountInUnit(ADB,
                       QStringLiteral("select bvx_billing.queue_bill_mails(cast(:1 as bigint[]), cast(:2 as timestamp),"
                                      " cast(:3 as timestamp))"),
                       QVariantList{IdArray(AClientIds), Day(AFrom), Day(ATo)});
}

qint64 QueueListingMails(TbuDBConnection *ADB, const TListingMail &AMail)
{
    return CountInUnit(ADB,
                       QStringLiteral("select bvx_billing.queue_listing_mails(cast(:1 as bigint[]), cast(:2 as timestamp),"
                                      " cast(:3 as timestamp), cast(:4 as varchar), cast(:5 as varchar), cast(:6 as varchar),"
                                      " cast(:7 as varchar), cast(:8 as varchar), cast(:9 as timestamp))"),
                       QVariantList{IdArray(AMail.Groups), Day(AMail.From), Day(AMail.To), AMail.OutFormat,
                                    AMail.ListingType, AMail.CallTypes, AMail.Period, AMail.Email,
                                    Ts(AMail.StartTime)});
}

namespace {
QList<TListingChoice> Choices(TbuDBConnection *ADB, const QString &ASql)
{
    QList<TListingChoice> out;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(ASql, TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next())
        out << TListingChoice{r->GetAsString(0), r->GetAsString(1), r->GetAsString(2)};
    return out;
}
} // namespace

QList<TListingChoice> ListingTypes(TbuDBConnection *ADB)
{
    return Choices(ADB, QStringLiteral("select list_type, name, coalesce(service_class, '') from call_list_types order by name"));
}

QList<TListingChoice> ListingCallTypes(TbuDBConnection *ADB)
{
    return Choices(ADB, QStringLiteral("select call_type, name, coalesce(service_class, '') from call_types order by name"));
}

QList<TListingChoice> ListingServiceClasses(TbuDBConnection *ADB)
{
    return Choices(ADB, QStringLiteral("select c.service_class, c.name, c.service_class from service_classes c"
                                       " where exists (select 1 from call_list_types t"
                                       "                where t.service_class is null or t.service_class = c.service_class)"
                                       " order by c.name"));
}

QList<TListingChoice> ServiceGroupTypes(TbuDBConnection *ADB)
{
    return Choices(ADB, QStringLiteral("select service_group_type_id::text, name, '' from service_group_types order by name"));
}

QList<TListingChoice> DocPrintCodes(TbuDBConnection *ADB)
{
    return Choices(ADB, QStringLiteral("select doc_print_code, name, coalesce(service_class, '') from doc_print_types order by name"));
}
