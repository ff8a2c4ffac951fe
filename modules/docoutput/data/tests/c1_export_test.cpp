// The accounting export's table and its two files byte for byte: the dBase header and records in
// both code pages, exact decimals, the quoted text file, and the document checks of the table.
#include "docoutput/data/c1_export.h"

#include "ground/codepage.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

TEST(C1Writers, FixedDecimalsAreExact)
{
    struct Case {
        const char *in;
        int decimals;
        const char *out;
    } cases[] = {{"2.5", 4, "2.5000"},          {"1234567890123456.78905", 4, "1234567890123456.7891"},
                 {"-0.00004", 4, "0.0000"},     {"-0.00005", 4, "-0.0001"},
                 {"9.99995", 4, "10.0000"},     {"", 4, "0.0000"},
                 {"abc", 2, "0.00"},            {"15", 0, "15"},
                 {"0.1", 4, "0.1000"},          {"-12.345", 2, "-12.35"}};
    for (const Case &c : cases)
        EXPECT_EQ(FixedDecimal(QString::fromLatin1(c.in), c.decimals), QString::fromLatin1(c.out)) << c.in;
}

TEST(C1Writers, DbfNamesAreCutUpperAndUnique)
{
    QList<TTableColumn> cols;
    for (const char *n : {"EXPORT_CODE", "COMPANY_INFO", "LINKED_PAYMENTS", "linked_payments_2", "a$b", "x"})
        cols << TTableColumn{QString::fromLatin1(n), TTableColumn::Char, 0, 0};
    EXPECT_EQ(DbfFieldNames(cols), (QStringList{QStringLiteral("EXPORT_COD"), QStringLiteral("COMPANY_IN"),
                                                QStringLiteral("LINKED_PAY"), QStringLiteral("LINKED_PA1"),
                                                QStringLiteral("A_B"), QStringLiteral("X")}));
}

// A table of one text, one number and one date column, two rows, in the DOS code page.
TEST(C1Writers, DbfBytesOfASmallTable)
{
    TTable t;
    t.Columns << TTableColumn{QStringLiteral("Имя"), TTableColumn::Char, 5, 0}
              << TTableColumn{QStringLiteral("SUM"), TTableColumn::Number, 8, 2}
              << TTableColumn{QStringLiteral("D"), TTableColumn::Date, 8, 0}
              << TTableColumn{QStringLiteral("E"), TTableColumn::Char, 0, 0};
    t.Rows << TTableRow{QStringLiteral("Счёт-фактура"), QStringLiteral("-1.005"), QDate(2026, 3, 1), QVariant()}
           << TTableRow{QVariant(), QVariant(), QVariant(), QStringLiteral("zz")}
           << TTableRow{QStringLiteral("ok"), QStringLiteral("123456.789"), QVariant(), QVariant()};
    const QByteArray b = DbfBytes(t, TTableCodePage::Dos, QDate(2026, 12, 28));

    QByteArray header(32, '\0');
    header[0] = 3;
    header[1] = char(126);
    header[2] = 12;
    header[3] = 28;
    header[4] = 3;
    header[8] = char(32 + 4 * 32 + 1);
    header[10] = char(1 + 5 + 8 + 8 + 1);
    header[29] = 0x26;
    auto field = [](const QByteArray &AName, char AType, int AWidth, int ADec) {
        QByteArray f(32, '\0');
        f.replace(0, AName.size(), AName);
        f[11] = AType;
        f[16] = char(AWidth);
        f[17] = char(ADec);
        return f;
    };
    const QByteArray expected = header + field(ToOem(QStringLiteral("ИМЯ")), 'C', 5, 0) + field("SUM", 'N', 8, 2)
                                + field("D", 'D', 8, 0) + field("E", 'C', 1, 0) + "\x0d"
                                + " " + ToOem(QStringLiteral("Счёт-")) + "   -1.0120260301 "
                                + "      " + "    0.00" + "        " + "z"
                                + " ok   " + "********" + "        " + " "
                                + "\x1a";
    EXPECT_EQ(b, expected);
    EXPECT_EQ(quint8(DbfBytes(t, TTableCodePage::Windows, QDate(2026, 12, 28))[29]), 0xC9);
}

