// The grid wrapper at a million records (200,000 in the quick run): binding with a local filter,
// sorting, grouping with totals, and an idle pass of a list frame with many selected rows; each
// against its baseline.
#include "base/text_collation.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "ui/grid_frames.h"
#include "ui/vst_wrapper.h"

#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include <QApplication>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Widgets need a QApplication, so an existing one is taken over and otherwise one is made. It is
// never deleted and lives until the process ends.
QApplication *App()
{
    if (QCoreApplication::instance())
        return qobject_cast<QApplication *>(QCoreApplication::instance());
    // Lets the grids work without a display. Qt reads it while the application object is
    // constructed, so it has to be set before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv for its whole life, so they cannot be locals
    // of this call.
    static int argc = 1;
    static char name[] = "bvx_bench";
    static char *argv[] = {name, nullptr};
    return new QApplication(argc, argv);
}
// Initialised before main runs, hence before a benchmark creates its first widget.
QApplication *const TheApp = App();

// A million clients: id, name (Russian), region (1,000 values), tariff (10), balance, calls.
struct Data
{
    // Must stay the first member: the fields below are created from it, and members are
    // initialised in the order of declaration.
    TbuDataContainer C{nullptr, QStringLiteral("clients")};
    TbuField *Id = C.CreateField("id", fkData, ftuInt64, ffuPrimaryKey);
    TbuField *Name = C.CreateField("name", fkData, ftuString);
    TbuField *Region = C.CreateField("region", fkData, ftuInteger);
    TbuField *Tariff = C.CreateField("tariff", fkData, ftuInteger);
    TbuField *Balance = C.CreateField("balance", fkData, ftuCurrency);
    TbuField *Calls = C.CreateField("calls", fkData, ftuInteger);
    explicit Data(int N)
    {
        static const char *Syl[] = {"ба", "ве", "гу", "до", "жи", "зя", "ки", "ло", "му", "не", "ор", "пы",
                                    "ра", "су", "ть", "фё", "хо", "це", "чу", "ша", "щи", "эм", "юн", "як"};
        // A fixed seed, and a generator whose sequence the standard lays down, give the same
        // records on every run. Adding or moving a draw in the loop changes all the data after it.
        std::mt19937 Rng(7);
        C.SetCapacity(quint32(N));
        C.BeginUpdate();
        for (int i = 0; i < N; ++i) {
            TbuRecord R = C.CreateRecord();
            QString S;
            // Two to five syllables. With a million records many names repeat, so the text sort
            // meets plenty of ties.
            const int Len = 2 + int(Rng() % 4);
            for (int k = 0; k < Len; ++k)
                S += QString::fromUtf8(Syl[Rng() % std::size(Syl)]);
            // Beyond the 32-bit range, so the key really needs its 64-bit type.
            Id->SetAsInt64(R, 10000000000LL + i);
            Name->SetAsString(R, S);
            Region->SetAsInteger(R, int(Rng() % 1000));
            Tariff->SetAsInteger(R, int(Rng() % 10));
            // Raw values from -1000000 to 999999, so about half of the balances are negative.
            Balance->SetAsCurrency(R, Currency::FromRaw(qint64(Rng() % 2000000) - 1000000));
            Calls->SetAsInteger(R, int(Rng() % 500));
            C.AddRecord(R);
        }
        C.EndUpdate();
    }
    // Made at the first call and shared by the benchmarks after it, so none of them may change the
    // records.
    static Data &Million()
    {
        static Data D(bvxbench::Sized(200000, 1000000));
        return D;
    }
};

// The tree is declared before the wrapper that points to it, so the wrapper is destroyed first.
struct Grid
{
    TVirtualStringTree T;
    TswVSTWrapper W{nullptr, &T};
};

// Each iteration binds a fresh grid, since a second binding of the same one could find work
// already done. Making and destroying it are kept out of the time.
void BM_BindWithLocalFilter(benchmark::State &S)
{
    Data &D = Data::Million();
    for (auto _ : S) {
        S.PauseTiming();
        auto G = std::make_unique<Grid>();
        G->W.LocalFilters()->AddItem()->SetAsString("1 balance 2 0");
        G->W.LocalFilters()->SetEnabled(true);
        S.ResumeTiming();
        G->W.SetRecords(D.C.Records());
        benchmark::DoNotOptimize(G->W.VisibleRecordCount());
        S.PauseTiming();
        G.reset();
        S.ResumeTiming();
    }
}
BENCHMARK(BM_BindWithLocalFilter)->Unit(benchmark::kMillisecond)->Iterations(2);

