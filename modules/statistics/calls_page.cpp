// A call statistics page (see the header).
#include "calls_page.h"
#include "ui/period_selector.h"
#include "calls_page_helpers.h"
#include "stat_grid_tools.h"
#include "stat_templates.h"

#include "stat_chart.h"
#include "stat_cube.h"

#include "statistics/data/stat_totals.h"
#include "grouped_page.h"
#include "statistics/data/grouped_stats.h"
#include "tariffs/tariff_calc_window.h"
#include "zones/zpc_man.h"

#include "parameters/entity_selector_frame.h"
#include "base/phisical_fields.h"
#include "ui/data_form.h"
#include "ui/select_lines.h"

#include "base/db_connection.h"
#include "base/message_sink.h"
#include "ground/exceptions.h"
#include "session/read_route.h"
#include "session/session.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QStyle>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSortFilterProxyModel>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimeEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include <map>

using namespace CallsPage;

// The records of the result for the grid; rows are read from the table as they are painted.
class TStatTableModel : public QAbstractTableModel
{
public:
    // The model keeps a pointer to the page's result and caches the positions of its special
    // columns. The table must outlive the model, and its contents may be replaced only between
    // Begin and End, which refresh the cached positions.
    TStatTableModel(const TStatTable *ATable, const TframeCalls *APage)
        : QAbstractTableModel(const_cast<TframeCalls *>(APage)), FTable(ATable), FPage(APage), FCols(*ATable),
          FTime(ATable->ColumnIndex(QStringLiteral("$call_time")))
    {
    }
    int rowCount(const QModelIndex &AParent) const override
    {
        return AParent.isValid() ? 0 : int(FTable->Rows.size());
    }
    int columnCount(const QModelIndex &AParent) const override { return AParent.isValid() ? 0 : FTable->Columns.size(); }
    // Serves the grid, sorting and the export from the same cell through different roles. The
    // order of the display cases matters: kind, duration and service have their own text, and what
    // is left is formatted by the column's kind.
    QVariant data(const QModelIndex &AIndex, int ARole) const override
    {
        if (!AIndex.isValid())
            return QVariant();
        const QVariant &v = FTable->Rows[size_t(AIndex.row())][AIndex.column()];
        const TStatKind k = FTable->Columns[AIndex.column()].Kind;
        if (ARole == Qt::DisplayRole) {
            // The letter B or U picks its own caption; any other value is shown as transit.
            if (AIndex.column() == FCols.Kind) {
                const QString s = v.toString();
                return s == u"B" ? QStringLiteral("Тарифицирован") : s == u"U" ? QStringLiteral("Неизвестный")
                                                                   : QStringLiteral("Транзитный");
            }
            if (IsDuration(AIndex.column()) && v.isValid())
                return FPage->ShownValue(v.toString());
            if (AIndex.column() == FCols.Service && v.isValid())
                return ServiceName(v);
            if (k == TStatKind::DateTime)
                return TStatTable::ShownDateTime(TStatTable::Text(v));
            return TStatTable::Text(v, k);
        }
        // Alignment follows the declared column kind, so a numeric column stays right-aligned even
        // where a duration is shown as text.
        if (ARole == Qt::TextAlignmentRole && (k == TStatKind::Decimal || k == TStatKind::Integer))
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (ARole == StatValueRole)
            return v;
        // The workbook's number of a duration or volume, and of a time of day.
        if (ARole == StatNumberRole && v.isValid()) {
            double n = 0;
            QString mask;
            if (IsDuration(AIndex.column()) && FPage->ShownCell(v.toString(), n, mask))
                return n;
            // A time of day becomes a fraction of a day: 06:00:00 is 21600000 of 86400000 ms,
            // which gives 0.25. Text that doesn't parse as a time gives an invalid variant, as
            // does any other cell without a number here.
            if (AIndex.column() == FTime)
                if (const QTime t = QTime::fromString(v.toString(), QStringLiteral("HH:mm:ss")); t.isValid())
                    return t.msecsSinceStartOfDay() / 86400000.0;
            return QVariant();
        }
        // The grid shows the service's name, so sorting by the stored id would look random to the
        // user.
        if (ARole == StatSortRole && AIndex.column() == FCols.Service && v.isValid())
            return ServiceName(v);
        // The duration or volume is shown in the chosen unit but sorts by its value.
        if (ARole == StatSortRole && IsDuration(AIndex.column()) && v.isValid())
            return v.toString().toDouble();
        // Cells without a special sort value answer StatSortRole with an invalid variant too, as
        // they do any unhandled role.
        return QVariant();
    }
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override
    {
        if (AOrientation == Qt::Horizontal && ASection < FTable->Columns.size()) {
            if (ARole == Qt::DisplayRole)
                return FTable->Columns[ASection].Caption;
            // The kind and the duration or volume go to a workbook as the grid shows them.
            if (ARole == StatKindRole)
                return int(ASection == FCols.Kind || ASection == FCols.Service || IsDuration(ASection)
                               ? TStatKind::Text
                               : FTable->Columns[ASection].Kind);
            // A duration or volume goes as a number shown in the grid's unit; a time of day as a time.
            if (ARole == StatNumFormatRole) {
                double n = 0;
                QString mask;
                // The zero is a probe: only the number format is wanted from the call and the
                // number is dropped. The same function supplies the cell's number, so value and
                // format follow the same unit.
                if (IsDuration(ASection) && FPage->ShownCell(QStringLiteral("0"), n, mask))
                    return mask;
                if (ASection == FTime)
                    return QStringLiteral("hh:mm:ss");
                return QVariant();
            }
            if (ARole == StatHiddenRole)
                return FTable->Columns[ASection].Hidden;
        }
        return QAbstractTableModel::headerData(ASection, AOrientation, ARole);
    }
    void Begin() { beginResetModel(); }
    // The column positions are recomputed before the reset is announced, because the views ask for
    // data again as soon as it is, and stale positions would format the wrong columns.
    void End()
    {
        FCols = TCallColumns(*FTable);
        FTime = FTable->ColumnIndex(QStringLiteral("$call_time"));
        endResetModel();
    }

