#include "data_module.h"
#include "clientcard/data/client_card_statements.h"

#include "billing/data/billing_card_hooks.h"

#include "billing/auto_rebill.h"
#include "billing/data/bill_making_routines.h"
#include "billing/data/debt_recalc_routines.h"
#include "clientcard/all_clients.h"
#include "cashdesk/cash_desk_scripting.h"
#include "containers/container_database.h"
#include "session/session.h"

#include "main_window.h"
#include "pos_script_functions.h"

#include "billpacks/bills_sender.h"
#include "notifications/notifications_frame.h"
#include "reports/client_info_report.h"
#include "reports/report_module.h"
#include "shell/splash.h"
#include "ui/class_registry.h"
#include "zones/zone_schemes_dlg.h"

TDM::TDM(QObject *Parent) : TbvxDataModule(Parent)
{
    // The zones manager starts the re-billing after its changes.
    PlugZoneRebill();
}

QString TDM::GetRegistryKey() { return QStringLiteral("\\Software\\Korvald\\Brovix3\\POS"); }

QString TDM::GetAppName() { return QStringLiteral("Brovix3.POS"); }

void TDM::AfterConnect()
{
    TbvxDataModule::AfterConnect();
    ApplyECRScripting(CurrentDBConnection());
}

void TDM::LoadDictionary()
{
    TbvxDataModule::LoadDictionary();
    BindMembers(false);
}

void TDM::FreeDictionary()
{
    BindMembers(true);
    TbvxDataModule::FreeDictionary();
}

// Every lookup raises the engine's not-found error of its kind, which ends the start-up.
void TDM::BindMembers(bool Clear)
{
    TbuDatabase *db = Clear ? nullptr : Database();
#define BVX_POS_BIND(Name, Get) Name = db ? db->Get(QStringLiteral(#Name)) : nullptr;
#define BVX_POS_BIND_CONTAINER(Name) BVX_POS_BIND(Name, GetContainer)
#define BVX_POS_BIND_PROCEDURE(Name) BVX_POS_BIND(Name, GetProcedure)
#define BVX_POS_BIND_FUNCTION(Name) BVX_POS_BIND(Name, GetFunction)
    BVX_POS_CONTAINERS(BVX_POS_BIND_CONTAINER)
    BVX_POS_PROCEDURES(BVX_POS_BIND_PROCEDURE)
    BVX_POS_FUNCTIONS(BVX_POS_BIND_FUNCTION)
#undef BVX_POS_BIND_CONTAINER
#undef BVX_POS_BIND_PROCEDURE
#undef BVX_POS_BIND_FUNCTION
#undef BVX_POS_BIND
}

void RegisterFinanceClasses()
{
    // The core's entity selector and change history read the client card's tables through it.
    InstallClientCardStatements();
    // The documents are made and written, and the debtor list recalculated, by the billing
    // module's routines.
    RegisterBillMaking();
    RegisterDebtRecalc();
    // The cards' deletes, copies, numbering, bill search and payments are the routines of the billing
    // and of the modules below it.
    RegisterBillingCardHooks();
    // Report scripts choose clients here as in bxClients.
    InstallClientChoosers();
    TbvxClassRegistry::Register<TfrmMain>(QStringLiteral("TfrmMain"));
    TbvxClassRegistry::Register<TfrmSplash>(QStringLiteral("TfrmSplash"));
    // The report data module: the receipts of the payment dialogs.
    TbvxClassRegistry::Register<TDR>(QStringLiteral("TDR"));
    RegisterPosScriptFunctions();
    // The frames of the "Инфо" and "Оповещения" tabs and the notification card.
    RegisterClientInfoReportClasses();
    RegisterNotificationClasses();
    // The payment documents' preview runs through their templates as bxBill's and bxClients' do.
    RegisterBillsTabMailing();
    // The references' zone schemes are written through the zones module, as in bxClients.
    RegisterZoneSchemeReference();
}
