#pragma once
// One month of a calendar drawn at a position by a short layout string, and what of that layout
// lies under a point. It knows nothing of the database: the caller colours and marks single
// days through the two day events.
//
// Layout items, read left to right: "M" month caption ("MY" with the year), "W" weekday
// header, "D" day grid (number: gap between week rows, default 2), "L" lines (number: how many,
// default 1), "^" empty space (number: pixels, default 1). Modifiers after "M", "W", "D": "b"
// bold, "c" centre, "l" left, "r" right. Any other character ends the layout.

#include <QColor>
#include <QDate>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class QPainter;

enum TCalendarHit { chNone, chMonth, chWeekDay, chDate };

class TCalendarPainter
{
public:
    // DayOfWeek: the day's column, 0 Monday ... 6 Sunday; Rect: the day cell.
    using TOnDayPaint =
        std::function<void(TCalendarPainter &Sender, QPainter &Canvas, int Year, int Month, int Day, int DayOfWeek, const QRect &Rect)>;

    bool Transparent = false;
    QSize CellSize{130, 130};
    QColor BackColor{Qt::white};
    QColor DayColor{Qt::black};
    QColor MonthColor{Qt::black};
    std::optional<QFont> Font;
    TOnDayPaint OnBeforeDayPaint, OnAfterDayPaint;
    QString DrawFormat = QStringLiteral("Mbc^L^Wb^^L^D");

    void SetCellSize(int Cx, int Cy) { CellSize = QSize(Cx, Cy); }

    // Returns the height drawn.
    int DrawCalendar(QPainter &Canvas, const QPoint &DrawPos, const QDate &Date);
    int DrawCalendar(QPainter &Canvas, const QPoint &DrawPos, int Year, int Month);
    // Lays the month out as DrawCalendar would, without drawing. Date is set on chDate, Rect on
    // every hit but chNone.
    TCalendarHit GetHitAt(QPainter &Canvas, const QPoint &DrawPos, int Year, int Month, const QPoint &MousePos, QDate &Date,
                          QRect &Rect);

    static const QStringList &WeekDayNames();

private:
    struct TItem;
    int Layout(QPainter &Canvas, const QPoint &DrawPos, int Year, int Month, bool Draw, const QPoint *MousePos,
               TCalendarHit *Hit, QDate *Date, QRect *Rect);
};
