// The concrete grid wrapper: record, group and totals nodes, sorting and grouping by keys made
// once per sort, and single-record changes without a rebuild.

#include "ui/vst_wrapper.h"
#include "ui/vst_wrapper_nodes.h"

#include "base/global_config.h"
#include "base/text_collation.h"
#include "containers/captions.h"
#include "containers/data_container.h"
#include "containers/field_lists.h"
#include "containers/fields.h"
#include "containers/lookup_fields.h"
#include "containers/record_sets.h"
#include "ui/application.h"
#include "ui/combo_proxy.h"
#include "ui/tree_grid_helpers.h"

#include <QCollator>
#include <QHash>

#include <algorithm>
#include <cstring>
#include <exception>
#include <numeric>
#include <string>
#include <thread>

namespace {

// Null matches null alone. Two values match only when both type and value agree, so the integer 1
// and the floating 1.0 open two groups.
bool SameGroupValue(const QVariant &A, const QVariant &B)
{
    const bool NA = VarIsNull(A), NB = VarIsNull(B);
    if (NA || NB)
        return NA == NB;
    // An integer and a floating value never share a group.
    return A.metaType() == B.metaType() && A == B;
}

} // namespace

TswVSTWrapper::TswVSTWrapper(QWidget *AForm, TVirtualStringTree *ATree, const QString &DOMGridID)
    : TCustomVSTWrapper(AForm, ATree, DOMGridID), FSortList(std::make_unique<TSortList>()),
      FGroupList(std::make_unique<TGroupList>()), FAggrList(std::make_unique<TAggrList>()),
      FTotals(std::make_unique<TAggrRec>()), FQuickFilter(std::make_unique<TQuickFilter>())
{
    FQuickFilter->OnChange = [this](TQuickFilter *) { QuickFilterChanged(); };
    FSortList->OnChange = [this](TFLNotifier *, TFLChangeFlags F) { ListsChanged(FSortList.get(), F); };
    FGroupList->OnChange = [this](TFLNotifier *, TFLChangeFlags F) { ListsChanged(FGroupList.get(), F); };
    FAggrList->OnChange = [this](TFLNotifier *, TFLChangeFlags F) { ListsChanged(FAggrList.get(), F); };
    if (FTree) {
        // The tree is emptied before the node data size is set, because Data() reads the data of
        // every node as a TNodeData.
        FTree->Clear();
        FTree->SetNodeDataSize(int(sizeof(TNodeData)));
        FTree->SetStringOptions(FTree->StringOptions() | toShowStaticText);
        // The handler found on the tree is kept beside our own, so that the destructor can put it
        // back.
        FOldOnChecked = FTree->OnChecked;
        FMyOnChecked = FTree->OnChecked = [this](PVirtualNode N) { Tree_OnChecked(N); };
    }
}

TswVSTWrapper::~TswVSTWrapper()
{
    // The callback is moved out and the member cleared before the call, so it runs once even if
    // the call leads back to this object.
    if (OnToolsGone) {
        const auto Gone = std::move(OnToolsGone);
        OnToolsGone = nullptr;
        Gone(this);
    }
    // Unbind here, while this class's handlers still exist.
    FSortList->OnChange = nullptr;
    FGroupList->OnChange = nullptr;
    FAggrList->OnChange = nullptr;
    FQuickFilter->OnChange = nullptr;
    if (FRecords)
        SetRecords(nullptr);
    ForgetNodes();
    if (FTree)
        FTree->OnChecked.RestoreIfMine(FMyOnChecked, FOldOnChecked);
}

// Gives nullptr for a null node or a missing tree. The tree walks below use the result unchecked,
// since they pass nodes the tree has just returned.
TswVSTWrapper::TNodeData *TswVSTWrapper::Data(PVirtualNode Node) const
{
    return Node && FTree ? FTree->GetNodeData<TNodeData>(Node) : nullptr;
}

TswVSTWrapper::TGroupInfo *TswVSTWrapper::Group(PVirtualNode Node) const
{
    TNodeData *D = Data(Node);
    return D && D->Type == ntGroup ? D->Group : nullptr;
}

// Drops everything that refers to nodes. FGroups owns the group infos while the nodes hold bare
// pointers to them, so no group node may be read through Group() after this; MakeNodes empties the
// tree shortly afterwards.
void TswVSTWrapper::ForgetNodes()
{
    TCustomVSTWrapper::ForgetNodes();
    FRecNodes.clear();
    FRecNodesValid = false;
    FGroups.clear();
    FTotalsNode = nullptr;
    FVisibleRecords = 0;
}

