// The HTML client card's reads (see the header).
#include "clientcard/data/client_info_routines.h"

#include "clientcard/data/client_object_hooks.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "ground/exceptions.h"
#include "session/session.h"

#include <QStringList>

namespace {

// Binds the id under the single name client_id, so a statement may name :client_id several times
// and still needs one bind, as the three uses in Notes do. SelectForClient, ReadRows, ClientExists
// and SetAddress all bind through here, so renaming the bind means changing the text of their
// statements too.
void BindClient(TbuBindVariables &Binds, qint64 ClientID)
{
    Binds.Add(QStringLiteral("client_id"), QVariant::fromValue<qlonglong>(ClientID));
}

// Hands back the open record set, owned by the caller, who has to test Eof and IsNull before
// reading fields. The text must name :client_id, since the bind is always passed; statements
// without it go through ReadRows or call Select directly.
std::unique_ptr<TbuDBRecords> SelectForClient(const QString &Sql, qint64 ClientID)
{
    TbuBindVariables binds;
    BindClient(binds, ClientID);
    return CurrentDBConnection()->Select(Sql, {}, &binds);
}

// Every row of a select as field -> value; the client is bound when the text names it.
QList<TClientInfoRoutines::TRow> ReadRows(const QString &Sql, qint64 ClientID)
{
    TbuBindVariables binds;
    BindClient(binds, ClientID);
    // The bind is passed only if the text contains :client_id, which lets ParamCategories share
    // this reader: its id of 0 is then ignored and reaches no condition.
    std::unique_ptr<TbuDBRecords> rows =
        CurrentDBConnection()->Select(Sql, {}, Sql.contains(QLatin1String(":client_id")) ? &binds : nullptr);
    QList<TClientInfoRoutines::TRow> list;
    const int n = rows->FieldCount();
    QStringList names;
    // Keys are lower-cased once per select, so rows are looked up by lower-case names whatever
    // case the driver reports. Two columns with the same name would share a key and the later one
    // would win, which is why joined columns carry aliases such as type_name or param_name.
    for (int i = 0; i < n; ++i)
        names << rows->GetFieldName(i).toLower();
    for (; !rows->Eof(); rows->Next()) {
        TClientInfoRoutines::TRow r;
        for (int i = 0; i < n; ++i)
        {
            // A null field is still inserted, as an invalid QVariant under its name, so each row
            // holds the same set of keys and a null differs from a column that was not selected.
            QVariant v = rows->IsNull(i) ? QVariant() : rows->GetAsVariant(i);
            // Fractions of numeric columns are amounts: read exactly, not through a double.
            if (v.typeId() == QMetaType::Double && rows->GetFieldType(i) == dftFloat) {
                // The conversion throws before v is assigned, so on failure v keeps the double
                // read above and the row is still added. Other exception types are not caught and
                // end the whole read.
                try {
                    v = QVariant::fromValue(rows->GetAsCurrency(i));
                } catch (const EConvertError &) {
                    // Beyond any amount: a quantity, shown as it came.
                }
            }
            r.insert(names.at(i), v);
        }
        list.append(r);
    }
    return list;
}

} // namespace

// An unknown client gives an empty list, not a row with a null, so callers must check the size
// before taking the first row. StoredAddress reads the same column and takes 1 as true.
QList<TClientInfoRoutines::TRow> TClientInfoRoutines::ClientKind(qint64 ClientID)
{
    return ReadRows(QStringLiteral("select physical from clients where client_id = :client_id"), ClientID);
}

// The same list for any client. The left join keeps a category whose type has no row in
// category_types, with type_name null.
QList<TClientInfoRoutines::TRow> TClientInfoRoutines::ParamCategories()
{
    return ReadRows(
        QStringLiteral("select pc.param_category_id, pc.par_category_id, pc.category_type, pc.code, ct.name type_name "
                       "from parameter_categories pc left join category_types ct on ct.category_type = pc.category_type "
                       "order by pc.param_category_id"),
        0);
}

