// The tariff plans frame (see tariff_tables_frames.h).
#include "tariffs/tariff_tables_frames.h"
#include "tariffs/tariff_frames_p.h"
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

#include "ui/application.h"

#include <QActionGroup>
#include <QMenu>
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

using namespace TariffFrames;

// ---- TframeTariffPlans ----------------------------------------------------------------------

TframeTariffPlans::TframeTariffPlans(QObject *AOwner) : TswDataFrame(AOwner)
{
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
    // The two actions act as one switch: checking one unchecks the other, so testing FShowCommon
    // alone tells which view is on.
    common->setExclusive(true);
    FShowAll = bar->addAction(QStringLiteral("Все планы"));
    FShowAll->setObjectName(QStringLiteral("acShowAll"));
    FShowAll->setToolTip(QStringLiteral("Показывать все тарифные планы"));
    FShowCommon = bar->addAction(QStringLiteral("Общие планы"));
    FShowCommon->setObjectName(QStringLiteral("acShowCommon"));
    FShowCommon->setToolTip(QStringLiteral("Показывать только общие тарифные планы"));
    for (QAction *a : {FShowAll, FShowCommon}) {
        a->setCheckable(true);
        common->addAction(a);
        // triggered comes from the user's click, not from setChecked, so the preset below does not
        // start a Rebuild. Code that switches the view itself, as GoToGroup does, has to call
        // Rebuild.
        connect(a, &QAction::triggered, this, [this] { Rebuild(); });
    }
    FShowCommon->setChecked(true);
    FByCategories = bar->addAction(QStringLiteral("Группировать по категориям"));
    FByCategories->setObjectName(QStringLiteral("acByPlanCategories"));
    FByCategories->setCheckable(true);
    // Checked before the connect below, because ApplyCategoryView reads FTabs, which does not
    // exist yet at this point.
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
    // Makes an action owned by the frame. The object name matters: SetOnlyPlanGroupsForChoice
    // finds the actions it hides by these names.
    auto action = [this](const char *AName, const QString &ACaption, const QString &AHint = QString()) {
        auto *a = new QAction(ACaption, this);
        a->setObjectName(QString::fromLatin1(AName));
        if (!AHint.isEmpty())
            a->setToolTip(AHint);
        return a;
    };
    acNewRootPlan = action("acNewRootPlan", QStringLiteral("Создать основной тарифный план"),
                           QStringLiteral("Создать тарифный план"));
    acNewSubPlan = action("acNewSubPlan", QStringLiteral("Создать дочерний тарифный план"));
    acNewGroup = action("acNewGroup", QStringLiteral("Создать группу планов"),
                        QStringLiteral("Создать новую группу тарифных планов"));
    acAddPlanToGroup = action("acAddPlanToGroup", QStringLiteral("Добавить план в группу"),
                              QStringLiteral("Добавить тарифный план в группу тар. планов"));
    acCopyPlan = action("acCopyPlan", QStringLiteral("Копировать тарифный план"));
    acEdit = action("acEdit", QStringLiteral("Изменить"));
    acDel = action("acDel", QStringLiteral("Удалить"), QStringLiteral("Удалить выбранные тарифные планы"));
    acTariffTables = action("acTariffTables", QStringLiteral("Таблицы тарификации"),
                            QStringLiteral("Показать таблицы тарификации для выбранного тар. плана"));
    acExportTT = action("acExportTT", QStringLiteral("Тарифы для выгрузки"));
    acChangeCost = action("acChangeCost", QStringLiteral("Изменить стоимость"),
                          QStringLiteral("Изменить стоимость выбранных планов"));
    acShowLinkedServicesInfo = action("acShowLinkedServicesInfo", QStringLiteral("Показать услуги ГТП"),
                                      QStringLiteral("Услуги, использующие тарифный план"));
    acGoToPlan = action("acGoToPlan", QStringLiteral("Перейти к плану"));
    auto *create = new QMenu(QStringLiteral("Создать"), this);
    create->setObjectName(QStringLiteral("smCreate"));
    create->addActions({acNewRootPlan, acNewSubPlan, acNewGroup, acAddPlanToGroup});
    create->addSeparator();
    create->addAction(acCopyPlan);
    auto *createButton = new QToolButton(bar);
    createButton->setText(create->title());
    createButton->setMenu(create);
    createButton->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(createButton);
    bar->addAction(acEdit);
    bar->addAction(acDel);
    bar->addSeparator();
    bar->addAction(acTariffTables);
    bar->addAction(acExportTT);
    bar->addAction(acChangeCost);
    bar->addSeparator();
    bar->addAction(acShowLinkedServicesInfo);
    // Toolbar buttons show the icon text and menus show the text, so this action has a different
    // caption on the toolbar.
    acShowLinkedServicesInfo->setIconText(QStringLiteral("Показать связанные услуги"));
    connect(acNewRootPlan, &QAction::triggered, this, [this] { NewPlan(false); });
    connect(acNewSubPlan, &QAction::triggered, this, [this] { NewPlan(true); });
    // FGroups is created further down. The lambda reads the member when the action is triggered,
    // so connecting here is early enough.
    connect(acNewGroup, &QAction::triggered, this, [this] { GuardedCall([this] { FGroups->NewGroup(); }); });
    connect(acAddPlanToGroup, &QAction::triggered, this, [this] { GuardedCall([this] { FGroups->AddPlanToGroup(); }); });
    connect(acCopyPlan, &QAction::triggered, this, [this] { CopyPlans(); });
    connect(acEdit, &QAction::triggered, this, [this] { EditCurrent(); });
    // One delete action serves both tabs: on the groups tab it removes a membership or a group,
    // elsewhere the selected plans.
    connect(acDel, &QAction::triggered, this, [this] { FTabs->currentIndex() == 1 ? DeleteInGroups() : DeletePlans(); });
    connect(acTariffTables, &QAction::triggered, this, [this] { ShowTariffTables(); });
    connect(acExportTT, &QAction::triggered, this, [this] { ShowExport(); });
    connect(acChangeCost, &QAction::triggered, this, [this] { ChangeCost(); });
    connect(acShowLinkedServicesInfo, &QAction::triggered, this, [this] { ShowLinkedServicesInfo(); });
    connect(acGoToPlan, &QAction::triggered, this, [this] { GoToPlan(); });
    v->addWidget(bar);
    FTree = new QTreeWidget(this);
    FTree->setObjectName(QStringLiteral("vstPlans"));
    FTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FTree->setHeaderLabels({QStringLiteral("Название тарифного плана"), QStringLiteral("Схема тарифных зон"),
                            QStringLiteral("Валюта"), QStringLiteral("Период действия"),
                            QStringLiteral("Требуется сбор статистики"), QStringLiteral("Филиал/Реквизиты")});
    FTree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    FTree->setColumnWidth(1, 170);
    FTree->setColumnWidth(3, 190);
    // The plans and, on a tab of their own, the plan groups with the plans in them.
    FTabs = new QTabWidget(this);
    FTabs->setObjectName(QStringLiteral("pcPlans"));
    FTabs->addTab(FTree, QStringLiteral("Планы"));
    FGroups = new TframeTariffPlanGroups(FTabs);
    FTabs->addTab(FGroups, QStringLiteral("Группы"));
    // The popups of the trees; a double click edits, as their default item does.
    auto separator = [this] {
        auto *a = new QAction(this);
        a->setSeparator(true);
        return a;
    };
    auto *activeOnly = new QAction(FActiveOnly->text(), this);
    activeOnly->setObjectName(QStringLiteral("acShowActiveOnly"));
    activeOnly->setCheckable(true);
    // The menu action and the check box mirror each other. toggled is emitted on a real change
    // alone, so the two connections do not call each other endlessly.
    connect(activeOnly, &QAction::toggled, FActiveOnly, &QCheckBox::setChecked);
    connect(FActiveOnly, &QCheckBox::toggled, activeOnly, &QAction::setChecked);
    FTree->setContextMenuPolicy(Qt::ActionsContextMenu);
    // With ActionsContextMenu the popup is the widget's own action list in the order added here.
    // The toolbar shares these actions, so enabling one in UpdateActions shows in both places.
    FTree->addActions({acNewRootPlan, acNewSubPlan, acCopyPlan, acEdit, acDel, separator(), activeOnly, separator(),
                       acTariffTables, separator(), acChangeCost});
    FGroups->Tree()->setContextMenuPolicy(Qt::ActionsContextMenu);
    FGroups->Tree()->addActions({acGoToPlan, separator(), acNewGroup, acAddPlanToGroup, acEdit, acDel, separator(),
                                 FShowAll, FShowCommon, separator(), acTariffTables});
    for (QTreeWidget *t : {FTree, FGroups->Tree()})
        connect(t, &QTreeWidget::itemDoubleClicked, this, [this] {
            // The states are worked out again for the node just clicked. A category row has no
            // plan id, so acEdit is off there and the double click edits nothing.
            UpdateActions();
            if (acEdit->isEnabled())
                acEdit->trigger();
        });
    // Beside the tabs the groups of the focused plan; a double click goes to the group.
    auto *split = new QSplitter(Qt::Horizontal, this);
    FSplit = split;
    split->setObjectName(QStringLiteral("plans_split"));
    split->addWidget(FTabs);
    // A child created with the splitter as parent joins it by itself. It comes after FTabs, so it
    // is pane 1, the index whose width SaveSettings reads.
    FLinked = new QTreeWidget(split);
    FLinked->setObjectName(QStringLiteral("vstGroupPlans"));
    FLinked->setHeaderLabels({QStringLiteral("Группы, связанные с планом")});
    FLinked->setRootIsDecorated(false);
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
    connect(FZoneGroup, &QComboBox::currentIndexChanged, this, [this] {
        // ZoneGroupID follows the combo, and Rebuild filters by it. An empty combo has index -1
        // and gives 0, which filters nothing.
        ZoneGroupID = FZoneGroup->currentIndex() < 0 ? 0 : FZoneGroup->currentData().toLongLong();
        Rebuild();
    });
    connect(FActiveOnly, &QCheckBox::toggled, this, [this] { Rebuild(); });
    connect(FTree, &QTreeWidget::currentItemChanged, this, [this] { RebuildLinked(); });
    connect(FTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *I) {
        // A category row or no row at all gives id 0, which matches no plan and empties the
        // remark. The label also carries the messages of Report, so a message lasts until the
        // focus moves.
        const qint64 id = I ? I->data(0, kIdRole).toLongLong() : 0;
        QString remark;
        for (const TTariffPlanItem &p : FPlans)
            if (p.Id == id)
                remark = p.Remark;
        FRemark->setText(remark);
        FRemark->setToolTip(remark);
    });
    // An open view of linked services follows a plan, group or membership newly focused.
    auto followLinked = [this] {
        qint64 g = 0, p = 0;
        // LinkedTarget is asked for its result alone, since the window fetches the ids itself on
        // reload. On a node without a target the window keeps its last list.
        if (FLinkedWindow && LinkedTarget(g, p))
            static_cast<TfrmLinkedServices *>(FLinkedWindow.data())->Reload();
    };
    connect(FTree, &QTreeWidget::currentItemChanged, this, [this, followLinked] {
        UpdateActions();
        followLinked();
    });
    connect(FGroups->Tree(), &QTreeWidget::currentItemChanged, this, [this, followLinked] {
        UpdateActions();
        RebuildLinked();
        followLinked();
    });
    connect(FTabs, &QTabWidget::currentChanged, this, [this] {
        // The category check is one button for two tabs, so a tab takes over its state when shown.
        // With both tabs grouped, unchecking on the plans tab changes FViewMode[0]; going to the
        // groups then finds FViewMode[1] still true against an unchecked button, sets it to false
        // and rebuilds.
        UpdateViewActions();
        ApplyCategoryView();
        UpdateActions();
    });
    // The first tab became current before currentChanged was connected, so the starting states are
    // set by hand.
    UpdateViewActions();
    UpdateActions();
}

