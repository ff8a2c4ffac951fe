// The logged tables and the change history windows (see the header).
#include "dbtools/lg_tables.h"

#include "base/global_config.h"
#include "base/message_sink.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The window deletes itself on close, and QPointer then turns null, which tells ShowLgTables to
// create a new one.
QPointer<TfrmLgTables> g_lgTables;

// Gives -1 when no row is current. The result serves as an index into FTables, which holds because
// LoadTables adds the rows in list order and the grid is not sorted.
int CurrentRow(const QTreeWidget *T)
{
    return T->currentItem() ? T->indexOfTopLevelItem(T->currentItem()) : -1;
}

} // namespace

TfrmLgTables::TfrmLgTables(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmLgTables"));
    setWindowTitle(QStringLiteral("Протоколируемые объекты"));
    resize(1000, 600);
    auto *l = new QVBoxLayout(this);
    auto *split = new QSplitter(this);
    frameLgTables = new QTreeWidget(split);
    frameLgTables->setRootIsDecorated(false);
    frameLgTables->setHeaderLabels({QStringLiteral("Таблица"), QStringLiteral("Протоколируется"),
                                    QStringLiteral("PK Fields"), QStringLiteral("Special Fields"),
                                    QStringLiteral("Комментарий")});
    auto *right = new QWidget(split);
    auto *rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    auto *tb = new QToolBar(right);
    acCheckAll = tb->addAction(QStringLiteral("Отметить все"));
    acUncheckAll = tb->addAction(QStringLiteral("Снять отметки"));
    acInvert = tb->addAction(QStringLiteral("Инвертировать"));
    rl->addWidget(tb);
    frameLgTableFields = new QTreeWidget(right);
    frameLgTableFields->setRootIsDecorated(false);
    // Several columns can be selected at once; the three check actions use the selection.
    frameLgTableFields->setSelectionMode(QAbstractItemView::ExtendedSelection);
    frameLgTableFields->setHeaderLabels({QStringLiteral("Столбец"), QStringLiteral("Комментарий")});
    rl->addWidget(frameLgTableFields, 1);
    split->addWidget(frameLgTables);
    split->addWidget(right);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    l->addWidget(split, 1);
    auto *bb = new QDialogButtonBox(this);
    btnOk = bb->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    btnCancel = bb->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    btnApply = bb->addButton(QStringLiteral("Применить"), QDialogButtonBox::ApplyRole);
    btnApply->setEnabled(false);
    l->addWidget(bb);

    connect(frameLgTables, &QTreeWidget::currentItemChanged, this, [this] { LoadColumns(); });
    // Takes one changed check mark into FBuffer, the unsaved working copy. Changes that come while
    // LoadColumns fills the list are skipped, as they are not edits.
    connect(frameLgTableFields, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *It, int) {
        if (FFilling)
            return;
        const int row = CurrentRow(frameLgTables);
        if (row < 0)
            return;
        // operator[] adds an empty set for a table that has no entry yet, so even unchecking may
        // create one.
        QSet<QString> &set = FBuffer[FTables[row].TableName];
        if (It->checkState(0) == Qt::Checked)
            set << It->text(0);
        else
            set.remove(It->text(0));
        // Drops such an empty entry for a table the server does not log. Checking one column of it
        // and unchecking it again thus brings FBuffer back to the keys it had. A table present in
        // FSource keeps its empty set, which means that its logging is to be switched off.
        if (set.isEmpty() && !FSource.contains(FTables[row].TableName))
            FBuffer.remove(FTables[row].TableName);
        btnApply->setEnabled(Modified());
        UpdateStatus();
    });
    // Shared by the three check actions: AOp receives the present state of a row and returns the
    // wanted one. The lambda captures just this, so the connections below can hold copies of it
    // after the constructor ends.
    auto each = [this](auto AOp) {
        QList<QTreeWidgetItem *> items = frameLgTableFields->selectedItems();
        // One selected row counts as no selection, since merely clicking a row selects it. With 3
        // of 10 rows selected the action changes 3; with one or none it changes the 10, less the
        // hidden ones.
        if (items.size() <= 1) {
            items.clear();
            for (int i = 0; i < frameLgTableFields->topLevelItemCount(); ++i)
                if (!frameLgTableFields->topLevelItem(i)->isHidden())
                    items << frameLgTableFields->topLevelItem(i);
        }
        // Setting the mark raises itemChanged, so FBuffer, the status column and the Apply button
        // follow through the same handler as for a click.
        for (QTreeWidgetItem *it : items)
            it->setCheckState(0, AOp(it->checkState(0) == Qt::Checked) ? Qt::Checked : Qt::Unchecked);
    };
    connect(acCheckAll, &QAction::triggered, this, [each] { each([](bool) { return true; }); });
    connect(acUncheckAll, &QAction::triggered, this, [each] { each([](bool) { return false; }); });
    connect(acInvert, &QAction::triggered, this, [each] { each([](bool On) { return !On; }); });
    // Exceptions must not leave a slot and pass through Qt's event loop, so the work of the
    // buttons is wrapped and an error is shown instead.
    auto guarded = [this](auto AWork) {
        try {
            AWork();
        } catch (const std::exception &e) {
            MsgError(this, QString::fromLocal8Bit(e.what()));
        }
    };
    connect(btnApply, &QPushButton::clicked, this, [this, guarded] { guarded([this] { Apply(); }); });
    connect(btnOk, &QPushButton::clicked, this, [this, guarded] {
        guarded([this] {
            if (Modified())
                Apply();
            // Reached only when nothing had to be saved or Apply succeeded; an exception skips it
            // and the window stays open with the edits. FClosing tells closeEvent not to ask about
            // saving.
            FClosing = true;
            accept();
        });
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        // Cancel drops the edits without a question, unlike closing the window by its title bar.
        FClosing = true;
        reject();
    });
}

