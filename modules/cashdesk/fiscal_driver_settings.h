#pragma once
// The register driver's own settings dialog ("Свойства устройства"): the port, the speed and the
// time-out of its connection, and a check of the connection. The settings are the driver's own
// (section "fiscal" of the local settings), never the program's passwords. A driver of another
// maker shows its own dialog instead.

#include <QDialog>

class QComboBox;
class QLabel;
class QTableWidget;
class QLineEdit;
class QPushButton;
class QSpinBox;
class IFiscalDriver;
class TFiscalEmulator;

class TfrmFiscalDriverSettings : public QDialog
{
    Q_OBJECT
public:
    TfrmFiscalDriverSettings(TFiscalEmulator *ADriver, QWidget *AParent = nullptr);

    // Asks the register for its name: "(code) description" of the answer.
    void CheckConnection();
    // Writes the settings into the driver and the local settings.
    void accept() override;
    // Shows the layout table chosen in cmbTable: each setting with what the register holds now
    // (what the program wrote last), the program's value and the range it allows.
    void ShowTable();

    QSpinBox *edComNumber = nullptr, *edTimeout = nullptr;
    QComboBox *cmbBaudRate = nullptr, *cmbTable = nullptr;
    QTableWidget *tblFields = nullptr;
    QLineEdit *edJournal = nullptr;
    QPushButton *btnCheck = nullptr;
    QLabel *lblCheck = nullptr;

private:
    TFiscalEmulator *FDriver;
};

// The speeds the driver knows, by the index it stores.
QStringList FiscalBaudRates();
// The driver's settings dialog: ours for the emulator, the driver's own for any other.
void ShowFiscalDriverProperties(QWidget *AParent, IFiscalDriver *ADriver);