// A number field: padded plain texts and rounded or signed ones right-aligned alike, all stars
// when the text does not fit.
TEST(C1Writers, DbfNumbersFillTheirFieldExactly)
{
    struct Case { const char *value, *field; };
    for (const Case &k : {Case{"12", "   12.00"}, Case{"12345.6", "12345.60"}, Case{"0.5", "    0.50"},
                          Case{"-3", "   -3.00"}, Case{"007", "    7.00"}, Case{"1.005", "    1.01"},
                          Case{"1234567", "********"}, Case{"-123456.7", "********"}, Case{"x", "    0.00"}}) {
        TTable t;
        t.Columns << TTableColumn{QStringLiteral("N"), TTableColumn::Number, 8, 2};
        t.Rows << TTableRow{QString::fromLatin1(k.value)};
        EXPECT_EQ(DbfBytes(t, TTableCodePage::Windows, QDate(2026, 12, 28)).mid(32 + 32 + 1 + 1, 8), QByteArray(k.field))
            << k.value;
    }
}

TEST(C1Writers, CsvQuotesEveryValueAndCleansLineBreaks)
{
    TTable t;
    t.Columns << TTableColumn{QStringLiteral("EXPORT_CODE"), TTableColumn::Char, 5, 0}
              << TTableColumn{QStringLiteral("SUM"), TTableColumn::Number, 20, 4}
              << TTableColumn{QStringLiteral("D"), TTableColumn::Date, 8, 0};
    t.Rows << TTableRow{QStringLiteral("a\"b\tc\r\nd"), QStringLiteral("12.50"), QDate(2026, 3, 1)}
           << TTableRow{QStringLiteral("Ёж"), QVariant(), QVariant()};
    EXPECT_EQ(CsvBytes(t, TTableCodePage::Windows),
              QByteArray("\"EXPORT_CODE\",\"SUM\",\"D\"\r\n\"a\"\"bc d\",\"12.5000\",\"01.03.2026\"\r\n\"")
                  + ToAnsi(QStringLiteral("Ёж")) + "\",\"\",\"\"\r\n");
    EXPECT_TRUE(CsvBytes(t, TTableCodePage::Dos).contains(ToOem(QStringLiteral("Ёж"))));
}

// Cells as tables hold them: a text repeated as one shared string and then another, a number
// as text to round or as an integer, a day as text, an invalid day, a row short of cells, and
// characters the code page lacks (one "?" for a character outside the basic plane).
TEST(C1Writers, CsvCellsOfEveryKindAsTheTableHoldsThem)
{
    TTable t;
    t.Columns << TTableColumn{QStringLiteral("T"), TTableColumn::Char, 10, 0}
              << TTableColumn{QStringLiteral("N"), TTableColumn::Number, 20, 2}
              << TTableColumn{QStringLiteral("D"), TTableColumn::Date, 8, 0};
    const QString shared = QStringLiteral("Ёж");
    t.Rows << TTableRow{shared, QStringLiteral("2.34567"), QStringLiteral("2026-03-01")}
           << TTableRow{shared, QVariant(7), QVariant(QDate())}
           << TTableRow{QStringLiteral("Ёжи"), QStringLiteral("-0.005")}
           << TTableRow{QStringLiteral("€中😀"), QVariant(), QDate(2026, 12, 31)};
    EXPECT_EQ(CsvBytes(t, TTableCodePage::Windows),
              QByteArray("\"T\",\"N\",\"D\"\r\n"
                         "\"\xA8\xE6\",\"2.35\",\"01.03.2026\"\r\n"
                         "\"\xA8\xE6\",\"7.00\",\"\"\r\n"
                         "\"\xA8\xE6\xE8\",\"-0.01\",\"\"\r\n"
                         "\"\x88??\",\"\",\"31.12.2026\"\r\n"));
    EXPECT_EQ(CsvBytes(t, TTableCodePage::Dos).split('\n').value(4), QByteArray("\"???\",\"\",\"31.12.2026\"\r"));
}

