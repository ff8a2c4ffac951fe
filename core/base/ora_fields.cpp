/*
 * Converts values between the database layer's representation and the program's types, for select
 * columns and for statement parameters alike. A field built with a cursor reads the cells of the
 * current batch and refuses writes; one built without a cursor keeps its own rows, which the
 * setters fill. Both kinds pass through the same getters: null is tested first in most of them,
 * then the row is wrapped in a common source, and the data type picks the conversion or raises an
 * error. The data type must therefore be set before values are bound, read or written. The field
 * list owns the fields, limits the batch size by their widths, and carries first-row values to and
 * from the statement's parameters.
 */
#include "base/ora_fields.h"

#include "base/ora_connection.h"
#include "ground/codepage.h"

#include <QBuffer>
#include <QIODevice>
#include <QLocale>

#include <cmath>
#include <limits>

namespace {

constexpr double kEpochDays = 36526.0; // 2000-01-01 as a date-time number
constexpr double kUsecPerDay = 86400.0 * 1e6;

QString DateTimeText(TDateTime v)
{
    const QDateTime dt = DateTimeToQDateTime(v);
    if (dt.time() == QTime(0, 0))
        return dt.date().toString(QStringLiteral("dd.MM.yyyy"));
    return dt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

// Tries each format against the whole trimmed text and takes the first that fits. A time with no
// date becomes a fraction of a day: 06:00:00 is 21600000 ms of 86400000, so 0.25. Text that fits
// nothing, the empty text included, raises.
TDateTime ParseDateTime(const QString &s)
{
    const QString t = s.trimmed();
    static const char *formats[] = {"dd.MM.yyyy HH:mm:ss", "dd.MM.yyyy H:mm:ss", "dd.MM.yyyy HH:mm", "dd.MM.yyyy",
                                    "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd"};
    for (const char *f : formats) {
        const QDateTime dt = QDateTime::fromString(t, QLatin1String(f));
        if (dt.isValid())
            return QDateTimeToDateTime(dt);
    }
    const QTime tm = QTime::fromString(t, QStringLiteral("HH:mm:ss"));
    if (tm.isValid())
        return tm.msecsSinceStartOfDay() / 86400000.0;
    throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(s));
}

// The whole trimmed text must be a number within 64 bits. Empty text, trailing letters and
// overflow all raise instead of giving 0.
qint64 ParseInt(const QString &s)
{
    bool ok = false;
    const qint64 v = s.trimmed().toLongLong(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(s));
    return v;
}

double ParseFloat(const QString &s)
{
    bool ok = false;
    // The C locale keeps the decimal point a point whatever the user's regional settings are.
    const double v = QLocale::c().toDouble(s.trimmed(), &ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(s));
    return v;
}

QString FloatText(double v)
{
    // Fifteen significant digits hide the binary tail of a double, so 0.1 prints as 0.1. From 1e15
    // upwards this format switches to an exponent.
    return QString::number(v, 'g', 15);
}

// Exact decimal text to ten-thousandths, ties to even; one pass, no allocation.
Currency CurrencyFromDecimal(const QByteArray &text)
{
    const char *p = text.constData(), *e = p + text.size();
    // Builds the exception without throwing it, so that each place below reads as a throw.
    auto bad = [&] {
        return EConvertError(QStringLiteral("'%1' is not a valid currency value").arg(QString::fromLatin1(text)));
    };
    while (p < e && *p == ' ')
        ++p;
    while (e > p && e[-1] == ' ')
        --e;
    bool neg = false;
    if (p < e && (*p == '-' || *p == '+'))
        neg = *p++ == '-';
    // Collects the digits without sign or point, counted in ten-thousandths. For 1.00015 it
    // reaches 10001 with a first dropped digit of 5 and nothing after it; 10001 is odd, so the tie
    // goes up to 10002. For 1.00005 it is 10000, which is even and stays, while 1.000051 is past
    // the tie and gives 10001.
    qint64 v = 0;
    int frac = -1; // digits taken after the point
    // Once set, the overflow flag stops the arithmetic but not the scan, so malformed text is
    // still reported as invalid and not as out of range.
    bool digits = false, over = false, nonZeroAfterFirst = false;
    char first = 0; // the first digit beyond ten-thousandths
    for (; p < e; ++p) {
        const char ch = *p;
        if (ch == '.') {
            if (frac >= 0)
                throw bad();
            frac = 0;
            continue;
        }
        // An exponent is refused here as well: 1e3 is not accepted as an amount.
        if (ch < '0' || ch > '9')
            throw bad();
        digits = true;
        // Digits after the fourth decimal place no longer enter the amount. The first is kept for
        // rounding, and of the rest it matters only whether one is non-zero. The character '0' is
        // itself non-zero, so a first dropped digit of 0 counts as recorded.
        if (frac >= 4) {
            if (!first)
                first = ch;
            else if (ch != '0')
                nonZeroAfterFirst = true;
            continue;
        }
        over = over || __builtin_mul_overflow(v, qint64(10), &v)
               || __builtin_add_overflow(v, qint64(ch - '0'), &v);
        if (frac >= 0)
            ++frac;
    }
    // Raises for an empty text, a lone sign or a lone point; 5. and .5 both have a digit and pass.
    if (!digits)
        throw bad();
    // Pads to four decimal places: 12.3 arrives as 123 with one place taken, and three
    // multiplications make it 123000.
    for (int f = frac < 0 ? 0 : frac; f < 4; ++f)
        over = over || __builtin_mul_overflow(v, qint64(10), &v);
    // The rounding may still carry past the largest amount.
    if (first > '5' || (first == '5' && (nonZeroAfterFirst || (v % 2) != 0)))
        over = over || __builtin_add_overflow(v, qint64(1), &v);
    if (over)
        throw EConvertError(QStringLiteral("'%1' is out of the currency range").arg(QString::fromLatin1(text)));
    // The sign goes on last. The magnitude is never negative here, so negating it cannot overflow.
    return Currency::FromRaw(neg ? -v : v);
}

// Whole units and floats as amounts; a value that no amount holds raises instead of wrapping.
Currency CurrencyFromUnits(qint64 units)
{
    // Compares against the divided limits because the multiplication itself could overflow. With
    // four decimal places 922337203685477 units still fit and 922337203685478 raise.
    if (units > std::numeric_limits<qint64>::max() / Currency::Scale
        || units < std::numeric_limits<qint64>::min() / Currency::Scale)
        throw EConvertError(QStringLiteral("'%1' is out of the currency range").arg(units));
    return Currency::FromUnits(units);
}

Currency CurrencyFromFloat(double value)
{
    // Rounds to a whole number of ten-thousandths in the current floating point mode, which by
    // default sends ties to the even neighbour.
    const double raw = std::nearbyint(value * double(Currency::Scale));
    // The bound lies a little below 2^63, about 9.223e18, so the cast that follows stays within 64
    // bits. NaN fails the first test.
    if (!std::isfinite(raw) || std::fabs(raw) >= 9.2e18)
        throw EConvertError(QStringLiteral("'%1' is out of the currency range").arg(value));
    return Currency::FromRaw(qint64(raw));
}

// A float as a 64-bit integer (truncated toward zero); NaN, the infinities and values beyond
// +-9.2e18 raise, since converting them is undefined.
qint64 FloatToInt64(double value)
{
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(value));
    return qint64(value);
}

} // namespace

