// The query builder of the client search.
#include "clientcard/data/client_search.h"

#include "clientcard/data/client_object_hooks.h"

#include "base/ip_text.h"
#include "containers/search_masks.h"

namespace {

// Builds the SQL of the client search out of one sub-query per place searched, joined by UNION
// into rows of one shape. The search text is analysed and the filters are made first, because the
// sub-queries copy them in as they are added; the steps for the permitted kinds then extend the
// query. Along the way the match and the row cap are written as placeholders, and two counters
// record how many kinds and sub-queries took part. PrepareQuery comes last: it adds the remaining
// binds, fills in the placeholders and wraps the union. A client search with the tree also
// produces a block that must run before the query.
const std::array<TSearchKindInfo, SearchKindCount> kKinds = {{
    {sfClient, "c", u'C', "acByClient", "По названию клиента", "by_client"},
    {sfExportCode, "ec", u'E', "acByExportCode", "По коду экспорта клиента", "by_export_code"},
    {sfAddress, "adr", u'A', "acByAddress", "По адресу клиента", "by_address"},
    {sfClientManager, "cm", u'M', "acByClientManager", "По менеджеру клиента", "by_client_manager"},
    {sfContract, "cc", u'T', "acByContract", "По названию договора/менеджеру договора/экономисту договора",
     "by_contract"},
    {sfServiceGroup, "sg", u'S', "acByServiceGroups", "По названию группы услуг", "by_service_groups"},
    {sfSrvGroupParam, "sgp", u's', "acBySrvGroupParams", "По параметрам группы услуг", "by_srv_group_params"},
    {sfPerson, "prs", u'N', "acByPersons", "По контактным лицам", "by_persons"},
    {sfContact, "cnt", u'F', "acByContacts", "По контактам клиента", "by_contacts"},
    {sfParam, "par", u'R', "acByParams", "По параметрам клиента", "by_params"},
    {sfAccount, "a", u'a', "acByAccounts", "По балансовому счёту", "by_accounts"},
    {sfBill, "b", u'B', "acByBills", "По названию платёжного документа", "by_bills"},
    {sfWire, "w", u'W', "acByWires", "По названию ресурса (телефон/линия/транк...)", "by_wires"},
    {sfWireParam, "wp", u'w', "acByWireParams", "По параметрам ресурса", "by_wire_params"},
    {sfComplaint, "cmpl", u't', "acByComplaint", "По номеру контакта (обращения)", "by_complaint"},
    {sfWWWUser, "wwwu", u'c', "acByWWWUser", "По Web-пользователю", "by_www_user"},
}};

// Placeholder for the row cap. The cap depends on the final number of sub-queries, which is
// unknown while they are being added, so PrepareQuery puts the real text in.
const QString kRCR = QStringLiteral("%RCR%");

QString FullName(const QString &Alias)
{
    // Alias p gives p.last_name||' '||p.first_name||' '||p.sec_name. The result has no parentheses
    // of its own, so callers wrap it in upper() or join it with further || parts.
    return Alias + QStringLiteral(".last_name||' '||") + Alias + QStringLiteral(".first_name||' '||") + Alias
           + QStringLiteral(".sec_name");
}

} // namespace

const std::array<TSearchKindInfo, SearchKindCount> &SearchKinds()
{
    return kKinds;
}

const TSearchKindInfo &SearchKindInfo(TbvxSearchFlags Kind)
{
    // The kind's value is the index, so the table's entries must stand in the order of the
    // enumerators. A value outside the table makes at() throw.
    return kKinds.at(size_t(Kind));
}

bool SearchKindByObjCode(const QString &Code, TbvxSearchFlags &Kind)
{
    // The comparison is case-sensitive, and Kind keeps its old value when nothing matches.
    for (const TSearchKindInfo &k : kKinds)
        if (Code == QLatin1String(k.ObjCode)) {
            Kind = k.Kind;
            return true;
        }
    return false;
}

QString SearchRowCodes()
{
    // The letters come in table order, CEAMTSsNFRaBWwtc. Case matters: S is a service group, s a
    // parameter of one.
    QString s;
    for (const TSearchKindInfo &k : kKinds)
        s += k.RowCode;
    return s;
}

bool PhoneLikeSearchText(const QString &Trimmed)
{
    // What an operator types for a number: digits with the usual separators, never a mask.
    int digits = 0;
    // A single foreign character rejects the whole text, so 12%345 is no phone however many digits
    // it has.
    for (QChar ch : Trimmed) {
        if (ch >= u'0' && ch <= u'9')
            ++digits;
        else if (ch != u'+' && ch != u'-' && ch != u'(' && ch != u')' && ch != u' ')
            return false;
    }
    // Separators do not count towards the five: 12-34-5 passes, 12-34 does not.
    return digits >= 5;
}

bool WireRangeSearchValue(const QString &Trimmed, QChar &SearchType, QString &Value)
{
    // Without this an empty text would count as a number, because the loop below would find
    // nothing to object to.
    if (Trimmed.isEmpty())
        return false;
    bool digits = true;
    for (QChar ch : Trimmed)
        if (ch < u'0' || ch > u'9') {
            digits = false;
            break;
        }
    // The digits enter the SQL unquoted as a number, which is why nothing but 0 to 9 may reach
    // this branch. The type D later selects the resource types whose ranges hold plain numbers.
    if (digits) {
        SearchType = u'D';
        Value = Trimmed;
        return true;
    }
    // Only digits and the three dots: the parser alone would take a valid prefix with a tail.
    bool dotted = Trimmed.count(u'.') == 3;
    for (QChar ch : Trimmed)
        if (ch != u'.' && (ch < u'0' || ch > u'9'))
            dotted = false;
    uint32_t address = 0;
    if (dotted && TryStrToIP(Trimmed.toLatin1(), address)) {
        // The address goes into the text re-written from the parsed number, never as typed.
        SearchType = u'I';
        Value = QStringLiteral("ip_to_num('") + IPToStr(address) + QStringLiteral("')");
        return true;
    }
    return false;
}

