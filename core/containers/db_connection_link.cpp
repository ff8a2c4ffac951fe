/*
 * Writes a date value as an SQL to_date call whose format picture matches the Qt format of the
 * text, so a time of half past nine at night gives to_date('21:30:00', 'hh24:mi:ss').
 */
#include "containers/db_connection_link.h"

#include <QDateTime>

QString FallbackFormatDateTime(TDateTime AValue, bool IncludeTime)
{
    const QDateTime dt = DateTimeToQDateTime(AValue);
    if (IncludeTime)
        return QStringLiteral("to_date('%1', 'dd.mm.yyyy hh24:mi:ss')").arg(dt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
    return QStringLiteral("to_date('%1', 'dd.mm.yyyy')").arg(dt.toString(QStringLiteral("dd.MM.yyyy")));
}

QString FallbackFormatTime(TDateTime AValue)
{
    const QDateTime dt = DateTimeToQDateTime(AValue);
    return QStringLiteral("to_date('%1', 'hh24:mi:ss')").arg(dt.toString(QStringLiteral("HH:mm:ss")));
}
