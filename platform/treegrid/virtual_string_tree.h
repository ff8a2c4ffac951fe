/*
 * Declares a Qt widget that shows a node tree in columns, together with the option words, hit data
 * and editor interface its owner works with. The widget overrides event handlers of
 * QAbstractScrollArea and hooks of TBaseVirtualTree. Questions to the owner go out as events, with
 * the answers written into by-reference parameters. Editing runs through an IVTEditLink that the
 * tree owns, and TStringEditLink is the line-edit form of it. Focus, search, edit and drag keep
 * plain node pointers between events, so the lifetime of a node matters to them.
 */
#pragma once
// The tree grid widget: a scroll area that paints its visible rows itself.
//
// Only the rows on the screen are asked for (texts, images, colours) and only they are initialised;
// the node store keeps the list of visible rows, so scrolling and painting do not depend on how
// many nodes there are. The owner plugs its data in through the node data block and the events.

#include "tree_header.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QPointer>

#include <memory>

#include <QLineEdit>

class TVTHeaderWidget;

// The enums from here to TVTStringOption name the bits of separate option words, and the bit
// values repeat from one to the next: 0x0004 is toAutoScroll here, toEditable in TVTMiscOption,
// toHotTrack in TVTPaintOption and toFullRowSelect in TVTSelectionOption. They convert silently to
// TVTOptions, so a bit handed to the wrong setter compiles and means something else there.
enum TVTAutoOption : quint32 {
    toAutoDropExpand = 0x0001,
    toAutoExpand = 0x0002,
    toAutoScroll = 0x0004,
    toAutoScrollOnExpand = 0x0008,
    toAutoSort = 0x0010,
    toAutoSpanColumns = 0x0020,
    toAutoTristateTracking = 0x0040,
    toAutoHideButtons = 0x0080,
    toAutoDeleteMovedNodes = 0x0100,
    toDisableAutoscrollOnFocus = 0x0200,
    toAutoChangeScale = 0x0400,
};
enum TVTMiscOption : quint32 {
    toAcceptOLEDrop = 0x0001,
    toCheckSupport = 0x0002,
    toEditable = 0x0004,
    toFullRepaintOnResize = 0x0008,
    toGridExtensions = 0x0010,
    toInitOnSave = 0x0020,
    toReportMode = 0x0040,
    toToggleOnDblClick = 0x0080,
    toWheelPanning = 0x0100,
    toReadOnly = 0x0200,
    toVariableNodeHeight = 0x0400,
    toFullRowDrag = 0x0800,
    toEditOnClick = 0x1000,
    toEditOnDblClick = 0x2000,
};
enum TVTPaintOption : quint32 {
    toHideFocusRect = 0x000001,
    toHideSelection = 0x000002,
    toHotTrack = 0x000004,
    toPopupMode = 0x000008,
    toShowBackground = 0x000010,
    toShowButtons = 0x000020,
    toShowDropmark = 0x000040,
    toShowHorzGridLines = 0x000080,
    toShowRoot = 0x000100,
    toShowTreeLines = 0x000200,
    toShowVertGridLines = 0x000400,
    toThemeAware = 0x000800,
    toUseBlendedImages = 0x001000,
    toGhostedIfUnfocused = 0x002000,
    toFullVertGridLines = 0x004000,
    toAlwaysHideSelection = 0x008000,
    toUseBlendedSelection = 0x010000,
    toStaticBackground = 0x020000,
    toChildrenAbove = 0x040000,
    toFixedIndent = 0x080000,
    toUseExplorerTheme = 0x100000,
    toHideTreeLinesIfThemed = 0x200000,
    toShowFilteredNodes = 0x400000,
};
enum TVTSelectionOption : quint32 {
    toDisableDrawSelection = 0x0001,
    toExtendedFocus = 0x0002,
    toFullRowSelect = 0x0004,
    toLevelSelectConstraint = 0x0008,
    toMiddleClickSelect = 0x0010,
    toMultiSelect = 0x0020,
    toRightClickSelect = 0x0040,
    toSiblingSelectConstraint = 0x0080,
    toCenterScrollIntoView = 0x0100,
    toSimpleDrawSelection = 0x0200,
    toAlwaysSelectNode = 0x0400,
    toRestoreSelection = 0x0800,
};
enum TVTStringOption : quint32 { toSaveCaptions = 0x1, toShowStaticText = 0x2, toAutoAcceptEditChange = 0x4 };
using TVTOptions = quint32;

