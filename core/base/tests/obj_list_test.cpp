/*
 * Drives two families of pointer lists, TbuObjList and TObjList, through growth, sorting,
 * searching, editing, ownership and streaming. Small subclasses supply the comparison or key and
 * record what the list does: comparisons made, notifications sent, items destroyed. The tests then
 * compare these records, the item order and the error texts with fixed values, a sorted model or a
 * second list. The lists hold bare pointers, so in most tests the items live in a container
 * declared before the list, whose elements must not move while the list refers to them.
 */
#include <gtest/gtest.h>

#include "base/obj_list.h"

#include <QBuffer>
#include <QtEndian>

#include <algorithm>
#include <deque>
#include <random>
#include <vector>

namespace {

// Key decides the order and Tag identifies the record, so tests can see how items with equal keys
// are arranged.
struct Rec
{
    int Key;
    int Tag;
};

// Records compared by Key; the pool outlives the list, which owns nothing.
class TRecList : public TbuObjList
{
public:
    // Counts item-to-item comparisons only; CompareKey leaves it alone. AutoSortModes resets it to
    // tell a mere check from a sort.
    int Comparisons = 0;

    // Compares with < and > instead of subtracting, so extreme keys cannot overflow.
    int CompareItems(void *Item1, void *Item2) override
    {
        ++Comparisons;
        const int a = static_cast<Rec *>(Item1)->Key, b = static_cast<Rec *>(Item2)->Key;
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    // Key points to an int, not to a Rec. The sign is that of the item relative to the key, and
    // swapping the two would turn a binary search the wrong way.
    int CompareKey(void *Item, const void *Key) override
    {
        const int a = static_cast<Rec *>(Item)->Key, b = *static_cast<const int *>(Key);
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    std::vector<int> Keys() const
    {
        std::vector<int> k;
        for (int i = 0; i < Count(); ++i)
            k.push_back(static_cast<Rec *>(Get(i))->Key);
        return k;
    }
    // Dereferences every slot, so the list must hold no nil items when this is called; the same
    // goes for Keys.
    std::vector<int> Tags() const
    {
        std::vector<int> t;
        for (int i = 0; i < Count(); ++i)
            t.push_back(static_cast<Rec *>(Get(i))->Tag);
        return t;
    }
};

// Adds items one at a time and notes the capacity whenever it differs from the last one noted,
// which yields the sequence of reallocations.
std::vector<int> GrowthSteps(TbuObjList &list, int items)
{
    std::vector<int> caps;
    // Static because the list still holds this address after the function has returned.
    static int dummy;
    for (int i = 0; i < items; ++i) {
        list.Add(&dummy);
        if (caps.empty() || caps.back() != list.Capacity())
            caps.push_back(list.Capacity());
    }
    return caps;
}

// Turns the outcome into text, so a call that fails to throw shows up as a mismatch with "no
// error". Only EListError is caught; another exception type escapes to the test.
std::string ErrorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const EListError &e) {
        return e.Message().toStdString();
    }
    return "no error";
}

} // namespace

TEST(ObjList, GrowthSteps)
{
    TbuObjList automatic;
    // The steps are 4 up to 12, then 16 up to 76, then a quarter of the capacity rounded down: 76
    // + 19 = 95 and 95 + 23 = 118.
    EXPECT_EQ(GrowthSteps(automatic, 118), (std::vector<int>{4, 8, 12, 28, 44, 60, 76, 95, 118}));
    TbuObjList stepped;
    // A set delta replaces the automatic steps, so the 101st and the 201st item each add another
    // 100 slots.
    stepped.SetDelta(100);
    EXPECT_EQ(GrowthSteps(stepped, 201), (std::vector<int>{100, 200, 300}));

    TObjList old(true);
    std::vector<int> caps;
    for (int i = 0; i < 118; ++i) {
        // Nil items take up slots like others, so the growth sequence is the same, and there is
        // nothing to free.
        old.Add(nullptr);
        if (caps.empty() || caps.back() != old.Capacity())
            caps.push_back(old.Capacity());
    }
    EXPECT_EQ(caps, (std::vector<int>{4, 8, 12, 28, 44, 60, 76, 95, 118}));
    // The temporary list lives until the end of the full expression, so reading Capacity through
    // the returned pointer is valid.
    EXPECT_EQ(TObjList(true, 10).Expand()->Capacity(), 10);
}

