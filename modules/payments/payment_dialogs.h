#pragma once
// The dialogs of a client's payments and payment documents: the reason of a cancellation, paying
// a bill (modal or as a floating window that pays one bill after another), linking a bill with a
// payment, a free payment, moving part of a payment, paying several accounts at once and a refund.
// Each checks what the cashier typed, then hands the work to the routines in one unit; a refusal
// of the server is shown and keeps the dialog open.

#include "payments/data/payment_links.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class TbuDBConnection;
class TframeRegPayment;

// "Отмена платежа": the reason (trimmed, required) and whether to delete the payments as well.
class TfrmCancelDoc : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmCancelDoc(QWidget *Parent = nullptr);
    void done(int R) override;
    QString Reason() const;
    bool DeletePayment() const;

    QLabel *lbMsg = nullptr;
    QLineEdit *edRemark = nullptr;
    QCheckBox *chbDel = nullptr;
};
bool ShowCancelDoc(QWidget *AOwner, QString &AReason, bool &ADeletePayment);

// "Ввод платежа по счёту".
class TfrmRegBillPayment : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmRegBillPayment(QWidget *Parent = nullptr, TbuDBConnection *ADB = nullptr, bool AFloating = false);
    ~TfrmRegBillPayment() override;
    // The bill to pay; an id of 0 (or a bill without a rest) disables the dialog.
    void Preload(qint64 ABillId);
    // Checks and registers; false when refused (the dialog stays as it is).
    bool Register();
    void done(int R) override;
    qint64 BillId() const { return FBill.Id; }

    // After each payment of the floating window.
    std::function<void()> OnRegPayment;

    QGroupBox *gbBill = nullptr, *gbPayment = nullptr;
    QLabel *lblNumV = nullptr, *lblBaseV = nullptr, *lblPeriodV = nullptr, *lblCurrV = nullptr, *lblSummV = nullptr,
           *lblPayedV = nullptr, *lblCurrP = nullptr;
    TframeRegPayment *frameRegPayment = nullptr;
    QRadioButton *rbFull = nullptr, *rbCustom = nullptr;
    QLineEdit *edSummP = nullptr;
    QPushButton *btnOk = nullptr, *btnCancel = nullptr;

private:
    void UpdateSumState();
    TbuDBConnection *FDB = nullptr;
    bool FFloating = false;
    TPaymentLinks::TBill FBill;
};
bool ShowRegBillPayment(QWidget *AOwner, qint64 ABillId, TbuDBConnection *ADB = nullptr);

// "Связь счёта с платежом": the bill on the left, the payment on the right; either can be chosen
// anew among those that fit the other side.
class TfrmLinkBillPay : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmLinkBillPay(QWidget *Parent = nullptr, TbuDBConnection *ADB = nullptr);
    void SetBill(qint64 ABillId);
    void SetPaymentDoc(qint64 APaymentDocId);
    void done(int R) override;

    // The choosers, replaced by tests: the id chosen, 0 for none.
    std::function<qint64(const QList<TPaymentLinks::TBill> &)> ChooseBill;
    std::function<qint64(const QList<TPaymentLinks::TPayment> &)> ChoosePayment;

    QLabel *lblNumV = nullptr, *lblBaseV = nullptr, *lblPeriodV = nullptr, *lblBillCurrV = nullptr, *lblSummV = nullptr,
           *lblPayedV = nullptr;
    QLabel *lblPayDtV = nullptr, *lblPayTypeV = nullptr, *lblPayNameV = nullptr, *lblPayCurrV = nullptr,
           *lblPaySumV = nullptr, *lblPayRestV = nullptr;
    QPushButton *btnSelectBill = nullptr, *btnSelectPayment = nullptr;

private:
    TbuDBConnection *FDB = nullptr;
    TPaymentLinks::TBill FBill;
    TPaymentLinks::TPayment FPayment;
};

// "Ввод платежа без балансового счёта" of a client; the new payment's id, 0 on Cancel.
class TfrmNewPaymentDoc : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmNewPaymentDoc(qint64 AClientId, QWidget *Parent = nullptr, TbuDBConnection *ADB = nullptr);
    void done(int R) override;
    qint64 PaymentDocId() const { return FId; }

    QDateEdit *edPaymentDT = nullptr, *edPaymentInDt = nullptr;
    QComboBox *cmbPaymentType = nullptr, *cmbCurrency = nullptr;
    QLineEdit *edRemark = nullptr, *edSumm = nullptr;
    QCheckBox *ckhIsWithNds = nullptr, *chkAutoLink = nullptr, *chkSetInDT = nullptr;
    QLabel *lblSumm = nullptr;

private:
    TbuDBConnection *FDB = nullptr;
    qint64 FClientId = 0, FId = 0;
};
qint64 ShowNewPaymentDoc(QWidget *AOwner, qint64 AClientId, TbuDBConnection *ADB = nullptr);

// "Перенос части платежа на балансовый счёт".
class TfrmMovePayment : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmMovePayment(const TPaymentLinks::TPayment &APayment, QWidget *Parent = nullptr,
                             TbuDBConnection *ADB = nullptr);
    void done(int R) override;
    // Fills the list of target accounts: the client's own, or those of any client found by text.
    void FillAccounts();

    QDateEdit *edMovePaymentDT = nullptr;
    QLineEdit *edSum = nullptr, *edFind = nullptr, *edRemarkDebet = nullptr, *edRemarkCredit = nullptr, *edTND = nullptr,
              *edTNC = nullptr;
    QLabel *lblCurrV = nullptr;
    QCheckBox *chbSameClient = nullptr, *chbSaveDate = nullptr;
    QComboBox *cmbAccount = nullptr;

private:
    // "запомнить", its date and "Тот же клиент", kept for the next move.
    void SaveSettings();
    TbuDBConnection *FDB = nullptr;
    TPaymentLinks::TPayment FPayment;
};

// "Ввод платежей по балансовым счетам": a sum per account of one currency, debts proposed.
class TfrmRegAccPayments : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmRegAccPayments(qint64 AClientId, QWidget *Parent = nullptr, TbuDBConnection *ADB = nullptr);
    ~TfrmRegAccPayments() override;
    void done(int R) override;
    // Shows the accounts of the currency chosen (the sums typed for others are kept).
    void ShowCurrency();

    QComboBox *cmbCurr = nullptr;
    QTableWidget *grid = nullptr;
    TframeRegPayment *frameRegPayment = nullptr;
    QCheckBox *chkAutoLink = nullptr, *chbIsAdvance = nullptr;
    QWidget *pnlAutoLink = nullptr;

private:
    struct TLine
    {
        TPaymentLinks::TAccount Account;
        QString Balance, Sum;
    };
    void KeepTypedSums();
    TbuDBConnection *FDB = nullptr;
    QList<TLine> FLines;
};

// "Возврат денежных средств" from one account.
class TfrmRegDebit : public QDialog
{
    Q_OBJECT
public:
    TfrmRegDebit(qint64 AAccountId, const QString &AAccountName, const QString &ACurrency, QWidget *Parent = nullptr,
                 TbuDBConnection *ADB = nullptr);
    void done(int R) override;

    QDateEdit *edDate = nullptr;
    QLineEdit *edRemark = nullptr, *edSumm = nullptr;
    QLabel *lblCurrency = nullptr;

private:
    TbuDBConnection *FDB = nullptr;
    qint64 FAccountId = 0;
};
