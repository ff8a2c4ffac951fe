// Group operations on resources (see the header).
#include "groupops/data/wire_group_ops.h"

#include "base/db_connection.h"
#include "base/db_records.h"

namespace groupops {

namespace {

// Writes the ids as a PostgreSQL array literal, for example {8100401,8100402}, so a list of any
// length takes one bind and the statement text stays the same. An empty list gives {}, an empty
// array. The SQL has to cast the bind to bigint[].
QString Ids(const QList<qint64> &AIds)
{
    QStringList parts;
    parts.reserve(AIds.size());
    for (qint64 id : AIds)
        parts << QString::number(id);
    return u'{' + parts.join(u',') + u'}';
}

// The same kind of literal for texts. Each item is quoted, so a comma, a brace or the word NULL
// inside it stays plain text.
QString Texts(const QStringList &AItems)
{
    QStringList parts;
    // Backslashes are doubled before quotes are escaped; the other way round, the backslash added
    // for a quote would be doubled too and the quote would end the item early. So a"b becomes
    // "a\"b".
    for (const QString &s : AItems)
        parts << u'"' + QString(s).replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\"")) + u'"';
    return u'{' + parts.join(u',') + u'}';
}

// An unset date becomes a null that still carries its type, not an untyped empty variant.
QVariant DtOrNull(const QDateTime &ADt)
{
    return ADt.isValid() ? QVariant(ADt) : QVariant(QMetaType(QMetaType::QDateTime));
}

// Blank text counts as no value: "  " gives null and " 3 " gives "3". The quantity depends on
// this, because PostgreSQL cannot cast an empty text to numeric.
QVariant TextOrNull(const QString &AText)
{
    return AText.trimmed().isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(AText.trimmed());
}

// Zero and negative ids mean "none" and are sent as null; IdAt is the way back.
QVariant IdOrNull(qint64 AId)
{
    return AId > 0 ? QVariant(AId) : QVariant(QMetaType(QMetaType::LongLong));
}

// Null reads as an invalid date, which DtOrNull turns into null again.
QDateTime DtAt(const TbuDBRecords &R, int ACol)
{
    return R.IsNull(ACol) ? QDateTime() : R.GetAsVariant(ACol).toDateTime();
}

// Null reads as 0, so callers can test an id with "> 0".
qint64 IdAt(const TbuDBRecords &R, int ACol)
{
    return R.IsNull(ACol) ? 0 : R.GetAsInteger(ACol);
}

// The writing calls join the caller's transaction (see group_ops.cpp).
void Savepoint(TbuDBConnection *ADB)
{
    // PostgreSQL accepts a savepoint only inside a transaction block. Setting the same name again
    // is allowed and hides the earlier one, so several writing calls can share a transaction.
    ADB->Execute(QStringLiteral("savepoint bvx_groupops"), QVariantList{}, TbuDBQueryOptions());
}

} // namespace

