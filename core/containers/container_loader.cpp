// The work behind a container's loading through SQL (TbuContainerLoader): queries and their
// macros, filling and creating fields from a cursor, check-ups, reselects and the incremental
// refresh by the change counters.

#include "containers/container_loader.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/ora_words.h"
#include "base/str_tokens.h"
#include "base/xml_document.h"
#include "containers/container_database.h"
#include "containers/field_lists.h"
#include "containers/fields.h"
#include "containers/lookup_fields.h"
#include "containers/sql_helper.h"

#include <QRegularExpression>

#include <set>

namespace {

// Separates the parts of a composite key in TPKV. SQLApplyMacros builds the same text with chr(7),
// so the two must change together.
constexpr QChar KeyDelim(7);

// Only these two options concern the connection. Others, such as sqoAppend and sqoCheckPrimary,
// steer the fill and are dropped here.
TbuDBQueryOptions ConnOptions(TSQLQueryOptions Options)
{
    TbuDBQueryOptions result;
    if (Options.testFlag(sqoCommit))
        result |= qoAutoCommit;
    if (Options.testFlag(sqoDoNotNotify))
        result |= qoDoNotNotify;
    return result;
}

// Replaces every Macro; true when one occurred.
bool ReplaceMacro(QString &Text, const QString &Macro, const QString &Value)
{
    if (!Text.contains(Macro))
        return false;
    Text.replace(Macro, Value);
    return true;
}

// Makes an SQL text literal by doubling the quotes inside: O'Brien becomes 'O''Brien'.
QString Quoted(const QString &S)
{
    QString s = S;
    s.replace(u'\'', QLatin1String("''"));
    return u'\'' + s + u'\'';
}

// Every occurrence of Name as a whole word (":id" never touches ":id2"), ignoring case.
QString ReplaceWord(const QString &Text, const QString &Name, const QString &Value)
{
    // An empty pattern would match at every position and scatter the value through the text.
    if (Name.isEmpty())
        return Text;
    // A word boundary is asked for only at an end that is itself a word character. ":id" starts
    // with a colon, so it gets no check in front but one behind, while "id" gets both.
    const bool wordStart = Name.front().isLetterOrNumber() || Name.front() == u'_';
    const bool wordEnd = Name.back().isLetterOrNumber() || Name.back() == u'_';
    const QString pattern = (wordStart ? QStringLiteral("(?<![\\w$#])") : QString()) + QRegularExpression::escape(Name)
                            + (wordEnd ? QStringLiteral("(?![\\w$#])") : QString());
    QString result = Text;
    // In a regular expression replacement Qt reads a backslash with a digit as a captured group,
    // so the backslashes of the value are doubled to come out as plain text. The Unicode option
    // makes letters outside ASCII count as word characters at the boundaries.
    result.replace(QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption
                                                   | QRegularExpression::UseUnicodePropertiesOption),
                   QString(Value).replace(u'\\', QLatin1String("\\\\")));
    return result;
}

// One cell of a loaded row; the column's type is looked up once per load.
void CopyCell(TbuField *AField, TbuRecord ARecord, TbuDBRecords *R, int Col, TbuDBFieldType AType)
{
    CopyDBRecordsValueToField(R, Col, AField, ARecord, AType);
}

// Ties a cursor column to the field it fills. SQLFillContainer builds these once, so the lookup by
// name is not repeated for each row.
struct TColumnMap
{
    int Column;
    TbuField *Field;
    TbuDBFieldType Type;
};

} // namespace

// The text that stands for the table in a from clause: reference name EMP with alias e gives "EMP
// e".
QString TbuContainerLoader::SQLName(const TbuDataContainer &C)
{
    return C.FAlias.isEmpty() ? C.FRefName : C.FRefName + u' ' + C.FAlias;
}

// Records that the table has changed, without reading anything; the next check-up does the
// loading. Without tfuSmartRefresh the counters are of no use and a full reload is requested.
void TbuContainerLoader::Invalidate(TbuDataContainer &C, TbuContainerInvlEvnt E, qint64 OldCounter, qint64 NewCounter)
{
    if (!C.IsSQLContainer())
        return;
    if (!C.FOptions.testFlag(tfuSmartRefresh)) {
        C.FStates |= csuNeedRefresh;
        return;
    }
    C.FStates |= csuNeedSmartRefresh;
    // -1 means that no starting point is known yet. Only the first event sets it, so later ones do
    // not move it past changes still unread. Inserted 10 to 11, then modified 11 to 12, leaves
    // FIUDCounter 10, FICounter 11 and FUCounter 12, and the refresh asks for changes above 10.
    if (C.FIUDCounter == -1)
        C.FIUDCounter = OldCounter;
    switch (E) {
    case cieInserted:
        C.FICounter = NewCounter;
        break;
    case cieModified:
        C.FUCounter = NewCounter;
        break;
    case cieDeleted:
        C.FDCounter = NewCounter;
        break;
    case cieUnknown:
        break;
    }
}

// Marks the content as loaded and drops the request for a full reload. csuNeedSmartRefresh is left
// alone; SQLSelectRecords and SQLAutoSelectRecords clear it themselves.
void TbuContainerLoader::Validate(TbuDataContainer &C)
{
    C.FStates |= csuExternalLoaded;
    C.FStates &= ~TbuContainerStates(csuNeedRefresh);
}

