/*
 * Exports a small record set as text, HTML and DBF and compares the bytes with what is expected.
 * The direct tests choose columns with Cols or ColumnRefs and write into a memory buffer through
 * Written; the last two go through TExportRecords and real files in a temporary folder. Column
 * lists hold plain pointers into a TExportColumns, which must live as long as they are used. The
 * file name hook is static, shared by all TExportRecords objects, so a test that sets it has to
 * clear it again.
 */
#include <gtest/gtest.h>

#include "container_test_support.h"

#include "base/dbf_writer.h"
#include "containers/record_export.h"
#include "ground/codepage.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtEndian>

using namespace bvxcont;

namespace {

// Adds a currency field and two records to the people container. Record 1 leaves fee null, for the
// tests of empty cells; record 2 has a quote, a tab and a line break in its name, for the tests of
// escaping.
struct ExportFixture : PeopleFixture
{
    TbuField *fee = nullptr;
    ExportFixture()
    {
        fee = people->CreateField(QStringLiteral("fee"), fkData, ftuCurrency);
        // The DBF test expects this 10 as the width of the name column when widths come from the
        // metadata.
        name->SetMaxSize(10);
        id->SetAlign(taRightJustify);
        Add(1, QStringLiteral("Иванов"), 10, 100.5);
        TbuRecord r = Add(2, QStringLiteral("Пе\"тр\tов\r\n"), 20, 10);
        // A raw unit is one ten-thousandth, so 12345 is the amount 1.2345.
        fee->SetAsCurrency(r, Currency::FromRaw(12345));
        people->UpdateRecord(r);
    }
    // Returns the columns in the order of the names given, not in field order. A name has to match
    // FieldNames exactly; one that matches nothing is left out without an error. The pointers
    // belong to `owned`, so the caller keeps it alive while using the list.
    QList<TFieldData *> Cols(TExportColumns &owned, const QString &names)
    {
        BuildExportColumns(people->Records(), owned);
        QList<TFieldData *> out;
        for (const QString &n : names.split(u';'))
            for (auto &c : owned)
                if (c->FieldNames == n)
                    out << c.get();
        return out;
    }
};

// Runs an export against a memory device and returns what it wrote. QBuffer writes straight into
// the array, so the bytes are there when fn returns. The device ends with this call, so fn must
// not keep the pointer.
QByteArray Written(const std::function<void(QIODevice *)> &fn)
{
    QByteArray bytes;
    QBuffer dev(&bytes);
    dev.open(QIODevice::ReadWrite);
    fn(&dev);
    return bytes;
}

} // namespace

TEST(RecordExport, TextQuotesTitlesAndFlattensLineBreaks)
{
    ExportFixture f;
    TExportColumns owned;
    const auto cols = f.Cols(owned, QStringLiteral("id;name"));
    QList<std::pair<int, int>> progress;
    // Encoding 0 is the ANSI code page, read back with FromAnsi; the next export uses 1, the OEM
    // one.
    const QByteArray quoted = Written([&](QIODevice *d) {
        ExportRecordSetToText(f.people->Records(), cols, d, [&](int a, int b) { progress.append({a, b}); },
                              QStringLiteral("Список"), 0, u';', etfQuoted | etfTitles);
    });
    // The title is followed by an empty line, then the headings and the rows. In the second name
    // the quote is doubled, the tab disappears and the line break becomes a single space.
    EXPECT_EQ(FromAnsi(quoted), QStringLiteral("Список\r\n\r\n\"id\";\"name\"\r\n\"1\";\"Иванов\"\r\n\"2\";\"Пе\"\"тров \"\r\n"));
    // Two records give three calls: one with 0 before the first record and one after each record.
    EXPECT_EQ(progress, (QList<std::pair<int, int>>{{0, 2}, {1, 2}, {2, 2}}));

    // The separator is itself a quote here. Without etfQuoted nothing is escaped, so the quote
    // inside the name looks just like a separator.
    const QByteArray plain = Written([&](QIODevice *d) {
        ExportRecordSetToText(f.people->Records(), cols, d, {}, QString(), 1, u'"', 0);
    });
    EXPECT_EQ(plain, ToOem(QStringLiteral("1\"Иванов\r\n2\"Пе\"тров \r\n"))) << "unquoted text is written as it is";

    EXPECT_TRUE(Written([&](QIODevice *d) {
                    ExportRecordSetToText(f.people->Records(), cols, d, {}, QString(), 2, u',', 0);
                }).isEmpty())
        << "an unknown encoding writes nothing";
    // An empty column list is an error even though there is no device to write to.
    EXPECT_THROW(ExportRecordSetToText(f.people->Records(), {}, nullptr, {}, QString(), 0, u',', 0), EbvxException);
}

