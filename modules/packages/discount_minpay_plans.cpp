// The discount and minimum-payment plan frames (see the header).
#include "packages/discount_minpay_plans.h"

#include "packages/discount_func_params.h"
#include "packages/discount_methods.h"
#include "parameters/change_info.h"

#include "clientcard/ref_editors_choosers.h"
#include "base/global_config.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "session/permissions.h"
#include "session/session.h"
#include "tariffs/data/plan_link_routines.h"
#include "tariffs/data/plan_routines.h"
#include "tariffs/plan_group_card.h"
#include "tariffs/plan_links.h"
#include "ui/class_registry.h"

#include "base/db_connection.h"
#include "base/db_records.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>


#include "packages/plan_screens_p.h"

using namespace PlanScreensUi;

// ---- TframeSimplePlans ---------------------------------------------------------------------

TframeSimplePlans::TframeSimplePlans(TDiscountMinPayRoutines::TKind AKind, QObject *AOwner)
    : TswDataFrame(AOwner), FKind(AKind)
{
    // Builds the toolbar, menu and tree shared by both kinds and wires them to the methods below.
    // No rows are loaded here: the tree stays empty until DoLoadData, because loading goes through
    // functions of the concrete frame, which does not exist yet while its base is being
    // constructed.
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(2, 2, 2, 2);
    auto *bar = new QToolBar(this);
    // The kind changes only the wording here; the object names are the same for both frames.
    const bool discount = FKind == TDiscountMinPayRoutines::kDiscount;
    acNewGroup = new QAction(QStringLiteral("Создать группу"), this);
    acNewGroup->setObjectName(QStringLiteral("acNewGroup"));
    acNewGroup->setToolTip(QStringLiteral("Создать группу планов"));
    acNewPlan = new QAction(discount ? QStringLiteral("Создать план скидки")
                                     : QStringLiteral("Создать план минимального платежа"), this);
    acNewPlan->setObjectName(QStringLiteral("acNewPlan"));
    acNewPlan->setToolTip(discount ? QStringLiteral("Создать план скидки") : QStringLiteral("Создать план минимально платежа"));
    acCopyPlan = new QAction(discount ? QStringLiteral("Копировать план скидки")
                                      : QStringLiteral("Копировать план минимального платежа"), this);
    acCopyPlan->setObjectName(QStringLiteral("acCopyPlan"));
    acEditPlan = new QAction(QStringLiteral("Изменить план"), this);
    acEditPlan->setObjectName(QStringLiteral("acEditPlan"));
    acDelPlan = new QAction(QStringLiteral("Удалить план"), this);
    acDelPlan->setObjectName(QStringLiteral("acDelPlan"));
    acAllPlans = new QAction(QStringLiteral("Все планы"), this);
    acAllPlans->setObjectName(QStringLiteral("acAllPlans"));
    acAllPlans->setToolTip(QStringLiteral("Показывать все планы платежей"));
    acCommonPlans = new QAction(QStringLiteral("Общие планы"), this);
    acCommonPlans->setObjectName(QStringLiteral("acCommonPlans"));
    acCommonPlans->setToolTip(QStringLiteral("Показывать только общие планы платежей"));
    // An action group is exclusive by default, so exactly one of the two views is in force.
    // GroupPasses therefore needs to ask only about acCommonPlans.
    auto *view = new QActionGroup(this);
    for (QAction *a : {acAllPlans, acCommonPlans}) {
        a->setCheckable(true);
        view->addAction(a);
    }
    acCommonPlans->setChecked(true);
    acLinkedServices = new QAction(QStringLiteral("Показать связанные услуги"), this);
    acLinkedServices->setObjectName(QStringLiteral("acLinkedServices"));
    acByPlanCategories = new QAction(QStringLiteral("По категориям"), this);
    acByPlanCategories->setObjectName(QStringLiteral("acByPlanCategories"));
    acByPlanCategories->setToolTip(QStringLiteral("Группировать по категориям"));
    acByPlanCategories->setCheckable(true);

    auto *create = new QToolButton(bar);
    create->setText(QStringLiteral("Создать"));
    create->setPopupMode(QToolButton::InstantPopup);
    auto *createMenu = new QMenu(create);
    createMenu->addActions({acNewGroup, acNewPlan, acCopyPlan});
    create->setMenu(createMenu);
    bar->addWidget(create);
    bar->addActions({acEditPlan, acDelPlan});
    bar->addSeparator();
    bar->addActions({acAllPlans, acCommonPlans});
    bar->addSeparator();
    bar->addActions({acByPlanCategories, acLinkedServices});
    v->addWidget(bar);

    FTree = new QTreeWidget(this);
    FTree->setObjectName(QStringLiteral("vstPlans"));
    FTree->setFont(QApplication::font());
    // With this policy Qt builds the context menu from the actions added to the tree itself. The
    // category and linked services actions are not among them and stay on the toolbar.
    FTree->setContextMenuPolicy(Qt::ActionsContextMenu);
    FTree->addActions({acNewGroup, acNewPlan, acCopyPlan, acEditPlan, acDelPlan, acAllPlans, acCommonPlans});
    v->addWidget(FTree, 1);
    resize(900, 480);

    connect(acNewGroup, &QAction::triggered, this, [this] { NewGroup(); });
    connect(acNewPlan, &QAction::triggered, this, [this] { NewPlan(); });
    connect(acCopyPlan, &QAction::triggered, this, [this] { CopyPlan(); });
    connect(acEditPlan, &QAction::triggered, this, [this] { EditPlan(); });
    connect(acDelPlan, &QAction::triggered, this, [this] { DeletePlan(); });
    connect(acLinkedServices, &QAction::triggered, this, [this] { ShowLinkedServices(); });
    // The group's triggered signal comes from the user's clicks, not from setChecked. Before the
    // first load there is nothing to filter, so a click then only changes the setting that the
    // load will use.
    connect(view, &QActionGroup::triggered, this, [this] {
        if (FInitialized)
            Rebuild();
    });
    // Unlike triggered, toggled also fires for setChecked in code, which is why DoLoadData blocks
    // signals while it restores the stored state.
    connect(acByPlanCategories, &QAction::toggled, this, [this](bool On) {
        if (!FInitialized)
            return;
        // Without a configuration object the choice is not remembered, but the tree is still
        // regrouped. The section is the concrete frame's class name, so each kind keeps its own
        // setting.
        if (TGlobalConfig *c = GlobalConfig())
            c->WriteBoolean(QString::fromLatin1(metaObject()->className()), QStringLiteral("acByPlanCategories"), On);
        Rebuild();
    });
    // Double-clicking follows the state of the edit action, so it obeys the same rights and does
    // nothing on a category.
    connect(FTree, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (acEditPlan->isEnabled())
            EditPlan();
    });
    // Each change of node re-evaluates the actions and, if the linked services window is open,
    // makes it follow the selection.
    connect(FTree, &QTreeWidget::currentItemChanged, this, [this] {
        UpdateActions();
        RefreshLinkedServices();
    });
    // With no node selected, creating a group is the only editing action that can be enabled,
    // subject to its right.
    UpdateActions();
}

