#pragma once
// Cell value handlers.
//
// A cell is a small block of raw memory inside a record buffer (or a bind variable, a field default,
// an aggregate scratch cell). Nothing outside this family interprets cell bytes: every operation goes
// through the stateless handler of the cell's data type. Each handler class has one immutable instance;
// a field or a bind variable keeps a pointer to it (TPhisicalFieldClass).
//
// Nullable scalar cells: value bytes (little-endian, unaligned) followed by one flag byte, 1 = not null.
// Pointer-sized cells (strings, objects, plain pointers): one pointer, nil = null.

#include "ground/exceptions.h"

#include <QChar>
#include <QFlags>
#include <QMetaType>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <cstdint>
#include <memory>

class QIODevice;
class QObject;

// Date-time as a day count since 1899-12-30 plus the fraction of the day.
using TDateTime = double;

enum TbuDataType : quint8 {
    ftuString,
    ftuCurrency,
    ftuInteger,
    ftuDate,
    ftuTime,
    ftuFloat,
    ftuBoolean,
    ftuDateTime,
    ftuObject,
    ftuChar,
    ftuWideString,
    ftuInt64,
    ftuCLOB,
    ftuBLOB,
    ftuBFile,
    ftuPointer,
};
inline constexpr int TbuDataTypeCount = 16;

// The display name of a data type, as used in conversion errors ("String", "Currency", ...).
QString DataTypeDisplayName(TbuDataType AType);

enum TPhCompareOption { coCaseSensitive = 0x1 };
Q_DECLARE_FLAGS(TPhCompareOptions, TPhCompareOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TPhCompareOptions)

enum TbuAggregateFunc : qint32 { agfCustom, agfSum, agfMin, agfMax, agfAvg };

// Aggregation state; the caller zero-fills it, sets Func and counts the folded records in Count.
// The handlers keep their own bookkeeping (count of non-null values, wide sums) in Dummy.
struct TAggrData
{
    TbuAggregateFunc Func = agfCustom;
    qint32 Count = 0;
    void *Tag = nullptr;
    alignas(8) quint8 Dummy[16] = {};
};

// A fixed-point amount: a signed 64-bit count of ten-thousandths.
struct Currency
{
    qint64 Value = 0;

    static constexpr qint64 Scale = 10000;
    static constexpr Currency FromRaw(qint64 raw) { return Currency{raw}; }
    static constexpr Currency FromUnits(qint64 units) { return Currency{units * Scale}; }
    double ToDouble() const { return double(Value) / double(Scale); }

    friend constexpr bool operator==(Currency a, Currency b) { return a.Value == b.Value; }
    friend constexpr bool operator!=(Currency a, Currency b) { return a.Value != b.Value; }
};
Q_DECLARE_METATYPE(Currency)

// Raised on an abstract operation of a handler that has none (pointer cells have no stream form).
class EAbstractError : public Exception
{
public:
    EAbstractError() : Exception(QStringLiteral("Abstract Error")) {}
};

// Raised when an object cell holds something other than what was asked for.
class EInvalidCast : public Exception
{
public:
    EInvalidCast() : Exception(QStringLiteral("Invalid class typecast")) {}
};

// Raised when a stream ends before a whole cell value was read.
class EReadError : public Exception
{
public:
    EReadError() : Exception(QStringLiteral("Stream read error")) {}
};

// The Null variant (as opposed to the empty, invalid one); cells give it for null values.
QVariant VarNull();
// True for the empty (invalid) variant, the Null variant and a variant of a type without a value.
bool VarIsNull(const QVariant &Value);

// The data type a variant value maps to; raises EConvertError "Unhandled Variant Type" otherwise.
TbuDataType VarTypeToDataType(const QVariant &Value);

// Date-time values as Qt sees them (wall-clock, no time zone arithmetic) and back.
QDateTime DateTimeToQDateTime(TDateTime AValue);
TDateTime QDateTimeToDateTime(const QDateTime &AValue);

class TPhisicalField
{
public:
    // Names the accessor in conversion errors; the 64-bit accessors report AsInteger.
    enum class TGetSetMethod { AsVariant, AsString, AsCurrency, AsInteger, AsDateTime, AsFloat, AsBoolean, AsChar, AsPointer };

    TPhisicalField() = default;
    TPhisicalField(const TPhisicalField &) = delete;
    TPhisicalField &operator=(const TPhisicalField &) = delete;
    virtual ~TPhisicalField() = default;

