/*
 * Draws and drives the column header, and runs the tree's options, scroll bars, in-place editing
 * and HTML export. The header is a separate widget laid over a margin above the viewport; it
 * shares the horizontal scroll bar's value, so header x plus that offset gives the content x used
 * to find columns. Mouse work on it changes column widths and positions or calls the tree's
 * handlers. An edit runs through a link object: EditNode prepares, places and starts it, and
 * EndEditNode or CancelEditNode finishes it. NodeFreeing drops the node pointers held here before
 * their nodes go.
 */
#include "virtual_string_tree.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QToolTip>

#include <algorithm>
#include "tree_measures.h"

using namespace treemeasures;

// ---- header widget

class TVTHeaderWidget : public QWidget
{
public:
    // Mouse tracking delivers moves with no button held, which the hover state and the resize
    // cursor depend on.
    explicit TVTHeaderWidget(TVirtualStringTree *Tree) : QWidget(Tree), FTree(Tree) { setMouseTracking(true); }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *E) override;
    void mouseMoveEvent(QMouseEvent *E) override;
    void mouseReleaseEvent(QMouseEvent *E) override;
    void mouseDoubleClickEvent(QMouseEvent *E) override;
    void contextMenuEvent(QContextMenuEvent *E) override;
    bool event(QEvent *E) override;
    void leaveEvent(QEvent *) override { FHover = NoColumn; update(); }

private:
    // The header widget itself does not scroll; it paints shifted left by this amount and adds it
    // back when looking up columns.
    int Offset() const { return FTree->horizontalScrollBar()->value(); }
    TColumnIndex ResizeColumnAt(int X) const;
    TVTHeaderHitInfo HitAt(const QMouseEvent *E) const;
    TVirtualStringTree *FTree;
    TColumnIndex FHover = NoColumn;
    // Column under the last left press, kept until the release; it serves both clicks and drags.
    TColumnIndex FDown = NoColumn;
    TColumnIndex FResizing = NoColumn;
    // Mouse x and column width at the press. Widths during the drag are computed from these, so
    // rounding or limits on the way do not add up.
    int FResizeStart = 0, FResizeWidth = 0;
    bool FDragging = false;
    QPoint FPressPos;
    // Position the dragged column would be inserted before, counted with that column still in
    // place; -1 when there is none.
    int FDropPosition = -1;
};

// Finds the column whose right edge lies within 3 pixels of X. With widths 100 and 80 and an
// offset of 30 the edges are at 70 and 150, so X = 72 gives the first column. The first edge in
// range decides, even when its column may not be resized.
TColumnIndex TVTHeaderWidget::ResizeColumnAt(int X) const
{
    TVTHeader &H = FTree->Header();
    if (!(H.Options() & hoColumnResize))
        return NoColumn;
    int Right = -Offset();
    for (TColumnIndex c : H.Columns().GetVisibleColumns()) {
        Right += H.Columns()[c].Width();
        if (std::abs(X - Right) <= 3)
            return (H.Columns()[c].Options() & coResizable) ? c : NoColumn;
    }
    return NoColumn;
}

TVTHeaderHitInfo TVTHeaderWidget::HitAt(const QMouseEvent *E) const
{
    TVTHeaderHitInfo I;
    I.X = int(E->position().x());
    I.Y = int(E->position().y());
    I.Button = E->button();
    I.Shift = E->modifiers();
    // I.X stays in widget coordinates; only the lookup adds the scroll offset.
    I.Column = FTree->Header().Columns().ColumnAt(I.X + Offset());
    I.HitPosition = I.Column == NoColumn ? hhiNoWhere : hhiOnColumn;
    return I;
}

