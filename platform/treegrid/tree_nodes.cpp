/*
 * Keeps the nodes of a virtual tree in a chunked pool and answers questions about structure,
 * state, checks and rows. Nodes refer to one another by numeric id: 0 is none, 1 is the hidden
 * root, and Ptr turns an id into a record, while Norm lets callers pass null for the root.
 * Children and node contents are made on demand, through MakeChildren and InitNode, by asking the
 * owner's handlers. Structural edits go through Link and Unlink, apart from the bulk append in
 * SetChildCount, and end in Changed, which drops the row list and tells the view now or at the
 * last EndUpdate. Rows are rebuilt by the next question about them.
 */
#include "tree_nodes.h"

#include <QCollator>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <array>
#include <bit>
#include <utility>
#include <cstring>
#include <numeric>
#include <thread>

TBaseVirtualTree::TBaseVirtualTree()
{
    // The first chunk has no data block yet; SetNodeDataSize adds one once the size is known.
    FChunks.push_back(Chunk{std::make_unique<TVirtualNode[]>(ChunkSize), nullptr});
    // Ids 0 and 1 are taken by "none" and the root, so the first real node gets id 2.
    FUsed = 2;
    TVirtualNode *Root = Ptr(1);
    Root->Self = 1;
    Root->States = vsInitialized | vsExpanded | vsVisible | vsChildrenMade;
}

TBaseVirtualTree::~TBaseVirtualTree()
{
    // The owner's free handler must still see the nodes; the view is gone by now, so nothing repaints.
    FUpdateCount = 1;
    // Just nodes that went through InitNode carry this flag, so the owner is not asked to free
    // data it never set up.
    if (OnFreeNode)
        for (PVirtualNode N = GetFirstNoInit(); N; N = GetNextNoInit(N))
            if (N->Has(vsOnFreeNodeCallRequired))
                OnFreeNode(N);
}

quint32 TBaseVirtualTree::NewNode()
{
    quint32 Id;
    // Freed ids are reused, the latest first, before the pool grows. An id or pointer kept past
    // the node's deletion may therefore come to mean another node.
    if (!FFree.empty()) {
        Id = FFree.back();
        FFree.pop_back();
    } else {
        Id = FUsed++;
        // A full pool gets a further chunk and existing ones do not move, so node pointers stay
        // good while nodes are added. The data block is zero-filled by the trailing parentheses.
        if ((Id >> ChunkBits) >= FChunks.size()) {
            Chunk C{std::make_unique<TVirtualNode[]>(ChunkSize), nullptr};
            if (FNodeDataSize > 0)
                C.Data.reset(new unsigned char[size_t(FNodeDataSize) * ChunkSize]());
            FChunks.push_back(std::move(C));
        }
    }
    // The whole record is reset, since a reused one still holds its old links, index and height.
    TVirtualNode *N = Ptr(Id);
    *N = TVirtualNode();
    N->Self = Id;
    N->States = vsVisible;
    ++FNodeCount;
    return Id;
}

void TBaseVirtualTree::FreeNodeRec(TVirtualNode *N)
{
    // Both counters must match the flags and heights of live nodes, so they are corrected while
    // the record still shows them.
    if (N->Has(vsSelected))
        --FSelectedCount;
    if (N->NodeHeight)
        --FOwnHeights;
    // Zeroed here, so a reused id starts with the same empty data as a fresh one.
    if (FNodeDataSize > 0)
        std::memset(GetNodeData(N), 0, size_t(FNodeDataSize));
    N->States = 0;
    N->Parent = 0; // a free record belongs to nobody (sorting scans records by parent)
    FFree.push_back(N->Self);
    --FNodeCount;
}

void TBaseVirtualTree::SetNodeDataSize(int Value)
{
    if (Value < 0)
        Value = 0;
    if (Value == FNodeDataSize)
        return;
    // A negative size means not asked yet, which counts as no old data.
    const int Old = std::max(FNodeDataSize, 0);
    FNodeDataSize = Value;
    for (Chunk &C : FChunks) {
        std::unique_ptr<unsigned char[]> D;
        if (Value > 0) {
            D.reset(new unsigned char[size_t(Value) * ChunkSize]());
            // Bytes are copied record by record: growing from 16 to 24 keeps the 16 and leaves 8
            // zero, shrinking cuts the tail. No constructors run, so the data must bear a plain
            // copy, and pointers from GetNodeData are invalid afterwards.
            if (C.Data)
                for (quint32 i = 0; i < ChunkSize; ++i)
                    std::memcpy(D.get() + size_t(i) * Value, C.Data.get() + size_t(i) * Old,
                                size_t(std::min(Old, Value)));
        }
        C.Data = std::move(D);
    }
}

void *TBaseVirtualTree::GetNodeData(PVirtualNode Node) const
{
    if (!Node)
        return nullptr;
    // The size is asked for at the first access and then kept. Without an answer it becomes 0, and
    // nodes have no data.
    if (FNodeDataSize < 0) {
        int Size = 0;
        if (OnGetNodeDataSize)
            OnGetNodeDataSize(Size);
        const_cast<TBaseVirtualTree *>(this)->SetNodeDataSize(Size);
    }
    if (FNodeDataSize == 0)
        return nullptr;
    // The high bits of the id pick the chunk and the low bits the slot in it; node records and
    // data blocks share this numbering.
    const quint32 Id = Node->Self;
    return FChunks[Id >> ChunkBits].Data.get() + size_t(Id & (ChunkSize - 1)) * FNodeDataSize;
}

