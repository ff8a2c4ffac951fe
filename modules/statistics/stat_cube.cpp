// The cube sheet (see the header).
#include "stat_cube.h"
#include "stat_chart.h"

#include "treegrid/virtual_string_tree.h"

#include "base/progress_manager.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QHeaderView>
#include <QTabWidget>
#include <QTableWidget>
#include <QValueAxis>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Shows a pivot of a statistics table as a tree grid, a bar chart and a list of the records. The
// combo boxes hold the arrangement: Layout reads it from them, and a user's change runs Rebuild,
// which builds FPivot and refills the grid. The chart and the records are only marked stale then,
// and are filled when their tab is the current one. Grid nodes hold pointers into FPivot, so a
// change of FPivot has to be followed by FillGrid. SetTable and SetLayout do not build anything;
// Rebuild has to follow them.
struct CubeNodeData
{
    const TPivotNode *Node;
    bool Total;
};

} // namespace

TframeCube::TframeCube(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("frameCube"));
    auto *lv = new QVBoxLayout(this);
    lv->setContentsMargins(2, 2, 2, 2);
    auto *top = new QHBoxLayout;
    const auto combo = [&](const QString &ACaption, const char *AName) {
        top->addWidget(new QLabel(ACaption, this));
        auto *c = new QComboBox(this);
        c->setObjectName(QLatin1String(AName));
        c->setMinimumWidth(130);
        top->addWidget(c);
        // Clearing a combo or adding its first item also changes the index, so without FFilling
        // each refill from code would start builds of half-filled arrangements.
        connect(c, &QComboBox::currentIndexChanged, this, [this] {
            if (!FFilling)
                Rebuild();
        });
        return c;
    };
    cbRow1 = combo(QStringLiteral("Строки:"), "cbRow1");
    cbRow2 = combo(QStringLiteral("затем:"), "cbRow2");
    cbColumn = combo(QStringLiteral("Колонки:"), "cbColumn");
    cbMeasure = combo(QStringLiteral("Мера:"), "cbMeasure");
    top->addStretch(1);
    lv->addLayout(top);

    FPages = new QTabWidget(this);
    FPages->setObjectName(QStringLiteral("TntPageControl"));
    auto *tsCube = new QWidget(FPages);
    tsCube->setObjectName(QStringLiteral("tsCube"));
    auto *cubeLayout = new QVBoxLayout(tsCube);
    cubeLayout->setContentsMargins(0, 0, 0, 0);
    FGrid = new TVirtualStringTree(tsCube);
    FGrid->setObjectName(QStringLiteral("fcGrid"));
    // GetNodeData reads a CubeNodeData from each node, so the reserved size has to stay that of
    // this type.
    FGrid->SetNodeDataSize(sizeof(CubeNodeData));
    FGrid->SetPaintOptions(FGrid->PaintOptions() | toShowHorzGridLines | toShowVertGridLines | toFullVertGridLines);
    FGrid->SetSelectionOptions(toFullRowSelect);
    FGrid->Header().SetOptions(FGrid->Header().Options() | hoVisible);
    FGrid->OnGetText = [this](PVirtualNode N, TColumnIndex Column, TVSTTextType Type, QString &Text) {
        if (Type != ttNormal)
            return;
        const auto *d = FGrid->GetNodeData<CubeNodeData>(N);
        if (!d || !d->Node)
            return;
        // Column 0 is the row caption and column n shows Cells[n - 1], so column 3 shows Cells[2].
        // A negative column turns into a huge size_t, fails the bound and leaves the text alone.
        if (Column == 0)
            Text = d->Node->Caption;
        else if (size_t(Column - 1) < d->Node->Cells.size())
            Text = FPivot.CellText(d->Node->Cells[size_t(Column - 1)]);
    };
    FGrid->OnPaintText = [this](QPainter &P, PVirtualNode N, TColumnIndex Column, TVSTTextType) {
        const auto *d = FGrid->GetNodeData<CubeNodeData>(N);
        // The last pivot column holds the row totals, so it is bold like the group rows and the
        // total row.
        const bool last = Column == FGrid->Header().Columns().Count() - 1;
        if (d && (d->Total || !d->Node->Children.empty() || last)) {
            QFont f = P.font();
            f.setBold(true);
            P.setFont(f);
        }
    };
    // The total row is tested first and keeps its own colour. A plain row returns before Action is
    // set and is erased as usual.
    FGrid->OnBeforeItemErase = [this](QPainter &, PVirtualNode N, QRect, QColor &Color, TItemEraseAction &Action) {
        const auto *d = FGrid->GetNodeData<CubeNodeData>(N);
        if (d && d->Total)
            Color = QColor(0xff, 0xf4, 0xd6);
        else if (d && !d->Node->Children.empty())
            Color = QColor(0xee, 0xf3, 0xfb);
        else
            return;
        Action = eaColor;
    };
    cubeLayout->addWidget(FGrid, 1);
    FPages->addTab(tsCube, QStringLiteral("Кросс-таблица"));
    FChart = new QChartView(FPages);
    FChart->setObjectName(QStringLiteral("fcChart"));
    FChart->setRenderHint(QPainter::Antialiasing);
    FPages->addTab(FChart, QStringLiteral("Диаграмма"));
    FSource = new QTableWidget(FPages);
    FSource->setObjectName(QStringLiteral("fcSourceGrid"));
    FSource->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FSource->verticalHeader()->setDefaultSectionSize(18);
    FSource->horizontalHeader()->setDefaultSectionSize(80);
    FPages->addTab(FSource, QStringLiteral("Исходные данные"));
    lv->addWidget(FPages, 1);
    // The chart and the records are filled when their sheet is shown.
    connect(FPages, &QTabWidget::currentChanged, this, [this] {
        if (FPages->currentWidget() == FChart && FChartStale)
            FillChart();
        if (FPages->currentWidget() == FSource && FSourceStale)
            FillSource();
    });
}

