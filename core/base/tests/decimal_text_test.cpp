// Decimal text as typed and its rounding: once, on the exact digits, halves away from zero.
#include "base/decimal_text.h"

#include <gtest/gtest.h>

#include <limits>

// The result is the value times ten to the power of places, as an integer: "10.996" at 2 is
// 1099.6, which rounds to 1100. A space between digits and a comma as the decimal mark are
// accepted. Text that is no number, negative places and a result beyond qint64 give nullopt;
// 9223372036854775807.5 would round to one past the maximum.
TEST(DecimalText, RoundsTheExactDigitsOnceHalvesAwayFromZero)
{
    const struct
    {
        const char *text;
        int places;
        std::optional<qint64> rounded;
    } cases[] = {
        {"10.996", 2, 1100},
        {"0.999", 2, 100},
        {"1234.5649", 2, 123456},
        {"2.005", 2, 201},
        {"-2.005", 2, -201},
        {"-0.004", 2, 0},
        // Rounded to four places first, 0.00495 would become 0.0050 and then 0.01.
        {"0.00495", 2, 0},
        {"0.00499999999999999999999", 2, 0},
        {"7", 2, 700},
        {"1 234,5", 2, 123450},
        {"2.5", 0, 3},
        {"-2.5", 0, -3},
        {"9223372036854775807", 0, std::numeric_limits<qint64>::max()},
        {"9223372036854775807.5", 0, std::nullopt},
        {"92233720368547758", 2, 9223372036854775800},
        {"92233720368547759", 2, std::nullopt},
        {"abc", 2, std::nullopt},
        {"", 2, std::nullopt},
        {"1.5", -1, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RoundedDecimal(QString::fromUtf8(c.text), c.places), c.rounded) << c.text << " at " << c.places;
}

// Two decimals are the least that stay after a point: "12.5" gains a zero and "0.08330" loses only
// its last one. "120" has no point and gets none, and "1e5" comes back unchanged.
TEST(DecimalText, AShownDecimalDropsOnlyTheTrailingZerosOfItsScale)
{
    const struct
    {
        const char *text, *shown;
    } cases[] = {
        {"0.00000000000000000000", "0.00"},
        {"-12.34000000000000000000", "-12.34"},
        {"12.5", "12.50"},
        {"0.08330", "0.0833"},
        {"1.23456789012345678901", "1.23456789012345678901"},
        {"120", "120"},
        {"-7", "-7"},
        {"10.00", "10.00"},
        {"", ""},
        {"NaN", "NaN"},
        {"1e5", "1e5"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ShownDecimalText(QString::fromLatin1(c.text)), QString::fromLatin1(c.shown)) << c.text;
}
