// Text conversions of cell values under the program's fixed format settings. Our own code
// throughout: no C formatter ever sees a template that came from data, and the process locale
// (LC_NUMERIC and friends) is never consulted.
#include "base/cell_text_p.h"
#include "base/cell_text_scan.h"

#include "base/cell_memory.h"
#include "base/text_collation.h"

#include <QDate>
#include <QLocale>

#include <charconv>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>
#include <cmath>
#include <limits>

namespace cells_detail {

namespace {

// Small blocks of texts in slabs, by size class of 8 bytes: no allocator header and no rounding
// to 16 for every text of a million-row list. Freed blocks are kept for the next texts of their
// class; blocks above the largest class come from the heap.
class TTextPool
{
public:
    // A freed block stores its list link in its own bytes, so the smallest class must have room
    // for a pointer; 8 bytes is also the alignment the blocks get inside a slab.
    static constexpr size_t Step = 8;
    static constexpr size_t Classes = 32;  // up to 256 bytes: texts of up to 122 characters
    static constexpr size_t SlabSize = 64 * 1024;

    // Rounds the size up to a class and pops the head of that class's free list, filling the list
    // from a new slab when it is empty. A request for 20 bytes gives k = (20 + 7) / 8 = 3, so it
    // takes a 24-byte block from m_free[2]. Size must be at least 1, since k = 0 would index
    // before the array; the text header guarantees that for texts.
    void *Allocate(size_t Size)
    {
        const size_t k = (Size + Step - 1) / Step;
        // Large blocks bypass both the lock and the usage counters, so Usage reports only what the
        // slabs serve.
        if (k > Classes)
            return ::operator new(Size);
        std::lock_guard<std::mutex> lock(m_lock);
        TFree *&head = m_free[k - 1];
        if (!head)
            Refill(k);
        TFree *b = head;
        head = b->Next;
        m_usage.InUseBytes += k * Step;
        return b;
    }
    // Size must be the size that was passed to Allocate: the block carries no header, so the size
    // alone decides whether it goes back to the heap or onto a list, and onto which one. A
    // different class would later hand out a block of the wrong length.
    void Free(void *Block, size_t Size)
    {
        const size_t k = (Size + Step - 1) / Step;
        if (k > Classes) {
            ::operator delete(Block);
            return;
        }
        std::lock_guard<std::mutex> lock(m_lock);
        auto *b = static_cast<TFree *>(Block);
        // The link overwrites the first bytes of the block, so its former content must not be read
        // after this point.
        b->Next = m_free[k - 1];
        m_free[k - 1] = b;
        m_usage.InUseBytes -= k * Step;
    }

private:
    // Laid over a block only while it is free, which is why the lists need no memory of their own.
    struct TFree
    {
        TFree *Next;
    };
    // Expects m_lock to be held and the list of class K to be empty, because the list head is
    // replaced and not extended.
    void Refill(size_t K)
    {
        const size_t size = K * Step;
        // The slab is stored in m_slabs before any block is cut from it. If this allocation
        // throws, neither the usage figure nor the free list has changed.
        m_slabs.push_back(std::make_unique<std::byte[]>(SlabSize));
        m_usage.SlabBytes += SlabSize;
        std::byte *slab = m_slabs.back().get();
        TFree *head = nullptr;
        // Only whole blocks are cut; a remainder at the end of the slab stays unused. With 24-byte
        // blocks a slab yields 2730 of them and leaves 16 bytes. Each block is put in front of the
        // previous one, so the slab is handed out from its end towards its start.
        for (size_t off = 0; off + size <= SlabSize; off += size) {
            auto *b = reinterpret_cast<TFree *>(slab + off);
            b->Next = head;
            head = b;
        }
        m_free[K - 1] = head;
    }

public:
    TTextPoolUsage Usage()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_usage;
    }

private:
    // Guards the free lists, the slab list and the usage figures together.
    std::mutex m_lock;
    TTextPoolUsage m_usage;
    TFree *m_free[Classes] = {};
    std::vector<std::unique_ptr<std::byte[]>> m_slabs;
};

TTextPool &TextPool()
{
    // never destroyed: cells of static objects may be released after the pool's own exit
    static TTextPool *pool = new TTextPool;
    return *pool;
}

// The header followed directly by the UTF-16 units, with no room for a terminator. MakeText and
// ReleaseText both size the block through this function, which keeps allocation and release in the
// same class.
size_t TextBlockSize(qsizetype Chars) { return sizeof(CellText) + size_t(Chars) * sizeof(char16_t); }

}  // namespace

}  // namespace cells_detail

