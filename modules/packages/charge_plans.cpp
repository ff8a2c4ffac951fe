// The charge plans frame and its cards (see the header).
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

namespace {

constexpr int kIdRole = Qt::UserRole + 1;
constexpr int kKindRole = Qt::UserRole + 2;
const QColor kTypeBand(255, 255, 225); // clInfoBk
const QColor kGroupBand(238, 255, 238);
const QColor kCategoryBand(239, 255, 239);

QString ErrorText(const std::exception &E)
{
    QString s = QString::fromUtf8(E.what()).section(QLatin1Char('\n'), 0, 0).trimmed();
    // The server's message without its level word.
    for (const QString &p : {QStringLiteral("ERROR:"), QStringLiteral("ОШИБКА:")})
        if (const int i = s.indexOf(p); i >= 0)
            s = s.mid(i + p.size()).trimmed();
    return s;
}

TbuDBConnection *Db()
{
    return CurrentDBConnection();
}

const QList<QPair<QString, QString>> &Periods()
{
    static const QList<QPair<QString, QString>> list = {
        {QStringLiteral("DD"), QStringLiteral("День")},       {QStringLiteral("MM"), QStringLiteral("Месяц")},
        {QStringLiteral("YYYY"), QStringLiteral("Год")},      {QStringLiteral("W"), QStringLiteral("Неделя")},
        {QStringLiteral("Q"), QStringLiteral("Квартал")},     {QStringLiteral("ANY"), QStringLiteral("Без периода")}};
    return list;
}

QString PeriodName(const QString &Code)
{
    for (const auto &p : Periods())
        if (p.first == Code)
            return p.second;
    return Code;
}

const QList<QPair<qint64, QString>> &ChargeTypes()
{
    static const QList<QPair<qint64, QString>> list = {
        {-3, QStringLiteral("В день создания ресурса")},
        {1, QStringLiteral("В указанный день")},
        {0, QStringLiteral("В день создания услуги")},
        {-1, QStringLiteral("Ежедневно, по нарастающей в течение месяца")},
        {-2, QStringLiteral("Ежедневно, отдельно на каждый день")}};
    return list;
}

const QList<QPair<qint64, QString>> &AutoDateCalcTypes()
{
    static const QList<QPair<qint64, QString>> list = {
        {0, QStringLiteral("за текущий месяц")},           {-1, QStringLiteral("за предыдущий месяц")},
        {-3, QStringLiteral("за текущий и предыдущий месяц")}, {1, QStringLiteral("за указанный и следующий месяц")},
        {2, QStringLiteral("за следующий месяц")},          {3, QStringLiteral("за указанный месяц")}};
    return list;
}

const QList<QPair<QString, QString>> &PrepaidModes()
{
    static const QList<QPair<QString, QString>> list = {
        {QStringLiteral("E"), QStringLiteral("Для каждого типа услуг")},
        {QStringLiteral("X"), QStringLiteral("Для превалирующего со скидкой меньшего")},
        {QStringLiteral("x"), QStringLiteral("Для превалирующего")}};
    return list;
}

// An exact sum as shown: at least the kopecks, never rounded.
QString SumText(const QString &Sum)
{
    if (Sum.isEmpty())
        return Sum;
    const int dot = Sum.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return Sum + QStringLiteral(".00");
    return Sum.size() - dot - 1 < 2 ? Sum + QString(2 - (Sum.size() - dot - 1), QLatin1Char('0')) : Sum;
}

QString ChargeMethodName(bool IsAuto)
{
    return IsAuto ? QStringLiteral("По заданию") : QStringLiteral("При выставлении счетов");
}

void SetCombo(QComboBox *C, const QVariant &Data)
{
    const int i = C->findData(Data);
    C->setCurrentIndex(i);
}

QChar ComboLetter(const QComboBox *C)
{
    const QString s = C->currentData().toString();
    return s.isEmpty() ? QChar() : s.at(0);
}

QLabel *MakeError(QWidget *Parent)
{
    auto *l = new QLabel(Parent);
    l->setObjectName(QStringLiteral("lbError"));
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: #b00000"));
    l->hide();
    return l;
}

void ShowError(QLabel *L, const QString &Text)
{
    L->setText(Text);
    L->setVisible(!Text.isEmpty());
}

// The resource range of plans, unless the database's charge plans lack it (or a site hides it).
bool PlansHaveWires()
{
    TbuDatabase *db = CurrentDatabase();
    TbuDataContainer *c = db ? db->FindContainer(QStringLiteral("charge_plans")) : nullptr;
    if (!c)
        return true;
    c->SQLCheckIgnoredFields();
    for (const char *name : {"wires_from", "wires_till"}) {
        TbuField *f = c->FindField(QString::fromLatin1(name));
        if (!f || f->IsIgnored())
            return false;
    }
    return true;
}

// The page "Протокол" of a saved group or plan: its logged changes and who made and changed it.
TframeChangeInfo *AddHistoryPage(QObject *Owner, QTabWidget *Pages, const QString &Container, const QString &KeyField,
                                 qint64 Id)
{
    TbuDatabase *db = Id > 0 ? CurrentDatabase() : nullptr;
    TbuDataContainer *c = db ? db->FindContainer(Container) : nullptr;
    if (!c)
        return nullptr;
    TbuRecord rec = nullptr;
    try {
        c->SQLCheckUp(true, true, QStringLiteral("%1 = %2").arg(KeyField).arg(Id));
        c->Locate(c->FieldByName(KeyField), QVariant(Id), rec);
    } catch (const std::exception &) {
        rec = nullptr;
    }
    return rec ? CreateChangeInfoFrame(Owner, Pages, c, rec, {}, QString(), true) : nullptr;
}

void CloseHistory(TframeChangeInfo *F)
{
    if (F) {
        F->Close();
        F->Done();
    }
}

// Plan nodes sort by their values: the start by day, the sum as a number; ties by resources.
class TPlanItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    TChargePlan Plan;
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
        if (col == 0)
            c = Plan.Begin < o->Plan.Begin ? -1 : (o->Plan.Begin < Plan.Begin ? 1 : 0);
        else if (col == 1)
            c = TChargePlanRoutines::CompareDecimal(Plan.QtySum, o->Plan.QtySum);
        else if (col == 2 || col == 3)
            c = QString::compare(text(col), o->text(col));
        if (c == 0)
            c = QString::compare(Plan.WiresRange(), o->Plan.WiresRange());
        return c < 0;
    }
};

} // namespace

// ---- TframeChargePlans ---------------------------------------------------------------------

TframeChargePlans::TframeChargePlans(QObject *AOwner) : TswDataFrame(AOwner)
{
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
    FCommonOnly->setChecked(true);
    filters->addWidget(FCommonOnly);
    FHideObsolete = new QCheckBox(QStringLiteral("Скрыть устаревшие"), filters);
    FHideObsolete->setObjectName(QStringLiteral("acHideObsolete"));
    FHideObsolete->setToolTip(QStringLiteral("Скрыть группы платежей с признаком  Устаревшая."));
    filters->addWidget(FHideObsolete);
    v->addWidget(bar);

    FTree = new QTreeWidget(this);
    FTree->setObjectName(QStringLiteral("vstPlans"));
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
    FTree->sortByColumn(0, Qt::DescendingOrder);
    v->addWidget(FTree, 1);
    FRemark = new QLabel(this);
    FRemark->setObjectName(QStringLiteral("lbRemark"));
    v->addWidget(FRemark);
    resize(980, 520);

    connect(FCommonOnly, &QCheckBox::toggled, this, [this] { Rebuild(); });
    // The view switches are kept in the settings under the frame's name.
    const auto remember = [this](const QString &Key, bool On) {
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
    connect(FTree, &QTreeWidget::itemDoubleClicked, this, [this, edit] {
        if (edit->isEnabled())
            EditPlan();
    });
    const auto update = [this, newGroup, newPlan, copy, edit, del] {
        const TNodeKind k = CurrentKind();
        const bool any = FTree->currentItem() != nullptr;
        // A group's verb for a group node, a plan's for a plan node.
        const auto may = [k](TAllowVerb V) {
            return (k == nkGroup && TbvxPermissions::Allow(QStringLiteral("charge_plan_groups"), V, QString(), true))
                   || (k == nkPlan && TbvxPermissions::Allow(QStringLiteral("charge_plans"), V, QString(), true));
        };
        newGroup->setEnabled(any && TbvxPermissions::Allow(QStringLiteral("charge_plan_groups"), avNew, QString(), true));
        newPlan->setEnabled((k == nkGroup || k == nkPlan)
                            && TbvxPermissions::Allow(QStringLiteral("charge_plans"), avNew, QString(), true));
        copy->setEnabled(newPlan->isEnabled() && k == nkPlan);
        edit->setEnabled(may(avEdit));
        del->setEnabled(may(avDelete));
        acShowLinkedServicesInfo->setEnabled(k == nkGroup || k == nkPlan);
        if (FLinkedServicesForm && (k == nkGroup || k == nkPlan))
            if (auto *f = qobject_cast<TfrmLinkedServices *>(FLinkedServicesForm.data()))
                f->Reload();
    };
    connect(FTree, &QTreeWidget::currentItemChanged, this, update);
    update();
}

TframeChargePlans::~TframeChargePlans()
{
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
    TswDataFrame::DoInit();
    FillServiceClassMenu();
}

void TframeChargePlans::FillServiceClassMenu()
{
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
    const auto find = [&items](const QString &Code) -> QAction * {
        for (QAction *a : items)
            if (!Code.isEmpty() && a->data().toString() == Code)
                return a;
        return nullptr;
    };
    QAction *chosen = !_ServiceClass.isNull() ? find(QString(_ServiceClass)) : find(LastServiceClass());
    if (!chosen && _ServiceClass.isNull())
        chosen = find(QStringLiteral("T"));
    if (!chosen && _ServiceClass.isNull() && !items.isEmpty())
        chosen = items.first();
    smiServiceClass->setEnabled(_ServiceClass.isNull());
    if (chosen) {
        SelectClassItem(chosen, false);
    } else {
        // A chooser's class that uses no charge plans still limits the groups to it.
        FCurrentSrvClass = _ServiceClass;
        smiServiceClass->setText(QStringLiteral("Класс услуг"));
    }
}

void TframeChargePlans::SelectClassItem(QAction *Item, bool ARebuild)
{
    smiServiceClass->setText(Item->text());
    // The toolbar keeps the width the button had when it was added; the caption needs its own.
    smiServiceClass->setMinimumWidth(smiServiceClass->sizeHint().width());
    Item->setChecked(true);
    const QString c = Item->data().toString();
    FCurrentSrvClass = c.isEmpty() ? QChar() : c.at(0);
    if (_ServiceClass.isNull())
        LastServiceClass() = c;
    if (ARebuild)
        Rebuild();
}

QList<QAction *> TframeChargePlans::ServiceClassItems() const
{
    return FClassMenu->actions();
}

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
    if (!FInitialized) {
        const QSignalBlocker b1(acByPlanCategories), b2(FHideObsolete);
        acByPlanCategories->setChecked(GlobalReadBoolean(objectName(), QStringLiteral("acByPlanCategories"), false));
        FHideObsolete->setChecked(GlobalReadBoolean(objectName(), QStringLiteral("acHideObsolete"), false));
        if (TGlobalConfig *c = GlobalConfig()) {
            const QString layout = c->ReadString(objectName(), FTree->objectName(), QString());
            if (!layout.isEmpty())
                FTree->header()->restoreState(QByteArray::fromBase64(layout.toLatin1()));
        }
        FTree->setColumnHidden(5, !PlansHaveWires());
        FInitialized = true;
    }
    Rebuild();
    if (_SubTableID > 0)
        Focus(nkPlan, _SubTableID);
    else if (_ChargeGroupID > 0)
        Focus(nkGroup, _ChargeGroupID);
}