// The least work the filter allows: the same condition checked once per record in a plain loop,
// with no tree. The filter string must stay equal to the one in BM_BindWithLocalFilter.
void BM_BindBaseline_IterateWithFilter(benchmark::State &S)
{
    Data &D = Data::Million();
    TLocalFilters F;
    F.AddItem()->SetAsString("1 balance 2 0");
    F.SetEnabled(true);
    // Ties the filter to the record set once, before CheckRecord is used and outside the time.
    F.Init(D.C.Records());
    for (auto _ : S) {
        qint64 N = 0;
        for (TbuRecord R : *D.C.Records())
            N += F.CheckRecord(R);
        benchmark::DoNotOptimize(N);
    }
}
BENCHMARK(BM_BindBaseline_IterateWithFilter)->Unit(benchmark::kMillisecond)->Iterations(2);

// The index is the benchmarks' argument. BM_SortBaseline_StdSortKeys picks its keys by the same
// index, with 1 meaning the name, so reordering this list means changing its branches and the goal
// at the end.
const char *const SortFields[] = {"calls", "name", "region;tariff;calls"};

// The wrapper's order of the records, against std::stable_sort of the same keys.
void BM_SortWrapper(benchmark::State &S)
{
    Data &D = Data::Million();
    // Opens the wrapper's record pointer to the benchmark. Setting it directly, instead of calling
    // SetRecords, leaves the building of the tree out, so only the ordering is timed.
    struct Probe : TswVSTWrapper
    {
        using TswVSTWrapper::TswVSTWrapper;
        void Bind(TbuRecordSet *R) { FRecords = R; }
    };
    TVirtualStringTree T;
    Probe W(nullptr, &T);
    W.SortList()->SortByFields(SortFields[S.range(0)], TbuAutoSortMode::asAscending);
    W.Bind(D.C.Records());
    W.SortList()->Init(D.C.Records());
    for (auto _ : S)
        benchmark::DoNotOptimize(W.SortedRecords());
    // The pointer was set by hand, so it is taken back by hand before the wrapper is destroyed;
    // the shared records live on.
    W.Bind(nullptr);
    S.SetLabel(SortFields[S.range(0)]);
}
BENCHMARK(BM_SortWrapper)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same order by std::stable_sort of each record's keys, made beforehand: the numbers as they
// are, the name by its collation sort key (case-insensitive, as the field sorts) with the
// collation's tie-break between texts of equal keys.
void BM_SortBaseline_StdSortKeys(benchmark::State &S)
{
    Data &D = Data::Million();
    std::vector<TbuRecord> Recs(D.C.Records()->begin(), D.C.Records()->end());
    const int Which = int(S.range(0));
    // The name needs a text key and a tie-break, the other two cases only numbers, hence two kinds
    // of key.
    if (Which == 1) {
        struct TKeyed
        {
            std::string Key;
            QString Text;
            TbuRecord Rec;
        };
        std::vector<TKeyed> Keys;
        Keys.reserve(Recs.size());
        for (TbuRecord R : Recs) {
            TKeyed K{{}, D.Name->AsString(R), R};
            AppendTextSortKey(K.Text, false, K.Key);
            Keys.push_back(std::move(K));
        }
        // Pointers are sorted, so strings are not moved about. They point into Keys, which must
        // not grow from here on.
        std::vector<const TKeyed *> Order(Keys.size());
        for (auto _ : S) {
            S.PauseTiming();
            // Put back into record order before every pass; otherwise the second would sort what
            // is already sorted.
            for (size_t i = 0; i < Keys.size(); ++i)
                Order[i] = &Keys[i];
            S.ResumeTiming();
            std::stable_sort(Order.begin(), Order.end(), [](const TKeyed *A, const TKeyed *B) {
                // The ready keys decide most pairs by a plain byte comparison; the dearer
                // collation call is made only when they are equal.
                if (const int R = A->Key.compare(B->Key))
                    return R < 0;
                return TieBreakCollated(A->Text, B->Text, false) < 0;
            });
            benchmark::DoNotOptimize(Order.data());
        }
    } else {
        using TKey = std::tuple<qint64, qint64, qint64, TbuRecord>;
        std::vector<TKey> Keys;
        Keys.reserve(Recs.size());
        // Unused places are filled with 0, so one comparison serves both cases: calls 7 gives (7,
        // 0, 0), while region 5, tariff 2, calls 7 gives (5, 2, 7).
        for (TbuRecord R : Recs)
            Keys.emplace_back(Which == 0 ? D.Calls->AsInteger(R) : D.Region->AsInteger(R),
                              Which == 0 ? 0 : D.Tariff->AsInteger(R), Which == 0 ? 0 : D.Calls->AsInteger(R), R);
        for (auto _ : S) {
            S.PauseTiming();
            // A fresh unsorted copy for each pass, made while the clock is stopped.
            std::vector<TKey> V = Keys;
            S.ResumeTiming();
            // The record is left out of the comparison on purpose: records with equal keys must
            // keep their order, as a stable sort promises.
            std::stable_sort(V.begin(), V.end(), [](const TKey &A, const TKey &B) {
                return std::tie(std::get<0>(A), std::get<1>(A), std::get<2>(A))
                       < std::tie(std::get<0>(B), std::get<1>(B), std::get<2>(B));
            });
            benchmark::DoNotOptimize(V.data());
        }
    }
    S.SetLabel(SortFields[S.range(0)]);
}
BENCHMARK(BM_SortBaseline_StdSortKeys)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(2);

