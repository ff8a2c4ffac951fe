// The services dialog of the group operations: the change of the ticked fields and the bulk creation.
#include "groupops/group_operations.h"
#include "groupops/srv_group_operations.h"
#include "groupops/wire_group_operations.h"
#include "groupops/contract_group_operations.h"
#include "groupops/group_operations_p.h"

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
using namespace groupops_p;

// ---- Services dialog, edit mode ---------------------------------------------------------------

TfrmServiceOperParams::TfrmServiceOperParams(QWidget *AParent, TbuDBConnection *ADB, const QList<qint64> &AServiceIds,
                                             const QString &AServiceClass)
    : QDialog(AParent), FDB(ADB), FIds(AServiceIds)
{
    // Both modes pass through this constructor. The create mode hands it an empty id list, which
    // gives the neutral title and skips the plan lookup below.
    Q_UNUSED(AServiceClass); // the plans follow the services' own classes
    setObjectName(QStringLiteral("frmServiceOperParams"));
    setWindowTitle(AServiceIds.isEmpty() ? QStringLiteral("Услуги: обработка")
                                         : QStringLiteral("Услуги: редактирование выделенных услуг (%1 шт.)").arg(AServiceIds.size()));
    auto *form = new QFormLayout;
    FForm = form;
    // Builds one "tick to change" row. The edit stays disabled until its box is ticked, because
    // Apply() writes just the ticked fields. The box is assigned through a reference to the
    // member, so the member is valid as soon as row() returns.
    auto row = [&](QCheckBox *&ABox, const char *AName, const QString &ACaption, QWidget *AEdit) {
        ABox = new QCheckBox(ACaption, this);
        ABox->setObjectName(QString::fromLatin1(AName));
        if (AEdit) {
            AEdit->setEnabled(false);
            connect(ABox, &QCheckBox::toggled, AEdit, &QWidget::setEnabled);
        }
        form->addRow(ABox, AEdit ? AEdit : new QWidget(this));
    };
    // The service dates start at today's midnight. The lock dates further down start at the
    // current moment instead.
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
    // An empty kind leaves the list empty without asking for groups. The combo box is filled from
    // FPlans in the same order, and Apply() reads FPlans by the combo's index, so neither may be
    // sorted or filtered on its own.
    FPlans = kind.isEmpty() ? QList<TRef>() : PlanGroups(ADB, AServiceIds);
    // The lookups above only read, so the transaction they ran in is ended here and none stays
    // open while the user fills in the dialog.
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
        // A disabled box also tells StoredBoxes() to skip it, so this forced untick is not saved
        // over the user's stored choice. Apply() tests isEnabled() for the same reason.
        cbPlan->setEnabled(false);
        cbPlan->setToolTip(kind.isEmpty() ? QStringLiteral("У выбранных услуг планы разных видов: выберите услуги одного типа расчета")
                                          : QStringLiteral("Нет групп планов для выбранных услуг"));
    }
    row(cbDateBegin, "cbDateBegin", QStringLiteral("Начало"), edBegin);
    row(cbDateEnd, "cbDateEnd", QStringLiteral("Окончание"), edEnd);
    row(cbQty, "cbQty", QStringLiteral("Множитель"), edQty);
    row(cbAddQty, "cbAddQty", QStringLiteral("Доп.стоимость услуги"), edAddQty);
    row(cbNo, "cbNo", QStringLiteral("Порядок использования"), edNo);
    cbActive = new QCheckBox(QStringLiteral("Услуга активна"), this);
    cbActive->setObjectName(QStringLiteral("cbActive"));
    // The third state means "leave as it is": Apply() adds is_active only when the box is fully
    // ticked or fully cleared.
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
        // Code becomes the item's data in cbLockAction and is passed on to LockServices().
        // UpdateLockControls() relies on 1 being the deletion and SetupCreate() on 0 being the
        // creation, so the numbers must change together with those places.
        QString Caption;
        int Code;
        TAllowVerb Verb;
    } actions[] = {{QStringLiteral("создать"), 0, avNew}, {QStringLiteral("удалить"), 1, avDelete},
                   {QStringLiteral("снять"), 2, avEdit}};
    for (const auto &a : actions)
        if (TbvxPermissions::Allow(QStringLiteral("locked_services"), a.Verb, QString(), true))
            cbLockAction->addItem(a.Caption, a.Code);
    // With no right to any of the three actions the list stays empty and the lock box cannot be
    // used. A stored tick may still be loaded into the disabled box, so the code that reads it
    // checks isEnabled() as well as isChecked().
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
    // Each of these boxes affects which lock controls are usable, so they share one handler that
    // works out the whole state again instead of switching single widgets.
    for (QCheckBox *b : {chbLocked, chbLockDateBegin, chbLockDateEnd, chbLockRemark})
        connect(b, &QCheckBox::toggled, this, [this] { UpdateLockControls(); });
    connect(cbLockAction, &QComboBox::currentIndexChanged, this, [this] { UpdateLockControls(); });
    // Nothing has been toggled yet, so the first state has to be set by hand.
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
    // Has to come last: the stored ticks are applied to boxes that must already exist, and their
    // toggled signals must already be connected for the edits to become enabled.
    LoadBoxStates();
}

