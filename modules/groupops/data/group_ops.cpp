// Group operations and the archive (see the header).
#include "groupops/data/group_ops.h"

#include "base/db_connection.h"
#include "base/db_records.h"

#include <QJsonArray>

#include <functional>
#include <QJsonDocument>

namespace groupops {

namespace {

// Gives the ids as a PostgreSQL array literal: 5 and 12 become {5,12}. An empty list gives {}, an
// empty array and not a null. The text is bound as one value, so the statement keeps its shape
// whatever the number of ids, and it needs the cast to bigint[] on the server side.
QString IdArray(const QList<qint64> &AIds)
{
    QStringList parts;
    parts.reserve(AIds.size());
    for (qint64 id : AIds)
        parts << QString::number(id);
    return u'{' + parts.join(u',') + u'}';
}

// The text counterpart of IdArray. Every item stands in quotes, so a comma, a brace or the word
// NULL inside an item stays part of its text and does not split or empty the array element.
QString TextArray(const QStringList &AItems)
{
    QStringList parts;
    // Backslashes are doubled before the quotes are escaped; the other way round, the backslashes
    // put before the quotes would be doubled too. An item a"b comes out as "a\"b". The copy is
    // needed because replace changes the string it is called on.
    for (const QString &s : AItems)
        parts << u'"' + QString(s).replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\"")) + u'"';
    return u'{' + parts.join(u',') + u'}';
}

// An invalid date becomes a null that still carries its type, so an unset value reaches the server
// as null and not as some default date.
QVariant NullOr(const QDateTime &ADt)
{
    return ADt.isValid() ? QVariant(ADt) : QVariant(QMetaType(QMetaType::QDateTime));
}

// Blank text counts as unset and becomes null; other text is trimmed. Quantities pass through here
// as well: " 1.50 " is bound as the text 1.50 and turns into a numeric only on the server, so no
// floating point rounding touches it.
QVariant NullOr(const QString &AText)
{
    return AText.trimmed().isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(AText.trimmed());
}

// Zero and negative ids mean "none" in the structures of this module, so they are bound as null.
QVariant NullOrId(qint64 AId)
{
    return AId > 0 ? QVariant(AId) : QVariant(QMetaType(QMetaType::LongLong));
}

// The way back from NullOr: a null column gives an invalid QDateTime, which is how the result rows
// show an open or unknown date.
QDateTime Dt(const TbuDBRecords &R, int ACol)
{
    return R.IsNull(ACol) ? QDateTime() : R.GetAsVariant(ACol).toDateTime();
}

// Joins objects that are already json text. Nothing is escaped or checked here, so each item must
// be a complete json value, as KeyOf, KeyOfValues or a node's Key provide it. An empty list gives
// [], which is still valid for the jsonb cast.
QString JsonList(const QStringList &AObjects)
{
    return u'[' + AObjects.join(u',') + u']';
}

// The writing calls join the caller's transaction, or open one that the caller ends: a select
// that writes outside a transaction would end its own with its cursor.
void InTransaction(TbuDBConnection *ADB)
{
    // PostgreSQL accepts the same savepoint name again within one transaction, the newer one
    // hiding the older, so several writing calls can follow one another. The functions here do not
    // roll back to it; it goes away when the caller ends the transaction.
    ADB->Execute(QStringLiteral("savepoint bvx_groupops"), QVariantList{}, TbuDBQueryOptions());
}

// A text as a json string literal.
QString JsonString(const QString &AText)
{
    // The text is serialised as the only element of an array and the two brackets are cut off:
    // ["a"] leaves "a" with its quotes. This leaves the escaping of quotes, backslashes and
    // control characters to Qt. The cut relies on the compact format, which puts no spaces or line
    // breaks around the element.
    const QByteArray a = QJsonDocument(QJsonArray{AText}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(a.mid(1, a.size() - 2));
}

} // namespace

