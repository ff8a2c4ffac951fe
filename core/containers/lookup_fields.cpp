/*
 * Implements fields whose value comes from somewhere other than their own storage: lookup fields
 * take it from a record of another container, calculated fields compute it from other fields. A
 * lookup field is first described by names through LookupSet; LookupUpdate turns these into
 * pointers, and LocateLookupRecord uses them to find the record, asking the container to resolve
 * its lookups if that has not happened yet. The record found may be cached in a pointer field of
 * the referring record, which the Forget methods clear. A calculated field initializes itself
 * before a value is read, then computes into a small ring of scratch cells.
 */
#include "containers/lookup_fields.h"

#include "containers/container_database.h"

namespace {
// Decides whether two fields may be matched by key or result although their types differ. Date
// against float passes, string against wide string passes, but float against string does not.
// Types outside both groups must be identical.
bool CompatibleTypes(TbuDataType A, TbuDataType B)
{
    if (A == B)
        return true;
    auto isDateLike = [](TbuDataType T) { return T == ftuDate || T == ftuTime || T == ftuFloat || T == ftuDateTime; };
    if (isDateLike(A) && isDateLike(B))
        return true;
    auto isText = [](TbuDataType T) { return T == ftuString || T == ftuWideString; };
    return isText(A) && isText(B);
}

QString Quoted(const QString &S)
{
    return u'"' + S + u'"';
}
} // namespace

// ---------------------------------------------------------------- TbuLookupField

TbuLookupField::TbuLookupField(TbuDataContainer *AContainer, const QString &AFieldName, TbuDataType AFieldType)
    : TbuField(AContainer, AFieldName, AFieldType)
{
    // The base class starts every field as fkData, so the kind is corrected here. LookupUpdate
    // relies on kinds when it insists on a data field for the cache.
    FFieldKind = fkLookup;
}

// Unregisters first, so that the lookup container is not left with a pointer to a destroyed field.
TbuLookupField::~TbuLookupField()
{
    DropResolution();
    FLookupRecords.reset();
}

// Copies the names and not the resolved pointers, because those belong to the source's container.
// This field resolves the names again in its own surroundings. A source of another class leaves
// the lookup settings as they were.
void TbuLookupField::Assign(const TbuField *Source)
{
    TbuField::Assign(Source);
    if (auto *src = dynamic_cast<const TbuLookupField *>(Source))
        LookupSet(src->FsKeyFields, src->FsLookupContainer, src->FsLookupKeyFields, src->FsResultField,
                  src->FsResultRecField);
}

// Nothing is checked here, so the containers and fields named may still be created later. Mistakes
// in the names show up as exceptions from LookupUpdate.
void TbuLookupField::LookupSet(const QString &AKeyFields, const QString &ALookupContainer,
                               const QString &ALookupKeyFields, const QString &AResultField,
                               const QString &AResultRecField)
{
    DropResolution();
    FsKeyFields = AKeyFields;
    FsLookupContainer = ALookupContainer;
    FsLookupKeyFields = ALookupKeyFields;
    FsResultField = AResultField;
    FsResultRecField = AResultRecField;
}

// Returns the field to its unresolved state but keeps the names, so LookupUpdate can run again.
// Pointers already cached in records are not touched; they need ForgetAllCachedRecords, which must
// run earlier because it uses FResultRecField.
void TbuLookupField::DropResolution()
{
    if (FLookupContainer)
        FLookupContainer->UnregisterLookupUser(this);
    FLookupContainer = nullptr;
    FKeyFields.clear();
    FLookupKeyFields.clear();
    FResultField = nullptr;
    FLookupIndex = nullptr;
    FResultRecField = nullptr;
    FLocRec.FFields.Clear();
}

bool TbuLookupField::IsResolved() const
{
    return FLookupContainer && !FKeyFields.isEmpty() && !FLookupKeyFields.isEmpty() && FResultField;
}

