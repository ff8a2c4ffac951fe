#pragma once
// The node store of the tree grid.
//
// Nodes are 36-byte records in chunks of 4096 (addresses stay put while the tree grows); links are
// 32-bit node numbers, so a node costs no more than its record, its owner's data block and one
// entry of the visible-row list. Nothing is an object per node: the owner keeps what it needs in
// the data block and answers the callbacks. Nodes are initialised (OnInitNode) when first needed,
// children are asked for (OnInitChildren) when a node is first expanded or walked into.

#include "tree_events.h"

#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

class QCollator;

struct TVirtualNode;
using PVirtualNode = TVirtualNode *;
using TColumnIndex = int;
constexpr TColumnIndex NoColumn = -1;

enum TVirtualNodeState : quint16 {
    vsInitialized = 0x0001,
    vsChecking = 0x0002,
    vsDisabled = 0x0004,
    vsDeleting = 0x0008,
    vsExpanded = 0x0010,
    vsHasChildren = 0x0020,
    vsVisible = 0x0040,
    vsSelected = 0x0080,
    vsOnFreeNodeCallRequired = 0x0100,
    vsAllChildrenHidden = 0x0200,
    vsClearing = 0x0400,
    vsMultiline = 0x0800,
    vsHeightMeasured = 0x1000,
    vsToggling = 0x2000,
    vsChildrenMade = 0x4000, // OnInitChildren was asked
};

enum TVirtualNodeInitState : quint8 {
    ivsDisabled = 0x01,
    ivsExpanded = 0x02,
    ivsHasChildren = 0x04,
    ivsMultiline = 0x08,
    ivsSelected = 0x10,
    ivsReInit = 0x20,
};
using TVirtualNodeInitStates = quint8;

enum TCheckType : quint8 { ctNone, ctTriStateCheckBox, ctCheckBox, ctRadioButton, ctButton };
enum TCheckState : quint8 {
    csUncheckedNormal,
    csUncheckedPressed,
    csCheckedNormal,
    csCheckedPressed,
    csMixedNormal,
    csMixedPressed
};
inline bool IsChecked(TCheckState S) { return S == csCheckedNormal || S == csCheckedPressed; }
inline bool IsMixed(TCheckState S) { return S == csMixedNormal || S == csMixedPressed; }

enum TSortDirection : quint8 { sdAscending, sdDescending };

enum TVTNodeAttachMode : quint8 {
    amNoWhere,
    amInsertBefore,
    amInsertAfter,
    amAddChildFirst,
    amAddChildLast
};

struct TVirtualNode
{
    quint32 Index = 0;      // position among its siblings
    quint32 ChildCount = 0;
    quint32 States = 0;     // TVirtualNodeState bits
    quint16 NodeHeight = 0; // 0: the tree's default height
    quint8 CheckState = csUncheckedNormal;
    quint8 CheckType = ctNone;

    bool Has(quint32 S) const { return (States & S) != 0; }

private:
    friend class TBaseVirtualTree;
    quint32 Self = 0;
    quint32 Parent = 0;
    quint32 FirstChild = 0;
    quint32 NextSibling = 0;
    quint32 PrevSibling = 0; // of the first child: the last child
};

// What a sort asks of the owner for one node: a number or a text (sorted by collation keys made
// once per sort). Nodes with the same key keep their order.
struct TVTSortKey
{
    qint64 Number = 0;
    QString Text;
    bool IsText = false;
    void SetText(const QString &S) { Text = S; IsText = true; }
};

class TBaseVirtualTree
{
public:
    TBaseVirtualTree();
    virtual ~TBaseVirtualTree();
    TBaseVirtualTree(const TBaseVirtualTree &) = delete;
    TBaseVirtualTree &operator=(const TBaseVirtualTree &) = delete;

    // Structure.
    PVirtualNode RootNode() const { return Ptr(1); }
    PVirtualNode AddChild(PVirtualNode Parent);
    PVirtualNode InsertNode(PVirtualNode Node, TVTNodeAttachMode Mode);
    void DeleteNode(PVirtualNode Node);
    void DeleteChildren(PVirtualNode Node);
    void Clear();
    void MoveTo(PVirtualNode Source, PVirtualNode Target, TVTNodeAttachMode Mode);
    quint32 RootNodeCount() const { return Ptr(1)->ChildCount; }
    void SetRootNodeCount(quint32 Value) { SetChildCount(nullptr, Value); }
    void SetChildCount(PVirtualNode Node, quint32 Value);
    quint32 ChildCount(PVirtualNode Node) const { return Norm(Node)->ChildCount; }
    quint32 TotalCount() const { return FNodeCount; }
    quint32 VisibleCount();
    int GetNodeLevel(PVirtualNode Node) const;
    bool HasChildren(PVirtualNode Node) const;
    void SetHasChildren(PVirtualNode Node, bool Value);

