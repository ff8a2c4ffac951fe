// Totals per group (see the header).
#include "statistics/data/stat_totals.h"

#include <QHash>

#include <unordered_map>

namespace {

// Groups the rows of a result by the values of chosen columns and sums the measures of each group.
// StatGroupTotals builds a key per row and looks it up in a hash map that gives the group's
// position in the output vector. These two functors lend the map StatKeyHash and StatKeyEqual,
// which must agree: keys that compare equal have to hash alike, so both work from validity, type
// and text.
struct KeyHash
{
    size_t operator()(const QVariantList &K) const { return StatKeyHash(K); }
};
struct KeyEq
{
    bool operator()(const QVariantList &A, const QVariantList &B) const { return StatKeyEqual(A, B); }
};

} // namespace

size_t StatKeyHash(const QVariantList &AKey)
{
    size_t h = 0x9e3779b9u;
    for (const QVariant &v : AKey) {
        // Nulls share one constant without their type, because StatKeyEqual takes two nulls as
        // equal whatever their types.
        const size_t e = v.isValid() ? qHash(v.toString()) ^ size_t(v.typeId()) : size_t(0x51ed27u);
        h ^= e + 0x9e3779b9u + (h << 6) + (h >> 2);
    }
    return h;
}

bool StatKeyEqual(const QVariantList &A, const QVariantList &B)
{
    if (A.size() != B.size())
        return false;
    for (int i = 0; i < A.size(); ++i) {
        if (A[i].isValid() != B[i].isValid())
            return false;
        // The integer 1 and the text "1" stay apart by type; the texts "1.0" and "1.00" stay apart
        // as well.
        if (A[i].isValid() && (A[i].typeId() != B[i].typeId() || A[i].toString() != B[i].toString()))
            return false;
    }
    return true;
}

QString StatGroupCaption(const QVariantList &AKey)
{
    QStringList parts;
    for (const QVariant &v : AKey)
        parts << (v.isValid() ? v.toString() : QStringLiteral("(нет)"));
    return parts.join(QStringLiteral(", "));
}

std::vector<TStatGroupTotal> StatGroupTotals(const TStatTable &ATable, const QList<int> &AGroupColumns,
                                             const QList<int> &AMeasureColumns, const std::vector<int> &ARows,
                                             bool AAll)
{
    std::vector<TStatGroupTotal> out;
    std::unordered_map<QVariantList, size_t, KeyHash, KeyEq> index;
    const auto addRow = [&](const QVariantList &Row) {
        QVariantList key;
        key.reserve(AGroupColumns.size());
        // A column index outside the row counts as a null, so such rows join the null group.
        for (int c : AGroupColumns)
            key << (c >= 0 && c < Row.size() ? Row[c] : QVariant());
        auto it = index.find(key);
        size_t at;
        if (it == index.end()) {
            at = out.size();
            TStatGroupTotal g;
            g.Caption = StatGroupCaption(key);
            g.Key = key;
            for (int i = 0; i < AMeasureColumns.size(); ++i)
                g.Sums << TExactSum();
            out.push_back(std::move(g));
            // Positions are kept rather than pointers, since growth of the vector moves the
            // groups.
            index.emplace(out.back().Key, at);
        } else {
            at = it->second;
        }
        TStatGroupTotal &g = out[at];
        ++g.Count;
        for (int i = 0; i < AMeasureColumns.size(); ++i) {
            const int c = AMeasureColumns[i];
            if (c >= 0 && c < Row.size() && Row[c].isValid())
                g.Sums[i].Add(Row[c].toString());
        }
    };
    // With AAll false and no indexes the result is empty. Indexes given win over AAll, and one
    // given twice is counted twice.
    if (AAll && ARows.empty()) {
        for (const QVariantList &r : ATable.Rows)
            addRow(r);
    } else {
        for (int i : ARows)
            if (i >= 0 && size_t(i) < ATable.Rows.size())
                addRow(ATable.Rows[size_t(i)]);
    }
    return out;
}
