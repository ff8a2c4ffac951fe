// The tariff plans frame, the tariff tables frame and the row card (see the header).
#include "tariffs/tariff_tables_frames.h"

#include "tariffs/plan_card.h"
#include "tariffs/export_tt.h"
#include "tariffs/plan_dialogs.h"
#include "tariffs/tariff_calc_window.h"
#include "tariffs/plan_links.h"
#include "tariffs/plan_group_card.h"
#include "tariffs/data/plan_link_routines.h"
#include "tariffs/data/plan_group_routines.h"
#include "tariffs/data/tariff_plan_ops.h"
#include "parameters/change_info.h"
#include <cmath>
#include "zones/zpc_man.h"

#include "base/global_config.h"
#include "tariffs/data/plan_routines.h"

#include "session/permissions.h"
#include "session/features.h"
#include "session/session.h"
#include "ui/class_registry.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QHash>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QToolButton>
#include <QStyle>
#include <QSplitter>
#include <QKeyEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <xlsxwriter.h>

#include <algorithm>
#include <exception>

namespace {

// Shows tariff plans and plan groups on two tabs, opens a window with the rating rows of a plan,
// and edits one row in a card. The plans frame reads plans into FPlans and the tables frame reads
// rows into FRows; tree items carry ids under private roles, and the methods look the records up
// again by id. A change goes to the database first, and then the tree is rebuilt from it, so item
// pointers do not survive an action while ids do. The tables frame notes changes in FModified, and
// its Done, called after the window closes, runs the re-billing check and ends an open
// transaction. The row card validates in accept and closes as accepted when the save has
// succeeded.
constexpr int kIdRole = Qt::UserRole + 1;
const QColor kCategoryBand(239, 255, 239);
constexpr int kLinkedWidth = 194;
const QColor kMarked(255, 205, 205);

// The server's message without the routine's context lines.
QString ErrorText(const std::exception &E)
{
    // Cuts at the first line break, so a text such as "row is locked", a line break and "CONTEXT:
    // ..." comes out as "row is locked". The bytes of what() are read as UTF-8; another encoding
    // would garble Cyrillic messages.
    return QString::fromUtf8(E.what()).section(QLatin1Char('\n'), 0, 0).trimmed();
}

// An invalid date stands for an open side and is left out. With only an end date the text starts
// with "по ", without a leading space, and with neither date it is empty.
QString Period(const QDate &From, const QDate &To)
{
    QString s;
    if (From.isValid())
        s += QStringLiteral("с ") + From.toString(QStringLiteral("dd.MM.yyyy"));
    if (To.isValid())
        s += (s.isEmpty() ? QString() : QStringLiteral(" ")) + QStringLiteral("по ") + To.toString(QStringLiteral("dd.MM.yyyy"));
    return s;
}

// Accepts times with or without the colon: "0830" and "08:30" both become "08:30". A text that is
// not four characters long once the colons are gone, such as "830", is shown as it was stored, so
// an odd value stays visible.
QString Band(const TTariffRow &R)
{
    auto hhmm = [](const QString &T) {
        QString t = T;
        t.remove(QLatin1Char(':'));
        return t.size() == 4 ? t.left(2) + QLatin1Char(':') + t.mid(2) : T;
    };
    return hhmm(R.TimeStart) + QLatin1Char('-') + hhmm(R.TimeEnd);
}

// The period is half open: the plan counts on its Begin day but no longer on its End day. An
// invalid date leaves that side unbounded. RowShown and ApplyView apply the same rule to rows.
bool Current(const TTariffPlanItem &P, const QDate &Day)
{
    return P.Active && (!P.Begin.isValid() || P.Begin <= Day) && (!P.End.isValid() || Day < P.End);
}

} // namespace

// ---- TframeTariffPlans ----------------------------------------------------------------------