// Always throws, which is why LookupUpdate can use its pointers after a check without an else
// branch. The resolution is dropped first, so a failed field reports itself as unresolved.
void TbuLookupField::LookupError(const QString &AMessage)
{
    DropResolution();
    throw Exception(QStringLiteral("%1.%2: Lookup Error: %3")
                        .arg(FContainer ? FContainer->Name().toUpper() : QString(), FName.toUpper(), AMessage));
}

// Works on local variables until every check has passed and only then fills the members, so a
// half-resolved field is never visible to IsResolved.
void TbuLookupField::LookupUpdate()
{
    DropResolution();
    TInternalFieldList keys;
    FContainer->Fields()->MakeList(FsKeyFields, keys, u';', false);
    if (keys.Count() == 0)
        LookupError(QStringLiteral("Foreign key field(s) ") + Quoted(FsKeyFields) + QStringLiteral(" not fonund"));
    TbuDataContainer *lookup = FContainer->Database() ? FContainer->Database()->FindContainer(FsLookupContainer) : nullptr;
    if (!lookup)
        LookupError(QStringLiteral("Lookup container ") + Quoted(FsLookupContainer) + QStringLiteral(" not found"));
    TInternalFieldList lookupKeys;
    lookup->Fields()->MakeList(FsLookupKeyFields, lookupKeys, u';', true);
    if (lookupKeys.Count() == 0)
        LookupError(QStringLiteral("Lookup key field(s) ") + Quoted(FsLookupKeyFields) + QStringLiteral(" not found"));
    if (keys.Count() != lookupKeys.Count())
        LookupError(QStringLiteral("Key Fields Count <> Lookup Key Fields Count"));
    // Keys are paired by position: with "A;B" against "X;Y", A is matched with X and B with Y. The
    // order of names in both lists therefore matters as much as their number.
    for (int i = 0; i < keys.Count(); ++i)
        if (!CompatibleTypes(keys[i]->DataType(), lookupKeys[i]->DataType()))
            LookupError(QStringLiteral("Key Fields and Lookup Key Fields Data Type not equal"));
    TbuField *result = lookup->FindField(FsResultField);
    if (!result)
        LookupError(QStringLiteral("Lookup result field ") + Quoted(FsResultField) + QStringLiteral(" not found"));
    if (!CompatibleTypes(result->DataType(), FDataType))
        LookupError(QStringLiteral("Lookup and result datatype not equal"));
    // The cache is optional. Without a name in FsResultRecField every access searches again.
    TbuField *cache = nullptr;
    if (!FsResultRecField.isEmpty()) {
        cache = FContainer->FindField(FsResultRecField);
        if (!cache)
            LookupError(QStringLiteral("Lookup rec field ") + Quoted(FsResultRecField) + QStringLiteral(" not found"));
        // The cell will be read and written as a raw record pointer, so it must be real storage of
        // pointer type. A lookup or calculated field would offer no lasting cell in the record.
        if (cache->FieldKind() != fkData || cache->Phisical() != &TphPointer::Instance())
            LookupError(QStringLiteral("Lookup rec field ") + Quoted(FsResultRecField)
                        + QStringLiteral(" must be a Pointer Data Field"));
    }
    FKeyFields = keys.ToList();
    FLookupKeyFields = lookupKeys.ToList();
    FResultField = result;
    FResultRecField = cache;
    // The search record names the lookup container's key fields, while its values will be cells of
    // the referring record. LocateLookupRecord fills these values in the same order.
    FLocRec.FFields.Assign(lookupKeys);
    // An index over exactly these keys is preferred. Without one the container's record set takes
    // its place, so Locate can be called in the same way in both cases.
    FLookupIndex = lookup->FindIndex(lookupKeys);
    if (!FLookupIndex)
        FLookupIndex = lookup->Records();
    FLookupContainer = lookup;
    lookup->RegisterLookupUser(this);
}

