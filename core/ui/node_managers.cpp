/*
 * Fills a virtual tree through a hierarchy of managers, in which each node stores the manager that
 * made it and, for data nodes, a record. InitChildren runs the manager's own MakeNodes and then,
 * if the node is its own, that of each manager in the FChilds chain, and sorts the new level.
 * MakeNodes adds nodes with AddNode and passes them to FinishNode, which either builds the next
 * level at once or just marks the node as having children. Filtering by parent works through
 * ParentIDOf, which asks the parent node's owner which ID its children should match. The managers
 * here produce a fixed caption, a flat or parent-filtered record list, and a record set that
 * refers to itself.
 */
#include "ui/node_managers.h"

#include "containers/data_container.h"
#include "containers/fields.h"

#include <QStringList>

// ---- TbuNodeManager

TbuNodeManager::TbuNodeManager(TVirtualStringTree *ATree) : FTree(ATree) {}

TbuNodeManager::~TbuNodeManager()
{
    // A long sibling chain is freed in a loop, not by recursion through every member.
    std::unique_ptr<TbuNodeManager> N = std::move(FNext);
    // The move assignment empties the current manager's FNext before deleting that manager, so
    // each destructor finds no further sibling to free.
    while (N)
        N = std::move(N->FNext);
}

bool TbuNodeManager::HasNodesUnder(PVirtualNode)
{
    return false;
}

// The base manager only forwards to the event; without a handler all nodes tie with 0.
int TbuNodeManager::CompareNodes(PbuNodeData Data1, PbuNodeData Data2, TColumnIndex Column)
{
    int Result = 0;
    if (OnCompareNodes)
        OnCompareNodes(this, Data1, Data2, Column, Result);
    return Result;
}

PbuNodeData TbuNodeManager::NodeData(PVirtualNode Node) const
{
    return Node && FTree ? FTree->GetNodeData<TbuNodeData>(Node) : nullptr;
}

TbuNodeManager *TbuNodeManager::NodeOwner(PVirtualNode Node) const
{
    PbuNodeData D = NodeData(Node);
    return D ? D->Owner : nullptr;
}

// The null node, meaning the top level, counts as foreign to every manager. That is how MakeNodes
// accepts it as a place for first-level nodes.
bool TbuNodeManager::IsForeignNode(PVirtualNode Node) const
{
    return !Node || NodeOwner(Node) != this;
}

bool TbuNodeManager::HasChildren(PVirtualNode ParentNode)
{
    for (TbuNodeManager *M = FChilds.get(); M; M = M->Next())
        if (M->HasNodesUnder(ParentNode))
            return true;
    return false;
}

// Builds one level under ParentNode, or the whole subtree when Recursive is set, since FinishNode
// then calls back here for each new node. An exception is rethrown only after EndUpdate, so the
// tree's update count stays balanced.
void TbuNodeManager::InitChildren(PVirtualNode ParentNode, bool Recursive)
{
    FTree->BeginUpdate();
    try {
        MakeNodes(ParentNode, Recursive);
        // Child managers hang only under nodes this manager made. For a foreign or null parent,
        // just the manager's own nodes are added.
        if (!IsForeignNode(ParentNode))
            for (TbuNodeManager *M = FChilds.get(); M; M = M->Next())
                M->MakeNodes(ParentNode, Recursive);
        // The direction is fixed to ascending because a descending order is made by the manager's
        // CompareNodes, which flips its result.
        FTree->Sort(ParentNode, 0, sdAscending, false);
    } catch (...) {
        FTree->EndUpdate();
        throw;
    }
    FTree->EndUpdate();
}

// ARecord is null for nodes that carry no data, such as captions. Owner has to be set here,
// because NodeOwner, IsForeignNode and ParentIDOf all depend on it.
PVirtualNode TbuNodeManager::AddNode(PVirtualNode ParentNode, TbuRecord ARecord)
{
    PVirtualNode Node = FTree->AddChild(ParentNode);
    PbuNodeData D = NodeData(Node);
    D->Owner = this;
    D->OwnerData = 0;
    D->Rec = ARecord;
    FTree->SetCheckType(Node, FCheckType);
    // Made here: the tree never asks for it; the free notice still reaches the proxy.
    Node->States |= vsInitialized | vsOnFreeNodeCallRequired;
    return Node;
}

