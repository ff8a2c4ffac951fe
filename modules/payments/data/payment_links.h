#pragma once
// A client's payments and payment documents and what the cashier does with them: paying a bill,
// linking and unlinking, storno, cancelling and deleting payments, free payments, moving part of
// a payment, paying several accounts at once and refunds. Every value travels as a bind, sums as
// exact decimal text; each action is one piece of work, committed when the server did it all and
// rolled back when it refused (the server checks the right and the rules).

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class TbuDBConnection;

class TPaymentLinks
{
public:
    TPaymentLinks() = delete;

    // A payment as the payments tab shows it. State: 0 untouched, 1 fully used, 2 partly used,
    // 3 cancelled.
    struct TPayment
    {
        qint64 Id = 0, ClientId = 0, AccountId = 0, PaymentFileLineId = 0, ParentId = 0;
        QString AccountName, Currency, Sum, Nds, Total, Rest, PaymentType, PaymentTypeName, Name, LinkSum;
        QDateTime PaymentDt, PaymentInDt, CancelDt;
        QString CancelDoc, CancelUser;
        int State = 0;
        bool HasFiscalDocs = false; // the register's receipts (or their returns) exist
        bool Cancelled() const { return CancelDt.isValid(); }
    };
    // A payment document. State: 0 unpaid, 1 paid, 2 partly paid, 4 storno-cancelled.
    struct TBill
    {
        qint64 Id = 0, ClientId = 0, AccountId = 0, StornoBillId = 0, DocTypeId = 0;
        QString Number, Base, DocType, Currency, Total, Payed, Rest, AccountName, LinkSum;
        QDate BillDate, BeginDate, EndDate;
        QStringList StateCodes; // codes of bill_state_types
        int State = 0;
        bool Storned() const { return StateCodes.contains(QStringLiteral("STORNED")); }
        bool StornoFixed() const { return StateCodes.contains(QStringLiteral("STORNO_FIXED")); }
    };

    // The client's payments of [AFrom, ATo] (an invalid bound is open).
    static QList<TPayment> Payments(TbuDBConnection *ADB, qint64 AClientId, const QDate &AFrom, const QDate &ATo);
    // The payments linked to a bill, with the linked sum.
    static QList<TPayment> PaymentsOfBill(TbuDBConnection *ADB, qint64 ABillId);
    // The payments that can pay the bill: same client and currency, not cancelled, with a rest
    // (above zero when "deny_link_minus_payments"), of the bill's account or none when
    // "paym_prohib_bill_w_other_ac" is set.
    static QList<TPayment> PaymentsToLink(TbuDBConnection *ADB, qint64 ABillId);
    static bool Payment(TbuDBConnection *ADB, qint64 APaymentDocId, TPayment &APayment);

    static QList<TBill> Bills(TbuDBConnection *ADB, qint64 AClientId, const QDate &AFrom, const QDate &ATo);
    static QList<TBill> BillsOfPayment(TbuDBConnection *ADB, qint64 APaymentDocId);
    // The bills a payment can pay: same client and currency, not fully paid, no storno.
    static QList<TBill> BillsToLink(TbuDBConnection *ADB, qint64 APaymentDocId);
    static bool Bill(TbuDBConnection *ADB, qint64 ABillId, TBill &ABill);
    // The document type of the code (the lowest id when several carry it); 0 when none does.
    static qint64 DocTypeByCode(TbuDBConnection *ADB, const QString &ACode);

    struct TBillPayment
    {
        qint64 BillId = 0;
        QDateTime PaymentDt;
        QString PaymentType, Name, PaymentCode;
        bool Full = true;  // the whole unpaid rest; otherwise Sum in Currency
        QString Sum, Currency;
    };
    // Books a new payment on the bill's account and binds it.
    static void PayBill(TbuDBConnection *ADB, const TBillPayment &APayment);
    // Binds an existing payment to a bill; an empty sum binds as much as both rests allow.
    static void Link(TbuDBConnection *ADB, qint64 ABillId, qint64 APaymentDocId, const QString &ASum = QString());
    static void Unlink(TbuDBConnection *ADB, qint64 ABillId, qint64 APaymentDocId);

