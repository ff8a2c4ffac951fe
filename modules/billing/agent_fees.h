#pragma once
// Agent fees of telephony service groups: the traffic of one group re-rated at the tariffs of
// another. TCountAgentFees asks which other group and period to count, runs the count in the
// database at once or queues it as the server job "t_count_agent_fees" whose progress a monitor
// window follows, and shows the counted rows in the agency fees list. In mode afmSrvGrTraffic
// the current group is the tariff group and the chosen one the traffic group; in afmSrvGrTariff
// the reverse.

#include "containers/record_sets.h"
#include "ui/common_types.h"

#include <QString>

class QWidget;
class TbuDataContainer;
class TframeAgencyFees;

class TCountAgentFees
{
public:
    TCountAgentFees() = delete;

    // Lives while the monitor window is open. Container and CurRecord are read when the count
    // starts; the list opened later works from the ids kept here, as the pane may have reloaded.
    struct TCountAgencyFeesMonitor
    {
        QString Name;
        TbuDataContainer *Container = nullptr;
        TbuRecord CurRecord = nullptr;
        qint64 Id = 0;
        TAgencyFeesMode Mode = afmSrvGrTraffic;
        qint64 ParentId = 0;
        qint64 RequestId = 0; // the queued request the monitor follows

        // Shows the monitor; the object belongs to it from then on and is freed when it closes
        // (or here when showing fails).
        static void Start(TCountAgencyFeesMonitor *AMonitor, QWidget *AOwner);
    };

    // A current service group of class "T" and the view right on agency_fees.
    static bool AllowAgencyFees(TbuDataContainer *Container, TbuRecord CurrentRecord, TAgencyFeesMode Mode);
    // The list of the current group's fees in its own window.
    static TframeAgencyFees *ShowAgentFees(QWidget *AOwner, TbuDataContainer *Container, TbuRecord CurrentRecord,
                                           TAgencyFeesMode Mode, qint64 ServiceGroupId, TAgencyFeesViewModes ViewModes);
    static TframeAgencyFees *ShowAgentFeesOf(QWidget *AOwner, qint64 ParentId, TAgencyFeesMode Mode,
                                             qint64 ServiceGroupId, TAgencyFeesViewModes ViewModes);
    // Asks what to count and counts it (or queues it); false when the dialog was cancelled.
    static bool CountAgentFees(QWidget *AOwner, TbuDataContainer *Container, TbuRecord CurrentRecord,
                               TAgencyFeesMode Mode);

    // The commands of the service groups pane.
    static bool AllowCountAgencyFeesTraffic(TbuDataContainer *Container, TbuRecord CurrentRecord);
    static bool AllowCountAgencyFeesTariff(TbuDataContainer *Container, TbuRecord CurrentRecord);
};
