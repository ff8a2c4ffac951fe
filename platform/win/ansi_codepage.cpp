/*
 * Converts between Qt strings and CP1251 bytes through Qt's converters, with a second,
 * character-by-character pass for text that does not fit.
 */
#include "win/ansi_codepage.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace bvxwin {

QByteArray AnsiEncode(const QString &text)
{
    QStringEncoder encoder("windows-1251");
    // Qt may lack this converter; Latin-1 then keeps ASCII intact.
    if (!encoder.isValid())
        return text.toLatin1();
    QByteArray out = encoder.encode(text);
    if (!encoder.hasError())
        return out;
    // The converter marks what it cannot map with its own substitute byte; Windows gives "?".
    out.clear();
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is taken as one character, so it yields one "?" and not two.
        const qsizetype len = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        // A new encoder for each character, so an earlier error cannot mark later ones.
        QStringEncoder one("windows-1251");
        const QByteArray b = one.encode(QStringView(text).mid(i, len));
        out += one.hasError() ? QByteArray("?") : b;
        i += len - 1;
    }
    return out;
}

QString AnsiDecode(const QByteArray &bytes)
{
    QStringDecoder decoder("windows-1251");
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

} // namespace bvxwin
