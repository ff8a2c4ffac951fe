#pragma once
// Record sets: ordered lists of references to records of one container. The container's own set
// owns the records; indexes, filters and groups are record sets too, and maintained sets follow
// every insert, update and delete of the container.

#include "base/obj_list.h"
#include "containers/field_lists.h"

#include <cstdint>

using TbuRecordSetEvent =
    std::function<void(TbuRecordSet *RecordSet, TbuDataEvents Events, TbuRecord Rec, TbuEventOption Options)>;
// Identifies a listener for its removal.
using TEventerHandle = quint64;

// The listeners of one record set and the events held back inside an update bracket.
class TEventerList
{
public:
    explicit TEventerList(TbuRecordSet *ARecordSet) : FRecordSet(ARecordSet) {}
    ~TEventerList() { Done(); }
    TEventerList(const TEventerList &) = delete;
    TEventerList &operator=(const TEventerList &) = delete;

    void Done();
    // Listeners are called in the order they registered.
    TEventerHandle AddEventer(TbuRecordSetEvent AMethod);
    // Safe during a dispatch: the dispatch goes on with the removed node's successor.
    void RemoveEventer(TEventerHandle AHandle);
    bool IsEmpty() const { return FFirst == nullptr; }

    void SendEvent(TbuDataEvent AEvent, TbuRecord ARecord = nullptr, TbuEventOption AOption = evoNone);
    void SendEvents(TbuDataEvents AEvents, TbuRecord ARecord = nullptr, TbuEventOption AOption = evoNone);
    void BeginUpdate();
    void EndUpdate();
    int UpdateLock() const { return FUpdateLock; }

private:
    struct TEventHandler
    {
        TEventHandler *Next = nullptr;
        TEventerHandle Handle = 0;
        TbuRecordSetEvent Method;
    };
    void Dispatch(TbuDataEvents AEvents, TbuRecord ARecord, TbuEventOption AOption);

    TbuRecordSet *FRecordSet;
    TEventHandler *FFirst = nullptr;
    int FUpdateLock = 0;
    TbuDataEvents FPendingEvents;
    TbuDataEvents FSentEvents;
    TEventHandler *FNext = nullptr;
    TEventerHandle FLastHandle = 0;
};

enum TbuRecordSetOption { rsoReference = 1, rsoIndex = 2, rsoUserCanSort = 4, rsoMaintained = 8 };
Q_DECLARE_FLAGS(TbuRecordSetOptions, TbuRecordSetOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TbuRecordSetOptions)

struct TSavedSortInfo
{
    QString SortFields;
    TbuAutoSortMode SortMode = TbuAutoSortMode::asNone;
};

class TbuGroupList;
class TbuIterator;

class TRecordsEnumerator
{
public:
    explicit TRecordsEnumerator(const TbuRecordSet *ARecords) : FRecords(ARecords) {}
    bool MoveNext();
    TbuRecord Current() const { return FCurrent; }

private:
    const TbuRecordSet *FRecords;
    int FIndex = 0;
    TbuRecord FCurrent = nullptr;
};

class TbuRecordSet : public TbuObjList
{
    friend class TbuDataContainer;
    friend class TbuContainerIndexes;

public:
    TbuRecordSet(TbuDataContainer *AContainer, bool AMaintained);
    ~TbuRecordSet() override;

    TbuDataContainer *Container() const { return FContainer; }
    TbuFieldList *Fields() const { return FFields; }
    TEventerList &Eventers() { return FEventers; }
    TbuRecordSetOptions Options() const { return FOptions; }
    TbuRecord AggrRecord() const { return FAggrRecord; }
    void SetAggrRecord(TbuRecord ARecord);
    TbuRecordSet *NextRecrodSet() const { return FNext; }
    TbuField *FieldByName(const QString &AName) const;
    const TInternalFieldList &SortedFields() const { return FSortedFields; }
    TbuRecord LastLocatedRecord() const { return FLastLocatedRecord; }
    void ForgetLastLocated() { FLastLocatedRecord = nullptr; }

    int RecordCount() const { return Count(); }
    TbuRecord At(int Index) const;
    TbuRecord _At(int Index) const { return static_cast<TbuRecord>(TbuObjList::_At(Index)); }
    TbuRecord operator[](int Index) const { return At(Index); }
    bool IsValidRecord(TbuRecord ARecord);
    // Position of the record, found by its key in a sorted set; -1 when the set does not hold it.
    int FindRecordIndex(TbuRecord ARecord);
    TbuRecord const *begin() const { return reinterpret_cast<TbuRecord const *>(List()); }
    TbuRecord const *end() const { return begin() + Count(); }
    // Empties the set (records it owns are freed) and forgets what depended on its content.
    void EmptySet();
    virtual bool Next(TbuRecord &R);
    TRecordsEnumerator GetEnumerator() const { return TRecordsEnumerator(this); }