// The key is the box's object name within the dialog's section, so renaming a box loses its stored
// tick. The box's current state is the default, which means a box with no stored value stays as
// the constructor left it. Without a configuration nothing is loaded.
void LoadCheckBoxStates(QWidget *ADialog, const QList<QCheckBox *> &ABoxes)
{
    TGlobalConfig *config = GlobalConfig();
    if (!config)
        return;
    const QString section = ComponentSectionName(ADialog);
    for (QCheckBox *b : ABoxes)
        b->setChecked(config->ReadBoolean(section, b->objectName(), b->isChecked()));
}

// The counterpart of LoadCheckBoxStates(). Both must use the same section and object names, and
// both do nothing when there is no configuration.
void SaveCheckBoxStates(QWidget *ADialog, const QList<QCheckBox *> &ABoxes)
{
    TGlobalConfig *config = GlobalConfig();
    if (!config)
        return;
    const QString section = ComponentSectionName(ADialog);
    for (QCheckBox *b : ABoxes)
        config->WriteBoolean(section, b->objectName(), b->isChecked());
}

// Saving happens here because the child boxes are still alive: Qt deletes them later, in the base
// class destructor. The ticks are therefore stored however the dialog was closed, including by
// cancel.
TfrmServiceOperParams::~TfrmServiceOperParams()
{
    SaveCheckBoxStates(this, StoredBoxes());
    // Only the create mode keeps a form layout. Its name, the object name plus "_ful", must match
    // the one SetupCreate() loads.
    if (FCreate && GlobalConfig())
        SaveFormLayout(objectName() + QStringLiteral("_ful"), this);
}

// Decides which boxes are remembered between runs, for loading and saving alike. It tests
// isHidden() and not isVisible(), since the children of a closed dialog are no longer visible
// although nobody hid them, and the destructor would then save nothing.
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

// The lock controls are settled once more at the end, because a box whose stored tick equals its
// current state sends no toggled signal.
void TfrmServiceOperParams::LoadBoxStates()
{
    LoadCheckBoxStates(this, StoredBoxes());
    UpdateLockControls();
}

// Runs the edit mode constructor first with no services, then reshapes the result. During that
// first part FCreate is not yet set by SetupCreate(), so the stored tick of the begin date may be
// loaded; SetupCreate() then overrides it.
TfrmServiceOperParams::TfrmServiceOperParams(QWidget *AParent, TbuDBConnection *ADB)
    : TfrmServiceOperParams(AParent, ADB, {}, QString())
{
    SetupCreate();
}