void TVTHeaderWidget::paintEvent(QPaintEvent *)
{
    QPainter P(this);
    TVTHeader &H = FTree->Header();
    P.setFont(H.Font());
    // Owner drawing needs the option and both handlers. Mine can become non-zero only under this
    // condition, which is why the later call to OnAdvancedHeaderDraw tests Mine alone.
    const bool Owner = (H.Options() & hoOwnerDraw) && FTree->OnHeaderDrawQueryElements && FTree->OnAdvancedHeaderDraw;
    int X = -Offset();
    auto Draw = [&](TColumnIndex c, QRect R) {
        THeaderPaintInfo Info;
        Info.TargetCanvas = &P;
        Info.Column = c;
        Info.PaintRectangle = R;
        Info.IsHoverIndex = c != NoColumn && c == FHover && (H.Options() & hoHotTrack);
        Info.IsDownIndex = c != NoColumn && c == FDown;
        Info.ShowSortGlyph = c != NoColumn && c == H.SortColumn() && (H.Options() & hoShowSortGlyphs);
        Info.SortDirection = H.SortDirection();
        Info.TextRectangle = R.adjusted(c == NoColumn ? 0 : H.Columns()[c].Margin, 0, -4, 0);
        // Bits set by the handler name the elements it draws itself; each default drawing step
        // below leaves out its element when the bit is set.
        THeaderPaintElements Mine = 0;
        if (Owner)
            FTree->OnHeaderDrawQueryElements(Info, Mine);
        QStyleOptionHeader O;
        O.initFrom(this);
        O.rect = R;
        O.state |= QStyle::State_Raised;
        if (Info.IsHoverIndex)
            O.state |= QStyle::State_MouseOver;
        if (Info.IsDownIndex)
            O.state |= QStyle::State_Sunken;
        O.position = QStyleOptionHeader::Middle;
        if (!(Mine & hpeBackground))
            style()->drawControl(QStyle::CE_HeaderSection, &O, &P, this);
        if (c != NoColumn) {
            const TVirtualTreeColumn &Col = H.Columns()[c];
            // T is the room still free: the image takes from its left, the sort glyph from its
            // right, and the caption gets the rest.
            QRect T = Info.TextRectangle;
            if ((H.Options() & hoShowImages) && H.Images() && Col.ImageIndex >= 0 &&
                Col.ImageIndex < int(H.Images()->size()) && !(Mine & hpeHeaderGlyph)) {
                const QRect IR(T.left(), R.top() + (R.height() - ImageSize) / 2, ImageSize, ImageSize);
                (*H.Images())[size_t(Col.ImageIndex)].paint(&P, IR);
                // QRect::right() is the last pixel inside the rectangle, hence the + 1 before the
                // spacing.
                T.setLeft(IR.right() + 1 + Col.Spacing);
            }
            if (Info.ShowSortGlyph && !(Mine & hpeSortGlyph)) {
                // A small filled triangle at the right: up for ascending, down for descending.
                const int S = 4, CX = T.right() - S - 1, CY = R.center().y();
                // With S = 4 the ascending triangle has its base at CY + 2 and its tip at CY - 3.
                QPolygon Tri;
                if (H.SortDirection() == sdAscending)
                    Tri << QPoint(CX - S, CY + S / 2) << QPoint(CX + S, CY + S / 2) << QPoint(CX, CY - S / 2 - 1);
                else
                    Tri << QPoint(CX - S, CY - S / 2) << QPoint(CX + S, CY - S / 2) << QPoint(CX, CY + S / 2 + 1);
                // Saved and restored so that the pen, brush and smoothing of the glyph do not
                // carry over to the caption.
                P.save();
                P.setRenderHint(QPainter::Antialiasing);
                P.setPen(Qt::NoPen);
                P.setBrush(palette().color(QPalette::WindowText));
                P.drawPolygon(Tri);
                P.restore();
                T.setRight(CX - S - 3);
            }
            if (!(Mine & hpeText)) {
                P.setPen(H.FontColor().isValid() ? H.FontColor() : palette().color(QPalette::ButtonText));
                const Qt::Alignment A = (Col.Options() & coUseCaptionAlignment) ? Col.CaptionAlignment : Col.Alignment;
                // In a narrow column the margin, image and glyph can use up more than the width,
                // so the width for eliding is held at 0 or more.
                P.drawText(T, int(A | Qt::AlignVCenter),
                           P.fontMetrics().elidedText(Col.Text, Qt::ElideRight, std::max(T.width(), 0)));
            }
        }
        if (Mine)
            FTree->OnAdvancedHeaderDraw(Info, Mine);
    };
    for (TColumnIndex c : H.Columns().GetVisibleColumns()) {
        const int W = H.Columns()[c].Width();
        Draw(c, QRect(X, 0, W, height()));
        X += W;
    }
    // The strip to the right of the last column is painted as a section without a column, so no
    // part of the header stays bare.
    if (X < width())
        Draw(NoColumn, QRect(X, 0, width() - X, height()));
    // The mark goes to the left edge of the first visible column at or after the drop position, or
    // behind the last one if there is none.
    if (FDragging && FDropPosition >= 0) {
        int DX = -Offset();
        const auto V = H.Columns().GetVisibleColumns();
        for (TColumnIndex c : V) {
            if (H.Columns()[c].Position() >= FDropPosition)
                break;
            DX += H.Columns()[c].Width();
        }
        P.fillRect(QRect(DX - 1, 0, 3, height()), FTree->Colors().DropMarkColor);
    }
}

