// The grid wrapper's sort, group and filter commands, its header's clicks, the cells' texts and
// colours, and its saved layout (see vst_wrapper.h).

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

// ---- sort and group commands

void TswVSTWrapper::SortByFields(const QString &FieldNames, TbuAutoSortMode SortMode, bool)
{
    // FUserCanSort guards this path, CancelSort and the header clicks. With it off, the request is
    // dropped without a message. The unnamed last parameter has no effect.
    if (FUserCanSort)
        FSortList->SortByFields(FieldNames, SortMode);
}

// Switches the list off but leaves its levels in place. A header click that then finds the list
// disabled replaces those levels with one ascending level.
void TswVSTWrapper::CancelSort(bool)
{
    if (FUserCanSort)
        FSortList->SetEnabled(false);
}

void TswVSTWrapper::GroupByField(const QString &FieldName, bool SavePos) { GroupByFields(FieldName, SavePos); }

void TswVSTWrapper::GroupByFields(const QString &FieldNames, bool)
{
    if (FUserCanGroup)
        FGroupList->GroupByFields(FieldNames, false);
}

// Reacts to a change in one of the field lists, doing as little as the change allows: new totals
// leave the nodes alone, a group change of text alone repaints, and other changes build the nodes
// again.
void TswVSTWrapper::ListsChanged(TFieldListItemsList *List, TFLChangeFlags Flags)
{
    if (!FRecords || !FTree)
        return;
    if (List == FAggrList.get()) {
        // The totals list is initialised on the records before RecomputeTotals uses it. Totals
        // move no rows, so this path returns before the costly rebuild.
        FAggrList->Init(FRecords);
        FTree->BeginUpdate();
        RecomputeTotals();
        FTree->EndUpdate();
        Repaint();
        NotifyWrapperTools(wtnTotals);
        return;
    }
    BindLists();
    const quint8 Kind = List == FGroupList.get() ? wtnGroup : wtnSort;
    // The comparison is for equality, not for a bit: a change that carries cfText together with
    // another flag goes on to the full rebuild.
    if (List == FGroupList.get() && Flags == FLFlags(cfText)) {
        Repaint();
        NotifyWrapperTools(Kind);
        return;
    }
    FTree->Header().Invalidate();
    // Saving must come before MakeNodes and restoring after it, both with the same argument, or
    // the state would be lost with the old nodes.
    SaveNodesState(true);
    MakeNodes();
    RestoreNodesState(true);
    NotifyWrapperTools(Kind);
}

// A row must pass both filters, and a filter that is off passes everything. The local filters
// judge the record, while the quick filter judges the node and so needs N to be in FTree already.
bool TswVSTWrapper::PassesFilters(PVirtualNode N, TbuRecord Rec)
{
    if (FLocalFilters->IsActive() && !FLocalFilters->CheckRecord(Rec))
        return false;
    return !FQuickFilter->IsEnabled() || FQuickFilter->CheckNode(FTree, N);
}

void TswVSTWrapper::FiltersApplied()
{
    // The base applied the local filters alone; the quick filter narrows them further.
    if (FQuickFilter->IsEnabled() && FTree)
        for (PVirtualNode N = FTree->GetFirstNoInit(); N; N = FTree->GetNextNoInit(N))
            if (TNodeData *D = Data(N); D->Type == ntRecord && FTree->IsVisible(N) && !FQuickFilter->CheckNode(FTree, N)) {
                // Rows the local filters have hidden are skipped by the loop's visibility test, so
                // none is subtracted twice. With 10 records, 6 left by the local filters and 2 of
                // those rejected here, FVisibleRecords ends at 4.
                FTree->SetVisible(N, false);
                --FVisibleRecords;
            }
    RecomputeTotals();
}

