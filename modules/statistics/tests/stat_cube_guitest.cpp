// The cube's other sheets: the chart of the pivot has a category per row value and a series per
// column value with the cells' sums (the count without a measure), and is drawn only once its
// sheet is shown; the source sheet lists the records as they are. A field the result left
// unfilled is filled before the cube or the chart uses it.
#include "statistics/stat_chart.h"
#include "statistics/stat_cube.h"

#include "base/progress_manager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QTabWidget>
#include <QTableWidget>

TEST(CubeSheets, TheChartFollowsThePivotAndTheSourceListsTheRecords)
{
    TStatTable t;
    t.Columns = {{"zone", "Зона", TStatKind::Text}, {"dir", "Направление", TStatKind::Text},
                 {"cost", "Стоимость", TStatKind::Decimal}};
    t.Rows = {{"Москва", "Вх", "1.10"}, {"Москва", "Исх", "2.20"}, {"Тула", "Исх", "0.05"}, {"Москва", "Исх", "0.30"}};
    TframeCube f;
    f.resize(700, 400);
    f.show();
    f.SetTable(&t);
    f.SetLayout({{QStringLiteral("zone")}, QStringLiteral("dir"), QStringLiteral("cost")});
    f.Rebuild();
    EXPECT_EQ(f.Chart()->chart()->series().size(), 0) << "not drawn while its sheet is hidden";

    f.Pages()->setCurrentWidget(f.Chart());
    ASSERT_EQ(f.Chart()->chart()->series().size(), 1);
    auto *bars = qobject_cast<QBarSeries *>(f.Chart()->chart()->series().first());
    ASSERT_TRUE(bars);
    ASSERT_EQ(bars->count(), 2);
    QStringList sets;
    for (QBarSet *s : bars->barSets()) {
        QStringList v;
        for (int i = 0; i < s->count(); ++i)
            v << QString::number(s->at(i), 'f', 2);
        sets << s->label() + u'=' + v.join(u',');
    }
    EXPECT_EQ(sets, QStringList({QStringLiteral("Вх=1.10,0.00"), QStringLiteral("Исх=2.50,0.05")}));

    // Without a measure the records are counted; the shown chart follows at once.
    f.cbMeasure->setCurrentIndex(0);
    bars = qobject_cast<QBarSeries *>(f.Chart()->chart()->series().first());
    ASSERT_TRUE(bars);
    EXPECT_DOUBLE_EQ(bars->barSets()[1]->at(0), 2.0);

    f.Pages()->setCurrentWidget(f.SourceGrid());
    ASSERT_EQ(f.SourceGrid()->rowCount(), 4);
    ASSERT_EQ(f.SourceGrid()->columnCount(), 3);
    EXPECT_EQ(f.SourceGrid()->horizontalHeaderItem(2)->text(), QStringLiteral("Стоимость"));
    EXPECT_EQ(f.SourceGrid()->item(3, 2)->text(), QStringLiteral("0.30"));
}

// A grouped call list in the cube: its measure may be the calls of the groups, summed exactly.
TEST(CubeSheets, AGroupedResultSumsTheCallsOfItsGroups)
{
    TStatTable t;
    t.Columns = {{"zone", "Зона", TStatKind::Text}, {"service_id", "Услуга", TStatKind::Integer},
                 {"calls_count", "Кол-во звонков", TStatKind::Integer}};
    t.Rows = {{"A", qint64(51), qint64(3)}, {"B", qint64(52), qint64(1)}, {"A", qint64(53), qint64(2)}};
    TframeCube f;
    f.SetTable(&t);
    EXPECT_LT(f.cbMeasure->findData(QStringLiteral("service_id")), 0);
    f.SetLayout(TPivotLayout{{QStringLiteral("zone")}, QString(), QStringLiteral("calls_count")});
    f.Rebuild();
    ASSERT_EQ(f.Pivot().Rows().size(), 2u);
    EXPECT_EQ(f.Pivot().CellText(f.Pivot().Rows()[0].Cells.back()), QStringLiteral("5"));
    EXPECT_EQ(f.Pivot().CellText(f.Pivot().Total().Cells.back()), QStringLiteral("6"));
}

