#include <gtest/gtest.h>

#include "base/bracket_formatter.h"
#include "base/string_hash.h"
#include "qt_printers.h"

#include <ostream>

TEST(StringHash, CaseRulesOfTheThreeHashes)
{
    EXPECT_EQ(HashStrA("Ab"), 65u * 31u + 98u);
    EXPECT_EQ(HashTextA("Ab"), 65u * 31u + 66u);
    EXPECT_NE(HashStrA("Ab"), HashTextA("Ab"));
    EXPECT_EQ(HashTextA("Ab"), HashTextA("aB"));
    EXPECT_EQ(HashTextW(u"Ab"), HashTextW(u"aB"));
    EXPECT_EQ(HashTextW(u"Ab"), HashTextA("AB"));
    EXPECT_EQ(HashTextW(u""), 0u);
    EXPECT_EQ(HashStrA(static_cast<const char *>(nullptr)), 0u);
    EXPECT_EQ(HashStrA(QByteArray()), 0u);
    // Only the low byte of a code unit counts: Cyrillic 'А' (U+0410) hashes as byte 0x10.
    EXPECT_EQ(HashTextW(u"\u0410"), 0x10u);
    // Bytes from 128 up are not folded.
    EXPECT_EQ(HashTextA("\xE0"), 0xE0u);
    EXPECT_EQ(HashStrA("\xE0"), 0xE0u);
}

TEST(StringHash, StopsAtTheFirstZero)
{
    EXPECT_EQ(HashStrA(QByteArray("ab\0cd", 5)), HashStrA("ab"));
    EXPECT_EQ(HashTextW(QString::fromUtf16(u"ab\0cd", 5)), HashTextW(u"ab"));
}

TEST(StringHash, WrapsAtThirtyTwoBits)
{
    const QByteArray longKey(64, 'z');
    quint64 h = 0;
    for (char c : longKey)
        h = (h * 31 + static_cast<unsigned char>(c)) & 0xFFFFFFFFu;
    EXPECT_EQ(HashStrA(longKey), static_cast<quint32>(h));
}

TEST(StringHash, UpperTableFoldsAsciiLettersOnly)
{
    for (int i = 0; i < 256; ++i) {
        const int expected = (i >= 'a' && i <= 'z') ? i - 32 : i;
        EXPECT_EQ(UpperTable[i], expected) << i;
    }
}

TEST(StringHash, FirstChar)
{
    EXPECT_EQ(StrFirstChar(QString()), QChar(0));
    EXPECT_EQ(StrFirstChar(QStringLiteral("Омск")), QChar(u'О'));
}

namespace {

QString Expand(const QString &format, const QString &city, const QString &street)
{
    TBracketFormatter f;
    f.Init(QStringLiteral("CS"), format, u'\\');
    f.Params().Values()[f.Params().IndexOf(u'C')] = city;
    f.Params().Values()[f.Params().IndexOf(u'S')] = street;
    return f.Execute();
}

} // namespace

TEST(BracketFormatter, Expansion)
{
    const QString omsk = QStringLiteral("Omsk"), lenina = QStringLiteral("Lenina");
    struct Case
    {
        const char16_t *format;
        QString city, street;
        const char16_t *expected;
    } cases[] = {
        {u"{C}{, S}", omsk, lenina, u"Omsk, Lenina"},
        {u"{C}{, S}", omsk, {}, u"Omsk"},
        {u"{C}{, S}", {}, lenina, u", Lenina"},
        {u"{C, S}", omsk, {}, u""},           // one empty code drops its group
        {u"{C, S}", omsk, lenina, u"Omsk, Lenina"},
        {u"C", {}, {}, u""},                  // an empty code outside groups empties all
        {u"x{C}", {}, {}, u"x"},
        {u"x C", {}, lenina, u""},
        {u"{abc}", omsk, lenina, u""},        // a group of literals only vanishes
        {u"abc", omsk, lenina, u"abc"},
        {u"{abc", omsk, lenina, u"abc"},      // an unclosed group stays
        {u"\\{C\\}", omsk, {}, u"{Omsk}"},
        {u"\\\\C", omsk, {}, u"\\Omsk"},
        {u"a}b", omsk, {}, u""},              // a stray brace ends the expansion
        {u"C}S", omsk, lenina, u"Omsk"},
        {u"{C{ (S)}}", omsk, {}, u"Omsk"},    // the empty inner group goes, the outer stays
        {u"{C{ (S)}} [x]", {}, lenina, u" [x]"},
        {u"{S{C}x}y", lenina, {}, u"y"},      // S empty: the inner group is skipped whole
        {u"{S{\\}C}x}y", {}, {}, u"y"},       // an escaped brace does not close while skipping
        {u"{{C}", omsk, {}, u"Omsk"},
        {u"{S", {}, {}, u""},                  // skipping runs into the end of the template
        {u"C\\", omsk, {}, u"Omsk"},          // a trailing escape yields nothing
        {u"", omsk, lenina, u""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Expand(QString::fromUtf16(c.format), c.city, c.street), QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.format).toStdString();
}

TEST(BracketFormatter, DeepNestingIsHandled)
{
    const QString format = QString(100000, u'{') + QStringLiteral("C") + QString(100000, u'}');
    EXPECT_EQ(Expand(format, QStringLiteral("Omsk"), {}), QStringLiteral("Omsk"));
    EXPECT_EQ(Expand(QString(200000, u'{'), {}, {}), QString());
}

TEST(BracketFormatter, IsUses)
{
    TBracketFormatter f;
    f.Init(QStringLiteral("CS"), QStringLiteral("\\C"), u'\\');
    EXPECT_FALSE(f.IsUses(u'C'));
    f.SetFormat(QStringLiteral("\\CC"), u'\\');
    EXPECT_TRUE(f.IsUses(u'C'));
    f.SetFormat(QStringLiteral("C"), u'\\');
    EXPECT_TRUE(f.IsUses(u'C'));
    EXPECT_FALSE(f.IsUses(u'S'));
    // An escaped escape character does not hide the code after it.
    f.SetFormat(QStringLiteral("\\\\C"), u'\\');
    EXPECT_TRUE(f.IsUses(u'C'));
}

TEST(BracketFormatter, ParamsAndExecuteLeaveTheFormatterUnchanged)
{
    TCodeValueParams p;
    p.Init(QStringLiteral("CSC"));
    EXPECT_EQ(p.IndexOf(u'C'), 0);
    EXPECT_EQ(p.IndexOf(u'S'), 1);
    EXPECT_EQ(p.IndexOf(u'H'), -1);
    EXPECT_FALSE(p.Exists(u'H'));
    EXPECT_EQ(p.Values().size(), 3);

    TBracketFormatter f;
    f.Init(QStringLiteral("C"), QStringLiteral("{C}!"), u'\\');
    f.Params().Values()[0] = QStringLiteral("A");
    EXPECT_EQ(f.Execute(), QStringLiteral("A!"));
    EXPECT_EQ(f.Execute(), QStringLiteral("A!"));
    f.InitParams(QStringLiteral("C"));
    EXPECT_EQ(f.Execute(), QStringLiteral("!"));
}
