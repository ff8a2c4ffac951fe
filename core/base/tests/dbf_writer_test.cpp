#include <gtest/gtest.h>

#include "base/dbf_writer.h"
#include "ground/codepage.h"

#include <QBuffer>
#include <QtEndian>

namespace {

const QDate Today(2024, 3, 5);

struct Sink
{
    QByteArray bytes;
    QBuffer dev{&bytes};
    Sink() { dev.open(QIODevice::ReadWrite); }
};

quint32 U32(const QByteArray &b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }

QByteArray Descriptor(const char *name, char type, int offset, int len, int dec)
{
    QByteArray d(32, '\0');
    memcpy(d.data(), name, strlen(name));
    d[11] = type;
    qToLittleEndian<quint32>(quint32(offset), d.data() + 12);
    d[16] = char(len);
    d[17] = char(dec);
    return d;
}

} // namespace

TEST(DbfWriter, TableWithRecordsMatchesTheFormatByteByByte)
{
    for (bool sequential : {true, false}) {
        SCOPED_TRACE(sequential ? "sequential" : "seek-back");
        Sink s;
        TbuDBFWriter w(&s.dev);
        w.SetToday(Today);
        w.SetOptions(sequential ? doSequential : 0);
        EXPECT_EQ(w.AddFieldDef(QStringLiteral("name"), 'c', 5, 3), 0);
        EXPECT_EQ(w.AddFieldDef(QStringLiteral("amount"), 'N', 8, 2), 1);
        EXPECT_EQ(w.AddFieldDef(QStringLiteral("born"), 'D', 3, 0), 2);
        EXPECT_EQ(w.AddFieldDef(QStringLiteral("a_very_long_name"), 'L', 7, 0), 3);
        if (sequential)
            w.SetRecordCount(2);
        w.Append();
        w.SetAsString(0, "Abcdefgh");
        w.SetAsFloat(1, 1.5);
        w.SetAsDate(2, 2020, 2, 29);
        w.SetAsInteger(3, 7);
        w.Post();
        w.Append();
        w.SetAsString(0, ToAnsi(QStringLiteral("Юг")));
        w.SetAsInteger(1, -12);
        w.SetAsDate(2, TDateTime(0));
        w.SetAsString(3, "F");
        w.Post();
        w.CloseFile();

        QByteArray expected(32, '\0');
        expected[0] = 0x03;
        expected[1] = char(124);
        expected[2] = 3;
        expected[3] = 5;
        qToLittleEndian<quint32>(2, expected.data() + 4);
        qToLittleEndian<quint16>(32 + 4 * 32 + 1, expected.data() + 8);
        qToLittleEndian<quint16>(1 + 5 + 8 + 8 + 1, expected.data() + 10);
        expected += Descriptor("NAME", 'C', 1, 5, 0);
        expected += Descriptor("AMOUNT", 'N', 6, 8, 2);
        expected += Descriptor("BORN", 'D', 14, 8, 0);
        expected += Descriptor("A_VERY_LON", 'L', 22, 1, 0);
        expected += '\x0D';
        expected += " Abcde    1.5020200229T";
        expected += ' ' + ToAnsi(QStringLiteral("Юг")) + "     -12.00        F";
        expected += '\x1A';
        EXPECT_EQ(s.bytes, expected);
    }
}

TEST(DbfWriter, EmptyTableIsHeaderDescriptorsAndMarks)
{
    Sink s;
    TbuDBFWriter w(&s.dev);
    w.SetToday(Today);
    w.SetOptions(doSequential);
    w.AddFieldDef(QStringLiteral("x"), 'C', 3, 0);
    w.SetRecordCount(0);
    w.CloseFile();
    ASSERT_EQ(s.bytes.size(), 32 + 32 + 1 + 1);
    EXPECT_EQ(U32(s.bytes, 4), 0u);
    EXPECT_EQ(s.bytes.at(64), '\x0D');
    EXPECT_EQ(s.bytes.at(65), '\x1A');
}

TEST(DbfWriter, FieldLimitsAndTypeLetters)
{
    Sink s;
    TbuDBFWriter w(&s.dev);
    w.AddFieldDef(QStringLiteral("c"), 'C', 300, 0);
    w.AddFieldDef(QStringLiteral("n1"), 'N', 25, 10);
    w.AddFieldDef(QStringLiteral("n2"), 'N', 10, 9);
    w.AddFieldDef(QStringLiteral("n3"), 'F', 1, 3);
    EXPECT_EQ(w.FieldSize(0), 254);
    EXPECT_EQ(w.FieldSize(1), 20);
    EXPECT_EQ(w.FieldDecimals(1), 10);
    EXPECT_EQ(w.FieldDecimals(2), 8);
    EXPECT_EQ(w.FieldDecimals(3), 0) << "no negative decimal count";
    EXPECT_EQ(w.RecordSize(), 1 + 254 + 20 + 10 + 1);
    EXPECT_EQ(w.HeaderSize(), 33 + 4 * 32);
    try {
        w.AddFieldDef(QStringLiteral("x"), 'M', 10, 0);
        FAIL();
    } catch (const EDBFError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid Field Type (M)"));
    }
}

