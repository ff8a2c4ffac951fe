#pragma once
// Payments onto balance accounts as the screens call them: amounts travel as decimal text, every
// value as a bind, and a payment is a piece of work of its own, committed when the server booked
// it (the server checks the right and the rules: a positive sum in the account's currency).

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>

class TbuDBConnection;

class TPaymentRoutines
{
public:
    TPaymentRoutines() = delete;

    struct TPayment
    {
        qint64 AccountId = 0;
        QDateTime PaymentDt;
        QString Sum;      // decimal text, VAT included
        QString Currency; // the account's
        QString PaymentType;
        QString Name;
        QString PaymentCode; // empty: none
        bool AutoLink = false;
        bool Advance = false;
        QString TransactionNo;
    };
    // Books and commits the payment; its document id. Raises (nothing booked) on refusal.
    static qint64 RegPayment(TbuDBConnection *ADB, const TPayment &APayment);
    // Payments of the same total already on the account that day.
    static int SamePaymentsCount(TbuDBConnection *ADB, qint64 AAccountId, const QDate &ADay, const QString &ASum);
    // What a booked payment document brought onto its account (decimal text, VAT included) and in
    // which currency; false when there is no such document.
    static bool PaymentTotal(TbuDBConnection *ADB, qint64 APaymentDocId, QString &ASum, QString &ACurrency);
    // Marks and commits the payment as not fiscalised: a failed fiscal document with the
    // register's message, which a later retry queues again. Raises when the payment has a
    // receipt queued or made already.
    static void MarkNotFiscalised(TbuDBConnection *ADB, qint64 APaymentDocId, const QString &AError);
    // Moves and commits the account to another client; the server refuses an account whose
    // journal holds an operation of a payment or a bill.
    static void MoveAccount(TbuDBConnection *ADB, qint64 AAccountId, qint64 AClientId);

    // Code and name; payment systems only those shown for manual entry when AVisibleOnly.
    static QList<QPair<QString, QString>> PaymentTypes(TbuDBConnection *ADB);
    static QList<QPair<QString, QString>> PaymentCodes(TbuDBConnection *ADB, bool AVisibleOnly);

    // A global parameter read as a flag ("1", "Y", "true" ...); ADefault when not set.
    static bool GlobalFlag(TbuDBConnection *ADB, const QString &ACode, bool ADefault);

    // A client's balance per currency (accounts of visible categories): now, at the start of the
    // first day and at the end of the last day of a period; decimal texts.
    struct TClientBalance
    {
        QString Currency, Current, Begin, End;
    };
    static QList<TClientBalance> ClientBalances(TbuDBConnection *ADB, qint64 AClientId, const QDate &AFrom,
                                                const QDate &ATo);

    // A client's balance accounts of visible categories with their balance now and, with
    // APeriod, the start, payments, charges and end of the period [AFrom, ATo) (an invalid bound
    // is open); AAccountId > 0 reads that account alone.
    struct TAccountRow
    {
        qint64 AccountId = 0;
        QString Name, Category, CategoryName, Currency;
        QString Balance, ItBalance;            // now; ItBalance for service accounts only
        QString Start, Payments, Charges, End; // of the period, empty without one
    };
    static QList<TAccountRow> ClientAccounts(TbuDBConnection *ADB, qint64 AClientId, bool APeriod, const QDateTime &AFrom,
                                             const QDateTime &ATo, qint64 AAccountId = 0);
};