// The hide test comes last, after the subtree is built or the child mark is set, so a node is
// judged by the outcome of that step. Node may be deleted on return and must not be used
// afterwards.
void TbuNodeManager::FinishNode(PVirtualNode Node, bool Recursive, bool HideIfNoChildren)
{
    if (Recursive)
        InitChildren(Node, true);
    else if (HasChildren(Node))
        FTree->SetHasChildren(Node, true);
    if (HideIfNoChildren && !Node->Has(vsHasChildren))
        FTree->DeleteNode(Node);
}

// Gives an empty QVariant for the top level or for a node without an owner.
QVariant TbuNodeManager::ParentIDOf(PVirtualNode ParentNode) const
{
    TbuNodeManager *Owner = NodeOwner(ParentNode);
    return Owner ? Owner->GetIDForChildren(ParentNode) : QVariant();
}

// ---- TbuSimpleTextNode

TbuSimpleTextNode::TbuSimpleTextNode(TVirtualStringTree *ATree, const QString &AText, const QVariant &AID,
                                     bool ATransitParentID, bool AHideIfNoChildren)
    : TbuNodeManager(ATree), FText(AText), FID(AID), FTransitParentID(ATransitParentID),
      FHideIfNoChildren(AHideIfNoChildren)
{
}

void TbuSimpleTextNode::MakeNodes(PVirtualNode ParentNode, bool Recursive)
{
    // Never under its own node: a caption does not repeat under itself.
    if (!IsForeignNode(ParentNode))
        return;
    FinishNode(AddNode(ParentNode, nullptr), Recursive, FHideIfNoChildren);
}

bool TbuSimpleTextNode::HasNodesUnder(PVirtualNode ParentNode)
{
    return IsForeignNode(ParentNode);
}

// With FTransitParentID the caption is transparent: under a node whose children ID is 7, records
// below the caption are also looked up with 7. Nested transit captions pass the question upwards
// until another manager answers. At the top level, FID is the fallback.
QVariant TbuSimpleTextNode::GetIDForChildren(PVirtualNode Node)
{
    if (!FTransitParentID)
        return FID;
    PVirtualNode Parent = Node ? FTree->NodeParent(Node) : nullptr;
    TbuNodeManager *Owner = NodeOwner(Parent);
    if (!Parent || !Owner)
        return FID;
    return Owner->GetIDForChildren(Parent);
}

QVariant TbuSimpleTextNode::GetOwnID(PVirtualNode Node)
{
    return FTransitParentID ? GetIDForChildren(Node) : FID;
}

void TbuSimpleTextNode::GetText(PbuNodeData, int Column, TVSTTextType TextType, QString &CellText)
{
    if (TextType != ttNormal)
        return;
    // The caption belongs to the first column, and a negative column number is treated the same
    // way. Other columns get an empty text when spanning is on, otherwise one blank so that the
    // cell is not empty.
    if (Column <= 0)
        CellText = FText;
    else
        CellText = FSpanColumns ? QString() : QStringLiteral(" ");
}

// ---- TbuSimpleContainerNode

namespace {

// Names split at ";", blanks around a name cut (quotes are not special).
QStringList SplitNames(const QString &S)
{
    QStringList Out = S.split(u';');
    for (QString &N : Out)
        N = N.trimmed();
    return Out;
}

} // namespace

TbuField *TbuSimpleContainerNode::FieldOf(const QString &AName) const
{
    // The field list raises the field-not-found error naming the container and the field.
    return FRecords->Fields()->FieldByName(AName);
}

