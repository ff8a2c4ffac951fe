// The tree's focus and selection, keys, incremental search and mouse (see virtual_string_tree.h).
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

// ---- focus and selection

void TVirtualStringTree::SetFocusedNode(PVirtualNode Node)
{
    // Null is a valid Node and takes the focus away. Setting the same node again asks and tells
    // nobody.
    if (Node == FFocusedNode)
        return;
    bool Allowed = true;
    // Asked before anything changes. A refusal leaves FFocusedNode as it was, and FocusAndSelect
    // detects it by comparing that field afterwards.
    if (OnFocusChanging)
        OnFocusChanging(FFocusedNode, Node, FFocusedColumn, FFocusedColumn, Allowed);
    if (!Allowed)
        return;
    // The old node is kept because both rows need repainting: one loses the focus mark, the other
    // gets it.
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
    // NoColumn may be set to drop the column focus; an index outside the header is ignored without
    // a notice.
    if (Value != NoColumn && !FHeader.Columns().IsValidColumn(Value))
        return;
    // Uses the same handler as a node change, with the node passed twice, so a handler can tell
    // the two cases apart by comparing its arguments.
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
    // The base class reports SelectionChanged(nullptr) if something was selected; the repaint
    // below happens either way.
    TBaseVirtualTree::ClearSelection();
    viewport()->update();
}

