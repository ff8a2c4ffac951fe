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

namespace {
constexpr int ButtonSize = 9;
constexpr int CheckSize = 13;
constexpr int ImageSize = 16;
} // namespace

// ---- header widget

class TVTHeaderWidget : public QWidget
{
public:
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
    int Offset() const { return FTree->horizontalScrollBar()->value(); }
    TColumnIndex ResizeColumnAt(int X) const;
    TVTHeaderHitInfo HitAt(const QMouseEvent *E) const;
    TVirtualStringTree *FTree;
    TColumnIndex FHover = NoColumn;
    TColumnIndex FDown = NoColumn;
    TColumnIndex FResizing = NoColumn;
    int FResizeStart = 0, FResizeWidth = 0;
    bool FDragging = false;
    QPoint FPressPos;
    int FDropPosition = -1;
};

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
    I.Column = FTree->Header().Columns().ColumnAt(I.X + Offset());
    I.HitPosition = I.Column == NoColumn ? hhiNoWhere : hhiOnColumn;
    return I;
}

void TVTHeaderWidget::paintEvent(QPaintEvent *)
{
    QPainter P(this);
    TVTHeader &H = FTree->Header();
    P.setFont(H.Font());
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
            QRect T = Info.TextRectangle;
            if ((H.Options() & hoShowImages) && H.Images() && Col.ImageIndex >= 0 &&
                Col.ImageIndex < int(H.Images()->size()) && !(Mine & hpeHeaderGlyph)) {
                const QRect IR(T.left(), R.top() + (R.height() - ImageSize) / 2, ImageSize, ImageSize);
                (*H.Images())[size_t(Col.ImageIndex)].paint(&P, IR);
                T.setLeft(IR.right() + 1 + Col.Spacing);
            }
            if (Info.ShowSortGlyph && !(Mine & hpeSortGlyph)) {
                // A small filled triangle at the right: up for ascending, down for descending.
                const int S = 4, CX = T.right() - S - 1, CY = R.center().y();
                QPolygon Tri;
                if (H.SortDirection() == sdAscending)
                    Tri << QPoint(CX - S, CY + S / 2) << QPoint(CX + S, CY + S / 2) << QPoint(CX, CY - S / 2 - 1);
                else
                    Tri << QPoint(CX - S, CY - S / 2) << QPoint(CX + S, CY - S / 2) << QPoint(CX, CY + S / 2 + 1);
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
    if (X < width())
        Draw(NoColumn, QRect(X, 0, width() - X, height()));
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
        H.Columns()[FResizing].SetWidth(FResizeWidth + X - FResizeStart);
        if (FTree->OnColumnResize)
            FTree->OnColumnResize(FResizing);
        return;
    }
    setCursor(ResizeColumnAt(X) != NoColumn ? Qt::SplitHCursor : Qt::ArrowCursor);
    if (FDown != NoColumn && (E->buttons() & Qt::LeftButton) && (H.Options() & hoDrag) &&
        (H.Columns()[FDown].Options() & coDraggable) &&
        (FDragging || (E->position().toPoint() - FPressPos).manhattanLength() >= QApplication::startDragDistance())) {
        FDragging = true;
        const TColumnIndex Over = H.Columns().ColumnAt(X + Offset());
        if (Over != NoColumn) {
            int L = 0, R = 0;
            H.Columns().GetColumnBounds(Over, L, R);
            const int Pos = H.Columns()[Over].Position();
            FDropPosition = X + Offset() < (L + R) / 2 ? Pos : Pos + 1;
        }
        update();
        return;
    }
    const TColumnIndex Hover = H.Columns().ColumnAt(X + Offset());
    if (Hover != FHover) {
        FHover = Hover;
        if (H.Options() & hoHotTrack)
            update();
    }
}

void TVTHeaderWidget::mouseReleaseEvent(QMouseEvent *E)
{
    TVTHeader &H = FTree->Header();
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
    if (Down != NoColumn && I.Column == Down && (H.Columns()[Down].Options() & coAllowClick) && FTree->OnHeaderClick)
        FTree->OnHeaderClick(I);
    else if (I.Column == NoColumn && E->button() != Qt::LeftButton && FTree->OnHeaderClick)
        FTree->OnHeaderClick(I);
}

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
    FHeaderWidget = new TVTHeaderWidget(this);
    FHeader.SetFont(font());
    FColor = palette().color(QPalette::Base);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(DefaultNodeHeight());
    horizontalScrollBar()->setSingleStep(20);
    SetAutoTristateTracking(true);
    UpdateHeaderGeometry();
}

