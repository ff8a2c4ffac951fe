#pragma once
// Services of a service group made from the details of a tariff package, read from the
// containers of the session's database.

#include "base/phisical_fields.h"
#include "containers/data_container.h"

#include <QList>

#include <functional>

class TPackageServices
{
public:
    TPackageServices() = delete;

    // The service type of a package detail (tariff_package_details): its own, or the lowest one
    // of its accounting type and service class, AServiceTypeId when that is one of them.
    static qint64 getTariffPackDetailServiceTypeId(TbuRecord ARecord, qint64 AServiceTypeId);
    // With AServiceRec: fills that service from the first detail that fits it and returns
    // true. Without: inserts a service of group SrvGrId per detail of package TarPackId (or
    // per selected detail), from ADateFrom to ADateTo (0: the defaults), skipping ended ones
    // with AOnlyActiveTarPlans and the duplicates; its own transaction unless the caller has
    // one, and what it inserted goes again when it fails.
    static bool GenerateSrvGroupServicesByTariffPackage(qint64 SrvGrId, qint64 TarPackId, TDateTime ADateFrom,
                                                        TDateTime ADateTo, TbuRecord AServiceRec, bool AOnlyActiveTarPlans,
                                                        const QList<TbuRecord> *ASelectedTarPackDetsRecs);

    // The program's duplicate check of a new service in its container (true: it may go in);
    // empty: every service goes in.
    using TDuplicateCheck = std::function<bool(TbuRecord AServiceRec, TbuDataContainer *AServiceCont,
                                               TbuDataContainer *ASrvGrContainer)>;
    static TDuplicateCheck &CheckDuplicateServices();
};
