// The tree wrapper's own tree and filters, its layout, the selection and the navigation (see
// vst_wrapper.h).
#include "ui/vst_wrapper.h"

#include "base/global_config.h"
#include "base/xml_document.h"
#include "containers/captions.h"
#include "containers/data_container.h"
#include "containers/field_lists.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "ui/application.h"
#include "ui/tree_grid_helpers.h"
#include "ui/wrapper_tools.h"

#include <QCollator>
#include <QRegularExpression>
#include <QSet>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "ui/vst_wrapper_parts.h"

using namespace vstwrapper;

// ---- self tree and filters

bool TCustomVSTWrapper::IsSelfTree()
{
    // Both pointers are cleared before any test, so a false return ahead of the lookups never
    // leaves fields of an earlier record set behind.
    FSelfIDField = FSelfParentIDField = nullptr;
    if (!FRecords)
        return false;
    QString Id = FSelfIDFieldName, Par = FSelfParentIDFieldName;
    // The names given through SetSelfTreeFields count only as a pair: if either is empty, both are
    // replaced by the container's self-reference keys.
    if (Id.isEmpty() || Par.isEmpty()) {
        Id = FRecords->Container()->SelfRefKey();
        Par = FRecords->Container()->SelfRefParKey();
    }
    if (Id.isEmpty() || Par.isEmpty())
        return false;
    FSelfIDField = FRecords->Fields()->FindField(Id);
    FSelfParentIDField = FRecords->Fields()->FindField(Par);
    // One resolved field is not enough. A true result guarantees that both field pointers can be
    // used.
    return FSelfIDField && FSelfParentIDField;
}

void TCustomVSTWrapper::SetSelfTreeFields(const QString &AIDFieldName, const QString &AParentIDFieldName,
                                          bool ARecordsIsSorted)
{
    // The names are only stored here and are not checked. They must be set before MakeNodes, which
    // rebuilds the nodes with the new settings.
    FSelfIDFieldName = AIDFieldName;
    FSelfParentIDFieldName = AParentIDFieldName;
    FSelfTreeRecordsIsSorted = ARecordsIsSorted;
    MakeNodes();
}

void TCustomVSTWrapper::CheckLocalFilter(bool ForceCheck, PVirtualNode Node)
{
    // With no active filter there is normally nothing to do. ForceCheck still runs the pass, and
    // that is how rows hidden by a filter that has just been cleared become visible again.
    if (!FRecords || !FTree || (!FLocalFilters->IsActive() && !ForceCheck))
        return;
    const bool Active = FLocalFilters->IsActive();
    const auto One = [&](PVirtualNode N) {
        // Nodes that carry no record keep their visibility, and they do not count in
        // FVisibleRecords.
        if (GetNodeType(N) != ntRecord)
            return;
        const bool Was = FTree->IsVisible(N);
        const bool Vis = !Active || FLocalFilters->CheckRecord(GetNodeRecord(N));
        FTree->SetVisible(N, Vis);
        // The counter moves by the difference only: hidden to visible adds 1 - 0 = 1, visible to
        // hidden adds 0 - 1 = -1, and no change adds 0. Checking the same node twice therefore
        // does not distort the count.
        FVisibleRecords += int(Vis) - int(Was);
    };
    if (Node) {
        One(Node);
        return;
    }
    for (PVirtualNode N = FTree->GetFirstNoInit(); N; N = FTree->GetNextNoInit(N))
        One(N);
}

void TCustomVSTWrapper::LocalFiltersChanged()
{
    ++FChangeCount;
    // The focus names must be taken before visibility changes, because the nearest node is found
    // by looking at visible neighbours. Selection and expansion are not saved, since false is
    // passed.
    SaveNodesState(false);
    FLocalFilters->Init(FRecords);
    if (FTree)
        FTree->BeginUpdate();
    // The check is forced because the filters may just have become inactive, in which case an
    // unforced call would return at once and leave rows hidden.
    CheckLocalFilter(true, nullptr);
    FiltersApplied();
    if (FTree) {
        FTree->EndUpdate();
        FTree->Header().Invalidate();
    }
    // This runs after EndUpdate and pairs with the SaveNodesState call above; both must be given
    // the same flag.
    RestoreNodesState(false);
    NotifyWrapperTools(wtnFilters);
}

void TCustomVSTWrapper::FormattingsChanged()
{
    // Formats do not decide which rows are visible, so a repaint is enough and no node state has
    // to be saved.
    FFormattings->Init(FRecords);
    Repaint();
    NotifyWrapperTools(wtnFormats);
}

// ---- layout

QString TCustomVSTWrapper::SetupSection(const QString &Section) const
{
    // Only an empty name is replaced. SaveState and LoadState do not go through this and simply
    // return for an empty section.
    return Section.isEmpty() ? QStringLiteral("setup") : Section;
}

