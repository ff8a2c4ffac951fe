// The container's indexes, filters, search, clones, lookup and calculated field upkeep and
// visibility sets.
#include "containers/data_container.h"

#include "base/xml_document.h"
#include "containers/container_database.h"
#include "containers/lookup_fields.h"
#include "ground/codepage.h"

#include <optional>

// ---- maintained sets ----

void TbuDataContainer::RegMaintainedRecordSet(TbuRecordSet *ARecordSet)
{
    if (!ARecordSet || ARecordSet->Container() != this)
        throw Exception(QStringLiteral("RegMaintainedRecordSet: Invalid recordset"));
    TbuRecordSet *last = FRecords.get();
    for (; last->FNext; last = last->FNext)
        if (last == ARecordSet)
            return;
    if (last == ARecordSet)
        return;
    ARecordSet->FNext = nullptr;
    last->FNext = ARecordSet;
    ARecordSet->FOptions |= rsoMaintained;
}

void TbuDataContainer::UnRegMaintainedRecordSet(TbuRecordSet *ARecordSet)
{
    if (!ARecordSet || !FRecords || ARecordSet->Container() != this || ARecordSet == FRecords.get())
        return;
    for (TbuRecordSet *s = FRecords.get(); s->FNext; s = s->FNext) {
        if (s->FNext == ARecordSet) {
            s->FNext = ARecordSet->FNext;
            ARecordSet->FNext = nullptr;
            ARecordSet->FOptions &= ~TbuRecordSetOptions(rsoMaintained);
            return;
        }
    }
}

// ---- indexes ----

TbuRecordSet *TbuDataContainer::FindIndex(const QString &AFieldNames)
{
    TInternalFieldList list;
    if (AFieldNames.isEmpty() || AFieldNames == QLatin1String("*"))
        FFields->MakeList(flfPrimary, list, false);
    else
        FFields->MakeList(AFieldNames, list, u';', false);
    return FindIndex(list);
}

TbuRecordSet *TbuDataContainer::FindIndex(const TLocateRecord &ALocRec)
{
    return FindIndex(ALocRec.FFields);
}

TbuRecordSet *TbuDataContainer::FindIndex(const TInternalFieldList &AFields)
{
    if (AFields.Count() == 0)
        return nullptr;
    for (TbuRecordSet *s = FRecords->FNext; s; s = s->FNext)
        if (s->Options().testFlag(rsoIndex) && AFields.IsCompatibleWith(s->SortedFields()))
            return s;
    return nullptr;
}

TbuIndexItem *TbuDataContainer::CreateIndex(const QString &AFieldNames)
{
    TInternalFieldList list;
    if (AFieldNames.isEmpty() || AFieldNames == QLatin1String("*"))
        FFields->MakeList(flfPrimary, list, false);
    else
        FFields->MakeList(AFieldNames, list, u';', false);
    if (TbuRecordSet *existing = FindIndex(list))
        return static_cast<TbuIndexItem *>(existing);
    auto index = std::make_unique<TbuIndexItem>(this, AFieldNames);
    TbuIndexItem *result = index.get();
    FOwnedSets.push_back(std::move(index));
    return result;
}

TbuIndexItem *TbuDataContainer::CreateIndex(const TInternalFieldList &AFields)
{
    if (TbuRecordSet *existing = FindIndex(AFields))
        return static_cast<TbuIndexItem *>(existing);
    auto index = std::make_unique<TbuIndexItem>(this, AFields);
    TbuIndexItem *result = index.get();
    FOwnedSets.push_back(std::move(index));
    return result;
}

void TbuDataContainer::DisableIndexesUpdate()
{
    if (FIndexesLockCount++ == 0)
        for (TbuRecordSet *s = FRecords->FNext; s; s = s->FNext)
            s->EmptySet();
}

void TbuDataContainer::EnableIndexesUpdate()
{
    if (FIndexesLockCount == 0)
        return;
    if (--FIndexesLockCount == 0)
        for (TbuRecordSet *s = FRecords->FNext; s; s = s->FNext)
            s->FullReindex();
}

// ---- filters ----

std::unique_ptr<TbuRecordsFilter> TbuDataContainer::CreateFilter(const QString &AFieldNames, TbuValues Values)
{
    auto filter = std::make_unique<TbuRecordsFilter>(this, true);
    filter->SetParams(AFieldNames, Values);
    return filter;
}

std::unique_ptr<TbuRecordSet> TbuDataContainer::CreateFilteredSet(const QString &AFieldNames, TbuValues Values)
{
    TInternalFieldList list;
    FFields->MakeList(AFieldNames, list, u';', false);
    return CreateFilteredSet(list, Values);
}

