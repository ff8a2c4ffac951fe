/*
 * Turns an entity selector's query into SQL that finds clients, contracts, services and the like
 * and lists them as a tree. The work goes through the session's tables: the chosen ids,
 * classifiers and patterns are staged first, then a block fills client_entity_tmp with the id
 * paths that match, and a final select, returned as text, reads those paths and adds their
 * ancestors. PrepareSearch does this for the filters, PrepareChecked for the ids already ticked.
 * Both overwrite the same tables, so the returned select has to run on the same connection before
 * the next preparation. The table of kinds at the top drives nearly every statement.
 */
#include "clientcard/data/entity_selector_sql.h"

#include "base/db_connection.h"
#include "base/dbg.h"
#include "containers/search_masks.h"
#include "ground/exceptions.h"
#include "session/work_date.h"

#include <QDate>
#include <QDateTime>
#include <QSet>

#include <algorithm>

namespace {

// A kind's vocabulary in the statements. Letter, Parent, TypeIdField and ParamCategory are the
// same as the selector's own kinds (EntityInfo) say.
struct TKindSql
{
    // Case matters: 'C' is clients and 'c' contracts, 'G' client groups and 'g' service groups.
    char Letter;               // in client_entity.entity and params_tmp.code
    const char *Table;         // "clients"
    const char *Alias;         // "c"
    const char *IdColumn;      // "client_id"
    // An index into kKinds, so it is tied to the order of the rows there.
    int Parent;                // kind of the parent, -1 for none
    const char *LinkColumn;    // the column that joins the parent's id
    // For wires this column is read from client_wires_deps, not from the kind's own table;
    // BuildDisplaySelect makes that switch.
    const char *HierColumn;    // own parent column, empty for none
    const char *NameExpr;
    // When set, a name search accepts a match in either expression: a client is found by its name
    // or by its code.
    const char *SecondNameExpr;
    const char *ClassifierTable; // empty: no classifiers
    // For services it names the alias st, which is in the statement only after AddServiceTypes was
    // called.
    const char *ServiceClassColumn;
    const char *TypeIdField;   // the type table's id field, as the entity's column
    const char *TypeTable;
    char ParamCategory;        // 0: none
    // The place of the id is written %1 and filled by QString::arg.
    const char *ParamExpr;     // "%s": the quoted parameter id
    // Tells whether the company condition may name company_info_id under this kind's alias.
    bool HasCompany;

    QString IdExpr() const { return QString::fromLatin1(Alias) + u'.' + QString::fromLatin1(IdColumn); }
};

// Indexed by int(TSelectClientEntity), so the rows must stay in the order of the enum, and Parent
// must point at the right row: contracts have Parent 1, the clients' row. Parents stand before
// their children, which keeps the columns of a path in top-down order.
const TKindSql kKinds[kSelectClientEntityCount] = {
    // sceClientGroups
    {'G', "client_groups", "cg", "client_group_id", -1, "",
     "par_group_id", "cg.name", "", "client_group_classifiers", "", "", "", 0, "", true},
    // sceClients
    {'C', "clients", "c", "client_id", 0, "client_group_id", "", "c.name",
     "c.code", "client_classifiers", "", "client_type_id", "client_types", 'C', "get_client_param(c.client_id, %1, 1)",
     true},
    // sceClientContracts
    {'c', "client_contracts", "cc", "contract_id", 1, "client_id",
     "par_contract_id", "cc.ident", "", "contract_classifiers", "", "contract_type_id", "contract_types", 'T',
     "get_contract_param(cc.contract_id, %1, 1)", true},
    // sceServiceGroups
    {'g', "service_groups", "sg", "service_group_id", 2,
     "contract_id", "inner_par_service_group_id", "sg.name", "", "service_group_classifiers", "sg.service_class",
     "service_group_type_id", "service_group_types", 'D', "get_sgroup_param(sg.service_group_id, %1, 1)", true},
    // sceServices
    {'s', "services", "s", "service_id", 3, "service_group_id", "", "st.name", "",
     "service_classifiers", "st.service_class", "service_type_id", "service_types", 'S',
     "get_service_param(s.service_id, %1, 1)", false},
    // sceClientWires
    {'w', "client_wires", "cw", "wire_id", 3, "service_group_id", "par_wire_id",
     "get_wire_visible_name(cw.wire_id)", "", "client_wire_classifiers", "", "wire_type", "wire_types", 'W',
     "get_wire_param_def(cw.wire_id, %1, 1)", true},
    // sceAccounts
    {'A', "accounts", "a", "account_id", 1, "client_id", "",
     "coalesce(a.name, a.remark)", "", "", "", "account_type", "account_types", 'a', "get_account_param(a.account_id, %1)",
     true},
};

QString L1(const char *S)
{
    return QString::fromLatin1(S);
}

using E = TSelectClientEntity;

// The FROM item of a kind: accounts bring their contract by an outer join.
QString KindTable(const TKindSql &K)
{
    // The outer join keeps accounts without a contract. It also puts the alias cc into the
    // statement, which the name filter by contract relies on.
    if (K.Letter == 'A')
        return QStringLiteral("accounts a left join client_contracts cc on cc.contract_id = a.contract_id");
    return L1(K.Table) + u' ' + L1(K.Alias);
}

// An empty list gives an empty text, and "in ()" is not valid SQL, so the callers that build such
// a condition test the list first.
QString Join(const std::vector<qint64> &Ids)
{
    QStringList L;
    for (qint64 I : Ids)
        L << QString::number(I);
    return L.join(u',');
}

// The texts of one insert into client_entity_tmp.
struct TInsert
{
    // Columns and Selects run in parallel: the expression at a position fills the column at the
    // same position. The tables in From are joined by commas, and the conditions that link them
    // stand in Conds.
    QStringList Columns, Selects, From;
    // The keys of the tables already in From, so that a table wanted by several filters is added
    // once.
    QSet<QString> Registered;
    struct TCond
    {
        // The kind the condition belongs to. Where uses it to leave out the conditions of client
        // groups (0); -1 marks the caller's own condition, which belongs to no kind.
        int Kind;
        QString Text;
        bool GroupJoin = false; // the join of clients to their main group
    };
    std::vector<TCond> Conds;
    // The classifier tests, kept apart from Conds because they are joined by "or" while the
    // conditions are joined by "and".
    std::vector<std::pair<int, QString>> ClassifierAlts;