TEST(ObjList, SortedSearchAndInsertionPoints)
{
    struct Case
    {
        TbuAutoSortMode mode;
        bool duplicates;
        int key;
        bool found;
        // The expected position of the match or, for a missing key, the insertion point. The value
        // -2 stands for either 1 or 2, because without duplicates allowed the search may stop at
        // whichever equal item it meets.
        int index;
    } cases[] = {
        {TbuAutoSortMode::asAscending, true, 2, true, 1},
        {TbuAutoSortMode::asAscending, true, 0, false, 0},
        {TbuAutoSortMode::asAscending, true, 4, false, 4},
        {TbuAutoSortMode::asAscending, true, 3, true, 3},
        {TbuAutoSortMode::asAscending, false, 2, true, -2}, // one of the twos
        {TbuAutoSortMode::asDescending, true, 2, true, 1},  // 3 2 2 1
        {TbuAutoSortMode::asDescending, true, 4, false, 0},
        {TbuAutoSortMode::asDescending, true, 0, false, 4},
        {TbuAutoSortMode::asNone, true, 2, true, 1},        // 1 2 2 3 unsorted: linear
        {TbuAutoSortMode::asNone, true, 9, false, 0},
    };
    for (const Case &c : cases) {
        std::vector<Rec> pool{{1, 0}, {2, 1}, {2, 2}, {3, 3}};
        TRecList list;
        list.SetDuplicates(c.duplicates);
        for (Rec &r : pool)
            list.Add(&r);
        // The mode is set after the items are added, so this call puts them in order: 1 2 2 3
        // becomes 3 2 2 1 for descending. With asNone the order stays, and a failed search reports
        // 0.
        list.SetAutoSort(c.mode);
        int index = -1;
        EXPECT_EQ(list.Search(&c.key, index), c.found) << c.key;
        if (c.index == -2)
            EXPECT_TRUE(index == 1 || index == 2) << index;
        else
            EXPECT_EQ(index, c.index) << int(c.mode) << " key " << c.key;
    }
}

TEST(ObjList, SortedAddGoesBeforeEqualItemsOrIsRefused)
{
    std::vector<Rec> pool{{1, 0}, {2, 1}, {2, 2}, {3, 3}, {2, 4}, {2, 5}};
    TRecList list;
    list.SetAutoSort(TbuAutoSortMode::asAscending);
    for (int i = 0; i < 4; ++i)
        list.Add(&pool[i]);
    // Adding keys 1 2 2 3 gave tags 0 2 1 3, as the second 2 went in front of the first. Tag 4 has
    // key 2 as well and goes in front of both, at index 1.
    EXPECT_EQ(list.Add(&pool[4]), 1);
    EXPECT_EQ(list.Tags(), (std::vector<int>{0, 4, 2, 1, 3}));

    TRecList unique;
    unique.SetDuplicates(false);
    unique.SetAutoSort(TbuAutoSortMode::asAscending);
    for (int i : {3, 0, 1})
        unique.Add(&pool[i]);
    // Key 2 is already present, so Add returns -1 and leaves the list as it was.
    EXPECT_EQ(unique.Add(&pool[5]), -1);
    EXPECT_EQ(unique.Count(), 3);
    EXPECT_EQ(unique.Keys(), (std::vector<int>{1, 2, 3}));

    TRecList desc;
    desc.SetAutoSort(TbuAutoSortMode::asDescending);
    for (Rec &r : pool)
        desc.Add(&r);
    EXPECT_EQ(desc.Keys(), (std::vector<int>{3, 2, 2, 2, 2, 1}));
    // The newest equal item comes first in descending order too: tags 5, 4, 2, 1 all have key 2
    // and were added in the opposite order.
    EXPECT_EQ(desc.Tags(), (std::vector<int>{3, 5, 4, 2, 1, 0}));
}

TEST(ObjList, SearchExClampsAndSearchesARange)
{
    std::vector<Rec> pool;
    for (int i = 0; i < 10; ++i)
        pool.push_back({i / 2, i}); // 0 0 1 1 2 2 3 3 4 4
    TRecList list;
    for (Rec &r : pool)
        list.Add(&r);
    // The pool is already ascending, so switching the mode changes the search method but not the
    // positions, and both rounds share most expectations.
    for (TbuAutoSortMode mode : {TbuAutoSortMode::asNone, TbuAutoSortMode::asAscending}) {
        list.SetAutoSort(mode);
        int index = -1;
        const int four = 4, one = 1, nine = 9;
        // The range -5 to 100 is cut to 0 to 9, and the first 4 is at index 8.
        EXPECT_TRUE(list.SearchEx(&four, index, -5, 100));
        EXPECT_EQ(index, 8);
        // First index above last index is an empty range: nothing is found, and no error is
        // raised.
        EXPECT_FALSE(list.SearchEx(&four, index, 7, 3));
        EXPECT_TRUE(list.SearchEx(&one, index, 3, 9));
        EXPECT_EQ(index, 3); // the first match inside the range
        EXPECT_FALSE(list.SearchEx(&one, index, 5, 9));
        if (mode == TbuAutoSortMode::asAscending) {
            // A missing key smaller than everything in the range gets the start of the range as
            // its insertion point, not its place in the whole list.
            EXPECT_EQ(index, 5);
            EXPECT_FALSE(list.SearchEx(&nine, index, 0, 6));
            EXPECT_EQ(index, 7); // LastIndex + 1 as the insertion point
        }
    }
    TRecList empty;
    int index = -1;
    const int zero = 0;
    EXPECT_FALSE(empty.SearchEx(&zero, index, 0, 5));
    // On an empty list the index is still written, going from -1 to 0.
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(empty.Search(&zero, index));
}