const TChargeGroup *TframeChargePlans::GroupOf(qint64 Id) const
{
    for (const TChargeGroup &g : FGroups)
        if (g.Id == Id)
            return &g;
    return nullptr;
}

const TChargePlan *TframeChargePlans::PlanOf(qint64 Id) const
{
    for (const TChargePlan &p : FPlans)
        if (p.Id == Id)
            return &p;
    return nullptr;
}

TframeChargePlans::TNodeKind TframeChargePlans::CurrentKind() const
{
    QTreeWidgetItem *i = FTree->currentItem();
    return i ? TNodeKind(i->data(0, kKindRole).toInt()) : TNodeKind(0);
}

qint64 TframeChargePlans::CurrentId() const
{
    QTreeWidgetItem *i = FTree->currentItem();
    return i ? i->data(0, kIdRole).toLongLong() : 0;
}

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

QChar TframeChargePlans::BranchAccountingType() const
{
    QTreeWidgetItem *i = FTree->currentItem();
    while (i && i->data(0, kKindRole).toInt() != nkAccType)
        i = i->parent();
    const QString s = i ? i->data(0, kIdRole).toString() : QString();
    return s.isEmpty() ? QChar() : s.at(0);
}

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
        return i->child(0)->data(0, kIdRole).toLongLong();
    }
    if (CurrentKind() == nkPlan) {
        GroupId = GetChargeGroupID();
        const TChargeGroup *g = GroupOf(GroupId);
        return g && g->IsSubtable ? CurrentId() : 0;
    }
    return 0;
}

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
    const TNodeKind kind = CurrentKind();
    const qint64 focused = CurrentId();
    const QString focusedType = kind == nkAccType ? FTree->currentItem()->data(0, kIdRole).toString() : QString();
    FTree->clear();
    TbuDBConnection *db = Db();
    if (!db)
        return;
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
    const QString cls = FCurrentSrvClass.isNull() ? QString() : QString(FCurrentSrvClass);
    const bool bandwidth = TbvxFeatures::IsFeatureEnabled(QStringLiteral("BANDWIDTH"));
    QHash<QChar, QTreeWidgetItem *> types;
    for (const TChargeAccType &t : FAccTypes) {
        if (!_AccountingType.isNull() && t.Type != _AccountingType)
            continue;
        if (t.Type == u'S' && !bandwidth)
            continue;
        if (!t.ServiceClass.isNull() && !cls.isEmpty() && QString(t.ServiceClass) != cls)
            continue;
        auto *item = new TPlanItem(FTree, {t.Name});
        item->setData(0, kKindRole, nkAccType);
        item->setData(0, kIdRole, QString(t.Type));
        item->setFirstColumnSpanned(true);
        for (int c = 0; c < FTree->columnCount(); ++c)
            item->setBackground(c, kTypeBand);
        types.insert(t.Type, item);
    }
    // In the category view a group goes under its category among those of its type and the
    // common ones, else under the type's "Без категории"; a category without groups is not shown.
    QHash<QString, QTreeWidgetItem *> categories;
    const auto categoryNode = [&](QTreeWidgetItem *Type, const TChargeGroup &G) -> QTreeWidgetItem * {
        qint64 id = 0;
        QString name = QStringLiteral("Без категории");
        for (const TChargeCategory &c : FCategories)
            if (c.Id == G.PlanCategoryId && (c.AccountingType.isNull() || c.AccountingType == G.AccountingType)) {
                id = c.Id;
                name = c.Name;
            }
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
        if (_PlanCategoryId > 0 && g.PlanCategoryId != 0 && g.PlanCategoryId != _PlanCategoryId)
            continue;
        if (FCommonOnly->isChecked() && !g.IsCommon() && g.Id != _ChargeGroupID)
            continue;
        if (!cls.isEmpty() && !g.ServiceClass.isNull() && QString(g.ServiceClass) != cls)
            continue;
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
        if (g.IsCommon() && !g.IsSubtable) {
            QFont f = item->font(0);
            f.setBold(true);
            item->setFont(0, f);
        }
        groups.insert(g.Id, item);
    }
    for (const TChargePlan &p : FPlans) {
        QTreeWidgetItem *parent = groups.value(p.GroupId);
        if (!parent)
            continue;
        const TChargeGroup *g = GroupOf(p.GroupId);
        auto *item = new TPlanItem(parent, {p.DateRange(), SumText(p.QtySum), g ? g->Currency : QString(), p.Note, QString(),
                                            p.WiresRange(), QString()});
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
    if (kind == nkAccType) {
        for (int i = 0; i < FTree->topLevelItemCount(); ++i)
            if (FTree->topLevelItem(i)->data(0, kIdRole).toString() == focusedType)
                FTree->setCurrentItem(FTree->topLevelItem(i));
    } else if (kind == 0 || !Focus(kind, focused)) {
        if (FTree->topLevelItemCount() > 0)
            FTree->setCurrentItem(FTree->topLevelItem(0));
    }
}

int TframeChargePlans::Ask(const QString &Text)
{
    if (Question)
        return Question(Text);
    return QMessageBox::question(this, QStringLiteral("Удаление"), Text,
                                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No);
}

void TframeChargePlans::Report(const QString &Text)
{
    FLastMessage = Text;
    FRemark->setText(Text);
}

void TframeChargePlans::NewGroup(const TChargeDialogHook &AOnCard)
{
    TChargeGroup g;
    g.AccountingType = BranchAccountingType();
    if (g.AccountingType.isNull())
        return;
    g.ServiceClass = FCurrentSrvClass;
    for (const TChargeAccType &t : FAccTypes)
        if (t.Type == g.AccountingType) {
            g.AccTypeName = t.Name;
            if (!t.ServiceClass.isNull())
                g.ServiceClass = t.ServiceClass;
            g.Period = t.DefPeriod.isEmpty() ? QStringLiteral("ANY") : t.DefPeriod;
        }
    if (CurrentKind() == nkGroup || CurrentKind() == nkPlan)
        if (const TChargeGroup *cur = GroupOf(GetChargeGroupID())) {
            g.Currency = cur->Currency;
            if (acByPlanCategories->isChecked() && CurrentKind() == nkGroup)
                g.PlanCategoryId = cur->PlanCategoryId;
        }
    if (CurrentKind() == nkCategory)
        g.PlanCategoryId = CurrentId();
    TfrmChargePlanGroup card(this, g, false);
    if (AOnCard)
        AOnCard(&card);
    if (card.exec() == QDialog::Accepted) {
        Rebuild();
        Focus(nkGroup, card.Group().Id);
    }
}

void TframeChargePlans::OpenPlanCard(TChargePlan &Plan, bool IsNew, bool CanChangeGroup, const TChargeDialogHook &AOnCard)
{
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
    card.Question = Question;
    if (AOnCard)
        AOnCard(&card);
    if (card.exec() == QDialog::Accepted) {
        Rebuild();
        Focus(nkPlan, card.Plan().Id);
    }
}

void TframeChargePlans::NewPlan(const TChargeDialogHook &AOnCard)
{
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
    const TChargePlan *src = PlanOf(GetChargeID());
    if (!src)
        return;
    // Only the plan row: a copy starts without prepaid traffic, bands or service types.
    TChargePlan p = *src;
    p.Id = 0;
    OpenPlanCard(p, true, true, AOnCard);
}

void TframeChargePlans::EditPlan(const TChargeDialogHook &AOnCard)
{
    if (CurrentKind() == nkGroup) {
        const TChargeGroup *g = GroupOf(CurrentId());
        if (!g)
            return;
        bool hasPlans = false;
        for (const TChargePlan &p : FPlans)
            hasPlans = hasPlans || p.GroupId == g->Id;
        TfrmChargePlanGroup card(this, *g, hasPlans);
        if (AOnCard)
            AOnCard(&card);
        if (card.exec() == QDialog::Accepted)
            Rebuild();
    } else if (CurrentKind() == nkPlan) {
        TChargePlan p = *PlanOf(CurrentId());
        OpenPlanCard(p, false, false, AOnCard);
    }
}

void TframeChargePlans::DeletePlan()
{
    const TNodeKind kind = CurrentKind();
    if (kind != nkGroup && kind != nkPlan)
        return;
    const qint64 group = GetChargeGroupID(), plan = GetChargeID();
    const QString question = kind == nkGroup
                                 ? QStringLiteral("Удалить группу платежей \"%1\"?").arg(FTree->currentItem()->text(0))
                                 : QStringLiteral("Удалить план платежей \"%1\"?").arg(FTree->currentItem()->text(0));
    if (Ask(question) != QMessageBox::Yes)
        return;
    try {
        const QStringList linked = TChargePlanRoutines::LinkedServices(Db(), group, plan);
        bool clear = false;
        if (!linked.isEmpty()) {
            const QString q = kind == nkGroup ? QStringLiteral("Эта группа планов платежей связана с услугами. Продолжить удаление?")
                                              : QStringLiteral("Этот план платежей связан с услугами. Продолжить удаление?");
            if (Ask(q) != QMessageBox::Yes)
                return;
            clear = true;
        }
        QApplication::setOverrideCursor(Qt::WaitCursor);
        TChargePlanRoutines::Delete(Db(), group, plan, clear);
        QApplication::restoreOverrideCursor();
        Report(QString());
        Rebuild();
    } catch (const std::exception &e) {
        if (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        Report(ErrorText(e));
        if (!Question)
            QMessageBox::warning(this, QStringLiteral("Удаление"), FLastMessage);
    }
}

QDialog *TframeChargePlans::ShowLinkedServices()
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
                                         const TNodeKind k = CurrentKind();
                                         if ((k != nkGroup && k != nkPlan) || !Db())
                                             return QList<TLinkedService>{};
                                         return TPlanLinkRoutines::LinkedServices(
                                             Db(), QStringLiteral("CHARGE_PLANS"), GetChargeGroupID(),
                                             k == nkPlan ? GetChargeID() : 0, false, From, To, ActiveOnly);
                                     });
    f->setAttribute(Qt::WA_DeleteOnClose);
    f->setModal(false);
    FLinkedServicesForm = f;
    f->show();
    f->Reload();
    return f;
}

// ---- TfrmChargePlanGroup -------------------------------------------------------------------