    void AddTable(const QString &T, const QString &Registered1 = QString())
    {
        // The key may differ from the text: accounts are added as a whole outer join but
        // registered as "accounts a".
        const QString Key = Registered1.isEmpty() ? T : Registered1;
        if (Registered.contains(Key))
            return;
        Registered.insert(Key);
        From << T;
    }
    bool Has(const QString &T) const { return Registered.contains(T); }
    // Needs the services table under its alias s in the same statement. The early return keeps the
    // join condition from being written twice when class, type and name filters ask for it in
    // turn.
    void AddServiceTypes(int Kind)
    {
        if (Has(QStringLiteral("service_types st")))
            return;
        AddTable(QStringLiteral("service_types st"));
        Conds.push_back({Kind, QStringLiteral("s.service_type_id = st.service_type_id")});
    }
    // Joins the conditions for one insert. The first insert takes them all; the second, for
    // clients without a main group, skips those of kind 0 and the join to the group, since
    // client_groups is not in its FROM. NameKind0Replacement then stands in for the marked name
    // condition, so that a search by group name still limits these clients.
    QString Where(bool SkipKind0, bool SkipGroupJoin, const QString &NameKind0Replacement, int NameKind) const
    {
        QString W;
        for (const TCond &C : Conds) {
            if (SkipGroupJoin && C.GroupJoin)
                continue;
            QString T = C.Text;
            if (SkipKind0 && C.Kind == 0) {
                if (NameKind == 0 && !NameKind0Replacement.isEmpty() && T.startsWith(QStringLiteral("--name ")))
                    T = NameKind0Replacement;
                else
                    continue;
            }
            // The marker has seven characters and must not reach the server, where "--" would turn
            // the rest of the line into a comment.
            if (T.startsWith(QStringLiteral("--name ")))
                T = T.mid(7);
            if (!W.isEmpty())
                W += QStringLiteral(" and \n");
            W += T;
        }
        QStringList Alts;
        for (const auto &[K, T] : ClassifierAlts)
            if (!(SkipKind0 && K == 0))
                Alts << T;
        // The brackets hold the alternatives together; without them "or" would let a row past the
        // conditions before it.
        if (!Alts.isEmpty()) {
            if (!W.isEmpty())
                W += QStringLiteral(" and \n");
            W += u'(' + Alts.join(QStringLiteral(" or ")) + u')';
        }
        return W;
    }
};

} // namespace

// A kind without a classifier table has no view. When no ClassifierViewExists callback is set, the
// views of the other kinds are taken to be there.
bool TEntitySelectorSql::ClassifierView(TSelectClientEntity E) const
{
    if (!*kKinds[int(E)].ClassifierTable)
        return false;
    return !ClassifierViewExists || ClassifierViewExists(E);
}

// CustomParams is a list split by ';', each item split by ':' with the category letter first, the
// value type second and the parameter id fourth. "C:A:x:5" gives clients
// bvx_fmt.address(get_client_param(c.client_id, '5', 1)). Shorter items, and those whose category
// is not one character, are skipped.
std::array<QString, kSelectClientEntityCount> TEntitySelectorSql::BuildParamExpressions() const
{
    std::array<QString, kSelectClientEntityCount> Out;
    for (const QString &Item : CustomParams.split(u';', Qt::SkipEmptyParts)) {
        const QStringList F = Item.split(u':');
        if (F.size() < 4 || F[0].size() != 1)
            continue;
        for (int K = 0; K < kSelectClientEntityCount; ++K) {
            const TKindSql &I = kKinds[K];
            if (!I.ParamCategory || F[0][0] != QLatin1Char(I.ParamCategory))
                continue;
            // The parameter id goes in as a string literal with its quotes doubled.
            QString Id = F[3];
            Id.replace(u'\'', QStringLiteral("''"));
            QString V = L1(I.ParamExpr).arg(u'\'' + Id + u'\'');
            if (F[1] == QLatin1String("A") && I.Letter != 'A')
                V = QStringLiteral("bvx_fmt.address(%1)").arg(V);
            // Further parameters of the same kind go into the same display column, with ' | '
            // between the values.
            Out[K] = Out[K].isEmpty() ? V : Out[K] + QStringLiteral(" || ' | ' || ") + V;
        }
    }
    return Out;
}

// Stages the id filters as pairs of letter and id, and the classifiers as bare ids. The sign
// carries the meaning for groups and classifiers: positive is chosen, negative is excluded. The
// tables are emptied even when there is nothing to write, or the filter of the previous search
// would still apply.
void TEntitySelectorSql::WriteFilterIDsToParams(TbuDBConnection *Conn) const
{
    bool Any = GroupFilterUsed() || ClassifierFilterUsed() || !CheckedIDs.empty();
    for (const auto &L : FilteredIDs)
        Any = Any || !L.empty();
    // The session keeps params_tmp over commits: the selector's codes are emptied first.
    Conn->Execute(QStringLiteral("delete from params_tmp where code = any (cast(string_to_array(:1, ',') as varchar[]))"), QVariantList{QStringLiteral("G,C,c,g,s,w,A")}, {});
    Conn->Execute(QStringLiteral("delete from classifiers_tmp"), QVariantList{}, {});
    if (!Any)
        return;
    // Two parallel lists that one insert unfolds into rows. With contract 17 chosen and group 5
    // excluded they are "c,G" and "17,-5", which gives the rows (c, 17) and (G, -5).
    QStringList Codes, Ids;
    const auto Add = [&](char Letter, qint64 Id) {
        Codes << QString(QLatin1Char(Letter));
        Ids << QString::number(Id);
        DbgOut(QStringLiteral("code: %1; id: %2").arg(QLatin1Char(Letter)).arg(Id));
    };
    // Starts at 1 because client groups have two possible sources, handled below.
    for (int K = 1; K < kSelectClientEntityCount; ++K)
        for (qint64 Id : FilteredIDs[K])
            Add(kKinds[K].Letter, Id);
    // The group filter takes the place of the plain restriction by group ids: both use the letter
    // G, so writing both would mix them.
    if (GroupFilterUsed()) {
        for (qint64 Id : CheckedGroups)
            Add('G', Id);
        for (qint64 Id : ExcludedGroups)
            Add('G', -Id);
    } else {
        for (qint64 Id : FilteredIDs[0])
            Add('G', Id);
    }
    if (!Ids.isEmpty())
        Conn->Execute(QStringLiteral("insert into params_tmp (code, id) select * from "
                                     "unnest(cast(string_to_array(:1, ',') as varchar[]), "
                                     "cast(string_to_array(:2, ',') as bigint[]))"), QVariantList{Codes.join(u','), Ids.join(u',')}, {});
    if (ClassifierFilterUsed()) {
        std::vector<qint64> C = CheckedClassifiers;
        for (qint64 Id : ExcludedClassifiers)
            C.push_back(-Id);
        Conn->Execute(QStringLiteral("insert into classifiers_tmp (classifier_id) "
                                     "select * from unnest(cast(string_to_array(:1, ',') as bigint[]))"), QVariantList{Join(C)}, {});
    }
}

namespace {
// The code of the name patterns in parameters_tmp (a text column cannot hold the character 0).
const QString kNamePatternCode = QStringLiteral("0");
} // namespace

