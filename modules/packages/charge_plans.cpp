// The charge plans frame (see the header).
#include "packages/charge_plans.h"

#include "packages/discount_func_params.h"
#include "packages/discount_methods.h"
#include "packages/data/discount_minpay_routines.h"

#include "base/global_config.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "parameters/change_info.h"
#include "clientcard/data/client_lookups.h"
#include "tariffs/data/plan_link_routines.h"
#include "tariffs/plan_links.h"

#include "clientcard/ref_editors_choosers.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/class_registry.h"
#include "ui/form_layout.h"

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
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "packages/plan_screens_p.h"

using namespace PlanScreensUi;

namespace {

// Plan nodes sort by their values: the start by day, the sum as a number; ties by resources.
class TPlanItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Rebuild fills this in for plan nodes. Type, category and group nodes leave it empty, so the
    // comparison must not read it for them.
    TChargePlan Plan;
    // The view calls this for siblings under one parent and reverses the result itself for a
    // descending sort, so a plan comparison must not look at the sort direction.
    bool operator<(const QTreeWidgetItem &Other) const override
    {
        const auto *o = dynamic_cast<const TPlanItem *>(&Other);
        if (!o || data(0, kKindRole).toInt() != TframeChargePlans::nkPlan) {
            // Types, categories and groups stay by name, whichever way the plans are sorted.
            const bool desc = treeWidget() && treeWidget()->header()->sortIndicatorOrder() == Qt::DescendingOrder;
            const int c = QString::localeAwareCompare(text(0), Other.text(0));
            return desc ? c > 0 : c < 0;
        }
        const int col = treeWidget() ? treeWidget()->sortColumn() : 0;
        int c = 0;
        // c follows the compare convention: below zero when this node comes first. Sums go through
        // CompareDecimal because as text "10" would come before "9".
        if (col == 0)
            c = Plan.Begin < o->Plan.Begin ? -1 : (o->Plan.Begin < Plan.Begin ? 1 : 0);
        else if (col == 1)
            c = TChargePlanRoutines::CompareDecimal(Plan.QtySum, o->Plan.QtySum);
        else if (col == 2 || col == 3)
            c = QString::compare(text(col), o->text(col));
        // Also reached for the columns with no comparison of their own (4 and up), which therefore
        // order plans by the resource range.
        if (c == 0)
            c = QString::compare(Plan.WiresRange(), o->Plan.WiresRange());
        // Equal plans must answer false both ways round, as a sort needs a strict order.
        return c < 0;
    }
};

} // namespace

// ---- TframeChargePlans ---------------------------------------------------------------------