// The rules of the actions, for the focused node of the shown tab.
void TframeTariffPlans::UpdateActions()
{
    // Ids are read for the shown tab and stay 0 for the other one. A test such as plan > 0
    // therefore already implies the plans tab, and member > 0 the groups tab.
    const bool plans = FTabs->currentIndex() == 0, groups = FTabs->currentIndex() == 1;
    const bool classChosen = FClass->currentIndex() >= 0;
    const qint64 plan = plans ? CurrentPlanId() : 0;
    const qint64 group = groups ? FGroups->CurrentGroupId() : 0;
    const qint64 member = groups ? FGroups->CurrentPlanId() : 0;
    auto allow = [](const char *AObject, const QString &AVerb) {
        return TbvxPermissions::Allow(QString::fromLatin1(AObject), AVerb, QString(), true);
    };
    const QString create = QStringLiteral("create"), edit = QStringLiteral("edit"), del = QStringLiteral("delete");
    acNewRootPlan->setEnabled(plans && classChosen && allow("tariff_plans", create));
    acNewSubPlan->setEnabled(plans && plan > 0 && classChosen && allow("tariff_plans", create));
    // Copying has the same conditions as a new sub-plan: a focused plan, a chosen class and the
    // create right. Line order matters, as the state is read from the action just set.
    acCopyPlan->setEnabled(acNewSubPlan->isEnabled());
    acNewGroup->setEnabled(groups && classChosen && allow("tariff_plan_groups", create));
    acAddPlanToGroup->setEnabled(groups && group > 0 && allow("tariff_plan_groups", edit));
    // Tells whether the focused node allows a verb. A plan or a membership is judged by the rights
    // on plans, a group row by those on groups. With group 7 and member 12 the plan right decides;
    // with group 7 and member 0 the group right does.
    const auto onNode = [&](const QString &AVerb) {
        return ((plan > 0 || member > 0) && allow("tariff_plans", AVerb))
               || (group > 0 && member == 0 && allow("tariff_plan_groups", AVerb));
    };
    acEdit->setEnabled(onNode(edit));
    acDel->setEnabled(onNode(del));
    acTariffTables->setEnabled((plan > 0 || member > 0) && allow("tariff_tables", QStringLiteral("browse")));
    acExportTT->setEnabled(plans && plan > 0);
    acChangeCost->setEnabled(CanChangeCost());
    // The same condition under which LinkedTarget returns true, so the enabled action finds
    // something to show.
    acShowLinkedServicesInfo->setEnabled(plan > 0 || group > 0);
    acGoToPlan->setEnabled(member > 0);
}