// Empties the whole of parameters_tmp, so it must run before WriteParamConditions, whose rows live
// in the same table. An empty name still empties it.
void TEntitySelectorSql::WriteNamePatterns(TbuDBConnection *Conn) const
{
    if (!HasParametersTmp)
        return;
    Conn->Execute(QStringLiteral("delete from parameters_tmp"), QVariantList{}, {});
    if (NameText.trimmed().isEmpty())
        return;
    QStringList Patterns;
    // A comma makes the text a list of alternatives: "ivan, petr, ivan" stages two patterns, as
    // blanks around an item are trimmed and a repeated pattern is dropped. Text without a comma
    // becomes a single pattern.
    if (NameText.contains(u',')) {
        for (const QString &Item : NameText.split(u',')) {
            const QString P = PrepareLikeMask(Item.trimmed(), true, true, u'\\', QChar(1));
            if (!Item.trimmed().isEmpty() && !Patterns.contains(P))
                Patterns << P;
        }
    } else {
        Patterns << MakeSearchLikePattern(NameText);
    }
    Conn->Execute(QStringLiteral("insert into parameters_tmp (code, value) "
                                 "select :1, unnest(cast(string_to_array(:2, chr(31)) as varchar[]))"), QVariantList{kNamePatternCode, Patterns.join(QChar(31))}, {});
}

// Writes the values of the parameter conditions into parameters_tmp and returns the SQL conditions
// that read them back by code, each with its kind. The two belong together: the returned text is
// of use only while the staged rows are there.
std::vector<std::pair<int, QString>> TEntitySelectorSql::WriteParamConditions(TbuDBConnection *Conn) const
{
    std::vector<std::pair<int, QString>> Out;
    // One code per condition; '0' is the name patterns'.
    static const QString kCodes = QStringLiteral("123456789BCDEFGHIJKLMNOPQRSTUVXYZbcdefghijklmnopqrstuvxyz");
    int Next = 0;
    for (const TEntityParamCondition &P : ParamConditions) {
        const int K = EntityKindOfParamCategory(P.Category);
        // A kind that is not visible has no alias in the statement, so a condition on it could not
        // be written.
        if (K < 0 || !HasEntity(VisibleEntities, E(K)) || P.Values.isEmpty())
            continue;
        // The codes are single characters, 57 in all, and a date condition uses two. After a text
        // condition with code '1', a date takes '2' and '3' and the next condition gets '4'.
        if (Next >= kCodes.size())
            throw Exception(QStringLiteral("Слишком много условий по дополнительным параметрам."));
        const QString Code(kCodes[Next++]);
        QString Expr = QString::fromLatin1(kKinds[K].ParamExpr).arg(Conn->FormatString(P.ParamId));
        // The values are joined with character 31, not a comma, so a value such as "a,b" stays one
        // row.
        const auto Stage = [&](const QStringList &Values) {
            Conn->Execute(QStringLiteral("insert into parameters_tmp (code, value) "
                                         "select :1, unnest(cast(string_to_array(:2, chr(31)) as varchar[]))"),
                          QVariantList{Code, Values.join(QChar(31))}, {});
        };
        // Used as a single value: were there two rows under the code, the statement would fail.
        const QString Staged = QStringLiteral("(select t.value from parameters_tmp t where t.code = '%1')").arg(Code);
        QString Cond;
        if (P.ValueType == u'D') {
            // The two ends under two codes: an end left open has none.
            if (Next >= kCodes.size())
                throw Exception(QStringLiteral("Слишком много условий по дополнительным параметрам."));
            const QString Code2(kCodes[Next++]);
            const QString D = QStringLiteral("bvx_param_date(") + Expr + u')';
            // Writes its row as it builds the text, so it is called just for an end that has a
            // value.
            const auto End = [&](const QString &C, const QString &V) {
                Conn->Execute(QStringLiteral("insert into parameters_tmp (code, value) values (:1, :2)"), QVariantList{C, V},
                              {});
                return QStringLiteral("(select cast(t.value as date) from parameters_tmp t where t.code = '%1')").arg(C);
            };
            // value() gives an empty text for a missing element, so a list with the start alone
            // counts as open at the end.
            const QString From = P.Values.value(0), To = P.Values.value(1);
            if (!From.isEmpty() && !To.isEmpty())
                Cond = D + QStringLiteral(" between ") + End(Code, From) + QStringLiteral(" and ") + End(Code2, To);
            else if (!From.isEmpty())
                Cond = D + QStringLiteral(" >= ") + End(Code, From);
            else
                Cond = D + QStringLiteral(" <= ") + End(Code2, To);
        } else if (P.ValueType == u'L' || P.ValueType == u'U') {
            Stage(P.Values);
            // One row for each chosen value, and a match with one of them is enough.
            Cond = Expr + QStringLiteral(" in (select t.value from parameters_tmp t where t.code = '%1')").arg(Code);
        } else if (P.ValueType == u'B') {
            // The list must hold one value here, because it is compared with "=" and not with
            // "in".
            Stage(P.Values);
            Cond = Expr + QStringLiteral(" = ") + Staged;
        } else {
            if (P.ValueType == u'A')
                Expr = QStringLiteral("bvx_fmt.address(") + Expr + u')';
            // The remaining types are searched by pattern, from the first value alone. The mask is
            // escaped with chr(1), the same character the condition names in its escape clause.
            Stage({PrepareLikeMask(P.Values.value(0), true, false, u'\\', QChar(1))});
            Cond = FormatLikeEscape(QStringLiteral("upper(") + Expr + u')', Staged, QStringLiteral("chr(1)"));
        }
        Out.push_back({K, Cond});
    }
    return Out;
}

QString TEntitySelectorSql::StartLiteral(TbuDBConnection *Conn) const
{
    // Zero means "not set": the period's start comes first, then the query's work date, then the
    // session's. The leading :: is needed because the member of the same name hides the function.
    const TDateTime D = DateFrom != 0 ? DateFrom : WorkDate != 0 ? WorkDate : ::WorkDate();
    return Conn->FormatDateTime(D, true, false);
}

// An open end is written as the SQL null, which the activity tests in KindSelect read as no limit.
QString TEntitySelectorSql::EndLiteral(TbuDBConnection *Conn) const
{
    return DateTo != 0 ? Conn->FormatDateTime(DateTo, true, false) : QStringLiteral("null");
}

