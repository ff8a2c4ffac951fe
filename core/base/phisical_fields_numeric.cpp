// Scalar handlers: integers, 64-bit integers, floats, amounts, booleans and characters.
#include "base/phisical_fields.h"

#include "base/cell_text_p.h"
#include "base/phisical_aggregate_p.h"

#include <cmath>
#include <limits>

using namespace cells_detail;
using M = TPhisicalField::TGetSetMethod;

namespace {

// Converts fixed-size scalar cells to and from integers, floats, amounts, text, characters and
// variants. Each handler reads the raw value through GetAsIs and writes through SetAsIs, which
// also raises a flag byte just behind the value. Conversions that might not fit are checked first
// and end in a range error that names the accessor. Empty text clears a cell, and the variant and
// string getters test for null, while the number getters read the stored bytes as they are. The
// policy structs tell TAggregation how to add, compare and store results for a cell type.
constexpr qint32 Int32Min = std::numeric_limits<qint32>::min();
constexpr qint32 Int32Max = std::numeric_limits<qint32>::max();
constexpr quint32 UInt32Max = std::numeric_limits<quint32>::max();

QString FloatText(double v) { return FloatToStr(v); }

// Rounds n / d half to even (d > 0).
qint64 DivRoundEven(qint64 n, qint64 d)
{
    // C++ division cuts toward zero and the remainder takes the sign of n, so q is the candidate
    // nearer to zero and r says how far off it is.
    qint64 q = n / d;
    qint64 r = n % d;
    // Doubling the remainder's magnitude allows an exact comparison with d, without fractions.
    const qint64 twice = (r < 0 ? -r : r) * 2;
    // Over half moves away from zero; exactly half moves only when q is odd. 7 / 2 has q = 3 and a
    // tie, giving 4, while 5 / 2 has q = 2 and stays 2. The direction comes from n because q may
    // be 0: -2 / 3 has q = 0 and must become -1.
    if (twice > d || (twice == d && (q & 1)))
        q += n < 0 ? -1 : 1;
    return q;
}

// The aggregation policies of the numeric cells.
struct IntegerAggr
{
    using Cell = TphInteger;
    using Value = qint32;
    using Acc = qint64;
    static constexpr M OverflowMethod = M::AsInteger;
    // Cannot overflow in practice: the count is a qint32, and that many 32-bit values still fit a
    // 64-bit sum. Hence it reports success without a check.
    static bool Add(qint64 &Sum, qint32 v)
    {
        Sum += v;
        return true;
    }
    static int Compare(qint32 a, qint32 b) { return CompareOrdered(a, b); }
    // Stored through SetAsInt64, so a total beyond 32 bits raises a range error instead of being
    // cut down.
    static void SetSum(const TphInteger &C, void *PValue, qint64 Sum) { C.SetAsInt64(PValue, Sum); }
    // The average is cut toward zero: a sum of -7 over 2 values gives -3. N must not be 0.
    static void SetAverage(const TphInteger &C, void *PValue, qint64 Sum, qint32 N) { C.SetAsInt64(PValue, Sum / N); }
};

struct UnsignedIntegerAggr
{
    using Cell = TphUnsignedInteger;
    using Value = quint32;
    using Acc = qint64;
    static constexpr M OverflowMethod = M::AsInteger;
    // The values are zero-extended into the signed sum, so it never goes negative, and a qint32
    // count of them stays below 2^63.
    static bool Add(qint64 &Sum, quint32 v)
    {
        Sum += v;
        return true;
    }
    static int Compare(quint32 a, quint32 b) { return CompareOrdered(a, b); }
    static void SetSum(const TphUnsignedInteger &C, void *PValue, qint64 Sum) { C.SetAsInt64(PValue, Sum); }
    static void SetAverage(const TphUnsignedInteger &C, void *PValue, qint64 Sum, qint32 N)
    {
        // Neither operand is negative, so the unsigned division gives the same result as a signed
        // one, cut to a whole number.
        C.SetAsInt64(PValue, qint64(quint64(Sum) / quint64(N)));
    }
};

struct Integer64Aggr
{
    using Cell = TphInteger64;
    using Value = qint64;
    using Acc = qint64;
    static constexpr M OverflowMethod = M::AsInteger;
    // The builtin returns true on overflow, hence the negation. It stores the wrapped result even
    // then, so Sum must not be used after a false return.
    static bool Add(qint64 &Sum, qint64 v) { return !__builtin_add_overflow(Sum, v, &Sum); }
    static int Compare(qint64 a, qint64 b) { return CompareOrdered(a, b); }
    static void SetSum(const TphInteger64 &C, void *PValue, qint64 Sum) { C.SetAsIs(PValue, Sum); }
    // The sum already has the cell's width, so no range check is needed here, unlike in the 32-bit
    // policies.
    static void SetAverage(const TphInteger64 &C, void *PValue, qint64 Sum, qint32 N) { C.SetAsIs(PValue, Sum / N); }
};

// Takes its accumulation rules from TFloatAggrBase and adds just the cell type.
struct FloatAggr : TFloatAggrBase
{
    using Cell = TphFloat;
};

struct CurrencyAggr
{
    using Cell = TphCurrency;
    using Value = Currency;
    using Acc = qint64;
    static constexpr M OverflowMethod = M::AsCurrency;
    // Adds the raw scaled integers, which keeps totals exact where doubles would gather rounding
    // errors; false reports overflow.
    static bool Add(qint64 &Sum, Currency v) { return !__builtin_add_overflow(Sum, v.Value, &Sum); }
    static int Compare(Currency a, Currency b) { return CompareOrdered(a.Value, b.Value); }
    static void SetSum(const TphCurrency &C, void *PValue, qint64 Sum) { C.SetAsIs(PValue, Currency::FromRaw(Sum)); }
    static void SetAverage(const TphCurrency &C, void *PValue, qint64 Sum, qint32 N)
    {
        // Averages in raw units with ties going to the even one: raw values 1 and 2 give 3 / 2,
        // stored as 2, and raw 2 and 3 give 5 / 2, also stored as 2.
        C.SetAsIs(PValue, Currency::FromRaw(DivRoundEven(Sum, N)));
    }
};

}  // namespace

