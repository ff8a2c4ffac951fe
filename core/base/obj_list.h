#pragma once
// Growable arrays of item pointers with optional automatic sorting, binary search and ownership.
//
// TbuObjList - the list of the container engine: record sets, indexes and filters derive from it
//              and supply the comparison of records; field lists and other collections use it.
// TObjList   - the older list of screens, reports and exports: items compare through a key taken
//              from each item, descendants hear of insertions and removals, and the list can save
//              itself to a stream item by item. TRefObjList never frees its items.
//
// Items are untyped pointers (records are plain memory blocks, id lists hold integers). An untyped
// list cannot free what it does not know: a list that owns objects of one class is a
// TbuObjListOf<T> or TObjListOf<T>, or a descendant that overrides FreeObj.
//
// C++ runs a destructor's virtual calls in the class being destroyed, so a descendant whose
// FreeObj or Notify must run for the items still held calls Clear in its own destructor.

#include "ground/exceptions.h"

#include <QIODevice>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <cstdlib>
#include <functional>
#include <memory>
#include <type_traits>

// The most items a list can hold.
inline constexpr int MaxListSize = 0x7FFFFFF;

class TStreamObject
{
public:
    virtual ~TStreamObject() = default;
    virtual void LoadFromStream(QIODevice *Stream) = 0;
    virtual void SaveToStream(QIODevice *Stream) = 0;
};

namespace bvx_detail {
struct FreeDeleter
{
    void operator()(void **p) const { std::free(p); }
};
using PointerArray = std::unique_ptr<void *, FreeDeleter>;
} // namespace bvx_detail

// The storage both lists keep their items in: a growable array of pointers with its count,
// capacity and growth step, the index checks, and the moves that neither sort nor notify.
class TPointerStorage
{
public:
    explicit TPointerStorage(int ADelta = 0) : FDelta(ADelta) {}
    virtual ~TPointerStorage() = default;
    TPointerStorage(const TPointerStorage &) = delete;
    TPointerStorage &operator=(const TPointerStorage &) = delete;

    void **List() const { return FList.get(); }
    int Count() const { return FCount; }
    void SetCount(int NewCount);
    int Capacity() const { return FCapacity; }
    void SetCapacity(int NewCapacity);
    // Growth step; 0 = automatic.
    int Delta() const { return FDelta; }
    void SetDelta(int ADelta) { FDelta = ADelta; }

    void *Get(int Index) const
    {
        if (static_cast<unsigned>(Index) >= static_cast<unsigned>(FCount))
            RaiseIndexError(Index);
        return FList.get()[Index];
    }
    bool IsValidIndex(int Index) const { return Index >= 0 && Index < FCount; }
    virtual int IndexOf(const void *Item) const;
    // No sorting, no notifications.
    void Move(int CurIndex, int NewIndex);
    // Removes every nil entry.
    void Pack();

protected:
    virtual void Grow();
    // Frees one item when the list owns its items; the base does not know their type.
    virtual void FreeObj(void *Item);
    // Raises EListError with Msg's %d filled with Data.
    virtual void Error(const QString &Msg, qint64 Data) const;

    [[noreturn]] void RaiseIndexError(qint64 Index) const;
    [[noreturn]] void RaiseError(const QString &Msg, qint64 Data) const;
    void InsertRaw(int Index, void *Item);
    void DeleteRaw(int Index);
    // Frees the items (through FreeObj) from the last to the first, leaving nil entries.
    void FreeItems();
    // Count and Capacity to 0; no item is freed.
    void ReleaseStorage();
    bool SameItems(const TPointerStorage &Other) const;
    // The same pointers as Other, in a storage that holds none.
    void CopyItems(const TPointerStorage &Other);

    bvx_detail::PointerArray FList;
    int FCount = 0;
    int FCapacity = 0;
    int FDelta = 0;
};

enum class TbuAutoSortMode { asNone = 0, asAscending = 1, asDescending = 2 };

// Result comes preset to 0.
using TOnCompareSort = std::function<void(void *Item1, void *Item2, int &Result)>;

class TbuObjList : public TStreamObject, public TPointerStorage
{
public:
    TbuObjList() = default;
    ~TbuObjList() override;
    TbuObjList(const TbuObjList &) = delete;
    TbuObjList &operator=(const TbuObjList &) = delete;

    // The list has no stream form.
    void LoadFromStream(QIODevice *) override {}
    void SaveToStream(QIODevice *) override {}

    TbuAutoSortMode AutoSort() const { return FAutoSort; }
    // Turning sorting on sorts the list at once.
    void SetAutoSort(TbuAutoSortMode Value);
    // The same, but sorts only when the list is not already in that order.
    void SetAutoSortWithCheck(TbuAutoSortMode Value);
    bool Duplicates() const { return FDuplicates; }
    void SetDuplicates(bool Value) { FDuplicates = Value; }
    bool FreeObjects() const { return FFreeObjects; }
    void SetFreeObjects(bool Value) { FFreeObjects = Value; }
    const TOnCompareSort &OnCompareSort() const { return FOnCompareSort; }
    void SetOnCompareSort(TOnCompareSort Handler) { FOnCompareSort = std::move(Handler); }

