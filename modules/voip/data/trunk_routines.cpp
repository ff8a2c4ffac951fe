// The partner operators' SIP trunks in the database (see the header).
#include "voip/data/trunk_routines.h"

#include "base/db_connection.h"
#include "base/bind_variables.h"
#include "base/db_records.h"

namespace {

// A unit of its own unless the caller already holds one.
template <typename F>
auto Unit(TbuDBConnection *DB, F &&Change) -> decltype(Change())
{
    // Remembers who opened the transaction. Inside a caller's transaction this function neither
    // commits nor rolls back; the exception goes on to the caller, who has to undo the whole,
    // including what was done before this call.
    const bool own = !DB->InTransaction();
    if (own)
        DB->StartTransaction();
    try {
        // A void result cannot be kept in a variable, so that case has a branch of its own. In
        // both branches the commit comes after the change, and a failing commit also lands in the
        // catch below.
        if constexpr (std::is_void_v<decltype(Change())>) {
            Change();
            if (own)
                DB->Commit();
        } else {
            auto r = Change();
            if (own)
                DB->Commit();
            return r;
        }
    } catch (...) {
        // Checked again because the failure may have come at a point where no transaction is open
        // any more, and then there is nothing to roll back.
        if (own && DB->InTransaction())
            DB->Rollback();
        // Rethrown unchanged, so the caller still gets the message of the refusal.
        throw;
    }
}

// Reads leave no transaction open behind them.
template <typename F>
auto Read(TbuDBConnection *DB, F &&Select) -> decltype(Select())
{
    // Taken before the select, since the select itself may open a transaction. Only one that began
    // here is ended; a caller's transaction stays open with its changes.
    const bool own = !DB->InTransaction();
    try {
        // The result must be complete before the rollback, so the callbacks copy the rows into
        // plain lists and values and never return an open record set.
        auto r = Select();
        if (own && DB->InTransaction())
            DB->Rollback();
        return r;
    } catch (...) {
        if (own && DB->InTransaction())
            DB->Rollback();
        throw;
    }
}

// Must match the to_char pattern in TrunkColumns, which yields text such as 2026-12-01 00:00:00.
// If only one of them is changed, the dates parse as invalid.
const QString kDt = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// A null column becomes a null QString, for which isEmpty() is true.
QString Text(const TbuDBRecords &R, int Column)
{
    return R.IsNull(Column) ? QString() : R.GetAsWString(Column);
}

// Null becomes 0, so an id of 0 means that there is none, and a null flag reads as false.
qint64 Int(const TbuDBRecords &R, int Column)
{
    return R.IsNull(Column) ? 0 : R.GetAsInteger(Column);
}

QDateTime Dt(const TbuDBRecords &R, int Column)
{
    return R.IsNull(Column) ? QDateTime() : QDateTime::fromString(R.GetAsWString(Column), kDt);
}

// The reverse of Int: an id of 0 or below goes to the database as null. The null keeps the 64-bit
// integer type, so the parameter is still bound as a number.
QVariant IdOrNull(qint64 Id)
{
    return Id > 0 ? QVariant(Id) : QVariant(QMetaType(QMetaType::LongLong));
}

// A valid day is sent as its first moment, so 1 December 2026 becomes 2026-12-01 00:00:00. An
// invalid QDate becomes a null of the date-time type.
QVariant DayOrNull(const QDate &D)
{
    return D.isValid() ? QVariant(D.startOfDay()) : QVariant(QMetaType(QMetaType::QDateTime));
}

// A function that writes runs as a block: a select would end the transaction it began.
qint64 CallWriting(TbuDBConnection *DB, const QString &Call, const QList<QPair<QString, QVariant>> &Args)
{
    TbuBindVariables b;
    // The names in Args must be the placeholders written in Call; "result" is taken by the output
    // value and cannot be used for an argument.
    b.Add(QStringLiteral("result"), QVariant(qint64(0)), btOut);
    for (const auto &a : Args)
        b.Add(a.first, a.second);
    DB->Execute(QStringLiteral("begin :result := ") + Call + QStringLiteral("; end;"), TbuDBQueryOptions(), &b);
    const QVariant v = b.GetByName(QStringLiteral("result"))->AsVariant();
    // A null result is returned as 0, the same value that stands for a missing id elsewhere here.
    return v.isNull() ? 0 : v.toLongLong();
}

// A text array literal; the values are quoted, so any text stays one element.
QString TextArray(const QStringList &Values)
{
    QStringList parts;
    for (QString v : Values) {
        // Backslashes are doubled before the quotes are escaped. In the other order, the backslash
        // put before a quote would itself be doubled and the quote would end the element early.
        // For example, a\b"c becomes "a\\b\"c".
        v.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
        // The quotes also keep an empty value as an element of its own, so the array does not lose
        // its place for it.
        parts << u'"' + v + u'"';
    }
    return u'{' + parts.join(u',') + u'}';
}

// Keeps the order of the list, which for codecs is their priority: 97205, 97201 gives
// {97205,97201}. An empty list gives {}, an empty array.
QString IdArray(const QList<qint64> &Ids)
{
    QStringList parts;
    for (qint64 id : Ids)
        parts << QString::number(id);
    return u'{' + parts.join(u',') + u'}';
}

// The text holds the select list and also the from clause, so callers add only their conditions.
// TrunkOf reads these 13 columns by position, 0 to 12, and Trunks reads its extra columns from 13
// on; a column added here means changing both.
QString TrunkColumns()
{
    return QStringLiteral("client_id, client_code, client_name, service_group_id, service_group_name, oper_code, oper_name, "
                          "wire_id, wire_name, to_char(begin_dt, 'YYYY-MM-DD HH24:MI:SS'), "
                          "to_char(end_dt, 'YYYY-MM-DD HH24:MI:SS'), can_delete, is_active from zntrs_trunks");
}

// The positions are those of TrunkColumns. Rows of operators without a trunk pass through here
// too, and their null wire id becomes 0.
TTrunkRow TrunkOf(const TbuDBRecords &r)
{
    TTrunkRow t;
    t.ClientId = Int(r, 0);
    t.ClientCode = Text(r, 1);
    t.ClientName = Text(r, 2);
    t.ServiceGroupId = Int(r, 3);
    t.ServiceGroupName = Text(r, 4);
    t.OperCode = Text(r, 5);
    t.OperName = Text(r, 6);
    t.WireId = Int(r, 7);
    t.WireName = Text(r, 8);
    t.BeginDt = Dt(r, 9);
    t.EndDt = Dt(r, 10);
    t.CanDelete = Int(r, 11) != 0;
    t.IsActive = Int(r, 12) != 0;
    return t;
}

void SaveParams(TbuDBConnection *DB, qint64 WireId, const QList<TTrunkParam> &Params)
{
    // With no settings given there is no call at all, and whatever is stored for the trunk stays.
    if (Params.isEmpty())
        return;
    // Two parallel arrays: a code and its value share the same index. A value left empty still
    // takes its place, so the pairs do not shift.
    QStringList codes, values;
    for (const TTrunkParam &p : Params) {
        codes << p.Code;
        values << p.Value;
    }
    // The arrays are bound as text literals, and the casts turn them into the types the procedure
    // takes.
    DB->Execute(QStringLiteral("call zntrs_clnt_wzrd.save_trunk_params(cast(:1 as bigint), cast(:2 as varchar[]), "
                               "cast(:3 as varchar[]))"),
                QVariantList{WireId, TextArray(codes), TextArray(values)}, {});
}

} // namespace

