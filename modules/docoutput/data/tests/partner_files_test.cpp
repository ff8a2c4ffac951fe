// The partner files byte for byte against their golden files, the row checks, the checks of the
// chosen documents, the names and the report page.
#include "docoutput/data/partner_files.h"

#include "ground/codepage.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Two bill rows: a text with a tab, a line feed and a CR inside, an exact amount, the
// "additional" column filled from the options.
TPartnerFile BillsFixture()
{
    // Each column lists its field, its title, whether a blank cell is reported, and two more
    // values that only the amount column sets here. The order of cells in a row follows this list,
    // so adding a column means adding a cell to both rows as well as changing the golden files.
    TPartnerFile f;
    f.Kind = QStringLiteral("BIL");
    f.Label = QStringLiteral("Счета");
    f.Columns = {{QStringLiteral("rownum"), QStringLiteral("№"), true, false, 0},
                 {QStringLiteral("dog_sov_client"), QStringLiteral("Договор"), true, false, 0},
                 {QStringLiteral("remark"), QStringLiteral("Примечание"), false, false, 0},
                 {QStringLiteral("summ"), QStringLiteral("Сумма"), true, true, 2},
                 {QStringLiteral("additional"), QStringLiteral("Доп"), false, false, 0}};
    // Control characters sit in a required cell ("Договор\t 1") and in optional ones. The remark
    // of row 1 is nothing but a line break and a space, which validation accepts because the
    // column is not required.
    f.Rows = {{QStringLiteral("1"), QStringLiteral("Договор\t 1"), QStringLiteral("\r\n "),
               QStringLiteral("1250.505"), QString()},
              {QStringLiteral("2"), QStringLiteral("Договор 2"), QStringLiteral("a\rb"), QStringLiteral("0"),
               QString()}};
    return f;
}

// Reads a golden file as raw bytes from the source tree, so no text mode can alter line ends or
// encoding. A file that cannot be opened fails the expectation with its name, and the test goes on
// to compare against what readAll returns.
QByteArray Golden(const char *AName)
{
    QFile f(QString::fromStdString(bvxtest::sourceDir()) + QStringLiteral("/modules/docoutput/data/tests/golden/") +
            QString::fromLatin1(AName));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << AName;
    return f.readAll();
}

TEST(PartnerFiles, BytesMatchGoldenFiles)
{
    // Validation has to run before the bytes are built: it also writes "Доп" into the last cell of
    // both rows, which the fixture leaves empty. Without that call the output would lack the text
    // expected in the golden files.
    TPartnerFile f = BillsFixture();
    EXPECT_TRUE(ValidatePartnerFile(f, QStringLiteral("Доп"), QString()).isEmpty());
    EXPECT_EQ(PartnerFileBytes(f, TPartnerFormat{}), Golden("partner_bills.csv"));
    // The quoted form with the recipient's decimal comma, whatever the program's locale.
    QLocale::setDefault(QLocale(QLocale::English));
    // The three values of the format are the separator, the switch for quoting and the decimal
    // sign. With a comma in both roles, an amount stays one field only because it is quoted.
    EXPECT_EQ(PartnerFileBytes(f, TPartnerFormat{QLatin1Char(','), true, QLatin1Char(',')}),
              Golden("partner_bills_quoted.csv"));
    // The default locale belongs to the whole process, so it is set back to the C locale for the
    // tests that run after this one.
    QLocale::setDefault(QLocale::c());
}

TEST(PartnerFiles, QuotesInsideQuotedValuesAreDoubled)
{
    TPartnerFile f;
    f.Columns = {{QStringLiteral("name"), QStringLiteral("Имя"), false, false, 0}};
    f.Rows = {{QStringLiteral("ООО \"Рога\"")}};
    // The expected bytes are windows-1251: CE CE CE is "ООО" and D0 EE E3 E0 is "Рога". Each inner
    // quote becomes two, so the value ends in three quotes, a doubled one and the closing one. The
    // row is the first thing in the output, as no header line is written, and it ends in CR LF.
    EXPECT_EQ(PartnerFileBytes(f, TPartnerFormat{QLatin1Char(','), true, QLatin1Char(',')}),
              QByteArray("\"\xCE\xCE\xCE \"\"\xD0\xEE\xE3\xE0\"\"\"\r\n"));
}

