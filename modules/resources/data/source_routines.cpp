// The usage-record sources in the database.
#include "resources/data/source_routines.h"

#include "base/db_connection.h"
#include "ground/exceptions.h"

// Reads and writes the sources with their parameters, linked pools and access-list templates,
// through static methods that keep no state between calls. The card is loaded into a structure,
// edited outside and handed back to be saved as one unit with the caller's further pages. The
// smaller changes go through one helper that commits a single statement. Both ways of writing
// first ask whether a transaction is open: if so they join it and leave the commit to the caller,
// otherwise they start and finish their own.
bool SourceACLPageVisible(TbuDBConnection *ADB, bool AInserting, const QString &AServiceClass, const QString &AProtocol)
{
    // The cheap conditions come first, so a new source, another class or an empty protocol costs
    // no query.
    if (AInserting || AServiceClass != QLatin1String("I") || AProtocol.isEmpty())
        return false;
    // The protocol keeps its resource types as one string of codes, and strpos gives 0 when a code
    // is not in it. With 'PT' stored, type 'T' is found at position 2 and counts. The inner limit
    // stops at the first match, so the count is 0 or 1.
    const QVariant found = ADB->Select(
        QStringLiteral("select count(*) from (select 1 from protocols p, wire_types w"
                       " where p.protocol = :1 and strpos(p.wire_types, w.wire_type) > 0"
                       " and w.can_use_acl_template = 1 limit 1) x"),
        QVariantList{AProtocol});
    return found.toLongLong() == 1;
}

bool TSourceRoutines::Load(TbuDBConnection *ADB, qint64 ASourceId, TSourceCard &ACard)
{
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select source_id, service_class, source, name, protocol, is_active, is_virtual, begin_date,"
                       " min_period_alert, company_id, company_info_id from sources where source_id = :1"),
        TbuDBQueryOptions(), QVariantList{ASourceId});
    // Nothing has been written to ACard yet, so a missing source leaves the caller's card as it
    // was.
    if (r->Eof())
        return false;
    ACard.SourceId = r->GetAsInteger(QStringLiteral("source_id"));
    // Codes are trimmed because they are compared exactly elsewhere, as with class "I" above; a
    // blank-padded code would not match.
    ACard.ServiceClass = r->GetAsString(QStringLiteral("service_class")).trimmed();
    ACard.Source = r->GetAsString(QStringLiteral("source"));
    ACard.Name = r->GetAsString(QStringLiteral("name"));
    ACard.Protocol = r->GetAsString(QStringLiteral("protocol")).trimmed();
    ACard.IsActive = r->GetAsInteger(QStringLiteral("is_active")) != 0;
    ACard.IsVirtual = r->GetAsInteger(QStringLiteral("is_virtual")) != 0;
    // A null date must stay an invalid QDateTime, which Save turns back into a null.
    const int bd = r->GetFieldIndexEx(QStringLiteral("begin_date"));
    ACard.BeginDate = r->IsNull(bd) ? QDateTime() : r->GetAsVariant(bd).toDateTime();
    // No alert period and a period of 0 are different values, hence a QVariant that is null for
    // the first.
    const int mp = r->GetFieldIndexEx(QStringLiteral("min_period_alert"));
    ACard.MinPeriodAlert = r->IsNull(mp) ? QVariant() : QVariant(r->GetAsInteger(mp));
    ACard.CompanyId = r->GetAsInteger(QStringLiteral("company_id"));
    ACard.CompanyInfoId = r->GetAsInteger(QStringLiteral("company_info_id"));
    // A card loaded a second time would otherwise keep the earlier parameters and Save would write
    // them to this source.
    ACard.Params.clear();
    std::unique_ptr<TbuDBRecords> p = ADB->Select(
        QStringLiteral("select param_code, value from source_params where source_id = :1 order by source_param_id"),
        TbuDBQueryOptions(), QVariantList{ASourceId});
    for (; !p->Eof(); p->Next())
        ACard.Params.emplace_back(p->GetAsString(0), p->GetAsString(1));
    return true;
}