// Collects the data fields that can appear in SQL, replacing whatever List held. One matching flag
// is enough both to include and to exclude a field, and empty IncludeOptions let all kinds
// through. An ignored container gives an empty list.
int TbuContainerLoader::SQLFieldsList(TbuDataContainer &C, TbuFieldOptions IncludeOptions,
                                      TbuFieldOptions ExcludeOptions, TInternalFieldList &List)
{
    List.Clear();
    if (C.IsIgnored())
        return 0;
    for (TbuField *f : C.FDataFields) {
        if (f->IsIgnored() || f->RefName().isEmpty() || f->HasOption(ffuLocal))
            continue;
        if (IncludeOptions && !(f->Options() & IncludeOptions))
            continue;
        if (f->Options() & ExcludeOptions)
            continue;
        List.Add(f);
    }
    return List.Count();
}

// Builds the column list of a select. AIndent is the column at which the list starts in its line:
// continuation lines are indented to it, and 0 turns wrapping off.
QString TbuContainerLoader::SQLGetSelectFields(TbuDataContainer &C, int AIndent, bool AJoined)
{
    TInternalFieldList list;
    // With no selectable field the query asks for all columns, through the alias if there is one.
    if (C.SQLFieldsList({}, ffuSQLSkipSelect, list) == 0)
        return C.FAlias.isEmpty() ? QStringLiteral("*") : C.FAlias + QStringLiteral(".*");
    QString result;
    int width = 0;
    for (int i = 0; i < list.Count(); ++i) {
        // A joined column is an expression from another table, so it is given the field's name in
        // quotes as its column name.
        const QString joined = AJoined ? C.FSQLSelectJoinColumns.value(list[i]->Name()) : QString();
        const QString item = joined.isEmpty() ? list[i]->SQLNameWithAlias()
                                              : joined + QStringLiteral(" \"") + list[i]->Name() + u'"';
        if (i == 0) {
            result = item;
            width = AIndent + int(item.size());
            continue;
        }
        // The 2 counts the comma and space. At width 100 an item of 18 characters reaches 120 and
        // moves to a new line, while one of 17 stays.
        if (AIndent > 0 && width + int(item.size()) + 2 >= 120) {
            result += QStringLiteral(",\n") + QString(AIndent, u' ') + item;
            width = AIndent + int(item.size());
        } else {
            result += QStringLiteral(", ") + item;
            width += int(item.size()) + 2;
        }
    }
    return result;
}

// Returns the text of a select with its field and table macros filled in; the where macros are
// left for SQLApplyMacros. A template in the container's XML node comes first and an automatic
// select is the fallback. Smart shapes only the automatic text, so a template used for a smart
// refresh must bring its own ntfrom and ntwhere macros.
QString TbuContainerLoader::SQLGetSelectQuery(TbuDataContainer &C, const QString &ID, bool MakeAutoSelect, bool Smart)
{
    C.SQLCheckIgnored();
    QString text;
    if (C.FDOMNode) {
        for (int i = 0; i < C.FDOMNode->ChildrenCount(); ++i) {
            TbuXMLNode *child = C.FDOMNode->Children(i);
            if (child->TagName() != "sql:select")
                continue;
            // With no ID the first sql:select child is taken, whatever its id. With one, the ids
            // are compared without case and children lacking an id are passed over.
            if (!ID.isEmpty()) {
                TbuXMLAttr *attr = child->FindAttr("id");
                if (!attr || !SameTextAscii(QString::fromUtf8(attr->Value()), ID))
                    continue;
            }
            text = QString::fromUtf8(child->OwnText());
            break;
        }
    }
    // A named query that is not found is not replaced by the automatic select; the text stays
    // empty.
    if (text.isEmpty() && ID.isEmpty() && MakeAutoSelect) {
        text = QStringLiteral("select %select-fields%\n  from %from-table%");
        if (Smart)
            text += QStringLiteral("%,ntfrom% where %where-and%%ntwhere%");
    }
    const QString selectFields = QStringLiteral("%select-fields%");
    const QString fromTable = QStringLiteral("%from-table%");
    const qsizetype at = text.indexOf(selectFields);
    // The joins go right after the table of a select of the fields from it (not between the
    // table and an alias of the template's own); a select that reads its rows otherwise keeps
    // the fields' own names.
    static const QRegularExpression kFieldsFromTable(
        QStringLiteral("%select-fields%\\s+from\\s+%from-table%(?=\\s*($|[),;%]|(where|order|group|having|limit|offset|"
                       "union|intersect|except|left|right|full|inner|cross|join|natural|for|window|fetch)\\b))"),
        QRegularExpression::CaseInsensitiveOption);
    // Must be decided while both macros are still in the text, because the pattern looks for them.
    // The joins are used only if the table macro occurs exactly once.
    const bool joined = !C.FSQLSelectJoins.isEmpty() && text.count(fromTable) == 1 && text.contains(kFieldsFromTable);
    if (at >= 0) {
        // The position inside the line becomes the indent. In "select %select-fields%" the macro
        // is at 7 and no line break precedes it: lastIndexOf gives -1, lineStart is 0 and the
        // indent 7.
        const qsizetype lineStart = text.lastIndexOf(u'\n', at) + 1;
        text.replace(selectFields, TbuContainerLoader::SQLGetSelectFields(C, int(at - lineStart), joined));
    }
    text.replace(fromTable, joined ? C.SQLName() + C.FSQLSelectJoins : C.SQLName());
    return text;
}

