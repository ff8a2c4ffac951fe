// The list under the container engine's record sets: appends, sorted inserts, searches, sorts.
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "base/hash_table.h"
#include "base/obj_list.h"

#include <algorithm>
#include <random>
#include <vector>

namespace {

// The list holds pointers to these rows, and both comparisons read nothing but the key.
struct Row
{
    qint64 Key;
};

// Supplies the two comparisons the list's sorting and searching rest on. They must give the same
// order, or a search would look in the wrong half of a sorted list. The set holds bare pointers
// into a vector, which must outlive it and must not be reallocated meanwhile; each benchmark
// declares the vector first.
class TRowSet : public TbuObjList
{
public:
    TRowSet() { SetDelta(100); }
    int CompareItems(void *Item1, void *Item2) override
    {
        // Compared and not subtracted: the difference of two 64-bit keys need not fit the int that
        // is returned.
        const qint64 a = static_cast<Row *>(Item1)->Key, b = static_cast<Row *>(Item2)->Key;
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    // Key points to a bare qint64, not to a Row; BM_ObjListBinarySearch passes the address of its
    // local key.
    int CompareKey(void *Item, const void *Key) override
    {
        const qint64 a = static_cast<Row *>(Item)->Key, b = *static_cast<const qint64 *>(Key);
        return a < b ? -1 : (a > b ? 1 : 0);
    }
};

std::vector<Row> RandomRows(int n)
{
    // The fixed seed gives each benchmark the same rows for the same n, so the list and
    // std::stable_sort order identical input.
    std::mt19937_64 rng(42);
    std::vector<Row> rows(n);
    // Keys lie in 0 to 4n - 1, for 100,000 rows 0 to 399,999. They may repeat, and equal keys
    // compare as 0.
    for (Row &r : rows)
        r.Key = static_cast<qint64>(rng() % (4 * static_cast<unsigned>(n)));
    return rows;
}

} // namespace

static void BM_ObjListAppend(benchmark::State &state)
{
    std::vector<Row> rows = RandomRows(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A new set per iteration, so growing from empty is part of the time; with no auto sort
        // asked for, this is the cost of plain appending.
        TRowSet set;
        for (Row &r : rows)
            set.Add(&r);
        benchmark::DoNotOptimize(set.List());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Sized takes the quick run's value first and the full run's second.
BENCHMARK(BM_ObjListAppend)->Arg(100000)->MinTime(bvxbench::Sized(0.05, 0.5));

static void BM_ObjListSortedInsert(benchmark::State &state)
{
    std::vector<Row> rows = RandomRows(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TRowSet set;
        // Set while the list is still empty, so the order is kept through each single Add instead
        // of being made once at the end.
        set.SetAutoSort(TbuAutoSortMode::asAscending);
        for (Row &r : rows)
            set.Add(&r);
        benchmark::DoNotOptimize(set.List());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Two sizes show how the cost per item grows with the length of the list.
BENCHMARK(BM_ObjListSortedInsert)->Arg(10000)->Arg(100000)->MinTime(bvxbench::Sized(0.05, 0.5));

// The same items added at once: sorted once and merged in.
static void BM_ObjListSortedAddItems(benchmark::State &state)
{
    std::vector<Row> rows = RandomRows(static_cast<int>(state.range(0)));
    // The pointers are gathered once outside the loop, so only the adding is timed.
    std::vector<void *> items;
    for (Row &r : rows)
        items.push_back(&r);
    for (auto _ : state) {
        TRowSet set;
        set.SetAutoSort(TbuAutoSortMode::asAscending);
        set.AddItems(items.data(), int(items.size()));
        benchmark::DoNotOptimize(set.List());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ObjListSortedAddItems)->Arg(10000)->Arg(100000)->MinTime(bvxbench::Sized(0.05, 0.5));

// The reference of adding many at once: a stable sort of the same pointers by their key, compared
// in line, as a hand-written loader would order them.
static void BM_StdStableSort_ObjListItems(benchmark::State &state)
{
    std::vector<Row> rows = RandomRows(static_cast<int>(state.range(0)));
    std::vector<void *> items;
    for (Row &r : rows)
        items.push_back(&r);
    for (auto _ : state) {
        // std::stable_sort works in place, so each iteration needs a fresh copy; otherwise the
        // second one would sort a sorted array. The copy is part of the time.
        std::vector<void *> sorted(items);
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](void *a, void *b) { return static_cast<Row *>(a)->Key < static_cast<Row *>(b)->Key; });
        benchmark::DoNotOptimize(sorted.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StdStableSort_ObjListItems)->Arg(10000)->Arg(100000)->MinTime(bvxbench::Sized(0.05, 0.5));

static void BM_ObjListSortDef(benchmark::State &state)
{
    std::vector<Row> rows = RandomRows(static_cast<int>(state.range(0)));
    // Filled without auto sort, so it keeps the random order and can be the start of every
    // iteration.
    TRowSet source;
    for (Row &r : rows)
        source.Add(&r);
    for (auto _ : state) {
        TRowSet set;
        // Takes the unsorted pointers over anew before each sort; this assignment is timed along
        // with SortDef.
        set.AssignList(&source);
        set.SortDef(true);
        benchmark::DoNotOptimize(set.List());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ObjListSortDef)->Arg(100000)->MinTime(bvxbench::Sized(0.05, 0.5));

static void BM_ObjListBinarySearch(benchmark::State &state)
{
    std::vector<Row> rows = RandomRows(static_cast<int>(state.range(0)));
    TRowSet set;
    for (Row &r : rows)
        set.Add(&r);
    // Asked for after all rows are in and before the loop, so ordering the list stays out of the
    // search time.
    set.SetAutoSort(TbuAutoSortMode::asAscending);
    std::mt19937_64 rng(7);
    for (auto _ : state) {
        // Drawn from the same range as the rows' keys, so there are hits and misses: 100,000 draws
        // from 400,000 values cover about 22 percent of them. Making the key is timed too.
        const qint64 key = static_cast<qint64>(rng() % (4 * rows.size()));
        int index;
        benchmark::DoNotOptimize(set.Search(&key, index));
    }
}
BENCHMARK(BM_ObjListBinarySearch)->Arg(100000)->MinTime(bvxbench::Sized(0.05, 0.5));

static void BM_HashTableLookup(benchmark::State &state)
{
    TbuHashTable table(97);
    std::vector<QByteArray> names;
    for (int i = 0; i < 80; ++i) {
        names.push_back("attribute_" + QByteArray::number(i));
        table.LookupOrNew(names.back());
    }
    size_t i = 0;
    // Goes round the 80 names in turn, each of which was put in above, so this measures lookups
    // that find their entry.
    for (auto _ : state)
        benchmark::DoNotOptimize(table.Lookup(names[i++ % names.size()]));
}
BENCHMARK(BM_HashTableLookup)->MinTime(bvxbench::Sized(0.05, 0.5));

// The "/100000" is the benchmark's argument; the runs with 10,000 items take no part in this goal.
BVX_BENCH_GOAL("sorted add of 100,000 list items at once", "BM_ObjListSortedAddItems/100000",
               "BM_StdStableSort_ObjListItems/100000", "std::stable_sort of the same item pointers by their key, compared in line",
               2.0);
