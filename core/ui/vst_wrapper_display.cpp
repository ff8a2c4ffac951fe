// The user-facing side of the concrete grid wrapper: the quick text filter, check boxes with the
// checked records, and the export of the visible totals into a container of their own.

#include "ui/vst_wrapper.h"
#include "ui/vst_wrapper_nodes.h"

#include "containers/data_container.h"
#include "containers/field_lists.h"
#include "containers/fields.h"
#include "containers/record_sets.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <unordered_set>

// ======================================================================== TQuickFilter

void TQuickFilter::SetParams(const QString &ASearchString, int AColumn, TQuickFilterOptions AOptions)
{
    // The column found last is forgotten even when the parameters turn out to be the same, so a
    // repeated call still resets FFindColumn but neither rebuilds the test nor calls OnChange.
    FFindColumn = -1;
    if (ASearchString == FSearchString && AColumn == FSearchColumn && AOptions == FSearchOptions)
        return;
    FSearchString = ASearchString;
    FSearchColumn = AColumn;
    FSearchOptions = AOptions;
    FSearchMask = (AOptions & qfoCaseSensitivity) ? ASearchString : ASearchString.toUpper();
    FWords.clear();
    FPattern = QRegularExpression();
    // The test is chosen once; the first rule that fits wins. Without case sensitivity the cell
    // is compared ignoring case, which spares an upper-cased copy of every cell.
    FCase = (AOptions & qfoCaseSensitivity) ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // Strict wins over everything: with it, * and ? are ordinary characters and the whole cell
    // text must equal the mask.
    if (AOptions & qfoStrict) {
        FTestProc = [](const TQuickFilter &S, const QString &T) { return T.compare(S.FSearchMask, S.FCase) == 0; };
    } else if (FSearchMask.contains(u'*') || FSearchMask.contains(u'?')) {
        // The mask becomes a regular expression one character at a time, escaping all but the two
        // wildcards. The mask "a*b?" gives "a.*b.", and a dot in the mask stays a literal dot.
        // This rule comes before the one for words, so in "ab* cd" the blank is matched literally.
        QString Rx;
        for (QChar C : FSearchMask)
            Rx += C == u'*' ? QStringLiteral(".*") : C == u'?' ? QStringLiteral(".") : QRegularExpression::escape(QString(C));
        // Lets * and ? run across line breaks in a cell of several lines.
        QRegularExpression::PatternOptions O = QRegularExpression::DotMatchesEverythingOption;
        if (FCase == Qt::CaseInsensitive)
            O |= QRegularExpression::CaseInsensitiveOption;
        // Anchoring makes the pattern cover the whole cell: "ab*" fits "abc" but not "xabc". To
        // find text in the middle the mask needs a * at both ends.
        FPattern = QRegularExpression(QRegularExpression::anchoredPattern(Rx), O);
        FTestProc = [](const TQuickFilter &S, const QString &T) { return S.FPattern.match(T).hasMatch(); };
    } else if (FSearchMask.contains(u' ')) {
        for (const QString &W : FSearchMask.split(u' ', Qt::SkipEmptyParts))
            if (const QString X = W.trimmed(); !X.isEmpty())
                FWords << X;
        // Each word has to occur somewhere in the same cell, in any order and also inside longer
        // words: "red car" fits "Carpet, red" when case is ignored.
        FTestProc = [](const TQuickFilter &S, const QString &T) {
            return std::all_of(S.FWords.begin(), S.FWords.end(), [&](const QString &W) { return T.contains(W, S.FCase); });
        };
    } else {
        FTestProc = [](const TQuickFilter &S, const QString &T) { return T.contains(S.FSearchMask, S.FCase); };
    }
    if (OnChange)
        OnChange(this);
}

bool TQuickFilter::TestText(const QString &CellText) const
{
    // A blank cell is refused before the test runs, so not even the mask "*" matches it. FTestProc
    // is also unset until SetParams has built a test.
    if (CellText.isEmpty() || CellText == QLatin1String(" ") || !FTestProc)
        return false;
    return FTestProc(*this, CellText);
}

// On a match the column is kept in FFindColumn; a failed test leaves the former value alone, which
// is why SetParams and Find reset it first.
bool TQuickFilter::TestCell(TVirtualStringTree *ATree, PVirtualNode ANode, TColumnIndex Column)
{
    if (!TestText(ATree->Text(ANode, Column)))
        return false;
    FFindColumn = Column;
    return true;
}

