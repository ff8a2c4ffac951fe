/*
 * Fills the hooks through which the card pages, the billing console and the notifications list
 * reach this module. The pane hooks get a check and a factory, both keyed by pane kind. The
 * static_assert ties four of the kinds to the notification object codes, so a plain cast carries
 * such a kind into the notifications frame. Activity alerts have no such code and take a branch of
 * their own in both functions. The transfer picker is registered apart from the rest, so a program
 * has to call that function too if its notifications list is to offer the clients tree.
 */
#include "notifications/notification_hooks.h"

#include "notifications/client_activity.h"
#include "notifications/data/notification_links.h"
#include "notifications/data/activity_alerts.h"
#include "notifications/data/bill_mailing.h"
#include "notifications/data/job_queue_routines.h"
#include "notifications/notifications_frame.h"
#include "notifications/notify_clients_job.h"

#include "billing/job_console.h"
#include "clientcard/select_services.h"
#include "shell/notification_panes.h"

#include "base/message_sink.h"
#include "session/features.h"
#include "session/permissions.h"

#include <QLayout>

namespace {

// The kinds of the panes are the notifications' object codes.
static_assert(int(TNotificationPaneKind::SrvGroup) == noSrvGroup && int(TNotificationPaneKind::Contract) == noContract
              && int(TNotificationPaneKind::Client) == noClient && int(TNotificationPaneKind::Account) == noAccount);

// The alerts pane needs three things, tested in this order: the alerts available on the
// connection, the ALARM feature and the view right. AConn matters to that branch alone; the other
// kinds are asked by their object code.
bool PaneEnabled(TNotificationPaneKind AKind, TbuDBConnection *AConn)
{
    if (AKind == TNotificationPaneKind::ActivityAlerts)
        return TActivityAlerts::Available(AConn) && TbvxFeatures::IsFeatureEnabled(QStringLiteral("ALARM"))
               && TbvxPermissions::Allow(QStringLiteral("client_activity"), avView, QString(), false);
    return TframeNotifications::IsEnabled(TNotificationObject(int(AKind)));
}

INotificationPane *CreatePane(TNotificationPaneKind AKind, const TNotificationPaneHost &AHost)
{
    if (AKind == TNotificationPaneKind::ActivityAlerts) {
        auto *f = new TframeClientActivity(AHost.Parent);
        // The host's parent widget must already have a layout, because the frame is put into it
        // here.
        AHost.Parent->layout()->addWidget(f);
        f->ParentId = AHost.Id;
        f->FInHostTransaction = true;
        f->SetServiceClass(AHost.ServiceClass);
        // Refresh comes last, so that the first load already sees the id, the transaction flag and
        // the service class.
        f->Refresh();
        return f;
    }
    return TframeNotifications::CreateParented(AHost.Owner, AHost.Parent, AHost.Container, AHost.Record, AHost.Id,
                                               TNotificationObject(int(AKind)), AHost.ServiceClass, true);
}

} // namespace

bool PickNotificationTransferTargets(QWidget *AParent, int AObject, QList<qint64> &AIds)
{
    // The notification's object kind (service group, contract, client, account) as the tree's.
    static const TClientSelectObject kinds[] = {smSrvGroup, smContract, smClient, smAllAccount};
    // AObject indexes the four-entry table: 2 gives smClient, while -1 or 4 returns false with
    // AIds untouched.
    if (AObject < 0 || AObject > 3)
        return false;
    TfrmSelectServices d(AParent);
    d.setWindowTitle(u"Выбор %1"_qs.arg(u"клиентов"_qs));
    d._Mode = kinds[AObject];
    d._Options = soMultiSelect;
    d.frameSelectServiceSP1->SetClientSelectMode(csmNotifications);
    d.frameSelectServiceSP1->NotificationLinkCondition = &NotificationLinkCondition;
    // The dialog works on the caller's own list through this pointer.
    d._SelectedIDs = &AIds;
    return d.ShowModal() == mrOk;
}

void RegisterNotificationHooks()
{
    NotificationPanes().IsEnabled = &PaneEnabled;
    NotificationPanes().Create = &CreatePane;
    TJobQueues::Register();
    TBillMailing::Register();
    // The hook returns modal result codes as int, so Qt's Accepted is turned into mrOk and
    // anything else into mrCancel.
    NotifyClientsDialog = [](QWidget *Owner, TbuDBConnection *ADB) {
        TfrmNotifyClients d(Owner, ADB);
        return d.exec() == QDialog::Accepted ? int(mrOk) : int(mrCancel);
    };
}

void RegisterNotificationTransferPicker()
{
    TframeNotifications::TransferTargetPicker() = &PickNotificationTransferTargets;
}
