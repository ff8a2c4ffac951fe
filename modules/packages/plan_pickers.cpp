// The picker of a plan of any kind (see the header).
#include "packages/plan_pickers.h"

#include "packages/charge_plans.h"
#include "packages/data/discount_minpay_routines.h"
#include "packages/discount_minpay_plans.h"

#include "base/message_sink.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "session/session.h"
#include "ui/form_layout.h"
#include "tariffs/data/plan_group_routines.h"
#include "tariffs/plan_group_card.h"
#include "tariffs/plan_group_dialog.h"
#include "tariffs/tariff_tables_frames.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

enum TTab { tabTariff, tabCharge, tabMinPay, tabDiscount };

} // namespace

TfrmSelectAnyPlan::TfrmSelectAnyPlan(QWidget *AOwner, const TPlanInfo &APlanInfo) : QDialog(AOwner), FPlanInfo(APlanInfo)
{
    setObjectName(QStringLiteral("frmSelectAnyPlan"));
    setWindowTitle(QStringLiteral("Выбор произвольного плана"));
    auto *v = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("pcPlans"));
    frameTariffPlans = new TframeTariffPlans(Pages);
    cbServiceClass = frameTariffPlans->ServiceClassCombo();
    cbZoneGroup = frameTariffPlans->ZoneGroupCombo();
    tvTariffPlans = frameTariffPlans->GroupsFrame()->Tree();
    frameChargePlans = new TframeChargePlans(Pages);
    frameMinPaymentPlans = new TframeMinPaymentPlans(Pages);
    frameDiscountPlans = new TframeDiscountPlans(Pages);
    Pages->addTab(frameTariffPlans, QStringLiteral("Тарифные планы"));
    Pages->addTab(frameChargePlans, QStringLiteral("Планы платежей"));
    Pages->addTab(frameMinPaymentPlans, QStringLiteral("Планы минимальных платежей"));
    Pages->addTab(frameDiscountPlans, QStringLiteral("Планы скидок"));
    v->addWidget(Pages, 1);
    FError = new QLabel(this);
    FError->setObjectName(QStringLiteral("lbError"));
    FError->setStyleSheet(QStringLiteral("color: #b00000"));
    FError->hide();
    v->addWidget(FError);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Выбрать"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmSelectAnyPlan::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);
    resize(960, 560);

    // The settings of the current choice go to the frames before they load.
    const QChar sc = FPlanInfo.ServiceClass;
    if (!sc.isNull()) {
        frameTariffPlans->ServiceClass = sc;
        frameChargePlans->_ServiceClass = sc;
    }
    frameTariffPlans->SetOnlyPlanGroupsForChoice();
    frameTariffPlans->ZoneGroupID = FPlanInfo.ZoneGroupID;
    frameTariffPlans->SelectMode = smGroup;
    switch (FPlanInfo.PlanType) {
    case ttTariffPlan:
        frameTariffPlans->TariffGroupID = FPlanInfo.PlanGroupID;
        frameTariffPlans->TariffPlanID = FPlanInfo.PlanID;
        Pages->setCurrentIndex(tabTariff);
        break;
    case ttChargePlan:
        frameChargePlans->_ChargeGroupID = FPlanInfo.PlanGroupID;
        frameChargePlans->_SubTableID = FPlanInfo.PlanID;
        Pages->setCurrentIndex(tabCharge);
        break;
    case ttDiscountPlan:
        frameDiscountPlans->_GroupID = FPlanInfo.PlanGroupID;
        Pages->setCurrentIndex(tabDiscount);
        break;
    case ttMinPayPlan:
        frameMinPaymentPlans->_GroupID = FPlanInfo.PlanGroupID;
        frameMinPaymentPlans->_MinPayPlanID = FPlanInfo.PlanID;
        Pages->setCurrentIndex(tabMinPay);
        break;
    default:
        Pages->setCurrentIndex(tabTariff);
        break;
    }
}