    // Used when only the output unit changes. Unlike a reset, a data change keeps the selection
    // and the scroll position. An empty table has no last cell to name, so it is skipped.
    void Repaint()
    {
        if (rowCount(QModelIndex()) > 0)
            emit dataChanged(index(0, 0), index(rowCount(QModelIndex()) - 1, columnCount(QModelIndex()) - 1));
    }

private:
    // The duration and the rounded one (a volume for internet records) show in the chosen unit.
    bool IsDuration(int AColumn) const { return AColumn == FCols.Value || AColumn == FCols.RatedValue; }
    // The service's name, its id when it has none.
    QVariant ServiceName(const QVariant &AId) const
    {
        const auto names = FTable->Labels.constFind(QStringLiteral("service_id"));
        if (names != FTable->Labels.constEnd())
            if (const auto it = names->constFind(AId.toLongLong()); it != names->constEnd())
                return *it;
        return TStatTable::Text(AId);
    }
    const TStatTable *FTable;
    const TframeCalls *FPage;
    TCallColumns FCols;
    int FTime = -1;
};

// The order of the steps matters. The column list comes first since the table's totals box, hidden
// columns and model are made from it, and the search panel comes before the table because the
// toolbar action that toggles it needs it.
TframeCalls::TframeCalls(const QString &AServiceClass, QWidget *AParent) : QWidget(AParent), FServiceClass(AServiceClass)
{
    setObjectName(FServiceClass == u"I" ? QStringLiteral("frameTraffic") : QStringLiteral("frameCalls1"));
    FResult.Columns = TCallSearch::Columns(false, FServiceClass);
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("splLeft"));
    FSearchPanel = BuildSearchPanel();
    split->addWidget(FSearchPanel);
    tcMain = new QTabWidget(split);
    tcMain->setObjectName(QStringLiteral("tcMain"));
    tcMain->addTab(BuildTable(), QStringLiteral("Таблица"));
    frameGraph = new TframeGraph(tcMain);
    tcMain->addTab(frameGraph, QStringLiteral("График"));
    frameCube = new TframeCube(tcMain);
    tcMain->addTab(frameCube, QStringLiteral("Fast Cube"));
    split->addWidget(tcMain);
    split->setStretchFactor(1, 1);
    split->setSizes({380, 900});
    auto *lv = new QVBoxLayout(this);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->addWidget(split);
    // Chart and cube get the address of the same result the grid's model reads. Searches therefore
    // assign into FResult and don't put another object in its place.
    frameGraph->SetTable(&FResult);
    frameCube->SetTable(&FResult);
    frameCube->SetLayout(TPivotLayout{{QStringLiteral("zone")}, QStringLiteral("call_type"), QStringLiteral("cost")});
    // A sheet is built when its tab comes to the front, so a search doesn't pay for the ones
    // nobody looks at.
    connect(tcMain, &QTabWidget::currentChanged, this, [this] { UpdateViews(); });
    // A field of the chart or the cube that the result left unfilled (picked, or kept from the
    // layout before) is filled before the sheet is built with it.
    frameGraph->FillUnfilled = [this] { return FillWantedColumns(); };
    frameCube->FillUnfilled = [this] { return FillWantedColumns(); };
}

TframeCalls::~TframeCalls() = default;

QString TframeCalls::FrameId() const
{
    return FServiceClass == u"I" ? QStringLiteral("Trafora.Traffic") : QStringLiteral("Trafora.Calls");
}

