#pragma once
// Small helpers shared by the flow pages' sources.
#include "statistics/data/netflow_stats.h"

#include "ground/exceptions.h"

#include <QString>

#include <exception>

#include <malloc.h>

namespace FlowPages {

inline QString ErrorText(const std::exception &e)
{
    if (const auto *x = dynamic_cast<const Exception *>(&e))
        return x->Message();
    return QString::fromLocal8Bit(e.what());
}

// The Russian ending of a count: many (0, 5-20), one (1, 21), few (2-4).
inline QString Plural(int n, const QString &many, const QString &one, const QString &few)
{
    const int m100 = n % 100, m10 = n % 10;
    if (m100 >= 11 && m100 <= 14)
        return many;
    if (m10 == 1)
        return one;
    if (m10 >= 2 && m10 <= 4)
        return few;
    return many;
}

inline qint64 HeapInUse() { return qint64(mallinfo2().uordblks); }

// A text of three dots that reads as an address in full (nothing after the fourth part).
inline bool IsAddressText(const QString &AText)
{
    return AText.count(QLatin1Char('.')) == 3 && !TNetflowStats::ParseIPv4(AText).isEmpty();
}

} // namespace FlowPages
