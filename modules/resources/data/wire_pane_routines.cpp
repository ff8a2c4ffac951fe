// The database side of the resources pane (see the header).
#include "resources/data/wire_pane_routines.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "ground/exceptions.h"
#include "base/db_records.h"

#include <QStringList>

namespace {

// Gives the resources pane its query conditions, its reads over the shown groups and the separate
// steps of deleting a resource. The checks and most deletion steps go through two small helpers,
// which bind a single id under the name :id. The steps do not call one another, so the caller sets
// their order; FreeDependents in particular relies on links that UnlinkDependents removes. The
// traffic check is the one piece of state in memory: a function the program must store before
// HasRecentTraffic can answer.
QString IdList(const QList<qint64> &AIds)
{
    QStringList parts;
    for (qint64 id : AIds)
        parts << QString::number(id);
    // The ids 3 and 7 give "3,7". No ids give an empty text, and "in ()" is not valid SQL, so
    // callers must pass at least one group.
    return parts.join(u',');
}

// Sql is a whole subselect that must name its parameter :id. The wrapping case gives one row with
// 1 or 0, so "nothing found" is a plain false and not an empty result.
bool Exists(TbuDBConnection *C, const QString &Sql, qint64 Id)
{
    TbuBindVariables b;
    b.Add(ftuInt64, u"id"_qs, btIn)->SetAsVariant(Id);
    return C->Select(u"select case when exists ("_qs + Sql + u") then 1 else 0 end"_qs, &b).toInt() == 1;
}

// The statement must name its parameter :id. The number of changed rows is not reported, so a
// statement that meets no row passes unnoticed.
void ExecId(TbuDBConnection *C, const QString &Sql, qint64 Id)
{
    TbuBindVariables b;
    b.Add(ftuInt64, u"id"_qs, btIn)->SetAsVariant(Id);
    C->Execute(Sql, {}, &b);
}

} // namespace

QString TWirePaneRoutines::InSelectedGroupsCondition()
{
    return QStringLiteral("cw.service_group_id in (select service_group_id from service_groups_temp)");
}

QString TWirePaneRoutines::ActiveCondition()
{
    return u"bvx_get.obj_is_active('w', cw.wire_id) = 1"_qs;
}

QHash<qint64, qint64> TWirePaneRoutines::Dependencies(TbuDBConnection *ADB, const QList<qint64> &AGroupIds)
{
    QHash<qint64, qint64> parents;
    // The join matches either end of a link, so a link with both ends in the groups comes out
    // twice, and distinct folds it back into one row. A resource 12 under 5 gives the entry 12 ->
    // 5 even when only one of them is in a shown group.
    std::unique_ptr<TbuDBRecords> rows = ADB->Select(
        u"select distinct wd.wire_id, wd.par_wire_id from client_wires_deps wd join client_wires w"
        " on wd.wire_id = w.wire_id or wd.par_wire_id = w.wire_id where w.service_group_id in (%1)"_qs.arg(IdList(AGroupIds)),
        TbuDBQueryOptions(), QVariantList{});
    // The key is the dependent resource and insert replaces an existing entry, so a resource with
    // several parents keeps only the last one read; the query sets no order among them.
    for (; !rows->Eof(); rows->Next())
        parents.insert(rows->GetAsInteger(0), rows->GetAsInteger(1));
    return parents;
}

QList<TWirePaneRoutines::TPinCard> TWirePaneRoutines::PinCards(TbuDBConnection *ADB, const QList<qint64> &AGroupIds)
{
    QList<TPinCard> cards;
    std::unique_ptr<TbuDBRecords> rows = ADB->Select(
        u"select w.wire_id, bvx_wire_is_static_ip(w.wire_id) from client_wires w join wire_types t"
        " on t.wire_type = w.wire_type where t.can_gen_pincode = 1 and w.service_group_id in (%1)"_qs.arg(IdList(AGroupIds)),
        TbuDBQueryOptions(), QVariantList{});
    for (; !rows->Eof(); rows->Next())
        cards << TPinCard{rows->GetAsInteger(0), rows->GetAsInteger(1) == 1};
    return cards;
}

void TWirePaneRoutines::SetStaticIp(TbuDBConnection *ADB, bool AOn, const QVariant &AGroupId, qint64 AWireId)
{
    TbuBindVariables b;
    b.Add(ftuInt64, u"group_id"_qs, btIn)->SetAsVariant(AGroupId);
    b.Add(ftuInt64, u"wire_id"_qs, btIn)->SetAsVariant(AWireId);
    // Both routines take the same two named parameters, so one set of binds serves either call. A
    // null group is passed on as SQL null.
    ADB->Execute(AOn ? u"call bvx_radius_wires.turn_on_static_ip(:group_id, :wire_id)"_qs
                     : u"call bvx_radius_wires.turn_off_static_ip(:group_id, :wire_id)"_qs,
                 {}, &b);
}

