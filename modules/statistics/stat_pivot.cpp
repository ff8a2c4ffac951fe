// The cube of a statistics result (see the header).
#include "stat_pivot.h"

#include <QHash>

#include <algorithm>
#include <unordered_map>

namespace {

struct VHash
{
    // Has to agree with VEq: values of equal text hash alike whatever type they hold, and every
    // null gets the same fixed hash.
    size_t operator()(const QVariant &V) const { return V.isValid() ? qHash(V.toString()) : 0x51edu; }
};
struct VEq
{
    // A null equals only another null. A null and an empty string are therefore two separate
    // groups, although both have an empty toString().
    bool operator()(const QVariant &A, const QVariant &B) const
    {
        return A.isValid() == B.isValid() && (!A.isValid() || A.toString() == B.toString());
    }
};

// A node under construction: children found by value.
struct Work
{
    QVariant Value;
    std::vector<TPivotCell> Cells;
    std::vector<Work> Children;
    // Maps a value to its position in Children. A position survives the vector's reallocation,
    // where a pointer would not. Sorting Children makes the positions stale, so no Child call may
    // follow Finish.
    std::unordered_map<QVariant, size_t, VHash, VEq> Index;

    // The returned reference holds until this node gets another new child. Build only walks
    // downwards from it, so the vector it lies in does not grow meanwhile.
    Work &Child(const QVariant &V, size_t ACells)
    {
        auto it = Index.find(V);
        if (it != Index.end())
            return Children[it->second];
        Index.emplace(V, Children.size());
        Children.push_back(Work{V, std::vector<TPivotCell>(ACells), {}, {}});
        return Children.back();
    }
};

QString Caption(const QVariant &V) { return V.isValid() ? V.toString() : QStringLiteral("(нет)"); }

// Turns a finished Work tree into nodes and uses it up: the cells are moved out and the children
// reordered. ALevel selects the kind of this node's children. With two row fields the root (0)
// sorts groups by the first kind, a group (1) sorts sub-groups by the second, and at 2 the
// recursion ends.
TPivotNode Finish(Work &W, TStatKind AKind, const std::vector<TStatKind> &AChildKinds, size_t ALevel)
{
    TPivotNode n;
    n.Value = W.Value;
    n.Caption = Caption(W.Value);
    n.Cells = std::move(W.Cells);
    if (ALevel < AChildKinds.size()) {
        const TStatKind k = AChildKinds[ALevel];
        std::sort(W.Children.begin(), W.Children.end(),
                  [k](const Work &A, const Work &B) { return TStatPivot::Less(A.Value, B.Value, k); });
        n.Children.reserve(W.Children.size());
        for (Work &c : W.Children)
            n.Children.push_back(Finish(c, k, AChildKinds, ALevel + 1));
    }
    Q_UNUSED(AKind);
    return n;
}

} // namespace

bool TStatPivot::Less(const QVariant &A, const QVariant &B, TStatKind AKind)
{
    // Two nulls give false both ways, as std::sort requires of equal values.
    if (!A.isValid() || !B.isValid())
        return !A.isValid() && B.isValid();
    switch (AKind) {
    case TStatKind::Integer: return A.toLongLong() < B.toLongLong();
    case TStatKind::Decimal: {
        const double a = A.toString().toDouble(), b = B.toString().toDouble(); // ordering only
        // Equal doubles are ordered by their text, since the cube groups by text: "1.0" and "1.00"
        // are two groups, and "1.0" comes first.
        return a < b || (a == b && A.toString() < B.toString());
    }
    default: return A.toString().localeAwareCompare(B.toString()) < 0;
    }
}

void TStatPivot::Clear()
{
    FColumns.clear();
    FRows.clear();
    FTotal = TPivotNode();
}

