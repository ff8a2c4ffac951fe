#pragma once
// Writes a dBase III table (no memo file) to a device the caller owns: field definitions, the
// header, one record buffer per row filled through typed setters, and the end-of-file mark.
//
// Two ways of placing the header: sequential (doSequential), for devices that must not be
// repositioned, where the record count is announced beforehand; and seek-back, where room for the
// header is skipped at the first record and the header is filled in at CloseFile.
//
// Numbers never lose digits: a value whose text is wider than its field raises EDBFError instead
// of being cut.

#include "base/phisical_fields.h"
#include "ground/exceptions.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

class QIODevice;

class EDBFError : public Exception
{
public:
    using Exception::Exception;
};

enum TDBFOption { doSequential = 0x1, doOEM = 0x2 };
using TDBFOptions = int;

class TbuDBFWriter
{
public:
    explicit TbuDBFWriter(QIODevice *AStream);
    TbuDBFWriter(const TbuDBFWriter &) = delete;
    TbuDBFWriter &operator=(const TbuDBFWriter &) = delete;

    TDBFOptions Options() const { return FOptions; }
    void SetOptions(TDBFOptions V) { FOptions = V; }
    // The date stamped into the header; today unless set (tests fix it).
    void SetToday(const QDate &ADate) { FToday = ADate; }

    // The name is upper-cased and cut to 10 CP1251 characters; returns the new field's index.
    int AddFieldDef(const QString &AName, char AType, int ASize, int ADecimals);
    void SetRecordCount(int RecordCount);
    void Append();
    void Post();
    void CloseFile();

    void SetAsInteger(int AIndex, qint64 Value);
    void SetAsFloat(int AIndex, double Value);
    // An exact amount (ten-thousandths), written in fixed-point form with the field's decimals.
    void SetAsCurrency(int AIndex, Currency Value);
    // Value is CP1251 text (converted to CP866 at Post with doOEM).
    void SetAsString(int AIndex, const QByteArray &Value);
    void SetAsDate(int AIndex, TDateTime Value);
    void SetAsDate(int AIndex, int Year, int Month, int Day);
    void SetNull(int AIndex);

    int FieldCount() const { return int(FFields.size()); }
    char FieldType(int AIndex) const { return FFields.at(AIndex).Type; }
    int FieldSize(int AIndex) const { return FFields.at(AIndex).Size; }
    int FieldDecimals(int AIndex) const { return FFields.at(AIndex).Decimals; }
    QByteArray FieldName(int AIndex) const { return FFields.at(AIndex).Name; }
    int RecordSize() const { return FRecordSize; }
    int HeaderSize() const { return FHeaderSize; }
    quint32 PostedCount() const { return FRecordCount; }

private:
    struct TFieldDef
    {
        QByteArray Name;
        char Type = 'C';
        int Offset = 0;
        int Size = 0;
        int Decimals = 0;
    };

    void WriteHeader(quint32 ACount);
    void Write(const QByteArray &ABytes);
    const TFieldDef &Field(int AIndex) const;
    char *FieldPtr(const TFieldDef &AField);
    void PutText(const TFieldDef &AField, const QByteArray &AText, bool ARightAligned);
    // A number's text into an N/F field; wider than the field: error.
    void PutNumber(const TFieldDef &AField, const QByteArray &AText);
    [[noreturn]] void ConvertError(char AKind, const TFieldDef &AField) const;

    QIODevice *FStream;
    TDBFOptions FOptions = 0;
    QList<TFieldDef> FFields;
    int FRecordSize = 1;
    int FHeaderSize = 33;
    quint32 FRecordCount = 0;
    int FPreRecordCount = 0;
    qint64 FSavedPosition = -1;
    bool FHeaderWritten = false;
    bool FAppended = false;
    bool FHasCurrent = false;
    QByteArray FCurrentRecord;
    QDate FToday;
};

// The DBF field name of an export column: every "$" becomes "_".
QString DbfFieldNameOf(const QString &AName);
// The fixed-point text of an amount with ADecimals digits, rounded half away from zero.
QByteArray DbfCurrencyText(Currency AValue, int ADecimals);