void TVirtualStringTree::SelectAll(bool VisibleOnly)
{
    if (!(FSelectionOptions & toMultiSelect))
        return;
    // SetSelected reports each node through SelectionChanged. The raised counter brackets the
    // whole loop, and a change left pending is then announced by one DoChange.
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
    // The range is counted in rows, so nodes under collapsed parents are not part of it.
    int A = RowIndexOf(From), B = RowIndexOf(To);
    // An anchor without a row, say inside a collapsed parent, shrinks the range to the target: A =
    // -1 and B = 5 select row 5 alone.
    if (A < 0)
        A = B;
    // If the target has no row, the selection stays untouched, even without Add.
    if (B < 0)
        return;
    // Makes upward ranges work: from row 7 to row 3 becomes 3 to 7, five rows.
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
    // Focus goes first because a handler may refuse it; then the selection and the anchor must
    // stay as they were.
    SetFocusedNode(Node);
    if (FFocusedNode != Node)
        return; // refused
    // Shift selects from the anchor and does not move it, so the range can be reshaped: with the
    // anchor on row 2, Shift on row 6 selects 2 to 6 and Shift on row 4 then selects 2 to 4. With
    // Ctrl held too, the range is added to the selection.
    if (Multi && (Mods & Qt::ShiftModifier)) {
        SelectRange(FRangeAnchor ? FRangeAnchor : (OldFocus ? OldFocus : Node), Node, Mods & Qt::ControlModifier);
        if (!FRangeAnchor)
            FRangeAnchor = OldFocus ? OldFocus : Node;
    } else if (Multi && (Mods & Qt::ControlModifier)) {
        // Ctrl with the mouse toggles the node; from the keyboard it just moves the anchor.
        if (FromMouse)
            SetSelected(Node, !Selected(Node));
        FRangeAnchor = Node;
    } else {
        FRangeAnchor = Node;
        // The node is already the whole selection, so nothing is announced and the method ends
        // before the scrolling below.
        if (Selected(Node) && SelectedCount() == 1)
            return;
        // Clearing and selecting would count as two changes; muted, they end in the single
        // DoChange below.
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
    // Batched, so that a deep node causes one structure notice and not one for each parent.
    for (PVirtualNode P = NodeParent(Node); P; P = NodeParent(P))
        SetExpanded(P, true);
    EndUpdate();
    // Looked up after the expanding, which creates the row. A refused expansion or a hidden
    // ancestor still leaves -1.
    const int R = RowIndexOf(Node);
    if (R < 0)
        return false;
    // A scroll bar clamps setValue to its range, so the range has to take in newly expanded rows
    // before the value is set.
    UpdateScrollBars();
    const int Top = RowTop(quint32(R));
    const int H = NodeHeight(Node);
    const int VH = viewport()->height();
    int Y = OffsetY();
    // Centred, a 20 pixel row at 500 in a 200 pixel viewport gives 500 - 90 = 410. Otherwise the
    // view moves as little as possible: from offset 300 the same row ends at 520, past 500, so the
    // offset becomes 320.
    if (Center || (FSelectionOptions & toCenterScrollIntoView))
        Y = Top - (VH - H) / 2;
    else if (Top < Y)
        Y = Top;
    else if (Top + H > Y + VH)
        Y = Top + H - VH;
    verticalScrollBar()->setValue(Y);
    if (Horizontally && FFocusedColumn != NoColumn) {
        // A column cut off on the left is aligned to its left edge; else one reaching past the
        // right side is aligned to its right edge.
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
    // A radio button can be set but not cleared by a click; its siblings clear it. A state that
    // IsChecked rejects, mixed included, goes to checked.
    switch (Node->CheckType) {
    case ctRadioButton: New = csCheckedNormal; break;
    case ctButton: New = csUncheckedNormal; break;
    default: New = IsChecked(S) ? csUncheckedNormal : csCheckedNormal; break;
    }
    // Goes through SetCheckState and not the raw setter, so OnChecking can still refuse and radio
    // groups and tri-state parents follow.
    SetCheckState(Node, New);
}

// ---- keys

void TVirtualStringTree::keyPressEvent(QKeyEvent *E)
{
    int Key = E->key();
    const Qt::KeyboardModifiers Mods = E->modifiers();
    if (OnKeyDown) {
        OnKeyDown(Key, Mods);
        // A handler swallows the key by setting it to 0. Another value replaces the key in the
        // switch below, while typed text still comes from the event.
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
        // Ctrl with a movement key walks the focus and leaves the selection alone, so Ctrl+Space
        // can then pick single nodes.
        if (Mods & Qt::ControlModifier && !(Mods & Qt::ShiftModifier) && Multi) {
            SetFocusedNode(To);
            ScrollIntoView(To, false);
        } else {
            FocusAndSelect(To, Mods, false);
        }
    };
    // One row less than fits, so a row of the old page stays in sight: 200 pixels with rows of 20
    // give 9. Taken from the default height, and at least 1.
    const int Page = std::max(1, viewport()->height() / std::max(DefaultNodeHeight(), 1) - 1);
    switch (Key) {
    case Qt::Key_Down: Move(F ? GetNextVisible(F) : GetFirstVisible()); break;
    case Qt::Key_Up: Move(F ? GetPreviousVisible(F) : GetFirstVisible()); break;
    case Qt::Key_Home: Move(GetFirstVisible()); break;
    case Qt::Key_End: Move(GetLastVisible()); break;
    case Qt::Key_PageDown:
    case Qt::Key_PageUp: {
        // Without a focus, paging starts at row 0. In an empty tree PageDown yields -1 and is
        // dropped by the check, while PageUp yields 0, for which RowNode returns null and Move
        // does nothing.
        int R = F ? RowIndexOf(F) : 0;
        R = Key == Qt::Key_PageDown ? std::min<int>(R + Page, int(RowCount()) - 1) : std::max(R - Page, 0);
        if (R >= 0)
            Move(RowNode(quint32(R)));
        break;
    }
    case Qt::Key_Left:
        // With extended focus the arrow walks the columns. Otherwise Left tries in turn to
        // collapse, to go to the parent and to scroll; Right mirrors this with expand, first child
        // and scroll.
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
    // F may be null here; SetExpanded ignores it.
    case Qt::Key_Plus: SetExpanded(F, true); break;
    case Qt::Key_Minus: SetExpanded(F, false); break;
    case Qt::Key_Asterisk:
        if (F)
            FullExpand(F);
        break;
    case Qt::Key_Space:
        // The order matters: Ctrl+Space toggles the selection, then a check box takes the key, and
        // a space reaches the search just when one is under way, so a search cannot begin with a
        // space.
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
        // A plain A is not taken here and falls through, so that it can be typed into the search.
        if ((Mods & Qt::ControlModifier) && Multi) {
            SelectAll(true);
            break;
        }
        [[fallthrough]];
    default: {
        const QString T = E->text();
        // Ctrl and Alt combinations are left to the base class and not treated as typing.
        if (!T.isEmpty() && T.at(0).isPrint() && !(Mods & (Qt::ControlModifier | Qt::AltModifier))) {
            QChar C = T.at(0);
            if (OnKeyPress) {
                // The handler may replace the character, or set it to null to swallow it; the
                // search below sees the replaced one.
                OnKeyPress(C);
                if (C.isNull())
                    break;
            }
            if (FIncrementalSearch != isNone) {
                DoIncrementalSearch(QString(C));
                break;
            }
        }
        // A key nobody used goes to the base class, and the return skips the accept below so that
        // the base class decides about the event.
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
        // As with key presses, 0 swallows the event. Any other new value is dropped, since the
        // base class gets the original event.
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
    // FLastSearchHit is kept, so with ssLastHit a later search can still begin at the old hit.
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
    // In a backward search the first candidate is the last node, which also makes the wrap go from
    // top to bottom.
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
        // The handler answers like a comparison: 0 is a match, other values are not. Without a
        // handler the text must begin with the buffer, upper and lower case alike.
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
    // Coming round to S again means a full turn without a match.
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
    // After a pause longer than FSearchTimeout typing starts over: "b" and then "e" in time search
    // for "be", after the pause for "e" alone. The timer is invalid before the first key.
    if (FSearchTimer.isValid() && FSearchTimer.elapsed() > FSearchTimeout)
        FSearchBuffer.clear();
    FSearchTimer.start();
    const bool Continuing = !FSearchBuffer.isEmpty();
    FSearchBuffer += Text;
    SetStates(tsIncrementalSearching, 0);
    PVirtualNode Start = nullptr;
    bool IncludeStart = true;
    // A longer text starts at the last hit with that node included, so "be" can stay on the node
    // that "b" found. A null Start means the first node in the search direction.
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
    // Stored before the focus moves, so the next key continues from the hit even if a focus
    // handler refuses it.
    FLastSearchHit = Found;
    FocusAndSelect(Found, {}, false);
    // Needed as well, because FocusAndSelect returns before its own scrolling when the hit is
    // already the sole selected node.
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
    // The edit ends before the hit test, so the position is resolved against the tree as the
    // handler and the finished edit left it.
    if (IsEditing())
        EndEditNode();
    THitInfo H;
    GetHitTestInfoAt(Pos.x(), Pos.y(), true, H);
    // Cleared up front: the early returns below must not leave a press that a later move could
    // turn into a drag.
    FPressed = false;
    if (!H.HitNode) {
        // A plain left click beside the nodes drops the selection; with Shift or Ctrl held, or
        // with toAlwaysSelectNode, it stays.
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
    // The expand button acts without touching focus or selection, and so does the check box below.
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
    // Just the focus moves for now. If no drag follows, mouseReleaseEvent reduces the selection to
    // this node.
    if (KeepSelection)
        SetFocusedNode(H.HitNode);
    else
        FocusAndSelect(H.HitNode, E->modifiers(), true);
    if (E->button() == Qt::LeftButton) {
        // The node and the point are remembered for mouseMoveEvent, which measures the drag
        // distance from here, and for the click on release.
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
    // Small movements stay a click. With a start distance of 10, moving 6 right and 5 down gives
    // 11 and begins the drag.
    if (FPressed && FPressedNode && (E->buttons() & Qt::LeftButton) && FDragMode == dmAutomatic &&
        (Pos - FPressPos).manhattanLength() >= QApplication::startDragDistance()) {
        bool Allowed = true;
        if (OnDragAllowed)
            OnDragAllowed(FPressedNode, FFocusedColumn, Allowed);
        // Cleared whatever the answer, so a refused drag is not asked for again during this press,
        // and its release does not count as a click.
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
        // The top quarter of the row means above, the bottom quarter below, the middle onto the
        // node. In a 20 pixel row that is 0 to 4, 15 to 19 and 5 to 14.
        const QRect R = GetDisplayRect(Target, NoColumn, false);
        const int Y = Pos.y() - R.top();
        Mode = Y < R.height() / 4 ? dmAbove : Y >= R.height() * 3 / 4 ? dmBelow : dmOnNode;
    }
    // Never onto a dragged node or into its own subtree.
    bool Accept = Target != nullptr;
    for (PVirtualNode N : GetSortedSelection())
        if (Target && (N == Target || HasAsParent(Target, N)))
            Accept = false;
    // The handler can turn down a target but is not asked about one already ruled out.
    if (Accept && OnDragOver)
        OnDragOver(Target, Mode, Accept);
    // Kept in fields because FinishDrag drops by these values and not by the mouse position.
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
    // The drag state is copied and reset first, so that the handler and the moves below already
    // run with the drag over, and a cancelled drag is cleaned up the same way.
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
    // A drop handler takes over completely; the tree moves nothing itself then.
    if (OnDragDrop) {
        OnDragDrop(Nodes, Target, Mode);
        return;
    }
    BeginUpdate();
    if (Mode == dmOnNode) {
        for (PVirtualNode N : Nodes)
            MoveTo(N, Target, amAddChildLast);
    } else if (Mode == dmAbove) {
        // Each node goes directly before the target, which keeps their order: A and B before T
        // give A, B, T.
        for (PVirtualNode N : Nodes)
            MoveTo(N, Target, amInsertBefore);
    } else {
        // Each node goes after the one placed before it. With the target as a fixed point, A and B
        // would end up as T, B, A.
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
        // Evaluated once more at the release point, so the drop does not rely on the last move
        // event.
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
    // The press is forgotten before OnMouseUp runs.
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
    // Qt sends a double click in place of the second press. Handing it on as a press lets two
    // quick clicks on a button or check box toggle it twice.
    if (H.HitPositions & (hiOnItemButton | hiOnItemCheckbox)) {
        mousePressEvent(E);
        return;
    }
    if (OnDblClick)
        OnDblClick();
    if (!H.HitNode)
        return;
    // Editing wins when both options are set; toggling needs a node with children.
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
    // A menu from the handler wins. Clearing AskParent without giving one suppresses the tree's
    // own menu.
    if (!Menu && AskParent)
        Menu = FPopupMenu;
    if (Menu) {
        Menu->popup(E->globalPos());
        E->accept();
        return;
    }
    // An ignored event travels on to the parent widget, which may show its own menu.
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
    // Tool tip events arrive in viewport coordinates, the ones the hit test takes.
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
        // An empty hint hides a tip still showing from the node the mouse was on before.
        if (Hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(HE->globalPos(), Hint, viewport());
        return true;
    }
    return QAbstractScrollArea::viewportEvent(E);
}
