#pragma once
// The cashier's tabs of a client's money: "Платежи" (TframeClientPayments) and "Платежные
// документы (счета)" (TframeClientBills). Each shows under its list the other side of the links of
// the row under the cursor (the same classes in their linked mode). What a user changes is done
// by the routines; afterwards the rows touched are read again, so that what the tab shows and what
// it offers follow the database.

#include "payments/data/payment_links.h"
#include "payments/payment_dialogs.h"

#include <QDate>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAction;
class QDateEdit;
class QLabel;
class QTableWidget;
class QToolBar;
class TbuDBConnection;
class TframeClientBills;
class TswTBPeriod;

class TframeClientPayments : public QWidget
{
    Q_OBJECT
public:
    enum TMode { pmDefault, pmLinked };
    explicit TframeClientPayments(QWidget *Parent = nullptr, TbuDBConnection *ADB = nullptr, TMode AMode = pmDefault);
    ~TframeClientPayments() override;

    // Reloads only for another client (or bill in the linked mode).
    void UpdateClient(qint64 AClientId);
    qint64 ClientId() const { return FClientId; }
    void SetBillID(qint64 ABillId);
    void SetPeriod(const QDate &AFrom, const QDate &ATo);
    void Refresh();
    // Makes the payment the current row, loading it when it is the client's but outside the
    // period or hidden by a filter; false (and a beep) when the client has no such payment.
    bool GoToPayment(qint64 APaymentDocId);
    void RefreshCurrent();
    qint64 CurrentPaymentId() const;
    QList<qint64> SelectedIds() const;
    const QList<TPaymentLinks::TPayment> &Rows() const { return FRows; }
    // The cell text of a payment's row (columns as enumerated below); empty when not shown.
    QString Cell(qint64 APaymentDocId, int AColumn) const;
    // The list takes the focus (after a jump to one of its payments).
    void FocusList();
    // The jumps of the panel of the current payment's bills, given by the program: to a bill, and
    // its print preview (pmDefault only: the linked mode has no panel).
    void SetLinkedBillJumps(std::function<void(qint64 BillId)> AGoToBill,
                            std::function<void(QWidget *Owner, qint64 BillId)> APreview);

    void acNewExecute();
    void acCancelExecute();
    void acDeleteExecute();
    void acLinkExecute();
    void acMoveExecute();
    void acUnlinkExecute();
    // "Уст. дату пост. платежа" (AKind 0) and "Уст. дату платежа" (AKind 1) of the selected payments.
    void acSetPaymentDateExecute(int AKind);
    void acLinkToAccountExecute();

    // Dialogs and jumps, replaced by tests and set by the main window.
    std::function<bool(QString &Reason, bool &Delete)> AskCancel;
    std::function<qint64(qint64 ClientId)> ShowNewPayment;
    std::function<bool(qint64 BillId, qint64 PaymentDocId)> ShowLink;
    std::function<qint64(const QList<TPaymentLinks::TBill> &)> ChooseBill;
    std::function<bool(const TPaymentLinks::TPayment &)> ShowMove;
    // The date asked for (AKind 0 may come back invalid: no receipt date).
    std::function<bool(int AKind, QDateTime &ADate)> AskDate;
    std::function<qint64(const QList<TPaymentLinks::TAccount> &)> ChooseAccount;
    std::function<void(qint64 AccountId)> OnGoToAccount;
    std::function<void(qint64 PaymentDocId)> OnGoToPayment; // linked mode
    // The fiscal documents of a payment ("Статус фискализации..."), set by the program.
    std::function<void(qint64 PaymentDocId)> OnGoToFiscalDocs;
    // The line of the imported payment file a payment came from (unset: the command is hidden).
    std::function<void(qint64 PaymentFileLineId)> OnGoToPaymentFileLine;
    // After money moved: the balances beside follow, the linked side is read again.
    std::function<void()> OnChanged;

    QToolBar *tbPeriod = nullptr, *tbData = nullptr;
    QAction *acNew = nullptr, *acCancel = nullptr, *acDelete = nullptr, *acLink = nullptr, *acMove = nullptr,
            *acGoToAccount = nullptr, *acSetPaymentDate = nullptr, *acSetPaymentInDate = nullptr,
            *acLinkToAccount = nullptr, *acHideCanceled = nullptr, *acOnlyNotZero = nullptr, *acRefresh = nullptr,
            *acGoToPayment = nullptr, *acUnlink = nullptr, *acGoToFiscalDocs = nullptr,
            *acGoToImportPayment = nullptr;
    QDateEdit *edFrom = nullptr, *edTo = nullptr;
    TswTBPeriod *FPeriod = nullptr; // pmDefault only

