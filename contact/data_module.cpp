#include "data_module.h"
#include "clientcard/data/client_card_statements.h"

#include "billing/data/billing_card_hooks.h"

#include "clientcard/all_clients.h"
#include "cont_def.h"
#include "main_window.h"

#include "notifications/notification_hooks.h"
#include "reports/report_module.h"
#include "requests/older_complaints_screens.h"
#include "shell/splash.h"

#include "containers/container_database.h"
#include "containers/data_container.h"
#include "ui/class_registry.h"

void RegisterContactClasses()
{
    // The core's entity selector and change history read the client card's tables through it.
    InstallClientCardStatements();
    // The cards' deletes, copies, numbering, bill search and payments are the routines of the billing
    // and of the modules below it.
    RegisterBillingCardHooks();
    // Report scripts choose clients here as in bxClients.
    InstallClientChoosers();
    TbvxClassRegistry::Register<TfrmContactMain>(QStringLiteral("TfrmMain"));
    TbvxClassRegistry::Register<TDR>(QStringLiteral("TDR"));
    TbvxClassRegistry::Register<TfrmSplash>(QStringLiteral("TfrmSplash"));
    RegisterOlderComplaintsClasses();
    // The cards' notification pages, as in bxClients.
    RegisterNotificationHooks();
}

TDM::TDM(QObject *Parent) : TbvxDataModule(Parent) {}

QString TDM::GetRegistryKey() { return QStringLiteral("\\Software\\Korvald\\Brovix3\\Contact"); }

QString TDM::GetAppName() { return QStringLiteral("Brovix3.Contact"); }

std::unique_ptr<TDataBaseDefinition> TDM::NewBindings(TbuDatabase *ADatabase)
{
    return std::make_unique<TDBDefinition>(ADatabase);
}

void TDM::LoadDictionary()
{
    TbvxDataModule::LoadDictionary();
    DBDefinition = static_cast<TDBDefinition *>(DD());
}

void TDM::FreeDictionary()
{
    DBDefinition = nullptr;
    TbvxDataModule::FreeDictionary();
}

void TDM::AfterConnect()
{
    TbvxDataModule::AfterConnect();
    // The references every page reads, loaded once after each connect.
    for (const char *name : {"payment_types", "currencies", "global_params", "parameter_types"}) {
        TbuDataContainer *c = Database() ? Database()->FindContainer(QLatin1String(name)) : nullptr;
        if (!c)
            continue;
        ShowProgress(c->Caption() + QStringLiteral("..."));
        c->SQLCheckUp(true, false);
    }
}

bool TDM::SupportsURLCommands() { return true; }

void TDM::ProcessURLCommand(const TURLCommand &Command)
{
    if (auto *main = qobject_cast<TfrmContactMain *>(frmMain.data()))
        main->ProcessURLCommand(Command);
}