TbuSimpleContainerNode::TbuSimpleContainerNode(TVirtualStringTree *ATree, TbuRecordSet *ARecords,
                                               const QString &AIDField, const QString &AParentIDField,
                                               const QString &AChildIDField, const QString &ANameFields,
                                               const QString &ASortFields, bool ADescSort, bool AHideIfNoChildren)
    : TbuNodeManager(ATree), FRecords(ARecords), FDescSort(ADescSort), FHideIfNoChildren(AHideIfNoChildren)
{
    FIDField = FieldOf(AIDField);
    if (!AParentIDField.isEmpty())
        FParentIDField = FieldOf(AParentIDField);
    FChildIDField = AChildIDField.isEmpty() ? FIDField : FieldOf(AChildIDField);
    // An empty name keeps its place as a null field, so column numbers still match: "Name;;Code"
    // gives three columns, the second without text.
    for (const QString &N : SplitNames(ANameFields))
        FFields.push_back(N.isEmpty() ? nullptr : FieldOf(N));
    const QString Sort = ASortFields.trimmed();
    // No sort list, or "*", means sorting by the display fields in column order. In an explicit
    // list empty names are dropped, as positions carry no meaning there.
    if (Sort.isEmpty() || Sort == QStringLiteral("*")) {
        for (TbuField *F : FFields)
            if (F)
                FSortFields.push_back(F);
    } else {
        for (const QString &N : SplitNames(ASortFields))
            if (!N.isEmpty())
                FSortFields.push_back(FieldOf(N));
    }
    if (FParentIDField)
        FIterator.Init(FRecords, FParentIDField->Name());
    // Liveness is judged against the container's full record set when there is one, not against
    // FRecords, which may be a different set.
    FMain = FRecords->Container() ? FRecords->Container()->Records() : FRecords;
    // Any notice drops the cached set of live records, to be rebuilt on the next query. When the
    // set itself goes, FMain is cleared too, so the destructor does not unregister from a deleted
    // object. The handler captures this, which is why the destructor must remove it otherwise.
    FMainEventer = FMain->Eventers().AddEventer([this](TbuRecordSet *, TbuDataEvents E, TbuRecord, TbuEventOption) {
        FLiveValid = false;
        FLive.clear();
        if (E & devRecordSetDeleted) {
            FMain = nullptr;
            FMainEventer = 0;
        }
    });
}

TbuSimpleContainerNode::~TbuSimpleContainerNode()
{
    if (FMain && FMainEventer)
        FMain->Eventers().RemoveEventer(FMainEventer);
    FIterator.Done();
}

// Tells whether a record pointer kept in a node still belongs to the main set. The cache compares
// pointers without reading the record, so a stale pointer can be asked about. After the set is
// deleted, every record counts as not live.
bool TbuSimpleContainerNode::IsLiveRecord(TbuRecord ARecord)
{
    if (!FMain || !ARecord)
        return false;
    // Inside an update bracket the set's notices wait: ask the set itself.
    if (FMain->Eventers().UpdateLock() > 0 ||
        (FMain->Container() && FMain->Container()->UpdateDepth() > 0))
        return FMain->IndexOf(ARecord) >= 0;
    if (!FLiveValid) {
        FLive.clear();
        FLive.reserve(size_t(FMain->RecordCount()));
        for (TbuRecord R : *FMain)
            FLive.insert(R);
        FLiveValid = true;
    }
    return FLive.count(ARecord) != 0;
}

void TbuSimpleContainerNode::MakeNodes(PVirtualNode ParentNode, bool Recursive)
{
    if (!IsForeignNode(ParentNode))
        return;
    std::vector<TbuRecord> Recs;
    // With a parent field, only records matching the parent node's children ID are taken; without
    // one, the full set is repeated under each foreign parent.
    if (FParentIDField) {
        const QVariant V = ParentIDOf(ParentNode);
        FIterator.SetValuesV(TbuValues(&V, 1));
        TbuRecord R = nullptr;
        while (FIterator.Next(R))
            if (R)
                Recs.push_back(R);
    } else {
        for (int i = 0; i < FRecords->RecordCount(); ++i)
            if (TbuRecord R = FRecords->At(i))
                Recs.push_back(R);
    }
    // The level first, then the children: a child of the same record set would reload the iterator.
    std::vector<PVirtualNode> Made;
    Made.reserve(Recs.size());
    for (TbuRecord R : Recs)
        Made.push_back(AddNode(ParentNode, R));
    for (PVirtualNode N : Made)
        FinishNode(N, Recursive, FHideIfNoChildren);
}