// Builds the text and the binds side by side, so that each placeholder number equals the position
// of its value in ABinds. The list is cleared first because the numbering starts from its size;
// values left over from an earlier search would shift it.
QString ServiceSearchSql(const TServiceSearch &ASearch, QVariantList *ABinds)
{
    ABinds->clear();
    // FindServices reads these columns by position, 0 to 20, so a column added or moved here has
    // to be added or moved there as well. The quantities are cast to text to keep their decimals
    // exact.
    QString sql = QStringLiteral(
        "select s.service_id, s.service_group_id, s.service_type_id, sg.contract_id, cc.client_id,"
        " c.client_group_id, s.table_id, s.subtable_id, c.name, cc.ident, sg.name, st.name, sc.name, s.currency,"
        " s.remark, s.begin_dt, s.end_dt, s.is_active, cast(s.qty as text), cast(s.add_qty as text), s.service_no"
        " from services s");
    // This has to stay the first bind, since its placeholder is written as a fixed :1 while the
    // later ones are counted. The ids should be distinct: unnest gives one row per element, so a
    // group listed twice would return its services twice.
    if (!ASearch.ServiceGroupIds.isEmpty()) {
        // A hash join over the chosen groups: no rows of the session are written for it.
        sql += QStringLiteral(" join unnest(cast(:1 as bigint[])) g(id) on g.id = s.service_group_id");
        *ABinds << IdArray(ASearch.ServiceGroupIds);
    }
    // The inner joins leave out a service without a group, contract, client or type row; only the
    // class is optional and may come back null. The closing "where true" lets each criterion below
    // be added with "and", whichever comes first.
    sql += QStringLiteral(
        " join service_groups sg on sg.service_group_id = s.service_group_id"
        " join client_contracts cc on cc.contract_id = sg.contract_id"
        " join clients c on c.client_id = cc.client_id"
        " join service_types st on st.service_type_id = s.service_type_id"
        " left join service_classes sc on sc.service_class = sg.service_class"
        " where true");
    // Adds the value and returns the placeholder for it, numbered by the new size of the list.
    // With the group array already bound, the first criterion gets :2; without it, :1.
    auto bind = [&](const QVariant &AValue) {
        *ABinds << AValue;
        return u':' + QString::number(ABinds->size());
    };
    if (ASearch.ServiceTypeId >= 0)
        sql += QStringLiteral(" and s.service_type_id = ") + bind(ASearch.ServiceTypeId);
    else if (!ASearch.ServiceClass.isEmpty())
        sql += QStringLiteral(" and coalesce(st.service_class, ") + bind(ASearch.ServiceClass) + QStringLiteral(") = ")
               + bind(ASearch.ServiceClass);
    // Narrows the result further, together with the type or the class. Unlike the type id, 0 means
    // "any" here too.
    if (ASearch.ActivityId > 0)
        sql += QStringLiteral(" and st.service_activity_type_id = ") + bind(ASearch.ActivityId);
    // The order is the window's: a sort of every row found would cost the server more than the
    // join itself.
    return sql;
}

// Runs the statement of ServiceSearchSql and copies each row into a TServiceRow by column
// position. The rows come in no particular order.
QList<TServiceRow> FindServices(TbuDBConnection *ADB, const TServiceSearch &ASearch)
{
    QVariantList binds;
    const QString sql = ServiceSearchSql(ASearch, &binds);
    std::unique_ptr<TbuDBRecords> r = ADB->Select(sql, TbuDBQueryOptions(), binds);
    QList<TServiceRow> out;
    for (; !r->Eof(); r->Next()) {
        TServiceRow s;
        s.ServiceId = r->GetAsInteger(0);
        s.ServiceGroupId = r->GetAsInteger(1);
        s.ServiceTypeId = r->GetAsInteger(2);
        s.ContractId = r->GetAsInteger(3);
        s.ClientId = r->GetAsInteger(4);
        // Null ids become 0, the value that NullOrId turns back into null when a plan is written.
        s.ClientGroupId = r->IsNull(5) ? 0 : r->GetAsInteger(5);
        s.TableId = r->IsNull(6) ? 0 : r->GetAsInteger(6);
        s.SubtableId = r->IsNull(7) ? 0 : r->GetAsInteger(7);
        s.ClientName = r->GetAsString(8);
        s.ContractName = r->GetAsString(9);
        s.ServiceGroupName = r->GetAsString(10);
        s.ServiceTypeName = r->GetAsString(11);
        s.ClassName = r->GetAsString(12);
        s.Currency = r->GetAsString(13);
        s.Remark = r->GetAsString(14);
        s.BeginDt = Dt(*r, 15);
        s.EndDt = Dt(*r, 16);
        s.IsActive = int(r->GetAsInteger(17));
        s.Qty = r->IsNull(18) ? QString() : r->GetAsString(18);
        s.AddQty = r->IsNull(19) ? QString() : r->GetAsString(19);
        // The number stays a QVariant so that a service without one can be told from a service
        // whose number is 0.
        s.ServiceNo = r->IsNull(20) ? QVariant() : QVariant(r->GetAsInteger(20));
        out << s;
    }
    return out;
}