    void *At(int Index) const { return Get(Index); }
    // Nil outside 0..Count-1.
    void *_At(int Index) const
    {
        return static_cast<unsigned>(Index) < static_cast<unsigned>(FCount) ? FList.get()[Index] : nullptr;
    }
    // Replaces the item without freeing the old one and without re-sorting.
    void Put(int Index, void *Item);

    // Sorted lists insert before all equal items; -1 (item not taken) for an equal item when
    // duplicates are off.
    virtual int Add(void *Item);
    // The same order as adding the items one by one, but a sorted list sorts them once and merges
    // them in (Add moves the tail for every item).
    void AddItems(void *const *Items, int Count);
    // Ignores AutoSort.
    virtual void InsertAt(int Index, void *Item);
    // Frees the items (through FreeObj) from the last to the first, then DeleteAll.
    virtual void Clear();
    // The first item whose CompareKey with Key is 0; Index 0 when none.
    virtual bool LinSearch(const void *Key, int &Index);
    virtual bool CheckSortedAsc();
    virtual bool CheckSortedDesc();

    // Orders two items for sorting and sorted insertion; the base asks OnCompareSort.
    virtual int CompareItems(void *Item1, void *Item2);
    // Compares an item with a search key of the descendant's choice; the base returns 0.
    virtual int CompareKey(void *Item, const void *Key);

    // Removal without freeing.
    void DeleteAt(int Index);
    int Delete(void *Item);
    // Removal with freeing (when the list owns its items).
    void FreeAt(int Index);
    int Remove(void *Item);
    // Count and Capacity to 0; no item is freed.
    void DeleteAll();
    void SortDef(bool Ascending);
    // Nil re-sorts the whole list; an item of a sorted list moves to its sorted place.
    void Resort(void *Item);
    // By AutoSort: a linear or a binary search. With duplicates the binary search ends at the
    // first equal item; an absent key gives the insertion point.
    bool Search(const void *Key, int &Index);
    bool SearchEx(const void *Key, int &Index, int FirstIndex, int LastIndex);
    void Reverse();
    bool CompareList(const TbuObjList *AList) const;
    // Clear (owned items are freed), then the same pointers as AList.
    void AssignList(const TbuObjList *AList);
    QList<void *> CreateTList() const;

protected:
    bool BinarySearchKey(const void *Key, int &Index, int Lo, int Hi);

    TbuAutoSortMode FAutoSort = TbuAutoSortMode::asNone;
    bool FDuplicates = true;
    bool FFreeObjects = true;
    TOnCompareSort FOnCompareSort;
};

// A TbuObjList that owns objects of class T (when FreeObjects is on).
template <class T>
class TbuObjListOf : public TbuObjList
{
public:
    ~TbuObjListOf() override { Clear(); }

    T *Get(int Index) const { return static_cast<T *>(TbuObjList::Get(Index)); }
    T *At(int Index) const { return Get(Index); }
    T *_At(int Index) const { return static_cast<T *>(TbuObjList::_At(Index)); }
    void Put(int Index, T *Item) { TbuObjList::Put(Index, Item); }
    int Add(T *Item) { return TbuObjList::Add(Item); }
    void InsertAt(int Index, T *Item) { TbuObjList::InsertAt(Index, Item); }
    int IndexOf(const T *Item) const { return TbuObjList::IndexOf(Item); }
    int Delete(T *Item) { return TbuObjList::Delete(Item); }
    int Remove(T *Item) { return TbuObjList::Remove(Item); }

protected:
    void FreeObj(void *Item) override
    {
        if (FFreeObjects)
            delete static_cast<T *>(Item);
    }
};

class TIDClass : public TStreamObject
{
public:
    explicit TIDClass(qint32 AID = 0) : ID(AID) {}
    void LoadFromStream(QIODevice *) override {}
    void SaveToStream(QIODevice *) override {}

    qint32 ID;
};

class TIDNamedClass : public TIDClass
{
public:
    using TIDClass::TIDClass;

    QString Name;
};

enum class TAutoSortMode { asNone = 0, asAsc = 1, asDesc = 2 };

enum TListNotification { lnAdded = 0, lnDeleted = 2 };

using TListSortCompare = int (*)(void *Item1, void *Item2);

// Lines of a string list with their associated objects.
using TStringObjects = QList<QPair<QString, QVariant>>;

class TObjList : public TIDNamedClass, public TPointerStorage
{
public:
    // Create (ClearOnDestroy); CreateDelta (ADelta) is TObjList (true, ADelta).
    explicit TObjList(bool ClearOnDestroy = true, qint32 ADelta = 0);
    ~TObjList() override;
    TObjList(const TObjList &) = delete;
    TObjList &operator=(const TObjList &) = delete;

    // Little-endian: a 32-bit item count, then each item's own stream form (SaveItem / LoadItem).
    void LoadFromStream(QIODevice *Stream) override;
    void SaveToStream(QIODevice *Stream) override;

