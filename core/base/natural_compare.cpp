/*
 * Compares two texts token by token, where a token is either a whole number or a single character.
 * Each text is cut on its own by NextToken, and the first pair of tokens that differs decides the
 * result. Numbers are compared as digit runs in place and never converted, so their length cannot
 * overflow anything.
 */
#include "base/natural_compare.h"

#include <QChar>

namespace {

inline bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
inline bool IsWhite(char16_t c) { return c == u' ' || (c >= 0x09 && c <= 0x0D); }

struct Token
{
    bool Number = false;
    bool Negative = false;
    quint32 Key = 0;  // character weight
    // Points into the compared text; Digits, Count and Negative are meaningful only while Number
    // is true, as a character token leaves the old values there.
    const QChar *Digits = nullptr;
    qsizetype Count = 0;
};

// Weight of a character: its code unit, except that ё and Ё sit right after е and Е.
inline quint32 CharKey(char16_t c, bool caseSensitive)
{
    if (!caseSensitive)
        c = char16_t(QChar::toCaseFolded(c));
    // Doubling the code units leaves odd weights free: е is 0x086A, ё 0x086B and ж 0x086C.
    if (c == 0x0451)
        return 0x0435u * 2 + 1;
    if (c == 0x0401)
        return 0x0415u * 2 + 1;
    return quint32(c) * 2;
}

// The next token of a text; each text is read on its own, so the order is well defined.
inline bool NextToken(QStringView s, qsizetype &pos, Token &t, bool caseSensitive)
{
    const qsizetype n = s.size();
    if (pos >= n)
        return false;
    const char16_t first = s[pos].unicode();
    if (IsDigit(first) || IsWhite(first) || first == u'+' || first == u'-') {
        qsizetype p = pos;
        while (p < n && IsWhite(s[p].unicode()))
            ++p;
        bool negative = false;
        if (p < n && (s[p] == u'+' || s[p] == u'-')) {
            negative = s[p] == u'-';
            ++p;
        }
        if (p < n && IsDigit(s[p].unicode())) {
            const qsizetype start = p;
            while (p < n && IsDigit(s[p].unicode()))
                ++p;
            t.Number = true;
            t.Negative = negative;
            t.Digits = s.data() + start;
            t.Count = p - start;
            pos = p;
            return true;
        }
    }
    // Blanks or a sign without digits right behind them count as plain characters, and only the
    // first is consumed: "- 5" reads as the character "-" and then the number 5.
    t.Number = false;
    t.Key = CharKey(first, caseSensitive);
    ++pos;
    return true;
}

inline int Sign(qsizetype v) { return (v > 0) - (v < 0); }

int CompareNumbers(const Token &a, const Token &b)
{
    if (a.Negative != b.Negative)
        return a.Negative ? -1 : 1;
    const bool leadingZero = a.Digits[0] == u'0' || b.Digits[0] == u'0';
    // Without leading zeros the longer run is the larger number, so 9 comes before 10 without
    // looking at the digits.
    if (!leadingZero && a.Count != b.Count)
        return Sign(a.Count - b.Count);
    const qsizetype common = qMin(a.Count, b.Count);
    for (qsizetype i = 0; i < common; ++i)
        if (a.Digits[i] != b.Digits[i])
            return a.Digits[i].unicode() < b.Digits[i].unicode() ? -1 : 1;
    // Equal up to the shorter length: the shorter run comes first, as "0" before "00".
    return Sign(a.Count - b.Count);
}

}  // namespace

int CompareNaturalText(QStringView A, QStringView B, bool CaseSensitive)
{
    qsizetype pa = 0, pb = 0;
    Token ta, tb;
    while (true) {
        const bool ha = NextToken(A, pa, ta, CaseSensitive);
        const bool hb = NextToken(B, pb, tb, CaseSensitive);
        // The text that ends first sorts first ("a" against "ab" gives -1); both ending together
        // gives 0.
        if (!ha || !hb)
            return int(ha) - int(hb);
        if (ta.Number && tb.Number) {
            if (const int r = CompareNumbers(ta, tb))
                return r;
        } else if (ta.Number != tb.Number) {
            // a number against a character: characters below '0' come first
            const quint32 zero = CharKey(u'0', true);
            // A character token is never a digit, so its key cannot equal that of '0' (96): "-"
            // with 90 goes before a number, "a" with 194 after it.
            const quint32 key = ta.Number ? tb.Key : ta.Key;
            const int charFirst = key < zero ? -1 : 1;
            return ta.Number ? -charFirst : charFirst;
        } else if (ta.Key != tb.Key) {
            return ta.Key < tb.Key ? -1 : 1;
        }
    }
}