// The plan of the focused membership on the plans tab; false when the plans tab does not show it.
bool TframeTariffPlans::GoToPlan()
{
    // The plan id is read before the tab changes, because the change can run ApplyCategoryView and
    // Rebuild, which refill both trees. With FOnlyGroups the plans tab is hidden and there is
    // nowhere to go.
    const qint64 plan = FTabs->currentIndex() == 1 ? FGroups->CurrentPlanId() : 0;
    if (plan <= 0 || FOnlyGroups)
        return false;
    FTabs->setCurrentIndex(0);
    if (!FocusPlan(plan))
        return false;
    FTree->setFocus();
    return true;
}

// Edits what the shown tab has in focus; the toolbar, the popups and a double click on either tree
// arrive here through acEdit.
void TframeTariffPlans::EditCurrent()
{
    if (FTabs->currentIndex() == 1)
        GuardedCall([this] { FGroups->EditCurrent(); });
    else
        EditPlan();
}

// SaveSettings clears FInitialized, so a frame that went through DoDone is not saved twice. The
// child widgets still exist in this body, as QObject deletes them later, so their state can be
// read.
TframeTariffPlans::~TframeTariffPlans()
{
    if (FInitialized)
        SaveSettings();
}

// Fills the choosers and restores the saved view without loading plans; DoLoadData does that.
// Signals are blocked while values are set, otherwise each change would start a Rebuild on a half
// restored frame.
void TframeTariffPlans::DoInit()
{
    TswDataFrame::DoInit();
    const QSignalBlocker block(FClass);
    FClass->clear();
    // The numeric class id is a character code and is stored as a one-letter string: 84 becomes
    // "T". GetServiceClass and the findData calls below rely on that form.
    if (TbuDBConnection *db = CurrentDBConnection())
        for (const TTariffChoice &c : TTariffTableRoutines::ServiceClasses(db))
            FClass->addItem(c.Name, QString(QChar(char16_t(c.Id))));
    // A class handed over by a chooser is fixed.
    const int given = ServiceClass.isNull() ? -1 : FClass->findData(QString(ServiceClass));
    const int t = FClass->findData(QStringLiteral("T"));
    // A class handed over wins, then "T", then the first item. If no classes were loaded the index
    // stays -1, and Rebuild stops after clearing the tree.
    FClass->setCurrentIndex(given >= 0 ? given : t >= 0 ? t : 0);
    FClass->setEnabled(ServiceClass.isNull());
    FillZoneGroups();
    LoadTreeColumns(objectName(), FTree);
    LoadTreeColumns(objectName(), FGroups->Tree());
    const QSignalBlocker active(FActiveOnly);
    FActiveOnly->setChecked(GlobalReadInteger(objectName(), QStringLiteral("view_active"), 0) != 0);
    if (const int width = GlobalReadInteger(objectName(), QStringLiteral("plans_split"), kLinkedWidth); width > 0) {
        // The left pane keeps at least 100. With a saved width of 230, a splitter of 640 gives 410
        // and 230, while one of 200 is treated as 330 and gives 100 and 230.
        const int total = std::max(FSplit->width(), width + 100);
        FSplit->setSizes({total - width, width});
    }
    {
        // Unblocked, the toggle would reach ApplyCategoryView, which sets the shown tab alone;
        // both modes are set together below.
        const QSignalBlocker cats(FByCategories);
        FByCategories->setChecked(GlobalReadBoolean(objectName(), QStringLiteral("acByPlanCategories"), true));
    }
    // Both tabs start in the saved view.
    FViewMode[0] = FViewMode[1] = FByCategories->isChecked();
    FGroups->SetView(FShowCommon->isChecked(), FViewMode[1]);
    UpdateViewActions();
    // Set last: until then ApplyCategoryView does not rebuild, and neither DoDone nor the
    // destructor writes settings, so unread ones are not overwritten with defaults.
    FInitialized = true;
}