// The order matters: the group container comes first and the plan container second. UpdateActions
// picks them by position to check rights, while AfterWrite walks both.
QStringList TframeSimplePlans::ContainerNames() const
{
    if (FKind == TDiscountMinPayRoutines::kDiscount)
        return {QStringLiteral("discount_plan_groups"), QStringLiteral("discount_plans")};
    return {QStringLiteral("minpaymt_plan_groups"), QStringLiteral("minpaymt_plans")};
}

// Widths are saved only if a load took place. Earlier the section is still unset and the tree has
// just its built-in widths, which should not replace the user's.
TframeSimplePlans::~TframeSimplePlans()
{
    // The kind's section is taken while the frame is whole; here only the base is left.
    if (FInitialized)
        SaveTreeColumns(FSection, FTree);
}

void TframeSimplePlans::DoInit()
{
    TswDataFrame::DoInit();
}

// The first call restores the stored grouping and column widths; later calls just reload the rows.
// Those settings must not be read again on a refresh, or widths changed by the user in the
// meantime would be lost.
void TframeSimplePlans::DoLoadData()
{
    TswDataFrame::DoLoadData();
    if (!FInitialized) {
        // Restoring the state is not a user's choice, so the toggled handler is kept from reacting
        // to it.
        const QSignalBlocker block(acByPlanCategories);
        acByPlanCategories->setChecked(GlobalReadBoolean(QString::fromLatin1(metaObject()->className()),
                                                         QStringLiteral("acByPlanCategories"), false));
        FSection = QString::fromLatin1(metaObject()->className());
        LoadTreeColumns(FSection, FTree);
    }
    // From here on the view handlers may rebuild the tree.
    FInitialized = true;
    Rebuild();
    // Runs after Rebuild has restored the earlier node, so a group given from outside wins over it
    // on every load.
    if (_GroupID > 0)
        Focus(nkGroup, _GroupID);
}

// The result points into FGroups and holds only until the next Rebuild, which clears that list.
// Null means that the group was not loaded.
const TframeSimplePlans::TGroupNode *TframeSimplePlans::GroupOf(qint64 Id) const
{
    for (const TGroupNode &g : FGroups)
        if (g.Id == Id)
            return &g;
    return nullptr;
}