// Lists the trunks, and operators without one, with any extra columns the caller asks for. All
// extra columns are part of the same single select, and their values land in TTrunkRow::Extra in
// the order of the list given.
QList<TTrunkRow> TTrunkRoutines::Trunks(TbuDBConnection *DB, bool ActiveOnly, const QList<TVoipExtraColumn> &Extra)
{
    return Read(DB, [&] {
        QList<TTrunkRow> list;
        TbuBindVariables binds;
        QString items;
        for (const TVoipExtraColumn &c : Extra) {
            // The expression goes into the statement as it stands, while its values travel
            // separately as named binds. All the extra columns share one set of binds.
            items += QStringLiteral(", ") + c.Expression;
            for (const auto &b : c.Binds)
                binds.Add(b.first, b.second);
        }
        QString sql = QStringLiteral("select ") + TrunkColumns();
        // The extra columns have to go before the from clause that TrunkColumns already contains,
        // which puts them right after is_active. Without extras an empty string is inserted and
        // the statement stays the same.
        sql.insert(sql.indexOf(QStringLiteral(" from zntrs_trunks")), items);
        sql += (ActiveOnly ? QStringLiteral(" where is_active = 1") : QString())
               + QStringLiteral(" order by client_name nulls last, oper_code, wire_name");
        for (auto r = DB->Select(sql, TbuDBQueryOptions(), &binds); !r->Eof(); r->Next()) {
            TTrunkRow t = TrunkOf(*r);
            // The fixed columns end at 12, so the first extra is column 13 and the second is 14.
            for (int c = 0; c < Extra.size(); ++c)
                t.Extra << Text(*r, 13 + c);
            list.append(t);
        }
        return list;
    });
}

