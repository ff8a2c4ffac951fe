// The extended search's query (see the header).
#include "clientcard/data/ext_search_query.h"

#include "base/bind_variables.h"
#include "base/phisical_fields.h"

#include <QDateTime>
#include <QStringList>

namespace {

// Builds one SELECT per chosen kind (contracts, services, wires) and joins them with UNION; each
// kind takes its select list from Columns and its period test from DateColumnRange. The tests name
// the same two placeholders, date_fr and date_to, so the dates are bound once however many kinds
// are chosen. The span is half-open: for 1 to 31 March the binds are 1 March 00:00 and 1 April
// 00:00, and a moment late on 31 March still falls inside.
QString DateColumnRange(const QString &Column)
{
    // The whole last day belongs to the span: before the day after it.
    return Column + QStringLiteral(" >= :date_fr and ") + Column + QStringLiteral(" < :date_to");
}

// UNION matches columns by position, so the one select list lives here and a column added here
// reaches every kind. It reads the aliases c and cc directly, so each FROM must supply clients as
// c and client_contracts as cc. The id is cast to text.
QString Columns(const QString &Tbl, const QString &Id, const QString &Name, const QString &Code, const QString &ContractId,
                const QString &ServiceGroupId, const QString &Alias)
{
    return QStringLiteral("SELECT '") + Tbl + QStringLiteral("' tbl, ") + Id + QStringLiteral("::text id, ") + Name
           + QStringLiteral(" name, ") + Code + QStringLiteral(" code, c.name client_name, c.code client_code, cc.client_id client_id, ")
           + ContractId + QStringLiteral(" contract_id, ") + ServiceGroupId
           + QStringLiteral(" service_group_id, c.client_group_id cgroup_id, c.state_id cstate_id, c.client_type_id ctype_id, ")
           + Alias + QStringLiteral(".begin_dt begin_dt, ") + Alias + QStringLiteral(".end_dt end_dt, c.app app, 0 prev_client_id, 0 highlight");
}

} // namespace

QString ExtSearchQueryText(bool ByContracts, bool ByServices, bool ByWires, bool ByOpening, const QDate &DateFr,
                           const QDate &DateTo, bool ViewPinCodes, TbuBindVariables *Binds, int RowLimit)
{
    const QString column = ByOpening ? QStringLiteral("begin_dt") : QStringLiteral("end_dt");
    QStringList parts;
    // A contract belongs to no single service group, so 0 fills that column and keeps the union's
    // shape.
    if (ByContracts)
        parts << Columns(QStringLiteral("T"), QStringLiteral("cc.contract_id"), QStringLiteral("cc.ident"),
                         QStringLiteral("cc.export_code"), QStringLiteral("cc.contract_id"), QStringLiteral("0"),
                         QStringLiteral("cc"))
                     + QStringLiteral(" FROM client_contracts cc, clients c WHERE ") + DateColumnRange(QStringLiteral("cc.") + column)
                     + QStringLiteral(" and c.client_id = cc.client_id");
    if (ByServices)
        parts << Columns(QStringLiteral("R"), QStringLiteral("s.service_id"), QStringLiteral("st.name"), QStringLiteral("st.code"),
                         QStringLiteral("sg.contract_id"), QStringLiteral("s.service_group_id"), QStringLiteral("s"))
                     + QStringLiteral(" FROM service_types st, services s, service_groups sg, client_contracts cc, clients c "
                                      "WHERE s.service_type_id = st.service_type_id and ")
                     + DateColumnRange(QStringLiteral("s.") + column)
                     + QStringLiteral(" and sg.service_group_id = s.service_group_id and cc.contract_id = sg.contract_id "
                                      "and c.client_id = cc.client_id");
    // With ViewPinCodes the wire_types join is left out altogether; without it, just the wires
    // whose type has can_gen_pincode = 0 remain. The table and its condition must come and go
    // together.
    if (ByWires)
        parts << Columns(QStringLiteral("W"), QStringLiteral("w.wire_id"), QStringLiteral("w.name"), QStringLiteral("w.remark"),
                         QStringLiteral("sg.contract_id"), QStringLiteral("w.service_group_id"), QStringLiteral("w"))
                     + QStringLiteral(" FROM client_wires w, ") + (ViewPinCodes ? QString() : QStringLiteral("wire_types wt, "))
                     + QStringLiteral("service_groups sg, client_contracts cc, clients c WHERE ")
                     + DateColumnRange(QStringLiteral("w.") + column)
                     + (ViewPinCodes ? QString() : QStringLiteral(" and wt.wire_type = w.wire_type and wt.can_gen_pincode = 0"))
                     + QStringLiteral(" and sg.service_group_id = w.service_group_id and cc.contract_id = sg.contract_id "
                                      "and c.client_id = cc.client_id");
    // Returning before the binds are added leaves Binds untouched when there is no statement to
    // use them.
    if (parts.isEmpty())
        return QString();
    Binds->Add(ftuDateTime, QStringLiteral("date_fr"), btIn)->SetAsDatetime(QDateTimeToDateTime(DateFr.startOfDay()));
    Binds->Add(ftuDateTime, QStringLiteral("date_to"), btIn)
        ->SetAsDatetime(QDateTimeToDateTime(DateTo.addDays(1).startOfDay()));
    if (RowLimit <= 0)
        return parts.join(QStringLiteral("\nUNION\n"));
    // The union is wrapped as q so that the limit counts the rows of all kinds together, after
    // UNION has dropped duplicates. There is no ordering, so which rows remain is up to the
    // server.
    return QStringLiteral("SELECT * FROM (") + parts.join(QStringLiteral("\nUNION\n")) + QStringLiteral(") q LIMIT ")
           + QString::number(RowLimit);
}
