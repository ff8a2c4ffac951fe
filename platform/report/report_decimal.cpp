#include "report/report_decimal.h"

#include "ground/exceptions.h"

namespace {

constexpr int kMaxScale = 12;

__int128 Pow10(int N)
{
    __int128 r = 1;
    for (int i = 0; i < N; ++i)
        r *= 10;
    return r;
}

__int128 Abs(__int128 V) { return V < 0 ? -V : V; }

// Both mantissas at the larger scale; false when the scaled one leaves 128 bits (only one of the
// two is scaled, and it is then larger in magnitude than any mantissa of the range).
bool Align(__int128 &A, int As, __int128 &B, int Bs, int &Scale)
{
    Scale = std::max(As, Bs);
    return !__builtin_mul_overflow(A, Pow10(Scale - As), &A) && !__builtin_mul_overflow(B, Pow10(Scale - Bs), &B);
}

const __int128 kLimit = Pow10(30);

void CheckRange(__int128 V)
{
    if (Abs(V) >= kLimit)
        throw EConvertError(QStringLiteral("Числовое значение вне допустимого диапазона"));
}

} // namespace

bool TrDecimal::TryParse(const QString &Text, TrDecimal &Result)
{
    const QString s = Text.trimmed();
    if (s.isEmpty())
        return false;
    int i = 0;
    bool negative = false;
    if (s[0] == QLatin1Char('-') || s[0] == QLatin1Char('+')) {
        negative = s[0] == QLatin1Char('-');
        ++i;
    }
    __int128 m = 0;
    int scale = -1;
    int digits = 0;
    for (; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c.isDigit() && c.unicode() < 128) {
            if (scale >= kMaxScale)
                return false;
            m = m * 10 + (c.unicode() - '0');
            if (scale >= 0)
                ++scale;
            if (++digits > 30)
                return false;
        } else if ((c == QLatin1Char('.') || c == QLatin1Char(',')) && scale < 0) {
            scale = 0;
        } else {
            return false;
        }
    }
    if (digits == 0)
        return false;
    Result.m_mantissa = negative ? -m : m;
    Result.m_scale = std::max(scale, 0);
    Result.Normalize();
    return true;
}

TrDecimal TrDecimal::Parse(const QString &Text)
{
    TrDecimal r;
    if (!TryParse(Text, r))
        throw EConvertError(QStringLiteral("\"%1\" не является числом").arg(Text));
    return r;
}

void TrDecimal::Normalize()
{
    while (m_scale > 0 && m_mantissa % 10 == 0) {
        m_mantissa /= 10;
        --m_scale;
    }
    if (m_mantissa == 0)
        m_scale = 0;
}

QString TrDecimal::ToString() const
{
    __int128 a = Abs(m_mantissa);
    QString digits;
    do {
        digits.prepend(QChar(char('0' + int(a % 10))));
        a /= 10;
    } while (a > 0);
    while (digits.size() <= m_scale)
        digits.prepend(QLatin1Char('0'));
    if (m_scale > 0)
        digits.insert(digits.size() - m_scale, QLatin1Char('.'));
    if (m_mantissa < 0)
        digits.prepend(QLatin1Char('-'));
    return digits;
}

QString TrDecimal::ToFixed(int Decimals) const
{
    Decimals = std::clamp(Decimals, 0, kMaxScale);
    // More places than the value has are zeros written as text: the mantissa times a power of
    // ten may not fit even 128 bits.
    __int128 m = m_mantissa;
    int scale = m_scale;
    if (m_scale > Decimals) {
        const __int128 d = Pow10(m_scale - Decimals);
        __int128 q = Abs(m_mantissa) / d;
        if ((Abs(m_mantissa) % d) * 2 >= d)
            ++q;
        m = m_mantissa < 0 ? -q : q;
        scale = Decimals;
    }
    // Keep the trailing zeros the format asks for.
    QString s;
    __int128 a = Abs(m);
    do {
        s.prepend(QChar(char('0' + int(a % 10))));
        a /= 10;
    } while (a > 0);
    while (s.size() <= scale)
        s.prepend(QLatin1Char('0'));
    if (scale > 0)
        s.insert(s.size() - scale, QLatin1Char('.'));
    if (Decimals > scale)
        s += (scale > 0 ? QString() : QStringLiteral(".")) + QString(Decimals - scale, QLatin1Char('0'));
    if (m < 0)
        s.prepend(QLatin1Char('-'));
    return s;
}

