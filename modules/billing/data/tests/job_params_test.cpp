// The masks of the job filters as LIKE patterns, the resource names typed for a recount and the
// question about a period of a month or longer.
#include <gtest/gtest.h>

#include "billing/data/job_option_routines.h"
#include "billing/data/job_param_routines.h"

TEST(JobParamTexts, MasksBecomeLikePatternsWithTheirLiteralsEscaped)
{
    struct Case {
        // One mask has two translations. For calls * and ? become % and _, and a literal % is
        // escaped. For the internet * and ? stay as they are, a single % passes through and a
        // doubled one shrinks to one.
        const char *mask, *call, *internet;
    };
    // A backslash shows the difference best: in x\*y it makes the star literal for calls and
    // disappears, while the internet form keeps it as a character and doubles it.
    const Case cases[] = {
        {"4957003001", "4957003001", "4957003001"},
        {"495*", "495%", "495*"},
        {"49?7", "49_7", "49?7"},
        {"a_b", "a\\_b", "a\\_b"},
        {"50%", "50\\%", "50%"},
        {"eth%%1", "eth\\%\\%1", "eth%1"},
        {"x\\*y", "x*y", "x\\\\*y"},
        {"x\\%", "x\\%", "x\\\\%"},
        {"O'Brien", "O'Brien", "O'Brien"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.mask);
        EXPECT_EQ(CallMaskToLike(QString::fromUtf8(k.mask)).toStdString(), k.call);
        EXPECT_EQ(InternetMaskToLike(QString::fromUtf8(k.mask)).toStdString(), k.internet);
    }
}

TEST(JobParamTexts, ListsAreSplitAtCommasTrimmedAndWithoutEmptyElements)
{
    EXPECT_EQ(SplitWireNames(QStringLiteral("a, b ,")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // The doubled percent sign has to survive the split, because InternetMaskToLike handles it
    // later.
    EXPECT_EQ(SplitMaskList(QStringLiteral(" eth%%1, vpn")), (QStringList{QStringLiteral("eth%%1"), QStringLiteral("vpn")}));
    EXPECT_TRUE(SplitMaskList(QStringLiteral(" , ,")).isEmpty());
}

TEST(JobParamTexts, APeriodOfTheDaysOfItsFirstMonthIsAMonth)
{
    // February 2024 has 29 days, so reaching 1 March is a month and one second less is not. A
    // missing end counts as longer.
    const QDateTime feb1(QDate(2024, 2, 1), QTime(0, 0));
    EXPECT_TRUE(PeriodLongerThanMonth(feb1, QDateTime(QDate(2024, 3, 1), QTime(0, 0))));
    EXPECT_FALSE(PeriodLongerThanMonth(feb1, QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59))));
    EXPECT_TRUE(PeriodLongerThanMonth(feb1, QDateTime()));
    const QDateTime jan1(QDate(2024, 1, 1), QTime(0, 0));
    // From 1 to 31 January is 30 days, more than the whole of that February, yet still short of
    // January's 31.
    EXPECT_FALSE(PeriodLongerThanMonth(jan1, QDateTime(QDate(2024, 1, 31), QTime(0, 0))));
    EXPECT_TRUE(PeriodLongerThanMonth(jan1, QDateTime(QDate(2024, 2, 1), QTime(0, 0))));
}

TEST(JobParamTexts, TheClientStatusPeriodIsTheThreeFullMonthsBeforeTheWorkDatesMonth)
{
    struct Case {
        QDate work, from, on;
    };
    // Both ends of March 2026 give the same period, so the day is ignored. Its last day is
    // inclusive and follows the calendar, 29 February in 2024.
    const Case cases[] = {
        {QDate(2026, 3, 1), QDate(2025, 12, 1), QDate(2026, 2, 28)},
        {QDate(2026, 3, 31), QDate(2025, 12, 1), QDate(2026, 2, 28)},
        {QDate(2024, 3, 15), QDate(2023, 12, 1), QDate(2024, 2, 29)},
        {QDate(2026, 1, 1), QDate(2025, 10, 1), QDate(2025, 12, 31)},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.work.toString(Qt::ISODate).toStdString());
        QDate from, on;
        DefaultClientStatusPeriod(k.work, from, on);
        EXPECT_EQ(from, k.from);
        EXPECT_EQ(on, k.on);
    }
}