// Enumerators of a plain enum land in the enclosing scope, so a name can be used once across the
// enums of this header; TDropMode and TDragMode, for instance, share the dm prefix and must keep
// their members distinct.
enum TVSTTextType : quint8 { ttNormal, ttStatic };
enum TVTImageKind : quint8 { ikNormal, ikSelected, ikState, ikOverlay };
enum TItemEraseAction : quint8 { eaColor, eaDefault, eaNone };
enum TVTCellPaintMode : quint8 { cpmPaint, cpmGetContentMargin };
enum TVTIncrementalSearch : quint8 { isAll, isNone, isInitializedOnly, isVisibleOnly };
enum TVTSearchDirection : quint8 { sdForward, sdBackward };
enum TVTSearchStart : quint8 { ssAlwaysStartOver, ssLastHit, ssFocusedNode };
enum TVTTooltipLineBreakStyle : quint8 { hlbDefault, hlbForceSingleLine, hlbForceMultiLine };
enum TDropMode : quint8 { dmNowhere, dmAbove, dmOnNode, dmBelow };
enum TDragMode : quint8 { dmManual, dmAutomatic };
enum TVSTTextSourceType : quint8 { tstAll, tstInitialized, tstSelected, tstCutCopySet, tstVisible, tstChecked };
enum TCheckImageKind : quint8 { ckLightCheck, ckDarkCheck, ckLightTick, ckDarkTick, ckFlat, ckXP, ckCustom, ckSystemFlat, ckSystemDefault };

// The values are single bits because a point can match several at once: hiOnItem | hiOnItemLabel
// is 0x0088. Test with &, since == fails as soon as a second bit is set.
enum THitPosition : quint32 {
    hiAbove = 0x0001,
    hiBelow = 0x0002,
    hiNowhere = 0x0004,
    hiOnItem = 0x0008,
    hiOnItemButton = 0x0010,
    hiOnItemCheckbox = 0x0020,
    hiOnItemIndent = 0x0040,
    hiOnItemLabel = 0x0080,
    hiOnItemLeft = 0x0100,
    hiOnItemRight = 0x0200,
    hiOnNormalIcon = 0x0400,
    hiOnStateIcon = 0x0800,
    hiToLeft = 0x1000,
    hiToRight = 0x2000,
};
using THitPositions = quint32;
// A fresh record has no node, NoColumn and no position bits. Zero differs from hiNowhere, which is
// the bit 0x0004, so an unfilled record can be told from a recorded miss.
struct THitInfo
{
    PVirtualNode HitNode = nullptr;
    THitPositions HitPositions = 0;
    TColumnIndex HitColumn = NoColumn;
};

// Tree states told to OnStateChange.
enum TVirtualTreeState : quint32 {
    tsIncrementalSearching = 0x01,
    tsEditing = 0x02,
    tsDragging = 0x04,
    tsUpdating = 0x08,
};
using TVirtualTreeStates = quint32;

struct TVTColors
{
    QColor GridLineColor{0xd8, 0xd8, 0xd8};
    QColor TreeLineColor{0x80, 0x80, 0x80};
    QColor FocusedSelectionColor; // invalid: the palette's highlight
    QColor UnfocusedSelectionColor{0xd9, 0xd9, 0xd9};
    QColor DropMarkColor{0x33, 0x66, 0xcc};
};

