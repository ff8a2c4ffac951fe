#pragma once
// The "Fast Cube" sheet of a statistics page: the pivot of the page's result in the tree grid
// ("Кросс-таблица"), with the row, column and measure fields chosen above it; a bar chart of the
// pivot ("Диаграмма": categories from the rows, series from the columns), drawn only while that
// sheet is shown; and the records themselves ("Исходные данные"). The arrangement stays when a new
// result with the same fields comes; an empty result empties the cube.

#include "stat_pivot.h"

#include <QWidget>

#include <functional>

class QChartView;
class QComboBox;
class QTableWidget;
class QTabWidget;
class TVirtualStringTree;

class TframeCube;
class TframeGraph;

// The result's columns that a page's chart and cube use now (none empty).
QStringList SheetFields(const TframeCube &ACube, const TframeGraph &AGraph);

// Told each progress status of a cube's build (tests stand in for the wait window's break by
// throwing EProgressCanceled).
std::function<void(const QString &AStatus)> &CubeProgressHook();

class TframeCube : public QWidget
{
    Q_OBJECT
public:
    explicit TframeCube(QWidget *AParent = nullptr);

    // A new result: its fields are offered, and the cube is rebuilt when shown.
    void SetTable(const TStatTable *ATable);
    void SetLayout(const TPivotLayout &ALayout);
    TPivotLayout Layout() const;
    void Rebuild();

    // Asked before a build whose fields include a column the table left unfilled: the page fills
    // it (building the sheet again itself) and says so; false builds with what the table holds.
    std::function<bool()> FillUnfilled;

    const TStatPivot &Pivot() const { return FPivot; }
    TVirtualStringTree *Grid() const { return FGrid; }
    QTabWidget *Pages() const { return FPages; }
    QChartView *Chart() const { return FChart; }
    QTableWidget *SourceGrid() const { return FSource; }
    QComboBox *cbRow1 = nullptr, *cbRow2 = nullptr, *cbColumn = nullptr, *cbMeasure = nullptr;

private:
    void FillGrid();
    void FillChart();
    void FillSource();
    void OfferFields();

    const TStatTable *FTable = nullptr;
    QStringList FOffered;
    TStatPivot FPivot;
    TVirtualStringTree *FGrid = nullptr;
    QTabWidget *FPages = nullptr;
    QChartView *FChart = nullptr;
    QTableWidget *FSource = nullptr;
    bool FFilling = false, FChartStale = true, FSourceStale = true;
};