// Reads the patterns WriteNamePatterns staged, so that method must have run for the same NameText.
// With no parameters_tmp the pattern is written into the condition itself.
QString TEntitySelectorSql::NameFilterCondition(TbuDBConnection *Conn, const QString &Expr, const QString &Second) const
{
    // The order of the two replaces matters: existing backslashes are doubled first, then chr(1)
    // becomes a backslash. The other way round the new backslashes would be doubled too, and an
    // escaped percent sign would be a wildcard again.
    const auto One = [&](const QString &X) {
        // The patterns as one array computed once: a subquery per row hid them from the planner,
        // which then scanned every row (and compiled the scan) instead of using the name index.
        // "like any" knows no escape clause, so the chr(1) escapes become backslashes.
        if (HasParametersTmp)
            return QStringLiteral("upper(%1) like any (array(select replace(replace(t.value, '\\', '\\\\'), chr(1), "
                                  "'\\') from parameters_tmp t where t.code = '%2'))")
                .arg(X, kNamePatternCode);
        return FormatLikeEscape(QStringLiteral("upper(") + X + u')', Conn->FormatString(MakeSearchLikePattern(NameText)),
                                QStringLiteral("chr(1)"));
    };
    if (Second.isEmpty())
        return One(Expr);
    // The brackets are needed because the caller joins this with other conditions by "and".
    return u'(' + One(Expr) + QStringLiteral(" or ") + One(Second) + u')';
}

