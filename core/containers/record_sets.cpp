/*
 * Keeps an ordered list of record pointers over a data container, with listeners, sorting,
 * searching, grouping and cached aggregates. Changes to the list are bracketed by before and after
 * events, which an update lock gathers into one closing dispatch. A locate request becomes a key
 * of fields and value pointers; it is answered by binary search when the set is sorted by
 * compatible fields and by a linear scan otherwise. The sort fields, the compare keys cached from
 * them and the sort mode have to change together, because insertion and search both rely on them.
 * A change of content must also mark the aggregates stale and forget a last located record that
 * leaves the set.
 */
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

// ---------------------------------------------------------------- TEventerList

namespace {
// The cursors of the dispatches running on one list (a listener may send another event).
struct TDispatchCursor
{
    // The node to be called next, kept as a plain address and compared with nodes that are being
    // freed.
    void *Next;
    TDispatchCursor *Outer;
};
// Innermost dispatch of this thread first. Dispatches of different lists share the chain, which is
// harmless because cursors are matched by node address.
thread_local TDispatchCursor *tlCursors = nullptr;
} // namespace

// Running dispatches are moved past each node before it is freed. With nodes A, B, C and a cursor
// waiting on B, freeing B moves it to C and freeing C moves it to null, so the dispatch loop ends
// without touching freed memory.
void TEventerList::Done()
{
    while (FFirst) {
        TEventHandler *n = FFirst;
        FFirst = n->Next;
        for (TDispatchCursor *c = tlCursors; c; c = c->Outer)
            if (c->Next == n)
                c->Next = n->Next;
        delete n;
    }
    FNext = nullptr;
}

// Listeners are called in the order they were added. One added during a dispatch is still reached
// by it if another node was waiting, but not if the last node is the one running, since the cursor
// is already null then.
TEventerHandle TEventerList::AddEventer(TbuRecordSetEvent AMethod)
{
    auto *node = new TEventHandler;
    node->Handle = ++FLastHandle;
    node->Method = std::move(AMethod);
    TEventHandler **tail = &FFirst;
    while (*tail)
        tail = &(*tail)->Next;
    *tail = node;
    return node->Handle;
}

// An unknown handle is ignored. Walking the links rather than the nodes lets the head be removed
// like any other node.
void TEventerList::RemoveEventer(TEventerHandle AHandle)
{
    for (TEventHandler **p = &FFirst; *p; p = &(*p)->Next) {
        TEventHandler *node = *p;
        if (node->Handle != AHandle)
            continue;
        if (FNext == node)
            FNext = node->Next;
        for (TDispatchCursor *c = tlCursors; c; c = c->Outer)
            if (c->Next == node)
                c->Next = node->Next;
        *p = node->Next;
        delete node;
        return;
    }
}

void TEventerList::Dispatch(TbuDataEvents AEvents, TbuRecord ARecord, TbuEventOption AOption)
{
    if (!FFirst)
        return;
    // The cursor lives on the stack, so both ways out must take it off the chain again; otherwise
    // tlCursors would point into a finished call.
    TDispatchCursor cursor{FFirst, tlCursors};
    tlCursors = &cursor;
    try {
        while (cursor.Next) {
            auto *node = static_cast<TEventHandler *>(cursor.Next);
            // Advanced before the call, so the running listener may free its own node; if it
            // removes the following one, RemoveEventer corrects the cursor.
            cursor.Next = node->Next;
            FNext = node->Next;
            // A copy: the listener may remove itself, which frees its node.
            TbuRecordSetEvent method = node->Method;
            method(FRecordSet, AEvents, ARecord, AOption);
        }
    } catch (...) {
        tlCursors = cursor.Outer;
        FNext = nullptr;
        throw;
    }
    tlCursors = cursor.Outer;
    FNext = nullptr;
}