// An editor of one cell, made by the owner in OnCreateEditor.
class IVTEditLink
{
public:
    // The tree holds the link as unique_ptr<IVTEditLink>, so a derived editor is deleted through
    // this base; without a virtual destructor that would be undefined behaviour.
    virtual ~IVTEditLink() = default;
    // Names the cell to edit. The later calls carry no node or column, so an implementation has to
    // remember them; TStringEditLink has fields for this.
    virtual bool PrepareEdit(TVirtualStringTree *Tree, PVirtualNode Node, TColumnIndex Column) = 0;
    virtual bool BeginEdit() = 0;
    virtual bool EndEdit() = 0;    // false keeps the editor open
    virtual bool CancelEdit() = 0; // false keeps the editor open
    virtual QRect GetBounds() const = 0;
    virtual void SetBounds(QRect R) = 0;
};

// QAbstractScrollArea has to stay the first base: Qt's meta-object compiler expects the QObject
// side first when a class has several bases.
class TVirtualStringTree : public QAbstractScrollArea, public TBaseVirtualTree
{
    Q_OBJECT
public:
    explicit TVirtualStringTree(QWidget *Parent = nullptr);
    ~TVirtualStringTree() override;

    TVTHeader &Header() { return FHeader; }

    // Options.
    TVTOptions AutoOptions() const { return FAutoOptions; }
    // Value is a complete option word. To turn on one bit, combine it with the current word:
    // MiscOptions() | toEditable makes 0x118C of the declared default 0x1188, while toEditable
    // alone leaves out the four bits already there.
    void SetAutoOptions(TVTOptions Value);
    TVTOptions MiscOptions() const { return FMiscOptions; }
    void SetMiscOptions(TVTOptions Value);
    TVTOptions PaintOptions() const { return FPaintOptions; }
    void SetPaintOptions(TVTOptions Value);
    TVTOptions SelectionOptions() const { return FSelectionOptions; }
    void SetSelectionOptions(TVTOptions Value);
    TVTOptions StringOptions() const { return FStringOptions; }
    void SetStringOptions(TVTOptions Value);
    // Hands out the struct itself, so a colour assigned through it passes no setter and the
    // assignment repaints nothing; follow it with Invalidate() to bring it to the screen.
    TVTColors &Colors() { return FColors; }
    QColor Color() const { return FColor; }
    void SetColor(const QColor &Value);
    int Indent() const { return FIndent; }
    void SetIndent(int Value);
    int Margin() const { return FMargin; }
    void SetMargin(int Value);
    int TextMargin() const { return FTextMargin; }
    void SetTextMargin(int Value);
    // The tree keeps the vector's address in FImages, not the icons. The vector has to stay alive,
    // at the same address, for as long as the tree points to it.
    const std::vector<QIcon> *Images() const { return FImages; }
    void SetImages(const std::vector<QIcon> *Value);
    const std::vector<QIcon> *StateImages() const { return FStateImages; }
    void SetStateImages(const std::vector<QIcon> *Value);
    TCheckImageKind CheckImageKind() const { return FCheckImageKind; }
    // Repaints the whole viewport, since the kind belongs to the tree and not to one node.
    // update() merely schedules the painting, so several such changes in a row can share one pass.
    void SetCheckImageKind(TCheckImageKind Value) { FCheckImageKind = Value; viewport()->update(); }
    QMenu *PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(QMenu *Value) { FPopupMenu = Value; }
    TDragMode DragMode() const { return FDragMode; }
    void SetDragMode(TDragMode Value) { FDragMode = Value; }

    // Cells.
    QString Text(PVirtualNode Node, TColumnIndex Column);
    QString StaticText(PVirtualNode Node, TColumnIndex Column);
    QRect GetDisplayRect(PVirtualNode Node, TColumnIndex Column, bool TextOnly);
    void GetHitTestInfoAt(int X, int Y, bool Relative, THitInfo &HitInfo);
    QString ContentToHTML(TVSTTextSourceType Source, const QString &Caption = QString());
    void InvalidateNode(PVirtualNode Node);
    void InvalidateColumn(TColumnIndex Column);
    void Invalidate() { viewport()->update(); }
    void RepaintNode(PVirtualNode Node) { InvalidateNode(Node); }

