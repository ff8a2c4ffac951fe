/*
 * Keeps the columns and header settings of the tree and tells the tree when they change. Each
 * column has an index, its slot in the list, and a position, its place on screen; both run from 0
 * to the count less one without gaps, and adding, deleting and moving keep it so. Coordinates are
 * worked out on demand by adding up the widths of visible columns in position order. Column
 * changes travel through the column list to the header and on to the tree's HeaderChanged, while
 * the sort setters also call SortColumnChanged.
 */
#include "tree_header.h"

#include "virtual_string_tree.h"

#include <algorithm>

// ---- column

void TVirtualTreeColumn::SetPosition(int Value)
{
    if (FOwner)
        FOwner->MovePosition(this, Value);
}

void TVirtualTreeColumn::SetWidth(int Value)
{
    // MinWidth wins over a smaller MaxWidth: with 10 and 5, a request for 100 gives 10. Comparing
    // after clamping means a request beyond the limit is no change when the column is already
    // there.
    Value = std::clamp(Value, std::max(MinWidth, 0), std::max(MaxWidth, MinWidth));
    if (Value == FWidth)
        return;
    FWidth = Value;
    if (FOwner)
        FOwner->Changed();
}

void TVirtualTreeColumn::SetOptions(TVTColumnOptions Value)
{
    if (Value == FOptions)
        return;
    FOptions = Value;
    if (FOwner)
        FOwner->Changed();
}

void TVirtualTreeColumn::SetVisible(bool Value)
{
    SetOptions(Value ? FOptions | coVisible : FOptions & ~TVTColumnOptions(coVisible));
}

void TVirtualTreeColumn::SetText(const QString &Value)
{
    if (Value == Text)
        return;
    Text = Value;
    if (FOwner)
        FOwner->Changed();
}

int TVirtualTreeColumn::Left() const
{
    // -1 marks a column that isn't shown, since 0 is the proper answer for the first visible one.
    if (!FOwner || !Visible())
        return -1;
    int L = 0, R = 0;
    FOwner->GetColumnBounds(FIndex, L, R);
    return L;
}

// ---- columns

TVirtualTreeColumn &TVirtualTreeColumns::Add()
{
    auto C = std::make_unique<TVirtualTreeColumn>();
    C->FOwner = this;
    // Count is read before the column is stored, so the new one gets the next free index and the
    // last position.
    C->FIndex = Count();
    C->FPosition = Count();
    FColumns.push_back(std::move(C));
    Changed();
    return *FColumns.back();
}

void TVirtualTreeColumns::Delete(int Index)
{
    if (!IsValidColumn(Index))
        return;
    // Read before the erase, which destroys the column.
    const int Pos = FColumns[size_t(Index)]->FPosition;
    FColumns.erase(FColumns.begin() + Index);
    // Closes the gap in both numberings separately. With positions 2 0 1, deleting index 1 leaves
    // old index 0 at position 1, and old index 2 becomes index 1 at position 0.
    for (auto &C : FColumns) {
        if (C->FIndex > Index)
            --C->FIndex;
        if (C->FPosition > Pos)
            --C->FPosition;
    }
    Changed();
}

void TVirtualTreeColumns::Clear()
{
    if (FColumns.empty())
        return;
    FColumns.clear();
    Changed();
}

void TVirtualTreeColumns::MovePosition(TVirtualTreeColumn *C, int NewPosition)
{
    // The inner max keeps the upper limit at 0 or more, as std::clamp needs limits in order.
    NewPosition = std::clamp(NewPosition, 0, std::max(Count() - 1, 0));
    const int Old = C->FPosition;
    if (Old == NewPosition)
        return;
    // Only columns between the old and new place shift, by one towards the gap. Moving A in A B C
    // D from 0 to 2 puts B at 0 and C at 1, and D stays. Indexes don't change, so stored column
    // numbers remain valid.
    for (auto &O : FColumns) {
        if (O.get() == C)
            continue;
        if (Old < NewPosition && O->FPosition > Old && O->FPosition <= NewPosition)
            --O->FPosition;
        else if (Old > NewPosition && O->FPosition >= NewPosition && O->FPosition < Old)
            ++O->FPosition;
    }
    C->FPosition = NewPosition;
    Changed();
}

TColumnIndex TVirtualTreeColumns::ColumnFromPosition(int Position) const
{
    for (const auto &C : FColumns)
        if (C->FPosition == Position)
            return C->FIndex;
    return NoColumn;
}

// Lists indexes from left to right. Hidden columns are skipped but keep their position, so they
// reappear in the same place.
std::vector<TColumnIndex> TVirtualTreeColumns::GetVisibleColumns() const
{
    std::vector<TColumnIndex> R;
    for (int p = 0; p < Count(); ++p) {
        const TColumnIndex c = ColumnFromPosition(p);
        if (c != NoColumn && FColumns[size_t(c)]->Visible())
            R.push_back(c);
    }
    return R;
}