void TfrmLgTables::Setup(TbuDBConnection *ADB)
{
    FDB = ADB;
    // Both maps hold the set of logged columns by table name: FSource as read from the server,
    // FBuffer with the edits on top. They must be filled before LoadTables, which computes the
    // statuses and check marks from them.
    FSource = LgTableFields(ADB);
    FBuffer = FSource;
    LoadTables();
}

void TfrmLgTables::LoadTables()
{
    // The name is taken before FTables is replaced, because the current row number refers to the
    // old list.
    const QString keep = CurrentRow(frameLgTables) >= 0 ? FTables[CurrentRow(frameLgTables)].TableName : QString();
    FTables = LgTables(FDB);
    // Blocked while the rows are rebuilt, so that LoadColumns does not run on a half-filled grid.
    QSignalBlocker b(frameLgTables);
    frameLgTables->clear();
    for (const TLgTable &t : FTables)
        frameLgTables->addTopLevelItem(new QTreeWidgetItem({t.TableName, QString(), t.PkFields, t.SpFields, t.Comments}));
    UpdateStatus();
    for (int c = 0; c < 4; ++c)
        frameLgTables->resizeColumnToContents(c);
    // Unblocked before a row is chosen, so that the selection is signalled as usual. The earlier
    // table is chosen again if it still exists, otherwise the first one.
    b.unblock();
    if (!SelectTable(keep) && frameLgTables->topLevelItemCount() > 0)
        frameLgTables->setCurrentItem(frameLgTables->topLevelItem(0));
    // Needed for an empty table list, where no row becomes current and the columns of the previous
    // table would stay.
    LoadColumns();
}

// Counts the columns in FBuffer, not FSource, so the status follows unsaved edits at once. A table
// without an entry counts as 0.
void TfrmLgTables::UpdateStatus()
{
    for (int i = 0; i < FTables.size() && i < frameLgTables->topLevelItemCount(); ++i)
        frameLgTables->topLevelItem(i)->setText(
            1, LgStatusText(LgTableStatus(FTables[i], int(FBuffer.value(FTables[i].TableName).size()))));
}

// Returns the text shown in the grid, so unsaved edits are reflected in it; an unknown table gives
// an empty string.
QString TfrmLgTables::TableStatus(const QString &ATable) const
{
    for (int i = 0; i < FTables.size(); ++i)
        if (FTables[i].TableName == ATable)
            return frameLgTables->topLevelItem(i)->text(1);
    return QString();
}

// Makes the table current, which loads its columns through the signal. An unknown name changes
// nothing and returns false.
bool TfrmLgTables::SelectTable(const QString &ATable)
{
    for (int i = 0; i < FTables.size(); ++i)
        if (FTables[i].TableName == ATable) {
            frameLgTables->setCurrentItem(frameLgTables->topLevelItem(i));
            return true;
        }
    return false;
}

