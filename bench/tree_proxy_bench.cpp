// The tree proxy over two record sets: groups in a self tree with items under each group.
// Building every level at once, the top level alone, naming every node for the saved state and
// a rebuild inside the update bracket, at 10 000 groups and 100 000 items.
#include "base/global_config.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "ui/tree_proxy.h"

#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include <QApplication>
#include <QTemporaryDir>

namespace {

QApplication *App()
{
    if (auto *A = qobject_cast<QApplication *>(QCoreApplication::instance()))
        return A;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bvx_bench";
    static char *argv[] = {name, nullptr};
    return new QApplication(argc, argv);
}

struct Catalog
{
    TbuDataContainer G{nullptr, QStringLiteral("groups")};
    TbuField *GId = G.CreateField(QStringLiteral("id"), fkData, ftuInt64, ffuPrimaryKey);
    TbuField *GParent = G.CreateField(QStringLiteral("parent_id"), fkData, ftuInt64);
    TbuField *GName = G.CreateField(QStringLiteral("name"), fkData, ftuString);
    TbuDataContainer I{nullptr, QStringLiteral("items")};
    TbuField *IId = I.CreateField(QStringLiteral("id"), fkData, ftuInt64, ffuPrimaryKey);
    TbuField *IGroup = I.CreateField(QStringLiteral("group_id"), fkData, ftuInt64);
    TbuField *IName = I.CreateField(QStringLiteral("name"), fkData, ftuString);
    TVirtualStringTree Tree;
    std::unique_ptr<TbuTreeProxy> Proxy;

    explicit Catalog(int Groups)
    {
        App();
        // 100 top groups, the rest under them; ten items per group.
        for (int g = 1; g <= Groups; ++g)
            G.AddRecord({qint64(g), g <= 100 ? QVariant() : QVariant(qint64(1 + g % 100)),
                         QStringLiteral("Группа %1").arg(g)});
        qint64 Id = 0;
        for (int g = 1; g <= Groups; ++g)
            for (int k = 0; k < 10; ++k)
                I.AddRecord({++Id, qint64(g), QStringLiteral("Позиция %1").arg(Id)});
        G.CreateIndex(QStringLiteral("parent_id"));
        I.CreateIndex(QStringLiteral("group_id"));
        auto Grp = std::make_unique<TbuContainerNode>(&Tree, G.Records(), "id", "parent_id", "", "", "name", "*");
        Grp->SetChilds(
            std::make_unique<TbuSimpleContainerNode>(&Tree, I.Records(), "id", "group_id", "", "name", "name"));
        Proxy = std::make_unique<TbuTreeProxy>(&Tree, std::move(Grp));
    }
};

void BM_TreeProxy_InitTreeRecursive(benchmark::State &State)
{
    Catalog C(int(State.range(0)));
    for (auto _ : State)
        C.Proxy->InitTree(true);
    State.counters["nodes"] = double(C.Tree.TotalCount());
}
BENCHMARK(BM_TreeProxy_InitTreeRecursive)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(bvxbench::Sized(0.05, 0.5));

void BM_TreeProxy_InitTreeTopLevel(benchmark::State &State)
{
    Catalog C(int(State.range(0)));
    for (auto _ : State)
        C.Proxy->InitTree(false);
    State.counters["nodes"] = double(C.Tree.TotalCount());
}
BENCHMARK(BM_TreeProxy_InitTreeTopLevel)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(bvxbench::Sized(0.05, 0.5));

// Every node's unique name: the saved state names each node by the path of its ids.
void BM_TreeProxy_NameEveryNode(benchmark::State &State)
{
    Catalog C(int(State.range(0)));
    C.Proxy->InitTree(true);
    for (auto _ : State) {
        qint64 Len = 0;
        for (PVirtualNode N = C.Tree.GetFirstNoInit(); N; N = C.Tree.GetNextNoInit(N))
            Len += C.Proxy->GetNodeUniqName(N).size();
        benchmark::DoNotOptimize(Len);
    }
}
BENCHMARK(BM_TreeProxy_NameEveryNode)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(bvxbench::Sized(0.05, 0.5));

// Focus and 1 000 expanded groups kept across a rebuild.
void BM_TreeProxy_UpdateBracket(benchmark::State &State)
{
    Catalog C(int(State.range(0)));
    C.Proxy->InitTree(true);
    int Expanded = 0;
    for (PVirtualNode N = C.Tree.GetFirstNoInit(); N && Expanded < 1000; N = C.Tree.GetNextNoInit(N))
        if (C.Tree.HasChildren(N)) {
            C.Tree.SetExpanded(N, true);
            ++Expanded;
        }
    C.Tree.SetFocusedNode(C.Tree.GetLastNoInit());
    for (auto _ : State) {
        C.Proxy->BeginUpdate();
        C.Proxy->EndUpdate(false);
    }
}
BENCHMARK(BM_TreeProxy_UpdateBracket)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(bvxbench::Sized(0.05, 0.5));

} // namespace
