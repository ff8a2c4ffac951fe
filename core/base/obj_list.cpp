#include "base/obj_list.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

const QString kIndexError = QStringLiteral("List index out of bounds (%d)");
const QString kCapacityError = QStringLiteral("List capacity out of bounds (%d)");
const QString kCountError = QStringLiteral("List count out of bounds (%d)");

QString FormatError(const QString &msg, qint64 data)
{
    return QString(msg).replace(QLatin1String("%d"), QString::number(data));
}

// Growth: Delta when set; else a quarter of large lists, 16 for middle ones, 4 for small ones.
int GrowStep(int capacity, int delta)
{
    if (delta != 0)
        return delta;
    if (capacity > 64)
        return capacity / 4;
    if (capacity > 8)
        return 16;
    return 4;
}

void Reallocate(bvx_detail::PointerArray &list, int capacity)
{
    if (capacity == 0) {
        list.reset();
        return;
    }
    void **p = static_cast<void **>(std::realloc(list.get(), sizeof(void *) * static_cast<size_t>(capacity)));
    if (!p)
        throw std::bad_alloc();
    (void)list.release();
    list.reset(p);
}

// Heapsort of list[L..R]: the fallback when quicksort degenerates. Index-bounded, so it is safe
// with an inconsistent comparison too.
template <class Cmp>
void HeapSort(void **list, int L, int R, const Cmp &cmp)
{
    void **a = list + L;
    const int n = R - L + 1;
    auto siftDown = [&](int root, int end) {
        for (;;) {
            int child = 2 * root + 1;
            if (child >= end)
                return;
            if (child + 1 < end && cmp(a[child], a[child + 1]) < 0)
                ++child;
            if (cmp(a[root], a[child]) >= 0)
                return;
            std::swap(a[root], a[child]);
            root = child;
        }
    };
    for (int i = n / 2 - 1; i >= 0; --i)
        siftDown(i, n);
    for (int end = n - 1; end > 0; --end) {
        std::swap(a[0], a[end]);
        siftDown(0, end);
    }
}

// Quicksort with the middle item as pivot. cmp (a, b) < 0 means a goes before b.
// - The scans are bounded, so an inconsistent comparison (a NaN in the data, a faulty handler)
//   cannot run off the array.
// - The smaller part is sorted by recursion and the larger one by the loop, so that the stack
//   stays logarithmic.
// - Inputs that defeat the middle pivot (organ pipes) would take quadratic time: after
//   2 log2 (n) partition rounds on one path the rest of that range is heapsorted.
// For a consistent comparison and ordinary inputs the result is that of the classic form.
template <class Cmp>
void QuickSortRange(void **list, int L, int R, const Cmp &cmp, int depth)
{
    while (L < R) {
        if (depth-- == 0) {
            HeapSort(list, L, R, cmp);
            return;
        }
        int I = L, J = R;
        void *P = list[L + (R - L) / 2];
        do {
            while (I < R && cmp(list[I], P) < 0)
                ++I;
            while (J > L && cmp(list[J], P) > 0)
                --J;
            if (I <= J) {
                std::swap(list[I], list[J]);
                ++I;
                --J;
            }
        } while (I <= J);
        if (J - L < R - I) {
            if (L < J)
                QuickSortRange(list, L, J, cmp, depth);
            L = I;
        } else {
            if (I < R)
                QuickSortRange(list, I, R, cmp, depth);
            R = J;
        }
    }
}

template <class Cmp>
void QuickSort(void **list, int L, int R, const Cmp &cmp)
{
    int depth = 0;
    for (int n = R - L + 1; n > 1; n >>= 1)
        depth += 2;
    QuickSortRange(list, L, R, cmp, depth + 2);
}

// Binary search on lo..hi; cmp (item) compares an item with the key. Ends at the first equal item
// with duplicates, at the equal item met without; Index is the insertion point when absent.
template <class Cmp>
bool BinSearch(void *const *list, int lo, int hi, bool descending, bool duplicates, int &index, const Cmp &cmp)
{
    bool found = false;
    while (hi >= lo) {
        const int mid = lo + (hi - lo) / 2;
        const int c = cmp(list[mid]);
        if (descending ? c > 0 : c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                if (!duplicates)
                    lo = mid;
            }
        }
    }
    index = lo;
    return found;
}

