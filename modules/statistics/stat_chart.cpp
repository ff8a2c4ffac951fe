// The chart sheet (see the header).
#include "stat_chart.h"
#include "stat_chart3d.h"

#include "statistics/data/exact_sum.h"
#include "statistics/data/stat_totals.h"

#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "base/global_config.h"
#include "ui/flow_layout.h"
#include <QDate>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QKeyEvent>
#include <QLabel>
#include <QLineSeries>
#include <QPieSeries>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <map>

// Turns a table into one value per group and draws the result both flat and with depth, one of the
// two views being visible at a time. SetTable and Invalidate mark the chart stale, and a
// zero-delay timer or showEvent then leads to Rebuild once the sheet is visible. Rebuild refreshes
// the lists, may first have unfilled columns filled, computes the points or the span over time,
// and gives the same data to both views. FFilling must be set while code changes the lists, so
// that their signals start no build. The settings live in the configuration, where the setup
// dialog writes them and each build reads them again.
TframeGraph::TframeGraph(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("frameGraph"));
    auto *lv = new QVBoxLayout(this);
    lv->setContentsMargins(2, 2, 2, 2);
    // The choices wrap onto a second row on a narrow screen.
    auto *top = new TFlowLayout;
    const auto combo = [&](const QString &ACaption, const char *AName) {
        top->addWidget(new QLabel(ACaption, this));
        auto *c = new QComboBox(this);
        c->setObjectName(QLatin1String(AName));
        c->setMinimumWidth(130);
        top->addWidget(c);
        // This inner slot captures only this, because the locals that the helper itself holds by
        // reference are gone once the constructor returns.
        connect(c, &QComboBox::currentIndexChanged, this, [this] {
            if (!FFilling && AutoRepaint())
                Rebuild();
        });
        return c;
    };
    cbField = combo(QStringLiteral("Группировать  "), "cbGraphField");
    cbMeasure = combo(QStringLiteral("Суммировать "), "cbGraphMeasure");
    cbTimeField = combo(QStringLiteral("Группировать по времени  "), "cbGraphTimeField");
    // Delete in the time list drops the grouping over time.
    cbTimeField->installEventFilter(this);
    cbKind = combo(QStringLiteral("Вид:"), "cbGraphKind");
    cbKind->setToolTip(QStringLiteral("Вид графика"));
    cbLegend = combo(QStringLiteral("Легенда:"), "cbGraphLegend");
    cbLegend->setToolTip(QStringLiteral("Вид отображения легенты"));
    // The first item added to an empty combo box moves its index from -1 to 0 and emits the change
    // signal. Without the flag Rebuild would run here, while the buttons and FView are still null.
    FFilling = true;
    cbKind->addItem(QStringLiteral("Гистограмма"), int(gkBar));
    cbKind->addItem(QStringLiteral("Линейчатая"), int(gkHorizontalBar));
    cbKind->addItem(QStringLiteral("График"), int(gkLine));
    cbKind->addItem(QStringLiteral("Круговая"), int(gkPie));
    cbKind->addItem(QStringLiteral("С областями"), int(gkArea));
    cbLegend->addItem(QStringLiteral("Автоматически"), int(lsAuto));
    cbLegend->addItem(QStringLiteral("По названию"), int(lsSeries));
    // The 1 here and the 2 below are positions in the list, so they must follow the order in which
    // the items are added.
    cbLegend->setItemData(1, QStringLiteral("По названию(по оси Z)"), Qt::ToolTipRole);
    cbLegend->addItem(QStringLiteral("По значению"), int(lsValues));
    cbLegend->setItemData(2, QStringLiteral("По значению(по оси X)"), Qt::ToolTipRole);
    cbLegend->addItem(QStringLiteral("По последнему значению"), int(lsLastValues));
    FFilling = false;
    // The kind and the legend change the picture only: they are drawn at once.
    for (QComboBox *c : {cbKind, cbLegend})
        connect(c, &QComboBox::currentIndexChanged, this, [this] {
            // The slot connected in the combo helper already rebuilds when automatic repaint is
            // on. This one acts only when it is off, so one change never builds the chart twice.
            if (!FFilling && !AutoRepaint())
                Rebuild();
        });
    const auto tool = [&](const QString &ACaption, const char *AName, const QString &AHint, bool ACheckable) {
        auto *b = new QToolButton(this);
        b->setObjectName(QLatin1String(AName));
        b->setText(ACaption);
        b->setToolTip(AHint);
        b->setCheckable(ACheckable);
        top->addWidget(b);
        return b;
    };
    btnMarks = tool(QStringLiteral("Метки"), "btnMarks", QStringLiteral("Показывать/не показывать метки"), true);
    // The saved states are set before the toggled signals are connected, so loading them neither
    // writes the configuration nor starts a build.
    btnMarks->setChecked(GlobalReadInteger(ConfigSection(), QStringLiteral("showmarks"), 1) != 0);
    btnLegend = tool(QStringLiteral("Легенда"), "btnLegend", QStringLiteral("Показывать/не показывать легенду"), true);
    btnLegend->setChecked(GlobalReadInteger(ConfigSection(), QStringLiteral("showlegend"), 0) != 0);
    btnSetup = tool(QStringLiteral("Настройка"), "btnSetup", QStringLiteral("Настройки графиков"), false);
    btnRefresh = tool(QStringLiteral("Обновить"), "btnRefresh", QStringLiteral("Обновить график"), false);
    connect(btnMarks, &QToolButton::toggled, this, [this](bool On) {
        // Without a configuration the choice is not stored, but the chart is still redrawn with
        // it.
        if (TGlobalConfig *cfg = GlobalConfig())
            cfg->WriteInteger(ConfigSection(), QStringLiteral("showmarks"), On ? 1 : 0, 1);
        Rebuild();
    });
    connect(btnLegend, &QToolButton::toggled, this, [this] { Rebuild(); });
    connect(btnSetup, &QToolButton::clicked, this, [this] { ShowSetup(); });
    connect(btnRefresh, &QToolButton::clicked, this, [this] { Rebuild(); });
    AddPrintTools(top);
    lv->addLayout(top);
    FView = new QChartView(this);
    FView->setObjectName(QStringLiteral("chartView"));
    FView->setRenderHint(QPainter::Antialiasing);
    lv->addWidget(FView, 1);
    F3D = new TChart3DView(this);
    F3D->hide();
    lv->addWidget(F3D, 1);
}

