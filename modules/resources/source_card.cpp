// The usage-record source card: page rules, save, IP pool tree.
#include "resources/source_card.h"

#include "base/db_connection.h"
#include "ground/exceptions.h"

#include <QFile>
#include <QStringConverter>
#include <QStringList>

#include <algorithm>

bool ParseIPv4(const QString &AText, quint32 &AValue)
{
    const QStringList parts = AText.trimmed().split(u'.');
    if (parts.size() != 4)
        return false;
    quint32 v = 0;
    for (const QString &p : parts) {
        bool ok = false;
        const uint n = p.toUInt(&ok);
        if (!ok || p.isEmpty() || n > 255)
            return false;
        v = (v << 8) | n;
    }
    AValue = v;
    return true;
}

QString IPv4Text(quint32 AValue)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(AValue >> 24)
        .arg((AValue >> 16) & 0xFF)
        .arg((AValue >> 8) & 0xFF)
        .arg(AValue & 0xFF);
}

QString IPNetText(quint32 AIp, quint32 AMask)
{
    // From all bits set, one zero comes in from the right at each step until the mask is met.
    quint32 v = 0xFFFFFFFFu;
    int len = 32;
    while (v != AMask) {
        if (v < AMask || len <= 0)
            return IPv4Text(AIp) + u'/' + IPv4Text(AMask);
        v <<= 1;
        --len;
    }
    return IPv4Text(AIp) + u'/' + QString::number(len);
}

namespace {

// P holds R's network; one network over the same address is the parent when its mask is shorter
// (compared as signed, so that 0.0.0.0/0 is no parent of a network at 0.0.0.0).
bool IsParent(const TIPPoolNode &P, const TIPPoolNode &R)
{
    if ((P.MaskValue & R.Ip) != P.Ip)
        return false;
    return R.Ip != P.Ip || qint32(P.MaskValue) < qint32(R.MaskValue);
}

} // namespace

std::vector<int> ComputeIPPoolTree(std::vector<TIPPoolNode> &APools, bool AUseSubnetIp)
{
    std::vector<int> order;
    for (int i = 0; i < int(APools.size()); ++i) {
        TIPPoolNode &p = APools[i];
        p.Pid = 0;
        p.Ip = p.MaskValue = 0;
        p.Net.clear();
        quint32 ip = 0, mask = 0;
        if (!ParseIPv4(AUseSubnetIp ? p.SubnetIp : p.RouterIp, ip) || !ParseIPv4(p.Mask, mask))
            continue;
        p.Ip = ip & mask;
        p.MaskValue = mask;
        p.Net = IPNetText(p.Ip, p.MaskValue);
        order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return APools[a].Ip != APools[b].Ip ? APools[a].Ip < APools[b].Ip : APools[a].MaskValue < APools[b].MaskValue;
    });
    auto byId = [&](qint64 Id) -> int {
        for (int i : order)
            if (APools[i].Id == Id)
                return i;
        return -1;
    };
    int candidate = -1;
    for (int i : order) {
        TIPPoolNode &r = APools[i];
        int c = candidate;
        // Up the candidate's parents; the walk ends at a pool without parent, or at a repeat.
        int steps = 0;
        while (c >= 0 && !IsParent(APools[c], r) && steps++ <= int(order.size()))
            c = APools[c].Pid ? byId(APools[c].Pid) : -1;
        if (c >= 0 && steps > int(order.size()))
            c = -1;
        r.Pid = c >= 0 ? APools[c].Id : 0;
        candidate = i;
    }
    return order;
}

bool SourceIPPoolsPageVisible(bool AInserting, bool AContainerInUse, const QString &AServiceClass,
                              const QString &AProtocol)
{
    return !AInserting && AContainerInUse && AServiceClass == QLatin1String("I")
           && (AProtocol == QLatin1String("N") || AProtocol == QLatin1String("O") || AProtocol == QLatin1String("S"));
}

bool SourceACLPageVisible(TbuDBConnection *ADB, bool AInserting, const QString &AServiceClass, const QString &AProtocol)
{
    if (AInserting || AServiceClass != QLatin1String("I") || AProtocol.isEmpty())
        return false;
    const QVariant found = ADB->Select(
        QStringLiteral("select count(*) from (select 1 from protocols p, wire_types w"
                       " where p.protocol = :1 and strpos(p.wire_types, w.wire_type) > 0"
                       " and w.can_use_acl_template = 1 limit 1) x"),
        QVariantList{AProtocol});
    return found.toLongLong() == 1;
}

