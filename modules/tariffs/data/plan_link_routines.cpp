// Services linked to plans and the deletes of tariff plans (see the header).
#include "tariffs/data/plan_link_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"

#include <QVariant>

#include <exception>

namespace {

// The date goes as midnight at its start, and an invalid one as NULL, so an unset side of the
// period reaches the function as no value.
QVariant DateArg(const QDate &D)
{
    return D.isValid() ? QVariant(QDateTime(D, QTime(0, 0))) : QVariant();
}

// Expects the ISO text that to_char builds in the query, such as "2024-01-31T10:15:00", and keeps
// the time of day. A NULL date gives an invalid QDateTime.
QDateTime DateTimeAt(TbuDBRecords &R, int Col)
{
    return R.IsNull(Col) ? QDateTime() : QDateTime::fromString(R.GetAsString(Col), Qt::ISODate);
}

// One call in a transaction of its own: committed, or rolled back and raised again.
template <typename F>
void OwnTransaction(TbuDBConnection *DB, F &&Work)
{
    // Stands outside the try block, so a failed start does not cause a rollback of a transaction
    // that was never opened here.
    DB->StartTransaction();
    try {
        Work();
        // Inside the try block on purpose: a commit that fails is rolled back and reported like a
        // failure of the work itself.
        DB->Commit();
    } catch (...) {
        try {
            DB->Rollback();
        } catch (const std::exception &) {
            // The first error is the one to report.
        }
        // Raises the original error again, not the one from Rollback, which was dealt with in the
        // inner block.
        throw;
    }
}

} // namespace

// Group, plan and period are passed on as they are, and linked_services does the selection. The
// columns are read by number below, so their order in the select matters.
QList<TLinkedService> TPlanLinkRoutines::LinkedServices(TbuDBConnection *DB, const QString &AKind, qint64 AGroup,
                                                        qint64 APlan, bool AWithChildren, const QDate &From,
                                                        const QDate &To, bool ActiveOnly)
{
    QList<TLinkedService> out;
    auto r = DB->Select(QStringLiteral("select service_id, client_name, contract_name, sg_name, service_name, "
                                       "to_char(lnk_begin_date, 'YYYY-MM-DD\"T\"HH24:MI:SS'), "
                                       "to_char(lnk_end_date, 'YYYY-MM-DD\"T\"HH24:MI:SS'), lnk_type_id, service_active "
                                       "from bvx_plan_links.linked_services(:1::varchar, :2::bigint, :3::bigint, "
                                       ":4::bigint, :5::timestamp, :6::timestamp, :7::bigint) "
                                       "order by client_name, contract_name, sg_name, service_name, lnk_begin_date"),
                        TbuDBQueryOptions(),
                        QVariantList{AKind, AGroup, APlan, qint64(AWithChildren ? 1 : 0), DateArg(From), DateArg(To),
                                     qint64(ActiveOnly ? 1 : 0)});
    for (; !r->Eof(); r->Next()) {
        TLinkedService s;
        s.ServiceId = r->GetAsInteger(0);
        s.ClientName = r->GetAsString(1);
        s.ContractName = r->GetAsString(2);
        s.SgName = r->GetAsString(3);
        s.ServiceName = r->GetAsString(4);
        s.LinkBegin = DateTimeAt(*r, 5);
        s.LinkEnd = DateTimeAt(*r, 6);
        s.LinkType = int(r->GetAsInteger(7));
        s.Active = r->GetAsInteger(8) == 1;
        out.append(s);
    }
    return out;
}

QString TPlanLinkRoutines::LinkTypeName(int ALinkType)
{
    // Only type 1 has the package text; any other value, 0 included, is named as linked by hand.
    return ALinkType == 1 ? QStringLiteral("По пакету тарифных планов группы услуг") : QStringLiteral("Вручную");
}

// The confirmation flag is only handed to the procedure as 0 or 1, and nothing is asked or checked
// here. A refusal arrives as an exception after the rollback. The same holds for the two deletes
// below.
void TPlanLinkRoutines::DeleteTariffPlan(TbuDBConnection *DB, qint64 APlanId, bool AConfirmed)
{
    OwnTransaction(DB, [&] {
        DB->Execute(QStringLiteral("call delete_tariff_plan(:1::bigint, :2::bigint)"),
                    QVariantList{APlanId, qint64(AConfirmed ? 1 : 0)}, {});
    });
}

void TPlanLinkRoutines::DeleteTariffPlanGroup(TbuDBConnection *DB, qint64 AGroupId, bool AConfirmed)
{
    OwnTransaction(DB, [&] {
        DB->Execute(QStringLiteral("call bvx_plan_links.delete_tariff_plan_group(:1::bigint, :2::bigint)"),
                    QVariantList{AGroupId, qint64(AConfirmed ? 1 : 0)}, {});
    });
}

// Removes by group and plan alone, without a start date, so the call cannot single out one of
// several periods of the same plan.
void TPlanLinkRoutines::DeleteTariffPlanMembership(TbuDBConnection *DB, qint64 AGroupId, qint64 APlanId, bool AConfirmed)
{
    OwnTransaction(DB, [&] {
        DB->Execute(QStringLiteral("call bvx_plan_links.delete_tariff_plan_membership(:1::bigint, :2::bigint, :3::bigint)"),
                    QVariantList{AGroupId, APlanId, qint64(AConfirmed ? 1 : 0)}, {});
    });
}

QList<qint64> TPlanLinkRoutines::PlanSubtree(TbuDBConnection *DB, qint64 APlanId)
{
    QList<qint64> out;
    // False sorts before true, so the comparison puts the plan itself first and the rest by id:
    // for plan 7 with 3 and 9 below it the result is 7, 3, 9.
    auto r = DB->Select(QStringLiteral("select id from unnest(bvx_plan_links.plan_subtree(:1::bigint)) id "
                                       "order by id <> :1::bigint, id"),
                        TbuDBQueryOptions(), QVariantList{APlanId});
    for (; !r->Eof(); r->Next())
        out << r->GetAsInteger(0);
    return out;
}
