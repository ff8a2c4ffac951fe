/*
 * Turns the rows of a client search into a tree and answers lookups between nodes and rows. Build
 * sorts copies of both row lists, places the clients, and then hangs each object under the client
 * with the same id. Nodes keep bare row pointers, so the rows must outlive them; the tag set by
 * Build tells clients from objects in later lookups. FindClientNode also needs the container
 * remembered by Build, and finds nothing before it has run.
 */
#include "clientcard/client_search_tree.h"

#include "containers/data_container.h"
#include "containers/fields.h"

#include <QCollator>
#include <QHash>
#include <QSet>

#include <algorithm>

TSearchResultTree::TSearchResultTree(TVirtualStringTree *ATree) : FTree(ATree)
{
    // Set before any node is added, since each node's data must have room for the whole structure.
    FTree->SetNodeDataSize(sizeof(TSearchNodeData));
}

void TSearchResultTree::Clear()
{
    FTree->Clear();
}

void TSearchResultTree::Build(TbuDataContainer *AContainer, const std::vector<TbuRecord> &Clients,
                              const std::vector<TbuRecord> &Objects, bool Hierarchy,
                              const std::function<QString(TbuRecord)> &ClientText)
{
    FContainer = AContainer;
    TbuField *clientId = AContainer->FieldByName(u"client_id");
    TbuField *prevId = AContainer->FieldByName(u"prev_client_id");
    TbuField *tbl = AContainer->FieldByName(u"tbl");
    TbuField *name = AContainer->FieldByName(u"name");

    QCollator collator(QLocale(QLocale::Russian));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Digits compare as numbers, so "Client 9" comes before "Client 10".
    collator.setNumericMode(true);

    std::vector<TbuRecord> clients = Clients;
    std::stable_sort(clients.begin(), clients.end(), [&](TbuRecord A, TbuRecord B) {
        return collator.compare(ClientText(A), ClientText(B)) < 0;
    });
    std::vector<TbuRecord> objects = Objects;
    std::stable_sort(objects.begin(), objects.end(), [&](TbuRecord A, TbuRecord B) {
        const QChar ta = tbl->AsChar(A), tb = tbl->AsChar(B);
        if (ta != tb)
            return ta < tb;
        return collator.compare(name->AsString(A), name->AsString(B)) < 0;
    });

    FTree->BeginUpdate();
    FTree->Clear();
    QHash<qint64, PVirtualNode> clientNodes;
    QHash<qint64, TbuRecord> byId;
    // When two rows share a client id, the later one in sort order stays here, while the client
    // still gets a single node.
    for (TbuRecord r : clients)
        byId.insert(clientId->AsInt64(r), r);

    // A client's node, made after its predecessor's in hierarchy mode; a chain that comes back
    // to a client already on the way stops there.
    std::function<PVirtualNode(TbuRecord, QSet<qint64> &)> place = [&](TbuRecord R, QSet<qint64> &Path) -> PVirtualNode {
        const qint64 id = clientId->AsInt64(R);
        // A client may already have been placed as the predecessor of an earlier one.
        if (PVirtualNode done = clientNodes.value(id))
            return done;
        PVirtualNode parent = nullptr;
        if (Hierarchy && !prevId->IsNull(R)) {
            const qint64 prev = prevId->AsInt64(R);
            Path.insert(id);
            // Take A and B naming each other as predecessor. Placing A puts A on the path and goes
            // on to B; B finds A on the path and becomes a root, and A ends up below B. Without
            // the path the recursion would not end.
            if (!Path.contains(prev) && byId.contains(prev))
                parent = place(byId.value(prev), Path);
        }
        PVirtualNode node = FTree->AddChild(parent);
        *FTree->GetNodeData<TSearchNodeData>(node) = {R, 0};
        clientNodes.insert(id, node);
        return node;
    };
    for (TbuRecord r : clients) {
        QSet<qint64> path;
        place(r, path);
    }
    for (TbuRecord r : objects) {
        PVirtualNode parent = clientNodes.value(clientId->AsInt64(r));
        // An object whose client is not in the client set gets no node.
        if (!parent)
            continue;
        PVirtualNode node = FTree->AddChild(parent);
        *FTree->GetNodeData<TSearchNodeData>(node) = {r, 1};
    }
    FTree->FullExpand();
    FTree->EndUpdate();
}

TbuRecord TSearchResultTree::NodeRecord(PVirtualNode Node) const
{
    if (!Node)
        return nullptr;
    const auto *d = FTree->GetNodeData<TSearchNodeData>(Node);
    return d ? d->Record : nullptr;
}

bool TSearchResultTree::IsClientNode(PVirtualNode Node) const
{
    if (!Node)
        return false;
    const auto *d = FTree->GetNodeData<TSearchNodeData>(Node);
    return d && d->Tag == 0;
}

PVirtualNode TSearchResultTree::FindNode(TbuRecord Record) const
{
    if (!Record)
        return nullptr;
    for (PVirtualNode n = FTree->GetFirstNoInit(); n; n = FTree->GetNextNoInit(n))
        if (NodeRecord(n) == Record)
            return n;
    return nullptr;
}

PVirtualNode TSearchResultTree::FindClientNode(qint64 ClientID) const
{
    for (PVirtualNode n = FTree->GetFirstNoInit(); n; n = FTree->GetNextNoInit(n)) {
        if (!IsClientNode(n))
            continue;
        TbuRecord r = NodeRecord(n);
        TbuField *f = FContainer ? FContainer->FieldByName(u"client_id") : nullptr;
        if (r && f && f->AsInt64(r) == ClientID)
            return n;
    }
    return nullptr;
}

PVirtualNode TSearchResultTree::ClientNodeOf(PVirtualNode Node) const
{
    // Ends with nil if no client node is met on the way up.
    while (Node && !IsClientNode(Node))
        Node = FTree->NodeParent(Node);
    return Node;
}