template <class Cmp>
bool LinearSearch(void *const *list, int first, int last, int &index, const Cmp &cmp)
{
    for (int i = first; i <= last; ++i) {
        if (cmp(list[i]) == 0) {
            index = i;
            return true;
        }
    }
    index = first;
    return false;
}

void ClampRange(int count, int &first, int &last)
{
    first = std::clamp(first, 0, count - 1);
    last = std::clamp(last, 0, count - 1);
}

void WriteInt32(QIODevice *stream, qint32 value)
{
    const qint32 le = qToLittleEndian(value);
    if (stream->write(reinterpret_cast<const char *>(&le), sizeof le) != sizeof le)
        throw Exception(QStringLiteral("Stream write error"));
}

qint32 ReadInt32(QIODevice *stream)
{
    qint32 le;
    if (stream->read(reinterpret_cast<char *>(&le), sizeof le) != sizeof le)
        throw Exception(QStringLiteral("Stream read error"));
    return qFromLittleEndian(le);
}

} // namespace

// ---- TPointerStorage ----

void TPointerStorage::Error(const QString &Msg, qint64 Data) const
{
    throw EListError(FormatError(Msg, Data));
}

void TPointerStorage::RaiseError(const QString &Msg, qint64 Data) const
{
    Error(Msg, Data);
    // A descendant's Error that returns must not let the caller go on with a bad index.
    throw EListError(FormatError(Msg, Data));
}

void TPointerStorage::RaiseIndexError(qint64 Index) const
{
    RaiseError(kIndexError, Index);
}

void TPointerStorage::Grow()
{
    SetCapacity(FCapacity + GrowStep(FCapacity, FDelta));
}

void TPointerStorage::FreeObj(void *)
{
}

void TPointerStorage::SetCapacity(int NewCapacity)
{
    if (NewCapacity < FCount || NewCapacity > MaxListSize)
        RaiseError(kCapacityError, NewCapacity);
    if (NewCapacity != FCapacity) {
        Reallocate(FList, NewCapacity);
        FCapacity = NewCapacity;
    }
}

void TPointerStorage::SetCount(int NewCount)
{
    if (NewCount < 0 || NewCount > MaxListSize)
        RaiseError(kCountError, NewCount);
    if (NewCount > FCapacity)
        SetCapacity(NewCount);
    if (NewCount > FCount)
        std::fill(FList.get() + FCount, FList.get() + NewCount, nullptr);
    FCount = NewCount;
}

void TPointerStorage::InsertRaw(int Index, void *Item)
{
    if (FCount == FCapacity)
        Grow();
    void **list = FList.get();
    if (Index < FCount)
        std::memmove(list + Index + 1, list + Index, sizeof(void *) * static_cast<size_t>(FCount - Index));
    list[Index] = Item;
    ++FCount;
}

void TPointerStorage::DeleteRaw(int Index)
{
    void **list = FList.get();
    --FCount;
    if (Index < FCount)
        std::memmove(list + Index, list + Index + 1, sizeof(void *) * static_cast<size_t>(FCount - Index));
}

int TPointerStorage::IndexOf(const void *Item) const
{
    void *const *list = FList.get();
    for (int i = 0; i < FCount; ++i)
        if (list[i] == Item)
            return i;
    return -1;
}

void TPointerStorage::Move(int CurIndex, int NewIndex)
{
    if (CurIndex == NewIndex)
        return;
    if (!IsValidIndex(NewIndex))
        RaiseIndexError(NewIndex);
    void *item = Get(CurIndex);
    DeleteRaw(CurIndex);
    InsertRaw(NewIndex, item);
}

void TPointerStorage::Pack()
{
    void **list = FList.get();
    FCount = static_cast<int>(std::remove(list, list + FCount, nullptr) - list);
}

void TPointerStorage::FreeItems()
{
    // FreeObj may shrink the list: go on from what is left.
    for (int i = FCount - 1; i >= 0; i = std::min(i - 1, FCount - 1)) {
        void *item = FList.get()[i];
        if (item) {
            FList.get()[i] = nullptr;
            FreeObj(item);
        }
    }
}

void TPointerStorage::ReleaseStorage()
{
    FList.reset();
    FCount = 0;
    FCapacity = 0;
}

bool TPointerStorage::SameItems(const TPointerStorage &Other) const
{
    if (Other.FCount != FCount)
        return false;
    return FCount == 0 || std::equal(FList.get(), FList.get() + FCount, Other.FList.get());
}

