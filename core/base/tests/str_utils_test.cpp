/*
 * Pins down what the text helpers return for ordinary, empty, malformed and out-of-range input,
 * from tokenising and joining to names, paths and delimited lists. Several tests walk a table of
 * inputs and expected results, usually streaming the input into the failure message so the failing
 * row can be found. The tests share no state, so they can run in any order. Within a test, though,
 * a reader or list carries its state from one expectation to the next, so the order of calls
 * matters there.
 */
#include <gtest/gtest.h>

#include "qt_printers.h"

#include "base/color_text.h"
#include "base/file_names.h"
#include "base/ip_text.h"
#include "base/person_names.h"
#include "base/str_tokens.h"
#include "base/str_utils.h"
#include "ground/exceptions.h"

#include <vector>

namespace {

// Drains a reader into a list so that a whole split can be compared at once. The loop stops at the
// first false from NextToken, so an empty token has to be reported with true or the rest of the
// text would be lost.
QStringList allTokens(const QString &text, QChar delimiter, bool checkQuotes = false)
{
    TTokenReader reader(text, delimiter);
    QStringList tokens;
    QString token;
    while (reader.NextToken(token, checkQuotes, u'\''))
        tokens << token;
    return tokens;
}

} // namespace

TEST(TokenReader, TokensAreTrimmedOfSpacesAndTheLastDelimiterYieldsAnEmptyToken)
{
    struct Case { QString text; QStringList tokens; };
    // Without quoting, a text with n delimiters gives n + 1 tokens: ";;" gives three empty ones,
    // and even the empty text gives one.
    const std::vector<Case> cases = {
        {u""_qs, {u""_qs}},
        {u"a"_qs, {u"a"_qs}},
        {u"  a  ;b ; "_qs, {u"a"_qs, u"b"_qs, u""_qs}},
        {u"a;"_qs, {u"a"_qs, u""_qs}},
        {u";;"_qs, {u""_qs, u""_qs, u""_qs}},
        {u"\tx ;y"_qs, {u"\tx"_qs, u"y"_qs}}, // only code 32 counts as a space
        {u"Иванов ; Пётр"_qs, {u"Иванов"_qs, u"Пётр"_qs}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(allTokens(c.text, u';'), c.tokens) << c.text.toStdString();
}

TEST(TokenReader, QuotedDelimiterDoesNotEndTheTokenAndQuotesStay)
{
    EXPECT_EQ(allTokens(u"'a,b',c"_qs, u',', true), (QStringList{u"'a,b'"_qs, u"c"_qs}));
    EXPECT_EQ(allTokens(u"'a,b',c"_qs, u',', false), (QStringList{u"'a"_qs, u"b'"_qs, u"c"_qs}));
    // A quote inside a token opens a quoted stretch as well.
    EXPECT_EQ(allTokens(u"x'1,2'y,z"_qs, u',', true), (QStringList{u"x'1,2'y"_qs, u"z"_qs}));
}

TEST(TokenReader, EndOfTextLeavesTokenUnchangedAndZeroEndsTheText)
{
    TTokenReader reader(u"a"_qs, u',');
    QString token;
    ASSERT_TRUE(reader.NextStr(token));
    // The marker tells an untouched argument from a cleared one: the second NextStr finds the text
    // used up and must leave the marker in place.
    token = u"kept"_qs;
    EXPECT_FALSE(reader.NextStr(token));
    EXPECT_EQ(token, u"kept"_qs);

    // Overwriting the comma keeps the length at 3, so a reader going by length would return all
    // three characters as one token. The lone "a" shows that it stops at the zero.
    QString withZero = u"a,b"_qs;
    withZero[1] = QChar(u'\0');
    EXPECT_EQ(allTokens(withZero, u','), QStringList{u"a"_qs});
}

TEST(TokenReader, IntegersAndBooleansFallBackToTheDefault)
{
    // Each call consumes one token, a bad one included, so these lines must stay in the order of
    // the text. "$1F" is read as hexadecimal, giving 31.
    TTokenReader ints(u"12, -3 ,x,,$1F,99999999999"_qs, u',');
    EXPECT_EQ(ints.NextInt(-1), 12);
    EXPECT_EQ(ints.NextInt(-1), -3);
    EXPECT_EQ(ints.NextInt(-1), -1) << "not a number";
    EXPECT_EQ(ints.NextInt(-1), -1) << "empty token";
    EXPECT_EQ(ints.NextInt(-1), 0x1F);
    EXPECT_EQ(ints.NextInt(-1), -1) << "beyond 32 bits";
    EXPECT_EQ(ints.NextInt(7), 7) << "text used up";

    TTokenReader bools(u"1,yes,true,0,no,false,Yes,TRUE,2"_qs, u',');
    const std::vector<bool> expected = {true, true, true, false, false, false, true, false, false};
    // For the first six words the default is the opposite of the expected value, so a fallback
    // would show up as a failure. "TRUE" yields its default, false, so the match depends on case.
    const std::vector<bool> defaults = {false, false, false, true, true, true, true, false, false};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(bools.NextBool(defaults[i]), expected[i]) << i;
    EXPECT_TRUE(bools.NextBool(true)) << "text used up";
}

TEST(SplitInPlace, PartsAreTrimmedAndMissingSlotsAreReportedNegated)
{
    QString text = u" a , b , c "_qs;
    QChar *parts[3] = {};
    // No slot count is passed, so it has to come from the array's type. ASSERT stops the test
    // before slots that may not have been filled are read.
    ASSERT_EQ(SplitInPlace(text.data(), u',', parts), 3);
    EXPECT_EQ(QString(parts[0]), u"a"_qs);
    EXPECT_EQ(QString(parts[1]), u"b"_qs);
    EXPECT_EQ(QString(parts[2]), u"c"_qs);

    QString again = u" a , b , c "_qs;
    QChar *two[2] = {};
    // Three parts meet two slots: both slots are filled and the count comes back as -2. The second
    // part still ends at its own delimiter, giving "b" and not "b , c".
    EXPECT_EQ(SplitInPlace(again.data(), u',', two), -2);
    EXPECT_EQ(QString(two[0]), u"a"_qs);
    EXPECT_EQ(QString(two[1]), u"b"_qs);

    // Empty text has no parts here, whereas the token reader gives one empty token for it. A null
    // pointer counts as empty text.
    QString empty;
    EXPECT_EQ(SplitInPlace(empty.data(), u',', parts), 0);
    EXPECT_EQ(SplitInPlace(nullptr, u',', parts), 0);

    QString trailing = u"x,"_qs;
    ASSERT_EQ(SplitInPlace(trailing.data(), u',', parts), 2);
    EXPECT_EQ(QString(parts[1]), QString());
}

TEST(Joining, EmptyTextsAndValuesFollowEachRoutinesRule)
{
    struct Case { const char *what; QString text; QString value; QString added; QString notEmpty; };
    // The two routines differ in the "value empty" row: AddToStr still appends the delimiter,
    // giving "a, ", while AddNotEmpty leaves "a" alone.
    const std::vector<Case> cases = {
        {"both empty", u""_qs, u""_qs, u""_qs, u""_qs},
        {"text empty", u""_qs, u"b"_qs, u"b"_qs, u"b"_qs},
        {"value empty", u"a"_qs, u""_qs, u"a, "_qs, u"a"_qs},
        {"both set", u"a"_qs, u"b"_qs, u"a, b"_qs, u"a, b"_qs},
    };
    for (const Case &c : cases) {
        QString t1 = c.text, t2 = c.text, t3 = c.text, t4 = c.text;
        AddToStr(t1, u", "_qs, c.value);
        AddNotEmpty(t2, u", "_qs, c.value);
        AddToStr(t3, u',', c.value);
        AddNotEmpty(t4, u',', c.value);
        EXPECT_EQ(t1, c.added) << c.what;
        EXPECT_EQ(t2, c.notEmpty) << c.what;
        // The overloads taking a single character join with a bare comma, so their expected text
        // is the ", " column with its spaces removed: "a, b" becomes "a,b". This works as long as
        // the table's texts contain no spaces themselves.
        EXPECT_EQ(t3, QString(c.added).remove(u' ')) << c.what;
        EXPECT_EQ(t4, QString(c.notEmpty).remove(u' ')) << c.what;
    }

    EXPECT_EQ(JoinNotEmptyW(u"a"_qs, u"-"_qs, u"b"_qs), u"a-b"_qs);
    EXPECT_EQ(JoinNotEmptyW(u""_qs, u"-"_qs, u"b"_qs), u"b"_qs);
    EXPECT_EQ(JoinNotEmptyW(u"a"_qs, u"-"_qs, u""_qs), u"a"_qs);
    EXPECT_EQ(JoinNotEmptyW(u""_qs, u"-"_qs, u""_qs), u""_qs);
}

TEST(Joining, SqlConditionsAreBuiltWithAndOrAndParentheses)
{
    QString cond;
    AddAnd(cond, u""_qs);
    EXPECT_EQ(cond, u""_qs);
    AddAnd(cond, u"a = 1"_qs);
    AddAnd(cond, u"b = 2"_qs);
    EXPECT_EQ(cond, u"a = 1 and b = 2"_qs);

    QString alt;
    Parenthesize(alt);
    EXPECT_EQ(alt, u""_qs) << "an empty condition stays empty";
    // The parentheses enclose the whole result, not the operand being added: x has its own pair
    // from the first call, while y stands bare inside the outer one.
    AddOrParenthesized(alt, u"x"_qs);
    AddOrParenthesized(alt, u"y"_qs);
    EXPECT_EQ(alt, u"((x) or y)"_qs);
    AddOr(alt, u""_qs);
    EXPECT_EQ(alt, u"((x) or y)"_qs);
}

TEST(CharacterLevel, TrimmingCollapsingAndPositions)
{
    const QChar nbsp(160);
    EXPECT_EQ(TrimNbsp(QString(nbsp) + u" \tПривет мир\r\n"_qs + nbsp), u"Привет мир"_qs);
    EXPECT_EQ(TrimNbsp(QString(nbsp) + u" "_qs + nbsp), u""_qs);
    EXPECT_EQ(TrimNbsp(u"а"_qs + nbsp + u"б"_qs), u"а"_qs + nbsp + u"б"_qs) << "inner no-break space stays";

    EXPECT_EQ(KeepChars(u"+7 (912) 345-67-89"_qs, u"0123456789"_qs), u"79123456789"_qs);
    EXPECT_EQ(ReplaceCharByStr(u"a;b;"_qs, u';', u"; "_qs), u"a; b; "_qs);
    // Runs shrink to one character but the ends are not trimmed, so a leading pair of spaces
    // leaves one.
    EXPECT_EQ(CollapseChar(u"  a   b "_qs, u' '), u" a b "_qs);
    EXPECT_EQ(CollapseChar(u"ааб"_qs, u'а'), u"аб"_qs);

    // Positions and the start argument count from 1, and 0 means not found or a start outside the
    // text. Searching "абвб" from 3 passes over the match at 2 and returns 4.
    EXPECT_EQ(CharPosFromW(u"x"_qs, u'x', 1), 1);
    EXPECT_EQ(CharPosFromW(u"x"_qs, u'x', 2), 0);
    EXPECT_EQ(CharPosFromW(u"x"_qs, u'x', 0), 0);
    EXPECT_EQ(CharPosFromW(u"абвб"_qs, u'б', 3), 4);
    EXPECT_EQ(CharPosFromW(u"абв"_qs, u'я', 1), 0);

    EXPECT_EQ(FirstCharDef(u""_qs, u'?'), QChar(u'?'));
    EXPECT_EQ(FirstCharDef(u"Ёж"_qs, u'?'), QChar(u'Ё'));
}

TEST(CharacterLevel, DigitsAndNumbersInRange)
{
    EXPECT_FALSE(IsDigitsOnly(u""_qs));
    EXPECT_TRUE(IsDigitsOnly(u"0123"_qs));
    EXPECT_TRUE(IsDigitsOnly(u"\u0661\u0662"_qs)) << "Arabic-Indic digits are decimal digits";
    EXPECT_FALSE(IsDigitsOnly(u"12a"_qs));
    EXPECT_FALSE(IsDigitsOnly(u"-1"_qs));

    struct Case { QByteArray s; int min, max; bool inRange; };
    // Both bounds are inclusive, and leading zeros are allowed, so "007" counts as 7. A sign is
    // refused even when the value would fit: "-1" fails for -5 to 10. An overlong run of digits
    // must be rejected, not wrapped into the range.
    const std::vector<Case> cases = {
        {"", 0, 10, false},
        {"5", 0, 10, true},
        {"10", 0, 10, true},
        {"11", 0, 10, false},
        {"007", 5, 10, true},
        {"-1", -5, 10, false},
        {"1 ", 0, 10, false},
        {"99999999999999999999999", 0, 2147483647, false},
        {QByteArray("3\0x", 3), 0, 10, true}, // the text ends at its zero
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsNumberInRange(c.s, c.min, c.max), c.inRange) << c.s.constData();
}

TEST(Quoting, InnerQuotesAreDoubled)
{
    EXPECT_EQ(QuoteStrWith(u""_qs, u'\''), u"''"_qs);
    EXPECT_EQ(QuoteStrWith(u"O'Brien"_qs, u'\''), u"'O''Brien'"_qs);
    // Each inner quote becomes two and the enclosing one adds a third, hence three at either end.
    EXPECT_EQ(QuoteStrWithW(u"\"Ромашка\""_qs, u'"'), u"\"\"\"Ромашка\"\"\""_qs);
}

TEST(Addresses, IPv4TextsBothWays)
{
    // The most significant byte is written first: 0x0A010203 gives 10, 1, 2, 3.
    EXPECT_EQ(IPToStr(0x0A010203u), u"10.1.2.3"_qs);
    EXPECT_EQ(IPToStr(0xFFFFFFFFu), u"255.255.255.255"_qs);
    EXPECT_EQ(IPToStr(0), u"0.0.0.0"_qs);

    struct Case { QByteArray s; bool ok; uint32_t address; };
    // An empty part between dots reads as 0, so "10..0.1" becomes 0x0A000001, but a missing fourth
    // part is an error.
    const std::vector<Case> cases = {
        {"10.1.2.3", true, 0x0A010203u},
        {"255.255.255.255", true, 0xFFFFFFFFu},
        {"10..0.1", true, 0x0A000001u},
        {"10.1.2.3:8080", true, 0x0A010203u}, // the rest is not examined
        {"10.1.2.256", false, 0},
        {"10.1.2", false, 0},
        {"10 .1.2.3", false, 0},
        {"99999999999.1.1.1", false, 0},
        {"", false, 0},
    };
    for (const Case &c : cases) {
        // The preset value reveals any write on failure: rejected text must leave the caller's
        // address as it was.
        uint32_t address = 0xDEADBEEFu;
        EXPECT_EQ(TryStrToIP(c.s, address), c.ok) << c.s.constData();
        EXPECT_EQ(address, c.ok ? c.address : 0xDEADBEEFu) << c.s.constData();
    }
}

TEST(Colours, RedComesFirstInTheHexText)
{
    EXPECT_EQ(ColorToRGBHex(0x0000FF), u"FF0000"_qs);
    EXPECT_EQ(ColorToRGBHex(0xFF0000), u"0000FF"_qs);
    EXPECT_EQ(ColorToRGBHex(0x00FF00), u"00FF00"_qs);
    // Red sits in the lowest byte of the number, so the text shows the bytes in reverse order.
    // Leading zeros are kept to fill six digits.
    EXPECT_EQ(ColorToRGBHex(0x0A0B0C), u"0C0B0A"_qs);
    EXPECT_EQ(ColorToRGBHex(0), u"000000"_qs);
}

TEST(PersonNames, FullAndShortForms)
{
    struct Case { QString last, first, second, full, shortName; };
    // A missing part takes its separator or dot with it, so no doubled space or stray dot remains.
    // Without a last name the initials stand alone, with no space in front.
    const std::vector<Case> cases = {
        {u"Иванов"_qs, u"Иван"_qs, u"Петрович"_qs, u"Иванов Иван Петрович"_qs, u"Иванов И.П."_qs},
        {u"Иванов"_qs, u"Иван"_qs, u""_qs, u"Иванов Иван"_qs, u"Иванов И."_qs},
        {u"Иванов"_qs, u""_qs, u"Петрович"_qs, u"Иванов Петрович"_qs, u"Иванов П."_qs},
        {u"Иванов"_qs, u""_qs, u""_qs, u"Иванов"_qs, u"Иванов"_qs},
        {u""_qs, u"Элла"_qs, u"Юрьевна"_qs, u"Элла Юрьевна"_qs, u"Э.Ю."_qs},
        {u""_qs, u""_qs, u""_qs, u""_qs, u""_qs},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MakeFullName(c.last, c.first, c.second), c.full);
        EXPECT_EQ(MakeShortName(c.last, c.first, c.second), c.shortName);
    }
}

TEST(Paths, DelimiterAndValidFileNames)
{
    // An empty path stays empty, since a lone "/" would mean the root directory.
    EXPECT_EQ(AddPathDelimiter(u""_qs), u""_qs);
    EXPECT_EQ(AddPathDelimiter(u"/tmp/"_qs), u"/tmp/"_qs);
    EXPECT_EQ(AddPathDelimiter(u"/tmp"_qs), u"/tmp/"_qs);
    EXPECT_EQ(AddPathDelimiter(u"c"_qs), u"c/"_qs);
    EXPECT_EQ(AddPathDelimiter(u"/home/Отчёты/Счета за к"_qs), u"/home/Отчёты/Счета за к/"_qs);

    EXPECT_EQ(MakeFileNameValid(u"a\"b*c/d:e<f>g?h\\i|j"_qs), u"a~b~c~d~e~f~g~h~i~j"_qs);
    // The low bytes of these Cyrillic letters equal the codes of forbidden characters: Т is U+0422
    // and 0x22 is the double quote, к is U+043A and 0x3A is the colon. Comparing anything less
    // than the full code unit would replace them.
    EXPECT_EQ(MakeFileNameValid(u"ТЪЯкмоп"_qs), u"ТЪЯкмоп"_qs);

    const QString temp = GetTempDir();
    EXPECT_TRUE(temp.endsWith(u'/'));
    EXPECT_FALSE(temp.endsWith(u"//"_qs));
}

TEST(DelimitedLists, ListsToTextsWithPrefixCountAndStart)
{
    const QStringList items = {u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs};
    EXPECT_EQ(StringsToStr(items, u','), u"a,b,c,d"_qs);
    // The last two arguments are the count and the zero-based start: two items from index 1 give b
    // and c, each with the prefix. A count of 0 sets no limit, as the next call shows.
    EXPECT_EQ(StringsToStr(items, u',', u"t."_qs, 2, 1), u"t.b,t.c"_qs);
    EXPECT_EQ(StringsToStr(items, u',', u""_qs, 0, 3), u"d"_qs);
    EXPECT_EQ(StringsToStr(items, u',', u""_qs, -1, 4), u""_qs);
    EXPECT_EQ(StringsToStr({}, u','), u""_qs);

    EXPECT_EQ(ListToStr({1, -2, 30000000000LL}, u';'), u"1;-2;30000000000"_qs);
    EXPECT_EQ(ListToStr({1, 2, 3}, u',', u"#"_qs, 1), u"#1"_qs);
}

TEST(DelimitedLists, TextsToListsSkipEmptyTokensAndRaiseOnBadOnes)
{
    // The preset 99 proves that StrToList replaces the old contents, while StrToListAppend adds to
    // them. The value 30000000000 needs items wider than 32 bits.
    TIntList list = {99};
    StrToList(u" 1, 2,,30000000000 ,"_qs, list, u',');
    EXPECT_EQ(list, (TIntList{1, 2, 30000000000LL}));
    StrToListAppend(u"-4"_qs, list, u',');
    EXPECT_EQ(list, (TIntList{1, 2, 30000000000LL, -4}));
    StrToList(u""_qs, list, u',');
    EXPECT_TRUE(list.isEmpty());

    try {
        StrToList(u"1,два,3"_qs, list, u',');
        FAIL() << "a word is no integer";
    } catch (const EConvertError &e) {
        EXPECT_TRUE(e.Message().contains(u"два"_qs)) << e.Message().toStdString();
    }

    QStringList strings = {u"old"_qs};
    // The last argument decides whether empty tokens are kept. Tabs are trimmed either way, unlike
    // in the token reader, and both calls discard what the list held before.
    StrToStrings(u" a ;\tb\t;;c"_qs, strings, u';', false);
    EXPECT_EQ(strings, (QStringList{u"a"_qs, u"b"_qs, u"c"_qs}));
    StrToStrings(u" a ;\tb\t;;c"_qs, strings, u';', true);
    EXPECT_EQ(strings, (QStringList{u"a"_qs, u"b"_qs, u""_qs, u"c"_qs}));
}
