#pragma once
// "Оплата по штрих-кодам": the cashier scans a bill's bar code (or types its number), sees the
// client, the bill and what is due, and pays it on the bill or on the client's account. With
// the cash register in use each payment goes into the panel's print buffer and stays
// uncommitted until the panel prints; without it each payment is committed at once. Either way
// the window works only on its own payments: it refuses to start while the session holds other
// unsaved work.

#include "cashdesk/data/cash_desk_routines.h"

#include <QDialog>

#include <functional>

class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TbuDBConnection;
class TframeCahsRegisterPD;
class TframeRegPayment;
class IFiscalDriver;

// A read-only page in a window of its own ("Просмотр"); links are not followed.
QDialog *MakeHtmlView(QWidget *AParent, const QString &ATitle, const QString &AHtml);

class TfrmBarCode : public QDialog
{
    Q_OBJECT
public:
    // With the cash register in use the panel drives the process's one register.
    explicit TfrmBarCode(TbuDBConnection *ADB, QWidget *AParent = nullptr);
    ~TfrmBarCode() override;

    // The bar code or the number in the edit; the bill shown after it (false: none).
    bool FindByBarCode();
    bool FindByNumber();
    // Books the payment shown; false when refused (the message was shown).
    bool RegPayment();
    void ClearInfo();
    bool UseCashRegister() const { return FUseCashRegister; }
    const TCashBill &Bill() const { return FBill; }
    bool IsRegBillPayment() const { return FIsRegBillPayment; }
    // Several bills found: which one (index, -1 none). Default: a list to choose from.
    std::function<int(const QList<TCashBill> &)> ChooseBill;
    // Ask "Оплатить?" after a search (off in tests that drive the button themselves).
    bool AskToPay = true;

    QLineEdit *edBarCode = nullptr, *edFindBillNumber = nullptr;
    QToolButton *btnFindByBarCode = nullptr, *btnFindByBillNumber = nullptr;
    QDateEdit *edBeginDt = nullptr, *edEndDt = nullptr;
    // The document's information page and the contract's information (title, page), each in a
    // window of its own; replaced by tests.
    std::function<void(const QString &, const QString &)> ShowHtml;
    void ShowBillInfo();
    void ShowContractInfo();

    QLabel *lbClient = nullptr, *lbPhone = nullptr, *lbAddress = nullptr, *lbAddInfo = nullptr, *lbContractInfo = nullptr,
           *lblContract = nullptr, *lblDocType = nullptr, *lblBillNumber = nullptr,
           *lbBillDate = nullptr, *lblPeriod = nullptr, *lblCurrency = nullptr, *lblTotalSum = nullptr,
           *lblPayedSum = nullptr, *lblAccountBalace = nullptr, *lblSum = nullptr, *lblCurrP = nullptr;
    QWidget *pnlCurrentBalance = nullptr;
    TframeRegPayment *frameRegPayment = nullptr;
    QLineEdit *edSumm = nullptr;
    QPushButton *btnRegPayment = nullptr;
    QGroupBox *grpCashRegister = nullptr;
    TframeCahsRegisterPD *frameCahsRegister = nullptr;

    // Closing with payments in the buffer asks first; the window's uncommitted ones are undone.
    void done(int R) override;

private:
    bool Find(const QList<TCashBill> &ABills);
    void ShowBill();
    void UpdateButtons();
    bool MayClose();

    TbuDBConnection *FDB;
    bool FUseCashRegister = false;
    bool FIsRegBillPayment = true;
    TCashBill FBill;
    QString FAccountBalance;
};
