#pragma once
// The service type form: the record form of the reference service_types. It shows the fields
// of the chosen accounting type (traffic "T", periodic "P", lock plan "B"), lets the user pick
// additional call types, checks the two HHMM time fields, and saves the row in one transaction.
// A failing save rolls back, drops what it posted and keeps the form open with the input.
// A new service type can then be put into the default document-entry templates, in the same
// transaction.

#include "ui/data_form_dialog.h"

#include <QChar>
#include <QList>
#include <QStringList>

#include <functional>
#include <vector>

#include <memory>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QLabel;
class QLineEdit;
class TWrapperList;
class TbuCustomRecordsFilter;
class TbuRecordSet;

// Which entry types the user may put a new service type under.
enum TEntryTypeViewMode { etvmFree, etvmUsed, etvmAll };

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

    // The document-entry templates of a new service type: clones of the data module's containers.
    std::unique_ptr<TbuDataContainer> FtbEntryTypes, FtbDocEntryGroups, FtbDocEntryTypes, FtbDocEntryTypesTemp,
        FtbDocEntryTypeDetails, FtbDocEntryTypeDetailsTemp, FtbDocTypes;
    // The entry types offered for choice in FEntryTypeViewMode.
    std::unique_ptr<TbuCustomRecordsFilter> FrsEntryTypes;
    TEntryTypeViewMode FEntryTypeViewMode = etvmAll;
    qint64 FDefDocEntryGroupId = 0;

    // The dialogue after a new service type was posted; raises what failed.
    void RunDocEntryDialogue(TbuRecord Posted);
    // A document type record of FtbDocTypes, or nil for the default type; with a script the call
    // becomes a line of it, else it runs at once.
    void AddNewEntryLine(TbuRecord DocType, QStringList *Script);
    void AddExistingEntryLine(TbuRecord DocType, QStringList *Script, qint64 EntryTypeId);
    // The entry type chosen for the document type, 0 when none.
    qint64 ChooseEntryType(TbuRecord DocType);
    void GetDefaultGroup(TbuRecord DocType);
    bool EditNewTemplateDetails();
    bool CheckEntryTypeParams(TbuRecord ServiceType);
    bool EditEntryTypeParams(qint64 EntryTypeId, TbuRecord ServiceType);
    // Whether an entry type has a template in the default group loaded in FtbDocEntryTypes.
    bool IsEntryTypeUsed(TbuRecord EntryType) const;

    // The choosers and dialogs of the dialogue; empty: the real ones.
    std::function<bool(TbuRecordSet *DocTypes, std::vector<TbuRecord> &Ticked)> OnChooseDocTypes;
    std::function<bool(TbuRecordSet *EntryTypes, TbuRecord &Chosen)> OnChooseEntryType;
    std::function<bool(TbuDataContainer *Details, TbuRecord Detail, const QString &Caption)> OnEditTemplateDetail;
    std::function<bool(TbuDataContainer *Params, TbuRecord Values)> OnEditEntryTypeParams;

    TbuDataContainer *Container() const { return FContainer; }
    TbuRecord Record() const { return FRecord; }

protected:
    void showEvent(QShowEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void DoClose(TCloseAction &Action) override;

private:
    void SetupUi();
    void CreateDocEntryContainers();
    void Save();

    TbuDataContainer *FContainer = nullptr;
    TbuDataContainer *FCallTypes = nullptr;
    TbuRecord FRecord = nullptr;
    std::unique_ptr<TWrapperList> FWrappers;
    bool FShown = false;
    // The dialogue's run: the edit-parameters answer, whether the last choice was made, the new
    // service type.
    bool FEditParams = false;
    bool FEntryTypeChosen = false;
    qint64 FNewServiceTypeId = 0;
    QString FNewServiceClass;
};
