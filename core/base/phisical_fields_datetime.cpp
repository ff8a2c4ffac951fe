// Date-time handlers: date and time, date only, time of day.
#include "base/phisical_fields.h"

#include "base/cell_text_p.h"
#include "base/phisical_aggregate_p.h"

#include <QDateTime>
#include <QIODevice>

#include <cmath>
#include <limits>

using namespace cells_detail;
using M = TPhisicalField::TGetSetMethod;

namespace {

// Reads, writes, compares, formats and streams cells that hold a moment as a double: whole days
// before the point, time of day as the fraction. The base handler does the conversions and puts a
// flag byte behind the eight-byte value to mark it as present. The date handler cuts the fraction
// off on reading and writing, and the time handler keeps just the fraction's magnitude. Save and
// load methods work in pairs and must agree on field order and width. Aggregation is handed to
// TAggregation with the policy declared here.
struct DateTimeAggr : TFloatAggrBase
{
    using Cell = TphBaseDateTime;
};

inline int CompareDoubles(double a, double b) { return CompareDoubleValues(a, b); }

// 24 * 60 * 60 * 1000, held in 64 bits so that the quotient and remainder below are computed in 64
// bits too.
constexpr qint64 MSecsPerDay = 86400000;

// Whole days (toward zero) and seconds since midnight, as the display reads them.
bool SplitDaySeconds(TDateTime v, qint32 &days, qint32 &seconds)
{
    // The limit keeps the day count inside qint32 and the millisecond count (about 1.7e17 at most)
    // inside qint64. On refusal the outputs are left untouched, so callers set them to 0 first.
    if (!std::isfinite(v) || std::fabs(v) > 2.0e9)
        return false;
    // Rounding to milliseconds before splitting stops a double that falls just short of a whole
    // second from losing that second.
    const qint64 ms = std::llround(v * double(MSecsPerDay));
    qint64 t = ms % MSecsPerDay;
    days = qint32(ms / MSecsPerDay);
    // The fraction counts forward from midnight even for negative days, so its sign is dropped:
    // -1.25 gives days = -1 and seconds = 21600, which is 06:00. Milliseconds are cut, not
    // rounded.
    seconds = qint32((t < 0 ? -t : t) / 1000);
    return true;
}

void WriteInt32(QIODevice &Stream, qint32 v)
{
    // The four bytes go out in the machine's own byte order, matching ReadInt32; a short write
    // throws.
    if (Stream.write(reinterpret_cast<const char *>(&v), 4) != 4)
        throw Exception(QStringLiteral("Stream write error"));
}

qint32 ReadInt32(QIODevice &Stream)
{
    qint32 v;
    // A short read throws before v is used, so an uninitialised value is never returned.
    if (Stream.read(reinterpret_cast<char *>(&v), 4) != 4)
        throw EReadError();
    return v;
}

// Seconds written for a null time: no time of day has it.
constexpr qint32 NullTimeSeconds = -1;

}  // namespace

// ================================================================ TphBaseDateTime

TDateTime TphBaseDateTime::GetAsIs(const void *PValue) const { return Load<double>(PValue); }

void TphBaseDateTime::SetAsIs(void *PValue, TDateTime Value) const
{
    Store(PValue, Value);
    // The flag sits at offset 8, directly after the double; without it the stored value would
    // still count as absent.
    SetFlag(PValue, 8);
}

int TphBaseDateTime::CompareAsIs(const void *PValue1, const void *PValue2, TPhCompareOptions) const
{
    return CompareDoubles(GetAsIs(PValue1), GetAsIs(PValue2));
}

QString TphBaseDateTime::GetNotNullDisplayString(const void *PValue, const QString &Format) const
{
    const TDateTime v = GetAsIs(PValue);
    if (!Format.isEmpty())
        return FormatDateTimePicture(Format, v);
    // With no picture given, ParseKind decides whether the default text is that of a bare time.
    return DefaultDateTimeText(v, false, ParseKind() == TextKind::TimeOnly);
}

bool TphBaseDateTime::IsZero(const void *PValue) const { return GetAsIs(PValue) == 0.0; }