// An empty search string accepts the node before the tree and the node are even looked at.
// Otherwise a fixed column is tested alone, and a negative FSearchColumn means the visible columns
// in display order, stopping at the first that matches. Words are therefore not gathered across
// columns: one cell must hold them all.
bool TQuickFilter::CheckNode(TVirtualStringTree *ATree, PVirtualNode ANode)
{
    if (FSearchString.isEmpty())
        return true;
    if (!ATree || !ANode)
        return false;
    if (FSearchColumn >= 0)
        return TestCell(ATree, ANode, FSearchColumn);
    const TVirtualTreeColumns &Cols = ATree->Header().Columns();
    // A tree without columns still has one text per node, read through NoColumn.
    if (Cols.Count() == 0)
        return TestCell(ATree, ANode, NoColumn);
    for (TColumnIndex C = Cols.GetFirstVisibleColumn(); C != NoColumn; C = Cols.GetNextVisibleColumn(C))
        if (TestCell(ATree, ANode, C))
            return true;
    return false;
}

// Walks from the focused node in the wanted direction, wraps round at the end and stops when it is
// back where it started. The focus is not moved here: the caller gets the node, and FFindColumn
// tells the column that matched.
PVirtualNode TQuickFilter::Find(TVirtualStringTree *ATree, bool Forward)
{
    FFindColumn = -1;
    if (!ATree)
        return nullptr;
    // Every node counts, also inside collapsed groups; only nodes hidden by a filter are skipped.
    const auto Shown = [ATree](PVirtualNode N) {
        // A node whose own flag is visible still counts as hidden if one of its ancestors is
        // hidden, so the whole chain of parents is checked.
        for (PVirtualNode P = N; P; P = ATree->NodeParent(P))
            if (!ATree->IsVisible(P))
                return false;
        return true;
    };
    const auto Step = [&](PVirtualNode N) {
        do
            N = Forward ? ATree->GetNextNoInit(N) : ATree->GetPreviousNoInit(N);
        while (N && !Shown(N));
        return N;
    };
    const auto Edge = [&](bool First) {
        PVirtualNode N = First ? ATree->GetFirstNoInit() : ATree->GetLastNoInit();
        while (N && !Shown(N))
            N = First ? ATree->GetNextNoInit(N) : ATree->GetPreviousNoInit(N);
        return N;
    };
    PVirtualNode Start = ATree->FocusedNode();
    if (Start && !Shown(Start)) {
        // A hidden focused node cannot serve as the mark that ends the round, since Step never
        // lands on it. The nearest shown node on the opposite side takes its place, so the first
        // step still reaches the nearest shown node in the search direction.
        PVirtualNode S = Start;
        do
            S = Forward ? ATree->GetPreviousNoInit(S) : ATree->GetNextNoInit(S);
        while (S && !Shown(S));
        Start = S;
    }
    // With nothing to start from, the far end is used so that the first step wraps: searching
    // forward, Start is the last shown node, Step runs off the end, and Edge(true) supplies the
    // first one.
    if (!Start)
        Start = Edge(!Forward);
    if (!Start)
        return nullptr;
    for (PVirtualNode N = Step(Start);; N = Step(N)) {
        if (!N)
            N = Edge(Forward);
        // Meeting Start again means one full round without a match. This is what ends the
        // otherwise endless loop.
        if (!N || N == Start)
            return nullptr;
        if (CheckNode(ATree, N))
            return N;
    }
}

PVirtualNode TQuickFilter::FindNext(TVirtualStringTree *ATree) { return Find(ATree, true); }

PVirtualNode TQuickFilter::FindPrev(TVirtualStringTree *ATree) { return Find(ATree, false); }

// ======================================================================== check boxes

TCheckType TswVSTWrapper::CheckType() const
{
    // The tree's option decides: while toCheckSupport is off the answer is ctNone, whatever
    // FCheckType holds.
    return FTree && (FTree->MiscOptions() & toCheckSupport) ? FCheckType : ctNone;
}