// Chooses between a transaction of its own and a savepoint in the caller's, writes the record, its
// parameters and the callback's part in that order, then commits or releases. The order matters:
// parameters and callback need the id, which a new source gets only with its insert.
void TSourceRoutines::Save(TbuDBConnection *ADB, TSourceCard &ACard, const std::function<void(qint64)> &AAfter)
{
    // For the company references 0 or less means none chosen and is stored as null.
    auto nullIfZero = [](qint64 V) { return V > 0 ? QVariant(V) : QVariant(); };
    // Remembered before anything is started, because InTransaction can no longer tell the two
    // cases apart afterwards; the end of the save and the error path both depend on it.
    const bool ownTransaction = !ADB->InTransaction();
    if (ownTransaction)
        ADB->StartTransaction();
    else
        ADB->Execute(QStringLiteral("savepoint source_card_save"), QVariantList{}, {});
    // The new id is kept in a local until the save has succeeded, so a card whose insert was
    // rolled back is still seen as new on the next try.
    qint64 id = ACard.SourceId;
    try {
        // Nulls bind with their column's type.
        const QVariant begin = ACard.BeginDate.isValid() ? QVariant(ACard.BeginDate) : QVariant(QMetaType(QMetaType::QDateTime));
        // Unlike the company ids, a 0 here is a real value and is stored as 0; only a null variant
        // becomes null.
        const QVariant minPeriod = ACard.MinPeriodAlert.isNull() ? QVariant(QMetaType(QMetaType::LongLong)) : QVariant(ACard.MinPeriodAlert.toLongLong());
        if (id <= 0) {
            // A sequence does not go back with a rollback, so a failed save leaves a gap in the
            // ids.
            id = ADB->GetNextSequence(QStringLiteral("sources_seq"));
            // The binds also go by position here: eleven values for the eleven named places, while
            // the creation time and the owner are filled in by the database. A column added in the
            // middle needs its value at the same place in the list.
            ADB->Execute(QStringLiteral("insert into sources (source_id, service_class, source, name, protocol, is_active,"
                                        " is_virtual, begin_date, min_period_alert, company_id, company_info_id,"
                                        " create_dt, owner)"
                                        " values (:id, :cls, :src, :name, :prot, :act, :virt, :bdate, :alert, :comp, :compinfo, localtimestamp(0),"
                                        " bvx_current_personal_id())"),
                         QVariantList{id, ACard.ServiceClass, ACard.Source, ACard.Name, ACard.Protocol,
                                      qint64(ACard.IsActive), qint64(ACard.IsVirtual), begin, minPeriod,
                                      nullIfZero(ACard.CompanyId), nullIfZero(ACard.CompanyInfoId)},
                         {});
        } else {
            // The service class is fixed once the source exists.
            // Binds go by their order in the text.
            ADB->Execute(QStringLiteral("update sources set source = :src, name = :name, protocol = :prot, is_active = :act,"
                                        " is_virtual = :virt, begin_date = :bdate, min_period_alert = :alert,"
                                        " company_id = :comp, company_info_id = :compinfo, changed = localtimestamp(0),"
                                        " changer = bvx_current_personal_id() where source_id = :id"),
                         QVariantList{ACard.Source, ACard.Name, ACard.Protocol, qint64(ACard.IsActive),
                                      qint64(ACard.IsVirtual), begin, minPeriod,
                                      nullIfZero(ACard.CompanyId), nullIfZero(ACard.CompanyInfoId), id},
                         {});
        }
        // Each parameter is replaced by a delete and an insert, so it need not be known whether it
        // existed. An empty value stops after the delete. Codes that are not in Params stay
        // untouched, and of a code listed twice the last entry counts: values 1 and then 2 leave
        // 2.
        for (const auto &[code, value] : ACard.Params) {
            ADB->Execute(QStringLiteral("delete from source_params where source_id = :1 and param_code = :2"),
                         QVariantList{id, code}, {});
            if (!value.isEmpty())
                ADB->Execute(QStringLiteral("insert into source_params (source_id, param_code, value) values (:1, :2, :3)"),
                             QVariantList{id, code, value}, {});
        }
        // Called before the commit, with the id of the new or existing source, so that an
        // exception from the callback takes the record and its parameters back too. A callback
        // that commits by itself would break this unit.
        if (AAfter)
            AAfter(id);
        // In the caller's transaction only the savepoint is released; the changes become lasting
        // when the caller commits.
        if (ownTransaction)
            ADB->Commit();
        else
            ADB->Execute(QStringLiteral("release savepoint source_card_save"), QVariantList{}, {});
    } catch (...) {
        // An own transaction is rolled back whole, if it is still open. In the caller's, going
        // back to the savepoint undoes this save alone and makes the transaction usable again, as
        // PostgreSQL refuses further statements after an error until then.
        if (ownTransaction) {
            if (ADB->InTransaction())
                ADB->Rollback();
        } else {
            ADB->Execute(QStringLiteral("rollback to savepoint source_card_save"), QVariantList{}, {});
        }
        throw;
    }
    // Reached only on success; from here on the card counts as an existing source.
    ACard.SourceId = id;
}