void TVTHeaderWidget::mousePressEvent(QMouseEvent *E)
{
    const int X = int(E->position().x());
    FPressPos = E->position().toPoint();
    if (E->button() != Qt::LeftButton)
        return;
    // An edge near the mouse wins over the column under it, so a press there starts a resize and
    // sets no FDown.
    FResizing = ResizeColumnAt(X);
    if (FResizing != NoColumn) {
        FResizeStart = X;
        FResizeWidth = FTree->Header().Columns()[FResizing].Width();
        return;
    }
    FDown = FTree->Header().Columns().ColumnAt(X + Offset());
    update();
}

void TVTHeaderWidget::mouseMoveEvent(QMouseEvent *E)
{
    const int X = int(E->position().x());
    TVTHeader &H = FTree->Header();
    if (FResizing != NoColumn) {
        // A column 100 wide, pressed at x = 250 and dragged to 230, is asked to become 100 + 230 -
        // 250 = 80.
        H.Columns()[FResizing].SetWidth(FResizeWidth + X - FResizeStart);
        if (FTree->OnColumnResize)
            FTree->OnColumnResize(FResizing);
        return;
    }
    setCursor(ResizeColumnAt(X) != NoColumn ? Qt::SplitHCursor : Qt::ArrowCursor);
    // A press turns into a drag only after the platform's drag distance, so a slightly shaky click
    // stays a click. Once FDragging is set the distance no longer counts, and the mouse may return
    // to its start.
    if (FDown != NoColumn && (E->buttons() & Qt::LeftButton) && (H.Options() & hoDrag) &&
        (H.Columns()[FDown].Options() & coDraggable) &&
        (FDragging || (E->position().toPoint() - FPressPos).manhattanLength() >= QApplication::startDragDistance())) {
        FDragging = true;
        const TColumnIndex Over = H.Columns().ColumnAt(X + Offset());
        if (Over != NoColumn) {
            int L = 0, R = 0;
            H.Columns().GetColumnBounds(Over, L, R);
            const int Pos = H.Columns()[Over].Position();
            // The left half of a column means before it, the right half after it. Over a column at
            // position 2 that spans 200 to 300, x = 240 gives 2 and x = 260 gives 3. Outside the
            // columns the last value stays.
            FDropPosition = X + Offset() < (L + R) / 2 ? Pos : Pos + 1;
        }
        update();
        return;
    }
    const TColumnIndex Hover = H.Columns().ColumnAt(X + Offset());
    if (Hover != FHover) {
        // The hover column is tracked even without hoHotTrack; the option only decides whether a
        // repaint is needed.
        FHover = Hover;
        if (H.Options() & hoHotTrack)
            update();
    }
}

void TVTHeaderWidget::mouseReleaseEvent(QMouseEvent *E)
{
    TVTHeader &H = FTree->Header();
    // The end of a resize must not count as a click on the column.
    if (FResizing != NoColumn) {
        FResizing = NoColumn;
        return;
    }
    const TColumnIndex Down = FDown;
    FDown = NoColumn;
    if (FDragging) {
        FDragging = false;
        if (Down != NoColumn && FDropPosition >= 0) {
            TVirtualTreeColumn &C = H.Columns()[Down];
            const int Old = C.Position();
            // Taking the column out moves those behind it down by one. From position 1, a drop
            // before 4 ends at 3, while a drop before 2 gives 1 again and changes nothing.
            int New = FDropPosition > Old ? FDropPosition - 1 : FDropPosition;
            FDropPosition = -1;
            if (New != Old) {
                C.SetPosition(New);
                if (FTree->OnHeaderDragged)
                    FTree->OnHeaderDragged(Down, Old);
            }
        }
        update();
        return;
    }
    update();
    const TVTHeaderHitInfo I = HitAt(E);
    // A column click needs press and release on the same column. Only the left button sets FDown,
    // so the other buttons are reported just for the empty area behind the columns.
    if (Down != NoColumn && I.Column == Down && (H.Columns()[Down].Options() & coAllowClick) && FTree->OnHeaderClick)
        FTree->OnHeaderClick(I);
    else if (I.Column == NoColumn && E->button() != Qt::LeftButton && FTree->OnHeaderClick)
        FTree->OnHeaderClick(I);
}