TfrmChargePlanGroup::TfrmChargePlanGroup(QWidget *AParent, const TChargeGroup &AGroup, bool AHasPlans)
    : QDialog(AParent), FGroup(AGroup)
{
    setObjectName(QStringLiteral("frmChargePlanGroup"));
    setWindowTitle(QStringLiteral("Группа планов платежей"));
    const QChar t = FGroup.AccountingType;
    auto *v = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("PageControl1"));
    v->addWidget(Pages);
    auto *main = new QWidget(Pages);
    auto *f = new QFormLayout(main);
    auto *lbAccType = new QLabel(FGroup.AccTypeName.isEmpty() ? QString(t) : FGroup.AccTypeName, main);
    lbAccType->setObjectName(QStringLiteral("lbAccType"));
    QFont bold = lbAccType->font();
    bold.setBold(true);
    lbAccType->setFont(bold);
    f->addRow(QStringLiteral("Тип расчета:"), lbAccType);
    // The categories of the group's accounting type and the common ones.
    cbPlanCategory = new QComboBox(main);
    cbPlanCategory->setObjectName(QStringLiteral("cbPlanCategory"));
    cbPlanCategory->addItem(QString(), qint64(0));
    if (TbuDBConnection *db = Db())
        for (const TChargeCategory &c : TChargePlanRoutines::Categories(db))
            if (c.AccountingType.isNull() || c.AccountingType == t)
                cbPlanCategory->addItem(c.Name, c.Id);
    cbPlanCategory->setCurrentIndex(std::max(0, cbPlanCategory->findData(FGroup.PlanCategoryId)));
    f->addRow(QStringLiteral("Категория планов:"), cbPlanCategory);
    // The company and, among its branches (or those of no company), the branch or requisites.
    cbCompany = new QComboBox(main);
    cbCompany->setObjectName(QStringLiteral("cbCompany"));
    cbCompany->addItem(QString(), qint64(0));
    cbCompanyInfo = new QComboBox(main);
    cbCompanyInfo->setObjectName(QStringLiteral("cbCompanyInfo"));
    QList<TCompanyBranch> branches;
    if (TbuDBConnection *db = Db()) {
        for (const TPlanChoice &c : TDiscountMinPayRoutines::Companies(db))
            cbCompany->addItem(c.Name, c.Code.toLongLong());
        branches = TDiscountMinPayRoutines::CompanyBranches(db);
    }
    cbCompany->setCurrentIndex(std::max(0, cbCompany->findData(FGroup.CompanyId)));
    const auto fillBranches = [this, branches] {
        const qint64 company = cbCompany->currentData().toLongLong();
        const qint64 keep = cbCompanyInfo->count() > 0 ? cbCompanyInfo->currentData().toLongLong() : FGroup.CompanyInfoId;
        const QSignalBlocker block(cbCompanyInfo);
        cbCompanyInfo->clear();
        cbCompanyInfo->addItem(QString(), qint64(0));
        for (const TCompanyBranch &b : branches)
            if (b.CompanyId == 0 || company == 0 || b.CompanyId == company)
                cbCompanyInfo->addItem(b.Code, b.Id);
        cbCompanyInfo->setCurrentIndex(std::max(0, cbCompanyInfo->findData(keep)));
    };
    fillBranches();
    connect(cbCompany, &QComboBox::currentIndexChanged, this, fillBranches);
    f->addRow(QStringLiteral("Компания:"), cbCompany);
    f->addRow(QStringLiteral("Филиал/реквизиты:"), cbCompanyInfo);
    edName = new QLineEdit(FGroup.Name, main);
    edName->setObjectName(QStringLiteral("edName"));
    f->addRow(QStringLiteral("Название"), edName);
    cbCurr = new QComboBox(main);
    cbCurr->setObjectName(QStringLiteral("cbCurr"));
    cbPeriod = new QComboBox(main);
    cbPeriod->setObjectName(QStringLiteral("cbPeriod"));
    cbServiceClass = new QComboBox(main);
    cbServiceClass->setObjectName(QStringLiteral("cbServiceClass"));
    cbStatType = new QComboBox(main);
    cbStatType->setObjectName(QStringLiteral("cbStatType"));
    cbServiceClass->addItem(QString(), QString());
    cbStatType->addItem(QString(), QString());
    if (TbuDBConnection *db = Db()) {
        for (const TChargeChoice &c : TChargePlanRoutines::Currencies(db))
            cbCurr->addItem(c.Code, c.Code);
        // The classes that use charge plans, and the group's own one whatever it is.
        for (const TDiscChoice &c : TDiscountMethodRoutines::ServiceClassesUsing(db, QStringLiteral("CHARGE_PLANS")))
            cbServiceClass->addItem(c.Name, c.Code);
        if (!FGroup.ServiceClass.isNull() && cbServiceClass->findData(QString(FGroup.ServiceClass)) < 0)
            for (const TChargeChoice &c : TChargePlanRoutines::ServiceClasses(db))
                if (c.Code == QString(FGroup.ServiceClass))
                    cbServiceClass->addItem(c.Name, c.Code);
        for (const TChargeChoice &c : TChargePlanRoutines::StatTypes(db))
            cbStatType->addItem(c.Name, c.Code);
    }
    SetCombo(cbCurr, FGroup.Currency);
    for (const auto &p : Periods())
        cbPeriod->addItem(p.second, p.first);
    SetCombo(cbPeriod, FGroup.Period);
    f->addRow(QStringLiteral("Валюта:"), cbCurr);
    f->addRow(QStringLiteral("Период:"), cbPeriod);

    auto *choose = new QGroupBox(QStringLiteral("Выбор услуги из:"), main);
    auto *ch = new QHBoxLayout(choose);
    rbWholeGroup = new QRadioButton(QStringLiteral("всей группы с планами"), choose);
    rbOnePlan = new QRadioButton(QStringLiteral("только плана платежа"), choose);
    ch->addWidget(rbWholeGroup);
    ch->addWidget(rbOnePlan);
    (FGroup.IsSubtable ? rbOnePlan : rbWholeGroup)->setChecked(true);
    choose->setObjectName(QStringLiteral("rgServiceChoose"));
    f->addRow(choose);
    choose->setVisible(!TbvxGlobalParams::GetBoolean(QStringLiteral("hid.charge_plan_groups.is_subtable"), false));

    auto *method = new QGroupBox(QStringLiteral("Способ начисления:"), main);
    auto *mf = new QFormLayout(method);
    rbIsNotAuto = new QRadioButton(QStringLiteral("при выставлении счетов, в указанный день расчёта"), method);
    rbIsNotAuto->setObjectName(QStringLiteral("rbIsNotAuto"));
    rbIsAuto = new QRadioButton(QStringLiteral("по заданию:"), method);
    rbIsAuto->setObjectName(QStringLiteral("rbIsAuto"));
    auto *methods = new QButtonGroup(method);
    methods->addButton(rbIsNotAuto);
    methods->addButton(rbIsAuto);
    mf->addRow(rbIsNotAuto);
    cmbChargeType = new QComboBox(method);
    cmbChargeType->setObjectName(QStringLiteral("cmbChargeType"));
    cmbAutoDateCalcType = new QComboBox(method);
    cmbAutoDateCalcType->setObjectName(QStringLiteral("cmbAutoDateCalcType"));
    for (const auto &a : AutoDateCalcTypes())
        cmbAutoDateCalcType->addItem(a.second, a.first);
    auto *autoRow = new QHBoxLayout;
    autoRow->addWidget(rbIsAuto);
    autoRow->addWidget(cmbChargeType, 1);
    mf->addRow(autoRow);
    mf->addRow(QStringLiteral("Способ расчёта периода"), cmbAutoDateCalcType);
    edCalcDay = new QSpinBox(method);
    edCalcDay->setObjectName(QStringLiteral("edCalcDay"));
    edCalcDay->setRange(1, 31);
    mf->addRow(QStringLiteral("День расчета:"), edCalcDay);
    f->addRow(method);

    chbLockSrvWireForPrev = new QCheckBox(
        QStringLiteral("При отрицательном балансе за предыдущий период - блокировка абон. платы и ресурса"), main);
    chbLockSrvWireForPrev->setChecked(FGroup.LockSrvWireForPrev);
    f->addRow(chbLockSrvWireForPrev);
    auto *stat = new QHBoxLayout;
    cbUslAbon = new QCheckBox(QStringLiteral("Условная абонплата"), main);
    cbUslAbon->setObjectName(QStringLiteral("cbUslAbon"));
    stat->addWidget(cbUslAbon);
    stat->addWidget(new QLabel(QStringLiteral("Тип статистики:"), main));
    stat->addWidget(cbStatType, 1);
    f->addRow(stat);
    cbUseWires = new QCheckBox(QStringLiteral("Учитывать кол-во используемых ресурсов по типам"), main);
    cbUseWires->setObjectName(QStringLiteral("cbUseWires"));
    cbUseWires->setChecked(FGroup.UseWires);
    f->addRow(cbUseWires);
    f->addRow(QStringLiteral("Класс услуг:"), cbServiceClass);
    SetCombo(cbServiceClass, FGroup.ServiceClass.isNull() ? QString() : QString(FGroup.ServiceClass));
    auto *privRow = new QHBoxLayout;
    lbPrivateGroup = new QLabel(main);
    lbPrivateGroup->setObjectName(QStringLiteral("lbxDepSrvGroup"));
    lbPrivateGroup->setFrameShape(QFrame::StyledPanel);
    privRow->addWidget(lbPrivateGroup, 1);
    auto *privButtons = new QVBoxLayout;
    btSelectDepSrvGroup = new QPushButton(QStringLiteral("..."), main);
    btSelectDepSrvGroup->setObjectName(QStringLiteral("btSelectDepSrvGroup"));
    btSelectDepSrvGroup->setToolTip(QStringLiteral("Выбрать индивидуальную группу услуг"));
    btDeleteDepSrvGroup = new QPushButton(QStringLiteral("×"), main);
    btDeleteDepSrvGroup->setObjectName(QStringLiteral("btDeleteDepSrvGroup"));
    btDeleteDepSrvGroup->setToolTip(QStringLiteral("Сделать план общим"));
    privButtons->addWidget(btSelectDepSrvGroup);
    privButtons->addWidget(btDeleteDepSrvGroup);
    privRow->addLayout(privButtons);
    ChooseServiceGroup = [this](qint64 &Id) {
        TSrvGroupChoice choice;
        choice.SelectedId = FGroup.PrivateSgId;
        return Db() && SelectServiceGroup(this, Db(), choice, Id);
    };
    connect(btSelectDepSrvGroup, &QPushButton::clicked, this, [this] {
        qint64 id = 0;
        if (ChooseServiceGroup && ChooseServiceGroup(id) && id > 0) {
            FGroup.PrivateSgId = id;
            ShowPrivateServiceGroup();
        }
    });
    connect(btDeleteDepSrvGroup, &QPushButton::clicked, this, [this] {
        FGroup.PrivateSgId = 0;
        ShowPrivateServiceGroup();
    });
    ShowPrivateServiceGroup();
    f->addRow(QStringLiteral("Индивидуальный план\nдля группы услуг:"), privRow);
    // Sites that keep no individual plans see the panel only on a group that has one.
    f->setRowVisible(privRow, FGroup.PrivateSgId > 0
                                  || !TbvxGlobalParams::GetBoolean(QStringLiteral("hid.charge_plan_groups.private_sg_id"), false));
    cbObsolete = new QCheckBox(QStringLiteral("Устаревшая"), main);
    cbObsolete->setChecked(FGroup.IsObsolete);
    f->addRow(cbObsolete);
    Pages->addTab(main, QStringLiteral("Основные"));

    auto *wires = new QWidget(Pages);
    auto *wv = new QVBoxLayout(wires);
    wv->addWidget(new QLabel(QStringLiteral("Типы ресурсов для учета в оплате:"), wires));
    auto *modeRow = new QHBoxLayout;
    modeRow->addWidget(new QLabel(QStringLiteral("Способ учёта:"), wires));
    cbxWireSubTypeList = new QComboBox(wires);
    cbxWireSubTypeList->setObjectName(QStringLiteral("cbxWireSubTypeList"));
    cbxWireSubTypeList->addItems({QStringLiteral("Без учета подтипов"), QStringLiteral("Не имеющие подтипов"),
                                  QStringLiteral("По подтипам")});
    modeRow->addWidget(cbxWireSubTypeList, 1);
    wv->addLayout(modeRow);
    vstTypes = new QListWidget(wires);
    vstTypes->setObjectName(QStringLiteral("vstTypes"));
    wv->addWidget(vstTypes);
    vstSubTypes = new QTreeWidget(wires);
    vstSubTypes->setObjectName(QStringLiteral("vstSubTypes"));
    vstSubTypes->setHeaderLabels({QStringLiteral("Подтип"), QStringLiteral("Тип")});
    vstSubTypes->setRootIsDecorated(false);
    vstSubTypes->setColumnWidth(0, 240);
    wv->addWidget(vstSubTypes);
    const bool canWires = t == u'O' || t == u'P';
    const QStringList chosenSubtypes = FGroup.WireSubtypeList.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (canWires && Db()) {
        const QString allowed = TChargePlanRoutines::ClassWireTypes(Db(), FGroup.ServiceClass);
        for (const TChargeChoice &c : TChargePlanRoutines::WireTypes(Db(), allowed)) {
            auto *i = new QListWidgetItem(c.Name, vstTypes);
            i->setData(Qt::UserRole, c.Code);
            i->setCheckState(FGroup.UseWires && FGroup.WireTypeList.contains(c.Code) ? Qt::Checked : Qt::Unchecked);
        }
        for (const QStringList &st : TChargePlanRoutines::WireSubtypes(Db(), allowed)) {
            auto *i = new QTreeWidgetItem(vstSubTypes, {st.at(1), st.at(2)});
            i->setData(0, Qt::UserRole, st.at(0));
            i->setData(1, Qt::UserRole, st.at(3));
            i->setCheckState(0, chosenSubtypes.contains(st.at(0)) ? Qt::Checked : Qt::Unchecked);
        }
    }
    // null: subtypes ignored; "-1": only resources without one; else the ids of the chosen ones.
    cbxWireSubTypeList->setCurrentIndex(FGroup.WireSubtypeList.isEmpty() ? 0
                                        : FGroup.WireSubtypeList == QLatin1String("-1") ? 1 : 2);
    const auto showMode = [this] {
        vstTypes->setVisible(cbxWireSubTypeList->currentIndex() < 2);
        vstSubTypes->setVisible(cbxWireSubTypeList->currentIndex() == 2);
    };
    showMode();
    connect(cbxWireSubTypeList, &QComboBox::currentIndexChanged, this, showMode);
    Pages->addTab(wires, QStringLiteral("Типы ресурсов для учета"));
    Pages->setTabVisible(1, canWires);
    if (!canWires) {
        cbUseWires->setChecked(false);
        cbUseWires->setEnabled(false);
    }
    vstTypes->setEnabled(cbUseWires->isChecked());
    vstSubTypes->setEnabled(cbUseWires->isChecked());
    connect(cbUseWires, &QCheckBox::toggled, vstTypes, &QWidget::setEnabled);
    connect(cbUseWires, &QCheckBox::toggled, vstSubTypes, &QWidget::setEnabled);

    FError = MakeError(this);
    v->addWidget(FError);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmChargePlanGroup::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);
    FHistory = AddHistoryPage(this, Pages, QStringLiteral("charge_plan_groups"), QStringLiteral("charge_plan_group_id"),
                              FGroup.Id);

    // Period: a type without default period has none; bandwidth is monthly.
    if (t == u'S' || FGroup.Period == QStringLiteral("ANY")) {
        SetCombo(cbPeriod, t == u'S' ? QStringLiteral("MM") : QStringLiteral("ANY"));
        cbPeriod->setEnabled(false);
    }
    // Statistics: whether the plans are conditional cannot change once the group has plans.
    if (FGroup.Id == 0 && t == u'S' && FGroup.StatType.isNull())
        FGroup.StatType = u't';
    SetCombo(cbStatType, FGroup.StatType.isNull() ? QString() : QString(FGroup.StatType));
    cbUslAbon->setChecked(!FGroup.StatType.isNull());
    cbStatType->setEnabled(cbUslAbon->isChecked());
    if (AHasPlans || t == u'u' || t == u'S') {
        cbUslAbon->setEnabled(false);
        cbStatType->setEnabled(false);
    }
    if (t == u'S')
        cbUseWires->hide();
    connect(cbUslAbon, &QCheckBox::toggled, this, [this](bool On) {
        cbStatType->setEnabled(On);
        if (On && cbStatType->currentIndex() <= 0 && cbStatType->count() > 1)
            cbStatType->setCurrentIndex(1);
        if (!On)
            cbStatType->setCurrentIndex(0);
    });

    const int m = FGroup.IsAuto ? 1 : 0;
    FSavedDay[m] = FGroup.CalcDay >= 1 ? FGroup.CalcDay : 1;
    FSavedChargeType[m] = FGroup.CalcDay >= 1 ? 1 : FGroup.CalcDay;
    (FGroup.IsAuto ? rbIsAuto : rbIsNotAuto)->setChecked(true);
    SetCombo(cmbAutoDateCalcType, FGroup.AutoDateCalcType);
    UpdateChargeMethodControls();
    connect(rbIsAuto, &QRadioButton::toggled, this, [this](bool On) {
        if (!FUpdating)
            SwitchMethod(On);
    });
    connect(cmbChargeType, &QComboBox::currentIndexChanged, this, [this] {
        if (FUpdating)
            return;
        FSavedChargeType[FGroup.IsAuto ? 1 : 0] = cmbChargeType->currentData().toLongLong();
        UpdateChargeMethodControls();
    });
    connect(edCalcDay, &QSpinBox::valueChanged, this, [this](int D) {
        if (!FUpdating)
            FSavedDay[FGroup.IsAuto ? 1 : 0] = D;
    });
    // With "save_pages" on, a stored group opens on the page it was left on.
    if (FGroup.Id > 0 && GlobalReadBoolean(QStringLiteral("setup"), QStringLiteral("save_pages"), false))
        LoadPageIndex(objectName(), Pages, 0);
    edName->setFocus();
}