bool TframeGraph::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AWatched == cbTimeField && AEvent->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(AEvent)->key() == Qt::Key_Delete) {
        // At the first entry there is no grouping over time to drop, so nothing is rebuilt; the
        // key is consumed all the same.
        if (cbTimeField->currentIndex() != 0) {
            // The flag silences the combo box's own slot. Rebuild is then called exactly once,
            // whether automatic repaint is on or off.
            FFilling = true;
            cbTimeField->setCurrentIndex(0);
            FFilling = false;
            Rebuild();
        }
        return true;
    }
    return QWidget::eventFilter(AWatched, AEvent);
}

// Read anew on each call, so a value written by the setup dialog counts from the next build on.
bool TframeGraph::Is3D() const { return GlobalReadInteger(ConfigSection(), QStringLiteral("view3d"), 1) != 0; }

void TframeGraph::OfferFields()
{
    QStringList names;
    if (FTable)
        for (const TStatColumn &c : FTable->Columns)
            names << c.Name;
    // Rebuild comes through here each time. Leaving the lists alone while the column names and
    // their order are the same keeps the user's choices and emits no signals.
    if (names == FOffered)
        return;
    // The choices are remembered by column name, not by position, since a new table may order its
    // columns differently. They must be read before the lists are cleared.
    const QString field = cbField->currentData().toString(), measure = cbMeasure->currentData().toString(),
                  time = cbTimeField->currentData().toString();
    FOffered = names;
    FFilling = true;
    cbField->clear();
    cbMeasure->clear();
    cbTimeField->clear();
    // Empty item data stands for no column: Points then counts records, and Rebuild takes an empty
    // time field as no grouping over time.
    cbMeasure->addItem(QStringLiteral("Количество"), QString());
    cbTimeField->addItem(QStringLiteral("( нет )"), QString());
    if (FTable)
        for (const TStatColumn &c : FTable->Columns) {
            cbField->addItem(c.Caption, c.Name);
            if (IsStatMeasure(c))
                cbMeasure->addItem(c.Caption, c.Name);
            if (c.Kind == TStatKind::DateTime)
                cbTimeField->addItem(c.Caption, c.Name);
        }
    // A remembered column that is gone leaves the first entry current: no time grouping, the
    // record count, or the first column of the table.
    if (cbTimeField->findData(time) >= 0)
        cbTimeField->setCurrentIndex(cbTimeField->findData(time));
    if (cbField->findData(field) >= 0)
        cbField->setCurrentIndex(cbField->findData(field));
    if (cbMeasure->findData(measure) >= 0)
        cbMeasure->setCurrentIndex(cbMeasure->findData(measure));
    FFilling = false;
}

