// The proxy's update bracket (focus and expansion kept across a rebuild, nodes found again by
// their manager and the manager's id) and its saved state in the settings store (nodes named by
// the path of their ids).
#include "ui/tree_proxy.h"

#include "base/global_config.h"
#include "ui/tree_grid_helpers.h"

#include <QRegularExpression>
#include <QScrollBar>
#include <QStringList>

#include <algorithm>

namespace {

// An invalid or null id gives an empty text. GetNodeUniqName still keeps its place in the path, so
// the levels above and below it do not run together.
QString IdText(const QVariant &V)
{
    return V.isValid() && !V.isNull() ? V.toString() : QString();
}

// Two missing ids are equal and a missing id differs from a present one. QVariant compares the
// values only when both are present.
bool SameId(const QVariant &A, const QVariant &B)
{
    const bool NA = !A.isValid() || A.isNull(), NB = !B.isValid() || B.isNull();
    if (NA || NB)
        return NA && NB;
    return A == B;
}

// A line break follows every name, the last included: the names 1 and 1\5 become "1\r\n1\5\r\n".
// SortedLines skips the empty part this leaves at the end.
QString JoinLines(const QStringList &L)
{
    QString S;
    for (const QString &N : L)
        S += N + QStringLiteral("\r\n");
    return S;
}

// The sort must use the same case-insensitive order as InList, whose binary search would otherwise
// miss names that are present.
QStringList SortedLines(const QString &Text)
{
    QStringList L = Text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")), Qt::SkipEmptyParts);
    L.sort(Qt::CaseInsensitive);
    return L;
}

bool InList(const QStringList &Sorted, const QString &Name)
{
    // lower_bound stops at the first entry not less than Name, which can be another name or the
    // end, hence the second comparison. Searching 1, 3 for 2 stops at 3 and answers false.
    auto It = std::lower_bound(Sorted.begin(), Sorted.end(), Name,
                               [](const QString &A, const QString &B) { return A.compare(B, Qt::CaseInsensitive) < 0; });
    return It != Sorted.end() && It->compare(Name, Qt::CaseInsensitive) == 0;
}

} // namespace

// Visit runs before the step to the node's next sibling, so it must leave the node in the tree. A
// null Parent starts the walk at the top level.
void TbuTreeProxy::WalkChildrenFirst(PVirtualNode Parent, const std::function<void(PVirtualNode)> &Visit)
{
    for (PVirtualNode N = FTree->GetFirstChildNoInit(Parent); N; N = FTree->GetNextSibling(N)) {
        if (N->ChildCount)
            WalkChildrenFirst(N, Visit);
        Visit(N);
    }
}

void TbuTreeProxy::BeginUpdate()
{
    // Nested calls only raise the count; the outermost one records the state, before the caller
    // changes anything. Managers are remembered by address, so they have to outlive the rebuild
    // for EndUpdate to recognise them.
    if (FUpdateCount == 0) {
        FFocusedNode.reset();
        FExpNodes = std::make_unique<std::vector<std::unique_ptr<TSaveNode>>>();
        if (PVirtualNode F = FTree->FocusedNode())
            if (TbuNodeManager *M = GetNodeManager(F))
                FFocusedNode.reset(new TSaveNode{M, M->GetOwnID(F)});
        WalkChildrenFirst(nullptr, [&](PVirtualNode N) {
            TbuNodeManager *M = GetNodeManager(N);
            if (FTree->Expanded(N) && M)
                FExpNodes->push_back(std::unique_ptr<TSaveNode>(new TSaveNode{M, M->GetOwnID(N)}));
        });
    }
    ++FUpdateCount;
}

// The call that brings the count to zero rebuilds the tree and puts focus and expansion back;
// inner calls only lower the count, and a call without an open bracket does nothing.
void TbuTreeProxy::EndUpdate(bool ExpandFocusedNode)
{
    if (FUpdateCount == 0)
        return;
    if (--FUpdateCount > 0)
        return;
    // The destructor forgets the remembered nodes on every way out, including an exception from
    // the rebuild, so nothing stale is left for the next bracket.
    struct Drop
    {
        TbuTreeProxy *P;
        ~Drop()
        {
            P->FFocusedNode.reset();
            P->FExpNodes.reset();
        }
    } DropOnExit{this};
    InitTree(true);
    std::vector<PVirtualNode> ToExpand;
    WalkChildrenFirst(nullptr, [&](PVirtualNode N) {
        TbuNodeManager *M = GetNodeManager(N);
        if (!M)
            return;
        const QVariant V = M->GetOwnID(N);
        if (FFocusedNode && FFocusedNode->Owner == M && SameId(FFocusedNode->ID, V)) {
            FTree->SetFocusedNode(N);
            FFocusedNode.reset();
        }
        // A remembered entry is used up by its first match. If id 7 was remembered once and two
        // nodes of that manager now carry it, only the one visited first is expanded.
        if (FExpNodes) {
            auto It = std::find_if(FExpNodes->begin(), FExpNodes->end(),
                                   [&](const auto &S) { return S->Owner == M && SameId(S->ID, V); });
            if (It != FExpNodes->end()) {
                ToExpand.push_back(N);
                FExpNodes->erase(It);
            }
        }
    });
    // Expansion waits until the walk is over, so that it does not alter the tree under
    // WalkChildrenFirst.
    for (PVirtualNode N : ToExpand)
        FTree->SetExpanded(N, true);
    // This takes whichever node has the focus now, even when the remembered one was not found
    // again.
    if (PVirtualNode F = FTree->FocusedNode()) {
        FTree->ScrollIntoView(F, true, false);
        if (ExpandFocusedNode)
            FTree->SetExpanded(F, true);
    }
}

