// The discount and minimum-payment plan frames and their cards (see the header).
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
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

constexpr int kIdRole = Qt::UserRole + 1;
constexpr int kKindRole = Qt::UserRole + 2;
const QColor kGroupBand(238, 255, 238);
const QColor kCategoryBand(239, 255, 239);

TbuDBConnection *Db()
{
    return CurrentDBConnection();
}

QString ErrorText(const std::exception &E)
{
    QString s = QString::fromUtf8(E.what()).section(QLatin1Char('\n'), 0, 0).trimmed();
    for (const QString &p : {QStringLiteral("ERROR:"), QStringLiteral("ОШИБКА:")})
        if (const int i = s.indexOf(p); i >= 0)
            s = s.mid(i + p.size()).trimmed();
    return s;
}

const QList<QPair<QString, QString>> &Periods()
{
    static const QList<QPair<QString, QString>> list = {
        {QStringLiteral("DD"), QStringLiteral("День")},   {QStringLiteral("MM"), QStringLiteral("Месяц")},
        {QStringLiteral("YYYY"), QStringLiteral("Год")},  {QStringLiteral("W"), QStringLiteral("Неделя")},
        {QStringLiteral("Q"), QStringLiteral("Квартал")}, {QStringLiteral("ANY"), QStringLiteral("Без периода")}};
    return list;
}

// Charge types of a discount calculation by job; -3 (the resource's day) is not offered here.
const QList<QPair<qint64, QString>> &DiscountChargeTypes()
{
    static const QList<QPair<qint64, QString>> list = {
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

const QList<QPair<QString, QString>> &GroupFuncs()
{
    static const QList<QPair<QString, QString>> list = {{QStringLiteral("S"), QStringLiteral("Сумма")},
                                                        {QStringLiteral("M"), QStringLiteral("Максимум")},
                                                        {QStringLiteral("N"), QStringLiteral("Минимум")}};
    return list;
}

QString GroupFuncName(QChar F)
{
    for (const auto &g : GroupFuncs())
        if (g.first == QString(F))
            return g.second;
    return QString();
}

QString ChargeTypeName(QChar T)
{
    return T == u'F' ? QStringLiteral("полной суммы + скидка") : QStringLiteral("разницы суммы мин. платежа");
}

void SetCombo(QComboBox *C, const QVariant &Data)
{
    C->setCurrentIndex(C->findData(Data));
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

QLabel *BoldLabel(const QString &Text, QWidget *Parent)
{
    auto *l = new QLabel(Text, Parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

QDateEdit *DateEdit(const QDate &D, QWidget *Parent)
{
    auto *e = new QDateEdit(D.isValid() ? D : QDate::currentDate(), Parent);
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    return e;
}

QDialogButtonBox *Buttons(QDialog *D)
{
    auto *b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, D);
    QObject::connect(b, &QDialogButtonBox::accepted, D, &QDialog::accept);
    QObject::connect(b, &QDialogButtonBox::rejected, D, &QDialog::reject);
    return b;
}

bool Right(const QString &Object, TAllowVerb Verb)
{
    // Rating data: what is not granted is refused.
    try {
        return TbvxPermissions::Allow(Object, Verb, QString(), false);
    } catch (const std::exception &) {
        return false;
    }
}

// Whether a minimum-payment group's choice of one plan counts (the field is in use).
bool MinPaySubtableConsidered()
{
    try {
        return TPlanRoutines::MPPGIsSubtableConsider();
    } catch (const std::exception &) {
        return true;
    }
}

} // namespace

// ---- TframeSimplePlans ---------------------------------------------------------------------

TframeSimplePlans::TframeSimplePlans(TDiscountMinPayRoutines::TKind AKind, QObject *AOwner)
    : TswDataFrame(AOwner), FKind(AKind)
{
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(2, 2, 2, 2);
    auto *bar = new QToolBar(this);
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
    connect(view, &QActionGroup::triggered, this, [this] {
        if (FInitialized)
            Rebuild();
    });
    connect(acByPlanCategories, &QAction::toggled, this, [this](bool On) {
        if (!FInitialized)
            return;
        if (TGlobalConfig *c = GlobalConfig())
            c->WriteBoolean(QString::fromLatin1(metaObject()->className()), QStringLiteral("acByPlanCategories"), On);
        Rebuild();
    });
    connect(FTree, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (acEditPlan->isEnabled())
            EditPlan();
    });
    connect(FTree, &QTreeWidget::currentItemChanged, this, [this] {
        UpdateActions();
        RefreshLinkedServices();
    });
    UpdateActions();
}

QStringList TframeSimplePlans::ContainerNames() const
{
    if (FKind == TDiscountMinPayRoutines::kDiscount)
        return {QStringLiteral("discount_plan_groups"), QStringLiteral("discount_plans")};
    return {QStringLiteral("minpaymt_plan_groups"), QStringLiteral("minpaymt_plans")};
}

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

void TframeSimplePlans::DoLoadData()
{
    TswDataFrame::DoLoadData();
    if (!FInitialized) {
        const QSignalBlocker block(acByPlanCategories);
        acByPlanCategories->setChecked(GlobalReadBoolean(QString::fromLatin1(metaObject()->className()),
                                                         QStringLiteral("acByPlanCategories"), false));
        FSection = QString::fromLatin1(metaObject()->className());
        LoadTreeColumns(FSection, FTree);
    }
    FInitialized = true;
    Rebuild();
    if (_GroupID > 0)
        Focus(nkGroup, _GroupID);
}

const TframeSimplePlans::TGroupNode *TframeSimplePlans::GroupOf(qint64 Id) const
{
    for (const TGroupNode &g : FGroups)
        if (g.Id == Id)
            return &g;
    return nullptr;
}

const TframeSimplePlans::TPlanNode *TframeSimplePlans::PlanOf(qint64 Id) const
{
    for (const TPlanNode &p : FPlans)
        if (p.Id == Id)
            return &p;
    return nullptr;
}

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

qint64 TframeSimplePlans::FocusedGroupID() const
{
    if (CurrentKind() == nkGroup)
        return CurrentId();
    if (CurrentKind() == nkPlan)
        if (const TPlanNode *p = PlanOf(CurrentId()))
            return p->GroupId;
    return 0;
}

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

void TframeSimplePlans::Rebuild()
{
    const TNodeKind kind = CurrentKind();
    const qint64 id = CurrentId();
    FGroups.clear();
    FPlans.clear();
    const QSignalBlocker block(FTree);
    FTree->clear();
    if (Db()) {
        try {
            LoadRows(FGroups, FPlans);
        } catch (const std::exception &E) {
            Report(ErrorText(E));
        }
    }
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
        for (const TPlanNode &p : FPlans) {
            if (p.GroupId != G.Id)
                continue;
            auto *pi = new QTreeWidgetItem(gi, p.Cols);
            pi->setData(0, kIdRole, p.Id);
            pi->setData(0, kKindRole, nkPlan);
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
        QList<qint64> known;
        for (const TPlanCategoryRow &c : cats)
            known << c.Id;
        for (const TPlanCategoryRow &c : cats) {
            if (_PlanCategoryID > 0 && c.Id != _PlanCategoryID)
                continue;
            QList<const TGroupNode *> members;
            for (const TGroupNode &g : FGroups)
                if (GroupPasses(g) && (g.CategoryId == c.Id || (c.Id == 0 && !known.contains(g.CategoryId))))
                    members << &g;
            if (members.isEmpty())
                continue; // a category without groups is not shown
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
    if (kind != 0)
        Focus(kind, id);
    UpdateActions();
}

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

void TframeSimplePlans::UpdateActions()
{
    const QStringList c = ContainerNames();
    const TNodeKind k = CurrentKind();
    const bool groupOrPlan = k == nkGroup || k == nkPlan;
    acNewGroup->setEnabled(Right(c.at(0), avNew));
    acNewPlan->setEnabled(groupOrPlan && Right(c.at(1), avNew));
    acCopyPlan->setEnabled(acNewPlan->isEnabled() && k == nkPlan);
    acEditPlan->setEnabled((k == nkGroup && Right(c.at(0), avEdit)) || (k == nkPlan && Right(c.at(1), avEdit)));
    acDelPlan->setEnabled((k == nkGroup && Right(c.at(0), avDelete)) || (k == nkPlan && Right(c.at(1), avDelete)));
    acLinkedServices->setEnabled(groupOrPlan);
}

int TframeSimplePlans::Ask(const QString &Text)
{
    if (Question)
        return Question(Text);
    QWidget *w = qobject_cast<QWidget *>(this);
    return QMessageBox::question(w, QStringLiteral("Удаление"), Text,
                                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No);
}

void TframeSimplePlans::Report(const QString &Text)
{
    FLastMessage = Text;
    if (!Question)
        QMessageBox::warning(this, windowTitle(), Text);
}

void TframeSimplePlans::AfterWrite(TNodeKind Kind, qint64 Id)
{
    // The program's containers of the kind show what the database now holds.
    if (TbuDatabase *d = CurrentDatabase())
        for (const QString &n : ContainerNames())
            if (TbuDataContainer *c = d->FindContainer(n)) {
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

void TframeSimplePlans::NewGroup(const TChargeDialogHook &AOnCard)
{
    qint64 category = 0;
    if (acByPlanCategories->isChecked()) {
        QTreeWidgetItem *i = FTree->currentItem();
        if (CurrentKind() == nkPlan && (!i->parent() || i->parent()->data(0, kKindRole).toInt() != nkGroup))
            return;
        if (CurrentKind() == nkCategory)
            category = CurrentId();
        else if (const TGroupNode *g = GroupOf(FocusedGroupID()))
            category = g->CategoryId;
    }
    qint64 saved = 0;
    if (OpenGroupCard(0, category, saved, AOnCard))
        AfterWrite(nkGroup, saved);
}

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
    if (OpenPlanCard(FocusedGroupID(), 0, CurrentId(), saved, AOnCard))
        AfterWrite(nkPlan, saved);
}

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

void TframeSimplePlans::DeletePlan()
{
    const TNodeKind k = CurrentKind();
    if (k != nkGroup && k != nkPlan)
        return;
    const qint64 group = FocusedGroupID();
    const qint64 plan = k == nkPlan ? CurrentId() : 0;
    const QString noun = k == nkGroup ? QString(GroupNoun()).replace(QStringLiteral("%s"), QStringLiteral("у"))
                                      : PlanNoun();
    const QString name = FTree->currentItem()->text(0);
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
            if (!ConfirmPlanDelete || !ConfirmPlanDelete(this, text, linked))
                return;
        }
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            TDiscountMinPayRoutines::Delete(db, FKind, group, plan, !linked.isEmpty());
        } catch (...) {
            QApplication::restoreOverrideCursor();
            throw;
        }
        QApplication::restoreOverrideCursor();
    } catch (const std::exception &E) {
        Report(ErrorText(E));
        AfterWrite(k, k == nkGroup ? group : plan);
        return;
    }
    AfterWrite(nkGroup, k == nkPlan ? group : 0);
}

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
                                         const TNodeKind k = CurrentKind();
                                         if ((k != nkGroup && k != nkPlan) || !Db())
                                             return QList<TLinkedService>{};
                                         return TPlanLinkRoutines::LinkedServices(
                                             Db(), TDiscountMinPayRoutines::KindTable(FKind), FocusedGroupID(),
                                             k == nkPlan ? CurrentId() : 0, false, From, To, ActiveOnly);
                                     });
    f->setAttribute(Qt::WA_DeleteOnClose);
    f->setModal(false);
    FLinkedServicesForm = f;
    f->show();
    f->Reload();
    return f;
}