// An index outside the two tabs, such as -1 for no current tab, counts as not grouped.
bool TframeTariffPlans::ByCategories(int ATab) const
{
    return ATab >= 0 && ATab < 2 && FViewMode[ATab];
}

// The category check is the view of the shown tab; a change rebuilds what it shows.
void TframeTariffPlans::ApplyCategoryView()
{
    const int tab = FTabs->currentIndex();
    // Called on each tab change too, so an unchanged mode returns at once and saves a reload from
    // the database.
    if (tab < 0 || tab > 1 || FViewMode[tab] == FByCategories->isChecked())
        return;
    FViewMode[tab] = FByCategories->isChecked();
    if (FInitialized)
        Rebuild();
}

// The switch can be worked on the groups tab alone, but Rebuild applies its state to both trees,
// so a choice made there also decides which plans are listed.
void TframeTariffPlans::UpdateViewActions()
{
    const bool groups = FTabs->currentIndex() == 1;
    FShowAll->setEnabled(groups);
    FShowCommon->setEnabled(groups);
}

// Written at Done and, for a frame never done, when it goes; a scheme handed over by a chooser
// is not the user's and leaves the saved one alone.
void TframeTariffPlans::SaveSettings()
{
    // Cleared first, so that the destructor does not write again after DoDone.
    FInitialized = false;
    SaveTreeColumns(objectName(), FTree);
    SaveTreeColumns(objectName(), FGroups->Tree());
    if (TGlobalConfig *c = GlobalConfig()) {
        c->WriteInteger(objectName(), QStringLiteral("view_active"), FActiveOnly->isChecked() ? 1 : 0);
        c->WriteBoolean(objectName(), QStringLiteral("acByPlanCategories"), FByCategories->isChecked());
        // A pane dragged shut has width 0. It is not stored, so the last visible width comes back
        // next time.
        if (FSplit->sizes().size() == 2 && FSplit->sizes().at(1) > 0)
            c->WriteInteger(objectName(), QStringLiteral("plans_split"), FSplit->sizes().at(1));
        if (FRememberScheme)
            c->WriteInteger(objectName(), QStringLiteral("cbZoneGroup"), int(std::max<qint64>(0, ZoneGroupID)));
    }
}

