#pragma once
// The financial reports over all clients (TframePosReport): one frame for every kind, opened in
// a window of its own per kind. It keeps the options of its kind on toolbars, builds the kind's
// run from them on every refresh, reads it inside a savepoint, shows totals per currency where
// the kind has them and jumps from a row into the main window.

#include "payments/data/pos_reports.h"

#include "ui/grid_frames.h"

#include <QColor>
#include <QHash>
#include <QPointer>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QToolBar;
class QToolButton;
class QWidget;
class TChildFieldsHelper;
class TfrmMultiselectWrapper;
class TswDataForm;
class TswTBPeriod;

class TframePosReport : public TswDataFrameWrapper
{
    Q_OBJECT
public:
    explicit TframePosReport(QObject *AOwner = nullptr);
    ~TframePosReport() override;

    // The kind, before Init; it names the settings section of the frame.
    void PreInit(TPosReport AMode);
    // The main window's client (for the client kinds); a client kind refreshes for a new one.
    void PreLoad(qint64 AClientID, const QString &AClientName);
    TPosReport Mode() const { return FMode; }
    qint64 ClientID() const { return FClientID; }
    QString GetCaption() override;
    // The options as they stand on the toolbars.
    TPosReportParams Params() const;
    TswTBPeriod *Period() const { return FPeriod; }
    // The charges kind: the payments' period and the charged-for period.
    TswTBPeriod *PaymPeriod() const { return FPaymPeriod; }
    TswTBPeriod *BillPeriod() const { return FBillPeriod; }
    QString TotalText() const;

    // Jumps into the main window (set by it; tests replace them).
    std::function<void(qint64 ClientId)> OnGoToClient;
    std::function<void(qint64 ClientId, qint64 AccountId)> OnGoToAccount;
    std::function<void(qint64 ClientId, qint64 PaymentDocId)> OnGoToPayment;
    std::function<void(qint64 ClientId, qint64 BillId)> OnGoToBill;
    std::function<void(qint64 ClientId, qint64 ClaimId)> OnGoToClaim;
    // Mails the chosen claims (the claims kind); true when the run reached its end.
    std::function<bool(const QList<qint64> &ClaimIds)> SendClaims;
    // The question before a distribution over several months; true goes on.
    std::function<bool(const QString &Text)> Confirm;
    // Sounds when a report cannot run for its dates.
    std::function<void()> Beep;

    QToolBar *tbPeriod = nullptr, *tbClientsFilter = nullptr, *tbBalanceOptions = nullptr, *tbPrepayments = nullptr,
             *tbDebtsByPeriods = nullptr, *tbNotificationType = nullptr, *tbxRealTime = nullptr, *tbPaymPeriod = nullptr,
             *tbBillPeriod = nullptr, *tbUsersFilter = nullptr, *tbClaims = nullptr, *tbPaymentOptions = nullptr;
    QLabel *lblPeriod = nullptr, *lblTotal = nullptr, *lblSumFreePaymentsOnAccount = nullptr, *lblChanger = nullptr;
    QWidget *pnlTotal = nullptr;
    QComboBox *cmbPeriod = nullptr, *cmbClientGroup = nullptr, *cmbClientType = nullptr,
              *cmbDebtsByPeriodsMode = nullptr, *cmbNotificationType = nullptr, *cbSumPaymentsOnAccount = nullptr,
              *cmbChanger = nullptr;
    QCheckBox *chbByContracts = nullptr, *chbOnPeriod = nullptr, *chbOnlyPaydSumNull = nullptr,
              *chbPrepaymentHistory = nullptr, *chbOnlyPaid = nullptr, *chbHavePaid = nullptr, *chbRealTime = nullptr,
              *chbPrepayment = nullptr, *chbAcTypeOnPeriod = nullptr, *chbAcTypeBePayed = nullptr;
    class QTimer *tmRealTime = nullptr;
    QLabel *lblCompanyInfo = nullptr, *lblAccountType = nullptr, *lblPersonalCommMan = nullptr;
    QToolButton *btnCompanyInfoFilter = nullptr, *btnAccountTypeFilter = nullptr, *btnPersonalCommManFilter = nullptr;
    // The branches to report on (kinds with a branch filter; none checked: all).
    TfrmMultiselectWrapper *CompanyInfoList() const { return FwrCompanyInfo.get(); }
    // The balance-account types of the balances (with the installation's switch; none checked: all).
    TfrmMultiselectWrapper *AccountTypeList() const { return FwrAccountType.get(); }
    // The commercial managers of the document sums (with the installation's switch).
    TfrmMultiselectWrapper *ManagerList() const { return FwrPersonalCommMan.get(); }
    // The status line of the client kinds: the number of calls and their duration, or the volume.
    QString StatusText() const { return FStatusText; }
    // The text of the state column: who cancelled a payment, when and why (empty otherwise).
    QString StateText(TbuRecord R) const;
    // The colour of a client state's rows (invalid: the grid's own).
    QColor StateColor(qint64 AClientState) const { return FStateColors.value(AClientState); }
    TbvxAction *acGoToClient = nullptr, *acGoToAccount = nullptr, *acGoToPayment = nullptr, *acGoToBill = nullptr,
               *acGoToClaim = nullptr, *acSendClaims = nullptr, *acAddColumns = nullptr;
    // The documents kind: the extra columns of parameters and classifiers chosen by the user.
    TChildFieldsHelper *ChildFields() const { return FChildFields.get(); }
    // The claims of the grid's selected rows.
    QList<qint64> SelectedClaimIds();

