/*
 * Installs the report client look-ups, then the client card statements.
 */
#include "worker_lookups.h"

#include "clientcard/data/client_card_statements.h"
#include "clientcard/data/report_lookups.h"

void InstallWorkerLookups()
{
    InstallReportClientLookups();
    InstallClientCardStatements();
}
