// The lock routines (see the header).
#include "contracts/data/lock_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"

namespace {

const char *TempTable(TLockTarget T)
{
    // Run builds its statements from this name and does not check it, so it needs one of the three
    // targets listed here; another target has no table.
    switch (T) {
    case ltServices: return "services_open_close_tmp";
    case ltWires: return "wires_open_close_tmp";
    case ltSrvGroups: return "service_group_open_close_tmp";
    default: return nullptr;
    }
}

const char *TempKey(TLockTarget T)
{
    switch (T) {
    case ltServices: return "service_id";
    case ltWires: return "wire_id";
    default: return "service_group_id";
    }
}

// The null carries its type, so a missing date still reaches the database layer as a date value.
QVariant NullDt() { return QVariant(QMetaType(QMetaType::QDateTime)); }
QVariant DtValue(const QDateTime &D) { return D.isValid() ? QVariant(D) : NullDt(); }
// Empty text is written as null, so an empty remark and a missing one are the same in the tables.
QVariant TextOrNull(const QString &S) { return S.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(S); }

} // namespace

bool TLockRoutines::LockRow(TLockTarget ATarget, qint64 AId, const QDateTime &ABegin, TLockRow &ARow) const
{
    // The services query selects a constant 0 as its fifth column, which gives both queries the
    // same shape and makes IsCharge false for a service. Every target other than ltServices reads
    // the wires table.
    const QString sql = ATarget == ltServices
                            ? QStringLiteral("select begin_dt, end_dt, remark, lock_type, 0 from locked_services "
                                             "where service_id = :1 and begin_dt = :2")
                            : QStringLiteral("select begin_dt, end_dt, remark, lock_type, is_charge from "
                                             "locked_client_wires where wire_id = :1 and begin_dt = :2");
    // A lock is looked up by its owner's id together with its begin time. When no row matches,
    // ARow keeps what it held before.
    std::unique_ptr<TbuDBRecords> r = FDB->Select(sql, TbuDBQueryOptions(), QVariantList{AId, ABegin});
    if (r->Eof())
        return false;
    ARow.BeginDt = r->GetAsVariant(0).toDateTime();
    ARow.EndDt = r->IsNull(1) ? QDateTime() : r->GetAsVariant(1).toDateTime();
    ARow.Remark = r->GetAsWString(2);
    ARow.LockType = r->GetAsString(3);
    ARow.IsCharge = r->GetAsInteger(4) == 1;
    return true;
}

QList<TLockTypeRow> TLockRoutines::LockTypes() const
{
    QList<TLockTypeRow> out;
    // The object type becomes a number: 'S' gives 1, 'W' gives 2 and anything else, null included,
    // gives 0.
    std::unique_ptr<TbuDBRecords> r = FDB->Select(
        QStringLiteral("select code, name, is_auto, case object_type when 'S' then 1 when 'W' then 2 else 0 end, "
                       "description from lock_types order by name"),
        TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsString(0), r->GetAsWString(1), r->GetAsInteger(2) == 1, int(r->GetAsInteger(3)),
                    r->GetAsWString(4)});
    return out;
}

QList<QPair<qint64, QString>> TLockRoutines::Run(TLockTarget ATarget, TLockAction AAction, const QList<qint64> &AIds,
                                                 const QDateTime &ABegin, const QDateTime &AEnd,
                                                 const QString &ARemark, const QVariant &ACharge,
                                                 const QString &ALockType) const
{
    const QString table = QString::fromLatin1(TempTable(ATarget));
    // Rows left from an earlier run must go first, or they would be handed to the procedure again
    // and could come back among the refused. The ids, the call and the reading of results all use
    // this one table, so their order matters. Nothing is committed here.
    FDB->Execute(QStringLiteral("delete from ") + table, QVariantList{}, TbuDBQueryOptions());
    for (qint64 id : AIds)
        FDB->Execute(QStringLiteral("insert into %1 (%2, processed) values (:1, 0) on conflict do nothing")
                         .arg(table, QString::fromLatin1(TempKey(ATarget))),
                     QVariantList{id}, TbuDBQueryOptions());
    // The target and action travel as the numbers of their enum values, so renumbering either enum
    // changes what the procedure is told. The casts give the parameters that may be null a
    // definite type. ACharge and ALockType are passed as they come, without the empty-to-null step
    // the remark gets.
    FDB->Execute(QStringLiteral("call bvx_lock_srv_wires.lock_srv_wires(:1, :2, cast(:3 as timestamp), "
                                "cast(:4 as timestamp), cast(:5 as varchar), cast(:6 as varchar), cast(:7 as varchar))"),
                 QVariantList{qint64(ATarget), qint64(AAction), DtValue(ABegin), DtValue(AEnd), TextOrNull(ARemark),
                              ACharge, ALockType},
                 TbuDBQueryOptions());
    QList<QPair<qint64, QString>> refused;
    // A null result counts as 0, so an id the procedure left without a result is reported as
    // refused too, with whatever message its row holds. An empty returned list means that no row
    // was refused.
    std::unique_ptr<TbuDBRecords> r = FDB->Select(
        QStringLiteral("select %1, err_msg from %2 where coalesce(result, 0) = 0 order by 1")
            .arg(QString::fromLatin1(TempKey(ATarget)), table),
        TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next())
        refused.append({r->GetAsInteger(0), r->GetAsWString(1)});
    return refused;
}

