#pragma once
// The charges report over all clients: the documents charged in a period and the payments onto
// the same accounts, the payments distributed over the charges (oldest first) once per load.
// Money is exact, in hundredths. A payment above every charge keeps its undistributed rest on
// its own row; an under-payment of one hundredth counts as paid.

#include <QDate>
#include <QList>
#include <QString>
#include <QtGlobal>

class TbuDBConnection;

struct TChargeRow
{
    bool IsPayment = false;
    qint64 ClientId = 0;
    QString ClientName;
    qint64 AccountId = 0;
    QString AccountName, Currency;
    qint64 BillId = 0;              // charges; on a payment linked to exactly one document
    QList<qint64> BillIds;          // a payment's linked documents
    QString ChargeCountName, BillPeriod;
    QDate ChargeDate, PaymentDate;
    qint64 PaymentDocId = 0;
    // Hundredths; HasX false: empty.
    qint64 ChargeSum = 0, NdsChargeSum = 0, TotalChargeSum = 0;
    qint64 PaidSum = 0, RestSum = 0, TotalPaidSum = 0;
    bool HasPaid = false, HasRest = false;
    bool Visible = true;
};

class TChargesReport
{
public:
    // cbSumPaymentsOnAccount: 0 free payments count as payment, 1 they do not, 2 no distribution.
    enum TMode { smFreeAsPayment = 0, smFreeNotPayment = 1, smNoDistribution = 2 };

    // An invalid bound is open; AGroup 0: every client.
    static QList<TChargeRow> Load(TbuDBConnection *ADB, const QDate &AFrom, const QDate &ATo, const QDate &APayFrom,
                                  const QDate &APayTo, qint64 AGroup);
    // The rows as shown: the charges with what paid them, the payments left visible. The raw
    // rows are not changed, so a second call gives the same.
    static QList<TChargeRow> Distribute(const QList<TChargeRow> &ARows, TMode AMode);
    // Hundredths as "1234.56"; empty for none.
    static QString Money(qint64 ACents, bool AHas = true);
    static qint64 Cents(const QString &ADecimal);
};
