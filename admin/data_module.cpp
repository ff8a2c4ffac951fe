#include "data_module.h"

#include "ui/image_module.h"

#include "billing/auto_rebill.h"

#include "containers/data_container.h"
#include "containers/container_database.h"

QString TDM::GetRegistryKey() { return QStringLiteral("\\Software\\Korvald\\Brovix3\\Admin"); }

QString TDM::GetAppName() { return QStringLiteral("Brovix3.Admin"); }

void TDM::AfterConnect()
{
    TbvxDataModule::AfterConnect();
    for (const char *name : {"banks", "files"})
        if (TbuDataContainer *c = Database()->FindContainer(QString::fromLatin1(name)))
            c->Clear();
}

void TDM::CreateDataModules()
{
    // Only the image module: bxAdmin has no reports.
    RegisterImageModule();
    // The zones manager, reached from the imports, starts the re-billing after its changes.
    PlugZoneRebill();
    DI = CreateRegistered(QStringLiteral("TDI"));
}
