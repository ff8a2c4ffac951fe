#include "data_module.h"
#include "clientcard/data/client_card_statements.h"

#include "billing/data/billing_card_hooks.h"

#include "billing/auto_rebill.h"
#include "billing/data/bill_making_routines.h"
#include "notifications/data/bill_mailing.h"
#include "notifications/data/job_queue_routines.h"
#include "clientcard/all_clients.h"
#include "main_window.h"
#include "docoutput/bill_imports_screens.h"

#include "base/global_config.h"
#include "containers/container_database.h"
#include "containers/dictionary_builder.h"
#include "containers/metadata_source.h"
#include "reports/report_module.h"
#include "shell/splash.h"
#include "ui/class_registry.h"
#include "zones/zone_schemes_dlg.h"

#include <QCoreApplication>
#include <QFileInfo>

TDM::TDM(QObject *Parent) : TbvxDataModule(Parent)
{
    // The zones manager starts the re-billing after its changes.
    PlugZoneRebill();
}

QString TDM::GetRegistryKey() { return QStringLiteral("\\Software\\Korvald\\Brovix3\\Bill"); }

QString TDM::GetAppName() { return QStringLiteral("Brovix3.Bill"); }

void TDM::LoadDictionary()
{
    TMetadataSourceOptions options;
    options.UseXml = GlobalReadBoolean(QStringLiteral("debug"), QStringLiteral("usexml"), false);
    options.UseOverrideFile = DebugEnabled();
    options.ExecutablePath = QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath();
    options.ResourceName = GetMetadataResourceName();
    options.Debug = [this](const QString &Line) { DebugMessage(Line); };
    FXMLDocument = LoadMetadataDocument(options);
    LoadSchemeDefinition(FXMLDocument.get(), Database(), true, false, QString());
    LoadPreloadedData(FXMLDocument.get(), Database(), QString());
    FDD = NewBindings(Database());
}

void RegisterDocumentsClasses()
{
    // The core's entity selector and change history read the client card's tables through it.
    InstallClientCardStatements();
    // The documents are made and written by the billing module's routines; their mailing lists
    // and the queues the listings' mailing job checks are read by the notifications module's.
    RegisterBillMaking();
    TBillMailing::Register();
    TJobQueues::Register();
    // The cards' deletes, copies, numbering, bill search and payments are the routines of the billing
    // and of the modules below it.
    RegisterBillingCardHooks();
    // Report scripts choose clients here as in bxClients.
    InstallClientChoosers();
    TbvxClassRegistry::Register<TfrmMain>(QStringLiteral("TfrmMain"));
    TbvxClassRegistry::Register<TfrmSplash>(QStringLiteral("TfrmSplash"));
    // The report module: the report menus and the printed documents' templates.
    TbvxClassRegistry::Register<TDR>(QStringLiteral("TDR"));
    RegisterBillImportClasses();
    // The references' zone schemes are written through the zones module, as in bxClients.
    RegisterZoneSchemeReference();
}