void TfrmChargePlanGroup::ShowPrivateServiceGroup()
{
    lbPrivateGroup->setText(Db() ? TChargePlanRoutines::PrivateGroupText(Db(), FGroup.PrivateSgId) : QStringLiteral("(нет)"));
    btDeleteDepSrvGroup->setEnabled(FGroup.PrivateSgId > 0);
}

void TfrmChargePlanGroup::SwitchMethod(bool ByJob)
{
    FGroup.IsAuto = ByJob;
    UpdateChargeMethodControls();
}

void TfrmChargePlanGroup::UpdateChargeMethodControls()
{
    FUpdating = true;
    const QChar t = FGroup.AccountingType;
    const bool jobOnly = t == u'o' || t == u'p' || t == u'u';
    if (jobOnly)
        FGroup.IsAuto = true;
    if (t == u'S')
        FGroup.IsAuto = false;
    rbIsAuto->setChecked(FGroup.IsAuto);
    rbIsNotAuto->setChecked(!FGroup.IsAuto);
    rbIsNotAuto->setEnabled(!jobOnly);
    rbIsAuto->setEnabled(t != u'S');
    const int m = FGroup.IsAuto ? 1 : 0;
    // Charge types offered: 'o' and 'u' the resource's day only; 'p' that or a day; others any but it.
    cmbChargeType->clear();
    for (const auto &c : ChargeTypes())
        if ((t == u'o' || t == u'u') ? c.first == -3 : (t == u'p' ? (c.first == -3 || c.first == 1) : c.first > -3))
            cmbChargeType->addItem(c.second, c.first);
    if (!FGroup.IsAuto)
        FSavedChargeType[m] = 1;
    if (cmbChargeType->findData(FSavedChargeType[m]) < 0)
        FSavedChargeType[m] = cmbChargeType->itemData(0).toLongLong();
    SetCombo(cmbChargeType, FSavedChargeType[m]);
    cmbChargeType->setVisible(FGroup.IsAuto);
    cmbChargeType->setEnabled(t != u'o' && t != u'u' && t != u'S');
    const bool needDay = !FGroup.IsAuto || FSavedChargeType[m] == 1;
    edCalcDay->setEnabled(needDay && t != u'S');
    edCalcDay->setValue(t == u'S' ? 31 : int(FSavedDay[m]));
    cmbAutoDateCalcType->setEnabled(FGroup.IsAuto || t == u'O' || t == u'P');
    if (jobOnly && cmbAutoDateCalcType->currentIndex() < 0)
        cmbAutoDateCalcType->setCurrentIndex(0);
    FUpdating = false;
}

void TfrmChargePlanGroup::done(int R)
{
    CloseHistory(FHistory);
    FHistory = nullptr;
    if (GlobalReadBoolean(QStringLiteral("setup"), QStringLiteral("save_pages"), false))
        SavePageIndex(objectName(), Pages, 0);
    QDialog::done(R);
}

void TfrmChargePlanGroup::accept()
{
    TChargeGroup g = FGroup;
    g.Name = edName->text().trimmed();
    g.Currency = cbCurr->currentData().toString();
    g.Period = cbPeriod->currentData().toString();
    g.IsSubtable = rbOnePlan->isChecked();
    g.ServiceClass = ComboLetter(cbServiceClass);
    g.StatType = cbUslAbon->isChecked() ? ComboLetter(cbStatType) : QChar();
    const int m = g.IsAuto ? 1 : 0;
    g.CalcDay = g.AccountingType == u'S' ? 31 : (g.IsAuto && FSavedChargeType[m] != 1 ? FSavedChargeType[m] : edCalcDay->value());
    g.AutoDateCalcType = cmbAutoDateCalcType->isEnabled() && cmbAutoDateCalcType->currentIndex() >= 0
                             ? cmbAutoDateCalcType->currentData().toLongLong()
                             : TChargeGroup::kNoValue;
    g.UseWires = cbUseWires->isEnabled() && cbUseWires->isChecked();
    g.WireTypeList.clear();
    g.WireSubtypeList.clear();
    const int subMode = cbxWireSubTypeList->currentIndex();
    if (g.UseWires && subMode < 2)
        for (int i = 0; i < vstTypes->count(); ++i)
            if (vstTypes->item(i)->checkState() == Qt::Checked)
                g.WireTypeList += vstTypes->item(i)->data(Qt::UserRole).toString();
    if (subMode == 1)
        g.WireSubtypeList = QStringLiteral("-1");
    if (g.UseWires && subMode == 2) {
        // The types counted are those of the chosen subtypes.
        QStringList ids;
        for (int i = 0; i < vstSubTypes->topLevelItemCount(); ++i)
            if (QTreeWidgetItem *it = vstSubTypes->topLevelItem(i); it->checkState(0) == Qt::Checked) {
                ids << it->data(0, Qt::UserRole).toString();
                const QString code = it->data(1, Qt::UserRole).toString();
                if (!code.isEmpty() && !g.WireTypeList.contains(code))
                    g.WireTypeList += code;
            }
        g.WireSubtypeList = ids.join(QLatin1Char(','));
    }
    g.LockSrvWireForPrev = chbLockSrvWireForPrev->isChecked();
    g.IsObsolete = cbObsolete->isChecked();
    g.PlanCategoryId = cbPlanCategory->currentData().toLongLong();
    g.CompanyId = cbCompany->currentData().toLongLong();
    g.CompanyInfoId = cbCompanyInfo->currentData().toLongLong();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        g.Id = TChargePlanRoutines::SaveGroup(Db(), g);
    } catch (const std::exception &e) {
        QApplication::restoreOverrideCursor();
        ShowError(FError, ErrorText(e));
        return;
    }
    QApplication::restoreOverrideCursor();
    FGroup = g;
    QDialog::accept();
}

// ---- TfrmChargePlan ------------------------------------------------------------------------