// Returns nullopt when no row has this wire id, so callers can tell a missing trunk from one with
// empty fields.
std::optional<TTrunkRow> TTrunkRoutines::Trunk(TbuDBConnection *DB, qint64 WireId)
{
    return Read(DB, [&]() -> std::optional<TTrunkRow> {
        auto r = DB->Select(QStringLiteral("select ") + TrunkColumns() + QStringLiteral(" where wire_id = :1"), {},
                            QVariantList{WireId});
        if (r->Eof())
            return std::nullopt;
        return TrunkOf(*r);
    });
}

QList<TCodec> TTrunkRoutines::Codecs(TbuDBConnection *DB)
{
    return Read(DB, [&] {
        QList<TCodec> list;
        for (auto r = DB->Select(QStringLiteral("select codec_id, name, code, rfc_id, uses_compression from codecs "
                                                "order by priority nulls last, name"),
                                 {}, QVariantList{});
             !r->Eof(); r->Next())
            list.append({Int(*r, 0), Text(*r, 1), Text(*r, 2), Int(*r, 3), Int(*r, 4) != 0});
        return list;
    });
}

// The order of the result carries the priority, which is not returned itself. A list read here can
// be changed and handed back as CodecIds of the card.
QList<qint64> TTrunkRoutines::WireCodecs(TbuDBConnection *DB, qint64 WireId)
{
    return Read(DB, [&] {
        QList<qint64> list;
        for (auto r = DB->Select(QStringLiteral("select codec_id from wire_codecs where wire_id = :1 order by priority"), {},
                                 QVariantList{WireId});
             !r->Eof(); r->Next())
            list.append(Int(*r, 0));
        return list;
    });
}

// Starts from the list of known settings, so those never filled in for the trunk are returned too,
// with HasValue false. The wire id is tested in the join for that reason: in the where clause it
// would drop the unset ones.
QList<TTrunkParam> TTrunkRoutines::TrunkParams(TbuDBConnection *DB, qint64 WireId)
{
    return Read(DB, [&] {
        QList<TTrunkParam> list;
        // A secret's stored text never leaves the database.
        for (auto r = DB->Select(QStringLiteral("select t.param_code, t.name, case when t.value_type = '*' then 1 else 0 end, "
                                                "case when p.value is null then 0 else 1 end, "
                                                "case when t.value_type = '*' then null else p.value end "
                                                "from parameter_types t "
                                                "join parameter_categories c on c.param_category_id = t.param_category_id "
                                                "left join client_wire_params p on p.wire_id = :1 and p.param_code = t.param_code "
                                                "where c.code = 'ZNTRS_TR' order by t.position, t.param_code"),
                                 {}, QVariantList{WireId});
             !r->Eof(); r->Next()) {
            TTrunkParam p;
            p.Code = Text(*r, 0);
            p.Name = Text(*r, 1);
            p.IsSecret = Int(*r, 2) != 0;
            p.HasValue = Int(*r, 3) != 0;
            // Empty both for an unset setting and for a secret, so IsSecret and HasValue have to
            // be looked at to tell the two apart.
            p.Value = Text(*r, 4);
            list.append(p);
        }
        return list;
    });
}

QString TTrunkRoutines::TrunkPrefix(TbuDBConnection *DB)
{
    return Read(DB, [&] {
        const QVariant v = DB->Select(QStringLiteral("select bvx_wire_global_param('49.BVX_TR_PREFIX')"), QVariantList{});
        return v.isNull() ? QString() : v.toString();
    });
}

// Returns 0 when the database has no group to give.
qint64 TTrunkRoutines::OperClientGroup(TbuDBConnection *DB)
{
    return Read(DB, [&] {
        const QVariant v = DB->Select(QStringLiteral("select zntrs_clnt_wzrd.get_oper_client_group()"), QVariantList{});
        return v.isNull() ? qint64(0) : v.toLongLong();
    });
}

// Service groups are tied to contracts, so the client's groups are found through all its
// contracts.
QList<QPair<qint64, QString>> TTrunkRoutines::ServiceGroups(TbuDBConnection *DB, qint64 ClientId)
{
    return Read(DB, [&] {
        QList<QPair<qint64, QString>> list;
        for (auto r = DB->Select(QStringLiteral("select sg.service_group_id, sg.name from service_groups sg "
                                                "join client_contracts cc on cc.contract_id = sg.contract_id "
                                                "where cc.client_id = :1 order by sg.name, sg.service_group_id"),
                                 {}, QVariantList{ClientId});
             !r->Eof(); r->Next())
            list.append({Int(*r, 0), Text(*r, 1)});
        return list;
    });
}