// On every early failure ALookupRecord is null. FLocRec is shared by all calls on this field, so
// each call overwrites the key pointers of the one before.
bool TbuLookupField::LocateLookupRecord(TbuRecord ARecord, TbuRecord &ALookupRecord)
{
    ALookupRecord = nullptr;
    if (!ARecord)
        return false;
    if (!IsResolved())
        FContainer->UpdateLookupFields();
    // Asked a second time because the update may have left this field unresolved.
    if (!IsResolved())
        return false;
    for (int i = 0; i < FKeyFields.size(); ++i) {
        void *cell = FKeyFields[i]->GetPValue(ARecord);
        // A null key points nowhere, even at a lookup row whose key is null too.
        if (FKeyFields[i]->Phisical()->IsNull(cell))
            return false;
        // Only the address is stored, not a copy of the key, so the cell must stay valid until
        // Locate has finished.
        FLocRec.FPValues[i] = cell;
    }
    if (!FResultRecField)
        return FLookupIndex->Locate(FLocRec, ALookupRecord);
    void *cacheCell = FResultRecField->GetPValue(ARecord);
    // A null pointer in the cache means "not known", so a search follows. A held pointer is
    // trusted without comparing keys, so whoever changes a key or removes a lookup record must
    // also refresh or clear the cache.
    if (void *held = TphPointerBase::RawPointer(cacheCell)) {
        ALookupRecord = static_cast<TbuRecord>(held);
        return true;
    }
    const bool found = FLookupIndex->Locate(FLocRec, ALookupRecord);
    TphPointerBase::SetRawPointer(cacheCell, ALookupRecord);
    return found;
}

// The pointer returned lies in the lookup record, so writing through it would change that record
// for everyone referring to it. If the result field is itself a lookup, its GetPValue continues
// the chain. When there is no record or no cell, the default cell is used, which may be null.
void *TbuLookupField::GetPValue(TbuRecord ARecord)
{
    TbuRecord found;
    if (LocateLookupRecord(ARecord, found) && FResultField)
        if (void *p = FResultField->GetPValue(found))
            return p;
    return FDefaultPValue;
}

// The reverse of a lookup: makes ARecord refer to the chosen record by copying that record's keys
// into the foreign keys. A null ALookupRecord clears the reference by setting every foreign key to
// null.
void TbuLookupField::CopyFromLookupRecord(TbuRecord ARecord, TbuRecord ALookupRecord)
{
    if (!ARecord)
        return;
    if (!IsResolved())
        FContainer->UpdateLookupFields();
    for (int i = 0; i < FKeyFields.size(); ++i) {
        if (ALookupRecord)
            FKeyFields[i]->CopyFrom(ARecord, FLookupKeyFields[i], ALookupRecord);
        else
            FKeyFields[i]->SetNull(ARecord);
    }
    // The keys changed: what the cache held is no longer the record they point to.
    if (FResultRecField)
        TphPointerBase::SetRawPointer(FResultRecField->GetPValue(ARecord), ALookupRecord);
}

// The filtered set has priority over the full one. The result is null while the field is
// unresolved and has no filter, and callers do not own it.
TbuRecordSet *TbuLookupField::LookupRecords() const
{
    if (FLookupRecords)
        return FLookupRecords.get();
    return FLookupContainer ? FLookupContainer->Records() : nullptr;
}

// An empty function removes the filter. While the field is unresolved the old filter is also
// removed but no new one is made, so the filter has to be set after resolution.
void TbuLookupField::SetLookupFilter(TOnRecordAccept OnAcceptRecord)
{
    FLookupRecords.reset();
    if (OnAcceptRecord && FLookupContainer) {
        auto filter = std::make_unique<TbuCustomRecordsFilter>(FLookupContainer, true);
        filter->SetOnAccept(std::move(OnAcceptRecord));
        // The accept function must be installed before this call, since reindexing is what selects
        // the records.
        filter->FullReindex();
        FLookupRecords = std::move(filter);
    }
}

