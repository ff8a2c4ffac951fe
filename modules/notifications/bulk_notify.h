#pragma once
// Bulk creation of notifications from the clients main window: for picked clients, contracts,
// balance accounts or service groups one notification each, or one subscription of picked
// client groups to a notification. The objects are picked in the entity selector and the
// notification is described once in the notification editor; both windows come from the class
// registry, so the actions show once they are registered. The creation itself is
// CreateBulkNotifications (notifications/data/bulk_notify_routines.h), over the session's connection.

#include "notifications/data/bulk_notify_routines.h"

#include <QList>

#include <functional>

// Whether the entity selector and the notification editor are there.
bool BulkNotificationsAvailable();

class QWidget;
class TfrmNotification;
struct TSelectClientEntityCallBackExtraData;
// The pick in the entity selector (true on OK) and the edit of the template in the notification
// editor (true on OK); empty: the real dialogs. Tests replace them.
std::function<bool(QWidget *Owner, TSelectClientEntityCallBackExtraData &Pick)> &BulkNotifyPickHook();
std::function<bool(TfrmNotification *Editor)> &BulkNotifyEditHook();

// The main window's action of a kind (the action's Tag): the pick, the template, the creation
// and its message. APicked and APickedKind are the caller's memory of the last pick: a pick of
// the same kind starts from it, one of another kind from nothing.
void RunBulkNotifications(QWidget *AOwner, int AKind, QList<qint64> &APicked, int &APickedKind);