// Fills the record-to-node map by one walk over the whole tree. From then on AddRecordNode adds to
// it and the removal paths erase from it, so it stays valid until ForgetNodes. Code that adds or
// deletes record nodes has to keep it in step.
void TswVSTWrapper::EnsureRecNodes() const
{
    // Made on first use: a rebuild of a million rows need not pay for it.
    if (FRecNodesValid || !FTree)
        return;
    FRecNodes.clear();
    FRecNodes.reserve(FTree->TotalCount());
    for (PVirtualNode N = FTree->GetFirstNoInit(); N; N = FTree->GetNextNoInit(N))
        if (TNodeData *D = Data(N); D->Type == ntRecord)
            FRecNodes.emplace(D->Rec, N);
    FRecNodesValid = true;
}

void TswVSTWrapper::BindLists()
{
    // Init runs with OnChange detached, so ListsChanged isn't called while some lists are bound to
    // the new record set and others still to the old one. Each handler is back in place before the
    // next list is bound.
    const auto Silent = [](TFieldListItemsList *L, TbuRecordSet *R) {
        auto Saved = L->OnChange;
        L->OnChange = nullptr;
        L->Init(R);
        L->OnChange = Saved;
    };
    Silent(FSortList.get(), FRecords);
    Silent(FGroupList.get(), FRecords);
    Silent(FAggrList.get(), FRecords);
    // Runs last because it needs both the group list and the sort list bound to the same record
    // set.
    FGroupList->CheckSortList(FSortList.get());
}

void TswVSTWrapper::SetRecords(TbuRecordSet *Value)
{
    // The lists are bound to the new fields first, so that the base's rebuild sorts and groups.
    TbuRecordSet *Old = FRecords;
    // BindLists reads FRecords, so the new value is put there for that call alone. The old one is
    // restored before the base call, which still has to find the previous set as the current one
    // when it makes the switch.
    FRecords = Value;
    BindLists();
    FRecords = Old;
    TCustomVSTWrapper::SetRecords(Value);
}

bool TswVSTWrapper::IsColumnGrouped(TColumnIndex Column)
{
    TbuField *F = GetDataField(Column);
    if (!F || !IsGrouped())
        return false;
    for (int i = 0; i < FGroupList->ActiveCount(); ++i)
        if (FGroupList->Active(i)->Field() == F)
            return true;
    return false;
}

bool TswVSTWrapper::IsGrouped() { return FGroupList && FGroupList->ActiveCount() > 0; }

// ---- nodes

PVirtualNode TswVSTWrapper::AddRecordNode(PVirtualNode Parent, TbuRecord Rec, PVirtualNode Before)
{
    // With Before given, the node becomes its preceding sibling and Parent isn't used, so Before
    // has to be a child of Parent.
    PVirtualNode N = Before ? FTree->InsertNode(Before, amInsertBefore) : FTree->AddChild(Parent);
    TNodeData *D = Data(N);
    D->Type = ntRecord;
    D->Rec = Rec;
    D->Group = nullptr;
    // A map that hasn't been built is left alone: the first lookup will collect this node with the
    // others.
    if (FRecNodesValid)
        FRecNodes[Rec] = N;
    SetNodeCheck(N, false, Rec);
    CheckNodeIsMultiline(N, D);
    // A record that fails the filters keeps its node, merely hidden, so it still counts in a
    // group's Total but not in Visible or FVisibleRecords.
    if (!PassesFilters(N, Rec))
        FTree->SetVisible(N, false);
    else
        ++FVisibleRecords;
    return N;
}

PVirtualNode TswVSTWrapper::AddGroupNode(PVirtualNode Parent, int Level, const QVariant &Value, const QString &Path,
                                         TbuRecord Rec, PVirtualNode Before)
{
    PVirtualNode N = Before ? FTree->InsertNode(Before, amInsertBefore) : FTree->AddChild(Parent);
    auto G = std::make_unique<TGroupInfo>();
    G->Level = Level;
    G->Value = Value;
    // The record that opened the group stands for it later: InsertRecordNode compares new records
    // with it to find where a new group belongs.
    G->Rec = Rec;
    G->Name = Path;
    TNodeData *D = Data(N);
    D->Type = ntGroup;
    D->Rec = nullptr;
    D->Group = G.get();
    // Moving the unique_ptr doesn't move the info itself, so the pointer just stored in the node
    // stays good. The info of a group deleted later remains here until ForgetNodes.
    FGroups.push_back(std::move(G));
    SetNodeCheck(N, true, nullptr);
    CheckNodeIsMultiline(N, D);
    return N;
}