void TStatPivot::Build(const TStatTable &ATable, const TPivotLayout &ALayout, const TProgress &AProgress)
{
    Clear();
    // Clear() leaves the layout alone, so it is reset here. Only the fields accepted below are
    // written back, and Layout() then tells what the cube really uses.
    FLayout = TPivotLayout();
    std::vector<int> rowCols;
    std::vector<TStatKind> rowKinds;
    for (const QString &f : ALayout.RowFields) {
        const int c = ATable.ColumnIndex(f);
        // Unknown fields do not use up a place: of X, A, B, C with X missing from the table, A and
        // B are taken and C is dropped.
        if (c >= 0 && rowCols.size() < 2) {
            rowCols.push_back(c);
            rowKinds.push_back(ATable.Columns[c].Kind);
            FLayout.RowFields << f;
        }
    }
    const int colCol = ATable.ColumnIndex(ALayout.ColumnField);
    if (colCol >= 0)
        FLayout.ColumnField = ALayout.ColumnField;
    const int measure = ATable.ColumnIndex(ALayout.Measure);
    // A column that is no measure leaves FLayout.Measure empty, and the cells then show counts.
    // The index stays valid in that case, which is why the record loop tests both.
    if (measure >= 0 && IsStatMeasure(ATable.Columns[measure]))
        FLayout.Measure = ALayout.Measure;

    // The column values, sorted; each gets its position.
    std::vector<QVariant> colValues;
    std::unordered_map<QVariant, size_t, VHash, VEq> colIndex;
    constexpr qint64 kStep = 10000;
    qint64 seen = 0;
    if (colCol >= 0) {
        for (const QVariantList &r : ATable.Rows) {
            // The 0 is a placeholder; real positions are written after the sort, once the order is
            // known.
            if (colIndex.emplace(r[colCol], 0).second)
                colValues.push_back(r[colCol]);
            if (AProgress && ++seen % kStep == 0)
                AProgress(false, seen);
        }
        const TStatKind k = ATable.Columns[colCol].Kind;
        std::sort(colValues.begin(), colValues.end(), [k](const QVariant &A, const QVariant &B) { return Less(A, B, k); });
        for (size_t i = 0; i < colValues.size(); ++i)
            colIndex[colValues[i]] = i;
    }
    for (const QVariant &v : colValues)
        FColumns << Caption(v);
    FColumns << QStringLiteral("Итого");
    // The last cell is the row total. Three column values make four cells; no column field leaves
    // the total alone.
    const size_t cells = colValues.size() + 1;

    Work root{QVariant(), std::vector<TPivotCell>(cells), {}, {}};
    seen = 0;
    for (const QVariantList &r : ATable.Rows) {
        // Only full steps are reported: 25000 records give calls at 10000 and 20000. If the
        // callback throws in this pass, the column captions are already set but the rows and the
        // total are still empty.
        if (AProgress && ++seen % kStep == 0)
            AProgress(true, seen);
        TPivotCell one;
        one.Count = 1;
        // A null measure still counts as a record but adds nothing to the sum.
        if (measure >= 0 && !FLayout.Measure.isEmpty() && r[measure].isValid())
            one.Sum.Add(r[measure].toString());
        const size_t at = colCol >= 0 ? colIndex[r[colCol]] : 0;
        // With four cells, a record at position 1 goes into C[1] and C[3].
        const auto add = [&](std::vector<TPivotCell> &C) {
            if (colCol >= 0)
                C[at].Add(one);
            C[cells - 1].Add(one);
        };
        add(root.Cells);
        Work *w = &root;
        for (int c : rowCols) {
            // The record is added at each level on the way down, so a group's cells already
            // include its sub-groups. Without row fields the loop is skipped and only the grand
            // total is filled.
            w = &w->Child(r[c], cells);
            add(w->Cells);
        }
    }
    TPivotNode top = Finish(root, TStatKind::Text, rowKinds, 0);
    FRows = std::move(top.Children);
    FTotal.Caption = QStringLiteral("Итого");
    FTotal.Cells = std::move(top.Cells);
}

QString TStatPivot::CellText(const TPivotCell &ACell) const
{
    // Blank means no records at all. A cell whose records all have a null measure has a count
    // above 0 and shows its sum.
    if (ACell.Count == 0)
        return QString();
    return FLayout.Measure.isEmpty() ? QString::number(ACell.Count) : ACell.Sum.ToString();
}
