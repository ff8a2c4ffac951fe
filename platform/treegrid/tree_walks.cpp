// The tree's walks: the first, next, previous and last nodes, visible or selected, with and without
// their initialisation (see tree_nodes.h).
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

// ---- walks

PVirtualNode TBaseVirtualTree::GetFirstNoInit() const
{
    return Out(Ptr(1)->FirstChild);
}

// Steps in depth-first order: the first child, else the next sibling of the node or of its nearest
// ancestor that has one. For top nodes A and D, where A has children B and C, the order is A, B,
// C, D; from C the climb reaches A and takes its sibling D.
PVirtualNode TBaseVirtualTree::GetNextNoInit(PVirtualNode Node) const
{
    if (!Node)
        return nullptr;
    if (Node->FirstChild)
        return Ptr(Node->FirstChild);
    for (TVirtualNode *N = Node; N && N->Self != 1; N = Ptr(N->Parent))
        if (N->NextSibling)
            return Ptr(N->NextSibling);
    return nullptr;
}

PVirtualNode TBaseVirtualTree::GetPreviousNoInit(PVirtualNode Node) const
{
    if (!Node)
        return nullptr;
    PVirtualNode P = GetPreviousSibling(Node);
    if (!P)
        return Out(Node->Parent);
    // The first child's PrevSibling holds the last child, so each level is crossed in one hop.
    // With A(B, C) followed by D, going back from D lands on C, not on A.
    while (P->FirstChild)
        P = Ptr(Ptr(P->FirstChild)->PrevSibling);
    return P;
}

PVirtualNode TBaseVirtualTree::GetLastNoInit(PVirtualNode Node) const
{
    TVirtualNode *N = Norm(Node);
    // Hands back the argument rather than N, so a null Node with nothing beneath it stays null
    // instead of becoming the root.
    if (!N->FirstChild)
        return Node;
    while (N->FirstChild)
        N = Ptr(Ptr(N->FirstChild)->PrevSibling);
    return N;
}

PVirtualNode TBaseVirtualTree::GetFirst()
{
    PVirtualNode N = GetFirstNoInit();
    InitNode(N);
    return N;
}

PVirtualNode TBaseVirtualTree::GetNext(PVirtualNode Node)
{
    if (!Node)
        return nullptr;
    InitNode(Node);
    // The children must exist before the structural step, or GetNextNoInit would pass over a
    // branch that is not made yet.
    MakeChildren(Node);
    PVirtualNode N = GetNextNoInit(Node);
    InitNode(N);
    return N;
}

PVirtualNode TBaseVirtualTree::GetPrevious(PVirtualNode Node)
{
    if (!Node)
        return nullptr;
    PVirtualNode P = GetPreviousSibling(Node);
    if (!P)
        return Out(Node->Parent);
    // Same descent as GetPreviousNoInit, but each node is initialised and given its children
    // before FirstChild is read, as the last descendant may not exist until then.
    for (;;) {
        InitNode(P);
        MakeChildren(P);
        if (!P->FirstChild)
            return P;
        P = Ptr(Ptr(P->FirstChild)->PrevSibling);
    }
}

PVirtualNode TBaseVirtualTree::GetLast(PVirtualNode Node)
{
    TVirtualNode *N = Norm(Node);
    for (;;) {
        if (N != Ptr(1)) {
            InitNode(N);
            MakeChildren(N);
        }
        // Still being at the root here means the tree is empty.
        if (!N->FirstChild)
            return N == Ptr(1) ? nullptr : N;
        N = Ptr(Ptr(N->FirstChild)->PrevSibling);
    }
}

// The node's own vsExpanded does not matter, only that of its ancestors. The root is left out of
// the test.
bool TBaseVirtualTree::IsFullyVisible(PVirtualNode Node) const
{
    if (!Node || !Node->Has(vsVisible))
        return false;
    for (TVirtualNode *P = Ptr(Node->Parent); P && P->Self != 1; P = Ptr(P->Parent))
        if (!P->Has(vsVisible) || !P->Has(vsExpanded))
            return false;
    return true;
}

PVirtualNode TBaseVirtualTree::GetFirstVisibleNoInit() const
{
    // Top level nodes are enough: a fully visible node deeper down has a visible top level
    // ancestor, which comes first.
    for (TVirtualNode *C = Ptr(Ptr(1)->FirstChild); C; C = Ptr(C->NextSibling))
        if (C->Has(vsVisible))
            return C;
    return nullptr;
}

