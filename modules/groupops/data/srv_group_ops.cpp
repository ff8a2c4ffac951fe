// Group operations on service groups (see the header).
#include "groupops/data/srv_group_ops.h"

#include "base/db_connection.h"
#include "base/db_records.h"

#include <QStringList>

#include <cmath>
#include <utility>

namespace groupops {

namespace {

// Writes the ids as a PostgreSQL array literal, so a whole list takes one bind: 5 and 7 give
// {5,7}. An empty list gives {}, which casts to an array without elements. The SQL around the bind
// has to cast it to bigint[].
QString IdArray(const QList<qint64> &AIds)
{
    QStringList parts;
    parts.reserve(AIds.size());
    for (qint64 id : AIds)
        parts << QString::number(id);
    return u'{' + parts.join(u',') + u'}';
}

// The day of a date-time column, straight from its day count: a local date-time would look the
// time zone up again for every value, which a search of many groups pays for each row.
QDate Day(const TbuDBRecords &R, int ACol)
{
    // Day 0 is 30 December 1899, so 45658.75 gives 1 January 2025: truncation drops the time of
    // day. Null becomes an invalid QDate, which is how the open end of a group reaches the caller.
    return R.IsNull(ACol) ? QDate() : QDate(1899, 12, 30).addDays(qint64(std::trunc(R.GetAsDateTime(ACol))));
}

// Turns a null reference into 0, the default of the id fields in the result structs, so callers
// test one value for "none".
qint64 IdOr0(const TbuDBRecords &R, int ACol)
{
    return R.IsNull(ACol) ? 0 : R.GetAsInteger(ACol);
}

// Runs a lookup whose statement must select the id first and the name second, since columns are
// read by position. Code stays empty, and the rows keep the order the statement gives them.
QList<TNamedId> Named(TbuDBConnection *ADB, const QString &ASql, const QVariantList &ABinds = {})
{
    std::unique_ptr<TbuDBRecords> r = ADB->Select(ASql, TbuDBQueryOptions(), ABinds);
    QList<TNamedId> out;
    for (; !r->Eof(); r->Next())
        out << TNamedId{r->GetAsInteger(0), QString(), r->GetAsString(1)};
    return out;
}

} // namespace

// Builds the statement from common table expressions: cgt and members when a client group is
// given, then found, then pk. Criteria reach the text only as placeholders, their values going to
// ABinds, which is cleared first and must not be null.
QString SrvGroupSearchSql(const TSrvGroupSearch &ASearch, QVariantList *ABinds)
{
    ABinds->clear();
    auto bind = [&](const QVariant &AValue) {
        *ABinds << AValue;
        // The number is the value's place in ABinds, not its place in the text. With chosen
        // contracts and a client group, :1 is the contract array and :2 the group, yet :2 comes
        // first in the text because cgt precedes found. Values must therefore be appended only
        // through this lambda.
        return u':' + QString::number(ABinds->size());
    };
    QStringList with;
    // The filter starts from "true" so that every criterion can be appended with a leading "and",
    // whichever of them are set. With no ids chosen, neither branch below adds anything and
    // Parents has no effect.
    QString from = QStringLiteral(" from service_groups sg");
    QString where = QStringLiteral(" where true");
    if (!ASearch.Ids.isEmpty() && ASearch.Parents == TSrvGroupParents::ServiceGroups) {
        // Every group below a chosen one at any depth, from the ancestors the database keeps for
        // each group (a loop of parents included): one index range per chosen group, and a group
        // below two chosen ones comes once.
        where += QStringLiteral(" and sg.service_group_id in (select t.service_group_id from service_group_inner_tree t"
                                " where t.ancestor_id = any (cast(%1 as bigint[])))")
                     .arg(bind(IdArray(ASearch.Ids)));
    } else if (!ASearch.Ids.isEmpty()) {
        // The join yields one row per matching array element, so the list should name each
        // contract once; a repeated id would repeat its groups.
        from += QStringLiteral(" join unnest(cast(%1 as bigint[])) sel(id) on sel.id = sg.contract_id")
                    .arg(bind(IdArray(ASearch.Ids)));
    }
    // In cgt the plain union drops rows already found, so the recursion ends even if the groups'
    // parents form a loop. The union in members likewise keeps a client once when both memberships
    // lead to it.
    if (ASearch.ClientGroupId > 0) {
        // The client group's tree once, then its members by either membership.
        with << QStringLiteral("cgt (id) as (select cast(%1 as bigint) union select x.client_group_id"
                               " from client_groups x join cgt on x.par_group_id = cgt.id),"
                               " members (id) as (select m.client_id from clients m join cgt on cgt.id = m.client_group_id"
                               " union select b.client_id from clients_groups_belongs b join cgt on cgt.id = b.client_group_id)")
                    .arg(bind(ASearch.ClientGroupId));
        where += QStringLiteral(" and c.client_id in (select id from members)");
    }
    if (!ASearch.ServiceClass.isEmpty())
        where += QStringLiteral(" and sg.service_class = ") + bind(ASearch.ServiceClass);
    // A criterion left out takes no bind, so the later placeholders move up: with only a type
    // given, the type is :1.
    if (ASearch.ZoneGroupId > 0)
        where += QStringLiteral(" and sg.zone_group_id = ") + bind(ASearch.ZoneGroupId);
    if (ASearch.ServiceGroupTypeId > 0)
        where += QStringLiteral(" and sg.service_group_type_id = ") + bind(ASearch.ServiceGroupTypeId);
    // The groups found with their names, read once; the packages in force then come by one join
    // over them rather than a lookup per row, which a search of many groups pays for each row.
    QString found = QStringLiteral(
        "select sg.service_group_id, sg.contract_id, cc.client_id, sg.zone_group_id, sg.service_group_type_id,"
        " sg.inner_par_service_group_id, sg.name, sg.service_class, c.name client_name, cc.ident, cg.name group_name,"
        " sgt.name type_name, par.name parent_name, sg.begin_dt, sg.end_dt,"
        " coalesce(sg.end_dt, localtimestamp(0)) package_dt");
    // The joins refer to sg and the filter refers to c, so the parts must be put together as from,
    // joins, where. Contract and client are inner joins; client group, type and parent are left
    // joins, so a group lacking one of these is still found with that name empty.
    found += from;
    found += QStringLiteral(
        " join client_contracts cc on cc.contract_id = sg.contract_id"
        " join clients c on c.client_id = cc.client_id"
        " left join client_groups cg on cg.client_group_id = c.client_group_id"
        " left join service_group_types sgt on sgt.service_group_type_id = sg.service_group_type_id"
        " left join service_groups par on par.service_group_id = sg.inner_par_service_group_id");
    found += where;
    // Both pk and the final select read found; materialized makes the server evaluate it once for
    // the two.
    with << QStringLiteral("found as materialized (") + found + u')';
    // The package in force at the group's end (today for an open group), the latest begun first.
    with << QStringLiteral(
        "pk as (select distinct on (p.service_group_id) p.service_group_id, tp.name"
        " from found f join service_group_packages p on p.service_group_id = f.service_group_id"
        " join tariff_packages tp on tp.tariff_package_id = p.tariff_package_id"
        " where p.begin_dt <= f.package_dt and (p.end_dt is null or p.end_dt >= f.package_dt)"
        " order by p.service_group_id, p.begin_dt desc, p.service_group_package_id desc)");
    // If a group ended on 31 March and has two open packages begun on 1 January and 1 March, pk
    // keeps the one of 1 March; for equal starts the higher package id wins. The word recursive is
    // needed by cgt and does no harm when cgt is absent.
    QString sql = QStringLiteral("with recursive ") + with.join(QStringLiteral(", "));
    // The left join keeps groups without a package in force. FindSrvGroups reads these columns by
    // number, so a change of their order or count must be made there too. No order is requested,
    // so callers can't rely on one.
    sql += QStringLiteral(
        " select f.service_group_id, f.contract_id, f.client_id, f.zone_group_id, f.service_group_type_id,"
        " f.inner_par_service_group_id, f.name, f.service_class, f.client_name, f.ident, f.group_name, f.type_name,"
        " f.parent_name, pk.name, f.begin_dt, f.end_dt"
        " from found f left join pk on pk.service_group_id = f.service_group_id");
    return sql;
}

// Builds the statement and its binds together and maps each record to a row. The transaction is
// left to the caller.
QList<TSrvGroupRow> FindSrvGroups(TbuDBConnection *ADB, const TSrvGroupSearch &ASearch)
{
    QVariantList binds;
    const QString sql = SrvGroupSearchSql(ASearch, &binds);
    std::unique_ptr<TbuDBRecords> r = ADB->Select(sql, TbuDBQueryOptions(), binds);
    QList<TSrvGroupRow> out;
    for (; !r->Eof(); r->Next()) {
        TSrvGroupRow g;
        g.ServiceGroupId = r->GetAsInteger(0);
        g.ContractId = r->GetAsInteger(1);
        g.ClientId = r->GetAsInteger(2);
        // Zone group, type and parent may be null in the database and become 0; the three ids
        // above come from the group itself and its inner joins.
        g.ZoneGroupId = IdOr0(*r, 3);
        g.ServiceGroupTypeId = IdOr0(*r, 4);
        g.ParentId = IdOr0(*r, 5);
        g.Name = r->GetAsString(6);
        g.ServiceClass = r->GetAsString(7);
        g.ClientName = r->GetAsString(8);
        // The contract's name is its ident column.
        g.ContractName = r->GetAsString(9);
        g.ClientGroupName = r->GetAsString(10);
        g.TypeName = r->GetAsString(11);
        g.ParentName = r->GetAsString(12);
        g.PackageName = r->GetAsString(13);
        g.BeginDt = Day(*r, 14);
        g.EndDt = Day(*r, 15);
        out.append(std::move(g));
    }
    return out;
}

// Passes all ids in one call and returns the server's verdict for each row it gives back. Nothing
// is committed here, so the deletions last only if the caller commits.
QList<TSrvGroupDeleteResult> DeleteSrvGroups(TbuDBConnection *ADB, const QList<qint64> &AIds)
{
    // A select that writes outside a transaction would end its own with its cursor.
    ADB->Execute(QStringLiteral("savepoint bvx_groupops"), QVariantList{}, TbuDBQueryOptions());
    // The flag is cast to int because it is read with GetAsInteger and compared with 0 below.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select service_group_id, cast(deleted as int), message"
                       " from bvx_groupops.delete_service_groups(cast(:1 as bigint[]))"),
        TbuDBQueryOptions(), QVariantList{IdArray(AIds)});
    QList<TSrvGroupDeleteResult> out;
    for (; !r->Eof(); r->Next())
        out << TSrvGroupDeleteResult{r->GetAsInteger(0), r->GetAsInteger(1) != 0, r->GetAsString(2)};
    return out;
}

