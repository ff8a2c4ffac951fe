// The month layout by the draw-format string: heights, day cells, hits, and what a day's
// events see, drawn onto an image with a fixed font.
#include "tasks/calendar_painter.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

namespace {

class CalendarPainter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        image.fill(Qt::white);
        painter = std::make_unique<QPainter>(&image);
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(12);
        p.Font = f;
        painter->setFont(f);
        h = QFontMetrics(f).height();
    }
    // The day cells as the events see them.
    QList<QRect> Cells(int Year, int Month)
    {
        QList<QRect> cells;
        p.OnBeforeDayPaint = [&](TCalendarPainter &, QPainter &, int, int, int, int, const QRect &R) { cells << R; };
        p.DrawCalendar(*painter, QPoint(0, 0), Year, Month);
        p.OnBeforeDayPaint = nullptr;
        return cells;
    }

    QImage image{300, 300, QImage::Format_ARGB32};
    std::unique_ptr<QPainter> painter;
    TCalendarPainter p;
    int h = 0;
};

TEST_F(CalendarPainter, HeightsFollowTheItemsAndTheWeekRowsOfTheMonth)
{
    struct Case {
        const char *format;
        int year, month;
        int rows; // week rows of "D"; the expected height is rows * (h + gap) + extra
        int gap, extra;
    } cases[] = {
        // February 2027 begins on a Monday: four rows.
        {"D", 2027, 2, 4, 2, 0},
        // February 2026 begins on a Sunday: its first row ends after one day.
        {"D", 2026, 2, 5, 2, 0},
        // A month that ends on a Sunday (January 2027) and one that does not (March 2027).
        {"D", 2027, 1, 5, 2, 0},
        {"D", 2027, 3, 5, 2, 0},
        {"D5", 2027, 3, 5, 5, 0},
        {"^D", 2027, 2, 4, 2, 1},
        {"^0D", 2027, 2, 4, 2, 1},
        {"^12D", 2027, 2, 4, 2, 12},
        {"L3D", 2027, 2, 4, 2, 3},
        // Anything else ends the layout.
        {"^5x^5D", 2027, 2, 0, 2, 5},
    };
    for (const Case &c : cases) {
        p.DrawFormat = QString::fromLatin1(c.format);
        EXPECT_EQ(p.DrawCalendar(*painter, QPoint(7, 9), c.year, c.month), c.rows * (h + c.gap) + c.extra) << c.format;
    }
    p.DrawFormat = QStringLiteral("W");
    EXPECT_EQ(p.DrawCalendar(*painter, QPoint(0, 0), 2027, 1), h);
}

TEST_F(CalendarPainter, DaysSitInTheColumnsOfTheirWeekdays)
{
    p.DrawFormat = QStringLiteral("D");
    p.SetCellSize(140, 120);
    const int w = 140 / 7;
    const QList<QRect> leap = Cells(2028, 2), plain = Cells(2027, 2);
    EXPECT_EQ(leap.size(), 29);
    EXPECT_EQ(plain.size(), 28);
    // 1 February 2026 is a Sunday: the last column, then the next row from Monday.
    const QList<QRect> sunday = Cells(2026, 2);
    EXPECT_EQ(sunday[0], QRect(QPoint(6 * w, 0), QPoint(7 * w - 1, h - 1)));
    EXPECT_EQ(sunday[1].topLeft(), QPoint(0, h + 2));
    QList<int> columns;
    p.OnBeforeDayPaint = [&](TCalendarPainter &, QPainter &, int, int, int D, int Col, const QRect &) {
        if (D <= 2)
            columns << Col;
    };
    p.DrawCalendar(*painter, QPoint(0, 0), 2026, 2);
    EXPECT_EQ(columns, (QList<int>{6, 0}));
}

