/*
 * Checks conversion between QString and the 1251 and 866 code pages, first against hand-written
 * bytes and then by sending all 256 byte values to text and back.
 */
#include <gtest/gtest.h>

#include "ground/codepage.h"

namespace {

struct TCase
{
    const char16_t *text;
    TCodePage codePage;
    QByteArray bytes;
};

TEST(CodePage, EncodesWhatItHasAndMarksTheRestWithAQuestionMark)
{
    const TCase cases[] = {
        {u"abc 123", TCodePage::Cp1251, "abc 123"},
        {u"Абв ёЁ", TCodePage::Cp1251, "\xC0\xE1\xE2\x20\xB8\xA8"},
        {u"№ €", TCodePage::Cp1251, "\xB9\x20\x88"},
        {u"Абв", TCodePage::Cp866, "\x80\xA1\xA2"},
        // Letters the code page lacks, one "?" per character, also outside the basic plane.
        {u"a中b", TCodePage::Cp1251, "a?b"},
        {u"x\U0001F600y", TCodePage::Cp1251, "x?y"},
        {u"€", TCodePage::Cp866, "?"},
        // A lone half of a surrogate pair is not a character either.
        {u"a\xD800", TCodePage::Cp1251, "a?"},
    };
    for (const TCase &c : cases) {
        // Without a length fromUtf16 reads up to the terminating zero, so the lone surrogate
        // reaches ToCodePage as an ordinary code unit.
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(ToCodePage(text, c.codePage), c.bytes) << qPrintable(text);
    }
}

TEST(CodePage, EveryByteSurvivesARoundTrip)
{
    for (const TCodePage cp : {TCodePage::Cp1251, TCodePage::Cp866}) {
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        const QString text = FromCodePage(all, cp);
        // One character per byte is asserted first, so a dropped or doubled character is reported
        // here and not as a byte difference.
        ASSERT_EQ(text.size(), 256);
        EXPECT_EQ(ToCodePage(text, cp), all);
    }
    EXPECT_EQ(FromAnsi("\xCF\xF0\xE8\xE2\xE5\xF2"), QStringLiteral("Привет"));
    EXPECT_EQ(FromOem("\x8F\xE0\xA8\xA2\xA5\xE2"), QStringLiteral("Привет"));
}

} // namespace
