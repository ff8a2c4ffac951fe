#pragma once
// The client creation wizard: a new client in one guided pass through its legal-form group,
// names, addresses, requisites and contacts, then its contracts (step 6) and a service group
// with resources for each main contract (step 7). The client, its requisites and its contact
// persons are written in one transaction when the user creates it (on steps 2 to 4 with OK, on
// step 5 with "Создать"); each later step writes in one transaction of its own and commits once.
// Given a parent object it runs only its last part: contracts of a client, a service group of a
// contract, resources of a service group.

#include "ui/common_types.h"
#include "ui/data_form_dialog.h"
#include "ui/grid_frames.h"


#include <QDate>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QScrollArea;
class QTabWidget;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TComboBoxProxy;
class TframeContactPersonsTemp;
class TframeSimpleSrvGroupParams;
struct TWireData;
class TWrapperList;

// The object the wizard creates under (client, contract or service group): its container and record.
struct TWizardParent
{
    TbuDataContainer *Container = nullptr;
    TbuRecord Record = nullptr;
};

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

    // One main contract the wizard made (or was started from), and one sub-agreement.
    struct TMainContract
    {
        qint64 ActivityType = 0;
        qint64 ContractId = 0;
    };
    struct TSubContractData
    {
        QString operCode;
        qint64 parentId = 0;
        qint64 Id = 0;
    };

    // The parent object (client, contract or service group); set before the wizard is shown.
    void SetParentData(const TWizardParent &AValue) { FParentData = AValue; }
    bool IsParentClient() const;
    bool IsParentContract() const;
    bool IsParentServiceGroup() const;
    const QList<TMainContract> &MainContracts() const { return FMainContracts; }
    const QList<TSubContractData> &SubContracts() const { return FSubContracts; }
    const QStringList &SubContractOperCodes() const { return FSubContractOperCodes; }
    // The service groups the last service step made (or the parent group), in tab order.
    const QList<qint64> &CreatedServiceGroups() const { return FCreatedServiceGroups; }

    QWidget *tsMainData = nullptr, *tsAddresses = nullptr, *tsRequisites = nullptr, *tsContacts = nullptr,
            *tsContract = nullptr, *tsServices = nullptr;
    QComboBox *cbContractType = nullptr;
    QScrollArea *sbMainContracts = nullptr, *sbSubContracts = nullptr;
    QGroupBox *gbMainContractType = nullptr, *gbSubContractType = nullptr;
    QTabWidget *pcTariffs = nullptr;
    QList<QCheckBox *> MainContractBoxes() const;
    QList<QCheckBox *> SubContractBoxes() const;
    // The service-group page of each tab of step 7.
    QList<TframeSimpleSrvGroupParams *> ServicePages() const;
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
    QWidget *pnlDeliveryAddress = nullptr, *pnlClientContactsLocation = nullptr, *pnlContactPersons = nullptr;
    QLabel *lblCompany = nullptr;
    TframeContactPersonsTemp *frameContactPersonsTemp = nullptr;
    TframeClientContactsTemp *frameClientContactsTemp = nullptr;
    // Edit, Delete, Copy, Paste of the legal, postal and delivery addresses.
    QList<QAction *> alAddress;

    // The active step, 1 to 7.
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
    void chbMainContractClick(QCheckBox *Box);
    void pcTariffsChange();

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
    // Steps 6 and 7 (client_wizard_steps.cpp).
    void SetupContractSteps();
    void LoadParentData();
    void BuildContractChoices();
    void ApplyContractStep();
    void CreateContracts(TbuDBConnection *Conn, QString &Report);
    qint64 CreateMainContract(TbuDBConnection *Conn, qint64 ActivityType);
    qint64 CreateSubContract(TbuDBConnection *Conn, qint64 Parent, const QString &OperCode, qint64 ActivityType);
    void CreateContractAccount(TbuDBConnection *Conn, qint64 ContractId);
    void BuildServicePages();
    void FitServicesPage();
    void CreateServiceGroupsAndResources();
    qint64 CreateServiceGroup(TbuDBConnection *Conn, const QString &Name, QChar ServiceClass, qint64 ContractId,
                              qint64 ZoneGroupId, qint64 TariffPackageId);
    void CreateOrAttachResource(TbuDBConnection *Conn, qint64 ServiceGroupId, const TWireData &Data,
                                QList<qint64> &Taken);
    void CloseServicePages();
    const TMainContract *FindMainContract(qint64 ActivityType) const;
    QDate BeginDate() const;
    qint64 ParentId(const char *Field) const;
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
    bool FCreateAccountsToContract = true;
    QString FDefAccountCur;
    TWizardParent FParentData;
    qint64 FContractTypeId = 0;
    qint64 FZoneGroupId = 0;
    qint64 FParentServiceGroupId = 0;
    QList<TMainContract> FMainContracts;
    QList<TSubContractData> FSubContracts;
    QStringList FSubContractOperCodes;
    QList<qint64> FCreatedServiceGroups;
    QList<QLabel *> FRequiredLabels;
    TWizardCreateResult FResult;
};

// The address dialog of the address actions (the program's EditAddress); replaceable, so that a
// host or a test may answer it. True and the stored value on OK.
using TWizardAddressEditor =
    std::function<bool(QWidget *AOwner, QString &AAddress, bool APhysical, const QString &ATarget)>;
TWizardAddressEditor &WizardAddressEditor();

// Shows the wizard modally for a parent object (none: a new client), owned by AOwner; true
// when it closed with OK or committed a step. Replaceable through ClientCreateWizardShow.
bool ShowClientCreateWizard(QWidget *AOwner, TbuDataContainer *AParentContainer, TbuRecord AParentRecord);
std::function<bool(QWidget *AOwner, TbuDataContainer *AParentContainer, TbuRecord AParentRecord)> &ClientCreateWizardShow();
void RegisterClientWizardClasses();