TfrmChargePlan::TfrmChargePlan(QWidget *AParent, const TChargePlan &APlan, bool AIsNew,
                               const QList<TChargeGroup> &AGroups, bool ACanChangeGroup)
    : QDialog(AParent), FPlan(APlan), FIsNew(AIsNew), FGroups(AGroups)
{
    setObjectName(QStringLiteral("frmChargePlan"));
    setWindowTitle(QStringLiteral("План платежей"));
    for (const TChargeGroup &g : FGroups)
        if (g.Id == FPlan.GroupId)
            FGroup = g;
    FIsAbon = !FGroup.StatType.isNull();
    FIsBandwidth = FGroup.AccountingType == u'S';
    // The id is taken now, so that the plan's rows can name it before the plan is written.
    if (FPlan.Id <= 0 && Db())
        FPlan.Id = TChargePlanRoutines::NewPlanId(Db());
    TbuDBConnection *db = Db();
    if (!FIsNew && db) {
        FPrepaid = TChargePlanRoutines::Prepaid(db, FPlan.Id);
        FBands = TChargePlanRoutines::Bands(db, FPlan.Id);
    }

    auto *v = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("PageControl1"));
    v->addWidget(Pages);
    auto *main = new QWidget(Pages);
    auto *f = new QFormLayout(main);
    cbGroupName = new QComboBox(main);
    cbGroupName->setObjectName(QStringLiteral("cbGroupName"));
    for (const TChargeGroup &g : FGroups)
        cbGroupName->addItem(g.Name, g.Id);
    SetCombo(cbGroupName, FPlan.GroupId);
    cbGroupName->setEnabled(ACanChangeGroup && FGroups.size() > 1);
    f->addRow(QStringLiteral("Группа планов:"), cbGroupName);
    edBegin = new QDateEdit(FPlan.Begin.isValid() ? FPlan.Begin : QDate::currentDate(), main);
    edBegin->setObjectName(QStringLiteral("edBegin"));
    edBegin->setCalendarPopup(true);
    edBegin->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    f->addRow(QStringLiteral("Начало действия:"), edBegin);
    auto *endRow = new QHBoxLayout;
    cbHasEnd = new QCheckBox(main);
    cbHasEnd->setObjectName(QStringLiteral("cbHasEnd"));
    edEnd = new QDateEdit(FPlan.End.isValid() ? FPlan.End : edBegin->date(), main);
    edEnd->setObjectName(QStringLiteral("edEnd"));
    edEnd->setCalendarPopup(true);
    edEnd->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    cbHasEnd->setChecked(FPlan.End.isValid());
    edEnd->setEnabled(FPlan.End.isValid());
    connect(cbHasEnd, &QCheckBox::toggled, edEnd, &QWidget::setEnabled);
    endRow->addWidget(cbHasEnd);
    endRow->addWidget(edEnd, 1);
    f->addRow(QStringLiteral("Конец действия:"), endRow);
    // A type without default period has plans without end.
    bool noPeriod = false;
    if (db)
        for (const TChargeAccType &a : TChargePlanRoutines::AccountingTypes(db))
            if (a.Type == FGroup.AccountingType)
                noPeriod = a.DefPeriod.isEmpty();
    if (noPeriod) {
        cbHasEnd->setEnabled(false);
        edEnd->setEnabled(false);
    }
    auto *sumRow = new QHBoxLayout;
    edQty = new QLineEdit(FPlan.QtySum, main);
    edQty->setObjectName(QStringLiteral("edQty"));
    lbCurrency = new QLabel(FGroup.Currency, main);
    QFont bold = lbCurrency->font();
    bold.setBold(true);
    lbCurrency->setFont(bold);
    sumRow->addWidget(edQty, 1);
    sumRow->addWidget(lbCurrency);
    lbQty = new QLabel(FIsAbon ? QStringLiteral("Тариф (справочно):") : QStringLiteral("Единиц:"), main);
    if (FIsAbon)
        edQty->setToolTip(QStringLiteral("Тариф (справочно для печатных форм)"));
    f->addRow(lbQty, sumRow);
    if (FIsBandwidth) {
        lbQty->hide();
        edQty->hide();
        lbCurrency->hide();
    }
    auto *wiresRow = new QHBoxLayout;
    edWiresFrom = new QLineEdit(FPlan.WiresFrom >= 0 ? QString::number(FPlan.WiresFrom) : QString(), main);
    edWiresFrom->setObjectName(QStringLiteral("edWiresFrom"));
    edWiresFrom->setToolTip(QStringLiteral("Число ресурсов в ГУ, начиная с которого действует данный план"));
    edWiresTill = new QLineEdit(FPlan.WiresTill >= 0 ? QString::number(FPlan.WiresTill) : QString(), main);
    edWiresTill->setObjectName(QStringLiteral("edWiresTill"));
    edWiresTill->setToolTip(QStringLiteral("Число ресурсов в ГУ, вплоть до которого действует данный план"));
    for (QLineEdit *e : {edWiresFrom, edWiresTill})
        e->setValidator(new QIntValidator(0, 9999, e));
    wiresRow->addWidget(new QLabel(QStringLiteral("от"), main));
    wiresRow->addWidget(edWiresFrom);
    wiresRow->addWidget(new QLabel(QStringLiteral("до"), main));
    wiresRow->addWidget(edWiresTill);
    f->addRow(QStringLiteral("Число ресурсов:"), wiresRow);
    if (!PlansHaveWires())
        f->setRowVisible(wiresRow, false);
    connect(edWiresFrom, &QLineEdit::editingFinished, this, [this] { ApplyWiresFrom(); });
    connect(edWiresTill, &QLineEdit::editingFinished, this, [this] {
        if (edWiresTill->text().isEmpty())
            edWiresFrom->clear();
        else if (edWiresFrom->text().isEmpty())
            edWiresFrom->setText(QStringLiteral("0"));
    });
    cbCanChargePartly = new QCheckBox(QStringLiteral("Возможно частичное начисление до даты платежа"), main);
    cbCanChargePartly->setChecked(FPlan.CanChargePartly);
    f->addRow(cbCanChargePartly);

    // Prepaid traffic.
    pnlPrepaid = new QGroupBox(QStringLiteral("Предоплаченный трафик"), main);
    pnlPrepaid->setObjectName(QStringLiteral("pnlPrepaid"));
    auto *pv = new QVBoxLayout(pnlPrepaid);
    cbViewTraffic = new QCheckBox(QStringLiteral("Указать трафик, включенный в абон. плату"), pnlPrepaid);
    cbViewTraffic->setObjectName(QStringLiteral("cbViewTraffic"));
    pv->addWidget(cbViewTraffic);
    auto *modeRow = new QHBoxLayout;
    modeRow->addWidget(new QLabel(QStringLiteral("Способ учета трафика:"), pnlPrepaid));
    cbPrepaidMode = new QComboBox(pnlPrepaid);
    cbPrepaidMode->setObjectName(QStringLiteral("cbPrepaidMode"));
    cbPrepaidMode->addItem(QString(), QString());
    for (const auto &p : PrepaidModes())
        cbPrepaidMode->addItem(p.second, p.first);
    SetCombo(cbPrepaidMode, FPlan.PrepaidMode.isNull() ? QString() : QString(FPlan.PrepaidMode));
    modeRow->addWidget(cbPrepaidMode, 1);
    pv->addLayout(modeRow);
    auto *pbar = new QToolBar(pnlPrepaid);
    QAction *pNew = pbar->addAction(QStringLiteral("Создать"));
    QAction *pEdit = pbar->addAction(QStringLiteral("Редактировать "));
    pEdit->setToolTip(QStringLiteral("Изменить"));
    QAction *pDel = pbar->addAction(QStringLiteral("Удалить"));
    pv->addWidget(pbar);
    PrepaidList = new QTreeWidget(pnlPrepaid);
    PrepaidList->setObjectName(QStringLiteral("vstPrepaid"));
    PrepaidList->setRootIsDecorated(false);
    PrepaidList->setHeaderLabels({QStringLiteral("Тип услуги"), QStringLiteral("Предоплаченный трафик"),
                                  QStringLiteral("Тип трафика"), QStringLiteral("Окр. трафик")});
    PrepaidList->setColumnWidth(0, 200);
    PrepaidList->setColumnWidth(1, 150);
    PrepaidList->setMinimumHeight(90);
    pv->addWidget(PrepaidList);
    connect(pNew, &QAction::triggered, this, [this] { NewPrepaid(); });
    connect(pEdit, &QAction::triggered, this, [this] { EditPrepaid(); });
    connect(PrepaidList, &QTreeWidget::itemDoubleClicked, this, [this] { EditPrepaid(); });
    connect(pDel, &QAction::triggered, this, [this] { DeletePrepaid(); });
    connect(cbViewTraffic, &QCheckBox::toggled, this, [this, pbar] {
        PrepaidList->setVisible(cbViewTraffic->isChecked());
        pbar->setVisible(cbViewTraffic->isChecked());
    });
    connect(PrepaidList, &QTreeWidget::currentItemChanged, this, [pEdit, pDel](QTreeWidgetItem *I) {
        pEdit->setEnabled(I != nullptr);
        pDel->setEnabled(I != nullptr);
    });
    f->addRow(pnlPrepaid);
    cbViewTraffic->setChecked(!FPrepaid.isEmpty());
    PrepaidList->setVisible(cbViewTraffic->isChecked());
    pbar->setVisible(cbViewTraffic->isChecked());
    pEdit->setEnabled(false);
    pDel->setEnabled(false);

    // Bandwidth bands.
    pnlBandwidth = new QGroupBox(QStringLiteral("Полоса пропускания"), main);
    pnlBandwidth->setObjectName(QStringLiteral("pnlBandwidth"));
    auto *bf = new QFormLayout(pnlBandwidth);
    ed_bw_base = new QLineEdit(FPlan.BwBase, pnlBandwidth);
    ed_bw_base->setObjectName(QStringLiteral("ed_bw_base"));
    bf->addRow(QStringLiteral("Базовая полоса пропускания"), ed_bw_base);
    cmb_bw_value_type_name = new QComboBox(pnlBandwidth);
    cmb_bw_value_type_name->setObjectName(QStringLiteral("cmb_bw_value_type_name"));
    cmb_bw_value_type_name->addItem(QString(), QString());
    if (db)
        for (const TChargeChoice &c : TChargePlanRoutines::ValueTypes(db))
            if (c.Code == QStringLiteral("A") || c.Code == QStringLiteral("B"))
                cmb_bw_value_type_name->addItem(c.Name, c.Code);
    SetCombo(cmb_bw_value_type_name, FPlan.BwValueType.isNull() ? QString() : QString(FPlan.BwValueType));
    bf->addRow(QStringLiteral("Ед. изм."), cmb_bw_value_type_name);
    ed_bw_ignore_percent = new QLineEdit(FPlan.BwIgnorePercent, pnlBandwidth);
    ed_bw_ignore_percent->setObjectName(QStringLiteral("ed_bw_ignore_percent"));
    bf->addRow(QStringLiteral("Процент отбрасываемых значений сверху"), ed_bw_ignore_percent);
    auto *bbar = new QToolBar(pnlBandwidth);
    auto *bcap = new QLabel(QStringLiteral("Таблица тарификации превышения"), bbar);
    bcap->setFont(bold);
    bbar->addWidget(bcap);
    QAction *bNew = bbar->addAction(QStringLiteral("Создать"));
    bNew->setObjectName(QStringLiteral("acNewBand"));
    QAction *bEdit = bbar->addAction(QStringLiteral("Редактировать"));
    QAction *bDel = bbar->addAction(QStringLiteral("Удалить"));
    bf->addRow(bbar);
    BandList = new QTreeWidget(pnlBandwidth);
    BandList->setObjectName(QStringLiteral("frameBWTariffTables"));
    BandList->setRootIsDecorated(false);
    BandList->setHeaderLabels({QStringLiteral("от"), QStringLiteral("до"), QStringLiteral("Ед. изм."),
                               QStringLiteral("Тариф"), QStringLiteral("Валюта")});
    BandList->setMinimumHeight(100);
    bf->addRow(BandList);
    connect(bNew, &QAction::triggered, this, [this] { NewBand(); });
    connect(bEdit, &QAction::triggered, this, [this] { EditBand(); });
    connect(BandList, &QTreeWidget::itemDoubleClicked, this, [this] { EditBand(); });
    connect(bDel, &QAction::triggered, this, [this] { DeleteBand(); });
    connect(ed_bw_base, &QLineEdit::editingFinished, this, [this] { SetBase(ed_bw_base->text()); });
    connect(cmb_bw_value_type_name, &QComboBox::currentIndexChanged, this, [this] { FillBands(); });
    f->addRow(pnlBandwidth);
    pnlBandwidth->setVisible(FIsBandwidth);
    pnlPrepaid->setVisible(!FIsBandwidth);

    edNote = new QLineEdit(FPlan.Note, main);
    edNote->setObjectName(QStringLiteral("edNote"));
    f->addRow(QStringLiteral("Примечание:"), edNote);
    Pages->addTab(main, QStringLiteral("Основные"));

    // Conditional plans: the method and the service types.
    auto *methodPage = new QWidget(Pages);
    auto *mf = new QFormLayout(methodPage);
    cbDiscountMethod = new QComboBox(methodPage);
    cbDiscountMethod->setObjectName(QStringLiteral("cbDiscountMethod"));
    FillMethods();
    SetCombo(cbDiscountMethod, FPlan.DiscountMethodId > 0 ? QString::number(FPlan.DiscountMethodId) : QString());
    mf->addRow(QStringLiteral("Метод округления:"), cbDiscountMethod);
    auto *methodButtons = new QHBoxLayout;
    btnNewMethod = new QPushButton(QStringLiteral("Создать новый метод"), methodPage);
    btnNewMethod->setObjectName(QStringLiteral("btnNewMethod"));
    btnSelectMethod = new QPushButton(QStringLiteral("Выбрать метод"), methodPage);
    btnSelectMethod->setObjectName(QStringLiteral("btnSelectMethod"));
    methodButtons->addWidget(btnNewMethod);
    methodButtons->addWidget(btnSelectMethod);
    methodButtons->addStretch(1);
    mf->addRow(methodButtons);
    connect(btnNewMethod, &QPushButton::clicked, this, [this] { NewMethod(); });
    connect(btnSelectMethod, &QPushButton::clicked, this, [this] { SelectMethod(); });
    frameChargeFuncParams1 = new TframeDiscountFuncParams(methodPage);
    mf->addRow(QStringLiteral("Параметры:"), frameChargeFuncParams1);
    Pages->addTab(methodPage, QStringLiteral("Метод расчета значений"));
    auto *typesPage = new QWidget(Pages);
    auto *tv = new QVBoxLayout(typesPage);
    tv->addWidget(new QLabel(QStringLiteral("Типы услуг, на которые распространяется план:"), typesPage));
    frameServiceTypes = new QListWidget(typesPage);
    frameServiceTypes->setObjectName(QStringLiteral("frameServiceTypesForPlans1"));
    tv->addWidget(frameServiceTypes);
    auto *gf = new QHBoxLayout;
    gf->addWidget(new QLabel(QStringLiteral("Группировка:"), typesPage));
    cbGroupFunc = new QComboBox(typesPage);
    cbGroupFunc->setObjectName(QStringLiteral("cbGroupFunc"));
    for (const auto &g : {QPair<QString, QString>{QStringLiteral("S"), QStringLiteral("Сумма")},
                          {QStringLiteral("M"), QStringLiteral("Максимум")},
                          {QStringLiteral("N"), QStringLiteral("Минимум")}})
        cbGroupFunc->addItem(g.second, g.first);
    SetCombo(cbGroupFunc, QString(FPlan.GroupFunc.isNull() ? QChar(u'S') : FPlan.GroupFunc));
    gf->addWidget(cbGroupFunc, 1);
    tv->addLayout(gf);
    Pages->addTab(typesPage, QStringLiteral("Типы услуг"));
    if (FIsAbon && db) {
        const QList<qint64> checked = FIsNew ? QList<qint64>{} : TChargePlanRoutines::ServiceTypes(db, FPlan.Id);
        for (const TChargeChoice &c : TChargePlanRoutines::ServiceTypesOf(db, FGroup.ServiceClass, u'T')) {
            auto *i = new QListWidgetItem(c.Name, frameServiceTypes);
            i->setData(Qt::UserRole, c.Code.toLongLong());
            i->setCheckState(checked.contains(c.Code.toLongLong()) ? Qt::Checked : Qt::Unchecked);
        }
        connect(frameServiceTypes, &QListWidget::itemChanged, this, [this] { UpdateGroupFunc(); });
        cbViewTraffic->setEnabled(false);
    }
    Pages->setTabVisible(1, FIsAbon && !FIsBandwidth);
    ApplyMethod();
    if (frameChargeFuncParams1->UsesParams())
        frameChargeFuncParams1->SetStringParams(FPlan.DiscountMethodParams);
    connect(cbDiscountMethod, &QComboBox::currentIndexChanged, this, [this] { ApplyMethod(); });
    connect(cbGroupName, &QComboBox::currentIndexChanged, this, [this] { ApplyGroup(); });
    Pages->setTabVisible(2, FIsAbon);
    UpdateGroupFunc();
    UpdatePrepaidControls();

    FError = MakeError(this);
    v->addWidget(FError);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setEnabled(
        TbvxPermissions::Allow(QStringLiteral("charge_plans"), avEdit, QString(), true));
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmChargePlan::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);
    if (!FIsNew)
        FHistory = AddHistoryPage(this, Pages, QStringLiteral("charge_plans"), QStringLiteral("charge_plan_id"), FPlan.Id);
    FillPrepaid();
    FillBands();
    if (!FIsNew && GlobalReadBoolean(QStringLiteral("setup"), QStringLiteral("save_pages"), false))
        LoadPageIndex(objectName(), Pages, 0);
    edBegin->setFocus();
}

