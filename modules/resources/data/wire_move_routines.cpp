// The reads and the database routines of moving resources (see the header).
#include "resources/data/wire_move_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"

#include <memory>

namespace {

// Prepares and runs the moving of resources into another service group. The read methods give the
// path of the target group, the resources already there that match the moved one, and the groups
// to choose from. The moving itself happens in bvx_client_wire: either InitCounters and then
// MoveOne for each resource, or ClearQueue, Queue for each resource and one MoveQueued. The class
// keeps nothing in memory between calls; what links the steps is on the database side, in the
// counters and in client_wires_temp_fr_trans, so their order matters.
QVariant SqlDate(const QDate &D)
{
    // An invalid date stands for "no date" and is bound as null; a valid one becomes the first
    // moment of that day in local time, so 5 March is bound as 5 March 00:00.
    return D.isValid() ? QVariant(D.startOfDay()) : QVariant();
}

} // namespace

QStringList TWireMoveRoutines::GroupPath(TbuDBConnection *ADB, qint64 ServiceGroupId)
{
    const QVariantList names = ADB->Select(u"select c.name client_name, cc.ident contract_name, sg.name sg_name "
                                           u"from service_groups sg, client_contracts cc, clients c "
                                           u"where sg.service_group_id = :1 and cc.contract_id = sg.contract_id "
                                           u"and c.client_id = cc.client_id"_qs,
                                           {ServiceGroupId})
                                   .toList();
    QStringList path;
    // Only a full row of three names fills the path. With any other size the list stays empty, so
    // its size needs checking before it is indexed.
    if (names.size() == 3)
        for (const QVariant &n : names)
            path << n.toString();
    return path;
}

QList<TWireMoveMatch> TWireMoveRoutines::Matches(TbuDBConnection *ADB, qint64 ServiceGroupId, const QString &Name,
                                                 const QString &WireType, qint64 SourceId, qint64 WireId, bool Del,
                                                 const QDate &To, const QDate &From)
{
    // A missing source counts as 0 on both sides: a plain source_id = null would never be true,
    // while coalesce lets SourceId 0 find the resources without a source.
    QString sql = u"select wire_id, name, begin_dt, end_dt from client_wires where service_group_id = :1 and name = :2 "
                  u"and wire_type = :3 and coalesce(source_id, 0) = :4 and wire_id <> :5"_qs;
    QVariantList args{ServiceGroupId, Name, WireType, SourceId, WireId};
    if (Del) {
        // The period is not looked at here, so To and From have no effect; open-ended resources
        // (null end_dt) come first.
        sql += u" order by end_dt desc nulls first"_qs;
    } else {
        // Two periods overlap when each begins no later than the other ends; a null end_dt never
        // ends, and a null :6 lifts the upper bound. For 10 to 20 March, a resource that ended on
        // 9 March or begins on 21 March is left out, and one that ends on 10 March at 00:00 still
        // counts.
        sql += u" and (cast(:6 as timestamp) is null or begin_dt <= cast(:6 as timestamp)) "
               u"and (end_dt is null or end_dt >= cast(:7 as timestamp)) order by end_dt desc nulls first"_qs;
        // To is :6 and From is :7, so the order of appending must stay as it is; :6 appears twice
        // in the text but is bound once.
        args << SqlDate(To) << SqlDate(From);
    }
    QList<TWireMoveMatch> list;
    std::unique_ptr<TbuDBRecords> rows = ADB->Select(sql, {}, args);
    for (; !rows->Eof(); rows->Next())
        list << TWireMoveMatch{rows->GetAsInteger(0), rows->GetAsString(1), rows->GetAsVariant(2),
                               rows->GetAsVariant(3)};
    return list;
}

void TWireMoveRoutines::InitCounters(TbuDBConnection *ADB)
{
    ADB->Execute(u"call bvx_client_wire.init_counters()"_qs, QVariantList{}, {});
}

void TWireMoveRoutines::MoveOne(TbuDBConnection *ADB, qint64 WireId, qint64 ServiceGroupId, const QDate &CloseDate,
                                bool Transfer, qint64 NewWireId)
{
    // The function is run through a select and its result is dropped. The casts give each bind a
    // definite type, which matters for a null CloseDate, as a bare null carries none.
    ADB->Select(u"select bvx_client_wire.move_client_wire(cast(:1 as bigint), cast(:2 as bigint), "
                u"cast(:3 as timestamp), false, cast(:4 as boolean), null, true, cast(:5 as bigint), 1)"_qs,
                {WireId, ServiceGroupId, SqlDate(CloseDate), Transfer, NewWireId});
}

