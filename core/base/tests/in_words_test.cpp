/*
 * Tests the Russian wording of numbers, money and dates, along with small text helpers. Money is
 * held as a 64-bit count of ten-thousandths, built here from doubles by rub and cur. Two families
 * of money formatting appear, and they differ on purpose in rounding, sign and capital letters:
 * Q_NumToRub has rubles built in, while FormatMoney and FormatMoneyEx take the unit names and
 * genders from a TCurrencyWords. In both, the last digits of a number choose the form of the noun
 * that follows it.
 */
#include <gtest/gtest.h>

#include "qt_printers.h"

#include "ground/exceptions.h"
#include "base/in_words.h"
#include "ground/codepage.h"

#include <limits>
#include <vector>

namespace {

// Amounts are counts of ten-thousandths.
constexpr int64_t rub(double amount)
{
    // Half a unit is added away from zero before the cast truncates, so a double slightly below
    // its decimal form still gives the intended count: 1234.56 becomes 12345600 and -3.5 becomes
    // -35000.
    return int64_t(amount * 10000 + (amount < 0 ? -0.5 : 0.5));
}

} // namespace

TEST(NumToStr, WordsGenderGroupsAndNounForms)
{
    struct Case { int64_t n; int flags; QString words; int form; };
    // The gender flag governs only the last group, since the thousands have a noun of their own:
    // 1002001 with nsMale gives a feminine "две тысячи" but a masculine "один". Without a gender
    // the units word is replaced by ####, while the tens are still written. The words end in a
    // space so that a noun can follow directly.
    const std::vector<Case> cases = {
        {0, nsMale, u"ноль "_qs, rfmThird},
        {1, nsMale, u"один "_qs, rfmFirst},
        {1, nsMiddle, u"одно "_qs, rfmFirst},
        {2, nsFemale, u"две "_qs, rfmSecond},
        {5, 0, u"#### "_qs, rfmThird},
        {1, 0, u"#### "_qs, rfmFirst}, // no gender given
        {25, 0, u"двадцать #### "_qs, rfmThird},
        {12, nsFemale, u"двенадцать "_qs, rfmThird},
        {21, nsFemale, u"двадцать одна "_qs, rfmFirst},
        {111, nsMale, u"сто одиннадцать "_qs, rfmThird},
        {1234, nsMale, u"одна тысяча двести тридцать четыре "_qs, rfmSecond},
        {1000, nsMale | nsShort, u"одна тыс. "_qs, rfmThird},
        {2000000, nsMale, u"два миллиона "_qs, rfmThird},
        {1002001, nsMale, u"один миллион две тысячи один "_qs, rfmFirst},
        {11000, nsMale, u"одиннадцать тысяч "_qs, rfmThird},
        {-5, nsMale, u"минус пять "_qs, rfmThird},
        {std::numeric_limits<int64_t>::max(), nsMale,
         u"девять квинтиллионов двести двадцать три квадриллиона триста семьдесят два триллиона тридцать шесть "
         u"миллиардов восемьсот пятьдесят четыре миллиона семьсот семьдесят пять тысяч восемьсот семь "_qs,
         rfmThird},
        {std::numeric_limits<int64_t>::min(), nsMale | nsShort,
         u"минус девять квинт. двести двадцать три квадр. триста семьдесят два трлн. тридцать шесть млрд. "
         u"восемьсот пятьдесят четыре млн. семьсот семьдесят пять тыс. восемьсот восемь "_qs,
         rfmThird},
    };
    for (const Case &c : cases) {
        // The old content shows that the function replaces the string and does not append to it.
        QString s = u"stale"_qs;
        // The return value is the form for the noun after the number: 21 gives rfmFirst, but 111
        // gives rfmThird because 11 to 14 are exceptions.
        EXPECT_EQ(Q_NumToStr(c.n, s, c.flags), c.form) << c.n;
        EXPECT_EQ(s, c.words) << c.n;
    }
    QString full;
    // The smallest int64_t has no positive counterpart in its own type, so its words cannot be
    // made by simply negating it first.
    Q_NumToStr(std::numeric_limits<int64_t>::min(), full);
    EXPECT_TRUE(full.startsWith(u"минус девять квинтиллионов двести"_qs)) << full.toStdString();
}