void TframeSimplePlans::RefreshLinkedServices()
{
    if (FLinkedServicesForm)
        if (auto *f = qobject_cast<TfrmLinkedServices *>(FLinkedServicesForm.data()))
            f->Reload();
}

// ---- TframeDiscountPlans -------------------------------------------------------------------

TframeDiscountPlans::TframeDiscountPlans(QObject *AOwner) : TframeSimplePlans(TDiscountMinPayRoutines::kDiscount, AOwner)
{
    setObjectName(QStringLiteral("frameDiscountPlans"));
    Tree()->setHeaderLabels({QStringLiteral("Название/Период действия"), QStringLiteral("Валюта"),
                             QStringLiteral("Период расчета/Метод расчета"), QStringLiteral("Статистика/Группировка"),
                             QStringLiteral("Примечание")});
    Tree()->setColumnWidth(0, 260);
    Tree()->setColumnWidth(1, 60);
    Tree()->setColumnWidth(2, 190);
    Tree()->setColumnWidth(3, 150);
    Tree()->setColumnWidth(4, 120);
}

void TframeDiscountPlans::LoadRows(QList<TGroupNode> &Groups, QList<TPlanNode> &Plans)
{
    FGroupRows = TDiscountMinPayRoutines::DiscountGroups(Db());
    FPlanRows = TDiscountMinPayRoutines::DiscountPlans(Db());
    for (const TDiscountGroup &g : FGroupRows)
        Groups.append({g.Id, g.PlanCategoryId, g.IsCommon(), g.IsCommon(),
                       {g.Name, g.Currency, g.PeriodName, g.StatTypeName, QString()}});
    for (const TDiscountPlan &p : FPlanRows) {
        QString currency;
        for (const TDiscountGroup &g : FGroupRows)
            if (g.Id == p.GroupId)
                currency = g.Currency;
        Plans.append({p.Id, p.GroupId, p.Begin, false,
                      {p.DateRange(), currency, p.MethodName, GroupFuncName(p.GroupFunc), p.Note}});
    }
}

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
    if (AOnCard)
        AOnCard(&card);
    if (card.exec() != QDialog::Accepted)
        return false;
    SavedId = card.Group().Id;
    return true;
}

bool TframeDiscountPlans::OpenPlanCard(qint64 GroupId, qint64 PlanId, qint64 CopyFromId, qint64 &SavedId,
                                       const TChargeDialogHook &AOnCard)
{
    TDiscountPlan plan, source;
    bool copy = false;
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
    FRightAlignedColumn = 1;
    Tree()->setHeaderLabels({QStringLiteral("Название/Период действия"), QStringLiteral("Единиц"), QStringLiteral("Валюта"),
                             QStringLiteral("Период расчета"), QStringLiteral("Статистика/Группировка"),
                             QStringLiteral("Примечание")});
    Tree()->setColumnWidth(0, 260);
    Tree()->setColumnWidth(1, 80);
    Tree()->setColumnWidth(2, 60);
    Tree()->setColumnWidth(3, 100);
    Tree()->setColumnWidth(4, 150);
    Tree()->setColumnWidth(5, 160);
}

const TMinPayGroup *TframeMinPaymentPlans::RowOf(qint64 Id) const
{
    for (const TMinPayGroup &g : FGroupRows)
        if (g.Id == Id)
            return &g;
    return nullptr;
}