void TframeCube::FillChart()
{
    FChartStale = false;
    auto *chart = new QChart;
    chart->setTitle(cbMeasure->currentText());
    const std::vector<TPivotNode> &rows = FPivot.Rows();
    const QStringList &columns = FPivot.ColumnCaptions();
    // With no rows or no columns the chart stays empty but still replaces the old one, so no bars
    // of an earlier pivot remain.
    if (!rows.empty() && !columns.isEmpty()) {
        // One series per column value; the total column only when there are no columns.
        const int series = columns.size() > 1 ? int(columns.size()) - 1 : 1;
        // An empty measure name means counting records, so the bars take Count instead of Sum.
        const bool count = FPivot.Layout().Measure.isEmpty();
        auto *bars = new QBarSeries;
        double top = 0;
        // The total column comes last and is left out: three captions give two series, while a
        // single caption is drawn itself.
        for (int c = 0; c < series; ++c) {
            auto *set = new QBarSet(columns[c]);
            for (const TPivotNode &r : rows) {
                const TPivotCell &cell = r.Cells[size_t(c)];
                const double v = count ? double(cell.Count) : cell.Sum.ToString().toDouble();
                *set << v;
                top = std::max(top, v);
            }
            bars->append(set);
        }
        bars->setLabelsVisible(true);
        chart->addSeries(bars);
        auto *cat = new QBarCategoryAxis;
        for (const TPivotNode &r : rows)
            cat->append(r.Caption);
        auto *val = new QValueAxis;
        // A tenth is left above the tallest bar: a top of 200 gives a range of 0 to 220. Without a
        // positive value the range is 0 to 1, so that it is not empty.
        val->setRange(0, top > 0 ? top * 1.1 : 1);
        // The axes and the series have to belong to the chart before attachAxis can join them.
        chart->addAxis(cat, Qt::AlignBottom);
        chart->addAxis(val, Qt::AlignLeft);
        bars->attachAxis(cat);
        bars->attachAxis(val);
    }
    // The view takes over the new chart and hands the previous one back to the caller, which has
    // to delete it or it would leak at each refill.
    QChart *old = FChart->chart();
    FChart->setChart(chart);
    delete old;
}

