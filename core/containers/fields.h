/*
 * Keeps apart the two questions every column answers: where the value lies and how its type is
 * handled. GetPValue answers the first with a bare pointer that each field class computes in its
 * own way, and FPhisical interprets what lies there, so a new field class gets the inline getters
 * and null tests by overriding GetPValue. Settings live in the field and values live in records,
 * which is why the access methods take a record as argument. ClassType ties a concrete class to a
 * creation function, so that code holding just a base pointer can make another field of the same
 * class.
 */
#pragma once
// Fields: one column of a data container. A field finds its cell in a record and hands every
// conversion, comparison and null test to the value handler of its data type.

#include "containers/container_types.h"

#include <QIODevice>

#include <functional>
#include <memory>

class TbuAggregateData;
class TbuField;

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// The "class reference" of a field kind: a virtual constructor.
using TbuFieldClass = std::unique_ptr<TbuField> (*)(TbuDataContainer *AContainer, const QString &AFieldName,
                                                    TbuDataType AFieldType);
// Each T gives a separate function whose signature matches TbuFieldClass, so its address can serve
// as the class reference. T must have a public constructor taking the container, the name and the
// type, in that order.
template <class T>
std::unique_ptr<TbuField> FieldClassOf(TbuDataContainer *AContainer, const QString &AFieldName, TbuDataType AFieldType)
{
    return std::make_unique<T>(AContainer, AFieldName, AFieldType);
}
// Declares the class reference of a concrete field class.
#define BU_FIELD_CLASS(T)                                                                                      \
public:                                                                                                        \
    TbuFieldClass ClassType() const override { return &FieldClassOf<T>; }

using TCustomCompareRecords = std::function<void(TbuRecord ARecord1, TbuRecord ARecord2, int &Result)>;
using TbuOnGetDisplayText =
    std::function<void(TbuField *AField, TbuRecord ARecord, QString &Value, const QString &Fmt)>;
using TOnGetPValueEvent = std::function<void *(TbuField *Sender, TbuRecord ARecord)>;

// Whether multi-language data is on; the multilanguage service installs its answer.
extern std::function<bool()> MultilanguageEnabledHook;

// The type a field of a container holds for a declared type: integers hold 64 bits, so that an
// id of any size fits (ids are bigint in the database); every other type is itself.
TbuDataType ContainerDataType(TbuDataType ADeclaredType);

// Open date bounds of periods; the null date is 0.
TDateTime OpenBeginDate();
TDateTime OpenEndDate();

// Abstract base of the fields. It holds no cell value itself: the same object serves all records
// of its container, and a call acts on the record passed to it.
class TbuField
{
public:
    TbuField(TbuDataContainer *AContainer, const QString &AFieldName, TbuDataType AFieldType);
    // Virtual because fields are held and destroyed through pointers to this class, as in the
    // unique_ptr that TbuFieldClass returns. The body must stay where TbuAggregateData is a
    // complete type, since FAggrData deletes one and this header only declares it.
    virtual ~TbuField();
    // A field is known by its address, to the hash chain and to other fields that refer to it, and
    // it has sole ownership of its aggregate data. Duplicates are therefore made with CreateCopy
    // or Assign.
    TbuField(const TbuField &) = delete;
    TbuField &operator=(const TbuField &) = delete;

    // A concrete class normally gets this from BU_FIELD_CLASS. A further subclass that leaves the
    // macro out inherits the reference of its parent, and creating a field through it would then
    // yield the parent class.
    virtual TbuFieldClass ClassType() const = 0;
    // A new field of the same class and type in AContainer, with this one's settings; not added.
    std::unique_ptr<TbuField> CreateCopy(TbuDataContainer *AContainer, const QString &AFieldName) const;
    // Overrides call the inherited version first and then take over what their own class adds,
    // after testing that Source really is of that class.
    virtual void Assign(const TbuField *Source);