// The same lifetime applies as for GroupOf: do not keep the pointer across a Rebuild.
const TframeSimplePlans::TPlanNode *TframeSimplePlans::PlanOf(qint64 Id) const
{
    for (const TPlanNode &p : FPlans)
        if (p.Id == Id)
            return &p;
    return nullptr;
}

// A value of 0 means that no node is selected; Rebuild relies on it to know whether there is a
// node to return to.
TframeSimplePlans::TNodeKind TframeSimplePlans::CurrentKind() const
{
    QTreeWidgetItem *i = FTree->currentItem();
    return i ? TNodeKind(i->data(0, kKindRole).toInt()) : TNodeKind(0);
}

qint64 TframeSimplePlans::CurrentId() const
{
    QTreeWidgetItem *i = FTree->currentItem();
    return i ? i->data(0, kIdRole).toLongLong() : 0;
}

// Gives the group an action should apply to: the node itself for a group, the owner for a plan. A
// category, an empty selection or a plan that is not in FPlans gives 0, which callers treat as no
// group.
qint64 TframeSimplePlans::FocusedGroupID() const
{
    if (CurrentKind() == nkGroup)
        return CurrentId();
    if (CurrentKind() == nkPlan)
        if (const TPlanNode *p = PlanOf(CurrentId()))
            return p->GroupId;
    return 0;
}

// When _GroupID is set it overrides the choice between all and common plans: common groups and
// that one group pass. With _GroupID 7, common group 3 and group 7 are shown while non-common
// group 9 is not. The category filter applies on top in both cases, even to group 7.
bool TframeSimplePlans::GroupPasses(const TGroupNode &G) const
{
    if (_GroupID > 0) {
        if (!G.Common && G.Id != _GroupID)
            return false;
    } else if (acCommonPlans->isChecked() && !G.Common) {
        return false;
    }
    return _PlanCategoryID <= 0 || G.CategoryId == _PlanCategoryID;
}

// Reloads all rows from the database and builds the tree anew, then returns to the node that was
// current. Everything that changes the filter, the grouping or the data ends up here.
void TframeSimplePlans::Rebuild()
{
    // The node must be noted by kind and Id before clear, since its item is about to be deleted.
    const TNodeKind kind = CurrentKind();
    const qint64 id = CurrentId();
    FGroups.clear();
    FPlans.clear();
    // Clearing and filling would otherwise emit currentItemChanged and run UpdateActions and the
    // linked services reload on a half-built tree. The block lasts to the end of the function, so
    // it also covers the Focus call below.
    const QSignalBlocker block(FTree);
    FTree->clear();
    if (Db()) {
        try {
            // The concrete frame appends to both lists, which is why they are emptied first. A
            // failure is reported and the tree is built from whatever the lists then hold.
            LoadRows(FGroups, FPlans);
        } catch (const std::exception &E) {
            Report(ErrorText(E));
        }
    }
    // Adds one group with its plans, at the top level when Parent is null. Items carry only the Id
    // and the kind in column 0; all other data is looked up in the lists by these.
    const auto addGroup = [this](QTreeWidgetItem *Parent, const TGroupNode &G) {
        auto *gi = Parent ? new QTreeWidgetItem(Parent, G.Cols) : new QTreeWidgetItem(FTree, G.Cols);
        gi->setData(0, kIdRole, G.Id);
        gi->setData(0, kKindRole, nkGroup);
        for (int c = 0; c < FTree->columnCount(); ++c) {
            gi->setBackground(c, kGroupBand);
            QFont f = gi->font(c);
            f.setBold(G.Bold);
            gi->setFont(c, f);
        }
        // Plans keep the order of FPlans inside their group. A plan whose group is filtered out or
        // not loaded does not appear.
        for (const TPlanNode &p : FPlans) {
            if (p.GroupId != G.Id)
                continue;
            auto *pi = new QTreeWidgetItem(gi, p.Cols);
            pi->setData(0, kIdRole, p.Id);
            pi->setData(0, kKindRole, nkPlan);
            // A negative index means that the frame has no numeric column; the minimum-payment
            // frame sets it to 1.
            if (FRightAlignedColumn >= 0)
                pi->setTextAlignment(FRightAlignedColumn, Qt::AlignRight | Qt::AlignVCenter);
            if (p.Bold)
                for (int c = 0; c < FTree->columnCount(); ++c) {
                    QFont f = pi->font(c);
                    f.setBold(true);
                    pi->setFont(c, f);
                }
        }
    };
    if (acByPlanCategories->isChecked() && Db()) {
        QList<TPlanCategoryRow> cats;
        try {
            cats = TDiscountMinPayRoutines::Categories(Db(), FKind);
        } catch (const std::exception &E) {
            Report(ErrorText(E));
        }
        // Category Id 0 is the catch-all. With categories 0, 4 and 6, a group of category 4 goes
        // under 4, while one with category 9, unknown here, goes under 0. The list of known Ids
        // holds all categories, even those the filter skips, so a group of a hidden category does
        // not slip into the catch-all.
        QList<qint64> known;
        for (const TPlanCategoryRow &c : cats)
            known << c.Id;
        for (const TPlanCategoryRow &c : cats) {
            if (_PlanCategoryID > 0 && c.Id != _PlanCategoryID)
                continue;
            // Pointers into FGroups are fine here because the list does not change until the next
            // Rebuild.
            QList<const TGroupNode *> members;
            for (const TGroupNode &g : FGroups)
                if (GroupPasses(g) && (g.CategoryId == c.Id || (c.Id == 0 && !known.contains(g.CategoryId))))
                    members << &g;
            if (members.isEmpty())
                continue; // a category without groups is not shown
            // Only the first two columns get text; the colour band still runs over all of them.
            auto *ci = new QTreeWidgetItem(FTree, {c.Name, c.AccTypeName});
            ci->setData(0, kIdRole, c.Id);
            ci->setData(0, kKindRole, nkCategory);
            for (int col = 0; col < FTree->columnCount(); ++col)
                ci->setBackground(col, kCategoryBand);
            for (const TGroupNode *g : members)
                addGroup(ci, *g);
        }
    } else {
        for (const TGroupNode &g : FGroups)
            if (GroupPasses(g))
                addGroup(nullptr, g);
    }
    FTree->expandAll();
    // The kind is tested instead of the Id because the catch-all category is a real node with Id
    // 0. If the old node is gone, Focus finds nothing and the tree stays without a current node.
    if (kind != 0)
        Focus(kind, id);
    // Needed because the tree's signals are still blocked, so the selection handler has not run.
    UpdateActions();
}

