#pragma once
// TframeNettingBalance: the netting balance ("Взаимозачёт") of a partner operator's account for a
// period: the bills and payments both ways and the corrections, each on its tab, the start and
// end balances in exact decimals, and a new start balance and new bills and payments saved as
// one piece of work. TframeCurrRates: the dated currency pair rates of a period, added, changed
// and deleted through TfrmCurrRate.

#include <QAbstractSpinBox>
#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>

#include "prepaid/data/curr_rates_routines.h"
#include "prepaid/data/netting_routines.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QToolButton;
class TbuDBConnection;
class TswTBPeriod;
class TNettingBalanceEdit;

// A decimal of up to 4 places that may stay empty (no value); the up-down buttons step by one
// exactly, without passing through a double.
class TNettingBalanceEdit : public QAbstractSpinBox
{
public:
    explicit TNettingBalanceEdit(QWidget *AParent = nullptr);
    void SetText(const QString &AText);
    QLineEdit *Editor() const { return lineEdit(); }
    // The value as a decimal text with a point; empty for none.
    QString Decimal() const;
    void stepBy(int ASteps) override;
    QValidator::State validate(QString &AInput, int &APos) const override;

protected:
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }
};

class TframeNettingBalance : public QWidget
{
    Q_OBJECT
public:
    explicit TframeNettingBalance(QWidget *AParent = nullptr);
    ~TframeNettingBalance() override;
    // The window's local settings: the currency, the two checks and the last report printed.
    void LoadState();
    void SaveState();
    void SetConnection(TbuDBConnection *ADB);
    // A client other than the current one: its name read, the account looked up again.
    Q_INVOKABLE void SetClient(qint64 AClientId);
    qint64 ClientId() const { return FClientId; }
    qint64 AccountId() const { return FAccountId; }
    void Refresh();
    // The "..." button's chooser: the operator whose netting is shown.
    void SelectClient();
    // Saves what was entered; false (with the message) when it was refused.
    bool Apply();
    // Adds an unsaved bill from the operator or a payment of side A or B.
    void AddBillB(const TNettingRoutines::TBillB &ABill);
    void AddPayment(const TNettingRoutines::TPayment &APayment);
    // The row shown at ARow of the bills from the operator or of a payments tab: changed through
    // the row's dialog, or deleted (a saved row at the next OK, an unsaved one at once).
    void EditRow(QTableWidget *AGrid, int ARow);
    void DeleteRow(QTableWidget *AGrid, int ARow);
    bool Modified() const;
    // The row dialogs; tests replace them. False on Cancel.
    static std::function<bool(QWidget *, TNettingRoutines::TBillB &)> &EditBillDialog();
    static std::function<bool(QWidget *, TNettingRoutines::TPayment &)> &EditPaymentDialog();
    // The report of the window after OK: the templates linked to "bvx_netting_balance".
    void FillReports();
    void PrintReport();

    QLabel *lblClientName = nullptr;
    QToolButton *btnSelectClient = nullptr, *btnPeriod = nullptr;
    QComboBox *cmbAccount = nullptr, *cmbCurrency = nullptr;
    QDateEdit *edFrom = nullptr, *edTo = nullptr;
    QLabel *lblBegBalance = nullptr, *lblEndBalance = nullptr;
    // The new start balance: empty for none, up to 4 decimals.
    TNettingBalanceEdit *edSetStartBalance = nullptr;
    QCheckBox *chkDontClose = nullptr;
    QTabWidget *tabs = nullptr;
    QTableWidget *gridBillsA = nullptr, *gridBillsB = nullptr, *gridPaymA = nullptr, *gridPaymB = nullptr,
                 *gridCorrs = nullptr;
    QPushButton *btnOk = nullptr, *btnCancel = nullptr, *btnRefresh = nullptr, *btnAddBill = nullptr,
                *btnAddPayment = nullptr, *btnEditRow = nullptr, *btnDeleteRow = nullptr;
    QWidget *pnlPrintDoc = nullptr;
    QCheckBox *chkShowReport = nullptr;
    QComboBox *cmbReports = nullptr;

private:
    void ShowLists();
    void UpdateState();
    // The saved rows that were changed or deleted, to be written at OK.
    QList<TNettingRoutines::TBillB> ChangedBills() const;
    QList<TNettingRoutines::TPayment> ChangedPayments() const;
    void ForgetChanges();
    void ShowClientName();
    void LoadAccounts();
    TbuDBConnection *FDB = nullptr;
    std::unique_ptr<TswTBPeriod> FPeriod;
    qint64 FClientId = 0, FAccountId = 0;
    QString FClientName, FCurrency;
    TNettingRoutines::TSummary FSummary;
    // FBillsB and FPayments as edited, FStored* as read; F*Rows: what each grid row shows
    // (index into the saved rows, or -1 - index into the new ones).
    QList<TNettingRoutines::TBillB> FBillsB, FStoredBills, FNewBills;
    QList<TNettingRoutines::TPayment> FPayments, FStoredPayments, FNewPayments;
    QList<int> FBillRows, FPaymARows, FPaymBRows;
    bool FRefreshing = false;
};

class TfrmCurrRate : public QDialog
{
    Q_OBJECT
public:
    // AOld.From empty: a new rate.
    TfrmCurrRate(TbuDBConnection *ADB, const TCurrRatesRoutines::TRate &AOld, const TCurrRatesRoutines::TRate &AInitial,
                 QWidget *AParent = nullptr);
    TCurrRatesRoutines::TRate Rate() const;
    void accept() override;

    QDateEdit *edDate = nullptr;
    QComboBox *cmbFrom = nullptr, *cmbTo = nullptr;
    QLineEdit *edRate = nullptr;

private:
    TbuDBConnection *FDB;
    TCurrRatesRoutines::TRate FOld;
};

class TframeCurrRates : public QWidget
{
    Q_OBJECT
public:
    explicit TframeCurrRates(QWidget *AParent = nullptr);
    void SetConnection(TbuDBConnection *ADB);
    void Refresh();
    void NewRate();
    void EditRate();
    void DeleteRate();

    QCheckBox *chkFrom = nullptr, *chkTo = nullptr;
    QDateEdit *edFrom = nullptr, *edTo = nullptr;
    QTableWidget *grid = nullptr;
    QPushButton *btnNew = nullptr, *btnEdit = nullptr, *btnDelete = nullptr, *btnRefresh = nullptr;
    const QList<TCurrRatesRoutines::TRate> &Rates() const { return FRates; }

private:
    TbuDBConnection *FDB = nullptr;
    QList<TCurrRatesRoutines::TRate> FRates;
};
