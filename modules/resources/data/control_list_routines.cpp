// The database side of the control lists (see the header).
#include "resources/data/control_list_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"

#include <QStringList>

namespace {

// Builds the selects of the three control lists and carries out the actions on their rows.
// StateList, SpeedList and ChangeLog return the SQL with its parameters and run nothing
// themselves. The actions run at once: changes go through ExecuteAndCommit or SelectAndCommit,
// which commit on success and roll back on an exception, while status, speed and script queries
// are plain selects. Lists of ids are sent as comma-separated text that the SQL splits into an
// array.
QString IdsText(const QList<qint64> &AIds)
{
    QStringList parts;
    for (qint64 id : AIds)
        parts << QString::number(id);
    return parts.join(u',');
}

// The commit covers whatever the connection's transaction already holds, so a caller must not have
// unfinished changes of its own pending on it.
void ExecuteAndCommit(TbuDBConnection *ADB, const QString &ASql, const QVariantList &AParams)
{
    try {
        ADB->Execute(ASql, AParams, TbuDBQueryOptions());
        ADB->Commit();
    } catch (...) {
        // The check avoids a rollback when the failure has left no transaction open. The exception
        // goes on to the caller, who must report it.
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

// A select that writes on the equipment's behalf, committed.
QVariant SelectAndCommit(TbuDBConnection *ADB, const QString &ASql, const QVariantList &AParams)
{
    QVariant text;
    try {
        // The called function changes data although it is run by a select, so it needs the commit
        // that a plain query does without. The text is returned once the commit has succeeded.
        text = ADB->Select(ASql, AParams);
        ADB->Commit();
    } catch (...) {
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
    return text;
}

} // namespace

// The parameters are bound in reverse: :1 is the end of the period and :2 its start. For 1 to 31
// March a resource valid from 10 February to 5 March is listed, and one that ended on 20 February
// is not. A resource without an end date counts as ending now, so a start in the future leaves it
// out. A null bound is not applied. The last two columns are the values ActionList searches by.
TRowsSelect TControlListRoutines::StateList(const QVariant &AFrom, const QVariant &ATo)
{
    return {QStringLiteral("select cl.wire_id, c.code, cc.ident, sg.name, cw.name || '@' || coalesce(s.name, ''),"
                           " wt.name, p.name, cl.state_code_old, cl.state_code, cl.action_code, cl.create_dt,"
                           " cl.req_exec_dt, cl.exec_dt, cl.exec_result, cl.req_email_dt, cl.email_dt, cl.email_result,"
                           " s.protocol, cw.wire_type"
                           " from client_wires_control_list cl"
                           " join client_wires cw on cw.wire_id = cl.wire_id"
                           " left join sources s on s.source_id = cw.source_id"
                           " left join protocols p on p.protocol = s.protocol"
                           " left join wire_types wt on wt.wire_type = cw.wire_type"
                           " left join service_groups sg on sg.service_group_id = cw.service_group_id"
                           " left join client_contracts cc on cc.contract_id = sg.contract_id"
                           " left join clients c on c.client_id = cc.client_id"
                           // the entries whose resource was valid during the period
                           " where (:1::timestamp is null or cw.begin_dt <= :1::timestamp)"
                           " and (:2::timestamp is null or coalesce(cw.end_dt, localtimestamp(0)) >= :2::timestamp)"
                           " order by c.code, cw.name"),
            {ATo, AFrom}};
}

// An entry with wire_id 0 stands for its whole group and gives a row per resource, so the key
// joins group, resource and table type: group 8 with resources 21 and 22 gives "8/21/TT" and
// "8/22/TT". Here :1 is the start and :2 the end, the reverse of StateList, and a missing end date
// counts as infinity. The speed limits come from the new tariff table, and an entry with neither
// limit is left out.
TRowsSelect TControlListRoutines::SpeedList(const QVariant &AFrom, const QVariant &ATo)
{
    return {QStringLiteral("select l.service_group_id || '/' || cw.wire_id || '/' || l.tbl_type, c.code, cc.ident, sg.name,"
                           " s.name, cw.name, cw.begin_dt, cw.end_dt, st.name,"
                           " case l.tbl_type when 'TP' then 'Тарифный план' when 'TT' then 'Таблица тарификации' end,"
                           " l.change_dt, l.create_dt, l.old_id, l.new_id, t.speed_limit_in, t.speed_limit_out,"
                           " t.value_from, t.value_to, vt.name, l.rev_no, l.rev_no_done, l.exec_dt, l.exec_result,"
                           " l.has_error, cw.wire_id, cw.wire_type"
                           " from client_wires_trf_ctrl_list l"
                           " join tariff_tables t on t.tariff_table_id = l.new_id"
                           // every resource of the group, or the entry's own resource
                           " join client_wires cw on cw.service_group_id = l.service_group_id"
                           "  and (l.wire_id = 0 or cw.wire_id = l.wire_id)"
                           " left join wire_type_states st on st.state_id = cw.state_id"
                           " left join sources s on s.source_id = cw.source_id"
                           " left join service_groups sg on sg.service_group_id = l.service_group_id"
                           " left join client_contracts cc on cc.contract_id = sg.contract_id"
                           " left join clients c on c.client_id = cc.client_id"
                           " left join value_types vt on vt.value_type = t.value_type"
                           " where l.tbl_type = 'TT' and (t.speed_limit_in is not null or t.speed_limit_out is not null)"
                           " and cw.wire_type <> 'B'"
                           " and (:1::timestamp is null or coalesce(cw.end_dt, 'infinity'::timestamp) >= :1::timestamp)"
                           " and (:2::timestamp is null or cw.begin_dt <= :2::timestamp)"
                           " order by c.code, cw.name"),
            {AFrom, ATo}};
}

// The end day is included whole: with 31 March at any hour, entries before 1 April 00:00 are
// listed. The left joins keep the history of a resource that no longer exists, with an empty name,
// and a state code without a matching state is shown as it is. The log_id settles the order of
// entries made at the same moment.
TRowsSelect TControlListRoutines::ChangeLog(const QVariant &AFrom, const QVariant &ATo, qint64 AWireId)
{
    return {QStringLiteral("select g.log_id, cw.name,"
                           " case g.operation when 'I' then 'вставка' when 'U' then 'изменение' when 'D' then 'удаление' end,"
                           " coalesce(so.name, g.state_code_old), coalesce(sn.name, g.state_code), g.action_code,"
                           " g.create_dt, g.req_exec_dt, g.exec_dt, g.exec_result, g.req_email_dt, g.email_dt,"
                           " g.email_result, g.wire_id"
                           " from client_wires_control_list_log g"
                           " left join client_wires cw on cw.wire_id = g.wire_id"
                           " left join wire_type_states so on so.code = g.state_code_old"
                           " left join wire_type_states sn on sn.code = g.state_code"
                           " where (:1::timestamp is null or g.create_dt >= :1::timestamp)"
                           " and (:2::timestamp is null or g.create_dt < date_trunc('day', :2::timestamp) + interval '1 day')"
                           " and (:3::bigint <= 0 or g.wire_id = :3::bigint)"
                           " order by g.create_dt, g.log_id"),
            {AFrom, ATo, AWireId}};
}

// Both statements take the same two parameters, so one list serves either. A null time becomes the
// database's own clock through coalesce. Clearing the done time together with the new request
// keeps a row from showing an earlier completion against it. An empty id list changes no row.
void TControlListRoutines::SetRequestTime(TbuDBConnection *ADB, bool AMail, const QVariant &AWhen,
                                          const QList<qint64> &AWireIds)
{
    ExecuteAndCommit(ADB,
                     AMail ? QStringLiteral("update client_wires_control_list set req_email_dt = coalesce(:1::timestamp,"
                                            " localtimestamp(0)), email_dt = null"
                                            " where wire_id = any(string_to_array(:2, ',')::bigint[])")
                           : QStringLiteral("update client_wires_control_list set req_exec_dt = coalesce(:1::timestamp,"
                                            " localtimestamp(0)), exec_dt = null"
                                            " where wire_id = any(string_to_array(:2, ',')::bigint[])"),
                     {AWhen, IdsText(AWireIds)});
}

// Removes the entries of the given resources from the control list; the resources themselves in
// client_wires are not touched.
void TControlListRoutines::Delete(TbuDBConnection *ADB, const QList<qint64> &AWireIds)
{
    ExecuteAndCommit(ADB, QStringLiteral("delete from client_wires_control_list"
                                         " where wire_id = any(string_to_array(:1, ',')::bigint[])"),
                     {IdsText(AWireIds)});
}

// Returns the answer of the database function as it comes and commits nothing, unlike
// SetWireStatus.
QVariant TControlListRoutines::WireStatus(TbuDBConnection *ADB, qint64 AWireId)
{
    return ADB->Select(QStringLiteral("select bvx_wire_control.get_wire_status(:1) from dual"), QVariantList{AWireId});
}

// The result tells two cases apart: nullopt when no script exists for the protocol and wire type,
// and a text, possibly empty, when one does. A null protocol or wire type equals nothing in SQL,
// so it gives nullopt.
std::optional<QString> TControlListRoutines::ActionList(TbuDBConnection *ADB, const QVariant &AProtocol,
                                                        const QVariant &AWireType)
{
    // If several scripts fit, the one with the lowest protocol_script_id is used, which keeps the
    // choice the same from call to call.
    std::unique_ptr<TbuDBRecords> script = ADB->Select(
        QStringLiteral("select action_list from protocol_scripts where protocol = :1 and wire_type = :2"
                       " order by protocol_script_id limit 1"),
        TbuDBQueryOptions(), QVariantList{AProtocol, AWireType});
    if (script->Eof())
        return std::nullopt;
    return script->GetAsString(0);
}

// The command is bound as a value and passed on without a check against the script's action list,
// so the caller must offer the right commands. The returned value is the function's answer, and
// errors arrive as exceptions after the rollback.
QVariant TControlListRoutines::SetWireStatus(TbuDBConnection *ADB, qint64 AWireId, const QString &ACommand)
{
    return SelectAndCommit(ADB, QStringLiteral("select bvx_wire_control.set_wire_status(:1, :2) from dual"),
                           QVariantList{AWireId, ACommand});
}

// Takes the resource's id, not the combined text key in the first column of SpeedList; that select
// has the plain wire_id as its last column but one.
QVariant TControlListRoutines::WireSpeed(TbuDBConnection *ADB, qint64 AWireId)
{
    return ADB->Select(QStringLiteral("select bvx_wire_control.get_wire_speed(:1) from dual"), QVariantList{AWireId});
}

// The speeds are bound as doubles and cast to numeric for the function. Both are sent on each
// call, so to change one the caller must pass the present value of the other.
QVariant TControlListRoutines::SetWireSpeed(TbuDBConnection *ADB, qint64 AWireId, double AIn, double AOut)
{
    return SelectAndCommit(ADB,
                           QStringLiteral("select bvx_wire_control.set_wire_speed(:1, :2::numeric, :3::numeric) from dual"),
                           QVariantList{AWireId, AIn, AOut});
}