TTextPoolUsage TextPoolUsage() { return cells_detail::TextPool().Usage(); }

namespace cells_detail {

// Builds header and characters in one pool block. The text is copied, so the view need not outlive
// the call; the block is given back through ReleaseText.
CellText *MakeText(QStringView Text)
{
    const size_t size = TextBlockSize(Text.size());
    // The length is stored as qint32, so it has to be bounded before the narrowing below; the
    // limit is 1073741823 characters.
    if (Text.size() > std::numeric_limits<qint32>::max() / 2)
        throw std::bad_alloc();
    auto *h = new (TextPool().Allocate(size)) CellText;
    h->Size = qint32(Text.size());
    std::memcpy(h->Chars(), Text.utf16(), size_t(Text.size()) * sizeof(char16_t));
    return h;
}

// Drops one reference and frees the block when that was the last one; a null pointer is accepted.
// The object was created by placement new in pool memory, so it needs an explicit destructor call
// and Free, not delete.
void ReleaseText(CellText *h)
{
    if (h && !h->Ref.deref()) {
        // Read before the destructor runs, because the header is gone afterwards and Free still
        // needs the size.
        const size_t size = TextBlockSize(h->Size);
        h->Tag = 0;
        h->~CellText();
        TextPool().Free(h, size);
    }
}

// Counterpart of ReleaseText for objects that live on the ordinary heap, hence the plain delete.
void ReleaseObject(CellObject *h)
{
    if (h && !h->Ref.deref())
        delete h;
}

using namespace text_scan;

// ---------------------------------------------------------------- integers

qint64 StrToInt64(const QString &s)
{
    const QString message = QStringLiteral("'%1' is not a valid integer value").arg(s);
    int i = 0;
    const int n = s.size();
    bool negative = false;
    if (i < n && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    if (i >= n)
        ConvertError(message);
    quint64 magnitude = 0;
    // The negative side reaches one further: 9223372036854775808 is allowed after a minus, while
    // 9223372036854775807 is the largest value without one.
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1 : quint64(std::numeric_limits<qint64>::max());
    for (; i < n; ++i) {
        if (!IsAsciiDigit(s[i]))
            ConvertError(message);
        const quint64 d = s[i].unicode() - '0';
        // Tests before multiplying, so the magnitude cannot wrap. At 922337203685477580 a further
        // digit 7 passes for a positive number, since (limit - 7) / 10 is that same value, while
        // an 8 gives a quotient one lower and is refused.
        if (magnitude > (limit - d) / 10)
            ConvertError(message);
        magnitude = magnitude * 10 + d;
    }
    // The negation is done unsigned, because the magnitude of the smallest qint64 has no positive
    // signed counterpart.
    return negative ? qint64(0 - magnitude) : qint64(magnitude);
}

// Parses with 64 bits and then checks the range, so a number too large for 32 bits gets the same
// message as a malformed one.
qint32 StrToInt(const QString &s)
{
    const qint64 v = StrToInt64(s);
    if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
        ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(s));
    return qint32(v);
}

namespace {

QString GroupDigits(const QString &digits, bool negative)
{
    QString out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    if (negative)
        out += u'-';
    const int n = digits.size();
    for (int i = 0; i < n; ++i) {
        // A separator goes in front of a digit when the number of digits still to come, including
        // that one, is a multiple of three. For "1234567" that holds at i = 1 and i = 4, which
        // gives groups of 1, 3 and 3 digits. The test on i keeps a separator from leading the
        // number.
        if (i > 0 && (n - i) % 3 == 0)
            out += ThousandSeparator;
        out += digits[i];
    }
    return out;
}

}  // namespace

// Magnitude and sign come separately so that the smallest qint64 can be passed without overflow.
QString GroupThousands(quint64 magnitude, bool negative) { return GroupDigits(UnsignedToString(magnitude), negative); }

// Expands a template holding one integer argument, in the form %[index:][-][width][.precision]type
// with the types d, u and x in either case; "%%" yields a percent sign. Any other type, a
// specifier cut off by the end of the template or a reference to a second argument is a conversion
// error.
QString FormatIntegerTemplate(const QString &fmt, qint64 value, int bits)
{
    auto invalid = [&]() { ConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(fmt)); };
    constexpr int MaxWidth = 1024;
    QString out;
    const int n = fmt.size();
    int nextArg = 0;
    int i = 0;
    while (i < n) {
        const QChar c = fmt[i];
        if (c != u'%') {
            out += c;
            ++i;
            continue;
        }
        ++i;
        if (i >= n)
            invalid();
        if (fmt[i] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        // Leaves the number at 0 when no digit follows and reports whether one was read. The limit
        // is checked after each digit, so a long run of digits can neither overflow the int nor
        // ask for huge padding.
        auto readNumber = [&](int &number) {
            number = 0;
            bool any = false;
            while (i < n && IsAsciiDigit(fmt[i])) {
                number = number * 10 + (fmt[i].unicode() - '0');
                if (number > MaxWidth)
                    invalid();
                any = true;
                ++i;
            }
            return any;
        };
        int argIndex = -1;
        const int start = i;
        int number = 0;
        // Digits after the percent sign are an argument index only if a colon follows. Otherwise
        // the position is rewound and the same digits are read again as the width: "%5d" goes that
        // way, "%0:d" does not.
        if (readNumber(number) && i < n && fmt[i] == u':')
            argIndex = number, ++i;
        else
            i = start;
        bool left = false;
        if (i < n && fmt[i] == u'-')
            left = true, ++i;
        int width = 0;
        readNumber(width);
        int precision = -1;
        if (i < n && fmt[i] == u'.') {
            ++i;
            readNumber(precision);
        }
        if (i >= n)
            invalid();
        const QChar type = fmt[i].toLower();
        ++i;
        if (argIndex < 0)
            argIndex = nextArg;
        if (argIndex != 0)
            invalid();  // only one argument
        // Moves past the argument just used, so "%d %d" fails at its second specifier, while "%d
        // %0:d" prints the value twice.
        nextArg = argIndex + 1;

        // Cuts the sign extension down to the width of the argument for u and x: -1 with bits = 32
        // prints as 4294967295. A shift by 64 would be undefined, so the full width has its own
        // branch.
        const quint64 mask = bits >= 64 ? ~quint64(0) : ((quint64(1) << bits) - 1);
        const quint64 raw = quint64(value) & mask;
        QString text;
        bool negative = false;
        if (type == u'd') {
            negative = value < 0;
            text = UnsignedToString(negative ? 0 - quint64(value) : quint64(value));
        } else if (type == u'u') {
            text = UnsignedToString(raw);
        } else if (type == u'x') {
            text = Digits(raw, 16);
        } else {
            invalid();
        }
        // Precision is the least number of digits. Zeros are added before the sign and blanks
        // after it, so "%6.3d" with -5 becomes "005", then "-005", then "  -005".
        if (precision > text.size())
            text = QString(precision - text.size(), u'0') + text;
        if (negative)
            text = u'-' + text;
        if (width > text.size())
            text = left ? text + QString(width - text.size(), u' ') : QString(width - text.size(), u' ') + text;
        out += text;
    }
    return out;
}

// ---------------------------------------------------------------- floats

bool RoundToInt64(double v, qint64 &out)
{
    if (!std::isfinite(v))
        return false;
    const double r = std::nearbyint(v);  // default rounding mode: ties to even
    // The bounds differ in kind because -2^63 is a valid qint64 and 2^63 is not. The largest
    // qint64 has no exact double, so the upper test is written against 2^63 itself.
    if (r < -9223372036854775808.0 || r >= 9223372036854775808.0)
        return false;
    out = qint64(r);
    return true;
}

// Same contract and limits as RoundToInt64, but the fraction is cut off towards zero: -2.7 gives
// -2.
bool TruncToInt64(double v, qint64 &out)
{
    if (!std::isfinite(v))
        return false;
    const double r = std::trunc(v);
    if (r < -9223372036854775808.0 || r >= 9223372036854775808.0)
        return false;
    out = qint64(r);
    return true;
}

namespace {

// Significant digits (no trailing zeros) and the decimal exponent of the first digit.
struct Decimal
{
    bool Negative = false;
    QByteArray Digits;
    int Exponent = 0;
};

// Lets the 'e' format do the rounding and then takes its text apart. With 15 significant digits
// 1234.5 is written as 1.23450000000000e+03, which leaves Digits "12345" and Exponent 3.
Decimal ToDecimal(double v, int significant)
{
    Decimal d;
    d.Negative = std::signbit(v) && v != 0.0;
    const QByteArray e = QByteArray::number(std::fabs(v), 'e', significant - 1);  // d.ddde[+-]xx
    const int ePos = e.indexOf('e');
    for (int i = 0; i < ePos; ++i)
        if (e[i] != '.')
            d.Digits += e[i];
    d.Exponent = e.mid(ePos + 1).toInt();
    while (d.Digits.size() > 1 && d.Digits.endsWith('0'))
        d.Digits.chop(1);
    // Zero gets one fixed form, so callers can compare Digits with "0" and negative zero shows no
    // sign.
    if (d.Digits == "0")
        d.Exponent = 0, d.Negative = false;
    return d;
}

}  // namespace

// Writes up to 15 significant digits, in plain notation for exponents from -5 to 14 and with E
// outside that range: 0.00001 stays plain, 0.000001 becomes 1E-6. The names for infinity and NaN
// are ones StrToFloat reads back.
QString FloatToStr(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NAN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    const Decimal d = ToDecimal(v, 15);
    QString out;
    if (d.Negative)
        out += u'-';
    const QString digits = QString::fromLatin1(d.Digits);
    if (d.Digits == "0")
        return QStringLiteral("0");
    if (d.Exponent >= 15 || d.Exponent < -5) {
        out += digits[0];
        if (digits.size() > 1)
            out += DecimalSeparator + digits.mid(1);
        out += u'E';
        out += QString::number(d.Exponent);
        return out;
    }
    if (d.Exponent < 0) {
        out += u'0';
        out += DecimalSeparator;
        // The first significant digit stands at position -Exponent after the separator, so one
        // zero fewer goes before it: 0.05 has exponent -2 and gets one zero.
        out += QString(-d.Exponent - 1, u'0');
        out += digits;
        return out;
    }
    const int intDigits = d.Exponent + 1;
    // Zeros stripped by ToDecimal are put back here: 1200 arrives as "12" with exponent 3, needs
    // four integer digits and gets two zeros.
    if (digits.size() <= intDigits) {
        out += digits + QString(intDigits - digits.size(), u'0');
    } else {
        out += digits.left(intDigits);
        out += DecimalSeparator;
        out += digits.mid(intDigits);
    }
    return out;
}

namespace {

// Checks the syntax of a decimal number text and gives it as plain ASCII with '.' as separator.
bool NormaliseNumber(const QString &text, QByteArray &ascii)
{
    const QString s = Trimmed(text);
    ascii.clear();
    int i = 0;
    const int n = s.size();
    if (i < n && (s[i] == u'+' || s[i] == u'-'))
        ascii += char(s[i++].unicode());
    int mantissaDigits = 0;
    while (i < n && IsAsciiDigit(s[i]))
        ascii += char(s[i++].unicode()), ++mantissaDigits;
    if (i < n && s[i] == DecimalSeparator) {
        ascii += '.';
        ++i;
        while (i < n && IsAsciiDigit(s[i]))
            ascii += char(s[i++].unicode()), ++mantissaDigits;
    }
    if (mantissaDigits == 0)
        return false;
    if (i < n && (s[i] == u'e' || s[i] == u'E')) {
        ascii += 'e';
        ++i;
        if (i < n && (s[i] == u'+' || s[i] == u'-'))
            ascii += char(s[i++].unicode());
        int expDigits = 0;
        while (i < n && IsAsciiDigit(s[i]))
            ascii += char(s[i++].unicode()), ++expDigits;
        if (expDigits == 0)
            return false;
    }
    return i == n;
}

}  // namespace

// The special names are matched first, regardless of case and surrounding blanks; everything else
// must pass NormaliseNumber, so from_chars sees only syntax checked here.
double StrToFloat(const QString &s)
{
    const QString message = QStringLiteral("'%1' is not a valid floating point value").arg(s);
    const QString t = Trimmed(s).toUpper();
    if (t == QLatin1String("NAN"))
        return std::numeric_limits<double>::quiet_NaN();
    if (t == QLatin1String("INF") || t == QLatin1String("+INF"))
        return std::numeric_limits<double>::infinity();
    if (t == QLatin1String("-INF"))
        return -std::numeric_limits<double>::infinity();
    QByteArray ascii;
    if (!NormaliseNumber(s, ascii))
        ConvertError(message);
    const char *b = ascii.constData();
    // from_chars does not accept a leading plus sign.
    if (*b == '+')
        ++b;
    double v = 0;
    const auto r = std::from_chars(b, ascii.constData() + ascii.size(), v);
    if (r.ec != std::errc() || r.ptr != ascii.constData() + ascii.size()) {
        // from_chars reports underflow as out of range too: a tiny value is zero, an overflow an error
        if (r.ec == std::errc::result_out_of_range) {
            // Estimates the size of the number from the exponent and the count of integer digits
            // after leading zeros. "1e-400" gives -400 + 1 = -399 and becomes zero, with its sign
            // kept; "1e400" gives 401 and goes on to the error.
            const int ePos = ascii.indexOf('e');
            const long long exp10 = ePos < 0 ? 0 : ascii.mid(ePos + 1).toLongLong();
            const QByteArray mantissa = ePos < 0 ? ascii : ascii.left(ePos);
            long long magnitude = exp10;  // decimal exponent of the first significant digit, roughly
            const int dot = mantissa.indexOf('.');
            const QByteArray intPart = dot < 0 ? mantissa : mantissa.left(dot);
            int significantInt = 0;
            bool seen = false;
            for (char ch : intPart)
                if (ch >= '1' && ch <= '9')
                    seen = true, ++significantInt;
                else if (ch == '0' && seen)
                    ++significantInt;
            magnitude += significantInt;
            if (magnitude <= 0)
                return ascii.startsWith('-') ? -0.0 : 0.0;
        }
        ConvertError(message);
    }
    return v;
}

// ---------------------------------------------------------------- currency

QString CurrToStr(qint64 raw)
{
    const bool negative = raw < 0;
    const quint64 m = negative ? 0 - quint64(raw) : quint64(raw);
    QString out;
    if (negative)
        out += u'-';
    out += UnsignedToString(m / 10000);
    quint64 frac = m % 10000;
    if (frac) {
        // The remainder has lost its leading zeros: 5 must become "0005" before the trailing zeros
        // are removed.
        QString f = QString::number(frac).rightJustified(4, u'0');
        while (f.endsWith(u'0'))
            f.chop(1);
        out += DecimalSeparator + f;
    }
    return out;
}

// Shows a fixed number of decimals, clamped to 0 to 4. For 12350 with two decimals, div is 100 and
// (12350 + 50) / 100 = 124, shown as 1 and 24.
QString CurrToStrFixed(qint64 raw, int decimals)
{
    decimals = qBound(0, decimals, 4);
    const bool negative = raw < 0;
    quint64 m = negative ? 0 - quint64(raw) : quint64(raw);
    quint64 div = 1;
    for (int i = decimals; i < 4; ++i)
        div *= 10;
    m = (m + div / 2) / div;  // half away from zero
    quint64 pow = 1;
    for (int i = 0; i < decimals; ++i)
        pow *= 10;
    QString out;
    // Tested after rounding, so a small negative amount does not appear as minus zero: -40 with
    // two decimals rounds to 0.
    if (negative && m != 0)
        out += u'-';
    out += UnsignedToString(m / pow);
    if (decimals > 0)
        out += DecimalSeparator + QString::number(m % pow).rightJustified(decimals, u'0');
    return out;
}

// Works on the decimal text and not through a double, so amounts beyond double precision stay
// exact. The result is in ten-thousandths; bad syntax and values outside qint64 are conversion
// errors.
qint64 StrToCurrRaw(const QString &s)
{
    const QString message = QStringLiteral("'%1' is not a valid floating point value").arg(s);
    QByteArray ascii;
    if (!NormaliseNumber(s, ascii))
        ConvertError(message);
    // exact decimal: digits × 10^(exp - fractionDigits), scaled by 10^4, rounded half to even
    int i = 0;
    bool negative = false;
    if (ascii[i] == '+' || ascii[i] == '-')
        negative = ascii[i++] == '-';
    QByteArray digits;
    int fracDigits = 0;
    bool inFrac = false;
    for (; i < ascii.size() && ascii[i] != 'e'; ++i) {
        if (ascii[i] == '.') {
            inFrac = true;
            continue;
        }
        digits += ascii[i];
        if (inFrac)
            ++fracDigits;
    }
    long long exp10 = 0;
    if (i < ascii.size()) {
        bool ok = false;
        exp10 = ascii.mid(i + 1).toLongLong(&ok);
        // Bounds the exponent before it enters the shift below.
        if (!ok || exp10 > 1000 || exp10 < -1000)
            ConvertError(message);
    }
    int start = 0;
    // Leading zeros must go before the length check on kept, which treats each remaining digit as
    // significant; one zero is left for a value of zero.
    while (start < digits.size() - 1 && digits[start] == '0')
        ++start;
    digits = digits.mid(start);
    // For "1.25e1" the digits are 125, two of them fractional, so the shift is 4 + 1 - 2 = 3 and
    // the result 125000, which is 12.5.
    const long long shift = 4 + exp10 - fracDigits;  // value = digits × 10^shift (in ten-thousandths)
    if (shift > 0) {
        // Padding is capped at 40 zeros to bound the memory; a nonzero number that long fails the
        // length check below anyway. Zero is left unpadded so that a large exponent on it is no
        // error.
        if (digits != "0")
            digits += QByteArray(int(qMin<long long>(shift, 40)), '0');
    }
    QByteArray kept = digits, dropped;
    if (shift < 0) {
        const long long drop = -shift;
        // Every digit lies below the last kept place. The gap is filled with zeros so that
        // dropped[0] is the digit right after that place; without them 0.000005 would look like a
        // tie.
        if (drop >= digits.size()) {
            kept = "0";
            dropped = QByteArray(int(qMin<long long>(drop - digits.size(), 40)), '0') + digits;
        } else {
            kept = digits.left(digits.size() - int(drop));
            dropped = digits.right(int(drop));
        }
    }
    // The largest valid magnitude has 19 digits. Twenty digits still fit into the 128-bit
    // accumulator, and the exact limit is tested after rounding.
    if (kept.size() > 20)
        ConvertError(message);
    unsigned __int128 m = 0;
    for (char c : kept)
        m = m * 10 + unsigned(c - '0');
    if (!dropped.isEmpty()) {
        const char first = dropped[0];
        const bool restZero = dropped.mid(1).count('0') == dropped.size() - 1;
        // Rounds up above one half, and on an exact half only when the kept number is odd: 0.00015
        // keeps 1, drops "5" and becomes 2, while 0.00005 keeps 0 and stays 0.
        if (first > '5' || (first == '5' && !restZero) || (first == '5' && restZero && (m & 1)))
            m += 1;
    }
    const unsigned __int128 limit = negative ? (unsigned __int128)std::numeric_limits<qint64>::max() + 1 : (unsigned __int128)std::numeric_limits<qint64>::max();
    if (m > limit)
        ConvertError(message);
    return negative ? qint64(0 - quint64(m)) : qint64(quint64(m));
}

// ---------------------------------------------------------------- float pictures

namespace {

// One element of a parsed picture; kind decides which of the other fields carry meaning.
struct PictureToken
{
    enum Kind { Literal, Digit, Point, Exp } kind;
    QString text;      // literal text
    QChar digit;       // '0' or '#'
    bool expPlus = false;
    int expDigits = 0;
};

struct Picture
{
    QList<PictureToken> tokens;
    bool grouping = false;
    bool scientific = false;
};

// Splits at semicolons outside quotes. The quotes stay in the text because ParsePicture still
// needs them to tell literals from placeholders. At least one section comes back, empty for an
// empty format.
QStringList SplitSections(const QString &fmt)
{
    QStringList sections;
    QString cur;
    QChar quote;
    for (QChar c : fmt) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            cur += c;
        } else if (c == u'\'' || c == u'"') {
            quote = c;
            cur += c;
        } else if (c == u';') {
            sections << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    sections << cur;
    return sections;
}

// Turns one section into tokens. A comma before the point only switches grouping on, and a later
// comma or a second point is dropped. An E counts as an exponent only with a sign right behind it;
// otherwise it is literal text.
Picture ParsePicture(const QString &section)
{
    Picture p;
    bool seenPoint = false;
    auto literal = [&](const QString &t) {
        if (!p.tokens.isEmpty() && p.tokens.last().kind == PictureToken::Literal)
            p.tokens.last().text += t;
        else
            p.tokens.append({PictureToken::Literal, t, QChar(), false, 0});
    };
    const int n = section.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = section[i];
        if (c == u'\'' || c == u'"') {
            int j = section.indexOf(c, i + 1);
            // An unclosed quote takes the rest of the section as literal.
            if (j < 0)
                j = n;
            literal(section.mid(i + 1, j - i - 1));
            i = j;
        } else if (c == u'0' || c == u'#') {
            p.tokens.append({PictureToken::Digit, QString(), c, false, 0});
        } else if (c == u'.') {
            if (!seenPoint && !p.scientific) {
                p.tokens.append({PictureToken::Point, QString(), QChar(), false, 0});
                seenPoint = true;
            }
        } else if (c == u',') {
            if (!seenPoint)
                p.grouping = true;
        } else if ((c == u'E' || c == u'e') && i + 1 < n && (section[i + 1] == u'+' || section[i + 1] == u'-') && !p.scientific) {
            PictureToken t{PictureToken::Exp, QString(c), QChar(), section[i + 1] == u'+', 0};
            i += 2;
            while (i < n && section[i] == u'0')
                ++t.expDigits, ++i;
            // The inner loop stops on the first character after the zeros; stepping back lets the
            // increment of the for loop land on it.
            --i;
            p.tokens.append(t);
            p.scientific = true;
        } else {
            literal(QString(c));
        }
    }
    return p;
}

// Counts the placeholders, converts the number to digit strings, then walks the tokens to place
// them. absValue must not be negative; the sign comes in through minus.
QString RenderPicture(const Picture &p, double absValue, bool minus)
{
    int intPlaces = 0, minInt = 0, fracPlaces = 0, minFrac = 0;
    bool afterPoint = false, seenZero = false;
    for (const PictureToken &t : p.tokens) {
        if (t.kind == PictureToken::Point)
            afterPoint = true;
        else if (t.kind == PictureToken::Exp)
            break;
        else if (t.kind == PictureToken::Digit) {
            if (!afterPoint) {
                ++intPlaces;
                if (t.digit == u'0')
                    seenZero = true;
                // From the first '0' up to the point each place is mandatory, so "#0#" requires
                // two integer digits. In the fraction the last '0' decides instead: "0.0#0#"
                // requires three.
                if (seenZero)
                    ++minInt;
            } else {
                ++fracPlaces;
                if (t.digit == u'0')
                    minFrac = fracPlaces;
            }
        }
    }
    QString intDigits, fracDigits, expText;
    if (p.scientific) {
        // The mantissa gets as many integer digits as the picture has places, at least one: 12345
        // has exponent 4 with one place, and 2 with three.
        const int mantInt = qMax(1, intPlaces);
        int exponent = 0;
        double mant = absValue;
        if (absValue != 0.0) {
            exponent = int(std::floor(std::log10(absValue))) - (mantInt - 1);
            mant = absValue / std::pow(10.0, exponent);
        }
        QString m = QString::number(mant, 'f', fracPlaces);
        // With "0.00E+00", 9.999 is first written as "10.00", one integer digit too many. Raising
        // the exponent and formatting again gives "1.00" and exponent 1.
        if (m.indexOf(u'.') >= 0 ? m.indexOf(u'.') > mantInt : m.size() > mantInt) {  // rounding carried
            ++exponent;
            m = QString::number(absValue / std::pow(10.0, exponent), 'f', fracPlaces);
        }
        const int dot = m.indexOf(u'.');
        intDigits = dot >= 0 ? m.left(dot) : m;
        fracDigits = dot >= 0 ? m.mid(dot + 1) : QString();
        const PictureToken *e = nullptr;
        for (const PictureToken &t : p.tokens)
            if (t.kind == PictureToken::Exp)
                e = &t;
        QString digits = QString::number(std::abs(exponent)).rightJustified(e->expDigits, u'0');
        expText = e->text + (exponent < 0 ? QStringLiteral("-") : (e->expPlus ? QStringLiteral("+") : QString())) + digits;
    } else {
        const QString f = QString::number(absValue, 'f', fracPlaces);
        const int dot = f.indexOf(u'.');
        intDigits = dot >= 0 ? f.left(dot) : f;
        fracDigits = dot >= 0 ? f.mid(dot + 1) : QString();
    }
    // Optional places lose their trailing zeros: 1.5 under "0.0##" is formatted as "1.500" and cut
    // back to "1.5".
    while (fracDigits.size() > minFrac && fracDigits.endsWith(u'0'))
        fracDigits.chop(1);
    // Without a mandatory integer place a zero before the point is not shown.
    if (intDigits == QLatin1String("0") && minInt == 0)
        intDigits.clear();
    // Padding comes before grouping so that the added zeros are grouped as well: 5 under "0,000"
    // has its separator after the first zero.
    if (intDigits.size() < minInt)
        intDigits = QString(minInt - intDigits.size(), u'0') + intDigits;
    if (p.grouping && !intDigits.isEmpty())
        intDigits = GroupDigits(intDigits, false);

    QString out;
    if (minus)
        out += u'-';
    // integer placeholders: the first takes every leading digit, the others one digit each from
    // the right, so literals between them land among the digits
    int intSeen = 0;
    int fracSeen = 0;
    afterPoint = false;
    const QString intText = intDigits;
    // The number of digits held back for the placeholders after the first. Under "00-00", 12345
    // keeps three back, so the first place writes "12" and the result is "123-45". With grouping
    // the first place writes the whole text and the others write nothing.
    const int spread = p.grouping ? 0 : qMax(0, intPlaces - 1);
    int intPos = 0;  // next unread position in intText
    for (const PictureToken &t : p.tokens) {
        switch (t.kind) {
        case PictureToken::Literal:
            out += t.text;
            break;
        case PictureToken::Digit:
            if (!afterPoint) {
                if (intSeen == 0) {
                    const int lead = qMax(0, int(intText.size()) - spread);
                    out += intText.left(lead);
                    intPos = lead;
                } else if (!p.grouping) {
                    // one digit for each remaining placeholder, aligned right
                    const int remainingPlaces = intPlaces - intSeen;
                    const int remainingDigits = int(intText.size()) - intPos;
                    // A place is skipped while fewer digits than places remain: 123 under "##-##"
                    // leaves the first place empty and gives "1-23".
                    if (remainingDigits >= remainingPlaces && intPos < intText.size())
                        out += intText[intPos++];
                }
                ++intSeen;
            } else {
                if (fracSeen < fracDigits.size())
                    out += fracDigits[fracSeen];
                ++fracSeen;
            }
            break;
        case PictureToken::Point:
            afterPoint = true;
            // A picture that starts at the point, such as ".00", has no place for the integer
            // part, so it is written here rather than lost.
            if (intSeen == 0 && intPlaces == 0 && !intText.isEmpty())
                out += intText;
            // No separator is written when the optional decimals were all dropped: 3 under "0.##"
            // is just "3".
            if (!fracDigits.isEmpty())
                out += DecimalSeparator;
            break;
        case PictureToken::Exp:
            out += expText;
            break;
        }
    }
    if (intPlaces == 0 && !afterPoint && !intText.isEmpty() && intText != QLatin1String("0"))
        out += intText;  // a picture without digit placeholders still shows the number
    return out;
}

}  // namespace