// Returns parameter types, not just the ones the client has filled in. The client is filtered
// inside the subselect, before the left join, so a type without a value stays in the list with
// display_value null; moving that condition to an outer where would drop such types. def_value and
// display_value pass through the same formatter and can be compared or swapped as text.
QList<TClientInfoRoutines::TRow> TClientInfoRoutines::ParamTypes(qint64 ClientID)
{
    return ReadRows(
        QStringLiteral("select pt.param_code, pt.param_category_id, pt.name, bvx_fmt.param(pt.param_code, pt.def_value) def_value, "
                       "v.display_value from parameter_types pt left join (select p.param_code, "
                       "bvx_fmt.param(p.param_code, p.value) display_value from client_params p where p.client_id = :client_id) v "
                       "on v.param_code = pt.param_code order by pt.param_category_id, pt.position nulls last, pt.name, pt.param_code"),
        ClientID);
}

// Two sources in one list: rows with person_id 0 are the client's own contacts, the others belong
// to contact persons. Column names come from the first select, so a person's own position arrives
// as stuff, while position is the parameter type's sort number. A person without contacts still
// gives one row, with param_code null. The order by uses column numbers (name, person_id,
// position, param_code), which keeps one person's rows together; adding or moving a column in
// either select means changing both selects and these numbers.
QList<TClientInfoRoutines::TRow> TClientInfoRoutines::Contacts(qint64 ClientID)
{
    return ReadRows(
        QStringLiteral("select 0::bigint person_id, ''::varchar name, null::varchar department, null::varchar stuff, "
                       "null::varchar duty, null::varchar remark, c.param_code, pt.name param_name, "
                       "pt.value_type, pt.position, bvx_fmt.param(c.param_code, c.value) display_value "
                       "from client_contacts c left join parameter_types pt on pt.param_code = c.param_code "
                       "where c.client_id = :client_id "
                       "union all select cp.person_id, concat_ws(' ', cp.last_name, cp.first_name, cp.sec_name), cp.department, "
                       "cp.position, cp.duty, cp.remark, "
                       "pc.param_code, pt.name, pt.value_type, pt.position, bvx_fmt.param(pc.param_code, pc.value) "
                       "from contact_persons cp left join person_contacts pc on pc.person_id = cp.person_id "
                       "left join parameter_types pt on pt.param_code = pc.param_code where cp.client_id = :client_id "
                       "order by 2, 1, 10 nulls first, 7"),
        ClientID);
}

// Formatted text for display only. StoredAddress returns the column as it is stored, and that is
// the form SetAddress writes back.
QList<TClientInfoRoutines::TRow> TClientInfoRoutines::Addresses(qint64 ClientID)
{
    return ReadRows(
        // An address id is printed as its address, as the client's card editor shows it.
        QStringLiteral("select bvx_fmt.address(legal_address_str, null, 0, 1, 1) legal_address_str, "
                       "bvx_fmt.address(postal_address_str, null, 0, 1, 1) postal_address_str, "
                       "bvx_fmt.address(delivery_address_str, null, 0, 1, 1) delivery_address_str "
                       "from clients where client_id = :client_id"),
        ClientID);
}

// concat_ws skips null parts, so a contract without a manager gets an empty manager_name rather
// than null. The contract id breaks ties between equal begin dates and keeps the order stable;
// Debts sorts the same way.
QList<TClientInfoRoutines::TRow> TClientInfoRoutines::Contracts(qint64 ClientID)
{
    return ReadRows(QStringLiteral("select cc.contract_id, cc.ident, cc.begin_dt, cc.end_dt, "
                       "concat_ws(' ', p.last_name, p.first_name, p.sec_name) manager_name "
                       "from client_contracts cc left join personal p on p.personal_id = cc.manager_id "
                       "where cc.client_id = :client_id order by cc.begin_dt, cc.contract_id"),
        ClientID);
}

