// The months the periodic-charge correction offers and the start of the billing period they
// are counted from.
#include "billing/data/correction_routines.h"

#include <gtest/gtest.h>

namespace {

// Writes the months as one line, with the separator as an element of its own before the month that
// carries it, as in "Январь=01.2026|-|Декабрь=12.2025".
QString Menu(const QList<TCorrectionMonth> &AMonths)
{
    QStringList out;
    for (const TCorrectionMonth &m : AMonths) {
        if (m.SeparatorBefore)
            out << QStringLiteral("-");
        out << m.Name + QLatin1Char('=') + m.First.toString(QStringLiteral("MM.yyyy"));
    }
    return out.join(u'|');
}

} // namespace

TEST(CorrectionMonths, SixMonthsNewestFirstWithASeparatorAtTheYearBoundary)
{
    // The day of the month must not matter: stepping back from 31 January still gives each month
    // once. June ends its list at January of the same year, so no separator appears. An invalid
    // date gives no months at all.
    const struct {
        QDate Date;
        const char *Menu;
    } cases[] = {
        {QDate(2026, 3, 17), "Март=03.2026|Февраль=02.2026|Январь=01.2026|-|Декабрь=12.2025|Ноябрь=11.2025|Октябрь=10.2025"},
        {QDate(2026, 8, 1), "Август=08.2026|Июль=07.2026|Июнь=06.2026|Май=05.2026|Апрель=04.2026|Март=03.2026"},
        {QDate(2026, 6, 30), "Июнь=06.2026|Май=05.2026|Апрель=04.2026|Март=03.2026|Февраль=02.2026|Январь=01.2026"},
        {QDate(2027, 1, 31), "Январь=01.2027|-|Декабрь=12.2026|Ноябрь=11.2026|Октябрь=10.2026|Сентябрь=09.2026|Август=08.2026"},
        {QDate(), ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Menu(PeriodicCorrectionMonths(c.Date)), QString::fromUtf8(c.Menu)) << c.Date.toString().toStdString();
}

TEST(CorrectionMonths, TheStartOfTheBillingPeriodIsADateOrNothing)
{
    EXPECT_EQ(ParseBeginBillDate(QStringLiteral("01.03.2026")), QDate(2026, 3, 1));
    EXPECT_EQ(ParseBeginBillDate(QStringLiteral(" 1.3.2026 ")), QDate(2026, 3, 1));
    // "31.02.2026" has the right shape but names no real day, so it is refused like the texts that
    // are not dates.
    for (const char *bad : {"", "   ", "31.02.2026", "март", "2026"})
        EXPECT_FALSE(ParseBeginBillDate(QString::fromUtf8(bad)).isValid()) << bad;
}