QString TSearchColumns::Select() const
{
    // The parentheses make the cast cover the whole expression and not just its last operand.
    const QString IdExpr = IdAsText ? QStringLiteral("(") + Id + QStringLiteral(")::text") : Id;
    // UNION matches columns by position, so their order and types must agree across the
    // sub-queries. The group, state, type and app columns are read from the alias c, hence a FROM
    // list used with this must name clients as c.
    return QStringLiteral("SELECT '") + Tbl + QStringLiteral("' tbl, ") + IdExpr + QStringLiteral(" id, ") + Name
           + QStringLiteral(" name, ") + Code + QStringLiteral(" code, ") + ClientName + QStringLiteral(" client_name, ")
           + ClientCode + QStringLiteral(" client_code, ") + ClientId + QStringLiteral(" client_id, ") + ContractId
           + QStringLiteral(" contract_id, ") + ServiceGroupId
           + QStringLiteral(" service_group_id, c.client_group_id cgroup_id, c.state_id cstate_id, "
                            "c.client_type_id ctype_id, ")
           + BeginDt + QStringLiteral(" begin_dt, ") + EndDt + QStringLiteral(" end_dt, ") + WireId
           + QStringLiteral(" wire_id, c.app app, ") + PrevClientId + QStringLiteral(" prev_client_id, ") + Highlight
           + QStringLiteral(" highlight");
}

TSearchHelper::TSearchHelper() : FBindVariables(std::make_unique<TbuBindVariables>()) {}

TSearchHelper::~TSearchHelper() = default;

void TSearchHelper::CheckSearchString(const QString &SearchString, bool DebugEnabled)
{
    // The pattern is only stored here; PrepareQuery binds it as :search.
    Mask = MakeSearchLikePattern(SearchString);
    // Set on every call, so a phone left from an earlier text cannot add phone sub-queries to this
    // one.
    PhoneText = PhoneLikeSearchText(SearchString.trimmed()) ? SearchString.trimmed() : QString();
    SearchByID = 0;
    // In debug mode a trailing dot asks for an id: "123." sets SearchByID to 123. A text such as
    // "12a." does not convert and leaves 0, which WithId reads as no id search. The pattern search
    // is built in either case.
    if (DebugEnabled && SearchString.endsWith(u'.')) {
        bool ok = false;
        const qint64 id = SearchString.left(SearchString.size() - 1).toLongLong(&ok);
        SearchByID = ok ? id : 0;
    }
}

void TSearchHelper::MakeFilterByGroupsDef(qint64 ClientGroupId, int GroupFilterItem)
{
    // Both parts are cleared before the early return, so that dropping the choice also drops the
    // conditions of the previous one.
    GroupFilterFrom.clear();
    GroupFilterWhere.clear();
    if (ClientGroupId <= 0)
        return;
    // Bound only past the return above, because just the conditions below mention
    // :client_group_id.
    FBindVariables->Add(QStringLiteral("client_group_id"), QVariant::fromValue<qlonglong>(ClientGroupId));
    // Item 1 compares the group stored in the client's own row. Item 2 goes through the table of
    // memberships, and any other value accepts either of the two.
    if (GroupFilterItem == 1)
        GroupFilterWhere = QStringLiteral("and c.client_group_id = :client_group_id");
    else if (GroupFilterItem == 2) {
        // The leading comma lets this follow the FROM list of any sub-query. The join to c is made
        // in the WHERE part, so the two texts must always be used together.
        GroupFilterFrom = QStringLiteral(", ") + Env.GroupsBelongsTable + QStringLiteral(" cgb");
        GroupFilterWhere = QStringLiteral("and cgb.client_group_id = :client_group_id and cgb.client_id = c.client_id");
    } else
        GroupFilterWhere = QStringLiteral("and (exists (select 1 from ") + Env.ClientsTable
                           + QStringLiteral(" c1 where c1.client_id = c.client_id and c1.client_group_id = "
                                            ":client_group_id) or exists (select 1 from ")
                           + Env.GroupsBelongsTable
                           + QStringLiteral(" b1 where b1.client_id = c.client_id and b1.client_group_id = "
                                            ":client_group_id))");
    // AllFiltersWhere puts the filters together without separators, so this space parts the
    // condition from the next "and".
    GroupFilterWhere += u' ';
}

void TSearchHelper::MakeFilterByCompany(qint64 CompanyInfoId, bool Visible)
{
    CompanyFilterWhere.clear();
    // A filter that is not visible has no effect even when it still holds a choice, and an id of 0
    // or less means none was made. The bind is added under the same test as the condition that
    // uses it.
    if (CompanyInfoId > 0 && Visible) {
        FBindVariables->Add(QStringLiteral("company_info_id"), QVariant::fromValue<qlonglong>(CompanyInfoId));
        CompanyFilterWhere = QStringLiteral("and c.company_info_id = :company_info_id ");
    }
}

