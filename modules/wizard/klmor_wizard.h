#pragma once
// The wizards of the Kelmor installation: a private person and a legal entity. Both share six
// pages (client, groups, confirmation, contact persons, contract, services); they differ in
// page 1 and in the records they write. The client is written in one transaction on the
// confirmation page; OK writes what the open page holds (client, contract, services) in one
// transaction more, then prints the start form chosen for the contract.

#include "wizard/data/klmor_wizard_routines.h"

#include "ui/data_form_dialog.h"

#include <QHash>

#include <functional>

class QAction;
class QComboBox;
class QDateEdit;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class TbuDBConnection;
class TframeClientPersons;

class TfrmClientWizardKlmorBase : public TswDataFormDialogPC
{
    Q_OBJECT
public:
    TfrmClientWizardKlmorBase(TKlmorWizardKind AKind, QWidget *AOwner);
    ~TfrmClientWizardKlmorBase() override;

    // The user may create clients, holds the right to create on the wizard's object and the
    // installation is Kelmor's or Korvald's.
    static bool IsEnabledFor(TKlmorWizardKind AKind);
    // Prepares the pages for a client (0: a new one); raises when he does not suit the wizard.
    void Preload(qint64 AClientId);

    qint64 ClientId() const { return FClientId; }
    qint64 ContractId() const { return FContractId; }
    // No service group is the wizard's result: always 0.
    qint64 SGId() const { return 0; }
    bool ClientSaved() const { return FClientSaved; }
    qint64 TWireId() const { return FTWireId; }
    qint64 IWireId() const { return FIWireId; }
    qint64 AddClientGroupId() const { return FAddClientGroupId; }
    // The actual address as it is stored.
    const QString &PostalAddress() const { return FPostalAddress; }
    // The open page, 1 to 6.
    int Page() const;

    QLabel *lblHello = nullptr, *Label4 = nullptr, *Label6 = nullptr, *lblSrvBeginDt = nullptr;
    QWidget *tsStep1 = nullptr, *tsStep2 = nullptr, *tsStep3 = nullptr, *tsStep4 = nullptr, *tsStep5 = nullptr,
            *tsStep6 = nullptr;
    // Page 1, the binding and the addresses.
    QComboBox *cmbCre = nullptr;
    QLineEdit *edPostalAddress = nullptr, *edFlat = nullptr, *edLegalAddress = nullptr;
    QToolButton *btnPostalAddress = nullptr, *btnLegalAddress = nullptr;
    QDateEdit *edBeginDt = nullptr;
    // Page 2.
    QComboBox *cbDefGroup = nullptr;
    QListWidget *frameClientGroups2 = nullptr;
    TframeClientPersons *frameClientPersons = nullptr;
    // Page 5.
    QComboBox *cmbContracts = nullptr;
    // Page 6.
    QDateEdit *edSrvBeginDt = nullptr;
    QWidget *pnlPrintDoc = nullptr;
    QComboBox *cmbReports = nullptr, *cmbTTP = nullptr, *cmbITPG = nullptr, *cmbITP = nullptr;
    QToolButton *btnIsPreview = nullptr, *btnTWire = nullptr, *btnIWire = nullptr;
    QLineEdit *edTWire = nullptr, *edIWire = nullptr;
    QAction *acBack = nullptr, *acFrwrd = nullptr, *acOk = nullptr, *acCancel = nullptr;
    QPushButton *btnBack = nullptr, *btnFrwrd = nullptr;

    void acBackExecute();
    void acFrwrdExecute();
    void UpdateActions();
    // The selection buttons of the two resources.
    void SelectTWire();
    void SelectIWire();