// Puts the conditions into a query text. A filled NTWhere makes it a smart select, joined to the
// change table NT_TC; an empty one strips those macros, so the same template also serves a full
// load.
QString TbuContainerLoader::SQLApplyMacros(TbuDataContainer &C, const QString &Query, const QString &Where,
                                           TSQLQueryOptions, const QString &NTWhere)
{
    QString text = Query;
    static const QString ntFrom[] = {QStringLiteral("%,ntfrom,%"), QStringLiteral("%,ntfrom%"),
                                     QStringLiteral("%ntfrom,%"), QStringLiteral("%ntfrom%")};
    static const QString ntWhere[] = {QStringLiteral("%and-ntwhere-and%"), QStringLiteral("%and-ntwhere%"),
                                      QStringLiteral("%ntwhere-and%"), QStringLiteral("%ntwhere%")};
    if (!NTWhere.isEmpty()) {
        const QString nt = QStringLiteral("NT_TC");
        bool found = ReplaceMacro(text, ntFrom[0], QStringLiteral(", NT_TC, "));
        // The replacement stands before "|| found" on purpose: the other way round,
        // short-circuiting would skip it once an earlier macro had been found.
        found = ReplaceMacro(text, ntFrom[1], QStringLiteral(", NT_TC")) || found;
        found = ReplaceMacro(text, ntFrom[2], QStringLiteral("NT_TC, ")) || found;
        found = ReplaceMacro(text, ntFrom[3], nt) || found;
        if (!found)
            throw Exception(QStringLiteral("SQLApplyMacros: macros %ntfrom% not found"));
        // Writes the key of a row the way TPKV stores it. Two key fields ID and LN, without an
        // alias, give (ID)::text||chr(7)||(LN)::text. The order of the fields has to agree with
        // the stored key, or no row would match.
        QStringList keys;
        for (TbuField *f : C.FDataFields)
            if (f->HasOption(ffuPrimaryKey) && !f->IsIgnored())
                keys.append(QStringLiteral("(%1)::text").arg(f->SQLName())); // TPKV is text
        if (keys.isEmpty())
            throw Exception(QStringLiteral("SQLApplyMacros: [%1]: primary key not defined").arg(C.FName.toUpper()));
        // The three texts go into one arg call, which fills the markers in a single pass, so a
        // percent sign with a digit inside a text already inserted is not taken for a marker.
        const QString n = QStringLiteral("NT_TC.TNME = %1 AND NT_TC.TPKV = %2 AND %3")
                              .arg(Quoted(C.FRefName.toUpper()), keys.join(QLatin1String("||chr(7)||")), NTWhere);
        found = ReplaceMacro(text, ntWhere[0], QStringLiteral(" and ") + n + QStringLiteral(" and "));
        found = ReplaceMacro(text, ntWhere[1], QStringLiteral(" and ") + n) || found;
        found = ReplaceMacro(text, ntWhere[2], n + QStringLiteral(" and ")) || found;
        found = ReplaceMacro(text, ntWhere[3], n) || found;
        if (!found)
            throw Exception(QStringLiteral("SQLApplyMacros: macros %ntwhere% not found"));
    } else {
        for (const QString &m : ntFrom)
            text.remove(m);
        for (const QString &m : ntWhere)
            text.remove(m);
    }
    // Longer macros first: "%where%" is a part of none of the others, but keep the order explicit.
    const std::pair<QString, QString> whereMacros[] = {
        {QStringLiteral("%where-where%"), QStringLiteral("where ") + Where},
        {QStringLiteral("%where-or%"), u'(' + Where + QStringLiteral(") or ")},
        {QStringLiteral("%or-where%"), QStringLiteral(" or (") + Where + u')'},
        {QStringLiteral("%where-and%"), QStringLiteral(" (") + Where + QStringLiteral(") and ")},
        {QStringLiteral("%and-where%"), QStringLiteral(" and (") + Where + u')'},
        {QStringLiteral("%where%"), Where},
    };
    // Variants that add "and" or "or" also put the condition in brackets: "a=1 or b=2" at
    // %and-where% becomes " and (a=1 or b=2)". If the query has no where macro, the condition is
    // appended at its end, which suits only a text without a where or order by clause of its own.
    if (!Where.isEmpty()) {
        bool found = false;
        for (const auto &[macro, value] : whereMacros)
            found = ReplaceMacro(text, macro, value) || found;
        if (!found)
            text += QStringLiteral("\n where ") + Where;
    } else {
        // Without a condition the macros vanish together with their connecting words, so "where
        // %where-and%%ntwhere%" still leaves a valid clause in a smart select.
        for (const auto &[macro, value] : whereMacros)
            text.remove(macro);
    }
    // Substitution variables come last, so they are also replaced inside the conditions just
    // inserted.
    if (C.FSubstVariables && C.FSubstVariables->Count() > 0)
        C.FSubstVariables->ApplyTo(text);
    return text;
}