// par_sg_path comes from par_service_group_id, while the id returned is
// inner_par_service_group_id, a separate column. The path is null when the group has no such
// parent, and also when either part of the concatenation is null.
QList<TClientInfoRoutines::TRow> TClientInfoRoutines::ServiceGroups(qint64 ClientID)
{
    return ReadRows(
        QStringLiteral("select sg.service_group_id, sg.contract_id, sg.inner_par_service_group_id, sg.name, "
                       "bvx_client_fmt.srv_gr_params(sg.service_group_id) srv_gr_params, "
                       "(select bvx_client_fmt.contract_name(p.contract_id) || ' / ' || p.name from service_groups p "
                       "where p.service_group_id = sg.par_service_group_id) par_sg_path "
                       "from client_contracts cc join service_groups sg on sg.contract_id = cc.contract_id "
                       "where cc.client_id = :client_id order by sg.service_group_id"),
        ClientID);
}

QList<TClientInfoRoutines::TRow> TClientInfoRoutines::Services(qint64 ClientID)
{
    // The plan by the kind of plan the service takes (its group or its package's), and the
    // monthly price at the work date, as the month's charges take them; none without them.
    QString plan = ClientObjectHooks().ServicePlan;
    if (plan.isEmpty())
        plan = u"(select null::varchar plan_name, null::bigint plan_group_id, null::numeric unit_price)"_qs;
    return ReadRows(
        QStringLiteral("select s.service_id, s.service_group_id, cp.plan_name, "
                       "coalesce(s.table_id, cp.plan_group_id, 0) table_id, st.accounting_type, st.name service_type_name, "
                       "s.begin_dt, s.end_dt, coalesce(s.qty, 1) s_qty, cp.unit_price s_price, "
                       "coalesce(s.qty, 1) * cp.unit_price s_cost, s.currency, s.remark, "
                       "(s.is_active = 1 and bvx_period_holds(s.begin_dt, s.end_dt, bvx_session.work_date())) now_active "
                       "from client_contracts cc join service_groups sg on sg.contract_id = cc.contract_id "
                       "join services s on s.service_group_id = sg.service_group_id "
                       "left join service_types st on st.service_type_id = s.service_type_id "
                       "left join lateral %1 cp on true "
                       "where cc.client_id = :client_id order by s.service_id")
            .arg(plan),
        ClientID);
}

// The parent is found through client_wires_deps, so a wire with two parents comes back as two rows
// with the same wire_id, differing in wire_parent_name. For a wire whose state has no row,
// now_active is never true, only null or false.
QList<TClientInfoRoutines::TRow> TClientInfoRoutines::Wires(qint64 ClientID)
{
    return ReadRows(
        QStringLiteral("select cw.wire_id, cw.service_group_id, src.name source_name, wt.name wire_type_name, cw.name, "
                       "cw.begin_dt, cw.end_dt, cw.wire_qty, wts.name state, cw.remark, cwp.name wire_parent_name, "
                       "(wts.is_enable = 1 and bvx_period_holds(cw.begin_dt, cw.end_dt, bvx_session.work_date())) now_active "
                       "from client_contracts cc join service_groups sg on sg.contract_id = cc.contract_id "
                       "join client_wires cw on cw.service_group_id = sg.service_group_id "
                       "left join sources src on src.source_id = cw.source_id "
                       "left join wire_types wt on wt.wire_type = cw.wire_type "
                       "left join wire_type_states wts on wts.state_id = cw.state_id "
                       "left join client_wires_deps cwd on cwd.wire_id = cw.wire_id "
                       "left join client_wires cwp on cwp.wire_id = cwd.par_wire_id "
                       "where cc.client_id = :client_id order by cw.wire_id"),
        ClientID);
}

// Here the manager's name is joined with ||, so it is null when there is no manager or no last
// name; a missing first or middle name only drops its own part and the space before it.
std::unique_ptr<TbuDBRecords> TClientInfoRoutines::ClientHeader(qint64 ClientID)
{
    return SelectForClient(
        QStringLiteral("select c.code, c.name, c.client_type_id, ct.name client_type, c.manager_id, "
                       "p.last_name || coalesce(' ' || p.first_name, '') || coalesce(' ' || p.sec_name, '') manager_name, "
                       "c.remark, c.export_code, bvx_client_fmt.client_group_names_by_client(c.client_id) group_names "
                       "from clients c left join client_types ct on ct.client_type_id = c.client_type_id "
                       "left join personal p on p.personal_id = c.manager_id where c.client_id = :client_id"),
        ClientID);
}

