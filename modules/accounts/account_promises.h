#pragma once
// Pages of the account card: the promised payments of the account with the payments that paid the
// current one off, and the account's credit limits by date (with no account: the default rows).
// Both read and write only through the ledger routines; states and paid sums come from the server.

#include <QDate>
#include <QDialog>
#include <QWidget>

class QAction;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QLineEdit;
class QTableWidget;

class TframeAccountPromises : public QWidget
{
    Q_OBJECT
public:
    explicit TframeAccountPromises(QWidget *Parent = nullptr);
    void SetParentId(qint64 AAccountId); // reloads
    void Refresh();
    qint64 CurrentId() const;
    void NewPromise();
    void EditPromise();
    void DeletePromises();

    QTableWidget *grdPromises = nullptr, *grdPayments = nullptr;
    QAction *vtiPayments = nullptr;

private:
    void UpdatePayments();
    qint64 FParentId = 0;
    bool FRefreshing = false;
};

// "Обещанный платёж": date and sum (and the transaction number).
class TfrmAccountPromise : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAccountPromise(QWidget *Parent = nullptr);
    QDateTimeEdit *edDate = nullptr;
    QLineEdit *edSum = nullptr, *edInfo = nullptr;
    qint64 AccountId = 0, PromiseId = 0;
    void done(int R) override;
};

class TframeZntrsAccQtyLmt : public QWidget
{
    Q_OBJECT
public:
    explicit TframeZntrsAccQtyLmt(QWidget *Parent = nullptr);
    void SetAccountId(qint64 AAccountId); // 0: the defaults; reloads
    void Refresh();
    void NewRow();
    void EditRow();
    void DeleteRow();

    QTableWidget *grdLimits = nullptr;

private:
    qint64 FAccountId = 0;
};

// "Кредитный лимит по умолчанию": the default rows in a window of their own (activated when it
// is open already); the window.
QWidget *ShowZntrsAccQtyLmt(QWidget *AMainWindow);

// "Кредитный лимит": scheme, date and value of one row.
class TfrmZntrsAccQtyLmt : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmZntrsAccQtyLmt(QWidget *Parent = nullptr);
    QComboBox *cmbPaymentSchemeName = nullptr;
    QDateEdit *edOnDate = nullptr;
    QLineEdit *edQtyLmt = nullptr;
    qint64 AccountId = 0, RowId = 0;
    void done(int R) override;
};