    // Focus and selection.
    PVirtualNode FocusedNode() const { return FFocusedNode; }
    void SetFocusedNode(PVirtualNode Node);
    TColumnIndex FocusedColumn() const { return FFocusedColumn; }
    void SetFocusedColumn(TColumnIndex Value);
    void SelectAll(bool VisibleOnly);
    void ClearSelectionAndNotify();
    bool ScrollIntoView(PVirtualNode Node, bool Center, bool Horizontally = false);
    PVirtualNode TopNode();
    void SetTopNode(PVirtualNode Node);
    int OffsetY() const;
    void SetOffsetY(int Value);
    TVirtualTreeStates TreeStates() const { return FStates; }

    // Incremental search.
    TVTIncrementalSearch IncrementalSearch() const { return FIncrementalSearch; }
    // The typed text is dropped with the old mode, so letters gathered under other rules are not
    // extended. The direction, start and timeout setters leave the buffer as it is.
    void SetIncrementalSearch(TVTIncrementalSearch Value) { FIncrementalSearch = Value; FSearchBuffer.clear(); }
    TVTSearchDirection IncrementalSearchDirection() const { return FSearchDirection; }
    void SetIncrementalSearchDirection(TVTSearchDirection Value) { FSearchDirection = Value; }
    TVTSearchStart IncrementalSearchStart() const { return FSearchStart; }
    void SetIncrementalSearchStart(TVTSearchStart Value) { FSearchStart = Value; }
    int IncrementalSearchTimeout() const { return FSearchTimeout; }
    void SetIncrementalSearchTimeout(int Value) { FSearchTimeout = Value; }
    QString SearchBuffer() const { return FSearchBuffer; }
    void CancelIncrementalSearch();

    // Editing.
    bool EditNode(PVirtualNode Node, TColumnIndex Column);
    bool EndEditNode();
    void CancelEditNode();
    bool IsEditing() const { return FStates & tsEditing; }
    PVirtualNode EditingNode() const { return FEditNode; }
    TColumnIndex EditColumn() const { return FEditColumn; }
    // A borrowed pointer, null while FEditLink is empty. Do not keep it beyond the edit, as the
    // link is destroyed when FEditLink is reset or replaced.
    IVTEditLink *EditLink() const { return FEditLink.get(); }