// Turns the finished edit form into the creation form: hides and fixes the boxes that make no
// sense for a new service, adds the class, activity, type and plan rows on top, and connects them.
// The plan boxes are hidden and not deleted, because StoredBoxes() and the base form still refer
// to them.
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
    // Only the box is locked. Its edit follows the toggled signal and not the enabled state, so
    // the begin date itself can still be changed.
    cbDateBegin->setEnabled(false);
    // A new service has no earlier state to keep, so the third state goes away and the service is
    // active unless the user clears the tick.
    cbActive->setTristate(false);
    cbActive->setChecked(true);
    // New services can only be locked anew.
    for (int i = cbLockAction->count() - 1; i >= 0; --i)
        if (cbLockAction->itemData(i).toInt() != 0)
            cbLockAction->removeItem(i);
    // A user who may only delete or lift locks had entries in the list until the loop above, so
    // the box has to be judged again on what is left. For example, rights to codes 1 and 2 alone
    // leave no entry and disable it.
    chbLocked->setEnabled(cbLockAction->count() > 0);
    UpdateLockControls();

    acServiceGroups = new QAction(this);
    acServiceGroups->setObjectName(QStringLiteral("acServiceGroups"));
    // Choosing groups needs a class to filter by, so the action stays disabled until the class
    // handler below sees a class that is not blank.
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
    // The rows are inserted by index above those the shared constructor added. Each index counts
    // the rows inserted before it, so the order of these calls matters.
    FForm->insertRow(0, QStringLiteral("Клиенты/группы услуг:"), lbServiceGroups);
    FForm->insertRow(1, QStringLiteral("Класс услуги"), cbServiceClass);
    FForm->insertRow(2, QStringLiteral("Вид деятельности:"), cbServiceActivityType);
    FForm->insertRow(3, QStringLiteral("Тип услуги:"), cbServiceType);
    FForm->insertRow(4, htPlans);

    // The blank first entry carries no data. Its currentData() reads as an empty string, which the
    // rest of the dialog takes as "no class chosen".
    cbServiceClass->addItem(QString());
    for (const TRef &x : ServiceClasses(FDB))
        cbServiceClass->addItem(x.Name, x.Code);
    // The blank entry here means "any activity": FillCreateTypes() turns its missing data into 0
    // and then does not filter by activity.
    cbServiceActivityType->addItem(QString());
    for (const TRef &x : ActivityTypes(FDB))
        cbServiceActivityType->addItem(x.Name, x.Id);
    // The types are loaded once and filtered in memory by FillCreateTypes(). RefreshPlanSummary()
    // and both plan actions also look the chosen type up in this list by its id.
    FTypes = ServiceTypes(FDB);
    FDB->Rollback();

    connect(acServiceGroups, &QAction::triggered, this, Guarded([this](auto &&...) { acServiceGroupsExecute(); }));
    // The click goes through the action, so while the action is disabled the button does nothing,
    // even though it is not greyed itself.
    connect(lbServiceGroups, &QPushButton::clicked, acServiceGroups, &QAction::trigger);
    connect(acSelectPlan, &QAction::triggered, this, Guarded([this](auto &&...) { acSelectPlanExecute(); }));
    connect(acCreatePlan, &QAction::triggered, this, Guarded([this](auto &&...) { acCreatePlanExecute(); }));
    // The targets "1" and "2" are the href values that RefreshPlanSummary() writes into the
    // summary, so the two places must agree.
    connect(htPlans, &QLabel::linkActivated, this, Guarded([this](const QString &ATarget) {
                if (ATarget == QStringLiteral("1"))
                    acSelectPlan->trigger();
                else if (ATarget == QStringLiteral("2"))
                    acCreatePlan->trigger();
            }));
    // The handlers are connected only after the combo boxes are filled. Adding the first item to
    // an empty combo box already changes its index and would run them on a half-built form.
    connect(cbServiceClass, &QComboBox::currentIndexChanged, this, [this] {
        // The chosen groups and the plan belong to the class left.
        SetChosenServiceGroups({});
        acServiceGroups->setEnabled(!cbServiceClass->currentData().toString().isEmpty());
        FillCreateTypes();
    });
    connect(cbServiceActivityType, &QComboBox::currentIndexChanged, this, [this] { FillCreateTypes(); });
    // A plan fits the accounting type of the service type it was chosen for, so another type drops
    // the plan and the summary starts afresh.
    connect(cbServiceType, &QComboBox::currentIndexChanged, this, [this] {
        FPlanGroupID = FSubTableId = 0;
        RefreshPlanSummary();
    });
    // These two calls give the form its starting state, since the filling above ran before any
    // handler was connected.
    SetChosenServiceGroups({});
    FillCreateTypes();
    resize(560, 560);
    // Comes after resize(), so that a stored layout is applied over the default size and not the
    // other way round.
    if (GlobalConfig())
        LoadFormLayout(objectName() + QStringLiteral("_ful"), this);
}

