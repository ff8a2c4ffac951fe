/*
 * Builds a throwaway container database from the merged document and turns an exception on the way
 * into a failure located in the source files. Schemes are loaded before the preloaded data, into
 * the same database, while a tracking callback remembers the element reported last. A null report
 * marks the stage where no single element is being read; a failure there is searched for field by
 * field instead.
 */
#include "dictionary_check.h"

#include "containers/calc_fields.h"
#include "containers/dictionary_builder.h"

namespace {

// Exception keeps its message as a QString, so it is tried first; the fallback has to decode
// what() from the local 8-bit encoding.
QString Reason(const std::exception &e)
{
    if (const auto *own = dynamic_cast<const Exception *>(&e))
        return own->Message();
    return QString::fromLocal8Bit(e.what());
}

// The lookups and calculated fields are resolved for the whole database at once; when that
// fails, each field is tried on its own to find the one at fault.
[[noreturn]] void FailAtResolvingField(const TMetadataUnit &Unit, TbuDatabase &Db, const QString &AReason)
{
    // The first field that throws again ends the search, because Unit.Fail itself throws out of
    // the catch block.
    for (int i = 0; i < Db.Count(); ++i) {
        TbuDataContainer *container = Db.Items(i);
        for (TbuField *field : *container->Fields()) {
            try {
                if (field->FieldKind() == fkLookup)
                    static_cast<TbuLookupField *>(field)->LookupUpdate();
                else if (field->FieldKind() == fkCalc)
                    static_cast<TbuCalcField *>(field)->Init();
            } catch (const std::exception &e) {
                Unit.Fail(field->DOMNode() ? field->DOMNode() : container->DOMNode(), Reason(e));
            }
        }
    }
    // Reached when every field passed on its own: the original reason is then reported without an
    // element.
    Unit.Fail(nullptr, AReason);
}

QStringList GroupIds(const TbuXMLNode *Top, QByteArrayView Tag)
{
    // Ids are lowercased and kept in order of first appearance, so groups "Main" and "main" are
    // loaded once, as "main". A missing id counts as the empty id.
    QStringList ids;
    for (int i = 0; Top && i < Top->ChildrenCount(); ++i) {
        const TbuXMLNode *child = Top->GetChild(i);
        if (!child->IsElement(Tag))
            continue;
        const QString id = QString::fromLatin1(child->AttrByName("id", QByteArray())).toLower();
        if (!ids.contains(id))
            ids.append(id);
    }
    return ids;
}

} // namespace

TMetadataStep DictionaryCheckStep(std::function<void(TbuDatabase *)> RegisterMore)
{
    return {QStringLiteral("dictionary"), [RegisterMore](const TMetadataUnit &Unit) {
                TbuDatabase db;
                RegisterStdCalcFields(&db);
                if (RegisterMore)
                    RegisterMore(&db);
                // The builder only reads the tree; it takes it as the program's data module holds it.
                auto *document = const_cast<TbuXMLDocument *>(&Unit.Document);
                const TbuXMLNode *top = Unit.Document.RootElement();
                const TbuXMLNode *current = nullptr;
                bool resolving = false;
                const TOnDictionaryElement track = [&](const TbuXMLNode *AElement) {
                    current = AElement;
                    resolving = AElement == nullptr;
                };
                try {
                    for (const QString &id : GroupIds(top, "scheme"))
                        LoadSchemeDefinition(document, &db, true, false, id, track);
                    // The scheme loads may have left the flag set; without the reset, an error in
                    // the preloaded data that comes before its first report would be searched for
                    // among the fields.
                    resolving = false;
                    for (const QString &id : GroupIds(top, "preload-data"))
                        LoadPreloadedData(document, &db, id, track);
                } catch (const std::exception &e) {
                    if (resolving)
                        FailAtResolvingField(Unit, db, Reason(e));
                    Unit.Fail(current, Reason(e));
                }
            }};
}