void TphBaseDateTime::SaveToStream(const void *PValue, QIODevice &Stream) const
{
    qint32 days = 0, seconds = 0;
    SplitDaySeconds(GetAsIs(PValue), days, seconds);
    // Seconds come first and days second, eight bytes in total; 1.5 is written as 43200, then 1.
    // LoadFromStream reads in the same order, so the two must change together.
    WriteInt32(Stream, seconds);
    WriteInt32(Stream, days);
}

void TphBaseDateTime::LoadFromStream(void *PValue, QIODevice &Stream) const
{
    const qint32 seconds = ReadInt32(Stream);
    const qint32 days = ReadInt32(Stream);
    SetAsIs(PValue, ComposeDateTime(days, double(seconds) / 86400.0));
}

QVariant TphBaseDateTime::GetAsVariant(const void *PValue) const
{
    return IsNull(PValue) ? VarNull() : QVariant(DateTimeToQDateTime(GetAsIs(PValue)));
}

QString TphBaseDateTime::GetAsString(const void *PValue) const
{
    return IsNull(PValue) ? QString() : GetNotNullDisplayString(PValue, QString());
}

qint32 TphBaseDateTime::GetAsInteger(const void *PValue) const
{
    const qint64 v = GetAsInt64(PValue);
    // The truncated day count may need more than 32 bits. The cast below relies on RangeErrorOnGet
    // not returning.
    if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
        RangeErrorOnGet(M::AsInteger, QString::number(v));
    return qint32(v);
}

qint64 TphBaseDateTime::GetAsInt64(const void *PValue) const
{
    qint64 v;
    if (!TruncToInt64(GetAsIs(PValue), v))
        RangeErrorOnGet(M::AsInteger, FloatToStr(GetAsIs(PValue)));
    return v;
}

TDateTime TphBaseDateTime::GetAsDateTime(const void *PValue) const { return GetAsIs(PValue); }
double TphBaseDateTime::GetAsFloat(const void *PValue) const { return GetAsIs(PValue); }
bool TphBaseDateTime::GetAsBool(const void *PValue) const { return GetAsIs(PValue) != 0.0; }

void TphBaseDateTime::SetAsString(void *PValue, const QString &Value) const
{
    if (Value.isEmpty()) {
        SetNull(PValue);
        return;
    }
    // Tested before parsing, since this word stands for the current moment in all three text
    // kinds.
    if (Value.compare(QLatin1String("now"), Qt::CaseInsensitive) == 0) {
        SetAsIs(PValue, NowFunc());
        return;
    }
    switch (ParseKind()) {
    case TextKind::DateAndTime:
        SetAsIs(PValue, StrToDateTime(Value));
        break;
    case TextKind::DateOnly:
        SetAsIs(PValue, StrToDate(Value));
        break;
    case TextKind::TimeOnly:
        SetAsIs(PValue, StrToTime(Value));
        break;
    }
}

void TphBaseDateTime::SetAsInteger(void *PValue, qint32 Value) const { SetAsIs(PValue, Value); }
void TphBaseDateTime::SetAsInt64(void *PValue, qint64 Value) const { SetAsIs(PValue, double(Value)); }
void TphBaseDateTime::SetAsDateTime(void *PValue, TDateTime Value) const { SetAsIs(PValue, Value); }
void TphBaseDateTime::SetAsFloat(void *PValue, double Value) const { SetAsIs(PValue, Value); }

bool TphBaseDateTime::AggrBegin(void *PValue, TAggrData &AggrData) const
{
    return TAggregation<DateTimeAggr>::Begin(*this, PValue, AggrData);
}

void TphBaseDateTime::AggrEval(void *PValue, const void *PValueSou, TAggrData &AggrData) const
{
    TAggregation<DateTimeAggr>::Eval(*this, PValue, PValueSou, AggrData);
}

bool TphBaseDateTime::AggrEnd(void *PValue, TAggrData &AggrData) const
{
    return TAggregation<DateTimeAggr>::End(*this, PValue, AggrData);
}

// ================================================================ TphDateTime

const TphDateTime &TphDateTime::Instance()
{
    static const TphDateTime instance;
    return instance;
}

void TphDateTime::SetAsIs(void *PValue, TDateTime Value) const
{
    // An exact zero means "no date" here, so it clears the cell instead of being stored.
    if (Value == 0.0)
        SetNull(PValue);
    else
        TphBaseDateTime::SetAsIs(PValue, Value);
}

