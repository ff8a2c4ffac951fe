// One month of a calendar by a layout string (see the header).
#include "tasks/calendar_painter.h"

#include <QFontMetrics>
#include <QLocale>
#include <QPainter>

namespace {

enum TAlign { alCenter, alLeft, alRight };

// QPainter hands out its font read-only, so the change is made on a copy and set back.
// Measurements taken afterwards use the new weight.
void SetBold(QPainter &Canvas, bool On)
{
    QFont f = Canvas.font();
    f.setBold(On);
    Canvas.setFont(f);
}

// X and W are the column's left edge and width, T the text width. With X = 40, W = 20, T = 12,
// left gives 41, right 47, center 44.
int Aligned(TAlign A, int X, int W, int T)
{
    switch (A) {
    case alLeft:
        return X + 1;
    case alRight:
        return X + W - T - 1;
    case alCenter:
        break;
    }
    return X + (W - T) / 2;
}

// The point-in-rectangle test of the platform: right and bottom edges outside.
bool Inside(const QPoint &P, int L, int T, int R, int B)
{
    return P.x() >= L && P.x() < R && P.y() >= T && P.y() < B;
}

int DaysIn(int Year, int Month)
{
    // An invalid year and month yield 0, so the day loop in Layout then runs no pass.
    return QDate(Year, Month, 1).daysInMonth();
}

} // namespace

const QStringList &TCalendarPainter::WeekDayNames()
{
    // Built once and returned by reference. Monday comes first to match the column index used in
    // Layout.
    static const QStringList names{QStringLiteral("Пн"), QStringLiteral("Вт"), QStringLiteral("Ср"), QStringLiteral("Чт"),
                                   QStringLiteral("Пт"), QStringLiteral("Сб"), QStringLiteral("Вс")};
    return names;
}

int TCalendarPainter::DrawCalendar(QPainter &Canvas, const QPoint &DrawPos, const QDate &Date)
{
    return DrawCalendar(Canvas, DrawPos, Date.year(), Date.month());
}

int TCalendarPainter::DrawCalendar(QPainter &Canvas, const QPoint &DrawPos, int Year, int Month)
{
    // The null result pointers are never dereferenced here, because Layout writes through them
    // only after a test that MousePos is set.
    return Layout(Canvas, DrawPos, Year, Month, true, nullptr, nullptr, nullptr, nullptr);
}

TCalendarHit TCalendarPainter::GetHitAt(QPainter &Canvas, const QPoint &DrawPos, int Year, int Month, const QPoint &MousePos,
                                        QDate &Date, QRect &Rect)
{
    TCalendarHit hit = chNone;
    // Nothing is painted, but the canvas is still needed for font metrics, and its font is
    // changed. Date is written only for chDate and Rect for any hit; with chNone both keep the
    // caller's values.
    Layout(Canvas, DrawPos, Year, Month, false, &MousePos, &hit, &Date, &Rect);
    return hit;
}

