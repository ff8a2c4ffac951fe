#include "reports/data/report_script_data.h"

#include "base/db_connection.h"
#include "base/db_records.h"

QList<qint64> ClientServiceGroupIds(TbuDBConnection *ADB, qint64 AClientId)
{
    QList<qint64> out;
    auto r = ADB->Select(QStringLiteral("select service_group_id from service_groups where contract_id in "
                                        "(select contract_id from client_contracts where client_id = :1) "
                                        "order by service_group_id"),
                         TbuDBQueryOptions(), QVariantList{AClientId});
    for (; !r->Eof(); r->Next())
        out.append(r->GetAsInteger(0));
    return out;
}
