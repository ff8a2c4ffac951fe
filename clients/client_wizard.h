#pragma once
// The client creation wizard: a new client in one guided pass through its legal-form group,
// names, addresses, requisites and contacts. The client, its requisites and its contact persons
// are written in one transaction when the user creates it (on steps 2 to 4 with OK, on step 5
// with "Создать"); nothing is written before.

#include "ui/common_types.h"
#include "ui/data_form_dialog.h"
#include "ui/grid_frames.h"


#include <memory>

class QAction;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TComboBoxProxy;
class TframeContactPersonsTemp;
class TWrapperList;

// The kinds of objects a wizard run committed.
class TWizardCreateResult
{
public:
    bool Contains(TbvxObjectType T) const { return FBits & (1u << T); }
    void Include(TbvxObjectType T) { FBits |= 1u << T; }
    bool IsEmpty() const { return FBits == 0; }

private:
    quint32 FBits = 0;
};

// The editable grid of a private person's own contacts, collected before the client exists.
class TframeClientContactsTemp : public TswDataFrameWrapper
{
    Q_OBJECT
public:
    explicit TframeClientContactsTemp(QObject *AOwner = nullptr);

protected:
    void DoInit() override;
    void DoLoadData() override;
};

class TfrmClientCreateWizard : public TswDataFormDialogPC
{
    Q_OBJECT
public:
    explicit TfrmClientCreateWizard(QWidget *AOwner = nullptr);
    ~TfrmClientCreateWizard() override;

    // The clone of clients holding the new client, and its record.
    TbuDataContainer *Container() const { return FContainer.get(); }
    TbuRecord CurRecord() const { return FRecord; }
    TWizardCreateResult Result() const { return FResult; }
    qint64 ClientId() const { return FClientId; }

    QWidget *tsMainData = nullptr, *tsAddresses = nullptr, *tsRequisites = nullptr, *tsContacts = nullptr;
    QPushButton *btnBack = nullptr, *btnForward = nullptr;
    QWidget *pnlBack = nullptr;
    QComboBox *cbClientFormGroup = nullptr, *cbClientForm = nullptr, *cbCompany = nullptr, *cbKnownBuilding = nullptr,
              *cbBank = nullptr;
    QLineEdit *edName = nullptr, *edCode = nullptr, *edINN = nullptr, *edKPP = nullptr, *edOGRN = nullptr,
              *edAccount = nullptr, *edBIK = nullptr, *edCorrAccount = nullptr;
    QDateEdit *edBeginDt = nullptr;
    QPlainTextEdit *mmLegalAddress = nullptr, *mmPostalAddress = nullptr, *mmDeliveryAddress = nullptr;
    QLabel *lblName = nullptr, *lblCode = nullptr, *lblBeginDt = nullptr, *lblOr = nullptr,
           *lblEnterRequisites = nullptr, *lblSetContactPersons = nullptr, *lblSetContacts = nullptr;
    QWidget *pnlDeliveryAddress = nullptr, *pnlClientContactsLocation = nullptr;
    TframeContactPersonsTemp *frameContactPersonsTemp = nullptr;
    TframeClientContactsTemp *frameClientContactsTemp = nullptr;
    // Edit, Delete, Copy, Paste of the legal, postal and delivery addresses.
    QList<QAction *> alAddress;

    // The active step, 1 to 5.
    int Step() const;
    bool IsPrivatePerson() const;
    bool IsLegalEntity() const;

    void btnForwardClick();
    void btnBackClick();
    void cbClientFormGroupChange();
    void edNameExit();
    void edCodeExit();
    void mmPostalAddressChange(QPlainTextEdit *Memo);
    void cbKnownBuildingChange();
    void edINNChange();
    void edINNExit();
    void edKPPExit();
    void edOGRNExit();
    void cbBankChange();
    void edCorrAccountExit(QLineEdit *Edit);
    void alAddressUpdate();
    void AddressActionExecute(QAction *Action);
    // The stored address field an address action works on.
    static QString AddressFieldOfAction(const QString &ActionName);
    // False (the key dropped, the user told) for a key that is neither a digit nor a control key.
    bool edINNKeyPress(QChar Key);

protected:
    void showEvent(QShowEvent *Event) override;
    void DoClose(TCloseAction &Action) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void SetupUi();
    QWidget *AddStep(const char *Name, const QString &Caption);
    void GoTo(QWidget *Sheet);
    void PageControlChange();
    void UpdateStepLayout(int Mode);
    void EnterMainData();
    void ShowAddresses();
    void UpdateAddressCopyActions();
    void UpdateAddressPasteActions();
    void FindKnownBuildingByAddress(const QString &Field);
    void PrepareRequisites();
    void PrepareContacts();
    void SaveNewClient();
    void SaveRequisites(TbuDBConnection *Conn);
    void SaveContacts(TbuDBConnection *Conn);
    void RemoveRequiredMarks();
    bool AllowEdit(const char *Object) const;
    TbuDatabase *Db() const;

    std::unique_ptr<TbuDataContainer> FtbClientFormGroups, FtbKnownBuildings, FtbBanks, FContainer;
    std::unique_ptr<TComboBoxProxy> FprClientFormGroups, FprKnownBuildings, FprBanks;
    std::unique_ptr<TWrapperList> FWrappers;
    TbuRecord FRecord = nullptr;
    qint64 FClientFormGroupId = 0;
    qint64 FClientId = 0;
    // The new client's start, which its contact persons take.
    QVariant FBeginDt;
    int FInitHeight = 0;
    bool FLock = false;
    bool FShown = false;
    bool FMainDataEntered = false;
    bool FShowClientContacts = true;
    QList<QLabel *> FRequiredLabels;
    TWizardCreateResult FResult;
};