TEST(RecordExport, EmptySetStillWritesTheHeadingAndOneProgressCall)
{
    // The plain PeopleFixture starts without records, which is what this test needs; ExportFixture
    // would add two.
    PeopleFixture f;
    TExportColumns owned;
    BuildExportColumns(f.people->Records(), owned);
    const auto cols = ColumnRefs(owned);
    QList<std::pair<int, int>> progress;
    const QByteArray text = Written([&](QIODevice *d) {
        ExportRecordSetToText(f.people->Records(), cols, d, [&](int a, int b) { progress.append({a, b}); },
                              QStringLiteral("T"), 0, u',', etfTitles);
    });
    EXPECT_EQ(text, QByteArray("T\r\n\r\nid,name,dept,amount,born\r\n"));
    EXPECT_EQ(progress, (QList<std::pair<int, int>>{{0, 0}}));
    const QByteArray html = Written([&](QIODevice *d) {
        ExportRecordSetToHTML(f.people->Records(), {cols.first()}, d, {}, QString(), 2, 0);
    });
    // Encoding 2, which the text export does not know, gives utf-8 here. The table keeps its
    // heading row although no data row follows.
    EXPECT_EQ(html, QByteArray("<html>\r\n<head>\r\n<meta http-equiv=Content-Type content=\"text/html; charset=utf-8\">\r\n"
                               "</head>\r\n<body>\r\n<table border=0 width=100%>\r\n<tr><th>id\r\n</table>\r\n"
                               "</body>\r\n</html>\r\n"));
}

TEST(RecordExport, HtmlEscapesAlignsAndShowsEmptyCells)
{
    ExportFixture f;
    TExportColumns owned;
    const auto cols = f.Cols(owned, QStringLiteral("id;fee"));
    const QByteArray html = Written([&](QIODevice *d) {
        ExportRecordSetToHTML(f.people->Records(), cols, d, {}, QStringLiteral("A<&>\r\nB"), 0, 1);
    });
    EXPECT_TRUE(html.contains("charset=windows-1251"));
    // The title is escaped, and its CR and LF together make one line break tag, not two.
    EXPECT_TRUE(html.contains("<h2><center>A&lt;&amp;&gt;<br>B</center></h2>\r\n"));
    // The null fee of record 1 becomes a non-breaking space, so the cell is not left empty. The id
    // is aligned right because the fixture set that on the field.
    EXPECT_TRUE(html.contains("\r\n<tr><td align=right>1<td align=right>&nbsp;\r\n<tr><td align=right>2<td align=right>1.2345\r\n</table>")) << html.constData();
}

TEST(RecordExport, FormulaColumnsFormatFieldsAndRowNumbers)
{
    ExportFixture f;
    struct Case { const char *fmt; const char *fields; bool valid; const char *value1; };
    // Each %s takes the next field of the list and @@ becomes the row number. For the first record
    // "%s/%s #@@" with name and dept gives "Иванов/10 #1". Fewer directives than fields, too many,
    // or an unknown field are separate matters: the table holds the last two as invalid.
    const Case cases[] = {
        {"%s/%s #@@", "name;dept", true, "Иванов/10 #1"},
        {"100%% %s", "id", true, "100% 1"},
        {"%s-%s", "id", false, nullptr},     // more directives than fields
        {"%d", "id", false, nullptr},        // only %s is a directive
        {"%s", "no_such_field", false, nullptr},
        {"", "name", true, "Иванов"},        // a plain column
        {"x@@", "", true, "x1"},             // a formula column without fields
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fmt);
        TExportColumns cols;
        BuildExportColumns({{QStringLiteral("Заголовок"), QString::fromUtf8(c.fields), QString::fromUtf8(c.fmt), true, 1}},
                           cols, f.people);
        ASSERT_EQ(cols.size(), 1u);
        EXPECT_EQ(cols[0]->Valid, c.valid);
        // The template asks for a checked column in each case, but an invalid one comes out
        // unchecked.
        EXPECT_EQ(cols[0]->Checked, c.valid);
        if (!c.valid)
            continue;
        QString v;
        // The 1 is the row number that replaces @@; it is passed apart from the record, which is
        // at index 0.
        EXPECT_TRUE(cols[0]->GetValue(f.people->Records()->At(0), 1, v));
        EXPECT_EQ(v, QString::fromUtf8(c.value1));
    }
    // A template keeps its order; a plain row shows its stored caption.
    TExportColumns cols;
    // The rows are given with the order numbers 2 and 1, and the columns come out sorted by them:
    // the formula first, the name second.
    BuildExportColumns({{QStringLiteral("Кто"), QStringLiteral("name"), QString(), false, 2},
                        {QString(), QStringLiteral("id;dept"), QStringLiteral("%s:%s"), true, 1}},
                       cols, f.people);
    ASSERT_EQ(cols.size(), 2u);
    // A formula without a caption of its own gets one made of its format and its field list.
    EXPECT_EQ(cols[0]->Caption, QStringLiteral("%s:%s|id;dept"));
    QString title;
    EXPECT_TRUE(cols[0]->GetTitle(title));
    // The heading of a formula column puts the field names in brackets where the values would go.
    EXPECT_EQ(title, QStringLiteral("[id]:[dept]"));
    EXPECT_EQ(cols[1]->Caption, QStringLiteral("Кто"));
    EXPECT_FALSE(cols[1]->Checked);
}

