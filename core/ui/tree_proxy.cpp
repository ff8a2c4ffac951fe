#include "ui/tree_proxy.h"

#include "containers/data_container.h"
#include "containers/fields.h"
#include "ui/colors.h"
#include "ui/tree_grid_helpers.h"
#include "ui/vst_wrapper.h"

#include <QApplication>
#include <QClipboard>
#include <QCollator>
#include <QPainter>

#include <functional>

namespace {

bool IsNavigationKey(int Key)
{
    switch (Key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down: return true;
    default: return false;
    }
}

int CompareTextLocale(const QString &A, const QString &B)
{
    QCollator C{QLocale()};
    C.setCaseSensitivity(Qt::CaseInsensitive);
    return C.compare(A, B);
}

} // namespace

TbuTreeProxy::TbuTreeProxy(TVirtualStringTree *ATree, std::unique_ptr<TbuNodeManager> ARoot)
    : FTree(ATree), FRoot(std::move(ARoot))
{
    FTree->SetNodeDataSize(int(sizeof(TbuNodeData)));
    SetTreeDefaultFont(FTree);

    auto Take = [](auto &Event, auto &Saved, auto &Mine, auto Handler) {
        Saved = Event;
        Mine = Handler;
        Event = Mine;
    };
    auto TakeIfFree = [](auto &Event, auto &Mine, auto Handler) {
        if (Event)
            return;
        Mine = Handler;
        Event = Mine;
    };
    Take(FTree->OnBeforeItemErase, FOld.BeforeItemErase, FOld.MyBeforeItemErase,
         [this](QPainter &C, PVirtualNode N, QRect R, QColor &Col, TItemEraseAction &A) {
             OnBeforeItemErase(C, N, R, Col, A);
         });
    Take(FTree->OnAfterCellPaint, FOld.AfterCellPaint, FOld.MyAfterCellPaint,
         [this](QPainter &C, PVirtualNode N, TColumnIndex Col, QRect R) { OnAfterCellPaint(C, N, Col, R); });
    Take(FTree->OnCompareNodes, FOld.CompareNodes, FOld.MyCompareNodes,
         [this](PVirtualNode A, PVirtualNode B, TColumnIndex Col, int &R) { OnCompareNodes(A, B, Col, R); });
    TakeIfFree(FTree->OnGetText, FOld.MyGetText,
               [this](PVirtualNode N, TColumnIndex Col, TVSTTextType T, QString &S) { OnGetText(N, Col, T, S); });
    TakeIfFree(FTree->OnInitChildren, FOld.MyInitChildren,
               [this](PVirtualNode N, quint32 &Count) { OnInitChildren(N, Count); });
    Take(FTree->OnKeyDown, FOld.KeyDown, FOld.MyKeyDown,
         [this](int &Key, Qt::KeyboardModifiers S) { OnKeyDown(Key, S); });
    Take(FTree->OnKeyUp, FOld.KeyUp, FOld.MyKeyUp, [this](int &Key, Qt::KeyboardModifiers S) { OnKeyUp(Key, S); });
    Take(FTree->OnChange, FOld.Change, FOld.MyChange, [this](PVirtualNode N) { OnChange(N); });
    Take(FTree->OnMouseUp, FOld.MouseUp, FOld.MyMouseUp,
         [this](Qt::MouseButton B, Qt::KeyboardModifiers S, int X, int Y) { OnMouseUp(B, S, X, Y); });
    Take(FTree->OnStateChange, FOld.StateChange, FOld.MyStateChange,
         [this](TVirtualTreeStates E, TVirtualTreeStates L) { OnStateChange(E, L); });
    TakeIfFree(FTree->OnIncrementalSearch, FOld.MyIncrementalSearch,
               [this](PVirtualNode N, const QString &T, int &R) { OnIncrementalSearch(N, T, R); });
    // A held-back change notice must never name a node that is gone.
    Take(FTree->OnFreeNode, FOld.FreeNode, FOld.MyFreeNode, [this](PVirtualNode N) { OnFreeNode(N); });

    FTree->SetIncrementalSearch(isVisibleOnly);
    FUpdateCount = 0;

    FDataHintLabel = new QLabel(FTree->viewport());
    FDataHintLabel->setObjectName(QStringLiteral("DataHintLabel"));
    FDataHintLabel->hide();
    QFont F = FTree->font();
    if (F.pointSize() > 0)
        F.setPointSize(F.pointSize() * 6 / 5);
    else if (F.pixelSize() > 0)
        F.setPixelSize(F.pixelSize() * 6 / 5);
    F.setBold(true);
    FDataHintLabel->setFont(F);
    FDataHintLabel->setAutoFillBackground(false);
    FDataHintLabel->setAttribute(Qt::WA_TranslucentBackground);
    // Clicks on the label reach the tree.
    FDataHintLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    FDataHintLabel->move(8, 8);
    FUseDataHintLabel = true;
    UpdateDataHintLabel(false);
}