    // Cell texts and images.
    TVTEvent<void(PVirtualNode Node, TColumnIndex Column, TVSTTextType TextType, QString &CellText)> OnGetText;
    // Kind says which picture of the cell is asked for. Ghosted and ImageIndex are references: the
    // handler answers by writing to them, and the values they hold on entry stay if it does not.
    TVTEvent<void(PVirtualNode Node, TVTImageKind Kind, TColumnIndex Column, bool &Ghosted, int &ImageIndex)>
        OnGetImageIndex;
    // Here the handler can also point ImageList to another vector. What goes back is an address,
    // so that vector must not be a local of the handler.
    TVTEvent<void(PVirtualNode Node, TVTImageKind Kind, TColumnIndex Column, bool &Ghosted, int &ImageIndex,
                  const std::vector<QIcon> *&ImageList)>
        OnGetImageIndexEx;
    TVTEvent<void(PVirtualNode Node, TColumnIndex Column, TVTTooltipLineBreakStyle &LineBreakStyle, QString &HintText)>
        OnGetHint;
    TVTEvent<void(PVirtualNode Node, TColumnIndex Column, QString NewText)> OnNewText;
    // Painting: the painter is the owner's to change (font, pen) and to draw on.
    TVTEvent<void(QPainter &Canvas, PVirtualNode Node, TColumnIndex Column, TVSTTextType TextType)> OnPaintText;
    TVTEvent<void(QPainter &Canvas, PVirtualNode Node, QRect ItemRect, QColor &ItemColor, TItemEraseAction &EraseAction)>
        OnBeforeItemErase;
    TVTEvent<void(QPainter &Canvas, PVirtualNode Node, QRect ItemRect, bool &CustomDraw)> OnBeforeItemPaint;
    TVTEvent<void(QPainter &Canvas, PVirtualNode Node, QRect ItemRect)> OnAfterItemPaint;
    // CellRect is a copy and ContentRect a reference, so a handler can change the room for the
    // content but not the bounds of the cell.
    TVTEvent<void(QPainter &Canvas, PVirtualNode Node, TColumnIndex Column, TVTCellPaintMode CellPaintMode,
                  QRect CellRect, QRect &ContentRect)>
        OnBeforeCellPaint;
    TVTEvent<void(QPainter &Canvas, PVirtualNode Node, TColumnIndex Column, QRect CellRect)> OnAfterCellPaint;
    TVTEvent<void(PVirtualNode Node, int &NodeHeight)> OnMeasureItem;
    // Selection, focus, keys and mouse.
    TVTEvent<void(PVirtualNode Node)> OnChange;
    TVTEvent<void(PVirtualNode OldNode, PVirtualNode NewNode, TColumnIndex OldColumn, TColumnIndex NewColumn, bool &Allowed)>
        OnFocusChanging;
    TVTEvent<void(PVirtualNode Node, TColumnIndex Column)> OnFocusChanged;
    TVTEvent<void(TVirtualTreeStates Enter, TVirtualTreeStates Leave)> OnStateChange;
    TVTEvent<void(int &Key, Qt::KeyboardModifiers Shift)> OnKeyDown;
    TVTEvent<void(int &Key, Qt::KeyboardModifiers Shift)> OnKeyUp;
    TVTEvent<void(QChar &Key)> OnKeyPress;
    TVTEvent<void()> OnClick;
    TVTEvent<void()> OnDblClick;
    TVTEvent<void(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)> OnMouseDown;
    TVTEvent<void(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)> OnMouseUp;
    TVTEvent<void()> OnEnter;
    TVTEvent<void()> OnExit;
    TVTEvent<void(int DeltaX, int DeltaY)> OnScroll;
    TVTEvent<void(PVirtualNode Node, TColumnIndex Column, QPoint P, bool &AskParent, QMenu *&PopupMenu)> OnGetPopupMenu;
    TVTEvent<void(PVirtualNode Node, const QString &SearchText, int &Result)> OnIncrementalSearch;
    // Editing.
    TVTEvent<void(PVirtualNode Node, TColumnIndex Column, std::unique_ptr<IVTEditLink> &EditLink)> OnCreateEditor;
    TVTEvent<void(PVirtualNode Node, TColumnIndex Column, bool &Allowed)> OnEditing;
    TVTEvent<void(PVirtualNode Node, TColumnIndex Column)> OnEdited;
    TVTEvent<void(TColumnIndex Column)> OnEditCancelled;
    // Drag and drop inside the tree; without OnDragDrop the dragged nodes move to the target.
    TVTEvent<void(PVirtualNode Node, TColumnIndex Column, bool &Allowed)> OnDragAllowed;
    TVTEvent<void(PVirtualNode Target, TDropMode Mode, bool &Accept)> OnDragOver;
    // Nodes refers to a list the caller holds; copy it if the handler has to work with it after
    // returning.
    TVTEvent<void(const std::vector<PVirtualNode> &Nodes, PVirtualNode Target, TDropMode Mode)> OnDragDrop;
    // Header.
    TVTEvent<void(const TVTHeaderHitInfo &HitInfo)> OnHeaderClick;
    TVTEvent<void(const TVTHeaderHitInfo &HitInfo)> OnHeaderDblClick;
    TVTEvent<void(TColumnIndex Column, int OldPosition)> OnHeaderDragged;
    TVTEvent<void(TColumnIndex Column)> OnColumnResize;
    // Elements is a reference here and a value in OnAdvancedHeaderDraw: this handler can change
    // the set of elements, the drawing handler receives a copy of it.
    TVTEvent<void(THeaderPaintInfo &PaintInfo, THeaderPaintElements &Elements)> OnHeaderDrawQueryElements;
    TVTEvent<void(THeaderPaintInfo &PaintInfo, THeaderPaintElements Elements)> OnAdvancedHeaderDraw;

