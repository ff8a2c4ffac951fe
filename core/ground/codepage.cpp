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
    return t;
}

const TCodePageTables &tables(TCodePage cp)
{
    static const TCodePageTables cp1251 = buildTables("CP1251");
    static const TCodePageTables cp866 = buildTables("CP866");
    return cp == TCodePage::Cp866 ? cp866 : cp1251;
}

} // namespace

QByteArray ToCodePage(const QString &text, TCodePage codePage)
{
    const TCodePageTables &t = tables(codePage);
    QByteArray result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        const char16_t c = ch.unicode();
        if (c < 0x80) {
            result.append(static_cast<char>(c));
            continue;
        }
        // A character outside the basic plane is one unknown character, not two.
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        const auto it = t.fromUnicode.constFind(c);
        result.append(it == t.fromUnicode.constEnd() || ch.isSurrogate() ? '?' : static_cast<char>(it.value()));
    }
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
