// Sorting a million cells (a tenth in the quick run) through the value handlers' Compare, side by
// side with std::sort of the same values in a plain vector.
//
//   Plain/<type>     std::sort of std::vector<T> with the type's own order
//   Indirect/<type>  std::sort of pointers to those values (what a record index sorts)
//   Cells/<type>     std::sort of pointers to cells in one record buffer, ordered by the handler's
//                    Compare, called through the handler pointer the way fields call it
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "base/phisical_fields.h"

#include <QCollator>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// A million at the full sizes; the quick run sorts a tenth, enough to be out of the caches.
const int N = bvxbench::Sized(100000, 1000000);

// The seed is fixed, so each run sorts the same values. The conversion keeps all 32 bits, so about
// half of the values are negative and the whole signed range is in play.
std::vector<qint32> Integers()
{
    std::mt19937 rng(1);
    std::vector<qint32> v(N);
    for (qint32 &x : v)
        x = qint32(rng());
    return v;
}

std::vector<double> Floats()
{
    std::mt19937_64 rng(2);
    std::uniform_real_distribution<double> d(-1e6, 1e6);
    std::vector<double> v(N);
    for (double &x : v)
        x = d(rng);
    return v;
}

// A date is a count of days with the time of day as the fraction: 36526.5 is noon on 2000-01-01.
// Drawing whole seconds and dividing by 86400 gives values with real time parts, not just
// midnights.
std::vector<double> Dates()
{
    std::mt19937_64 rng(3);
    // 2000-01-01 .. 2030-01-01, whole seconds
    std::uniform_int_distribution<qint64> seconds(qint64(36526) * 86400, qint64(47484) * 86400);
    std::vector<double> v(N);
    for (double &x : v)
        x = double(seconds(rng)) / 86400.0;
    return v;
}

// Each text has 1 to 3 words of 2 to 5 syllables, and about half of the words start with a
// capital. The small set of syllables makes many texts begin alike, so comparisons often have to
// read past the first letters.
std::vector<QString> RussianTexts()
{
    static const char16_t *const syllables[] = {u"ка", u"ли", u"на", u"ро", u"ве", u"ёж", u"ми", u"ша", u"то",
                                                u"жу", u"ре", u"со", u"ва", u"ни", u"ль", u"ще", u"ю", u"я"};
    std::mt19937 rng(4);
    std::vector<QString> v(N);
    for (QString &s : v) {
        const int words = 1 + int(rng() % 3);
        for (int w = 0; w < words; ++w) {
            if (w)
                s += u' ';
            const int n = 2 + int(rng() % 4);
            QString word;
            for (int i = 0; i < n; ++i)
                word += QString::fromUtf16(syllables[rng() % std::size(syllables)]);
            // A word has at least two syllables and none of them is empty, so word[0] exists.
            if (rng() % 2)
                word[0] = word[0].toUpper();
            s += word;
        }
    }
    return v;
}

// Built on the first call and reused, since making a collator for each comparison would swamp the
// sort being measured. With case ignored, "Ка" and "ка" compare as equal.
QCollator &RussianCollator()
{
    static QCollator collator = [] {
        QCollator c(QLocale(QLocale::Russian, QLocale::Russia));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

// Each pass needs unsorted input, because sorting a vector that is already in order is a different
// job. The copy is therefore made anew for each pass while the clock is stopped.
template <typename T, typename Less>
void SortPlain(benchmark::State &state, const std::vector<T> &source, Less less)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<T> v = source;
        state.ResumeTiming();
        std::sort(v.begin(), v.end(), less);
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * N);
}

// Only the pointers move and the values stay in source, so each comparison pays for two extra
// memory reads. The pointer array is allocated once and put back into source order in each pause.
template <typename T, typename Less>
void SortIndirect(benchmark::State &state, const std::vector<T> &source, Less less)
{
    std::vector<const T *> order(source.size());
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t i = 0; i < source.size(); ++i)
            order[i] = &source[i];
        state.ResumeTiming();
        std::sort(order.begin(), order.end(), [&](const T *a, const T *b) { return less(*a, *b); });
        benchmark::DoNotOptimize(order.data());
    }
    state.SetItemsProcessed(state.iterations() * N);
}

// One record buffer of cells filled by the handler, sorted as a record index sorts.
template <typename Fill>
void SortCells(benchmark::State &state, TbuDataType type, Fill fill)
{
    TPhisicalFieldClass ph = DefaultPhisicalClass(type);
    // Hides from the compiler which handler this is, so that Compare remains a real call through
    // the pointer and is not resolved in advance.
    benchmark::DoNotOptimize(ph);
    const size_t size = ph->GetPValueSize();
    // Cell i starts at size * i. The bytes are zeroed so that a setter's first write finds a
    // defined state and not leftovers. size is a size_t, so the products are not computed in int.
    std::vector<unsigned char> buffer(size * N, 0);
    for (int i = 0; i < N; ++i)
        fill(ph, buffer.data() + size * i, i);
    std::vector<void *> order(N);
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < N; ++i)
            order[i] = buffer.data() + size * i;
        state.ResumeTiming();
        // Compare gives a three-way result. Testing for below zero makes the strict order
        // std::sort requires: two equal cells are not less than each other in either direction.
        std::sort(order.begin(), order.end(), [ph](const void *a, const void *b) { return ph->Compare(a, b) < 0; });
        benchmark::DoNotOptimize(order.data());
    }
    // To the vector the buffer is raw bytes, so freeing it would not end the values inside. Where
    // the handler asks for it, each cell is destroyed once while the buffer still exists. The sort
    // moved only pointers, so walking the buffer by index reaches each cell.
    if (ph->NeedFinalization())
        for (int i = 0; i < N; ++i)
            ph->DestroyValue(buffer.data() + size * i);
    state.SetItemsProcessed(state.iterations() * N);
}

