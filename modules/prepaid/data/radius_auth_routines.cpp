// The tariff calculator's RADIUS authorisation test (see the header).
#include "prepaid/data/radius_auth_routines.h"

#include "tariffs/data/tariff_calc.h"

#include "base/db_connection.h"
#include "base/db_records.h"

namespace {

QVariant TextOrNull(const QString &S)
{
    return S.trimmed().isEmpty() ? QVariant() : QVariant(S.trimmed());
}

} // namespace

void RunRadiusAuthTest(TbuDBConnection *ADB, const TRadiusTestInput &AInput)
{
    ADB->Select(QStringLiteral("select bvx_radius_auth.rad_auth_test(:1, :2, :3, :4, :5, :6)"), TbuDBQueryOptions(),
                // The password as typed: blanks are part of it.
                QVariantList{TextOrNull(AInput.UserName), AInput.Password.isEmpty() ? QVariant() : QVariant(AInput.Password),
                             TextOrNull(AInput.NasIpAddress), TextOrNull(AInput.CallingStationId),
                             TextOrNull(AInput.CalledStationId), TextOrNull(AInput.NasPortType)})
        .reset();
}

void RegisterRadiusAuthTest()
{
    TTariffCalc::RadiusAuthCall() = RunRadiusAuthTest;
}
