/*
 * Builds the table of element rules once and answers lookups in it. The constructor makes each
 * rule through Add, which keeps it in FRules, and links the rules with Nest by plain pointers, so
 * the links stay good as long as the vocabulary lives. A reader starts at Top() and goes down one
 * Child() per level of nesting, asking HasAttribute at each rule. Tags and attribute names are
 * lower-cased both when stored and when looked up, so "RefName" finds "refname".
 */
#include "metadata_vocabulary.h"

bool TMetadataElementRule::HasAttribute(QByteArrayView AName) const
{
    return FAttributes.contains(AName.toByteArray().toLower());
}

const TMetadataElementRule *TMetadataElementRule::Child(QByteArrayView ATag) const
{
    // Goes before the table of children: once FAnyChild is set, no tag is refused and anything
    // nested under the rule in FChildren is ignored.
    if (FAnyChild)
        return FAnyChild;
    return FChildren.value(ATag.toByteArray().toLower(), nullptr);
}

const TMetadataVocabulary &TMetadataVocabulary::Standard()
{
    // Built at the first call and kept until the program ends, so references to its rules may be
    // held. The language makes this first initialisation thread-safe.
    static const TMetadataVocabulary vocabulary;
    return vocabulary;
}

TMetadataElementRule *TMetadataVocabulary::Add(const char *Name, std::initializer_list<const char *> Attributes)
{
    auto rule = std::make_unique<TMetadataElementRule>(QByteArray(Name));
    for (const char *attribute : Attributes)
        rule->FAttributes.insert(QByteArray(attribute).toLower());
    FRules.push_back(std::move(rule));
    // The rule itself is on the heap, so this pointer stays valid when later calls make FRules
    // grow and move its elements.
    return FRules.back().get();
}

void TMetadataVocabulary::Nest(TMetadataElementRule *Parent, std::initializer_list<TMetadataElementRule *> Children)
{
    // The key is the child's own tag. Two children of one parent whose tags differ only in case
    // would share a key, and the later would replace the earlier.
    for (TMetadataElementRule *child : Children)
        Parent->FChildren.insert(child->Name().toLower(), child);
}

TMetadataVocabulary::TMetadataVocabulary()
{
    FTop = Add("database-definition", {"version", "xmlns:app", "xmlns:pls", "xmlns:sql", "xmlns:view"});

    // Containers, procedures and functions.
    TMetadataElementRule *scheme = Add("scheme", {"id"});
    TMetadataElementRule *container = Add("container", {"name", "refname", "caption", "options", "alias", "version",
                                                        "selfrefkey", "selfrefparkey", "nameexpr"});
    TMetadataElementRule *field = Add("field", {"name", "type", "calc", "lk_lcont", "lk_key", "lk_lkey", "lk_lres",
                                                "lk_rec", "options", "refname", "maxsize", "subtype", "ignored_by",
                                                "sort_by", "default", "userdefault", "minvalue", "maxvalue", "caption",
                                                "align", "category", "groupseparator", "width", "format", "hint"});
    // These rules belong to fields alone. The container below gets its own "view:form" and
    // "view:grid" with other attributes, which works because children are looked up per parent and
    // not in one common table.
    Nest(field, {
        Add("sql:sequence", {}),
        Add("aggregate", {"function", "visible"}),
        Add("view:form", {"caption", "hint", "readonly", "visible", "editafterinsert", "nullcaption"}),
        Add("view:grid", {"id", "visible", "groupcolor", "valuefield"}),
        Add("view:record", {"visible"}),
        Add("view:graph", {"x_visible", "y_visible"}),
        Add("export", {"as_displayed", "visible", "ext", "fieldname", "caption"}),
        Add("app:data", {}),
    });
    TMetadataElementRule *action = Add("action", {"name", "function", "procedure"});
    // Every child of an action is a parameter map, whatever its tag.
    action->FAnyChild = Add("map", {"field", "param", "mode", "rec"});
    Nest(container, {
        field,
        Add("index", {"fields", "sort"}),
        Add("dfsrt", {"fields", "sort"}),
        action,
        Add("sql:select", {"id"}),
        Add("sql:delete", {"id"}),
        Add("pls:delete", {}),
        Add("visibility", {"id", "show", "hide"}),
        Add("view:form", {"caption", "formclass", "readonly"}),
        Add("view:grid", {"id", "caption", "readonly"}),
        Add("view:reference-form", {"caption", "category", "formclass", "readonly", "insert", "update", "delete", "hint"}),
        Add("import", {"exclude", "lineno"}),
    });
    TMetadataElementRule *param = Add("param", {"name", "type", "mode", "default"});
    TMetadataElementRule *procedure = Add("procedure", {"name", "refname", "options"});
    TMetadataElementRule *function = Add("function", {"name", "refname", "options", "type"});
    Nest(procedure, {param});
    // The same param rule hangs under both parents, so an attribute added to it is accepted in
    // procedures and functions alike.
    Nest(function, {param});
    // Placement of a core document's object in a program's order; resolved by the merge.
    Nest(scheme, {container, procedure, function, Add("core-object", {"name"})});

    // Fixed rows of containers.
    TMetadataElementRule *preload = Add("preload-data", {"id"});
    TMetadataElementRule *containerData = Add("container-data", {"container", "fields"});
    Nest(containerData, {Add("rec", {})});
    Nest(preload, {containerData});

    Nest(FTop, {scheme, preload, Add("application-data", {})});
}
