#pragma once
// "Настройки" of bxBilling: two settings of the program (the records shown in the job and unknown
// lists, the rows of a spreadsheet sheet) and two global parameters (the database's logging
// level and the start of the billing period). OK checks every value and right first, writes the
// parameters as one unit of work, and only then the program's settings.

#include <QDialog>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class TfrmSetup : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSetup(QWidget *Parent = nullptr);
    // Reads the values (the parameters fresh from the database).
    void Load();
    // What OK does; raises with the message of the first wrong value or refusal, storing nothing.
    void Store();

    QLineEdit *edMaxRecords = nullptr, *edLogLevel = nullptr;
    QSpinBox *seMaxRecOnSheet = nullptr; // its lowest value shows empty: no key
    QDateEdit *edBeginBillDate = nullptr; // its lowest date shows empty: no value
    QLabel *lbBeginBillDate = nullptr;
    QPushButton *btnOk = nullptr, *btnCancel = nullptr;
};
