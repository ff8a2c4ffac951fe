#pragma once
// The result tree of the client search: one node per client of the client set, the client's
// found objects below it; in hierarchy mode the clients nest along prev_client_id. The building
// of the nodes lives here alone, so that it can move onto the grid's tree proxy later; the frame
// gives the rows and decides texts and colours.

#include "containers/container_types.h"

#include "treegrid/virtual_string_tree.h"

#include <QString>

#include <functional>
#include <vector>

class TbuDataContainer;
class TbuField;

struct TSearchNodeData
{
    TbuRecord Record;
    // Level 0: a client node; 1: an object node.
    int Tag;
};

class TSearchResultTree
{
public:
    explicit TSearchResultTree(TVirtualStringTree *ATree);

    // Rebuilds every node between BeginUpdate and EndUpdate of the tree and expands the tree.
    // ClientText is the text a client node is sorted by.
    void Build(TbuDataContainer *AContainer, const std::vector<TbuRecord> &Clients, const std::vector<TbuRecord> &Objects,
               bool Hierarchy, const std::function<QString(TbuRecord)> &ClientText);
    void Clear();

    TVirtualStringTree *Tree() const { return FTree; }
    TbuRecord NodeRecord(PVirtualNode Node) const;
    bool IsClientNode(PVirtualNode Node) const;
    // The node of the row (the client node for a client row of the client set), or nil.
    PVirtualNode FindNode(TbuRecord Record) const;
    // The first client node of that client id, or nil.
    PVirtualNode FindClientNode(qint64 ClientID) const;
    // The client node of a node: the node itself when it is a client node, else its parent.
    PVirtualNode ClientNodeOf(PVirtualNode Node) const;

private:
    TVirtualStringTree *FTree;
    TbuDataContainer *FContainer = nullptr;
};