void TCustomVSTWrapper::SaveState(const QString &Section, TStateOptions SaveOptions)
{
    TGlobalConfig *Cfg = GlobalConfig();
    if (!FTree || !FRecords || !Cfg || Section.isEmpty())
        return;
    // Remembered before anything is written, so it names the last section tried even if the saving
    // below fails.
    FLastLoadSaveSection = Section;
    const QString P = FRegPrefix;
    try {
        TVirtualTreeColumns &Cols = FTree->Header().Columns();
        if (SaveOptions & soColumns) {
            // LoadState compares this version with the container's and ignores the stored columns
            // when they differ.
            Cfg->WriteInteger(Section, P + ".version", FRecords->Container()->Version(), 0);
            Cfg->WriteInteger(Section, P + ".count", Cols.Count());
            Cfg->WriteInteger(Section, P + ".ppi", ScreenPpi());
            // Main is the column that also holds the tree indentation. It is NoColumn when roots
            // are not shown, and then no width below is corrected.
            const TColumnIndex Main = (FTree->PaintOptions() & toShowRoot) ? FTree->Header().MainColumn() : NoColumn;
            for (int n = 0; n < Cols.Count(); ++n) {
                // The loop runs over display positions, not column indexes, and the position
                // becomes part of the key. The column order is therefore stored without a value of
                // its own.
                const TColumnIndex C = Cols.ColumnFromPosition(n);
                TbuField *F = GetDataField(C);
                if (!F)
                    continue;
                // The indentation is taken off so that the stored width does not depend on it.
                // With an indent of 18, a main column 200 wide is stored as 200 - 36 = 164, and
                // LoadState adds the 36 back.
                const int W = Cols[C].Width() - (C == Main ? 2 * FTree->Indent() : 0);
                Cfg->WriteString(Section, QStringLiteral("%1.%2").arg(P).arg(n),
                                 QStringLiteral("%1,%2,%3").arg(F->Name()).arg(W).arg(Cols[C].Visible() ? 1 : 0));
            }
        }
        if (SaveOptions & (soExpanded | soSelected)) {
            QStringList Exp, Sel;
            for (PVirtualNode N = FTree->GetFirstNoInit(); N; N = FTree->GetNextNoInit(N)) {
                // A node counts as expanded only if it has children, so leaves do not use up room
                // in the list.
                const bool E = (SaveOptions & soExpanded) && FTree->Expanded(N) && FTree->HasChildren(N);
                const bool S = (SaveOptions & soSelected) && FTree->Selected(N);
                if (!E && !S)
                    continue;
                // Capped as the node-state memory is.
                if (Exp.size() >= MaxSavedNodeStates || Sel.size() >= MaxSavedNodeStates)
                    break;
                const QString Name = GetNodeUniqName(N);
                // A node without a unique name could not be found again on loading, so it is left
                // out.
                if (Name.isEmpty())
                    continue;
                if (E)
                    Exp << Name;
                if (S)
                    Sel << Name;
            }
            // One name per line. LoadState splits on runs of line-break characters and skips empty
            // parts, so the trailing break adds no entry.
            const auto Text = [](const QStringList &L) {
                QString T;
                for (const QString &S : L)
                    T += S + QStringLiteral("\r\n");
                return T;
            };
            if (SaveOptions & soExpanded)
                Cfg->WriteString(Section, P + ".expanded", Text(Exp), QString());
            if (SaveOptions & soSelected)
                Cfg->WriteString(Section, P + ".selected", Text(Sel), QString());
        }
        if (SaveOptions & soFocused)
            Cfg->WriteString(Section, P + ".focused", GetNodeUniqName(FTree->FocusedNode()), QString());
        if (SaveOptions & soFilters)
            Cfg->WriteWString(Section, P + ".filters", FLocalFilters->AsText(), QString());
        if (SaveOptions & soFormats)
            Cfg->WriteWString(Section, P + ".formats", FFormattings->AsText(), QString());
    } catch (...) {
        // A layout that cannot be saved is not worth an error box.
    }
}

