#include "base/time_utils.h"

#include "base/in_words.h"

#include <QDate>
#include <QStringList>

QString FormatDuration(qint64 Seconds)
{
    const bool negative = Seconds < 0;
    const quint64 s = negative ? quint64(0) - quint64(Seconds) : quint64(Seconds);
    return QStringLiteral("%1%2:%3:%4")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QChar(u'0'))
        .arg(s % 60, 2, 10, QChar(u'0'));
}

void DecodeAge(TDateTime Birthday, TDateTime Today, int &Years, int &Months, int &Days)
{
    const QDate d1 = DateTimeToQDateTime(Birthday).date();
    const QDate d2 = DateTimeToQDateTime(Today).date();
    int d = d2.day() - d1.day();
    int m = d2.month() - d1.month();
    if (d < 0) {
        --m;
        const QDate before = QDate(d2.year(), d2.month(), 1).addMonths(-1);
        d += QDate(d2.year(), before.month(), 1).daysInMonth();
        if (d < 0)
            d = 0;
    }
    Years = d2.year() - d1.year();
    if (m < 0) {
        --Years;
        m += 12;
    }
    Months = m;
    Days = d;
}

namespace {

struct TAgeWords
{
    const char16_t *full[3];
    const char16_t *brief[3];
};
// Indexed by TNumDeclination: ndZero, ndOne, ndTwo.
const TAgeWords kYears = {{u" лет", u" год", u" года"}, {u" л.", u" г.", u" г."}};
const TAgeWords kMonths = {{u" месяцев", u" месяц", u" месяца"}, {u" мес.", u" мес.", u" мес."}};
const TAgeWords kDays = {{u" дней", u" день", u" дня"}, {u" д.", u" д.", u" д."}};

void addPart(QStringList &parts, int n, const TAgeWords &words, bool brief)
{
    if (n == 0)
        return;
    const int form = GetNumDeclination(n);
    parts.append(QString::number(n) + QString::fromUtf16(brief ? words.brief[form] : words.full[form]));
}

} // namespace

QString FormatAge(TDateTime Birthday, TDateTime Today, bool Short, TAgeFormat Format)
{
    int years = 0, months = 0, days = 0;
    DecodeAge(Birthday, Today, years, months, days);
    if (Format == afRoundDays || Format == afRoundMonths) {
        if (days > 14 && ++months == 12) {
            months = 0;
            ++years;
        }
        days = 0;
        if (Format == afRoundMonths) {
            if (months > 5)
                ++years;
            months = 0;
        }
    }
    QStringList parts;
    addPart(parts, years, kYears, Short);
    addPart(parts, months, kMonths, Short);
    addPart(parts, days, kDays, Short);
    return parts.join(u' ');
}

namespace {

// Open ends (0) are later than any value; two open ends are equal.
template <typename T> bool notLater(T a, T b)
{
    if (b == 0)
        return true;
    return a != 0 && a <= b;
}

template <typename T>
bool intersect(const std::pair<T, T> &r1, const std::pair<T, T> &r2, bool F, bool G, std::pair<T, T> &result)
{
    const auto [a1, b1] = r1;
    const auto [a2, b2] = r2;
    T from;
    if (a2 >= a1 && F)
        from = a2;
    else if (a1 >= a2 && G)
        from = a1;
    else
        return false;
    T to;
    if (F && notLater(b1, b2))
        to = b1;
    else if (G && notLater(b2, b1))
        to = b2;
    else
        return false;
    result = {from, to};
    return true;
}

} // namespace

bool IntersectDateRanges(const TDateTimeRange &Range1, const TDateTimeRange &Range2, TDateTimeRange &Result)
{
    const bool F = Range1.second == 0 || Range2.first <= Range1.second;
    const bool G = Range2.second == 0 || Range1.first <= Range2.second;
    return intersect(Range1, Range2, F, G, Result);
}

bool IntersectIntRanges(const TIntRange &Range1, const TIntRange &Range2, TIntRange &Result)
{
    const bool F = (Range1.second == 0 && Range1.first != 0) || Range2.first <= Range1.second;
    const bool G = (Range2.second == 0 && Range2.first != 0) || Range1.first <= Range2.second;
    return intersect(Range1, Range2, F, G, Result);
}
