/*
 * Checks a formatter with percent specifiers and typed arguments, and the conversions between
 * Unicode text and two 8-bit Russian code pages. A large table fixes the exact text of each
 * specifier. A second one lists formats and values that must raise EConvertError, since the
 * formatter takes no value of a wrong type and never reads past the list. The remaining tests
 * cover very long results and bytes that must survive a round trip.
 */
#include <gtest/gtest.h>

#include "qt_printers.h"

#include "base/wide_format.h"
#include "ground/codepage.h"
#include "ground/exceptions.h"

#include <cmath>
#include <limits>
#include <vector>

TEST(FormatWide, SpecifiersProduceTheClassicTexts)
{
    struct Case { QString format; TFormatArgs args; QString expected; };
    // An index moves the position for what follows: after %0:s a plain %s takes value 1, so the
    // result is b-a-b. Width and precision given as stars use up values before the one to print. A
    // 32-bit -1 gives eight hex digits and a 64-bit one sixteen. For %e and %g the precision
    // counts significant digits, 15 by default, so %.3e prints 1.23; for %f it counts decimals, 2
    // by default. %g turns to an exponent below 0.00001 or when the whole part needs more than 15
    // digits.
    const std::vector<Case> cases = {
        {u"no specifiers, 100%%"_qs, {}, u"no specifiers, 100%"_qs},
        {u"%d"_qs, {42}, u"42"_qs},
        {u"%d"_qs, {-42}, u"-42"_qs},
        {u"%5d|%-5d|"_qs, {7, 7}, u"    7|7    |"_qs},
        {u"%.3d"_qs, {-7}, u"-007"_qs},
        {u"%d"_qs, {qint64(-9223372036854775807LL - 1)}, u"-9223372036854775808"_qs},
        {u"%u"_qs, {-1}, u"4294967295"_qs},
        {u"%x"_qs, {255}, u"FF"_qs},
        {u"%.6x"_qs, {0xFF}, u"0000FF"_qs},
        {u"%x"_qs, {-1}, u"FFFFFFFF"_qs},
        {u"%x"_qs, {qint64(-1)}, u"FFFFFFFFFFFFFFFF"_qs},
        {u"%s и %s"_qs, {u"Иван"_qs, QChar(u'Ё')}, u"Иван и Ё"_qs},
        {u"%.2s"_qs, {u"Пётр"_qs}, u"Пё"_qs},
        {u"%6s|%-6s|"_qs, {u"ab"_qs, u"cd"_qs}, u"    ab|cd    |"_qs},
        {u"%s"_qs, {ToAnsi(u"Счёт"_qs)}, u"Счёт"_qs},
        {u"%1:s-%0:s-%s"_qs, {u"a"_qs, u"b"_qs}, u"b-a-b"_qs},
        {u"%*d"_qs, {4, 1}, u"   1"_qs},
        {u"%.*f"_qs, {1, 2.25}, u"2.3"_qs}, // ties away from zero
        {u"%f"_qs, {1.5}, u"1.50"_qs},
        {u"%.0f"_qs, {2.5}, u"3"_qs},
        {u"%.3f"_qs, {-0.5}, u"-0.500"_qs},
        {u"%n"_qs, {1234567.891}, u"1 234 567.89"_qs},
        {u"%.0n"_qs, {-1234.0}, u"-1 234"_qs},
        {u"%n"_qs, {12.0}, u"12.00"_qs},
        {u"%m"_qs, {1234.5}, u"1 234.50 р."_qs},
        {u"%e"_qs, {1234.5}, u"1.23450000000000E+003"_qs},
        {u"%.3e"_qs, {-0.000123}, u"-1.23E-004"_qs},
        {u"%g"_qs, {0.1}, u"0.1"_qs},
        {u"%g"_qs, {100.0}, u"100"_qs},
        {u"%g"_qs, {-2.5}, u"-2.5"_qs},
        {u"%g"_qs, {0.00001}, u"0.00001"_qs},
        {u"%g"_qs, {0.000001}, u"1E-006"_qs},
        {u"%g"_qs, {1e20}, u"1E020"_qs},
        {u"%g"_qs, {123456789012345.0}, u"123456789012345"_qs},
        {u"%g"_qs, {1234567890123456.0}, u"1.23456789012346E015"_qs},
        {u"%.3g"_qs, {3.14159}, u"3.14"_qs},
        {u"%g"_qs, {0.0}, u"0"_qs},
        {u"%g"_qs, {std::numeric_limits<double>::quiet_NaN()}, u"NAN"_qs},
        {u"%f"_qs, {-std::numeric_limits<double>::infinity()}, u"-INF"_qs},
        {u"%D %S"_qs, {1, u"x"_qs}, u"1 x"_qs},
    };
    for (const Case &c : cases) {
        // An exception would end the whole test; caught here, it fails one row under its format
        // and the rest still run.
        try {
            EXPECT_EQ(FormatWide(c.format, c.args), c.expected) << c.format.toStdString();
        } catch (const Exception &e) {
            ADD_FAILURE() << c.format.toStdString() << ": " << e.what();
        }
    }
}

