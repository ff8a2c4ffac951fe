/*
 * Finds an object's parents by binding its id to a fixed select; Row turns the result into a list
 * in the order of the selected columns.
 */
#include "data/navigation_routines.h"

#include "base/db_connection.h"

namespace {

// A result that is not a list is wrapped as a single element, also for a select of several
// columns, so check the size before reading a second value.
QVariantList Row(TbuDBConnection *DB, const QString &Sql, qint64 Id)
{
    const QVariant v = DB->Select(Sql, QVariantList{Id});
    return v.typeId() == QMetaType::QVariantList ? v.toList() : QVariantList{v};
}

} // namespace

QVariantList TNavigationRoutines::ClientOfContract(TbuDBConnection *DB, qint64 ContractID)
{
    return Row(DB, QStringLiteral("select client_id from client_contracts where contract_id = :1"), ContractID);
}

QVariantList TNavigationRoutines::ContractOfServiceGroup(TbuDBConnection *DB, qint64 ServiceGroupID)
{
    return Row(DB, QStringLiteral("select contract_id from service_groups where service_group_id = :1"),
               ServiceGroupID);
}

QVariantList TNavigationRoutines::GroupOfMember(TbuDBConnection *DB, qint64 ID, bool Wire)
{
    return Row(DB,
               Wire ? QStringLiteral("select sg.service_group_id, sg.contract_id from client_wires cw, service_groups sg "
                                     "where cw.service_group_id = sg.service_group_id and cw.wire_id = :1")
                    : QStringLiteral("select s.service_group_id, sg.contract_id from services s, service_groups sg "
                                     "where s.service_group_id = sg.service_group_id and s.service_id = :1"),
               ID);
}

// The left joins keep the resource's row when its group or contract is missing: without a group
// the row holds three nulls, whereas the inner join in GroupOfMember finds no row at all.
QVariantList TNavigationRoutines::PlaceOfWire(TbuDBConnection *DB, qint64 WireID)
{
    return Row(DB,
               QStringLiteral("select cc.client_id, sg.contract_id, sg.service_group_id "
                              "from client_wires cw "
                              "left join service_groups sg on sg.service_group_id = cw.service_group_id "
                              "left join client_contracts cc on cc.contract_id = sg.contract_id "
                              "where cw.wire_id = :1"),
               WireID);
}
