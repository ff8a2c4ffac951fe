// The tree's cell geometry and painting (see virtual_string_tree.h).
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

// ---- geometry of a cell

TColumnIndex TVirtualStringTree::EffectiveMainColumn() const
{
    // NoColumn stands for the single cell of a tree without header columns. PaintColumns yields
    // the same value, so the comparison with the main column in PaintRow also holds there.
    return FHeader.Columns().Count() ? FHeader.MainColumn() : NoColumn;
}

// Without header columns the list still has one entry, NoColumn, so the cell loop of PaintRow runs
// once over the full row width instead of painting nothing.
std::vector<TColumnIndex> TVirtualStringTree::PaintColumns() const
{
    if (!FHeader.Columns().Count())
        return {NoColumn};
    return FHeader.Columns().GetVisibleColumns();
}

// Returns the x where the main column's text area begins, walking right past indent, check box and
// image. The result is in the coordinates of CellLeft: hit testing passes an unscrolled left edge,
// painting a scrolled one. The out pointers may be null; CheckLeft and ImageLeft receive -1 when
// the node has no such part. GetHitTestInfoAt and PaintCell both depend on this one layout, so a
// change here moves the drawing and the click zones together.
int TVirtualStringTree::MainColumnContentLeft(PVirtualNode Node, int CellLeft, int *ButtonLeft, int *CheckLeft,
                                              int *ImageLeft)
{
    const int Level = GetNodeLevel(Node) + ((FPaintOptions & toShowRoot) ? 1 : 0);
    // With a margin of 4, an indent of 18 and root lines shown, a node of level 1 counts as 2
    // steps and starts at CellLeft + 4 + 36. With root lines hidden it counts as 1 and starts at
    // CellLeft + 22.
    int X = CellLeft + FMargin + Level * FIndent;
    // The button is centred in the indent step just left of the content. The position is written
    // for nodes without children too, and for top-level nodes with root lines hidden it falls left
    // of the margin, so callers test both conditions before using it.
    if (ButtonLeft)
        *ButtonLeft = X - FIndent + (FIndent - ButtonSize) / 2;
    if ((FMiscOptions & toCheckSupport) && Node->CheckType != ctNone) {
        if (CheckLeft)
            *CheckLeft = X;
        X += CheckSize + 3;
    } else if (CheckLeft) {
        *CheckLeft = -1;
    }
    int Index = -1;
    const std::vector<QIcon> *List = nullptr;
    if (NodeHasImage(Node, EffectiveMainColumn(), Index, List)) {
        if (ImageLeft)
            *ImageLeft = X;
        X += ImageSize + 2;
    } else if (ImageLeft) {
        *ImageLeft = -1;
    }
    return X;
}

// Asks the image handler, preferring the Ex form, which is also handed List and can point it at
// another image list. Index and List may be used for a lookup only after a true result: a missing
// list, a negative index or one past the end all give false.
bool TVirtualStringTree::NodeHasImage(PVirtualNode Node, TColumnIndex Column, int &Index,
                                      const std::vector<QIcon> *&List)
{
    Index = -1;
    List = FImages;
    bool Ghosted = false;
    if (OnGetImageIndexEx)
        OnGetImageIndexEx(Node, ikNormal, Column, Ghosted, Index, List);
    else if (OnGetImageIndex)
        OnGetImageIndex(Node, ikNormal, Column, Ghosted, Index);
    return List && Index >= 0 && Index < int(List->size());
}