TEST(ObjList, SortedListsAgreeWithAModel)
{
    // Fixed seeds make each run repeat the same sequence, so a failure can be reproduced.
    std::mt19937 rng(3);
    for (bool duplicates : {true, false}) {
        // A deque, because push_back leaves references to its existing elements valid. The list
        // keeps these addresses while the pool grows, which a vector would break when it
        // reallocates.
        std::deque<Rec> pool;
        TRecList list;
        list.SetDuplicates(duplicates);
        list.SetAutoSort(TbuAutoSortMode::asAscending);
        std::vector<int> model;
        for (int i = 0; i < 3000; ++i) {
            pool.push_back({static_cast<int>(rng() % 500), i});
            const int key = pool.back().Key;
            // lower_bound points in front of the first equal key, which is just where Add has to
            // insert, so the model predicts the returned index.
            const auto pos = std::lower_bound(model.begin(), model.end(), key);
            const bool present = pos != model.end() && *pos == key;
            const int index = list.Add(&pool.back());
            if (!duplicates && present) {
                ASSERT_EQ(index, -1);
                continue;
            }
            // Must be checked before the insert below, which invalidates pos.
            ASSERT_EQ(index, pos - model.begin());
            model.insert(pos, key);
        }
        ASSERT_EQ(list.Keys(), model);
        ASSERT_TRUE(list.CheckSortedAsc());
        // Keys lie in 0 to 499, so -1, 500 and 501 are misses at both ends, with insertion points
        // at 0 and at the end.
        for (int key = -1; key <= 501; ++key) {
            int index;
            const auto pos = std::lower_bound(model.begin(), model.end(), key);
            const bool found = list.Search(&key, index);
            ASSERT_EQ(found, pos != model.end() && *pos == key);
            if (duplicates || !found)
                ASSERT_EQ(index, pos - model.begin()) << key;
            else
                ASSERT_EQ(list.Keys()[index], key);
        }
    }
}

// Adding many at once is only faster: the order (equal items included) and the refused duplicates
// are those of adding them one by one, onto a list that already holds items.
TEST(ObjList, AddItemsOrdersAsAddingOneByOne)
{
    std::mt19937 rng(11);
    // Onto an empty list (no merge) and onto one that holds items.
    for (size_t held : {size_t(0), size_t(500)})
    for (TbuAutoSortMode mode : {TbuAutoSortMode::asNone, TbuAutoSortMode::asAscending, TbuAutoSortMode::asDescending})
        for (bool duplicates : {true, false}) {
            // Filled completely before any address is taken, since growing the vector could move
            // the records.
            std::vector<Rec> pool;
            for (int i = 0; i < 2000; ++i)
                pool.push_back({static_cast<int>(rng() % 300), i});
            TRecList one, many;
            // Both lists get the same settings and the same first items, so a later difference can
            // only come from the way the rest was added.
            for (TRecList *l : {&one, &many}) {
                l->SetDuplicates(duplicates);
                l->SetAutoSort(mode);
                for (size_t i = 0; i < held; ++i)
                    l->Add(&pool[i]);
            }
            for (size_t i = held; i < pool.size(); ++i)
                one.Add(&pool[i]);
            std::vector<void *> rest;
            for (size_t i = held; i < pool.size(); ++i)
                rest.push_back(&pool[i]);
            many.AddItems(rest.data(), int(rest.size()));
            // Tags are compared because keys alone would hide a different order among equal items.
            ASSERT_EQ(many.Tags(), one.Tags()) << held << int(mode) << duplicates;
        }
}

TEST(ObjList, DescendingIsTheExactReverseOfAscending)
{
    std::mt19937 rng(9);
    std::vector<Rec> pool;
    // With 500 items and only 20 keys there are many ties, so the reversal below also tests the
    // order inside each group of equals.
    for (int i = 0; i < 500; ++i)
        pool.push_back({static_cast<int>(rng() % 20), i});
    TRecList asc, desc;
    for (Rec &r : pool) {
        asc.Add(&r);
        desc.Add(&r);
    }
    asc.SortDef(true);
    desc.SortDef(false);
    EXPECT_TRUE(asc.CheckSortedAsc());
    // Reversing the tags, not the keys, demands that ties come out mirrored as well.
    std::vector<int> reversed = asc.Tags();
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(desc.Tags(), reversed);
}

TEST(ObjList, SortingLargeAndAdversarialInputs)
{
    const int n = 200000;
    // Sized once, so the addresses stay valid. Each shape overwrites the records, which is fine as
    // the previous list has been destroyed by then.
    std::vector<Rec> pool(n);
    struct Shape
    {
        const char *name;
        int (*key)(int i, int n);
    } shapes[] = {
        {"ascending", [](int i, int) { return i; }},
        {"descending", [](int i, int n) { return n - i; }},
        {"all equal", [](int, int) { return 7; }},
        {"organ pipe", [](int i, int n) { return i < n / 2 ? i : n - i; }},
    };
    for (const Shape &s : shapes) {
        TRecList list;
        list.SetCapacity(n);
        for (int i = 0; i < n; ++i) {
            pool[i] = {s.key(i, n), i};
            list.Add(&pool[i]);
        }
        list.SortDef(true);
        EXPECT_TRUE(list.CheckSortedAsc()) << s.name;
        EXPECT_EQ(list.Count(), n);
    }
}