PVirtualNode TBaseVirtualTree::NodeFromData(const void *Data) const
{
    if (!Data || FNodeDataSize <= 0)
        return nullptr;
    // Looks for the chunk whose data block holds the address. Division makes a pointer into the
    // middle of a record work too: with 16 byte records, offset 40 is slot 2. An address in a slot
    // not handed out yet gives null.
    const auto *P = static_cast<const unsigned char *>(Data);
    for (size_t c = 0; c < FChunks.size(); ++c) {
        const unsigned char *B = FChunks[c].Data.get();
        if (P >= B && P < B + size_t(FNodeDataSize) * ChunkSize) {
            const quint32 Id = quint32(c << ChunkBits) + quint32((P - B) / FNodeDataSize);
            return Id < FUsed ? Out(Id) : nullptr;
        }
    }
    return nullptr;
}

void TBaseVirtualTree::Link(TVirtualNode *Parent, TVirtualNode *N, TVirtualNode *Before)
{
    N->Parent = Parent->Self;
    // The first child's PrevSibling holds the last child, which makes appending and GetLastChild
    // quick; the last child's NextSibling is 0. An only child therefore points back to itself.
    if (!Parent->FirstChild) {
        Parent->FirstChild = N->Self;
        N->PrevSibling = N->Self;
        N->NextSibling = 0;
        N->Index = 0;
    } else if (!Before) {
        // A null Before appends, without a walk over the siblings.
        TVirtualNode *First = Ptr(Parent->FirstChild);
        TVirtualNode *Last = Ptr(First->PrevSibling);
        Last->NextSibling = N->Self;
        N->PrevSibling = Last->Self;
        N->NextSibling = 0;
        First->PrevSibling = N->Self;
        N->Index = Parent->ChildCount;
    } else {
        // The new first child takes over the pointer to the last one, and Before gets an ordinary
        // back link below.
        if (Parent->FirstChild == Before->Self) {
            N->PrevSibling = Before->PrevSibling;
            Parent->FirstChild = N->Self;
        } else {
            TVirtualNode *P = Ptr(Before->PrevSibling);
            P->NextSibling = N->Self;
            N->PrevSibling = P->Self;
        }
        N->NextSibling = Before->Self;
        Before->PrevSibling = N->Self;
        // Everything from N on is renumbered: inserted before index 3, N becomes 3 and Before 4.
        // The cost grows with the number of siblings behind it.
        quint32 i = Before->Index;
        for (TVirtualNode *S = N; S; S = Ptr(S->NextSibling))
            S->Index = i++;
    }
    ++Parent->ChildCount;
    // Marked as made, so that OnInitChildren is not asked on top of children that already exist.
    Parent->States |= vsHasChildren | vsChildrenMade;
}

void TBaseVirtualTree::Unlink(TVirtualNode *N)
{
    TVirtualNode *Parent = Ptr(N->Parent);
    TVirtualNode *First = Ptr(Parent->FirstChild);
    // The next sibling becomes first and inherits the pointer to the last child.
    if (First == N) {
        Parent->FirstChild = N->NextSibling;
        if (N->NextSibling)
            Ptr(N->NextSibling)->PrevSibling = N->PrevSibling;
    } else {
        TVirtualNode *P = Ptr(N->PrevSibling);
        P->NextSibling = N->NextSibling;
        if (N->NextSibling)
            Ptr(N->NextSibling)->PrevSibling = P->Self;
        else
            First->PrevSibling = P->Self;
    }
    for (TVirtualNode *S = Ptr(N->NextSibling); S; S = Ptr(S->NextSibling))
        --S->Index;
    --Parent->ChildCount;
    // A parent that lost its last child shows no button and is no longer expanded. The root stays
    // expanded, because its children are the top level.
    if (!Parent->ChildCount && Parent->Self != 1)
        Parent->States &= ~quint32(vsHasChildren | vsExpanded);
    // N keeps its own children, so MoveTo can link the whole subtree elsewhere.
    N->Parent = N->NextSibling = N->PrevSibling = 0;
}

void TBaseVirtualTree::Renumber(TVirtualNode *Parent)
{
    quint32 i = 0;
    for (TVirtualNode *S = Ptr(Parent->FirstChild); S; S = Ptr(S->NextSibling))
        S->Index = i++;
}

void TBaseVirtualTree::Changed()
{
    // The row list is dropped even during an update, so a row question between BeginUpdate and
    // EndUpdate gets a current answer. Just the notice to the view waits.
    InvalidateRows();
    if (InUpdate())
        FPendingChange = true;
    else
        StructureChanged();
}

void TBaseVirtualTree::InvalidateRows()
{
    FRowsValid = false;
}

