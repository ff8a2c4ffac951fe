// Workbooks written with libxlsxwriter are read back cell by cell; what is no workbook refuses.
#include "sheet/sheet_reader.h"

#include "ground/exceptions.h"
#include "testdb.h"

#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <gtest/gtest.h>
#include <xlsxwriter.h>

namespace {

TEST(SheetReader, XlsxCellsKeepTheirPlaceTextNumbersAndSheets)
{
    QTemporaryDir dir;
    const QByteArray path = dir.filePath(QStringLiteral("t.xlsx")).toLocal8Bit();
    lxw_workbook *wb = workbook_new(path.constData());
    lxw_worksheet *s1 = workbook_add_worksheet(wb, "first");
    worksheet_write_string(s1, 0, 0, "Счёт", nullptr);
    worksheet_write_string(s1, 0, 1, "Сумма", nullptr);
    worksheet_write_string(s1, 1, 0, "ЛС-102001", nullptr);
    worksheet_write_number(s1, 1, 1, 157.25, nullptr);
    worksheet_write_number(s1, 3, 2, 12, nullptr);
    lxw_worksheet *s2 = workbook_add_worksheet(wb, "second");
    worksheet_write_string(s2, 0, 0, "второй", nullptr);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    QFile f(QString::fromLocal8Bit(path));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();

    const QList<QStringList> rows = ReadSheet(bytes, 0);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0], (QStringList{QStringLiteral("Счёт"), QStringLiteral("Сумма")}));
    EXPECT_EQ(rows[1], (QStringList{QStringLiteral("ЛС-102001"), QStringLiteral("157.25")}));
    EXPECT_TRUE(rows[2].isEmpty());
    EXPECT_EQ(rows[3], (QStringList{QString(), QString(), QStringLiteral("12")}));
    EXPECT_EQ(ReadSheet(bytes, 2).value(0).value(0), QStringLiteral("второй"));
    EXPECT_THROW(ReadSheet(bytes, 3), EbvxException);
    EXPECT_THROW(ReadSheet(QByteArray("plain text"), 0), EbvxException);
    EXPECT_THROW(ReadSheet(QByteArray("\xD0\xCF\x11\xE0 broken"), 0), EbvxException);
}

} // namespace

namespace {

QByteArray Fixture(const char *AName)
{
    QFile f(QStringLiteral("%1/platform/sheet/tests/data/%2").arg(QString::fromStdString(bvxtest::sourceDir()), QLatin1String(AName)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// .xls files are read by freexl in a child process: a workbook comes back whole, with its dates,
// and a file on which freexl writes past its stack buffer (found by fuzzing; ASan and UBSan
// builds stopped there) ends as rows or as an error, never in this process.
TEST(SheetReader, XlsIsReadApartAndADamagedOneEndsAsAnError)
{
    const QByteArray book = Fixture("payments.xls");
    ASSERT_FALSE(book.isEmpty());
    const QList<QStringList> rows = ReadSheet(book, 0);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0], (QStringList{QStringLiteral("Счёт"), QStringLiteral("Дата"), QStringLiteral("Сумма")}));
    EXPECT_EQ(rows[1], (QStringList{QStringLiteral("ЛС-102001"), QStringLiteral("02.12.2026"), QStringLiteral("157.25")}));
    EXPECT_EQ(rows[3].value(0), QStringLiteral("04.12.2026 10:30:00"));
    EXPECT_TRUE(ReadSheet(book, 2).isEmpty());
    EXPECT_THROW(ReadSheet(book, 3), EbvxException);

    const QByteArray damaged = Fixture("text_past_its_buffer.xls");
    ASSERT_FALSE(damaged.isEmpty());
    try {
        ReadSheet(damaged, 0);
    } catch (const EbvxException &) {
    }
    // The reader still works after it.
    EXPECT_EQ(ReadSheet(book, 1).size(), 4);
}

// A damaged .xls whose dimensions claim every row and column of the format but holds no value
// (found by fuzzing: 16 million empty cells were made, sent back from the reading process and
// kept, seconds for 5 KB): a row ends at its last value and the sheet at its last row with one,
// as an .xlsx is read, so this one is an empty sheet.
TEST(SheetReader, AnXlsClaimingTheWholeFormatKeepsNoTrailingEmptyCells)
{
    const QByteArray damaged = Fixture("dimensions_of_the_whole_format.xls");
    ASSERT_FALSE(damaged.isEmpty());
    EXPECT_EQ(ReadSheet(damaged, 0).size(), 0);
}

// A damaged .xls declaring cells that freexl allocates at once, 4 GB for 5 KB (found by fuzzing):
// the reading process may not grow past a gigabyte, so the file ends as the reader's error
// instead of taking the desktop's memory.
TEST(SheetReader, AnXlsWhoseCellsWouldTakeGigabytesEndsAsAnError)
{
    const QByteArray damaged = Fixture("cells_of_the_whole_format.xls");
    ASSERT_FALSE(damaged.isEmpty());
    EXPECT_THROW(ReadSheet(damaged, 0), EbvxException);
}

// A part of an .xlsx that declares 3.4 GB (found by fuzzing, a file of 2 KB) had that much
// allocated and zeroed before a byte was read; the data is now taken as it inflates.
TEST(SheetReader, ThePartSizeAZipDeclaresIsNotAllocated)
{
    const QByteArray book = Fixture("part_declaring_3gb.xlsx");
    ASSERT_FALSE(book.isEmpty());
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    try {
        ReadSheet(book, 0);
    } catch (const EbvxException &) {
    }
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024) << "kB more at the peak";
}

} // namespace