TbuTreeProxy::~TbuTreeProxy()
{
    if (FTree) {
        FTree->BeginUpdate();
        FTree->Clear();
        FTree->OnBeforeItemErase.RestoreIfMine(FOld.MyBeforeItemErase, FOld.BeforeItemErase);
        FTree->OnAfterCellPaint.RestoreIfMine(FOld.MyAfterCellPaint, FOld.AfterCellPaint);
        FTree->OnCompareNodes.RestoreIfMine(FOld.MyCompareNodes, FOld.CompareNodes);
        FTree->OnKeyDown.RestoreIfMine(FOld.MyKeyDown, FOld.KeyDown);
        FTree->OnStateChange.RestoreIfMine(FOld.MyStateChange, FOld.StateChange);
        FTree->OnKeyUp.RestoreIfMine(FOld.MyKeyUp, FOld.KeyUp);
        FTree->OnChange.RestoreIfMine(FOld.MyChange, FOld.Change);
        FTree->OnMouseUp.RestoreIfMine(FOld.MyMouseUp, FOld.MouseUp);
        FTree->OnFreeNode.RestoreIfMine(FOld.MyFreeNode, FOld.FreeNode);
        if (FOld.MyGetText)
            FTree->OnGetText.RestoreIfMine(FOld.MyGetText, nullptr);
        if (FOld.MyInitChildren)
            FTree->OnInitChildren.RestoreIfMine(FOld.MyInitChildren, nullptr);
        if (FOld.MyIncrementalSearch)
            FTree->OnIncrementalSearch.RestoreIfMine(FOld.MyIncrementalSearch, nullptr);
        FTree->EndUpdate();
    }
    FLastNode = nullptr;
    FRoot.reset();
    delete FDataHintLabel.data();
}

PbuNodeData TbuTreeProxy::Data(PVirtualNode Node) const
{
    return Node ? FTree->GetNodeData<TbuNodeData>(Node) : nullptr;
}

// ---- building

void TbuTreeProxy::InitTree(bool Recursive)
{
    FTree->BeginUpdate();
    try {
        FTree->Clear();
        FLastNode = nullptr;
        for (TbuNodeManager *M = FRoot.get(); M; M = M->Next())
            M->MakeNodes(nullptr, Recursive);
        FTree->Sort(nullptr, 0, sdAscending, false);
    } catch (...) {
        FTree->EndUpdate();
        throw;
    }
    FTree->EndUpdate();
    UpdateDataHintLabel(true);
}

void TbuTreeProxy::OnInitChildren(PVirtualNode Node, quint32 &ChildCount)
{
    TbuNodeManager *M = GetNodeManager(Node);
    if (M) {
        FTree->BeginUpdate();
        try {
            M->InitChildren(Node, false);
        } catch (...) {
            FTree->EndUpdate();
            throw;
        }
        FTree->EndUpdate();
    }
    ChildCount = FTree->ChildCount(Node);
}

void TbuTreeProxy::ExpandTree(int Level)
{
    if (Level <= 0)
        return;
    FTree->BeginUpdate();
    std::function<void(PVirtualNode, int)> Walk = [&](PVirtualNode P, int D) {
        for (PVirtualNode C = FTree->GetFirstChild(P); C; C = FTree->GetNextSibling(C)) {
            if (!FTree->Expanded(C))
                FTree->ToggleNode(C);
            if (D - 1 > 0)
                Walk(C, D - 1);
        }
    };
    Walk(nullptr, Level - 1);
    FTree->EndUpdate();
}

void TbuTreeProxy::ClearTree()
{
    if (!FTree)
        return;
    FTree->BeginUpdate();
    FTree->Clear();
    FLastNode = nullptr;
    FTree->EndUpdate();
}

void TbuTreeProxy::OnFreeNode(PVirtualNode Node)
{
    if (Node == FLastNode)
        FLastNode = nullptr;
    if (FOld.FreeNode)
        FOld.FreeNode(Node);
}

// ---- nodes and records