// Loads the schemes and settles which one filters the plans. The combo is blocked throughout, so
// ZoneGroupID is set by hand at the end and no Rebuild starts.
void TframeTariffPlans::FillZoneGroups()
{
    const QSignalBlocker block(FZoneGroup);
    FZoneGroup->clear();
    // The entry with id 0 comes first and stays outside the sort. Filters test ZoneGroupID > 0, so
    // 0 means plans of any scheme.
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
        // The incoming ZoneGroupID has three cases: above 0 it is fixed and the combo is locked;
        // below 0 the saved scheme is used and saved again; 0 starts with no scheme filter and
        // saves nothing. It must be judged once, as the end of this method overwrites it: -1 could
        // become 5, and a second Init would take that for a fixed scheme.
        FSchemeTaken = true;
        FSchemeFixed = ZoneGroupID > 0;
        FRememberScheme = ZoneGroupID < 0;
    }
    FZoneGroup->setEnabled(!FSchemeFixed);
    if (FRememberScheme)
        ZoneGroupID = std::max(0, GlobalReadInteger(objectName(), QStringLiteral("cbZoneGroup"), 0));
    // A scheme missing from the list falls back to the first entry. ZoneGroupID is then read back
    // from the combo, so the filter matches what is displayed.
    const int at = FZoneGroup->findData(ZoneGroupID);
    FZoneGroup->setCurrentIndex(at >= 0 ? at : 0);
    ZoneGroupID = FZoneGroup->currentData().toLongLong();
}

// Settings are saved before the base class finishes the frame. FInitialized makes a second Done
// without a new Init skip the saving.
void TframeTariffPlans::DoDone()
{
    if (FInitialized)
        SaveSettings();
    TswDataFrame::DoDone();
}