// Keeps the chosen groups and the link's text in step; FGroups should be changed through this
// method only. The button exists in the create mode alone, hence the check.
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
    // The selection dialog works on a local copy through the pointer, so cancelling it leaves
    // FGroups as it was. The copy must outlive ShowModal().
    QList<qint64> ids = FGroups;
    d._SelectedIDs = &ids;
    if (d.ShowModal() == mrOk)
        SetChosenServiceGroups(ids);
}

// Offers the types of the chosen class, narrowed by activity when one is chosen. With no class the
// list is empty. For example, class X with activity 0 lists all types of X, and with activity 5
// only those whose ActivityId is 5.
void TfrmServiceOperParams::FillCreateTypes()
{
    const QString cls = cbServiceClass->currentData().toString();
    const qint64 act = cbServiceActivityType->currentData().isValid() ? cbServiceActivityType->currentData().toLongLong() : 0;
    {
        // Clearing and refilling would fire the type handler for each change of index and rebuild
        // the summary, with its database read, every time. The blocker holds that back, and the
        // handler's work is done once after the block.
        const QSignalBlocker block(cbServiceType);
        cbServiceType->clear();
        for (const TRef &t : FTypes)
            if (!cls.isEmpty() && t.ServiceClass == cls && (act <= 0 || t.ActivityId == act))
                cbServiceType->addItem(t.Name, t.Id);
        // Adding the first item selects it by itself. The index is put back to -1 so that the type
        // is the user's own choice; ApplyCreate() refuses to go on without one.
        cbServiceType->setCurrentIndex(-1);
    }
    FPlanGroupID = FSubTableId = 0;
    RefreshPlanSummary();
}

// A sub-table id of 0 means the whole plan group and no single plan in it. Both ids are set before
// the refresh, since the summary reads both.
void TfrmServiceOperParams::SetPlan(qint64 APlanGroupId, qint64 ASubTableId)
{
    FPlanGroupID = APlanGroupId;
    FSubTableId = ASubTableId;
    RefreshPlanSummary();
}

// Returns the summary as the HTML text set on the label, or an empty string in the edit mode,
// which has no such label.
QString TfrmServiceOperParams::PlanSummary() const
{
    return htPlans ? htPlans->text() : QString();
}

// Besides drawing the summary this sets FPlanType, which both plan actions and ApplyCreate()
// depend on. It must therefore run after each change of class, type or plan. When an error is
// found the text shows that error without the links, so no plan can be picked from there.
void TfrmServiceOperParams::RefreshPlanSummary()
{
    const int i = cbServiceType->currentIndex();
    const TRef *type = nullptr;
    // The pointer refers into FTypes, so the list must not be changed while it is in use. The
    // index check matters because, with nothing selected, the missing data would read as id 0.
    for (const TRef &t : FTypes)
        if (i >= 0 && t.Id == cbServiceType->currentData().toLongLong())
            type = &t;
    FPlanType = ttNone;
    FSummaryError.clear();
    if (!type) {
        FSummaryError = QStringLiteral("Не найден тип услуги");
    } else {
        // Only the first character of the accounting type decides the plan kind. An empty one is
        // passed as a null character, since indexing into an empty string is not allowed.
        FPlanType = TPlanRoutines::GetPlanTypeForAccType(type->AccountingType.isEmpty() ? QChar() : type->AccountingType[0]);
        if (type->ServiceClass != cbServiceClass->currentData().toString())
            FSummaryError = QStringLiteral("Класс услуги в группе услуг и типе услуги не совпадают.");
        // Checked last, so an unknown plan kind replaces the message about differing classes when
        // both apply. Just one message is shown.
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
    // Ends the transaction of the read above, as no write has been made at this point.
    FDB->Rollback();
    QString html = QStringLiteral("<table width=100% border=0>");
    html += QStringLiteral("<tr><td width=20%><li>Класс услуги</td><td><b>%1</b></td></tr>")
                .arg(cbServiceClass->currentText().toHtmlEscaped());
    html += QStringLiteral("<tr><td><li>Тип расчета</td><td><b>%1</b></td></tr>").arg(acc.toHtmlEscaped());
    // From here on names that come from the data are escaped before they go into the rich text, so
    // a "<" or "&" in a name is shown as it is and does not break the table.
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
        // The column list is picked by the numeric plan type, so the order of planColumns has to
        // follow the order of that enumeration. The range check keeps other values from reading
        // past the array; they get an empty list.
        html += PlanGroupInfoToHtml(info, true,
                                    FPlanType >= ttTariffPlan && FPlanType <= ttMinPayPlan
                                        ? QString::fromLatin1(planColumns[FPlanType])
                                        : QString());
    }
    htPlans->setText(html);
}