TfrmSelectAnyPlan::~TfrmSelectAnyPlan()
{
    if (FShown)
        frameTariffPlans->Done();
}

void TfrmSelectAnyPlan::showEvent(QShowEvent *Event)
{
    if (!Event->spontaneous() && !FShown) {
        FShown = true;
        for (TswDataFrame *f : {static_cast<TswDataFrame *>(frameTariffPlans), static_cast<TswDataFrame *>(frameChargePlans),
                                static_cast<TswDataFrame *>(frameMinPaymentPlans),
                                static_cast<TswDataFrame *>(frameDiscountPlans)}) {
            try {
                f->Init();
                f->Open();
            } catch (const std::exception &E) {
                FError->setText(QString::fromUtf8(E.what()));
                FError->show();
            }
        }
        // Double click on a group or plan chooses it (the frame's own edit is not for a picker).
        disconnect(tvTariffPlans, &QTreeWidget::itemDoubleClicked, nullptr, nullptr);
        connect(tvTariffPlans, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });
        cbZoneGroup->setFocus();
    }
    QDialog::showEvent(Event);
}

void TfrmSelectAnyPlan::accept()
{
    TPlanInfo info = FPlanInfo;
    QString missing;
    switch (Pages->currentIndex()) {
    case tabTariff: {
        info.PlanType = ttTariffPlan;
        info.AccountingType = frameTariffPlans->GetAccountingType();
        if (const QChar cls = frameTariffPlans->GetServiceClass(); !cls.isNull())
            info.ServiceClass = cls;
        info.PlanGroupID = frameTariffPlans->GetTariffGroupID();
        info.PlanID = frameTariffPlans->GetTariffPlanID();
        missing = QStringLiteral("Выберите Группу тарифных планов или План внутри группы");
        break;
    }
    case tabCharge:
        info.PlanType = ttChargePlan;
        info.AccountingType = frameChargePlans->GetAccountingType();
        info.ServiceClass = frameChargePlans->GetServiceClass();
        info.PlanGroupID = frameChargePlans->GetChargeGroupID();
        info.PlanID = frameChargePlans->GetChargeID();
        missing = QStringLiteral("Выберите Группу планов или План внутри группы");
        break;
    case tabMinPay:
        info.PlanType = ttMinPayPlan;
        info.AccountingType = u'A';
        info.ServiceClass = QChar();
        info.PlanGroupID = frameMinPaymentPlans->GetMinPayGroupID();
        info.PlanID = frameMinPaymentPlans->GetMinPayPlanID();
        missing = QStringLiteral("Выберите Группу планов");
        break;
    default:
        info.PlanType = ttDiscountPlan;
        info.AccountingType = u'D';
        info.ServiceClass = QChar();
        info.PlanGroupID = frameDiscountPlans->GetDiscountGroupID();
        info.PlanID = 0;
        missing = QStringLiteral("Выберите Группу планов");
        break;
    }
    if (info.PlanGroupID <= 0) {
        FError->setText(missing);
        FError->show();
        return;
    }
    FPlanInfo = info;
    QDialog::accept();
}

bool SelectAnyPlan(QWidget *AOwner, TPlanInfo &APlanInfo, const std::function<void(QDialog *)> &AOnDialog)
{
    TfrmSelectAnyPlan f(AOwner, APlanInfo);
    if (AOnDialog)
        AOnDialog(&f);
    if (f.exec() != QDialog::Accepted)
        return false;
    APlanInfo = f.PlanInfo();
    return true;
}

// ---------------------------------------------------------------- single-kind pickers

namespace {

// Puts AFrame into the picker's client area.
void Embed(TfrmTNTDialog *ADialog, QWidget *AFrame)
{
    // The client area has its layout already (a second one is refused and left to nobody).
    ADialog->ClientArea()->layout()->addWidget(AFrame);
    ADialog->resize(720, 480);
}

// Init and first load of a frame; a failure is told in a box and leaves the frame empty.
void OpenFrame(QWidget *AOwner, TswDataFrame *AFrame)
{
    try {
        AFrame->Init();
        AFrame->Open();
    } catch (const std::exception &E) {
        MsgBox(AOwner, QString::fromUtf8(E.what()), QString(), MB_OK | MB_ICONERROR);
    }
}

TbuDataContainer *LoadedContainer(const QString &Name)
{
    TbuDataContainer *c = CurrentDatabase()->GetContainer(Name);
    c->SQLCheckUp(true, false);
    return c;
}

} // namespace

