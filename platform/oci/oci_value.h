#pragma once
// Values that cross the OCI-like layer: bind parameters going in, column cells coming out.
//
// TOciTimestamp   a date and time without zone, in microseconds since 2000-01-01 00:00:00
//                 (PostgreSQL's own epoch, so binary cells need no arithmetic beyond a copy).
// TOciValue       one typed value or a typed null. Texts are kept as UTF-8, numerics as their
//                 exact decimal text, so that ids above 2^53 and money amounts lose nothing.
//                 An empty text is null, as in Oracle; an empty (not null) byte string is not.
// TOciParam(s)    a named bind parameter with its direction; out values are written back into
//                 Value with the type that Value had (a typed null says which type to read).
// TOciType        the small set of column types the layer reads; every other PostgreSQL type
//                 is read as text, so that no column is ever dropped or shifted.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <libpq-fe.h>

#include <cstdint>
#include <vector>

struct TOciTimestamp {
    qint64 usec = 0; // since 2000-01-01 00:00:00

    static TOciTimestamp FromParts(int year, int month, int day, int hour = 0, int minute = 0,
                                   int second = 0, int microsecond = 0);
    // Invalid dates give 2000-01-01; the zone of the QDateTime is ignored (wall clock time).
    static TOciTimestamp FromDateTime(const QDateTime &dt);
    QDate Date() const;
    QTime Time() const;
    // Wall clock time in the given spec (local by default).
    QDateTime ToDateTime(Qt::TimeSpec spec = Qt::LocalTime) const;
    // "YYYY-MM-DD HH:MM:SS" with ".ffffff" when there are microseconds.
    QByteArray ToIsoText() const;
    // Parses PostgreSQL's ISO output of timestamp, date and time; false when it is not one.
    static bool FromIsoText(const char *text, int len, TOciTimestamp &out);

    bool operator==(const TOciTimestamp &o) const { return usec == o.usec; }
};

enum class TOciValueType : quint8 { Null, Int32, Int64, Float, Numeric, Text, Bytes, Timestamp, Bool };

class TOciValue
{
public:
    TOciValue() = default;
    static TOciValue Null(TOciValueType type = TOciValueType::Null);
    static TOciValue FromInt32(qint32 v);
    static TOciValue FromInt64(qint64 v);
    static TOciValue FromFloat(double v);
    // Decimal text such as "-12.3400"; raises a layer error for text that is no number.
    static TOciValue FromNumeric(const QByteArray &decimalText);
    static TOciValue FromText(const QString &v);      // empty -> null
    static TOciValue FromUtf8(const QByteArray &v);   // empty -> null
    static TOciValue FromBytes(const QByteArray &v);  // a null array is null, an empty one is not
    static TOciValue FromTimestamp(TOciTimestamp v);
    static TOciValue FromDateTime(const QDateTime &v); // invalid -> null
    static TOciValue FromBool(bool v);

    TOciValueType Type() const { return m_type; }
    bool IsNull() const { return m_null; }

    qint64 AsInt64() const;
    double AsFloat() const;
    bool AsBool() const;
    TOciTimestamp AsTimestamp() const;
    // Texts and numerics as text; numbers in their shortest exact form; bytes as hex.
    QString AsString() const;
    // UTF-8 of a text, exact decimal of a numeric, raw bytes of a byte string.
    const QByteArray &Bytes() const { return m_bytes; }

private:
    TOciValueType m_type = TOciValueType::Null;
    bool m_null = true;
    union {
        qint64 i;
        double f;
    } m_num{0};
    QByteArray m_bytes;
};

enum class TOciDirection : quint8 { In, Out, InOut };

struct TOciParam {
    QString Name; // without ":", compared ignoring case
    TOciDirection Direction = TOciDirection::In;
    TOciValue Value;
};

class TOciParams
{
public:
    TOciParam &Add(const QString &name, const TOciValue &value,
                   TOciDirection direction = TOciDirection::In);
    // A name the caller has already normalized (no ":", lower case) and knows to be new.
    void AddNew(QString name, TOciValue value, TOciDirection direction = TOciDirection::In)
    {
        m_items.push_back(TOciParam{std::move(name), direction, std::move(value)});
    }
    void Reserve(int count) { m_items.reserve(size_t(count)); }
    // Index of the parameter of that name (case-insensitive, leading ":" ignored), or -1.
    int IndexOf(const QString &name) const;
    TOciParam *Find(const QString &name);
    const TOciParam *Find(const QString &name) const;
    TOciParam &operator[](int i) { return m_items[i]; }
    const TOciParam &operator[](int i) const { return m_items[i]; }
    int Count() const { return int(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }

private:
    std::vector<TOciParam> m_items;
};

// Many rows of values for one statement (array binds): Names[i] is the name of the i-th value
// of every row.
struct TOciParamArray {
    QStringList Names;
    std::vector<TOciDirection> Directions; // empty: all In
    std::vector<std::vector<TOciValue>> Rows;
};

enum class TOciType : quint8 {
    Int16, Int32, Int64, Numeric, Float4, Float8, Text, Timestamp, Date, Time, Bytes, Bool, Other
};

// The layer's type of a PostgreSQL type oid (builtin types only; Other for the rest).
TOciType OciTypeOfOid(Oid oid);
// Whether cells of the type can be read in PostgreSQL's binary format by this layer.
bool OciTypeHasBinary(TOciType type);

// One cell of a result, read by its column type and format (0 text, 1 binary).
// The readers raise a layer error "[BVX] <reader>: unsupported data type" where a type has
// no such reading (for example a float from a byte string).
struct TOciCell {
    const char *data;
    int len;
    TOciType type;
    bool binary;

    qint64 AsInt64() const;          // numerics truncated toward zero
    double AsFloat() const;
    QByteArray AsNumericText() const;// exact decimal text
    QString AsString() const;
    QByteArray AsUtf8() const;
    QByteArray AsBytes() const;      // bytea decoded; other types: their text
    TOciTimestamp AsTimestamp() const; // a time of day is on 1899-12-30
    bool AsBool() const;
    // The value in the type that matches the column.
    TOciValue AsValue() const;
    // The value read as the given type (out parameters).
    TOciValue AsValueOf(TOciValueType type) const;
};