// Hands the common values and the chosen ids to one server call and collects one result per
// returned row. As with the delete, the savepoint comes before the select and the commit stays
// with the caller.
QList<TSrvGroupCreateResult> CreateSrvGroups(TbuDBConnection *ADB, const TSrvGroupCreate &AValues)
{
    // Ids of 0 or less and invalid dates go as nulls that still carry their type, so "none"
    // reaches the server as null and not as 0.
    auto id = [](qint64 AId) { return AId > 0 ? QVariant(AId) : QVariant(QMetaType(QMetaType::LongLong)); };
    auto dt = [](const QDateTime &ADt) { return ADt.isValid() ? QVariant(ADt) : QVariant(QMetaType(QMetaType::QDateTime)); };
    ADB->Execute(QStringLiteral("savepoint bvx_groupops"), QVariantList{}, TbuDBQueryOptions());
    // The binds follow the numbered parameters strictly. The first is 1 when the ids are parent
    // groups and 0 when they are contracts. An empty service class is sent as null, while the name
    // is sent as it stands.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select object_id, service_group_id, message from bvx_groupops.create_service_groups("
                       "cast(:1 as bigint), cast(:2 as bigint[]), cast(:3 as varchar), cast(:4 as varchar),"
                       " cast(:5 as bigint), cast(:6 as bigint), cast(:7 as bigint), cast(:8 as timestamp),"
                       " cast(:9 as timestamp), cast(:10 as bigint))"),
        TbuDBQueryOptions(),
        QVariantList{AValues.Objects == TSrvGroupParents::ServiceGroups ? 1 : 0, IdArray(AValues.Ids), AValues.Name,
                     AValues.ServiceClass.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(AValues.ServiceClass),
                     id(AValues.TypeId), id(AValues.ZoneGroupId), id(AValues.AgentParentId), dt(AValues.BeginDt),
                     dt(AValues.EndDt), id(AValues.TariffPackageId)});
    // A null group id becomes 0, which marks an object for which no group was made.
    QList<TSrvGroupCreateResult> out;
    for (; !r->Eof(); r->Next())
        out << TSrvGroupCreateResult{r->GetAsInteger(0), IdOr0(*r, 1), r->IsNull(2) ? QString() : r->GetAsString(2)};
    return out;
}

QList<TNamedId> ZoneGroups(TbuDBConnection *ADB)
{
    return Named(ADB, QStringLiteral("select zone_group_id, name from zone_groups order by name"));
}

QList<TNamedId> ServiceGroupTypes(TbuDBConnection *ADB)
{
    return Named(ADB, QStringLiteral("select service_group_type_id, name from service_group_types order by name"));
}

QList<TNamedId> VisibleClientGroups(TbuDBConnection *ADB)
{
    // Ids of 0 or less are left out, which fits the search, where such a ClientGroupId means no
    // restriction.
    return Named(ADB, QStringLiteral("select client_group_id, name from client_groups"
                                     " where client_group_id > 0 and (private <> 1 or personal_id = bvx_current_personal_id())"
                                     " order by name"));
}

} // namespace groupops
