// The resources' traffic question (see the header).
#include "billing/data/wire_traffic.h"

#include "resources/data/wire_pane_routines.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"

namespace {

// Asks the database function bvx_wire_has_recent_traffic about one resource, one group and a start
// moment, passed as bound inputs, and makes this check the resources' hook; a result other than 1
// means no traffic.
bool HasRecentTraffic(TbuDBConnection *ADB, qint64 AWireId, qint64 AGroupId, const QDateTime &ASince)
{
    TbuBindVariables t;
    t.Add(ftuInt64, u"wire_id"_qs, btIn)->SetAsVariant(AWireId);
    t.Add(ftuInt64, u"group_id"_qs, btIn)->SetAsVariant(AGroupId);
    t.Add(ftuDateTime, u"since"_qs, btIn)->SetAsVariant(ASince);
    return ADB->Select(u"select bvx_wire_has_recent_traffic(:wire_id, :group_id, :since)"_qs, &t).toInt() == 1;
}

} // namespace

void PlugWireTrafficCheck() { TWirePaneRoutines::TrafficCheck() = &HasRecentTraffic; }