    virtual bool NeedInitialization() const { return false; }
    virtual bool NeedFinalization() const { return false; }
    virtual TbuDataType GetFieldType() const = 0;
    virtual quint32 GetPValueSize() const = 0;
    virtual void InitValue(void *PValue) const;
    virtual void DestroyValue(void *PValue) const = 0;
    virtual bool IsNull(const void *PValue) const = 0;
    virtual void SetNull(void *PValue) const = 0;
    // The destination is a live cell (zero or holding a value): what it held is released.
    virtual void Copy(void *PValueDst, const void *PValueSrc) const;
    virtual bool IsEqual(const void *PValue1, const void *PValue2) const = 0;
    // Negative, zero or positive; a strict weak order over all cells of the type, nulls first.
    virtual int Compare(const void *PValue1, const void *PValue2, TPhCompareOptions Options = {}) const = 0;
    virtual void LoadFromStream(void *PValue, QIODevice &Stream) const = 0;
    virtual void SaveToStream(const void *PValue, QIODevice &Stream) const = 0;
    virtual QString GetNotNullDisplayString(const void *PValue, const QString &Format) const = 0;
    virtual bool IsZero(const void *PValue) const = 0;

    virtual QVariant GetAsVariant(const void *PValue) const;
    virtual QString GetAsString(const void *PValue) const;
    virtual QString GetAsWString(const void *PValue) const;
    virtual Currency GetAsCurrency(const void *PValue) const;
    virtual qint32 GetAsInteger(const void *PValue) const;
    virtual qint64 GetAsInt64(const void *PValue) const;
    virtual TDateTime GetAsDateTime(const void *PValue) const;
    virtual double GetAsFloat(const void *PValue) const;
    virtual bool GetAsBool(const void *PValue) const;
    virtual QChar GetAsChar(const void *PValue) const;
    virtual void *GetAsPointer(const void *PValue) const;

    virtual void SetAsVariant(void *PValue, const QVariant &Value) const;
    virtual void SetAsString(void *PValue, const QString &Value) const;
    virtual void SetAsWString(void *PValue, const QString &Value) const;
    virtual void SetAsCurrency(void *PValue, Currency Value) const;
    virtual void SetAsInteger(void *PValue, qint32 Value) const;
    virtual void SetAsInt64(void *PValue, qint64 Value) const;
    virtual void SetAsDateTime(void *PValue, TDateTime Value) const;
    virtual void SetAsFloat(void *PValue, double Value) const;
    virtual void SetAsBool(void *PValue, bool Value) const;
    virtual void SetAsChar(void *PValue, QChar Value) const;
    virtual void SetAsPointer(void *PValue, void *Value) const;

    // Aggregates: AggrBegin on the result cell (False: the type does not aggregate), AggrEval for
    // every source cell, AggrEnd at the end. Null source cells are skipped; min, max and average of
    // no values are null, a sum of no values is 0.
    virtual bool AggrBegin(void *PValue, TAggrData &AggrData) const;
    virtual bool AggrEnd(void *PValue, TAggrData &AggrData) const;
    virtual void AggrEval(void *PValue, const void *PValueSou, TAggrData &AggrData) const;

    // Cells outside record buffers: allocated zero-filled, released with DisposeValue.
    void NewValue(void *&PValue) const;
    void DisposeValue(void *&PValue) const;
    void ClearValue(void *PValue) const;
    void Swap(void *PValue1, void *PValue2) const;
    // Empty for null, else GetNotNullDisplayString; an empty Format asks for the default rendering.
    QString GetDisplayString(const void *PValue, const QString &Format = QString()) const;

    [[noreturn]] void ConvertErrorOnGet(TGetSetMethod AGetMethod) const;
    [[noreturn]] void ConvertErrorOnSet(TGetSetMethod ASetMethod) const;
    // A value that does not fit the target of a conversion.
    [[noreturn]] void RangeErrorOnSet(TGetSetMethod ASetMethod, const QString &AValue) const;
    [[noreturn]] void RangeErrorOnGet(TGetSetMethod AGetMethod, const QString &AValue) const;

    static QString GetSetMethodName(TGetSetMethod AMethod);
};

using TPhisicalFieldClass = const TPhisicalField *;

// The default handler of each data type.
TPhisicalFieldClass DefaultPhisicalClass(TbuDataType AType);