void TbuTreeProxy::SelectNode(PVirtualNode Node, bool CallOnChange)
{
    if (!Node)
        return;
    for (PVirtualNode P = FTree->NodeParent(Node); P; P = FTree->NodeParent(P))
        if (!FTree->Expanded(P))
            FTree->SetExpanded(P, true);
    FocusTreeNode(FTree, Node);
    if (CallOnChange)
        CallTreeChange(Node);
}

void TbuTreeProxy::CallTreeChange(PVirtualNode Node)
{
    if (FTree->OnChange)
        FTree->OnChange(Node);
}

PVirtualNode TbuTreeProxy::FindNode(TbuRecord ARecord)
{
    if (!ARecord)
        return nullptr;
    for (PVirtualNode N = FTree->GetFirstNoInit(); N; N = FTree->GetNextNoInit(N))
        if (Data(N)->Rec == ARecord)
            return N;
    return nullptr;
}

void TbuTreeProxy::DeleteNode(TbuRecord ARecord)
{
    if (!ARecord)
        return;
    FTree->BeginUpdate();
    PVirtualNode N = FTree->GetLastNoInit();
    while (N) {
        PVirtualNode Prev = FTree->GetPreviousNoInit(N);
        if (Data(N)->Rec == ARecord) {
            if (N == FTree->FocusedNode())
                if (PVirtualNode Near = GetNearestNode(N))
                    SelectNode(Near, false);
            // The walk goes on before this node; a parent deleted with it cannot come up again
            // because a node's subtree lies after it in tree order.
            FTree->DeleteNode(N);
        }
        N = Prev;
    }
    FTree->EndUpdate();
}

void TbuTreeProxy::UpdateNode(TbuRecord ARecord)
{
    for (PVirtualNode N = FTree->GetFirstNoInit(); N; N = FTree->GetNextNoInit(N))
        if (Data(N)->Rec == ARecord)
            FTree->InvalidateNode(N);
}

TbuRecord TbuTreeProxy::GetNodeRecord(PVirtualNode Node) const
{
    PbuNodeData D = Data(Node);
    return D ? D->Rec : nullptr;
}

TbuNodeManager *TbuTreeProxy::GetNodeManager(PVirtualNode Node) const
{
    PbuNodeData D = Data(Node);
    return D ? D->Owner : nullptr;
}

int TbuTreeProxy::GetNodeManagerLevel(PVirtualNode Node) const
{
    TbuNodeManager *M = GetNodeManager(Node);
    return M ? M->Level() : 0;
}

PVirtualNode TbuTreeProxy::GetNearestNode(PVirtualNode Node)
{
    auto NextVisibleSibling = [&](PVirtualNode N) {
        for (PVirtualNode S = FTree->GetNextSibling(N); S; S = FTree->GetNextSibling(S))
            if (FTree->IsVisible(S))
                return S;
        return PVirtualNode(nullptr);
    };
    if (FTree->SelectedCount() < 2) {
        if (!Node)
            return nullptr;
        if (PVirtualNode S = NextVisibleSibling(Node))
            return S;
        return FTree->GetPreviousVisible(Node);
    }
    PVirtualNode Start = Node ? Node : FTree->GetFirstSelected();
    for (PVirtualNode N = Start; N; N = NextVisibleSibling(N))
        if (!FTree->Selected(N))
            return N;
    for (PVirtualNode N = Start; N; N = FTree->GetPreviousVisible(N))
        if (!FTree->Selected(N))
            return N;
    return nullptr;
}

TbuRecord TbuTreeProxy::GetNearestRecord()
{
    return GetNodeRecord(GetNearestNode(FTree->FocusedNode()));
}

TbuRecord TbuTreeProxy::CurrentRecord() const
{
    return GetNodeRecord(FTree->FocusedNode());
}

void TbuTreeProxy::SetCurrentRecord(TbuRecord ARecord)
{
    if (PVirtualNode N = FindNode(ARecord))
        SelectNode(N, false);
}

int TbuTreeProxy::CurrentTag() const
{
    PVirtualNode N = FTree->FocusedNode();
    if (!N)
        return -1;
    TbuNodeManager *M = GetNodeManager(N);
    return M ? M->Tag() : -1;
}

std::vector<TbuRecord> &TbuTreeProxy::GetSelectedRecords(int ATag, std::vector<TbuRecord> &AList) const
{
    AList.clear();
    for (PVirtualNode N = FTree->GetFirstSelected(); N; N = FTree->GetNextSelected(N)) {
        PbuNodeData D = Data(N);
        if (D->Rec && D->Owner && (ATag == -1 || D->Owner->Tag() == ATag))
            AList.push_back(D->Rec);
    }
    return AList;
}

