/*
 * Edits filters that tie additional parameters to the values of a reference table: the left list
 * holds the filters, the combo box the values of the chosen one, and the tree the parameters with
 * a tick for each that belongs to the value. Control runs from left to right: a change of filter
 * reloads the values, and a change of value rebuilds the tree from the database. BuildParamsTree
 * is also what switches between view and edit mode, so starting, cancelling and finishing an edit
 * all pass through it. FBuilding marks changes made by the code itself, so that the signal
 * handlers don't take them for the user's.
 */
#include "custom_param_filter.h"

#include "base/global_config.h"
#include "base/message_sink.h"
#include "ground/exceptions.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "ui/application.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

// The kind of a tree node, stored under kKindRole. It has to be tested before kKeyRole is read,
// because that role holds a category's id in one kind and a parameter's code in the other.
enum { kCategoryKind = 0, kParamKind = 1 };
const int kKindRole = Qt::UserRole, kKeyRole = Qt::UserRole + 1, kRemarkRole = Qt::UserRole + 2;
const QString kSection = QStringLiteral("frmFramer\\frameEditCustomParamFilter");

// May give null, so the callers test it and then go without stored settings.
TGlobalConfig *Config() { return GlobalConfig(); }

} // namespace

// ---- the filter row card ----

TfrmCustomParamTable::TfrmCustomParamTable(TbuDBConnection *ADB, const TCustomParamTable &ARow, QWidget *Parent)
    : QDialog(Parent), FDB(ADB), FRow(ARow)
{
    // The card of one filter: which table holds the data, which one the parameters, and which one
    // is the reference, with its key and name fields. Whether the names are usable is left to
    // SaveTable, whose error comes back as a message.
    setObjectName(QStringLiteral("frmCustomParamTable"));
    setWindowTitle(QStringLiteral("Фильтры по дополнительным параметрам"));
    auto *form = new QFormLayout(this);
    const auto edit = [this](const QString &AText) { return new QLineEdit(AText, this); };
    edDataTable = edit(ARow.DataTable);
    edDataTableName = edit(ARow.DataTableName);
    edDtKeyField = edit(ARow.DtKeyField);
    edParamTable = edit(ARow.ParamTable);
    edFilteringTable = edit(ARow.FilteringTable);
    edFtKeyField = edit(ARow.FtKeyField);
    edFtDataField = edit(ARow.FtDataField);
    form->addRow(QStringLiteral("Таблица с данными:"), edDataTable);
    form->addRow(QStringLiteral("Имя таблицы с данными:"), edDataTableName);
    form->addRow(QStringLiteral("Ключевое поле:"), edDtKeyField);
    form->addRow(QStringLiteral("Таблица хранящая параметры:"), edParamTable);
    form->addRow(QStringLiteral("Таблица справочник:"), edFilteringTable);
    form->addRow(QStringLiteral("Ключевое поле:"), edFtKeyField);
    form->addRow(QStringLiteral("Поле с именем:"), edFtDataField);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
    resize(460, sizeHint().height());
}

// Saves before closing. If SaveTable throws an Exception, its message is shown and the card stays
// open with the typed names, so nothing has to be entered again.
void TfrmCustomParamTable::done(int AResult)
{
    if (AResult == QDialog::Accepted) {
        // Starts from FRow so that the id is kept, which is what tells an edited filter from a new
        // one.
        TCustomParamTable r = FRow;
        r.DataTable = edDataTable->text().trimmed();
        r.DataTableName = edDataTableName->text().trimmed();
        r.DtKeyField = edDtKeyField->text().trimmed();
        r.ParamTable = edParamTable->text().trimmed();
        r.FilteringTable = edFilteringTable->text().trimmed();
        r.FtKeyField = edFtKeyField->text().trimmed();
        r.FtDataField = edFtDataField->text().trimmed();
        try {
            r.Id = TCustomParamFilters::SaveTable(FDB, r);
        } catch (const Exception &e) {
            MsgError(this, e.Message());
            return;
        }
        // Done only after the save, so FRow never holds names that were refused. The editor takes
        // the id from the card's result to select the filter again.
        FRow = r;
    }
    QDialog::done(AResult);
}

