#pragma once
// The rows of a grouped result as "value|value" over the columns named, for the tests of the
// grouped statistics.

#include "statistics/data/grouped_stats.h"

inline QStringList GroupedRows(const TGroupedResult &AResult, const QStringList &AColumns)
{
    QStringList out;
    for (const QVariantList &row : AResult.Table.Rows) {
        QStringList parts;
        for (const QString &c : AColumns)
            parts << TStatTable::Text(row[AResult.Table.ColumnIndex(c)]);
        out << parts.join(u'|');
    }
    return out;
}