    TAutoSortMode AutoSort() const { return FAutoSort; }
    void SetAutoSort(TAutoSortMode Value);
    void SetAutoSortWithCheck(TAutoSortMode Value);
    bool Duplicates() const { return FDuplicates; }
    void SetDuplicates(bool Value) { FDuplicates = Value; }
    bool ClearOnDestroy() const { return FClearOnDestroy; }

    void *First() const { return Get(0); }
    void *Last() const { return Get(FCount - 1); }
    void Put(int Index, void *Item);

    virtual int Add(void *Item);
    virtual void InsertAt(int Index, void *Item);
    virtual void Clear();
    virtual bool LinSearch(const void *Key, int &Index);
    virtual bool CheckSortedAsc();
    virtual bool CheckSortedDesc();

    // Removal without freeing, by index.
    void Delete(int Index);
    void FreeAt(int Index);
    int Remove(void *Item);
    void DeleteAll();
    void SortDef(bool Ascending);
    void Resort(void *Item);
    bool Search(const void *Key, int &Index);
    bool SearchEx(const void *Key, int &Index, int FirstIndex, int LastIndex);
    bool CompareList(const TObjList *AList) const;
    void AssignList(const TObjList *AList);
    // Quicksort with a plain comparison, ignoring keys and AutoSort.
    void Sort(TListSortCompare Compare);
    TObjList *Expand();

    // Items compare as CompareKeys (KeyOf (Item1), KeyOf (Item2)); a search key as
    // CompareKeys (KeyOf (Item), Key). The base key is the item pointer itself, compared as a
    // signed 64-bit value.
    virtual int CompareKeys(const void *Key1, const void *Key2) const;
    virtual const void *KeyOf(void *Item) const;

protected:
    // The base holds references (TRefObjList says so by name); TObjListOf<T> frees its items.
    virtual void *LoadItem(QIODevice *Stream);
    virtual void SaveItem(QIODevice *Stream, void *Item);
    virtual void QuickSortAsc(int L, int R);
    virtual void QuickSortDesc(int L, int R);
    virtual bool BinSearchAsc(const void *Key, int &Index);
    virtual bool BinSearchDesc(const void *Key, int &Index);
    virtual bool LinSearchRange(const void *Key, int &Index, int First, int Last);
    virtual bool BinSearchAscRange(const void *Key, int &Index, int First, int Last);
    virtual bool BinSearchDescRange(const void *Key, int &Index, int First, int Last);
    // lnAdded after an item came in, lnDeleted after it left; DeleteAll sends (nil, lnDeleted).
    virtual void Notify(void *Item, TListNotification Action);

    TAutoSortMode FAutoSort = TAutoSortMode::asNone;
    bool FDuplicates = true;
    bool FClearOnDestroy;
};

// Never frees its items: lists of references or of integer ids.
class TRefObjList : public TObjList
{
public:
    using TObjList::TObjList;

protected:
    void FreeObj(void *) override {}
};

// A TObjList that owns objects of class T and saves those that are stream objects.
template <class T>
class TObjListOf : public TObjList
{
public:
    using TObjList::TObjList;
    ~TObjListOf() override
    {
        if (FClearOnDestroy)
            Clear();
    }

    T *Get(int Index) const { return static_cast<T *>(TObjList::Get(Index)); }
    T *First() const { return Get(0); }
    T *Last() const { return Get(FCount - 1); }
    void Put(int Index, T *Item) { TObjList::Put(Index, Item); }
    int Add(T *Item) { return TObjList::Add(Item); }
    void InsertAt(int Index, T *Item) { TObjList::InsertAt(Index, Item); }
    int IndexOf(const T *Item) const { return TObjList::IndexOf(Item); }
    int Remove(T *Item) { return TObjList::Remove(Item); }

    // One line per item: its Name, with the item itself (UseObject) or its ID as the object.
    void SetStrings(TStringObjects &Strings, bool UseObject) const
        requires std::is_base_of_v<TIDNamedClass, T>
    {
        Strings.clear();
        Strings.reserve(FCount);
        for (int i = 0; i < FCount; ++i) {
            T *item = Get(i);
            if (!item)
                Strings.append({QString(), UseObject ? QVariant::fromValue<void *>(nullptr) : QVariant(0)});
            else if (UseObject)
                Strings.append({item->Name, QVariant::fromValue<void *>(item)});
            else
                Strings.append({item->Name, QVariant(item->ID)});
        }
    }

protected:
    void FreeObj(void *Item) override { delete static_cast<T *>(Item); }
    void SaveItem(QIODevice *Stream, void *Item) override
    {
        if (!Item)
            return;
        if constexpr (std::is_base_of_v<TStreamObject, T>)
            static_cast<T *>(Item)->SaveToStream(Stream);
        else if constexpr (std::is_polymorphic_v<T>) {
            if (auto *s = dynamic_cast<TStreamObject *>(static_cast<T *>(Item)))
                s->SaveToStream(Stream);
        }
    }
};
