/*
 * Turns the metadata document into live objects: LoadSchemeDefinition finds the scheme by id, lets
 * a TBuilder walk its children in document order, then creates the gathered actions and has the
 * database update its lookup and calculated fields. LoadPreloadedData comes after that on the same
 * database, since it looks its containers up by name and creates none. Attribute texts are decoded
 * from ANSI on the way in, and flag and type words go through Word and its tables, where an
 * unknown word raises EDBDictionary. The state that crosses elements is the builder's action list,
 * and an exception ends the whole load.
 */
#include "containers/dictionary_builder.h"

#include "base/value_iterator.h"
#include "base/xml_document.h"
#include "containers/container_actions.h"
#include "containers/field_lists.h"
#include "ground/codepage.h"

namespace {

// The default stands in for a missing attribute, not for an empty one: sort="" gives an empty
// text, which LoadContainer maps to asNone, while no sort at all gives "asc".
QString Attr(const TbuXMLNode *ANode, const char *AName, const QString &ADefault = QString())
{
    const TbuXMLAttr *attr = ANode->FindAttr(AName);
    return attr ? FromAnsi(attr->Value()) : ADefault;
}

// Takes no default, so the outcome for a missing attribute is decided by AttrByNameEx.
QString AttrEx(const TbuXMLNode *ANode, const char *AName)
{
    return FromAnsi(ANode->AttrByNameEx(AName));
}

// Tells an attribute that is present but empty from one that is missing, which the text from Attr
// alone cannot do.
bool HasAttr(const TbuXMLNode *ANode, const char *AName)
{
    return ANode->FindAttr(AName) != nullptr;
}

[[noreturn]] void RaiseUnknownChild(const TbuXMLNode *AChild, const TbuXMLNode *AParent)
{
    EDBDictionary::RaiseError(QStringLiteral("Unknown child element \"%1\" in \"%2\"")
                                  .arg(FromAnsi(AChild->TagName()), FromAnsi(AParent->TagName())));
}

// The words of one table, matched without case.
template <class T, std::size_t N>
T Word(const QString &S, const std::pair<const char *, T> (&Table)[N], const char *AError)
{
    // A linear scan in which the first matching row wins; the tables are short and are read while
    // a document is being loaded.
    for (const auto &entry : Table)
        if (S.compare(QLatin1String(entry.first), Qt::CaseInsensitive) == 0)
            return entry.second;
    // The offending word is appended to the error text, as in "Unknown align: middle". RaiseError
    // does not return, so no value is needed for the failing path.
    EDBDictionary::RaiseError(QString::fromLatin1(AError) + S);
}

// Comma-separated words, each trimmed, empty ones skipped.
template <class F>
void Words(const QString &S, F AEach)
{
    // For example " append,, update," calls AEach with "append" and "update"; an empty text makes
    // no call at all.
    for (const QString &item : S.split(u',')) {
        const QString word = item.trimmed();
        if (!word.isEmpty())
            AEach(word);
    }
}

// A word without a row here stops the load with an error, so a new container flag has to be added
// to this table before a document may use it.
const std::pair<const char *, TbuContainerOption> ContainerWords[] = {
    {"append", tfuAppend},
    {"update", tfuUpdate},
    {"clearonupdate", tfuClearOnUpdate},
    {"reftable", tfuRefTable},
    {"local", tfuLocal},
    {"casheddelete", tfuCashedDelete},
    {"pooled", tfuPooled},
    {"nosqlcheckup", tfuNoSQLCheckup},
    {"dont_include", tfuDontInclude},
    {"dont_autoinvalidate", tfuDontAutoInvalidate},
    {"smartrefresh", tfuSmartRefresh},
    {"user_handled", tfuUserHandled},
    {"ignored", tfuIgnored},
    {"nocheckignored", tfuNoCheckIgnored},
};

const std::pair<const char *, TbuFieldOption> FieldWords[] = {
    {"notvisible", ffuNotVisible},
    {"primarykey", ffuPrimaryKey},
    {"defsortasc", ffuDefSortAsc},
    {"defsortdesc", ffuDefSortDesc},
    {"usernotvisible", ffuUserNotVisible},
    {"streamable", ffuStreamable},
    {"local", ffuLocal},
    {"required", ffuRequired},
    {"zeroasnull", ffuZeroAsNull},
    {"sql_skip_insert", ffuSQLSkipInsert},
    {"sql_skip_update", ffuSQLSkipUpdate},
    {"sql_skip_select", ffuSQLSkipSelect},
    {"sql_skip_insert_null", ffuSQLSkipInsertNull},
    {"sql_where", ffuSQLWhere},
    {"sql_skip_where", ffuSQLSkipWhere},
    {"num_compare", ffuNumericCompare},
    {"unsigned", ffuUnsigned},
    {"no_checkup", ffuNoCheckup},
    {"casesensitive", ffuCaseSensitive},
    {"ignored", ffuIgnored},
    {"nocheckignored", ffuNoCheckIgnored},
    {"defaultasnull", ffuDefaultAsNull},
    {"nullasdefault", ffuNullAsDefault},
    {"nullable", ffuNullable},
    {"group_lookuptree", ffuGroupUseLookupTree},
    {"localizable", ffuLocalizable},
    {"notrim", ffuNoTrimOnInput},
};

// Two words may share one type: "integer64" and "int64" both give ftuInt64.
const std::pair<const char *, TbuDataType> TypeWords[] = {
    {"string", ftuString},   {"currency", ftuCurrency},     {"integer", ftuInteger}, {"date", ftuDate},
    {"time", ftuTime},       {"float", ftuFloat},           {"bool", ftuBoolean},    {"datetime", ftuDateTime},
    {"object", ftuObject},   {"char", ftuChar},             {"widestring", ftuWideString},
    {"integer64", ftuInt64}, {"int64", ftuInt64},           {"clob", ftuCLOB},       {"blob", ftuBLOB},
    {"bfile", ftuBFile},     {"pointer", ftuPointer},
};

const std::pair<const char *, TAlignment> AlignWords[] = {
    {"left", taLeftJustify}, {"right", taRightJustify}, {"center", taCenter}};

const std::pair<const char *, TbuAggregateFunc> AggregateWords[] = {
    {"custom", agfCustom}, {"sum", agfSum}, {"min", agfMin}, {"max", agfMax}, {"avg", agfAvg}};

// A table of one row, so that procedure flags get the same matching without case and the same
// error as the other words.
const std::pair<const char *, bool> ProcWords[] = {{"check_param_count", true}};

// A null document or one without a root gives null, the same as a document that has no definition;
// both loaders accept that.
TbuXMLNode *FindDefinition(TbuXMLDocument *ADocument)
{
    return ADocument && ADocument->Root() ? ADocument->Root()->FindElement("database-definition", true) : nullptr;
}

// The first direct child of that tag whose id matches without case, a missing id counting as
// empty.
TbuXMLNode *FindById(TbuXMLNode *AParent, QByteArrayView ATag, const QString &AId)
{
    // Looks at direct children and stops at the first match, so of two elements with the same tag
    // and id the later one is not reached.
    for (int i = 0; i < AParent->ChildrenCount(); ++i) {
        TbuXMLNode *child = AParent->GetChild(i);
        if (child->IsElement(ATag) && Attr(child, "id").compare(AId, Qt::CaseInsensitive) == 0)
            return child;
    }
    return nullptr;
}

// The working state of one load. It is created on the stack of a loader function and keeps the
// callback by reference, so the callback has to outlive it.
class TBuilder
{
public:
    TBuilder(TbuDatabase *ADatabase, bool AKeepDOMNodes, bool ACalcAsPlain, const TOnDictionaryElement &AOnElement)
        : FDatabase(ADatabase), FKeepDOMNodes(AKeepDOMNodes), FCalcAsPlain(ACalcAsPlain), FOnElement(AOnElement)
    {
    }