void TfrmLgTables::LoadColumns()
{
    // Mutes the itemChanged handler while the list is rebuilt; the early exit below has to lower
    // the flag again, or later clicks would be ignored.
    FFilling = true;
    frameLgTableFields->clear();
    const int row = CurrentRow(frameLgTables);
    if (row < 0) {
        FPkFieldNames.clear();
        FFilling = false;
        return;
    }
    const TLgTable &t = FTables[row];
    FPkFieldNames = LgNames(t.PkFields);
    const QSet<QString> logged = FBuffer.value(t.TableName);
    // Commas are put around the joined lists so that whole names are matched: with "ID" and "D_CH"
    // the string is ",ID,D_CH,", where ",ID," is found but ",D," is not. The names must be
    // separated by bare commas.
    const QString special = u',' + t.PkFields + u',' + t.SpFields + u',';
    const QSet<QString> stored = FSource.value(t.TableName);
    for (const TLgColumn &c : LgTableColumns(FDB, t.TableName)) {
        // key and stamp columns are offered only while they are logged, so they can be switched off
        if (special.contains(u',' + c.Name + u',') && !stored.contains(c.Name) && !logged.contains(c.Name))
            continue;
        // A special column that has been unchecked but not yet applied is still in the stored set,
        // so it stays in the list and can be checked again. After Apply it is in neither set and
        // disappears.
        auto *it = new QTreeWidgetItem({c.Name, c.Comments});
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(0, logged.contains(c.Name) ? Qt::Checked : Qt::Unchecked);
        frameLgTableFields->addTopLevelItem(it);
    }
    frameLgTableFields->resizeColumnToContents(0);
    FFilling = false;
}

// Works like a click: the new state reaches FBuffer through itemChanged. Returns false when the
// current table does not offer the column.
bool TfrmLgTables::SetColumnChecked(const QString &AColumn, bool AChecked)
{
    for (int i = 0; i < frameLgTableFields->topLevelItemCount(); ++i)
        if (frameLgTableFields->topLevelItem(i)->text(0) == AColumn) {
            frameLgTableFields->topLevelItem(i)->setCheckState(0, AChecked ? Qt::Checked : Qt::Unchecked);
            return true;
        }
    return false;
}

QStringList TfrmLgTables::ShownColumns() const
{
    QStringList out;
    for (int i = 0; i < frameLgTableFields->topLevelItemCount(); ++i)
        out << frameLgTableFields->topLevelItem(i)->text(0);
    return out;
}

void TfrmLgTables::Apply()
{
    // Collects just the tables that differ. The names come from both maps, and value() gives an
    // empty set for a missing one, so absent and empty count as equal. With A = {X, Y} stored and
    // A = {X}, B = {Z} edited, A is sent with {X} and B with {Z}; a table switched off is sent
    // with an empty set.
    QMap<QString, QSet<QString>> changed;
    QSet<QString> names;
    for (auto it = FBuffer.cbegin(); it != FBuffer.cend(); ++it)
        names << it.key();
    for (auto it = FSource.cbegin(); it != FSource.cend(); ++it)
        names << it.key();
    for (const QString &n : names)
        if (FBuffer.value(n) != FSource.value(n))
            changed[n] = FBuffer.value(n);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        SaveLgTableFields(FDB, changed);
    } catch (...) {
        // The cursor is restored before the exception goes on to the caller, which shows the
        // message. FSource and FBuffer are still untouched, so the edits survive a failed save and
        // can be applied again.
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    // Read back from the server instead of copied from FBuffer, so the window shows what was
    // really stored. Both maps must be renewed before LoadTables uses them.
    FSource = LgTableFields(FDB);
    FBuffer = FSource;
    LoadTables();
    btnApply->setEnabled(Modified());
}

void TfrmLgTables::closeEvent(QCloseEvent *Event)
{
    // Asks only when there are edits and neither OK nor Cancel has settled the matter. "No" falls
    // through and the edits are lost with the window; "Cancel" keeps it open.
    if (!FClosing && Modified()) {
        const int answer = MsgConfirm(this, QStringLiteral("Сохранить изменения?"), MB_YESNOCANCEL);
        if (answer == IDCANCEL) {
            Event->ignore();
            return;
        }
        if (answer == IDYES) {
            try {
                Apply();
            } catch (const std::exception &e) {
                MsgError(this, QString::fromLocal8Bit(e.what()));
                // A failed save keeps the window open, otherwise the edits would be gone after the
                // message.
                Event->ignore();
                return;
            }
        }
    }
    QDialog::closeEvent(Event);
}

TfrmLgTables *ShowLgTables(QWidget *AOwner, TbuDBConnection *ADB)
{
    // One window at a time: while it is open, a further call just brings it to the front, and the
    // owner and connection passed then are not used.
    if (!g_lgTables) {
        g_lgTables = new TfrmLgTables(AOwner);
        g_lgTables->setAttribute(Qt::WA_DeleteOnClose);
        g_lgTables->setWindowFlag(Qt::Window);
        g_lgTables->Setup(ADB);
    }
    g_lgTables->show();
    g_lgTables->raise();
    g_lgTables->activateWindow();
    return g_lgTables;
}

