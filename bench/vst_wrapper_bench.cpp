// The grid wrapper at a million records: binding with a local filter, sorting, grouping with
// totals, and an idle pass of a list frame with many selected rows; each against its baseline.
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "ui/grid_frames.h"
#include "ui/vst_wrapper.h"

#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include <QApplication>

#include <random>

namespace {

QApplication *App()
{
    if (QCoreApplication::instance())
        return qobject_cast<QApplication *>(QCoreApplication::instance());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bvx_bench";
    static char *argv[] = {name, nullptr};
    return new QApplication(argc, argv);
}
QApplication *const TheApp = App();

// A million clients: id, name (Russian), region (1,000 values), tariff (10), balance, calls.
struct Data
{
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
        std::mt19937 Rng(7);
        C.SetCapacity(quint32(N));
        C.BeginUpdate();
        for (int i = 0; i < N; ++i) {
            TbuRecord R = C.CreateRecord();
            QString S;
            const int Len = 2 + int(Rng() % 4);
            for (int k = 0; k < Len; ++k)
                S += QString::fromUtf8(Syl[Rng() % std::size(Syl)]);
            Id->SetAsInt64(R, 10000000000LL + i);
            Name->SetAsString(R, S);
            Region->SetAsInteger(R, int(Rng() % 1000));
            Tariff->SetAsInteger(R, int(Rng() % 10));
            Balance->SetAsCurrency(R, Currency::FromRaw(qint64(Rng() % 2000000) - 1000000));
            Calls->SetAsInteger(R, int(Rng() % 500));
            C.AddRecord(R);
        }
        C.EndUpdate();
    }
    static Data &Million()
    {
        static Data D(1000000);
        return D;
    }
};

struct Grid
{
    TVirtualStringTree T;
    TswVSTWrapper W{nullptr, &T};
};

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

void BM_BindBaseline_IterateWithFilter(benchmark::State &S)
{
    Data &D = Data::Million();
    TLocalFilters F;
    F.AddItem()->SetAsString("1 balance 2 0");
    F.SetEnabled(true);
    F.Init(D.C.Records());
    for (auto _ : S) {
        qint64 N = 0;
        for (TbuRecord R : *D.C.Records())
            N += F.CheckRecord(R);
        benchmark::DoNotOptimize(N);
    }
}
BENCHMARK(BM_BindBaseline_IterateWithFilter)->Unit(benchmark::kMillisecond)->Iterations(2);

const char *const SortFields[] = {"calls", "name", "region;tariff;calls"};

// The wrapper's order of the records, against the record set's own sort over the same keys.
void BM_SortWrapper(benchmark::State &S)
{
    Data &D = Data::Million();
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
    W.Bind(nullptr);
    S.SetLabel(SortFields[S.range(0)]);
}
BENCHMARK(BM_SortWrapper)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_SortBaseline_RecordSetSort(benchmark::State &S)
{
    Data &D = Data::Million();
    for (auto _ : S) {
        S.PauseTiming();
        TbuRecordSet Copy(&D.C, false);
        for (TbuRecord R : *D.C.Records())
            Copy.Add(R);
        S.ResumeTiming();
        Copy.Sort(SortFields[S.range(0)], TbuAutoSortMode::asAscending);
        S.PauseTiming();
        Copy.Clear();
        S.ResumeTiming();
    }
    S.SetLabel(SortFields[S.range(0)]);
}
BENCHMARK(BM_SortBaseline_RecordSetSort)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(2);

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
    static Data D(200000);
    // Every verb granted without a session; the rows' own rights are still read.
    struct TFrame : TswDataFrameWrapper
    {
        bool Allow(TAllowVerb) override { return true; }
    } F;
    F.OnInit = [](TswDataFrame *X) { static_cast<TswDataFrameVST *>(X)->AllowActions("Default", true); };
    F.SetRecords(D.C.Records());
    F.Init();
    F.Open();
    F.SetMultiSelect(true);
    F.AllowActions({F.acView, F.acEdit, F.acDelete}, true, true);
    const int Selected = int(S.range(0));
    int k = 0;
    for (PVirtualNode N = F.vstData->GetFirstNoInit(); N && k < Selected; N = F.vstData->GetNextNoInit(N), ++k)
        F.vstData->SetSelected(N, true);
    F.UpdateActions();
    for (auto _ : S)
        F.UpdateActions();
    S.SetLabel(Selected ? "100000 selected" : "none selected");
}
BENCHMARK(BM_IdlePass)->Arg(0)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace

BVX_BENCH_GOAL("grid wrapper sort, text column", "BM_SortWrapper/1", "BM_SortBaseline_RecordSetSort/1", "", 1.5);
