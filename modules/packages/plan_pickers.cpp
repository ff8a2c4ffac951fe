// The picker of a plan of any kind (see the header).
#include "packages/plan_pickers.h"

#include "packages/charge_plans.h"
#include "packages/data/discount_minpay_routines.h"
#include "packages/discount_minpay_plans.h"

#include "session/session.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>

namespace {

constexpr int kGroupRole = Qt::UserRole + 1;
constexpr int kPlanRole = Qt::UserRole + 2;
enum TTab { tabTariff, tabCharge, tabMinPay, tabDiscount };

} // namespace

TfrmSelectAnyPlan::TfrmSelectAnyPlan(QWidget *AOwner, const TPlanInfo &APlanInfo) : QDialog(AOwner), FPlanInfo(APlanInfo)
{
    setObjectName(QStringLiteral("frmSelectAnyPlan"));
    setWindowTitle(QStringLiteral("Выбор произвольного плана"));
    auto *v = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("pcPlans"));
    tvTariffPlans = new QTreeWidget(Pages);
    tvTariffPlans->setObjectName(QStringLiteral("tvTariffPlans"));
    tvTariffPlans->setHeaderLabels({QStringLiteral("Название"), QStringLiteral("Валюта")});
    tvTariffPlans->setColumnWidth(0, 360);
    frameChargePlans = new TframeChargePlans(Pages);
    frameMinPaymentPlans = new TframeMinPaymentPlans(Pages);
    frameDiscountPlans = new TframeDiscountPlans(Pages);
    Pages->addTab(tvTariffPlans, QStringLiteral("Тарифные планы"));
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
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmSelectAnyPlan::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);
    connect(tvTariffPlans, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });
    resize(960, 560);

    // The settings of the current choice go to the frames before they load.
    const QChar sc = FPlanInfo.ServiceClass;
    if (!sc.isNull())
        frameChargePlans->_ServiceClass = sc;
    switch (FPlanInfo.PlanType) {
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

TfrmSelectAnyPlan::~TfrmSelectAnyPlan() = default;

void TfrmSelectAnyPlan::showEvent(QShowEvent *Event)
{
    if (!Event->spontaneous() && !FShown) {
        FShown = true;
        FillTariffPlans();
        for (TswDataFrame *f : {static_cast<TswDataFrame *>(frameChargePlans), static_cast<TswDataFrame *>(frameMinPaymentPlans),
                                static_cast<TswDataFrame *>(frameDiscountPlans)}) {
            try {
                f->Init();
                f->Open();
            } catch (const std::exception &E) {
                FError->setText(QString::fromUtf8(E.what()));
                FError->show();
            }
        }
        tvTariffPlans->setFocus();
    }
    QDialog::showEvent(Event);
}

void TfrmSelectAnyPlan::FillTariffPlans()
{
    tvTariffPlans->clear();
    TbuDBConnection *db = CurrentDBConnection();
    if (!db)
        return;
    QTreeWidgetItem *group = nullptr;
    try {
        for (const TTariffGroupPlan &r :
             TDiscountMinPayRoutines::TariffGroups(db, FPlanInfo.ServiceClass, FPlanInfo.ZoneGroupID)) {
            QTreeWidgetItem *i = r.PlanId == 0 ? new QTreeWidgetItem(tvTariffPlans, {r.Name, r.Currency})
                                               : new QTreeWidgetItem(group, {r.Name, r.Currency});
            if (r.PlanId == 0)
                group = i;
            i->setData(0, kGroupRole, r.GroupId);
            i->setData(0, kPlanRole, r.PlanId);
            if (FPlanInfo.PlanType == ttTariffPlan && r.GroupId == FPlanInfo.PlanGroupID
                && r.PlanId == (FPlanInfo.PlanID > 0 ? FPlanInfo.PlanID : 0))
                tvTariffPlans->setCurrentItem(i);
        }
    } catch (const std::exception &E) {
        FError->setText(QString::fromUtf8(E.what()));
        FError->show();
    }
    tvTariffPlans->expandAll();
}

void TfrmSelectAnyPlan::accept()
{
    TPlanInfo info = FPlanInfo;
    QString missing;
    switch (Pages->currentIndex()) {
    case tabTariff: {
        QTreeWidgetItem *i = tvTariffPlans->currentItem();
        info.PlanType = ttTariffPlan;
        info.AccountingType = u'T';
        info.PlanGroupID = i ? i->data(0, kGroupRole).toLongLong() : 0;
        info.PlanID = i ? i->data(0, kPlanRole).toLongLong() : 0;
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