TframeTariffPlans::TframeTariffPlans(QObject *AOwner) : TswDataFrame(AOwner)
{
    // The object name doubles as the settings section for the tree columns, the checks, the
    // splitter and the scheme. Changing it loses what users have saved.
    setObjectName(QStringLiteral("frameTariffPlans"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(2, 2, 2, 2);
    auto *bar = new QToolBar(this);
    bar->addWidget(new QLabel(QStringLiteral("Класс услуг: "), bar));
    FClass = new QComboBox(bar);
    FClass->setObjectName(QStringLiteral("cmbServiceClass"));
    FClass->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    bar->addWidget(FClass);
    bar->addSeparator();
    FActiveOnly = new QCheckBox(QStringLiteral("Только активные"), bar);
    FActiveOnly->setToolTip(QStringLiteral("Показывать только активные тарифные планы"));
    bar->addWidget(FActiveOnly);
    // "Все планы" / "Общие планы" (the groups tab's switch; common at start) and the category view.
    auto *common = new QActionGroup(this);
    // Exclusive, so checking one action unchecks the other. GoToGroup relies on this when it
    // checks FShowAll to lift the filter that FShowCommon sets.
    common->setExclusive(true);
    FShowAll = bar->addAction(QStringLiteral("Все планы"));
    FShowAll->setObjectName(QStringLiteral("acShowAll"));
    FShowAll->setToolTip(QStringLiteral("Показывать все тарифные планы"));
    FShowCommon = bar->addAction(QStringLiteral("Общие планы"));
    FShowCommon->setObjectName(QStringLiteral("acShowCommon"));
    FShowCommon->setToolTip(QStringLiteral("Показывать только общие тарифные планы"));
    for (QAction *a : {FShowAll, FShowCommon}) {
        // The rebuild hangs on triggered and not on toggled. A switch toggles both actions and
        // would rebuild twice, and a setChecked from code must not rebuild by itself.
        a->setCheckable(true);
        common->addAction(a);
        connect(a, &QAction::triggered, this, [this] { Rebuild(); });
    }
    FShowCommon->setChecked(true);
    FByCategories = bar->addAction(QStringLiteral("Группировать по категориям"));
    FByCategories->setObjectName(QStringLiteral("acByPlanCategories"));
    FByCategories->setCheckable(true);
    // Checked before toggled is connected: ApplyCategoryView reads FTabs, which is created further
    // down.
    FByCategories->setChecked(true);
    connect(FByCategories, &QAction::toggled, this, [this] { ApplyCategoryView(); });
    bar->addSeparator();
    bar->addWidget(new QLabel(QStringLiteral("Схема "), bar));
    FZoneGroup = new QComboBox(bar);
    FZoneGroup->setObjectName(QStringLiteral("cbZoneGroup"));
    FZoneGroup->setToolTip(QStringLiteral("Группа тарифных зон"));
    FZoneGroup->setMaxVisibleItems(22);
    FZoneGroup->setMinimumContentsLength(16);
    bar->addWidget(FZoneGroup);
    // The work on plans in a second row: one row does not hold the view and the actions.
    v->addWidget(bar);
    bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tbActions"));
    QAction *tables = bar->addAction(QStringLiteral("Таблицы тарификации"));
    tables->setObjectName(QStringLiteral("acTariffTables"));
    tables->setToolTip(QStringLiteral("Показать таблицы тарификации для выбранного тар. плана"));
    bar->addSeparator();
    QAction *add = bar->addAction(QStringLiteral("Новый"));
    add->setObjectName(QStringLiteral("acNewPlan"));
    QAction *edit = bar->addAction(QStringLiteral("Изменить"));
    edit->setObjectName(QStringLiteral("acEditPlan"));
    QAction *copy = bar->addAction(QStringLiteral("Копировать тарифный план"));
    copy->setObjectName(QStringLiteral("acCopyPlan"));
    QAction *cost = bar->addAction(QStringLiteral("Изменить стоимость"));
    cost->setObjectName(QStringLiteral("acChangeCost"));
    cost->setToolTip(QStringLiteral("Изменить стоимость выбранных планов"));
    QAction *del = bar->addAction(QStringLiteral("Удалить"));
    del->setObjectName(QStringLiteral("acDel"));
    del->setToolTip(QStringLiteral("Удалить выбранные тарифные планы"));
    // One delete action serves both tabs. Index 1 is the groups tab, where the focused group or
    // membership goes; on the plans tab the selected plans go.
    connect(del, &QAction::triggered, this, [this] { FTabs->currentIndex() == 1 ? DeleteInGroups() : DeletePlans(); });
    QAction *linked = bar->addAction(QStringLiteral("Показать услуги ГТП"));
    linked->setObjectName(QStringLiteral("acShowLinkedServicesInfo"));
    linked->setToolTip(QStringLiteral("Услуги, использующие тарифный план"));
    connect(linked, &QAction::triggered, this, [this] { ShowLinkedServicesInfo(); });
    QAction *exportTT = bar->addAction(QStringLiteral("Тарифы для выгрузки"));
    exportTT->setObjectName(QStringLiteral("acExportTT"));
    connect(exportTT, &QAction::triggered, this, [this] { ShowExport(); });
    connect(add, &QAction::triggered, this, [this] { NewPlan(); });
    connect(edit, &QAction::triggered, this, [this] { EditPlan(); });
    connect(copy, &QAction::triggered, this, [this] { CopyPlans(); });
    connect(cost, &QAction::triggered, this, [this] { ChangeCost(); });
    v->addWidget(bar);
    FTree = new QTreeWidget(this);
    FTree->setObjectName(QStringLiteral("vstPlans"));
    // Several plans can be selected: delete, copy, change of cost and export take their ids from
    // SelectedPlanIds, while editing, the tables window and the linked services work on the
    // focused plan.
    FTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FTree->setHeaderLabels({QStringLiteral("Название тарифного плана"), QStringLiteral("Схема тарифных зон"),
                            QStringLiteral("Валюта"), QStringLiteral("Период действия")});
    FTree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    FTree->setColumnWidth(1, 170);
    FTree->setColumnWidth(3, 190);
    // The plans and, on a tab of their own, the plan groups with the plans in them.
    FTabs = new QTabWidget(this);
    // The tab order is part of the logic. Index 0 is the plans and index 1 the groups wherever
    // currentIndex is tested, and FViewMode is indexed the same way, so a tab put in between would
    // need changes in all those places.
    FTabs->setObjectName(QStringLiteral("pcPlans"));
    FTabs->addTab(FTree, QStringLiteral("Планы"));
    FGroups = new TframeTariffPlanGroups(FTabs);
    FTabs->addTab(FGroups, QStringLiteral("Группы"));
    // Beside the tabs the groups of the focused plan; a double click goes to the group.
    auto *split = new QSplitter(Qt::Horizontal, this);
    // Kept in a field because DoInit restores the width of the right pane and SaveSettings stores
    // it.
    FSplit = split;
    split->setObjectName(QStringLiteral("plans_split"));
    split->addWidget(FTabs);
    FLinked = new QTreeWidget(split);
    FLinked->setObjectName(QStringLiteral("vstGroupPlans"));
    FLinked->setHeaderLabels({QStringLiteral("Группы, связанные с планом")});
    FLinked->setRootIsDecorated(false);
    // With this policy Qt builds the pop-up menu from the actions added to the widget, so adding
    // goTo below is enough to make the menu.
    FLinked->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *goTo = new QAction(QStringLiteral("Перейти к группе"), FLinked);
    goTo->setObjectName(QStringLiteral("acGoToGroup"));
    FLinked->addAction(goTo);
    connect(goTo, &QAction::triggered, this, [this] { GoToGroup(); });
    connect(FLinked, &QTreeWidget::itemDoubleClicked, this, [this] { GoToGroup(); });
    split->setStretchFactor(0, 1);
    split->setSizes({620, kLinkedWidth});
    v->addWidget(split, 1);
    FRemark = new QLabel(this);
    FRemark->setObjectName(QStringLiteral("lbRemark"));
    v->addWidget(FRemark);
    resize(820, 480);

    connect(FClass, &QComboBox::currentIndexChanged, this, [this] { Rebuild(); });
    // An index below 0 means that the combo has no current entry; it counts as 0, which is all
    // schemes. ZoneGroupID has to be set before Rebuild, which filters both tabs by it.
    connect(FZoneGroup, &QComboBox::currentIndexChanged, this, [this] {
        ZoneGroupID = FZoneGroup->currentIndex() < 0 ? 0 : FZoneGroup->currentData().toLongLong();
        Rebuild();
    });
    connect(FActiveOnly, &QCheckBox::toggled, this, [this] { Rebuild(); });
    connect(FTree, &QTreeWidget::currentItemChanged, this, [this] { RebuildLinked(); });
    connect(tables, &QAction::triggered, this, [this] { ShowTariffTables(); });
    connect(FTree, &QTreeWidget::itemDoubleClicked, this, [this] { ShowTariffTables(); });
    connect(FTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *I) {
        // Category rows carry no id, so they read as 0, match no plan and leave the remark empty.
        const qint64 id = I ? I->data(0, kIdRole).toLongLong() : 0;
        QString remark;
        for (const TTariffPlanItem &p : FPlans)
            if (p.Id == id)
                remark = p.Remark;
        FRemark->setText(remark);
    });
    // The action itself is the context object of the connection, so the connection ends with the
    // action. On a category row the id is 0 and the button goes grey.
    connect(FTree, &QTreeWidget::currentItemChanged, tables, [this, tables] { tables->setEnabled(CurrentPlanId() > 0); });
    // Shared by two signals because CanChangeCost depends on both the focused plan and the shown
    // tab, and a tab switch does not change the focused plan.
    auto costState = [this, cost] { cost->setEnabled(CanChangeCost()); };
    connect(FTree, &QTreeWidget::currentItemChanged, cost, costState);
    connect(FTabs, &QTabWidget::currentChanged, cost, costState);
    connect(FTabs, &QTabWidget::currentChanged, this, [this] {
        // The category check is one control for two tabs. On a switch ApplyCategoryView brings the
        // tab now shown into line with it.
        UpdateViewActions();
        ApplyCategoryView();
    });
    UpdateViewActions();
    // No plan is focused yet and no signal has come, so the initial state is set by hand.
    cost->setEnabled(false);
    // On the groups tab the delete takes the focused group or membership.
    auto groupDel = [this, del] {
        // The groups tree also changes its current row while the plans tab is shown, for example
        // during Rebuild. This test keeps such a change from overwriting the delete state that
        // belongs to the plans tab.
        if (FTabs->currentIndex() != 1)
            return;
        QTreeWidgetItem *i = FGroups->Tree()->currentItem();
        // A row with a plan id in the second role is a plan's membership in a group and needs the
        // right on tariff_plans. A group row has no plan id there and needs the right on
        // tariff_plan_groups.
        const bool member = i && i->data(0, Qt::UserRole + 2).toLongLong() > 0;
        del->setEnabled(i && TbvxPermissions::Allow(member ? QStringLiteral("tariff_plans") : QStringLiteral("tariff_plan_groups"),
                                                    avDelete, QString(), true));
    };
    connect(FGroups->Tree(), &QTreeWidget::currentItemChanged, del, groupDel);
    // Switching tabs leaves the current row of both trees alone, so currentItemChanged does not
    // fire and the delete state has to be worked out again here.
    connect(FTabs, &QTabWidget::currentChanged, del, [this, del, groupDel](int I) {
        if (I == 1)
            groupDel();
        else
            del->setEnabled(CurrentPlanId() > 0
                            && TbvxPermissions::Allow(QStringLiteral("tariff_plans"), avDelete, QString(), true));
    });
    connect(FTree, &QTreeWidget::currentItemChanged, del, [this, del, linked] {
        const bool plan = CurrentPlanId() > 0;
        del->setEnabled(plan && TbvxPermissions::Allow(QStringLiteral("tariff_plans"), avDelete, QString(), true));
        linked->setEnabled(plan);
    });
}

TframeTariffPlans::~TframeTariffPlans()
{
    if (FInitialized)
        SaveSettings();
}

void TframeTariffPlans::DoInit()
{
    TswDataFrame::DoInit();
    // Clearing and filling the combo would emit currentIndexChanged and run Rebuild before the
    // scheme and the saved view are in place. DoLoadData does the first build.
    const QSignalBlocker block(FClass);
    FClass->clear();
    // Class ids are character codes: id 84 is stored as the item data "T". Rebuild and NewPlan
    // pass on this one-letter text.
    if (TbuDBConnection *db = CurrentDBConnection())
        for (const TTariffChoice &c : TTariffTableRoutines::ServiceClasses(db))
            FClass->addItem(c.Name, QString(QChar(char16_t(c.Id))));
    // A class handed over by a chooser is fixed.
    const int given = ServiceClass.isNull() ? -1 : FClass->findData(QString(ServiceClass));
    const int t = FClass->findData(QStringLiteral("T"));
    // Three choices in order: the class handed over, then "T", then the first entry. findData
    // gives -1 for a missing value, so with given at -1 and "T" found at 2 the index becomes 2.
    FClass->setCurrentIndex(given >= 0 ? given : t >= 0 ? t : 0);
    FClass->setEnabled(ServiceClass.isNull());
    FillZoneGroups();
    LoadTreeColumns(objectName(), FTree);
    LoadTreeColumns(objectName(), FGroups->Tree());
    // Blocked so that restoring the check does not start a Rebuild in the middle of the
    // initialisation.
    const QSignalBlocker active(FActiveOnly);
    FActiveOnly->setChecked(GlobalReadInteger(objectName(), QStringLiteral("view_active"), 0) != 0);
    // A saved width of 0 or less is ignored. The splitter may still be narrow before it is laid
    // out, so the total is at least 100 more than the pane: with a width of 194 and a splitter of
    // 150 the sizes become 100 and 194, and the tabs keep some room.
    if (const int width = GlobalReadInteger(objectName(), QStringLiteral("plans_split"), kLinkedWidth); width > 0) {
        const int total = std::max(FSplit->width(), width + 100);
        FSplit->setSizes({total - width, width});
    }
    {
        const QSignalBlocker cats(FByCategories);
        FByCategories->setChecked(GlobalReadBoolean(objectName(), QStringLiteral("acByPlanCategories"), true));
    }
    // Both tabs start in the saved view.
    FViewMode[0] = FViewMode[1] = FByCategories->isChecked();
    FGroups->SetView(FShowCommon->isChecked(), FViewMode[1]);
    UpdateViewActions();
    // Set last. Until then ApplyCategoryView does not rebuild, and the destructor does not write
    // half-restored settings over the saved ones.
    FInitialized = true;
}

bool TframeTariffPlans::ByCategories(int ATab) const
{
    // An index outside the two tabs, such as -1 for no tab, gives false and never reaches the
    // array.
    return ATab >= 0 && ATab < 2 && FViewMode[ATab];
}

// The category check is the view of the shown tab; a change rebuilds what it shows.
void TframeTariffPlans::ApplyCategoryView()
{
    const int tab = FTabs->currentIndex();
    // FViewMode keeps what each tab was last built with. Clearing the check on the plans tab
    // changes entry 0 and rebuilds at once; entry 1 follows when the groups tab is shown and the
    // two are found to differ. Equal values stop here, so a plain tab switch costs no queries.
    if (tab < 0 || tab > 1 || FViewMode[tab] == FByCategories->isChecked())
        return;
    FViewMode[tab] = FByCategories->isChecked();
    if (FInitialized)
        Rebuild();
}

void TframeTariffPlans::UpdateViewActions()
{
    const bool groups = FTabs->currentIndex() == 1;
    // The two actions are merely greyed on the plans tab. Their check state stays, and Rebuild
    // goes on reading it.
    FShowAll->setEnabled(groups);
    FShowCommon->setEnabled(groups);
}

// Written at Done and, for a frame never done, when it goes; a scheme handed over by a chooser
// is not the user's and leaves the saved one alone.
void TframeTariffPlans::SaveSettings()
{
    // Cleared first, which makes the save happen once: after DoDone the destructor finds the flag
    // down and skips it. A new DoInit raises it again.
    FInitialized = false;
    SaveTreeColumns(objectName(), FTree);
    SaveTreeColumns(objectName(), FGroups->Tree());
    if (TGlobalConfig *c = GlobalConfig()) {
        c->WriteInteger(objectName(), QStringLiteral("view_active"), FActiveOnly->isChecked() ? 1 : 0);
        c->WriteBoolean(objectName(), QStringLiteral("acByPlanCategories"), FByCategories->isChecked());
        // A pane dragged shut has size 0. That is not written, so the pane comes back with its
        // last real width.
        if (FSplit->sizes().size() == 2 && FSplit->sizes().at(1) > 0)
            c->WriteInteger(objectName(), QStringLiteral("plans_split"), FSplit->sizes().at(1));
        if (FRememberScheme)
            c->WriteInteger(objectName(), QStringLiteral("cbZoneGroup"), int(std::max<qint64>(0, ZoneGroupID)));
    }
}

void TframeTariffPlans::FillZoneGroups()
{
    // The clear and the inserts would emit index changes, and their handler would overwrite
    // ZoneGroupID before it is read below.
    const QSignalBlocker block(FZoneGroup);
    FZoneGroup->clear();
    FZoneGroup->addItem(QStringLiteral(" ( все )"), qint64(0));
    if (TbuDBConnection *db = CurrentDBConnection()) {
        QList<TIdName> schemes = TPlanGroupRoutines::ZoneGroups(db);
        std::sort(schemes.begin(), schemes.end(), [](const TIdName &A, const TIdName &B) {
            return QString::localeAwareCompare(A.Name, B.Name) < 0;
        });
        for (const TIdName &z : schemes)
            FZoneGroup->addItem(z.Name, z.Id);
    }
    // A scheme handed over is fixed; without one the scheme used last is taken. What was handed
    // over is taken at the first Init, so a later one keeps the same rule.
    if (!FSchemeTaken) {
        // This has to be settled before the end of the method, where ZoneGroupID is overwritten
        // with the combo's value and the value handed over is gone.
        FSchemeTaken = true;
        // The value handed over selects one of three cases. Above 0 fixes the scheme and locks the
        // combo, 0 starts with all schemes and saves nothing, and below 0 restores the saved
        // scheme and writes it back later.
        FSchemeFixed = ZoneGroupID > 0;
        FRememberScheme = ZoneGroupID < 0;
    }
    FZoneGroup->setEnabled(!FSchemeFixed);
    if (FRememberScheme)
        ZoneGroupID = std::max(0, GlobalReadInteger(objectName(), QStringLiteral("cbZoneGroup"), 0));
    // A scheme that is no longer in the list falls back to the first entry, all schemes.
    // ZoneGroupID is then read back from the combo, so that the field used for filtering and the
    // visible choice agree.
    const int at = FZoneGroup->findData(ZoneGroupID);
    FZoneGroup->setCurrentIndex(at >= 0 ? at : 0);
    ZoneGroupID = FZoneGroup->currentData().toLongLong();
}

void TframeTariffPlans::DoDone()
{
    if (FInitialized)
        SaveSettings();
    TswDataFrame::DoDone();
}

void TframeTariffPlans::RebuildLinked()
{
    // Cleared before the tests below, so a category row or an empty tree leaves no groups of the
    // plan focused before.
    FLinked->clear();
    const qint64 plan = CurrentPlanId();
    if (plan <= 0)
        return;
    // Every group of the plan, also one the groups tab filters out (going there shows it).
    QList<QTreeWidgetItem *> found;
    TbuDBConnection *db = CurrentDBConnection();
    if (!db)
        return;
    for (const TTariffChoice &g : TTariffTableRoutines::PlanGroups(db, plan)) {
        auto *li = new QTreeWidgetItem({g.Name});
        li->setData(0, kIdRole, g.Id);
        li->setBackground(0, QColor(238, 255, 238));
        found << li;
    }
    // The items have no parent while they are sorted; addTopLevelItems then hands them over in one
    // go and the tree owns them.
    std::sort(found.begin(), found.end(), [](QTreeWidgetItem *A, QTreeWidgetItem *B) {
        return QString::localeAwareCompare(A->text(0), B->text(0)) < 0;
    });
    FLinked->addTopLevelItems(found);
}

// Opens the groups tab on the group focused in the side list. The result is false when no group is
// focused there or the group cannot be shown even with all plans in view.
bool TframeTariffPlans::GoToGroup()
{
    QTreeWidgetItem *i = FLinked->currentItem();
    if (!i)
        return false;
    // The id is copied out now because Rebuild below refills FLinked, which deletes the item that
    // i points to.
    const qint64 group = i->data(0, kIdRole).toLongLong();
    FTabs->setCurrentIndex(1);
    // A group hidden by "Общие планы" is found after switching to "Все планы".
    if (!FGroups->Shown(group) && FShowCommon->isChecked()) {
        // setChecked does not emit triggered, the signal that the rebuild is connected to, so
        // Rebuild is called by hand on the next line.
        FShowAll->setChecked(true);
        Rebuild();
    }
    if (!FGroups->FocusGroup(group))
        return false;
    FGroups->Tree()->setFocus();
    FGroups->Tree()->currentItem()->setExpanded(true);
    return true;
}

void TframeTariffPlans::DoLoadData()
{
    TswDataFrame::DoLoadData();
    // The rows must exist before PositionOnChoice can look for the plan or group handed over.
    Rebuild();
    PositionOnChoice();
}

void TframeTariffPlans::SetOnlyPlanGroupsForChoice()
{
    // Rebuild reads this flag to narrow the groups tab as it does for a chooser, and
    // PositionOnChoice reads it to stay on that tab. It therefore takes effect with the next load.
    FOnlyGroups = true;
    FTabs->setTabVisible(0, false);
    FTabs->setCurrentIndex(1);
    // What works on the plans tab alone has nothing to work on; the remark is a plan's.
    for (const char *name : {"acNewPlan", "acEditPlan", "acCopyPlan", "acChangeCost", "acExportTT"})
        if (auto *a = findChild<QAction *>(QString::fromLatin1(name)))
            a->setVisible(false);
    FRemark->hide();
}

// The group (and plan) handed over: a group row unless its services choose one plan, then the
// membership of that plan.
void TframeTariffPlans::PositionOnChoice()
{
    // Choosing a plan needs the plans tab alone, so the groups tab is hidden and a group handed
    // over is not looked at.
    if (SelectMode == smPlan) {
        FTabs->setTabVisible(1, false);
        FTabs->setCurrentIndex(0);
        if (TariffPlanID > 0)
            FocusPlan(TariffPlanID);
        return;
    }
    if (SelectMode == smGroup || FOnlyGroups)
        FTabs->setCurrentIndex(1);
    // With neither id the frame stays on the tab chosen above, with the focus that Rebuild has
    // set.
    if (TariffGroupID <= 0 && TariffPlanID <= 0)
        return;
    FTabs->setCurrentIndex(1);
    // The condition below also does the work. For a group whose services choose one plan, the last
    // FocusGroup call tries the membership; when there is no plan or the membership is not found,
    // the group row itself gets the focus.
    const bool subtable = FGroups->IsSubtable(TariffGroupID);
    if (!subtable || TariffPlanID <= 0 || !FGroups->FocusGroup(TariffGroupID, TariffPlanID))
        FGroups->FocusGroup(TariffGroupID);
}

qint64 TframeTariffPlans::GetTariffGroupID() const
{
    // A group counts as chosen while the groups tab is shown; on the plans tab the answer is 0
    // whatever that tree has focused.
    return FTabs->currentIndex() == 1 ? FGroups->CurrentGroupId() : 0;
}

qint64 TframeTariffPlans::GetTariffPlanID() const
{
    // On the plans tab the choice is the focused plan. On the groups tab a plan is part of the
    // choice just for groups that IsSubtable accepts; other groups give 0, and the caller gets the
    // group id alone.
    if (FTabs->currentIndex() != 1)
        return CurrentPlanId();
    const qint64 group = FGroups->CurrentGroupId();
    if (group <= 0 || !FGroups->IsSubtable(group))
        return 0;
    if (const qint64 plan = FGroups->CurrentPlanId(); plan > 0)
        return plan;
    // On the group row itself the plan of its first child is taken, so choosing the group without
    // opening it still yields a plan. A group without children gives 0.
    QTreeWidgetItem *i = FGroups->Tree()->currentItem();
    return i && i->childCount() ? i->child(0)->data(0, Qt::UserRole + 2).toLongLong() : 0;
}

QChar TframeTariffPlans::GetServiceClass() const
{
    const QString c = FClass->currentData().toString();
    // A null character means that no class is chosen; at(0) on an empty text would read out of
    // range.
    return c.isEmpty() ? QChar() : c.at(0);
}

qint64 TframeTariffPlans::CurrentPlanId() const
{
    QTreeWidgetItem *i = FTree->currentItem();
    // 0 covers both no focus and a category row, which has no id. Callers test for a value above 0
    // and need not tell the two apart.
    return i ? i->data(0, kIdRole).toLongLong() : 0;
}

bool TframeTariffPlans::FocusPlan(qint64 APlanId)
{
    // Walks the whole tree, including closed branches. Setting the current item also refreshes the
    // remark, the side list and the buttons through their signals. False means that the plan is
    // not in the tree, for example because a filter hides it.
    for (QTreeWidgetItemIterator it(FTree); *it; ++it)
        if ((*it)->data(0, kIdRole).toLongLong() == APlanId) {
            FTree->setCurrentItem(*it);
            return true;
        }
    return false;
}

// Reads the plans of the chosen class again and refills both tabs under the current filters. The
// focus is carried over by id, because clear deletes the items; a plan that is no longer shown
// gives way to the first plan in the tree.
void TframeTariffPlans::Rebuild()
{
    const qint64 focused = CurrentPlanId();
    FTree->clear();
    TbuDBConnection *db = CurrentDBConnection();
    if (!db || FClass->currentIndex() < 0)
        return;
    // The groups frame gets its filter and view before its own Rebuild, so that it builds once
    // with the right settings. The second argument tells it that the frame serves a choice.
    FGroups->SetFilter(ZoneGroupID, SelectMode != smNone || FOnlyGroups, ServiceGroupID);
    FGroups->SetView(FShowCommon->isChecked(), FViewMode[1]);
    FGroups->Rebuild(FClass->currentData().toString());
    FPlans = TTariffTableRoutines::Plans(db, FClass->currentData().toString());
    const QDate today = QDate::currentDate();
    // Both maps lead from an id to the item made in this build. They let a category or a parent be
    // created when first needed and found again afterwards.
    QHash<qint64, QTreeWidgetItem *> categories, plans;
    QHash<qint64, TTariffPlanItem> byId;
    for (const TTariffPlanItem &p : FPlans)
        byId.insert(p.Id, p);
    // A plan is shown when it passes and so do its parents (a child of a hidden plan is hidden).
    std::function<bool(qint64, int)> shown = [&](qint64 Id, int Depth) {
        const auto it = byId.constFind(Id);
        // A parent missing from the list hides the plan. The depth limit ends a loop of plans that
        // name each other as parents: they come out as not shown. The function node below has no
        // limit of its own and relies on being called just for plans that passed here.
        if (it == byId.cend() || Depth > 64)
            return false;
        if (FActiveOnly->isChecked() && !Current(*it, today))
            return false;
        if (ZoneGroupID > 0 && it->ZoneGroupId != ZoneGroupID)
            return false;
        // The common-plans switch is tested for each ancestor too, so a common plan under a parent
        // that is not common stays out while the switch is on.
        if (FShowCommon->isChecked() && !it->Common)
            return false;
        return it->ParentId == 0 || shown(it->ParentId, Depth + 1);
    };
    std::function<QTreeWidgetItem *(const TTariffPlanItem &)> node = [&](const TTariffPlanItem &P) -> QTreeWidgetItem * {
        // A plan may have been created already as the parent of an earlier one. Parents are made
        // first by recursion, so the order of FPlans does not matter for the nesting.
        if (QTreeWidgetItem *done = plans.value(P.Id))
            return done;
        QTreeWidgetItem *parent = nullptr;
        if (P.ParentId != 0 && byId.contains(P.ParentId))
            parent = node(byId.value(P.ParentId));
        else if (FViewMode[0]) {
            parent = categories.value(P.CategoryId);
            if (!parent) {
                parent = new QTreeWidgetItem(FTree, {P.Category});
                // Spanning takes effect only for an item that is already in a tree, which is why
                // the category is created with FTree as its parent.
                parent->setFirstColumnSpanned(true);
                for (int c = 0; c < FTree->columnCount(); ++c)
                    parent->setBackground(c, kCategoryBand);
                categories.insert(P.CategoryId, parent);
            }
        }
        const QStringList texts{P.Name, P.ZoneGroup, P.Currency, Period(P.Begin, P.End)};
        auto *item = parent ? new QTreeWidgetItem(parent, texts) : new QTreeWidgetItem(FTree, texts);
        item->setData(0, kIdRole, P.Id);
        // Plans that are inactive or outside their period are greyed. They get here only while the
        // active-only check is off.
        if (!Current(P, today))
            for (int c = 0; c < FTree->columnCount(); ++c)
                item->setForeground(c, QColor(Qt::gray));
        if (P.Common) {
            QFont f = item->font(0);
            f.setBold(true);
            item->setFont(0, f);
        }
        plans.insert(P.Id, item);
        return item;
    };
    for (const TTariffPlanItem &p : FPlans)
        if (shown(p.Id, 0))
            node(p);
    FTree->expandAll();
    // Category rows have id 0 and are passed over, so the fallback lands on a real plan and the
    // actions that need one are usable at once.
    if (focused == 0 || !FocusPlan(focused)) {
        for (QTreeWidgetItemIterator it(FTree); *it; ++it)
            if ((*it)->data(0, kIdRole).toLongLong() > 0) {
                FTree->setCurrentItem(*it);
                break;
            }
    }
    // Called directly as well as through the focus signal, so that the side list is right, and
    // empty if need be, when no plan got the focus.
    RebuildLinked();
}

QString TframeTariffPlans::TablesCaption(const TTariffPlanItem &APlan)
{
    return QStringLiteral("Таблицы тарификации: ") + APlan.Name + QStringLiteral(" [") + APlan.ZoneGroup
           + QStringLiteral("]");
}

void TframeTariffPlans::ShowTariffTables()
{
    // Category rows give 0, so a double click on one opens nothing.
    const qint64 id = CurrentPlanId();
    if (id <= 0)
        return;
    TTariffPlanItem plan;
    for (const TTariffPlanItem &p : FPlans)
        if (p.Id == id)
            plan = p;
    QDialog window(this);
    window.setWindowTitle(TablesCaption(plan));
    auto *v = new QVBoxLayout(&window);
    // The frame is a child of the dialog on the stack and is deleted with it when this method
    // returns. Done has to be called before that; leaving it out would skip the re-billing check
    // and the commit or rollback that follows it.
    auto *frame = new TframeTariffTables(&window, id);
    v->addWidget(frame);
    window.resize(1000, 520);
    window.exec();
    // Changed rows start the re-billing check of the plan.
    frame->Done();
}

QList<qint64> TframeTariffPlans::SelectedPlanIds() const
{
    // The ids come in tree order, which puts a parent before its children. DeletePlans depends on
    // that to skip children that went with their parent. Selected category rows are left out.
    QList<qint64> ids;
    for (QTreeWidgetItemIterator it(FTree); *it; ++it)
        if ((*it)->isSelected() && (*it)->data(0, kIdRole).toLongLong() > 0)
            ids << (*it)->data(0, kIdRole).toLongLong();
    // With nothing selected the focused plan stands in, so the actions also work for a plan that
    // got the focus from the keyboard or from code.
    if (ids.isEmpty() && CurrentPlanId() > 0)
        ids << CurrentPlanId();
    return ids;
}

// Deletes the selected plans one after the other. Each may need two more confirmations, one for
// its child plans and one for services linked to it, and the two refusals differ: the first ends
// the run, the second skips that plan and counts it as kept.
void TframeTariffPlans::DeletePlans()
{
    TbuDBConnection *db = CurrentDBConnection();
    const QList<qint64> ids = SelectedPlanIds();
    if (!db || ids.isEmpty())
        return;
    // A Question callback, when set, answers in place of the message box, so the method can run
    // without a dialog. The box has No as its default button, so a careless Enter deletes nothing.
    const auto Ask = [this](const QString &Text) {
        return Question ? Question(Text)
                        : QMessageBox::question(this, QStringLiteral("Удаление"), Text,
                                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No);
    };
    // Serves for the names and also as the list of plans still there: deleted subtrees are taken
    // out of it during the loop.
    QHash<qint64, TTariffPlanItem> byId;
    for (const TTariffPlanItem &p : FPlans)
        byId.insert(p.Id, p);
    const QString ask = ids.size() == 1
                            ? QStringLiteral("Удалить тарифный план \"%1\"?").arg(byId.value(ids.first()).Name)
                            : QStringLiteral("Удалить выбранные тарифные планы (выбрано%1)?").arg(ids.size());
    if (Ask(ask) != QMessageBox::Yes)
        return;
    // The focus afterwards: the nearest plan that stays.
    qint64 nearest = 0;
    {
        QList<qint64> order;
        for (QTreeWidgetItemIterator it(FTree); *it; ++it)
            if (const qint64 id = (*it)->data(0, kIdRole).toLongLong(); id > 0)
                order << id;
        const int at = order.indexOf(CurrentPlanId());
        // Looks outwards from the focused row, below before above, and skips plans picked for
        // deletion. With the order A, B, C, D, focus on C and C and D selected, distance 1 finds
        // D, which is picked, and then B, so B gets the focus.
        for (int d = 1; at >= 0 && d < order.size() && nearest == 0; ++d)
            for (int i : {at + d, at - d})
                if (i >= 0 && i < order.size() && !ids.contains(order[i]) && nearest == 0)
                    nearest = order[i];
    }
    int deleted = 0, kept = 0;
    QString error;
    // Qt keeps override cursors on a stack. The questions inside the loop take the wait cursor off
    // and put it back, so each way through the loop must leave exactly one for the restore after
    // it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (qint64 id : ids) {
        if (!byId.contains(id))
            continue; // went with its parent
        const TTariffPlanItem plan = byId.value(id);
        // Looks in FPlans and not in the tree, so children hidden by a filter are found too and
        // the user is warned about them.
        const bool children = std::any_of(FPlans.cbegin(), FPlans.cend(), [id](const TTariffPlanItem &P) { return P.ParentId == id; });
        if (children) {
            QApplication::restoreOverrideCursor();
            const int answer = Ask(QStringLiteral("Данный тарифный план \"%1\" имеет дочерние. Они будут удалены вместе с "
                                                       "родительским.\nПродолжить удаление?")
                                            .arg(plan.Name));
            QApplication::setOverrideCursor(Qt::WaitCursor);
            // No or Cancel stops the run here. Plans deleted in earlier rounds are not brought
            // back, and the final message still counts them.
            if (answer != QMessageBox::Yes)
                break;
        }
        try {
            // A failed look-up stops the action: nothing is deleted unseen.
            const QList<TLinkedService> linked =
                TPlanLinkRoutines::LinkedServices(db, QStringLiteral("TARIFF_PLANS"), 0, id, true);
            if (!linked.isEmpty()) {
                QApplication::restoreOverrideCursor();
                const bool ok = ConfirmPlanDelete(this, QStringLiteral("Этот тарифный план связан с услугами. Продолжить удаление?"),
                                                  linked);
                QApplication::setOverrideCursor(Qt::WaitCursor);
                if (!ok) {
                    // Refusing a plan with linked services affects that plan alone; the loop goes
                    // on with the next.
                    ++kept;
                    continue;
                }
            }
            // The subtree has to be read while it still exists. Its ids then leave byId, and a
            // selected child is skipped instead of being deleted a second time.
            const QList<qint64> gone = TPlanLinkRoutines::PlanSubtree(db, id);
            // The last argument is true when linked services were found; by then the user has
            // agreed to the deletion in spite of them.
            TPlanLinkRoutines::DeleteTariffPlan(db, id, !linked.isEmpty());
            for (qint64 g : gone)
                byId.remove(g);
            ++deleted;
        } catch (const std::exception &e) {
            // The first failure ends the loop, and its message is shown instead of the counts.
            error = ErrorText(e);
            break;
        }
    }
    QApplication::restoreOverrideCursor();
    Rebuild();
    if (nearest > 0)
        FocusPlan(nearest);
    // Reported last because Rebuild and FocusPlan move the focus, and the focus handler writes the
    // plan's remark into the same label.
    Report(!error.isEmpty() ? error
           : kept > 0       ? QStringLiteral("Удалено тарифных планов: %1, оставлено: %2").arg(deleted).arg(kept)
                            : QStringLiteral("Удалено тарифных планов: %1").arg(deleted));
}