void TCustomVSTWrapper::LoadState(const QString &Section, TStateOptions LoadOptions)
{
    TGlobalConfig *Cfg = GlobalConfig();
    if (!FTree || !FRecords || !Cfg || Section.isEmpty())
        return;
    FLastLoadSaveSection = Section;
    const QString P = FRegPrefix;
    // Counts the BeginUpdate calls still open, so that the catch block can close exactly that
    // many. Each BeginUpdate and EndUpdate in the try block must keep it in step.
    int Brackets = 0;
    try {
        if (LoadOptions & soColumns) {
            // Columns are reset first, so those not mentioned in the stored layout, or all of them
            // on a version mismatch, end up in their default state.
            ResetColumns(true, true, true);
            if (Cfg->ReadInteger(Section, P + ".version", 0) == FRecords->Container()->Version()) {
                UpdateMainColumn();
                FTree->BeginUpdate();
                ++Brackets;
                const int Count = Cfg->ReadInteger(Section, P + ".count", 0);
                const TColumnIndex Main = (FTree->PaintOptions() & toShowRoot) ? FTree->Header().MainColumn() : NoColumn;
                // If no resolution was stored, the current one is the default and the widths are
                // used unscaled.
                const int Ppi = Cfg->ReadInteger(Section, P + ".ppi", ScreenPpi());
                for (int n = 0; n < Count; ++n) {
                    const QStringList T = Cfg->ReadString(Section, QStringLiteral("%1.%2").arg(P).arg(n), QString()).split(u',');
                    const QString Name = T.value(0).trimmed();
                    if (Name.isEmpty())
                        continue;
                    bool Ok = false;
                    // A missing or non-numeric width becomes -1, which leaves the column's width
                    // alone while its position and visibility are still applied.
                    int W = T.size() > 1 ? T[1].trimmed().toInt(&Ok) : -1;
                    if (!Ok)
                        W = -1;
                    const QString V = T.value(2).trimmed();
                    // Only "0", "no" and "false" hide a column. A missing third part therefore
                    // means visible.
                    const bool Vis = !(V == QLatin1String("0") || V == QLatin1String("no") || V == QLatin1String("false"));
                    TVirtualTreeColumn *C = FindColumn(Name);
                    // A stored name that matches no current column is skipped, and the remaining
                    // entries still apply.
                    if (!C)
                        continue;
                    C->SetPosition(n);
                    if (W > 0) {
                        // Widths are scaled from the stored resolution to the current one: 120
                        // saved at 96 ppi becomes 120 * 144 / 96 = 180 at 144 ppi. The product is
                        // formed in 64 bits so that it cannot overflow, and a stored resolution of
                        // zero or less is replaced by 96 to avoid dividing by zero.
                        W = int(qint64(W) * ScreenPpi() / (Ppi > 0 ? Ppi : 96));
                        // The indentation is added after scaling because it comes from the tree as
                        // it is now, not from the stored width.
                        if (C->Index() == Main)
                            W += 2 * FTree->Indent();
                        C->SetWidth(W);
                    }
                    C->SetVisible(Vis);
                }
                FTree->EndUpdate();
                --Brackets;
                UpdateMainColumn();
            }
        }
        if (LoadOptions & (soFocused | soExpanded | soSelected)) {
            const QString Focused = Cfg->ReadString(Section, P + ".focused", QString());
            const auto Lines = [&](const char *Key) {
                QSet<QString> S;
                // Names are case-folded going into the set, and the loop below folds the node name
                // before looking it up. Both sides must stay folded. The focused name, in
                // contrast, is compared exactly.
                for (const QString &L : Cfg->ReadString(Section, P + Key, QString()).split(QRegularExpression("[\r\n]+"), Qt::SkipEmptyParts))
                    S.insert(L.toCaseFolded());
                return S;
            };
            const QSet<QString> Sel = (LoadOptions & soSelected) ? Lines(".selected") : QSet<QString>();
            const QSet<QString> Exp = (LoadOptions & soExpanded) ? Lines(".expanded") : QSet<QString>();
            FTree->BeginUpdate();
            ++Brackets;
            PVirtualNode Target = nullptr;
            for (PVirtualNode N = FTree->GetFirstNoInit(); N; N = FTree->GetNextNoInit(N)) {
                // When only expansion is being loaded, childless nodes need no name, so building
                // it is skipped for them.
                const bool NeedName = (LoadOptions & (soFocused | soSelected)) || FTree->HasChildren(N);
                if (!NeedName)
                    continue;
                const QString Name = GetNodeUniqName(N);
                if ((LoadOptions & soFocused) && !Focused.isEmpty() && Name == Focused)
                    Target = N;
                // This also deselects nodes missing from the list, so the stored selection
                // replaces the current one instead of adding to it. Expansion below works the same
                // way.
                if (LoadOptions & soSelected)
                    FTree->SetSelected(N, Sel.contains(Name.toCaseFolded()));
                if ((LoadOptions & soExpanded) && FTree->HasChildren(N))
                    FTree->SetExpanded(N, Exp.contains(Name.toCaseFolded()));
            }
            FTree->EndUpdate();
            --Brackets;
            if (Target) {
                // The pass above may have collapsed parents of the target, so they are opened once
                // it is finished and before the focus moves there.
                for (PVirtualNode A = FTree->NodeParent(Target); A; A = FTree->NodeParent(A))
                    FTree->SetExpanded(A, true);
                FocusTreeNode(FTree, Target);
            }
        }
        if (LoadOptions & soFilters)
            FLocalFilters->SetAsText(Cfg->ReadWString(Section, P + ".filters", QString()));
        if (LoadOptions & soFormats)
            FFormattings->SetAsText(Cfg->ReadWString(Section, P + ".formats", QString()));
    } catch (...) {
        // If something threw between BeginUpdate and EndUpdate, the tree would otherwise stay
        // locked against updates.
        while (Brackets-- > 0)
            FTree->EndUpdate();
        // A bare throw raises the exception being handled again, which works only while this catch
        // block is active. GuardedCall must therefore stay inside it.
        GuardedCall([] { throw; });
    }
}