// The choice is made on copies of the group and plan ids, and the members change only through
// SetPlan() after the dialog was confirmed.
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
    // An end of 0 stands for "no end date", which is what the test after the selection relies on
    // too.
    TDateTime end = cbDateEnd->isChecked() ? QDateTimeToDateTime(edEnd->dateTime()) : 0;
    if (!TPlanGroupChoice::SelectPlanGroup(this, TPlanType(FPlanType), cls.isEmpty() ? QChar() : cls[0], acc, 0, 0, QString(),
                                           0, group, begin, end, sub, 0))
        return;
    // A plan that ends is the service's end too, unless it would end before it begins.
    if (end > 0 && end >= begin) {
        // Ticking the box is what makes ApplyCreate() write the end, and through its toggled
        // signal it also enables the edit. With begin 1 May, an end of 1 June is taken over, while
        // 1 March or no end leaves both controls untouched.
        cbDateEnd->setChecked(true);
        edEnd->setDateTime(DateTimeToQDateTime(end));
    }
    SetPlan(group, sub);
}

// Creates a charge plan in a dialog that is known by its class name only. Everything passes
// through Qt properties and an invoked method, so the compiler checks none of these names: a
// misspelt one fails at run time.
void TfrmServiceOperParams::acCreatePlanExecute()
{
    if (FPlanType != ttChargePlan)
        return;
    // The pointer owns the dialog and deletes it on every way out of this method, although it also
    // has this window as parent. If the class is not registered or is no dialog, the method ends
    // without a message.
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
    // The properties have to be set before Prepare is invoked below. For a class code of X the
    // group name set above is "Клиент 0-X"; with no class it is just "Клиент 0".
    dialog->setProperty("ServiceGroupID", qint64(0));
    dialog->setProperty("ServiceClass", QVariant::fromValue(cls.isEmpty() ? QChar() : cls[0]));
    dialog->setProperty("AccountingType", QVariant::fromValue(acc));
    dialog->setProperty("Date1", edBegin->date());
    // An invalid date stands for an open end when the end box is not ticked.
    dialog->setProperty("Date2", cbDateEnd->isChecked() ? edEnd->date() : QDate());
    QMetaObject::invokeMethod(dialog, "Prepare");
    // An optional hook: when it is set, it gets the prepared dialog before that is shown.
    if (OnFastChargePlan)
        OnFastChargePlan(dialog);
    if (dialog->exec() != QDialog::Accepted)
        return;
    // A property the dialog does not have reads as 0, so this check covers that case together with
    // a dialog that made no group.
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

// Checks the input, then creates one service for each chosen group. A false result keeps the
// dialog open with what was entered. Unlike the edit mode it does not fill Fields, because every
// value here belongs to a new service.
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
    // The currency is taken from the plan group and not asked for. Without it no service is
    // created, so this check has to come before the transaction.
    v.Currency = TPlanRoutines::GetPlanGroupCurr(TPlanType(FPlanType), FPlanGroupID);
    if (v.Currency.isEmpty())
        return fail(QStringLiteral("Не могу определить валюту для услуги"));
    v.TableId = FPlanGroupID;
    v.SubtableId = FSubTableId;
    v.BeginDt = edBegin->dateTime();
    // Without the tick the end stays at its default in the change record and the service has no
    // end date from here.
    if (cbDateEnd->isChecked())
        v.EndDt = edEnd->dateTime();
    v.IsActive = cbActive->isChecked() ? 1 : 0;
    static const QRegularExpression number(QStringLiteral("^-?\\d+([.,]\\d+)?$"));
    for (auto [box, edit, target] : {std::tuple{cbQty, edQty, &v.Qty}, std::tuple{cbAddQty, edAddQty, &v.AddQty}}) {
        // A ticked but empty number is skipped here, whereas Apply() passes it on as an empty
        // value. "1,5" is stored as "1.5" and "-2" is accepted; "1.", ".5" and "1e3" are refused.
        const QString t = edit->text().trimmed();
        if (!box->isChecked() || t.isEmpty())
            continue;
        if (!number.match(t).hasMatch())
            return fail(QStringLiteral("Неверное число: %1").arg(t));
        *target = QString(t).replace(u',', u'.');
    }
    if (cbNo->isChecked()) {
        bool ok = false;
        // Text that is no whole number leaves the order number unset and does not stop the
        // creation.
        const qint64 n = edNo->text().trimmed().toLongLong(&ok);
        if (ok)
            v.ServiceNo = n;
    }
    const qint64 type = cbServiceType->currentData().toLongLong();
    const bool lock = chbLocked->isChecked() && chbLocked->isEnabled();
    // The results live outside the work function because the messages after the transaction need
    // them, including when it was rolled back.
    QList<TCreateResult> res;
    QList<qint64> made;
    LockRefusals.clear();
    // The services, their locks and the re-billing question are one unit.
    const bool ok = InOneTransaction(this, FDB, [&] {
        // One group's refusal does not undo the others: the run goes on as long as at least one
        // service was made. With three groups and one refusal, two services are kept and the third
        // group is named in the final message.
        res = CreateServices(FDB, FGroups, type, v);
        for (const TCreateResult &r : res)
            if (r.ServiceId > 0)
                made << r.ServiceId;
        // Returning false makes InOneTransaction() roll back and skips the locks and the question,
        // which would have no service to work on.
        if (made.isEmpty())
            return false;
        if (lock) {
            // The action passed to LockServices() is the fixed 0, as SetupCreate() leaves no other
            // in the list. A refused lock is only noted down; the service itself is still created.
            const QString remark = chbLockRemark->isChecked() ? edLockRemark->text() : QString();
            for (const TLockResult &l : LockServices(FDB, made, 0,
                                                     chbLockDateBegin->isChecked() ? edLockDateBegin->dateTime() : QDateTime(),
                                                     chbLockDateEnd->isChecked() ? edLockDateEnd->dateTime() : QDateTime(),
                                                     remark, chbLockRemark->isChecked()))
                if (!l.Done)
                    LockRefusals << QStringLiteral("%1: %2").arg(l.ServiceId).arg(l.Message);
        }
        // The answer decides the whole unit: false rolls back the new services together with their
        // locks.
        return CheckClosedResources(this, TClosedResourceKinds{true, false, false});
    });
    QStringList refused;
    for (const TCreateResult &r : res)
        if (r.ServiceId <= 0)
            refused << QStringLiteral("%1: %2").arg(r.ServiceGroupId).arg(r.Message);
    // There are three ways to get here. When all groups refused, their answers are shown below.
    // When the question was declined, services had been made and no further message appears. When
    // an exception came before any result, the list is empty and the error has already been told.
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
    // The message above lists the two kinds under separate headings, so they are joined only now.
    // After a success the list holds the groups without a service first and the services without a
    // lock after them.
    LockRefusals = refused + LockRefusals;
    InformationDlg(this, text, {bvx_mbOK});
    return true;
}