void TframeMinPaymentPlans::DoLoadData()
{
    TframeSimplePlans::DoLoadData();
    const TMinPayGroup *g = RowOf(_MinPayGroupID);
    if (_MinPayPlanID > 0 && MinPaySubtableConsidered() && g && g->IsSubtable)
        Focus(nkPlan, _MinPayPlanID);
}

void TframeMinPaymentPlans::LoadRows(QList<TGroupNode> &Groups, QList<TPlanNode> &Plans)
{
    FGroupRows = TDiscountMinPayRoutines::MinPayGroups(Db());
    FPlanRows = TDiscountMinPayRoutines::MinPayPlans(Db());
    const bool subtable = MinPaySubtableConsidered();
    for (const TMinPayGroup &g : FGroupRows)
        Groups.append({g.Id, g.PlanCategoryId, g.IsCommon(), subtable ? !g.IsSubtable : g.IsCommon(),
                       {g.Name, QString(), g.Currency, g.PeriodName, g.StatTypeName, QString()}});
    for (const TMinPayPlan &p : FPlanRows) {
        const TMinPayGroup *g = RowOf(p.GroupId);
        Plans.append({p.Id, p.GroupId, p.Begin, subtable && g && g->IsSubtable,
                      {p.DateRange(), p.QtySum, g ? g->Currency : QString(), QString(), GroupFuncName(p.GroupFunc),
                       p.Note}});
    }
}

qint64 TframeMinPaymentPlans::GetMinPayPlanID() const
{
    if (!MinPaySubtableConsidered())
        return 0;
    const TMinPayGroup *g = RowOf(FocusedGroupID());
    if (!g || !g->IsSubtable)
        return 0;
    if (CurrentKind() == nkPlan)
        return CurrentId();
    if (QTreeWidgetItem *i = Tree()->currentItem(); i && i->childCount() > 0)
        return i->child(0)->data(0, kIdRole).toLongLong();
    return 0;
}

bool TframeMinPaymentPlans::OpenGroupCard(qint64 GroupId, qint64 NewCategoryId, qint64 &SavedId,
                                          const TChargeDialogHook &AOnCard)
{
    TMinPayGroup g;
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
    bool copy = false;
    for (const TMinPayPlan &p : FPlanRows) {
        if (p.Id == PlanId)
            plan = p;
        if (CopyFromId > 0 && p.Id == CopyFromId) {
            source = p;
            copy = true;
        }
    }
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
    SavedId = card.Plan().Id;
    return true;
}

// ---- the group cards -------------------------------------------------------------------------

TSimplePlanGroupCard::TSimplePlanGroupCard(QWidget *AParent, TDiscountMinPayRoutines::TKind AKind,
                                           const TSimplePlanGroup &AGroup, bool AIsNew)
    : QDialog(AParent), FCommon(AGroup), FIsNew(AIsNew), FKind(AKind)
{
    TbuDBConnection *db = Db();
    auto *v = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    v->addWidget(Pages, 1);
    FMain = new QWidget(Pages);
    FForm = new QFormLayout(FMain);
    edGroupName = new QLineEdit(FCommon.Name, FMain);
    edGroupName->setObjectName(QStringLiteral("edGroupName"));
    FForm->addRow(QStringLiteral("Название группы:"), edGroupName);
    cbCurrency = new QComboBox(FMain);
    cbCurrency->setObjectName(QStringLiteral("cbCurrency"));
    cbStatType = new QComboBox(FMain);
    cbStatType->setObjectName(QStringLiteral("cbStatType"));
    cbPeriod = new QComboBox(FMain);
    cbPeriod->setObjectName(QStringLiteral("cbPeriod"));
    for (const auto &p : Periods())
        cbPeriod->addItem(p.second, p.first);
    cbPlanCategory = new QComboBox(FMain);
    cbPlanCategory->setObjectName(QStringLiteral("cbPlanCategory"));
    if (db) {
        try {
            for (const TChargeChoice &c : TChargePlanRoutines::Currencies(db))
                cbCurrency->addItem(c.Name, c.Code);
            for (const TPlanChoice &c :
                 TDiscountMinPayRoutines::StatTypes(db, AKind == TDiscountMinPayRoutines::kDiscount ? u'D' : u'A'))
                cbStatType->addItem(c.Name, c.Code);
            // A group created under a category offers only that category.
            for (const TPlanCategoryRow &c : TDiscountMinPayRoutines::Categories(db, AKind))
                if (!FIsNew || FCommon.PlanCategoryId == 0 || c.Id == FCommon.PlanCategoryId)
                    cbPlanCategory->addItem(c.Id == 0 ? QString() : c.Name, c.Id);
        } catch (const std::exception &) {
            // An empty list refuses the save with the server's message.
        }
    }
    SetCombo(cbCurrency, FCommon.Currency);
    if (cbCurrency->currentIndex() < 0 && cbCurrency->count() > 0)
        cbCurrency->setCurrentIndex(0);
    SetCombo(cbStatType, FCommon.StatType.isNull() ? QString() : QString(FCommon.StatType));
    if (cbStatType->currentIndex() < 0 && cbStatType->count() > 0)
        cbStatType->setCurrentIndex(0);
    SetCombo(cbPeriod, FCommon.Period);
    SetCombo(cbPlanCategory, FCommon.PlanCategoryId);
    FForm->addRow(QStringLiteral("Валюта планов:"), cbCurrency);
    FForm->addRow(QStringLiteral("Тип статистики:"), cbStatType);
    FForm->addRow(AKind == TDiscountMinPayRoutines::kDiscount ? QStringLiteral("Период:") : QStringLiteral("Период расчёта:"),
                  cbPeriod);

    auto *priv = new QHBoxLayout;
    lbxDepSrvGroup = new QLabel(FMain);
    lbxDepSrvGroup->setObjectName(QStringLiteral("lbxDepSrvGroup"));
    lbxDepSrvGroup->setFrameShape(QFrame::StyledPanel);
    lbxDepSrvGroup->setMinimumHeight(48);
    priv->addWidget(lbxDepSrvGroup, 1);
    auto *privButtons = new QVBoxLayout;
    btSelectDepSrvGroup = new QPushButton(QStringLiteral("..."), FMain);
    btSelectDepSrvGroup->setObjectName(QStringLiteral("btSelectDepSrvGroup"));
    btSelectDepSrvGroup->setToolTip(QStringLiteral("Выбрать индивидуальную группу услуг"));
    btDeleteDepSrvGroup = new QPushButton(QStringLiteral("×"), FMain);
    btDeleteDepSrvGroup->setObjectName(QStringLiteral("btDeleteDepSrvGroup"));
    btDeleteDepSrvGroup->setToolTip(QStringLiteral("Сделать план общим"));
    privButtons->addWidget(btSelectDepSrvGroup);
    privButtons->addWidget(btDeleteDepSrvGroup);
    priv->addLayout(privButtons);
    FForm->addRow(QStringLiteral("Индивидуальный план\nдля группы услуг:"), priv);
    ChooseServiceGroup = [this](qint64 &Id) {
        TSrvGroupChoice choice;
        choice.SelectedId = FCommon.PrivateSgId;
        return Db() && SelectServiceGroup(this, Db(), choice, Id);
    };
    connect(btSelectDepSrvGroup, &QPushButton::clicked, this, [this] {
        qint64 id = 0;
        if (ChooseServiceGroup && ChooseServiceGroup(id) && id > 0) {
            FCommon.PrivateSgId = id;
            ShowPrivateServiceGroup();
        }
    });
    connect(btDeleteDepSrvGroup, &QPushButton::clicked, this, [this] {
        FCommon.PrivateSgId = 0;
        ShowPrivateServiceGroup();
    });
    ShowPrivateServiceGroup();
    cbCompany = new QComboBox(FMain);
    cbCompany->setObjectName(QStringLiteral("cbCompany"));
    cbCompany->addItem(QString(), qint64(0));
    cbCompanyInfo = new QComboBox(FMain);
    cbCompanyInfo->setObjectName(QStringLiteral("cbCompanyInfo"));
    cbCompanyInfo->setToolTip(QStringLiteral("Филиал/реквизиты компании"));
    if (db) {
        try {
            for (const TPlanChoice &c : TDiscountMinPayRoutines::Companies(db))
                cbCompany->addItem(c.Name, c.Code.toLongLong());
            FBranches = TDiscountMinPayRoutines::CompanyBranches(db);
        } catch (const std::exception &) {
        }
    }
    SetCombo(cbCompany, FCommon.CompanyId);
    if (cbCompany->currentIndex() < 0)
        cbCompany->setCurrentIndex(0);
    FilterBranches();
    // A user bound to a branch keeps it.
    auto *conn = dynamic_cast<TBrovixConnection *>(db);
    cbCompanyInfo->setEnabled(!(conn && conn->UserInfo() && conn->UserInfo()->CompanyInfoId > 0));
    connect(cbCompany, &QComboBox::currentIndexChanged, this, [this] {
        FCommon.CompanyId = cbCompany->currentData().toLongLong();
        FilterBranches();
    });
    connect(cbCompanyInfo, &QComboBox::currentIndexChanged, this,
            [this] { FCommon.CompanyInfoId = cbCompanyInfo->currentData().toLongLong(); });
    FForm->addRow(QStringLiteral("Компания:"), cbCompany);
    FForm->addRow(QStringLiteral("Филиал/реквизиты:"), cbCompanyInfo);
    FForm->addRow(QStringLiteral("Категория планов:"), cbPlanCategory);
    Pages->addTab(FMain, QStringLiteral("Основные"));

    auto *wires = new QWidget(Pages);
    auto *wv = new QVBoxLayout(wires);
    wv->addWidget(new QLabel(QStringLiteral("Типы ресурсов для учета в оплате:"), wires));
    vstTypes = new QListWidget(wires);
    vstTypes->setObjectName(QStringLiteral("vstTypes"));
    wv->addWidget(vstTypes);
    Pages->addTab(wires, QStringLiteral("Типы ресурсов для учета"));
    if (db) {
        try {
            for (const TChargeChoice &c : TChargePlanRoutines::WireTypes(db, QString())) {
                auto *i = new QListWidgetItem(c.Name, vstTypes);
                i->setData(Qt::UserRole, c.Code);
                i->setCheckState(FCommon.UseWires && FCommon.WireTypeList.contains(c.Code) ? Qt::Checked : Qt::Unchecked);
            }
        } catch (const std::exception &) {
        }
    }
    cbUseWires = new QCheckBox(QStringLiteral("Учитывать кол-во используемых ресурсов по типам"), FMain);
    cbUseWires->setObjectName(QStringLiteral("cbUseWires"));
    cbUseWires->setChecked(FCommon.UseWires);
    vstTypes->setEnabled(FCommon.UseWires);
    connect(cbUseWires, &QCheckBox::toggled, this, [this](bool On) {
        vstTypes->setEnabled(On);
        UseWiresChanged();
    });
    resize(560, 520);
}