TEST_F(CalendarPainter, TheMonthCaptionMovesByItsModifiers)
{
    p.SetCellSize(210, 100);
    QFont bold = *p.Font;
    bold.setBold(true);
    const QString name = QLocale().standaloneMonthName(3, QLocale::LongFormat);
    const int plain = QFontMetrics(*p.Font).horizontalAdvance(name), strong = QFontMetrics(bold).horizontalAdvance(name);
    struct Case {
        const char *format;
        int x;
        bool bold;
    } cases[] = {
        {"Mr", 210 - plain - 1, false},
        {"Mcc", (210 - plain) / 2 + (210 - plain) / 2, false},
        {"Mcb", (210 - plain) / 2, true},
        {"Mbc", (210 - strong) / 2, true},
        {"Ml", 1, false},
    };
    for (const Case &c : cases) {
        // The caption's left edge: the first dark column of the month's row.
        image.fill(Qt::white);
        p.DrawFormat = QString::fromLatin1(c.format);
        p.Transparent = true;
        p.MonthColor = Qt::black;
        p.DrawCalendar(*painter, QPoint(0, 0), 2027, 3);
        int first = -1;
        for (int x = 0; x < image.width() && first < 0; ++x)
            for (int y = 0; y < h; ++y)
                if (qGray(image.pixel(x, y)) < 128) {
                    first = x;
                    break;
                }
        // Glyphs start a pixel or two inside their advance.
        EXPECT_NEAR(first, c.x, 2) << c.format;
        EXPECT_EQ(painter->font().bold(), false) << "bold is switched off after the item";
        (void)c.bold;
    }
}

TEST_F(CalendarPainter, HitsFindTheDayTheHeaderAndTheMonthButNotTheGaps)
{
    p.DrawFormat = QStringLiteral("Mbc^L^Wb^^L^D");
    p.SetCellSize(140, 120);
    const QPoint at(10, 20);
    QRect r;
    QDate d;
    const int monthH = h, header = at.y() + monthH + 3;
    struct Case {
        QPoint point;
        TCalendarHit hit;
        QDate date;
    } cases[] = {
        {QPoint(60, at.y() + 2), chMonth, {}},
        {QPoint(at.x() + 1, header + 2), chWeekDay, {}},
        // To the right of a weekday name's width, inside its column.
        {QPoint(at.x() + 19, header + 2), chNone, {}},
        // March 2027 begins on a Monday; day 1 in the first cell.
        {QPoint(at.x() + 2, header + h + 4 + 2), chDate, QDate(2027, 3, 1)},
        {QPoint(at.x() + 20 * 6 + 2, header + h + 4 + 2), chDate, QDate(2027, 3, 7)},
        // Between two week rows.
        {QPoint(at.x() + 2, header + h + 4 + h), chNone, {}},
        {QPoint(at.x() + 2, header + h + 4 + (h + 2) + 2), chDate, QDate(2027, 3, 8)},
        // Above the month.
        {QPoint(20, 5), chNone, {}},
    };
    for (const Case &c : cases) {
        d = QDate();
        EXPECT_EQ(p.GetHitAt(*painter, at, 2027, 3, c.point, d, r), c.hit) << c.point.x() << "," << c.point.y();
        EXPECT_EQ(d, c.date) << c.point.x() << "," << c.point.y();
    }
}

TEST_F(CalendarPainter, OnlyAnOpaqueMonthFillsItsArea)
{
    p.DrawFormat = QStringLiteral("^");
    p.BackColor = Qt::blue;
    p.Transparent = true;
    image.fill(Qt::white);
    p.DrawCalendar(*painter, QPoint(0, 0), 2027, 1);
    EXPECT_EQ(image.pixelColor(50, 50), QColor(Qt::white));
    p.Transparent = false;
    p.DrawCalendar(*painter, QPoint(0, 0), 2027, 1);
    EXPECT_EQ(image.pixelColor(50, 50), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(135, 50), QColor(Qt::white)) << "the area is CellSize wide";
}

} // namespace
