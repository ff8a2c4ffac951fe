// The statements of the resource histories (see the header).
#include "resources/data/wire_history_queries.h"

#include <QStringList>

namespace {

// Each history is returned as a statement paired with its bind values, and running it is left to
// the caller. Period conditions arrive as ready SQL text and are spliced in, whereas resource ids
// travel as binds. A period condition must therefore bring no binds of its own and must use the
// table alias of the statement it joins: g for the generation log, wsl for the state log. Each
// statement ends its sort with an id, which gives rows of equal time a steady order.
const QString kNotReserved = QStringLiteral("[не зарезервирован]");

// Appends " and " + part when part is not empty.
QString AndWhere(const QString &AWhere, const QString &APart)
{
    // The parts are joined without parentheses, and "and" binds tighter than "or". A condition
    // holding a top-level "or" must come already parenthesised, or the added part would limit only
    // its last alternative.
    if (APart.isEmpty())
        return AWhere;
    return AWhere.isEmpty() ? APart : AWhere + QStringLiteral(" and ") + APart;
}

QString WhereClause(const QString &AWhere)
{
    return AWhere.isEmpty() ? QString() : QStringLiteral(" where ") + AWhere;
}

// The ids as one bound text of numbers, split into an array by the database.
QString IdsText(const QList<qint64> &AIds)
{
    // One text bind keeps the statement the same for any number of ids: 5 and 7 travel as "5,7".
    QStringList parts;
    for (qint64 id : AIds)
        parts << QString::number(id);
    return parts.join(u',');
}

} // namespace

// Lets callers recognise the same text that ReserveHistory puts into its rows.
QString TWireHistoryQueries::NotReservedText()
{
    return kNotReserved;
}

TWireHistoryQuery TWireHistoryQueries::GenLog(const QString &PeriodWhere)
{
    // The quantity is rounded to four decimals, then trailing zeros are cut while at least two
    // decimals stay: 12.5 becomes 12.5000 and then 12.50, while 12.3450 becomes 12.345. The left
    // joins keep log rows whose type or state is no longer found.
    return {QStringLiteral("select g.gen_id, g.gen_dt, wt.name, st.name, g.start_wire_name, g.wire_qty,"
                           " case g.mode_account when 'A' then 'режим A' when 'B' then 'режим B' end,"
                           " g.nominal_name, g.card_number_fmt, g.pin_length,"
                           " case g.expired_period when 'MM' then 'Месяц' when 'YYYY' then 'Год' when 'W' then 'Неделя'"
                           " when 'Q' then 'Квартал' when 'HH' then 'Час' when 'DD' then 'День' end,"
                           " g.expired_qty, regexp_replace(to_char(round(g.qty_units, 4), 'FM999999999990.0000'), '(\\.[0-9]{2}[0-9]*?)0+$', '\\1'), g.currency, g.max_sessions, g.note"
                           " from wire_gen_log g left join wire_types wt on wt.wire_type = g.wire_type"
                           " left join wire_type_states st on st.state_id = g.state_id")
                + WhereClause(PeriodWhere) + QStringLiteral(" order by g.gen_dt, g.gen_id"),
            {}};
}

TWireHistoryQuery TWireHistoryQueries::ReserveHistory(const QList<qint64> &WireIds)
{
    // The placeholder is spliced into a quoted SQL literal, so its text must not contain a single
    // quote. It appears whenever no client row or code is found, which covers an empty value as
    // well as an id that matches no client.
    const QString remark = QStringLiteral("coalesce(%1.code, '") + kNotReserved + QStringLiteral("')");
    // The change reads as "old -> new" by client code. The inner join on client_wires drops
    // entries whose key is not a number or whose resource no longer exists, while the left joins
    // keep entries with an unknown client or member of staff. An empty id list selects no rows.
    return {QStringLiteral("select h.lg_history_id, h.table_name, cw.name, h.date_change,"
                           " p.last_name || coalesce(' ' || p.first_name, '') || coalesce(' ' || p.sec_name, ''),")
                + remark.arg(QStringLiteral("c1")) + QStringLiteral(" || ' -> ' || ") + remark.arg(QStringLiteral("c2"))
                + QStringLiteral(", h.pre_value, h.new_value, h.pk_ids, h.session_id"
                                 " from lg_history h"
                                 // keys and values of other tables need not be numbers: cast only numbers
                                 " join client_wires cw on cw.wire_id = case when h.pk_ids ~ '^[0-9]+$' then h.pk_ids::bigint end"
                                 " left join clients c1 on c1.client_id = case when h.pre_value ~ '^[0-9]+$' then h.pre_value::bigint end"
                                 " left join clients c2 on c2.client_id = case when h.new_value ~ '^[0-9]+$' then h.new_value::bigint end"
                                 " left join personal p on p.personal_id = h.personal_id"
                                 " where h.table_field_name in ('CLIENT_WIRES.RESERVED_CLIENT_ID', 'CLIENT_WIRES_TBL.RESERVED_CLIENT_ID')"
                                 " and cw.wire_id = any(string_to_array(:1, ',')::bigint[])"
                                 " order by h.date_change, h.lg_history_id"),
            {IdsText(WireIds)}};
}

TWireHistoryQuery TWireHistoryQueries::StateLog(const QString &PeriodWhere, qint64 WireId, bool Linked)
{
    QString where = PeriodWhere;
    QVariantList params;
    // The bind is added together with its condition, so the parameter list stays empty when all
    // resources are wanted.
    if (WireId > 0) {
        where = AndWhere(where, QStringLiteral("wsl.wire_id = :1"));
        params << WireId;
    }
    // The old state is joined strictly and the new one loosely: a row without a known new state
    // still shows, one without a known old state does not.
    const QString states = QStringLiteral(" join wire_type_states os on os.state_id = wsl.state_id"
                                          " left join wire_type_states ns on ns.state_id = wsl.new_state_id"
                                          " left join personal p on p.personal_id = wsl.changer");
    // First and second names may be missing, but a null last name makes the whole result null,
    // because || with null gives null.
    const QString changer = QStringLiteral(
        "p.last_name || coalesce(' ' || p.first_name, '') || coalesce(' ' || p.sec_name, '')");
    // Both forms return the same eleven columns in the same order. The linked form fills client,
    // contract, group and source with nulls, so a reader can use the same column positions for
    // either.
    QString sql;
    if (Linked)
        sql = QStringLiteral("select wsl.wire_id, null, null, null, null, cw.name, os.name, ns.name, wsl.begin_dt,"
                             " wsl.change_dt, ") + changer
              + QStringLiteral(" from wire_state_log wsl join client_wires cw on cw.wire_id = wsl.wire_id") + states;
    else
        sql = QStringLiteral("select wsl.wire_id, c.code, cc.ident, sg.name, s.name, cw.name, os.name, ns.name,"
                             " wsl.begin_dt, wsl.change_dt, ") + changer
              + QStringLiteral(" from wire_state_log wsl join client_wires cw on cw.wire_id = wsl.wire_id"
                               " left join service_groups sg on sg.service_group_id = cw.service_group_id"
                               " left join client_contracts cc on cc.contract_id = sg.contract_id"
                               " left join clients c on c.client_id = cc.client_id"
                               " left join sources s on s.source_id = cw.source_id") + states;
    return {sql + WhereClause(where) + QStringLiteral(" order by wsl.change_dt, wsl.wire_id"), params};
}