// Gives the rectangle in viewport coordinates, already scrolled, or an empty one when the node has
// no row. An invalid Column such as NoColumn selects the whole row.
QRect TVirtualStringTree::GetDisplayRect(PVirtualNode Node, TColumnIndex Column, bool TextOnly)
{
    const int R = RowIndexOf(Node);
    if (R < 0)
        return QRect();
    const int Top = RowTop(quint32(R)) - OffsetY();
    const int H = NodeHeight(Node);
    int L = 0, Rt = viewport()->width();
    if (FHeader.Columns().IsValidColumn(Column)) {
        FHeader.Columns().GetColumnBounds(Column, L, Rt);
        L -= horizontalScrollBar()->value();
        Rt -= horizontalScrollBar()->value();
    } else if (FHeader.Columns().Count()) {
        // The row rectangle spans all columns, even the parts scrolled out of view: a total width
        // of 500 scrolled by 120 runs from -120 to 380.
        Rt = FHeader.Columns().TotalWidth() - horizontalScrollBar()->value();
        L = -horizontalScrollBar()->value();
    }
    QRect Cell(L, Top, Rt - L, H);
    if (!TextOnly)
        return Cell;
    // Moving the left edge keeps the right one, so the rectangle shrinks to the text area. The
    // main column also has to skip indent, check box and image; the others skip just their margin.
    if (Column == EffectiveMainColumn() || !FHeader.Columns().Count())
        Cell.setLeft(MainColumnContentLeft(Node, L, nullptr, nullptr, nullptr));
    else
        Cell.setLeft(Cell.left() + FHeader.Columns()[Column].Margin);
    return Cell;
}

// Turns a point into a node, a column and a set of position flags. With Relative the point is in
// viewport coordinates, otherwise in those of the whole scrolled content, which are first
// converted. The order of the tests matters, as each early return leaves the later fields at their
// defaults.
void TVirtualStringTree::GetHitTestInfoAt(int X, int Y, bool Relative, THitInfo &HitInfo)
{
    HitInfo = THitInfo();
    if (!Relative) {
        X -= horizontalScrollBar()->value();
        Y -= OffsetY();
    }
    // This is tested after the conversion, so it means above the visible area: a content y of 80
    // with an offset of 100 becomes -20 and counts as above, although a row may lie there.
    if (Y < 0) {
        HitInfo.HitPositions = hiAbove;
        return;
    }
    // RowAt and the column bounds work in content coordinates, so the scroll offsets are added
    // back for them.
    const int Row = RowAt(Y + OffsetY());
    const int CX = X + horizontalScrollBar()->value();
    HitInfo.HitColumn = FHeader.Columns().Count() ? FHeader.Columns().ColumnAt(CX) : NoColumn;
    if (Row < 0) {
        HitInfo.HitPositions = hiNowhere | hiBelow;
        return;
    }
    PVirtualNode N = RowNode(quint32(Row));
    // The node is initialised before its children, check type, image and text are consulted below.
    InitNode(N);
    HitInfo.HitNode = N;
    HitInfo.HitPositions = hiOnItem;
    const int Total = FHeader.Columns().Count() ? FHeader.Columns().TotalWidth() : viewport()->width();
    if (CX >= Total) {
        HitInfo.HitPositions |= hiToRight | hiOnItemRight;
        return;
    }
    const TColumnIndex Main = EffectiveMainColumn();
    if (HitInfo.HitColumn == Main || Main == NoColumn) {
        int CL = 0, CR = 0;
        if (Main != NoColumn)
            FHeader.Columns().GetColumnBounds(Main, CL, CR);
        int BL = 0, ChL = -1, IL = -1;
        const int TextLeft = MainColumnContentLeft(N, CL, &BL, &ChL, &IL);
        if (CX < TextLeft) {
            // The button wins over the other zones and reaches 2 pixels beyond its drawn edges on
            // both sides. The level test mirrors the one in PaintCell, so a button that is not
            // drawn cannot be hit.
            if (HasChildren(N) && (FPaintOptions & toShowButtons) && CX >= BL - 2 && CX < BL + ButtonSize + 2 &&
                (GetNodeLevel(N) > 0 || (FPaintOptions & toShowRoot)))
                HitInfo.HitPositions |= hiOnItemButton;
            else if (ChL >= 0 && CX >= ChL && CX < ChL + CheckSize)
                HitInfo.HitPositions |= hiOnItemCheckbox;
            else if (IL >= 0 && CX >= IL && CX < IL + ImageSize)
                HitInfo.HitPositions |= hiOnNormalIcon;
            else
                HitInfo.HitPositions |= hiOnItemIndent;
            return;
        }
        const QString T = Text(N, Main);
        // The label is as wide as the text plus the margin on both sides, matching the inset
        // PaintCell gives the text. A click further right in the cell counts as right of the item.
        const int TW = fontMetrics().horizontalAdvance(T) + 2 * FTextMargin;
        HitInfo.HitPositions |= CX < TextLeft + TW ? hiOnItemLabel : hiOnItemRight;
        return;
    }
    // Outside the main column the text is not measured: the whole cell counts as label.
    HitInfo.HitPositions |= hiOnItemLabel;
}

