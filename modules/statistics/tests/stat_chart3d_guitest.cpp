// The chart with depth: blocks stand in proportion to their values with their backs up and to
// the right, the pie's slices share the circle by value and its rim lies under the disc, and
// what is painted is the projection (the side of a block darker than its front).
#include "statistics/stat_chart.h"
#include "statistics/stat_chart3d.h"

#include "shots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QTemporaryDir>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPointer>
#include <QTest>
#include <QToolButton>

namespace {

QList<TChartPoint> Pts(std::initializer_list<double> AValues)
{
    QList<TChartPoint> out;
    int i = 0;
    for (double v : AValues)
        out << TChartPoint{QStringLiteral("G%1").arg(++i), v};
    return out;
}

QImage Paint(TChart3DView &V)
{
    V.resize(600, 400);
    QImage img(V.size(), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    V.render(&img);
    return img;
}

} // namespace

TEST(Chart3D, BlocksStandByValueWithTheirDepthUpAndToTheRight)
{
    TChart3DView v;
    v.resize(600, 400);
    struct Case
    {
        int Kind;
        bool Horizontal;
    };
    for (const Case c : {Case{TframeGraph::gkBar, false}, Case{TframeGraph::gkHorizontalBar, true}}) {
        SCOPED_TRACE(c.Kind);
        v.SetChart(Pts({1, 2, 4}), c.Kind, QStringLiteral("t"), true, true, false);
        const TChart3DLayout l = v.Layout();
        ASSERT_EQ(l.Faces.size(), 3);
        EXPECT_GT(l.Depth.x(), 0);
        EXPECT_LT(l.Depth.y(), 0);
        const auto len = [&](int I) { return c.Horizontal ? l.Faces[I].width() : l.Faces[I].height(); };
        EXPECT_NEAR(len(1), 2 * len(0), 0.01);
        EXPECT_NEAR(len(2), 4 * len(0), 0.01);
        // Every block and its back stay inside the picture, the largest below the axis' top.
        for (const QRectF &f : l.Faces) {
            EXPECT_TRUE(l.Plot.adjusted(-0.01, -0.01, 0.01, 0.01).contains(f));
            EXPECT_TRUE(QRectF(v.rect()).contains(f.translated(l.Depth)));
        }
    }
    // The value axis ends on round steps that hold the largest value.
    struct Axis
    {
        double Max, Step, Top;
    };
    for (const Axis a : {Axis{4, 1, 4}, Axis{7, 2, 8}, Axis{0.3, 0.1, 0.3}, Axis{1234, 500, 1500}, Axis{0, 0.2, 1}}) {
        v.SetChart(Pts({a.Max / 2, a.Max}), TframeGraph::gkBar, QStringLiteral("t"), false, false, false);
        const TChart3DLayout l = v.Layout();
        EXPECT_NEAR(l.Step, a.Step, 1e-9) << a.Max;
        EXPECT_NEAR(l.Top, a.Top, 1e-9) << a.Max;
        EXPECT_DOUBLE_EQ(l.Bottom, 0);
    }
    // A negative value hangs below the zero line.
    v.SetChart(Pts({-1, 1}), TframeGraph::gkBar, QStringLiteral("t"), false, false, false);
    const TChart3DLayout n = v.Layout();
    EXPECT_NEAR(n.Faces[0].top(), n.Faces[1].bottom(), 0.01);
    EXPECT_NEAR(n.Faces[0].height(), n.Faces[1].height(), 0.01);
}

TEST(Chart3D, PieSlicesShareTheCircleByValueOverATiltedDiscWithItsRim)
{
    TChart3DView v;
    v.resize(600, 400);
    v.SetChart(Pts({3, 1, 0}), TframeGraph::gkPie, QStringLiteral("t"), true, true, true);
    const TChart3DLayout l = v.Layout();
    ASSERT_EQ(l.Slices.size(), 3);
    EXPECT_DOUBLE_EQ(l.Slices[0].first, 90);
    EXPECT_DOUBLE_EQ(l.Slices[0].second, -270);
    EXPECT_DOUBLE_EQ(l.Slices[1].first, -180);
    EXPECT_DOUBLE_EQ(l.Slices[1].second, -90);
    EXPECT_DOUBLE_EQ(l.Slices[2].second, 0);
    EXPECT_LT(l.Disc.height(), l.Disc.width() * 0.7);
    EXPECT_GT(l.Rim, 0);
    EXPECT_LE(l.Disc.bottom() + l.Rim, v.height());
    // Nothing to share: no slice spans anything, and painting draws no division by zero.
    v.SetChart(Pts({0, 0}), TframeGraph::gkPie, QStringLiteral("t"), true, true, true);
    for (const auto &s : v.Layout().Slices)
        EXPECT_DOUBLE_EQ(s.second, 0);
    Paint(v);
}

TEST(Chart3D, ThePaintedBlockHasADarkerSideAndALighterTopThanItsFront)
{
    TChart3DView v;
    v.SetChart(Pts({5}), TframeGraph::gkBar, QStringLiteral("t"), false, false, false);
    const QImage img = Paint(v);
    const TChart3DLayout l = v.Layout();
    const QRectF f = l.Faces[0];
    const QColor front = img.pixelColor(f.center().toPoint());
    // Inside the side face: just right of the front, half the depth up from the middle.
    const QColor side = img.pixelColor((QPointF(f.right(), f.center().y()) + l.Depth / 2).toPoint());
    const QColor top = img.pixelColor((QPointF(f.center().x(), f.top()) + l.Depth / 2).toPoint());
    EXPECT_EQ(front, TChart3DView::PointColor(0, TframeGraph::gkBar));
    EXPECT_LT(side.lightness(), front.lightness());
    EXPECT_GT(top.lightness(), front.lightness());
    // The pie's rim, just under the disc's front, is the darker shade of the slice there.
    v.SetChart(Pts({1}), TframeGraph::gkPie, QStringLiteral("t"), false, false, false);
    const QImage pie = Paint(v);
    const TChart3DLayout p = v.Layout();
    // Below the centre: the slice's edge runs up from it.
    const QColor disc = pie.pixelColor((p.Disc.center() + QPointF(0, p.Disc.height() / 4)).toPoint());
    const QColor rim = pie.pixelColor(QPointF(p.Disc.center().x(), p.Disc.bottom() + p.Rim / 2).toPoint());
    EXPECT_EQ(disc, TChart3DView::PointColor(0, TframeGraph::gkPie));
    EXPECT_LT(rim.lightness(), disc.lightness());
    EXPECT_GT(rim.alpha(), 0);
}

// Grouped over time the sheet draws one series per group, with depth as "view3d" (on by default)
// asks and in the flat chart beneath; the legend "По значению" gives each its total and "По
// последнему значению" its last day's value, in both.
TEST(ChartSheet, GroupsOverTimeAreSeriesAndTheLegendShowsTotalsOrLastValues)
{
    TStatTable t;
    t.Columns = {{"zone", "Зона", TStatKind::Text}, {"call_dt", "Дата", TStatKind::DateTime},
                 {"cost", "Стоимость", TStatKind::Decimal}};
    t.Rows = {{"A", "2026-10-01 10:00:00", "1.50"}, {"B", "2026-10-02 09:00:00", "4.00"}, {"A", "2026-10-02 11:00:00", "2.25"}};
    TframeGraph g;
    g.resize(700, 400);
    g.SetTable(&t);
    g.cbField->setCurrentIndex(g.cbField->findData(QStringLiteral("zone")));
    g.cbMeasure->setCurrentIndex(g.cbMeasure->findData(QStringLiteral("cost")));
    g.cbTimeField->setCurrentIndex(g.cbTimeField->findData(QStringLiteral("call_dt")));
    g.cbKind->setCurrentIndex(g.cbKind->findData(int(TframeGraph::gkLine)));
    g.btnLegend->setChecked(true);
    const auto labels = [&] {
        QStringList out;
        for (QLegendMarker *m : g.View()->chart()->legend()->markers())
            out << m->label();
        out.sort();
        return out;
    };
    g.cbLegend->setCurrentIndex(g.cbLegend->findData(int(TframeGraph::lsValues)));
    g.Rebuild();
    ASSERT_EQ(g.View()->chart()->series().size(), 2);
    EXPECT_TRUE(g.View3D()->isVisibleTo(&g));
    EXPECT_EQ(g.View3D()->SeriesCount(), 2);
    EXPECT_EQ(labels(), QStringList({QStringLiteral("A: 3.75"), QStringLiteral("B: 4.00")}));
    QStringList entries = g.LegendEntries(g.ShownSpan().Series);
    entries.sort();
    EXPECT_EQ(entries, labels());
    g.cbLegend->setCurrentIndex(g.cbLegend->findData(int(TframeGraph::lsLastValues)));
    g.Rebuild();
    EXPECT_EQ(labels(), QStringList({QStringLiteral("A: 2.25"), QStringLiteral("B: 4.00")}));
    // Delete in the time list: the one series of the groups is back.
    QTest::keyClick(g.cbTimeField, Qt::Key_Delete);
    EXPECT_EQ(g.cbTimeField->currentIndex(), 0);
    EXPECT_EQ(g.View()->chart()->series().size(), 1);
    EXPECT_TRUE(g.ShownSpan().Series.isEmpty());
}

namespace {

// Two zones over three days: A in front, B in the row behind it.
TStatTable TwoZonesOverThreeDays()
{
    TStatTable t;
    t.Columns = {{"zone", "Зона", TStatKind::Text}, {"call_dt", "Дата", TStatKind::DateTime},
                 {"cost", "Стоимость", TStatKind::Decimal}};
    t.Rows = {{"A", "2026-10-01 10:00:00", "3.00"}, {"B", "2026-10-01 11:00:00", "1.00"},
              {"B", "2026-10-02 09:00:00", "4.50"}, {"A", "2026-10-03 11:00:00", "2.00"},
              {"B", "2026-10-03 12:00:00", "2.00"}};
    return t;
}

// The sheet over the table: the cost by zone, spread over time, with the legend.
void CostByZoneOverTime(TframeGraph &G, const TStatTable &T)
{
    G.SetTable(&T);
    G.cbField->setCurrentIndex(G.cbField->findData(QStringLiteral("zone")));
    G.cbMeasure->setCurrentIndex(G.cbMeasure->findData(QStringLiteral("cost")));
    G.cbTimeField->setCurrentIndex(G.cbTimeField->findData(QStringLiteral("call_dt")));
    G.btnLegend->setChecked(true);
}

int CountColour(const QImage &AImage, const QColor &AColour)
{
    int n = 0;
    for (int y = 0; y < AImage.height(); ++y)
        for (int x = 0; x < AImage.width(); ++x)
            n += AImage.pixelColor(x, y) == AColour;
    return n;
}

} // namespace

// Several series stand in rows one behind the other, each in its own colour: the front row's
// blocks and the back row's where the front one has nothing are painted in their series' colour,
// and a block of the back row is the front row's moved one row deeper.
TEST(Chart3D, SeriesStandInRowsOfTheirOwnColours)
{
    TChart3DView v;
    const QStringList days{"01.10.2026", "02.10.2026", "03.10.2026"};
    const QList<TChartTimeSeries> series{{"A", {3, 0, 2}}, {"B", {1, 4.5, 2}}};
    for (const int kind : {int(TframeGraph::gkBar), int(TframeGraph::gkHorizontalBar)}) {
        SCOPED_TRACE(kind);
        v.SetSeries(days, series, kind, QStringLiteral("t"), false, false, {"A", "B"});
        const QImage img = Paint(v);
        const TChart3DLayout l = v.Layout();
        ASSERT_EQ(l.SeriesFaces.size(), 2);
        EXPECT_NEAR(l.Depth.x(), 2 * l.Row.x(), 1e-9);
        EXPECT_LT(l.Block.x(), l.Row.x());
        // Equal values: the same block one row back.
        const QRectF front = l.SeriesFaces[0][2], back = l.SeriesFaces[1][2];
        EXPECT_NEAR(back.left(), front.left() + l.Row.x(), 0.01);
        EXPECT_NEAR(back.top(), front.top() + l.Row.y(), 0.01);
        EXPECT_EQ(img.pixelColor(front.center().toPoint()), TChart3DView::SeriesColor(0));
        EXPECT_EQ(img.pixelColor(l.SeriesFaces[1][1].center().toPoint()), TChart3DView::SeriesColor(1));
        EXPECT_NE(TChart3DView::SeriesColor(0), TChart3DView::SeriesColor(1));
        // The back row and its depth stay inside the picture.
        for (const QRectF &f : l.SeriesFaces[1])
            EXPECT_TRUE(QRectF(v.rect()).contains(f.translated(l.Block))) << f.x() << "," << f.y();
    }
    // Lines: one ribbon per series, the back one in its own (lighter) colour.
    v.SetSeries(days, {{"A", {1, 1, 1}}, {"B", {4, 4, 4}}}, TframeGraph::gkLine, QStringLiteral("t"), false, false, {});
    const QImage lines = Paint(v);
    const TChart3DLayout l = v.Layout();
    for (int k = 0; k < 2; ++k) {
        const QPointF mid = (l.SeriesPoints[k][0] + l.SeriesPoints[k][1]) / 2 + l.Block / 2;
        EXPECT_EQ(lines.pixelColor(mid.toPoint()).rgb(), TChart3DView::SeriesColor(k).lighter(135).rgb()) << k;
    }
}

// The page that is printed or written to a PDF is the picture of the sheet: both series' colours
// are on it, and the PDF is written.
TEST(ChartSheet, ThePrintedPageAndThePdfCarryEverySeries)
{
    const TStatTable t = TwoZonesOverThreeDays();
    TframeGraph g;
    g.resize(900, 500);
    CostByZoneOverTime(g, t);
    g.Rebuild();
    ASSERT_EQ(g.View3D()->SeriesCount(), 2);
    QImage page(1754, 1240, QImage::Format_ARGB32);
    page.fill(Qt::white);
    {
        QPainter p(&page);
        g.PaintPage(p, QRectF(40, 40, 1674, 1160));
    }
    EXPECT_GT(CountColour(page, TChart3DView::SeriesColor(0)), 500);
    EXPECT_GT(CountColour(page, TChart3DView::SeriesColor(1)), 500);
    // Nothing is drawn outside the page's frame.
    EXPECT_EQ(page.pixelColor(20, 20), QColor(Qt::white));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("chart.pdf"));
    ASSERT_TRUE(g.WritePdf(file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5) == "%PDF-");
    QString error;
    EXPECT_FALSE(g.WritePdf(dir.filePath(QStringLiteral("no/such/folder/chart.pdf")), &error));
    EXPECT_FALSE(error.isEmpty());
    // The flat chart, when it is the one shown, is what the page carries.
    g.show();
    g.View3D()->hide();
    g.View()->show();
    QApplication::processEvents();
    page.fill(Qt::white);
    {
        QPainter p(&page);
        g.PaintPage(p, QRectF(40, 40, 1674, 1160));
    }
    EXPECT_LT(CountColour(page, QColor(Qt::white)), page.width() * page.height() * 97 / 100);
    EXPECT_EQ(CountColour(page, TChart3DView::SeriesColor(1)), 0);
    // The preview paints the same page.
    QPrintPreviewDialog *preview = g.ShowPrintPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isVisible());
    preview->close();
}