// Works on the focused row of the groups tree, not on a selection. With a plan id on the row the
// plan merely leaves the group; without one the whole group is deleted.
void TframeTariffPlans::DeleteInGroups()
{
    TbuDBConnection *db = CurrentDBConnection();
    QTreeWidgetItem *item = FGroups->Tree()->currentItem();
    if (!db || !item)
        return;
    // The groups frame keeps the group in its first role and, on a membership, the plan in the next.
    const qint64 group = item->data(0, Qt::UserRole + 1).toLongLong();
    const qint64 plan = item->data(0, Qt::UserRole + 2).toLongLong();
    if (group <= 0)
        return;
    const auto Ask = [this](const QString &Text) {
        return Question ? Question(Text)
                        : QMessageBox::question(this, QStringLiteral("Удаление"), Text,
                                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No);
    };
    const QString name = item->text(0);
    if (Ask(plan > 0 ? QStringLiteral("Удалить тарифный план из группы '%1' ?").arg(name)
                     : QStringLiteral("Удалить группу тарифных планов '%1' ?").arg(name))
        != QMessageBox::Yes)
        return;
    try {
        // A failed look-up stops the action: nothing is deleted unseen.
        const QList<TLinkedService> linked =
            TPlanLinkRoutines::LinkedServices(db, QStringLiteral("TARIFF_PLANS"), group, plan, false);
        if (!linked.isEmpty()
            && !ConfirmPlanDelete(this,
                                  plan > 0 ? QStringLiteral("Этот тарифный план связан с услугами. Продолжить удаление?")
                                           : QStringLiteral("Эта группа тарифных планов связана с услугами. Продолжить удаление?"),
                                  linked))
            return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // A local guard takes the wait cursor off when the block is left, also by an exception and
        // then before the catch part runs. It comes after the confirmation, so that dialog has the
        // normal cursor.
        struct TCursor
        {
            ~TCursor() { QApplication::restoreOverrideCursor(); }
        } cursor;
        if (plan > 0)
            TPlanLinkRoutines::DeleteTariffPlanMembership(db, group, plan, !linked.isEmpty());
        else
            TPlanLinkRoutines::DeleteTariffPlanGroup(db, group, !linked.isEmpty());
    } catch (const std::exception &e) {
        Report(ErrorText(e));
        // The tree is read again after a failure too, since it may no longer match the database.
        FGroups->Rebuild();
        return;
    }
    FGroups->Rebuild();
    // After a membership is removed its group is still there and keeps the focus. A deleted group
    // leaves nothing to go back to.
    if (plan > 0)
        FGroups->FocusGroup(group);
    Report(plan > 0 ? QStringLiteral("Тарифный план удалён из группы") : QStringLiteral("Группа тарифных планов удалена"));
}

// Opens a window that does not block the frame and deletes itself when closed, so the returned
// pointer is good only until then. It is null when no plan is focused.
QDialog *TframeTariffPlans::ShowLinkedServicesInfo()
{
    const qint64 id = CurrentPlanId();
    if (id <= 0)
        return nullptr;
    QString name;
    for (const TTariffPlanItem &p : FPlans)
        if (p.Id == id)
            name = p.Name;
    // The callback holds a copy of the plan id and asks for the connection when it runs, so moving
    // the focus in the tree does not change what the open window lists.
    auto *window = new TfrmLinkedServices(
        this, QStringLiteral("Услуги, привязанные к плану: ") + name, [id](const QDate &From, const QDate &To, bool Active) {
            return TPlanLinkRoutines::LinkedServices(CurrentDBConnection(), QStringLiteral("TARIFF_PLANS"), 0, id, false,
                                                     From, To, Active);
        });
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setModal(false);
    window->show();
    return window;
}

void TframeTariffPlans::Report(const QString &AText)
{
    // Kept apart from the label, whose text is replaced as soon as another plan gets the focus.
    FLastMessage = AText;
    FRemark->setText(AText);
}

void TframeTariffPlans::NewPlan(const TDialogHook &AOnCard)
{
    TbuDBConnection *db = CurrentDBConnection();
    if (!db)
        return;
    TTariffPlanData plan;
    // The class comes from the combo, so the new plan belongs to the list the user is looking at.
    plan.ServiceClass = FClass->currentData().toString();
    plan.ServiceClassName = FClass->currentText();
    plan.Begin = QDate::currentDate();
    // A plan made with a plan focused becomes its child, in its scheme and currency.
    if (const qint64 parent = CurrentPlanId(); parent > 0) {
        // The parent is loaded from the database because the parent's data is needed in full, and
        // the list entries may be older than the last change.
        const TTariffPlanData p = TTariffPlanOps::LoadPlan(db, parent);
        plan.ParentId = p.Id;
        plan.ParentName = p.Name;
        plan.Currency = p.Currency;
        plan.ZoneGroupId = p.ZoneGroupId;
        plan.CategoryId = p.CategoryId;
    }
    TfrmTariffPlan card(this, tpomDefault, plan);
    if (AOnCard)
        AOnCard(&card);
    if (card.exec() == QDialog::Accepted) {
        // The new plan has an item only after the rebuild. If a filter hides it, FocusPlan finds
        // nothing and the focus stays where Rebuild put it.
        Rebuild();
        FocusPlan(card.SavedPlanId());
    }
}

void TframeTariffPlans::EditPlan(const TDialogHook &AOnCard)
{
    TbuDBConnection *db = CurrentDBConnection();
    const qint64 id = CurrentPlanId();
    if (!db || id <= 0)
        return;
    // The card gets the plan as the database has it now, not the entry read when the tree was
    // built.
    TfrmTariffPlan card(this, tpomDefault, TTariffPlanOps::LoadPlan(db, id));
    if (AOnCard)
        AOnCard(&card);
    card.exec();
    // The tree follows the database whatever the card ended with.
    Rebuild();
    FocusPlan(id);
}

// Copies the selected plans in one of two ways. A single plan whose properties are all to be
// edited goes through the plan card first, and the copy then fills the plan that the card wrote;
// otherwise each source is copied directly with the chosen options, and a failure of one does not
// stop the rest.
void TframeTariffPlans::CopyPlans(const TDialogHook &AOnOptions, const TDialogHook &AOnCard)
{
    TbuDBConnection *db = CurrentDBConnection();
    const QList<qint64> sources = SelectedPlanIds();
    if (!db || sources.isEmpty())
        return;
    // The first source supplies the proposed currency and parent for all. A free name is worked
    // out for a single copy and left empty for several, since one name cannot serve them all.
    const TTariffPlanData first = TTariffPlanOps::LoadPlan(db, sources.first());
    const bool multi = sources.size() > 1;
    TfrmCopyTariffPlanOptions options(this, multi, first.Currency,
                                      multi ? QString() : TTariffPlanOps::FreeCopyName(db, first.Name), first.ParentId);
    if (AOnOptions)
        AOnOptions(&options);
    if (options.exec() != QDialog::Accepted)
        return;
    const TCopyPlanOptions base = options.Options();
    // Returns whether the child plans are to be copied. A plan without children raises no question
    // and leaves Stop alone, so callers must set Stop to false beforehand.
    auto children = [&](const TTariffPlanData &P, bool &Stop) {
        if (!TTariffPlanOps::HasChildren(db, P.Id))
            return false;
        const QString q = QStringLiteral("Копировать дочерние планы для плана %1?").arg(P.Name);
        const int a = Question ? Question(q)
                               : QMessageBox::question(this, QStringLiteral("Вопрос"), q,
                                                       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        // Cancel differs from No: No copies the plan without its children, Cancel abandons the
        // action.
        Stop = a == QMessageBox::Cancel;
        return a == QMessageBox::Yes;
    };
    QStringList errors;
    // Where the focus goes at the end: the chosen parent by default, the new plan after a single
    // copy that succeeded. With 0 it stays where Rebuild puts it.
    qint64 focus = base.ParentId;
    if (!multi && options.EditAllProperties()) {
        TTariffPlanData plan = first;
        // The name, currency and parent come from the options; the other properties reach the card
        // as the source has them. Id 0 separates the copy from its source.
        plan.Id = 0;
        plan.Name = base.Name;
        plan.Currency = base.Currency;
        plan.ParentId = base.ParentId;
        plan.ParentName = base.ParentId > 0 ? TTariffPlanOps::LoadPlan(db, base.ParentId).Name : QString();
        // The card writes the plan without committing; the rows follow in the same unit.
        TfrmTariffPlan card(this, tpomCopy, plan, true);
        card.NoCurrencyCheckBox()->setChecked(base.NoCurrencyCheck);
        if (AOnCard)
            AOnCard(&card);
        if (card.exec() != QDialog::Accepted) {
            card.close();
            // A refused card may or may not have left a transaction open, so the rollback is made
            // only when there is one.
            if (db->InTransaction() || db->InWriteTransaction())
                db->Rollback();
            return;
        }
        bool stop = false;
        TCopyPlanOptions o = base;
        o.WithChildren = children(first, stop);
        if (stop) {
            // Cancelling at this point also takes back the plan that the card has just written, as
            // it is not committed yet.
            db->Rollback();
            return;
        }
        // The user may have changed the proposed values in the card, so what was saved there
        // replaces the values from the options. TargetId names the plan that the rows are copied
        // into.
        const TTariffPlanData saved = card.Plan();
        o.TargetId = saved.Id;
        o.Currency = saved.Currency;
        o.Name = saved.Name;
        o.ParentId = saved.ParentId;
        o.ZoneGroupId = saved.ZoneGroupId;
        o.Multiplier = card.MultiplierEdit()->text();
        o.Add = card.AddEdit()->text();
        o.Precision = card.PrecisionEdit()->value();
        o.NoCurrencyCheck = card.NoCurrencyCheckBox()->isChecked();
        try {
            TTariffPlanOps::CopyPlan(db, first.Id, o, false);
            focus = saved.Id;
        } catch (const std::exception &e) {
            errors << first.Name + QStringLiteral(": ") + ErrorText(e);
        }
    } else {
        for (qint64 id : sources) {
            const TTariffPlanData src = TTariffPlanOps::LoadPlan(db, id);
            bool stop = false;
            // A fresh copy of the options for each source, because the answer about child plans
            // belongs to that source alone.
            TCopyPlanOptions o = base;
            o.WithChildren = children(src, stop);
            // Cancel ends the loop before this source is copied; copies finished earlier are kept.
            if (stop)
                break;
            try {
                const qint64 made = TTariffPlanOps::CopyPlan(db, id, o, false);
                if (!multi)
                    focus = made;
            } catch (const std::exception &e) {
                // The failure is noted under the plan's name and the loop goes on, so the final
                // message can name all the plans that were not copied.
                errors << src.Name + QStringLiteral(": ") + ErrorText(e);
            }
        }
    }
    Rebuild();
    if (focus > 0)
        FocusPlan(focus);
    Report(errors.isEmpty() ? QString() : QStringLiteral("Не скопированы: ") + errors.join(QStringLiteral("; ")));
}

QWidget *TframeTariffPlans::ShowExport()
{
    const QList<qint64> plans = SelectedPlanIds();
    if (plans.isEmpty())
        return nullptr;
    // Created without a parent, so it is a window of its own that does not close with this frame.
    // It deletes itself when closed, which limits the life of the returned pointer.
    auto *w = new TframeExportTT(nullptr, plans);
    w->setAttribute(Qt::WA_DeleteOnClose, true);
    w->show();
    return w;
}

bool TframeTariffPlans::CanChangeCost() const
{
    // All conditions must hold, and the local ones come first, so the feature and the rights are
    // not asked for when no plan is focused or the groups tab is shown.
    return FTabs->currentIndex() == 0 && CurrentPlanId() > 0
        && TbvxFeatures::IsFeatureEnabled(QStringLiteral("CHANGE_COST_TP"))
        // The server checks the rights again when the change runs.
        && TbvxPermissions::Allow(QStringLiteral("tariff_plans"), avEdit, QString(), true)
        && TbvxPermissions::Allow(QStringLiteral("tariff_tables"), avNew, QString(), true)
        && TbvxPermissions::Allow(QStringLiteral("tariff_tables"), avEdit, QString(), true)
        && TbvxPermissions::Allow(QStringLiteral("change_cost_tp"), avNew, QString(), true);
}

void TframeTariffPlans::ChangeCost(const TDialogHook &AOnOptions)
{
    TbuDBConnection *db = CurrentDBConnection();
    const QList<qint64> plans = SelectedPlanIds();
    // Asked again here, since the method can be called without going through the button that the
    // same test enables.
    if (!db || plans.isEmpty() || !CanChangeCost())
        return;
    // The zones to choose from are those of the plans' one scheme.
    QSet<qint64> schemes;
    for (qint64 id : plans)
        schemes.insert(TTariffPlanOps::LoadPlan(db, id).ZoneGroupId);
    // The list of plans is not empty, so a size other than 1 means mixed schemes: 3, 3, 3
    // collapses to one entry and passes, 3 and 5 leave two and are refused. The options dialog can
    // then take the single entry.
    if (schemes.size() != 1) {
        Report(QStringLiteral("Выберите планы одной схемы тарифных зон"));
        return;
    }
    TfrmChangeTariffPlansCostOptions options(this, *schemes.cbegin());
    if (AOnOptions)
        AOnOptions(&options);
    if (options.exec() != QDialog::Accepted)
        return;
    try {
        // The tree is not rebuilt afterwards, because its columns show name, scheme, currency and
        // period but no costs.
        const qint64 n = TTariffPlanOps::ChangeCost(db, plans, options.SelectedZones(), options.Options(), false);
        Report(QStringLiteral("Изменено строк тарифа: %1").arg(n));
    } catch (const std::exception &e) {
        Report(ErrorText(e));
    }
}

// ---- TframeTariffTables ---------------------------------------------------------------------

namespace {

// Limits the search history both when it is read from the settings and when a new text is added.
constexpr int kMaxRecentSearches = 100;
const QColor kParentRow(0, 128, 0);
// Node kinds of the tables tree: call types over zones (a zone under its parent zone) over rows.
constexpr int kKindRole = Qt::UserRole + 3;
// The meaning depends on the node kind: the zone id as a number on a zone node, the call type as
// text on a call-type node. Check kKindRole before reading it.
constexpr int kZoneRole = Qt::UserRole + 4;
// Numbered from 1, so that an item without a kind, which reads as 0, is not taken for one of
// these.
enum { nkRow = 1, nkZone = 2, nkCallType = 3 };
const QColor kCallTypeBand(238, 255, 238);
const QColor kZoneBand(255, 255, 225);

QString RowSection() { return QStringLiteral("frameTariffTables"); }
// The key of the tree's saved expanded nodes.
QString ExpandedKey() { return QStringLiteral("vstTariffTables.Expanded"); }
// Must stay in step with the header labels and with RowColumns. The cost is addressed by its
// number, 4, in ApplyView and in ExportXlsx in the same way.
constexpr int kCodesColumn = 6;

// The key of a call-type or zone node, the same from one build of the tree to the next.
QString NodeKey(const QTreeWidgetItem *I)
{
    // The prefixes keep a call type and a zone with the same digits apart: zone 17 gives "z:17",
    // call type 17 would give "c:17". Keys come from the roles and not from the visible text, to
    // which a row count is added later. A row gives an empty key, and its open state is not saved.
    switch (I->data(0, kKindRole).toInt()) {
    case nkCallType:
        return QStringLiteral("c:") + I->data(0, kZoneRole).toString();
    case nkZone:
        return QStringLiteral("z:%1").arg(I->data(0, kZoneRole).toLongLong());
    default:
        return QString();
    }
}

// A row is as high as its codes, one to a line, and 5 pixels more, never lower than a plain row.
class TRowHeightDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The kind and the codes are read from their own columns of the same row, so all cells ask for
    // the same height. Three codes at a line spacing of 16 need 3 * 16 + 5 = 53 pixels; zone and
    // call-type nodes and rows with one code line keep the default size.
    QSize sizeHint(const QStyleOptionViewItem &AOption, const QModelIndex &AIndex) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(AOption, AIndex);
        if (AIndex.siblingAtColumn(0).data(kKindRole).toInt() != nkRow)
            return s;
        const QString codes = AIndex.siblingAtColumn(kCodesColumn).data(Qt::DisplayRole).toString();
        const int lines = int(codes.count(QLatin1Char('\n'))) + 1;
        if (lines > 1)
            s.setHeight(std::max(s.height(), lines * AOption.fontMetrics.lineSpacing() + 5));
        return s;
    }
};

