// The panes' routines (see the header).
#include "contracts/data/contracts_pane_routines.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"

#include <QStringList>

void TContractsPaneRoutines::FillSrvGroupsTemp(const QList<qint64> &AServiceGroupIds) const
{
    TbuDBConnection *conn = FDB;
    // Asked before the first statement, since running one may itself open a transaction and hide
    // whose it is.
    const bool own = !conn->InTransaction();
    auto work = [&] {
        // Clearing first makes this a replacement; an empty list leaves the table empty, so
        // ServicesOfChosenGroupsCondition then matches no service.
        conn->Execute(u"delete from service_groups_temp"_qs, {}, static_cast<TbuBindVariables *>(nullptr));
        for (qint64 groupId : AServiceGroupIds) {
            TbuBindVariables b;
            b.Add(ftuInt64, u"id"_qs, btIn)->SetAsVariant(groupId);
            conn->Execute(u"insert into service_groups_temp (service_group_id) values (:id) on conflict do nothing"_qs, {},
                          &b);
        }
    };
    if (!own) {
        // Inside someone's open work (a card): the rows wait for its commit.
        work();
        return;
    }
    try {
        work();
        conn->Commit();
    } catch (...) {
        // A failing rollback is swallowed here so that the rethrow below still reports the error
        // that stopped the fill.
        try {
            if (conn->InTransaction() || conn->InWriteTransaction())
                conn->Rollback();
        } catch (const std::exception &) {
        }
        throw;
    }
}

void TContractsPaneRoutines::SetServiceSortOrder(qint64 AServiceId, qint64 AOrder) const
{
    TbuBindVariables b;
    b.Add(ftuInt64, u"sort_order"_qs, btIn)->SetAsVariant(AOrder);
    b.Add(ftuInt64, u"id"_qs, btIn)->SetAsVariant(AServiceId);
    FDB->Execute(u"update services set sort_order = :sort_order where service_id = :id"_qs, {}, &b);
}

QString TContractsPaneRoutines::GroupsOfContractsCondition(const QList<qint64> &AContractIds)
{
    // The empty text is no condition at all, not one that matches nothing, so a caller has to
    // handle "no contract" before adding it to a query.
    if (AContractIds.isEmpty())
        return QString();
    if (AContractIds.size() == 1)
        return u"sg.contract_id = "_qs + QString::number(AContractIds.first());
    QStringList ids;
    for (qint64 id : AContractIds)
        ids << QString::number(id);
    // The ids are integers, so they can go into the text without binds: 7 and 9 give
    // "(sg.contract_id in (7,9))".
    return u"(sg.contract_id in (%1))"_qs.arg(ids.join(u','));
}

QString TContractsPaneRoutines::ServicesOfChosenGroupsCondition()
{
    return QStringLiteral("s.service_group_id in (select service_group_id from service_groups_temp)");
}
