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

class TframeKLADRObjects;

// The buffer as six linked lists, one per level: a region's choice shows its areas, cities,
// towns, streets and houses; in the tree mode each lower choice narrows the lists below it.
class TfrmKLADRHierarhy : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmKLADRHierarhy(QWidget *Parent = nullptr);

    // Under the import dialog its transaction holds the edits and the transfer: nothing commits.
    bool OwnTransaction = true;
    TKLADRHierMode HierMode() const { return FHierMode; }
    // The list of a level (0 regions ... 5 houses).
    TframeKLADRObjects *Frame(int ALevel) const { return FFrames.value(ALevel); }
    // Finds the object of the full code in the search box and locates its codes level by level
    // (a code a list lacks beeps). True when the buffer holds the object.
    bool acFindObjectExecute();
    void acImportKLADRObjsToBrovixExecute();
    void cbHierModeChange();
    // A double click on a list: its lower lists reload even for the same choice.
    void DblClick(int ALevel);

    QComboBox *edSearch = nullptr, *cbHierMode = nullptr;
    QPushButton *btnFindObject = nullptr, *btnTransfer = nullptr;
    QLabel *lblTransfer = nullptr;

    void done(int R) override;

protected:
    void showEvent(QShowEvent *E) override;

private:
    void DataChange(int ALevel);
    void LoadSaveSettings(bool ALoad);

    QList<TframeKLADRObjects *> FFrames;
    // The row id of each upper list's row that last drove the lists below it.
    QStringList FMemo = QStringList(5);
    TKLADRHierMode FHierMode = hmTree;
    bool FDataLoaded = false;
    bool FSettingsSaved = false;
};

void RegisterAddressDirsForms();
