/*
 * Writes a DBF table to a stream, one fixed-length record at a time. Fields are defined first,
 * then each record goes through Append, the setters and Post, and CloseFile ends the table. The
 * setters fill FCurrentRecord with CP1251 bytes, which Post turns into CP866 under doOEM. With
 * doSequential the header goes out first with a count announced beforehand; otherwise room is left
 * for it and CloseFile seeks back to fill it in. The options are read at every stage, so they must
 * be settled before the first field.
 */
#include "base/dbf_writer.h"

#include "ground/codepage.h"

#include <QIODevice>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace {

constexpr int MaxFields = 255;
constexpr int MaxRecordSize = 65535;

// CP1251 bytes as CP866 bytes.
QByteArray AnsiToOem(const QByteArray &AAnsi)
{
    return ToOem(FromAnsi(AAnsi));
}

// Zero-padded year, month and day: 5 March 2024 gives 20240305.
QByteArray DateText(int Year, int Month, int Day)
{
    return QByteArray::number(Year).rightJustified(4, '0') + QByteArray::number(Month).rightJustified(2, '0')
         + QByteArray::number(Day).rightJustified(2, '0');
}

} // namespace

// Works on the scaled integer (four implied decimals), so no double is involved. Raw 12345 with 2
// decimals becomes 123 and then "1.23".
QByteArray DbfCurrencyText(Currency AValue, int ADecimals)
{
    const qint64 ARaw = AValue.Value;
    const bool negative = ARaw < 0;
    // The magnitude as unsigned, so that the smallest value does not overflow.
    quint64 mag = negative ? quint64(0) - quint64(ARaw) : quint64(ARaw);
    int decimals = qMax(0, ADecimals);
    if (decimals < 4) {
        quint64 div = 1;
        for (int i = decimals; i < 4; ++i)
            div *= 10;
        // Adding half the divisor rounds halves away from zero, as the sign is already split off:
        // raw -50 at 2 decimals gives "-0.01".
        mag = (mag + div / 2) / div;
    }
    QByteArray digits = QByteArray::number(mag);
    int scale = qMin(decimals, 4);
    // Pads so that a digit stands before the point: "1" at scale 2 becomes "001", then "0.01".
    if (digits.size() <= scale)
        digits = QByteArray(scale - digits.size() + 1, '0') + digits;
    QByteArray out = digits.left(digits.size() - scale);
    // Decimals beyond the four stored ones are filled with zeros.
    if (decimals > 0)
        out += '.' + digits.right(scale) + QByteArray(decimals - scale, '0');
    // A value rounded to zero loses its sign: raw -40 at 2 decimals is "0.00".
    if (negative && mag != 0)
        out.prepend('-');
    return out;
}

// AddFieldDef does not do this replacement itself, so callers apply it to the name first.
QString DbfFieldNameOf(const QString &AName)
{
    QString name = AName;
    name.replace(u'$', u'_');
    return name;
}

TbuDBFWriter::TbuDBFWriter(QIODevice *AStream) : FStream(AStream) {}

// Returns the index that the setters take. Sizes over the limit of a type are reduced silently,
// not refused.
int TbuDBFWriter::AddFieldDef(const QString &AName, char AType, int ASize, int ADecimals)
{
    // The first Append fixes the layout, because the header room and the record buffer are sized
    // from it.
    if (FAppended)
        throw EDBFError(QStringLiteral("Can't add new field here"));
    if (FFields.size() >= MaxFields)
        throw EDBFError(QStringLiteral("Too many fields (> 255)"));
    TFieldDef f;
    f.Type = (AType >= 'a' && AType <= 'z') ? char(AType - 'a' + 'A') : AType;
    switch (f.Type) {
    case 'C':
        f.Size = qMin(ASize, 254);
        f.Decimals = 0;
        break;
    case 'D':
        f.Size = 8;
        f.Decimals = 0;
        break;
    case 'F':
    case 'N':
        f.Size = qMin(ASize, 20);
        // Leaves room for one digit and the point: size 5 with 4 decimals asked keeps 3, as in
        // "9.999".
        f.Decimals = qMin(ADecimals, f.Size - 2);
        // A field too short for a point keeps no decimals.
        if (f.Decimals < 0)
            f.Decimals = 0;
        break;
    case 'L':
        f.Size = 1;
        f.Decimals = 0;
        break;
    default:
        throw EDBFError(QStringLiteral("Invalid Field Type (%1)").arg(QChar::fromLatin1(AType)));
    }
    if (f.Size < 0)
        f.Size = 0;
    // The header stores the record length in 16 bits.
    if (FRecordSize + f.Size >= MaxRecordSize)
        throw EDBFError(QStringLiteral("Record size too large for DBF format"));
    // Cut after encoding, so the limit counts bytes.
    f.Name = ToAnsi(AName.toUpper()).left(10);
    if (FOptions & doOEM)
        f.Name = AnsiToOem(f.Name);
    f.Offset = FRecordSize;
    FFields.append(f);
    FRecordSize += f.Size;
    FHeaderSize += 32;
    return int(FFields.size()) - 1;
}