// The texts of a row's grid columns, in column order.
QStringList RowColumns(const TTariffTableRowData &R)
{
    // The range is shown only for a row with a value unit. An upper bound that is empty or "-1" is
    // open, so 10 to -1 reads as 10 – ∞ followed by the unit.
    QString values;
    if (!R.Rule.ValueType.isEmpty())
        values = R.ValueFrom + QStringLiteral(" – ")
                 + (R.ValueTo == QLatin1String("-1") || R.ValueTo.isEmpty() ? QStringLiteral("∞") : R.ValueTo)
                 + QStringLiteral(" ") + R.Rule.ValueType;
    // Eleven texts for the eleven header labels set in the constructor. Inserting one here without
    // the other shifts the later columns, including those addressed by number.
    return {R.ZoneName, R.DayGroupName, Period(R.Rule.StartDay, R.Rule.EndDay), Band(R.Rule), R.Cost,
            R.NoTariff ? QStringLiteral("Да") : QString(), R.CodeLines, R.Masks, values,
            R.Rule.Active ? QStringLiteral("Да") : QStringLiteral("Нет"), R.PlanName};
}

bool ItemMatches(const QTreeWidgetItem *I, const QString &Mask)
{
    // Looks at the texts of the item itself in all its columns and not at its children; the
    // callers walk the tree.
    for (int c = 0; c < I->columnCount(); ++c)
        if (TariffRows::MatchesSearchMask(I->text(c), Mask))
            return true;
    return false;
}

} // namespace

// Builds the widgets, restores the saved view, and connects the signals afterwards. In that order
// the restored checks do not set off a load of their own, and the rows are read once, by the
// Reload at the end.
TframeTariffTables::TframeTariffTables(QWidget *AParent, qint64 APlanId) : QWidget(AParent), FPlanId(APlanId)
{
    setObjectName(QStringLiteral("frameTariffTables"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QToolBar(this);
    QAction *add = bar->addAction(QStringLiteral("Добавить"));
    add->setToolTip(QStringLiteral("Создать запись тарификации"));
    QAction *edit = bar->addAction(QStringLiteral("Изменить"));
    edit->setToolTip(QStringLiteral("Редактировать запись тарификации"));
    QAction *del = bar->addAction(QStringLiteral("Удалить"));
    del->setToolTip(QStringLiteral("Удалить запись тарификации"));
    bar->addSeparator();
    QAction *group = bar->addAction(QStringLiteral("Групповое изменение"));
    group->setObjectName(QStringLiteral("acGroupChange"));
    group->setToolTip(QStringLiteral("Групповое изменение записей тарификации"));
    QAction *copyRows = bar->addAction(QStringLiteral("Копировать таблицу тарификации"));
    copyRows->setObjectName(QStringLiteral("acCopyTariffTable"));
    connect(group, &QAction::triggered, this, [this] { ChangeRows(); });
    connect(copyRows, &QAction::triggered, this, [this] { CopyRows(); });
    bar->addSeparator();
    QAction *refresh = bar->addAction(QStringLiteral("Обновить"));
    // The view checks, the code panel and the export in a second row.
    v->addWidget(bar);
    bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tbView"));
    FParents = new QCheckBox(QStringLiteral("Родительские"), bar);
    FParents->setObjectName(QStringLiteral("acShowParents"));
    FParents->setToolTip(QStringLiteral("Показывать родительские таблицы тарификации"));
    bar->addWidget(FParents);
    FActiveOnly = new QCheckBox(QStringLiteral("Только активные"), bar);
    FActiveOnly->setObjectName(QStringLiteral("acShowActiveOnly"));
    bar->addWidget(FActiveOnly);
    FAllZones = new QCheckBox(QStringLiteral("Все зоны"), bar);
    FAllZones->setObjectName(QStringLiteral("acShowAllZones"));
    FAllZones->setToolTip(QStringLiteral("Показывать все зоны"));
    bar->addWidget(FAllZones);
    FByCallTypes = new QCheckBox(QStringLiteral("По типам направлений"), bar);
    FByCallTypes->setObjectName(QStringLiteral("acGroupByCallTypes"));
    FByCallTypes->setToolTip(QStringLiteral("Группировать по типам направлений"));
    bar->addWidget(FByCallTypes);
    QAction *codes = bar->addAction(QStringLiteral("Коды направлений для зоны"));
    codes->setObjectName(QStringLiteral("acShowZoneCodes"));
    codes->setToolTip(QStringLiteral("Скрыть/показать коды направлений для выбранной зоны"));
    codes->setCheckable(true);
    QAction *xlsx = bar->addAction(QStringLiteral("Экспорт в Microsoft Excel"));
    xlsx->setObjectName(QStringLiteral("acExportToExcel"));
    xlsx->setToolTip(QStringLiteral("Экспорт данных (с учетом фильтров) в Excel"));
    v->addWidget(bar);

    // The search bar: Enter finds, Shift+Enter filters.
    auto *search = new QHBoxLayout;
    search->setContentsMargins(4, 0, 4, 0);
    search->addWidget(new QLabel(QStringLiteral("Строка поиска:"), this));
    FSearch = new QComboBox(this);
    FSearch->setObjectName(QStringLiteral("cbSearch"));
    FSearch->setEditable(true);
    FSearch->setMaxVisibleItems(16);
    // The combo must not add entries by itself on Enter; RememberSearch keeps the list in order,
    // free of repeats and within its limit.
    FSearch->setInsertPolicy(QComboBox::NoInsert);
    FSearch->setToolTip(QStringLiteral("Строка поиска (по всем видимым столбцам).\r\n\r\nСтрока поиска может содержать "
                                       "символы подстановки:\r\n? - заменяет один любой символ;\r\n* - заменяет "
                                       "произвольное кол-во символов.\r\n\r\nEnter = Поиск\r\nShift+Enter = Фильтрация"));
    FSearch->setMinimumWidth(240);
    // Key presses go to the inner line edit and not to the combo, so that is the object to watch.
    FSearch->lineEdit()->installEventFilter(this);
    search->addWidget(FSearch, 1);
    auto *searchBar = new QToolBar(this);
    QAction *clear = searchBar->addAction(QStringLiteral("Очистить строку поиска и фильтр"));
    clear->setObjectName(QStringLiteral("acClearSearch"));
    QAction *find = searchBar->addAction(QStringLiteral("Найти"));
    find->setObjectName(QStringLiteral("acFind"));
    FFilterAction = searchBar->addAction(QStringLiteral("Фильтровать"));
    FFilterAction->setObjectName(QStringLiteral("acFilter"));
    FFilterAction->setCheckable(true);
    search->addWidget(searchBar);
    v->addLayout(search);

    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("swSplitter1"));
    FGrid = new QTreeWidget(split);
    FGrid->setObjectName(QStringLiteral("vstTariffTables"));
    FGrid->setRootIsDecorated(true);
    FGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A view does not take ownership of its delegate; the grid as parent makes sure it is deleted.
    FGrid->setItemDelegate(new TRowHeightDelegate(FGrid));
    FGrid->setHeaderLabels({QStringLiteral("Зона"), QStringLiteral("Группа дней"), QStringLiteral("Период действия"),
                            QStringLiteral("Время"), QStringLiteral("Стоимость"), QStringLiteral("Нет тарифа"),
                            QStringLiteral("Коды направлений"), QStringLiteral("Маски"), QStringLiteral("Значения"),
                            QStringLiteral("Активна"), QStringLiteral("Название плана")});
    FGrid->setColumnWidth(0, 150);
    FGrid->setColumnWidth(2, 170);
    FGrid->setColumnWidth(6, 150);
    FCodes = new QListWidget(split);
    FCodes->setObjectName(QStringLiteral("lstZoneCodes"));
    split->setStretchFactor(0, 1);
    split->setSizes({700, 383});
    FCodes->setVisible(false);
    v->addWidget(split, 1);

    // The information panel of the focused row under its toggle.
    auto *info = new QToolButton(this);
    info->setObjectName(QStringLiteral("btnInfo"));
    info->setText(QStringLiteral("Информация о тарификации"));
    info->setCheckable(true);
    info->setToolButtonStyle(Qt::ToolButtonTextOnly);
    info->setStyleSheet(QStringLiteral("QToolButton { color: white; font-weight: bold; background: #4a6a8a; "
                                       "border: none; padding: 2px 6px; text-align: left; }"));
    info->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    v->addWidget(info);
    FInfoPanel = new QWidget(this);
    FInfoPanel->setObjectName(QStringLiteral("pnlInfo"));
    auto *iv = new QVBoxLayout(FInfoPanel);
    iv->setContentsMargins(6, 2, 6, 2);
    FInfoValues = new QLabel(FInfoPanel);
    FInfoValues->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FInfoValues->setWordWrap(true);
    iv->addWidget(FInfoValues);
    FInfoPanel->setVisible(false);
    v->addWidget(FInfoPanel);
    FInfo = new QLabel(this);
    FInfo->setObjectName(QStringLiteral("lblInfo"));
    v->addWidget(FInfo);

    // The saved view: the checks, the recent searches, the panels.
    TGlobalConfig *cfg = GlobalConfig();
    const QString sec = RowSection();
    // Without a configuration the parents' rows are off and the other three checks are on, which
    // matches the defaults passed for missing entries.
    FParents->setChecked(cfg && cfg->ReadBoolean(sec, FParents->objectName(), false));
    // "Родительские" only for a plan that has a parent.
    if (TbuDBConnection *db = CurrentDBConnection())
        FParents->setEnabled(TTariffPlanOps::LoadPlan(db, FPlanId).ParentId > 0);
    FActiveOnly->setChecked(!cfg || cfg->ReadBoolean(sec, FActiveOnly->objectName(), true));
    FAllZones->setChecked(!cfg || cfg->ReadBoolean(sec, FAllZones->objectName(), true));
    FByCallTypes->setChecked(!cfg || cfg->ReadBoolean(sec, FByCallTypes->objectName(), true));
    // Stored the other way round: "snapped" is true while the code panel is closed. The check, the
    // panel and SaveState have to invert it alike.
    const bool snapped = !cfg || cfg->ReadBoolean(sec, QStringLiteral("swSplitter1.IsSnapped"), true);
    codes->setChecked(!snapped);
    FCodes->setVisible(!snapped);
    info->setChecked(cfg && cfg->ReadBoolean(sec, info->objectName(), false));
    FInfoPanel->setVisible(info->isChecked());
    // FHaveExpanded tells a saved empty list, meaning that the user closed all nodes, from no
    // saved list, in which case ApplyView opens the nodes that hold rows.
    if (cfg && cfg->ValueExists(sec, ExpandedKey())) {
        cfg->ReadStrings(sec, ExpandedKey(), FExpanded);
        FHaveExpanded = true;
    }
    if (cfg) {
        QStringList recent;
        cfg->ReadStrings(sec, FSearch->objectName(), recent);
        FSearch->addItems(recent.mid(0, kMaxRecentSearches));
        // Filling an empty combo makes the first entry current and puts its text into the edit.
        // Both are undone so that the search line starts empty.
        FSearch->setCurrentIndex(-1);
        FSearch->clearEditText();
    }

    connect(add, &QAction::triggered, this, [this] { AddRow(); });
    connect(edit, &QAction::triggered, this, [this] { EditRow(); });
    connect(del, &QAction::triggered, this, [this] { DeleteRow(); });
    connect(refresh, &QAction::triggered, this, [this] { Reload(); });
    connect(FParents, &QCheckBox::toggled, this, [this] { Reload(); });
    connect(FActiveOnly, &QCheckBox::toggled, this, [this] { ApplyView(); });
    connect(FAllZones, &QCheckBox::toggled, this, [this] { ApplyView(); });
    connect(FByCallTypes, &QCheckBox::toggled, this, [this] { ApplyView(); });
    // The panel is shown first because ShowRowInfo fills it only when it is visible. The same
    // holds for the information panel below.
    connect(codes, &QAction::toggled, this, [this](bool On) {
        FCodes->setVisible(On);
        ShowRowInfo();
    });
    connect(info, &QToolButton::toggled, this, [this](bool On) {
        FInfoPanel->setVisible(On);
        ShowRowInfo();
    });
    connect(find, &QAction::triggered, this, [this] { Find(FSearch->currentText()); });
    // A click has already flipped the check of the action. It is set again from FFiltered at the
    // end, because filtering can fail or, with an empty text, just clear the filter.
    connect(FFilterAction, &QAction::triggered, this, [this] {
        if (FFiltered)
            ClearFilter();
        else
            Filter(FSearch->currentText());
        FFilterAction->setChecked(FFiltered);
    });
    connect(clear, &QAction::triggered, this, [this] {
        FSearch->clearEditText();
        ClearFilter();
    });
    connect(xlsx, &QAction::triggered, this, [this] {
        const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Экспорт в Microsoft Excel"), QString(),
                                                          QStringLiteral("Книга Excel (*.xlsx)"));
        // The extension is added only when it is missing in either case of letters: "rows" becomes
        // "rows.xlsx", "ROWS.XLSX" stays.
        if (!file.isEmpty())
            ExportXlsx(file.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) ? file : file + QStringLiteral(".xlsx"));
    });
    // The grid's pop-up menu: the data actions, the view and the export.
    FGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *sep = new QAction(FGrid);
    sep->setSeparator(true);
    auto *sep2 = new QAction(FGrid);
    sep2->setSeparator(true);
    // The view checks in the pop-up menu too.
    auto viewAction = [this](QCheckBox *ABox) {
        // The menu action and the check box are tied in both directions. This does not loop,
        // because setChecked emits toggled only when the state really changes. The box alone
        // starts the reload or the rebuild of the tree.
        auto *a = new QAction(ABox->text(), FGrid);
        a->setCheckable(true);
        a->setChecked(ABox->isChecked());
        connect(a, &QAction::toggled, ABox, &QCheckBox::setChecked);
        connect(ABox, &QCheckBox::toggled, a, &QAction::setChecked);
        return a;
    };
    // These are the same action objects as on the toolbars, so their enabled and checked states
    // hold in both places.
    FGrid->addActions({add, edit, group, copyRows, del, sep, viewAction(FAllZones), viewAction(FParents),
                       viewAction(FActiveOnly), viewAction(FByCallTypes), codes, sep2, xlsx});
    connect(FGrid, &QTreeWidget::currentItemChanged, this, [this] { ShowRowInfo(); });
    connect(FGrid, &QTreeWidget::itemDoubleClicked, this, [this] { EditRow(); });
    Reload();
}