void TBaseVirtualTree::EndUpdate()
{
    if (FUpdateCount == 0)
        return; // unmatched: ignored, so that later notices still go out
    // Updates nest: the outermost EndUpdate sends one notice, however many changes there were. The
    // flag is cleared first, so a change made during the notice counts anew.
    if (--FUpdateCount == 0 && FPendingChange) {
        FPendingChange = false;
        StructureChanged();
    }
}

PVirtualNode TBaseVirtualTree::AddChild(PVirtualNode Parent)
{
    TVirtualNode *P = Norm(Parent);
    // Children the owner still has to announce are made first and come before the new one.
    // Otherwise Link would mark the list as made and OnInitChildren would not be asked.
    if (P != Ptr(1))
        MakeChildren(P);
    TVirtualNode *N = Ptr(NewNode());
    P = Norm(Parent);
    Link(P, N, nullptr);
    Changed();
    if (OnStructureChange)
        OnStructureChange(N);
    return N;
}

PVirtualNode TBaseVirtualTree::InsertNode(PVirtualNode Node, TVTNodeAttachMode Mode)
{
    // Without a reference node there is no sibling to go by, so the new node is appended to the
    // top level.
    if (Mode == amAddChildLast || Mode == amNoWhere || !Node)
        return AddChild(Node);
    TVirtualNode *N = Ptr(NewNode());
    switch (Mode) {
    case amInsertBefore: Link(Ptr(Node->Parent), N, Node); break;
    // After the last sibling this passes null, which Link takes as appending.
    case amInsertAfter: Link(Ptr(Node->Parent), N, Ptr(Node->NextSibling)); break;
    default: MakeChildren(Node); Link(Node, N, Ptr(Node->FirstChild)); break;
    }
    Changed();
    return N;
}

void TBaseVirtualTree::DeleteSubtree(TVirtualNode *Top)
{
    // Post-order without recursion: children go first, the owner frees each initialised node.
    std::vector<TVirtualNode *> Stack{Top};
    // Each parent enters Order before its children, so reading it backwards frees children first.
    // For node 1 with children 2 and 3, and 4 under 2, Order is 1, 3, 2, 4 and the freeing goes 4,
    // 2, 3, 1.
    std::vector<TVirtualNode *> Order;
    while (!Stack.empty()) {
        TVirtualNode *N = Stack.back();
        Stack.pop_back();
        // Set on the whole subtree before a handler runs, so that a DeleteNode call from a handler
        // on one of these nodes does nothing.
        N->States |= vsDeleting;
        Order.push_back(N);
        for (TVirtualNode *C = Ptr(N->FirstChild); C; C = Ptr(C->NextSibling))
            Stack.push_back(C);
    }
    for (auto It = Order.rbegin(); It != Order.rend(); ++It) {
        TVirtualNode *N = *It;
        // The view lets go first, then the owner, who can still read the node data; FreeNodeRec
        // wipes it last.
        NodeFreeing(N);
        if (OnFreeNode && N->Has(vsOnFreeNodeCallRequired))
            OnFreeNode(N);
        FreeNodeRec(N);
    }
}

void TBaseVirtualTree::DeleteNode(PVirtualNode Node)
{
    if (!Node || Node == Ptr(1) || Node->Has(vsDeleting))
        return;
    Node->States |= vsDeleting;
    // Fetched now, since Unlink sets the node's Parent to 0.
    TVirtualNode *Parent = Ptr(Node->Parent);
    // DeleteSubtree reports this node a second time, so NodeFreeing has to bear a repeated call.
    NodeFreeing(Node); // the view moves focus away while the links are still there
    Unlink(Node);
    DeleteSubtree(Node);
    Changed();
    if (OnStructureChange)
        OnStructureChange(Out(Parent->Self));
}

void TBaseVirtualTree::DeleteChildren(PVirtualNode Node)
{
    TVirtualNode *P = Norm(Node);
    if (!P->ChildCount)
        return;
    BeginUpdate();
    while (P->FirstChild)
        DeleteNode(Ptr(P->FirstChild));
    // Lets the owner be asked again if the node is later declared to have children.
    if (P != Ptr(1))
        P->States &= ~quint32(vsChildrenMade);
    EndUpdate();
}

void TBaseVirtualTree::Clear()
{
    TVirtualNode *Root = Ptr(1);
    if (Root->ChildCount) {
        // Tells handlers that the whole tree is going, not single nodes.
        for (TVirtualNode *C = Ptr(Root->FirstChild); C; C = Ptr(C->NextSibling))
            C->States |= vsClearing;
        NodeFreeing(nullptr);
        // All handlers run before a record is touched, so they can still follow links and read
        // data.
        if (OnFreeNode)
            for (PVirtualNode N = GetFirstNoInit(); N; N = GetNextNoInit(N))
                if (N->Has(vsOnFreeNodeCallRequired))
                    OnFreeNode(N);
    }
    // Start the pool over: memory goes back at once.
    FChunks.resize(1);
    // From here on, node pointers held outside are void. The root is wiped too and is set up again
    // below as in the constructor.
    std::fill_n(FChunks[0].Nodes.get(), ChunkSize, TVirtualNode());
    if (FChunks[0].Data)
        std::memset(FChunks[0].Data.get(), 0, size_t(FNodeDataSize) * ChunkSize);
    FFree.clear();
    FFree.shrink_to_fit();
    FUsed = 2;
    FNodeCount = 0;
    FSelectedCount = 0;
    FOwnHeights = 0;
    Root->Self = 1;
    Root->States = vsInitialized | vsExpanded | vsVisible | vsChildrenMade;
    FRows.clear();
    FRows.shrink_to_fit();
    FRowTops.clear();
    FRowTops.shrink_to_fit();
    Changed();
}

