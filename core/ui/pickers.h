#pragma once
// Two small pickers over a tree grid with check boxes:
//  - TfrmCustomList: a borderless drop-down list of strings with check boxes that opens under
//    (or above) a control, closes when it loses activation and keeps its marks between openings;
//  - TfrmSelectMulti: the modal dialog "Выбор объектов" that lists the records of a record set
//    with check boxes and returns the ticked ones.
// Where the drop-down goes and which of its edges resize it are pure functions, below.

#include "ui/anchors.h"
#include "treegrid/virtual_string_tree.h"
#include "ui/data_form_dialog.h"

#include <QFlags>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QFrame;
class QLabel;
class TRefObjList;
class TVirtualStringTree;
class TbuField;
class TbuRecordSet;


// The hit-test answers of the window system.
enum TNCHitTest { htClient = 1, htLeft = 10, htRight = 11, htTop = 12, htTopLeft = 13, htTopRight = 14,
                  htBottom = 15, htBottomLeft = 16, htBottomRight = 17 };

struct TCustomListPlacement
{
    QRect Geometry;
    QSize MaximumSize;
    TAnchors Anchors;
};

// Where a drop-down of FormSize opens for a control whose bottom-left corner is at ControlBottom
// (screen coordinates) and whose height is ControlHeight, inside WorkArea.
TCustomListPlacement PlaceCustomList(const QRect &WorkArea, QPoint ControlBottom, int ControlHeight, QSize FormSize);
// The resize zone under a client point of a drop-down of FormSize: the free sides only, 15
// pixels deep.
TNCHitTest CustomListHitTest(QPoint ClientPoint, QSize FormSize, TAnchors Anchors);

class TfrmCustomList : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmCustomList(QWidget *AOwner = nullptr);
    ~TfrmCustomList() override;

    TVirtualStringTree *vstData = nullptr;
    QFrame *bvlTop = nullptr, *bvlBottom = nullptr, *bvlRight = nullptr, *bvlLeft = nullptr;

    const QStringList &Strings() const { return FStrings; }
    void SetStrings(const QStringList &Value);
    bool Sorted() const { return FSorted; }
    void SetSorted(bool Value);
    bool Checked(int Index) const;
    void SetChecked(int Index, bool Value);
    int CheckedCount() const;
    std::function<void(TfrmCustomList *Sender)> CallBack;
    TAnchors Anchors() const { return FAnchors; }
    void SetAnchors(TAnchors Value);
    int ModalResult() const { return FModalResult; }

    // Places the list at AlignControl and shows it (not modal).
    void Show(QWidget *AlignControl);
    void LoadState(const QString &SectionName, const QString &Prefix);
    void SaveState(const QString &SectionName, const QString &Prefix);
    void AcceptList();
    void CancelList();

protected:
    void showEvent(QShowEvent *E) override;
    void hideEvent(QHideEvent *E) override;
    bool event(QEvent *E) override;
    void mousePressEvent(QMouseEvent *E) override;
    void mouseMoveEvent(QMouseEvent *E) override;

private:
    void vstDataKeyDown(int &Key, Qt::KeyboardModifiers Shift);
    void DoCallBack();
    PVirtualNode NodeOf(int Index) const;

    QStringList FStrings;
    std::vector<PVirtualNode> FNodes;
    bool FSorted = false;
    std::vector<int> FOldCheckedList;
    TAnchors FAnchors;
    bool FAnchorsSet = false;
    int FModalResult = 0;
    bool FClosing = false;
};

class TfrmSelectMulti : public TswDataFormDialog
{
    Q_OBJECT
public:
    explicit TfrmSelectMulti(QWidget *AOwner = nullptr);
    ~TfrmSelectMulti() override;

    QLabel *lbCaption = nullptr;
    TVirtualStringTree *vstData = nullptr;
    QLabel *lbSelectAll = nullptr, *lbInvert = nullptr, *lbClear = nullptr;

    // Set by the caller before showing (not owned).
    TbuRecordSet *_Records = nullptr;
    TRefObjList *_SelRecords = nullptr;
    TbuField *_DisplayField = nullptr;

    void lbXXXClick(QLabel *Sender);

protected:
    void LoadFormState() override;
    void showEvent(QShowEvent *E) override;
    void DoClose(TCloseAction &Action) override;

private:
    void swDataFormShow();
    void swDataFormClose();
    void vstDataGetText(PVirtualNode Node, TColumnIndex Column, TVSTTextType TextType, QString &CellText);
    void vstDataCompareNodes(PVirtualNode Node1, PVirtualNode Node2, TColumnIndex Column, int &Result);
    TbuRecord NodeRecord(PVirtualNode Node) const;
    bool FFilled = false;
};