bool TrDecimal::IsInteger() const { return m_scale == 0; }

qint64 TrDecimal::ToInt64() const { return qint64(m_mantissa / Pow10(m_scale)); }

TrDecimal TrDecimal::operator+(const TrDecimal &B) const
{
    TrDecimal r;
    __int128 a = m_mantissa, b = B.m_mantissa;
    if (!Align(a, m_scale, b, B.m_scale, r.m_scale))
        CheckRange(kLimit);
    r.m_mantissa = a + b;
    CheckRange(r.m_mantissa);
    r.Normalize();
    return r;
}

TrDecimal TrDecimal::operator-(const TrDecimal &B) const { return *this + (-B); }

TrDecimal TrDecimal::operator-() const
{
    TrDecimal r = *this;
    r.m_mantissa = -r.m_mantissa;
    return r;
}

TrDecimal TrDecimal::operator*(const TrDecimal &B) const
{
    TrDecimal r;
    // Two mantissas within the range can make more than 128 bits: out of the range as well.
    if (__builtin_mul_overflow(m_mantissa, B.m_mantissa, &r.m_mantissa))
        CheckRange(kLimit);
    r.m_scale = m_scale + B.m_scale;
    CheckRange(r.m_mantissa);
    if (r.m_scale > kMaxScale) {
        // Round to the scale the type keeps.
        const __int128 d = Pow10(r.m_scale - kMaxScale);
        __int128 q = Abs(r.m_mantissa) / d;
        if ((Abs(r.m_mantissa) % d) * 2 >= d)
            ++q;
        r.m_mantissa = r.m_mantissa < 0 ? -q : q;
        r.m_scale = kMaxScale;
    }
    r.Normalize();
    return r;
}

TrDecimal TrDecimal::operator/(const TrDecimal &B) const
{
    if (B.m_mantissa == 0)
        throw EConvertError(QStringLiteral("Деление на ноль"));
    // (a / 10^sa) / (b / 10^sb) = a * 10^(sb + k - sa) / b / 10^k, k = kMaxScale.
    const int shift = B.m_scale + kMaxScale - m_scale;
    __int128 num = Abs(m_mantissa);
    __int128 den = Abs(B.m_mantissa);
    __int128 q, rem;
    if (shift >= 0) {
        // Digit by digit: a * 10^shift can pass 128 bits while the quotient is in the range.
        q = num / den;
        rem = num % den;
        for (int i = 0; i < shift; ++i) {
            rem *= 10;
            q = q * 10 + rem / den;
            rem %= den;
            CheckRange(q);
        }
    } else {
        den *= Pow10(-shift);
        q = num / den;
        rem = num % den;
    }
    if (rem * 2 >= den)
        ++q;
    TrDecimal r;
    r.m_mantissa = ((m_mantissa < 0) != (B.m_mantissa < 0)) ? -q : q;
    r.m_scale = kMaxScale;
    CheckRange(r.m_mantissa);
    r.Normalize();
    return r;
}

int TrDecimal::Compare(const TrDecimal &B) const
{
    __int128 a = m_mantissa, b = B.m_mantissa;
    int s = 0;
    if (!Align(a, m_scale, b, B.m_scale, s))
        return m_scale < B.m_scale ? (m_mantissa < 0 ? -1 : 1) : (B.m_mantissa < 0 ? 1 : -1);
    return a < b ? -1 : (a > b ? 1 : 0);
}