void TBaseVirtualTree::SetChildCount(PVirtualNode Node, quint32 Value)
{
    TVirtualNode *P = Norm(Node);
    // Set even for a count of 0: the number is now given, and OnInitChildren has nothing left to
    // say.
    P->States |= vsChildrenMade;
    if (Value == P->ChildCount)
        return;
    if (Value > P->ChildCount) {
        const quint32 Pid = P->Self;
        quint32 Add = Value - P->ChildCount;
        if (!FFree.empty()) {
            // Freed ids are used up first, one Link each, so that the pool does not grow
            // needlessly.
            while (Add && !FFree.empty()) {
                Link(Ptr(Pid), Ptr(NewNode()), nullptr);
                --Add;
            }
        }
        if (Add) {
            // Fresh ids in a row: link them in one sweep.
            P = Ptr(Pid);
            // Found through the first child's back pointer; null for a parent without children, in
            // which case the first new node becomes FirstChild.
            TVirtualNode *First = Ptr(P->FirstChild);
            TVirtualNode *Last = First ? Ptr(First->PrevSibling) : nullptr;
            quint32 Index = P->ChildCount;
            for (quint32 i = 0; i < Add; ++i) {
                TVirtualNode *N = Ptr(NewNode());
                N->Parent = Pid;
                N->Index = Index++;
                if (Last) {
                    Last->NextSibling = N->Self;
                    N->PrevSibling = Last->Self;
                } else {
                    Ptr(Pid)->FirstChild = N->Self;
                }
                Last = N;
            }
            P = Ptr(Pid);
            // The sweep leaves the first child's back pointer alone, so it is set to the new last
            // child once at the end. Without this the next append would go to the wrong place.
            Ptr(P->FirstChild)->PrevSibling = Last->Self;
            P->ChildCount = Index;
            P->States |= vsHasChildren;
        }
    } else {
        BeginUpdate();
        // Removes from the end, so no sibling needs renumbering. The list is not empty here, as
        // ChildCount is above Value.
        while (P->ChildCount > Value)
            DeleteNode(Ptr(Ptr(P->FirstChild)->PrevSibling));
        EndUpdate();
    }
    Changed();
}

void TBaseVirtualTree::MoveTo(PVirtualNode Source, PVirtualNode Target, TVTNodeAttachMode Mode)
{
    if (!Source || Source == Ptr(1) || Source == Target || Mode == amNoWhere)
        return;
    if (Target && HasAsParent(Target, Source))
        return; // into its own subtree
    TVirtualNode *T = Norm(Target);
    // The root has no siblings, so before or after it means at the end of the top level.
    if (T == Ptr(1) && (Mode == amInsertBefore || Mode == amInsertAfter))
        Mode = amAddChildLast;
    // Must come before T's links are read: if Source directly follows T, T->NextSibling would
    // otherwise still be Source itself. The record is kept, so pointer, data, states and children
    // move along.
    Unlink(Source);
    switch (Mode) {
    case amInsertBefore: Link(Ptr(T->Parent), Source, T); break;
    case amInsertAfter: Link(Ptr(T->Parent), Source, Ptr(T->NextSibling)); break;
    case amAddChildFirst: Link(T, Source, Ptr(T->FirstChild)); break;
    default: Link(T, Source, nullptr); break;
    }
    Changed();
}

int TBaseVirtualTree::GetNodeLevel(PVirtualNode Node) const
{
    // Top-level nodes have level 0 because the climb stops below the root; a grandchild of a
    // top-level node has 2.
    int L = 0;
    for (TVirtualNode *N = Node; N && N->Parent > 1; N = Ptr(N->Parent))
        ++L;
    return L;
}

bool TBaseVirtualTree::HasChildren(PVirtualNode Node) const
{
    // Reads the flag and not the count, so a node whose children are not made yet still says yes.
    return Norm(Node)->Has(vsHasChildren);
}

void TBaseVirtualTree::SetHasChildren(PVirtualNode Node, bool Value)
{
    if (!Node || Node->Has(vsHasChildren) == Value)
        return;
    if (Value) {
        Node->States |= vsHasChildren;
        // Reopens the question, so the next MakeChildren asks the owner how many there are.
        if (!Node->ChildCount)
            Node->States &= ~quint32(vsChildrenMade);
    } else {
        // Saying no also deletes the children that exist.
        DeleteChildren(Node);
        Node->States &= ~quint32(vsHasChildren | vsExpanded);
    }
    Changed();
}

PVirtualNode TBaseVirtualTree::NodeParent(PVirtualNode Node) const
{
    return Node ? Out(Node->Parent) : nullptr;
}

