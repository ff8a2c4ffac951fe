#pragma once
// Internal to the cell value handlers: raw cell access, holders of owned values, and the text
// conversions of numbers and dates under the program's fixed format settings. Not a public API.

#include "base/phisical_fields.h"

#include <QAtomicInt>
#include <QString>
#include <QStringView>

#include <cstring>
#include <memory>
#include <type_traits>

namespace cells_detail {

// ---- raw cell access (cells are packed: never assume alignment) ----
template <typename T>
inline T Load(const void *p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}
template <typename T>
inline void Store(void *p, T v)
{
    std::memcpy(p, &v, sizeof(T));
}
inline bool Flag(const void *p, quint32 valueSize) { return static_cast<const quint8 *>(p)[valueSize] != 0; }
inline void SetFlag(void *p, quint32 valueSize) { static_cast<quint8 *>(p)[valueSize] = 1; }

// Double order with not-a-number after every number and equal to itself: a strict weak order.
inline int CompareDoubleValues(double a, double b)
{
    // branch-free: the outcome is data-dependent and a sort would mispredict every other branch
    const int ordered = int(a > b) - int(a < b);
    const int na = int(a != a), nb = int(b != b);
    return (na | nb) ? na - nb : ordered;
}

// Nulls first, then the values' own order.
template <typename T>
inline int CompareNullableCells(const void *a, const void *b, quint32 valueSize)
{
    const bool fa = Flag(a, valueSize), fb = Flag(b, valueSize);
    if (!(fa && fb))
        return int(fa) - int(fb);
    const T x = Load<T>(a), y = Load<T>(b);
    if constexpr (std::is_floating_point_v<T>)
        return CompareDoubleValues(x, y);
    else
        return (x > y) - (x < y);
}

// ---- holders of owned values ----
// Each holder starts with a tag, so that an address handed to SetAsPointer / SetAsInt64 that is
// not a holder of the right kind is refused instead of being freed later.
inline constexpr quint32 CellTextTag = 0x54584554;    // "TEXT"
inline constexpr quint32 CellObjectTag = 0x4A424F43;  // "COBJ"

// A text in one block: the header and its UTF-16 code units right after it (no QString, no second
// block). Blocks come from the small-block pool (MakeText / ReleaseText).
struct CellText
{
    quint32 Tag = CellTextTag;
    QAtomicInt Ref{1};
    qint32 Size = 0;
    const char16_t *Chars() const { return reinterpret_cast<const char16_t *>(this + 1); }
    char16_t *Chars() { return reinterpret_cast<char16_t *>(this + 1); }
    QStringView View() const { return QStringView(Chars(), Size); }
};
static_assert(sizeof(CellText) == 12 && alignof(CellText) == 4);
// A new holder of Text (not empty), reference count 1.
CellText *MakeText(QStringView Text);
struct CellObject
{
    quint32 Tag = CellObjectTag;
    QAtomicInt Ref{1};
    std::unique_ptr<QObject> Object;
    ~CellObject() { Tag = 0; }
};

// An address that can be a live holder with the given tag (not a small number, aligned, tagged).
inline bool LooksLikeHolder(const void *p, quint32 tag)
{
    const quintptr a = quintptr(p);
    return a >= 0x10000 && a % alignof(void *) == 0 && *static_cast<const quint32 *>(p) == tag;
}

inline CellText *TextHolder(const void *p) { return Load<CellText *>(p); }
inline CellObject *ObjectHolder(const void *p) { return Load<CellObject *>(p); }
void ReleaseText(CellText *h);
void ReleaseObject(CellObject *h);

// ---- format settings (fixed for the whole program) ----
inline constexpr QChar DecimalSeparator = u'.';
inline constexpr QChar ThousandSeparator = QChar(0x00A0);
inline constexpr QChar DateSeparator = u'.';
inline constexpr QChar TimeSeparator = u':';
inline constexpr int CurrencyDecimals = 2;

// ---- integers ----
// Strict decimal: optional sign and ASCII digits, nothing else. EConvertError otherwise.
qint64 StrToInt64(const QString &s);
qint32 StrToInt(const QString &s);
QString GroupThousands(quint64 magnitude, bool negative);
// One integer argument into a Delphi-style template: %[index:][-][width][.prec](d|u|x) and %%.
// Anything else raises EConvertError; the template is never handed to a C formatter.
QString FormatIntegerTemplate(const QString &fmt, qint64 value, int bits);

// ---- floats and amounts ----
QString FloatToStr(double v);             // general form, 15 significant digits
double StrToFloat(const QString &s);      // EConvertError on malformed text
QString CurrToStr(qint64 raw);            // general form, up to 4 decimals
QString CurrToStrFixed(qint64 raw, int decimals);
qint64 StrToCurrRaw(const QString &s);    // EConvertError on malformed or out-of-range text
QString FormatFloatPicture(const QString &fmt, double v);
// Round half to even of a double to an integer; false when it does not fit 64 bits.
bool RoundToInt64(double v, qint64 &out);
bool TruncToInt64(double v, qint64 &out);

// ---- dates ----
struct DateParts
{
    int Year = 1899, Month = 12, Day = 30, Hour = 0, Minute = 0, Second = 0, MSec = 0;
};
DateParts DecodeDateTime(TDateTime v);
bool TryEncodeDate(int y, int m, int d, TDateTime &out);
bool TryEncodeTime(int h, int n, int s, int ms, TDateTime &out);
TDateTime ComposeDateTime(TDateTime date, TDateTime time);  // sign-aware, as the date-time type counts
QString DefaultDateTimeText(TDateTime v, bool dateOnly, bool timeOnly);
QString FormatDateTimePicture(const QString &fmt, TDateTime v);
// EConvertError on malformed text.
TDateTime StrToDateTime(const QString &s);
TDateTime StrToDate(const QString &s);
TDateTime StrToTime(const QString &s);

// ---- text order ----
// Collation of the user's locale (Russian when the system locale is the bare C locale).
int CollateCompare(QStringView a, QStringView b, bool caseSensitive);

}  // namespace cells_detail