// Builds the block that fills client_entity_tmp, and writes the name and parameter values to the
// database on the way. It goes through the visible kinds from the top down; each adds its id
// column, its table, the link to its parent and its filters. A row of the result is thus a whole
// path, and a filter on a client also limits the contracts and services under it.
QString TEntitySelectorSql::BuildSearchInsert(TbuDBConnection *Conn) const
{
    WriteNamePatterns(Conn);
    TInsert I;
    for (auto &[K, Cond] : WriteParamConditions(Conn))
        I.Conds.push_back({K, Cond});
    const bool GroupsVisible = HasEntity(VisibleEntities, E::sceClientGroups);
    // With groups and clients both shown, the join to client_groups would lose clients that have
    // no main group, so a second insert is added for them.
    const bool Both = GroupsVisible && HasEntity(VisibleEntities, E::sceClients);
    const bool NameSearch = !NameText.trimmed().isEmpty();
    QString NameCond0; // the name condition of client groups
    for (int K = 0; K < kSelectClientEntityCount; ++K) {
        const TKindSql &Info = kKinds[K];
        const auto Kind = E(K);
        const bool Target = Kind == ClientEntity;
        const QString Id = Info.IdExpr();
        const QString Al = L1(Info.Alias);
        // A hidden kind gives neither a column nor a table. The exception works because the
        // accounts' outer join brings cc along; an account without a contract then has a null
        // ident and does not match.
        if (!HasEntity(VisibleEntities, Kind)) {
            // Accounts are filtered by the name of their outer-joined contract.
            if (Kind == E::sceClientContracts && ClientEntity == E::sceAccounts && NameSearch
                && NameFilterEntity == E::sceClientContracts)
                I.Conds.push_back({K, NameFilterCondition(Conn, L1(Info.NameExpr), QString())});
            continue;
        }
        I.Columns << L1(Info.IdColumn);
        I.Selects << Id;
        I.AddTable(KindTable(Info), L1(Info.Table) + u' ' + Al);
        if (Info.Letter == 'A')
            I.Registered.insert(QStringLiteral("client_contracts cc"));
        // Links the kind to its parent by naming the parent's alias. From contracts down this
        // happens whether or not the parent is visible, so the visible kinds must include the
        // parents; clients alone may stand without their groups. The last field marks the client's
        // join to its group, which the second insert leaves out.
        if (K >= 1 && (K != 1 || GroupsVisible)) {
            const TKindSql &P = kKinds[Info.Parent];
            I.Conds.push_back({K, P.IdExpr() + QStringLiteral(" = ") + Al + u'.' + L1(Info.LinkColumn), K == 1});
        }
        if (Kind == E::sceClients && (!FilteredIDs[0].empty() || GroupFilterUsed())) {
            // Tells whether there are positive group ids to look for. With exclusions alone the
            // "exists" test would find no such row and drop every client.
            const bool Included = !CheckedGroups.empty() || (!FilteredIDs[0].empty() && ExcludedGroups.empty());
            const QString G = Conn->FormatString(QStringLiteral("G"));
            // The choice decides what membership means: cgtAll asks the server function
            // is_client_in_group, cgtAdditional looks into clients_groups_belongs, and cgtDefault
            // compares the client's own client_group_id.
            switch (ClientGroupType) {
            case cgtAll:
                if (Included)
                    I.Conds.push_back({K, QStringLiteral("exists (select 1 from params_tmp where id > 0 and "
                                                         "is_client_in_group(c.client_id, id) = 1 and code = %1) ")
                                              .arg(G)});
                // Excluded groups are stored negated, so the sign is turned back for the
                // comparison: the row -5 shuts out the clients of group 5.
                if (!ExcludedGroups.empty())
                    I.Conds.push_back({K, QStringLiteral("not exists (select 1 from params_tmp where id < 0 and "
                                                         "is_client_in_group(c.client_id, -id) = 1 and code = %1) ")
                                              .arg(G)});
                break;
            case cgtAdditional:
                if (Included)
                    I.Conds.push_back({K, QStringLiteral("exists (select 1 from params_tmp, clients_groups_belongs b "
                                                         "where id > 0 and code = %1 and b.client_id = c.client_id "
                                                         "and b.client_group_id = id) ")
                                              .arg(G)});
                if (!ExcludedGroups.empty())
                    I.Conds.push_back({K, QStringLiteral("not exists (select 1 from params_tmp, clients_groups_belongs b "
                                                         "where id < 0 and code = %1 and b.client_id = c.client_id "
                                                         "and b.client_group_id = -id) ")
                                              .arg(G)});
                break;
            case cgtDefault:
                // A client has one client_group_id, so joining it to the chosen ids settles the
                // matter. With group 7 chosen and 5 excluded the rows are 7 and -5, and a client
                // of group 5 matches neither. The separate test for exclusions is needed when
                // nothing was chosen.
                if (!CheckedGroups.empty() || !FilteredIDs[0].empty()) {
                    // Its own alias: the restriction list of client groups may name params_tmp too.
                    I.AddTable(QStringLiteral("params_tmp ptdg"));
                    I.Conds.push_back({K, QStringLiteral("c.client_group_id = ptdg.id and ptdg.code = ") + G});
                } else if (!ExcludedGroups.empty()) {
                    I.Conds.push_back({K, QStringLiteral("not exists (select 1 from params_tmp where id < 0 and "
                                                         "-id = c.client_group_id and code = %1) ")
                                              .arg(G)});
                }
                break;
            }
        }
        // Restricts the kind to given ids by a join. Each kind has its own alias of params_tmp,
        // such as ptcc for contracts, because several kinds may be restricted at once. For client
        // groups this is skipped under the group filter, whose rows carry the same letter.
        if (!FilteredIDs[K].empty() && !(K == 0 && GroupFilterUsed())) {
            const QString Pt = QStringLiteral("pt") + Al;
            I.AddTable(QStringLiteral("params_tmp ") + Pt);
            I.Conds.push_back({K, Pt + QStringLiteral(".code = ") + Conn->FormatString(QString(QLatin1Char(Info.Letter)))});
            I.Conds.push_back({K, Pt + QStringLiteral(".id = ") + Id});
        }
        // One test for each level that has classifiers. Where joins them by "or", so a path passes
        // when a single level on it carries a chosen classifier.
        if (!CheckedClassifiers.empty() && ClassifierView(Kind))
            I.ClassifierAlts.push_back({K, QStringLiteral("exists (select 1 from %1_uc cf where %2 = cf.%3) ")
                                               .arg(L1(Info.ClassifierTable), Id, L1(Info.IdColumn))});
        // Only exclusions: no level of the path may carry an excluded element.
        if (CheckedClassifiers.empty() && !ExcludedClassifiers.empty() && ClassifierView(Kind))
            I.Conds.push_back({K, QStringLiteral("not exists (select 1 from %1_ux cf where %2 = cf.%3)")
                                      .arg(L1(Info.ClassifierTable), Id, L1(Info.IdColumn))});
        if (Kind == NameFilterEntity && NameSearch) {
            if (Kind == E::sceServices)
                I.AddServiceTypes(K);
            const QString N = NameFilterCondition(Conn, L1(Info.NameExpr), L1(Info.SecondNameExpr));
            // Kept for the second insert, which has no client_groups in its FROM. There the text
            // goes inside a subquery with its own cg, so the same alias means that inner table.
            if (K == 0)
                NameCond0 = N;
            // Marked, so that the second insert can put its own form in place.
            if (K == 0 && Both)
                I.Conds.push_back({K, QStringLiteral("--name (") + N
                                          + QStringLiteral(" or exists (select 1 from client_groups cg where ") + N
                                          + QStringLiteral("\n and is_client_in_group(c.client_id, cg.client_group_id) = 1))")});
            else
                I.Conds.push_back({K, N});
        }
        // The type filter touches the target kind alone and lets rows without a type pass.
        if (Target && !CheckedTypes.isEmpty() && *Info.TypeIdField) {
            QStringList L;
            for (const QVariant &V : CheckedTypes)
                L << Conn->FormatValue(V, false);
            const QString Col = Al + u'.' + L1(Info.TypeIdField);
            I.Conds.push_back({K, QStringLiteral("(%1 is null or %1 in (%2))").arg(Col, L.join(u','))});
        }
        // Applies to every visible kind that has the column, not just the target. A user's own
        // company outranks the ticked ones: with UserCompanyId 3 the condition on clients is
        // "(c.company_info_id is null or c.company_info_id = 3)". Rows without a company pass
        // either way.
        if (CompanyFeature && Info.HasCompany) {
            const QString Col = Al + QStringLiteral(".company_info_id");
            if (UserCompanyId > 0)
                I.Conds.push_back({K, QStringLiteral("(%1 is null or %1 = %2)").arg(Col).arg(UserCompanyId)});
            else if (!CheckedCompanies.empty())
                I.Conds.push_back({K, QStringLiteral("(%1 is null or %1 in (%2))").arg(Col, Join(CheckedCompanies))});
        }
        if (!IgnoreServiceClassFilter && Target && *Info.ServiceClassColumn
            && (!ServiceClass.isNull() || !CheckedServiceClasses.isEmpty())) {
            if (Kind == E::sceServices)
                I.AddServiceTypes(K);
            const QString Col = L1(Info.ServiceClassColumn);
            // A fixed ServiceClass wins over the ticked ones. The list form needs at least two
            // ticked classes; with one, the branch below compares directly.
            if (ServiceClass.isNull() && CheckedServiceClasses.size() >= 2) {
                QStringList L;
                for (QChar Ch : CheckedServiceClasses)
                    L << Conn->FormatString(QString(Ch));
                I.Conds.push_back({K, QStringLiteral("(%1 is null or %1 in (%2))").arg(Col, L.join(u','))});
            } else {
                const QString V = Conn->FormatString(QString(ServiceClass.isNull() ? CheckedServiceClasses[0] : ServiceClass));
                // coalesce puts the wanted class in place of a missing one, so rows without a
                // class pass here as they do in the list form.
                I.Conds.push_back({K, QStringLiteral("coalesce(%1, %2) = %2").arg(Col, V)});
            }
        }
        // For services the type's own column is compared; a service group passes when at least one
        // of its services is of the wanted type. Other targets ignore this filter.
        if (Target && !AccountingType.isNull()) {
            const QString V = Conn->FormatString(QString(AccountingType));
            if (Kind == E::sceServices) {
                I.AddServiceTypes(K);
                I.Conds.push_back({K, QStringLiteral("st.accounting_type = ") + V});
            } else if (Kind == E::sceServiceGroups) {
                I.Conds.push_back({K, QStringLiteral("exists (select 1 from services s, service_types st where \n"
                                                     "            s.service_group_id = sg.service_group_id\n"
                                                     "        and st.service_type_id = s.service_type_id\n"
                                                     "        and st.accounting_type = %1 )")
                                          .arg(V)});
            }
        }
        // KindSelect repeats this test for the displayed accounts, so the two must be changed
        // together.
        if (Target && Kind == E::sceAccounts)
            I.Conds.push_back({K, QStringLiteral("a.account_cat <> 'd'")});
        // Asked of the target alone, so its parents may be inactive and still be part of the path.
        if (Target && ActiveOnly)
            I.Conds.push_back({K, QStringLiteral("bvx_get.obj_is_active_in(%1, %2, %3, %4) = 1")
                                      .arg(Conn->FormatString(QString(QLatin1Char(Info.Letter))), Id, StartLiteral(Conn),
                                           EndLiteral(Conn))});
    }
    // The brackets keep an "or" inside the caller's condition from breaking the rest. Kind -1
    // carries it into the second insert as well. AddTbl is taken just with a condition, since a
    // table joined by nothing would multiply the rows.
    if (!AndWhere.isEmpty()) {
        I.Conds.push_back({-1, u'(' + AndWhere + u')'});
        if (!AddTbl.isEmpty())
            I.From << AddTbl;
    }
    // -1 when there is no name search, so that Where does not put in a replacement.
    const int NameKind = NameSearch ? int(NameFilterEntity) : -1;
    // distinct is needed because the joined tables may bring the same path more than once.
    const auto Insert = [&](const QStringList &Selects, const QStringList &From, const QString &Where) {
        QString S = QStringLiteral("  insert into client_entity_tmp(") + I.Columns.join(u',') + QStringLiteral(")\n")
                    + QStringLiteral("    select distinct ") + Selects.join(u',') + u'\n' + QStringLiteral("      from ")
                    + From.join(u',');
        if (!Where.isEmpty())
            S += QStringLiteral("\n     where ") + Where;
        return S;
    };
    QString Sql = QStringLiteral("begin\n  delete from client_entity_tmp;\n")
                  + Insert(I.Selects, I.From, I.Where(false, false, QString(), NameKind));
    if (Both) {
        // Clients without a main group: group 0, and nothing of the groups' own conditions.
        QStringList Selects = I.Selects;
        // Both means client groups are visible, and as the first kind they fill position 0. The
        // zero written there is what KindSelect looks for when it adds the row for clients without
        // a main group.
        Selects[0] = QStringLiteral("0");
        QStringList From;
        // With their conditions gone these two tables would be joined to every row, so they go as
        // well. The comparison is by exact text and depends on how AddTable was given them above.
        for (const QString &F : I.From)
            if (F != QLatin1String("client_groups cg") && F != QLatin1String("params_tmp ptcg"))
                From << F;
        // A client without a main group may still belong to other groups, so a search by group
        // name finds it through is_client_in_group.
        const QString Repl = NameCond0.isEmpty()
                                 ? QString()
                                 : QStringLiteral("( exists (select 1 from client_groups cg where ") + NameCond0
                                       + QStringLiteral("\n and is_client_in_group(c.client_id, cg.client_group_id) = 1))");
        bool Alts = false, AltsLeft = false;
        for (const auto &[K, T] : I.ClassifierAlts) {
            Alts = true;
            AltsLeft = AltsLeft || K != 0;
        }
        // Only a group classifier was chosen: a client without a group cannot match it. Nor can
        // it when the clients are joined to the chosen main groups and group 0 is not one of them.
        const auto HasZero = [](const std::vector<qint64> &V) { return std::find(V.begin(), V.end(), 0) != V.end(); };
        const bool ByChosenGroups = I.From.contains(QStringLiteral("params_tmp ptdg"))
                                    && !HasZero(CheckedGroups) && !HasZero(FilteredIDs[0]);
        // Suppose the classifier tests are all on client groups: Where would drop them for this
        // insert, and every client without a group would come through unfiltered. The insert is
        // therefore left out unless a test on another level remains or there was none at all.
        if ((!Alts || AltsLeft) && !ByChosenGroups) {
            QString W = I.Where(true, true, Repl, NameKind);
            // A null and a zero client_group_id both count as no main group.
            W = W.isEmpty() ? QStringLiteral("coalesce(c.client_group_id, 0) = 0")
                            : QStringLiteral("coalesce(c.client_group_id, 0) = 0\n and ") + W;
            Sql += QStringLiteral(";\n") + Insert(Selects, From, W);
        }
    }
    return Sql + QStringLiteral(";\nend;");
}

