#include "treegrid/tree_demo.h"
#include "treegrid/virtual_string_tree.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QTest>

namespace {

QColor At(const QImage &Img, QPoint P)
{
    return Img.pixelColor(P);
}

bool Dark(const QColor &C)
{
    return C.lightness() < 110;
}

class Demo : public ::testing::Test
{
protected:
    std::unique_ptr<TVirtualStringTree> T{CreateTreeGridDemo()};
    QImage Shot;
    QImage HeaderShot;
    void SetUp() override
    {
        T->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(T.get()));
        T->clearFocus();
        Shot = T->viewport()->grab().toImage();
        HeaderShot = T->HeaderWidget()->grab().toImage();
    }
    // A point inside row R of the viewport, X from the left.
    QPoint InRow(int Row, int X) { return QPoint(X, T->RowTop(quint32(Row)) - T->OffsetY() + T->NodeHeight(T->RowNode(quint32(Row))) / 2); }
};

TEST_F(Demo, TreeGridShot)
{
    // Rendered in every run; written as a picture when one is asked for.
    const QPixmap Picture = T->grab();
    EXPECT_FALSE(Picture.isNull());
    const QByteArray Dir = qgetenv("BROVIX_SHOTS_DIR");
    if (Dir.isEmpty())
        return;
    QDir().mkpath(QString::fromLocal8Bit(Dir));
    ASSERT_TRUE(Picture.save(QDir(QString::fromLocal8Bit(Dir)).filePath(QStringLiteral("treegrid.png"))));
}

TEST_F(Demo, GroupRowsAndBandsHaveTheirColours)
{
    // Rows: group, then its sorted children (Index 0, 1, 2), ...
    ASSERT_EQ(T->GetNodeLevel(T->RowNode(0)), 0);
    int L1 = 0, R1 = 0;
    T->Header().Columns().GetColumnBounds(1, L1, R1);
    const int X = R1 - 6; // near the right end of the contract column, clear of text and grid line
    EXPECT_EQ(At(Shot, InRow(0, X)), QColor(0xff, 0xf4, 0xd6));
    ASSERT_EQ(T->GetNodeLevel(T->RowNode(4)), 0);
    EXPECT_EQ(At(Shot, InRow(6, X)), QColor(0xee, 0xf3, 0xfb)); // second child: banded
    EXPECT_EQ(At(Shot, InRow(7, X)), T->Color());               // third: plain
    EXPECT_EQ(At(Shot, InRow(2, X)), T->Colors().UnfocusedSelectionColor); // the selected row
}

TEST_F(Demo, CheckBoxesShowTheirStates)
{
    // The first group is unchecked, the second mixed, the third checked: their boxes differ.
    auto Box = [&](int Row) {
        PVirtualNode N = T->RowNode(quint32(Row));
        const int Left = T->Margin() + (T->GetNodeLevel(N) + 1) * T->Indent();
        const QPoint C = InRow(Row, Left + 6);
        return Shot.copy(QRect(C - QPoint(6, 6), QSize(13, 13)));
    };
    int Groups[3], g = 0;
    for (quint32 r = 0; r < T->RowCount() && g < 3; ++r)
        if (T->GetNodeLevel(T->RowNode(r)) == 0)
            Groups[g++] = int(r);
    ASSERT_EQ(g, 3);
    EXPECT_EQ(T->CheckState(T->RowNode(quint32(Groups[0]))), csUncheckedNormal);
    EXPECT_EQ(T->CheckState(T->RowNode(quint32(Groups[1]))), csMixedNormal);
    EXPECT_EQ(T->CheckState(T->RowNode(quint32(Groups[2]))), csCheckedNormal); // every child checked
    const QImage Off = Box(Groups[0]), Mixed = Box(Groups[1]), On = Box(Groups[2]);
    EXPECT_NE(Off, On);
    EXPECT_NE(Off, Mixed);
    EXPECT_NE(On, Mixed);
    // A box has a frame darker than the row behind it.
    bool Frame = false;
    for (int x = 0; x < Off.width(); ++x)
        Frame = Frame || Off.pixelColor(x, 6).lightness() < 200;
    EXPECT_TRUE(Frame);
}

TEST_F(Demo, SortGlyphInTheSortedColumn)
{
    ASSERT_EQ(T->Header().SortColumn(), 0);
    int L = 0, R = 0;
    T->Header().Columns().GetColumnBounds(0, L, R);
    auto DarkIn = [&](int From, int To) {
        int N = 0;
        for (int x = From; x < To; ++x)
            for (int y = 2; y < HeaderShot.height() - 2; ++y)
                N += Dark(HeaderShot.pixelColor(x, y));
        return N;
    };
    const int Glyph = DarkIn(R - 16, R - 2);
    EXPECT_GT(Glyph, 5);
    int L1 = 0, R1 = 0;
    T->Header().Columns().GetColumnBounds(1, L1, R1);
    EXPECT_EQ(DarkIn(R1 - 16, R1 - 2), 0); // no glyph in an unsorted column
}

} // namespace