void TCustomVSTWrapper::SettingsChanged(const QString &Section)
{
    TGlobalConfig *Cfg = GlobalConfig();
    if (!Cfg)
        return;
    const QString S = SetupSection(Section);
    // The current value serves as the default, so a key missing from the section leaves the
    // setting as it is. The light mode is the exception: its default is 0, not the present mode.
    SetLineColor(Cfg->ReadInteger(S, "grid.color", FLineColor));
    SetLineOddColor(Cfg->ReadInteger(S, "grid.color2", FLineOddColor));
    SetGroupColor(Cfg->ReadInteger(S, "grid.groupcolor", FGroupColor));
    SetShowGridLines(Cfg->ReadInteger(S, "grid.showgridlines", FShowGridLines ? 1 : 0) != 0);
    SetLightMode(TGridLightMode(Cfg->ReadInteger(S, "grid.lightmode", 0)));
}

// ---- selection and navigation

PVirtualNode TCustomVSTWrapper::CurrentNode()
{
    if (!FTree)
        return nullptr;
    PVirtualNode F = FTree->FocusedNode();
    // The focused node is preferred only while it is also selected. Otherwise the first selected
    // node is taken, and the result is null when nothing is selected.
    if (F && FTree->Selected(F))
        return F;
    return FTree->GetFirstSelected();
}

TbuField *TCustomVSTWrapper::CurrentField() { return FTree ? GetDataField(FTree->FocusedColumn()) : nullptr; }

TbuRecordSet *TCustomVSTWrapper::CurrentRecords() { return FTree && FTree->FocusedNode() ? FRecords : nullptr; }

bool TCustomVSTWrapper::MultiSelect() const { return FTree && (FTree->SelectionOptions() & toMultiSelect); }

void TCustomVSTWrapper::SetMultiSelect(bool Value)
{
    if (!FTree || MultiSelect() == Value)
        return;
    const TVTOptions O = FTree->SelectionOptions();
    // Both flags are switched together, and the other selection options are carried over
    // unchanged.
    FTree->SetSelectionOptions(Value ? (O | toMultiSelect | toSimpleDrawSelection)
                                     : (O & ~(toMultiSelect | toSimpleDrawSelection)));
}

bool TCustomVSTWrapper::SelectedRecords(TbuRecordArray &List, bool CheckVisible)
{
    List.clear();
    if (!FTree)
        return false;
    // Nodes without a record are skipped, and with CheckVisible hidden ones are too, so a
    // non-empty selection can still give an empty list here.
    for (PVirtualNode N = FTree->GetFirstSelected(); N; N = FTree->GetNextSelected(N))
        if (TbuRecord R = GetNodeRecord(N); R && (!CheckVisible || FTree->IsVisible(N)))
            List.push_back(R);
    // The focused node stands in whenever the loop found nothing, under the same visibility rule
    // as the selected ones.
    if (List.empty())
        if (PVirtualNode N = FTree->FocusedNode())
            if (TbuRecord R = GetNodeRecord(N); R && (!CheckVisible || FTree->IsVisible(N)))
                List.push_back(R);
    return !List.empty();
}

bool TCustomVSTWrapper::SelectedRecordsAndIDs(TbuRecordArray &Recs, TPKIntArray &IDs, const QString &AIDFieldName,
                                              bool IncludeParent)
{
    if (!FRecords)
        return false;
    // The lookup comes before the clearing, so if it raises, the caller's two arrays are
    // unchanged.
    TbuField *F = FRecords->Fields()->FieldByName(AIDFieldName); // raises for a missing field
    Recs.clear();
    IDs.clear();
    if (!FTree)
        return false;
    for (PVirtualNode N = FTree->GetFirstSelected(); N; N = FTree->GetNextSelected(N)) {
        TbuRecord R = GetNodeRecord(N);
        if (!R)
            continue;
        // Recs and IDs grow together, here and below, so that the same index refers to the same
        // record in both.
        Recs.push_back(R);
        IDs.push_back(F->AsInt64(R));
        if (!IncludeParent)
            continue;
        // Ancestors are added from the nearest upwards. The climb stops at a selected one, because
        // the outer loop adds that node itself and continues from there.
        for (PVirtualNode A = FTree->NodeParent(N); A && !FTree->Selected(A); A = FTree->NodeParent(A)) {
            TbuRecord PR = GetNodeRecord(A);
            if (!PR)
                break;
            const qint64 Id = F->AsInt64(PR);
            // An ID already in the list ends the climb, since what lies above it has been dealt
            // with. With 5 and 6 selected under 2, which is under 1, node 5 gives 5, 2, 1; node 6
            // adds only itself and stops at 2, so the result is 5, 2, 1, 6.
            if (std::find(IDs.begin(), IDs.end(), Id) != IDs.end())
                break;
            Recs.push_back(PR);
            IDs.push_back(Id);
        }
    }
    // The focused node is the fallback for an empty result. Its ancestors are not added, even with
    // IncludeParent.
    if (Recs.empty())
        if (PVirtualNode N = FTree->FocusedNode())
            if (TbuRecord R = GetNodeRecord(N)) {
                Recs.push_back(R);
                IDs.push_back(F->AsInt64(R));
            }
    return !Recs.empty();
}

