// The tree grid at a million nodes (200,000 in the quick run): making them, painting a screen,
// sorting, expanding, memory; and the same work done by QTreeView over a model, which the grid was
// measured against.
#include "treegrid/virtual_string_tree.h"

#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCollator>
#include <QImage>
#include <QLocale>
#include <QScrollBar>
#include <QTreeView>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

namespace {

// Widgets need the GUI application; it is made before main so that the other benchmarks, which
// make a plain one when none exists, find this one.
QApplication *MakeApp()
{
    // An application that already exists is taken as it is, since Qt allows only one per process.
    // The cast gives null when that one is not a QApplication.
    if (QCoreApplication::instance())
        return qobject_cast<QApplication *>(QCoreApplication::instance());
    // The platform is read while QApplication is being constructed, so the variable has to be set
    // before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv for as long as it lives, so these are static
    // and not locals of the call.
    static int argc = 1;
    static char name[] = "bvx_bench";
    static char *argv[] = {name, nullptr};
    return new QApplication(argc, argv);
}
QApplication *const TheApp = MakeApp();

// One count for the grid, the plain sorts and the QTreeView model, so that their times are for the
// same number of rows.
const quint32 kNodes = bvxbench::Sized(200000u, 1000000u);

// The data block of one tree node. A tree must be given sizeof(Item) by SetNodeDataSize before
// GetNodeData<Item> is used on its nodes.
struct Item
{
    qint64 Key;
    // An index into Texts(), not the string itself, so that the block holds nothing that needs a
    // destructor.
    int Text;
};

// Russian words of random syllables, the same every run.
std::vector<QString> RussianTexts(size_t N)
{
    static const char *Syl[] = {"ба", "ве", "гу", "до", "жи", "зя", "ки", "ло", "му", "не", "ор", "пы",
                                "ра", "су", "ть", "фё", "хо", "це", "чу", "ша", "щи", "эм", "юн", "як"};
    // The seed is fixed, and plain remainders are used because the standard distributions may give
    // different numbers in different libraries.
    std::mt19937 Rng(7);
    std::vector<QString> R(N);
    for (QString &S : R) {
        // From 2 to 5 syllables, that is 4 to 10 letters. Two syllables out of 24 make only 576
        // words, and about a quarter of the texts are that short, so the sorts meet many equal
        // texts.
        const int Len = 2 + int(Rng() % 4);
        for (int i = 0; i < Len; ++i)
            S += QString::fromUtf8(Syl[Rng() % std::size(Syl)]);
        // About a third of the words start with a capital, where ordering by locale and by
        // character code differ. S[0] exists, as a word has at least two syllables.
        if (Rng() % 3 == 0)
            S[0] = S[0].toUpper();
    }
    return R;
}

// A shown grid of four columns, painted into an image of its own. The handlers capture this, so
// the object has to stay where it was constructed.
class Grid
{
public:
    explicit Grid(quint32 Rows)
    {
        T.SetNodeDataSize(sizeof(Item));
        T.resize(800, 600);
        for (int c = 0; c < 4; ++c)
            T.Header().Columns().Add().SetText(QStringLiteral("Column %1").arg(c));
        // Texts of the same length for every row count, so that only the row count differs.
        T.OnGetText = [this](PVirtualNode N, TColumnIndex C, TVSTTextType, QString &S) {
            // Key 42 in column 1 gives "0000042 / 1". Seven digits hold every index below a
            // million.
            S = QStringLiteral("%1 / %2").arg(T.GetNodeData<Item>(N)->Key, 7, 10, QChar(u'0')).arg(C);
        };
        T.OnInitNode = [this](PVirtualNode, PVirtualNode N, TVirtualNodeInitStates &) {
            T.GetNodeData<Item>(N)->Key = N->Index;
        };
        // The nodes are made only after the data size and both handlers are set, so that none is
        // initialised without its Key.
        T.SetRootNodeCount(Rows);
        T.show();
        // The events caused by show() are handled here, outside the timed loops.
        QApplication::processEvents();
    }
    void Paint()
    {
        // render() paints at once, without the event loop, so the whole cost of a screen falls
        // inside the call.
        T.viewport()->render(&Image);
    }
    TVirtualStringTree T;
    QImage Image{800, 600, QImage::Format_ARGB32_Premultiplied};
};

// ---- making and painting

void BM_TreeGrid_MakeRootNodes(benchmark::State &State)
{
    TBaseVirtualTree T;
    T.SetNodeDataSize(sizeof(Item));
    for (auto _ : State) {
        T.SetRootNodeCount(kNodes);
        benchmark::DoNotOptimize(T.RowCount());
        State.PauseTiming();
        // Emptied with the clock stopped: each iteration makes all the nodes from nothing, and
        // freeing them is not counted.
        T.Clear();
        State.ResumeTiming();
    }
    State.SetItemsProcessed(State.iterations() * kNodes);
}
BENCHMARK(BM_TreeGrid_MakeRootNodes)->Unit(benchmark::kMillisecond)->MinTime(bvxbench::Sized(0.05, 0.5));

// A screen in the middle of the list; the goal is the same time for a hundred rows and a million.
void BM_TreeGrid_PaintScreen(benchmark::State &State)
{
    const quint32 Rows = State.range(0) ? kNodes : 100;
    Grid G(Rows);
    G.T.SetTopNode(G.T.RowNode(Rows / 2));
    // A first paint outside the loop, so that work done only once for these rows is not in the
    // measured paints.
    G.Paint();
    for (auto _ : State)
        G.Paint();
}
BENCHMARK(BM_TreeGrid_PaintScreen)->Arg(0)->Arg(1)->ArgName("large")->Unit(benchmark::kMicrosecond)->MinTime(bvxbench::Sized(0.05, 0.5));

void BM_TreeGrid_ScrollAndPaint(benchmark::State &State)
{
    Grid G(kNodes);
    // The same seed as in BM_QTreeView_ScrollAndPaint, so both runs take their jumps from one
    // sequence of random numbers.
    std::mt19937 Rng(3);
    for (auto _ : State) {
        G.T.SetOffsetY(int(Rng() % quint32(G.T.ContentHeight())));
        G.Paint();
    }
}
BENCHMARK(BM_TreeGrid_ScrollAndPaint)->Unit(benchmark::kMicrosecond)->MinTime(bvxbench::Sized(0.05, 0.5));

// Structure bytes per node beyond the owner's block, visible rows laid out.
void BM_TreeGrid_MemoryPerNode(benchmark::State &State)
{
    TBaseVirtualTree T;
    T.SetNodeDataSize(sizeof(Item));
    T.SetRootNodeCount(kNodes);
    // Called for its effect, with the result dropped: it has the rows laid out before the bytes
    // are counted.
    T.RowCount();
    for (auto _ : State)
        benchmark::DoNotOptimize(T.StructureBytes());
    // The result of this run is the counter; the time is only that of asking for the bytes.
    State.counters["bytes_per_node"] = double(T.StructureBytes()) / T.TotalCount();
}
BENCHMARK(BM_TreeGrid_MemoryPerNode)->MinTime(bvxbench::Sized(0.05, 0.5));

// ---- sorting a million nodes

std::vector<qint64> RandomKeys(size_t N, unsigned Seed)
{
    // Keys are from 0 to 999,999,999, and a million of them hold some 500 equal pairs. Both
    // integer sorts count their seeds from 1, so the same iteration of each sorts the same keys.
    std::mt19937_64 Rng(Seed);
    std::vector<qint64> K(N);
    for (qint64 &k : K)
        k = qint64(Rng() % 1000000000);
    return K;
}

void BM_TreeGrid_SortByInteger(benchmark::State &State)
{
    TBaseVirtualTree T;
    T.SetNodeDataSize(sizeof(Item));
    T.SetRootNodeCount(kNodes);
    T.OnGetSortKey = [&](PVirtualNode N, TColumnIndex, TVTSortKey &K) { K.Number = T.GetNodeData<Item>(N)->Key; };
    unsigned Seed = 1;
    for (auto _ : State) {
        State.PauseTiming();
        const auto Keys = RandomKeys(kNodes, Seed++);
        size_t i = 0;
        // The last sort left the nodes in order, so new keys are dealt out along the current list,
        // which makes it random again. There is one key per node, so i stays within Keys.
        for (PVirtualNode N = T.GetFirstNoInit(); N; N = T.GetNextSibling(N))
            T.GetNodeData<Item>(N)->Key = Keys[i++];
        State.ResumeTiming();
        T.Sort(nullptr, 0, sdAscending, false);
    }
}
BENCHMARK(BM_TreeGrid_SortByInteger)->Unit(benchmark::kMillisecond)->MinTime(bvxbench::Sized(0.05, 0.5));

void BM_StdSort_Integers(benchmark::State &State)
{
    unsigned Seed = 1;
    for (auto _ : State) {
        State.PauseTiming();
        // A fresh vector each time, since the one before has been sorted in place.
        auto Keys = RandomKeys(kNodes, Seed++);
        State.ResumeTiming();
        std::sort(Keys.begin(), Keys.end());
        benchmark::DoNotOptimize(Keys.data());
    }
}
BENCHMARK(BM_StdSort_Integers)->Unit(benchmark::kMillisecond)->MinTime(bvxbench::Sized(0.05, 0.5));

// The words are made on the first call and kept to the end of the program, so references to them
// stay valid. Each caller makes its first call outside the timed part.
const std::vector<QString> &Texts()
{
    static const std::vector<QString> T = RussianTexts(kNodes);
    return T;
}

void BM_TreeGrid_SortByRussianText(benchmark::State &State)
{
    // The handler below gives SetText a string and no locale, so the language is set through the
    // default one, to match the collators of the std::sort runs.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const auto &Words = Texts();
    TBaseVirtualTree T;
    T.SetNodeDataSize(sizeof(Item));
    T.SetRootNodeCount(quint32(Words.size()));
    int i = 0;
    for (PVirtualNode N = T.GetFirstNoInit(); N; N = T.GetNextSibling(N))
        T.GetNodeData<Item>(N)->Text = i++;
    T.OnGetSortKey = [&](PVirtualNode N, TColumnIndex, TVTSortKey &K) {
        K.SetText(Words[size_t(T.GetNodeData<Item>(N)->Text)]);
    };
    std::mt19937 Rng(5);
    for (auto _ : State) {
        State.PauseTiming();
        // A fresh order each time: shuffle which word each node shows.
        std::vector<int> Perm(Words.size());
        std::iota(Perm.begin(), Perm.end(), 0);
        // The generator lives outside the loop, so each iteration gets another order. With the
        // same seed and length as in the two std::sort text runs, the nodes show the words in the
        // very order in which those vectors are shuffled.
        std::shuffle(Perm.begin(), Perm.end(), Rng);
        size_t j = 0;
        for (PVirtualNode N = T.GetFirstNoInit(); N; N = T.GetNextSibling(N))
            T.GetNodeData<Item>(N)->Text = Perm[j++];
        State.ResumeTiming();
        // The handler is called for the keys during the sort, so its work is timed here, while the
        // run with precomputed keys has them ready.
        T.Sort(nullptr, 0, sdAscending, false);
    }
    // The default locale belongs to the whole process, so it must not stay Russian for the
    // benchmarks that follow.
    QLocale::setDefault(QLocale::c());
}
BENCHMARK(BM_TreeGrid_SortByRussianText)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same texts with a collator compare per pair.
void BM_StdSort_RussianTextCollatorCompare(benchmark::State &State)
{
    QCollator C{QLocale(QLocale::Russian, QLocale::Russia)};
    std::mt19937 Rng(5);
    for (auto _ : State) {
        State.PauseTiming();
        std::vector<QString> V = Texts();
        std::shuffle(V.begin(), V.end(), Rng);
        State.ResumeTiming();
        // Each comparison collates two whole strings, and a million texts take some 20 million
        // comparisons.
        std::sort(V.begin(), V.end(), [&](const QString &A, const QString &B) { return C.compare(A, B) < 0; });
        benchmark::DoNotOptimize(V.data());
    }
}
BENCHMARK(BM_StdSort_RussianTextCollatorCompare)->Unit(benchmark::kMillisecond)->Iterations(bvxbench::Sized(1, 3));

// The same texts' collation keys made beforehand: only the sort is timed.
void BM_StdSort_RussianTextPrecomputedKeys(benchmark::State &State)
{
    QCollator C{QLocale(QLocale::Russian, QLocale::Russia)};
    std::vector<QCollatorSortKey> Keys;
    // QCollatorSortKey has no default constructor, so the vector is reserved and filled one by one
    // instead of being made at full size.
    Keys.reserve(Texts().size());
    for (const QString &S : Texts())
        Keys.push_back(C.sortKey(S));
    std::mt19937 Rng(5);
    for (auto _ : State) {
        State.PauseTiming();
        std::vector<QCollatorSortKey> V = Keys;
        std::shuffle(V.begin(), V.end(), Rng);
        State.ResumeTiming();
        std::sort(V.begin(), V.end(), [](const QCollatorSortKey &A, const QCollatorSortKey &B) {
            return A.compare(B) < 0;
        });
        benchmark::DoNotOptimize(V.data());
    }
}
BENCHMARK(BM_StdSort_RussianTextPrecomputedKeys)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- expanding N x 1,000 (N top nodes of 1,000 children each): a thousand (200 in the quick run),
// and the 5 of QTreeView's run

void BM_TreeGrid_ExpandAll(benchmark::State &State)
{
    // With 1,000 children under each top node the run ends at 1,001,000 rows (200,200 in the quick
    // run), or at 5,005 for the small one.
    const quint32 Top = State.range(0) ? kNodes / 1000 : 5;
    TBaseVirtualTree T;
    T.SetNodeDataSize(sizeof(Item));
    T.OnInitNode = [](PVirtualNode Parent, PVirtualNode, TVirtualNodeInitStates &S) {
        // Only top nodes, which have no parent, get children. Without this test every child would
        // have 1,000 of its own and FullExpand would find no end.
        if (!Parent)
            S |= ivsHasChildren;
    };
    T.OnInitChildren = [](PVirtualNode, quint32 &Count) { Count = 1000; };
    for (auto _ : State) {
        State.PauseTiming();
        // The children go too, so making them again is part of the timed expansion.
        T.Clear();
        T.SetRootNodeCount(Top);
        State.ResumeTiming();
        T.FullExpand();
        benchmark::DoNotOptimize(T.RowCount());
    }
    State.counters["rows"] = T.RowCount();
}
BENCHMARK(BM_TreeGrid_ExpandAll)->Arg(1)->Arg(0)->ArgName("large")->Unit(benchmark::kMillisecond)->MinTime(bvxbench::Sized(0.05, 0.5));

// ---- the same with QTreeView over a model

// Rows 0..N-1 at the top; with Children, each top row has that many children.
class Model : public QAbstractItemModel
{
public:
    Model(int Rows, int Children) : FRows(Rows), FChildren(Children) {}
    QModelIndex index(int Row, int Column, const QModelIndex &Parent) const override
    {
        // The internal id tells the levels apart: 0 for a top row, the parent's row plus one for a
        // child. The added one keeps children of row 0 from looking like top rows: a child of row
        // 4 carries 5, and parent() turns that back into row 4.
        if (!Parent.isValid())
            return createIndex(Row, Column, quintptr(0));
        return createIndex(Row, Column, quintptr(Parent.row() + 1));
    }
    QModelIndex parent(const QModelIndex &I) const override
    {
        return I.internalId() ? createIndex(int(I.internalId() - 1), 0, quintptr(0)) : QModelIndex();
    }
    int rowCount(const QModelIndex &P) const override
    {
        if (!P.isValid())
            return FRows;
        // Only column 0 of a top row has children, as Qt's views expect, and a child has none, so
        // the tree is two levels deep.
        return P.internalId() == 0 && P.column() == 0 ? FChildren : 0;
    }
    int columnCount(const QModelIndex &) const override { return 4; }
    QVariant data(const QModelIndex &I, int Role) const override
    {
        if (Role != Qt::DisplayRole)
            return QVariant();
        return QStringLiteral("%1 / %2").arg(Order[size_t(I.row())]).arg(I.column());
    }
    void Resort()
    {
        // The two signals must enclose the change: on the second the view lays its rows out again,
        // which is the cost measured here, as a reversal compares nothing.
        emit layoutAboutToBeChanged();
        std::reverse(Order.begin(), Order.end());
        emit layoutChanged();
    }
    // It has kNodes entries whatever FRows is, so data() can index it by the row of either level:
    // below kNodes at the top, below 1,000 among children.
    std::vector<int> Order = std::vector<int>(kNodes);
    int FRows, FChildren;
};

void BM_QTreeView_RelayoutAfterSort(benchmark::State &State)
{
    Model M(int(kNodes), 0);
    QTreeView V;
    // The view may then take one row's height for all instead of measuring each.
    V.setUniformRowHeights(true);
    V.setModel(&M);
    V.resize(800, 600);
    V.show();
    QApplication::processEvents();
    QImage Img(800, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : State) {
        M.Resort();
        V.viewport()->render(&Img);
    }
}
BENCHMARK(BM_QTreeView_RelayoutAfterSort)->Unit(benchmark::kMillisecond)->MinTime(bvxbench::Sized(0.05, 0.5));

void BM_TreeGrid_RelayoutAfterSort(benchmark::State &State)
{
    Grid G(kNodes);
    // Indexes 0, 1, 2, 3 give keys 0, -1, -2, -3, so ascending order puts the last node first. The
    // cast comes before the minus, so that an unsigned index cannot wrap round.
    G.T.OnGetSortKey = [&](PVirtualNode N, TColumnIndex, TVTSortKey &K) { K.Number = -qint64(N->Index); };
    for (auto _ : State) {
        G.T.Sort(nullptr, 0, sdAscending, false); // reverses the list, like the model above
        G.Paint();
    }
}
BENCHMARK(BM_TreeGrid_RelayoutAfterSort)->Unit(benchmark::kMillisecond)->MinTime(bvxbench::Sized(0.05, 0.5));

// QTreeView lays out every expanded row again on each expansion: a million rows took more than
// 23 minutes, so it expands 5 x 1,000, beside the grid's run of the same size.
void BM_QTreeView_ExpandAll(benchmark::State &State)
{
    Model M(int(State.range(0)), 1000);
    QTreeView V;
    V.setUniformRowHeights(true);
    V.setModel(&M);
    V.resize(800, 600);
    V.show();
    QApplication::processEvents();
    QImage Img(800, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : State) {
        // The collapse and the paint are timed here, whereas BM_TreeGrid_ExpandAll clears its tree
        // off the clock and does not paint; keep this in mind when comparing the two.
        V.collapseAll();
        V.expandAll();
        V.viewport()->render(&Img);
    }
}
BENCHMARK(BM_QTreeView_ExpandAll)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_QTreeView_ScrollAndPaint(benchmark::State &State)
{
    Model M(int(kNodes), 0);
    QTreeView V;
    V.setUniformRowHeights(true);
    V.setModel(&M);
    V.resize(800, 600);
    V.show();
    // The layout done here sets the range of the scroll bar, which the loop reads.
    QApplication::processEvents();
    QImage Img(800, 600, QImage::Format_ARGB32_Premultiplied);
    std::mt19937 Rng(3);
    for (auto _ : State) {
        // The added one makes the last position reachable and keeps the divisor above zero when
        // there is nothing to scroll.
        V.verticalScrollBar()->setValue(int(Rng() % quint32(V.verticalScrollBar()->maximum() + 1)));
        V.viewport()->render(&Img);
    }
}
BENCHMARK(BM_QTreeView_ScrollAndPaint)->Unit(benchmark::kMicrosecond)->MinTime(bvxbench::Sized(0.05, 0.5));

} // namespace

// The benchmarks are named by strings, which the compiler does not check against the functions, so
// a renamed function has to be renamed here as well.
BVX_BENCH_GOAL("tree grid sort, integer key", "BM_TreeGrid_SortByInteger", "BM_StdSort_Integers",
               "std::sort of the same random keys in a plain vector", 2.0);
BVX_BENCH_GOAL("tree grid sort, Russian text", "BM_TreeGrid_SortByRussianText", "BM_StdSort_RussianTextPrecomputedKeys",
               "std::sort of the same texts' QCollator sort keys (Russian locale), made beforehand", 2.0);
