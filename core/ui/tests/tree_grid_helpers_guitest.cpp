/*
 * Checks the tree helpers that store and restore a column layout, fit the row height to the font,
 * and focus or clear nodes. The fixture gives each test a new three-column tree and a `grid`
 * config section registered as stMemory, so a saved layout can be read key by key, or written by
 * hand before a load. Columns start 50, 51 and 52 wide, which lets a test tell an untouched width
 * from a loaded one. On teardown the tree goes before the config.
 */
#include "ui/tree_grid_helpers.h"

#include "base/global_config.h"
#include "treegrid/virtual_string_tree.h"

#include "private_home.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QScreen>
#include <QTemporaryDir>

namespace {

class TreeHelpers : public ::testing::Test
{
protected:
    QTemporaryDir Home;
    std::unique_ptr<TVirtualStringTree> T;
    TGlobalConfig *Cfg = nullptr;
    void SetUp() override
    {
        bvxtest::UsePrivateHome(Home);
        Cfg = &CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3Test"));
        Cfg->RegisterSection(QStringLiteral("grid"), stMemory, {});
        T = std::make_unique<TVirtualStringTree>();
        for (int i = 0; i < 3; ++i)
            T->Header().Columns().Add().SetWidth(50 + i);
    }
    void TearDown() override
    {
        T.reset();
        FreeGlobalConfig();
    }
    // Lists column indices in position order, so moving column 2 to the front gives "2,0,1".
    QString Order()
    {
        QStringList R;
        for (TColumnIndex c : T->Header().Columns().GetVisibleColumns())
            R << QString::number(c);
        return R.join(',');
    }
    int Ppi() { return qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch()); }
    int WorkWidth() { return QGuiApplication::primaryScreen()->availableGeometry().width(); }
};

TEST_F(TreeHelpers, ColumnsSurviveASaveAndLoad)
{
    T->Header().Columns()[2].SetPosition(0);
    T->Header().Columns()[1].SetWidth(77);
    T->Header().SetSortColumn(1);
    T->Header().SetSortDirection(sdDescending);
    SaveTreeColumns("grid", "list", T.get(), false, true);
    EXPECT_EQ(Cfg->ReadString("grid", "list.order", ""), "2,0,1");
    EXPECT_EQ(Cfg->ReadInteger("grid", "list.count", 0), 3);
    EXPECT_EQ(Cfg->ReadInteger("grid", "list.1", 0), 77);
    EXPECT_EQ(Cfg->ReadInteger("grid", "list.sort_direction", -1), 1);
    auto U = std::make_unique<TVirtualStringTree>();
    for (int i = 0; i < 3; ++i)
        U->Header().Columns().Add();
    // Order() reads T, so the fresh tree takes its place; the old one lives on in U until the test
    // ends.
    std::swap(T, U);
    LoadTreeColumns("grid", "list", T.get(), true);
    EXPECT_EQ(Order(), "2,0,1");
    EXPECT_EQ(T->Header().Columns()[1].Width(), 77);
    EXPECT_EQ(T->Header().SortColumn(), 1);
    EXPECT_EQ(T->Header().SortDirection(), sdDescending);
    EXPECT_EQ(T->FocusedColumn(), 0); // the main column
    // No sort saved: -1 is written, and loading it leaves the header alone.
    T->Header().SetSortColumn(NoColumn);
    SaveTreeColumns("grid", "list", T.get(), true, true);
    // The first save left 1 under this key, so -1 proves that a header without sorting overwrites
    // it.
    EXPECT_EQ(Cfg->ReadInteger("grid", "list.sort_column", 5), -1);
}