// Returns an empty string for a null node or without a handler. The node is initialised first, so
// the handler is not asked about a raw one; PaintCell calls the handler directly because
// paintEvent has done this step already.
QString TVirtualStringTree::Text(PVirtualNode Node, TColumnIndex Column)
{
    QString S;
    if (Node && OnGetText) {
        InitNode(Node);
        OnGetText(Node, Column, ttNormal, S);
    }
    return S;
}

QString TVirtualStringTree::StaticText(PVirtualNode Node, TColumnIndex Column)
{
    QString S;
    if (Node && OnGetText) {
        InitNode(Node);
        OnGetText(Node, Column, ttStatic, S);
    }
    return S;
}

// A null node repaints the whole viewport. Otherwise the search walks the visible rows, so the
// cost depends on the screen height and not on the size of the tree, and a node scrolled out of
// view causes no repaint.
void TVirtualStringTree::InvalidateNode(PVirtualNode Node)
{
    if (!Node) {
        viewport()->update();
        return;
    }
    // Only rows on the screen are looked at.
    const int First = RowAt(OffsetY());
    if (First < 0)
        return;
    const int Bottom = OffsetY() + viewport()->height();
    for (quint32 r = quint32(First); r < RowCount() && RowTop(r) < Bottom; ++r)
        if (RowNode(r) == Node) {
            viewport()->update(QRect(0, RowTop(r) - OffsetY(), viewport()->width(), NodeHeight(Node)));
            return;
        }
}

// Repaints a strip of full viewport height, since vertical grid lines can run below the last row.
// Bounds of 200 to 300 scrolled by 50 give a strip at 150, 100 wide. An invalid column repaints
// everything.
void TVirtualStringTree::InvalidateColumn(TColumnIndex Column)
{
    if (!FHeader.Columns().IsValidColumn(Column)) {
        viewport()->update();
        return;
    }
    int L = 0, R = 0;
    FHeader.Columns().GetColumnBounds(Column, L, R);
    const int X = horizontalScrollBar()->value();
    viewport()->update(QRect(L - X, 0, R - L, viewport()->height()));
}

// ---- painting

void TVirtualStringTree::EnsureMeasured(PVirtualNode Node)
{
    if (!(FMiscOptions & toVariableNodeHeight) || Node->Has(vsHeightMeasured))
        return;
    // The flag is set before the handler runs, so a nested call for the same node returns at once
    // instead of measuring again.
    Node->States |= vsHeightMeasured;
    if (OnMeasureItem) {
        int H = NodeHeight(Node);
        OnMeasureItem(Node, H);
        SetNodeHeight(Node, H);
    }
}