void TBaseVirtualTree::MakeChildren(TVirtualNode *N)
{
    // The owner is asked once, for a node that claims children but has none and was not asked
    // before.
    if (!N->Has(vsHasChildren) || N->ChildCount || N->Has(vsChildrenMade))
        return;
    // Set before the handler runs, so that reading the children from inside it does not ask again.
    N->States |= vsChildrenMade;
    quint32 Count = 0;
    if (OnInitChildren)
        OnInitChildren(Out(N->Self), Count);
    // An answer of 0 takes the claim back, and with it the expand button.
    if (Count)
        SetChildCount(N, Count);
    else
        N->States &= ~quint32(vsHasChildren | vsExpanded);
}

PVirtualNode TBaseVirtualTree::GetFirstChild(PVirtualNode Node)
{
    TVirtualNode *P = Norm(Node);
    // Reading may change the tree: children are created and the returned one is initialised. The
    // NoInit variants do neither.
    MakeChildren(P);
    PVirtualNode C = Out(P->FirstChild);
    InitNode(C);
    return C;
}

PVirtualNode TBaseVirtualTree::GetLastChild(PVirtualNode Node)
{
    TVirtualNode *P = Norm(Node);
    MakeChildren(P);
    PVirtualNode C = GetLastChildNoInit(P == Ptr(1) ? nullptr : P);
    InitNode(C);
    return C;
}

PVirtualNode TBaseVirtualTree::GetFirstChildNoInit(PVirtualNode Node) const
{
    return Out(Norm(Node)->FirstChild);
}

PVirtualNode TBaseVirtualTree::GetLastChildNoInit(PVirtualNode Node) const
{
    TVirtualNode *P = Norm(Node);
    return P->FirstChild ? Out(Ptr(P->FirstChild)->PrevSibling) : nullptr;
}

PVirtualNode TBaseVirtualTree::GetNextSibling(PVirtualNode Node) const
{
    return Node ? Out(Node->NextSibling) : nullptr;
}

PVirtualNode TBaseVirtualTree::GetPreviousSibling(PVirtualNode Node) const
{
    // The first child's PrevSibling is the last child, so it must not be returned as a
    // predecessor. A record without a parent has no siblings.
    if (!Node || !Node->Parent || Ptr(Node->Parent)->FirstChild == Node->Self)
        return nullptr;
    return Out(Node->PrevSibling);
}

bool TBaseVirtualTree::HasAsParent(PVirtualNode Node, PVirtualNode Parent) const
{
    if (!Node || !Parent)
        return false;
    // Climbs through all levels, so a distant ancestor counts. The node itself does not.
    for (TVirtualNode *N = Ptr(Node->Parent); N; N = Ptr(N->Parent))
        if (N == Parent)
            return true;
    return false;
}

// ---- states

void TBaseVirtualTree::InitNode(PVirtualNode Node)
{
    if (!Node || Node->Has(vsInitialized) || Node->Self == 1)
        return;
    // Marked before the handler is called, so a call back into the tree from there does not
    // initialise the node twice.
    Node->States |= vsInitialized | vsOnFreeNodeCallRequired;
    TVirtualNodeInitStates S = 0;
    // The handler starts with the current answer and can withdraw it; without a handler the flag
    // survives.
    if (Node->Has(vsHasChildren))
        S |= ivsHasChildren;
    const quint32 Id = Node->Self;
    if (OnInitNode)
        OnInitNode(Out(Node->Parent), Node, S);
    Node = Ptr(Id);
    TVirtualNode *Parent = Ptr(Node->Parent);
    // A new unchecked child under a checked tri-state parent takes on the check. UpdateParentCheck
    // counts on this when it values children not initialised yet. A mixed parent hands nothing
    // down.
    if (FAutoTristateTracking && Parent && Parent->CheckType == ctTriStateCheckBox &&
        (Node->CheckType == ctCheckBox || Node->CheckType == ctTriStateCheckBox) &&
        !IsMixed(TCheckState(Parent->CheckState)) && !IsChecked(TCheckState(Node->CheckState)))
        Node->CheckState = IsChecked(TCheckState(Parent->CheckState)) ? csCheckedNormal : csUncheckedNormal;
    if (S & ivsDisabled)
        Node->States |= vsDisabled;
    if (S & ivsMultiline)
        Node->States |= vsMultiline;
    if (S & ivsHasChildren)
        Node->States |= vsHasChildren;
    else if (!Node->ChildCount)
        Node->States &= ~quint32(vsHasChildren);
    // Applied through the setters so that the count and the handlers stay in step. Expanding comes
    // after the children flag, because MakeChildren refuses a node without it.
    if (S & ivsSelected)
        SetSelected(Node, true);
    if (S & ivsExpanded)
        SetExpanded(Node, true);
    NodeChanged(Node);
}

void TBaseVirtualTree::ReinitNode(PVirtualNode Node, bool Recursive)
{
    if (!Node)
        return;
    // OnInitNode runs again with the old data in place, as OnFreeNode is not called in between.
    // The measured height is dropped with it.
    Node->States &= ~quint32(vsInitialized | vsHeightMeasured);
    InitNode(Node);
    // Goes over children that exist already and does not make new ones.
    if (Recursive)
        for (PVirtualNode C = GetFirstChildNoInit(Node); C; C = GetNextSibling(C))
            ReinitNode(C, true);
    Changed();
}

