// The database side of dependent resources (see the header).
#include "resources/data/wire_dependencies.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/phisical_fields.h"

namespace {

// Links between dependent and parent resources are read through a temporary table, while changes
// to them are first built as SQL text and run later by RunScript. Ids are written into that text
// as plain decimal digits, so the collected statements need no binds and can be joined into one
// script. TakeFromFreeStatements picks one of several ways to move a resource, depending on which
// routines the caller found in the database. Nothing here commits: the transaction belongs to the
// caller.
QString IdList(const QList<qint64> &AIds)
{
    QStringList parts;
    for (qint64 id : AIds)
        parts << QString::number(id);
    return parts.join(u',');
}

} // namespace

// The early return is needed because an empty list would produce "in ()", which PostgreSQL rejects
// as a syntax error.
TWireDependencies::TLinks TWireDependencies::Load(TbuDBConnection *ADB, const QList<qint64> &AWireIds)
{
    TLinks links;
    if (AWireIds.isEmpty())
        return links;
    // Rows with cause 4 serve as the working set of this call. Any already present in the table
    // would widen the select below and be deleted with the rest.
    ADB->Execute(QStringLiteral("insert into client_wires_temp (wire_id, is_active, no_ext, begin_dt, cause)"
                                " select wire_id, 1, no_ext, date_trunc('day', begin_dt), 4 from client_wires"
                                " where wire_id in (%1)")
                     .arg(IdList(AWireIds)),
                 QVariantList{}, {});
    // A link matches by either end, so with ids 5 and 7 listed the link 5 -> 7 joins two temporary
    // rows. The distinct reduces them to one.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select distinct cwd.wire_id, cwd.par_wire_id from client_wires_deps cwd, client_wires_temp cwt"
                       " where cwt.cause = 4 and (cwd.wire_id = cwt.wire_id or cwd.par_wire_id = cwt.wire_id)"),
        TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next()) {
        const QPair<qint64, qint64> link{r->GetAsInteger(0), r->GetAsInteger(1)};
        if (!links.contains(link))
            links << link;
    }
    ADB->Execute(QStringLiteral("delete from client_wires_temp where cause = 4"), QVariantList{}, {});
    return links;
}

// PostgreSQL folds unquoted names to lower case, hence lower() on the argument. The count covers
// every schema and overload, so a true result says nothing about the parameters the function
// takes.
bool TWireDependencies::FunctionExists(TbuDBConnection *ADB, const QString &AName)
{
    return ADB->Select(QStringLiteral("select count(*) from pg_proc where proname = lower(:1)"), QVariantList{AName})
               .toLongLong()
           > 0;
}

// The aggregate makes the query return one row even when nothing matches. Its null then converts
// to 0.
qint64 TWireDependencies::GroupClientId(TbuDBConnection *ADB, qint64 AServiceGroupId)
{
    return ADB->Select(QStringLiteral("select max(cc.client_id) from service_groups sg join client_contracts cc on cc.contract_id = sg.contract_id"
                                      " where sg.service_group_id = :1"),
                       QVariantList{AServiceGroupId})
        .toLongLong();
}

// Both values come through the contract join, so a group without a matching contract yields an
// empty class as well as client 0.
TWireDependencies::TGroupOwner TWireDependencies::GroupOwner(TbuDBConnection *ADB, qint64 AServiceGroupId)
{
    const QVariantList g = ADB->Select(QStringLiteral("select max(sg.service_class), max(cc.client_id) from service_groups sg"
                                                      " join client_contracts cc on cc.contract_id = sg.contract_id"
                                                      " where sg.service_group_id = :1"),
                                       QVariantList{AServiceGroupId})
                               .toList();
    return {g.value(0).toString(), g.value(1).toLongLong()};
}

// The caller's query must alias client_wires as cw and pass the resource id as its first bind.
QString TWireDependencies::OneWireCondition()
{
    return QStringLiteral("cw.wire_id = :1");
}

QString TWireDependencies::UnlinkDependents(qint64 AParentId)
{
    return QStringLiteral("delete from client_wires_deps where par_wire_id = %1").arg(AParentId);
}

QString TWireDependencies::UnlinkFromParent(qint64 AWireId)
{
    return QStringLiteral("delete from client_wires_deps where wire_id = %1").arg(AWireId);
}

QStringList TWireDependencies::TakeFromFreeStatements(TbuDBConnection *ADB, const TTake &ATake, qint64 AWireId,
                                                      qint64 AWireGroupId, qint64 AAccountId, int AFlag,
                                                      bool AWithDependents)
{
    QStringList script;
    // The date becomes SQL text once and is reused by each branch below. The time of day is
    // dropped, and an invalid date becomes the bare word null.
    const QString date = ATake.TakeDate.isValid()
                             ? ADB->FormatDateTime(QDateTimeToDateTime(ATake.TakeDate.date().startOfDay()), false, false)
                             : QStringLiteral("null");
    // The database routine replaces the whole sequence, so the account statement at the end is not
    // added on this path. It is also the only path that uses AWithDependents.
    if (ATake.HasTransFromFree) {
        script << QStringLiteral("select trans_client_wire_from_free(%1, %2, %3, null, %4, %5)")
                      .arg(AWireId)
                      .arg(ATake.ServiceGroupId)
                      .arg(date)
                      .arg(AFlag)
                      .arg(AWithDependents ? u"true"_qs : u"false"_qs);
        return script;
    }
    // Group 0 means the resource is free, so its own row moves into the group and keeps its id. In
    // a group, the row stays untouched and a copy is made instead.
    if (AWireGroupId == 0) {
        script << QStringLiteral("update client_wires set service_group_id = %1, begin_dt = %2, end_dt = null"
                                 " where wire_id = %3")
                      .arg(ATake.ServiceGroupId)
                      .arg(date)
                      .arg(AWireId);
        // The remark describes the resource as a free one, so it goes once the resource belongs to
        // a group.
        script << QStringLiteral("delete from client_wire_params where wire_id = %1 and param_code = %2")
                      .arg(AWireId)
                      .arg(ADB->FormatString(QStringLiteral("FREE_WIRE_REMARK")));
    } else if (ATake.HasCopyWire) {
        script << QStringLiteral("select l_cpy_client_wire(%1, %2, %3, null, %4)")
                      .arg(AWireId)
                      .arg(ATake.ServiceGroupId)
                      .arg(date)
                      .arg(AFlag);
    } else {
        // Only the listed columns are carried over; the group and begin date are new. The end date
        // is not among them, so the copy does not inherit the end of its source row.
        script << QStringLiteral("insert into client_wires (service_group_id, begin_dt, remark, hrdw_link, name,"
                                 " wire_type, no_ext, source_id, state_id, wire_operator_id, wire_qty)"
                                 " select %1, %2, remark, hrdw_link, name, wire_type, no_ext, source_id, state_id,"
                                 " wire_operator_id, wire_qty from client_wires where wire_id = %3")
                      .arg(ATake.ServiceGroupId)
                      .arg(date)
                      .arg(AWireId);
    }
    // The "client_id is null" test gives the account to the group's client only while it has no
    // owner. An account that already has a client keeps it.
    if (AAccountId > 0)
        script << QStringLiteral("update accounts set client_id = %1 where account_id = %2 and client_id is null")
                      .arg(ATake.GroupClientId)
                      .arg(AAccountId);
    return script;
}

// No parameters are passed, so each statement must already hold its values as text.
void TWireDependencies::RunScript(TbuDBConnection *ADB, const QStringList &AScript)
{
    for (const QString &sql : AScript)
        ADB->Execute(sql, QVariantList{}, {});
}