bool TbuSimpleContainerNode::HasNodesUnder(PVirtualNode ParentNode)
{
    if (!IsForeignNode(ParentNode) || FRecords->RecordCount() == 0)
        return false;
    // Without FCheckChildren the answer is a cheap yes, given without a search, so a node may be
    // marked as having children and turn out empty when opened.
    if (!FCheckChildren || !FParentIDField)
        return true;
    TbuRecord Found = nullptr;
    return FRecords->Locate(FParentIDField, ParentIDOf(ParentNode), Found);
}

// Returns 0 rather than an empty value for a node without a record or with one no longer in the
// main set. The check must precede the field access, which reads the record.
QVariant TbuSimpleContainerNode::GetOwnID(PVirtualNode Node)
{
    PbuNodeData D = NodeData(Node);
    if (!D || !D->Rec)
        return QVariant(0);
    if (!IsLiveRecord(D->Rec))
        return QVariant(0);
    return FIDField->GetAsVariant(D->Rec);
}

// The ID that child managers filter by comes from FChildIDField, which is the ID field unless
// another was named.
QVariant TbuSimpleContainerNode::GetIDForChildren(PVirtualNode Node)
{
    PbuNodeData D = NodeData(Node);
    return D && D->Rec ? FChildIDField->GetAsVariant(D->Rec) : QVariant();
}

void TbuSimpleContainerNode::GetText(PbuNodeData Data, int Column, TVSTTextType TextType, QString &CellText)
{
    if (TextType != ttNormal)
        return;
    if (Column < 0)
        Column = 0;
    CellText.clear();
    if (Column < int(FFields.size()) && FFields[size_t(Column)] && Data && Data->Rec)
        CellText = FFields[size_t(Column)]->GetDisplayText(Data->Rec, QString());
    if (CellText.isEmpty() && !FSpanColumns)
        CellText = QStringLiteral(" ");
}

TbuField *TbuSimpleContainerNode::GetField(int Column)
{
    if (Column < 0)
        Column = 0;
    return Column < int(FFields.size()) ? FFields[size_t(Column)] : nullptr;
}

int TbuSimpleContainerNode::CompareNodes(PbuNodeData Data1, PbuNodeData Data2, TColumnIndex Column)
{
    // A handler replaces the field comparison completely, FDescSort included.
    if (OnCompareNodes)
        return TbuNodeManager::CompareNodes(Data1, Data2, Column);
    if (!Data1 || !Data2 || !Data1->Rec || !Data2->Rec)
        return 0;
    TbuDataContainer *C = FRecords->Container();
    // The first differing field decides, and FDescSort reverses it: -1 becomes 1. Equal fields
    // pass on to the next, and a full tie gives 0.
    for (TbuField *F : FSortFields) {
        const int R = C ? C->CompareRecords(Data1->Rec, Data2->Rec, F) : F->Compare(Data1->Rec, Data2->Rec);
        if (R != 0)
            return FDescSort ? -R : R;
    }
    return 0;
}

// ---- TbuContainerNode

TbuContainerNode::TbuContainerNode(TVirtualStringTree *ATree, TbuRecordSet *ARecords, const QString &AIDField,
                                   const QString &ASelfParentIDField, const QString &AParentIDField,
                                   const QString &AChildIDField, const QString &ANameFields,
                                   const QString &ASortFields, bool ADescSort, bool AHideIfNoChildren)
    : TbuSimpleContainerNode(ATree, ARecords, AIDField, AParentIDField, AChildIDField, ANameFields, ASortFields,
                             ADescSort, AHideIfNoChildren)
{
    FSelfParentIDField = FieldOf(ASelfParentIDField);
    FSelfParentIterator.Init(FRecords, FSelfParentIDField->Name());
    // The field order, self parent first, must match the order in which Load2 supplies its two
    // values.
    if (FParentIDField)
        FAllParentsIterator.Init(FRecords, FSelfParentIDField->Name() + u';' + FParentIDField->Name());
}

