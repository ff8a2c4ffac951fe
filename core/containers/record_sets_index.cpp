// The record sets' indexes, filters, groups and iterators (see record_sets.h).
#include "containers/record_sets.h"

#include "base/str_utils.h"
#include "base/text_collation.h"
#include "base/xml_document.h"
#include "containers/data_container.h"
#include "ground/codepage.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

// ---------------------------------------------------------------- TbuIndexItem

namespace {
// Key fields come from the container: an empty name or "*" selects its primary fields, and other
// names are split at ';'. A list that ends up empty throws, so the constructor that takes names
// never hands Init an index without a key.
TInternalFieldList IndexFields(TbuDataContainer *AContainer, const QString &AFieldNames)
{
    TInternalFieldList list;
    if (AFieldNames.isEmpty() || AFieldNames == QLatin1String("*"))
        AContainer->Fields()->MakeList(flfPrimary, list, false);
    else
        AContainer->Fields()->MakeList(AFieldNames, list, u';', false);
    if (list.Count() == 0)
        throw Exception(QStringLiteral("Invalid index creation (container: %1, fields: %2")
                            .arg(AContainer->Name().toUpper(), AFieldNames));
    return list;
}
} // namespace

TbuIndexItem::TbuIndexItem(TbuDataContainer *AContainer, const QString &AFieldNames)
    : TbuRecordSet(AContainer, false)
{
    Init(IndexFields(AContainer, AFieldNames));
}

TbuIndexItem::TbuIndexItem(TbuDataContainer *AContainer, const TInternalFieldList &AFields)
    : TbuRecordSet(AContainer, false)
{
    Init(AFields);
}

// The order of steps matters. The key fields must be set before PrepareSortCache and FullReindex
// use them, and registration comes last, so an exception from the empty-list check or from the
// fill leaves before that call is reached.
void TbuIndexItem::Init(const TInternalFieldList &AFields)
{
    FOptions = TbuRecordSetOptions(rsoReference | rsoIndex);
    if (AFields.Count() == 0)
        throw Exception(QStringLiteral("Invalid index creation (container: %1)").arg(FContainer->Name().toUpper()));
    FSortedFields.Assign(AFields);
    PrepareSortCache();
    FullReindex();
    FContainer->RegMaintainedRecordSet(this);
}

void TbuIndexItem::FullReindex()
{
    if (!FContainer || !FContainer->Records())
        return;
    FEventers.SendEvent(devBeforeDataChange);
    try {
        // The refill takes the container's order, so the list must not count as sorted meanwhile.
        // SortNow then sorts by the key and leaves the set in ascending mode.
        FAutoSort = TbuAutoSortMode::asNone;
        FLastLocatedRecord = nullptr;
        PrepareSortCache();
        AssignList(FContainer->Records());
        SortNow(TbuAutoSortMode::asAscending);
        SetAggrStale();
    } catch (...) {
        // The after event is sent on failure too, so listeners that saw the before event always
        // get its counterpart.
        FEventers.SendEvent(devAfterDataChange);
        throw;
    }
    FEventers.SendEvent(devAfterDataChange);
}

// ---------------------------------------------------------------- filters

TbuCustomRecordsFilter::TbuCustomRecordsFilter(TbuDataContainer *AContainer, bool AMaintained)
    : TbuRecordSet(AContainer, false)
{
    FOptions = TbuRecordSetOptions(rsoReference | rsoUserCanSort);
    if (AMaintained && AContainer)
        AContainer->RegMaintainedRecordSet(this);
}

bool TbuCustomRecordsFilter::AcceptsRecord(TbuRecord ARecord)
{
    // Acceptance is the default: without a handler each record passes, and a handler that leaves
    // the flag alone accepts.
    bool accept = true;
    if (FOnAccept)
        FOnAccept(ARecord, accept);
    return accept;
}

