// The data module's package members: forwarders to the packages module's package services.
#include "data_module.h"

#include "packages/data/package_services.h"

qint32 TDM::getTariffPackDetailServiceTypeId(TbuRecord ARecord, qint32 AServiceTypeId)
{
    return TPackageServices::getTariffPackDetailServiceTypeId(ARecord, AServiceTypeId);
}

bool TDM::GenerateSrvGroupServicesByTariffPackage(qint32 SrvGrId, qint32 TarPackId, TDateTime ADateFrom,
                                                  TDateTime ADateTo, TbuRecord AServiceRec, bool AOnlyActiveTarPlans,
                                                  const QList<TbuRecord> *ASelectedTarPackDetsRecs)
{
    return TPackageServices::GenerateSrvGroupServicesByTariffPackage(SrvGrId, TarPackId, ADateFrom, ADateTo, AServiceRec,
                                                                     AOnlyActiveTarPlans, ASelectedTarPackDetsRecs);
}