TEST(NumToRub, AmountsInEveryFormat)
{
    struct Case { double amount; int rubFormat; int copFormat; QString text; };
    // Negative amounts stand in parentheses and words begin with a capital. A zero ruble part is
    // dropped when it would be in words, so 0.05 gives only "05 коп.". With nrNone for rubles the
    // whole amount is counted in kopecks, 12.5 becoming 1250; with nrNone for kopecks it is
    // rounded to whole rubles, ties to even, so 2.5 gives two and 3.5 gives four. With both
    // absent, plain digits with two decimals remain.
    const std::vector<Case> cases = {
        {1234.56, nrFull, nrNumShort, u"Одна тысяча двести тридцать четыре рубля 56 коп."_qs},
        {0.05, nrFull, nrNumShort, u"05 коп."_qs},
        {21.01, nrNumFull, nrNumFull, u"21 рубль 01 копейка"_qs},
        {11.02, nrNumFull, nrNumFull, u"11 рублей 02 копейки"_qs},
        {-3.5, nrFull, nrFull, u"(Три рубля пятьдесят копеек)"_qs},
        {5.0, nrShort, nrShort, u"Пять руб. ноль коп."_qs},
        {2000.1, nrShort | nrShTriad, nrNumShort, u"Две тыс. руб. 10 коп."_qs},
        {101.0, nrNumShort, nrNumShort, u"101 руб. 00 коп."_qs},
        {1.9999, nrFull, nrNumShort, u"Два рубля 00 коп."_qs}, // not "один рубль 100 коп."
        {0.125, nrFull, nrNumShort, u"12 коп."_qs},              // ties to even
        {0.135, nrFull, nrNumShort, u"14 коп."_qs},
        {0.4, nrFull, nrNone, u""_qs},
        {2.5, nrFull, nrNone, u"Два рубля"_qs},
        {3.5, nrFull, nrNone, u"Четыре рубля"_qs},
        {-7.0, nrNumShort, nrNone, u"(7 руб.)"_qs},
        {21.0, nrNumFull, nrNone, u"21 рубль"_qs},
        {12.5, nrNone, nrFull, u"Одна тысяча двести пятьдесят копеек"_qs},
        {12.5, nrNone, nrShort | nrShTriad, u"Одна тыс. двести пятьдесят коп."_qs},
        {0.07, nrNone, nrNumShort, u"7 коп."_qs},
        {-0.21, nrNone, nrNumFull, u"(21 копейка)"_qs},
        {1234.565, nrNone, nrNone, u"1234.57"_qs},
        {-0.5, nrNone, nrNone, u"(0.50)"_qs},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Q_NumToRub(rub(c.amount), c.rubFormat, c.copFormat), c.text) << c.amount;

    EXPECT_EQ(Q_NumToRub(rub(1234.56)), u"Одна тысяча двести тридцать четыре рубля 56 коп."_qs) << "defaults";
    const int64_t minCurrency = std::numeric_limits<int64_t>::min();
    // The raw minimum stands for -922337203685477.5808, so the kopecks round from 58.08 to 58.
    EXPECT_EQ(Q_NumToRub(minCurrency, nrNumShort, nrNumShort), u"(922337203685477 руб. 58 коп.)"_qs);
}

TEST(DatesInWords, GenitiveDayAndNominativeMonth)
{
    EXPECT_EQ(Q_GetDateStr(QDate(2000, 2, 9)), u"9 февраля 2000 г."_qs);
    // A month on its own takes the nominative and a capital, unlike the lower-case genitive after
    // a day number.
    EXPECT_EQ(Q_GetMonthStr(QDate(2000, 2, 9)), u"Февраль 2000 г."_qs);
    EXPECT_EQ(Q_GetDateStr(QDate(2024, 12, 31)), u"31 декабря 2024 г."_qs);
    EXPECT_EQ(Q_GetMonthStr(QDate(2024, 5, 1)), u"Май 2024 г."_qs);
    // The year is padded to four digits.
    EXPECT_EQ(Q_GetDateStr(QDate(999, 1, 1)), u"1 января 0999 г."_qs);
    // An invalid date yields an empty string instead of an error.
    EXPECT_EQ(Q_GetDateStr(QDate()), u""_qs);
}