// Searches the whole tree for the first node matching both kind and Id, as a group and a plan may
// have the same number. When nothing matches, the current node is left alone and false is
// returned.
bool TframeSimplePlans::Focus(TNodeKind Kind, qint64 Id)
{
    for (QTreeWidgetItemIterator it(FTree); *it; ++it)
        if ((*it)->data(0, kKindRole).toInt() == Kind && (*it)->data(0, kIdRole).toLongLong() == Id) {
            FTree->setCurrentItem(*it);
            FTree->scrollToItem(*it);
            return true;
        }
    return false;
}

// Derives the state of the actions from the kind of the current node and the user's rights: group
// rights come from the first container and plan rights from the second.
void TframeSimplePlans::UpdateActions()
{
    const QStringList c = ContainerNames();
    const TNodeKind k = CurrentKind();
    const bool groupOrPlan = k == nkGroup || k == nkPlan;
    acNewGroup->setEnabled(Right(c.at(0), avNew));
    acNewPlan->setEnabled(groupOrPlan && Right(c.at(1), avNew));
    // Copying creates a plan, so it needs the same right as a new one, and a plan as its source.
    // The line depends on acNewPlan having been set just before.
    acCopyPlan->setEnabled(acNewPlan->isEnabled() && k == nkPlan);
    acEditPlan->setEnabled((k == nkGroup && Right(c.at(0), avEdit)) || (k == nkPlan && Right(c.at(1), avEdit)));
    acDelPlan->setEnabled((k == nkGroup && Right(c.at(0), avDelete)) || (k == nkPlan && Right(c.at(1), avDelete)));
    acLinkedServices->setEnabled(groupOrPlan);
}

// A Question hook, when set, answers in place of the message box and must return a QMessageBox
// button value, since DeletePlan goes on only for Yes. In the box the default button is No, so a
// stray Enter deletes nothing.
int TframeSimplePlans::Ask(const QString &Text)
{
    if (Question)
        return Question(Text);
    QWidget *w = qobject_cast<QWidget *>(this);
    return QMessageBox::question(w, QStringLiteral("Удаление"), Text,
                                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No);
}

// The text is kept in FLastMessage in either case. With a Question hook set no box is opened, so a
// caller that answers questions itself is not stopped by a modal window.
void TframeSimplePlans::Report(const QString &Text)
{
    FLastMessage = Text;
    if (!Question)
        QMessageBox::warning(this, windowTitle(), Text);
}

// Common ending of each write: refreshes the containers, rebuilds the tree and moves to the given
// node. With Id 0 the position that Rebuild restored is kept.
void TframeSimplePlans::AfterWrite(TNodeKind Kind, qint64 Id)
{
    // The program's containers of the kind show what the database now holds.
    if (TbuDatabase *d = CurrentDatabase())
        for (const QString &n : ContainerNames())
            if (TbuDataContainer *c = d->FindContainer(n)) {
                // The guard sits inside the loop so that a failure in the group container does not
                // keep the plan container from being refreshed.
                try {
                    c->SQLCheckUp(true, true);
                } catch (const std::exception &) {
                    // A container that cannot reload now reloads when it is next used.
                }
            }
    Rebuild();
    if (Id > 0)
        Focus(Kind, Id);
}