// The sheet grouped over time with depth, as the user sees it.
TEST(ChartSheet, TwoSeriesWithDepthShot)
{
    const TStatTable t = TwoZonesOverThreeDays();
    TframeGraph g;
    g.resize(1000, 560);
    CostByZoneOverTime(g, t);
    g.show();
    g.Rebuild();
    QApplication::processEvents();
    ASSERT_TRUE(g.View3D()->isVisible());
    bvxtest::SaveShot(&g, QStringLiteral("chart3d_two_series"));
    // The page it prints, beside the picture.
    if (const QByteArray dir = qgetenv("BROVIX_SHOTS_DIR"); !dir.isEmpty()) {
        EXPECT_TRUE(g.WritePdf(QString::fromLocal8Bit(dir) + QStringLiteral("/chart3d_two_series.pdf")));
    }
    g.cbKind->setCurrentIndex(g.cbKind->findData(int(TframeGraph::gkArea)));
    g.Rebuild();
    QApplication::processEvents();
    EXPECT_EQ(g.View3D()->SeriesCount(), 2);
    bvxtest::SaveShot(&g, QStringLiteral("chart3d_two_series_area"));
    g.cbKind->setCurrentIndex(g.cbKind->findData(int(TframeGraph::gkHorizontalBar)));
    g.Rebuild();
    QApplication::processEvents();
    bvxtest::SaveShot(&g, QStringLiteral("chart3d_two_series_horizontal"));
}

