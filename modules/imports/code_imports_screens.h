#pragma once
// Destination-code and tariff files on screen: the import dialog (kind, zone scheme and tariff
// plan, the file read through a template, a preview, "Импорт" without closing), the options of
// the imports and of their processing, and the window of imported files with the code lines
// and tariff lines of the file in focus, where files and chosen lines are processed.

#include "imports/data/code_imports.h"
#include "ui/data_frame.h"

#include <QDialog>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QGroupBox;
class QPlainTextEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolBar;
class QToolButton;
class QTreeWidget;

// The file chooser of the import dialogs; tests replace it. Empty: cancelled.
std::function<QString(QWidget *, const QString &)> &ImportFileChooser();
// The preview's columns: one per target field, with its caption and hint.
void SetFieldHeaders(QTreeWidget *ATree, const QList<TImportColumn> &AColumns);

class TfrmImportTariffsCodesOptions : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmImportTariffsCodesOptions(QWidget *Parent = nullptr);
    void done(int R) override;

    QTabWidget *pcOptions = nullptr;
    // One box per bit, by bit number.
    QList<QCheckBox *> Boxes;

private:
    qint64 FStored = 1;
};

class TfrmImportTariffCodes : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmImportTariffCodes(QWidget *Parent = nullptr);

    TCodeImportKind ImportKind() const;
    void SetImportKind(TCodeImportKind AKind);
    // Reads the file into the preview (the current template's layout and mapping).
    void LoadFile(const QString &AFileName);
    // "Импорт": the file's lines of the chosen kind into the database; false when nothing was
    // imported (the reason shown).
    bool RunImport();
    qint64 FileId() const { return FFileId; }
    bool AutoProcess() const;
    bool GoToFile() const;
    void done(int R) override;

    QComboBox *cmbImportKind = nullptr, *cbZoneGroup = nullptr, *cbTariffPlan = nullptr, *cmbTemplate = nullptr;
    QToolButton *sbNewZoneGroup = nullptr, *sbNewTariffPlan = nullptr, *sbClearTariffPlan = nullptr;
    QLineEdit *edFileName = nullptr, *edName = nullptr;
    QPushButton *btnSelectFile = nullptr, *btnImport = nullptr, *btnOptions = nullptr, *btnTemplates = nullptr;
    QCheckBox *chkAutoProcess = nullptr, *chkGoToFile = nullptr;
    QTreeWidget *tvPreview = nullptr;
    QLabel *lblResult = nullptr;

private:
    void KindChanged();
    void FillTemplates();
    void FollowTemplateKind();
    void ReadSettings();
    void WriteSettings();
    void RefreshPreview();
    void UpdatePlanAndScheme();
    QString ActualFileName() const;

    QList<TImportTemplate> FTemplates;
    QList<QVariantMap> FRecords;
    // The values asked for the fields the file does not feed, as last given.
    QVariantMap FAsked;
    QString FFileName;
    QDateTime FAge;
    qint64 FFileId = 0;
};

// The group change of code or tariff lines: each field with its "Изменить" box; the ticked
// fields are set on every line at once on OK, and the lines they leave as they were are not
// counted (SuccessCount).
class TfrmTariffCodesLinesOperParams : public QDialog
{
    Q_OBJECT
public:
    TfrmTariffCodesLinesOperParams(QWidget *AParent, TCodeImportKind AKind, const QList<qint64> &ALineIds);
    bool GroupOperationsMode() const { return true; }
    int SuccessCount() const { return FSuccessCount; }
    // The ticked fields with the values to set (an empty text clears the field).
    QVariantMap Values() const;
    void done(int R) override;

    QGroupBox *pnlMain = nullptr, *pnlCodes = nullptr, *pnlTariffs = nullptr;
    QDateEdit *edDateOn = nullptr;
    QLineEdit *edCallType = nullptr, *edZone = nullptr, *edPhoneCode = nullptr, *edCountryCode = nullptr,
              *edParPhoneCode = nullptr, *edCurrency = nullptr, *edDayGroupName = nullptr, *edTimeStart = nullptr,
              *edTimeEnd = nullptr, *edTariffParPhoneCode = nullptr;
    QPlainTextEdit *edNewCodes = nullptr, *edOldCodes = nullptr;
    QDoubleSpinBox *edTariff = nullptr;
    QCheckBox *chbDateOn = nullptr, *chbCallType = nullptr, *chbZone = nullptr, *chbPhoneCode = nullptr,
              *chbCountryCode = nullptr, *chbNewCodes = nullptr, *chbOldCodes = nullptr, *chbParPhoneCode = nullptr,
              *chbCurrency = nullptr, *chbTariff = nullptr, *TntCheckBox1 = nullptr, *TntCheckBox2 = nullptr,
              *TntCheckBox3 = nullptr, *ccbTariffParPhoneCode = nullptr;
    QPushButton *btnOk = nullptr;

private:
    struct TPair
    {
        QString Field;
        QCheckBox *Box;
        QWidget *Edit;
    };
    QList<TPair> FPairs;
    TCodeImportKind FLinesType;
    QList<qint64> FSelObjList;
    int FSuccessCount = 0;
};

class TframeTariffCodesFiles : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TframeTariffCodesFiles(QObject *AOwner = nullptr);

    void Reload();
    void ReloadLines();
    bool GoToFile(qint64 AId);
    const TCodeImports::TFile *Current() const;
    // The actions (public for the tests' hands).
    void Import();
    void ProcessFile();
    void ProcessLines();
    void DeleteFile();
    void DeleteLines();
    // The group change of the selected lines of the shown kind.
    void GroupChangeLines();
    void EditOptions();

    QToolBar *tbData = nullptr;
    QCheckBox *chbAllFiles = nullptr;
    QDateEdit *edFrom = nullptr, *edTo = nullptr;
    QAction *acImport = nullptr, *acProcess = nullptr, *acDelete = nullptr, *acOptions = nullptr, *acRefresh = nullptr,
            *acProcessLines = nullptr, *acDeleteLines = nullptr, *acEditLines = nullptr;
    QTreeWidget *tvFiles = nullptr;
    // The columns of the scheme and the plan as the import gave them (hidden at first).
    static constexpr int kColGivenZoneGroup = 11;
    QTabWidget *pcLines = nullptr;
    QTreeWidget *tvCodeLines = nullptr, *tvTariffLines = nullptr;

protected:
    void DoLoadData() override;
    void DoRefresh() override;
    QString GetCaption() override;

private:
    void UpdateActions();
    QList<TCodeImports::TFile> FFiles;
};

void ShowTariffCodesFile(QWidget *AOwner, qint64 AFileId);
// The import dialog as the main window opens it, with its follow-up after OK.
void ShowImportTariffCodes(QWidget *AOwner);
void RegisterCodeImportClasses();
