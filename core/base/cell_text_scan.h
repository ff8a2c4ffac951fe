#pragma once
// The scanning helpers of the cell texts' files: blanks, digits and the conversion error.

#include "ground/exceptions.h"

#include <QString>

namespace cells_detail::text_scan {

[[noreturn]] inline void ConvertError(const QString &message)
{
    throw EConvertError(message);
}

inline bool IsAsciiDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

inline bool IsBlank(QChar c) { return c.unicode() == ' ' || c.unicode() == '\t' || c.unicode() == 0xA0; }

inline QString Trimmed(const QString &s)
{
    int b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

inline QString UnsignedToString(quint64 v) { return QString::number(v); }

// Digits of a non-negative 64-bit value in a base (10 or 16, upper case).
inline QString Digits(quint64 v, int base) { return QString::number(v, base).toUpper(); }

}  // namespace cells_detail::text_scan