TEST(ObjList, InconsistentComparisonCannotRunOffTheArray)
{
    std::mt19937 rng(1);
    std::vector<Rec> pool(2000);
    TbuObjList list;
    for (int i = 0; i < 2000; ++i) {
        pool[i] = {i, i};
        list.Add(&pool[i]);
    }
    // Answers -1, 0 or 1 at random, so the comparison contradicts itself. No order can be expected
    // afterwards, only that the sort ends and keeps the items.
    list.SetOnCompareSort([&](void *, void *, int &result) { result = static_cast<int>(rng() % 3) - 1; });
    list.SortDef(true);
    std::vector<int> tags;
    for (int i = 0; i < list.Count(); ++i)
        tags.push_back(static_cast<Rec *>(list.Get(i))->Tag);
    // Once the tags are sorted, tag i must stand at position i; a lost or doubled pointer would
    // shift the sequence.
    std::sort(tags.begin(), tags.end());
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(tags[i], i); // every item once
}

TEST(ObjList, AutoSortModes)
{
    std::vector<Rec> pool{{2, 0}, {1, 1}, {1, 2}, {3, 3}};
    TRecList list;
    for (Rec &r : pool)
        list.Add(&r);
    list.SetAutoSort(TbuAutoSortMode::asAscending);
    EXPECT_EQ(list.Keys(), (std::vector<int>{1, 1, 2, 3}));
    list.SetAutoSort(TbuAutoSortMode::asNone);
    list.Reverse();
    EXPECT_EQ(list.Keys(), (std::vector<int>{3, 2, 1, 1})); // none keeps the order

    // With the check an ordered list is only checked, not sorted.
    list.Comparisons = 0;
    list.SetAutoSortWithCheck(TbuAutoSortMode::asDescending);
    // The reversed list 3 2 1 1 is already descending, and confirming that for four items takes
    // three comparisons of neighbours.
    EXPECT_EQ(list.Comparisons, 3);
    list.SetAutoSortWithCheck(TbuAutoSortMode::asAscending);
    EXPECT_EQ(list.Keys(), (std::vector<int>{1, 1, 2, 3}));
    list.Comparisons = 0;
    list.SetAutoSort(TbuAutoSortMode::asAscending); // unchanged: nothing
    EXPECT_EQ(list.Comparisons, 0);
}

TEST(ObjList, ResortMovesOneItemAndNeverDropsIt)
{
    std::vector<Rec> pool{{1, 0}, {2, 1}, {3, 2}, {4, 3}};
    TRecList list;
    list.SetAutoSort(TbuAutoSortMode::asAscending);
    for (Rec &r : pool)
        list.Add(&r);
    // Changing a key behind the list's back breaks the sorted order its searches depend on, and
    // Resort restores it. Here the first item moves to the end.
    pool[0].Key = 5;
    list.Resort(&pool[0]);
    EXPECT_EQ(list.Keys(), (std::vector<int>{2, 3, 4, 5}));

    pool[1].Key = 9;
    pool[2].Key = 0;
    // With nil the whole list is put in order, which is needed here because two keys have changed.
    list.Resort(nullptr);
    EXPECT_EQ(list.Keys(), (std::vector<int>{0, 4, 5, 9}));

    TRecList unique;
    unique.SetDuplicates(false);
    unique.SetAutoSort(TbuAutoSortMode::asAscending);
    std::vector<Rec> two{{1, 0}, {2, 1}};
    unique.Add(&two[0]);
    unique.Add(&two[1]);
    // Add would refuse an equal key here, but Resort must keep an item that is already in the
    // list. It ends up in front of its equal, at index 0.
    two[0].Key = 2; // now equal to its neighbour
    unique.Resort(&two[0]);
    EXPECT_EQ(unique.Count(), 2);
    EXPECT_EQ(unique.IndexOf(&two[0]), 0);
}

