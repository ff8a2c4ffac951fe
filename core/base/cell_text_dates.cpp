// The cell texts' dates: their pictures, their parsing and the default texts (see cell_text_p.h).
#include "base/cell_text_p.h"
#include "base/cell_text_scan.h"

#include "base/cell_memory.h"
#include "base/text_collation.h"

#include <QDate>
#include <QLocale>

#include <charconv>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>
#include <cmath>
#include <limits>

namespace cells_detail {

using namespace text_scan;

// ---------------------------------------------------------------- dates

namespace {

constexpr qint64 MSecsPerDay = 86400000;
// Whole days are counted from this date, so 0 is 30 December 1899 and 2 is 1 January 1900.
const qint64 JulianDay0 = QDate(1899, 12, 30).toJulianDay();

const char16_t *const ShortMonthNames[12] = {u"янв", u"фев", u"мар", u"апр", u"май", u"июн",
                                              u"июл", u"авг", u"сен", u"окт", u"ноя", u"дек"};
const char16_t *const LongMonthNames[12] = {u"Январь", u"Февраль", u"Март", u"Апрель", u"Май", u"Июнь",
                                             u"Июль", u"Август", u"Сентябрь", u"Октябрь", u"Ноябрь", u"Декабрь"};
// Starts with Sunday, to match the weekday that FormatDateTimePicture takes modulo 7.
const char16_t *const ShortDayNames[7] = {u"Вс", u"Пн", u"Вт", u"Ср", u"Чт", u"Пт", u"Сб"};
const char16_t *const LongDayNames[7] = {u"воскресенье", u"понедельник", u"вторник", u"среда",
                                          u"четверг", u"пятница", u"суббота"};

// Refuses NaN, infinities and anything from 3,000,000 days up in size. That keeps the millisecond
// count in DecodeDateTime near 2.6e14 at most, far inside 64 bits.
bool ValidDateTime(TDateTime v) { return std::isfinite(v) && std::fabs(v) < 3.0e6; }

QString Two(int v) { return QString::number(v).rightJustified(2, u'0'); }

}  // namespace

// Splits the value into a signed day count and a time that runs forward from midnight whatever the
// sign: -1.25 is day -1 and 6 hours, so 29 December 1899, 06:00. An invalid value returns the
// defaults of DateParts without any error, so the text functions check ValidDateTime first.
DateParts DecodeDateTime(TDateTime v)
{
    DateParts p;
    if (!ValidDateTime(v))
        return p;
    // Rounding before the split lets a carry reach the day: 0.9999999999 becomes 86400000 ms,
    // which is day 1 at 00:00 and not day 0 at 23:59:59.999.
    const qint64 ms = qint64(std::llround(v * double(MSecsPerDay)));
    const qint64 days = ms / MSecsPerDay;  // toward zero
    qint64 t = ms % MSecsPerDay;
    // The remainder has the sign of ms, but the fraction of a negative value is still a time after
    // midnight.
    if (t < 0)
        t = -t;
    const QDate d = QDate::fromJulianDay(JulianDay0 + days);
    p.Year = d.year();
    p.Month = d.month();
    p.Day = d.day();
    p.Hour = int(t / 3600000);
    p.Minute = int(t / 60000 % 60);
    p.Second = int(t / 1000 % 60);
    p.MSec = int(t % 1000);
    return p;
}

// QDate refuses days such as 30 February. When the result is false, out keeps its old value.
bool TryEncodeDate(int y, int m, int d, TDateTime &out)
{
    if (y < 1 || y > 9999)
        return false;
    const QDate date(y, m, d);
    if (!date.isValid())
        return false;
    out = double(date.toJulianDay() - JulianDay0);
    return true;
}

// Gives a fraction from 0 up to, but not including, 1: 06:00 is 21600000 / 86400000 = 0.25. Hour
// 24 and second 60 are refused, and out is then left alone.
bool TryEncodeTime(int h, int n, int s, int ms, TDateTime &out)
{
    if (h < 0 || h > 23 || n < 0 || n > 59 || s < 0 || s > 59 || ms < 0 || ms > 999)
        return false;
    out = double(((qint64(h) * 60 + n) * 60 + s) * 1000 + ms) / double(MSecsPerDay);
    return true;
}

// Before day 0 the time is subtracted, because DecodeDateTime reads the fraction by its size. Day
// -1 with 0.25 must be -1.25; a plain sum of -0.75 would read as day 0, 18:00.
TDateTime ComposeDateTime(TDateTime date, TDateTime time) { return date >= 0 ? date + time : date - time; }

QString DefaultDateTimeText(TDateTime v, bool dateOnly, bool timeOnly)
{
    if (!ValidDateTime(v))
        return FloatToStr(v);
    const DateParts p = DecodeDateTime(v);
    const QString time = Two(p.Hour) + TimeSeparator + Two(p.Minute) + TimeSeparator + Two(p.Second);
    // Tested first, so timeOnly wins when both flags are set.
    if (timeOnly)
        return time;
    QString date = Two(p.Day) + DateSeparator + Two(p.Month) + DateSeparator + QString::number(p.Year).rightJustified(4, u'0');
    // Midnight shows the date alone. Milliseconds count here although they are not printed: half a
    // second past midnight still adds 00:00:00.
    if (!dateOnly && (p.Hour || p.Minute || p.Second || p.MSec))
        date += u' ' + time;
    return date;
}

// Walks the picture from left to right. A run of one letter, in either case, is one field, and its
// length picks the form: "dd/mm/yyyy hh:mm" gives "05.03.2024 14:07". Characters with no meaning
// are copied.
QString FormatDateTimePicture(const QString &fmt, TDateTime v)
{
    if (!ValidDateTime(v))
        return FloatToStr(v);
    const DateParts p = DecodeDateTime(v);
    const QString lower = fmt.toLower();
    // Searched for before the walk, since an hour field usually comes ahead of the marker that
    // changes it.
    const bool twelveHour = lower.contains(QLatin1String("am/pm")) || lower.contains(QLatin1String("a/p")) || lower.contains(QLatin1String("ampm"));
    const int dow = QDate::fromJulianDay(JulianDay0 + qint64(std::trunc(v))).dayOfWeek() % 7;  // 0 = Sunday
    QString out;
    // Decides whether an m run means minutes or months. Literals such as ":" leave it set, so the
    // mm in "hh:mm" is minutes.
    bool lastWasHour = false;
    const int n = fmt.size();
    int i = 0;
    // Moves i past the run of c and returns its length. c must be lower case, as the picture's
    // characters are lowered before comparing.
    auto run = [&](QChar c) {
        int j = i;
        while (j < n && fmt[j].toLower() == c)
            ++j;
        const int count = j - i;
        i = j;
        return count;
    };
    // On the twelve-hour clock 0 and 12 both show as 12, and 15 shows as 3.
    auto hours = [&]() { return twelveHour ? (p.Hour % 12 == 0 ? 12 : p.Hour % 12) : p.Hour; };
    while (i < n) {
        const QChar c = fmt[i];
        const QChar lc = c.toLower();
        if (c == u'\'' || c == u'"') {
            int j = fmt.indexOf(c, i + 1);
            // An unclosed quote takes the rest of the picture as literal text.
            if (j < 0)
                j = n;
            out += fmt.mid(i + 1, j - i - 1);
            i = j + 1;
            continue;
        }
        if (lc == u'd') {
            const int count = run(lc);
            if (count == 1)
                out += QString::number(p.Day);
            else if (count == 2)
                out += Two(p.Day);
            else if (count == 3)
                out += QString::fromUtf16(ShortDayNames[dow]);
            else if (count == 4)
                out += QString::fromUtf16(LongDayNames[dow]);
            else
                out += DefaultDateTimeText(v, true, false);
            lastWasHour = false;
        } else if (lc == u'm') {
            const int count = run(lc);
            if (lastWasHour)
                out += count == 1 ? QString::number(p.Minute) : Two(p.Minute);
            else if (count == 1)
                out += QString::number(p.Month);
            else if (count == 2)
                out += Two(p.Month);
            else if (count == 3)
                out += QString::fromUtf16(ShortMonthNames[p.Month - 1]);
            else
                out += QString::fromUtf16(LongMonthNames[p.Month - 1]);
            lastWasHour = false;
        } else if (lc == u'y') {
            const int count = run(lc);
            // Up to two letters give the year within its century, more give at least four digits:
            // 24 or 2024.
            out += count <= 2 ? Two(p.Year % 100) : QString::number(p.Year).rightJustified(4, u'0');
            lastWasHour = false;
        } else if (lc == u'h') {
            const int count = run(lc);
            out += count == 1 ? QString::number(hours()) : Two(hours());
            lastWasHour = true;
        } else if (lc == u'n') {
            const int count = run(lc);
            out += count == 1 ? QString::number(p.Minute) : Two(p.Minute);
            lastWasHour = false;
        } else if (lc == u's') {
            const int count = run(lc);
            out += count == 1 ? QString::number(p.Second) : Two(p.Second);
            lastWasHour = false;
        } else if (lc == u'z') {
            const int count = run(lc);
            // Only three letters or more pad: 7 ms is "7" with z and "007" with zzz.
            out += count >= 3 ? QString::number(p.MSec).rightJustified(3, u'0') : QString::number(p.MSec);
        } else if (lc == u't') {
            const int count = run(lc);
            out += Two(p.Hour) + TimeSeparator + Two(p.Minute);
            if (count >= 2)
                out += TimeSeparator + Two(p.Second);
        } else if (lc == u'c') {
            run(lc);
            out += DefaultDateTimeText(v, false, false);
        } else if (lc == u'a' && lower.mid(i, 5) == QLatin1String("am/pm")) {
            // Copies the picture's own letters, so their case is kept: "am/PM" gives "am" before
            // noon and "PM" from noon on.
            out += p.Hour < 12 ? fmt.mid(i, 2) : fmt.mid(i + 3, 2);
            i += 5;
        } else if (lc == u'a' && lower.mid(i, 3) == QLatin1String("a/p")) {
            out += p.Hour < 12 ? fmt.mid(i, 1) : fmt.mid(i + 2, 1);
            i += 3;
        } else if (lc == u'a' && lower.mid(i, 4) == QLatin1String("ampm")) {
            out += p.Hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
            i += 4;
        } else if (c == u'/') {
            // The slash stands for the fixed date separator, so it prints as a dot.
            out += DateSeparator;
            ++i;
        } else if (c == u':') {
            out += TimeSeparator;
            ++i;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

namespace {

// Numbers separated by one of the separators; false on anything else.
bool SplitNumbers(QStringView s, QStringView separators, QList<int> &numbers, QList<int> &lengths)
{
    numbers.clear();
    lengths.clear();
    int i = 0;
    const int n = s.size();
    while (true) {
        int v = 0, len = 0;
        while (i < n && IsAsciiDigit(s[i])) {
            // Nine digits at most, so the value cannot overflow an int.
            if (len >= 9)
                return false;
            v = v * 10 + (s[i].unicode() - '0');
            ++len, ++i;
        }
        if (len == 0)
            return false;
        numbers << v;
        // Kept beside the value because leading zeros are lost in it: TryParseDate needs the digit
        // count to recognise a year.
        lengths << len;
        if (i == n)
            return true;
        if (!separators.contains(s[i]))
            return false;
        ++i;
        // A separator must be followed by a number, so "1.2." is refused.
        if (i == n)
            return false;
    }
}

bool TryParseDate(QStringView s, TDateTime &out)
{
    QList<int> num, len;
    if (!SplitNumbers(s, u".-/", num, len) || num.size() < 2 || num.size() > 3)
        return false;
    int y, m, d;
    if (num.size() == 3 && len[0] == 4) {  // year first (ISO)
        y = num[0], m = num[1], d = num[2];
    } else {
        d = num[0], m = num[1];
        if (num.size() == 3) {
            y = num[2];
            // If the current year is 2025, "80" first becomes 2080, lies beyond 2075 and ends as
            // 1980, while "30" stays 2030.
            if (len[2] <= 2) {  // two-digit year: within fifty years of today
                const int current = QDate::currentDate().year();
                y += current / 100 * 100;
                if (y < current - 50)
                    y += 100;
                else if (y > current + 50)
                    y -= 100;
            }
        } else {
            // Day and month alone take the current year, so "29.02" is valid only in a leap year.
            y = QDate::currentDate().year();
        }
    }
    return TryEncodeDate(y, m, d, out);
}

bool TryParseTime(QStringView s, TDateTime &out)
{
    int msec = 0;
    const int dot = s.indexOf(u'.');
    if (dot >= 0) {
        const QStringView frac = s.mid(dot + 1);
        if (frac.isEmpty() || frac.size() > 3)
            return false;
        for (QChar c : frac)
            if (!IsAsciiDigit(c))
                return false;
        // The digits are a decimal fraction, hence the padding on the right: ".5" is 500 ms and
        // ".05" is 50 ms.
        msec = frac.toString().leftJustified(3, u'0').toInt();
        s = s.left(dot);
    }
    QList<int> num, len;
    if (!SplitNumbers(s, u":", num, len) || num.size() < 2 || num.size() > 3)
        return false;
    // A fraction belongs to seconds: "10:20.5" is refused, "10:20:30.5" is not.
    if (dot >= 0 && num.size() != 3)
        return false;
    return TryEncodeTime(num[0], num[1], num.size() == 3 ? num[2] : 0, msec, out);
}

}  // namespace

TDateTime StrToDate(const QString &s)
{
    TDateTime v;
    // ConvertError throws, so v is returned only after a successful parse. The message quotes the
    // text as it was given, blanks included.
    if (!TryParseDate(Trimmed(s), v))
        ConvertError(QStringLiteral("'%1' is not a valid date").arg(s));
    return v;
}

TDateTime StrToTime(const QString &s)
{
    TDateTime v;
    if (!TryParseTime(Trimmed(s), v))
        ConvertError(QStringLiteral("'%1' is not a valid time").arg(s));
    return v;
}

// Splits at the first space, or at a "T" when there is no space, which admits
// "2024-03-05T14:07:00". With neither, the text may be a date or a time alone; a lone time lies on
// day 0.
TDateTime StrToDateTime(const QString &s)
{
    const QString t = Trimmed(s);
    TDateTime date = 0, time = 0;
    int space = t.indexOf(u' ');
    if (space < 0)
        space = t.indexOf(u'T');
    if (space < 0) {
        if (TryParseDate(t, date))
            return date;
        if (TryParseTime(t, time))
            return time;
    } else {
        // Trimmed again, since several blanks may stand between the date and the time.
        QStringView timePart = QStringView(t).mid(space + 1).trimmed();
        if (TryParseDate(QStringView(t).left(space), date) && TryParseTime(timePart, time))
            return ComposeDateTime(date, time);
    }
    ConvertError(QStringLiteral("'%1' is not a valid date and time").arg(s));
}

}  // namespace cells_detail
