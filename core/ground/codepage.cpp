#include "ground/codepage.h"

#include <QHash>

#include <array>
#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace {

// Both directions as tables built once from iconv: the conversions are then plain lookups,
// thread-safe and independent of the process locale.
struct TCodePageTables
{
    std::array<char16_t, 256> toUnicode{};
    QHash<char16_t, unsigned char> fromUnicode;
    // The byte of each code point below kDirect (-1: none): Cyrillic texts are written without a
    // hash lookup per letter.
    static constexpr char16_t kDirect = 0x2600;
    std::array<short, kDirect> direct{};
};

TCodePageTables buildTables(const char *name)
{
    TCodePageTables t;
    iconv_t cd = iconv_open("UTF-16LE", name);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error(std::string("code page not available: ") + name);
    for (int b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        unsigned char out[4] = {};
        char *inPtr = &in;
        char *outPtr = reinterpret_cast<char *>(out);
        size_t inLeft = 1, outLeft = sizeof(out);
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        char16_t u = static_cast<char16_t>(b);
        if (rc != static_cast<size_t>(-1) && sizeof(out) - outLeft == 2)
            u = static_cast<char16_t>(out[0] | (out[1] << 8));
        t.toUnicode[b] = u;
    }
    iconv_close(cd);
    for (int b = 255; b >= 0; --b)
        t.fromUnicode.insert(t.toUnicode[b], static_cast<unsigned char>(b));
    t.direct.fill(-1);
    for (auto it = t.fromUnicode.cbegin(); it != t.fromUnicode.cend(); ++it)
        if (it.key() < TCodePageTables::kDirect)
            t.direct[it.key()] = it.value();
    return t;
}

const TCodePageTables &tables(TCodePage cp)
{
    static const TCodePageTables cp1251 = buildTables("CP1251");
    static const TCodePageTables cp866 = buildTables("CP866");
    return cp == TCodePage::Cp866 ? cp866 : cp1251;
}

} // namespace

char *PutCodePage(char *out, QStringView text, TCodePage codePage, qsizetype *lost)
{
    const TCodePageTables &t = tables(codePage);
    const qsizetype size = text.size();
    char *p = out;
    qsizetype missing = 0;
    const char16_t *s = text.utf16();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = s[i];
        if (c < 0x80) {
            *p++ = static_cast<char>(c);
            continue;
        }
        if (c < TCodePageTables::kDirect) {
            const short b = t.direct[c];
            missing += b < 0;
            *p++ = b < 0 ? '?' : static_cast<char>(b);
            continue;
        }
        const QChar ch(c);
        // A character outside the basic plane is one unknown character, not two.
        if (ch.isHighSurrogate() && i + 1 < size && QChar(s[i + 1]).isLowSurrogate())
            ++i;
        const auto it = t.fromUnicode.constFind(c);
        const bool none = it == t.fromUnicode.constEnd() || ch.isSurrogate();
        missing += none;
        *p++ = none ? '?' : static_cast<char>(it.value());
    }
    if (lost)
        *lost += missing;
    return p;
}

void AppendCodePage(QByteArray &out, QStringView text, TCodePage codePage)
{
    const qsizetype from = out.size();
    // One byte per character at most.
    out.resize(from + text.size());
    out.truncate(PutCodePage(out.data() + from, text, codePage) - out.constData());
}

QByteArray ToCodePage(const QString &text, TCodePage codePage)
{
    QByteArray result;
    AppendCodePage(result, text, codePage);
    return result;
}

QString FromCodePage(const QByteArray &bytes, TCodePage codePage)
{
    const TCodePageTables &t = tables(codePage);
    QString result(bytes.size(), Qt::Uninitialized);
    QChar *out = result.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = QChar(t.toUnicode[static_cast<unsigned char>(bytes.at(i))]);
    return result;
}