// A client may belong to the group in both ways; the union and the set each make sure it is there
// once. The single bind serves both halves of the statement.
QSet<qint64> ClientsOfGroup(TbuDBConnection *ADB, qint64 AClientGroupId)
{
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select client_id from clients where client_group_id = :1"
                       " union select client_id from clients_groups_belongs where client_group_id = :1"),
        TbuDBQueryOptions(), QVariantList{AClientGroupId});
    QSet<qint64> out;
    for (; !r->Eof(); r->Next())
        out.insert(r->GetAsInteger(0));
    return out;
}

// Sends all the values on each call, along with the names in Fields that tell the server function
// which of them to use. A field that should be emptied therefore has to be named in Fields and
// left unset; leaving it unset without naming it does not ask for a change.
qint64 ChangeServices(TbuDBConnection *ADB, const QList<qint64> &AIds, const TServiceChange &AChange)
{
    InTransaction(ADB);
    // The binds follow the parameters :1 to :11 by position. This form of Select returns the
    // single value of the first row directly, here the count from the function.
    return ADB
        ->Select(QStringLiteral("select bvx_groupops.change_services(cast(:1 as bigint[]), cast(:2 as varchar[]), "
                                "cast(:3 as timestamp), cast(:4 as timestamp), cast(:5 as bigint), cast(:6 as numeric), "
                                "cast(:7 as numeric), cast(:8 as bigint), cast(:9 as bigint), cast(:10 as bigint), "
                                "cast(:11 as varchar))"),
                 QVariantList{IdArray(AIds), TextArray(AChange.Fields), NullOr(AChange.BeginDt), NullOr(AChange.EndDt),
                              qint64(AChange.IsActive), NullOr(AChange.Qty), NullOr(AChange.AddQty),
                              AChange.ServiceNo.isValid() ? AChange.ServiceNo : QVariant(QMetaType(QMetaType::LongLong)),
                              NullOrId(AChange.TableId), NullOrId(AChange.SubtableId), NullOr(AChange.Currency)})
        .toLongLong();
}

// Fields of AValues is not sent, so the other values all count, unlike in ChangeServices. The
// parameter order differs as well: the plan table, subtable and currency come before the dates, at
// :3 to :5, so the bind lists of the two functions cannot be swapped.
QList<TCreateResult> CreateServices(TbuDBConnection *ADB, const QList<qint64> &AGroupIds, qint64 AServiceTypeId,
                                    const TServiceChange &AValues)
{
    InTransaction(ADB);
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select service_group_id, service_id, message from bvx_groupops.create_services("
                       "cast(:1 as bigint[]), cast(:2 as bigint), cast(:3 as bigint), cast(:4 as bigint), cast(:5 as varchar), "
                       "cast(:6 as timestamp), cast(:7 as timestamp), cast(:8 as bigint), cast(:9 as numeric), "
                       "cast(:10 as numeric), cast(:11 as bigint))"),
        TbuDBQueryOptions(),
        QVariantList{IdArray(AGroupIds), AServiceTypeId, NullOrId(AValues.TableId), NullOrId(AValues.SubtableId),
                     NullOr(AValues.Currency), NullOr(AValues.BeginDt), NullOr(AValues.EndDt), qint64(AValues.IsActive),
                     NullOr(AValues.Qty), NullOr(AValues.AddQty),
                     AValues.ServiceNo.isValid() ? AValues.ServiceNo : QVariant(QMetaType(QMetaType::LongLong))});
    QList<TCreateResult> out;
    // A null service id becomes 0, which marks a group that got no service; the message is passed
    // on as the server function gave it.
    for (; !r->Eof(); r->Next())
        out << TCreateResult{r->GetAsInteger(0), r->IsNull(1) ? 0 : r->GetAsInteger(1), r->GetAsString(2)};
    return out;
}