// Writes the values into the text as literals instead of binding them. Names and values are paired
// by position, and what the longer list has beyond the shorter is ignored. Without a connection to
// format them, values other than null are written as quoted text, so 5 becomes '5'.
QString TbuContainerLoader::SQLApplyParams(TbuDataContainer &C, const QString &Query, const QStringList &Params,
                                           const QVariantList &Values)
{
    QString text = Query;
    TbuDBConnection *conn = C.FDatabase ? C.FDatabase->DBConnection() : nullptr;
    const qsizetype n = std::min(Params.size(), Values.size());
    for (qsizetype i = 0; i < n; ++i) {
        const QVariant &v = Values[i];
        QString literal;
        if (conn)
            literal = conn->FormatValue(v, true);
        else
            literal = VarIsNull(v) ? QStringLiteral("null") : Quoted(v.toString());
        text = ReplaceWord(text, Params[i], literal);
    }
    if (C.FSubstVariables && C.FSubstVariables->Count() > 0)
        C.FSubstVariables->ApplyTo(text);
    return text;
}

// Splits both lists and hands the pairs to the overload above, stopping when either list ends.
// With chkQuoters and a single quote as Quoter, the item 'O''Brien' is reduced to O'Brien and
// quoted again when it is written as a literal. The values are passed on as text, also where they
// look like numbers.
QString TbuContainerLoader::SQLApplyParams(TbuDataContainer &C, const QString &Query, const QString &ParamList,
                                           const QString &ValueList, QChar Delimiter, bool chkQuoters, QChar Quoter)
{
    TTokenReader params(ParamList, Delimiter);
    TTokenReader values(ValueList, Delimiter);
    QStringList names;
    QVariantList vals;
    QString p, v;
    while (params.NextToken(p, false, QChar()) && values.NextToken(v, chkQuoters, Quoter)) {
        // A value in quotes is the text between them; it is always written back as a literal.
        if (chkQuoters && v.size() >= 2 && v.front() == Quoter && v.back() == Quoter)
            v = v.mid(1, v.size() - 2).replace(QString(2, Quoter), QString(Quoter));
        names.append(p);
        vals.append(v);
    }
    return C.SQLApplyParams(Query, names, vals);
}

// Chooses between a full load and a smart refresh. The smart way needs a container that is already
// loaded, has a smart refresh pending and no full one requested; otherwise the whole select runs.
void TbuContainerLoader::SQLAutoSelectRecords(TbuDataContainer &C, const QString &Where, TSQLQueryOptions Options,
                                              const QString &BindVariableValues, const QString &QueryID)
{
    C.SQLCheckIgnored();
    if (C.FStates.testFlag(csuNeedRefresh) || !C.FStates.testFlag(csuNeedSmartRefresh)
        || !C.FStates.testFlag(csuExternalLoaded)) {
        const QString query = C.SQLApplyMacros(C.SQLGetSelectQuery(QueryID, true, false), Where, Options, QString());
        C.SQLSelectRecords(query, Options, BindVariableValues);
        return;
    }
    TbuUpdateGuard guard(&C);
    // Both selects run before memory changes: a refresh that fails leaves the rows as they were.
    const QStringList deleted = C.FIUDCounter < C.FDCounter ? C.SQLReadDeletedKeys(Options) : QStringList();
    C.SQLAutoCheckInsOrModRecords(Where, Options, BindVariableValues);
    C.SQLRemoveDeletedKeys(deleted);
    // The starting point moves up to the highest counter seen: inserts 11, updates 14 and deletes
    // 12 give 14. It moves only after both steps have succeeded, so after an error the next
    // refresh covers the same changes again.
    C.FIUDCounter = std::max({C.FICounter, C.FUCounter, C.FDCounter});
    C.FStates &= ~TbuContainerStates(csuNeedSmartRefresh);
}

// Runs a finished query and fills the container from its cursor. With BindVariableValues empty,
// the container's own bind variables are used.
void TbuContainerLoader::SQLSelectRecords(TbuDataContainer &C, const QString &Query, TSQLQueryOptions Options,
                                          const QString &BindVariableValues)
{
    TbuDBConnection *conn = C.FDatabase ? C.FDatabase->DBConnection() : nullptr;
    if (!conn)
        throw Exception(QStringLiteral("%1: no database connection").arg(C.FName));
    std::unique_ptr<TbuDBRecords> records = BindVariableValues.isEmpty()
                                                ? conn->Select(Query, ConnOptions(Options), C.BindVariables())
                                                : conn->Select(Query, ConnOptions(Options), BindVariableValues);
    C.SQLFillContainer(records.get(), Options);
    // Validate does not clear this flag, so it is cleared here, and only when the fill did not
    // throw.
    C.FStates &= ~TbuContainerStates(csuNeedSmartRefresh);
}

// Runs a query whose parameters are written into it as literals. Quotes in ValueList are not
// interpreted but belong to the value. SQLApplyMacros is not called, so where macros in a template
// would remain in the text.
void TbuContainerLoader::SQLSelectRecordsA(TbuDataContainer &C, const QString &QueryId, const QString &ParamList,
                                           const QString &ValueList, TSQLQueryOptions Options,
                                           const QString &BindVariableValues, QChar Delimiter)
{
    const QString query = C.SQLApplyParams(C.SQLGetSelectQuery(QueryId, QueryId.isEmpty(), false), ParamList, ValueList,
                                           Delimiter, false, u'\'');
    C.SQLSelectRecords(query, Options, BindVariableValues);
}