// Works out the state of the lock controls from scratch, so it may be called at any time and in
// any order. A control is usable only if the lock box is ticked and enabled; each edit needs its
// own box ticked as well.
void TfrmServiceOperParams::UpdateLockControls()
{
    const bool on = chbLocked->isChecked() && chbLocked->isEnabled();
    // "удалить" takes no remark.
    const bool remark = on && cbLockAction->currentData().toInt() != 1;
    for (QWidget *w : {static_cast<QWidget *>(cbLockAction), static_cast<QWidget *>(chbLockDateBegin),
                       static_cast<QWidget *>(chbLockDateEnd)})
        w->setEnabled(on);
    // For the deletion the remark box is disabled but keeps its tick, so the tick is back in force
    // when another action is chosen. Apply() must therefore ask for isEnabled() too.
    chbLockRemark->setEnabled(remark);
    edLockDateBegin->setEnabled(on && chbLockDateBegin->isChecked());
    edLockDateEnd->setEnabled(on && chbLockDateEnd->isChecked());
    edLockRemark->setEnabled(remark && chbLockRemark->isChecked());
}

// Accepting runs the work first, and a failure returns without closing, so the user can correct
// the input. Cancelling goes straight to the base class.
void TfrmServiceOperParams::done(int r)
{
    if (r == QDialog::Accepted && !Apply())
        return;
    QDialog::done(r);
}