    // ---- identity and settings ----
    TbuDataContainer *Container() const { return FContainer; }
    TPhisicalFieldClass Phisical() const { return FPhisical; }
    TPhCompareOptions CompareOptions() const { return FPhCompareOptions; }
    const QString &Name() const { return FName; }
    TCustomFieldKind FieldKind() const { return FFieldKind; }
    TbuDataType DataType() const { return FDataType; }
    // The type as the metadata or the creator declared it ("integer" stays integer while the
    // field holds 64 bits).
    TbuDataType DeclaredDataType() const { return FDeclaredDataType; }
    int DataSize() const { return FDataSize; }
    TbuFieldOptions Options() const { return FOptions; }
    void SetOptions(TbuFieldOptions V);
    bool HasOption(TbuFieldOption O) const { return FOptions.testFlag(O); }
    const QString &RefName() const { return FRefName; }
    void SetRefName(const QString &Value);
    QString SQLName() const;
    QString SQLNameWithAlias() const;
    int MaxSize() const { return FMaxSize; }
    void SetMaxSize(int V) { FMaxSize = V; }
    // The option bit has the negative sense, so Visible and SetVisible invert it:
    // SetVisible(false) sets ffuNotVisible, and a field without the bit is visible. NotVisible
    // works on the same bit, so the two pairs cannot disagree. The user visibility methods follow
    // the same pattern with ffuUserNotVisible, independently of this bit.
    bool Visible() const { return !HasOption(ffuNotVisible); }
    void SetVisible(bool V) { SetOptionBit(ffuNotVisible, !V); }
    bool NotVisible() const { return HasOption(ffuNotVisible); }
    void SetNotVisible(bool V) { SetOptionBit(ffuNotVisible, V); }
    bool UserVisible() const { return !HasOption(ffuUserNotVisible); }
    void SetUserVisible(bool V) { SetOptionBit(ffuUserNotVisible, !V); }
    bool UserNotVisible() const { return HasOption(ffuUserNotVisible); }
    void SetUserNotVisible(bool V) { SetOptionBit(ffuUserNotVisible, V); }
    const QString &Caption() const { return FCaption; }
    void SetCaption(const QString &V) { FCaption = V; }
    TAlignment Align() const { return FAlign; }
    void SetAlign(TAlignment V) { FAlign = V; }
    int Width() const { return FWidth; }
    void SetWidth(int V) { FWidth = V; }
    const QString &Hint() const { return FHint; }
    void SetHint(const QString &V) { FHint = V; }
    const QString &Format() const { return FFormat; }
    void SetFormat(const QString &V) { FFormat = V; }
    const QString &SubType() const { return FSubType; }
    void SetSubType(const QString &V) { FSubType = V; }
    const QString &IgnoredBy() const { return FIgnoredBy; }
    void SetIgnoredBy(const QString &V) { FIgnoredBy = V; }
    const QString &SortBy() const { return FSortBy; }
    void SetSortBy(const QString &V) { FSortBy = V; }
    const QString &SequenceName() const { return FSequenceName; }
    void SetSequenceName(const QString &V) { FSequenceName = V; }
    const QVariant &MinValue() const { return FMinValue; }
    void SetMinValue(const QVariant &V) { FMinValue = V; }
    const QVariant &MaxValue() const { return FMaxValue; }
    void SetMaxValue(const QVariant &V) { FMaxValue = V; }
    qintptr Tag() const { return FTag; }
    void SetTag(qintptr V) { FTag = V; }
    const QString &Category() const { return FCategory; }
    void SetCategory(const QString &V) { FCategory = V; }
    QChar GroupSeparator() const { return FGroupSeparator; }
    void SetGroupSeparator(QChar V) { FGroupSeparator = V; }
    // The field keeps ownership. The pointer is null when there is no aggregate data, and it
    // becomes invalid when SetAggrData replaces the object or the field is destroyed.
    TbuAggregateData *AggrData() const { return FAggrData.get(); }
    void SetAggrData(std::unique_ptr<TbuAggregateData> V);
    TbuXMLNode *DOMNode() const { return FDOMNode; }
    void SetDOMNode(TbuXMLNode *V) { FDOMNode = V; }
    int Index() const;
    TbuField *SourceField() const { return FSourceField; }
    TbuField *RootField() const;
    bool IsCompatibleWith(const TbuField *AField) const;
    bool IsCompatibleWithOneOf(std::span<TbuField *const> AFields) const;
    // An empty function means that no custom comparison is installed. Test it before calling,
    // because calling an empty std::function throws. The handler returns its answer through the
    // Result reference.
    const TCustomCompareRecords &OnCustomCompare() const { return FOnCustomCompare; }
    void SetOnCustomCompare(TCustomCompareRecords V) { FOnCustomCompare = std::move(V); }
    const TbuOnGetDisplayText &OnGetDisplayText() const { return FOnGetDisplayText; }
    void SetOnGetDisplayText(TbuOnGetDisplayText V) { FOnGetDisplayText = std::move(V); }
    virtual bool ExportAsDisplayed() const;