void TBaseVirtualTree::SetVisible(PVirtualNode Node, bool Value)
{
    // Hiding a node takes its whole subtree out of the rows, while the flags below it stay as they
    // are.
    if (!Node || Node->Has(vsVisible) == Value)
        return;
    if (Value)
        Node->States |= vsVisible;
    else
        Node->States &= ~quint32(vsVisible);
    Changed();
}

void TBaseVirtualTree::SetExpanded(PVirtualNode Node, bool Value)
{
    if (!Node || Node->Self == 1 || Node->Has(vsExpanded) == Value)
        return;
    if (Value) {
        // The children are made before OnExpanding is asked. If there turn out to be none, the
        // node stays collapsed and no handler is called.
        MakeChildren(Node);
        if (!Node->ChildCount)
            return;
        bool Allowed = true;
        if (OnExpanding)
            OnExpanding(Node, Allowed);
        if (!Allowed)
            return;
        Node->States |= vsExpanded;
        // The rows are already stale when OnExpanded runs, so the handler sees the new ones.
        Changed();
        if (OnExpanded)
            OnExpanded(Node);
    } else {
        bool Allowed = true;
        if (OnCollapsing)
            OnCollapsing(Node, Allowed);
        if (!Allowed)
            return;
        // Children and their own expanded flags are kept, so expanding again restores the same
        // picture.
        Node->States &= ~quint32(vsExpanded);
        Changed();
        if (OnCollapsed)
            OnCollapsed(Node);
    }
}

void TBaseVirtualTree::FullExpand(PVirtualNode Node)
{
    BeginUpdate();
    // Stop is the first node behind the subtree: the next sibling, or that of the nearest ancestor
    // having one. If it stays null, the walk runs to the end of the tree.
    PVirtualNode Stop = Node ? GetNextSibling(Node) : nullptr;
    if (Node && !Stop)
        for (PVirtualNode P = NodeParent(Node); P && !Stop; P = NodeParent(P))
            Stop = GetNextSibling(P);
    for (PVirtualNode N = Node ? Node : GetFirst(); N && N != Stop; N = GetNext(N))
        if (N->Has(vsHasChildren) && !N->Has(vsExpanded)) {
            // With handlers present each node goes through SetExpanded, so each can be refused.
            // Without them the flag is set directly, and one Changed after the loop covers all.
            if (OnExpanding || OnExpanded) {
                SetExpanded(N, true);
            } else {
                MakeChildren(N);
                if (N->ChildCount)
                    N->States |= vsExpanded;
            }
        }
    Changed();
    EndUpdate();
}

void TBaseVirtualTree::FullCollapse(PVirtualNode Node)
{
    BeginUpdate();
    PVirtualNode Stop = Node ? GetNextSibling(Node) : nullptr;
    if (Node && !Stop)
        for (PVirtualNode P = NodeParent(Node); P && !Stop; P = NodeParent(P))
            Stop = GetNextSibling(P);
    // Walks without initialising, so collapsing does not load nodes just to close them.
    for (PVirtualNode N = Node ? Node : GetFirstNoInit(); N && N != Stop; N = GetNextNoInit(N))
        if (N->Has(vsExpanded))
            SetExpanded(N, false);
    EndUpdate();
}

void TBaseVirtualTree::SetSelected(PVirtualNode Node, bool Value)
{
    // Setting the same value twice must not count twice, since FSelectedCount has to equal the
    // number of nodes with vsSelected.
    if (!Node || Node->Self == 1 || Node->Has(vsSelected) == Value)
        return;
    if (Value) {
        Node->States |= vsSelected;
        ++FSelectedCount;
    } else {
        Node->States &= ~quint32(vsSelected);
        --FSelectedCount;
    }
    SelectionChanged(Node);
}

void TBaseVirtualTree::ClearSelection()
{
    if (!FSelectedCount)
        return;
    // Stops as soon as the count reaches 0 and reports once with null, not for each node.
    for (PVirtualNode N = GetFirstNoInit(); N && FSelectedCount; N = GetNextNoInit(N))
        if (N->Has(vsSelected)) {
            N->States &= ~quint32(vsSelected);
            --FSelectedCount;
        }
    SelectionChanged(nullptr);
}

void TBaseVirtualTree::SetMultiLine(PVirtualNode Node, bool Value)
{
    if (!Node || Node->Has(vsMultiline) == Value)
        return;
    // The check above made sure the value differs, so flipping the bit sets the right one.
    Node->States ^= vsMultiline;
    Node->States &= ~quint32(vsHeightMeasured);
    NodeChanged(Node);
}

void TBaseVirtualTree::SetDisabled(PVirtualNode Node, bool Value)
{
    if (!Node || Node->Has(vsDisabled) == Value)
        return;
    Node->States ^= vsDisabled;
    NodeChanged(Node);
}

int TBaseVirtualTree::NodeHeight(PVirtualNode Node) const
{
    // A stored height of 0 stands for the default.
    return Node && Node->NodeHeight ? Node->NodeHeight : FDefaultNodeHeight;
}