bool LoadSourceCard(TbuDBConnection *ADB, qint64 ASourceId, TSourceCard &ACard)
{
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select source_id, service_class, source, name, protocol, is_active, is_virtual, begin_date,"
                       " min_period_alert, company_id, company_info_id from sources where source_id = :1"),
        TbuDBQueryOptions(), QVariantList{ASourceId});
    if (r->Eof())
        return false;
    ACard.SourceId = r->GetAsInteger(QStringLiteral("source_id"));
    ACard.ServiceClass = r->GetAsString(QStringLiteral("service_class")).trimmed();
    ACard.Source = r->GetAsString(QStringLiteral("source"));
    ACard.Name = r->GetAsString(QStringLiteral("name"));
    ACard.Protocol = r->GetAsString(QStringLiteral("protocol")).trimmed();
    ACard.IsActive = r->GetAsInteger(QStringLiteral("is_active")) != 0;
    ACard.IsVirtual = r->GetAsInteger(QStringLiteral("is_virtual")) != 0;
    const int bd = r->GetFieldIndexEx(QStringLiteral("begin_date"));
    ACard.BeginDate = r->IsNull(bd) ? QDateTime() : r->GetAsVariant(bd).toDateTime();
    const int mp = r->GetFieldIndexEx(QStringLiteral("min_period_alert"));
    ACard.MinPeriodAlert = r->IsNull(mp) ? QVariant() : QVariant(r->GetAsInteger(mp));
    ACard.CompanyId = r->GetAsInteger(QStringLiteral("company_id"));
    ACard.CompanyInfoId = r->GetAsInteger(QStringLiteral("company_info_id"));
    ACard.Params.clear();
    std::unique_ptr<TbuDBRecords> p = ADB->Select(
        QStringLiteral("select param_code, value from source_params where source_id = :1 order by source_param_id"),
        TbuDBQueryOptions(), QVariantList{ASourceId});
    for (; !p->Eof(); p->Next())
        ACard.Params.emplace_back(p->GetAsString(0), p->GetAsString(1));
    return true;
}

void SaveSourceCard(TbuDBConnection *ADB, TSourceCard &ACard, const std::function<void(qint64)> &AAfter)
{
    auto nullIfZero = [](qint64 V) { return V > 0 ? QVariant(V) : QVariant(); };
    const bool ownTransaction = !ADB->InTransaction();
    if (ownTransaction)
        ADB->StartTransaction();
    else
        ADB->Execute(QStringLiteral("savepoint source_card_save"), QVariantList{}, {});
    qint64 id = ACard.SourceId;
    try {
        // Nulls bind with their column's type.
        const QVariant begin = ACard.BeginDate.isValid() ? QVariant(ACard.BeginDate) : QVariant(QMetaType(QMetaType::QDateTime));
        const QVariant minPeriod = ACard.MinPeriodAlert.isNull() ? QVariant(QMetaType(QMetaType::LongLong)) : QVariant(ACard.MinPeriodAlert.toLongLong());
        if (id <= 0) {
            id = ADB->GetNextSequence(QStringLiteral("sources_seq"));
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
        for (const auto &[code, value] : ACard.Params) {
            ADB->Execute(QStringLiteral("delete from source_params where source_id = :1 and param_code = :2"),
                         QVariantList{id, code}, {});
            if (!value.isEmpty())
                ADB->Execute(QStringLiteral("insert into source_params (source_id, param_code, value) values (:1, :2, :3)"),
                             QVariantList{id, code, value}, {});
        }
        if (AAfter)
            AAfter(id);
        if (ownTransaction)
            ADB->Commit();
        else
            ADB->Execute(QStringLiteral("release savepoint source_card_save"), QVariantList{}, {});
    } catch (...) {
        if (ownTransaction) {
            if (ADB->InTransaction())
                ADB->Rollback();
        } else {
            ADB->Execute(QStringLiteral("rollback to savepoint source_card_save"), QVariantList{}, {});
        }
        throw;
    }
    ACard.SourceId = id;
}

namespace {

// One statement as its own unit of work (or the caller's, when one is open).
void RunCommitted(TbuDBConnection *ADB, const QString &ASql, const QVariantList &ABinds)
{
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

void RaiseIfGone(TbuDBConnection *ADB, qint64 AId)
{
    if (ADB->Select(QStringLiteral("select count(*) from acl_templates where acl_template_id = :1"), QVariantList{AId})
            .toLongLong()
        == 0)
        throw EbvxException(QStringLiteral("Запись больше не существует"));
}

} // namespace

void LinkSourcePool(TbuDBConnection *ADB, qint64 ASourceId, qint64 APoolId)
{
    RunCommitted(ADB, QStringLiteral("insert into sources_ip_pool_names (source_id, ip_pool_name_id) values (:1, :2)"),
                 QVariantList{ASourceId, APoolId});
}

void UnlinkSourcePool(TbuDBConnection *ADB, qint64 ASourceId, qint64 APoolId)
{
    RunCommitted(ADB, QStringLiteral("delete from sources_ip_pool_names where source_id = :1 and ip_pool_name_id = :2"),
                 QVariantList{ASourceId, APoolId});
}

QList<qint64> SourcePoolIds(TbuDBConnection *ADB, qint64 ASourceId)
{
    QList<qint64> ids;
    std::unique_ptr<TbuDBRecords> r =
        ADB->Select(QStringLiteral("select ip_pool_name_id from sources_ip_pool_names where source_id = :1"),
                    TbuDBQueryOptions(), QVariantList{ASourceId});
    for (; !r->Eof(); r->Next())
        ids << r->GetAsInteger(0);
    return ids;
}

QList<TACLTemplate> LoadACLTemplates(TbuDBConnection *ADB, qint64 ASourceId)
{
    QList<TACLTemplate> list;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select acl_template_id, source_id, name from acl_templates"
                       " where :1 <= 0 or source_id = :1 order by name, acl_template_id"),
        TbuDBQueryOptions(), QVariantList{ASourceId});
    for (; !r->Eof(); r->Next())
        list.append({r->GetAsInteger(0), r->GetAsInteger(1), r->GetAsString(2)});
    return list;
}

