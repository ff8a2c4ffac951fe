/*
 * Keeps the textual definition of a derived field apart from the state worked out from it, so that
 * state can be thrown away and rebuilt. A lookup field stores its names as strings beside the
 * pointers found for them. A calculated field stores CalcParams beside an initialized flag;
 * EnsureInitialized runs Init while the flag is down, so Invalidate merely postpones the work to
 * the next caller. Concrete calculations derive from a typed base, supply ComputeTyped, and are
 * created through the plain function pointer that CalcFieldClassOf provides.
 */
#pragma once
// Lookup fields show a field of the record their key fields point to in another container;
// calculated fields compute their value from other fields of the same record on every read.

#include "containers/fields.h"
#include "containers/record_sets.h"

// The container, result fields, key fields and index are plain pointers to objects that live
// elsewhere. They must not be used once the lookup container is gone, which is why that container
// has calls here to announce dropped records and its own end.
class TbuLookupField : public TbuField
{
    BU_FIELD_CLASS(TbuLookupField)
public:
    TbuLookupField(TbuDataContainer *AContainer, const QString &AFieldName, TbuDataType AFieldType);
    ~TbuLookupField() override;

    void Assign(const TbuField *Source) override;
    void LookupSet(const QString &AKeyFields, const QString &ALookupContainer, const QString &ALookupKeyFields,
                   const QString &AResultField, const QString &AResultRecField);
    // Resolves the names; failures raise "%s.%s: Lookup Error: %s" and leave the field unresolved.
    virtual void LookupUpdate();
    bool IsResolved() const;
    void DropResolution();
    bool LocateLookupRecord(TbuRecord ARecord, TbuRecord &ALookupRecord);
    void *GetPValue(TbuRecord ARecord) override;
    void CopyFromLookupRecord(TbuRecord ARecord, TbuRecord ALookupRecord);
    TbuRecordSet *LookupRecords() const;
    void SetLookupFilter(TOnRecordAccept OnAcceptRecord);
    bool IsRequired() override;
    bool ResolveIgnored() override;
    bool ResolveLocalizable() override;

    const QString &sKeyFields() const { return FsKeyFields; }
    const QString &sLookupContainer() const { return FsLookupContainer; }
    const QString &sLookupKeyFields() const { return FsLookupKeyFields; }
    const QString &sResultField() const { return FsResultField; }
    const QString &sResultRecField() const { return FsResultRecField; }
    // Starts out null, as do the result fields and the index below; a caller has to allow for a
    // field whose names are not resolved yet.
    TbuDataContainer *LookupContainer() const { return FLookupContainer; }
    TbuField *LookupResultField() const { return FResultField; }
    TbuField *LookupResultRecField() const { return FResultRecField; }
    const QList<TbuField *> &KeyFields() const { return FKeyFields; }
    const QList<TbuField *> &LookupKeyFields() const { return FLookupKeyFields; }
    TbuRecordSet *LookupIndex() const { return FLookupIndex; }

    // The lookup container drops these: a cached record that goes away never dangles.
    void ForgetCachedRecord(TbuRecord ALookupRecord);
    void ForgetAllCachedRecords();
    // The lookup container is being destroyed.
    void LookupContainerDestroyed();

private:
    // Must leave by throwing: returning from a noreturn function is undefined behaviour, and
    // callers may rely on nothing after the call being reached.
    [[noreturn]] void LookupError(const QString &AMessage);

    QString FsKeyFields;
    QString FsLookupContainer;
    QString FsLookupKeyFields;
    QString FsResultField;
    QString FsResultRecField;
    TbuDataContainer *FLookupContainer = nullptr;
    // Owned and freed with the field, unlike FLookupIndex, which is a plain pointer to a record
    // set.
    std::unique_ptr<TbuRecordSet> FLookupRecords;
    QList<TbuField *> FKeyFields;
    QList<TbuField *> FLookupKeyFields;
    TLocateRecord FLocRec{};
    TbuField *FResultField = nullptr;
    TbuRecordSet *FLookupIndex = nullptr;
    TbuField *FResultRecField = nullptr;
};

// PrepareCalc and ComputeValue throw here instead of being pure virtual. A subclass that leaves
// one out therefore still compiles and fails only when that method is called.
class TbuCalcField : public TbuField
{
    BU_FIELD_CLASS(TbuCalcField)
public:
    static constexpr int StubCount = 10;