void TswVSTWrapper::SetCheckType(TCheckType Value)
{
    if (!FTree || Value == CheckType())
        return;
    // The type and the tree's options are set before the nodes are made again, because
    // SetNodeCheck reads FCheckType. The node state is saved before MakeNodes and restored after
    // it.
    FCheckType = Value;
    if (Value != ctNone) {
        FTree->SetMiscOptions(FTree->MiscOptions() | toCheckSupport);
        FTree->SetAutoOptions(FTree->AutoOptions() | toAutoTristateTracking);
    } else {
        FTree->SetMiscOptions(FTree->MiscOptions() & ~toCheckSupport);
    }
    SaveNodesState(true);
    MakeNodes();
    RestoreNodesState(true);
    UpdateMainColumn();
}

// Gives one node its box. A group gets a tri-state box whatever type the records use, and a record
// found in FCheckedSet is shown checked, which is how checks outlive a rebuild of the nodes.
void TswVSTWrapper::SetNodeCheck(PVirtualNode N, bool IsGroup, TbuRecord Rec)
{
    if (FCheckType == ctNone)
        return;
    if (IsGroup) {
        FTree->SetCheckType(N, ctTriStateCheckBox);
        return;
    }
    FTree->SetCheckType(N, FCheckType);
    if (FCheckedSet.count(Rec))
        FTree->SetCheckState(N, csCheckedNormal);
}

void TswVSTWrapper::UpdateGroupChecks()
{
    if (FCheckType == ctNone || FGroups.empty())
        return;
    // Post-order: a group's box follows its members.
    std::function<TCheckState(PVirtualNode)> Walk = [&](PVirtualNode P) {
        // A mixed subgroup counts on both sides, which forces its parent to mixed too. Two checked
        // members and one unchecked give Checked = 2, Unchecked = 1 and so csMixedNormal; a group
        // with no members that have boxes gives 0 and 0 and ends up unchecked.
        int Checked = 0, Unchecked = 0;
        for (PVirtualNode C = FTree->GetFirstChildNoInit(P); C; C = FTree->GetNextSibling(C)) {
            TCheckState S = FTree->CheckState(C);
            // The stored state of a subgroup may be out of date, so the freshly computed one is
            // used instead.
            if (Group(C))
                S = Walk(C);
            else if (FTree->CheckType(C) == ctNone)
                continue;
            if (IsChecked(S))
                ++Checked;
            else if (S == csMixedNormal || S == csMixedPressed)
                ++Checked, ++Unchecked;
            else
                ++Unchecked;
        }
        const TCheckState New = !Unchecked && Checked ? csCheckedNormal : !Checked ? csUncheckedNormal : csMixedNormal;
        if (P && Group(P) && FTree->CheckState(P) != New)
            FTree->SetCheckState(P, New);
        return New;
    };
    // Tracking is switched off during the walk so that setting a group's box does not make the
    // tree pass the state on to other nodes; the former setting is put back afterwards.
    const bool Tracking = FTree->AutoTristateTracking();
    FTree->SetAutoTristateTracking(false);
    Walk(nullptr);
    FTree->SetAutoTristateTracking(Tracking);
}

// FCheckedSet answers whether a record is checked, FCheckedList keeps the order. Both must hold
// the same records, so additions go through here: a null record or one already present changes
// neither.
void TswVSTWrapper::AddChecked(TbuRecord R)
{
    if (R && FCheckedSet.insert(R).second)
        FCheckedList.push_back(R);
}

void TswVSTWrapper::RemoveChecked(TbuRecord R)
{
    // The set is asked first: a record found there is also in the list, so std::find cannot return
    // end(), which erase would not accept.
    if (FCheckedSet.erase(R))
        FCheckedList.erase(std::find(FCheckedList.begin(), FCheckedList.end(), R));
}

void TswVSTWrapper::Tree_OnChecked(PVirtualNode Node)
{
    if (FOldOnChecked)
        FOldOnChecked(Node);
    // States set while the nodes are being made come from FCheckedSet itself and must not be
    // written back to it.
    if (FInMake || !FTree)
        return;
    TNodeData *D = Data(Node);
    if (!D)
        return;
    if (D->Type == ntRecord) {
        if (FTree->CheckState(Node) == csCheckedNormal)
            AddChecked(D->Rec);
        else
            RemoveChecked(D->Rec);
        return;
    }
    // A group's box sets its members without reporting them one by one: follow them here.
    if (D->Type == ntGroup)
        for (PVirtualNode N = FTree->GetFirstChildNoInit(Node); N && FTree->HasAsParent(N, Node); N = FTree->GetNextNoInit(N))
            if (TNodeData *X = Data(N); X->Type == ntRecord && FTree->CheckType(N) != ctNone) {
                if (FTree->CheckState(N) == csCheckedNormal)
                    AddChecked(X->Rec);
                else
                    RemoveChecked(X->Rec);
            }
}

