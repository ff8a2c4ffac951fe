#pragma once
// The two dialogs of bxTrafora's view menu. "Настройки": the most records per sheet of a
// spreadsheet export (section "setup", key "exp_excel_max_rec_on_sheet"; empty deletes the key).
// "Настройки отображения длительности": the texts of the seconds, minutes and hours formats
// (keys "0", "1", "2" of the main window's duration-format section; a text equal to the built-in
// one deletes its key). Both write only on OK.

#include <QDialog>

class QLineEdit;
class QSpinBox;

class TfrmSetUp : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSetUp(QWidget *AParent = nullptr);
    void accept() override;
    QSpinBox *edMaxRecordsOnSheet = nullptr;
};

class TfrmTimeFormat : public QDialog
{
    Q_OBJECT
public:
    TfrmTimeFormat(const QString &ASection, QWidget *AParent = nullptr);
    void accept() override;
    QLineEdit *edSec = nullptr, *edMin = nullptr, *edHour = nullptr;
    // Puts the built-in text of a row (0 seconds, 1 minutes, 2 hours) into its edit.
    void Reset(int ARow);

private:
    QString FSection;
};