TframeTariffTables::~TframeTariffTables()
{
    // The child widgets are still alive here; QWidget's own destructor deletes them later. The
    // state can therefore be read from them.
    SaveState();
}

void TframeTariffTables::SaveState() const
{
    TGlobalConfig *cfg = GlobalConfig();
    if (!cfg)
        return;
    const QString sec = RowSection();
    cfg->WriteBoolean(sec, FParents->objectName(), FParents->isChecked());
    cfg->WriteBoolean(sec, FActiveOnly->objectName(), FActiveOnly->isChecked());
    cfg->WriteBoolean(sec, FAllZones->objectName(), FAllZones->isChecked());
    cfg->WriteBoolean(sec, FByCallTypes->objectName(), FByCallTypes->isChecked());
    // isVisibleTo asks whether the panel would show inside this frame. Plain isVisible would be
    // false for all panels here, since the window is already closed when the state is saved.
    cfg->WriteBoolean(sec, QStringLiteral("swSplitter1.IsSnapped"), !FCodes->isVisibleTo(this));
    cfg->WriteBoolean(sec, QStringLiteral("btnInfo"), FInfoPanel->isVisibleTo(this));
    cfg->WriteStrings(sec, FSearch->objectName(), RecentSearches());
    // With an empty tree the list from the last build or from the settings is written back
    // unchanged. With no tree and no earlier list nothing is written, so the next start still uses
    // the default of opening the nodes that hold rows.
    if (FHaveExpanded || FGrid->topLevelItemCount() > 0)
        cfg->WriteStrings(sec, ExpandedKey(), FGrid->topLevelItemCount() > 0 ? ExpandedNodes() : FExpanded);
}

// The open nodes of the tree, and the open ones of earlier builds that this build does not show
// (call types while the zones stand at the top, zones left out by a view).
QStringList TframeTariffTables::ExpandedNodes() const
{
    QStringList out;
    QSet<QString> present;
    for (QTreeWidgetItemIterator it(FGrid); *it; ++it) {
        const QString key = NodeKey(*it);
        if (key.isEmpty())
            continue;
        // Closed nodes are noted as well. Otherwise a node that the user has just closed would be
        // taken over again from FExpanded below.
        present.insert(key);
        if ((*it)->isExpanded())
            out << key;
    }
    if (FHaveExpanded)
        for (const QString &key : FExpanded)
            if (!present.contains(key))
                out << key;
    return out;
}

QStringList TframeTariffTables::RecentSearches() const
{
    // Most recent first, since RememberSearch inserts at the top; this order is what gets saved.
    QStringList out;
    for (int i = 0; i < FSearch->count(); ++i)
        out << FSearch->itemText(i);
    return out;
}

void TframeTariffTables::RememberSearch(const QString &AText)
{
    const QString text = AText.trimmed();
    // A text already in the list is taken out before it goes in at the top, so it moves instead of
    // appearing twice. The match is exact and respects case, so "Москва" and "москва" are two
    // entries.
    const int at = FSearch->findText(text);
    if (at >= 0)
        FSearch->removeItem(at);
    FSearch->insertItem(0, text);
    while (FSearch->count() > kMaxRecentSearches)
        FSearch->removeItem(FSearch->count() - 1);
    // Removing and inserting shift the current index and may change the edit text; choosing the
    // top entry brings the searched text back into the edit.
    FSearch->setCurrentIndex(0);
}

bool TframeTariffTables::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AWatched == FSearch->lineEdit() && AEvent->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(AEvent);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            // The Enter key of the number pad carries the keypad modifier. It is masked out so
            // that both Enter keys act alike; other combinations, such as Ctrl+Enter, just beep.
            const Qt::KeyboardModifiers m = k->modifiers() & ~Qt::KeypadModifier;
            if (m == Qt::NoModifier)
                Find(FSearch->currentText());
            else if (m == Qt::ShiftModifier) {
                Filter(FSearch->currentText());
                FFilterAction->setChecked(FFiltered);
            } else
                QApplication::beep();
            // The key is used up here. Passed on, Enter would reach the surrounding dialog, where
            // it can press the default button.
            return true;
        }
    }
    return QWidget::eventFilter(AWatched, AEvent);
}

bool TframeTariffTables::RowShown(const TTariffTableRowData &ARow) const
{
    // With the check off all rows pass, so this method cannot tell whether a row is in force;
    // ApplyView works that out separately for the colours.
    if (!FActiveOnly->isChecked())
        return true;
    const QDate today = QDate::currentDate();
    return ARow.Rule.Active && (!ARow.Rule.StartDay.isValid() || ARow.Rule.StartDay <= today)
           && (!ARow.Rule.EndDay.isValid() || today < ARow.Rule.EndDay);
}

// Reads the rows and zones again, marks faulty rows and rebuilds the tree. Call it after a change
// in the database; a change of view alone needs just ApplyView, which works on what is loaded.
void TframeTariffTables::Reload()
{
    TbuDBConnection *db = CurrentDBConnection();
    if (!db)
        return;
    FRows = TTariffTableRoutines::Rows(db, FPlanId, FParents->isChecked());
    FZoneNodes = TTariffTableRoutines::ZoneTree(db, FPlanId);
    // The rules apply among the rows of each plan; the rows of the parents are shown for reading.
    QList<TTariffRow> rules;
    // These are copies, so the marks set on them have to be carried back to FRows. That is done by
    // index and relies on the marking leaving the order and the number of rules as they are.
    for (const TTariffTableRowData &r : FRows)
        rules << r.Rule;
    TariffRows::MarkIncorrectTariffRows(rules);
    for (qsizetype i = 0; i < FRows.size(); ++i)
        FRows[i].Rule.Incorrect = rules[i].Incorrect;
    ApplyView();
}

// Builds the tree from the loaded rows as the view options say; the filter is dropped. Zones
// hang under their parent zones and, with "По типам направлений", under their call types; without
// "Все зоны" only the zones holding shown rows (with their parents) are there.
void TframeTariffTables::ApplyView()
{
    // Read before the tree is cleared, as the item goes with it. The id finds the same row again
    // in the new tree.
    const qint64 focused = CurrentRowId();
    FFiltered = false;
    if (FFilterAction)
        FFilterAction->setChecked(false);
    // The nodes the user opened stay open in the next build.
    if (FGrid->topLevelItemCount() > 0) {
        // Skipped when the tree is empty, so the first build does not replace the list read from
        // the settings with an empty one.
        FExpanded = ExpandedNodes();
        FHaveExpanded = true;
    }
    FGrid->clear();
    // The pointers lead into FRows, which must not be changed until this method is done with them.
    QList<const TTariffTableRowData *> rows;
    for (const TTariffTableRowData &r : FRows)
        if (RowShown(r))
            rows << &r;
    // A plan without shown rows shows every zone.
    if (rows.isEmpty() && !FAllZones->isChecked()) {
        // Blocked because the toggled handler calls ApplyView, which would start a second build
        // inside this one.
        const QSignalBlocker block(FAllZones);
        FAllZones->setChecked(true);
    }
    // Holds the zones to look parents and names up in; which of them get a node is decided by
    // wanted below.
    QHash<qint64, TTariffZoneNode> zones;
    for (const TTariffZoneNode &z : FZoneNodes)
        zones.insert(z.Id, z);
    // A row's zone outside the scheme's list (a parent's row of another scheme) still gets a node.
    for (const TTariffTableRowData *r : rows)
        if (!zones.contains(r->Rule.ZoneId))
            zones.insert(r->Rule.ZoneId, {r->Rule.ZoneId, 0, r->ZoneName, r->ZoneCallType, r->CallTypeName});
    // From the zone of each shown row the loop climbs to the top and stops at a zone already in
    // the set, whose parents are in it as well. A row in zone 7 under 3 under 1 adds 7, 3 and 1; a
    // second row in zone 8 under 3 adds 8 and stops. The same test ends a loop of zones that are
    // each other's parents.
    QSet<qint64> wanted;
    if (FAllZones->isChecked())
        for (auto it = zones.cbegin(); it != zones.cend(); ++it)
            wanted.insert(it.key());
    else
        for (const TTariffTableRowData *r : rows)
            for (qint64 z = r->Rule.ZoneId; z != 0 && zones.contains(z) && !wanted.contains(z); z = zones.value(z).ParentId)
                wanted.insert(z);
    QHash<QString, QTreeWidgetItem *> callTypes;
    QHash<qint64, QTreeWidgetItem *> zoneItems;
    const int columns = FGrid->columnCount();
    std::function<QTreeWidgetItem *(qint64, int)> zoneNode = [&](qint64 AZone, int ADepth) -> QTreeWidgetItem * {
        // A zone may exist already because a child that sorted earlier needed it as its parent.
        if (QTreeWidgetItem *done = zoneItems.value(AZone))
            return done;
        const TTariffZoneNode z = zones.value(AZone);
        QTreeWidgetItem *parent = nullptr;
        // The depth limit ends the recursion for zones that name each other as parents; the zone
        // at the limit is hung up as if it had none.
        if (z.ParentId != 0 && wanted.contains(z.ParentId) && ADepth < 64)
            parent = zoneNode(z.ParentId, ADepth + 1);
        else if (FByCallTypes->isChecked()) {
            // Only a zone without a shown parent is put under its call type. A sub-zone stays with
            // its parent even if its own call type differs.
            parent = callTypes.value(z.CallType);
            if (!parent) {
                parent = new QTreeWidgetItem(FGrid, {z.CallTypeName.isEmpty() ? QStringLiteral("(Без типа направления)")
                                                                              : z.CallTypeName});
                parent->setData(0, kKindRole, nkCallType);
                parent->setData(0, kZoneRole, z.CallType);
                parent->setFirstColumnSpanned(true);
                QFont f = parent->font(0);
                f.setBold(true);
                parent->setFont(0, f);
                for (int c = 0; c < columns; ++c)
                    parent->setBackground(c, kCallTypeBand);
                callTypes.insert(z.CallType, parent);
            }
        }
        auto *item = parent ? new QTreeWidgetItem(parent, {z.Name}) : new QTreeWidgetItem(FGrid, {z.Name});
        item->setData(0, kKindRole, nkZone);
        item->setData(0, kZoneRole, AZone);
        item->setFirstColumnSpanned(true);
        for (int c = 0; c < columns; ++c)
            item->setBackground(c, kZoneBand);
        zoneItems.insert(AZone, item);
        return item;
    };
    // Zones in name order, so that the tree reads alphabetically at every level.
    QList<TTariffZoneNode> ordered;
    for (qint64 id : wanted)
        ordered << zones.value(id);
    // The ids come from a hash set in no fixed order. Deciding equal names by id keeps the order
    // the same from one build to the next.
    std::sort(ordered.begin(), ordered.end(), [](const TTariffZoneNode &A, const TTariffZoneNode &B) {
        const int c = QString::localeAwareCompare(A.Name, B.Name);
        return c != 0 ? c < 0 : A.Id < B.Id;
    });
    for (const TTariffZoneNode &z : ordered)
        zoneNode(z.Id, 0);
    int marked = 0;
    const QDate today = QDate::currentDate();
    QTreeWidgetItem *current = nullptr;
    for (const TTariffTableRowData *r : rows) {
        // A row whose zone has no node is put at the top level instead of being lost. This happens
        // for zone id 0 while only the zones with rows are shown, since the climb above stops at
        // 0.
        QTreeWidgetItem *zone = zoneItems.value(r->Rule.ZoneId);
        auto *item = zone ? new QTreeWidgetItem(zone, RowColumns(*r)) : new QTreeWidgetItem(FGrid, RowColumns(*r));
        item->setData(0, kIdRole, r->Rule.Id);
        item->setData(0, kKindRole, nkRow);
        item->setTextAlignment(4, Qt::AlignRight | Qt::AlignVCenter);
        // Worked out on its own and not through RowShown, which lets all rows pass when the
        // active-only check is off.
        const bool inForce = r->Rule.Active && (!r->Rule.StartDay.isValid() || r->Rule.StartDay <= today)
                             && (!r->Rule.EndDay.isValid() || today < r->Rule.EndDay);
        if (r->Rule.Incorrect) {
            ++marked;
            for (int c = 0; c < columns; ++c)
                item->setBackground(c, kMarked);
            item->setToolTip(0, QStringLiteral("Неправильная строка или пересекается с другой строкой"));
            // The zones above a marked row are red.
            for (QTreeWidgetItem *p = zone; p && p->data(0, kKindRole).toInt() == nkZone; p = p->parent())
                p->setForeground(0, QColor(Qt::red));
        }
        // Grey wins over the green of a parent's row, so the colour of a row that is not in force
        // says nothing about where it comes from; the icon set below still does.
        if (!inForce)
            for (int c = 0; c < columns; ++c)
                item->setForeground(c, QColor(Qt::gray));
        else if (r->Inherited)
            for (int c = 0; c < columns; ++c)
                item->setForeground(c, kParentRow);
        if (r->Inherited)
            item->setIcon(0, style()->standardIcon(QStyle::SP_FileDialogToParent));
        if (r->Rule.Id == focused)
            current = item;
    }
    const QSet<QString> expanded(FExpanded.cbegin(), FExpanded.cend());
    // Each node tells how many rows it holds at any depth.
    std::function<int(QTreeWidgetItem *)> count = [&](QTreeWidgetItem *I) {
        if (I->data(0, kKindRole).toInt() == nkRow)
            return 1;
        // Counts from the bottom up: a zone with two rows of its own and a sub-zone with three
        // shows "(5)" and the sub-zone "(3)". A node without rows gets no number.
        int n = 0;
        for (int c = 0; c < I->childCount(); ++c)
            n += count(I->child(c));
        if (n > 0)
            I->setText(0, I->text(0) + QStringLiteral(" (%1)").arg(n));
        // Without a saved state the nodes holding rows are open.
        if (FHaveExpanded ? expanded.contains(NodeKey(I)) : n > 0)
            I->setExpanded(true);
        return n;
    };
    for (int i = 0; i < FGrid->topLevelItemCount(); ++i)
        count(FGrid->topLevelItem(i));
    // In this view the tree holds just the zones with rows, so all of it is opened whatever the
    // saved state says.
    if (!FAllZones->isChecked())
        FGrid->expandAll();
    // Done after the nodes were opened. Scrolling to the row also opens the nodes above it if the
    // saved state had left them closed.
    if (current) {
        FGrid->setCurrentItem(current);
        FGrid->scrollToItem(current);
    }
    // The total is added only when some rows are filtered out: "Строк: 12 из 15" means that three
    // are not shown. Messages set by callers must come after this, as it replaces the text.
    FInfo->setText(QStringLiteral("Строк: %1").arg(rows.size())
                   + (rows.size() != FRows.size() ? QStringLiteral(" из %1").arg(FRows.size()) : QString())
                   + (marked ? QStringLiteral(", неправильных или пересекающихся: %1").arg(marked) : QString()));
    // Called directly too, because without a focused row no focus signal comes and the panels
    // would keep old content.
    ShowRowInfo();
}

