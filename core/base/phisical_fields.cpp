// The contract of the cell value handlers: base behaviour, the type tables, the conversion hooks,
// variants, and the SQL text of a cell.
#include "base/phisical_fields.h"

#include "base/cell_text_p.h"

#include <QDateTime>
#include <QIODevice>

#include <cstdlib>
#include <cstring>

using namespace cells_detail;

// ---------------------------------------------------------------- tables

QString DataTypeDisplayName(TbuDataType AType)
{
    // Indexed by the enum value, so the order must match TbuDataType: ftuInteger is 2 and gives
    // "Integer". A type added to the enum needs its name at the same position.
    static const char *const names[TbuDataTypeCount] = {"String", "Currency", "Integer", "Date", "Time", "Float",
                                                        "Boolean", "DateTime", "Object", "Char", "WideString",
                                                        "Int64", "CLOB", "BLOB", "BFile", "Pointer"};
    const int i = int(AType);
    // This text goes into error messages, so an unknown type gives its number instead of raising a
    // second error.
    return i >= 0 && i < TbuDataTypeCount ? QString::fromLatin1(names[i]) : QString::number(i);
}

TPhisicalFieldClass DefaultPhisicalClass(TbuDataType AType)
{
    // In the order of TbuDataType, like the name table above. Being local, it is filled on the
    // first call, so no handler instance is needed before then.
    static const TPhisicalField *const table[TbuDataTypeCount] = {
        &TphString::Instance(),   &TphCurrency::Instance(),   &TphInteger::Instance(),   &TphDate::Instance(),
        &TphTime::Instance(),     &TphFloat::Instance(),      &TphBoolean::Instance(),   &TphDateTime::Instance(),
        &TphObject::Instance(),   &TphChar::Instance(),       &TphWideString::Instance(), &TphInteger64::Instance(),
        &TphCLOB::Instance(),     &TphBLOB::Instance(),       &TphBFile::Instance(),     &TphPointer::Instance(),
    };
    const int i = int(AType);
    // Unlike the display name, a handler has no usable fallback, so a value outside the enum
    // raises.
    if (i < 0 || i >= TbuDataTypeCount)
        throw EConvertError(QStringLiteral("Unknown data type %1").arg(i));
    return table[i];
}

// ---------------------------------------------------------------- hooks

TDateTime DefaultNowFunc() { return QDateTimeToDateTime(QDateTime::currentDateTime()); }
QChar DefaultBoolToChar(bool AValue) { return AValue ? u'1' : u'0'; }
bool DefaultCharToBool(QChar AValue)
{
    // Upper case only: 't' and 'y' are false, as is any character not listed.
    const char16_t c = AValue.unicode();
    return c == u'*' || c == u'1' || c == u'T' || c == u'Y';
}
QString DefaultBoolToStr(bool AValue) { return AValue ? QStringLiteral("1") : QStringLiteral("0"); }
// Wider than the character rule above: any text except the empty one and exactly "0" is true, so
// "N" is true here while the character 'N' is false.
bool DefaultStrToBool(const QString &AValue) { return !AValue.isEmpty() && AValue != QLatin1String("0"); }

// The hooks start with plain function addresses, which are set before any dynamic initialisation
// runs, so static objects of other units can already call them.
TNowFunc NowFunc = DefaultNowFunc;
TBoolToCharFunc BoolToCharFunc = DefaultBoolToChar;
TCharToBoolFunc CharToBoolFunc = DefaultCharToBool;
TBoolToStrFunc BoolToStrFunc = DefaultBoolToStr;
TStrToBoolFunc StrToBoolFunc = DefaultStrToBool;

// ---------------------------------------------------------------- variants and dates

QVariant VarNull() { return QVariant::fromValue(nullptr); }

// A variant of a type but without a value (QVariant(QMetaType(QMetaType::LongLong))) is null too.
bool VarIsNull(const QVariant &Value) { return !Value.isValid() || Value.isNull(); }

