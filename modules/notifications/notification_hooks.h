#pragma once

#include <QList>
#include <QtGlobal>

class QWidget;

// What the modules below this one reach of it through their hooks, filled in at the program's
// start: the notifications and activity-alert pages of the cards (shell/notification_panes.h),
// the billing console's client notification dialog and its job queues, and the documents'
// mailing lists. RegisterNotificationClasses fills them too; a program that shows those pages
// without registering the classes calls this alone.
void RegisterNotificationHooks();

// Gives the notifications list the clients tree as its transfer target picker (the program
// with the clients' tree).
void RegisterNotificationTransferPicker();

// The transfer target picker of the notifications list: the clients tree over the object kind of
// the notifications (0 to 3), several ids may be checked; the ids checked before in, the checked
// ids out; false on Cancel or for another kind.
bool PickNotificationTransferTargets(QWidget *AParent, int AObject, QList<qint64> &AIds);