    // Called before any attribute of the element is read, so that the callback already knows the
    // element when reading it fails.
    void Enter(const TbuXMLNode *ANode) const
    {
        if (FOnElement)
            FOnElement(ANode);
    }

    void LoadContainer(TbuXMLNode *ANode);
    void LoadField(TbuXMLNode *ANode, TbuDataContainer *AContainer, bool AHasSource);
    void LoadAction(TbuXMLNode *ANode, TbuDataContainer *AContainer);
    void LoadProcedure(TbuXMLNode *ANode, bool AFunction);
    void LoadProcParams(TbuXMLNode *ANode, TbuProcedure *AProcedure);
    void LoadContainerData(TbuXMLNode *ANode);
    // The actions read so far go to their containers (or to the action loader when one is set).
    void CreateActions();

private:
    // Actions waiting for CreateActions, each with the container it belongs to. The container
    // pointers are not owned here.
    std::vector<std::pair<TbuDataContainer *, TbuActionDefinition>> FActions;
    TbuDatabase *FDatabase;
    bool FKeepDOMNodes;
    bool FCalcAsPlain;
    const TOnDictionaryElement &FOnElement;
};

// The container enters the database before it is filled, because its fields and indexes are
// created through it. Children are taken in document order, and elements with other tags are
// passed over, unlike in the scheme itself, where they raise an error.
void TBuilder::LoadContainer(TbuXMLNode *ANode)
{
    Enter(ANode);
    const QString name = AttrEx(ANode, "name");
    TbuDataContainer *container = FDatabase->CreateContainer(name, QString());
    try {
        // The container gets a pointer into the document, not a copy of the element, so the
        // document must live as long as anyone reads that node.
        if (FKeepDOMNodes)
            container->SetDOMNode(ANode);
        QString refName = Attr(ANode, "refname");
        // "*" is short for "same as the name": name "orders" with refname "*" gives the reference
        // name "orders".
        if (refName == QLatin1String("*"))
            refName = name;
        container->SetRefName(refName);
        // A container with a reference name has a source, and LoadField then gives its data fields
        // a reference name where the document states none.
        const bool hasSource = !refName.isEmpty();
        container->SetCaption(Attr(ANode, "caption"));
        container->SetOptions(StrToContainerOptions(Attr(ANode, "options")));
        container->SetAlias(Attr(ANode, "alias"));
        bool ok = false;
        // A version that is not a whole number counts as 0, just like a missing one.
        const int version = Attr(ANode, "version", QStringLiteral("0")).toInt(&ok);
        container->SetVersion(ok ? version : 0);
        container->SetSelfRefKey(Attr(ANode, "selfrefkey"));
        container->SetSelfRefParKey(Attr(ANode, "selfrefparkey"));
        container->SetNameExpr(Attr(ANode, "nameexpr"));
        bool hasPrimaryKey = false;
        for (int i = 0; i < ANode->ChildrenCount(); ++i) {
            TbuXMLNode *child = ANode->GetChild(i);
            if (child->NodeType() != itElement)
                continue;
            if (child->IsElement("field")) {
                LoadField(child, container, hasSource);
            } else if (child->IsElement("index")) {
                Enter(child);
                container->CreateIndex(AttrEx(child, "fields"));
            } else if (child->IsElement("dfsrt")) {
                Enter(child);
                const QString fields = AttrEx(child, "fields");
                const QString sort = Attr(child, "sort", QStringLiteral("asc"));
                // These words are compared with case, unlike those in the tables: "desc" sorts
                // descending, while anything other than "asc" and "desc" gives asNone without an
                // error.
                const TbuAutoSortMode mode = sort == QLatin1String("asc")    ? TbuAutoSortMode::asAscending
                                             : sort == QLatin1String("desc") ? TbuAutoSortMode::asDescending
                                                                             : TbuAutoSortMode::asNone;
                container->Records()->Sort(fields, mode);
            } else if (child->IsElement("action")) {
                LoadAction(child, container);
            }
        }
        // Waits until all children are read, since a field gets its ffuPrimaryKey option while it
        // is loaded and may stand anywhere among them.
        for (TbuField *f : *container->Fields())
            hasPrimaryKey = hasPrimaryKey || f->HasOption(ffuPrimaryKey);
        if (hasPrimaryKey)
            container->CreateIndex(QStringLiteral("*"));
    } catch (...) {
        // Takes the half-built container out again; containers finished before it stay in the
        // database. Rethrowing matters, as FActions may already point to the removed container,
        // and the exception leaves LoadSchemeDefinition before CreateActions could use that
        // pointer.
        FDatabase->Remove(container);
        throw;
    }
}

// First picks the kind of field, then applies the attributes common to all kinds. Without a calc
// attribute it is a lookup field if lk_lcont is present and a data field otherwise; with calc it
// is a calculated field, even if lk_lcont is there too.
void TBuilder::LoadField(TbuXMLNode *ANode, TbuDataContainer *AContainer, bool AHasSource)
{
    Enter(ANode);
    const QString name = AttrEx(ANode, "name");
    const TbuDataType type = StrToDataType(AttrEx(ANode, "type"));
    TbuField *field = nullptr;
    if (!HasAttr(ANode, "calc")) {
        if (HasAttr(ANode, "lk_lcont")) {
            field = AContainer->CreateField(name, fkLookup, type);
            // Two names may be left out: the key on the lookup side defaults to lk_key, and the
            // result field defaults to this field's own name.
            const QString key = AttrEx(ANode, "lk_key");
            static_cast<TbuLookupField *>(field)->LookupSet(key, Attr(ANode, "lk_lcont"), Attr(ANode, "lk_lkey", key),
                                                            Attr(ANode, "lk_lres", name), Attr(ANode, "lk_rec"));
        } else {
            field = AContainer->CreateField(name, fkData, type);
        }
    } else if (FCalcAsPlain) {
        // The calc text is not parsed here, so a document loads even when the database does not
        // know the kind it names.
        field = AContainer->CreateField(name, fkCalc, type);
    } else {
        const QString calc = Attr(ANode, "calc");
        // The form is kind{params}. For "sum{a,b}" the brace is at 3 and the size is 8, so the
        // kind is "sum" and the parameters are the 3 characters from position 4, "a,b". Empty
        // parameters, as in "sum{}", are accepted.
        const qsizetype brace = calc.indexOf(u'{');
        if (brace < 0 || !calc.endsWith(u'}'))
            EDBDictionary::RaiseError(QStringLiteral("Invalid calcfield definition (%1.%2)").arg(AContainer->Name(), name));
        const QString kind = calc.left(brace);
        const QString params = calc.mid(brace + 1, calc.size() - brace - 2);
        const TCalcFieldDefinition *def = FDatabase->FindCalcFieldDef(kind);
        if (!def)
            EDBDictionary::RaiseError(QStringLiteral("Invalid calcfield type (%1.%2)").arg(AContainer->Name(), name));
        std::unique_ptr<TbuCalcField> calcField = def->FieldClass(AContainer, name, type);
        // Ownership moves to the container on the next line and leaves calcField empty, so the
        // typed pointer is taken first for SetCalcParams.
        TbuCalcField *raw = calcField.get();
        field = AContainer->AddCustomField(std::move(calcField));
        raw->SetCalcParams(params);
    }
    if (FKeepDOMNodes)
        field->SetDOMNode(ANode);

    // The options have to be in place before the reference name is settled, as the test for
    // ffuLocal below reads them.
    field->SetOptions(StrToFieldOptions(Attr(ANode, "options")));
    field->SetRefName(Attr(ANode, "refname"));
    // In a container with a source, a data field that names no column is taken to have the same
    // name there. Lookup, calculated and ffuLocal fields are left without a reference name.
    if (AHasSource && field->FieldKind() == fkData && field->RefName().isEmpty() && !field->HasOption(ffuLocal))
        field->SetRefName(name);

    bool ok = false;
    // toInt fails on an empty text, so a missing or malformed maxsize leaves the field's own
    // maximum untouched. The width below works the same way and reuses the flag, which each toInt
    // call sets anew.
    const int maxSize = Attr(ANode, "maxsize").toInt(&ok);
    if (ok)
        field->SetMaxSize(maxSize);
    field->SetSubType(Attr(ANode, "subtype").trimmed());
    field->SetIgnoredBy(Attr(ANode, "ignored_by").trimmed());
    field->SetSortBy(Attr(ANode, "sort_by").trimmed());
    // For the defaults and limits an empty attribute counts as a missing one, so the document
    // cannot set them to an empty text.
    if (const QString v = Attr(ANode, "default"); !v.isEmpty())
        field->SetDefaultValue(v);
    if (const QString v = Attr(ANode, "userdefault"); !v.isEmpty())
        field->SetUserDefaultValue(v);
    if (const QString v = Attr(ANode, "minvalue"); !v.isEmpty())
        field->SetMinValue(v);
    if (const QString v = Attr(ANode, "maxvalue"); !v.isEmpty())
        field->SetMaxValue(v);
    const QString caption = Attr(ANode, "caption");
    field->SetCaption(caption.isEmpty() ? name : caption);
    if (const QString v = Attr(ANode, "align"); !v.isEmpty())
        field->SetAlign(StrToAlign(v));
    field->SetCategory(Attr(ANode, "category"));
    // Read as raw bytes, of which the first is decoded and the rest ignored; the test for empty
    // keeps at(0) within range.
    if (const QByteArray v = ANode->AttrByName("groupseparator", QByteArray()); !v.isEmpty())
        field->SetGroupSeparator(FromAnsi(v.left(1)).at(0));
    const int width = Attr(ANode, "width").toInt(&ok);
    if (ok)
        field->SetWidth(width);
    // Format and hint go by presence instead, so format="" does set an empty format over the one
    // the field came with.
    if (HasAttr(ANode, "format"))
        field->SetFormat(Attr(ANode, "format"));
    if (HasAttr(ANode, "hint"))
        field->SetHint(Attr(ANode, "hint"));

    for (int i = 0; i < ANode->ChildrenCount(); ++i) {
        TbuXMLNode *child = ANode->GetChild(i);
        if (child->IsElement("sql:sequence")) {
            field->SetSequenceName(FromAnsi(child->OwnText()).trimmed());
        } else if (child->IsElement("aggregate")) {
            Enter(child);
            // A bare aggregate element means a visible sum. Visibility needs exactly "1"; a word
            // such as "true" hides the aggregate.
            auto aggr = std::make_unique<TbuAggregateData>(field);
            aggr->SetFunc(StrToAggregateFunc(Attr(child, "function", QStringLiteral("sum"))));
            aggr->SetVisible(Attr(child, "visible", QStringLiteral("1")) == QLatin1String("1"));
            field->SetAggrData(std::move(aggr));
        }
    }
}

// Reads the action and queues it; nothing is created on the container yet. A non-empty function
// attribute wins over procedure, and each child element is read as one parameter map whatever its
// tag.
void TBuilder::LoadAction(TbuXMLNode *ANode, TbuDataContainer *AContainer)
{
    Enter(ANode);
    TbuActionDefinition action;
    action.Name = AttrEx(ANode, "name");
    action.ProcedureName = Attr(ANode, "function");
    if (action.ProcedureName.isEmpty())
        action.ProcedureName = AttrEx(ANode, "procedure");
    for (int i = 0; i < ANode->ChildrenCount(); ++i) {
        TbuXMLNode *child = ANode->GetChild(i);
        if (child->NodeType() != itElement)
            continue;
        Enter(child);
        TbuActionDefinition::TMap map;
        map.FieldName = AttrEx(child, "field");
        map.ParamName = AttrEx(child, "param");
        map.Mode = StrToActionMapMode(Attr(child, "mode", QStringLiteral("auto")));
        map.RecType = StrToActionRecType(Attr(child, "rec", QStringLiteral("def")));
        action.Maps.append(map);
    }
    FActions.emplace_back(AContainer, std::move(action));
}

void TBuilder::CreateActions()
{
    // After the whole scheme: an action may name a procedure declared below its container.
    for (auto &[container, action] : FActions) {
        // An installed loader replaces the creation below entirely: it receives the definition,
        // and no TbuContainerAction is made here.
        if (const TOnLoadAction &loader = DictionaryActionLoader()) {
            loader(container, action);
            continue;
        }
        TbuContainerAction *a = container->Actions()->CreateAction(action.Name, action.ProcedureName);
        // The casts carry the plain numbers over, so TbuActionMapMode and TbuActionRecType must
        // list their values in the same order as TMode and TRecType do.
        for (const TbuActionDefinition::TMap &m : action.Maps)
            a->CreateMap(m.FieldName, m.ParamName, TbuContainerAction::TMode(m.Mode),
                         TbuContainerAction::TRecType(m.RecType));
    }
    // Empties the queue so that another call would not create the same actions twice.
    FActions.clear();
}

void TBuilder::LoadProcedure(TbuXMLNode *ANode, bool AFunction)
{
    Enter(ANode);
    const QString name = AttrEx(ANode, "name");
    const QString refName = Attr(ANode, "refname");
    TbuProcedure *procedure = nullptr;
    if (AFunction) {
        const TbuDataType type = StrToDataType(AttrEx(ANode, "type"));
        TbuFunction *function = FDatabase->CreateFunction(type, name, refName);
        // The result parameter is made only if the new function lacks one, and before the
        // parameters of the document are added.
        if (!function->ResultParam())
            function->CreateResultParam(type);
        procedure = function;
    } else {
        procedure = FDatabase->CreateProcedure(name, refName);
    }
    // Adds the flag to the options the procedure already has; a document without the word does not
    // switch it off.
    if (StrToProcOptions(Attr(ANode, "options")))
        procedure->SetOptions(procedure->Options() | poDescribeParamCount);
    LoadProcParams(ANode, procedure);
}

void TBuilder::LoadProcParams(TbuXMLNode *ANode, TbuProcedure *AProcedure)
{
    // Comments are skipped, and any other child that is not a param raises an error, so a misspelt
    // tag does not silently drop a parameter.
    for (int i = 0; i < ANode->ChildrenCount(); ++i) {
        TbuXMLNode *child = ANode->GetChild(i);
        if (child->NodeType() == itComment)
            continue;
        if (!child->IsElement("param"))
            RaiseUnknownChild(child, ANode);
        Enter(child);
        TbuProcParam *param = AProcedure->CreateParam(AttrEx(child, "name"), StrToDataType(AttrEx(child, "type")),
                                                      StrToParamMode(Attr(child, "mode", QStringLiteral("in"))));
        if (const QString v = Attr(child, "default"); !v.isEmpty())
            param->SetDefaultValue(v);
    }
}

// Each rec element holds one row as comma-separated text, and its values go to the fields by
// position: in the order of the fields attribute, or in the container's field order for "*".
void TBuilder::LoadContainerData(TbuXMLNode *ANode)
{
    Enter(ANode);
    TbuDataContainer *container = FDatabase->GetContainer(AttrEx(ANode, "container"));
    const QString names = Attr(ANode, "fields", QStringLiteral("*"));
    QList<TbuField *> fields;
    if (names == QLatin1String("*")) {
        for (TbuField *f : *container->Fields())
            fields.append(f);
    } else {
        fields = container->Fields()->MakeList(names, u',', false);
    }
    // Lives until the method ends, so one update bracket spans all rows and is closed on an
    // exception as well.
    TbuUpdateGuard bracket(container);
    for (int i = 0; i < ANode->ChildrenCount(); ++i) {
        TbuXMLNode *child = ANode->GetChild(i);
        if (child->NodeType() == itComment)
            continue;
        if (!child->IsElement("rec"))
            RaiseUnknownChild(child, ANode);
        Enter(child);
        // The new record belongs to no container until AddRecord, so up to then this method has to
        // destroy it on failure.
        TbuRecord record = container->CreateRecord(rimDefault);
        try {
            int index = 0;
            TStringValuesIterator values(FromAnsi(child->OwnText()), u',', u'"',
                                         TStringValuesIterator::ioTrimValues | TStringValuesIterator::ioDequoteValues);
            // Stops when either side runs out. With three fields and the text "1,2" the third
            // field keeps what CreateRecord gave it; with two fields and "1,2,3" the last value is
            // ignored.
            while (index < fields.size() && values.MoveNext())
                fields[index++]->SetAsString(record, values.Current());
            container->AddRecord(record);
        } catch (...) {
            // AddRecord may fail after it has taken the record. Destroying is therefore limited to
            // a record without an owner, or the container would be left with a freed one.
            if (RecordOwner(record) == nullptr)
                container->DestroyRecord(record);
            throw;
        }
    }
}

} // namespace