// In the category view the new group is prefilled with the category at the cursor: the category
// node's own Id, or the category of the focused group or of the focused plan's group. In the flat
// view it starts with 0.
void TframeSimplePlans::NewGroup(const TChargeDialogHook &AOnCard)
{
    qint64 category = 0;
    if (acByPlanCategories->isChecked()) {
        QTreeWidgetItem *i = FTree->currentItem();
        // The item can be read without a null test because a current kind of nkPlan implies a
        // current item. Rebuild puts plans under group nodes, so this return is only a guard.
        if (CurrentKind() == nkPlan && (!i->parent() || i->parent()->data(0, kKindRole).toInt() != nkGroup))
            return;
        if (CurrentKind() == nkCategory)
            category = CurrentId();
        else if (const TGroupNode *g = GroupOf(FocusedGroupID()))
            category = g->CategoryId;
    }
    // The card fills this in only when it is accepted; a cancelled card causes no write and no
    // rebuild.
    qint64 saved = 0;
    if (OpenGroupCard(0, category, saved, AOnCard))
        AfterWrite(nkGroup, saved);
}

// The new plan goes into the focused group, or beside the focused plan in its group. On a category
// or with nothing selected the group is 0 and no card opens.
void TframeSimplePlans::NewPlan(const TChargeDialogHook &AOnCard)
{
    const qint64 group = FocusedGroupID();
    qint64 saved = 0;
    if (group > 0 && OpenPlanCard(group, 0, 0, saved, AOnCard))
        AfterWrite(nkPlan, saved);
}

void TframeSimplePlans::CopyPlan(const TChargeDialogHook &AOnCard)
{
    if (CurrentKind() != nkPlan)
        return;
    qint64 saved = 0;
    // Plan Id 0 with a source Id asks for a new plan filled from the current one, in the same
    // group.
    if (OpenPlanCard(FocusedGroupID(), 0, CurrentId(), saved, AOnCard))
        AfterWrite(nkPlan, saved);
}

// Opens the card that fits the node; a category does nothing. When a group card is cancelled the
// second condition is tested too, but it fails on the kind, so no plan card follows.
void TframeSimplePlans::EditPlan(const TChargeDialogHook &AOnCard)
{
    const TNodeKind k = CurrentKind();
    const qint64 id = CurrentId();
    qint64 saved = 0;
    if (k == nkGroup && OpenGroupCard(id, 0, saved, AOnCard))
        AfterWrite(nkGroup, saved);
    else if (k == nkPlan && OpenPlanCard(FocusedGroupID(), id, 0, saved, AOnCard))
        AfterWrite(nkPlan, saved);
}

// Asks for confirmation, looks up linked services, asks again if there are any, and only then
// deletes. Every refusal on the way returns before anything has been written.
void TframeSimplePlans::DeletePlan()
{
    const TNodeKind k = CurrentKind();
    if (k != nkGroup && k != nkPlan)
        return;
    // The pair tells the routines what is meant: group 5 with plan 0 is the whole group, group 5
    // with plan 12 is that one plan.
    const qint64 group = FocusedGroupID();
    const qint64 plan = k == nkPlan ? CurrentId() : 0;
    // GroupNoun holds a %s in place of its case ending, filled with one letter here for the
    // question and with another below for the warning. The copy into a new QString is needed
    // because replace changes the string it is called on.
    const QString noun = k == nkGroup ? QString(GroupNoun()).replace(QStringLiteral("%s"), QStringLiteral("у"))
                                      : PlanNoun();
    const QString name = FTree->currentItem()->text(0);
    // The name is inserted into the last literal alone, as arg binds before the additions.
    // Anything but Yes, Cancel included, stops here.
    if (Ask(QStringLiteral("Удалить ") + noun.toLower() + QStringLiteral(" '%1' ?").arg(name)) != QMessageBox::Yes)
        return;
    TbuDBConnection *db = Db();
    if (!db)
        return;
    try {
        const QList<TLinkedService> linked =
            TPlanLinkRoutines::LinkedServices(db, TDiscountMinPayRoutines::KindTable(FKind), group, plan);
        if (!linked.isEmpty()) {
            const QString text =
                k == nkGroup
                    ? QStringLiteral("Эта %1 связана с услугами. Продолжить удаление?")
                          .arg(QString(GroupNoun()).replace(QStringLiteral("%s"), QStringLiteral("а")).toLower())
                    : QStringLiteral("Этот %1 связан с услугами. Продолжить удаление?").arg(PlanNoun().toLower());
            // An unset ConfirmPlanDelete hook counts as a refusal, so a linked group or plan
            // cannot be deleted without an explicit answer.
            if (!ConfirmPlanDelete || !ConfirmPlanDelete(this, text, linked))
                return;
        }
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The inner block exists to take the wait cursor off before the exception reaches the
        // outer handler, where Report may open a message box.
        try {
            // The last argument is true when links were found, which at this point also means that
            // the user has agreed to go on.
            TDiscountMinPayRoutines::Delete(db, FKind, group, plan, !linked.isEmpty());
        } catch (...) {
            QApplication::restoreOverrideCursor();
            throw;
        }
        QApplication::restoreOverrideCursor();
    } catch (const std::exception &E) {
        Report(ErrorText(E));
        // The tree is reloaded after a failure as well, since the database may no longer match
        // what is shown, and the cursor goes back to the node if it still exists.
        AfterWrite(k, k == nkGroup ? group : plan);
        return;
    }
    // After a plan is deleted its group becomes current. After a group is deleted there is no
    // natural neighbour, so 0 is passed and nothing is focused.
    AfterWrite(nkGroup, k == nkPlan ? group : 0);
}