void TfrmChargePlan::ApplyWiresFrom()
{
    if (edWiresFrom->text().isEmpty()) {
        edWiresTill->clear();
        return;
    }
    const int from = edWiresFrom->text().toInt();
    if (edWiresTill->text().isEmpty())
        edWiresTill->setText(QStringLiteral("9999"));
    else if (edWiresTill->text().toInt() < from)
        edWiresTill->setText(QString::number(from));
    static_cast<QIntValidator *>(const_cast<QValidator *>(edWiresTill->validator()))->setBottom(from);
}

void TfrmChargePlan::FillMethods()
{
    // Methods by statistics of the plan's class or of none; a user function's method in blue.
    const QString keep = cbDiscountMethod->currentData().toString();
    const QChar cls = MethodClass();
    const QSignalBlocker block(cbDiscountMethod);
    cbDiscountMethod->clear();
    cbDiscountMethod->addItem(QString(), QString());
    if (TbuDBConnection *db = Db(); db && FIsAbon)
        for (const TDiscMethod &m : TDiscountMethodRoutines::Methods(db)) {
            if (m.Type != u'S' || (!cls.isNull() && !m.ServiceClass.isNull() && m.ServiceClass != cls))
                continue;
            cbDiscountMethod->addItem(m.UFuncName.isEmpty() ? m.Name : m.Name + QStringLiteral("(") + m.UFuncName + QStringLiteral(")"),
                                      QString::number(m.Id));
            if (!m.UFuncName.isEmpty())
                cbDiscountMethod->setItemData(cbDiscountMethod->count() - 1, QColor(Qt::blue), Qt::ForegroundRole);
        }
    SetCombo(cbDiscountMethod, keep);
}

QChar TfrmChargePlan::MethodClass() const
{
    return FGroup.ServiceClass.isNull() ? FCurrentSrvClass : FGroup.ServiceClass;
}

void TfrmChargePlan::Preload(QChar ASrvClass, QChar AAccType)
{
    FCurrentSrvClass = ASrvClass;
    FCurrentAccType = AAccType;
    RefilterMethods();
}

void TfrmChargePlan::RefilterMethods()
{
    // A method the new choice still offers keeps its parameters.
    const QString before = cbDiscountMethod->currentData().toString();
    FillMethods();
    if (cbDiscountMethod->currentData().toString() != before)
        ApplyMethod();
}

void TfrmChargePlan::ApplyGroup()
{
    const qint64 id = cbGroupName->currentData().toLongLong();
    for (const TChargeGroup &g : FGroups)
        if (g.Id == id)
            FGroup = g;
    lbCurrency->setText(FGroup.Currency);
    RefilterMethods();
}

void TfrmChargePlan::RunMethodsWindow(bool ANew)
{
    TfrmDiscountMethods w(this);
    w.SetSelectMode(true);
    if (OnMethodsWindow)
        OnMethodsWindow(&w);
    bool agreed = false;
    if (ANew) {
        agreed = w.NewDiscMethod();
    } else {
        QChar cls = u'T';
        const qint64 id = cbDiscountMethod->currentData().toLongLong();
        if (TbuDBConnection *db = Db())
            for (const TDiscMethod &m : TDiscountMethodRoutines::Methods(db))
                if (m.Id == id && !m.ServiceClass.isNull())
                    cls = m.ServiceClass;
        agreed = w.EditDiscMethods(id, cls);
    }
    const int result = agreed ? w.exec() : QDialog::Rejected;
    FillMethods();
    if (result == QDialog::Accepted && w.CurrID.Id > 0)
        SetCombo(cbDiscountMethod, QString::number(w.CurrID.Id));
    ApplyMethod();
}

void TfrmChargePlan::NewMethod()
{
    RunMethodsWindow(true);
}

void TfrmChargePlan::SelectMethod()
{
    RunMethodsWindow(false);
}

void TfrmChargePlan::ApplyMethod()
{
    const qint64 m = cbDiscountMethod->currentData().toLongLong();
    TbuDBConnection *db = Db();
    // Choosing among the methods starts from the chosen one, unless it is a user function's.
    if (btnSelectMethod)
        btnSelectMethod->setEnabled(m > 0 && db && TChargePlanRoutines::MethodFunction(db, m).isEmpty());
    if (m <= 0 || !db) {
        frameChargeFuncParams1->InitParams({});
        frameChargeFuncParams1->hide();
        return;
    }
    frameChargeFuncParams1->show();
    if (!TChargePlanRoutines::MethodFunction(db, m).isEmpty()) {
        QList<TFuncParam> params;
        for (const QStringList &r : TChargePlanRoutines::MethodParams(db, m))
            params.append({r.at(0).toInt(), r.at(1)});
        frameChargeFuncParams1->InitParams(params);
    } else {
        QList<TMethodDetail> details;
        for (const QStringList &r : TChargePlanRoutines::MethodDetails(db, m))
            details.append({r.at(0), r.at(1), r.at(2), r.at(3), r.at(4), r.at(5), r.at(6)});
        frameChargeFuncParams1->InitDetails(details);
    }
}

void TfrmChargePlan::UpdateGroupFunc()
{
    int n = 0;
    for (int i = 0; i < frameServiceTypes->count(); ++i)
        n += frameServiceTypes->item(i)->checkState() == Qt::Checked ? 1 : 0;
    cbGroupFunc->setEnabled(n >= 2);
}

void TfrmChargePlan::UpdatePrepaidControls()
{
    // Rows present: the traffic stays shown; none and not conditional: it may be switched.
    cbViewTraffic->setEnabled(FPrepaid.isEmpty() && !FIsAbon);
    if (!FPrepaid.isEmpty())
        cbViewTraffic->setChecked(true);
}

void TfrmChargePlan::FillPrepaid()
{
    PrepaidList->clear();
    for (const TPrepaidRow &r : FPrepaid)
        new QTreeWidgetItem(PrepaidList, {r.ServiceTypeName, r.PrepaidValue, r.ValueTypeName,
                                          r.UseTValue ? QStringLiteral("Да") : QStringLiteral("Нет")});
    UpdatePrepaidControls();
}