QList<QTreeWidgetItem *> TframeTariffTables::RowItems() const
{
    QList<QTreeWidgetItem *> out;
    // Visits the rows from top to bottom as the tree shows them. Find steps in this order and
    // ExportXlsx writes in it.
    for (QTreeWidgetItemIterator it(FGrid); *it; ++it)
        if ((*it)->data(0, kKindRole).toInt() == nkRow)
            out << *it;
    return out;
}

// A node is out of sight when it or a node above it is filtered out.
static bool Hidden(const QTreeWidgetItem *I)
{
    // Qt keeps the hidden flag on the item it was set on; a row under a hidden zone does not
    // report itself as hidden, hence the climb through the parents.
    for (; I; I = I->parent())
        if (I->isHidden())
            return true;
    return false;
}

bool TframeTariffTables::Find(const QString &AText)
{
    const QString text = AText.trimmed();
    const QList<QTreeWidgetItem *> items = RowItems();
    const int n = int(items.size());
    if (text.isEmpty() || n == 0)
        return false;
    const QString mask = QLatin1Char('*') + text + QLatin1Char('*');
    // This is -1 when nothing or a zone node is focused, and the search then starts at the first
    // row.
    const int from = FGrid->currentItem() ? int(items.indexOf(FGrid->currentItem())) : -1;
    for (int step = 1; step <= n; ++step) {
        // Starts after the focused row and wraps round. With five rows and the focus on index 3
        // the order is 4, 0, 1, 2; step 5 would be index 3 again and is skipped. A text found in
        // the focused row alone therefore counts as not found.
        QTreeWidgetItem *i = items.at((from + step) % n);
        if (Hidden(i) || (from >= 0 && (from + step) % n == from))
            continue;
        if (ItemMatches(i, mask)) {
            FGrid->clearSelection();
            FGrid->setCurrentItem(i);
            i->setSelected(true);
            FGrid->scrollToItem(i);
            RememberSearch(text);
            return true;
        }
    }
    QApplication::beep();
    return false;
}

bool TframeTariffTables::Filter(const QString &AText)
{
    const QString text = AText.trimmed();
    QString bare = text;
    // Stars alone would match all rows, so "**" is treated like an empty text and removes the
    // filter. That counts as success.
    bare.remove(QLatin1Char('*'));
    if (bare.trimmed().isEmpty()) {
        ClearFilter();
        return true;
    }
    const QString mask = QLatin1Char('*') + text + QLatin1Char('*');
    QSet<qint64> zones;
    // The look-up in the database comes before any item is hidden. If it fails, the tree and the
    // earlier filter stay as they were and FLastError holds the reason.
    FLastError.clear();
    try {
        if (TbuDBConnection *db = CurrentDBConnection())
            zones = TTariffTableRoutines::ZonesByCodeText(db, FPlanId, text);
    } catch (const std::exception &e) {
        FLastError = ErrorText(e);
        FInfo->setText(FLastError);
        return false;
    }
    // The items carry the row id but not the zone, which the code search needs.
    QHash<qint64, qint64> zoneOf;
    for (const TTariffTableRowData &r : FRows)
        zoneOf.insert(r.Rule.Id, r.Rule.ZoneId);
    int found = 0;
    const QList<QTreeWidgetItem *> items = RowItems();
    for (QTreeWidgetItem *item : items) {
        // A row passes in two ways: the text occurs in one of its columns, or its zone is among
        // those found by code, in which case the text need not be visible in the row at all.
        const bool match = ItemMatches(item, mask) || zones.contains(zoneOf.value(item->data(0, kIdRole).toLongLong()));
        item->setHidden(!match);
        found += match ? 1 : 0;
    }
    // A zone or call type stays in sight while it holds a shown row (or is itself a match).
    std::function<bool(QTreeWidgetItem *)> keep = [&](QTreeWidgetItem *I) {
        if (I->data(0, kKindRole).toInt() == nkRow)
            return !I->isHidden();
        // A zone that matches by itself stays even when all its rows are hidden.
        bool any = ItemMatches(I, mask) || zones.contains(I->data(0, kZoneRole).toLongLong());
        for (int c = 0; c < I->childCount(); ++c)
            any = keep(I->child(c)) || any;
        I->setHidden(!any);
        return any;
    };
    for (int i = 0; i < FGrid->topLevelItemCount(); ++i)
        keep(FGrid->topLevelItem(i));
    FFiltered = true;
    if (FFilterAction)
        FFilterAction->setChecked(true);
    // Opened so that matches inside closed zones can be seen. With no match the tree is left as it
    // is, nothing is added to the search history, and the user hears a beep.
    if (found)
        FGrid->expandAll();
    FInfo->setText(QStringLiteral("Отобрано строк: %1 из %2").arg(found).arg(items.size()));
    if (found)
        RememberSearch(text);
    else
        QApplication::beep();
    return found > 0;
}

void TframeTariffTables::ClearFilter()
{
    // Only the hidden flags are taken back. The tree is not rebuilt, so the selection, the focus
    // and the open nodes stay.
    for (QTreeWidgetItemIterator it(FGrid); *it; ++it)
        (*it)->setHidden(false);
    FFiltered = false;
    if (FFilterAction)
        FFilterAction->setChecked(false);
}

// Writes what the user sees: the visible columns and the rows left by the filter, in tree order,
// including rows inside closed zones. Sheet row 0 holds the title, row 1 the headings, and the
// data starts at row 2.
bool TframeTariffTables::ExportXlsx(const QString &AFileName)
{
    lxw_workbook *book = workbook_new(AFileName.toUtf8().constData());
    if (!book) {
        FInfo->setText(QStringLiteral("Файл не записан: ") + AFileName);
        return false;
    }
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    lxw_format *bold = workbook_add_format(book);
    format_set_bold(bold);
    QString title = QStringLiteral("Таблицы тарификации");
    // The name is taken from the first row that belongs to the plan itself, as rows of the parents
    // bear other names. Without such a row the title stays general.
    for (const TTariffTableRowData &r : FRows)
        if (!r.Inherited) {
            title += QStringLiteral(": ") + r.PlanName;
            break;
        }
    worksheet_write_string(sheet, 0, 0, title.toUtf8().constData(), bold);
    lxw_col_t col = 0;
    QList<int> columns;
    for (int c = 0; c < FGrid->columnCount(); ++c)
        if (!FGrid->isColumnHidden(c)) {
            columns << c;
            worksheet_write_string(sheet, 1, col, FGrid->headerItem()->text(c).toUtf8().constData(), bold);
            // Turns pixels into character widths at about 7 pixels each, with a minimum of 8: 150
            // pixels give 21, while 40 would give 5 and become 8.
            worksheet_set_column(sheet, col, col, std::max(8, FGrid->columnWidth(c) / 7), nullptr);
            ++col;
        }
    lxw_row_t row = 2;
    for (QTreeWidgetItem *item : RowItems()) {
        if (Hidden(item))
            continue;
        col = 0;
        for (int c : columns) {
            const QString text = item->text(c);
            bool number = false;
            // The cost goes as a number when it reads as one (the text is the exact value).
            const double value = c == 4 ? text.toDouble(&number) : 0;
            if (number)
                worksheet_write_number(sheet, row, col, value, nullptr);
            else if (!text.isEmpty())
                worksheet_write_string(sheet, row, col, text.toUtf8().constData(), nullptr);
            ++col;
        }
        ++row;
    }
    // The library writes the file and frees the workbook in this call, so errors such as an
    // unwritable path appear here, and book must not be used afterwards.
    const bool ok = workbook_close(book) == LXW_NO_ERROR;
    FInfo->setText(ok ? QStringLiteral("Выгружено строк: %1 в %2").arg(row - 2).arg(AFileName)
                      : QStringLiteral("Файл не записан: ") + AFileName);
    return ok;
}

QString TframeTariffTables::RowInfoText() const
{
    const qint64 id = CurrentRowId();
    const auto it = std::find_if(FRows.cbegin(), FRows.cend(), [id](const TTariffTableRowData &R) { return R.Rule.Id == id; });
    // The iterator may be at the end, so each use of it below depends on this flag. Without a row
    // the captions stay and the values are empty, which keeps the layout of the panel steady.
    const bool row = id != 0 && it != FRows.cend();
    const auto date = [](const QDate &D) { return D.isValid() ? D.toString(QStringLiteral("dd.MM.yyyy")) : QString(); };
    QStringList lines;
    lines << QStringLiteral("Действие тарифа с %1 по %2").arg(row ? date(it->Rule.StartDay) : QString(),
                                                              row ? date(it->Rule.EndDay) : QString());
    lines << QStringLiteral("Зона: ") + (row ? it->ZoneName : QString());
    lines << QStringLiteral("Коды направлений: ") + (row ? it->Codes : QString());
    lines << QStringLiteral("Группа дней: ")
                 + (row ? it->DayGroupName + QLatin1Char(' ') + TariffRows::WeekdaysText(it->Rule.Weekdays) : QString());
    lines << QStringLiteral("Время звонка: ") + (row ? Band(it->Rule) : QString());
    lines << QStringLiteral("Метод округления значения: ") + (row ? it->VMethodName : QString());
    lines << QStringLiteral("Метод расчета скидки на тариф: ") + (row ? it->QMethodName : QString());
    lines << QStringLiteral("Единиц: ") + (row ? it->Cost : QString());
    // A null limit means none and gives an empty text, unlike a stored 0, which is shown as 0.
    const auto speed = [](const QVariant &V) {
        return V.isNull() ? QString() : QStringLiteral("%1 бит/сек").arg(V.toLongLong());
    };
    lines << QStringLiteral("ограничение скорости вх.: ") + (row ? speed(it->SpeedLimitIn) : QString());
    lines << QStringLiteral("ограничение скорости исх.: ") + (row ? speed(it->SpeedLimitOut) : QString());
    lines << QStringLiteral("Группа доступа: ")
                 + (row && !it->AccessGroup.isNull() ? QString::number(it->AccessGroup.toLongLong()) : QString());
    lines << QStringLiteral("Параметры Radius-сервера");
    lines << QStringLiteral("Доп. параметры: ") + (row ? it->RadAttrList : QString());
    return lines.join(QLatin1Char('\n'));
}

void TframeTariffTables::ShowRowInfo()
{
    // Panels that are closed are not filled. For the codes this saves a query on each change of
    // focus while their panel is shut.
    if (FInfoPanel && FInfoPanel->isVisibleTo(this))
        FInfoValues->setText(RowInfoText());
    if (!FCodes || !FCodes->isVisibleTo(this))
        return;
    // Cleared before the query, so a call-type node, a missing connection or a failed query does
    // not leave the codes of another zone in the list.
    FCodes->clear();
    const qint64 zone = CurrentZoneId();
    TbuDBConnection *db = CurrentDBConnection();
    if (zone == 0 || !db)
        return;
    try {
        for (const TTariffTableRoutines::TCodeChoice &c : TTariffTableRoutines::ZoneCodes(db, zone))
            FCodes->addItem(c.Code + QStringLiteral("  ") + c.Name);
    } catch (const std::exception &e) {
        FInfo->setText(ErrorText(e));
    }
}

int TframeTariffTables::Done()
{
    // Nothing happens on a second call, inside a host that takes care of this itself, without
    // changes, when the check is switched off, or when no re-billing function is registered.
    if (FDone || FInHost || !FModified || NoNeedAutoRebill || !TPlanRoutines::StartAutoRebill())
        return arrNoRebill;
    // Set before the calls below, which may open windows, so that a further Done during them does
    // not start the check again.
    FDone = true;
    TStartAutoRebill &rebill = TPlanRoutines::StartAutoRebill();
    // The results of the first two calls are dropped. The third call, which differs in passing
    // true, returns the result that decides between commit and rollback.
    rebill(this, arTariffPlan, FPlanId, aroTraffic, false, TDateTime(), QString());
    rebill(this, arTariffPlan, FPlanId, aroUnknowns, false, TDateTime(),
           QStringLiteral("В пределах действия услуг найден трафик в неизвестных. Вы можете его обработать или запустить "
                          "обработку неизвестных позже (в приложении bxBilling)."));
    const TAutoRebillResult result =
        rebill(this, arAny, FPlanId, aroAny, true, TDateTime(),
               QStringLiteral("Найден трафик для перетарификации (или обработки в неизвестных). Вы можете его обработать "
                              "или запустить обработку позже (в приложении bxBilling)."));
    // The rows were written as they were edited; what the check marked is kept or taken back.
    if (TbuDBConnection *db = CurrentDBConnection(); db && db->InTransaction()) {
        // Cancel and error take back the row changes still in the open transaction; all other
        // results, including no re-billing, commit them.
        if (result == arrCancel || result == arrError)
            db->Rollback();
        else
            db->Commit();
    }
    return result;
}

QList<qint64> TframeTariffTables::SelectedRowIds() const
{
    QList<qint64> ids;
    // Zone and call-type nodes can be selected as well; they have no row id and are skipped.
    for (QTreeWidgetItem *i : FGrid->selectedItems())
        if (i->data(0, kKindRole).toInt() == nkRow)
            ids << i->data(0, kIdRole).toLongLong();
    return ids;
}

QString TframeTariffTables::InfoText() const
{
    return FInfo->text();
}

