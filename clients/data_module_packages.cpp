// The data module's package members: forwarders to the packages module's package services.
#include "data_module.h"

#include "packages/data/package_services.h"

// Neither the connection nor the database of this module is passed on, unlike in the service
// checks; the answer depends on the two arguments and what the package services reach themselves.
qint64 TDM::getTariffPackDetailServiceTypeId(TbuRecord ARecord, qint64 AServiceTypeId)
{
    return TPackageServices::getTariffPackDetailServiceTypeId(ARecord, AServiceTypeId);
}

// ASelectedTarPackDetsRecs is a plain pointer to the caller's list, which has to live until the
// call returns.
bool TDM::GenerateSrvGroupServicesByTariffPackage(qint64 SrvGrId, qint64 TarPackId, TDateTime ADateFrom,
                                                  TDateTime ADateTo, TbuRecord AServiceRec, bool AOnlyActiveTarPlans,
                                                  const QList<TbuRecord> *ASelectedTarPackDetsRecs)
{
    return TPackageServices::GenerateSrvGroupServicesByTariffPackage(SrvGrId, TarPackId, ADateFrom, ADateTo, AServiceRec,
                                                                     AOnlyActiveTarPlans, ASelectedTarPackDetsRecs);
}