TEST(TextRoutines, ReplaceFirstAndDeleteWithoutRegardToCase)
{
    QString s = u"Счёт по счёту"_qs;
    // The result is a 1-based position, with 0 for no match. The comparison respects case here, so
    // the capitalised word at position 1 is passed over and the one at 9 is replaced.
    EXPECT_EQ(Q_ReplaceFirstStr(s, u"счёт"_qs, u"акт"_qs), 9);
    EXPECT_EQ(s, u"Счёт по акту"_qs);
    EXPECT_EQ(Q_ReplaceFirstStr(s, u"нет"_qs, u"x"_qs), 0);
    EXPECT_EQ(s, u"Счёт по акту"_qs);
    // An empty pattern counts as not found; otherwise it would match at the very start.
    EXPECT_EQ(Q_ReplaceFirstStr(s, u""_qs, u"x"_qs), 0);

    QString t = u"Счёт по СЧЁТУ"_qs;
    // The last argument is the 1-based start of the search. Starting at 2 skips the match at
    // position 1, and the ending "У" outside the match keeps its case.
    EXPECT_EQ(Q_ReplaceFirstText(t, u"счёт"_qs, u"акт"_qs, 2), 9);
    EXPECT_EQ(t, u"Счёт по актУ"_qs);
    EXPECT_EQ(Q_ReplaceFirstText(t, u"СЧЁТ"_qs, u"Акт"_qs), 1);
    EXPECT_EQ(t, u"Акт по актУ"_qs);
    // A start beyond the end of the text is simply no match.
    EXPECT_EQ(Q_ReplaceFirstText(t, u"акт"_qs, u"x"_qs, 100), 0);

    QByteArray a = ToAnsi(u"ЁЛКА ёлка Ёлкаёлка ель"_qs);
    // Case is folded in the single-byte code page, including "Ё". The four matches include two
    // that touch each other, and the three spaces between the words remain.
    EXPECT_EQ(DeleteSubTextA(a, ToAnsi(u"ёлка"_qs)), 4);
    EXPECT_EQ(FromAnsi(a), u"   ель"_qs);
    EXPECT_EQ(DeleteSubTextA(a, QByteArray()), 0);
    QByteArray nested("aabb");
    EXPECT_EQ(DeleteSubTextA(nested, "AB"), 1) << "the search resumes at the deletion point, not before";
    // Removing the middle pair joins the outer letters into a new "ab", which stays.
    EXPECT_EQ(nested, QByteArray("ab"));
}

TEST(TextRoutines, CharacterCountsSetsAndFixedDigits)
{
    QString s = u"a-b--c"_qs;
    EXPECT_EQ(ReplaceAllChar(s, u'-', u'+'), 3);
    EXPECT_EQ(s, u"a+b++c"_qs);
    EXPECT_EQ(CountChar(u"ёжё"_qs, u'ё'), 2);
    EXPECT_EQ(CountCharA("a,b,,", ','), 3);

    TCharSet blanks;
    // Code 160 is the no-break space.
    blanks.set(' ').set('\t').set(160);
    QString runs = u"a \t b\u00A0\u00A0c  \u2003d"_qs;
    // A run may mix different members of the set and still yields one replacement: space, tab,
    // space become a single underscore.
    ReplaceCharRuns(runs, blanks, u'_');
    EXPECT_EQ(runs, u"a_b_c_\u2003d"_qs) << "a character above 255 is never in the set";

    TCharSet digits;
    for (char c = '0'; c <= '9'; ++c)
        digits.set(static_cast<unsigned char>(c));
    QString phone = u"+7 (912) ٣45"_qs;
    // The Arabic-Indic three is a digit in Unicode but lies above 255, so it is dropped with the
    // punctuation.
    LeaveOnlyChars(phone, digits);
    EXPECT_EQ(phone, u"791245"_qs);

    // CopyTail takes a 1-based start, so 3 begins at "c". A start of 0 gives the whole text and
    // one past the end gives nothing.
    EXPECT_EQ(CopyTail("abcdef", 3), QByteArray("cdef"));
    EXPECT_EQ(CopyTail("abc", 0), QByteArray("abc"));
    EXPECT_EQ(CopyTail("abc", 9), QByteArray());
    EXPECT_EQ(CopyHead("abcdef", 2), QByteArray("ab"));
    // CopyHead takes a length, and a negative one yields an empty result.
    EXPECT_EQ(CopyHead("abc", -1), QByteArray());

    EXPECT_EQ(IntToStrFixed(7, 2), QByteArray("07"));
    // The width is exact: short numbers get leading zeros, and long ones lose their high digits,
    // so 123 in two places is 23.
    EXPECT_EQ(IntToStrFixed(123, 2), QByteArray("23"));
    EXPECT_EQ(IntToStrFixed(4294967295u, 12), QByteArray("004294967295"));
    EXPECT_EQ(IntToStrFixed(5, 0), QByteArray());

    int n = 1234;
    // The remainder is returned and the quotient is left in the argument, so repeated calls peel
    // digits off from the right.
    EXPECT_EQ(DivMod10(n), 4);
    EXPECT_EQ(n, 123);
    int negative = -17;
    // Division truncates toward zero, so -17 splits into -1 and -7, and both parts keep the sign.
    EXPECT_EQ(DivMod10(negative), -7);
    EXPECT_EQ(negative, -1);
}