// This Select overload returns the single value itself, not a record set. A count of 0 means the
// cc_debt_status parameter type is not defined in this database.
QVariant TClientInfoRoutines::DebtStatusCount()
{
    return CurrentDBConnection()->Select(
        QStringLiteral("select count(*) from parameter_types where param_code = 'cc_debt_status'"), QVariantList());
}

// The formatted parameters are computed in the inner select so that the outer where can test them
// by name; a contract with all five null is left out. A missing date leaves its side of the period
// blank: a contract begun on 01.02.2024 with no end shows as "01.02.2024-".
std::unique_ptr<TbuDBRecords> TClientInfoRoutines::Debts(qint64 ClientID)
{
    return SelectForClient(
        QStringLiteral("select * from (select cc.ident, coalesce(to_char(cc.begin_dt, 'DD.MM.YYYY'), '') || '-' || "
                       "coalesce(to_char(cc.end_dt, 'DD.MM.YYYY'), '') period, "
                       "bvx_client_fmt.contract_param(cc.contract_id, 'cc_debt_sent_dt') cc_debt_sent_dt, "
                       "bvx_client_fmt.contract_param(cc.contract_id, 'cc_debt_received_dt') cc_debt_received_dt, "
                       "bvx_client_fmt.contract_param(cc.contract_id, 'cc_debt_pay_dt') cc_debt_pay_dt, "
                       "bvx_client_fmt.contract_param(cc.contract_id, 'cc_debt_status') cc_debt_status, "
                       "bvx_client_fmt.contract_param(cc.contract_id, 'cc_debt_remark') cc_debt_remark "
                       "from client_contracts cc where cc.client_id = :client_id order by cc.begin_dt, cc.contract_id) d "
                       "where coalesce(cc_debt_sent_dt, cc_debt_received_dt, cc_debt_pay_dt, cc_debt_status, "
                       "cc_debt_remark) is not null"),
        ClientID);
}

// Collects notes attached to the client, its contact persons and its contracts. The else branch of
// objname can assume a contract only because the where lets through just these three link names; a
// fourth one needs its own branch in the case as well.
std::unique_ptr<TbuDBRecords> TClientInfoRoutines::Notes(qint64 ClientID)
{
    return SelectForClient(
        QStringLiteral("select n.note_id, n.body, n.create_dt, nc.name note_category, n.is_public, "
                       "case n.link_name when 'CLIENTS' then 'Клиент' "
                       "when 'CONTACT_PERSONS' then (select cp.last_name || coalesce(' ' || cp.first_name, '') "
                       "from contact_persons cp where cp.person_id = n.link_id) "
                       "else (select 'Договор ' || cc.ident from client_contracts cc where cc.contract_id = n.link_id) end objname "
                       "from notes n left join note_categories nc on nc.note_category_id = n.note_category_id "
                       "where (n.link_name = 'CLIENTS' and n.link_id = :client_id) "
                       "or (n.link_name = 'CONTACT_PERSONS' and n.link_id in (select person_id from contact_persons "
                       "where client_id = :client_id)) "
                       "or (n.link_name = 'CLIENT_CONTRACTS' and n.link_id in (select contract_id from client_contracts "
                       "where client_id = :client_id)) "
                       "order by n.create_dt, n.note_id"),
        ClientID);
}