void TBaseVirtualTree::SetNodeHeight(PVirtualNode Node, int Value)
{
    if (!Node)
        return;
    // The default is stored as 0, so such a node follows later changes of the default. Others are
    // clamped to 16 bits: 0 becomes 1, and 70000 becomes 65535.
    const quint16 H = Value == FDefaultNodeHeight ? 0 : quint16(std::clamp(Value, 1, 65535));
    if (H == Node->NodeHeight)
        return;
    // Counts nodes with a height of their own; while it is 0, RebuildRows does without a table of
    // row tops.
    if (!Node->NodeHeight)
        ++FOwnHeights;
    else if (!H)
        --FOwnHeights;
    Node->NodeHeight = H;
    Changed();
}

void TBaseVirtualTree::InvalidateNodeHeight(PVirtualNode Node)
{
    if (Node) {
        Node->States &= ~quint32(vsHeightMeasured);
        NodeChanged(Node);
    }
}

void TBaseVirtualTree::SetDefaultNodeHeight(int Value)
{
    // At least 1, because RowAt divides by it.
    Value = std::max(Value, 1);
    if (Value == FDefaultNodeHeight)
        return;
    FDefaultNodeHeight = Value;
    Changed();
}

// ---- check boxes

void TBaseVirtualTree::SetCheckType(PVirtualNode Node, TCheckType Value)
{
    if (!Node || Node->CheckType == Value)
        return;
    Node->CheckType = Value;
    NodeChanged(Node);
}

void TBaseVirtualTree::SetCheckStateRaw(TVirtualNode *N, TCheckState S)
{
    // Calls no check handlers and passes nothing to parents or children, which is why the
    // recursive methods use it.
    if (N->CheckState != S) {
        N->CheckState = S;
        NodeChanged(N);
    }
}

void TBaseVirtualTree::CheckChildrenTo(TVirtualNode *N, TCheckState S)
{
    for (TVirtualNode *C = Ptr(N->FirstChild); C; C = Ptr(C->NextSibling)) {
        if (C->CheckType != ctCheckBox && C->CheckType != ctTriStateCheckBox)
            continue;
        // A disabled child keeps its state, and so does everything below it.
        if (C->Has(vsDisabled))
            continue;
        SetCheckStateRaw(C, S);
        if (C->CheckType == ctTriStateCheckBox)
            CheckChildrenTo(C, S);
    }
}

void TBaseVirtualTree::UpdateParentCheck(TVirtualNode *N)
{
    for (TVirtualNode *P = Ptr(N->Parent); P && P->Self != 1 && P->CheckType == ctTriStateCheckBox;
         P = Ptr(P->Parent)) {
        int Checked = 0, Unchecked = 0;
        for (TVirtualNode *C = Ptr(P->FirstChild); C; C = Ptr(C->NextSibling)) {
            // A child not initialised yet takes the parent's state when it is.
            const bool Later = !C->Has(vsInitialized) && C->CheckType == ctNone;
            if (!Later && C->CheckType != ctCheckBox && C->CheckType != ctTriStateCheckBox)
                continue;
            // A mixed child counts on both sides, so it always makes the parent mixed. Two checked
            // children and a mixed one give 3 and 1, hence mixed.
            const auto S = TCheckState(Later ? P->CheckState : C->CheckState);
            if (IsChecked(S))
                ++Checked;
            else if (IsMixed(S))
                ++Checked, ++Unchecked;
            else
                ++Unchecked;
        }
        if (!Checked && !Unchecked)
            return;
        const TCheckState New = !Unchecked ? csCheckedNormal : !Checked ? csUncheckedNormal : csMixedNormal;
        // An unchanged parent cannot change its own parents, so the climb ends.
        if (P->CheckState == New)
            return;
        SetCheckStateRaw(P, New);
    }
}

bool TBaseVirtualTree::SetCheckState(PVirtualNode Node, TCheckState Value)
{
    if (!Node || Node->Self == 1)
        return false;
    bool Allowed = true;
    TCheckState New = Value;
    // The handler may refuse, or put another state in New, which is then used throughout.
    if (OnChecking)
        OnChecking(Node, New, Allowed);
    if (!Allowed)
        return false;
    Node->States |= vsChecking;
    SetCheckStateRaw(Node, New);
    // The other radio buttons under the same parent are cleared with the raw setter, so the owner
    // gets OnChecked for the chosen one alone.
    if (Node->CheckType == ctRadioButton && IsChecked(New))
        for (TVirtualNode *S = Ptr(Ptr(Node->Parent)->FirstChild); S; S = Ptr(S->NextSibling))
            if (S != Node && S->CheckType == ctRadioButton)
                SetCheckStateRaw(S, csUncheckedNormal);
    if (FAutoTristateTracking && (Node->CheckType == ctCheckBox || Node->CheckType == ctTriStateCheckBox)) {
        // Down first, then up. A mixed state is not passed down, since it says nothing about a
        // single child.
        if (Node->CheckType == ctTriStateCheckBox && !IsMixed(New))
            CheckChildrenTo(Node, IsChecked(New) ? csCheckedNormal : csUncheckedNormal);
        UpdateParentCheck(Node);
    }
    Node->States &= ~quint32(vsChecking);
    if (OnChecked)
        OnChecked(Node);
    return true;
}