// Paints in layers: background, the rows touching the clip, full-height grid lines, then the drop
// mark on top. Row indexes are valid only as long as the row list stays the same, hence the checks
// after each call that can change it.
void TVirtualStringTree::paintEvent(QPaintEvent *E)
{
    QPainter P(viewport());
    const QRect Clip = E->rect();
    P.fillRect(Clip, FColor);
    const auto Columns = PaintColumns();
    const int XOff = horizontalScrollBar()->value();
    const int TotalW = FHeader.Columns().Count() ? FHeader.Columns().TotalWidth() : viewport()->width();

    // Initialising or measuring a row may change the rows; then lay out again (bounded).
    for (int Pass = 0; Pass < 3; ++Pass) {
        const quint32 Before = RowCount();
        const int Y0 = OffsetY() + Clip.top();
        int First = RowAt(Y0);
        if (First < 0)
            break;
        bool Relaid = false;
        for (quint32 r = quint32(First); r < RowCount(); ++r) {
            const int Top = RowTop(r) - OffsetY();
            if (Top > Clip.bottom())
                break;
            PVirtualNode N = RowNode(r);
            if (!N->Has(vsInitialized)) {
                InitNode(N);
                // A changed row count or another node at this index means that r and the positions
                // derived from it are stale. The pass is given up before the node is painted at a
                // wrong place.
                if (RowCount() != Before || RowNode(r) != N) {
                    Relaid = true;
                    break;
                }
            }
            // Measuring comes before painting because the height goes into this row's rectangle
            // and moves the tops of the rows below, which the loop reads afresh.
            EnsureMeasured(N);
            if (RowNode(r) != N || RowCount() != Before) {
                Relaid = true;
                break;
            }
            // The rectangle starts at the scrolled left edge and reaches at least the right edge
            // of the viewport. Columns of 300 in a viewport of 400 give a row 400 wide, so erasing
            // and horizontal grid lines cover the empty part as well.
            PaintRow(P, N, QRect(-XOff, Top, std::max(TotalW, viewport()->width() + XOff), NodeHeight(N)), Columns);
        }
        if (!Relaid)
            break;
        // The next pass reads the scroll offset again, so the scroll bars must first reflect the
        // new rows.
        UpdateScrollBars();
    }
    // Vertical grid lines down to the bottom.
    if ((FPaintOptions & toShowVertGridLines) && (FPaintOptions & toFullVertGridLines)) {
        P.setPen(FColors.GridLineColor);
        int X = -XOff;
        for (TColumnIndex c : Columns)
            if (c != NoColumn) {
                X += FHeader.Columns()[c].Width();
                // The line takes the last pixel of the column: widths of 100 and 80 without
                // scrolling give lines at 99 and 179. PaintCell uses the same pixel but skips its
                // own line when this full-height mode is on.
                P.drawLine(X - 1, 0, X - 1, viewport()->height());
            }
    }
    // Drop mark while dragging.
    if ((FStates & tsDragging) && FDropTarget && FDropAccepted && (FPaintOptions & toShowDropmark)) {
        // NoColumn asks for the whole row, so the mark spans all columns whichever one the mouse
        // is over.
        const QRect R = GetDisplayRect(FDropTarget, NoColumn, false);
        P.setPen(QPen(FColors.DropMarkColor, 2));
        if (FDropMode == dmAbove)
            P.drawLine(R.left(), R.top(), R.right(), R.top());
        else if (FDropMode == dmBelow)
            P.drawLine(R.left(), R.bottom(), R.right(), R.bottom());
        else if (FDropMode == dmOnNode)
            P.drawRect(R.adjusted(1, 1, -1, -1));
    }
}

