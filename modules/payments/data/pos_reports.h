#pragma once
// The finance program's reports over all clients: the kinds, their containers and captions, the
// options of a run as bind values of the kind's database function (db: the modules' report schemas, bvx_*_reports), the
// read of a report inside a savepoint, exact totals per currency, and the calculation mode of
// debts that all users share.

#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

class TbuBindVariables;
class TbuDBConnection;

// The kinds in their stored order (the ordinal names a kind's settings section).
enum TPosReport : quint8 {
    prCalls,
    prZonedCalls,
    prZonedInet,
    prAllPayments,
    prAllPaySums,
    prAllBillSums,
    prAllBalance,
    prAllAccountBalance,
    prAllPrepayments,
    prAllPaymentsByBills,
    prAllPaymentsByPeriods,
    prAllDebtsByPeriods,
    prAllClaims,
    prAllCharges,
    prAllBills,
    prAllClientDebtsNotifications
};
inline constexpr int PosReportCount = 16;

// The options of one run. An invalid date is an open end.
struct TPosReportParams
{
    QDate From, To;               // the main period, both days included
    qint64 ClientGroupId = 0;     // 0: every group
    int Physical = -1;            // 1 individuals, 0 legal entities, -1 both
    int DateKind = 0;             // the period's date: 0 payment, 1 operation, 2 receipt (9: 1 document period)
    bool ByContracts = false;     // balances per contract
    bool ShowNullBalances = false;
    bool ShowAccountsWithNullBalances = true;
    QStringList AccountTypes;     // balances of these account types only (empty: all)
    QList<qint64> CompanyInfos;   // of these branches only (empty: all)
    QList<qint64> Managers;       // document sums of these commercial managers' clients only (empty: all)
    bool OnPeriod = false;        // prepayments made within the period, not only up to its end
    bool NoOffsets = false;       // prepayments of which nothing was offset
    bool PrepaymentHistory = false; // prepayments with what was offset and moved before and within the period
    bool OnlyPaid = false;        // with the history: only those offset or moved within the period
    bool HavePaid = false;        // with the history: also those fully offset before the period
    int DebtsMode = 0;            // debts by contracts (0) or by balance accounts (1)
    int CalcDebtMode = 0;         // the balance beside debts: by documents (0) or by the journal (1)
    qint64 ClientId = 0;          // the client of the client kinds
    int NotificationType = -1;    // debtor notifications: 0 calls, 1 letters, -1 both
    bool AcTypeOnPeriod = false;  // payments: the service types in force within the period, not only on its last day
    bool AcTypeBePayed = false;   // payments: only the service types that ask for payment
    QDate PayFrom, PayTo;         // charges: the payments of these days
    QDate BillFrom, BillTo;       // charges: the documents whose period meets these days
    bool Prepayment = false;      // charges: an advance payment dated by the day it was offset
    qint64 ChangerId = 0;         // charges: the payments of this staff member only (0: anybody's)
};

class TPosReports
{
public:
    TPosReports() = delete;

    static bool IsClientReport(TPosReport AKind) { return AKind <= prZonedInet; }
    // The kinds this program builds.
    static bool IsSupported(TPosReport AKind);
    static QString Caption(TPosReport AKind);
    static QString ContainerName(TPosReport AKind);

    // Why the options cannot run (empty: they can): the balances need both ends, the account
    // balances one of them unless null balances are shown, the distributions an end.
    static QString MissingDates(TPosReport AKind, const TPosReportParams &AParams);
    // The id of the container's select that a run reads.
    static QString SelectId(TPosReport AKind, const TPosReportParams &AParams);
    // Binds the options as the kind's function reads them (the container's select).
    static void Bind(TPosReport AKind, const TPosReportParams &AParams, TbuBindVariables *ABinds);
    // The global parameter that may name a site's view read instead of the kind's function
    // (empty for the kinds without one).
    static QString ViewParam(TPosReport AKind);
    // For a run from the view AView: fills the view's parameter rows of the session (they last
    // until the read's transaction ends, so call it inside ReadInSavepoint) and gives the select
    // of the view, its name checked by the database and quoted as an identifier. A name that is
    // not one, a missing view or one the user may not read raise the database's error.
    static QString PrepareView(TbuDBConnection *ADB, TPosReport AKind, const TPosReportParams &AParams,
                               const QString &AView);
    // Whether the two days lie in different months (of the same or another year).
    static bool SpansMonths(const QDate &AFrom, const QDate &ATo);

    // Runs a report's reads so that they change nothing of the session's other work: in a
    // savepoint of an open transaction that is then released, or in a transaction of its own
    // that ends (also on failure) before the error is raised.
    static void ReadInSavepoint(TbuDBConnection *ADB, const std::function<void()> &ARead);

    // The client groups for the group filter, by name.
    static QList<QPair<qint64, QString>> ClientGroups(TbuDBConnection *ADB);

    // The client states, by name.
    static QList<QPair<qint64, QString>> ClientStates(TbuDBConnection *ADB);
    // The colours of the client states that have one (the stored colour value by state id).
    static QHash<qint64, qint32> ClientStateColors(TbuDBConnection *ADB);

    // The shared calculation mode of debts (0 when the option row is missing).
    static int CalcDebtMode(TbuDBConnection *ADB);
    // Changes it as a unit of work of its own; the server checks the right.
    static void SetCalcDebtMode(TbuDBConnection *ADB, int AMode);
};

// Exact sums per currency, in ten-thousandths as the containers keep money. The text lists the
// currencies by code.
class TCurrencyTotals
{
public:
    void Add(const QString &ACurrency, qint64 ASum, qint64 ANds = 0);
    bool IsEmpty() const { return FSums.isEmpty(); }
    // "RUB: 100.00" per currency, or "RUB: 100.00 + 18.00 (НДС) = 118.00" where the VAT is not
    // zero, joined by two blanks.
    QString Text() const;
    qint64 Sum(const QString &ACurrency) const { return FSums.value(ACurrency).first; }
    qint64 Nds(const QString &ACurrency) const { return FSums.value(ACurrency).second; }
    // Ten-thousandths as text with two decimals, rounded half away from zero.
    static QString Format2(qint64 ARaw);

private:
    QMap<QString, QPair<qint64, qint64>> FSums;
};