    // ---- defaults ----
    QVariant DefaultValue() const;
    virtual void SetDefaultValue(const QVariant &Value);
    // Points to a cell rather than a variant, so it can stand in for the result of GetPValue and
    // be read by the same value handler. It is null until a default cell has been set up.
    const void *DefaultPValue() const { return FDefaultPValue; }
    QVariant UserDefaultValue();
    virtual void SetUserDefaultValue(const QVariant &Value);
    // A separate flag is needed because the stored variant alone cannot tell "never set" from "set
    // to null".
    bool UserDefaultValueIsSet() const { return FUserDefaultValueIsSet; }
    // Clears only the flag. The old variant stays in FUserDefaultValue, so code must ask
    // UserDefaultValueIsSet before relying on that member.
    void ForgetUserDefaultValue() { FUserDefaultValueIsSet = false; }

    // ---- state questions ----
    virtual bool IsRequired();
    bool IsIgnored();
    bool IsNotIgnored() { return !IsIgnored(); }
    bool IsLocalizable();
    // The overridable part of the question: subclasses extend it by asking the inherited version
    // first and then the fields they depend on. Those are asked through IsIgnored, so the answer
    // can travel along a chain of dependent fields.
    virtual bool ResolveIgnored();
    virtual bool ResolveLocalizable();
    virtual bool IsBlob() const { return false; }

    // ---- cells ----
    virtual void *GetPValue(TbuRecord ARecord) = 0;
    // Empty here because a field without storage of its own in the record has nothing to prepare
    // or release. TbuDataField overrides both this and FinalizeRecordValue.
    virtual void InitRecordValue(TbuRecord ARecord, TbuRecordInitMode AMode) {}
    virtual void FinalizeRecordValue(TbuRecord ARecord) {}
    // Zero as null, then default as null.
    void ApplyNullRule(void *PValue) const;

    // Each getter calls GetPValue anew, so on a lookup or calculated field every read can cost a
    // search or a computation. Code that needs the value several times should keep the result in a
    // local variable.
    QVariant GetAsVariant(TbuRecord R) { return FPhisical->GetAsVariant(GetPValue(R)); }
    QString GetAsString(TbuRecord R) { return FPhisical->GetAsString(GetPValue(R)); }
    QString GetAsWString(TbuRecord R) { return FPhisical->GetAsWString(GetPValue(R)); }
    Currency GetAsCurrency(TbuRecord R) { return FPhisical->GetAsCurrency(GetPValue(R)); }
    qint32 GetAsInteger(TbuRecord R) { return FPhisical->GetAsInteger(GetPValue(R)); }
    qint64 GetAsInt64(TbuRecord R) { return FPhisical->GetAsInt64(GetPValue(R)); }
    TDateTime GetAsDateTime(TbuRecord R) { return FPhisical->GetAsDateTime(GetPValue(R)); }
    double GetAsFloat(TbuRecord R) { return FPhisical->GetAsFloat(GetPValue(R)); }
    bool GetAsBool(TbuRecord R) { return FPhisical->GetAsBool(GetPValue(R)); }
    QChar GetAsChar(TbuRecord R) { return FPhisical->GetAsChar(GetPValue(R)); }
    void *GetAsPointer(TbuRecord R) { return FPhisical->GetAsPointer(GetPValue(R)); }

    // The As... readers are second names for the GetAs... methods and add no behavior, so a change
    // to a conversion belongs in the handler or in the GetAs... method.
    QVariant AsVariant(TbuRecord R) { return GetAsVariant(R); }
    QString AsString(TbuRecord R) { return GetAsString(R); }
    QString AsWString(TbuRecord R) { return GetAsWString(R); }
    Currency AsCurrency(TbuRecord R) { return GetAsCurrency(R); }
    qint32 AsInteger(TbuRecord R) { return GetAsInteger(R); }
    qint64 AsInt64(TbuRecord R) { return GetAsInt64(R); }
    TDateTime AsDatetime(TbuRecord R) { return GetAsDateTime(R); }
    double AsFloat(TbuRecord R) { return GetAsFloat(R); }
    bool AsBool(TbuRecord R) { return GetAsBool(R); }
    QChar AsChar(TbuRecord R) { return GetAsChar(R); }
    void *AsPointer(TbuRecord R) { return GetAsPointer(R); }
    QString AsDisplay(TbuRecord R) { return GetDisplayText(R, QString()); }