// Unlike FiltersApplied, which can only hide more rows, this decides visibility afresh for each
// record node, because a loosened quick filter must bring rows back. That is why PassesFilters
// asks the local filters again.
void TswVSTWrapper::QuickFilterChanged()
{
    if (!FRecords || !FTree)
        return;
    ++FChangeCount;
    SaveNodesState(false);
    FTree->BeginUpdate();
    FVisibleRecords = 0;
    for (PVirtualNode N = FTree->GetFirstNoInit(); N; N = FTree->GetNextNoInit(N))
        if (TNodeData *D = Data(N); D->Type == ntRecord) {
            const bool Vis = PassesFilters(N, D->Rec);
            FTree->SetVisible(N, Vis);
            FVisibleRecords += Vis;
        }
    // Runs after the loop, when the visibility of the rows is settled, and still inside the tree's
    // update.
    RecomputeTotals();
    FTree->EndUpdate();
    RestoreNodesState(false);
    UpdateDataHintLabel();
    NotifyWrapperTools(wtnFilters);
}

// Adds the records of Run under Parent as a tree built from their ID and parent ID fields. Both
// fields must exist, as they are used unchecked. For IDs 1 (no parent), 2 (parent 1) and 3 (parent
// 9, not in Run), records 1 and 3 become tops and 2 goes under 1.
void TswVSTWrapper::PlaceSelfTree(std::vector<TbuRecord> &Run, PVirtualNode Parent)
{
    TbuField *Id = SelfIDField(), *Par = SelfParentIDField();
    // Children of each record in the order they came (the sort order), then a walk from the tops.
    QHash<QString, size_t> ById;
    // Maps an ID's text to its position in Run. Records with a null ID are left out and so can
    // have no children. Since insert replaces, the last of several equal IDs receives the
    // children; the others still get nodes of their own.
    ById.reserve(qsizetype(Run.size()));
    for (size_t i = 0; i < Run.size(); ++i)
        if (!Id->IsNull(Run[i]))
            ById.insert(Id->AsString(Run[i]), i);
    std::vector<std::vector<size_t>> Kids(Run.size());
    std::vector<size_t> Tops;
    for (size_t i = 0; i < Run.size(); ++i) {
        // A record becomes a top if its parent ID is null, is not found in this run, or points to
        // the record itself. No record is dropped for want of a parent.
        const auto It = Par->IsNull(Run[i]) ? ById.cend() : ById.constFind(Par->AsString(Run[i]));
        if (It != ById.cend() && It.value() != i)
            Kids[It.value()].push_back(i);
        else
            Tops.push_back(i);
    }
    std::vector<quint8> Done(Run.size());
    // Walks one subtree with its own stack, so deep nesting does not use up the call stack. An
    // entry pairs a record with the node it goes under, which exists by then because a parent is
    // added before its children are pushed.
    const auto Place = [&](size_t Top) {
        std::vector<std::pair<size_t, PVirtualNode>> Stack{{Top, Parent}};
        while (!Stack.empty()) {
            auto [i, Under] = Stack.back();
            Stack.pop_back();
            // Ends the walk in a cycle. If A and B name each other as parent, the walk from A adds
            // A, then B under it, then meets A again and skips it.
            if (Done[i])
                continue;
            Done[i] = 1;
            PVirtualNode N = AddRecordNode(Under, Run[i], nullptr);
            // Pushed in reverse because the last pushed is popped first. Children 4 and 7 go on as
            // 7, 4, so 4 and its whole subtree are placed before 7, which keeps the sort order.
            for (auto k = Kids[i].rbegin(); k != Kids[i].rend(); ++k)
                Stack.emplace_back(*k, N);
        }
    };
    for (size_t t : Tops)
        Place(t);
    // Records of a cycle have no top: the first of them starts one.
    for (size_t i = 0; i < Run.size(); ++i)
        if (!Done[i])
            Place(i);
    // The caller gets Run back empty, ready to collect the next records.
    Run.clear();
}

