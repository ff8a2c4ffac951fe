// The checks of a file chosen for a client's stored files: the chooser's filter and the size
// limit of the installation.
#include "requests/data/client_files.h"

#include "ground/exceptions.h"

#include <QLocale>

#include <gtest/gtest.h>

// Checks which file names a chooser filter accepts, how the size limit is read from its text, and
// how CheckClientFile applies both. The filter cases run from a table, while the limit is first
// parsed under two locales and then tested at its boundaries. Refusals are checked by exception,
// and for two of them by message text as well.
TEST(ClientFileChecks, FilterMasks)
{
    // A filter is made of caption and mask pairs split by bars, with semicolons between masks. The
    // rows fix that a match in any pair is enough, that case is ignored, that a filter without
    // masks accepts everything, that *.* takes a name with no dot, and that ? stands for exactly
    // one character.
    const struct
    {
        const char *filter, *name;
        bool accepted;
    } cases[] = {
        {"", "anything.exe", true},
        {"Документы|*.doc;*.pdf", "A.DOC", true},
        {"Документы|*.doc;*.pdf", "/home/u/a.txt", false},
        // Blanks after the separator do not make a mask that refuses everything.
        {"Документы|*.doc; *.pdf", "report.pdf", true},
        {"Word|*.doc|PDF|*.pdf", "x.pdf", true},
        {"Все|*.*", "noext", true},
        {"Без масок", "a.txt", true},
        {"Одна|file?.txt", "file1.txt", true},
        {"Одна|file?.txt", "file12.txt", false},
        {"Набор|[ab]*.txt", "b1.txt", true},
        {"Набор|[ab]*.txt", "c1.txt", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ClientFileMatchesFilter(QString::fromUtf8(c.filter), QString::fromUtf8(c.name)), c.accepted)
            << c.filter << " / " << c.name;
}

// The limit in megabytes, read the same whatever the user's number format.
TEST(ClientFileChecks, SizeLimit)
{
    // Russian writes decimals with a comma and English with a point; under either, both spellings
    // must give 0.5 * 1048576 = 524288.
    for (const QLocale &l : {QLocale(QLocale::Russian), QLocale(QLocale::English)}) {
        QLocale::setDefault(l);
        EXPECT_EQ(ClientFileSizeLimit(QStringLiteral("0.5")), 524288);
        EXPECT_EQ(ClientFileSizeLimit(QStringLiteral("0,5")), 524288);
        // Zero is a real limit of no bytes, distinct from the -1 given for empty, negative or
        // unreadable text.
        EXPECT_EQ(ClientFileSizeLimit(QStringLiteral("0")), 0);
        EXPECT_EQ(ClientFileSizeLimit(QString()), -1);
        EXPECT_EQ(ClientFileSizeLimit(QStringLiteral("-1")), -1);
        EXPECT_EQ(ClientFileSizeLimit(QStringLiteral("много")), -1);
        // 8192 MB is 8589934592 bytes, more than 32 bits can hold.
        EXPECT_EQ(ClientFileSizeLimit(QStringLiteral("8192")), 8192ll * 1048576);
    }
    // The default locale is shared by the whole process, so it is put back before the remaining
    // checks and other tests run.
    QLocale::setDefault(QLocale::c());

    EXPECT_NO_THROW(CheckClientFile(QString(), QStringLiteral("0.5"), QStringLiteral("a.bin"), 524288));
    // The message is checked too, hence try and catch; ADD_FAILURE is reached only when nothing
    // was thrown.
    try {
        CheckClientFile(QString(), QStringLiteral("0.5"), QStringLiteral("a.bin"), 524289);
        ADD_FAILURE() << "one byte over the limit";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Размер выбранного файла превышает допустимый лимит (")))
            << e.Message().toStdString();
        // The unit follows a no-break space; the number before it is not compared.
        EXPECT_TRUE(e.Message().endsWith(QString(QChar(0x00A0)) + QStringLiteral("Мб)")));
    }
    // With a limit of zero, one byte is refused and an empty file passes.
    EXPECT_THROW(CheckClientFile(QString(), QStringLiteral("0"), QStringLiteral("a.bin"), 1), Exception);
    EXPECT_NO_THROW(CheckClientFile(QString(), QStringLiteral("0"), QStringLiteral("a.bin"), 0));
    // Sizes beyond 4 GiB are compared whole.
    EXPECT_THROW(CheckClientFile(QString(), QStringLiteral("4096"), QStringLiteral("a.iso"), (4ll << 30) + 1),
                 Exception);
    // An empty limit text means no limit, so even 5 GiB passes.
    EXPECT_NO_THROW(CheckClientFile(QString(), QString(), QStringLiteral("a.iso"), 5ll << 30));
    try {
        CheckClientFile(QStringLiteral("Документы|*.doc"), QString(), QStringLiteral("a.txt"), 1);
        ADD_FAILURE() << "the filter refuses";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Выбранный файл не соответствует фильтру: Документы|*.doc"));
    }
}
