#pragma once
// The statements of the notification screens: the card's defaults, schedule, destination codes
// and parameters, the list's operations and filter. Every value is bound; the caller owns the
// transaction (nothing here commits).

#include "notifications/data/notification_model.h"

#include "containers/container_types.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

class TbuDBConnection;
class TbuDataContainer;

// One schedule row as the card holds it (a null cell stays null).
struct TNotificationScheduleValues
{
    QVariant ScheduleId;
    QVariant ScheduleType;
    QVariant StartTime;
    QVariant RepeatEachQuantType;
    QVariant RepeatEachQuant;
    QVariant LastRepeatTime;
    QVariant PeriodStartOffset;
    QVariant PeriodStartOffsetSign;
    QVariant PeriodEndOffset;
    QVariant PeriodEndOffsetSign;
    bool InPeriod = false;
    QVariant PeriodQuantType;

    // The cells of a row of a notification_schedule container.
    static TNotificationScheduleValues Of(TbuDataContainer *ASchedule, TbuRecord ARecord);
};

// One parameter value of the card, as written to notification_params_temp.
struct TNotificationParamValue
{
    QString ParamCode;
    QString Value;
    QVariant BeginDate;
    QVariant EndDate;
};

// What the notification list shows (see BuildFilterCondition of the list).
struct TNotificationsFilter
{
    TNotificationObject Object = noNull;
    qint64 ParentId = 0;
    bool Subscribers = false; // the subscriptions of the parent's client groups, not its own rows
    QString NotificationType;
    QVariant SendByBalance; // invalid: any
    int ClientPhysical = -1; // -1: any client
    QList<qint64> ClientGroups; // the list of all notifications: clients of these groups (none: any)
};

class TNotificationRoutines
{
public:
    // The highest threshold mode the installation offers; null when the database does not say.
    static QVariant MaxThresMode(TbuDBConnection *C);
    // The template variables of a notification type for a client.
    static QString Vars(TbuDBConnection *C, const QString &AType, qint64 AClientId);
    // The default message template; ASendByBalance 0 leaves the mode out.
    static QString DefaultTemplate(TbuDBConnection *C, const QString &AType, qint64 AClientId,
                                   const QString &AServiceClass, qint64 ASendByBalance);
    static QString DefaultAddress(TbuDBConnection *C, const QString &ACallType, qint64 AClientId, const QString &AType,
                                  const QString &AServiceClass);
    // The client's balance in a currency at a moment, as the database gives it.
    static QVariant ClientBalance(TbuDBConnection *C, qint64 AClientId, const QString &ACurrency, const QDateTime &AAt);
    static QString ResultMessage(TbuDBConnection *C, qint64 ANotificationId);
    // The notification client's id; null when it has none.
    static QVariant ClientOf(TbuDBConnection *C, qint64 ANotificationId);

    // The schedule shown on the card: the scratch row of the notification goes; ScheduleText
    // writes the row anew and describes it.
    static void ClearScheduleTemp(TbuDBConnection *C, qint64 ANotificationId);
    static QString ScheduleText(TbuDBConnection *C, qint64 ANotificationId, const TNotificationScheduleValues &AValues);
    // The stored schedule: ResetSchedule leaves a row of mode "нет", SaveSchedule the given row.
    static void ResetSchedule(TbuDBConnection *C, qint64 ANotificationId);
    static void SaveSchedule(TbuDBConnection *C, qint64 ANotificationId, const TNotificationScheduleValues &AValues);
    // The same for many notifications, in one statement each.
    static void ResetSchedule(TbuDBConnection *C, const QList<qint64> &AIds);
    static void SaveSchedule(TbuDBConnection *C, const QList<qint64> &AIds, const TNotificationScheduleValues &AValues);

    // The destination codes picked on the card, described (empty when the database fails to).
    static QString PhoneCodeNames(TbuDBConnection *C, qint64 ANotificationId, const QList<qint64> &ACodes);
    // Writes the codes of a notification: those of AStored that are not in ACodes go, those of
    // ACodes that are not in AStored come; the mask row is replaced (none when AMask is empty).
    static void SavePhoneCodes(TbuDBConnection *C, qint64 ANotificationId, const QList<qint64> &AStored,
                               const QList<qint64> &ACodes, const QString &AMask);
    // Adds ACodes to each of many notifications and replaces their mask rows (none when AMask is
    // empty); a code a notification already has is not added twice.
    static void AddPhoneCodes(TbuDBConnection *C, const QList<qint64> &AIds, const QList<qint64> &ACodes, const QString &AMask);

    // The parameters of a notification being created for many objects.
    static void ClearParamsTemp(TbuDBConnection *C);
    static void SaveParamsTemp(TbuDBConnection *C, const QList<TNotificationParamValue> &AValues);
    // The same values as rows of each of many notifications, one statement per value (a group
    // edit, after the notifications' own values went).
    static void AddParams(TbuDBConnection *C, const QList<qint64> &AIds, const QList<TNotificationParamValue> &AValues);

    // The list's operations, each over the chosen notifications.
    static void Delete(TbuDBConnection *C, const QList<qint64> &AIds);
    static void Send(TbuDBConnection *C, const QList<qint64> &AIds, TNotificationObject AObject);
    static void SetChecked(TbuDBConnection *C, const QList<qint64> &AIds, int AMark);
    // AField: is_enabled, is_enabled_for_cl_notify or is_detailed.
    static void SetFlag(TbuDBConnection *C, const char *AField, const QList<qint64> &AIds, int AMark);
    static void ResetSentFlag(TbuDBConnection *C, const QList<qint64> &AIds);

    // Debt notifications for many clients as one piece of work of the claims' kind that commits:
    // one per client and currency owed now; the ids made. A failure leaves none of them.
    static QList<qint64> CreateDebtNotifications(TbuDBConnection *C, const QList<qint64> &AClientIds);

    // The rows of one notification, for a container of its child rows (schedule, codes).
    static QString OfNotification(qint64 ANotificationId);
    // The row of one notification in the list's container.
    static QString ListRow(qint64 ANotificationId);
    // The list's condition; its values go to AList's bind variables (cleared first).
    static QString FilterCondition(TbuDataContainer *AList, const TNotificationsFilter &AFilter);
};

// The password of an ISG service: the gateway reads it from the table, the programs never
// select it; they only write a new one, or copy one from service to service, in the caller's
// transaction.
class TIsgServiceRoutines
{
public:
    static void SetPassword(TbuDBConnection *C, qint64 AServiceId, const QString &APassword);
    static void CopyPassword(TbuDBConnection *C, qint64 AServiceId, qint64 AFromServiceId);
};
