#pragma once
// The document program's data module: the start-up steps of TbvxDataModule with bxBill's
// settings key and application name; its main window is the document list's TfrmMain.

#include "ui/data_module.h"

class TDM : public TbvxDataModule
{
    Q_OBJECT
public:
    explicit TDM(QObject *Parent = nullptr);
    QString GetRegistryKey() override;
    QString GetAppName() override;
    bool SupportsURLCommands() override { return false; }
    // The dictionary as the shared step reads it, except that a metadata file dropped beside the
    // program is a developer's tool: it replaces the embedded one only in debug mode.
    void LoadDictionary() override;
};

// The classes the start-up creates by name: the main window and the splash with the login.
void RegisterDocumentsClasses();