// Drops the bracket at any nesting depth without rebuilding. The EndUpdate calls still to come
// from outer levels find a zero count and return at once.
void TbuTreeProxy::CancelUpdate()
{
    FUpdateCount = 0;
    FFocusedNode.reset();
    FExpNodes.reset();
}

// Climbs from the node to its top ancestor, putting each id in front: id 42 under 7 under 1 gives
// 1\7\42. A null node gives an empty name.
QString TbuTreeProxy::GetNodeUniqName(PVirtualNode Node) const
{
    QString Result;
    bool First = true;
    for (PVirtualNode N = Node; N; N = FTree->NodeParent(N)) {
        TbuNodeManager *M = GetNodeManager(N);
        const QString Part = M ? IdText(M->GetOwnID(N)) : QString();
        // First marks the start instead of a test for an empty Result, because the node's own id
        // may be empty: such a node under 5 is named "5\", not "5".
        Result = First ? Part : Part + u'\\' + Result;
        First = false;
    }
    return Result;
}

void TbuTreeProxy::LoadState(const QString &Section, bool LoadExpanded, bool LoadFocused, bool LoadSelected,
                             bool LoadColumns, bool LoadOffSet)
{
    TGlobalConfig *Cfg = GlobalConfig();
    if (!FTree || !Cfg || Section.isEmpty())
        return;
    const QString P = FRegPrefix;
    const QString Focused = Cfg->ReadString(Section, P + QStringLiteral(".focused"), QString());
    PVirtualNode FocusNode = nullptr;
    FTree->BeginUpdate();
    try {
        if (LoadColumns)
            LoadTreeColumns(Section, P, FTree, true);
        QStringList Exp, Sel;
        if (LoadExpanded)
            Exp = SortedLines(Cfg->ReadString(Section, P + QStringLiteral(".expanded"), QString()));
        if (LoadSelected)
            Sel = SortedLines(Cfg->ReadString(Section, P + QStringLiteral(".selected"), QString()));
        // Expanding a lazy node makes its children, which the walk then visits too.
        for (PVirtualNode N = FTree->GetFirstNoInit(); N; N = FTree->GetNextNoInit(N)) {
            // The stored lists replace the present state: a node whose name is not listed is
            // collapsed or deselected. The lists are matched without regard to case, the focused
            // name exactly.
            const QString Name = GetNodeUniqName(N);
            if (LoadExpanded)
                FTree->SetExpanded(N, InList(Exp, Name));
            if (LoadSelected)
                FTree->SetSelected(N, InList(Sel, Name));
            if (LoadFocused && Name == Focused)
                FocusNode = N;
        }
        // Offsets come after the expansion, which changes the height of the content. A missing
        // entry falls back to the current position and so changes nothing.
        if (LoadOffSet) {
            QScrollBar *H = FTree->horizontalScrollBar();
            H->setValue(Cfg->ReadInteger(Section, P + QStringLiteral(".x"), H->value()));
            FTree->SetOffsetY(Cfg->ReadInteger(Section, P + QStringLiteral(".y"), FTree->OffsetY()));
        }
    } catch (...) {
        FTree->EndUpdate();
        throw;
    }
    // The focus is set only after the tree's own update has ended, and with false, so no change
    // notice is asked for.
    FTree->EndUpdate();
    if (FocusNode)
        SelectNode(FocusNode, false);
}

void TbuTreeProxy::SaveState(const QString &Section, bool SaveExpanded, bool SaveFocused, bool SaveSelected,
                             bool SaveColumns, bool SaveOffSet)
{
    TGlobalConfig *Cfg = GlobalConfig();
    if (!FTree || !Cfg || Section.isEmpty())
        return;
    const QString P = FRegPrefix;
    if (SaveColumns)
        SaveTreeColumns(Section, P, FTree, false, true);
    if (SaveExpanded || SaveSelected) {
        QStringList Exp, Sel;
        for (PVirtualNode N = FTree->GetFirstNoInit(); N; N = FTree->GetNextNoInit(N)) {
            const QString Name = GetNodeUniqName(N);
            // A node with an empty name could not be found again, since SortedLines drops empty
            // lines.
            if (Name.isEmpty())
                continue;
            if (FTree->Expanded(N))
                Exp << Name;
            if (FTree->Selected(N))
                Sel << Name;
        }
        // An empty list is written too, which clears the names of an earlier save. With the
        // default prefix the key is grid.expanded.
        if (SaveExpanded)
            Cfg->WriteString(Section, P + QStringLiteral(".expanded"), JoinLines(Exp));
        if (SaveSelected)
            Cfg->WriteString(Section, P + QStringLiteral(".selected"), JoinLines(Sel));
    }
    // Without a focused node this stores an empty text over the earlier name.
    if (SaveFocused)
        Cfg->WriteString(Section, P + QStringLiteral(".focused"), GetNodeUniqName(FTree->FocusedNode()));
    if (SaveOffSet) {
        Cfg->WriteInteger(Section, P + QStringLiteral(".x"), FTree->horizontalScrollBar()->value());
        Cfg->WriteInteger(Section, P + QStringLiteral(".y"), FTree->OffsetY());
    }
}
