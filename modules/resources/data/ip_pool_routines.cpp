// The IP address pools in the database (see the header).
#include "resources/data/ip_pool_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "ground/exceptions.h"

namespace {

// Moves address pools between ip_pool_names and TIPPool, and lists the resource types offered for
// them. On the way to the database, optional texts are trimmed and blank ones become typed nulls,
// so a field left empty and one holding only spaces are stored alike. Saving and deleting join an
// open transaction and leave its end to the caller; otherwise each opens its own, commits it, and
// on an error rolls back and rethrows.
QVariant TextOrNull(const QString &AText)
{
    const QString t = AText.trimmed();
    return t.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(t);
}

} // namespace

// Inactive pools are returned as well, in order of id; a caller that wants only the active ones
// checks IsActive.
QList<TIPPool> LoadIPPools(TbuDBConnection *ADB)
{
    QList<TIPPool> pools;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select ip_pool_name_id, ip_pool_name, router_ip, mask, dns_ip, subnet_ip, wire_type,"
                       " quarantine_period, is_active from ip_pool_names order by ip_pool_name_id"),
        TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next()) {
        TIPPool p;
        p.Id = r->GetAsInteger(0);
        p.Name = r->GetAsString(1);
        p.RouterIp = r->GetAsString(2);
        p.Mask = r->GetAsString(3);
        p.DnsIp = r->GetAsString(4);
        p.SubnetIp = r->GetAsString(5);
        p.WireType = r->GetAsString(6).trimmed();
        p.QuarantinePeriod = r->GetAsInteger(7);
        p.IsActive = r->GetAsInteger(8) != 0;
        pools << p;
    }
    return pools;
}

qint64 SaveIPPool(TbuDBConnection *ADB, const TIPPool &APool)
{
    // Checked before a transaction is opened, so a refusal leaves nothing to undo. A name of
    // spaces only counts as missing, since the trimmed name is what gets stored.
    if (APool.Name.trimmed().isEmpty())
        throw EbvxException(QStringLiteral("Укажите \"Название\""));
    const bool own = !ADB->InTransaction();
    if (own)
        ADB->StartTransaction();
    qint64 id = APool.Id;
    try {
        // Eight values in the order of :1 to :8 in both statements; the id follows as :9. A
        // quarantine period of 30 is stored as 30, while zero or a negative one is stored as a
        // null of integer type.
        const QVariantList values{APool.Name.trimmed(), TextOrNull(APool.RouterIp), TextOrNull(APool.Mask),
                                  TextOrNull(APool.DnsIp), TextOrNull(APool.SubnetIp), TextOrNull(APool.WireType),
                                  APool.QuarantinePeriod > 0 ? QVariant(APool.QuarantinePeriod)
                                                             : QVariant(QMetaType(QMetaType::LongLong)),
                                  qint64(APool.IsActive)};
        // Any id not above zero means a new pool. It gets its number from the sequence, and that
        // number is what the function returns; for an update the given id comes back.
        if (id <= 0) {
            id = ADB->GetNextSequence(QStringLiteral("ip_pool_names_seq"));
            ADB->Execute(QStringLiteral("insert into ip_pool_names (ip_pool_name, router_ip, mask, dns_ip, subnet_ip,"
                                        " wire_type, quarantine_period, is_active, ip_pool_name_id, owner)"
                                        " values (:1, :2, :3, :4, :5, :6, :7, :8, :9, bvx_current_personal_id())"),
                         QVariantList(values) << id, {});
        } else {
            // The update stamps the time and the staff member on the server, and leaves the owner
            // set at the insert as it was.
            ADB->Execute(QStringLiteral("update ip_pool_names set ip_pool_name = :1, router_ip = :2, mask = :3,"
                                        " dns_ip = :4, subnet_ip = :5, wire_type = :6, quarantine_period = :7,"
                                        " is_active = :8, changed = localtimestamp(0),"
                                        " changer = bvx_current_personal_id() where ip_pool_name_id = :9"),
                         QVariantList(values) << id, {});
        }
        if (own)
            ADB->Commit();
    } catch (...) {
        // When the transaction belongs to the caller, it is left open for the caller to roll back.
        if (own && ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
    return id;
}

void DeleteIPPool(TbuDBConnection *ADB, qint64 AId)
{
    const bool own = !ADB->InTransaction();
    if (own)
        ADB->StartTransaction();
    try {
        ADB->Execute(QStringLiteral("delete from ip_pool_names where ip_pool_name_id = :1"), QVariantList{AId}, {});
        if (own)
            ADB->Commit();
    } catch (...) {
        if (own && ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

// Type codes are trimmed as in LoadIPPools, so a pool's WireType can be matched with this list by
// plain comparison.
QList<QPair<QString, QString>> IPPoolWireTypes(TbuDBConnection *ADB)
{
    QList<QPair<QString, QString>> types;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(QStringLiteral("select wire_type, name from wire_types order by name"),
                                                  TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next())
        types << qMakePair(r->GetAsString(0).trimmed(), r->GetAsString(1));
    return types;
}
