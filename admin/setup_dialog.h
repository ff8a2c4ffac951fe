#pragma once
// "Настройки" of bxAdmin: whether dialogs keep their last page ("setup"/"save_pages") and the most
// records per sheet of a spreadsheet export ("setup"/"exp_excel_max_rec_on_sheet"; empty deletes
// the key). Values are written on OK; the page shown is kept when pages are kept.

#include <QDialog>

class QCheckBox;
class QSpinBox;
class QTabWidget;

class TfrmSetup : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSetup(QWidget *Parent = nullptr);

    QTabWidget *PageControl = nullptr;
    QWidget *tsInterface = nullptr, *tsExportExcel = nullptr;
    QCheckBox *chkSavePages = nullptr;
    QSpinBox *edMaxRecordsOnSheet = nullptr; // its lowest value shows empty: no key

protected:
    void done(int AResult) override;
};
