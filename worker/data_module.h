#pragma once
// bxWinService's data module: its settings key, its application name and its bindings.

#include "ui/data_module.h"

class TDBDefinition;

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
