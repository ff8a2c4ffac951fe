#pragma once
// The "График" sheet of a statistics page: the result summed per group of one field and drawn
// as bars, horizontal bars, lines, areas or a pie: flat with Qt Charts, or with depth by our own
// projection when "Трехмерный вид" is set (TChart3DView). The twenty largest groups are
// drawn and the rest summed into "Прочие"; a date-time field groups by day, in date order, and
// keeps the days that have nothing as zero points so that a gap is never made up. The chart is
// built when the sheet is shown (deferred), not while painting. "Печать" shows the chart on a
// page to print, "PDF" writes that page to a file; both draw what the sheet shows.

#include "statistics/data/stat_table.h"

#include <QDialog>
#include <QRectF>
#include <QWidget>

#include <functional>

class QChartView;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QPainter;
class QToolButton;
class TChart3DView;

struct TChartPoint
{
    QString Caption;
    double Value = 0; // for drawing only; the exact totals are the totals grid's
};

// One group spread over time ("Группировать по времени"): its value per day of the span.
struct TChartTimeSeries
{
    QString Caption;
    QList<double> Values; // one per day of TChartTimeSpan::Days
};
struct TChartTimeSpan
{
    QStringList Days; // the steps' captions ("dd.MM.yyyy", "dd.MM.yyyy HH:mm" for steps within a day)
    QList<TChartTimeSeries> Series;
};

// "Настройки графиков": the settings of the charts, written on OK or "Применить" (which also
// redraws the chart the dialog was opened over), never on Cancel.
class TfrmGraphSetup : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmGraphSetup(QWidget *AParent = nullptr);
    void accept() override;
    void Apply();
    QCheckBox *chkView3D = nullptr, *chkRotateLabels = nullptr, *chkAutoRepaint = nullptr;
    QLineEdit *edMaxPoints = nullptr;
    QPushButton *btnApply = nullptr;

private:
    void Write();
};

class TframeGraph : public QWidget
{
    Q_OBJECT
public:
    explicit TframeGraph(QWidget *AParent = nullptr);

    enum TKind { gkBar, gkHorizontalBar, gkLine, gkArea, gkPie };
    // "Вид отображения легенты": automatic, by series name, by value, by the last value.
    enum TLegendStyle { lsAuto, lsSeries, lsValues, lsLastValues };
    static constexpr int kMaxGroups = 20;
    // The settings section of the charts.
    static QString ConfigSection() { return QStringLiteral("gra_default"); }
    // Settings: most groups drawn ("maxpointcount"), rotated bottom labels, rebuild on a change of
    // the lists ("auto_repaint"), the three-dimensional view ("view3d", default on).
    int MaxPoints() const;
    bool AutoRepaint() const;
    // The settings dialog; true when closed with OK (then the chart is built again).
    bool ShowSetup();

    void SetTable(const TStatTable *ATable);
    // Asked before a build whose fields include a column the table left unfilled: the page fills
    // it (building the chart again itself) and says so; false builds with what the table holds.
    std::function<bool()> FillUnfilled;
    // Marks the chart stale; it is rebuilt when next shown.
    void Invalidate();
    void Rebuild();
    // The points of a field and measure (empty measure: the count of records).
    static QList<TChartPoint> Points(const TStatTable &ATable, const QString &AField, const QString &AMeasure,
                                     int AMaxGroups = kMaxGroups);
    // The largest groups of a field each spread by day of a date-time field, or by the steps of a
    // column cut to steps (the rest summed into "Прочие"); steps without records of a group are
    // zero for it.
    static TChartTimeSpan TimeSeries(const TStatTable &ATable, const QString &AField, const QString &ATimeField,
                                     const QString &AMeasure, int AMaxGroups = kMaxGroups);

    QComboBox *cbField = nullptr, *cbMeasure = nullptr, *cbKind = nullptr, *cbTimeField = nullptr, *cbLegend = nullptr;
    int Kind() const;
    const TChartTimeSpan &ShownSpan() const { return FSpan; }
    QToolButton *btnMarks = nullptr, *btnLegend = nullptr, *btnSetup = nullptr, *btnRefresh = nullptr,
                *btnPrint = nullptr, *btnPdf = nullptr;
    // The chart as shown, fitted into APage of a painter (a printed page, a PDF, an image).
    void PaintPage(QPainter &APainter, const QRectF &APage) const;
    // Writes the chart on an A4 landscape page; false (with the reason) when the file cannot be written.
    bool WritePdf(const QString &AFileName, QString *AError = nullptr) const;
    // The print preview of the chart, shown; printing goes from there.
    class QPrintPreviewDialog *ShowPrintPreview();
    // The legend entries of series as the legend style asks: the name, with its total or its
    // last value.
    QStringList LegendEntries(const QList<TChartTimeSeries> &ASeries) const;
    // The flat chart (built either way); the one with depth, shown instead when "view3d" is set.
    QChartView *View() const { return FView; }
    TChart3DView *View3D() const { return F3D; }
    bool Is3D() const;
    const QList<TChartPoint> &Shown() const { return FPoints; }

protected:
    void showEvent(QShowEvent *AEvent) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    void OfferFields();
    // The points of a date-time field: its records counted or summed per step (AMeasure -1: counted).
    static QList<TChartPoint> StepPoints(const TStatTable &ATable, int AField, int AMeasure);
    // The chart of the groups over time, flat (the projection with depth draws it from FSpan).
    class QChart *TimeChart(bool AMarks, bool ARotate);
    void AddPrintTools(class QLayout *ATop);
    void ApplyLegend(class QChart *AChart) const;
    TChartTimeSpan FSpan;
    const TStatTable *FTable = nullptr;
    QStringList FOffered;
    QChartView *FView = nullptr;
    TChart3DView *F3D = nullptr;
    QList<TChartPoint> FPoints;
    bool FStale = true, FFilling = false;
};
