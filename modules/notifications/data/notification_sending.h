#pragma once
// Manual sending and its options: this user's marks, the send itself with a result per
// notification, the processing and gateway options (the gateway's secrets are only written and
// asked whether set), what the outgoing queue did, a service group's traffic figures and the
// group edit of many notifications. The caller owns the transaction, except where said.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <utility>

class TbuDBConnection;

struct TNotificationSendResult
{
    qint64 NotificationId = 0;
    bool Queued = false;
    QString Text;
};

// What a send covers: the list's object (-1: any), its parent (none when ParentId is 0), the
// client groups chosen in the list of all notifications, and whether only those groups count.
struct TNotificationSendScope
{
    int Object = -1;
    int ParentObject = -1;
    qint64 ParentId = 0;
    QList<qint64> Groups;
    bool OnlyGroups = false;
    // The marked notifications the list shows; empty: every mark of this user in the scope.
    QList<qint64> Ids;
};

struct TNotificationProcessOptions
{
    int ProcessOptions = 0;
    QString Login, Server, Port, ShortReplyNumber, SmsTime, AuthType, Coding, EncChannel;
    int SmsProtocol = 1;
    int MaxSize = 480;
    bool AuthByAppId = false;
    QString SendReqTemplate, StateReqTemplate;
    QVariant StopTrackDur, StopErrorDur; // null: no limit (exact decimal text otherwise)
    int StopTrackDurQntType = 2, StopErrorDurQntType = 2;
    QVariant DuplIntervalDur;
    // Only whether the gateway's password and key are set; their values never leave the server.
    bool HasPassword = false, HasAppId = false;

    bool Bit(int ABit) const { return (ProcessOptions >> ABit) & 1; }
    void SetBit(int ABit, bool AOn) { ProcessOptions = AOn ? (ProcessOptions | (1 << ABit)) : (ProcessOptions & ~(1 << ABit)); }
};

// A row of the monitor: one handing-over to the outgoing queue.
struct TNotificationMonitorRow
{
    qint64 OutboxId = 0, NotificationId = 0;
    QString CallType, Addresses, Subject, State, Message, ClientCode, TypeName;
    QDateTime Queued;
};

// A monitoring option: how long a state (a way of sending, for errors one error type or all)
// is checked; the duration as exact decimal text.
struct TNotificationMonitorOption
{
    qint64 Id = 0;
    QString State, CallType, ErrorType, Dur;
    int DurQntType = 2;
    QString StateName, CallTypeName, ErrorTypeName, DurQntTypeName;
};

// What the traffic panel's volume and cost count: [From, To) unless a statistics period (a
// qnt_types code) is chosen, which then holds OnDate (invalid: the database's now) or is the one
// before it; with ByPhoneCodes only the calls to the session's chosen destination codes.
struct TTrafficStatParams
{
    qint64 ServiceGroupId = 0;
    QDateTime From, To;
    qint64 ServiceTypeId = 0;
    QVariant QntType;
    bool IsPrevQnt = false;
    bool ByPhoneCodes = false;
    QDateTime OnDate;
};

struct TNotificationGroupEditResult
{
    int Changed = 0;
    int Total = 0;
    QString Errors; // "id: message" entries, ";"-separated
};

class TNotificationSending
{
public:
    static void SetMarks(TbuDBConnection *C, const QList<qint64> &AIds, int AMark);
    // This user's marked notifications among AIds (all of this user's when AIds is empty).
    static QList<qint64> Marked(TbuDBConnection *C);
    static QList<TNotificationSendResult> Send(TbuDBConnection *C, const TNotificationSendScope &AScope);
    // "Отослано N из M" with the skipped ones named.
    static QString Summary(const QList<TNotificationSendResult> &AResults);

    static TNotificationProcessOptions LoadOptions(TbuDBConnection *C);
    // Manual sending reaches every notification of the chosen client groups, marks aside (bit 0
    // of the processing options); none of the other bits change.
    static bool OnlySelectedGroups(TbuDBConnection *C);
    static void SetOnlySelectedGroups(TbuDBConnection *C, bool AOn);
    // APassword / AAppId: invalid keeps the stored secret, an empty string clears it.
    static void SaveOptions(TbuDBConnection *C, const TNotificationProcessOptions &AOptions,
                            const QVariant &APassword = QVariant(), const QVariant &AAppId = QVariant());

    // Newest first; AState empty: all, else "queued", "sent" or "error".
    static QList<TNotificationMonitorRow> Monitor(TbuDBConnection *C, const QDateTime &AFrom, const QString &AState);