// Rebuilds list and set from the boxes in the tree, collapsed branches included. Afterwards the
// list is in tree order, no longer in the order of checking, and holds only records that have a
// checked node.
void TswVSTWrapper::RefreshCheckedList()
{
    FCheckedList.clear();
    FCheckedSet.clear();
    if (!FTree)
        return;
    for (PVirtualNode N = FTree->GetFirstNoInit(); N; N = FTree->GetNextNoInit(N))
        if (TNodeData *D = Data(N); D->Type == ntRecord && FTree->CheckType(N) != ctNone &&
                                    FTree->CheckState(N) == csCheckedNormal)
            AddChecked(D->Rec);
}

void TswVSTWrapper::CheckedRecords(TbuRecordArray &List)
{
    RefreshCheckedList();
    List.assign(FCheckedList.begin(), FCheckedList.end());
}

// The IDs come in tree order. An unknown field name or missing records leave List empty, not with
// its former content.
void TswVSTWrapper::CheckedIDs(TPKIntArray &List, const QString &FieldName)
{
    RefreshCheckedList();
    List.clear();
    TbuField *F = FRecords ? FRecords->Fields()->FindField(FieldName) : nullptr;
    if (!F)
        return;
    for (TbuRecord R : FCheckedList)
        List.push_back(F->GetAsInt64(R));
}

void TswVSTWrapper::CheckRecords(const TbuRecordArray &List)
{
    FCheckedList.clear();
    FCheckedSet.clear();
    // Filled before the tree is looked at, so that without a tree the request is still remembered
    // and SetNodeCheck can apply it to nodes made later.
    for (TbuRecord R : List)
        AddChecked(R);
    if (!FTree)
        return;
    // A hash set keeps the test per node cheap, whatever the length of List.
    const std::unordered_set<TbuRecord> Want(List.begin(), List.end());
    FTree->BeginUpdate();
    for (PVirtualNode N = FTree->GetFirstNoInit(); N; N = FTree->GetNextNoInit(N))
        if (FTree->CheckType(N) != ctNone && FTree->CheckState(N) != csUncheckedNormal)
            FTree->SetCheckState(N, csUncheckedNormal);
    // Clearing reported the records as unchecked: the list is the one asked for again.
    FCheckedList.clear();
    FCheckedSet.clear();
    for (TbuRecord R : List)
        AddChecked(R);
    for (PVirtualNode N = FTree->GetFirstVisibleNoInit(); N; N = FTree->GetNextVisibleNoInit(N))
        if (TNodeData *D = Data(N); D->Type == ntRecord && Want.count(D->Rec) && FTree->CheckType(N) != ctNone)
            FTree->SetCheckState(N, csCheckedNormal);
    FTree->EndUpdate();
}

// Works like CheckRecords but picks the records by the value of a field. The list is not filled by
// hand here: the records reach it through Tree_OnChecked as their boxes are set. With an unknown
// field the boxes are cleared and none is checked.
void TswVSTWrapper::CheckIDs(const TPKIntArray &List, const QString &FieldName)
{
    FCheckedList.clear();
    FCheckedSet.clear();
    if (!FTree)
        return;
    FTree->BeginUpdate();
    for (PVirtualNode N = FTree->GetFirstNoInit(); N; N = FTree->GetNextNoInit(N))
        if (FTree->CheckType(N) != ctNone && FTree->CheckState(N) != csUncheckedNormal)
            FTree->SetCheckState(N, csUncheckedNormal);
    FCheckedList.clear();
    FCheckedSet.clear();
    TbuField *F = FRecords ? FRecords->Fields()->FindField(FieldName) : nullptr;
    if (F) {
        const std::unordered_set<qint64> Ids(List.begin(), List.end());
        for (PVirtualNode N = FTree->GetFirstVisibleNoInit(); N; N = FTree->GetNextVisibleNoInit(N))
            if (TNodeData *D = Data(N); D->Type == ntRecord && FTree->CheckType(N) != ctNone && !F->IsNull(D->Rec) &&
                                        Ids.count(F->GetAsInt64(D->Rec)))
                FTree->SetCheckState(N, csCheckedNormal);
    }
    FTree->EndUpdate();
}

