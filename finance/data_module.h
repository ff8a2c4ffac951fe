#pragma once
// The finance program's data module: the start-up steps of TbvxDataModule with the finance
// program's settings key and application name; its main window is the cashier's TfrmMain.

#include "ui/data_module.h"

class TDM : public TbvxDataModule
{
    Q_OBJECT
public:
    explicit TDM(QObject *Parent = nullptr);
    QString GetRegistryKey() override;
    QString GetAppName() override;
    bool SupportsURLCommands() override { return false; }
    // The report scripts get the register when the installation's switch says so.
    void AfterConnect() override;
};

// The classes the start-up creates by name: the main window, the splash with the login and the
// report data module.
void RegisterFinanceClasses();