TfrmSelectDiscountPlan::TfrmSelectDiscountPlan(QWidget *AOwner) : TfrmTNTDialog(AOwner)
{
    setObjectName(QStringLiteral("frmSelectDiscountPlan"));
    setWindowTitle(QStringLiteral("Выбор плана скидок"));
    frameDiscountPlans = new TframeDiscountPlans(ClientArea());
    Embed(this, frameDiscountPlans);
    connect(frameDiscountPlans->Tree(), &QTreeWidget::itemDoubleClicked, this, [this] { btOKClick(); });
    // The discount picker keeps its place and size (the minimum-payment one does not).
    SetSizeable(true);
    LoadFormLayout(objectName(), this);
}

TfrmSelectDiscountPlan::~TfrmSelectDiscountPlan()
{
    SaveFormLayout(objectName(), this);
}

void TfrmSelectDiscountPlan::showEvent(QShowEvent *Event)
{
    if (!FOpened) {
        FOpened = true;
        frameDiscountPlans->_DiscountGroupID = _DiscountGroupID;
        frameDiscountPlans->_Currency = _Currency;
        frameDiscountPlans->_PlanCategoryID = _PlanCategoryId;
        OpenFrame(this, frameDiscountPlans);
    }
    TfrmTNTDialog::showEvent(Event);
}

void TfrmSelectDiscountPlan::btOKClick()
{
    const qint64 group = frameDiscountPlans->GetDiscountGroupID();
    if (group == 0)
        return;
    _DiscountGroupID = group;
    TfrmTNTDialog::btOKClick();
}

TfrmSelectMinPaymentPlan::TfrmSelectMinPaymentPlan(QWidget *AOwner) : TfrmTNTDialog(AOwner)
{
    setObjectName(QStringLiteral("frmSelectMinPaymentPlan"));
    setWindowTitle(QStringLiteral("Выбор плана минимального платежа"));
    frameMinPaymentPlans = new TframeMinPaymentPlans(ClientArea());
    Embed(this, frameMinPaymentPlans);
    connect(frameMinPaymentPlans->Tree(), &QTreeWidget::itemDoubleClicked, this, [this] { btOKClick(); });
}

TfrmSelectMinPaymentPlan::~TfrmSelectMinPaymentPlan() = default;

void TfrmSelectMinPaymentPlan::showEvent(QShowEvent *Event)
{
    if (!FOpened) {
        FOpened = true;
        frameMinPaymentPlans->_MinPayGroupID = _MinPayGroupID;
        frameMinPaymentPlans->_MinPayPlanID = _MinPayPlanID;
        frameMinPaymentPlans->_Currency = _Currency;
        frameMinPaymentPlans->_PlanCategoryID = _PlanCategoryId;
        OpenFrame(this, frameMinPaymentPlans);
    }
    TfrmTNTDialog::showEvent(Event);
}

void TfrmSelectMinPaymentPlan::btOKClick()
{
    const qint64 group = frameMinPaymentPlans->GetMinPayGroupID();
    if (group == 0)
        return;
    _MinPayGroupID = group;
    _MinPayPlanID = frameMinPaymentPlans->GetMinPayPlanID();
    TfrmTNTDialog::btOKClick();
}

// ---------------------------------------------------------------- the choice of a service's plan