// The user fills a lookup by choosing its keys, so one required key is enough to make it required.
// While unresolved the key list is empty and the inherited answer alone counts.
bool TbuLookupField::IsRequired()
{
    if (TbuField::IsRequired())
        return true;
    for (TbuField *f : FKeyFields)
        if (f->IsRequired())
            return true;
    return false;
}

bool TbuLookupField::ResolveIgnored()
{
    if (TbuField::ResolveIgnored())
        return true;
    if (!IsResolved())
        return false;
    for (TbuField *f : FKeyFields)
        if (f->IsIgnored())
            return true;
    // A lookup into its own container can name itself as the result; the comparison keeps that
    // case from recursing without end.
    return FResultField != this && FResultField->IsIgnored();
}

bool TbuLookupField::ResolveLocalizable()
{
    return TbuField::ResolveLocalizable() || (FResultField && FResultField->IsLocalizable());
}

// Checks every record of the referring container, so the cost grows with its size. Clearing the
// cell makes the next access search by key again.
void TbuLookupField::ForgetCachedRecord(TbuRecord ALookupRecord)
{
    if (!FResultRecField || !FContainer)
        return;
    for (TbuRecord rec : *FContainer->Records()) {
        void *cell = FResultRecField->GetPValue(rec);
        if (TphPointerBase::RawPointer(cell) == ALookupRecord)
            TphPointerBase::SetRawPointer(cell, nullptr);
    }
}

void TbuLookupField::ForgetAllCachedRecords()
{
    if (!FResultRecField || !FContainer)
        return;
    for (TbuRecord rec : *FContainer->Records())
        TphPointerBase::SetRawPointer(FResultRecField->GetPValue(rec), nullptr);
}

// The order matters: the caches are cleared while FResultRecField is still known, and the filter
// goes before the link to its container. DropResolution still calls UnregisterLookupUser, so the
// container must be able to take that call at this point.
void TbuLookupField::LookupContainerDestroyed()
{
    ForgetAllCachedRecords();
    FLookupRecords.reset();
    DropResolution();
}

// ---------------------------------------------------------------- TbuCalcField

TbuCalcField::TbuCalcField(TbuDataContainer *AContainer, const QString &AFieldName, TbuDataType AFieldType)
    : TbuField(AContainer, AFieldName, AFieldType)
{
    FFieldKind = fkCalc;
    // The cells are allocated by the value handler and must be disposed of by a handler of the
    // same type, as the destructor does.
    for (void *&cell : FStub)
        FPhisical->NewValue(cell);
}

TbuCalcField::~TbuCalcField()
{
    for (void *&cell : FStub)
        if (cell)
            FPhisical->DisposeValue(cell);
}

void TbuCalcField::Assign(const TbuField *Source)
{
    TbuField::Assign(Source);
    if (auto *src = dynamic_cast<const TbuCalcField *>(Source))
        SetCalcParams(src->FCalcParams);
}

// The FInitializing flag makes a nested call, caused by PrepareCalc itself, return at once instead
// of recursing. If PrepareCalc throws, the flag is cleared and FInitialized stays false, so a
// later call can try again.
void TbuCalcField::Init()
{
    if (FInitializing)
        return;
    FInitializing = true;
    FInitialized = false;
    try {
        PrepareCalc();
    } catch (...) {
        FInitializing = false;
        throw;
    }
    FInitialized = true;
    FInitializing = false;
}

void TbuCalcField::SetCalcParams(const QString &V)
{
    Invalidate();
    FCalcParams = V;
}

int TbuCalcField::ReferencedFieldCount()
{
    EnsureInitialized();
    return int(FReferencedFields.size());
}

// Replaces the whole list by ACount null entries, discarding earlier ones. The slots are meant to
// be filled afterwards, and the loops over the list test each entry for null for this reason.
void TbuCalcField::SetReferencedFieldCount(int ACount)
{
    FReferencedFields.fill(nullptr, ACount);
}