TC1Document Doc(const char *ANumber, const char *ATotal)
{
    TC1Document d;
    d.BillId = 1;
    d.DocType = QStringLiteral("Счёт");
    d.DocTypeExpCode = QStringLiteral(" СЧ ");
    d.ClientCode = QStringLiteral("K-1");
    d.ClientExportCode = QStringLiteral("E-1");
    d.ClientExportCodeNull = false;
    d.BillNumber = QString::fromUtf8(ANumber);
    d.BillNumberNull = false;
    d.ContractName = QStringLiteral("Д-7");
    d.ContractDate = QDate(2025, 1, 15);
    d.Currency = QStringLiteral("RUB");
    d.BillDate = QDate(2026, 4, 2);
    d.BeginDate = QDate(2026, 3, 1);
    d.EndDate = QDate(2026, 3, 31);
    d.TotalSum = QString::fromLatin1(ATotal);
    d.NdsSum = QStringLiteral("5.83");
    d.NdsRate = QStringLiteral("20");
    return d;
}

TC1Line Line(const char *AName, const char *ASum, bool AOwnValue = false, const char *AValue = "")
{
    TC1Line l;
    l.Name = QString::fromUtf8(AName);
    l.EntryType = QStringLiteral("Абонплата");
    l.EntryTypeExpCode = QStringLiteral("AP");
    l.EntryTypeNull = false;
    l.TotalSum = QString::fromLatin1(ASum);
    l.NdsSum = QStringLiteral("0");
    l.ValueSum = QString::fromLatin1(AValue);
    l.TypeFound = true;
    l.ExportValueSum = AOwnValue;
    return l;
}

// Skipped zero lines keep their numbers; a type that does not export its quantity gives 1, one
// that does its own (but 1 for a quantity below one); documents of total 0 leave no rows; the
// columns are those of the file.
TEST(C1Table, RowsOfDocumentsAndTheirLines)
{
    TC1Document d = Doc("A-1", "35.00");
    d.Lines << Line("нулевая", "0") << Line("первая", "15.00") << Line("", "0.000") << Line("вторая", "20", true, "3.5")
            << Line("третья", "1", true, "0.4");
    TC1Document empty = Doc("A-2", "0");
    TC1Options o;
    const TC1Result r = BuildC1Table({d, empty}, o);
    ASSERT_TRUE(r.Errors.isEmpty()) << r.Errors.join(u'\n').toStdString();
    QStringList names;
    for (const TTableColumn &c : r.Table.Columns)
        names << c.Name;
    EXPECT_EQ(names.join(u','), QStringLiteral("DOC_NUM,NO,DOC_DATE,DOC_TYPE,NAME,CODE,CONTR_NUM,CONTR_DATE,CURRENCY,REMARK,"
                                               "EXPORT_CODE,ENTRY_DT_S,COMPANY_INFO,BASE,TOTAL_SUM,NDS_SUM,NDS_RATE,"
                                               "VALUE_SUM,VALUE_NAME,REFDOCNUM,BILL_DATE,BEGIN_DATE,END_DATE"));
    ASSERT_EQ(r.Table.Rows.size(), 4);
    const QByteArray csv = CsvBytes(r.Table, TTableCodePage::Windows);
    const QList<QByteArray> lines = csv.split('\n');
    EXPECT_EQ(lines[1], ToAnsi(QStringLiteral(
                            "\"A-1\",\"\",\"31.03.2026\",\"СЧ\",\"K-1\",\"E-1\",\"Д-7\",\"15.01.2025\",\"RUB\",\"\",\"\",\"\","
                            "\"\",\"\",\"35.0000\",\"5.8300\",\"20.0000\",\"\",\"\",\"\",\"02.04.2026\",\"01.03.2026\",\"31.03.2026\"\r")));
    EXPECT_EQ(lines[2], ToAnsi(QStringLiteral("\"A-1\",\"2\",\"\",\"\",\"первая\",\"AP\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\","
                                              "\"15.0000\",\"0.0000\",\"20.0000\",\"1.0000\",\"\",\"\",\"\",\"\",\"\"\r")));
    EXPECT_TRUE(lines[3].startsWith(ToAnsi(QStringLiteral("\"A-1\",\"4\",\"\",\"\",\"вторая\""))));
    EXPECT_TRUE(lines[3].contains(",\"20.0000\",\"3.5000\",")) << lines[3].constData();
    EXPECT_TRUE(lines[4].contains(",\"20.0000\",\"1.0000\",")) << lines[4].constData();

    // In the dBase file the empty numbers of the document row are zeros.
    const QByteArray dbf = DbfBytes(r.Table, TTableCodePage::Windows, QDate(2026, 12, 28));
    const int header = 32 + 32 * 23 + 1;
    EXPECT_EQ(dbf.mid(header + 1 + 32, 9), QByteArray("        0"));
    EXPECT_EQ(dbf.size(), header + 4 * (1 + 32 + 9 + 8 + 32 + 128 + 128 + 32 + 8 + 6 + 128 + 128 + 254 + 254 + 128 + 4 * 20
                                        + 8 + 128 + 8 * 3)
                              + 1);

    o.UseBillDate = true;
    o.WithInn = true;
    o.ExportEmptyBills = true;
    o.ExportEmptyEntries = true;
    const TC1Result all = BuildC1Table({d, empty}, o);
    EXPECT_EQ(all.Table.Rows.size(), 1 + 5 + 1);
    EXPECT_EQ(all.Table.Columns[13].Name, QStringLiteral("INN"));
    EXPECT_EQ(all.Table.Rows[0][2].toDate(), QDate(2026, 4, 2));
}

