#pragma once
// The balance accounts of a client (TframeClientAccounts), a client tab of the main window: the
// accounts with their current balance and, for a reporting period, the balance at its start,
// the payments, the charges and the balance at its end, all computed by the server from the
// operation journal. From the tab the user creates, edits and deletes accounts (TfrmClientAccount),
// sets a start balance (TfrmSetStartAccountBalance), books a manual charge (TfrmSetCharge), joins
// an account into another one of the same client, currency and category, and opens the journal.
// In the mode amSelectToLink the same frame lists the accounts that may receive the operations of
// a parent account (the join's chooser).

#include "shell/client_frame.h"
#include "ui/grid_frames.h"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class TChildFieldsHelper;
class TEntityParamsEditor;
class QComboBox;
class QToolButton;
class INotificationPane;
class QMenu;
class QTabWidget;
class TframeAccountLinks;
class TframeAccountPromises;
class TframeAccountsServicesLog;
class QAction;
class QGroupBox;
class TframeZntrsAccQtyLmt;
class QDateEdit;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolBar;
class TswTBPeriod;

enum TAccountsMode { amDefault, amLinked, amSelectToLink };

class TframeClientAccounts : public TswDataFrameWrapper, public IClientFrame
{
    Q_OBJECT
public:
    explicit TframeClientAccounts(QObject *AOwner = nullptr);

    // Before Init: the mode (amDefault is the client tab).
    void PreInit(TAccountsMode AMode) { FMode = AMode; }
    TAccountsMode Mode() const { return FMode; }
    // The chooser's parent account: others of its client, currency and category are listed.
    void SetParentAccount(qint64 AClientId, const QString &ACurrency, const QString &ACategory, qint64 AAccountId);
    qint64 ClientID() const { return FClientID; }
    // Makes the account current (reselecting it when it is not listed); false and a beep when
    // there is no such account.
    bool GoToAccount(qint64 AAccountId);
    TswTBPeriod *BalancePeriod() const { return FBalancePeriod; }

    // IClientFrame
    void AfterInit() override { ApplyPaymentShortcuts(); }
    void UpdateClient(qint64 AClientID) override;
    void ConfigChanged() override { ApplyPaymentShortcuts(); }

    // The chooser of the accounts that may take a payment document: those of its client (of any
    // client with AAnyClient) in its currency, other than its own account with ANotSameAccount.
    struct TPaymentDoc
    {
        qint64 ClientId = 0, AccountId = 0;
        QString Currency;
    };
    void SetPaymentDocRecord(const TPaymentDoc &APaymentRecord, bool ANotSameAccount, bool AAnyClient);
    // The keys of the payment actions: F4 pays all and Shift+F4 one, or the reverse with the
    // setting "use_reg_acc_payments".
    void ApplyPaymentShortcuts();
    // A double click on the list: with Ctrl the account journal when it may open, otherwise the
    // list's default action.
    void DoubleClick(Qt::KeyboardModifiers AModifiers);

    bool Allow(TAllowVerb Verb) override;
    int GetFrameVersion() override { return TswDataFrameWrapper::GetFrameVersion() + 1; }

    QToolBar *tbActions = nullptr, *tbBalancePeriod = nullptr;
    TbvxAction *acSetBalance = nullptr, *acSetCharge = nullptr, *acJoin = nullptr, *acOpers = nullptr,
               *acRefresh2 = nullptr, *acLink = nullptr, *acMoveAccount = nullptr, *acSystemAlarms = nullptr,
               *acOpersAccount = nullptr, *acAOpers = nullptr, *acAddColumns = nullptr;
    // The payment actions have no work in this program: kept off the lists and hidden, with
    // their keys, for the programs that take payments.
    TbvxAction *acRegPayment = nullptr, *acRegPayments = nullptr, *acCreateClaim = nullptr, *acRegDebit = nullptr;
    QMenu *smiRegPayments = nullptr;
    // The extra columns (custom parameters, classifiers) the user added through acAddColumns.
    TChildFieldsHelper *ChildFields() const { return FChildFields.get(); }

