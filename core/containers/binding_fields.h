#pragma once
// The accessor types of the generated bindings: narrow views over the engine's own field objects
// that expose the typed read and write pair of one value type. A view holds the field under the
// class of its kind (data, lookup or calculated); Bind checks that the field found really is of
// that kind and of a data type the view reads, so that a metadata document loaded at run time that
// differs from the one the bindings were made from stops start-up with a clear message instead of
// reading through the wrong class.

#include "containers/data_container.h"
#include "containers/lookup_fields.h"
#include "containers/procedures.h"

#include <initializer_list>

// A field whose kind or data type is not the one its binding was generated for.
class EBindingMismatch : public Exception
{
public:
    using Exception::Exception;
};

// "string", "integer", ... as the metadata spells the type.
QString BindingDataTypeText(TbuDataType AType);

namespace bvx_binding {
// Raises EBindingMismatch unless AField is of the view's class (AClassOk), has the kind and one of
// the data types (none given: any).
void CheckField(const TbuField *AField, bool AClassOk, TCustomFieldKind AKind,
                std::initializer_list<TbuDataType> ATypes, const char *AViewName);
} // namespace bvx_binding

template <class TKind>
class TbuFieldView
{
public:
    TKind *Field() const { return FField; }
    TKind *operator->() const { return FField; }
    operator TKind *() const { return FField; }

    const QString &Name() const { return FField->Name(); }
    bool IsNull(TbuRecord R) const { return FField->IsNull(R); }
    bool IsNotNull(TbuRecord R) const { return !FField->IsNull(R); }
    void SetNull(TbuRecord R) const { FField->SetNull(R); }
    bool IsIgnored() const { return FField->IsIgnored(); }
    bool IsNotIgnored() const { return !FField->IsIgnored(); }

protected:
    void Check(TbuField *AField, TCustomFieldKind AKind, std::initializer_list<TbuDataType> ATypes,
               const char *AViewName)
    {
        TKind *field = dynamic_cast<TKind *>(AField);
        bvx_binding::CheckField(AField, field != nullptr, AKind, ATypes, AViewName);
        FField = field;
    }

    TKind *FField = nullptr;
};

// Pair names the view's typed pair, Access the field's pair it goes through.
#define BU_FIELD_VIEW(View, Kind, KindCode, Pair, Access, Value, ...)                                           \
    class View : public TbuFieldView<Kind>                                                                     \
    {                                                                                                          \
    public:                                                                                                    \
        void Bind(TbuField *AField) { Check(AField, KindCode, {__VA_ARGS__}, #View); }                         \
        Value GetAs##Pair(TbuRecord R) const { return FField->GetAs##Access(R); }                              \
        void SetAs##Pair(TbuRecord R, Value V) const { FField->SetAs##Access(R, V); }                          \
    };

#define BU_FIELD_VIEWS_AS(Prefix, Pair, Access, Value, ...)                                                    \
    BU_FIELD_VIEW(Prefix##DataField, TbuDataField, fkData, Pair, Access, Value, __VA_ARGS__)                   \
    BU_FIELD_VIEW(Prefix##LookupField, TbuLookupField, fkLookup, Pair, Access, Value, __VA_ARGS__)             \
    BU_FIELD_VIEW(Prefix##Field, TbuCalcField, fkCalc, Pair, Access, Value, __VA_ARGS__)
#define BU_FIELD_VIEWS(Prefix, Pair, Value, ...) BU_FIELD_VIEWS_AS(Prefix, Pair, Pair, Value, __VA_ARGS__)

BU_FIELD_VIEWS(TbuBoolean, Bool, bool, ftuBoolean)
BU_FIELD_VIEWS(TbuChar, Char, QChar, ftuChar)
BU_FIELD_VIEWS(TbuDatetime, DateTime, TDateTime, ftuDate, ftuDateTime, ftuTime)
BU_FIELD_VIEWS(TbuFloat, Float, double, ftuFloat)
// The integer fields of containers hold 64 bits (ids): the integer pair reads and writes all of them.
BU_FIELD_VIEWS_AS(TbuInteger, Integer, Int64, qint64, ftuInteger)
BU_FIELD_VIEWS(TbuInt64, Int64, qint64, ftuInt64)
BU_FIELD_VIEWS(TbuPointer, Pointer, void *, ftuPointer)
BU_FIELD_VIEWS(TbuString, String, QString, ftuString)
BU_FIELD_VIEWS(TbuWideString, WString, QString, ftuWideString)
BU_FIELD_VIEWS(TbuCurrency, Currency, Currency, ftuCurrency)
BU_FIELD_VIEWS(TbuClob, String, QString, ftuCLOB)

// Object, BLOB and BFile fields, and any type the generator does not know: the value as a Variant.
#define BU_VARIANT_VIEW(View, Kind, KindCode)                                                                  \
    class View : public TbuFieldView<Kind>                                                                     \
    {                                                                                                          \
    public:                                                                                                    \
        void Bind(TbuField *AField) { Check(AField, KindCode, {}, #View); }                                    \
        QVariant GetAsVariant(TbuRecord R) const { return FField->GetAsVariant(R); }                           \
        void SetAsVariant(TbuRecord R, const QVariant &V) const { FField->SetAsVariant(R, V); }                \
    };
BU_VARIANT_VIEW(TbuVariantDataField, TbuDataField, fkData)
BU_VARIANT_VIEW(TbuVariantLookupField, TbuLookupField, fkLookup)
BU_VARIANT_VIEW(TbuVariantField, TbuCalcField, fkCalc)
#undef BU_VARIANT_VIEW

#undef BU_FIELD_VIEWS
#undef BU_FIELD_VIEWS_AS
#undef BU_FIELD_VIEW

// Looks a field up by its metadata name and binds the view to it.
template <class TView>
void BindContainerField(TView &AView, TbuDataContainer *AContainer, const QString &AName)
{
    AView.Bind(AContainer->Fields()->GetFieldByName(AName));
}
