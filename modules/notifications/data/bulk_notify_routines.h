#pragma once
// Bulk creation of notifications: for picked clients, contracts, balance accounts or service
// groups one notification each, or one subscription of picked client groups to a notification,
// from a template described once.

#include <QList>
#include <QString>
#include <QVariant>

class TbuDBConnection;

// The kinds, by the action's Tag.
enum TBulkNotifyKind { bnkClients = 0, bnkContracts = 1, bnkAccounts = 2, bnkServiceGroups = 3, bnkSubscription = 4 };

// The notification described once in the editor.
struct TBulkNotifyTemplate
{
    QString NotificationType;
    QString CallType;
    QString Severity;
    QString ServiceClass;
    // The addresses typed in the editor; the default ones replace them when asked.
    QString Addresses;
    // Left as the editor set it for a subscription; set from the kind for the others.
    int NotificationObject = 0;
    QVariant Threshold;
    bool AutoThresCalc = false;
    qint64 QuantType = 0;
    qint64 QuantUnits = 0;
};

struct TBulkNotifyOptions
{
    // "Создать по умолчанию": the database creates them.
    bool CreateByDefault = false;
    // "Заполнить адресом по умолчанию при создании".
    bool AutoFillAddress = false;
};

struct TBulkNotifyResult
{
    int Created = 0;
    int Total = 0;
    // "id: message" entries separated by ";".
    QString Errors;
    // "Было создано %d из %d оповещений.", then the errors after "Ошибки ".
    QString Message() const;
};

// The notification_object of a kind's notifications (a subscription keeps the template's).
int BulkNotifyObject(TBulkNotifyKind Kind, int TemplateObject);

// Creates the notifications and commits; the result is known only after the commit. An object
// that fails is rolled back to its own savepoint and listed; the others are created. Any other
// failure rolls everything back and raises "Ошибка при создании оповещений для клиентов: %s".
TBulkNotifyResult CreateBulkNotifications(TbuDBConnection *ADB, TBulkNotifyKind Kind, const QList<qint64> &Ids,
                                          const TBulkNotifyTemplate &Template, const TBulkNotifyOptions &Options);