TbuContainerNode::~TbuContainerNode()
{
    FSelfParentIterator.Done();
    FAllParentsIterator.Done();
}

// Chooses the iterator and key values for the records that belong under ParentNode. The result
// points to a member that the next call may reload, so it must be read out before any other level
// is prepared. Null means that nothing can be placed there.
TbuIterator *TbuContainerNode::PrepareChildIterator(PVirtualNode ParentNode)
{
    auto Load1 = [](TbuIterator &It, const QVariant &V) {
        It.SetValuesV(TbuValues(&V, 1));
        return &It;
    };
    auto Load2 = [](TbuIterator &It, const QVariant &V1, const QVariant &V2) {
        const QVariant Vs[2] = {V1, V2};
        It.SetValuesV(TbuValues(Vs, 2));
        return &It;
    };
    // At the top level only the root parent value counts; the outer parent field is not checked.
    if (!ParentNode)
        return Load1(FSelfParentIterator, FRootParentValue);
    if (!IsForeignNode(ParentNode)) {
        const QVariant OwnID = FIDField->GetAsVariant(NodeData(ParentNode)->Rec);
        if (FAlwaisCheckParentValue && FParentIDField) {
            // Climbs past this manager's own nodes to the nearest foreign one. With task 11 under
            // task 10 under a foreign node whose children ID is 5, the children of 11 need self
            // parent 11 and outer parent 5. Without a foreign ancestor there is no outer value,
            // hence null.
            for (PVirtualNode P = FTree->NodeParent(ParentNode); P; P = FTree->NodeParent(P))
                if (IsForeignNode(P))
                    return Load2(FAllParentsIterator, OwnID, ParentIDOf(P));
            return nullptr;
        }
        return Load1(FSelfParentIterator, OwnID);
    }
    if (FParentIDField)
        return Load2(FAllParentsIterator, FRootParentValue, ParentIDOf(ParentNode));
    return Load1(FSelfParentIterator, FRootParentValue);
}

// Guards against cycles in the data. If record 1 names 2 as parent and 2 names 1, then 1 is not
// added again below 1 and 2, where a recursive build would otherwise never end. Equal IDs count as
// well as equal records, and the walk stops at the first foreign node.
bool TbuContainerNode::IsOnPath(PVirtualNode ParentNode, TbuRecord ARecord)
{
    const QVariant ID = FIDField->GetAsVariant(ARecord);
    for (PVirtualNode P = ParentNode; P && !IsForeignNode(P); P = FTree->NodeParent(P)) {
        TbuRecord R = NodeData(P)->Rec;
        if (R == ARecord || (R && FIDField->GetAsVariant(R) == ID))
            return true;
    }
    return false;
}

void TbuContainerNode::MakeNodes(PVirtualNode ParentNode, bool Recursive)
{
    TbuIterator *It = PrepareChildIterator(ParentNode);
    if (!It)
        return;
    // Two passes: the children of each node are found through the same iterators.
    std::vector<TbuRecord> Recs;
    TbuRecord R = nullptr;
    while (It->Next(R))
        if (R && !IsOnPath(ParentNode, R))
            Recs.push_back(R);
    std::vector<PVirtualNode> Made;
    Made.reserve(Recs.size());
    for (TbuRecord Rec : Recs)
        Made.push_back(AddNode(ParentNode, Rec));
    for (PVirtualNode N : Made)
        FinishNode(N, Recursive, FHideIfNoChildren);
}

bool TbuContainerNode::HasNodesUnder(PVirtualNode ParentNode)
{
    // Without FCheckChildren2 every parent is reported as having nodes, which saves loading an
    // iterator for each one.
    if (!FCheckChildren2)
        return true;
    TbuIterator *It = PrepareChildIterator(ParentNode);
    if (!It)
        return false;
    TbuRecord R = nullptr;
    return It->Next(R);
}
