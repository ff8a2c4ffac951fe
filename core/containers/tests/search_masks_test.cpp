/*
 * Runs typed search masks through the functions that turn them into SQL conditions or LIKE
 * patterns, and checks the lines that a placeholder mask expands to. The table loops build a
 * QString from the UTF-16 text of a case, call one function and compare the whole result. They use
 * EXPECT, so a failed case prints its mask and the loop goes on. Errors are read through
 * MessageOf, which gives the message of the exception, or "<no exception>" when nothing was
 * thrown.
 */
#include <gtest/gtest.h>

#include "base/bind_variables.h"
#include "containers/search_masks.h"
#include "error_text.h"
#include "ground/exceptions.h"
#include "qt_printers.h"

#include <climits>
#include <functional>

using namespace bvxtest;

namespace {

// Character code 1, the same one that MakeLikeChr1Condition names as chr(1). The quick search
// patterns put it before a literal "%" or "_", so the pattern and the condition must agree on it.
const QChar kChr1(1);

}  // namespace

// The result is the tail of a condition, with a leading space so that it can follow a column
// expression, or an empty string when there is nothing to restrict. A mask with a live wildcard is
// used as written; one without is wrapped in "%" or, when exact, compared with "=".
TEST(MakeOraMaskCondition, TranslatesMasks)
{
    struct Case {
        const char16_t *mask;
        // Puts UPPER() around the literal only; the column side of the comparison is not part of
        // the result.
        bool caseInsensitive;
        // Matters only for masks without a live wildcard: "abc" becomes an equality, while "a**b"
        // stays a LIKE.
        bool exact;
        const char16_t *expected;
    } cases[] = {
        {u"", true, false, u""},
        {u"", false, true, u""},
        {u"abc", true, false, u" LIKE UPPER('%abc%')"},
        {u"abc", false, false, u" LIKE '%abc%'"},
        {u"abc", false, true, u" = 'abc'"},
        {u"abc", true, true, u" = UPPER('abc')"},
        // Only wildcards: nothing to restrict.
        {u"*", false, false, u""},
        {u"***", true, true, u""},
        {u"\\", false, false, u""},
        {u"a*b", false, false, u" LIKE 'a%b'"},
        {u"a**b", false, true, u" LIKE 'a%b'"},
        {u"*abc*", false, false, u" LIKE '%abc%'"},
        {u"a?b", false, true, u" LIKE 'a_b'"},
        {u"a*?*b", false, false, u" LIKE 'a%_%b'"},
        // A typed "%" or "_" is text.
        {u"50%", false, false, u" LIKE '%50~%%' ESCAPE '~'"},
        {u"~50%", false, false, u" LIKE '%~50`%%' ESCAPE '`'"},
        {u"a_b*", false, false, u" LIKE 'a~_b%' ESCAPE '~'"},
        {u"50%", false, true, u" = '50%'"},
        // Escaped wildcards are text; an escaped star keeps the mask wildcard-free.
        {u"a\\*b", false, false, u" LIKE '%a*b%'"},
        {u"a\\*b", false, true, u" = 'a*b'"},
        {u"a\\?", false, true, u" = 'a?'"},
        {u"a*\\*", false, false, u" LIKE 'a%*'"},
        {u"\\%", false, false, u" LIKE '%~%%' ESCAPE '~'"},
        // A trailing escape is dropped.
        {u"ab\\", false, false, u" LIKE '%ab%'"},
        {u"ab\\", false, true, u" = 'ab'"},
        // A literal backslash in a LIKE pattern comes with an ESCAPE clause (the database would
        // take it as its own escape otherwise); in an equality it needs none.
        {u"a\\\\b", false, false, u" LIKE '%a\\b%' ESCAPE '~'"},
        {u"a\\\\b", false, true, u" = 'a\\b'"},
        // Quotes are doubled, colons stay inside the literal.
        {u"O'Brien", false, true, u" = 'O''Brien'"},
        {u"it's*", true, false, u" LIKE UPPER('it''s%')"},
        {u"x' or '1'='1", false, true, u" = 'x'' or ''1''=''1'"},
        {u"10:30", false, false, u" LIKE '%10:30%'"},
        {u"Пётр", true, false, u" LIKE UPPER('%Пётр%')"},
    };
    for (const Case &c : cases) {
        const QString mask = QString::fromUtf16(c.mask);
        // The ESCAPE clause appears only when the pattern needs it, and its character must not
        // occur in the mask: "50%" gets "~", but "~50%" already holds "~" and gets the next
        // candidate, "`".
        EXPECT_EQ(MakeOraMaskCondition(mask, c.caseInsensitive, c.exact), QString::fromUtf16(c.expected))
            << mask.toStdString() << " ci=" << c.caseInsensitive << " exact=" << c.exact;
    }
}

