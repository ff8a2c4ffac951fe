#pragma once
// The parameters of the billing jobs as the console's dialogs collect them, and the routines
// that queue them: the call filter and the internet record filter turned into the bound
// arguments of the selection routine, the bills, the recount of periodic charges and the
// archiving date. Each queue routine runs in a unit of work of its own (or the caller's) and
// returns the number of rows it queued: 0 when everything asked for was queued already.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class TbuDBConnection;

// A comma-separated list of masks: each element trimmed, empty ones skipped.
QStringList SplitMaskList(const QString &AText);
// A mask of the call filter as a LIKE pattern (escape "\"): "*" any run, "?" one character,
// "\" makes the next character literal; "%" and "_" are literal.
QString CallMaskToLike(const QString &AMask);
// A resource mask of the internet filter as a LIKE pattern: runs of "%" are one wildcard; every
// other character, "_" and "\" too, is literal.
QString InternetMaskToLike(const QString &AMask);

// The call filter. An empty part does not restrict. Date2 invalid: the period has no end.
struct TCallsListParams
{
    QDateTime Date1, Date2;
    int TimeOfDay1 = 0, TimeOfDay2 = 86399; // seconds of the day, inclusive
    qint64 CallLength1 = 0, CallLength2 = 0; // seconds; both 0: any
    QStringList CallTypes;                   // call type codes
    QList<qint64> SourceIds;
    QString Phones, Lines;                   // comma-separated masks
    QString ExtIn, ExtOut, HWA, Flags;       // comma-separated masks of the lines, hardware address, flags
    QList<qint64> ServicesIDs, PhoneCodesIDs;
    // A filter by services or resources, without which a selection asks first.
    bool HasServiceOrWireFilter() const;
    void Clear() { *this = TCallsListParams(); }
};

// The internet record filter.
struct TIStatListParams
{
    QDateTime Date1, Date2;
    QStringList CallTypes;
    QString Intfs;          // comma-separated resource name masks
    QList<qint64> Sources;  // the resources' sources
    QList<qint64> Services;
    void Clear() { *this = TIStatListParams(); }
};

// True when the period is a month or longer: Date2 − Date1 in days at least the days of the
// month of Date1 (an open end is longer).
bool PeriodLongerThanMonth(const QDateTime &D1, const QDateTime &D2);

// The records of the filter queued for the job (REBILL, DEL_CALLS; IREBILL, DEL_I_CALLS); AQueueId
// takes the id of this selection's rows.
qint64 QueueCallSelection(TbuDBConnection *ADB, const QString &AJob, qint64 ACompanyId, const TCallsListParams &P,
                          qint64 *AQueueId = nullptr);
qint64 QueueInternetSelection(TbuDBConnection *ADB, const QString &AJob, qint64 ACompanyId, const TIStatListParams &P,
                              qint64 *AQueueId = nullptr);
// Takes the rows of a selection out of the job's queue again; the number taken out.
qint64 UnqueueSelection(TbuDBConnection *ADB, const QString &AJob, qint64 AQueueId);
// Lists the services of a selection's rows in the session's services_temp and marks those whose
// operations of the records' months are billed already; the number marked. In the caller's
// transaction: the selection and its check stand or fall together.
qint64 CheckSelectionServices(TbuDBConnection *ADB, const QString &AJob, qint64 AQueueId);
// Begins the unit of work of a selection and its check on the server (a select alone would end
// its own), with the session's work tables made.
void BeginSelectionCheck(TbuDBConnection *ADB);

struct TMakeBillsParams
{
    QList<qint64> DocTypeIds, ServiceGroupIds;
    QDate From, To, CreateDt;            // CreateDt invalid: the day the job runs
    QString OperCode = QStringLiteral("all");
    int Numerate = -1;                   // -1 not given, else 0 or 1
    QString ServiceTypes;                // comma-separated ids
    qint64 BillGroupId = 0, CompanyId = 0;
};
qint64 QueueBills(TbuDBConnection *ADB, const TMakeBillsParams &P);
// The entity selector's condition that leaves out the clients, contracts and service groups
// marked to be skipped by the bill making (aliases c, cc, sg of the selector).
QString SkipBillGenCondition();

// Recount: the resources of the names, else the service groups, else everything.
qint64 QueueRecount(TbuDBConnection *ADB, const QDateTime &AFrom, const QDateTime &ATo, const QString &AOperType,
                    const QStringList &AWireNames, const QList<qint64> &AServiceGroupIds, qint64 ACompanyId);
// The resource names typed as "a, b ,": split at commas, trimmed, empty ones skipped.
QStringList SplitWireNames(const QString &AText);

// The names of the list that no resource has.
QStringList UnknownWireNames(TbuDBConnection *ADB, const QStringList &ANames);

qint64 QueueArchive(TbuDBConnection *ADB, const QDate &ADate);


// Document types for the bill making in the order the dialog lists them.
struct TDocTypeItem
{
    qint64 Id = 0;
    QString Name;
};
QList<TDocTypeItem> DocTypesForMakeBills(TbuDBConnection *ADB);
// Id and name pairs of a small reference list: "bill_groups", "operators", "call_types" (of a
// class), "sources" (of a class), "service_groups".
QList<QPair<QString, QString>> BillingReference(TbuDBConnection *ADB, const QString &AWhat,
                                                const QString &AServiceClass = QString());

// Id and "name [code]" pairs of the destination codes of a class for the call filter: those of the
// chosen call types, or of any call type when none is chosen.
QList<QPair<QString, QString>> PhoneCodeChoices(TbuDBConnection *ADB, const QString &AServiceClass,
                                                const QStringList &ACallTypes);
// A destination code's name and full code; both null when there is no such code.
QPair<QString, QString> PhoneCodeNameAndCode(TbuDBConnection *ADB, qint64 APhoneCodeId);
