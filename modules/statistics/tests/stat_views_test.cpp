// The chart's points and the cube's pivot over small tables: the largest twenty groups and the
// rest as "Прочие", days without records kept at zero, values sorted by what they are with the
// null first, and every total adding up.
#include "statistics/stat_chart.h"
#include "statistics/stat_pivot.h"

#include <gtest/gtest.h>

namespace {

TStatTable Table(const QList<QVariantList> &ARows)
{
    TStatTable t;
    t.Columns = {{"zone", "Зона", TStatKind::Text}, {"n", "N", TStatKind::Integer},
                 {"call_dt", "Дата", TStatKind::DateTime}, {"cost", "Стоимость", TStatKind::Decimal}};
    for (const QVariantList &r : ARows)
        t.Rows.push_back(r);
    return t;
}

} // namespace

TEST(ChartPoints, TheLargestTwentyGroupsAreDrawnAndTheRestSummed)
{
    QList<QVariantList> rows;
    for (int g = 1; g <= 30; ++g)
        rows << QVariantList{QStringLiteral("Z%1").arg(g), g, QStringLiteral("2026-10-01 10:00:00"), QString::number(g)};
    const QList<TChartPoint> p = TframeGraph::Points(Table(rows), QStringLiteral("zone"), QStringLiteral("cost"));
    ASSERT_EQ(p.size(), 21);
    EXPECT_EQ(p[0].Caption, QStringLiteral("Z30"));
    EXPECT_EQ(p[19].Caption, QStringLiteral("Z11"));
    EXPECT_EQ(p[20].Caption, QStringLiteral("Прочие"));
    EXPECT_DOUBLE_EQ(p[20].Value, 55.0); // 1 + ... + 10
    // No measure: the count of records; an empty group value is a group of its own.
    const QList<TChartPoint> c = TframeGraph::Points(
        Table({{"", 1, QVariant(), "1"}, {"A", 1, QVariant(), "1"}, {"", 1, QVariant(), "1"}}), QStringLiteral("zone"), QString());
    ASSERT_EQ(c.size(), 2);
    EXPECT_EQ(c[0].Caption, QString());
    EXPECT_DOUBLE_EQ(c[0].Value, 2.0);
}

TEST(ChartPoints, ByDayTheDaysWithoutRecordsStayAsZeroPoints)
{
    const TStatTable t = Table({{"A", 1, "2026-10-01 10:00:00", "1.50"},
                                {"A", 1, "2026-10-04 23:59:59", "2.25"},
                                {"A", 1, "2026-10-01 12:00:00", "0.50"}});
    const QList<TChartPoint> p = TframeGraph::Points(t, QStringLiteral("call_dt"), QStringLiteral("cost"));
    ASSERT_EQ(p.size(), 4);
    EXPECT_EQ(p[0].Caption, QStringLiteral("01.10.2026"));
    EXPECT_DOUBLE_EQ(p[0].Value, 2.0);
    EXPECT_DOUBLE_EQ(p[1].Value, 0.0);
    EXPECT_DOUBLE_EQ(p[2].Value, 0.0);
    EXPECT_DOUBLE_EQ(p[3].Value, 2.25);
}

// "Группировать по времени": each of the largest groups a series over every day of the span,
// a day without its records at zero, the groups past the most drawn summed day by day.
TEST(ChartPoints, GroupsOverTimeKeepEveryDayAndSumTheRestByDay)
{
    const TStatTable t = Table({{"A", 1, "2026-10-01 10:00:00", "1.50"},
                                {"B", 1, "2026-10-03 09:00:00", "4.00"},
                                {"A", 1, "2026-10-03 23:59:59", "2.25"},
                                {"C", 1, "2026-10-01 08:00:00", "0.75"},
                                {"C", 1, "2026-10-02 08:00:00", "0.25"},
                                {"A", 1, "2026-10-01 12:00:00", "0.50"}});
    const TChartTimeSpan s = TframeGraph::TimeSeries(t, QStringLiteral("zone"), QStringLiteral("call_dt"), QStringLiteral("cost"), 2);
    EXPECT_EQ(s.Days, QStringList({QStringLiteral("01.10.2026"), QStringLiteral("02.10.2026"), QStringLiteral("03.10.2026")}));
    ASSERT_EQ(s.Series.size(), 3);
    EXPECT_EQ(s.Series[0].Caption, QStringLiteral("A")); // 4.25 in all
    EXPECT_EQ(s.Series[0].Values, QList<double>({2.0, 0.0, 2.25}));
    EXPECT_EQ(s.Series[1].Caption, QStringLiteral("B"));
    EXPECT_EQ(s.Series[1].Values, QList<double>({0.0, 0.0, 4.0}));
    EXPECT_EQ(s.Series[2].Caption, QStringLiteral("Прочие"));
    EXPECT_EQ(s.Series[2].Values, QList<double>({0.75, 0.25, 0.0}));
    // No measure: records are counted.
    const TChartTimeSpan n = TframeGraph::TimeSeries(t, QStringLiteral("zone"), QStringLiteral("call_dt"), QString());
    ASSERT_EQ(n.Series.size(), 3);
    EXPECT_EQ(n.Series[0].Caption, QStringLiteral("A"));
    EXPECT_EQ(n.Series[0].Values, QList<double>({2.0, 0.0, 1.0}));
}