// Builds the toolbar, the grid with its totals below, and the context menu. The model is created
// before the grid tools that wrap it in a proxy, and the signal connections at the end rely on
// both.
QWidget *TframeCalls::BuildTable()
{
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("tsTable"));
    auto *lv = new QVBoxLayout(sheet);
    lv->setContentsMargins(0, 0, 0, 0);
    auto *tb = new QToolBar(sheet);
    tb->setObjectName(QStringLiteral("tbData"));
    acSum = new QAction(QStringLiteral("Показывать сумму по записям"), this);
    acSum->setObjectName(QStringLiteral("acSum"));
    acSum->setCheckable(true);
    acSum->setChecked(true);
    acSum->setShortcut(Qt::Key_F3);
    acSum->setToolTip(QStringLiteral("Показать/скрыть сумму по записям"));
    acSumSelOnly = new QAction(QStringLiteral("Только для выделенных"), this);
    acSumSelOnly->setObjectName(QStringLiteral("acSumSelOnly"));
    acSumSelOnly->setCheckable(true);
    acLeftMenu = AddSearchPanelAction(this, FSearchPanel, tb);
    tb->addSeparator();
    tb->addAction(acSum);
    tb->addAction(acSumSelOnly);
    tb->addSeparator();
    tb->addWidget(new QLabel(QStringLiteral(" Итоги по: "), tb));
    cbTotalsGroup = new QComboBox(tb);
    cbTotalsGroup->setObjectName(QStringLiteral("cbTotalsGroup"));
    // The item's data is a comma-separated list of column names that UpdateTotals and
    // WantedColumns split; the other items hold a single name.
    cbTotalsGroup->addItem(QStringLiteral("Тип направления, валюта"), QStringLiteral("call_type,currency"));
    for (const TStatColumn &c : FResult.Columns)
        // Totals by a text, or by a day or a cut of the call time.
        if ((c.Kind == TStatKind::Text && c.Name != u"reason") || (c.Kind == TStatKind::DateTime && c.Name != u"call_dt"))
            cbTotalsGroup->addItem(c.Caption, c.Name);
    cbTotalsGroup->setCurrentIndex(0);
    tb->addWidget(cbTotalsGroup);
    lv->addWidget(tb);

    auto *split = new QSplitter(Qt::Vertical, sheet);
    split->setObjectName(QStringLiteral("splTotals"));
    vstData = new QTableView(split);
    vstData->setObjectName(QStringLiteral("vstData"));
    FModel = new TStatTableModel(&FResult, this);
    // The grid tools sort through a proxy: rows of the view map to rows of the result.
    GridTools = new TStatGridTools(vstData, FModel, tb, [this] {
        return GetSearchDescription().section(QStringLiteral("\r\n"), 0, 0);
    });
    vstData->setSelectionBehavior(QAbstractItemView::SelectRows);
    vstData->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vstData->verticalHeader()->setDefaultSectionSize(20);
    vstData->verticalHeader()->hide();
    vstData->setAlternatingRowColors(true);
    vstData->horizontalHeader()->setStretchLastSection(true);
    vstData->setContextMenuPolicy(Qt::CustomContextMenu);
    // The cuts of the call time are there for grouping and charts; the grid shows them when asked.
    for (int c = 0; c < FResult.Columns.size(); ++c)
        vstData->setColumnHidden(c, FResult.Columns[c].Hidden);
    vstTotals = new QTableWidget(split);
    vstTotals->setObjectName(QStringLiteral("vstTotals"));
    vstTotals->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vstTotals->verticalHeader()->hide();
    vstTotals->verticalHeader()->setDefaultSectionSize(20);
    vstTotals->horizontalHeader()->setStretchLastSection(true);
    split->addWidget(vstData);
    split->addWidget(vstTotals);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    lv->addWidget(split, 1);

    pmData = new QMenu(this);
    pmData->setObjectName(QStringLiteral("pmData"));
    QAction *selectAll = pmData->addAction(QStringLiteral("Выделить все"));
    connect(selectAll, &QAction::triggered, vstData, &QTableView::selectAll);
    acMarkTraffic = pmData->addAction(QStringLiteral("Отметить на повторную тарификацию"));
    acMarkTraffic->setObjectName(QStringLiteral("acMarkTraffic"));
    acMarkTraffic->setToolTip(QStringLiteral("Отметить выделенные записи для повторной тарификации"));
    acMarkUnknowns = pmData->addAction(QStringLiteral("Отметить для обработки неизвестных "));
    acMarkUnknowns->setObjectName(QStringLiteral("acMarkUnknowns"));
    acMarkUnknowns->setToolTip(QStringLiteral("Отметить выделенные записи для обработки в неизвестных"));
    acTariffCalc = pmData->addAction(QStringLiteral("Тарифный калькулятор..."));
    acTariffCalc->setObjectName(QStringLiteral("acTariffCalc"));
    acTariffCalc->setShortcut(QKeySequence(Qt::Key_F9));
    acFindPhoneCode = pmData->addAction(QStringLiteral("Поиск телефонного кода"));
    acFindPhoneCode->setObjectName(QStringLiteral("acFindPhoneCode"));
    acFindPhoneCode->setShortcut(QKeySequence(Qt::Key_F10));
    acView = pmData->addAction(QStringLiteral("Просмотр записи"));
    acView->setObjectName(QStringLiteral("acView"));
    // The shortcuts work while the focus is inside this page, so another page in the same window
    // can use F9 and F10 too. The actions are also added to the page itself, as being in a popup
    // menu alone would not tie the keys to it.
    for (QAction *a : {acTariffCalc, acFindPhoneCode})
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(acTariffCalc);
    addAction(acFindPhoneCode);
    connect(acFindPhoneCode, &QAction::triggered, this, [this] { FindPhoneCode(); });
    connect(acView, &QAction::triggered, this, [this] { ViewRecord(); });
    connect(vstData, &QAbstractItemView::doubleClicked, this, [this] { ViewRecord(); });
    pmData->addSeparator();
    pmData->addMenu(GridTools->Menu());
    mnTemplates = pmData->addMenu(QStringLiteral("Шаблоны поиска"));
    mnTemplates->setObjectName(QStringLiteral("tbsiSearchTemplates"));
    acAddTemplate = new QAction(QStringLiteral("Сохранить"), this);
    acAddTemplate->setObjectName(QStringLiteral("acAddTemplate"));
    acViewTemplates = new QAction(QStringLiteral("Все шаблоны"), this);
    acViewTemplates->setObjectName(QStringLiteral("tbiViewTemplates"));
    connect(acViewTemplates, &QAction::triggered, this, [this] { ShowTemplates(); });
    // The template submenu is refilled just before the menu opens, so templates saved or removed
    // meanwhile are up to date.
    connect(vstData, &QWidget::customContextMenuRequested, this, [this](const QPoint &P) {
        RefreshTemplatesMenu();
        pmData->popup(vstData->viewport()->mapToGlobal(P));
    });
    // A negative count means the method has already shown its own message. Zero is a real answer
    // and is reported.
    connect(acMarkTraffic, &QAction::triggered, this, [this] {
        const qint64 n = MarkSelectedForRebill();
        if (n >= 0)
            MsgInfo(this, QStringLiteral("Отмечено на повторную тарификацию: %1").arg(n));
    });
    connect(acMarkUnknowns, &QAction::triggered, this, [this] {
        const qint64 n = MarkSelectedUnknowns();
        if (n >= 0)
            MsgInfo(this, QStringLiteral("Отмечено на обработку неизвестных: %1").arg(n));
    });
    connect(acTariffCalc, &QAction::triggered, this, [this] { OpenInCalculator(); });
    connect(acAddTemplate, &QAction::triggered, this, [this] { SaveTemplate(); });
    connect(acSum, &QAction::toggled, this, [this](bool On) {
        vstTotals->setVisible(On);
        UpdateTotals();
    });
    connect(acSumSelOnly, &QAction::toggled, this, [this] { UpdateTotals(); });
    // A newly chosen group field may not have been read yet. When the fill reads it, it updates
    // the totals itself and returns true; in the other cases the totals are recalculated here.
    connect(cbTotalsGroup, &QComboBox::currentIndexChanged, this, [this] {
        if (!FillWantedColumns())
            UpdateTotals();
    });
    connect(GridTools, &TStatGridTools::ColumnsShown, this, [this] { FillWantedColumns(); });
    // Connected after the grid has its model, because setting a model gives the view a new
    // selection model and an earlier connection would stay with the old one. The totals are
    // recalculated only if they depend on the selection.
    connect(vstData->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (acSumSelOnly->isChecked())
            UpdateTotals();
    });
    return sheet;
}