void TSearchHelper::MakeFilterByClientState(qint64 ClientStateId, bool Visible)
{
    // Cleared first, so that a filter reset to no choice leaves nothing from the previous search.
    ClientStateFilterWhere.clear();
    if (ClientStateId > 0 && Visible) {
        FBindVariables->Add(QStringLiteral("client_state_id"), QVariant::fromValue<qlonglong>(ClientStateId));
        ClientStateFilterWhere = QStringLiteral("and c.state_id = :client_state_id ");
    }
}

void TSearchHelper::MakeFilterByClientType(qint64 ClientTypeId, bool Visible)
{
    ClientTypeFilterWhere.clear();
    if (ClientTypeId > 0 && Visible) {
        FBindVariables->Add(QStringLiteral("client_type_id"), QVariant::fromValue<qlonglong>(ClientTypeId));
        // The text starts with "and" and ends with a space, the form AllFiltersWhere relies on.
        ClientTypeFilterWhere = QStringLiteral("and c.client_type_id = :client_type_id ");
    }
}

void TSearchHelper::MakeFilterByKnownBuilding(qint64 KnownBuildingID, bool Visible)
{
    KnownBuildingFilterWhere.clear();
    if (KnownBuildingID > 0 && Visible) {
        FBindVariables->Add(QStringLiteral("known_building_id"), QVariant::fromValue<qlonglong>(KnownBuildingID));
        // The building may be that of the client, of a contract or of a service group: one bound
        // value is compared with the three columns. As an exists test it adds no rows, however
        // many groups lie in that building. The sq_ aliases keep its tables apart from those of
        // the sub-query around it.
        KnownBuildingFilterWhere = QStringLiteral(
            "and exists (select 1 from clients sq_c, client_contracts sq_cc, service_groups sq_sg "
            "where sq_c.client_id = c.client_id and sq_cc.client_id = sq_c.client_id "
            "and sq_sg.contract_id = sq_cc.contract_id "
            "and :known_building_id in (sq_c.known_building_id, sq_cc.known_building_id, sq_sg.known_building_id)) ");
    }
}

void TSearchHelper::MakeFilterByCustomFilter(qint64 CustomFilterID, bool Visible)
{
    CustomFilterWhere.clear();
    // The stored condition is fetched through the environment, and with no function set there the
    // filter is left out.
    if (CustomFilterID <= 0 || !Visible || !Env.CustomFilterCondition)
        return;
    const QString condition = Env.CustomFilterCondition(CustomFilterID);
    // The parentheses hold an "or" inside the stored condition together, as it would otherwise let
    // rows past the conditions before it. A blank condition is skipped, since "and ()" is not
    // valid SQL.
    if (!condition.trimmed().isEmpty())
        CustomFilterWhere = QStringLiteral("and (") + condition + QStringLiteral(")");
}

QString TSearchHelper::AllFiltersWhere() const
{
    // Every part that is present starts with "and", so this text can only follow a condition. The
    // custom filter stands last because it alone ends without a space.
    return GroupFilterWhere + CompanyFilterWhere + ClientStateFilterWhere + ClientTypeFilterWhere
           + KnownBuildingFilterWhere + CustomFilterWhere;
}

QString TSearchHelper::WithId(const QString &Condition, const QString &IdColumn) const
{
    // The condition names :id under the same test by which PrepareQuery binds it. An empty column
    // name means there is no id to compare.
    if (SearchByID <= 0 || IdColumn.isEmpty())
        return Condition;
    // The outer parentheses keep the "or" from swallowing the joins and filters that follow. For
    // c.client_id the result is (condition or c.client_id = :id).
    return u'(' + Condition + QStringLiteral(" or ") + IdColumn + QStringLiteral(" = :id)");
}

// From must name clients as c, and Where must begin with a condition, not with "and". The filters
// and the cap's placeholder are copied in at this moment, so a filter made later does not reach
// sub-queries already added.
void TSearchHelper::AddSubQuery(const TColumns &Cols, const QString &From, const QString &Where)
{
    // Each sub-query stands in parentheses so that its row limit binds to it alone.
    const QString text = u'(' + Cols.Select() + QStringLiteral(" FROM ") + From + GroupFilterFrom
                         + QStringLiteral(" WHERE ") + Where + u' ' + AllFiltersWhere() + kRCR + u')';
    // UNION removes equal rows, so a contact found both by its text and by its phone digits is
    // listed once.
    if (Query.isEmpty())
        Query = text;
    else
        Query += QStringLiteral("\nUNION\n") + text;
    // Counted per sub-query, not per kind, because the row cap is divided among the sub-queries.
    ++RowsCountUsage;
}

QString TSearchHelper::PhoneCondition(const QString &Column) const
{
    // Both sides reduced to the digits of the number without its country or trunk prefix; the
    // typed digits are the stored number's tail, found through the index of the reversed digits.
    const QString stored = QStringLiteral("reverse(bvx_fmt.phone_digits(") + Column + QStringLiteral("))");
    const QString typed = QStringLiteral("reverse(bvx_fmt.phone_digits(:phone))");
    // A prefix search written as a range. Typed 12345 becomes 54321, and a stored 9912345 becomes
    // 5432199, which lies between 54321 and 54321: because the colon is the character right after
    // 9. The operators compare character by character whatever the database's collation, and the
    // rule of the colon depends on that.
    return stored + QStringLiteral(" ~>=~ ") + typed + QStringLiteral(" and ") + stored + QStringLiteral(" ~<~ (") + typed
           + QStringLiteral("||':')");
}

