/*
 * Gives the worker its own data module on top of the common one and registers the classes that are
 * created by name.
 */
#include "data_module.h"

#include "cont_def.h"
#include "main_window.h"

#include "worker_lookups.h"
#include "reports/report_module.h"
#include "shell/splash.h"
#include "ui/class_registry.h"

void RegisterWorkerClasses()
{
    // The reports' scripts read clients, their groups and the companies as in the desktop programs.
    InstallWorkerLookups();
    // The string is the key of the lookup, so it must match the name the creator asks for.
    TbvxClassRegistry::Register<TfrmMain>(QStringLiteral("TfrmMain"));
    TbvxClassRegistry::Register<TDR>(QStringLiteral("TDR"));
    TbvxClassRegistry::Register<TfrmSplash>(QStringLiteral("TfrmSplash"));
}

TDM::TDM(QObject *Parent) : TbvxDataModule(Parent) {}

QString TDM::GetRegistryKey() { return QStringLiteral("\\Software\\Korvald\\Brovix3\\WinService"); }

QString TDM::GetAppName() { return QStringLiteral("Brovix3.WinService"); }

std::unique_ptr<TDataBaseDefinition> TDM::NewBindings(TbuDatabase *ADatabase)
{
    return std::make_unique<TDBDefinition>(ADatabase);
}

// The base call goes first, since DD() is read after it. The cast relies on NewBindings returning
// a TDBDefinition.
void TDM::LoadDictionary()
{
    TbvxDataModule::LoadDictionary();
    DBDefinition = static_cast<TDBDefinition *>(DD());
}

// Clears the shared pointer before the base frees the dictionary, so that it does not dangle.
void TDM::FreeDictionary()
{
    DBDefinition = nullptr;
    TbvxDataModule::FreeDictionary();
}