bool TPlanKindChoice::SelectPlanGroup(QObject *Owner, TPlanType PlanType, QChar ServiceClass, QChar AccountingType,
                                      qint64 ZoneGroupID, qint64 PlanCategoryId, const QString &Currency,
                                      qint64 ServiceGroupID, qint64 &PlanGroupID, TDateTime &BeginDt, TDateTime &EndDt,
                                      qint64 &SubTableID, qint32 Is_Auto_Charge_Plan)
{
    if (PlanType != ttDiscountPlan && PlanType != ttMinPayPlan) {
        // The choice comes back even when its date check is declined, as there.
        return TPlanGroupChoice::SelectPlanGroup(Owner, PlanType, ServiceClass, AccountingType, ZoneGroupID,
                                                 PlanCategoryId, Currency, ServiceGroupID, PlanGroupID, BeginDt, EndDt,
                                                 SubTableID, Is_Auto_Charge_Plan);
    }
    if (BeginDt == 0)
        BeginDt = QDateTimeToDateTime(QDateTime(QDate::currentDate(), QTime()));
    const qint64 preset = PlanGroupID > 0 ? PlanGroupID : TPlanGroupChoice::RememberedPlanGroup(PlanType);
    if (PlanType == ttDiscountPlan) {
        TfrmSelectDiscountPlan f;
        f._DiscountGroupID = preset;
        f._Currency = Currency;
        f._PlanCategoryId = PlanCategoryId;
        if (f.ShowModal() != mrOk)
            return false;
        PlanGroupID = f._DiscountGroupID;
        TPlanGroupChoice::Remember(PlanType, PlanGroupID);
        return TPlanGroupChoice::CheckCorrectDateRange(Owner, LoadedContainer(QStringLiteral("discount_plans")),
                                                       QStringLiteral("discount_plan_group_id"), PlanGroupID,
                                                       BeginDt, EndDt, QStringLiteral("группы планов скидок"));
    }
    TfrmSelectMinPaymentPlan f;
    f._MinPayGroupID = preset;
    f._MinPayPlanID = SubTableID;
    f._Currency = Currency;
    f._PlanCategoryId = PlanCategoryId;
    if (f.ShowModal() != mrOk)
        return false;
    PlanGroupID = f._MinPayGroupID;
    SubTableID = f._MinPayPlanID;
    TPlanGroupChoice::Remember(PlanType, PlanGroupID);
    return TPlanGroupChoice::CheckCorrectDateRange(Owner, LoadedContainer(QStringLiteral("minpaymt_plans")),
                                                   QStringLiteral("minpaymt_plan_group_id"), PlanGroupID, BeginDt,
                                                   EndDt, QStringLiteral("группы планов минимальных платежей"));
}

bool TPlanKindChoice::SelectPlanGroup(TPlanType PlanType, QChar ServiceClass, QChar AccountingType, qint64 ZoneGroupID,
                                      qint64 PlanCategoryId, const QString &Currency, qint64 ServiceGroupID,
                                      qint64 &PlanGroupID)
{
    if (PlanType != ttDiscountPlan && PlanType != ttMinPayPlan) {
        return TPlanGroupChoice::SelectPlanGroup(PlanType, ServiceClass, AccountingType, ZoneGroupID, PlanCategoryId,
                                                 Currency, ServiceGroupID, PlanGroupID);
    }
    const qint64 preset = PlanGroupID > 0 ? PlanGroupID : TPlanGroupChoice::RememberedPlanGroup(PlanType);
    qint64 chosen = 0;
    if (PlanType == ttDiscountPlan) {
        TfrmSelectDiscountPlan f;
        f._DiscountGroupID = preset;
        f._Currency = Currency;
        f._PlanCategoryId = PlanCategoryId;
        if (f.ShowModal() != mrOk)
            return false;
        chosen = f._DiscountGroupID;
    } else {
        TfrmSelectMinPaymentPlan f;
        f._MinPayGroupID = preset;
        f._Currency = Currency;
        f._PlanCategoryId = PlanCategoryId;
        if (f.ShowModal() != mrOk)
            return false;
        chosen = f._MinPayGroupID;
    }
    PlanGroupID = chosen;
    TPlanGroupChoice::Remember(PlanType, PlanGroupID);
    return true;
}