namespace {

const TCurrencyWords &rublesWords()
{
    // The three forms follow the order zero, one, two of TNumDeclination, so "рублей" comes first.
    // The object is static because callers keep only a pointer or reference to it.
    static const TCurrencyWords w{{nsMale, {u"рублей"_qs, u"рубль"_qs, u"рубля"_qs}, u"руб."_qs},
                                  {nsFemale, {u"копеек"_qs, u"копейка"_qs, u"копейки"_qs}, u"коп."_qs}};
    return w;
}
// A neuter major unit and a masculine minor one.
const TCurrencyWords &neuterWords()
{
    // With the genders changed against the ruble table, a gender fixed in the formatter would show
    // up as a wrong "один" or "одна".
    static const TCurrencyWords w{{nsMiddle, {u"солнц"_qs, u"солнце"_qs, u"солнца"_qs}, u"сл."_qs},
                                  {nsMale, {u"лучей"_qs, u"луч"_qs, u"луча"_qs}, u"л."_qs}};
    return w;
}

Currency cur(double amount)
{
    return Currency::FromRaw(rub(amount));
}

} // namespace

TEST(NumDeclination, CountsAndTheirNounForms)
{
    struct Case { int64_t n; TNumDeclination form; };
    // The last digit decides, except that 11 to 14 take the zero form in every hundred tried here.
    // Negative counts take the zero form too: -1 does not behave like 1.
    for (const Case &c : std::vector<Case>{{0, ndZero}, {1, ndOne}, {2, ndTwo}, {4, ndTwo}, {5, ndZero}, {11, ndZero},
                                          {12, ndZero}, {14, ndZero}, {20, ndZero}, {21, ndOne}, {22, ndTwo},
                                          {25, ndZero}, {34, ndTwo}, {101, ndOne}, {111, ndZero}, {114, ndZero},
                                          {1002, ndTwo}, {-1, ndZero}, {-2, ndZero}})
        EXPECT_EQ(GetNumDeclination(c.n), c.form) << c.n;

    EXPECT_EQ(FormatPlural(u"%d %s"_qs, 3, u"слонов"_qs, u"слон"_qs, u"слона"_qs), u"3 слона"_qs);
    EXPECT_EQ(FormatPlural(u"%d %s"_qs, 111, {u"слонов"_qs, u"слон"_qs, u"слона"_qs}), u"111 слонов"_qs);
    // The forms may be mere endings, joined to a stem in the format: "запис" and "ь" for 21.
    EXPECT_EQ(FormatPlural(u"( %d запис%s )"_qs, 21, u"ей"_qs, u"ь"_qs, u"и"_qs), u"( 21 запись )"_qs);
    const auto count = [](int64_t n) {
        // Exactly 0 and exactly 1 have texts of their own; 21 declines like 1 but still goes
        // through the numbered format.
        return FormatCountText(n, u"нет файлов"_qs, u"один файл"_qs, u"%d %s"_qs, u"файлов"_qs, u"файл"_qs, u"файла"_qs);
    };
    EXPECT_EQ(count(0), u"нет файлов"_qs);
    EXPECT_EQ(count(1), u"один файл"_qs);
    EXPECT_EQ(count(21), u"21 файл"_qs);
    EXPECT_EQ(count(5), u"5 файлов"_qs);
}