    // Called by the header and the columns.
    void HeaderChanged();
    void SortColumnChanged();
    QWidget *HeaderWidget() const;

protected:
    // QAbstractScrollArea passes on the viewport's paint, resize, mouse and context menu events,
    // so mouse positions are in viewport coordinates and a QPainter has to be opened on
    // viewport(), not on the tree.
    void paintEvent(QPaintEvent *E) override;
    void resizeEvent(QResizeEvent *E) override;
    // Qt calls this when a scroll bar has moved, with the old value minus the new one: a vertical
    // bar going from 100 to 130 gives DY = -30, so the contents move up.
    void scrollContentsBy(int DX, int DY) override;
    void keyPressEvent(QKeyEvent *E) override;
    void keyReleaseEvent(QKeyEvent *E) override;
    void mousePressEvent(QMouseEvent *E) override;
    void mouseMoveEvent(QMouseEvent *E) override;
    void mouseReleaseEvent(QMouseEvent *E) override;
    void mouseDoubleClickEvent(QMouseEvent *E) override;
    void contextMenuEvent(QContextMenuEvent *E) override;
    void focusInEvent(QFocusEvent *E) override;
    void focusOutEvent(QFocusEvent *E) override;
    bool viewportEvent(QEvent *E) override;
    void changeEvent(QEvent *E) override;

    void StructureChanged() override;
    void NodeChanged(PVirtualNode Node) override;
    // FFocusedNode, FRangeAnchor, FChangeNode, FLastSearchHit, FEditNode, FPressedNode and
    // FDropTarget are plain pointers, which do not turn null by themselves when a node is freed. A
    // new field that remembers a node between events needs the same thought about what happens to
    // it when that node goes.
    void NodeFreeing(PVirtualNode Node) override;
    void SelectionChanged(PVirtualNode Node) override;

private:
    friend class TVTHeaderWidget;
    struct CellGeometry;
    void UpdateScrollBars();
    void UpdateHeaderGeometry();
    void ApplyAutoSize();
    // The columns come as an argument, so one list from PaintColumns() can serve the rows of a
    // whole paint instead of being built again for each.
    void PaintRow(QPainter &P, PVirtualNode Node, const QRect &ItemRect, const std::vector<TColumnIndex> &Columns);
    void PaintCell(QPainter &P, PVirtualNode Node, TColumnIndex Column, const QRect &CellRect, bool Main);
    int MainColumnContentLeft(PVirtualNode Node, int CellLeft, int *ButtonLeft, int *CheckLeft, int *ImageLeft);
    bool NodeHasImage(PVirtualNode Node, TColumnIndex Column, int &Index, const std::vector<QIcon> *&List);
    TColumnIndex EffectiveMainColumn() const;
    std::vector<TColumnIndex> PaintColumns() const;
    // Two masks, bits to enter and bits to leave, in the same order as OnStateChange declares
    // them. States can overlap: tsEditing | tsUpdating is 0x0A.
    void SetStates(TVirtualTreeStates Enter, TVirtualTreeStates Leave);
    void FocusAndSelect(PVirtualNode Node, Qt::KeyboardModifiers Mods, bool FromMouse);
    void SelectRange(PVirtualNode From, PVirtualNode To, bool Add);
    void DoChange(PVirtualNode Node);
    void ToggleCheck(PVirtualNode Node);
    bool DoIncrementalSearch(const QString &Text);
    PVirtualNode SearchNext(PVirtualNode Start, bool IncludeStart);
    void EnsureMeasured(PVirtualNode Node);
    void UpdateDrag(const QPoint &Pos);
    void FinishDrag(bool Drop);
    void UpdateEditorBounds();

