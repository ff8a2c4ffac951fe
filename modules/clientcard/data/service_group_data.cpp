// The database side of the service groups, services and their resources (see the header).
#include "clientcard/data/service_group_data.h"

#include "clientcard/data/client_object_hooks.h"
#include "clientcard/data/one_transaction.h"

#include "base/db_connection.h"
#include "base/db_records.h"

#include <QStringList>

namespace {

// Prepare and Mark use named binds, so the positional list stays empty and the values are taken
// from Binds.
void ExecBound(TbuDBConnection *C, const QString &Sql, TbuBindVariables &Binds)
{
    C->Execute(Sql, {}, &Binds);
}

} // namespace

// The services come first in the pair, the resources second. A count gives a row even when nothing
// matches, so an unknown group yields {0, 0}, just like an empty one.
std::pair<qint64, qint64> TServiceGroupData::Owns(TbuDBConnection *AConnection, qint64 AServiceGroupId)
{
    const qint64 s = AConnection->Select(u"select count(1) from services where service_group_id = :1"_qs,
                                         {QVariant(AServiceGroupId)})
                         .toLongLong();
    const qint64 w = AConnection->Select(u"select count(1) from client_wires where service_group_id = :1"_qs,
                                         {QVariant(AServiceGroupId)})
                         .toLongLong();
    return {s, w};
}

// The max makes a missing group readable: over no rows it still returns one row, a null, which
// coalesce turns into 0. A false result stands both for a top group and for no group, so the
// caller has to look at AFound as well. The column tested is par_service_group_id, not the
// inner_par_service_group_id that Choices filters on.
bool TServiceGroupData::HasParent(TbuDBConnection *AConnection, qint64 AServiceGroupId, bool &AFound)
{
    // 0: no such group, 1: a top group, 2: under a parent.
    const qint64 v = AConnection->Select(u"select coalesce(max(case when par_service_group_id is null then 1 else 2 end), 0) "
                                         "from service_groups where service_group_id = :1"_qs,
                                         {QVariant(AServiceGroupId)})
                         .toLongLong();
    AFound = v > 0;
    return v == 2;
}

void TServiceGroupData::Delete(TbuDBConnection *AConnection, const QList<qint64> &AServiceGroupIds)
{
    // One statement: a group goes together with its listed sub-groups, or nothing goes.
    const auto &deleteGroups = ClientObjectHook(ClientObjectHooks().DeleteServiceGroups, "удаление групп услуг");
    // The hook is fetched before this line, so only the delete itself runs inside the transaction.
    InOneTransaction(AConnection, [&] { deleteGroups(AConnection, AServiceGroupIds); });
}

void TServiceGroupData::DeleteServices(TbuDBConnection *AConnection, const QList<qint64> &AServiceIds)
{
    // No transaction is wrapped around the hook, unlike in Delete: the services are gone for good
    // only when the caller commits.
    ClientObjectHook(ClientObjectHooks().DeleteServices, "удаление услуг")(AConnection, AServiceIds);
}

// Only a null name is replaced by "#id"; a name stored as an empty string comes back empty, just
// like a missing group.
QString TServiceGroupData::DisplayName(TbuDBConnection *AConnection, qint64 AServiceGroupId)
{
    std::unique_ptr<TbuDBRecords> r = AConnection->Select(QStringLiteral("select coalesce(name, '#' || service_group_id)"
                                                                         " from service_groups where service_group_id = :1"),
                                                          TbuDBQueryOptions(), QVariantList{AServiceGroupId});
    return r->Eof() ? QString() : r->GetAsString(0);
}

