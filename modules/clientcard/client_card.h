#pragma once
// The client card: the modal dialog in which one client of the clients container is created or
// edited, with its pages (addresses, groups, staff access). Everything the card and its pages
// write while it is open is one unit of work of the program's connection: OK and Apply check
// first, then write the client and commit once; a failed save rolls back to where it began and
// keeps the card open; Cancel rolls back all the pages wrote.

#include "containers/data_container.h"
#include "ui/data_form_dialog.h"

#include <QList>
#include <QPointer>

#include <memory>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class TClassifierLinksEditor;
class TClientStaffAccess;
class TComboBoxWrapper;
class TEntityParamsEditor;
class TframeClientPersons;
class TframePersonal;
class TframeWWWUsers;
class TframeClientTemplates;
class INotificationPane;
class TWrapperList;

class TfrmClient : public TswDataFormDialogPC
{
    Q_OBJECT
public:
    // Takes the container's pending user record; a pending insert makes a new client.
    TfrmClient(QWidget *AOwner, TbuDataContainer *AContainer);
    ~TfrmClient() override;

    TbuRecord ResultRecord() const { return FRecord; }
    bool ChangedOnDB() const { return FChangedOnDB; }
    bool IsNew() const { return FIsNew; }
    qint64 ClientID() const { return FClientID; }

    // Main page.
    QLineEdit *edCode = nullptr, *edName = nullptr, *edExportCode = nullptr;
    QCheckBox *cbPhysical = nullptr, *cbResident = nullptr, *cbPublic = nullptr, *cbBrovixClient = nullptr;
    QDateEdit *edBeginDt = nullptr, *edEndDt = nullptr;
    QComboBox *cbClientForm = nullptr, *cbClientType = nullptr, *cbManager = nullptr, *cbCountry = nullptr,
              *cbState = nullptr, *cbActivity = nullptr, *edPrevClient = nullptr, *cbCompany = nullptr,
              *cbCompanyInfo = nullptr, *cbPaymentScheme = nullptr, *cmbKnownBuilding = nullptr;
    QPlainTextEdit *memRemark = nullptr;
    QWidget *pnlBrovixClient = nullptr, *pnlPaymentScheme = nullptr;
    // Other pages.
    QWidget *tsAddresses = nullptr, *tsClientGroups = nullptr, *tsPrivacy = nullptr;
    // The custom parameters and the classifiers of the client (nil editors: no page).
    QWidget *tsEntityParams = nullptr, *tsClassifiers = nullptr;
    TEntityParamsEditor *EntityParams() const { return FEntityParams; }
    TClassifierLinksEditor *Classifier() const { return FClassifier.get(); }
    QPlainTextEdit *mmLegalAddress = nullptr, *mmPostalAddress = nullptr, *mmDeliveryAddress = nullptr;
    QComboBox *cbDefGroup = nullptr;
    // Contact persons, web users and staff access (their frames work in the card's unit of work).
    QWidget *tsPersons = nullptr, *tsWWWUsers = nullptr, *tsTemplates = nullptr, *tsNotifications = nullptr;
    TframeClientPersons *frameClientPersons = nullptr;
    TframeWWWUsers *frameWWWUsers = nullptr;
    TframeClientTemplates *frameClientTemplates1 = nullptr;
    // Made on the first visit of its page.
    INotificationPane *FframeNotifications = nullptr;
    QRadioButton *rbPrivacyClientGroup = nullptr, *rbPrivacyCustom = nullptr;
    TframePersonal *framePersonal1 = nullptr;
    TClientStaffAccess *StaffAccess() const { return FAccess.get(); }
    // A contact person of a client being created: asks to create it first (Apply).
    void frameClientPersonsGetClientId();

    // The address actions: Kind "LegalAddress", "PostalAddress" or "DeliveryAddress"; Action
    // "Edit", "Delete", "Copy" or "Paste" (acLegalAddressEdit ... acDeliveryAddressPaste).
    void AddressAction(const QString &Kind, const QString &Action);
    void UpdateAddressActions();
    void edCodeExit();
    void edPrevClientChange();
    // The staff access list: rows are written at once and belong to the card's unit of work.
    void AddPersonal(qint64 PersonalId);
    void RemovePersonal(qint64 PersonalId);
    QList<qint64> AccessList() const;
    // Saves as OK and Apply do; raises on a failed check or write (the card stays as it was).
    void SaveData();
    void btnApplyClick();

protected:
    void showEvent(QShowEvent *Event) override;
    void DoClose(TCloseAction &Action) override;

private:
    void BuildUi();
    void CreateBindings();
    void ApplyRights();
    void LoadRecord();
    void ShowClientPages();
    void LoadAccessList();
    void BuildPeoplePages();
    void ShowPeoplePages();
    void LoadAddresses();
    void FillPrevClients();
    bool DuplicateCheck();
    void RefilterBranches();
    bool OwnBase() const;

    TbuDataContainer *FContainer;
    TbuRecord FRecord = nullptr;
    TbuRecord FEditSource = nullptr; // the row an edit started from
    bool FIsNew = false;
    qint64 FClientID = 0;
    bool FChangedOnDB = false;
    bool FShownOnce = false;
    bool FClientPagesShown = false;
    qint64 FCompanyId = 0;
    qint64 FLoadedPrevClient = 0;
    std::unique_ptr<TWrapperList> FWrappers;
    QList<QAction *> FAddressActions;
    TComboBoxWrapper *FwrManager = nullptr;
    TComboBoxWrapper *FwrCompanyInfo = nullptr;
    TComboBoxWrapper *FwrDefGroup = nullptr;
    TEntityParamsEditor *FEntityParams = nullptr;
    std::unique_ptr<TClassifierLinksEditor> FClassifier;
    void CreateParameterPages();
    std::unique_ptr<TClientStaffAccess> FAccess;
    bool FPersonsOpened = false;
};

// The own-base code of clients.app: a client whose code is null or this belongs to our base.
inline constexpr char16_t kOwnBaseCode = u'B';

// Starts a user insert (with the group when above 0), shows the card; nil when nothing was
// saved, otherwise the client reselected from the database.
TbuRecord NewClientCard(QWidget *AOwner, TbuDataContainer *AContainer, qint64 AClientGroupId);
// Starts a user edit of the record; true when the card saved anything.
bool EditClientCard(QWidget *AOwner, TbuDataContainer *AContainer, TbuRecord ARecord);
bool DeleteClientRecord(QWidget *AOwner, TbuDataContainer *AContainer, TbuRecord ARecord);

// Registers the card and the frames of the client objects by class name.
void RegisterClientObjectsClasses();
