#pragma once
// Agent fees in the database: the reference rows of the count dialog, the job rows of the
// billing count, the count itself (at once or queued as a server job), the job's progress, the
// counted rows and their clearing. Each takes the connection the windows work on.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

class TbuDBConnection;

// A code and the name shown for it.
struct TAgentFeeChoice
{
    QVariant Code;
    QString Name;
};

// A telephony service group with its client and contract.
struct TAgentFeeGroup
{
    qint64 ServiceGroupId = 0;
    QString ClientName, ContractIdent, Name;
};

// The progress of the queued count job.
struct TAgentFeeJobStatus
{
    qint64 Total = 0, Processed = 0, Errors = 0;
    qint64 Status = 0;
    QString Error;
};

// The arguments of a count: the tariff group re-rates the traffic group's calls of the period.
struct TAgentFeeCount
{
    qint64 TariffGroupId = 0;
    QDateTime From, To;
    QString Currency;
    bool StartJob = false;
    qint64 TrafficGroupId = 0;
};

class TAgentFeeRoutines
{
public:
    // The currencies (code, name) by code, and the kinds of test charges (value, caption).
    static QList<TAgentFeeChoice> Currencies(TbuDBConnection *DB);
    static QList<TAgentFeeChoice> MakeOperKinds(TbuDBConnection *DB);
    // The telephony service groups by client, contract and name.
    static QList<TAgentFeeGroup> TelephonyGroups(TbuDBConnection *DB);
    // One job row of the billing count per group, written and committed together.
    static void QueueBillingCount(TbuDBConnection *DB, const QList<qint64> &Groups, const QDateTime &From,
                                  const QDateTime &To, const QString &Currency, const QVariant &MakeOper);

    // The database has the submitter of the count job.
    static bool HasCountSubmitter(TbuDBConnection *DB);
    // The count queued as a job (the id of its request comes back), or run at once; committed,
    // or rolled back and raised.
    static qint64 SubmitCount(TbuDBConnection *DB, const TAgentFeeCount &Count);
    static void RunCount(TbuDBConnection *DB, const TAgentFeeCount &Count);
    // The progress of one queued request of the user's company; false when it is gone.
    static bool JobStatus(TbuDBConnection *DB, qint64 RequestId, TAgentFeeJobStatus &Status);

    // The list of the counted rows of one group (bind :1), as the tariff group (OfTariffGroup)
    // or as the traffic group, narrowed by PeriodWhere (a condition on f.call_dt, may be empty).
    static QString FeesQuery(bool OfTariffGroup, const QString &PeriodWhere);
    // The traffic of a group in a period.
    static qint64 TrafficValue(TbuDBConnection *DB, qint64 TrafficGroupId, const QDateTime &From, const QDateTime &To);
    // The counted rows and test charges of a group in a period cleared; committed, or rolled back
    // and raised. OfTariffGroup as in FeesQuery.
    static void ClearFees(TbuDBConnection *DB, qint64 GroupId, const QDateTime &From, const QDateTime &To,
                          bool OfTariffGroup);
};