// Builds the text and its binds together, so the two must be used as a pair. ABinds must not be
// null, and its old content is dropped because the placeholders are numbered from 1. With every
// criterion set, :1 is the group list, :2 and :3 the class, :4 the zone group and :5 the type;
// with the zone group alone, that is :1.
QString WireSearchSql(const TWireSearch &ASearch, QVariantList *ABinds)
{
    ABinds->clear();
    // The value is appended first and the new size is its number, so the first bind yields ":1".
    // Calls must therefore run in the order the numbers are meant to have.
    auto bind = [&](const QVariant &AValue) {
        *ABinds << AValue;
        return u':' + QString::number(ABinds->size());
    };
    // FindWires reads these columns by position, 0 to 23, so a column added, removed or moved here
    // needs the same change there. The quantity is cast to text to pass its decimals on unchanged.
    QString sql = QStringLiteral(
        "select cw.wire_id, cw.service_group_id, c.client_id, c.client_group_id, sg.zone_group_id, cw.source_id,"
        " cw.wire_subtype_id, cw.name, get_wire_visible_name(cw.wire_id), c.name, cc.ident, sg.name, zg.name, cg.name,"
        " sc.name, cw.wire_type, wt.name, wst.name, cw.state_id, st.name, src.name, cast(cw.wire_qty as text),"
        " cw.begin_dt, cw.end_dt"
        " from client_wires cw");
    // An empty list leaves the join out and searches all groups. The ids should be distinct: a
    // group listed twice would return each of its resources twice.
    if (!ASearch.ServiceGroupIds.isEmpty())
        sql += QStringLiteral(" join unnest(cast(%1 as bigint[])) g(id) on g.id = cw.service_group_id")
                   .arg(bind(Ids(ASearch.ServiceGroupIds)));
    // The inner joins drop a resource that lacks a group, contract or client. The left joins keep
    // it when only a name or an optional reference is missing. The closing "where true" lets each
    // criterion below start with "and", whichever comes first.
    sql += QStringLiteral(
        " join service_groups sg on sg.service_group_id = cw.service_group_id"
        " join client_contracts cc on cc.contract_id = sg.contract_id"
        " join clients c on c.client_id = cc.client_id"
        " left join client_groups cg on cg.client_group_id = c.client_group_id"
        " left join zone_groups zg on zg.zone_group_id = sg.zone_group_id"
        " left join service_classes sc on sc.service_class = sg.service_class"
        " left join wire_types wt on wt.wire_type = cw.wire_type"
        " left join wire_subtypes wst on wst.wire_subtype_id = cw.wire_subtype_id"
        " left join wire_type_states st on st.state_id = cw.state_id"
        " left join sources src on src.source_id = cw.source_id"
        " where true");
    // A group without a class passes for whatever class is asked: with T, a null class becomes T
    // and equals T. The value is bound twice, once for each placeholder, and the first is taken in
    // its own statement so that the numbering order is fixed.
    if (!ASearch.ServiceClass.isEmpty()) {
        const QString a = bind(ASearch.ServiceClass);
        sql += QStringLiteral(" and coalesce(sg.service_class, %1) = %2").arg(a, bind(ASearch.ServiceClass));
    }
    // Unlike the class, a group without a zone scheme does not match here, since null equals
    // nothing.
    if (ASearch.ZoneGroupId > 0)
        sql += QStringLiteral(" and sg.zone_group_id = ") + bind(ASearch.ZoneGroupId);
    if (!ASearch.WireType.isEmpty())
        sql += QStringLiteral(" and cw.wire_type = ") + bind(ASearch.WireType);
    return sql;
}

// Rows come in no set order, so a caller that needs one has to sort them.
QList<TWireRow> FindWires(TbuDBConnection *ADB, const TWireSearch &ASearch)
{
    QVariantList binds;
    const QString sql = WireSearchSql(ASearch, &binds);
    std::unique_ptr<TbuDBRecords> r = ADB->Select(sql, TbuDBQueryOptions(), binds);
    QList<TWireRow> out;
    for (; !r->Eof(); r->Next()) {
        TWireRow w;
        w.WireId = r->GetAsInteger(0);
        w.ServiceGroupId = IdAt(*r, 1);
        w.ClientId = IdAt(*r, 2);
        w.ClientGroupId = IdAt(*r, 3);
        w.ZoneGroupId = IdAt(*r, 4);
        w.SourceId = IdAt(*r, 5);
        w.SubtypeId = IdAt(*r, 6);
        w.Name = r->GetAsString(7);
        w.VisibleName = r->GetAsString(8);
        w.ClientName = r->GetAsString(9);
        w.ContractName = r->GetAsString(10);
        w.ServiceGroupName = r->GetAsString(11);
        w.ZoneGroupName = r->GetAsString(12);
        w.ClientGroupName = r->GetAsString(13);
        w.ClassName = r->GetAsString(14);
        // The codes are trimmed so that blanks padding a stored value do not spoil comparisons
        // with the bare code.
        w.WireType = r->GetAsString(15).trimmed();
        w.WireTypeName = r->GetAsString(16);
        w.SubtypeName = r->GetAsString(17);
        w.StateId = r->GetAsString(18).trimmed();
        w.StateName = r->GetAsString(19);
        w.SourceName = r->GetAsString(20);
        // Null becomes an empty text, which TextOrNull sends back as null when the value is
        // written again.
        w.WireQty = r->IsNull(21) ? QString() : r->GetAsString(21);
        w.BeginDt = DtAt(*r, 22);
        w.EndDt = DtAt(*r, 23);
        out << w;
    }
    return out;
}

