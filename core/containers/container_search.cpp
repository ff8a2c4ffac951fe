// The container's indexes, filters, search, clones, lookup and calculated field upkeep and
// visibility sets. The members of maintained sets, indexes, filters and search are fronts over
// TbuContainerIndexes (container_indexes.h).
#include "containers/data_container.h"
#include "containers/container_indexes.h"

#include "base/xml_document.h"
#include "containers/container_database.h"
#include "containers/lookup_fields.h"
#include "ground/codepage.h"

#include <optional>

// ---- maintained sets ----

void TbuDataContainer::RegMaintainedRecordSet(TbuRecordSet *ARecordSet)
{
    // The fronts here pass the container itself, so the sets, indexes and caches they work on stay
    // members of this object. A change to how an index or filter behaves belongs in
    // TbuContainerIndexes, while a changed signature has to be made in both places.
    TbuContainerIndexes::RegMaintainedRecordSet(*this, ARecordSet);
}

void TbuDataContainer::UnRegMaintainedRecordSet(TbuRecordSet *ARecordSet)
{
    TbuContainerIndexes::UnRegMaintainedRecordSet(*this, ARecordSet);
}

// ---- indexes ----

TbuRecordSet *TbuDataContainer::FindIndex(const QString &AFieldNames)
{
    return TbuContainerIndexes::FindIndex(*this, AFieldNames);
}

TbuRecordSet *TbuDataContainer::FindIndex(const TLocateRecord &ALocRec)
{
    return TbuContainerIndexes::FindIndex(*this, ALocRec);
}

TbuRecordSet *TbuDataContainer::FindIndex(const TInternalFieldList &AFields)
{
    return TbuContainerIndexes::FindIndex(*this, AFields);
}

TbuIndexItem *TbuDataContainer::CreateIndex(const QString &AFieldNames)
{
    return TbuContainerIndexes::CreateIndex(*this, AFieldNames);
}

TbuIndexItem *TbuDataContainer::CreateIndex(const TInternalFieldList &AFields)
{
    return TbuContainerIndexes::CreateIndex(*this, AFields);
}

void TbuDataContainer::DisableIndexesUpdate()
{
    TbuContainerIndexes::DisableIndexesUpdate(*this);
}

void TbuDataContainer::EnableIndexesUpdate()
{
    TbuContainerIndexes::EnableIndexesUpdate(*this);
}

// ---- filters ----

std::unique_ptr<TbuRecordsFilter> TbuDataContainer::CreateFilter(const QString &AFieldNames, TbuValues Values)
{
    return TbuContainerIndexes::CreateFilter(*this, AFieldNames, Values);
}

std::unique_ptr<TbuRecordSet> TbuDataContainer::CreateFilteredSet(const QString &AFieldNames, TbuValues Values)
{
    return TbuContainerIndexes::CreateFilteredSet(*this, AFieldNames, Values);
}

std::unique_ptr<TbuRecordSet> TbuDataContainer::CreateFilteredSet(const TInternalFieldList &AFields, TbuValues Values)
{
    return TbuContainerIndexes::CreateFilteredSet(*this, AFields, Values);
}

std::unique_ptr<TbuRecordSet> TbuDataContainer::CreateFilteredSet(const TInternalFieldList &AFields, TbuRecord ARecord)
{
    return TbuContainerIndexes::CreateFilteredSet(*this, AFields, ARecord);
}

void TbuDataContainer::InternalCreateFilter(const TbuIterator &AIterator, TbuRecordSet *AResultRecordSet)
{
    TbuContainerIndexes::InternalCreateFilter(*this, AIterator, AResultRecordSet);
}

void TbuDataContainer::InternalCreateFilter(const TLocateRecord &LocateRec, TbuRecordSet *AResultRecordSet)
{
    TbuContainerIndexes::InternalCreateFilter(*this, LocateRec, AResultRecordSet);
}

// ---- search ----

bool TbuDataContainer::Locate(const QString &AFieldNames, TbuValues AValues, TbuRecord &FoundRec)
{
    return TbuContainerIndexes::Locate(*this, AFieldNames, AValues, FoundRec);
}

bool TbuDataContainer::Locate(TbuField *AField, const QVariant &AValue, TbuRecord &FoundRec)
{
    return TbuContainerIndexes::Locate(*this, AField, AValue, FoundRec);
}

bool TbuDataContainer::Locate(std::span<TbuField *const> AFields, TbuValues AValues, TbuRecord &FoundRec)
{
    return TbuContainerIndexes::Locate(*this, AFields, AValues, FoundRec);
}

// ---- clones ----

