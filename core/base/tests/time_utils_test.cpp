/*
 * Checks the formatting of durations and ages and the intersection of date and integer ranges,
 * mostly with tables of inputs and expected results. Ages are split into years, months and days
 * first and then worded in Russian, with optional short forms and rounding. The two kinds of range
 * look alike but read a pair of zeros differently, so each has a table of its own.
 */
#include <gtest/gtest.h>

#include "base/time_utils.h"

#include "qt_printers.h"

#include <QDateTime>

#include <vector>

namespace {

TDateTime d(int y, int m, int day)
{
    // Midnight, so that differences between the dates are whole days.
    return QDateTimeToDateTime(QDateTime(QDate(y, m, day), QTime(0, 0)));
}

} // namespace

TEST(TimeUtils, Durations)
{
    struct Case { qint64 s; QString text; };
    // Hours are not folded into days: 90061 s = 25 * 3600 + 61 gives 25:01:01. The sign must
    // survive when the hours are zero, as in -59. The smallest qint64 has no positive counterpart
    // in that type, so its magnitude cannot come from a plain negation.
    for (const Case &c : std::vector<Case>{{3661, u"1:01:01"_qs}, {59, u"0:00:59"_qs}, {0, u"0:00:00"_qs},
                                         {90061, u"25:01:01"_qs}, {-3661, u"-1:01:01"_qs},
                                         {-59, u"-0:00:59"_qs}, {-3599, u"-0:59:59"_qs},
                                         {std::numeric_limits<qint64>::min(), u"-2562047788015215:30:08"_qs}})
        EXPECT_EQ(FormatDuration(c.s), c.text) << c.s;
}

TEST(TimeUtils, Ages)
{
    struct Case { TDateTime from, to; int y, m, days; };
    // Missing days are borrowed from the month before the end date. From 15 March 2000 to 14 March
    // 2001 that is 14 - 15 + 28 = 27 days after 11 months. From 31 January to 1 March 2024 it is 1
    // - 31 + 29 = -1, which is held at 0.
    const std::vector<Case> cases = {
        {d(2000, 3, 15), d(2001, 3, 14), 0, 11, 27}, // February 2001 has 28 days
        {d(2000, 3, 15), d(2001, 3, 15), 1, 0, 0},
        {d(2000, 2, 29), d(2004, 2, 28), 3, 11, 30},
        {d(2010, 12, 20), d(2011, 1, 5), 0, 0, 16},   // borrows December
        {d(2024, 1, 31), d(2024, 3, 1), 0, 1, 0},     // February is too short to borrow: no negative days
        {d(2023, 1, 30), d(2023, 3, 1), 0, 1, 0},
        {d(2024, 5, 5), d(2024, 5, 5), 0, 0, 0},
    };
    for (const Case &c : cases) {
        // No expected value is negative, so an output left unwritten shows up as -1.
        int y = -1, m = -1, days = -1;
        DecodeAge(c.from, c.to, y, m, days);
        EXPECT_EQ(y, c.y) << DateTimeToQDateTime(c.from).date().toString().toStdString();
        EXPECT_EQ(m, c.m) << DateTimeToQDateTime(c.from).date().toString().toStdString();
        EXPECT_EQ(days, c.days) << DateTimeToQDateTime(c.from).date().toString().toStdString();
    }

    const TDateTime born = d(2000, 1, 1), now = d(2015, 8, 25); // 15 years 7 months 24 days
    // The noun follows the number: 15 лет but 24 дня here, and 21 год, 1 месяц, 21 день further
    // down.
    EXPECT_EQ(FormatAge(born, now), u"15 лет 7 месяцев 24 дня"_qs);
    EXPECT_EQ(FormatAge(born, now, true), u"15 л. 7 мес. 24 д."_qs);
    // The 24 days round up to an eighth month and are dropped; in the next check 7 months and 24
    // days round up to a sixteenth year.
    EXPECT_EQ(FormatAge(born, now, false, afRoundDays), u"15 лет 8 месяцев"_qs);
    EXPECT_EQ(FormatAge(born, now, false, afRoundMonths), u"16 лет"_qs);
    EXPECT_EQ(FormatAge(born, born), QString());
    EXPECT_EQ(FormatAge(d(1990, 1, 1), d(2011, 2, 22)), u"21 год 1 месяц 21 день"_qs);
    // 11 months and 19 days round to 12 months, which must carry into the years.
    EXPECT_EQ(FormatAge(d(2000, 1, 1), d(2000, 12, 20), false, afRoundDays), u"1 год"_qs) << "12 months become a year";
    // A part that is zero is left out, here the months.
    EXPECT_EQ(FormatAge(d(2000, 1, 1), d(2002, 1, 3), true), u"2 г. 2 д."_qs);
}

TEST(TimeUtils, RangeIntersections)
{
    const TDateTime may1 = d(2024, 5, 1), may5 = d(2024, 5, 5), may6 = d(2024, 5, 6), may9 = d(2024, 5, 9),
                    may10 = d(2024, 5, 10);
    struct Case { TDateTimeRange r1, r2; bool meets; TDateTimeRange result; };
    // A zero bound means no limit on that side, so (0, 0) covers every date and meets anything.
    // Both ends belong to the range: two ranges that share only 5 May meet in that one day.
    const std::vector<Case> cases = {
        {{may1, 0}, {0, may10}, true, {may1, may10}},
        {{may1, may5}, {may6, may9}, false, {}},
        {{0, 0}, {0, 0}, true, {0, 0}},
        {{0, 0}, {5, 10}, true, {5, 10}},
        {{may1, may9}, {may5, may10}, true, {may5, may9}},
        {{may5, 0}, {may1, 0}, true, {may5, 0}},
        {{may1, may5}, {may5, may9}, true, {may5, may5}},
    };
    for (const Case &c : cases) {
        TDateTimeRange r{-1, -1};
        EXPECT_EQ(IntersectDateRanges(c.r1, c.r2, r), c.meets) << c.r1.first << " " << c.r2.first;
        if (c.meets) {
            EXPECT_EQ(r, c.result) << c.r1.first << " " << c.r2.first;
        }
    }

    struct IntCase { TIntRange r1, r2; bool meets; TIntRange result; };
    // A zero second number is an open end here too: (1, 0) runs from 1 upwards, and (3, 0) with
    // (5, 0) gives (5, 0).
    const std::vector<IntCase> ints = {
        {{0, 0}, {5, 10}, false, {}}, // (0, 0) is empty for integers
        {{5, 10}, {0, 0}, false, {}},
        {{1, 0}, {5, 10}, true, {5, 10}},
        {{1, 8}, {5, 10}, true, {5, 8}},
        {{1, 4}, {5, 10}, false, {}},
        {{3, 0}, {5, 0}, true, {5, 0}},
    };
    for (const IntCase &c : ints) {
        TIntRange r{-1, -1};
        EXPECT_EQ(IntersectIntRanges(c.r1, c.r2, r), c.meets) << c.r1.first << "," << c.r1.second;
        if (c.meets) {
            EXPECT_EQ(r, c.result);
        }
    }
}