TEST(FormatMoney, AmountsInWordsAndDigits)
{
    struct Case { Currency amount; const TCurrencyWords *words; int maj; int min; QString text; };
    const TCurrencyWords *r = &rublesWords(), *n = &neuterWords();
    // Unlike Q_NumToRub, halves go away from zero, words start in lower case and a minus replaces
    // the parentheses. Rounding comes before the split, so 1.999 is 200 kopecks and prints as two
    // rubles 00. It also comes before the sign, so -0.001 prints without one. The minus is a word
    // before words and a character before digits: -0.06 is "минус шесть копеек" or "-06 копеек". A
    // null words pointer gives plain decimal digits whatever the formats say.
    const std::vector<Case> cases = {
        {cur(1234.56), r, nrFull, nrNumShort, u"одна тысяча двести тридцать четыре рубля 56 коп."_qs},
        {cur(1.01), r, nrFull, nrFull, u"один рубль одна копейка"_qs},
        {cur(2.02), r, nrFull, nrFull, u"два рубля две копейки"_qs},
        {cur(1.01), n, nrFull, nrFull, u"одно солнце один луч"_qs},
        {cur(2.02), n, nrFull, nrFull, u"два солнца два луча"_qs},
        {cur(21.11), r, nrNumFull, nrNumFull, u"21 рубль 11 копеек"_qs},
        {cur(5.0), r, nrShort, nrShort, u"пять руб. ноль коп."_qs},
        {cur(0.5), r, nrFull, nrNumShort, u"50 коп."_qs}, // no major part
        {cur(0), r, nrFull, nrNumShort, u"00 коп."_qs},
        {cur(1.999), r, nrFull, nrNumShort, u"два рубля 00 коп."_qs},
        {cur(0.125), r, nrFull, nrNumShort, u"13 коп."_qs}, // halves away from zero
        {cur(0.135), r, nrFull, nrNumShort, u"14 коп."_qs},
        {cur(2.5), r, nrFull, nrNone, u"три рубля"_qs},
        {cur(3.5), r, nrFull, nrNone, u"четыре рубля"_qs},
        {cur(12.5), r, nrNone, nrFull, u"одна тысяча двести пятьдесят копеек"_qs},
        {cur(0.05), r, nrNone, nrNumShort, u"05 коп."_qs},
        {cur(2000000.10), r, nrShort | nrShTriad, nrNumShort, u"два млн. руб. 10 коп."_qs},
        {cur(1000000000.0), r, nrFull, nrNone, u"один миллиард рублей"_qs},
        {Currency::FromRaw(std::numeric_limits<int64_t>::max()), r, nrNumShort, nrNumShort,
         u"922337203685477 руб. 58 коп."_qs},
        // One minus sign, before the first number.
        {cur(-1234.56), r, nrFull, nrNumShort, u"минус одна тысяча двести тридцать четыре рубля 56 коп."_qs},
        {cur(-3.5), r, nrNumShort, nrNumShort, u"-3 руб. 50 коп."_qs},
        {cur(-0.06), r, nrFull, nrFull, u"минус шесть копеек"_qs},
        {cur(-0.06), r, nrFull, nrNumFull, u"-06 копеек"_qs},
        {cur(-0.001), r, nrFull, nrNumShort, u"00 коп."_qs}, // rounds to zero: no sign
        {cur(-12.5), nullptr, nrFull, nrFull, u"-12.50"_qs},
        {cur(12.5), nullptr, nrFull, nrFull, u"12.50"_qs}, // unknown currency
        {cur(12.505), r, nrNone, nrNone, u"12.51"_qs},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatMoney(c.amount, c.words, c.maj, c.min), c.text) << c.amount.Value;
}