std::unique_ptr<TbuRecordSet> TbuDataContainer::CreateFilteredSet(const TInternalFieldList &AFields, TbuValues Values)
{
    auto set = std::make_unique<TbuRecordSet>(this, false);
    set->FOptions = rsoReference;
    TbuIterator it;
    it.Init(FRecords.get(), AFields);
    it.SetValuesV(Values);
    InternalCreateFilter(it, set.get());
    return set;
}

std::unique_ptr<TbuRecordSet> TbuDataContainer::CreateFilteredSet(const TInternalFieldList &AFields, TbuRecord ARecord)
{
    auto set = std::make_unique<TbuRecordSet>(this, false);
    set->FOptions = rsoReference;
    TLocateRecord loc;
    loc.Init(AFields, ARecord);
    InternalCreateFilter(loc, set.get());
    return set;
}

void TbuDataContainer::InternalCreateFilter(const TbuIterator &AIterator, TbuRecordSet *AResultRecordSet)
{
    InternalCreateFilter(AIterator.LocRec(), AResultRecordSet);
}

void TbuDataContainer::InternalCreateFilter(const TLocateRecord &LocateRec, TbuRecordSet *AResultRecordSet)
{
    if (!AResultRecordSet)
        return;
    if (LocateRec.FFields.Count() > 0) {
        TbuRecordSet *source = FindIndex(LocateRec);
        if (!source)
            source = FRecords.get();
        source->SelectMatching(LocateRec, AResultRecordSet);
        return;
    }
    AResultRecordSet->FEventers.BeginUpdate();
    try {
        AResultRecordSet->EmptySet();
        for (TbuRecord rec : *FRecords)
            AResultRecordSet->TbuObjList::Add(rec);
    } catch (...) {
        AResultRecordSet->FEventers.EndUpdate();
        throw;
    }
    AResultRecordSet->FEventers.EndUpdate();
}

// ---- search ----

namespace {
bool LocateWith(TbuIterator &it, TbuRecord &cache, quint64 &searches, TbuRecord &FoundRec)
{
    if (cache && it.Accept(cache)) {
        FoundRec = cache;
        return true;
    }
    ++searches;
    const bool found = it.Find(FoundRec);
    if (found)
        cache = FoundRec;
    return found;
}
} // namespace

bool TbuDataContainer::Locate(const QString &AFieldNames, TbuValues AValues, TbuRecord &FoundRec)
{
    TbuIterator it;
    it.Init(FRecords.get(), AFieldNames);
    it.SetValuesV(AValues);
    return LocateWith(it, FLastLocatedRecord, FLocateSearches, FoundRec);
}

bool TbuDataContainer::Locate(TbuField *AField, const QVariant &AValue, TbuRecord &FoundRec)
{
    TbuIterator it;
    it.Init(FRecords.get(), AField);
    it.SetValuesV(TbuValues(&AValue, 1));
    return LocateWith(it, FLastLocatedRecord, FLocateSearches, FoundRec);
}

bool TbuDataContainer::Locate(std::span<TbuField *const> AFields, TbuValues AValues, TbuRecord &FoundRec)
{
    TbuIterator it;
    it.Init(FRecords.get(), AFields);
    it.SetValuesV(AValues);
    return LocateWith(it, FLastLocatedRecord, FLocateSearches, FoundRec);
}

// ---- clones ----

std::unique_ptr<TbuDataContainer> TbuDataContainer::CreateClone(const QString &AName,
                                                                TbuContainerCloneOptions ACloneOptions,
                                                                const QString &ExcludeFieldNames)
{
    SQLCheckIgnored();
    std::optional<TbuUpdateGuard> dictConts, dictFields;
    if (FDatabase && FDatabase->DictConts())
        dictConts.emplace(FDatabase->DictConts());
    if (FDatabase && FDatabase->DictFields())
        dictFields.emplace(FDatabase->DictFields());
    std::unique_ptr<TbuDataContainer> clone;
    if (FDatabase) {
        TbuDataContainer *made = FDatabase->CreateContainer(AName, FRefName);
        clone = FDatabase->ReleaseOwned(made);
    } else {
        clone = std::make_unique<TbuDataContainer>(nullptr, AName, FRefName);
    }
    if (!ACloneOptions.testFlag(ccoDontLinkWithSource))
        clone->FSourceContainer = this;
    clone->FCaption = FCaption;
    clone->FOptions = FOptions;
    clone->FDOMNode = FDOMNode;
    clone->FAlias = FAlias;
    clone->FVersion = FVersion;
    clone->FNameExpr = FNameExpr;
    TInternalFieldList excluded;
    if (!ExcludeFieldNames.isEmpty())
        FFields->MakeList(ExcludeFieldNames, excluded, u';', false);
    for (TbuField *f : *FFields) {
        if (excluded.IndexOf(f) >= 0)
            continue;
        clone->AddCustomField(f->CreateCopy(clone.get(), f->Name()));
    }
    clone->UpdateLookupFields();
    clone->UpdateCalcFields();
    if (ACloneOptions.testFlag(ccoIndexes))
        for (TbuRecordSet *s = FRecords->FNext; s; s = s->FNext)
            if (s->Options().testFlag(rsoIndex))
                clone->CreateIndex(s->GetSortedFields());
    clone->Records()->SortDef();
    return clone;
}