TOnLoadAction &DictionaryActionLoader()
{
    // Created on first use and handed out by reference, so callers install a loader by assigning
    // to the result. While it is empty, CreateActions builds the actions itself.
    static TOnLoadAction loader;
    return loader;
}

TbuContainerOption StrToContainerOption(const QString &S)
{
    return Word(S, ContainerWords, "Unknown container flag: ");
}

// "append, update" gives the union of both flags, an empty text gives no flags, and one unknown
// word fails the whole list.
TbuContainerOptions StrToContainerOptions(const QString &S)
{
    TbuContainerOptions result;
    Words(S, [&](const QString &W) { result |= StrToContainerOption(W); });
    return result;
}

TbuFieldOption StrToFieldOption(const QString &S)
{
    return Word(S, FieldWords, "Unknown field flag: ");
}

TbuFieldOptions StrToFieldOptions(const QString &S)
{
    TbuFieldOptions result;
    Words(S, [&](const QString &W) { result |= StrToFieldOption(W); });
    return result;
}

bool StrToProcOptions(const QString &S)
{
    bool result = false;
    // Word stands on the left of the || on purpose: with result first, a list that already gave
    // true would skip the check of the words after it.
    Words(S, [&](const QString &W) { result = Word(W, ProcWords, "Unknown procedure flag: ") || result; });
    return result;
}