qint64 SaveACLTemplate(TbuDBConnection *ADB, const TACLTemplate &ATemplate)
{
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
        RunCommitted(ADB, QStringLiteral("update acl_templates set name = :1 where acl_template_id = :2"),
                     QVariantList{ATemplate.Name.trimmed(), id});
    }
    return id;
}

void DeleteACLTemplate(TbuDBConnection *ADB, qint64 AId)
{
    RunCommitted(ADB, QStringLiteral("delete from acl_templates where acl_template_id = :1"), QVariantList{AId});
}

QString ReadACLTemplateText(TbuDBConnection *ADB, qint64 AId)
{
    RaiseIfGone(ADB, AId);
    return ADB->Select(QStringLiteral("select coalesce(max(data), '') from acl_templates where acl_template_id = :1"),
                       QVariantList{AId})
        .toString();
}

void WriteACLTemplateText(TbuDBConnection *ADB, qint64 AId, const QString &AText)
{
    RaiseIfGone(ADB, AId);
    RunCommitted(ADB, QStringLiteral("update acl_templates set data = :1 where acl_template_id = :2"),
                 QVariantList{AText, AId});
}

QString ReadTemplateFile(const QString &APath)
{
    QFile f(APath);
    if (!f.open(QIODevice::ReadOnly))
        throw EbvxException(QStringLiteral("Не удалось открыть файл \"%1\": %2").arg(APath, f.errorString()));
    const QByteArray data = f.readAll();
    QString text;
    if (const std::optional<QStringConverter::Encoding> bom = QStringConverter::encodingForData(data);
        bom && (data.startsWith("\xEF\xBB\xBF") || data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF"))) {
        QStringDecoder decode(*bom, QStringDecoder::Flag::ConvertInitialBom);
        text = decode(data);
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
    } else {
        text = QString::fromLocal8Bit(data);
    }
    // Read as lines and joined again: the line ends of any system become one.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

void WriteTemplateFile(const QString &APath, const QString &AText)
{
    QFile f(APath);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EbvxException(QStringLiteral("Не удалось записать файл \"%1\": %2").arg(APath, f.errorString()));
    QStringEncoder encode(QStringConverter::Utf16LE, QStringEncoder::Flag::WriteBom);
    const QByteArray bytes = encode(AText);
    if (f.write(bytes) != bytes.size())
        throw EbvxException(QStringLiteral("Не удалось записать файл \"%1\": %2").arg(APath, f.errorString()));
}