bool TCustomVSTWrapper::SelectedIDs(TPKIntArray &AIds, const QString &AIDFieldName, bool IncludeParent)
{
    TbuRecordArray Recs;
    // Cleared here as well, because the call below can return before it clears the arrays itself.
    AIds.clear();
    return SelectedRecordsAndIDs(Recs, AIds, AIDFieldName, IncludeParent);
}

bool TCustomVSTWrapper::SelectedIDs(TPKIntArray &AIds, TbuField *AIDField, bool IncludeParent)
{
    AIds.clear();
    // The field is passed on by name and looked up again in FRecords. A null field gives false and
    // an empty list.
    return AIDField && SelectedIDs(AIds, AIDField->Name(), IncludeParent);
}

TbuRecordArray TCustomVSTWrapper::GetSelRecs()
{
    // Unlike SelectedRecords, there is no fallback to the focused node: with nothing selected the
    // result is empty.
    TbuRecordArray Out;
    if (FTree)
        for (PVirtualNode N = FTree->GetFirstSelected(); N; N = FTree->GetNextSelected(N))
            if (TbuRecord R = GetNodeRecord(N))
                Out.push_back(R);
    return Out;
}

std::unique_ptr<TbuRecordSet> TCustomVSTWrapper::GetFilteredRecords()
{
    // Null means there are no records or no tree. When the filter hides every record, the caller
    // gets an empty set instead.
    if (!FRecords || !FTree)
        return nullptr;
    auto Out = std::make_unique<TbuRecordSet>(FRecords->Container(), false);
    // Records are added in tree order, so the new set follows the order of the nodes on screen.
    // Records under collapsed parents are included as long as their own node is not filtered out.
    for (PVirtualNode N = FTree->GetFirstNoInit(); N; N = FTree->GetNextNoInit(N))
        if (GetNodeType(N) == ntRecord && FTree->IsVisible(N))
            Out->Add(GetNodeRecord(N));
    return Out;
}

void TCustomVSTWrapper::SelectNode(PVirtualNode Node)
{
    if (!FTree)
        return;
    // The tree keeps every node it was told to select: going to a node leaves it the only one.
    FTree->ClearSelection();
    // A null node is allowed: the selection is then cleared, the focus is set to none and nothing
    // is scrolled.
    FTree->SetFocusedNode(Node);
    if (Node) {
        FTree->SetSelected(Node, true);
        FTree->ScrollIntoView(Node, false);
    }
}

void TCustomVSTWrapper::SelectColumn(TColumnIndex AColumnIndex)
{
    if (FTree)
        FTree->SetFocusedColumn(AColumnIndex);
}

void TCustomVSTWrapper::SelectRecords(const TbuRecordArray &ARecs)
{
    if (!FTree)
        return;
    // A hash set keeps the walk below to one quick lookup per node, however many records were
    // passed.
    std::unordered_set<TbuRecord> Set(ARecs.begin(), ARecs.end());
    FTree->BeginUpdate();
    FTree->ClearSelection();
    PVirtualNode First = nullptr;
    // Only visible nodes are visited, so a requested record that is filtered out stays unselected.
    // The focus is not moved.
    for (PVirtualNode N = FTree->GetFirstVisibleNoInit(); N; N = FTree->GetNextVisibleNoInit(N))
        if (TbuRecord R = GetNodeRecord(N); R && Set.count(R)) {
            FTree->SetSelected(N, true);
            if (!First)
                First = N;
        }
    FTree->EndUpdate();
    // Scrolling waits until the update bracket is closed and goes to the topmost match, not to the
    // first record of the argument.
    if (First)
        FTree->ScrollIntoView(First, true);
}

void TCustomVSTWrapper::SelectIDs(const TPKIntArray &AIds, TbuField *AIDField)
{
    if (!FRecords || !AIDField)
        return;
    TbuRecordArray Recs;
    for (qint64 Id : AIds) {
        TbuRecord R = nullptr;
        // IDs that are not found are dropped. If none is found, SelectRecords still runs with an
        // empty list and clears the selection.
        if (FRecords->Locate(AIDField, QVariant(Id), R) && R)
            Recs.push_back(R);
    }
    SelectRecords(Recs);
}

