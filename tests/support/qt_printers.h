#pragma once
// Readable failure messages for Qt texts in the tests; control characters are shown as escapes.

#include <QString>

#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os)
{
    QString shown;
    for (QChar c : s)
        shown += c < u' ' ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar(u'0')) : QString(c);
    *os << '"' << shown.toStdString() << '"';
}