// The second press of a double click arrives here and not in mousePressEvent, so FDown stays unset
// and the release after it sends no further column click.
void TVTHeaderWidget::mouseDoubleClickEvent(QMouseEvent *E)
{
    const TVTHeaderHitInfo I = HitAt(E);
    if (FTree->OnHeaderDblClick)
        FTree->OnHeaderDblClick(I);
}

void TVTHeaderWidget::contextMenuEvent(QContextMenuEvent *E)
{
    if (QMenu *M = FTree->Header().PopupMenu())
        M->popup(E->globalPos());
}

// Only tooltips are answered here, as the hint depends on the column. The rest must reach
// QWidget::event, which calls the mouse and paint handlers above.
bool TVTHeaderWidget::event(QEvent *E)
{
    if (E->type() == QEvent::ToolTip) {
        auto *H = static_cast<QHelpEvent *>(E);
        const TColumnIndex c = FTree->Header().Columns().ColumnAt(H->pos().x() + Offset());
        if (c != NoColumn && !FTree->Header().Columns()[c].Hint.isEmpty())
            QToolTip::showText(H->globalPos(), FTree->Header().Columns()[c].Hint, this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(E);
}

// ---- tree

TVirtualStringTree::TVirtualStringTree(QWidget *Parent) : QAbstractScrollArea(Parent), FHeader(this)
{
    // Has to be created before UpdateHeaderGeometry runs at the end, which places this widget.
    FHeaderWidget = new TVTHeaderWidget(this);
    FHeader.SetFont(font());
    FColor = palette().color(QPalette::Base);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    // Qt does not clear the background with this attribute, so painting has to cover the whole
    // exposed area.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(DefaultNodeHeight());
    horizontalScrollBar()->setSingleStep(20);
    SetAutoTristateTracking(true);
    UpdateHeaderGeometry();
}

TVirtualStringTree::~TVirtualStringTree()
{
    // Cancelled rather than ended, so that TStringEditLink reports no new text from a tree that is
    // being destroyed; the link goes while the members it may use still exist.
    if (FEditLink) {
        FEditLink->CancelEdit();
        FEditLink.reset();
    }
}

QWidget *TVirtualStringTree::HeaderWidget() const
{
    return FHeaderWidget;
}

void TVirtualStringTree::SetAutoOptions(TVTOptions Value)
{
    FAutoOptions = Value;
    // The tracking switch lives apart from the option bits and has to follow them.
    SetAutoTristateTracking(Value & toAutoTristateTracking);
}

void TVirtualStringTree::SetMiscOptions(TVTOptions Value)
{
    if (Value == FMiscOptions)
        return;
    FMiscOptions = Value;
    viewport()->update();
}

void TVirtualStringTree::SetPaintOptions(TVTOptions Value)
{
    if (Value == FPaintOptions)
        return;
    FPaintOptions = Value;
    viewport()->update();
}

void TVirtualStringTree::SetSelectionOptions(TVTOptions Value)
{
    if (Value == FSelectionOptions)
        return;
    // Read before the options are overwritten. Leaving multi-selection with several nodes selected
    // reduces the selection to the focused node.
    const bool WasMulti = FSelectionOptions & toMultiSelect;
    FSelectionOptions = Value;
    if (WasMulti && !(Value & toMultiSelect) && SelectedCount() > 1) {
        PVirtualNode Keep = FFocusedNode;
        // Muting turns the notices from clearing and selecting into the single DoChange(Keep)
        // below.
        ++FChangeMute;
        TBaseVirtualTree::ClearSelection();
        SetSelected(Keep, true);
        --FChangeMute;
        DoChange(Keep);
    }
    viewport()->update();
}

void TVirtualStringTree::SetStringOptions(TVTOptions Value)
{
    FStringOptions = Value;
    viewport()->update();
}

void TVirtualStringTree::SetColor(const QColor &Value)
{
    if (Value == FColor)
        return;
    FColor = Value;
    viewport()->update();
}

void TVirtualStringTree::SetIndent(int Value)
{
    if (Value != FIndent) {
        FIndent = std::max(Value, 0);
        viewport()->update();
    }
}

void TVirtualStringTree::SetMargin(int Value)
{
    FMargin = std::max(Value, 0);
    viewport()->update();
}

void TVirtualStringTree::SetTextMargin(int Value)
{
    FTextMargin = std::max(Value, 0);
    viewport()->update();
}

// Keeps the pointer and not a copy: the caller owns the icons and must let them live as long as
// they are set here.
void TVirtualStringTree::SetImages(const std::vector<QIcon> *Value)
{
    FImages = Value;
    viewport()->update();
}

void TVirtualStringTree::SetStateImages(const std::vector<QIcon> *Value)
{
    FStateImages = Value;
    viewport()->update();
}

// ---- structure notices

void TVirtualStringTree::StructureChanged()
{
    UpdateScrollBars();
    viewport()->update();
    // The editor is a widget of its own and does not move with the painted rows.
    if (IsEditing())
        UpdateEditorBounds();
}

void TVirtualStringTree::NodeChanged(PVirtualNode Node)
{
    // Inside an update block single nodes are not repainted one by one.
    if (!InUpdate())
        InvalidateNode(Node);
}

// Must run while Node is still linked into the tree, since it reads its parents and siblings. A
// held pointer is affected if it is Node itself or lies beneath it.
void TVirtualStringTree::NodeFreeing(PVirtualNode Node)
{
    // Nil: the whole tree goes.
    auto Gone = [&](PVirtualNode N) { return N && (!Node || N == Node || HasAsParent(N, Node)); };
    // The node cannot be kept, so the link's answer is ignored here and, unlike in CancelEditNode,
    // OnEditCancelled is not called.
    if (Gone(FEditNode)) {
        FEditNode = nullptr;
        if (FEditLink) {
            FEditLink->CancelEdit();
            FEditLink.reset();
        }
        SetStates(0, tsEditing);
    }
    if (Gone(FFocusedNode)) {
        // Focus goes to a neighbour that stays: next sibling, previous sibling, else the parent.
        PVirtualNode Top = Node;
        if (Top && !HasAsParent(FFocusedNode, Top) && FFocusedNode != Top)
            Top = FFocusedNode;
        PVirtualNode New = nullptr;
        if (Top) {
            // The search starts at the top of the branch being freed, as neighbours of a focused
            // descendant would go with it. Nodes marked vsDeleting are passed over: with siblings
            // A, B and C, freeing B focuses C, or A if C is going too.
            New = GetNextSibling(Top);
            while (New && New->Has(vsDeleting))
                New = GetNextSibling(New);
            if (!New) {
                New = GetPreviousSibling(Top);
                while (New && New->Has(vsDeleting))
                    New = GetPreviousSibling(New);
            }
            if (!New)
                New = NodeParent(Top);
            if (New && New->Has(vsDeleting))
                New = nullptr;
        }
        // Stored before the handler is called, so the handler already sees the new focus. It is
        // null when the whole tree goes.
        FFocusedNode = New;
        if (OnFocusChanged)
            OnFocusChanged(FFocusedNode, FFocusedColumn);
    }
    if (Gone(FRangeAnchor))
        FRangeAnchor = nullptr;
    if (Gone(FLastSearchHit))
        FLastSearchHit = nullptr;
    if (Gone(FPressedNode)) {
        FPressedNode = nullptr;
        FPressed = false;
    }
    if (Gone(FDropTarget))
        FDropTarget = nullptr;
    // The node remembered for a muted change may be freed before that change is reported.
    if (Gone(FChangeNode))
        FChangeNode = nullptr;
}

void TVirtualStringTree::SelectionChanged(PVirtualNode Node)
{
    if (!InUpdate())
        InvalidateNode(Node);
    // Unlike the repaint, the change notice is also given during an update.
    DoChange(Node);
}

void TVirtualStringTree::DoChange(PVirtualNode Node)
{
    // While muted only the latest node is remembered; whoever lifts the mute has to report the
    // change.
    if (FChangeMute) {
        FChangePending = true;
        FChangeNode = Node;
        return;
    }
    // Cleared before the handler runs, so a change it causes under a new mute stays pending.
    FChangePending = false;
    if (OnChange)
        OnChange(Node);
}

// Both masks are cut down to the bits that really change, and the handler gets these. Entering
// tsEditing when it is already set leaves both at 0, and nothing is reported.
void TVirtualStringTree::SetStates(TVirtualTreeStates Enter, TVirtualTreeStates Leave)
{
    Enter &= ~FStates;
    Leave &= FStates;
    if (!Enter && !Leave)
        return;
    FStates = (FStates | Enter) & ~Leave;
    if (OnStateChange)
        OnStateChange(Enter, Leave);
}

void TVirtualStringTree::HeaderChanged()
{
    // The header's height changes that of the viewport, which UpdateScrollBars reads, so the
    // geometry comes first.
    UpdateHeaderGeometry();
    UpdateScrollBars();
    if (FHeaderWidget)
        FHeaderWidget->update();
    viewport()->update();
}

void TVirtualStringTree::SortColumnChanged()
{
    if ((FAutoOptions & toAutoSort) && FHeader.SortColumn() != NoColumn)
        SortTree(FHeader.SortColumn(), FHeader.SortDirection());
}

// Reserves a strip above the viewport and lays the header widget over it. The margin must be set
// before the geometry is read: with H = 20 and a frame of 1 the viewport then starts at y = 21 and
// the header at 21 - 20 = 1.
void TVirtualStringTree::UpdateHeaderGeometry()
{
    const bool Shown = FHeader.Options() & hoVisible;
    const int H = Shown ? FHeader.Height() : 0;
    setViewportMargins(0, H, 0, 0);
    const QRect VR = viewport()->geometry();
    FHeaderWidget->setGeometry(VR.left(), VR.top() - H, VR.width(), H);
    FHeaderWidget->setVisible(Shown);
}

void TVirtualStringTree::ApplyAutoSize()
{
    const TColumnIndex A = FHeader.AutoSizeIndex();
    if (!(FHeader.Options() & hoAutoResize) || !FHeader.Columns().IsValidColumn(A))
        return;
    TVirtualTreeColumn &C = FHeader.Columns()[A];
    if (!C.Visible())
        return;
    // The column takes what the others leave. With a viewport of 500, a total of 620 and this
    // column at 200, the others use 420 and it gets 80, or its MinWidth if that is larger.
    const int Others = FHeader.Columns().TotalWidth() - C.Width();
    C.SetWidth(std::max(viewport()->width() - Others, C.MinWidth));
}

void TVirtualStringTree::UpdateScrollBars()
{
    const int VH = viewport()->height();
    QScrollBar *V = verticalScrollBar();
    V->setPageStep(VH);
    V->setSingleStep(DefaultNodeHeight());
    // The range ends where the last page starts: content of 1000 in a viewport of 300 scrolls from
    // 0 to 700, and content that fits gives 0.
    V->setRange(0, std::max(0, ContentHeight() - VH));
    QScrollBar *H = horizontalScrollBar();
    const int TW = FHeader.Columns().Count() ? FHeader.Columns().TotalWidth() : 0;
    H->setPageStep(viewport()->width());
    H->setRange(0, std::max(0, TW - viewport()->width()));
}

void TVirtualStringTree::resizeEvent(QResizeEvent *E)
{
    QAbstractScrollArea::resizeEvent(E);
    // May change the total column width, so it comes before the scroll ranges are computed.
    ApplyAutoSize();
    UpdateHeaderGeometry();
    UpdateScrollBars();
}

void TVirtualStringTree::scrollContentsBy(int DX, int DY)
{
    viewport()->update();
    // The header moves only sideways, so vertical scrolling does not repaint it.
    if (DX)
        FHeaderWidget->update();
    if (IsEditing())
        UpdateEditorBounds();
    if (OnScroll)
        OnScroll(DX, DY);
}

void TVirtualStringTree::changeEvent(QEvent *E)
{
    if (E->type() == QEvent::FontChange)
        viewport()->update();
    QAbstractScrollArea::changeEvent(E);
}

int TVirtualStringTree::OffsetY() const
{
    return verticalScrollBar()->value();
}

void TVirtualStringTree::SetOffsetY(int Value)
{
    // The scroll bar cuts a value to its range, so the range is brought up to date first;
    // otherwise an offset in newly added rows could be lost.
    UpdateScrollBars();
    verticalScrollBar()->setValue(Value);
}

PVirtualNode TVirtualStringTree::TopNode()
{
    const int R = RowAt(OffsetY());
    return R < 0 ? nullptr : RowNode(quint32(R));
}

// Near the end the node may stay below the top: with content of 1000 and a viewport of 300, a row
// at 900 scrolls only to 700. A node without a row changes nothing.
void TVirtualStringTree::SetTopNode(PVirtualNode Node)
{
    const int R = RowIndexOf(Node);
    if (R >= 0)
        SetOffsetY(RowTop(quint32(R)));
}

// ---- editing

bool TVirtualStringTree::EditNode(PVirtualNode Node, TColumnIndex Column)
{
    if (!Node || !(FMiscOptions & toEditable) || (FMiscOptions & toReadOnly))
        return false;
    // A running edit has to end first. If its link refuses, it stays open and no new one starts.
    if (IsEditing() && !EndEditNode())
        return false;
    if (FHeader.Columns().IsValidColumn(Column) && !(FHeader.Columns()[Column].Options() & coEditable))
        return false;
    bool Allowed = true;
    if (OnEditing)
        OnEditing(Node, Column, Allowed);
    if (!Allowed)
        return false;
    std::unique_ptr<IVTEditLink> Link;
    if (OnCreateEditor)
        OnCreateEditor(Node, Column, Link);
    if (!Link)
        Link = std::make_unique<TStringEditLink>();
    // Scrolling comes before the bounds are worked out, so the editor is placed where the node
    // finally stands.
    ScrollIntoView(Node, false, true);
    // Until here the link is local, so a refusal destroys it and leaves the tree's edit state as
    // it was.
    if (!Link->PrepareEdit(this, Node, Column))
        return false;
    FEditLink = std::move(Link);
    FEditNode = Node;
    FEditColumn = Column;
    // Link, node and state are set before BeginEdit because UpdateEditorBounds needs the first
    // two; if the start fails, all three are taken back.
    SetStates(tsEditing, 0);
    UpdateEditorBounds();
    if (!FEditLink->BeginEdit()) {
        FEditLink.reset();
        FEditNode = nullptr;
        SetStates(0, tsEditing);
        return false;
    }
    return true;
}

void TVirtualStringTree::UpdateEditorBounds()
{
    if (!FEditLink || !FEditNode)
        return;
    FEditLink->SetBounds(GetDisplayRect(FEditNode, FEditColumn, true));
}

// True also when nothing is being edited; false means that the link refused and the edit goes on.
bool TVirtualStringTree::EndEditNode()
{
    if (!IsEditing() || !FEditLink)
        return true;
    // The link may call back into the tree; keep it alive until it returns.
    IVTEditLink *Link = FEditLink.get();
    if (!Link->EndEdit())
        return false;
    PVirtualNode Node = FEditNode;
    const TColumnIndex Column = FEditColumn;
    // Emptying FEditLink before OnEdited runs lets the handler see a finished edit, while the old
    // link lives on until this method returns.
    auto Gone = std::move(FEditLink);
    FEditNode = nullptr;
    SetStates(0, tsEditing);
    if (Node && OnEdited)
        OnEdited(Node, Column);
    InvalidateNode(Node);
    setFocus();
    return true;
}

void TVirtualStringTree::CancelEditNode()
{
    if (!IsEditing() || !FEditLink)
        return;
    // The link may refuse, in which case the editor stays open and no handler is called.
    if (!FEditLink->CancelEdit())
        return;
    const TColumnIndex Column = FEditColumn;
    auto Gone = std::move(FEditLink);
    FEditNode = nullptr;
    SetStates(0, tsEditing);
    if (OnEditCancelled)
        OnEditCancelled(Column);
    setFocus();
}

// ---- export

QString TVirtualStringTree::ContentToHTML(TVSTTextSourceType Source, const QString &Caption)
{
    const auto Columns = PaintColumns();
    const TColumnIndex Main = EffectiveMainColumn();
    QString H;
    H += QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
                        "</head><body>\r\n");
    H += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" style=\"border-collapse:collapse\">\r\n");
    if (!Caption.isEmpty())
        H += QStringLiteral("<caption>") + Caption.toHtmlEscaped() + QStringLiteral("</caption>\r\n");
    auto Align = [](Qt::Alignment A) {
        return (A & Qt::AlignRight) ? QStringLiteral(" align=\"right\"")
               : (A & Qt::AlignHCenter) ? QStringLiteral(" align=\"center\"")
                                        : QString();
    };
    // The caption row is written only for a tree with columns whose header is shown.
    if (FHeader.Columns().Count() && (FHeader.Options() & hoVisible)) {
        H += QStringLiteral("<tr>");
        for (TColumnIndex c : Columns)
            H += QStringLiteral("<th") + Align(FHeader.Columns()[c].Alignment) + '>' +
                 FHeader.Columns()[c].Text.toHtmlEscaped() + QStringLiteral("</th>");
        H += QStringLiteral("</tr>\r\n");
    }
    auto Row = [&](PVirtualNode N) {
        H += QStringLiteral("<tr>");
        for (TColumnIndex c : Columns) {
            const QString T = Text(N, c);
            QString Style;
            // Indentation becomes padding in the main column: level 2 with an indent of 18 gives 2
            // * 18 + 2 = 38 pixels. Level 0 gets no style.
            if (c == Main && GetNodeLevel(N) > 0)
                Style = QStringLiteral(" style=\"padding-left:%1px\"").arg(GetNodeLevel(N) * FIndent + 2);
            // NoColumn stands for a tree without columns and must not be used as an index. Empty
            // cells get a hard space, other text is escaped.
            H += QStringLiteral("<td") + (c == NoColumn ? QString() : Align(FHeader.Columns()[c].Alignment)) + Style +
                 '>' + (T.isEmpty() ? QStringLiteral("&nbsp;") : T.toHtmlEscaped()) + QStringLiteral("</td>");
        }
        H += QStringLiteral("</tr>\r\n");
    };
    switch (Source) {
    case tstVisible:
        for (PVirtualNode N = GetFirstVisible(); N; N = GetNextVisible(N))
            Row(N);
        break;
    case tstSelected:
        for (PVirtualNode N : GetSortedSelection())
            Row(N);
        break;
    case tstChecked:
        for (PVirtualNode N = GetFirstNoInit(); N; N = GetNextNoInit(N))
            if (IsChecked(TCheckState(N->CheckState)))
                Row(N);
        break;
    case tstInitialized:
        // Walked without initialisation, since GetFirst and GetNext would initialise the nodes
        // they pass and make the test below pointless.
        for (PVirtualNode N = GetFirstNoInit(); N; N = GetNextNoInit(N))
            if (N->Has(vsInitialized))
                Row(N);
        break;
    default:
        // Initialises nodes and makes their children as it goes, so exporting a large tree this
        // way builds all of it.
        for (PVirtualNode N = GetFirst(); N; N = GetNext(N))
            Row(N);
        break;
    }
    H += QStringLiteral("</table>\r\n</body></html>\r\n");
    return H;
}