int TphDateTime::Compare(const void *PValue1, const void *PValue2, TPhCompareOptions) const
{
    return CompareNullableCells<double>(PValue1, PValue2, m_valueSize);
}

QString TphDateTime::GetDefaultFormat() const { return QStringLiteral("dd.mm.yyyy hh:nn:ss"); }

// ================================================================ TphDate

const TphDate &TphDate::Instance()
{
    static const TphDate instance;
    return instance;
}

TDateTime TphDate::GetAsIs(const void *PValue) const { return std::trunc(Load<double>(PValue)); }
// Truncation comes before the zero test in TphDateTime::SetAsIs, so 0.75, a time without a date,
// becomes null.
void TphDate::SetAsIs(void *PValue, TDateTime Value) const { TphDateTime::SetAsIs(PValue, std::trunc(Value)); }

int TphDate::Compare(const void *PValue1, const void *PValue2, TPhCompareOptions) const
{
    // A cell without a value sorts before one with a value, and two without are equal.
    const bool f1 = Flag(PValue1, 8), f2 = Flag(PValue2, 8);
    if (!(f1 && f2))
        return int(f1) - int(f2);
    // The stored doubles may still carry a time, so both are cut to whole days: 3.2 and 3.9
    // compare as equal.
    return CompareDoubles(std::trunc(Load<double>(PValue1)), std::trunc(Load<double>(PValue2)));
}

// Goes through Compare so that equality ignores the time part just as ordering does.
bool TphDate::IsEqual(const void *PValue1, const void *PValue2) const { return Compare(PValue1, PValue2, {}) == 0; }

void TphDate::SaveToStream(const void *PValue, QIODevice &Stream) const
{
    qint32 days = 0, seconds = 0;
    SplitDaySeconds(GetAsIs(PValue), days, seconds);
    // Four bytes, days alone; GetAsIs has already removed the time.
    WriteInt32(Stream, days);
}

// A day count of 0 ends up as null through SetAsIs.
void TphDate::LoadFromStream(void *PValue, QIODevice &Stream) const { SetAsIs(PValue, ReadInt32(Stream)); }

// ================================================================ TphTime

const TphTime &TphTime::Instance()
{
    static const TphTime instance;
    return instance;
}

TDateTime TphTime::GetAsIs(const void *PValue) const
{
    const double v = Load<double>(PValue);
    // Both 2.25 and -1.25 give 0.25, that is 06:00.
    return std::fabs(v - std::trunc(v));
}

void TphTime::SetAsIs(void *PValue, TDateTime Value) const
{
    // Calls the base version directly, bypassing the zero test of TphDateTime: midnight is 0.0 and
    // must stay a real value.
    TphBaseDateTime::SetAsIs(PValue, std::fabs(Value - std::trunc(Value)));
}

QString TphTime::GetDefaultFormat() const { return QStringLiteral("hh:nn:ss"); }

int TphTime::Compare(const void *PValue1, const void *PValue2, TPhCompareOptions) const
{
    const bool f1 = Flag(PValue1, 8), f2 = Flag(PValue2, 8);
    if (!(f1 && f2))
        return int(f1) - int(f2);
    const double a = Load<double>(PValue1), b = Load<double>(PValue2);
    // Compares times of day alone, so cells with different day parts but the same time are equal.
    return CompareDoubles(std::fabs(a - std::trunc(a)), std::fabs(b - std::trunc(b)));
}

bool TphTime::IsEqual(const void *PValue1, const void *PValue2) const { return Compare(PValue1, PValue2, {}) == 0; }

void TphTime::SaveToStream(const void *PValue, QIODevice &Stream) const
{
    qint32 days = 0, seconds = 0;
    // Midnight is written as 0, so null needs a marker of its own outside 0 to 86399.
    if (IsNull(PValue))
        seconds = NullTimeSeconds;
    else
        SplitDaySeconds(GetAsIs(PValue), days, seconds);
    WriteInt32(Stream, seconds);
}

void TphTime::LoadFromStream(void *PValue, QIODevice &Stream) const
{
    const qint32 seconds = ReadInt32(Stream);
    // The marker must be caught before the division, or it would be stored as a time one second
    // long.
    if (seconds == NullTimeSeconds)
        SetNull(PValue);
    else
        SetAsIs(PValue, double(seconds) / 86400.0);
}