// ================================================================ TphInteger

const TphInteger &TphInteger::Instance()
{
    // One shared const object, built on the first call; C++ guarantees that this initialisation is
    // thread-safe.
    static const TphInteger instance;
    return instance;
}

qint32 TphInteger::GetAsIs(const void *PValue) { return Load<qint32>(PValue); }
void TphInteger::SetAsIs(void *PValue, qint32 Value)
{
    Store(PValue, Value);
    // The flag byte follows the four-byte value; every store has to raise it, or the cell would
    // still count as empty.
    SetFlag(PValue, 4);
}

int TphInteger::Compare(const void *PValue1, const void *PValue2, TPhCompareOptions) const
{
    return CompareNullableCells<qint32>(PValue1, PValue2, m_valueSize);
}

int TphInteger::CompareAsIs(const void *PValue1, const void *PValue2, TPhCompareOptions) const
{
    const qint32 a = GetAsIs(PValue1), b = GetAsIs(PValue2);
    // Two comparisons instead of a - b, which would overflow for operands far apart, such as the
    // smallest qint32 and 1.
    return (a > b) - (a < b);
}

QString TphInteger::GetNotNullDisplayString(const void *PValue, const QString &Format) const
{
    const qint32 v = GetAsIs(PValue);
    if (Format.isEmpty())
        return QString::number(v);
    // A lone "#" asks for grouped thousands. The magnitude and the sign are passed apart, with the
    // value widened before it is negated: -5 becomes 5 and true.
    if (Format == QLatin1String("#"))
        return GroupThousands(v < 0 ? 0 - quint64(qint64(v)) : quint64(v), v < 0);
    // The last argument is the width of the cell in bits; the 64-bit handler passes 64 here.
    return FormatIntegerTemplate(Format, v, 32);
}

bool TphInteger::IsZero(const void *PValue) const { return GetAsIs(PValue) == 0; }

QVariant TphInteger::GetAsVariant(const void *PValue) const
{
    return IsNull(PValue) ? VarNull() : QVariant(GetAsIs(PValue));
}
QString TphInteger::GetAsString(const void *PValue) const
{
    return IsNull(PValue) ? QString() : QString::number(GetAsIs(PValue));
}
Currency TphInteger::GetAsCurrency(const void *PValue) const { return Currency::FromUnits(GetAsIs(PValue)); }
// No null test here or in the neighbouring number getters: a caller that cares must ask IsNull
// first.
qint32 TphInteger::GetAsInteger(const void *PValue) const { return GetAsIs(PValue); }
qint64 TphInteger::GetAsInt64(const void *PValue) const { return GetAsIs(PValue); }
TDateTime TphInteger::GetAsDateTime(const void *PValue) const { return GetAsIs(PValue); }
double TphInteger::GetAsFloat(const void *PValue) const { return GetAsIs(PValue); }
bool TphInteger::GetAsBool(const void *PValue) const { return GetAsIs(PValue) != 0; }
QChar TphInteger::GetAsChar(const void *PValue) const
{
    const qint64 v = GetAsInt64(PValue);
    // A QChar holds one 16-bit code unit, so -1 and 65536 are both refused instead of wrapping to
    // some other character.
    if (v < 0 || v > 0xFFFF)
        RangeErrorOnGet(M::AsChar, QString::number(v));
    return QChar(char16_t(v));
}