namespace {

// One statement as its own unit of work (or the caller's, when one is open).
void RunCommitted(TbuDBConnection *ADB, const QString &ASql, const QVariantList &ABinds)
{
    // The answer decides who ends the work: with a transaction already open this neither commits
    // nor rolls back, and an error is left to the caller, whose transaction has no savepoint here
    // to return to.
    const bool own = !ADB->InTransaction();
    if (own)
        ADB->StartTransaction();
    try {
        ADB->Execute(ASql, ABinds, {});
        if (own)
            ADB->Commit();
    } catch (...) {
        if (own && ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

// Tells a deleted template from a quiet success: an update that matches no row raises no error,
// and a read would give the same empty text as a template without one.
void RaiseIfGone(TbuDBConnection *ADB, qint64 AId)
{
    if (ADB->Select(QStringLiteral("select count(*) from acl_templates where acl_template_id = :1"), QVariantList{AId})
            .toLongLong()
        == 0)
        throw EbvxException(QStringLiteral("Запись больше не существует"));
}

} // namespace

void TSourceRoutines::LinkPool(TbuDBConnection *ADB, qint64 ASourceId, qint64 APoolId)
{
    RunCommitted(ADB, QStringLiteral("insert into sources_ip_pool_names (source_id, ip_pool_name_id) values (:1, :2)"),
                 QVariantList{ASourceId, APoolId});
}

void TSourceRoutines::UnlinkPool(TbuDBConnection *ADB, qint64 ASourceId, qint64 APoolId)
{
    RunCommitted(ADB, QStringLiteral("delete from sources_ip_pool_names where source_id = :1 and ip_pool_name_id = :2"),
                 QVariantList{ASourceId, APoolId});
}

QList<qint64> TSourceRoutines::PoolIds(TbuDBConnection *ADB, qint64 ASourceId)
{
    QList<qint64> ids;
    std::unique_ptr<TbuDBRecords> r =
        ADB->Select(QStringLiteral("select ip_pool_name_id from sources_ip_pool_names where source_id = :1"),
                    TbuDBQueryOptions(), QVariantList{ASourceId});
    for (; !r->Eof(); r->Next())
        ids << r->GetAsInteger(0);
    return ids;
}

QString TSourceRoutines::ServiceClassName(TbuDBConnection *ADB, const QString &AServiceClass)
{
    // An aggregate without grouping returns one row even when nothing matches; its max is then
    // null and coalesce gives back the code passed in. The single bind serves both places of :1.
    return ADB->Select(QStringLiteral("select coalesce(max(name), :1) from service_classes where service_class = :1"),
                       QVariantList{AServiceClass})
        .toString();
}

QList<QPair<QString, QString>> TSourceRoutines::Protocols(TbuDBConnection *ADB, const QString &AServiceClass)
{
    QList<QPair<QString, QString>> list;
    std::unique_ptr<TbuDBRecords> r =
        ADB->Select(QStringLiteral("select protocol, name from protocols where service_class = :1 order by name"),
                    TbuDBQueryOptions(), QVariantList{AServiceClass});
    // Only the code is trimmed, as Load does with the card's protocol, so the two can be compared;
    // the name stays as stored.
    for (; !r->Eof(); r->Next())
        list.append({r->GetAsString(0).trimmed(), r->GetAsString(1)});
    return list;
}

QString TSourceRoutines::SourceName(TbuDBConnection *ADB, qint64 ASourceId)
{
    // Here too max provides a row for an unknown id, with a null that reads as an empty string.
    return ADB->Select(QStringLiteral("select max(name) from sources where source_id = :1"), QVariantList{ASourceId})
        .toString();
}

QString TSourceRoutines::WireTypeName(TbuDBConnection *ADB, const QString &AWireType)
{
    return ADB->Select(QStringLiteral("select max(name) from wire_types where wire_type = :1"), QVariantList{AWireType})
        .toString();
}

QList<TSourcePool> TSourceRoutines::Pools(TbuDBConnection *ADB, qint64 ASourceId)
{
    QList<TSourcePool> pools;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select p.ip_pool_name_id, p.ip_pool_name, p.router_ip, p.mask, p.dns_ip, p.subnet_ip"
                       " from sources_ip_pool_names sip join ip_pool_names p on p.ip_pool_name_id = sip.ip_pool_name_id"
                       " where sip.source_id = :1"),
        TbuDBQueryOptions(), QVariantList{ASourceId});
    // Fields are read by position, so the select list and the members of TSourcePool must keep the
    // same order.
    for (; !r->Eof(); r->Next())
        pools.append({r->GetAsInteger(0), r->GetAsString(1), r->GetAsString(2), r->GetAsString(3), r->GetAsString(4),
                      r->GetAsString(5)});
    return pools;
}

QList<TACLTemplate> TSourceRoutines::ACLTemplates(TbuDBConnection *ADB, qint64 ASourceId)
{
    QList<TACLTemplate> list;
    // An id of 0 or less makes the first condition true for each row and switches the filter off.
    // The id in the ordering keeps templates of the same name in a steady order.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select acl_template_id, source_id, name from acl_templates"
                       " where :1 <= 0 or source_id = :1 order by name, acl_template_id"),
        TbuDBQueryOptions(), QVariantList{ASourceId});
    for (; !r->Eof(); r->Next())
        list.append({r->GetAsInteger(0), r->GetAsInteger(1), r->GetAsString(2)});
    return list;
}