std::vector<TbuRecord> TbuTreeProxy::GetSelectedRecords(int ATag) const
{
    std::vector<TbuRecord> L;
    GetSelectedRecords(ATag, L);
    return L;
}

bool TbuTreeProxy::IsRecordSelectedByTag(int ATag, bool AMulti) const
{
    int Found = 0;
    for (PVirtualNode N = FTree->GetFirstSelected(); N; N = FTree->GetNextSelected(N)) {
        PbuNodeData D = Data(N);
        if (D->Rec && D->Owner && (ATag == -1 || D->Owner->Tag() == ATag))
            if (++Found >= (AMulti ? 2 : 1))
                return true;
    }
    return false;
}

void TbuTreeProxy::SelectRecords(const std::vector<TbuRecord> &RecordsList, int ATag)
{
    if (RecordsList.empty())
        return;
    for (PVirtualNode N = FTree->GetFirstNoInit(); N; N = FTree->GetNextNoInit(N)) {
        PbuNodeData D = Data(N);
        if (D->Rec && D->Owner && (ATag == -1 || D->Owner->Tag() == ATag) &&
            std::find(RecordsList.begin(), RecordsList.end(), D->Rec) != RecordsList.end())
            FTree->SetSelected(N, true);
    }
}

void TbuTreeProxy::BindColumnField(TVirtualTreeColumn &Column, TbuField *AField)
{
    Column.Tag = qint64(reinterpret_cast<quintptr>(AField));
}

TColumnIndex TbuTreeProxy::GetColumn(TbuField *AField) const
{
    const TVirtualTreeColumns &Cols = FTree->Header().Columns();
    for (int i = 0; i < Cols.Count(); ++i)
        if (Cols[i].Tag == qint64(reinterpret_cast<quintptr>(AField)))
            return i;
    return NoColumn;
}

TbuField *TbuTreeProxy::GetDataField(TColumnIndex Column) const
{
    const TVirtualTreeColumns &Cols = FTree->Header().Columns();
    if (!Cols.IsValidColumn(Column))
        return nullptr;
    return reinterpret_cast<TbuField *>(quintptr(Cols[Column].Tag));
}

// ---- events

void TbuTreeProxy::OnGetText(PVirtualNode Node, TColumnIndex Column, TVSTTextType TextType, QString &CellText)
{
    PbuNodeData D = Data(Node);
    if (!D || !D->Owner)
        return;
    if (D->Owner->OnGetText)
        D->Owner->OnGetText(FTree, Node, Column, TextType, CellText);
    else
        D->Owner->GetText(D, Column, TextType, CellText);
}

void TbuTreeProxy::OnCompareNodes(PVirtualNode Node1, PVirtualNode Node2, TColumnIndex Column, int &Result)
{
    PbuNodeData D1 = Data(Node1), D2 = Data(Node2);
    if (D1 && D2 && D1->Owner && D1->Owner == D2->Owner) {
        Result = D1->Owner->CompareNodes(D1, D2, Column);
    } else {
        const int L1 = D1 && D1->Owner ? D1->Owner->Level() : 0;
        const int L2 = D2 && D2->Owner ? D2->Owner->Level() : 0;
        Result = L1 - L2;
        if (Result == 0) {
            QString T1, T2;
            if (D1 && D1->Owner)
                D1->Owner->GetText(D1, Column, ttNormal, T1);
            if (D2 && D2->Owner)
                D2->Owner->GetText(D2, Column, ttNormal, T2);
            Result = CompareTextLocale(T1, T2);
        }
    }
    if (FOld.CompareNodes)
        FOld.CompareNodes(Node1, Node2, Column, Result);
}

void TbuTreeProxy::OnBeforeItemErase(QPainter &Canvas, PVirtualNode Node, QRect ItemRect, QColor &ItemColor,
                                     TItemEraseAction &EraseAction)
{
    TbuNodeManager *M = GetNodeManager(Node);
    if (FBandMode && M && M->BandColor() != NoBandColor) {
        ItemColor = ColorToQColor(TColor(M->BandColor()));
        EraseAction = eaColor;
    }
    if (FOld.BeforeItemErase)
        FOld.BeforeItemErase(Canvas, Node, ItemRect, ItemColor, EraseAction);
}

