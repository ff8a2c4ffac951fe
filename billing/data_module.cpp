#include "data_module.h"

#include "main_window.h"

#include "billing/job_params.h"
#include "prepaid/pin_card_gen.h"
#include "shell/splash.h"
#include "ui/class_registry.h"

TDM::TDM(QObject *Parent) : TbvxDataModule(Parent) {}

QString TDM::GetRegistryKey() { return QStringLiteral("\\Software\\Korvald\\Brovix3\\Billing"); }

QString TDM::GetAppName() { return QStringLiteral("Brovix3.Billing"); }

void RegisterBillingClasses()
{
    TbvxClassRegistry::Register<TfrmMain>(QStringLiteral("TfrmMain"));
    TbvxClassRegistry::Register<TfrmSplash>(QStringLiteral("TfrmSplash"));
    // The console's dialog of the PIN card job lives in the prepaid module above it.
    RegisterJobParamsDialog(QStringLiteral("GEN_PINCODES"),
                            [](QWidget *Parent, TbuDBConnection *ADB) { return new TframePINCardGen(Parent, ADB); });
}