// Parses in 64 bits and leaves the narrowing to SetAsInt64, so "3000000000" ends in a range error
// and not in a wrapped number.
void TphInteger::SetAsString(void *PValue, const QString &Value) const
{
    if (Value.isEmpty())
        SetNull(PValue);
    else
        SetAsInt64(PValue, StrToInt64(Value));
}
// Integer division drops the fraction toward zero: 2.75 becomes 2 and -2.75 becomes -2.
void TphInteger::SetAsCurrency(void *PValue, Currency Value) const { SetAsInt64(PValue, Value.Value / Currency::Scale); }
void TphInteger::SetAsInteger(void *PValue, qint32 Value) const { SetAsIs(PValue, Value); }
void TphInteger::SetAsInt64(void *PValue, qint64 Value) const
{
    // The common gate for text, amounts, floats and dates on their way into this cell. The cast
    // below relies on RangeErrorOnSet not returning.
    if (Value < Int32Min || Value > Int32Max)
        RangeErrorOnSet(M::AsInteger, QString::number(Value));
    SetAsIs(PValue, qint32(Value));
}
void TphInteger::SetAsDateTime(void *PValue, TDateTime Value) const
{
    qint64 v;
    // Two checks in a row: a value too large for 64 bits is reported here as AsDateTime, and one
    // that fits 64 but not 32 bits is reported by SetAsInt64 as AsInteger.
    if (!TruncToInt64(Value, v))
        RangeErrorOnSet(M::AsDateTime, FloatText(Value));
    SetAsInt64(PValue, v);
}
void TphInteger::SetAsFloat(void *PValue, double Value) const
{
    qint64 v;
    // The same two steps as for dates: 1e30 fails here under AsFloat, while 1e10 passes and then
    // fails in SetAsInt64.
    if (!TruncToInt64(Value, v))
        RangeErrorOnSet(M::AsFloat, FloatText(Value));
    SetAsInt64(PValue, v);
}
void TphInteger::SetAsBool(void *PValue, bool Value) const { SetAsIs(PValue, Value ? 1 : 0); }
// A code unit lies in 0 to 65535, so it fits without a check.
void TphInteger::SetAsChar(void *PValue, QChar Value) const { SetAsIs(PValue, Value.unicode()); }

// Begin, Eval and End must name the same policy, since AggrData carries the running state from one
// call to the next.
bool TphInteger::AggrBegin(void *PValue, TAggrData &AggrData) const
{
    return TAggregation<IntegerAggr>::Begin(*this, PValue, AggrData);
}

void TphInteger::AggrEval(void *PValue, const void *PValueSou, TAggrData &AggrData) const
{
    TAggregation<IntegerAggr>::Eval(*this, PValue, PValueSou, AggrData);
}

bool TphInteger::AggrEnd(void *PValue, TAggrData &AggrData) const
{
    return TAggregation<IntegerAggr>::End(*this, PValue, AggrData);
}

// ================================================================ TphUnsignedInteger

const TphUnsignedInteger &TphUnsignedInteger::Instance()
{
    static const TphUnsignedInteger instance;
    return instance;
}

quint32 TphUnsignedInteger::GetAsIs(const void *PValue) { return Load<quint32>(PValue); }
void TphUnsignedInteger::SetAsIs(void *PValue, quint32 Value)
{
    Store(PValue, Value);
    SetFlag(PValue, 4);
}

int TphUnsignedInteger::Compare(const void *PValue1, const void *PValue2, TPhCompareOptions) const
{
    // The template argument must be the unsigned type: read as qint32, 3000000000 would be
    // -1294967296 and sort below 0.
    return CompareNullableCells<quint32>(PValue1, PValue2, m_valueSize);
}

int TphUnsignedInteger::CompareAsIs(const void *PValue1, const void *PValue2, TPhCompareOptions) const
{
    const quint32 a = GetAsIs(PValue1), b = GetAsIs(PValue2);
    return (a > b) - (a < b);
}

QString TphUnsignedInteger::GetNotNullDisplayString(const void *PValue, const QString &Format) const
{
    const quint32 v = GetAsIs(PValue);
    if (Format.isEmpty())
        return QString::number(v);
    if (Format == QLatin1String("#"))
        return GroupThousands(v, false);
    // Widening to qint64 keeps values above the qint32 maximum positive when they reach the signed
    // parameter.
    return FormatIntegerTemplate(Format, qint64(v), 32);
}

QVariant TphUnsignedInteger::GetAsVariant(const void *PValue) const
{
    return IsNull(PValue) ? VarNull() : QVariant(GetAsIs(PValue));
}
QString TphUnsignedInteger::GetAsString(const void *PValue) const
{
    return IsNull(PValue) ? QString() : QString::number(GetAsIs(PValue));
}
Currency TphUnsignedInteger::GetAsCurrency(const void *PValue) const { return Currency::FromUnits(GetAsIs(PValue)); }
qint64 TphUnsignedInteger::GetAsInt64(const void *PValue) const { return GetAsIs(PValue); }
TDateTime TphUnsignedInteger::GetAsDateTime(const void *PValue) const { return GetAsIs(PValue); }
double TphUnsignedInteger::GetAsFloat(const void *PValue) const { return GetAsIs(PValue); }

