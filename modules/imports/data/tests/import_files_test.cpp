// The import engine without a window: layouts and code pages, header and skipped lines, the
// conversion table of values, masked dates, and values computed once per distinct value.
#include "imports/data/dbf_reader.h"
#include "imports/data/import_data.h"
#include "imports/data/import_files.h"

#include "base/xml_document.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/xml_text_reader.h"

#include "ground/codepage.h"
#include "ground/exceptions.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <xlsxwriter.h>

namespace {

// The same six-line text goes through the reader once per code page, so a difference between
// passes can come only from decoding. Of the six lines, the header, the comment, the blank line
// and the total give no row, which leaves two.
TEST(ImportFiles, DelimitedTextInEachCodePageWithHeaderCommentsAndSkippedLines)
{
    const QString text = QStringLiteral("Счёт;Сумма\r\n# комментарий\r\nЛС-1;10,50\r\n\r\nЛС-2;\"7;5\"\r\nИтого;18\r\n");
    for (const auto cs : {TFileCharset::fcWin, TFileCharset::fcDOS, TFileCharset::fcUTF8}) {
        // The bytes must be encoded in the code page that the options announce below, otherwise
        // the header names would not match the Cyrillic literals.
        const QByteArray bytes = cs == TFileCharset::fcWin ? ToAnsi(text) : cs == TFileCharset::fcDOS ? ToOem(text) : text.toUtf8();
        TImportReadOptions o;
        o.Charset = cs;
        o.HeaderInLine = 1;
        // Drops the closing "Итого;18" line, which would otherwise become a third row. The line
        // break at the end of the text does not count as a line to skip.
        o.SkipLast = 1;
        o.CommentChars = QStringLiteral("#");
        const TImportTable t = ReadImportBytes(bytes, o);
        ASSERT_EQ(t.Fields, (QStringList{QStringLiteral("Счёт"), QStringLiteral("Сумма")}));
        // A fatal check, because the lines below index both rows. The code page is printed as a
        // number to tell which pass failed.
        ASSERT_EQ(t.Rows.size(), 2) << int(cs);
        // Line numbers are those of the source text, counted from 1: the header is 1 and the
        // comment is 2, so the first data row is 3.
        EXPECT_EQ(t.Rows[0].LineNo, 3);
        // The name is asked for in lower case while the header has a capital letter, so the lookup
        // must ignore case for Cyrillic too.
        EXPECT_EQ(t.Value(t.Rows[0], QStringLiteral("счёт")), QStringLiteral("ЛС-1"));
        // "#2" means the second value, counted from 1. The quoted semicolon stays inside the value
        // and the quotes themselves are gone.
        EXPECT_EQ(t.Value(t.Rows[1], QStringLiteral("#2")), QStringLiteral("7;5")); // CSV quotes
        EXPECT_EQ(t.Rows[1].LineNo, 5);
    }
    // The plain delimited layout splits inside quotes too; a BOM wins over the chosen code page.
    TImportReadOptions o;
    // The loop above leaves the format at its default, which honours quotes. This layout treats a
    // quote as an ordinary character.
    o.Format = TFileFormat::ffTXTCSV;
    const TImportTable t = ReadImportBytes(QByteArray("\xEF\xBB\xBF") + QStringLiteral("а;\"б;в\"").toUtf8(), o);
    ASSERT_EQ(t.Rows.size(), 1);
    // Three values come out of two quoted-looking ones, with the quote marks kept in the text. The
    // first value has no trace of the BOM bytes.
    EXPECT_EQ(t.Rows[0].Values, (QStringList{QStringLiteral("а"), QStringLiteral("\"б"), QStringLiteral("в\"")}));
}

TEST(ImportFiles, PositionalTextBankClientTextAndDbf)
{
    TImportReadOptions o;
    o.Format = TFileFormat::ffTXT;
    TImportTable t = ReadImportBytes(QByteArray("0001  12.50\n0002 100.00\n"), o);
    ASSERT_EQ(t.Rows.size(), 2);
    // "6,6" is a start counted from 1 and a length. In "0002 100.00" the characters 1 to 4 are the
    // number, 5 is the blank, and 6 to 11 are "100.00".
    EXPECT_EQ(t.Value(t.Rows[1], QStringLiteral("6,6")), QStringLiteral("100.00"));

    o.Format = TFileFormat::ffKLTO1C;
    t = ReadImportBytes(ToAnsi(QStringLiteral("1CClientBankExchange\r\nСекцияДокумент=Платежное поручение\r\nНомер=15\r\n"
                                              "Сумма=1200.00\r\nКонецДокумента\r\nСекцияДокумент=Платежное поручение\r\n"
                                              "Номер=16\r\nИНН=7701\r\nКонецДокумента\r\nКонецФайла\r\n")),
                        o);
    ASSERT_EQ(t.Rows.size(), 2);
    EXPECT_EQ(t.Value(t.Rows[0], QStringLiteral("Сумма")), QStringLiteral("1200.00"));
    EXPECT_EQ(t.Value(t.Rows[1], QStringLiteral("ИНН")), QStringLiteral("7701"));
    // The table's fields are gathered over the documents, so a document that lacks a key reads as
    // empty for it rather than failing.
    EXPECT_EQ(t.Value(t.Rows[1], QStringLiteral("Сумма")), QString());
    // Only payment orders give rows; a key first met in a later document is the last field and
    // empty before it; a key in another letter case is the same field; an empty value is no field;
    // a last document without its end still counts.
    t = ReadImportBytes(ToAnsi(QStringLiteral("1CClientBankExchange\r\nСекцияРасчСчет\r\nРасчСчет=40702\r\n"
                                              "КонецРасчСчет\r\nСекцияДокумент=Платежное требование\r\nНомер=1\r\n"
                                              "Сумма=5.00\r\nКонецДокумента\r\nСекцияДокумент=Платежное поручение\r\n"
                                              "Номер=2\r\nКПП=\r\nКонецДокумента\r\nСекцияДокумент=Платежное поручение\r\n"
                                              "номер=3\r\nСумма=7.50\r\n")),
                        o);
    // The payment demand and the account section leave nothing here: neither their keys nor their
    // values reach the table. "КПП" is missing because it came without a value, and "номер" joined
    // "Номер" instead of adding a third field.
    EXPECT_EQ(t.Fields, (QStringList{QStringLiteral("Номер"), QStringLiteral("Сумма")}));
    ASSERT_EQ(t.Rows.size(), 2);
    // Values are padded to the full field list. "Сумма" first appears in the next payment order,
    // yet this earlier row already has an empty place for it, so an index into Fields also fits
    // Values.
    EXPECT_EQ(t.Rows[0].Values, (QStringList{QStringLiteral("2"), QString()}));
    EXPECT_EQ(t.Rows[1].Values, (QStringList{QStringLiteral("3"), QStringLiteral("7.50")}));

    // A dBASE file of two fields, one record deleted.
    QByteArray dbf(32, '\0');
    // The 32-byte file header starts with the version byte. The record count begins at byte 4, the
    // header size at 8 and the record size at 10, low byte first.
    dbf[0] = 3;
    // The count includes the deleted record, since deletion in dBASE only marks a record and
    // leaves it in place.
    dbf[4] = 2;
    // The header is 32 bytes, two descriptors of 32 and one terminator, 97 in total. A record is
    // the deletion mark plus 10 and 8 characters, 19 in total. Both fit in one byte, so the high
    // bytes may stay zero.
    const int header = 32 + 2 * 32 + 1, record = 1 + 10 + 8;
    dbf[8] = char(header);
    dbf[10] = char(record);
    // Builds one 32-byte field descriptor: the name from byte 0, padded with zeros, the type
    // letter at 11 and the length at 16. The replacement is as long as the name, so the array
    // keeps its size and the later offsets hold.
    auto field = [](const char *name, char type, int len) {
        QByteArray f(32, '\0');
        f.replace(0, int(qstrlen(name)), name);
        f[11] = type;
        f[16] = char(len);
        return f;
    };
    // The byte 0x0D ends the list of descriptors; it is the extra 1 in the header size.
    dbf += field("ACC", 'C', 10) + field("DT", 'D', 8) + QByteArray(1, '\x0D');
    // A leading blank marks a live record. The text is encoded to one byte per character before
    // padding, so the field fills exactly 10 bytes and the date starts where the layout says.
    dbf += ' ' + ToOem(QStringLiteral("ЛС-7")).leftJustified(10, ' ') + "20261205";
    // The asterisk is the deletion mark. The contents are otherwise valid, so the mark alone keeps
    // this record out of the result.
    dbf += '*' + QByteArray("DELETED   ") + "20261206";
    const TDbfTable d = ReadDbf(dbf, TCodePage::Cp866);
    EXPECT_EQ(d.Fields, (QStringList{QStringLiteral("ACC"), QStringLiteral("DT")}));
    ASSERT_EQ(d.Records.size(), 1);
    // The padding is cut from the text, and the date stored as year, month, day comes out as
    // dd.mm.yyyy, the form in which other imported texts carry dates here.
    EXPECT_EQ(d.Records[0], (QStringList{QStringLiteral("ЛС-7"), QStringLiteral("05.12.2026")}));
    EXPECT_THROW(ReadDbf(QByteArray("no dbf"), TCodePage::Cp866), EbvxException);
}

// dBASE values the engine cannot take as they stand: blank dates and numbers, an unknown logical,
// a memo (its text lives in another file) and a character value longer than 255.
TEST(ImportFiles, DbfBlankUnknownMemoAndLongValues)
{
    struct TField
    {
        const char *Name;
        char Type;
        int Length;
    };
    // One field for each special case. The sizes are computed from this list, so the data written
    // further down must follow the same order and widths.
    const TField layout[] = {{"DT", 'D', 8}, {"SUM", 'N', 6}, {"OK", 'L', 1}, {"NOTE", 'M', 10}, {"TEXT", 'C', 300}};
    // Starts at 1 for the deletion mark. With 8, 6, 1, 10 and 300 the record comes to 326 bytes.
    int record = 1;
    for (const TField &f : layout)
        record += f.Length;
    const int header = 32 + int(std::size(layout)) * 32 + 1;
    QByteArray dbf(32, '\0');
    dbf[0] = 3;
    dbf[4] = 2;
    // Sizes are split into a low and a high byte because the record no longer fits in one: 326 is
    // 0x0146, written as 0x46 and then 0x01.
    dbf[8] = char(header & 0xFF);
    dbf[9] = char(header >> 8);
    dbf[10] = char(record & 0xFF);
    dbf[11] = char(record >> 8);
    for (const TField &f : layout) {
        QByteArray d(32, '\0');
        d.replace(0, int(qstrlen(f.Name)), f.Name);
        d[11] = f.Type;
        d[16] = char(f.Length & 0xFF);
        // For a long character field byte 17 holds the high part of the length: 300 is 0x012C, so
        // 0x2C goes to byte 16 and 1 to byte 17. A reader looking at byte 16 alone would see 44
        // characters.
        d[17] = char(f.Length >> 8);
        dbf += d;
    }
    dbf += '\x0D';
    // The 255-character limit falls within the run of x, so a y in the result would show that the
    // end of the value was taken.
    const QByteArray text = QByteArray(290, 'x') + QByteArray(10, 'y');
    // The memo field holds a block number, 12, not text. It must come back empty rather than as
    // that number.
    dbf += ' ' + QByteArray(8, ' ') + QByteArray(6, ' ') + "?" + QByteArray("        12") + text;
    dbf += ' ' + QByteArray("20261205") + QByteArray("  12.5") + "T" + QByteArray(10, ' ') + QByteArray("short").leftJustified(300, ' ');
    const TDbfTable d = ReadDbf(dbf, TCodePage::Cp866);
    EXPECT_EQ(d.Fields, (QStringList{"DT", "SUM", "OK", "NOTE", "TEXT"}));
    ASSERT_EQ(d.Records.size(), 2);
    // Blank date, blank number and "?" come out as empty text, not as zero or "no", so a mapping
    // sees no value at all.
    EXPECT_EQ(d.Records[0], (QStringList{QString(), QString(), QString(), QString(), QString(255, u'x')}));
    // This record reads correctly only if the step over the previous one used the full 326 bytes,
    // although its text was cut to 255 characters.
    EXPECT_EQ(d.Records[1], (QStringList{"05.12.2026", "12.5", "1", QString(), "short"}));
}

// A workbook's bytes, its sheets given as rows of texts.
QByteArray Workbook(const QList<QList<QStringList>> &ASheets)
{
    // The directory and the workbook in it are deleted when this object goes out of scope, so the
    // bytes have to be read before the function returns.
    QTemporaryDir dir;
    // The library takes a plain char path. The named array keeps the buffer alive for the call
    // that uses its pointer.
    const QByteArray path = dir.filePath(QStringLiteral("t.xlsx")).toLocal8Bit();
    lxw_workbook *wb = workbook_new(path.constData());
    for (const auto &sheet : ASheets) {
        lxw_worksheet *s = workbook_add_worksheet(wb, nullptr);
        // A sheet given without rows skips the loops and stays in the book as an empty sheet,
        // which the refusal cases rely on.
        for (int r = 0; r < sheet.size(); ++r)
            for (int c = 0; c < sheet[r].size(); ++c)
                worksheet_write_string(s, lxw_row_t(r), lxw_col_t(c), sheet[r][c].toUtf8().constData(), nullptr);
    }
    // Closing is what writes the file and frees the workbook, so it must come before reading. A
    // failure gives an empty array, which the caller checks for.
    if (workbook_close(wb) != LXW_NO_ERROR)
        return {};
    QFile f(QString::fromLocal8Bit(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A spreadsheet is read from the sheet asked for; a sheet the book lacks gives its first one; a
// sheet of less than two used cells is refused as the spreadsheet server refused it.
TEST(ImportFiles, SpreadsheetSheetsAndTheRangesThatAreNone)
{
    // Sheets 1 and 2 are tables with the same header but different codes, so the code tells which
    // one was read. Sheet 3 has one used cell and sheet 4 has none.
    const QByteArray book = Workbook({{{QStringLiteral("Код"), QStringLiteral("Цена")}, {QStringLiteral("7495"), QStringLiteral("1.50")}},
                                      {{QStringLiteral("Код"), QStringLiteral("Цена")}, {QStringLiteral("49"), QStringLiteral("2.10")}},
                                      {{QStringLiteral("один")}},
                                      {}});
    ASSERT_FALSE(book.isEmpty());
    TImportReadOptions o;
    o.Format = TFileFormat::ffXLS;
    o.HeaderInLine = 1;
    o.SkipFirst = 1;
    // Each entry is the sheet asked for, the sheet expected to be read and the code found there.
    // Sheets count from 1, so both 0 and 9 are absent from this book and lead to sheet 1. The
    // first entry names the tuple type and the others take it.
    for (const auto &[sheet, read, code] : {std::tuple{0, 1, "7495"}, {2, 2, "49"}, {9, 1, "7495"}}) {
        o.Sheet = sheet;
        const TImportTable t = ReadImportBytes(book, o);
        EXPECT_EQ(t.Sheet, read) << sheet;
        ASSERT_EQ(t.Rows.size(), 1) << sheet;
        EXPECT_EQ(t.Value(t.Rows[0], QStringLiteral("Код")), QString::fromUtf8(code)) << sheet;
    }
    for (int sheet : {3, 4}) {
        o.Sheet = sheet;
        // The exception is caught by hand because its text is compared as well, and users may know
        // that text from earlier imports.
        try {
            ReadImportBytes(book, o);
            // Reached only when nothing was thrown. It records the failure without leaving the
            // loop, so the next sheet is still tried.
            ADD_FAILURE() << sheet;
        } catch (const EbvxException &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Сервер Excel вернул некорректный массив данных")) << sheet;
        }
    }
    o.Sheet = 2;
    EXPECT_THROW(ReadImportBytes(QByteArray("plain text"), o), EbvxException);
}

TEST(ImportFiles, AMappingRowReadsByNameFallsBackToItsNumberAndCutsPositionalTextByStartAndWidth)
{
    TImportTable csv;
    csv.Fields = QStringList{QStringLiteral("Счёт"), QStringLiteral("Сумма"), QStringLiteral("Дата")};
    const TImportTable::TRow row{3, QString(), QStringList{QStringLiteral("ЛС-1"), QStringLiteral("10,50"), QString()}};
    TImportTable txt;
    // Positional text has no fields and no split values; the row carries just the raw line, from
    // which the mapping cuts. Positions count characters, not bytes: "ЛС-0001" takes 1 to 7, the
    // amount 10 to 15 and the surname starts at 17.
    const TImportTable::TRow line{1, QStringLiteral("ЛС-0001  125.40 Иванов"), {}};
    const struct
    {
        const TImportTable &Table;
        const TImportTable::TRow &Row;
        const char *Name;
        int Position, Width;
        const char *Expected;
    } cases[] = {
        {csv, row, "сумма", 0, 0, "10,50"},    // by name, letter case aside
        {csv, row, "Сумма", 1, 0, "10,50"},    // a name the file has wins over the number
        {csv, row, "Дата", 1, 0, ""},          // ... even when its value is empty
        {csv, row, "Итог", 2, 0, "10,50"},     // a name the file lacks falls back to the number
        {csv, row, "", 1, 0, "ЛС-1"},          // no name: the number
        {csv, row, "", 4, 0, ""},              // beyond the row's values
        {csv, row, "Итог", 0, 0, ""},          // neither
        {csv, row, "#2", 0, 0, "10,50"},       // older rows: the number in the name
        {txt, line, "", 10, 6, "125.40"},      // position and width
        {txt, line, "", 17, 0, "Иванов"},      // width 0: to the end of the line
        {txt, line, "", 17, 50, "Иванов"},     // a line ending first gives fewer characters
        {txt, line, "", 40, 3, ""},            // beyond the line
        {txt, line, "Счёт", 0, 0, ""},         // no position: nothing
        {txt, line, "1,7", 0, 0, "ЛС-0001"},   // older rows: "start,length"
    };
    for (const auto &c : cases) {
        TImportMapping m{QStringLiteral("f"), QString::fromUtf8(c.Name), {}, {}, true, c.Position, c.Width};
        EXPECT_EQ(c.Table.Value(c.Row, m), QString::fromUtf8(c.Expected)) << c.Name << " " << c.Position << "," << c.Width;
    }
    // Older file fields move into the number and position columns; names stay names.
    const struct
    {
        const char *FileField;
        // "12, 4" shows that a blank after the comma is accepted. "#x" and "1,2,3" do not fit the
        // old forms exactly, so they remain names and the numbers stay 0.
        const char *Name;
        int Position, Width;
    } older[] = {{"#3", "", 3, 0}, {"12, 4", "", 12, 4}, {"Сумма", "Сумма", 0, 0}, {"#x", "#x", 0, 0}, {"1,2,3", "1,2,3", 0, 0}};
    for (const auto &o : older) {
        TImportMapping m{QStringLiteral("f"), QString::fromUtf8(o.FileField), {}, {}, true};
        // Changes the mapping in place: a recognised old form is moved to Position and Width and
        // the name is emptied, so the name no longer takes part in the lookup.
        NormalizeImportMapping(m);
        EXPECT_EQ(m.FileField, QString::fromUtf8(o.Name)) << o.FileField;
        EXPECT_EQ(m.Position, o.Position) << o.FileField;
        EXPECT_EQ(m.Width, o.Width) << o.FileField;
    }
}

TEST(ImportFiles, ValuesConvertByTheFieldsType)
{
    struct Case
    {
        const char *value, *format;
        TImportFieldType type;
        int maxSize;
        QVariant expected;
    };
    // Decimal results are expected as text, which keeps their digits exact. The first separator
    // becomes the decimal point and later ones are dropped, so "1,234.56" gives 1.23456. Text
    // without a digit, an impossible month and a mask without a date all give a null value. In
    // masks mm is the month and nn the minutes.
    const QList<Case> cases = {
        {"1 234,56 руб.", "", TImportFieldType::Decimal, 0, QStringLiteral("1234.56")},
        {"-12.5", "", TImportFieldType::Decimal, 0, QStringLiteral("-12.5")},
        {"1,234.56", "", TImportFieldType::Decimal, 0, QStringLiteral("1.23456")},
        {"-7", "", TImportFieldType::Integer, 0, QVariant(qint64(-7))},
        {"руб.", "", TImportFieldType::Decimal, 0, QVariant()},
        // Money keeps four places, rounded half away from zero.
        {"1.23456", "", TImportFieldType::Currency, 0, QStringLiteral("1.2346")},
        {"-2,99995", "", TImportFieldType::Currency, 0, QStringLiteral("-3")},
        {"-0.00004", "", TImportFieldType::Currency, 0, QStringLiteral("0")},
        {"1 234,5", "", TImportFieldType::Currency, 0, QStringLiteral("1234.5")},
        {"0123456789AB", "", TImportFieldType::String, 10, QStringLiteral("0123456789")},
        {" 01.02.2021 10:15 ", "", TImportFieldType::DateTime, 0, QDateTime(QDate(2021, 2, 1), QTime(10, 15))},
        {"01.02.2021", "", TImportFieldType::Date, 0, QDate(2021, 2, 1)},
        {"05.03.2021 14:30", "dd.mm.yyyy hh:nn", TImportFieldType::DateTime, 0, QDateTime(QDate(2021, 3, 5), QTime(14, 30))},
        {"2021-13-01", "yyyy-mm-dd", TImportFieldType::Date, 0, QVariant()},
        {"14:30", "hh:nn", TImportFieldType::DateTime, 0, QVariant()},
        {"", "", TImportFieldType::String, 0, QVariant()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ConvertImportValue(QString::fromUtf8(c.value), QString::fromUtf8(c.format), c.type, c.maxSize), c.expected)
            << c.value << " / " << c.format;
    // A format counts as computed only when an expression follows the prefix; the bare prefix on
    // the next line does not.
    EXPECT_TRUE(IsSQLFormat(QStringLiteral("sql:upper(%)")));
    EXPECT_FALSE(IsSQLFormat(QStringLiteral("SQL:")));
}

TEST(ImportFiles, MappingFillsRecordsDropsRowsWithBadMaskedDatesAndComputesEachDistinctValueOnce)
{
    TImportReadOptions o;
    o.Format = TFileFormat::ffTXTCSV;
    o.HeaderInLine = 1;
    const TImportTable t = ReadImportBytes(
        QByteArray("acc;dt;sum;inn\nab;01.12.2026;10,5;77-01 234 567\nAB;31.13.2026;1;x\nAB;02.12.2026;2;нет\n"), o);
    // The last field has no mapping. It is filled from the row's own line number because its name
    // is passed to the mapping call.
    const QList<TImportTargetField> fields = {{QStringLiteral("account_no"), TImportFieldType::String, 0},
                                              {QStringLiteral("create_dt"), TImportFieldType::DateTime, 0},
                                              {QStringLiteral("summ"), TImportFieldType::Decimal, 0},
                                              {QStringLiteral("inn"), TImportFieldType::String, 12},
                                              {QStringLiteral("file_line_no"), TImportFieldType::Integer, 0}};
    const QList<TImportMapping> map = {{QStringLiteral("account_no"), QStringLiteral("acc"), QStringLiteral("sql:upper(%)"), {}, true},
                                       {QStringLiteral("create_dt"), QStringLiteral("dt"), QStringLiteral("dd.mm.yyyy"), {}, true},
                                       {QStringLiteral("summ"), QStringLiteral("sum"), {}, {}, true},
                                       {QStringLiteral("inn"), QStringLiteral("inn"), {}, {}, true}};
    int calls = 0;
    QStringList sent;
    // Stands in for the database. It receives the expression without its "sql:" prefix and a list
    // of distinct values, and must return one result per value in the same order, since results
    // are matched back by position.
    const auto sql = [&](const QString &expr, const QStringList &values, TImportFieldType) {
        ++calls;
        sent = values;
        EXPECT_EQ(expr, QStringLiteral("upper(%)"));
        QVariantList r;
        for (const auto &v : values)
            r << v.toUpper();
        return r;
    };
    // Digits only for INN, as the payment import asks.
    const auto hook = [](const TImportTargetField &f, const QString &text, QVariant &value) {
        // Returning false leaves the field to the ordinary conversion. Returning true makes the
        // hook's value final, even when it is null.
        if (f.Name != QStringLiteral("inn"))
            return false;
        QString digits;
        for (const QChar c : text)
            if (c.isDigit())
                digits += c;
        // Cutting to the field's size is done here because the ordinary conversion is bypassed.
        // "77-01 234 567" becomes "7701234567", ten digits within the limit of 12, while "нет" has
        // none and becomes null.
        value = digits.isEmpty() ? QVariant() : QVariant(digits.left(f.MaxSize));
        return true;
    };
    const TImportResult r = MapImportRows(t, map, fields, QStringLiteral("file_line_no"), sql, hook);
    // One call serves the whole column, however many rows there are.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(sent, QStringList{QStringLiteral("ab")}); // "AB" shares the result of the form met first
    EXPECT_EQ(r.Dropped, 1);
    ASSERT_EQ(r.Records.size(), 2);
    EXPECT_EQ(r.Records[0].value(QStringLiteral("account_no")), QStringLiteral("AB"));
    EXPECT_EQ(r.Records[0].value(QStringLiteral("summ")), QStringLiteral("10.5"));
    EXPECT_EQ(r.Records[0].value(QStringLiteral("inn")), QStringLiteral("7701234567"));
    EXPECT_EQ(r.Records[0].value(QStringLiteral("file_line_no")), 2);
    // A null value is left out of the record altogether, so a consumer can tell "not given" from a
    // value.
    EXPECT_FALSE(r.Records[1].contains(QStringLiteral("inn")));
    EXPECT_EQ(r.Records[1].value(QStringLiteral("file_line_no")), 4);
    // Without a database, computed values refuse the run.
    EXPECT_THROW(MapImportRows(t, map, fields, {}), EbvxException);
}

TEST(ImportFiles, ComputedResultsTakeTheTypeOfTheirField)
{
    TImportReadOptions o;
    o.Format = TFileFormat::ffTXTCSV;
    const TImportTable t = ReadImportBytes(QByteArray("v\n"), o);
    // The database's text of a result, as each kind of field stores it.
    const struct
    {
        TImportFieldType type;
        int maxSize;
        const char *result;
        QVariant expected;
    } cases[] = {
        {TImportFieldType::Currency, 0, "1.23456", QStringLiteral("1.2346")},
        {TImportFieldType::Currency, 0, "-0.00005", QStringLiteral("-0.0001")},
        {TImportFieldType::Decimal, 0, "1.23456", QStringLiteral("1.23456")},
        {TImportFieldType::Integer, 0, "2.5", qint64(3)},
        {TImportFieldType::Boolean, 0, "0", false},
        {TImportFieldType::Boolean, 0, "1", true},
        {TImportFieldType::String, 3, "abcdef", QStringLiteral("abc")},
        {TImportFieldType::Date, 0, "2021-02-01", QDate(2021, 2, 1)},
        {TImportFieldType::DateTime, 0, "2021-02-01 10:15:00", QDateTime(QDate(2021, 2, 1), QTime(10, 15))},
    };
    const QList<TImportMapping> map = {{QStringLiteral("f"), QStringLiteral("#1"), QStringLiteral("sql:upper(%)"), {}, true}};
    for (const auto &c : cases) {
        const auto sql = [&](const QString &, const QStringList &, TImportFieldType) {
            return QVariantList{QString::fromUtf8(c.result)};
        };
        // The empty name means that no line number field is filled. The target type changes from
        // case to case while the mapping stays the same, so the type alone decides the conversion.
        const TImportResult r = MapImportRows(t, map, {{QStringLiteral("f"), c.type, c.maxSize}}, {}, sql);
        ASSERT_EQ(r.Records.size(), 1) << c.result;
        EXPECT_EQ(r.Records[0].value(QStringLiteral("f")), c.expected) << c.result;
    }
    // A null result leaves the field unset; a text for a number ends the run.
    const auto none = [](const QString &, const QStringList &, TImportFieldType) { return QVariantList{QVariant()}; };
    EXPECT_FALSE(MapImportRows(t, map, {{QStringLiteral("f"), TImportFieldType::Currency, 0}}, {}, none)
                     .Records.value(0)
                     .contains(QStringLiteral("f")));
    const auto word = [](const QString &, const QStringList &, TImportFieldType) { return QVariantList{QStringLiteral("abc")}; };
    EXPECT_THROW(MapImportRows(t, map, {{QStringLiteral("f"), TImportFieldType::Currency, 0}}, {}, word), EbvxException);
}

TEST(ImportFiles, TemplateOptionsRoundTrip)
{
    TImportReadOptions o;
    o.Format = TFileFormat::ffDBF;
    o.Charset = TFileCharset::fcDOS;
    o.Separator = u'|';
    o.HeaderInLine = 2;
    o.SkipFirst = 2;
    // The trailing blank is part of the prefix and must survive being written and parsed.
    o.CommentChars = QStringLiteral("rem ");
    const QString text = FormatTemplateOptions(TemplateFromReadOptions(o));
    const TImportReadOptions back = ReadOptionsFromTemplate(ParseTemplateOptions(text));
    EXPECT_EQ(back.Format, o.Format);
    EXPECT_EQ(back.Charset, o.Charset);
    EXPECT_EQ(back.Separator, o.Separator);
    EXPECT_EQ(back.HeaderInLine, 2);
    EXPECT_EQ(back.CommentChars, o.CommentChars);
    EXPECT_EQ(back.SkipFirst, 2);
    // Entries end with character 7. Keys are found regardless of letter case, while the value
    // keeps its own.
    EXPECT_EQ(ParseTemplateOptions(QStringLiteral("Payment_Code=BK") + QChar(7)).value(QStringLiteral("payment_code")),
              QStringLiteral("BK"));
    // Fixes the stored form itself: the words used as values and the order of the first three
    // entries. The round trip above would not notice a change made to both writing and parsing.
    EXPECT_TRUE(text.startsWith(QStringLiteral("file_format=dbf") + QChar(7) + QStringLiteral("charset=dos") + QChar(7) +
                                QStringLiteral("field_separator=|") + QChar(7)));
    // The header alone skips the lines up to it; older templates kept numbers.
    const auto opts = [](const QString &AText) { return ReadOptionsFromTemplate(ParseTemplateOptions(AText)); };
    const QChar b(7);
    EXPECT_EQ(opts(QStringLiteral("header_in_line=3") + b + QStringLiteral("skip_first_lines=0") + b).SkipFirst, 3);
    // Older templates used other key names too, such as "format" for "file_format" and "separator"
    // for "field_separator". Their numbers are translated: format 1 to delimited text, charset 2
    // to UTF-8 and separator 1 to a comma.
    const TImportReadOptions old = opts(QStringLiteral("format=1") + b + QStringLiteral("charset=2") + b +
                                        QStringLiteral("separator=1") + b + QStringLiteral("header=1") + b +
                                        QStringLiteral("skip_first=1") + b);
    EXPECT_EQ(old.Format, TFileFormat::ffTXTCSV);
    EXPECT_EQ(old.Charset, TFileCharset::fcUTF8);
    EXPECT_EQ(old.Separator, u',');
    EXPECT_EQ(old.SkipFirst, 1);
}

TEST(ImportFiles, AContainerOffersItsFieldsAsItsImportElementSays)
{
    TbuDataContainer c(nullptr, QStringLiteral("payment_file_lines"));
    c.CreateField(QStringLiteral("line_id"), fkData, ftuInt64)->SetCaption(QStringLiteral("Ид."));
    TbuField *name = c.CreateField(QStringLiteral("name"), fkData, ftuString);
    name->SetMaxSize(20);
    name->SetCaption(QStringLiteral("Имя"));
    c.CreateField(QStringLiteral("summ"), fkData, ftuCurrency);
    c.CreateField(QStringLiteral("paid"), fkData, ftuDateTime);
    c.CreateField(QStringLiteral("body"), fkData, ftuBLOB);
    c.CreateField(QStringLiteral("line_no"), fkData, ftuInteger);
    QStringList captions;
    const QList<TImportTargetField> fields = TImportData::ContainerFields(&c, &captions);
    // A large object takes no file value; the others are typed by their data type.
    ASSERT_EQ(fields.size(), 5);
    EXPECT_EQ(fields[1].Type, TImportFieldType::String);
    EXPECT_EQ(fields[1].MaxSize, 20);
    EXPECT_EQ(fields[2].Type, TImportFieldType::Currency);
    EXPECT_EQ(fields[3].Type, TImportFieldType::DateTime);
    EXPECT_EQ(fields[4].Type, TImportFieldType::Integer);
    // Captions run parallel to the returned fields, so index 1 is the same field in both lists.
    EXPECT_EQ(captions.value(1), QStringLiteral("Имя"));

    struct TCase
    {
        const char *Xml;
        bool Present;
        QString LineNo;
        QStringList Offered;
    };
    const TCase cases[] = {
        // Names excluded exactly, letter case included; the element's name in any case.
        {"<container name=\"c\"><Import lineno=\"line_no\" exclude=\"LINE_ID;line_no\"/></container>", true,
         QStringLiteral("line_no"),
         {QStringLiteral("line_id"), QStringLiteral("name"), QStringLiteral("summ"), QStringLiteral("paid")}},
        {"<container name=\"c\"><import/></container>", true, QString(),
         {QStringLiteral("line_id"), QStringLiteral("name"), QStringLiteral("summ"), QStringLiteral("paid"),
          QStringLiteral("line_no")}},
        // Only a direct child counts; without one nothing is offered.
        {"<container name=\"c\"><fields><import exclude=\"name\"/></fields></container>", false, QString(), {}},
    };
    for (const TCase &k : cases) {
        // The document is held in a variable because the root element passed on the next line
        // belongs to it.
        const auto doc = ParseXMLText(QByteArray(k.Xml), true);
        // The candidates are the container's fields found above, and the offered names keep their
        // order.
        const TImportData::TContainerImport r = TImportData::ReadContainerImport(doc->RootElement(), fields);
        EXPECT_EQ(r.Present, k.Present) << k.Xml;
        EXPECT_EQ(r.FileLineNoField, k.LineNo) << k.Xml;
        EXPECT_EQ(r.ImportFields, k.Offered) << k.Xml;
    }
    // A missing element is accepted and reads as a container without import settings.
    EXPECT_FALSE(TImportData::ReadContainerImport(nullptr, fields).Present);
}

} // namespace