// Moves the rows of a cursor into the container, from the cursor's current row on. Without
// sqoCheckPrimary each row becomes a new record; with it, a row whose key is already held updates
// that record. Without sqoAppend the old records are cleared first.
void TbuContainerLoader::SQLFillContainer(TbuDataContainer &C, TbuDBRecords *DBRecords, TSQLQueryOptions Options)
{
    C.BeginUpdate();
    std::set<QString> skipped;
    bool ok = false;
    try {
        if (!Options.testFlag(sqoAppend) && C.FRecords->RecordCount() > 0)
            C.Clear();
        // Has to come before the columns are mapped, since the mapping looks for the fields
        // created here.
        if (Options.testFlag(sqoCreateFields))
            C.SQLCreateFields(DBRecords);

        std::vector<TColumnMap> map;
        for (int col = 0; col < DBRecords->FieldCount(); ++col) {
            const QString name = DBRecords->GetFieldName(col);
            TbuField *f = C.FFields->FindFieldRef(name);
            if (!f || f->FieldKind() != fkData) {
                // Names of columns without a data field are collected only if somebody listens.
                // The set keeps each name once and in sorted order for the hint.
                if (C.FDatabase && C.FDatabase->OnCheckIgnoredHint)
                    skipped.insert(name);
                continue;
            }
            map.push_back({col, f, DBRecords->GetFieldType(col)});
        }

        if (!Options.testFlag(sqoCheckPrimary)) {
            if (DBRecords->RowCount() > 0)
                C.SetCapacity(quint32(C.FRecords->RecordCount() + DBRecords->RowCount()));
            // With the sort order cancelled, rows are added as they come and the order is restored
            // once at the end. Both the normal and the error path must restore it, or the main set
            // would stay unsorted after a failed load.
            TSavedSortInfo sort;
            C.FRecords->SaveSortInfo(sort);
            C.FRecords->CancelSort();
            // The sorted sets take the rows once at the end: one sorted insert per row moves the
            // set's tail each time. Nothing reads them meanwhile unless a record hook is set.
            const bool deferIndexes = !C.FOnRecordEvent && C.DeferIndexAdds(C.FRecords->RecordCount() == 0);
            try {
                for (; !DBRecords->Eof(); DBRecords->Next()) {
                    TbuRecord rec = C.CreateRecord(rimDefault);
                    try {
                        for (const TColumnMap &m : map)
                            CopyCell(m.Field, rec, DBRecords, m.Column, m.Type);
                    } catch (...) {
                        // The record has not been added to the container yet, so nobody else would
                        // free it.
                        C.DestroyRecord(rec);
                        throw;
                    }
                    C.AddRecord(rec);
                }
            } catch (...) {
                C.FRecords->RestoreSortInfo(sort);
                // Only a deferral that was really started may be ended, hence the flag returned by
                // DeferIndexAdds.
                if (deferIndexes) {
                    try {
                        C.EndDeferredIndexAdds();
                    } catch (...) {
                        // the load's own error is the one to tell
                    }
                }
                throw;
            }
            C.FRecords->RestoreSortInfo(sort);
            if (deferIndexes)
                C.EndDeferredIndexAdds();
        } else {
            TInternalFieldList keys;
            for (TbuField *f : C.FDataFields)
                if (f->HasOption(ffuPrimaryKey) && !f->IsIgnored())
                    keys.Add(f);
            std::vector<TColumnMap> keyCols, valueCols;
            TbuRecordSet *searched = C.FRecords.get();
            if (keys.Count() > 0) {
                for (const TColumnMap &m : map)
                    (keys.IndexOf(m.Field) >= 0 ? keyCols : valueCols).push_back(m);
                // A key field missing from the query would keep its default value in the searched
                // record and match the wrong row, so this is refused before the first row is read.
                for (TbuField *k : keys) {
                    bool mapped = false;
                    for (const TColumnMap &m : keyCols)
                        mapped = mapped || m.Field == k;
                    if (!mapped)
                        throw Exception(QStringLiteral("%1: Not all primary key fields in query").arg(C.FName));
                }
                // Without an index on the key the main set is scanned.
                if (TbuRecordSet *index = C.FindIndex(keys))
                    searched = index;
            } else {
                // Without a primary key all data fields together act as the key, so a row is added
                // only if no equal record is held. Fields the query lacks take part with their
                // default values.
                for (TbuField *f : C.FDataFields)
                    if (!f->IsIgnored())
                        keys.Add(f);
                keyCols = map;
            }
            // One spare record carries the key of the current row and is reused until a row proves
            // to be new. Value columns go into it only just before it is added, so it brings
            // nothing over from an earlier row but key cells, which the next row overwrites.
            TbuRecord rec = nullptr;
            try {
                for (; !DBRecords->Eof(); DBRecords->Next()) {
                    if (!rec)
                        rec = C.CreateRecord(rimDefault);
                    for (const TColumnMap &m : keyCols)
                        CopyCell(m.Field, rec, DBRecords, m.Column, m.Type);
                    TbuRecord found = nullptr;
                    if (searched->Locate(keys, rec, found) && found) {
                        for (const TColumnMap &m : valueCols)
                            CopyCell(m.Field, found, DBRecords, m.Column, m.Type);
                        // The cells were changed directly in the record, so the container has to
                        // be told about it.
                        C.UpdateRecord(found);
                    } else {
                        for (const TColumnMap &m : valueCols)
                            CopyCell(m.Field, rec, DBRecords, m.Column, m.Type);
                        C.AddRecord(rec);
                        // The record now belongs to the container. Forgetting it here makes the
                        // next row start a new one and keeps the clean-up below from destroying
                        // it.
                        rec = nullptr;
                    }
                }
            } catch (...) {
                if (rec)
                    C.DestroyRecord(rec);
                throw;
            }
            // A spare record is left over when the last row updated a record already held.
            if (rec)
                C.DestroyRecord(rec);
        }
        ok = true;
    } catch (...) {
        // A fill cut short is no load: the next check reloads.
        C.FStates &= ~TbuContainerStates(csuExternalLoaded);
        if (C.IsSQLContainer())
            C.FStates |= csuNeedRefresh;
        C.EndUpdate();
        throw;
    }
    // Done before the update ends, so that whatever EndUpdate sets off finds the container marked
    // as loaded.
    if (ok)
        C.Validate();
    C.EndUpdate();
    if (!skipped.empty() && C.FDatabase && C.FDatabase->OnCheckIgnoredHint) {
        QStringList names(skipped.begin(), skipped.end());
        QString hint = C.RootName() + QStringLiteral(" [") + C.FRefName
                       + QStringLiteral("] next columns does not exists in APP side, but selected from DB: ")
                       + names.join(QLatin1String(", "));
        C.FDatabase->OnCheckIgnoredHint(&C, hint);
    }
}