// The handler gets the result of the field comparison and may replace it. PlainCompare returns
// false while this handler is set, because an order built from the fields alone would miss it.
int TbuCustomRecordsFilter::CompareItems(void *Item1, void *Item2)
{
    int result = TbuRecordSet::CompareItems(Item1, Item2);
    if (FOnCompareSortF)
        FOnCompareSortF(Item1, Item2, result);
    return result;
}

void TbuCustomRecordsFilter::ItemAdded(TbuRecord ARecord)
{
    if (AcceptsRecord(ARecord))
        TbuRecordSet::ItemAdded(ARecord);
}

void TbuCustomRecordsFilter::ItemUpdated(TbuRecord ARecord)
{
    if (!ARecord)
        return;
    // Membership before the change and acceptance after it decide the outcome. A record outside
    // the set goes through ItemAdded, which tests it again and may still ignore it; a member is
    // updated in place when still accepted and removed otherwise.
    if (IndexOf(ARecord) < 0)
        ItemAdded(ARecord);
    else if (AcceptsRecord(ARecord))
        TbuRecordSet::ItemUpdated(ARecord);
    else
        ItemDeleted(ARecord);
}

void TbuCustomRecordsFilter::FullReindex()
{
    if (!FContainer || !FContainer->Records())
        return;
    FEventers.SendEvent(devBeforeDataChange);
    try {
        // The mode has to be read before the next line clears it. SortNow restores it after the
        // refill; with asNone the records simply keep the container's order.
        const TbuAutoSortMode mode = AutoSort();
        FAutoSort = TbuAutoSortMode::asNone;
        FLastLocatedRecord = nullptr;
        TbuObjList::Clear();
        for (TbuRecord rec : *FContainer->Records())
            if (AcceptsRecord(rec))
                TbuObjList::Add(rec);
        PrepareSortCache();
        SortNow(mode);
        SetAggrStale();
    } catch (...) {
        FEventers.SendEvent(devAfterDataChange);
        throw;
    }
    FEventers.SendEvent(devAfterDataChange);
}

TbuRecordsFilter::TbuRecordsFilter(TbuDataContainer *AContainer, bool AMaintained)
    : TbuCustomRecordsFilter(AContainer, AMaintained)
{
}

void TbuRecordsFilter::SetParams(TbuField *FilterField, const QVariant &Value)
{
    // A null field leaves the iterator without key fields, and AcceptsRecord then starts from a
    // refusal for each record.
    FIterator.Init();
    if (FilterField) {
        FIterator.Init(FContainer->Records(), FilterField);
        FIterator.SetValuesV(TbuValues(&Value, 1));
    }
    FullReindex();
}

void TbuRecordsFilter::SetParams(const QString &FilterFields, TbuValues Values)
{
    FIterator.Init();
    FIterator.Init(FContainer->Records(), FilterFields);
    FIterator.SetValuesV(Values);
    FullReindex();
}

bool TbuRecordsFilter::AcceptsRecord(TbuRecord ARecord)
{
    // The field count is tested because Accept returns true when there is nothing to compare. The
    // handler sees the verdict of the key match and can overturn it in either direction.
    bool accept = ARecord && FIterator.FieldCount() > 0 && FIterator.Accept(ARecord);
    if (FOnAccept)
        FOnAccept(ARecord, accept);
    return accept;
}

void TbuRecordsFilter::FullReindex()
{
    if (!FContainer || !FContainer->Records())
        return;
    FEventers.BeginUpdate();
    try {
        const TbuAutoSortMode mode = AutoSort();
        FAutoSort = TbuAutoSortMode::asNone;
        FLastLocatedRecord = nullptr;
        TbuObjList::Clear();
        // A handler can admit records that the key match refuses, so with one set the whole
        // container has to be tested. Without one, the key values alone decide, and the container
        // fills this set from the iterator.
        if (FOnAccept) {
            for (TbuRecord rec : *FContainer->Records())
                if (AcceptsRecord(rec))
                    TbuObjList::Add(rec);
        } else {
            FContainer->InternalCreateFilter(FIterator, this);
        }
        PrepareSortCache();
        SortNow(mode);
        SetAggrStale();
    } catch (...) {
        FEventers.EndUpdate();
        throw;
    }
    FEventers.EndUpdate();
}

