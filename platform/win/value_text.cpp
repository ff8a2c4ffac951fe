/*
 * Converts setting values between text, numbers and date-times in fixed formats, whatever the
 * user's locale. The parsers trim the text, return false on bad input and write the output
 * argument only on success, so a caller can preset a default. DateTimeToDays and DaysToDateTime
 * mirror each other around day zero, and both must treat the sign of the fraction alike.
 */
#include "win/value_text.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace bvxwin {

namespace {
const QDate kDayZero(1899, 12, 30);
constexpr qint64 kMsPerDay = 86400000;
// Far beyond any real date, well inside what QDate can add.
constexpr double kMaxDays = 3000000.0;
} // namespace

bool TextToInteger(const QString &text, int &value)
{
    const QString t = text.trimmed();
    bool ok = false;
    if (t.startsWith(QLatin1Char('$')) || t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const QString digits = t.mid(t.startsWith(QLatin1Char('$')) ? 1 : 2);
        // A sign belongs to decimal text only: "-5" is read, "$-5" is refused, and so is a bare
        // "$".
        if (digits.isEmpty() || digits.startsWith(QLatin1Char('+')) || digits.startsWith(QLatin1Char('-')))
            return false;
        const quint32 u = digits.toUInt(&ok, 16);
        if (ok)
            value = static_cast<qint32>(u);
        return ok;
    }
    const int v = t.toInt(&ok, 10);
    if (ok)
        value = v;
    return ok;
}

QString FloatToText(double value)
{
    // Fifteen digits hide binary rounding, so 0.1 + 0.2 gives "0.3"; large values take an
    // exponent, as in "1e+20".
    return QString::number(value, 'g', 15);
}

bool TextToFloat(const QString &text, double &value)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

QString DateTimeToText(const QDateTime &value)
{
    if (!value.isValid())
        return QString();
    return value.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

bool TextToDateTime(const QString &text, QDateTime &value)
{
    static const QRegularExpression re(QStringLiteral(
        "^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})(?:\\s+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2})(?:\\.(\\d{1,3}))?)?)?$"));
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        value = QDateTime();
        return true;
    }
    const auto m = re.match(t);
    if (!m.hasMatch())
        return false;
    const QDate d(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    // The pattern checks only the digits; 31.02.2020 matches it and is stopped here.
    if (!d.isValid())
        return false;
    QTime tm(0, 0);
    if (m.hasCaptured(4)) {
        // The digits are a decimal fraction, padded on the right: ".5" is 500 ms and ".05" is 50
        // ms.
        const QString ms = m.captured(7);
        tm = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(),
                   ms.isEmpty() ? 0 : ms.leftJustified(3, QLatin1Char('0')).toInt());
        if (!tm.isValid())
            return false;
    }
    value = QDateTime(d, tm);
    return true;
}

double DateTimeToDays(const QDateTime &value)
{
    if (!value.isValid())
        return 0;
    const qint64 days = kDayZero.daysTo(value.date());
    const double frac = double(value.time().msecsSinceStartOfDay()) / double(kMsPerDay);
    // Before the day zero the fraction still counts forward from midnight: -1.25 is 29.12.1899 06:00.
    return days >= 0 ? double(days) + frac : double(days) - frac;
}

QDateTime DaysToDateTime(double days)
{
    // Midnight of 30.12.1899 also counts as 0, so it comes back as the null date.
    if (days == 0 || !std::isfinite(days) || std::fabs(days) > kMaxDays)
        return QDateTime();
    double whole = 0;
    const double frac = std::modf(days, &whole);
    qint64 d = static_cast<qint64>(whole);
    qint64 ms = std::llround(std::fabs(frac) * double(kMsPerDay));
    // Rounding can fill a whole day: 1.9999999999 gives 86400000 ms, which QTime cannot hold, and
    // becomes day 2 at midnight.
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        d += days >= 0 ? 1 : -1;
    }
    return QDateTime(kDayZero.addDays(d), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

} // namespace bvxwin
