/*
 * Checks CompareNaturalText, the text order that reads digit runs as numbers, through the sign of
 * its result. A table first fixes single decisions about digits, signs, white space, case and
 * Cyrillic letters. A second pass runs every triple of awkward texts through the comparison to
 * prove it is usable as a sort predicate, and then sorts a short list with it.
 */
#include <gtest/gtest.h>

#include "base/natural_compare.h"

#include <QStringList>

#include <algorithm>

namespace {

// Reduces a result to -1, 0 or 1, so the checks depend on its direction and not on its size.
int Sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

TEST(NaturalCompare, Cases)
{
    struct Row
    {
        QString a, b;
        bool caseSensitive;
        int sign;
    };
    // A leading zero turns off comparison by value: file010 against file09 is decided at 1 < 9,
    // while file9 against file10 compares 9 with 10.
    const Row rows[] = {
        {"item2", "item10", false, -1},
        {"item10", "item10", false, 0},
        {"file007", "file7", false, -1},   // a leading zero compares digit by digit
        {"file010", "file09", false, -1},
        {"file09", "file9", false, -1},
        {"file9", "file10", false, -1},
        {"-5", "3", false, -1},            // a minus facing a digit sorts first
        {"-5", "+3", false, -1},
        {"+5", "5", false, 0},
        {"x 5", "x5", false, 0},           // white space before a number does not count
        {"x  5", "x 5", false, 0},
        {"ABC", "abc", false, 0},
        {"ABC", "abc", true, -1},
        {"abc", "abcd", false, -1},
        {"", "", false, 0},
        {"", "a", false, -1},
        {"Квартира 12", "квартира 9", false, 1},
        {"ель", "ёж", false, -1},          // ё is the letter right after е
        {"ёж", "жук", false, -1},
        {"ёж", "яд", false, -1},
        {"Ёж", "ёж", true, -1},
        {"a!", "a5", false, -1},           // characters below '0' sort before a number
        {"a5", "aa", false, -1},
        {"12345678901234567890123", "12345678901234567890124", false, -1},  // longer than any integer
    };
    for (const Row &r : rows) {
        SCOPED_TRACE((r.a + QStringLiteral(" vs ") + r.b).toStdString());
        EXPECT_EQ(Sign(CompareNaturalText(r.a, r.b, r.caseSensitive)), r.sign);
        // The swapped call must give the opposite sign, so each row covers both argument orders.
        EXPECT_EQ(Sign(CompareNaturalText(r.b, r.a, r.caseSensitive)), -r.sign);
    }
}

TEST(NaturalCompare, IsAStrictWeakOrderOverAwkwardTexts)
{
    const QStringList texts = {"",      " ",     "  ",   " 5",   "5",    "+5",   "-5",   "-",    "+",   "!",
                               "a",     "A",     "05",   "005",  "0",    "00",   "5a",   "  x",  " x",  "x",
                               "10",    "9",     "010",  "-05",  "- 5",  "a 1",  "a1",   "a01",  "a-1", "a+1",
                               "ё1",    "е1",    "ж",    "\t7",  "7\t",  "1.5",  "1.10", "-0",   "+0",  "a\u00A05"};
    const int n = int(texts.size());
    for (bool cs : {false, true}) {
        auto less = [&](int a, int b) { return CompareNaturalText(texts[a], texts[b], cs) < 0; };
        for (int a = 0; a < n; ++a) {
            ASSERT_FALSE(less(a, a));
            for (int b = 0; b < n; ++b) {
                ASSERT_EQ(Sign(CompareNaturalText(texts[a], texts[b], cs)), -Sign(CompareNaturalText(texts[b], texts[a], cs)))
                    << texts[a].toStdString() << " | " << texts[b].toStdString();
                for (int c = 0; c < n; ++c) {
                    if (less(a, b) && less(b, c)) {
                        ASSERT_TRUE(less(a, c)) << texts[a].toStdString() << " | " << texts[b].toStdString() << " | "
                                                << texts[c].toStdString();
                    }
                    // Neither text being less means equivalence. std::sort also needs equivalence
                    // to be transitive, which the check on less alone does not show.
                    const bool ab = !less(a, b) && !less(b, a), bc = !less(b, c) && !less(c, b);
                    if (ab && bc) {
                        ASSERT_TRUE(!less(a, c) && !less(c, a));
                    }
                }
            }
        }
    }
    // item02 leads because its zero is compared as a digit, 0 < 1. Item3 lands between item2 and
    // item10 because the default comparison ignores case.
    QStringList sorted = {"item10", "item2", "item1", "Item3", "item02"};
    std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) { return CompareNaturalText(a, b) < 0; });
    EXPECT_EQ(sorted.join(u' '), QStringLiteral("item02 item1 item2 Item3 item10"));
}