void TphUnsignedInteger::SetAsString(void *PValue, const QString &Value) const
{
    // The text is parsed as a signed number, so "-1" is understood first and then refused by the
    // range check in SetAsInt64.
    if (Value.isEmpty())
        SetNull(PValue);
    else
        SetAsInt64(PValue, StrToInt64(Value));
}
void TphUnsignedInteger::SetAsCurrency(void *PValue, Currency Value) const
{
    // The fraction goes before the sign is checked, so an amount of -0.5 becomes 0 and is
    // accepted, while -1 is refused.
    SetAsInt64(PValue, Value.Value / Currency::Scale);
}
void TphUnsignedInteger::SetAsInt64(void *PValue, qint64 Value) const
{
    // The upper bound is widened to qint64 so that both comparisons are signed; in 32 bits a
    // negative value could pass as a large one.
    if (Value < 0 || Value > qint64(UInt32Max))
        RangeErrorOnSet(M::AsInteger, QString::number(Value));
    SetAsIs(PValue, quint32(Value));
}
void TphUnsignedInteger::SetAsDateTime(void *PValue, TDateTime Value) const
{
    qint64 v;
    if (!TruncToInt64(Value, v))
        RangeErrorOnSet(M::AsDateTime, FloatText(Value));
    SetAsInt64(PValue, v);
}
void TphUnsignedInteger::SetAsFloat(void *PValue, double Value) const
{
    qint64 v;
    if (!TruncToInt64(Value, v))
        RangeErrorOnSet(M::AsFloat, FloatText(Value));
    SetAsInt64(PValue, v);
}

void TphUnsignedInteger::AggrEval(void *PValue, const void *PValueSou, TAggrData &AggrData) const
{
    // Needs the unsigned policy so that sums and comparisons see values above the qint32 maximum
    // as positive.
    TAggregation<UnsignedIntegerAggr>::Eval(*this, PValue, PValueSou, AggrData);
}

bool TphUnsignedInteger::AggrEnd(void *PValue, TAggrData &AggrData) const
{
    return TAggregation<UnsignedIntegerAggr>::End(*this, PValue, AggrData);
}

// ================================================================ TphInteger64

const TphInteger64 &TphInteger64::Instance()
{
    static const TphInteger64 instance;
    return instance;
}

qint64 TphInteger64::GetAsIs(const void *PValue) { return Load<qint64>(PValue); }
void TphInteger64::SetAsIs(void *PValue, qint64 Value)
{
    Store(PValue, Value);
    // The value takes eight bytes here, so the flag moves to offset 8.
    SetFlag(PValue, 8);
}

int TphInteger64::Compare(const void *PValue1, const void *PValue2, TPhCompareOptions) const
{
    return CompareNullableCells<qint64>(PValue1, PValue2, m_valueSize);
}

int TphInteger64::CompareAsIs(const void *PValue1, const void *PValue2, TPhCompareOptions) const
{
    const qint64 a = GetAsIs(PValue1), b = GetAsIs(PValue2);
    // Avoids a subtraction, whose result could overflow 64 bits or be cut when returned as int.
    return (a > b) - (a < b);
}

QString TphInteger64::GetNotNullDisplayString(const void *PValue, const QString &Format) const
{
    const qint64 v = GetAsIs(PValue);
    if (Format.isEmpty())
        return QString::number(v);
    // Negating in quint64 matters at the low end: for the smallest qint64, -v would overflow, but
    // 0 - quint64(v) gives the right magnitude, 2^63.
    if (Format == QLatin1String("#"))
        return GroupThousands(v < 0 ? 0 - quint64(v) : quint64(v), v < 0);
    return FormatIntegerTemplate(Format, v, 64);
}

bool TphInteger64::IsZero(const void *PValue) const { return GetAsIs(PValue) == 0; }

QVariant TphInteger64::GetAsVariant(const void *PValue) const
{
    return IsNull(PValue) ? VarNull() : QVariant(qlonglong(GetAsIs(PValue)));
}
QString TphInteger64::GetAsString(const void *PValue) const
{
    return IsNull(PValue) ? QString() : QString::number(GetAsIs(PValue));
}
Currency TphInteger64::GetAsCurrency(const void *PValue) const
{
    qint64 raw;
    // Scaling multiplies the value, so a large count can leave the 64-bit range. The builtin
    // detects that, and the error shows the unscaled number.
    if (__builtin_mul_overflow(GetAsIs(PValue), Currency::Scale, &raw))
        RangeErrorOnGet(M::AsCurrency, QString::number(GetAsIs(PValue)));
    return Currency::FromRaw(raw);
}
qint32 TphInteger64::GetAsInteger(const void *PValue) const
{
    const qint64 v = GetAsIs(PValue);
    // Tested in 64 bits before the cast, which would otherwise silently keep just the low 32 bits.
    if (v < Int32Min || v > Int32Max)
        RangeErrorOnGet(M::AsInteger, QString::number(v));
    return qint32(v);
}
qint64 TphInteger64::GetAsInt64(const void *PValue) const { return GetAsIs(PValue); }
TDateTime TphInteger64::GetAsDateTime(const void *PValue) const { return double(GetAsIs(PValue)); }
// Exact up to 2^53 in magnitude; beyond that neighbouring integers share a double, so
// 9007199254740993 comes back as 9007199254740992.
double TphInteger64::GetAsFloat(const void *PValue) const { return double(GetAsIs(PValue)); }
bool TphInteger64::GetAsBool(const void *PValue) const { return GetAsIs(PValue) != 0; }
QChar TphInteger64::GetAsChar(const void *PValue) const
{
    const qint64 v = GetAsIs(PValue);
    if (v < 0 || v > 0xFFFF)
        RangeErrorOnGet(M::AsChar, QString::number(v));
    return QChar(char16_t(v));
}