// Runs the search of the panel and puts its result in the grid, totals and sheets. Returns false
// without touching the shown rows when there is no connection, the client isn't found or the read
// fails.
bool TframeCalls::Search()
{
    TbuDBConnection *db = CurrentDBConnection();
    if (!db)
        return false;
    try {
        TCallSearchParams p = ControlsToParams();
        FClientName.clear();
        if (!edClient->text().trimmed().isEmpty()) {
            const TCallSearch::TClientPick c = TCallSearch::FindClient(db, edClient->text());
            if (c.ClientId <= 0) {
                MsgWarning(this, QStringLiteral("Клиент «%1» не найден").arg(edClient->text().trimmed()));
                return false;
            }
            p.ClientId = c.ClientId;
            FClientName = c.Name;
        }
        // Worked out before the result is replaced, since it looks at the columns the grid shows
        // now and at whether the present result is grouped.
        p.Columns = WantedColumns(p);
        // The load works on a copy, so an exception halfway leaves the shown result whole; when
        // appending, the copy also brings the rows to add to.
        TStatTable next = FResult;
        const bool append = chkAppendResult->isChecked();
        // Old rows are kept if appending is ticked, there was an earlier search and the new one
        // fits the present result. This is decided before the load, while FResult is still the old
        // one.
        const bool keeps = append && !FSearches.isEmpty() && TCallSearch::Appends(FResult, p);
        RunReadOnly([&](TbuDBConnection *R) {
            // If columns A and B were unfilled before and only B is now, the new search has filled
            // A for its own rows alone. The earlier searches, to which this one isn't added yet,
            // are then run again to fill A in the kept rows.
            const QStringList before = next.Unfilled;
            TCallSearch::Load(R, p, next, append);
            // The rows kept from the searches before get the columns this one filled.
            if (keeps && std::any_of(before.begin(), before.end(), [&next](const QString &N) { return !next.Unfilled.contains(N); }))
                TCallSearch::Refill(R, FSearches, p.Columns, next);
        });
        // The plain list keeps its own column layout; the grouped one shows what it was grouped by.
        if (!FGroupedShown) {
            // Saved while the old result is still in the grid. The names are stored beside the
            // header state because WantedColumns needs to know which columns the plain list showed
            // while a grouped one is on screen.
            FPlainLayout = vstData->horizontalHeader()->saveState();
            FPlainShown.clear();
            for (int c = 0; c < FResult.Columns.size(); ++c)
                if (!vstData->isColumnHidden(c))
                    FPlainShown << FResult.Columns[c].Name;
        }
        // The assignment must stay between the two calls, or the views would use row and column
        // numbers of a table that is gone.
        FModel->Begin();
        FResult = std::move(next);
        FModel->End();
        FGroupedShown = p.GroupResult;
        FLastParams = p;
        // FSearches lists the searches whose rows the result holds, so it starts anew when the old
        // rows are dropped. FillWantedColumns and WholeRecord run through it.
        if (!keeps)
            FSearches.clear();
        FSearches << p;
        if (p.GroupResult) {
            const QStringList shown = TCallSearch::GroupedColumns(p);
            for (int c = 0; c < FResult.Columns.size(); ++c)
                vstData->setColumnHidden(c, !shown.contains(FResult.Columns[c].Name));
        } else if (!FPlainLayout.isEmpty()) {
            // Brings back the saved column order and visibility after a grouped result or after
            // the model's reset.
            vstData->horizontalHeader()->restoreState(FPlainLayout);
        }
    } catch (const std::exception &e) {
        // A search writes nothing: the old result stays as it was.
        MsgError(this, ErrorText(e));
        return false;
    }
    vstData->resizeColumnsToContents();
    // Totals, chart and cube are refreshed after the try block, once the new result, its
    // parameters and the grouped flag all agree.
    UpdateTotals();
    frameGraph->Invalidate();
    UpdateViews();
    return true;
}