void TPointerStorage::CopyItems(const TPointerStorage &Other)
{
    SetCapacity(Other.FCount);
    if (Other.FCount > 0)
        std::copy(Other.FList.get(), Other.FList.get() + Other.FCount, FList.get());
    FCount = Other.FCount;
}

// ---- TbuObjList ----

TbuObjList::~TbuObjList()
{
    Clear();
}

void TbuObjList::SetAutoSort(TbuAutoSortMode Value)
{
    if (Value == FAutoSort)
        return;
    FAutoSort = Value;
    if (Value != TbuAutoSortMode::asNone)
        SortDef(Value == TbuAutoSortMode::asAscending);
}

void TbuObjList::SetAutoSortWithCheck(TbuAutoSortMode Value)
{
    if (Value == FAutoSort)
        return;
    FAutoSort = Value;
    if (Value == TbuAutoSortMode::asAscending && !CheckSortedAsc())
        SortDef(true);
    else if (Value == TbuAutoSortMode::asDescending && !CheckSortedDesc())
        SortDef(false);
}

void TbuObjList::Put(int Index, void *Item)
{
    if (!IsValidIndex(Index))
        RaiseIndexError(Index);
    FList.get()[Index] = Item;
}

int TbuObjList::Add(void *Item)
{
    if (FAutoSort == TbuAutoSortMode::asNone) {
        if (FCount == FCapacity)
            Grow();
        FList.get()[FCount] = Item;
        return FCount++;
    }
    int index;
    const bool found =
        BinSearch(FList.get(), 0, FCount - 1, FAutoSort == TbuAutoSortMode::asDescending, FDuplicates, index,
                  [&](void *p) { return CompareItems(p, Item); });
    if (found && !FDuplicates)
        return -1;
    InsertAt(index, Item);
    return index;
}

void TbuObjList::AddItems(void *const *Items, int Count)
{
    if (Count <= 0)
        return;
    if (FAutoSort == TbuAutoSortMode::asNone) {
        if (FCount + Count > FCapacity)
            SetCapacity(FCount + Count);
        std::memcpy(FList.get() + FCount, Items, sizeof(void *) * static_cast<size_t>(Count));
        FCount += Count;
        return;
    }
    const bool desc = FAutoSort == TbuAutoSortMode::asDescending;
    auto before = [&](void *a, void *b) {
        const int c = CompareItems(a, b);
        return desc ? c > 0 : c < 0;
    };
    std::vector<void *> added(Items, Items + Count);
    if (FDuplicates) {
        // One by one, each item goes before the equal ones already there, the later added first.
        std::reverse(added.begin(), added.end());
        std::stable_sort(added.begin(), added.end(), before);
    } else {
        // One by one, the first of equal items stays and an item equal to a listed one is refused.
        std::stable_sort(added.begin(), added.end(), before);
        added.erase(std::unique(added.begin(), added.end(), [&](void *a, void *b) { return CompareItems(a, b) == 0; }),
                    added.end());
        void **list = FList.get();
        added.erase(std::remove_if(added.begin(), added.end(),
                                   [&](void *p) {
                                       int index;
                                       return BinSearch(list, 0, FCount - 1, desc, false, index,
                                                        [&](void *q) { return CompareItems(q, p); });
                                   }),
                    added.end());
    }
    if (FCount == 0) {
        // Nothing to merge with: the sorted items are the list.
        if (int(added.size()) > FCapacity)
            SetCapacity(int(added.size()));
        std::copy(added.begin(), added.end(), FList.get());
        FCount = int(added.size());
        return;
    }
    std::vector<void *> merged(static_cast<size_t>(FCount) + added.size());
    // On a tie std::merge takes from its first range: the added items go before equal old ones.
    std::merge(added.begin(), added.end(), FList.get(), FList.get() + FCount, merged.begin(), before);
    if (int(merged.size()) > FCapacity)
        SetCapacity(int(merged.size()));
    std::copy(merged.begin(), merged.end(), FList.get());
    FCount = int(merged.size());
}

void TbuObjList::InsertAt(int Index, void *Item)
{
    if (Index < 0 || Index > FCount)
        RaiseIndexError(Index);
    InsertRaw(Index, Item);
}

