// The go-to queries of the client list, one per kind.
#include "clientcard/data/goto_object.h"

#include "clientcard/data/client_object_hooks.h"

#include "base/bind_variables.h"
#include "containers/search_masks.h"

#include <QRegularExpression>

namespace {

// Turns a go-to request into SQL that finds the object together with its client. DecodeGoToRec
// translates the textual request into a kind, a key kind and flags; BuildGoToQuery then binds the
// key, collects the filters and puts together one or more selects for that kind. The expressions
// compared with the key come from KindKeys through GoToKeyColumn, and their table aliases must
// match the FROM lists written in BuildGoToQuery. GoToLocalPattern and GoToLocalMatch do a
// comparable wildcard match in memory, without the database.
QString FullName(const QString &A)
{
    return A + QStringLiteral(".last_name||' '||") + A + QStringLiteral(".first_name||' '||") + A + QStringLiteral(".sec_name");
}

// A parameter's value: addresses formatted, other values as stored.
QString ParamValue(const QString &A)
{
    return QStringLiteral("(case when pt.value_type = 'A' then bvx_fmt.address(") + A + QStringLiteral(".value) else ") + A
           + QStringLiteral(".value end)");
}

// The three expressions a key can be compared with, one for each key kind. They point at string
// literals, so copying the struct is cheap and the pointers stay valid. NumericId tells that Id is
// a number column, which allows an exact comparison instead of a text pattern.
struct TKeys
{
    const char *Id, *Code, *Name;
    bool NumericId;
};

// Per kind, per select of the kind: the key expressions.
TKeys KindKeys(TbvxSearchFlags Kind, int Select)
{
    // Select tells apart the selects of a kind that has several: addresses use 0 to 2, contracts
    // and contacts 0 and 1, and the other kinds ignore it. An alias may mean different tables in
    // different kinds: cc is client_contracts for a contract but client_contacts for a contact,
    // and cp is contact_persons for a person but client_params for a parameter.
    switch (Kind) {
    case sfClient: return {"c.client_id", "c.code", "c.name", true};
    case sfExportCode: return {"c.client_id", "c.export_code", "c.export_code", true};
    case sfAddress:
        switch (Select) {
        // A directory address (its row's id) is shown and found by its text, as the card shows it.
        case 1: return {"c.client_id", "c.postal_address_str", "bvx_fmt.address(c.postal_address_str, null, 0, 1, 1)", true};
        case 2: return {"c.client_id", "c.delivery_address_str", "bvx_fmt.address(c.delivery_address_str, null, 0, 1, 1)", true};
        default: return {"c.client_id", "c.legal_address_str", "bvx_fmt.address(c.legal_address_str, null, 0, 1, 1)", true};
        }
    case sfClientManager:
        return {"c.client_id", "p.user_login", "p.last_name||' '||p.first_name||' '||p.sec_name", true};
    case sfContract:
        // Select 0 searches the contract itself, select 1 the person attached to it. Manager and
        // economist share select 1 because both are joined under the alias p.
        if (Select == 0)
            return {"cc.contract_id", "cc.export_code", "cc.ident", true};
        return {"cc.contract_id", "p.user_login", "p.last_name||' '||p.first_name||' '||p.sec_name", true};
    case sfServiceGroup: return {"sg.service_group_id", "sg.name", "sg.name", true};
    case sfSrvGroupParam:
        return {"sgp.param_code", "sgp.param_code",
                "(case when pt.value_type = 'A' then bvx_fmt.address(sgp.value) else sgp.value end)", false};
    case sfPerson: return {"cp.person_id", "cp.last_name", "cp.last_name||' '||cp.first_name||' '||cp.sec_name", true};
    case sfContact:
        if (Select == 0)
            return {"cc.param_code", "cc.param_code",
                    "(case when pt.value_type = 'A' then bvx_fmt.address(cc.value) else cc.value end)", false};
        return {"pc.param_code", "pc.param_code",
                "(case when pt.value_type = 'A' then bvx_fmt.address(pc.value) else pc.value end)", false};
    case sfParam:
        return {"cp.param_code", "cp.param_code",
                "(case when pt.value_type = 'A' then bvx_fmt.address(cp.value) else cp.value end)", false};
    case sfAccount: return {"a.account_id", "a.remark", "a.name", true};
    case sfBill: return {"b.bill_id", "b.bill_base", "b.bill_number", true};
    case sfWire: return {"w.wire_id", "w.remark", "w.name", true};
    case sfWireParam:
        return {"cwp.param_code", "cwp.param_code",
                "(case when pt.value_type = 'A' then bvx_fmt.address(cwp.value) else cwp.value end)", false};
    case sfComplaint: return {"a.complaint_id", "a.complaint_id", "a.complaint_id", true};
    case sfWWWUser: return {"wu.login", "wu.login", "wu.login", false};
    }
    // Reached just for a kind value outside the cases above; the empty expressions give no usable
    // condition.
    return {"", "", "", false};
}

} // namespace

