/*
 * Converts bytes to Base64 text and back without keeping state between calls. The encoder takes
 * three bytes at a time and writes four characters; the decoder gathers six bits per character and
 * writes three bytes for each full group of four.
 */
#include "base/base64.h"

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kBytesPerLine = 57;

int sextet(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}
} // namespace

QByteArray MimeEncode(const QByteArray &data)
{
    const qsizetype n = data.size();
    QByteArray out;
    // The exact final size: 58 bytes give 20 groups, so 80 characters plus one line break of 2, 82
    // in all.
    out.reserve((n + 2) / 3 * 4 + (n > 0 ? (n - 1) / kBytesPerLine * 2 : 0));
    const auto *p = reinterpret_cast<const unsigned char *>(data.constData());
    for (qsizetype i = 0; i < n; i += 3) {
        // 57 is a multiple of 3, so a line end falls on a group start.
        if (i > 0 && i % kBytesPerLine == 0)
            out.append("\r\n", 2);
        const qsizetype left = n - i;
        const quint32 group = (quint32(p[i]) << 16) | (left > 1 ? quint32(p[i + 1]) << 8 : 0)
                              | (left > 2 ? quint32(p[i + 2]) : 0);
        out.append(kAlphabet[(group >> 18) & 63]);
        out.append(kAlphabet[(group >> 12) & 63]);
        out.append(left > 1 ? kAlphabet[(group >> 6) & 63] : '=');
        out.append(left > 2 ? kAlphabet[group & 63] : '=');
    }
    return out;
}

QByteArray MimeDecode(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size() * 3 / 4);
    quint32 bits = 0;
    int count = 0;
    for (const char ch : text) {
        if (ch == '=')
            break;
        const int v = sextet(static_cast<unsigned char>(ch));
        if (v < 0)
            continue;
        bits = (bits << 6) | quint32(v);
        if (++count == 4) {
            out.append(char((bits >> 16) & 0xFF));
            out.append(char((bits >> 8) & 0xFF));
            out.append(char(bits & 0xFF));
            bits = 0;
            count = 0;
        }
    }
    // Two characters hold 12 bits, of which the low 4 are filler: "QQ" gives 1040, and 1040 >> 4
    // is 65, "A". A single left-over character has only 6 bits and yields nothing.
    if (count == 2) {
        out.append(char((bits >> 4) & 0xFF));
    } else if (count == 3) {
        out.append(char((bits >> 10) & 0xFF));
        out.append(char((bits >> 2) & 0xFF));
    }
    return out;
}