TEST(PartnerFiles, ValidationListsEveryIncompleteRowAndFillsOptions)
{
    TPartnerFile f;
    f.Label = QStringLiteral("Клиенты");
    f.Columns = {{QStringLiteral("name"), QStringLiteral("Имя"), true, false, 0},
                 {QStringLiteral("inn"), QStringLiteral("ИНН"), true, false, 0},
                 {QStringLiteral("dog_sov_oper"), QStringLiteral("Договор <опер>"), true, false, 0},
                 {QStringLiteral("additional"), QStringLiteral("Доп"), false, false, 0}};
    // Row 1 is complete, row 2 lacks only the operator contract, and row 3 lacks that and has an
    // INN of a single space, which counts as missing. The "old" in row 1 shows whether an existing
    // value survives the option.
    f.Rows = {{QStringLiteral("А"), QStringLiteral("7701"), QStringLiteral("D1"), QStringLiteral("old")},
              {QStringLiteral("Б"), QStringLiteral("7702"), QString(), QString()},
              {QStringLiteral("В"), QStringLiteral(" "), QString(), QString()}};
    // Without an operator contract the rows keep their own; empty ones are reported.
    TPartnerFile a = f;
    // Rows are numbered from 1, and all gaps of a row are joined into one message. The column
    // title is escaped inside the <B> tags, since the messages are later placed in an HTML page as
    // they are.
    EXPECT_EQ(ValidatePartnerFile(a, QString(), QString()),
              (QStringList{QStringLiteral("Клиенты: строка 2 - отсутствует <B>Договор &lt;опер&gt;</B>"),
                           QStringLiteral("Клиенты: строка 3 - отсутствует <B>ИНН</B>, отсутствует "
                                          "<B>Договор &lt;опер&gt;</B>")}));
    EXPECT_EQ(a.Rows[0][2], QStringLiteral("D1"));
    EXPECT_EQ(a.Rows[0][3], QString()); // "additional" always takes the option, also an empty one
    TPartnerFile b = f;
    // The operator contract is filled in before the required cells are checked: row 2 is now
    // complete and disappears from the list, and row 3 is reported for its INN alone.
    EXPECT_EQ(ValidatePartnerFile(b, QStringLiteral("X"), QStringLiteral("OP-7")),
              (QStringList{QStringLiteral("Клиенты: строка 3 - отсутствует <B>ИНН</B>")}));
    // A given contract replaces the row's own value too: "D1" becomes "OP-7", not just the blank
    // cells.
    EXPECT_EQ(b.Rows[0][2], QStringLiteral("OP-7"));
    EXPECT_EQ(b.Rows[2][3], QStringLiteral("X"));
}

// A value the ANSI file cannot carry is reported once for its row (the file gets "?"); the code
// page's own letters and signs («», Ё, №, €) are no problem.
TEST(PartnerFiles, CharactersOutsideTheCodePageAreReportedPerRow)
{
    TPartnerFile f;
    f.Label = QStringLiteral("<АОНы>");
    f.Columns = {{QStringLiteral("name"), QStringLiteral("Имя"), true, false, 0},
                 {QStringLiteral("inn"), QStringLiteral("ИНН"), false, false, 0},
                 {QStringLiteral("additional"), QStringLiteral("Доп"), false, false, 0}};
    // Row 2 has unmappable characters in two cells but must give one message. Row 4 holds Latin
    // letters with accents, which windows-1251 lacks although other ANSI code pages have them.
    f.Rows = {{QStringLiteral("ООО «Ёлка» №1 €"), QStringLiteral("7701"), QString()},
              {QStringLiteral("Ω-Ω"), QStringLiteral("∑"), QString()},
              {QStringLiteral("Z"), QString(), QString()},
              {QStringLiteral("Çà"), QStringLiteral("1"), QString()}};
    const QString tail = QStringLiteral(" - символы, которых нет в кодировке windows-1251, заменены на \"?\"");
    // The label is escaped here as well, so "<АОНы>" cannot be taken for a tag in the report page.
    EXPECT_EQ(ValidatePartnerFile(f, QStringLiteral("доп"), QString()),
              (QStringList{QStringLiteral("&lt;АОНы&gt;: строка 2") + tail, QStringLiteral("&lt;АОНы&gt;: строка 4") + tail}));
    // Index 1 is the second data row, as there is no header. "Ω-Ω" gives "?-?" and "∑" gives "?",
    // one question mark per character, with the default semicolon between cells. Splitting at the
    // line feed leaves the CR at the end of the piece.
    EXPECT_EQ(PartnerFileBytes(f, TPartnerFormat()).split('\n').value(1), QByteArray("?-?;?;") + ToAnsi(QStringLiteral("доп")) + "\r");
}