TColumnIndex TVirtualTreeColumns::GetFirstVisibleColumn() const
{
    const auto V = GetVisibleColumns();
    return V.empty() ? NoColumn : V.front();
}

TColumnIndex TVirtualTreeColumns::GetLastVisibleColumn() const
{
    const auto V = GetVisibleColumns();
    return V.empty() ? NoColumn : V.back();
}

// A hidden or unknown column isn't in the list and gives NoColumn, the same as the last visible
// one.
TColumnIndex TVirtualTreeColumns::GetNextVisibleColumn(TColumnIndex Column) const
{
    const auto V = GetVisibleColumns();
    auto It = std::find(V.begin(), V.end(), Column);
    return It == V.end() || It + 1 == V.end() ? NoColumn : *(It + 1);
}

TColumnIndex TVirtualTreeColumns::GetPreviousVisibleColumn(TColumnIndex Column) const
{
    const auto V = GetVisibleColumns();
    auto It = std::find(V.begin(), V.end(), Column);
    return It == V.end() || It == V.begin() ? NoColumn : *(It - 1);
}

int TVirtualTreeColumns::TotalWidth() const
{
    int W = 0;
    for (const auto &C : FColumns)
        if (C->Visible())
            W += C->FWidth;
    return W;
}

// Right is exclusive. With widths 150 and 100 the second column gets 150 and 250; a hidden or
// unknown column gets the empty range 0, 0.
void TVirtualTreeColumns::GetColumnBounds(TColumnIndex Column, int &Left, int &Right) const
{
    Left = Right = 0;
    int X = 0;
    for (TColumnIndex c : GetVisibleColumns()) {
        if (c == Column) {
            Left = X;
            Right = X + FColumns[size_t(c)]->FWidth;
            return;
        }
        X += FColumns[size_t(c)]->FWidth;
    }
}

TColumnIndex TVirtualTreeColumns::ColumnAt(int X) const
{
    int L = 0;
    for (TColumnIndex c : GetVisibleColumns()) {
        const int W = FColumns[size_t(c)]->FWidth;
        // Half-open, so neighbours never share a pixel: with widths 150 and 100, 149 is the first
        // column, 150 the second, and 250 gives NoColumn.
        if (X >= L && X < L + W)
            return c;
        L += W;
    }
    return NoColumn;
}

void TVirtualTreeColumns::Changed()
{
    // Columns without a header or tree can still be changed; there is just no one to tell.
    if (FHeader && FHeader->Treeview())
        FHeader->Treeview()->HeaderChanged();
}

// ---- header

TVTHeader::TVTHeader(TVirtualStringTree *Tree) : FTree(Tree), FColumns(this) {}

void TVTHeader::Invalidate()
{
    if (FTree)
        FTree->HeaderChanged();
}

void TVTHeader::SetHeight(int Value)
{
    Value = std::max(Value, 1);
    if (Value != FHeight) {
        FHeight = Value;
        Invalidate();
    }
}

// Notifies even when the font is the same, unlike the setters that compare first.
void TVTHeader::SetFont(const QFont &Value)
{
    FFont = Value;
    Invalidate();
}

void TVTHeader::SetOptions(TVTHeaderOptions Value)
{
    if (Value != FOptions) {
        FOptions = Value;
        Invalidate();
    }
}

void TVTHeader::SetSortColumn(TColumnIndex Value)
{
    // Done before the comparison, so an invalid index on an unsorted header counts as no change.
    if (!FColumns.IsValidColumn(Value))
        Value = NoColumn;
    if (Value == FSortColumn)
        return;
    // Stored before the tree is told, so the tree reads the new column if it asks back during
    // SortColumnChanged.
    FSortColumn = Value;
    Invalidate();
    if (FTree)
        FTree->SortColumnChanged();
}

void TVTHeader::SetSortDirection(TSortDirection Value)
{
    if (Value == FSortDirection)
        return;
    FSortDirection = Value;
    Invalidate();
    // Called even when no column is sorted; the tree has to cope with NoColumn here.
    if (FTree)
        FTree->SortColumnChanged();
}

void TVTHeader::SetAutoSizeIndex(TColumnIndex Value)
{
    // Stored without a range check, so code that reads it must be ready for an index with no
    // column behind it.
    FAutoSizeIndex = Value;
    Invalidate();
}

TColumnIndex TVTHeader::MainColumn() const
{
    if (!FColumns.Count())
        return NoColumn;
    // Falls back to column 0 when the stored index has no column: 3 with two columns gives 0, and
    // counts again once a fourth column exists.
    return FColumns.IsValidColumn(FMainColumn) ? FMainColumn : 0;
}

void TVTHeader::SetMainColumn(TColumnIndex Value)
{
    // Compares with the stored value, not with what MainColumn reports, so an index can be set
    // before its column is added.
    if (Value != FMainColumn) {
        FMainColumn = Value;
        Invalidate();
    }
}