// Numeric may be null when the caller needs the expression alone. It becomes true just for an
// identifier key over a number column: a contract by id gives true, a contract by code or a
// parameter by id gives false. A key kind that is neither id nor code, oisNone included, gets the
// name expression.
QString GoToKeyColumn(TbvxSearchFlags Kind, TbvxObjectIdSpec Spec, int Select, bool *Numeric)
{
    const TKeys k = KindKeys(Kind, Select);
    // The complaint's number is its key whatever the key kind says.
    const bool numeric = (Spec == oisId || Kind == sfComplaint) && k.NumericId;
    if (Numeric)
        *Numeric = numeric && Spec == oisId;
    return QString::fromUtf8(Spec == oisId ? k.Id : Spec == oisCode ? k.Code : k.Name);
}

// Returns false for an unknown object code or an unknown key letter. In the first case Out is left
// as it was; in the second it has already been reset and given its kind, so a caller must not use
// Out after a false result.
bool DecodeGoToRec(const TGoToRec &Rec, TGoToObjRec &Out)
{
    TbvxSearchFlags kind;
    if (!SearchKindByObjCode(Rec.Obj, kind))
        return false;
    // Starting from a fresh record keeps flags of an earlier request from surviving, since the
    // code below just adds flags.
    Out = TGoToObjRec();
    Out.Obj = kind;
    if (Rec.Spec.isEmpty())
        Out.Spec = oisName;
    else if (Rec.Spec == QLatin1String("i"))
        Out.Spec = oisId;
    else if (Rec.Spec == QLatin1String("c"))
        Out.Spec = oisCode;
    else if (Rec.Spec == QLatin1String("n"))
        Out.Spec = oisName;
    else
        return false;
    Out.Id = Rec.Id;
    if (!Rec.Flags.isEmpty()) {
        // The added comma lets the last flag be found like the others: "s,r" becomes "s,r,", which
        // contains both "s," and "r,".
        const QString f = Rec.Flags + u',';
        if (f.contains(QLatin1String("s,")) || Out.Spec != oisName)
            Out.flags |= gtfStrict;
        if (f.contains(QLatin1String("r,")))
            Out.flags |= gtfReselect;
        if (f.contains(QLatin1String("d,")))
            Out.flags |= gtfDblClick;
    }
    return true;
}

// Prepares the text for GoToLocalMatch. Runs of asterisks shrink to one, and a non-strict text
// without wildcards is searched anywhere: "ab" becomes "*AB*", while "a**b" becomes "A*B" and
// stays bound to both ends. A strict "ab" becomes "AB" and matches just that whole text, ignoring
// case.
QString GoToLocalPattern(const QString &Id, bool Strict)
{
    QString p = Id;
    p.replace(QRegularExpression(QStringLiteral("\\*+")), QStringLiteral("*"));
    if (!Strict && !p.contains(u'*') && !p.contains(u'?'))
        p = u'*' + p + u'*';
    return p.toUpper();
}