    TbuCalcField(TbuDataContainer *AContainer, const QString &AFieldName, TbuDataType AFieldType);
    ~TbuCalcField() override;

    void Assign(const TbuField *Source) override;
    // Parses CalcParams and fills the referenced fields.
    virtual void PrepareCalc() { throw EAbstractError(); }
    // PValue is untyped, so the implementation and the reader of the buffer must agree on the
    // stored type. The typed bases below settle that for their subclasses.
    virtual void ComputeValue(TbuRecord ARecord, void *PValue) { throw EAbstractError(); }
    virtual bool AllSourcesNull(TbuRecord ARecord);

    void Init();
    // Only lowers the flag. FReferencedFields keeps its old pointers, so call EnsureInitialized
    // before relying on them again.
    void Invalidate() { FInitialized = false; }
    // Does not raise the flag itself: until FInitialized is set elsewhere, a further call runs
    // Init again.
    void EnsureInitialized()
    {
        if (!FInitialized)
            Init();
    }
    bool Initialized() const { return FInitialized; }
    const QString &CalcParams() const { return FCalcParams; }
    void SetCalcParams(const QString &V);
    int ReferencedFieldCount();
    void SetReferencedFieldCount(int ACount);
    TbuField *ReferencedFields(int Index);
    // Writes to an existing slot, so SetReferencedFieldCount has to come first; with a count of 3
    // the indexes are 0 to 2.
    void SetReferencedField(int Index, TbuField *AField) { FReferencedFields[Index] = AField; }
    void AssignReferencedFields(const QList<TbuField *> &AList);

    void *GetPValue(TbuRecord ARecord) override;
    bool ResolveIgnored() override;
    bool ResolveLocalizable() override;

protected:
    bool FInitializing = false;
    bool FInitialized = false;
    QString FCalcParams;
    TbuFieldArray FReferencedFields;
    void *FStub[StubCount] = {};
    int FStubPos = 0;
};

// A registered kind: the virtual constructor of a calculated field class.
using TbuCalcFieldClass = std::unique_ptr<TbuCalcField> (*)(TbuDataContainer *AContainer, const QString &AFieldName,
                                                            TbuDataType AFieldType);
// T needs the three-argument constructor, which subclasses of the typed bases can inherit with a
// using declaration, and must leave no method pure. Otherwise the instantiation does not compile.
template <class T>
std::unique_ptr<TbuCalcField> CalcFieldClassOf(TbuDataContainer *AContainer, const QString &AFieldName,
                                               TbuDataType AFieldType)
{
    // The pointer converts to the base type on return; deleting through it is well defined because
    // the base destructor is virtual.
    return std::make_unique<T>(AContainer, AFieldName, AFieldType);
}

// Overrides the untyped ComputeValue, leaving a subclass to supply a qint32 through ComputeTyped.
class TbuIntegerCalcField : public TbuCalcField
{
public:
    using TbuCalcField::TbuCalcField;
    void ComputeValue(TbuRecord ARecord, void *PValue) override;
    virtual qint32 ComputeTyped(TbuRecord ARecord) = 0;
};

class TbuFloatCalcField : public TbuCalcField
{
public:
    using TbuCalcField::TbuCalcField;
    void ComputeValue(TbuRecord ARecord, void *PValue) override;
    virtual double ComputeTyped(TbuRecord ARecord) = 0;
};

class TbuDateTimeCalcField : public TbuCalcField
{
public:
    using TbuCalcField::TbuCalcField;
    void ComputeValue(TbuRecord ARecord, void *PValue) override;
    virtual TDateTime ComputeTyped(TbuRecord ARecord) = 0;
};

class TbuStringCalcField : public TbuCalcField
{
public:
    using TbuCalcField::TbuCalcField;
    void ComputeValue(TbuRecord ARecord, void *PValue) override;
    virtual QString ComputeTyped(TbuRecord ARecord) = 0;
};

// ComputeTyped has the same signature as in TbuStringCalcField; the separate ComputeValue lets the
// two store their text differently.
class TbuWideStringCalcField : public TbuCalcField
{
public:
    using TbuCalcField::TbuCalcField;
    void ComputeValue(TbuRecord ARecord, void *PValue) override;
    virtual QString ComputeTyped(TbuRecord ARecord) = 0;
};