bool TswVSTWrapper::IsNodeChecked(PVirtualNode ANode) const
{
    return ANode && FTree && FTree->CheckState(ANode) == csCheckedNormal;
}

// A record for which NodeOfRecord gives null counts as unchecked.
bool TswVSTWrapper::IsRecordChecked(TbuRecord ARecord) const { return IsNodeChecked(NodeOfRecord(ARecord)); }

// Replaces the present checks by the records located for the tokens. With ';' as Delim, "3; 5;;8"
// gives the tokens 3, 5 and 8; a token that locates nothing is dropped, and a repeated one is
// ignored by AddChecked. An empty list therefore clears all the checks.
void TswVSTWrapper::StringToChecks(const QString &AField, const QString &ValueList, QChar Delim)
{
    TbuRecordArray Found;
    if (FRecords) {
        for (const QString &T : ValueList.split(Delim, Qt::SkipEmptyParts)) {
            const QString Token = T.trimmed();
            if (Token.isEmpty())
                continue;
            TbuRecord R = nullptr;
            if (TbuField *F = FRecords->Fields()->FindField(AField); F && FRecords->Locate(F, QVariant(Token), R) && R)
                Found.push_back(R);
        }
    }
    CheckRecords(Found);
}

QString TswVSTWrapper::ChecksToString(const QString &AField, QChar Delim)
{
    // Refreshing first puts the values in tree order; records whose text is empty add nothing, so
    // no two delimiters stand side by side on their account.
    RefreshCheckedList();
    TbuField *F = FRecords ? FRecords->Fields()->FindField(AField) : nullptr;
    QStringList Out;
    if (F)
        for (TbuRecord R : FCheckedList)
            if (const QString S = F->AsString(R); !S.isEmpty())
                Out << S;
    return Out.join(Delim);
}

// ======================================================================== totals export

namespace {

// A field of the totals container made after a field of the grid.
TbuField *CopyField(TbuDataContainer *C, TbuField *Src, const QString &Name, bool ShowAll, bool AlwaysNew)
{
    TbuField *F = nullptr;
    // A plain data field is cloned together with its display text handler. Any other kind, or a
    // field wanted for a count, becomes a new fkData field, because the totals row stores its
    // value instead of deriving it.
    if (!AlwaysNew && Src->FieldKind() == fkData) {
        F = C->AddCustomField(Src->CreateCopy(C, Name));
        F->SetOnGetDisplayText(Src->OnGetDisplayText());
    } else {
        F = C->CreateField(Name, fkData, Src->DataType(), Src->Options());
        F->Assign(Src);
    }
    TbuFieldOptions O = F->Options();
    // The user's own hiding of a column is not carried over to the totals; ffuNotVisible goes only
    // when all fields are to be shown.
    O &= ~TbuFieldOptions(ffuUserNotVisible);
    if (ShowAll)
        O &= ~TbuFieldOptions(ffuNotVisible);
    F->SetOptions(O);
    return F;
}

// Nulls and types without a numeric reading count as 0 and still take part: 4, null and 8 sum to
// 12, average 12 / 3 = 4 and have the minimum 0.
double NumericValue(TbuField *F, TbuRecord R)
{
    if (F->IsNull(R))
        return 0;
    switch (F->DataType()) {
    case ftuInteger: case ftuInt64: case ftuCurrency: case ftuFloat: case ftuDate: case ftuTime: case ftuDateTime:
        return F->GetAsFloat(R);
    default:
        return 0;
    }
}

} // namespace

