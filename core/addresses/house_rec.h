#pragma once
// The house number of a postal address in up to three typed parts (house, building, ...).

#include <QString>

#include <QtGlobal>

// Type ids are those of house_types (bigint).
struct THouseRec
{
    qint64 HT1 = 0;
    QString HN1;
    qint64 HT2 = 0;
    QString HN2;
    qint64 HT3 = 0;
    QString HN3;

    void Clear();
    // The type codes are not looked at: a part without a number is no part.
    bool IsClear() const { return HN1.isEmpty() && HN2.isEmpty() && HN3.isEmpty(); }

    friend bool operator==(const THouseRec &a, const THouseRec &b);
    friend bool operator!=(const THouseRec &a, const THouseRec &b) { return !(a == b); }
};