TEST(PartnerFiles, DocumentChecksStopAtTheFirstFault)
{
    // The fields are the key, the document type, the date and the operator code. The first two
    // dates are the first and last day of August, so a period means the calendar month and not an
    // equal date.
    const TPartnerDocument aug{1, 5, QDate(2020, 8, 1), QStringLiteral("SOVINTEL")};
    const TPartnerDocument aug2{2, 5, QDate(2020, 8, 31), QStringLiteral("SOVINTEL")};
    const TPartnerDocument sep{3, 5, QDate(2020, 9, 1), QStringLiteral("SOVINTEL")};
    const TPartnerDocument sepOtherType{4, 6, QDate(2020, 9, 1), QStringLiteral("SOVINTEL")};
    const TPartnerDocument other{5, 5, QDate(2020, 8, 2), QStringLiteral("ARCTEL")};
    const QString code = QStringLiteral("SOVINTEL");
    // Each case may hold more than one fault, and the expected text shows which check comes first.
    // The pair aug and sepOtherType differs in both month and type with no export date, and the
    // type error wins, so the type is checked before the period.
    struct Case {
        QList<TPartnerDocument> docs;
        bool exportDate;
        QString error;
    } cases[] = {
        {{aug, aug2}, false, QString()},
        {{}, false, QStringLiteral("Нет выбранных документов")},
        {{aug, sep}, false, QStringLiteral("Выделенные счета принадлежат к раличным отчетым периодам!")},
        {{aug, sep}, true, QString()}, // an export date lifts the period check
        {{aug, sepOtherType}, false,
         QStringLiteral("В выделенных документах присутствуют документы неверного для экспорта типа!")},
        {{aug, other}, true,
         QStringLiteral("В выделенных счетах присутствуют счета с кодом оператора отличным от SOVINTEL!")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CheckPartnerDocuments(c.docs, 5, code, c.exportDate), c.error) << c.docs.size();
}

TEST(PartnerFiles, NamesAndPeriod)
{
    EXPECT_EQ(PartnerPeriodText(QDate(2020, 8, 17)), QStringLiteral("2020_08"));
    EXPECT_EQ(PartnerFileName(QStringLiteral("SV"), QStringLiteral("CUS"), QStringLiteral("2020_08")),
              QStringLiteral("SV_CUS_2020_08.csv"));
    // An empty prefix keeps its underscore, so the parts of the name stay in their places.
    EXPECT_EQ(PartnerFileName(QString(), QStringLiteral("BIL"), QStringLiteral("2020_08")),
              QStringLiteral("_BIL_2020_08.csv"));
    // The slash and the colon each turn into an underscore while the dots stay: "../a:b" becomes
    // ".._a_b". No separator is left that could lead into another directory.
    EXPECT_EQ(PartnerFileName(QStringLiteral("../a:b"), QStringLiteral("ANI"), QStringLiteral("2020_08")),
              QStringLiteral(".._a_b_ANI_2020_08.csv"));
}

// The set is written under temporary names ending in ".part", and the final names appear only when
// the whole set could be written. The caller gets the list of paths, or an empty list and an error
// text.
TEST(PartnerFiles, WritesAllFilesOrNone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString error;
    const QStringList paths =
        WritePartnerFiles(dir.path(), {{QStringLiteral("a.csv"), "1\r\n"}, {QStringLiteral("b.csv"), "2\r\n"}}, &error);
    // A fatal check, because the next step takes paths[0] and an empty list would crash the test.
    ASSERT_EQ(paths.size(), 2) << error.toStdString();
    QFile a(paths[0]);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), QByteArray("1\r\n"));
    // The second file cannot be written: nothing of the set is written, no temporary file stays.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("d.csv.part")));
    EXPECT_TRUE(
        WritePartnerFiles(dir.path(), {{QStringLiteral("c.csv"), "3"}, {QStringLiteral("d.csv"), "4"}}, &error)
            .isEmpty());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("c.csv"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("c.csv.part"))));
}

