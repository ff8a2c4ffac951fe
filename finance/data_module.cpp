#include "data_module.h"

#include "cashdesk/cash_desk_scripting.h"
#include "session/session.h"

#include "main_window.h"
#include "pos_script_functions.h"

#include "notifications/notifications_frame.h"
#include "reports/client_info_report.h"
#include "reports/report_module.h"
#include "shell/splash.h"
#include "ui/class_registry.h"

TDM::TDM(QObject *Parent) : TbvxDataModule(Parent) {}

QString TDM::GetRegistryKey() { return QStringLiteral("\\Software\\Korvald\\Brovix3\\POS"); }

QString TDM::GetAppName() { return QStringLiteral("Brovix3.POS"); }

void TDM::AfterConnect()
{
    TbvxDataModule::AfterConnect();
    ApplyECRScripting(CurrentDBConnection());
}

void RegisterFinanceClasses()
{
    TbvxClassRegistry::Register<TfrmMain>(QStringLiteral("TfrmMain"));
    TbvxClassRegistry::Register<TfrmSplash>(QStringLiteral("TfrmSplash"));
    // The report data module: the receipts of the payment dialogs.
    TbvxClassRegistry::Register<TDR>(QStringLiteral("TDR"));
    RegisterPosScriptFunctions();
    // The frames of the "Инфо" and "Оповещения" tabs and the notification card.
    RegisterClientInfoReportClasses();
    RegisterNotificationClasses();
}
