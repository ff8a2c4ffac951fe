#pragma once
// The tree proxy: a tree of node managers (node_managers.h) shown in one tree grid.
//
// Where the grid wrapper lays one record set into a grid, the proxy lets several managers, each
// over its own source, make the levels of one tree: all at once or on expansion. It answers the
// tree's text and order questions through the managers, paints band colours, moves in the tree
// with Left and Right, copies a cell with Ctrl+C, holds change notices back while a navigation
// key is held, highlights the incremental-search prefix and shows a hint over an empty tree.
// An update bracket keeps focus and expansion across a rebuild; LoadState and SaveState keep
// the tree's state in the settings store (tree_proxy_state.cpp).
//
// The proxy owns the root managers and takes over events of the tree, putting back what it found
// when it is freed. The hint label is a child of the tree's viewport (Qt's parent is its only
// owner); the proxy removes it early when it goes first.

#include "ui/node_managers.h"

#include <QLabel>
#include <QPointer>

#include <memory>
#include <vector>

class TbuField;

// A node remembered across a rebuild: its manager and the manager's id of it.
class TSaveNode
{
public:
    TbuNodeManager *Owner = nullptr;
    QVariant ID;
};

class TbuTreeProxy
{
public:
    TbuTreeProxy(TVirtualStringTree *ATree, std::unique_ptr<TbuNodeManager> ARoot);
    virtual ~TbuTreeProxy();
    TbuTreeProxy(const TbuTreeProxy &) = delete;
    TbuTreeProxy &operator=(const TbuTreeProxy &) = delete;

    TbuNodeManager *Root() const { return FRoot.get(); }
    TVirtualStringTree *Tree() const { return FTree.data(); }
    bool SmoothChanging() const { return FSmoothChanging; }
    void SetSmoothChanging(bool V) { FSmoothChanging = V; }
    QString RegPrefix() const { return FRegPrefix; }
    void SetRegPrefix(const QString &V) { FRegPrefix = V; }
    bool UseDataHintLabel() const { return FUseDataHintLabel; }
    void SetUseDataHintLabel(bool V);
    QString stNoDataRequested() const;
    void SetstNoDataRequested(const QString &V) { FstNoDataRequested = V; }
    QString stNoDataFound() const;
    void SetstNoDataFound(const QString &V) { FstNoDataFound = V; }
    QLabel *DataHintLabel() const { return FDataHintLabel; }
    // Band mode (the form library's band line mode; our tree grid has no line modes): rows take
    // their manager's band colour and the indent columns of their ancestors' bands.
    bool BandMode() const { return FBandMode; }
    void SetBandMode(bool V);

    // ---- building
    void InitTree(bool Recursive);
    void ExpandTree(int Level);
    void ClearTree();

    // ---- nodes and records
    void SelectNode(PVirtualNode Node, bool CallOnChange);
    PVirtualNode FindNode(TbuRecord ARecord);
    void DeleteNode(TbuRecord ARecord);
    void UpdateNode(TbuRecord ARecord);
    TbuRecord GetNodeRecord(PVirtualNode Node) const;
    TbuNodeManager *GetNodeManager(PVirtualNode Node) const;
    int GetNodeManagerLevel(PVirtualNode Node) const;
    PVirtualNode GetNearestNode(PVirtualNode Node);
    TbuRecord GetNearestRecord();
    TbuRecord CurrentRecord() const;
    void SetCurrentRecord(TbuRecord ARecord);
    int CurrentTag() const;
    // Records of the selected nodes, in selection order, whose manager's tag is ATag (-1: any).
    std::vector<TbuRecord> GetSelectedRecords(int ATag) const;
    // The same into AList (emptied first); returns it.
    std::vector<TbuRecord> &GetSelectedRecords(int ATag, std::vector<TbuRecord> &AList) const;
    bool IsRecordSelectedByTag(int ATag, bool AMulti) const;
    void SelectRecords(const std::vector<TbuRecord> &RecordsList, int ATag);
    TColumnIndex GetColumn(TbuField *AField) const;
    TbuField *GetDataField(TColumnIndex Column) const;
    // A field bound to a column: the screen stores it in the column's Tag.
    static void BindColumnField(TVirtualTreeColumn &Column, TbuField *AField);

