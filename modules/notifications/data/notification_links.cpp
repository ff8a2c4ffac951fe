// The clients tree's filter by notifications (see the header).
#include "notifications/data/notification_links.h"

#include "notifications/data/notification_model.h"

QString NotificationLinkCondition(TClientSelectObject AKind, int ALinkMode)
{
    // The notifications' object code of each kind of the tree.
    int object = -1;
    const char *column = nullptr;
    switch (AKind) {
    case smClient:
        object = noClient, column = "client_id";
        break;
    case smContract:
        object = noContract, column = "contract_id";
        break;
    case smSrvGroup:
        object = noSrvGroup, column = "service_group_id";
        break;
    case smAllAccount:
        object = noAccount, column = "account_id";
        break;
    default:
        break;
    }
    if (!column || (ALinkMode != 1 && ALinkMode != 2))
        return QString();
    return (ALinkMode == 2 ? u"not "_qs : QString())
           + u"exists (select 1 from notifications where %1 = t.id and notification_object = %2)"_qs.arg(
               QLatin1String(column), QString::number(object));
}
