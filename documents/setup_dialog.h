#pragma once
// "Настройка" of the document program: the user's options in section "setup" of the settings
// store. OK writes them (a false Boolean and an empty number field remove their keys), Cancel
// writes nothing.

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QTabWidget;

class TfrmSetup : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSetup(QWidget *Parent = nullptr);
    // Reads the options (also whether the reply page is offered) and applies the dependencies.
    void Load();
    // Writes the options; false when the number field holds no valid number.
    bool Save();
    void accept() override;
    void UpdateDependencies();

    QTabWidget *PageControl = nullptr;
    QWidget *tsSending = nullptr;
    QCheckBox *TntCheckBox1 = nullptr, *TntCheckBox2 = nullptr, *chbExportEmptyBills = nullptr,
              *chbExportEmptyEntries = nullptr, *TntCheckBox3 = nullptr, *TntCheckBox4 = nullptr,
              *chbReplyMailFromUser = nullptr;
    QRadioButton *rgMarkExported[3] = {};
    QLineEdit *edMaxRecordsOnSheet = nullptr;
};
