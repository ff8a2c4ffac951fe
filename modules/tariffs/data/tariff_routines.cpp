// The small database reads and writes of the tariff screens (see the header).
#include "tariffs/data/tariff_routines.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/db_records.h"

// Runs the statistics, phone code, service group and plan group statements of the tariff screens,
// each method standing alone on the connection it is given. Nothing is kept between calls on this
// side, and no method starts or ends a transaction, so that stays with the caller. The lookups
// answer an unknown id with an empty result or with false, and in the latter case the caller's
// structure is left untouched. CountPlanInfo differs in that its result stays in the database, for
// a select that runs later in the same session.
void TPlanGroupStatRoutines::Recount(TbuDBConnection *DB, const QVariant &From, qint64 ServiceGroupId, qint64 WireId)
{
    TbuBindVariables b;
    b.Add(ftuDateTime, QStringLiteral("from_dt"), btIn)->SetAsVariant(From);
    b.Add(ftuInt64, QStringLiteral("service_group_id"), btIn)->SetAsVariant(ServiceGroupId);
    b.Add(ftuInt64, QStringLiteral("wire_id"), btIn)->SetAsVariant(WireId);
    DB->Execute(QStringLiteral("begin bvx_tg_stat.recount_tg_stat(:from_dt, :service_group_id, :wire_id); end;"), {}, &b);
}

// Deletes every row that matches the whole key, so several rows made on one day for the same
// period, resource and groups go together. A null Created or From matches nothing, since a
// comparison with null is never true.
void TPlanGroupStatRoutines::Delete(TbuDBConnection *DB, const QVariant &Created, const QVariant &From,
                                    qint64 PlanGroupId, qint64 ServiceGroupId, qint64 WireId)
{
    TbuBindVariables b;
    b.Add(ftuDateTime, QStringLiteral("create_dt"), btIn)->SetAsVariant(Created);
    b.Add(ftuDateTime, QStringLiteral("from_dt"), btIn)->SetAsVariant(From);
    b.Add(ftuInt64, QStringLiteral("tpg"), btIn)->SetAsVariant(PlanGroupId);
    b.Add(ftuInt64, QStringLiteral("sg"), btIn)->SetAsVariant(ServiceGroupId);
    // Pass 0 for a row without a resource: the statement reads a null wire_id as 0 before
    // comparing.
    b.Add(ftuInt64, QStringLiteral("wire_id"), btIn)->SetAsVariant(WireId);
    // The rows keep the moment they were made, the frame only their day: the row is found by
    // its day, its period start and its resource.
    DB->Execute(QStringLiteral("delete from tgroup_stats where date_trunc('day', create_dt) = "
                               "date_trunc('day', cast(:create_dt as timestamp)) "
                               "and date_trunc('day', from_dt) = date_trunc('day', cast(:from_dt as timestamp)) "
                               "and coalesce(wire_id, 0) = :wire_id "
                               "and tariff_plan_group_id = :tpg and service_group_id = :sg"),
                {}, &b);
}

// The aggregate always yields exactly one row, so an unknown id gives null, and from that an empty
// string, with no separate test for a missing row.
QString TPhoneCodeRoutines::FullPhoneCode(TbuDBConnection *DB, qint64 PhoneCodeId)
{
    return DB->Select(QStringLiteral("select max(full_phone_code) from phone_codes where phone_code_id = :1"),
                      QVariantList{PhoneCodeId})
        .toString();
}

// Returns the steps sorted by depth as the database function numbers them; an id for which it
// gives no rows returns an empty list.
QList<TPhoneCodeStep> TPhoneCodeRoutines::CodePath(TbuDBConnection *DB, qint64 PhoneCodeId)
{
    QList<TPhoneCodeStep> out;
    // The whole chain of ancestors, read in one go.
    auto rows = DB->Select(QStringLiteral("select depth, phone_code_name, phone_code from bvx_phone_code_path(:1) order by depth"),
                           {}, QVariantList{PhoneCodeId});
    // The last field of a step tells whether it has a code at all. Without it, a null code and an
    // empty one would look the same, since both give an empty string.
    for (; !rows->Eof(); rows->Next())
        out.append({int(rows->GetAsInteger(0)), rows->GetAsString(1), rows->IsNull(2) ? QString() : rows->GetAsString(2),
                    !rows->IsNull(2)});
    return out;
}