// A column of call times cut to half hours spreads over half hours: the empty one between two
// calls stays a zero point, and a plain time column still goes by day. A span of more steps
// than a chart can show keeps only the steps that have records.
TEST(ChartPoints, ACutTimeColumnSpreadsOverItsSteps)
{
    TStatTable t;
    t.Columns = {{"zone", "Зона", TStatKind::Text}, {"t30", "Время (по 30 мин)", TStatKind::DateTime, true, 30},
                 {"cost", "Стоимость", TStatKind::Decimal}};
    t.Rows = {{"A", "2026-10-01 10:00:00", "1.50"}, {"B", "2026-10-01 11:00:00", "4.00"}, {"A", "2026-10-01 10:00:00", "0.25"}};
    const TChartTimeSpan s = TframeGraph::TimeSeries(t, QStringLiteral("zone"), QStringLiteral("t30"), QStringLiteral("cost"));
    EXPECT_EQ(s.Days, QStringList({"01.10.2026 10:00", "01.10.2026 10:30", "01.10.2026 11:00"}));
    ASSERT_EQ(s.Series.size(), 2);
    EXPECT_EQ(s.Series[0].Values, QList<double>({0.0, 0.0, 4.0}));
    EXPECT_EQ(s.Series[1].Values, QList<double>({1.75, 0.0, 0.0}));
    const QList<TChartPoint> p = TframeGraph::Points(t, QStringLiteral("t30"), QString());
    ASSERT_EQ(p.size(), 3);
    EXPECT_DOUBLE_EQ(p[0].Value, 2.0);
    EXPECT_DOUBLE_EQ(p[1].Value, 0.0);
    t.Rows.push_back({"A", "2026-12-01 10:00:00", "1.00"});
    EXPECT_EQ(TframeGraph::Points(t, QStringLiteral("t30"), QString()).size(), 3);
}

TEST(StatPivot, RowsAndColumnsSortByValueWithTheNullFirstAndTotalsAddUp)
{
    const TStatTable t = Table({{"Москва", 10, "2026-10-01", "1.10"},
                                {"Москва", 9, "2026-10-01", "2.20"},
                                {QVariant(), 10, "2026-10-01", "0.05"},
                                {"Алушта", 10, "2026-10-01", QVariant()},
                                {"Москва", 10, "2026-10-01", "0.01"}});
    TStatPivot p;
    p.Build(t, TPivotLayout{{QStringLiteral("zone"), QStringLiteral("n")}, QStringLiteral("n"), QStringLiteral("cost")});
    // Columns: 9 before 10 (numbers, not texts), then the total.
    EXPECT_EQ(p.ColumnCaptions(), (QStringList{"9", "10", "Итого"}));
    ASSERT_EQ(p.Rows().size(), 3u);
    EXPECT_EQ(p.Rows()[0].Caption, QStringLiteral("(нет)"));
    EXPECT_EQ(p.Rows()[1].Caption, QStringLiteral("Алушта"));
    const TPivotNode &msk = p.Rows()[2];
    EXPECT_EQ(msk.Caption, QStringLiteral("Москва"));
    EXPECT_EQ(p.CellText(msk.Cells[0]), QStringLiteral("2.20"));
    EXPECT_EQ(p.CellText(msk.Cells[1]), QStringLiteral("1.11"));
    EXPECT_EQ(p.CellText(msk.Cells[2]), QStringLiteral("3.31"));
    ASSERT_EQ(msk.Children.size(), 2u);
    EXPECT_EQ(msk.Children[0].Caption, QStringLiteral("9"));
    EXPECT_EQ(p.CellText(p.Total().Cells[2]), QStringLiteral("3.36"));
    EXPECT_EQ(p.Total().Cells[2].Count, 5);
    // A record without the measure counts in the count but adds nothing; an empty cell shows nothing.
    EXPECT_EQ(p.Rows()[1].Cells[2].Count, 1);
    EXPECT_EQ(p.CellText(p.Rows()[0].Cells[0]), QString());

    // Fields the table lacks fall away; the count is the measure when none is given.
    p.Build(t, TPivotLayout{{QStringLiteral("nope"), QStringLiteral("zone")}, QStringLiteral("gone"), QString()});
    EXPECT_EQ(p.Layout().RowFields, QStringList{"zone"});
    EXPECT_TRUE(p.Layout().ColumnField.isEmpty());
    EXPECT_EQ(p.ColumnCaptions(), QStringList{"Итого"});
    EXPECT_EQ(p.CellText(p.Rows()[2].Cells[0]), QStringLiteral("3"));
}
