#pragma once
// The chart of a statistics result drawn with depth ("Трехмерный вид"): bars and horizontal bars
// as blocks, lines and areas as ribbons, all seen orthogonally from above and to the right; a
// pie as a disc tilted away from the viewer with its rim below. Several series (the groups of a
// chart over time) stand in rows one behind the other, the first in front, each in its colour
// and named in the legend. A projection of our own: the chart library we link has no 3-D series,
// and the picture needs no more than this. The same painting goes to the screen, a printed page
// and a PDF (Paint).

#include "stat_chart.h"

#include <QWidget>

// Where the parts of the picture go for the widget's current size (also what the tests read).
struct TChart3DLayout
{
    QRectF Plot;           // the front plane of the axes (not for a pie)
    QPointF Depth;         // from the front plane to the back wall, over all the rows
    QPointF Row;           // from one series' row to the next one behind it
    QPointF Block;         // from a block's (a ribbon's) front face to its back face
    QList<QRectF> Faces;   // the front face of each bar of the first series
    QList<QPointF> Points; // lines and areas: the front points of the first series
    QList<QList<QRectF>> SeriesFaces;   // the same for every series, in its row
    QList<QList<QPointF>> SeriesPoints;
    QRectF Disc;           // a pie: the top of the disc
    double Rim = 0;        // a pie: the height of its rim
    QList<QPair<double, double>> Slices; // a pie: start and span of each slice, in degrees
    double Top = 1;        // the value at the top of the value axis
    double Bottom = 0;     // ... and at its foot (below zero for a negative value)
    double Step = 1;       // between two of its labels
};

class TChart3DView : public QWidget
{
    Q_OBJECT
public:
    explicit TChart3DView(QWidget *AParent = nullptr);
    // One series: the points of the groups (its legend entry is the title's measure).
    void SetChart(const QList<TChartPoint> &APoints, int AKind, const QString &ATitle, bool AMarks, bool ARotateLabels,
                  bool ALegend);
    // Series over the same categories, each with its legend entry (none shown when ALegend is
    // empty). A pie draws the first series only.
    void SetSeries(const QStringList &ACategories, const QList<TChartTimeSeries> &ASeries, int AKind,
                   const QString &ATitle, bool AMarks, bool ARotateLabels, const QStringList &ALegend);
    int Kind() const { return FKind; }
    int SeriesCount() const { return int(FSeries.size()); }
    TChart3DLayout Layout() const { return Layout(QSizeF(size())); }
    TChart3DLayout Layout(const QSizeF &ASize) const;
    // The picture at a size, onto any painter (the widget, a printed page, a PDF).
    void Paint(QPainter &APainter, const QSizeF &ASize) const;
    // The colour of a point's front face (a pie's slice top).
    static QColor PointColor(int AIndex, int AKind);
    // The colour of a series' blocks or ribbon.
    static QColor SeriesColor(int AIndex);

protected:
    void paintEvent(QPaintEvent *AEvent) override;

private:
    // The first series as points (the pie's slices, the marks' values).
    QList<TChartPoint> FirstPoints() const;
    QStringList FCategories;
    QList<TChartTimeSeries> FSeries;
    QStringList FLegend;
    int FKind = TframeGraph::gkBar;
    QString FTitle;
    bool FMarks = true, FRotate = true;
};
