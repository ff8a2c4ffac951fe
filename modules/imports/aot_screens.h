#pragma once
// AOT analytics on screen: the tables window with the results of the current table (incomes
// over the cheapest and dearest route for client targets, the economy for a supplier's tariff),
// the table's dialog with its typed-in lines and its LCR table, and the import of AOT files
// with the window of imported files.

#include "imports/data/aot_tables.h"
#include "imports/data/code_imports.h"
#include "ui/data_frame.h"

#include <QDialog>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class TswTBPeriod;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QToolBar;
class QTreeWidget;

class TfrmAOTTable : public QDialog
{
    Q_OBJECT
public:
    TfrmAOTTable(const TAOTTables::TTable &ATable, QWidget *Parent = nullptr);
    void done(int R) override;
    qint64 SavedId() const { return FSavedId; }
    void SetLCRTable(qint64 AId);
    void AddLine(const QString &ACode, const QString &ATariff, const QString &ADuration);
    // Calculated after OK when on.
    bool ProcessOnClose() const;

    QDateEdit *edDate = nullptr;
    QLineEdit *edName = nullptr;
    QComboBox *cmbCode = nullptr, *cmbCurrency = nullptr;
    QTableWidget *tvLines = nullptr;
    QPushButton *btnLCR = nullptr;
    QCheckBox *chkProcess = nullptr;

private:
    TAOTTables::TTable FTable;
    qint64 FSavedId = 0;
};

class TframeAOTTables : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TframeAOTTables(QObject *AOwner = nullptr);
    void Reload();
    bool GoTo(qint64 AId);
    const TAOTTables::TTable *Current() const;
    void New();
    void Edit();
    void Process();
    void Delete();
    // A result line's price or volume as typed in the results.
    void EditResult(int ARow, int AColumn, const QString &AValue);

    QToolBar *tbData = nullptr;
    QAction *acNew = nullptr, *acEdit = nullptr, *acDelete = nullptr, *acProcess = nullptr, *acRefresh = nullptr,
            *acShowLines = nullptr;
    // The list's period, kept between sessions.
    TswTBPeriod *Period() const { return FPeriod; }
    QTreeWidget *tvTables = nullptr;
    QTableWidget *tvResults = nullptr;

protected:
    void DoLoadData() override;
    void DoRefresh() override;
    void DoSaveState() override;
    QString GetCaption() override;

private:
    TswTBPeriod *FPeriod = nullptr;
    void ReloadResults();
    void UpdateActions();
    QList<TAOTTables::TTable> FTables;
    QList<TAOTTables::TLine> FLines;
    bool FFilling = false;
};

class TfrmImportAOT : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmImportAOT(QWidget *Parent = nullptr);
    void LoadFile(const QString &AFileName);
    void done(int R) override;
    qint64 FileId() const { return FFileId; }

    QComboBox *cmbCurrencies = nullptr, *cmbAOTCodes = nullptr, *cmbTemplate = nullptr;
    QPushButton *btnTemplates = nullptr;
    QLineEdit *edFileName = nullptr;
    QPushButton *btnSelectFile = nullptr;
    QTreeWidget *tvPreview = nullptr;
    QCheckBox *chkGoToFile = nullptr;

private:
    void RefreshPreview();
    // The chosen template's currency and analytics type.
    void ApplyTemplate();
    QList<TImportTemplate> FTemplates;
    QList<QVariantMap> FRecords;
    // The values asked for the fields the file does not feed, as last given.
    QVariantMap FAsked;
    QString FFileName;
    qint64 FFileId = 0;
};

class TframeImportAOTFiles : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TframeImportAOTFiles(QObject *AOwner = nullptr);
    void Reload();
    bool GoToAOTFile(qint64 AId);
    const TAOTFiles::TFile *Current() const;
    void Process();
    void FileOperation(const QString &AOperation);

    QAction *acNew = nullptr, *acProcess = nullptr, *acRefresh = nullptr, *acHideProcessed = nullptr;
    // The list's period, kept between sessions.
    TswTBPeriod *Period() const { return FPeriod; }
    QTreeWidget *tvFiles = nullptr, *tvLines = nullptr;

protected:
    void DoLoadData() override;
    void DoRefresh() override;
    void DoSaveState() override;
    QString GetCaption() override;

private:
    TswTBPeriod *FPeriod = nullptr;
    void ReloadLines();
    QList<TAOTFiles::TFile> FFiles;
    qint64 FKeepId = 0;
};

void RegisterAOTClasses();