// A grouped result stands for its calls: the chart sums the calls of each group, and the ids of
// the result are not offered as values to sum.
TEST(ChartSheet, AGroupedResultIsChartedByTheCallsOfItsGroups)
{
    TStatTable t;
    t.Columns = {{"zone", "Зона", TStatKind::Text}, {"service_id", "Услуга", TStatKind::Integer},
                 {"calls_count", "Кол-во звонков", TStatKind::Integer}};
    t.Rows = {{"A", qint64(51), qint64(3)}, {"B", qint64(52), qint64(1)}, {"A", qint64(53), qint64(2)}};
    TframeGraph g;
    g.SetTable(&t);
    EXPECT_LT(g.cbMeasure->findData(QStringLiteral("service_id")), 0);
    g.cbField->setCurrentIndex(g.cbField->findData(QStringLiteral("zone")));
    g.cbMeasure->setCurrentIndex(g.cbMeasure->findData(QStringLiteral("calls_count")));
    g.Rebuild();
    ASSERT_EQ(g.Shown().size(), 2);
    EXPECT_EQ(g.Shown()[0].Caption, QStringLiteral("A"));
    EXPECT_DOUBLE_EQ(g.Shown()[0].Value, 5.0);
    EXPECT_DOUBLE_EQ(g.Shown()[1].Value, 1.0);
}

// An area series does not own the line of its edge: when a rebuild replaces the chart, the old
// chart's lines go with it, on both roads (spread over time and by group alone).
TEST(ChartSheet, ARebuiltAreaChartLeavesNoLineBehind)
{
    const TStatTable t = TwoZonesOverThreeDays();
    for (const bool overTime : {true, false}) {
        SCOPED_TRACE(overTime);
        TframeGraph g;
        CostByZoneOverTime(g, t);
        if (!overTime)
            g.cbTimeField->setCurrentIndex(0);
        g.cbKind->setCurrentIndex(g.cbKind->findData(int(TframeGraph::gkArea)));
        g.Rebuild();
        QList<QPointer<QLineSeries>> lines;
        for (QAbstractSeries *s : g.View()->chart()->series())
            if (auto *a = qobject_cast<QAreaSeries *>(s))
                lines << a->upperSeries();
        ASSERT_EQ(lines.size(), overTime ? 2 : 1);
        for (const QPointer<QLineSeries> &l : lines)
            ASSERT_FALSE(l.isNull());
        g.Rebuild();
        for (const QPointer<QLineSeries> &l : lines)
            EXPECT_TRUE(l.isNull());
    }
}