void TframeGraph::SetTable(const TStatTable *ATable)
{
    // Only the pointer is kept, so the table must stay alive until another one, or null, is set
    // here.
    FTable = ATable;
    OfferFields();
    Invalidate();
}

void TframeGraph::Invalidate()
{
    FStale = true;
    // A hidden sheet starts no timer; the flag waits for showEvent. Several calls in a row may
    // queue several timers, but the first build clears FStale and the rest do nothing. With this
    // as context, a pending timer dies with the widget.
    if (isVisible())
        QTimer::singleShot(0, this, [this] {
            if (FStale && isVisible())
                Rebuild();
        });
}

void TframeGraph::showEvent(QShowEvent *AEvent)
{
    QWidget::showEvent(AEvent);
    if (FStale)
        QTimer::singleShot(0, this, [this] {
            if (FStale)
                Rebuild();
        });
}

TfrmGraphSetup::TfrmGraphSetup(QWidget *AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("frmGraphSetup"));
    setWindowTitle(QStringLiteral("Настройки графиков"));
    auto *lv = new QVBoxLayout(this);
    chkView3D = new QCheckBox(QStringLiteral("Трехмерный вид"), this);
    chkView3D->setObjectName(QStringLiteral("chkView3D"));
    lv->addWidget(chkView3D);
    lv->addWidget(new QLabel(QStringLiteral("Максимальное число значений на графике при группировке:"), this));
    edMaxPoints = new QLineEdit(this);
    edMaxPoints->setObjectName(QStringLiteral("edMaxPoints"));
    lv->addWidget(edMaxPoints);
    chkRotateLabels = new QCheckBox(QStringLiteral("Поворачивать нижние подписи на 90°"), this);
    chkRotateLabels->setObjectName(QStringLiteral("chkRotateLabels"));
    lv->addWidget(chkRotateLabels);
    chkAutoRepaint = new QCheckBox(QStringLiteral("Авт. перерисовывать при смене полей"), this);
    chkAutoRepaint->setObjectName(QStringLiteral("chkAutoRepaint"));
    lv->addWidget(chkAutoRepaint);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    btnApply = buttons->button(QDialogButtonBox::Apply);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    btnApply->setText(QStringLiteral("Применить"));
    // The Apply button does not emit accepted, so it needs a connection of its own; it saves and
    // leaves the dialog open.
    connect(btnApply, &QPushButton::clicked, this, [this] { Apply(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lv->addWidget(buttons);
    const QString section = TframeGraph::ConfigSection();
    // The defaults here must agree with those used where the chart reads the same keys, or the
    // dialog would show a state the chart does not use while nothing is stored.
    chkView3D->setChecked(GlobalReadInteger(section, QStringLiteral("view3d"), 1) != 0);
    edMaxPoints->setText(QString::number(GlobalReadInteger(section, QStringLiteral("maxpointcount"), 20)));
    chkRotateLabels->setChecked(GlobalReadInteger(section, QStringLiteral("rotatebotmaxislabels"), 1) != 0);
    chkAutoRepaint->setChecked(GlobalReadInteger(section, QStringLiteral("auto_repaint"), 1) != 0);
}

void TfrmGraphSetup::accept()
{
    Write();
    QDialog::accept();
}

// What is applied stays written even if the dialog is then cancelled. With a parent that is not a
// TframeGraph, or with none, the settings are only saved.
void TfrmGraphSetup::Apply()
{
    Write();
    // The chart the dialog belongs to shows the settings at once.
    if (auto *g = qobject_cast<TframeGraph *>(parentWidget()))
        g->Rebuild();
}

void TfrmGraphSetup::Write()
{
    if (TGlobalConfig *cfg = GlobalConfig()) {
        const QString section = TframeGraph::ConfigSection();
        bool ok = false;
        // The conversion also fails for an empty text or a number too large for int. So " 15 " is
        // stored as 15, while "abc", "-3" and "0" are all stored as 20.
        const int n = edMaxPoints->text().trimmed().toInt(&ok);
        // A text that is no number is the usual twenty; fewer than one group draws nothing useful.
        cfg->WriteInteger(section, QStringLiteral("maxpointcount"), ok && n > 0 ? n : 20);
        cfg->WriteInteger(section, QStringLiteral("view3d"), chkView3D->isChecked() ? 1 : 0);
        cfg->WriteInteger(section, QStringLiteral("rotatebotmaxislabels"), chkRotateLabels->isChecked() ? 1 : 0);
        cfg->WriteInteger(section, QStringLiteral("auto_repaint"), chkAutoRepaint->isChecked() ? 1 : 0);
    }
}

int TframeGraph::MaxPoints() const
{
    const int n = GlobalReadInteger(ConfigSection(), QStringLiteral("maxpointcount"), kMaxGroups);
    // A stored zero or negative number falls back to the default, so at least one group can be
    // drawn.
    return n > 0 ? n : kMaxGroups;
}

bool TframeGraph::AutoRepaint() const { return GlobalReadInteger(ConfigSection(), QStringLiteral("auto_repaint"), 1) != 0; }

bool TframeGraph::ShowSetup()
{
    TfrmGraphSetup d(this);
    if (d.exec() != QDialog::Accepted)
        return false;
    Rebuild();
    return true;
}

// An unknown group field gives an empty list. A date-time field is handed to StepPoints, where
// AMaxGroups plays no part; any other field is totalled per group, sorted by value and cut to
// AMaxGroups points plus one for the rest.
QList<TChartPoint> TframeGraph::Points(const TStatTable &ATable, const QString &AField, const QString &AMeasure,
                                       int AMaxGroups)
{
    QList<TChartPoint> out;
    const int field = ATable.ColumnIndex(AField);
    if (field < 0)
        return out;
    const int measure = ATable.ColumnIndex(AMeasure);
    const auto value = [](const TStatGroupTotal &G, bool ACount) {
        // The sum becomes a double only here, by way of its text, so rounding touches the drawn
        // value and not the adding up.
        return ACount ? double(G.Count) : G.Sums[0].ToString().toDouble();
    };
    const bool count = measure < 0;
    // By day (or by the steps the column is cut to), every step of the span, the empty ones at zero.
    if (ATable.Columns[field].Kind == TStatKind::DateTime)
        return StepPoints(ATable, field, count ? -1 : measure);
    // When counting, the group field is passed in the measure's place merely to have a column
    // there; its sum is never read, as value takes Count.
    std::vector<TStatGroupTotal> groups = StatGroupTotals(ATable, {field}, {count ? field : measure});
    // Each value is paired with the index of its group, so the groups themselves need not be moved
    // while sorting.
    std::vector<std::pair<double, size_t>> order;
    for (size_t i = 0; i < groups.size(); ++i)
        order.emplace_back(value(groups[i], count), i);
    // Only the values are compared, and the stable sort leaves groups of equal value in the order
    // they were totalled.
    std::stable_sort(order.begin(), order.end(), [](const auto &A, const auto &B) { return A.first > B.first; });
    double rest = 0;
    // Kept apart from the sum, because the remaining groups may add up to zero and must still get
    // their point.
    bool hasRest = false;
    // With AMaxGroups 2 and the values 5, 9, 3 and 1, the points are 9 and 5, followed by "Прочие"
    // with 3 + 1 = 4.
    for (size_t i = 0; i < order.size(); ++i) {
        if (int(i) < AMaxGroups) {
            out << TChartPoint{groups[order[i].second].Caption, order[i].first};
        } else {
            rest += order[i].first;
            hasRest = true;
        }
    }
    if (hasRest)
        out << TChartPoint{QStringLiteral("Прочие"), rest};
    return out;
}

void TframeGraph::Rebuild()
{
    // Cleared before anything else, so that a table set or invalidated while the columns are being
    // filled marks the chart stale again and is not lost.
    FStale = false;
    OfferFields();
    // The callback runs only if one of the three chosen columns was left unfilled. When it returns
    // true the page has taken over the build, and going on here would draw the chart a second
    // time.
    if (FTable && FillUnfilled
        && FTable->LeftUnfilled({cbField->currentData().toString(), cbMeasure->currentData().toString(),
                                 cbTimeField->currentData().toString()})
        && FillUnfilled())
        return;
    FPoints = FTable ? Points(*FTable, cbField->currentData().toString(), cbMeasure->currentData().toString(), MaxPoints())
                     : QList<TChartPoint>();
    auto *chart = new QChart;
    chart->legend()->setVisible(btnLegend->isChecked());
    const bool marks = btnMarks->isChecked();
    const bool rotate = GlobalReadInteger(ConfigSection(), QStringLiteral("rotatebotmaxislabels"), 1) != 0;
    chart->setTitle(cbMeasure->currentText() + QStringLiteral(" по полю «") + cbField->currentText() + u'»');
    const int kind = Kind();
    const QString timeField = cbTimeField->currentData().toString();
    // Emptied first, so ShownSpan holds nothing from an earlier build when the new chart is not
    // over time.
    FSpan = {};
    // A pie has no time axis, and a field cannot be spread over itself; both cases fall through to
    // the plain chart of FPoints.
    if (FTable && !timeField.isEmpty() && timeField != cbField->currentData().toString() && kind != gkPie) {
        // No view owns this chart yet, so it has to be deleted by hand before TimeChart supplies
        // another.
        delete chart;
        chart = TimeChart(marks, rotate);
        ApplyLegend(chart);
        // The view takes ownership of the new chart and gives up the old one, which must therefore
        // be fetched before the swap and deleted after it.
        QChart *old = FView->chart();
        FView->setChart(chart);
        delete old;
        // One row of blocks or one ribbon per group, one behind the other.
        const bool depth = Is3D();
        F3D->SetSeries(FSpan.Days, FSpan.Series, kind, chart->title(), marks, rotate,
                       btnLegend->isChecked() ? LegendEntries(FSpan.Series) : QStringList());
        FView->setVisible(!depth);
        F3D->setVisible(depth);
        return;
    }
    QStringList captions;
    for (const TChartPoint &p : FPoints)
        captions << p.Caption;
    double top = 0;
    for (const TChartPoint &p : FPoints)
        top = std::max(top, p.Value);
    if (kind == gkPie) {
        auto *s = new QPieSeries;
        for (const TChartPoint &p : FPoints)
            s->append(p.Caption, p.Value);
        s->setLabelsVisible(marks);
        chart->addSeries(s);
        // A pie shows its legend whatever the state of btnLegend, as it has no axis to carry the
        // group names.
        chart->legend()->setVisible(true);
        chart->legend()->setAlignment(Qt::AlignRight);
    } else if (kind == gkBar || kind == gkHorizontalBar) {
        auto *set = new QBarSet(cbMeasure->currentText());
        for (const TChartPoint &p : FPoints)
            *set << p.Value;
        // The casts give both branches of the conditional the common base type it requires.
        QAbstractBarSeries *s = kind == gkBar ? static_cast<QAbstractBarSeries *>(new QBarSeries)
                                              : static_cast<QAbstractBarSeries *>(new QHorizontalBarSeries);
        s->append(set);
        s->setLabelsVisible(marks);
        chart->addSeries(s);
        auto *cat = new QBarCategoryAxis;
        cat->append(captions);
        if (kind == gkBar && rotate)
            cat->setLabelsAngle(-90);
        auto *val = new QValueAxis;
        // A tenth is left above the tallest bar: a top of 50 gives an axis from 0 to 55. With no
        // points or only zeros the axis runs from 0 to 1, which avoids an empty range.
        val->setRange(0, top > 0 ? top * 1.1 : 1);
        chart->addAxis(cat, kind == gkBar ? Qt::AlignBottom : Qt::AlignLeft);
        chart->addAxis(val, kind == gkBar ? Qt::AlignLeft : Qt::AlignBottom);
        // An axis can be attached only after both it and the series have been added to the chart.
        s->attachAxis(cat);
        s->attachAxis(val);
    } else {
        auto *line = new QLineSeries;
        for (int i = 0; i < FPoints.size(); ++i)
            line->append(i, FPoints[i].Value);
        line->setPointLabelsVisible(marks);
        line->setPointLabelsFormat(QStringLiteral("@yPoint"));
        QAbstractSeries *s = line;
        if (kind == gkArea) {
            auto *area = new QAreaSeries(line);
            area->setPointLabelsVisible(marks);
            area->setPointLabelsFormat(QStringLiteral("@yPoint"));
            s = area;
        }
        chart->addSeries(s);
        // The area series does not own its edge line (the chart takes only the area).
        if (s != line)
            line->setParent(s);
        // This axis only shows the captions and is not attached to the series, whose points lie at
        // the numbers 0, 1, 2 and so on; the hidden axis below places them.
        auto *cat = new QBarCategoryAxis;
        cat->append(captions);
        if (rotate)
            cat->setLabelsAngle(-90);
        auto *val = new QValueAxis;
        val->setRange(0, top > 0 ? top * 1.1 : 1);
        chart->addAxis(cat, Qt::AlignBottom);
        chart->addAxis(val, Qt::AlignLeft);
        s->attachAxis(val);
        auto *x = new QValueAxis;
        // Half a step on either side puts each point in the middle of its category. Four points
        // give -0.5 to 3.5, so point 0 lies an eighth of the way along, at the centre of the first
        // of four categories. No points give -0.5 to 0.5.
        x->setRange(-0.5, std::max<qsizetype>(FPoints.size(), 1) - 0.5);
        x->setVisible(false);
        chart->addAxis(x, Qt::AlignTop);
        s->attachAxis(x);
    }
    ApplyLegend(chart);
    QChart *old = FView->chart();
    FView->setChart(chart);
    delete old;
    const bool depth = Is3D();
    // The view with depth takes rows of values, so the plain chart is passed as a single row with
    // the group captions in place of the days. It is filled even while hidden.
    TChartTimeSeries one{cbMeasure->currentText(), {}};
    for (const TChartPoint &p : FPoints)
        one.Values << p.Value;
    F3D->SetSeries(captions, {one}, kind, chart->title(), marks, rotate,
                   btnLegend->isChecked() && kind != gkPie ? LegendEntries({one}) : QStringList());
    FView->setVisible(!depth);
    F3D->setVisible(depth);
}