void TswVSTWrapper::Tree_OnHeaderClick(const TVTHeaderHitInfo &HitInfo)
{
    if (HitInfo.Button != Qt::LeftButton || HitInfo.HitPosition != hhiOnColumn || !FRecords)
        return;
    TbuField *F = GetDataField(HitInfo.Column);
    if (!F)
        return;
    // Masks out other modifiers, such as the keypad's, so that the equality tests below hold.
    // Shift with Ctrl matches none of the branches and does nothing, whereas Alt is tested as a
    // bit and wins in any combination.
    const Qt::KeyboardModifiers Keys = HitInfo.Shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    // Grouping from the header belongs to grids with the grid tools.
    if (Keys & Qt::AltModifier) {
        if (FUseTools && FUserCanGroup)
            HeaderGroupClick(F, Keys & Qt::ShiftModifier);
    } else if (Keys == Qt::ShiftModifier) {
        // FUserCanGroup is not tested here because GroupByFields does it.
        if (FUseTools)
            GroupByFields(F->Name(), false);
    } else if ((Keys == Qt::NoModifier || Keys == Qt::ControlModifier) && FUserCanSort) {
        HeaderSortClick(F, Keys == Qt::ControlModifier);
    }
}

void TswVSTWrapper::HeaderGroupClick(TbuField *F, bool Shift)
{
    FGroupList->BeginUpdate();
    TFieldGroupItem *Level = nullptr;
    // Levels are looked up only while grouping is active. In an inactive list Level stays null,
    // even if the field is there, so the click starts a new grouping.
    if (FGroupList->IsActive())
        for (int i = 0; i < FGroupList->Count() && !Level; ++i)
            if (FGroupList->Items(i)->FieldName().compare(F->Name(), Qt::CaseInsensitive) == 0)
                Level = FGroupList->Items(i);
    if (Level && Shift) {
        // Switched off, not removed: the level keeps its place and direction.
        Level->SetEnabled(!Level->Enabled());
    } else if (Level) {
        // A level that was switched off is turned on and reversed by the same click.
        Level->SetEnabled(true);
        Level->ToggleSortDirection();
    } else {
        // Levels left in an inactive list are dropped, or they would come back along with the new
        // one. In an active list the field is added after the existing levels.
        if (!FGroupList->IsActive())
            FGroupList->Clear();
        TFieldGroupItem *I = FGroupList->AddItem();
        I->SetFieldName(F->Name());
        I->SetSortDirection(sdAscending);
        I->SetEnabled(true);
        FGroupList->SetEnabled(true);
    }
    FGroupList->EndUpdate();
}

// Repeated clicks take a column from ascending to descending to unsorted. A plain click makes it
// the sole level, while Ctrl changes that level alone. With A and B ascending, Ctrl on B gives A
// ascending, B descending; a second Ctrl click leaves just A.
void TswVSTWrapper::HeaderSortClick(TbuField *F, bool Adding)
{
    FSortList->BeginUpdate();
    TFieldSortItem *Item = nullptr;
    for (int i = 0; i < FSortList->Count(); ++i)
        if (FSortList->Items(i)->Enabled() && FSortList->Items(i)->FieldName().compare(F->Name(), Qt::CaseInsensitive) == 0)
            Item = FSortList->Items(i);
    // Clear empties the list, so Item must not be used after this call.
    const auto Alone = [&](TSortDirection D) {
        FSortList->Clear();
        TFieldSortItem *I = FSortList->AddItem();
        I->SetFieldName(F->Name());
        I->SetSortDirection(D);
        I->SetEnabled(true);
    };
    if (!FSortList->Enabled() || !Item) {
        // With the list disabled, Ctrl acts like a plain click: there is no current sort to add
        // to.
        if (!FSortList->Enabled() || !Adding) {
            Alone(sdAscending);
        } else {
            TFieldSortItem *I = FSortList->AddItem();
            I->SetFieldName(F->Name());
            I->SetEnabled(true);
        }
    } else if (Item->SortDirection() == sdAscending) {
        if (Adding)
            Item->SetSortDirection(sdDescending);
        else
            Alone(sdDescending);
    } else {
        if (Adding)
            FSortList->Delete(FSortList->IndexOf(Item));
        else
            FSortList->Clear();
    }
    // The third click can leave the list empty, and an empty list is switched off.
    FSortList->SetEnabled(FSortList->Count() > 0);
    FSortList->EndUpdate();
    // The header shows the first level.
    if (FSortList->IsActive() && FSortList->Count() > 0) {
        // A sort field may have no column in the grid; the header then shows no sort mark.
        TVirtualTreeColumn *C = FindColumn(FSortList->Items(0)->FieldName());
        FTree->Header().SetSortColumn(C ? C->Index() : NoColumn);
        FTree->Header().SetSortDirection(FSortList->Items(0)->SortDirection());
    } else {
        FTree->Header().SetSortColumn(NoColumn);
    }
}

