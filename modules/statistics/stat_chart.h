#pragma once
// The "График" sheet of a statistics page: the result summed per group of one field and drawn
// with Qt Charts as bars, horizontal bars, lines, areas or a pie. The twenty largest groups are
// drawn and the rest summed into "Прочие"; a date-time field groups by day, in date order, and
// keeps the days that have nothing as zero points so that a gap is never made up. The chart is
// built when the sheet is shown (deferred), not while painting.

#include "statistics/data/stat_table.h"

#include <QWidget>

class QChartView;
class QComboBox;

struct TChartPoint
{
    QString Caption;
    double Value = 0; // for drawing only; the exact totals are the totals grid's
};

class TframeGraph : public QWidget
{
    Q_OBJECT
public:
    explicit TframeGraph(QWidget *AParent = nullptr);

    enum TKind { gkBar, gkHorizontalBar, gkLine, gkArea, gkPie };
    static constexpr int kMaxGroups = 20;

    void SetTable(const TStatTable *ATable);
    // Marks the chart stale; it is rebuilt when next shown.
    void Invalidate();
    void Rebuild();
    // The points of a field and measure (empty measure: the count of records).
    static QList<TChartPoint> Points(const TStatTable &ATable, const QString &AField, const QString &AMeasure);

    QComboBox *cbField = nullptr, *cbMeasure = nullptr, *cbKind = nullptr;
    QChartView *View() const { return FView; }
    const QList<TChartPoint> &Shown() const { return FPoints; }

protected:
    void showEvent(QShowEvent *AEvent) override;

private:
    void OfferFields();
    const TStatTable *FTable = nullptr;
    QStringList FOffered;
    QChartView *FView = nullptr;
    QList<TChartPoint> FPoints;
    bool FStale = true, FFilling = false;
};