PVirtualNode TBaseVirtualTree::GetNextVisibleNoInit(PVirtualNode Node) const
{
    if (!Node)
        return nullptr;
    // From a hidden node the sibling shortcuts below do not hold, so each following node is tested
    // in full.
    if (!IsFullyVisible(Node)) {
        for (PVirtualNode N = GetNextNoInit(Node); N; N = GetNextNoInit(N))
            if (IsFullyVisible(N))
                return N;
        return nullptr;
    }
    if (Node->Has(vsExpanded))
        for (TVirtualNode *C = Ptr(Node->FirstChild); C; C = Ptr(C->NextSibling))
            if (C->Has(vsVisible))
                return C;
    // Node is fully visible, so its ancestors are visible and expanded; a sibling found on the
    // climb needs only its own vsVisible.
    for (TVirtualNode *N = Node; N && N->Self != 1; N = Ptr(N->Parent))
        for (TVirtualNode *S = Ptr(N->NextSibling); S; S = Ptr(S->NextSibling))
            if (S->Has(vsVisible))
                return S;
    return nullptr;
}

PVirtualNode TBaseVirtualTree::GetPreviousVisibleNoInit(PVirtualNode Node) const
{
    if (!Node)
        return nullptr;
    if (!IsFullyVisible(Node)) {
        for (PVirtualNode N = GetPreviousNoInit(Node); N; N = GetPreviousNoInit(N))
            if (IsFullyVisible(N))
                return N;
        return nullptr;
    }
    PVirtualNode P = GetPreviousSibling(Node);
    while (P && !P->Has(vsVisible))
        P = GetPreviousSibling(P);
    if (!P)
        return Out(Node->Parent);
    // Goes down through the last visible child of each expanded node. A collapsed node, or one
    // whose children are all hidden, is itself the answer.
    for (;;) {
        if (!P->Has(vsExpanded) || !P->FirstChild)
            return P;
        PVirtualNode C = Ptr(Ptr(P->FirstChild)->PrevSibling);
        while (C && !C->Has(vsVisible))
            C = GetPreviousSibling(C);
        if (!C)
            return P;
        P = C;
    }
}

PVirtualNode TBaseVirtualTree::GetFirstVisible()
{
    PVirtualNode N = GetFirstVisibleNoInit();
    InitNode(N);
    return N;
}

PVirtualNode TBaseVirtualTree::GetNextVisible(PVirtualNode Node)
{
    // Initialised first because this can change whether Node is expanded, which decides if the
    // walk enters its children.
    InitNode(Node);
    PVirtualNode N = GetNextVisibleNoInit(Node);
    InitNode(N);
    return N;
}

PVirtualNode TBaseVirtualTree::GetPreviousVisible(PVirtualNode Node)
{
    // When initialising N expands it, the search runs again from the same Node and can now find a
    // descendant of N.
    for (;;) {
        PVirtualNode N = GetPreviousVisibleNoInit(Node);
        if (!N || N->Has(vsInitialized)) {
            return N;
        }
        InitNode(N); // may expand it: then its last child comes before
        if (!N->Has(vsExpanded))
            return N;
    }
}

PVirtualNode TBaseVirtualTree::GetLastVisible()
{
    PVirtualNode N = nullptr;
    for (TVirtualNode *C = Ptr(Ptr(1)->FirstChild); C; C = Ptr(C->NextSibling))
        if (C->Has(vsVisible))
            N = C;
    // Only nodes on the path down are initialised, each before its expanded flag and children are
    // read.
    while (N) {
        InitNode(N);
        if (!N->Has(vsExpanded) || !N->FirstChild)
            return N;
        PVirtualNode Last = nullptr;
        for (TVirtualNode *C = Ptr(N->FirstChild); C; C = Ptr(C->NextSibling))
            if (C->Has(vsVisible))
                Last = C;
        if (!Last)
            return N;
        N = Last;
    }
    return nullptr;
}

PVirtualNode TBaseVirtualTree::GetFirstSelected() const
{
    // The count spares a walk of the whole tree when nothing is selected.
    if (!FSelectedCount)
        return nullptr;
    for (PVirtualNode N = GetFirstNoInit(); N; N = GetNextNoInit(N))
        if (N->Has(vsSelected))
            return N;
    return nullptr;
}

PVirtualNode TBaseVirtualTree::GetNextSelected(PVirtualNode Node) const
{
    if (!FSelectedCount)
        return nullptr;
    for (PVirtualNode N = GetNextNoInit(Node); N; N = GetNextNoInit(N))
        if (N->Has(vsSelected))
            return N;
    return nullptr;
}

// The result is in tree order, not in the order of selecting. Each step resumes after the last
// hit, so the whole call costs one pass over the nodes.
std::vector<PVirtualNode> TBaseVirtualTree::GetSortedSelection() const
{
    std::vector<PVirtualNode> R;
    R.reserve(FSelectedCount);
    for (PVirtualNode N = GetFirstSelected(); N; N = GetNextSelected(N))
        R.push_back(N);
    return R;
}