void TWirePaneRoutines::FixStaticIp(TbuDBConnection *ADB, const QVariant &AGroupId)
{
    TbuBindVariables b;
    b.Add(ftuInt64, u"a_service_group_id"_qs, btIn)->SetAsVariant(AGroupId);
    ADB->Execute(u"begin orvtl_wires.turn_on_static_ip(:a_service_group_id); end;"_qs, {}, &b);
}

bool TWirePaneRoutines::HasRecentTraffic(TbuDBConnection *ADB, qint64 AWireId, qint64 AGroupId, const QDateTime &ASince)
{
    const TTrafficCheck &check = TrafficCheck();
    // An empty std::function tests as false, and calling it would raise std::bad_function_call.
    // Answering false instead would read as "no traffic" and let the deletion go on.
    if (!check)
        throw EbvxException(u"Трафик ресурса не проверить в этой программе: удаление отменено"_qs);
    return check(ADB, AWireId, AGroupId, ASince);
}

TWirePaneRoutines::TTrafficCheck &TWirePaneRoutines::TrafficCheck()
{
    // Created at the first call, so it can be assigned during start-up whatever the order in which
    // other static objects are built. The returned reference is the slot itself, one for the whole
    // process.
    static TTrafficCheck check;
    return check;
}

bool TWirePaneRoutines::HasDependents(TbuDBConnection *ADB, qint64 AWireId)
{
    return Exists(ADB, u"select 1 from client_wires_deps where par_wire_id = :id"_qs, AWireId);
}

bool TWirePaneRoutines::IsDependent(TbuDBConnection *ADB, qint64 AWireId)
{
    return Exists(ADB, u"select 1 from client_wires_deps where wire_id = :id"_qs, AWireId);
}

bool TWirePaneRoutines::IsLocked(TbuDBConnection *ADB, qint64 AWireId)
{
    return Exists(ADB, u"select 1 from locked_client_wires where wire_id = :id"_qs, AWireId);
}

void TWirePaneRoutines::FreeDependents(TbuDBConnection *ADB, qint64 AWireId)
{
    // The dependents are found through their links, so this must run before UnlinkDependents;
    // afterwards the subselect is empty and no resource leaves its group.
    ExecId(ADB, u"update client_wires set service_group_id = null where wire_id in"
                " (select wire_id from client_wires_deps where par_wire_id = :id)"_qs, AWireId);
}

void TWirePaneRoutines::UnlinkDependents(TbuDBConnection *ADB, qint64 AWireId)
{
    // Only the links below this resource go. Its own link to a parent is a separate row, which
    // UnlinkFromParent removes.
    ExecId(ADB, u"delete from client_wires_deps where par_wire_id = :id"_qs, AWireId);
}

void TWirePaneRoutines::UnlinkFromParent(TbuDBConnection *ADB, qint64 AWireId)
{
    ExecId(ADB, u"delete from client_wires_deps where wire_id = :id"_qs, AWireId);
}

void TWirePaneRoutines::DropLocksWith(TbuDBConnection *ADB, qint64 AWireId, bool AIsActive, bool ANoExt,
                                      const QVariant &ABeginDt, qint64 AGroupId)
{
    TbuBindVariables b;
    b.Add(ftuInt64, u"id"_qs, btIn)->SetAsVariant(AWireId);
    b.Add(ftuInt64, u"active"_qs, btIn)->SetAsVariant(AIsActive ? 1 : 0);
    b.Add(ftuInt64, u"no_ext"_qs, btIn)->SetAsVariant(ANoExt ? 1 : 0);
    b.Add(ftuDateTime, u"begin_dt"_qs, btIn)->SetAsVariant(ABeginDt);
    b.Add(ftuInt64, u"group_id"_qs, btIn)->SetAsVariant(AGroupId);
    // The flags are stored as 1 or 0. Cause 7 is what tells these marks from other rows of the
    // table, and ForgetDroppedLocks finds them by it, so the number must stay the same in both
    // statements.
    ADB->Execute(u"insert into client_wires_temp (wire_id, is_active, no_ext, begin_dt, move_srv_gr_id,"
                 " cause) values (:id, :active, :no_ext, :begin_dt, :group_id, 7)"_qs,
                 {}, &b);
}

void TWirePaneRoutines::DeleteWire(TbuDBConnection *ADB, qint64 AWireId)
{
    ExecId(ADB, u"delete from client_wires where wire_id = :id"_qs, AWireId);
}

void TWirePaneRoutines::UnbindCgpWire(TbuDBConnection *ADB, qint64 AWireId)
{
    // The auto-commit option sets this call apart from the other steps: rolling back the pane's
    // transaction later does not restore the binding.
    ADB->Execute(u"call zntrs_delete_cgp_wire(a_wire_id => :1)"_qs, QVariantList{AWireId}, TbuDBQueryOptions(qoAutoCommit));
}

void TWirePaneRoutines::ForgetDroppedLocks(TbuDBConnection *ADB)
{
    // Clears the marks of all resources at once, not those of a single one.
    ADB->Execute(u"delete from client_wires_temp where cause = 7"_qs, QVariantList{}, {});
}