    // The dialogs, replaced by tests; each returns true on OK (after its work is committed).
    std::function<bool(TbuDataContainer *, TbuRecord)> ShowCard;
    std::function<bool(qint64 AccountId)> ShowStartBalance;
    std::function<bool(qint64 AccountId, const QString &Currency)> ShowCharge;
    // The join's choice among the chooser's accounts: the chosen id, 0 when cancelled.
    std::function<qint64(TframeClientAccounts *Chooser)> ChooseJoinTarget;
    // The move of the account in the container's user edit to another client; true when moved.
    std::function<bool(TbuDataContainer *)> ShowMove;
    // The services the account pays for; true when the links were saved.
    std::function<bool(qint64 AccountId)> ShowLink;
    // The journal of the given accounts; true when it moved or deleted operations.
    std::function<bool(const QList<qint64> &AccountIds)> ShowJournal;
    // The service journal (jmAcSoper) or the combined journal (jmAOper) of the given accounts;
    // true when it moved or deleted operations.
    std::function<bool(int AMode, const QList<qint64> &AccountIds)> ShowModeJournal;
    // The system alarms of the account.
    std::function<void(qint64 AccountId)> ShowAlarms;

    // The "Фильтр" panel: its bounds apply only while it is shown, at the next refresh.
    QGroupBox *dckPnlFilter = nullptr;
    QAction *tbxFilter = nullptr;
    QComboBox *cmbPeriodBy = nullptr, *cmbCurrency = nullptr;
    QLineEdit *edName = nullptr, *edQtyFrom = nullptr, *edQtyTo = nullptr;
    TswTBPeriod *CreatePeriod() const { return FCreatePeriod; }
    // The category menu "Вид счёта": "( все )" and the categories; the code chosen (empty: all).
    QMenu *smiAccTypes = nullptr;
    QString CurrentAccCat() const { return FCurrentAccCat; }
    void SetCurrentAccCat(const QString &ACode);

    // The "Связи" panel under the list: what the current account pays for.
    QGroupBox *dckPnlLinks = nullptr;
    TframeAccountLinks *frameAccountLinks = nullptr;
    QAction *tbxLinks = nullptr;
    // Brings the links panel to the current account (only while the panel is shown).
    void UpdateLinks();

    // The account of the row; 0 without one.
    qint64 AccountIdOf(TbuRecord R) const;
    // Re-reads the current account in place (after its card or a booking).
    void ReReadCurrent();

    void acNewExecute();
    void acEditExecute();
    void acDeleteExecute();
    void acSetBalanceExecute();
    void acSetChargeExecute();
    void acJoinExecute();
    void acLinkExecute();
    void acMoveAccountExecute();
    // Whether the account may go to another client: none of its operations is paid or billed.
    bool CanMoveAccount(TbuRecord R);
    void acOpersExecute();
    void OpenJournal(int AMode);
    QList<qint64> SelectedAccountIds();

protected:
    void DoInit() override;
    void DoDone() override;
    void DoLoadState() override;
    void DoSaveState() override;
    void DoRefresh() override;

private:
    void ApplyPeriod();
    QString CategoryOf(TbuRecord R) const;
    bool OneRow() const;
    void Normalize(TbuRecord R);

    void BuildCategoryMenu();
    void FilterConditions(QStringList &AWhere);

    TAccountsMode FMode = amDefault;
    std::shared_ptr<TChildFieldsHelper> FChildFields;
    qint64 FClientID = 0;
    TswTBPeriod *FBalancePeriod = nullptr;
    TswTBPeriod *FCreatePeriod = nullptr;
    QString FCurrentAccCat;
    QString FsAccType;
    qint64 FParentClientId = 0, FParentAccountId = 0;
    QString FParentCurrency, FParentCategory;
    // Set by SetPaymentDocRecord.
    bool FHasPaymentDoc = false, FNotSameAccount = false, FAnyClient = false;
    TPaymentDoc FPaymentRecord;
    // The last answer of CanMoveAccount, asked again for another account or after a refresh.
    qint64 FMoveCheckedId = 0;
    bool FMoveAllowed = false;
};

