/*
 * Computes VAT and totals in integer ten-thousandths, rounded half to even to whole kopecks.
 * Compute works in 128-bit fractions that are divided only at the rounding, and ChangeValue reuses
 * it for one value.
 */
#include "bills/data/bill_vat.h"

namespace {
constexpr qint64 kCent = 100;           // ten-thousandths in a kopeck
constexpr qint64 kPercent = 1000000;    // a rate of 100 % in ten-thousandths of a percent
constexpr qint64 kRateOne = 10000;      // an exchange rate of 1
} // namespace

qint64 TBillVat::RoundHalfEven(__int128 A, __int128 B)
{
    if (B < 0) {
        A = -A;
        B = -B;
    }
    // Division truncates toward zero, so a negative remainder is shifted to floor form for the tie
    // test: -5/2 gives q -3, r 1, a tie on an odd q, hence -2.
    __int128 q = A / B;
    __int128 r = A % B;
    if (r < 0) {
        r += B;
        --q;
    }
    const __int128 twice = 2 * r;
    if (twice > B || (twice == B && (q % 2 != 0)))
        ++q;
    return static_cast<qint64>(q);
}

qint64 TBillVat::R2(qint64 AUnits) { return RoundHalfEven(AUnits, kCent) * kCent; }

TBillVat::TSums TBillVat::Compute(qint64 ABase, qint64 ARatePercent, TMode AMode, qint64 AExchangeRate)
{
    TSums s;
    const __int128 rate = ARatePercent > 0 ? ARatePercent : 0;
    // The base in the document's currency, exactly: ABase * AExchangeRate / kRateOne.
    const auto sums = [&](__int128 ANum, __int128 ADen, qint64 &ANds, qint64 &ATotal) {
        if (AMode == vmAdded) {
            ANds = RoundHalfEven(ANum * rate, ADen * kPercent * kCent) * kCent;
            // Adds the already rounded VAT, so the total agrees with the VAT shown.
            ATotal = RoundHalfEven(ANum + ANds * ADen, ADen * kCent) * kCent;
        } else {
            // VAT inside the base: 1000000 at 200000 (20 %) gives 1666.67 kopecks, stored as
            // 166700.
            ANds = RoundHalfEven(ANum * rate, ADen * (kPercent + rate) * kCent) * kCent;
            ATotal = RoundHalfEven(ANum, ADen * kCent) * kCent;
        }
    };
    sums(ABase, 1, s.Nds, s.Total);
    // Starts from the unrounded base, not from s.Nds.
    sums(static_cast<__int128>(ABase) * AExchangeRate, kRateOne, s.NdsC, s.TotalC);
    return s;
}

void TBillVat::ChangeValue(qint64 AValue, qint64 ARatePercent, bool AIncluded, qint64 &ANds, qint64 &ATotal)
{
    const TSums s = Compute(AValue, ARatePercent, AIncluded ? vmIncluded : vmAdded);
    ANds = s.Nds;
    // An included total stays as entered, even with fractions of a kopeck.
    ATotal = AIncluded ? AValue : s.Total;
}

QString TBillVat::Caption(qint64 ARatePercent, bool AIncluded)
{
    if (ARatePercent <= 0)
        return QStringLiteral("Без НДС");
    // Ties go to even: 125000 (12.5 %) shows as 12.
    const qint64 whole = RoundHalfEven(ARatePercent, 10000);
    return QStringLiteral("НДС (%1%): %2").arg(whole).arg(AIncluded ? QStringLiteral("Включенный")
                                                                    : QStringLiteral("Добавленный"));
}