QString TSearchHelper::PinCodeFrom() const
{
    // Ends with a comma so that further relations can follow it. It tests the same flag as
    // PinCodeWhere, and the two must be used together: one brings in wt, the other joins it.
    return Env.ViewPinCodes ? QString() : QStringLiteral("wire_types wt, ");
}

QString TSearchHelper::PinCodeWhere() const
{
    // Without the right to view pin codes, the resources of types that can generate one are left
    // out of the result.
    return Env.ViewPinCodes ? QString() : QStringLiteral(" and wt.wire_type = w.wire_type and wt.can_gen_pincode = 0");
}

void TSearchHelper::CheckByClient(bool NeedTree)
{
    if (!CanAction(sfClient))
        return;
    // Raised once per kind searched, however many sub-queries it adds; PrepareQuery caps the rows
    // only when two kinds or more took part.
    ++ActionCount;
    // The @ after each operand is a placeholder that PrepareQuery turns into the comparison with
    // :search.
    const QString condition = WithId(QStringLiteral("(upper(c.code)@ or upper(c.name)@)"), QStringLiteral("c.client_id"));
    TColumns cols;
    cols.Tbl = QStringLiteral("C");
    cols.Id = QStringLiteral("c.client_id::text");
    cols.Name = QStringLiteral("c.code");
    cols.Code = QStringLiteral("c.code");
    cols.PrevClientId = QStringLiteral("c.prev_client_id");
    // A flat search needs no block. For the tree, the filters and the row cap apply to the
    // matching clients where the upward walk starts, not to the relatives met on the way.
    if (!NeedTree) {
        AddSubQuery(cols, QStringLiteral("clients c"), condition);
        return;
    }
    // The oldest ancestors of the matching clients (the walk stops at a repeat), then every
    // chain below them with the matching clients marked.
    TempQuery = QStringLiteral("begin delete from clients_temp; insert into clients_temp (client_id) "
                               "with recursive up (client_id, prev_client_id) as ((select c.client_id, c.prev_client_id "
                               "from clients c")
                + GroupFilterFrom + QStringLiteral(" where ") + condition + u' ' + AllFiltersWhere() + kRCR
                + QStringLiteral(") union all select p.client_id, p.prev_client_id from clients p join up on "
                                 "p.client_id = up.prev_client_id) cycle client_id set is_cycle using cycle_path "
                                 "select distinct client_id from up where prev_client_id is null and not is_cycle; end;");
    // The condition is repeated here to tell matches from relatives. If client 3 matches and its
    // predecessors are 2 and 1, the walk up ends at 1, the walk down returns 1, 2 and 3, and 3
    // alone gets highlight 1.
    cols.Highlight = QStringLiteral("case when ") + condition + QStringLiteral(" then 1 else 0 end");
    // Starts from the clients the block left in clients_temp, so that block must have run before
    // this. The chains are followed without the filters, so a relative the filters would refuse
    // still appears in its place in the tree.
    const QString text = QStringLiteral("(WITH RECURSIVE down (client_id) AS (select t.client_id from clients_temp t "
                                        "union all select ch.client_id from clients ch join down on ch.prev_client_id = "
                                        "down.client_id) CYCLE client_id SET is_cycle USING cycle_path ")
                         + cols.Select()
                         + QStringLiteral(" FROM clients c WHERE c.client_id in (select client_id from down))");
    // Joined by hand, since AddSubQuery would put the filters and the cap on the relatives too and
    // break the chains.
    Query = Query.isEmpty() ? text : Query + QStringLiteral("\nUNION\n") + text;
    // Still counted, because the block in TempQuery carries the cap's placeholder and takes its
    // share of the rows.
    ++RowsCountUsage;
}

void TSearchHelper::CheckByByExportCode()
{
    if (!CanAction(sfExportCode))
        return;
    ++ActionCount;
    TColumns cols;
    cols.Tbl = QStringLiteral("E");
    cols.Id = QStringLiteral("c.client_id::text");
    cols.Name = QStringLiteral("c.export_code");
    cols.Code = QStringLiteral("c.export_code");
    // A client without an export code never matches, as comparing a null gives no true result. The
    // id search is left to CheckByClient.
    AddSubQuery(cols, QStringLiteral("clients c"), QStringLiteral("upper(c.export_code)@"));
}

void TSearchHelper::CheckByAddress()
{
    if (!CanAction(sfAddress))
        return;
    ++ActionCount;
    // An address stored as the id of its row is searched and shown by that row's text, not by
    // the digits of the id.
    const auto add = [this](const QString &Column, const QString &Prefix) {
        // The row's display name comes first, and the formatted column stands in where the join
        // found no address row. The same expression is shown and searched, so what matches is what
        // the user sees.
        const QString text = QStringLiteral("coalesce(ad.display_name, bvx_fmt.address(c.") + Column + QStringLiteral("))");
        TColumns cols;
        cols.Tbl = QStringLiteral("A");
        cols.Id = QStringLiteral("c.client_id::text");
        // The prefix is a quoted literal put before the address, and it tells which of the three
        // columns was matched.
        cols.Name = u'\'' + Prefix + QStringLiteral("'||") + text;
        cols.Code = QStringLiteral("c.") + Column + QStringLiteral("::text");
        // The left join keeps clients whose address is plain text and points to no row.
        AddSubQuery(cols,
                    QStringLiteral("clients c left join addresses ad on ad.address_id = bvx_fmt.stored_address_id(c.")
                        + Column + u')',
                    QStringLiteral("c.") + Column + QStringLiteral(" is not null and upper(") + text + QStringLiteral(")@"));
    };
    // A column the user may not view gets no sub-query, so its content cannot be found either. The
    // three together count as one kind but up to three sub-queries.
    if (Env.ViewLegalAddress)
        add(QStringLiteral("legal_address_str"), QStringLiteral("Р: "));
    if (Env.ViewPostalAddress)
        add(QStringLiteral("postal_address_str"), QStringLiteral("П: "));
    if (Env.ViewDeliveryAddress)
        add(QStringLiteral("delivery_address_str"), QStringLiteral("Д: "));
}