// Climbs prev_client_id to the client that has none, then walks down from it through all
// successors, so the result is the whole tree including the client itself. If 2 and 4 follow 1,
// and 3 follows 2, asking for 3 climbs 3, 2, 1 and returns 1, 2, 3 and 4. The cycle clauses stop
// the recursion on looped links; a loop has no starting client, so it gives no rows.
std::unique_ptr<TbuDBRecords> TClientInfoRoutines::LinkedClients(qint64 ClientID)
{
    return SelectForClient(
        QStringLiteral("with recursive up (client_id, prev_client_id) as ("
                       "select c.client_id, c.prev_client_id from clients c where c.client_id = :client_id "
                       "union all select p.client_id, p.prev_client_id from clients p join up on p.client_id = up.prev_client_id"
                       ") cycle client_id set up_cycle using up_path, "
                       "down (client_id) as (select client_id from up where prev_client_id is null and not up_cycle "
                       "union all select ch.client_id from clients ch join down on ch.prev_client_id = down.client_id"
                       ") cycle client_id set down_cycle using down_path "
                       "select c.name, c.client_id, c.prev_client_id, c.begin_dt, c.end_dt from clients c "
                       "where c.client_id in (select client_id from down) order by c.begin_dt, c.client_id"),
        ClientID);
}

// The statement has no binds, and the typed null pointer selects the Select overload that takes
// them by pointer. Rows with the highest is_default come first.
std::unique_ptr<TbuDBRecords> TClientInfoRoutines::CompanyHeads()
{
    return CurrentDBConnection()->Select(
        QStringLiteral("select ceo_name, is_default from company_info order by is_default desc, company_info_id"), {},
        static_cast<TbuBindVariables *>(nullptr));
}

// count(*) gives one row even when nothing matches, so an unknown id reads as 0 and the answer is
// false.
bool TClientInfoRoutines::ClientExists(qint64 ClientID)
{
    TbuBindVariables binds;
    BindClient(binds, ClientID);
    return CurrentDBConnection()
               ->Select(QStringLiteral("select count(*) from clients where client_id = :client_id"), &binds)
               .toLongLong()
           > 0;
}

namespace {
// Only these columns are ever named in the statements: the name is never caller text.
QString AddressColumn(const QString &Column)
{
    // The match is exact and case-sensitive. Each name must end in _str, because SetAddress
    // derives the name of the formatted column from it; a new address column needs its _fmt
    // partner in clients.
    static const QStringList known = {QStringLiteral("legal_address_str"), QStringLiteral("postal_address_str"),
                                      QStringLiteral("delivery_address_str")};
    if (!known.contains(Column))
        throw EbvxException(QStringLiteral("Неизвестное поле адреса: %1").arg(Column));
    return Column;
}
} // namespace

// Returns a null string both for an unknown client and for an address that is not set, so the
// result alone can't tell them apart; ClientExists can. Physical is written in either case and is
// true only when the column holds 1. An unknown column throws before anything is read, leaving
// Physical untouched.
QString TClientInfoRoutines::StoredAddress(qint64 ClientID, const QString &Column, bool &Physical)
{
    const QString col = AddressColumn(Column);
    std::unique_ptr<TbuDBRecords> r =
        SelectForClient(QStringLiteral("select %1, physical from clients where client_id = :client_id").arg(col), ClientID);
    Physical = false;
    if (r->Eof())
        return QString();
    Physical = !r->IsNull(1) && r->GetAsInteger(1) == 1;
    return r->IsNull(0) ? QString() : r->GetAsWString(0);
}

// Writes the stored text and its formatted copy in one update, so the two can't drift apart.
// Returns false when no row has this id, and throws on an unknown column before touching the
// database.
bool TClientInfoRoutines::SetAddress(qint64 ClientID, const QString &Column, const QString &Value)
{
    const QString col = AddressColumn(Column);
    QString fmt = col;
    // For example, legal_address_str gives legal_address_fmt. The result needs no check of its
    // own, since col has already passed AddressColumn.
    fmt.replace(QStringLiteral("_str"), QStringLiteral("_fmt"));
    TbuBindVariables binds;
    BindClient(binds, ClientID);
    // An empty text is bound as null: clearing the address.
    binds.Add(QStringLiteral("value"), QVariant(Value));
    const int n = CurrentDBConnection()->Execute(
        QStringLiteral("update clients set %1 = :value, %2 = bvx_fmt.address(:value) where client_id = :client_id").arg(col, fmt),
        TbuDBQueryOptions(qoAutoCommit), &binds);
    return n > 0;
}