void TframeCube::FillSource()
{
    FSourceStale = false;
    // Clearing drops the items and headers but keeps the dimensions, so both counts are set to
    // zero too; without a table the sheet then stays empty.
    FSource->clear();
    FSource->setRowCount(0);
    FSource->setColumnCount(0);
    if (!FTable)
        return;
    // The columns the result worked out: one it left unfilled would only show empty.
    QStringList headers;
    // Maps a grid column to its table column: with the second of three columns unfilled it holds 0
    // and 2, so grid column 1 reads table column 2.
    QList<int> shown;
    for (int c = 0; c < FTable->Columns.size(); ++c)
        if (!FTable->Unfilled.contains(FTable->Columns[c].Name)) {
            headers << FTable->Columns[c].Caption;
            shown << c;
        }
    // The counts come first because labels and items for columns or rows that do not exist yet
    // would be dropped.
    FSource->setColumnCount(int(headers.size()));
    FSource->setHorizontalHeaderLabels(headers);
    FSource->setRowCount(int(FTable->Rows.size()));
    for (int r = 0; r < int(FTable->Rows.size()); ++r)
        for (int i = 0; i < shown.size(); ++i)
            FSource->setItem(r, i, new QTableWidgetItem(TStatTable::Text(FTable->Rows[size_t(r)][shown[i]],
                                                                         FTable->Columns[shown[i]].Kind)));
}

// Refills the combos only when the list of field names, order included, differs from the one last
// offered; otherwise the user's choice is not touched.
void TframeCube::OfferFields()
{
    QStringList names;
    if (FTable)
        for (const TStatColumn &c : FTable->Columns)
            names << c.Name;
    if (names == FOffered)
        return;
    // The arrangement is read before the combos are cleared, since they are the only place that
    // holds it.
    const TPivotLayout keep = Layout();
    FOffered = names;
    FFilling = true;
    for (QComboBox *c : {cbRow1, cbRow2, cbColumn, cbMeasure})
        c->clear();
    // The first row combo gets no empty entry, so a table with columns always has at least one row
    // field.
    cbRow2->addItem(QStringLiteral("( нет )"), QString());
    cbColumn->addItem(QStringLiteral("( нет )"), QString());
    cbMeasure->addItem(QStringLiteral("Количество"), QString());
    if (FTable)
        for (const TStatColumn &c : FTable->Columns) {
            if (IsStatMeasure(c))
                cbMeasure->addItem(c.Caption, c.Name);
            cbRow1->addItem(c.Caption, c.Name);
            cbRow2->addItem(c.Caption, c.Name);
            cbColumn->addItem(c.Caption, c.Name);
        }
    // The flag does not nest: SetLayout raises and lowers it itself.
    FFilling = false;
    // Fields are found again by name. One that is gone leaves its combo on the first entry, such
    // as no column or the count.
    SetLayout(keep);
}

// Keeps the pointer, not a copy, so the table has to live until another one is set. The grid shows
// the previous pivot until Rebuild runs.
void TframeCube::SetTable(const TStatTable *ATable)
{
    FTable = ATable;
    OfferFields();
}

TPivotLayout TframeCube::Layout() const
{
    TPivotLayout l;
    // An index of -1 means that no fields are offered, and the row list then starts empty.
    if (cbRow1->currentIndex() >= 0)
        l.RowFields << cbRow1->currentData().toString();
    const QString r2 = cbRow2->currentData().toString();
    if (!r2.isEmpty())
        l.RowFields << r2;
    l.ColumnField = cbColumn->currentData().toString();
    l.Measure = cbMeasure->currentData().toString();
    return l;
}

// Selects the fields without a build. A name that a combo does not offer leaves that combo as it
// was.
void TframeCube::SetLayout(const TPivotLayout &ALayout)
{
    FFilling = true;
    const auto pick = [](QComboBox *c, const QString &AName) {
        const int i = c->findData(AName);
        if (i >= 0)
            c->setCurrentIndex(i);
    };
    if (!ALayout.RowFields.isEmpty())
        pick(cbRow1, ALayout.RowFields[0]);
    pick(cbRow2, ALayout.RowFields.size() > 1 ? ALayout.RowFields[1] : QString());
    pick(cbColumn, ALayout.ColumnField);
    pick(cbMeasure, ALayout.Measure);
    FFilling = false;
}

