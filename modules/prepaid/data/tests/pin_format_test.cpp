// Card numbers through the display mask, and the generation report as its file is written.
#include "prepaid/data/pin_format.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

TEST(PinFormat, MaskCases)
{
    // The places left for the number are the mask's "#" less the prefix and suffix. "#######" with
    // A and Z leaves five, so 12 becomes 00012 and the result A00012Z. "## ###" with X leaves
    // four: 42 becomes 0042 and the separator falls after the second place, giving "X0 042".
    struct Case
    {
        const char16_t *Number, *Prefix, *Suffix, *Mask;
        bool Ok;
        const char16_t *Res;
    };
    const Case cases[] = {
        {u"123", u"", u"", u"##-##", true, u"01-23"},
        {u"12", u"A", u"Z", u"#######", true, u"A00012Z"},
        {u"123", u"", u"", u"##", false, u""},
        {u"", u"", u"", u"", true, u""},                     // empty mask, empty number
        {u"777", u"", u"", u"", true, u"777"},               // empty mask: as stored
        {u"1", u"", u"", u"CARD", false, u""},               // no placeholder for the number
        {u"", u"", u"", u"CARD", true, u"CARD"},             // nothing to place: the mask itself
        {u"1234", u"", u"", u"##.##", true, u"12.34"},       // exact fit, no zero
        {u"", u"", u"", u"#-##", true, u"0-00"},             // empty number: zeros
        {u"5", u"AB", u"", u"#", false, u""},                // prefix longer than the placeholders
        {u"42", u"X", u"", u"## ###", true, u"X0 042"},      // prefix from the left, number from the right
    };
    for (const Case &c : cases) {
        // Starts with a leftover value, so the cases that fail also prove that the result is
        // cleared and not merely left alone.
        QString res = u"junk"_qs;
        const bool ok = FormatPINCardNumber(QString::fromUtf16(c.Number), QString::fromUtf16(c.Prefix),
                                            QString::fromUtf16(c.Suffix), QString::fromUtf16(c.Mask), res);
        const std::string what = QString::fromUtf16(c.Mask).toStdString() + " / " + QString::fromUtf16(c.Number).toStdString();
        EXPECT_EQ(ok, c.Ok) << what;
        EXPECT_EQ(res, QString::fromUtf16(c.Res)) << what;
    }
    // Three digits do not fit two places; the display falls back to the stored number instead of
    // cutting it.
    EXPECT_EQ(DisplayPINCardNumber(u"123"_qs, u"##"_qs), u"123"_qs) << "a number that does not fit is shown as stored";
}

namespace {

// Only the fields the assertions look at are filled. The rest stay empty and show how the report
// prints a label without a value.
TPinGenRun DemoRun()
{
    TPinGenRun r;
    r.GenDt = u"01.12.2026 10:00:00"_qs;
    r.WireType = u"PIN-карта"_qs;
    r.CardNumberFmt = u"##-####"_qs;
    r.Note = u"Серия"_qs;
    return r;
}

// Skips the two bytes of the byte order mark and joins each pair low byte first: 1F 04 becomes
// U+041F. The quint8 casts keep bytes above 7F from being extended with their sign.
QString ReadUtf16(const QString &APath, QByteArray *ARaw = nullptr)
{
    QFile f(APath);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray b = f.readAll();
    if (ARaw)
        *ARaw = b;
    QString s;
    for (int i = 2; i + 1 < b.size(); i += 2)
        s.append(QChar(char16_t(quint8(b[i]) | (quint8(b[i + 1]) << 8))));
    return s;
}

} // namespace

TEST(PinGenReport, LinesOfARunWithAndWithoutCards)
{
    const QStringList empty = BuildPinGenReport(DemoRun(), {});
    // The size is asserted before any line is indexed. The 22 lines are the fixed part for a run
    // without cards, ending in the two rules at 20 and 21.
    ASSERT_EQ(empty.size(), 22);
    EXPECT_EQ(empty[0], u"ОТЧЕТ ГЕНЕРАЦИИ КАРТ от 01.12.2026 10:00:00"_qs);
    EXPECT_EQ(empty[4], u"Тип ресурса                  :PIN-карта"_qs);
    EXPECT_EQ(empty[8], u"Длина PIN-кода при генерации :"_qs);
    EXPECT_EQ(empty[16], u"Комментарий                  :Серия"_qs);
    EXPECT_EQ(empty[19], u"  # карты                 PIN-код"_qs);
    EXPECT_EQ(empty[20], empty[21]) << "a run without cards has the two rules and nothing between";
    EXPECT_EQ(empty[20], u"  "_qs + QString(20, u'-') + u"    "_qs + QString(20, u'-'));

    const QStringList lines = BuildPinGenReport(
        DemoRun(), {{u"123"_qs, u"0042"_qs}, {u"123456789012345678901"_qs, u"7"_qs}, {u"1234567890"_qs, u"9"_qs}});
    // The mask has six places, so 123 becomes 000123 and then "00-0123". These 7 characters need
    // 13 blanks to fill the column of 20, after the indent of 2.
    EXPECT_EQ(lines[21], QString(2 + 13, u' ') + u"00-0123    0042"_qs) << "formatted, right-aligned in 20";
    EXPECT_EQ(lines[22], u"  123456789012345678901    7"_qs) << "too long for the mask and for the column: as it is";
    // Ten digits exceed the six places, so the number stays unformatted, yet it is still padded by
    // 10 to the width of 20.
    EXPECT_EQ(lines[23], QString(2 + 10, u' ') + u"1234567890    9"_qs);
    EXPECT_EQ(lines[24], lines[20]);
}

TEST(PinGenReport, FileIsUtf16WithCrLfAndNeverOverwritten)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The folder does not exist yet in the fresh temporary directory, so saving has to create it.
    const QString folder = dir.filePath(u"Logs"_qs);
    const QDate day(2026, 12, 27);
    // The same folder and day three times over, so that the second and third names collide with
    // files already there.
    const QString first = SavePinGenReport(folder, day, {u"Первая"_qs, u"строка"_qs});
    const QString second = SavePinGenReport(folder, day, {u"Вторая"_qs});
    const QString third = SavePinGenReport(folder, day, {u"Третья"_qs});
    EXPECT_TRUE(first.endsWith(u"/Logs/gen261227.log"_qs)) << first.toStdString();
    EXPECT_TRUE(second.endsWith(u"/Logs/gen261227_1.log"_qs)) << second.toStdString();
    EXPECT_TRUE(third.endsWith(u"/Logs/gen261227_2.log"_qs)) << third.toStdString();
    QByteArray raw;
    // The last line ends with CR LF too. Reading the first file after the other two were saved
    // shows that its text was left as it was.
    EXPECT_EQ(ReadUtf16(first, &raw), u"Первая\r\nстрока\r\n"_qs);
    // ReadUtf16 skips these two bytes without looking at them, so the little-endian mark is
    // checked on the raw content.
    EXPECT_EQ(raw.left(2), QByteArray("\xFF\xFE", 2));
    EXPECT_EQ(ReadUtf16(second), u"Вторая\r\n"_qs);
    // Masks out the owner's bits and expects nothing to remain for group and others.
    EXPECT_EQ(QFile(first).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions())
        << "the PINs are readable by their owner only";
}