void TbuGroupList::Sort(const QString &AFieldNames, TbuAutoSortMode ASortMode)
{
    TInternalFieldList list;
    FContainer->Fields()->MakeList(AFieldNames, list, u';', true);
    // The list only serves as a check: names that yield no field leave the groups in their present
    // order. Each group receives the names, not this list.
    if (list.Count() == 0)
        return;
    for (int i = 0; i < Count(); ++i)
        Get(i)->Sort(AFieldNames, ASortMode);
}

void TbuGroupList::CancelSort()
{
    for (int i = 0; i < Count(); ++i)
        Get(i)->CancelSort();
}

// ---------------------------------------------------------------- TbuIterator

void TbuIterator::Init()
{
    Done();
    FRecordSet = nullptr;
    FIndex = nullptr;
    FLastIndex = -1;
    FPriorIndex = -1;
}

void TbuIterator::Init(TbuRecordSet *ARecords, TbuField *AField)
{
    TInternalFieldList list;
    list.Add(AField);
    Prepare(ARecords, list);
}

void TbuIterator::Init(TbuRecordSet *ARecords, std::span<TbuField *const> AFields)
{
    TInternalFieldList list;
    list.FromArray(AFields);
    Prepare(ARecords, list);
}

void TbuIterator::Init(TbuRecordSet *ARecords, const QString &AFieldNames)
{
    TInternalFieldList list;
    ARecords->Container()->Fields()->MakeList(AFieldNames, list, u';', false);
    Prepare(ARecords, list);
}

void TbuIterator::Init(TbuRecordSet *ARecords, const TInternalFieldList &AFields)
{
    Prepare(ARecords, AFields);
}

void TbuIterator::InitPrimary(TbuRecordSet *ARecords)
{
    TInternalFieldList list;
    ARecords->Container()->Fields()->MakeList(flfPrimary, list, true);
    Prepare(ARecords, list);
}

void TbuIterator::Prepare(TbuRecordSet *ARecords, const TInternalFieldList &AFields)
{
    // The old cells are released first; otherwise the new fields would be appended after the old
    // ones and no longer line up with the cell positions.
    Done();
    FRecordSet = ARecords;
    FIndex = ARecords;
    // An index of the container covers all its records, so it can stand in only for the
    // container's own set. For a filter or group it would bring in records from outside, so the
    // search stays in the given set.
    if (ARecords && ARecords->Container() && ARecords == ARecords->Container()->Records()) {
        if (TbuRecordSet *index = ARecords->Container()->FindIndex(AFields))
            FIndex = index;
    }
    FLastIndex = -1;
    FPriorIndex = -1;
    for (int i = 0; i < AFields.Count(); ++i) {
        void *cell = nullptr;
        AFields[i]->Phisical()->NewValue(cell);
        // The handler that created the cell is kept beside it, so Done can dispose of the cell
        // without going through the field.
        FCellPh[i] = AFields[i]->Phisical();
        FLocRec.FFields.Add(AFields[i]);
        FLocRec.FPValues[i] = cell;
    }
}

void TbuIterator::Done()
{
    for (int i = 0; i < FLocRec.FFields.Count(); ++i) {
        void *cell = const_cast<void *>(FLocRec.FPValues[i]);
        FCellPh[i]->DisposeValue(cell);
        FLocRec.FPValues[i] = nullptr;
    }
    // Clearing the list makes a repeated call harmless, which matters since both Init and the
    // destructor come through here.
    FLocRec.FFields.Clear();
}

// Index must lie in 0..FieldCount()-1. The stepping position stays where it was; SetValuesV is the
// call that restarts it.
void TbuIterator::SetValue(int Index, const QVariant &AValue)
{
    void *cell = const_cast<void *>(FLocRec.FPValues[Index]);
    FCellPh[Index]->SetAsVariant(cell, AValue);
    FLocRec.FFields[Index]->ApplyNullRule(cell);
}