void TbuTreeProxy::OnAfterCellPaint(QPainter &Canvas, PVirtualNode Node, TColumnIndex Column, QRect CellRect)
{
    if (FOld.AfterCellPaint)
        FOld.AfterCellPaint(Canvas, Node, Column, CellRect);
    if (!FBandMode)
        return;
    // Each ancestor's band runs down the indent column of its level beside its descendants (the
    // column of its own button, which its descendants' rows leave free).
    PVirtualNode P = FTree->NodeParent(Node);
    int L = FTree->GetNodeLevel(Node) - 1;
    const int Indent = FTree->Indent();
    const int X0 = CellRect.left() + FTree->Margin() - ((FTree->PaintOptions() & toShowRoot) ? 0 : Indent);
    while (Column == FTree->Header().MainColumn() && L >= 0 && P) {
        TbuNodeManager *M = GetNodeManager(P);
        const QColor C = M && M->BandColor() != NoBandColor ? ColorToQColor(TColor(M->BandColor())) : FTree->Color();
        Canvas.fillRect(QRect(X0 + Indent * L + 1, CellRect.top(), Indent - 1, CellRect.height()), C);
        P = FTree->NodeParent(P);
        --L;
    }
    if (!FTree->OnGetText)
        return;
    if (FSearchColumn >= 0 && FTree->FocusedColumn() != FSearchColumn && FTree->FocusedColumn() != NoColumn) {
        FSearchColumn = FTree->FocusedColumn();
        FTree->SetIncrementalSearch(isNone);
        FTree->SetIncrementalSearch(isVisibleOnly);
        return;
    }
    const QString Buffer = FTree->SearchBuffer();
    if (Buffer.isEmpty() || !FTree->Selected(Node) || Column != FSearchColumn)
        return;
    QString Text;
    FTree->OnGetText(Node, FTree->FocusedColumn() == NoColumn ? 0 : FTree->FocusedColumn(), ttNormal, Text);
    const int X = FSearchColumn == 0 ? (FTree->GetNodeLevel(Node) + 1) * Indent : CellRect.left();
    const QString Prefix = Text.left(Buffer.size());
    const QRect R = Canvas.fontMetrics().boundingRect(Prefix);
    Canvas.fillRect(QRect(X + 8, CellRect.top() + 1, R.width(), CellRect.height() - 2), Qt::yellow);
    Canvas.setPen(Qt::black);
    Canvas.drawText(QRect(X + 8, CellRect.top() + 1, R.width() + 2, CellRect.height() - 2),
                    Qt::AlignLeft | Qt::AlignVCenter, Prefix);
}

void TbuTreeProxy::OnIncrementalSearch(PVirtualNode Node, const QString &SearchText, int &Result)
{
    QString Text;
    if (FTree->OnGetText)
        FTree->OnGetText(Node, FTree->FocusedColumn() == NoColumn ? 0 : FTree->FocusedColumn(), ttNormal, Text);
    Result = CompareTextLocale(Text.left(SearchText.size()), SearchText) == 0 ? 0 : 1;
}

void TbuTreeProxy::OnStateChange(TVirtualTreeStates Enter, TVirtualTreeStates Leave)
{
    if (FOld.StateChange)
        FOld.StateChange(Enter, Leave);
    if (Enter & tsIncrementalSearching) {
        FSearchColumn = FTree->FocusedColumn() == NoColumn ? 0 : FTree->FocusedColumn();
    } else if (Leave & tsIncrementalSearching) {
        FSearchColumn = -1;
        FTree->Invalidate();
    }
}

void TbuTreeProxy::DeliverChange()
{
    FChanging = false;
    OnChange(nullptr);
}

void TbuTreeProxy::OnKeyDown(int &Key, Qt::KeyboardModifiers Shift)
{
    if (IsNavigationKey(Key))
        FChanging = true;
    if (FNeedChangeOnDown)
        DeliverChange();
    if (FOld.KeyDown)
        FOld.KeyDown(Key, Shift);
    Shift &= ~Qt::KeypadModifier;
    PVirtualNode F = FTree->FocusedNode();
    if (Shift == Qt::NoModifier && F) {
        if (Key == Qt::Key_Left) {
            if (FTree->Expanded(F)) {
                FTree->SetExpanded(F, false);
            } else if (PVirtualNode P = FTree->NodeParent(F)) {
                FTree->SetSelected(F, false);
                FTree->SetFocusedNode(P);
                FTree->SetSelected(P, true);
            }
            Key = 0;
        } else if (Key == Qt::Key_Right) {
            if (!FTree->Expanded(F) && FTree->HasChildren(F)) {
                FTree->SetExpanded(F, true);
            } else if (FTree->Expanded(F)) {
                if (PVirtualNode C = FTree->GetFirstChild(F); C && FTree->IsVisible(C)) {
                    FTree->SetSelected(F, false);
                    FTree->SetFocusedNode(C);
                    FTree->SetSelected(C, true);
                }
            }
            Key = 0;
        }
    }
    if (Shift == Qt::ControlModifier && Key == Qt::Key_C && F &&
        FTree->Header().Columns().IsValidColumn(FTree->FocusedColumn()))
        QApplication::clipboard()->setText(FTree->Text(F, FTree->FocusedColumn()));
    else if (Shift == Qt::ControlModifier && Key == Qt::Key_C && F && FTree->Header().Columns().Count() == 0)
        QApplication::clipboard()->setText(FTree->Text(F, NoColumn));
}

