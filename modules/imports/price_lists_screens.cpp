// The price-list and LCR-table screens (see the header).
#include "imports/price_lists_screens.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/data_form.h"
#include "ui/message_dialog.h"
#include "ui/period_selector.h"
#include "ui/select_lines.h"

#include <QAction>
#include <QApplication>
#include <QStyle>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include "imports/price_lists_parts.h"

using namespace pricelists;

// Runs the price-list window: a tree of lists above a matrix of prices per code and operator.
// Reload queries the lists into FLists and mirrors them as tree rows that carry just the id; a
// change of row hands that id and its date to the lines frame, which loads the matrix inside a
// model reset. The definition dialog edits its own copy, saves it while closing, and the window
// then reloads and looks the saved id up again. Database work started from the interface goes
// through GuardedCall. The selector hook is a function-local static returned by reference, so
// assigning to the result replaces the selector for later calls.
TSelectParamsHook &SelectParamsHook()
{
    static TSelectParamsHook hook = DefaultSelect;
    return hook;
}

// ================================================================ price-list dialog

TfrmOPCPriceList::TfrmOPCPriceList(const TOPCPriceLists::TPriceList &AList, qint64 ACopyFrom, QWidget *Parent)
    : QDialog(Parent), FList(AList)
{
    setObjectName(QStringLiteral("frmOPCPriceList"));
    setWindowTitle(QStringLiteral("Параметры создания прайс-листа"));
    // Taken before the copy branch overwrites FList, because the checkbox caption, its initial
    // state and the currency choice below still need to know that this is a new list.
    const bool isNew = FList.Id <= 0;
    if (isNew && ACopyFrom > 0) {
        // Null dates, the private flag and the id ask for this one list whatever its date, so a
        // hidden list can serve as a source too.
        const auto src = TOPCPriceLists::Lists(DB(), {}, {}, true, ACopyFrom);
        if (!src.isEmpty()) {
            FList = src.first();
            // The copied record still carries the id of its source. Zeroing it makes done() hand
            // Save a record without an id; left in place, the source itself would be the record
            // passed for saving.
            FList.Id = 0;
        }
        FParams = TOPCPriceLists::Params(DB(), ACopyFrom);
    } else if (!isNew) {
        FParams = TOPCPriceLists::Params(DB(), FList.Id);
    }
    // Applies to copies as well as empty lists. An edited list skips this and keeps its stored
    // currency. The same settings name is written by SetLastCurrency in done(), once a save has
    // succeeded.
    if (isNew)
        FList.Currency = StartCurrency(QStringLiteral("frmOPCPriceList"), FList.Currency);
    if (!FList.Dt.isValid())
        FList.Dt = QDate::currentDate();

    auto *l = new QVBoxLayout(this);
    chkProcess = new QCheckBox(isNew ? QStringLiteral("Создать прайс-лист при закрытии")
                                     : QStringLiteral("Пересоздать прайс-лист при закрытии"),
                               this);
    chkProcess->setObjectName(QStringLiteral("chkProcess"));
    // Ticked for a new list and clear for an existing one, so editing a name or remark does not
    // lead to a rebuild unless the user asks for it. The caller reads the box through
    // ProcessOnClose after exec() returns.
    chkProcess->setChecked(isNew);
    l->addWidget(chkProcess);
    auto *f = new QFormLayout;
    edDate = new QDateEdit(FList.Dt, this);
    edDate->setObjectName(QStringLiteral("edDate"));
    edDate->setCalendarPopup(true);
    edDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edName = new QLineEdit(FList.Name, this);
    edName->setObjectName(QStringLiteral("edName"));
    cmbCurrency = CurrencyBox(this, FList.Currency);
    f->addRow(QStringLiteral("Дата:"), edDate);
    f->addRow(QStringLiteral("Наименование:"), edName);
    f->addRow(QStringLiteral("Валюта:"), cmbCurrency);
    l->addLayout(f);
    // The callbacks receive the row's index, which SelectParams and ClearParams use to find the
    // parameter code in FKnownParams. The order of that list must therefore stay as built.
    FKnownParams = BuildParamRows(this, l, [this](int I) { SelectParams(I); }, [this](int I) { ClearParams(I); });
    l->addWidget(new QLabel(QStringLiteral("Примечание:"), this));
    edRemark = new QPlainTextEdit(FList.Remark, this);
    edRemark->setObjectName(QStringLiteral("edRemark"));
    edRemark->setFixedHeight(60);
    l->addWidget(edRemark);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(bb, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
    l->addWidget(bb);
    // Comes after BuildParamRows, since the counters are written into the rows it returns.
    // Parameters read from the database pass through the same deduplication as later edits, so the
    // counts follow one rule from the start.
    FParams = DedupParams(FParams);
    UpdateCounters();
    edName->setFocus();
    resize(460, sizeHint().height());
}

bool TfrmOPCPriceList::ProcessOnClose() const
{
    return chkProcess->isChecked();
}

void TfrmOPCPriceList::UpdateCounters()
{
    SetCounters(FKnownParams, FParams);
}

void TfrmOPCPriceList::SetParamValues(const QString &ACode, const QStringList &AValues)
{
    // Replaces the values of one code inside the list shared by all rows. An empty AValues is how
    // ClearParams empties a row. Deduplication comes before the counters so that a value picked
    // twice is not counted twice.
    ReplaceParams(FParams, ACode, AValues);
    FParams = DedupParams(FParams);
    UpdateCounters();
}

void TfrmOPCPriceList::SelectParams(int ARow)
{
    const QString code = FKnownParams.value(ARow).ParamCode;
    // The selector starts from the values already chosen and edits this local copy. When it
    // returns false the copy is dropped and FParams stays as it was.
    QStringList values = ParamValues(FParams, code);
    if (SelectParamsHook()(FKnownParams[ARow].lblSelect, code, values))
        SetParamValues(code, values);
}

void TfrmOPCPriceList::ClearParams(int ARow)
{
    SetParamValues(FKnownParams.value(ARow).ParamCode, {});
}

// Both accept() and reject() end here, so this is the one place where saving can still hold the
// dialog open. A rejected dialog skips the save and leaves SavedId at 0.
void TfrmOPCPriceList::done(int R)
{
    if (R == QDialog::Accepted) {
        // Set to true as the last step of the guarded block, so an exception from Save leaves it
        // false. The dialog then stays open with everything the user typed.
        bool ok = false;
        GuardedCall([&] {
            // The fields are gathered in a copy, so a failed save leaves FList untouched for the
            // next attempt. FParams needs no gathering, as each row edit has already updated it.
            TOPCPriceLists::TPriceList l = FList;
            l.Dt = edDate->date();
            l.Name = edName->text().trimmed();
            l.Remark = edRemark->toPlainText();
            l.Currency = cmbCurrency->currentData().toString();
            FSavedId = TOPCPriceLists::Save(DB(), l, FParams);
            SetLastCurrency(QStringLiteral("frmOPCPriceList"), l.Currency);
            ok = true;
        });
        if (!ok)
            return;
    }
    QDialog::done(R);
}

// ================================================================ price-list matrix

void TPriceListMatrixModel::Reset(const std::function<void()> &AChange)
{
    // Views stay in the middle of a reset until endResetModel is called, so the failure path has
    // to call it as well before passing the exception on. AChange is the place to alter the matrix
    // when its rows or columns may change.
    beginResetModel();
    try {
        AChange();
    } catch (...) {
        endResetModel();
        throw;
    }
    endResetModel();
}

// Announces columns 1 and 2, the name and the zone, for all rows. Since this is no reset, views
// keep their selection and scroll position. The row check avoids building indexes for a last row
// of -1 in an empty matrix.
void TPriceListMatrixModel::NamesChanged()
{
    if (rowCount() > 0)
        emit dataChanged(index(0, 1), index(rowCount() - 1, 2));
}

int TPriceListMatrixModel::rowCount(const QModelIndex &Parent) const
{
    return Parent.isValid() ? 0 : FMatrix.RowCount();
}

int TPriceListMatrixModel::columnCount(const QModelIndex &Parent) const
{
    // Three fixed columns (code, name, zone) come first, then one per operator. With 4 operators
    // there are 7 columns, and column 5 shows operator 5 - 3 = 2, counted from zero. data() and
    // headerData() use the same offset, so a new fixed column means changing all three. A valid
    // parent gives 0 because the table has no tree levels.
    return Parent.isValid() ? 0 : 3 + int(FMatrix.Opers().size());
}

QVariant TPriceListMatrixModel::data(const QModelIndex &Index, int Role) const
{
    if (!Index.isValid())
        return {};
    const int row = Index.row(), col = Index.column();
    if (col < 3) {
        if (Role != Qt::DisplayRole)
            return {};
        const auto &r = FMatrix.Row(row);
        return col == 0 ? r.Code : col == 1 ? r.Name : r.Zone;
    }
    const auto &c = FMatrix.Cell(row, col - 3);
    // A cell without a flag is left blank instead of showing a price of zero. The flags are
    // characters, so '0' is a set flag with a non-zero code and its price is shown.
    if (Role == Qt::DisplayRole)
        return c.Flag ? QVariant(FormatPrice(c.Price)) : QVariant();
    if (Role == Qt::TextAlignmentRole)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    // The flag says how the price was found, and the colours must match the legend built in
    // TframeOPCPriceListLines: green for '0', blue for '1', red for '2'. Other flags fall through
    // to the view's default colour.
    if (Role == Qt::ForegroundRole)
        switch (c.Flag) {
        case '0':
            return QColor(0, 128, 0);
        case '1':
            return QColor(Qt::blue);
        case '2':
            return QColor(Qt::red);
        default:
            break;
        }
    return {};
}

QVariant TPriceListMatrixModel::headerData(int Section, Qt::Orientation O, int Role) const
{
    if (O != Qt::Horizontal)
        return {};
    if (Role == Qt::DisplayRole) {
        static const QString fixed[3] = {QStringLiteral("Код"), QStringLiteral("Направление"), QStringLiteral("Зона")};
        return Section < 3 ? fixed[Section] : FMatrix.Opers().value(Section - 3).Code;
    }
    // The header shows just the operator's code, so its full name goes into the tooltip. The fixed
    // columns have none.
    if (Role == Qt::ToolTipRole && Section >= 3)
        return FMatrix.Opers().value(Section - 3).Name;
    return {};
}

TframeOPCPriceListLines::TframeOPCPriceListLines(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(QStringLiteral("frameOPCPriceListLines"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tbOptions = new QToolBar(this);
    tbOptions->setObjectName(QStringLiteral("tbOptions"));
    tbOptions->addWidget(new QLabel(QStringLiteral(" Сетка кодов: "), tbOptions));
    cmbPhoneCodeGroup = new QComboBox(tbOptions);
    cmbPhoneCodeGroup->setObjectName(QStringLiteral("cmbPhoneCodeGroup"));
    cmbPhoneCodeGroup->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    tbOptions->addWidget(cmbPhoneCodeGroup);
    tbOptions->addWidget(new QLabel(QStringLiteral("  Схема зон: "), tbOptions));
    cmbZoneGroup = new QComboBox(tbOptions);
    cmbZoneGroup->setObjectName(QStringLiteral("cmbZoneGroup"));
    cmbZoneGroup->setMaxVisibleItems(16);
    cmbZoneGroup->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    tbOptions->addWidget(cmbZoneGroup);
    tbOptions->addSeparator();
    tbOptions->addWidget(new QLabel(QStringLiteral(" Легенда: "), tbOptions));
    const auto Mark = [this](const QString &AColor, const QString &AHint) {
        auto *m = new QLabel(QStringLiteral(" ■ "), tbOptions);
        m->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(AColor));
        m->setToolTip(AHint);
        tbOptions->addWidget(m);
    };
    Mark(QStringLiteral("#008000"), QStringLiteral("Стоимость направления по тарифному плану"));
    Mark(QStringLiteral("blue"), QStringLiteral("Указана стоимость родительского направления"));
    Mark(QStringLiteral("red"), QStringLiteral("Указана максимальная стоимость дочерних направлений"));
    layout->addWidget(tbOptions);
    FModel = new TPriceListMatrixModel(this);
    tvLines = MatrixView(this, FModel);
    layout->addWidget(tvLines, 1);
    // The boxes are filled before their signals are connected below. Adding the first item to a
    // combo box changes its current index, which would otherwise run the Choose methods and
    // overwrite the kept choices before Reload has read them.
    GuardedCall([this] {
        FillGridBoxes(cmbPhoneCodeGroup, PhoneCodeGroupRefs(DB()));
        FZoneGroups = ZoneGroupRefs(DB());
        FillSchemes();
    });
    connect(cmbPhoneCodeGroup, &QComboBox::currentIndexChanged, this,
            [this] { GuardedCall([this] { ChoosePhoneCodeGroup(cmbPhoneCodeGroup->currentData().toLongLong()); }); });
    connect(cmbZoneGroup, &QComboBox::currentIndexChanged, this,
            [this] { GuardedCall([this] { ChooseZoneGroup(cmbZoneGroup->currentData().toLongLong()); }); });
}

// Offers the schemes that belong to the current grid, filtered from the list read once in the
// constructor. The entry with id 0 comes first, so index 0 exists even for a grid without schemes;
// the fallbacks to index 0 in the Choose methods rely on that. Signals are blocked because
// clearing and refilling would otherwise select schemes along the way.
void TframeOPCPriceListLines::FillSchemes()
{
    const QSignalBlocker block(cmbZoneGroup);
    cmbZoneGroup->clear();
    cmbZoneGroup->addItem(QStringLiteral("( нет )"), qint64(0));
    for (const TNamedRef &z : SchemesOfGrid(FZoneGroups, FPhoneCodeGroupID))
        cmbZoneGroup->addItem(z.Name, z.Id);
}

void TframeOPCPriceListLines::ChoosePhoneCodeGroup(qint64 AId)
{
    FPhoneCodeGroupID = AId;
    KeepChoice(SectionName(), kGridKey, AId);
    {
        const QSignalBlocker block(cmbPhoneCodeGroup);
        // findData gives -1 for an id that is not in the box, and max turns that into the first
        // entry. The signal is blocked because this method also runs as the handler of that same
        // box.
        cmbPhoneCodeGroup->setCurrentIndex(std::max(0, cmbPhoneCodeGroup->findData(AId)));
    }
    FillSchemes();
    const int kept = cmbZoneGroup->findData(FZoneGroupID);
    // Keeps the scheme if the new grid has it, else takes the grid's first real scheme, else none.
    // With scheme 7 chosen and a grid offering 3 and 5, findData gives -1, the box holds 3 entries
    // and index 1 selects scheme 3. A choice of none is found at index 0 and so survives a change
    // of grid.
    const int index = kept >= 0 ? kept : (cmbZoneGroup->count() > 1 ? 1 : 0);
    {
        const QSignalBlocker block(cmbZoneGroup);
        cmbZoneGroup->setCurrentIndex(index);
    }
    // Called directly because the box was moved with its signals blocked. It stores the scheme and
    // refreshes the names, so a change of grid refreshes them once, after both ids are settled.
    ChooseZoneGroup(cmbZoneGroup->currentData().toLongLong());
}

void TframeOPCPriceListLines::ChooseZoneGroup(qint64 AId)
{
    FZoneGroupID = AId;
    KeepChoice(SectionName(), kSchemeKey, AId);
    {
        const QSignalBlocker block(cmbZoneGroup);
        cmbZoneGroup->setCurrentIndex(std::max(0, cmbZoneGroup->findData(AId)));
    }
    // With no list loaded there are no names to refresh; the ids just stored are used by the next
    // Load. For a loaded list the matrix is not loaded again, so switching grid or scheme avoids
    // the full Load and the model reset.
    if (FModel->Matrix().ListId() > 0) {
        FModel->Matrix().ReloadNames(DB(), FPhoneCodeGroupID, FZoneGroupID);
        FModel->NamesChanged();
    }
}

void TframeOPCPriceListLines::Reload()
{
    // The kept choices are read on the first reload, not in the constructor. The scheme has to be
    // restored before the grid, because ChoosePhoneCodeGroup looks for FZoneGroupID among the
    // schemes of the grid and would otherwise pick from the initial 0.
    if (!FStateLoaded) {
        FStateLoaded = true;
        FZoneGroupID = GlobalReadInteger(SectionName(), kSchemeKey, 0);
        ChoosePhoneCodeGroup(GlobalReadInteger(SectionName(), kGridKey, 0));
    }
    // Column widths are collected before the reset and put back after it, as another list can
    // bring other operators and so a different set of columns.
    KeepWidths(tvLines, 3, FWidths);
    FModel->Reset([this] { FModel->Matrix().Load(DB(), FOPCPriceListID, FPhoneCodeGroupID, FZoneGroupID, FOnDate); });
    RestoreWidths(tvLines, FWidths);
}

void TframeOPCPriceListLines::DoRefresh()
{
    Reload();
    TswDataFrame::DoRefresh();
}

// ================================================================ price lists

TframeOPCPriceList::TframeOPCPriceList(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(QStringLiteral("frameOPCPriceList"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tbData = new QToolBar(this);
    tbData->setObjectName(QStringLiteral("tbData"));
    tbData->setToolButtonStyle(Qt::ToolButtonTextOnly);
    acNew = tbData->addAction(QStringLiteral("Создать"), this, [this] { GuardedCall([this] { New(false); }); });
    acNewAsCopy = tbData->addAction(QStringLiteral("Создать как копию"), this, [this] { GuardedCall([this] { New(true); }); });
    acEdit = tbData->addAction(QStringLiteral("Редактировать"), this, [this] { GuardedCall([this] { Edit(); }); });
    acDelete = tbData->addAction(QStringLiteral("Удалить"), this, [this] { GuardedCall([this] { Delete(); }); });
    tbData->addSeparator();
    acProcess = tbData->addAction(QStringLiteral("Сформировать"), this, [this] { GuardedCall([this] { Process(true); }); });
    acShowLines = tbData->addAction(QStringLiteral("Строки прайс-листа"));
    acShowLines->setCheckable(true);
    // Checked before the toggled signal is connected at the end of the constructor, so this
    // starting state does not trigger a load.
    acShowLines->setChecked(true);
    acRefresh = tbData->addAction(QStringLiteral("Обновить"), this, [this] { GuardedCall([this] { Reload(); }); });
    layout->addWidget(tbData);
    auto *tbPeriod = ListPeriodBar(this, QStringLiteral("Даты "), true, FPeriod, [this] { Reload(); });
    acShowPrivate = tbPeriod->addAction(QStringLiteral("Показать скрытые"));
    acShowPrivate->setToolTip(QStringLiteral("Показать прайс-листы, созданные автоматически для таблиц LCR"));
    acShowPrivate->setCheckable(true);
    layout->addWidget(tbPeriod);

    auto *split = new QSplitter(Qt::Vertical, this);
    tvLists = new QTreeWidget(split);
    tvLists->setObjectName(QStringLiteral("tvLists"));
    tvLists->setRootIsDecorated(false);
    tvLists->setAlternatingRowColors(true);
    tvLists->setHeaderLabels({QStringLiteral("PriceList ID"), QStringLiteral("Дата"), QStringLiteral("Наименование"),
                              QStringLiteral("Валюта"), QStringLiteral("Примечание"), QStringLiteral("Дата создания"),
                              QStringLiteral("Дата обработки"), QStringLiteral("Длительность обработки")});
    tvLists->header()->resizeSection(2, 240);
    tvLists->header()->resizeSection(4, 200);
    tvLists->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The context menu is made of the same action objects as the toolbar, so enabling or disabling
    // them in UpdateActions covers both.
    tvLists->addActions({acNew, acNewAsCopy, acEdit, acDelete, acProcess});
    pnlLines = new QWidget(split);
    auto *ll = new QVBoxLayout(pnlLines);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->addWidget(new QLabel(QStringLiteral(" Строки прайс-листа"), pnlLines));
    frLines = new TframeOPCPriceListLines(this);
    ll->addWidget(frLines, 1);
    split->addWidget(tvLists);
    split->addWidget(pnlLines);
    split->setStretchFactor(1, 2);
    layout->addWidget(split, 1);

    connect(acShowPrivate, &QAction::toggled, this, [this] { GuardedCall([this] { Reload(); }); });
    connect(tvLists, &QTreeWidget::currentItemChanged, this, [this] {
        UpdateActions();
        GuardedCall([this] { ReloadLines(); });
    });
    connect(tvLists, &QTreeWidget::itemDoubleClicked, this, [this] { GuardedCall([this] { Edit(); }); });
    connect(acShowLines, &QAction::toggled, this, [this](bool On) { GuardedCall([this, On] { ShowLinesPanel(On); }); });
    UpdateActions();
}

QString TframeOPCPriceList::GetCaption()
{
    return QStringLiteral("Прайс-лист операторов");
}

void TframeOPCPriceList::DoLoadData()
{
    // The period comes first, because Reload takes the dates of its query from it.
    LoadListPeriod(this, FPeriod);
    Reload();
    TswDataFrame::DoLoadData();
}

void TframeOPCPriceList::DoSaveState()
{
    SaveListPeriod(this, FPeriod);
    TswDataFrame::DoSaveState();
}

void TframeOPCPriceList::DoRefresh()
{
    Reload();
    TswDataFrame::DoRefresh();
}

void TframeOPCPriceList::ShowLinesPanel(bool AOn)
{
    // While the panel is hidden and its action is off, ReloadLines does nothing, so the matrix may
    // belong to an earlier row. Showing the panel therefore loads the current one.
    pnlLines->setVisible(AOn);
    if (AOn)
        ReloadLines();
}

// Finds the list by the id stored in the current row. The pointer leads into FLists and is valid
// just until the next Reload replaces that list, so callers copy what they need beforehand. It is
// null when no row is current.
const TOPCPriceLists::TPriceList *TframeOPCPriceList::Current() const
{
    const QTreeWidgetItem *item = tvLists->currentItem();
    if (!item)
        return nullptr;
    const qint64 id = item->data(0, Qt::UserRole).toLongLong();
    for (const auto &l : FLists)
        if (l.Id == id)
            return &l;
    return nullptr;
}

// An id of 0 or less matches nothing and gives false, leaving the current row alone. Unless the
// tree's signals are blocked, moving to another row also updates the actions and loads its lines.
bool TframeOPCPriceList::GoTo(qint64 AId)
{
    for (int i = 0; AId > 0 && i < tvLists->topLevelItemCount(); ++i)
        if (tvLists->topLevelItem(i)->data(0, Qt::UserRole).toLongLong() == AId) {
            tvLists->setCurrentItem(tvLists->topLevelItem(i));
            return true;
        }
    return false;
}

bool TframeOPCPriceList::GoToKept(qint64 AId)
{
    if (AId <= 0)
        return false;
    if (!GoTo(AId)) {
        // Reload adds the list with this id to the result when the period or the private filter
        // leaves it out. The id stays set, so the row also survives later reloads until another id
        // takes its place. If the list cannot be found at all, the second GoTo returns false.
        FKeepId = AId;
        Reload();
    }
    return GoTo(AId);
}

void TframeOPCPriceList::Reload()
{
    // The id is copied because the pointer from Current() dies when FLists is replaced below.
    const qint64 current = Current() ? Current()->Id : 0;
    {
        // Clearing and refilling the tree would otherwise fire currentItemChanged for rows in
        // passing, each time loading a matrix. The handler's work is done once after this block
        // instead.
        const QSignalBlocker block(tvLists);
        tvLists->clear();
        QDate from, to;
        ListPeriodDates(FPeriod, from, to);
        FLists = TOPCPriceLists::Lists(DB(), from, to, acShowPrivate->isChecked());
        const qint64 keep = FKeepId;
        // The kept list is fetched by id, without dates and with private ones allowed, and only if
        // the query missed it, so it is not listed twice. For example, with 12 kept and a result
        // of 20 and 21, the tree shows 20, 21 and 12.
        if (keep > 0 && std::none_of(FLists.cbegin(), FLists.cend(), [keep](const auto &l) { return l.Id == keep; }))
            FLists << TOPCPriceLists::Lists(DB(), {}, {}, true, keep);
        for (const auto &l : FLists) {
            auto *item = new QTreeWidgetItem(tvLists);
            // Current() and GoTo() identify a row by this value in column 0, not by its position
            // or its displayed text.
            item->setData(0, Qt::UserRole, l.Id);
            const QStringList texts{QString::number(l.Id), l.Dt.toString(QStringLiteral("dd.MM.yyyy")), l.Name, l.Currency,
                                    l.Remark, l.CreateDt.toString(kDt), l.ProcessDt.toString(kDt), l.ProcessTime};
            for (int c = 0; c < texts.size(); ++c) {
                item->setText(c, texts[c]);
                // Lists made for routing tables are grey.
                if (l.IsPrivate)
                    item->setForeground(c, Qt::gray);
            }
        }
        // Stays on the list that was current before; if it has gone, or there was none, the first
        // row becomes current.
        if (!GoTo(current) && tvLists->topLevelItemCount() > 0)
            tvLists->setCurrentItem(tvLists->topLevelItem(0));
    }
    UpdateActions();
    ReloadLines();
}

void TframeOPCPriceList::ReloadLines()
{
    // Skips the load only when the panel is hidden and its action is off, which spares the chooser
    // dialog a matrix it never shows. isVisibleTo ignores whether the window itself is already on
    // screen, so loading before the first show still works.
    if (!pnlLines->isVisibleTo(this) && !acShowLines->isChecked())
        return;
    const auto *l = Current();
    // Without a current row the id 0 and a null date are passed on, so the lines frame does not
    // keep the previous list's id.
    frLines->SetOPCPriceListID(l ? l->Id : 0);
    frLines->SetOnDate(l ? l->Dt : QDate());
    frLines->Reload();
}

void TframeOPCPriceList::UpdateActions()
{
    const bool has = Current() != nullptr;
    // In select mode the window serves only for picking, so creating, changing, deleting and
    // building are all off. Otherwise a new list can be made at any time, while the other actions
    // need a current row.
    const bool select = Options().testFlag(foSelectMode);
    acNewAsCopy->setEnabled(has && !select);
    acEdit->setEnabled(has && !select);
    acDelete->setEnabled(has && !select);
    acProcess->setEnabled(has && !select);
    acNew->setEnabled(!select);
}

void TframeOPCPriceList::New(bool AAsCopy)
{
    const auto *cur = Current();
    if (AAsCopy && !cur)
        return;
    TfrmOPCPriceList d(TOPCPriceLists::TPriceList{}, AAsCopy ? cur->Id : 0, this);
    if (d.exec() != QDialog::Accepted)
        return;
    Reload();
    GoTo(d.SavedId());
    if (d.ProcessOnClose())
        Process(false);
}

void TframeOPCPriceList::Edit()
{
    const auto *cur = Current();
    if (!cur)
        return;
    TfrmOPCPriceList d(*cur, 0, this);
    if (d.exec() != QDialog::Accepted)
        return;
    Reload();
    GoTo(d.SavedId());
    if (d.ProcessOnClose())
        Process(true);
}

void TframeOPCPriceList::Process(bool AAsk)
{
    const auto *cur = Current();
    if (!cur)
        return;
    if (AAsk && ConfirmationDlg(this, QStringLiteral("Текущий прайс-лист будет пересоздан заново. Продолжить?"),
                                {bvx_mbOK, bvx_mbCancel})
                    != mrOk)
        return;
    // Copied out because Reload replaces FLists, after which cur no longer points to a valid list.
    const qint64 id = cur->Id;
    TOPCPriceLists::Build(DB(), id);
    Reload();
    GoTo(id);
    ReloadLines();
}

void TframeOPCPriceList::Delete()
{
    const auto *cur = Current();
    if (!cur)
        return;
    if (ConfirmationDlg(this, QStringLiteral("Вы действительно хотите удалить %1?").arg(QStringLiteral("Прайс-лист")),
                        {bvx_mbOK, bvx_mbCancel})
        != mrOk)
        return;
    // The position is taken before the reload, when the row still exists. Deleting row 1 then
    // selects the row that moved up into position 1; deleting row 4 of 5 (counted from zero)
    // leaves 4 rows, and min(4, 3) selects the new last one.
    const int index = tvLists->indexOfTopLevelItem(tvLists->currentItem());
    TOPCPriceLists::Delete(DB(), cur->Id);
    Reload();
    if (tvLists->topLevelItemCount() > 0)
        tvLists->setCurrentItem(tvLists->topLevelItem(std::min(index, tvLists->topLevelItemCount() - 1)));
}

bool SelectOPCPriceList(QWidget *AOwner, qint64 &AId)
{
    QDialog d(AOwner);
    d.setObjectName(QStringLiteral("dlgSelectOPCPriceList"));
    d.setWindowTitle(QStringLiteral("Прайс-лист операторов"));
    auto *l = new QVBoxLayout(&d);
    auto *frame = new TframeOPCPriceList(&d);
    // Set before the Reload below, whose UpdateActions then sees the mode and disables the editing
    // actions.
    frame->SetSelectMode(true);
    frame->acShowLines->setChecked(false);
    frame->pnlLines->hide();
    l->addWidget(frame, 1);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    QObject::connect(bb, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(bb, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    l->addWidget(bb);
    frame->Reload();
    if (AId > 0)
        frame->GoTo(AId);
    d.resize(720, 420);
    // OK with no current row, as in an empty list, counts as no choice. AId is written only on
    // success, so the caller's value survives a cancel.
    if (d.exec() != QDialog::Accepted || !frame->Current())
        return false;
    AId = frame->Current()->Id;
    return true;
}

void ShowOPCPriceList(QWidget *AOwner, qint64 AId)
{
    QPointer<TswDataForm> form = ShowFramerAppWindow(AOwner, TswDataFrameClass::Of<TframeOPCPriceList>());
    if (!form)
        return;
    if (auto *frame = form->findChild<TframeOPCPriceList *>())
        frame->GoToKept(AId);
}

QToolBar *ListPeriodBar(QWidget *AParent, const QString &ACaption, bool ASeparator, TswTBPeriod *&APeriod,
                        const std::function<void()> &AReload)
{
    auto *tb = new QToolBar(AParent);
    tb->setObjectName(QStringLiteral("tbPeriod"));
    tb->addWidget(new QLabel(ACaption, tb));
    if (ASeparator)
        tb->addSeparator();
    APeriod = new TswTBPeriod(tb);
    // The reload function is captured by value, because the handler outlives this call and the
    // argument may be a temporary. APeriod is set through the reference, which gives the caller
    // the selector it later loads, saves and reads.
    APeriod->OnChange = [AReload](TswTBPeriod *) { GuardedCall(AReload); };
    return tb;
}

void LoadListPeriod(TswDataFrame *AFrame, TswTBPeriod *APeriod)
{
    // The list is loaded after this, once.
    auto change = std::exchange(APeriod->OnChange, nullptr);
    try {
        APeriod->LoadState(AFrame->SectionName(), QStringLiteral("period"));
    } catch (...) {
        // The handler goes back on the failure path too; without it, later changes of the period
        // would no longer reload the list.
        APeriod->OnChange = std::move(change);
        throw;
    }
    APeriod->OnChange = std::move(change);
}

void SaveListPeriod(TswDataFrame *AFrame, TswTBPeriod *APeriod)
{
    APeriod->SaveState(AFrame->SectionName(), QStringLiteral("period"));
}

void ListPeriodDates(TswTBPeriod *APeriod, QDate &AFrom, QDate &ATo)
{
    const TDateTime from = APeriod->DateFrom(), to = APeriod->DateTo();
    // A TDateTime of 0 stands for an open end and becomes a null QDate. Converting it directly
    // would give a real calendar day and limit the query. The time of day is dropped at both ends.
    AFrom = from == 0 ? QDate() : DateTimeToQDateTime(from).date();
    ATo = to == 0 ? QDate() : DateTimeToQDateTime(to).date();
}

QIcon ImportStateIcon(QChar AState)
{
    // 'X' and 'P' share the apply picture, and states not listed here, the blank one included, get
    // the plain file icon.
    const QStyle::StandardPixmap pm = AState == u'X' || AState == u'P' ? QStyle::SP_DialogApplyButton
                                      : AState == u'E' ? QStyle::SP_MessageBoxCritical
                                      : AState == u'-' ? QStyle::SP_ArrowForward
                                      : AState == u'.' ? QStyle::SP_DialogDiscardButton
                                                       : QStyle::SP_FileIcon;
    // Kept once per picture: the lists share one icon each instead of a copy per row.
    static QHash<int, QIcon> cache;
    // Keyed by picture and not by state, so 'X' and 'P' use one entry. An icon is taken from the
    // application style on first use and kept from then on, even if the style changes later.
    auto it = cache.find(int(pm));
    if (it == cache.end())
        it = cache.insert(int(pm), QApplication::style()->standardIcon(pm));
    return *it;
}

void RegisterPriceListClasses()
{
    TbvxClassRegistry::Register<TframeOPCPriceList>(QStringLiteral("TframeOPCPriceList"));
    TbvxClassRegistry::Register<TframeLCRTables>(QStringLiteral("TframeLCRTables"));
}
