#pragma once
// Node managers: the makers of the levels of a proxy tree (TbuTreeProxy, tree_proxy.h).
//
// A manager knows one source (a fixed caption, or the records of a record set), how its nodes
// hang under the nodes of the level above (by id values), what its columns show and how its
// nodes sort. Managers form a tree of their own: a chain of siblings (Next) and a first child
// (Childs); under every node a manager makes, the managers of its Childs chain make theirs.
//
// Ownership: a manager owns its Next chain and its Childs chain; the proxy owns the root.

#include "containers/container_types.h"
#include "containers/record_sets.h"
#include "treegrid/virtual_string_tree.h"

#include <QVariant>

#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

class TbuNodeManager;
class TbuField;

// The per-node block of a proxy tree (24 bytes; zero when the tree makes a node).
struct TbuNodeData
{
    TbuNodeManager *Owner;
    qint32 OwnerData;
    TbuRecord Rec;
};
using PbuNodeData = TbuNodeData *;
static_assert(sizeof(TbuNodeData) == 24);

using TVSTGetTextEvent = std::function<void(TVirtualStringTree *Sender, PVirtualNode Node, TColumnIndex Column,
                                            TVSTTextType TextType, QString &CellText)>;
using TProxyCompareEvent =
    std::function<void(TbuNodeManager *Sender, PbuNodeData Data1, PbuNodeData Data2, TColumnIndex Column, int &Result)>;

// The colour of "no band colour".
inline constexpr quint32 NoBandColor = 0;

class TbuNodeManager
{
public:
    explicit TbuNodeManager(TVirtualStringTree *ATree);
    virtual ~TbuNodeManager();
    TbuNodeManager(const TbuNodeManager &) = delete;
    TbuNodeManager &operator=(const TbuNodeManager &) = delete;

    TVirtualStringTree *Tree() const { return FTree; }
    quint32 BandColor() const { return FBandColor; }
    void SetBandColor(quint32 V) { FBandColor = V; }
    TbuNodeManager *Next() const { return FNext.get(); }
    // Takes the chain; the previous successor is freed.
    void SetNext(std::unique_ptr<TbuNodeManager> V) { FNext = std::move(V); }
    TbuNodeManager *Childs() const { return FChilds.get(); }
    void SetChilds(std::unique_ptr<TbuNodeManager> V) { FChilds = std::move(V); }
    int Level() const { return FLevel; }
    void SetLevel(int V) { FLevel = V; }
    bool SpanColumns() const { return FSpanColumns; }
    void SetSpanColumns(bool V) { FSpanColumns = V; }
    TCheckType CheckType() const { return FCheckType; }
    void SetCheckType(TCheckType V) { FCheckType = V; }
    int Tag() const { return FTag; }
    void SetTag(int V) { FTag = V; }
    TVSTGetTextEvent OnGetText;
    TProxyCompareEvent OnCompareNodes;

    // Adds this manager's nodes under ParentNode (nil: the top level).
    virtual void MakeNodes(PVirtualNode ParentNode, bool Recursive) = 0;
    // Whether MakeNodes would add at least one node under ParentNode.
    virtual bool HasNodesUnder(PVirtualNode ParentNode);
    // Identity of one of this manager's nodes (unique names, state kept across a rebuild).
    virtual QVariant GetOwnID(PVirtualNode Node) = 0;
    // The value the child managers look for in their parent-id field.
    virtual QVariant GetIDForChildren(PVirtualNode Node) = 0;
    virtual void GetText(PbuNodeData Data, int Column, TVSTTextType TextType, QString &CellText) = 0;
    virtual TbuField *GetField(int Column) = 0;
    virtual int CompareNodes(PbuNodeData Data1, PbuNodeData Data2, TColumnIndex Column);

    // True for nil and for a node of another manager.
    bool IsForeignNode(PVirtualNode Node) const;
    // Some manager of the Childs chain has nodes under ParentNode.
    bool HasChildren(PVirtualNode ParentNode);
    // All nodes under ParentNode: this manager's, then (under its own node) the child managers'.
    void InitChildren(PVirtualNode ParentNode, bool Recursive);

    PbuNodeData NodeData(PVirtualNode Node) const;
    TbuNodeManager *NodeOwner(PVirtualNode Node) const;

protected:
    // Common node making: adds the node, marks it made; returns it.
    PVirtualNode AddNode(PVirtualNode ParentNode, TbuRecord ARecord);
    // The rest of the common steps: children now (Recursive) or an expand button; a node left
    // without children under HideIfNoChildren is deleted again.
    void FinishNode(PVirtualNode Node, bool Recursive, bool HideIfNoChildren);
    // The id a parent node gives its children (Unassigned for the top level).
    QVariant ParentIDOf(PVirtualNode ParentNode) const;

    quint32 FBandColor = NoBandColor;
    std::unique_ptr<TbuNodeManager> FNext;
    std::unique_ptr<TbuNodeManager> FChilds;
    TVirtualStringTree *FTree;
    int FLevel = 0;
    bool FSpanColumns = false;
    TCheckType FCheckType = ctNone;
    int FTag = 0;
};

// One fixed caption node.
class TbuSimpleTextNode : public TbuNodeManager
{
public:
    TbuSimpleTextNode(TVirtualStringTree *ATree, const QString &AText, const QVariant &AID, bool ATransitParentID = false,
                      bool AHideIfNoChildren = false);

