// The bandwidth bands kept contiguous by the plan card, and sums compared as numbers.
#include "packages/data/charge_plan_routines.h"

#include <gtest/gtest.h>

namespace {

// Checks Rechain and CompareDecimal with tables of cases. Bands are written as "from|to" joined by
// spaces; Parse turns them into a list, Rechain changes it in place, and Text writes it back for
// comparison.
QList<TBwBand> Parse(const QString &S)
{
    QList<TBwBand> out;
    for (const QString &b : S.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList p = b.split(QLatin1Char('|'));
        // The third value is a filler that Text leaves out, so no case checks it.
        out.append({p.at(0), p.at(1), QStringLiteral("1")});
    }
    return out;
}

QString Text(const QList<TBwBand> &Bands)
{
    QStringList s;
    for (const TBwBand &b : Bands)
        s << b.From + QLatin1Char('|') + b.To;
    return s.join(QLatin1Char(' '));
}

// An index of -1 chains from the base, 0 from the end of the first band. In "10|80 50|70 70|100
// 100|-1" the first band ends at 80, so 50|70 disappears and 70|100 becomes 80|100.
TEST(ChargePlanBands, RechainKeepsTheBandsContiguous)
{
    const struct {
        const char *what, *bands, *base;
        int after;
        const char *expected;
    } cases[] = {
        {"a new base moves the first band", "10|50 50|-1", "20", -1, "20|50 50|-1"},
        {"a base above the first band swallows it", "10|50 50|-1", "60", -1, "60|-1"},
        {"a widened band swallows the bands it covers", "10|80 50|70 70|100 100|-1", "10", 0, "10|80 80|100 100|-1"},
        {"a band after the widened one keeps its end", "10|60 50|100 100|-1", "10", 0, "10|60 60|100 100|-1"},
        {"from the base a single closed band is opened", "10|50", "0", -1, "0|-1"},
        {"the gap a delete leaves is closed", "10|50 70|-1", "10", 0, "10|50 50|-1"},
        {"nothing after the last band", "10|50", "10", 0, "10|50"},
        {"decimal bounds compare as numbers", "9.5|10.25 10.3|-1", "9.5", 0, "9.5|10.25 10.25|-1"},
        {"no bands", "", "10", -1, ""},
    };
    for (const auto &c : cases) {
        QList<TBwBand> b = Parse(QString::fromUtf8(c.bands));
        TChargePlanRoutines::Rechain(b, QString::fromUtf8(c.base), c.after);
        EXPECT_EQ(Text(b), QString::fromUtf8(c.expected)) << c.what;
    }
}

TEST(ChargePlanBands, SumsCompareAsNumbersNotTexts)
{
    // An empty text sorts below "0", a comma works as the decimal point and spaces are ignored.
    // The last pair differs beyond the precision of a double.
    const struct {
        const char *a, *b;
        int expected;
    } cases[] = {
        {"1000", "350", 1}, {"350.00", "350", 0},  {"99.99", "100", -1}, {"-5", "3", -1},
        {"-10", "-9.5", -1}, {"0,5", "0.50", 0}, {"", "0", -1},        {"1 200,10", "1200.1", 0},
        {"0.0000", "-0", 0}, {"12345678901234567890.01", "12345678901234567890.001", 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TChargePlanRoutines::CompareDecimal(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.expected)
            << c.a << " vs " << c.b;
        // Swapped operands must give the opposite sign.
        EXPECT_EQ(TChargePlanRoutines::CompareDecimal(QString::fromUtf8(c.b), QString::fromUtf8(c.a)), -c.expected)
            << c.b << " vs " << c.a;
    }
}

} // namespace