void TfrmChargePlan::FillBands()
{
    BandList->clear();
    const QString unit = cmb_bw_value_type_name->currentText();
    for (const TBwBand &b : FBands)
        new QTreeWidgetItem(BandList, {b.From, b.To, unit, b.Tariff, FGroup.Currency});
}

void TfrmChargePlan::NewPrepaid(const TChargeDialogHook &AOnDialog)
{
    TfrmPrepaidServTypes d(this, TPrepaidRow{});
    if (AOnDialog)
        AOnDialog(&d);
    if (d.exec() != QDialog::Accepted)
        return;
    FPrepaid << d.Row();
    FillPrepaid();
    PrepaidList->setCurrentItem(PrepaidList->topLevelItem(PrepaidList->topLevelItemCount() - 1));
}

void TfrmChargePlan::EditPrepaid(const TChargeDialogHook &AOnDialog)
{
    const int i = PrepaidList->currentItem() ? PrepaidList->indexOfTopLevelItem(PrepaidList->currentItem()) : -1;
    if (i < 0)
        return;
    TfrmPrepaidServTypes d(this, FPrepaid.at(i));
    if (AOnDialog)
        AOnDialog(&d);
    if (d.exec() != QDialog::Accepted)
        return;
    FPrepaid[i] = d.Row();
    FillPrepaid();
}

void TfrmChargePlan::DeletePrepaid()
{
    const int i = PrepaidList->currentItem() ? PrepaidList->indexOfTopLevelItem(PrepaidList->currentItem()) : -1;
    if (i < 0)
        return;
    const QString q = QStringLiteral("Вы уверены, что хотите удалить запись?");
    const int a = Question ? Question(q)
                           : QMessageBox::question(this, QStringLiteral("Удаление"), q,
                                                   QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (a != QMessageBox::Yes)
        return;
    FPrepaid.removeAt(i);
    FillPrepaid();
}

void TfrmChargePlan::SetBase(const QString &Base)
{
    FPlan.BwBase = Base.trimmed();
    TChargePlanRoutines::Rechain(FBands, FPlan.BwBase, -1);
    FillBands();
}

void TfrmChargePlan::NewBand(const TChargeDialogHook &AOnDialog)
{
    if (ed_bw_base->text().trimmed().isEmpty()) {
        ShowError(FError, QStringLiteral("Укажите \"Базовая полоса пропускания\""));
        ed_bw_base->setFocus();
        return;
    }
    if (cmb_bw_value_type_name->currentData().toString().isEmpty()) {
        ShowError(FError, QStringLiteral("Укажите \"Ед. изм.\""));
        return;
    }
    // Only after a band with an upper end.
    if (!FBands.isEmpty() && FBands.last().Open())
        return;
    FPlan.BwBase = ed_bw_base->text().trimmed();
    for (;;) {
        TBwBand b;
        b.From = FBands.isEmpty() ? FPlan.BwBase : FBands.last().To;
        TfrBWTariffTable d(this, b, cmb_bw_value_type_name->currentText(), FGroup.Currency);
        if (AOnDialog)
            AOnDialog(&d);
        if (d.exec() != QDialog::Accepted)
            break;
        FBands << d.Band();
        FillBands();
        BandList->setCurrentItem(BandList->topLevelItem(BandList->topLevelItemCount() - 1));
        // The user goes on until one band is left open.
        if (FBands.last().Open())
            break;
    }
}

void TfrmChargePlan::EditBand(const TChargeDialogHook &AOnDialog)
{
    const int i = BandList->currentItem() ? BandList->indexOfTopLevelItem(BandList->currentItem()) : -1;
    if (i < 0)
        return;
    TfrBWTariffTable d(this, FBands.at(i), cmb_bw_value_type_name->currentText(), FGroup.Currency);
    if (AOnDialog)
        AOnDialog(&d);
    if (d.exec() != QDialog::Accepted)
        return;
    FBands[i] = d.Band();
    TChargePlanRoutines::Rechain(FBands, FPlan.BwBase, i);
    FillBands();
    if (i == FBands.size() - 1 && !FBands.last().Open())
        NewBand(AOnDialog);
}

void TfrmChargePlan::DeleteBand()
{
    const int i = BandList->currentItem() ? BandList->indexOfTopLevelItem(BandList->currentItem()) : -1;
    if (i < 0)
        return;
    const QString q = QStringLiteral("Вы действительно хотите удалить запись?");
    const int a = Question ? Question(q)
                           : QMessageBox::question(this, QStringLiteral("Удаление"), q, QMessageBox::Ok | QMessageBox::Cancel);
    if (a != QMessageBox::Yes && a != QMessageBox::Ok)
        return;
    FBands.removeAt(i);
    // The band after the deleted one starts where the one before ends: no bandwidth unpriced.
    TChargePlanRoutines::Rechain(FBands, FPlan.BwBase, i - 1);
    FillBands();
    if (!FBands.isEmpty())
        BandList->setCurrentItem(BandList->topLevelItem(std::min(i, int(FBands.size()) - 1)));
}

void TfrmChargePlan::done(int R)
{
    CloseHistory(FHistory);
    FHistory = nullptr;
    if (GlobalReadBoolean(QStringLiteral("setup"), QStringLiteral("save_pages"), false))
        SavePageIndex(objectName(), Pages, 0);
    QDialog::done(R);
}

void TfrmChargePlan::accept()
{
    QList<qint64> types;
    for (int i = 0; i < frameServiceTypes->count(); ++i)
        if (frameServiceTypes->item(i)->checkState() == Qt::Checked)
            types << frameServiceTypes->item(i)->data(Qt::UserRole).toLongLong();
    if (FIsAbon && types.isEmpty()) {
        Pages->setCurrentIndex(2);
        ShowError(FError, QStringLiteral("Не выбраны типы услуг, на которые распространяется план!"));
        return;
    }
    if (!FPrepaid.isEmpty() && cbPrepaidMode->currentData().toString().isEmpty()) {
        ShowError(FError, QStringLiteral("Необходимо указать способ учета трафика"));
        return;
    }
    QString params;
    if (FIsAbon && !FIsBandwidth && frameChargeFuncParams1->UsesParams()) {
        const QString wrong = frameChargeFuncParams1->CheckCorrectParameters();
        if (!wrong.isEmpty()) {
            Pages->setCurrentIndex(1);
            ShowError(FError, wrong);
            return;
        }
        params = frameChargeFuncParams1->StringParams();
    }
    TChargePlan p = FPlan;
    p.DiscountMethodParams = params;
    p.GroupId = cbGroupName->currentData().toLongLong();
    p.Begin = edBegin->date();
    p.End = cbHasEnd->isChecked() && cbHasEnd->isEnabled() ? edEnd->date() : QDate();
    p.QtySum = FIsBandwidth ? QString() : edQty->text();
    p.Note = edNote->text();
    p.CanChargePartly = cbCanChargePartly->isChecked();
    p.WiresFrom = edWiresFrom->text().isEmpty() ? -1 : edWiresFrom->text().toLongLong();
    p.WiresTill = edWiresTill->text().isEmpty() ? -1 : edWiresTill->text().toLongLong();
    p.PrepaidMode = ComboLetter(cbPrepaidMode);
    p.DiscountMethodId = cbDiscountMethod->currentData().toLongLong();
    p.GroupFunc = ComboLetter(cbGroupFunc);
    if (FIsBandwidth) {
        p.BwBase = ed_bw_base->text();
        p.BwValueType = ComboLetter(cmb_bw_value_type_name);
        p.BwIgnorePercent = ed_bw_ignore_percent->text();
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        p.Id = TChargePlanRoutines::SavePlan(Db(), p, FIsNew, FIsBandwidth ? QList<TPrepaidRow>{} : FPrepaid,
                                             FIsBandwidth ? FBands : QList<TBwBand>{}, FIsAbon ? types : QList<qint64>{});
    } catch (const std::exception &e) {
        QApplication::restoreOverrideCursor();
        ShowError(FError, ErrorText(e));
        return;
    }
    QApplication::restoreOverrideCursor();
    FPlan = p;
    QDialog::accept();
}

// ---- TfrmPrepaidServTypes ------------------------------------------------------------------

TfrmPrepaidServTypes::TfrmPrepaidServTypes(QWidget *AParent, const TPrepaidRow &ARow) : QDialog(AParent)
{
    setObjectName(QStringLiteral("frmPrepaidServTypes"));
    setWindowTitle(QStringLiteral("Учет предоплаченного трафика"));
    auto *f = new QFormLayout(this);
    cbServiceClass = new QComboBox(this);
    cbServiceClass->setObjectName(QStringLiteral("cbServiceClass"));
    cbServiceType = new QComboBox(this);
    cbServiceType->setObjectName(QStringLiteral("cbServiceType"));
    cbValueType = new QComboBox(this);
    cbValueType->setObjectName(QStringLiteral("cbValueType"));
    edPrepaidValue = new QLineEdit(ARow.PrepaidValue, this);
    edPrepaidValue->setObjectName(QStringLiteral("edPrepaidValue"));
    cbUseTValue = new QCheckBox(QStringLiteral("Окр. трафик"), this);
    cbUseTValue->setChecked(ARow.UseTValue);
    if (TbuDBConnection *db = Db()) {
        for (const TChargeChoice &c : TChargePlanRoutines::ServiceClasses(db))
            cbServiceClass->addItem(c.Name, c.Code);
        if (ARow.ServiceTypeId > 0) {
            SetCombo(cbServiceClass, TChargePlanRoutines::ServiceTypeClass(db, ARow.ServiceTypeId));
        } else if (TGlobalConfig *cfg = GlobalConfig()) {
            // A new row starts on the class chosen last.
            const int i = cfg->ReadInteger(QStringLiteral("frPrepaidServTypes"), QStringLiteral("cbServiceClass"), 0);
            cbServiceClass->setCurrentIndex(i >= 0 && i < cbServiceClass->count() ? i : 0);
        }
    }
    FillTypes(ARow.ServiceTypeId);
    FillValueTypes(ARow.ValueType.isNull() ? QString() : QString(ARow.ValueType));
    connect(cbServiceClass, &QComboBox::currentIndexChanged, this, [this] {
        FillTypes(0);
        FillValueTypes(cbValueType->currentData().toString());
    });
    f->addRow(QStringLiteral("Класс услуги"), cbServiceClass);
    f->addRow(QStringLiteral("Тип услуги"), cbServiceType);
    f->addRow(QStringLiteral("Предоплаченный трафик"), edPrepaidValue);
    f->addRow(QStringLiteral("Ед. изм."), cbValueType);
    f->addRow(cbUseTValue);
    FError = MakeError(this);
    f->addRow(FError);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmPrepaidServTypes::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    f->addRow(buttons);
}

void TfrmPrepaidServTypes::FillTypes(qint64 Keep)
{
    cbServiceType->clear();
    if (TbuDBConnection *db = Db())
        for (const TChargeChoice &c : TChargePlanRoutines::ServiceTypesOf(db, ComboLetter(cbServiceClass), u'T'))
            cbServiceType->addItem(c.Name, c.Code.toLongLong());
    if (Keep > 0)
        SetCombo(cbServiceType, Keep);
}

void TfrmPrepaidServTypes::FillValueTypes(const QString &Keep)
{
    const QSignalBlocker block(cbValueType);
    cbValueType->clear();
    if (TbuDBConnection *db = Db())
        for (const TChargeChoice &c : TChargePlanRoutines::ValueTypesOf(db, ComboLetter(cbServiceClass)))
            cbValueType->addItem(c.Name, c.Code);
    SetCombo(cbValueType, Keep);
}

TfrmPrepaidServTypes::~TfrmPrepaidServTypes()
{
    if (TGlobalConfig *cfg = GlobalConfig())
        cfg->WriteInteger(QStringLiteral("frPrepaidServTypes"), QStringLiteral("cbServiceClass"),
                          std::max(0, cbServiceClass->currentIndex()));
}

TPrepaidRow TfrmPrepaidServTypes::Row() const
{
    TPrepaidRow r;
    r.ServiceTypeId = cbServiceType->currentData().toLongLong();
    r.ServiceTypeName = cbServiceType->currentText();
    r.PrepaidValue = edPrepaidValue->text().trimmed();
    r.ValueType = ComboLetter(cbValueType);
    r.ValueTypeName = cbValueType->currentText();
    r.UseTValue = cbUseTValue->isChecked();
    return r;
}

void TfrmPrepaidServTypes::accept()
{
    if (cbServiceType->currentIndex() < 0) {
        ShowError(FError, QStringLiteral("Укажите \"Тип услуги\""));
        return;
    }
    if (TChargePlanRoutines::CompareDecimal(edPrepaidValue->text(), QStringLiteral("0")) < 0) {
        ShowError(FError, QStringLiteral("Укажите \"Предоплаченный трафик\""));
        return;
    }
    QDialog::accept();
}

// ---- TfrBWTariffTable ----------------------------------------------------------------------

TfrBWTariffTable::TfrBWTariffTable(QWidget *AParent, const TBwBand &ABand, const QString &AUnit,
                                   const QString &ACurrency)
    : QDialog(AParent), FBand(ABand)
{
    setObjectName(QStringLiteral("frBWTariffTable"));
    setWindowTitle(QStringLiteral("Таблица тарификации превышения"));
    auto *f = new QFormLayout(this);
    ed_value_from = new QLineEdit(FBand.From, this);
    ed_value_from->setObjectName(QStringLiteral("ed_value_from"));
    ed_value_from->setReadOnly(true);
    ed_value_from->setToolTip(QStringLiteral("Значение 'от', в единицах измерения"));
    ed_value_to = new QLineEdit(FBand.To, this);
    ed_value_to->setObjectName(QStringLiteral("ed_value_to"));
    ed_value_to->setToolTip(QStringLiteral("Значение 'до', в единицах измерения (-1 = бесконечность)"));
    ed_tariff = new QLineEdit(FBand.Tariff, this);
    ed_tariff->setObjectName(QStringLiteral("ed_tariff"));
    ed_tariff->setToolTip(QStringLiteral("Тариф, в единицах валюты за единицу измерения"));
    auto *unit = new QLineEdit(AUnit, this);
    unit->setReadOnly(true);
    auto *curr = new QLineEdit(ACurrency, this);
    curr->setReadOnly(true);
    f->addRow(QStringLiteral("от"), ed_value_from);
    f->addRow(QStringLiteral("до"), ed_value_to);
    f->addRow(QStringLiteral("Ед. изм."), unit);
    f->addRow(QStringLiteral("Тариф"), ed_tariff);
    f->addRow(QStringLiteral("Валюта"), curr);
    FError = MakeError(this);
    f->addRow(FError);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrBWTariffTable::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    f->addRow(buttons);
    ed_value_to->setFocus();
}

TBwBand TfrBWTariffTable::Band() const
{
    return FBand;
}

void TfrBWTariffTable::accept()
{
    TBwBand b = FBand;
    b.To = ed_value_to->text().trimmed();
    b.To.replace(QLatin1Char(','), QLatin1Char('.'));
    if (b.To.isEmpty())
        b.To = QStringLiteral("-1");
    b.Tariff = ed_tariff->text().trimmed();
    b.Tariff.replace(QLatin1Char(','), QLatin1Char('.'));
    if (!b.Open() && TChargePlanRoutines::CompareDecimal(b.To, b.From) <= 0) {
        ShowError(FError, QStringLiteral("Значение \"до\" должно быть больше значения \"от\""));
        return;
    }
    if (b.Tariff.isEmpty()) {
        ShowError(FError, QStringLiteral("Укажите \"Тариф\""));
        return;
    }
    FBand = b;
    QDialog::accept();
}

// ---- TfrmFastChargePlan --------------------------------------------------------------------

namespace {
QString LastFastCurrency; // the currency chosen last in the dialog, while the program runs
}

TfrmFastChargePlan::TfrmFastChargePlan(QWidget *AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("frmFastChargePlan"));
    setWindowTitle(QStringLiteral("Группа планов платежей (создание)"));
    auto *v = new QVBoxLayout(this);
    auto *pages = new QTabWidget(this);
    v->addWidget(pages);
    auto *main = new QWidget(pages);
    auto *f = new QFormLayout(main);
    lbAccType = new QLabel(main);
    lbAccType->setObjectName(QStringLiteral("lbAccType"));
    QFont bold = lbAccType->font();
    bold.setBold(true);
    lbAccType->setFont(bold);
    f->addRow(QStringLiteral("Тип расчета:"), lbAccType);
    cbPeriod = new QComboBox(main);
    cbPeriod->setObjectName(QStringLiteral("cbPeriod"));
    for (const auto &p : Periods())
        cbPeriod->addItem(p.second, p.first);
    f->addRow(QStringLiteral("Период"), cbPeriod);
    edCalcDay = new QSpinBox(main);
    edCalcDay->setObjectName(QStringLiteral("edCalcDay"));
    edCalcDay->setRange(1, 31);
    f->addRow(QStringLiteral("День расчета"), edCalcDay);
    cbUseWires = new QCheckBox(QStringLiteral("Учитывать кол-во используемых ресурсов по типам"), main);
    cbUseWires->setObjectName(QStringLiteral("cbUseWires"));
    f->addRow(cbUseWires);
    cbCurrency = new QComboBox(main);
    cbCurrency->setObjectName(QStringLiteral("cbCurrency"));
    f->addRow(QStringLiteral("Валюта"), cbCurrency);
    const auto dateRow = [&](QCheckBox *&Has, QDateEdit *&Edit, const char *Name) {
        auto *row = new QHBoxLayout;
        Has = new QCheckBox(main);
        Edit = new QDateEdit(QDate::currentDate(), main);
        Edit->setObjectName(QString::fromLatin1(Name));
        Edit->setCalendarPopup(true);
        Edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        Edit->setEnabled(false);
        connect(Has, &QCheckBox::toggled, Edit, &QWidget::setEnabled);
        row->addWidget(Has);
        row->addWidget(Edit, 1);
        return row;
    };
    f->addRow(QStringLiteral("Начало действия:"), dateRow(cbHasBegin, edBegin, "edBegin"));
    f->addRow(QStringLiteral("Конец действия:"), dateRow(cbHasEnd, edEnd, "edEnd"));
    edQty = new QLineEdit(main);
    edQty->setObjectName(QStringLiteral("edQty"));
    f->addRow(QStringLiteral("Единиц:"), edQty);
    edNote = new QLineEdit(main);
    edNote->setObjectName(QStringLiteral("edNote"));
    f->addRow(QStringLiteral("Примечание:"), edNote);
    pages->addTab(main, QStringLiteral("Основные"));
    auto *wires = new QWidget(pages);
    auto *wv = new QVBoxLayout(wires);
    wv->addWidget(new QLabel(QStringLiteral("Типы ресурсов для учета в оплате:"), wires));
    vstTypes = new QListWidget(wires);
    vstTypes->setObjectName(QStringLiteral("vstTypes"));
    wv->addWidget(vstTypes);
    pages->addTab(wires, QStringLiteral("Типы ресурсов для учета"));
    connect(cbUseWires, &QCheckBox::toggled, vstTypes, &QWidget::setEnabled);
    FError = MakeError(this);
    v->addWidget(FError);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmFastChargePlan::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);
}

