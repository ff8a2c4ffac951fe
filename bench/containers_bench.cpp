// The in-memory container engine on a screen-sized worst case: 1,000,000 records of 8 fields
// (ids, integers, money, dates, Russian text); 200,000 in the quick run. Appending, index building on one and two fields
// against std::sort of the same keys, filtering, Locate by key, and memory per record.
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "base/cell_memory.h"
#include "base/text_collation.h"
#include "containers/container_database.h"

#include <QDate>

#include <malloc.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Both shared tables and the timed builds have this many records, and it is the divisor of the
// per-record figures.
const int kRows = bvxbench::Sized(200000, 1000000);

const QString kNames[] = {QStringLiteral("Иванов Иван Иванович"), QStringLiteral("Петрова Мария Сергеевна"),
                          QStringLiteral("ООО «Ромашка»"), QStringLiteral("Сидоров Пётр"),
                          QStringLiteral("Кузнецова Анна Викторовна"), QStringLiteral("ЗАО «Связьинвест»")};

// The field pointers come from the container and are valid only while it lives. Entry i of the two
// key arrays belongs to the record appended i-th, so the plain sorts get the very values the
// indexes are built on.
struct Table
{
    std::unique_ptr<TbuDataContainer> c;
    TbuField *id, *client, *dept, *amount, *balance, *created, *changed, *name;
    std::vector<qint32> clientKeys, deptKeys;
    // The size of the bare values, summed row by row, against which heapBytes, the growth of the
    // heap during the build, is judged.
    size_t rawBytes = 0;
    size_t heapBytes = 0;
};

// The heap, with the text pool counted by the blocks in use rather than by the slabs it took:
// texts freed by an earlier benchmark leave blocks in the pool that this table reuses. Blocks
// the allocator mapped on their own (large slabs, the record list) count too: whether a block is
// mapped depends on what the run freed before.
size_t HeapInUse()
{
    const TTextPoolUsage pool = TextPoolUsage();
    const struct mallinfo2 mi = mallinfo2();
    // The slabs are already part of the allocator's figures, so they are taken out whole and only
    // their used blocks put back. With 500 MB allocated, 100 MB of it slabs and 60 MB of those in
    // use, the result is 460 MB.
    return mi.uordblks + mi.hblkhd - pool.SlabBytes + pool.InUseBytes;
}

std::unique_ptr<Table> Build(int ARows)
{
    auto t = std::make_unique<Table>();
    // Reserved before the first heap reading and never outgrown, so these arrays, which are not
    // part of the container, stay out of heapBytes.
    t->clientKeys.reserve(ARows);
    t->deptKeys.reserve(ARows);
    const size_t before = HeapInUse();
    t->c = std::make_unique<TbuDataContainer>(nullptr, QStringLiteral("bench"));
    TbuDataContainer *c = t->c.get();
    t->id = c->CreateField(QStringLiteral("id"), fkData, ftuInt64, ffuPrimaryKey);
    t->client = c->CreateField(QStringLiteral("client_id"), fkData, ftuInteger);
    t->dept = c->CreateField(QStringLiteral("dept"), fkData, ftuInteger);
    t->amount = c->CreateField(QStringLiteral("amount"), fkData, ftuCurrency);
    t->balance = c->CreateField(QStringLiteral("balance"), fkData, ftuCurrency);
    t->created = c->CreateField(QStringLiteral("created"), fkData, ftuDate);
    t->changed = c->CreateField(QStringLiteral("changed"), fkData, ftuDateTime);
    t->name = c->CreateField(QStringLiteral("name"), fkData, ftuString);
    c->SetCapacity(quint32(ARows));
    // The fixed seed gives the same rows in each run. The order of the draws below is part of
    // this: moving or adding one changes all later values.
    std::mt19937 rng(7);
    // Dates are day numbers counted from 1899-12-30, so 2020-01-01 is 43831. Below, created adds
    // whole days from 0 to 1999, and changed adds another half, which is noon.
    const double base = double(QDate(1899, 12, 30).daysTo(QDate(2020, 1, 1)));
    // Spans the whole fill and is let go only when the function returns, after heapBytes has been
    // taken.
    TbuUpdateGuard bracket(c);
    for (int i = 0; i < ARows; ++i) {
        TbuRecord r = c->CreateRecord(rimNone);
        // Up to 200,000 clients, about five records each in the full run, against 50 departments
        // with about 20,000 records each.
        const qint32 client = qint32(rng() % 200000);
        const qint32 dept = qint32(rng() % 50);
        // Each text is a value of its own, as rows fetched from the database are.
        QString text = kNames[i % 6] + QString::number(i % 1000);
        text.squeeze(); // as exact as a text fetched from the database
        // Ids run from 1 to ARows without gaps; the Locate benchmark relies on this to ask only
        // for keys that exist.
        t->id->SetAsInt64(r, i + 1);
        t->client->SetAsInteger(r, client);
        t->dept->SetAsInteger(r, dept);
        t->amount->SetAsCurrency(r, Currency::FromRaw(qint64(rng() % 10000000)));
        // Raw balances run from -5,000,000 to 4,999,999, so about half are negative, which is the
        // share the condition filter accepts.
        t->balance->SetAsCurrency(r, Currency::FromRaw(qint64(rng() % 10000000) - 5000000));
        t->created->SetAsDateTime(r, base + double(rng() % 2000));
        t->changed->SetAsDateTime(r, base + double(rng() % 2000) + 0.5);
        t->name->SetAsString(r, text);
        c->AddRecord(r);
        t->clientKeys.push_back(client);
        t->deptKeys.push_back(dept);
        // Raw values: 8 + 4 + 4 + 8 + 8 + 8 + 8 bytes and the text's UTF-16 code units.
        t->rawBytes += 48 + size_t(text.size()) * 2;
    }
    t->heapBytes = HeapInUse() - before;
    return t;
}