// The checks: an unexported type stops its document at once; the other checks are all reported
// and the rest of the run still checked. Operator contracts give their own number and date.
TEST(C1Table, ChecksAreCollected)
{
    TC1Document dash = Doc("A-1", "10");
    dash.DocTypeExpCode = QStringLiteral(" - ");
    dash.BillNumberNull = true;
    TC1Document noCodes = Doc("A-2", "10");
    noCodes.DocTypeExpCode.clear();
    noCodes.ClientExportCodeNull = true;
    noCodes.BillNumberNull = true;
    noCodes.Lines << Line("x", "5");
    noCodes.Lines[0].EntryTypeNull = true;
    TC1Document oper = Doc("A-3", "10");
    oper.OperCode = QStringLiteral("MGRT");
    oper.OperContractName = QStringLiteral("ОП-1");
    oper.OperContractDate = QStringLiteral("05.06.2024");
    const TC1Result r = BuildC1Table({dash, noCodes, oper}, {});
    EXPECT_EQ(r.Errors, (QStringList{QStringLiteral("Не экспортируемый тип документа \"Счёт\""),
                                     QStringLiteral("Не указан Код экспорта для документа типа \"Счёт\""),
                                     QStringLiteral("Не указан Код экспорта для клиента \"K-1\""),
                                     QStringLiteral("Не указан номер документа \"Счёт\" для \"K-1\""),
                                     QStringLiteral("Не указан Код экспорта для статьи счета \"Абонплата\"")}));
    ASSERT_EQ(r.Table.Rows.size(), 3);
    EXPECT_EQ(r.Table.Rows[2][6].toString(), QStringLiteral("ОП-1"));
    EXPECT_EQ(r.Table.Rows[2][7].toDate(), QDate(2024, 6, 5));
    EXPECT_TRUE(C1ErrorsPage({QStringLiteral("<b>&")}).contains(QStringLiteral("<li> &lt;b&gt;&amp;")));
}

TEST(C1Table, FileNames)
{
    EXPECT_EQ(C1ViewFileName(QString(), QDate(2020, 3, 1), QDate(2020, 3, 31), QDate(2020, 4, 1)),
              QStringLiteral("bills_to_1c_20200301_20200331.dbf"));
    EXPECT_EQ(C1ViewFileName(QStringLiteral("1c_{beg}-{end}_{date}.dbf"), QDate(2020, 3, 1), QDate(2020, 3, 31),
                             QDate(2020, 4, 1)),
              QStringLiteral("1c_20200301-20200331_20200401.dbf"));
    EXPECT_EQ(C1ViewFileName(QStringLiteral("../x'||pg_sleep(1)||'.dbf"), {}, {}, {}),
              QStringLiteral(".._x'||pg_sleep(1)||'.dbf").replace(u'|', u'_'));
    EXPECT_EQ(C1FileNameFor(QStringLiteral("/tmp/report.txt"), false), QStringLiteral("/tmp/report.csv"));
    EXPECT_EQ(C1FileNameFor(QStringLiteral("/tmp/report"), true), QStringLiteral("/tmp/report.dbf"));
}

