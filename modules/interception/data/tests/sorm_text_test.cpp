// The text rules of the export files: the bytes of a row (cleaning, quoting, code page, line
// end), the file-name prefix and the safe name parts, dates by pattern, and the splitting of
// names, IP addresses and ranges.
#include "interception/data/sorm_text.h"

#include <gtest/gtest.h>

namespace {

QByteArray RowBytes(const QStringList &Values, const QString &Divider, TQuotationsMode Mode)
{
    return ExportLine(ExportRow(Values, Divider, Mode));
}

} // namespace

TEST(SormText, RowsAreCleanedQuotedAndEndedByCrLf)
{
    struct Case
    {
        QStringList Values;
        QString Divider;
        TQuotationsMode Mode;
        QByteArray Bytes;
    };
    const Case cases[] = {
        {{QStringLiteral(" a\r\nb "), QStringLiteral("x\"y"), QString()}, QStringLiteral(";"), qmAlways,
         "\"a b\";\"x'y\";\"\"\r\n"},
        {{QString(), QStringLiteral("a,b")}, QStringLiteral(","), qmIfDivider, ",\"a,b\"\r\n"},
        // Tabs, bells and runs of blanks never split a line or a value.
        {{QStringLiteral("a\t\x07  b"), QStringLiteral("\x07x\x07")}, QStringLiteral(","), qmAlways,
         "\"a b\",\"x\"\r\n"},
        // An empty divider joins the values directly; no value list gives an empty line.
        {{QStringLiteral("1"), QStringLiteral("2")}, QString(), qmAlways, "\"1\"\"2\"\r\n"},
        {{}, QStringLiteral(","), qmAlways, "\r\n"},
        // The ANSI code page, no byte-order mark; a character it lacks becomes its default one.
        {{QStringLiteral("Ёж"), QStringLiteral("日")}, QStringLiteral(","), qmAlways,
         QByteArray("\"\xA8\xE6\",\"?\"\r\n")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RowBytes(c.Values, c.Divider, c.Mode), c.Bytes) << c.Values.join(u'|').toStdString();
}

// The 2.0 writer puts each value's bytes straight into the line: the same bytes as cleaning,
// quoting and converting the line as a whole, whatever the value holds.
TEST(SormText, AValuesBytesAreThoseOfItsLine)
{
    const QString values[] = {
        QString(), QStringLiteral("   "), QStringLiteral("plain"), QStringLiteral(" a\r\nb "), QStringLiteral("x\"y\""),
        QStringLiteral("\t\x07 Иванов \x7F Пётр\x01"), QStringLiteral("Ёж\u00A0и\u00A0ёж"), QStringLiteral("日本 a 語"),
        QStringLiteral("№ 5 — «кавычки» €"),
        // A pair of surrogates is one unknown character; a lone one is one too.
        QStringLiteral("a") + QChar(0xD83D) + QChar(0xDE00) + QStringLiteral("b"),
        QStringLiteral("a") + QChar(0xD83D) + QStringLiteral(" b") + QChar(0xDE00),
        QString(QChar(0xD83D)), QStringLiteral("\"") + QChar(0xD83D),
        // The whole Cyrillic block and its edges, some letters outside CP1251, next to a pair.
        [] {
            QString s;
            for (char16_t c = 0x3FF; c <= 0x460; ++c)
                s += QChar(c);
            return s + QChar(0xD83D) + QChar(0xDE00) + QStringLiteral("Я");
        }(),
    };
    for (const QString &v : values) {
        QString line;
        AppendQuotedValue(line, v);
        QByteArray bytes("x");
        AppendQuotedExportValue(bytes, v, ';');
        EXPECT_EQ(bytes, "x;" + ExportLine(line).chopped(2)) << v.toStdString();
        bytes.clear();
        AppendQuotedExportValue(bytes, v);
        EXPECT_EQ(bytes, ExportLine(line).chopped(2)) << v.toStdString();
    }
}

TEST(SormText, FileNamePrefixAndSafeParts)
{
    EXPECT_EQ(MakeFileNamePrefix(0, QStringLiteral("ab-12")), QStringLiteral("AB12"));
    EXPECT_EQ(MakeFileNamePrefix(0, QStringLiteral("Иванов")), QStringLiteral("IVAN"));
    EXPECT_EQ(MakeFileNamePrefix(0, QStringLiteral("---")), QStringLiteral("1_"));
    EXPECT_EQ(MakeFileNamePrefix(2, QStringLiteral("x")), QStringLiteral("X2_"));
    EXPECT_EQ(MakeFileNamePrefix(1, QStringLiteral("Съезд")), QStringLiteral("S-EZ1_"));
    // Folders, parent steps and drive letters never reach a name.
    EXPECT_EQ(SafeFileNamePart(QStringLiteral("../../etc/x")), QStringLiteral("etcx"));
    EXPECT_EQ(SafeFileNamePart(QStringLiteral("C:\\tmp\\a_b-1")), QStringLiteral("Ctmpa_b-1"));
    EXPECT_EQ(SafeFileNamePart(QStringLiteral("код")), QString());
}

TEST(SormText, DatesByPattern)
{
    const QDateTime dt(QDate(2024, 3, 5), QTime(7, 8, 9));
    EXPECT_EQ(FormatExportDate(dt), QStringLiteral("2024-03-05 07:08:09"));
    EXPECT_EQ(FormatExportDate(dt, QStringLiteral("yyyymmdd")), QStringLiteral("20240305"));
    EXPECT_EQ(FormatExportDate(dt, QStringLiteral("MMYY")), QStringLiteral("0324"));
    EXPECT_EQ(FormatExportDate(dt, QStringLiteral("YYMMDD")), QStringLiteral("240305"));
    EXPECT_EQ(FormatExportDate(QDate(2015, 3, 2), QStringLiteral("yyyy-mm-dd")), QStringLiteral("2015-03-02"));
    EXPECT_EQ(FormatExportDate(QDate(2015, 3, 2)), QStringLiteral("2015-03-02 00:00:00"));
    EXPECT_EQ(FormatExportDate(QDateTime(), QStringLiteral("MMYY")), QString());
    EXPECT_EQ(FormatExportDate(QDate()), QString());
}

TEST(SormText, NamesAddressesAndRanges)
{
    const TClientName n = SplitClientName(QStringLiteral("  Иванов Сергей  Петрович лишнее"));
    EXPECT_EQ(n.LastName, QStringLiteral("Иванов"));
    EXPECT_EQ(n.FirstName, QStringLiteral("Сергей"));
    EXPECT_EQ(n.Patronomic, QStringLiteral("Петрович"));
    EXPECT_EQ(n.FullName, QStringLiteral("  Иванов Сергей  Петрович лишнее"));
    EXPECT_TRUE(SplitClientName(QString()).FullName.isEmpty());

    const TIPAddress a = SplitIPAddress(QStringLiteral("10.0.0.1"));
    EXPECT_EQ(QStringList({a.IP1, a.IP2, a.IP3, a.IP4}), QStringList({"10", "0", "0", "1"}));
    const TIPAddress b = SplitIPAddress(QStringLiteral("10.0"));
    EXPECT_EQ(QStringList({b.IP1, b.IP2, b.IP3, b.IP4}), QStringList({"10", "0", "", ""}));

    const TDiapason r = SplitDiapason(QStringLiteral("10.0.0.1 - 10.0.0.9"));
    EXPECT_EQ(r.StartValue, QStringLiteral("10.0.0.1"));
    EXPECT_EQ(r.EndValue, QStringLiteral("10.0.0.9"));
    const TDiapason one = SplitDiapason(QStringLiteral("10.0.0.1"));
    EXPECT_EQ(one.StartValue, one.EndValue);
}