// The mask text ends up inside a quoted literal, where a colon must not be read as a bind
// variable. Doubling the quotes is what keeps it there: "x' || :p || '" gives LIKE UPPER('%x'' ||
// :p || ''%'), so :p never leaves the literal.
TEST(MakeOraMaskCondition, NeverLeavesABindReferenceInTheText)
{
    for (const char16_t *mask : {u":name", u"a:b*", u"x' || :p || '", u"--:c", u"%:d"}) {
        const QString cond = MakeOraMaskCondition(QString::fromUtf16(mask), true, false);
        int pos = 1, len = 0;
        EXPECT_FALSE(FindBindVariable(cond, pos, len)) << cond.toStdString();
    }
}

// Candidates are tried in a fixed order, punctuation first and then capital letters, and one that
// occurs in the mask is passed over.
TEST(MakeOraMaskCondition, EscapeCharacterAvoidsTheMask)
{
    // The backslash stands right before the star, so the pair reads as one literal star. The mask
    // therefore has no live wildcard, which is why the exact call at the end of the test becomes
    // an equality.
    const QString punctuation = QStringLiteral("~`!@#$^&+-\\*/=|;:,.(){}[]<>");
    // Every punctuation candidate taken: the letters follow.
    EXPECT_TRUE(MakeOraMaskCondition(punctuation + u'%', false, false).endsWith(u" ESCAPE 'A'"));
    // Under UPPER() a lower-case "a" becomes "A", which would then act as the escape.
    EXPECT_TRUE(MakeOraMaskCondition(punctuation + QStringLiteral("%a"), true, false).endsWith(u" ESCAPE 'B'"));
    // Without UPPER() the typed "a" stays lower-case and does not clash with "A".
    EXPECT_TRUE(MakeOraMaskCondition(punctuation + QStringLiteral("%a"), false, false).endsWith(u" ESCAPE 'A'"));

    // Uses up the letters as well, while the final "%" still needs an escape. No candidate is
    // left, so the call has to throw.
    const QString all = punctuation + QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ%");
    EXPECT_EQ(MessageOf([&] { MakeOraMaskCondition(all, false, false); }),
              QStringLiteral("dmUtils.MakeOraMaskCondition: не могу подобрать ESCAPE-символ для маски поиска \"")
                  + all + QStringLiteral("\".\r\nОбратитесь к разработчику."));
    // Without a literal "%" or "_" no escape is needed, and an exact mask needs none either.
    EXPECT_EQ(MessageOf([&] { MakeOraMaskCondition(all.chopped(1), false, false); }), u"<no exception>");
    EXPECT_EQ(MessageOf([&] { MakeOraMaskCondition(all, false, true); }), u"<no exception>");
}

// The bits work separately: 1 switches off UPPER(), 2 asks for an exact match. Zero is thus the
// widest search, case-insensitive and wrapped, and 3 combines both bits.
TEST(MakeMaskCondition, OptionBits)
{
    const QString mask = QStringLiteral("ab");
    EXPECT_EQ(MakeMaskCondition(mask, 0), u" LIKE UPPER('%ab%')");
    EXPECT_EQ(MakeMaskCondition(mask, 1), u" LIKE '%ab%'");
    EXPECT_EQ(MakeMaskCondition(mask, 2), u" = UPPER('ab')");
    EXPECT_EQ(MakeMaskCondition(mask, 3), u" = 'ab'");
}