void TfrmFastChargePlan::Prepare()
{
    TbuDBConnection *db = Db();
    if (!db)
        return;
    QString defPeriod;
    for (const TChargeAccType &a : TChargePlanRoutines::AccountingTypes(db))
        if (a.Type == _AccountingType) {
            lbAccType->setText(a.Name);
            defPeriod = a.DefPeriod;
        }
    SetCombo(cbPeriod, defPeriod.isEmpty() ? QStringLiteral("ANY") : defPeriod);
    cbCurrency->clear();
    for (const TChargeChoice &c : TChargePlanRoutines::Currencies(db))
        cbCurrency->addItem(c.Code, c.Code);
    if (!LastFastCurrency.isEmpty())
        SetCombo(cbCurrency, LastFastCurrency);
    cbHasBegin->setChecked(_Date1.isValid());
    if (_Date1.isValid())
        edBegin->setDate(_Date1);
    cbHasEnd->setChecked(_Date2.isValid());
    if (_Date2.isValid())
        edEnd->setDate(_Date2);
    vstTypes->clear();
    const QString allowed = TChargePlanRoutines::ClassWireTypes(db, _ServiceClass);
    if (_ServiceClass.isNull() || !allowed.isEmpty())
        for (const TChargeChoice &c : TChargePlanRoutines::WireTypes(db, allowed)) {
            auto *i = new QListWidgetItem(c.Name, vstTypes);
            i->setData(Qt::UserRole, c.Code);
            i->setCheckState(Qt::Checked);
        }
    // Resources are counted only by the types that charge by them, and only when some are allowed.
    const bool canWires = vstTypes->count() > 0 && (_AccountingType == u'O' || _AccountingType == u'P');
    cbUseWires->setChecked(false);
    cbUseWires->setEnabled(canWires);
    vstTypes->setEnabled(false);
    // The calculation day follows the type as in the group card.
    if (_AccountingType == u'S') {
        edCalcDay->setValue(31);
        edCalcDay->setEnabled(false);
    }
    edQty->setFocus();
}

void TfrmFastChargePlan::accept()
{
    TChargeGroup g;
    g.Name = _GroupName;
    g.PrivateSgId = _ServiceGroupID;
    g.AccountingType = _AccountingType;
    g.Currency = cbCurrency->currentData().toString();
    g.Period = cbPeriod->currentData().toString();
    g.CalcDay = edCalcDay->value();
    g.IsAuto = _Is_Auto;
    g.UseWires = cbUseWires->isEnabled() && cbUseWires->isChecked();
    if (g.UseWires)
        for (int i = 0; i < vstTypes->count(); ++i)
            if (vstTypes->item(i)->checkState() == Qt::Checked)
                g.WireTypeList += vstTypes->item(i)->data(Qt::UserRole).toString();
    TChargePlan p;
    p.Begin = cbHasBegin->isChecked() ? edBegin->date() : QDate();
    p.End = cbHasEnd->isChecked() ? edEnd->date() : QDate();
    p.QtySum = edQty->text();
    p.Note = edNote->text();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        _GroupID = TChargePlanRoutines::QuickPlan(Db(), g, p);
    } catch (const std::exception &e) {
        QApplication::restoreOverrideCursor();
        ShowError(FError, ErrorText(e));
        return;
    }
    QApplication::restoreOverrideCursor();
    QDialog::accept();
}

void TfrmFastChargePlan::done(int R)
{
    LastFastCurrency = cbCurrency->currentData().toString();
    QDialog::done(R);
}

void RegisterChargePlanClasses()
{
    TbvxClassRegistry::Register<TframeChargePlans>(QStringLiteral("TframeChargePlans"));
    TbvxClassRegistry::Register<TfrmFastChargePlan>(QStringLiteral("TfrmFastChargePlan"));
    // The menu's "Методы расчета значений..." opens it modally.
    TbvxClassRegistry::Register<TfrmDiscountMethods>(QStringLiteral("TfrmDiscountMethods"));
}

#include "moc_charge_plans.cpp"
