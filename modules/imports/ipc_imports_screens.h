#pragma once
// Internet-code files on screen: the window of imported files with the lines of the single
// selected file docked below, the file operations on the selected files, the line marks, and the
// file card that holds the file's parent node.

#include "imports/data/ipc_imports.h"
#include "imports/import_data_dialog.h"
#include "ui/data_frame.h"

#include <QDialog>

#include <functional>

class QAction;
class QDateEdit;
class QLabel;
class QListWidget;
class QPushButton;
class QToolBar;
class QTreeWidget;
class QWidget;

// The parent-node chooser of the file card; tests replace it. 0: nothing chosen.
std::function<qint64(QWidget *, qint64)> &IpcParentChooser();

// The import of a code file: the generic import over the four line fields ("codes" required);
// the file record and its lines go in one piece of work, then the window of files shows it.
class TfrmImportIPC : public TfrmImportData
{
    Q_OBJECT
public:
    explicit TfrmImportIPC(QWidget *AParent = nullptr, TbuDBConnection *ADB = nullptr);
    qint64 FileId() const { return FOutcome.FileId; }
    const TIpcImports::TImportOutcome &Outcome() const { return FOutcome; }

protected:
    void DoImport(QList<QVariantMap> &ARecords, bool AIsPreview) override;

private:
    TIpcImports::TImportOutcome FOutcome;
};

// Brings the open import dialog to the front, or opens a new one (not modal, freed on close).
TfrmImportIPC *ShowImportIPC(QWidget *AOwner);

class TfrmIPCFile : public QDialog
{
    Q_OBJECT
public:
    TfrmIPCFile(QWidget *AOwner, const TIpcImports::TFile &AFile);
    void ShowParentNodePath();
    void ChangeParent();
    void done(int R) override;
    qint64 ParentId() const { return FParentId; }

    QLabel *lblPhoneCodeName = nullptr, *lbChangePC = nullptr;
    QListWidget *lbPhoneCode = nullptr;
    QPushButton *btnOk = nullptr;

private:
    TIpcImports::TFile FFile;
    qint64 FParentId = 0;
};

class TframeImportIPCFiles : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TframeImportIPCFiles(QObject *AOwner = nullptr);

    void Reload();
    void ReloadLines();
    bool GoToIPCFile(qint64 AId);
    const TIpcImports::TFile *Current() const;
    QList<qint64> SelectedFiles() const;
    void EditFile();
    void ProcessFile();
    void FileAction(TIpcImports::TFileAction AAction);
    void MarkLines(bool ASkip);

    QToolBar *tbPeriod = nullptr, *tbLines = nullptr;
    QDateEdit *edFrom = nullptr, *edTo = nullptr;
    QAction *acNew = nullptr, *acEdit = nullptr, *acProcess = nullptr, *acCancelProcess = nullptr, *acClearLinks = nullptr,
            *acDeleteFileOnly = nullptr, *acShowLines = nullptr, *acRefresh = nullptr, *acHideProcessed = nullptr,
            *acMarkToSkip = nullptr, *acUnmarkToSkip = nullptr;
    QTreeWidget *tvFiles = nullptr, *tvLines = nullptr;
    QWidget *pnLines = nullptr;

protected:
    void DoLoadData() override;
    void DoRefresh() override;
    QString GetCaption() override;

private:
    void UpdateActions();
    QList<TIpcImports::TFile> FFiles;
    QList<TIpcImports::TLine> FLines;
};

void ShowImportIPCFiles(QWidget *AOwner, qint64 AFileId = 0);
void RegisterIpcImportClasses();
