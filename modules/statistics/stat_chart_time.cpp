// The chart sheet's groups over time and its legend styles (see stat_chart.h).
#include "stat_chart.h"

#include "statistics/data/exact_sum.h"
#include "statistics/data/stat_totals.h"

#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QComboBox>
#include <QDate>
#include <QHorizontalBarSeries>
#include <QBarLegendMarker>
#include <QLegendMarker>
#include <QPieLegendMarker>
#include <QLineSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QToolButton>
#include <QValueAxis>

#include <algorithm>
#include <map>
#include <set>

// Falls back to vertical bars while the box has no selection.
int TframeGraph::Kind() const { return cbKind->currentIndex() >= 0 ? cbKind->currentData().toInt() : int(gkBar); }

namespace {

// A chart spreads a date-time over steps: a plain time by its day, a column cut to steps by them.
int StepOf(const TStatColumn &AColumn) { return AColumn.StepMinutes > 0 ? AColumn.StepMinutes : 1440; }

// Works on the value's text. For steps of a day or longer it keeps the first ten characters, so
// all times of a day share one key; shorter steps keep the time to the second. Text in another
// form gives an invalid key, and both callers skip such rows.
QDateTime StepKey(const QVariant &AValue, int AStep)
{
    const QString t = AValue.toString();
    if (AStep >= 1440)
        return QDateTime(QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    return QDateTime::fromString(t.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Every step from the first key to the last; a span of too many steps keeps the keys it has, so
// that a long period in ten-minute steps does not draw thousands of empty points.
QList<QDateTime> Steps(const std::set<QDateTime> &AKeys, int AStep)
{
    QList<QDateTime> out;
    if (AKeys.empty())
        return out;
    // Counts whole steps between the first and the last key. The limit of 2000 is reached after
    // about 14 days in ten-minute steps, or after some five and a half years in days.
    const qint64 span = AKeys.begin()->secsTo(*AKeys.rbegin()) / 60 / AStep;
    if (span > 2000) {
        out = QList<QDateTime>(AKeys.begin(), AKeys.end());
        return out;
    }
    for (QDateTime d = *AKeys.begin(); d <= *AKeys.rbegin(); d = d.addSecs(qint64(AStep) * 60))
        out << d;
    return out;
}

QString StepCaption(const QDateTime &AStep, int AMinutes)
{
    return AStep.toString(AMinutes >= 1440 ? QStringLiteral("dd.MM.yyyy") : QStringLiteral("dd.MM.yyyy HH:mm"));
}

} // namespace

// Groups the rows by step in one pass and then walks the steps in order of time. AField must be a
// valid column; a negative AMeasure means that rows are counted instead of summed.
QList<TChartPoint> TframeGraph::StepPoints(const TStatTable &ATable, int AField, int AMeasure)
{
    QList<TChartPoint> out;
    const int step = StepOf(ATable.Columns[AField]);
    std::map<QDateTime, TExactSum> sums;
    std::map<QDateTime, qint64> counts;
    std::set<QDateTime> keys;
    for (const QVariantList &r : ATable.Rows) {
        if (!r[AField].isValid())
            continue;
        const QDateTime d = StepKey(r[AField], step);
        if (!d.isValid())
            continue;
        // The key is noted before the measure is looked at, so a step whose rows have no value
        // still belongs to the chart.
        keys.insert(d);
        ++counts[d];
        if (AMeasure >= 0 && r[AMeasure].isValid())
            sums[d].Add(r[AMeasure].toString());
    }
    for (const QDateTime &d : Steps(keys, step)) {
        TChartPoint p;
        p.Caption = StepCaption(d, step);
        const auto c = counts.find(d);
        if (c != counts.end())
            p.Value = AMeasure < 0 ? double(c->second) : sums[d].ToString().toDouble();
        out << p;
    }
    return out;
}

// Collects sums per group and step, orders the groups by their total and folds those beyond
// AMaxGroups into one last series. Days and the Values of each series have the same length and
// order. The result is empty if the group or time column is not found or no row has a usable time.
TChartTimeSpan TframeGraph::TimeSeries(const TStatTable &ATable, const QString &AField, const QString &ATimeField,
                                       const QString &AMeasure, int AMaxGroups)
{
    TChartTimeSpan out;
    const int field = ATable.ColumnIndex(AField), time = ATable.ColumnIndex(ATimeField);
    if (field < 0 || time < 0)
        return out;
    const int measure = ATable.ColumnIndex(AMeasure);
    const int step = StepOf(ATable.Columns[time]);
    // Exact per group and step; only the drawing turns the sums into doubles.
    std::map<QString, std::map<QDateTime, TExactSum>> sums;
    std::map<QString, TExactSum> totals;
    std::set<QDateTime> keys;
    for (const QVariantList &r : ATable.Rows) {
        const QDateTime d = StepKey(r[time], step);
        if (!d.isValid())
            continue;
        const QString key = r[field].toString();
        // Without a measure each row adds 1, so the sums become counts. An unset measure gives an
        // empty text, which is not added.
        const QString v = measure < 0 ? QStringLiteral("1") : (r[measure].isValid() ? r[measure].toString() : QString());
        if (!v.isEmpty()) {
            sums[key][d].Add(v);
            totals[key].Add(v);
        } else {
            // The bare lookups create the entries, so a group without any value still gets a
            // series.
            sums[key][d];
            totals[key];
        }
        keys.insert(d);
    }
    const QList<QDateTime> steps = Steps(keys, step);
    if (steps.isEmpty())
        return out;
    for (const QDateTime &d : steps)
        out.Days << StepCaption(d, step);
    std::vector<std::pair<double, QString>> order;
    for (const auto &t : totals)
        order.emplace_back(t.second.ToString().toDouble(), t.first);
    // The largest totals come first. The map supplies the groups by name and the sort is stable,
    // so equal totals stay in that order: A 5, B 9, C 5 becomes B, A, C.
    std::stable_sort(order.begin(), order.end(), [](const auto &A, const auto &B) { return A.first > B.first; });
    TChartTimeSeries rest{QStringLiteral("Прочие"), QList<double>(steps.size(), 0.0)};
    bool hasRest = false;
    for (size_t i = 0; i < order.size(); ++i) {
        const auto &byStep = sums[order[i].second];
        TChartTimeSeries s{order[i].second, {}};
        for (const QDateTime &d : steps) {
            const auto it = byStep.find(d);
            s.Values << (it == byStep.end() ? 0.0 : it->second.ToString().toDouble());
        }
        // With AMaxGroups of 2 and the order B, A, C, the first two get series of their own and C
        // is added step by step to the rest, which goes last.
        if (int(i) < AMaxGroups) {
            out.Series << s;
        } else {
            hasRest = true;
            for (int k = 0; k < s.Values.size(); ++k)
                rest.Values[k] += s.Values[k];
        }
    }
    if (hasRest)
        out.Series << rest;
    return out;
}

// Builds a new chart without a parent and returns it, so the caller takes ownership. FTable must
// be set. The computed span stays in FSpan after the call.
QChart *TframeGraph::TimeChart(bool AMarks, bool ARotate)
{
    FSpan = TimeSeries(*FTable, cbField->currentData().toString(), cbTimeField->currentData().toString(),
                       cbMeasure->currentData().toString(), MaxPoints());
    auto *chart = new QChart;
    chart->setTitle(cbMeasure->currentText() + QStringLiteral(" по полю «") + cbField->currentText() + QStringLiteral("» по времени"));
    chart->legend()->setVisible(btnLegend->isChecked());
    const int kind = Kind();
    double top = 0;
    for (const TChartTimeSeries &s : FSpan.Series)
        for (double v : s.Values)
            top = std::max(top, v);
    auto *cat = new QBarCategoryAxis;
    cat->append(FSpan.Days);
    if (ARotate && kind != gkHorizontalBar)
        cat->setLabelsAngle(-90);
    auto *val = new QValueAxis;
    // Leaves a tenth of free room above the highest value, 220 for 200. Without a positive value
    // the axis runs to 1, as a range of no length could not be drawn.
    val->setRange(0, top > 0 ? top * 1.1 : 1);
    if (kind == gkBar || kind == gkHorizontalBar) {
        QAbstractBarSeries *bars = kind == gkBar ? static_cast<QAbstractBarSeries *>(new QBarSeries)
                                                 : static_cast<QAbstractBarSeries *>(new QHorizontalBarSeries);
        for (const TChartTimeSeries &s : FSpan.Series) {
            auto *set = new QBarSet(s.Caption);
            for (double v : s.Values)
                *set << v;
            bars->append(set);
        }
        bars->setLabelsVisible(AMarks);
        // The series and the axes must belong to the chart before attachAxis can link them.
        // Horizontal bars swap the sides of the two axes.
        chart->addSeries(bars);
        chart->addAxis(cat, kind == gkBar ? Qt::AlignBottom : Qt::AlignLeft);
        chart->addAxis(val, kind == gkBar ? Qt::AlignLeft : Qt::AlignBottom);
        bars->attachAxis(cat);
        bars->attachAxis(val);
        return chart;
    }
    chart->addAxis(cat, Qt::AlignBottom);
    chart->addAxis(val, Qt::AlignLeft);
    auto *x = new QValueAxis;
    // Lines need numeric x values, so they run on this hidden axis while cat just shows the
    // captions. With 4 steps it spans -0.5 to 3.5, which puts point 0 at an eighth of the width,
    // the middle of the first caption's place.
    x->setRange(-0.5, std::max<qsizetype>(FSpan.Days.size(), 1) - 0.5);
    x->setVisible(false);
    chart->addAxis(x, Qt::AlignTop);
    for (const TChartTimeSeries &s : FSpan.Series) {
        auto *line = new QLineSeries;
        line->setName(s.Caption);
        for (int i = 0; i < s.Values.size(); ++i)
            line->append(i, s.Values[i]);
        line->setPointLabelsVisible(AMarks);
        // Shows the value alone; Qt's default format would print the point's index before it.
        line->setPointLabelsFormat(QStringLiteral("@yPoint"));
        QAbstractSeries *series = line;
        if (kind == gkArea) {
            auto *area = new QAreaSeries(line);
            area->setName(s.Caption);
            series = area;
        }
        chart->addSeries(series);
        // The area series does not own its edge line (the chart takes only the area).
        if (series != line)
            line->setParent(series);
        series->attachAxis(val);
        series->attachAxis(x);
    }
    return chart;
}

// Rewrites the labels of existing legend markers, so the series must be in the chart before this
// call. The automatic and the plain series style leave the labels as they are.
void TframeGraph::ApplyLegend(QChart *AChart) const
{
    const int style = cbLegend->currentIndex() >= 0 ? cbLegend->currentData().toInt() : int(lsAuto);
    if (style == lsAuto || style == lsSeries)
        return;
    const auto number = [](double AValue) { return QString::number(AValue, 'f', 2); };
    // By value: each entry with its total; by the last value: with its value on the last point.
    for (QLegendMarker *m : AChart->legend()->markers()) {
        double total = 0, lastValue = 0;
        QString name = m->label();
        // Each kind of marker leads to its numbers in its own way: a bar marker to its set, a pie
        // marker to its slice, the others through their series.
        if (auto *bm = qobject_cast<QBarLegendMarker *>(m)) {
            const QBarSet *set = bm->barset();
            for (int i = 0; i < set->count(); ++i)
                total += set->at(i);
            lastValue = set->count() > 0 ? set->at(set->count() - 1) : 0;
            name = set->label();
        } else if (auto *pm = qobject_cast<QPieLegendMarker *>(m)) {
            // A slice has a single value, so both styles show the same number.
            total = lastValue = pm->slice()->value();
            name = pm->slice()->label();
        } else if (auto *line = qobject_cast<QXYSeries *>(m->series())) {
            for (const QPointF &p : line->points())
                total += p.y();
            lastValue = line->count() > 0 ? line->at(line->count() - 1).y() : 0;
        } else if (auto *area = qobject_cast<QAreaSeries *>(m->series())) {
            // An area keeps its values in the upper edge line, the one TimeChart passes to its
            // constructor.
            const QLineSeries *u = area->upperSeries();
            for (const QPointF &p : u->points())
                total += p.y();
            lastValue = u->count() > 0 ? u->at(u->count() - 1).y() : 0;
        }
        m->setLabel(name + QStringLiteral(": ") + number(style == lsValues ? total : lastValue));
    }
}