void TSearchHelper::CheckByClientManager()
{
    if (!CanAction(sfClientManager))
        return;
    ++ActionCount;
    TColumns cols;
    cols.Tbl = QStringLiteral("M");
    cols.Id = QStringLiteral("c.client_id::text");
    // The row is a client, while the name shown is that of its manager.
    cols.Name = QStringLiteral("' ('||") + FullName(QStringLiteral("p")) + QStringLiteral("||' - менеджер)'");
    // Staff have no code of their own; their login stands for it.
    cols.Code = QStringLiteral("p.user_login");
    // The id searched here is that of the manager: in debug mode "12." finds the clients managed
    // by employee 12.
    AddSubQuery(cols, QStringLiteral("personal p, clients c"),
                WithId(QStringLiteral("upper(") + FullName(QStringLiteral("p")) + QStringLiteral(")@"),
                       QStringLiteral("p.personal_id"))
                    + QStringLiteral(" and c.manager_id = p.personal_id"));
}

void TSearchHelper::CheckByContract(const QString &SearchString)
{
    if (!CanAction(sfContract))
        return;
    ++ActionCount;
    // The three sub-queries below return contracts and differ just in the name and code they show,
    // so the ids and dates are set in one place.
    const auto contractCols = [](const QString &Name, const QString &Code) {
        TColumns cols;
        cols.Tbl = QStringLiteral("T");
        cols.Id = QStringLiteral("cc.contract_id::text");
        cols.Name = Name;
        cols.Code = Code;
        cols.ClientId = QStringLiteral("cc.client_id");
        cols.ContractId = QStringLiteral("cc.contract_id");
        cols.BeginDt = QStringLiteral("cc.begin_dt");
        cols.EndDt = QStringLiteral("cc.end_dt");
        return cols;
    };
    QString identCondition = QStringLiteral("upper(cc.ident)@");
    const QString trimmed = SearchString.trimmed();
    // A text that starts with S may also be a contract's id written with that letter, so S42 is
    // compared with 'S'||contract_id as well as with the contract's own number. Other texts could
    // gain nothing from it and skip the extra comparison.
    if (trimmed.startsWith(u'S') || trimmed.startsWith(u's'))
        identCondition = QStringLiteral("(upper(cc.ident)@ or 'S'||cc.contract_id::text@)");
    AddSubQuery(contractCols(QStringLiteral("cc.ident"), QStringLiteral("cc.export_code")),
                QStringLiteral("client_contracts cc, clients c"),
                WithId(identCondition, QStringLiteral("cc.contract_id")) + QStringLiteral(" and c.client_id = cc.client_id"));
    // Shared by the next two sub-queries, which look for the same person first as the contract's
    // manager and then as its economist.
    const QString person = WithId(QStringLiteral("upper(") + FullName(QStringLiteral("p")) + QStringLiteral(")@"),
                                  QStringLiteral("p.personal_id"));
    AddSubQuery(contractCols(QStringLiteral("cc.ident||' ('||") + FullName(QStringLiteral("p"))
                                 + QStringLiteral("||' - менеджер)'"),
                             QStringLiteral("p.user_login")),
                QStringLiteral("personal p, client_contracts cc, clients c"),
                person + QStringLiteral(" and cc.manager_id = p.personal_id and c.client_id = cc.client_id"));
    // Someone who is both on one contract gives two rows, because the shown names differ and UNION
    // keeps them apart.
    AddSubQuery(contractCols(QStringLiteral("cc.ident||' ('||") + FullName(QStringLiteral("p"))
                                 + QStringLiteral("||' - экономист)'"),
                             QStringLiteral("p.user_login")),
                QStringLiteral("personal p, client_contracts cc, clients c"),
                person + QStringLiteral(" and cc.economist_id = p.personal_id and c.client_id = cc.client_id"));
}

void TSearchHelper::CheckByServiceGroups()
{
    if (!CanAction(sfServiceGroup))
        return;
    ++ActionCount;
    TColumns cols;
    cols.Tbl = QStringLiteral("S");
    cols.Id = QStringLiteral("sg.service_group_id::text");
    cols.Name = QStringLiteral("sg.name");
    cols.Code = QStringLiteral("sg.name");
    // The ids of the client, the contract and the group are filled in together, so a found group
    // carries its whole path.
    cols.ClientId = QStringLiteral("cc.client_id");
    cols.ContractId = QStringLiteral("cc.contract_id");
    cols.ServiceGroupId = QStringLiteral("sg.service_group_id");
    cols.BeginDt = QStringLiteral("sg.begin_dt");
    cols.EndDt = QStringLiteral("sg.end_dt");
    AddSubQuery(cols, QStringLiteral("service_groups sg, client_contracts cc, clients c"),
                WithId(QStringLiteral("upper(sg.name)@"), QStringLiteral("sg.service_group_id"))
                    + QStringLiteral(" and cc.contract_id = sg.contract_id and c.client_id = cc.client_id"));
}

