#pragma once
// The netting balance of a partner operator's account as its window calls it: the account of a
// client and currency, the five lists of a period, the start and end balances computed by the
// database in exact decimals, and the saving of the edits as one piece of work.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class TbuDBConnection;

class TNettingRoutines
{
public:
    TNettingRoutines() = delete;

    // The client's netting account in the currency; 0 when there is none.
    static qint64 FindAccount(TbuDBConnection *ADB, qint64 AClientId, const QString &ACurrency);

    // Decimal texts.
    struct TSummary
    {
        QString Start, BillsA, BillsB, PaymentsA, PaymentsB, Corrections, End;
    };
    static TSummary Summary(TbuDBConnection *ADB, qint64 AAccountId, const QDate &AFrom, const QDate &ATo);

    struct TBillA
    {
        qint64 BillId = 0;
        QString BillDate, DocType, BillNumber, BeginDate, EndDate, Sum, BillGroup, Currency;
    };
    struct TBillB
    {
        qint64 Id = 0;
        QDate BeginDate, EndDate;
        QString Name, Sum;
        bool Deleted = false;
    };
    struct TPayment
    {
        qint64 Id = 0;
        QString Side; // "A" from the operator, "B" to him
        QDate OperDt;
        QString Sum, Remark;
        bool Deleted = false;
    };
    struct TCorrection
    {
        QString OperDt, Sum, Remark;
    };
    static QList<TBillA> BillsA(TbuDBConnection *ADB, qint64 AAccountId, const QDate &AFrom, const QDate &ATo);
    static QList<TBillB> BillsB(TbuDBConnection *ADB, qint64 AAccountId, const QDate &AFrom, const QDate &ATo);
    static QList<TPayment> Payments(TbuDBConnection *ADB, qint64 AAccountId, const QString &ASide, const QDate &AFrom,
                                    const QDate &ATo);
    static QList<TCorrection> Corrections(TbuDBConnection *ADB, qint64 AAccountId, const QDate &AFrom, const QDate &ATo);

    // The client's name; empty when there is no such client.
    static QString ClientName(TbuDBConnection *ADB, qint64 AClientId);
    struct TAccount
    {
        qint64 Id = 0;
        QString Name, Currency;
    };
    // Every balance account of the client.
    static QList<TAccount> Accounts(TbuDBConnection *ADB, qint64 AClientId);

    // Saves in one piece of work into AAccountId, or (0) the client's netting account in the
    // currency, taken (opened when missing) inside it; the new
    // start balance when given (AStartBalance not empty), the changed bill and payment rows.
    // Gives the account; raises with nothing saved.
    static qint64 Save(TbuDBConnection *ADB, qint64 AClientId, qint64 AAccountId, const QString &ACurrency, const QDate &AFrom,
                       const QString &AStartBalance, const QList<TBillB> &ABills, const QList<TPayment> &APayments);

    // The exact sum of decimal texts (a leading "--" cancels); "0" for none.
    static QString SumOf(TbuDBConnection *ADB, const QStringList &AParts);

};