QByteArray CurrencyText(Currency c)
{
    // Written backwards into one buffer: every posted amount goes through here.
    const qint64 raw = c.Value;
    const bool neg = raw < 0;
    // Negating in unsigned arithmetic also gives the right magnitude for the smallest 64-bit
    // value, which has no positive counterpart.
    quint64 a = neg ? quint64(0) - quint64(raw) : quint64(raw);
    // The longest result has 21 characters: a sign, 15 whole digits, the point and four decimals.
    char buf[32];
    char *p = buf + sizeof buf;
    // Four decimals are written even when they are zero, so a raw 123000 becomes 12.3000.
    for (int i = 0; i < 4; ++i) {
        *--p = char('0' + a % 10);
        a /= 10;
    }
    *--p = '.';
    // The loop body runs at least once, which puts the 0 before the point: a raw -5 becomes
    // -0.0005.
    do {
        *--p = char('0' + a % 10);
        a /= 10;
    } while (a);
    if (neg)
        *--p = '-';
    return QByteArray(p, qsizetype(buf + sizeof buf - p));
}

TOciTimestamp DateTimeToOciTimestamp(TDateTime Value)
{
    // Beyond about 270 000 years the microseconds leave 64 bits; NaN and the infinities are no
    // time at all.
    if (!std::isfinite(Value) || std::fabs(Value) >= 1e8)
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(Value));
    // Rounding to whole milliseconds removes the noise of the day fraction, whose steps are about
    // 0.6 microseconds around the year 2000. For 36526.25 the result is 21600000 ms, stored as
    // 21600000000 microseconds. At the limit of 1e8 days the product is about 8.64e18, still
    // inside 64 bits.
    const double ms = std::round((Value - kEpochDays) * 86400000.0);
    return TOciTimestamp{qint64(ms) * 1000};
}

// Negative counts give days before the epoch: -86400000000 microseconds is 36525.0. No rounding is
// done here, so parts of a millisecond survive as far as a double can hold them.
TDateTime OciTimestampToDateTime(const TOciTimestamp &Value)
{
    return kEpochDays + double(Value.usec) / kUsecPerDay;
}

