// The read-only grid of the history, control-list and RADIUS windows (see the header).
#include "shell/wire_history_grid.h"

#include "base/db_connection.h"
#include "ui/message_dialog.h"
#include "ui/period_selector.h"

#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QMap>
#include <QPushButton>
#include <QVBoxLayout>
#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QToolBar>

namespace {
// Item data role, on column 0, that links a tree item to its index in FRows; a group item holds -1
// there. Code that goes from an item to its data reads this role, since the position in the tree
// says nothing about the row once the rows are grouped.
constexpr int RowRole = Qt::UserRole + 1;
}

// A null or invalid value gives an empty string. A date with time 00:00:00 shows as "05.03.2024",
// one second later as "05.03.2024 00:00:01".
QString RowsGridText(const QVariant &AValue)
{
    if (AValue.isNull() || !AValue.isValid())
        return QString();
    if (AValue.metaType().id() == QMetaType::QDateTime) {
        // A day without a time of day shows as the day alone.
        const QDateTime v = AValue.toDateTime();
        return v.time() == QTime(0, 0) ? v.toString(QStringLiteral("dd.MM.yyyy"))
                                       : v.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    }
    if (AValue.metaType().id() == QMetaType::QDate)
        return AValue.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    return AValue.toString();
}

TRowsGrid::TRowsGrid(QWidget *Parent) : QTreeWidget(Parent)
{
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAlternatingRowColors(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The signal carries a row index, or -1 when a group item or nothing is current, so a receiver
    // has to check it before reading values.
    connect(this, &QTreeWidget::currentItemChanged, this, [this] { emit currentRowChanged(CurrentRow()); });
}

// Rows already loaded are kept and drawn against the new columns by position. When the order or
// meaning of the columns changes, a Load with a matching select has to follow.
void TRowsGrid::SetColumns(const QList<Column> &AColumns)
{
    FColumns = AColumns;
    Rebuild();
}

// Names are compared exactly, case included, and the first match wins. The methods that take a
// column name treat -1 as an unknown column and do nothing or return an empty value.
int TRowsGrid::IndexOf(const QString &AName) const
{
    for (int i = 0; i < FColumns.size(); ++i)
        if (FColumns[i].Name == AName)
            return i;
    return -1;
}

void TRowsGrid::SetColumnVisible(const QString &AName, bool AVisible)
{
    const int i = IndexOf(AName);
    if (i < 0)
        return;
    // The flag is stored beside the header state because Rebuild hides and shows the columns from
    // FColumns; without it the next load would undo the change.
    FColumns[i].Visible = AVisible;
    setColumnHidden(i, !AVisible);
}

bool TRowsGrid::ColumnVisible(const QString &AName) const
{
    const int i = IndexOf(AName);
    return i >= 0 && FColumns[i].Visible;
}

QString TRowsGrid::ColumnCaption(const QString &AName) const
{
    const int i = IndexOf(AName);
    return i < 0 ? QString() : FColumns[i].Caption;
}

void TRowsGrid::SetColumnCaption(const QString &AName, const QString &ACaption)
{
    const int i = IndexOf(AName);
    if (i < 0)
        return;
    FColumns[i].Caption = ACaption;
    headerItem()->setText(i, ACaption);
}

// The rows are read into a local list first. If the select or the reading throws, FRows and the
// tree still hold the previous rows, which is what Refresh counts on.
void TRowsGrid::Load(TbuDBConnection *ADB, const QString &ASql, const QVariantList &AParams)
{
    const int current = CurrentRow();
    // The key is taken before FRows is replaced. A null key is stored as an invalid variant, so
    // such a row isn't looked for after the load.
    const QVariant key = current >= 0 ? FRows[current].value(0) : QVariant();
    QList<QVariantList> rows;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(ASql, TbuDBQueryOptions(), AParams);
    for (; !r->Eof(); r->Next()) {
        QVariantList row;
        // Fields are read by position, so the select must return at least as many columns as
        // FColumns has, in the same order.
        for (int i = 0; i < FColumns.size(); ++i)
            row << (r->IsNull(i) ? QVariant() : r->GetAsVariant(i));
        rows << row;
    }
    FRows = rows;
    Rebuild();
    if (key.isValid())
        for (int i = 0; i < FRows.size(); ++i)
            if (FRows[i].value(0) == key) {
                SetCurrentRow(i);
                break;
            }
}

void TRowsGrid::ClearRows()
{
    FRows.clear();
    Rebuild();
}

void TRowsGrid::SetGroupBy(const QString &AName)
{
    FGroupBy = AName;
    Rebuild();
}

// Builds the whole tree again from FColumns, FRows and FGroupBy. Clearing the items also drops the
// selection and the current item; Load puts the current row back itself, other callers lose it.
void TRowsGrid::Rebuild()
{
    clear();
    setColumnCount(FColumns.size());
    QStringList captions;
    for (const Column &c : FColumns)
        captions << c.Caption;
    setHeaderLabels(captions);
    for (int i = 0; i < FColumns.size(); ++i)
        setColumnHidden(i, !FColumns[i].Visible);
    // An empty or unknown group name gives -1, which means a flat list without expand marks.
    const int group = IndexOf(FGroupBy);
    setRootIsDecorated(group >= 0);
    QMap<QString, QTreeWidgetItem *> groups;
    // The map finds a group by its text but sorts its keys; this list keeps the groups in the
    // order in which their first rows came.
    QList<QTreeWidgetItem *> order;
    for (int r = 0; r < FRows.size(); ++r) {
        QStringList texts;
        for (const QVariant &v : FRows[r])
            texts << RowsGridText(v);
        auto *item = new QTreeWidgetItem(texts);
        item->setData(0, RowRole, r);
        if (group < 0) {
            addTopLevelItem(item);
            continue;
        }
        const QString value = texts.value(group);
        // A reference into the map: a new text inserts a null pointer, and the assignment below
        // stores the new group item in the map. Groups are formed by the shown text, so null
        // values share the group with the empty caption.
        QTreeWidgetItem *&parent = groups[value];
        if (!parent) {
            // The group's value stands in the first shown column (the key column is hidden).
            int shown = 0;
            // With the first column hidden and the second visible this stops at 1. If all are
            // hidden it stops at the last column, so the index stays within range.
            while (shown < FColumns.size() - 1 && !FColumns[shown].Visible)
                ++shown;
            parent = new QTreeWidgetItem;
            parent->setText(shown, value);
            parent->setData(0, RowRole, -1);
            QFont f = parent->font(shown);
            f.setBold(true);
            parent->setFont(shown, f);
            order << parent;
        }
        parent->addChild(item);
    }
    if (group >= 0) {
        // The groups enter the tree after they are filled, and expanding comes last because it
        // acts on items that are already in the tree.
        addTopLevelItems(order);
        expandAll();
    }
    for (int i = 0; i < FColumns.size(); ++i)
        if (FColumns[i].Visible)
            resizeColumnToContents(i);
}

QVariant TRowsGrid::Value(int ARow, const QString &AName) const
{
    const int i = IndexOf(AName);
    if (ARow < 0 || ARow >= FRows.size() || i < 0)
        return QVariant();
    // The bounds-checked read gives an invalid variant when a loaded row is shorter than the
    // present column list.
    return FRows[ARow].value(i);
}

int TRowsGrid::CurrentRow() const
{
    const QTreeWidgetItem *item = currentItem();
    return item ? item->data(0, RowRole).toInt() : -1;
}

// Walks all items at both levels, as a grouped row is a child. The check for a non-negative row
// keeps -1 from matching a group item; a row that isn't found leaves the current item as it was.
void TRowsGrid::SetCurrentRow(int ARow)
{
    for (QTreeWidgetItemIterator it(const_cast<TRowsGrid *>(this)); *it; ++it)
        if ((*it)->data(0, RowRole).toInt() == ARow && ARow >= 0) {
            setCurrentItem(*it);
            return;
        }
}

// Returns each row once in ascending order, even if a group and some of its own rows are selected
// together. With nothing selected the current row stands in, unless that is a group or missing.
QList<int> TRowsGrid::SelectedRows() const
{
    QList<int> rows;
    auto add = [&rows](int r) {
        if (r >= 0 && !rows.contains(r))
            rows << r;
    };
    for (QTreeWidgetItem *item : selectedItems()) {
        const int r = item->data(0, RowRole).toInt();
        if (r >= 0)
            add(r);
        else
            for (int i = 0; i < item->childCount(); ++i)
                add(item->child(i)->data(0, RowRole).toInt());
    }
    std::sort(rows.begin(), rows.end());
    if (rows.isEmpty() && CurrentRow() >= 0)
        rows << CurrentRow();
    return rows;
}

void TRowsGrid::ShowRecord(int ARow, bool AShowKey)
{
    if (ARow < 0 || ARow >= FRows.size())
        return;
    QDialog dlg(this);
    dlg.setWindowTitle(QStringLiteral("Значение записи"));
    auto *layout = new QVBoxLayout(&dlg);
    auto *list = new QTreeWidget(&dlg);
    list->setObjectName(QStringLiteral("tvRecord"));
    list->setRootIsDecorated(false);
    list->setHeaderLabels({QStringLiteral("Поле"), QStringLiteral("Значение")});
    // Hidden columns are listed as well, so the window shows more than the grid does; the first
    // column alone can be left out.
    for (int i = 0; i < FColumns.size(); ++i) {
        // The key is the first column; it is listed only when asked for.
        if (i == 0 && !AShowKey && !FColumns[i].Visible)
            continue;
        const QString caption = FColumns[i].Caption.isEmpty() ? FColumns[i].Name : FColumns[i].Caption;
        list->addTopLevelItem(new QTreeWidgetItem(QStringList{caption, RowsGridText(FRows[ARow].value(i))}));
    }
    list->resizeColumnToContents(0);
    layout->addWidget(list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dlg);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
    connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    layout->addWidget(buttons);
    dlg.resize(480, 360);
    dlg.exec();
}

TRowsWindow::TRowsWindow(const QString &AName, QWidget *Parent) : QWidget(Parent)
{
    setObjectName(AName);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tbData = new QToolBar(this);
    tbData->setObjectName(QStringLiteral("tbData"));
    tbData->setToolButtonStyle(Qt::ToolButtonTextOnly);
    acRefresh = tbData->addAction(QStringLiteral("Обновить"), this, [this] { Refresh(); });
    acRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    // The grid is created below, but the lambda reads the member when the action runs, by which
    // time it is set.
    acView = tbData->addAction(QStringLiteral("Просмотр"), this, [this] { grid->ShowRecord(grid->CurrentRow(), ShowKeyInView); });
    layout->addWidget(tbData);
    grid = new TRowsGrid(this);
    grid->setObjectName(QStringLiteral("grid"));
    layout->addWidget(grid, 1);
    // The record view is the default action.
    connect(grid, &QTreeWidget::itemActivated, this, [this] { acView->trigger(); });
    resize(900, 520);
}

// The object name is still valid here and child widgets are destroyed later, in the QWidget
// destructor, so the period is saved and deleted while its toolbar exists.
TRowsWindow::~TRowsWindow()
{
    // Saved here so that a window shown in a modal dialog keeps its period too.
    if (FPeriod)
        FPeriod->SaveState(objectName(), QStringLiteral("period"));
    delete FPeriod;
}

// AddPeriod has to run before this, otherwise there is no selector to connect and restore. The
// section and key must stay the same as in the destructor, which writes the state read here.
void TRowsWindow::Setup(TbuDBConnection *ADB)
{
    FDB = ADB;
    if (FPeriod) {
        FPeriod->SetDBConnection(ADB);
        FPeriod->LoadState(objectName(), QStringLiteral("period"));
    }
}

void TRowsWindow::AddPeriod(const QString &ALabel, int APreset, bool ADateTime)
{
    // New widgets go in front of the first action, or after the caption label. If the label is the
    // last one, the lookup gives null and the toolbar appends. The label, selector and separator
    // are all inserted before the same action and so keep that order.
    QAction *before = tbData->actions().value(0);
    if (lblCaption) {
        // right after the caption text
        const QList<QAction *> actions = tbData->actions();
        for (int i = 0; i < actions.size(); ++i)
            if (tbData->widgetForAction(actions[i]) == lblCaption)
                before = actions.value(i + 1);
    }
    if (!ALabel.isEmpty())
        tbData->insertWidget(before, new QLabel(ALabel, tbData));
    FPeriod = new TswTBPeriod(tbData, before);
    if (ADateTime)
        FPeriod->SetDateKind(dkDateTime);
    FPeriod->SetPeriod(TPeriod(APreset));
    tbData->insertSeparator(before);
}

// Does nothing until Setup has given a connection.
void TRowsWindow::Refresh()
{
    if (FDB)
        Guarded([this] { DoRefresh(); });
}

// Returns false after showing the error. It catches what derives from std::exception; anything
// else passes through to the caller.
bool TRowsWindow::Guarded(const std::function<void()> &AWork)
{
    try {
        AWork();
        return true;
    } catch (const std::exception &e) {
        ErrorDlg(this, QString::fromUtf8(e.what()), {bvx_mbOK});
        return false;
    }
}