void TCustomVSTWrapper::SelectNextRecord(bool SelectNext)
{
    if (!FRecords || FRecords->RecordCount() == 0 || !FTree)
        return;
    PVirtualNode Start = CurrentNode();
    PVirtualNode Found = nullptr;
    // Given null, Step starts from the first node when going forward or the last when going
    // backward. That serves both a missing current node and the wrap-around.
    const auto Step = [&](PVirtualNode N) {
        if (SelectNext)
            return N ? FTree->GetNextNoInit(N) : FTree->GetFirstNoInit();
        return N ? FTree->GetPreviousNoInit(N) : FTree->GetLastNoInit();
    };
    PVirtualNode N = Step(Start);
    bool Wrapped = false;
    for (;;) {
        if (!N) {
            // The end of the tree may be reached once. The second time, every node has been tried,
            // which also ends the loop when there is no start node to come back to. With records
            // A, B, C and C current, going forward runs off the end, wraps and finds A.
            if (Wrapped)
                break;
            Wrapped = true;
            N = Step(nullptr);
            if (!N)
                break;
        }
        if (N == Start)
            break;
        if (FTree->IsVisible(N) && GetNodeType(N) == ntRecord) {
            Found = N;
            break;
        }
        N = Step(N);
    }
    SelectNode(Found);
}

PVirtualNode TCustomVSTWrapper::GetNearestNode(PVirtualNode Node)
{
    if (!FTree)
        return nullptr;
    const auto NextVisibleSibling = [&](PVirtualNode N) {
        for (N = FTree->GetNextSibling(N); N && !FTree->IsVisible(N);)
            N = FTree->GetNextSibling(N);
        return N;
    };
    // With at most one node selected, the next visible sibling is preferred, then the visible node
    // before it, which can be the parent.
    if (FTree->SelectedCount() < 2) {
        if (!Node)
            return nullptr;
        if (PVirtualNode S = NextVisibleSibling(Node))
            return S;
        return FTree->GetPreviousVisibleNoInit(Node);
    }
    // With several selected, the result must lie outside the selection, so that it remains if all
    // selected nodes go away. For siblings A, B, C, D with B and C selected, starting at B gives
    // D; with C and D selected, starting at C finds nothing after it and goes back to B.
    PVirtualNode Start = Node ? Node : FTree->GetFirstSelected();
    for (PVirtualNode N = NextVisibleSibling(Start); N; N = NextVisibleSibling(N))
        if (!FTree->Selected(N))
            return N;
    for (PVirtualNode N = FTree->GetPreviousVisibleNoInit(Start); N; N = FTree->GetPreviousVisibleNoInit(N))
        if (!FTree->Selected(N))
            return N;
    return nullptr;
}

TbuRecord TCustomVSTWrapper::GetNearestRecord()
{
    return FTree ? GetNodeRecord(GetNearestNode(FTree->FocusedNode())) : nullptr;
}

void TCustomVSTWrapper::ExpandChecks()
{
    if (!FTree)
        return;
    // A std::function is used because the lambda calls itself. Each call returns whether anything
    // below Parent is worth showing.
    std::function<bool(PVirtualNode)> Walk = [&](PVirtualNode Parent) {
        bool Any = false;
        for (PVirtualNode N = FTree->GetFirstChildNoInit(Parent); N; N = FTree->GetNextSibling(N)) {
            // Children are walked before the node is judged, so a checked node deep down keeps its
            // whole chain of parents open.
            const bool Child = Walk(N);
            // A node without a check box counts as worth showing, just like a checked one. A
            // branch is collapsed only if it is itself not fully checked and nothing beneath it
            // qualifies.
            const bool Keep = FTree->CheckType(N) == ctNone || FTree->CheckState(N) == csCheckedNormal || Child;
            if (FTree->HasChildren(N))
                FTree->SetExpanded(N, Keep);
            Any = Any || Keep;
        }
        return Any;
    };
    // A null parent starts the walk at the top-level nodes.
    Walk(nullptr);
}

