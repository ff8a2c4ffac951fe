#pragma once
// The user's own settings of the clients program in one modal dialog of pages. Every value
// lives in the settings store's section "setup" (and "setup\dur_output_format"); the dialog
// only reads and writes these keys, the windows that use them read them again after OK.

#include "ui/data_form_dialog.h"

#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QToolButton;
class TComboBoxProxy;
class TbuDatabase;

class TfrmSetup : public TswDataFormDialogPC
{
    Q_OBJECT
public:
    // ADatabase: where the client states are looked up (the session's container database when
    // null).
    explicit TfrmSetup(QWidget *AOwner = nullptr, TbuDatabase *ADatabase = nullptr);
    ~TfrmSetup() override;

    QWidget *tsSearch = nullptr, *tsInterface = nullptr, *tsClientContractsSetup = nullptr, *tsCopySetup = nullptr,
            *tsSearchForRebill = nullptr, *tsFormating = nullptr, *tsCreateClientWizard = nullptr,
            *tsExportToExcel = nullptr;

    // Client search.
    QCheckBox *chbSrchShowActDt = nullptr, *chbSrchShowInactDt = nullptr, *chbSrchShowInact = nullptr,
              *chbSrchUseDelay = nullptr;
    QComboBox *cbState = nullptr;
    QRadioButton *rbBrovixClients = nullptr, *rbZQVClients = nullptr;
    // Interface.
    QCheckBox *chbSavePages = nullptr, *chbMainShowIcons = nullptr;
    QSpinBox *edMaxRecords = nullptr;
    // Contracts workspace.
    QToolButton *btnLayout[4] = {};
    QButtonGroup *grpLayout = nullptr;
    QRadioButton *rbToolbarsInOwnWindow = nullptr, *rbToolbarsOnTop = nullptr;
    QCheckBox *chbForceShowToolbars = nullptr, *chbNeedContract = nullptr, *chbNeedSrvGroup = nullptr;
    // Copying.
    QCheckBox *chbSaveWwwUsersCopyOptions = nullptr, *chbSaveOtherCopyOptions = nullptr;
    // Re-rating.
    QCheckBox *chbRebillWithBillEntry = nullptr;
    QRadioButton *rbRebill[3] = {};
    // Formatting.
    QComboBox *edVolumeFormat = nullptr, *edDurationFormat = nullptr;
    QLineEdit *edDurFmt[3] = {};
    QToolButton *btnDurFmtReset[3] = {};
    // Client wizard.
    QCheckBox *chbWizardCreateAccounts = nullptr, *chbWizardShowClientContacts = nullptr,
              *chbWizardCanCreateWires = nullptr;
    // Spreadsheet export.
    QLineEdit *edExcelMaxRecOnSheet = nullptr;

    TComboBoxProxy *StatesProxy() const { return FprStates.get(); }

    // The show step: every control from its key or its default (run once, by the first show).
    void LoadSettings();
    // What OK writes.
    void SaveSettings();

    static const QString Section;
    static const QString DurSection;

protected:
    void showEvent(QShowEvent *Event) override;
    void DoClose(TCloseAction &Action) override;

private:
    void BuildPages();
    void UpdateToolbarsEnabled();
    bool CheckValues();

    std::unique_ptr<TComboBoxProxy> FprStates;
    bool FSettingsLoaded = false;
};
