// The tariff plan group card and its parts (see the header).
#include "tariffs/plan_group_card.h"
#include "tariffs/plan_group_card_p.h"

#include "tariffs/plan_group_stat.h"

#include "tariffs/data/plan_routines.h"

#include "base/db_connection.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "parameters/change_info.h"
#include "base/global_config.h"
#include "base/phisical_fields.h"
#include "ground/exceptions.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/session.h"
#include "session/work_date.h"
#include "ui/application.h"
#include "ui/data_frame.h"
#include "ui/data_module.h"
#include "ui/form_layout.h"
#include "ui/message_dialog.h"
#include "ui/nullable_date_edit.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

using namespace PlanGroupCards;


// ---- TframeServiceTypesForPlans -------------------------------------------------------------

TframeServiceTypesForPlans::TframeServiceTypesForPlans(QWidget *AParent) : QWidget(AParent)
{
    // Builds an empty tree; Load() fills it. The object name is also the section under which the
    // column layout is stored, so a derived class with another name keeps its own layout.
    setObjectName(QStringLiteral("frameServiceTypesForPlans"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    FTree = new QTreeWidget(this);
    FTree->setObjectName(QStringLiteral("vstServiceTypes"));
    FTree->setHeaderLabels({QStringLiteral("Название"), QStringLiteral("Тип зоны"), QStringLiteral("Тип значения"),
                            QStringLiteral("Код")});
    // Widths for a first use; a stored layout read by Load() replaces them.
    FTree->setColumnWidth(0, 250);
    FTree->setColumnWidth(1, 100);
    FTree->setColumnWidth(2, 100);
    v->addWidget(FTree);
}

// The child widgets are destroyed later, by the base classes, so FTree can still be read here.
// Without a Load() the stored layout was not read, and saving would overwrite it with the default
// widths.
TframeServiceTypesForPlans::~TframeServiceTypesForPlans()
{
    if (FInitialized)
        SaveTreeColumns(objectName(), FTree);
}

// Rebuilds the tree as class rows with their types beneath them. ATypes has to come sorted by
// class: a new class row starts whenever the class differs from the one before, so A, A, B, A
// would give two rows for A.
void TframeServiceTypesForPlans::Load(const QList<TServiceTypeItem> &ATypes, const QList<qint64> &AChecked)
{
    // The stored layout is read the first time only. A later reload, such as the one after a save,
    // keeps the widths the user has set since.
    if (!FInitialized)
        LoadTreeColumns(objectName(), FTree);
    FInitialized = true;
    FTree->clear();
    // This set is the baseline that Modified() compares with, so each Load() also resets the
    // modified state.
    FStored = QSet<qint64>(AChecked.begin(), AChecked.end());
    QTreeWidgetItem *cls = nullptr;
    QString current;
    for (const TServiceTypeItem &t : ATypes) {
        if (!cls || t.ServiceClass != current) {
            current = t.ServiceClass;
            cls = new QTreeWidgetItem(FTree, {t.ClassName});
            cls->setFirstColumnSpanned(true);
            cls->setBackground(0, palette().toolTipBase());
            // With FClassBoxes the class box follows its types and ticks or unticks them together.
            // Without it the class row is a plain heading that cannot be selected.
            cls->setFlags(FClassBoxes ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate
                                      : Qt::ItemIsEnabled);
        }
        auto *i = new QTreeWidgetItem(cls, {t.Name, t.CallTypes, t.ValueType, t.Code});
        // Type rows carry their id in kIdRole; class rows have none.
        i->setData(0, kIdRole, t.Id);
        i->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        i->setCheckState(0, FStored.contains(t.Id) ? Qt::Checked : Qt::Unchecked);
    }
    FTree->expandAll();
}

// Reads the second level of the tree only, so a ticked class row adds no id of its own, just those
// of its ticked types.
QList<qint64> TframeServiceTypesForPlans::CheckedIds() const
{
    QList<qint64> out;
    for (int c = 0; c < FTree->topLevelItemCount(); ++c)
        for (int i = 0; i < FTree->topLevelItem(c)->childCount(); ++i) {
            QTreeWidgetItem *t = FTree->topLevelItem(c)->child(i);
            if (t->checkState(0) == Qt::Checked)
                out << t->data(0, kIdRole).toLongLong();
        }
    return out;
}

// Compares sets, so order does not matter, and a box that was ticked and unticked again is no
// change: {1, 2} equals {2, 1}.
bool TframeServiceTypesForPlans::Modified() const
{
    const QList<qint64> now = CheckedIds();
    return QSet<qint64>(now.begin(), now.end()) != FStored;
}

// Acts as if the user had clicked: FStored stays, so Modified() sees the change. An id that is not
// in the tree has no effect.
void TframeServiceTypesForPlans::SetChecked(qint64 AServiceTypeId, bool AChecked)
{
    for (int c = 0; c < FTree->topLevelItemCount(); ++c)
        for (int i = 0; i < FTree->topLevelItem(c)->childCount(); ++i) {
            QTreeWidgetItem *t = FTree->topLevelItem(c)->child(i);
            if (t->data(0, kIdRole).toLongLong() == AServiceTypeId)
                t->setCheckState(0, AChecked ? Qt::Checked : Qt::Unchecked);
        }
}

TframeServiceTypesDiscPlans::TframeServiceTypesDiscPlans(QChar ADiscountSrvType, QWidget *AParent)
    : TframeServiceTypesForPlans(AParent), FDiscountSrvType(ADiscountSrvType)
{
    // The base constructor has already set its own name, which this one replaces. FClassBoxes has
    // to be set before Load(), where the class rows get their flags.
    setObjectName(QStringLiteral("frameServiceTypesDiscPlans"));
    FClassBoxes = true;
}

// ---- TframeServiceTypes ---------------------------------------------------------------------

TframeServiceTypes::TframeServiceTypes(QWidget *AParent) : QWidget(AParent)
{
    // The tree stays empty until SetParameters() and then LoadData() are called.
    setObjectName(QStringLiteral("frameServiceTypes"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    FToolBar = new QToolBar(this);
    FClearSelection = FToolBar->addAction(QStringLiteral("Снять выделение"));
    FClearSelection->setObjectName(QStringLiteral("acClearSelection"));
    FClearSelection->setToolTip(QStringLiteral("Снять выделение"));
    v->addWidget(FToolBar);
    FTree = new QTreeWidget(this);
    FTree->setObjectName(QStringLiteral("vstServiceTypes"));
    v->addWidget(FTree);
    connect(FClearSelection, &QAction::triggered, FTree, &QTreeWidget::clearSelection);
    connect(FTree, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
}

// Both views share one tree, and only the grid has a stored layout. It is saved if the last
// LoadData() showed the grid, so the columns of the other view cannot overwrite it.
TframeServiceTypes::~TframeServiceTypes()
{
    if (FGridLoaded)
        SaveTreeColumns(objectName(), FTree);
}

// Only records the filter and the choice mode; the tree changes at the next LoadData().
void TframeServiceTypes::SetParameters(const QString &AServiceClass, const QString &AAccountingType, bool AMulti)
{
    FServiceClass = AServiceClass;
    FAccountingType = AAccountingType;
    FMulti = AMulti;
}

// Fills the tree in one of two forms. The grid has a class column and is chosen by highlighting
// rows. The other view has class rows and is chosen by check boxes, or by the current row when a
// single type is wanted.
void TframeServiceTypes::LoadData()
{
    TbuDBConnection *db = CurrentDBConnection();
    const bool grid = FView == stvGrid;
    FTree->clear();
    FTree->setHeaderLabels(grid ? QStringList{QStringLiteral("Название"), QStringLiteral("Тип расчета"),
                                              QStringLiteral("Тип направления"), QStringLiteral("Тип значения"),
                                              QStringLiteral("Код"), QStringLiteral("Класс услуг")}
                                : QStringList{QStringLiteral("Название"), QStringLiteral("Тип расчета"),
                                              QStringLiteral("Тип направления"), QStringLiteral("Тип значения"),
                                              QStringLiteral("Код")});
    // The default widths come first, because the stored layout read below may replace them.
    FTree->setColumnWidth(0, 250);
    for (int c = 1; c < 4; ++c)
        FTree->setColumnWidth(c, 100);
    if (grid)
        LoadTreeColumns(objectName(), FTree);
    FGridLoaded = grid;
    FTree->setRootIsDecorated(!grid || FGridGrouped);
    FTree->setSelectionMode(grid && FMulti ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    // Maps accounting codes to names once, before the rows are made. A code that is not in the map
    // shows as empty text.
    QHash<QString, QString> accounting;
    for (const TIdName &a : TPlanGroupRoutines::AccountingTypes(db))
        accounting.insert(a.Code, a.Name);
    // The grid has class rows only when grouped; the other view has them in either choice mode.
    const bool classRows = !grid || FGridGrouped;
    QTreeWidgetItem *cls = nullptr;
    QString current;
    for (const TServiceTypeItem &t : TPlanGroupRoutines::ServiceTypes(db, FAccountingType, FServiceClass)) {
        // Relies on the types of one class standing next to each other, as in
        // TframeServiceTypesForPlans::Load().
        if (classRows && (!cls || t.ServiceClass != current)) {
            current = t.ServiceClass;
            cls = new QTreeWidgetItem(FTree, {t.ClassName});
            cls->setFirstColumnSpanned(true);
            cls->setBackground(0, palette().toolTipBase());
            // A class row of the grid is chosen as all its types.
            cls->setFlags(grid ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled);
        }
        QStringList cols{t.Name, accounting.value(t.AccountingType), t.CallTypes, t.ValueType, t.Code};
        if (grid)
            cols << t.ClassName;
        auto *i = classRows ? new QTreeWidgetItem(cls, cols) : new QTreeWidgetItem(FTree, cols);
        i->setData(0, kIdRole, t.Id);
        // Check boxes are for choosing several types outside the grid. In the other modes the
        // choice is the selection or the current row, so no box is shown.
        const bool boxes = FMulti && !grid;
        i->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | (boxes ? Qt::ItemIsUserCheckable : Qt::NoItemFlags));
        if (boxes)
            i->setCheckState(0, Qt::Unchecked);
    }
    FTree->expandAll();
    FToolBar->setVisible(grid);
    // The rows were just rebuilt, so the choice kept in FChecked has to be put on the new ones.
    RestoreChecked();
    UpdateActions();
}

void TframeServiceTypes::UpdateActions()
{
    FClearSelection->setEnabled(!FTree->selectedItems().isEmpty());
}

// Carries the ids of FChecked over to the rows in the manner of the current view: highlighted
// rows, check boxes or the current row. CheckedIds() reads the choice back in the same manner, so
// the two have to be changed together.
void TframeServiceTypes::RestoreChecked()
{
    const bool grid = FView == stvGrid;
    // A working copy: ids covered by a chosen class row are taken out of it, while FChecked keeps
    // the full list for the next reload.
    QList<qint64> left = FChecked;
    FTree->clearSelection();
    // Outside the grid the current row is itself the single choice, so an old one must not remain
    // when no id matches.
    if (!FMulti || grid)
        FTree->setCurrentItem(nullptr);
    // The iterator reaches a class row before its types, which lets the class row claim their ids
    // first.
    for (QTreeWidgetItemIterator it(FTree); *it; ++it) {
        QTreeWidgetItem *node = *it;
        const qint64 id = node->data(0, kIdRole).toLongLong();
        if (grid && id <= 0 && node->childCount() > 0) {
            // A class row is highlighted when all its types are wanted. With {1, 2, 5} and a class
            // of 1 and 2, the class row is selected and {5} is left, so rows 1 and 2 are not
            // highlighted as well. An empty list selects nothing.
            bool all = !left.isEmpty();
            for (int c = 0; all && c < node->childCount(); ++c)
                all = left.contains(node->child(c)->data(0, kIdRole).toLongLong());
            if (all) {
                for (int c = 0; c < node->childCount(); ++c)
                    left.removeAll(node->child(c)->data(0, kIdRole).toLongLong());
                node->setSelected(true);
                FTree->scrollToItem(node);
                // In single mode the first match ends the search.
                if (!FMulti)
                    break;
            }
            continue;
        }
        if (id <= 0)
            continue;
        const bool chosen = left.contains(id);
        // Sets the box in both directions, so ticks from an earlier choice are removed too.
        if (FMulti && !grid) {
            node->setCheckState(0, chosen ? Qt::Checked : Qt::Unchecked);
            continue;
        }
        if (!chosen)
            continue;
        if (grid) {
            node->setSelected(true);
            FTree->scrollToItem(node);
            if (!FMulti)
                break;
        } else {
            FTree->setCurrentItem(node);
            break;
        }
    }
    FTree->expandAll();
}

// Reads the choice from the rows, not from FChecked, so it includes what the user has changed
// since the last restore.
QList<qint64> TframeServiceTypes::CheckedIds() const
{
    QList<qint64> out;
    // Drops rows without an id and repeated ids. In the grid a class row and one of its types can
    // both be selected, and the type would otherwise be listed twice.
    const auto add = [&out](qint64 Id) {
        if (Id > 0 && !out.contains(Id))
            out << Id;
    };
    for (QTreeWidgetItemIterator it(FTree); *it; ++it) {
        QTreeWidgetItem *node = *it;
        const qint64 id = node->data(0, kIdRole).toLongLong();
        if (FView == stvGrid) {
            if (!node->isSelected())
                continue;
            add(id);
            // A selected class row stands for all its types; a type row has no children, so the
            // loop does nothing for it.
            for (int c = 0; c < node->childCount(); ++c)
                add(node->child(c)->data(0, kIdRole).toLongLong());
        } else if (FMulti ? id > 0 && node->checkState(0) == Qt::Checked : node == FTree->currentItem()) {
            add(id);
        }
    }
    // Sorted, so the same choice gives the same text from CheckedString() in whatever order the
    // rows stand.
    std::sort(out.begin(), out.end());
    return out;
}

// Types 3, 7 and 12 give "3,7,12", and no choice gives an empty text. SetCheckedString() reads the
// same form.
QString TframeServiceTypes::CheckedString() const
{
    QStringList s;
    for (qint64 id : CheckedIds())
        s << QString::number(id);
    return s.join(QLatin1Char(','));
}

// Can be called before or after LoadData(): the ids are kept in FChecked, and LoadData() puts them
// on the rows again.
void TframeServiceTypes::SetCheckedString(const QString &AText)
{
    FChecked = ParseIds(AText);
    RestoreChecked();
}

// Tolerant of loose text: parts that are not numbers, the value -1 and repeats are dropped, and
// the rest is sorted. "7, 3,x,7,-1" gives 3 and 7. An empty text splits into one empty part, which
// is no number, so the list is empty.
QList<qint64> TframeServiceTypes::ParseIds(const QString &AText)
{
    QList<qint64> out;
    for (const QString &part : AText.split(QLatin1Char(','))) {
        bool ok = false;
        const qint64 id = part.trimmed().toLongLong(&ok);
        if (ok && id != -1 && !out.contains(id))
            out << id;
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Opens a card on the page it was last closed on. New records and users without the save_pages
// setting stay on the page the card starts with.
void RestoreCardPage(QTabWidget *APages, const QString &ASection, bool AExisting)
{
    if (!AExisting || !GlobalReadBoolean(QStringLiteral("setup"), QStringLiteral("save_pages"), false))
        return;
    LoadPageIndex(ASection, APages, 0);
    // The page is remembered per kind of card, not per record, so it may be hidden for this one. A
    // group that collects nothing has no statistics page, for example, and the first page is shown
    // instead.
    if (!APages->isTabVisible(APages->currentIndex()))
        APages->setCurrentIndex(0);
}

// Tests the same setting as RestoreCardPage(), so nothing is written for users who do not use it.
void StoreCardPage(QTabWidget *APages, const QString &ASection)
{
    if (GlobalReadBoolean(QStringLiteral("setup"), QStringLiteral("save_pages"), false))
        SavePageIndex(ASection, APages, 0);
}

// Returns null when there is no positive id, database, container or record. The card then simply
// has no history page, so callers must be ready for null; ClosePlanHistory() accepts it.
TframeChangeInfo *AddPlanHistoryPage(QObject *AOwner, QTabWidget *APages, const QString &AContainer,
                                     const QString &AKeyField, qint64 AId)
{
    TbuDatabase *db = AId > 0 ? CurrentDatabase() : nullptr;
    TbuDataContainer *c = db ? db->FindContainer(AContainer) : nullptr;
    if (!c)
        return nullptr;
    TbuRecord rec = nullptr;
    try {
        // Names the single record that is wanted: for a group with id 42 the condition reads
        // "tariff_plan_group_id = 42".
        c->SQLCheckUp(true, true, QStringLiteral("%1 = %2").arg(AKeyField).arg(AId));
        c->Locate(c->FieldByName(AKeyField), QVariant(AId), rec);
    } catch (const std::exception &) {
        // A failed read costs the history page but must not keep the card from opening, so the
        // error ends here.
        rec = nullptr;
    }
    return rec ? CreateChangeInfoFrame(AOwner, APages, c, rec, {}, QString(), true) : nullptr;
}

// The layout is stored as Base64 text under the frame's name and the tree's name. With nothing
// stored, the widths set by the caller stay.
void LoadTreeColumns(const QString &ASection, QTreeWidget *ATree)
{
    const QString layout = GlobalReadString(ASection, ATree->objectName(), QString());
    if (!layout.isEmpty())
        ATree->header()->restoreState(QByteArray::fromBase64(layout.toLatin1()));
}

// The counterpart of LoadTreeColumns(): section, key and encoding have to match there. Without a
// configuration object the layout is not saved. Base64 is pure ASCII, so the Latin-1 conversion
// loses nothing.
void SaveTreeColumns(const QString &ASection, QTreeWidget *ATree)
{
    if (TGlobalConfig *c = GlobalConfig())
        c->WriteString(ASection, ATree->objectName(), QString::fromLatin1(ATree->header()->saveState().toBase64()));
}

// Takes null, which is what AddPlanHistoryPage() returns when there is no history. Close() has to
// come before Done().
void ClosePlanHistory(TframeChangeInfo *AFrame)
{
    if (AFrame) {
        AFrame->Close();
        AFrame->Done();
    }
}

// Shows the types in a modal dialog. ACheckedString is both input and output: it gives the first
// choice and is overwritten only after OK, so on a false result the caller's text is unchanged.
bool SelectServiceTypes(QWidget *AOwner, const QString &AServiceClass, const QString &AAccountingType, bool AMulti,
                        QString &ACheckedString, const std::function<void(QDialog *, TframeServiceTypes *)> &AOnShow)
{
    QDialog dlg(AOwner);
    dlg.setObjectName(QStringLiteral("frmSelectServiceTypes"));
    dlg.setWindowTitle(QStringLiteral("Типы услуг"));
    auto *v = new QVBoxLayout(&dlg);
    auto *frame = new TframeServiceTypes(&dlg);
    // LoadData() filters by these parameters, so they have to be set first.
    frame->SetParameters(AServiceClass, AAccountingType, AMulti);
    frame->LoadData();
    frame->SetCheckedString(ACheckedString);
    v->addWidget(frame, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    v->addWidget(buttons);
    dlg.resize(640, 440);
    // Called with the rows loaded and the choice set, but before exec(), which blocks until the
    // dialog closes.
    if (AOnShow)
        AOnShow(&dlg, frame);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    // The frame belongs to dlg and goes with it, so the choice is read before the function
    // returns.
    ACheckedString = frame->CheckedString();
    return true;
}

// ---- TfrmTariffPlanGroup --------------------------------------------------------------------

TfrmTariffPlanGroup::TfrmTariffPlanGroup(QWidget *AParent, const TPlanGroupData &AGroup)
    : QDialog(AParent), FGroup(AGroup), FShown(AGroup)
{
    // FGroup is the working copy and FShown the state last loaded or saved, against which
    // Modified() compares. An id drawn below goes into both, so they do not differ from the start.
    setObjectName(QStringLiteral("frmTariffPlanGroup"));
    setWindowTitle(QStringLiteral("Группа тарифных планов"));
    TbuDBConnection *db = CurrentDBConnection();
    // The id is drawn at once, so that the first plan can name the group.
    if (FGroup.IsNew && FGroup.Id <= 0)
        FGroup.Id = FShown.Id = TPlanGroupRoutines::NewGroupId(db);

    auto *v = new QVBoxLayout(this);
    FPages = new QTabWidget(this);
    FPages->setObjectName(QStringLiteral("PageControl"));
    v->addWidget(FPages, 1);

    auto *main = new QWidget(FPages);
    main->setObjectName(QStringLiteral("tsMain"));
    FPages->addTab(main, QStringLiteral("Основные"));
    auto *form = new QFormLayout(main);
    FName = new QLineEdit(FGroup.Name, main);
    FName->setObjectName(QStringLiteral("edName"));
    form->addRow(QStringLiteral("Название группы"), FName);
    FCurrency = new QComboBox(main);
    FCurrency->setObjectName(QStringLiteral("cbCurr"));
    Fill(FCurrency, TPlanGroupRoutines::Currencies(db), true, FGroup.Currency, QStringLiteral(""));
    // Starts at 1 to leave the blank first entry alone. The code is put before the name in the
    // text only; the item data stays the bare code that Collect() reads.
    for (int i = 1; i < FCurrency->count(); ++i)
        FCurrency->setItemText(i, FCurrency->itemData(i).toString() + QStringLiteral(" — ") + FCurrency->itemText(i));
    form->addRow(QStringLiteral("Валюта:"), FCurrency);
    // The code itself is shown if the list of classes has no name for it.
    QString className = FGroup.ServiceClass;
    for (const TIdName &c : TPlanGroupRoutines::ServiceClasses(db))
        if (c.Code == FGroup.ServiceClass)
            className = c.Name;
    FServiceClass = new QLabel(className, main);
    FServiceClass->setObjectName(QStringLiteral("cbSrvClass"));
    form->addRow(QStringLiteral("Класс услуги"), FServiceClass);
    FZoneGroup = new QComboBox(main);
    FZoneGroup->setObjectName(QStringLiteral("cbZoneGroup"));
    Fill(FZoneGroup, TPlanGroupRoutines::ZoneGroups(db), false,
         FGroup.ZoneGroupId > 0 ? QVariant(FGroup.ZoneGroupId) : QVariant(), QStringLiteral("(основная)"));
    // The plans of a group belong to its scheme.
    FZoneGroup->setEnabled(!FGroup.HasPlans);
    form->addRow(QStringLiteral("&Схема тарифных зон:"), FZoneGroup);
    FMainForm = form;
    FPlanType = new QComboBox(main);
    FPlanType->setObjectName(QStringLiteral("cmb_tariff_plan_type"));
    Fill(FPlanType,
         TPlanGroupRoutines::PlanTypes(db, FGroup.ServiceClass, TbvxFeatures::IsFeatureEnabled(QStringLiteral("BANDWIDTH"))),
         true, FGroup.PlanType);
    // A type the list no longer offers stays what the group has.
    if (!FGroup.PlanType.isEmpty() && FPlanType->findData(FGroup.PlanType) < 0) {
        // The code serves as text and data alike, so Collect() returns the same type and saving
        // the card does not change it.
        FPlanType->addItem(FGroup.PlanType, FGroup.PlanType);
        FPlanType->setCurrentIndex(FPlanType->count() - 1);
    }
    form->addRow(QStringLiteral("Тип тарифного плана:"), FPlanType);

    auto *choose = new QWidget(main);
    auto *ch = new QHBoxLayout(choose);
    ch->setContentsMargins(0, 0, 0, 0);
    // The button ids carry the meaning: Collect() sets IsSubtable when the checked id is 1.
    FServiceChoose = new QButtonGroup(this);
    auto *whole = new QRadioButton(QStringLiteral("всей группы с планами"), choose);
    whole->setObjectName(QStringLiteral("rbWholeGroup"));
    auto *single = new QRadioButton(QStringLiteral("только тарифного плана"), choose);
    single->setObjectName(QStringLiteral("rbSinglePlan"));
    FServiceChoose->addButton(whole, 0);
    FServiceChoose->addButton(single, 1);
    (FGroup.IsSubtable ? single : whole)->setChecked(true);
    ch->addWidget(whole);
    ch->addWidget(single);
    ch->addStretch(1);
    form->addRow(QStringLiteral("Выбор услуги из:"), choose);

    FSwitchable = new QCheckBox(QStringLiteral("Сбор статистики (переключаемая группа тарифных планов)"), main);
    FSwitchable->setObjectName(QStringLiteral("cbSwitchable"));
    FSwitchable->setToolTip(QStringLiteral("сбор статистики и возможность переключения тарифных планов в группе по "
                                           "статистическим данным "));
    FSwitchable->setChecked(FGroup.Switchable());
    // A switchable group cannot be turned back.
    FSwitchable->setEnabled(FGroup.IsNew || !FGroup.Switchable());
    form->addRow(FSwitchable);
    FBWGroupFunc = new QComboBox(main);
    FBWGroupFunc->setObjectName(QStringLiteral("cmbBWGroupFunc"));
    // The blank entry has null data. SaveGroup() refuses a bandwidth group that still has it,
    // which makes the user choose.
    FBWGroupFunc->addItem(QString(), QVariant());
    FBWGroupFunc->addItem(QStringLiteral("Каждое значение"), QStringLiteral("E"));
    FBWGroupFunc->addItem(QStringLiteral("Максимум"), QStringLiteral("X"));
    // GroupFunc serves both bandwidth and statistics groups. It is shown here only for plan type
    // "B"; for other types, and for a value not in the list, the combo starts blank.
    FBWGroupFunc->setCurrentIndex(
        FGroup.PlanType == QLatin1String("B") ? std::max(0, FBWGroupFunc->findData(FGroup.GroupFunc)) : 0);
    form->addRow(QStringLiteral("Способ расчёта:"), FBWGroupFunc);

    auto *sg = new QWidget(main);
    auto *sh = new QHBoxLayout(sg);
    sh->setContentsMargins(0, 0, 0, 0);
    FSrvGroup = new QListWidget(sg);
    FSrvGroup->setObjectName(QStringLiteral("lbxDepSrvGroup"));
    FSrvGroup->setMaximumHeight(64);
    sh->addWidget(FSrvGroup, 1, Qt::AlignTop);
    auto *sb = new QVBoxLayout();
    FChooseSg = new QPushButton(QStringLiteral("..."), sg);
    FChooseSg->setObjectName(QStringLiteral("btnSelectSrvGroup"));
    FChooseSg->setToolTip(QStringLiteral("Выбрать индивидуальную группу услуг"));
    FCommon = new QPushButton(QStringLiteral("×"), sg);
    FCommon->setObjectName(QStringLiteral("btnCommon"));
    FCommon->setToolTip(QStringLiteral("Сделать план общим"));
    sb->addWidget(FChooseSg);
    sb->addWidget(FCommon);
    sh->addLayout(sb);
    form->addRow(QStringLiteral("Индивидуальный план\nдля группы услуг:"), sg);
    connect(FChooseSg, &QPushButton::clicked, this, [this] { GuardedCall([this] { ChooseServiceGroup(); }); });
    // Service group 0 means that the plan is common to everybody.
    connect(FCommon, &QPushButton::clicked, this, [this] { SetPrivateServiceGroup(0); });

    FCompany = new QComboBox(main);
    FCompany->setObjectName(QStringLiteral("cbCompany"));
    Fill(FCompany, TPlanGroupRoutines::Companies(db), false, FGroup.CompanyId, QStringLiteral(""));
    // Gives the blank entry a real id of 0, the value FilterBranches() takes as "no company
    // chosen".
    FCompany->setItemData(0, qint64(0));
    form->addRow(QStringLiteral("Компания:"), FCompany);
    FCompanyInfo = new QComboBox(main);
    FCompanyInfo->setObjectName(QStringLiteral("cbCompanyInfo"));
    // Read once; FilterBranches() then picks from this list at each change of company without
    // asking the database again.
    FBranches = TPlanGroupRoutines::CompanyBranches(db);
    form->addRow(QStringLiteral("Филиал/реквизиты:"), FCompanyInfo);
    FilterBranches();
    // A user bound to a branch keeps it.
    auto *conn = dynamic_cast<TBrovixConnection *>(db);
    FCompanyInfo->setEnabled(!(conn && conn->UserInfo() && conn->UserInfo()->CompanyInfoId > 0));
    // FilterBranches() reads the company from FGroup and not from the combo, so the new id has to
    // be stored before the call.
    connect(FCompany, &QComboBox::currentIndexChanged, this, [this] {
        FGroup.CompanyId = FCompany->currentData().toLongLong();
        FilterBranches();
    });
    // Keeps the chosen branch in FGroup, where FilterBranches() looks for it to select it again
    // after refilling the list.
    connect(FCompanyInfo, &QComboBox::currentIndexChanged, this,
            [this] { FGroup.CompanyInfoId = FCompanyInfo->currentData().toLongLong(); });

    FIncludePlan = new QCheckBox(QStringLiteral("Добавить план в группу при закрытии окна"), main);
    FIncludePlan->setObjectName(QStringLiteral("cbIncludePlanInGroup"));
    FIncludePlan->setVisible(FGroup.IsNew);
    form->addRow(FIncludePlan);

    FTypesPage = new QWidget(FPages);
    FTypesPage->setObjectName(QStringLiteral("TntTabSheet2"));
    auto *tv = new QVBoxLayout(FTypesPage);
    auto *tf = new QFormLayout();
    tv->addLayout(tf);
    FStatType = new QComboBox(FTypesPage);
    FStatType->setObjectName(QStringLiteral("cbStatType"));
    Fill(FStatType, TPlanGroupRoutines::StatTypes(db, FGroup.ServiceClass), true, FGroup.StatType, QStringLiteral(""));
    // The type of a group with plans stays, unless the group only now begins to collect.
    FStatType->setEnabled(!FGroup.HasPlans || !FGroup.Switchable());
    tf->addRow(QStringLiteral("Тип статистики"), FStatType);
    FPeriod = new QComboBox(FTypesPage);
    FPeriod->setObjectName(QStringLiteral("cbPeriod"));
    Fill(FPeriod, TPlanGroupRoutines::Periods(db), true, FGroup.Period, QStringLiteral(""));
    tf->addRow(QStringLiteral("Период сбора статистики"), FPeriod);
    FStatUnit = new QLabel(FTypesPage);
    FStatUnit->setObjectName(QStringLiteral("cbStatValueType"));
    tf->addRow(QStringLiteral("Единицы измерения статистики"), FStatUnit);
    FGroupValues = new QComboBox(FTypesPage);
    FGroupValues->setObjectName(QStringLiteral("cbGroupValues"));
    FGroupValues->addItem(QStringLiteral("Сумма"), QStringLiteral("S"));
    FGroupValues->addItem(QStringLiteral("Максимум"), QStringLiteral("X"));
    FGroupValues->addItem(QStringLiteral("Каждое значение"), QStringLiteral("E"));
    // An empty GroupFunc is shown as "S". Modified() uses the same default, so just opening such a
    // group does not count as a change.
    FGroupValues->setCurrentIndex(std::max(0, FGroupValues->findData(FGroup.GroupFunc.isEmpty() ? QStringLiteral("S")
                                                                                                 : FGroup.GroupFunc)));
    FGroupValues->setEnabled(FGroup.ServiceClass == QLatin1String("I"));
    tf->addRow(QStringLiteral("Способ группировки значений"), FGroupValues);
    FFreeTraffic = new QCheckBox(QStringLiteral("Учитывать неиспользуемый предоплаченный трафик за предыдущий месяц"),
                                 FTypesPage);
    FFreeTraffic->setObjectName(QStringLiteral("cbFreeTrafic"));
    FFreeTraffic->setChecked(FGroup.MvFreeTrafic);
    tf->addRow(FFreeTraffic);
    FCheckWire = new QCheckBox(QStringLiteral("Учитывать статистику по каждому ресурсу"), FTypesPage);
    FCheckWire->setObjectName(QStringLiteral("chbCheckWire"));
    FCheckWire->setChecked(FGroup.CheckWire);
    tf->addRow(FCheckWire);
    // With the setting off, FUseSrvCft stays null, and Collect() then keeps the value the group
    // already has.
    if (TbvxGlobalParams::GetBoolean(QStringLiteral("SHOW_GTP_SRV_CFT_USAGE"), false)) {
        FUseSrvCft = new QComboBox(FTypesPage);
        FUseSrvCft->setObjectName(QStringLiteral("cmbUseSrvCft"));
        // A new group counts the service's period unless the user says otherwise.
        const int current = FGroup.IsNew ? 1 : FGroup.UseSrvCft;
        for (const auto &[code, name] : ThresholdWays(TbvxGlobalParams::GetBoolean(QStringLiteral("SHOW_GTP_SRV_CFT_USAGE2"), false),
                                                      current))
            FUseSrvCft->addItem(name, code);
        FUseSrvCft->setCurrentIndex(std::max(0, FUseSrvCft->findData(current)));
        auto *label = new QLabel(QStringLiteral("При расчете порога перекл."), FTypesPage);
        label->setObjectName(QStringLiteral("lblUseSrvCft"));
        label->setToolTip(QStringLiteral("При расчете порога переключения"));
        tf->addRow(label, FUseSrvCft);
    }
    FTypes = new TframeServiceTypesForPlans(FTypesPage);
    // The stored types become the baseline of the frame, from which FTypes->Modified() tells
    // whether the user changed them.
    FTypes->Load(TPlanGroupRoutines::ServiceTypes(db, QStringLiteral("T"), FGroup.ServiceClass), FGroup.ServiceTypes);
    tv->addWidget(FTypes, 1);
    FPages->addTab(FTypesPage, QStringLiteral("Типы услуг для сбора статистики"));

    FStatsPage = new QWidget(FPages);
    FStatsPage->setObjectName(QStringLiteral("tsStats"));
    // The page gets only a layout here; its contents are built by StatsPageShown() when it is
    // first opened.
    new QVBoxLayout(FStatsPage);
    FPages->addTab(FStatsPage, QStringLiteral("Статистика"));

    FError = new QLabel(this);
    FError->setObjectName(QStringLiteral("lblError"));
    FError->setWordWrap(true);
    FError->setStyleSheet(QStringLiteral("color: #b00020"));
    v->addWidget(FError);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmTariffPlanGroup::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfrmTariffPlanGroup::reject);
    v->addWidget(buttons);

    // Connected after the controls have their start values, so filling them does not run the
    // handlers. The calls below bring the card into its first state instead.
    connect(FSwitchable, &QCheckBox::toggled, this, [this] { SwitchableClicked(); });
    connect(FPlanType, &QComboBox::currentIndexChanged, this, [this] { PlanTypeChanged(); });
    connect(FStatType, &QComboBox::currentIndexChanged, this, [this] { StatTypeChanged(); });
    // Builds the statistics when their page becomes current, so opening the card on another page
    // does not wait for them.
    connect(FPages, &QTabWidget::currentChanged, this, [this](int I) {
        if (FPages->widget(I) == FStatsPage)
            GuardedCall([this] { StatsPageShown(); });
    });
    // PlanTypeChanged() also runs SwitchableClicked(), which hides the pages that do not apply.
    // This has to happen before RestoreCardPage(), which tests whether the remembered page is
    // visible.
    ShowServiceGroup();
    StatTypeChanged();
    PlanTypeChanged();
    // A new group has no record to show the history of. The page is added before
    // RestoreCardPage(), so that the remembered page can also be this one.
    if (!FGroup.IsNew)
        FHistory = AddPlanHistoryPage(this, FPages, QStringLiteral("tariff_plan_groups"),
                                      QStringLiteral("tariff_plan_group_id"), FGroup.Id);
    RestoreCardPage(FPages, objectName(), !FGroup.IsNew);
    resize(640, 520);
    FName->setFocus();
}

void TfrmTariffPlanGroup::FilterBranches()
{
    // Without the blocker, clear() and addItem() would fire currentIndexChanged, and the handler
    // would overwrite FGroup.CompanyInfoId before it is looked up below.
    const QSignalBlocker block(FCompanyInfo);
    FCompanyInfo->clear();
    FCompanyInfo->addItem(QString(), qint64(0));
    // Code holds the id of the company the branch belongs to. With company 4 the branches with "4"
    // or with no code are offered and one with "9" is not; with company 0 all of them are.
    for (const TIdName &b : FBranches)
        if (b.Code.isEmpty() || FGroup.CompanyId == 0 || b.Code.toLongLong() == FGroup.CompanyId)
            FCompanyInfo->addItem(b.Name, b.Id);
    const int at = FCompanyInfo->findData(FGroup.CompanyInfoId);
    FCompanyInfo->setCurrentIndex(std::max(0, at));
    // The former branch does not belong to the new company, so the blank entry is shown. The
    // signals are blocked, hence the id has to be cleared here by hand.
    if (at < 0)
        FGroup.CompanyInfoId = 0;
}

// Asks the combo and not FGroup, so the answer follows a choice that is not saved yet.
bool TfrmTariffPlanGroup::IsBandwidth() const
{
    return ComboCode(FPlanType) == QLatin1String("B");
}

// A bandwidth group counts its bandwidth by the month: the statistics settings give way to the
// way it is calculated.
void TfrmTariffPlanGroup::PlanTypeChanged()
{
    // Exactly one of the two rows is shown: the statistics box, or the way of calculation for a
    // bandwidth group.
    const bool bw = IsBandwidth();
    FMainForm->setRowVisible(FSwitchable, !bw);
    FMainForm->setRowVisible(FBWGroupFunc, bw);
    // The statistics pages depend on the plan type as well as on the box, so they are worked out
    // again.
    SwitchableClicked();
}

// A bandwidth group may still have the hidden box ticked, so the plan type is tested too. The
// statistics page also needs a saved group, while the page of types is already there for a new
// one.
void TfrmTariffPlanGroup::SwitchableClicked()
{
    const bool on = FSwitchable->isChecked() && !IsBandwidth();
    FPages->setTabVisible(FPages->indexOf(FTypesPage), on);
    FPages->setTabVisible(FPages->indexOf(FStatsPage), on && !FGroup.IsNew);
}

// The unit follows from the type together with the service class and the currency. With no type
// chosen the label is emptied and the database is not asked.
void TfrmTariffPlanGroup::StatTypeChanged()
{
    const QString type = ComboCode(FStatType);
    if (type.isEmpty()) {
        FStatUnit->clear();
        return;
    }
    const QString unit = TPlanGroupRoutines::StatTypeUnit(CurrentDBConnection(), type, FGroup.ServiceClass,
                                                          ComboCode(FCurrency));
    FStatUnit->setText(unit);
}

// Shows "(нет)" for a common plan, a message with the number if the service group cannot be read,
// or three indented lines for client, contract and group.
void TfrmTariffPlanGroup::ShowServiceGroup()
{
    FSrvGroup->clear();
    if (FGroup.PrivateSgId <= 0) {
        FSrvGroup->addItem(QStringLiteral("(нет)"));
        return;
    }
    TServiceGroupInfo info;
    if (!TPlanGroupRoutines::ServiceGroup(CurrentDBConnection(), FGroup.PrivateSgId, info)) {
        // PrivateSgId is not cleared here, so saving the card keeps the link even though its
        // target was not found.
        FSrvGroup->addItem(QStringLiteral("! Группа #%1 не найдена").arg(FGroup.PrivateSgId));
        return;
    }
    FSrvGroup->addItem(QStringLiteral("• ") + info.ClientCode);
    FSrvGroup->addItem(QStringLiteral("  • ") + info.ContractName);
    FSrvGroup->addItem(QStringLiteral("    • ") + info.GroupName);
}

// Changes the working copy only; the database gets the new link with SaveGroup().
void TfrmTariffPlanGroup::SetPrivateServiceGroup(qint64 AServiceGroupId)
{
    FGroup.PrivateSgId = AServiceGroupId;
    ShowServiceGroup();
}

void TfrmTariffPlanGroup::ChooseServiceGroup()
{
    TbuDBConnection *db = CurrentDBConnection();
    TfrmSelectSrvGroup dlg(this, db, {FGroup.ServiceClass, 0, FGroup.PrivateSgId, true});
    // The hook gets the dialog before exec() blocks.
    if (OnChooseServiceGroup)
        OnChooseServiceGroup(&dlg);
    if (dlg.exec() != QDialog::Accepted)
        return;
    TServiceGroupInfo info;
    // If the chosen group cannot be read, the former link and its text stay.
    if (!TPlanGroupRoutines::ServiceGroup(db, dlg.ChosenId(), info))
        return;
    FGroup.PrivateSgId = info.Id;
    FSrvGroup->clear();
    FSrvGroup->addItem(QStringLiteral("• ") + info.ClientName);
    FSrvGroup->addItem(QStringLiteral("  • ") + info.ContractName);
    FSrvGroup->addItem(QStringLiteral("    • ") + info.GroupName);
}

// Runs at each visit of the page but builds the frame just once; later visits show the same one.
void TfrmTariffPlanGroup::StatsPageShown()
{
    if (FStat)
        return;
    FStat = new TframeTariffPlanGroupStat(this);
    TswDataFrame::PlaceOn(FStat, FStatsPage);
    // The frame needs the group id before Init() and Open(). The steps from here to Refresh() have
    // to keep their order.
    FStat->PreInit(0, FGroup.Id);
    // Lets the card have its unsaved changes saved before a recount. A false answer means that the
    // user declined or the save failed.
    FStat->FOnRecountClick = [this] { return RecountQuestion(); };
    FStat->Init();
    FStat->Open();
    FStat->show();
    FStat->Refresh();
}

// Lists the ways from a container of the data module as pairs of code and name. Without the
// module, its database or the container the list is empty. Each way has a version: without the
// resource ways only those up to version 1 are offered, with them also version 2.
QList<std::pair<int, QString>> TfrmTariffPlanGroup::ThresholdWays(bool AWithResources, int AStored)
{
    QList<std::pair<int, QString>> ways;
    TbuDataContainer *names = DM && DM->Database() ? DM->Database()->FindContainer(QStringLiteral("_tpg_use_srv_cft_names"))
                                                   : nullptr;
    if (!names)
        return ways;
    TbuField *version = names->FieldByName(QStringLiteral("version")), *code = names->FieldByName(QStringLiteral("use_srv_cft")),
             *name = names->FieldByName(QStringLiteral("name"));
    for (TbuRecord r : *names->Records()) {
        const int c = code->GetAsVariant(r).toInt();
        // A way stored before the resource ways were switched off stays on offer for its group.
        if (version->GetAsVariant(r).toInt() <= (AWithResources ? 2 : 1) || c == AStored)
            ways.append({c, name->GetAsVariant(r).toString()});
    }
    return ways;
}

// Puts the state of the controls on top of a copy of FGroup. Fields without an input of their own
// here, such as Id, IsNew, ServiceClass and PrivateSgId, come over from that copy. The card itself
// is not changed, so this can be called at any time.
TPlanGroupData TfrmTariffPlanGroup::Collect() const
{
    TPlanGroupData g = FGroup;
    g.Name = FName->text().trimmed();
    g.Currency = ComboCode(FCurrency);
    g.ZoneGroupId = FZoneGroup->currentData().toLongLong();
    g.IsSubtable = FServiceChoose->checkedId() == 1;
    g.PlanType = ComboCode(FPlanType);
    g.CompanyId = FCompany->currentData().toLongLong();
    g.CompanyInfoId = FCompanyInfo->currentData().toLongLong();
    // The type and period of a bandwidth group are fixed, and its function comes from its own
    // combo. What the hidden statistics page still holds is ignored.
    if (IsBandwidth()) {
        g.StatType = QStringLiteral("t");
        g.Period = QStringLiteral("M");
        g.GroupFunc = ComboCode(FBWGroupFunc);
        g.MvFreeTrafic = false;
        g.ServiceTypes.clear();
    } else if (FSwitchable->isChecked()) {
        // The function is taken from the statistics page here, not from the bandwidth combo.
        g.StatType = ComboCode(FStatType);
        g.Period = ComboCode(FPeriod);
        g.GroupFunc = ComboCode(FGroupValues);
        g.MvFreeTrafic = FFreeTraffic->isChecked();
        g.ServiceTypes = FTypes->CheckedIds();
    } else {
        // A group that collects nothing keeps no statistics settings.
        g.StatType.clear();
        g.Period.clear();
        g.GroupFunc.clear();
        g.MvFreeTrafic = false;
        g.ServiceTypes.clear();
    }
    // Taken for every kind of group, unlike the settings above.
    g.CheckWire = FCheckWire->isChecked();
    if (FUseSrvCft)
        g.UseSrvCft = FUseSrvCft->currentData().toInt();
    return g;
}

// Looks only at the settings that bear on the statistics. A new name or currency alone gives
// false, so it is saved without the rebilling step and without the question about a recount.
bool TfrmTariffPlanGroup::Modified() const
{
    const TPlanGroupData g = Collect();
    return g.StatType != FShown.StatType || g.Period != FShown.Period
           || (g.Switchable() && g.GroupFunc != (FShown.GroupFunc.isEmpty() ? QStringLiteral("S") : FShown.GroupFunc))
           || g.MvFreeTrafic != FShown.MvFreeTrafic || g.CheckWire != FShown.CheckWire || g.UseSrvCft != FShown.UseSrvCft
           || (FSwitchable->isChecked() && !IsBandwidth() && FTypes->Modified());
}

// Checks the input, writes it and then makes it the new baseline. On a failure the reason is shown
// in the card, the result is false and FGroup and FShown stay as they were.
bool TfrmTariffPlanGroup::SaveGroup()
{
    FError->clear();
    const TPlanGroupData g = Collect();
    QString error;
    const bool stats = FSwitchable->isChecked() && !IsBandwidth();
    // A chain, so the first problem found is the one shown. The three statistics checks apply only
    // to a collecting group that is not a bandwidth one.
    if (g.Name.isEmpty())
        error = QStringLiteral("Укажите \"Название группы\"");
    else if (IsBandwidth() && g.GroupFunc.isEmpty())
        error = QStringLiteral("Необходимо указать способ расчёта");
    else if (stats && g.ServiceTypes.isEmpty())
        error = QStringLiteral("Необходимо указать хотя бы один тип услуг для сбора статистики");
    else if (stats && g.StatType.isEmpty())
        error = QStringLiteral("Необходимо указать тип статистики");
    else if (stats && g.Period.isEmpty())
        error = QStringLiteral("Необходимо указать период сбора статистики");
    // What the statistics count changes how the group's usage is rated.
    if (error.isEmpty() && !FGroup.IsNew && Modified())
        WriteWithRebill(this, g.Id, DateTimeToQDateTime(WorkDate()).date(),
                        QStringLiteral("Изменена группа тарифных планов \"%1\"").arg(g.Name),
                        [&g](TbuDBConnection *Db) { TPlanGroupRoutines::Save(Db, g, true); }, error);
    else if (error.isEmpty()) {
        // The way for a new group, or for one whose statistics settings did not change: it is
        // written directly, with no rebilling.
        try {
            TPlanGroupRoutines::Save(CurrentDBConnection(), g);
        } catch (const std::exception &e) {
            error = ErrorText(e);
        }
    }
    // Both ways of writing report through the same text, so this one test covers the checks and
    // the write.
    if (!error.isEmpty()) {
        FError->setText(error);
        return false;
    }
    // The group now exists, so a second save from the same card must not treat it as new. FShown
    // takes the saved state, after which Modified() starts from there.
    FGroup = g;
    FGroup.IsNew = false;
    FShown = FGroup;
    // Reloading resets the frame's own baseline. Without it, changed ticks would still count as
    // modified after they were saved.
    FTypes->Load(TPlanGroupRoutines::ServiceTypes(CurrentDBConnection(), QStringLiteral("T"), FGroup.ServiceClass),
                 FGroup.ServiceTypes);
    return true;
}

// True means that the recount may go on: either nothing has changed, or the user agreed and the
// save succeeded. A failed save gives false and leaves its reason in the card.
bool TfrmTariffPlanGroup::RecountQuestion()
{
    if (!Modified())
        return true;
    const QString q = QStringLiteral("Перед перерасчётом статистики внесённые вами изменения будут сохранены.\r\n"
                                     "Продолжить?");
    const bool yes = Ask ? Ask(q) : ShowMessageDlg(this, QStringLiteral("Предупреждение"), q, {bvx_mbOK, bvx_mbCancel},
                                                   ptQuestion) == mrOk;
    return yes && SaveGroup();
}

// "Пересчитать": the group is saved, then the statistics rows the user checked are recounted;
// "Отмена" saves nothing. True when the group was saved.
bool TfrmTariffPlanGroup::SaveWithRecount()
{
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("frmRecountTgStat"));
    dialog.setWindowTitle(QStringLiteral("Статистика по переключаемым тарифным планам"));
    auto *v = new QVBoxLayout(&dialog);
    auto *host = new QWidget(&dialog);
    v->addWidget(host, 1);
    auto *stat = new TframeTariffPlanGroupStat(&dialog);
    TswDataFrame::PlaceOn(stat, host);
    // This frame is separate from the one on the statistics page and goes with the dialog. It
    // takes the same steps in the same order as in StatsPageShown().
    stat->PreInit(0, FGroup.Id);
    stat->Init();
    stat->Open();
    // The dialog has its own button, which saves first; the frame's action would recount without
    // that step.
    stat->acRecount->setVisible(false);
    stat->show();
    stat->Refresh();
    auto *buttons = new QDialogButtonBox(&dialog);
    QPushButton *recount = buttons->addButton(QStringLiteral("Пересчитать"), QDialogButtonBox::AcceptRole);
    recount->setObjectName(QStringLiteral("btnRecount"));
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    v->addWidget(buttons);
    bool saved = false;
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // The lambda holds local variables by reference. That is sound because exec() below returns
    // before they go out of scope.
    connect(recount, &QPushButton::clicked, &dialog, [&] {
        // The reason for a failed save stands in the card behind, so this dialog closes to let the
        // user see it.
        if (!SaveGroup()) {
            dialog.reject();
            return;
        }
        // Set before the recount, because the result tells whether the group was saved and not how
        // the recount went.
        saved = true;
        GuardedCall([stat] { stat->acRecountExecute(); });
        dialog.accept();
    });
    dialog.resize(720, 420);
    // The hook gets the dialog and its frame before exec() blocks.
    if (OnRecountDialog)
        OnRecountDialog(&dialog, stat);
    dialog.exec();
    return saved;
}

// Saves the group, with a recount if the user wants one, and closes the card only when that
// succeeded. After that a plan can be put into the new group.
void TfrmTariffPlanGroup::accept()
{
    // Read before QDialog::accept(), which hides the card: isVisible() is false for a control in a
    // hidden window.
    const bool include = FIncludePlan->isVisible() && FIncludePlan->isChecked();
    // Under the older statistics scheme what was counted stays as it was: the user may recount
    // it with the change.
    if (!FGroup.IsNew && Modified() && TframeTariffPlanGroupStat::IsOldStat()
        && !TframeTariffPlanGroupStat::IsUnavailable()) {
        const QString q = QStringLiteral("Вносимые вами измненения повлияют на сбор статистики.\r\n"
                                         "Хотите пересчитать статистику?");
        const bool recount = AskRecount ? AskRecount(q)
                                        : ShowMessageDlg(this, QStringLiteral("Подтверждение"), q,
                                                         {bvx_mbYes, bvx_mbNo}, ptQuestion) == mrYes;
        // Both ways give false when nothing was saved, and the card then stays open. Cancelling
        // the recount dialog is such a case.
        if (recount ? !SaveWithRecount() : !SaveGroup())
            return;
    } else if (!SaveGroup()) {
        return;
    }
    QDialog::accept();
    if (include) {
        // The drawn or existing id links the plan to this group, and the membership begins on the
        // work date.
        TPlanMembership m;
        m.GroupId = FGroup.Id;
        m.Begin = DateTimeToQDateTime(WorkDate()).date();
        // The card is already closed here, so its parent serves as the parent of the next dialog.
        TfrmTariffPlanInGroup card(parentWidget(), m);
        if (OnIncludePlan)
            OnIncludePlan(&card);
        card.exec();
    }
}

// QDialog leads both accept() and reject() here, so the page is remembered and the history is
// closed however the card ends.
void TfrmTariffPlanGroup::done(int AResult)
{
    StoreCardPage(FPages, objectName());
    ClosePlanHistory(FHistory);
    // Cleared so that a second call of done() does not close the same frame again.
    FHistory = nullptr;
    QDialog::done(AResult);
}