// Refills the side list for the focused plan. It is cleared before any early return, so a
// category, a group row or a lost connection leaves it empty instead of showing the groups of the
// previous plan.
void TframeTariffPlans::RebuildLinked()
{
    FLinked->clear();
    // The plan of the focused plan node, or of the focused membership.
    const qint64 plan = FTabs->currentIndex() == 1 ? FGroups->CurrentPlanId() : CurrentPlanId();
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
    std::sort(found.begin(), found.end(), [](QTreeWidgetItem *A, QTreeWidgetItem *B) {
        return QString::localeAwareCompare(A->text(0), B->text(0)) < 0;
    });
    // The items were built without a parent so they could be sorted first; the tree takes
    // ownership of them here.
    FLinked->addTopLevelItems(found);
}

bool TframeTariffPlans::GoToGroup()
{
    QTreeWidgetItem *i = FLinked->currentItem();
    if (!i)
        return false;
    // The id is copied out before the tab changes. That change can run Rebuild and with it
    // RebuildLinked, which deletes the item i points to.
    const qint64 group = i->data(0, kIdRole).toLongLong();
    FTabs->setCurrentIndex(1);
    // A group hidden by "Общие планы" is found after switching to "Все планы".
    if (!FGroups->Shown(group) && FShowCommon->isChecked()) {
        // setChecked does not emit triggered, so the rebuild has to be called explicitly.
        FShowAll->setChecked(true);
        Rebuild();
    }
    // Success means the group is the current item, which the use of currentItem() below depends
    // on. On failure the groups tab stays in front.
    if (!FGroups->FocusGroup(group))
        return false;
    FGroups->Tree()->setFocus();
    FGroups->Tree()->currentItem()->setExpanded(true);
    return true;
}

void TframeTariffPlans::DoLoadData()
{
    TswDataFrame::DoLoadData();
    // The trees must be filled before PositionOnChoice, which looks for rows to focus.
    Rebuild();
    PositionOnChoice();
}

void TframeTariffPlans::SetOnlyPlanGroupsForChoice()
{
    // Turns the frame into a chooser of groups. The actions are hidden and not just disabled,
    // because UpdateActions sets the enabled state again at each focus change but does not touch
    // visibility.
    FOnlyGroups = true;
    FTabs->setTabVisible(0, false);
    FTabs->setCurrentIndex(1);
    // What works on the plans tab alone has nothing to work on; the remark is a plan's.
    for (const char *name : {"acNewRootPlan", "acNewSubPlan", "acCopyPlan", "acChangeCost", "acExportTT", "acGoToPlan"})
        if (auto *a = findChild<QAction *>(QString::fromLatin1(name)))
            a->setVisible(false);
    FRemark->hide();
}

// The group (and plan) handed over: a group row unless its services choose one plan, then the
// membership of that plan.
void TframeTariffPlans::PositionOnChoice()
{
    // A chooser of plans loses the groups tab, and a group handed over is not looked at.
    if (SelectMode == smPlan) {
        FTabs->setTabVisible(1, false);
        FTabs->setCurrentIndex(0);
        if (TariffPlanID > 0)
            FocusPlan(TariffPlanID);
        return;
    }
    if (SelectMode == smGroup || FOnlyGroups)
        FTabs->setCurrentIndex(1);
    // With nothing handed over the focus set by Rebuild stays.
    if (TariffGroupID <= 0 && TariffPlanID <= 0)
        return;
    FTabs->setCurrentIndex(1);
    const bool subtable = FGroups->IsSubtable(TariffGroupID);
    // FocusGroup runs with the plan first and falls back to the group row if that membership
    // cannot be focused. For group 5 and plan 40 the result is the row of 40 under 5, or the row
    // of 5 if 5 is not a subtable or 40 is not found there.
    if (!subtable || TariffPlanID <= 0 || !FGroups->FocusGroup(TariffGroupID, TariffPlanID))
        FGroups->FocusGroup(TariffGroupID);
}

// The chosen group, or 0 on the plans tab, where a choice is a plan alone.
qint64 TframeTariffPlans::GetTariffGroupID() const
{
    return FTabs->currentIndex() == 1 ? FGroups->CurrentGroupId() : 0;
}