// One row's value, from a cursor cell or from a parameter value.
struct TbvxOraField::TSrc
{
    // Chooses which of the next two members is read. When it is true val is null; when it is false
    // cell is only a filler.
    bool isCell;
    TOciCell cell;
    // Points into the field's own rows, so a source must not be kept across a write that may
    // enlarge them.
    const TOciValue *val;

    qint64 AsInt64() const { return isCell ? cell.AsInt64() : val->AsInt64(); }
    double AsFloat() const { return isCell ? cell.AsFloat() : val->AsFloat(); }
    QString AsString() const { return isCell ? cell.AsString() : val->AsString(); }
    // Gives the decimal text of a number without a detour through a double, so that no digits are
    // lost. A parameter value of another type is converted through its string form.
    QByteArray Numeric() const
    {
        return isCell ? cell.AsNumericText() : (val->Type() == TOciValueType::Numeric ? val->Bytes() : val->AsString().toLatin1());
    }
    QByteArray Bytes() const { return isCell ? cell.AsBytes() : val->Bytes(); }
    TOciTimestamp AsTimestamp() const { return isCell ? cell.AsTimestamp() : val->AsTimestamp(); }
    bool AsBool() const { return isCell ? cell.AsBool() : val->AsBool(); }
};

// A null cursor makes the field a parameter with rows of its own. The field keeps both pointers
// without deleting them, so the cursor has to outlive the reads of a column field.
TbvxOraField::TbvxOraField(TbvxOraConnection *AConnection, TOciCursor *AStatement)
    : m_connection(AConnection), m_cursor(AStatement)
{
}

TbvxOraField::~TbvxOraField() = default;

// Sets up a column field from the description of a select item. The sizes chosen here are what
// AdjustRows later adds up to limit a batch. Passing false for ANullable makes GetIsNull answer
// without looking at the cell, so it must be false only for columns that cannot hold null.
void TbvxOraField::DefineBySelectItem(const TOciColumn &AItem, int APosition, bool ANullable)
{
    m_nullable = ANullable;
    m_varType = odDefine;
    m_position = APosition;
    m_name = AItem.Name;
    m_ociType = AItem.Type;
    m_typeOid = AItem.TypeOid;
    switch (AItem.Type) {
    case TOciType::Int16:
    case TOciType::Int32: m_dataType = otInteger; m_size = 4; break;
    case TOciType::Int64: m_dataType = otInt64; m_size = 8; break;
    case TOciType::Numeric: m_dataType = otNumber; m_size = 22; break;
    case TOciType::Float4:
    case TOciType::Float8: m_dataType = otFloat; m_size = 8; break;
    case TOciType::Timestamp:
    case TOciType::Date:
    case TOciType::Time: m_dataType = otDateTime; m_size = 7; break;
    case TOciType::Bytes: m_dataType = otBLOB; m_size = 86; break;
    case TOciType::Bool: m_dataType = otBoolean; m_size = 1; break;
    case TOciType::Text:
    case TOciType::Other:
    default:
        // Every other type is read as its text, so that no column is dropped.
        m_dataType = otNString;
        // Counts two bytes a character: a declared size of 100 gives 200. A type that reports no
        // positive size is taken as 510.
        m_size = AItem.Size() > 0 ? 2 * AItem.Size() : 510;
        m_charSize = AItem.Type == TOciType::Text ? AItem.Size() : 0;
        break;
    }
}

// Gives a parameter its rows, at least one, each a null of the field's type. Values set earlier
// are discarded, so binding comes before the setters. A column field has no rows of its own and is
// left alone.
void TbvxOraField::Bind(int RowsCount)
{
    if (!m_cursor)
        m_rows.assign(size_t(qMax(RowsCount, 1)), TypedNull());
}

void TbvxOraField::Bind(TOCIVarType AVarType, int APosition, int RowsCount)
{
    m_varType = AVarType;
    m_position = APosition;
    Bind(RowsCount);
}

void TbvxOraField::Bind(TOCIVarType AVarType, const QString &AName, int RowsCount)
{
    m_varType = AVarType;
    m_position = 0;
    m_name = AName;
    Bind(RowsCount);
}

// Booleans are announced as integers and exact numerics as floats. A caller that needs the exact
// amount of a numeric has to ask for it as currency or as text.
TbuDBFieldType TbvxOraField::GetFieldType() const
{
    switch (m_dataType) {
    case otInteger: case otBoolean: return dftInteger;
    case otInt64: return dftInteger64;
    case otFloat: case otNumber: return dftFloat;
    case otString: case otChar: case otRaw: case otLong: case otROWID: case otCLOB: return dftString;
    case otNString: case otNChar: case otNLong: case otNCLOB: return dftWideString;
    case otDateTime: return dftDateTime;
    case otLongRaw: case otBLOB: case otCFile: case otBFile: return dftBLOB;
    default: return dftUnknown;
    }
}

