#pragma once
// The dialogs of work on whole plans and groups of rows:
//   TfrmCopyTariffPlanOptions        options of a plan copy (recalculation, parent, currency, name);
//   TfrmChangeTariffPlansCostOptions options of the mass change of costs (how, from when, zones);
//   TfrmTariffTablesOperParams       group change of rows (period, cost, masks, each when ticked);
//   TfrmCopyToTariffPlan             copy of rows into another plan or zone.
// Every input that is disabled is handed on as "not given" (null), never as its last value.

#include "tariffs/data/tariff_plan_ops.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QSpinBox;
class QWidget;

enum TCopyTPMode { ctpmCopy, ctpmChangeParent };

class TfrmCopyTariffPlanOptions : public QDialog
{
    Q_OBJECT
public:
    // AMulti: several plans are copied at once (no name, no card).
    TfrmCopyTariffPlanOptions(QWidget *AParent, bool AMulti, const QString &ACurrency, const QString &AName,
                              qint64 AParentId, TCopyTPMode AMode = ctpmCopy);

    TCopyPlanOptions Options() const;
    bool EditAllProperties() const;
    QGroupBox *RecalcBox() const { return FRecalc; }
    QGroupBox *SettingsBox() const { return FSettings; }
    QGroupBox *ParentBox() const { return FParentBox; }
    QComboBox *CurrencyCombo() const { return FCurrency; }
    QLineEdit *NameEdit() const { return FName; }
    QLineEdit *MultiplierEdit() const { return FMultiplier; }
    QLineEdit *AddEdit() const { return FAdd; }
    QSpinBox *PrecisionEdit() const { return FPrecision; }
    QCheckBox *NoCurrencyCheckBox() const { return FNoCurrencyCheck; }
    QCheckBox *EditAllBox() const { return FEditAll; }
    void UpdateControls();
    void SetParent(qint64 AId, const QString &AName);

private:
    bool FMulti;
    TCopyTPMode FMode;
    QString FSourceCurrency;
    qint64 FParentId;
    QGroupBox *FRecalc = nullptr, *FSettings = nullptr, *FParentBox = nullptr;
    QComboBox *FCurrency = nullptr;
    QLineEdit *FName = nullptr, *FMultiplier = nullptr, *FAdd = nullptr;
    QSpinBox *FPrecision = nullptr;
    QCheckBox *FNoCurrencyCheck = nullptr, *FEditAll = nullptr;
    QLabel *FParentName = nullptr, *FNameLabel = nullptr;
};

class TfrmChangeTariffPlansCostOptions : public QDialog
{
    Q_OBJECT
public:
    TfrmChangeTariffPlansCostOptions(QWidget *AParent, qint64 AZoneGroupId);

    TChangeCostOptions Options() const;
    QList<qint64> SelectedZones() const;
    void SelectZones(const QList<qint64> &Ids);
    QLineEdit *PercentEdit() const { return FPercent; }
    QComboBox *SignCombo() const { return FSign; }
    QCheckBox *MultiplierBox() const { return FByMultiplier; }
    QLineEdit *MultiplierEdit() const { return FMultiplier; }
    QCheckBox *AddBox() const { return FByAdd; }
    QLineEdit *AddEdit() const { return FAdd; }
    QCheckBox *CertainCostBox() const { return FByCost; }
    QLineEdit *CostEdit() const { return FCost; }
    QSpinBox *PrecisionEdit() const { return FPrecision; }
    QDateEdit *DateEdit() const { return FDate; }
    QPushButton *OkButton() const { return FOk; }
    QPlainTextEdit *ZonesMemo() const { return FMemo; }
    // "...": the zones of the scheme to check; OnChooseZones gets the chooser before it shows.
    void ChooseZones();
    std::function<void(QDialog *)> OnChooseZones;
    // The confirmations on OK; the hook answers them in tests (true = OK).
    std::function<bool(const QString &)> Confirm;
    void UpdateControls();
    void accept() override;

private:
    QLineEdit *FPercent = nullptr, *FMultiplier = nullptr, *FAdd = nullptr, *FCost = nullptr;
    QComboBox *FSign = nullptr;
    QCheckBox *FByMultiplier = nullptr, *FByAdd = nullptr, *FByCost = nullptr;
    QSpinBox *FPrecision = nullptr;
    QDateEdit *FDate = nullptr;
    QList<TPlanChoice> FZoneChoices;
    QList<qint64> FSelected;
    QPlainTextEdit *FMemo = nullptr;
    QPushButton *FOk = nullptr;
};

class TfrmTariffTablesOperParams : public QDialog
{
    Q_OBJECT
public:
    TfrmTariffTablesOperParams(QWidget *AParent, const QList<qint64> &ARows, const TTariffPlanData &APlan,
                               bool AInHost);

    qint64 SuccessCount() const { return FSuccess; }
    QCheckBox *StartBox() const { return FSetStart; }
    QCheckBox *EndBox() const { return FSetEnd; }
    QCheckBox *CostBox() const { return FSetCost; }
    QCheckBox *MasksBox() const { return FSetMasks; }
    QCheckBox *ReplaceMasksBox() const { return FReplace; }
    QDateEdit *StartEdit() const { return FStart; }
    QDateEdit *EndEdit() const { return FEnd; }
    QLineEdit *CostEdit() const { return FCost; }
    QLineEdit *MasksEdit() const { return FMasks; }
    QLabel *ErrorLabel() const { return FError; }
    void UpdateControls();
    void accept() override;

private:
    QList<qint64> FRows;
    bool FInHost;
    qint64 FSuccess = 0;
    QCheckBox *FSetStart = nullptr, *FSetEnd = nullptr, *FSetCost = nullptr, *FSetMasks = nullptr, *FReplace = nullptr,
              *FOpenEnd = nullptr;
    QDateEdit *FStart = nullptr, *FEnd = nullptr;
    QLineEdit *FCost = nullptr, *FMasks = nullptr;
    QLabel *FError = nullptr;
};

class TfrmCopyToTariffPlan : public QDialog
{
    Q_OBJECT
public:
    TfrmCopyToTariffPlan(QWidget *AParent, const QList<qint64> &ARows, const TTariffPlanData &APlan, bool AInHost);

    QComboBox *PlanCombo() const { return FPlans; }
    QComboBox *ZoneCombo() const { return FZones; }
    QWidget *ZonePanel() const { return FZonePanel; }
    QLabel *ResultLabel() const { return FResult; }
    const QList<TRowCopyResult> &Results() const { return FResults; }
    void accept() override;

private:
    QList<qint64> FRows;
    bool FInHost;
    QComboBox *FPlans = nullptr, *FZones = nullptr;
    QWidget *FZonePanel = nullptr;
    QLabel *FResult = nullptr;
    QList<TRowCopyResult> FResults;
    bool FShown = false;
};