// ---- conversion hooks (replaceable; assigned their defaults at start-up) ----
using TNowFunc = TDateTime (*)();
using TBoolToCharFunc = QChar (*)(bool);
using TCharToBoolFunc = bool (*)(QChar);
using TBoolToStrFunc = QString (*)(bool);
using TStrToBoolFunc = bool (*)(const QString &);

extern TNowFunc NowFunc;
extern TBoolToCharFunc BoolToCharFunc;
extern TCharToBoolFunc CharToBoolFunc;
extern TBoolToStrFunc BoolToStrFunc;
extern TStrToBoolFunc StrToBoolFunc;

TDateTime DefaultNowFunc();
QChar DefaultBoolToChar(bool AValue);
bool DefaultCharToBool(QChar AValue);
QString DefaultBoolToStr(bool AValue);
bool DefaultStrToBool(const QString &AValue);

// ---- nullable scalar handlers ----

class TphNullableData : public TPhisicalField
{
public:
    virtual quint32 GetValueSize() const { return m_valueSize; }
    // Compares two non-null cells: -1, 0 or 1.
    virtual int CompareAsIs(const void *PValue1, const void *PValue2, TPhCompareOptions Options) const = 0;

    quint32 GetPValueSize() const override { return m_valueSize + 1; }
    void DestroyValue(void *PValue) const override;
    bool IsNull(const void *PValue) const override;
    void SetNull(void *PValue) const override;
    bool IsEqual(const void *PValue1, const void *PValue2) const override;
    int Compare(const void *PValue1, const void *PValue2, TPhCompareOptions Options = {}) const override;
    void LoadFromStream(void *PValue, QIODevice &Stream) const override;
    void SaveToStream(const void *PValue, QIODevice &Stream) const override;

    void SetNotNull(void *PValue) const;

protected:
    explicit TphNullableData(quint32 AValueSize) : m_valueSize(AValueSize) {}
    // Kept here so that the null test is one byte read at a known offset.
    const quint32 m_valueSize;
};

class TphInteger : public TphNullableData
{
public:
    TphInteger() : TphNullableData(4) {}
    static const TphInteger &Instance();
    // The null rule and CompareAsIs in one call: sorting calls this for every pair.
    int Compare(const void *PValue1, const void *PValue2, TPhCompareOptions Options = {}) const override;

    TbuDataType GetFieldType() const override { return ftuInteger; }
    int CompareAsIs(const void *PValue1, const void *PValue2, TPhCompareOptions Options) const override;
    QString GetNotNullDisplayString(const void *PValue, const QString &Format) const override;
    bool IsZero(const void *PValue) const override;

    QVariant GetAsVariant(const void *PValue) const override;
    QString GetAsString(const void *PValue) const override;
    Currency GetAsCurrency(const void *PValue) const override;
    qint32 GetAsInteger(const void *PValue) const override;
    qint64 GetAsInt64(const void *PValue) const override;
    TDateTime GetAsDateTime(const void *PValue) const override;
    double GetAsFloat(const void *PValue) const override;
    bool GetAsBool(const void *PValue) const override;
    QChar GetAsChar(const void *PValue) const override;

    void SetAsString(void *PValue, const QString &Value) const override;
    void SetAsCurrency(void *PValue, Currency Value) const override;
    void SetAsInteger(void *PValue, qint32 Value) const override;
    void SetAsInt64(void *PValue, qint64 Value) const override;
    void SetAsDateTime(void *PValue, TDateTime Value) const override;
    void SetAsFloat(void *PValue, double Value) const override;
    void SetAsBool(void *PValue, bool Value) const override;
    void SetAsChar(void *PValue, QChar Value) const override;

    bool AggrBegin(void *PValue, TAggrData &AggrData) const override;
    bool AggrEnd(void *PValue, TAggrData &AggrData) const override;
    void AggrEval(void *PValue, const void *PValueSou, TAggrData &AggrData) const override;

    static qint32 GetAsIs(const void *PValue);
    static void SetAsIs(void *PValue, qint32 Value);
};

// An integer field flagged unsigned: the same 32 bits read as unsigned.
class TphUnsignedInteger : public TphInteger
{
public:
    static const TphUnsignedInteger &Instance();
    int Compare(const void *PValue1, const void *PValue2, TPhCompareOptions Options = {}) const override;

    int CompareAsIs(const void *PValue1, const void *PValue2, TPhCompareOptions Options) const override;
    QString GetNotNullDisplayString(const void *PValue, const QString &Format) const override;

