/*
 * Spells data types and field kinds as words and checks that a field fits the binding view placed
 * over it. CheckField returns silently on a match and otherwise throws EBindingMismatch, using
 * both word functions to describe what was found and what was expected.
 */
#include "containers/binding_fields.h"

#include <iterator>

QString BindingDataTypeText(TbuDataType AType)
{
    // The words are indexed by the enum's numeric value, so their order must follow TbuDataType. A
    // value past the end gives a numbered text: 16 becomes "type 16".
    static const char *const words[] = {"string", "currency", "integer", "date",       "time",    "float",
                                        "bool",   "datetime", "object",  "char",       "widestring", "integer64",
                                        "clob",   "blob",     "bfile",   "pointer"};
    const int i = int(AType);
    return i >= 0 && i < int(std::size(words)) ? QString::fromLatin1(words[i]) : QStringLiteral("type %1").arg(i);
}

namespace {

QString KindText(TCustomFieldKind AKind)
{
    switch (AKind) {
    case fkData:
        return QStringLiteral("data");
    case fkCalc:
        return QStringLiteral("calculated");
    case fkLookup:
        return QStringLiteral("lookup");
    case fkDataLookup:
        return QStringLiteral("data-lookup");
    }
    return QString();
}

} // namespace

void bvx_binding::CheckField(const TbuField *AField, bool AClassOk, TCustomFieldKind AKind,
                             std::initializer_list<TbuDataType> ATypes, const char *AViewName)
{
    // An empty type list accepts every data type, as the Variant views need.
    bool typeOk = ATypes.size() == 0;
    for (TbuDataType t : ATypes)
        typeOk = typeOk || t == AField->DeclaredDataType();
    if (AClassOk && AField->FieldKind() == AKind && typeOk)
        return;
    const QString owner = AField->Container() ? AField->Container()->Name() : QString();
    // The expected type in the message is the first one listed, even when the view accepts
    // several.
    throw EBindingMismatch(
        QStringLiteral("Binding of field \"%1.%2\": the field is a %3 field of type %4, the binding %5 expects a %6 field of type %7")
            .arg(owner, AField->Name(), KindText(AField->FieldKind()), BindingDataTypeText(AField->DeclaredDataType()),
                 QLatin1String(AViewName), KindText(AKind),
                 ATypes.size() == 0 ? QStringLiteral("any") : BindingDataTypeText(*ATypes.begin())));
}