// Made on first use and kept, so the plain, indirect and cell sorts of one type start from the
// same values in the same order. That first use falls before the timed loop, either as an argument
// of the sort function or while the cells are filled.
const std::vector<qint32> &IntegerValues()
{
    static const auto v = Integers();
    return v;
}
const std::vector<double> &FloatValues()
{
    static const auto v = Floats();
    return v;
}
const std::vector<double> &DateValues()
{
    static const auto v = Dates();
    return v;
}
const std::vector<QString> &TextValues()
{
    static const auto v = RussianTexts();
    return v;
}

// Texts that differ only in case are equal here, and std::sort, which is not stable, may leave
// them in either order.
auto lessText = [](const QString &a, const QString &b) { return RussianCollator().compare(a, b) < 0; };

}  // namespace

static void BM_Plain_Integer(benchmark::State &s) { SortPlain(s, IntegerValues(), std::less<>()); }
static void BM_Indirect_Integer(benchmark::State &s) { SortIndirect(s, IntegerValues(), std::less<>()); }
// The cells are written by the handler's own setter, so the buffer has the layout that its Compare
// reads.
static void BM_Cells_Integer(benchmark::State &s)
{
    SortCells(s, ftuInteger, [](TPhisicalFieldClass ph, void *p, int i) { ph->SetAsInteger(p, IntegerValues()[i]); });
}

static void BM_Plain_Float(benchmark::State &s) { SortPlain(s, FloatValues(), std::less<>()); }
static void BM_Indirect_Float(benchmark::State &s) { SortIndirect(s, FloatValues(), std::less<>()); }
static void BM_Cells_Float(benchmark::State &s)
{
    SortCells(s, ftuFloat, [](TPhisicalFieldClass ph, void *p, int i) { ph->SetAsFloat(p, FloatValues()[i]); });
}

// Dates are ordinary doubles here, so std::less puts them in time order without any date
// arithmetic.
static void BM_Plain_Date(benchmark::State &s) { SortPlain(s, DateValues(), std::less<>()); }
static void BM_Indirect_Date(benchmark::State &s) { SortIndirect(s, DateValues(), std::less<>()); }
static void BM_Cells_Date(benchmark::State &s)
{
    SortCells(s, ftuDateTime, [](TPhisicalFieldClass ph, void *p, int i) { ph->SetAsDateTime(p, DateValues()[i]); });
}

static void BM_Plain_RussianText(benchmark::State &s) { SortPlain(s, TextValues(), lessText); }
static void BM_Indirect_RussianText(benchmark::State &s) { SortIndirect(s, TextValues(), lessText); }
static void BM_Cells_RussianText(benchmark::State &s)
{
    SortCells(s, ftuString, [](TPhisicalFieldClass ph, void *p, int i) { ph->SetAsString(p, TextValues()[i]); });
}

// Passes repeat until 0.05 seconds (quick) or 0.5 seconds (full) have been measured; the paused
// refills do not count towards that.
BENCHMARK(BM_Plain_Integer)->Unit(benchmark::kMillisecond)->MinTime(bvxbench::Sized(0.05, 0.5));
BENCHMARK(BM_Indirect_Integer)->Unit(benchmark::kMillisecond)->MinTime(bvxbench::Sized(0.05, 0.5));
BENCHMARK(BM_Cells_Integer)->Unit(benchmark::kMillisecond)->MinTime(bvxbench::Sized(0.05, 0.5));
BENCHMARK(BM_Plain_Float)->Unit(benchmark::kMillisecond)->MinTime(bvxbench::Sized(0.05, 0.5));
BENCHMARK(BM_Indirect_Float)->Unit(benchmark::kMillisecond)->MinTime(bvxbench::Sized(0.05, 0.5));
BENCHMARK(BM_Cells_Float)->Unit(benchmark::kMillisecond)->MinTime(bvxbench::Sized(0.05, 0.5));
BENCHMARK(BM_Plain_Date)->Unit(benchmark::kMillisecond)->MinTime(bvxbench::Sized(0.05, 0.5));
BENCHMARK(BM_Indirect_Date)->Unit(benchmark::kMillisecond)->MinTime(bvxbench::Sized(0.05, 0.5));
BENCHMARK(BM_Cells_Date)->Unit(benchmark::kMillisecond)->MinTime(bvxbench::Sized(0.05, 0.5));
// The texts run a fixed number of passes, one quick or two full, instead of a minimum time, which
// bounds the cost of the collated comparisons.
BENCHMARK(BM_Plain_RussianText)->Unit(benchmark::kMillisecond)->Iterations(bvxbench::Sized(1, 2));
BENCHMARK(BM_Indirect_RussianText)->Unit(benchmark::kMillisecond)->Iterations(bvxbench::Sized(1, 2));
BENCHMARK(BM_Cells_RussianText)->Unit(benchmark::kMillisecond)->Iterations(bvxbench::Sized(1, 2));
