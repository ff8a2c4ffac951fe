// The work behind a container's maintained sets, indexes, filters and search
// (TbuContainerIndexes).

#include "containers/container_indexes.h"

#include "base/xml_document.h"
#include "containers/container_database.h"
#include "containers/lookup_fields.h"
#include "ground/codepage.h"

#include <optional>

namespace {
// Tries the record found last time before it searches. A hit returns that record without touching
// the counter, so searches counts real searches only, and a failed search leaves the cache as it
// was. Where several records match, the cached one wins over the one Find would reach first.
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

// ---- maintained sets ----

void TbuContainerIndexes::RegMaintainedRecordSet(TbuDataContainer &C, TbuRecordSet *ARecordSet)
{
    if (!ARecordSet || ARecordSet->Container() != &C)
        throw Exception(QStringLiteral("RegMaintainedRecordSet: Invalid recordset"));
    TbuRecordSet *last = C.FRecords.get();
    // The loop compares each set but the last, and the test after it covers the last, so
    // registering a set twice, or the main set itself, changes nothing and the chain cannot become
    // a ring.
    for (; last->FNext; last = last->FNext)
        if (last == ARecordSet)
            return;
    if (last == ARecordSet)
        return;
    ARecordSet->FNext = nullptr;
    last->FNext = ARecordSet;
    ARecordSet->FOptions |= rsoMaintained;
}

void TbuContainerIndexes::UnRegMaintainedRecordSet(TbuDataContainer &C, TbuRecordSet *ARecordSet)
{
    // The main set is the head of the chain and cannot be taken out. A set of this container that
    // is not in the chain falls through the loop unchanged.
    if (!ARecordSet || !C.FRecords || ARecordSet->Container() != &C || ARecordSet == C.FRecords.get())
        return;
    for (TbuRecordSet *s = C.FRecords.get(); s->FNext; s = s->FNext) {
        if (s->FNext == ARecordSet) {
            s->FNext = ARecordSet->FNext;
            ARecordSet->FNext = nullptr;
            ARecordSet->FOptions &= ~TbuRecordSetOptions(rsoMaintained);
            return;
        }
    }
}

// ---- indexes ----

TbuRecordSet *TbuContainerIndexes::FindIndex(TbuDataContainer &C, const QString &AFieldNames)
{
    // An empty text or "*" stands for the primary key; otherwise the names are separated by
    // semicolons.
    TInternalFieldList list;
    if (AFieldNames.isEmpty() || AFieldNames == QLatin1String("*"))
        C.FFields->MakeList(flfPrimary, list, false);
    else
        C.FFields->MakeList(AFieldNames, list, u';', false);
    return C.FindIndex(list);
}

TbuRecordSet *TbuContainerIndexes::FindIndex(TbuDataContainer &C, const TLocateRecord &ALocRec)
{
    return C.FindIndex(ALocRec.FFields);
}

TbuRecordSet *TbuContainerIndexes::FindIndex(TbuDataContainer &C, const TInternalFieldList &AFields)
{
    if (AFields.Count() == 0)
        return nullptr;
    // The scan starts behind the main set, which is therefore not returned. Maintained sets
    // without rsoIndex are passed over, and the first compatible index in registration order wins.
    for (TbuRecordSet *s = C.FRecords->FNext; s; s = s->FNext)
        if (s->Options().testFlag(rsoIndex) && AFields.IsCompatibleWith(s->SortedFields()))
            return s;
    return nullptr;
}

TbuIndexItem *TbuContainerIndexes::CreateIndex(TbuDataContainer &C, const QString &AFieldNames)
{
    TInternalFieldList list;
    if (AFieldNames.isEmpty() || AFieldNames == QLatin1String("*"))
        C.FFields->MakeList(flfPrimary, list, false);
    else
        C.FFields->MakeList(AFieldNames, list, u';', false);
    // A compatible index is reused, so the result may have been made for another field list. The
    // cast relies on sets flagged rsoIndex being TbuIndexItem objects.
    if (TbuRecordSet *existing = C.FindIndex(list))
        return static_cast<TbuIndexItem *>(existing);
    auto index = std::make_unique<TbuIndexItem>(&C, AFieldNames);
    TbuIndexItem *result = index.get();
    // The container owns the index; the caller gets a plain pointer that it must not free.
    C.FOwnedSets.push_back(std::move(index));
    return result;
}

TbuIndexItem *TbuContainerIndexes::CreateIndex(TbuDataContainer &C, const TInternalFieldList &AFields)
{
    if (TbuRecordSet *existing = C.FindIndex(AFields))
        return static_cast<TbuIndexItem *>(existing);
    auto index = std::make_unique<TbuIndexItem>(&C, AFields);
    TbuIndexItem *result = index.get();
    C.FOwnedSets.push_back(std::move(index));
    return result;
}

void TbuContainerIndexes::DisableIndexesUpdate(TbuDataContainer &C)
{
    // Calls nest. With two disables and two enables the count runs 1, 2, 1, 0: the sets are
    // emptied at the first step and rebuilt at the last. This covers the whole chain behind the
    // main set, not only indexes.
    if (C.FIndexesLockCount++ == 0)
        for (TbuRecordSet *s = C.FRecords->FNext; s; s = s->FNext)
            s->EmptySet();
}

void TbuContainerIndexes::EnableIndexesUpdate(TbuDataContainer &C)
{
    // An enable without a matching disable is ignored, which keeps the count from going negative.
    if (C.FIndexesLockCount == 0)
        return;
    if (--C.FIndexesLockCount == 0)
        for (TbuRecordSet *s = C.FRecords->FNext; s; s = s->FNext)
            s->FullReindex();
}

// ---- filters ----

std::unique_ptr<TbuRecordsFilter> TbuContainerIndexes::CreateFilter(TbuDataContainer &C, const QString &AFieldNames,
                                                                    TbuValues Values)
{
    auto filter = std::make_unique<TbuRecordsFilter>(&C, true);
    filter->SetParams(AFieldNames, Values);
    return filter;
}

std::unique_ptr<TbuRecordSet> TbuContainerIndexes::CreateFilteredSet(TbuDataContainer &C, const QString &AFieldNames,
                                                                     TbuValues Values)
{
    TInternalFieldList list;
    C.FFields->MakeList(AFieldNames, list, u';', false);
    return C.CreateFilteredSet(list, Values);
}

std::unique_ptr<TbuRecordSet>
TbuContainerIndexes::CreateFilteredSet(TbuDataContainer &C, const TInternalFieldList &AFields, TbuValues Values)
{
    auto set = std::make_unique<TbuRecordSet>(&C, false);
    // The options are replaced, not extended, so the set carries rsoReference alone and not
    // rsoMaintained.
    set->FOptions = rsoReference;
    // The iterator is not stepped here. It only pairs the fields with their values, and
    // InternalCreateFilter takes the resulting locate record out of it.
    TbuIterator it;
    it.Init(C.FRecords.get(), AFields);
    it.SetValuesV(Values);
    C.InternalCreateFilter(it, set.get());
    return set;
}

std::unique_ptr<TbuRecordSet>
TbuContainerIndexes::CreateFilteredSet(TbuDataContainer &C, const TInternalFieldList &AFields, TbuRecord ARecord)
{
    auto set = std::make_unique<TbuRecordSet>(&C, false);
    set->FOptions = rsoReference;
    TLocateRecord loc;
    // Here the wanted values come from ARecord's own fields instead of a value list.
    loc.Init(AFields, ARecord);
    C.InternalCreateFilter(loc, set.get());
    return set;
}

void TbuContainerIndexes::InternalCreateFilter(TbuDataContainer &C, const TbuIterator &AIterator,
                                               TbuRecordSet *AResultRecordSet)
{
    C.InternalCreateFilter(AIterator.LocRec(), AResultRecordSet);
}

void TbuContainerIndexes::InternalCreateFilter(TbuDataContainer &C, const TLocateRecord &LocateRec,
                                               TbuRecordSet *AResultRecordSet)
{
    if (!AResultRecordSet)
        return;
    // With fields to compare, a matching index narrows the search and the main set is the
    // fallback. With none, there is no condition and the result receives every record of the main
    // set.
    if (LocateRec.FFields.Count() > 0) {
        TbuRecordSet *source = C.FindIndex(LocateRec);
        if (!source)
            source = C.FRecords.get();
        source->SelectMatching(LocateRec, AResultRecordSet);
        return;
    }
    // The old content goes and the new comes inside one update, which has to be closed on the
    // error path too, or the result set would stay locked.
    AResultRecordSet->FEventers.BeginUpdate();
    try {
        AResultRecordSet->EmptySet();
        AResultRecordSet->AddItems(C.FRecords->List(), C.FRecords->Count());
    } catch (...) {
        AResultRecordSet->FEventers.EndUpdate();
        throw;
    }
    AResultRecordSet->FEventers.EndUpdate();
}

bool TbuContainerIndexes::Locate(TbuDataContainer &C, const QString &AFieldNames, TbuValues AValues,
                                 TbuRecord &FoundRec)
{
    TbuIterator it;
    it.Init(C.FRecords.get(), AFieldNames);
    it.SetValuesV(AValues);
    // The Locate overloads share one cached record whatever fields they search by; that works
    // because the iterator tests it against its own fields and values.
    return LocateWith(it, C.FLastLocatedRecord, C.FLocateSearches, FoundRec);
}

bool TbuContainerIndexes::Locate(TbuDataContainer &C, TbuField *AField, const QVariant &AValue, TbuRecord &FoundRec)
{
    TbuIterator it;
    it.Init(C.FRecords.get(), AField);
    // The one-element value list points at the caller's variable, without a copy, and is used only
    // during this call.
    it.SetValuesV(TbuValues(&AValue, 1));
    return LocateWith(it, C.FLastLocatedRecord, C.FLocateSearches, FoundRec);
}

bool TbuContainerIndexes::Locate(TbuDataContainer &C, std::span<TbuField *const> AFields, TbuValues AValues,
                                 TbuRecord &FoundRec)
{
    TbuIterator it;
    it.Init(C.FRecords.get(), AFields);
    it.SetValuesV(AValues);
    return LocateWith(it, C.FLastLocatedRecord, C.FLocateSearches, FoundRec);
}