// Names the columns a search has to fill. A grouped search needs its own set; a plain one takes
// the visible columns, or those remembered from before a grouped result, plus the totals fields.
// The fields of the cube and the chart are added in each case.
QStringList TframeCalls::WantedColumns(const TCallSearchParams &AParams) const
{
    QStringList out;
    if (AParams.GroupResult) {
        out = TCallSearch::GroupedColumns(AParams);
    } else if (FGroupedShown) {
        // The grid shows a grouped layout: the plain list's columns are those it had.
        out = FPlainShown.isEmpty() ? TCallSearch::ShownAtFirst(false, FServiceClass) : FPlainShown;
        out << cbTotalsGroup->currentData().toString().split(u',', Qt::SkipEmptyParts);
    } else {
        for (int c = 0; c < FResult.Columns.size(); ++c)
            if (!vstData->isColumnHidden(c))
                out << FResult.Columns[c].Name;
        out << cbTotalsGroup->currentData().toString().split(u',', Qt::SkipEmptyParts);
    }
    out << SheetFields(*frameCube, *frameGraph);
    // Empty names and repeats are dropped, as the same field may be visible in the grid, chosen
    // for the totals and used in a sheet.
    out.removeAll(QString());
    out.removeDuplicates();
    return out;
}

// Reads columns that are now wanted but were left unfilled. Returns true if it has read them and
// refreshed totals and sheets, so that a caller needn't; false means nothing was needed or the
// read failed.
bool TframeCalls::FillWantedColumns()
{
    // FFilling turns away a call that comes back here while a fill is still running.
    if (FFilling || FResult.Rows.empty() || FResult.Unfilled.isEmpty())
        return false;
    // Starts from the parameters of the last search and not from the panel, whose fields the user
    // may have changed since.
    TCallSearchParams p = FLastParams;
    p.Columns = WantedColumns(p);
    bool missing = false;
    // One wanted column in the unfilled list is enough to read; otherwise the database isn't
    // asked.
    for (const QString &n : p.Columns)
        missing = missing || FResult.Unfilled.contains(n);
    if (!missing)
        return false;
    FFilling = true;
    try {
        // The same searches with the columns added; a plain list keeps its rows and fills them.
        TStatTable next = FResult;
        RunReadOnly([&](TbuDBConnection *R) {
            // With several searches appended, the last parameters alone would cover just part of
            // the rows, so every search is run again. A single one is loaded once more over its
            // own rows.
            if (FSearches.size() > 1)
                TCallSearch::Refill(R, FSearches, p.Columns, next);
            else
                TCallSearch::Load(R, p, next, true);
        });
        // The header state is carried across the model reset, so a fill started by showing a
        // column doesn't disturb the user's layout.
        const QByteArray layout = vstData->horizontalHeader()->saveState();
        FModel->Begin();
        FResult = std::move(next);
        FModel->End();
        vstData->horizontalHeader()->restoreState(layout);
        FLastParams = p;
        // The remembered searches take over the wider column list, so a later refill asks for
        // these columns too.
        for (TCallSearchParams &e : FSearches)
            e.Columns = p.Columns;
    } catch (const std::exception &e) {
        // Must be cleared on failure as well, or no further fill would start on this page.
        FFilling = false;
        MsgError(this, ErrorText(e));
        return false;
    }
    FFilling = false;
    UpdateTotals();
    frameGraph->Invalidate();
    UpdateViews();
    return true;
}

// Translates the view's current cell to a row and column of FResult. Sorting makes the two differ,
// so code that reads FResult must not use the view's index directly.
QModelIndex TframeCalls::CurrentIndex() const
{
    return GridTools->Proxy()->mapToSource(vstData->currentIndex());
}

void TframeCalls::UpdateViews()
{
    if (tcMain->currentWidget() == frameGraph)
        frameGraph->Rebuild();
    else if (tcMain->currentWidget() == frameCube)
        frameCube->Rebuild();
}

// AField has to equal an item's whole data, such as "call_type,currency"; an unknown value leaves
// the choice alone. A real change goes through the box's signal and so updates the totals.
void TframeCalls::SetTotalsGroup(const QString &AField)
{
    const int i = cbTotalsGroup->findData(AField);
    if (i >= 0)
        cbTotalsGroup->setCurrentIndex(i);
}

// Gives row numbers of FResult in ascending order, whatever order the grid is sorted in.
QList<int> TframeCalls::SelectedRows() const
{
    QList<int> out;
    for (const QModelIndex &i : vstData->selectionModel()->selectedRows())
        out << GridTools->SourceRow(i.row());
    std::sort(out.begin(), out.end());
    return out;
}

// Takes row numbers of FResult. Rows the view doesn't hold map to a negative number and are
// skipped.
void TframeCalls::SelectRows(const QList<int> &ARows)
{
    vstData->clearSelection();
    QItemSelection sel;
    const QAbstractItemModel *shown = vstData->model();
    // Each range spans the full width of the view, because the selection model reports a row as
    // selected only when all its cells are.
    for (int r : ARows)
        if (const int v = GridTools->ViewRow(r); v >= 0)
            sel.select(shown->index(v, 0), shown->index(v, shown->columnCount() - 1));
    vstData->selectionModel()->select(sel, QItemSelectionModel::Select);
    // The current cell moves to the first given row without an update of the selection; otherwise
    // it could replace the rows selected above.
    if (!ARows.isEmpty() && GridTools->ViewRow(ARows.first()) >= 0)
        vstData->selectionModel()->setCurrentIndex(shown->index(GridTools->ViewRow(ARows.first()), 0),
                                                   QItemSelectionModel::NoUpdate);
}