void TSearchHelper::CheckBySrvGroupParams()
{
    if (!CanAction(sfSrvGroupParam))
        return;
    ++ActionCount;
    TColumns cols;
    cols.Tbl = QStringLiteral("s");
    // The id is the parameter's code, which many groups share; the row's place is given by
    // service_group_id. As this code is no number of a row, the id search is not offered here.
    cols.Id = QStringLiteral("sgp.param_code::text");
    cols.Name = QStringLiteral("pt.name||': '||bvx_fmt.param(sgp.param_code, sgp.value)");
    cols.Code = QStringLiteral("sgp.param_code");
    cols.ContractId = QStringLiteral("cc.contract_id");
    cols.ServiceGroupId = QStringLiteral("sg.service_group_id");
    cols.BeginDt = QStringLiteral("sg.begin_dt");
    cols.EndDt = QStringLiteral("sg.end_dt");
    // The formatted value is searched, the same text the name column shows, not the raw value that
    // is stored.
    AddSubQuery(cols, QStringLiteral("service_group_params sgp, parameter_types pt, service_groups sg, client_contracts cc, clients c"),
                QStringLiteral("upper(bvx_fmt.param(sgp.param_code, sgp.value))@ and pt.param_code = sgp.param_code "
                               "and sg.service_group_id = sgp.service_group_id and cc.contract_id = sg.contract_id "
                               "and c.client_id = cc.client_id"));
}

void TSearchHelper::CheckByPersons()
{
    if (!CanAction(sfPerson))
        return;
    ++ActionCount;
    TColumns cols;
    cols.Tbl = QStringLiteral("N");
    cols.Id = QStringLiteral("cp.person_id::text");
    cols.Name = FullName(QStringLiteral("cp"));
    cols.Code = QStringLiteral("cp.last_name");
    cols.ClientId = QStringLiteral("cp.client_id");
    // The pattern is matched against the full name with its spaces, while the code column shows
    // the last name alone.
    AddSubQuery(cols, QStringLiteral("contact_persons cp, clients c"),
                WithId(QStringLiteral("upper(") + FullName(QStringLiteral("cp")) + QStringLiteral(")@"),
                       QStringLiteral("cp.person_id"))
                    + QStringLiteral(" and c.client_id = cp.client_id"));
}

void TSearchHelper::CheckByContacts()
{
    if (!CanAction(sfContact))
        return;
    ++ActionCount;
    TColumns cols;
    cols.Tbl = QStringLiteral("F");
    cols.Id = QStringLiteral("cc.param_code::text");
    cols.Name = QStringLiteral("pt.name||': '||bvx_fmt.param(cc.param_code, cc.value)");
    cols.Code = QStringLiteral("cc.param_code");
    cols.ClientId = QStringLiteral("cc.client_id");
    // In this method cc stands for client_contacts, not for client_contracts as in the contract
    // and resource searches.
    AddSubQuery(cols, QStringLiteral("client_contacts cc, parameter_types pt, clients c"),
                QStringLiteral("upper(bvx_fmt.param(cc.param_code, cc.value))@ and pt.param_code = cc.param_code "
                               "and c.client_id = cc.client_id"));
    // A second sub-query over the same columns finds numbers stored with other separators than
    // those typed. It needs the :phone bind, which PrepareQuery adds under the same test.
    if (!PhoneText.isEmpty())
        AddSubQuery(cols, QStringLiteral("client_contacts cc, parameter_types pt, clients c"),
                    PhoneCondition(QStringLiteral("cc.value"))
                        + QStringLiteral(" and pt.param_code = cc.param_code and pt.value_type <> '*' "
                                         "and c.client_id = cc.client_id"));
    // A contact of a contact person is found as a contact of its client.
    cols.Id = QStringLiteral("pc.param_code::text");
    cols.Name = QStringLiteral("pt.name||': '||bvx_fmt.param(pc.param_code, pc.value)");
    cols.Code = QStringLiteral("pc.param_code");
    // The columns set above are reused with the aliases changed, and the client is now reached
    // through the contact person, because person_contacts is joined by person_id.
    cols.ClientId = QStringLiteral("cp.client_id");
    AddSubQuery(cols, QStringLiteral("person_contacts pc, parameter_types pt, contact_persons cp, clients c"),
                QStringLiteral("upper(bvx_fmt.param(pc.param_code, pc.value))@ and pt.param_code = pc.param_code "
                               "and cp.person_id = pc.person_id and c.client_id = cp.client_id"));
    if (!PhoneText.isEmpty())
        AddSubQuery(cols, QStringLiteral("person_contacts pc, parameter_types pt, contact_persons cp, clients c"),
                    PhoneCondition(QStringLiteral("pc.value"))
                        + QStringLiteral(" and pt.param_code = pc.param_code and pt.value_type <> '*' "
                                         "and cp.person_id = pc.person_id and c.client_id = cp.client_id"));
}

void TSearchHelper::CheckByParams()
{
    if (!CanAction(sfParam))
        return;
    ++ActionCount;
    TColumns cols;
    cols.Tbl = QStringLiteral("R");
    cols.Id = QStringLiteral("cp.param_code::text");
    cols.Name = QStringLiteral("pt.name||': '||bvx_fmt.param(cp.param_code, cp.value)");
    cols.Code = QStringLiteral("cp.param_code");
    cols.ClientId = QStringLiteral("cp.client_id");
    // Here cp stands for client_params; in the searches by person it is contact_persons.
    AddSubQuery(cols, QStringLiteral("client_params cp, parameter_types pt, clients c"),
                QStringLiteral("upper(bvx_fmt.param(cp.param_code, cp.value))@ and pt.param_code = cp.param_code "
                               "and c.client_id = cp.client_id"));
}

