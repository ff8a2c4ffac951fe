// The segment usage frame (see the header).
#include "dbtools/segment_usage.h"

#include "base/message_sink.h"

#include <QAction>
#include <algorithm>
#include <QCheckBox>
#include <QDateEdit>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QPointer>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidget>
#include <QValueAxis>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>

namespace {

// Holds the one open window. QPointer turns null by itself when the window is destroyed, so Show
// can tell "never opened or already closed" from "open" without any cleanup code.
QPointer<TframeSegmentUsage> g_frame;

// Data roles kept on column 0 of every tree item. Fill writes them and DrawChart reads them to
// decide whose history to plot, so a new kind of row must set at least rKind.
enum TRole { rKind = Qt::UserRole, rTs, rTable };

// Formats with two decimals, so 12.5 becomes "12.50". The value is not converted, and the percent
// columns use it as well.
QString Mb(double V) { return QString::number(V, 'f', 2); }

// Fills columns 3 to 7, whose order must match the header labels set in the constructor. Columns 0
// to 2 are left to the caller, since they name the group or the grand total.
void SetTotals(QTreeWidgetItem *It, const TSegmentTotals &T)
{
    It->setText(3, Mb(T.TUsage));
    It->setText(4, Mb(T.TsUsage));
    It->setText(5, Mb(T.Pct));
    It->setText(6, Mb(T.TsSpace));
    It->setText(7, Mb(T.PctAll));
    QFont f = It->font(0);
    f.setBold(true);
    for (int c = 0; c < 8; ++c)
        It->setFont(c, f);
}

} // namespace