TEST(FormatMoney, FloatingValuesRoundOnTheirDecimalForm)
{
    const TCurrencyWords *r = &rublesWords();
    // 1.005 and 0.285 are a little below their decimal form as doubles: times 100 they round down.
    EXPECT_EQ(FormatMoney(1.005, r, nrNumShort, nrNumShort), u"1 руб. 01 коп."_qs);
    EXPECT_EQ(FormatMoney(0.285, r, nrNumShort, nrNumShort), u"29 коп."_qs);
    // The value must be rounded once. Passing through ten-thousandths would turn 49.5 into 50
    // units and then into one kopeck, while 0.495 of a kopeck is zero.
    EXPECT_EQ(FormatMoney(0.00495, r, nrNumShort, nrNumShort), u"00 коп."_qs);
    EXPECT_EQ(FormatMoney(-2.675, r, nrNumShort, nrNumShort), u"-2 руб. 68 коп."_qs);
    // This value is far beyond a 64-bit count of ten-thousandths, so only the presence of some
    // text is required.
    EXPECT_EQ(FormatMoney(1e30, nullptr, nrNone, nrNone).isEmpty(), false);
}

TEST(FormatMoneyEx, PatternLetters)
{
    int lookups = 0;
    // The currency is supplied through a callback, and the counter shows how often the formatter
    // asks for it.
    const auto rubles = [&]() -> const TCurrencyWords * {
        ++lookups;
        return &rublesWords();
    };
    const auto none = []() -> const TCurrencyWords * { return nullptr; };
    const Currency v = cur(1234.06);
    EXPECT_EQ(FormatMoneyEx(v, u"RUB"_qs, rubles), u"1234 (одна тысяча двести тридцать четыре) рубля 06 коп.."_qs); // the short name and the pattern's stop
    EXPECT_EQ(lookups, 1) << "the currency is looked up once per call";
    EXPECT_EQ(FormatMoneyEx(v, u"RUB"_qs, rubles, u"YY"_qs), u"123406"_qs);
    // Doubled letters treat the whole amount as minor units, so 1234.06 is read as 123406 kopecks.
    EXPECT_EQ(FormatMoneyEx(v, u"RUB"_qs, rubles, u"BB K"_qs), u"сто двадцать три тысячи четыреста шесть копеек"_qs);
    // Lower-case letters choose the short variants: a shortened "тыс.", short unit names, and
    // minor digits without the leading zero.
    EXPECT_EQ(FormatMoneyEx(v, u"RUB"_qs, rubles, u"a j, b k; y"_qs), u"одна тыс. двести тридцать четыре руб., шесть коп.; 6"_qs);
    EXPECT_EQ(FormatMoneyEx(cur(2000.0), u"RUB"_qs, rubles, u"bb|BB"_qs), u"двести тыс.|двести тысяч"_qs);
    EXPECT_EQ(FormatMoneyEx(cur(21.0), u"RUB"_qs, rubles, u"X J Y K"_qs), u"21 рубль 00 копеек"_qs);
    // A zero major part is spelled out when the pattern asks for it, whereas FormatMoney leaves it
    // out.
    EXPECT_EQ(FormatMoneyEx(cur(0.0), u"RUB"_qs, rubles, u"A J"_qs), u"ноль рублей"_qs);
    // Signs: the major and whole amounts carry it, the minor part only without a major one.
    EXPECT_EQ(FormatMoneyEx(cur(-1234.06), u"RUB"_qs, rubles), u"-1234 (минус одна тысяча двести тридцать четыре) рубля 06 коп.."_qs); // the short name and the pattern's stop
    EXPECT_EQ(FormatMoneyEx(cur(-0.06), u"RUB"_qs, rubles, u"X J Y K, YY"_qs), u"0 рублей -06 копеек, -6"_qs);
    // Digits need no currency; names of an unknown one raise.
    EXPECT_EQ(FormatMoneyEx(v, u"XXX"_qs, none, u"X.Y"_qs), u"1234.06"_qs);
    try {
        // J needs the unit name, so the null returned by the callback becomes an exception that
        // carries the currency code.
        FormatMoneyEx(v, u"XXX"_qs, none, u"X J"_qs);
        ADD_FAILURE() << "no error for an unknown currency";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), u"Указанная валюта 'XXX' не найдена"_qs);
    }
}