namespace {

struct DbfField { QByteArray name; char type; int len; int dec; };

// Reads the field descriptors back from a DBF header, 32 bytes each, starting at byte 32. The
// header ends with one more byte, hence the strict comparison: with five fields the length is 193,
// so the descriptor at 160 is read (192 < 193) and the loop stops at 192. The name ends at its
// first zero byte.
QList<DbfField> DbfFields(const QByteArray &b)
{
    QList<DbfField> out;
    const int headerLen = qFromLittleEndian<quint16>(b.constData() + 8);
    for (int at = 32; at + 32 < headerLen; at += 32)
        out.append({QByteArray(b.constData() + at), b.at(at + 11), quint8(b.at(at + 16)), quint8(b.at(at + 17))});
    return out;
}

// Cuts out record i, counted from 0. Records have a fixed length that includes one leading byte
// for the deletion mark, so the first field starts at offset 1.
QByteArray DbfRecord(const QByteArray &b, int i)
{
    const int headerLen = qFromLittleEndian<quint16>(b.constData() + 8);
    const int recLen = qFromLittleEndian<quint16>(b.constData() + 10);
    return b.mid(headerLen + i * recLen, recLen);
}

} // namespace

TEST(RecordExport, DbfKeepsWholeNumbersExactAmountsAndBlankNulls)
{
    ExportFixture f;
    TbuRecord big = f.Add(3, QStringLiteral("Big"), 1234567890, 2.25);
    // As an amount this is -9999999999.9999, 16 characters with sign and point: it tests both the
    // width and the exact digits.
    f.fee->SetAsCurrency(big, Currency::FromRaw(-99999999999999));
    f.people->UpdateRecord(big);
    TExportColumns owned;
    const auto cols = f.Cols(owned, QStringLiteral("id;name;dept;fee;born"));
    // The contents must be the same in both modes; just the column widths may differ.
    for (bool optimize : {false, true}) {
        SCOPED_TRACE(optimize ? "optimized" : "metadata widths");
        const QByteArray b = Written([&](QIODevice *d) {
            ExportRecordSetToDBF(f.people->Records(), cols, d, {}, false, optimize, true);
        });
        const QList<DbfField> fields = DbfFields(b);
        ASSERT_EQ(fields.size(), 5);
        EXPECT_EQ(fields[2].name, "DEPT");
        EXPECT_EQ(fields[3].type, 'N');
        EXPECT_EQ(fields[3].dec, 4);
        EXPECT_EQ(fields[4].type, 'D');
        EXPECT_EQ(qFromLittleEndian<quint32>(b.constData() + 4), 3u);
        const QByteArray r3 = DbfRecord(b, 2);
        EXPECT_TRUE(r3.contains("1234567890")) << "a ten-digit integer is not cut";
        EXPECT_TRUE(r3.contains("-9999999999.9999"));
        const QByteArray r1 = DbfRecord(b, 0);
        // Skips the deletion mark and the three columns before fee. The widths are read from the
        // file because they depend on the mode.
        const int feeAt = 1 + fields[0].len + fields[1].len + fields[2].len;
        EXPECT_EQ(r1.mid(feeAt, fields[3].len), QByteArray(fields[3].len, ' ')) << "a null amount is blank, not 0";
        EXPECT_EQ(DbfRecord(b, 1).mid(feeAt, fields[3].len).trimmed(), QByteArray("1.2345"));
        EXPECT_EQ(b.back(), '\x1A');
        if (optimize) {
            // Optimized widths fit the longest value present: ids 1 to 3 need one character, and
            // the dept 1234567890 needs ten.
            EXPECT_EQ(fields[0].len, 1);
            EXPECT_EQ(fields[2].len, 10);
        } else {
            // The longest 32-bit value, -2147483648, takes 11 characters with its sign.
            EXPECT_GE(fields[0].len, 11) << "wide enough for any 32-bit value";
            EXPECT_EQ(fields[1].len, 10);
        }
    }
}