// Groups the rows by the chosen fields and currency, adds the groups up per currency, then writes
// the group lines, the currency totals and the grand total. With the sums switched off or no rows,
// just the headings stay.
void TframeCalls::UpdateTotals()
{
    vstTotals->clear();
    const QStringList heads{QStringLiteral("Группа"), QStringLiteral("Количество"),
                            FServiceClass == u"I" ? QStringLiteral("Объём") : QStringLiteral("Длительность"),
                            QStringLiteral("Стоимость")};
    vstTotals->setColumnCount(heads.size());
    vstTotals->setHorizontalHeaderLabels(heads);
    vstTotals->setRowCount(0);
    if (!acSum->isChecked() || FResult.Rows.empty())
        return;
    const TCallColumns cols(FResult);
    // The group fields of the choice (one, or the call type with the currency).
    QList<int> keys;
    for (const QString &f : cbTotalsGroup->currentData().toString().split(u',', Qt::SkipEmptyParts))
        keys << FResult.ColumnIndex(f);
    // A field the result doesn't have comes back as -1 and is dropped, so the keys hold real
    // columns only.
    keys.removeAll(-1);
    // Money of two currencies is never added up: each group is of one currency, shown when the
    // result has several.
    const bool byCurrency = cols.Currency >= 0 && !keys.contains(cols.Currency);
    // The currency goes to the end of the keys; the caption code further down relies on that when
    // it cuts off the last key.
    if (byCurrency)
        keys << cols.Currency;
    std::vector<int> rows;
    // The flag is passed beside the row list because an empty list is ambiguous: with "selected
    // only" and no selection it means no rows, not all of them.
    const bool all = !acSumSelOnly->isChecked();
    if (!all)
        for (int r : SelectedRows())
            rows.push_back(r);
    // A grouped row stands for its calls.
    const bool grouped = IsGrouped();
    // The positions are fixed for the code below: 0 is the duration or volume, 1 the cost and 2,
    // in a grouped result, the number of calls.
    QList<int> sums{cols.Value, cols.Cost};
    if (grouped)
        sums << cols.CallsCount;
    std::vector<TStatGroupTotal> groups = StatGroupTotals(FResult, keys, sums, rows, all);
    std::map<QString, TStatGroupTotal> perCurrency;
    for (TStatGroupTotal &g : groups) {
        // Two grouped rows of 3 and 5 calls were counted as 2 rows; the sum of the calls column
        // corrects the count to 8.
        if (grouped)
            g.Count = g.Sums[2].ToString().toLongLong();
        // Without a currency column the index is -1 and the read gives an invalid variant, so all
        // groups land under the empty currency and form one total.
        const QVariant currency = g.Key.value(keys.indexOf(cols.Currency));
        TStatGroupTotal &t = perCurrency[currency.isValid() ? currency.toString() : QString()];
        t.Sums.resize(2);
        t.Count += g.Count;
        t.Sums[0].Add(g.Sums[0]);
        t.Sums[1].Add(g.Sums[1]);
    }
    const bool several = perCurrency.size() > 1;
    // With a single currency its name adds nothing, so the captions are made again from the keys
    // without the last one.
    if (byCurrency && !several)
        for (TStatGroupTotal &g : groups)
            g.Caption = StatGroupCaption(g.Key.mid(0, g.Key.size() - 1));
    struct TLine
    {
        QString Caption;
        qint64 Count;
        QString Value, Cost;
        bool Total;
    };
    std::vector<TLine> lines;
    for (const TStatGroupTotal &g : groups)
        lines.push_back({g.Caption, g.Count, g.Sums[0].ToString(), g.Sums[1].ToString(), false});
    TStatGroupTotal total;
    // Holds one sum, the duration or volume. Costs are kept out because they can't be added across
    // currencies.
    total.Sums.resize(1);
    for (const auto &[currency, t] : perCurrency) {
        total.Count += t.Count;
        total.Sums[0].Add(t.Sums[0]);
        // Two currencies with 10 and 4 calls give a line for each, then a grand total of 14 calls
        // with an empty cost. With one currency these lines are left out and the grand total
        // carries the cost.
        if (several)
            lines.push_back({QStringLiteral("Итого, ") + (currency.isEmpty() ? QStringLiteral("(нет)") : currency), t.Count,
                             t.Sums[0].ToString(), t.Sums[1].ToString(), true});
    }
    // The grand total counts every call; its cost only when all are of one currency.
    lines.push_back({QStringLiteral("Итого"), total.Count, total.Sums[0].ToString(),
                     several ? QString() : perCurrency.empty() ? TExactSum().ToString() : perCurrency.begin()->second.Sums[1].ToString(),
                     true});
    vstTotals->setRowCount(int(lines.size()));
    for (int i = 0; i < int(lines.size()); ++i) {
        const TLine &g = lines[size_t(i)];
        // The cells follow the order of the headings. The duration or volume is put into the
        // chosen unit only here, after the adding, so rounding for display doesn't enter the sums.
        const QStringList cells{g.Caption, QString::number(g.Count), ShownValue(g.Value), g.Cost};
        for (int c = 0; c < cells.size(); ++c) {
            auto *it = new QTableWidgetItem(cells[c]);
            if (c > 0)
                it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (g.Total) {
                QFont f = it->font();
                f.setBold(true);
                it->setFont(f);
            } else {
                it->setBackground(QColor(0xff, 0xff, 0xe1));
            }
            vstTotals->setItem(i, c, it);
        }
    }
    vstTotals->resizeColumnsToContents();
}