    QVariant GetAsVariant(const void *PValue) const override;
    QString GetAsString(const void *PValue) const override;
    Currency GetAsCurrency(const void *PValue) const override;
    qint64 GetAsInt64(const void *PValue) const override;
    TDateTime GetAsDateTime(const void *PValue) const override;
    double GetAsFloat(const void *PValue) const override;

    void SetAsString(void *PValue, const QString &Value) const override;
    void SetAsCurrency(void *PValue, Currency Value) const override;
    void SetAsInt64(void *PValue, qint64 Value) const override;
    void SetAsDateTime(void *PValue, TDateTime Value) const override;
    void SetAsFloat(void *PValue, double Value) const override;

    bool AggrEnd(void *PValue, TAggrData &AggrData) const override;
    void AggrEval(void *PValue, const void *PValueSou, TAggrData &AggrData) const override;

    static quint32 GetAsIs(const void *PValue);
    static void SetAsIs(void *PValue, quint32 Value);
};

class TphInteger64 : public TphNullableData
{
public:
    TphInteger64() : TphNullableData(8) {}
    static const TphInteger64 &Instance();
    // The null rule and CompareAsIs in one call: sorting calls this for every pair.
    int Compare(const void *PValue1, const void *PValue2, TPhCompareOptions Options = {}) const override;

    TbuDataType GetFieldType() const override { return ftuInt64; }
    int CompareAsIs(const void *PValue1, const void *PValue2, TPhCompareOptions Options) const override;
    QString GetNotNullDisplayString(const void *PValue, const QString &Format) const override;
    bool IsZero(const void *PValue) const override;

    QVariant GetAsVariant(const void *PValue) const override;
    QString GetAsString(const void *PValue) const override;
    Currency GetAsCurrency(const void *PValue) const override;
    qint32 GetAsInteger(const void *PValue) const override;
    qint64 GetAsInt64(const void *PValue) const override;
    TDateTime GetAsDateTime(const void *PValue) const override;
    double GetAsFloat(const void *PValue) const override;
    bool GetAsBool(const void *PValue) const override;
    QChar GetAsChar(const void *PValue) const override;

    void SetAsString(void *PValue, const QString &Value) const override;
    void SetAsCurrency(void *PValue, Currency Value) const override;
    void SetAsInteger(void *PValue, qint32 Value) const override;
    void SetAsInt64(void *PValue, qint64 Value) const override;
    void SetAsDateTime(void *PValue, TDateTime Value) const override;
    void SetAsFloat(void *PValue, double Value) const override;
    void SetAsBool(void *PValue, bool Value) const override;
    void SetAsChar(void *PValue, QChar Value) const override;

    bool AggrBegin(void *PValue, TAggrData &AggrData) const override;
    bool AggrEnd(void *PValue, TAggrData &AggrData) const override;
    void AggrEval(void *PValue, const void *PValueSou, TAggrData &AggrData) const override;

    static qint64 GetAsIs(const void *PValue);
    static void SetAsIs(void *PValue, qint64 Value);
};

class TphFloat : public TphNullableData
{
public:
    TphFloat() : TphNullableData(8) {}
    static const TphFloat &Instance();
    // The null rule and CompareAsIs in one call: sorting calls this for every pair.
    int Compare(const void *PValue1, const void *PValue2, TPhCompareOptions Options = {}) const override;

    TbuDataType GetFieldType() const override { return ftuFloat; }
    // Double order; a not-a-number sorts after every number, two of them are equal.
    int CompareAsIs(const void *PValue1, const void *PValue2, TPhCompareOptions Options) const override;
    QString GetNotNullDisplayString(const void *PValue, const QString &Format) const override;
    bool IsZero(const void *PValue) const override;

    QVariant GetAsVariant(const void *PValue) const override;
    QString GetAsString(const void *PValue) const override;
    Currency GetAsCurrency(const void *PValue) const override;
    qint32 GetAsInteger(const void *PValue) const override;
    qint64 GetAsInt64(const void *PValue) const override;
    TDateTime GetAsDateTime(const void *PValue) const override;
    double GetAsFloat(const void *PValue) const override;
    bool GetAsBool(const void *PValue) const override;

    void SetAsString(void *PValue, const QString &Value) const override;
    void SetAsCurrency(void *PValue, Currency Value) const override;
    void SetAsInteger(void *PValue, qint32 Value) const override;
    void SetAsInt64(void *PValue, qint64 Value) const override;
    void SetAsDateTime(void *PValue, TDateTime Value) const override;
    void SetAsFloat(void *PValue, double Value) const override;
    void SetAsBool(void *PValue, bool Value) const override;

