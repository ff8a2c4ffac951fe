// The options of the client-status and resource-transfer jobs (see the header).
#include "billing/data/job_option_routines.h"

#include "base/db_connection.h"

#include <QVariant>

namespace {

QVariant Day(const QDate &D) { return D.isValid() ? QVariant(D.toString(Qt::ISODate)) : QVariant(); }

QString IdArray(const QList<qint64> &AIds)
{
    QStringList s;
    for (qint64 id : AIds)
        s << QString::number(id);
    return u'{' + s.join(u',') + u'}';
}

qint64 InOwnUnit(TbuDBConnection *ADB, const QString &ASql, const QVariantList &AParams)
{
    const bool own = !ADB->InTransaction();
    if (own)
        ADB->StartTransaction();
    try {
        const qint64 id = ADB->Select(ASql, AParams).toLongLong();
        if (own)
            ADB->Commit();
        return id;
    } catch (...) {
        if (own) {
            try {
                if (ADB->InTransaction() || ADB->InWriteTransaction())
                    ADB->Rollback();
            } catch (const std::exception &) {
            }
        }
        throw;
    }
}

QList<QPair<qint64, QString>> Pairs(TbuDBConnection *ADB, const QString &ASql)
{
    QList<QPair<qint64, QString>> out;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(ASql, TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next())
        out << qMakePair(r->GetAsInteger(0), r->GetAsString(1));
    return out;
}

} // namespace

void DefaultClientStatusPeriod(const QDate &AWorkDate, QDate &AFrom, QDate &AOn)
{
    const QDate first(AWorkDate.year(), AWorkDate.month(), 1);
    AOn = first.addDays(-1);
    AFrom = first.addMonths(-3);
}

bool LastClientStatusOptions(TbuDBConnection *ADB, TClientStatusOptions &AOptions)
{
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select to_char(date_from, 'YYYY-MM-DD'), to_char(date_on, 'YYYY-MM-DD'), all_clients,"
                       " coalesce(client_group_id, 0), physical, coalesce(excl_account_filter, '')"
                       "  from jt_client_status_options where personal_id = bvx_current_personal_id()"
                       " order by jt_task_id desc limit 1"),
        TbuDBQueryOptions(), QVariantList{});
    if (r->Eof())
        return false;
    AOptions = TClientStatusOptions();
    AOptions.DateFrom = QDate::fromString(r->GetAsString(0), Qt::ISODate);
    AOptions.DateOn = QDate::fromString(r->GetAsString(1), Qt::ISODate);
    AOptions.AllClients = r->GetAsInteger(2) == 1;
    AOptions.ClientGroupId = r->GetAsInteger(3);
    AOptions.Physical = int(r->GetAsInteger(4));
    AOptions.ExclAccountFilter = r->GetAsString(5);
    return true;
}

bool LastTransferWireOptions(TbuDBConnection *ADB, TTransferWireOptions &AOptions)
{
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select to_char(date_on, 'YYYY-MM-DD'), coalesce(client_group_id, 0), source_id_from, source_id_to"
                       "  from jt_transfer_wire_options where personal_id = bvx_current_personal_id()"
                       " order by jt_task_id desc limit 1"),
        TbuDBQueryOptions(), QVariantList{});
    if (r->Eof())
        return false;
    AOptions.DateOn = QDate::fromString(r->GetAsString(0), Qt::ISODate);
    AOptions.ClientGroupId = r->GetAsInteger(1);
    AOptions.SourceIdFrom = r->GetAsInteger(2);
    AOptions.SourceIdTo = r->GetAsInteger(3);
    return true;
}

qint64 QueueClientStatus(TbuDBConnection *ADB, const TClientStatusOptions &O, qint64 ACompanyId)
{
    return InOwnUnit(ADB,
                     QStringLiteral("select bvx_billing.queue_client_status(cast(:1 as date), cast(:2 as date),"
                                    " cast(:3 as boolean), cast(:4 as bigint), cast(:5 as bigint), cast(:6 as varchar),"
                                    " cast(:7 as bigint[]), cast(:8 as bigint))"),
                     {Day(O.DateFrom), Day(O.DateOn), O.AllClients ? QStringLiteral("true") : QStringLiteral("false"),
                      O.ClientGroupId, qint64(O.Physical),
                      O.ExclAccountFilter.trimmed().isEmpty() ? QVariant() : QVariant(O.ExclAccountFilter),
                      IdArray(O.ClientIds), ACompanyId});
}

qint64 QueueTransferWire(TbuDBConnection *ADB, const TTransferWireOptions &O, qint64 ACompanyId)
{
    return InOwnUnit(ADB,
                     QStringLiteral("select bvx_billing.queue_transfer_wire(cast(:1 as date), cast(:2 as bigint),"
                                    " cast(:3 as bigint), cast(:4 as bigint), cast(:5 as bigint))"),
                     {Day(O.DateOn), O.ClientGroupId, O.SourceIdFrom ? QVariant(O.SourceIdFrom) : QVariant(),
                      O.SourceIdTo ? QVariant(O.SourceIdTo) : QVariant(), ACompanyId});
}

QList<QPair<qint64, QString>> JobOptionClientGroups(TbuDBConnection *ADB)
{
    return Pairs(ADB, QStringLiteral("select client_group_id, name from client_groups order by name, 1"));
}

QList<QPair<qint64, QString>> JobOptionClients(TbuDBConnection *ADB)
{
    return Pairs(ADB, QStringLiteral("select client_id, name from clients order by name, 1"));
}

QList<QPair<qint64, QString>> JobOptionSources(TbuDBConnection *ADB)
{
    return Pairs(ADB, QStringLiteral("select source_id, name || case when is_active = 1 then '' else ' (неактивен)' end"
                                     "  from sources order by is_active desc, name, 1"));
}