// Builds the widgets first and connects the signals last, so the initial setChecked calls start no
// loading or drawing. The database is not touched until Setup.
TframeSegmentUsage::TframeSegmentUsage(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("frameSegmentUsage"));
    setWindowTitle(QStringLiteral("Статистика по использованию памяти таблицами"));
    resize(1100, 700);
    auto *l = new QVBoxLayout(this);
    auto *tb = new QToolBar(this);
    chbPeriod = new QCheckBox(QStringLiteral("Данные за период:"), tb);
    edFrom = new QDateEdit(QDate::currentDate().addMonths(-1), tb);
    edTo = new QDateEdit(QDate::currentDate(), tb);
    for (QDateEdit *e : {edFrom, edTo}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    tb->addWidget(chbPeriod);
    tb->addWidget(edFrom);
    tb->addWidget(new QLabel(QStringLiteral(" - "), tb));
    tb->addWidget(edTo);
    tb->addSeparator();
    acRefresh = tb->addAction(QStringLiteral("Обновить"));
    acRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    acFull = tb->addAction(QStringLiteral("Развернуть группы"));
    acLite = tb->addAction(QStringLiteral("Свернуть группы"));
    acSortDef = tb->addAction(QStringLiteral("Сортировать по умолчанию"));
    acSortDef->setToolTip(QStringLiteral("Сортировка по умолчанию (табличное пр-во, использование памяти, таблица)"));
    l->addWidget(tb);
    tb = new QToolBar(this);
    acGroupByTableSpace = tb->addAction(QStringLiteral("Группировать по табл. пр-ву"));
    acGroupByTableSpace->setToolTip(QStringLiteral("Группировать по имени табличного пространства"));
    acGroupByTable = tb->addAction(QStringLiteral("Группировать по таблице"));
    acGroupByTable->setToolTip(QStringLiteral("Группировать по имени таблицы"));
    for (QAction *a : {acGroupByTableSpace, acGroupByTable})
        a->setCheckable(true);
    acGroupByTableSpace->setChecked(true);
    acShowGraph = tb->addAction(QStringLiteral("График"));
    acShowGraph->setCheckable(true);
    acShowGraph->setChecked(true);
    l->addWidget(tb);

    auto *split = new QSplitter(Qt::Vertical, this);
    vstData = new QTreeWidget(split);
    vstData->setAlternatingRowColors(true);
    vstData->setHeaderLabels({QStringLiteral("Tablespace"), QStringLiteral("Table"), QStringLiteral("Comment"),
                              QStringLiteral("T Usage, Mb"), QStringLiteral("TS Usage, Mb"), QStringLiteral("TU/TSU, %"),
                              QStringLiteral("TS Size, Mb"), QStringLiteral("TU/TSS, %")});
    const char *hints[] = {"Табличное пространство", "Таблица", "Описание", "Размер таблицы, МБ",
                           "Использовано табличным пространством, МБ",
                           "Процент от общего использования табличным пр-вом, %", "Выделено табличному пространству, МБ",
                           "Процент от всей памяти табличного пр-ва, %"};
    for (int c = 0; c < 8; ++c) {
        vstData->headerItem()->setToolTip(c, QString::fromUtf8(hints[c]));
        // The comment column is left out of the automatic sizing because its texts can be long; it
        // starts at a fixed width instead.
        if (c != 2)
            vstData->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    }
    vstData->header()->resizeSection(2, 260);
    auto *chartPanel = new QWidget(split);
    auto *cl = new QVBoxLayout(chartPanel);
    cl->setContentsMargins(0, 0, 0, 0);
    chart = new QChartView(chartPanel);
    chart->setRenderHint(QPainter::Antialiasing);
    chart->setMinimumHeight(220);
    cl->addWidget(chart, 1);
    chbLabels = new QCheckBox(QStringLiteral("Метки"), chartPanel);
    cl->addWidget(chbLabels);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    l->addWidget(split, 1);

    // The chart takes ownership of the series and the axes. Series and axes have to be added to
    // the chart before attachAxis can link them, so the order of these steps matters.
    FSeries = new QLineSeries;
    FSeries->setPointsVisible(true);
    chart->chart()->addSeries(FSeries);
    chart->chart()->legend()->setAlignment(Qt::AlignBottom);
    FAxisX = new QDateTimeAxis;
    FAxisX->setFormat(QStringLiteral("dd/MM/yy"));
    FAxisY = new QValueAxis;
    FAxisY->setTitleText(QStringLiteral("Использование памяти, Мб"));
    chart->chart()->addAxis(FAxisX, Qt::AlignBottom);
    chart->chart()->addAxis(FAxisY, Qt::AlignLeft);
    FSeries->attachAxis(FAxisX);
    FSeries->attachAxis(FAxisY);
    // No axes until there are points: an empty chart would read from 1 January 1970.
    FAxisX->setVisible(false);
    FAxisY->setVisible(false);

    // Wraps slots that read the database. An exception must not travel out of a slot into the Qt
    // event loop, so it ends here as a message box.
    auto guarded = [this](auto AWork) {
        try {
            AWork();
        } catch (const std::exception &e) {
            MsgError(this, QString::fromLocal8Bit(e.what()));
        }
    };
    connect(acRefresh, &QAction::triggered, this, [this, guarded] { guarded([this] { Refresh(); }); });
    for (QObject *o : {static_cast<QObject *>(chbPeriod), static_cast<QObject *>(edFrom), static_cast<QObject *>(edTo)}) {
        // Toggling the period box always changes the rows wanted, so it reloads at once. A date
        // edit reloads only while the box is ticked, because otherwise PeriodBounds ignores the
        // dates.
        if (auto *c = qobject_cast<QCheckBox *>(o))
            connect(c, &QCheckBox::toggled, this, [this, guarded] { guarded([this] { Refresh(); }); });
        else
            connect(static_cast<QDateEdit *>(o), &QDateEdit::dateChanged, this,
                    [this, guarded] { guarded([this] { if (chbPeriod->isChecked()) Refresh(); }); });
    }
    connect(acFull, &QAction::triggered, this, [this] { ExpandAll(true); });
    connect(acLite, &QAction::triggered, this, [this] { ExpandAll(false); });
    connect(acSortDef, &QAction::triggered, this, [this] { Fill(); });
    // Connected to triggered, not toggled: SetGroupBy calls setChecked on both actions, which
    // emits toggled but not triggered, so it cannot call itself again. Clicking the active
    // grouping unticks it and gives the flat list.
    connect(acGroupByTableSpace, &QAction::triggered, this,
            [this](bool On) { SetGroupBy(On ? gbTableSpace : gbNone); });
    connect(acGroupByTable, &QAction::triggered, this, [this](bool On) { SetGroupBy(On ? gbTable : gbNone); });
    connect(acShowGraph, &QAction::toggled, this, [this, chartPanel, guarded](bool On) {
        chartPanel->setVisible(On);
        // DrawChart returns early while the graph is off, so the chart may belong to an earlier
        // selection and is redrawn when it is shown again.
        if (On)
            guarded([this] { DrawChart(); });
    });
    connect(chbLabels, &QCheckBox::toggled, this, [this, guarded] { guarded([this] { DrawChart(); }); });
    connect(vstData, &QTreeWidget::currentItemChanged, this, [this, guarded] { guarded([this] { DrawChart(); }); });
}

bool TframeSegmentUsage::IsEnabled(TbuDBConnection *ADB)
{
    return ADB && SegmentUsageEnabled(ADB);
}