void TframeTariffTables::ChangeRows(const std::function<void(QDialog *)> &AOnDialog)
{
    // Rows inherited from a parent plan are dropped, as they belong to that plan and are changed
    // there. If nothing else is selected, the dialog does not open.
    QList<qint64> ids;
    for (qint64 id : SelectedRowIds())
        for (const TTariffTableRowData &r : FRows)
            if (r.Rule.Id == id && !r.Inherited)
                ids << id;
    TbuDBConnection *db = CurrentDBConnection();
    if (ids.isEmpty() || !db)
        return;
    TfrmTariffTablesOperParams dialog(this, ids, TTariffPlanOps::LoadPlan(db, FPlanId), FInHost);
    if (AOnDialog)
        AOnDialog(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // A partial success counts as a change too, and an earlier change is not forgotten when this
    // run changes nothing.
    FModified = FModified || dialog.SuccessCount() > 0;
    Reload();
    // Set after Reload, because ApplyView writes its row count into the same label.
    FInfo->setText(dialog.SuccessCount() == ids.size()
                       ? QStringLiteral("Изменено %1 таблиц тарификации.").arg(ids.size())
                       : QStringLiteral("Изменено %1 из %2 таблиц тарификации.").arg(dialog.SuccessCount()).arg(ids.size()));
}

void TframeTariffTables::CopyRows(const std::function<void(QDialog *)> &AOnDialog)
{
    // Takes the plan's own rows only, by the same rule as ChangeRows.
    QList<qint64> ids;
    for (qint64 id : SelectedRowIds())
        for (const TTariffTableRowData &r : FRows)
            if (r.Rule.Id == id && !r.Inherited)
                ids << id;
    TbuDBConnection *db = CurrentDBConnection();
    if (ids.isEmpty() || !db)
        return;
    TfrmCopyToTariffPlan dialog(this, ids, TTariffPlanOps::LoadPlan(db, FPlanId), FInHost);
    if (AOnDialog)
        AOnDialog(&dialog);
    if (dialog.exec() == QDialog::Accepted) {
        FModified = true;
        Reload();
    }
}

qint64 TframeTariffTables::CurrentRowId() const
{
    QTreeWidgetItem *i = FGrid ? FGrid->currentItem() : nullptr;
    // 0 for no focus and for zone and call-type nodes. The row kind is tested because the id role
    // is filled on rows alone.
    return i && i->data(0, kKindRole).toInt() == nkRow ? i->data(0, kIdRole).toLongLong() : 0;
}

qint64 TframeTariffTables::CurrentZoneId() const
{
    QTreeWidgetItem *i = FGrid ? FGrid->currentItem() : nullptr;
    if (!i)
        return 0;
    // A zone node answers for itself, a row gives the zone of its record in FRows, and a call-type
    // node ends up at 0, since it has neither.
    if (i->data(0, kKindRole).toInt() == nkZone)
        return i->data(0, kZoneRole).toLongLong();
    const qint64 id = CurrentRowId();
    for (const TTariffTableRowData &r : FRows)
        if (r.Rule.Id == id)
            return r.Rule.ZoneId;
    return 0;
}

void TframeTariffTables::AddRow(const std::function<void(QDialog *)> &AOnCard)
{
    // The rule keeps the default id; the card treats id 0 as a new row and offers the zones with
    // check boxes.
    TTariffTableRowData row;
    row.Rule.PlanId = FPlanId;
    row.Rule.StartDay = QDate::currentDate();
    TfrmTariffTableRow card(this, row, FInHost);
    // The zones of the selected zone nodes, then those of the selected rows, come checked.
    QList<qint64> zones;
    for (QTreeWidgetItem *i : FGrid->selectedItems())
        if (i->data(0, kKindRole).toInt() == nkZone && !zones.contains(i->data(0, kZoneRole).toLongLong()))
            zones << i->data(0, kZoneRole).toLongLong();
    // Rows inherited from a parent plan count here, unlike in the other actions, because only
    // their zone is used.
    for (qint64 id : SelectedRowIds())
        for (const TTariffTableRowData &r : FRows)
            if (r.Rule.Id == id && !zones.contains(r.Rule.ZoneId))
                zones << r.Rule.ZoneId;
    card.CheckZones(zones);
    if (AOnCard)
        AOnCard(&card);
    if (card.exec() == QDialog::Accepted) {
        FModified = true;
        Reload();
    }
}

void TframeTariffTables::EditRow(const std::function<void(QDialog *)> &AOnCard)
{
    const qint64 id = CurrentRowId();
    // Finds the loaded record of the focused row. A row of a parent plan is refused below, so a
    // double click on it does nothing.
    const auto it = std::find_if(FRows.cbegin(), FRows.cend(), [id](const TTariffTableRowData &R) { return R.Rule.Id == id; });
    if (id == 0 || it == FRows.cend() || it->Inherited)
        return;
    TbuDBConnection *db = CurrentDBConnection();
    FLastError.clear();
    try {
        // The edit is announced before the card opens. When that is declined, the tree is read
        // again and no card is shown; when it fails, the message stays in the label.
        if (!TTariffTableRoutines::BeginEdit(db, id, FInHost)) {
            Reload();
            return;
        }
    } catch (const std::exception &e) {
        FLastError = ErrorText(e);
        FInfo->setText(FLastError);
        return;
    }
    TfrmTariffTableRow card(this, *it, FInHost);
    if (AOnCard)
        AOnCard(&card);
    // What BeginEdit started has to be ended on each way out: an accepted card has saved the row,
    // and any other result calls CancelEdit. Skipping it would leave the edit open.
    if (card.exec() != QDialog::Accepted)
        TTariffTableRoutines::CancelEdit(db, FInHost);
    else
        FModified = true;
    Reload();
}

bool TframeTariffTables::DeleteRow()
{
    // The selected rows and the rows directly under a selected zone, each once.
    QList<qint64> picked;
    for (QTreeWidgetItem *i : FGrid->selectedItems()) {
        // Filtered-out items can still be selected. They are skipped so that nothing is deleted
        // that the user cannot see.
        if (Hidden(i))
            continue;
        if (i->data(0, kKindRole).toInt() == nkRow)
            picked << i->data(0, kIdRole).toLongLong();
        else if (i->data(0, kKindRole).toInt() == nkZone)
            for (int c = 0; c < i->childCount(); ++c)
                if (i->child(c)->data(0, kKindRole).toInt() == nkRow && !i->child(c)->isHidden())
                    picked << i->child(c)->data(0, kIdRole).toLongLong();
    }
    // The second pass drops rows of the parents and repeats. With a zone holding rows 5 and 6
    // selected together with row 5 itself, picked is 5, 6, 5 in some order and ids has each of
    // them once.
    QList<qint64> ids;
    for (qint64 id : picked)
        for (const TTariffTableRowData &r : FRows)
            if (r.Rule.Id == id && !r.Inherited && !ids.contains(id))
                ids << id;
    if (ids.isEmpty())
        return false;
    FLastQuestion = FGrid->selectedItems().size() > 1 ? TariffRows::DeleteRowsQuestion(int(ids.size()))
                                                      : QStringLiteral("Удалить таблицу тарификации?");
    // A Confirm callback, when set, gets the question in place of the message box. FLastQuestion
    // keeps the text in both cases.
    const bool yes = Confirm ? Confirm(FLastQuestion)
                             : QMessageBox::question(this, QStringLiteral("Удаление"), FLastQuestion) == QMessageBox::Yes;
    if (!yes)
        return false;
    FLastError.clear();
    try {
        TTariffTableRoutines::DeleteRows(CurrentDBConnection(), ids, FInHost);
        FModified = true;
    } catch (const std::exception &e) {
        FLastError = ErrorText(e);
    }
    Reload();
    // Put into the label after Reload, which has just overwritten it with the row count.
    if (!FLastError.isEmpty())
        FInfo->setText(FLastError);
    return FLastError.isEmpty();
}

// ---- TfrmTariffTableRow ---------------------------------------------------------------------

namespace {

// The unit combo of a speed limit: the item index is the step of 1024.
QComboBox *SpeedUnits(QWidget *AParent, const QString &AName)
{
    auto *c = new QComboBox(AParent);
    c->setObjectName(AName);
    c->addItems({QStringLiteral("бит/сек"), QStringLiteral("Кбит/сек"), QStringLiteral("Мбит/сек"), QStringLiteral("Гбит/сек")});
    return c;
}

QComboBox *ChoiceCombo(QWidget *AParent, const QString &AName, const QList<TTariffChoice> &AItems, qint64 ACurrent,
                       const QString &ANone = QString())
{
    // The first entry has id 0 and stands for no choice. A current id that is not in the list, for
    // which findData gives -1, falls back to it, so the combo always has a valid selection.
    auto *c = new QComboBox(AParent);
    c->setObjectName(AName);
    c->addItem(ANone, qint64(0));
    for (const TTariffChoice &i : AItems)
        c->addItem(i.Name, i.Id);
    c->setCurrentIndex(std::max(0, c->findData(ACurrent)));
    return c;
}

QVariant NumberOf(const QLineEdit *AEdit)
{
    // Has three outcomes: null for an empty edit, a number, or the text "?" for input that does
    // not read as one. accept recognises the last by its type. A comma is taken as the decimal
    // sign, so "1,5" gives 1.5.
    const QString t = AEdit->text().trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
    if (t.isEmpty())
        return QVariant();
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? QVariant(v) : QVariant(QStringLiteral("?"));
}

} // namespace

TfrmTariffTableRow::TfrmTariffTableRow(QWidget *AParent, const TTariffTableRowData &ARow, bool AInHost)
    : QDialog(AParent), FRow(ARow), FInHost(AInHost)
{
    setObjectName(QStringLiteral("frmTariffTable"));
    setWindowTitle(QStringLiteral("Таблица тарификации"));
    TbuDBConnection *db = CurrentDBConnection();
    // Id 0 marks a new row. It decides on the check boxes of the zone list, the code buttons, the
    // remembered day group and the history page.
    const bool isNew = FRow.Rule.Id == 0;
    TTariffPlanData plan;
    if (db)
        plan = TTariffPlanOps::LoadPlan(db, FRow.Rule.PlanId);
    // The plan's class decides which panels show. Hidden widgets exist all the same, and accept
    // uses the flags kept here to ignore them.
    FServiceClass = plan.ServiceClass;
    const bool classI = FServiceClass == QLatin1String("I"), classT = FServiceClass == QLatin1String("T");
    FClassI = classI;
    FClassT = classT;
    const bool bandwidth = plan.PlanType == QLatin1String("B");
    auto *v = new QVBoxLayout(this);
    FPages = new QTabWidget(this);
    FPages->setObjectName(QStringLiteral("pcPages"));
    v->addWidget(FPages, 1);
    auto *mainPage = new QWidget(FPages);
    mainPage->setObjectName(QStringLiteral("tsMain"));
    FPages->addTab(mainPage, QStringLiteral("Основная"));
    auto *mv = new QVBoxLayout(mainPage);
    auto *form = new QFormLayout;
    mv->addLayout(form);
    auto *planName = new QLabel(plan.Name, mainPage);
    planName->setObjectName(QStringLiteral("lblPlanName"));
    form->addRow(QStringLiteral("Тарифный план:"), planName);
    FZones = new QListWidget(this);
    FZones->setObjectName(QStringLiteral("lstZones"));
    FZones->setMaximumHeight(120);
    if (db)
        for (const TTariffChoice &z : TTariffTableRoutines::Zones(db, FRow.Rule.PlanId)) {
            // An existing row stays in its zone, so the list shows that one alone and without a
            // check box; accept takes it without looking for a check.
            if (!isNew && z.Id != FRow.Rule.ZoneId)
                continue;
            auto *item = new QListWidgetItem(z.Name, FZones);
            item->setData(kIdRole, z.Id);
            // Setting a state, even unchecked, is what makes the list draw a check box for the
            // item.
            if (isNew)
                item->setCheckState(Qt::Unchecked);
        }
    form->addRow(isNew ? QStringLiteral("Зоны:") : QStringLiteral("Зона:"), FZones);
    FDayGroup = new QComboBox(this);
    FDayGroup->setObjectName(QStringLiteral("cmbDayGroup"));
    FDayGroup->setMaxVisibleItems(20);
    if (db)
        for (const TTariffChoice &d : TTariffTableRoutines::DayGroups(db))
            FDayGroup->addItem(d.Name, d.Id);
    // A day group that is not in the list shows the first one instead.
    FDayGroup->setCurrentIndex(std::max(0, FDayGroup->findData(FRow.DayGroupId)));
    form->addRow(QStringLiteral("Группа дней:"), FDayGroup);
    FStart = new QDateEdit(FRow.Rule.StartDay.isValid() ? FRow.Rule.StartDay : QDate::currentDate(), this);
    FStart->setCalendarPopup(true);
    FStart->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    form->addRow(QStringLiteral("Начало действия:"), FStart);
    auto *endRow = new QHBoxLayout;
    // Twelve months after the start is just a proposal for a row without an end. It is not saved
    // while the open-end check is on, and that check starts on for such a row.
    FEnd = new QDateEdit(FRow.Rule.EndDay.isValid() ? FRow.Rule.EndDay : FStart->date().addMonths(12), this);
    FEnd->setCalendarPopup(true);
    FEnd->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    FOpenEnd = new QCheckBox(QStringLiteral("без конца"), this);
    FOpenEnd->setChecked(!FRow.Rule.EndDay.isValid());
    FEnd->setEnabled(!FOpenEnd->isChecked());
    connect(FOpenEnd, &QCheckBox::toggled, FEnd, [this](bool On) { FEnd->setEnabled(!On); });
    endRow->addWidget(FEnd, 1);
    endRow->addWidget(FOpenEnd);
    form->addRow(QStringLiteral("Конец действия:"), endRow);
    FTimeStart = new QLineEdit(FRow.Rule.TimeStart, this);
    FTimeStart->setObjectName(QStringLiteral("edTimeStart"));
    FTimeEnd = new QLineEdit(FRow.Rule.TimeEnd, this);
    FTimeEnd->setObjectName(QStringLiteral("edTimeEnd"));
    form->addRow(QStringLiteral("Время начала [hhmm]:"), FTimeStart);
    form->addRow(QStringLiteral("Время конца [hhmm]:"), FTimeEnd);
    auto *costRow = new QHBoxLayout;
    FCost = new QLineEdit(FRow.Cost, this);
    FCost->setObjectName(QStringLiteral("edCost"));
    FUnit = new QLabel(this);
    FUnit->setObjectName(QStringLiteral("lblUnits"));
    // The label is hidden when the plan has no unit text, so that no gap is left after the
    // currency.
    if (db) {
        const QString unit = TTariffTableRoutines::UnitText(db, FRow.Rule.PlanId);
        FUnit->setText(unit);
        FUnit->setVisible(!unit.isEmpty());
    }
    costRow->addWidget(FCost, 1);
    costRow->addWidget(new QLabel(plan.Currency, this));
    costRow->addWidget(FUnit);
    form->addRow(QStringLiteral("Стоимость:"), costRow);
    auto check = [this](const char *AName, const QString &ACaption, bool AOn) {
        auto *b = new QCheckBox(ACaption, this);
        b->setObjectName(QString::fromLatin1(AName));
        b->setChecked(AOn);
        return b;
    };
    FActive = check("cbIsActive", QStringLiteral("Активна"), FRow.Rule.Active);
    FNoTariff = check("cbNoTariff", QStringLiteral("Нет тарифа"), FRow.NoTariff);
    FIsFlex = check("cbIsFlex", QStringLiteral("Гибкая тарификация по времени"), FRow.IsFlex);
    FUse4B = check("cbUseTariff4B", QStringLiteral("Использовать такой же тариф для стороны В"), FRow.UseTariff4B);
    FNoStat = check("cbNoStat", QStringLiteral("Не включать трафик в статистику"), FRow.NoStat);
    // Flexible time rating is a matter of duration: offered for class 'T' only.
    FIsFlex->setVisible(classT);
    auto *flags = new QGridLayout;
    flags->addWidget(FActive, 0, 0);
    flags->addWidget(FNoTariff, 0, 1);
    flags->addWidget(FIsFlex, 1, 0);
    flags->addWidget(FNoStat, 1, 1);
    flags->addWidget(FUse4B, 2, 0, 1, 2);
    form->addRow(QString(), flags);

    // The discount methods (not for class 'I'): of the value (duration) and of the cost.
    FDiscountPanel = new QWidget(mainPage);
    FDiscountPanel->setObjectName(QStringLiteral("pnlDiscount"));
    auto *df = new QFormLayout(FDiscountPanel);
    df->setContentsMargins(0, 0, 0, 0);
    FVMethod = ChoiceCombo(FDiscountPanel, QStringLiteral("cbVDiscountMethod"),
                           db ? TTariffTableRoutines::DiscountMethods(db, QStringLiteral("V"), FServiceClass) : QList<TTariffChoice>{},
                           FRow.VMethodId);
    FQMethod = ChoiceCombo(FDiscountPanel, QStringLiteral("cbQDiscountMethod"),
                           db ? TTariffTableRoutines::DiscountMethods(db, QStringLiteral("Q"), FServiceClass) : QList<TTariffChoice>{},
                           FRow.QMethodId);
    df->addRow(QStringLiteral("Скидка по значению (длит.):"), FVMethod);
    df->addRow(QStringLiteral("Скидка на стоимость:"), FQMethod);
    // For class "I" the combos are hidden, and accept keeps the methods stored in the row.
    FDiscountPanel->setVisible(!classI);
    mv->addWidget(FDiscountPanel);

    // The row's destination codes: chosen for one row; a new row for several zones takes none.
    auto *codesForm = new QFormLayout;
    mv->addLayout(codesForm);
    auto *codesRow = new QHBoxLayout;
    // This field is for reading only, with "-" for no codes. The codes that get saved are in
    // FCodeIds.
    FCodesText = new QLineEdit(FRow.Codes.isEmpty() ? QStringLiteral("-") : FRow.Codes, this);
    FCodesText->setObjectName(QStringLiteral("memPhoneCodes"));
    FCodesText->setReadOnly(true);
    FCodesText->setToolTip(FRow.Codes);
    FChooseCodes = new QPushButton(QStringLiteral("Выбрать телефонный код"), this);
    FChooseCodes->setObjectName(QStringLiteral("btnChoosePhoneCode"));
    FClearCodes = new QPushButton(QStringLiteral("Очистить"), this);
    FClearCodes->setObjectName(QStringLiteral("btnClearPhoneCode"));
    codesRow->addWidget(FCodesText, 1);
    codesRow->addWidget(FChooseCodes);
    codesRow->addWidget(FClearCodes);
    codesForm->addRow(QStringLiteral("Код направления:"), codesRow);

    // The value range (class 'I'): the row applies while the statistics value is in it.
    FValuePanel = new QWidget(mainPage);
    FValuePanel->setObjectName(QStringLiteral("pnlValues"));
    auto *vv = new QVBoxLayout(FValuePanel);
    vv->setContentsMargins(0, 0, 0, 0);
    auto *vtext = new QLabel(QStringLiteral("При тарификации по статистике эта таблица будет использоваться, если значение "
                                            "статистики находится в диапазоне"),
                             FValuePanel);
    vtext->setWordWrap(true);
    vv->addWidget(vtext);
    auto *values = new QHBoxLayout;
    FValueFrom = new QLineEdit(FRow.ValueFrom, this);
    FValueFrom->setObjectName(QStringLiteral("edValueFrom"));
    FValueTo = new QLineEdit(FRow.ValueTo, this);
    FValueTo->setObjectName(QStringLiteral("edValueTo"));
    QList<TTariffChoice> units;
    if (db)
        units = TTariffTableRoutines::ValueTypes(db, FServiceClass, bandwidth);
    // The unit is stored as a letter and offered under its character code, so the first letter is
    // converted here and turned back in accept. An empty unit selects the entry with id 0.
    FValueType = ChoiceCombo(FValuePanel, QStringLiteral("cbValueType"), units,
                             FRow.Rule.ValueType.isEmpty() ? 0 : qint64(FRow.Rule.ValueType.at(0).unicode()));
    values->addWidget(new QLabel(QStringLiteral("от:"), FValuePanel));
    values->addWidget(FValueFrom);
    values->addWidget(new QLabel(QStringLiteral("до:"), FValuePanel));
    values->addWidget(FValueTo);
    values->addWidget(FValueType, 1);
    vv->addLayout(values);
    FValuePanel->setVisible(classI);
    mv->addWidget(FValuePanel);

    // Individual numbers (class 'T').
    FMaskPanel = new QWidget(mainPage);
    auto *mf = new QFormLayout(FMaskPanel);
    mf->setContentsMargins(0, 0, 0, 0);
    FMasks = new QLineEdit(FRow.Masks, this);
    FMasks->setObjectName(QStringLiteral("edPhoneMasks"));
    mf->addRow(QStringLiteral("Индивидуальные коды:"), FMasks);
    FMaskPanel->setVisible(classT);
    mv->addWidget(FMaskPanel);
    mv->addStretch(1);

    // Page "Дополнительно": the speed limits and access group (class 'I'), the RADIUS attributes,
    // the ISG service (when the installation has them).
    auto *extra = new QWidget(FPages);
    extra->setObjectName(QStringLiteral("tsExtra"));
    FPages->addTab(extra, QStringLiteral("Дополнительно"));
    auto *ev = new QVBoxLayout(extra);
    FLimitsPanel = new QWidget(extra);
    FLimitsPanel->setObjectName(QStringLiteral("pnlLimits"));
    auto *lf = new QFormLayout(FLimitsPanel);
    lf->setContentsMargins(0, 0, 0, 0);
    // The edit and the combo come in as references to the fields, so one helper creates both pairs
    // and fills the fields for good.
    auto speedRow = [this, lf](QLineEdit *&AEdit, QComboBox *&AUnits, const char *AEditName, const char *AUnitsName,
                               const QString &ACaption, const QString &AHint) {
        AEdit = new QLineEdit(FLimitsPanel);
        AEdit->setObjectName(QString::fromLatin1(AEditName));
        AEdit->setToolTip(AHint);
        auto *val = new QDoubleValidator(0.001, 1e15, 3, AEdit);
        val->setNotation(QDoubleValidator::StandardNotation);
        AEdit->setValidator(val);
        AUnits = SpeedUnits(FLimitsPanel, QString::fromLatin1(AUnitsName));
        auto *row = new QHBoxLayout;
        row->addWidget(AEdit, 1);
        row->addWidget(AUnits);
        lf->addRow(ACaption, row);
    };
    speedRow(FSpeedIn, FSpeedInUnits, "edSpeedLimitIn", "cbSpeedLimitInUnits", QStringLiteral("ограничение скорости вх.:"),
             QStringLiteral("ограничение скорости входящего соединения (байт)"));
    speedRow(FSpeedOut, FSpeedOutUnits, "edSpeedLimitOut", "cbSpeedLimitOutUnits",
             QStringLiteral("ограничение скорости исх.:"), QStringLiteral("ограничение скорости исходящего соединения (байт)"));
    FAccessGroup = new QSpinBox(FLimitsPanel);
    FAccessGroup->setObjectName(QStringLiteral("edAccessGroup"));
    // -1 (shown empty) is no access group.
    FAccessGroup->setRange(-1, 999999999);
    FAccessGroup->setSpecialValueText(QStringLiteral(" "));
    FAccessGroup->setValue(FRow.AccessGroup.isNull() ? -1 : int(FRow.AccessGroup.toLongLong()));
    lf->addRow(QStringLiteral("Группа доступа:"), FAccessGroup);
    FLimitsPanel->setVisible(classI);
    ev->addWidget(FLimitsPanel);
    auto *radHead = new QLabel(QStringLiteral("Атрибуты для Radius-сервера"), extra);
    QFont hf = radHead->font();
    hf.setBold(true);
    radHead->setFont(hf);
    ev->addWidget(radHead);
    FRadAttrs = new QLineEdit(FRow.RadAttrList, extra);
    FRadAttrs->setObjectName(QStringLiteral("edRadAttrList"));
    FRadAttrs->setToolTip(QStringLiteral("Дополнительные атрибуты для радиуса при использовании данного тарифа"));
    ev->addWidget(FRadAttrs);
    FIsgPanel = new QWidget(extra);
    FIsgPanel->setObjectName(QStringLiteral("pnlIsg"));
    auto *isf = new QFormLayout(FIsgPanel);
    isf->setContentsMargins(0, 0, 0, 0);
    // Without the feature the services are not queried and the panel stays hidden; FIsgOn then
    // makes accept keep the service stored in the row.
    const bool isg = TbvxFeatures::IsFeatureEnabled(QStringLiteral("ISG_SERVICES"));
    FIsg = ChoiceCombo(FIsgPanel, QStringLiteral("cbIsgService"),
                       db && isg ? TTariffTableRoutines::IsgServices(db) : QList<TTariffChoice>{}, FRow.IsgServiceId);
    isf->addRow(QStringLiteral("Услуга ISG:"), FIsg);
    FIsgPanel->setVisible(isg);
    FIsgOn = isg;
    ev->addWidget(FIsgPanel);
    ev->addStretch(1);

    // The speed limits are stored in bits per second and shown in the unit kept for each combo.
    auto wire = [this](TBvxUnitsUpdater &U, QLineEdit *AEdit, QComboBox *AUnits, QVariant *AValue) {
        // Ties one edit and one combo to one value through callbacks. They refer to members of
        // this card and to its child widgets, which live as long as the connections made here.
        TBvxUnitsUpdater::Slot &s = U[uutValue];
        s.GetEdit = [AEdit] { return NumberOf(AEdit); };
        s.SetEdit = [AEdit](const QVariant &V) {
            AEdit->setText(V.isNull() ? QString() : QString::number(V.toDouble(), 'g', 15));
        };
        s.GetUnit = [AUnits] { return AUnits->currentIndex(); };
        s.SetUnit = [AUnits](int I) { AUnits->setCurrentIndex(I >= 0 && I < AUnits->count() ? I : 0); };
        s.GetValue = [AValue] { return *AValue; };
        s.SetValue = [AValue](const QVariant &V) { *AValue = V; };
        // The flag is -1 for a null limit and 0 otherwise, so an absent limit is kept apart from
        // the number 0.
        s.GetNullFlag = [AValue] { return QVariant(AValue->isNull() ? -1 : 0); };
        // The last unit is remembered separately for each combo, under its object name in the
        // card's settings section.
        s.ReadSetting = [this, AUnits] { return QVariant(GlobalReadInteger(objectName(), AUnits->objectName(), 0)); };
        s.WriteSetting = [this, AUnits](int I) {
            if (TGlobalConfig *c = GlobalConfig())
                c->WriteInteger(objectName(), AUnits->objectName(), I);
        };
        // The remembered unit comes first and then the value, so that the limit is shown in that
        // unit. The signals are connected afterwards, and neither step sets them off.
        U.UnitsRestore(uutValue);
        U.Set(uutValue);
        // A new unit re-shows the stored limit; leaving the edit takes its value.
        connect(AUnits, &QComboBox::currentIndexChanged, this, [&U] { U.Set(uutValue); });
        connect(AEdit, &QLineEdit::editingFinished, this, [&U] { U.Get(uutValue); });
    };
    // The updaters work on these copies and FRow stays as it was loaded. The copies have to be
    // filled before wire shows them.
    FSpeedInValue = FRow.SpeedLimitIn;
    FSpeedOutValue = FRow.SpeedLimitOut;
    wire(FSpeedInUpdater, FSpeedIn, FSpeedInUnits, &FSpeedInValue);
    wire(FSpeedOutUpdater, FSpeedOut, FSpeedOutUnits, &FSpeedOutValue);

    FCodeIds = FRow.Rule.CodeIds;
    // Codes belong to a zone, so a new row offers them only while exactly one zone is checked. An
    // existing row has its fixed zone and can have them chosen at any time.
    auto codeButtons = [this, isNew] {
        int checked = 0;
        for (int i = 0; i < FZones->count(); ++i)
            checked += FZones->item(i)->checkState() == Qt::Checked ? 1 : 0;
        const bool single = !isNew || checked == 1;
        FChooseCodes->setEnabled(single);
        FClearCodes->setEnabled(single);
    };
    // Run once by hand for the starting state; afterwards each change of a check in the zone list
    // runs it.
    codeButtons();
    connect(FZones, &QListWidget::itemChanged, this, codeButtons);
    connect(FChooseCodes, &QPushButton::clicked, this, [this] { ChooseCodes(); });
    connect(FClearCodes, &QPushButton::clicked, this, [this] { SetCodeIds({}); });
    // A new row without a day group takes the one used last.
    if (isNew && FRow.DayGroupId == 0)
        if (const int last = GlobalReadInteger(objectName(), QStringLiteral("day_group_id"), 0); last > 0)
            FDayGroup->setCurrentIndex(std::max(0, FDayGroup->findData(qint64(last))));
    // An edited row's change history.
    if (!isNew)
        FHistory = AddPlanHistoryPage(this, FPages, QStringLiteral("_tariff_table_history"),
                                      QStringLiteral("tariff_table_id"), FRow.Rule.Id);
    FError = new QLabel(this);
    FError->setObjectName(QStringLiteral("lblError"));
    FError->setStyleSheet(QStringLiteral("color: #b00000"));
    FError->setWordWrap(true);
    v->addWidget(FError);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);
    // With "save_pages" an edited row opens on the page used last.
    RestoreCardPage(FPages, objectName(), !isNew);
    FStart->setFocus();
    resize(600, 620);
}