// Runs the row's handlers around the default painting. A handler that sets CustomDraw replaces
// cells, horizontal grid line and focus rectangle, but OnAfterItemPaint still follows.
void TVirtualStringTree::PaintRow(QPainter &P, PVirtualNode Node, const QRect &ItemRect,
                                  const std::vector<TColumnIndex> &Columns)
{
    QColor ItemColor = FColor;
    TItemEraseAction Erase = eaDefault;
    if (OnBeforeItemErase)
        OnBeforeItemErase(P, Node, ItemRect, ItemColor, Erase);
    // paintEvent has already filled the clip with FColor, so the default action fills again only
    // when the handler picked another colour. eaColor fills in any case.
    if (Erase == eaColor || (Erase == eaDefault && ItemColor != FColor))
        P.fillRect(ItemRect, ItemColor);
    bool CustomDraw = false;
    if (OnBeforeItemPaint)
        OnBeforeItemPaint(P, Node, ItemRect, CustomDraw);
    if (!CustomDraw) {
        const TColumnIndex Main = EffectiveMainColumn();
        int X = ItemRect.left();
        for (TColumnIndex c : Columns) {
            const int W = c == NoColumn ? ItemRect.width() : FHeader.Columns()[c].Width();
            const QRect Cell(X, ItemRect.top(), W, ItemRect.height());
            // X advances before the visibility test; otherwise a skipped column would shift the
            // ones after it to the left.
            X += W;
            if (Cell.right() < 0 || Cell.left() > viewport()->width())
                continue;
            // Saving the state keeps the cell's clip, and whatever pen or font a handler leaves
            // behind, from reaching the next cell or the row's grid line and focus rectangle.
            P.save();
            P.setClipRect(Cell);
            PaintCell(P, Node, c, Cell, c == Main);
            P.restore();
        }
        if (FPaintOptions & toShowHorzGridLines) {
            P.setPen(FColors.GridLineColor);
            P.drawLine(ItemRect.left(), ItemRect.bottom(), ItemRect.right(), ItemRect.bottom());
        }
        // Focus rectangle.
        if (Node == FFocusedNode && hasFocus() && !(FPaintOptions & toHideFocusRect)) {
            // The full-row rectangle uses the column total and not the item width, which may be
            // stretched to the viewport edge.
            QRect FR = (FSelectionOptions & toFullRowSelect) || FFocusedColumn == NoColumn
                           ? QRect(ItemRect.left(), ItemRect.top(),
                                   FHeader.Columns().Count() ? FHeader.Columns().TotalWidth() : ItemRect.width(),
                                   ItemRect.height())
                           : GetDisplayRect(Node, FFocusedColumn, false);
            QStyleOptionFocusRect O;
            O.initFrom(this);
            O.rect = FR.adjusted(0, 0, -1, -1);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &O, &P, this);
        }
    }
    if (OnAfterItemPaint)
        OnAfterItemPaint(P, Node, ItemRect);
}