TVirtualStringTree::~TVirtualStringTree()
{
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
    const bool WasMulti = FSelectionOptions & toMultiSelect;
    FSelectionOptions = Value;
    if (WasMulti && !(Value & toMultiSelect) && SelectedCount() > 1) {
        PVirtualNode Keep = FFocusedNode;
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
    if (IsEditing())
        UpdateEditorBounds();
}

void TVirtualStringTree::NodeChanged(PVirtualNode Node)
{
    if (!InUpdate())
        InvalidateNode(Node);
}

void TVirtualStringTree::NodeFreeing(PVirtualNode Node)
{
    // Nil: the whole tree goes.
    auto Gone = [&](PVirtualNode N) { return N && (!Node || N == Node || HasAsParent(N, Node)); };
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
    if (Gone(FChangeNode))
        FChangeNode = nullptr;
}

void TVirtualStringTree::SelectionChanged(PVirtualNode Node)
{
    if (!InUpdate())
        InvalidateNode(Node);
    DoChange(Node);
}

void TVirtualStringTree::DoChange(PVirtualNode Node)
{
    if (FChangeMute) {
        FChangePending = true;
        FChangeNode = Node;
        return;
    }
    FChangePending = false;
    if (OnChange)
        OnChange(Node);
}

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
    const int Others = FHeader.Columns().TotalWidth() - C.Width();
    C.SetWidth(std::max(viewport()->width() - Others, C.MinWidth));
}

void TVirtualStringTree::UpdateScrollBars()
{
    const int VH = viewport()->height();
    QScrollBar *V = verticalScrollBar();
    V->setPageStep(VH);
    V->setSingleStep(DefaultNodeHeight());
    V->setRange(0, std::max(0, ContentHeight() - VH));
    QScrollBar *H = horizontalScrollBar();
    const int TW = FHeader.Columns().Count() ? FHeader.Columns().TotalWidth() : 0;
    H->setPageStep(viewport()->width());
    H->setRange(0, std::max(0, TW - viewport()->width()));
}

void TVirtualStringTree::resizeEvent(QResizeEvent *E)
{
    QAbstractScrollArea::resizeEvent(E);
    ApplyAutoSize();
    UpdateHeaderGeometry();
    UpdateScrollBars();
}

void TVirtualStringTree::scrollContentsBy(int DX, int DY)
{
    viewport()->update();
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
    UpdateScrollBars();
    verticalScrollBar()->setValue(Value);
}

PVirtualNode TVirtualStringTree::TopNode()
{
    const int R = RowAt(OffsetY());
    return R < 0 ? nullptr : RowNode(quint32(R));
}

void TVirtualStringTree::SetTopNode(PVirtualNode Node)
{
    const int R = RowIndexOf(Node);
    if (R >= 0)
        SetOffsetY(RowTop(quint32(R)));
}

// ---- geometry of a cell

TColumnIndex TVirtualStringTree::EffectiveMainColumn() const
{
    return FHeader.Columns().Count() ? FHeader.MainColumn() : NoColumn;
}

std::vector<TColumnIndex> TVirtualStringTree::PaintColumns() const
{
    if (!FHeader.Columns().Count())
        return {NoColumn};
    return FHeader.Columns().GetVisibleColumns();
}

int TVirtualStringTree::MainColumnContentLeft(PVirtualNode Node, int CellLeft, int *ButtonLeft, int *CheckLeft,
                                              int *ImageLeft)
{
    const int Level = GetNodeLevel(Node) + ((FPaintOptions & toShowRoot) ? 1 : 0);
    int X = CellLeft + FMargin + Level * FIndent;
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
        Rt = FHeader.Columns().TotalWidth() - horizontalScrollBar()->value();
        L = -horizontalScrollBar()->value();
    }
    QRect Cell(L, Top, Rt - L, H);
    if (!TextOnly)
        return Cell;
    if (Column == EffectiveMainColumn() || !FHeader.Columns().Count())
        Cell.setLeft(MainColumnContentLeft(Node, L, nullptr, nullptr, nullptr));
    else
        Cell.setLeft(Cell.left() + FHeader.Columns()[Column].Margin);
    return Cell;
}

