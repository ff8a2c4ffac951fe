#pragma once
// "Настройки" of bxPos (TfrmSetup): the user's settings of the client search, the interface, the
// reports over all clients and the spreadsheet export, kept in the section "setup" of the
// program's store, and the calculation mode of debts, one database row shared by all users,
// changed only with its right and as a unit of work of its own.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTabWidget;
class TbuDBConnection;

class TfrmSetup : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSetup(QWidget *AOwner = nullptr, TbuDBConnection *ADB = nullptr);

    // Writes what the dialog shows; false (nothing written, the message shown) when the server
    // refused the debt mode.
    bool SaveSettings();
    void done(int Result) override;

    // Shows the server's refusal; tests replace it.
    std::function<void(const QString &)> ShowError;

    QTabWidget *PageControl = nullptr;
    QComboBox *cbState = nullptr, *cmbPaymentType = nullptr, *cbSumDecimalPlaces = nullptr, *edCalcDebtMode = nullptr;
    QCheckBox *TntCheckBox1 = nullptr, *TntCheckBox2 = nullptr, *TntCheckBox3 = nullptr, *TntCheckBox5 = nullptr,
              *TntCheckBox4 = nullptr, *TntCheckBox6 = nullptr, *TntCheckBox7 = nullptr, *chkUseCahsRegister = nullptr,
              *TntCheckBox8 = nullptr, *chbShowNullBalances = nullptr, *chbShowAccountsWithNullBalances = nullptr;
    QRadioButton *rbBrovix = nullptr, *rbZqv = nullptr;
    QLabel *lblCalcDebtMode = nullptr;
    QLineEdit *edMaxRecordsOnSheet = nullptr;

private:
    void LoadSettings();
    TbuDBConnection *FDB = nullptr;
    int FCalcDebtMode = 0;
};

// Shows the dialog modally; true when it closed with OK.
bool ShowSetup(QWidget *AOwner);