void TbuObjList::Clear()
{
    FreeItems();
    DeleteAll();
}

bool TbuObjList::LinSearch(const void *Key, int &Index)
{
    return LinearSearch(FList.get(), 0, FCount - 1, Index, [&](void *p) { return CompareKey(p, Key); });
}

bool TbuObjList::CheckSortedAsc()
{
    void **list = FList.get();
    for (int i = 1; i < FCount; ++i)
        if (CompareItems(list[i - 1], list[i]) > 0)
            return false;
    return true;
}

bool TbuObjList::CheckSortedDesc()
{
    void **list = FList.get();
    for (int i = 1; i < FCount; ++i)
        if (CompareItems(list[i - 1], list[i]) < 0)
            return false;
    return true;
}

int TbuObjList::CompareItems(void *Item1, void *Item2)
{
    int result = 0;
    if (FOnCompareSort)
        FOnCompareSort(Item1, Item2, result);
    return result;
}

int TbuObjList::CompareKey(void *, const void *)
{
    return 0;
}

void TbuObjList::DeleteAt(int Index)
{
    if (!IsValidIndex(Index))
        RaiseIndexError(Index);
    DeleteRaw(Index);
}

int TbuObjList::Delete(void *Item)
{
    const int index = IndexOf(Item);
    if (index >= 0)
        DeleteAt(index);
    return index;
}

void TbuObjList::FreeAt(int Index)
{
    void *item = Get(Index);
    // Out of the list first, so that nothing can reach a freed item through it.
    DeleteRaw(Index);
    FreeObj(item);
}

int TbuObjList::Remove(void *Item)
{
    const int index = IndexOf(Item);
    if (index >= 0)
        FreeAt(index);
    return index;
}

void TbuObjList::DeleteAll()
{
    ReleaseStorage();
}

void TbuObjList::SortDef(bool Ascending)
{
    if (FCount < 2)
        return;
    QuickSort(FList.get(), 0, FCount - 1, [this](void *a, void *b) { return CompareItems(a, b); });
    if (!Ascending)
        Reverse();
}

void TbuObjList::Resort(void *Item)
{
    if (!Item) {
        if (FAutoSort != TbuAutoSortMode::asNone)
            SortDef(FAutoSort == TbuAutoSortMode::asAscending);
        return;
    }
    if (FAutoSort == TbuAutoSortMode::asNone)
        return;
    const int index = IndexOf(Item);
    if (index < 0)
        return;
    DeleteAt(index);
    // Without duplicates an equal item may now be in the way: keep the item rather than drop it.
    if (Add(Item) < 0)
        InsertRaw(index, Item);
}

bool TbuObjList::BinarySearchKey(const void *Key, int &Index, int Lo, int Hi)
{
    return BinSearch(FList.get(), Lo, Hi, FAutoSort == TbuAutoSortMode::asDescending, FDuplicates, Index,
                     [&](void *p) { return CompareKey(p, Key); });
}

bool TbuObjList::Search(const void *Key, int &Index)
{
    Index = 0;
    if (FCount == 0)
        return false;
    if (FAutoSort == TbuAutoSortMode::asNone)
        return LinSearch(Key, Index);
    return BinarySearchKey(Key, Index, 0, FCount - 1);
}

bool TbuObjList::SearchEx(const void *Key, int &Index, int FirstIndex, int LastIndex)
{
    Index = 0;
    if (FCount == 0)
        return false;
    ClampRange(FCount, FirstIndex, LastIndex);
    if (LastIndex < FirstIndex) {
        Index = FirstIndex;
        return false;
    }
    if (FAutoSort == TbuAutoSortMode::asNone)
        return LinearSearch(FList.get(), FirstIndex, LastIndex, Index, [&](void *p) { return CompareKey(p, Key); });
    return BinarySearchKey(Key, Index, FirstIndex, LastIndex);
}

void TbuObjList::Reverse()
{
    std::reverse(FList.get(), FList.get() + FCount);
}

bool TbuObjList::CompareList(const TbuObjList *AList) const
{
    return AList && SameItems(*AList);
}

void TbuObjList::AssignList(const TbuObjList *AList)
{
    if (!AList || AList == this)
        return;
    Clear();
    CopyItems(*AList);
}