    // ---- search ----
    bool Locate(const TLocateRecord &LocRec, TbuRecord &FoundRec);
    bool Locate(const TInternalFieldList &AFields, TbuRecord AValueRecord, TbuRecord &FoundRec);
    bool Locate(TbuField *AField, const QVariant &AValue, TbuRecord &FoundRec);
    bool Locate(const QString &AFieldNames, TbuValues AValues, TbuRecord &FoundRec);
    bool Locate(const TInternalFieldList &AFields, TbuValues AValues, TbuRecord &FoundRec);
    bool LocateFromClone(TbuRecord ARecordFromClone, TbuRecord &FoundRec);
    QVariant Lookup(const QString &AFieldNames, TbuValues AValues, const QString &AResultField,
                    const QVariant &Default = VarNull());
    QString LookupAsString(const QString &AFieldNames, TbuValues AValues, const QString &AResultField,
                           const QString &Default);
    QString LookupAsString(TbuField *AField, const QVariant &AValue, TbuField *AResultField, const QString &Default);
    QString LookupAsDisplay(TbuField *AField, const QVariant &AValue, TbuField *AResultField);
    QString FieldsStrValue(TbuRecord ARecord, const TInternalFieldList &FieldList, QChar Delim);
    // First match position in First..Last, by binary search when the set is sorted on fields the
    // locate fields are compatible with; -1 when none.
    int FindLocateIndex(const TLocateRecord &LocRec, int First, int Last);
    bool SortedFor(const TInternalFieldList &AFields) const;
    // Fills AResultSet with the records matching LocRec, in this set's order.
    void SelectMatching(const TLocateRecord &LocRec, TbuRecordSet *AResultSet);

    // ---- order and groups ----
    virtual void Sort(const QString &AFieldNames, TbuAutoSortMode ASortMode);
    void SortDef();
    void CancelSort();
    QString GetSortedFields() const;
    void SaveSortInfo(TSavedSortInfo &SavedSortInfo) const;
    void RestoreSortInfo(const TSavedSortInfo &SavedSortInfo);
    void SetSortFields(const TInternalFieldList &AList, TbuAutoSortMode AMode);
    virtual std::unique_ptr<TbuGroupList> Group(const QString &AFieldNames);
    void BuildGroups(const TInternalFieldList &AList, TbuGroupList &AGroups);

    // ---- flags ----
    void ClearModified() { SetRecordsFlags(rfLastChangeMask, 0); }
    void SetRecordsFlags(quint32 AMask, quint32 ASetFlags);
    static void SetRecordFlags(TbuRecord ARecord, quint32 AMask, quint32 ASetFlags);
    static quint32 GetRecordFlags(TbuRecord ARecord) { return ARecord ? RecordFlags(ARecord) : 0; }

    // ---- bookmarks and aggregates ----
    std::unique_ptr<TbuBookmark> GetBookmark(TbuRecord ARecord);
    TbuRecord GoToBookmark(const TbuBookmark *ABookmark);
    // Makes AggrRecord current; all aggregates are computed together.
    TbuRecord AggregateValue(TbuField *Field);
    bool AggrValid() const { return FAggrValid; }
    // How many times the aggregates were computed (for diagnostics).
    int AggrComputeCount() const { return FAggrComputeCount; }

    // ---- maintenance ----
    virtual void ItemAdded(TbuRecord ARecord);
    virtual void ItemUpdated(TbuRecord ARecord);
    virtual void ItemDeleted(TbuRecord ARecord);
    virtual void ResetSortCache();
    virtual void FullReindex();

    int CompareItems(void *Item1, void *Item2) override;
    int CompareKey(void *Item, const void *Key) override;
    // Records compared directly, without the list's virtual indirection.
    int CompareRecordsSorted(TbuRecord R1, TbuRecord R2);

protected:
    void FreeObj(void *Item) override;
    void SetAggrStale() { FAggrValid = false; }
    void PrepareSortCache();
    // Sorts by AMode and leaves the set in that mode; asNone only sets the mode.
    void SortNow(TbuAutoSortMode AMode);
    // Numeric and date keys of one or two fields are read once per record and sorted in a plain
    // array; False when the order needs the comparison of the handlers.
    bool SortByExtractedKeys(bool Ascending);
    // No comparison event takes part in the order.
    virtual bool PlainCompare() const { return !FOnCompareSort; }

    TbuRecordSet *FNext = nullptr;
    TbuDataContainer *FContainer;
    TbuFieldList *FFields;
    TbuRecordSetOptions FOptions;
    // A key index during a bulk load: sorted once at its end instead of per record.
    bool FAddsDeferred = false;
    // A sorted set no one listens to during a bulk load: the added records wait here and go in
    // with one sort and merge at its end, in the order adds one by one give (AddItems).
    bool FAddsQueued = false;
    std::vector<void *> FQueuedAdds;
    TEventerList FEventers;
    TInternalFieldList FSortedFields;
    TbuRecord FLastLocatedRecord = nullptr;
    int FLastIndex = 0;
    TbuRecord FAggrRecord = nullptr;
    bool FAggrValid = false;
    int FAggrComputeCount = 0;

