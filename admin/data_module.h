#pragma once
// bxAdmin's data module: its registry key and application name, its metadata, and the start-up
// steps it changes (no report module; banks and files read again after every connect).

#include "ui/data_module.h"

class TDM : public TbvxDataModule
{
    Q_OBJECT
public:
    using TbvxDataModule::TbvxDataModule;

    QString GetRegistryKey() override;
    QString GetAppName() override;
    void AfterConnect() override;
    void CreateDataModules() override;
};