// A single walk over DrawFormat serves painting and hit testing, so both use the same row and
// column positions. It returns the height consumed or, on a hit, the offset of the hit row from
// DrawPos.
int TCalendarPainter::Layout(QPainter &Canvas, const QPoint &DrawPos, int Year, int Month, bool Draw, const QPoint *MousePos,
                             TCalendarHit *Hit, QDate *Date, QRect *Rect)
{
    if (Font)
        Canvas.setFont(*Font);
    const int x0 = DrawPos.x();
    const int cx = CellSize.width(), cy = CellSize.height();
    // Integer division: a width of 150 gives columns of 21, leaving 3 pixels unused at the right.
    const int w = cx / 7;
    int y = DrawPos.y();
    if (Draw && !Transparent)
        Canvas.fillRect(QRect(x0, y, cx, cy), BackColor);

    const QString &f = DrawFormat;
    int i = 0;
    // Reads a decimal number at i and moves past it. No digits and an explicit 0 both give the
    // default, so "L0" acts like "L1".
    const auto Number = [&](int Default) {
        int n = 0;
        while (i < f.size() && f[i].isDigit())
            n = n * 10 + f[i++].digitValue();
        return n == 0 ? Default : n;
    };
    const auto TextHeight = [&] { return QFontMetrics(Canvas.font()).height(); };
    const auto TextWidth = [&](const QString &T) { return QFontMetrics(Canvas.font()).horizontalAdvance(T); };
    // Y is the top of the text; drawText expects the baseline, hence the added ascent.
    const auto Write = [&](int X, int Y, const QString &T, const QColor &C) {
        Canvas.setPen(C);
        Canvas.drawText(X, Y + QFontMetrics(Canvas.font()).ascent(), T);
    };
    // "b" and one alignment; the last alignment read wins.
    const auto GridModifiers = [&] {
        TAlign a = alCenter;
        while (i < f.size()) {
            const QChar c = f[i];
            if (c == u'b')
                SetBold(Canvas, true);
            else if (c == u'c')
                a = alCenter;
            else if (c == u'l')
                a = alLeft;
            else if (c == u'r')
                a = alRight;
            else
                break;
            ++i;
        }
        return a;
    };

    while (i < f.size()) {
        // Rows only go downwards, so once y has passed the mouse no later item can be hit.
        if (MousePos && MousePos->y() < y)
            break;
        const QChar item = f[i++];
        if (item == u'M') {
            QString text = QLocale().standaloneMonthName(Month, QLocale::LongFormat);
            if (i < f.size() && f[i] == u'Y') {
                ++i;
                text = QStringLiteral("%1, %2").arg(text).arg(Year, 4, 10, QLatin1Char('0'));
            }
            int x = x0;
            // Modifiers act in the order read: "b" must precede "c" or "r" for the offset to use
            // the bold width. Offsets also add up, unlike in GridModifiers.
            while (i < f.size() && QStringLiteral("bclr").contains(f[i])) {
                const QChar c = f[i++];
                if (c == u'b')
                    SetBold(Canvas, true);
                else if (c == u'c')
                    x += (cx - TextWidth(text)) / 2;
                else if (c == u'l')
                    x += 1;
                else if (c == u'r')
                    x += cx - TextWidth(text) - 1;
            }
            const int th = TextHeight();
            if (MousePos && Inside(*MousePos, x0, y, x0 + cx, y + th)) {
                *Hit = chMonth;
                Rect->setCoords(x0, y, x0 + cx, y + th);
                return y - DrawPos.y();
            }
            if (Draw)
                Write(x, y, text, MonthColor);
            y += th;
            // Keeps bold from leaking into the next item. It also clears a weight that came from
            // Font itself.
            SetBold(Canvas, false);
        } else if (item == u'W') {
            const TAlign a = GridModifiers();
            const int h = TextHeight();
            for (int col = 0; col < 7; ++col) {
                const QString &name = WeekDayNames()[col];
                const int x = x0 + col * w;
                if (MousePos && Inside(*MousePos, x, y, x + TextWidth(name), y + h)) {
                    *Hit = chWeekDay;
                    Rect->setCoords(x, y, x + TextWidth(name), y + h);
                    return y - DrawPos.y();
                }
                if (Draw)
                    Write(Aligned(a, x, w, TextWidth(name)), y, name, MonthColor);
            }
            y += h;
            SetBold(Canvas, false);
        } else if (item == u'D') {
            const TAlign a = GridModifiers();
            // The gap follows the modifiers: "Db3" is bold with gap 3, while in "D3b" the "b" is
            // read as an unknown item and ends the layout.
            const int gap = Number(2);
            const int h = TextHeight();
            // Monday 0 ... Sunday 6.
            int col = QDate(Year, Month, 1).dayOfWeek() - 1;
            const int days = DaysIn(Year, Month);
            for (int d = 1; d <= days; ++d) {
                QRect cell;
                // setCoords takes inclusive edges: with x0 = 0, w = 20 and col = 2 the cell spans
                // 40 to 59.
                cell.setCoords(x0 + col * w, y, x0 + (col + 1) * w - 1, y + h - 1);
                if (MousePos && Inside(*MousePos, cell.left(), cell.top(), cell.right(), cell.bottom())) {
                    *Hit = chDate;
                    *Date = QDate(Year, Month, d);
                    *Rect = cell;
                    return y - DrawPos.y();
                }
                if (Draw) {
                    // Set anew for each day, so a pen colour chosen by the callback for one day
                    // does not carry over to the next.
                    Canvas.setPen(DayColor);
                    if (OnBeforeDayPaint)
                        OnBeforeDayPaint(*this, Canvas, Year, Month, d, col, cell);
                    const QString text = QString::number(d);
                    // Write sets the pen itself, so the colour the callback may have chosen is
                    // read back and passed on. Text width is likewise measured after the callback,
                    // with whatever font it left.
                    const QColor pen = Canvas.pen().color();
                    Write(Aligned(a, cell.left(), w, TextWidth(text)), y, text, pen);
                    if (OnAfterDayPaint)
                        OnAfterDayPaint(*this, Canvas, Year, Month, d, col, cell);
                }
                if (++col > 6) {
                    y += h + gap;
                    col = 0;
                }
            }
            // Closes a partly filled last row. A 28-day month starting on Monday ends with col at
            // 0, its last row already counted by the wrap above.
            if (col != 0)
                y += h + gap;
            SetBold(Canvas, false);
        } else if (item == u'L') {
            const int n = Number(1);
            for (int k = 0; k < n; ++k) {
                if (Draw) {
                    Canvas.setPen(MonthColor);
                    // The end point itself is not drawn.
                    Canvas.drawLine(x0, y, x0 + cx - 1, y);
                }
                y += 1;
            }
        } else if (item == u'^') {
            y += Number(1);
        } else {
            // An unknown character ends the layout; the height reached so far is still returned.
            break;
        }
    }
    return y - DrawPos.y();
}