// One grouping level can give several nested groups: a list value (2024, 3) becomes group 2024
// with group 3 inside, both with the same Level. A scalar gives one group, an empty list none.
std::vector<QVariant> TswVSTWrapper::GroupPath(int Level, TbuRecord Rec)
{
    std::vector<QVariant> Out;
    const QVariant V = FGroupList->GetGroupValue(FGroupList->Active(Level), Rec);
    if (V.typeId() == QMetaType::QVariantList)
        for (const QVariant &E : V.toList())
            Out.push_back(E);
    else
        Out.push_back(V);
    return Out;
}

namespace {
// The name is the path from the outermost group: value 5 under North gives g;North\g;5. Equal
// values under different parents thus get different names.
QString GroupNodeName(const QString &ParentName, const QVariant &V)
{
    const QString Own = QStringLiteral("g;") + V.toString();
    return ParentName.isEmpty() ? Own : ParentName + u'\\' + Own;
}
} // namespace

// Rebuilds the whole tree in one pass over the sorted records, keeping the currently open groups
// in Stack, outermost first. A record closes the groups it doesn't belong to, opens the ones it
// needs and goes into the innermost. Totals and group boxes follow once all nodes exist.
void TswVSTWrapper::MakeNodes()
{
    if (!FTree)
        return;
    // While this is set RecordChanged refuses single-record changes, as the tree is only partly
    // built. Both ways out of the function clear it.
    FInMake = true;
    FTree->BeginUpdate();
    ForgetNodes();
    ResolveMultilineFields();
    FTree->Clear();
    // Group boxes are settled once at the end, not by every checked record on its way in.
    const bool Tracking = FTree->AutoTristateTracking();
    FTree->SetAutoTristateTracking(false);
    // The destructor puts tracking back on a normal return and on an exception alike.
    // UpdateGroupChecks below therefore still runs with tracking off.
    struct TRestore
    {
        TVirtualStringTree *T;
        bool V;
        ~TRestore() { T->SetAutoTristateTracking(V); }
    } Restore{FTree, Tracking};
    try {
        if (FRecords) {
            const std::vector<TbuRecord> Recs = SortedRecords();
            // Plain means that each level gives exactly one value. A handler that supplies group
            // values or a path-valued level sends the records through the general branch below.
            bool Plain = !FGroupList->OnGetGroupValue;
            for (int L = 0; L < FGroupList->ActiveCount(); ++L)
                Plain = Plain && !FGroupList->Active(L)->IsPathValue();
            struct TOpen
            {
                int Level;
                QVariant Value;
                PVirtualNode Node;
                TbuRecord Rec;
            };
            std::vector<TOpen> Stack;
            std::vector<std::pair<int, QVariant>> Path;
            const bool Grouped = IsGrouped();
            // Records of one self-referencing set wait per group and are placed as a tree.
            const bool Self = IsSelfTree();
            // Innermost groups of a plain grouping take their records' totals as they are made.
            const bool FastAggr = Grouped && Plain && !Self;
            std::vector<TbuRecord> Run;
            PVirtualNode RunParent = nullptr;
            const size_t RecCount = Recs.size();
            for (size_t Pos = 0; Pos < RecCount; ++Pos) {
                const TbuRecord R = Recs[Pos];
                // The records come in sorted order, scattered in memory: ask for the ones
                // ahead while this one is handled.
                if (Pos + 32 < RecCount)
                    __builtin_prefetch(Recs[Pos + 32]);
                PVirtualNode Parent = nullptr;
                if (Grouped && Plain) {
                    // One value per level: compared in place, nothing collected.
                    bool Fresh = false;
                    for (int L = 0; L < FGroupList->ActiveCount(); ++L) {
                        TFieldGroupItem *GI = FGroupList->Active(L);
                        TbuField *VF = GI->ValueField() ? GI->ValueField() : GI->Field();
                        // Rows of a group come together: the cell equals the group's first row.
                        if (!Fresh && size_t(L) < Stack.size() && VF->IsEqual(R, Stack[size_t(L)].Rec))
                            continue;
                        // Once one level differs, all deeper ones open anew even if their cells
                        // are equal. Grouped by city and year, going from (Riga, 2023) to (Oslo,
                        // 2023) cuts the stack to 0 and opens Oslo, then opens another 2023 under
                        // it.
                        QVariant V = GI->GetGroupValue(R);
                        Fresh = true;
                        Stack.resize(size_t(L));
                        PVirtualNode P = L ? Stack[size_t(L) - 1].Node : nullptr;
                        const QString PName = P ? Group(P)->Name : QString();
                        PVirtualNode G = AddGroupNode(P, L, V, GroupNodeName(PName, V), R, nullptr);
                        if (FastAggr)
                            FAggrList->AggrBeg(Group(G)->Aggr);
                        Stack.push_back({L, std::move(V), G, R});
                    }
                    Parent = Stack.back().Node;
                } else if (Grouped) {
                    Path.clear();
                    for (int L = 0; L < FGroupList->ActiveCount(); ++L)
                        for (QVariant &V : GroupPath(L, R))
                            Path.emplace_back(L, std::move(V));
                    // Finds how many leading open groups the record shares. With A, B, C open and
                    // the path A, B, D, m stops at 2: C is closed and D opened under B. If the
                    // path is just A, B, the record goes directly into B.
                    size_t m = 0;
                    while (m < Stack.size() && m < Path.size() && Stack[m].Level == Path[m].first &&
                           SameGroupValue(Stack[m].Value, Path[m].second))
                        ++m;
                    Stack.resize(m);
                    for (; m < Path.size(); ++m) {
                        PVirtualNode P = m ? Stack[m - 1].Node : nullptr;
                        const QString PName = P ? Group(P)->Name : QString();
                        PVirtualNode G = AddGroupNode(P, Path[m].first, Path[m].second,
                                                      GroupNodeName(PName, Path[m].second), R, nullptr);
                        Stack.push_back({Path[m].first, Path[m].second, G, R});
                    }
                    Parent = Stack.empty() ? nullptr : Stack.back().Node;
                }
                // Records are held back while their parent group stays the same, since a child may
                // come before its own parent record in sort order. A change of group places the
                // run; the last run is placed after the loop.
                if (Self) {
                    if (Parent != RunParent && !Run.empty())
                        PlaceSelfTree(Run, RunParent);
                    RunParent = Parent;
                    Run.push_back(R);
                    continue;
                }
                PVirtualNode N = AddRecordNode(Parent, R, nullptr);
                if (FastAggr) {
                    // Counted while the record is at hand: a second walk would fetch every
                    // record from memory again, in an order that defeats the cache.
                    TGroupInfo *G = Group(Parent);
                    ++G->Total;
                    if (FTree->IsVisible(N)) {
                        ++G->Visible;
                        FAggrList->AggrEvl(G->Aggr, R);
                    }
                }
            }
            if (Self && !Run.empty())
                PlaceSelfTree(Run, RunParent);
            // Expanding waits until all children are in place, because whether a record is a
            // parent in a self-referencing set is known only then.
            for (PVirtualNode N = FTree->GetFirstNoInit(); N; N = FTree->GetNextNoInit(N))
                if (Group(N) || (Self && FTree->ChildCount(N) > 0))
                    FTree->SetExpanded(N, true);
            // Tells RecomputeTotals that the innermost groups already hold their counts and
            // aggregates. It's cleared right after, because later changes to the tree must be
            // counted afresh.
            FAggrFresh = FastAggr;
            RecomputeTotals();
            FAggrFresh = false;
            UpdateGroupChecks();
        }
    } catch (...) {
        FTree->EndUpdate();
        FInMake = false;
        throw;
    }
    FTree->EndUpdate();
    FInMake = false;
    UpdateMainColumn();
    UpdateDataHintLabel();
}