// The dBase file written straight from the documents is the file of their table, whatever the
// options and the code page: repeated values (shared strings, equal days) and values that change
// from row to row, null cells of every kind, operator contracts, own and default quantities,
// skipped lines and documents, a number too wide for its field.
QList<TC1Document> WriterDocuments(TC1Document *AChanged = nullptr)
{
    TC1Document a = Doc("A-1", "35.00");
    a.Lines << Line("нулевая", "0") << Line("первая", "15.00") << Line("вторая", "20", true, "3.5")
            << Line("третья", "1", true, "0.4") << Line("ёмкая", "123456789012345678.5");
    a.Lines[1].Period = QStringLiteral("01.03.2026 - 31.03.2026");
    a.Lines[2].Period = a.Lines[1].Period;
    a.Lines[3].TypeFound = false;
    a.Inn = QStringLiteral("7701234567");
    a.CompanyInfo = QStringLiteral("ООО \"Связь\"");
    TC1Document b = Doc("A-2", "-7.125");
    b.OperCode = QStringLiteral("MGRT");
    b.OperContractName = QStringLiteral("ОП-1");
    b.OperContractDate = QStringLiteral("05.06.2024 10:00:00");
    b.CurrencyExpCode = QStringLiteral("810");
    b.BillDate = QDate();
    b.Remark = QString(300, u'ж');
    b.Lines << a.Lines[2] << Line("", "");
    TC1Document c = Doc("A-3", "0");
    c.Lines << Line("пустая", "0");
    TC1Document d = a; // the same strings again, a document later
    d.EndDate = QDate(2026, 4, 30);
    if (AChanged)
        *AChanged = d;
    return {a, b, c, d, a};
}

TEST(C1Writers, DbfStraightFromTheDocumentsEqualsDbfOfTheirTable)
{
    TC1Document d;
    const QList<TC1Document> docs = WriterDocuments(&d);
    const TC1Document &a = docs.first();

    for (int mask = 0; mask < 16; ++mask) {
        TC1Options o;
        o.UseBillDate = mask & 1;
        o.WithInn = mask & 2;
        o.ExportEmptyBills = mask & 4;
        o.ExportEmptyEntries = mask & 8;
        for (TTableCodePage cp : {TTableCodePage::Windows, TTableCodePage::Dos}) {
            const TC1Result r = BuildC1Table(docs, o);
            ASSERT_TRUE(r.Errors.isEmpty());
            QByteArray bytes;
            QBuffer out(&bytes);
            out.open(QIODevice::WriteOnly);
            EXPECT_TRUE(WriteC1Dbf(out, docs, o, cp, QDate(2026, 12, 28)).isEmpty());
            EXPECT_EQ(bytes, DbfBytes(r.Table, cp, QDate(2026, 12, 28))) << "options " << mask << " code page " << int(cp);
            // A day that changes after repeats is the new one.
            const int header = 32 + 32 * int(r.Table.Columns.size()) + 1;
            const qsizetype record = (bytes.size() - header - 1) / r.Table.Rows.size();
            qsizetype rowOfD = 0;
            while (rowOfD < r.Table.Rows.size() && r.Table.Rows[rowOfD].last().toDate() != d.EndDate)
                ++rowOfD;
            EXPECT_EQ(bytes.mid(header + record * (rowOfD + 1) - 8, 8), QByteArray("20260430")) << "options " << mask;
        }
    }

    // A document that blocks the export: its errors, and not a byte.
    TC1Document bad = a;
    bad.ClientExportCodeNull = true;
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    EXPECT_EQ(WriteC1Dbf(out, {a, bad}, {}, TTableCodePage::Windows, QDate(2026, 12, 28)),
              QStringList{QStringLiteral("Не указан Код экспорта для клиента \"K-1\"")});
    EXPECT_TRUE(bytes.isEmpty());
}

