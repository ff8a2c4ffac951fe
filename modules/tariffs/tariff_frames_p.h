#pragma once
// What the plans frame, the tables frame and the row card share: the id role of their trees, the
// marking colour and the texts of periods, time bands and server errors.

#include "tariffs/data/tariff_table_routines.h"

#include <QColor>
#include <QDate>
#include <QString>

#include <exception>

namespace TariffFrames {

inline constexpr int kIdRole = Qt::UserRole + 1;
// A category node of the plans tree keeps its category (0: "(Без категории)").
inline constexpr int kCategoryRole = Qt::UserRole + 5;
inline const QColor kCategoryBand(239, 255, 239);
inline constexpr int kLinkedWidth = 194;
inline const QColor kMarked(255, 205, 205);

// The server's message without the routine's context lines.
inline QString ErrorText(const std::exception &E)
{
    return QString::fromUtf8(E.what()).section(QLatin1Char('\n'), 0, 0).trimmed();
}

inline QString Period(const QDate &From, const QDate &To)
{
    QString s;
    if (From.isValid())
        s += QStringLiteral("с ") + From.toString(QStringLiteral("dd.MM.yyyy"));
    if (To.isValid())
        s += (s.isEmpty() ? QString() : QStringLiteral(" ")) + QStringLiteral("по ") + To.toString(QStringLiteral("dd.MM.yyyy"));
    return s;
}

inline QString Band(const TTariffRow &R)
{
    auto hhmm = [](const QString &T) {
        QString t = T;
        t.remove(QLatin1Char(':'));
        return t.size() == 4 ? t.left(2) + QLatin1Char(':') + t.mid(2) : T;
    };
    return hhmm(R.TimeStart) + QLatin1Char('-') + hhmm(R.TimeEnd);
}

inline bool Current(const TTariffPlanItem &P, const QDate &Day)
{
    return P.Active && (!P.Begin.isValid() || P.Begin <= Day) && (!P.End.isValid() || Day < P.End);
}

} // namespace TariffFrames