// Under an update lock events are merged as bits, and their record and option are dropped: ten
// insertions end in one closing dispatch with a null record. The deletion event is never held
// back, as the set will not exist later.
void TEventerList::SendEvent(TbuDataEvent AEvent, TbuRecord ARecord, TbuEventOption AOption)
{
    if (FUpdateLock == 0 || AEvent == devRecordSetDeleted) {
        Dispatch(AEvent, ARecord, AOption);
        return;
    }
    // The first before-layout event of a lock goes out at once, because it is useful only ahead of
    // the change. Repeats just join the pending mask, from which EndUpdate strips them.
    if (AEvent == devBeforeLayoutChange && !FSentEvents.testFlag(devBeforeLayoutChange)) {
        FSentEvents |= devBeforeLayoutChange;
        Dispatch(AEvent, ARecord, AOption);
        return;
    }
    FPendingEvents |= AEvent;
}

// The whole mask goes to each listener in one call, unlike separate SendEvent calls.
void TEventerList::SendEvents(TbuDataEvents AEvents, TbuRecord ARecord, TbuEventOption AOption)
{
    if (FUpdateLock == 0 || AEvents.testFlag(devRecordSetDeleted)) {
        Dispatch(AEvents, ARecord, AOption);
        return;
    }
    FPendingEvents |= AEvents;
}

// Only the outermost call tells the listeners; nested calls just count.
void TEventerList::BeginUpdate()
{
    if (FUpdateLock == 0) {
        // The after event is pending from the start, so the closing dispatch pairs with the before
        // event even if nothing changed.
        FPendingEvents = devAfterDataChange;
        FSentEvents = {};
        Dispatch(devBeforeDataChange, nullptr, evoNone);
    }
    // Raised after the dispatch, so a listener that throws leaves the lock untaken.
    ++FUpdateLock;
}

// Must be called once for each BeginUpdate; a call without a lock does nothing.
void TEventerList::EndUpdate()
{
    if (FUpdateLock <= 0)
        return;
    if (--FUpdateLock == 0) {
        // Before events are too late by now and are masked out. The pending state is cleared ahead
        // of the dispatch, so a listener can begin an update of its own.
        const TbuDataEvents events = FPendingEvents & ~TbuDataEvents(devBeforeDataChange | devBeforeLayoutChange);
        FPendingEvents = {};
        FSentEvents = {};
        Dispatch(events, nullptr, evoNone);
    }
}

// ---------------------------------------------------------------- TRecordsEnumerator

