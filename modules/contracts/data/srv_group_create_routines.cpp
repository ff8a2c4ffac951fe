// The group creation routines (see the header).
#include "contracts/data/srv_group_create_routines.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/db_records.h"
#include "ground/exceptions.h"

#include <QDateTime>
#include <QStringList>

namespace {

// Supplies the lookup lists for creating service groups and writes a group's package links and
// zone. The lookups run one query each, sorted by name, and IdNames carries those that are plain
// id and name pairs. Bulk creation is delegated: CreateGroups calls the function held in
// CreateGroupsHook, which has to be assigned beforehand. Nothing here commits, so the caller ends
// the transaction, even one that CreateGroups opened. DateParam turns a date of 0 or less into an
// empty variant, so that an empty date is not written as a real day.
QVariant DateParam(TDateTime D)
{
    return D <= 0 ? QVariant() : QVariant(DateTimeToQDateTime(D));
}

// The query must select the id first and the name second; the list keeps the order of the query's
// own sort.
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
    // The nulls are replaced in the query by the defaults of TPackage: 0 for no zone, -1 for no
    // package group.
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
    // The hook is checked before a transaction is started, so a program without bulk creation gets
    // the exception and no open transaction left behind.
    const TCreateGroups &create = CreateGroupsHook();
    if (!create)
        throw EbvxException(u"В этой программе нет группового создания групп услуг"_qs);
    // A select that writes ends its own transaction with its cursor: the caller's one must be open.
    if (!FDB->InTransaction())
        FDB->StartTransaction();
    return create(FDB, AValues);
}

TSrvGroupCreateRoutines::TCreateGroups &TSrvGroupCreateRoutines::CreateGroupsHook()
{
    // The function-local static is created on first use, so registration may assign through the
    // returned reference at any point of startup. All instances share this one hook.
    static TCreateGroups hook;
    return hook;
}

void TSrvGroupCreateRoutines::AddPackage(qint64 AServiceGroupId, qint64 ATariffPackageId, TDateTime AFrom,
                                         TDateTime ATo) const
{
    // No check for an existing link to the same package is made here; each call attempts one
    // insert.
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
    // The variant is bound as it comes, so "no zone" must be passed as null; a 0 is not converted,
    // unlike the 0 that means none in TCreate.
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
    // With ADate 10 March, an open link from 1 March ends on 10 March, and one from 1 April ends
    // on 1 April, since greatest keeps the end from falling before the begin. A link that ended on
    // 5 March, or on 10 March itself, is not touched. Repeating the call with the same date
    // changes no end.
    FDB->Execute(u"update service_group_packages set end_dt = greatest(begin_dt, :e) where service_group_id = :sg "
                 "and (end_dt is null or end_dt > :e)"_qs,
                 {}, &b);
}
