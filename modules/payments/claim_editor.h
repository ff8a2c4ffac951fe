#pragma once
// "Обращение к клиенту": the editor of one claim, one piece of work from opening to OK (commit)
// or Cancel (rollback). A new claim for payment gets its default debt, text and debt bills at
// once; the tools recompute them, the debt bills dialog edits them, the form is printed, mailed
// (queued in the same piece of work: Cancel takes the mail back) or recorded as sent by hand.

#include "payments/data/claims.h"

#include <QDialog>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTableWidget;
class QToolBar;
class QToolButton;
class QWidget;
class TbuDBConnection;

class TfrmClientClaim : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmClientClaim(QWidget *Parent, TbuDBConnection *ADB);
    ~TfrmClientClaim() override;
    // The claim to edit: an existing one (by id) or a new one (ClaimId 0). Begins the piece of
    // work; false (with the message shown) when it could not begin.
    bool Preload(const TClaim &AClaim);
    void done(int R) override;
    const TClaim &Claim() const { return FClaim; }

    // Tools (also the toolbar's).
    void ReturnClaimDetails();
    void CreateClaimText();
    void ShowClaimsBills();
    void CreateForm();
    void SendByMail();
    void FictSend(const QDateTime &AMoment);

    QComboBox *cmbTypes = nullptr, *cbClaimMode = nullptr, *cbAccountName = nullptr;
    QLineEdit *edClientName = nullptr, *edContractNames = nullptr, *edClaimSum = nullptr, *edReportName = nullptr,
              *edOrderNum = nullptr;
    QPlainTextEdit *memText = nullptr, *memEnclosure = nullptr;
    QDateEdit *edClaimDate = nullptr, *edContractDate = nullptr;
    QDateTimeEdit *edCreateDate = nullptr;
    QCheckBox *chbCurrentDateTime = nullptr;
    QLabel *lblCurrV = nullptr;
    QWidget *pnlContractsDebt = nullptr, *pnlEnclosure = nullptr;
    QToolBar *tbMain = nullptr;
    QAction *tbiClaimDetails = nullptr, *tbiReturnClaimDetails = nullptr, *tbiCreateClaimText = nullptr,
            *tbiClaimsBills = nullptr, *tbiReport = nullptr, *tbiSend = nullptr, *tbiFictSend = nullptr,
            *tbiSendChange = nullptr;
    QToolButton *btnSelectFRReport = nullptr, *btnClearFRReport = nullptr;

private:
    // Writes the controls into the claim and the claim into the database (no commit).
    void SavePoint();
    void ShowValues();
    void ShowDetails();
    void TypeChanged();
    void ModeChanged();
    void Failed(const std::exception &E);

    TbuDBConnection *FDB = nullptr;
    TClaim FClaim;
    QList<TClaimTypeRow> FTypes;
    bool FWasReturn = false;
    bool FLoaded = false;
    bool FStarted = false;
};

// "Счета претензии": the documents a claim demands, with delete and "По умолчанию"; its changes
// stay in the editor's piece of work.
class TfrmClaimsBills : public QDialog
{
    Q_OBJECT
public:
    TfrmClaimsBills(QWidget *Parent, TbuDBConnection *ADB, qint64 AClaimId);
    void Reload();
    QTableWidget *grid = nullptr;

private:
    TbuDBConnection *FDB = nullptr;
    qint64 FClaimId = 0;
};

// Opens the editor on each claim in turn (nothing left uncommitted between them); the number
// confirmed with OK.
int EditClaims(QWidget *AOwner, TbuDBConnection *ADB, const QList<qint64> &AClaimIds);

// The interactive creation for one client: the claims of its debts made and opened one by one,
// each its own piece of work. The number kept.
int CreateClientClaimsInteractive(QWidget *AOwner, TbuDBConnection *ADB, qint64 AClientId, const QDateTime &AOnDate,
                                  qint64 AAccountId, int AMode);