// Picks the cell type that can take the variant, by the type it holds and not by its value. It
// pairs with SetAsVariant, which does the storing.
TbuDataType VarTypeToDataType(const QVariant &Value)
{
    // A typed null keeps its type, so that it binds as a null of that type.
    if (!Value.isValid() || Value.typeId() == QMetaType::Nullptr)
        return ftuString;
    switch (Value.typeId()) {
    case QMetaType::QString:
        return ftuString;
    case QMetaType::SChar:
    case QMetaType::Char:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
        return ftuInteger;
    case QMetaType::Float:
    case QMetaType::Double:
        return ftuFloat;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
    case QMetaType::QTime:
        return ftuDateTime;
    case QMetaType::Bool:
        return ftuBoolean;
    // Long is 32 or 64 bits wide depending on the platform, so both long types go to the 64-bit
    // cell.
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return ftuInt64;
    default:
        break;
    }
    // Currency gets its metatype id at run time, so it cannot be a case label and is tested after
    // the switch.
    if (Value.metaType() == QMetaType::fromType<Currency>())
        return ftuCurrency;
    // A variant of some other type that holds no value can still be bound, as a null text; only a
    // real value of an unknown type is an error.
    if (Value.isNull())
        return ftuString;
    throw EConvertError(QStringLiteral("Unhandled Variant Type"));
}

QDateTime DateTimeToQDateTime(TDateTime AValue)
{
    // The parts are taken over as they are and read as local time, the default of this QDateTime
    // constructor.
    const DateParts p = DecodeDateTime(AValue);
    return QDateTime(QDate(p.Year, p.Month, p.Day), QTime(p.Hour, p.Minute, p.Second, p.MSec));
}

TDateTime QDateTimeToDateTime(const QDateTime &AValue)
{
    // An invalid date-time becomes 0.0, which a date-time cell treats as null.
    if (!AValue.isValid())
        return 0.0;
    const QDate d = AValue.date();
    const QTime t = AValue.time();
    TDateTime date = 0, time = 0;
    if (!TryEncodeDate(d.year(), d.month(), d.day(), date))
        throw EConvertError(QStringLiteral("Date out of range"));
    // The result needs no check: a valid QDateTime holds a valid time of day. The date is checked
    // because Qt's calendar may reach years that the encoding refuses.
    TryEncodeTime(t.hour(), t.minute(), t.second(), t.msec(), time);
    return ComposeDateTime(date, time);
}

// ---------------------------------------------------------------- TPhisicalField

QString TPhisicalField::GetSetMethodName(TGetSetMethod AMethod)
{
    // Follows the order of TGetSetMethod, which indexes it unchecked; a new accessor needs its
    // name here as well.
    static const char *const names[] = {"AsVariant", "AsString", "AsCurrency", "AsInteger", "AsDateTime",
                                        "AsFloat",   "AsBoolean", "AsChar",    "AsPointer"};
    return QString::fromLatin1(names[int(AMethod)]);
}

// Names the accessor and the type of the actual handler through the virtual GetFieldType: reading
// a currency cell as a date gives "GetAsDateTime: invalid conversion from Currency".
void TPhisicalField::ConvertErrorOnGet(TGetSetMethod AGetMethod) const
{
    throw EConvertError(QStringLiteral("Get%1: invalid conversion from %2")
                            .arg(GetSetMethodName(AGetMethod), DataTypeDisplayName(GetFieldType())));
}

void TPhisicalField::ConvertErrorOnSet(TGetSetMethod ASetMethod) const
{
    throw EConvertError(QStringLiteral("Set%1: invalid conversion to %2")
                            .arg(GetSetMethodName(ASetMethod), DataTypeDisplayName(GetFieldType())));
}

void TPhisicalField::RangeErrorOnSet(TGetSetMethod ASetMethod, const QString &AValue) const
{
    // The three texts go to one arg call, which replaces all markers in a single pass; with
    // chained calls a "%3" inside AValue would be taken for a marker.
    throw EConvertError(QStringLiteral("Set%1: value %2 is out of range for %3")
                            .arg(GetSetMethodName(ASetMethod), AValue, DataTypeDisplayName(GetFieldType())));
}

void TPhisicalField::RangeErrorOnGet(TGetSetMethod AGetMethod, const QString &AValue) const
{
    throw EConvertError(QStringLiteral("Get%1: value %2 of %3 is out of range")
                            .arg(GetSetMethodName(AGetMethod), AValue, DataTypeDisplayName(GetFieldType())));
}

// All bytes zero is the null state of both cell layouts: a flag byte of 0 or a nil pointer.
void TPhisicalField::InitValue(void *PValue) const { std::memset(PValue, 0, GetPValueSize()); }

// A byte copy is enough only for cells that own nothing. Handlers whose cells hold a counted
// reference override this, or two cells would release the same reference.
void TPhisicalField::Copy(void *PValueDst, const void *PValueSrc) const
{
    if (PValueDst != PValueSrc)
        std::memcpy(PValueDst, PValueSrc, GetPValueSize());
}