    // The program's go-to of the contract made; unset in tests.
    static std::function<void(qint64 AContractId)> &GoTo();
    // The address editor (default: the address dialog); tests answer it.
    static std::function<bool(QWidget *AOwner, QString &AAddress)> &AddressEditor();
    // The picker of a free resource of a service class and resource type (default: a list of
    // the free resources, those reserved for the client included); true with the choice made.
    using TFreeResourcePicker = std::function<bool(QWidget *AOwner, const QString &AServiceClass,
                                                   const QString &AWireType, qint64 AClientId, qint64 &AWireId,
                                                   QString &AWireName)>;
    static TFreeResourcePicker &FreeResourcePicker();
    // Shows (APreview) or prints the start form of the contract (default: the report module);
    // raises on a failure, which the wizard shows.
    using TStartFormPrinter = std::function<void(QWidget *AOwner, qint64 AReportId, qint64 AContractId,
                                                 const QString &AObjectCode, bool APreview)>;
    static TStartFormPrinter &StartFormPrinter();

protected:
    void DoClose(TCloseAction &Action) override;

    // What the two wizards differ in.
    virtual void SetupPage1(QVBoxLayout *Page) = 0;
    // Reads the client into the wizard's record; false when there is none. Raises for one the
    // wizard does not take.
    virtual bool LoadRecord(qint64 AClientId) = 0;
    virtual void SetNewClientDefaults() = 0;
    // Shows the record on page 1.
    virtual void ShowPage1() = 0;
    // Reads page 1 into the record; AValidate raises for a required field left empty.
    virtual void StorePage1(bool AValidate) = 0;
    virtual bool Page1Complete() const = 0;
    // Writes the record (page 1 read into it) with the groups of page 2.
    virtual void WriteRecord(TbuDBConnection *C) = 0;
    virtual QString PhoneGroupName() const = 0;
    virtual void FillInternetPackages() = 0;

    // The common part of the record, kept by the base.
    qint64 FCreId = 0;
    QString FLegalAddress, FPostalAddress;
    qint64 FClientGroupId = 0;
    QList<qint64> FExtGroups;
    QVariant FRecordBeginDt;

    TKlmorWizardKind FKind;
    qint64 FClientId = -1;
    bool FClientSaved = false;
    bool FLoading = false;
    QList<QLabel *> FMarks;
    QHash<QWidget *, QLabel *> FLabels;

    QLineEdit *Edit(QWidget *Parent, const char *Name, int MaxLength = 0);
    QLabel *Caption(QWidget *Parent, QWidget *Control, const QString &Text);
    void AddBindingGroup(QVBoxLayout *Page, bool WithEngineer);
    QFormLayout *FBindingForm = nullptr;
    QHBoxLayout *AddressRow(QWidget *Parent, QLineEdit *&E, QToolButton *&B, const char *EName, const char *BName);
    [[noreturn]] void Required(QWidget *AControl, const QString &ACaption);
    void RequireText(QLineEdit *E, const QString &ACaption);
    // The groups of page 2 and the begin date into the common record.
    void StoreGroups();
    void ShowAddresses();
    TbuDBConnection *Conn() const;

    // Builds the pages; the derived constructor calls it, page 1 being its own.
    void SetupUi();

private:
    QWidget *AddPage(QWidget *Sheet, const char *Name);
    void SetPage(QWidget *Sheet);
    void PageEntered();
    void FillChoices();
    void CreChanged();
    void PostalAddressChanged();
    void FlatChanged();
    QString FlatSuffix() const;
    void EditAddressOf(QString &Stored, bool APostal);
    void SaveClient();
    void Unit(const std::function<void(TbuDBConnection *)> &AWork);
    void WriteClient(TbuDBConnection *C);
    void FillContracts();
    void ContractChanged();
    void EnsureContract(TbuDBConnection *C);
    void PrepareServicesPage();
    void CreateServices(TbuDBConnection *C);
    void PrintStartForm();
    void FinishWizard();
    void SelectFreeResource(const QString &AServiceClass, const QString &AWireType, qint64 &AWireId, QLineEdit *AEdit);
    void LoadSettings();

    qint64 FContractId = 0;
    QString FContractName;
    qint64 FAddClientGroupId = 0;
    bool FStep6Initialized = false;
    qint64 FTWireId = 0, FIWireId = 0;
    bool FPersonsLoaded = false;
    bool FAddressGuard = false;
};

// The private person of the Kelmor installation.
class TfrmClientWizardKlmor : public TfrmClientWizardKlmorBase
{
    Q_OBJECT
public:
    explicit TfrmClientWizardKlmor(QWidget *AOwner = nullptr);