// ---- the tree's own editor

TStringEditLink::~TStringEditLink()
{
    // Deferred, since the link can be destroyed while the line edit is still handling an event.
    if (FEdit)
        FEdit->deleteLater();
}

namespace {
// Turns Enter and Escape in the line edit into the end or cancelling of the edit. The calls are
// queued, as both destroy the link and with it the editor whose key event is still being handled;
// the QPointer covers a tree that goes before the call runs.
class EditKeys : public QObject
{
public:
    explicit EditKeys(TVirtualStringTree *Tree, QObject *Parent) : QObject(Parent), FTree(Tree) {}
    bool eventFilter(QObject *, QEvent *E) override
    {
        if (E->type() == QEvent::KeyPress) {
            auto *K = static_cast<QKeyEvent *>(E);
            if (K->key() == Qt::Key_Return || K->key() == Qt::Key_Enter) {
                QMetaObject::invokeMethod(FTree, [T = QPointer<TVirtualStringTree>(FTree)] { if (T) T->EndEditNode(); },
                                          Qt::QueuedConnection);
                // Keeps the key from the line edit and from further handling.
                return true;
            }
            if (K->key() == Qt::Key_Escape) {
                QMetaObject::invokeMethod(FTree, [T = QPointer<TVirtualStringTree>(FTree)] { if (T) T->CancelEditNode(); },
                                          Qt::QueuedConnection);
                return true;
            }
        }
        return false;
    }

private:
    TVirtualStringTree *FTree;
};
} // namespace

