// Exact decimal sums (see the header).
#include "statistics/data/exact_sum.h"

namespace {

constexpr int kMaxScale = 18;
// This is 10^38, below the signed 128-bit maximum of about 1.7 * 10^38.
constexpr __int128 kLimit = __int128(1000000000000000000LL) * __int128(1000000000000000000LL) * 100;

__int128 Pow10(int N)
{
    __int128 r = 1;
    while (N-- > 0)
        r *= 10;
    return r;
}

} // namespace

// Only ever raises the scale, so no digits are lost: 1.5 held as 15 at scale 1 becomes 1500 at
// scale 3.
bool TExactSum::Rescale(int AScale)
{
    if (AScale <= FScale)
        return true;
    const __int128 f = Pow10(AScale - FScale);
    const __int128 a = FUnits < 0 ? -FUnits : FUnits;
    // Dividing the limit tests the product before it is formed, as signed overflow would be
    // undefined.
    if (a != 0 && a > kLimit / f)
        return false;
    FUnits *= f;
    FScale = AScale;
    return true;
}

bool TExactSum::Parse(QStringView AText, __int128 &AUnits, int &AScale)
{
    const QStringView t = AText.trimmed();
    if (t.isEmpty())
        return false;
    qsizetype i = 0;
    bool neg = false;
    if (t[0] == u'-' || t[0] == u'+') {
        neg = t[0] == u'-';
        ++i;
    }
    __int128 v = 0;
    // A scale of -1 means no point has been seen, so a second point is refused; "12.50" ends as
    // 1250 at scale 2.
    int scale = -1, digits = 0;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == u'.') {
            if (scale >= 0)
                return false;
            scale = 0;
            continue;
        }
        if (c < u'0' || c > u'9')
            return false;
        // Leading and fraction zeros count too, which keeps v below 10^36.
        if (++digits > 36)
            return false;
        v = v * 10 + (c.unicode() - u'0');
        if (scale >= 0)
            ++scale;
    }
    if (digits == 0)
        return false;
    if (scale < 0)
        scale = 0;
    // Trailing zeros of the fraction carry no value; they go before a scale is chosen.
    while (scale > kMaxScale) {
        // A nonzero digit beyond the 18th decimal place fails the parse instead of being rounded
        // away.
        if (v % 10 != 0)
            return false;
        v /= 10;
        --scale;
    }
    AUnits = neg ? -v : v;
    AScale = scale;
    return true;
}

bool TExactSum::AddUnits(__int128 AUnits, int AScale)
{
    // Rescale may already have changed units and scale when the limit test fails, so both are
    // restored together.
    const TExactSum keep = *this;
    if (!Rescale(AScale))
        return false;
    if (AScale < FScale)
        AUnits *= Pow10(FScale - AScale);
    FUnits += AUnits;
    if (FUnits > kLimit || FUnits < -kLimit) {
        *this = keep;
        return false;
    }
    return true;
}

bool TExactSum::Add(const QString &AText)
{
    __int128 v;
    int scale;
    return Parse(AText, v, scale) && AddUnits(v, scale);
}

bool TExactSum::Subtract(const QString &AText)
{
    __int128 v;
    int scale;
    return Parse(AText, v, scale) && AddUnits(-v, scale);
}

void TExactSum::Add(const TExactSum &AOther)
{
    TExactSum o = AOther;
    if (o.FScale < FScale)
        o.Rescale(FScale);
    else
        Rescale(o.FScale);
    FUnits += o.FUnits;
}

QString TExactSum::ToString() const
{
    // 38 digits at most, a sign, a point and the zeros before a small fraction.
    char16_t buf[64];
    int at = 64;
    __int128 a = FUnits < 0 ? -FUnits : FUnits;
    int n = 0;
    // Digits are written from the right until one stands before the point: 5 at scale 2 gives
    // "0.05", and zero at scale 0 gives "0".
    do {
        if (FScale > 0 && n == FScale)
            buf[--at] = u'.';
        buf[--at] = char16_t(u'0' + int(a % 10));
        a /= 10;
        ++n;
    } while (a != 0 || n <= FScale);
    if (FUnits < 0)
        buf[--at] = u'-';
    return QString(reinterpret_cast<const QChar *>(buf + at), 64 - at);
}