    static bool IsEnabled();
    // Shows the wizard for a new client; his id (0 when none was saved). The main window then
    // goes to the contract made, however the dialog was closed.
    static qint64 CreateClient(QWidget *AOwner);
    static void EditClient(QWidget *AOwner, qint64 AClientId);

    QToolButton *btnFIOKind = nullptr, *btnPassportKind = nullptr;
    QMenu *pmFIOKind = nullptr, *pmPassportKind = nullptr;
    QAction *pmiFIO = nullptr, *pmiCustom = nullptr, *pmiPassDefault = nullptr, *pmiPassCustom = nullptr;
    QLineEdit *edLastName = nullptr, *edFirstName = nullptr, *edSecondName = nullptr, *edFullName = nullptr,
              *edShortName = nullptr, *ed_cp_inface = nullptr, *ed_cp_phone = nullptr, *ed_cp_email = nullptr,
              *ed_cp_born = nullptr, *ed_cp_ser = nullptr, *ed_cp_num = nullptr, *ed_cp_who = nullptr,
              *ed_cp_when = nullptr, *ed_cp_place = nullptr;
    QComboBox *cmbEngeneer = nullptr;

    // The format of the name (1 three parts, 2 free) and of the passport (1 default, 2 free).
    int FIOKind() const;
    int PassportKind() const;
    void SetFIOKind(QAction *AItem);
    void SetPassportKind(QAction *AItem);
    qint64 EngeneerStuffId() const { return FEngeneerStuffId; }

protected:
    bool eventFilter(QObject *AObject, QEvent *AEvent) override;
    void SetupPage1(QVBoxLayout *Page) override;
    bool LoadRecord(qint64 AClientId) override;
    void SetNewClientDefaults() override;
    void ShowPage1() override;
    void StorePage1(bool AValidate) override;
    bool Page1Complete() const override;
    void WriteRecord(TbuDBConnection *C) override;
    QString PhoneGroupName() const override;
    void FillInternetPackages() override;

private:
    void LoadFIO();
    void StoreFIO(bool AValidate);
    void ChooseFIOKind(QAction *AItem);
    void DetectPassportKind();

    TKlmorClient FClient;
    qint64 FEngeneerStuffId = -1;
    bool FRusOnly = true;
};

// The legal entity of the Kelmor installation.
class TfrmClientWizardKlmorCompany : public TfrmClientWizardKlmorBase
{
    Q_OBJECT
public:
    explicit TfrmClientWizardKlmorCompany(QWidget *AOwner = nullptr);

    static bool IsEnabled();
    static qint64 CreateClient(QWidget *AOwner);
    static void EditClient(QWidget *AOwner, qint64 AClientId);

    QComboBox *cmbForm = nullptr;
    QLineEdit *edCode = nullptr, *edName = nullptr, *edContactFIO = nullptr, *ed_cp_inface = nullptr,
              *edContactStuff = nullptr, *ed_cp_phone = nullptr, *ed_cp_email = nullptr, *ed_cp_inn = nullptr,
              *ed_cp_kpp = nullptr, *ed_cp_r_account = nullptr, *ed_cp_c_account = nullptr, *ed_cp_bank_bik = nullptr,
              *ed_cp_okpo = nullptr, *ed_cp_ogrn = nullptr, *ed_cp_okved = nullptr, *ed_cp_fax = nullptr;
    bool NameAsFormCode() const { return FNameAsFormCode; }
    qint64 ContactId() const { return FClient.ContactId; }

protected:
    void SetupPage1(QVBoxLayout *Page) override;
    bool LoadRecord(qint64 AClientId) override;
    void SetNewClientDefaults() override;
    void ShowPage1() override;
    void StorePage1(bool AValidate) override;
    bool Page1Complete() const override;
    void WriteRecord(TbuDBConnection *C) override;
    QString PhoneGroupName() const override;
    void FillInternetPackages() override;

private:
    void NameChanged();
    void CodeChanged();
    void FormChanged();

    TKlmorLegalClient FClient;
    bool FNameAsFormCode = true;
};

void RegisterKlmorWizardClasses();