// The database function makes the checks and answers with a row per group. The caller has to
// commit, and to read every row, because a refused group does not raise an error.
QList<TWireCreateResult> CreateWires(TbuDBConnection *ADB, const QList<qint64> &AGroupIds, const TWireValues &AValues)
{
    Savepoint(ADB);
    // The casts give the null binds a definite type. The name goes as typed, without trimming or
    // turning blank into null, unlike the other texts.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select service_group_id, wire_id, message from bvx_groupops.create_wires(cast(:1 as bigint[]), "
                       "cast(:2 as varchar), cast(:3 as bigint), cast(:4 as varchar), cast(:5 as bigint), "
                       "cast(:6 as varchar), cast(:7 as timestamp), cast(:8 as timestamp), cast(:9 as numeric))"),
        TbuDBQueryOptions(),
        QVariantList{Ids(AGroupIds), AValues.Name, IdOrNull(AValues.SourceId), TextOrNull(AValues.WireType),
                     IdOrNull(AValues.SubtypeId), TextOrNull(AValues.StateId), DtOrNull(AValues.BeginDt),
                     DtOrNull(AValues.EndDt), TextOrNull(AValues.WireQty)});
    QList<TWireCreateResult> out;
    // A null wire_id is read as 0, the sign that nothing was created for that group.
    for (; !r->Eof(); r->Next())
        out << TWireCreateResult{r->GetAsInteger(0), IdAt(*r, 1), r->GetAsString(2)};
    return out;
}

qint64 ChangeWires(TbuDBConnection *ADB, const QList<qint64> &AIds, const TWireValues &AChange)
{
    Savepoint(ADB);
    // This form of Select returns a single value, the number of resources changed.
    return ADB
        ->Select(QStringLiteral("select bvx_groupops.change_wires(cast(:1 as bigint[]), cast(:2 as varchar[]), "
                                "cast(:3 as timestamp), cast(:4 as timestamp), cast(:5 as numeric), cast(:6 as varchar), "
                                "cast(:7 as varchar), cast(:8 as bigint))"),
                 QVariantList{Ids(AIds), Texts(AChange.Fields), DtOrNull(AChange.BeginDt), DtOrNull(AChange.EndDt),
                              TextOrNull(AChange.WireQty), TextOrNull(AChange.StateId), TextOrNull(AChange.WireType),
                              IdOrNull(AChange.SubtypeId)})
        .toLongLong();
}

// Blank remarks are sent as null, and AChangeRemark goes along as a separate flag, so the function
// can tell an empty remark from one that is not to be changed.
QList<TWireLockResult> LockWires(TbuDBConnection *ADB, const QList<qint64> &AIds, int AAction, const QDateTime &ABegin,
                                 const QDateTime &AEnd, const QString &ARemark, bool AChangeRemark)
{
    Savepoint(ADB);
    // The boolean is cast to int because the result loop reads it as a number.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select wire_id, cast(done as int), message from bvx_groupops.lock_wires(cast(:1 as bigint[]), "
                       "cast(:2 as bigint), cast(:3 as timestamp), cast(:4 as timestamp), cast(:5 as varchar), "
                       "cast(:6 as boolean))"),
        TbuDBQueryOptions(),
        QVariantList{Ids(AIds), qint64(AAction), DtOrNull(ABegin), DtOrNull(AEnd), TextOrNull(ARemark), AChangeRemark});
    QList<TWireLockResult> out;
    // A null in the done column counts as not done.
    for (; !r->Eof(); r->Next())
        out << TWireLockResult{r->GetAsInteger(0), !r->IsNull(1) && r->GetAsInteger(1) != 0, r->GetAsString(2)};
    return out;
}

