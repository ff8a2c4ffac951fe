#pragma once
// The cube of a statistics result: our own small pivot. Rows are grouped by up to two row fields
// (a tree: groups, then their sub-groups), columns by one column field, and each cell holds the
// count of records and the exact sum of the measure. Every row has its total, every column too,
// and there is a grand total. Values sort by what they are (numbers as numbers, a null first);
// what is shown is the value's text, a null shown as "(нет)".

#include "statistics/data/exact_sum.h"
#include "statistics/data/stat_table.h"

#include <QStringList>

#include <functional>
#include <vector>

// The user's arrangement: field names, kept across new results with the same fields.
struct TPivotLayout
{
    QStringList RowFields;  // one or two
    QString ColumnField;    // empty: totals only
    QString Measure;        // a decimal column or a count, or empty for the count of records
    bool operator==(const TPivotLayout &) const = default;
};

struct TPivotCell
{
    qint64 Count = 0;
    TExactSum Sum;
    void Add(const TPivotCell &O)
    {
        Count += O.Count;
        Sum.Add(O.Sum);
    }
};

struct TPivotNode
{
    QVariant Value;
    QString Caption;
    std::vector<TPivotCell> Cells; // one per column value, then the row total
    std::vector<TPivotNode> Children;
};

class TStatPivot
{
public:
    // Told every 10000 records of a pass over the table: the preparation of the column values
    // (ATransfer false), then the records put into the cube; it may throw to stop the build.
    using TProgress = std::function<void(bool ATransfer, qint64 ARecords)>;
    // Builds the cube; a layout naming fields the table lacks drops those fields.
    void Build(const TStatTable &ATable, const TPivotLayout &ALayout, const TProgress &AProgress = {});
    void Clear();

    const TPivotLayout &Layout() const { return FLayout; }
    // Captions of the column values, then "Итого".
    const QStringList &ColumnCaptions() const { return FColumns; }
    const std::vector<TPivotNode> &Rows() const { return FRows; }
    // The grand total row (its cells: the column totals, then the grand total).
    const TPivotNode &Total() const { return FTotal; }
    // The text of a cell: the count, or the sum of the measure.
    QString CellText(const TPivotCell &ACell) const;

    // Ordering of values of a kind: a null first, numbers by value, texts as texts.
    static bool Less(const QVariant &A, const QVariant &B, TStatKind AKind);

private:
    TPivotLayout FLayout;
    QStringList FColumns;
    std::vector<TPivotNode> FRows;
    TPivotNode FTotal;
};