// Picks one of up to three sections, for positive, negative and zero values, and renders it. An
// empty or absent negative or zero section falls back to the first one; values that are not finite
// ignore the picture.
QString FormatFloatPicture(const QString &fmt, double v)
{
    if (!std::isfinite(v))
        return FloatToStr(v);
    const QStringList sections = SplitSections(fmt);
    const Picture positive = ParsePicture(sections.value(0));
    // the value as the chosen section rounds it decides whether the zero section applies
    auto roundsToZero = [&](const Picture &p) {
        int frac = 0;
        bool after = false;
        for (const PictureToken &t : p.tokens) {
            if (t.kind == PictureToken::Point)
                after = true;
            else if (t.kind == PictureToken::Digit && after)
                ++frac;
        }
        // True when the fixed text consists of zeros and the point alone. A scientific picture is
        // excluded because it scales small values instead of rounding them away.
        return !p.scientific && QString::number(std::fabs(v), 'f', frac).count(u'0') + QString::number(std::fabs(v), 'f', frac).count(u'.') == QString::number(std::fabs(v), 'f', frac).size();
    };
    // The decimals of the first section decide here, for negative values too: with two decimals
    // 0.004 counts as zero, 0.006 does not.
    if (sections.size() >= 3 && !sections[2].isEmpty() && (v == 0.0 || roundsToZero(positive)))
        return RenderPicture(ParsePicture(sections[2]), 0.0, false);
    // The negative section receives the magnitude without a sign, so the picture has to supply its
    // own: "0.00;(0.00)" shows -1.5 in parentheses with no minus.
    if (v < 0 && sections.size() >= 2 && !sections[1].isEmpty())
        return RenderPicture(ParsePicture(sections[1]), -v, false);
    // Suppresses the sign of a value whose digits all round to zero: -0.004 under "0.00" shows no
    // minus.
    const bool minus = v < 0 && !roundsToZero(positive);
    return RenderPicture(positive, std::fabs(v), minus);
}

// ---------------------------------------------------------------- collation

int CollateCompare(QStringView a, QStringView b, bool caseSensitive) { return CompareCollated(a, b, caseSensitive); }

}  // namespace cells_detail