// Builds the display select of one kind. The parts are combined by "union all", so each must
// return the same columns in the same order with matching types, which is why empty columns are
// written as null::text or null::timestamp.
QString TEntitySelectorSql::KindSelect(TbuDBConnection *Conn, TSelectClientEntity AE, const QString &Condition,
                                         bool Checked) const
{
    const auto Params = BuildParamExpressions();
    const QString P = Params[int(AE)].isEmpty() ? QStringLiteral("null") : Params[int(AE)];
    const QString From = StartLiteral(Conn), To = EndLiteral(Conn);
    // Whether the row is active in the period, and its colour (grey when not active on the work
    // date), from the row's own columns: the functions that say the same read the row again by
    // its key, once per row and twice for the colour. A resource's visible name likewise.
    struct TPeriod {
        const char *Begin, *End, *Ok;
    };
    // A contract ends on its done_dt when it has one, otherwise on its end_dt. A service must also
    // have is_active = 1. Client groups and accounts have no period here and count as active.
    const auto PeriodOf = [](char L) -> TPeriod {
        switch (L) {
        case 'C': return {"c.begin_dt", "c.end_dt", "true"};
        case 'c': return {"cc.begin_dt", "coalesce(cc.done_dt, cc.end_dt)", "true"};
        case 'g': return {"sg.begin_dt", "sg.end_dt", "true"};
        case 's': return {"s.begin_dt", "s.end_dt", "coalesce(s.is_active = 1, false)"};
        case 'w': return {"cw.begin_dt", "cw.end_dt", "true"};
        }
        return {"null", "null", "true"};
    };
    // Two periods overlap when each begins no later than the other ends, and a null end is open.
    // Both ends are inclusive: a row from 10.01 to 20.01 is active in a period that starts on
    // 20.01, but not in one that starts on 21.01.
    const auto ActiveIn = [&](char L, const QString &AFrom, const QString &ATo) {
        const TPeriod T = PeriodOf(L);
        return QStringLiteral("(case when %1 and (%2 is null or %3 is null or %3 <= %2) and (%4 is null or %5 is null or %5 >= %4) "
                              "then 1 else 0 end)")
            .arg(QLatin1String(T.Ok), ATo, QLatin1String(T.Begin), AFrom, QLatin1String(T.End));
    };
    const auto Active = [&](char L, const QString &) { return ActiveIn(L, From, To); };
    // As a subquery that depends on no row, the work date can be computed once for the statement.
    const QString WorkDay = QStringLiteral("(select bvx_session.work_date())");
    // Judged on the work date and not on the chosen period: a contract that ended in March is
    // active in a period from January on, yet is shown grey in June.
    const auto Color = [&](char L) {
        return QStringLiteral("(case when %1 = 1 then 0 else 8421504 end)::bigint").arg(ActiveIn(L, WorkDay, WorkDay));
    };
    QString Where = Condition;
    // A search has already tested activity when it filled client_entity_tmp, but the insert for
    // checked ids does not, so it is done here. Parents are shown though inactive, because the
    // tree needs them; for client groups as the target, the services and wires are tested instead.
    if (Checked && ActiveOnly
        && (AE == ClientEntity
            || (ClientEntity == E::sceClientGroups && (AE == E::sceServices || AE == E::sceClientWires)))) {
        const TKindSql &K = kKinds[int(AE)];
        Where += QStringLiteral(" and ") + Active(K.Letter, K.IdExpr()) + QStringLiteral(" = 1");
    }
    const QString Tail = QStringLiteral("::text, ");
    // tree_id is a prefix for the kind plus the id, since ids of different tables may coincide,
    // and tree_parent_id must spell the parent's tree_id the same way. Contract 15 of client 7 is
    // 'cc15' under 'c7'. The arguments are filled in by one arg call, so a percent sign inside an
    // inserted text is not taken for a place marker.
    switch (AE) {
    case E::sceClientGroups:
        // The second half adds a made-up group 'cg0' when a client without a main group was found.
        // Such clients name 'cg0' as their parent, so without this row they would hang from
        // nothing.
        return QStringLiteral("select distinct 'G' as entity, cg.client_group_id as id, null::text as type, 1 as is_active, "
                              "0 as color, 'cg' || cg.client_group_id as tree_id, "
                              "case when cg.par_group_id is not null then 'cg' || cg.par_group_id end as tree_parent_id, "
                              "cg.name, null::text as code, null::timestamp as begin_dt, null::timestamp as end_dt, "
                              "(%1)::text as param, null::text as client_groups_names, null::text as contract_name "
                              "from client_groups cg where %2\r\nunion\r\n"
                              "select 'G', 0, null::text, 1, 0, 'cg0', null::text, %3, null::text, null::timestamp, null::timestamp, null::text, "
                              "null::text, null::text "
                              "where exists (select 1 from client_entity_tmp where client_group_id = 0)")
            .arg(P, Where, Conn->FormatString(MainGroupNotDefined));
    // Each row of these is one row of its table (a key among the ids found): no duplicates to
    // take out, so no sort of the wide rows for it.
    case E::sceClients:
        // The names of each client's groups (his main group's and his service groups'), by the
        // keys of each client found: grouping them for all found clients at once scanned every
        // contract, client and service group.
        return QStringLiteral("select 'C', c.client_id, c.state_id%1%2, %5, "
                              "'c' || c.client_id, 'cg' || coalesce(c.client_group_id, 0), c.name, c.code, c.begin_dt, "
                              "c.end_dt, (%3)::text, gn.names::text, null::text "
                              "from clients c left join lateral (select string_agg(g.name, ', ' order by g.name) as names "
                              "from client_groups g where g.client_group_id in (select c.client_group_id "
                              "union select sg.client_group_id from client_contracts cc "
                              "join service_groups sg on sg.contract_id = cc.contract_id where cc.client_id = c.client_id)) gn "
                              "on true where %4")
            .arg(Tail, Active('C', QStringLiteral("c.client_id")), P, Where, Color('C'));
    case E::sceClientContracts:
        // A contract with a parent contract hangs under that one, otherwise straight under its
        // client.
        return QStringLiteral("select 'c', cc.contract_id, cc.contract_type_id%1%2, "
                              "%5, 'cc' || cc.contract_id, "
                              "case when cc.par_contract_id is not null then 'cc' || cc.par_contract_id else 'c' || cc.client_id end, "
                              "cc.ident, null::text, cc.begin_dt, cc.end_dt, (%3)::text, null::text, null::text "
                              "from client_contracts cc where %4")
            .arg(Tail, Active('c', QStringLiteral("cc.contract_id")), P, Where, Color('c'));
    case E::sceServiceGroups:
        return QStringLiteral("select 'g', sg.service_group_id, sg.service_group_type_id%1%2, "
                              "%5, 'sg' || sg.service_group_id, "
                              "case when sg.inner_par_service_group_id is not null then 'sg' || sg.inner_par_service_group_id "
                              "else 'cc' || sg.contract_id end, sg.name, null::text, sg.begin_dt, sg.end_dt, (%3)::text, null::text, "
                              "null::text "
                              "from service_groups sg where %4")
            .arg(Tail, Active('g', QStringLiteral("sg.service_group_id")), P, Where, Color('g'));
    case E::sceServices:
        return QStringLiteral("select 's', s.service_id, s.service_type_id%1%2, %5, "
                              "'s' || s.service_id, 'sg' || s.service_group_id, st.name, null::text, s.begin_dt, s.end_dt, "
                              "(%3)::text, null::text, null::text from services s join service_types st on st.service_type_id = s.service_type_id "
                              "where %4")
            .arg(Tail, Active('s', QStringLiteral("s.service_id")), P, Where, Color('s'));
    case E::sceClientWires:
        // The join to client_wires_deps gives a wire a row for each of its parents: wire 9 with
        // parents 3 and 5 appears as 'cw9' under 'cw3' and again under 'cw5'. Its name is prefixed
        // with that of the parent with the lowest id, 3, in both places. Wires outside a service
        // group are left out.
        return QStringLiteral("select distinct 'w', cw.wire_id, cw.wire_type%1%2, %5, "
                              "'cw' || cw.wire_id, case when cwd.par_wire_id is not null then 'cw' || cwd.par_wire_id "
                              "else 'sg' || cw.service_group_id end, coalesce((select p.name || ' / ' from client_wires_deps d "
                              "join client_wires p on p.wire_id = d.par_wire_id where d.wire_id = cw.wire_id "
                              "order by p.wire_id limit 1), '') || cw.name, null::text, cw.begin_dt, "
                              "cw.end_dt, (%3)::text, null::text, null::text from client_wires cw "
                              "left join client_wires_deps cwd on cwd.wire_id = cw.wire_id "
                              "where cw.service_group_id is not null and %4")
            .arg(Tail, Active('w', QStringLiteral("cw.wire_id")), P, Where, Color('w'));
    case E::sceAccounts:
        // An account hangs under its client even when it has a contract; the contract's number
        // goes into the last column instead.
        return QStringLiteral("select distinct 'A', a.account_id, a.account_type::text, 1, null::bigint, 'A' || a.account_id, "
                              "'c' || a.client_id, coalesce(a.name, a.remark) || ' (' || a.account_cat || ') ', null::text, "
                              "null::timestamp, null::timestamp, (%1)::text, null::text, cc.ident::text from accounts a "
                              "left join client_contracts cc on cc.contract_id = a.contract_id "
                              "where a.account_cat <> 'd' and %2")
            .arg(P, Where);
    }
    return QString();
}