void TCustomVSTWrapper::SaveNodesState(bool WithStates)
{
    if (!FRecords || !FTree)
        return;
    if (PVirtualNode F = FTree->FocusedNode()) {
        FSaveFocusedNode = GetNodeUniqName(F);
        // The neighbour is kept as a second choice, for the case that the focused node no longer
        // exists when RestoreNodesState runs.
        FSaveNearestNode = GetNodeUniqName(GetNearestNode(F));
    } else {
        FSaveFocusedNode.clear();
        FSaveNearestNode.clear();
    }
    // Without states, an earlier content of FSaveNodesState is left as it is.
    if (!WithStates)
        return;
    FSaveNodesState.clear();
    FSaveNodesState.reserve(std::min<size_t>(FTree->TotalCount(), MaxSavedNodeStates));
    for (PVirtualNode N = FTree->GetFirstNoInit(); N; N = FTree->GetNextNoInit(N)) {
        // Bit 1 means selected, 2 expanded and 4 collapsed, so a selected, collapsed parent is
        // stored as 5. Collapsed has its own bit so that restoring can tell it from a node that
        // was not recorded, whose expansion is left alone.
        quint8 Flags = FTree->Selected(N) ? 1 : 0;
        if (FTree->HasChildren(N))
            Flags |= FTree->Expanded(N) ? 2 : 4;
        if (!Flags)
            continue;
        // When one more node would exceed the cap, the whole memory is dropped, so no
        // half-restored tree can result. SaveState differs: it writes what it has collected up to
        // its cap.
        if (FSaveNodesState.size() >= size_t(MaxSavedNodeStates)) {
            FSaveNodesState.clear();
            break;
        }
        FSaveNodesState.emplace(GetNodeUniqName(N), Flags);
    }
}

void TCustomVSTWrapper::RestoreNodesState(bool WithStates)
{
    if (!FRecords || !FTree)
        return;
    PVirtualNode Target = nullptr, Fallback = nullptr;
    for (PVirtualNode N = FTree->GetFirstNoInit(); N; N = FTree->GetNextNoInit(N)) {
        // Names and entries are used up as they are matched, so the walk can stop as soon as
        // nothing is left to look for.
        if (FSaveFocusedNode.isEmpty() && FSaveNearestNode.isEmpty() && (!WithStates || FSaveNodesState.empty()))
            break;
        const QString Name = GetNodeUniqName(N);
        if (!FSaveFocusedNode.isEmpty() && Name == FSaveFocusedNode) {
            Target = N;
            // Clearing the name makes the first match win and lets the loop end early. It also
            // means that a saved state can be restored only once.
            FSaveFocusedNode.clear();
        } else if (!FSaveNearestNode.isEmpty() && Name == FSaveNearestNode) {
            Fallback = N;
            FSaveNearestNode.clear();
        }
        if (WithStates) {
            auto It = FSaveNodesState.find(Name);
            if (It != FSaveNodesState.end()) {
                if (It->second & 1)
                    FTree->SetSelected(N, true);
                if (It->second & 2)
                    FTree->SetExpanded(N, true);
                else if (It->second & 4)
                    FTree->SetExpanded(N, false);
                FSaveNodesState.erase(It);
            }
        }
    }
    PVirtualNode T = Target ? Target : Fallback;
    if (!T)
        return;
    // If something is selected, only the focus moves, because SelectNode would clear the selection
    // just restored.
    if (FTree->SelectedCount() > 0)
        FTree->SetFocusedNode(T);
    else
        SelectNode(T);
}

void TCustomVSTWrapper::SendChange(PVirtualNode Node)
{
    // A null argument means that the node remembered by a postponed change is to be reported.
    if (Node)
        FLastNode = Node;
    if (FOld.OnChange)
        FOld.OnChange(FLastNode);
    // Forgotten after the handler has run, so that a later call with null does not report the same
    // node again.
    FLastNode = nullptr;
}

void TCustomVSTWrapper::Tree_OnChange(PVirtualNode Node)
{
    ++FChangeCount;
    FNeedChangeOnMouseUp = false; // the grid draws no selection rectangle
    // While a navigation key is held and smooth changing is on, the notification is postponed
    // until a key is released, so running through many rows does not report each one.
    FNeedChangeOnUp = FSmoothChanging && FChanging;
    // At the first or last visible node a held key cannot move any further, so the next key press
    // may already deliver the change. The comparison with FLastNode must come before that field is
    // updated below.
    FNeedChangeOnDown = FNeedChangeOnUp && Node && Node != FLastNode &&
                        (!FTree->GetPreviousVisibleNoInit(Node) || !FTree->GetNextVisibleNoInit(Node));
    if (FNeedChangeOnMouseUp || FNeedChangeOnUp || FNeedChangeOnDown) {
        if (Node)
            FLastNode = Node;
        return;
    }
    SendChange(Node);
}