bool TRecordsEnumerator::MoveNext()
{
    // The count is read again at each step, so records appended during the walk are visited too.
    if (FIndex < FRecords->Count()) {
        FCurrent = FRecords->_At(FIndex++);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- TbuRecordSet

TbuRecordSet::TbuRecordSet(TbuDataContainer *AContainer, bool AMaintained)
    : FContainer(AContainer), FFields(AContainer ? AContainer->Fields() : nullptr), FOptions(rsoUserCanSort),
      FEventers(this)
{
    SetDelta(100);
    if (AMaintained && AContainer)
        AContainer->RegMaintainedRecordSet(this);
}

// The order matters: listeners hear of the deletion while the records are still in place, then
// their nodes go, then the aggregate record and the list. An exception from a listener is
// swallowed because it must not leave a destructor.
TbuRecordSet::~TbuRecordSet()
{
    try {
        FEventers.SendEvent(devRecordSetDeleted);
    } catch (...) {
    }
    if (FOptions.testFlag(rsoMaintained) && FContainer && FContainer->Records() != this)
        FContainer->UnRegMaintainedRecordSet(this);
    FEventers.Done();
    if (FAggrRecord && FContainer)
        FContainer->DestroyRecord(FAggrRecord);
    Clear();
}

// Takes over ARecord and destroys the previous one, unless it is the same record. The values count
// as stale until AggregateValue fills them.
void TbuRecordSet::SetAggrRecord(TbuRecord ARecord)
{
    if (FAggrRecord && FAggrRecord != ARecord && FContainer)
        FContainer->DestroyRecord(FAggrRecord);
    FAggrRecord = ARecord;
    FAggrValid = false;
}

TbuField *TbuRecordSet::FieldByName(const QString &AName) const
{
    return FContainer->FieldByName(AName);
}

// A record is destroyed only by the set that owns it; a reference set, or a set holding another's
// record, merely lets go of it. The last located pointer is cleared in either case, since Locate
// reads through it.
void TbuRecordSet::FreeObj(void *Item)
{
    auto rec = static_cast<TbuRecord>(Item);
    if (rec == FLastLocatedRecord)
        FLastLocatedRecord = nullptr;
    if (FOptions.testFlag(rsoReference) || RecordOwner(rec) != this)
        return;
    FContainer->DestroyRecord(rec);
}

void TbuRecordSet::EmptySet()
{
    FLastLocatedRecord = nullptr;
    FLastIndex = 0;
    TbuObjList::Clear();
    SetAggrStale();
}

// Must run after each change of FSortedFields. The cache holds type, offset and options per field,
// so records can be compared straight from their memory. One field that is not a data field
// discards all of it: two data fields followed by a calculated one leave no keys, and comparison
// goes through the container.
void TbuRecordSet::PrepareSortCache()
{
    FSortKeys.clear();
    FSortKeysDirect = FSortedFields.Count() > 0;
    for (TbuField *f : FSortedFields) {
        if (f->FieldKind() != fkData) {
            FSortKeysDirect = false;
            break;
        }
        FSortKeys.push_back({f->Phisical(), static_cast<TbuDataField *>(f)->Offset(), f->CompareOptions()});
    }
    if (!FSortKeysDirect)
        FSortKeys.clear();
}

// The first field that differs decides. The result is for ascending order; callers that need
// descending order reverse it themselves.
int TbuRecordSet::CompareRecordsSorted(TbuRecord R1, TbuRecord R2)
{
    if (FSortKeysDirect) {
        for (const TSortKey &k : FSortKeys) {
            const int c = k.Ph->Compare(R1 + k.Offset, R2 + k.Offset, k.Options);
            if (c != 0)
                return c;
        }
        return 0;
    }
    return FContainer->CompareRecords(R1, R2, FSortedFields);
}

// The callback only breaks ties between records with equal sort fields, so it cannot contradict
// CompareKey, which knows nothing of it. A result it leaves untouched counts as equal.
int TbuRecordSet::CompareItems(void *Item1, void *Item2)
{
    const int c = CompareRecordsSorted(static_cast<TbuRecord>(Item1), static_cast<TbuRecord>(Item2));
    if (c == 0 && FOnCompareSort) {
        int result = 0;
        FOnCompareSort(Item1, Item2, result);
        return result;
    }
    return c;
}

// Key must point to a TLocateRecord, whose values run parallel to its fields. A key without fields
// matches every record.
int TbuRecordSet::CompareKey(void *Item, const void *Key)
{
    auto rec = static_cast<TbuRecord>(Item);
    const auto *loc = static_cast<const TLocateRecord *>(Key);
    for (int i = 0; i < loc->FFields.Count(); ++i) {
        TbuField *f = loc->FFields[i];
        const int c = f->Phisical()->Compare(f->GetPValue(rec), loc->FPValues[i], f->CompareOptions());
        if (c != 0)
            return c;
    }
    return 0;
}

TbuRecord TbuRecordSet::At(int Index) const
{
    if (!IsValidIndex(Index)) {
        if (FContainer)
            throw EListError(QStringLiteral("%1: Invalid record index (%2), records %3")
                                 .arg(FContainer->Name().toUpper())
                                 .arg(Index)
                                 .arg(Count()));
        throw EListError(QStringLiteral("Invalid record index (%1), records %2").arg(Index).arg(Count()));
    }
    return static_cast<TbuRecord>(FList.get()[Index]);
}

// The search narrows the list to a run of equal keys, then the pointer itself is looked for. If
// records 10 to 12 share a key and the search gives 10, the record at 11 is found on the second
// step.
int TbuRecordSet::FindRecordIndex(TbuRecord ARecord)
{
    if (!ARecord || Count() == 0)
        return -1;
    // Only data fields: a calculated value's cell would be reused by the probes of the search.
    if (AutoSort() != TbuAutoSortMode::asNone && FSortKeysDirect) {
        TLocateRecord loc;
        loc.Init(FSortedFields, ARecord);
        int idx;
        if (BinarySearchKey(&loc, idx, 0, Count() - 1)) {
            for (int i = idx; i < Count() && CompareKey(FList.get()[i], &loc) == 0; ++i)
                if (FList.get()[i] == ARecord)
                    return i;
        }
    }
    // A record whose key was edited in place may no longer sit where the search looks, so a miss
    // there is not final.
    return IndexOf(ARecord);
}

bool TbuRecordSet::IsValidRecord(TbuRecord ARecord)
{
    return FindRecordIndex(ARecord) >= 0;
}

// Pass null to start from the first record. The position is kept in the set and not derived from
// R, so two interleaved walks over one set would disturb each other.
bool TbuRecordSet::Next(TbuRecord &R)
{
    if (!R)
        FLastIndex = 0;
    R = _At(FLastIndex);
    if (!R)
        return false;
    ++FLastIndex;
    return true;
}

// ---- search ----

bool TbuRecordSet::SortedFor(const TInternalFieldList &AFields) const
{
    return AutoSort() != TbuAutoSortMode::asNone && AFields.Count() > 0 && AFields.IsCompatibleWith(FSortedFields);
}

// Returns -1 when nothing matches or the range is empty.
int TbuRecordSet::FindLocateIndex(const TLocateRecord &LocRec, int First, int Last)
{
    if (Count() == 0 || First > Last)
        return -1;
    if (SortedFor(LocRec.FFields)) {
        int idx;
        return SearchEx(&LocRec, idx, First, Last) ? idx : -1;
    }
    // For the scan the range is cut to the list: 0 to 99 over ten records becomes 0 to 9.
    First = std::max(First, 0);
    Last = std::min(Last, Count() - 1);
    for (int i = First; i <= Last; ++i)
        if (CompareKey(FList.get()[i], &LocRec) == 0)
            return i;
    return -1;
}

bool TbuRecordSet::Locate(const TLocateRecord &LocRec, TbuRecord &FoundRec)
{
    FoundRec = nullptr;
    // Repeated lookups of one key are answered without a search. With duplicate keys this yields
    // the record found last time, which need not be the first in order. The pointer is read here,
    // so it must be cleared whenever its record is freed.
    if (FLastLocatedRecord && CompareKey(FLastLocatedRecord, &LocRec) == 0) {
        FoundRec = FLastLocatedRecord;
        return true;
    }
    const int idx = FindLocateIndex(LocRec, 0, Count() - 1);
    if (idx < 0)
        return false;
    FoundRec = _At(idx);
    FLastLocatedRecord = FoundRec;
    return true;
}

bool TbuRecordSet::Locate(const TInternalFieldList &AFields, TbuRecord AValueRecord, TbuRecord &FoundRec)
{
    TLocateRecord loc;
    loc.Init(AFields, AValueRecord);
    return Locate(loc, FoundRec);
}

bool TbuRecordSet::Locate(TbuField *AField, const QVariant &AValue, TbuRecord &FoundRec)
{
    TbuIterator it;
    it.Init(this, AField);
    it.SetValuesV(TbuValues(&AValue, 1));
    return it.Find(FoundRec);
}

bool TbuRecordSet::Locate(const QString &AFieldNames, TbuValues AValues, TbuRecord &FoundRec)
{
    TbuIterator it;
    it.Init(this, AFieldNames);
    it.SetValuesV(AValues);
    return it.Find(FoundRec);
}

bool TbuRecordSet::Locate(const TInternalFieldList &AFields, TbuValues AValues, TbuRecord &FoundRec)
{
    TbuIterator it;
    it.Init(this, AFields);
    it.SetValuesV(AValues);
    return it.Find(FoundRec);
}

// The key fields are matched by name because the clone may lay out its records differently. The
// key points into the clone's record, which must therefore stay alive during the search.
bool TbuRecordSet::LocateFromClone(TbuRecord ARecordFromClone, TbuRecord &FoundRec)
{
    FoundRec = nullptr;
    if (!ARecordFromClone)
        return false;
    TbuRecordSet *owner = RecordOwner(ARecordFromClone);
    TbuDataContainer *clone = owner ? owner->Container() : FContainer;
    const TInternalFieldList &pk = FContainer->PKFields();
    TLocateRecord loc;
    loc.FFields.Assign(pk);
    for (int i = 0; i < pk.Count(); ++i) {
        TbuField *cf = clone->FieldByName(pk[i]->Name());
        loc.FPValues[i] = cf->GetPValue(ARecordFromClone);
    }
    return Locate(loc, FoundRec);
}

// Default stands for a record that was not found; a found record gives its field's value even when
// that is null.
QVariant TbuRecordSet::Lookup(const QString &AFieldNames, TbuValues AValues, const QString &AResultField,
                              const QVariant &Default)
{
    TbuField *result = FFields->GetFieldByName(AResultField);
    TbuRecord rec;
    if (Locate(AFieldNames, AValues, rec))
        return result->GetAsVariant(rec);
    return Default;
}

QString TbuRecordSet::LookupAsString(const QString &AFieldNames, TbuValues AValues, const QString &AResultField,
                                     const QString &Default)
{
    TbuField *result = FFields->GetFieldByName(AResultField);
    TbuRecord rec;
    if (Locate(AFieldNames, AValues, rec))
        return result->GetAsString(rec);
    return Default;
}

QString TbuRecordSet::LookupAsString(TbuField *AField, const QVariant &AValue, TbuField *AResultField,
                                     const QString &Default)
{
    TbuRecord rec;
    if (Locate(AField, AValue, rec))
        return AResultField->GetAsString(rec);
    return Default;
}

QString TbuRecordSet::LookupAsDisplay(TbuField *AField, const QVariant &AValue, TbuField *AResultField)
{
    TbuRecord rec;
    if (Locate(AField, AValue, rec))
        return AResultField->GetDisplayText(rec, QString());
    return QString();
}

// Only a value containing the delimiter is quoted: with a semicolon, fields A and B holding 1 and
// x;y give A=1;B='x;y'.
QString TbuRecordSet::FieldsStrValue(TbuRecord ARecord, const TInternalFieldList &FieldList, QChar Delim)
{
    QString result;
    for (int i = 0; i < FieldList.Count(); ++i) {
        TbuField *f = FieldList[i];
        QString value = f->GetAsString(ARecord);
        if (value.contains(Delim))
            value = QuoteStrWith(value, u'\'');
        if (i > 0)
            result += Delim;
        result += f->Name() + u'=' + value;
    }
    return result;
}

// AResultSet must be another set, as it is emptied before the search begins. Its update lock makes
// the exchange look like one change to its listeners.
void TbuRecordSet::SelectMatching(const TLocateRecord &LocRec, TbuRecordSet *AResultSet)
{
    AResultSet->FEventers.BeginUpdate();
    try {
        AResultSet->ForgetLastLocated();
        AResultSet->TbuObjList::Clear();
        const int n = Count();
        void **list = FList.get();
        // Gathered first: a sorted result set takes them with one sort instead of a move per record.
        std::vector<void *> found;
        if (SortedFor(LocRec.FFields)) {
            int idx;
            // The walk goes forward only, so it relies on SearchEx giving the first of several
            // equal records.
            if (n > 0 && SearchEx(&LocRec, idx, 0, n - 1))
                for (int i = idx; i < n && CompareKey(list[i], &LocRec) == 0; ++i)
                    found.push_back(list[i]);
        } else {
            for (int i = 0; i < n; ++i)
                if (CompareKey(list[i], &LocRec) == 0)
                    found.push_back(list[i]);
        }
        AResultSet->AddItems(found.data(), int(found.size()));
        AResultSet->SetAggrStale();
    } catch (...) {
        // Without this the result set would stay locked and keep queueing its events.
        AResultSet->FEventers.EndUpdate();
        throw;
    }
    AResultSet->FEventers.EndUpdate();
}

// ---- order and groups ----

void TbuRecordSet::SetSortFields(const TInternalFieldList &AList, TbuAutoSortMode AMode)
{
    if (AMode != TbuAutoSortMode::asNone) {
        // Already in the requested order, so no sorting is done.
        if (AMode == AutoSort() && AList.IsCompatibleWith(FSortedFields))
            return;
        FSortedFields.Assign(AList);
        // The keys must be rebuilt before SortNow, whose comparisons read them.
        PrepareSortCache();
        SortNow(AMode);
    } else {
        // Dropping the sort leaves the records where they are.
        FAutoSort = TbuAutoSortMode::asNone;
        FSortedFields.Clear();
        PrepareSortCache();
    }
}

// Does nothing when user sorting is off or the names yield no fields. The after event is sent on
// failure too, so listeners are not left waiting in the before state.
void TbuRecordSet::Sort(const QString &AFieldNames, TbuAutoSortMode ASortMode)
{
    if (!FOptions.testFlag(rsoUserCanSort))
        return;
    TInternalFieldList list;
    FFields->MakeList(AFieldNames, list, u';', true);
    if (list.Count() == 0)
        return;
    FEventers.SendEvent(devBeforeDataChange);
    try {
        SetSortFields(list, ASortMode);
    } catch (...) {
        FEventers.SendEvent(devAfterDataChange);
        throw;
    }
    FEventers.SendEvent(devAfterDataChange);
}

void TbuRecordSet::SortDef()
{
    TbuXMLNode *node = FContainer ? FContainer->DOMNode() : nullptr;
    if (!node)
        return;
    TbuXMLNode *def = node->FindElement("dfsrt", false);
    if (!def)
        return;
    const QString fields = FromAnsi(def->AttrByNameEx("fields"));
    // A missing attribute means ascending. The comparison is case-sensitive, and a value other
    // than asc or desc leaves asNone, which makes Sort drop the sorting.
    const QByteArray sort = def->AttrByName("sort", "asc");
    TbuAutoSortMode mode = TbuAutoSortMode::asNone;
    if (sort == "asc")
        mode = TbuAutoSortMode::asAscending;
    else if (sort == "desc")
        mode = TbuAutoSortMode::asDescending;
    Sort(fields, mode);
}

void TbuRecordSet::CancelSort()
{
    if (!FOptions.testFlag(rsoUserCanSort))
        return;
    FSortedFields.Clear();
    PrepareSortCache();
    FAutoSort = TbuAutoSortMode::asNone;
}

// The names are joined with the separator that Sort splits on, so a saved string can be handed
// back to it.
QString TbuRecordSet::GetSortedFields() const
{
    QString result;
    for (int i = 0; i < FSortedFields.Count(); ++i) {
        if (i > 0)
            result += u';';
        result += FSortedFields[i]->Name();
    }
    return result;
}

void TbuRecordSet::SaveSortInfo(TSavedSortInfo &SavedSortInfo) const
{
    SavedSortInfo.SortMode = AutoSort();
    SavedSortInfo.SortFields = GetSortedFields();
}

void TbuRecordSet::RestoreSortInfo(const TSavedSortInfo &SavedSortInfo)
{
    Sort(SavedSortInfo.SortFields, SavedSortInfo.SortMode);
}

// The caller owns the list, which is empty when the names yield no fields.
std::unique_ptr<TbuGroupList> TbuRecordSet::Group(const QString &AFieldNames)
{
    auto groups = std::make_unique<TbuGroupList>(FContainer);
    TInternalFieldList list;
    FFields->MakeList(AFieldNames, list, u';', true);
    if (list.Count() > 0)
        BuildGroups(list, *groups);
    return groups;
}

// Grouping needs equal records side by side, so it walks a source sorted by AList: this set if it
// already is, an index of the container for its main set, or else a sorted temporary copy, which
// leaves the order of this set alone.
void TbuRecordSet::BuildGroups(const TInternalFieldList &AList, TbuGroupList &AGroups)
{
    AGroups.Clear();
    TbuRecordSet *source = this;
    std::unique_ptr<TbuCustomRecordsFilter> temp;
    if (SortedFor(AList)) {
        source = this;
    } else if (this == FContainer->Records()) {
        source = FContainer->CreateIndex(AList);
    } else {
        temp = std::make_unique<TbuCustomRecordsFilter>(FContainer, false);
        temp->AssignList(this);
        temp->SetSortFields(AList, TbuAutoSortMode::asAscending);
        source = temp.get();
    }
    TbuCustomRecordsFilter *current = nullptr;
    TbuRecord prev = nullptr;
    for (int i = 0; i < source->Count(); ++i) {
        TbuRecord rec = source->_At(i);
        // A group starts wherever a record differs from its predecessor: keys 1, 1, 2 give a group
        // of two and a group of one.
        if (!current || source->CompareItems(prev, rec) != 0) {
            auto group = std::make_unique<TbuCustomRecordsFilter>(FContainer, false);
            current = group.get();
            // The group list takes over the filter; current stays usable for adding records.
            AGroups.Add(group.release());
        }
        current->TbuObjList::Add(rec);
        prev = rec;
    }
}

// ---- flags ----

void TbuRecordSet::SetRecordsFlags(quint32 AMask, quint32 ASetFlags)
{
    for (int i = 0; i < Count(); ++i)
        SetRecordFlags(_At(i), AMask, ASetFlags);
}

// Bits in AMask are cleared, then ASetFlags is added: flags 6 with mask 3 and set 1 give 4 + 1 =
// 5. Bits of ASetFlags outside the mask are set as well.
void TbuRecordSet::SetRecordFlags(TbuRecord ARecord, quint32 AMask, quint32 ASetFlags)
{
    if (ARecord)
        SetRecordFlagWord(ARecord, ASetFlags | (RecordFlags(ARecord) & ~AMask));
}

// ---- bookmarks and aggregates ----

std::unique_ptr<TbuBookmark> TbuRecordSet::GetBookmark(TbuRecord ARecord)
{
    // A record that is not in this set gets no bookmark.
    if (!ARecord || !IsValidRecord(ARecord))
        return nullptr;
    return std::make_unique<TbuBookmark>(FContainer, ARecord);
}

// The record is found by its primary key values, not by address, so the result may be a different
// record object with the same key.
TbuRecord TbuRecordSet::GoToBookmark(const TbuBookmark *ABookmark)
{
    if (!ABookmark || !ABookmark->IsValid() || ABookmark->Container() != FContainer)
        return nullptr;
    TbuRecord found;
    return Locate(ABookmark->PkFields(), ABookmark->PkRec(), found) ? found : nullptr;
}

// One record holds the aggregates of all fields, computed together on the first request after a
// change. The argument is not used: the caller reads its field from the returned record, which
// still belongs to the set.
TbuRecord TbuRecordSet::AggregateValue(TbuField *)
{
    if (!FAggrRecord)
        FAggrRecord = FContainer->CreateRecord(rimNone);
    if (!FAggrValid) {
        for (TbuField *f : FContainer->DataFields())
            if (f->AggrData())
                f->AggrData()->Aggregate(this, FAggrRecord);
        // Set only after every field is done, so an exception on the way leads to a new
        // computation next time.
        FAggrValid = true;
        ++FAggrComputeCount;
    }
    return FAggrRecord;
}

// ---- maintenance ----

void TbuRecordSet::ItemAdded(TbuRecord ARecord)
{
    // While adds are queued, the record is owned by the set at once but is not yet in the list,
    // and no events are sent for it.
    if (FAddsQueued) {
        FQueuedAdds.push_back(ARecord);
        if (!FOptions.testFlag(rsoReference))
            SetRecordOwner(ARecord, this);
        return;
    }
    FEventers.SendEvent(devBeforeDataChange, ARecord, evoInsert);
    Add(ARecord);
    if (!FOptions.testFlag(rsoReference))
        SetRecordOwner(ARecord, this);
    SetAggrStale();
    FEventers.SendEvent(devAfterDataChange, ARecord, evoInsert);
}

void TbuRecordSet::ItemUpdated(TbuRecord ARecord)
{
    SetAggrStale();
    // Without a sort the record cannot change its place, so both events go out in one call.
    if (AutoSort() == TbuAutoSortMode::asNone) {
        FEventers.SendEvents(TbuDataEvents(devBeforeDataChange | devAfterDataChange), ARecord, evoUpdate);
        return;
    }
    // The key has already changed, so a binary search could look in the wrong place; the pointer
    // is searched for instead.
    const int idx = IndexOf(ARecord);
    if (idx < 0)
        return;
    FEventers.SendEvent(devBeforeDataChange, ARecord, evoUpdate);
    try {
        // The rest of the list is still in order, so comparing the two neighbours is enough. In
        // ascending 1, 3, 5 a change of 3 to 4 stays put, while 7 fails against 5 and is moved to
        // the end.
        const bool desc = AutoSort() == TbuAutoSortMode::asDescending;
        auto inOrder = [&](void *a, void *b) {
            const int c = CompareItems(a, b);
            // Equal neighbours count as ordered in both directions, so ties do not move.
            return desc ? c >= 0 : c <= 0;
        };
        void **list = FList.get();
        const int n = Count();
        bool misplaced = false;
        if (idx > 0 && !inOrder(list[idx - 1], list[idx]))
            misplaced = true;
        if (idx < n - 1 && !inOrder(list[idx], list[idx + 1]))
            misplaced = true;
        if (misplaced) {
            // DeleteRaw only takes the pointer out; the record must survive, as Add inserts it
            // again by its new key.
            DeleteRaw(idx);
            Add(ARecord);
        }
    } catch (...) {
        FEventers.SendEvent(devAfterDataChange, ARecord, evoUpdate);
        throw;
    }
    FEventers.SendEvent(devAfterDataChange, ARecord, evoUpdate);
}

void TbuRecordSet::ItemDeleted(TbuRecord ARecord)
{
    if (FLastLocatedRecord == ARecord)
        FLastLocatedRecord = nullptr;
    const int idx = FindRecordIndex(ARecord);
    if (idx < 0)
        return;
    FEventers.SendEvent(devBeforeDataChange, ARecord, evoDelete);
    try {
        DeleteRaw(idx);
        SetAggrStale();
    } catch (...) {
        FEventers.SendEvent(devAfterDataChange, ARecord, evoDelete);
        throw;
    }
    FEventers.SendEvent(devAfterDataChange, ARecord, evoDelete);
    // Freed last, because the events before it still hand the record to listeners.
    FreeObj(ARecord);
}

void TbuRecordSet::ResetSortCache()
{
    FSortedFields.Clear();
    PrepareSortCache();
    // Without sort fields every record compares equal: sorted insertion would reverse the order.
    FAutoSort = TbuAutoSortMode::asNone;
    FLastLocatedRecord = nullptr;
    SetAggrStale();
}

void TbuRecordSet::FullReindex()
{
    FLastLocatedRecord = nullptr;
    if (AutoSort() == TbuAutoSortMode::asNone)
        return;
    FEventers.SendEvent(devBeforeDataChange);
    try {
        const TbuAutoSortMode mode = AutoSort();
        // The cached keys hold field offsets, so they are refreshed before the sort reads records
        // through them.
        PrepareSortCache();
        SortNow(mode);
        // The order has changed, so a position kept by Next no longer means anything.
        FLastIndex = 0;
        SetAggrStale();
    } catch (...) {
        FEventers.SendEvent(devAfterDataChange);
        throw;
    }
    FEventers.SendEvent(devAfterDataChange);
}