std::unique_ptr<TbuDataContainer> TbuDataContainer::CreateClone(const QString &AName,
                                                                TbuContainerCloneOptions ACloneOptions,
                                                                const QString &ExcludeFieldNames)
{
    // Runs before anything is copied, so that the container options and field options taken over
    // below are the ones left by the ignored check. It costs only a flag test when
    // csuIgnoredChecked is already set.
    SQLCheckIgnored();
    // The guards stay empty when there is no database or no such dictionary. They live until the
    // function is left, by return or by exception, and so span the creation of the clone, the
    // copying of its fields and the building of its indexes.
    std::optional<TbuUpdateGuard> dictConts, dictFields;
    if (FDatabase && FDatabase->DictConts())
        dictConts.emplace(FDatabase->DictConts());
    if (FDatabase && FDatabase->DictFields())
        dictFields.emplace(FDatabase->DictFields());
    std::unique_ptr<TbuDataContainer> clone;
    if (FDatabase) {
        TbuDataContainer *made = FDatabase->CreateContainer(AName, FRefName);
        // The database makes the container, then hands it over as a unique_ptr, so the caller of
        // CreateClone owns the clone and decides when it dies.
        clone = FDatabase->ReleaseOwned(made);
    } else {
        clone = std::make_unique<TbuDataContainer>(nullptr, AName, FRefName);
    }
    // The link is a bare pointer that RootContainer follows, so the source has to outlive a linked
    // clone. Through it the clone shares the root's self-reference keys and ignored state and
    // counts as compatible with its source. With ccoDontLinkWithSource the clone is its own root
    // and has none of this.
    if (!ACloneOptions.testFlag(ccoDontLinkWithSource))
        clone->FSourceContainer = this;
    clone->FCaption = FCaption;
    clone->FOwnCaption = FOwnCaption;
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
        // The copy is created for the clone and goes in through AddCustomField, so the checks for
        // empty and duplicate names and the limit of 192 data fields hold for clones too. Fields
        // keep their order in the source.
        clone->AddCustomField(f->CreateCopy(clone.get(), f->Name()));
    }
    // Lookup and calculated fields wait until all kept fields are in: a lookup field names its key
    // fields, and one of them may stand later in the list than the lookup itself.
    clone->UpdateLookupFields();
    clone->UpdateCalcFields();
    // Walks the maintained sets that follow the main one and repeats those marked rsoIndex. Other
    // maintained sets belong to their makers and are not carried over.
    if (ACloneOptions.testFlag(ccoIndexes))
        for (TbuRecordSet *s = FRecords->FNext; s; s = s->FNext)
            if (s->Options().testFlag(rsoIndex))
                clone->CreateIndex(s->GetSortedFields());
    // No records are cloned, so the default order is set on an empty set.
    clone->Records()->SortDef();
    return clone;
}

std::unique_ptr<TbuDataContainer> TbuDataContainer::CreateClone(const QString &Prefix, const QString &Suffix,
                                                                TbuContainerCloneOptions ACloneOptions,
                                                                const QString &ExcludeFieldNames)
{
    // The name is built from this container's own. With the name Orders and the suffix _copy the
    // clone becomes Orders_copy, or Orders_copy1 if the database already has the first.
    return CreateClone(UniqueContainerName(this, Prefix, Suffix), ACloneOptions, ExcludeFieldNames);
}

// Follows the source links to their end, so a clone of a clone gives the first container. A
// container without a source is its own root, which means the result is not null. The chain must
// not form a ring, or the loop would not end.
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
    // Without the key-only test, compatible means descended from the same root. Two separately
    // made containers with identical fields are not compatible in this sense.
    if (!CheckByPKOnly)
        return RootContainer() == CheckContainer->RootContainer();
    const TInternalFieldList &mine = PKFields();
    const TInternalFieldList &theirs = CheckContainer->PKFields();
    if (mine.Count() != theirs.Count())
        return false;
    // Key fields are matched by name, in any order and regardless of ASCII case, so the keys
    // ID;LANG and lang;id agree. The counts are equal by now, so looking up each of ours among
    // theirs is enough. Data types are not compared. A container with no marked key takes part
    // with all its data fields, as PKFields returns those.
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
    // Aggregate fields are kept in a list of their own and can be lookup fields too, so both lists
    // are walked.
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
            // The field is pointed at the new container by name, while its key, lookup key and
            // result field names stay as they were. The new container therefore needs fields of
            // those names. LookupUpdate has to follow, as LookupSet is given only names.
            lf->LookupSet(lf->sKeyFields(), NewContainer->Name(), lf->sLookupKeyFields(), lf->sResultField(),
                          lf->sResultRecField());
            lf->LookupUpdate();
        }
}

void TbuDataContainer::ReplaceLookupContainer(const QString &OldName, const QString &NewName)
{
    // Names can be turned into containers only through a database, so without one the old name is
    // reported as not found.
    if (!FDatabase)
        throw EContainerNotFound(OldName);
    ReplaceLookupContainer(FDatabase->GetContainer(OldName), FDatabase->GetContainer(NewName));
}

// ---- visibility sets ----

void TbuDataContainer::ApplyFieldsVisibility(const QString &ID, bool HideAllBeforeApply)
{
    TbuXMLNode *set = nullptr;
    // A container without a DOM node skips the loop and ends in the same exception as an unknown
    // id. The first matching element wins if two share an id.
    for (int i = 0; FDOMNode && i < FDOMNode->ChildrenCount(); ++i) {
        TbuXMLNode *child = FDOMNode->Children(i);
        if (child->IsElement("visibility") && SameTextAscii(FromAnsi(child->AttrByName("id", QByteArray())), ID)) {
            set = child;
            break;
        }
    }
    if (!set)
        throw Exception(QStringLiteral("Visibility element by id \"%1\" not found").arg(ID));
    // The order matters, since the later steps lift flags that this one sets. After hiding all, a
    // field carries 0x11 (ffuNotVisible and ffuUserNotVisible). Being listed in show brings it to
    // 0, while being listed in hide brings it to 0x10, so the user flag stays. A field in neither
    // list keeps 0x11.
    if (HideAllBeforeApply)
        FFields->IncludeOptions(QStringLiteral("*"), TbuFieldOptions(ffuNotVisible | ffuUserNotVisible));
    FFields->ExcludeOptions(FromAnsi(set->AttrByName("show", QByteArray())),
                            TbuFieldOptions(ffuNotVisible | ffuUserNotVisible));
    FFields->ExcludeOptions(FromAnsi(set->AttrByName("hide", QByteArray())), TbuFieldOptions(ffuNotVisible));
}
