#pragma once
// What the notification screens share: the object kinds and group modes, the containers of the
// session's container database, the fixed rows of the local enumerations, and the feature
// switches they test.

#include <QString>
#include <QtGlobal>

class TbuDatabase;
class TbuDataContainer;

// The object a notification is attached to (the values of notification_object); noNull: none.
enum TNotificationObject { noSrvGroup = 0, noContract = 1, noClient = 2, noAccount = 3, noNull = 4 };

// What the card collects in group mode.
enum TNotificationGroupOperationsMode { ngopmCreate = 0, ngopmEdit = 1, ngopmSubscribe = 2 };

// The id column of each object kind ("" for noNull).
QString NotificationObjectField(TNotificationObject AObject);

// A container of the session's container database, nil when the program has none of that name.
TbuDataContainer *NotificationContainer(const QString &AName);
// Fills the local enumerations (objects, schedule modes, threshold modes...) once.
void EnsureNotificationEnums(TbuDatabase *ADatabase);

// "SEND_NOTIFICATIONS" or "SEND_NOTIFICATIONS_SEMI".
bool NotificationSendingUsed();
bool NotificationFeature(const char *AName);

// The schedule of a notification shown when it has none.
inline constexpr const char16_t *kNoSchedule = u"(нет)";

// What the caller of a notification card tells it: the parent object's container and record
// (the client, contract, service group or account the list shows) and the view mode: 0 one
// notification, 2 group mode.
struct TParentData
{
    TbuDataContainer *Container = nullptr;
    quint8 *Record = nullptr; // a TbuRecord
    int ViewMode = 0;
};