// Builds a new container with one column per active grouping level and per enabled aggregate, then
// fills it from the visible records in the tree. The caller owns the result, and gets null when
// there is no tree or there are no records.
std::unique_ptr<TbuDataContainer> TswVSTWrapper::CalcTotals()
{
    if (!FRecords || FRecords->RecordCount() == 0 || !FTree)
        return nullptr;
    TbuDataContainer *Src = FRecords->Container();
    const QString Base = (Src->RefName().isEmpty() ? Src->Name() : Src->RefName()) + QStringLiteral("_Totals");
    auto C = std::make_unique<TbuDataContainer>(Src->Database(), UniqueContainerName(Src->Database(), QString(), Base, QString()));
    C->SetCaption(Src->Caption());

    std::vector<std::pair<TbuField *, TbuField *>> GroupFields; // target, source
    // The group columns come first, in the order of the levels. UniqueFieldName is needed because
    // the same source field may be grouped by and also be aggregated, even several times.
    for (int L = 0; L < FGroupList->ActiveCount(); ++L)
        if (TbuField *S = FGroupList->Active(L)->Field())
            GroupFields.emplace_back(CopyField(C.get(), S, UniqueFieldName(C.get(), S->Name()), FShowAllFields, false), S);
    struct TTot
    {
        TbuField *Target, *Source;
        TAggrFunction Func;
    };
    std::vector<TTot> Totals;
    bool HasCount = false;
    for (int i = 0; i < FAggrList->Count(); ++i) {
        TAggrItem *A = FAggrList->Items(i);
        if (!A->Enabled() || !A->Field())
            continue;
        TbuField *S = A->Field();
        TbuField *T = CopyField(C.get(), S, UniqueFieldName(C.get(), S->Name()), FShowAllFields, A->AggrFunc() == afCnt);
        // The caption is read once, before SetCaption changes it, so that hint and caption are
        // both made from the plain one.
        const QString Cap = T->Caption();
        T->SetHint(QStringLiteral("%1 (%2)").arg(QString::fromUtf16(AggrFuncCaptions[A->AggrFunc()]), Cap));
        T->SetCaption(QStringLiteral("%1 %2").arg(QString::fromUtf16(AggrFuncSymbols[A->AggrFunc()]), Cap));
        HasCount = HasCount || A->AggrFunc() == afCnt;
        Totals.push_back({T, S, A->AggrFunc()});
    }
    TbuField *CountField = nullptr;
    // Each row shows its number of records: if no aggregate counts already, a column of its own is
    // added for it.
    if (!HasCount) {
        CountField = C->CreateField(UniqueFieldName(C.get(), QStringLiteral("%totals_count%")), fkData, ftuInt64,
                                    TbuFieldOptions(ffuLocal));
        CountField->SetCaption(QStringLiteral("количество"));
        CountField->SetAlign(taRightJustify);
    }
    C->ResetKeyLayout();

    // One row per node whose own children include a visible record, in tree order.
    const auto Walk = [&](auto &&Self, PVirtualNode Parent) -> void {
        TbuRecord Row = nullptr;
        qint64 Count = 0;
        std::vector<double> Acc(Totals.size());
        for (PVirtualNode N = FTree->GetFirstChildNoInit(Parent); N; N = FTree->GetNextSibling(N)) {
            TNodeData *D = Data(N);
            if (D->Type != ntRecord || !FTree->IsVisible(N))
                continue;
            // The row is made only when the first visible record turns up. An outer group that
            // holds nothing but subgroups thus gets no row, and without grouping the records at
            // the top level give a single one.
            if (!Row) {
                Row = C->CreateRecord(rimNone);
                C->AddRecord(Row);
                // The group values are taken from the first visible record, which stands for all
                // members of its group.
                for (auto &[T, S] : GroupFields)
                    T->SetAsVariant(Row, S->AsVariant(D->Rec));
                for (TTot &T : Totals)
                    T.Target->SetNull(Row);
            }
            const bool First = Count == 0;
            ++Count;
            for (size_t t = 0; t < Totals.size(); ++t) {
                if (Totals[t].Func == afCnt)
                    continue;
                const double V = NumericValue(Totals[t].Source, D->Rec);
                double &A = Acc[t];
                // The first value is taken as it is. Comparing it with the initial 0 would give a
                // minimum of 0 for 5 and 7.
                if (First)
                    A = V;
                else if (Totals[t].Func == afSum || Totals[t].Func == afAvg)
                    A += V;
                else if (Totals[t].Func == afMin)
                    A = std::min(A, V);
                else
                    A = std::max(A, V);
            }
        }
        if (Row) {
            // The average is only divided out here, having been summed like afSum. The values 10,
            // 20 and 60 give sum 90, average 90 / 3 = 30, minimum 10, maximum 60 and count 3.
            for (size_t t = 0; t < Totals.size(); ++t) {
                const double V = Totals[t].Func == afCnt ? double(Count)
                                 : Totals[t].Func == afAvg ? Acc[t] / double(Count)
                                                           : Acc[t];
                Totals[t].Target->SetAsFloat(Row, V);
            }
            if (CountField)
                CountField->SetAsVariant(Row, QVariant(Count));
        }
        // Subgroups follow in a second pass, so a node's own row stands before those of its
        // subgroups.
        for (PVirtualNode N = FTree->GetFirstChildNoInit(Parent); N; N = FTree->GetNextSibling(N))
            if (Group(N))
                Self(Self, N);
    };
    Walk(Walk, nullptr);
    return C;
}

