/*
 * Checks how THouseRec compares numbers and type codes, changing two records step by step.
 */
#include <gtest/gtest.h>

#include "addresses/house_rec.h"

TEST(HouseRec, EqualityLooksAtTypeCodesOnlyOfNumberedParts)
{
    THouseRec a, b;
    a.HT1 = 1;
    b.HT1 = 2;
    EXPECT_TRUE(a == b) << "all numbers empty: equal whatever the type codes";
    EXPECT_TRUE(a.IsClear());

    a.HN1 = b.HN1 = QStringLiteral("12");
    EXPECT_TRUE(a != b) << "number 12 with type codes 1 and 2";
    // Only the type code is aligned here, so it alone made the records differ.
    b.HT1 = 1;
    EXPECT_TRUE(a == b);

    a.HN2 = QStringLiteral("12а");
    b.HN2 = QStringLiteral("12А");
    EXPECT_FALSE(a == b) << "letter case counts";

    a.Clear();
    EXPECT_TRUE(a.IsClear());
    EXPECT_EQ(a.HT1, 0);
}