bool TbvxOraField::IsLOB() const
{
    return m_dataType == otCLOB || m_dataType == otNCLOB || m_dataType == otBLOB || m_dataType == otCFile
           || m_dataType == otBFile;
}

// Whatever is not an output counts as input, select columns included.
TOciDirection TbvxOraField::Direction() const
{
    switch (m_varType) {
    case odOut: case odRet: return TOciDirection::Out;
    case odInOut: return TOciDirection::InOut;
    default: return TOciDirection::In;
    }
}

TbvxOraField::TSrc TbvxOraField::Source(int Row) const
{
    if (m_cursor)
        return TSrc{true, m_cursor->Cell(m_position, Row), nullptr};
    // The checked access raises for a row that was never bound or set, whereas Value answers a
    // typed null there.
    return TSrc{false, TOciCell{nullptr, 0, TOciType::Other, false}, &m_rows.at(size_t(Row))};
}

// Has no way out but the exception, which is why the switches that call it in their default branch
// return nothing afterwards.
void TbvxOraField::Unsupported(const char *Method) const
{
    throw EbvxOraError(QStringLiteral("[BVX] %1: unsupported data type").arg(QLatin1String(Method)));
}

bool TbvxOraField::GetIsNull(int Row) const
{
    // Comes before the row is touched, so a field marked as not nullable reports false for
    // whatever row is asked.
    if (!m_nullable)
        return false;
    if (m_cursor)
        return m_cursor->IsNull(m_position, Row);
    const TOciValue &v = m_rows.at(size_t(Row));
    // An empty text parameter counts as null, as Oracle itself treats empty strings.
    return v.IsNull() || (v.Type() == TOciValueType::Text && v.Bytes().isEmpty());
}

QString TbvxOraField::GetAsString(int Row) const
{
    // Precedes the type check, so a null of a type with no text form gives a null string and not
    // an error.
    if (GetIsNull(Row))
        return QString();
    const TSrc s = Source(Row);
    switch (m_dataType) {
    case otInteger: case otInt64: return QString::number(s.AsInt64());
    case otFloat: return FloatText(s.AsFloat());
    // Passes the number's own digits on, so precision beyond a double is kept.
    case otNumber: return QString::fromLatin1(s.Numeric());
    case otBoolean: return s.AsBool() ? QStringLiteral("1") : QStringLiteral("0");
    case otDateTime: return DateTimeText(OciTimestampToDateTime(s.AsTimestamp()));
    case otString: case otChar: case otNString: case otNChar: case otLong: case otNLong: case otROWID:
    case otCLOB: case otNCLOB:
        return s.AsString();
    default: Unsupported("GetAsString");
    }
}

QByteArray TbvxOraField::GetAsAnsiString(int Row) const
{
    return ToAnsi(GetAsString(Row));
}

QString TbvxOraField::GetAsWideString(int Row) const
{
    return GetAsString(Row);
}

QChar TbvxOraField::GetAsChar(int Row) const
{
    // The type is checked before null here, so a date column raises even in a null row. For the
    // listed types null and empty text give the zero character, and 57 gives '5'.
    switch (m_dataType) {
    case otInteger: case otInt64: case otFloat: case otNumber: case otString: case otChar: case otNString:
    case otNChar: case otNLong: case otBoolean: {
        const QString s = GetAsString(Row);
        return s.isEmpty() ? QChar(0) : s.at(0);
    }
    default: Unsupported("GetAsChar");
    }
}

QVariant TbvxOraField::GetAsVariant(int Row) const
{
    if (GetIsNull(Row))
        return VarNull();
    const TSrc s = Source(Row);
    switch (m_dataType) {
    case otInteger: return QVariant(qint32(s.AsInt64()));
    case otInt64: return QVariant(s.AsInt64());
    case otFloat: return QVariant(s.AsFloat());
    case otNumber: {
        // Whole numbers that fit stay exact; others are as exact as a double.
        const QByteArray t = s.Numeric();
        // A point or an exponent means the value is left to the double below. So is a whole number
        // too long for 64 bits, because its conversion fails.
        if (!t.contains('.') && !t.contains('e') && !t.contains('E')) {
            bool ok = false;
            const qint64 v = t.toLongLong(&ok);
            if (ok)
                return QVariant(v);
        }
        return QVariant(QLocale::c().toDouble(QString::fromLatin1(t)));
    }
    case otBoolean: return QVariant(s.AsBool());
    case otDateTime: return QVariant(DateTimeToQDateTime(OciTimestampToDateTime(s.AsTimestamp())));
    case otBLOB: case otLongRaw: return QVariant(s.Bytes());
    case otString: case otChar: case otNString: case otNChar: case otLong: case otNLong: case otROWID:
    case otCLOB: case otNCLOB:
        return QVariant(s.AsString());
    default: Unsupported("GetAsVariant");
    }
}