    void SetAsVariant(TbuRecord R, const QVariant &V);
    void SetAsString(TbuRecord R, const QString &V);
    void SetAsWString(TbuRecord R, const QString &V);
    void SetAsCurrency(TbuRecord R, Currency V);
    void SetAsInteger(TbuRecord R, qint32 V);
    void SetAsInt64(TbuRecord R, qint64 V);
    void SetAsDateTime(TbuRecord R, TDateTime V);
    void SetAsFloat(TbuRecord R, double V);
    void SetAsBool(TbuRecord R, bool V);
    void SetAsChar(TbuRecord R, QChar V);
    void SetAsPointer(TbuRecord R, void *V);

    bool IsNull(TbuRecord R) { return FPhisical->IsNull(GetPValue(R)); }
    bool IsNul(TbuRecord R) { return IsNull(R); }
    bool IsNotNull(TbuRecord R) { return !IsNull(R); }
    // Writes through whatever cell GetPValue supplies. On a data field that is the record's own
    // cell; on a lookup field it is the cell of the record found, which other records may be
    // sharing.
    void SetNull(TbuRecord R) { FPhisical->SetNull(GetPValue(R)); }
    bool IsInfinite(TbuRecord R);

    virtual void LoadFromStream(TbuRecord ARecord, QIODevice &Stream);
    virtual void SaveToStream(TbuRecord ARecord, QIODevice &Stream);

    // ---- display ----
    QString GetDisplayText(TbuRecord ARecord, const QString &Fmt);
    QString GetDisplayWideText(TbuRecord ARecord, const QString &Fmt) { return GetDisplayText(ARecord, Fmt); }
    QString GetLocalizedDisplayText(const QString &ADisplayText);

    // ---- values for the database ----
    bool SQLIsNull(TbuRecord ARecord);
    QVariant SQLValue(TbuRecord ARecord);
    QString SQLStringValue(TbuRecord ARecord);

    // ---- comparing and copying ----
    bool IsEqual(TbuRecord ARecord1, TbuRecord ARecord2);
    // Each record goes with its own field: ARecord is read through this field and ARecord2 through
    // AField2, since an offset in one container's layout says nothing about another's.
    bool IsEqual(TbuRecord ARecord, TbuField *AField2, TbuRecord ARecord2);
    int Compare(TbuRecord ARecord1, TbuRecord ARecord2);
    int Compare(TbuRecord ARecord, TbuField *AField2, TbuRecord ARecord2);
    void CopyFrom(TbuRecord ARecord, TbuField *ASouField, TbuRecord ASouRecord);
    // Copies the same column between two records of one layout. Both records must belong to the
    // container of this field, because one field locates both cells.
    void CopyFrom(TbuRecord ADstRecord, TbuRecord ASouRecord) { CopyFrom(ADstRecord, this, ASouRecord); }
    bool CompareAndSet(TbuRecord ARecord, TbuField *AField, TbuRecord ARecord2);
    void SwapValues(TbuRecord ARecord1, TbuRecord ARecord2, TbuField *AField2);

    // The field-name hash chain of the owning field list.
    TbuField *FHashNext = nullptr;

protected:
    void SetOptionBit(TbuFieldOption O, bool On);
    void ReplacePhisical(TPhisicalFieldClass APhisical);
    [[noreturn]] void RaiseUnsupportedType() const;
    QString LiteralOfDefault() const;

    // A shared handler that the field refers to but does not own. It must match FDataType, because
    // it decides how the bytes of a cell are read and written.
    TPhisicalFieldClass FPhisical;
    TPhCompareOptions FPhCompareOptions;
    TCustomCompareRecords FOnCustomCompare;
    TbuField *FSourceField = nullptr;
    TbuDataContainer *FContainer;
    TCustomFieldKind FFieldKind = fkData;
    QString FName;
    QString FRefName;
    qint32 FMaxSize = 0;
    TbuFieldOptions FOptions;
    TbuDataType FDataType;
    // Kept beside FDataType because ContainerDataType can widen the type. A column declared as
    // integer keeps that here, while FDataType and the cell use the 64-bit type.
    TbuDataType FDeclaredDataType;
    qint32 FDataSize;
    QString FSequenceName;
    std::unique_ptr<TbuAggregateData> FAggrData;
    QString FCaption;
    TAlignment FAlign = taLeftJustify;
    qint32 FWidth = 0;
    QString FHint;
    QString FFormat;
    QString FSubType;
    QString FIgnoredBy;
    QString FSortBy;
    TbuOnGetDisplayText FOnGetDisplayText;
    TbuXMLNode *FDOMNode = nullptr;
    // Untyped like the cells, and belonging to the handler in FPhisical: its content can be read
    // or disposed of only through a handler of the type it was made for.
    void *FDefaultPValue = nullptr;
    QVariant FUserDefaultValue;
    bool FUserDefaultValueIsSet = false;
    QVariant FMinValue;
    QVariant FMaxValue;
    qintptr FTag = 0;
    QString FCategory;
    QChar FGroupSeparator;
};