    bool AggrBegin(void *PValue, TAggrData &AggrData) const override;
    bool AggrEnd(void *PValue, TAggrData &AggrData) const override;
    void AggrEval(void *PValue, const void *PValueSou, TAggrData &AggrData) const override;

    static double GetAsIs(const void *PValue);
    static void SetAsIs(void *PValue, double Value);
};

class TphCurrency : public TphNullableData
{
public:
    TphCurrency() : TphNullableData(8) {}
    static const TphCurrency &Instance();
    // The null rule and CompareAsIs in one call: sorting calls this for every pair.
    int Compare(const void *PValue1, const void *PValue2, TPhCompareOptions Options = {}) const override;

    TbuDataType GetFieldType() const override { return ftuCurrency; }
    int CompareAsIs(const void *PValue1, const void *PValue2, TPhCompareOptions Options) const override;
    QString GetNotNullDisplayString(const void *PValue, const QString &Format) const override;
    bool IsZero(const void *PValue) const override;

    QVariant GetAsVariant(const void *PValue) const override;
    QString GetAsString(const void *PValue) const override;
    Currency GetAsCurrency(const void *PValue) const override;
    qint32 GetAsInteger(const void *PValue) const override;
    qint64 GetAsInt64(const void *PValue) const override;
    double GetAsFloat(const void *PValue) const override;
    bool GetAsBool(const void *PValue) const override;

    void SetAsString(void *PValue, const QString &Value) const override;
    void SetAsCurrency(void *PValue, Currency Value) const override;
    void SetAsInteger(void *PValue, qint32 Value) const override;
    void SetAsInt64(void *PValue, qint64 Value) const override;
    void SetAsFloat(void *PValue, double Value) const override;
    void SetAsBool(void *PValue, bool Value) const override;

    bool AggrBegin(void *PValue, TAggrData &AggrData) const override;
    bool AggrEnd(void *PValue, TAggrData &AggrData) const override;
    void AggrEval(void *PValue, const void *PValueSou, TAggrData &AggrData) const override;

    static Currency GetAsIs(const void *PValue);
    static void SetAsIs(void *PValue, Currency Value);
};

// Date-time family: every operation goes through GetAsIs / SetAsIs, so a date cell behaves as whole
// days and a time cell as a fraction of a day.
class TphBaseDateTime : public TphNullableData
{
public:
    TphBaseDateTime() : TphNullableData(8) {}
    virtual TDateTime GetAsIs(const void *PValue) const;
    virtual void SetAsIs(void *PValue, TDateTime Value) const;
    virtual QString GetDefaultFormat() const = 0;

    // Double order on GetAsIs; a not-a-number sorts after every value.
    int CompareAsIs(const void *PValue1, const void *PValue2, TPhCompareOptions Options) const override;
    QString GetNotNullDisplayString(const void *PValue, const QString &Format) const override;
    bool IsZero(const void *PValue) const override;
    // Stream form: 32-bit seconds since midnight, then the 32-bit day number.
    void LoadFromStream(void *PValue, QIODevice &Stream) const override;
    void SaveToStream(const void *PValue, QIODevice &Stream) const override;

    QVariant GetAsVariant(const void *PValue) const override;
    QString GetAsString(const void *PValue) const override;
    qint32 GetAsInteger(const void *PValue) const override;
    qint64 GetAsInt64(const void *PValue) const override;
    TDateTime GetAsDateTime(const void *PValue) const override;
    double GetAsFloat(const void *PValue) const override;
    bool GetAsBool(const void *PValue) const override;

    void SetAsString(void *PValue, const QString &Value) const override;
    void SetAsInteger(void *PValue, qint32 Value) const override;
    void SetAsInt64(void *PValue, qint64 Value) const override;
    void SetAsDateTime(void *PValue, TDateTime Value) const override;
    void SetAsFloat(void *PValue, double Value) const override;

    bool AggrBegin(void *PValue, TAggrData &AggrData) const override;
    bool AggrEnd(void *PValue, TAggrData &AggrData) const override;
    void AggrEval(void *PValue, const void *PValueSou, TAggrData &AggrData) const override;

protected:
    enum class TextKind { DateAndTime, DateOnly, TimeOnly };
    virtual TextKind ParseKind() const { return TextKind::DateAndTime; }
};