void TVirtualStringTree::GetHitTestInfoAt(int X, int Y, bool Relative, THitInfo &HitInfo)
{
    HitInfo = THitInfo();
    if (!Relative) {
        X -= horizontalScrollBar()->value();
        Y -= OffsetY();
    }
    if (Y < 0) {
        HitInfo.HitPositions = hiAbove;
        return;
    }
    const int Row = RowAt(Y + OffsetY());
    const int CX = X + horizontalScrollBar()->value();
    HitInfo.HitColumn = FHeader.Columns().Count() ? FHeader.Columns().ColumnAt(CX) : NoColumn;
    if (Row < 0) {
        HitInfo.HitPositions = hiNowhere | hiBelow;
        return;
    }
    PVirtualNode N = RowNode(quint32(Row));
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
        const int TW = fontMetrics().horizontalAdvance(T) + 2 * FTextMargin;
        HitInfo.HitPositions |= CX < TextLeft + TW ? hiOnItemLabel : hiOnItemRight;
        return;
    }
    HitInfo.HitPositions |= hiOnItemLabel;
}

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
    Node->States |= vsHeightMeasured;
    if (OnMeasureItem) {
        int H = NodeHeight(Node);
        OnMeasureItem(Node, H);
        SetNodeHeight(Node, H);
    }
}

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
                if (RowCount() != Before || RowNode(r) != N) {
                    Relaid = true;
                    break;
                }
            }
            EnsureMeasured(N);
            if (RowNode(r) != N || RowCount() != Before) {
                Relaid = true;
                break;
            }
            PaintRow(P, N, QRect(-XOff, Top, std::max(TotalW, viewport()->width() + XOff), NodeHeight(N)), Columns);
        }
        if (!Relaid)
            break;
        UpdateScrollBars();
    }
    // Vertical grid lines down to the bottom.
    if ((FPaintOptions & toShowVertGridLines) && (FPaintOptions & toFullVertGridLines)) {
        P.setPen(FColors.GridLineColor);
        int X = -XOff;
        for (TColumnIndex c : Columns)
            if (c != NoColumn) {
                X += FHeader.Columns()[c].Width();
                P.drawLine(X - 1, 0, X - 1, viewport()->height());
            }
    }
    // Drop mark while dragging.
    if ((FStates & tsDragging) && FDropTarget && FDropAccepted && (FPaintOptions & toShowDropmark)) {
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

void TVirtualStringTree::PaintRow(QPainter &P, PVirtualNode Node, const QRect &ItemRect,
                                  const std::vector<TColumnIndex> &Columns)
{
    QColor ItemColor = FColor;
    TItemEraseAction Erase = eaDefault;
    if (OnBeforeItemErase)
        OnBeforeItemErase(P, Node, ItemRect, ItemColor, Erase);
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
            X += W;
            if (Cell.right() < 0 || Cell.left() > viewport()->width())
                continue;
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
            P.drawLine(LX, HasPrev ? CellRect.top() : CY, LX, HasNext ? CellRect.bottom() : CY);
            P.drawLine(LX, CY, LX + FIndent / 2, CY);
            // Lines of the parents that have siblings below.
            int PX = LX - FIndent;
            for (PVirtualNode A = NodeParent(Node); A && (GetNodeLevel(A) > 0 || RootLevelShown); A = NodeParent(A)) {
                if (GetNextSibling(A))
                    P.drawLine(PX, CellRect.top(), PX, CellRect.bottom());
                PX -= FIndent;
            }
        }
        if (HasChildren(Node) && (FPaintOptions & toShowButtons) && (Level > 0 || RootLevelShown)) {
            const QRect B(BL, CY - ButtonSize / 2, ButtonSize, ButtonSize);
            P.setPen(FColors.TreeLineColor);
            P.setBrush(FColor);
            P.drawRect(B.adjusted(0, 0, -1, -1));
            P.setPen(palette().color(QPalette::Text));
            P.drawLine(B.left() + 2, B.center().y(), B.right() - 2, B.center().y());
            if (!Expanded(Node))
                P.drawLine(B.center().x(), B.top() + 2, B.center().x(), B.bottom() - 2);
            P.setBrush(Qt::NoBrush);
        }
        if (ChL >= 0) {
            QStyleOptionButton O;
            O.initFrom(this);
            O.rect = QRect(ChL, CY - CheckSize / 2, CheckSize, CheckSize);
            const auto S = TCheckState(Node->CheckState);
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
    QRect TextRect(TextLeft, Content.top(), Content.right() - TextLeft + 1, Content.height());
    if (SelCell) {
        if (!(FSelectionOptions & toFullRowSelect))
            P.fillRect(TextRect, SelColor);
        P.setPen(hasFocus() ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::Text));
    } else {
        P.setPen(Node->Has(vsDisabled) ? palette().color(QPalette::Disabled, QPalette::Text)
                                       : palette().color(QPalette::Text));
    }
    P.setFont(font());
    if (OnPaintText)
        OnPaintText(P, Node, Column, ttNormal);
    const QRect Inner = TextRect.adjusted(FTextMargin, 0, -FTextMargin, 0);
    const Qt::Alignment A = (Col ? Col->Alignment : Qt::AlignLeft) & Qt::AlignHorizontal_Mask;
    if (Node->Has(vsMultiline)) {
        P.drawText(Inner, int(A | Qt::AlignVCenter | Qt::TextWordWrap), T);
    } else {
        const QString Shown = P.fontMetrics().elidedText(T, Qt::ElideRight, std::max(Inner.width(), 0));
        P.drawText(Inner, int(A | Qt::AlignVCenter | Qt::TextSingleLine), Shown);
        if ((FStringOptions & toShowStaticText) && OnGetText) {
            QString St;
            OnGetText(Node, Column, ttStatic, St);
            if (!St.isEmpty()) {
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
        P.setPen(FColors.GridLineColor);
        P.drawLine(CellRect.right(), CellRect.top(), CellRect.right(), CellRect.bottom());
    }
}

// ---- focus and selection

void TVirtualStringTree::SetFocusedNode(PVirtualNode Node)
{
    if (Node == FFocusedNode)
        return;
    bool Allowed = true;
    if (OnFocusChanging)
        OnFocusChanging(FFocusedNode, Node, FFocusedColumn, FFocusedColumn, Allowed);
    if (!Allowed)
        return;
    PVirtualNode Old = FFocusedNode;
    FFocusedNode = Node;
    InvalidateNode(Old);
    InvalidateNode(Node);
    if (OnFocusChanged)
        OnFocusChanged(Node, FFocusedColumn);
}

void TVirtualStringTree::SetFocusedColumn(TColumnIndex Value)
{
    if (Value == FFocusedColumn)
        return;
    if (Value != NoColumn && !FHeader.Columns().IsValidColumn(Value))
        return;
    bool Allowed = true;
    if (OnFocusChanging)
        OnFocusChanging(FFocusedNode, FFocusedNode, FFocusedColumn, Value, Allowed);
    if (!Allowed)
        return;
    FFocusedColumn = Value;
    InvalidateNode(FFocusedNode);
    if (OnFocusChanged)
        OnFocusChanged(FFocusedNode, Value);
}

void TVirtualStringTree::ClearSelectionAndNotify()
{
    TBaseVirtualTree::ClearSelection();
    viewport()->update();
}

void TVirtualStringTree::SelectAll(bool VisibleOnly)
{
    if (!(FSelectionOptions & toMultiSelect))
        return;
    ++FChangeMute;
    if (VisibleOnly)
        for (quint32 r = 0; r < RowCount(); ++r)
            SetSelected(RowNode(r), true);
    else
        for (PVirtualNode N = GetFirst(); N; N = GetNext(N))
            SetSelected(N, true);
    --FChangeMute;
    viewport()->update();
    if (FChangePending)
        DoChange(nullptr);
}

void TVirtualStringTree::SelectRange(PVirtualNode From, PVirtualNode To, bool Add)
{
    int A = RowIndexOf(From), B = RowIndexOf(To);
    if (A < 0)
        A = B;
    if (B < 0)
        return;
    if (A > B)
        std::swap(A, B);
    ++FChangeMute;
    if (!Add)
        TBaseVirtualTree::ClearSelection();
    for (int r = A; r <= B; ++r)
        SetSelected(RowNode(quint32(r)), true);
    --FChangeMute;
    viewport()->update();
    if (FChangePending)
        DoChange(To);
}

void TVirtualStringTree::FocusAndSelect(PVirtualNode Node, Qt::KeyboardModifiers Mods, bool FromMouse)
{
    if (!Node)
        return;
    const bool Multi = FSelectionOptions & toMultiSelect;
    PVirtualNode OldFocus = FFocusedNode;
    SetFocusedNode(Node);
    if (FFocusedNode != Node)
        return; // refused
    if (Multi && (Mods & Qt::ShiftModifier)) {
        SelectRange(FRangeAnchor ? FRangeAnchor : (OldFocus ? OldFocus : Node), Node, Mods & Qt::ControlModifier);
        if (!FRangeAnchor)
            FRangeAnchor = OldFocus ? OldFocus : Node;
    } else if (Multi && (Mods & Qt::ControlModifier)) {
        if (FromMouse)
            SetSelected(Node, !Selected(Node));
        FRangeAnchor = Node;
    } else {
        FRangeAnchor = Node;
        if (Selected(Node) && SelectedCount() == 1)
            return;
        ++FChangeMute;
        TBaseVirtualTree::ClearSelection();
        SetSelected(Node, true);
        --FChangeMute;
        viewport()->update();
        DoChange(Node);
    }
    ScrollIntoView(Node, false);
}

bool TVirtualStringTree::ScrollIntoView(PVirtualNode Node, bool Center, bool Horizontally)
{
    if (!Node)
        return false;
    // Parents are expanded and shown so that the node gets a row.
    BeginUpdate();
    for (PVirtualNode P = NodeParent(Node); P; P = NodeParent(P))
        SetExpanded(P, true);
    EndUpdate();
    const int R = RowIndexOf(Node);
    if (R < 0)
        return false;
    UpdateScrollBars();
    const int Top = RowTop(quint32(R));
    const int H = NodeHeight(Node);
    const int VH = viewport()->height();
    int Y = OffsetY();
    if (Center || (FSelectionOptions & toCenterScrollIntoView))
        Y = Top - (VH - H) / 2;
    else if (Top < Y)
        Y = Top;
    else if (Top + H > Y + VH)
        Y = Top + H - VH;
    verticalScrollBar()->setValue(Y);
    if (Horizontally && FFocusedColumn != NoColumn) {
        int L = 0, Rt = 0;
        FHeader.Columns().GetColumnBounds(FFocusedColumn, L, Rt);
        QScrollBar *HB = horizontalScrollBar();
        if (L < HB->value())
            HB->setValue(L);
        else if (Rt > HB->value() + viewport()->width())
            HB->setValue(Rt - viewport()->width());
    }
    return true;
}

void TVirtualStringTree::ToggleCheck(PVirtualNode Node)
{
    if (!Node || !(FMiscOptions & toCheckSupport) || Node->CheckType == ctNone || Node->Has(vsDisabled))
        return;
    const auto S = TCheckState(Node->CheckState);
    TCheckState New = csCheckedNormal;
    switch (Node->CheckType) {
    case ctRadioButton: New = csCheckedNormal; break;
    case ctButton: New = csUncheckedNormal; break;
    default: New = IsChecked(S) ? csUncheckedNormal : csCheckedNormal; break;
    }
    SetCheckState(Node, New);
}

// ---- keys

void TVirtualStringTree::keyPressEvent(QKeyEvent *E)
{
    int Key = E->key();
    const Qt::KeyboardModifiers Mods = E->modifiers();
    if (OnKeyDown) {
        OnKeyDown(Key, Mods);
        if (!Key) {
            E->accept();
            return;
        }
    }
    const bool Multi = FSelectionOptions & toMultiSelect;
    PVirtualNode F = FFocusedNode;
    auto Move = [&](PVirtualNode To) {
        if (!To)
            return;
        if (Mods & Qt::ControlModifier && !(Mods & Qt::ShiftModifier) && Multi) {
            SetFocusedNode(To);
            ScrollIntoView(To, false);
        } else {
            FocusAndSelect(To, Mods, false);
        }
    };
    const int Page = std::max(1, viewport()->height() / std::max(DefaultNodeHeight(), 1) - 1);
    switch (Key) {
    case Qt::Key_Down: Move(F ? GetNextVisible(F) : GetFirstVisible()); break;
    case Qt::Key_Up: Move(F ? GetPreviousVisible(F) : GetFirstVisible()); break;
    case Qt::Key_Home: Move(GetFirstVisible()); break;
    case Qt::Key_End: Move(GetLastVisible()); break;
    case Qt::Key_PageDown:
    case Qt::Key_PageUp: {
        int R = F ? RowIndexOf(F) : 0;
        R = Key == Qt::Key_PageDown ? std::min<int>(R + Page, int(RowCount()) - 1) : std::max(R - Page, 0);
        if (R >= 0)
            Move(RowNode(quint32(R)));
        break;
    }
    case Qt::Key_Left:
        if ((FSelectionOptions & toExtendedFocus) && FHeader.Columns().Count()) {
            const TColumnIndex C = FHeader.Columns().GetPreviousVisibleColumn(FFocusedColumn);
            if (C != NoColumn)
                SetFocusedColumn(C);
        } else if (F && Expanded(F)) {
            SetExpanded(F, false);
        } else if (F && NodeParent(F)) {
            Move(NodeParent(F));
        } else {
            horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        }
        break;
    case Qt::Key_Right:
        if ((FSelectionOptions & toExtendedFocus) && FHeader.Columns().Count()) {
            const TColumnIndex C = FFocusedColumn == NoColumn ? FHeader.Columns().GetFirstVisibleColumn()
                                                             : FHeader.Columns().GetNextVisibleColumn(FFocusedColumn);
            if (C != NoColumn)
                SetFocusedColumn(C);
        } else if (F && HasChildren(F) && !Expanded(F)) {
            SetExpanded(F, true);
        } else if (F && Expanded(F)) {
            Move(GetFirstChild(F));
        } else {
            horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        }
        break;
    case Qt::Key_Plus: SetExpanded(F, true); break;
    case Qt::Key_Minus: SetExpanded(F, false); break;
    case Qt::Key_Asterisk:
        if (F)
            FullExpand(F);
        break;
    case Qt::Key_Space:
        if (F && (Mods & Qt::ControlModifier) && Multi)
            SetSelected(F, !Selected(F));
        else if (F && (FMiscOptions & toCheckSupport) && F->CheckType != ctNone)
            ToggleCheck(F);
        else if (FIncrementalSearch != isNone && !FSearchBuffer.isEmpty())
            DoIncrementalSearch(E->text());
        break;
    case Qt::Key_F2:
        if (F)
            EditNode(F, FFocusedColumn == NoColumn ? EffectiveMainColumn() : FFocusedColumn);
        break;
    case Qt::Key_A:
        if ((Mods & Qt::ControlModifier) && Multi) {
            SelectAll(true);
            break;
        }
        [[fallthrough]];
    default: {
        const QString T = E->text();
        if (!T.isEmpty() && T.at(0).isPrint() && !(Mods & (Qt::ControlModifier | Qt::AltModifier))) {
            QChar C = T.at(0);
            if (OnKeyPress) {
                OnKeyPress(C);
                if (C.isNull())
                    break;
            }
            if (FIncrementalSearch != isNone) {
                DoIncrementalSearch(QString(C));
                break;
            }
        }
        QAbstractScrollArea::keyPressEvent(E);
        return;
    }
    }
    E->accept();
}

void TVirtualStringTree::keyReleaseEvent(QKeyEvent *E)
{
    int Key = E->key();
    if (OnKeyUp) {
        OnKeyUp(Key, E->modifiers());
        if (!Key) {
            E->accept();
            return;
        }
    }
    QAbstractScrollArea::keyReleaseEvent(E);
}

// ---- incremental search

void TVirtualStringTree::CancelIncrementalSearch()
{
    FSearchBuffer.clear();
    SetStates(0, tsIncrementalSearching);
}

PVirtualNode TVirtualStringTree::SearchNext(PVirtualNode Start, bool IncludeStart)
{
    // Candidates by mode, in the search direction, wrapping once.
    const bool Fwd = FSearchDirection == sdForward;
    auto Step = [&](PVirtualNode N) -> PVirtualNode {
        if (FIncrementalSearch == isVisibleOnly)
            return Fwd ? GetNextVisible(N) : GetPreviousVisible(N);
        if (FIncrementalSearch == isInitializedOnly)
            return Fwd ? GetNextNoInit(N) : GetPreviousNoInit(N);
        return Fwd ? GetNext(N) : GetPrevious(N);
    };
    auto First = [&]() -> PVirtualNode {
        if (FIncrementalSearch == isVisibleOnly)
            return Fwd ? GetFirstVisible() : GetLastVisible();
        if (FIncrementalSearch == isInitializedOnly)
            return Fwd ? GetFirstNoInit() : GetLastNoInit();
        return Fwd ? GetFirst() : GetLast();
    };
    auto Matches = [&](PVirtualNode N) {
        if (FIncrementalSearch == isInitializedOnly && !N->Has(vsInitialized))
            return false;
        if (FIncrementalSearch == isVisibleOnly && !IsFullyVisible(N))
            return false;
        int Result = 0;
        if (OnIncrementalSearch) {
            OnIncrementalSearch(N, FSearchBuffer, Result);
        } else {
            const TColumnIndex C = FFocusedColumn != NoColumn ? FFocusedColumn : EffectiveMainColumn();
            Result = Text(N, C).startsWith(FSearchBuffer, Qt::CaseInsensitive) ? 0 : 1;
        }
        return Result == 0;
    };
    PVirtualNode S = Start ? Start : First();
    if (!S)
        return nullptr;
    if (Start && IncludeStart && Matches(S))
        return S;
    if (!Start && Matches(S))
        return S;
    for (PVirtualNode N = Step(S);; N = Step(N)) {
        if (!N)
            N = First();
        if (!N || N == S)
            return nullptr;
        if (Matches(N))
            return N;
    }
}

bool TVirtualStringTree::DoIncrementalSearch(const QString &Text)
{
    if (FSearchTimer.isValid() && FSearchTimer.elapsed() > FSearchTimeout)
        FSearchBuffer.clear();
    FSearchTimer.start();
    const bool Continuing = !FSearchBuffer.isEmpty();
    FSearchBuffer += Text;
    SetStates(tsIncrementalSearching, 0);
    PVirtualNode Start = nullptr;
    bool IncludeStart = true;
    if (Continuing) {
        Start = FLastSearchHit ? FLastSearchHit : FFocusedNode;
    } else {
        switch (FSearchStart) {
        case ssAlwaysStartOver: Start = nullptr; break;
        case ssLastHit: Start = FLastSearchHit ? FLastSearchHit : FFocusedNode; break;
        case ssFocusedNode: Start = FFocusedNode; break;
        }
    }
    PVirtualNode Found = SearchNext(Start, IncludeStart);
    if (!Found) {
        // The key that found nothing is dropped: what was typed before still holds.
        FSearchBuffer.chop(Text.size());
        QApplication::beep();
        return false;
    }
    FLastSearchHit = Found;
    FocusAndSelect(Found, {}, false);
    ScrollIntoView(Found, false);
    return true;
}

// ---- mouse

void TVirtualStringTree::mousePressEvent(QMouseEvent *E)
{
    setFocus(Qt::MouseFocusReason);
    const QPoint Pos = E->position().toPoint();
    if (OnMouseDown)
        OnMouseDown(E->button(), E->modifiers(), Pos.x(), Pos.y());
    if (IsEditing())
        EndEditNode();
    THitInfo H;
    GetHitTestInfoAt(Pos.x(), Pos.y(), true, H);
    FPressed = false;
    if (!H.HitNode) {
        if (E->button() == Qt::LeftButton && !(FSelectionOptions & toAlwaysSelectNode) &&
            !(E->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) && SelectedCount()) {
            ++FChangeMute;
            TBaseVirtualTree::ClearSelection();
            --FChangeMute;
            viewport()->update();
            DoChange(nullptr);
        }
        return;
    }
    if (E->button() == Qt::LeftButton && (H.HitPositions & hiOnItemButton)) {
        ToggleNode(H.HitNode);
        return;
    }
    if (E->button() == Qt::LeftButton && (H.HitPositions & hiOnItemCheckbox)) {
        ToggleCheck(H.HitNode);
        return;
    }
    if (E->button() == Qt::RightButton && !(FSelectionOptions & toRightClickSelect))
        return;
    if (E->button() == Qt::MiddleButton && !(FSelectionOptions & toMiddleClickSelect))
        return;
    if (H.HitColumn != NoColumn && H.HitColumn != FFocusedColumn &&
        (FHeader.Columns()[H.HitColumn].Options() & coAllowFocus))
        SetFocusedColumn(H.HitColumn);
    // A press on a selected node of a multiple selection keeps it: it may start a drag.
    const bool KeepSelection = Selected(H.HitNode) && SelectedCount() > 1 &&
                               !(E->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
    if (KeepSelection)
        SetFocusedNode(H.HitNode);
    else
        FocusAndSelect(H.HitNode, E->modifiers(), true);
    if (E->button() == Qt::LeftButton) {
        FPressed = true;
        FPressedNode = H.HitNode;
        FPressPos = Pos;
    }
}

void TVirtualStringTree::mouseMoveEvent(QMouseEvent *E)
{
    const QPoint Pos = E->position().toPoint();
    if (FStates & tsDragging) {
        UpdateDrag(Pos);
        return;
    }
    if (FPressed && FPressedNode && (E->buttons() & Qt::LeftButton) && FDragMode == dmAutomatic &&
        (Pos - FPressPos).manhattanLength() >= QApplication::startDragDistance()) {
        bool Allowed = true;
        if (OnDragAllowed)
            OnDragAllowed(FPressedNode, FFocusedColumn, Allowed);
        FPressed = false;
        if (!Allowed)
            return;
        SetStates(tsDragging, 0);
        UpdateDrag(Pos);
    }
}

void TVirtualStringTree::UpdateDrag(const QPoint &Pos)
{
    THitInfo H;
    GetHitTestInfoAt(Pos.x(), Pos.y(), true, H);
    PVirtualNode Target = H.HitNode;
    TDropMode Mode = dmNowhere;
    if (Target) {
        const QRect R = GetDisplayRect(Target, NoColumn, false);
        const int Y = Pos.y() - R.top();
        Mode = Y < R.height() / 4 ? dmAbove : Y >= R.height() * 3 / 4 ? dmBelow : dmOnNode;
    }
    // Never onto a dragged node or into its own subtree.
    bool Accept = Target != nullptr;
    for (PVirtualNode N : GetSortedSelection())
        if (Target && (N == Target || HasAsParent(Target, N)))
            Accept = false;
    if (Accept && OnDragOver)
        OnDragOver(Target, Mode, Accept);
    FDropTarget = Target;
    FDropMode = Mode;
    FDropAccepted = Accept;
    // Scroll when near the edges.
    if (Pos.y() < 8)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (Pos.y() > viewport()->height() - 8)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    viewport()->update();
}

void TVirtualStringTree::FinishDrag(bool Drop)
{
    PVirtualNode Target = FDropTarget;
    const TDropMode Mode = FDropMode;
    const bool Accepted = FDropAccepted;
    FDropTarget = nullptr;
    FDropMode = dmNowhere;
    FDropAccepted = false;
    SetStates(0, tsDragging);
    viewport()->update();
    if (!Drop || !Accepted || !Target)
        return;
    std::vector<PVirtualNode> Nodes = GetSortedSelection();
    // Children of a dragged node go with it.
    Nodes.erase(std::remove_if(Nodes.begin(), Nodes.end(),
                               [&](PVirtualNode N) {
                                   for (PVirtualNode O : Nodes)
                                       if (O != N && HasAsParent(N, O))
                                           return true;
                                   return false;
                               }),
                Nodes.end());
    if (Nodes.empty())
        return;
    if (OnDragDrop) {
        OnDragDrop(Nodes, Target, Mode);
        return;
    }
    BeginUpdate();
    if (Mode == dmOnNode) {
        for (PVirtualNode N : Nodes)
            MoveTo(N, Target, amAddChildLast);
    } else if (Mode == dmAbove) {
        for (PVirtualNode N : Nodes)
            MoveTo(N, Target, amInsertBefore);
    } else {
        PVirtualNode After = Target;
        for (PVirtualNode N : Nodes) {
            MoveTo(N, After, amInsertAfter);
            After = N;
        }
    }
    EndUpdate();
}

void TVirtualStringTree::mouseReleaseEvent(QMouseEvent *E)
{
    const QPoint Pos = E->position().toPoint();
    if (FStates & tsDragging) {
        UpdateDrag(Pos);
        FinishDrag(true);
    } else if (FPressed && E->button() == Qt::LeftButton) {
        THitInfo H;
        GetHitTestInfoAt(Pos.x(), Pos.y(), true, H);
        // A click without modifiers on one of several selected nodes selects it alone.
        if (H.HitNode == FPressedNode && SelectedCount() > 1 &&
            !(E->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)))
            FocusAndSelect(H.HitNode, {}, true);
        if (OnClick)
            OnClick();
    }
    FPressed = false;
    FPressedNode = nullptr;
    if (OnMouseUp)
        OnMouseUp(E->button(), E->modifiers(), Pos.x(), Pos.y());
}

void TVirtualStringTree::mouseDoubleClickEvent(QMouseEvent *E)
{
    const QPoint Pos = E->position().toPoint();
    THitInfo H;
    GetHitTestInfoAt(Pos.x(), Pos.y(), true, H);
    if (H.HitPositions & (hiOnItemButton | hiOnItemCheckbox)) {
        mousePressEvent(E);
        return;
    }
    if (OnDblClick)
        OnDblClick();
    if (!H.HitNode)
        return;
    if ((FMiscOptions & toEditable) && (FMiscOptions & toEditOnDblClick))
        EditNode(H.HitNode, H.HitColumn == NoColumn ? EffectiveMainColumn() : H.HitColumn);
    else if ((FMiscOptions & toToggleOnDblClick) && HasChildren(H.HitNode))
        ToggleNode(H.HitNode);
}

void TVirtualStringTree::contextMenuEvent(QContextMenuEvent *E)
{
    THitInfo H;
    GetHitTestInfoAt(E->pos().x(), E->pos().y(), true, H);
    QMenu *Menu = nullptr;
    bool AskParent = true;
    if (OnGetPopupMenu)
        OnGetPopupMenu(H.HitNode, H.HitColumn, E->pos(), AskParent, Menu);
    if (!Menu && AskParent)
        Menu = FPopupMenu;
    if (Menu) {
        Menu->popup(E->globalPos());
        E->accept();
        return;
    }
    E->ignore();
}

void TVirtualStringTree::focusInEvent(QFocusEvent *E)
{
    QAbstractScrollArea::focusInEvent(E);
    viewport()->update();
    if (OnEnter)
        OnEnter();
}

void TVirtualStringTree::focusOutEvent(QFocusEvent *E)
{
    QAbstractScrollArea::focusOutEvent(E);
    viewport()->update();
    if (OnExit)
        OnExit();
}

bool TVirtualStringTree::viewportEvent(QEvent *E)
{
    if (E->type() == QEvent::ToolTip) {
        auto *HE = static_cast<QHelpEvent *>(E);
        THitInfo H;
        GetHitTestInfoAt(HE->pos().x(), HE->pos().y(), true, H);
        QString Hint;
        if (H.HitNode && OnGetHint) {
            TVTTooltipLineBreakStyle Style = hlbDefault;
            OnGetHint(H.HitNode, H.HitColumn, Style, Hint);
            if (Style == hlbForceSingleLine)
                Hint.replace('\n', ' ');
        }
        if (Hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(HE->globalPos(), Hint, viewport());
        return true;
    }
    return QAbstractScrollArea::viewportEvent(E);
}

// ---- editing

bool TVirtualStringTree::EditNode(PVirtualNode Node, TColumnIndex Column)
{
    if (!Node || !(FMiscOptions & toEditable) || (FMiscOptions & toReadOnly))
        return false;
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
    ScrollIntoView(Node, false, true);
    if (!Link->PrepareEdit(this, Node, Column))
        return false;
    FEditLink = std::move(Link);
    FEditNode = Node;
    FEditColumn = Column;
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
            if (c == Main && GetNodeLevel(N) > 0)
                Style = QStringLiteral(" style=\"padding-left:%1px\"").arg(GetNodeLevel(N) * FIndent + 2);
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
        for (PVirtualNode N = GetFirstNoInit(); N; N = GetNextNoInit(N))
            if (N->Has(vsInitialized))
                Row(N);
        break;
    default:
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
    if (FEdit)
        FEdit->deleteLater();
}

namespace {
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
    FEdit = new QLineEdit(Tree->viewport());
    FEdit->setFrame(false);
    FEdit->setText(Tree->Text(Node, Column));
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
        if (FTree && FTree->OnNewText && T != FTree->Text(FNode, FColumn))
            FTree->OnNewText(FNode, FColumn, T);
    }
    return true;
}

bool TStringEditLink::CancelEdit()
{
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