void TswVSTWrapper::RecomputeAggr(PVirtualNode Node)
{
    // A null node, or one that isn't a group, accumulates into the grand total in FTotals.
    TGroupInfo *G = Group(Node);
    TAggrRec &Acc = G ? G->Aggr : *FTotals;
    qint64 Total = 0, Visible = 0;
    FAggrList->AggrBeg(Acc);
    // Records with records under them (a self-referencing set) count their subtree too.
    const auto Count = [&](auto &&Self, PVirtualNode Parent, bool Shown) -> void {
        for (PVirtualNode C = FTree->GetFirstChildNoInit(Parent); C; C = FTree->GetNextSibling(C)) {
            TNodeData *D = Data(C);
            if (D->Type == ntRecord) {
                ++Total;
                // A record under a hidden parent record isn't counted as visible, even if its own
                // node is, hence the flag handed down.
                const bool Vis = Shown && FTree->IsVisible(C);
                if (Vis) {
                    ++Visible;
                    FAggrList->AggrEvl(Acc, D->Rec);
                }
                if (FTree->ChildCount(C) > 0)
                    Self(Self, C, Vis);
            } else if (D->Type == ntGroup) {
                // Subgroups contribute their stored figures and aren't walked again, so they must
                // be up to date first. Subgroups with 3 records (2 visible) and 4 records (0
                // visible) give Total 7 and Visible 2; the second adds nothing to the aggregates.
                Total += D->Group->Total;
                if (Shown && D->Group->Visible > 0) {
                    Visible += D->Group->Visible;
                    FAggrList->AggrEvl2(Acc, D->Group->Aggr);
                }
            }
        }
    };
    Count(Count, Node, true);
    if (G) {
        G->Total = Total;
        G->Visible = Visible;
        // A group whose records are all filtered out is hidden with them, and shown again once one
        // of them is visible.
        FTree->SetVisible(Node, Visible > 0);
    }
}