// Index must lie between 0 and ReferencedFieldCount() - 1.
TbuField *TbuCalcField::ReferencedFields(int Index)
{
    EnsureInitialized();
    return FReferencedFields.at(Index);
}

void TbuCalcField::AssignReferencedFields(const QList<TbuField *> &AList)
{
    FReferencedFields = AList;
}

// Empty slots are skipped, so a list with no fields at all also gives true. For sources null and 5
// the answer is false and the calculation goes ahead.
bool TbuCalcField::AllSourcesNull(TbuRecord ARecord)
{
    for (TbuField *f : FReferencedFields)
        if (f && !f->IsNull(ARecord))
            return false;
    return true;
}

// The cells are used in rotation, so a result survives the next StubCount - 1 calls and is then
// overwritten. This lets two records be compared through the same field, where both pointers are
// needed at once. The position advances before ComputeValue runs, so a nested read of this field
// takes a different cell.
void *TbuCalcField::GetPValue(TbuRecord ARecord)
{
    EnsureInitialized();
    if (FStubPos >= StubCount)
        FStubPos = 0;
    void *cell = FStub[FStubPos++];
    ComputeValue(ARecord, cell);
    // Must follow the computation, because the rule looks at the finished value, for example to
    // turn a zero into null.
    ApplyNullRule(cell);
    return cell;
}

// Ignored only when all its sources are, whereas a lookup is ignored as soon as one key is. An
// unfilled slot counts as not ignored, and a field without sources is not ignored on their
// account.
bool TbuCalcField::ResolveIgnored()
{
    if (TbuField::ResolveIgnored())
        return true;
    EnsureInitialized();
    if (FReferencedFields.isEmpty())
        return false;
    for (TbuField *f : FReferencedFields)
        if (!f || !f->IsIgnored())
            return false;
    return true;
}

// A single localizable source is enough here, unlike in ResolveIgnored, because its text can end
// up in the result.
bool TbuCalcField::ResolveLocalizable()
{
    if (TbuField::ResolveLocalizable())
        return true;
    for (TbuField *f : FReferencedFields)
        if (f && f->IsLocalizable())
            return true;
    return false;
}

// Null sources give a null result instead of a computed number such as 0. ComputeTyped still has
// to cope with some of the sources being null, since only the case of all null is caught here.
void TbuIntegerCalcField::ComputeValue(TbuRecord ARecord, void *PValue)
{
    if (AllSourcesNull(ARecord))
        FPhisical->SetNull(PValue);
    else
        FPhisical->SetAsInteger(PValue, ComputeTyped(ARecord));
}

// Same null rule as for integers, and a calculation without referenced fields therefore always
// yields null.
void TbuFloatCalcField::ComputeValue(TbuRecord ARecord, void *PValue)
{
    if (AllSourcesNull(ARecord))
        FPhisical->SetNull(PValue);
    else
        FPhisical->SetAsFloat(PValue, ComputeTyped(ARecord));
}

// With all sources null the cell is set to null explicitly, which also removes the value left in
// the reused cell by an earlier call.
void TbuDateTimeCalcField::ComputeValue(TbuRecord ARecord, void *PValue)
{
    if (AllSourcesNull(ARecord))
        FPhisical->SetNull(PValue);
    else
        FPhisical->SetAsDateTime(PValue, ComputeTyped(ARecord));
}

// No null test here: ComputeTyped runs even when all sources are null and decides itself what text
// to give.
void TbuStringCalcField::ComputeValue(TbuRecord ARecord, void *PValue)
{
    FPhisical->SetAsString(PValue, ComputeTyped(ARecord));
}

// Differs from the string version only in the setter, which must suit the handler for wide text.
void TbuWideStringCalcField::ComputeValue(TbuRecord ARecord, void *PValue)
{
    FPhisical->SetAsWString(PValue, ComputeTyped(ARecord));
}
