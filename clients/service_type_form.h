#pragma once
// The service type form: the record form of the reference service_types. It shows the fields
// of the chosen accounting type (traffic "T", periodic "P", lock plan "B"), lets the user pick
// additional call types, checks the two HHMM time fields, and saves the row in one transaction.
// A failing save rolls back, drops what it posted and keeps the form open with the input.

#include "ui/data_form_dialog.h"

#include <QChar>
#include <QList>

#include <memory>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QLabel;
class QLineEdit;
class TWrapperList;

class TfrmServiceType : public TswDataFormDialogPC
{
    Q_OBJECT
public:
    explicit TfrmServiceType(QWidget *AOwner = nullptr);
    ~TfrmServiceType() override;

    QWidget *pnlLeft = nullptr, *pnlRight = nullptr;
    QFrame *bvlMiddle = nullptr;
    QWidget *pnlMain = nullptr, *pnlTPFields = nullptr, *pnlLocked = nullptr, *pnlPeriodic = nullptr,
            *pnlOther = nullptr, *pnlPeriod = nullptr, *pnlServiceLockPlan = nullptr;
    QComboBox *cbServiceClass = nullptr, *cbAccountingType = nullptr, *cbValueType = nullptr, *cbOperator = nullptr,
              *cbPlanCategory = nullptr, *cbChkServiceTypeName = nullptr;
    QLabel *pnlCallType = nullptr;
    QLineEdit *edName = nullptr, *edDescription = nullptr, *edCode = nullptr, *edCDRflag = nullptr,
              *edPhonePrefix = nullptr, *edWireTypes = nullptr, *edTrunkList = nullptr, *edTimeStart = nullptr,
              *edTimeEnd = nullptr;
    QDoubleSpinBox *edPaymentPriority = nullptr, *edServiceTypeNo = nullptr;
    QCheckBox *chbAutoLocked = nullptr, *chbChargeLocked = nullptr, *chbNoChargeInDebt = nullptr,
              *chbWholePeriod = nullptr, *chbIsHidden = nullptr, *cbxSaveWire = nullptr, *chkUseCostIn = nullptr;
    QLabel *lblTimeStart = nullptr, *lblTimeEnd = nullptr, *lblPlanCategory = nullptr;

    bool IsGoToDocs = false;
    QChar FCurAccType;
    QString FCurServiceClass;
    // The chosen additional call types (records of call_types), in code order.
    QList<TbuRecord> FlCallTypes;

    void cbAccountingTypeChange();
    void cbServiceClassChange();
    void pnlCallTypeClick();
    void UpdateAccountingPanels();
    void LoadCallTypeList();
    void StoreCallTypeList();
    void ShowCallTypeChoice();
    // Raises "Ошибочный ввод в поле '<caption>'" for a text that is not an HHMM time up to 2400.
    void CheckTimeField(QLineEdit *AEdit, const QString &AFieldCaption);
    // The call types the chosen class offers.
    QList<TbuRecord> OfferedCallTypes() const;
    // Asked by the call type choice when the user picks; empty: a dialog asks.
    std::function<bool(const QList<TbuRecord> &Offered, QList<TbuRecord> &Chosen)> OnChooseCallTypes;

    TbuDataContainer *Container() const { return FContainer; }
    TbuRecord Record() const { return FRecord; }

protected:
    void showEvent(QShowEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void DoClose(TCloseAction &Action) override;

private:
    void SetupUi();
    void Save();

    TbuDataContainer *FContainer = nullptr;
    TbuDataContainer *FCallTypes = nullptr;
    TbuRecord FRecord = nullptr;
    std::unique_ptr<TWrapperList> FWrappers;
    bool FShown = false;
};