// ======================================================================== rows of several lines

void TswVSTWrapper::SetMultilineFields(const QString &FieldNames)
{
    FMultilineFieldNames = FieldNames;
    MakeNodes();
}

void TswVSTWrapper::ResolveMultilineFields()
{
    FMultilineFields.clear();
    if (!FRecords)
        return;
    // Names are separated by semicolons and trimmed, as in "Name; Note"; those not found among the
    // fields are left out.
    for (const QString &Name : FMultilineFieldNames.split(u';', Qt::SkipEmptyParts))
        if (TbuField *F = FRecords->Fields()->FindField(Name.trimmed()))
            FMultilineFields.push_back(F);
    // Wrapped rows are measured; the others keep the default height.
    if (FTree && !FMultilineFields.empty())
        FTree->SetMiscOptions(FTree->MiscOptions() | toVariableNodeHeight);
}

// A handler in OnCheckNodeIsMultiline replaces the default rule altogether; without one, every
// record node is multiline as soon as a multiline field has been resolved.
void TswVSTWrapper::CheckNodeIsMultiline(PVirtualNode Node, TNodeData *ND)
{
    bool Multi = false;
    if (OnCheckNodeIsMultiline)
        OnCheckNodeIsMultiline(Node, Multi);
    else
        Multi = ND->Type == ntRecord && !FMultilineFields.empty();
    if (!Multi)
        return;
    // The flag has to be set before measuring, because Tree_OnMeasureItem leaves a node without it
    // at the default height.
    FTree->SetMultiLine(Node, true);
    int H = FTree->DefaultNodeHeight();
    Tree_OnMeasureItem(Node, H);
    FTree->SetNodeHeight(Node, H);
}

// The row takes the height of its tallest wrapped field, never less than the default before the
// line limit is applied. Fields without a visible column do not count.
void TswVSTWrapper::Tree_OnMeasureItem(PVirtualNode Node, int &NodeHeight)
{
    const int Default = FTree->DefaultNodeHeight();
    NodeHeight = std::max(NodeHeight, Default);
    TNodeData *D = Data(Node);
    if (!D || D->Type != ntRecord || !D->Rec || !FTree->MultiLine(Node))
        return;
    const TColumnIndex Main = FTree->Header().MainColumn();
    for (TbuField *F : FMultilineFields) {
        TVirtualTreeColumn *C = FindColumn(F->Name());
        if (!C || !(C->Options() & coVisible))
            continue;
        // The text wraps in what is left of the column. With a width of 200, a text margin of 4
        // and a margin of 4 that is 200 - 8 - 4 = 188; in the main column the indent goes off as
        // well, so at level 1 with the root shown and an indent of 18 it is 188 - 36 = 152.
        int W = C->Width() - 2 * FTree->TextMargin() - FTree->Margin();
        if (C->Index() == Main)
            W -= (FTree->GetNodeLevel(Node) + ((FTree->PaintOptions() & toShowRoot) ? 1 : 0)) * FTree->Indent();
        // The width is kept at 1 or more for very narrow columns, and the huge height leaves room
        // for as many lines as the text needs.
        const QRect R = FTree->fontMetrics().boundingRect(QRect(0, 0, std::max(W, 1), 1 << 20),
                                                          int(Qt::TextWordWrap), F->AsDisplay(D->Rec));
        NodeHeight = std::max(NodeHeight, R.height() + FTree->TextMargin() + 2);
    }
    // The margin is counted once, not per line: a default height of 18, a margin of 4 and 3 lines
    // allow 14 * 3 + 4 = 46. A limit of 0 or less means no limit.
    if (FMaxNodeLinesCount > 0)
        NodeHeight = std::min(NodeHeight, (Default - FTree->TextMargin()) * FMaxNodeLinesCount + FTree->TextMargin());
}