class TphDateTime : public TphBaseDateTime
{
public:
    static const TphDateTime &Instance();
    int Compare(const void *PValue1, const void *PValue2, TPhCompareOptions Options = {}) const override;

    TbuDataType GetFieldType() const override { return ftuDateTime; }
    // Exactly 0.0 is the null date-time.
    void SetAsIs(void *PValue, TDateTime Value) const override;
    QString GetDefaultFormat() const override;
};

class TphDate : public TphDateTime
{
public:
    static const TphDate &Instance();
    int Compare(const void *PValue1, const void *PValue2, TPhCompareOptions Options = {}) const override;

    TbuDataType GetFieldType() const override { return ftuDate; }
    TDateTime GetAsIs(const void *PValue) const override;
    void SetAsIs(void *PValue, TDateTime Value) const override;
    bool IsEqual(const void *PValue1, const void *PValue2) const override;
    void LoadFromStream(void *PValue, QIODevice &Stream) const override;
    void SaveToStream(const void *PValue, QIODevice &Stream) const override;

protected:
    TextKind ParseKind() const override { return TextKind::DateOnly; }
};

class TphTime : public TphBaseDateTime
{
public:
    static const TphTime &Instance();
    int Compare(const void *PValue1, const void *PValue2, TPhCompareOptions Options = {}) const override;

    TbuDataType GetFieldType() const override { return ftuTime; }
    TDateTime GetAsIs(const void *PValue) const override;
    // Stores the fraction of the day; midnight is a valid, not-null time.
    void SetAsIs(void *PValue, TDateTime Value) const override;
    QString GetDefaultFormat() const override;
    bool IsEqual(const void *PValue1, const void *PValue2) const override;
    void LoadFromStream(void *PValue, QIODevice &Stream) const override;
    void SaveToStream(const void *PValue, QIODevice &Stream) const override;

protected:
    TextKind ParseKind() const override { return TextKind::TimeOnly; }
};

class TphBoolean : public TphNullableData
{
public:
    TphBoolean() : TphNullableData(1) {}
    static const TphBoolean &Instance();
    // The null rule and CompareAsIs in one call: sorting calls this for every pair.
    int Compare(const void *PValue1, const void *PValue2, TPhCompareOptions Options = {}) const override;

    TbuDataType GetFieldType() const override { return ftuBoolean; }
    int CompareAsIs(const void *PValue1, const void *PValue2, TPhCompareOptions Options) const override;
    QString GetNotNullDisplayString(const void *PValue, const QString &Format) const override;
    bool IsZero(const void *PValue) const override;

    QVariant GetAsVariant(const void *PValue) const override;
    QString GetAsString(const void *PValue) const override;
    qint32 GetAsInteger(const void *PValue) const override;
    qint64 GetAsInt64(const void *PValue) const override;
    double GetAsFloat(const void *PValue) const override;
    bool GetAsBool(const void *PValue) const override;
    QChar GetAsChar(const void *PValue) const override;

    void SetAsString(void *PValue, const QString &Value) const override;
    void SetAsCurrency(void *PValue, Currency Value) const override;
    void SetAsInteger(void *PValue, qint32 Value) const override;
    void SetAsInt64(void *PValue, qint64 Value) const override;
    void SetAsFloat(void *PValue, double Value) const override;
    void SetAsBool(void *PValue, bool Value) const override;
    void SetAsChar(void *PValue, QChar Value) const override;

    static bool GetAsIs(const void *PValue);
    static void SetAsIs(void *PValue, bool Value);
};

class TphChar : public TphNullableData
{
public:
    TphChar() : TphNullableData(2) {}
    static const TphChar &Instance();
    // The null rule and CompareAsIs in one call: sorting calls this for every pair.
    int Compare(const void *PValue1, const void *PValue2, TPhCompareOptions Options = {}) const override;

    TbuDataType GetFieldType() const override { return ftuChar; }
    int CompareAsIs(const void *PValue1, const void *PValue2, TPhCompareOptions Options) const override;
    QString GetNotNullDisplayString(const void *PValue, const QString &Format) const override;
    bool IsZero(const void *PValue) const override;

    QVariant GetAsVariant(const void *PValue) const override;
    QString GetAsString(const void *PValue) const override;
    qint32 GetAsInteger(const void *PValue) const override;
    qint64 GetAsInt64(const void *PValue) const override;
    bool GetAsBool(const void *PValue) const override;
    QChar GetAsChar(const void *PValue) const override;