// Opens the window on the first call and brings the same one to the front on later calls. When the
// first load fails, the error is shown and the window still opens, with an empty grid.
TframeSegmentUsage *TframeSegmentUsage::Show(QWidget *AOwner, TbuDBConnection *ADB)
{
    if (!g_frame) {
        g_frame = new TframeSegmentUsage(AOwner);
        // A widget with a parent would otherwise be embedded in it; this flag makes it a separate
        // window that the parent still owns.
        g_frame->setWindowFlag(Qt::Window);
        g_frame->setAttribute(Qt::WA_DeleteOnClose);
        try {
            g_frame->Setup(ADB);
        } catch (const std::exception &e) {
            MsgError(AOwner, QString::fromLocal8Bit(e.what()));
        }
    }
    g_frame->show();
    g_frame->raise();
    return g_frame;
}

void TframeSegmentUsage::Setup(TbuDBConnection *ADB)
{
    // Stored before the first read, so if that read throws, the refresh action can try again on
    // the same connection.
    FDB = ADB;
    Refresh();
}

// Refresh and DrawChart both take their limits from here, which keeps the grid and the chart on
// the same period. With the box off both values are null.
void TframeSegmentUsage::PeriodBounds(QDateTime &AFrom, QDateTime &ATo) const
{
    AFrom = ATo = QDateTime();
    if (chbPeriod->isChecked()) {
        AFrom = QDateTime(edFrom->date(), QTime(0, 0));
        // The end day counts in full: 1 to 31 March gives 1 March 00:00:00 to 31 March 23:59:59.
        ATo = QDateTime(edTo->date(), QTime(23, 59, 59));
    }
}

void TframeSegmentUsage::Refresh()
{
    if (!FDB)
        return;
    QDateTime from, to;
    PeriodBounds(from, to);
    // FRows is replaced only after the query has returned, so an exception leaves the previous
    // rows and grid in place. Regrouping and sorting work from FRows and need no new query.
    FRows = SegmentUsageLatest(FDB, from, to);
    Fill();
}

// Also keeps the two actions exclusive: choosing one grouping unticks the other, and gbNone
// unticks both.
void TframeSegmentUsage::SetGroupBy(TGroupBy AGroupBy)
{
    FGroupBy = AGroupBy;
    acGroupByTableSpace->setChecked(AGroupBy == gbTableSpace);
    acGroupByTable->setChecked(AGroupBy == gbTable);
    Fill();
}

void TframeSegmentUsage::ExpandAll(bool AExpand)
{
    // Remembered so that Fill, which rebuilds the groups on each refresh or regrouping, can
    // restore the same state.
    FCollapsed = !AExpand;
    for (int i = 0; i < vstData->topLevelItemCount(); ++i)
        vstData->topLevelItem(i)->setExpanded(AExpand);
}

void TframeSegmentUsage::Fill()
{
    vstData->clear();
    // clear() has just deleted the old totals item, so the pointer must not outlive it.
    FTotals = nullptr;
    // the default order: tablespace, the largest tables first, then by name
    QList<TSegmentRow> rows = FRows;
    // Sorts a copy and leaves FRows in query order. Within one tablespace, tables of 5, 9 and 9 Mb
    // come out as both 9s by name, then the 5.
    std::stable_sort(rows.begin(), rows.end(), [](const TSegmentRow &A, const TSegmentRow &B) {
        if (A.TsName != B.TsName)
            return A.TsName < B.TsName;
        if (A.TUsage != B.TUsage)
            return A.TUsage > B.TUsage;
        return A.TName < B.TName;
    });
    // The new item has no parent yet; addTopLevelItem or addChild hands it to the tree.
    auto rowItem = [](const TSegmentRow &R) {
        auto *it = new QTreeWidgetItem({R.TsName, R.TName, R.TComments, Mb(R.TUsage), Mb(R.TsUsage), Mb(R.Pct),
                                        Mb(R.TsSpace), Mb(R.PctAll)});
        it->setData(0, rKind, int(TSegmentNode::Table));
        it->setData(0, rTs, R.TsName);
        it->setData(0, rTable, R.TName);
        return it;
    };
    if (FGroupBy == gbNone) {
        for (const TSegmentRow &r : rows)
            vstData->addTopLevelItem(rowItem(r));
    } else {
        QMap<QString, QList<TSegmentRow>> groups;
        // QMap would return the keys in its own order, so the order of first appearance is kept
        // separately. Rows are sorted by tablespace first, so tablespace groups are already in
        // order.
        QStringList order;
        for (const TSegmentRow &r : rows) {
            const QString key = FGroupBy == gbTableSpace ? r.TsName : r.TName;
            if (!groups.contains(key))
                order << key;
            groups[key] << r;
        }
        // A table name first appears wherever its tablespace falls in the sort, so table groups
        // need a sort of their own.
        if (FGroupBy == gbTable)
            order.sort();
        for (const QString &key : order) {
            auto *g = new QTreeWidgetItem({FGroupBy == gbTableSpace ? key : QString(), FGroupBy == gbTable ? key : QString()});
            g->setData(0, rKind, int(FGroupBy == gbTableSpace ? TSegmentNode::TableSpace : TSegmentNode::TableGroup));
            g->setData(0, rTs, key);
            // A group stores its key under both roles; rKind tells DrawChart which of the two is
            // meant.
            g->setData(0, rTable, key);
            // The flag is true only when all rows of the group share one tablespace. Table groups
            // and the grand total can span several and pass false.
            SetTotals(g, SegmentTotals(groups[key], FGroupBy == gbTableSpace));
            for (const TSegmentRow &r : groups[key])
                g->addChild(rowItem(r));
            vstData->addTopLevelItem(g);
            // Expansion is a state of the view, so it takes effect only once the item is in the
            // tree.
            g->setExpanded(!FCollapsed);
        }
    }
    // With no rows there is no totals line either, and the tree stays empty. DrawChart relies on
    // this to choose its "no data" title.
    if (!rows.isEmpty()) {
        FTotals = new QTreeWidgetItem({QStringLiteral("Итого")});
        FTotals->setData(0, rKind, int(TSegmentNode::All));
        SetTotals(FTotals, SegmentTotals(rows, false));
        vstData->addTopLevelItem(FTotals);
    }
    acFull->setEnabled(FGroupBy != gbNone);
    acLite->setEnabled(FGroupBy != gbNone);
    for (int c = 0; c < 8; ++c)
        vstData->resizeColumnToContents(c);
}

