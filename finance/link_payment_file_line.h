#pragma once
// The assignment of a payment-file line by hand: the line's payment, its client (chosen when the
// database found none), the currency and one of the client's balance accounts in it; "Зачесть"
// books the line onto that account in one piece of work and stays open on any refusal.

#include "payments/data/payment_files.h"

#include <QComboBox>
#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class TbuDBConnection;

// A drop-down that asks for its items when it opens empty.
class TLazyComboBox : public QComboBox
{
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    std::function<void()> OnEmptyPopup;
    void showPopup() override;
};

class TfrmLinkPaymentFileLine : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmLinkPaymentFileLine(QWidget *AParent = nullptr, TbuDBConnection *ADB = nullptr);
    // The line to assign; the dialog is filled from it.
    void Preload(const TPaymentFileRoutines::TLine &ALine);
    void LoadAccounts();
    void ClearAccounts();
    qint64 ClientId() const { return FClientID; }
    qint64 AccountId() const;
    QString Currency() const;

    // Checks the choice, then books the line; a refusal keeps the dialog open with its message.
    void done(int AResult) override;

    // The client chooser (ChooseClient) and the chooser of one of the listed accounts (a list of
    // them) unless replaced (tests).
    std::function<bool(qint64 &AClientId, QString &AClientName)> ChooseClient;
    std::function<bool(const QList<QPair<qint64, QString>> &AAccounts, qint64 &AAccountId)> ChooseAccount;

    QLabel *lblPaymentDT = nullptr, *lblPaymentDTV = nullptr, *lblPaymentSumm = nullptr, *lblPaymentSummV = nullptr,
           *lblPaymentRemark = nullptr, *lblClientName = nullptr, *lblCurrency = nullptr, *lblAccounts = nullptr;
    QPushButton *btnSelectClient = nullptr, *btnSelectAccount = nullptr, *btnOk = nullptr;
    QComboBox *cmbCurrency = nullptr;
    TLazyComboBox *cmbAccounts = nullptr;

private:
    void SelectClient();
    void SelectAccount();
    TbuDBConnection *FDB;
    TPaymentFileRoutines::TLine FRecord;
    qint64 FClientID = 0;
    QList<QPair<qint64, QString>> FAccounts;
};