// ---- texts and colours

namespace {
// A lookup whose key is empty reads as its metadata's caption of the empty value.
QString EmptyLookupText(TbuField *F, TbuRecord R)
{
    // Gives an empty string for a field that is not a lookup or has no key fields. Of a key with
    // several fields, the first alone decides.
    auto *L = dynamic_cast<TbuLookupField *>(F);
    if (!L || L->KeyFields().isEmpty() || !L->KeyFields().first()->IsNull(R))
        return QString();
    return LookupNullCaption(F);
}
} // namespace

void TswVSTWrapper::Tree_OnGetText(PVirtualNode Node, TColumnIndex Column, TVSTTextType TextType, QString &CellText)
{
    TNodeData *D = Data(Node);
    if (!D || !FRecords)
        return;
    try {
        const TColumnIndex Main = FTree->Header().MainColumn();
        TbuField *F = GetDataField(Column);
        if (TextType == ttStatic) {
            // Group and totals rows show their record count beside the main text: 12 visible of 12
            // reads "(12)", 5 of 12 reads "(5 / 12)".
            if (Column == Main && (D->Type == ntGroup || D->Type == ntTotals)) {
                const qint64 Vis = D->Type == ntGroup ? D->Group->Visible : FTotals->Count;
                const qint64 Tot = D->Type == ntGroup ? D->Group->Total : qint64(FRecords->RecordCount());
                CellText = Vis == Tot ? QStringLiteral("(%1)").arg(Vis) : QStringLiteral("(%1 / %2)").arg(Vis).arg(Tot);
            }
            // Called for other columns and node types too, after the count is set, so the handler
            // can change or replace it.
            if (OnGetStaticText)
                OnGetStaticText(Node, Column, CellText);
            return;
        }
        // An empty cell keeps a neighbour's text from spilling into it.
        const bool Span = FTree->AutoOptions() & toAutoSpanColumns;
        const auto Guard = [&] {
            if (Span && CellText.isEmpty())
                CellText = QStringLiteral(" ");
        };
        switch (D->Type) {
        case ntRecord:
            // A field shown as an image gets no text from its value.
            if (F && GetFieldImageKind(F) == 0)
                CellText = F->AsDisplay(D->Rec);
            if (CellText.isEmpty() && F && F->FieldKind() == fkLookup)
                CellText = EmptyLookupText(F, D->Rec);
            Guard();
            break;
        case ntGroup:
            if (Column == Main) {
                // A group node may have a level beyond the active ones. It then gets no item, and
                // its text is left as it came, apart from the guard.
                TFieldGroupItem *GI = D->Group->Level < FGroupList->ActiveCount() ? FGroupList->Active(D->Group->Level) : nullptr;
                if (GI) {
                    CellText = GetFieldImageKind(GI->Field()) ? QString() : GI->GetDisplayText(D->Group->Rec, D->Group->Value);
                    // With the caption on, a group reads like "Country: France"; for an image
                    // field the part after the colon stays empty.
                    if (GI->ShowCaption())
                        CellText = ResolveFieldCaption(GI->Field(), vkNone, true) + QStringLiteral(": ") + CellText;
                }
                Guard();
            } else {
                TotalText(D->Group->Aggr, Column, F, CellText, Guard);
            }
            break;
        case ntTotals:
            if (Column == Main)
                CellText = QStringLiteral("∑");
            else
                TotalText(*FTotals, Column, F, CellText, Guard);
            break;
        default:
            Guard();
            // The guard has already run, so with column spanning on the handler may receive a
            // single space instead of an empty text.
            if (OnGetCustomCellText)
                OnGetCustomCellText(Node, Column, D->Type, D, CellText);
            break;
        }
    } catch (const Exception &E) {
        // A value that cannot be read shows its error in its own cell, and the exception does not
        // leave the text callback.
        CellText = QString::fromUtf8(E.what());
    }
}