// Keeps the low 32 bits of the wide result: 4294967297 reads as 1. Larger values need GetAsInt64.
qint32 TbvxOraField::GetAsInteger(int Row) const
{
    return qint32(GetAsInt64(Row));
}

// Null reads as 0, so a caller that must tell the two apart asks GetIsNull first. Text has to be a
// whole number or it raises.
qint64 TbvxOraField::GetAsInt64(int Row) const
{
    if (GetIsNull(Row))
        return 0;
    const TSrc s = Source(Row);
    switch (m_dataType) {
    case otInteger: case otInt64: case otNumber: return s.AsInt64();
    case otFloat: return FloatToInt64(s.AsFloat());
    case otBoolean: return s.AsBool() ? 1 : 0;
    // The time of day is cut off: 36526.75 gives the day number 36526.
    case otDateTime: return qint64(OciTimestampToDateTime(s.AsTimestamp()));
    case otString: case otChar: case otNString: case otNChar: case otLong: case otNLong: case otCLOB:
    case otNCLOB:
        return ParseInt(s.AsString());
    default: Unsupported("GetAsInt64");
    }
}

double TbvxOraField::GetAsFloat(int Row) const
{
    if (GetIsNull(Row))
        return 0.0;
    const TSrc s = Source(Row);
    switch (m_dataType) {
    case otInteger: case otInt64: return double(s.AsInt64());
    case otFloat: case otNumber: return s.AsFloat();
    case otBoolean: return s.AsBool() ? 1.0 : 0.0;
    case otDateTime: return OciTimestampToDateTime(s.AsTimestamp());
    case otString: case otChar: case otNString: case otNChar: case otLong: case otNLong:
        return ParseFloat(s.AsString());
    default: Unsupported("GetAsFloat");
    }
}

// Numerics and text are turned into ten-thousandths digit by digit, and integers are range-checked
// and scaled. Only the float type goes through floating point arithmetic. Null gives a
// default-made amount.
Currency TbvxOraField::GetAsCurrency(int Row) const
{
    if (GetIsNull(Row))
        return Currency{};
    const TSrc s = Source(Row);
    switch (m_dataType) {
    case otInteger: case otInt64: return CurrencyFromUnits(s.AsInt64());
    case otNumber: return CurrencyFromDecimal(s.Numeric());
    case otFloat: return CurrencyFromFloat(s.AsFloat());
    case otString: case otChar: case otNString: case otNChar:
        return CurrencyFromDecimal(s.AsString().toLatin1());
    default: Unsupported("GetAsCurrency");
    }
}

TDateTime TbvxOraField::GetAsDateTime(int Row) const
{
    if (GetIsNull(Row))
        return 0;
    const TSrc s = Source(Row);
    switch (m_dataType) {
    // Plain numbers are taken as day counts, so 36526 is 2000-01-01.
    case otInteger: case otInt64: return double(s.AsInt64());
    case otFloat: case otNumber: return s.AsFloat();
    case otDateTime: return OciTimestampToDateTime(s.AsTimestamp());
    case otString: case otChar: case otNString: case otNChar: case otLong: case otNLong:
        return ParseDateTime(s.AsString());
    default: Unsupported("GetAsDateTime");
    }
}

// Returns the number of bytes written, which is 0 for null and for empty data alike; the stream is
// not touched then.
qint64 TbvxOraField::GetToStream(int Row, QIODevice &Stream) const
{
    // Tests null more narrowly than GetIsNull: a cell reported as null is still read when its
    // bytes are not null, and an empty text parameter is not stopped here. Both end in the empty
    // data check further down if they have no content.
    if (m_cursor ? m_cursor->IsNull(m_position, Row) && m_cursor->AsBytes(m_position, Row).isNull()
                 : m_rows.at(size_t(Row)).IsNull())
        return 0;
    const TSrc s = Source(Row);
    QByteArray data;
    switch (m_dataType) {
    case otBLOB: case otLongRaw: case otRaw: case otCFile: case otBFile: data = s.Bytes(); break;
    case otInteger: case otInt64: case otNumber: case otFloat: data = GetAsString(Row).toLatin1(); break;
    // Writes the date-time number as the raw bytes of a double in the machine's own byte order,
    // not as text.
    case otDateTime: {
        const double v = GetAsDateTime(Row);
        data = QByteArray(reinterpret_cast<const char *>(&v), sizeof v);
        break;
    }
    case otNString: case otNChar: case otNLong: case otNCLOB: case otCLOB: case otString: case otChar: {
        // Wide text: two bytes a character.
        const QString t = s.AsString();
        data = QByteArray(reinterpret_cast<const char *>(t.utf16()), t.size() * 2);
        break;
    }
    default: Unsupported("GetToStream");
    }
    if (data.isEmpty())
        return 0;
    // A partial write raises, though the bytes already accepted stay in the stream.
    if (Stream.write(data) != data.size())
        throw EbvxOraError(QStringLiteral("[BVX] LobToStream: Amount <> BuffLen"));
    return data.size();
}