// Matters with doSequential only, where CloseFile compares it with the records posted.
void TbuDBFWriter::SetRecordCount(int RecordCount)
{
    if (FAppended)
        throw EDBFError(QStringLiteral("Can't set new record count here"));
    FPreRecordCount = RecordCount;
}

void TbuDBFWriter::Write(const QByteArray &ABytes)
{
    // A short write counts as a failure, as does -1.
    if (FStream->write(ABytes) != ABytes.size())
        throw EDBFError(QStringLiteral("Write error: %1").arg(FStream->errorString()));
}

// Produces 32 bytes, 32 more per field and a closing byte, 97 for two fields. FHeaderSize must
// equal this, since it places the first record.
void TbuDBFWriter::WriteHeader(quint32 ACount)
{
    const QDate today = FToday.isValid() ? FToday : QDate::currentDate();
    QByteArray h(32, '\0');
    h[0] = char(0x03);
    // The year is held as an offset from 1900, so 2024 is stored as 124.
    h[1] = char(today.year() - 1900);
    h[2] = char(today.month());
    h[3] = char(today.day());
    qToLittleEndian<quint32>(ACount, h.data() + 4);
    qToLittleEndian<quint16>(quint16(FHeaderSize), h.data() + 8);
    qToLittleEndian<quint16>(quint16(FRecordSize), h.data() + 10);
    h[29] = (FOptions & doOEM) ? char(0x26) : char(0);
    for (const TFieldDef &f : FFields) {
        QByteArray d(32, '\0');
        // At most 10 of the 11 name bytes are filled, which keeps a terminating zero.
        std::memcpy(d.data(), f.Name.constData(), size_t(qMin<qsizetype>(f.Name.size(), 10)));
        d[11] = f.Type;
        qToLittleEndian<quint32>(quint32(f.Offset), d.data() + 12);
        d[16] = char(quint8(f.Size));
        d[17] = char(quint8(f.Decimals));
        h += d;
    }
    h += char(0x0D);
    Write(h);
    FHeaderWritten = true;
}

// Starts a blank record; one that was not posted before is discarded.
void TbuDBFWriter::Append()
{
    if (!FAppended) {
        if (FFields.isEmpty())
            throw EDBFError(QStringLiteral("No any field definition"));
        if (FOptions & doSequential) {
            WriteHeader(quint32(FPreRecordCount));
        } else {
            // The table may begin in the middle of a stream, so its start is remembered. This path
            // needs a seekable device.
            FSavedPosition = FStream->pos();
            if (!FStream->seek(FSavedPosition + FHeaderSize))
                throw EDBFError(QStringLiteral("Seek error: %1").arg(FStream->errorString()));
        }
        FRecordCount = 0;
        FAppended = true;
        FCurrentRecord = QByteArray(FRecordSize, ' ');
    }
    // Fields that are never set stay blank, the same as after SetNull.
    FCurrentRecord.fill(' ');
    FHasCurrent = true;
}

void TbuDBFWriter::Post()
{
    // A repeated Post writes nothing; the setters raise until the next Append.
    if (!FHasCurrent)
        return;
    if (FOptions & doOEM)
        FCurrentRecord = AnsiToOem(FCurrentRecord);
    Write(FCurrentRecord);
    ++FRecordCount;
    FHasCurrent = false;
}

// Call it once, after the last Post: a pending record is not written, and a second call would add
// another end mark when there are records. The stream itself stays open.
void TbuDBFWriter::CloseFile()
{
    if (FRecordCount > 0)
        Write(QByteArray(1, char(0x1A)));
    if (!FHeaderWritten) {
        // No room was reserved, so the header and end mark of an empty table are written at the
        // current position.
        if (FSavedPosition < 0) {
            WriteHeader(FRecordCount);
            Write(QByteArray(1, char(0x1A)));
        } else {
            const qint64 end = FStream->pos();
            if (!FStream->seek(FSavedPosition))
                throw EDBFError(QStringLiteral("Seek error: %1").arg(FStream->errorString()));
            WriteHeader(FRecordCount);
            // Puts the stream back behind the table once the header is filled in.
            FStream->seek(end);
        }
    }
    // Checked last, when the file is already written with the announced count in its header.
    if ((FOptions & doSequential) && FRecordCount != quint32(FPreRecordCount))
        throw EDBFError(QStringLiteral("Records count don't match"));
}

const TbuDBFWriter::TFieldDef &TbuDBFWriter::Field(int AIndex) const
{
    if (AIndex < 0 || AIndex >= FFields.size())
        throw EDBFError(QStringLiteral("Field index out of range (%1)").arg(AIndex));
    if (!FHasCurrent)
        throw EDBFError(QStringLiteral("No current record"));
    return FFields.at(AIndex);
}

