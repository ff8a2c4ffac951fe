#pragma once
// Multiply-by-31 text hashes of the hash tables and field lists, and the first-character helper.

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <QStringView>

#include <array>

namespace bvx_detail {
constexpr std::array<quint8, 256> MakeUpperTable()
{
    std::array<quint8, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<quint8>(i >= 'a' && i <= 'z' ? i - ('a' - 'A') : i);
    return t;
}
} // namespace bvx_detail

// 'a'..'z' map to 'A'..'Z'; every other code (digits, punctuation, 128 and up) maps to itself.
inline constexpr std::array<quint8, 256> UpperTable = bvx_detail::MakeUpperTable();

// h := h * 31 + byte over a null-terminated 8-bit text, case-sensitive; 0 for nil.
quint32 HashStrA(const char *Text);
// The same over a byte array, up to its end or its first zero byte.
quint32 HashStrA(QByteArrayView Text);
quint32 HashStrA(const QByteArray &Text);

// As HashStrA with every byte folded through UpperTable: ASCII letters hash without regard to case.
quint32 HashTextA(const char *Text);
quint32 HashTextA(QByteArrayView Text);
quint32 HashTextA(const QByteArray &Text);

// Over the UTF-16 code units up to the end or a code unit 0; only the low byte of each unit,
// folded through UpperTable, takes part.
quint32 HashTextW(QStringView Text);

// The first character of S, or the character of code 0 for an empty string.
QChar StrFirstChar(const QString &S);
