// The owner of a listing's service group (see the header).
#include "billing/data/listing_group_routines.h"

#include "base/db_connection.h"
#include "ground/exceptions.h"

#include <QVariant>

TListingGroup ListingGroupNow(TbuDBConnection *ADB, const TListingGroup &AGroup)
{
    // The left joins keep the group's row even when its contract or client is missing. That lets
    // the two failures be told apart: no row means no group, a row with a NULL client id means no
    // client.
    auto r = ADB->Select(QStringLiteral("select sg.name, c.client_id, coalesce(c.code, ''), coalesce(c.name, '')"
                                        "  from service_groups sg"
                                        "  left join client_contracts cc on cc.contract_id = sg.contract_id"
                                        "  left join clients c on c.client_id = cc.client_id"
                                        " where sg.service_group_id = :1"),
                         TbuDBQueryOptions(), QVariantList{AGroup.Id});
    if (r->Eof())
        throw EbvxException(QStringLiteral("Не найдена группа услуг ServiceGroupID=%1").arg(AGroup.Id));
    if (r->IsNull(1))
        throw EbvxException(QStringLiteral("Не найден клиент для ServiceGroupID=%1").arg(AGroup.Id));
    // Starts from the caller's copy, so the id and whatever else it holds are kept; only the
    // group's name and the client's code and name are refreshed.
    TListingGroup g = AGroup;
    g.Name = r->GetAsString(0);
    g.ClientCode = r->GetAsString(2);
    g.ClientName = r->GetAsString(3);
    return g;
}
