/*
 * Holds the one table of hooks through which cards reach notification pages; with IsEnabled or
 * Create unset, pages count as disabled, and without Create none is made.
 */
#include "shell/notification_panes.h"

TNotificationPanes &NotificationPanes()
{
    static TNotificationPanes panes;
    return panes;
}

bool NotificationPaneEnabled(TNotificationPaneKind AKind, TbuDBConnection *AConn)
{
    const TNotificationPanes &p = NotificationPanes();
    return p.IsEnabled && p.Create && p.IsEnabled(AKind, AConn);
}

INotificationPane *CreateNotificationPane(TNotificationPaneKind AKind, const TNotificationPaneHost &AHost)
{
    const TNotificationPanes &p = NotificationPanes();
    return p.Create ? p.Create(AKind, AHost) : nullptr;
}