    TVTHeader FHeader;
    TVTHeaderWidget *FHeaderWidget = nullptr;
    TVTOptions FAutoOptions = toAutoDropExpand | toAutoScrollOnExpand | toAutoTristateTracking | toAutoDeleteMovedNodes;
    // Adds up to 0x1188. toEditOnClick is in this starting word and toEditable is not, so the two
    // bits have to be looked at separately.
    TVTOptions FMiscOptions = toFullRepaintOnResize | toToggleOnDblClick | toWheelPanning | toEditOnClick;
    TVTOptions FPaintOptions = toShowButtons | toShowDropmark | toShowRoot | toShowTreeLines | toThemeAware;
    TVTOptions FSelectionOptions = 0;
    TVTOptions FStringOptions = toSaveCaptions | toAutoAcceptEditChange;
    TVTColors FColors;
    QColor FColor;
    int FIndent = 18;
    int FMargin = 4;
    int FTextMargin = 4;
    const std::vector<QIcon> *FImages = nullptr;
    const std::vector<QIcon> *FStateImages = nullptr;
    TCheckImageKind FCheckImageKind = ckSystemDefault;
    QPointer<QMenu> FPopupMenu;
    TDragMode FDragMode = dmManual;

    PVirtualNode FFocusedNode = nullptr;
    TColumnIndex FFocusedColumn = NoColumn;
    PVirtualNode FRangeAnchor = nullptr;
    TVirtualTreeStates FStates = 0;
    int FChangeMute = 0;
    bool FChangePending = false;
    PVirtualNode FChangeNode = nullptr;

    TVTIncrementalSearch FIncrementalSearch = isNone;
    TVTSearchDirection FSearchDirection = sdForward;
    TVTSearchStart FSearchStart = ssFocusedNode;
    int FSearchTimeout = 1000;
    QString FSearchBuffer;
    // A QElapsedTimer is invalid until it is started, and elapsed() has no defined result before
    // that, so check isValid() first.
    QElapsedTimer FSearchTimer;
    PVirtualNode FLastSearchHit = nullptr;

    std::unique_ptr<IVTEditLink> FEditLink;
    PVirtualNode FEditNode = nullptr;
    TColumnIndex FEditColumn = NoColumn;

    PVirtualNode FPressedNode = nullptr;
    QPoint FPressPos;
    bool FPressed = false;
    PVirtualNode FDropTarget = nullptr;
    TDropMode FDropMode = dmNowhere;
    bool FDropAccepted = false;
};

// The tree's own cell editor: a line edit; the new text goes to OnNewText.
class TStringEditLink : public IVTEditLink
{
public:
    ~TStringEditLink() override;
    bool PrepareEdit(TVirtualStringTree *Tree, PVirtualNode Node, TColumnIndex Column) override;
    bool BeginEdit() override;
    bool EndEdit() override;
    bool CancelEdit() override;
    QRect GetBounds() const override;
    void SetBounds(QRect R) override;
    // Null while no line edit exists, and again once the widget has been destroyed, because FEdit
    // is a QPointer.
    QLineEdit *Edit() const { return FEdit; }

private:
    // Borrowed, as is FNode. Neither pointer resets itself, so the link must not use them after
    // the tree or the node is gone.
    TVirtualStringTree *FTree = nullptr;
    PVirtualNode FNode = nullptr;
    TColumnIndex FColumn = NoColumn;
    // A widget can be deleted by its Qt parent; the QPointer then reads null, where a raw pointer
    // would dangle.
    QPointer<QLineEdit> FEdit;
};