// Only composes text, but that text reads client_entity_tmp, so the table has to be filled before
// the select is run.
QString TEntitySelectorSql::BuildDisplaySelect(TbuDBConnection *Conn, bool Checked) const
{
    QStringList Parts;
    for (int K = 0; K < kSelectClientEntityCount; ++K) {
        const auto Kind = E(K);
        if (!HasEntity(VisibleEntities, Kind))
            continue;
        // When the search is tied to a single client and HideFilterParent is set, the group level
        // is left out of the tree.
        if (Kind == E::sceClientGroups && HideFilterParent && FilteredIDs[1].size() == 1)
            continue;
        const TKindSql &I = kKinds[K];
        const QString Id = I.IdExpr(), Col = L1(I.IdColumn);
        // The ids as one array computed once, looked up by the key's index: as "in (select ...)"
        // over the session's table (no statistics) the planner scanned the whole kind's table.
        QString Cond;
        if (!*I.HierColumn) {
            Cond = QStringLiteral("%1 = any (array(select %2 from client_entity_tmp))").arg(Id, Col);
        } else {
            // Every found row brings all its ancestors; union stops at a repeated id.
            const QString Tbl = Kind == E::sceClientWires ? QStringLiteral("client_wires_deps") : L1(I.Table);
            // With contract 30 found, its parent 20 and that one's parent 10, the recursion yields
            // 30, 20 and 10, so the tree has no gaps. For wires the links come from
            // client_wires_deps, where a wire may have several parents.
            Cond = QStringLiteral("%1 = any (array(with recursive up(id) as (select distinct %2 from client_entity_tmp "
                                  "where %2 is not null union select p.%3 from %4 p join up on p.%2 = up.id "
                                  "where p.%3 is not null) select id from up))")
                       .arg(Id, Col, L1(I.HierColumn), Tbl);
        }
        Parts << KindSelect(Conn, Kind, Cond, Checked);
    }
    return Parts.join(Checked ? QStringLiteral("\nunion all\n") : QStringLiteral("\r\nunion all\r\n"));
}