// Collects the ticked fields and applies them to all services of the dialog in one transaction. A
// field name goes into Fields together with its value: the name says that the field is to be
// written, even when the value is empty.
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
        // An empty text passes this check on purpose of the condition's first part, and the field
        // is still listed below with an empty value. Other text must be a plain number, and its
        // decimal comma becomes a point.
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
        // Text that is no whole number, including an empty one, gives a null value, and the field
        // is listed all the same.
        c.ServiceNo = ok ? QVariant(n) : QVariant();
    }
    // The plan and its currency are taken from the same FPlans entry, so the two always fit each
    // other. An index of -1 occurs when the list is empty, as it is without services.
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
    // With nothing ticked there is nothing to do, and this counts as success: the dialog closes
    // without opening a transaction.
    if (c.Fields.isEmpty() && !lock)
        return true;
    // The change, the locks and the one re-billing question are one unit: a cancelled question
    // rolls it all back.
    bool asked = false;
    LockRefusals.clear();
    const bool ok = InOneTransaction(this, FDB, [&] {
        // When only a lock was asked for, no service is changed and the count stays 0.
        FChanged = c.Fields.isEmpty() ? 0 : ChangeServices(FDB, FIds, c);
        if (lock) {
            // The remark counts only while its box is enabled, because a tick left over from
            // another action may still be set during a deletion.
            const QString remark = chbLockRemark->isEnabled() && chbLockRemark->isChecked() ? edLockRemark->text() : QString();
            for (const TLockResult &l :
                 LockServices(FDB, FIds, cbLockAction->currentData().toInt(),
                              chbLockDateBegin->isChecked() ? edLockDateBegin->dateTime() : QDateTime(),
                              chbLockDateEnd->isChecked() ? edLockDateEnd->dateTime() : QDateTime(), remark,
                              chbLockRemark->isEnabled() && chbLockRemark->isChecked()))
                if (!l.Done)
                    LockRefusals << QStringLiteral("%1: %2").arg(l.ServiceId).arg(l.Message);
        }
        // Set before the question is asked, so that a refusal and an exception during the question
        // are treated alike. A failure in the change or the locks leaves it false.
        asked = true;
        // With no changed service, for example in a run that only sets locks, the question is
        // skipped and the work is committed.
        return FChanged == 0 || CheckClosedResources(this, TClosedResourceKinds{true, false, false});
    });
    if (!ok) {
        // The rollback has undone the changes, so the count must not report them.
        FChanged = 0;
        // Once the question was reached, a failure closes the dialog as rejected; before that it
        // stays open for another try. The base class is called directly, so this class's own
        // done() does not run a second time, and the false result then makes the outer done()
        // return without accepting.
        if (asked)
            QDialog::done(QDialog::Rejected);
        return false;
    }
    return true;
}