// The text file straight from the documents is the text of their table, byte for byte, for every
// combination of the options and both code pages; also with texts to quote or clean, characters
// the code page lacks, and more rows than the writer holds before it hands them on.
TEST(C1Writers, CsvStraightFromTheDocumentsEqualsCsvOfTheirTable)
{
    QList<TC1Document> docs = WriterDocuments();
    TC1Document odd = docs.first();
    odd.ClientCode = QStringLiteral("\"Кавычки\"\tи\nстроки\r");
    odd.Remark = QStringLiteral("中文 и € и ✓");
    odd.Lines[1].Name = QStringLiteral("a,b;\"c\"");
    odd.Lines[1].ValueName = QString();
    docs << odd;
    const QList<TC1Document> small = docs;
    for (int k = 0; k < 3000; ++k)
        docs << small.at(k % small.size());

    for (int mask = 0; mask < 16; ++mask) {
        TC1Options o;
        o.UseBillDate = mask & 1;
        o.WithInn = mask & 2;
        o.ExportEmptyBills = mask & 4;
        o.ExportEmptyEntries = mask & 8;
        for (TTableCodePage cp : {TTableCodePage::Windows, TTableCodePage::Dos}) {
            for (const QList<TC1Document> *set : {&small, static_cast<const QList<TC1Document> *>(&docs)}) {
                const TC1Result r = BuildC1Table(*set, o);
                ASSERT_TRUE(r.Errors.isEmpty());
                QByteArray bytes;
                QBuffer out(&bytes);
                out.open(QIODevice::WriteOnly);
                EXPECT_TRUE(WriteC1Csv(out, *set, o, cp).isEmpty());
                const QByteArray expected = CsvBytes(r.Table, cp);
                ASSERT_EQ(bytes.size(), expected.size()) << "options " << mask << " code page " << int(cp);
                EXPECT_TRUE(bytes == expected) << "options " << mask << " code page " << int(cp) << " documents "
                                               << set->size();
            }
        }
    }
    // The big set is more than one piece of the writer.
    EXPECT_GT(CsvBytes(BuildC1Table(docs, {}).Table, TTableCodePage::Windows).size(), 1 << 20);

    // A document that blocks the export: its errors, and not a byte.
    TC1Document bad = small.first();
    bad.ClientExportCodeNull = true;
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    EXPECT_EQ(WriteC1Csv(out, {small.first(), bad}, {}, TTableCodePage::Windows),
              QStringList{QStringLiteral("Не указан Код экспорта для клиента \"K-1\"")});
    EXPECT_TRUE(bytes.isEmpty());
}