// Replaces the fields of the container with fields made from the cursor's columns. Existing fields
// are dropped first.
void TbuContainerLoader::SQLCreateFields(TbuDataContainer &C, TbuDBRecords *DBRecords)
{
    TbuUpdateGuard guard(&C);
    C.ClearFields();
    for (int col = 0; col < DBRecords->FieldCount(); ++col) {
        const QString column = DBRecords->GetFieldName(col);
        QString name = column;
        // Column names may repeat in a select: the second ID becomes ID_1 and the third ID_2.
        for (int n = 1; C.FindField(name); ++n)
            name = column + QStringLiteral("_%1").arg(n);
        const TbuDBFieldType type = DBRecords->GetFieldType(col);
        const int size = DBRecords->GetFieldSize(col);
        TbuDataType dataType;
        bool sized = false;
        switch (type) {
        case dftString:
            // A text column of size 1 becomes a character field, which needs no size of its own;
            // longer ones take over their size as a limit.
            dataType = size == 1 ? ftuChar : ftuString;
            sized = size != 1;
            break;
        case dftWideString:
            dataType = size == 1 ? ftuChar : ftuWideString;
            sized = size != 1;
            break;
        case dftInteger:
            dataType = ftuInteger;
            break;
        case dftInteger64:
            dataType = ftuInt64;
            break;
        case dftFloat:
            dataType = ftuFloat;
            break;
        case dftDateTime:
            dataType = ftuDateTime;
            break;
        case dftDate:
            dataType = ftuDate;
            break;
        case dftTime:
            dataType = ftuTime;
            break;
        default:
            // A column of another type gets no field, and the fill that follows treats it as a
            // column without a match.
            continue;
        }
        TbuField *f = C.CreateField(name, fkData, dataType, {}, name);
        f->SetCaption(name);
        if (sized) {
            f->SetMaxSize(size);
            // The display width is at most 20, yet never less than the name: a DESCRIPTION column
            // (11 letters) of size 5 gets 11, one of size 200 gets 20.
            f->SetWidth(std::min(size, 20));
        }
        if (f->Width() < name.size())
            f->SetWidth(int(name.size()));
    }
    if (C.FOnAfterSQLCreateFields)
        C.FOnAfterSQLCreateFields(&C);
}

// Loads the container only if something calls for it: force, no load so far, or a pending full or
// smart refresh. Containers without SQL are not loaded themselves but can still have their lookups
// checked. ForceRefresh does not request a full load by itself, so a pending smart refresh stays
// incremental.
bool TbuContainerLoader::SQLCheckUp(TbuDataContainer &C, bool CheckLookup, bool ForceRefresh, const QString &Where,
                                    TSQLQueryOptions Options, const QString &BindVariableValues, const QString &QueryID)
{
    if (C.IsIgnored())
        return false;
    const bool due = C.IsSQLContainer()
                     && (ForceRefresh || !C.FStates.testFlag(csuExternalLoaded) || C.FStates.testFlag(csuNeedRefresh)
                         || C.FStates.testFlag(csuNeedSmartRefresh));
    if (due && CheckLookup) {
        // Keeps this container's update open until its lookup containers are loaded as well.
        TbuUpdateGuard guard(&C);
        C.SQLAutoSelectRecords(Where, Options, BindVariableValues, QueryID);
        return C.SQLCheckUpLookup();
    }
    if (due) {
        C.SQLAutoSelectRecords(Where, Options, BindVariableValues, QueryID);
        return true;
    }
    return CheckLookup ? C.SQLCheckUpLookup() : false;
}