    qint64 CurrentId(const char *AField) const;

protected:
    void DoInit() override;
    void DoLoadData() override;
    void DoLoadState() override;
    void DoSaveState() override;
    void DoRefresh() override;

private:
    void ShowFromDate(bool AVisible);
    QToolBar *AddBar(const char *AName);
    // The toolbars and actions of the payments' service types, the claims and the charges.
    void BuildKindBars();
    void LoadKindData();
    void LoadKindState(const QString &ASection);
    void SaveKindState(const QString &ASection);
    void KindParams(TPosReportParams &AParams) const;
    // The charges kind: the payments distributed over the charges once per load (in memory).
    void DistributeCharges();
    void UpdateTitle();
    void UpdateTotals();
    void MarkPaymentStates();
    void HookStatePictures();
    void cmbDebtsByPeriodsModeChange();
    void chbByContractsClick();
    void PrepaymentChecksChange();
    bool HasCompanyFilter() const;
    TbvxAction *AddGoTo(const char *AName, const QString &ACaption, const char *AField,
                        const std::function<void(qint64 ClientId, qint64 Id)> &AGo);

    TPosReport FMode = prAllBalance;
    qint64 FClientID = 0;
    QString FClientName;
    TswTBPeriod *FPeriod = nullptr, *FPaymPeriod = nullptr, *FBillPeriod = nullptr;
    int FBarAt = 0;
    bool FShowNullBalances = false, FShowAccountsWithNullBalances = true;
    int FSumDecimalPlaces = 0;
    int FCalcDebtMode = 0;
    bool FStateLoaded = false;
    bool FReading = false; // a refresh is under way
    std::unique_ptr<TfrmMultiselectWrapper> FwrCompanyInfo, FwrAccountType, FwrPersonalCommMan;
    std::unique_ptr<TChildFieldsHelper> FChildFields;
    QString FStatusText;
    QHash<qint64, QColor> FStateColors;
};

// Hands the main window's new client to the open report windows of the client kinds.
void PosReportsFollowClient(qint64 AClientID, const QString &AClientName);

// Opens the report window of the kind, or brings the open one forward; the main window's hooks
// and client are handed over each time.
QPointer<TswDataForm> ShowPosReport(QWidget *AOwner, TPosReport AKind, qint64 AClientID, const QString &AClientName,
                                    const std::function<void(TframePosReport *)> &AHook);
void RegisterPosReportClasses();