void TswVSTWrapper::RecomputeTotals()
{
    if (!FTree || !FRecords)
        return;
    // Post-order: every group after its sub-groups.
    std::function<void(PVirtualNode)> Walk = [&](PVirtualNode P) {
        bool Sub = false;
        for (PVirtualNode C = FTree->GetFirstChildNoInit(P); C; C = FTree->GetNextSibling(C))
            if (Group(C)) {
                Sub = true;
                Walk(C);
            }
        if (!P)
            return;
        // Only groups without subgroups were counted during the build. The outer ones are still
        // summed here from their children.
        if (FAggrFresh && !Sub)
            FTree->SetVisible(P, Group(P)->Visible > 0);
        else
            RecomputeAggr(P);
    };
    if (IsGrouped())
        Walk(nullptr);
    // The totals node is deleted and added again instead of being updated, which keeps it last at
    // the top level.
    if (FTotalsNode) {
        FTree->DeleteNode(FTotalsNode);
        FTotalsNode = nullptr;
    }
    const bool Active = FAggrList->IsActive();
    if (Active || IsGrouped())
        RecomputeAggr(nullptr);
    if (Active && FTotals->Count > 0) {
        FTotalsNode = FTree->AddChild(nullptr);
        TNodeData *D = Data(FTotalsNode);
        D->Type = ntTotals;
        D->Rec = nullptr;
        D->Group = nullptr;
    }
}

void TswVSTWrapper::UpdateGroupVisibility(PVirtualNode Node)
{
    // Goes from the changed group outwards, since every parent sums the stored figures of its
    // children. Sibling groups haven't changed and keep theirs. With a null Node only the grand
    // total is renewed.
    for (PVirtualNode G = Node; G; G = FTree->NodeParent(G))
        if (Group(G))
            RecomputeAggr(G);
    const bool Active = FAggrList->IsActive();
    if (FTotalsNode) {
        FTree->DeleteNode(FTotalsNode);
        FTotalsNode = nullptr;
    }
    if (Active || IsGrouped())
        RecomputeAggr(nullptr);
    if (Active && FTotals->Count > 0) {
        FTotalsNode = FTree->AddChild(nullptr);
        TNodeData *D = Data(FTotalsNode);
        D->Type = ntTotals;
        D->Rec = nullptr;
        D->Group = nullptr;
    }
}

