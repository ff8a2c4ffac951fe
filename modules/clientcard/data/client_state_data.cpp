// The database side of a client's close and reopen (see the header).
#include "clientcard/data/client_state_data.h"

#include "base/db_connection.h"
#include "base/db_records.h"

// Two independent lookups run over the caller's connection, each a single select with a bound
// parameter and nothing kept between calls; the archive check counts rows stored under the
// upper-case name CLIENTS.
bool TClientStateData::HasArchiveActions(TbuDBConnection *AConnection)
{
    return AConnection->Select(u"select count(1) from arc_actions where table_name = :a_table_name"_qs,
                               {QVariant(u"CLIENTS"_qs)})
               .toLongLong()
           > 0;
}

TClientStateRow TClientStateData::State(TbuDBConnection *AConnection, qint64 AStateId)
{
    TClientStateRow s;
    TbuBindVariables b;
    b.Add(ftuInt64, u"id"_qs, btIn)->SetAsVariant(AStateId);
    auto rows = AConnection->Select(u"select name, is_enable from client_state_types where client_state_id = :id"_qs, {}, &b);
    // With no row the defaults stay, so Found and Enabled are both false.
    if (!rows->Eof()) {
        s.Found = true;
        s.Name = rows->GetAsString(0);
        s.Enabled = rows->GetAsInteger(1) == 1;
    }
    return s;
}
