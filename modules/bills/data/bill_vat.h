#pragma once
// VAT of a document entry, exact: amounts are ten-thousandths (as TBillInfo::Units reads them),
// rates are percent in ten-thousandths, and every sum is rounded to kopecks with a half going to
// the even neighbour. A rate of 0 is no VAT, as it is for the document and its totals.

#include <QString>
#include <QtGlobal>

class TBillVat
{
public:
    TBillVat() = delete;

    // Which sum was typed: without VAT (VAT added on top) or with VAT (VAT included).
    enum TMode { vmAdded = 1, vmIncluded = 2 };

    struct TSums
    {
        qint64 Nds = 0, Total = 0;   // in the entry's currency
        qint64 NdsC = 0, TotalC = 0; // in the document's currency
    };

    // A / B rounded to the nearest integer, a half to the even one (B != 0).
    static qint64 RoundHalfEven(__int128 A, __int128 B);
    // An amount rounded to kopecks.
    static qint64 R2(qint64 AUnits);

    // The sums of an entry from the typed base: the VAT and the total in the entry's currency,
    // then through the exchange rate (ten-thousandths, 1 = 10000) in the document's.
    static TSums Compute(qint64 ABase, qint64 ARatePercent, TMode AMode, qint64 AExchangeRate = 10000);

    // A new value of a correction entry typed with (AIncluded) or without VAT: its VAT and total.
    static void ChangeValue(qint64 AValue, qint64 ARatePercent, bool AIncluded, qint64 &ANds, qint64 &ATotal);

    // The caption of the document's VAT button: "НДС (20%): Включенный" or "Без НДС".
    static QString Caption(qint64 ARatePercent, bool AIncluded);
};
