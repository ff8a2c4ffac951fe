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

int TframeGraph::Kind() const { return cbKind->currentIndex() >= 0 ? cbKind->currentData().toInt() : int(gkBar); }

TChartTimeSpan TframeGraph::TimeSeries(const TStatTable &ATable, const QString &AField, const QString &ATimeField,
                                       const QString &AMeasure, int AMaxGroups)
{
    TChartTimeSpan out;
    const int field = ATable.ColumnIndex(AField), time = ATable.ColumnIndex(ATimeField);
    if (field < 0 || time < 0)
        return out;
    const int measure = ATable.ColumnIndex(AMeasure);
    // Exact per group and day; only the drawing turns the sums into doubles.
    std::map<QString, std::map<QDate, TExactSum>> sums;
    std::map<QString, TExactSum> totals;
    QDate first, last;
    for (const QVariantList &r : ATable.Rows) {
        const QDate d = QDate::fromString(r[time].toString().left(10), QStringLiteral("yyyy-MM-dd"));
        if (!d.isValid())
            continue;
        const QString key = r[field].toString();
        const QString v = measure < 0 ? QStringLiteral("1") : (r[measure].isValid() ? r[measure].toString() : QString());
        if (!v.isEmpty()) {
            sums[key][d].Add(v);
            totals[key].Add(v);
        } else {
            sums[key][d];
            totals[key];
        }
        first = !first.isValid() || d < first ? d : first;
        last = !last.isValid() || d > last ? d : last;
    }
    if (!first.isValid())
        return out;
    QList<QDate> days;
    for (QDate d = first; d <= last; d = d.addDays(1)) {
        days << d;
        out.Days << d.toString(QStringLiteral("dd.MM.yyyy"));
    }
    std::vector<std::pair<double, QString>> order;
    for (const auto &t : totals)
        order.emplace_back(t.second.ToString().toDouble(), t.first);
    std::stable_sort(order.begin(), order.end(), [](const auto &A, const auto &B) { return A.first > B.first; });
    TChartTimeSeries rest{QStringLiteral("Прочие"), QList<double>(days.size(), 0.0)};
    bool hasRest = false;
    for (size_t i = 0; i < order.size(); ++i) {
        const auto &byDay = sums[order[i].second];
        TChartTimeSeries s{order[i].second, {}};
        for (const QDate &d : days) {
            const auto it = byDay.find(d);
            s.Values << (it == byDay.end() ? 0.0 : it->second.ToString().toDouble());
        }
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
    x->setRange(-0.5, std::max<qsizetype>(FSpan.Days.size(), 1) - 0.5);
    x->setVisible(false);
    chart->addAxis(x, Qt::AlignTop);
    for (const TChartTimeSeries &s : FSpan.Series) {
        auto *line = new QLineSeries;
        line->setName(s.Caption);
        for (int i = 0; i < s.Values.size(); ++i)
            line->append(i, s.Values[i]);
        line->setPointLabelsVisible(AMarks);
        line->setPointLabelsFormat(QStringLiteral("@yPoint"));
        QAbstractSeries *series = line;
        if (kind == gkArea) {
            auto *area = new QAreaSeries(line);
            area->setName(s.Caption);
            series = area;
        }
        chart->addSeries(series);
        series->attachAxis(val);
        series->attachAxis(x);
    }
    return chart;
}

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
        if (auto *bm = qobject_cast<QBarLegendMarker *>(m)) {
            const QBarSet *set = bm->barset();
            for (int i = 0; i < set->count(); ++i)
                total += set->at(i);
            lastValue = set->count() > 0 ? set->at(set->count() - 1) : 0;
            name = set->label();
        } else if (auto *pm = qobject_cast<QPieLegendMarker *>(m)) {
            total = lastValue = pm->slice()->value();
            name = pm->slice()->label();
        } else if (auto *line = qobject_cast<QXYSeries *>(m->series())) {
            for (const QPointF &p : line->points())
                total += p.y();
            lastValue = line->count() > 0 ? line->at(line->count() - 1).y() : 0;
        } else if (auto *area = qobject_cast<QAreaSeries *>(m->series())) {
            const QLineSeries *u = area->upperSeries();
            for (const QPointF &p : u->points())
                total += p.y();
            lastValue = u->count() > 0 ? u->at(u->count() - 1).y() : 0;
        }
        m->setLabel(name + QStringLiteral(": ") + number(style == lsValues ? total : lastValue));
    }
}
