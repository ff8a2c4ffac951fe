#pragma once
// The main window of bxPos: the client search on the left with the current client's balance per
// currency under it, and on the right the client's tabs (the balance accounts first).

#include "ui/data_form.h"

class QLineEdit;
class QListWidget;
class QMenu;
class QTabWidget;
class TframeClientBalance;
class TframeClientBills;
class TframeClientClaims;
class TframeClientPayments;
class TframeFinanceAccounts;

class TfrmMain : public TswDataFormStatus
{
    Q_OBJECT
public:
    explicit TfrmMain(QWidget *AOwner = nullptr);
    ~TfrmMain() override;

    // Finds the clients of the text; the first found becomes current. The number found.
    int Search(const QString &AText);
    // Makes the client current (0: none); the tabs and the balance follow.
    void SetClient(qint64 AClientId);
    // Shows the client tabs whose records the user may view.
    void PrepareTabs();
    // Makes the tab active; a hidden one only beeps (false).
    bool ActivateTab(QWidget *ASheet);
    qint64 ClientID() const { return FClientID; }
    QString ClientName() const { return FClientName; }
    void RefreshCaption();

    // Jumps to the homes of objects: the client, then its object on its tab. A one-argument form
    // stays with the current client; what cannot be shown beeps and leaves the client as it was.
    bool GoToClient(qint64 AClientId);
    bool GoToAccount(qint64 AAccountId);
    bool GoToAccount(qint64 AClientId, qint64 AAccountId);
    bool GoToPayment(qint64 APaymentDocId);
    bool GoToPayment(qint64 AClientId, qint64 APaymentDocId);
    bool GoToBill(qint64 ABillId);
    bool GoToBill(qint64 AClientId, qint64 ABillId);

    QLineEdit *edSearch = nullptr;
    QListWidget *lstClients = nullptr;
    TframeClientBalance *frameClientBalance = nullptr;
    QTabWidget *tcFrames = nullptr;
    TframeFinanceAccounts *frameAccounts = nullptr;
    TframeClientPayments *framePayments = nullptr;
    TframeClientBills *frameBills = nullptr;
    TframeClientClaims *frameClaims = nullptr;
    QMenu *tbiRun = nullptr;
    QAction *acBarCodePayment = nullptr, *acFiscalDocs = nullptr;

private:
    void BalancesFollow();
    qint64 FClientID = 0;
    QString FClientName;
};
