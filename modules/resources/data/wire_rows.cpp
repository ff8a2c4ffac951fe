// Resource rows and the helpers the lists share (see the header).
#include "resources/data/wire_rows.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/in_words.h"

#include <memory>

namespace {

// Reads resources through one fixed select and turns each record into a TClientWireRow, next to
// small helpers for parameters, id lists and texts. LoadClientWireRows copies this select, puts
// the caller's extra expressions before its from, adds the condition and the order, and then reads
// the columns by number. The numbers 0 to 24 follow the select list exactly and the extra columns
// start at 25, so a change to the list must be carried into the reading loop. Left joins keep
// resources without a source, state, group or reservation.
const QString kRowSelect = QStringLiteral(
    "select cw.wire_id, cw.service_group_id, cw.source_id, cw.account_id, cw.reserved_client_id, cw.manager_id,"
    " (select max(d.par_wire_id) from client_wires_deps d where d.wire_id = cw.wire_id), cc.client_id,"
    " cw.name, cw.wire_type, wt.name, s.name, cw.state_id, st.name, cw.remark, c.code, sg.name, rc.code,"
    " cw.begin_dt, cw.end_dt, cw.hidden_until, coalesce(st.is_enable, 1), cw.no_ext, cw.is_beautiful,"
    " cw.wire_subtype_id"
    " from client_wires cw join wire_types wt on wt.wire_type = cw.wire_type"
    " left join sources s on s.source_id = cw.source_id"
    " left join wire_type_states st on st.state_id = cw.state_id"
    " left join service_groups sg on sg.service_group_id = cw.service_group_id"
    " left join client_contracts cc on cc.contract_id = sg.contract_id"
    " left join clients c on c.client_id = cc.client_id"
    " left join clients rc on rc.client_id = cw.reserved_client_id");

QDateTime DateTimeOf(TbuDBRecords *r, int i)
{
    // A null column gives an invalid QDateTime, which is how the rows say "no date".
    return r->IsNull(i) ? QDateTime() : r->GetAsVariant(i).toDateTime();
}

} // namespace