// The base accessors refuse the conversion, and a handler overrides those its type supports. They
// need no return statement because the error methods are declared noreturn.
QVariant TPhisicalField::GetAsVariant(const void *) const { ConvertErrorOnGet(TGetSetMethod::AsVariant); }
QString TPhisicalField::GetAsString(const void *) const { ConvertErrorOnGet(TGetSetMethod::AsString); }
QString TPhisicalField::GetAsWString(const void *PValue) const { return GetAsString(PValue); }
Currency TPhisicalField::GetAsCurrency(const void *) const { ConvertErrorOnGet(TGetSetMethod::AsCurrency); }
// Narrows the 64-bit getter, so a handler that overrides only GetAsInt64, such as TphString, gets
// this one with its range check: 2147483648 raises instead of wrapping to a negative number.
qint32 TPhisicalField::GetAsInteger(const void *PValue) const
{
    const qint64 v = GetAsInt64(PValue);
    if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
        RangeErrorOnGet(TGetSetMethod::AsInteger, QString::number(v));
    return qint32(v);
}
qint64 TPhisicalField::GetAsInt64(const void *) const { ConvertErrorOnGet(TGetSetMethod::AsInteger); }
TDateTime TPhisicalField::GetAsDateTime(const void *) const { ConvertErrorOnGet(TGetSetMethod::AsDateTime); }
double TPhisicalField::GetAsFloat(const void *) const { ConvertErrorOnGet(TGetSetMethod::AsFloat); }
bool TPhisicalField::GetAsBool(const void *) const { ConvertErrorOnGet(TGetSetMethod::AsBoolean); }
QChar TPhisicalField::GetAsChar(const void *) const { ConvertErrorOnGet(TGetSetMethod::AsChar); }
void *TPhisicalField::GetAsPointer(const void *) const { ConvertErrorOnGet(TGetSetMethod::AsPointer); }

// Sends the variant to the setter for its held type. These setters are virtual, so the conversion
// rules and errors are those of the cell's own handler.
void TPhisicalField::SetAsVariant(void *PValue, const QVariant &Value) const
{
    // This also catches typed nulls, whose conversion below would otherwise store 0 or an empty
    // text as a value.
    if (VarIsNull(Value)) {
        SetNull(PValue);
        return;
    }
    switch (Value.typeId()) {
    case QMetaType::SChar:
    case QMetaType::Char:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::UChar:
    case QMetaType::UShort:
        SetAsInteger(PValue, Value.toInt());
        return;
    case QMetaType::UInt:
        // through the 64-bit setter, so that a value above 2^31 is not read as negative
        SetAsInt64(PValue, qint64(Value.toUInt()));
        return;
    case QMetaType::Float:
    case QMetaType::Double:
        SetAsFloat(PValue, Value.toDouble());
        return;
    case QMetaType::QDateTime:
        SetAsDateTime(PValue, QDateTimeToDateTime(Value.toDateTime()));
        return;
    case QMetaType::QDate: {
        // straight from the calendar date: midnight may not exist in the local zone
        const QDate d = Value.toDate();
        TDateTime date = 0;
        // An invalid date is not encoded and passes on as 0; only a valid date that the encoding
        // refuses is a range error.
        if (d.isValid() && !TryEncodeDate(d.year(), d.month(), d.day(), date))
            RangeErrorOnSet(TGetSetMethod::AsDateTime, d.toString(Qt::ISODate));
        SetAsDateTime(PValue, date);
        return;
    }
    case QMetaType::QTime: {
        const QTime t = Value.toTime();
        TDateTime time = 0;
        TryEncodeTime(t.hour(), t.minute(), t.second(), t.msec(), time);
        SetAsDateTime(PValue, time);
        return;
    }
    case QMetaType::Bool:
        SetAsBool(PValue, Value.toBool());
        return;
    case QMetaType::Long:
    case QMetaType::LongLong:
        SetAsInt64(PValue, Value.toLongLong());
        return;
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong v = Value.toULongLong();
        // The cast below would turn anything above 9223372036854775807 into a negative number.
        if (v > qulonglong(std::numeric_limits<qint64>::max()))
            RangeErrorOnSet(TGetSetMethod::AsInteger, QString::number(v));
        SetAsInt64(PValue, qint64(v));
        return;
    }
    case QMetaType::QString:
        SetAsString(PValue, Value.toString());
        return;
    default:
        break;
    }
    // The amount is handed over as its count of ten-thousandths, so its four decimals stay exact.
    if (Value.metaType() == QMetaType::fromType<Currency>()) {
        SetAsCurrency(PValue, Value.value<Currency>());
        return;
    }
    ConvertErrorOnSet(TGetSetMethod::AsVariant);
}