QList<void *> TbuObjList::CreateTList() const
{
    QList<void *> result;
    result.reserve(FCount);
    for (int i = 0; i < FCount; ++i)
        result.append(FList.get()[i]);
    return result;
}

// ---- TObjList ----

TObjList::TObjList(bool ClearOnDestroy, qint32 ADelta) : TPointerStorage(ADelta), FClearOnDestroy(ClearOnDestroy)
{
}

TObjList::~TObjList()
{
    if (FClearOnDestroy)
        Clear();
}

void TObjList::Notify(void *, TListNotification)
{
}

TObjList *TObjList::Expand()
{
    if (FCount == FCapacity)
        Grow();
    return this;
}

void TObjList::SetAutoSort(TAutoSortMode Value)
{
    if (Value == FAutoSort)
        return;
    FAutoSort = Value;
    if (Value != TAutoSortMode::asNone)
        SortDef(Value == TAutoSortMode::asAsc);
}

void TObjList::SetAutoSortWithCheck(TAutoSortMode Value)
{
    if (Value == FAutoSort)
        return;
    FAutoSort = Value;
    if (Value == TAutoSortMode::asAsc && !CheckSortedAsc())
        SortDef(true);
    else if (Value == TAutoSortMode::asDesc && !CheckSortedDesc())
        SortDef(false);
}

int TObjList::CompareKeys(const void *Key1, const void *Key2) const
{
    const qint64 a = static_cast<qint64>(reinterpret_cast<qintptr>(Key1));
    const qint64 b = static_cast<qint64>(reinterpret_cast<qintptr>(Key2));
    return a < b ? -1 : (a > b ? 1 : 0);
}

const void *TObjList::KeyOf(void *Item) const
{
    return Item;
}

void *TObjList::LoadItem(QIODevice *)
{
    return nullptr;
}

void TObjList::SaveItem(QIODevice *, void *)
{
}

void TObjList::Put(int Index, void *Item)
{
    if (!IsValidIndex(Index))
        RaiseIndexError(Index);
    void *old = FList.get()[Index];
    if (old == Item)
        return;
    FList.get()[Index] = Item;
    if (old)
        Notify(old, lnDeleted);
    if (Item)
        Notify(Item, lnAdded);
}

int TObjList::Add(void *Item)
{
    if (FAutoSort == TAutoSortMode::asNone) {
        if (FCount == FCapacity)
            Grow();
        const int index = FCount;
        FList.get()[FCount++] = Item;
        if (Item)
            Notify(Item, lnAdded);
        return index;
    }
    int index;
    const void *key = KeyOf(Item);
    const bool found = FAutoSort == TAutoSortMode::asAsc ? BinSearchAsc(key, index) : BinSearchDesc(key, index);
    if (found && !FDuplicates)
        return -1;
    InsertAt(index, Item);
    return index;
}

void TObjList::InsertAt(int Index, void *Item)
{
    if (Index < 0 || Index > FCount)
        RaiseIndexError(Index);
    InsertRaw(Index, Item);
    if (Item)
        Notify(Item, lnAdded);
}

void TObjList::Clear()
{
    FreeItems();
    DeleteAll();
}

bool TObjList::LinSearch(const void *Key, int &Index)
{
    return LinSearchRange(Key, Index, 0, FCount - 1);
}

bool TObjList::CheckSortedAsc()
{
    void **list = FList.get();
    for (int i = 1; i < FCount; ++i)
        if (CompareKeys(KeyOf(list[i - 1]), KeyOf(list[i])) > 0)
            return false;
    return true;
}

bool TObjList::CheckSortedDesc()
{
    void **list = FList.get();
    for (int i = 1; i < FCount; ++i)
        if (CompareKeys(KeyOf(list[i - 1]), KeyOf(list[i])) < 0)
            return false;
    return true;
}

void TObjList::Delete(int Index)
{
    if (!IsValidIndex(Index))
        RaiseIndexError(Index);
    void *item = FList.get()[Index];
    DeleteRaw(Index);
    if (item)
        Notify(item, lnDeleted);
}

void TObjList::FreeAt(int Index)
{
    void *item = Get(Index);
    // Removed (and announced) while the item is still alive; freed after.
    Delete(Index);
    FreeObj(item);
}

int TObjList::Remove(void *Item)
{
    const int index = IndexOf(Item);
    if (index >= 0)
        FreeAt(index);
    return index;
}

