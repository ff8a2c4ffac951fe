#pragma once
// Imported document files on screen: the import dialog (the generic file import with the choice
// of the method, each loaded file recorded with its lines), the window of loaded files with
// their processing, cancelling and deleting, and the lines of the one selected file docked
// below with their own processing and skip marks. The database does the processing.

#include "docoutput/data/bill_imports.h"
#include "imports/import_data_dialog.h"
#include "ui/data_frame.h"

#include <functional>

class QAction;
class QComboBox;
class QDateEdit;
class QLabel;
class QMenu;
class QToolBar;
class QTreeWidget;
class QWidget;

// Whether the user may see the imported files (and so the menu item that opens them).
bool ImportBillFilesAllowed();

// The menu of a list's header: a check per column but the first, which shows or hides it.
QMenu *ColumnMenu(QTreeWidget *ATree);

class TfrmImportBillFile : public TfrmImportData
{
    Q_OBJECT
public:
    explicit TfrmImportBillFile(QWidget *AParent = nullptr, TbuDBConnection *ADB = nullptr);
    qint64 FileId() const { return FFileId; }
    // Chooses the method of that id (none when no method has it).
    void SetMethod(qint64 AId);
    qint64 Method() const;

    QLabel *lbCode = nullptr;
    QComboBox *cbCode = nullptr;
    // Where the imported file is shown afterwards; tests replace it.
    std::function<void(qint64 AFileId)> ShowFile;

protected:
    void ApplyTemplateOption(const QString &AKey, const QString &AValue) override;
    void WriteTemplateOptions(QList<QPair<QString, QString>> &AOptions) override;
    void DoImport(QList<QVariantMap> &ARecords, bool AIsPreview) override;

private:
    qint64 FFileId = 0;
};

// Brings the open import dialog to the front, or opens a new one (not modal, freed on close).
TfrmImportBillFile *ShowImportBillFileDialog(QWidget *AOwner);

class TframeImportBillFiles : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TframeImportBillFiles(QObject *AOwner = nullptr);

    void Reload();
    void ReloadLines();
    // Re-reads the current file's row (its counters and state after a line was processed).
    void ReselectHeader();
    bool GoToFile(qint64 AId);
    const TBillImports::TFile *Current() const;
    QList<qint64> SelectedFiles() const;
    QList<TBillImports::TLine> SelectedLines() const;
    const QList<TBillImports::TLine> &Lines() const { return FLines; }
    void ProcessFile();
    void FileAction(TBillImports::TFileAction AAction);
    void LineAction(TBillImports::TLineAction AAction);
    // The cancel and delete questions; tests answer them. True: go on.
    std::function<bool(const QString &AText)> Confirm;
    // The items a run could not do, one line each with its message; tests read them.
    std::function<void(const QString &AText)> ShowErrors;

    QToolBar *tbPeriod = nullptr, *tbLines = nullptr;
    QDateEdit *edFrom = nullptr, *edTo = nullptr;
    QAction *acNew = nullptr, *acProcess = nullptr, *acCancelProcess = nullptr, *acDelete = nullptr, *acShowLines = nullptr,
            *acRefresh = nullptr, *acHideProcessed = nullptr, *acMarkToSkip = nullptr, *acUnmarkToSkip = nullptr,
            *acProcessLine = nullptr, *acCancelProcessLine = nullptr;
    QTreeWidget *tvFiles = nullptr, *tvLines = nullptr;
    QWidget *pnLines = nullptr;

protected:
    void DoLoadData() override;
    void DoLoadState() override;
    void DoSaveState() override;
    void DoRefresh() override;
    QString GetCaption() override;

private:
    void FillFile(class QTreeWidgetItem *AItem, const TBillImports::TFile &AFile);
    void FillLine(class QTreeWidgetItem *AItem, const TBillImports::TLine &ALine);
    void UpdateActions();
    QString ErrorsText(const QList<TBillImports::TItemError> &AErrors, int ACount, bool AFiles) const;
    QList<TBillImports::TFile> FFiles;
    QList<TBillImports::TLine> FLines;
};

// The window of imported files, positioned on the file when AFileId is above 0.
void ShowImportBillFiles(QWidget *AOwner, qint64 AFileId = -1);
void RegisterBillImportClasses();