// Two levels of groups (1,000 regions, 10 tariffs inside) with five totals, against the sort alone.
void BM_GroupWithTotals(benchmark::State &S)
{
    Data &D = Data::Million();
    for (auto _ : S) {
        S.PauseTiming();
        auto G = std::make_unique<Grid>();
        G->W.GroupList()->GroupByFields("region;tariff", false);
        for (const char *T : {"1 1 balance", "2 1 balance", "3 1 balance", "4 1 balance", "0 1 calls"})
            G->W.AggrList()->AddItem()->SetAsString(T);
        G->W.AggrList()->SetEnabled(true);
        // Grouping and totals are set up beforehand, so the time is that of SetRecords alone,
        // which does the sorting, the groups and the sums in one call.
        S.ResumeTiming();
        G->W.SetRecords(D.C.Records());
        S.PauseTiming();
        G.reset();
        S.ResumeTiming();
    }
}
BENCHMARK(BM_GroupWithTotals)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_GroupBaseline_SortAlone(benchmark::State &S)
{
    Data &D = Data::Million();
    // Same group fields as BM_GroupWithTotals, but only the order of the records is asked for, so
    // the difference between the two is the cost of the groups, totals and tree.
    struct Probe : TswVSTWrapper
    {
        using TswVSTWrapper::TswVSTWrapper;
        void Bind(TbuRecordSet *R) { FRecords = R; }
    };
    TVirtualStringTree T;
    Probe W(nullptr, &T);
    W.GroupList()->GroupByFields("region;tariff", false);
    W.Bind(D.C.Records());
    W.GroupList()->Init(D.C.Records());
    for (auto _ : S)
        benchmark::DoNotOptimize(W.SortedRecords());
    W.Bind(nullptr);
}
BENCHMARK(BM_GroupBaseline_SortAlone)->Unit(benchmark::kMillisecond)->Iterations(2);

// One idle pass of a list frame: every action's update and the status text.
void BM_IdlePass(benchmark::State &S)
{
    // A smaller set of its own, static so that both arguments use the same records.
    static Data D(bvxbench::Sized(50000, 200000));
    // Every verb granted without a session; the rows' own rights are still read.
    struct TFrame : TswDataFrameWrapper
    {
        bool Allow(TAllowVerb) override { return true; }
    } F;
    // Assigned before Init, so that it is in place when the frame is initialised.
    F.OnInit = [](TswDataFrame *X) { static_cast<TswDataFrameVST *>(X)->AllowActions("Default", true); };
    F.SetRecords(D.C.Records());
    F.Init();
    F.Open();
    F.SetMultiSelect(true);
    F.AllowActions({F.acView, F.acEdit, F.acDelete}, true, true);
    // Half of the rows selected, or none.
    const int Selected = S.range(0) ? D.C.Records()->RecordCount() / 2 : 0;
    int k = 0;
    // Selects the first nodes in tree order until half are taken; with Selected at 0 the loop ends
    // at once.
    for (PVirtualNode N = F.vstData->GetFirstNoInit(); N && k < Selected; N = F.vstData->GetNextNoInit(N), ++k)
        F.vstData->SetSelected(N, true);
    // One pass before the clock starts, so that work done only the first time after the selection
    // is not counted.
    F.UpdateActions();
    for (auto _ : S)
        F.UpdateActions();
    S.SetLabel(Selected ? "half selected" : "none selected");
}
// A pass is short, so the run is set by a minimum time and not by a count of iterations.
BENCHMARK(BM_IdlePass)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(bvxbench::Sized(0.05, 0.5));

} // namespace

// The /1 picks the name column out of SortFields in both benchmarks; the wrapper may take up to
// 1.5 times the reference.
BVX_BENCH_GOAL("grid wrapper sort, text column", "BM_SortWrapper/1", "BM_SortBaseline_StdSortKeys/1",
               "std::stable_sort of the names' collation keys made beforehand, ties by the collation's tie-break", 1.5);