// The action code and the period go to the server function, which does the work and answers with
// rows. An invalid begin or end is sent as null, and a blank remark too, so AChangeRemark is what
// tells "no new remark" from "clear the remark" when locks are ended.
QList<TLockResult> LockServices(TbuDBConnection *ADB, const QList<qint64> &AIds, int AAction, const QDateTime &ABegin,
                                const QDateTime &AEnd, const QString &ARemark, bool AChangeRemark)
{
    InTransaction(ADB);
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select service_id, cast(done as int), message from bvx_groupops.lock_services(cast(:1 as bigint[]), "
                       "cast(:2 as bigint), cast(:3 as timestamp), cast(:4 as timestamp), cast(:5 as varchar), "
                       "cast(:6 as boolean))"),
        TbuDBQueryOptions(), QVariantList{IdArray(AIds), qint64(AAction), NullOr(ABegin), NullOr(AEnd), NullOr(ARemark),
                                          AChangeRemark});
    QList<TLockResult> out;
    // The done flag is cast to int in the statement and read as a number; anything but 0 counts as
    // done.
    for (; !r->Eof(); r->Next())
        out << TLockResult{r->GetAsInteger(0), r->GetAsInteger(1) != 0, r->GetAsString(2)};
    return out;
}

// The ids go in one call and the outcome is reported row by row, so the caller has to look at
// Deleted of each result; a call that returns without an exception does not mean that every
// service is gone.
QList<TDeleteResult> DeleteServices(TbuDBConnection *ADB, const QList<qint64> &AIds)
{
    InTransaction(ADB);
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select service_id, cast(deleted as int), message from bvx_groupops.delete_services(cast(:1 as bigint[]))"),
        TbuDBQueryOptions(), QVariantList{IdArray(AIds)});
    QList<TDeleteResult> out;
    for (; !r->Eof(); r->Next())
        out << TDeleteResult{r->GetAsInteger(0), r->GetAsInteger(1) != 0, r->GetAsString(2)};
    return out;
}

namespace {

// Common loop of the reference lists. ARead fills one entry from the current row by column
// position, so a statement and its reader must be changed together. Members that the reader does
// not set keep their defaults, 0 or empty.
QList<TRef> Refs(TbuDBConnection *ADB, const QString &ASql, const QVariantList &ABinds,
                 const std::function<void(TRef &, const TbuDBRecords &)> &ARead)
{
    std::unique_ptr<TbuDBRecords> r = ADB->Select(ASql, TbuDBQueryOptions(), ABinds);
    QList<TRef> out;
    for (; !r->Eof(); r->Next()) {
        TRef x;
        ARead(x, *r);
        out << x;
    }
    return out;
}

} // namespace

// The code is trimmed so that a value padded by a fixed-width column still compares equal to the
// bare code.
QList<TRef> ServiceClasses(TbuDBConnection *ADB)
{
    return Refs(ADB, QStringLiteral("select service_class, name from service_classes order by name"), {},
                [](TRef &x, const TbuDBRecords &r) { x.Code = r.GetAsString(0).trimmed(); x.Name = r.GetAsString(1); });
}

QList<TRef> ActivityTypes(TbuDBConnection *ADB)
{
    return Refs(ADB, QStringLiteral("select service_activity_type_id, name from service_activity_types order by name"), {},
                [](TRef &x, const TbuDBRecords &r) { x.Id = r.GetAsInteger(0); x.Name = r.GetAsString(1); });
}

// Fills Code and leaves Id at 0, because accounting types are keyed by text; the code is trimmed
// as in ServiceClasses.
QList<TRef> AccountingTypes(TbuDBConnection *ADB)
{
    return Refs(ADB, QStringLiteral("select accounting_type, name from accounting_types order by name"), {},
                [](TRef &x, const TbuDBRecords &r) { x.Code = r.GetAsString(0).trimmed(); x.Name = r.GetAsString(1); });
}

// The call type names are put together on the server. strpos both filters and sorts: with
// call_types "BA", the type of letter B is at 1 and that of A at 2, so B's name comes first, and a
// letter that is not in the text gives 0 and is left out.
QList<TRef> ServiceTypes(TbuDBConnection *ADB)
{
    return Refs(ADB,
                // call_types holds one letter per call type of the type's class.
                QStringLiteral("select t.service_type_id, t.name, t.service_class, t.service_activity_type_id, t.accounting_type,"
                               " (select string_agg(c.name, ', ' order by strpos(t.call_types, c.call_type))"
                               "    from call_types c where c.service_class = t.service_class"
                               "     and strpos(t.call_types, c.call_type) > 0)"
                               " from service_types t order by t.name"),
                {}, [](TRef &x, const TbuDBRecords &r) {
                    x.Id = r.GetAsInteger(0);
                    x.Name = r.GetAsString(1);
                    x.ServiceClass = r.GetAsString(2).trimmed();
                    // A type without an activity gets 0, which the search takes as "any".
                    x.ActivityId = r.IsNull(3) ? 0 : r.GetAsInteger(3);
                    x.AccountingType = r.GetAsString(4).trimmed();
                    // string_agg over no rows gives null, so a type with no matching call types
                    // ends up with an empty text.
                    x.CallTypeNames = r.IsNull(5) ? QString() : r.GetAsString(5);
                });
}

