#pragma once
// The 8-bit text of the Windows ANSI code page, which the suite fixes to CP1251.

#include <QByteArray>
#include <QString>

namespace bvxwin {

// Characters the code page lacks become "?".
QByteArray AnsiEncode(const QString &text);
QString AnsiDecode(const QByteArray &bytes);

} // namespace bvxwin