    QString Text() const { return FText; }
    void SetText(const QString &V) { FText = V; }
    QVariant ID() const { return FID; }
    bool TransitParentID() const { return FTransitParentID; }
    void SetTransitParentID(bool V) { FTransitParentID = V; }
    bool HideIfNoChildren() const { return FHideIfNoChildren; }
    void SetHideIfNoChildren(bool V) { FHideIfNoChildren = V; }

    void MakeNodes(PVirtualNode ParentNode, bool Recursive) override;
    bool HasNodesUnder(PVirtualNode ParentNode) override;
    QVariant GetOwnID(PVirtualNode Node) override;
    QVariant GetIDForChildren(PVirtualNode Node) override;
    void GetText(PbuNodeData Data, int Column, TVSTTextType TextType, QString &CellText) override;
    TbuField *GetField(int) override { return nullptr; }

private:
    QString FText;
    QVariant FID;
    bool FTransitParentID;
    bool FHideIfNoChildren;
};

// One node per record of a record set, optionally only the records whose parent-id field holds
// the id of the parent node.
class TbuSimpleContainerNode : public TbuNodeManager
{
public:
    // Raises the field-not-found error for a name that is no field of ARecords.
    TbuSimpleContainerNode(TVirtualStringTree *ATree, TbuRecordSet *ARecords, const QString &AIDField,
                           const QString &AParentIDField, const QString &AChildIDField, const QString &ANameFields,
                           const QString &ASortFields, bool ADescSort = false, bool AHideIfNoChildren = false);
    ~TbuSimpleContainerNode() override;

    TbuRecordSet *Records() const { return FRecords; }
    TbuField *IDField() const { return FIDField; }
    TbuField *ParentIDField() const { return FParentIDField; }
    TbuField *ChildIDField() const { return FChildIDField; }
    const std::vector<TbuField *> &Fields() const { return FFields; }
    const std::vector<TbuField *> &SortFields() const { return FSortFields; }
    bool DescSort() const { return FDescSort; }
    bool CheckChildren() const { return FCheckChildren; }
    void SetCheckChildren(bool V) { FCheckChildren = V; }
    bool HideIfNoChildren() const { return FHideIfNoChildren; }
    void SetHideIfNoChildren(bool V) { FHideIfNoChildren = V; }

    void MakeNodes(PVirtualNode ParentNode, bool Recursive) override;
    bool HasNodesUnder(PVirtualNode ParentNode) override;
    QVariant GetOwnID(PVirtualNode Node) override;
    QVariant GetIDForChildren(PVirtualNode Node) override;
    void GetText(PbuNodeData Data, int Column, TVSTTextType TextType, QString &CellText) override;
    TbuField *GetField(int Column) override;
    int CompareNodes(PbuNodeData Data1, PbuNodeData Data2, TColumnIndex Column) override;

protected:
    TbuField *FieldOf(const QString &AName) const;
    // Whether the record still belongs to the container's main record set. Answered from a set
    // of the main set's records that any change of the set drops, so that naming every node of a
    // large tree does not search the whole set once per node.
    bool IsLiveRecord(TbuRecord ARecord);

    TbuField *FIDField = nullptr;
    TbuField *FParentIDField = nullptr;
    TbuField *FChildIDField = nullptr;
    TbuRecordSet *FRecords;
    std::vector<TbuField *> FFields;
    std::vector<TbuField *> FSortFields;
    bool FDescSort;
    TbuIterator FIterator;
    bool FCheckChildren = false;
    bool FHideIfNoChildren;

private:
    TbuRecordSet *FMain = nullptr;
    TEventerHandle FMainEventer = 0;
    std::unordered_set<TbuRecord> FLive;
    bool FLiveValid = false;
};

// Records that form a tree through a self-parent id, under the nodes of the level above.
class TbuContainerNode : public TbuSimpleContainerNode
{
public:
    TbuContainerNode(TVirtualStringTree *ATree, TbuRecordSet *ARecords, const QString &AIDField,
                     const QString &ASelfParentIDField, const QString &AParentIDField, const QString &AChildIDField,
                     const QString &ANameFields, const QString &ASortFields, bool ADescSort = false,
                     bool AHideIfNoChildren = false);
    ~TbuContainerNode() override;

    TbuField *SelfParentIDField() const { return FSelfParentIDField; }
    bool AlwaisCheckParentValue() const { return FAlwaisCheckParentValue; }
    void SetAlwaisCheckParentValue(bool V) { FAlwaisCheckParentValue = V; }
    bool CheckChildren() const { return FCheckChildren2; }
    void SetCheckChildren(bool V) { FCheckChildren2 = V; }
    QVariant RootParentValue() const { return FRootParentValue; }
    void SetRootParentValue(const QVariant &V) { FRootParentValue = V; }

    // One of the two iterators loaded with the values to search, or nil (no children).
    TbuIterator *PrepareChildIterator(PVirtualNode ParentNode);
    void MakeNodes(PVirtualNode ParentNode, bool Recursive) override;
    bool HasNodesUnder(PVirtualNode ParentNode) override;

private:
    // A record already on the path from the top to ParentNode (by record or by id): making it
    // again would repeat the path for ever.
    bool IsOnPath(PVirtualNode ParentNode, TbuRecord ARecord);

    TbuField *FSelfParentIDField = nullptr;
    bool FAlwaisCheckParentValue = false;
    bool FCheckChildren2 = false;
    TbuIterator FSelfParentIterator;
    TbuIterator FAllParentsIterator;
    QVariant FRootParentValue;
};
