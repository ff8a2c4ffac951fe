// The group operations' routines behind the cards' hooks (see the header).
#include "groupops/data/groupops_card_hooks.h"

#include "contracts/data/srv_group_create_routines.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/db_records.h"

#include <QDateTime>
#include <QStringList>

namespace {

// A TDateTime of zero or less stands for "no date" and becomes null.
QVariant DateParam(TDateTime D)
{
    return D <= 0 ? QVariant() : QVariant(DateTimeToQDateTime(D));
}

// Passes the dialog's request to one server function that handles all the ids and answers with one
// row per result. It starts and commits no transaction itself.
QList<TSrvGroupCreateRoutines::TCreated> CreateGroups(TbuDBConnection *ADB, const TSrvGroupCreateRoutines::TCreate &AValues)
{
    QStringList ids;
    for (qint64 id : AValues.Ids)
        ids << QString::number(id);
    // Optional references hold 0 when not chosen; they are sent as null.
    const auto idOrNull = [](qint64 AId) { return AId > 0 ? QVariant(AId) : QVariant(); };
    TbuBindVariables b;
    b.Add(ftuInt64, u"mode"_qs, btIn)->SetAsVariant(AValues.UnderParents ? 1 : 0);
    // An array literal such as {5,12}, turned into bigint[] by the cast in the statement.
    b.Add(ftuString, u"ids"_qs, btIn)->SetAsVariant(u'{' + ids.join(u',') + u'}');
    b.Add(ftuString, u"name"_qs, btIn)->SetAsVariant(AValues.Name);
    b.Add(ftuString, u"class"_qs, btIn)->SetAsVariant(AValues.ServiceClass.isEmpty() ? QVariant() : QVariant(AValues.ServiceClass));
    b.Add(ftuInt64, u"type"_qs, btIn)->SetAsVariant(idOrNull(AValues.TypeId));
    b.Add(ftuInt64, u"zone"_qs, btIn)->SetAsVariant(idOrNull(AValues.ZoneGroupId));
    b.Add(ftuInt64, u"par"_qs, btIn)->SetAsVariant(idOrNull(AValues.AgentParentId));
    b.Add(ftuDateTime, u"b"_qs, btIn)->SetAsVariant(DateParam(AValues.From));
    b.Add(ftuDateTime, u"e"_qs, btIn)->SetAsVariant(DateParam(AValues.To));
    b.Add(ftuInt64, u"tp"_qs, btIn)->SetAsVariant(idOrNull(AValues.TariffPackageId));
    // The coalesce calls give 0 for a group that was not created and an empty message, so the loop
    // can read the columns without null checks.
    auto rows = ADB->Select(u"select object_id, coalesce(service_group_id, 0), coalesce(message, '')"
                            " from bvx_groupops.create_service_groups(:mode, cast(:ids as bigint[]), :name, :class, :type,"
                            " :zone, :par, cast(:b as timestamp), cast(:e as timestamp), :tp)"_qs,
                            {}, &b);
    QList<TSrvGroupCreateRoutines::TCreated> out;
    for (; !rows->Eof(); rows->Next())
        out.append({rows->GetAsInteger(0), rows->GetAsInteger(1), rows->GetAsString(2)});
    return out;
}

} // namespace

// Stores the function's address in the hook that the contracts code owns, so that code needs no
// include from this module. Calling it again just sets the same address.
void RegisterGroupOpsCardHooks()
{
    TSrvGroupCreateRoutines::CreateGroupsHook() = &CreateGroups;
}