void TphInteger64::SetAsString(void *PValue, const QString &Value) const
{
    // The parser already yields the cell's own type, so the value is stored without a further
    // range check.
    if (Value.isEmpty())
        SetNull(PValue);
    else
        SetAsIs(PValue, StrToInt64(Value));
}
// Whole units alone are kept, cut toward zero as in the 32-bit handler.
void TphInteger64::SetAsCurrency(void *PValue, Currency Value) const { SetAsIs(PValue, Value.Value / Currency::Scale); }
void TphInteger64::SetAsInteger(void *PValue, qint32 Value) const { SetAsIs(PValue, Value); }
void TphInteger64::SetAsInt64(void *PValue, qint64 Value) const { SetAsIs(PValue, Value); }
void TphInteger64::SetAsDateTime(void *PValue, TDateTime Value) const
{
    qint64 v;
    // One check is enough here: whatever fits qint64 fits the cell.
    if (!TruncToInt64(Value, v))
        RangeErrorOnSet(M::AsDateTime, FloatText(Value));
    SetAsIs(PValue, v);
}
void TphInteger64::SetAsFloat(void *PValue, double Value) const
{
    qint64 v;
    if (!TruncToInt64(Value, v))
        RangeErrorOnSet(M::AsFloat, FloatText(Value));
    SetAsIs(PValue, v);
}
void TphInteger64::SetAsBool(void *PValue, bool Value) const { SetAsIs(PValue, Value ? 1 : 0); }
void TphInteger64::SetAsChar(void *PValue, QChar Value) const { SetAsIs(PValue, Value.unicode()); }

bool TphInteger64::AggrBegin(void *PValue, TAggrData &AggrData) const
{
    return TAggregation<Integer64Aggr>::Begin(*this, PValue, AggrData);
}

void TphInteger64::AggrEval(void *PValue, const void *PValueSou, TAggrData &AggrData) const
{
    TAggregation<Integer64Aggr>::Eval(*this, PValue, PValueSou, AggrData);
}

bool TphInteger64::AggrEnd(void *PValue, TAggrData &AggrData) const
{
    return TAggregation<Integer64Aggr>::End(*this, PValue, AggrData);
}

// ================================================================ TphFloat

const TphFloat &TphFloat::Instance()
{
    static const TphFloat instance;
    return instance;
}

double TphFloat::GetAsIs(const void *PValue) { return Load<double>(PValue); }
void TphFloat::SetAsIs(void *PValue, double Value)
{
    Store(PValue, Value);
    SetFlag(PValue, 8);
}

namespace {
// Gives both comparison paths of this type's values one shared rule from CompareDoubleValues,
// instead of plain operators that treat NaN as neither smaller nor greater.
inline int CompareDoubles(double a, double b) { return CompareDoubleValues(a, b); }
}  // namespace

int TphFloat::Compare(const void *PValue1, const void *PValue2, TPhCompareOptions) const
{
    return CompareNullableCells<double>(PValue1, PValue2, m_valueSize);
}

int TphFloat::CompareAsIs(const void *PValue1, const void *PValue2, TPhCompareOptions) const
{
    // Looks at the values alone and ignores the flags, so both cells should hold a value; Compare
    // is the one that takes nulls into account.
    return CompareDoubles(GetAsIs(PValue1), GetAsIs(PValue2));
}

QString TphFloat::GetNotNullDisplayString(const void *PValue, const QString &Format) const
{
    const double v = GetAsIs(PValue);
    // FloatToStr serves as the default, so the unformatted display matches GetAsString for a cell
    // with a value.
    return Format.isEmpty() ? FloatToStr(v) : FormatFloatPicture(Format, v);
}

bool TphFloat::IsZero(const void *PValue) const { return GetAsIs(PValue) == 0.0; }