// Loads the containers that lookup fields read from, as far as they are due, and tells whether one
// of those check-ups reported a load.
bool TbuContainerLoader::SQLCheckUpLookup(TbuDataContainer &C)
{
    bool result = false;
    for (TbuField *f : *C.FFields) {
        if (f->FieldKind() != fkLookup || f->HasOption(ffuNoCheckup))
            continue;
        auto *lookup = static_cast<TbuLookupField *>(f);
        if (!lookup->IsResolved())
            lookup->LookupUpdate();
        const QList<TbuField *> &keys = lookup->KeyFields();
        // A lookup is skipped only if all of its key fields carry ffuNoCheckup. The flag starts as
        // false for a lookup without keys, so such a field is not skipped for this reason.
        bool allNoCheckup = !keys.isEmpty();
        for (TbuField *k : keys)
            allNoCheckup = allNoCheckup && k->HasOption(ffuNoCheckup);
        if (allNoCheckup || !lookup->LookupContainer())
            continue;
        // Called without CheckLookup, so the other container does not follow its own lookups in
        // turn; two containers that look each other up would otherwise call back and forth without
        // end.
        if (lookup->LookupContainer()->SQLCheckUp(false, false))
            result = true;
        // The value shown may itself come from a further lookup. That one extra level is loaded
        // here, because the call above does not follow it.
        TbuField *resultField = lookup->LookupResultField();
        if (resultField && resultField->FieldKind() == fkLookup) {
            auto *inner = static_cast<TbuLookupField *>(resultField);
            if (!inner->IsResolved())
                inner->LookupUpdate();
            if (inner->LookupContainer() && inner->LookupContainer()->SQLCheckUp(false, false))
                result = true;
        }
    }
    return result;
}

bool TbuContainerLoader::SQLCheckUpByFK(TbuDataContainer &C, TbuField *FKField, const QVariant &Value,
                                        const QString &QueryID)
{
    return C.SQLCheckUpByFK(QList<TbuField *>{FKField}, QVariantList{Value}, QueryID);
}

bool TbuContainerLoader::SQLCheckUpByFK(TbuDataContainer &C, const QList<TbuField *> &AFKFields,
                                        const QVariantList &AValues, const QString &QueryID)
{
    // Binds of an earlier query have to go before BindEqual prepares the conditions for this one.
    C.ClearBindVars();
    QStringList parts;
    for (qsizetype i = 0; i < AFKFields.size() && i < AValues.size(); ++i) {
        const QString part = C.BindEqual(AFKFields[i], AValues[i]);
        if (!part.isEmpty())
            parts.append(part);
    }
    return C.SQLCheckUp(parts.join(QLatin1String(" and ")), QueryID);
}

// Reads the rows with the given field values from the database and merges them into the records
// already held. AndWhere is joined on with a plain "and", so an "or" inside it needs its own
// brackets.
void TbuContainerLoader::SQLAutoReselectRecords(TbuDataContainer &C, const QString &AFieldNames, TbuValues AValues,
                                                const QString &AndWhere)
{
    C.ClearBindVars();
    TTokenReader names(AFieldNames, u';');
    QStringList parts;
    QString name;
    for (qsizetype i = 0; names.NextToken(name); ++i) {
        TbuField *f = C.FieldByName(name);
        // A missing value counts as an empty one: for "A;B" with the single value 5, B is compared
        // with an empty QVariant.
        const QVariant v = i < qsizetype(AValues.size()) ? AValues[i] : QVariant();
        // In SQL "= null" is never true, so a null value needs its own form of condition and no
        // bind variable.
        if (IsNullForField(f, v)) {
            parts.append(f->SQLName() + QStringLiteral(" is null"));
            continue;
        }
        QString bindName = name;
        // A bind variable may not share its name with one of these words, so a digit is added; the
        // condition below uses the changed name too.
        if (IsInWordLists(bindName, {&OraPseudoColumns(), &OraNoParenFunctions()}))
            bindName += u'1';
        C.BindVariables()->Add(bindName, v, btIn);
        parts.append(QStringLiteral("%1 = :%2").arg(f->SQLName(), bindName));
    }
    if (!AndWhere.isEmpty())
        parts.append(AndWhere);
    // sqoAppend keeps the other records, and sqoCheckPrimary updates a record already held instead
    // of adding it a second time.
    C.SQLAutoSelectRecords(parts.join(QLatin1String(" and ")), TSQLQueryOptions(sqoAppend | sqoCheckPrimary));
}

void TbuContainerLoader::SQLAutoReselectRecords(TbuDataContainer &C, TbuField *AField, const QVariant &AValue,
                                                const QString &AndWhere)
{
    C.SQLAutoReselectRecords(AField->Name(), TbuValues(&AValue, 1), AndWhere);
}

// Looks in memory first, then selects from the database and looks in memory again, since the
// select itself hands back no record. ForceSelect leaves out the first look, for a caller that
// needs current values. AndWhere narrows only the select, not the search in memory.
bool TbuContainerLoader::SQLFindRecord(TbuDataContainer &C, const QString &AFieldNames, TbuValues AValues,
                                       TbuRecord &FoundRec, const QString &AndWhere, bool ForceSelect)
{
    FoundRec = nullptr;
    if (!ForceSelect && C.Locate(AFieldNames, AValues, FoundRec))
        return true;
    FoundRec = nullptr;
    C.SQLAutoReselectRecords(AFieldNames, AValues, AndWhere);
    return C.Locate(AFieldNames, AValues, FoundRec);
}

bool TbuContainerLoader::SQLFindRecord(TbuDataContainer &C, TbuField *AField, const QVariant &AValue,
                                       TbuRecord &FoundRec, const QString &AndWhere, bool ForceSelect)
{
    return C.SQLFindRecord(AField->Name(), TbuValues(&AValue, 1), FoundRec, AndWhere, ForceSelect);
}

bool TbuContainerLoader::SQLFindRecord(TbuDataContainer &C, const QVariant &PkValue, TbuRecord &FoundRec,
                                       bool ForceSelect)
{
    const TInternalFieldList &pk = C.PKFields();
    if (pk.Count() == 0)
        throw Exception(QStringLiteral("[%1]: primary key not defined").arg(C.FName.toUpper()));
    // The value is compared with the first key field alone, so it identifies a record only where
    // the key has a single field.
    return C.SQLFindRecord(pk[0], PkValue, FoundRec, QString(), ForceSelect);
}