// Plots the history of the current row, group or grand total.
void TframeSegmentUsage::DrawChart()
{
    QTreeWidgetItem *it = vstData->currentItem();
    if (!acShowGraph->isChecked() || !FDB)
        return;
    if (!it) {
        // Nothing chosen (or nothing left after a refresh): an empty chart without axes.
        FSeries->clear();
        FSeries->setName(QString());
        FAxisX->setVisible(false);
        FAxisY->setVisible(false);
        chart->chart()->setTitle(vstData->topLevelItemCount() ? QString() : QStringLiteral("Нет данных за период"));
        return;
    }
    const auto kind = TSegmentNode(char(it->data(0, rKind).toInt()));
    const QString ts = it->data(0, rTs).toString(), table = it->data(0, rTable).toString();
    QString title;
    switch (kind) {
    case TSegmentNode::Table: title = QStringLiteral("Таблица ") + table; break;
    case TSegmentNode::TableSpace: title = QStringLiteral("Табличное пр-во ") + ts; break;
    case TSegmentNode::TableGroup: title = QStringLiteral("Таблица ") + table; break;
    case TSegmentNode::All: title = QStringLiteral("Общий размер таблиц"); break;
    }
    QDateTime from, to;
    PeriodBounds(from, to);
    // Read before the series is cleared, so a failed query leaves the old line on the chart.
    const auto points = SegmentUsageHistory(FDB, kind, ts, table, from, to);
    FSeries->clear();
    FAxisX->setVisible(!points.isEmpty());
    FAxisY->setVisible(!points.isEmpty());
    chart->chart()->setTitle(points.isEmpty() ? QStringLiteral("Нет данных за период") : QString());
    if (points.isEmpty()) {
        FSeries->setName(title);
        return;
    }
    // a stepped line: each value holds until the next snapshot
    QList<double> values;
    for (int i = 0; i < points.size(); ++i) {
        const double x = double(points[i].first.toMSecsSinceEpoch());
        // Repeats the previous value at the new time to form the step. Snapshots of 10, 12 and 11
        // Mb give heights 10, 10, 12, 12, 11, so n snapshots make 2n - 1 points.
        if (i > 0)
            FSeries->append(x, points[i - 1].second);
        FSeries->append(x, points[i].second);
        values << points[i].second;
    }
    FSeries->setName(title);
    FSeries->setPointLabelsVisible(chbLabels->isChecked());
    FSeries->setPointLabelsFormat(QStringLiteral("@yPoint"));
    const auto range = SegmentAxisRange(values);
    FAxisY->setRange(range.first, range.second);
    const QDateTime first = points.first().first, last = points.last().first;
    // One tick per day within 2 to 10: snapshots three days apart give 4 ticks, a single day is
    // raised to 2, and 30 days are cut to 10.
    FAxisX->setTickCount(int(std::clamp<qint64>(first.daysTo(last) + 1, 2, 10)));
    // One snapshot would give an axis of zero width, so it is centred in a range of two days.
    if (first == last)
        FAxisX->setRange(first.addDays(-1), first.addDays(1));
    else
        FAxisX->setRange(first, last);
}

// Returns the stepped points as plotted, with x in milliseconds since the epoch.
QList<QPointF> TframeSegmentUsage::ChartPoints() const { return FSeries->points(); }
// This is the series name shown in the legend; the chart's own title carries only the "no data"
// message.
QString TframeSegmentUsage::ChartTitle() const { return FSeries->name(); }
