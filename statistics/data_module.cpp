#include "data_module.h"
#include "clientcard/data/client_card_statements.h"

#include "billing/data/billing_card_hooks.h"

#include "billing/auto_rebill.h"
#include "clientcard/all_clients.h"
#include "main_window.h"

#include "statistics/data/output_format.h"

#include "reports/report_module.h"
#include "shell/splash.h"
#include "ui/class_registry.h"
#include "zones/zone_schemes_dlg.h"

TDM::TDM(QObject *Parent) : TbvxDataModule(Parent)
{
    // The zones manager starts the re-billing after its changes.
    PlugZoneRebill();
}

QString TDM::GetRegistryKey() { return QStringLiteral("\\Software\\Korvald\\Brovix3\\Trafora"); }

QString TDM::GetAppName() { return QStringLiteral("Brovix3.Trafora"); }

qint64 TDM::GetVolumeCoeff()
{
    // A coefficient that cannot be read is not worth a refused start: the usual one serves.
    try {
        return DBConnection() ? ReadVolumeCoeff(DBConnection()) : 1024;
    } catch (const std::exception &) {
        return 1024;
    }
}

void RegisterStatisticsClasses()
{
    // The core's entity selector and change history read the client card's tables through it.
    InstallClientCardStatements();
    // The cards' deletes, copies, numbering, bill search and payments are the routines of the billing
    // and of the modules below it.
    RegisterBillingCardHooks();
    // Report scripts choose clients here as in bxClients.
    InstallClientChoosers();
    TbvxClassRegistry::Register<TfrmMain>(QStringLiteral("TfrmMain"));
    TbvxClassRegistry::Register<TfrmSplash>(QStringLiteral("TfrmSplash"));
    TbvxClassRegistry::Register<TDR>(QStringLiteral("TDR"));
    // The references' zone schemes are written through the zones module, as in bxClients.
    RegisterZoneSchemeReference();
}