// Gives the bare pattern: no quotes around it, no doubling of quotes, no wrapping and no change of
// case. Only a run of live stars collapses, so "a\**" keeps its escaped star and yields "a*%".
TEST(MaskToLikePattern, TranslatesMasks)
{
    // "!" stands for the pattern's escape to keep the table readable.
    struct Case {
        const char16_t *mask;
        const char16_t *expected;
    } cases[] = {
        {u"", u""},
        {u"ab", u"ab"},
        {u"a*b", u"a%b"},
        {u"a**b", u"a%b"},
        {u"a\\**", u"a*%"},
        {u"a*\\*", u"a%*"},
        {u"a\\*\\*", u"a**"},
        {u"a?b", u"a_b"},
        {u"a\\?b", u"a?b"},
        {u"50%", u"50!%"},
        {u"a_b", u"a!_b"},
        {u"\\%\\_", u"!%!_"},
        {u"a\\\\b", u"a\\b"},
        {u"ab\\", u"ab"},
        {u"it's", u"it's"},
        // The pattern's own escape typed by the user is text too.
        {u"a!b", u"a!!b"},
        {u"a\\!", u"a!!"},
    };
    for (const Case &c : cases) {
        const QString mask = QString::fromUtf16(c.mask);
        // The mask's escape comes first, the pattern's second. A literal backslash needs no
        // escaping here because the pattern's escape is "!".
        EXPECT_EQ(MaskToLikePattern(mask, u'\\', u'!'), QString::fromUtf16(c.expected)) << mask.toStdString();
    }
    // Another mask escape.
    EXPECT_EQ(MaskToLikePattern(QStringLiteral("a#*b\\"), u'#', u'!'), u"a*b\\");
}

// Builds on the same translation and adds "%" on both sides when the mask has no wildcard. Unlike
// MakeOraMaskCondition, an escaped star is enough to prevent the wrapping. An empty mask gives a
// single "%", not "%%".
TEST(PrepareLikeMask, WrapsAndUpperCases)
{
    struct Case {
        const char16_t *mask;
        // Changes the pattern text itself, Cyrillic included, instead of adding UPPER() to the
        // SQL.
        bool toUpper;
        bool noWrap;
        const char16_t *expected;
    } cases[] = {
        {u"abc", true, false, u"%ABC%"},
        {u"abc", false, false, u"%abc%"},
        {u"abc", false, true, u"abc"},
        {u"", false, false, u"%"},
        {u"a*c", false, false, u"a%c"},
        {u"a?", false, false, u"a_"},
        // An escaped wildcard also counts as one for wrapping.
        {u"a\\*c", false, false, u"a*c"},
        {u"ёжик", true, false, u"%ЁЖИК%"},
        {u"5%", true, false, u"%5!%%"},
        // A dangling escape must not turn the closing wildcard into text.
        {u"ab\\", false, false, u"%ab%"},
        {u"ab\\\\", false, false, u"%ab\\%"},
    };
    for (const Case &c : cases) {
        const QString mask = QString::fromUtf16(c.mask);
        EXPECT_EQ(PrepareLikeMask(mask, c.toUpper, c.noWrap, u'\\', u'!'), QString::fromUtf16(c.expected))
            << mask.toStdString();
    }
}

// The pattern is upper-cased and wrapped unless it has a wildcard or ends in a backslash. That
// last backslash is taken off before the rest is translated: of the three in "a\\\" one asks for
// the exact search and the other two make one literal backslash.
TEST(MakeSearchLikePattern, QuickSearchPatterns)
{
    const QString e = kChr1;
    struct Case {
        const char16_t *text;
        // A QString and not a literal, because the escape character is joined in at run time. A
        // typed character 1 is itself escaped, hence the doubled one after "X".
        QString expected;
    } cases[] = {
        {u"ab_c", QStringLiteral("%AB") + e + QStringLiteral("_C%")},
        {u"иванов", QStringLiteral("%ИВАНОВ%")},
        // A final "\" asks for an exact search.
        {u"Иванов\\", QStringLiteral("ИВАНОВ")},
        {u"\\", QString()},
        {u"ив*", QStringLiteral("ИВ%")},
        {u"50%\\", QStringLiteral("50") + e + QStringLiteral("%")},
        {u"a\\\\\\", QStringLiteral("A\\")},
        {u"x\x01y\\", QStringLiteral("X") + e + e + QStringLiteral("Y")},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(MakeSearchLikePattern(text), c.expected) << text.toStdString();
    }
}