qint64 TSourceRoutines::SaveACLTemplate(TbuDBConnection *ADB, const TACLTemplate &ATemplate)
{
    // The checks come before any database call, so a refused template uses up no id. The name is
    // tested trimmed and stored trimmed, so blanks alone do not pass.
    if (ATemplate.Name.trimmed().isEmpty())
        throw EbvxException(QStringLiteral("Укажите \"Название\""));
    if (ATemplate.SourceId <= 0)
        throw EbvxException(QStringLiteral("Укажите \"Источник\""));
    qint64 id = ATemplate.Id;
    if (id <= 0) {
        id = ADB->GetNextSequence(QStringLiteral("acl_templates_seq"));
        RunCommitted(ADB, QStringLiteral("insert into acl_templates (acl_template_id, source_id, name) values (:1, :2, :3)"),
                     QVariantList{id, ATemplate.SourceId, ATemplate.Name.trimmed()});
    } else {
        RaiseIfGone(ADB, id);
        // Only the name is written: an existing template stays with its source whatever SourceId
        // holds, though the check above still wants it above 0.
        RunCommitted(ADB, QStringLiteral("update acl_templates set name = :1 where acl_template_id = :2"),
                     QVariantList{ATemplate.Name.trimmed(), id});
    }
    return id;
}

void TSourceRoutines::DeleteACLTemplate(TbuDBConnection *ADB, qint64 AId)
{
    RunCommitted(ADB, QStringLiteral("delete from acl_templates where acl_template_id = :1"), QVariantList{AId});
}

QString TSourceRoutines::ReadACLTemplateText(TbuDBConnection *ADB, qint64 AId)
{
    RaiseIfGone(ADB, AId);
    // A template whose text was never written holds null and reads as empty; the check before has
    // already ruled out a missing one.
    return ADB->Select(QStringLiteral("select coalesce(max(data), '') from acl_templates where acl_template_id = :1"),
                       QVariantList{AId})
        .toString();
}

void TSourceRoutines::WriteACLTemplateText(TbuDBConnection *ADB, qint64 AId, const QString &AText)
{
    RaiseIfGone(ADB, AId);
    RunCommitted(ADB, QStringLiteral("update acl_templates set data = :1 where acl_template_id = :2"),
                 QVariantList{AText, AId});
}