// Keeps a single modeless window per frame: a second call raises the open one and returns it. Null
// is returned on a category or without a selection.
QDialog *TframeSimplePlans::ShowLinkedServices()
{
    if (CurrentKind() != nkGroup && CurrentKind() != nkPlan)
        return nullptr;
    if (FLinkedServicesForm) {
        FLinkedServicesForm->raise();
        FLinkedServicesForm->activateWindow();
        return FLinkedServicesForm;
    }
    // The window asks for the node focused at each reload.
    auto *f = new TfrmLinkedServices(this, QStringLiteral("Связанные услуги"),
                                     [this](const QDate &From, const QDate &To, bool ActiveOnly) {
                                         // Evaluated at each reload, not once at opening. If the
                                         // selection has meanwhile moved to a category or the
                                         // connection is gone, the window gets an empty list.
                                         const TNodeKind k = CurrentKind();
                                         if ((k != nkGroup && k != nkPlan) || !Db())
                                             return QList<TLinkedService>{};
                                         return TPlanLinkRoutines::LinkedServices(
                                             Db(), TDiscountMinPayRoutines::KindTable(FKind), FocusedGroupID(),
                                             k == nkPlan ? CurrentId() : 0, false, From, To, ActiveOnly);
                                     });
    f->setAttribute(Qt::WA_DeleteOnClose);
    f->setModal(false);
    // Stored before the window is shown, so that a change of node from then on finds it through
    // RefreshLinkedServices.
    FLinkedServicesForm = f;
    f->show();
    f->Reload();
    return f;
}

// Labels go first because they create the columns whose widths are then set. The given width is a
// minimum choice only: if a title needs 95 pixels and 60 is given, 95 is used. Widths the user has
// saved are applied later, in DoLoadData.
void TframeSimplePlans::SetColumns(const QStringList &Labels, const QList<int> &Widths)
{
    FTree->setHeaderLabels(Labels);
    for (int i = 0; i < Widths.size(); ++i)
        FTree->setColumnWidth(i, qMax(Widths.at(i), FTree->header()->sectionSizeHint(i)));
}

// Does nothing while the window is closed, so it can be called on every change of node.
void TframeSimplePlans::RefreshLinkedServices()
{
    if (FLinkedServicesForm)
        if (auto *f = qobject_cast<TfrmLinkedServices *>(FLinkedServicesForm.data()))
            f->Reload();
}

// ---- TframeDiscountPlans -------------------------------------------------------------------

TframeDiscountPlans::TframeDiscountPlans(QObject *AOwner) : TframeSimplePlans(TDiscountMinPayRoutines::kDiscount, AOwner)
{
    // The labels set the column order that LoadRows must follow when it builds the text of group
    // and plan rows. Each title names the group's value first and the plan's second where the two
    // differ.
    setObjectName(QStringLiteral("frameDiscountPlans"));
    SetColumns({QStringLiteral("Название/Период действия"), QStringLiteral("Валюта"),
                QStringLiteral("Период расчета/Метод расчета"), QStringLiteral("Статистика/Группировка"),
                QStringLiteral("Примечание")},
               {260, 60, 190, 150, 120});
}