// The values in the list follow the order in which the names first appear in the text: classes,
// client, with_parent, find. ServiceClasses is searched for the group's class, so "TI" admits both
// T and I. Find is looked up with strpos, which treats per cent signs and underscores as plain
// letters, in one lower-case string of client name, code, contract and group name; "beta выб-2"
// can therefore match across name and code. Sorting goes by the shown client, contract and group
// texts, with ids to separate equal ones.
QList<TServiceGroupChoiceRow> TServiceGroupData::Choices(TbuDBConnection *AConnection, const TServiceGroupFilter &AFilter)
{
    // Each bind name is one value, however often the text uses it.
    std::unique_ptr<TbuDBRecords> r = AConnection->Select(
        QStringLiteral("select sg.service_group_id, coalesce(sg.name, '#' || sg.service_group_id), sg.service_class,"
                       " cc.contract_id, coalesce(cc.ident, '#' || cc.contract_id), c.client_id,"
                       " coalesce(c.code || ' ', '') || coalesce(c.name, ''), coalesce(sc.name, sg.service_class)"
                       " from service_groups sg join client_contracts cc on cc.contract_id = sg.contract_id"
                       " join clients c on c.client_id = cc.client_id"
                       " left join service_classes sc on sc.service_class = sg.service_class"
                       " where (coalesce(:classes, '') = '' or strpos(:classes, sg.service_class) > 0)"
                       " and (:client <= 0 or c.client_id = :client)"
                       " and (:with_parent = 1 or sg.inner_par_service_group_id is null)"
                       " and (coalesce(:find, '') = '' or strpos(lower(coalesce(c.name, '') || ' ' || coalesce(c.code, '') || ' '"
                       " || coalesce(cc.ident, '') || ' ' || coalesce(sg.name, '')), lower(:find)) > 0)"
                       " order by 7, c.client_id, 5, cc.contract_id, 2, sg.service_group_id"),
        TbuDBQueryOptions(),
        QVariantList{AFilter.ServiceClasses, AFilter.ClientId, qint64(AFilter.WithParent), AFilter.Find});
    QList<TServiceGroupChoiceRow> out;
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsInteger(0), r->GetAsString(1), r->GetAsString(2), r->GetAsInteger(3), r->GetAsString(4),
                    r->GetAsInteger(5), r->GetAsString(6), r->GetAsString(7)});
    return out;
}

// The result comes in id order, not in the order of AWireIds: 9753, 9751, 9752 return as 9751,
// 9752, 9753. A resource that got no mark has an empty Code.
QList<TFreeWireMark> TFreeWireRoutines::Prepare(TbuDBConnection *AConnection, const QList<qint64> &AWireIds)
{
    // Without this, resources from an earlier Prepare in the same session would be marked, and
    // later freed, together with the new ones.
    AConnection->Execute(u"delete from free_wires_tmp"_qs, {}, static_cast<TbuBindVariables *>(nullptr));
    for (qint64 id : AWireIds) {
        TbuBindVariables b;
        b.Add(ftuInt64, u"id"_qs, btIn)->SetAsVariant(id);
        ExecBound(AConnection, u"insert into free_wires_tmp (id) values (:id)"_qs, b);
    }
    // This has to run after the inserts and before the select, since it writes the marks the
    // select returns.
    AConnection->Execute(u"begin free_wires('c'); end;"_qs, {}, static_cast<TbuBindVariables *>(nullptr));
    auto rows = AConnection->Select(u"select id, coalesce(code, '') from free_wires_tmp order by id"_qs, {},
                                    static_cast<TbuBindVariables *>(nullptr));
    QList<TFreeWireMark> out;
    while (!rows->Eof()) {
        out.append({rows->GetAsInteger(0), rows->GetAsString(1)});
        rows->Next();
    }
    return out;
}

// The whole code is overwritten, so the caller passes the server's mark along with the answer: a
// "d" answered with f is written as "df". An id that Prepare did not list changes no row.
void TFreeWireRoutines::Mark(TbuDBConnection *AConnection, qint64 AWireId, const QString &ACode)
{
    TbuBindVariables b;
    b.Add(ftuString, u"code"_qs, btIn)->SetAsString(ACode);
    b.Add(ftuInt64, u"id"_qs, btIn)->SetAsVariant(AWireId);
    ExecBound(AConnection, u"update free_wires_tmp set code = :code where id = :id"_qs, b);
}

// Works on free_wires_tmp as Prepare and Mark left it, so all three calls need the same
// connection. Nothing lasts until the caller commits.
void TFreeWireRoutines::Free(TbuDBConnection *AConnection)
{
    AConnection->Execute(u"begin free_wires(null); end;"_qs, {}, static_cast<TbuBindVariables *>(nullptr));
}