TbuDataType StrToDataType(const QString &S)
{
    return Word(S, TypeWords, "Unknown data type: ");
}

// Matched with case, unlike the words in the tables, so "IN" raises an error. "var" is another
// word for "inout".
TbuBindType StrToParamMode(const QString &S)
{
    if (S == QLatin1String("in"))
        return btIn;
    if (S == QLatin1String("out"))
        return btOut;
    if (S == QLatin1String("inout") || S == QLatin1String("var"))
        return btInOut;
    EDBDictionary::RaiseError(QStringLiteral("Unknown param mode: ") + S);
}

TAlignment StrToAlign(const QString &S)
{
    return Word(S, AlignWords, "Unknown align: ");
}

TbuAggregateFunc StrToAggregateFunc(const QString &S)
{
    return Word(S, AggregateWords, "Unknown aggregate function: ");
}

TbuActionMapMode StrToActionMapMode(const QString &S)
{
    if (S == QLatin1String("in"))
        return camIn;
    if (S == QLatin1String("out"))
        return camOut;
    if (S == QLatin1String("inout") || S == QLatin1String("var"))
        return camInOut;
    return camAuto;
}

// "def", which LoadAction passes when the attribute is missing, has no test of its own and reaches
// carDef through the last line.
TbuActionRecType StrToActionRecType(const QString &S)
{
    if (S == QLatin1String("new"))
        return carNew;
    if (S == QLatin1String("old"))
        return carOld;
    return carDef;
}