QList<TRef> ClientGroups(TbuDBConnection *ADB)
{
    return Refs(ADB, QStringLiteral("select client_group_id, name from client_groups order by name"), {},
                [](TRef &x, const TbuDBRecords &r) { x.Id = r.GetAsInteger(0); x.Name = r.GetAsString(1); });
}

// A null from the server function, its sign that there is no common plan table, is returned as an
// empty string.
QString PlanKindOf(TbuDBConnection *ADB, const QList<qint64> &AServiceIds)
{
    const QVariant v = ADB->Select(QStringLiteral("select bvx_groupops.plan_kind_of(cast(:1 as bigint[]))"),
                                   QVariantList{IdArray(AServiceIds)});
    return v.isNull() ? QString() : v.toString();
}

// The choice and the order of the groups are left to the server function. All the ids are passed
// as one array bind, since the question is what fits the services together and not one by one.
QList<TRef> PlanGroups(TbuDBConnection *ADB, const QList<qint64> &AServiceIds)
{
    return Refs(ADB,
                QStringLiteral("select plan_group_id, name, currency from bvx_groupops.plan_groups(cast(:1 as bigint[]))"),
                {IdArray(AServiceIds)}, [](TRef &x, const TbuDBRecords &r) {
                    x.Id = r.GetAsInteger(0);
                    x.Name = r.GetAsString(1);
                    x.Currency = r.GetAsString(2);
                });
}

// ---- Archive ---------------------------------------------------------------------------------

QString KeyOf(const QString &AColumn, qint64 AValue)
{
    // The number goes in as written: a json number through a double would lose large ids.
    return QStringLiteral("{%1: %2}").arg(JsonString(AColumn)).arg(AValue);
}

// Pairs columns and values by position. For the columns client_id and code with the values 5 and A
// the result is {"client_id": 5, "code": "A"}.
QString KeyOfValues(const QStringList &AColumns, const QVariantList &AValues)
{
    QStringList parts;
    for (int i = 0; i < AColumns.size(); ++i) {
        // value(i) gives an invalid QVariant past the end of the list, so a column without a value
        // is written as null; values beyond the last column are ignored.
        const QVariant v = AValues.value(i);
        QString value;
        // Integers are written digit by digit, so 9007199254740993 stays exact where a double
        // would turn it into 9007199254740992. Other types become quoted text, a decimal 1.5 as
        // "1.5", and a null there becomes the bare word null.
        switch (v.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong: value = v.toString(); break;
        default: value = v.isNull() ? QStringLiteral("null") : JsonString(v.toString());
        }
        parts << JsonString(AColumns[i]) + QStringLiteral(": ") + value;
    }
    return u'{' + parts.join(QStringLiteral(", ")) + u'}';
}

// Goes through InTransaction like the writing calls, so the caller has a transaction to end even
// though it only gets a list back. The display name is the first of name, ident and last_name that
// the row has.
QList<TArcNode> DependencyTree(TbuDBConnection *ADB, const QString &ATable, const QStringList &AKeys)
{
    InTransaction(ADB);
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select node_id, parent_node_id, table_name, row_key::text, depth, cast(can_unlink as int),"
                       " (select string_agg(key || ': ' || value, ', ') from jsonb_each_text(row_key)),"
                       " coalesce(row_data->>'name', row_data->>'ident', row_data->>'last_name'), stay"
                       " from archiver.dependency_tree(:1, cast(:2 as jsonb))"),
        TbuDBQueryOptions(), QVariantList{ATable, JsonList(AKeys)});
    QList<TArcNode> out;
    for (; !r->Eof(); r->Next()) {
        TArcNode n;
        n.NodeId = r->GetAsInteger(0);
        n.ParentNodeId = r->IsNull(1) ? 0 : r->GetAsInteger(1);
        n.TableName = r->GetAsString(2);
        // Kept exactly as the server wrote it, because Archive puts it back into json unchanged.
        // KeyText is for showing only and cannot be used as a key.
        n.Key = r->GetAsString(3);
        n.Depth = int(r->GetAsInteger(4));
        n.CanUnlink = r->GetAsInteger(5) != 0;
        n.KeyText = r->GetAsString(6);
        n.Name = r->GetAsString(7);
        n.Stay = r->GetAsString(8);
        out << n;
    }
    return out;
}