TEST(ObjList, Errors)
{
    TbuObjList list;
    static int a, b;
    list.Add(&a);
    list.Add(&b);
    struct Case
    {
        const char *what;
        std::function<void()> f;
        std::string message;
    } cases[] = {
        {"count", [&] { list.SetCount(134217728); }, "List count out of bounds (134217728)"},
        {"count<0", [&] { list.SetCount(-1); }, "List count out of bounds (-1)"},
        {"capacity", [&] { list.SetCapacity(1); }, "List capacity out of bounds (1)"},
        {"capacity max", [&] { list.SetCapacity(MaxListSize + 1); }, "List capacity out of bounds (134217728)"},
        {"get", [&] { list.Get(2); }, "List index out of bounds (2)"},
        {"at", [&] { list.At(-1); }, "List index out of bounds (-1)"},
        {"put", [&] { list.Put(5, nullptr); }, "List index out of bounds (5)"},
        {"insert", [&] { list.InsertAt(3, nullptr); }, "List index out of bounds (3)"},
        {"delete", [&] { list.DeleteAt(2); }, "List index out of bounds (2)"},
        {"free", [&] { list.FreeAt(-3); }, "List index out of bounds (-3)"},
        {"move to", [&] { list.Move(0, 2); }, "List index out of bounds (2)"},
        {"move from", [&] { list.Move(7, 1); }, "List index out of bounds (7)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ErrorOf(c.f), c.message) << c.what;
    EXPECT_EQ(list.Count(), 2);
    // Unlike At, _At answers nil for an index out of range instead of throwing.
    EXPECT_EQ(list._At(2), nullptr);
    EXPECT_EQ(list._At(-1), nullptr);
    EXPECT_EQ(list._At(1), &b);

    TObjList old(true);
    EXPECT_EQ(ErrorOf([&] { old.First(); }), "List index out of bounds (0)");
    // On an empty list the last index is count minus one, hence the -1 in the message.
    EXPECT_EQ(ErrorOf([&] { old.Last(); }), "List index out of bounds (-1)");
    EXPECT_EQ(ErrorOf([&] { old.Delete(0); }), "List index out of bounds (0)");
    EXPECT_EQ(ErrorOf([&] { old.SetCount(134217728); }), "List count out of bounds (134217728)");
}

TEST(ObjList, EditingOperations)
{
    std::vector<Rec> pool{{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    TRecList list;
    for (Rec &r : pool)
        list.Add(&r);

    // The target is the position after the item has been taken out, so moving 0 to 3 in a list of
    // four makes it the last.
    list.Move(0, 3);
    EXPECT_EQ(list.Tags(), (std::vector<int>{1, 2, 3, 0}));
    list.Move(3, 1);
    EXPECT_EQ(list.Tags(), (std::vector<int>{1, 0, 2, 3}));
    list.InsertAt(4, &pool[0]); // Count appends
    list.InsertAt(0, &pool[3]);
    EXPECT_EQ(list.Tags(), (std::vector<int>{3, 1, 0, 2, 3, 0}));
    EXPECT_EQ(list.IndexOf(&pool[0]), 2);
    // Delete by pointer removes only the first occurrence and returns its index: the second copy,
    // first at 5, is at 4 by the next call, and then -1 reports that none is left.
    EXPECT_EQ(list.Delete(&pool[0]), 2);
    EXPECT_EQ(list.Delete(&pool[0]), 4);
    EXPECT_EQ(list.Delete(&pool[0]), -1);
    list.Put(0, &pool[2]);
    EXPECT_EQ(list.Tags(), (std::vector<int>{2, 1, 2, 3}));

    // Growing the count fills the new slots with nil. After the Put the list is 2 1 2 3 nil 0 nil,
    // and Pack has to close the gaps before Tags may dereference the items.
    list.SetCount(7);
    EXPECT_EQ(list._At(6), nullptr);
    list.Put(5, &pool[0]);
    list.Pack();
    EXPECT_EQ(list.Tags(), (std::vector<int>{2, 1, 2, 3, 0}));
    list.SetCount(2);
    EXPECT_EQ(list.Tags(), (std::vector<int>{2, 1}));

    TRecList copy;
    copy.AssignList(&list);
    EXPECT_TRUE(copy.CompareList(&list));
    EXPECT_EQ(copy.CreateTList(), list.CreateTList());
    copy.Reverse();
    EXPECT_FALSE(copy.CompareList(&list));
    EXPECT_FALSE(copy.CompareList(nullptr));
    // Assigning a list to itself must not empty it before copying.
    copy.AssignList(&copy);
    EXPECT_EQ(copy.Count(), 2);

    list.DeleteAll();
    EXPECT_EQ(list.Count(), 0);
    // DeleteAll gives back the storage as well, so List returns nil.
    EXPECT_EQ(list.Capacity(), 0);
    EXPECT_EQ(list.List(), nullptr);
}

TEST(ObjList, OnCompareSortDrivesTheBaseComparison)
{
    std::vector<Rec> pool{{3, 0}, {1, 1}, {2, 2}};
    TbuObjList list;
    for (Rec &r : pool)
        list.Add(&r);
    int seenPreset = -1;
    // The handler has to be in place before SetAutoSort, which sorts at once. result arrives
    // preset to 0, so a handler that leaves it alone reports equality.
    list.SetOnCompareSort([&](void *a, void *b, int &result) {
        seenPreset = result;
        result = static_cast<Rec *>(a)->Key - static_cast<Rec *>(b)->Key;
    });
    list.SetAutoSort(TbuAutoSortMode::asAscending);
    EXPECT_EQ(seenPreset, 0);
    EXPECT_EQ(static_cast<Rec *>(list.Get(0))->Key, 1);
    EXPECT_EQ(static_cast<Rec *>(list.Get(2))->Key, 3);
    // Without a handler every item compares equal.
    TbuObjList plain;
    EXPECT_EQ(plain.CompareItems(&pool[0], &pool[1]), 0);
}

namespace {

// Counts destructions in a variable of the test. The counter is held by reference and must outlive
// each object.
struct Tracked
{
    explicit Tracked(int &counter) : Counter(counter) {}
    ~Tracked() { ++Counter; }
    int &Counter;
};

} // namespace

TEST(ObjList, OwnershipOfItems)
{
    int freed = 0;
    {
        TbuObjListOf<Tracked> list;
        for (int i = 0; i < 5; ++i)
            list.Add(new Tracked(freed));
        Tracked *kept = list.Get(0);
        // Delete only unlinks the item, so the test owns it from here on and has to delete it
        // itself. FreeAt and Remove unlink and destroy.
        EXPECT_EQ(list.Delete(kept), 0); // no free
        EXPECT_EQ(freed, 0);
        list.FreeAt(0);
        EXPECT_EQ(freed, 1);
        EXPECT_EQ(list.Remove(list.Get(1)), 1);
        EXPECT_EQ(freed, 2);
        // The item is no longer in the list, so Remove returns -1 and does not destroy it;
        // otherwise the delete below would be a second one.
        EXPECT_EQ(list.Remove(kept), -1);
        delete kept;
        EXPECT_EQ(freed, 3);
        list.Add(nullptr); // nil slots are skipped by Clear
    }
    EXPECT_EQ(freed, 5); // the destructor freed the last two

    freed = 0;
    // These pointers own the items and are declared outside the block, so the items outlive the
    // list. With SetFreeObjects(false), neither Clear, FreeAt nor the destructor may touch them.
    std::vector<std::unique_ptr<Tracked>> outside;
    {
        TbuObjListOf<Tracked> list;
        list.SetFreeObjects(false);
        for (int i = 0; i < 3; ++i) {
            outside.push_back(std::make_unique<Tracked>(freed));
            list.Add(outside.back().get());
        }
        list.Clear();
        EXPECT_EQ(list.Count(), 0);
        list.Add(outside[0].get());
        list.FreeAt(0);
    }
    EXPECT_EQ(freed, 0);
    outside.clear();
    EXPECT_EQ(freed, 3);

    freed = 0;
    {
        TbuObjListOf<Tracked> owner;
        owner.Add(new Tracked(freed));
        owner.Add(new Tracked(freed));
        TbuObjListOf<Tracked> other;
        other.Add(new Tracked(freed));
        other.AssignList(&owner); // its own item is freed first
        EXPECT_EQ(freed, 1);
        EXPECT_TRUE(other.CompareList(&owner));
        // AssignList copied the pointers, so both lists would free the same two items. Emptying
        // other without freeing leaves owner to destroy them once, and the total is 1 + 2 = 3.
        other.DeleteAll(); // the items stay with owner
    }
    EXPECT_EQ(freed, 3);
}

// ---- TObjList ----

namespace {

// Items keyed by their ID; every notification is logged.
class TLoggedList : public TRefObjList
{
public:
    using TRefObjList::TRefObjList;
    // Pairs of item and action; the expected logs show 0 for an item that was added and 2 for one
    // that was removed.
    std::vector<std::pair<void *, int>> Log;

    // Packs the ID itself into the pointer value, with no memory behind it. Going through qintptr
    // keeps the sign of negative IDs. A nil item gets the same key as ID 0.
    const void *KeyOf(void *Item) const override
    {
        return Item ? reinterpret_cast<const void *>(static_cast<qintptr>(static_cast<TIDClass *>(Item)->ID)) : nullptr;
    }

protected:
    void Notify(void *Item, TListNotification Action) override { Log.emplace_back(Item, Action); }
};

// Builds a search key in the encoding KeyOf uses; the two must change together.
const void *IdKey(qintptr id)
{
    return reinterpret_cast<const void *>(id);
}

std::vector<qint32> Ids(const TObjList &list)
{
    std::vector<qint32> ids;
    for (int i = 0; i < list.Count(); ++i)
        ids.push_back(static_cast<TIDClass *>(list.Get(i))->ID);
    return ids;
}

} // namespace

TEST(ObjListOld, Notifications)
{
    // These objects are on the stack, so the test relies on the reference list not deleting them
    // in FreeAt, Clear or its destructor.
    TIDClass a(1), b(2), c(3), d(4);
    TLoggedList list(true);
    using Log = std::vector<std::pair<void *, int>>;

    list.Add(&a);
    list.Add(nullptr);
    list.InsertAt(0, &b);
    // The nil item is added without a notification.
    EXPECT_EQ(list.Log, (Log{{&a, 0}, {&b, 0}}));

    list.Log.clear();
    list.Put(0, &b); // the same item: nothing
    list.Put(0, &c);
    list.Put(2, &d); // nil replaced: only the new item is announced
    EXPECT_EQ(list.Log, (Log{{&b, 2}, {&c, 0}, {&d, 0}}));

    list.Log.clear();
    // Moving and packing change positions but not membership, so nothing is logged.
    list.Move(0, 2);
    list.Pack();
    EXPECT_TRUE(list.Log.empty());

    list.Delete(0);
    list.FreeAt(0);
    EXPECT_EQ(list.Log, (Log{{&a, 2}, {&d, 2}}));
    EXPECT_EQ(list.First(), &c);

    list.Log.clear();
    list.Add(&a);
    list.Add(&b);
    list.Log.clear();
    list.Clear();
    // Clear reports once for the whole list, with nil as the item, instead of once for each item.
    EXPECT_EQ(list.Log, (Log{{nullptr, 2}}));
}

TEST(ObjListOld, KeyedSearchAndSortedAdd)
{
    std::vector<TIDClass> items;
    for (qint32 id : {3, 1, 2, 2, 5})
        items.emplace_back(id);
    for (TAutoSortMode mode : {TAutoSortMode::asNone, TAutoSortMode::asAsc, TAutoSortMode::asDesc}) {
        TLoggedList list(true);
        for (TIDClass &i : items)
            list.Add(&i);
        list.SetAutoSort(mode);
        int index = -1;
        EXPECT_TRUE(list.Search(IdKey(2), index));
        EXPECT_EQ(static_cast<TIDClass *>(list.Get(index))->ID, 2);
        if (mode == TAutoSortMode::asAsc) {
            EXPECT_EQ(Ids(list), (std::vector<qint32>{1, 2, 2, 3, 5}));
            EXPECT_EQ(index, 1);
            EXPECT_FALSE(list.Search(IdKey(4), index));
            EXPECT_EQ(index, 4);
        } else if (mode == TAutoSortMode::asDesc) {
            EXPECT_EQ(Ids(list), (std::vector<qint32>{5, 3, 2, 2, 1}));
            // In 5 3 2 2 1 the first 2 is at index 2. The missing 4 belongs between 5 and 3, at
            // index 1, and a search starting at 3 finds the second 2.
            EXPECT_EQ(index, 2);
            EXPECT_FALSE(list.Search(IdKey(4), index));
            EXPECT_EQ(index, 1);
            EXPECT_TRUE(list.SearchEx(IdKey(2), index, 3, 100));
            EXPECT_EQ(index, 3);
        } else {
            EXPECT_EQ(index, 2); // the first match in list order
            EXPECT_FALSE(list.Search(IdKey(9), index));
            EXPECT_EQ(index, 0);
        }
        EXPECT_FALSE(list.SearchEx(IdKey(2), index, 4, 0));
    }

    TLoggedList unique(true);
    unique.SetDuplicates(false);
    unique.SetAutoSort(TAutoSortMode::asAsc);
    for (TIDClass &i : items)
        unique.Add(&i);
    EXPECT_EQ(Ids(unique), (std::vector<qint32>{1, 2, 3, 5}));
    TIDClass another(2);
    EXPECT_EQ(unique.Add(&another), -1);
}

TEST(ObjListOld, ReferenceListOfIntegerIds)
{
    TRefObjList ids(true);
    ids.SetDuplicates(false);
    ids.SetAutoSort(TAutoSortMode::asAsc);
    // The numbers are stored as pointer values and must not be dereferenced; each item serves as
    // its own key. The second 10 is refused, which leaves -5 10 30 40.
    for (qintptr id : {40, 10, 30, 10, -5})
        ids.Add(const_cast<void *>(IdKey(id)));
    EXPECT_EQ(ids.Count(), 4);
    int index;
    EXPECT_TRUE(ids.Search(IdKey(30), index));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(ids.First(), IdKey(-5)); // keys compare as signed values
    ids.Clear();                        // frees nothing: the "items" are numbers
    EXPECT_EQ(ids.Count(), 0);
}

TEST(ObjListOld, OwningListsAndClearOnDestroy)
{
    struct Item : TIDNamedClass
    {
        Item(int &counter, qint32 id, const char *name) : TIDNamedClass(id), Counter(counter) { Name = name; }
        ~Item() override { ++Counter; }
        int &Counter;
    };
    int freed = 0;
    {
        TObjListOf<Item> list(true);
        list.Add(new Item(freed, 7, "seven"));
        list.Add(new Item(freed, 8, "eight"));
        TStringObjects byId, byObject;
        // The flag picks what accompanies each name: the ID with false, the object pointer with
        // true.
        list.SetStrings(byId, false);
        list.SetStrings(byObject, true);
        ASSERT_EQ(byId.size(), 2);
        EXPECT_EQ(byId[1].first, QStringLiteral("eight"));
        EXPECT_EQ(byId[1].second.toInt(), 8);
        EXPECT_EQ(byObject[0].second.value<void *>(), list.First());
        list.FreeAt(0);
        EXPECT_EQ(freed, 1);
    }
    // FreeAt destroyed one item, and the list's destructor the other.
    EXPECT_EQ(freed, 2);

    freed = 0;
    auto keep = std::make_unique<Item>(freed, 1, "kept");
    {
        // With false the destructor leaves the items alone. The reference list below frees nothing
        // even though it is created with true.
        TObjListOf<Item> list(false);
        list.Add(keep.get());
    }
    EXPECT_EQ(freed, 0);
    {
        TRefObjList refs(true);
        refs.Add(keep.get());
        refs.Clear();
        refs.Add(keep.get());
        refs.FreeAt(0);
    }
    EXPECT_EQ(freed, 0);
}

TEST(ObjListOld, SortWithAPlainComparisonAndDescendingOrder)
{
    std::vector<TIDClass> items;
    std::mt19937 rng(2);
    for (int i = 0; i < 300; ++i)
        items.emplace_back(static_cast<qint32>(rng() % 40));
    TLoggedList list(true);
    for (TIDClass &i : items)
        list.Add(&i);
    // Subtracting a from b gives descending order; the IDs are 0 to 39, so it cannot overflow. A
    // one-off Sort leaves the automatic mode at asNone.
    list.Sort([](void *a, void *b) { return static_cast<TIDClass *>(b)->ID - static_cast<TIDClass *>(a)->ID; });
    EXPECT_TRUE(list.CheckSortedDesc());
    EXPECT_EQ(list.AutoSort(), TAutoSortMode::asNone);
    list.SortDef(true);
    EXPECT_TRUE(list.CheckSortedAsc());
    list.SetAutoSort(TAutoSortMode::asDesc);
    EXPECT_TRUE(list.CheckSortedDesc());
    EXPECT_EQ(list.Count(), 300);
}

namespace {

// A stream item: its ID as 32 bits, then its name as a length and Latin-1 bytes.
class TStreamItem : public TIDNamedClass
{
public:
    using TIDNamedClass::TIDNamedClass;
    void SaveToStream(QIODevice *Stream) override
    {
        const QByteArray name = Name.toLatin1();
        // Fixed to little endian, so the saved bytes do not depend on the machine. The length
        // counts Latin-1 bytes, one for each character.
        const qint32 header[2] = {qToLittleEndian(ID), qToLittleEndian(static_cast<qint32>(name.size()))};
        Stream->write(reinterpret_cast<const char *>(header), sizeof header);
        Stream->write(name);
    }
};

class TStreamList : public TObjListOf<TStreamItem>
{
public:
    using TObjListOf::TObjListOf;

protected:
    // Reads back what SaveToStream writes, in the same order. A header cut short raises an
    // exception instead of producing an item from leftover bytes. The new item passes to the list.
    void *LoadItem(QIODevice *Stream) override
    {
        qint32 header[2];
        if (Stream->read(reinterpret_cast<char *>(header), sizeof header) != sizeof header)
            throw Exception(QStringLiteral("short item"));
        auto *item = new TStreamItem(qFromLittleEndian(header[0]));
        item->Name = QString::fromLatin1(Stream->read(qFromLittleEndian(header[1])));
        return item;
    }
};

QByteArray Saved(TObjList &list)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    list.SaveToStream(&buffer);
    return buffer.data();
}

void Load(TObjList &list, const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    // Opened only after setData, because QBuffer ignores setData while it is open.
    buffer.open(QIODevice::ReadOnly);
    list.LoadFromStream(&buffer);
}

} // namespace

TEST(ObjListOld, StreamLayout)
{
    TStreamList empty(true);
    EXPECT_EQ(Saved(empty), QByteArray(4, '\0'));
    TStreamList loaded(true);
    loaded.Add(new TStreamItem(1));
    // Loading replaces the contents: the item added before is gone, and a stream of one zero
    // 32-bit count leaves an empty list.
    Load(loaded, QByteArray(4, '\0'));
    EXPECT_EQ(loaded.Count(), 0);

    TStreamList list(true);
    list.Name = QStringLiteral("not written");
    list.Add(new TStreamItem(258));
    list.Add(new TStreamItem(-1));
    list.Get(0)->Name = QStringLiteral("ab");
    const QByteArray bytes = Saved(list);
    // Count 2, then ID 258 as 02 01 00 00 (2 + 1 * 256), name length 2 and the letters ab, then ID
    // -1 with an empty name. The list's own name is absent.
    EXPECT_EQ(bytes, QByteArray::fromHex("02000000"
                                         "02010000"
                                         "02000000"
                                         "6162"
                                         "ffffffff"
                                         "00000000"));
    Load(loaded, bytes);
    ASSERT_EQ(loaded.Count(), 2);
    EXPECT_EQ(loaded.Get(0)->ID, 258);
    EXPECT_EQ(loaded.Get(0)->Name, QStringLiteral("ab"));
    EXPECT_EQ(loaded.Get(1)->ID, -1);
    // Room is made for exactly the stored count, without the usual growth steps.
    EXPECT_EQ(loaded.Capacity(), 2);

    // Items that are not stream objects leave only the count.
    TObjListOf<Rec> plain(true);
    plain.Add(new Rec{1, 1});
    EXPECT_EQ(Saved(plain), QByteArray::fromHex("01000000"));
}

TEST(ObjListOld, DamagedStreams)
{
    TStreamList list(true);
    // Two bytes are too few for the 32-bit count, so loading fails before an item is read.
    EXPECT_THROW(Load(list, QByteArray::fromHex("0200")), Exception);
    try {
        // Read as a signed little endian number this is -2. The count is used as a capacity first,
        // which is why the message speaks of capacity.
        Load(list, QByteArray::fromHex("feffffff"));
        FAIL();
    } catch (const EListError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("List capacity out of bounds (-2)"));
    }
    // A base list reads nil items: the count alone comes back.
    TRefObjList refs(true);
    // The stream ends after the count, and loading still succeeds because nil items take no bytes
    // from it.
    Load(refs, QByteArray::fromHex("03000000"));
    EXPECT_EQ(refs.Count(), 3);
    EXPECT_EQ(refs.First(), nullptr);
}
