// The database side of activation (see the header).
#include "resources/data/activation_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"

#include <QStringList>

namespace {

// Switches objects between active and inactive with plain update statements on the caller's
// connection. States supplies the states to choose from; Run picks the statements by kind and
// leaves the commit to the caller. The ids travel as one bound array literal built by IdArray,
// which the SQL casts to bigint[].
QString IdArray(const QList<qint64> &Ids)
{
    // Ids 7 and 12 give "{7,12}"; an empty list gives "{}", an empty array that matches no row.
    QStringList parts;
    for (qint64 id : Ids)
        parts << QString::number(id);
    return u"{"_qs + parts.join(u',') + u"}"_qs;
}

} // namespace

QList<QPair<QString, QString>> TActivationRoutines::States(TbuDBConnection *ADB, int AIsEnable)
{
    QList<QPair<QString, QString>> states;
    auto rows = ADB->Select(u"select state_id, name from wire_type_states where is_enable = :1 order by name"_qs, {},
                            QVariantList{AIsEnable});
    for (; !rows->Eof(); rows->Next())
        states << qMakePair(rows->GetAsString(0), rows->GetAsString(1));
    return states;
}

void TActivationRoutines::Run(TbuDBConnection *ADB, TCloseOpenKind AKind, const QList<qint64> &AIds,
                              const QVariant &AState, bool AActivate)
{
    // The right-hand sides of an update see the row as it was before, so state_begin_dt moves when
    // the state really changes and stays put when the same state is set again.
    if (AKind == cokWires)
        ADB->Execute(u"update client_wires set state_id = cast(:1 as varchar), "
                     u"state_begin_dt = case when state_id <> cast(:1 as varchar) then localtimestamp(0) else state_begin_dt end, "
                     u"changed = localtimestamp(0) where wire_id = any(cast(:2 as bigint[]))"_qs,
                     {AState, IdArray(AIds)}, {});
    else if (AKind == cokServices)
        ADB->Execute(u"update services set is_active = cast(:1 as bigint), changed = localtimestamp(0) "
                     u"where service_id = any(cast(:2 as bigint[]))"_qs,
                     {qint64(AActivate ? 1 : 0), IdArray(AIds)}, {});
    else if (AKind == cokSrvGroups) {
        // Two updates, not a select of a writing function: a select outside a transaction
        // commits on its own, and the change must wait for the re-billing check.
        const QString groups = u"(with recursive tree (service_group_id) as (select unnest(cast(:2 as bigint[])) "
                               u"union all select sg.service_group_id from service_groups sg "
                               u"join tree on sg.inner_par_service_group_id = tree.service_group_id) "
                               u"cycle service_group_id set is_cycle using path "
                               u"select service_group_id from tree where not is_cycle)"_qs;
        // A null state leaves the resources alone, while the services below still get the flag.
        // Both updates end in the same group subquery, which reads the ids as :2, so the ids must
        // stay the second parameter. Its cycle clause stops the recursion if groups contain one
        // another.
        if (!AState.isNull())
            ADB->Execute(u"update client_wires set state_id = cast(:1 as varchar), "
                         u"state_begin_dt = case when state_id <> cast(:1 as varchar) then localtimestamp(0) else state_begin_dt end, "
                         u"changed = localtimestamp(0) where service_group_id in "_qs + groups,
                         {AState, IdArray(AIds)}, {});
        ADB->Execute(u"update services set is_active = cast(:1 as bigint), changed = localtimestamp(0) "
                     u"where service_group_id in "_qs + groups,
                     {qint64(AActivate ? 1 : 0), IdArray(AIds)}, {});
    }
}