// Keeps the full records in FGroupRows and FPlanRows for the cards and passes the base only what
// the tree needs. Both are assigned afresh on each Rebuild.
void TframeDiscountPlans::LoadRows(QList<TGroupNode> &Groups, QList<TPlanNode> &Plans)
{
    FGroupRows = TDiscountMinPayRoutines::DiscountGroups(Db());
    FPlanRows = TDiscountMinPayRoutines::DiscountPlans(Db());
    // For discounts the bold flag equals the common flag, so common groups stand out when all
    // plans are shown. Plan rows are not bold.
    for (const TDiscountGroup &g : FGroupRows)
        Groups.append({g.Id, g.PlanCategoryId, g.IsCommon(), g.IsCommon(),
                       {g.Name, g.Currency, g.PeriodName, g.StatTypeName, QString()}});
    for (const TDiscountPlan &p : FPlanRows) {
        // The currency belongs to the group and is looked up for each plan; it stays empty when
        // the group was not loaded.
        QString currency;
        for (const TDiscountGroup &g : FGroupRows)
            if (g.Id == p.GroupId)
                currency = g.Currency;
        Plans.append({p.Id, p.GroupId, p.Begin, false,
                      {p.DateRange(), currency, p.MethodName, GroupFuncName(p.GroupFunc), p.Note}});
    }
}

// GroupId 0 asks for a new group, in which case NewCategoryId is used; for an existing group it is
// ignored. The card receives a copy of the row, so cancelling leaves the loaded rows unchanged.
bool TframeDiscountPlans::OpenGroupCard(qint64 GroupId, qint64 NewCategoryId, qint64 &SavedId,
                                        const TChargeDialogHook &AOnCard)
{
    TDiscountGroup g;
    for (const TDiscountGroup &r : FGroupRows)
        if (r.Id == GroupId)
            g = r;
    if (GroupId == 0) {
        g.PlanCategoryId = NewCategoryId;
        g.StatType = u'S';
    }
    TfrmDiscountPlanGroup card(this, g, GroupId == 0);
    // The hook runs before exec, because exec does not return until the card is closed. This is
    // the caller's chance to reach the card while it is open.
    if (AOnCard)
        AOnCard(&card);
    if (card.exec() != QDialog::Accepted)
        return false;
    // Written only after acceptance, so on false the caller's value stays as it was.
    SavedId = card.Group().Id;
    return true;
}

// Three uses share this function: PlanId set edits that plan, PlanId 0 creates one, and PlanId 0
// with CopyFromId creates one filled from another.
bool TframeDiscountPlans::OpenPlanCard(qint64 GroupId, qint64 PlanId, qint64 CopyFromId, qint64 &SavedId,
                                       const TChargeDialogHook &AOnCard)
{
    TDiscountPlan plan, source;
    bool copy = false;
    // One pass finds both the plan to edit and the source. The records are copied out, so the card
    // does not depend on FPlanRows.
    for (const TDiscountPlan &p : FPlanRows) {
        if (p.Id == PlanId)
            plan = p;
        if (CopyFromId > 0 && p.Id == CopyFromId) {
            source = p;
            copy = true;
        }
    }
    QString groupName;
    for (const TDiscountGroup &g : FGroupRows)
        if (g.Id == GroupId)
            groupName = g.Name;
    // The start date of today counts only for an empty new plan. For a copy the card overwrites it
    // with the source's date and keeps just the Id and GroupId set here.
    if (PlanId == 0) {
        plan.GroupId = GroupId;
        plan.Begin = QDate::currentDate();
    }
    TfrmDiscountPlan card(this, plan, groupName, copy ? &source : nullptr);
    if (AOnCard)
        AOnCard(&card);
    if (card.exec() != QDialog::Accepted)
        return false;
    SavedId = card.Plan().Id;
    return true;
}

// ---- TframeMinPaymentPlans -----------------------------------------------------------------

TframeMinPaymentPlans::TframeMinPaymentPlans(QObject *AOwner)
    : TframeSimplePlans(TDiscountMinPayRoutines::kMinPay, AOwner)
{
    setObjectName(QStringLiteral("frameMinPaymentPlans"));
    // Column 1 holds the amount; plan rows align it to the right.
    FRightAlignedColumn = 1;
    SetColumns({QStringLiteral("Название/Период действия"), QStringLiteral("Единиц"), QStringLiteral("Валюта"),
                QStringLiteral("Период расчета"), QStringLiteral("Статистика/Группировка"), QStringLiteral("Примечание")},
               {260, 80, 60, 100, 150, 160});
}

// Points into FGroupRows, so the result is valid until the next LoadRows replaces that list. Null
// means an unknown group.
const TMinPayGroup *TframeMinPaymentPlans::RowOf(qint64 Id) const
{
    for (const TMinPayGroup &g : FGroupRows)
        if (g.Id == Id)
            return &g;
    return nullptr;
}

// The base call must come first, as it loads the rows that RowOf searches. The given plan is then
// focused, over the base's choice of group, but only when subtables are considered and its group
// is one.
void TframeMinPaymentPlans::DoLoadData()
{
    TframeSimplePlans::DoLoadData();
    const TMinPayGroup *g = RowOf(_MinPayGroupID);
    if (_MinPayPlanID > 0 && MinPaySubtableConsidered() && g && g->IsSubtable)
        Focus(nkPlan, _MinPayPlanID);
}