void TPhisicalField::SetAsString(void *, const QString &) const { ConvertErrorOnSet(TGetSetMethod::AsString); }
void TPhisicalField::SetAsWString(void *PValue, const QString &Value) const { SetAsString(PValue, Value); }
void TPhisicalField::SetAsCurrency(void *, Currency) const { ConvertErrorOnSet(TGetSetMethod::AsCurrency); }
// Forwards to the 64-bit setter, so a handler that overrides SetAsInt64 alone accepts both widths,
// and one that overrides neither raises the conversion error.
void TPhisicalField::SetAsInteger(void *PValue, qint32 Value) const { SetAsInt64(PValue, Value); }
void TPhisicalField::SetAsInt64(void *, qint64) const { ConvertErrorOnSet(TGetSetMethod::AsInteger); }
void TPhisicalField::SetAsDateTime(void *, TDateTime) const { ConvertErrorOnSet(TGetSetMethod::AsDateTime); }
void TPhisicalField::SetAsFloat(void *, double) const { ConvertErrorOnSet(TGetSetMethod::AsFloat); }
void TPhisicalField::SetAsBool(void *, bool) const { ConvertErrorOnSet(TGetSetMethod::AsBoolean); }
void TPhisicalField::SetAsChar(void *, QChar) const { ConvertErrorOnSet(TGetSetMethod::AsChar); }
void TPhisicalField::SetAsPointer(void *, void *) const { ConvertErrorOnSet(TGetSetMethod::AsPointer); }

// Default for types that do not aggregate: the result cell is left null and False tells the caller
// so. The cell is zeroed without releasing anything, so it must not own a value on entry.
bool TPhisicalField::AggrBegin(void *PValue, TAggrData &) const
{
    InitValue(PValue);
    return false;
}
bool TPhisicalField::AggrEnd(void *, TAggrData &) const { return false; }
void TPhisicalField::AggrEval(void *, const void *, TAggrData &) const {}

// The block comes from malloc and must go back through DisposeValue of the same handler, which
// uses free.
void TPhisicalField::NewValue(void *&PValue) const
{
    PValue = std::malloc(GetPValueSize());
    if (!PValue)
        throw std::bad_alloc();
    // Zeroing comes first because malloc leaves garbage, which an owning handler would take for a
    // pointer to release. InitValue then starts from a valid null cell.
    ClearValue(PValue);
    if (NeedInitialization())
        InitValue(PValue);
}

void TPhisicalField::DisposeValue(void *&PValue) const
{
    if (!PValue)
        return;
    // What the cell owns has to be released while its bytes can still be read, hence before the
    // free.
    if (NeedFinalization())
        DestroyValue(PValue);
    std::free(PValue);
}

// Plain zeroing that releases nothing. On a cell that owns a value it would lose the reference;
// SetNull is the call for live cells.
void TPhisicalField::ClearValue(void *PValue) const { std::memset(PValue, 0, GetPValueSize()); }

// Exchanges the bytes of two cells of the same type. For owning cells the references move along
// with the pointers, so no count changes and nothing is released. Working byte by byte also suits
// unaligned cells.
void TPhisicalField::Swap(void *PValue1, void *PValue2) const
{
    if (PValue1 == PValue2)
        return;
    unsigned char *a = static_cast<unsigned char *>(PValue1);
    unsigned char *b = static_cast<unsigned char *>(PValue2);
    for (quint32 i = 0, n = GetPValueSize(); i < n; ++i)
        std::swap(a[i], b[i]);
}

QString TPhisicalField::GetDisplayString(const void *PValue, const QString &Format) const
{
    if (IsNull(PValue))
        return QString();
    return GetNotNullDisplayString(PValue, Format);
}

// ---------------------------------------------------------------- TphNullableData

void TphNullableData::DestroyValue(void *PValue) const { std::memset(PValue, 0, m_valueSize + 1); }
// The flag byte sits directly behind the value, at offset 4 for an integer cell and 8 for a float
// cell.
bool TphNullableData::IsNull(const void *PValue) const { return !Flag(PValue, m_valueSize); }
// Clears the value bytes along with the flag. IsEqual compares raw bytes, so leftovers of an old
// value would make two nulls differ.
void TphNullableData::SetNull(void *PValue) const { std::memset(PValue, 0, m_valueSize + 1); }
// Sets the flag only; the value bytes have to be written separately.
void TphNullableData::SetNotNull(void *PValue) const { SetFlag(PValue, m_valueSize); }