void TswVSTWrapper::TotalText(const TAggrRec &Acc, TColumnIndex Column, TbuField *F, QString &CellText,
                              const std::function<void()> &Guard)
{
    // Returns without the guard, so with no totals active a group's caption may spill across the
    // empty cells.
    if (!F || !FAggrList->IsActive())
        return;
    if (FAggrList->IsAggrField(F)) {
        FAggrList->GetDisplayText(Acc, F, CellText);
        Guard();
        return;
    }
    // Spill-over into a cell without a total, unless the cell before it holds one.
    const TColumnIndex Prev = FTree->Header().Columns().GetPreviousVisibleColumn(Column);
    // For visible columns Main, A, Sum, B with a total on Sum, A stays empty and lets the caption
    // of Main run into it, while B gets the guard's space and stops the total's text.
    if (TbuField *PF = Prev != NoColumn ? GetDataField(Prev) : nullptr; PF && FAggrList->IsAggrField(PF))
        Guard();
}

TColor TswVSTWrapper::GetNodeBkColor(PVirtualNode Node)
{
    TColor C = TCustomVSTWrapper::GetNodeBkColor(Node);
    if (TGroupInfo *G = Group(Node)) {
        if (G->Level < FGroupList->ActiveCount()) {
            // A level's own colour overrides the base's choice; clNone and clDefault count as no
            // colour set.
            const TColor B = FGroupList->Active(G->Level)->BkColor();
            if (B != clNone && B != clDefault)
                C = B;
        }
    }
    return C;
}

// ---- layout

void TswVSTWrapper::SaveState(const QString &Section, TStateOptions SaveOptions)
{
    TGlobalConfig *Cfg = GlobalConfig();
    if (!FTree || !FRecords || !Cfg || Section.isEmpty())
        return;
    GuardedCall([&] {
        if (SaveOptions & soSort)
            Cfg->WriteWString(Section, FRegPrefix + ".sortlist", FSortList->AsText(), QString());
        if (SaveOptions & soGroup)
            Cfg->WriteWString(Section, FRegPrefix + ".grouplist", FGroupList->AsText(), QString());
        if (SaveOptions & soTotals)
            Cfg->WriteWString(Section, FRegPrefix + ".totals", FAggrList->AsText(), QString());
    });
    // One handler serves both directions: true means save, and LoadState passes false.
    if ((SaveOptions & soTools) && OnToolsState)
        OnToolsState(Section, true);
    // The three lists are written above, so their flags are removed before the base runs. soTools
    // stays set and reaches the base as well.
    TCustomVSTWrapper::SaveState(Section, SaveOptions & ~(soSort | soGroup | soTotals));
}

void TswVSTWrapper::LoadState(const QString &Section, TStateOptions LoadOptions)
{
    TGlobalConfig *Cfg = GlobalConfig();
    if (!FTree || !FRecords || !Cfg || Section.isEmpty())
        return;
    GuardedCall([&] {
        // The list's current text is the default of the read, so a section without a saved value
        // sets the list to what it already holds.
        if (LoadOptions & soSort)
            FSortList->SetAsText(Cfg->ReadWString(Section, FRegPrefix + ".sortlist", FSortList->AsText()));
        if (LoadOptions & soGroup)
            FGroupList->SetAsText(Cfg->ReadWString(Section, FRegPrefix + ".grouplist", FGroupList->AsText()));
        if (LoadOptions & soTotals)
            FAggrList->SetAsText(Cfg->ReadWString(Section, FRegPrefix + ".totals", FAggrList->AsText()));
    });
    if ((LoadOptions & soTools) && OnToolsState)
        OnToolsState(Section, false);
    TCustomVSTWrapper::LoadState(Section, LoadOptions & ~(soSort | soGroup | soTotals));
}