TEST_F(TreeHelpers, WidthsFollowTheDensityAndIgnoreHugeOnes)
{
    const int Limit = WorkWidth() * 2 / 3;
    Cfg->WriteInteger("grid", "w.count", 5); // more than the tree has
    // At 96 ppi this stores 64, so the saved width 100 loads as 100 * 96 / 64 = 150.
    Cfg->WriteInteger("grid", "w.ppi", Ppi() * 2 / 3);
    Cfg->WriteInteger("grid", "w.0", 100);
    Cfg->WriteInteger("grid", "w.1", Limit + 10);
    // The limit is compared with the stored number, before scaling. With a limit of 800, 790 is
    // accepted although it grows to 1185 at 96 ppi.
    Cfg->WriteInteger("grid", "w.2", Limit - 10);
    Cfg->WriteString("grid", "w.order", "x,9,0");
    LoadTreeColumns("grid", "w", T.get(), false);
    EXPECT_EQ(T->Header().Columns()[0].Width(), 150); // saved at two thirds of this density
    EXPECT_EQ(T->Header().Columns()[1].Width(), 51);  // not below two thirds of the work area
    const int From = Ppi() * 2 / 3;
    // Adding half the divisor rounds the integer division to the nearest pixel.
    EXPECT_EQ(T->Header().Columns()[2].Width(), ((Limit - 10) * Ppi() + From / 2) / From);
    EXPECT_EQ(Order(), "1,2,0"); // bad tokens skipped, column 0 moved to the third place
    // Nothing for an empty prefix, section or tree.
    LoadTreeColumns("grid", "", T.get(), true);
    LoadTreeColumns("", "w", T.get(), true);
    LoadTreeColumns("grid", "w", nullptr, true);
    SaveTreeColumns("grid", "", T.get(), true, true);
    EXPECT_EQ(Cfg->ReadInteger("grid", "w.count", 0), 5);
}

TEST_F(TreeHelpers, RowHeightFollowsTheFont)
{
    // The pixel values 5, 2 and 18 below are literals, so the test insists on the density they
    // hold for.
    ASSERT_EQ(Ppi(), 96);
    QFont F = T->font();
    F.setPixelSize(20);
    T->setFont(F);
    AdjustTreeRowHeight(T.get());
    const int H = QFontMetrics(F).height() + 5;
    EXPECT_EQ(T->DefaultNodeHeight(), H);
    EXPECT_EQ(T->Indent(), H);
    EXPECT_EQ(T->Header().Height(), H + 2);
    EXPECT_EQ(T->CheckImageKind(), ckXP);
    F.setPixelSize(6);
    T->setFont(F);
    AdjustTreeRowHeight(T.get());
    // A tiny font runs into the minimum of 18, and the header still adds its 2, giving 20.
    EXPECT_EQ(T->DefaultNodeHeight(), 18);
    EXPECT_EQ(T->Header().Height(), 20);
    SetTreeDefaultFont(T.get());
    EXPECT_EQ(T->font(), QApplication::font());
    EXPECT_EQ(T->Header().Font(), QApplication::font());
}

TEST_F(TreeHelpers, FocusTreeNodeSelectsOnlyThatNode)
{
    T->SetSelectionOptions(toMultiSelect);
    // A view this small cannot show row 500 without scrolling.
    T->resize(200, 100);
    T->SetRootNodeCount(1000);
    T->SetSelected(T->GetFirst(), true);
    PVirtualNode N = T->RowNode(500);
    FocusTreeNode(T.get(), N);
    EXPECT_EQ(T->FocusedNode(), N);
    EXPECT_EQ(T->SelectedCount(), 1u);
    EXPECT_TRUE(T->Selected(N));
    // Centred in the view.
    const int Mid = T->OffsetY() + T->viewport()->height() / 2;
    // RowAt counts from the top of the whole tree, hence the scroll offset in Mid.
    EXPECT_EQ(T->RowAt(Mid), 500);
    FocusTreeNode(nullptr, N);
    FocusTreeNode(T.get(), nullptr);
    ClearTreeView(T.get());
    EXPECT_EQ(T->TotalCount(), 0u);
    EXPECT_EQ(T->FocusedNode(), nullptr);
    ClearTreeView(nullptr);
}

} // namespace
