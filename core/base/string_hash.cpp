#include "base/string_hash.h"

quint32 HashStrA(const char *Text)
{
    quint32 h = 0;
    if (Text)
        for (const unsigned char *p = reinterpret_cast<const unsigned char *>(Text); *p; ++p)
            h = h * 31u + *p;
    return h;
}

quint32 HashStrA(QByteArrayView Text)
{
    quint32 h = 0;
    for (char c : Text) {
        if (c == 0)
            break;
        h = h * 31u + static_cast<unsigned char>(c);
    }
    return h;
}

quint32 HashStrA(const QByteArray &Text)
{
    // A QByteArray is always terminated, so the zero-terminated walk stays inside it.
    return HashStrA(Text.constData());
}

quint32 HashTextA(const char *Text)
{
    quint32 h = 0;
    if (Text)
        for (const unsigned char *p = reinterpret_cast<const unsigned char *>(Text); *p; ++p)
            h = h * 31u + UpperTable[*p];
    return h;
}

quint32 HashTextA(QByteArrayView Text)
{
    quint32 h = 0;
    for (char c : Text) {
        if (c == 0)
            break;
        h = h * 31u + UpperTable[static_cast<unsigned char>(c)];
    }
    return h;
}

quint32 HashTextA(const QByteArray &Text)
{
    return HashTextA(Text.constData());
}

quint32 HashTextW(QStringView Text)
{
    quint32 h = 0;
    for (QChar c : Text) {
        const char16_t u = c.unicode();
        if (u == 0)
            break;
        h = h * 31u + UpperTable[u & 0xFF];
    }
    return h;
}

QChar StrFirstChar(const QString &S)
{
    return S.isEmpty() ? QChar(0) : S.at(0);
}