TframeChargePlans::TframeChargePlans(QObject *AOwner) : TswDataFrame(AOwner)
{
    // The name doubles as the settings section for the view switches and the tree layout. Renaming
    // the frame would orphan what users have saved.
    setObjectName(QStringLiteral("frameChargePlans"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(2, 2, 2, 2);
    auto *filters = new QToolBar(this);
    FClassMenu = new QMenu(this);
    FClassMenu->setObjectName(QStringLiteral("pmServiceClasses"));
    smiServiceClass = new QToolButton(filters);
    smiServiceClass->setObjectName(QStringLiteral("smiServiceClass"));
    smiServiceClass->setPopupMode(QToolButton::InstantPopup);
    smiServiceClass->setToolButtonStyle(Qt::ToolButtonTextOnly);
    smiServiceClass->setMenu(FClassMenu);
    filters->addWidget(smiServiceClass);
    filters->addSeparator();
    v->addWidget(filters);
    auto *bar = new QToolBar(this);
    QAction *newGroup = bar->addAction(QStringLiteral("Создать группу"));
    newGroup->setObjectName(QStringLiteral("acNewGroup"));
    QAction *newPlan = bar->addAction(QStringLiteral("Создать план платежей"));
    newPlan->setObjectName(QStringLiteral("acNewPlan"));
    QAction *copy = bar->addAction(QStringLiteral("Копировать план платежей"));
    copy->setObjectName(QStringLiteral("acCopyPlan"));
    QAction *edit = bar->addAction(QStringLiteral("Изменить план"));
    edit->setObjectName(QStringLiteral("acEditPlan"));
    QAction *del = bar->addAction(QStringLiteral("Удалить план"));
    del->setObjectName(QStringLiteral("acDelPlan"));
    bar->addSeparator();
    acShowLinkedServicesInfo = bar->addAction(QStringLiteral("Показать связанные услуги"));
    acShowLinkedServicesInfo->setObjectName(QStringLiteral("acShowLinkedServicesInfo"));
    acByPlanCategories = new QAction(QStringLiteral("По категориям"), this);
    acByPlanCategories->setObjectName(QStringLiteral("acByPlanCategories"));
    acByPlanCategories->setToolTip(QStringLiteral("Группировать по категориям"));
    acByPlanCategories->setCheckable(true);
    filters->addAction(acByPlanCategories);
    FCommonOnly = new QCheckBox(QStringLiteral("Общие планы"), filters);
    FCommonOnly->setObjectName(QStringLiteral("acShowCommon"));
    FCommonOnly->setToolTip(QStringLiteral("Показывать только общие планы платежей"));
    // Checked before the signal is connected further down, so construction does not start a
    // Rebuild.
    FCommonOnly->setChecked(true);
    filters->addWidget(FCommonOnly);
    FHideObsolete = new QCheckBox(QStringLiteral("Скрыть устаревшие"), filters);
    FHideObsolete->setObjectName(QStringLiteral("acHideObsolete"));
    FHideObsolete->setToolTip(QStringLiteral("Скрыть группы платежей с признаком  Устаревшая."));
    filters->addWidget(FHideObsolete);
    v->addWidget(bar);

    FTree = new QTreeWidget(this);
    // This name is the settings key under which the destructor saves the header layout and
    // DoLoadData reads it back.
    FTree->setObjectName(QStringLiteral("vstPlans"));
    // The column order is a contract: Rebuild fills the texts by position, TPlanItem compares by
    // column number and DoLoadData hides column 5 by its index.
    FTree->setHeaderLabels({QStringLiteral("Название/Период действия"), QStringLiteral("Единиц"), QStringLiteral("Валюта"),
                            QStringLiteral("Период расчета/Примечание"), QStringLiteral("Способ начисления"),
                            QStringLiteral("Число ресурсов"), QStringLiteral("Устаревшая")});
    FTree->setColumnWidth(0, 300);
    FTree->setColumnWidth(1, 80);
    FTree->setColumnWidth(2, 60);
    FTree->setColumnWidth(3, 190);
    FTree->setColumnWidth(4, 170);
    FTree->setColumnWidth(5, 115);
    FTree->setColumnWidth(6, 30);
    FTree->setSortingEnabled(true);
    // Plans with the latest start come first by default. GetSubTableID takes the first plan shown
    // in a group, so the sort order also decides which plan that is.
    FTree->sortByColumn(0, Qt::DescendingOrder);
    v->addWidget(FTree, 1);
    FRemark = new QLabel(this);
    FRemark->setObjectName(QStringLiteral("lbRemark"));
    v->addWidget(FRemark);
    resize(980, 520);

    // Unlike the two switches below, this one is not written to the settings; each new frame
    // starts with it checked.
    connect(FCommonOnly, &QCheckBox::toggled, this, [this] { Rebuild(); });
    // The view switches are kept in the settings under the frame's name.
    const auto remember = [this](const QString &Key, bool On) {
        // Nothing is written until the first load has read the saved values, so the defaults set
        // during construction cannot replace them.
        if (FInitialized)
            if (TGlobalConfig *c = GlobalConfig())
                c->WriteBoolean(objectName(), Key, On);
    };
    connect(FHideObsolete, &QCheckBox::toggled, this, [this, remember](bool On) {
        remember(QStringLiteral("acHideObsolete"), On);
        Rebuild();
    });
    connect(acByPlanCategories, &QAction::toggled, this, [this, remember](bool On) {
        remember(QStringLiteral("acByPlanCategories"), On);
        Rebuild();
    });
    connect(newGroup, &QAction::triggered, this, [this] { NewGroup(); });
    connect(newPlan, &QAction::triggered, this, [this] { NewPlan(); });
    connect(copy, &QAction::triggered, this, [this] { CopyPlan(); });
    connect(edit, &QAction::triggered, this, [this] { EditPlan(); });
    connect(del, &QAction::triggered, this, [this] { DeletePlan(); });
    connect(acShowLinkedServicesInfo, &QAction::triggered, this, [this] { ShowLinkedServices(); });
    // A double click follows the state of the edit action, so the permission check made in the
    // update below covers it too.
    connect(FTree, &QTreeWidget::itemDoubleClicked, this, [this, edit] {
        if (edit->isEnabled())
            EditPlan();
    });
    // Recomputes the enabled state of the actions from the focused node. It runs on each change of
    // the current node, and once at the end of the constructor for the still empty tree.
    const auto update = [this, newGroup, newPlan, copy, edit, del] {
        const TNodeKind k = CurrentKind();
        const bool any = FTree->currentItem() != nullptr;
        // A group's verb for a group node, a plan's for a plan node.
        const auto may = [k](TAllowVerb V) {
            return (k == nkGroup && TbvxPermissions::Allow(QStringLiteral("charge_plan_groups"), V, QString(), true))
                   || (k == nkPlan && TbvxPermissions::Allow(QStringLiteral("charge_plans"), V, QString(), true));
        };
        // Any node will do, even a type or a category: NewGroup finds the accounting type by
        // walking up from it.
        newGroup->setEnabled(any && TbvxPermissions::Allow(QStringLiteral("charge_plan_groups"), avNew, QString(), true));
        newPlan->setEnabled((k == nkGroup || k == nkPlan)
                            && TbvxPermissions::Allow(QStringLiteral("charge_plans"), avNew, QString(), true));
        // Reads the state set by the statement just before, so the two must stay in this order.
        copy->setEnabled(newPlan->isEnabled() && k == nkPlan);
        edit->setEnabled(may(avEdit));
        del->setEnabled(may(avDelete));
        acShowLinkedServicesInfo->setEnabled(k == nkGroup || k == nkPlan);
        // An open window of linked services follows the focus. On a type or category node it is
        // not reloaded and keeps the rows it had.
        if (FLinkedServicesForm && (k == nkGroup || k == nkPlan))
            if (auto *f = qobject_cast<TfrmLinkedServices *>(FLinkedServicesForm.data()))
                f->Reload();
    };
    connect(FTree, &QTreeWidget::currentItemChanged, this, update);
    update();
}

TframeChargePlans::~TframeChargePlans()
{
    // A frame that never loaded its data has only the default layout, and saving that would
    // overwrite the user's. The header state is binary, hence Base64 to keep it as text.
    if (FInitialized)
        if (TGlobalConfig *c = GlobalConfig())
            c->WriteString(objectName(), FTree->objectName(),
                           QString::fromLatin1(FTree->header()->saveState().toBase64()));
}

namespace {
QString &LastServiceClass()
{
    static QString last; // the class chosen last in any instance, while the program runs
    return last;
}
} // namespace

void TframeChargePlans::DoInit()
{
    // Only the menu and the current class are set up here; the tree waits for DoLoadData, whose
    // Rebuild reads that class.
    TswDataFrame::DoInit();
    FillServiceClassMenu();
}

void TframeChargePlans::FillServiceClassMenu()
{
    // Clearing the menu deletes the actions it created, and their connections with them. The group
    // is then replaced, so the function can run again without leaving old items behind.
    FClassMenu->clear();
    delete FClassGroup;
    FClassGroup = new QActionGroup(this);
    FClassGroup->setExclusive(true);
    if (TbuDBConnection *db = Db())
        for (const TDiscChoice &c : TDiscountMethodRoutines::ServiceClassesUsing(db, QStringLiteral("CHARGE_PLANS"))) {
            QAction *a = FClassMenu->addAction(c.Name);
            a->setCheckable(true);
            a->setData(c.Code);
            FClassGroup->addAction(a);
            connect(a, &QAction::triggered, this, [this, a] { SelectClassItem(a, true); });
        }
    const QList<QAction *> items = FClassMenu->actions();
    // An empty code finds nothing. That is the case for LastServiceClass() before any class was
    // chosen, and it lets the fallbacks below take over.
    const auto find = [&items](const QString &Code) -> QAction * {
        for (QAction *a : items)
            if (!Code.isEmpty() && a->data().toString() == Code)
                return a;
        return nullptr;
    };
    // The order of preference is the class fixed by the caller, else the last one chosen, else
    // "T", else the first item. With items "A" and "T" and no earlier choice, "T" is taken. A
    // fixed class missing from the menu gets no fallback, because another class would show the
    // wrong groups.
    QAction *chosen = !_ServiceClass.isNull() ? find(QString(_ServiceClass)) : find(LastServiceClass());
    if (!chosen && _ServiceClass.isNull())
        chosen = find(QStringLiteral("T"));
    if (!chosen && _ServiceClass.isNull() && !items.isEmpty())
        chosen = items.first();
    // A class fixed by the caller cannot be changed by the user; SelectServiceClass respects this
    // state as well.
    smiServiceClass->setEnabled(_ServiceClass.isNull());
    // With an empty menu and no fixed class, the current class ends up null, which Rebuild takes
    // as no limit by class.
    if (chosen) {
        SelectClassItem(chosen, false);
    } else {
        // A chooser's class that uses no charge plans still limits the groups to it.
        FCurrentSrvClass = _ServiceClass;
        smiServiceClass->setText(QStringLiteral("Класс услуг"));
    }
}

// Common end of both ways to pick a class: a click on a menu item, which rebuilds the tree, and
// the initial choice in FillServiceClassMenu, which leaves that to the load.
void TframeChargePlans::SelectClassItem(QAction *Item, bool ARebuild)
{
    smiServiceClass->setText(Item->text());
    // The toolbar keeps the width the button had when it was added; the caption needs its own.
    smiServiceClass->setMinimumWidth(smiServiceClass->sizeHint().width());
    // setChecked does not emit triggered, so the handler that calls this function is not entered
    // again.
    Item->setChecked(true);
    const QString c = Item->data().toString();
    // The class is the first character of the item's code; an empty code gives a null class, that
    // is, no limit.
    FCurrentSrvClass = c.isEmpty() ? QChar() : c.at(0);
    // A class imposed by the caller is not remembered, so it does not become the default of frames
    // opened later.
    if (_ServiceClass.isNull())
        LastServiceClass() = c;
    if (ARebuild)
        Rebuild();
}

// The pointers are good until FillServiceClassMenu runs again, since that deletes the actions.
QList<QAction *> TframeChargePlans::ServiceClassItems() const
{
    return FClassMenu->actions();
}

// Works like a click: trigger() runs SelectClassItem and Rebuild before it returns. The answer is
// false when the class is not in the menu or the button is locked by a fixed class.
bool TframeChargePlans::SelectServiceClass(QChar AClass)
{
    for (QAction *a : FClassMenu->actions())
        if (a->data().toString() == QString(AClass) && a->isEnabled() && smiServiceClass->isEnabled()) {
            a->trigger();
            return true;
        }
    return false;
}

void TframeChargePlans::DoLoadData()
{
    TswDataFrame::DoLoadData();
    // The saved state is restored once, on the first load; later loads keep what the user has set
    // since.
    if (!FInitialized) {
        // With the signals blocked, restoring the switches neither rebuilds the tree early nor
        // writes the values back. The single Rebuild below then sees both.
        const QSignalBlocker b1(acByPlanCategories), b2(FHideObsolete);
        acByPlanCategories->setChecked(GlobalReadBoolean(objectName(), QStringLiteral("acByPlanCategories"), false));
        FHideObsolete->setChecked(GlobalReadBoolean(objectName(), QStringLiteral("acHideObsolete"), false));
        if (TGlobalConfig *c = GlobalConfig()) {
            const QString layout = c->ReadString(objectName(), FTree->objectName(), QString());
            if (!layout.isEmpty())
                FTree->header()->restoreState(QByteArray::fromBase64(layout.toLatin1()));
        }
        // Must come after restoreState, because the saved header state includes which sections are
        // hidden and would override this.
        FTree->setColumnHidden(5, !PlansHaveWires());
        // From here on the switches are saved when toggled, and the destructor saves the layout.
        FInitialized = true;
    }
    Rebuild();
    // A preset plan wins over a preset group. If the filters hide the node, Focus changes nothing
    // and the selection made by Rebuild stays.
    if (_SubTableID > 0)
        Focus(nkPlan, _SubTableID);
    else if (_ChargeGroupID > 0)
        Focus(nkGroup, _ChargeGroupID);
}

// The result points into FGroups and is invalid after the next Rebuild, which replaces the list.
// An unknown id, such as the 0 returned when no group is focused, gives null.
const TChargeGroup *TframeChargePlans::GroupOf(qint64 Id) const
{
    for (const TChargeGroup &g : FGroups)
        if (g.Id == Id)
            return &g;
    return nullptr;
}

// As with GroupOf, the pointer lasts until the next Rebuild; copy the plan if it must live longer.
const TChargePlan *TframeChargePlans::PlanOf(qint64 Id) const
{
    for (const TChargePlan &p : FPlans)
        if (p.Id == Id)
            return &p;
    return nullptr;
}

// Without a current node the result is 0, which callers treat as no kind at all.
TframeChargePlans::TNodeKind TframeChargePlans::CurrentKind() const
{
    QTreeWidgetItem *i = FTree->currentItem();
    return i ? TNodeKind(i->data(0, kKindRole).toInt()) : TNodeKind(0);
}

// An id means something only together with the kind: a type node stores its type character here,
// so for it the number is not usable, and a group and a plan may carry the same number.
qint64 TframeChargePlans::CurrentId() const
{
    QTreeWidgetItem *i = FTree->currentItem();
    return i ? i->data(0, kIdRole).toLongLong() : 0;
}

// Answers for a group node and for a plan node, where it is the group that owns the plan. Type and
// category nodes give 0.
qint64 TframeChargePlans::GetChargeGroupID() const
{
    if (CurrentKind() == nkGroup)
        return CurrentId();
    if (CurrentKind() == nkPlan)
        if (const TChargePlan *p = PlanOf(CurrentId()))
            return p->GroupId;
    return 0;
}

qint64 TframeChargePlans::GetChargeID() const
{
    return CurrentKind() == nkPlan ? CurrentId() : 0;
}

QChar TframeChargePlans::GetAccountingType() const
{
    const TChargeGroup *g = GroupOf(GetChargeGroupID());
    return g ? g->AccountingType : QChar();
}

QChar TframeChargePlans::GetServiceClass() const
{
    const TChargeGroup *g = GroupOf(GetChargeGroupID());
    return g ? g->ServiceClass : QChar();
}

// Climbs from the focused node to its type node, for example plan, group, category, type in the
// category view. Unlike GetAccountingType, it therefore also works on a type or category node,
// where no group is known.
QChar TframeChargePlans::BranchAccountingType() const
{
    QTreeWidgetItem *i = FTree->currentItem();
    while (i && i->data(0, kKindRole).toInt() != nkAccType)
        i = i->parent();
    const QString s = i ? i->data(0, kIdRole).toString() : QString();
    return s.isEmpty() ? QChar() : s.at(0);
}

// Sets GroupId even when the result is 0, so a caller can tell an ordinary group from no group. If
// group 7 is a subtable showing plans 31 and 30 in that order, focusing the group gives GroupId 7
// and returns 31; focusing plan 30 returns 30. A subtable group with no plan shown throws, so the
// caller has to be ready for an exception.
qint64 TframeChargePlans::GetSubTableID(qint64 &GroupId) const
{
    GroupId = 0;
    QTreeWidgetItem *i = FTree->currentItem();
    if (!i)
        return 0;
    if (CurrentKind() == nkGroup) {
        GroupId = CurrentId();
        const TChargeGroup *g = GroupOf(GroupId);
        if (!g || !g->IsSubtable)
            return 0;
        // The first plan node of the group, as shown.
        if (i->childCount() == 0)
            throw std::runtime_error("Отсутствует план в группе!");
        // Taken from the tree and not from FPlans, so it depends on the column and direction of
        // the current sort.
        return i->child(0)->data(0, kIdRole).toLongLong();
    }
    if (CurrentKind() == nkPlan) {
        GroupId = GetChargeGroupID();
        const TChargeGroup *g = GroupOf(GroupId);
        return g && g->IsSubtable ? CurrentId() : 0;
    }
    return 0;
}

// Kind and id must both match. False means that the node is not in the tree, for instance because
// a filter hides it; the current node is then left as it was.
bool TframeChargePlans::Focus(TNodeKind Kind, qint64 Id)
{
    for (QTreeWidgetItemIterator it(FTree); *it; ++it)
        if ((*it)->data(0, kKindRole).toInt() == Kind && (*it)->data(0, kIdRole).toLongLong() == Id) {
            FTree->setCurrentItem(*it);
            return true;
        }
    return false;
}

void TframeChargePlans::Rebuild()
{
    // The focus is noted before clear() destroys the nodes. A type node needs its character kept
    // apart, since CurrentId would turn it into a number.
    const TNodeKind kind = CurrentKind();
    const qint64 focused = CurrentId();
    const QString focusedType = kind == nkAccType ? FTree->currentItem()->data(0, kIdRole).toString() : QString();
    FTree->clear();
    TbuDBConnection *db = Db();
    if (!db)
        return;
    // The three lists are read again on every rebuild, so changes made by the dialogs show up. If
    // a query throws, the tree stays empty and the message goes to the remark line.
    try {
        FAccTypes = TChargePlanRoutines::AccountingTypes(db);
        FGroups = TChargePlanRoutines::Groups(db);
        FPlans = TChargePlanRoutines::Plans(db);
        if (acByPlanCategories->isChecked())
            FCategories = TChargePlanRoutines::Categories(db);
    } catch (const std::exception &e) {
        Report(ErrorText(e));
        return;
    }
    // An empty cls switches off the class filter for both types and groups below.
    const QString cls = FCurrentSrvClass.isNull() ? QString() : QString(FCurrentSrvClass);
    const bool bandwidth = TbvxFeatures::IsFeatureEnabled(QStringLiteral("BANDWIDTH"));
    QHash<QChar, QTreeWidgetItem *> types;
    for (const TChargeAccType &t : FAccTypes) {
        if (!_AccountingType.isNull() && t.Type != _AccountingType)
            continue;
        // Type S needs the BANDWIDTH feature. Its groups disappear with it, as they will find no
        // parent node.
        if (t.Type == u'S' && !bandwidth)
            continue;
        // A type is dropped only if both classes are known and differ; a type without a class fits
        // every class.
        if (!t.ServiceClass.isNull() && !cls.isEmpty() && QString(t.ServiceClass) != cls)
            continue;
        auto *item = new TPlanItem(FTree, {t.Name});
        item->setData(0, kKindRole, nkAccType);
        // The id of a type node is its character as a string; BranchAccountingType and the focus
        // handling at the end read it back in that form.
        item->setData(0, kIdRole, QString(t.Type));
        item->setFirstColumnSpanned(true);
        for (int c = 0; c < FTree->columnCount(); ++c)
            item->setBackground(c, kTypeBand);
        // This map is how the type filters reach the groups: a group whose type is not in it is
        // skipped, and its plans after it.
        types.insert(t.Type, item);
    }
    // In the category view a group goes under its category among those of its type and the
    // common ones, else under the type's "Без категории"; a category without groups is not shown.
    QHash<QString, QTreeWidgetItem *> categories;
    // Returns the category node for a group, creating it on first use. It is called after a group
    // has passed the filters, which is why no empty category appears.
    const auto categoryNode = [&](QTreeWidgetItem *Type, const TChargeGroup &G) -> QTreeWidgetItem * {
        qint64 id = 0;
        QString name = QStringLiteral("Без категории");
        for (const TChargeCategory &c : FCategories)
            if (c.Id == G.PlanCategoryId && (c.AccountingType.isNull() || c.AccountingType == G.AccountingType)) {
                id = c.Id;
                name = c.Name;
            }
        // The type is part of the key because a common category can appear under several types.
        // Category 5 of type S gives "S/5", and groups of that type without a matching category
        // share "S/0".
        const QString key = QString(G.AccountingType) + QLatin1Char('/') + QString::number(id);
        if (QTreeWidgetItem *i = categories.value(key))
            return i;
        // The category's accounting type is the node above it: the name spans the columns.
        auto *i = new TPlanItem(Type, {name, Type->text(0)});
        i->setFirstColumnSpanned(true);
        i->setData(0, kKindRole, nkCategory);
        i->setData(0, kIdRole, id);
        for (int c = 0; c < FTree->columnCount(); ++c)
            i->setBackground(c, kCategoryBand);
        categories.insert(key, i);
        return i;
    };
    QHash<qint64, QTreeWidgetItem *> groups;
    for (const TChargeGroup &g : FGroups) {
        QTreeWidgetItem *parent = types.value(g.AccountingType);
        if (!parent)
            continue;
        // Groups without a category pass any category filter. With _PlanCategoryId 3, groups of
        // category 0 and 3 stay and one of category 5 is skipped.
        if (_PlanCategoryId > 0 && g.PlanCategoryId != 0 && g.PlanCategoryId != _PlanCategoryId)
            continue;
        // The preset group is let through even if it is not common, so that DoLoadData can focus
        // it.
        if (FCommonOnly->isChecked() && !g.IsCommon() && g.Id != _ChargeGroupID)
            continue;
        if (!cls.isEmpty() && !g.ServiceClass.isNull() && QString(g.ServiceClass) != cls)
            continue;
        // -1 means either kind of charge; 0 and 1 are compared with the flag. The filter has no
        // effect unless the payment scheme is in use.
        if (_Is_Auto != -1 && TClientLookups::UsingPaymentScheme() && int(g.IsAuto) != _Is_Auto)
            continue;
        if (FHideObsolete->isChecked() && g.IsObsolete)
            continue;
        if (acByPlanCategories->isChecked())
            parent = categoryNode(parent, g);
        auto *item = new TPlanItem(parent, {g.Name, QString(), g.Currency, PeriodName(g.Period), ChargeMethodName(g.IsAuto),
                                            QString(), g.IsObsolete ? QStringLiteral("Да") : QString()});
        item->setData(0, kKindRole, nkGroup);
        item->setData(0, kIdRole, g.Id);
        for (int c = 0; c < FTree->columnCount(); ++c)
            item->setBackground(c, kGroupBand);
        // Bold marks what can stand on its own: a common group here, but for a subtable group the
        // single plans below are bold instead.
        if (g.IsCommon() && !g.IsSubtable) {
            QFont f = item->font(0);
            f.setBold(true);
            item->setFont(0, f);
        }
        groups.insert(g.Id, item);
    }
    // Plans have no filters of their own; they follow their group and are skipped when it is not
    // shown.
    for (const TChargePlan &p : FPlans) {
        QTreeWidgetItem *parent = groups.value(p.GroupId);
        if (!parent)
            continue;
        const TChargeGroup *g = GroupOf(p.GroupId);
        auto *item = new TPlanItem(parent, {p.DateRange(), SumText(p.QtySum), g ? g->Currency : QString(), p.Note, QString(),
                                            p.WiresRange(), QString()});
        // Set before the kind, because TPlanItem compares by Plan as soon as the node says it is a
        // plan.
        item->Plan = p;
        item->setData(0, kKindRole, nkPlan);
        item->setData(0, kIdRole, p.Id);
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        if (g && g->IsSubtable) {
            QFont f = item->font(0);
            f.setBold(true);
            item->setFont(0, f);
        }
    }
    FTree->expandAll();
    // Puts the focus back on the same node. If it is gone, for example after a deletion or a
    // filter change, the first type node is taken instead, so that the actions have a node to work
    // on.
    if (kind == nkAccType) {
        for (int i = 0; i < FTree->topLevelItemCount(); ++i)
            if (FTree->topLevelItem(i)->data(0, kIdRole).toString() == focusedType)
                FTree->setCurrentItem(FTree->topLevelItem(i));
    } else if (kind == 0 || !Focus(kind, focused)) {
        if (FTree->topLevelItemCount() > 0)
            FTree->setCurrentItem(FTree->topLevelItem(0));
    }
}

// Question, when set, answers in place of the message box. Callers compare the result with Yes, so
// No, Cancel and closing the box all mean the same refusal.
int TframeChargePlans::Ask(const QString &Text)
{
    if (Question)
        return Question(Text);
    return QMessageBox::question(this, QStringLiteral("Удаление"), Text,
                                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No);
}

// An empty text clears the previous message from the remark line.
void TframeChargePlans::Report(const QString &Text)
{
    FLastMessage = Text;
    FRemark->setText(Text);
}

void TframeChargePlans::NewGroup(const TChargeDialogHook &AOnCard)
{
    TChargeGroup g;
    // Null when no node is focused, and then no card is opened.
    g.AccountingType = BranchAccountingType();
    if (g.AccountingType.isNull())
        return;
    // The class chosen in the toolbar is a starting value; the loop below replaces it if the
    // accounting type has a class of its own.
    g.ServiceClass = FCurrentSrvClass;
    for (const TChargeAccType &t : FAccTypes)
        if (t.Type == g.AccountingType) {
            g.AccTypeName = t.Name;
            if (!t.ServiceClass.isNull())
                g.ServiceClass = t.ServiceClass;
            g.Period = t.DefPeriod.isEmpty() ? QStringLiteral("ANY") : t.DefPeriod;
        }
    // A new group takes over the currency of the focused group, or of the focused plan's group.
    // The category is copied only from a group node in the category view, where the user can see
    // it.
    if (CurrentKind() == nkGroup || CurrentKind() == nkPlan)
        if (const TChargeGroup *cur = GroupOf(GetChargeGroupID())) {
            g.Currency = cur->Currency;
            if (acByPlanCategories->isChecked() && CurrentKind() == nkGroup)
                g.PlanCategoryId = cur->PlanCategoryId;
        }
    // The node for groups without a category has id 0, so the new group then has no category
    // either.
    if (CurrentKind() == nkCategory)
        g.PlanCategoryId = CurrentId();
    TfrmChargePlanGroup card(this, g, false);
    // The hook gets the card before exec() blocks, which lets a caller fill it in or arrange for
    // it to close.
    if (AOnCard)
        AOnCard(&card);
    if (card.exec() == QDialog::Accepted) {
        Rebuild();
        // Rebuild has restored the old focus by now; this moves it to the new group if the filters
        // let it show.
        Focus(nkGroup, card.Group().Id);
    }
}

void TframeChargePlans::OpenPlanCard(TChargePlan &Plan, bool IsNew, bool CanChangeGroup, const TChargeDialogHook &AOnCard)
{
    // The card offers the plan's own group in every case. Others are added only if CanChangeGroup
    // is set and they match in accounting type, currency and period, and either both or neither
    // have a StatType. The groups are copied, so the card does not depend on FGroups.
    QList<TChargeGroup> choice;
    const TChargeGroup *own = GroupOf(Plan.GroupId);
    if (!own)
        return;
    // A copy may move to a group that charges alike: same currency, period and kind of charge.
    for (const TChargeGroup &g : FGroups)
        if (g.Id == own->Id
            || (CanChangeGroup && g.Currency == own->Currency && g.Period == own->Period
                && g.StatType.isNull() == own->StatType.isNull() && g.AccountingType == own->AccountingType))
            choice << g;
    TfrmChargePlan card(this, Plan, IsNew, choice, CanChangeGroup);
    card.Preload(FCurrentSrvClass, BranchAccountingType());
    // The card's questions go through the same hook as those of the frame.
    card.Question = Question;
    if (AOnCard)
        AOnCard(&card);
    if (card.exec() == QDialog::Accepted) {
        // Rebuild replaces FGroups, so own must not be used after this point.
        Rebuild();
        Focus(nkPlan, card.Plan().Id);
    }
}

void TframeChargePlans::NewPlan(const TChargeDialogHook &AOnCard)
{
    // With a plan focused, the new plan goes into the same group.
    const qint64 group = GetChargeGroupID();
    if (group <= 0)
        return;
    TChargePlan p;
    p.GroupId = group;
    p.Begin = QDate::currentDate();
    OpenPlanCard(p, true, false, AOnCard);
}

void TframeChargePlans::CopyPlan(const TChargeDialogHook &AOnCard)
{
    // Anything but a plan node gives id 0 and ends here.
    const TChargePlan *src = PlanOf(GetChargeID());
    if (!src)
        return;
    // Only the plan row: a copy starts without prepaid traffic, bands or service types.
    TChargePlan p = *src;
    // Id 0 keeps the copy apart from its source; the group, the dates and the sum carry over as
    // starting values.
    p.Id = 0;
    OpenPlanCard(p, true, true, AOnCard);
}

void TframeChargePlans::EditPlan(const TChargeDialogHook &AOnCard)
{
    if (CurrentKind() == nkGroup) {
        const TChargeGroup *g = GroupOf(CurrentId());
        if (!g)
            return;
        // Tells the card whether the group already has plans. They are counted in FPlans, so the
        // answer does not depend on what the tree shows.
        bool hasPlans = false;
        for (const TChargePlan &p : FPlans)
            hasPlans = hasPlans || p.GroupId == g->Id;
        TfrmChargePlanGroup card(this, *g, hasPlans);
        if (AOnCard)
            AOnCard(&card);
        // No Focus call is needed: the id is unchanged and Rebuild returns to the same node by
        // itself.
        if (card.exec() == QDialog::Accepted)
            Rebuild();
    } else if (CurrentKind() == nkPlan) {
        // The tree and FPlans are filled by the same Rebuild, so the id of a plan node is in the
        // list. The plan is copied because the card's result leads to another Rebuild, which
        // replaces the list.
        TChargePlan p = *PlanOf(CurrentId());
        OpenPlanCard(p, false, false, AOnCard);
    }
}

void TframeChargePlans::DeletePlan()
{
    const TNodeKind kind = CurrentKind();
    if (kind != nkGroup && kind != nkPlan)
        return;
    // For a group node plan is 0, and that is what tells the calls below to act on the whole
    // group. With plan 31 of group 7 focused they get 7 and 31; with the group focused, 7 and 0.
    const qint64 group = GetChargeGroupID(), plan = GetChargeID();
    const QString question = kind == nkGroup
                                 ? QStringLiteral("Удалить группу платежей \"%1\"?").arg(FTree->currentItem()->text(0))
                                 : QStringLiteral("Удалить план платежей \"%1\"?").arg(FTree->currentItem()->text(0));
    if (Ask(question) != QMessageBox::Yes)
        return;
    try {
        // Inside the try, so a failure while looking up the links is reported just like a failed
        // deletion.
        const QStringList linked = TChargePlanRoutines::LinkedServices(Db(), group, plan);
        // Becomes true only after the user has agreed a second time, having been told about the
        // linked services.
        bool clear = false;
        if (!linked.isEmpty()) {
            const QString q = kind == nkGroup ? QStringLiteral("Эта группа планов платежей связана с услугами. Продолжить удаление?")
                                              : QStringLiteral("Этот план платежей связан с услугами. Продолжить удаление?");
            if (Ask(q) != QMessageBox::Yes)
                return;
            clear = true;
        }
        // Set after the last question, so the user does not answer under a wait cursor.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        TChargePlanRoutines::Delete(Db(), group, plan, clear);
        QApplication::restoreOverrideCursor();
        // Cleared before Rebuild, so that an error reported while reloading stays visible.
        Report(QString());
        Rebuild();
    } catch (const std::exception &e) {
        // The exception may come from the link lookup, before the wait cursor was set; restoring
        // is right only if there is an override.
        if (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        Report(ErrorText(e));
        // With a Question hook set no box is shown, so nothing waits for a click; the text is
        // still in FLastMessage and the remark line.
        if (!Question)
            QMessageBox::warning(this, QStringLiteral("Удаление"), FLastMessage);
    }
}

QDialog *TframeChargePlans::ShowLinkedServices()
{
    if (CurrentKind() != nkGroup && CurrentKind() != nkPlan)
        return nullptr;
    // One window serves the frame: a second request brings it to the front and does not reload it.
    if (FLinkedServicesForm) {
        FLinkedServicesForm->raise();
        FLinkedServicesForm->activateWindow();
        return FLinkedServicesForm;
    }
    // The window asks for the node focused at each reload.
    auto *f = new TfrmLinkedServices(this, QStringLiteral("Связанные услуги"),
                                     [this](const QDate &From, const QDate &To, bool ActiveOnly) {
                                         // The node is read at each call, not when the window
                                         // opens, so one window can follow the focus. A type or
                                         // category node, or no database, gives an empty list.
                                         const TNodeKind k = CurrentKind();
                                         if ((k != nkGroup && k != nkPlan) || !Db())
                                             return QList<TLinkedService>{};
                                         return TPlanLinkRoutines::LinkedServices(
                                             Db(), QStringLiteral("CHARGE_PLANS"), GetChargeGroupID(),
                                             k == nkPlan ? GetChargeID() : 0, false, From, To, ActiveOnly);
                                     });
    // Closing deletes the window, so FLinkedServicesForm has to become null with it for the check
    // above to hold.
    f->setAttribute(Qt::WA_DeleteOnClose);
    // Not modal, so the user can move through the tree while the window is open; the update in the
    // constructor then reloads it for each group or plan.
    f->setModal(false);
    FLinkedServicesForm = f;
    f->show();
    f->Reload();
    return f;
}