// ---- sorting: SortChildren is in tree_sort.cpp

void TBaseVirtualTree::Sort(PVirtualNode Node, TColumnIndex Column, TSortDirection Direction, bool DoInit)
{
    // Built once and shared by all comparisons, with the rules of the default locale.
    QCollator Collator{QLocale()};
    SortChildren(Norm(Node), Column, Direction, DoInit, &Collator);
    Changed();
}

void TBaseVirtualTree::SortTree(TColumnIndex Column, TSortDirection Direction, bool DoInit)
{
    QCollator Collator{QLocale()};
    SortChildren(Ptr(1), Column, Direction, DoInit, &Collator);
    // The top level is sorted first, and each node's children before the walk moves on from it, so
    // the next step follows links already in their new order.
    for (PVirtualNode N = GetFirstNoInit(); N; N = GetNextNoInit(N))
        if (N->ChildCount > 1)
            SortChildren(N, Column, Direction, DoInit, &Collator);
    Changed();
}

// ---- rows

void TBaseVirtualTree::RebuildRows()
{
    FRows.clear();
    FRows.reserve(Ptr(1)->ChildCount);
    // Depth-first over expanded visible nodes.
    TVirtualNode *N = Ptr(Ptr(1)->FirstChild);
    while (N) {
        // A hidden node is skipped along with its subtree, since the walk goes down just from a
        // visible, expanded one.
        if (N->Has(vsVisible)) {
            FRows.push_back(N->Self);
            if (N->FirstChild && N->Has(vsExpanded)) {
                N = Ptr(N->FirstChild);
                continue;
            }
        }
        // At the end of a sibling list, climbs until an ancestor has a next sibling; arriving at
        // the root ends the walk.
        while (N && !N->NextSibling) {
            N = Ptr(N->Parent);
            if (N && N->Self == 1)
                N = nullptr;
        }
        if (N)
            N = Ptr(N->NextSibling);
    }
    FRowTops.clear();
    if (FOwnHeights) {
        // One entry more than rows, the last being the total height: rows of 20, 30 and 20 give 0,
        // 20, 50, 70. An empty table means all rows have the default height.
        FRowTops.resize(FRows.size() + 1);
        int Y = 0;
        for (size_t i = 0; i < FRows.size(); ++i) {
            FRowTops[i] = Y;
            Y += NodeHeight(Ptr(FRows[i]));
        }
        FRowTops[FRows.size()] = Y;
    }
    FRowsValid = true;
}

quint32 TBaseVirtualTree::RowCount()
{
    if (!FRowsValid)
        RebuildRows();
    return quint32(FRows.size());
}

quint32 TBaseVirtualTree::VisibleCount()
{
    return RowCount();
}

PVirtualNode TBaseVirtualTree::RowNode(quint32 Row)
{
    return Row < RowCount() ? Ptr(FRows[Row]) : nullptr;
}

int TBaseVirtualTree::RowTop(quint32 Row)
{
    // Called for its effect: it rebuilds stale rows before FRowTops is read.
    RowCount();
    if (FRowTops.empty())
        return int(Row) * FDefaultNodeHeight;
    // A row past the end gives the total height, on which ContentHeight relies.
    return FRowTops[std::min<size_t>(Row, FRows.size())];
}

int TBaseVirtualTree::ContentHeight()
{
    return RowTop(RowCount());
}

int TBaseVirtualTree::RowAt(int Y)
{
    const quint32 Count = RowCount();
    if (Y < 0 || !Count)
        return -1;
    if (FRowTops.empty()) {
        const int R = Y / FDefaultNodeHeight;
        return quint32(R) < Count ? R : -1;
    }
    // Finds the first top greater than Y and goes back one: with tops 0, 20, 50, 70, Y = 25 lands
    // on 50 and gives row 1. Y = 70 gives 3, which is no row, so -1.
    auto It = std::upper_bound(FRowTops.begin(), FRowTops.end(), Y);
    const int R = int(It - FRowTops.begin()) - 1;
    return R >= 0 && quint32(R) < Count ? R : -1;
}

int TBaseVirtualTree::RowIndexOf(PVirtualNode Node)
{
    if (!Node || !IsFullyVisible(Node))
        return -1;
    RowCount();
    // A linear search over the rows, so the cost grows with the tree; the check above spares it
    // for nodes that are not shown.
    auto It = std::find(FRows.begin(), FRows.end(), Node->Self);
    return It == FRows.end() ? -1 : int(It - FRows.begin());
}

size_t TBaseVirtualTree::StructureBytes() const
{
    // Counts reserved capacity, not just what is in use. The data blocks of the nodes are left
    // out.
    return FChunks.size() * ChunkSize * sizeof(TVirtualNode) + FChunks.capacity() * sizeof(Chunk) +
           FFree.capacity() * sizeof(quint32) + FRows.capacity() * sizeof(quint32) +
           FRowTops.capacity() * sizeof(int);
}