// ---------------------------------------------------------------------------------------------

TfrmLgHistoryInfo::TfrmLgHistoryInfo(QWidget *Parent) : QDialog(Parent)
{
    // The object name is also the configuration section in which Setup and done keep the period,
    // so renaming it would lose the saved dates.
    setObjectName(QStringLiteral("frmLgHistoryInfo"));
    setWindowTitle(QStringLiteral("Протокол изменения объектов"));
    setSizeGripEnabled(true);
    resize(1100, 600);
    auto *l = new QVBoxLayout(this);
    auto *filters = new QHBoxLayout;
    edBegin = new QDateEdit(QDate::currentDate(), this);
    edEnd = new QDateEdit(QDate::currentDate(), this);
    for (QDateEdit *e : {edBegin, edEnd}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    cbTable = new QComboBox(this);
    cbField = new QComboBox(this);
    for (QComboBox *c : {cbTable, cbField}) {
        c->setMinimumWidth(180);
        // The filter lets the Delete key clear the choice, as these lists have no empty entry to
        // pick.
        c->installEventFilter(this);
    }
    edValue = new QLineEdit(this);
    filters->addWidget(new QLabel(QStringLiteral("Период с"), this));
    filters->addWidget(edBegin);
    filters->addWidget(new QLabel(QStringLiteral("по"), this));
    filters->addWidget(edEnd);
    filters->addWidget(new QLabel(QStringLiteral("Объект:"), this));
    filters->addWidget(cbTable);
    filters->addWidget(new QLabel(QStringLiteral("Поле:"), this));
    filters->addWidget(cbField);
    filters->addWidget(new QLabel(QStringLiteral("Значение:"), this));
    filters->addWidget(edValue, 1);
    auto *tb = new QToolBar(this);
    acFind = tb->addAction(QStringLiteral("Найти"));
    filters->addWidget(tb);
    l->addLayout(filters);
    grHistory = new QTreeWidget(this);
    grHistory->setRootIsDecorated(false);
    grHistory->setAlternatingRowColors(true);
    grHistory->setHeaderLabels({QStringLiteral("Дата/время"), QStringLiteral("Пользователь"), QStringLiteral("Таблица"),
                                QStringLiteral("Поле"), QStringLiteral("Ключ"), QStringLiteral("Старое значение"),
                                QStringLiteral("Новое значение"), QStringLiteral("Клиент"), QStringLiteral("Описание")});
    l->addWidget(grHistory, 1);
    acGroupByField = new QAction(QStringLiteral("Группировать по полю"), this);
    acCancelGroup = new QAction(QStringLiteral("Отменить группировку"), this);
    grHistory->addAction(acGroupByField);
    grHistory->addAction(acCancelGroup);
    grHistory->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Groups by the column of the current cell; without one currentColumn is -1 and the first
    // column is taken.
    connect(acGroupByField, &QAction::triggered, this, [this] { GroupBy(qMax(0, grHistory->currentColumn())); });
    connect(acCancelGroup, &QAction::triggered, this, [this] { GroupBy(-1); });
    acCancelGroup->setEnabled(false);
    // FTables holds one pair of table and field per entry, so the fields of the chosen table are
    // gathered by its name. Without a table the field list stays empty.
    connect(cbTable, &QComboBox::currentIndexChanged, this, [this] {
        cbField->clear();
        const QString t = cbTable->currentText();
        if (!t.isEmpty())
            for (const auto &p : FTables)
                if (p.first == t)
                    cbField->addItem(p.second);
        // Adding to an empty combo box selects the first entry; -1 undoes that, so choosing a
        // table does not also filter by a field.
        cbField->setCurrentIndex(-1);
    });
    connect(acFind, &QAction::triggered, this, [this] {
        try {
            Find();
        } catch (const std::exception &e) {
            MsgError(this, QString::fromLocal8Bit(e.what()));
        }
    });
}

void TfrmLgHistoryInfo::Setup(TbuDBConnection *ADB)
{
    FDB = ADB;
    FTables = LgHistoryTables(ADB);
    QStringList names;
    // A name is compared only with the one added last, so the pairs must come grouped by table:
    // (A, x), (A, y), (B, z) gives A and B.
    for (const auto &p : FTables)
        if (names.isEmpty() || names.last() != p.first)
            names << p.first;
    cbTable->clear();
    cbTable->addItems(names);
    // No table is chosen at first, so the search starts without one.
    cbTable->setCurrentIndex(-1);
    // Without a configuration the dates stay at the current day set by the constructor; a missing
    // value also falls back to today.
    if (TGlobalConfig *c = GlobalConfig()) {
        const QDateTime now = QDateTime::currentDateTime();
        edBegin->setDate(c->ReadDateTime(objectName(), QStringLiteral("begin_date"), now).date());
        edEnd->setDate(c->ReadDateTime(objectName(), QStringLiteral("end_date"), now).date());
    }
}

// OK, Cancel and the close button of a QDialog end here, so the period is saved in one place. Just
// the date matters, hence the start of the day.
void TfrmLgHistoryInfo::done(int R)
{
    if (TGlobalConfig *c = GlobalConfig()) {
        c->WriteDateTime(objectName(), QStringLiteral("begin_date"), edBegin->date().startOfDay());
        c->WriteDateTime(objectName(), QStringLiteral("end_date"), edEnd->date().startOfDay());
    }
    QDialog::done(R);
}

void TfrmLgHistoryInfo::Find()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // If the search throws, FRows and the grid keep the previous result.
        FRows = FindLgHistory(FDB, edBegin->date(), edEnd->date(), cbTable->currentText(), cbField->currentText(),
                              edValue->text());
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    ShowRows(FRows);
}