// A null list of types arrives as an empty text, so callers cannot tell the two apart.
QList<TWireClass> WireClasses(TbuDBConnection *ADB)
{
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select service_class, name, coalesce(wire_types, '') from service_classes order by name"),
        TbuDBQueryOptions(), {});
    QList<TWireClass> out;
    for (; !r->Eof(); r->Next())
        out << TWireClass{r->GetAsString(0).trimmed(), r->GetAsString(1), r->GetAsString(2).trimmed()};
    return out;
}

QList<TWireTypeRef> WireTypes(TbuDBConnection *ADB)
{
    std::unique_ptr<TbuDBRecords> r =
        ADB->Select(QStringLiteral("select wire_type, name from wire_types order by name"), TbuDBQueryOptions(), {});
    QList<TWireTypeRef> out;
    for (; !r->Eof(); r->Next())
        out << TWireTypeRef{r->GetAsString(0).trimmed(), r->GetAsString(1)};
    return out;
}

// A subtype tied to no type is kept and has an empty type code.
QList<TWireSubtypeRef> WireSubtypes(TbuDBConnection *ADB)
{
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select wire_subtype_id, coalesce(wire_type, ''), name from wire_subtypes order by name"),
        TbuDBQueryOptions(), {});
    QList<TWireSubtypeRef> out;
    for (; !r->Eof(); r->Next())
        out << TWireSubtypeRef{r->GetAsInteger(0), r->GetAsString(1).trimmed(), r->GetAsString(2)};
    return out;
}

// An empty type list stands for a null in the table, as with state '8' of the tests. The two flags
// are stored as numbers, and anything but 0 is true.
QList<TWireStateRef> WireStates(TbuDBConnection *ADB)
{
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select state_id, name, coalesce(wire_types, ''), is_init, is_enable from wire_type_states "
                       "order by name"),
        TbuDBQueryOptions(), {});
    QList<TWireStateRef> out;
    for (; !r->Eof(); r->Next())
        out << TWireStateRef{r->GetAsString(0).trimmed(), r->GetAsString(1), r->GetAsString(2).trimmed(),
                             r->GetAsInteger(3) != 0, r->GetAsInteger(4) != 0};
    return out;
}

// The types allowed by the source's class and those allowed by its protocol are returned
// separately, for the caller to combine. The left joins keep a source that has no class or
// protocol, with empty texts in their place. A source whose is_active is null counts as active.
QList<TWireSourceRef> WireSources(TbuDBConnection *ADB)
{
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select s.source_id, s.name, coalesce(s.service_class, ''), coalesce(sc.wire_types, ''),"
                       " coalesce(p.wire_types, ''), coalesce(s.is_active, 1)"
                       " from sources s left join service_classes sc on sc.service_class = s.service_class"
                       " left join protocols p on p.protocol = s.protocol order by s.name"),
        TbuDBQueryOptions(), {});
    QList<TWireSourceRef> out;
    for (; !r->Eof(); r->Next())
        out << TWireSourceRef{r->GetAsInteger(0), r->GetAsString(1), r->GetAsString(2).trimmed(),
                              r->GetAsString(3).trimmed(), r->GetAsString(4).trimmed(), r->GetAsInteger(5) != 0};
    return out;
}

// Ids that no longer exist are simply absent from the result, and an empty list finds nothing. An
// id given twice comes back once, because "any" tests each table row a single time, unlike the
// join in the search. The order of AIds is not kept.
QList<qint64> ExistingWires(TbuDBConnection *ADB, const QList<qint64> &AIds)
{
    std::unique_ptr<TbuDBRecords> r =
        ADB->Select(QStringLiteral("select wire_id from client_wires where wire_id = any (cast(:1 as bigint[]))"),
                    TbuDBQueryOptions(), QVariantList{Ids(AIds)});
    QList<qint64> out;
    for (; !r->Eof(); r->Next())
        out << r->GetAsInteger(0);
    return out;
}

// Treats each character as a code of its own. Order and repeats follow AText, while AKeep serves
// only as a set: "LNP" with "PN" drops L and gives "NP". An empty AKeep keeps nothing.
QString KeepChars(const QString &AText, const QString &AKeep)
{
    QString out;
    for (QChar c : AText)
        if (AKeep.contains(c))
            out += c;
    return out;
}

} // namespace groupops