void TSimplePlanGroupCard::FilterBranches()
{
    const QSignalBlocker block(cbCompanyInfo);
    cbCompanyInfo->clear();
    cbCompanyInfo->addItem(QString(), qint64(0));
    for (const TCompanyBranch &b : FBranches)
        if (b.CompanyId == 0 || FCommon.CompanyId == 0 || b.CompanyId == FCommon.CompanyId)
            cbCompanyInfo->addItem(b.Code, b.Id);
    SetCombo(cbCompanyInfo, FCommon.CompanyInfoId);
    if (cbCompanyInfo->currentIndex() < 0) {
        cbCompanyInfo->setCurrentIndex(0);
        FCommon.CompanyInfoId = 0;
    }
}

void TSimplePlanGroupCard::Finish()
{
    FError = MakeError(this);
    layout()->addWidget(FError);
    layout()->addWidget(Buttons(this));
    if (!FIsNew)
        FHistory = FKind == TDiscountMinPayRoutines::kDiscount
            ? AddPlanHistoryPage(this, Pages, QStringLiteral("discount_plan_groups"),
                                 QStringLiteral("discount_plan_group_id"), FCommon.Id)
            : AddPlanHistoryPage(this, Pages, QStringLiteral("minpaymt_plan_groups"),
                                 QStringLiteral("minpaymt_plan_group_id"), FCommon.Id);
    RestoreCardPage(Pages, objectName(), !FIsNew);
    edGroupName->setFocus();
}

void TSimplePlanGroupCard::done(int AResult)
{
    StoreCardPage(Pages, objectName());
    ClosePlanHistory(FHistory);
    FHistory = nullptr;
    QDialog::done(AResult);
}

void TSimplePlanGroupCard::ShowError(const QString &Text)
{
    FError->setText(Text);
    FError->setVisible(!Text.isEmpty());
}

void TSimplePlanGroupCard::ShowPrivateServiceGroup()
{
    QString text = QStringLiteral("(нет)");
    if (FCommon.PrivateSgId > 0 && Db()) {
        try {
            text = TChargePlanRoutines::PrivateGroupText(Db(), FCommon.PrivateSgId);
        } catch (const std::exception &E) {
            text = ErrorText(E);
        }
    }
    lbxDepSrvGroup->setText(text);
    btDeleteDepSrvGroup->setEnabled(FCommon.PrivateSgId > 0);
}

bool TSimplePlanGroupCard::Collect(TSimplePlanGroup &G)
{
    G.Name = edGroupName->text();
    G.Currency = cbCurrency->currentData().toString();
    G.StatType = ComboLetter(cbStatType);
    G.Period = cbPeriod->currentData().toString();
    G.PlanCategoryId = cbPlanCategory->currentData().toLongLong();
    G.PrivateSgId = FCommon.PrivateSgId;
    G.CompanyId = cbCompany->currentData().toLongLong();
    G.CompanyInfoId = cbCompanyInfo->currentData().toLongLong();
    G.UseWires = cbUseWires->isChecked();
    G.WireTypeList.clear();
    if (G.UseWires) {
        for (int i = 0; i < vstTypes->count(); ++i)
            if (vstTypes->item(i)->checkState() == Qt::Checked)
                G.WireTypeList += vstTypes->item(i)->data(Qt::UserRole).toString();
        if (G.WireTypeList.isEmpty()) {
            ShowError(QStringLiteral("Выберите типы ресурсов для учета"));
            return false;
        }
    }
    return true;
}