// The chosen plan. On the groups tab a plan counts only inside a subtable group; for another group
// the result is 0 even with a membership focused, and the choice is the group.
qint64 TframeTariffPlans::GetTariffPlanID() const
{
    if (FTabs->currentIndex() != 1)
        return CurrentPlanId();
    const qint64 group = FGroups->CurrentGroupId();
    if (group <= 0 || !FGroups->IsSubtable(group))
        return 0;
    if (const qint64 plan = FGroups->CurrentPlanId(); plan > 0)
        return plan;
    // On the row of a subtable group itself its first plan stands for the choice, and a group
    // without rows below it gives 0. The role is the one that DeleteInGroups reads the plan from.
    QTreeWidgetItem *i = FGroups->Tree()->currentItem();
    return i && i->childCount() ? i->child(0)->data(0, Qt::UserRole + 2).toLongLong() : 0;
}

// Returns a null QChar when no class is selected; otherwise the single letter stored by DoInit.
QChar TframeTariffPlans::GetServiceClass() const
{
    const QString c = FClass->currentData().toString();
    return c.isEmpty() ? QChar() : c.at(0);
}

// Category rows carry no kIdRole, and an unset role reads as 0. Callers therefore test for a value
// above 0 to know that a plan is focused.
qint64 TframeTariffPlans::CurrentPlanId() const
{
    QTreeWidgetItem *i = FTree->currentItem();
    return i ? i->data(0, kIdRole).toLongLong() : 0;
}

// The category that NewPlan offers for a new plan. On a plan it comes from the plan's own data,
// because a sub-plan stands under its parent and not directly under a category row.
qint64 TframeTariffPlans::FocusedCategoryId() const
{
    QTreeWidgetItem *i = FTree->currentItem();
    if (!i)
        return 0;
    if (const qint64 plan = i->data(0, kIdRole).toLongLong(); plan > 0) {
        for (const TTariffPlanItem &p : FPlans)
            if (p.Id == plan)
                return p.CategoryId;
        return 0;
    }
    return i->data(0, kCategoryRole).toLongLong();
}

// Searches the rows in the tree, so a plan hidden by a filter gives false and the focus stays
// where it was. Success fires currentItemChanged, which refreshes the side list, the remark and
// the actions.
bool TframeTariffPlans::FocusPlan(qint64 APlanId)
{
    for (QTreeWidgetItemIterator it(FTree); *it; ++it)
        if ((*it)->data(0, kIdRole).toLongLong() == APlanId) {
            FTree->setCurrentItem(*it);
            return true;
        }
    return false;
}