// Sends the top rows and two lists of exceptions. A row to be archived needs no entry, since that
// is what happens to the rows that are not named.
qint64 Archive(TbuDBConnection *ADB, const QString &ATable, const QStringList &AKeys, const QList<TArcChoice> &AChoices,
               const QString &ARemark)
{
    InTransaction(ADB);
    QStringList keep, unlink;
    for (const TArcChoice &c : AChoices) {
        if (c.State == TArcState::Archive)
            continue;
        // The table name is quoted as a json string while the key goes in as it is, being json
        // already: {"table": "CLIENTS", "key": {"client_id": 5}}. Both go into one arg call, which
        // fills the places in a single pass, so a percent sign in the name is not taken for a
        // placeholder.
        const QString item = QStringLiteral("{\"table\": %1, \"key\": %2}").arg(JsonString(c.TableName), c.Key);
        (c.State == TArcState::Keep ? keep : unlink) << item;
    }
    return ADB
        ->Select(QStringLiteral("select archiver.archive(:1, cast(:2 as jsonb), cast(:3 as jsonb), cast(:4 as jsonb), :5)"),
                 QVariantList{ATable, JsonList(AKeys), JsonList(keep), JsonList(unlink), ARemark})
        .toLongLong();
}

QList<TArcOperation> ArcOperations(TbuDBConnection *ADB, const QString &AType)
{
    // The flag is bound as 1 or 0, so one statement serves both cases; when it is 1 the type is
    // not looked at. The given type is upper-cased, the stored one is not, so the log has to hold
    // types in upper case to be found. Operations without actions are listed too, with a count of
    // 0.
    const bool all = AType.isEmpty() || AType == u'*';
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select o.arc_operation_id, o.user_name, o.operation_type, o.remark, o.operation_dt,"
                       " (select count(*) from arc_actions a where a.arc_operation_id = o.arc_operation_id)"
                       " from arc_operations o where (:1 = 1 or o.operation_type = :2)"
                       " order by o.operation_dt desc, o.arc_operation_id desc"),
        TbuDBQueryOptions(), QVariantList{all ? 1 : 0, AType.toUpper()});
    QList<TArcOperation> out;
    for (; !r->Eof(); r->Next())
        out << TArcOperation{r->GetAsInteger(0), r->GetAsString(1), r->GetAsString(2), r->GetAsString(3), Dt(*r, 4),
                             r->GetAsInteger(5)};
    return out;
}

// One result row comes back per logged action, and a conflict is reported there as a state. The
// caller should read the states before it commits.
QList<TRestoreResult> Restore(TbuDBConnection *ADB, qint64 AOperationId, bool AOverwrite)
{
    InTransaction(ADB);
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select arc_action_id, table_name, action_type, state, message,"
                       " (select string_agg(key || ': ' || value, ', ') from jsonb_each_text(row_key))"
                       " from archiver.restore(:1, cast(:2 as boolean))"),
        TbuDBQueryOptions(), QVariantList{AOperationId, AOverwrite});
    QList<TRestoreResult> out;
    for (; !r->Eof(); r->Next())
        out << TRestoreResult{r->GetAsInteger(0), r->GetAsString(1), r->GetAsString(2), r->GetAsString(3),
                              r->GetAsString(4), r->GetAsString(5)};
    return out;
}

// Runs the real restore without overwriting and then undoes it. The rollback ends the whole
// transaction and not just the part since the savepoint, so this must be called while the caller
// has no uncommitted work of its own.
QList<TRestoreResult> RestorePreview(TbuDBConnection *ADB, qint64 AOperationId)
{
    try {
        // Restore copies the rows into the list and closes its cursor before it returns, so the
        // results outlive the rollback.
        QList<TRestoreResult> out = Restore(ADB, AOperationId, false);
        ADB->Rollback();
        return out;
    } catch (...) {
        // The failure may have ended the transaction already, so a rollback is tried only while
        // one is open. The original exception is then passed on.
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

// to_regclass gives null for an unknown name where a cast to regclass would raise an error, and
// obj_description of null is null again, so an unknown table ends as an empty text without
// breaking the caller's transaction.
QString TableComment(TbuDBConnection *AConn, const QString &ATable)
{
    return AConn->Select(QStringLiteral("select obj_description(to_regclass(:1), 'pg_class')"), QVariantList{ATable})
        .toString()
        .trimmed();
}

} // namespace groupops
