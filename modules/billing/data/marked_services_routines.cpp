// The marked services routines (see the header).
#include "billing/data/marked_services_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"

namespace {

// The cause number under which services_temp keeps the rows of each mode. The 3 must agree with
// the delete in ReplaceBillLinked.
int CauseOf(TSTTariffingInfoMode M) { return M == sttimWithBillEntryRefs ? 3 : 4; }

} // namespace

// Gives a bare condition that expects services_temp under the alias stmp, as both Rows and Count
// name it. AMode matters only in the tariffing view.
QString ServicesTempCondition(TSTViewMode AView, TSTTariffingInfoMode AMode)
{
    switch (AView) {
    case stvmCheckEndDate:
        // Whole days are compared: for a service ended on 10 March an operation at 18:00 that day
        // does not count, one on 11 March does.
        return QStringLiteral("stmp.service_id in (select so.service_id from soper so, services_temp st where "
                              "st.service_id = so.service_id and trunc(so.oper_dt) > trunc(st.end_dt))");
    case stvmCheckTariffingInfo:
        return QStringLiteral("nvl(stmp.cause,0)=%1").arg(CauseOf(AMode));
    default:
        return QStringLiteral("nvl(stmp.cause,0)=0");
    }
}

QList<TMarkedServiceRow> TMarkedServicesRoutines::Rows(TSTViewMode AView, TSTTariffingInfoMode AMode) const
{
    // The columns are read by position below, so a change in this list must be matched there. The
    // inner joins drop a marked service without a type, group, contract or client, while a missing
    // bill entry only leaves its name NULL. The subquery joins the numbers of the group's bills
    // that end after the service does: with an end on 15 March, a bill up to 31 March is listed
    // and one up to 28 February is not.
    const QString sql =
        QStringLiteral("select stmp.service_id, coalesce(stmp.cause, 0), coalesce(stmp.bill_entry_id, 0), st.name, "
                       "c.name, sg.name, s.begin_dt, s.end_dt, de.name, "
                       "(select string_agg(b.bill_number, ', ' order by b.begin_date) from bills b "
                       "  where b.service_group_id = s.service_group_id and s.end_dt is not null "
                       "    and b.end_date > s.end_dt), stmp.begin_dt, stmp.end_dt "
                       "from services_temp stmp join services s on s.service_id = stmp.service_id "
                       "join service_types st on st.service_type_id = s.service_type_id "
                       "join service_groups sg on sg.service_group_id = s.service_group_id "
                       "join client_contracts cc on cc.contract_id = sg.contract_id "
                       "join clients c on c.client_id = cc.client_id "
                       "left join doc_entries de on de.doc_entry_id = stmp.bill_entry_id where ")
        + ServicesTempCondition(AView, AMode) + QStringLiteral(" order by c.name, stmp.service_id");
    QList<TMarkedServiceRow> out;
    std::unique_ptr<TbuDBRecords> r = FDB->Select(sql, TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next()) {
        TMarkedServiceRow row;
        row.ServiceId = r->GetAsInteger(0);
        row.Cause = r->GetAsInteger(1);
        row.BillEntryId = r->GetAsInteger(2);
        row.ServiceName = r->GetAsWString(3);
        row.ClientName = r->GetAsWString(4);
        row.GroupName = r->GetAsWString(5);
        row.BeginDt = r->GetAsVariant(6).toDateTime();
        row.EndDt = r->IsNull(7) ? QDateTime() : r->GetAsVariant(7).toDateTime();
        row.HasBillEntryName = !r->IsNull(8);
        if (row.HasBillEntryName)
            row.BillEntryName = r->GetAsWString(8);
        row.BillNames = r->GetAsWString(9);
        // These two dates come from services_temp, while BeginDt and EndDt come from the service
        // itself. A NULL leaves the row's field at its default.
        if (!r->IsNull(10))
            row.BeginDtAct = r->GetAsVariant(10).toDateTime();
        if (!r->IsNull(11))
            row.EndDtAct = r->GetAsVariant(11).toDateTime();
        out.append(row);
    }
    return out;
}

