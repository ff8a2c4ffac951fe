#pragma once
// bxWinService's data module: its settings key, its application name and its bindings.

#include "ui/data_module.h"

class TDBDefinition;

// The classes the start-up creates by name: the main window, the report module, the splash.
void RegisterWorkerClasses();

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
};
