// Group operations on client contracts (see the header).
#include "groupops/data/contract_group_ops.h"

#include "base/db_connection.h"
#include "base/db_records.h"

namespace groupops {

namespace {

// Writes the ids as a PostgreSQL array literal that the queries cast to bigint[], so a whole list
// travels as one bind. Ids 3 and 7 give {3,7}; an empty list gives {}, an empty array rather than
// null.
QString IdList(const QList<qint64> &AIds)
{
    QStringList parts;
    parts.reserve(AIds.size());
    for (qint64 id : AIds)
        parts << QString::number(id);
    return u'{' + parts.join(u',') + u'}';
}

// Same literal form for text. Each item is quoted, so a comma, brace or space inside it can't
// split or end the array.
QString TextList(const QStringList &AItems)
{
    QStringList parts;
    // Backslashes are doubled before quotes are escaped. The other way round, the backslash put
    // before a quote would itself be doubled and the quote would close the item early.
    for (const QString &s : AItems)
        parts << u'"' + QString(s).replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\"")) + u'"';
    return u'{' + parts.join(u',') + u'}';
}

// An invalid date becomes a null that still carries its type, so "not set" reaches the database as
// null.
QVariant DtVar(const QDateTime &ADt)
{
    return ADt.isValid() ? QVariant(ADt) : QVariant(QMetaType(QMetaType::QDateTime));
}

// Blank or whitespace-only text is sent as null; other text is sent trimmed.
QVariant TextVar(const QString &AText)
{
    return AText.trimmed().isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(AText.trimmed());
}

QVariant IdVar(qint64 AId)
{
    return AId > 0 ? QVariant(AId) : QVariant(QMetaType(QMetaType::LongLong));
}

// Reads a null id as 0, the value this module uses for "none".
qint64 IdOf(const TbuDBRecords &R, int ACol)
{
    return R.IsNull(ACol) ? 0 : R.GetAsInteger(ACol);
}

QDateTime DtOf(const TbuDBRecords &R, int ACol)
{
    return R.IsNull(ACol) ? QDateTime() : R.GetAsVariant(ACol).toDateTime();
}

} // namespace

// Returns the query text and fills ABinds with its values in placeholder order; the two must be
// used together.
QString ContractSearchSql(const TContractSearch &ASearch, QVariantList *ABinds)
{
    ABinds->clear();
    // Appends the value first and then names it by the new list size, so the numbers stay right
    // whichever criteria are present. With clients and a contract type but no group, they become
    // :1 and :2.
    auto bind = [&](const QVariant &AValue) {
        *ABinds << AValue;
        return u':' + QString::number(ABinds->size());
    };
    // FindContracts reads these columns by position, so a change in their order or number must be
    // made there too.
    QString sql = QStringLiteral(
        "select cc.contract_id, cc.client_id, cc.par_contract_id, cc.contract_type_id, cc.ident, c.name, cg.name, ct.name,"
        " cc.oper_code, o.name, cc.begin_dt, cc.end_dt"
        " from client_contracts cc");
    // The id list filters through an inner join, so an id given twice would return that client's
    // contracts twice.
    if (!ASearch.ClientIds.isEmpty())
        sql += QStringLiteral(" join unnest(cast(%1 as bigint[])) x(id) on x.id = cc.client_id").arg(bind(IdList(ASearch.ClientIds)));
    // The left joins keep contracts that have no group, type or operator. "where true" lets each
    // later criterion simply start with "and".
    sql += QStringLiteral(
        " join clients c on c.client_id = cc.client_id"
        " left join client_groups cg on cg.client_group_id = c.client_group_id"
        " left join contract_types ct on ct.contract_type_id = cc.contract_type_id"
        " left join operators o on o.oper_code = cc.oper_code"
        " where true");
    if (ASearch.ClientGroupId > 0)
        sql += QStringLiteral(" and is_client_in_group(c.client_id, %1) = 1").arg(bind(ASearch.ClientGroupId));
    if (ASearch.ContractTypeId > 0)
        sql += QStringLiteral(" and cc.contract_type_id = ") + bind(ASearch.ContractTypeId);
    return sql;
}