// The joins are inner ones, so a group whose contract or client cannot be found also returns
// false.
bool TFreePhoneRoutines::ServiceGroupLabel(TbuDBConnection *DB, qint64 ServiceGroupId, TServiceGroupLabel &Label)
{
    auto rows = DB->Select(QStringLiteral("select c.code, cc.ident, sg.name from service_groups sg "
                                          "join client_contracts cc on cc.contract_id = sg.contract_id "
                                          "join clients c on c.client_id = cc.client_id "
                                          "where sg.service_group_id = :1"),
                           {}, QVariantList{ServiceGroupId});
    if (rows->Eof())
        return false;
    // Filled by position: client code, contract ident, group name, the same order as in the
    // select.
    Label = {rows->GetAsString(0), rows->GetAsString(1), rows->GetAsString(2)};
    return true;
}

// Prepares the plan information of a group for one service and date. It must run before the
// container loads, and again whenever one of these arguments changes, because the select sees only
// what the session holds.
void TPlanGroupInfoRoutines::CountPlanInfo(TbuDBConnection *DB, qint64 TariffPlanGroupId, qint64 ServiceGroupId,
                                           qint64 ServiceId, const QVariant &WorkDate)
{
    TbuBindVariables binds;
    binds.Add(QStringLiteral("tpg_id"), QVariant::fromValue<qlonglong>(TariffPlanGroupId));
    binds.Add(QStringLiteral("service_group_id"), QVariant::fromValue<qlonglong>(ServiceGroupId));
    binds.Add(QStringLiteral("service_id"), QVariant::fromValue<qlonglong>(ServiceId));
    // Bound once although the block uses it twice, so the stored arguments and the count share the
    // same date.
    binds.Add(QStringLiteral("workdate"), WorkDate);
    // The select reads the service group, service and work date from the session (the
    // container loads without binds of its own).
    DB->Execute(QStringLiteral("begin delete from tariff_plan_info_temp; "
                               "set_tariff_group_info_args(:service_group_id, :service_id, :workdate); "
                               "count_tariff_plan_info(:tpg_id, :workdate); end;"),
                {}, &binds);
}

// The group's own row decides the answer: the left joins keep it even when its class, zone scheme,
// statistics type or period has no match. A group without a zone scheme name gets the fixed label
// from the coalesce.
bool TPlanGroupInfoRoutines::GroupHead(TbuDBConnection *DB, qint64 TariffPlanGroupId, TPlanGroupHead &Head)
{
    // The group with its service class, zone scheme, statistics type and collection period.
    TbuBindVariables binds;
    binds.Add(QStringLiteral("tpg_id"), QVariant::fromValue<qlonglong>(TariffPlanGroupId));
    std::unique_ptr<TbuDBRecords> group = DB->Select(
        QStringLiteral("select tpg.name, sc.name, coalesce(zg.name, '(основная)'), tpg.period, st.name, sp.name\n"
                       "  from tariff_plan_groups tpg\n"
                       "  left join service_classes sc on sc.service_class = tpg.service_class\n"
                       "  left join zone_groups zg on zg.zone_group_id = tpg.zone_group_id\n"
                       "  left join stat_types st on st.stat_type = tpg.stat_type\n"
                       "  left join stat_periods sp on sp.period = tpg.period\n"
                       " where tpg.tariff_plan_group_id = :tpg_id"),
        {}, &binds);
    if (group->Eof())
        return false;
    Head.Name = group->GetAsWString(0);
    Head.ServiceClass = group->GetAsWString(1);
    Head.ZoneGroup = group->GetAsWString(2);
    // Derived from the raw period code and not from its name in column 5: a group with a period
    // counts as switchable even if that period has no row in stat_periods.
    Head.Switchable = !group->IsNull(3);
    Head.StatType = group->GetAsWString(4);
    Head.Period = group->GetAsWString(5);
    return true;
}
