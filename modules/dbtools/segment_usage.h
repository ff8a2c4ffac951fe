#pragma once
// "Статистика по использованию памяти таблицами": the latest snapshot within a period, grouped by
// tablespace (or by table) with group and grand totals that count each tablespace once, and the
// history of the chosen table, tablespace or of all tables as a stepped chart.

#include "dbtools/data/db_tools.h"

#include <QWidget>

class QAction;
class QCheckBox;
class QChart;
class QChartView;
class QDateEdit;
class QDateTimeAxis;
class QLineSeries;
class QValueAxis;
class QTreeWidget;
class QTreeWidgetItem;
class TbuDBConnection;

class TframeSegmentUsage : public QWidget
{
    Q_OBJECT
public:
    enum TGroupBy { gbNone, gbTableSpace, gbTable };
    explicit TframeSegmentUsage(QWidget *Parent = nullptr);
    // Whether the user may see the snapshots and there is one.
    static bool IsEnabled(TbuDBConnection *ADB);
    // The frame in a window of its own, reusing an open one.
    static TframeSegmentUsage *Show(QWidget *AOwner, TbuDBConnection *ADB);
    void Setup(TbuDBConnection *ADB);
    void Refresh();
    void SetGroupBy(TGroupBy AGroupBy);
    void ExpandAll(bool AExpand);
    void DrawChart();
    QList<TSegmentRow> Rows() const { return FRows; }
    QTreeWidgetItem *TotalsItem() const { return FTotals; }
    // The points of the chart now shown and its title.
    QList<QPointF> ChartPoints() const;
    QString ChartTitle() const;

    QCheckBox *chbPeriod = nullptr, *chbLabels = nullptr;
    QDateEdit *edFrom = nullptr, *edTo = nullptr;
    QAction *acFull = nullptr, *acLite = nullptr, *acSortDef = nullptr, *acGroupByTableSpace = nullptr,
            *acGroupByTable = nullptr, *acShowGraph = nullptr, *acRefresh = nullptr;
    QTreeWidget *vstData = nullptr;
    QChartView *chart = nullptr;

private:
    void Fill();
    void PeriodBounds(QDateTime &AFrom, QDateTime &ATo) const;
    TbuDBConnection *FDB = nullptr;
    QList<TSegmentRow> FRows;
    TGroupBy FGroupBy = gbTableSpace;
    bool FCollapsed = true;
    QTreeWidgetItem *FTotals = nullptr;
    QLineSeries *FSeries = nullptr;
    QDateTimeAxis *FAxisX = nullptr;
    QValueAxis *FAxisY = nullptr;
};