TEST(PartnerFiles, ReportEscapesPathsButKeepsErrorEmphasis)
{
    // The path is escaped by the page, while the error is inserted unchanged: its <B> tags are
    // wanted, and ValidatePartnerFile has already escaped the label and titles within it.
    const QString page = PartnerReportPage({{QStringLiteral("Клиенты"), QStringLiteral("/tmp/<x>&_CUS.csv")}},
                                           {QStringLiteral("Клиенты: строка 3 - отсутствует <B>ИНН</B>")});
    EXPECT_TRUE(page.contains(QStringLiteral("Клиенты: <B>/tmp/&lt;x&gt;&amp;_CUS.csv</B><BR>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<HR>Ошибки: <li> Клиенты: строка 3 - отсутствует <B>ИНН</B>")));
    // With no errors the heading of the error section is left out too.
    EXPECT_FALSE(PartnerReportPage({}, {}).contains(QStringLiteral("Ошибки")));
}

} // namespace

namespace {

TEST(PartnerFiles, SummaryValuesWithAndWithoutGrouping)
{
    // EndDt, the bill date and the resident flag are left unset on purpose; the cases below expect
    // empty text for the dates and "0" for the flag.
    TSovSummaryParams p;
    p.DogSovClient = QStringLiteral("SC-1");
    p.Inn = QStringLiteral("7701");
    p.Diplomat = true;
    p.Physical = false;
    p.BeginDt = QDate(2020, 1, 2);
    p.ExportCode = QStringLiteral("E");
    p.NdsUsage = true;
    const QString cl = QStringLiteral("sovintel_clients"), bi = QStringLiteral("sovintel_bills"),
                  an = QStringLiteral("sovintel_aons");
    // own is the value the detailed row already has, and value is what the summary must show. A
    // field the parameters do not cover, or a container that is none of the three, gives own back,
    // as "summ" does with "10.50".
    struct Case {
        bool group;
        QString container, field, own, value;
    } cases[] = {
        {false, cl, QStringLiteral("rownum"), QStringLiteral("7"), QStringLiteral("1")},
        {false, cl, QStringLiteral("inn"), QStringLiteral("own"), QStringLiteral("7701")},
        // The codes of the detailed clients file: diplomat "1", legal entity "2".
        {false, cl, QStringLiteral("diplomat"), QString(), QStringLiteral("1")},
        {false, cl, QStringLiteral("physical"), QString(), QStringLiteral("2")},
        {false, cl, QStringLiteral("resident"), QString(), QStringLiteral("0")},
        {false, cl, QStringLiteral("begin_dt"), QString(), QStringLiteral("02.01.2020 00:00")},
        {false, cl, QStringLiteral("end_dt"), QStringLiteral("x"), QString()}, // not given: empty
        {false, cl, QStringLiteral("unknown"), QStringLiteral("own"), QStringLiteral("own")},
        {false, bi, QStringLiteral("rownum"), QStringLiteral("3"), QStringLiteral("1")},
        {false, bi, QStringLiteral("export_code"), QStringLiteral("DB"), QStringLiteral("E")},
        {false, bi, QStringLiteral("nds_usage"), QStringLiteral("0"), QStringLiteral("1")},
        {false, bi, QStringLiteral("bill_date"), QStringLiteral("x"), QString()},
        {false, bi, QStringLiteral("summ"), QStringLiteral("10.50"), QStringLiteral("10.50")},
        {true, bi, QStringLiteral("rownum"), QStringLiteral("3"), QStringLiteral("3")},
        {true, bi, QStringLiteral("export_code"), QStringLiteral("DB"), QStringLiteral("DB")},
        {true, bi, QStringLiteral("nds_usage"), QStringLiteral("0"), QStringLiteral("0")},
        {true, bi, QStringLiteral("dog_sov_client"), QStringLiteral("x"), QStringLiteral("SC-1")},
        {false, an, QStringLiteral("dog_sov_client"), QStringLiteral("x"), QStringLiteral("SC-1")},
        {false, an, QStringLiteral("aon"), QStringLiteral("4951234567"), QStringLiteral("4951234567")},
        {false, QStringLiteral("bills"), QStringLiteral("inn"), QStringLiteral("own"), QStringLiteral("own")},
    };
    for (const Case &c : cases) {
        // Without grouping the row number becomes 1 and the export code and VAT flag come from the
        // parameters. With grouping these three keep the row's own values, while the contract
        // still comes from the parameters.
        p.GroupByExportCode = c.group;
        EXPECT_EQ(SovSummaryValue(p, c.container, c.field, c.own), c.value)
            << c.container.toStdString() << "." << c.field.toStdString() << " group " << c.group;
    }
}

} // namespace