TEST(RecordExport, ScriptExportWritesTheChosenFieldsToAFile)
{
    ExportFixture f;
    QTemporaryDir dir;
    TExportRecords e;
    e.Recordset = f.people->Records();
    // "NAME" finds the field in spite of its case, and the order given here does not carry over to
    // the file.
    e.SetFieldNames(QStringLiteral("NAME;id"));
    e.FileName = dir.filePath(QStringLiteral("out.csv"));
    EXPECT_TRUE(e.ExportToCSV(true, QString()));
    QFile file(e.FileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().split('\r').first(), QByteArray("\"id\",\"name\"")) << "columns stay in field order";
    e.SetFieldNames(QStringLiteral("nothing"));
    // No field matches, so there is no column to export, and that is an error rather than an empty
    // file.
    EXPECT_THROW(e.ExportToDBF(), EbvxException);
}

TEST(RecordExport, ScriptExportAsksForAFileThatExistsOrHasNoFolder)
{
    ExportFixture f;
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("old.csv"));
    {
        QFile old(existing);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("keep");
    }
    struct Case
    {
        QString name;
        bool asked;
    };
    // A name is taken without asking when its folder is given and no such file exists yet. An
    // existing file, a name without a folder and an empty name each lead to one question.
    const Case cases[] = {
        {dir.filePath(QStringLiteral("new.csv")), false},
        {existing, true},
        {QStringLiteral("bare.csv"), true},
        {QString(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QStringList asks;
        const QString chosen = dir.filePath(QStringLiteral("chosen.csv"));
        // The chosen file may be left from the previous case; then the size check at the end would
        // pass even if this export wrote nothing.
        QFile::remove(chosen);
        // The hook refers to asks and chosen, which end with this pass of the loop. It is set anew
        // in each pass and replaced after the loop before the next export.
        TExportRecords::AskFileNameHook = [&](const QString &AExt, const QString &AFilter, const QString &AName) {
            asks << AExt + u' ' + AFilter + u' ' + AName;
            return chosen;
        };
        TExportRecords e;
        e.Recordset = f.people->Records();
        e.FileName = c.name;
        EXPECT_TRUE(e.ExportToCSV(false, QString()));
        if (c.asked) {
            ASSERT_EQ(asks.size(), 1);
            EXPECT_EQ(asks[0], QStringLiteral("csv Файлы с разделителями (*.csv)|*.csv ") + c.name);
            // The answer is stored in FileName, so the caller can see where the file went.
            EXPECT_EQ(e.FileName, chosen);
        } else {
            EXPECT_TRUE(asks.isEmpty());
            EXPECT_EQ(e.FileName, c.name);
        }
        EXPECT_GT(QFileInfo(e.FileName).size(), 0);
    }
    // Cancel writes nothing and says so; the DBF form asks with its own filter.
    QStringList asks;
    // An empty answer means cancel: the export returns false and does not throw, and the existing
    // file keeps its contents.
    TExportRecords::AskFileNameHook = [&](const QString &AExt, const QString &AFilter, const QString &) {
        asks << AExt + u' ' + AFilter;
        return QString();
    };
    TExportRecords e;
    e.Recordset = f.people->Records();
    e.FileName = existing;
    EXPECT_FALSE(e.ExportToDBF());
    EXPECT_EQ(asks, QStringList{QStringLiteral("dbf Файлы dBase (*.dbf)|*.dbf")});
    QFile old(existing);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("keep"));
    // Without a dialog a name is used as it stands; none at all is an error.
    TExportRecords::AskFileNameHook = nullptr;
    e.FileName.clear();
    // With neither a dialog nor a name there is nowhere to write, so this throws where a cancelled
    // dialog just returned false.
    EXPECT_THROW(e.ExportToDBF(), EbvxException);
    e.FileName = existing;
    EXPECT_TRUE(e.ExportToDBF());
    // The earlier readAll left the position at the end of the file, so the handle has to go back
    // to the start to read the new contents. The first byte of a DBF file, 3, shows that "keep"
    // was overwritten.
    EXPECT_TRUE(old.seek(0));
    EXPECT_TRUE(old.readAll().startsWith('\x03'));
}