qint64 TMarkedServicesRoutines::Count(TSTViewMode AView, TSTTariffingInfoMode AMode) const
{
    // Counts pairs of a marked service and a later operation, not services: two late operations of
    // one service make 2 here but one row in Rows.
    if (AView == stvmCheckEndDate)
        return FDB
            ->Select(QStringLiteral("select count(*) from services_temp st, soper so where st.service_id = "
                                    "so.service_id and trunc(so.oper_dt) > trunc(st.end_dt)"),
                     QVariantList{})
            .toLongLong();
    if (AView == stvmCheckTariffingInfo)
        return FDB
            ->Select(QStringLiteral("select count(*) from services_temp stmp where ") + ServicesTempCondition(AView, AMode),
                     QVariantList{})
            .toLongLong();
    // The remaining view is not counted; it gets a fixed 1 without a query.
    return 1;
}

bool TMarkedServicesRoutines::RoutineExists(const QString &AName) const
{
    // The name is given as schema.routine and compared exactly with the catalog. Overloads share a
    // name and can make the count larger than 1, hence the test for more than zero.
    return FDB->Select(QStringLiteral("select count(*) from pg_proc p join pg_namespace n on n.oid = p.pronamespace "
                                      "where n.nspname || '.' || p.proname = :1"),
                       QVariantList{AName})
               .toLongLong()
           > 0;
}

void TMarkedServicesRoutines::CheckRebill(const QList<qint64> &AServiceIds, bool AWithBillEntry,
                                          QStringList &ASent) const
{
    // The period checked runs from the day after the service's end to now: an end on 31 March
    // gives a start on 1 April.
    const QString sql = QStringLiteral("call auto_rebill.check_service(:1, (select end_dt + interval '1 day' from "
                                       "services where service_id = :2), localtimestamp(0), :3)");
    for (qint64 id : AServiceIds) {
        // The id is bound twice, for the routine's argument and for the subquery. The last
        // argument is inverted: 0 with the bill entry, 1 without it.
        FDB->Execute(sql, QVariantList{id, id, qint64(AWithBillEntry ? 0 : 1)}, TbuDBQueryOptions());
        // Noted only after the statement has run, so when one raises, ASent holds just those that
        // succeeded.
        ASent << sql;
    }
}

void TMarkedServicesRoutines::ReplaceBillLinked(const QList<TBillLinked> &ARows, QStringList &ASent) const
{
    // The delete has to come first, or it would take the new rows of cause 3 as well. With an
    // empty ARows the old ones are still removed and nothing replaces them.
    const QString del = QStringLiteral("delete from services_temp where cause = 3");
    FDB->Execute(del, QVariantList{}, TbuDBQueryOptions());
    ASent << del;
    const QString ins = QStringLiteral("insert into services_temp (service_id, cause, bill_entry_id) values (:1, :2, :3)");
    for (const TBillLinked &r : ARows) {
        FDB->Execute(ins, QVariantList{r.ServiceId, r.Cause, r.BillEntryId}, TbuDBQueryOptions());
        ASent << ins;
    }
}

void TMarkedServicesRoutines::DeleteFromBuffer(TSTTariffingInfoModule AModule, QStringList &ASent) const
{
    const QString proc =
        AModule == sttimodRebill ? u"j_process_tel.delete_from_buffer"_qs : u"bvx_periodic.delete_from_buffer"_qs;
    // The re-rating buffer of calls lives in the billing database's own package.
    if (AModule != sttimodPeriodic && !RoutineExists(proc))
        return;
    // A routine's name cannot be a bound parameter, so it is put into the text; it is one of the
    // two constants above.
    const QString sql = QStringLiteral("call %1(3)").arg(proc);
    FDB->Execute(sql, QVariantList{}, TbuDBQueryOptions());
    ASent << sql;
}