void TLockRoutines::SaveLock(TLockTarget ATarget, qint64 AId, const QDateTime &AOldBegin,
                             const TLockValues &AValues) const
{
    // Only ltWires selects the wires table; any other target is written to locked_services.
    const bool wires = ATarget == ltWires;
    const QString table = wires ? u"locked_client_wires"_qs : u"locked_services"_qs;
    const QString key = wires ? u"wire_id"_qs : u"service_id"_qs;
    const QString charge = wires ? u", is_charge"_qs : QString();
    // Binds are numbered in the order they first appear.
    QVariantList p{AValues.BeginDt, DtValue(AValues.EndDt), TextOrNull(AValues.Remark), AValues.LockType};
    if (wires)
        p << qint64(AValues.IsCharge ? 1 : 0);
    p << AId;
    // The id was just appended, so the list size is its bind number: 6 for a wire (four common
    // values, the charge, the id) and 5 for a service.
    const QString n = QString::number(p.size()); // the key's bind
    // A valid old begin means an existing lock is changed. The row is found by that old value
    // because the update may move begin_dt itself. Its bind comes right after the id: 7 for a
    // wire, 6 for a service. An invalid old begin adds a new lock.
    if (AOldBegin.isValid()) {
        p << AOldBegin;
        FDB->Execute(QStringLiteral("update %1 set begin_dt = :1, end_dt = cast(:2 as timestamp), remark = cast(:3 as "
                                    "varchar), lock_type = :4%2, changed = localtimestamp(0), changer = "
                                    "bvx_current_personal_id() where %3 = :%4 and begin_dt = :%5")
                         .arg(table, wires ? u", is_charge = :5"_qs : QString(), key, n, QString::number(p.size())),
                     p, TbuDBQueryOptions());
    } else {
        // The charge column and its :5 are put in together or left out together, which keeps the
        // column list and the values in step; the key column follows with bind n.
        FDB->Execute(QStringLiteral("insert into %1 (begin_dt, end_dt, remark, lock_type%2, %3, owner) values (:1, "
                                    "cast(:2 as timestamp), cast(:3 as varchar), :4%4, :%5, bvx_current_personal_id())")
                         .arg(table, charge, key, wires ? u", :5"_qs : QString(), n),
                     p, TbuDBQueryOptions());
    }
}

QList<TLockHistoryRow> TLockRoutines::History(char ACode, const QList<qint64> &AIds, const QDateTime &AFrom,
                                              const QDateTime &ATo) const
{
    // The ids travel as one text bind that the query splits into a bigint array, so the statement
    // stays the same for any number of them: 5 and 8 go as "5,8". An empty list finds no rows.
    QStringList ids;
    for (qint64 id : AIds)
        ids << QString::number(id);
    // Both queries return the same seven columns in the same order, because the loop below reads
    // them by position. A lock is listed when it overlaps the period, bounds included, and an open
    // one counts as ending in 3000. For June, a lock begun on 10 May without an end is listed,
    // while one that ended on 20 May is not. The left join keeps locks whose type code is absent
    // from lock_types.
    const QString sql =
        ACode == 's'
            ? QStringLiteral("select ls.service_id, ls.begin_dt, ls.end_dt, st.name, lt.name, ls.remark, ls.lock_type "
                             "from locked_services ls join services s on s.service_id = ls.service_id "
                             "join service_types st on st.service_type_id = s.service_type_id "
                             "left join lock_types lt on lt.code = ls.lock_type "
                             "where ls.service_id = any(cast(string_to_array(:1, ',') as bigint[])) "
                             "and coalesce(ls.end_dt, timestamp '3000-01-01') >= :2 and ls.begin_dt <= :3 "
                             "order by ls.service_id, ls.begin_dt")
            : QStringLiteral("select lcw.wire_id, lcw.begin_dt, lcw.end_dt, w.name, lt.name, lcw.remark, lcw.lock_type "
                             "from locked_client_wires lcw join client_wires w on w.wire_id = lcw.wire_id "
                             "left join lock_types lt on lt.code = lcw.lock_type "
                             "where lcw.wire_id = any(cast(string_to_array(:1, ',') as bigint[])) "
                             "and coalesce(lcw.end_dt, timestamp '3000-01-01') >= :2 and lcw.begin_dt <= :3 "
                             "order by lcw.wire_id, lcw.begin_dt");
    QList<TLockHistoryRow> out;
    std::unique_ptr<TbuDBRecords> r = FDB->Select(sql, TbuDBQueryOptions(), QVariantList{ids.join(u','), AFrom, ATo});
    for (; !r->Eof(); r->Next()) {
        TLockHistoryRow row;
        row.EntityId = r->GetAsInteger(0);
        row.BeginDt = r->GetAsVariant(1).toDateTime();
        // An invalid EndDt stands for a lock that is still open; DtValue turns it back into null
        // when such a value is saved.
        row.EndDt = r->IsNull(2) ? QDateTime() : r->GetAsVariant(2).toDateTime();
        row.Name = r->GetAsWString(3);
        row.LockTypeName = r->GetAsWString(4);
        row.Remark = r->GetAsWString(5);
        row.LockType = r->GetAsString(6);
        out.append(row);
    }
    return out;
}

void TLockRoutines::DeleteLock(char ACode, qint64 AId, const QDateTime &ABegin) const
{
    // Code 's' means services and any other code means wires, as in History. ABegin must equal the
    // stored begin time exactly, otherwise no row is deleted.
    const QString sql = ACode == 's' ? u"delete from locked_services where service_id = :1 and begin_dt = :2"_qs
                                     : u"delete from locked_client_wires where wire_id = :1 and begin_dt = :2"_qs;
    FDB->Execute(sql, QVariantList{AId, ABegin}, TbuDBQueryOptions());
}