QList<TClientWireRow> LoadClientWireRows(TbuDBConnection *ADB, const QString &Condition, const QVariantList &Params,
                                         const QList<TClientWireExtraColumn> &ExtraColumns)
{
    QList<TClientWireRow> rows;
    QString select = kRowSelect;
    // The extra items go before the from, with their binds by name; the condition's in order.
    TbuBindVariables binds(Condition, Params);
    QString items;
    for (const TClientWireExtraColumn &c : ExtraColumns) {
        // Each expression brings its own leading comma, so the items fit directly behind the last
        // fixed column, and with no extra columns nothing is inserted.
        items += u", "_qs + c.Expression;
        for (const auto &b : c.Binds)
            binds.Add(b.first, b.second);
    }
    // The text is searched with its alias: the inner select on client_wires_deps comes earlier but
    // does not match it, so the items land before the outer from.
    select.insert(select.indexOf(u" from client_wires cw"_qs), items);
    // Condition is given without the word "where". The wire_id at the end of the order settles
    // ties, so resources with the same name and start keep a stable order.
    const QString sql = select + (Condition.isEmpty() ? QString() : u" where "_qs + Condition)
                        + u" order by cw.name, cw.begin_dt, cw.wire_id"_qs;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(sql, TbuDBQueryOptions(), &binds);
    for (; !r->Eof(); r->Next()) {
        TClientWireRow w;
        w.WireId = r->GetAsInteger(0);
        // In this and the other id fields 0 means "none".
        w.ServiceGroupId = r->IsNull(1) ? 0 : r->GetAsInteger(1);
        w.SourceId = r->IsNull(2) ? 0 : r->GetAsInteger(2);
        w.AccountId = r->IsNull(3) ? 0 : r->GetAsInteger(3);
        w.ReservedClientId = r->IsNull(4) ? 0 : r->GetAsInteger(4);
        w.ManagerId = r->IsNull(5) ? 0 : r->GetAsInteger(5);
        // The select takes the highest parent id, so a resource with several links still gives one
        // row.
        w.ParWireId = r->IsNull(6) ? 0 : r->GetAsInteger(6);
        w.ClientId = r->IsNull(7) ? 0 : r->GetAsInteger(7);
        w.Name = r->GetAsString(8);
        // Blanks that pad a code in the database would break comparisons with plain codes, so the
        // type and the state are trimmed.
        w.WireType = r->GetAsString(9).trimmed();
        w.WireTypeName = r->GetAsString(10);
        w.SourceName = r->GetAsString(11);
        w.StateId = r->GetAsString(12).trimmed();
        w.StateName = r->GetAsString(13);
        w.Remark = r->GetAsString(14);
        w.ClientCode = r->GetAsString(15);
        w.ServiceGroupName = r->GetAsString(16);
        w.ReservedClientCode = r->GetAsString(17);
        w.BeginDt = DateTimeOf(r.get(), 18);
        w.EndDt = DateTimeOf(r.get(), 19);
        w.HiddenUntil = DateTimeOf(r.get(), 20);
        // A resource without a state has no is_enable to read; the coalesce in the select makes it
        // 1, so it counts as active.
        w.IsActive = r->GetAsInteger(21) != 0;
        w.NoExt = r->GetAsInteger(22) != 0;
        w.IsBeautiful = r->GetAsInteger(23) != 0;
        w.WireSubTypeId = r->IsNull(24) ? 0 : r->GetAsInteger(24);
        // With two extra columns, 25 and 26 are read. A null still adds an empty text, so Extra
        // keeps the same positions as ExtraColumns.
        for (int i = 0; i < ExtraColumns.size(); ++i)
            w.Extra << (r->IsNull(25 + i) ? QString() : r->GetAsString(25 + i));
        rows << w;
    }
    return rows;
}

QString WireGlobalParam(TbuDBConnection *ADB, const QString &Code)
{
    return ADB->Select(QStringLiteral("select bvx_wire_global_param(:1) from dual"), QVariantList{Code}).toString();
}

bool WiresUseTime(TbuDBConnection *ADB)
{
    const QString v = WireGlobalParam(ADB, QStringLiteral("FIND_BY_WIRE_TIME")).trimmed().toLower();
    // The value is trimmed and lowered first, so "Y " and "TRUE" count as yes; anything else, a
    // missing parameter included, means no.
    return v == u"1"_qs || v == u"true"_qs || v == u"y"_qs;
}

QString RecordCountText(qint64 Count)
{
    // The endings are passed in the order for 5, 1 and 2: записей, запись, записи.
    return FormatPlural(QStringLiteral("( %d запис%s )"), Count, QStringLiteral("ей"), QStringLiteral("ь"),
                        QStringLiteral("и"));
}

QString WireIdListText(const QList<qint64> &Ids)
{
    if (Ids.isEmpty())
        return QStringLiteral("null");
    QStringList parts;
    for (qint64 id : Ids)
        parts << QString::number(id);
    return parts.join(u',');
}

QString WireIdArrayText(const QList<qint64> &Ids)
{
    QStringList parts;
    for (qint64 id : Ids)
        parts << QString::number(id);
    // No ids give "{}", a valid empty array that "= any" never matches. The whole list takes one
    // bind, so the statement text does not change with the number of ids.
    return u'{' + parts.join(u',') + u'}';
}

QDateTime HiddenForeverDate()
{
    // A real date rather than a null, so comparing hidden_until with the current time needs no
    // special case.
    return QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59));
}

qint64 WireSessionPersonalId(TbuDBConnection *ADB)
{
    return ADB->Select(QStringLiteral("select coalesce(bvx_current_personal_id(), 0) from dual"), QVariantList{})
        .toLongLong();
}