// A field with storage inside the record. Reading it needs no search or computation, just the
// offset fixed for the container's record layout.
class TbuDataField : public TbuField
{
    BU_FIELD_CLASS(TbuDataField)
public:
    TbuDataField(TbuDataContainer *AContainer, const QString &AFieldName, TbuDataType AFieldType);

    // With an FOffset of 16 the cell is at ARecord + 16. There is no test for a null record, so
    // the caller must pass a real one laid out by this field's container.
    void *GetPValue(TbuRecord ARecord) override { return ARecord + FOffset; }
    // The same address without virtual dispatch, for code that already knows it has a data field.
    // A subclass that overrides GetPValue does not change this method, so the two must be kept in
    // step.
    void *GetPValueI(TbuRecord ARecord) const { return ARecord + FOffset; }
    void SetDefaultValue(const QVariant &Value) override;
    void InitRecordValue(TbuRecord ARecord, TbuRecordInitMode AMode) override;
    void FinalizeRecordValue(TbuRecord ARecord) override;

    int Offset() const { return FOffset; }
    int PKOffset() const { return FPKOffset; }
    void SetPKOffset(int V) { FPKOffset = V; }
    bool NeedInitialization() const { return FNeedInitialization; }
    bool NeedFinalization() const { return FNeedFinalization; }

protected:
    // This offset and the two flags below have no initializer, unlike FPKOffset, so the
    // constructor must set all three before the field is used.
    qint32 FOffset;
    qint32 FPKOffset = 0;
    bool FNeedInitialization;
    bool FNeedFinalization;
};

// The cell belongs to the record as in any data field, while the content is identified by a table,
// a key field and a blob field. The three names can be set one by one, and the getters are
// separate functions rather than plain reads of the members.
class TbuBlobField : public TbuDataField
{
    BU_FIELD_CLASS(TbuBlobField)
public:
    using TbuDataField::TbuDataField;

    bool IsBlob() const override { return true; }
    QString TableName() const;
    void SetTableName(const QString &V) { FTableName = V; }
    QString KeyFieldName() const;
    void SetKeyFieldName(const QString &V) { FKeyFieldName = V; }
    QString BlobFieldName() const;
    void SetBlobFieldName(const QString &V) { FBlobFieldName = V; }
    // The stream of the cell, read from the database on first access; owned by the cell.
    QIODevice *GetAsStream(TbuRecord ARecord);
    QIODevice *AsStream(TbuRecord ARecord) { return GetAsStream(ARecord); }

private:
    // Never returns, so code after a call can rely on the condition that was checked.
    [[noreturn]] void InitError(const QString &AReason) const;
    QString FBlobFieldName;
    QString FKeyFieldName;
    QString FTableName;
};

// Has no offset: the place of the value can be supplied from outside by the OnGetPValue handler.
// The handler returns a cell pointer, not a value, so the cell must match the field's data type
// and outlive the read.
class TbuDataLookupField : public TbuField
{
    BU_FIELD_CLASS(TbuDataLookupField)
public:
    TbuDataLookupField(TbuDataContainer *AContainer, const QString &AFieldName, TbuDataType AFieldType);

    // Only the common settings are taken over here. The handler in FOnGetPValue is not passed
    // along by this override and has to be installed on the new field separately.
    void Assign(const TbuField *Source) override { TbuField::Assign(Source); }
    void *GetPValue(TbuRecord ARecord) override;
    void SetDataType(TbuDataType AType);
    const TOnGetPValueEvent &OnGetPValue() const { return FOnGetPValue; }
    void SetOnGetPValue(TOnGetPValueEvent V) { FOnGetPValue = std::move(V); }

private:
    // Empty until SetOnGetPValue is called; it must be tested before use.
    TOnGetPValueEvent FOnGetPValue;
};

