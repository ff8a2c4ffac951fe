#pragma once
// Text and number forms of setting values, as the registry and ini stand-ins store them.
//
// The process-wide formats are fixed: decimal separator ".", dates "dd.MM.yyyy", times
// "hh:mm:ss". Date-times travel as the day count of 1899-12-30 with the time of day as the
// fraction; 0 is the null date and maps to an invalid QDateTime.

#include <QDateTime>
#include <QString>

namespace bvxwin {

// Decimal with an optional sign, or hexadecimal after "$" or "0x"; surrounding blanks allowed.
// Hexadecimal values wrap into 32 bits as the platform does ("$FFFFFFFF" is -1).
bool TextToInteger(const QString &text, int &value);

// At most 15 significant digits, "." as decimal separator.
QString FloatToText(double value);
bool TextToFloat(const QString &text, double &value);

// "dd.MM.yyyy hh:mm:ss"; the null date gives an empty text.
QString DateTimeToText(const QDateTime &value);
// Accepts a date alone or with "h:m", "h:m:s" or "h:m:s.zzz"; an empty text is the null date.
bool TextToDateTime(const QString &text, QDateTime &value);

double DateTimeToDays(const QDateTime &value);
QDateTime DaysToDateTime(double days);

} // namespace bvxwin