// 25,000 records: the build tells its preparation, then its transfer, every 10,000 records; a
// break in between leaves the cube empty, and the next build fills it again.
TEST(CubeSheets, ALongBuildTellsItsProgressAndABreakLeavesTheCubeEmpty)
{
    TStatTable t;
    t.Columns = {{"zone", "Зона", TStatKind::Text}, {"dir", "Направление", TStatKind::Text},
                 {"cost", "Стоимость", TStatKind::Decimal}};
    for (int i = 0; i < 25000; ++i)
        t.Rows.push_back({i % 2 ? QStringLiteral("Москва") : QStringLiteral("Тула"), i % 3 ? QStringLiteral("Исх") : QStringLiteral("Вх"),
                          QStringLiteral("0.01")});
    TframeCube f;
    f.SetTable(&t);
    f.SetLayout({{QStringLiteral("zone")}, QStringLiteral("dir"), QStringLiteral("cost")});
    QStringList statuses;
    CubeProgressHook() = [&statuses](const QString &S) { statuses << S; };
    f.Rebuild();
    EXPECT_EQ(statuses, (QStringList{"Подготовка записей: 10000", "Подготовка записей: 20000",
                                     "Передача записей в FastCube: 10000", "Передача записей в FastCube: 20000"}));
    ASSERT_EQ(f.Pivot().Rows().size(), 2u);
    EXPECT_EQ(f.Pivot().Total().Cells.back().Sum.ToString(), QStringLiteral("250.00"));

    statuses.clear();
    CubeProgressHook() = [&statuses](const QString &S) {
        statuses << S;
        if (S.startsWith(QStringLiteral("Передача")))
            throw EProgressCanceled();
    };
    f.Rebuild();
    EXPECT_EQ(statuses.size(), 3);
    EXPECT_TRUE(f.Pivot().Rows().empty());
    EXPECT_EQ(f.Pivot().Total().Cells.size(), 0u);

    CubeProgressHook() = nullptr;
    f.Rebuild();
    EXPECT_EQ(f.Pivot().Rows().size(), 2u);
}

// The client's name is worked out only when used: the cube and the chart ask the page to fill it
// before they are built with it (also when it is the layout's, never picked), so neither shows
// it empty; the source sheet leaves it out while unfilled.
TEST(CubeSheets, AnUnfilledFieldIsFilledBeforeTheCubeOrTheChartUsesIt)
{
    TStatTable t;
    t.Columns = {{"client", "Клиент", TStatKind::Text}, {"dir", "Направление", TStatKind::Text},
                 {"cost", "Стоимость", TStatKind::Decimal}};
    t.Rows = {{QVariant(), "Вх", "1.10"}, {QVariant(), "Исх", "2.20"}, {QVariant(), "Исх", "0.05"}};
    t.Unfilled = {QStringLiteral("client")};
    int fills = 0;
    TframeCube f;
    TframeGraph g;
    const auto fill = [&] {
        ++fills;
        const char *names[] = {"Иванов", "Петров", "Иванов"};
        for (size_t r = 0; r < t.Rows.size(); ++r)
            t.Rows[r][0] = QString::fromUtf8(names[r]);
        t.Unfilled.clear();
        f.Rebuild();
        g.Rebuild();
        return true;
    };
    f.SetTable(&t);
    f.SetLayout({{QStringLiteral("dir")}, QString(), QStringLiteral("cost")});
    f.Pages()->setCurrentWidget(f.SourceGrid());
    f.Rebuild();
    ASSERT_EQ(f.SourceGrid()->columnCount(), 2);
    EXPECT_EQ(f.SourceGrid()->horizontalHeaderItem(0)->text(), QStringLiteral("Направление"));
    f.FillUnfilled = fill;
    g.FillUnfilled = fill;
    f.Rebuild();
    EXPECT_EQ(fills, 0) << "the layout does not use the client";

    f.SetLayout({{QStringLiteral("client")}, QString(), QStringLiteral("cost")});
    f.Rebuild();
    EXPECT_EQ(fills, 1);
    ASSERT_EQ(f.Pivot().Rows().size(), 2u);
    EXPECT_EQ(f.Pivot().Rows()[0].Caption, QStringLiteral("Иванов"));
    EXPECT_EQ(f.Pivot().CellText(f.Pivot().Rows()[0].Cells.back()), QStringLiteral("1.15"));
    EXPECT_EQ(f.SourceGrid()->columnCount(), 3);
    f.Rebuild();
    EXPECT_EQ(fills, 1) << "filled once";

    // The chart likewise, with the field it had picked before the column was left unfilled.
    g.SetTable(&t);
    g.cbField->setCurrentIndex(g.cbField->findData(QStringLiteral("client")));
    for (QVariantList &r : t.Rows)
        r[0] = QVariant();
    t.Unfilled = {QStringLiteral("client")};
    g.Rebuild();
    EXPECT_EQ(fills, 2);
    QStringList captions;
    for (const TChartPoint &p : g.Shown())
        captions << p.Caption;
    captions.sort();
    EXPECT_EQ(captions, (QStringList{"Иванов", "Петров"}));
}
