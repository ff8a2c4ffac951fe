#pragma once
// bxContact's data module: its settings key, application name and bindings; link commands go to
// the main window.

#include "ui/data_module.h"

// The classes the start-up creates by name: the main window, the report module, the splash.
void RegisterContactClasses();

class TDM : public TbvxDataModule
{
    Q_OBJECT
public:
    explicit TDM(QObject *Parent = nullptr);

    QString GetRegistryKey() override;
    QString GetAppName() override;
    void LoadDictionary() override;
    void FreeDictionary() override;
    std::unique_ptr<TDataBaseDefinition> NewBindings(TbuDatabase *ADatabase) override;
    void AfterConnect() override;
    bool SupportsURLCommands() override;
    void ProcessURLCommand(const TURLCommand &Command) override;
};