// OK, Cancel and closing the window all end in done, so the page is stored and the history page
// shut down on each of these ways. The base call comes last, as it finishes the dialog.
void TfrmTariffTableRow::done(int AResult)
{
    StoreCardPage(FPages, objectName());
    ClosePlanHistory(FHistory);
    FHistory = nullptr;
    QDialog::done(AResult);
}

std::function<bool(QDialog &)> &TfrmTariffTableRow::CodePickHook()
{
    // One hook for all cards, created at first use. It is returned by reference so that it can be
    // set; while it is set, ChooseCodes asks it instead of opening the selector.
    static std::function<bool(QDialog &)> hook;
    return hook;
}

void TfrmTariffTableRow::SetCodeIds(const QList<qint64> &AIds)
{
    // The ids are what accept saves; the names are looked up just for display. Without a
    // connection the text falls back to "-" while the ids are still kept.
    FCodeIds = AIds;
    QString text;
    if (TbuDBConnection *db = CurrentDBConnection())
        text = TTariffTableRoutines::CodeNames(db, FCodeIds);
    FCodesText->setText(text.isEmpty() ? QStringLiteral("-") : text);
    FCodesText->setToolTip(text);
}

void TfrmTariffTableRow::ChooseCodes()
{
    TbuDBConnection *db = CurrentDBConnection();
    if (!db)
        return;
    // An existing row uses its own zone. A new row has zone 0 and takes the first checked one, and
    // since the button works with a single checked zone, that is the only one.
    qint64 zone = FRow.Rule.ZoneId;
    for (int i = 0; zone == 0 && i < FZones->count(); ++i)
        if (FZones->item(i)->checkState() == Qt::Checked)
            zone = FZones->item(i)->data(kIdRole).toLongLong();
    if (zone == 0)
        return;
    try {
        TfrmCodeSelector d(db, this);
        const TTariffPlanData plan = TTariffPlanOps::LoadPlan(db, FRow.Rule.PlanId);
        d.SetServiceClass(plan.ServiceClass);
        d.SetZoneGroupIds(plan.ZoneGroupId > 0 ? QList<qint64>{plan.ZoneGroupId} : QList<qint64>{}, true);
        d.SetZoneIds({zone}, false);
        d.SetAddCanChangeCallType(true);
        d.SetPhoneCodeIds(FCodeIds);
        // Codes chosen before are searched for up front, so that the selector opens with them.
        if (!FCodeIds.isEmpty())
            d.SearchCodes(false, true, true);
        // The ids are taken over only when the choice was confirmed; otherwise the earlier codes
        // remain.
        const bool ok = CodePickHook() ? CodePickHook()(d) : d.exec() == QDialog::Accepted;
        if (ok)
            SetCodeIds(d.SelectedIds());
    } catch (const std::exception &e) {
        FError->setText(ErrorText(e));
    }
}

void TfrmTariffTableRow::CheckZones(const QList<qint64> &Ids)
{
    // Meant for a new row, whose zones have check boxes. Ids missing from the list are passed
    // over, and each new check also updates the code buttons through itemChanged.
    for (int i = 0; i < FZones->count(); ++i)
        if (Ids.contains(FZones->item(i)->data(kIdRole).toLongLong()))
            FZones->item(i)->setCheckState(Qt::Checked);
}

// Collects the input into a copy of the row, checks it and saves it. A failed check or save writes
// its reason into the card and returns without closing, so the user can correct the input; FRow is
// not changed on the way.
void TfrmTariffTableRow::accept()
{
    QList<qint64> zones;
    for (int i = 0; i < FZones->count(); ++i) {
        QListWidgetItem *it = FZones->item(i);
        // The zone of an existing row has no check box, so it is taken without one.
        if (FRow.Rule.Id != 0 || it->checkState() == Qt::Checked)
            zones << it->data(kIdRole).toLongLong();
    }
    TTariffTableRowData row = FRow;
    row.DayGroupId = FDayGroup->currentData().toLongLong();
    row.Rule.StartDay = FStart->date();
    // An invalid date stands for an open end, whatever the disabled date field still shows.
    row.Rule.EndDay = FOpenEnd->isChecked() ? QDate() : FEnd->date();
    row.Rule.TimeStart = FTimeStart->text().trimmed();
    row.Rule.TimeEnd = FTimeEnd->text().trimmed();
    row.Cost = FCost->text();
    row.NoTariff = FNoTariff->isChecked();
    row.Rule.Active = FActive->isChecked();
    row.ValueFrom = FValueFrom->text();
    row.ValueTo = FValueTo->text();
    // The unit is chosen on the value panel (class 'I'); elsewhere the row keeps its own.
    if (FClassI) {
        const qint64 unit = FValueType->currentData().toLongLong();
        row.Rule.ValueType = unit > 0 ? QString(QChar(char16_t(unit))) : QString();
    }
    // The mask field is hidden for other classes, so the row keeps the masks it came with.
    row.Masks = FClassT ? FMasks->text() : FRow.Masks;
    row.IsFlex = FClassT && FIsFlex->isChecked();
    row.NoStat = FNoStat->isChecked();
    row.UseTariff4B = FUse4B->isChecked();
    row.VMethodId = !FClassI ? FVMethod->currentData().toLongLong() : FRow.VMethodId;
    row.QMethodId = !FClassI ? FQMethod->currentData().toLongLong() : FRow.QMethodId;
    row.RadAttrList = FRadAttrs->text();
    row.IsgServiceId = FIsgOn ? FIsg->currentData().toLongLong() : FRow.IsgServiceId;
    if (FClassI) {
        // Checked before the updaters run, because NumberOf gives a text for input it cannot read
        // and that must not be stored as a limit.
        for (QLineEdit *e : {FSpeedIn, FSpeedOut})
            if (NumberOf(e).typeId() == QMetaType::QString) {
                FError->setText(QStringLiteral("Ограничение скорости: введите число (%1)").arg(e->text()));
                return;
            }
        // The chosen units are remembered, and the edits are read once more here, so the saved
        // limit does not depend on editingFinished having come first.
        FSpeedInUpdater.UnitsSave(uutValue);
        FSpeedInUpdater.Get(uutValue);
        FSpeedOutUpdater.UnitsSave(uutValue);
        FSpeedOutUpdater.Get(uutValue);
        // Bits per second are whole; a fraction of the chosen unit is rounded.
        const auto whole = [](const QVariant &V) { return V.isNull() ? QVariant() : QVariant(qint64(std::llround(V.toDouble()))); };
        // Null stays null, so no limit does not turn into 0; a value such as 1536.4 becomes 1536.
        row.SpeedLimitIn = whole(FSpeedInValue);
        row.SpeedLimitOut = whole(FSpeedOutValue);
        row.AccessGroup = FAccessGroup->value() < 0 ? QVariant() : QVariant(qint64(FAccessGroup->value()));
    }
    // An open upper bound (empty, 0 or -1) takes any value above the lower one.
    if (!row.ValueFrom.trimmed().isEmpty() && !row.ValueTo.trimmed().isEmpty()) {
        bool okFrom = false, okTo = false;
        const double from = QString(row.ValueFrom).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&okFrom);
        const double to = QString(row.ValueTo).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&okTo);
        // Compares only when both texts are numbers. 10 to 5 is refused; 10 to 0 and 10 to -1 pass
        // as open ranges, and 5 to 5 passes because equal bounds are allowed.
        if (okFrom && okTo && to != -1 && !(from > 0 && to == 0) && from > to) {
            FError->setText(QStringLiteral("Неправильный диапазон значений!"));
            return;
        }
    }
    for (const QString &m : TariffRows::SplitPhoneMasks(row.Masks)) {
        bool ok = false;
        // The result itself is not needed, only whether the text reads as a whole number that fits
        // into 64 bits. Letters and overlong digit strings are refused.
        m.toLongLong(&ok);
        if (!ok) {
            FError->setText(QStringLiteral("Ошибка ввода индивидуального кода: нечисловое значение (%1)").arg(m));
            return;
        }
    }
    try {
        // Codes belong to one zone: a row written for several zones keeps the whole zone.
        row.Rule.CodeIds = zones.size() > 1 ? QList<qint64>{} : FCodeIds;
        // The last step that can fail. On an exception the card stays open with the server's
        // message and the input is not lost.
        FSaved = TTariffTableRoutines::SaveRow(CurrentDBConnection(), row, zones, row.Rule.CodeIds, FInHost);
    } catch (const std::exception &e) {
        FError->setText(ErrorText(e));
        return;
    }
    // Remembered after a successful save of a new row only, so editing an old row does not change
    // the proposal for the next new one.
    if (FRow.Rule.Id == 0)
        if (TGlobalConfig *c = GlobalConfig())
            c->WriteInteger(objectName(), QStringLiteral("day_group_id"), int(row.DayGroupId));
    QDialog::accept();
}

void RegisterTariffTablesClasses()
{
    // The text is the key under which the registry knows the class. It has to match what callers
    // ask for, and this function has to run before they do.
    TbvxClassRegistry::Register<TframeTariffPlans>(QStringLiteral("TframeTariffPlans"));
    TbvxClassRegistry::Register<TfrmTariffCalc>(QStringLiteral("TfrmTariffCalc"));
    TbvxClassRegistry::Register<TfrmRadiusAuthTest>(QStringLiteral("TfrmRadiusAuthTest"));
}

#include "moc_tariff_tables_frames.cpp"