TEST(LikeConditions, FieldPatternAndEscape)
{
    // The arguments are SQL fragments that go in verbatim, so the caller brings the quotes.
    EXPECT_EQ(FormatLikeEscape(QStringLiteral("t.name"), QStringLiteral("'%a~%'"), QStringLiteral("'~'")),
              u"t.name like '%a~%' escape '~'");
    EXPECT_EQ(MakeLikeChr1Condition(QStringLiteral("upper(t.name)"), QStringLiteral(":search")),
              u"upper(t.name) like :search escape chr(1)");
}

// Replaces the run of placeholders by each number from the first bound to the last, both included.
// The flag pads with zeros to the width of the run: "##" turns 1 into "01", and without it into
// "1".
TEST(ExpandNumberMask, NumberedLines)
{
    QStringList lines;
    ExpandNumberMask(QStringLiteral("A-##"), 1, 3, true, lines, u'#');
    EXPECT_EQ(lines, QStringList({"A-01", "A-02", "A-03"}));

    // Results are appended to what the list holds, so the other calls start from a cleared list.
    lines = QStringList({"keep"});
    ExpandNumberMask(QStringLiteral("A-##"), 1, 3, false, lines, u'#');
    EXPECT_EQ(lines, QStringList({"keep", "A-1", "A-2", "A-3"}));

    // Numbers wider than the run are not cut; other placeholders work the same.
    lines.clear();
    ExpandNumberMask(QStringLiteral("N$$x"), 99, 100, true, lines, u'$');
    EXPECT_EQ(lines, QStringList({"N99x", "N100x"}));
    lines.clear();
    ExpandNumberMask(QStringLiteral("@@@"), 0, 0, true, lines, u'@');
    EXPECT_EQ(lines, QStringList({"000"}));

    // The counter must not wrap around at the top of the range.
    lines.clear();
    // With INT_MAX as the upper bound a plain "i <= to" loop would have no value at which to stop.
    ExpandNumberMask(QStringLiteral("#"), INT_MAX - 1, INT_MAX, false, lines, u'#');
    EXPECT_EQ(lines, QStringList({QString::number(INT_MAX - 1), QString::number(INT_MAX)}));
}

// The mask must hold exactly one unbroken run of placeholders, and the bounds must be non-negative
// and in order. The empty mask is checked before the range, as the case with -1 shows.
TEST(ExpandNumberMask, RefusesBadMasksAndRanges)
{
    struct Case {
        const char16_t *mask;
        int from, to;
        const char16_t *error;
    } cases[] = {
        {u"", 1, 3, u"Укажите маску"},
        {u"", -1, 3, u"Укажите маску"},
        {u"A-##", 5, 3, u"Неверный диапазон значений"},
        {u"A-##", -1, 3, u"Неверный диапазон значений"},
        {u"A-##", 1, -3, u"Неверный диапазон значений"},
        {u"A-##-#", 1, 3, u"Неверная маска"},
        {u"#A#", 1, 3, u"Неверная маска"},
        {u"ABC", 1, 3, u"Неверная маска"},
    };
    for (const Case &c : cases) {
        // The earlier line must survive a refusal, so the checks have to come before anything is
        // appended.
        QStringList lines({"keep"});
        EXPECT_EQ(MessageOf([&] { ExpandNumberMask(QString::fromUtf16(c.mask), c.from, c.to, true, lines, u'#'); }),
                  QString::fromUtf16(c.error))
            << QString::fromUtf16(c.mask).toStdString();
        EXPECT_EQ(lines, QStringList({"keep"}));
    }
}