    // The sort fields that are data fields: handler, offset and options, for the hot comparison.
    struct TSortKey
    {
        TPhisicalFieldClass Ph;
        qint32 Offset;
        TPhCompareOptions Options;
    };
    std::vector<TSortKey> FSortKeys;
    bool FSortKeysDirect = false;
};

class TbuIndexItem : public TbuRecordSet
{
public:
    TbuIndexItem(TbuDataContainer *AContainer, const QString &AFieldNames);
    TbuIndexItem(TbuDataContainer *AContainer, const TInternalFieldList &AFields);
    void FullReindex() override;

private:
    void Init(const TInternalFieldList &AFields);
};

using TOnRecordAccept = std::function<void(TbuRecord ARecord, bool &Accept)>;

class TbuCustomRecordsFilter : public TbuRecordSet
{
public:
    TbuCustomRecordsFilter(TbuDataContainer *AContainer, bool AMaintained);

    virtual bool AcceptsRecord(TbuRecord ARecord);
    int CompareItems(void *Item1, void *Item2) override;
    void ItemAdded(TbuRecord ARecord) override;
    void ItemUpdated(TbuRecord ARecord) override;
    void FullReindex() override;
    bool PlainCompare() const override { return !FOnCompareSortF && TbuRecordSet::PlainCompare(); }

    const TOnRecordAccept &OnAccept() const { return FOnAccept; }
    void SetOnAccept(TOnRecordAccept V) { FOnAccept = std::move(V); }
    const TOnCompareSort &OnCompareSortF() const { return FOnCompareSortF; }
    void SetOnCompareSortF(TOnCompareSort V) { FOnCompareSortF = std::move(V); }

protected:
    TOnRecordAccept FOnAccept;
    TOnCompareSort FOnCompareSortF;
};

// Key fields with their own value cells, and a position for stepping through the matches.
class TbuIterator
{
public:
    TbuIterator() = default;
    ~TbuIterator() { Done(); }
    TbuIterator(const TbuIterator &) = delete;
    TbuIterator &operator=(const TbuIterator &) = delete;

    void Init();
    void Init(TbuRecordSet *ARecords, TbuField *AField);
    void Init(TbuRecordSet *ARecords, std::span<TbuField *const> AFields);
    void Init(TbuRecordSet *ARecords, const QString &AFieldNames);
    void Init(TbuRecordSet *ARecords, const TInternalFieldList &AFields);
    void InitPrimary(TbuRecordSet *ARecords);
    void Done();

    void SetValuesV(TbuValues AValues);
    void SetValue(int Index, const QVariant &AValue);
    bool Find(TbuRecord &FoundRec);
    bool Accept(TbuRecord ARecord);
    bool Next(int &RecordIndex);
    bool Next(TbuRecord &R);
    void Prior(TbuRecord &R);
    void DeleteCurrentRecord();

    const TLocateRecord &LocRec() const { return FLocRec; }
    int FieldCount() const { return FLocRec.FFields.Count(); }
    TbuRecordSet *RecordSet() const { return FRecordSet; }
    TbuRecordSet *Index() const { return FIndex; }

private:
    void Prepare(TbuRecordSet *ARecords, const TInternalFieldList &AFields);
    int SearchFrom(int AFrom);

    TLocateRecord FLocRec{};
    TPhisicalFieldClass FCellPh[MaxInternalFields] = {};
    TbuRecordSet *FRecordSet = nullptr;
    TbuRecordSet *FIndex = nullptr;
    int FLastIndex = -1;
    int FPriorIndex = -1;
};

class TbuRecordsFilter : public TbuCustomRecordsFilter
{
public:
    TbuRecordsFilter(TbuDataContainer *AContainer, bool AMaintained);

    void SetParams(TbuField *FilterField, const QVariant &Value);
    void SetParams(const QString &FilterFields, TbuValues Values);
    bool AcceptsRecord(TbuRecord ARecord) override;
    void FullReindex() override;
    const TbuIterator &Iterator() const { return FIterator; }

private:
    TbuIterator FIterator;
};

class TbuGroupList : public TbuObjListOf<TbuCustomRecordsFilter>
{
public:
    explicit TbuGroupList(TbuDataContainer *AContainer) : FContainer(AContainer) {}
    TbuDataContainer *Container() const { return FContainer; }
    void Sort(const QString &AFieldNames, TbuAutoSortMode ASortMode);
    void CancelSort();

private:
    TbuDataContainer *FContainer;
};