// A missing definition or scheme is no error: nothing is created, yet the steps after the walk
// still run on whatever the database already holds.
void LoadSchemeDefinition(TbuXMLDocument *ADocument, TbuDatabase *ADatabase, bool KeepDOMNodes, bool CalcAsPlain,
                          const QString &ASchemeId, const TOnDictionaryElement &OnElement)
{
    TBuilder builder(ADatabase, KeepDOMNodes, CalcAsPlain, OnElement);
    if (TbuXMLNode *definition = FindDefinition(ADocument)) {
        if (TbuXMLNode *scheme = FindById(definition, "scheme", ASchemeId)) {
            for (int i = 0; i < scheme->ChildrenCount(); ++i) {
                TbuXMLNode *child = scheme->GetChild(i);
                if (child->NodeType() == itComment)
                    continue;
                if (child->IsElement("container"))
                    builder.LoadContainer(child);
                else if (child->IsElement("procedure"))
                    builder.LoadProcedure(child, false);
                else if (child->IsElement("function"))
                    builder.LoadProcedure(child, true);
                else
                    RaiseUnknownChild(child, scheme);
            }
        }
    }
    builder.CreateActions();
    // A null element tells the callback that the walk is over, as the two updates below belong to
    // no single element.
    if (OnElement)
        OnElement(nullptr);
    // Done after the walk because a lookup field may name a container that the document declares
    // further down.
    ADatabase->UpdateLookupFields();
    // Plain calculated fields have no kind that could be prepared.
    if (!CalcAsPlain)
        ADatabase->UpdateCalcFields();
}

// Returns quietly when there is no definition or no preload element with that id. The containers
// it fills must have been created before, normally by LoadSchemeDefinition.
void LoadPreloadedData(TbuXMLDocument *ADocument, TbuDatabase *ADatabase, const QString &APreloadId,
                       const TOnDictionaryElement &OnElement)
{
    TbuXMLNode *definition = FindDefinition(ADocument);
    if (!definition)
        return;
    TbuXMLNode *preload = FindById(definition, "preload-data", APreloadId);
    if (!preload)
        return;
    // The two flags concern the creation of containers and fields, which does not happen on this
    // path, so their values have no effect here.
    TBuilder builder(ADatabase, false, false, OnElement);
    for (int i = 0; i < preload->ChildrenCount(); ++i) {
        TbuXMLNode *child = preload->GetChild(i);
        if (child->NodeType() == itComment)
            continue;
        if (!child->IsElement("container-data"))
            RaiseUnknownChild(child, preload);
        builder.LoadContainerData(child);
    }
}