    void SetAsString(void *PValue, const QString &Value) const override;
    void SetAsInteger(void *PValue, qint32 Value) const override;
    void SetAsInt64(void *PValue, qint64 Value) const override;
    void SetAsBool(void *PValue, bool Value) const override;
    void SetAsChar(void *PValue, QChar Value) const override;

    static QChar GetAsIs(const void *PValue);
    static void SetAsIs(void *PValue, QChar Value);
};

// ---- pointer-sized handlers ----

class TphPointerBase : public TPhisicalField
{
public:
    quint32 GetPValueSize() const override { return sizeof(void *); }
    bool IsNull(const void *PValue) const override;
    void SetNull(void *PValue) const override;
    // Unsigned order of the two addresses, nil first.
    int Compare(const void *PValue1, const void *PValue2, TPhCompareOptions Options = {}) const override;
    bool IsEqual(const void *PValue1, const void *PValue2) const override;
    bool IsZero(const void *PValue) const override;
    void *GetAsPointer(const void *PValue) const override;
    void SetAsPointer(void *PValue, void *Value) const override;
    // Pointer cells have no stream form.
    void LoadFromStream(void *PValue, QIODevice &Stream) const override;
    void SaveToStream(const void *PValue, QIODevice &Stream) const override;

    static void *RawPointer(const void *PValue);
    static void SetRawPointer(void *PValue, void *Value);
};

// An untyped address the cell does not own.
class TphPointer : public TphPointerBase
{
public:
    static const TphPointer &Instance();

    TbuDataType GetFieldType() const override { return ftuPointer; }
    void DestroyValue(void *PValue) const override;
    void Copy(void *PValueDst, const void *PValueSrc) const override;
    QString GetNotNullDisplayString(const void *PValue, const QString &Format) const override;
    QVariant GetAsVariant(const void *PValue) const override;
    QString GetAsString(const void *PValue) const override;
    void SetAsVariant(void *PValue, const QVariant &Value) const override;
};

// A pointer to a value the cell owns: a reference-counted holder. Copy and the pointer accessors
// share the holder (one more reference), so no two cells ever free one value twice.
class TphPointerData : public TphPointerBase
{
public:
    bool NeedFinalization() const override { return true; }
    void SetNull(void *PValue) const override;
    int Compare(const void *PValue1, const void *PValue2, TPhCompareOptions Options = {}) const override;
    void Copy(void *PValueDst, const void *PValueSrc) const override;
    // The holder's address; stays valid while the cell holds it.
    void *GetAsPointer(const void *PValue) const override;
    // Takes one more reference on the holder at Value (from GetAsPointer of a cell of the same type).
    void SetAsPointer(void *PValue, void *Value) const override;

    virtual int CompareData(const void *PValue1, const void *PValue2, TPhCompareOptions Options) const = 0;

protected:
    virtual void AddRefHolder(void *Holder) const = 0;
};

// Reference-counted UTF-16 text; the empty text is the nil reference and is null.
class TphString : public TphPointerData
{
public:
    static const TphString &Instance();

    TbuDataType GetFieldType() const override { return ftuString; }
    void DestroyValue(void *PValue) const override;
    bool IsNull(const void *PValue) const override;
    void SetNull(void *PValue) const override;
    bool IsEqual(const void *PValue1, const void *PValue2) const override;
    // Collation of the user's locale, case-insensitive unless coCaseSensitive.
    int CompareData(const void *PValue1, const void *PValue2, TPhCompareOptions Options) const override;
    void LoadFromStream(void *PValue, QIODevice &Stream) const override;
    void SaveToStream(const void *PValue, QIODevice &Stream) const override;
    QString GetNotNullDisplayString(const void *PValue, const QString &Format) const override;

    QVariant GetAsVariant(const void *PValue) const override;
    QString GetAsString(const void *PValue) const override;
    Currency GetAsCurrency(const void *PValue) const override;
    qint64 GetAsInt64(const void *PValue) const override;
    TDateTime GetAsDateTime(const void *PValue) const override;
    double GetAsFloat(const void *PValue) const override;
    bool GetAsBool(const void *PValue) const override;
    QChar GetAsChar(const void *PValue) const override;

    void SetAsString(void *PValue, const QString &Value) const override;
    void SetAsCurrency(void *PValue, Currency Value) const override;
    void SetAsInteger(void *PValue, qint32 Value) const override;
    void SetAsInt64(void *PValue, qint64 Value) const override;
    void SetAsDateTime(void *PValue, TDateTime Value) const override;
    void SetAsFloat(void *PValue, double Value) const override;
    void SetAsBool(void *PValue, bool Value) const override;
    void SetAsChar(void *PValue, QChar Value) const override;