// Paints one cell from back to front: column colour, selection, tree decorations, image, text,
// grid line. Fill and text follow Content, while the main column's decorations are placed from
// CellRect. The node must be initialised already.
void TVirtualStringTree::PaintCell(QPainter &P, PVirtualNode Node, TColumnIndex Column, const QRect &CellRect,
                                   bool Main)
{
    QRect Content = CellRect;
    if (OnBeforeCellPaint)
        OnBeforeCellPaint(P, Node, Column, cpmPaint, CellRect, Content);
    const TVirtualTreeColumn *Col = FHeader.Columns().IsValidColumn(Column) ? &FHeader.Columns()[Column] : nullptr;
    if (Col && Col->Color.isValid() && !(Col->Options() & coParentColor))
        P.fillRect(Content, Col->Color);

    // Selection: the whole cell with full-row select (painted first, the decorations go on it),
    // else the text area of the main column.
    const bool Sel = Node->Has(vsSelected) && !(FPaintOptions & toAlwaysHideSelection) &&
                     !(FSelectionOptions & toDisableDrawSelection) &&
                     (hasFocus() || !(FPaintOptions & toHideSelection));
    // Without full-row select just the main column, or the single cell of a tree without columns,
    // shows the selection.
    const bool SelCell = Sel && ((FSelectionOptions & toFullRowSelect) || Main || !Col);
    const QColor SelColor = hasFocus() ? (FColors.FocusedSelectionColor.isValid() ? FColors.FocusedSelectionColor
                                                                                  : palette().color(QPalette::Highlight))
                                       : FColors.UnfocusedSelectionColor;
    if (SelCell && (FSelectionOptions & toFullRowSelect))
        P.fillRect(Content, SelColor);

    int TextLeft = Content.left() + (Col ? Col->Margin : FMargin);
    const int CY = CellRect.top() + CellRect.height() / 2;
    if (Main) {
        int BL = 0, ChL = -1, IL = -1;
        TextLeft = MainColumnContentLeft(Node, CellRect.left(), &BL, &ChL, &IL);
        const int Level = GetNodeLevel(Node);
        const bool RootLevelShown = FPaintOptions & toShowRoot;
        if ((FPaintOptions & toShowTreeLines) && (Level > 0 || RootLevelShown)) {
            QPen Pen(FColors.TreeLineColor, 1, Qt::DotLine);
            P.setPen(Pen);
            const int LX = BL + ButtonSize / 2;
            const bool HasNext = GetNextSibling(Node) != nullptr;
            const bool HasPrev = GetPreviousSibling(Node) != nullptr || NodeParent(Node);
            // The vertical part joins the neighbours. The last child gets a line from the top to
            // the middle, a node with both neighbours a full one, and a first child still connects
            // up to its parent.
            P.drawLine(LX, HasPrev ? CellRect.top() : CY, LX, HasNext ? CellRect.bottom() : CY);
            P.drawLine(LX, CY, LX + FIndent / 2, CY);
            // Lines of the parents that have siblings below.
            int PX = LX - FIndent;
            for (PVirtualNode A = NodeParent(Node); A && (GetNodeLevel(A) > 0 || RootLevelShown); A = NodeParent(A)) {
                // An ancestor's line crosses this row only if a later sibling of that ancestor has
                // to be reached. PX steps left either way: with LX at 48 and an indent of 18, the
                // ancestors sit at 30 and 12.
                if (GetNextSibling(A))
                    P.drawLine(PX, CellRect.top(), PX, CellRect.bottom());
                PX -= FIndent;
            }
        }
        if (HasChildren(Node) && (FPaintOptions & toShowButtons) && (Level > 0 || RootLevelShown)) {
            const QRect B(BL, CY - ButtonSize / 2, ButtonSize, ButtonSize);
            P.setPen(FColors.TreeLineColor);
            // The filled box covers the tree lines drawn just before, so the button must come
            // after them.
            P.setBrush(FColor);
            P.drawRect(B.adjusted(0, 0, -1, -1));
            P.setPen(palette().color(QPalette::Text));
            P.drawLine(B.left() + 2, B.center().y(), B.right() - 2, B.center().y());
            // The horizontal stroke alone is a minus; a collapsed node gets the vertical one too,
            // making a plus.
            if (!Expanded(Node))
                P.drawLine(B.center().x(), B.top() + 2, B.center().x(), B.bottom() - 2);
            P.setBrush(Qt::NoBrush);
        }
        if (ChL >= 0) {
            QStyleOptionButton O;
            O.initFrom(this);
            O.rect = QRect(ChL, CY - CheckSize / 2, CheckSize, CheckSize);
            const auto S = TCheckState(Node->CheckState);
            // This assignment drops the state flags taken over by initFrom, so the box shows the
            // node's state and not the widget's.
            O.state = QStyle::State_Enabled;
            if (Node->Has(vsDisabled))
                O.state &= ~QStyle::State_Enabled;
            O.state |= IsChecked(S) ? QStyle::State_On : IsMixed(S) ? QStyle::State_NoChange : QStyle::State_Off;
            if (S == csCheckedPressed || S == csUncheckedPressed || S == csMixedPressed)
                O.state |= QStyle::State_Sunken;
            style()->drawPrimitive(Node->CheckType == ctRadioButton ? QStyle::PE_IndicatorRadioButton
                                                                    : QStyle::PE_IndicatorCheckBox,
                                   &O, &P, this);
        }
        if (IL >= 0) {
            int Index = -1;
            const std::vector<QIcon> *List = nullptr;
            // The earlier layout call returned just the position, so the handler is asked again
            // for the index and list.
            if (NodeHasImage(Node, Column, Index, List))
                (*List)[size_t(Index)].paint(&P, QRect(IL, CY - ImageSize / 2, ImageSize, ImageSize));
        }
    } else if (Col) {
        int Index = -1;
        const std::vector<QIcon> *List = nullptr;
        if (NodeHasImage(Node, Column, Index, List)) {
            (*List)[size_t(Index)].paint(&P, QRect(TextLeft, CY - ImageSize / 2, ImageSize, ImageSize));
            TextLeft += ImageSize + Col->Spacing;
        }
    }

    QString T;
    if (OnGetText)
        OnGetText(Node, Column, ttNormal, T);
    // QRect::right() is the last pixel inside, hence the + 1: a content of 0 to 99 with text from
    // 40 is 60 wide. In a narrow cell the width can turn negative, which is why eliding below
    // clamps it to 0.
    QRect TextRect(TextLeft, Content.top(), Content.right() - TextLeft + 1, Content.height());
    if (SelCell) {
        if (!(FSelectionOptions & toFullRowSelect))
            P.fillRect(TextRect, SelColor);
        P.setPen(hasFocus() ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::Text));
    } else {
        P.setPen(Node->Has(vsDisabled) ? palette().color(QPalette::Disabled, QPalette::Text)
                                       : palette().color(QPalette::Text));
    }
    // Font and pen are set before OnPaintText so that the handler can override them. Eliding then
    // measures with the painter's metrics and so follows the handler's font.
    P.setFont(font());
    if (OnPaintText)
        OnPaintText(P, Node, Column, ttNormal);
    const QRect Inner = TextRect.adjusted(FTextMargin, 0, -FTextMargin, 0);
    const Qt::Alignment A = (Col ? Col->Alignment : Qt::AlignLeft) & Qt::AlignHorizontal_Mask;
    // Multiline text wraps and is neither elided nor followed by static text.
    if (Node->Has(vsMultiline)) {
        P.drawText(Inner, int(A | Qt::AlignVCenter | Qt::TextWordWrap), T);
    } else {
        const QString Shown = P.fontMetrics().elidedText(T, Qt::ElideRight, std::max(Inner.width(), 0));
        P.drawText(Inner, int(A | Qt::AlignVCenter | Qt::TextSingleLine), Shown);
        if ((FStringOptions & toShowStaticText) && OnGetText) {
            QString St;
            OnGetText(Node, Column, ttStatic, St);
            if (!St.isEmpty()) {
                // The width of the main text is taken before the second OnPaintText call, which
                // may change the font for the static part. A text 50 wide with a margin of 4 puts
                // the static text 54 pixels into the inner area.
                const int Used = P.fontMetrics().horizontalAdvance(Shown) + FTextMargin;
                const QRect SR = Inner.adjusted(Used, 0, 0, 0);
                P.setPen(palette().color(QPalette::Disabled, QPalette::Text));
                if (OnPaintText)
                    OnPaintText(P, Node, Column, ttStatic);
                P.drawText(SR, int(Qt::AlignLeft | Qt::AlignVCenter),
                           P.fontMetrics().elidedText(St, Qt::ElideRight, std::max(SR.width(), 0)));
            }
        }
    }
    if (OnAfterCellPaint)
        OnAfterCellPaint(P, Node, Column, CellRect);
    if ((FPaintOptions & toShowVertGridLines) && !(FPaintOptions & toFullVertGridLines)) {
        // The pen is set anew because the text and the handlers before it have left their own.
        P.setPen(FColors.GridLineColor);
        P.drawLine(CellRect.right(), CellRect.top(), CellRect.right(), CellRect.bottom());
    }
}