std::unique_ptr<TbuDataContainer> TbuDataContainer::CreateClone(const QString &Prefix, const QString &Suffix,
                                                                TbuContainerCloneOptions ACloneOptions,
                                                                const QString &ExcludeFieldNames)
{
    return CreateClone(UniqueContainerName(this, Prefix, Suffix), ACloneOptions, ExcludeFieldNames);
}

TbuDataContainer *TbuDataContainer::RootContainer() const
{
    const TbuDataContainer *c = this;
    while (c->FSourceContainer)
        c = c->FSourceContainer;
    return const_cast<TbuDataContainer *>(c);
}

bool TbuDataContainer::IsCompatibleWith(TbuDataContainer *CheckContainer, bool CheckByPKOnly)
{
    if (!CheckContainer)
        return false;
    if (!CheckByPKOnly)
        return RootContainer() == CheckContainer->RootContainer();
    const TInternalFieldList &mine = PKFields();
    const TInternalFieldList &theirs = CheckContainer->PKFields();
    if (mine.Count() != theirs.Count())
        return false;
    for (TbuField *f : mine) {
        bool found = false;
        for (TbuField *g : theirs)
            if (SameTextAscii(f->Name(), g->Name())) {
                found = true;
                break;
            }
        if (!found)
            return false;
    }
    return true;
}

// ---- lookup and calculated fields ----

void TbuDataContainer::UpdateLookupFields()
{
    for (TbuFieldList *list : {FFields.get(), FAggrFields.get()})
        for (TbuField *f : *list)
            if (f->FieldKind() == fkLookup)
                static_cast<TbuLookupField *>(f)->LookupUpdate();
}

void TbuDataContainer::UpdateCalcFields()
{
    for (TbuField *f : *FFields)
        if (f->FieldKind() == fkCalc)
            static_cast<TbuCalcField *>(f)->Init();
}

void TbuDataContainer::InvalidateCalcFields()
{
    for (TbuField *f : *FFields)
        if (f->FieldKind() == fkCalc)
            static_cast<TbuCalcField *>(f)->Invalidate();
}

void TbuDataContainer::ReplaceLookupContainer(TbuDataContainer *OldContainer, TbuDataContainer *NewContainer)
{
    for (TbuFieldList *list : {FFields.get(), FAggrFields.get()})
        for (TbuField *f : *list) {
            if (f->FieldKind() != fkLookup)
                continue;
            auto *lf = static_cast<TbuLookupField *>(f);
            if (lf->LookupContainer() != OldContainer)
                continue;
            lf->LookupSet(lf->sKeyFields(), NewContainer->Name(), lf->sLookupKeyFields(), lf->sResultField(),
                          lf->sResultRecField());
            lf->LookupUpdate();
        }
}

void TbuDataContainer::ReplaceLookupContainer(const QString &OldName, const QString &NewName)
{
    if (!FDatabase)
        throw EContainerNotFound(OldName);
    ReplaceLookupContainer(FDatabase->GetContainer(OldName), FDatabase->GetContainer(NewName));
}

// ---- visibility sets ----

void TbuDataContainer::ApplyFieldsVisibility(const QString &ID, bool HideAllBeforeApply)
{
    TbuXMLNode *set = nullptr;
    for (int i = 0; FDOMNode && i < FDOMNode->ChildrenCount(); ++i) {
        TbuXMLNode *child = FDOMNode->Children(i);
        if (child->IsElement("visibility") && SameTextAscii(FromAnsi(child->AttrByName("id", QByteArray())), ID)) {
            set = child;
            break;
        }
    }
    if (!set)
        throw Exception(QStringLiteral("Visibility element by id \"%1\" not found").arg(ID));
    if (HideAllBeforeApply)
        FFields->IncludeOptions(QStringLiteral("*"), TbuFieldOptions(ffuNotVisible | ffuUserNotVisible));
    FFields->ExcludeOptions(FromAnsi(set->AttrByName("show", QByteArray())),
                            TbuFieldOptions(ffuNotVisible | ffuUserNotVisible));
    FFields->ExcludeOptions(FromAnsi(set->AttrByName("hide", QByteArray())), TbuFieldOptions(ffuNotVisible));
}