QVariant TphFloat::GetAsVariant(const void *PValue) const
{
    return IsNull(PValue) ? VarNull() : QVariant(GetAsIs(PValue));
}
QString TphFloat::GetAsString(const void *PValue) const
{
    return IsNull(PValue) ? QString() : FloatToStr(GetAsIs(PValue));
}
Currency TphFloat::GetAsCurrency(const void *PValue) const
{
    qint64 raw;
    // Rounds after scaling because decimal fractions are seldom exact in binary: with a factor of
    // 100, 0.29 becomes 28.999999999999996, and cutting would lose a unit.
    if (!RoundToInt64(GetAsIs(PValue) * Currency::Scale, raw))
        RangeErrorOnGet(M::AsCurrency, FloatToStr(GetAsIs(PValue)));
    return Currency::FromRaw(raw);
}
qint32 TphFloat::GetAsInteger(const void *PValue) const
{
    const qint64 v = GetAsInt64(PValue);
    // The fraction is gone by now, so 2147483647.9 passes as 2147483647. The error text shows the
    // original float, not the cut number.
    if (v < Int32Min || v > Int32Max)
        RangeErrorOnGet(M::AsInteger, FloatToStr(GetAsIs(PValue)));
    return qint32(v);
}
qint64 TphFloat::GetAsInt64(const void *PValue) const
{
    qint64 v;
    // Reports under AsInteger as well, so a failure looks the same to callers of both integer
    // getters.
    if (!TruncToInt64(GetAsIs(PValue), v))
        RangeErrorOnGet(M::AsInteger, FloatToStr(GetAsIs(PValue)));
    return v;
}
TDateTime TphFloat::GetAsDateTime(const void *PValue) const { return GetAsIs(PValue); }
double TphFloat::GetAsFloat(const void *PValue) const { return GetAsIs(PValue); }
// NaN differs from 0.0 and therefore reads as true.
bool TphFloat::GetAsBool(const void *PValue) const { return GetAsIs(PValue) != 0.0; }

void TphFloat::SetAsString(void *PValue, const QString &Value) const
{
    if (Value.isEmpty())
        SetNull(PValue);
    else
        SetAsIs(PValue, StrToFloat(Value));
}
void TphFloat::SetAsCurrency(void *PValue, Currency Value) const { SetAsIs(PValue, Value.ToDouble()); }
void TphFloat::SetAsInteger(void *PValue, qint32 Value) const { SetAsIs(PValue, Value); }
// Integers beyond 2^53 in magnitude may be rounded to the nearest double.
void TphFloat::SetAsInt64(void *PValue, qint64 Value) const { SetAsIs(PValue, double(Value)); }
void TphFloat::SetAsDateTime(void *PValue, TDateTime Value) const { SetAsIs(PValue, Value); }
void TphFloat::SetAsFloat(void *PValue, double Value) const { SetAsIs(PValue, Value); }
void TphFloat::SetAsBool(void *PValue, bool Value) const { SetAsIs(PValue, Value ? 1.0 : 0.0); }

bool TphFloat::AggrBegin(void *PValue, TAggrData &AggrData) const
{
    return TAggregation<FloatAggr>::Begin(*this, PValue, AggrData);
}

void TphFloat::AggrEval(void *PValue, const void *PValueSou, TAggrData &AggrData) const
{
    TAggregation<FloatAggr>::Eval(*this, PValue, PValueSou, AggrData);
}

bool TphFloat::AggrEnd(void *PValue, TAggrData &AggrData) const
{
    return TAggregation<FloatAggr>::End(*this, PValue, AggrData);
}

// ================================================================ TphCurrency

const TphCurrency &TphCurrency::Instance()
{
    static const TphCurrency instance;
    return instance;
}

// The cell holds the amount as a scaled 64-bit integer; FromRaw wraps it without scaling again.
Currency TphCurrency::GetAsIs(const void *PValue) { return Currency::FromRaw(Load<qint64>(PValue)); }
void TphCurrency::SetAsIs(void *PValue, Currency Value)
{
    // Stores the raw integer, not the Currency object, which is what GetAsIs and the comparisons
    // load.
    Store(PValue, Value.Value);
    SetFlag(PValue, 8);
}

int TphCurrency::Compare(const void *PValue1, const void *PValue2, TPhCompareOptions) const
{
    // All amounts share one scale, so the raw integers sort in the same order as the amounts and
    // no conversion is needed.
    return CompareNullableCells<qint64>(PValue1, PValue2, m_valueSize);
}

int TphCurrency::CompareAsIs(const void *PValue1, const void *PValue2, TPhCompareOptions) const
{
    const qint64 a = Load<qint64>(PValue1), b = Load<qint64>(PValue2);
    return (a > b) - (a < b);
}

QString TphCurrency::GetNotNullDisplayString(const void *PValue, const QString &Format) const
{
    const qint64 raw = GetAsIs(PValue).Value;
    // The display shows a fixed number of decimals, while GetAsString uses CurrToStr; the two
    // texts need not be the same.
    if (Format.isEmpty())
        return CurrToStrFixed(raw, CurrencyDecimals);
    // A picture is applied to a double, so raw values beyond 2^53 may lose their last digits here;
    // the default path above stays in integers.
    return FormatFloatPicture(Format, double(raw) / double(Currency::Scale));
}

bool TphCurrency::IsZero(const void *PValue) const { return GetAsIs(PValue).Value == 0; }