QList<TContractRow> FindContracts(TbuDBConnection *ADB, const TContractSearch &ASearch)
{
    QVariantList binds;
    const QString sql = ContractSearchSql(ASearch, &binds);
    std::unique_ptr<TbuDBRecords> r = ADB->Select(sql, TbuDBQueryOptions(), binds);
    QList<TContractRow> out;
    for (; !r->Eof(); r->Next()) {
        TContractRow c;
        c.ContractId = r->GetAsInteger(0);
        c.ClientId = IdOf(*r, 1);
        c.ParContractId = IdOf(*r, 2);
        c.ContractTypeId = IdOf(*r, 3);
        c.Ident = r->GetAsString(4);
        c.ClientName = r->GetAsString(5);
        c.ClientGroupName = r->GetAsString(6);
        c.ContractTypeName = r->GetAsString(7);
        c.OperCode = r->GetAsString(8);
        c.OperName = r->GetAsString(9);
        c.BeginDt = DtOf(*r, 10);
        c.EndDt = DtOf(*r, 11);
        out << c;
    }
    return out;
}

QList<TContractCreateResult> CreateContracts(TbuDBConnection *ADB, TContractParents AParents, const QList<qint64> &AIds,
                                             const TContractValues &AValues)
{
    // A select that writes joins the caller's transaction (see group_ops.cpp).
    ADB->Execute(QStringLiteral("savepoint bvx_groupops"), QVariantList{}, TbuDBQueryOptions());
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select object_id, contract_id, message from bvx_groupops.create_client_contracts("
                       "cast(:1 as bigint[]), cast(:2 as bigint), cast(:3 as timestamp), cast(:4 as timestamp), "
                       "cast(:5 as varchar), cast(:6 as bigint))"),
        TbuDBQueryOptions(),
        QVariantList{IdList(AIds), qint64(AParents == TContractParents::Contracts ? 1 : 0), DtVar(AValues.BeginDt),
                     DtVar(AValues.EndDt), TextVar(AValues.OperCode), IdVar(AValues.ContractTypeId)});
    // A null contract_id becomes 0, which marks an object that got no contract, with the reason in
    // Message.
    QList<TContractCreateResult> out;
    for (; !r->Eof(); r->Next())
        out << TContractCreateResult{r->GetAsInteger(0), IdOf(*r, 1), r->GetAsString(2)};
    return out;
}

// Sends all four values along with the field names, so a null in a named field can be told from a
// field left out of the change.
qint64 ChangeContracts(TbuDBConnection *ADB, const QList<qint64> &AIds, const TContractValues &AChange)
{
    ADB->Execute(QStringLiteral("savepoint bvx_groupops"), QVariantList{}, TbuDBQueryOptions());
    return ADB
        ->Select(QStringLiteral("select bvx_groupops.change_client_contracts(cast(:1 as bigint[]), cast(:2 as varchar[]), "
                                "cast(:3 as timestamp), cast(:4 as timestamp), cast(:5 as varchar), cast(:6 as bigint))"),
                 QVariantList{IdList(AIds), TextList(AChange.Fields), DtVar(AChange.BeginDt), DtVar(AChange.EndDt),
                              TextVar(AChange.OperCode), IdVar(AChange.ContractTypeId)})
        .toLongLong();
}

QList<TCodeName> Operators(TbuDBConnection *ADB)
{
    std::unique_ptr<TbuDBRecords> r =
        ADB->Select(QStringLiteral("select oper_code, name from operators order by name"), TbuDBQueryOptions(), {});
    QList<TCodeName> out;
    for (; !r->Eof(); r->Next())
        out << TCodeName{r->GetAsString(0), r->GetAsString(1), 0};
    return out;
}

// Types are keyed by Id and leave Code empty, the reverse of Operators, where Code is the key and
// Id stays 0.
QList<TCodeName> ContractTypes(TbuDBConnection *ADB)
{
    std::unique_ptr<TbuDBRecords> r =
        ADB->Select(QStringLiteral("select contract_type_id, name from contract_types order by name"), TbuDBQueryOptions(), {});
    QList<TCodeName> out;
    for (; !r->Eof(); r->Next())
        out << TCodeName{QString(), r->GetAsString(1), r->GetAsInteger(0)};
    return out;
}

} // namespace groupops