    // The text of a cell without going through a virtual call (empty for null): a copy of its own.
    static QString Text(const void *PValue);
    // The characters of the cell, valid while the cell keeps its value (empty for null).
    static QStringView View(const void *PValue);

protected:
    void AddRefHolder(void *Holder) const override;
};

// Strings sorted in natural order (item2 before item10).
class TphNumericSortString : public TphString
{
public:
    static const TphNumericSortString &Instance();
    int CompareData(const void *PValue1, const void *PValue2, TPhCompareOptions Options) const override;
};

class TphNumericSortWideString : public TphNumericSortString
{
public:
    static const TphNumericSortWideString &Instance();
    TbuDataType GetFieldType() const override { return ftuWideString; }
};

class TphWideString : public TphString
{
public:
    static const TphWideString &Instance();
    TbuDataType GetFieldType() const override { return ftuWideString; }
};

class TphCLOB : public TphWideString
{
public:
    static const TphCLOB &Instance();
    TbuDataType GetFieldType() const override { return ftuCLOB; }
};

// An object the cell owns (shared by reference count between cells that copied it).
class TphObject : public TphPointerData
{
public:
    static const TphObject &Instance();

    virtual QObject *GetAsObject(const void *PValue) const;
    // Takes ownership; the object held before is released (freed with its last reference).
    virtual void SetAsObject(void *PValue, std::unique_ptr<QObject> Value) const;

    TbuDataType GetFieldType() const override { return ftuObject; }
    void DestroyValue(void *PValue) const override;
    bool IsEqual(const void *PValue1, const void *PValue2) const override;
    int CompareData(const void *PValue1, const void *PValue2, TPhCompareOptions Options) const override;
    void LoadFromStream(void *PValue, QIODevice &Stream) const override;
    void SaveToStream(const void *PValue, QIODevice &Stream) const override;
    QString GetNotNullDisplayString(const void *PValue, const QString &Format) const override;

    QVariant GetAsVariant(const void *PValue) const override;
    QString GetAsString(const void *PValue) const override;
    Currency GetAsCurrency(const void *PValue) const override;
    qint64 GetAsInt64(const void *PValue) const override;
    TDateTime GetAsDateTime(const void *PValue) const override;
    double GetAsFloat(const void *PValue) const override;
    bool GetAsBool(const void *PValue) const override;
    QChar GetAsChar(const void *PValue) const override;

    void SetAsVariant(void *PValue, const QVariant &Value) const override;
    void SetAsString(void *PValue, const QString &Value) const override;
    void SetAsCurrency(void *PValue, Currency Value) const override;
    // The integer is a holder address from GetAsInt64 of an object cell: shared, not stolen.
    void SetAsInt64(void *PValue, qint64 Value) const override;
    void SetAsDateTime(void *PValue, TDateTime Value) const override;
    void SetAsFloat(void *PValue, double Value) const override;
    void SetAsBool(void *PValue, bool Value) const override;
    void SetAsChar(void *PValue, QChar Value) const override;

protected:
    void AddRefHolder(void *Holder) const override;
};

// A large object of bytes: the object is a stream (QIODevice; a QBuffer when made here).
// Copy gives the destination its own stream with the same bytes when the source holds a QBuffer.
class TphBLOB : public TphObject
{
public:
    static const TphBLOB &Instance();

    TbuDataType GetFieldType() const override { return ftuBLOB; }
    void Copy(void *PValueDst, const void *PValueSrc) const override;

    QIODevice *GetAsStream(const void *PValue) const;
    void SetAsStream(void *PValue, std::unique_ptr<QIODevice> Value) const;
    // A new empty in-memory stream, opened for reading and writing.
    void RecreateStream(void *PValue) const;
};

class TphBFile : public TphBLOB
{
public:
    static const TphBFile &Instance();
    TbuDataType GetFieldType() const override { return ftuBFile; }
};

// ---- SQL text of a cell ----

// An SQL expression that evaluates to Text: quoted runs, control characters as chr(n) terms.
QString QuoteSQLString(const QString &Text);
// The cell as SQL text: "null", a number, a quoted literal, or a placeholder for large values.
QString ValueToSQLText(const void *PValue, TPhisicalFieldClass Phisical);
