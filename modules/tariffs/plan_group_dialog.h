#pragma once
// The plan-group selection dialogs of the tariff and charge (periodic payment) plans. Each
// shows the groups of its kind, filtered by what the caller hands over, with their plans below them, and on OK returns the chosen group (and plan where
// the kind has one) in its public fields; TPlanGroupChoice opens the dialog of a kind for a
// service.

#include "tariffs/data/plan_routines.h"
#include "ui/framer_dialog.h"

#include <functional>

#include <QString>

class QTreeWidget;
class QTreeWidgetItem;
class TbuDataContainer;

enum TSelectMode { smNone, smGroup, smPlan };

// The common part: the tree, its filling and the focused group and plan.
class TfrmSelectPlanBase : public TfrmTNTDialog
{
    Q_OBJECT
public:
    explicit TfrmSelectPlanBase(QWidget *AOwner = nullptr);

    QTreeWidget *tvPlans = nullptr;

    // The group and plan of the focused row: a plan row gives its group and itself, a group row
    // the group and 0; false when no row is focused.
    bool FocusedChoice(qint64 &AGroupID, qint64 &APlanID) const;
    // Focuses the row of the plan inside the group, or of the group, or of the plan alone.
    void FocusChoice(qint64 AGroupID, qint64 APlanID);

protected:
    void showEvent(QShowEvent *Event) override;
    virtual void FillTree() = 0;
    virtual void Preselect() = 0;

    QTreeWidgetItem *AddGroup(qint64 AGroupID, const QString &AName, const QString &AInfo);
    QTreeWidgetItem *AddPlan(QTreeWidgetItem *AGroup, qint64 APlanID, const QString &AName, const QString &AInfo);
    // The loaded container of the data module.
    static TbuDataContainer *Container(const char *AName);
    // Empty filter values accept every row, and so do rows without a value.
    static bool Accepts(const QString &AFilter, const QString &AValue);
    // The groups of AGroups that pass the currency, the plan category and AAccept, each with its
    // plans of APlans under it; a plan row's text comes from APlanText.
    void FillGroupsWithPlans(const char *AGroups, const char *APlans, const QString &AGroupKey, const QString &APlanKey,
                             const QString &ACurrency, qint64 APlanCategoryId,
                             const std::function<bool(TbuDataContainer *, TbuRecord)> &AAccept,
                             const std::function<QString(TbuDataContainer *, TbuRecord)> &APlanText);

private:
    bool FFilled = false;
};

class TfrmSelectTariffPlan : public TfrmSelectPlanBase
{
    Q_OBJECT
public:
    explicit TfrmSelectTariffPlan(QWidget *AOwner = nullptr);

    QChar _ServiceClass;
    qint64 _TariffGroupID = 0;
    qint64 _ZoneGroupID = 0;
    QString _Currency;
    TSelectMode _SelectMode = smNone;
    qint64 _ServiceGroupID = 0;
    qint64 _TariffPlanID = 0;
    qint64 _PlanCategoryId = 0;

protected:
    void FillTree() override;
    void Preselect() override;
    void btOKClick() override;
};

class TfrmSelectChargePlan : public TfrmSelectPlanBase
{
    Q_OBJECT
public:
    explicit TfrmSelectChargePlan(QWidget *AOwner = nullptr);

    qint64 _ChargeGroupID = 0;
    QChar _AccountingType;
    QString _Currency;
    QChar _ServiceClass;
    qint64 _SubTableID = 0;
    bool _Is_Auto = false;
    qint64 _PlanCategoryId = 0;

protected:
    void FillTree() override;
    void Preselect() override;
    void btOKClick() override;
};

// The plan group of a service chosen in the selection dialog of the plan kind. The group last
// confirmed for each kind is remembered for the run (until Forget) and offered first.
class TPlanGroupChoice
{
public:
    TPlanGroupChoice() = delete;

    // The chosen group (and plan: SubTableID) with the date check of the plans against the
    // service; false when the dialog was not confirmed or the date check was declined. Owner
    // owns the questions of the date check.
    static bool SelectPlanGroup(QObject *Owner, TPlanType PlanType, QChar ServiceClass, QChar AccountingType,
                                qint64 ZoneGroupID, qint64 PlanCategoryId, const QString &Currency,
                                qint64 ServiceGroupID, qint64 &PlanGroupID, TDateTime &BeginDt, TDateTime &EndDt,
                                qint64 &SubTableID, qint32 Is_Auto_Charge_Plan);
    static bool SelectPlanGroup(TPlanType PlanType, QChar ServiceClass, QChar AccountingType, qint64 ZoneGroupID,
                                qint64 PlanCategoryId, const QString &Currency, qint64 ServiceGroupID,
                                qint64 &PlanGroupID);
    // The group last confirmed in the selection dialog of the kind, 0 for none.
    static qint64 RememberedPlanGroup(TPlanType PlanType);
    // Keeps the group confirmed in a picker of the kind as the next default.
    static void Remember(TPlanType PlanType, qint64 PlanGroupID);
    static void Forget();
    // TPlanRoutines::CheckCorrectDateRange asking the user in message boxes owned by Owner.
    static bool CheckCorrectDateRange(QObject *Owner, TbuDataContainer *AContainer, const QString &AFieldName,
                                      qint64 AFieldValue, TDateTime &BeginDt, TDateTime &EndDt, const QString &StrPlan);
};