void TWireMoveRoutines::ClearQueue(TbuDBConnection *ADB)
{
    // Queue writes its rows with cause 0, so this removes those and rows with a null cause; rows
    // that carry another cause stay in the table.
    ADB->Execute(u"delete from client_wires_temp_fr_trans where coalesce(cause, 0) = 0"_qs, QVariantList{}, {});
}

// The closing flag is derived from the date: a valid CloseDate gives close_old_wire 1, an invalid
// one gives 0 together with a null close_date.
void TWireMoveRoutines::Queue(TbuDBConnection *ADB, qint64 WireId, qint64 ServiceGroupId, const QDate &CloseDate,
                              bool Transfer, qint64 NewWireId)
{
    // A row that collides with a unique key of the table is skipped without an error. The earlier
    // row then stays as it was, and the values of the later call are lost silently.
    ADB->Execute(u"insert into client_wires_temp_fr_trans (wire_id, move_srv_gr_id, close_date, close_old_wire, "
                 u"trans_rebill, del_old_wire, new_wire_id, check_exists, cause) values (cast(:1 as bigint), "
                 u"cast(:2 as bigint), cast(:3 as timestamp), cast(:4 as bigint), cast(:5 as bigint), 0, "
                 u"cast(:6 as bigint), 1, 0) on conflict do nothing"_qs,
                 {WireId, ServiceGroupId, SqlDate(CloseDate), qint64(CloseDate.isValid() ? 1 : 0),
                  qint64(Transfer ? 1 : 0), NewWireId},
                 {});
}

void TWireMoveRoutines::MoveQueued(TbuDBConnection *ADB)
{
    ADB->Execute(u"call bvx_client_wire.move_client_wires()"_qs, QVariantList{}, {});
}

QString TWireMoveRoutines::TariffResultMessage(TbuDBConnection *ADB)
{
    return ADB->Select(u"select bvx_client_wire.tariff_result_msg()"_qs, QVariantList{}).toString();
}

qint64 TWireMoveRoutines::JobCount(TbuDBConnection *ADB, const QString &A, const QString &B)
{
    // The names come in upper case and are lowered before they are bound. Should either count be
    // null, the SQL sum is null too and reads as 0.
    return ADB->Select(u"select bvx_client_wire.get_job_count(:1) + bvx_client_wire.get_job_count(:2)"_qs,
                       {A.toLower(), B.toLower()})
        .toLongLong();
}

QList<TWireMoveGroupChoice> TWireMoveRoutines::FindServiceGroups(TbuDBConnection *ADB, const QString &ServiceClass,
                                                                const QString &Find)
{
    QList<TWireMoveGroupChoice> list;
    // An empty class or search text is bound as null, which turns its condition off. Otherwise the
    // text is matched anywhere and in any letter case: "12" is sent as "%12%", and a % or _ inside
    // it works as a wildcard. The limit applies after the sort, so a cut list loses the groups at
    // the end of the order.
    std::unique_ptr<TbuDBRecords> rows = ADB->Select(
        u"select sg.service_group_id, c.code, cc.ident, sg.name from service_groups sg "
        u"join client_contracts cc on cc.contract_id = sg.contract_id join clients c on c.client_id = cc.client_id "
        u"where (cast(:1 as varchar) is null or sg.service_class = cast(:1 as varchar)) "
        u"and (cast(:2 as varchar) is null or c.code ilike cast(:2 as varchar) or c.name ilike cast(:2 as varchar) "
        u"or cc.ident ilike cast(:2 as varchar) or sg.name ilike cast(:2 as varchar)) "
        u"order by c.code, cc.ident, sg.name limit 500"_qs,
        {}, QVariantList{ServiceClass.isEmpty() ? QVariant() : QVariant(ServiceClass),
                         Find.isEmpty() ? QVariant() : QVariant(u"%"_qs + Find + u"%"_qs)});
    for (; !rows->Eof(); rows->Next())
        list << TWireMoveGroupChoice{rows->GetAsInteger(0), rows->GetAsString(1), rows->GetAsString(2),
                                    rows->GetAsString(3)};
    return list;
}