    // ---- update bracket and saved state
    void BeginUpdate();
    void EndUpdate(bool ExpandFocusedNode = false);
    void CancelUpdate();
    int UpdateCount() const { return FUpdateCount; }
    QString GetNodeUniqName(PVirtualNode Node) const;
    virtual void LoadState(const QString &Section, bool LoadExpanded, bool LoadFocused, bool LoadSelected,
                           bool LoadColumns, bool LoadOffSet);
    virtual void SaveState(const QString &Section, bool SaveExpanded, bool SaveFocused, bool SaveSelected,
                           bool SaveColumns, bool SaveOffSet);

    // ---- the tree's events, as the proxy answers them
    void OnBeforeItemErase(QPainter &Canvas, PVirtualNode Node, QRect ItemRect, QColor &ItemColor,
                           TItemEraseAction &EraseAction);
    void OnAfterCellPaint(QPainter &Canvas, PVirtualNode Node, TColumnIndex Column, QRect CellRect);
    void OnCompareNodes(PVirtualNode Node1, PVirtualNode Node2, TColumnIndex Column, int &Result);
    void OnGetText(PVirtualNode Node, TColumnIndex Column, TVSTTextType TextType, QString &CellText);
    void OnKeyDown(int &Key, Qt::KeyboardModifiers Shift);
    void OnKeyUp(int &Key, Qt::KeyboardModifiers Shift);
    void OnChange(PVirtualNode Node);
    void OnMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void OnStateChange(TVirtualTreeStates Enter, TVirtualTreeStates Leave);
    void OnIncrementalSearch(PVirtualNode Node, const QString &SearchText, int &Result);

    // The node of the change notice held back (nil when none).
    PVirtualNode PendingChangeNode() const { return FLastNode; }

private:
    void OnInitChildren(PVirtualNode Node, quint32 &ChildCount);
    void OnFreeNode(PVirtualNode Node);
    void UpdateDataHintLabel(bool AfterInit);
    void DeliverChange();
    // Calls the tree's current change handler (the proxy's while it is installed).
    void CallTreeChange(PVirtualNode Node);
    PbuNodeData Data(PVirtualNode Node) const;
    // Depth-first, a node's children before the node (the order of the bracket's memory).
    void WalkChildrenFirst(PVirtualNode Parent, const std::function<void(PVirtualNode)> &Visit);

    // Guarded: a tree freed first leaves the proxy nothing to put back.
    QPointer<TVirtualStringTree> FTree;
    std::unique_ptr<TbuNodeManager> FRoot;
    TColumnIndex FSearchColumn = 0;
    bool FSmoothChanging = true;
    bool FChanging = false;
    bool FNeedChangeOnDown = false;
    bool FNeedChangeOnUp = false;
    bool FNeedChangeOnMouseUp = false;
    PVirtualNode FLastNode = nullptr;
    QString FRegPrefix = QStringLiteral("grid");
    std::unique_ptr<TSaveNode> FFocusedNode;
    std::unique_ptr<std::vector<std::unique_ptr<TSaveNode>>> FExpNodes;
    int FUpdateCount = 0;
    QPointer<QLabel> FDataHintLabel;
    bool FUseDataHintLabel = false;
    bool FBandMode = false;
    QString FstNoDataFound;
    QString FstNoDataRequested;

    // What the tree had, and what the proxy installed (put back only while still the proxy's).
    struct TOld
    {
        decltype(TVirtualStringTree::OnBeforeItemErase) BeforeItemErase, MyBeforeItemErase;
        decltype(TVirtualStringTree::OnAfterCellPaint) AfterCellPaint, MyAfterCellPaint;
        decltype(TVirtualStringTree::OnCompareNodes) CompareNodes, MyCompareNodes;
        decltype(TVirtualStringTree::OnGetText) MyGetText;
        decltype(TVirtualStringTree::OnInitChildren) MyInitChildren;
        decltype(TVirtualStringTree::OnKeyDown) KeyDown, MyKeyDown;
        decltype(TVirtualStringTree::OnKeyUp) KeyUp, MyKeyUp;
        decltype(TVirtualStringTree::OnChange) Change, MyChange;
        decltype(TVirtualStringTree::OnMouseUp) MouseUp, MyMouseUp;
        decltype(TVirtualStringTree::OnStateChange) StateChange, MyStateChange;
        decltype(TVirtualStringTree::OnIncrementalSearch) MyIncrementalSearch;
        decltype(TVirtualStringTree::OnFreeNode) FreeNode, MyFreeNode;
    } FOld;
};
