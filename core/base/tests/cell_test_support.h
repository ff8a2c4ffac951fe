#pragma once
// A cell outside any record buffer, released when the test ends.

#include "base/phisical_fields.h"

#include <QDate>

struct TestCell
{
    TPhisicalFieldClass ph;
    void *p = nullptr;

    explicit TestCell(TPhisicalFieldClass handler) : ph(handler) { ph->NewValue(p); }
    explicit TestCell(const TPhisicalField &handler) : TestCell(&handler) {}
    ~TestCell() { ph->DisposeValue(p); }
    TestCell(const TestCell &) = delete;
    TestCell &operator=(const TestCell &) = delete;

    operator void *() const { return p; }
};

inline TDateTime TestDate(int y, int m, int d, int h = 0, int n = 0, int s = 0)
{
    return double(QDate(y, m, d).toJulianDay() - QDate(1899, 12, 30).toJulianDay()) + (h * 3600 + n * 60 + s) / 86400.0;
}
