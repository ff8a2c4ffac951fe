#pragma once
// The cash desk's database work: finding a bill by its bar code or number, paying it on the bill
// or on the account (without committing: the caller owns the unit of work), the kinds of
// payment the register knows, and the fiscal documents of payments with the repeat of failed ones.
// Amounts travel as decimal text, every value as a bind.

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

class TbuDBConnection;

struct TCashBill
{
    qint64 BillId = -1, ClientId = -1, ContractId = -1, AccountId = -1;
    QString ClientName, Currency, OperCode, DocTypeName, BillNumber, BillBase;
    QDate BillDate, BeginDate, EndDate;
    QString TotalSum, PayedSum, RestSum; // decimal texts
    // "Счёт Б-000101 от 01.10.2026"
    QString Name() const;
};

struct TFiscalDocRow
{
    qint64 FiscalDocId = 0, PaymentDocId = 0, ClientId = 0;
    QString PaymentCode, PaymentCodeName, ClientName, Uuid, Status, Data, Error;
    int Canceled = 0;
    QDateTime CreateDt, StatusDt, UuidDt, DataDt;
};

class TCashDeskRoutines
{
public:
    TCashDeskRoutines() = delete;

    // The bills whose period lies within [AFrom, ATo] (a null date leaves its end open); by
    // number only primary documents.
    static QList<TCashBill> FindByBarCode(TbuDBConnection *ADB, const QString &ABarCode, const QDate &AFrom,
                                          const QDate &ATo);
    static QList<TCashBill> FindByNumber(TbuDBConnection *ADB, const QString &ANumber, const QDate &AFrom,
                                         const QDate &ATo);

    // The client's phone and postal address as the cash desk shows them (empty when unknown).
    static void ClientInfo(TbuDBConnection *ADB, qint64 AClientId, QString &APhone, QString &AAddress);
    // Whether the bill's payment plan takes the payment on the account rather than on the bill.
    static bool PaysOnAccount(TbuDBConnection *ADB, qint64 ABillId);

    // What to pay: bound to the bill its rest (nothing once paid); on the account its debt, or
    // the bill's rest when the account is in credit. Exact decimals.
    static QString SuggestedSum(bool ABoundToBill, const QString &ATotal, const QString &APayed,
                                const QString &AAccountBalance);
    static bool IsPaid(const QString &ATotal, const QString &APayed);

    // Book a payment in the connection's open transaction; the payment document's id.
    static qint64 PayBill(TbuDBConnection *ADB, qint64 ABillId, const QDateTime &ADt, const QString &ASum,
                          const QString &APaymentType, const QString &AName, const QString &APaymentCode);
    static qint64 PayAccount(TbuDBConnection *ADB, qint64 AAccountId, const QDateTime &ADt, const QString &ASum,
                             const QString &APaymentType, const QString &AName, const QString &APaymentCode);
    static qint64 FindAccount(TbuDBConnection *ADB, qint64 AClientId, qint64 AContractId, const QString &ACurrency,
                              const QString &AOperCode);
    static QString AccountBalance(TbuDBConnection *ADB, qint64 AAccountId);

    // Whether the user may do AVerb ('B', 'E', ...) on the object, as the server decides it.
    static bool Allowed(TbuDBConnection *ADB, const QString &AObject, const QString &AVerb);

    // The installation's switch ECR_DRIVER_INSTALLED (empty when unset).
    static QString EcrSwitchValue(TbuDBConnection *ADB);

    // payment_type -> the register's kind of payment (kkm_pt), types that have one.
    static QHash<QString, int> PaymentKinds(TbuDBConnection *ADB);

    static QList<TFiscalDocRow> FiscalDocs(TbuDBConnection *ADB, const QDate &AFrom, const QDate &ATo);
    static QList<TFiscalDocRow> FiscalDocsOfPayment(TbuDBConnection *ADB, qint64 APaymentDocId);
    // Queues each row's fiscalisation again, each as its own unit of work; the error of each row
    // that failed (empty for those queued).
    static QList<QString> RegFiscalAgain(TbuDBConnection *ADB, const QList<TFiscalDocRow> &ARows);
};