    // Links (nil for none; the hidden root is never returned).
    PVirtualNode NodeParent(PVirtualNode Node) const;
    PVirtualNode GetFirstChild(PVirtualNode Node);
    PVirtualNode GetLastChild(PVirtualNode Node);
    PVirtualNode GetFirstChildNoInit(PVirtualNode Node) const;
    PVirtualNode GetLastChildNoInit(PVirtualNode Node) const;
    PVirtualNode GetNextSibling(PVirtualNode Node) const;
    PVirtualNode GetPreviousSibling(PVirtualNode Node) const;
    bool HasAsParent(PVirtualNode Node, PVirtualNode Parent) const;

    // Walks in tree order; the plain ones initialise what they pass and ask for lazy children.
    PVirtualNode GetFirst();
    PVirtualNode GetNext(PVirtualNode Node);
    PVirtualNode GetPrevious(PVirtualNode Node);
    PVirtualNode GetLast(PVirtualNode Node = nullptr);
    PVirtualNode GetFirstNoInit() const;
    PVirtualNode GetNextNoInit(PVirtualNode Node) const;
    PVirtualNode GetPreviousNoInit(PVirtualNode Node) const;
    PVirtualNode GetLastNoInit(PVirtualNode Node = nullptr) const;
    // Visible: the node and its parents are visible, the parents expanded.
    PVirtualNode GetFirstVisible();
    PVirtualNode GetNextVisible(PVirtualNode Node);
    PVirtualNode GetPreviousVisible(PVirtualNode Node);
    PVirtualNode GetLastVisible();
    PVirtualNode GetFirstVisibleNoInit() const;
    PVirtualNode GetNextVisibleNoInit(PVirtualNode Node) const;
    PVirtualNode GetPreviousVisibleNoInit(PVirtualNode Node) const;
    PVirtualNode GetFirstSelected() const;
    PVirtualNode GetNextSelected(PVirtualNode Node) const;
    std::vector<PVirtualNode> GetSortedSelection() const;
    quint32 SelectedCount() const { return FSelectedCount; }

    // States.
    void InitNode(PVirtualNode Node);
    void ReinitNode(PVirtualNode Node, bool Recursive);
    bool IsVisible(PVirtualNode Node) const { return Node && Node->Has(vsVisible); }
    void SetVisible(PVirtualNode Node, bool Value);
    bool IsFullyVisible(PVirtualNode Node) const; // visible with every parent expanded and visible
    bool Expanded(PVirtualNode Node) const { return Node && Node->Has(vsExpanded); }
    void SetExpanded(PVirtualNode Node, bool Value);
    void ToggleNode(PVirtualNode Node) { SetExpanded(Node, !Expanded(Node)); }
    void FullExpand(PVirtualNode Node = nullptr);
    void FullCollapse(PVirtualNode Node = nullptr);
    bool Selected(PVirtualNode Node) const { return Node && Node->Has(vsSelected); }
    void SetSelected(PVirtualNode Node, bool Value);
    void ClearSelection();
    bool MultiLine(PVirtualNode Node) const { return Node && Node->Has(vsMultiline); }
    void SetMultiLine(PVirtualNode Node, bool Value);
    bool IsDisabled(PVirtualNode Node) const { return Node && Node->Has(vsDisabled); }
    void SetDisabled(PVirtualNode Node, bool Value);
    int NodeHeight(PVirtualNode Node) const;
    void SetNodeHeight(PVirtualNode Node, int Value);
    void InvalidateNodeHeight(PVirtualNode Node); // measured again when next shown
    int DefaultNodeHeight() const { return FDefaultNodeHeight; }
    void SetDefaultNodeHeight(int Value);

    // Check boxes.
    TCheckType CheckType(PVirtualNode Node) const { return Node ? TCheckType(Node->CheckType) : ctNone; }
    void SetCheckType(PVirtualNode Node, TCheckType Value);
    TCheckState CheckState(PVirtualNode Node) const { return Node ? TCheckState(Node->CheckState) : csUncheckedNormal; }
    // Goes through OnChecking / OnChecked and, with tri-state tracking, updates children and parents.
    bool SetCheckState(PVirtualNode Node, TCheckState Value);
    bool AutoTristateTracking() const { return FAutoTristateTracking; }
    void SetAutoTristateTracking(bool Value) { FAutoTristateTracking = Value; }

    // Owner's data block: a size set before the first node, zero-filled for every node.
    int NodeDataSize() const { return FNodeDataSize; }
    void SetNodeDataSize(int Value);
    void *GetNodeData(PVirtualNode Node) const;
    template <class T>
    T *GetNodeData(PVirtualNode Node) const { return static_cast<T *>(GetNodeData(Node)); }
    PVirtualNode NodeFromData(const void *Data) const;

