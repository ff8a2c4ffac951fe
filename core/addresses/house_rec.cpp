#include "addresses/house_rec.h"

void THouseRec::Clear()
{
    HT1 = HT2 = HT3 = 0;
    HN1.clear();
    HN2.clear();
    HN3.clear();
}

namespace {
// The type code of a part counts only when the part has a number.
bool samePart(qint64 typeA, const QString &numberA, qint64 typeB, const QString &numberB)
{
    return numberA == numberB && (numberA.isEmpty() || typeA == typeB);
}
} // namespace

bool operator==(const THouseRec &a, const THouseRec &b)
{
    return samePart(a.HT1, a.HN1, b.HT1, b.HN1) && samePart(a.HT2, a.HN2, b.HT2, b.HN2)
           && samePart(a.HT3, a.HN3, b.HT3, b.HN3);
}
