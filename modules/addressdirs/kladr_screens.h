#pragma once
// The classifier screens: the import dialog (TfrmKLADRImport) whose one transaction OK commits and
// Cancel rolls back, and the browser of the buffer by region (TfrmKLADRHierarhy) with the transfer
// of a region into the address directories.

#include "addressdirs/data/kladr_import.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
class QTreeWidget;

class TfrmKLADRImport : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmKLADRImport(QWidget *Parent = nullptr);

    TKladrImportOptions Options() const;
    void SetFolder(const QString &AFolder);
    // Adds the regions of these codes to the chosen ones (">" does the same with the selection).
    void ChooseRegions(const QStringList &ACodes);
    QStringList ChosenRegions() const;
    // Runs the import; a failure is shown and leaves the regions loaded so far.
    bool RunImport();
    const TKladrImportResult &LastResult() const { return FResult; }

    void done(int R) override;

    // The file chooser; tests replace it. Empty: cancelled.
    static std::function<QString(QWidget *, const QString &)> &BrowseFile();

    QLineEdit *edKLADRFilesPath = nullptr;
    QPushButton *btnFindKLADRFilesPath = nullptr, *btnImport = nullptr;
    QComboBox *cmbCharset = nullptr;
    QListWidget *lbAllRegions = nullptr, *lbUsedRegions = nullptr;
    QToolButton *sbToSelected = nullptr, *sbFromSelected = nullptr, *sbKLADR = nullptr;
    QCheckBox *chbClearExistentData = nullptr, *chbImportToBrovix = nullptr;
    QLabel *lblResult = nullptr;

private:
    void UpdateActions();
    void LoadSaveOptions(bool ALoad);
    TKladrImportResult FResult;
};

class TfrmKLADRHierarhy : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmKLADRHierarhy(QWidget *Parent = nullptr);

    // With the caller's transaction (from the import dialog) the transfer commits nothing.
    bool OwnTransaction = true;
    void ShowRegion(const QString &ACode);
    QString CurrentRegion() const { return FRegion; }
    // Transfers the current region and shows the results.
    void TransferRegion();
    // Finds the object of the full code in the search box (with or without its actuality digits):
    // its region is shown and its row becomes current; a code the buffer lacks beeps. True when found.
    bool acFindObjectExecute();

    QComboBox *edSearch = nullptr;
    QPushButton *btnFindObject = nullptr;
    QListWidget *lbRegions = nullptr;
    QTreeWidget *tree = nullptr;
    QPushButton *btnTransfer = nullptr;
    QLabel *lblTransfer = nullptr;

protected:
    void showEvent(QShowEvent *E) override;

private:
    void LoadRegions();
    QString FRegion;
};

void RegisterAddressDirsForms();
