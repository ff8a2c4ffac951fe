#pragma once
// The forward cursor that every select of a connection returns, and the two errors of the
// single-row selects.

#include "base/phisical_fields.h"
#include "ground/exceptions.h"

#include <QChar>
#include <QString>
#include <QVariant>

#include <memory>
#include <string_view>

#include <QByteArray>
#include <QIODevice>

class ENoDataFound : public EbvxException
{
public:
    ENoDataFound() : EbvxException(QStringLiteral("No data found")) {}
    using EbvxException::EbvxException;
};

class ETooManyRows : public EbvxException
{
public:
    ETooManyRows() : EbvxException(QStringLiteral("Too many rows")) {}
    using EbvxException::EbvxException;
};

enum TbuDBFieldType {
    dftUnknown,
    dftString,
    dftWideString,
    dftInteger,
    dftInteger64,
    dftFloat,
    dftDateTime,
    dftDate,
    dftTime,
    dftBLOB,
};

// Comes open from a select, on its first row (or Eof when there is none); columns from 0.
class TbuDBRecords
{
public:
    TbuDBRecords() = default;
    virtual ~TbuDBRecords() = default;
    TbuDBRecords(const TbuDBRecords &) = delete;
    TbuDBRecords &operator=(const TbuDBRecords &) = delete;

    [[noreturn]] virtual void RaiseFieldNotFound(const QString &FieldName) const;
    [[noreturn]] virtual void RaiseInvalidColumn(int Column) const;
    [[noreturn]] virtual void RaiseInvalidRow(int Row) const;
    [[noreturn]] virtual void RaiseInvalidConversion(int Column) const;

    virtual bool Eof() const = 0;
    virtual void Next() = 0;
    virtual int FieldCount() const = 0;
    // Rows fetched so far.
    virtual int RowCount() const = 0;
    virtual bool IsAllRows() const { return true; }
    virtual int GetFieldIndex(const QString &FieldName) const = 0;
    virtual QString GetFieldName(int Column) const = 0;
    virtual TbuDBFieldType GetFieldType(int Column) const = 0;
    virtual int GetFieldSize(int Column) const = 0;
    virtual bool IsNull(int Column) const = 0;
    virtual bool IsNullable(int Column) const = 0;
    virtual QString GetAsString(int Column) const = 0;
    virtual QString GetAsWString(int Column) const = 0;
    virtual qint64 GetAsInteger(int Column) const = 0;
    virtual double GetAsFloat(int Column) const = 0;
    // The exact decimal of a numeric column, not through a double.
    virtual Currency GetAsCurrency(int Column) const = 0;
    virtual QChar GetAsChar(int Column) const = 0;
    virtual TDateTime GetAsDateTime(int Column) const = 0;
    virtual QVariant GetAsVariant(int Column) const = 0;
    // Null when the cursor does not hand out streams.
    virtual std::unique_ptr<QIODevice> GetAsStream(int Column) const = 0;

    // Bulk reading of the current row without a QString or QVariant per value: false for a null,
    // else the column's text as UTF-8 bytes in AText, valid until Next. Cursors without raw
    // access copy the text into a buffer of their own, valid until the next call.
    virtual bool GetRawText(int Column, std::string_view &AText) const;

    // GetFieldIndex, raising "Field '%s' not found" for -1.
    int GetFieldIndexEx(const QString &FieldName) const;

    QString GetAsString(const QString &FieldName) const { return GetAsString(GetFieldIndexEx(FieldName)); }
    QString GetAsWString(const QString &FieldName) const { return GetAsWString(GetFieldIndexEx(FieldName)); }
    qint64 GetAsInteger(const QString &FieldName) const { return GetAsInteger(GetFieldIndexEx(FieldName)); }
    double GetAsFloat(const QString &FieldName) const { return GetAsFloat(GetFieldIndexEx(FieldName)); }
    QChar GetAsChar(const QString &FieldName) const { return GetAsChar(GetFieldIndexEx(FieldName)); }
    TDateTime GetAsDateTime(const QString &FieldName) const { return GetAsDateTime(GetFieldIndexEx(FieldName)); }
    QVariant GetAsVariant(const QString &FieldName) const { return GetAsVariant(GetFieldIndexEx(FieldName)); }
    std::unique_ptr<QIODevice> GetAsStream(const QString &FieldName) const
    {
        return GetAsStream(GetFieldIndexEx(FieldName));
    }

private:
    mutable QByteArray FRawBuffer;
};
