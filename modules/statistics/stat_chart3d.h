#pragma once
// The chart of a statistics result drawn with depth ("Трехмерный вид"): bars and horizontal bars
// as blocks, lines and areas as ribbons, all seen orthogonally from above and to the right; a
// pie as a disc tilted away from the viewer with its rim below. A projection of our own: the
// chart library we link has no 3-D series, and the picture needs no more than this.

#include "stat_chart.h"

#include <QWidget>

// Where the parts of the picture go for the widget's current size (also what the tests read).
struct TChart3DLayout
{
    QRectF Plot;           // the front plane of the axes (not for a pie)
    QPointF Depth;         // from a front face to its back face
    QList<QRectF> Faces;   // the front face of each bar; for lines and areas the points' cells
    QList<QPointF> Points; // lines and areas: the front points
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
    void SetChart(const QList<TChartPoint> &APoints, int AKind, const QString &ATitle, bool AMarks, bool ARotateLabels,
                  bool ALegend);
    int Kind() const { return FKind; }
    TChart3DLayout Layout() const;
    // The colour of a point's front face (a pie's slice top).
    static QColor PointColor(int AIndex, int AKind);

protected:
    void paintEvent(QPaintEvent *AEvent) override;

private:
    QList<TChartPoint> FPoints;
    int FKind = TframeGraph::gkBar;
    QString FTitle;
    bool FMarks = true, FRotate = true, FLegend = false;
};
