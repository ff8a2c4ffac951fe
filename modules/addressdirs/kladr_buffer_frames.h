#pragma once
// The lists of the classifier buffer, one per level (TframeKLADRObjects and its six level
// frames), the window of the whole imported classifier (TframeKLADR) and the dialog that
// chooses the regions to transfer into the address directories (TfrmImportKLADRBufToBrovix).

#include "addressdirs/data/kladr_import.h"

#include <QDialog>
#include <QWidget>

#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class QToolBar;
class QToolButton;

class TframeKLADRObjects : public QWidget
{
    Q_OBJECT
public:
    explicit TframeKLADRObjects(QWidget *Parent = nullptr);

    virtual QString LevelContainer() const { return QString(); }
    // The level's condition: in the tree mode the parent frame's one and the codes down to this
    // level ("000" for the skipped ones); in the plain mode only the region's code.
    virtual QList<TKladrCondition> WhereText() const;
    virtual int Level() const { return 0; }
    virtual QString DefaultSocr() const { return QString(); }

    // The codes of a new record under the chosen objects, written from the top level down.
    void FillNewRecordCodes(TKladrLevelRow &ARecord) const;

    // Set by the browser before a refresh: the frame whose choice restricts this one, the level
    // of its rows (-1: none) and its current row.
    TframeKLADRObjects *ParentFrame = nullptr;
    int ParentContainer = -1;
    TKladrLevelRow ParentRecord;
    TKLADRHierMode HierMode = hmTree;
    // Record edits commit (off under the import dialog, whose transaction they join).
    bool SQLCommit = true;
    void SetLinked(bool ALinked);
    bool Linked() const { return FLinked; }

    void Refresh();
    bool DataLoaded() const { return FDataLoaded; }
    int RefreshCount() const { return FRefreshCount; }
    const QList<TKladrLevelRow> &Rows() const { return FRows; }
    const TKladrLevelRow *CurrentRecord() const;
    void ClearCurrent();
    // Makes the row of that own code current (which reloads the lists it drives); beeps when none.
    bool Locate(const QString &ACode);
    void SetCurrentRow(int ARow);

    void acViewExecute();
    void acNewExecute();
    void acNewAsCopyExecute();
    void acEditExecute();
    void UpdateActions();

    // The record editor; tests replace it. True: OK.
    static std::function<bool(QWidget *, TKladrLevelRow &, bool ANew, int ALevel)> &RecordEditor();

    QToolBar *toolBar = nullptr;
    QTableWidget *vst = nullptr;
    QAction *acView = nullptr, *acRefresh = nullptr, *acNew = nullptr, *acNewAsCopy = nullptr, *acEdit = nullptr;

signals:
    void DataChange();
    void DataDblClick();

protected:
    // Columns by the level; the level frames call it from their constructors.
    void Setup();

private:
    void LevelCondition(QList<TKladrCondition> &AWhere, int ALevel) const;
    void Fill();
    void EditRecord(TKladrLevelRow ARecord, bool ANew);
    void ApplyViewMode();

    QList<TKladrLevelRow> FRows;
    bool FDataLoaded = false;
    bool FLinked = false;
    bool FFilling = false;
    int FRefreshCount = 0;
    int FLastRow = -1;
};

// The level frames differ only in their level (no signals of their own).
#define BVX_KLADR_LEVEL_FRAME(NAME, LEVEL, SOCR)                                                   \
    class NAME : public TframeKLADRObjects                                                         \
    {                                                                                              \
    public:                                                                                        \
        explicit NAME(QWidget *Parent = nullptr) : TframeKLADRObjects(Parent) { Setup(); }         \
        QString LevelContainer() const override { return TKladrLevels::Container(LEVEL); }         \
        int Level() const override { return LEVEL; }                                               \
        QString DefaultSocr() const override { return QStringLiteral(SOCR); }                      \
    };

BVX_KLADR_LEVEL_FRAME(TframeKLADRRegions, 0, "")
BVX_KLADR_LEVEL_FRAME(TframeKLADRAreas, 1, "")
BVX_KLADR_LEVEL_FRAME(TframeKLADRCities, 2, "")
BVX_KLADR_LEVEL_FRAME(TframeKLADRTowns, 3, "")
BVX_KLADR_LEVEL_FRAME(TframeKLADRStreets, 4, "")
BVX_KLADR_LEVEL_FRAME(TframeKLADRHouses, 5, "ДОМ")

// The record editor of a buffer row: the data fields, and the own code of a new record.
class TfrmKLADRRecord : public QDialog
{
    Q_OBJECT
public:
    TfrmKLADRRecord(QWidget *AParent, const TKladrLevelRow &ARecord, bool ANew, int ALevel);
    TKladrLevelRow Record() const;
    QLineEdit *edCode = nullptr, *edName = nullptr, *edSocr = nullptr, *edKorp = nullptr, *edInd = nullptr,
              *edOcatd = nullptr;

private:
    TKladrLevelRow FRecord;
};

// A new frame of the level (0 regions ... 5 houses).
TframeKLADRObjects *CreateKLADRLevelFrame(int ALevel, QWidget *Parent);
// The level's list alone in a window of the application, one per level: an open one comes forward.
QWidget *ShowKLADRLevelWindow(int ALevel, QWidget *AOwner);

// The whole imported classifier: every raw row, with the menu "объекты КЛАДР".
class TframeKLADR : public QWidget
{
    Q_OBJECT
public:
    explicit TframeKLADR(QWidget *Parent = nullptr);

    void Refresh();
    void acImportAllObjectsExecute();
    void acImportKLADRObjsToBrovixExecute();

    QToolBar *toolBar = nullptr;
    QToolButton *btnObjects = nullptr;
    QTableWidget *vst = nullptr;
    QAction *acImportAllObjects = nullptr, *acImportKLADRObjsToBrovix = nullptr;
    QList<QAction *> LevelActions; // "Регионы" ... "Дома"
    QLabel *lblResult = nullptr;
};

// The regions of the buffer to transfer into the address directories.
class TfrmImportKLADRBufToBrovix : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmImportKLADRBufToBrovix(QWidget *Parent = nullptr);
    QStringList ChosenRegions() const;
    void ChooseRegions(const QStringList &ACodes);

    QListWidget *lbAllRegions = nullptr, *lbUsedRegions = nullptr;
    QToolButton *sbToSelected = nullptr, *sbFromSelected = nullptr;
    QPushButton *btnOk = nullptr;

private:
    void UpdateActions();
};

// The dialog, then the transfer of the chosen regions under the wait cursor; committed when
// ACommit, else left in the caller's transaction. False when cancelled or failed (shown).
bool RunBufferTransfer(QWidget *AOwner, bool ACommit, QList<TKladrTransferCount> *ACounts = nullptr);
// The dialog as RunBufferTransfer shows it; tests replace it to answer for the user.
std::function<int(TfrmImportKLADRBufToBrovix &)> &BufferTransferDialogExec();