TEST(FormatWide, BadFormatsAndMissingOrWrongValuesRaiseInsteadOfReadingOn)
{
    struct Case { const char *what; QString format; TFormatArgs args; };
    // Values are not converted: even an integer for %f raises. The index 4294967296 is 2 to the
    // power 32 and would wrap to 0 in 32 bits, silently picking "a". A star index takes its number
    // from the values, so -1 must be caught when it is used, not when the format is read.
    const std::vector<Case> cases = {
        {"missing value", u"%d %d"_qs, {1}},
        {"no values at all", u"%s"_qs, {}},
        {"index beyond the values", u"%3:s"_qs, {u"a"_qs}},
        {"index too long for an integer", u"%4294967296:s"_qs, {u"a"_qs}},
        {"star index beyond the values", u"%*:s"_qs, {-1, u"a"_qs}},
        {"text for an integer", u"%d"_qs, {u"1"_qs}},
        {"integer for a text", u"%s"_qs, {1}},
        {"integer for a float", u"%f"_qs, {1}},
        {"float for an integer", u"%x"_qs, {1.0}},
        {"boolean", u"%d"_qs, {true}},
        {"null value", u"%s"_qs, {QVariant()}},
        {"unknown type", u"%k"_qs, {1}},
        {"lone percent at the end", u"100%"_qs, {}},
        {"unfinished specifier", u"%-10"_qs, {1}},
        {"star width without an integer", u"%*d"_qs, {u"x"_qs, 1}},
        {"absurd width", u"%999999999d"_qs, {1}},
    };
    for (const Case &c : cases)
        EXPECT_THROW(FormatWide(c.format, c.args), EConvertError) << c.what;

    try {
        FormatWide(u"Клиент %d"_qs, {});
    } catch (const EConvertError &e) {
        // The message quotes the whole format, not just the specifier that found no value.
        EXPECT_EQ(e.Message(), u"No argument for format 'Клиент %d'"_qs);
    }
}

TEST(FormatWide, LongResultsComeBackWhole)
{
    // Far longer than any usual fixed buffer; the two brackets make it 100,002 characters. The
    // second half of the test does the same with a long literal part in the format itself.
    const QString big(100000, u'ж');
    const QString result = FormatWide(u"[%s]"_qs, {big});
    ASSERT_EQ(result.size(), 100002);
    EXPECT_EQ(result.mid(1, 100000), big);

    const QString longFormat = QString(60000, u'-') + u"%d"_qs;
    EXPECT_EQ(FormatWide(longFormat, {5}), QString(60000, u'-') + u"5"_qs);
}

TEST(CodePage, Cp1251AndCp866RoundTrip)
{
    const QString text = u"Абв ЁёЯя №1"_qs;
    const QByteArray ansi = ToAnsi(text);
    // One byte per character, the № included, so byte indexes match character indexes in the
    // checks below.
    EXPECT_EQ(ansi.size(), text.size());
    EXPECT_EQ(static_cast<unsigned char>(ansi.at(0)), 0xC0); // А in CP1251
    EXPECT_EQ(static_cast<unsigned char>(ansi.at(4)), 0xA8); // Ё
    EXPECT_EQ(FromAnsi(ansi), text);

    const QByteArray oem = ToOem(text);
    EXPECT_EQ(static_cast<unsigned char>(oem.at(0)), 0x80); // А in CP866
    EXPECT_EQ(FromOem(oem), text);

    // Each character that the code page lacks becomes one question mark.
    EXPECT_EQ(ToAnsi(u"日本"_qs), QByteArray("??"));
    EXPECT_EQ(ToAnsi(u"a\U0001F600b"_qs), QByteArray("a?b")) << "one character outside the basic plane, one ?";

    QByteArray all(256, Qt::Uninitialized);
    // Covers each byte value, zero included, so the conversion must go by length and not stop at a
    // terminator.
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    EXPECT_EQ(ToAnsi(FromAnsi(all)), all) << "every byte survives, undefined ones too";
    EXPECT_EQ(ToOem(FromOem(all)), all);
}