// ---- setters ----

TOciValue TbvxOraField::TypedNull() const
{
    // A null keeps the type of its field, so a parameter without a value still tells the layer
    // what it is. Types not listed fall back to text.
    switch (m_dataType) {
    case otInteger: return TOciValue::Null(TOciValueType::Int32);
    case otInt64: return TOciValue::Null(TOciValueType::Int64);
    case otFloat: return TOciValue::Null(TOciValueType::Float);
    case otNumber: return TOciValue::Null(TOciValueType::Numeric);
    case otDateTime: return TOciValue::Null(TOciValueType::Timestamp);
    case otBLOB: case otLongRaw: case otRaw: case otBFile: case otCFile: return TOciValue::Null(TOciValueType::Bytes);
    case otBoolean: return TOciValue::Null(TOciValueType::Bool);
    default: return TOciValue::Null(TOciValueType::Text);
    }
}

// Gives the slot for writing and enlarges the rows on demand: with one row bound, writing row 3
// makes four rows, and rows 1 and 2 hold typed nulls. The reference is valid until the next
// growth.
TOciValue &TbvxOraField::RowValue(int Row)
{
    if (m_cursor)
        throw EbvxOraError(QStringLiteral("[BVX] a column buffer cannot be written"));
    if (Row < 0)
        throw EbvxOraError(QStringLiteral("[BVX] Invalid row index (%1)").arg(Row));
    if (size_t(Row) >= m_rows.size())
        m_rows.resize(size_t(Row) + 1, TypedNull());
    return m_rows[size_t(Row)];
}

TOciValue TbvxOraField::Value(int Row) const
{
    if (m_cursor)
        return m_cursor->AsValue(m_position, Row);
    // Asking past the end does not enlarge the rows. This lets ToParams take row 0 of a parameter
    // that was never bound.
    if (size_t(Row) >= m_rows.size())
        return TypedNull();
    return m_rows[size_t(Row)];
}

// Stores the value as given, with no conversion to the field's data type.
void TbvxOraField::SetValue(int Row, const TOciValue &Value)
{
    RowValue(Row) = Value;
}

void TbvxOraField::SetNull(int Row)
{
    RowValue(Row) = TypedNull();
}

void TbvxOraField::SetAsString(int Row, const QString &Value)
{
    // Empty text means null for every data type, so clearing a number or a date through its text
    // does not reach the parsers.
    if (Value.isEmpty()) {
        SetNull(Row);
        return;
    }
    // The row exists from here on even if parsing fails. The assignment comes after the parse, so
    // a failure leaves the row's former content in place.
    TOciValue &v = RowValue(Row);
    switch (m_dataType) {
    case otInteger: v = TOciValue::FromInt32(qint32(ParseInt(Value))); break;
    case otInt64: v = TOciValue::FromInt64(ParseInt(Value)); break;
    case otFloat: v = TOciValue::FromFloat(ParseFloat(Value)); break;
    // The digits go on as text, so nothing is rounded to a double.
    case otNumber: v = TOciValue::FromNumeric(Value.trimmed().toLatin1()); break;
    case otDateTime: v = TOciValue::FromTimestamp(DateTimeToOciTimestamp(ParseDateTime(Value))); break;
    // Everything but 0 and the word false, in any letter case, counts as true.
    case otBoolean: v = TOciValue::FromBool(Value != QLatin1String("0") && Value.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0); break;
    case otString: case otChar: case otNString: case otNChar: case otLong: case otNLong: case otCLOB:
    case otNCLOB:
        v = TOciValue::FromText(Value);
        break;
    default: Unsupported("SetAsString");
    }
}

void TbvxOraField::SetAsAnsiString(int Row, const QByteArray &Value)
{
    SetAsString(Row, FromAnsi(Value));
}

void TbvxOraField::SetAsWideString(int Row, const QString &Value)
{
    SetAsString(Row, Value);
}

void TbvxOraField::SetAsChar(int Row, QChar Value)
{
    // The server's texts cannot hold a zero character: it goes as null, as FormatChar writes it.
    if (Value.unicode() == 0) {
        SetNull(Row);
        return;
    }
    SetAsString(Row, QString(Value));
}