qint64 TTrunkRoutines::CreateTrunk(TbuDBConnection *DB, const std::optional<TNewOperator> &NewOperator, qint64 &ClientId,
                                   const QString &WireName, const QDate &BeginDt, const QList<TTrunkParam> &Params)
{
    // The work is done on a copy, and ClientId is written only once the unit has ended without an
    // error. After a failure the caller keeps its old value, not the id of a client that was
    // rolled back.
    qint64 client = ClientId;
    const qint64 wire = Unit(DB, [&] {
        // A new operator brings its own client, which replaces the id passed in. Without one, the
        // client given must already belong to an operator, or the trunk is refused.
        if (NewOperator)
            client = CallWriting(DB, QStringLiteral("zntrs_clnt_wzrd.create_oper_client(:a_code, :a_name, :a_beg_dt)"),
                                 {{QStringLiteral("a_code"), NewOperator->Code},
                                  {QStringLiteral("a_name"), NewOperator->Name},
                                  {QStringLiteral("a_beg_dt"), DayOrNull(NewOperator->BeginDt)}});
        const qint64 id = CallWriting(DB, QStringLiteral("zntrs_clnt_wzrd.create_oper_trunk(:a_client_id, :a_name, :a_beg_dt)"),
                                      {{QStringLiteral("a_client_id"), IdOrNull(client)},
                                       {QStringLiteral("a_name"), WireName},
                                       {QStringLiteral("a_beg_dt"), DayOrNull(BeginDt)}});
        // Saved within the same unit, so a refused setting also takes back the trunk and the new
        // operator.
        SaveParams(DB, id, Params);
        return id;
    });
    ClientId = client;
    return wire;
}

// Saves the operator and trunk first, then the settings, then the codecs, in one unit. The first
// call has to come first because it returns the wire id, possibly of a trunk just created, that
// the other two write to.
qint64 TTrunkRoutines::SaveCard(TbuDBConnection *DB, const TTrunkCardInput &Input)
{
    return Unit(DB, [&] {
        const qint64 wire = CallWriting(
            DB,
            QStringLiteral("zntrs_clnt_wzrd.save_oper_trunk(:a_oper_code_old, :a_oper_code, :a_oper_name, :a_client_id, "
                           ":a_service_group_id, :a_wire_id, :a_wire_name)"),
            {{QStringLiteral("a_oper_code_old"), Input.OperCodeOld},
             {QStringLiteral("a_oper_code"), Input.OperCode},
             {QStringLiteral("a_oper_name"), Input.OperName},
             {QStringLiteral("a_client_id"), IdOrNull(Input.ClientId)},
             {QStringLiteral("a_service_group_id"), IdOrNull(Input.ServiceGroupId)},
             {QStringLiteral("a_wire_id"), IdOrNull(Input.WireId)},
             {QStringLiteral("a_wire_name"), Input.WireName}});
        // With no wire id there is nothing to attach settings or codecs to; they are skipped, the
        // operator's data is still committed, and 0 is returned.
        if (wire > 0) {
            SaveParams(DB, wire, Input.Params);
            // When the flag is off the stored codecs are left alone. When it is on, even an empty
            // list is sent, as {}.
            if (Input.SaveCodecs)
                DB->Execute(QStringLiteral("call zntrs_clnt_wzrd.save_wire_codecs(cast(:1 as bigint), cast(:2 as bigint[]))"),
                            QVariantList{wire, IdArray(Input.CodecIds)}, {});
        }
        return wire;
    });
}

// A refusal by the database reaches the caller as an exception, with nothing deleted. This method
// does not close the trunk instead; the caller decides whether to go on with CloseTrunk.
void TTrunkRoutines::DeleteTrunk(TbuDBConnection *DB, qint64 WireId)
{
    Unit(DB, [&] {
        DB->Execute(QStringLiteral("call zntrs_clnt_wzrd.delete_oper_trunk(cast(:1 as bigint))"), QVariantList{WireId}, {});
    });
}

void TTrunkRoutines::CloseTrunk(TbuDBConnection *DB, qint64 WireId)
{
    Unit(DB, [&] {
        DB->Execute(QStringLiteral("call zntrs_clnt_wzrd.close_oper_trunk(cast(:1 as bigint))"), QVariantList{WireId}, {});
    });
}

// Passes no ids: the procedure itself picks the trunks and queues them in zntrs_trunks_outbox.
// Trunks changed in a transaction the caller still holds are queued along with that transaction.
void TTrunkRoutines::PushTrunks(TbuDBConnection *DB)
{
    Unit(DB, [&] { DB->Execute(QStringLiteral("call zntrs_trunks_update()"), QVariantList{}, {}); });
}
