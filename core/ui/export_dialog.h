#pragma once
// "Экспорт данных": writes the records of a record set to a delimited text, DBF or HTML file. The
// user ticks and orders the columns, adds formula columns and keeps named column lists
// (templates) per container; the options are remembered per caller in a settings section.

#include "containers/record_export.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class TExportTemplateStore;

class TfmExportContainer : public QDialog
{
    Q_OBJECT
public:
    // AStore may be null: the dialog then works without templates.
    TfmExportContainer(QWidget *AParent, TbuRecordSet *ARecords, const QString &AHeader, const QString &ASection,
                       TExportTemplateStore *AStore);
    ~TfmExportContainer() override;

    // The export of the current choices; raises on a missing file name or column.
    void Export();
    void ReadSettings();
    void WriteSettings();

    // Controls, for the tests.
    QComboBox *FormatCombo() const { return cbFormat; }
    QLineEdit *FileNameEdit() const { return edFileName; }
    QListWidget *ColumnList() const { return lbColumns; }
    QComboBox *TemplateCombo() const { return cbTemplates; }
    QCheckBox *DbfOptimize() const { return chDbfOptimize; }
    QCheckBox *TxtFieldNames() const { return chTxtFieldNames; }
    QComboBox *DelimiterCombo() const { return cbDelimiter; }
    QLabel *ProgressLabel() const { return lbCount; }
    bool TemplateModified() const { return FTemplateModified; }
    TFieldData *ColumnAt(int ARow) const;

    void SelectAll(int AMode); // 0 none, 1 all, 2 invert
    void MoveColumn(int ADelta);
    void SelectTemplate(int AIndex);
    void SaveTemplate();
    void NewTemplate(const QString &AName);
    void DeleteCurrentTemplate();
    void AddFormulaColumn(const QString &AText);
    void AddColumnsFromSet();

protected:
    void closeEvent(QCloseEvent *AEvent) override;
    void reject() override;

private:
    void BuildUi();
    void FillFieldList(bool AForceRecordSet);
    void FillTemplates();
    void FormatChanged(int AIndex);
    void ItemChanged(QListWidgetItem *AItem);
    void UpdateButtons();
    void ExportProgress(int ADone, int ACount);
    // IDYES (saved or not modified), IDNO (dropped) or IDCANCEL.
    int AskSaveTemplate();
    void AddItem(std::unique_ptr<TFieldData> ACol, bool AChecked, const QString &AText);
    qint64 TemplateIdAt(int AIndex) const;

    TbuRecordSet *FRecords;
    QString FHeader;
    QString FSectionName;
    TExportTemplateStore *FStore;
    std::vector<std::unique_ptr<TFieldData>> FColumns;
    QList<TFieldData *> FSelected;
    QStringList FSavedFields;
    bool FTemplateModified = false;
    bool FFilling = false;
    int FSelectedTemplate = 0;
    qint64 FLastTick = 0;

    QComboBox *cbFormat;
    QStackedWidget *pages;
    QComboBox *cbDelimiter;
    QCheckBox *chTxtQuoted, *chTxtOem, *chTxtFieldNames, *chTxtHeader;
    QCheckBox *chDbfOem, *chDbfOptimize, *chDbfSplit;
    QLineEdit *edBorder;
    QCheckBox *chHtmlHeader, *chHtmlUtf8;
    QLineEdit *edFileName;
    QPushButton *btnExport;
    QCheckBox *chRunApp;
    QLabel *lbExported, *lbCount;
    QProgressBar *progress;
    QListWidget *lbColumns;
    QToolButton *tbAdd, *tbAddFromSet, *tbUp, *tbDown, *tbDelete;
    QComboBox *cbTemplates;
    QToolButton *tbNewTemplate, *tbSaveTemplate, *tbCancelTemplate, *tbDeleteTemplate;
};

// Shows the dialog modally for the records; the store, when given, keeps the templates.
void ShowExportContainer(QWidget *AOwner, TbuRecordSet *ARecords, const QString &ATitle, const QString &ASection,
                         TExportTemplateStore *AStore);
// The data grids' export action opens the dialog (templates kept in the grid's database).
void InstallExportDialog();
// Script exports (TExportRecords) ask for their file in a save dialog when it exists or has no
// folder. Only for programs where a user watches the run: an unattended worker would wait on it.
void InstallScriptExportFileDialog();