// ======================================================================== the header's sort levels

TFieldSortItem *TswVSTWrapper::HeaderSortItem(TColumnIndex Column, int &Place)
{
    // Place is the position in the whole sort list, counted from 1 and including disabled items,
    // so the third item has 3 even if the second is disabled. It stays 0 when null is returned.
    Place = 0;
    if (!FSortList->IsActive() || Column < 0)
        return nullptr;
    TbuField *F = GetDataField(Column);
    if (!F)
        return nullptr;
    for (int i = 0; i < FSortList->Count(); ++i) {
        TFieldSortItem *I = FSortList->Items(i);
        if (I->Enabled() && I->FieldName().compare(F->Name(), Qt::CaseInsensitive) == 0) {
            Place = i + 1;
            return I;
        }
    }
    return nullptr;
}

void TswVSTWrapper::Tree_OnHeaderQueryElements(THeaderPaintInfo &PaintInfo, THeaderPaintElements &Elements)
{
    int Place = 0;
    // The glyph is requested before the inherited handler runs, so that handler already sees it
    // among the elements.
    if (HeaderSortItem(PaintInfo.Column, Place))
        Elements |= hpeSortGlyph;
    TCustomVSTWrapper::Tree_OnHeaderQueryElements(PaintInfo, Elements);
}

void TswVSTWrapper::Tree_OnAdvancedHeaderDraw(THeaderPaintInfo &PaintInfo, THeaderPaintElements Elements)
{
    int Place = 0;
    TFieldSortItem *Item = HeaderSortItem(PaintInfo.Column, Place);
    QPainter *P = PaintInfo.TargetCanvas;
    // Nothing is drawn while the drop mark is shown, nor for a column that has no enabled sort
    // level.
    if (!(Elements & hpeSortGlyph) || (Elements & hpeDropMark) || !Item || !P)
        return;
    P->save();
    const QBrush Back = FTree->palette().brush(QPalette::Button);
    const QColor Ink = FTree->palette().color(QPalette::WindowText);
    const QRect &T = PaintInfo.TextRectangle;
    // X starts at the right edge and moves left, so the number ends up to the right of the arrow.
    // From 100 with a number 4 wide, the number starts at 100 - 5 = 95 and the arrow at 95 - 7 =
    // 88, covering 88 to 92.
    int X = PaintInfo.PaintRectangle.right() + (PaintInfo.IsDownIndex ? 1 : 0);
    const int Y = T.top() + 1;
    // With more than one level each glyph carries its level's number.
    if (FSortList->Count() > 1) {
        QFont Fn(QStringLiteral("Tahoma"));
        Fn.setPointSize(6);
        P->setFont(Fn);
        const QFontMetrics M(Fn);
        const QString Num = QString::number(Place);
        const int W = M.horizontalAdvance(Num), H = M.height();
        X -= W + 1;
        // The background is painted only where the number would run into the caption's rectangle,
        // so that the two do not overlap; the arrow below does the same.
        if (X < T.right())
            P->fillRect(QRect(QPoint(X - 1, Y - 1), QPoint(X + W + 1, Y + H - 3)), Back);
        P->setPen(Ink);
        P->drawText(QPoint(X, Y - 2 + M.ascent()), Num);
    }
    X -= 7;
    if (X < T.right())
        P->fillRect(QRect(QPoint(X - 1, Y - 1), QPoint(X + 6, Y + 4)), Back);
    P->setPen(Ink);
    // Without antialiasing the thin lines stay sharp on whole pixels.
    P->setRenderHint(QPainter::Antialiasing, false);
    // The arrow is three rows of 5, 3 and 1 pixels: pointing down for descending order, up for
    // ascending.
    if (Item->SortDirection() == sdDescending) {
        P->drawLine(X, Y, X + 4, Y);
        P->drawLine(X + 1, Y + 1, X + 3, Y + 1);
        P->drawPoint(X + 2, Y + 2);
    } else {
        P->drawLine(X, Y + 2, X + 4, Y + 2);
        P->drawLine(X + 1, Y + 1, X + 3, Y + 1);
        P->drawPoint(X + 2, Y);
    }
    P->restore();
}