void TfrmLgHistoryInfo::ShowRows(const QList<TLgHistoryRow> &ARows)
{
    // Find and GroupBy pass FRows itself; assigning the list to itself leaves it unchanged.
    FRows = ARows;
    grHistory->clear();
    QList<QTreeWidgetItem *> items;
    for (const TLgHistoryRow &h : FRows)
        items << new QTreeWidgetItem({h.DateChange.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")), h.Person, h.TableName,
                                      h.FieldName, h.PkIds, h.PreValue, h.NewValue, h.Client, h.Remark});
    // Expand arrows are needed only when the rows hang under groups.
    grHistory->setRootIsDecorated(FGroupColumn >= 0);
    if (FGroupColumn < 0) {
        grHistory->addTopLevelItems(items);
    } else {
        // One group row per value of the column, in the order the values first come.
        QList<QTreeWidgetItem *> groups;
        QHash<QString, QTreeWidgetItem *> byValue;
        for (QTreeWidgetItem *item : items) {
            const QString value = item->text(FGroupColumn);
            // A reference into the hash: a new value gets a null slot, which is filled below and
            // found again by later rows. The values A, B, A give group A with two rows and group B
            // with one.
            QTreeWidgetItem *&group = byValue[value];
            if (!group) {
                group = new QTreeWidgetItem;
                QFont f = group->font(0);
                f.setBold(true);
                group->setFont(0, f);
                groups << group;
            }
            group->addChild(item);
        }
        const QString column = grHistory->headerItem()->text(FGroupColumn);
        // Captions are written after the rows are distributed, because they carry the final count,
        // as in "Поле: NAME (2)". A group is created together with its first row, so child(0)
        // exists.
        for (QTreeWidgetItem *group : groups)
            group->setText(0, QStringLiteral("%1: %2 (%3)").arg(column, group->child(0)->text(FGroupColumn))
                                  .arg(group->childCount()));
        grHistory->addTopLevelItems(groups);
        // Spanning and expanding are properties of the view, so they take effect only once the
        // groups are in the tree.
        for (QTreeWidgetItem *group : groups)
            group->setFirstColumnSpanned(true);
        grHistory->expandAll();
    }
    for (int c = 0; c < 8; ++c)
        grHistory->resizeColumnToContents(c);
}

// Regroups the rows already read, without a new search. A column outside the grid, -1 included,
// cancels the grouping: of the nine columns 0 to 8 are accepted and 9 becomes -1.
void TfrmLgHistoryInfo::GroupBy(int AColumn)
{
    FGroupColumn = AColumn >= 0 && AColumn < grHistory->columnCount() ? AColumn : -1;
    acCancelGroup->setEnabled(FGroupColumn >= 0);
    ShowRows(FRows);
}

bool TfrmLgHistoryInfo::eventFilter(QObject *Watched, QEvent *Event)
{
    // The event type is checked first, since the cast to a key event is valid only for key events.
    if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(Event)->key() == Qt::Key_Delete) {
        if (Watched == cbField) {
            cbField->setCurrentIndex(-1);
            return true;
        }
        if (Watched == cbTable) {
            cbTable->setCurrentIndex(-1);
            // Clearing the table normally empties the fields through its signal; this line covers
            // the case where no table was chosen and the index does not change.
            cbField->clear();
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}
