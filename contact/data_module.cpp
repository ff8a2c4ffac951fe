#include "data_module.h"

#include "cont_def.h"
#include "main_window.h"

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

bool TDM::SupportsURLCommands() { return true; }

void TDM::ProcessURLCommand(const TURLCommand &Command)
{
    if (auto *main = qobject_cast<TfrmContactMain *>(frmMain.data()))
        main->ProcessURLCommand(Command);
}
