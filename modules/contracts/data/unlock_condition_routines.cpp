// The unlock condition routines (see the header).
#include "contracts/data/unlock_condition_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "ground/exceptions.h"

namespace {

// Reads unlock conditions or their deletion log, and writes conditions for accounts that belong to
// the given client. An Id or parent id of 0 stands for none in the structures and for null in the
// table, and both directions of the conversion are made here. Save and Delete end the transaction
// of the shared connection themselves, so work that a caller left open on it is committed or
// rolled back with them. Thresholds travel as text and become numbers only in the database.
QDateTime DtOf(const TbuDBRecords &R, int C) { return R.IsNull(C) ? QDateTime() : R.GetAsVariant(C).toDateTime(); }

} // namespace

QList<TUnlockCondition> TUnlockConditionRoutines::Conditions(bool ALog, const TUnlockParent &AParent) const
{
    // The alias is put into the column list, the joins and the filter; the log's del_dt below
    // names ucl directly, so both must change together.
    const QString a = ALog ? u"ucl"_qs : u"uc"_qs;
    QString where;
    QVariantList p;
    // A kind without an id adds no filter, so {'s', 0} lists all conditions just as an empty
    // parent does.
    if (AParent.Kind == 's' && AParent.Id) {
        where = QStringLiteral(" where %1.service_id = :1").arg(a);
        p << AParent.Id;
    } else if (AParent.Kind == 'w' && AParent.Id) {
        where = QStringLiteral(" where %1.wire_id = :1").arg(a);
        p << AParent.Id;
    }
    // The columns are read by position below, so a change here must be matched there. The live
    // table has no deletion time and selects null in its place, which keeps 11 columns in both
    // cases. The left joins keep a condition that has only a service or only a resource. Equal
    // creation times are ordered by the first column, the id.
    const QString sql =
        QStringLiteral("select %1.unlock_condition_id, %1.account_id, acc.name, cast(%1.if_balance as varchar), "
                       "%1.service_id, st.name, %1.wire_id, w.name, %1.oper_dt, %1.create_dt, %2 "
                       "from %3 %1 left join accounts acc on acc.account_id = %1.account_id "
                       "left join services s on s.service_id = %1.service_id "
                       "left join service_types st on st.service_type_id = s.service_type_id "
                       "left join client_wires w on w.wire_id = %1.wire_id%4 order by %1.create_dt, 1")
            .arg(a, ALog ? u"ucl.del_dt"_qs : u"null"_qs, ALog ? u"unlock_conditions_log"_qs : u"unlock_conditions"_qs,
                 where);
    QList<TUnlockCondition> out;
    std::unique_ptr<TbuDBRecords> r = FDB->Select(sql, TbuDBQueryOptions(), p);
    for (; !r->Eof(); r->Next()) {
        TUnlockCondition c;
        c.Id = r->GetAsInteger(0);
        c.AccountId = r->GetAsInteger(1);
        c.AccountName = r->GetAsWString(2);
        c.IfBalance = r->GetAsString(3);
        // Null becomes 0, which Save turns back into null on an insert.
        c.ServiceId = r->IsNull(4) ? 0 : r->GetAsInteger(4);
        c.ServiceName = r->GetAsWString(5);
        c.WireId = r->IsNull(6) ? 0 : r->GetAsInteger(6);
        c.WireName = r->GetAsWString(7);
        c.OperDt = DtOf(*r, 8);
        c.CreateDt = DtOf(*r, 9);
        c.DelDt = DtOf(*r, 10);
        out.append(c);
    }
    return out;
}

QList<std::pair<qint64, QString>> TUnlockConditionRoutines::ClientAccounts(qint64 AClientId) const
{
    QList<std::pair<qint64, QString>> out;
    std::unique_ptr<TbuDBRecords> r =
        FDB->Select(QStringLiteral("select account_id, name from accounts where client_id = :1 order by name, 1"),
                    TbuDBQueryOptions(), QVariantList{AClientId});
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsInteger(0), r->GetAsWString(1)});
    return out;
}

// The ownership check stands before the try block, so a refusal throws without rolling back what
// the caller has open. An update changes the account and the threshold only; the service or
// resource is fixed by the insert.
void TUnlockConditionRoutines::Save(const TUnlockCondition &AValue, qint64 AClientId) const
{
    // Only the parent client's accounts: a condition must not name a stranger's balance.
    if (FDB->Select(QStringLiteral("select count(*) from accounts where account_id = :1 and client_id = :2"),
                    QVariantList{AValue.AccountId, AClientId})
            .toLongLong()
        == 0)
        throw Exception(QStringLiteral("Балансовый счет не принадлежит клиенту"));
    try {
        // With Id 0 a row is inserted: ServiceId 9201 and WireId 0 store 9201 and null. The casts
        // give the parameters a type even when they are null, and turn the threshold text into
        // numeric without passing through a double.
        if (AValue.Id)
            FDB->Execute(QStringLiteral("update unlock_conditions set account_id = :1, if_balance = cast(:2 as numeric) "
                                        "where unlock_condition_id = :3"),
                         QVariantList{AValue.AccountId, AValue.IfBalance, AValue.Id}, TbuDBQueryOptions());
        else
            FDB->Execute(QStringLiteral("insert into unlock_conditions (account_id, if_balance, service_id, wire_id) "
                                        "values (:1, cast(:2 as numeric), cast(:3 as bigint), cast(:4 as bigint))"),
                         QVariantList{AValue.AccountId, AValue.IfBalance,
                                      AValue.ServiceId ? QVariant(AValue.ServiceId) : QVariant(),
                                      AValue.WireId ? QVariant(AValue.WireId) : QVariant()},
                         TbuDBQueryOptions());
        FDB->Commit();
    } catch (...) {
        // The rollback comes first and the same exception goes on to the caller, who has to report
        // it.
        FDB->Rollback();
        throw;
    }
}

// All ids go in one transaction: if the third of five fails, the first two are restored. An id
// with no row deletes nothing and is no error, and an empty list only commits.
void TUnlockConditionRoutines::Delete(const QList<qint64> &AIds) const
{
    try {
        for (qint64 id : AIds)
            FDB->Execute(QStringLiteral("delete from unlock_conditions where unlock_condition_id = :1"), QVariantList{id},
                         TbuDBQueryOptions());
        FDB->Commit();
    } catch (...) {
        FDB->Rollback();
        throw;
    }
}

// The client is found through the service group of the object, by the database function
// get_client_by_group.
qint64 TUnlockConditionRoutines::ClientOf(char AKind, qint64 AId) const
{
    if (AKind == 's')
        return FDB
            ->Select(QStringLiteral("select get_client_by_group(service_group_id) from services where service_id = :1"),
                     QVariantList{AId})
            .toLongLong();
    // A resource whose group leads to no client gives 0 through coalesce.
    if (AKind == 'w')
        return FDB
            ->Select(QStringLiteral("select coalesce(get_client_by_group(service_group_id), 0) from "
                                    "client_wires where wire_id = :1"),
                     QVariantList{AId})
            .toLongLong();
    return 0;
}