bool TStringEditLink::PrepareEdit(TVirtualStringTree *Tree, PVirtualNode Node, TColumnIndex Column)
{
    FTree = Tree;
    FNode = Node;
    FColumn = Column;
    // As a child of the viewport the editor takes viewport coordinates in SetBounds. It stays
    // hidden until BeginEdit shows it.
    FEdit = new QLineEdit(Tree->viewport());
    FEdit->setFrame(false);
    FEdit->setText(Tree->Text(Node, Column));
    // The line edit owns the filter, so both go together.
    FEdit->installEventFilter(new EditKeys(Tree, FEdit));
    return true;
}

bool TStringEditLink::BeginEdit()
{
    if (!FEdit)
        return false;
    FEdit->show();
    FEdit->selectAll();
    FEdit->setFocus();
    return true;
}

bool TStringEditLink::EndEdit()
{
    if (FEdit) {
        const QString T = FEdit->text();
        FEdit->hide();
        // Compared with the tree's current text, so ending an edit without a change does not call
        // OnNewText.
        if (FTree && FTree->OnNewText && T != FTree->Text(FNode, FColumn))
            FTree->OnNewText(FNode, FColumn, T);
    }
    return true;
}

bool TStringEditLink::CancelEdit()
{
    // The typed text is dropped by not reporting it; the widget itself goes with the link.
    if (FEdit)
        FEdit->hide();
    return true;
}

QRect TStringEditLink::GetBounds() const
{
    return FEdit ? FEdit->geometry() : QRect();
}

void TStringEditLink::SetBounds(QRect R)
{
    if (FEdit)
        FEdit->setGeometry(R);
}