// Fills client_entity_tmp with the paths of the checked ids, without the search filters. The
// target kind must be among the visible ones: its ids are the condition that limits the rows.
QString TEntitySelectorSql::BuildCheckedPathInsert(TbuDBConnection *Conn) const
{
    QStringList Columns, Selects, From, Conds;
    const bool GroupsVisible = HasEntity(VisibleEntities, E::sceClientGroups);
    for (int K = 0; K < kSelectClientEntityCount; ++K) {
        const TKindSql &Info = kKinds[K];
        if (!HasEntity(VisibleEntities, E(K)))
            continue;
        Columns << L1(Info.IdColumn);
        Selects << Info.IdExpr();
        From << KindTable(Info);
        if (K >= 1 && (K != 1 || GroupsVisible))
            Conds << kKinds[Info.Parent].IdExpr() + QStringLiteral(" = ") + L1(Info.Alias) + u'.' + L1(Info.LinkColumn);
        // The ids were staged by WriteFilterIDsToParams under the target's letter; the code test
        // keeps the rows of other kinds out.
        if (E(K) == ClientEntity) {
            From << QStringLiteral("params_tmp pt");
            Conds << Info.IdExpr() + QStringLiteral(" = pt.id");
            Conds << QStringLiteral("pt.code = ") + Conn->FormatString(QString(QLatin1Char(Info.Letter)));
        }
    }
    const auto Insert = [&](const QStringList &S, const QStringList &F, const QStringList &C) {
        return QStringLiteral("insert into client_entity_tmp (%1) \nselect distinct %2 \nfrom %3 \nwhere %4")
            .arg(Columns.join(u','), S.join(u','), F.join(u','), C.join(QStringLiteral(" and ")));
    };
    QString Sql = QStringLiteral("begin delete from client_entity_tmp;\n") + Insert(Selects, From, Conds);
    // As in the search, clients without a main group need an insert of their own. When the checked
    // ids are groups there is no such client to add.
    if (GroupsVisible && HasEntity(VisibleEntities, E::sceClients) && ClientEntity != E::sceClientGroups) {
        QStringList S = Selects, F, C;
        S[0] = QStringLiteral("0");
        for (const QString &X : From)
            if (X != QLatin1String("client_groups cg"))
                F << X;
        C << QStringLiteral("coalesce(c.client_group_id, 0) = 0");
        // Drops the join to client_groups by its exact text, which must stay the same as the one
        // built in the loop above, or the statement would name a table it no longer has.
        for (const QString &X : Conds)
            if (X != QLatin1String("cg.client_group_id = c.client_group_id"))
                C << X;
        Sql += QStringLiteral(";\n") + Insert(S, F, C);
    }
    return Sql + QStringLiteral(";\nend;");
}

namespace {
// The staging writes only the session's own tables, whose rows outlive a commit. A search that
// found no transaction open ends the one its writes began: a card saved next on the connection
// would take it for its caller's and leave its own work uncommitted.
template <typename F>
void Staged(TbuDBConnection *Conn, F Stage)
{
    // Noted before the stage runs, because afterwards a transaction it began looks the same as the
    // caller's. A transaction that was already open is neither committed nor rolled back here.
    const bool Own = !(Conn->InTransaction() || Conn->InWriteTransaction());
    try {
        Stage();
    } catch (...) {
        if (Own && (Conn->InTransaction() || Conn->InWriteTransaction())) {
            try {
                Conn->Rollback();
            } catch (const std::exception &) {
                // The first error is the one to report.
            }
        }
        // The caller gets the error of the stage itself, even if the rollback failed too.
        throw;
    }
    // Asked again because the stage may have left no transaction open, and then there is nothing
    // to commit.
    if (Own && (Conn->InTransaction() || Conn->InWriteTransaction()))
        Conn->Commit();
}
} // namespace

// The ids go in first, since the insert that is run next joins to them. Only the filling is done
// here; the returned select is for the caller to run.
QString TEntitySelectorSql::PrepareSearch(TbuDBConnection *Conn) const
{
    Staged(Conn, [&] {
        WriteFilterIDsToParams(Conn);
        Conn->Execute(BuildSearchInsert(Conn), QVariantList{}, {});
    });
    return BuildDisplaySelect(Conn, false);
}

QString TEntitySelectorSql::PrepareChecked(TbuDBConnection *Conn) const
{
    // With nothing checked the result is an empty text and the session's tables stay as they were.
    if (CheckedIDs.empty())
        return QString();
    // Works on a copy, so the filters of this query stay as they are. The filter lists are emptied
    // and the checked ids put in the target's place; that assignment must follow the clearing, or
    // it would be wiped out.
    TEntitySelectorSql Q = *this;
    // Only the checked ids of the target go to the database here.
    for (auto &L : Q.FilteredIDs)
        L.clear();
    Q.CheckedGroups.clear();
    Q.ExcludedGroups.clear();
    Q.CheckedClassifiers.clear();
    Q.ExcludedClassifiers.clear();
    Q.FilteredIDs[int(ClientEntity)] = CheckedIDs;
    Staged(Conn, [&] {
        Q.WriteFilterIDsToParams(Conn);
        Conn->Execute(Q.BuildCheckedPathInsert(Conn), QVariantList{}, {});
    });
    // Passing true adds the activity test in KindSelect that the path insert does not make.
    return Q.BuildDisplaySelect(Conn, true);
}

void InstallEntitySelectorSql()
{
    // The order of the two functions matters: search first, checked second. Each call builds its
    // object from the query it is given, so nothing is carried over between calls but the rows in
    // the session's tables.
    SetEntitySelectorStatements({
        [](const TEntitySelectorQuery &Q, TbuDBConnection *Conn) { return TEntitySelectorSql(Q).PrepareSearch(Conn); },
        [](const TEntitySelectorQuery &Q, TbuDBConnection *Conn) { return TEntitySelectorSql(Q).PrepareChecked(Conn); },
    });
}

char TEntitySelectorSql::Letter(TSelectClientEntity E)
{
    // The value is used as an index unchecked, here and in the lookups below, so it must be one of
    // the kinds in the table.
    return kKinds[int(E)].Letter;
}

int TEntitySelectorSql::Parent(TSelectClientEntity E)
{
    return kKinds[int(E)].Parent;
}

const char *TEntitySelectorSql::TypeIdField(TSelectClientEntity E)
{
    // Never null: for client groups, which have no type, it is an empty text.
    return kKinds[int(E)].TypeIdField;
}

char TEntitySelectorSql::ParamCategory(TSelectClientEntity E)
{
    return kKinds[int(E)].ParamCategory;
}