    enum { colState, colDate, colAccount, colType, colName, colSum, colNds, colTotal, colRest, colCurrency, colLinkSum,
           colCancel, colCount };

private:
    void Fill();
    void FillRow(int ARow, const TPaymentLinks::TPayment &P);
    bool Accepted(const TPaymentLinks::TPayment &P) const;
    int RowOf(qint64 AId) const;
    const TPaymentLinks::TPayment *Current() const;
    void UpdateActions();
    void UpdateBillsPanel();
    QTableWidget *grid = nullptr;
    TframeClientBills *frameBills = nullptr;
    TbuDBConnection *FDB = nullptr;
    TMode FMode = pmDefault;
    qint64 FClientId = 0, FBillId = 0, FLocatingId = -1;
    QList<TPaymentLinks::TPayment> FRows;
};

class TframeClientBills : public QWidget
{
    Q_OBJECT
public:
    enum TMode { bmDefault, bmLinked };
    explicit TframeClientBills(QWidget *Parent = nullptr, TbuDBConnection *ADB = nullptr, TMode AMode = bmDefault);
    ~TframeClientBills() override;

    void UpdateClient(qint64 AClientId);
    qint64 ClientId() const { return FClientId; }
    void SetPaymentDocID(qint64 APaymentDocId);
    void SetPeriod(const QDate &AFrom, const QDate &ATo);
    void Refresh();
    bool GoToBill(qint64 ABillId);
    void RefreshCurrent();
    qint64 CurrentBillId() const;
    const QList<TPaymentLinks::TBill> &Rows() const { return FRows; }
    QString Cell(qint64 ABillId, int AColumn) const;
    // The list takes the focus (after a jump to one of its bills).
    void FocusList();
    // The jump of the panel of the current bill's payments to a payment, given by the program
    // (bmDefault only: the linked mode has no panel).
    void SetLinkedPaymentJump(std::function<void(qint64 PaymentDocId)> AGoToPayment);
    // The floating payment window while it is open.
    TfrmRegBillPayment *FloatingPayment() const { return FfrmRegBillPayment; }
    void SetFloatingPayment(bool AValue) { FFloating = AValue; }

    void acPayExecute();
    void acLinkExecute();
    void acStornoExecute();
    void acUnStornoExecute();
    void acUnlinkExecute();
    // "Просмотреть": the current document's print preview; "Документ не найден" when it is gone.
    void acViewExecute();

    std::function<bool(qint64 BillId)> ShowPay; // the modal payment; true when paid
    std::function<bool(qint64 BillId, qint64 PaymentDocId)> ShowLink;
    std::function<qint64(const QList<TPaymentLinks::TPayment> &)> ChoosePayment;
    std::function<bool(QDate &)> AskStornoDate;
    std::function<void(qint64 BillId)> OnGoToBill; // linked mode
    // The preview through the document templates, given by the program (the module of document
    // packs sits above this one); unset, "Просмотреть" stays disabled.
    std::function<void(QWidget *Owner, qint64 BillId)> ShowBillPreview;
    std::function<void()> OnChanged;

    QToolBar *tbPeriod = nullptr, *tbData = nullptr;
    QAction *acPay = nullptr, *acLink = nullptr, *acStorno = nullptr, *acUnStorno = nullptr, *acOnlyNotZero = nullptr,
            *acRefresh = nullptr, *acLinks = nullptr, *acGoToBill = nullptr, *acUnlink = nullptr, *acView = nullptr;
    QDateEdit *edFrom = nullptr, *edTo = nullptr;

    enum { colState, colNumber, colDate, colDocType, colBase, colPeriod, colTotal, colPayed, colRest, colCurrency,
           colAccount, colLinkSum, colCount };

private:
    void Fill();
    void FillRow(int ARow, const TPaymentLinks::TBill &B);
    bool Accepted(const TPaymentLinks::TBill &B) const;
    int RowOf(qint64 AId) const;
    const TPaymentLinks::TBill *Current() const;
    void UpdateActions();
    void UpdatePaymentsPanel();
    void Changed();
    QTableWidget *grid = nullptr;
    TframeClientPayments *framePayments = nullptr;
    TbuDBConnection *FDB = nullptr;
    TMode FMode = bmDefault;
    bool FFloating = true;
    qint64 FClientId = 0, FPaymentDocId = 0, FLocatingId = -1;
    QList<TPaymentLinks::TBill> FRows;
    QPointer<TfrmRegBillPayment> FfrmRegBillPayment;
};