QVariant TphCurrency::GetAsVariant(const void *PValue) const
{
    // Currency is not one of the types QVariant has a constructor for, so it is wrapped as a
    // custom value and must be taken out as one.
    return IsNull(PValue) ? VarNull() : QVariant::fromValue(GetAsIs(PValue));
}
QString TphCurrency::GetAsString(const void *PValue) const
{
    return IsNull(PValue) ? QString() : CurrToStr(GetAsIs(PValue).Value);
}
Currency TphCurrency::GetAsCurrency(const void *PValue) const { return GetAsIs(PValue); }
qint32 TphCurrency::GetAsInteger(const void *PValue) const
{
    const qint64 v = GetAsInt64(PValue);
    // Checks the whole units left after truncation, but reports the full amount including its
    // fraction.
    if (v < Int32Min || v > Int32Max)
        RangeErrorOnGet(M::AsInteger, CurrToStr(GetAsIs(PValue).Value));
    return qint32(v);
}
// Drops the fraction toward zero, so -2.75 reads as -2; GetAsBool looks at the raw value instead
// and sees 0.5 as true.
qint64 TphCurrency::GetAsInt64(const void *PValue) const { return GetAsIs(PValue).Value / Currency::Scale; }
double TphCurrency::GetAsFloat(const void *PValue) const { return GetAsIs(PValue).ToDouble(); }
bool TphCurrency::GetAsBool(const void *PValue) const { return GetAsIs(PValue).Value != 0; }

void TphCurrency::SetAsString(void *PValue, const QString &Value) const
{
    if (Value.isEmpty())
        SetNull(PValue);
    else
        SetAsIs(PValue, Currency::FromRaw(StrToCurrRaw(Value)));
}
void TphCurrency::SetAsCurrency(void *PValue, Currency Value) const { SetAsIs(PValue, Value); }
void TphCurrency::SetAsInteger(void *PValue, qint32 Value) const { SetAsIs(PValue, Currency::FromUnits(Value)); }
void TphCurrency::SetAsInt64(void *PValue, qint64 Value) const
{
    qint64 raw;
    // Guards the multiplication by the scale; the product is stored as raw, so FromRaw is right
    // here and FromUnits would scale twice.
    if (__builtin_mul_overflow(Value, Currency::Scale, &raw))
        RangeErrorOnSet(M::AsInteger, QString::number(Value));
    SetAsIs(PValue, Currency::FromRaw(raw));
}
void TphCurrency::SetAsFloat(void *PValue, double Value) const
{
    qint64 raw;
    // Rounds to the nearest raw unit instead of cutting, in line with TphFloat::GetAsCurrency, so
    // both directions treat binary fractions alike.
    if (!RoundToInt64(Value * Currency::Scale, raw))
        RangeErrorOnSet(M::AsFloat, FloatToStr(Value));
    SetAsIs(PValue, Currency::FromRaw(raw));
}
void TphCurrency::SetAsBool(void *PValue, bool Value) const { SetAsIs(PValue, Currency::FromUnits(Value ? 1 : 0)); }

bool TphCurrency::AggrBegin(void *PValue, TAggrData &AggrData) const
{
    return TAggregation<CurrencyAggr>::Begin(*this, PValue, AggrData);
}

void TphCurrency::AggrEval(void *PValue, const void *PValueSou, TAggrData &AggrData) const
{
    // Compares and sums raw integers through CurrencyAggr; no double takes part, so the result
    // does not depend on the order of the rows.
    TAggregation<CurrencyAggr>::Eval(*this, PValue, PValueSou, AggrData);
}

bool TphCurrency::AggrEnd(void *PValue, TAggrData &AggrData) const
{
    return TAggregation<CurrencyAggr>::End(*this, PValue, AggrData);
}

// ================================================================ TphBoolean

const TphBoolean &TphBoolean::Instance()
{
    static const TphBoolean instance;
    return instance;
}

// Any byte other than 0 reads as true, though SetAsIs writes just 0 or 1.
bool TphBoolean::GetAsIs(const void *PValue) { return Load<quint8>(PValue) != 0; }
void TphBoolean::SetAsIs(void *PValue, bool Value)
{
    // Writing exactly 0 or 1 matters to Compare, which looks at raw bytes: two true cells with
    // different bytes would not be equal.
    Store<quint8>(PValue, Value ? 1 : 0);
    SetFlag(PValue, 1);
}

int TphBoolean::Compare(const void *PValue1, const void *PValue2, TPhCompareOptions) const
{
    return CompareNullableCells<quint8>(PValue1, PValue2, m_valueSize);
}

int TphBoolean::CompareAsIs(const void *PValue1, const void *PValue2, TPhCompareOptions) const
{
    // The difference of two bools is -1, 0 or 1, with false sorting before true.
    return int(GetAsIs(PValue1)) - int(GetAsIs(PValue2));
}

QString TphBoolean::GetNotNullDisplayString(const void *PValue, const QString &Format) const
{
    const bool v = GetAsIs(PValue);
    if (Format.isEmpty())
        return v ? QStringLiteral("Y") : QStringLiteral("N");
    // The format holds the false text, a comma, then the true text: with "No,Yes" the comma is at
    // 2, so false shows "No" and true shows "Yes".
    const int comma = Format.indexOf(u',');
    // Without a comma the whole format is the true text and false shows as blank.
    if (comma < 0)
        return v ? Format : QString();
    return v ? Format.mid(comma + 1) : Format.left(comma);
}

bool TphBoolean::IsZero(const void *PValue) const { return !GetAsIs(PValue); }

