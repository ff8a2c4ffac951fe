/*
 * Passes a client lookup on to a function kept in one process-wide table, and raises when it is
 * not set rather than returning nothing.
 */
#include "reports/data/report_script_data.h"
#include "reports/data/report_client_lookups.h"

#include "ground/exceptions.h"

QList<qint64> ClientServiceGroupIds(TbuDBConnection *ADB, qint64 AClientId)
{
    const auto &groups = ReportClientLookups().ServiceGroupsOfClient;
    if (!groups)
        throw EbvxException(QStringLiteral("Группы услуг клиента недоступны в этой программе"));
    return groups(ADB, AClientId);
}

TReportClientLookups &ReportClientLookups()
{
    static TReportClientLookups lookups;
    return lookups;
}
