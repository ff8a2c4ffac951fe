#include "cashdesk/cash_desk_scripting.h"

#include "cashdesk/data/cash_desk_driver.h"
#include "cashdesk/data/cash_desk_routines.h"
#include "fiscal/ecr_script.h"
#include "report/report_script.h"

#include "base/db_connection.h"

void ApplyECRScripting(TbuDBConnection *ADB)
{
    const bool On = ECRSwitchOn(
        ADB->Select(QStringLiteral("select coalesce(get_feature_value('ECR_DRIVER_INSTALLED'), '')"), QVariantList{})
            .toString());
    RegisterECRScripting(On, [ADB] { return TCashDeskRoutines::Allowed(ADB, QStringLiteral("ecr_service"), QStringLiteral("E")); });
    if (!On) {
        UnregisterScriptObject(QStringLiteral("ECRDriver"));
        return;
    }
    SetSharedFiscalDriverFactory([] { return MakeCashDeskDriver(); }, CashDeskPasswords());
    RegisterScriptObject(QStringLiteral("ECRDriver"), [] { return static_cast<QObject *>(ECRScriptObject()); });
}
