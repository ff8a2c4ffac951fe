// The group creation routines (see the header).
#include "contracts/data/srv_group_create_routines.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/db_records.h"

#include <QDateTime>
#include <QStringList>

namespace {

QVariant DateParam(TDateTime D)
{
    return D <= 0 ? QVariant() : QVariant(DateTimeToQDateTime(D));
}

QList<std::pair<qint64, QString>> IdNames(TbuDBConnection *ADB, const QString &ASql)
{
    QList<std::pair<qint64, QString>> out;
    auto rows = ADB->Select(ASql, {}, static_cast<TbuBindVariables *>(nullptr));
    for (; !rows->Eof(); rows->Next())
        out.append({rows->GetAsInteger(0), rows->GetAsString(1)});
    return out;
}

} // namespace

QList<std::pair<QString, QString>> TSrvGroupCreateRoutines::ServiceClasses() const
{
    QList<std::pair<QString, QString>> out;
    auto rows = FDB->Select(u"select service_class, name from service_classes order by name"_qs, {},
                            static_cast<TbuBindVariables *>(nullptr));
    for (; !rows->Eof(); rows->Next())
        out.append({rows->GetAsString(0), rows->GetAsString(1)});
    return out;
}

QList<std::pair<qint64, QString>> TSrvGroupCreateRoutines::GroupTypes() const
{
    return IdNames(FDB, u"select service_group_type_id, name from service_group_types order by name"_qs);
}

QList<std::pair<qint64, QString>> TSrvGroupCreateRoutines::ZoneGroups() const
{
    return IdNames(FDB, u"select zone_group_id, name from zone_groups order by name"_qs);
}

QList<std::pair<qint64, QString>> TSrvGroupCreateRoutines::PackageGroups() const
{
    return IdNames(FDB, u"select tariff_package_group_id, name from tariff_package_groups order by name"_qs);
}

QList<TSrvGroupCreateRoutines::TPackage> TSrvGroupCreateRoutines::Packages() const
{
    QList<TPackage> out;
    auto rows = FDB->Select(u"select tariff_package_id, name, coalesce(zone_group_id, 0), is_option, is_obsolete, "
                            "coalesce(tariff_package_group_id, -1) from tariff_packages order by name"_qs,
                            {}, static_cast<TbuBindVariables *>(nullptr));
    for (; !rows->Eof(); rows->Next())
        out.append({rows->GetAsInteger(0), rows->GetAsString(1), rows->GetAsInteger(2), rows->GetAsInteger(3) != 0,
                    rows->GetAsInteger(4) != 0, rows->GetAsInteger(5)});
    return out;
}

QList<TSrvGroupCreateRoutines::TCreated> TSrvGroupCreateRoutines::CreateGroups(const TCreate &AValues) const
{
    QStringList ids;
    for (qint64 id : AValues.Ids)
        ids << QString::number(id);
    const auto idOrNull = [](qint64 AId) { return AId > 0 ? QVariant(AId) : QVariant(); };
    TbuBindVariables b;
    b.Add(ftuInt64, u"mode"_qs, btIn)->SetAsVariant(AValues.UnderParents ? 1 : 0);
    b.Add(ftuString, u"ids"_qs, btIn)->SetAsVariant(u'{' + ids.join(u',') + u'}');
    b.Add(ftuString, u"name"_qs, btIn)->SetAsVariant(AValues.Name);
    b.Add(ftuString, u"class"_qs, btIn)->SetAsVariant(AValues.ServiceClass.isEmpty() ? QVariant() : QVariant(AValues.ServiceClass));
    b.Add(ftuInt64, u"type"_qs, btIn)->SetAsVariant(idOrNull(AValues.TypeId));
    b.Add(ftuInt64, u"zone"_qs, btIn)->SetAsVariant(idOrNull(AValues.ZoneGroupId));
    b.Add(ftuInt64, u"par"_qs, btIn)->SetAsVariant(idOrNull(AValues.AgentParentId));
    b.Add(ftuDateTime, u"b"_qs, btIn)->SetAsVariant(DateParam(AValues.From));
    b.Add(ftuDateTime, u"e"_qs, btIn)->SetAsVariant(DateParam(AValues.To));
    b.Add(ftuInt64, u"tp"_qs, btIn)->SetAsVariant(idOrNull(AValues.TariffPackageId));
    // A select that writes ends its own transaction with its cursor: the caller's one must be open.
    if (!FDB->InTransaction())
        FDB->StartTransaction();
    auto rows = FDB->Select(u"select object_id, coalesce(service_group_id, 0), coalesce(message, '')"
                            " from bvx_groupops.create_service_groups(:mode, cast(:ids as bigint[]), :name, :class, :type,"
                            " :zone, :par, cast(:b as timestamp), cast(:e as timestamp), :tp)"_qs,
                            {}, &b);
    QList<TCreated> out;
    for (; !rows->Eof(); rows->Next())
        out.append({rows->GetAsInteger(0), rows->GetAsInteger(1), rows->GetAsString(2)});
    return out;
}

void TSrvGroupCreateRoutines::AddPackage(qint64 AServiceGroupId, qint64 ATariffPackageId, TDateTime AFrom,
                                         TDateTime ATo) const
{
    TbuBindVariables b;
    b.Add(ftuInt64, u"sg"_qs, btIn)->SetAsVariant(AServiceGroupId);
    b.Add(ftuInt64, u"tp"_qs, btIn)->SetAsVariant(ATariffPackageId);
    b.Add(ftuDateTime, u"b"_qs, btIn)->SetAsVariant(DateParam(AFrom));
    b.Add(ftuDateTime, u"e"_qs, btIn)->SetAsVariant(DateParam(ATo));
    FDB->Execute(u"insert into service_group_packages (service_group_id, tariff_package_id, begin_dt, end_dt) "
                 "values (:sg, :tp, :b, :e)"_qs,
                 {}, &b);
}

void TSrvGroupCreateRoutines::SetZone(qint64 AServiceGroupId, const QVariant &AZoneGroupId) const
{
    TbuBindVariables b;
    b.Add(ftuInt64, u"sg"_qs, btIn)->SetAsVariant(AServiceGroupId);
    b.Add(ftuInt64, u"z"_qs, btIn)->SetAsVariant(AZoneGroupId);
    FDB->Execute(u"update service_groups set zone_group_id = :z where service_group_id = :sg"_qs, {}, &b);
}

void TSrvGroupCreateRoutines::ClosePackages(qint64 AServiceGroupId, TDateTime ADate) const
{
    TbuBindVariables b;
    b.Add(ftuDateTime, u"e"_qs, btIn)->SetAsVariant(DateParam(ADate));
    b.Add(ftuInt64, u"sg"_qs, btIn)->SetAsVariant(AServiceGroupId);
    FDB->Execute(u"update service_group_packages set end_dt = greatest(begin_dt, :e) where service_group_id = :sg "
                 "and (end_dt is null or end_dt > :e)"_qs,
                 {}, &b);
}