QVariant TphBoolean::GetAsVariant(const void *PValue) const
{
    return IsNull(PValue) ? VarNull() : QVariant(GetAsIs(PValue));
}
QString TphBoolean::GetAsString(const void *PValue) const
{
    return IsNull(PValue) ? QString() : BoolToStrFunc(GetAsIs(PValue));
}
qint32 TphBoolean::GetAsInteger(const void *PValue) const { return GetAsIs(PValue) ? 1 : 0; }
qint64 TphBoolean::GetAsInt64(const void *PValue) const { return GetAsIs(PValue) ? 1 : 0; }
double TphBoolean::GetAsFloat(const void *PValue) const { return GetAsIs(PValue) ? 1.0 : 0.0; }
bool TphBoolean::GetAsBool(const void *PValue) const { return GetAsIs(PValue); }
QChar TphBoolean::GetAsChar(const void *PValue) const { return BoolToCharFunc(GetAsIs(PValue)); }

void TphBoolean::SetAsString(void *PValue, const QString &Value) const
{
    // Empty text means "no value" and not false, so it never reaches the parser.
    if (Value.isEmpty())
        SetNull(PValue);
    else
        SetAsIs(PValue, StrToBoolFunc(Value));
}
// Tests the raw amount before any truncation, so 0.5 is true although its whole part is 0.
void TphBoolean::SetAsCurrency(void *PValue, Currency Value) const { SetAsIs(PValue, Value.Value != 0); }
void TphBoolean::SetAsInteger(void *PValue, qint32 Value) const { SetAsIs(PValue, Value != 0); }
void TphBoolean::SetAsInt64(void *PValue, qint64 Value) const { SetAsIs(PValue, Value != 0); }
void TphBoolean::SetAsFloat(void *PValue, double Value) const { SetAsIs(PValue, Value != 0.0); }
void TphBoolean::SetAsBool(void *PValue, bool Value) const { SetAsIs(PValue, Value); }
void TphBoolean::SetAsChar(void *PValue, QChar Value) const
{
    // A zero character is the counterpart of empty text and clears the cell.
    if (Value.unicode() == 0)
        SetNull(PValue);
    else
        SetAsIs(PValue, CharToBoolFunc(Value));
}

// ================================================================ TphChar

const TphChar &TphChar::Instance()
{
    static const TphChar instance;
    return instance;
}

// The cell holds a single UTF-16 code unit, two bytes wide, with the flag at offset 2.
QChar TphChar::GetAsIs(const void *PValue) { return QChar(Load<char16_t>(PValue)); }
void TphChar::SetAsIs(void *PValue, QChar Value)
{
    Store<char16_t>(PValue, Value.unicode());
    SetFlag(PValue, 2);
}

int TphChar::Compare(const void *PValue1, const void *PValue2, TPhCompareOptions) const
{
    return CompareNullableCells<char16_t>(PValue1, PValue2, m_valueSize);
}

int TphChar::CompareAsIs(const void *PValue1, const void *PValue2, TPhCompareOptions) const
{
    const char16_t a = GetAsIs(PValue1).unicode(), b = GetAsIs(PValue2).unicode();
    // Orders by code unit number, without regard to language or case, so "Z" comes before "a".
    return (a > b) - (a < b);
}

// A character has no formatted form here, so the picture is ignored.
QString TphChar::GetNotNullDisplayString(const void *PValue, const QString &) const { return QString(GetAsIs(PValue)); }
bool TphChar::IsZero(const void *PValue) const { return GetAsIs(PValue).unicode() == 0; }

QVariant TphChar::GetAsVariant(const void *PValue) const
{
    return IsNull(PValue) ? VarNull() : QVariant(QString(GetAsIs(PValue)));
}
QString TphChar::GetAsString(const void *PValue) const { return IsNull(PValue) ? QString() : QString(GetAsIs(PValue)); }
qint32 TphChar::GetAsInteger(const void *PValue) const { return GetAsIs(PValue).unicode(); }
qint64 TphChar::GetAsInt64(const void *PValue) const { return GetAsIs(PValue).unicode(); }
// Uses the counterpart of the BoolToCharFunc call in SetAsBool; the two must agree on the
// characters.
bool TphChar::GetAsBool(const void *PValue) const { return CharToBoolFunc(GetAsIs(PValue)); }
QChar TphChar::GetAsChar(const void *PValue) const { return GetAsIs(PValue); }

void TphChar::SetAsString(void *PValue, const QString &Value) const
{
    if (Value.isEmpty())
        SetNull(PValue);
    else
        SetAsIs(PValue, Value[0]);
}
void TphChar::SetAsInteger(void *PValue, qint32 Value) const { SetAsInt64(PValue, Value); }
void TphChar::SetAsInt64(void *PValue, qint64 Value) const
{
    if (Value < 0 || Value > 0xFFFF)
        RangeErrorOnSet(M::AsInteger, QString::number(Value));
    SetAsIs(PValue, QChar(char16_t(Value)));
}
void TphChar::SetAsBool(void *PValue, bool Value) const { SetAsIs(PValue, BoolToCharFunc(Value)); }
void TphChar::SetAsChar(void *PValue, QChar Value) const { SetAsIs(PValue, Value); }