void TbuContainerLoader::SQLAutoCheckDeletedRecords(TbuDataContainer &C, const QString &, TSQLQueryOptions Options,
                                                    const QString &)
{
    // No deletion has been reported since the last refresh, so the query is spared. FIUDCounter is
    // not moved here; SQLAutoSelectRecords does that once the inserts and updates are in as well.
    if (!(C.FIUDCounter < C.FDCounter))
        return;
    C.SQLRemoveDeletedKeys(C.SQLReadDeletedKeys(Options));
}

// Reads the keys of rows deleted since the last refresh and changes nothing in memory, which lets
// the caller run its other select before it removes records. Rows written by the current session
// are left out unless sqoSmartNoSkipCurSid is set.
QStringList TbuContainerLoader::SQLReadDeletedKeys(TbuDataContainer &C, TSQLQueryOptions Options)
{
    TInternalFieldList keys;
    C.FFields->MakeList(flfPrimary, keys, true);
    if (keys.Count() == 0)
        throw Exception(QStringLiteral("[%1]: primary key not defined").arg(C.FName.toUpper()));
    QString query = QStringLiteral("SELECT TPKV FROM NT_TC WHERE NT_TC.TNME = %1 AND CDLT > %2")
                        .arg(Quoted(C.FRefName.toUpper()))
                        .arg(C.FIUDCounter);
    if (!Options.testFlag(sqoSmartNoSkipCurSid))
        query += QStringLiteral(" AND NT_TC.USID <> BVX_PARAMS.GET_SESSION_ID()");
    // The cast on nullptr picks the Select overload that takes bind variables rather than the one
    // with a text.
    std::unique_ptr<TbuDBRecords> rows =
        C.FDatabase->DBConnection()->Select(query, ConnOptions(Options), static_cast<TbuBindVariables *>(nullptr));
    QStringList out;
    for (; !rows->Eof(); rows->Next())
        out.append(rows->GetAsString(0));
    return out;
}

void TbuContainerLoader::SQLRemoveDeletedKeys(TbuDataContainer &C, const QStringList &AKeys)
{
    if (AKeys.isEmpty())
        return;
    TInternalFieldList keys;
    C.FFields->MakeList(flfPrimary, keys, true);
    TbuUpdateGuard guard(&C);
    // A scratch record that only carries the key for Locate. It is not added to the container, so
    // both ways out of the loop must destroy it.
    TbuRecord probe = C.CreateRecord(rimDefault);
    try {
        for (const QString &tpkv : AKeys) {
            // A single key is taken whole, so a delimiter character inside its value does no harm.
            // A composite key is split into one part for each field, and a text with another
            // number of parts is passed over.
            const QStringList parts = keys.Count() == 1 ? QStringList{tpkv} : tpkv.split(KeyDelim);
            if (parts.size() != keys.Count())
                continue;
            for (int i = 0; i < keys.Count(); ++i)
                keys[i]->SetAsString(probe, parts[i]);
            TbuRecord found = nullptr;
            // A deleted row that was not loaded here is simply not found.
            if (C.FRecords->Locate(keys, probe, found) && found)
                C.DeleteRecord(found);
        }
    } catch (...) {
        C.DestroyRecord(probe);
        throw;
    }
    C.DestroyRecord(probe);
}

// Fetches the rows inserted or modified since the last refresh and merges them in. The counters
// tell which kinds of change happened, and with neither no query runs.
void TbuContainerLoader::SQLAutoCheckInsOrModRecords(TbuDataContainer &C, const QString &Where,
                                                     TSQLQueryOptions Options, const QString &BindVariableValues)
{
    const qint64 i = C.FIUDCounter;
    const bool ins = i < C.FICounter, mod = i < C.FUCounter;
    if (!ins && !mod)
        return;
    // With FIUDCounter 10, FICounter 12 and FUCounter 10 only inserts are asked for: CINS > 10.
    // For updates alone, CINS <= 10 limits the select to rows that existed before. CDLT = 0 leaves
    // out rows deleted in the meantime, whose keys SQLReadDeletedKeys reads.
    QString c;
    if (ins && mod)
        c = QStringLiteral("NT_TC.CDLT = 0 AND (NT_TC.CINS > %1 OR NT_TC.CMDF > %1)").arg(i);
    else if (ins)
        c = QStringLiteral("NT_TC.CDLT = 0 AND NT_TC.CINS > %1").arg(i);
    else
        c = QStringLiteral("NT_TC.CDLT = 0 AND NT_TC.CINS <= %1 AND NT_TC.CMDF > %1").arg(i);
    if (!Options.testFlag(sqoSmartNoSkipCurSid))
        c += QStringLiteral(" AND NT_TC.USID <> BVX_PARAMS.GET_SESSION_ID()");
    const QString query = C.SQLApplyMacros(C.SQLGetSelectQuery(QString(), true, true), Where, Options, c);
    // Without sqoAppend the fill would clear the container and keep only the changed rows;
    // sqoCheckPrimary lets a modified row overwrite its held record.
    C.SQLSelectRecords(query, Options | sqoAppend | sqoCheckPrimary, BindVariableValues);
}
