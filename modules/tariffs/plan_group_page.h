#pragma once
// The tariff plan group page that the HTML client card opens from a service row: the group's
// name, service class, zone scheme and, for a group of switchable plans, its statistics type
// and collection period, then every rate of the group's plans as the database computes it for
// that service group and service at the session's work date.

#include <QString>

class TbuDataContainer;

// Lists the rates of the group at the work date into the session's temporary table (in the
// session's transaction) and reselects the container over it.
void LoadTariffGroupInfo(qint64 AServiceGroupId, qint64 AServiceId, qint64 ATariffPlanGroupId,
                         TbuDataContainer *AContainer);
// The complete page; a red one-line page for a group that does not exist.
QString TariffGroupInfoHTML(qint64 AServiceGroupId, qint64 AServiceId, qint64 ATariffPlanGroupId);