TfrmDiscountPlanGroup::TfrmDiscountPlanGroup(QWidget *AParent, const TDiscountGroup &AGroup, bool AIsNew)
    : TSimplePlanGroupCard(AParent, TDiscountMinPayRoutines::kDiscount, AGroup, AIsNew), FGroup(AGroup)
{
    setObjectName(QStringLiteral("frmDiscountPlanGroup"));
    setWindowTitle(QStringLiteral("Группа планов скидок"));
    auto *box = new QGroupBox(QStringLiteral("Способ начисления:"), MainPage());
    auto *g = new QGridLayout(box);
    rbIsNotAuto = new QRadioButton(QStringLiteral("при выставлении счетов, в указанный день расчёта"), box);
    rbIsNotAuto->setObjectName(QStringLiteral("rbIsNotAuto"));
    rbIsAuto = new QRadioButton(QStringLiteral("по заданию:"), box);
    rbIsAuto->setObjectName(QStringLiteral("rbIsAuto"));
    cmbChargeType = new QComboBox(box);
    cmbChargeType->setObjectName(QStringLiteral("cmbChargeType"));
    for (const auto &c : DiscountChargeTypes())
        cmbChargeType->addItem(c.second, c.first);
    cmbAutoDateCalcType = new QComboBox(box);
    cmbAutoDateCalcType->setObjectName(QStringLiteral("cmbAutoDateCalcType"));
    for (const auto &c : AutoDateCalcTypes())
        cmbAutoDateCalcType->addItem(c.second, c.first);
    lbCalcDay = new QLabel(QStringLiteral("День расчета:"), box);
    edCalcDay = new QSpinBox(box);
    edCalcDay->setObjectName(QStringLiteral("edCalcDay"));
    edCalcDay->setRange(0, 31);
    edCalcDay->setSpecialValueText(QStringLiteral(" ")); // 0: no day
    g->addWidget(rbIsNotAuto, 0, 0, 1, 3);
    g->addWidget(rbIsAuto, 1, 0);
    g->addWidget(cmbChargeType, 1, 1, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Способ расчёта периода:"), box), 2, 0);
    g->addWidget(cmbAutoDateCalcType, 2, 1, 1, 2);
    g->addWidget(lbCalcDay, 3, 0);
    g->addWidget(edCalcDay, 3, 1);
    Form()->addRow(box);
    cbUseWires->setText(QStringLiteral("Использовать ресурсы"));
    Form()->addRow(cbUseWires);
    // What the group holds is remembered for its method; the other starts from nothing.
    const int m = FGroup.IsAuto ? 1 : 0;
    FSavedChargeTypes[m] = FGroup.CalcDay < 1 ? FGroup.CalcDay : 1;
    FSavedAutoDateCalcTypes[m] = FGroup.AutoDateCalcType;
    FSavedCalcDays[m] = FGroup.CalcDay >= 1 ? FGroup.CalcDay : 0;
    if (m == 1)
        FSavedChargeTypes[0] = 1;
    UpdateChargeMethodControls();
    connect(rbIsAuto, &QRadioButton::toggled, this, [this](bool On) {
        if (!FUpdating)
            SwitchMethod(On);
    });
    connect(cmbChargeType, &QComboBox::currentIndexChanged, this, [this] {
        if (FUpdating)
            return;
        StoreCalcDay();
        UpdateChargeMethodControls();
    });
    connect(cmbAutoDateCalcType, &QComboBox::currentIndexChanged, this, [this] {
        if (!FUpdating)
            FGroup.AutoDateCalcType = cmbAutoDateCalcType->currentData().toLongLong();
    });
    connect(edCalcDay, &QSpinBox::valueChanged, this, [this](int Day) {
        if (FUpdating || Day < 1 || (FGroup.IsAuto && cmbChargeType->currentData().toLongLong() != 1))
            return;
        FGroup.CalcDay = Day;
        FSavedCalcDays[FGroup.IsAuto ? 1 : 0] = Day;
    });
    Finish();
}

void TfrmDiscountPlanGroup::UpdateChargeMethodControls()
{
    FUpdating = true;
    const int m = FGroup.IsAuto ? 1 : 0;
    rbIsAuto->setChecked(FGroup.IsAuto);
    rbIsNotAuto->setChecked(!FGroup.IsAuto);
    if (!FGroup.IsAuto && FGroup.CalcDay < 1)
        FGroup.CalcDay = 1;
    const qint64 chargeType = FGroup.CalcDay < 1 ? FGroup.CalcDay : 1;
    SetCombo(cmbChargeType, chargeType);
    cmbChargeType->setVisible(FGroup.IsAuto);
    const bool dayNeeded = !FGroup.IsAuto || chargeType == 1;
    edCalcDay->setEnabled(dayNeeded);
    lbCalcDay->setEnabled(dayNeeded);
    if (dayNeeded) {
        edCalcDay->setMinimum(1);
        edCalcDay->setValue(int(FGroup.CalcDay));
        FSavedCalcDays[m] = FGroup.CalcDay;
    } else {
        edCalcDay->setMinimum(0);
        edCalcDay->setValue(0);
    }
    SetCombo(cmbAutoDateCalcType, FGroup.AutoDateCalcType);
    cmbAutoDateCalcType->setEnabled(FGroup.IsAuto);
    FSavedChargeTypes[m] = chargeType;
    FSavedAutoDateCalcTypes[m] = FGroup.AutoDateCalcType;
    FUpdating = false;
}

void TfrmDiscountPlanGroup::StoreCalcDay()
{
    const int m = FGroup.IsAuto ? 1 : 0;
    if (FSavedCalcDays[m] < 1)
        FSavedCalcDays[m] = 1;
    const qint64 chargeType = FGroup.IsAuto ? cmbChargeType->currentData().toLongLong() : 1;
    FGroup.CalcDay = chargeType == 1 ? FSavedCalcDays[m] : chargeType;
}

void TfrmDiscountPlanGroup::SwitchMethod(bool ByJob)
{
    const int old = FGroup.IsAuto ? 1 : 0;
    FSavedChargeTypes[old] = FGroup.CalcDay < 1 ? FGroup.CalcDay : 1;
    FSavedAutoDateCalcTypes[old] = FGroup.AutoDateCalcType;
    if (FGroup.CalcDay >= 1)
        FSavedCalcDays[old] = FGroup.CalcDay;
    FGroup.IsAuto = ByJob;
    const int m = ByJob ? 1 : 0;
    FUpdating = true;
    SetCombo(cmbChargeType, ByJob ? FSavedChargeTypes[m] : qint64(1));
    FUpdating = false;
    FGroup.AutoDateCalcType = FSavedAutoDateCalcTypes[m];
    StoreCalcDay();
    UpdateChargeMethodControls();
}

void TfrmDiscountPlanGroup::accept()
{
    TDiscountGroup g = FGroup;
    if (!Collect(g))
        return;
    g.IsAuto = rbIsAuto->isChecked();
    if (g.IsAuto && cmbChargeType->currentData().toLongLong() <= 0)
        g.CalcDay = cmbChargeType->currentData().toLongLong();
    else if (edCalcDay->value() >= 1)
        g.CalcDay = edCalcDay->value();
    try {
        g.Id = TDiscountMinPayRoutines::SaveDiscountGroup(Db(), g);
    } catch (const std::exception &E) {
        ShowError(ErrorText(E));
        return;
    }
    FGroup = g;
    QDialog::accept();
}

TfrmMinPaymentPlanGroup::TfrmMinPaymentPlanGroup(QWidget *AParent, const TMinPayGroup &AGroup, bool AIsNew)
    : TSimplePlanGroupCard(AParent, TDiscountMinPayRoutines::kMinPay, AGroup, AIsNew), FGroup(AGroup)
{
    setObjectName(QStringLiteral("frmMinPaymentPlanGroup"));
    setWindowTitle(QStringLiteral("Группа планов минимальных платежей"));
    auto *choice = new QGroupBox(QStringLiteral("Выбор услуги из:"), MainPage());
    auto *ch = new QHBoxLayout(choice);
    rbWholeGroup = new QRadioButton(QStringLiteral("всей группы с планами"), choice);
    rbWholeGroup->setObjectName(QStringLiteral("rbWholeGroup"));
    rbOnePlan = new QRadioButton(QStringLiteral("только плана платежа"), choice);
    rbOnePlan->setObjectName(QStringLiteral("rbOnePlan"));
    ch->addWidget(rbWholeGroup);
    ch->addWidget(rbOnePlan);
    (FGroup.IsSubtable ? rbOnePlan : rbWholeGroup)->setChecked(true);
    Form()->addRow(choice);
    auto *method = new QGroupBox(QStringLiteral("Способ начисления:"), MainPage());
    auto *mg = new QGridLayout(method);
    rbIsNotAuto = new QRadioButton(QStringLiteral("при выставлении счетов"), method);
    rbIsNotAuto->setObjectName(QStringLiteral("rbIsNotAuto"));
    rbIsAuto = new QRadioButton(QStringLiteral("по заданию"), method);
    rbIsAuto->setObjectName(QStringLiteral("rbIsAuto"));
    (FGroup.IsAuto ? rbIsAuto : rbIsNotAuto)->setChecked(true);
    edCalcDay = new QSpinBox(method);
    edCalcDay->setObjectName(QStringLiteral("edCalcDay"));
    edCalcDay->setRange(1, 31);
    edCalcDay->setValue(int(std::clamp<qint64>(FGroup.CalcDay, 1, 31)));
    cbChargeType = new QComboBox(method);
    cbChargeType->setObjectName(QStringLiteral("cbChargeType"));
    for (QChar c : {QChar(u'M'), QChar(u'F')})
        cbChargeType->addItem(ChargeTypeName(c), QString(c));
    SetCombo(cbChargeType, QString(FGroup.ChargeType.isNull() ? QChar(u'M') : FGroup.ChargeType));
    mg->addWidget(rbIsNotAuto, 0, 0);
    mg->addWidget(rbIsAuto, 0, 1);
    mg->addWidget(new QLabel(QStringLiteral("День расчета:"), method), 1, 0);
    mg->addWidget(edCalcDay, 1, 1);
    mg->addWidget(new QLabel(QStringLiteral("Начисление...:"), method), 2, 0);
    mg->addWidget(cbChargeType, 2, 1);
    Form()->addRow(method);
    auto *wires = new QGroupBox(QStringLiteral("Количество используемых ресурсов по типам:"), MainPage());
    auto *wl = new QVBoxLayout(wires);
    cbUseWires->setParent(wires);
    wl->addWidget(cbUseWires);
    rbGrouped = new QRadioButton(QStringLiteral("Указанные типы группируются"), wires);
    rbGrouped->setObjectName(QStringLiteral("rbGrouped"));
    rbSeparate = new QRadioButton(QStringLiteral("Указанные типы используются раздельно"), wires);
    rbSeparate->setObjectName(QStringLiteral("rbSeparate"));
    (FGroup.UseWiresSeparate ? rbSeparate : rbGrouped)->setChecked(true);
    wl->addWidget(rbGrouped);
    wl->addWidget(rbSeparate);
    Form()->addRow(wires);
    UseWiresChanged();
    Finish();
}

void TfrmMinPaymentPlanGroup::UseWiresChanged()
{
    rbGrouped->setEnabled(cbUseWires->isChecked());
    rbSeparate->setEnabled(cbUseWires->isChecked());
}

void TfrmMinPaymentPlanGroup::accept()
{
    TMinPayGroup g = FGroup;
    if (!Collect(g))
        return;
    g.IsSubtable = rbOnePlan->isChecked();
    g.IsAuto = rbIsAuto->isChecked();
    g.CalcDay = edCalcDay->value();
    g.ChargeType = ComboLetter(cbChargeType);
    g.UseWiresSeparate = g.UseWires && rbSeparate->isChecked();
    try {
        g.Id = TDiscountMinPayRoutines::SaveMinPayGroup(Db(), g);
    } catch (const std::exception &E) {
        ShowError(ErrorText(E));
        return;
    }
    FGroup = g;
    QDialog::accept();
}

// ---- the plan cards --------------------------------------------------------------------------

namespace {

void MainPlanPage(QWidget *Page, QFormLayout *F, QLabel *&Group, const QString &GroupName, QDateEdit *&Begin,
                  QDateEdit *&End, QCheckBox *&HasEnd, const QDate &B, const QDate &E)
{
    Group = BoldLabel(GroupName, Page);
    Group->setObjectName(QStringLiteral("lbGroup"));
    F->addRow(QStringLiteral("Группа планов:"), Group);
    Begin = DateEdit(B, Page);
    Begin->setObjectName(QStringLiteral("edBegin"));
    F->addRow(QStringLiteral("Начало действия:"), Begin);
    auto *end = new QHBoxLayout;
    HasEnd = new QCheckBox(Page);
    HasEnd->setObjectName(QStringLiteral("cbHasEnd"));
    HasEnd->setChecked(E.isValid());
    End = DateEdit(E.isValid() ? E : B, Page);
    End->setObjectName(QStringLiteral("edEnd"));
    End->setEnabled(E.isValid());
    QObject::connect(HasEnd, &QCheckBox::toggled, End, &QWidget::setEnabled);
    end->addWidget(HasEnd);
    end->addWidget(End, 1);
    F->addRow(QStringLiteral("Конец действия:"), end);
}

} // namespace

TfrmDiscountPlan::TfrmDiscountPlan(QWidget *AParent, const TDiscountPlan &APlan, const QString &AGroupName,
                                   const TDiscountPlan *ACopyFrom)
    : QDialog(AParent), FPlan(APlan)
{
    setObjectName(QStringLiteral("frmDiscountPlan"));
    setWindowTitle(QStringLiteral("План скидки"));
    if (ACopyFrom) {
        const qint64 id = FPlan.Id, group = FPlan.GroupId;
        FPlan = *ACopyFrom;
        FPlan.Id = id;
        FPlan.GroupId = group;
    }
    TbuDBConnection *db = Db();
    auto *v = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    v->addWidget(Pages, 1);

    auto *main = new QWidget(Pages);
    auto *mf = new QFormLayout(main);
    MainPlanPage(main, mf, lbGroup, AGroupName, edBegin, edEnd, cbHasEnd, FPlan.Begin, FPlan.End);
    memRemark = new QPlainTextEdit(FPlan.Note, main);
    memRemark->setObjectName(QStringLiteral("memRemark"));
    memRemark->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mf->addRow(QStringLiteral("Примечание"), memRemark);
    Pages->addTab(main, QStringLiteral("Основные"));

    auto *methodPage = new QWidget(Pages);
    auto *mp = new QFormLayout(methodPage);
    cbDiscountMethod = new QComboBox(methodPage);
    cbDiscountMethod->setObjectName(QStringLiteral("cbDiscountMethod"));
    cbDiscountMethod->addItem(QString(), QString());
    mp->addRow(QStringLiteral("Метод округления:"), cbDiscountMethod);
    auto *methodButtons = new QHBoxLayout;
    sbNew = new QPushButton(QStringLiteral("Создать новый метод"), methodPage);
    sbNew->setObjectName(QStringLiteral("sbNew"));
    sbEdit = new QPushButton(QStringLiteral("Выбрать метод"), methodPage);
    sbEdit->setObjectName(QStringLiteral("sbEdit"));
    methodButtons->addWidget(sbNew);
    methodButtons->addWidget(sbEdit);
    methodButtons->addStretch(1);
    mp->addRow(methodButtons);
    connect(sbNew, &QPushButton::clicked, this, [this] { NewMethod(); });
    connect(sbEdit, &QPushButton::clicked, this, [this] { SelectMethod(); });
    lbParams = new QLabel(QStringLiteral("Параметры"), methodPage);
    frameDiscountFuncParams1 = new TframeDiscountFuncParams(methodPage);
    mp->addRow(lbParams, frameDiscountFuncParams1);
    Pages->addTab(methodPage, QStringLiteral("Метод расчета значений"));

    auto *discPage = new QWidget(Pages);
    auto *dv = new QVBoxLayout(discPage);
    dv->addWidget(BoldLabel(QStringLiteral("Типы услуг, по которым предоставляется скидка:"), discPage));
    frameServiceTypesDiscPlans1 = new TframeServiceTypesDiscPlans(u'1', discPage);
    frameServiceTypesDiscPlans1->setObjectName(QStringLiteral("frameServiceTypesDiscPlans1"));
    dv->addWidget(frameServiceTypesDiscPlans1, 1);
    dv->addWidget(new QLabel(QStringLiteral("Способ зачета суммы скидки на услуги"), discPage));
    rbSort1 = new QRadioButton(QStringLiteral("Не имеет значения"), discPage);
    rbSort2 = new QRadioButton(QStringLiteral("По возрастанию сумм на оп. счетах"), discPage);
    rbSort3 = new QRadioButton(QStringLiteral("По убыванию сумм на оп.счетах"), discPage);
    rbSort4 = new QRadioButton(QStringLiteral("Равной суммой на все услуги"), discPage);
    int n = 1;
    for (QRadioButton *r : {rbSort1, rbSort2, rbSort3, rbSort4}) {
        r->setObjectName(QStringLiteral("rbSort%1").arg(n++));
        dv->addWidget(r);
    }
    (FPlan.SortType == u'A' ? rbSort2 : FPlan.SortType == u'D' ? rbSort3 : FPlan.SortType == u'Y' ? rbSort4 : rbSort1)
        ->setChecked(true);
    Pages->addTab(discPage, QStringLiteral("Типы услуг для скидки"));

    auto *statPage = new QWidget(Pages);
    auto *sv = new QVBoxLayout(statPage);
    sv->addWidget(BoldLabel(QStringLiteral("Типы услуг, по которым собирается статистика:"), statPage));
    frameServiceTypesDiscPlans2 = new TframeServiceTypesDiscPlans(u'0', statPage);
    frameServiceTypesDiscPlans2->setObjectName(QStringLiteral("frameServiceTypesDiscPlans2"));
    sv->addWidget(frameServiceTypesDiscPlans2, 1);
    auto *gf = new QHBoxLayout;
    gf->addWidget(new QLabel(QStringLiteral("Группировка"), statPage));
    cbGroupFunc = new QComboBox(statPage);
    cbGroupFunc->setObjectName(QStringLiteral("cbGroupFunc"));
    for (const auto &g : GroupFuncs())
        cbGroupFunc->addItem(g.second, g.first);
    SetCombo(cbGroupFunc, QString(FPlan.GroupFunc.isNull() ? QChar(u'S') : FPlan.GroupFunc));
    gf->addWidget(cbGroupFunc, 1);
    sv->addLayout(gf);
    Pages->addTab(statPage, QStringLiteral("Типы услуг для сбора статистики"));

    if (db) {
        try {
            FillMethods();
            const qint64 from = ACopyFrom ? ACopyFrom->Id : FPlan.Id;
            const QList<TServiceTypeItem> types = TPlanGroupRoutines::ServiceTypes(db, QStringLiteral("TP"), QString());
            for (TframeServiceTypesDiscPlans *t : {frameServiceTypesDiscPlans1, frameServiceTypesDiscPlans2})
                t->Load(types, from > 0 ? TDiscountMinPayRoutines::DiscountServiceTypes(db, from, t->DiscountSrvType())
                                        : QList<qint64>{});
        } catch (const std::exception &E) {
            FError = MakeError(this);
            FError->setText(ErrorText(E));
        }
    }
    SetCombo(cbDiscountMethod, FPlan.MethodId > 0 ? QString::number(FPlan.MethodId) : QString());
    MethodChanged();
    connect(cbDiscountMethod, &QComboBox::currentIndexChanged, this, [this] { MethodChanged(); });
    connect(frameServiceTypesDiscPlans2->Tree(), &QTreeWidget::itemChanged, this, [this] { UpdateGroupFunc(); });
    UpdateGroupFunc();

    if (!FError)
        FError = MakeError(this);
    v->addWidget(FError);
    v->addWidget(Buttons(this));
    resize(560, 500);
    FHistory = AddPlanHistoryPage(this, Pages, QStringLiteral("discount_plans"), QStringLiteral("discount_plan_id"),
                                  FPlan.Id);
    RestoreCardPage(Pages, objectName(), FPlan.Id > 0);
    edBegin->setFocus();
}

void TfrmDiscountPlan::done(int AResult)
{
    StoreCardPage(Pages, objectName());
    ClosePlanHistory(FHistory);
    FHistory = nullptr;
    QDialog::done(AResult);
}

// The methods by statistics; the chosen one stays chosen.
void TfrmDiscountPlan::FillMethods()
{
    TbuDBConnection *db = Db();
    if (!db)
        return;
    const QString keep = cbDiscountMethod->currentData().toString();
    const QSignalBlocker block(cbDiscountMethod);
    cbDiscountMethod->clear();
    cbDiscountMethod->addItem(QString(), QString());
    for (const TChargeChoice &c : TChargePlanRoutines::StatMethods(db, QChar()))
        cbDiscountMethod->addItem(c.Name, c.Code);
    SetCombo(cbDiscountMethod, keep);
}

void TfrmDiscountPlan::RunMethodsWindow(bool ANew)
{
    TfrmDiscountMethods w(this);
    w.SetSelectMode(true);
    if (OnMethodsWindow)
        OnMethodsWindow(&w);
    bool agreed = false;
    if (ANew) {
        agreed = w.NewDiscMethod();
    } else {
        // The window opens on the class of the chosen method, telephony for one without.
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
    MethodChanged();
}

void TfrmDiscountPlan::MethodChanged()
{
    const qint64 m = cbDiscountMethod->currentData().toLongLong();
    TbuDBConnection *db = Db();
    const bool any = m > 0 && db;
    lbParams->setVisible(any);
    frameDiscountFuncParams1->setVisible(any);
    sbEdit->setEnabled(any);
    if (!any) {
        frameDiscountFuncParams1->InitParams({});
        return;
    }
    try {
        if (!TChargePlanRoutines::MethodFunction(db, m).isEmpty()) {
            // A user function's method is not one of the methods' window.
            sbEdit->setEnabled(false);
            QList<TFuncParam> params;
            for (const QStringList &r : TChargePlanRoutines::MethodParams(db, m))
                params.append({r.at(0).toInt(), r.at(1)});
            frameDiscountFuncParams1->InitParams(params);
            frameDiscountFuncParams1->SetStringParams(FPlan.MethodParams);
        } else {
            QList<TMethodDetail> details;
            for (const QStringList &r : TChargePlanRoutines::MethodDetails(db, m))
                details.append({r.at(0), r.at(1), r.at(2), r.at(3), r.at(4), r.at(5), r.at(6)});
            frameDiscountFuncParams1->InitDetails(details);
        }
    } catch (const std::exception &) {
        frameDiscountFuncParams1->InitParams({});
    }
}

void TfrmDiscountPlan::UpdateGroupFunc()
{
    cbGroupFunc->setEnabled(frameServiceTypesDiscPlans2->GetCheckedCount() >= 2);
}

void TfrmDiscountPlan::accept()
{
    const auto refuse = [this](const QString &Text) {
        FError->setText(Text);
        FError->setVisible(!Text.isEmpty());
    };
    const QList<qint64> disc = frameServiceTypesDiscPlans1->CheckedIds();
    const QList<qint64> stat = frameServiceTypesDiscPlans2->CheckedIds();
    if (disc.isEmpty())
        return refuse(QStringLiteral("Не выбраны типы услуг, по которым %1!").arg(QStringLiteral("предоставляется скидка")));
    if (stat.isEmpty())
        return refuse(QStringLiteral("Не выбраны типы услуг, по которым %1!").arg(QStringLiteral("собирается статистика")));
    TDiscountPlan p = FPlan;
    p.MethodParams.clear();
    if (frameDiscountFuncParams1->isVisible() && frameDiscountFuncParams1->UsesParams()) {
        if (const QString wrong = frameDiscountFuncParams1->CheckCorrectParameters(); !wrong.isEmpty())
            return refuse(wrong);
        p.MethodParams = frameDiscountFuncParams1->StringParams();
    }
    p.Begin = edBegin->date();
    p.End = cbHasEnd->isChecked() ? edEnd->date() : QDate();
    p.Note = memRemark->toPlainText();
    p.MethodId = cbDiscountMethod->currentData().toLongLong();
    p.GroupFunc = ComboLetter(cbGroupFunc);
    p.SortType = rbSort2->isChecked() ? QChar(u'A') : rbSort3->isChecked() ? QChar(u'D') : rbSort4->isChecked() ? QChar(u'Y') : QChar();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        p.Id = TDiscountMinPayRoutines::SaveDiscountPlan(Db(), p, disc, stat);
    } catch (const std::exception &E) {
        QApplication::restoreOverrideCursor();
        return refuse(ErrorText(E));
    }
    QApplication::restoreOverrideCursor();
    FPlan = p;
    QDialog::accept();
}

TfrmMinPaymentPlan::TfrmMinPaymentPlan(QWidget *AParent, const TMinPayPlan &APlan, const QString &AGroupName,
                                       const QString &ACurrency, const TMinPayPlan *ACopyFrom)
    : QDialog(AParent), FPlan(APlan)
{
    setObjectName(QStringLiteral("frmMinPaymentPlan"));
    setWindowTitle(QStringLiteral("План минимальных платежей"));
    if (ACopyFrom) {
        const qint64 id = FPlan.Id, group = FPlan.GroupId;
        FPlan = *ACopyFrom;
        FPlan.Id = id;
        FPlan.GroupId = group;
    }
    auto *v = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    v->addWidget(Pages, 1);
    auto *main = new QWidget(Pages);
    auto *mf = new QFormLayout(main);
    MainPlanPage(main, mf, lbGroup, AGroupName, edBegin, edEnd, cbHasEnd, FPlan.Begin, FPlan.End);
    auto *qty = new QHBoxLayout;
    edQty = new QLineEdit(FPlan.QtySum, main);
    edQty->setObjectName(QStringLiteral("edQty"));
    edQty->setAlignment(Qt::AlignRight);
    qty->addWidget(edQty, 1);
    lbCurrency = BoldLabel(ACurrency, main);
    lbCurrency->setObjectName(QStringLiteral("lbCurrency"));
    qty->addWidget(lbCurrency);
    mf->addRow(QStringLiteral("Единиц:"), qty);
    memNote = new QPlainTextEdit(FPlan.Note, main);
    memNote->setObjectName(QStringLiteral("memNote"));
    memNote->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mf->addRow(QStringLiteral("Примечание:"), memNote);
    Pages->addTab(main, QStringLiteral("Основные"));

    auto *types = new QWidget(Pages);
    auto *tv = new QVBoxLayout(types);
    tv->addWidget(new QLabel(QStringLiteral("Типы услуг, на которые распространяется план:"), types));
    frameServiceTypes = new TframeServiceTypesForPlans(types);
    frameServiceTypes->setObjectName(QStringLiteral("frameServiceTypes"));
    tv->addWidget(frameServiceTypes, 1);
    auto *gf = new QHBoxLayout;
    gf->addWidget(new QLabel(QStringLiteral("Группировка:"), types));
    cbGroupFunc = new QComboBox(types);
    cbGroupFunc->setObjectName(QStringLiteral("cbGroupFunc"));
    for (const auto &g : GroupFuncs())
        cbGroupFunc->addItem(g.second, g.first);
    SetCombo(cbGroupFunc, QString(FPlan.GroupFunc.isNull() ? QChar(u'S') : FPlan.GroupFunc));
    gf->addWidget(cbGroupFunc, 1);
    tv->addLayout(gf);
    Pages->addTab(types, QStringLiteral("Типы услуг"));
    FError = MakeError(this);
    if (TbuDBConnection *db = Db()) {
        try {
            const qint64 from = ACopyFrom ? ACopyFrom->Id : FPlan.Id;
            frameServiceTypes->Load(TPlanGroupRoutines::ServiceTypes(db, QStringLiteral("T"), QString()),
                                    from > 0 ? TDiscountMinPayRoutines::MinPayServiceTypes(db, from) : QList<qint64>{});
        } catch (const std::exception &E) {
            FError->setText(ErrorText(E));
            FError->show();
        }
    }
    connect(frameServiceTypes->Tree(), &QTreeWidget::itemChanged, this, [this] { UpdateGroupFunc(); });
    UpdateGroupFunc();
    v->addWidget(FError);
    v->addWidget(Buttons(this));
    resize(520, 440);
    FHistory = AddPlanHistoryPage(this, Pages, QStringLiteral("minpaymt_plans"), QStringLiteral("minpaymt_plan_id"),
                                  FPlan.Id);
    RestoreCardPage(Pages, objectName(), FPlan.Id > 0);
    edBegin->setFocus();
}

void TfrmMinPaymentPlan::done(int AResult)
{
    StoreCardPage(Pages, objectName());
    ClosePlanHistory(FHistory);
    FHistory = nullptr;
    QDialog::done(AResult);
}

void TfrmMinPaymentPlan::UpdateGroupFunc()
{
    cbGroupFunc->setEnabled(frameServiceTypes->GetCheckedCount() >= 2);
}

void TfrmMinPaymentPlan::accept()
{
    const auto refuse = [this](const QString &Text) {
        FError->setText(Text);
        FError->setVisible(!Text.isEmpty());
    };
    const QList<qint64> types = frameServiceTypes->CheckedIds();
    if (types.isEmpty())
        return refuse(QStringLiteral("Укажите типы услуг, на которые распространяется план"));
    TMinPayPlan p = FPlan;
    p.QtySum = edQty->text().trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
    static const QRegularExpression number(QStringLiteral("^\\d+(\\.\\d+)?$"));
    if (!number.match(p.QtySum).hasMatch())
        return refuse(QStringLiteral("Укажите \"Сумма\" числом"));
    p.Begin = edBegin->date();
    p.End = cbHasEnd->isChecked() ? edEnd->date() : QDate();
    p.Note = memNote->toPlainText();
    p.GroupFunc = ComboLetter(cbGroupFunc);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        p.Id = TDiscountMinPayRoutines::SaveMinPayPlan(Db(), p, types);
    } catch (const std::exception &E) {
        QApplication::restoreOverrideCursor();
        return refuse(ErrorText(E));
    }
    QApplication::restoreOverrideCursor();
    FPlan = p;
    QDialog::accept();
}

void RegisterDiscountMinPayClasses()
{
    TbvxClassRegistry::Register<TframeDiscountPlans>(QStringLiteral("TframeDiscountPlans"));
    TbvxClassRegistry::Register<TframeMinPaymentPlans>(QStringLiteral("TframeMinPaymentPlans"));
}

#include "moc_discount_minpay_plans.cpp"