QStringList SheetFields(const TframeCube &ACube, const TframeGraph &AGraph)
{
    const TPivotLayout cube = ACube.Layout();
    QStringList out = cube.RowFields;
    out << cube.ColumnField << cube.Measure;
    for (const QComboBox *cb : {AGraph.cbField, AGraph.cbMeasure, AGraph.cbTimeField})
        out << cb->currentData().toString();
    out.removeAll(QString());
    return out;
}

// One hook is shared by all cubes. It is returned by reference so that a caller can assign it, and
// is empty until then.
std::function<void(const QString &)> &CubeProgressHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

void TframeCube::Rebuild()
{
    OfferFields();
    if (FTable && FillUnfilled) {
        const TPivotLayout l = Layout();
        QStringList fields = l.RowFields;
        fields << l.ColumnField << l.Measure;
        // The callback runs only when a chosen column is unfilled. True means that the sheet has
        // already been built again inside the call, so going on would build it twice.
        if (FTable->LeftUnfilled(fields) && FillUnfilled())
            return;
    }
    if (!FTable || FTable->Rows.empty()) {
        FPivot.Clear();
    } else {
        // A long build shows its progress in the wait window, whose break stops it: the cube
        // is left empty then.
        TPrgsItem item;
        // The item lives in this stack frame, so every way out of the build, exceptions included,
        // has to pass Stop first.
        PrgsMngr().Start(&item, 2000);
        try {
            FPivot.Build(*FTable, Layout(), [](bool ATransfer, qint64 ARecords) {
                const QString status = (ATransfer ? QStringLiteral("Передача записей в FastCube: ")
                                                  : QStringLiteral("Подготовка записей: "))
                                       + QString::number(ARecords);
                // An EProgressCanceled thrown by the hook leaves Build through this callback and
                // ends in the catch below.
                PrgsMngr().SetStatusText(status);
                if (CubeProgressHook())
                    CubeProgressHook()(status);
                PrgsMngr().Check(true);
            });
            PrgsMngr().Stop(&item);
        } catch (const EProgressCanceled &) {
            PrgsMngr().Stop(&item);
            FPivot.Clear();
        } catch (...) {
            PrgsMngr().Stop(&item);
            throw;
        }
    }
    FillGrid();
    // The visible sheet is filled at once because no tab change will come to do it; the other one
    // keeps its stale mark until it is opened.
    FChartStale = FSourceStale = true;
    if (FPages->currentWidget() == FChart)
        FillChart();
    else if (FPages->currentWidget() == FSource)
        FillSource();
}

void TframeCube::FillGrid()
{
    FGrid->BeginUpdate();
    FGrid->Clear();
    TVirtualTreeColumns &cols = FGrid->Header().Columns();
    cols.Clear();
    if (!FPivot.Rows().empty()) {
        TVirtualTreeColumn &first = cols.Add();
        QStringList rowCaptions;
        for (const QString &f : FPivot.Layout().RowFields)
            rowCaptions << (FTable ? FTable->Columns[FTable->ColumnIndex(f)].Caption : f);
        // Both row levels share the first column as nested nodes, so their captions are joined in
        // one heading.
        first.SetText(rowCaptions.join(QStringLiteral(" / ")));
        first.SetWidth(240);
        for (const QString &c : FPivot.ColumnCaptions()) {
            TVirtualTreeColumn &col = cols.Add();
            col.SetText(c);
            col.SetWidth(100);
            col.Alignment = Qt::AlignRight;
        }
        // A std::function, because the lambda has to call itself by name for the children.
        std::function<void(PVirtualNode, const std::vector<TPivotNode> &)> add =
            [&](PVirtualNode AParent, const std::vector<TPivotNode> &ANodes) {
                // The reference matters: the node stores the address of n, which has to be that of
                // the pivot's own row and not of a loop copy.
                for (const TPivotNode &n : ANodes) {
                    PVirtualNode node = FGrid->AddChild(AParent);
                    *FGrid->GetNodeData<CubeNodeData>(node) = {&n, false};
                    add(node, n.Children);
                }
            };
        add(nullptr, FPivot.Rows());
        // The total is a top-level node after all rows, and its flag gives it the colour and the
        // bold text.
        PVirtualNode total = FGrid->AddChild(nullptr);
        *FGrid->GetNodeData<CubeNodeData>(total) = {&FPivot.Total(), true};
        FGrid->FullExpand();
    }
    FGrid->EndUpdate();
}