void TframeTariffPlans::Rebuild()
{
    // Remembered before clear(), which removes the current item.
    const qint64 focused = CurrentPlanId();
    FTree->clear();
    TbuDBConnection *db = CurrentDBConnection();
    if (!db || FClass->currentIndex() < 0)
        return;
    // Filter and view are handed over first, so that the groups are rebuilt with the new values.
    FGroups->SetFilter(ZoneGroupID, SelectMode != smNone || FOnlyGroups, ServiceGroupID);
    FGroups->SetView(FShowCommon->isChecked(), FViewMode[1]);
    FGroups->Rebuild(FClass->currentData().toString());
    // FPlans holds the plans of the class before filtering. Look-ups by id and the check for
    // children in DeletePlans thus also see plans that the tree hides.
    FPlans = TTariffTableRoutines::Plans(db, FClass->currentData().toString());
    const QDate today = QDate::currentDate();
    QHash<qint64, QTreeWidgetItem *> categories, plans;
    QHash<qint64, TTariffPlanItem> byId;
    for (const TTariffPlanItem &p : FPlans)
        byId.insert(p.Id, p);
    const bool bandwidth = TbvxFeatures::IsFeatureEnabled(QStringLiteral("BANDWIDTH"));
    // A plan is shown when it passes and so do its parents (a child of a hidden plan is hidden).
    std::function<bool(qint64, int)> shown = [&](qint64 Id, int Depth) {
        // Climbs from the plan to its root. If 3 is under 2 and 2 under 1, then 3 is shown when 3,
        // 2 and 1 pass. A parent missing from byId hides the plan, and the depth limit ends the
        // climb if the parent links form a circle.
        const auto it = byId.constFind(Id);
        if (it == byId.cend() || Depth > 64)
            return false;
        if (FActiveOnly->isChecked() && !Current(*it, today))
            return false;
        if (ZoneGroupID > 0 && it->ZoneGroupId != ZoneGroupID)
            return false;
        if (FShowCommon->isChecked() && !it->Common)
            return false;
        // Bandwidth plans only where bandwidth rating is switched on.
        if (it->PlanType == QLatin1String("B") && !bandwidth)
            return false;
        return it->ParentId == 0 || shown(it->ParentId, Depth + 1);
    };
    // Returns the row of a plan, making the parent's row first when needed. The plans hash gives
    // each plan one row whatever the order in FPlans. The recursion has no limit of its own: it is
    // called for plans that passed shown, whose chain of parents is known to end.
    std::function<QTreeWidgetItem *(const TTariffPlanItem &)> node = [&](const TTariffPlanItem &P) -> QTreeWidgetItem * {
        if (QTreeWidgetItem *done = plans.value(P.Id))
            return done;
        QTreeWidgetItem *parent = nullptr;
        if (P.ParentId != 0 && byId.contains(P.ParentId))
            parent = node(byId.value(P.ParentId));
        else if (FViewMode[0]) {
            // Category rows are made on first use, so a category without shown plans does not
            // appear. A sub-plan goes under its parent even if its category differs.
            parent = categories.value(P.CategoryId);
            if (!parent) {
                parent = new QTreeWidgetItem(FTree, {P.Category});
                parent->setData(0, kCategoryRole, P.CategoryId);
                // Spanning has an effect only on an item already in a tree, which is why the row
                // is created with FTree as its parent.
                parent->setFirstColumnSpanned(true);
                for (int c = 0; c < FTree->columnCount(); ++c)
                    parent->setBackground(c, kCategoryBand);
                categories.insert(P.CategoryId, parent);
            }
        }
        const QStringList texts{P.Name, P.ZoneGroup, P.Currency, Period(P.Begin, P.End),
                                P.NeedStat ? QStringLiteral("Да") : QString(), P.CompanyInfo};
        auto *item = parent ? new QTreeWidgetItem(parent, texts) : new QTreeWidgetItem(FTree, texts);
        item->setData(0, kIdRole, P.Id);
        if (!Current(P, today))
            for (int c = 0; c < FTree->columnCount(); ++c)
                item->setForeground(c, QColor(Qt::gray));
        // Bold marks the common plans; with "Все планы" they stand among the others.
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
    // The former plan gets the focus back if it is still shown. Otherwise the first plan row is
    // taken, passing over category rows, whose id reads as 0.
    if (focused == 0 || !FocusPlan(focused)) {
        for (QTreeWidgetItemIterator it(FTree); *it; ++it)
            if ((*it)->data(0, kIdRole).toLongLong() > 0) {
                FTree->setCurrentItem(*it);
                break;
            }
    }
    // Called directly, since an empty tree may bring no focus change to trigger them, and the
    // groups tree was refilled as well.
    RebuildLinked();
    UpdateActions();
}

// Gives, for a plan "Базовый" in the scheme "Город", the title "Таблицы тарификации: Базовый
// [Город]".
QString TframeTariffPlans::TablesCaption(const TTariffPlanItem &APlan)
{
    return QStringLiteral("Таблицы тарификации: ") + APlan.Name + QStringLiteral(" [") + APlan.ZoneGroup
           + QStringLiteral("]");
}

void TframeTariffPlans::ShowTariffTables()
{
    const qint64 id = CurrentPlanId();
    if (id <= 0)
        return;
    TTariffPlanItem plan;
    for (const TTariffPlanItem &p : FPlans)
        if (p.Id == id)
            plan = p;
    // The window lives on the stack and owns the frame. The frame therefore outlives exec(), and
    // Done has to be called before this method returns and destroys both.
    QDialog window(this);
    window.setWindowTitle(TablesCaption(plan));
    auto *v = new QVBoxLayout(&window);
    auto *frame = new TframeTariffTables(&window, id);
    v->addWidget(frame);
    window.resize(1000, 520);
    window.exec();
    // Changed rows start the re-billing check of the plan.
    frame->Done();
}

// The plans that delete, copy, export and cost change work on. The ids come in tree order, not in
// the order of clicking, so a parent precedes its sub-plans. Selected category rows are left out:
// a category with plans 12 and 15 selected gives 12, 15.
QList<qint64> TframeTariffPlans::SelectedPlanIds() const
{
    QList<qint64> ids;
    for (QTreeWidgetItemIterator it(FTree); *it; ++it)
        if ((*it)->isSelected() && (*it)->data(0, kIdRole).toLongLong() > 0)
            ids << (*it)->data(0, kIdRole).toLongLong();
    // Without a selected plan the focused one is used. The list is empty when that is missing too,
    // and the callers check for it.
    if (ids.isEmpty() && CurrentPlanId() > 0)
        ids << CurrentPlanId();
    return ids;
}