// The account card: number, note, category, type, currency, contract (with the client's free
// contract as default), operator, accounting month, company and branch, the credit, traffic and
// duration limits (the last two in chosen units); an existing account also shows its promised
// payments, credit limits, notifications, removed links and history. OK saves in one transaction,
// dropping the account's service links first when its contract changed and the user agreed.
// The category and currency of an existing account stay as they are.
class TfrmClientAccount : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmClientAccount(QWidget *Parent = nullptr);
    void Preload(TbuDataContainer *AContainer, TbuRecord ARecord);
    // Writes the controls into the record and posts it; throws on refusal (the card stays open).
    void Save();

    // Shows or hides what depends on the category: the default-contract button, the limits.
    void UpdateCategoryControls();
    // Puts the client's free contract into the combo; see the source for when.
    bool SuggestFreeContract(const QString &ACategory, bool AByButton);
    void sbDefaultClick(bool ADown);
    // The branch list follows the chosen company.
    void cbCompanyChange();

    QLineEdit *edName = nullptr, *edRemark = nullptr, *edQtyLimit = nullptr, *edLimVal = nullptr,
              *edLimDur = nullptr;
    QComboBox *cmbCategory = nullptr, *cmbCurrency = nullptr, *cmbContract = nullptr, *cmbOperator = nullptr,
              *cbAccountBalanceType = nullptr, *cbAccountType = nullptr, *cbCompany = nullptr,
              *cbCompanyInfo = nullptr, *cbValUnits = nullptr, *cbDurUnits = nullptr;
    QCheckBox *chkChkBalance = nullptr, *chbLockAllAccounts = nullptr;
    QToolButton *sbDefault = nullptr;
    QWidget *pnlWireQty = nullptr, *pnlWireValDur = nullptr;
    QLabel *lblBalance = nullptr;
    QTabWidget *pcPages = nullptr;
    // Pages of an existing account.
    TframeAccountPromises *framePromises = nullptr;
    TframeZntrsAccQtyLmt *frameCreditLimits = nullptr;
    TframeAccountsServicesLog *frameAccountsServicesLog = nullptr;
    QWidget *tsEntityParams = nullptr, *tsNotifications = nullptr, *tsHistory = nullptr;
    TEntityParamsEditor *FEntityParams = nullptr;
    INotificationPane *frameNotifications = nullptr;

    // OK saves first and stays open when the save is refused.
    void done(int R) override;

private:
    QVariant Value(const char *Field) const;
    void SetValue(const char *Field, const QVariant &V);
    void ShowLimit(bool ADuration);
    void FillBranches();

    TbuDataContainer *FContainer = nullptr;
    TbuRecord FRecord = nullptr;
    qint64 FCompanyId = 0;
    qint64 FOrigContractId = 0;
    // The contract chosen before the default-contract button went down (-1: none).
    qint64 FContractBeforeDefault = -1;
    bool FInserting = false;
    // The branch list: id, company (0: any) and code.
    struct TBranch
    {
        qint64 Id = 0, CompanyId = 0;
        QString Code;
    };
    QList<TBranch> FBranches;
};

// "Установка начального баланса": the amount and its date.
class TfrmSetStartAccountBalance : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSetStartAccountBalance(QWidget *Parent = nullptr);
    void Preload(qint64 AAccountId);
    void Save();

    QLineEdit *edQty = nullptr;
    QDateEdit *edDate = nullptr;

    // OK saves first and stays open when the save is refused.
    void done(int R) override;

private:
    qint64 FAccountID = 0;
};

// "Начисление": a manual charge (minus) or top-up (plus) with its date and remark.
class TfrmSetCharge : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSetCharge(QWidget *Parent = nullptr);
    void Preload(qint64 AAccountId, const QString &ACurrency);
    void Save();

    QLineEdit *edSumm = nullptr;
    QLabel *lblCurrV = nullptr, *lblPrompt = nullptr;
    QDateTimeEdit *edDate = nullptr;
    QPlainTextEdit *edRemark = nullptr;

    // OK saves first and stays open when the save is refused.
    void done(int R) override;

private:
    qint64 FAccountID = 0;
    QString FCurrency;
};

// "Связать счёт с услугами": the client's services, the account's ticked with their priority.
class QListWidget;
class TfrmLinkAccountServices : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmLinkAccountServices(QWidget *Parent = nullptr);
    void Preload(qint64 AAccountId);
    void Save();
    // OK saves first and stays open when the save is refused.
    void done(int R) override;

    QListWidget *lstServices = nullptr;

private:
    qint64 FAccountID = 0;
};

// Registers the tab by its class name.
void RegisterClientAccountsClasses();