void TSearchHelper::CheckByAccounts()
{
    if (!CanAction(sfAccount))
        return;
    ++ActionCount;
    TColumns cols;
    cols.Tbl = QStringLiteral("a");
    cols.Id = QStringLiteral("a.account_id::text");
    cols.Name = QStringLiteral("a.name");
    cols.Code = QStringLiteral("a.remark");
    // The name and the remark are both searched, and WithId wraps the pair so that the category
    // test holds for an account found by its id too.
    AddSubQuery(cols, QStringLiteral("accounts a, clients c"),
                QStringLiteral("a.account_cat in ('D', 'S', 'W') and ")
                    + WithId(QStringLiteral("(upper(a.name)@ or upper(a.remark)@)"), QStringLiteral("a.account_id"))
                    + QStringLiteral(" and c.client_id = a.client_id"));
}

void TSearchHelper::CheckByBills()
{
    const TClientObjectHooks &bills = ClientObjectHooks();
    // Without the relations from the hooks there is nothing to search. The test comes before the
    // counter, so a program without bills does not count this kind towards the row cap.
    if (bills.BillRelations.isEmpty() || !CanAction(sfBill))
        return;
    ++ActionCount;
    TColumns cols;
    cols.Tbl = QStringLiteral("B");
    cols.Id = QStringLiteral("b.bill_id::text");
    // The name joins the document type, the base and the number. The aliases b and dt used here,
    // and c used by the common columns, must be supplied by the hooks' relations.
    cols.Name = QStringLiteral("(dt.name||': '||b.bill_base||' ('||b.bill_number||')')");
    cols.Code = QStringLiteral("b.bill_base");
    // A bill belongs to its client through its contract.
    AddSubQuery(cols, bills.BillRelations,
                bills.BillJoin + QStringLiteral(" and ")
                    + WithId(QStringLiteral("(upper(b.bill_base)@ or upper(b.bill_number)@)"), QStringLiteral("b.bill_id")));
}

void TSearchHelper::CheckByWires(const QString &SearchString)
{
    if (!CanAction(sfWire))
        return;
    ++ActionCount;
    TColumns cols;
    cols.Tbl = QStringLiteral("W");
    cols.Id = QStringLiteral("w.wire_id::text");
    cols.Name = QStringLiteral("w.name");
    cols.Code = QStringLiteral("w.remark");
    cols.ClientId = QStringLiteral("cc.client_id");
    cols.ContractId = QStringLiteral("sg.contract_id");
    cols.ServiceGroupId = QStringLiteral("w.service_group_id");
    cols.BeginDt = QStringLiteral("w.begin_dt");
    cols.EndDt = QStringLiteral("w.end_dt");
    // Shared by the sub-queries below, which lead from the resource through its service group and
    // contract to the client. It starts with "and", so it has to follow a condition.
    const QString joins = QStringLiteral(" and sg.service_group_id = w.service_group_id and cc.contract_id = sg.contract_id "
                                         "and c.client_id = cc.client_id");
    AddSubQuery(cols, QStringLiteral("client_wires w, ") + PinCodeFrom() + QStringLiteral("service_groups sg, client_contracts cc, clients c"),
                WithId(QStringLiteral("upper(w.name)@"), QStringLiteral("w.wire_id")) + PinCodeWhere() + joins);
    // Finds a resource by the tail of its number, whatever separators its name is stored with.
    if (!PhoneText.isEmpty())
        AddSubQuery(cols, QStringLiteral("client_wires w, ") + PinCodeFrom() + QStringLiteral("service_groups sg, client_contracts cc, clients c"),
                    PhoneCondition(QStringLiteral("w.name")) + PinCodeWhere() + joins);
    QChar searchType;
    QString value;
    // Anything but a plain number or an IP address cannot lie in a range, so the search ends here
    // with the sub-queries already added.
    if (!WireRangeSearchValue(SearchString.trimmed(), searchType, value))
        return;
    // Finds resources that hold a range, not a single number: 150 finds one from 100 to 199. The
    // search type keeps numbers and addresses apart, as both are compared as numbers.
    AddSubQuery(cols, QStringLiteral("client_wires_ext cwe, client_wires w, wire_types wt, service_groups sg, client_contracts cc, clients c"),
                value + QStringLiteral(" between cwe.range_from and cwe.range_to and w.wire_id = cwe.wire_id "
                                       "and wt.wire_type = w.wire_type and wt.search_type = '")
                    + searchType + u'\'' + joins);
}

void TSearchHelper::CheckByWireParams()
{
    if (!CanAction(sfWireParam))
        return;
    ++ActionCount;
    TColumns cols;
    cols.Tbl = QStringLiteral("w");
    cols.Id = QStringLiteral("cwp.param_code::text");
    cols.Name = QStringLiteral("pt.name||': '||bvx_fmt.param(cwp.param_code, cwp.value)");
    cols.Code = QStringLiteral("cwp.param_code");
    cols.ClientId = QStringLiteral("cc.client_id");
    cols.ContractId = QStringLiteral("sg.contract_id");
    cols.ServiceGroupId = QStringLiteral("w.service_group_id");
    cols.BeginDt = QStringLiteral("w.begin_dt");
    cols.EndDt = QStringLiteral("w.end_dt");
    // The row's id is the parameter's code, so the resource it belongs to is carried in wire_id.
    cols.WireId = QStringLiteral("w.wire_id");
    // PinCodeFrom ends with its own comma or is empty, so it must stand between two relations as
    // it does here.
    AddSubQuery(cols, QStringLiteral("client_wire_params cwp, parameter_types pt, client_wires w, ") + PinCodeFrom()
                          + QStringLiteral("service_groups sg, client_contracts cc, clients c"),
                QStringLiteral("upper(bvx_fmt.param(cwp.param_code, cwp.value))@ and pt.param_code = cwp.param_code "
                               "and w.wire_id = cwp.wire_id")
                    + PinCodeWhere()
                    + QStringLiteral(" and sg.service_group_id = w.service_group_id and cc.contract_id = sg.contract_id "
                                     "and c.client_id = cc.client_id"));
}