void TswVSTWrapper::RemoveRecordNode(TbuRecord Rec)
{
    EnsureRecNodes();
    auto It = FRecNodes.find(Rec);
    if (It == FRecNodes.end())
        return;
    PVirtualNode N = It->second;
    FRecNodes.erase(It);
    // The neighbour is looked up while N is still in the tree. The parent and the visibility are
    // likewise read before the node is deleted.
    if (FTree->FocusedNode() == N)
        SelectNode(GetNearestNode(N));
    if (FLastNode == N)
        FLastNode = nullptr;
    PVirtualNode P = FTree->NodeParent(N);
    FVisibleRecords -= FTree->IsVisible(N) ? 1 : 0;
    FTree->DeleteNode(N);
    // Groups left empty go with their last record.
    while (P && Group(P) && FTree->ChildCount(P) == 0) {
        // Emptied groups are removed upwards: if the record was the last in 2023 and 2023 the only
        // group in Oslo, both go. P ends as the nearest remaining parent, or null at the top
        // level.
        PVirtualNode Up = FTree->NodeParent(P);
        if (FLastNode == P)
            FLastNode = nullptr;
        if (FTree->FocusedNode() == P)
            FTree->SetFocusedNode(nullptr);
        FTree->DeleteNode(P);
        P = Up;
    }
    UpdateGroupVisibility(P);
}

// Goes down level by level, entering the group that matches the record or making it at its sorted
// place, then puts the record among its siblings.
void TswVSTWrapper::InsertRecordNode(TbuRecord Rec)
{
    PVirtualNode Parent = nullptr;
    if (IsGrouped()) {
        for (int L = 0; L < FGroupList->ActiveCount(); ++L) {
            TFieldGroupItem *GI = FGroupList->Active(L);
            for (const QVariant &V : GroupPath(L, Rec)) {
                PVirtualNode Found = nullptr, Before = nullptr;
                for (PVirtualNode C = FTree->GetFirstChildNoInit(Parent); C; C = FTree->GetNextSibling(C)) {
                    TGroupInfo *G = Group(C);
                    if (!G || G->Level != L)
                        continue;
                    if (SameGroupValue(G->Value, V)) {
                        Found = C;
                        break;
                    }
                    int R = 0;
                    // Compares with the record that opened group C. The first group sorting after
                    // the new record is remembered as the insertion point, while the search for a
                    // matching group goes on.
                    GI->Compare(Rec, G->Rec, R);
                    if (!Before && R < 0)
                        Before = C;
                }
                if (!Found) {
                    const QString PName = Parent ? Group(Parent)->Name : QString();
                    // A new top-level group that sorts after all others goes before the totals
                    // node, which has to stay last.
                    if (!Before && !Parent && FTotalsNode)
                        Before = FTotalsNode;
                    Found = AddGroupNode(Parent, L, V, GroupNodeName(PName, V), Rec, Before);
                    FTree->SetExpanded(Found, true);
                }
                Parent = Found;
            }
        }
    }
    // After its equals, before the first record that sorts after it.
    PVirtualNode Before = nullptr;
    for (PVirtualNode C = FTree->GetFirstChildNoInit(Parent); C; C = FTree->GetNextSibling(C)) {
        TNodeData *D = Data(C);
        // Without grouping the totals node is a sibling of the records, so a record that sorts
        // last is put before it.
        if (D->Type != ntRecord) {
            Before = C;
            break;
        }
        // The strict comparison places a new 5 among 3, 5, 5, 8 before the 8.
        if (CompareRecords(Rec, D->Rec) < 0) {
            Before = C;
            break;
        }
    }
    PVirtualNode N = AddRecordNode(Parent, Rec, Before);
    if (Parent)
        FTree->SetExpanded(Parent, true);
    UpdateGroupVisibility(FTree->NodeParent(N));
}

bool TswVSTWrapper::RecordChanged(TbuRecord Rec, TbuEventOption Option, bool Before)
{
    // False tells the caller that the change wasn't applied here. In a self-referencing set one
    // change can move a whole subtree, which the single-node steps below don't handle.
    if (FInMake || !FTree || IsSelfTree())
        return false;
    const bool Handled = MoveRecordNode(Rec, Option, Before);
    // A group's box follows the members it gained or lost.
    if (Handled && !Before && FCheckType != ctNone)
        UpdateGroupChecks();
    return Handled;
}

