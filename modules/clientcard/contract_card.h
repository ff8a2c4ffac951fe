#pragma once
// The contract card: the modal dialog in which one record of client_contracts (a main contract
// or an additional agreement) is created or edited. OK writes the contract, lets the user
// confirm the contracts the database marked while writing it, and writes the connection points,
// classifiers and custom parameters in the same transaction, committed once; any failure or
// refusal rolls back and keeps the card open with the user's data. Cancel also rolls back what
// the contact-person and web-user pages wrote.

#include "containers/data_container.h"
#include "ui/data_form_dialog.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TClassifierLinksEditor;
class TComboBoxWrapper;
class TEntityParamsEditor;
class TframeChangeInfo;
class TframeClientPersons;
class TframeWWWUsers;
class TframeClientTemplates;
class INotificationPane;
class TWrapperList;
class TframeEntityConnPnts;
class TframeNotes;

class TfrmContract : public TswDataFormDialogPC
{
    Q_OBJECT
public:
    // The container's pending user insert or edit is the contract; nil: the data module's.
    TfrmContract(QWidget *AOwner, TbuDataContainer *AContainer);
    ~TfrmContract() override;

    TbuRecord ResultRecord() const { return FResultRecord; }
    bool IsInserting() const;
    qint64 ContractId() const;
    // Writes as the closing OK does; raises (the card stays as it was) on a failure or refusal.
    void SaveData();
    // The card's page of the connection points, nil when the database has none.
    TframeEntityConnPnts *ConnPnts() const { return FConnPnts; }
    TClassifierLinksEditor *Classifier() const { return FClassifier.get(); }
    TEntityParamsEditor *EntityParams() const { return FEntityParams; }
    TframeChangeInfo *HistoryFrame() const { return FHistory; }
    TframeChangeInfo *ParamsHistoryFrame() const { return FParamsHistory; }
    TframeClientPersons *frameClientPersons = nullptr;
    TframeWWWUsers *frameWWWUsers = nullptr;
    TframeClientTemplates *frameClientTemplates = nullptr;
    // Made on the first visit of its page.
    INotificationPane *FframeNotifications = nullptr;

    QLabel *lbIDCaption = nullptr, *lbID = nullptr;
    QCheckBox *chbNumerate = nullptr;
    QLineEdit *edIdent = nullptr, *edExportCode = nullptr, *edCity = nullptr;
    QPushButton *btnCity = nullptr;
    QComboBox *cbContractActivityType = nullptr, *cbContractType = nullptr, *cmbOperator = nullptr, *cbState = nullptr,
              *cbManager = nullptr, *cbEconomist = nullptr, *cmbKnownBuilding = nullptr, *cbCompany = nullptr,
              *cbCompanyInfo = nullptr;
    QDateEdit *edBegin = nullptr, *edEnd = nullptr, *edDone = nullptr;
    QPlainTextEdit *memRemark = nullptr;
    QWidget *tsClassifiers = nullptr, *tsEntityParams = nullptr, *tsNotes = nullptr, *tsTemplates = nullptr,
            *tsContactPersons = nullptr, *tsWwwUsers = nullptr, *tsNotifications = nullptr, *tsConnPnts = nullptr;

    void chbNumerateClick();
    void cbCompanyChange();

protected:
    void showEvent(QShowEvent *Event) override;
    void DoClose(TCloseAction &Action) override;

private:
    void BuildUi();
    void CreateBindings();
    void ShowStep();
    void SetPageVisible(QWidget *Page, bool Visible);
    void WriteContract();
    void CreatePages();

    TbuDataContainer *FContainer;
    TbuRecord FRecord = nullptr;
    TbuRecord FEditSource = nullptr;
    TbuRecord FResultRecord = nullptr;
    bool FInserting = false;
    bool FShownOnce = false;
    bool FNumeratorAvailable = false;
    qint64 FCompanyId = 0;
    std::unique_ptr<TWrapperList> FWrappers;
    TComboBoxWrapper *FwrCompanyInfo = nullptr;
    class TDataWrapper *FwrIdent = nullptr;
    TframeEntityConnPnts *FConnPnts = nullptr;
    TframeNotes *FNotes = nullptr;
    std::unique_ptr<TClassifierLinksEditor> FClassifier;
    TEntityParamsEditor *FEntityParams = nullptr;
    TframeChangeInfo *FHistory = nullptr, *FParamsHistory = nullptr;
    // A transaction was open when the card began: Cancel leaves it to its owner.
    bool FOuterTransaction = false;
};

// The card over the container's pending user insert or edit: true when it saved; otherwise the
// pending operation is cancelled.
bool ShowContractCard(QWidget *AOwner, TbuDataContainer *AContainer);

// The contract card, the all-clients list, the move and copy dialogs and the marked contracts,
// registered by class name.
void RegisterContractCardClasses();
