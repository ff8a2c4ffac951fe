#include "ui/period_selector.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace {

TDateTime At(int y, int m, int d, int h = 0, int n = 0, int s = 0)
{
    return QDateTimeToDateTime(QDateTime(QDate(y, m, d), QTime(h, n, s)));
}

} // namespace

TEST(PeriodCaption, TheMostCompactWording)
{
    const struct { TDateTime from, to; const char *text; } cases[] = {
        {At(2020, 5, 1), At(2020, 5, 2), "01.05.2020"},
        {At(2020, 5, 1), At(2020, 6, 1), "Май 2020"},
        {At(2020, 5, 1), At(2020, 5, 16), "с 1 по 15 Мая 2020"},
        {At(2020, 5, 1, 8), At(2020, 5, 1, 17, 30), "01.05.2020 c 8:00:00 по 17:30:00"},
        {At(2020, 5, 20), At(2020, 6, 10), "с 20.05.2020 по 09.06.2020 23:59:59"},
        {At(2020, 5, 3, 10), At(2020, 5, 16), "с 03.05.2020 10:00:00 по 15.05.2020 23:59:59"},
        {At(2020, 12, 1), At(2021, 1, 1), "Декабрь 2020"},
        {At(2020, 5, 1), At(2020, 5, 1), ""},
        {At(2020, 5, 2), At(2020, 5, 1), ""},
        {0, At(2020, 5, 1, 12), "период до 01.05.2020 12:00:00"},
        {At(2020, 5, 1), 0, "период c 01.05.2020"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PeriodCaption(c.from, c.to).toStdString(), c.text) << c.text;
}
