/*
 * Finds the text that a view shows for a container or field by falling through layers: the view
 * element's attribute in the XML node, then the object's own caption or hint. Field texts also
 * pass through the database's event and accelerator stripping, and a lookup field can borrow the
 * text of its key or result field. Captions and hints of fields share one resolver, which calls
 * itself through LookupFallback. The SQL reference functions choose between table name and alias
 * by the same view kinds. No state is kept between calls.
 */
#include "containers/captions.h"

#include "base/xml_document.h"
#include "containers/container_database.h"
#include "containers/lookup_fields.h"
#include "ground/codepage.h"

namespace {
const char *ViewElementName(int AKind)
{
    switch (AKind) {
    case vkForm:
        return "view:form";
    case vkGrid:
        return "view:grid";
    case vkReferenceForm:
        return "view:reference-form";
    default:
        return nullptr;
    }
}

// Empty stands for "not set", whether the node, the view kind or the attribute is lacking, so
// callers test only isEmpty().
QString ViewAttr(TbuXMLNode *ANode, int AKind, const QString &AId, const char *AAttr)
{
    const char *element = ViewElementName(AKind);
    if (!ANode || !element)
        return QString();
    return FromAnsi(ANode->GetElementAttr(element, ToAnsi(AId), AAttr, QByteArray()));
}

QString ResolveFieldText(TbuField *AField, int AKind, bool AStripAccel, const QString &AId, bool AHint);

QString LookupFallback(TbuLookupField *ALookup, QString AText, int AKind, bool AStripAccel, const QString &AId,
                       bool AHint)
{
    // A text equal to the field's own name counts as no caption.
    if (!AText.isEmpty() && AText != ALookup->Name())
        return AText;
    const QString keyText = ALookup->sKeyFields();
    // A composite key such as "ID;KIND" names no single field to borrow from.
    if (!keyText.isEmpty() && !keyText.contains(u';')) {
        if (TbuField *key = ALookup->Container()->FindField(keyText))
            AText = ResolveFieldText(key, AKind, AStripAccel, AId, AHint);
    }
    // The key's text is still replaced when it is just the key's name. The comparison with ALookup
    // stops a lookup that is its own result field from recursing forever.
    if (ALookup->IsResolved() && ALookup->LookupResultField() && ALookup->LookupResultField() != ALookup
        && (AText.isEmpty() || AText == keyText))
        AText = ResolveFieldText(ALookup->LookupResultField(), AKind, AStripAccel, AId, AHint);
    return AText;
}

QString ResolveFieldText(TbuField *AField, int AKind, bool AStripAccel, const QString &AId, bool AHint)
{
    QString text = ViewAttr(AField->DOMNode(), AKind, AId, AHint ? "hint" : "caption");
    if (text.isEmpty())
        text = AHint ? AField->Hint() : AField->Caption();
    TbuDatabase *db = AField->Container() ? AField->Container()->Database() : nullptr;
    // The event comes before stripping and the lookup fallback, so both work on the text it
    // leaves.
    if (db) {
        const TOnGetFieldCaption &event = AHint ? db->OnGetFieldHint : db->OnGetFieldCaption;
        if (event)
            event(AField->Container(), AField, text);
    }
    if (AStripAccel && !AHint)
        text = StripAccelerators(text);
    // Comes after stripping because a borrowed text is already stripped by its own call; a second
    // pass would turn "A & B", made from "A && B", into "A  B".
    if (AField->FieldKind() == fkLookup)
        text = LookupFallback(static_cast<TbuLookupField *>(AField), text, AKind, AStripAccel, AId, AHint);
    return text;
}
} // namespace

// "&File" gives "File", "R&&D" gives "R&D", and a lone "&" at the end is dropped.
QString StripAccelerators(const QString &S)
{
    QString result;
    result.reserve(S.size());
    for (qsizetype i = 0; i < S.size(); ++i) {
        if (S[i] == u'&') {
            if (i + 1 < S.size())
                result += S[++i];
            continue;
        }
        result += S[i];
    }
    return result;
}

// "Clients|Client" gives "Clients"; a text without a bar serves as both plural and singular.
QString CaptionPlural(const QString &S)
{
    const qsizetype bar = S.indexOf(u'|');
    return bar < 0 ? S : S.left(bar);
}

QString CaptionSingular(const QString &S)
{
    const qsizetype bar = S.indexOf(u'|');
    return bar < 0 ? S : S.mid(bar + 1);
}

QString ResolveContainerCaption(TbuDataContainer *AContainer, int AKind, const QString &AId)
{
    QString caption = ViewAttr(AContainer->DOMNode(), AKind, AId, "caption");
    if (!caption.isEmpty())
        return caption;
    if (AContainer->Caption().isEmpty())
        return AContainer->Name();
    if (AKind == vkForm)
        return AContainer->FormCaption().isEmpty() ? CaptionSingular(AContainer->Caption()) : AContainer->FormCaption();
    return CaptionPlural(AContainer->Caption());
}

QString ResolveFieldCaption(TbuField *AField, int AKind, bool AStripAccel, const QString &AId)
{
    return ResolveFieldText(AField, AKind, AStripAccel, AId, false);
}

QString ResolveFieldHint(TbuField *AField, int AKind, bool AUseCaption, const QString &AId)
{
    const QString hint = ResolveFieldText(AField, AKind, false, AId, true);
    if (AUseCaption && hint.isEmpty())
        return ResolveFieldCaption(AField, AKind, true, QString());
    return hint;
}

// With name ORDERS and alias o, a grid gets "ORDERS o", the form for a from clause, while the form
// kinds get "o", the prefix for a column.
QString SQLTableRef(TbuDataContainer *AContainer, int AKind)
{
    if (AKind == vkGrid)
        return AContainer->Alias().isEmpty() ? AContainer->RefName()
                                             : AContainer->RefName() + u' ' + AContainer->Alias();
    if (AKind == vkForm || AKind == vkReferenceForm)
        return AContainer->Alias().isEmpty() ? AContainer->RefName() : AContainer->Alias();
    return QString();
}

QString SQLFieldRef(TbuField *AField, int AKind)
{
    QString result = SQLTableRef(AField->Container(), AKind);
    if (AKind == vkForm || AKind == vkReferenceForm)
        result += u'.' + AField->RefName();
    return result;
}