char *TbuDBFWriter::FieldPtr(const TFieldDef &AField)
{
    return FCurrentRecord.data() + AField.Offset;
}

// Blanks the field first, so a shorter value leaves no rest of an earlier one. Text that is too
// long is cut silently.
void TbuDBFWriter::PutText(const TFieldDef &AField, const QByteArray &AText, bool ARightAligned)
{
    char *p = FieldPtr(AField);
    std::memset(p, ' ', size_t(AField.Size));
    const int n = int(qMin<qsizetype>(AText.size(), AField.Size));
    std::memcpy(p + (ARightAligned ? AField.Size - n : 0), AText.constData(), size_t(n));
}

void TbuDBFWriter::PutNumber(const TFieldDef &AField, const QByteArray &AText)
{
    // Cutting digits would change the value, so a number that is too long raises instead.
    if (AText.size() > AField.Size)
        throw EDBFError(QStringLiteral("Value %1 does not fit the field %2 (%3.%4)")
                            .arg(QString::fromLatin1(AText), FromAnsi(AField.Name))
                            .arg(AField.Size)
                            .arg(AField.Decimals));
    PutText(AField, AText, true);
}

void TbuDBFWriter::ConvertError(char AKind, const TFieldDef &AField) const
{
    throw EDBFError(QStringLiteral("Convert error from \"%1\" to \"%2\")")
                        .arg(QChar::fromLatin1(AKind))
                        .arg(QChar::fromLatin1(AField.Type)));
}

void TbuDBFWriter::SetAsInteger(int AIndex, qint64 Value)
{
    const TFieldDef &f = Field(AIndex);
    switch (f.Type) {
    case 'C':
        PutText(f, QByteArray::number(Value), false);
        break;
    case 'N':
    case 'F': {
        QByteArray text = QByteArray::number(Value);
        // Integers get the field's decimals as zeros: 15 with 2 decimals is "15.00".
        if (f.Decimals > 0)
            text += '.' + QByteArray(f.Decimals, '0');
        PutNumber(f, text);
        break;
    }
    case 'L':
        PutText(f, Value != 0 ? "T" : "F", false);
        break;
    default:
        ConvertError('N', f);
    }
}

void TbuDBFWriter::SetAsFloat(int AIndex, double Value)
{
    const TFieldDef &f = Field(AIndex);
    switch (f.Type) {
    case 'C':
        PutText(f, QByteArray::number(Value, 'g', qMax(1, f.Size)), false);
        break;
    case 'N':
    case 'F':
        // "nan" or "inf" could fit the width and would land in the file as text.
        if (!std::isfinite(Value))
            throw EDBFError(QStringLiteral("Value %1 does not fit the field %2").arg(Value).arg(FromAnsi(f.Name)));
        PutNumber(f, QByteArray::number(Value, 'f', f.Decimals));
        break;
    case 'L':
        PutText(f, Value != 0 ? "T" : "F", false);
        break;
    default:
        ConvertError('N', f);
    }
}

void TbuDBFWriter::SetAsCurrency(int AIndex, Currency Value)
{
    const TFieldDef &f = Field(AIndex);
    switch (f.Type) {
    case 'C':
        // Character fields always get four decimals: 1.5 is stored as "1.5000".
        PutText(f, DbfCurrencyText(Value, 4), false);
        break;
    case 'N':
    case 'F':
        PutNumber(f, DbfCurrencyText(Value, f.Decimals));
        break;
    case 'L':
        PutText(f, Value.Value != 0 ? "T" : "F", false);
        break;
    default:
        ConvertError('N', f);
    }
}

// The bytes are expected in CP1251, as Post converts the whole record. A logical field takes the
// first byte unchecked.
void TbuDBFWriter::SetAsString(int AIndex, const QByteArray &Value)
{
    const TFieldDef &f = Field(AIndex);
    switch (f.Type) {
    case 'C':
    case 'L':
        PutText(f, Value, false);
        break;
    default:
        ConvertError('C', f);
    }
}

void TbuDBFWriter::SetAsDate(int AIndex, TDateTime Value)
{
    // Zero means no date and leaves the field blank, whatever its type.
    if (Value == 0) {
        SetNull(AIndex);
        return;
    }
    const QDate d = DateTimeToQDateTime(Value).date();
    SetAsDate(AIndex, d.year(), d.month(), d.day());
}

void TbuDBFWriter::SetAsDate(int AIndex, int Year, int Month, int Day)
{
    const TFieldDef &f = Field(AIndex);
    // A character field shorter than 8 keeps only the beginning of the date.
    if (f.Type != 'C' && f.Type != 'D')
        ConvertError('D', f);
    PutText(f, DateText(Year, Month, Day), false);
}

// Blanks stand for null in every field type, so there is no type check.
void TbuDBFWriter::SetNull(int AIndex)
{
    const TFieldDef &f = Field(AIndex);
    std::memset(FieldPtr(f), ' ', size_t(f.Size));
}
