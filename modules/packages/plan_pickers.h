#pragma once
// The picker of a plan of any kind: one tab per kind (tariff, charge, minimum payment,
// discount), each with the plans of its kind; the kind, group and plan chosen come back in the
// caller's record. A tab without a chosen group keeps the picker open with its message.

#include "tariffs/data/plan_routines.h"

#include <QDialog>

class QLabel;
class QTabWidget;
class QTreeWidget;
class TframeChargePlans;
class TframeDiscountPlans;
class TframeMinPaymentPlans;

class TfrmSelectAnyPlan : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSelectAnyPlan(QWidget *AOwner, const TPlanInfo &APlanInfo);
    ~TfrmSelectAnyPlan() override;

    const TPlanInfo &PlanInfo() const { return FPlanInfo; }
    QTabWidget *Pages = nullptr;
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
    void FillTariffPlans();
};

// Opens the picker on APlanInfo; true (and APlanInfo the choice) on OK, else it is unchanged.
// AOnDialog gets the picker before it shows (tests drive it).
bool SelectAnyPlan(QWidget *AOwner, TPlanInfo &APlanInfo, const std::function<void(QDialog *)> &AOnDialog = {});