    // Sorting: by OnGetSortKey when assigned (keys made once), else by OnCompareNodes; stable.
    void Sort(PVirtualNode Node, TColumnIndex Column, TSortDirection Direction, bool DoInit = true);
    void SortTree(TColumnIndex Column, TSortDirection Direction, bool DoInit = true);

    // Update brackets: a closing call without an opening one is ignored.
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }

    // Memory of the store beyond the owner's data blocks, for the benchmarks.
    size_t StructureBytes() const;

    TVTEvent<void(PVirtualNode ParentNode, PVirtualNode Node, TVirtualNodeInitStates &InitialStates)> OnInitNode;
    TVTEvent<void(PVirtualNode Node, quint32 &ChildCount)> OnInitChildren;
    TVTEvent<void(PVirtualNode Node)> OnFreeNode;
    TVTEvent<void(int &NodeDataSize)> OnGetNodeDataSize;
    TVTEvent<void(PVirtualNode Node1, PVirtualNode Node2, TColumnIndex Column, int &Result)> OnCompareNodes;
    TVTEvent<void(PVirtualNode Node, TColumnIndex Column, TVTSortKey &Key)> OnGetSortKey;
    TVTEvent<void(PVirtualNode Node, TCheckState &NewState, bool &Allowed)> OnChecking;
    TVTEvent<void(PVirtualNode Node)> OnChecked;
    TVTEvent<void(PVirtualNode Node, bool &Allowed)> OnExpanding;
    TVTEvent<void(PVirtualNode Node)> OnExpanded;
    TVTEvent<void(PVirtualNode Node, bool &Allowed)> OnCollapsing;
    TVTEvent<void(PVirtualNode Node)> OnCollapsed;
    TVTEvent<void(PVirtualNode Node)> OnStructureChange;

    // The visible rows in display order (rebuilt when the structure changed).
    quint32 RowCount();
    PVirtualNode RowNode(quint32 Row);
    int RowTop(quint32 Row);      // in pixels from the top of the content
    int RowIndexOf(PVirtualNode Node); // -1 when not shown
    int RowAt(int Y);             // -1 below the last row
    int ContentHeight();

protected:
    // Something that is shown changed: the view repaints (never called inside an update bracket).
    virtual void StructureChanged() {}
    virtual void NodeChanged(PVirtualNode) {}
    virtual void NodeFreeing(PVirtualNode) {}
    virtual void SelectionChanged(PVirtualNode) {}
    void InvalidateRows();
    bool InUpdate() const { return FUpdateCount > 0; }

private:
    static constexpr int ChunkBits = 12;
    static constexpr quint32 ChunkSize = 1u << ChunkBits;
    struct Chunk
    {
        std::unique_ptr<TVirtualNode[]> Nodes;
        std::unique_ptr<unsigned char[]> Data;
    };

    TVirtualNode *Ptr(quint32 Id) const
    {
        return Id ? &FChunks[Id >> ChunkBits].Nodes[Id & (ChunkSize - 1)] : nullptr;
    }
    TVirtualNode *Norm(PVirtualNode Node) const { return Node ? Node : Ptr(1); }
    PVirtualNode Out(quint32 Id) const { return Id > 1 ? Ptr(Id) : nullptr; }
    quint32 NewNode();
    void FreeNodeRec(TVirtualNode *N);
    void Link(TVirtualNode *Parent, TVirtualNode *N, TVirtualNode *Before); // Before nil: at the end
    void Unlink(TVirtualNode *N);
    void Renumber(TVirtualNode *Parent);
    void DeleteSubtree(TVirtualNode *N);
    void MakeChildren(TVirtualNode *N);
    void Changed();
    void RebuildRows();
    void SortChildren(TVirtualNode *Parent, TColumnIndex Column, TSortDirection Direction, bool DoInit,
                      QCollator *Collator);
    void CheckChildrenTo(TVirtualNode *N, TCheckState S);
    void UpdateParentCheck(TVirtualNode *N);
    void SetCheckStateRaw(TVirtualNode *N, TCheckState S);

    mutable std::vector<Chunk> FChunks;
    std::vector<quint32> FFree;
    quint32 FUsed = 0; // ids handed out so far (0 is nil, 1 the root)
    quint32 FNodeCount = 0;
    quint32 FSelectedCount = 0;
    int FNodeDataSize = -1;
    int FDefaultNodeHeight = 18;
    int FUpdateCount = 0;
    bool FPendingChange = false;
    bool FAutoTristateTracking = true;

    bool FRowsValid = false;
    std::vector<quint32> FRows;
    std::vector<int> FRowTops; // only while some node has its own height
    quint32 FOwnHeights = 0;
};
