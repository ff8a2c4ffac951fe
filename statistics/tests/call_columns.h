#pragma once
// A column of a call page's result by its name, for the tests of the call pages (a grouped
// result only adds "calls_count" at the end).

#include "statistics/data/call_search.h"

#include <gtest/gtest.h>

inline int CallCol(const char *AName)
{
    const QList<TStatColumn> cols = TCallSearch::Columns(true);
    for (int i = 0; i < cols.size(); ++i)
        if (cols[i].Name == QLatin1String(AName))
            return i;
    ADD_FAILURE() << AName;
    return 0;
}