void TSearchHelper::CheckByComplaint()
{
    if (!CanAction(sfComplaint))
        return;
    ++ActionCount;
    TColumns cols;
    cols.Tbl = QStringLiteral("t");
    cols.Id = QStringLiteral("a.complaint_id::text");
    cols.Name = cols.Id;
    cols.Code = cols.Id;
    // The id is matched as text, so the pattern can meet a part of it, while the debug search by
    // id compares the number exactly. The alias a means complaints here and accounts in
    // CheckByAccounts.
    AddSubQuery(cols, QStringLiteral("complaints a, clients c"),
                WithId(QStringLiteral("(a.complaint_id::text @)"), QStringLiteral("a.complaint_id"))
                    + QStringLiteral(" and c.client_id = a.client_id"));
}

void TSearchHelper::CheckByWWWUser()
{
    if (!CanAction(sfWWWUser))
        return;
    ++ActionCount;
    TColumns cols;
    cols.Tbl = QStringLiteral("c");
    cols.Id = QStringLiteral("wu.login::text");
    cols.Name = QStringLiteral("wu.fio");
    // A login has no code, and the null is cast so that this column keeps a text type in the
    // union.
    cols.Code = QStringLiteral("cast(null as varchar)");
    cols.ContractId = QStringLiteral("wu.contract_id");
    cols.ServiceGroupId = QStringLiteral("wu.service_group_id");
    cols.WireId = QStringLiteral("wu.wire_id");
    // A user may be tied to a client, a contract, a service group or a resource, so the function
    // works out the client from whichever link is given. Where the environment reports no id
    // field, the empty column name makes WithId leave the id search out.
    AddSubQuery(cols, QStringLiteral("www_users wu, clients c"),
                WithId(QStringLiteral("(upper(wu.login)@)"), Env.WWWUserIdField ? QStringLiteral("wu.www_user_id") : QString())
                    + QStringLiteral(" and c.client_id = bvx_get.client_by_any_link(wu.client_id, wu.contract_id, "
                                     "wu.service_group_id, null, wu.wire_id)"));
}

// Each step tests its own permission, so calling them all is right for any set of allowed kinds.
// The sequence fixes the order of the sub-queries in the text. The tree concerns the client step
// alone.
void TSearchHelper::CheckAll(const QString &SearchString, bool NeedTree)
{
    CheckByClient(NeedTree);
    CheckByByExportCode();
    CheckByClientManager();
    CheckByAddress();
    CheckByContract(SearchString);
    CheckByServiceGroups();
    CheckBySrvGroupParams();
    CheckByPersons();
    CheckByContacts();
    CheckByParams();
    CheckByWires(SearchString);
    CheckByWireParams();
    CheckByAccounts();
    CheckByBills();
    CheckByComplaint();
    CheckByWWWUser();
}

void TSearchHelper::PrepareQuery()
{
    // The filters have already added their binds; these belong to the text itself. The phone and
    // the id are bound just when there is one, by the tests the conditions were written under.
    FBindVariables->Add(QStringLiteral("search"), Mask);
    if (!PhoneText.isEmpty())
        FBindVariables->Add(QStringLiteral("phone"), PhoneText);
    if (SearchByID > 0)
        FBindVariables->Add(QStringLiteral("id"), QVariant::fromValue<qlonglong>(SearchByID));
    QString limit;
    if (ActionCount >= 2 && RowsCountUsage > 0) {
        // About 1000 rows are shared out evenly by integer division: four sub-queries get 250, and
        // the limit below makes that 249 each. A search of a single kind is not capped, even when
        // it has several sub-queries.
        FBindVariables->Add(QStringLiteral("rowscount"), QVariant::fromValue<qlonglong>(1000 / RowsCountUsage));
        // Fewer than rowscount rows per sub-query, as the row-number cap gives.
        limit = QStringLiteral(" limit (:rowscount - 1)");
    }
    // The comparison is built once, with chr(1) as the escape character, so that the sub-queries
    // treat the pattern alike.
    const QString match = FormatLikeEscape(QString(), QStringLiteral(":search"), QStringLiteral("chr(1)"));
    // The tree's block has the same placeholders as the query, so both texts must be treated
    // before either is run.
    for (QString *text : {&Query, &TempQuery}) {
        // Every @ in the text is replaced, so the fragments above cannot use that character for
        // anything else.
        text->replace(u'@', match);
        // With no cap the placeholder is replaced by an empty text, because left in place it would
        // not be valid SQL. The wrapping below closes the union, so no sub-query can be added
        // after this method.
        text->replace(kRCR, limit);
    }
    // The rows are read through a cursor, which the server plans for a fast start; the union is
    // small and capped, so it is planned for all its rows, as a plain select would be.
    if (!Query.isEmpty())
        Query = QStringLiteral("WITH search_rows AS MATERIALIZED (\n") + Query + QStringLiteral("\n) SELECT * FROM search_rows");
}
