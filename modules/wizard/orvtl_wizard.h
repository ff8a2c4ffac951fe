#pragma once
// The private-person wizard of the Orvantel installation: passport data and state, groups, the
// saving of the client, his contact persons, his contract and an optional switch-on group. The
// client is written in one transaction on the confirmation page; OK writes what the open page
// holds (client, contract, switch-on group) in one transaction more.

#include "wizard/data/orvtl_wizard_routines.h"

#include "ui/data_form_dialog.h"

#include <QHash>

#include <functional>

class QAction;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QToolButton;
class TbuDBConnection;
class TframeClientPersons;

class TfrmClientWizardOrvtl : public TswDataFormDialogPC
{
    Q_OBJECT
public:
    explicit TfrmClientWizardOrvtl(QWidget *AOwner = nullptr);
    ~TfrmClientWizardOrvtl() override;

    // The user may create clients and the installation is Orvantel's or Korvald's.
    static bool IsEnabled();
    // Shows the wizard for a new client; his id (0 when none was saved). The main window then
    // goes to the switch-on group or the contract made, however the dialog was closed.
    static qint64 CreateClient(QWidget *AOwner);
    static void EditClient(QWidget *AOwner, qint64 AClientId);
    // Prepares the pages for a client (0: a new one); raises when he does not suit the wizard.
    void Preload(qint64 AClientId);

    qint64 ClientId() const { return FClientId; }
    qint64 ContractId() const { return FContractId; }
    qint64 SGId() const { return FSGId; }
    bool ClientSaved() const { return FClientSaved; }
    // The open page, 1 to 6.
    int Page() const;

    QLabel *lblHello = nullptr, *Label4 = nullptr, *Label6 = nullptr, *lblSumm = nullptr, *lblDefGroup = nullptr;
    QWidget *tsStep1 = nullptr, *tsStep2 = nullptr, *tsStep3 = nullptr, *tsStep4 = nullptr, *tsStep5 = nullptr,
            *tsStep6 = nullptr;
    QRadioButton *rbClientStateC = nullptr, *rbClientStateP = nullptr, *rbNewSGOn = nullptr, *rbNewSGSrv = nullptr;
    QLineEdit *edName = nullptr, *ed_cp_born = nullptr, *ed_cp_ser = nullptr, *ed_cp_num = nullptr, *ed_cp_who = nullptr,
              *ed_cp_when = nullptr, *edLegalAddress = nullptr, *edPostalAddress = nullptr, *ed_cp_inn = nullptr,
              *edNewSGOnSumm = nullptr;
    QToolButton *btnLegalAddress = nullptr, *btnPostalAddress = nullptr;
    QComboBox *cmbKnownBuiding = nullptr, *cmb_cp_bank = nullptr, *cmbCompany = nullptr, *cbDefGroup = nullptr,
              *cmbContracts = nullptr, *cmbNewSGOn = nullptr;
    QDateEdit *edBeginDt = nullptr;
    // The additional groups of the client, ticked.
    QListWidget *lstClientGroups = nullptr;
    TframeClientPersons *frameClientPersons = nullptr;
    QAction *acBack = nullptr, *acFrwrd = nullptr, *acOk = nullptr, *acCancel = nullptr;
    QPushButton *btnBack = nullptr, *btnFrwrd = nullptr;

    void acBackExecute();
    void acFrwrdExecute();
    // The enabled states of the four actions, from the open page.
    void UpdateActions();

    // The program's go-to of a contract (ASgId 0) or a service group; unset in tests.
    static std::function<void(qint64 AContractId, qint64 ASgId)> &GoTo();
    // The address editor (default: the address dialog); tests answer it.
    static std::function<bool(QWidget *AOwner, QString &AAddress)> &AddressEditor();

protected:
    void DoClose(TCloseAction &Action) override;

private:
    void SetupUi();
    QWidget *AddPage(QWidget *Sheet, const char *Name);
    void SetPage(QWidget *Sheet);
    void PageEntered();
    void StateClicked();
    void KnownBuildingChanged();
    void EditAddressOf(QLineEdit *Edit, QString &Stored);
    void ShowAddresses();
    void FillChoices();
    void ShowClientState(qint64 AStateId);
    qint64 ResolveClientState(int AKind);
    void Page1Next();
    // Reads the pages into FClient; raises for a required field left empty or a wrong value.
    void StoreFields();
    void SaveClient();
    // Runs AWork in one transaction; a new client's id goes back to 0 when it fails.
    void Unit(const std::function<void(TbuDBConnection *)> &AWork);
    void WriteClient(TbuDBConnection *C);
    void FillContracts();
    void ContractChanged();
    void EnsureContract(TbuDBConnection *C);
    void PrepareServicesPage();
    void CreateSwitchOnGroup(TbuDBConnection *C);
    void FinishWizard();
    bool GroupRequired() const;
    [[noreturn]] void Required(QWidget *AControl, const QString &ACaption);
    TbuDBConnection *Conn() const;

    qint64 FClientId = -1;
    bool FClientSaved = false;
    TOrvtlClient FClient;
    QString FBankParam;
    qint64 FContractId = 0;
    QString FContractName;
    qint64 FSGId = 0;
    bool FPersonsLoaded = false;
    bool FLoading = false;
    QList<QLabel *> FMarks;
    // The caption of each page-1 editor, which carries its required mark.
    QHash<QWidget *, QLabel *> FLabels;
};

void RegisterOrvtlWizardClasses();