// Rows with texts the file's code page lacks are reported one line each, by their row in the file,
// while the file is written with "?" in their place; a dBase field only counts as far as its
// width. Rows left out (lines of total 0) are not counted.
TEST(C1Writers, CharactersOutsideTheCodePageAreReportedPerRow)
{
    TC1Document a = Doc("A-1", "35.00");
    a.Remark = QStringLiteral("Оплата €");                          // in windows-1251, not in cp866
    a.Lines << Line("нулевая ✓", "0") << Line("рамка ╬", "35.00"); // cp866 only, after a skipped line
    TC1Document b = Doc("A-2", "5.00");
    b.Remark = QString(128, u'ж') + QStringLiteral("✓");           // past the dBase field's width
    b.Lines << Line("строка", "5.00");
    const QList<TC1Document> docs{a, b};
    auto line = [](int ARow, const char *ACodePage) {
        return QStringLiteral("строка %1 - символы, которых нет в кодировке %2, заменены на \"?\"")
            .arg(ARow)
            .arg(QString::fromLatin1(ACodePage));
    };
    struct TCase
    {
        TTableCodePage CodePage;
        bool Dbf;
        QStringList Expected;
    };
    const TCase cases[] = {
        {TTableCodePage::Windows, true, {line(2, "windows-1251")}},
        {TTableCodePage::Windows, false, {line(2, "windows-1251"), line(3, "windows-1251")}},
        {TTableCodePage::Dos, true, {line(1, "cp866")}},
        {TTableCodePage::Dos, false, {line(1, "cp866"), line(3, "cp866")}},
    };
    for (const TCase &c : cases) {
        const QString which = QStringLiteral("code page %1, dBase %2").arg(int(c.CodePage)).arg(c.Dbf);
        // Not blocking: the file is written, the characters as "?", and the rows are listed.
        QByteArray bytes;
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        QStringList warnings;
        EXPECT_TRUE((c.Dbf ? WriteC1Dbf(out, docs, {}, c.CodePage, QDate(2026, 12, 28), &warnings)
                           : WriteC1Csv(out, docs, {}, c.CodePage, &warnings))
                        .isEmpty());
        EXPECT_EQ(warnings, c.Expected) << which.toStdString();
        // The same rows of the table as an installation's view gives it.
        EXPECT_EQ(CodePageWarnings(BuildC1Table(docs, {}).Table, c.CodePage, c.Dbf), c.Expected) << which.toStdString();
        EXPECT_TRUE(bytes.contains(c.CodePage == TTableCodePage::Windows ? ToAnsi(QStringLiteral("рамка ?"))
                                                                          : ToOem(QStringLiteral("Оплата ?"))))
            << which.toStdString();
    }
    // Texts of plain letters give no line.
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    QStringList warnings;
    EXPECT_TRUE(WriteC1Csv(out, {Doc("A-3", "1")}, {}, TTableCodePage::Dos, &warnings).isEmpty());
    EXPECT_TRUE(warnings.isEmpty());
}

} // namespace

// Rows that share their strings (as the loader hands out repeated values) give the same bytes as
// rows of separate copies: a repeat reuses its field, a new value of the same length does not,
// nor does a value that is not a string (converted anew each time).
TEST(C1Writers, DbfOfSharedCellsEqualsDbfOfCopies)
{
    auto copy = [](const QString &A) { return QString(A.constData(), A.size()); };
    const QString name = QStringLiteral("Абонент"), other = QStringLiteral("Абонент2"), same = QStringLiteral("Абонен2");
    const QString sum = QStringLiteral("12.5"), sum2 = QStringLiteral("12.6");
    TTable shared, copies;
    for (TTable *t : {&shared, &copies})
        t->Columns << TTableColumn{QStringLiteral("N"), TTableColumn::Char, 7, 0}
                   << TTableColumn{QStringLiteral("S"), TTableColumn::Number, 8, 2}
                   << TTableColumn{QStringLiteral("K"), TTableColumn::Char, 3, 0};
    const QList<QVariantList> values = {{name, sum, 7},  {name, sum, 8},   {same, sum2, 8}, {other, QVariant(), 8},
                                        {other, QVariant(), QVariant()}, {name, 125, 9}, {name, 126, 9}};
    for (const QVariantList &v : values) {
        shared.Rows << v;
        TTableRow c;
        for (const QVariant &x : v)
            c << (x.metaType() == QMetaType::fromType<QString>() ? QVariant(copy(x.toString())) : x);
        copies.Rows << c;
    }
    const QByteArray a = DbfBytes(shared, TTableCodePage::Windows, QDate(2026, 12, 28));
    EXPECT_EQ(a, DbfBytes(copies, TTableCodePage::Windows, QDate(2026, 12, 28)));
    const int header = 32 + 3 * 32 + 1, record = 1 + 7 + 8 + 3;
    auto rec = [&](int ARow) { return a.mid(header + ARow * record, record); };
    EXPECT_EQ(rec(0), ToAnsi(QStringLiteral(" Абонент   12.507  ")));
    EXPECT_EQ(rec(2), ToAnsi(QStringLiteral(" Абонен2   12.608  ")));
    EXPECT_EQ(rec(3), ToAnsi(QStringLiteral(" Абонент    0.008  ")));
    EXPECT_EQ(rec(4), ToAnsi(QStringLiteral(" Абонент    0.00   ")));
    EXPECT_EQ(rec(6), ToAnsi(QStringLiteral(" Абонент  126.009  ")));
}