void TbvxOraField::SetAsVariant(int Row, const QVariant &Value)
{
    if (VarIsNull(Value)) {
        SetNull(Row);
        return;
    }
    switch (m_dataType) {
    case otInteger: SetAsInteger(Row, Value.toInt()); break;
    case otInt64: SetAsInt64(Row, Value.toLongLong()); break;
    case otFloat: SetAsFloat(Row, Value.toDouble()); break;
    // The exact kinds are picked out first: amounts go as their decimal text and integers as their
    // digits. Anything else passes through a double and keeps 15 significant digits.
    case otNumber:
        if (Value.metaType() == QMetaType::fromType<Currency>())
            SetAsCurrency(Row, Value.value<Currency>());
        else if (Value.metaType().id() == QMetaType::LongLong || Value.metaType().id() == QMetaType::Int)
            RowValue(Row) = TOciValue::FromNumeric(QByteArray::number(Value.toLongLong()));
        else
            SetAsFloat(Row, Value.toDouble());
        break;
    // A value that is neither a date nor a date with time is read as a day number.
    case otDateTime:
        if (Value.metaType().id() == QMetaType::QDateTime || Value.metaType().id() == QMetaType::QDate)
            SetAsDateTime(Row, QDateTimeToDateTime(Value.toDateTime()));
        else
            SetAsDateTime(Row, Value.toDouble());
        break;
    case otBLOB: case otLongRaw: RowValue(Row) = TOciValue::FromBytes(Value.toByteArray()); break;
    case otBoolean: RowValue(Row) = TOciValue::FromBool(Value.toBool()); break;
    case otString: case otChar: case otNString: case otNChar: case otLong: case otNLong: case otCLOB:
    case otNCLOB:
        SetAsString(Row, Value.toString());
        break;
    default: Unsupported("SetAsVariant");
    }
}

void TbvxOraField::SetAsInteger(int Row, qint32 Value)
{
    switch (m_dataType) {
    case otInteger: RowValue(Row) = TOciValue::FromInt32(Value); break;
    default:
        // The wide setter does the conversion for the other types. Its error is raised anew so
        // that the message names the method the caller used.
        try {
            SetAsInt64(Row, Value);
        } catch (const EbvxOraError &) {
            Unsupported("SetAsInteger");
        }
    }
}

void TbvxOraField::SetAsInt64(int Row, qint64 Value)
{
    TOciValue &v = RowValue(Row);
    switch (m_dataType) {
    case otInteger: v = TOciValue::FromInt32(qint32(Value)); break; // the low 32 bits
    case otInt64: v = TOciValue::FromInt64(Value); break;
    case otNumber: v = TOciValue::FromNumeric(QByteArray::number(Value)); break;
    case otFloat: v = TOciValue::FromFloat(double(Value)); break;
    // The integer is a day number: 36526 stores the start of 2000-01-01.
    case otDateTime: v = TOciValue::FromTimestamp(DateTimeToOciTimestamp(double(Value))); break;
    case otBoolean: v = TOciValue::FromBool(Value != 0); break;
    case otString: case otChar: case otNString: case otNChar: case otLong: case otNLong: case otCLOB:
    case otNCLOB:
        v = TOciValue::FromText(QString::number(Value));
        break;
    default: Unsupported("SetAsInt64");
    }
}

void TbvxOraField::SetAsFloat(int Row, double Value)
{
    TOciValue &v = RowValue(Row);
    switch (m_dataType) {
    // The fraction is dropped toward zero, so 2.9 is stored as 2 and -2.9 as -2. NaN and values
    // out of range raise before anything is stored.
    case otInteger: v = TOciValue::FromInt32(qint32(FloatToInt64(Value))); break;
    case otInt64: v = TOciValue::FromInt64(FloatToInt64(Value)); break;
    case otFloat: v = TOciValue::FromFloat(Value); break;
    case otNumber: v = TOciValue::FromNumeric(FloatText(Value).toLatin1()); break;
    case otDateTime: v = TOciValue::FromTimestamp(DateTimeToOciTimestamp(Value)); break;
    case otString: case otChar: case otNString: case otNChar: case otLong: case otNLong: case otCLOB:
    case otNCLOB:
        v = TOciValue::FromText(FloatText(Value));
        break;
    default: Unsupported("SetAsFloat");
    }
}

// Numeric and short text fields receive the exact decimal text, such as 12.3000. The other types
// go through a double and follow the rules of SetAsFloat, so an integer field stores 12.75 as 12.
void TbvxOraField::SetAsCurrency(int Row, Currency Value)
{
    switch (m_dataType) {
    case otNumber: RowValue(Row) = TOciValue::FromNumeric(CurrencyText(Value)); break;
    case otString: case otNString: case otChar: case otNChar:
        RowValue(Row) = TOciValue::FromText(QString::fromLatin1(CurrencyText(Value)));
        break;
    default: SetAsFloat(Row, Value.ToDouble()); break;
    }
}

