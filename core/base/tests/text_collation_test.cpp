/*
 * Checks that the different ways of ordering texts agree with one another: the direct compare, the
 * byte sort keys with their tie-break, the letter-by-letter upper-casing and the compare of string
 * cells. The direct compare is the reference. A shared table of awkward texts is crossed with
 * itself, so a pair is tried in both orders and a text also meets itself. Separate tests pin a few
 * results by hand, such as the place of ё.
 */
#include <gtest/gtest.h>

#include "base/phisical_fields.h"
#include "base/text_collation.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Russian and mixed texts: case, ё/е, digits, punctuation, Latin, a canonical equivalent
// (й written as и + combining breve), ß against SS, and the empty text.
const std::vector<QString> &Table()
{
    // Built on the first call and shared by the tests afterwards. The last two entries are a null
    // and an empty QString, which the compares must treat as the same text.
    static const std::vector<QString> t = {
        QStringLiteral("ёж"), QStringLiteral("Ёж"), QStringLiteral("ЁЖ"), QStringLiteral("еж"), QStringLiteral("Еж"),
        QStringLiteral("ель"), QStringLiteral("Яков"), QStringLiteral("яков"), QStringLiteral("Абрамов"),
        QStringLiteral("абрамов 2"), QStringLiteral("абрамов 10"), QStringLiteral("Абрамов-Петров"),
        QStringLiteral("Абрамов Петров"), QStringLiteral("ООО «Ромашка»"), QStringLiteral("ООО \"Ромашка\""),
        QStringLiteral("10"), QStringLiteral("9"), QStringLiteral("-5"), QStringLiteral("1.5"), QStringLiteral("Ivanov"),
        QStringLiteral("ivanov"), QStringLiteral("Straße"), QStringLiteral("STRASSE"), QStringLiteral("strasse"),
        QStringLiteral("Йошкар-Ола"), QString::fromUtf16(u"\u0419\u043e\u0448\u043a\u0430\u0440-\u041e\u043b\u0430"),
        QString::fromUtf16(u"\u0418\u0306\u043e\u0448\u043a\u0430\u0440-\u041e\u043b\u0430"), QStringLiteral("!"),
        QStringLiteral(" "), QStringLiteral("а"), QStringLiteral("А"), QString(), QStringLiteral("")};
    return t;
}

// Reduces a compare result to -1, 0 or 1, so that two functions can be checked for the same order
// without having to return the same number.
int Sign(int v) { return (v > 0) - (v < 0); }

int KeyOrder(const QString &A, const QString &B, bool CaseSensitive)
{
    // The keys are appended to what the string already holds, so each text needs its own empty
    // string.
    std::string a, b;
    AppendTextSortKey(A, CaseSensitive, a);
    AppendTextSortKey(B, CaseSensitive, b);
    // std::string compares its characters as unsigned bytes, so key bytes from 0x80 up sort after
    // the lower ones. Equal keys do not yet mean equal texts: the tie-break then decides from the
    // texts themselves. Its result is returned as it is and must already be -1, 0 or 1 to match
    // Sign in the caller.
    if (a != b)
        return a < b ? -1 : 1;
    return TieBreakCollated(A, B, CaseSensitive);
}

}  // namespace

TEST(TextCollation, SortKeysOrderAsTheCompare)
{
    for (bool cs : {false, true})
        for (const QString &a : Table())
            for (const QString &b : Table())
                ASSERT_EQ(KeyOrder(a, b, cs), Sign(CompareCollated(a, b, cs))) << a.toStdString() << " / "
                                                                              << b.toStdString() << " cs " << cs;
}

TEST(TextCollation, EqualityFollowsTheSearchMasksFolding)
{
    for (const QString &a : Table())
        for (const QString &b : Table()) {
            // Ignoring case, two texts may be equal only when their letter-by-letter upper case is
            // the same, and must be equal then. If the two rules drifted apart, a search and a
            // sort would disagree on which texts are the same.
            EXPECT_EQ(CompareCollated(a, b, false) == 0, UpperLetterwise(a) == UpperLetterwise(b))
                << a.toStdString() << " / " << b.toStdString();
            // With case respected, only identical texts compare equal. The two spellings of
            // Йошкар-Ола, with й as one character and as и plus a breve, must therefore get a
            // nonzero result although they look alike.
            EXPECT_EQ(CompareCollated(a, b, true) == 0, a == b) << a.toStdString() << " / " << b.toStdString();
        }
    EXPECT_EQ(CompareCollated(QStringLiteral("ёж"), QStringLiteral("ЁЖ"), false), 0);
    EXPECT_NE(CompareCollated(QStringLiteral("ёж"), QStringLiteral("еж"), false), 0);
    // the server's upper() leaves ß alone: "Straße" is not "STRASSE"
    EXPECT_EQ(UpperLetterwise(QStringLiteral("Straße")), QStringLiteral("STRAßE"));
    EXPECT_NE(CompareCollated(QStringLiteral("Straße"), QStringLiteral("STRASSE"), false), 0);
}

TEST(TextCollation, RussianOrder)
{
    // е before ё before ж, ё not after я as code units would put it; the empty text first
    std::vector<QString> v = {QStringLiteral("я"), QStringLiteral("ж"), QStringLiteral("ё"), QStringLiteral("е"),
                              QString(), QStringLiteral("Б"), QStringLiteral("а")};
    // std::sort needs a strict order, hence "less than 0"; "not greater" would break it on equal
    // texts. Ignoring case puts Б between а and е, while its code unit would place it before а.
    std::sort(v.begin(), v.end(), [](const QString &a, const QString &b) { return CompareCollated(a, b, false) < 0; });
    EXPECT_EQ(v, (std::vector<QString>{QString(), QStringLiteral("а"), QStringLiteral("Б"), QStringLiteral("е"),
                                       QStringLiteral("ё"), QStringLiteral("ж"), QStringLiteral("я")}));
}

TEST(TextCollation, StringCellsCompareAsTheCollation)
{
    const TphString &ph = TphString::Instance();
    void *a = nullptr, *b = nullptr;
    // The two cells are created once, refilled for each pair and disposed of at the end.
    ph.NewValue(a);
    ph.NewValue(b);
    for (const QString &x : Table())
        for (const QString &y : Table()) {
            // When either text is empty, the expected sign comes from emptiness alone: "а" against
            // empty gives 1 - 0 = 1, the reverse gives -1, and two empty texts give 0.
            ph.SetAsString(a, x);
            ph.SetAsString(b, y);
            // the empty text is the null cell: first, equal only to itself
            const int expected = x.isEmpty() || y.isEmpty() ? int(!x.isEmpty()) - int(!y.isEmpty())
                                                            : Sign(CompareCollated(x, y, false));
            ASSERT_EQ(Sign(ph.Compare(a, b)), expected) << x.toStdString() << " / " << y.toStdString();
            // With coCaseSensitive only equality is checked, not the order.
            ASSERT_EQ(ph.Compare(a, b, coCaseSensitive) == 0, x == y || (x.isEmpty() && y.isEmpty()));
        }
    ph.DisposeValue(a);
    ph.DisposeValue(b);
}