void TbuTreeProxy::OnKeyUp(int &Key, Qt::KeyboardModifiers Shift)
{
    if (IsNavigationKey(Key))
        FChanging = false;
    if (FNeedChangeOnUp)
        DeliverChange();
    if (FOld.KeyUp)
        FOld.KeyUp(Key, Shift);
}

void TbuTreeProxy::OnMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    if (FNeedChangeOnMouseUp)
        DeliverChange();
    if (FOld.MouseUp)
        FOld.MouseUp(Button, Shift, X, Y);
}

void TbuTreeProxy::OnChange(PVirtualNode Node)
{
    // The tree grid has no drawn selection rectangle: only held keys delay a notice.
    FNeedChangeOnMouseUp = false;
    FNeedChangeOnUp = FSmoothChanging && FChanging;
    FNeedChangeOnDown = FNeedChangeOnUp && Node && Node != FLastNode &&
                        (!FTree->GetPreviousVisible(Node) || !FTree->GetNextVisible(Node));
    if (FNeedChangeOnMouseUp || FNeedChangeOnUp || FNeedChangeOnDown) {
        if (Node)
            FLastNode = Node;
        return;
    }
    if (FOld.Change)
        FOld.Change(Node);
    if (FLastNode) {
        if (!Node && FOld.Change)
            FOld.Change(FLastNode);
        FLastNode = nullptr;
    }
}

void TbuTreeProxy::SetBandMode(bool V)
{
    if (V == FBandMode)
        return;
    FBandMode = V;
    FTree->Invalidate();
}

// ---- the empty-tree hint

QString TbuTreeProxy::stNoDataRequested() const
{
    return FstNoDataRequested.isEmpty() ? stDefNoDataRequested : FstNoDataRequested;
}

QString TbuTreeProxy::stNoDataFound() const
{
    return FstNoDataFound.isEmpty() ? stDefNoDataFound : FstNoDataFound;
}

void TbuTreeProxy::SetUseDataHintLabel(bool V)
{
    if (V == FUseDataHintLabel)
        return;
    FUseDataHintLabel = V;
    UpdateDataHintLabel(false);
}

void TbuTreeProxy::UpdateDataHintLabel(bool AfterInit)
{
    if (!FDataHintLabel)
        return;
    if (FUseDataHintLabel) {
        int Texts = 0, Records = 0;
        bool Loaded = false;
        std::function<void(TbuNodeManager *)> Walk = [&](TbuNodeManager *M) {
            for (; M; M = M->Next()) {
                if (dynamic_cast<TbuSimpleTextNode *>(M)) {
                    ++Texts;
                } else if (auto *C = dynamic_cast<TbuSimpleContainerNode *>(M)) {
                    Records += C->Records()->RecordCount();
                    if (C->Records()->Container() &&
                        C->Records()->Container()->State().testFlag(csuExternalLoaded))
                        Loaded = true;
                }
                Walk(M->Childs());
            }
        };
        Walk(FRoot.get());
        if (Texts <= 0 && Records <= 0) {
            QPalette P = FDataHintLabel->palette();
            if (Loaded || AfterInit) {
                FDataHintLabel->setText(stNoDataFound());
                P.setColor(QPalette::WindowText, ColorToQColor(clBtnShadow));
            } else {
                FDataHintLabel->setText(stNoDataRequested());
                P.setColor(QPalette::WindowText, ColorToQColor(TColor(14262895)));
            }
            FDataHintLabel->setPalette(P);
            FDataHintLabel->adjustSize();
            FDataHintLabel->show();
            return;
        }
    }
    FDataHintLabel->hide();
}