void TframeMinPaymentPlans::LoadRows(QList<TGroupNode> &Groups, QList<TPlanNode> &Plans)
{
    // The groups must be loaded before the plan loop, which finds each plan's group through RowOf.
    FGroupRows = TDiscountMinPayRoutines::MinPayGroups(Db());
    FPlanRows = TDiscountMinPayRoutines::MinPayPlans(Db());
    // The setting changes what bold means. When subtables are considered, groups that are not
    // subtables and plans inside subtable groups are bold; otherwise common groups are bold and
    // plans are not.
    const bool subtable = MinPaySubtableConsidered();
    for (const TMinPayGroup &g : FGroupRows)
        Groups.append({g.Id, g.PlanCategoryId, g.IsCommon(), subtable ? !g.IsSubtable : g.IsCommon(),
                       {g.Name, QString(), g.Currency, g.PeriodName, g.StatTypeName, QString()}});
    for (const TMinPayPlan &p : FPlanRows) {
        const TMinPayGroup *g = RowOf(p.GroupId);
        // A plan whose group is missing is still added, with an empty currency. Empty strings hold
        // the place of the cells that belong to the other row type: the period for plans, the
        // amount for groups.
        Plans.append({p.Id, p.GroupId, p.Begin, subtable && g && g->IsSubtable,
                      {p.DateRange(), p.QtySum, g ? g->Currency : QString(), QString(), GroupFuncName(p.GroupFunc),
                       p.Note}});
    }
}

// Gives the plan chosen through a subtable group, or 0 when subtables are not considered, the
// group is not one, or it has no plans. Standing on the group itself counts as choosing its first
// plan.
qint64 TframeMinPaymentPlans::GetMinPayPlanID() const
{
    if (!MinPaySubtableConsidered())
        return 0;
    const TMinPayGroup *g = RowOf(FocusedGroupID());
    if (!g || !g->IsSubtable)
        return 0;
    if (CurrentKind() == nkPlan)
        return CurrentId();
    // Only a group node can get this far, as a plan has returned above and other nodes have no
    // focused group. Its children are plans, so the first child's Id is a plan Id.
    if (QTreeWidgetItem *i = Tree()->currentItem(); i && i->childCount() > 0)
        return i->child(0)->data(0, kIdRole).toLongLong();
    return 0;
}

// Follows the same contract as the discount frame: Id 0 means a new group in the given category,
// and SavedId is set only on acceptance.
bool TframeMinPaymentPlans::OpenGroupCard(qint64 GroupId, qint64 NewCategoryId, qint64 &SavedId,
                                          const TChargeDialogHook &AOnCard)
{
    TMinPayGroup g;
    // The row is copied, so edits in the card do not touch FGroupRows; the list is refreshed by
    // the rebuild after saving.
    if (const TMinPayGroup *r = RowOf(GroupId))
        g = *r;
    if (GroupId == 0) {
        g.PlanCategoryId = NewCategoryId;
        g.StatType = u'S';
    }
    TfrmMinPaymentPlanGroup card(this, g, GroupId == 0);
    if (AOnCard)
        AOnCard(&card);
    if (card.exec() != QDialog::Accepted)
        return false;
    SavedId = card.Group().Id;
    return true;
}

bool TframeMinPaymentPlans::OpenPlanCard(qint64 GroupId, qint64 PlanId, qint64 CopyFromId, qint64 &SavedId,
                                         const TChargeDialogHook &AOnCard)
{
    TMinPayPlan plan, source;
    // A separate flag records that the source was found. If CopyFromId matches no loaded row, the
    // card opens as for an empty new plan.
    bool copy = false;
    for (const TMinPayPlan &p : FPlanRows) {
        if (p.Id == PlanId)
            plan = p;
        if (CopyFromId > 0 && p.Id == CopyFromId) {
            source = p;
            copy = true;
        }
    }
    // The group gives the card its name and currency for display. An unknown group leaves both
    // empty and does not stop the card from opening.
    const TMinPayGroup *g = RowOf(GroupId);
    if (PlanId == 0) {
        plan.GroupId = GroupId;
        plan.Begin = QDate::currentDate();
    }
    TfrmMinPaymentPlan card(this, plan, g ? g->Name : QString(), g ? g->Currency : QString(), copy ? &source : nullptr);
    if (AOnCard)
        AOnCard(&card);
    if (card.exec() != QDialog::Accepted)
        return false;
    // For a new or copied plan this is the Id given by the save, which AfterWrite uses to put the
    // cursor on the new row.
    SavedId = card.Plan().Id;
    return true;
}

