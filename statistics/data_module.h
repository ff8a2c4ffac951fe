#pragma once
// The statistics program's data module: the start-up steps of TbvxDataModule with bxTrafora's
// settings key and application name; its main window is the statistics TfrmMain.

#include "ui/data_module.h"

class TDM : public TbvxDataModule
{
    Q_OBJECT
public:
    explicit TDM(QObject *Parent = nullptr);
    QString GetRegistryKey() override;
    QString GetAppName() override;
    bool SupportsURLCommands() override { return false; }
    // Bytes per kilobyte of the volumes shown (1024 when the database says nothing usable).
    qint64 GetVolumeCoeff();
};

// The classes the start-up creates by name: the main window and the splash with the login.
void RegisterStatisticsClasses();