// Changes the units of the grid and totals without a new search, since FResult keeps the
// unformatted values. Equal settings return early and spare the repaint and the recount.
void TframeCalls::SetOutputFormat(TDurationOutputFormat ADuration, TVolumeOutputFormat AVolume,
                                  const QString &ADurationText)
{
    if (ADuration == FDuration && AVolume == FVolume && ADurationText == FDurationText)
        return;
    FDuration = ADuration;
    FVolume = AVolume;
    FDurationText = ADurationText;
    FModel->Repaint();
    UpdateTotals();
}

QString TframeCalls::ShownValue(const QString &AValue) const
{
    return FServiceClass == u"I" ? FormatVolume(AValue, FVolume) : FormatDuration(AValue, FDuration, FDurationText);
}

// Gives the number and its format for an export in the same unit that ShownValue uses for text. On
// false the model doesn't use the two output values.
bool TframeCalls::ShownCell(const QString &AValue, double &ANumber, QString &ANumFormat) const
{
    return FServiceClass == u"I" ? VolumeCell(AValue, FVolume, ANumber, ANumFormat)
                                 : DurationCell(AValue, FDuration, FDurationText, ANumber, ANumFormat);
}

// Returns the number of calls marked, or -1 after a message of its own: for a grouped result, a
// selection without rated calls, or a database error.
qint64 TframeCalls::MarkSelectedForRebill()
{
    if (IsGrouped()) {
        MsgWarning(this, QStringLiteral("В сгруппированном результате нет отдельных звонков"));
        return -1;
    }
    QList<QPair<QDateTime, qint64>> calls;
    const TCallColumns c(FResult);
    for (int r : SelectedRows()) {
        const QVariantList &row = FResult.Rows[size_t(r)];
        // Only rated rows are taken; others in a mixed selection are passed over silently. A call
        // is named by its time together with its id.
        if (row[c.Kind].toString() == u"B")
            calls << qMakePair(QDateTime::fromString(row[c.CallDt].toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                               row[c.CallId].toLongLong());
    }
    if (calls.isEmpty()) {
        MsgWarning(this, QStringLiteral("Среди выделенных записей нет протарифицированных звонков"));
        return -1;
    }
    try {
        const qint64 n = TCallSearch::MarkForRebill(CurrentDBConnection(), calls);
        // The list isn't empty at this point, so the flag is set after every marking that didn't
        // throw, even if the returned count is 0.
        FMarkedRebill = FMarkedRebill || n > 0 || !calls.isEmpty();
        return n;
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
        return -1;
    }
}

// Works like MarkSelectedForRebill but takes the rows of kind U, and names them by id together
// with the page's service class.
qint64 TframeCalls::MarkSelectedUnknowns()
{
    if (IsGrouped()) {
        MsgWarning(this, QStringLiteral("В сгруппированном результате нет отдельных звонков"));
        return -1;
    }
    QList<qint64> ids;
    const TCallColumns c(FResult);
    for (int r : SelectedRows()) {
        const QVariantList &row = FResult.Rows[size_t(r)];
        if (row[c.Kind].toString() == u"U")
            ids << row[c.CallId].toLongLong();
    }
    if (ids.isEmpty()) {
        MsgWarning(this, QStringLiteral("Среди выделенных записей нет неизвестных"));
        return -1;
    }
    try {
        const qint64 n = TCallSearch::MarkUnknowns(CurrentDBConnection(), FServiceClass, ids);
        FMarkedUnknowns = true;
        return n;
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
        return -1;
    }
}

// Opens the current call in a tariff calculator filled from its row. Returns null for a grouped
// result, no current row or an unknown source. The window deletes itself on closing, so the
// returned pointer is good only until then.
QWidget *TframeCalls::OpenInCalculator()
{
    const QModelIndex cur = CurrentIndex();
    if (!cur.isValid() || size_t(cur.row()) >= FResult.Rows.size() || IsGrouped())
        return nullptr;
    const QVariantList &row = FResult.Rows[size_t(cur.row())];
    const TCallColumns c(FResult);
    auto *calc = new TfrmTariffCalc(nullptr);
    calc->setAttribute(Qt::WA_DeleteOnClose);
    // A call is rated against its own source only: without it the calculator would rate another.
    const int src = row[c.Source].isValid() ? calc->SourceCombo()->findData(row[c.Source].toString()) : -1;
    // The window hasn't been shown, so no close event will delete it and it is deleted here.
    if (src < 0) {
        delete calc;
        MsgWarning(this, QStringLiteral("Источник не найден."));
        return nullptr;
    }
    calc->CallDtEdit()->setDateTime(QDateTime::fromString(row[c.CallDt].toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    calc->SourceCombo()->setCurrentIndex(src);
    calc->WireInEdit()->setText(row[c.Wire].toString());
    calc->PhoneEdit()->setText(row[c.Phone].toString());
    calc->ValueEdit()->setText(row[c.Value].toString());
    // What the source told of the call beside its number rates it as it was rated.
    calc->HwaEdit()->setText(row[c.Hwa].toString());
    calc->FlagsEdit()->setText(row[c.Flags].toString());
    calc->show();
    return calc;
}

// Looks up the code of the number in the current cell or row in a read-only code window. Returns
// null without a connection, a current row or a number; the window deletes itself when closed.
QWidget *TframeCalls::FindPhoneCode()
{
    const QModelIndex cur = CurrentIndex();
    TbuDBConnection *db = CurrentDBConnection();
    if (!db || !cur.isValid() || size_t(cur.row()) >= FResult.Rows.size())
        return nullptr;
    // On a line's column the line is looked up, else the dialled number.
    const QVariantList &rec = FResult.Rows[size_t(cur.row())];
    const TCallColumns c(FResult);
    // A line's own part (before the delimiter) is a number too.
    const QString col = FResult.Columns[cur.column()].Name;
    // These four columns hold lines. On any other column, or when the line's cell is empty, the
    // phone column supplies the number.
    const bool line = cur.column() == c.ExtIn || cur.column() == c.ExtOut || col == u"ext_in_a" || col == u"ext_out_a";
    QString number = line ? rec[cur.column()].toString().trimmed() : QString();
    if (number.isEmpty())
        number = rec[c.Phone].toString().trimmed();
    if (number.isEmpty())
        return nullptr;
    auto *d = new TfrmCodeSelector(db, this);
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->SetReadOnly(true);
    d->SetServiceClass(FServiceClass);
    // The code that serves the number, under its ancestors, current.
    d->SetFindPhoneCode(number);
    // Runs after the mode, the service class and the number are set, as the search is meant to use
    // all three.
    d->Search();
    d->show();
    return d;
}

// Reads one record again with all its columns. An empty list means there is nothing to add: no
// column is unfilled, the result is grouped, the row or its time isn't valid, or the read failed
// or found no match. ViewRecord then shows what the grid has.
QVariantList TframeCalls::WholeRecord(int ARow) const
{
    if (FResult.Unfilled.isEmpty() || IsGrouped() || ARow < 0 || size_t(ARow) >= FResult.Rows.size())
        return {};
    const TCallColumns c(FResult);
    const QVariantList &rec = FResult.Rows[size_t(ARow)];
    const QDateTime dt = QDateTime::fromString(rec[c.CallDt].toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        return {};
    // The searches of the list (the last first: a kept row may be of an earlier one) narrowed to
    // the record's second and table, every column asked.
    const QList<TCallSearchParams> searches = FSearches.isEmpty() ? QList<TCallSearchParams>{FLastParams} : FSearches;
    for (auto it = searches.crbegin(); it != searches.crend(); ++it) {
        TCallSearchParams p = *it;
        // A call at 12:00:05 is searched from 12:00:05 to 12:00:06. The time-of-day limits are
        // cleared since the period alone is narrow enough.
        p.PeriodFrom = dt;
        p.PeriodTo = dt.addSecs(1);
        p.TimeOfDayFrom = p.TimeOfDayTo = QTime();
        const QString kind = rec[c.Kind].toString();
        // Just the table the record came from is asked, by its kind letter.
        p.UseBillingCalls = kind == u"B";
        p.UseTransitCalls = kind == u"T";
        p.UseUnknownCalls = kind == u"U";
        p.GroupResult = false;
        p.Columns.clear();
        TStatTable one;
        try {
            RunReadOnly([&](TbuDBConnection *R) { TCallSearch::Load(R, p, one); });
        } catch (const std::exception &) {
            // the view shows what the list holds
            return {};
        }
        // The caller reads this record by the column numbers of FResult, so a different number of
        // columns makes it unusable.
        if (one.Columns.size() != FResult.Columns.size())
            return {};
        // Several calls can fall in the same second, so the id and the kind together pick the
        // record. If none matches, the next older search is tried.
        for (QVariantList &r : one.Rows)
            if (r[c.CallId] == rec[c.CallId] && r[c.Kind] == rec[c.Kind])
                return std::move(r);
    }
    return {};
}

// Shows the current record as a list of fields and values. A double-click, the menu and callers
// that want the dialog itself all come here.
QWidget *TframeCalls::ViewRecord(bool AModal)
{
    const QModelIndex cur = CurrentIndex();
    if (!cur.isValid() || size_t(cur.row()) >= FResult.Rows.size())
        return nullptr;
    auto *d = new QDialog(this);
    d->setObjectName(QStringLiteral("frmViewRecord"));
    d->setWindowTitle(QStringLiteral("Просмотр записи"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    auto *l = new QVBoxLayout(d);
    auto *grid = new QTableWidget(d);
    grid->setObjectName(QStringLiteral("vstRecord"));
    grid->setColumnCount(2);
    grid->setHorizontalHeaderLabels({QStringLiteral("Поле"), QStringLiteral("Значение")});
    grid->verticalHeader()->hide();
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The fields as the grid shows them: captions and the values in the chosen formats; the
    // worked-out ones the list left unfilled are read for this record.
    const int row = cur.row();
    const QVariantList whole = WholeRecord(row);
    // Goes through the model and not the view, so columns hidden in the grid are listed too, in
    // the order of the result.
    for (int c = 0; c < FModel->columnCount(QModelIndex()); ++c) {
        const int r = grid->rowCount();
        grid->insertRow(r);
        grid->setItem(r, 0, new QTableWidgetItem(FModel->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()));
        // Only unfilled columns take the freshly read value; the others keep the grid's own text,
        // with its units and names.
        const bool unfilled = !whole.isEmpty() && FResult.Unfilled.contains(FResult.Columns[c].Name);
        grid->setItem(r, 1, new QTableWidgetItem(unfilled ? TStatTable::Text(whole[c], FResult.Columns[c].Kind)
                                                          : FModel->index(row, c).data().toString()));
    }
    grid->resizeColumnsToContents();
    grid->horizontalHeader()->setStretchLastSection(true);
    l->addWidget(grid);
    auto *buttons = new QDialogButtonBox(d);
    QPushButton *close = buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("btnClose"));
    connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
    l->addWidget(buttons);
    d->resize(460, 420);
    // The dialog deletes itself on closing, so after a modal run there is no window left to
    // return.
    if (AModal) {
        d->exec();
        return nullptr;
    }
    d->show();
    return d;
}