void TObjList::DeleteAll()
{
    ReleaseStorage();
    Notify(nullptr, lnDeleted);
}

void TObjList::QuickSortAsc(int L, int R)
{
    QuickSort(FList.get(), L, R, [this](void *a, void *b) { return CompareKeys(KeyOf(a), KeyOf(b)); });
}

void TObjList::QuickSortDesc(int L, int R)
{
    QuickSort(FList.get(), L, R, [this](void *a, void *b) {
        const int c = CompareKeys(KeyOf(a), KeyOf(b));
        return c > 0 ? -1 : (c < 0 ? 1 : 0);
    });
}

void TObjList::SortDef(bool Ascending)
{
    if (FCount < 2)
        return;
    if (Ascending)
        QuickSortAsc(0, FCount - 1);
    else
        QuickSortDesc(0, FCount - 1);
}

void TObjList::Sort(TListSortCompare Compare)
{
    if (FCount < 2 || !Compare)
        return;
    QuickSort(FList.get(), 0, FCount - 1, Compare);
}

void TObjList::Resort(void *Item)
{
    if (!Item) {
        if (FAutoSort != TAutoSortMode::asNone)
            SortDef(FAutoSort == TAutoSortMode::asAsc);
        return;
    }
    if (FAutoSort == TAutoSortMode::asNone)
        return;
    const int index = IndexOf(Item);
    if (index < 0)
        return;
    Delete(index);
    if (Add(Item) < 0)
        InsertAt(index, Item);
}

bool TObjList::BinSearchAsc(const void *Key, int &Index)
{
    return BinSearchAscRange(Key, Index, 0, FCount - 1);
}

bool TObjList::BinSearchDesc(const void *Key, int &Index)
{
    return BinSearchDescRange(Key, Index, 0, FCount - 1);
}

bool TObjList::LinSearchRange(const void *Key, int &Index, int First, int Last)
{
    return LinearSearch(FList.get(), First, Last, Index, [&](void *p) { return CompareKeys(KeyOf(p), Key); });
}

bool TObjList::BinSearchAscRange(const void *Key, int &Index, int First, int Last)
{
    return BinSearch(FList.get(), First, Last, false, FDuplicates, Index,
                     [&](void *p) { return CompareKeys(KeyOf(p), Key); });
}

bool TObjList::BinSearchDescRange(const void *Key, int &Index, int First, int Last)
{
    return BinSearch(FList.get(), First, Last, true, FDuplicates, Index,
                     [&](void *p) { return CompareKeys(KeyOf(p), Key); });
}

bool TObjList::Search(const void *Key, int &Index)
{
    Index = 0;
    if (FCount == 0)
        return false;
    switch (FAutoSort) {
    case TAutoSortMode::asAsc:
        return BinSearchAsc(Key, Index);
    case TAutoSortMode::asDesc:
        return BinSearchDesc(Key, Index);
    default:
        return LinSearch(Key, Index);
    }
}

bool TObjList::SearchEx(const void *Key, int &Index, int FirstIndex, int LastIndex)
{
    Index = 0;
    if (FCount == 0)
        return false;
    ClampRange(FCount, FirstIndex, LastIndex);
    switch (FAutoSort) {
    case TAutoSortMode::asAsc:
        return BinSearchAscRange(Key, Index, FirstIndex, LastIndex);
    case TAutoSortMode::asDesc:
        return BinSearchDescRange(Key, Index, FirstIndex, LastIndex);
    default:
        return LinSearchRange(Key, Index, FirstIndex, LastIndex);
    }
}

bool TObjList::CompareList(const TObjList *AList) const
{
    return AList && SameItems(*AList);
}

void TObjList::AssignList(const TObjList *AList)
{
    if (!AList || AList == this)
        return;
    Clear();
    CopyItems(*AList);
}

void TObjList::SaveToStream(QIODevice *Stream)
{
    if (!Stream)
        return;
    WriteInt32(Stream, FCount);
    for (int i = 0; i < FCount; ++i)
        SaveItem(Stream, FList.get()[i]);
}

void TObjList::LoadFromStream(QIODevice *Stream)
{
    if (!Stream)
        return;
    Clear();
    const qint32 count = ReadInt32(Stream);
    if (count == 0)
        return;
    SetCapacity(count);
    for (qint32 i = 0; i < count; ++i)
        Add(LoadItem(Stream));
}
