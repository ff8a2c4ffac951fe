// The recalculation routines (see the header).
#include "billing/data/recalc_charges_routines.h"

#include "base/db_connection.h"
#include "base/work_limits.h"

#include <QVariant>

// Fills the queue of periods to recalculate, copies the affected services into services_temp for a
// check, and starts the job over the queue. The three steps share the connection in FDB.
// MarkForCheck reads the rows that Queue wrote, so it has to run after it, and what both wrote
// becomes permanent with the commit at the end of StartJob.
void TRecalcChargesRoutines::Queue(const QDateTime &AFrom, const QDateTime &ATo, const QString &AOperType,
                                   const QList<qint64> &ASrvGroupIds, const QList<qint64> &AServiceIds) const
{
    // Each row only when an equal one is not queued yet (null-safe, like the rows' own comparison).
    const QString insert = QStringLiteral(
        "insert into jt_rperiodic_services (date_from, date_to, service_group_id, oper_type, service_id) "
        "select :1, :2, cast(:3 as bigint), :4, cast(:5 as bigint) where not exists (select 1 from "
        "jt_rperiodic_services j where j.date_from = :1 and j.date_to = :2 and j.oper_type = :4 "
        "and j.service_group_id is not distinct from cast(:3 as bigint) "
        "and j.service_id is not distinct from cast(:5 as bigint))");
    auto queue = [&](const QVariant &Group, const QVariant &Service) {
        FDB->Execute(insert, QVariantList{AFrom, ATo, Group, AOperType, Service}, TbuDBQueryOptions());
    };
    // Groups and services are not crossed. Groups {5, 7} alone give the rows (5, null) and (7,
    // null); groups {5, 7} with services {1, 2} give (5, 1) and (5, 2). Without groups one row
    // with both columns null is queued, which the join in MarkForCheck matches to every service.
    if (ASrvGroupIds.isEmpty())
        queue(QVariant(), QVariant());
    else if (AServiceIds.isEmpty())
        for (qint64 g : ASrvGroupIds)
            queue(g, QVariant());
    else
        for (qint64 s : AServiceIds)
            queue(ASrvGroupIds.first(), s);
}

void TRecalcChargesRoutines::MarkForCheck(const QString &ATableName) const
{
    // Marks of an earlier call must go first, or services no longer queued would be checked again.
    // A null cause counts as 0 here; rows with another cause stay.
    FDB->Execute(u"delete from services_temp where nvl(cause,0) = 0"_qs, QVariantList{}, TbuDBQueryOptions());
    // A service matched by several queued rows gets one row spanning them: 1 to 31 March and 1 to
    // 30 April become 1 March to 30 April. The operations test runs for each queued row before the
    // grouping, so a period without operations does not widen the span.
    FDB->Execute(QStringLiteral("insert into services_temp (service_id, cause, begin_dt, end_dt) "
                                "select s.service_id, 0, min(j.date_from), max(j.date_to) "
                                "from jt_rperiodic_services j join services s "
                                "  on (j.service_group_id is null or s.service_group_id = j.service_group_id) "
                                " and (j.service_id is null or s.service_id = j.service_id) "
                                "join service_types st on st.service_type_id = s.service_type_id "
                                "join accounting_types a on a.accounting_type = st.accounting_type "
                                "where upper(a.table_name) = upper(:1) and exists (select 1 from soper so "
                                "  where so.service_id = s.service_id and so.oper_dt >= j.date_from "
                                "    and so.oper_dt < j.date_to + interval '1 day') "
                                "group by s.service_id"),
                 QVariantList{ATableName}, TbuDBQueryOptions());
    FDB->Execute(u"call bvx_service.check_services(1, :1, null)"_qs, QVariantList{ATableName}, TbuDBQueryOptions());
}

void TRecalcChargesRoutines::StartJob() const
{
    // The job runs at once in this session, longer than a screen's statement may.
    const TWorkLimits limits(FDB, "month_jobs");
    FDB->Execute(u"call start_job('RPERIODIC_SRV', true, 0, null, true, 0)"_qs, QVariantList{}, TbuDBQueryOptions());
    FDB->Commit();
}
