/*
 * Decides from the database's switch whether scripts can reach the register: either withdraws the
 * script object or makes sure a driver factory exists before publishing it.
 */
#include "cashdesk/cash_desk_scripting.h"

#include "cashdesk/data/cash_desk_driver.h"
#include "cashdesk/data/cash_desk_routines.h"
#include "fiscal/ecr_script.h"
#include "report/report_script.h"


void ApplyECRScripting(TbuDBConnection *ADB)
{
    const bool On = ECRSwitchOn(TCashDeskRoutines::EcrSwitchValue(ADB));
    RegisterECRScripting(On, [ADB] { return TCashDeskRoutines::Allowed(ADB, QStringLiteral("ecr_service"), QStringLiteral("E")); });
    if (!On) {
        UnregisterScriptObject(QStringLiteral("ECRDriver"));
        return;
    }
    // A factory set earlier, by the cash desk or the program, is kept.
    if (!HasSharedFiscalDriverFactory())
        SetSharedFiscalDriverFactory([] { return MakeCashDeskDriver(); }, CashDeskPasswords());
    RegisterScriptObject(QStringLiteral("ECRDriver"), [] { return static_cast<QObject *>(ECRScriptObject()); });
}