void TCustomVSTWrapper::Tree_OnKeyDown(int &Key, Qt::KeyboardModifiers Shift)
{
    if (Key == Qt::Key_Escape && (FTree->TreeStates() & tsIncrementalSearching))
        FTree->CancelIncrementalSearch();
    if (IsNavigationKey(Key)) {
        // This flag is what Tree_OnChange reads to decide on postponing. It stays set until
        // Tree_OnKeyUp or a delivered change resets it.
        FChanging = true;
        if (FTree->TreeStates() & tsIncrementalSearching)
            FTree->CancelIncrementalSearch();
    }
    // A change left pending at the edge of the tree is delivered before the previous handler sees
    // the key. Both flags are reset first, so the release of the key does not send it again.
    if (FNeedChangeOnDown) {
        FChanging = false;
        FNeedChangeOnDown = FNeedChangeOnUp = false;
        SendChange(nullptr);
    }
    // Key is passed by reference, so this handler can change or consume it, and the tests below
    // use whatever it leaves. The focused node is read afterwards for the same reason.
    if (FOld.OnKeyDown)
        FOld.OnKeyDown(Key, Shift);
    PVirtualNode N = FTree->FocusedNode();
    // The grid sees Enter as a key, not as a character.
    if ((Key == Qt::Key_Return || Key == Qt::Key_Enter) && N) {
        QChar C(13);
        Tree_OnKeyPress(C);
        // Zero marks the key as used up, here and for the arrow keys below.
        Key = 0;
        return;
    }
    if (!(FTree->MiscOptions() & toGridExtensions) || (Shift & Qt::ShiftModifier) || !N)
        return;
    if (Key == Qt::Key_Left) {
        if (FTree->Expanded(N) && FTree->HasChildren(N)) {
            // Left first collapses an open node; on a closed node or a leaf it moves to the
            // parent, provided that is visible.
            FTree->SetExpanded(N, false);
        } else if (PVirtualNode P = FTree->NodeParent(N); P && FTree->IsVisible(P)) {
            // The old node is deselected by hand, since moving the focus does not by itself carry
            // the selection along.
            FTree->SetSelected(N, false);
            FTree->SetFocusedNode(P);
            FTree->SetSelected(P, true);
        }
        Key = 0;
    } else if (Key == Qt::Key_Right) {
        if (FTree->Expanded(N) && FTree->HasChildren(N)) {
            PVirtualNode C = FTree->GetFirstChildNoInit(N);
            // Children hidden by a filter are passed over. If all are hidden, the focus stays
            // where it is.
            while (C && !FTree->IsVisible(C))
                C = FTree->GetNextSibling(C);
            if (C) {
                FTree->SetSelected(N, false);
                FTree->SetFocusedNode(C);
                FTree->SetSelected(C, true);
            }
        } else if (FTree->HasChildren(N)) {
            FTree->SetExpanded(N, true);
        }
        // The arrow key is consumed even when nothing moved, for example on a leaf.
        Key = 0;
    }
}

void TCustomVSTWrapper::Tree_OnKeyUp(int &Key, Qt::KeyboardModifiers Shift)
{
    if (IsNavigationKey(Key))
        FChanging = false;
    // The release of any key delivers the pending change, not only that of a navigation key.
    // Testing this one flag is enough, because FNeedChangeOnDown is set only together with it.
    if (FNeedChangeOnUp) {
        FChanging = false;
        FNeedChangeOnUp = FNeedChangeOnDown = false;
        SendChange(nullptr);
    }
    if (FOld.OnKeyUp)
        FOld.OnKeyUp(Key, Shift);
}

void TCustomVSTWrapper::Tree_OnMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    if (FTree->TreeStates() & tsIncrementalSearching)
        FTree->CancelIncrementalSearch();
    if (FNeedChangeOnMouseUp) {
        FChanging = false;
        FNeedChangeOnMouseUp = false;
        SendChange(nullptr);
    }
    if (FOld.OnMouseUp)
        FOld.OnMouseUp(Button, Shift, X, Y);
}

void TCustomVSTWrapper::Tree_OnKeyPress(QChar &Key)
{
    PVirtualNode N = FTree->FocusedNode();
    if (Key != QChar(13) || !N)
        return;
    // The character is consumed before acting. A node with children is toggled, while a leaf
    // behaves as if it had been double-clicked.
    Key = QChar();
    if (FTree->HasChildren(N))
        FTree->ToggleNode(N);
    else if (FTree->OnDblClick)
        FTree->OnDblClick();
}

void TCustomVSTWrapper::Tree_OnIncrementalSearch(PVirtualNode Node, const QString &SearchText, int &Result)
{
    // Without a focused column, the search uses the text of the main column.
    QString T = FTree->Text(Node, FTree->FocusedColumn() >= 0 ? FTree->FocusedColumn() : FTree->Header().MainColumn());
    // Only as many characters as were typed are compared, which makes this a prefix search: for
    // "an", the text "Anderson" is cut to "An" and matches with 0. Otherwise the sign of Result
    // tells on which side of the search text the node sorts.
    if (T.size() > SearchText.size())
        T.truncate(SearchText.size());
    Result = QString::localeAwareCompare(T.toCaseFolded(), SearchText.toCaseFolded());
}

void TCustomVSTWrapper::Tree_OnGetHint(PVirtualNode Node, TColumnIndex Column, TVTTooltipLineBreakStyle &LineBreakStyle,
                                       QString &HintText)
{
    HintText = FTree->Text(Node, Column);
    // Text of more than 180 characters, or with a line break, is forced to several lines. At
    // exactly 180 without a break the style is left as it came in.
    if (HintText.size() > 180 || HintText.contains(u'\n'))
        LineBreakStyle = hlbForceMultiLine;
}
