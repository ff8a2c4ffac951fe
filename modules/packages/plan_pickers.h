#pragma once
// The picker of a plan of any kind: one tab per kind (tariff, charge, minimum payment,
// discount), each with the plans of its kind; the kind, group and plan chosen come back in the
// caller's record. A tab without a chosen group keeps the picker open with its message.

#include "tariffs/data/plan_routines.h"
#include "ui/framer_dialog.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QTabWidget;
class QTreeWidget;
class TframeChargePlans;
class TframeDiscountPlans;
class TframeMinPaymentPlans;
class TframeTariffPlans;

class TfrmSelectAnyPlan : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSelectAnyPlan(QWidget *AOwner, const TPlanInfo &APlanInfo);
    ~TfrmSelectAnyPlan() override;

    const TPlanInfo &PlanInfo() const { return FPlanInfo; }
    QTabWidget *Pages = nullptr;
    // The tariff tab: the tariff plans frame offering its groups only; a class handed over is
    // fixed, a zone scheme handed over preset. The frame's class and scheme combos and its
    // groups tree.
    TframeTariffPlans *frameTariffPlans = nullptr;
    QComboBox *cbServiceClass = nullptr, *cbZoneGroup = nullptr;
    QTreeWidget *tvTariffPlans = nullptr;
    TframeChargePlans *frameChargePlans = nullptr;
    TframeMinPaymentPlans *frameMinPaymentPlans = nullptr;
    TframeDiscountPlans *frameDiscountPlans = nullptr;
    QLabel *ErrorLabel() const { return FError; }
    void accept() override;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    TPlanInfo FPlanInfo;
    QLabel *FError = nullptr;
    bool FShown = false;
};

// Opens the picker on APlanInfo; true (and APlanInfo the choice) on OK, else it is unchanged.
// AOnDialog gets the picker before it shows (tests drive it).
bool SelectAnyPlan(QWidget *AOwner, TPlanInfo &APlanInfo, const std::function<void(QDialog *)> &AOnDialog = {});

// The single-kind pickers: each embeds the plans frame of its kind; the public fields are set
// before showing and hold the choice after OK. OK without a chosen group keeps the picker open.
class TfrmSelectDiscountPlan : public TfrmTNTDialog
{
    Q_OBJECT
public:
    explicit TfrmSelectDiscountPlan(QWidget *AOwner = nullptr);
    ~TfrmSelectDiscountPlan() override;

    TframeDiscountPlans *frameDiscountPlans = nullptr;
    qint64 _DiscountGroupID = 0;
    QString _Currency;
    qint64 _PlanCategoryId = 0;

protected:
    void showEvent(QShowEvent *Event) override;
    void btOKClick() override;

private:
    bool FOpened = false;
};

class TfrmSelectMinPaymentPlan : public TfrmTNTDialog
{
    Q_OBJECT
public:
    explicit TfrmSelectMinPaymentPlan(QWidget *AOwner = nullptr);
    ~TfrmSelectMinPaymentPlan() override;

    TframeMinPaymentPlans *frameMinPaymentPlans = nullptr;
    qint64 _MinPayGroupID = 0;
    qint64 _MinPayPlanID = 0;
    QString _Currency;
    qint64 _PlanCategoryId = 0;

protected:
    void showEvent(QShowEvent *Event) override;
    void btOKClick() override;

private:
    bool FOpened = false;
};

// The plan group (and plan) of a service chosen in the picker of the plan kind: discount and
// minimum-payment plans here, the tariff and charge kinds through TPlanGroupChoice. The group
// confirmed last is remembered per kind there; the date check of the choice asks in boxes owned
// by Owner. False when the picker was not confirmed or the date check was declined.
class TPlanKindChoice
{
public:
    TPlanKindChoice() = delete;
    static bool SelectPlanGroup(QObject *Owner, TPlanType PlanType, QChar ServiceClass, QChar AccountingType,
                                qint64 ZoneGroupID, qint64 PlanCategoryId, const QString &Currency,
                                qint64 ServiceGroupID, qint64 &PlanGroupID, TDateTime &BeginDt, TDateTime &EndDt,
                                qint64 &SubTableID, qint32 Is_Auto_Charge_Plan);
    static bool SelectPlanGroup(TPlanType PlanType, QChar ServiceClass, QChar AccountingType, qint64 ZoneGroupID,
                                qint64 PlanCategoryId, const QString &Currency, qint64 ServiceGroupID,
                                qint64 &PlanGroupID);
};
