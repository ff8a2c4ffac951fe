// The reads and the update of the group edit of resources (see the header).
#include "resources/data/wires_group_edit_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"

#include <memory>

namespace {

// Every query passed here must select the value first and the caption second: column 1 becomes the
// text and column 0 the stored value. The rows keep the order of the query, and no rows give an
// empty list.
QList<TWireChoice> Choices(TbuDBConnection *ADB, const QString &Sql, const QVariantList &Params = {})
{
    QList<TWireChoice> list;
    std::unique_ptr<TbuDBRecords> rows = ADB->Select(Sql, {}, Params);
    for (; !rows->Eof(); rows->Next())
        list << TWireChoice{rows->GetAsString(1), rows->GetAsVariant(0)};
    return list;
}

} // namespace

QList<TWireChoice> TWiresGroupEditRoutines::Managers(TbuDBConnection *ADB)
{
    // In SQL a null operand makes the whole concatenation null, so coalesce keeps a person without
    // a first name in the list under the last name, and trim then drops the trailing space. "order
    // by 2" sorts by the name as built.
    return Choices(ADB, u"select personal_id::bigint, trim(last_name || ' ' || coalesce(first_name, '')) from personal "
                        u"order by 2"_qs);
}

QList<TWireChoice> TWiresGroupEditRoutines::States(TbuDBConnection *ADB)
{
    return Choices(ADB, u"select state_id, name from wire_type_states order by name"_qs);
}

QList<TWireChoice> TWiresGroupEditRoutines::Operators(TbuDBConnection *ADB)
{
    return Choices(ADB, u"select wire_operator_id, name from wire_operators order by name"_qs);
}

QStringList TWiresGroupEditRoutines::ServiceClasses(TbuDBConnection *ADB, const QList<qint64> &WireIds)
{
    QStringList list;
    // string_agg joins the classes that list the wire type into one string, so classes A and B
    // give "AB". Over no rows it yields null, which the final '' replaces. An id that is not in
    // client_wires adds no entry, so the list can be shorter than WireIds.
    std::unique_ptr<TbuDBRecords> classes = ADB->Select(
        u"select coalesce(s.service_class, sg.service_class, "
        u"(select string_agg(c.service_class, '' order by c.service_class) from service_classes c "
        u"where position(cw.wire_type in coalesce(c.wire_types, '')) > 0), '') "
        u"from client_wires cw left join sources s on s.source_id = cw.source_id "
        u"left join service_groups sg on sg.service_group_id = cw.service_group_id "
        u"where cw.wire_id = any(cast(:1 as bigint[])) order by cw.wire_id"_qs,
        {}, QVariantList{WireIdArrayText(WireIds)});
    for (; !classes->Eof(); classes->Next())
        list << classes->GetAsString(0);
    return list;
}

QList<TWireChoice> TWiresGroupEditRoutines::Sources(TbuDBConnection *ADB, const QString &ServiceClasses)
{
    // The source's class is looked up inside the parameter, not the other way round: "AB" returns
    // the sources of class A and those of class B. A source with a null class is left out.
    return Choices(ADB,
                   u"select source_id, name from sources where position(service_class in cast(:1 as varchar)) > 0 "
                   u"order by name"_qs,
                   QVariantList{ServiceClasses});
}

TWireSharedValue TWiresGroupEditRoutines::SharedValue(TbuDBConnection *ADB, const QString &Column,
                                                      const QList<qint64> &WireIds)
{
    // count(distinct) ignores nulls, so a null is counted as the marker character instead. Values
    // 5 and null give 2 with a minimum of 5; all null gives 1 with a null minimum, which means the
    // resources share an empty value.
    const QVariantList shared = ADB->Select(QStringLiteral("select count(distinct coalesce(%1::text, '\x01')), min(%1::text) "
                                                           "from client_wires where wire_id = any(cast(:1 as bigint[]))")
                                                .arg(Column),
                                            {WireIdArrayText(WireIds)})
                                    .toList();
    return {shared.value(0).toLongLong(), shared.value(1)};
}

bool TWiresGroupEditRoutines::Update(TbuDBConnection *ADB, const QList<TWireColumnChange> &Changes,
                                     const QList<qint64> &WireIds, const std::function<bool()> &Confirm)
{
    QStringList sets;
    QVariantList args;
    for (const TWireColumnChange &c : Changes) {
        // The value is appended before the placeholder is written, so args.size() is already its
        // number. Two changes become :1 and :2, and the id array added after the loop becomes :3.
        args << c.Value;
        const char *type = c.Type == wctTimestamp ? "timestamp" : c.Type == wctText ? "varchar" : "bigint";
        sets << QStringLiteral("%1 = cast(:%2 as %3)").arg(c.Column).arg(args.size()).arg(QString::fromLatin1(type));
    }
    // With no changes the call succeeds without touching the connection and without asking
    // Confirm.
    if (sets.isEmpty())
        return true;
    args << WireIdArrayText(WireIds);
    // In the caller's transaction a savepoint marks where this call began.
    const bool own = !ADB->InTransaction();
    if (own)
        ADB->StartTransaction();
    else
        ADB->Execute(u"savepoint bvx_wires_group_edit"_qs, QVariantList{}, {});
    // Takes back this call's work only: its own transaction as a whole, or the part after the
    // savepoint in the caller's. The caller's earlier writes survive the second way.
    auto undo = [&] {
        if (own) {
            if (ADB->InTransaction())
                ADB->Rollback();
        } else {
            ADB->Execute(u"rollback to savepoint bvx_wires_group_edit"_qs, QVariantList{}, {});
        }
    };
    try {
        ADB->Execute(QStringLiteral("update client_wires set %1, changed = localtimestamp(0) "
                                    "where wire_id = any(cast(:%2 as bigint[]))")
                         .arg(sets.join(u", "_qs))
                         .arg(args.size()),
                     args, {});
        // Confirm runs after the update on the same transaction, so what it reads through ADB
        // includes the new values. An exception from it ends in the same undo as a failed update.
        if (Confirm && !Confirm()) {
            undo();
            return false;
        }
        // In the caller's transaction nothing is committed here; the change stands or falls with
        // that transaction.
        if (own)
            ADB->Commit();
    } catch (...) {
        try {
            undo();
        } catch (const std::exception &) {
            // The first error is the one to report.
        }
        // Rethrows the error of the outer handler with its type kept, even when undo has failed in
        // between.
        throw;
    }
    return true;
}