// Called before and after each change. A deletion is handled before it, while the record can still
// be used; insertions and updates after it, when the new values decide the place. The phase with
// nothing to do also returns true.
bool TswVSTWrapper::MoveRecordNode(TbuRecord Rec, TbuEventOption Option, bool Before)
{
    switch (Option) {
    case evoDelete:
        if (Before)
            RemoveRecordNode(Rec);
        return true;
    case evoInsert:
        if (!Before)
            InsertRecordNode(Rec);
        return true;
    case evoUpdate:
        if (!Before) {
            EnsureRecNodes();
            auto It = FRecNodes.find(Rec);
            bool Focused = false, Selected = false;
            if (It != FRecNodes.end()) {
                Focused = FTree->FocusedNode() == It->second;
                Selected = FTree->Selected(It->second);
                // Taken out quietly: the record stays, so focus must not move on.
                PVirtualNode N = It->second;
                FRecNodes.erase(It);
                if (FLastNode == N)
                    FLastNode = nullptr;
                if (Focused)
                    FTree->SetFocusedNode(nullptr);
                // The old group is reached through the node, because the record already holds its
                // new values and would lead to the new group.
                PVirtualNode P = FTree->NodeParent(N);
                FVisibleRecords -= FTree->IsVisible(N) ? 1 : 0;
                FTree->DeleteNode(N);
                while (P && Group(P) && FTree->ChildCount(P) == 0) {
                    PVirtualNode Up = FTree->NodeParent(P);
                    if (FTree->FocusedNode() == P)
                        FTree->SetFocusedNode(nullptr);
                    FTree->DeleteNode(P);
                    P = Up;
                }
                UpdateGroupVisibility(P);
            }
            // An update always inserts a fresh node, even if no old one was found. Selection and
            // focus are then carried over to it.
            InsertRecordNode(Rec);
            PVirtualNode N = NodeOfRecord(Rec);
            if (N && Selected)
                FTree->SetSelected(N, true);
            if (N && Focused)
                FTree->SetFocusedNode(N);
        }
        return true;
    default:
        return false;
    }
}

PVirtualNode TswVSTWrapper::NodeOfRecord(TbuRecord ARecord) const
{
    EnsureRecNodes();
    auto It = FRecNodes.find(ARecord);
    return It == FRecNodes.end() ? nullptr : It->second;
}

const TAggrRec *TswVSTWrapper::NodeAggr(PVirtualNode Node) const
{
    if (TGroupInfo *G = Group(Node))
        return &G->Aggr;
    if (Node && Node == FTotalsNode)
        return FTotals.get();
    return nullptr;
}

// ---- current record and node data

TbuRecord TswVSTWrapper::CurrentRecord()
{
    // When the current node is a group or the totals row, the first selected record node is used
    // instead.
    if (TbuRecord R = GetNodeRecord(CurrentNode()))
        return R;
    if (FTree)
        for (PVirtualNode N = FTree->GetFirstSelected(); N; N = FTree->GetNextSelected(N))
            if (TbuRecord R = GetNodeRecord(N))
                return R;
    return nullptr;
}

void TswVSTWrapper::SetCurrentRecord(TbuRecord Value)
{
    PVirtualNode N = NodeOfRecord(Value);
    // Opens all enclosing groups and parent records so that the node isn't left inside a collapsed
    // branch. For a record without a node, SelectNode gets null.
    if (N)
        for (PVirtualNode A = FTree->NodeParent(N); A; A = FTree->NodeParent(A))
            FTree->SetExpanded(A, true);
    SelectNode(N);
}

TbuRecord TswVSTWrapper::GetNodeRecord(PVirtualNode Node)
{
    TNodeData *D = Data(Node);
    return D && D->Type == ntRecord ? D->Rec : nullptr;
}

TbuRecord TswVSTWrapper::GetGroupNodeRecord(PVirtualNode Node)
{
    TNodeData *D = Data(Node);
    if (!D)
        return nullptr;
    // A group answers with the record that opened it, the totals row with null.
    return D->Type == ntGroup ? D->Group->Rec : D->Type == ntRecord ? D->Rec : nullptr;
}

int TswVSTWrapper::GetNodeType(PVirtualNode Node)
{
    TNodeData *D = Data(Node);
    return D ? D->Type : 0;
}

// The name is made from data, not from node addresses, so it stays the same when a rebuild
// replaces the nodes. Key fields 12 and 3 give r;12;3, and the differing first letters keep
// records, groups and the totals row apart.
QString TswVSTWrapper::GetNodeUniqName(PVirtualNode Node)
{
    TNodeData *D = Data(Node);
    if (!D)
        return QString();
    switch (D->Type) {
    case ntRecord: {
        QString S = QStringLiteral("r");
        for (TbuField *F : FRecords->Container()->PKFields())
            S += u';' + F->AsString(D->Rec);
        return S;
    }
    case ntGroup: return D->Group->Name;
    case ntTotals: return QStringLiteral("a");
    default: return QString();
    }
}