bool TphNullableData::IsEqual(const void *PValue1, const void *PValue2) const
{
    // Includes the flag byte, so a null and a stored 0 are different although their value bytes
    // match.
    return std::memcmp(PValue1, PValue2, m_valueSize + 1) == 0;
}

int TphNullableData::Compare(const void *PValue1, const void *PValue2, TPhCompareOptions Options) const
{
    const int f1 = Flag(PValue1, m_valueSize), f2 = Flag(PValue2, m_valueSize);
    if (!f1 || !f2)
        return f1 - f2;
    return CompareAsIs(PValue1, PValue2, Options);
}

void TphNullableData::LoadFromStream(void *PValue, QIODevice &Stream) const
{
    const qint64 size = GetPValueSize();
    // Large enough for the scalar handlers, whose values take at most 8 bytes plus the flag.
    // Reading here first leaves the cell unchanged when the stream ends early.
    unsigned char buffer[16];
    if (Stream.read(reinterpret_cast<char *>(buffer), size) != size)
        throw EReadError();
    // Any non-zero flag byte becomes 1, since IsEqual compares that byte too and a 255 would
    // differ from a 1.
    buffer[size - 1] = buffer[size - 1] ? 1 : 0;
    std::memcpy(PValue, buffer, size);
}

void TphNullableData::SaveToStream(const void *PValue, QIODevice &Stream) const
{
    // Writes the cell as it lies in memory, value then flag, so an integer takes 5 bytes and a
    // null is written at full length too.
    const qint64 size = GetPValueSize();
    if (Stream.write(static_cast<const char *>(PValue), size) != size)
        throw Exception(QStringLiteral("Stream write error"));
}

// ---------------------------------------------------------------- SQL text

QString QuoteSQLString(const QString &Text)
{
    // Builds a concatenation of terms, with open telling whether a quoted run is unfinished. The
    // text a'b, a line feed and c gives 'a''b'||chr(10)||'c'.
    QString out;
    bool open = false;
    for (QChar c : Text) {
        if (c.category() == QChar::Other_Control) {
            // The run must be closed before chr(), or the call would become part of the quoted
            // text.
            if (open) {
                out += u'\'';
                open = false;
            }
            // The operator goes only between terms, so a leading control character starts the
            // expression with chr().
            if (!out.isEmpty())
                out += QLatin1String("||");
            // The cast makes arg write the character's code as a decimal number.
            out += QStringLiteral("chr(%1)").arg(int(c.unicode()));
        } else {
            if (!open) {
                if (!out.isEmpty())
                    out += QLatin1String("||");
                out += u'\'';
                open = true;
            }
            // Doubling keeps a quote inside the literal instead of ending it.
            if (c == u'\'')
                out += u'\'';
            out += c;
        }
    }
    // A text that ends in a control character has its last run closed already.
    if (open)
        out += u'\'';
    return out;
}

QString ValueToSQLText(const void *PValue, TPhisicalFieldClass Phisical)
{
    // Handled before the type, so a null of any type gives the same word, and the getters below
    // are called only for cells with a value.
    if (Phisical->IsNull(PValue))
        return QStringLiteral("null");
    switch (Phisical->GetFieldType()) {
    case ftuCurrency:
    case ftuInteger:
    case ftuFloat:
    case ftuInt64:
        // Numbers go out unquoted, in the text form of their handler.
        return Phisical->GetAsString(PValue);
    case ftuString:
    case ftuWideString:
    case ftuChar:
    case ftuBoolean:
    case ftuDate:
    case ftuTime:
    case ftuDateTime:
        // Dates and booleans are quoted in the handler's own text form, with no conversion
        // function around them.
        return QuoteSQLString(Phisical->GetAsString(PValue));
    case ftuObject:
        return QStringLiteral("<object>");
    case ftuCLOB:
        // Only the first 64 characters are shown, unquoted: like the other bracketed forms, this
        // is a placeholder and not an SQL literal.
        return QStringLiteral("<clob: ") + Phisical->GetAsString(PValue).left(64) + u'>';
    case ftuBLOB:
        return QStringLiteral("<blob>");
    case ftuBFile:
        return QStringLiteral("<bfile>");
    case ftuPointer:
        return QString();
    }
    // The switch covers all the enumerators; only a value outside the enum gets here.
    return QString();
}