void TbuIterator::SetValuesV(TbuValues AValues)
{
    CheckValueCount("SetValuesV", int(AValues.size()), FLocRec.FFields.Count());
    for (int i = 0; i < FLocRec.FFields.Count(); ++i)
        SetValue(i, AValues[i]);
    FLastIndex = -1;
}

bool TbuIterator::Find(TbuRecord &FoundRec)
{
    FoundRec = nullptr;
    if (!FIndex)
        return false;
    return FIndex->Locate(FLocRec, FoundRec);
}

bool TbuIterator::Accept(TbuRecord ARecord)
{
    if (!ARecord)
        return false;
    for (int i = 0; i < FLocRec.FFields.Count(); ++i) {
        TbuField *f = FLocRec.FFields[i];
        if (f->Phisical()->Compare(f->GetPValue(ARecord), FLocRec.FPValues[i], f->CompareOptions()) != 0)
            return false;
    }
    return true;
}

// AFrom must not be negative. The record at AFrom is tested first because matches lie side by side
// in a set sorted on the key, so stepping through them takes one test each; the wider search runs
// only when that test fails.
int TbuIterator::SearchFrom(int AFrom)
{
    if (!FIndex)
        return -1;
    const int n = FIndex->Count();
    if (AFrom >= n)
        return -1;
    if (Accept(FIndex->_At(AFrom)))
        return AFrom;
    return FIndex->FindLocateIndex(FLocRec, AFrom, n - 1);
}

// The search includes RecordIndex itself, so the caller adds 1 to move past a match. With 10
// records and matches at 3 and 4, -1 gives 3, 3 gives 3 again, 4 gives 4, and 5 gives -1 with
// false. An index of 10 returns false unchanged.
bool TbuIterator::Next(int &RecordIndex)
{
    if (!FIndex)
        return false;
    const int n = FIndex->Count();
    if (RecordIndex >= n)
        return false;
    const int found = RecordIndex < 0 ? FIndex->FindLocateIndex(FLocRec, 0, n - 1) : SearchFrom(RecordIndex);
    RecordIndex = found;
    return found >= 0;
}

// A null R restarts; otherwise only FLastIndex, one past the last match, sets the starting point.
// With 10 records and matches at 3 and 4, the calls leave FLastIndex at 4, then 5, then 10 with R
// null, while FPriorIndex goes -1, 3, 4. Prior after the failed call therefore returns the last
// match.
bool TbuIterator::Next(TbuRecord &R)
{
    if (!R)
        FLastIndex = -1;
    const int prior = FLastIndex > 0 ? FLastIndex - 1 : -1;
    const int found = SearchFrom(FLastIndex < 0 ? 0 : FLastIndex);
    FPriorIndex = prior;
    if (found < 0) {
        R = nullptr;
        FLastIndex = FIndex ? FIndex->Count() : 0;
        return false;
    }
    R = FIndex->_At(found);
    FLastIndex = found + 1;
    return true;
}

void TbuIterator::Prior(TbuRecord &R)
{
    if (!FIndex)
        throw EListError(QStringLiteral("Invalid record index (%1), records 0").arg(FPriorIndex));
    R = FIndex->At(FPriorIndex);
    // The position is set one past the returned record, so the following Next goes on after it.
    // FPriorIndex itself does not move, and a second Prior in a row returns to the same position.
    FLastIndex = FPriorIndex + 1;
}

// Call it after a Next that returned true, when FLastIndex stands one past the match.
void TbuIterator::DeleteCurrentRecord()
{
    if (!FIndex || FLastIndex <= 0)
        return;
    const int idx = FLastIndex - 1;
    TbuRecord rec = FIndex->_At(idx);
    // Stepping back accounts for the gap closing: after deleting the record at 3, the one from 4
    // moves to 3, and the next search starts there instead of skipping it.
    FLastIndex = idx;
    if (rec)
        FIndex->Container()->DeleteRecord(rec);
}
