// Group operations on services and the archive screens (see the header).
#include "groupops/group_operations.h"
#include "groupops/srv_group_operations.h"
#include "groupops/wire_group_operations.h"
#include "groupops/contract_group_operations.h"

#include "clientcard/data/closed_resources.h"
#include "clientcard/select_services.h"
#include "tariffs/data/plan_routines.h"
#include "tariffs/plan_group_dialog.h"
#include "packages/plan_info_html.h"
#include "clientcard/contracts_list_routines.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "containers/container_database.h"
#include "base/phisical_fields.h"
#include "ground/exceptions.h"
#include "ui/class_registry.h"
#include "session/session.h"
#include "session/permissions.h"
#include "ui/application.h"
#include "ui/data_form.h"
#include "ui/form_layout.h"
#include "ui/message_dialog.h"
#include "ui/toolbar_state.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHash>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

using namespace groupops;

namespace {

const QColor kArchiveColor(255, 176, 176);

// Rolls back what the run did when it failed, and reports the first error.
template <class F>
bool InOneTransaction(QWidget *AOwner, TbuDBConnection *ADB, F &&AWork)
{
    try {
        if (!AWork()) {
            ADB->Rollback();
            return false;
        }
        ADB->Commit();
        return true;
    } catch (const Exception &e) {
        try {
            ADB->Rollback();
        } catch (...) {
            // the first error is the one to tell
        }
        ErrorDlg(AOwner, e.Message(), {bvx_mbOK});
        return false;
    }
}

QString DateText(const QDateTime &ADt)
{
    return ADt.isValid() ? ADt.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

QTreeWidget *MakeGrid(QWidget *AParent, const QString &AName, const QStringList &AHeader)
{
    auto *g = new QTreeWidget(AParent);
    g->setObjectName(AName);
    g->setRootIsDecorated(false);
    g->setHeaderLabels(AHeader);
    g->setAlternatingRowColors(true);
    g->setUniformRowHeights(true);
    return g;
}

} // namespace

// ---- Group operations on services -------------------------------------------------------------

TframeServiceGroupOperations::TframeServiceGroupOperations(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(QStringLiteral("frameServiceGroupOperations"));
    setMinimumSize(643, 234);
    auto *split = new QSplitter(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(split);

    auto *left = new QWidget(split);
    left->setMinimumWidth(173);
    auto *l = new QVBoxLayout(left);
    l->addWidget(new QLabel(QStringLiteral("Клиенты/группы услуг"), left));
    lbServiceGroups = new QLabel(left);
    lbServiceGroups->setObjectName(QStringLiteral("lbServiceGroups"));
    l->addWidget(lbServiceGroups);
    auto combo = [&](QComboBox *&ACombo, const char *AName, const QString &ACaption) {
        l->addWidget(new QLabel(ACaption, left));
        ACombo = new QComboBox(left);
        ACombo->setObjectName(QString::fromLatin1(AName));
        l->addWidget(ACombo);
    };
    combo(cmbAccountingType, "cmbAccountingType", QStringLiteral("Тип расчёта"));
    combo(cbServiceClassFind, "cbServiceClassFind", QStringLiteral("Класс услуги"));
    combo(cbServiceActivityTypesFind, "cbServiceActivityTypesFind", QStringLiteral("Вид деятельности"));
    combo(cbServiceTypeFind, "cbServiceTypeFind", QStringLiteral("Тип услуги"));
    acFind = new QAction(QStringLiteral("Найти"), this);
    acFind->setObjectName(QStringLiteral("acFind"));
    acFind->setShortcut(QKeySequence(Qt::Key_F5));
    auto *find = new QToolButton(left);
    find->setDefaultAction(acFind);
    find->setToolButtonStyle(Qt::ToolButtonTextOnly);
    l->addWidget(find);
    l->addStretch(1);

    auto *right = new QWidget(split);
    auto *r = new QVBoxLayout(right);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Группа клиентов"), right));
    cbGroups = new QComboBox(right);
    cbGroups->setObjectName(QStringLiteral("cbGroups"));
    cbGroups->setMinimumWidth(144);
    top->addWidget(cbGroups);
    acEdit = new QAction(QStringLiteral("Редактировать"), this);
    acEdit->setObjectName(QStringLiteral("acEdit"));
    acDel = new QAction(QStringLiteral("Удалить"), this);
    acDel->setObjectName(QStringLiteral("acDel"));
    for (QAction *a : {acEdit, acDel}) {
        auto *b = new QToolButton(right);
        b->setDefaultAction(a);
        top->addWidget(b);
    }
    top->addStretch(1);
    r->addLayout(top);
    vstTree = MakeGrid(right, QStringLiteral("vstTree"),
                       {QStringLiteral("Клиент"), QStringLiteral("Договор"), QStringLiteral("Группа услуг"),
                        QStringLiteral("Тип услуги"), QStringLiteral("Класс"), QStringLiteral("Начало"),
                        QStringLiteral("Окончание"), QStringLiteral("План"), QStringLiteral("Множитель к тар. плану"),
                        QStringLiteral("Активна")});
    vstTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vstTree->setContextMenuPolicy(Qt::ActionsContextMenu);
    vstTree->addActions({acEdit, acDel});
    r->addWidget(vstTree);
    split->setStretchFactor(1, 1);

    connect(acFind, &QAction::triggered, this, Guarded([this](auto &&...) { Find(); }));
    connect(acEdit, &QAction::triggered, this, Guarded([this](auto &&...) { acEditExecute(); }));
    connect(acDel, &QAction::triggered, this, Guarded([this](auto &&...) { acDelExecute(); }));
    connect(vstTree, &QTreeWidget::itemDoubleClicked, this, Guarded([this](auto &&...) { acEditExecute(); }));
    connect(vstTree, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    connect(vstTree, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    connect(cbServiceClassFind, &QComboBox::activated, this, Guarded([this](auto &&...) {
                // Another class forgets the chosen groups and the chosen type.
                SetChosenServiceGroups({});
                FillTypes();
            }));
    connect(cbServiceActivityTypesFind, &QComboBox::activated, this, Guarded([this](auto &&...) { FillTypes(); }));
    connect(cmbAccountingType, &QComboBox::activated, this, Guarded([this](auto &&...) { FillTypes(); }));
    connect(cbGroups, &QComboBox::activated, this,
            Guarded([this](auto &&...) { SetClientGroup(cbGroups->currentData().isValid() ? cbGroups->currentData().toLongLong() : -1); }));
    SetChosenServiceGroups({});
}

QString TframeServiceGroupOperations::GetCaption()
{
    return QStringLiteral("Групповые операции с услугами");
}

TbuDBConnection *TframeServiceGroupOperations::DB() const
{
    return CurrentDBConnection();
}

void TframeServiceGroupOperations::DoInit()
{
    TswDataFrame::DoInit();
    if (FInited || !DB())
        return;
    FInited = true;
    cmbAccountingType->addItem(QString());
    for (const TRef &x : AccountingTypes(DB()))
        cmbAccountingType->addItem(x.Name, x.Code);
    cbServiceClassFind->addItem(QStringLiteral("( все )"));
    for (const TRef &x : ServiceClasses(DB()))
        cbServiceClassFind->addItem(x.Name, x.Code);
    cbServiceActivityTypesFind->addItem(QString());
    for (const TRef &x : ActivityTypes(DB()))
        cbServiceActivityTypesFind->addItem(x.Name, x.Id);
    cbGroups->addItem(QStringLiteral("(Все клиенты)"));
    for (const TRef &x : ClientGroups(DB()))
        cbGroups->addItem(x.Name, x.Id);
    FTypes = ServiceTypes(DB());
    DB()->Rollback();
    FillTypes();
    UpdateActions();
}

void TframeServiceGroupOperations::FillTypes()
{
    // With no class chosen the list is empty; the accounting type only narrows it.
    const QString cls = cbServiceClassFind->currentData().toString();
    const qint64 act = cbServiceActivityTypesFind->currentData().isValid() ? cbServiceActivityTypesFind->currentData().toLongLong() : 0;
    const QString acc = cmbAccountingType->currentData().toString();
    if (cls.isEmpty() && cbServiceTypeFind->count() > 0)
        return;
    cbServiceTypeFind->clear();
    cbServiceTypeFind->addItem(QString());
    for (const TRef &t : FTypes)
        if (!cls.isEmpty() && t.ServiceClass == cls && (act <= 0 || t.ActivityId == act)
            && (acc.isEmpty() || t.AccountingType == acc))
            cbServiceTypeFind->addItem(t.Name, t.Id);
}

void TframeServiceGroupOperations::SetChosenServiceGroups(const QList<qint64> &AIds)
{
    FServGroups = AIds;
    const QString text = AIds.isEmpty() ? QStringLiteral("( все )")
                                        : QStringLiteral("гр. услуг: %1").arg(AIds.size());
    lbServiceGroups->setText(text);
    lbServiceGroups->setToolTip(text);
}

int TframeServiceGroupOperations::Find()
{
    TServiceSearch s;
    s.ServiceGroupIds = FServGroups;
    s.ServiceClass = cbServiceClassFind->currentData().toString();
    s.ServiceTypeId = cbServiceTypeFind->currentData().isValid() ? cbServiceTypeFind->currentData().toLongLong() : -1;
    s.ActivityId = cbServiceActivityTypesFind->currentData().isValid() ? cbServiceActivityTypesFind->currentData().toLongLong() : -1;
    BeginWait();
    try {
        FRows = FindServices(DB(), s);
        // The search reads only: its transaction ends here with nothing to keep.
        DB()->Rollback();
    } catch (...) {
        EndWait();
        DB()->Rollback();
        throw;
    }
    EndWait();
    std::stable_sort(FRows.begin(), FRows.end(), [](const TServiceRow &a, const TServiceRow &b) {
        return std::tie(a.ClientName, a.ContractName, a.ServiceGroupName, a.ServiceId)
               < std::tie(b.ClientName, b.ContractName, b.ServiceGroupName, b.ServiceId);
    });
    Fill();
    return int(FRows.size());
}

void TframeServiceGroupOperations::SetClientGroup(qint64 AClientGroupId)
{
    FClientGroupID = AClientGroupId;
    FGroupClients.clear();
    if (AClientGroupId > 0) {
        FGroupClients = ClientsOfGroup(DB(), AClientGroupId);
        DB()->Rollback();
    }
    Fill();
}

void TframeServiceGroupOperations::Fill()
{
    vstTree->clear();
    QList<QTreeWidgetItem *> items;
    for (const TServiceRow &s : FRows) {
        if (FClientGroupID > 0 && !FGroupClients.contains(s.ClientId))
            continue;
        auto *it = new QTreeWidgetItem({s.ClientName, s.ContractName, s.ServiceGroupName, s.ServiceTypeName, s.ClassName,
                                        DateText(s.BeginDt), DateText(s.EndDt),
                                        s.TableId ? QString::number(s.TableId) : QString(), s.Qty,
                                        s.IsActive ? QStringLiteral("да") : QStringLiteral("нет")});
        it->setData(0, Qt::UserRole, s.ServiceId);
        items << it;
    }
    vstTree->addTopLevelItems(items);
    for (int c = 0; c < vstTree->columnCount(); ++c)
        vstTree->resizeColumnToContents(c);
    UpdateActions();
}

int TframeServiceGroupOperations::ShownRows() const
{
    return vstTree->topLevelItemCount();
}

QList<qint64> TframeServiceGroupOperations::SelectedServiceIds() const
{
    QList<qint64> ids;
    for (QTreeWidgetItem *it : vstTree->selectedItems())
        ids << it->data(0, Qt::UserRole).toLongLong();
    if (ids.isEmpty() && vstTree->currentItem())
        ids << vstTree->currentItem()->data(0, Qt::UserRole).toLongLong();
    return ids;
}

void TframeServiceGroupOperations::UpdateActions()
{
    const bool any = !vstTree->selectedItems().isEmpty() || vstTree->currentItem();
    acEdit->setEnabled(any && TbvxPermissions::Allow(QStringLiteral("service_group_operations"), avEdit, QString(), true));
    acDel->setEnabled(any && TbvxPermissions::Allow(QStringLiteral("service_group_operations"), avDelete, QString(), true));
}

void TframeServiceGroupOperations::acEditExecute()
{
    const QList<qint64> ids = SelectedServiceIds();
    if (ids.isEmpty())
        return;
    TfrmServiceOperParams d(this, DB(), ids, cbServiceClassFind->currentData().toString());
    if (d.exec() == QDialog::Accepted) {
        QString text = QStringLiteral("Изменено %1 %2.").arg(d.Changed()).arg(QStringLiteral("услуг"));
        if (!d.LockRefusals.isEmpty())
            text += u'\n' + QStringLiteral("Не заблокированы:") + u'\n' + d.LockRefusals.join(u'\n');
        InformationDlg(this, text, {bvx_mbOK});
    }
    // The grid shows what the database holds after the run, whatever its end.
    Find();
}

void TframeServiceGroupOperations::acDelExecute()
{
    const QList<qint64> ids = SelectedServiceIds();
    if (ids.isEmpty())
        return;
    if (!ConfirmDeleteFmt(QStringLiteral("Удалить %1 %2?"), {QString::number(ids.size()), QStringLiteral("услуг(и)")}))
        return;
    if (!ConfirmDeleteFmt(QStringLiteral("Вы АБСОЛЮТНО уверены?"), {}))
        return;
    QList<TDeleteResult> res;
    const bool done = InOneTransaction(this, DB(), [&] {
        res = DeleteServices(DB(), ids);
        int deleted = 0;
        for (const TDeleteResult &r : res)
            deleted += r.Deleted ? 1 : 0;
        return deleted == 0 || CheckClosedResources(this, TClosedResourceKinds{true, false, false});
    });
    if (done) {
        int deleted = 0;
        QStringList refused;
        for (const TDeleteResult &r : res) {
            if (r.Deleted)
                ++deleted;
            else
                refused << QStringLiteral("%1: %2").arg(r.ServiceId).arg(r.Message);
        }
        QString text = QStringLiteral("Удалено %1 %2.").arg(deleted).arg(QStringLiteral("услуг"));
        if (!refused.isEmpty())
            text += u'\n' + QStringLiteral("Не удалены:") + u'\n' + refused.join(u'\n');
        InformationDlg(this, text, {bvx_mbOK});
        SetChosenServiceGroups({});
    }
    Find();
}

// ---- Services dialog, edit mode ---------------------------------------------------------------

TfrmServiceOperParams::TfrmServiceOperParams(QWidget *AParent, TbuDBConnection *ADB, const QList<qint64> &AServiceIds,
                                             const QString &AServiceClass)
    : QDialog(AParent), FDB(ADB), FIds(AServiceIds)
{
    Q_UNUSED(AServiceClass); // the plans follow the services' own classes
    setObjectName(QStringLiteral("frmServiceOperParams"));
    setWindowTitle(QStringLiteral("Параметры услуг: %1").arg(AServiceIds.size()));
    auto *form = new QFormLayout;
    FForm = form;
    auto row = [&](QCheckBox *&ABox, const char *AName, const QString &ACaption, QWidget *AEdit) {
        ABox = new QCheckBox(ACaption, this);
        ABox->setObjectName(QString::fromLatin1(AName));
        if (AEdit) {
            AEdit->setEnabled(false);
            connect(ABox, &QCheckBox::toggled, AEdit, &QWidget::setEnabled);
        }
        form->addRow(ABox, AEdit ? AEdit : new QWidget(this));
    };
    edBegin = new QDateTimeEdit(QDateTime(QDate::currentDate(), QTime(0, 0)), this);
    edBegin->setObjectName(QStringLiteral("edBegin"));
    edBegin->setCalendarPopup(true);
    edEnd = new QDateTimeEdit(QDateTime(QDate::currentDate(), QTime(0, 0)), this);
    edEnd->setObjectName(QStringLiteral("edEnd"));
    edEnd->setCalendarPopup(true);
    edQty = new QLineEdit(this);
    edQty->setObjectName(QStringLiteral("edQty"));
    edAddQty = new QLineEdit(this);
    edAddQty->setObjectName(QStringLiteral("edAddQty"));
    edNo = new QLineEdit(this);
    edNo->setObjectName(QStringLiteral("edNo"));
    cbPlanGroup = new QComboBox(this);
    cbPlanGroup->setObjectName(QStringLiteral("cbPlanGroup"));
    // The plans of the services' own kind, as each one's card offers them: a periodic service
    // gets charge plans, a call service tariff plans.
    const QString kind = AServiceIds.isEmpty() ? QString() : PlanKindOf(ADB, AServiceIds);
    FPlans = kind.isEmpty() ? QList<TRef>() : PlanGroups(ADB, AServiceIds);
    ADB->Rollback();
    for (const TRef &p : FPlans)
        cbPlanGroup->addItem(QStringLiteral("%1 (%2)").arg(p.Name, p.Currency), p.Id);
    static const QHash<QString, QString> kindCaptions{{QStringLiteral("TARIFF_PLANS"), QStringLiteral("Тарифный план")},
                                                      {QStringLiteral("CHARGE_PLANS"), QStringLiteral("План платежей")},
                                                      {QStringLiteral("DISCOUNT_PLANS"), QStringLiteral("План скидок")},
                                                      {QStringLiteral("MINPAYMT_PLANS"), QStringLiteral("Минимальный платеж")}};
    row(cbPlan, "cbPlan", kindCaptions.value(kind, QStringLiteral("План")), cbPlanGroup);
    if (!AServiceIds.isEmpty() && FPlans.isEmpty()) {
        // Nothing to offer: the box says why instead of offering plans of another kind.
        cbPlan->setChecked(false);
        cbPlan->setEnabled(false);
        cbPlan->setToolTip(kind.isEmpty() ? QStringLiteral("У выбранных услуг планы разных видов: выберите услуги одного типа расчета")
                                          : QStringLiteral("Нет групп планов для выбранных услуг"));
    }
    row(cbDateBegin, "cbDateBegin", QStringLiteral("Начало"), edBegin);
    row(cbDateEnd, "cbDateEnd", QStringLiteral("Окончание"), edEnd);
    row(cbQty, "cbQty", QStringLiteral("Множитель к тар. плану"), edQty);
    row(cbAddQty, "cbAddQty", QStringLiteral("Дополн. стоимость услуги"), edAddQty);
    row(cbNo, "cbNo", QStringLiteral("Порядок использования"), edNo);
    cbActive = new QCheckBox(QStringLiteral("Услуга активна"), this);
    cbActive->setObjectName(QStringLiteral("cbActive"));
    cbActive->setTristate(true);
    cbActive->setCheckState(Qt::PartiallyChecked);
    form->addRow(cbActive);
    // Typing into an edit ticks its box.
    for (auto [edit, box] : {std::pair{edQty, cbQty}, std::pair{edAddQty, cbAddQty}, std::pair{edNo, cbNo}})
        connect(edit, &QLineEdit::textEdited, box, [box = box] { box->setChecked(true); });
    chbLocked = new QCheckBox(QStringLiteral("Блокировка"), this);
    chbLocked->setObjectName(QStringLiteral("chbLocked"));
    cbLockAction = new QComboBox(this);
    cbLockAction->setObjectName(QStringLiteral("cbLockAction"));
    // The actions the user's rights on the locks allow.
    const struct {
        QString Caption;
        int Code;
        TAllowVerb Verb;
    } actions[] = {{QStringLiteral("создать"), 0, avNew}, {QStringLiteral("удалить"), 1, avDelete},
                   {QStringLiteral("снять"), 2, avEdit}};
    for (const auto &a : actions)
        if (TbvxPermissions::Allow(QStringLiteral("locked_services"), a.Verb, QString(), true))
            cbLockAction->addItem(a.Caption, a.Code);
    chbLocked->setEnabled(cbLockAction->count() > 0);
    form->addRow(chbLocked, cbLockAction);
    edLockDateBegin = new QDateTimeEdit(QDateTime::currentDateTime(), this);
    edLockDateBegin->setObjectName(QStringLiteral("edLockDateBegin"));
    edLockDateEnd = new QDateTimeEdit(QDateTime::currentDateTime(), this);
    edLockDateEnd->setObjectName(QStringLiteral("edLockDateEnd"));
    edLockRemark = new QLineEdit(this);
    edLockRemark->setObjectName(QStringLiteral("edLockRemark"));
    chbLockDateBegin = new QCheckBox(QStringLiteral("Начало блокировки"), this);
    chbLockDateBegin->setObjectName(QStringLiteral("chbLockDateBegin"));
    chbLockDateEnd = new QCheckBox(QStringLiteral("Окончание блокировки"), this);
    chbLockDateEnd->setObjectName(QStringLiteral("chbLockDateEnd"));
    chbLockRemark = new QCheckBox(QStringLiteral("Примечание"), this);
    chbLockRemark->setObjectName(QStringLiteral("chbLockRemark"));
    form->addRow(chbLockDateBegin, edLockDateBegin);
    form->addRow(chbLockDateEnd, edLockDateEnd);
    form->addRow(chbLockRemark, edLockRemark);
    for (QCheckBox *b : {chbLocked, chbLockDateBegin, chbLockDateEnd, chbLockRemark})
        connect(b, &QCheckBox::toggled, this, [this] { UpdateLockControls(); });
    connect(cbLockAction, &QComboBox::currentIndexChanged, this, [this] { UpdateLockControls(); });
    UpdateLockControls();
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btOK = buttons->button(QDialogButtonBox::Ok);
    btOK->setObjectName(QStringLiteral("btOK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addWidget(buttons);
    resize(460, 420);
    LoadBoxStates();
}

void LoadCheckBoxStates(QWidget *ADialog, const QList<QCheckBox *> &ABoxes)
{
    TGlobalConfig *config = GlobalConfig();
    if (!config)
        return;
    const QString section = ComponentSectionName(ADialog);
    for (QCheckBox *b : ABoxes)
        b->setChecked(config->ReadBoolean(section, b->objectName(), b->isChecked()));
}

void SaveCheckBoxStates(QWidget *ADialog, const QList<QCheckBox *> &ABoxes)
{
    TGlobalConfig *config = GlobalConfig();
    if (!config)
        return;
    const QString section = ComponentSectionName(ADialog);
    for (QCheckBox *b : ABoxes)
        config->WriteBoolean(section, b->objectName(), b->isChecked());
}

TfrmServiceOperParams::~TfrmServiceOperParams()
{
    SaveCheckBoxStates(this, StoredBoxes());
    if (FCreate && GlobalConfig())
        SaveFormLayout(objectName() + QStringLiteral("_ful"), this);
}

QList<QCheckBox *> TfrmServiceOperParams::StoredBoxes() const
{
    // "Услуга активна" is left out: a stored tick would turn its "leave as it is" into a write.
    QList<QCheckBox *> out;
    for (QCheckBox *b : {cbPlan, cbDateBegin, cbDateEnd, cbQty, cbAddQty, cbNo, chbLocked, chbLockDateBegin,
                         chbLockDateEnd, chbLockRemark})
        // A new service always gets its begin; a plan box with nothing to offer keeps its stored tick.
        if (b && !b->isHidden() && !(FCreate && b == cbDateBegin) && !(b == cbPlan && !b->isEnabled()))
            out << b;
    return out;
}

void TfrmServiceOperParams::LoadBoxStates()
{
    LoadCheckBoxStates(this, StoredBoxes());
    UpdateLockControls();
}

TfrmServiceOperParams::TfrmServiceOperParams(QWidget *AParent, TbuDBConnection *ADB)
    : TfrmServiceOperParams(AParent, ADB, {}, QString())
{
    SetupCreate();
}

void TfrmServiceOperParams::SetupCreate()
{
    FCreate = true;
    setWindowTitle(QStringLiteral("услуги: cоздание"));
    setMinimumSize(516, 468);
    // The plan comes from the type's plan kind through the summary's link.
    for (QWidget *w : {static_cast<QWidget *>(cbPlan), static_cast<QWidget *>(cbPlanGroup)})
        w->hide();
    // The begin is always written; the end only when ticked (a new service usually runs on).
    cbDateBegin->setChecked(true);
    cbDateBegin->setEnabled(false);
    cbActive->setTristate(false);
    cbActive->setChecked(true);
    // New services can only be locked anew.
    for (int i = cbLockAction->count() - 1; i >= 0; --i)
        if (cbLockAction->itemData(i).toInt() != 0)
            cbLockAction->removeItem(i);
    chbLocked->setEnabled(cbLockAction->count() > 0);
    UpdateLockControls();

    acServiceGroups = new QAction(this);
    acServiceGroups->setObjectName(QStringLiteral("acServiceGroups"));
    acServiceGroups->setEnabled(false);
    lbServiceGroups = new QPushButton(this);
    lbServiceGroups->setObjectName(QStringLiteral("lbServiceGroups"));
    lbServiceGroups->setFlat(true);
    lbServiceGroups->setStyleSheet(QStringLiteral("text-align: left; color: palette(link); text-decoration: underline"));
    cbServiceClass = new QComboBox(this);
    cbServiceClass->setObjectName(QStringLiteral("cbServiceClass"));
    cbServiceActivityType = new QComboBox(this);
    cbServiceActivityType->setObjectName(QStringLiteral("cbServiceActivityType"));
    cbServiceType = new QComboBox(this);
    cbServiceType->setObjectName(QStringLiteral("cbServiceType"));
    htPlans = new QLabel(this);
    htPlans->setObjectName(QStringLiteral("htPlans"));
    htPlans->setTextFormat(Qt::RichText);
    htPlans->setWordWrap(true);
    htPlans->setMinimumHeight(90);
    htPlans->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    htPlans->setFrameShape(QFrame::StyledPanel);
    acSelectPlan = new QAction(QStringLiteral("Выбрать план"), this);
    acSelectPlan->setObjectName(QStringLiteral("acSelectPlan"));
    acCreatePlan = new QAction(QStringLiteral("Создать план"), this);
    acCreatePlan->setObjectName(QStringLiteral("acCreatePlan"));
    acCreatePlan->setToolTip(QStringLiteral("Создать индивидуальный план"));
    FForm->insertRow(0, QStringLiteral("Клиенты/группы услуг:"), lbServiceGroups);
    FForm->insertRow(1, QStringLiteral("Класс услуги"), cbServiceClass);
    FForm->insertRow(2, QStringLiteral("Вид деятельности:"), cbServiceActivityType);
    FForm->insertRow(3, QStringLiteral("Тип услуги:"), cbServiceType);
    FForm->insertRow(4, htPlans);

    cbServiceClass->addItem(QString());
    for (const TRef &x : ServiceClasses(FDB))
        cbServiceClass->addItem(x.Name, x.Code);
    cbServiceActivityType->addItem(QString());
    for (const TRef &x : ActivityTypes(FDB))
        cbServiceActivityType->addItem(x.Name, x.Id);
    FTypes = ServiceTypes(FDB);
    FDB->Rollback();

    connect(acServiceGroups, &QAction::triggered, this, Guarded([this](auto &&...) { acServiceGroupsExecute(); }));
    connect(lbServiceGroups, &QPushButton::clicked, acServiceGroups, &QAction::trigger);
    connect(acSelectPlan, &QAction::triggered, this, Guarded([this](auto &&...) { acSelectPlanExecute(); }));
    connect(acCreatePlan, &QAction::triggered, this, Guarded([this](auto &&...) { acCreatePlanExecute(); }));
    connect(htPlans, &QLabel::linkActivated, this, Guarded([this](const QString &ATarget) {
                if (ATarget == QStringLiteral("1"))
                    acSelectPlan->trigger();
                else if (ATarget == QStringLiteral("2"))
                    acCreatePlan->trigger();
            }));
    connect(cbServiceClass, &QComboBox::currentIndexChanged, this, [this] {
        // The chosen groups and the plan belong to the class left.
        SetChosenServiceGroups({});
        acServiceGroups->setEnabled(!cbServiceClass->currentData().toString().isEmpty());
        FillCreateTypes();
    });
    connect(cbServiceActivityType, &QComboBox::currentIndexChanged, this, [this] { FillCreateTypes(); });
    connect(cbServiceType, &QComboBox::currentIndexChanged, this, [this] {
        FPlanGroupID = FSubTableId = 0;
        RefreshPlanSummary();
    });
    SetChosenServiceGroups({});
    FillCreateTypes();
    resize(560, 560);
    if (GlobalConfig())
        LoadFormLayout(objectName() + QStringLiteral("_ful"), this);
}

void TfrmServiceOperParams::SetChosenServiceGroups(const QList<qint64> &AIds)
{
    FGroups = AIds;
    if (lbServiceGroups)
        lbServiceGroups->setText(AIds.isEmpty() ? QStringLiteral("( все )") : QStringLiteral("Гр. услуг: %1").arg(AIds.size()));
}

void TfrmServiceOperParams::acServiceGroupsExecute()
{
    const QString cls = cbServiceClass->currentData().toString();
    if (cls.isEmpty())
        return;
    TfrmSelectServices d(this);
    d._Mode = smSrvGroup;
    d._ServiceClasses = cls;
    d._Options = soMultiSelect | soEmptyContractsAllowed | soEmptyServiceGroupsAllowed;
    QList<qint64> ids = FGroups;
    d._SelectedIDs = &ids;
    if (d.ShowModal() == mrOk)
        SetChosenServiceGroups(ids);
}

void TfrmServiceOperParams::FillCreateTypes()
{
    const QString cls = cbServiceClass->currentData().toString();
    const qint64 act = cbServiceActivityType->currentData().isValid() ? cbServiceActivityType->currentData().toLongLong() : 0;
    {
        const QSignalBlocker block(cbServiceType);
        cbServiceType->clear();
        for (const TRef &t : FTypes)
            if (!cls.isEmpty() && t.ServiceClass == cls && (act <= 0 || t.ActivityId == act))
                cbServiceType->addItem(t.Name, t.Id);
        cbServiceType->setCurrentIndex(-1);
    }
    FPlanGroupID = FSubTableId = 0;
    RefreshPlanSummary();
}

void TfrmServiceOperParams::SetPlan(qint64 APlanGroupId, qint64 ASubTableId)
{
    FPlanGroupID = APlanGroupId;
    FSubTableId = ASubTableId;
    RefreshPlanSummary();
}

QString TfrmServiceOperParams::PlanSummary() const
{
    return htPlans ? htPlans->text() : QString();
}

void TfrmServiceOperParams::RefreshPlanSummary()
{
    const int i = cbServiceType->currentIndex();
    const TRef *type = nullptr;
    for (const TRef &t : FTypes)
        if (i >= 0 && t.Id == cbServiceType->currentData().toLongLong())
            type = &t;
    FPlanType = ttNone;
    FSummaryError.clear();
    if (!type) {
        FSummaryError = QStringLiteral("Не найден тип услуги");
    } else {
        FPlanType = TPlanRoutines::GetPlanTypeForAccType(type->AccountingType.isEmpty() ? QChar() : type->AccountingType[0]);
        if (type->ServiceClass != cbServiceClass->currentData().toString())
            FSummaryError = QStringLiteral("Класс услуги в группе услуг и типе услуги не совпадают.");
        if (FPlanType == ttNone)
            FSummaryError = QStringLiteral("Неизвестная таблица планов");
    }
    if (!FSummaryError.isEmpty()) {
        htPlans->setText(QStringLiteral("<ul><li><font color=red><b>%1</b></font></ul>").arg(FSummaryError.toHtmlEscaped()));
        return;
    }
    QString acc;
    for (const TRef &a : AccountingTypes(FDB))
        if (a.Code == type->AccountingType)
            acc = a.Name;
    FDB->Rollback();
    QString html = QStringLiteral("<table width=100% border=0>");
    html += QStringLiteral("<tr><td width=20%><li>Класс услуги</td><td><b>%1</b></td></tr>")
                .arg(cbServiceClass->currentText().toHtmlEscaped());
    html += QStringLiteral("<tr><td><li>Тип расчета</td><td><b>%1</b></td></tr>").arg(acc.toHtmlEscaped());
    if (!type->CallTypeNames.isEmpty())
        html += QStringLiteral("<tr><td><li>Тип зоны</td><td><b>%1</b></td></tr>").arg(type->CallTypeNames.toHtmlEscaped());
    html += QStringLiteral("<tr><td colspan=2 align=right><a href=\"1\">Выбрать план</a>");
    // A charge plan of its own can be made while none is chosen.
    if (FPlanType == ttChargePlan && FPlanGroupID < 1 && IsClassAvailable("TfrmFastChargePlan"))
        html += QStringLiteral(" | <a href=\"2\">Создать план</a>");
    html += QStringLiteral("</td></tr></table>");
    if (FPlanGroupID > 0) {
        // The group and its plans, newest first (only the chosen plan when there is one).
        static const char *const planColumns[] = {"", "$tariff_plan_name;$period;$tariff_plan_curr",
                                                  "note;$date_range;qty_sum;$currency;$period_name",
                                                  "$discount_method_name;$date_range;$currency;$period_name",
                                                  "note;$date_range;qty_sum;$currency;$period_name"};
        TPlanInfo info;
        info.PlanType = TPlanType(FPlanType);
        info.PlanGroupID = FPlanGroupID;
        info.PlanID = FSubTableId;
        html += PlanGroupInfoToHtml(info, true,
                                    FPlanType >= ttTariffPlan && FPlanType <= ttMinPayPlan
                                        ? QString::fromLatin1(planColumns[FPlanType])
                                        : QString());
    }
    htPlans->setText(html);
}

void TfrmServiceOperParams::acSelectPlanExecute()
{
    if (FPlanType == ttNone)
        return;
    const QString cls = cbServiceClass->currentData().toString();
    QChar acc;
    for (const TRef &t : FTypes)
        if (cbServiceType->currentIndex() >= 0 && t.Id == cbServiceType->currentData().toLongLong() && !t.AccountingType.isEmpty())
            acc = t.AccountingType[0];
    qint64 group = FPlanGroupID, sub = FSubTableId;
    TDateTime begin = QDateTimeToDateTime(edBegin->dateTime());
    TDateTime end = cbDateEnd->isChecked() ? QDateTimeToDateTime(edEnd->dateTime()) : 0;
    if (!TPlanGroupChoice::SelectPlanGroup(this, TPlanType(FPlanType), cls.isEmpty() ? QChar() : cls[0], acc, 0, 0, QString(),
                                           0, group, begin, end, sub, 0))
        return;
    // A plan that ends is the service's end too, unless it would end before it begins.
    if (end > 0 && end >= begin) {
        cbDateEnd->setChecked(true);
        edEnd->setDateTime(DateTimeToQDateTime(end));
    }
    SetPlan(group, sub);
}

void TfrmServiceOperParams::acCreatePlanExecute()
{
    if (FPlanType != ttChargePlan)
        return;
    std::unique_ptr<QObject> made = TbvxClassRegistry::Create(QStringLiteral("TfrmFastChargePlan"), this);
    auto *dialog = qobject_cast<QDialog *>(made.get());
    if (!dialog)
        return;
    const QString cls = cbServiceClass->currentData().toString();
    QChar acc;
    for (const TRef &t : FTypes)
        if (cbServiceType->currentIndex() >= 0 && t.Id == cbServiceType->currentData().toLongLong() && !t.AccountingType.isEmpty())
            acc = t.AccountingType[0];
    // The group belongs to no service group: many get the service.
    dialog->setProperty("GroupName", QStringLiteral("Клиент 0") + (cls.isEmpty() ? QString() : u'-' + cls));
    dialog->setProperty("ServiceGroupID", qint64(0));
    dialog->setProperty("ServiceClass", QVariant::fromValue(cls.isEmpty() ? QChar() : cls[0]));
    dialog->setProperty("AccountingType", QVariant::fromValue(acc));
    dialog->setProperty("Date1", edBegin->date());
    dialog->setProperty("Date2", cbDateEnd->isChecked() ? edEnd->date() : QDate());
    QMetaObject::invokeMethod(dialog, "Prepare");
    if (OnFastChargePlan)
        OnFastChargePlan(dialog);
    if (dialog->exec() != QDialog::Accepted)
        return;
    const qint64 group = dialog->property("GroupID").toLongLong();
    if (group <= 0)
        return;
    // The summary reads the plan containers, loaded before the new group existed.
    if (TbuDatabase *db = CurrentDatabase())
        for (const char *name : {"charge_plan_groups", "charge_plans"})
            if (TbuDataContainer *c = db->FindContainer(QString::fromLatin1(name)))
                c->SQLCheckUp(true, true);
    SetPlan(group, 0);
}

bool TfrmServiceOperParams::ApplyCreate()
{
    const auto fail = [this](const QString &AText) {
        ErrorDlg(this, AText, {bvx_mbOK});
        return false;
    };
    if (cbServiceClass->currentData().toString().isEmpty())
        return fail(QStringLiteral("Укажите класс услуги"));
    if (cbServiceType->currentIndex() < 0)
        return fail(QStringLiteral("Выберите тип услуги"));
    if (FPlanGroupID <= 0)
        return fail(QStringLiteral("Выберите план"));
    if (FGroups.isEmpty())
        return fail(QStringLiteral("Выберите группу(ы) услуг"));
    TServiceChange v;
    v.Currency = TPlanRoutines::GetPlanGroupCurr(TPlanType(FPlanType), FPlanGroupID);
    if (v.Currency.isEmpty())
        return fail(QStringLiteral("Не могу определить валюту для услуги"));
    v.TableId = FPlanGroupID;
    v.SubtableId = FSubTableId;
    v.BeginDt = edBegin->dateTime();
    if (cbDateEnd->isChecked())
        v.EndDt = edEnd->dateTime();
    v.IsActive = cbActive->isChecked() ? 1 : 0;
    static const QRegularExpression number(QStringLiteral("^-?\\d+([.,]\\d+)?$"));
    for (auto [box, edit, target] : {std::tuple{cbQty, edQty, &v.Qty}, std::tuple{cbAddQty, edAddQty, &v.AddQty}}) {
        const QString t = edit->text().trimmed();
        if (!box->isChecked() || t.isEmpty())
            continue;
        if (!number.match(t).hasMatch())
            return fail(QStringLiteral("Неверное число: %1").arg(t));
        *target = QString(t).replace(u',', u'.');
    }
    if (cbNo->isChecked()) {
        bool ok = false;
        const qint64 n = edNo->text().trimmed().toLongLong(&ok);
        if (ok)
            v.ServiceNo = n;
    }
    const qint64 type = cbServiceType->currentData().toLongLong();
    const bool lock = chbLocked->isChecked() && chbLocked->isEnabled();
    QList<TCreateResult> res;
    QList<qint64> made;
    LockRefusals.clear();
    // The services, their locks and the re-billing question are one unit.
    const bool ok = InOneTransaction(this, FDB, [&] {
        res = CreateServices(FDB, FGroups, type, v);
        for (const TCreateResult &r : res)
            if (r.ServiceId > 0)
                made << r.ServiceId;
        if (made.isEmpty())
            return false;
        if (lock) {
            const QString remark = chbLockRemark->isChecked() ? edLockRemark->text() : QString();
            for (const TLockResult &l : LockServices(FDB, made, 0,
                                                     chbLockDateBegin->isChecked() ? edLockDateBegin->dateTime() : QDateTime(),
                                                     chbLockDateEnd->isChecked() ? edLockDateEnd->dateTime() : QDateTime(),
                                                     remark, chbLockRemark->isChecked()))
                if (!l.Done)
                    LockRefusals << QStringLiteral("%1: %2").arg(l.ServiceId).arg(l.Message);
        }
        return CheckClosedResources(this, TClosedResourceKinds{true, false, false});
    });
    QStringList refused;
    for (const TCreateResult &r : res)
        if (r.ServiceId <= 0)
            refused << QStringLiteral("%1: %2").arg(r.ServiceGroupId).arg(r.Message);
    if (!ok) {
        // Nothing made is no success: the dialog stays with what each group answered.
        if (made.isEmpty() && !refused.isEmpty())
            ErrorDlg(this, QStringLiteral("Создано 0 услуг.") + u'\n' + refused.join(u'\n'), {bvx_mbOK});
        LockRefusals.clear();
        return false;
    }
    FChanged = made.size();
    QString text = QStringLiteral("Создано %1 %2.").arg(FChanged).arg(QStringLiteral("услуг"));
    if (!refused.isEmpty())
        text += u'\n' + QStringLiteral("Не созданы:") + u'\n' + refused.join(u'\n');
    if (!LockRefusals.isEmpty())
        text += u'\n' + QStringLiteral("Не заблокированы:") + u'\n' + LockRefusals.join(u'\n');
    LockRefusals = refused + LockRefusals;
    InformationDlg(this, text, {bvx_mbOK});
    return true;
}

void TfrmServiceOperParams::UpdateLockControls()
{
    const bool on = chbLocked->isChecked() && chbLocked->isEnabled();
    // "удалить" takes no remark.
    const bool remark = on && cbLockAction->currentData().toInt() != 1;
    for (QWidget *w : {static_cast<QWidget *>(cbLockAction), static_cast<QWidget *>(chbLockDateBegin),
                       static_cast<QWidget *>(chbLockDateEnd)})
        w->setEnabled(on);
    chbLockRemark->setEnabled(remark);
    edLockDateBegin->setEnabled(on && chbLockDateBegin->isChecked());
    edLockDateEnd->setEnabled(on && chbLockDateEnd->isChecked());
    edLockRemark->setEnabled(remark && chbLockRemark->isChecked());
}

void TfrmServiceOperParams::done(int r)
{
    if (r == QDialog::Accepted && !Apply())
        return;
    QDialog::done(r);
}

bool TfrmServiceOperParams::Apply()
{
    if (FCreate)
        return ApplyCreate();
    TServiceChange c;
    if (cbDateBegin->isChecked()) {
        c.Fields << QStringLiteral("begin_dt");
        c.BeginDt = edBegin->dateTime();
    }
    if (cbDateEnd->isChecked()) {
        c.Fields << QStringLiteral("end_dt");
        c.EndDt = edEnd->dateTime();
    }
    if (cbActive->checkState() != Qt::PartiallyChecked) {
        c.Fields << QStringLiteral("is_active");
        c.IsActive = cbActive->isChecked() ? 1 : 0;
    }
    static const QRegularExpression number(QStringLiteral("^-?\\d+([.,]\\d+)?$"));
    for (auto [box, edit, field, target] : {std::tuple{cbQty, edQty, "qty", &c.Qty}, std::tuple{cbAddQty, edAddQty, "add_qty", &c.AddQty}}) {
        if (!box->isChecked())
            continue;
        const QString t = edit->text().trimmed();
        if (!t.isEmpty() && !number.match(t).hasMatch()) {
            ErrorDlg(this, QStringLiteral("Неверное число: %1").arg(t), {bvx_mbOK});
            return false;
        }
        c.Fields << QString::fromLatin1(field);
        *target = QString(t).replace(u',', u'.');
    }
    if (cbNo->isChecked()) {
        c.Fields << QStringLiteral("service_no");
        bool ok = false;
        const qint64 n = edNo->text().trimmed().toLongLong(&ok);
        c.ServiceNo = ok ? QVariant(n) : QVariant();
    }
    if (cbPlan->isChecked() && cbPlan->isEnabled()) {
        const int i = cbPlanGroup->currentIndex();
        if (i < 0) {
            ErrorDlg(this, QStringLiteral("Выберите план"), {bvx_mbOK});
            return false;
        }
        c.Fields << QStringLiteral("plan");
        c.TableId = FPlans[i].Id;
        c.Currency = FPlans[i].Currency;
    }
    const bool lock = chbLocked->isChecked() && chbLocked->isEnabled();
    if (c.Fields.isEmpty() && !lock)
        return true;
    // The change, the locks and the one re-billing question are one unit: a cancelled question
    // rolls it all back.
    bool asked = false;
    LockRefusals.clear();
    const bool ok = InOneTransaction(this, FDB, [&] {
        FChanged = c.Fields.isEmpty() ? 0 : ChangeServices(FDB, FIds, c);
        if (lock) {
            const QString remark = chbLockRemark->isEnabled() && chbLockRemark->isChecked() ? edLockRemark->text() : QString();
            for (const TLockResult &l :
                 LockServices(FDB, FIds, cbLockAction->currentData().toInt(),
                              chbLockDateBegin->isChecked() ? edLockDateBegin->dateTime() : QDateTime(),
                              chbLockDateEnd->isChecked() ? edLockDateEnd->dateTime() : QDateTime(), remark,
                              chbLockRemark->isEnabled() && chbLockRemark->isChecked()))
                if (!l.Done)
                    LockRefusals << QStringLiteral("%1: %2").arg(l.ServiceId).arg(l.Message);
        }
        asked = true;
        return FChanged == 0 || CheckClosedResources(this, TClosedResourceKinds{true, false, false});
    });
    if (!ok) {
        FChanged = 0;
        if (asked)
            QDialog::done(QDialog::Rejected);
        return false;
    }
    return true;
}

// ---- Archive ------------------------------------------------------------------------------------

TfrDeleteTreeDialog::TfrDeleteTreeDialog(QWidget *AParent, TbuDBConnection *ADB) : QDialog(AParent), FDB(ADB)
{
    setObjectName(QStringLiteral("frDeleteTreeDialog"));
    resize(492, 371);
    auto *v = new QVBoxLayout(this);
    vstData = new QTreeWidget(this);
    vstData->setObjectName(QStringLiteral("vstData"));
    vstData->setHeaderHidden(true);
    vstData->setContextMenuPolicy(Qt::CustomContextMenu);
    v->addWidget(vstData);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("Комментарий"), this));
    ERemark = new QLineEdit(this);
    ERemark->setObjectName(QStringLiteral("ERemark"));
    bottom->addWidget(ERemark, 1);
    btOK = new QPushButton(QStringLiteral("Архивировать"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    bottom->addWidget(btOK);
    bottom->addWidget(btCancel);
    v->addLayout(bottom);
    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto act = [&](QAction *&A, const char *AName, const QString &ACaption) {
        A = new QAction(ACaption, this);
        A->setObjectName(QString::fromLatin1(AName));
    };
    act(NDelete, "NDelete", QStringLiteral("Архивировать"));
    act(NDeleteAll, "NDeleteAll", QStringLiteral("Архивировать всю ветку"));
    act(NNotDelete, "NNotDelete", QStringLiteral("Не архивировать"));
    act(NNotDeleteAll, "NNotDeleteAll", QStringLiteral("Не архивировать всю ветку"));
    act(NBreakLink, "NBreakLink", QStringLiteral("Разорвать связь с родителем"));
    act(NBreakLinkAll, "NBreakLinkAll", QStringLiteral("Разорвать связь с родителем и не архивировать всю ветку"));
    connect(NDelete, &QAction::triggered, this, [this] { SetNodeState(FSelected, TArcState::Archive, true, true); });
    connect(NDeleteAll, &QAction::triggered, this, [this] { SetNodeState(FSelected, TArcState::Archive, true, true); });
    connect(NNotDelete, &QAction::triggered, this, [this] { SetNodeState(FSelected, TArcState::Keep, false, true); });
    connect(NNotDeleteAll, &QAction::triggered, this, [this] { SetNodeState(FSelected, TArcState::Keep, true, true); });
    connect(NBreakLink, &QAction::triggered, this, [this] { SetNodeState(FSelected, TArcState::Unlink, false, true); });
    connect(NBreakLinkAll, &QAction::triggered, this, [this] {
        SetNodeState(FSelected, TArcState::Keep, true, false);
        SetNodeState(FSelected, TArcState::Unlink, false, false);
    });
    connect(vstData, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        QTreeWidgetItem *it = vstData->itemAt(p);
        if (!it)
            return;
        PopupFor(it);
        QMenu m(this);
        m.addActions({NDelete, NDeleteAll, NNotDelete, NNotDeleteAll, NBreakLink, NBreakLinkAll});
        m.exec(vstData->viewport()->mapToGlobal(p));
    });
}

void TfrDeleteTreeDialog::Init(const QString &ATable, const QStringList &AKeys, const QString &ACaption,
                               const QString &ARemark)
{
    FTable = ATable;
    FKeys = AKeys;
    ERemark->setText(ARemark);
    setWindowTitle(QStringLiteral("Архивирование ") + ACaption);
    QList<TArcNode> nodes;
    try {
        nodes = DependencyTree(FDB, ATable, AKeys);
        FDB->Rollback();
    } catch (...) {
        FDB->Rollback();
        throw;
    }
    QHash<qint64, QList<qint64>> children;
    QList<qint64> roots;
    for (const TArcNode &n : nodes) {
        if (!FNodes.contains(n.NodeId))
            FNodes.insert(n.NodeId, n);
        if (n.ParentNodeId == 0)
            roots << n.NodeId;
        else
            children[n.ParentNodeId] << n.NodeId;
        FStates.insert(n.NodeId, TArcState::Archive);
    }
    // A row stands at every place it is reached from; the walk below the places of a row stops
    // at a row already on the path.
    std::function<void(QTreeWidgetItem *, qint64, QSet<qint64>)> add = [&](QTreeWidgetItem *AParent, qint64 AId,
                                                                          QSet<qint64> APath) {
        const TArcNode &n = FNodes[AId];
        QString text = n.TableName + QStringLiteral("  ") + n.KeyText;
        if (!n.Name.isEmpty())
            text += QStringLiteral("  \"%1\"").arg(n.Name);
        auto *it = AParent ? new QTreeWidgetItem(AParent, {text}) : new QTreeWidgetItem(vstData, {text});
        it->setData(0, Qt::UserRole, AId);
        FItems[AId] << it;
        Paint(it);
        APath.insert(AId);
        for (qint64 c : children.value(AId))
            if (!APath.contains(c))
                add(it, c, APath);
    };
    for (qint64 r : roots)
        add(nullptr, r, {});
    vstData->expandAll();
}

TArcState TfrDeleteTreeDialog::State(QTreeWidgetItem *AItem) const
{
    return FStates.value(AItem->data(0, Qt::UserRole).toLongLong(), TArcState::Archive);
}

void TfrDeleteTreeDialog::Paint(QTreeWidgetItem *AItem)
{
    const TArcState s = State(AItem);
    AItem->setBackground(0, s == TArcState::Archive ? QBrush(kArchiveColor)
                            : s == TArcState::Unlink ? palette().toolTipBase()
                                                     : QBrush());
}

void TfrDeleteTreeDialog::SetNodeState(QTreeWidgetItem *AItem, TArcState AState, bool ABranch, bool AUpwards)
{
    if (!AItem)
        return;
    const qint64 id = AItem->data(0, Qt::UserRole).toLongLong();
    // Only a row below another can be cut loose.
    if (AState == TArcState::Unlink && (!AItem->parent() || !FNodes[id].CanUnlink))
        return;
    FStates[id] = AState;
    for (QTreeWidgetItem *place : FItems.value(id))
        Paint(place);
    if (ABranch && AState != TArcState::Unlink)
        for (int i = 0; i < AItem->childCount(); ++i) {
            QTreeWidgetItem *c = AItem->child(i);
            if (State(c) != TArcState::Unlink || AState == TArcState::Keep)
                SetNodeState(c, AState, ABranch, false);
        }
    // A kept row keeps its parent, unless the parent is itself cut loose.
    if (AUpwards && AState == TArcState::Keep)
        for (QTreeWidgetItem *place : FItems.value(id)) {
            QTreeWidgetItem *p = place->parent();
            if (p && State(p) == TArcState::Archive)
                SetNodeState(p, TArcState::Keep, false, true);
        }
}

void TfrDeleteTreeDialog::PopupFor(QTreeWidgetItem *AItem)
{
    FSelected = AItem;
    const TArcState s = State(AItem);
    const bool top = AItem->parent() == nullptr;
    const bool can = FNodes[AItem->data(0, Qt::UserRole).toLongLong()].CanUnlink;
    NDelete->setEnabled(s != TArcState::Archive);
    NNotDelete->setEnabled(s != TArcState::Keep);
    NBreakLink->setEnabled(s != TArcState::Unlink && !top && can);
    NBreakLinkAll->setEnabled(!top && can);
}

void TfrDeleteTreeDialog::done(int r)
{
    if (r == QDialog::Accepted && !Run())
        r = QDialog::Rejected;
    QDialog::done(r);
}

bool TfrDeleteTreeDialog::Run()
{
    QList<TArcChoice> choices;
    for (auto it = FStates.cbegin(); it != FStates.cend(); ++it)
        if (it.value() != TArcState::Archive)
            choices << TArcChoice{FNodes[it.key()].TableName, FNodes[it.key()].Key, it.value()};
    BeginWait();
    const bool ok = InOneTransaction(this, FDB, [&] {
        FOperationId = Archive(FDB, FTable, FKeys, choices, ERemark->text());
        return true;
    });
    EndWait();
    if (ok)
        InformationDlg(this, QStringLiteral("Архивация завершена"), {bvx_mbOK});
    return ok;
}

bool ArchiveRecords(QWidget *AOwner, const QString &ATable, const QStringList &AKeys, const QString &ACaption,
                    const QString &ARemark)
{
    TbuDBConnection *db = CurrentDBConnection();
    TfrDeleteTreeDialog d(AOwner, db);
    d.Init(ATable, AKeys, ACaption, ARemark);
    return d.exec() == QDialog::Accepted;
}

bool ArchiveRecords(QWidget *AOwner, TbuDataContainer *AContainer, const QList<TbuRecord> &ARecords, const QString &ARemark)
{
    if (!AContainer || ARecords.isEmpty())
        throw EbvxException(QStringLiteral("Не выбраны записи для архивации"));
    QList<TbuField *> keys;
    QStringList columns;
    for (int i = 0; i < AContainer->Fields()->Count(); ++i) {
        TbuField *f = AContainer->Fields()->At(i);
        if (f->FieldKind() == fkData && f->HasOption(ffuPrimaryKey) && !f->RefName().isEmpty()) {
            keys << f;
            columns << f->RefName();
        }
    }
    if (keys.isEmpty())
        throw EbvxException(QStringLiteral("У таблицы %1 нет первичного ключа").arg(AContainer->RefName()));
    QStringList rowKeys;
    for (TbuRecord r : ARecords) {
        QVariantList values;
        for (TbuField *f : keys)
            values << (f->IsNull(r) ? QVariant() : f->GetAsVariant(r));
        rowKeys << groupops::KeyOfValues(columns, values);
    }
    // A caption names the rows and the row: "Клиенты|Клиент".
    return ArchiveRecords(AOwner, AContainer->RefName(), rowKeys, AContainer->Caption().section(u'|', 0, 0), ARemark);
}

bool ArchiveRecord(QWidget *AOwner, TbuDataContainer *AContainer, TbuRecord ARecord, const QString &ARemark)
{
    return ArchiveRecords(AOwner, AContainer, QList<TbuRecord>{ARecord}, ARemark);
}

// ---- Archive operations and restore ------------------------------------------------------------

TfrmSelectArcOperation::TfrmSelectArcOperation(QWidget *AParent, TbuDBConnection *ADB, const QString &AType)
    : QDialog(AParent), FDB(ADB)
{
    setObjectName(QStringLiteral("frmSelectArcOperation"));
    setWindowTitle(QStringLiteral("Выберите операцию для восстановления"));
    resize(492, 371);
    auto *v = new QVBoxLayout(this);
    vstData = MakeGrid(this, QStringLiteral("vstData"),
                       {QStringLiteral("Дата операции"), QStringLiteral("Имя пользователя"), QStringLiteral("Примечание"),
                        QStringLiteral("Записей")});
    v->addWidget(vstData);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    btShow = new QPushButton(QStringLiteral("OK"), this);
    btShow->setObjectName(QStringLiteral("btShow"));
    btShow->setDefault(true);
    btClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btClose->setObjectName(QStringLiteral("btClose"));
    bottom->addWidget(btShow);
    bottom->addWidget(btClose);
    v->addLayout(bottom);
    connect(btShow, &QPushButton::clicked, this, Guarded([this](auto &&...) { btShowClick(); }));
    connect(vstData, &QTreeWidget::itemDoubleClicked, this, Guarded([this](auto &&...) { btShowClick(); }));
    connect(btClose, &QPushButton::clicked, this, &QDialog::reject);

    FOps = ArcOperations(ADB, AType);
    ADB->Rollback();
    for (const TArcOperation &o : FOps) {
        auto *it = new QTreeWidgetItem(vstData, {o.Dt.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")), o.UserName, o.Remark,
                                                 QString::number(o.Actions)});
        it->setData(0, Qt::UserRole, o.Id);
    }
    for (int c = 0; c < vstData->columnCount(); ++c)
        vstData->resizeColumnToContents(c);
    if (vstData->topLevelItemCount())
        vstData->setCurrentItem(vstData->topLevelItem(0));
}

void TfrmSelectArcOperation::btShowClick()
{
    QTreeWidgetItem *it = vstData->currentItem();
    if (!it)
        return;
    const qint64 id = it->data(0, Qt::UserRole).toLongLong();
    for (const TArcOperation &o : FOps) {
        if (o.Id != id)
            continue;
        TfrRestoreDialog d(this, FDB);
        d.Init(o);
        if (d.exec() == QDialog::Accepted) {
            Res = true;
            // Only a whole restore takes the operation off the list.
            const QList<TArcOperation> left = ArcOperations(FDB, o.Type);
            FDB->Rollback();
            bool still = false;
            for (const TArcOperation &l : left)
                still = still || l.Id == id;
            if (still)
                it->setText(3, QStringLiteral("…"));
            else
                delete it;
        }
        return;
    }
}

bool SelectArchiveOperation(QWidget *AOwner, const QString &AOperationType)
{
    TfrmSelectArcOperation w(AOwner, CurrentDBConnection(), AOperationType);
    w.exec();
    return w.Res;
}

TfrRestoreDialog::TfrRestoreDialog(QWidget *AParent, TbuDBConnection *ADB) : QDialog(AParent), FDB(ADB)
{
    setObjectName(QStringLiteral("frRestoreDialog"));
    resize(492, 371);
    auto *v = new QVBoxLayout(this);
    vstData = new QTreeWidget(this);
    vstData->setObjectName(QStringLiteral("vstData"));
    vstData->setHeaderHidden(true);
    vstData->setRootIsDecorated(false);
    v->addWidget(vstData);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    btOK = new QPushButton(QStringLiteral("Восстановить"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    bottom->addWidget(btOK);
    bottom->addWidget(btCancel);
    v->addLayout(bottom);
    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrRestoreDialog::Init(const TArcOperation &AOperation)
{
    FOperationId = AOperation.Id;
    setWindowTitle(QStringLiteral("Восстановление операции \"%1\"   от \"%2\"")
                       .arg(AOperation.Remark, AOperation.Dt.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"))));
    FPreview = RestorePreview(FDB, FOperationId);
    for (const TRestoreResult &r : FPreview) {
        const QString mark = r.State == u"restored" ? (r.ActionType == u"D" ? QStringLiteral("I ") : QStringLiteral("U "))
                                                    : QStringLiteral("N ");
        QString text = mark + r.TableName + QStringLiteral("  ") + r.KeyText;
        if (!r.Message.isEmpty())
            text += QStringLiteral("   ") + r.Message;
        auto *it = new QTreeWidgetItem(vstData, {text});
        if (r.State != u"restored") {
            it->setBackground(0, QBrush(kArchiveColor));
            it->setToolTip(0, r.Message);
        }
    }
}

void TfrRestoreDialog::done(int r)
{
    if (r == QDialog::Accepted && !Run())
        return;
    QDialog::done(r);
}

bool TfrRestoreDialog::Run()
{
    int bad = 0;
    for (const TRestoreResult &r : FPreview)
        bad += r.State != u"restored" ? 1 : 0;
    if (bad > 0
        && ConfirmationDlg(this,
                          QStringLiteral("Существует %1 запись(ей) с нарушенными связями. Проигнорировать (не создавать) "
                                         "нарушенные связи и продолжить восстановление тем не менее?")
                              .arg(bad),
                          {bvx_mbYes, bvx_mbNo})
               != mrYes)
        return false;
    QList<TRestoreResult> res;
    BeginWait();
    const bool ok = InOneTransaction(this, FDB, [&] {
        res = Restore(FDB, FOperationId, false);
        return true;
    });
    EndWait();
    if (!ok)
        return false;
    int left = 0;
    for (const TRestoreResult &r : res)
        left += r.State != u"restored" ? 1 : 0;
    InformationDlg(this,
                   left == 0 ? QStringLiteral("Восстановление прошло успешно")
                             : QStringLiteral("Восстановлено записей: %1. Не восстановлены и остались в архиве: %2.")
                                   .arg(res.size() - left)
                                   .arg(left),
                   {bvx_mbOK});
    return true;
}

void RegisterGroupOpsClasses()
{
    TbvxClassRegistry::Register<TframeServiceGroupOperations>(QStringLiteral("TframeServiceGroupOperations"));
    RegisterSrvGrGroupOpsClasses();
    RegisterWireGroupOpsClasses();
    RegisterContractGroupOpsClasses();
}
