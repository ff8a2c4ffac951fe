// The sums of a document entry: VAT added or included, through an exchange rate, a rate of 0 as
// no VAT, and the rounding of kopecks with halves to the even neighbour on exact decimals.
#include "bills/data/bill_info.h"
#include "bills/data/bill_vat.h"

#include <gtest/gtest.h>

namespace {
qint64 U(const char *ADecimal) { return TBillInfo::Units(QString::fromLatin1(ADecimal)); }
} // namespace

TEST(BillVat, EntrySumsFollowTheModeTheRateAndTheExchangeRate)
{
    struct Case
    {
        const char *base, *rate;
        TBillVat::TMode mode;
        const char *exchange, *nds, *total, *ndsC, *totalC;
    } cases[] = {
        {"100", "20", TBillVat::vmAdded, "1", "20", "120", "20", "120"},
        {"120", "20", TBillVat::vmIncluded, "1", "20", "120", "20", "120"},
        {"100", "18", TBillVat::vmIncluded, "1", "15.25", "100", "15.25", "100"},
        {"100", "20", TBillVat::vmAdded, "2", "20", "120", "40", "240"},
        // A zero rate is no VAT: the totals are the base.
        {"100", "0", TBillVat::vmAdded, "1", "0", "100", "0", "100"},
        {"99.99", "0", TBillVat::vmIncluded, "1", "0", "99.99", "0", "99.99"},
        // A sub-kopeck base in the document's currency is rounded once, after the rate.
        {"10.005", "20", TBillVat::vmAdded, "1.5", "2", "12", "3", "18.01"},
        {"-50", "20", TBillVat::vmAdded, "1", "-10", "-60", "-10", "-60"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.base) + " at " + c.rate + "% x" + c.exchange);
        const TBillVat::TSums s = TBillVat::Compute(U(c.base), U(c.rate), c.mode, U(c.exchange));
        EXPECT_EQ(s.Nds, U(c.nds));
        EXPECT_EQ(s.Total, U(c.total));
        EXPECT_EQ(s.NdsC, U(c.ndsC));
        EXPECT_EQ(s.TotalC, U(c.totalC));
    }
}

TEST(BillVat, KopecksRoundHalfToEvenOnExactDecimals)
{
    // As doubles 1.005 is 1.00499..., 0.135 is 0.13500...01: only exact decimals give these.
    for (const auto &[in, out] : {std::pair{"0.125", "0.12"}, {"0.135", "0.14"}, {"1.005", "1.00"}, {"1.015", "1.02"},
                                  {"-0.125", "-0.12"}, {"2.5049", "2.50"}})
        EXPECT_EQ(TBillVat::R2(U(in)), U(out)) << in;
}

TEST(BillVat, AChangedCorrectionValueTakesItsVatFromTheMode)
{
    qint64 nds = 0, total = 0;
    TBillVat::ChangeValue(U("100"), U("20"), false, nds, total);
    EXPECT_EQ(nds, U("20"));
    EXPECT_EQ(total, U("120"));
    TBillVat::ChangeValue(U("100"), U("20"), true, nds, total);
    EXPECT_EQ(nds, U("16.67"));
    EXPECT_EQ(total, U("100"));
    TBillVat::ChangeValue(U("100"), 0, true, nds, total);
    EXPECT_EQ(nds, 0);
    EXPECT_EQ(total, U("100"));
}

TEST(BillVat, TheButtonCaptionNamesTheRateOrNoVat)
{
    EXPECT_EQ(TBillVat::Caption(U("20"), true), QStringLiteral("НДС (20%): Включенный"));
    EXPECT_EQ(TBillVat::Caption(U("18"), false), QStringLiteral("НДС (18%): Добавленный"));
    EXPECT_EQ(TBillVat::Caption(0, true), QStringLiteral("Без НДС"));
}