void TbvxOraField::SetAsDateTime(int Row, TDateTime Value)
{
    TOciValue &v = RowValue(Row);
    switch (m_dataType) {
    // Integer fields keep the day number and lose the time of day.
    case otInteger: v = TOciValue::FromInt32(qint32(FloatToInt64(Value))); break;
    case otInt64: v = TOciValue::FromInt64(FloatToInt64(Value)); break;
    case otFloat: v = TOciValue::FromFloat(Value); break;
    case otDateTime: v = TOciValue::FromTimestamp(DateTimeToOciTimestamp(Value)); break;
    case otString: case otChar: case otNString: case otNChar: case otLong: case otNLong: case otCLOB:
    case otNCLOB:
        v = TOciValue::FromText(DateTimeText(Value));
        break;
    default: Unsupported("SetAsDateTime");
    }
}

void TbvxOraField::SetFromStream(int Row, QIODevice &Stream, qint64 Size)
{
    // Checked before reading, so a field of the wrong type does not consume the stream.
    if (m_dataType != otLongRaw && m_dataType != otBLOB && m_dataType != otCLOB && m_dataType != otNCLOB)
        Unsupported("SetFromStream");
    QByteArray data;
    // A size of zero or less reads nothing and stores an empty value. A stream that ends early
    // raises while the row still holds its former value.
    if (Size > 0) {
        data = Stream.read(Size);
        if (data.size() != Size)
            throw EReadError();
    }
    if (m_dataType == otCLOB || m_dataType == otNCLOB) {
        // National text: two bytes a character.
        if (data.size() % 2)
            throw EbvxOraError(QStringLiteral("[BVX] Stream to Lob: Amount <> BuffLen"));
        // The bytes are taken as UTF-16 units in the machine's byte order, the same layout
        // GetToStream writes.
        RowValue(Row) = TOciValue::FromText(
            QString(reinterpret_cast<const QChar *>(data.constData()), data.size() / 2));
    } else {
        // A null array is replaced by an empty one, so that an empty stream does not hand over a
        // null array.
        RowValue(Row) = TOciValue::FromBytes(data.isNull() ? QByteArray("") : data);
    }
}

// ---- the list ----

TbvxOraField *TbvxOraFieldList::Add(std::unique_ptr<TbvxOraField> Field)
{
    // The list takes ownership. The returned pointer stays good while more fields are added,
    // because the items hold pointers and not the fields themselves; it ends with Clear.
    m_items.push_back(std::move(Field));
    return m_items.back().get();
}

void TbvxOraFieldList::Clear()
{
    // Removes from the back, so the fields are destroyed in the reverse order of their addition.
    while (!m_items.empty())
        m_items.pop_back();
}

void TbvxOraFieldList::Bind(int RowsCount)
{
    for (auto &f : m_items)
        f->Bind(RowsCount);
}

// Upper and lower case are the same here. With duplicate names the first one wins, and an unknown
// name gives -1.
int TbvxOraFieldList::IndexOf(const QString &Name) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->Name().compare(Name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// Lowers the row count of a batch to what the columns allow and never raises it above the caller's
// wish, except to the minimum of one.
void TbvxOraFieldList::AdjustRows(int &Rows, int LobLimit) const
{
    Rows = qMin(Rows, 32767);
    // The 64-bit type makes the products below 64-bit as well, so wide rows times many rows do not
    // overflow an int.
    const qint64 c = qint64(m_items.size());
    qint64 b = 0, w = 6 * c;
    for (const auto &f : m_items) {
        if (f->IsLOB())
            ++b;
        // Long columns are charged a flat 16 bytes in place of their size.
        w += (f->DataType() == otLong || f->DataType() == otLongRaw || f->DataType() == otNLong) ? 16 : f->Size();
    }
    // Limits large objects per batch: with one such column and a limit of 100, a wish for 500 rows
    // becomes 100. Without such columns the product is 0 and a non-negative limit changes nothing.
    if (b * Rows > LobLimit)
        Rows = int(LobLimit / b);
    // Two columns of 2000 bytes make w 4012. At 32767 rows that exceeds the budget, and (104857600
    // - 64) / 4012 leaves 26135 rows.
    if (w > 0 && 32 * c + w * Rows > 104857600)
        Rows = int((104857600 - 32 * c) / w);
    // A row wider than the budget, or more large object columns than the limit, would divide down
    // to 0; one row keeps the fetch moving.
    if (Rows <= 0)
        Rows = 1;
}

// Takes row 0 of each field, whatever its direction; further rows are not passed on.
void TbvxOraFieldList::ToParams(TOciParams &Params) const
{
    for (const auto &f : m_items)
        Params.Add(f->Name(), f->Value(0), f->Direction());
}

// Copies results back into row 0 after the statement has run. Pure inputs keep what the caller
// set, and an output whose name is not found keeps its former value.
void TbvxOraFieldList::FromParams(const TOciParams &Params)
{
    for (auto &f : m_items) {
        if (f->Direction() == TOciDirection::In)
            continue;
        if (const TOciParam *p = Params.Find(f->Name()))
            f->SetValue(0, p->Value);
    }
}
