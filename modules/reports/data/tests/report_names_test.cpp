// The names the template manager gives imported templates and exported template files.
#include "reports/data/report_store.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// A run is what counts, so a space, which is kept, splits one in two.
TEST(ReportNames, SafeFileNameReplacesEachRunOfUnsafeCharactersByOneUnderscore)
{
    // In the third case the colon and the quote after Счёт have a kept space between them and give
    // "_ _", while the adjacent ">?" at the end shrinks to a single "_". The second input holds
    // two backslashes once C++ has read the literal.
    const std::pair<const char *, const char *> cases[] = {
        {"Акт/2026", "Акт_2026"},
        {"a\\\\b", "a_b"},
        {"Счёт: \"№1\" <копия>?", "Счёт_ _№1_ _копия_"},
        {"x*|/y", "x_y"},
        {"обычное имя", "обычное имя"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(SafeFileName(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(ReportNames, AnImportedTemplateTakesTheFilesBaseNameThenTheDateThenANumber)
{
    const QDate today(2026, 3, 9);
    EXPECT_EQ(UniqueReportName("/tmp/in/Счёт.xml", {"Акт"}, today), "Счёт");
    // The date is added only when the plain name is taken, as dd.MM.yyyy in square brackets.
    EXPECT_EQ(UniqueReportName("/tmp/in/Счёт.xml", {"Счёт"}, today), "Счёт [09.03.2026]");
    // Numbers start at 2, since the dated name without one is the first of its kind.
    EXPECT_EQ(UniqueReportName("/tmp/in/Счёт.xml", {"Счёт", "Счёт [09.03.2026]"}, today), "Счёт [09.03.2026] {2}");
    EXPECT_EQ(UniqueReportName("Счёт.xml", {"Счёт", "Счёт [09.03.2026]", "Счёт [09.03.2026] {2}"}, today),
              "Счёт [09.03.2026] {3}");
}

TEST(ReportNames, AnExportedFileTakesTheCurrentTemplatesIdThenANumber)
{
    QSet<QString> taken;
    // Captures taken by reference, so each path added below pushes the next call one step further
    // without touching the disk.
    auto exists = [&](const QString &P) { return taken.contains(P); };
    EXPECT_EQ(UniqueFileName("/out", "Акт", 12, exists), "/out/Акт.xml");
    taken << "/out/Акт.xml";
    EXPECT_EQ(UniqueFileName("/out", "Акт", 12, exists), "/out/Акт_12.xml");
    taken << "/out/Акт_12.xml";
    EXPECT_EQ(UniqueFileName("/out", "Акт", 12, exists), "/out/Акт_12_2.xml");
    taken << "/out/Акт_12_2.xml";
    EXPECT_EQ(UniqueFileName("/out", "Акт", 12, exists), "/out/Акт_12_3.xml");
}

} // namespace
