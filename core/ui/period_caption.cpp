/*
 * Builds the Russian caption of a period from two bounds, 0 standing for an open one. Open and
 * reversed periods are answered first. After that the end becomes the last second inside the
 * period, and the forms are tried from short to long: one day, a whole month, a run of days, the
 * two bounds.
 */
#include "ui/period_caption.h"

#include <QDateTime>
#include <QLocale>

namespace {

const char *const kMonthsGenitive[] = {"Января", "Февраля", "Марта",    "Апреля",  "Мая",    "Июня",
                                       "Июля",   "Августа", "Сентября", "Октября", "Ноября", "Декабря"};

// The date, and the time when it is not midnight, as the program's settings write them.
QString DateTimeText(const QDateTime &V)
{
    return V.time() == QTime(0, 0) ? V.toString(QStringLiteral("dd.MM.yyyy"))
                                   : V.toString(QStringLiteral("dd.MM.yyyy H:mm:ss"));
}

bool IsMidnight(const QDateTime &V) { return V.time() == QTime(0, 0); }

} // namespace

QString PeriodCaption(TDateTime From, TDateTime To)
{
    if (From == 0)
        return QStringLiteral("период до ") + DateTimeText(DateTimeToQDateTime(To));
    if (To == 0)
        return QStringLiteral("период c ") + DateTimeText(DateTimeToQDateTime(From));
    if (To <= From)
        return {};
    const QDateTime from = DateTimeToQDateTime(From);
    QDateTime end = DateTimeToQDateTime(To);
    // An end of 02.03 00:00 becomes 01.03 23:59:59, so a period that starts on 01.03 00:00 is seen
    // as a single day.
    if (IsMidnight(end))
        end = end.addSecs(-1);
    // Midnight here means that the last day is covered in full, whether the end came in as 00:00
    // or as 23:59:59.
    const QDateTime afterEnd = end.addSecs(1);
    QString result;
    if (from.date() == end.date()) {
        result = from.toString(QStringLiteral("dd.MM.yyyy"));
        if (!IsMidnight(afterEnd))
            result += QStringLiteral(" c ") + from.toString(QStringLiteral("H:mm:ss")) + QStringLiteral(" по ")
                      + end.toString(QStringLiteral("H:mm:ss"));
    } else if (from.date().year() == end.date().year() && from.date().month() == end.date().month()) {
        const QDate firstOfMonth(from.date().year(), from.date().month(), 1);
        if (from == QDateTime(firstOfMonth, QTime(0, 0)) && afterEnd == QDateTime(firstOfMonth.addMonths(1), QTime(0, 0))) {
            const QLocale ru(QLocale::Russian, QLocale::Russia);
            QString month = ru.standaloneMonthName(from.date().month(), QLocale::LongFormat);
            if (!month.isEmpty())
                month[0] = month[0].toUpper();
            result = month + u' ' + QString::number(from.date().year());
        } else if (IsMidnight(from) && IsMidnight(afterEnd)) {
            result = QStringLiteral("с %1 по %2 %3 %4")
                         .arg(from.date().day())
                         .arg(end.date().day())
                         .arg(QString::fromUtf8(kMonthsGenitive[from.date().month() - 1]))
                         .arg(from.date().year());
        }
    }
    // Still empty when the bounds lie in different months, or when a run of days in one month
    // starts or ends inside a day.
    if (result.isEmpty())
        result = QStringLiteral("с %1 по %2").arg(DateTimeText(from), DateTimeText(end));
    return result;
}