// ---- the filters editor ----

TframeEditCustomParamFilter::TframeEditCustomParamFilter(TbuDBConnection *ADB, QWidget *Parent) : QDialog(Parent), FDB(ADB)
{
    // Builds both panes, restores the stored settings, connects the signals and then loads the
    // filters. The order matters: with the settings set before the connections, restoring them
    // triggers no rebuild of a tree that has no data yet.
    setObjectName(QStringLiteral("frameEditCustomParamFilter"));
    setWindowTitle(QStringLiteral("Фильтры дополнительных параметров"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    auto *lay = new QHBoxLayout(this);
    auto *split = new QSplitter(this);
    lay->addWidget(split);

    auto *left = new QWidget(split);
    auto *ll = new QVBoxLayout(left);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->addWidget(new QLabel(QStringLiteral("Список фильтров"), left));
    acNewTable = new QAction(QStringLiteral("Добавить фильтр"), this);
    acEditTable = new QAction(QStringLiteral("Редактировать фильтр"), this);
    acDelTable = new QAction(QStringLiteral("Удалить фильтр"), this);
    auto *tableTools = new QHBoxLayout;
    // The buttons take text and enabled state from their actions, so UpdateActions has only the
    // actions to care for.
    for (QAction *a : {acNewTable, acEditTable, acDelTable}) {
        auto *b = new QToolButton(left);
        b->setDefaultAction(a);
        b->setAutoRaise(true);
        tableTools->addWidget(b);
    }
    tableTools->addStretch();
    ll->addLayout(tableTools);
    vstTables = new QTreeWidget(left);
    vstTables->setObjectName(QStringLiteral("vstTables"));
    vstTables->setRootIsDecorated(false);
    vstTables->setHeaderLabels({QStringLiteral("Таблица с данными"), QStringLiteral("Имя таблицы с данными"),
                                QStringLiteral("Таблица хранящая параметры"), QStringLiteral("Таблица справочник")});
    ll->addWidget(vstTables, 1);

    auto *right = new QWidget(split);
    auto *rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->addWidget(new QLabel(QStringLiteral("Значения по которым определяется список доп. параметров"), right));
    cbFilterList = new QComboBox(right);
    cbFilterList->setObjectName(QStringLiteral("cbFilterList"));
    rl->addWidget(cbFilterList);
    auto *sortRow = new QHBoxLayout;
    lblSortType = new QLabel(QStringLiteral("Сортировать:"), right);
    cbSortType = new QComboBox(right);
    cbSortType->addItems({QStringLiteral("по имени параметра"), QStringLiteral("по коду параметра")});
    sortRow->addWidget(lblSortType);
    sortRow->addWidget(cbSortType, 1);
    rl->addLayout(sortRow);
    rl->addWidget(new QLabel(QStringLiteral("Список доп. параметров"), right));
    vstParams = new QTreeWidget(right);
    vstParams->setObjectName(QStringLiteral("vstParams"));
    vstParams->setHeaderHidden(true);
    rl->addWidget(vstParams, 1);
    lblHint = new QLabel(right);
    lblHint->setStyleSheet(QStringLiteral("QLabel { color: blue; }"));
    rl->addWidget(lblHint);
    acEditFilter = new QAction(QStringLiteral("Редактировать"), this);
    acSaveFilter = new QAction(QStringLiteral("Сохранить"), this);
    acCancelFilter = new QAction(QStringLiteral("Отменить"), this);
    chbShowFiltered = new QCheckBox(QStringLiteral("Показать скрытые параметры:"), right);
    chbShowFiltered->setToolTip(QStringLiteral("Показать скрытые установленным фильтром параметры"));
    // Right to left puts the box after its text, next to the window's edge.
    chbShowFiltered->setLayoutDirection(Qt::RightToLeft);
    auto *tools = new QHBoxLayout;
    for (QAction *a : {acEditFilter, acSaveFilter, acCancelFilter}) {
        auto *b = new QToolButton(right);
        b->setDefaultAction(a);
        b->setAutoRaise(true);
        tools->addWidget(b);
    }
    tools->addStretch();
    tools->addWidget(chbShowFiltered);
    rl->addLayout(tools);
    split->setSizes({470, 430});
    resize(920, 560);

    // A non-zero "cust_params_sort_types" offers the sort choice.
    try {
        // If the parameter can't be read, the choice is simply not offered, and the window still
        // opens sorted by name.
        FSortOffered = TbvxGlobalParams::GetInteger(QStringLiteral("cust_params_sort_types"), 0) != 0;
    } catch (const std::exception &) {
        FSortOffered = false;
    }
    lblSortType->setVisible(FSortOffered);
    cbSortType->setVisible(FSortOffered);
    if (TGlobalConfig *c = Config()) {
        // The stored index is forced into the two entries of the box: a stored 5 becomes 1, a
        // stored -2 becomes 0.
        if (FSortOffered)
            cbSortType->setCurrentIndex(std::clamp(c->ReadInteger(kSection, QStringLiteral("cbSortType"), 0), 0, 1));
        chbShowFiltered->setChecked(c->ReadBoolean(kSection, QStringLiteral("chbShowFiltered"), chbShowFiltered->isChecked()));
    }

    // Another filter means other values, so the combo box and the tree are refilled before the
    // actions are judged by them.
    connect(vstTables, &QTreeWidget::currentItemChanged, this, Guarded([this](QTreeWidgetItem *, QTreeWidgetItem *) {
                FillValues();
                UpdateActions();
            }));
    connect(vstTables, &QTreeWidget::itemDoubleClicked, this, Guarded([this](QTreeWidgetItem *, int) {
                // A double click doesn't go through the action, so the action's state, with the
                // permission in it, is asked here.
                if (acEditTable->isEnabled())
                    EditTable(false);
            }));
    connect(cbFilterList, &QComboBox::currentIndexChanged, this, Guarded([this](int) {
                // Filling the combo box changes its index too. FBuilding keeps that from
                // rebuilding the tree, and FillValues builds it once at the end.
                if (FMode == pmView && !FBuilding)
                    BuildParamsTree(pmView);
            }));
    connect(chbShowFiltered, &QCheckBox::toggled, this, Guarded([this](bool) {
                if (FMode == pmView)
                    BuildParamsTree(pmView);
            }));
    connect(cbSortType, &QComboBox::currentIndexChanged, this, Guarded([this](int) { BuildParamsTree(FMode); }));
    connect(vstParams, &QTreeWidget::itemChanged, this, Guarded([this](QTreeWidgetItem *AItem, int) { ParamChecked(AItem); }));
    connect(vstParams, &QTreeWidget::currentItemChanged, this, Guarded([this](QTreeWidgetItem *, QTreeWidgetItem *) { ShowHint(); }));
    connect(acNewTable, &QAction::triggered, this, Guarded([this](bool) { EditTable(true); }));
    connect(acEditTable, &QAction::triggered, this, Guarded([this](bool) { EditTable(false); }));
    connect(acDelTable, &QAction::triggered, this, Guarded([this](bool) { DeleteTable(); }));
    connect(acEditFilter, &QAction::triggered, this, Guarded([this](bool) { BuildParamsTree(pmEdit); }));
    // Cancelling is just a rebuild in view mode: the ticks come from the database again, and the
    // unsaved ones are gone.
    connect(acCancelFilter, &QAction::triggered, this, Guarded([this](bool) { BuildParamsTree(pmView); }));
    connect(acSaveFilter, &QAction::triggered, this, Guarded([this](bool) { SaveFilter(); }));

    RefreshTables();
}

// The child widgets are still alive in this body, as QWidget's own destructor deletes them later,
// so their state can be read here. The sort choice is written only when it was offered; otherwise
// the hidden box would overwrite the user's earlier choice with its default.
TframeEditCustomParamFilter::~TframeEditCustomParamFilter()
{
    if (TGlobalConfig *c = Config()) {
        if (FSortOffered)
            c->WriteInteger(kSection, QStringLiteral("cbSortType"), cbSortType->currentIndex());
        c->WriteBoolean(kSection, QStringLiteral("chbShowFiltered"), chbShowFiltered->isChecked());
    }
}

// Reloads the filters and selects AFocusId, or the first filter if the id is 0 or not found.
void TframeEditCustomParamFilter::RefreshTables(qint64 AFocusId)
{
    FTables = TCustomParamFilters::Tables(FDB);
    // With the signals blocked, clearing and selecting don't start FillValues on the way; the two
    // calls at the end do that work once, also when the list is empty.
    const QSignalBlocker block(vstTables);
    vstTables->clear();
    for (int k = 0; k < FTables.size(); ++k) {
        const TCustomParamTable &t = FTables[k];
        auto *i = new QTreeWidgetItem(vstTables, {t.DataTable, t.DataTableName, t.ParamTable, t.FilteringTable});
        i->setData(0, Qt::UserRole, k);
    }
    if (!AFocusId || !GoToTable(AFocusId))
        if (vstTables->topLevelItemCount() > 0)
            vstTables->setCurrentItem(vstTables->topLevelItem(0));
    FillValues();
    UpdateActions();
}

// Goes through the index stored in each item to the row's id, and returns false without touching
// the selection when no row has it.
bool TframeEditCustomParamFilter::GoToTable(qint64 AId)
{
    for (int k = 0; k < vstTables->topLevelItemCount(); ++k)
        if (FTables[vstTables->topLevelItem(k)->data(0, Qt::UserRole).toInt()].Id == AId) {
            vstTables->setCurrentItem(vstTables->topLevelItem(k));
            return true;
        }
    return false;
}

// Points into FTables, so it holds only until RefreshTables reads the rows again. Null when no
// filter is selected.
const TCustomParamTable *TframeEditCustomParamFilter::CurrentTable() const
{
    const QTreeWidgetItem *i = vstTables->currentItem();
    return i ? &FTables[i->data(0, Qt::UserRole).toInt()] : nullptr;
}

// Refills the combo box with the values of the current filter and shows the tree for the first
// one. Without a filter, or for a filter without values, both are left empty, so no ticks of the
// previous filter remain on screen.
void TframeEditCustomParamFilter::FillValues()
{
    FBuilding = true;
    cbFilterList->clear();
    FValues.clear();
    FBuilding = false;
    const TCustomParamTable *t = CurrentTable();
    if (!t) {
        vstParams->clear();
        return;
    }
    FValues = TCustomParamFilters::Values(FDB, t->Id);
    FBuilding = true;
    // Each entry carries its index in FValues, from which CurrentFilterValue gets the key; the
    // caption is for display only.
    for (int k = 0; k < FValues.size(); ++k)
        cbFilterList->addItem(FValues[k].Caption, k);
    FBuilding = false;
    if (!FValues.isEmpty()) {
        cbFilterList->setCurrentIndex(0);
        // The handler of the combo box was held off by FBuilding, and setting index 0 again may
        // signal nothing, so the tree is built directly.
        BuildParamsTree(pmView);
    } else
        vstParams->clear();
}

// Finds a value by its caption. In view mode the change of index also rebuilds the tree through
// the signal; an unknown caption changes nothing and gives false.
bool TframeEditCustomParamFilter::GoToValue(const QString &ACaption)
{
    const int k = cbFilterList->findText(ACaption);
    if (k >= 0)
        cbFilterList->setCurrentIndex(k);
    return k >= 0;
}

// The key of the chosen value, or an empty string when the combo box has no current entry:
// currentData is then invalid and k becomes -1.
QString TframeEditCustomParamFilter::CurrentFilterValue() const
{
    const int k = cbFilterList->currentData().isValid() ? cbFilterList->currentData().toInt() : -1;
    return k >= 0 && k < FValues.size() ? FValues[k].Key : QString();
}

// Index 1 counts only while the choice is offered; a hidden box always means sorting by name.
bool TframeEditCustomParamFilter::SortByCode() const { return FSortOffered && cbSortType->currentIndex() == 1; }

// Builds the tree for the current filter and value from the database and then enters AMode.
// Without a filter or a value it returns at once, and the mode stays as it was.
void TframeEditCustomParamFilter::BuildParamsTree(TParamsVSTStatus AMode)
{
    const TCustomParamTable *t = CurrentTable();
    if (!t || cbFilterList->currentIndex() < 0)
        return;
    FBuilding = true;
    vstParams->clear();
    const QString value = CurrentFilterValue();
    // The ticks are read anew on each build, so the tree starts from the stored state whatever was
    // ticked before.
    const QSet<QString> ticked = TCustomParamFilters::Ticked(FDB, t->Id, value);
    const QList<TParamCategory> categories = TParamCatalogue::Categories(FDB);
    const QList<TParamType> types = TParamCatalogue::Types(FDB, 0);
    const bool byCode = SortByCode();
    // Editing shows the unticked parameters too, since they couldn't be ticked otherwise. In view
    // mode they appear only if the check box asks for them.
    const bool showAll = AMode == pmEdit || chbShowFiltered->isChecked();
    // Without the checkable flag a box is still drawn from its check state, but the user can't
    // change it.
    const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | (AMode == pmEdit ? Qt::ItemIsUserCheckable : Qt::NoItemFlags);
    QSet<qint64> placed;

    // A std::function because the lambda calls itself for the subcategories. AParent is null at
    // the top level, where the nodes are added to the tree itself.
    std::function<void(QTreeWidgetItem *, qint64, const QString &)> addCategories = [&](QTreeWidgetItem *AParent, qint64 AParentId,
                                                                                        const QString &AType) {
        QList<const TParamCategory *> level;
        for (const TParamCategory &c : categories)
            if (c.ParentId == AParentId && c.CategoryType == AType && !placed.contains(c.Id))
                level << &c;
        std::stable_sort(level.begin(), level.end(), [](auto *a, auto *b) { return a->Name < b->Name; });
        for (const TParamCategory *c : level) {
            // a parent chain ends where it repeats
            placed.insert(c->Id);
            auto *node = AParent ? new QTreeWidgetItem(AParent) : new QTreeWidgetItem(vstParams);
            node->setText(0, c->Name);
            node->setData(0, kKindRole, kCategoryKind);
            node->setData(0, kKeyRole, c->Id);
            node->setFlags(flags);
            // parameter types before the subcategories
            QList<const TParamType *> params;
            for (const TParamType &p : types)
                if (p.CategoryId == c->Id && !p.Hidden)
                    params << &p;
            std::stable_sort(params.begin(), params.end(),
                             [byCode](auto *a, auto *b) { return byCode ? a->Code < b->Code : a->Name < b->Name; });
            bool anyUnchecked = false, anyVisible = false;
            for (const TParamType *p : params) {
                auto *pn = new QTreeWidgetItem(node);
                // Both arguments go in with one arg call, so a percent sign with a digit inside a
                // code isn't taken for a place marker. Sorted by code, a node reads "A1 (Colour)",
                // otherwise "Colour".
                pn->setText(0, byCode ? QStringLiteral("%1 (%2)").arg(p->Code, p->Name) : p->Name);
                pn->setData(0, kKindRole, kParamKind);
                pn->setData(0, kKeyRole, p->Code);
                pn->setData(0, kRemarkRole, p->Remark);
                pn->setFlags(flags);
                const bool on = ticked.contains(p->Code);
                pn->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
                anyUnchecked = anyUnchecked || !on;
                pn->setHidden(!on && !showAll);
                anyVisible = anyVisible || !pn->isHidden();
            }
            // The subcategories have to be complete before the loop below, which reads their final
            // check and hidden states.
            addCategories(node, c->Id, AType);
            // The parameters were added first and are already counted, so the loop starts behind
            // them: with 3 parameters and 2 subcategories it visits children 3 and 4.
            for (int k = params.size(); k < node->childCount(); ++k) {
                anyUnchecked = anyUnchecked || node->child(k)->checkState(0) != Qt::Checked;
                anyVisible = anyVisible || !node->child(k)->isHidden();
            }
            // A category with nothing under it is dropped. As the children are finished first, a
            // chain of empty categories disappears from the bottom up.
            if (node->childCount() == 0) {
                delete node;
                continue;
            }
            // A category is ticked only if every direct child is; there is no partial state. Two
            // ticked parameters out of three leave it unticked.
            node->setCheckState(0, anyUnchecked ? Qt::Unchecked : Qt::Checked);
            // A category stays visible as long as one of its children is, so a ticked parameter
            // can't vanish under a hidden parent.
            node->setHidden(!anyVisible);
        }
    };
    // A parameter table may have several category types; the roots of each, with parent id 0,
    // follow one another at the top level.
    for (const QString &type : TCustomParamFilters::CategoryTypesOf(FDB, t->ParamTable))
        addCategories(nullptr, 0, type);
    vstParams->expandAll();
    FMode = AMode;
    FBuilding = false;
    // During an edit the filter and the value are locked, because SaveFilter asks for the current
    // ones when it writes; a change in between would put the ticks under another value.
    vstTables->setEnabled(AMode == pmView);
    cbFilterList->setEnabled(AMode == pmView);
    chbShowFiltered->setEnabled(AMode == pmView);
    UpdateActions();
    ShowHint();
}

// Carries a user's tick between a category and its direct children. Outside edit mode, and while
// the code itself sets boxes, it does nothing.
void TframeEditCustomParamFilter::ParamChecked(QTreeWidgetItem *AItem)
{
    if (FBuilding || FMode != pmEdit)
        return;
    // setCheckState emits itemChanged at once and would bring control back here for each box; the
    // flag stops that.
    FBuilding = true;
    const Qt::CheckState state = AItem->checkState(0);
    if (AItem->data(0, kKindRole).toInt() == kCategoryKind) {
        // only the direct children follow a category
        for (int k = 0; k < AItem->childCount(); ++k)
            AItem->child(k)->setCheckState(0, state);
    } else if (QTreeWidgetItem *parent = AItem->parent()) {
        // An unticked parameter settles the result without looking at the others. When it is
        // ticked, the siblings decide: the last of three to be ticked also ticks the category.
        bool anyUnchecked = state != Qt::Checked;
        for (int k = 0; k < parent->childCount() && !anyUnchecked; ++k)
            anyUnchecked = parent->child(k)->checkState(0) != Qt::Checked;
        parent->setCheckState(0, anyUnchecked ? Qt::Unchecked : Qt::Checked);
    }
    FBuilding = false;
}

// Finds the node of a parameter by its code, null if there is none. The kind is compared as well,
// because a category with id 12 would otherwise match the code "12".
QTreeWidgetItem *TframeEditCustomParamFilter::ParamNode(const QString &ACode) const
{
    for (QTreeWidgetItemIterator it(vstParams); *it; ++it)
        if ((*it)->data(0, kKindRole).toInt() == kParamKind && (*it)->data(0, kKeyRole).toString() == ACode)
            return *it;
    return nullptr;
}

// Several categories may share a name; the first in tree order is returned.
QTreeWidgetItem *TframeEditCustomParamFilter::CategoryNode(const QString &AName) const
{
    for (QTreeWidgetItemIterator it(vstParams); *it; ++it)
        if ((*it)->data(0, kKindRole).toInt() == kCategoryKind && (*it)->text(0) == AName)
            return *it;
    return nullptr;
}

// Writes the ticks of the current value and returns what Save reports, or 0 when there is no
// filter or no edit is under way. Either way out of the save leads back to view mode.
int TframeEditCustomParamFilter::SaveFilter()
{
    const TCustomParamTable *t = CurrentTable();
    if (!t || FMode != pmEdit)
        return 0;
    QSet<QString> ticked, unticked;
    // Only parameter nodes are collected, since the boxes of categories are derived. The unticked
    // codes are handed over too, so a parameter left out of the tree is in neither set.
    for (QTreeWidgetItemIterator it(vstParams); *it; ++it)
        if ((*it)->data(0, kKindRole).toInt() == kParamKind)
            ((*it)->checkState(0) == Qt::Checked ? ticked : unticked).insert((*it)->data(0, kKeyRole).toString());
    int written = 0;
    try {
        written = TCustomParamFilters::Save(FDB, t->Id, CurrentFilterValue(), ticked, unticked);
    } catch (...) {
        // the tree shows what is stored, whatever became of the save
        BuildParamsTree(pmView);
        // Passed on after the rebuild, so that the caller still learns of the failure.
        throw;
    }
    BuildParamsTree(pmView);
    return written;
}

void TframeEditCustomParamFilter::EditTable(bool AInsert)
{
    const TCustomParamTable *cur = CurrentTable();
    if (!AInsert && !cur)
        return;
    // The card works on a copy of the row and has saved it by the time it is accepted, so only the
    // lists need reading again here.
    TfrmCustomParamTable dlg(FDB, AInsert ? TCustomParamTable() : *cur, this);
    if (dlg.exec() == QDialog::Accepted)
        RefreshTables(dlg.Result().Id);
    else
        FillValues();
}

void TframeEditCustomParamFilter::DeleteTable()
{
    const TCustomParamTable *t = CurrentTable();
    if (!t || MsgConfirm(this, QStringLiteral("Удалить фильтр?"), MB_YESNO) != IDYES)
        return;
    TCustomParamFilters::DeleteTable(FDB, t->Id);
    // Called without an id, as the deleted filter can't be selected again: the first remaining one
    // becomes current.
    RefreshTables();
}

// Sets the actions from the mode, the selected filter and the permissions. Save and cancel are
// open exactly when the others are closed.
void TframeEditCustomParamFilter::UpdateActions()
{
    const bool view = FMode == pmView, row = CurrentTable() != nullptr;
    const auto allowed = [](TAllowVerb AVerb) {
        try {
            return TbvxPermissions::Allow(QStringLiteral("custom_param_tables"), AVerb, QString(), true);
        } catch (const std::exception &) {
            // A permission that can't be determined counts as refused; the action is disabled and
            // the window goes on working.
            return false;
        }
    };
    acNewTable->setEnabled(view && allowed(avNew));
    acEditTable->setEnabled(view && row && allowed(avEdit));
    acDelTable->setEnabled(view && row && allowed(avDelete));
    // Needs a chosen value besides the filter, because ticks are kept per value and
    // BuildParamsTree would return without entering edit mode.
    acEditFilter->setEnabled(view && row && cbFilterList->currentIndex() >= 0);
    acSaveFilter->setEnabled(!view);
    acCancelFilter->setEnabled(!view);
}

// Shows the selected parameter as "[code] remark", with the remark also as a tooltip for when the
// label is too narrow. For a category or no selection both are emptied, so no old hint remains.
void TframeEditCustomParamFilter::ShowHint()
{
    const QTreeWidgetItem *i = vstParams->currentItem();
    if (i && i->data(0, kKindRole).toInt() == kParamKind) {
        lblHint->setText(QStringLiteral("[%1] %2").arg(i->data(0, kKeyRole).toString(), i->data(0, kRemarkRole).toString()));
        lblHint->setToolTip(i->data(0, kRemarkRole).toString());
    } else {
        lblHint->clear();
        lblHint->setToolTip(QString());
    }
}