// Expects a pattern already in upper case, as GoToLocalPattern returns it, because just Text is
// raised here.
bool GoToLocalMatch(const QString &Pattern, const QString &Text)
{
    QString re;
    // The wildcards become their regular expression forms and every other character is escaped, so
    // a dot or bracket in the pattern stands for itself: "A.B*" becomes "A\.B.*".
    for (QChar ch : Pattern)
        re += ch == u'*' ? QStringLiteral(".*") : ch == u'?' ? QStringLiteral(".") : QRegularExpression::escape(QString(ch));
    // Anchoring makes the pattern cover the whole text, so a search inside it needs explicit
    // asterisks. The option lets a wildcard run across line breaks too.
    const QRegularExpression rx(QRegularExpression::anchoredPattern(re), QRegularExpression::DotMatchesEverythingOption);
    return rx.match(Text.toUpper()).hasMatch();
}

// Returns false for an empty key, for a numeric identifier that doesn't parse, and for a kind that
// yields no select. Out should come in fresh: TempQuery is written just for clients, and the binds
// are added to whatever Out.Binds holds. On a false result Out may already be partly filled.
bool BuildGoToQuery(const TGoToObjRec &Rec, const TSearchEnvironment &Env, const TGoToFilters &Filters, TGoToQuery &Out)
{
    const QString id = Rec.Id.trimmed();
    if (id.isEmpty())
        return false;
    // The helper is the one inside Out, so the key and whatever the filters bind travel to the
    // caller together with the query text.
    TSearchHelper &h = Out.Binds;
    h.Env = Env;
    TbuBindVariables *binds = h.BindVariables();
    // The key: a number for a numeric identifier, else a pattern over the text of the key.
    bool numeric = false;
    // Asking for select 0 is enough, because in each kind with several selects the identifier is
    // numeric in all of them or in none. One bind therefore serves every select.
    GoToKeyColumn(Rec.Obj, Rec.Spec, 0, &numeric);
    if (numeric) {
        bool ok = false;
        const qint64 n = id.toLongLong(&ok);
        // Text such as "12a" can't be compared with a number column, so the request ends without a
        // query.
        if (!ok)
            return false;
        binds->Add(QStringLiteral("goto_id"), QVariant::fromValue<qlonglong>(n));
    } else {
        // QChar(1) must agree with the "escape chr(1)" written in cond below; changing one without
        // the other would break the search for literal wildcard characters.
        QString pattern = PrepareLikeMask(id, true, Rec.flags.testFlag(gtfStrict), u'\\', QChar(1));
        if (pattern.isEmpty())
            pattern = QStringLiteral("%");
        binds->Add(QStringLiteral("goto_key"), pattern);
    }
    // Builds the key condition for one select of the kind. It has to use the same form, number or
    // pattern, that was bound above, because just one of goto_id and goto_key exists. The text
    // form raises the column to upper case, so case doesn't matter on the database side.
    const auto cond = [&](int Select) {
        const QString col = GoToKeyColumn(Rec.Obj, Rec.Spec, Select);
        return numeric ? u'(' + col + QStringLiteral(" = :goto_id)")
                       : QStringLiteral("(upper((") + col + QStringLiteral(")::text) like :goto_key escape chr(1))");
    };
    // These calls leave their SQL fragments in h, which the lines below read. They must run before
    // filters is put together and before the first use of GroupFilterFrom.
    h.MakeFilterByGroupsDef(Filters.ClientGroupId, Filters.GroupFilterItem);
    h.MakeFilterByCompany(Filters.CompanyInfoId, Filters.CompanyVisible);
    h.MakeFilterByClientState(Filters.ClientStateId, Filters.ClientStateVisible);
    h.MakeFilterByClientType(Filters.ClientTypeId, Filters.ClientTypeVisible);
    h.MakeFilterByKnownBuilding(Filters.KnownBuildingId, Filters.KnownBuildingVisible);
    // The custom filter does not restrict a go-to.
    const QString filters = h.GroupFilterWhere + h.CompanyFilterWhere + h.ClientStateFilterWhere + h.ClientTypeFilterWhere
                            + h.KnownBuildingFilterWhere;
    QStringList parts;
    // Adds one parenthesised select with the filters applied. The parentheses keep a limit inside
    // its own select when several are joined by UNION. Every From has to contain clients as c, and
    // Where must not be empty, since the filter fragments follow it directly.
    const auto add = [&](const TSearchColumns &Cols, const QString &From, const QString &Where, bool Limit = false) {
        parts << u'(' + Cols.Select() + QStringLiteral(" FROM ") + From + h.GroupFilterFrom + QStringLiteral(" WHERE ") + Where
                     + u' ' + filters + (Limit ? QStringLiteral(" limit 999") : QString()) + u')';
    };
    // The two pin strings belong together: the first brings in wire_types as wt, the second uses
    // it. With ViewPinCodes both are empty and wires of every type are found.
    const QString pinFrom = Env.ViewPinCodes ? QString() : QStringLiteral("wire_types wt, ");
    const QString pinWhere = Env.ViewPinCodes ? QString() : QStringLiteral(" and wt.wire_type = w.wire_type and wt.can_gen_pincode = 0");
    // Leads from a wire through its service group and contract to the client. It begins with
    // "and", so it must follow another condition.
    const QString wireJoins = QStringLiteral(" and sg.service_group_id = w.service_group_id and cc.contract_id = sg.contract_id "
                                             "and c.client_id = cc.client_id");
    TSearchColumns cols;
    // Some kinds are identified by a number, others by a parameter code or a login; ids asked for
    // as text give all of them one form.
    cols.IdAsText = true;
    switch (Rec.Obj) {
    // TempQuery must run before Query, which reads clients_temp. It climbs from the matching
    // clients through prev_client_id and stores the chain tops; Query then descends from those
    // tops. If 3 follows 2 and 2 follows 1, a search that finds 3 climbs 3, 2, 1, stores 1 and
    // shows 1, 2, 3 with any other descendants. The CYCLE clauses stop the recursion when clients
    // refer to each other in a circle.
    case sfClient: {
        // The chains around the clients found, the clients found marked.
        Out.TempQuery = QStringLiteral("begin delete from clients_temp; insert into clients_temp (client_id) "
                                       "with recursive up (client_id, prev_client_id) as ((select c.client_id, c.prev_client_id "
                                       "from clients c")
                        + h.GroupFilterFrom + QStringLiteral(" where ") + cond(0) + u' ' + filters
                        + QStringLiteral(") union all select p.client_id, p.prev_client_id from clients p join up on "
                                         "p.client_id = up.prev_client_id) cycle client_id set is_cycle using cycle_path "
                                         "select distinct client_id from up where prev_client_id is null and not is_cycle; end;");
        cols.Tbl = QStringLiteral("C");
        cols.Id = QStringLiteral("c.client_id");
        cols.Name = cols.Code = QStringLiteral("c.code");
        cols.PrevClientId = QStringLiteral("c.prev_client_id");
        // The key condition is repeated here to mark the clients that match it among the relatives
        // shown around them.
        cols.Highlight = QStringLiteral("case when ") + cond(0) + QStringLiteral(" then 1 else 0 end");
        // This select is added directly, not through add: the filters have already restricted the
        // clients found in TempQuery, and applying them again would cut relatives out of the
        // chains.
        parts << QStringLiteral("(WITH RECURSIVE down (client_id) AS (select t.client_id from clients_temp t "
                                "union all select ch.client_id from clients ch join down on ch.prev_client_id = "
                                "down.client_id) CYCLE client_id SET is_cycle USING cycle_path ")
                     + cols.Select() + QStringLiteral(" FROM clients c WHERE c.client_id in (select client_id from down))");
        break;
    }
    case sfExportCode:
        cols.Tbl = QStringLiteral("E");
        cols.Id = QStringLiteral("c.client_id");
        cols.Name = cols.Code = QStringLiteral("c.export_code");
        add(cols, QStringLiteral("clients c"), cond(0));
        break;
    case sfAddress: {
        // The order must follow the Select numbers of KindKeys: 0 legal, 1 postal, 2 delivery. The
        // loop index picks the column shown here and, through cond, the column searched.
        const char *columns[] = {"legal_address_str", "postal_address_str", "delivery_address_str"};
        const char *prefixes[] = {"Р: ", "П: ", "Д: "};
        for (int i = 0; i < 3; ++i) {
            const QString column = QStringLiteral("c.") + QString::fromLatin1(columns[i]);
            cols.Tbl = QStringLiteral("A");
            cols.Id = QStringLiteral("c.client_id");
            cols.Name = u'\'' + QString::fromUtf8(prefixes[i]) + QStringLiteral("'||bvx_fmt.address(") + column + QStringLiteral(", null, 0, 1, 1)");
            cols.Code = column;
            // With a numeric identifier cond is the same for all three selects, so the null test
            // is what keeps out rows for addresses the client doesn't have.
            add(cols, QStringLiteral("clients c"), column + QStringLiteral(" is not null and ") + cond(i));
        }
        break;
    }
    case sfClientManager:
        cols.Tbl = QStringLiteral("M");
        cols.Id = QStringLiteral("c.client_id");
        // The shown name holds just the manager in brackets, with a leading space.
        cols.Name = QStringLiteral("' ('||") + FullName(QStringLiteral("p")) + QStringLiteral("||' - менеджер)'");
        cols.Code = QStringLiteral("p.user_login");
        add(cols, QStringLiteral("personal p, clients c"), cond(0) + QStringLiteral(" and c.manager_id = p.personal_id"));
        break;
    case sfContract: {
        cols.Tbl = QStringLiteral("T");
        cols.Id = QStringLiteral("cc.contract_id");
        cols.ClientId = QStringLiteral("cc.client_id");
        cols.ContractId = QStringLiteral("cc.contract_id");
        cols.BeginDt = QStringLiteral("cc.begin_dt");
        cols.EndDt = QStringLiteral("cc.end_dt");
        cols.Name = QStringLiteral("cc.ident");
        cols.Code = QStringLiteral("cc.export_code");
        // The contract itself comes first; the loop below reuses cols and replaces just Code and
        // Name, so the person selects still return the contract's id and dates.
        add(cols, QStringLiteral("client_contracts cc, clients c"), cond(0) + QStringLiteral(" and c.client_id = cc.client_id"));
        cols.Code = QStringLiteral("p.user_login");
        // The role name serves twice: it picks the caption and forms the join column, so
        // "economist" gives cc.economist_id = p.personal_id. A contract whose manager and
        // economist both match appears once for each, since the captions differ.
        for (const char *role : {"manager", "economist"}) {
            const QString r = QString::fromLatin1(role);
            cols.Name = QStringLiteral("cc.ident||' ('||") + FullName(QStringLiteral("p"))
                        + (r == QLatin1String("manager") ? QStringLiteral("||' - менеджер)'") : QStringLiteral("||' - экономист)'"));
            add(cols, QStringLiteral("personal p, client_contracts cc, clients c"),
                cond(1) + QStringLiteral(" and cc.") + r + QStringLiteral("_id = p.personal_id and c.client_id = cc.client_id"));
        }
        break;
    }
    case sfServiceGroup:
        cols.Tbl = QStringLiteral("S");
        cols.Id = QStringLiteral("sg.service_group_id");
        cols.Name = cols.Code = QStringLiteral("sg.name");
        cols.ClientId = QStringLiteral("cc.client_id");
        cols.ContractId = QStringLiteral("cc.contract_id");
        cols.ServiceGroupId = QStringLiteral("sg.service_group_id");
        cols.BeginDt = QStringLiteral("sg.begin_dt");
        cols.EndDt = QStringLiteral("sg.end_dt");
        add(cols, QStringLiteral("service_groups sg, client_contracts cc, clients c"),
            cond(0) + QStringLiteral(" and cc.contract_id = sg.contract_id and c.client_id = cc.client_id"));
        break;
    case sfSrvGroupParam:
        // Case matters in these letters: "s" is a service group's parameter while "S" is the group
        // itself, and the same holds for pairs such as "W" and "w" or "T" and "t".
        cols.Tbl = QStringLiteral("s");
        cols.Id = QStringLiteral("sgp.param_code");
        cols.Name = QStringLiteral("pt.name||': '||") + ParamValue(QStringLiteral("sgp"));
        cols.Code = QStringLiteral("pt.param_code");
        cols.ContractId = QStringLiteral("cc.contract_id");
        cols.ServiceGroupId = QStringLiteral("sg.service_group_id");
        cols.BeginDt = QStringLiteral("sg.begin_dt");
        cols.EndDt = QStringLiteral("sg.end_dt");
        add(cols, QStringLiteral("parameter_types pt, service_group_params sgp, service_groups sg, client_contracts cc, clients c"),
            cond(0) + QStringLiteral(" and sgp.param_code = pt.param_code and sg.service_group_id = sgp.service_group_id "
                                     "and cc.contract_id = sg.contract_id and c.client_id = cc.client_id"));
        break;
    case sfPerson:
        cols.Tbl = QStringLiteral("N");
        cols.Id = QStringLiteral("cp.person_id");
        cols.Name = FullName(QStringLiteral("cp"));
        cols.Code = QStringLiteral("cp.last_name");
        cols.ClientId = QStringLiteral("cp.client_id");
        add(cols, QStringLiteral("contact_persons cp, clients c"), cond(0) + QStringLiteral(" and c.client_id = cp.client_id"));
        break;
    case sfContact:
        cols.Tbl = QStringLiteral("F");
        cols.Id = QStringLiteral("cc.param_code");
        cols.Name = QStringLiteral("pt.name||': '||") + ParamValue(QStringLiteral("cc"));
        cols.Code = QStringLiteral("cc.param_code");
        cols.ClientId = QStringLiteral("cc.client_id");
        add(cols, QStringLiteral("parameter_types pt, client_contacts cc, clients c"),
            QStringLiteral("cc.param_code = pt.param_code and ") + cond(0) + QStringLiteral(" and c.client_id = cc.client_id"));
        // The second select covers the contacts of the client's persons. Its client comes from
        // contact_persons, because person_contacts is joined through person_id; Id, Name, Code and
        // ClientId must all be switched before add is called again.
        cols.Id = QStringLiteral("pc.param_code");
        cols.Name = QStringLiteral("pt.name||': '||") + ParamValue(QStringLiteral("pc"));
        cols.Code = QStringLiteral("pc.param_code");
        cols.ClientId = QStringLiteral("cp.client_id");
        add(cols, QStringLiteral("parameter_types pt, person_contacts pc, contact_persons cp, clients c"),
            QStringLiteral("pc.param_code = pt.param_code and ") + cond(1)
                + QStringLiteral(" and cp.person_id = pc.person_id and c.client_id = cp.client_id"));
        break;
    case sfParam:
        cols.Tbl = QStringLiteral("R");
        cols.Id = QStringLiteral("cp.param_code");
        cols.Name = ParamValue(QStringLiteral("cp"));
        cols.Code = QStringLiteral("cp.param_code");
        cols.ClientId = QStringLiteral("cp.client_id");
        add(cols, QStringLiteral("parameter_types pt, client_params cp, clients c"),
            QStringLiteral("cp.param_code = pt.param_code and ") + cond(0) + QStringLiteral(" and c.client_id = cp.client_id"));
        break;
    case sfAccount:
        cols.Tbl = QStringLiteral("a");
        cols.Id = QStringLiteral("a.account_id");
        cols.Name = QStringLiteral("a.name");
        cols.Code = QStringLiteral("a.remark");
        // Just accounts of the categories D, S and W can be reached, and the select stops at 999
        // rows, as it does for bills, complaints and web users.
        add(cols, QStringLiteral("accounts a, clients c"),
            QStringLiteral("a.account_cat in ('D', 'S', 'W') and ") + cond(0) + QStringLiteral(" and c.client_id = a.client_id"), true);
        break;
    case sfBill:
        cols.Tbl = QStringLiteral("B");
        cols.Id = QStringLiteral("b.bill_id");
        cols.Name = QStringLiteral("(dt.name||': '||b.bill_base||' ('||b.bill_number||')')");
        cols.Code = QStringLiteral("b.bill_base");
        // The documents' relations are the bills module's; without it there is none to go to.
        if (!ClientObjectHooks().BillRelations.isEmpty())
            add(cols, ClientObjectHooks().BillRelations, ClientObjectHooks().BillJoin + QStringLiteral(" and ") + cond(0),
                true);
        break;
    case sfWire: {
        cols.Tbl = QStringLiteral("W");
        cols.Id = QStringLiteral("w.wire_id");
        cols.Name = QStringLiteral("w.name");
        cols.Code = QStringLiteral("w.remark");
        cols.ClientId = QStringLiteral("cc.client_id");
        cols.ContractId = QStringLiteral("sg.contract_id");
        cols.ServiceGroupId = QStringLiteral("w.service_group_id");
        cols.BeginDt = QStringLiteral("w.begin_dt");
        cols.EndDt = QStringLiteral("w.end_dt");
        add(cols, QStringLiteral("client_wires w, ") + pinFrom + QStringLiteral("service_groups sg, client_contracts cc, clients c"),
            cond(0) + pinWhere + wireJoins);
        QChar searchType;
        QString value;
        // A name search may also hit a wire whose stored range contains the value. The identifier
        // and code searches skip this, and so does a text from which WireRangeSearchValue gets no
        // value.
        if ((Rec.Spec == oisName || Rec.Spec == oisNone) && WireRangeSearchValue(id, searchType, value)) {
            // The typed null keeps the Code column textual, so that this select fits the union
            // with the one before it.
            cols.Code = QStringLiteral("cast(null as varchar)");
            // wire_types is always joined here, because search_type is compared below; adding
            // pinFrom as well would declare the alias wt twice.
            add(cols, QStringLiteral("client_wires_ext cwe, client_wires w, wire_types wt, service_groups sg, client_contracts cc, clients c"),
                value + QStringLiteral(" between cwe.range_from and cwe.range_to and w.wire_id = cwe.wire_id "
                                       "and wt.wire_type = w.wire_type and wt.search_type = '")
                    + searchType + u'\'' + wireJoins);
        }
        break;
    }
    case sfWireParam:
        cols.Tbl = QStringLiteral("w");
        cols.Id = QStringLiteral("cwp.param_code");
        cols.Name = ParamValue(QStringLiteral("cwp"));
        cols.Code = QStringLiteral("cwp.param_code");
        cols.ClientId = QStringLiteral("cc.client_id");
        cols.ContractId = QStringLiteral("sg.contract_id");
        cols.ServiceGroupId = QStringLiteral("w.service_group_id");
        cols.BeginDt = QStringLiteral("w.begin_dt");
        cols.EndDt = QStringLiteral("w.end_dt");
        // A wire parameter's own id is the parameter code, which repeats from wire to wire, so the
        // row carries the wire's id as well.
        cols.WireId = QStringLiteral("w.wire_id");
        add(cols, QStringLiteral("parameter_types pt, client_wire_params cwp, client_wires w, ") + pinFrom
                      + QStringLiteral("service_groups sg, client_contracts cc, clients c"),
            QStringLiteral("cwp.param_code = pt.param_code and ") + cond(0) + QStringLiteral(" and w.wire_id = cwp.wire_id")
                + pinWhere + wireJoins);
        break;
    case sfComplaint:
        cols.Tbl = QStringLiteral("t");
        cols.Id = QStringLiteral("a.complaint_id");
        // The number is cast because Name and Code are text in the other kinds.
        cols.Name = cols.Code = QStringLiteral("a.complaint_id::text");
        add(cols, QStringLiteral("complaints a, clients c"), cond(0) + QStringLiteral(" and c.client_id = a.client_id"), true);
        break;
    // Whatever the key kind, the search goes over the login; fio is just shown. A user may be
    // linked to a client, contract, service group or wire, so the database function works out the
    // client from whichever link is given.
    case sfWWWUser:
        cols.Tbl = QStringLiteral("c");
        cols.Id = QStringLiteral("wu.login");
        cols.Name = QStringLiteral("wu.fio");
        cols.Code = QStringLiteral("cast(null as varchar)");
        cols.ContractId = QStringLiteral("wu.contract_id");
        cols.ServiceGroupId = QStringLiteral("wu.service_group_id");
        cols.WireId = QStringLiteral("wu.wire_id");
        add(cols, QStringLiteral("www_users wu, clients c"),
            cond(0) + QStringLiteral(" and c.client_id = bvx_get.client_by_any_link(wu.client_id, wu.contract_id, "
                                     "wu.service_group_id, null, wu.wire_id)"),
            true);
        break;
    }
    // UNION also removes rows that two selects return alike. The text stays empty for bills when
    // no bill relations are registered, and the caller then gets false.
    Out.Query = parts.join(QStringLiteral("\nUNION\n"));
    return !Out.Query.isEmpty();
}
