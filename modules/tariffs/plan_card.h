#pragma once
// The tariff plan card and the plan chooser.
//
// TfrmTariffPlan owns one unit of work: the plan and, on its second page, the plan's tariff
// tables (the embedded frame writes in savepoints of the card's transaction). On OK the plan is
// written through the database's routine, the re-billing check runs once for the tables if they
// changed, and the card commits; Cancel, or a re-billing that was cancelled or failed, rolls the
// whole unit back and the card ends as cancelled. With ANoNeedCommit the caller ends the
// transaction itself (the copy writes its rows in the same unit).
//
// The parent plan is chosen with the plan chooser of plan_group_dialog.h.

#include "tariffs/data/plan_routines.h"
#include "tariffs/data/tariff_plan_ops.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TframeChangeInfo;
class TframeTariffTables;

enum TTPOpenMode { tpomDefault, tpomCopy };

class TfrmTariffPlan : public QDialog
{
    Q_OBJECT
public:
    TfrmTariffPlan(QWidget *AParent, TTPOpenMode AMode, const TTariffPlanData &APlan, bool ANoNeedCommit = false);
    ~TfrmTariffPlan() override;

    TTariffPlanData Plan() const { return FPlan; }
    qint64 SavedPlanId() const { return FPlan.Id; }
    TAutoRebillResult AutoRebillResult() const { return FRebill; }
    QString LastError() const;

    QTabWidget *Pages() const { return FPages; }
    QLineEdit *NameEdit() const { return FName; }
    QComboBox *CurrencyCombo() const { return FCurrency; }
    QComboBox *ZoneGroupCombo() const { return FZoneGroup; }
    QLineEdit *UnitsEdit() const { return FUnits; }
    QGroupBox *RecalcBox() const { return FRecalc; }
    QLineEdit *MultiplierEdit() const { return FMultiplier; }
    QLineEdit *AddEdit() const { return FAdd; }
    QSpinBox *PrecisionEdit() const { return FPrecision; }
    QCheckBox *NoCurrencyCheckBox() const { return FNoCurrencyCheck; }
    QCheckBox *AutoGroupBox() const { return FAutoGroup; }
    QComboBox *PlanTypeCombo() const { return FPlanType; }
    QComboBox *RoundingCombo(int AWhich) const { return AWhich == 2 ? FDM2 : FDM1; }
    QPushButton *CallTypesPanel(int AWhich) const { return AWhich == 2 ? FCT2 : FCT1; }
    QWidget *LimitsPanel() const { return FLimits; }
    QLineEdit *LimitEdit(int AWhich) const { return AWhich == 2 ? FDurLimit : FValLimit; }
    QComboBox *LimitUnits(int AWhich) const { return AWhich == 2 ? FDurUnits : FValUnits; }
    QWidget *BandwidthPanel() const { return FBandwidth; }
    QLineEdit *BwMinCntEdit() const { return FBwMinCnt; }
    QComboBox *RcCodeCombo() const { return FRcCode; }
    QComboBox *CompanyCombo() const { return FCompany; }
    QComboBox *BranchCombo() const { return FBranch; }
    QLabel *ValueTypeLabel() const { return FValueType; }
    bool UnitsRequired() const;
    // The call types the method (1 or 2) may be given: those the other method does not round.
    QList<TPlanCardChoice> AvailableCallTypes(int AWhich) const;
    QString CallTypes(int AWhich) const { return AWhich == 2 ? FCallTypes2 : FCallTypes1; }
    // The method's call types as the chooser's OK leaves them (codes in the chosen order).
    void SetCallTypes(int AWhich, const QString &ACodes);
    // Opens the call-type chooser of the method; a beep instead when nothing can be chosen.
    void ChooseCallTypes(int AWhich);
    QLabel *ParentLabel() const { return FParentName; }
    // The tables frame, made on the first visit of its page (null before, or for a new plan).
    TframeTariffTables *TablesFrame() const { return FTables; }
    // The change history page of an existing plan (null for a new one).
    TframeChangeInfo *HistoryFrame() const { return FHistory; }
    void ShowTablesPage();
    // The parent chosen (0: none), as the chooser's OK sets it.
    void SetParent(qint64 AParentId, const QString &AName);

    void accept() override;
    void reject() override;

private:
    void UpdateRecalc();
    void PlanTypeChanged();
    void ShowCallTypes();
    void FillBranches();
    TTariffPlanData Collect() const;
    void EndUnit(bool ACommit);

    TTPOpenMode FMode;
    TTariffPlanData FPlan;
    bool FNoNeedCommit;
    bool FEnded = false;
    TAutoRebillResult FRebill = arrNoRebill;
    QTabWidget *FPages = nullptr;
    QLabel *FServiceClass = nullptr, *FParentName = nullptr, *FError = nullptr;
    QComboBox *FZoneGroup = nullptr, *FCurrency = nullptr, *FCategory = nullptr;
    QLineEdit *FName = nullptr, *FUnits = nullptr, *FMultiplier = nullptr, *FAdd = nullptr, *FRoundLen = nullptr;
    QSpinBox *FPrecision = nullptr;
    QGroupBox *FRecalc = nullptr;
    QCheckBox *FNoCurrencyCheck = nullptr, *FActive = nullptr, *FOpenEnd = nullptr, *FAutoGroup = nullptr;
    QDateEdit *FBegin = nullptr, *FEnd = nullptr;
    QPlainTextEdit *FRemark = nullptr;
    TframeTariffTables *FTables = nullptr;
    TframeChangeInfo *FHistory = nullptr;
    QComboBox *FPlanType = nullptr, *FDM1 = nullptr, *FDM2 = nullptr, *FValUnits = nullptr, *FDurUnits = nullptr,
              *FBwValueType = nullptr, *FRcCode = nullptr, *FCompany = nullptr, *FBranch = nullptr;
    QPushButton *FCT1 = nullptr, *FCT2 = nullptr;
    QLabel *FDM2Label = nullptr, *FValueType = nullptr, *FUnitsLabel = nullptr;
    QWidget *FLimits = nullptr, *FBandwidth = nullptr, *FUnitsRow = nullptr;
    QLineEdit *FValLimit = nullptr, *FDurLimit = nullptr, *FBwBase = nullptr, *FBwMinCnt = nullptr;
    QString FCallTypes1, FCallTypes2;
    QList<TPlanCardChoice> FAllCallTypes, FAllBranches;
    bool FCanUseValDurLimit = false, FCanUseBWParams = false;
    qint64 FCompanyId = 0; // set once the user picks a company: until then every branch is offered
};