// Built on the first call and then shared, so a benchmark that changes the container changes it
// for those that run later. The heap figure is taken during the build, so indexes added afterwards
// do not affect it.
Table &Shared()
{
    static std::unique_ptr<Table> t = Build(kRows);
    return *t;
}

} // namespace

// Times the whole of Build, which includes drawing the random values, composing the texts and
// filling the key arrays.
static void BM_ContainerAppend(benchmark::State &state)
{
    for (auto _ : state) {
        std::unique_ptr<Table> t = Build(kRows);
        benchmark::DoNotOptimize(t->c->Records()->RecordCount());
        state.PauseTiming();
        // Freeing the table is kept out of the timing, and is done before the next build so that
        // two full tables never exist at once.
        t.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ContainerAppend)->Unit(benchmark::kMillisecond)->Iterations(3);

// The loop is there only because the library needs one; the results are the counters, computed
// from sizes recorded when the shared table was built.
static void BM_ContainerMemoryPerRecord(benchmark::State &state)
{
    Table &t = Shared();
    for (auto _ : state)
        benchmark::DoNotOptimize(t.c->RecordSize());
    const double n = kRows;
    const double header = RecordHeaderSize;
    state.counters["record_size"] = t.c->RecordSize();
    state.counters["heap_per_record"] = double(t.heapBytes) / n;
    state.counters["raw_per_record"] = double(t.rawBytes) / n;
    // The allowance is half as much again as the raw values plus the record header. With 100 raw
    // bytes and a header of 20 the goal would be 180, and a heap of 171 per record would give
    // heap_over_goal 0.95.
    state.counters["goal_per_record"] = 1.5 * (double(t.rawBytes) / n + header);
    state.counters["heap_over_goal"] = state.counters["heap_per_record"] / state.counters["goal_per_record"];
}
BENCHMARK(BM_ContainerMemoryPerRecord)->Iterations(1);

static void BM_IndexOneField(benchmark::State &state)
{
    Table &t = Shared();
    for (auto _ : state) {
        TbuIndexItem index(t.c.get(), QStringLiteral("client_id"));
        benchmark::DoNotOptimize(index.RecordCount());
        state.PauseTiming();
        // The index is local to the iteration while the container outlives it, so it is taken off
        // the container before it goes out of scope, with the clock stopped.
        t.c->UnRegMaintainedRecordSet(&index);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_IndexOneField)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_IndexTwoFields(benchmark::State &state)
{
    Table &t = Shared();
    for (auto _ : state) {
        // With only 50 departments the first field leaves long runs of equal keys, so client_id
        // decides much of the order. The reference is BM_StdSortTwoKeys.
        TbuIndexItem index(t.c.get(), QStringLiteral("dept;client_id"));
        benchmark::DoNotOptimize(index.RecordCount());
        state.PauseTiming();
        t.c->UnRegMaintainedRecordSet(&index);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_IndexTwoFields)->Unit(benchmark::kMillisecond)->Iterations(3);

// An index on the Russian text field; the reference is BM_StdSortTextKeys.
static void BM_IndexTextField(benchmark::State &state)
{
    Table &t = Shared();
    for (auto _ : state) {
        // Six names and a suffix of i % 1000 repeat together every 3000 rows, so the full run has
        // only 3000 different texts, each about 333 times.
        TbuIndexItem index(t.c.get(), QStringLiteral("name"));
        benchmark::DoNotOptimize(index.RecordCount());
        state.PauseTiming();
        t.c->UnRegMaintainedRecordSet(&index);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_IndexTextField)->Unit(benchmark::kMillisecond)->Iterations(3);

// std::sort of the texts' collation keys, computed beforehand (case-insensitive, as the field).
static void BM_StdSortTextKeys(benchmark::State &state)
{
    Table &t = Shared();
    std::vector<std::string> keys;
    keys.reserve(kRows);
    for (TbuRecord r : *t.c->Records()) {
        // AppendTextSortKey adds to the string it is given, so each record needs a fresh one.
        std::string k;
        AppendTextSortKey(t.name->GetAsString(r), false, k);
        keys.push_back(std::move(k));
    }
    for (auto _ : state) {
        state.PauseTiming();
        // Every iteration sorts a new copy, because a second pass over the same array would get
        // sorted input. The copying is not timed.
        std::vector<std::string> v = keys;
        state.ResumeTiming();
        std::sort(v.begin(), v.end());
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_StdSortTextKeys)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same on texts that are all different (no repeated names to key once): 1,000,000 random
// Russian words of 2-5 syllables, some capitalised, one text field.
struct DistinctTexts
{
    std::unique_ptr<TbuDataContainer> c;
    std::vector<std::string> keys;
};

DistinctTexts &SharedDistinct()
{
    // The lambda runs once, on the first call. Its guard is released on return, when the container
    // is still alive, as returning d moves only the pointer to it.
    static std::unique_ptr<DistinctTexts> t = [] {
        static const char16_t *const syllables[] = {u"ка", u"ли", u"на", u"ро", u"ве", u"ёж", u"ми", u"ша", u"то",
                                                    u"жу", u"ре", u"со", u"ва", u"ни", u"ль", u"ще", u"ю", u"я"};
        auto d = std::make_unique<DistinctTexts>();
        d->c = std::make_unique<TbuDataContainer>(nullptr, QStringLiteral("distinct"));
        TbuField *name = d->c->CreateField(QStringLiteral("name"), fkData, ftuString);
        d->c->SetCapacity(quint32(kRows));
        std::mt19937 rng(4);
        TbuUpdateGuard bracket(d->c.get());
        for (int i = 0; i < kRows; ++i) {
            QString s;
            // Gives 2 to 5 syllables, so the text is never empty and s[0] below exists.
            const int n = 2 + int(rng() % 4);
            for (int k = 0; k < n; ++k)
                s += QString::fromUtf16(syllables[rng() % std::size(syllables)]);
            if (rng() % 2)
                s[0] = s[0].toUpper();
            // Random syllables alone would repeat: 18 of them make only 324 pairs, and a quarter
            // of the rows have just two. The row number makes each text unique, since no syllable
            // contains a digit.
            s += QString::number(i);  // all different
            TbuRecord r = d->c->CreateRecord(rimNone);
            name->SetAsString(r, s);
            d->c->AddRecord(r);
            std::string k;
            // Keys are made from the same text as the record and stored in record order, so the
            // plain sort starts from the same sequence and times no key building.
            AppendTextSortKey(s, false, k);
            d->keys.push_back(std::move(k));
        }
        return d;
    }();
    return *t;
}

static void BM_IndexDistinctTextField(benchmark::State &state)
{
    DistinctTexts &t = SharedDistinct();
    for (auto _ : state) {
        TbuIndexItem index(t.c.get(), QStringLiteral("name"));
        benchmark::DoNotOptimize(index.RecordCount());
        state.PauseTiming();
        t.c->UnRegMaintainedRecordSet(&index);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_IndexDistinctTextField)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_StdSortDistinctTextKeys(benchmark::State &state)
{
    DistinctTexts &t = SharedDistinct();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> v = t.keys;
        state.ResumeTiming();
        std::sort(v.begin(), v.end());
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_StdSortDistinctTextKeys)->Unit(benchmark::kMillisecond)->Iterations(3);

// The reference: std::sort of the same keys in a plain array.
static void BM_StdSortOneKey(benchmark::State &state)
{
    Table &t = Shared();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<qint32> keys = t.clientKeys;
        state.ResumeTiming();
        std::sort(keys.begin(), keys.end());
        benchmark::DoNotOptimize(keys.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_StdSortOneKey)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_StdSortTwoKeys(benchmark::State &state)
{
    Table &t = Shared();
    for (auto _ : state) {
        state.PauseTiming();
        // Pairs compare by first, then by second, which is the order of the index on
        // "dept;client_id": (3, 900) comes before (4, 1).
        std::vector<std::pair<qint32, qint32>> keys(kRows);
        for (int i = 0; i < kRows; ++i)
            keys[i] = {t.deptKeys[i], t.clientKeys[i]};
        state.ResumeTiming();
        std::sort(keys.begin(), keys.end());
        benchmark::DoNotOptimize(keys.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_StdSortTwoKeys)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same keys read from the records: std::sort of record references, as an index holds them.
static void BM_StdSortRecordsOneKey(benchmark::State &state)
{
    Table &t = Shared();
    // The cast relies on client_id having been created as a data field. The offset is in bytes
    // from the start of a record, so a + off is where the comparison reads the value.
    const int off = static_cast<TbuDataField *>(t.client)->Offset();
    for (auto _ : state) {
        state.PauseTiming();
        // Copies the references, not the records, so sorting leaves the container's own order
        // alone. Unlike BM_StdSortOneKey, each comparison has to reach into two records.
        std::vector<TbuRecord> recs(t.c->Records()->begin(), t.c->Records()->end());
        state.ResumeTiming();
        std::sort(recs.begin(), recs.end(), [off](TbuRecord a, TbuRecord b) {
            return TphInteger::GetAsIs(a + off) < TphInteger::GetAsIs(b + off);
        });
        benchmark::DoNotOptimize(recs.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_StdSortRecordsOneKey)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_FilterByValue(benchmark::State &state)
{
    Table &t = Shared();
    for (auto _ : state) {
        // The list must outlive the CreateFilter call, which is handed a pointer into it and a
        // count of 1. One department of 50 matches about 20,000 records of the full run.
        const QVariantList values{7};
        std::unique_ptr<TbuRecordsFilter> f = t.c->CreateFilter(QStringLiteral("dept"), TbuValues(values.constData(), 1));
        benchmark::DoNotOptimize(f->RecordCount());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_FilterByValue)->Unit(benchmark::kMillisecond)->Iterations(5);

static void BM_FilterByCondition(benchmark::State &state)
{
    Table &t = Shared();
    TbuField *balance = t.balance;
    for (auto _ : state) {
        TbuCustomRecordsFilter f(t.c.get(), false);
        // The condition has to be set before FullReindex, which applies it to the records.
        f.SetOnAccept([balance](TbuRecord r, bool &accept) { accept = balance->GetAsCurrency(r).Value < 0; });
        f.FullReindex();
        benchmark::DoNotOptimize(f.RecordCount());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_FilterByCondition)->Unit(benchmark::kMillisecond)->Iterations(5);

static void BM_LocateByKey(benchmark::State &state)
{
    Table &t = Shared();
    // Created once, before the timed loop, so only the lookups are measured. The index stays on
    // the shared container afterwards.
    t.c->CreateIndex(QStringLiteral("id"));
    std::mt19937 rng(3);
    TbuRecord found = nullptr;
    for (auto _ : state) {
        // The remainder runs from 0 to kRows - 1, so adding 1 gives exactly the range of existing
        // ids and every lookup is for a key that is present.
        const QVariant key = qint64(rng() % kRows) + 1;
        benchmark::DoNotOptimize(t.c->Locate(t.id, key, found));
    }
    state.SetItemsProcessed(state.iterations());
}
// A single lookup is very short, so the library chooses the number of iterations to fill a minimum
// time, where the other benchmarks fix it.
BENCHMARK(BM_LocateByKey)->MinTime(bvxbench::Sized(0.05, 0.5));

// Reads the heap_over_goal counter by name, so renaming the counter or the benchmark must be
// repeated here. The factor 1.5 is already inside the counter, which is why the limit is 1.0.
BVX_BENCH_LIMIT("container memory per record, over 1.5 times its raw values and header", "BM_ContainerMemoryPerRecord",
                "heap_over_goal", "heap per record (text pool by its blocks in use) / 1.5 x (raw values + record header)",
                AtMost, 1.0);