    // A service group's traffic and its cost over [AFrom, ATo), as exact decimal text; a
    // service type of 0 counts every type.
    static QString Traffic(TbuDBConnection *C, qint64 AServiceGroupId, const QDateTime &AFrom, const QDateTime &ATo,
                           qint64 AServiceTypeId);
    static QString TrafficCost(TbuDBConnection *C, qint64 AServiceGroupId, const QDateTime &AFrom, const QDateTime &ATo,
                               qint64 AServiceTypeId);
    // The same over a statistics period and destination codes; the cost in ACurrency (empty:
    // the costs summed as they stand), to the cent.
    static QString TrafficEx(TbuDBConnection *C, const TTrafficStatParams &AParams);
    static QString TrafficCostEx(TbuDBConnection *C, const TTrafficStatParams &AParams, const QString &ACurrency);
    // The session's chosen destination codes: AIds, and every code whose name or full code the
    // mask reaches (a user search mask; empty: none). Their names, or empty.
    static void FillStatPhoneCodes(TbuDBConnection *C, const QList<qint64> &AIds, const QString &AMask);
    static QString StatPhoneCodeNames(TbuDBConnection *C);
    // Phone codes of a service class (all with an empty class): id and "code name" text.
    static QList<std::pair<qint64, QString>> PhoneCodesOfClass(TbuDBConnection *C, const QString &AServiceClass);
    static QStringList Currencies(TbuDBConnection *C);
    // A service group's traffic over the ADays whole days before the day of ATo, exact text.
    static QString TrafficByLastDays(TbuDBConnection *C, qint64 AServiceGroupId, qint64 ADays, const QDateTime &ATo,
                                     qint64 AServiceTypeId);
    // Code and name pairs: the duration units, and the service types of a group's services.
    static QList<std::pair<qint64, QString>> QntTypes(TbuDBConnection *C);
    static QList<std::pair<qint64, QString>> ServiceTypesOf(TbuDBConnection *C, qint64 AServiceGroupId);
    // The schema keeps monitoring options per state (else only the two durations of the options).
    static bool HasMonitorOptions(TbuDBConnection *C);
    // The monitoring options, by state, way of sending and error type.
    static QList<TNotificationMonitorOption> MonitorOptions(TbuDBConnection *C);
    // A new row (Id 0) or a change; the row's id.
    static qint64 SaveMonitorOption(TbuDBConnection *C, const TNotificationMonitorOption &AOption);
    static qint64 DeleteMonitorOptions(TbuDBConnection *C, const QList<qint64> &AIds);
    // Code and name pairs of a reference: "states", "call_types" or "error_types".
    static QList<std::pair<QString, QString>> MonitorCodes(TbuDBConnection *C, const QString &AList);

    // The calendar month of AAt: its first moment and the next month's.
    static std::pair<QDateTime, QDateTime> MonthOf(const QDateTime &AAt);

    // The changed columns of one notification; the names are checked against those a group
    // edit may change.
    static void UpdateFields(TbuDBConnection *C, qint64 ANotificationId, const QList<std::pair<QString, QVariant>> &AFields);
    static bool IsGroupEditField(const QString &AName);
    // What a group edit clears of one notification before the card writes its own anew; the
    // parameters keep the stored previous balance.
    static void ResetForGroupEdit(TbuDBConnection *C, qint64 ANotificationId, bool ASchedule, bool ALastRepeatTime,
                                  bool APhoneCodes, bool AParams);
    // The notification's addresses := the default of its type, call type and client.
    static void FillDefaultAddress(TbuDBConnection *C, qint64 ANotificationId);
    static void FillDefaultAddress(TbuDBConnection *C, const QList<qint64> &AIds);
    // Runs AWrite for each notification and commits once at the end: a failing notification
    // keeps all it had (its row, schedule, codes, parameters) and is named in the result. The
    // notifications go in parts (a hundred, or all at once through AWriteAll when given), each in
    // a savepoint of its own; a failing part is taken back and its halves written again, down to
    // single notifications written by AWrite, so that only the failing ones stay.
    static TNotificationGroupEditResult GroupEdit(TbuDBConnection *C, const QList<qint64> &AIds,
                                                  const std::function<void(qint64)> &AWrite,
                                                  const std::function<void(const QList<qint64> &)> &AWriteAll = {});
    // The same columns for many notifications in one statement.
    static void UpdateFields(TbuDBConnection *C, const QList<qint64> &AIds, const QList<std::pair<QString, QVariant>> &AFields);
    static void ResetForGroupEdit(TbuDBConnection *C, const QList<qint64> &AIds, bool ASchedule, bool ALastRepeatTime,
                                  bool APhoneCodes, bool AParams);
};