TEST(DbfWriter, ErrorsCarryTheirMessages)
{
    auto message = [](auto fn) {
        Sink s;
        TbuDBFWriter w(&s.dev);
        try {
            fn(w);
        } catch (const EDBFError &e) {
            return e.Message();
        }
        return QString();
    };
    EXPECT_EQ(message([](TbuDBFWriter &w) { w.Append(); }), QStringLiteral("No any field definition"));
    EXPECT_EQ(message([](TbuDBFWriter &w) {
                  w.AddFieldDef(QStringLiteral("a"), 'C', 1, 0);
                  w.Append();
                  w.AddFieldDef(QStringLiteral("b"), 'C', 1, 0);
              }),
              QStringLiteral("Can't add new field here"));
    EXPECT_EQ(message([](TbuDBFWriter &w) {
                  w.AddFieldDef(QStringLiteral("a"), 'C', 1, 0);
                  w.Append();
                  w.SetRecordCount(4);
              }),
              QStringLiteral("Can't set new record count here"));
    EXPECT_EQ(message([](TbuDBFWriter &w) {
                  for (int i = 0; i < 256; ++i)
                      w.AddFieldDef(QStringLiteral("f%1").arg(i), 'L', 1, 0);
              }),
              QStringLiteral("Too many fields (> 255)"));
    EXPECT_EQ(message([](TbuDBFWriter &w) {
                  w.AddFieldDef(QStringLiteral("d"), 'D', 8, 0);
                  w.Append();
                  w.SetAsString(0, "x");
              }),
              QStringLiteral("Convert error from \"C\" to \"D\")"));
    EXPECT_EQ(message([](TbuDBFWriter &w) {
                  w.AddFieldDef(QStringLiteral("n"), 'N', 5, 0);
                  w.Append();
                  w.SetAsDate(0, 2020, 1, 1);
              }),
              QStringLiteral("Convert error from \"D\" to \"N\")"));
    EXPECT_EQ(message([](TbuDBFWriter &w) {
                  w.SetOptions(doSequential);
                  w.AddFieldDef(QStringLiteral("n"), 'N', 5, 0);
                  w.SetRecordCount(3);
                  for (int i = 0; i < 2; ++i) {
                      w.Append();
                      w.Post();
                  }
                  w.CloseFile();
              }),
              QStringLiteral("Records count don't match"));
}

TEST(DbfWriter, NumbersThatDoNotFitAreRefusedNotCut)
{
    Sink s;
    TbuDBFWriter w(&s.dev);
    w.AddFieldDef(QStringLiteral("i"), 'N', 9, 0);
    w.AddFieldDef(QStringLiteral("m"), 'N', 20, 4);
    w.Append();
    EXPECT_THROW(w.SetAsInteger(0, 1234567890), EDBFError);
    EXPECT_THROW(w.SetAsFloat(0, 1e12), EDBFError);
    w.SetAsInteger(0, -99999999);
    // Amounts are written from their exact value, even where a double would lose digits.
    w.SetAsCurrency(1, Currency::FromRaw(12345678901234567));
    w.Post();
    w.CloseFile();
    const QByteArray rec = s.bytes.mid(32 + 2 * 32 + 1, 1 + 9 + 20);
    EXPECT_EQ(rec, QByteArray(" -99999999") + "  1234567890123.4567");
}

TEST(DbfWriter, CurrencyTextRoundsHalfAwayFromZero)
{
    struct Case { qint64 raw; int dec; const char *text; };
    const Case cases[] = {
        {15000, 2, "1.50"}, {-15000, 0, "-2"}, {14999, 0, "1"}, {5, 3, "0.001"},
        {-4, 3, "0.000"}, {-5, 3, "-0.001"}, {10000, 6, "1.000000"}, {0, 4, "0.0000"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DbfCurrencyText(Currency::FromRaw(c.raw), c.dec), QByteArray(c.text)) << c.raw << " " << c.dec;
}

TEST(DbfWriter, OemOptionConvertsNamesAndRecordsAndMarksTheLanguage)
{
    Sink s;
    TbuDBFWriter w(&s.dev);
    w.SetToday(Today);
    w.SetOptions(doOEM);
    w.AddFieldDef(QStringLiteral("имя"), 'C', 3, 0);
    w.Append();
    w.SetAsString(0, ToAnsi(QStringLiteral("Юг")));
    w.Post();
    w.CloseFile();
    EXPECT_EQ(quint8(s.bytes.at(29)), 0x26);
    EXPECT_EQ(s.bytes.mid(32, 3), ToOem(QStringLiteral("ИМЯ")));
    EXPECT_EQ(s.bytes.mid(66, 3), ToOem(QStringLiteral("Юг ")));
}

TEST(DbfWriter, FieldNamesOfColumnsReplaceDollars)
{
    EXPECT_EQ(DbfFieldNameOf(QStringLiteral("$client_name")), QStringLiteral("_client_name"));
}
