#pragma once
// Least-cost-routing files on screen: the import dialog (currency and operator, the common LCR
// without one, the file read through a template) and the window of imported files with the
// lines of the file in focus, where files are processed one by one or several into one table,
// undone, unlinked or deleted, and the table a file went into is opened.

#include "imports/data/code_imports.h"
#include "imports/data/lcr_files.h"
#include "ui/data_frame.h"

#include <QDialog>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class TswTBPeriod;
class QLineEdit;
class QPushButton;
class QToolBar;
class QTreeWidget;

class TfrmImportLCR : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmImportLCR(QWidget *Parent = nullptr);
    void LoadFile(const QString &AFileName);
    // OK imports the file; the dialog stays open when the import is refused.
    void done(int R) override;
    qint64 FileId() const { return FFileId; }
    QString Currency() const;
    QString OperCode() const;
    void SetCurrency(const QString &ACode);
    void SetOperCode(const QString &ACode);

    QComboBox *cmbCurrencies = nullptr, *cmbOperCode = nullptr, *cmbTemplate = nullptr;
    QPushButton *btnTemplates = nullptr;
    QLineEdit *edFileName = nullptr;
    QPushButton *btnSelectFile = nullptr;
    QTreeWidget *tvPreview = nullptr;
    QCheckBox *chkGoToFile = nullptr;

private:
    void ApplyTemplate();
    void RefreshPreview();
    QList<TImportTemplate> FTemplates;
    QList<QVariantMap> FRecords;
    // The values asked for the fields the file does not feed, as last given.
    QVariantMap FAsked;
    QString FFileName;
    qint64 FFileId = 0;
};

class TframeImportLCRFiles : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TframeImportLCRFiles(QObject *AOwner = nullptr);

    void Reload();
    void ReloadLines();
    bool GoToLCRFile(qint64 AId);
    const TLCRFiles::TFile *Current() const;
    QList<TLCRFiles::TFile> SelectedFiles() const;
    void Import();
    void Process();
    void ProcessIntoOne();
    void FileOperation(const QString &AOperation);
    void GoToLCRTable();
    void UpdateActions();

    QToolBar *tbData = nullptr;
    QAction *acNew = nullptr, *acProcess = nullptr, *acProcessIntoOneLCR = nullptr, *acCancelProcess = nullptr,
            *acDelete = nullptr, *acClearLinks = nullptr, *acDeleteFileOnly = nullptr, *acGoToLCRTableID = nullptr,
            *acRefresh = nullptr, *acShowLines = nullptr, *acHideSuccess = nullptr;
    // The list's period, kept between sessions.
    TswTBPeriod *Period() const { return FPeriod; }
    QTreeWidget *tvFiles = nullptr, *tvLines = nullptr;
    QWidget *pnlLines = nullptr;

protected:
    void DoLoadData() override;
    void DoRefresh() override;
    void DoSaveState() override;
    QString GetCaption() override;

private:
    TswTBPeriod *FPeriod = nullptr;
    bool SelectId(qint64 AId);
    QList<TLCRFiles::TFile> FFiles;
    qint64 FKeepId = 0;
};

void ShowImportLCR(QWidget *AOwner);
void GoToLCRFile(QWidget *AOwner, qint64 AFileId);
void RegisterLCRFileClasses();