    static void Storno(TbuDBConnection *ADB, qint64 ABillId, const QDate &ADate);
    static void UnStorno(TbuDBConnection *ADB, qint64 ABillId);

    // Cancels those of the payments that are not cancelled yet (and deletes them with ADelete),
    // all or none; the number processed. A payment with a receipt of the register gets its return
    // receipt queued.
    static int CancelPayments(TbuDBConnection *ADB, const QList<qint64> &AIds, const QString &AReason, bool ADelete);
    // Whether the journal holds an operation of the account (okAccount) or of any account of the
    // contract (okContract); with APayedBilled only those bound to a payment or a bill count.
    enum TObjectKind { okContract = 2, okAccount = 3 };
    static bool AccountHasOperations(TbuDBConnection *ADB, qint64 AId, bool APayedBilled, TObjectKind AKind);

    // Deletes cancelled payments, all or none. A cancelled payment the register fiscalised is
    // refused: its receipts stay with it.
    static void DeletePayments(TbuDBConnection *ADB, const QList<qint64> &AIds);

    struct TFreePayment
    {
        qint64 ClientId = 0;
        QDateTime PaymentDt, PaymentInDt; // PaymentInDt invalid: none
        QString PaymentType, Name, Sum, Currency;
        bool WithNds = true, AutoLink = false;
    };
    static qint64 FreePayment(TbuDBConnection *ADB, const TFreePayment &APayment);

    struct TMove
    {
        qint64 PaymentDocId = 0, AccountTo = 0;
        QDateTime MoveDt;
        QString Sum, ReasonDebit, ReasonCredit, TrNoDebit, TrNoCredit;
    };
    static void MovePayment(TbuDBConnection *ADB, const TMove &AMove);
    // Accounts a part of the payment may go to: same currency, another account; of the
    // payment's client only, or of any client whose code, name or account matches AFind.
    struct TAccount
    {
        qint64 Id = 0, ClientId = 0;
        QString Name, ClientName, Currency, Category;
    };
    static QList<TAccount> MoveTargets(TbuDBConnection *ADB, qint64 APaymentDocId, bool ASameClient,
                                       const QString &AFind = QString());
    static QList<TAccount> ClientAccounts(TbuDBConnection *ADB, qint64 AClientId);
    // The accounts a free payment may be put onto: its client's debt, service and advance
    // accounts in its currency.
    static QList<TAccount> AccountsToLink(TbuDBConnection *ADB, qint64 APaymentDocId);
    // Puts a free payment onto such an account (its whole sum comes onto the account).
    static void LinkToAccount(TbuDBConnection *ADB, qint64 APaymentDocId, qint64 AAccountId);
    // Sets the receipt date (AKind 0; an invalid date clears it) or the payment date (AKind 1)
    // of payments in force; the number changed.
    static int SetPaymentDates(TbuDBConnection *ADB, const QList<qint64> &AIds, int AKind, const QDateTime &ADate);

    struct TBatchLine
    {
        qint64 AccountId = 0;
        QString Sum;
    };
    // Pays the lines whose sum is above zero as one piece of work; AAdvance marks them all as
    // advances.
    static void BatchPayment(TbuDBConnection *ADB, const QList<TBatchLine> &ALines, const QDateTime &APaymentDt,
                             const QString &APaymentType, const QString &AName, const QString &APaymentCode,
                             bool AAutoLink, bool AAdvance = false);
    // "1 счёта", "3 счетов", "21 счёта", "11 счетов".
    static QString AccountsCountText(int ACount);

    // A refund: a debit document paid at once by what the account holds (refused when it holds
    // less). The document's id.
    static qint64 RegDebit(TbuDBConnection *ADB, qint64 AAccountId, const QDateTime &ADate, const QString &ARemark,
                           const QString &ASum);

    // The exact total of decimal texts, with two decimals at least ("350.50").
    static QString Total(TbuDBConnection *ADB, const QStringList &ASums);

    // The allowed currencies and, in AHome, the home currency ("RUB" when it is not set).
    static QStringList Currencies(TbuDBConnection *ADB, QString &AHome);

    static bool Flag(TbuDBConnection *ADB, const QString &ACode);
};
