#pragma once
// 8-bit code pages of the system: ANSI texts are CP1251, OEM texts CP866, whatever the locale.
// Characters a code page lacks become "?"; the bytes a code page leaves undefined map to the
// code points of the same value, so that such bytes survive a round trip.

#include <QByteArray>
#include <QString>
#include <QStringView>

enum class TCodePage { Cp1251, Cp866 };

QByteArray ToCodePage(const QString &text, TCodePage codePage);
// The text's bytes added at the end of out.
void AppendCodePage(QByteArray &out, QStringView text, TCodePage codePage);
// The text's bytes written at out, which has room for one byte per character; the end of what was
// written comes back, and lost (when given) grows by the characters written as "?" for the code
// page's lack of them.
char *PutCodePage(char *out, QStringView text, TCodePage codePage, qsizetype *lost = nullptr);
QString FromCodePage(const QByteArray &bytes, TCodePage codePage);

inline QByteArray ToAnsi(const QString &text) { return ToCodePage(text, TCodePage::Cp1251); }
inline QString FromAnsi(const QByteArray &bytes) { return FromCodePage(bytes, TCodePage::Cp1251); }
inline QByteArray ToOem(const QString &text) { return ToCodePage(text, TCodePage::Cp866); }
inline QString FromOem(const QByteArray &bytes) { return FromCodePage(bytes, TCodePage::Cp866); }
