#pragma once
// Column and parameter buffers of the Oracle connection: the values that cross between the
// programs' cells and the database layer's values, with the conversions in both directions.
//
// A column buffer reads the current batch of its cursor; a parameter buffer holds its rows as
// the layer's values. Integers keep all 64 bits, numerics their exact decimal text, texts are
// never cut, and a column of a type the layer has no reading for arrives as text.

#include "base/db_records.h"
#include "base/phisical_fields.h"
#include "oci/oci_service.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

class QIODevice;
class TbvxOraConnection;
class TbuBindVariables;

// The data types a buffer can have; otInt64 holds bigint columns and Int64 values exactly.
enum TOCIVarDataType {
    otUnknown, otInteger, otFloat, otNumber, otString, otChar, otNString, otNChar, otRaw, otDateTime,
    otLong, otNLong, otLongRaw, otROWID, otCursor, otNestedDataSet, otCLOB, otNCLOB, otBLOB, otCFile,
    otBFile, otTimeStamp, otIntervalYM, otIntervalDS, otBoolean, otInt64,
};

enum TOCIVarType { odIn, odOut, odInOut, odRet, odDefine };

// Date-time numbers and the layer's timestamps (to the millisecond).
TOciTimestamp DateTimeToOciTimestamp(TDateTime Value);
// An amount as the exact decimal the server takes ("-12.5000").
QByteArray CurrencyText(Currency c);
TDateTime OciTimestampToDateTime(const TOciTimestamp &Value);

class TbvxOraField
{
public:
    // A column of Cursor (when given) or a parameter.
    TbvxOraField(TbvxOraConnection *AConnection, TOciCursor *AStatement = nullptr);
    ~TbvxOraField();
    TbvxOraField(const TbvxOraField &) = delete;
    TbvxOraField &operator=(const TbvxOraField &) = delete;

    // Makes the buffer column Position (from 0) of a described select or table.
    void DefineBySelectItem(const TOciColumn &AItem, int APosition, bool ANullable = true);
    void Bind(int RowsCount);
    void Bind(TOCIVarType AVarType, int APosition, int RowsCount);
    void Bind(TOCIVarType AVarType, const QString &AName, int RowsCount);

    TOCIVarDataType DataType() const { return m_dataType; }
    void SetDataType(TOCIVarDataType Value) { m_dataType = Value; }
    TOCIVarType VarType() const { return m_varType; }
    const QString &Name() const { return m_name; }
    int Position() const { return m_position; }
    int RowsCount() const { return int(m_rows.size()); }
    // Bytes of one row's value in the buffer (characters count two).
    int Size() const { return m_size; }
    void SetSize(int Value) { m_size = Value; }
    // Characters of a character column with a declared length (varchar(n), char(n)), else 0.
    int CharSize() const { return m_charSize; }
    bool Nullable() const { return m_nullable; }
    void SetNullable(bool Value) { m_nullable = Value; }
    Oid TypeOid() const { return m_typeOid; }
    TOciCursor *Statement() const { return m_cursor; }
    TbuDBFieldType GetFieldType() const;
    bool IsLOB() const;

    bool GetIsNull(int Row) const;
    QString GetAsString(int Row) const;
    QByteArray GetAsAnsiString(int Row) const;
    QString GetAsWideString(int Row) const;
    QChar GetAsChar(int Row) const;
    QVariant GetAsVariant(int Row) const;
    qint32 GetAsInteger(int Row) const;
    qint64 GetAsInt64(int Row) const;
    double GetAsFloat(int Row) const;
    // Exact for numerics: an amount never passes through a double.
    Currency GetAsCurrency(int Row) const;
    TDateTime GetAsDateTime(int Row) const;
    qint64 GetToStream(int Row, QIODevice &Stream) const;

    void SetNull(int Row);
    void SetAsString(int Row, const QString &Value);
    void SetAsAnsiString(int Row, const QByteArray &Value);
    void SetAsWideString(int Row, const QString &Value);
    void SetAsChar(int Row, QChar Value);
    void SetAsVariant(int Row, const QVariant &Value);
    void SetAsInteger(int Row, qint32 Value);
    void SetAsInt64(int Row, qint64 Value);
    void SetAsFloat(int Row, double Value);
    void SetAsCurrency(int Row, Currency Value);
    void SetAsDateTime(int Row, TDateTime Value);
    void SetFromStream(int Row, QIODevice &Stream, qint64 Size);

    // The layer's value of a parameter row, typed by the buffer (a typed null when null).
    TOciValue Value(int Row) const;
    void SetValue(int Row, const TOciValue &Value);
    TOciDirection Direction() const;

private:
    struct TSrc;
    TSrc Source(int Row) const;
    [[noreturn]] void Unsupported(const char *Method) const;
    TOciValue TypedNull() const;
    TOciValue &RowValue(int Row);

    TbvxOraConnection *m_connection;
    TOciCursor *m_cursor;
    TOCIVarDataType m_dataType = otUnknown;
    TOCIVarType m_varType = odIn;
    TOciType m_ociType = TOciType::Other;
    Oid m_typeOid = 0;
    QString m_name;
    int m_position = 0;
    int m_size = 0;
    int m_charSize = 0;
    bool m_nullable = true;
    std::vector<TOciValue> m_rows;
};

class TbvxOraFieldList
{
public:
    TbvxOraFieldList() = default;
    ~TbvxOraFieldList() { Clear(); }
    TbvxOraFieldList(const TbvxOraFieldList &) = delete;
    TbvxOraFieldList &operator=(const TbvxOraFieldList &) = delete;

    int Count() const { return int(m_items.size()); }
    TbvxOraField *GetField(int Index) const { return m_items.at(size_t(Index)).get(); }
    TbvxOraField *Items(int Index) const { return GetField(Index); }
    TbvxOraField *Add(std::unique_ptr<TbvxOraField> Field);
    // Frees every field, last first.
    void Clear();
    void Bind(int RowsCount);
    // Index of the field of that name, ignoring case, or -1.
    int IndexOf(const QString &Name) const;

    // Batch sizes of cursors (at most 256 LOB values a batch) and of array binds (16).
    void AdjustFetchRowsCount(int &Rows) const { AdjustRows(Rows, 256); }
    void AdjustRowsCount(int &Rows) const { AdjustRows(Rows, 16); }

    // The parameters of the buffers' first row, for the layer.
    void ToParams(TOciParams &Params) const;
    // Out and in-out values back into the buffers.
    void FromParams(const TOciParams &Params);

private:
    void AdjustRows(int &Rows, int LobLimit) const;
    std::vector<std::unique_ptr<TbvxOraField>> m_items;
};
