#pragma once
// Operators' price files on screen: the import dialog (operator, call type and currency, the
// file read through a template, a preview), the processing settings of a file with the quick
// presets, and the window of imported files with its filters and the lines of the file in
// focus, where files are processed, undone, unlinked or deleted and lines are marked.

#include "imports/data/code_imports.h"
#include "imports/data/price_imports.h"
#include "ui/data_frame.h"

#include <QDialog>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolBar;
class QToolButton;
class QTreeWidget;

class TfrmImportOPC : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmImportOPC(QWidget *Parent = nullptr);
    void LoadFile(const QString &AFileName);
    // OK imports the file; the dialog stays open when the import is refused.
    void done(int R) override;
    qint64 FileId() const { return FFileId; }

    QComboBox *cmbOperators = nullptr, *cmbCallTypes = nullptr, *cmbCurrencies = nullptr, *cmbTemplate = nullptr;
    QPushButton *btnTemplates = nullptr;
    QToolButton *btnChooseOperator = nullptr;
    QLineEdit *edFileName = nullptr;
    QPushButton *btnSelectFile = nullptr;
    QTreeWidget *tvPreview = nullptr;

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

class TfrmOPCFile : public QDialog
{
    Q_OBJECT
public:
    TfrmOPCFile(const TPriceImports::TFile &AFile, QWidget *Parent = nullptr);
    void done(int R) override;
    bool ReadOnly() const { return FReadOnly; }
    // The settings as the boxes set them.
    TPriceImports::TFileOptions Options() const;

    QComboBox *cmbOperators = nullptr, *cmbCallTypes = nullptr, *cmbCurrencies = nullptr, *cmbQuick = nullptr;
    QToolButton *btnChooseOperator = nullptr;
    QComboBox *cmbPCG = nullptr, *cmbZG = nullptr, *cmbTPG = nullptr, *cmbTP = nullptr;
    QLineEdit *edPrefix = nullptr, *edDelPrefix = nullptr;
    QCheckBox *chkTariffs = nullptr;
    QMap<QString, QCheckBox *> Boxes; // PCG PC PCRM PCN ZG Z ZPC ZFP TPG NOTTPC
    QRadioButton *rbnTP = nullptr, *rbnTT = nullptr;
    QGroupBox *gbTariffs = nullptr;

private:
    QSet<QString> CurrentOptions() const;
    void SyncQuick();
    void FillSchemes();
    void FillPlanGroups();
    TPriceImports::TFile FFile;
    QList<TPriceImports::TRef> FZoneGroups, FPlanGroups;
    bool FReadOnly = false;
    bool FLoading = false;
};

class TframeImportOPCFiles : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TframeImportOPCFiles(QObject *AOwner = nullptr);

    void Reload();
    void ReloadLines();
    bool GoToOPCFile(qint64 AId);
    const TPriceImports::TFile *Current() const;
    QList<qint64> SelectedFileIds() const;
    // The actions (public for the tests' hands).
    void Import();
    void Edit();
    void Process();
    void FileOperation(const QString &AOperation);
    void LineOperation(const QString &AOperation);

    QToolBar *tbData = nullptr;
    QAction *acNew = nullptr, *acEdit = nullptr, *acProcess = nullptr, *acCancelProcess = nullptr, *acDelete = nullptr,
            *acClearLinks = nullptr, *acDeleteFileOnly = nullptr, *acRefresh = nullptr, *acShowLines = nullptr;
    QAction *acHideProcessed = nullptr, *acMarkToSkip = nullptr, *acUnmarkToSkip = nullptr;
    QDateEdit *edFrom = nullptr, *edTo = nullptr;
    QComboBox *cmbOperator = nullptr, *cmbPhoneCodeGroup = nullptr, *cmbZoneGroup = nullptr;
    QTreeWidget *tvFiles = nullptr, *tvLines = nullptr;
    QWidget *pnlLines = nullptr;

protected:
    void DoLoadData() override;
    void DoRefresh() override;
    QString GetCaption() override;

private:
    void FillZoneGroups();
    void UpdateActions();
    QList<TPriceImports::TFile> FFiles;
    QList<TPriceImports::TLine> FLines;
    QList<TPriceImports::TRef> FZoneGroups;
    bool FLockRefresh = false;
};

void ShowImportOPCFile(QWidget *AOwner, qint64 AFileId);
void RegisterPriceImportClasses();
