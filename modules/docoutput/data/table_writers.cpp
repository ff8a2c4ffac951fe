// The dBase and text writers of flat tables (see the header).
#include "docoutput/data/table_writers.h"

#include "ground/codepage.h"

#include <QBuffer>
#include <QIODevice>
#include <QSet>

#include <cstring>
#include <vector>

namespace {

// The writer's constructor encodes the dBase column names through this; cell texts go through
// AppendCodePage instead, which appends to a buffer that is reused.
QByteArray Encode(const QString &AText, TTableCodePage ACodePage)
{
    return ACodePage == TTableCodePage::Dos ? ToOem(AText) : ToAnsi(AText);
}

// Stores AValue low byte first, so 300 in two bytes becomes 0x2C 0x01. AOut must already reach to
// AAt + ABytes, as nothing is grown here, and higher bytes of a value that needs more than ABytes
// are dropped.
void PutLe(QByteArray &AOut, int AAt, quint32 AValue, int ABytes)
{
    for (int i = 0; i < ABytes; ++i)
        AOut[AAt + i] = char((AValue >> (8 * i)) & 0xff);
}

// The text of a value for the cells that have no direct path into the output. A null value gives
// an empty text in a column of any kind, so the kind is looked at only after the null test.
QString CellText(const TTableColumn &ACol, const QVariant &AValue)
{
    if (AValue.isNull())
        return QString();
    switch (ACol.Kind) {
    case TTableColumn::Date: return AValue.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case TTableColumn::Number: return FixedDecimal(AValue.toString(), ACol.Decimals);
    case TTableColumn::Char: break;
    }
    return AValue.toString();
}

// A text that only needs padding to ADecimals places: digits without a needless leading zero,
// no sign, at most ADecimals decimals after a point that has some. ADot: the point's place or -1.
bool PlainDecimal(const QString &ADecimal, int ADecimals, qsizetype &ADot, qsizetype &ADecimalsHad)
{
    const qsizetype n = ADecimal.size();
    if (n == 0 || ADecimal.at(0) == u'.')
        return false;
    // ADot and ADecimalsHad are complete only when the result is true; the callers read them in
    // that case alone.
    ADot = -1;
    const QChar *p = ADecimal.constData();
    for (qsizetype k = 0; k < n; ++k) {
        const char16_t c = p[k].unicode();
        if (c == u'.' && ADot < 0)
            ADot = k;
        else if (c < u'0' || c > u'9')
            return false;
    }
    // For "12.5" the point is at 2 of 4 characters, so one decimal is counted. A text without a
    // point has none.
    ADecimalsHad = ADot < 0 ? 0 : n - ADot - 1;
    // "0.5" and "0" pass, "007" and "00.5" do not: those have to lose zeros, which padding cannot
    // do. A trailing point as in "5." is refused as well, and so is an empty text or one that
    // begins with the point.
    const bool leadingZero = n > 1 && p[0] == u'0' && p[1] != u'.';
    return !leadingZero && ADecimalsHad <= ADecimals && !(ADot >= 0 && ADecimalsHad == 0);
}

// ADecimal exactly with ADecimals places, right-aligned in the AWidth bytes at AField, all "*" when
// too wide.
void PutNumber(char *AField, const QString &ADecimal, int ADecimals, int AWidth)
{
    qsizetype dot = -1, decimals = 0;
    if (PlainDecimal(ADecimal, ADecimals, dot, decimals)) {
        // The length after padding, known before a byte is written. With two decimals "12" needs 2
        // + 1 + 2 = 5 bytes for "12.00", and "12.5" needs 4 + 0 + 1 = 5 for "12.50". In a field of
        // 8 both start after three blanks.
        const qsizetype len = ADecimal.size() + (ADecimals > 0 ? (dot < 0 ? 1 : 0) + ADecimals - decimals : 0);
        // A number that does not fit is starred out as a whole, since its digits cut to the width
        // would read as another number.
        if (len > AWidth) {
            std::memset(AField, '*', size_t(AWidth));
            return;
        }
        char *p = AField;
        std::memset(p, ' ', size_t(AWidth - len));
        p += AWidth - len;
        const QChar *s = ADecimal.constData();
        for (qsizetype k = 0; k < ADecimal.size(); ++k)
            *p++ = char(s[k].unicode());
        if (ADecimals > 0) {
            if (dot < 0)
                *p++ = '.';
            // Only the missing places are filled: the decimals the text had were copied along with
            // it. The length worked out above makes these zeros end exactly at the field's last
            // byte.
            std::memset(p, '0', size_t(ADecimals - decimals));
        }
        return;
    }
    // Signs, rounding, outer blanks and needless zeros are left to FixedDecimal; its result is
    // then aligned by the same rules as above.
    const QString t = FixedDecimal(ADecimal, ADecimals);
    if (t.size() > AWidth) {
        std::memset(AField, '*', size_t(AWidth));
        return;
    }
    std::memset(AField, ' ', size_t(AWidth - t.size()));
    for (qsizetype k = 0; k < t.size(); ++k)
        AField[AWidth - t.size() + k] = char(t.at(k).unicode());
}

} // namespace

// Works on the decimal text itself and never through a floating-point number, so long values keep
// all their digits. Rounding goes by the first dropped decimal, half away from zero: "9.995" to
// two places is "10.00" and "-1.005" is "-1.01".
QString FixedDecimal(const QString &ADecimal, int ADecimals)
{
    // The common case: plain digits with no more decimals than asked, only padded.
    {
        qsizetype dot = -1, decimals = 0;
        if (PlainDecimal(ADecimal, ADecimals, dot, decimals)) {
            QString out = ADecimal;
            if (ADecimals > 0) {
                if (dot < 0)
                    out += u'.';
                out += QString(ADecimals - decimals, u'0');
            }
            return out;
        }
    }
    QString t = ADecimal.trimmed();
    bool negative = false;
    // The sign is taken off so that rounding works on the magnitude; it is put back at the end.
    if (t.startsWith(u'-') || t.startsWith(u'+')) {
        negative = t.startsWith(u'-');
        t.remove(0, 1);
    }
    const qsizetype dot = t.indexOf(u'.');
    QString whole = dot < 0 ? t : t.left(dot), frac = dot < 0 ? QString() : t.mid(dot + 1);
    // A text with anything but digits around its first point counts as zero: "abc" with two
    // decimals gives "0.00". The inner call gets "0", which takes the short path above, so it does
    // not come back here.
    for (const QString &part : {whole, frac})
        for (QChar c : part)
            if (!c.isDigit())
                return FixedDecimal(QStringLiteral("0"), ADecimals);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    // The deciding digit has to be read before the next line cuts it off.
    const bool roundUp = frac.size() > ADecimals && frac.at(ADecimals) >= u'5';
    frac = frac.left(ADecimals).leftJustified(ADecimals, u'0');
    // Whole part and decimals are rounded as one row of digits, so that a carry passes over the
    // point. The last ADecimals digits are the decimals again afterwards.
    QString digits = whole + frac;
    if (roundUp) {
        int i = int(digits.size()) - 1;
        for (; i >= 0; --i) {
            if (digits[i] == u'9') {
                digits[i] = u'0';
            } else {
                digits[i] = QChar(digits[i].unicode() + 1);
                break;
            }
        }
        // The carry ran out of the front, every digit having been a 9: "9.99" to one place has the
        // digits "99", which turn to "00" and then "100", giving "10.0".
        if (i < 0)
            digits.prepend(u'1');
    }
    QString w = digits.left(digits.size() - ADecimals);
    while (w.size() > 1 && w.startsWith(u'0'))
        w.remove(0, 1);
    const QString f = digits.right(ADecimals);
    // A value that rounds to nothing loses its minus: "-0.004" to two places is "0.00", not
    // "-0.00".
    bool zero = true;
    for (QChar c : w + f)
        zero = zero && c == u'0';
    return (negative && !zero ? QStringLiteral("-") : QString()) + w + (ADecimals > 0 ? u'.' + f : QString());
}

// Names in column order, upper case, at most 10 characters and all different. Two columns
// SUBSCRIBER_ID and SUBSCRIBER_NAME become SUBSCRIBER and SUBSCRIBE1.
QStringList DbfFieldNames(const QList<TTableColumn> &AColumns)
{
    QStringList out;
    QSet<QString> used;
    for (const TTableColumn &c : AColumns) {
        const QString base = QString(c.Name).replace(u'$', u'_').toUpper();
        QString name = base.left(10);
        // The number replaces the end of the name only where there is no room for it: a second ID
        // becomes ID1, while a full name loses one character, or two from 10 on. Each candidate is
        // tested again, because a column may really bear that name.
        for (int n = 1; used.contains(name); ++n) {
            const QString suffix = QString::number(n);
            name = base.left(10 - suffix.size()) + suffix;
        }
        used.insert(name);
        out << name;
    }
    return out;
}

// The memo holds the string it was made for, so that no other string can take its place in
// memory while it is remembered (rows written one by one hold temporaries).
struct TDbfWriter::TMemo
{
    QString Text;
    QDate Day; // of a D column
    bool Set = false;
    QByteArray Field;
};

// Writes the whole header at once, before any row. ARows goes into it and is not corrected later,
// so the caller must know the count beforehand and write just as many rows.
TDbfWriter::TDbfWriter(QIODevice &ADevice, const QList<TTableColumn> &AColumns, TTableCodePage ACodePage,
                       const QDate &AToday, qsizetype ARows)
    : FDevice(ADevice), FColumns(AColumns),
      FCodePage(ACodePage == TTableCodePage::Dos ? TCodePage::Cp866 : TCodePage::Cp1251),
      FMemo(size_t(AColumns.size()))
{
    const QStringList names = DbfFieldNames(FColumns);
    for (const TTableColumn &c : FColumns) {
        // Widths are forced into the range used for the kind: 8 for a date, 1 to 254 for a text, 1
        // to 20 for a number. The header and the records both take them from FWidths, so the two
        // agree even when a column asks for more.
        const int w = c.Kind == TTableColumn::Date ? 8 : qBound(1, c.Width, c.Kind == TTableColumn::Char ? 254 : 20);
        FWidths.push_back(w);
        // The offset is taken before the width is added, so each field begins where the one before
        // it ends.
        FOffsets.push_back(FRecordLength);
        // At least one digit and the point must fit beside the decimals: a number of width 5 keeps
        // at most 3, as in "0.123".
        FDecimals.push_back(c.Kind == TTableColumn::Number ? qBound(0, c.Decimals, qMax(0, w - 2)) : 0);
        FRecordLength += w;
    }
    // A block of 32 bytes, one of 32 for each column and the closing byte; three columns make 129.
    // The array starts as zeros, so bytes not set below stay zero.
    const int headerLength = 32 + 32 * int(FColumns.size()) + 1;
    QByteArray out(headerLength, '\0');
    out[0] = 0x03;
    out[1] = char(AToday.year() - 1900);
    out[2] = char(AToday.month());
    out[3] = char(AToday.day());
    PutLe(out, 4, quint32(ARows), 4);
    PutLe(out, 8, quint32(headerLength), 2);
    PutLe(out, 10, quint32(FRecordLength), 2);
    // The code page mark has to go with the page the texts are encoded in, or a reader that trusts
    // it shows other letters.
    out[29] = char(ACodePage == TTableCodePage::Dos ? 0x26 : 0xC9);
    for (int i = 0; i < FColumns.size(); ++i) {
        const TTableColumn &c = FColumns[i];
        const int at = 32 + 32 * i;
        // At most 10 bytes are copied into the 11 before the type letter, so a zero always ends
        // the name.
        const QByteArray name = Encode(names[i], ACodePage).left(10);
        for (int k = 0; k < name.size(); ++k)
            out[at + k] = name[k];
        out[at + 11] = c.Kind == TTableColumn::Char ? 'C' : c.Kind == TTableColumn::Number ? 'N' : 'D';
        out[at + 16] = char(FWidths[size_t(i)]);
        out[at + 17] = char(FDecimals[size_t(i)]);
    }
    out[headerLength - 1] = 0x0D;
    FDevice.write(out);
    // Records are filled in place in a 1 MiB buffer (a big file goes out in fewer, larger writes):
    // a record of blanks and zero numbers first (what null cells are), then each value into its field.
    FBlank = QByteArray(FRecordLength, ' ');
    for (int i = 0; i < FColumns.size(); ++i)
        if (FColumns[i].Kind == TTableColumn::Number)
            PutNumber(FBlank.data() + FOffsets[size_t(i)], QStringLiteral("0"), FDecimals[size_t(i)], FWidths[size_t(i)]);
    // EndRow empties the buffer once it reaches 1 MiB, so it can exceed that by less than one
    // record, and Finish adds one byte. With this reserve it need not move while it fills.
    FBuffer.reserve((1 << 20) + FRecordLength + 1);
}

// Stands here because the memo type is complete only in this file. It writes nothing: rows still
// in the buffer reach the device only through Finish.
TDbfWriter::~TDbfWriter() = default;

// Opens a record at the end of the buffer. FRecord points into the buffer, which therefore must
// not grow until EndRow; the setters may be called only in between, and cells they leave out keep
// the blank record's bytes.
void TDbfWriter::BeginRow()
{
    const qsizetype at = FBuffer.size();
    FBuffer.resize(at + FRecordLength);
    FRecord = FBuffer.data() + at;
    std::memcpy(FRecord, FBlank.constData(), size_t(FRecordLength)); // the first blank: not deleted
}

void TDbfWriter::SetText(int AColumn, const QString &AText)
{
    // A text that is the same string as the one before it in this column (a shared QString, as the
    // loaders hand out for repeated values) gets the field bytes made for that one.
    static const QString zero = QStringLiteral("0");
    const TTableColumn &c = FColumns[AColumn];
    const int w = FWidths[size_t(AColumn)];
    char *field = FRecord + FOffsets[size_t(AColumn)];
    // An empty number becomes the one static "0", so that a run of empty ones shares its data and
    // hits the memo below.
    const QString &text = c.Kind == TTableColumn::Number && AText.isEmpty() ? zero : AText;
    TMemo &m = FMemo[size_t(AColumn)];
    // Compares address and length, not characters. Equal strings with separate data simply miss
    // and are formatted again, which costs time but gives the same bytes.
    if (m.Set && m.Text.constData() == text.constData() && m.Text.size() == text.size()) {
        std::memcpy(field, m.Field.constData(), size_t(w));
        return;
    }
    if (c.Kind == TTableColumn::Char) {
        // A character outside the basic plane is two units and one byte, so twice the width is
        // enough to fill the field.
        FScratch.resize(0);
        AppendCodePage(FScratch, QStringView(text).left(2 * w), FCodePage);
        const qsizetype n = qMin<qsizetype>(FScratch.size(), w);
        std::memcpy(field, FScratch.constData(), size_t(n));
        std::memset(field + n, ' ', size_t(w - n));
    } else if (c.Kind == TTableColumn::Number) {
        PutNumber(field, text, FDecimals[size_t(AColumn)], w);
    } else {
        SetDate(AColumn, QDate::fromString(text, Qt::ISODate));
        return;
    }
    // Taken after the field is finished, so the remembered bytes include padding, or the stars of
    // a number that was too wide, and can be copied over as they are.
    m.Text = text;
    m.Set = true;
    m.Field.resize(w);
    std::memcpy(m.Field.data(), field, size_t(w));
}

void TDbfWriter::SetDate(int AColumn, const QDate &ADate)
{
    char *field = FRecord + FOffsets[size_t(AColumn)];
    const int w = FWidths[size_t(AColumn)];
    std::memset(field, ' ', size_t(w));
    // A date for a text or number column goes on as ISO text, while SetText sends the text of a
    // date column here. Each hands over only for the other's kind of column, so the two cannot
    // call each other in a circle.
    if (FColumns[AColumn].Kind != TTableColumn::Date) {
        if (ADate.isValid())
            SetText(AColumn, ADate.toString(Qt::ISODate));
        return;
    }
    if (!ADate.isValid())
        return; // dates are left-aligned: a null one is blanks
    // The same day as the one before it in this column is not taken apart again.
    TMemo &m = FMemo[size_t(AColumn)];
    if (m.Set && m.Day == ADate) {
        std::memcpy(field, m.Field.constData(), 8);
        return;
    }
    int y = 0, mo = 0, day = 0;
    ADate.getDate(&y, &mo, &day);
    // The year is filled from its last digit back, year, month and day following without
    // separators: 5 March 2024 is "20240305".
    for (int k = 3; k >= 0; --k, y /= 10)
        field[k] = char('0' + y % 10);
    field[4] = char('0' + mo / 10);
    field[5] = char('0' + mo % 10);
    field[6] = char('0' + day / 10);
    field[7] = char('0' + day % 10);
    m.Day = ADate;
    m.Set = true;
    m.Field = QByteArray(field, 8);
}

// Closes the record. The buffer is written only here, between records, as emptying it earlier
// would pull it away from under FRecord.
void TDbfWriter::EndRow()
{
    FRecord = nullptr;
    if (FBuffer.size() >= (1 << 20)) {
        FDevice.write(FBuffer);
        FBuffer.resize(0);
    }
}

// Sends a variant to the setter for its column. A string is passed by reference to the variant's
// own data, so values the rows share keep the address the memo compares. A null number becomes
// zero, a null text or date blanks.
void TDbfWriter::PutValue(int AColumn, const QVariant &AValue)
{
    static const QMetaType stringType = QMetaType::fromType<QString>();
    if (FColumns[AColumn].Kind == TTableColumn::Date)
        SetDate(AColumn, AValue.isNull() ? QDate() : AValue.toDate());
    else if (AValue.isValid() && AValue.metaType() == stringType)
        SetText(AColumn, *static_cast<const QString *>(AValue.constData()));
    else if (AValue.isValid() && !AValue.isNull())
        SetText(AColumn, AValue.toString());
    else if (FColumns[AColumn].Kind == TTableColumn::Number)
        SetText(AColumn, QString());
    else
        std::memset(FRecord + FOffsets[size_t(AColumn)], ' ', size_t(FWidths[size_t(AColumn)]));
}

// A row shorter than the columns leaves the remaining fields as null cells; values beyond the last
// column are ignored.
void TDbfWriter::Write(const TTableRow &ARow)
{
    BeginRow();
    for (int i = 0; i < FColumns.size() && i < ARow.size(); ++i)
        PutValue(i, ARow.at(i));
    EndRow();
}

// Must be called once, after the last EndRow: it adds the end mark and writes what is left in the
// buffer. A table without rows still gets its header and this mark.
void TDbfWriter::Finish()
{
    FBuffer += char(0x1A);
    FDevice.write(FBuffer);
    FBuffer.resize(0);
}

void WriteDbf(QIODevice &ADevice, const TTable &ATable, TTableCodePage ACodePage, const QDate &AToday)
{
    TDbfWriter w(ADevice, ATable.Columns, ACodePage, AToday, ATable.Rows.size());
    for (const TTableRow &row : ATable.Rows)
        w.Write(row);
    w.Finish();
}

QByteArray DbfBytes(const TTable &ATable, TTableCodePage ACodePage, const QDate &AToday)
{
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    WriteDbf(b, ATable, ACodePage, AToday);
    return out;
}

// The text file's cells written straight as bytes: the same as quoting each value and encoding
// the joined line, as the quotes and commas between the values are plain ASCII. The bytes are
// filled in place and cut to their length at the end.
class TCsvOut
{
public:
    TCsvOut(QByteArray &AOut, TTableCodePage ACodePage, int AColumns)
        : FOut(AOut), FCodePage(ACodePage == TTableCodePage::Dos ? TCodePage::Cp866 : TCodePage::Cp1251),
          FMemo(size_t(AColumns))
    {
    }
    // Until this runs, FOut is longer than its contents and its tail is unused room. Whoever owns
    // the array must let this object go before using the bytes, and must keep the array alive
    // until then.
    ~TCsvOut() { FOut.truncate(FLength); }

    qsizetype Length() const { return FLength; }
    // The bytes so far to ADevice; the next ones fill the same room again.
    void Flush(QIODevice &ADevice)
    {
        if (FLength)
            ADevice.write(FOut.constData(), FLength);
        FLength = 0;
    }

    // A text of column AColumn (-1: none to remember it by); a text that is the same string as the
    // one before it in its column (shared, as the loaders hand out repeated values) gets the bytes
    // made for that one.
    void Text(QStringView AText, int AColumn = -1, const QString *AShared = nullptr)
    {
        // The memo is used only when both a column and the string itself are given; AShared must
        // be the string AText looks at, since it is the one remembered.
        TMemo *m = AColumn >= 0 && AShared ? &FMemo[size_t(AColumn)] : nullptr;
        if (m && m->Set && m->Text.constData() == AShared->constData() && m->Text.size() == AShared->size()) {
            Put(m->Bytes.constData(), m->Bytes.size());
            return;
        }
        const char16_t *p = AText.utf16();
        const qsizetype n = AText.size();
        bool ascii = true, plain = true;
        for (qsizetype k = 0; k < n; ++k) {
            const char16_t c = p[k];
            ascii = ascii && c < 0x80;
            plain = plain && c != u'\t' && c != u'\n' && c != u'\r' && c != u'"';
        }
        // Plain ASCII goes straight into the output. A text with a memo takes the longer way even
        // so, because its finished bytes must exist apart from the output to be remembered.
        if (ascii && plain && !m) {
            Room(n + 2);
            // The pointer is taken after Room, which may move the array.
            char *q = FOut.data() + FLength;
            *q++ = '"';
            for (qsizetype k = 0; k < n; ++k)
                *q++ = char(p[k]);
            *q = '"';
            FLength += n + 2;
            return;
        }
        FScratch.resize(0);
        FScratch += '"';
        if (plain) {
            AppendCodePage(FScratch, AText, FCodePage);
        } else {
            QString v = AText.toString();
            // Line breaks must not split a row and quotes must not end a cell: tabs and line feeds
            // go, a carriage return becomes a blank, a quote is doubled. So a"b, CR, LF, c is
            // written as a""b c.
            v.remove(u'\t').remove(u'\n').replace(u'\r', u' ').replace(QStringLiteral("\""), QStringLiteral("\"\""));
            AppendCodePage(FScratch, v, FCodePage);
        }
        FScratch += '"';
        Put(FScratch.constData(), FScratch.size());
        if (m) {
            m->Text = *AShared;
            m->Bytes = FScratch;
            m->Set = true;
        }
    }

    // A text of ASCII only that needs no quoting (numbers and dates).
    void Ascii(const char *AText, qsizetype ASize)
    {
        Room(ASize + 2);
        char *q = FOut.data() + FLength;
        *q++ = '"';
        // Null cells come with a null pointer and size 0, which must not reach memcpy; they are
        // written as two quotes.
        if (ASize)
            std::memcpy(q, AText, size_t(ASize));
        q[ASize] = '"';
        FLength += ASize + 2;
    }

    // The same padding as in the dBase field but without alignment or a width limit: "12.5" with
    // two decimals is "12.50" in quotes.
    void Number(const QString &ADecimal, int ADecimals)
    {
        qsizetype dot = -1, decimals = 0;
        // Digits, a point and all the decimals must fit in FCell; the sum is an upper bound, as
        // decimals already in the text are counted twice. Longer or unusual numbers go through
        // FixedDecimal.
        if (PlainDecimal(ADecimal, ADecimals, dot, decimals) && ADecimal.size() + ADecimals + 1 < qsizetype(sizeof FCell)) {
            char *q = FCell;
            const QChar *s = ADecimal.constData();
            for (qsizetype k = 0; k < ADecimal.size(); ++k)
                *q++ = char(s[k].unicode());
            if (ADecimals > 0) {
                if (dot < 0)
                    *q++ = '.';
                for (qsizetype k = decimals; k < ADecimals; ++k)
                    *q++ = '0';
            }
            Ascii(FCell, q - FCell);
            return;
        }
        Text(FixedDecimal(ADecimal, ADecimals));
    }

    void Day(const QDate &ADay)
    {
        int y = 0, m = 0, d = 0;
        ADay.getDate(&y, &m, &d);
        // The digits below are laid out for four-digit years. An invalid date comes out of getDate
        // as year 0, so it lands here too and gives an empty cell.
        if (y < 1 || y > 9999) {
            Text(ADay.toString(QStringLiteral("dd.MM.yyyy")));
            return;
        }
        const char t[10] = {char('0' + d / 10), char('0' + d % 10), '.', char('0' + m / 10), char('0' + m % 10), '.',
                            char('0' + y / 1000), char('0' + y / 100 % 10), char('0' + y / 10 % 10), char('0' + y % 10)};
        Ascii(t, 10);
    }

    void Comma() { Put(",", 1); }
    void EndLine() { Put("\r\n", 2); }
    // The first line: the columns' names.
    void Names(const QList<TTableColumn> &AColumns)
    {
        for (int i = 0; i < AColumns.size(); ++i) {
            if (i)
                Comma();
            Text(AColumns[i].Name);
        }
        EndLine();
    }

private:
    struct TMemo
    {
        QString Text; // held, so that no other string takes its place in memory
        QByteArray Bytes;
        bool Set = false;
    };

    void Put(const char *ABytes, qsizetype ASize)
    {
        Room(ASize);
        std::memcpy(FOut.data() + FLength, ABytes, size_t(ASize));
        FLength += ASize;
    }
    void Room(qsizetype ABytes)
    {
        // Doubling keeps the number of moves small as the output grows, and the extra 4096 gives a
        // small or empty array a start: with size 100, 90 used and 50 wanted it becomes 4236.
        if (FOut.size() - FLength < ABytes)
            FOut.resize(qMax(2 * FOut.size(), FLength + ABytes + 4096));
    }

    QByteArray &FOut;
    qsizetype FLength = 0;
    TCodePage FCodePage;
    std::vector<TMemo> FMemo;
    QByteArray FScratch;
    char FCell[64];
};

namespace {
constexpr qsizetype kCsvPiece = qsizetype(1) << 20;
}

// The buffer holds one piece and 65536 bytes more, so the row that crosses the limit usually fits
// without growing it. The line of names is put into it at once but reaches the device with the
// first flush.
TCsvWriter::TCsvWriter(QIODevice &ADevice, const QList<TTableColumn> &AColumns, TTableCodePage ACodePage)
    : FDevice(ADevice), FColumns(AColumns), FBytes(kCsvPiece + 65536, Qt::Uninitialized),
      FOut(std::make_unique<TCsvOut>(FBytes, ACodePage, int(AColumns.size())))
{
    FOut->Names(FColumns);
}

// Letting FOut go only cuts FBytes to its length; without Finish the last rows never reach the
// device.
TCsvWriter::~TCsvWriter() = default;

void TCsvWriter::BeginRow() { FNext = 0; }

// The cells before AColumn that were not set, as nulls, and the comma before AColumn's.
void TCsvWriter::Skip(int AColumn)
{
    // Columns must be set in ascending order, each at most once in a row, because the bytes go out
    // in sequence and cannot be inserted later.
    Q_ASSERT(AColumn >= FNext && AColumn < FColumns.size());
    // With column 0 set and column 3 next, this writes a comma and an empty cell for columns 1 and
    // 2, and the comma below then stands before column 3.
    for (; FNext < AColumn; ++FNext) {
        if (FNext)
            FOut->Comma();
        FOut->Ascii(nullptr, 0);
    }
    if (AColumn)
        FOut->Comma();
    // Counts AColumn as written although its cell is not yet there, so the caller must put exactly
    // one cell next.
    FNext = AColumn + 1;
}

void TCsvWriter::SetText(int AColumn, const QString &AText)
{
    Skip(AColumn);
    const TTableColumn &c = FColumns[AColumn];
    switch (c.Kind) {
    case TTableColumn::Date: FOut->Text(CellText(c, AText)); break;
    case TTableColumn::Number: FOut->Number(AText, c.Decimals); break;
    case TTableColumn::Char: FOut->Text(AText, AColumn, &AText); break;
    }
}

void TCsvWriter::SetDate(int AColumn, const QDate &ADate)
{
    Skip(AColumn);
    const TTableColumn &c = FColumns[AColumn];
    if (!ADate.isValid())
        FOut->Ascii(nullptr, 0);
    else if (c.Kind == TTableColumn::Date)
        FOut->Day(ADate);
    else
        FOut->Text(CellText(c, ADate));
}

// Fills the cells after the last one set, so each line has as many cells as there are columns; a
// row with nothing set becomes a line of empty ones.
void TCsvWriter::EndRow()
{
    for (; FNext < FColumns.size(); ++FNext) {
        if (FNext)
            FOut->Comma();
        FOut->Ascii(nullptr, 0);
    }
    FOut->EndLine();
    // Checked only after a whole line, so each write but the one from Finish is at least 1 MiB and
    // ends with a line.
    if (FOut->Length() >= kCsvPiece)
        FOut->Flush(FDevice);
}

void TCsvWriter::Finish() { FOut->Flush(FDevice); }

QByteArray CsvBytes(const TTable &ATable, TTableCodePage ACodePage)
{
    static const QMetaType stringType = QMetaType::fromType<QString>(), dateType = QMetaType::fromType<QDate>();
    // Room for rows of some length at once, so that a big table is seldom moved while it grows.
    QByteArray out(qsizetype(ATable.Rows.size() + 1) * (16 + 8 * ATable.Columns.size()), Qt::Uninitialized);
    {
    // The block around this object ends its life before the return: its destructor cuts off the
    // unused, uninitialized end of the array.
    TCsvOut csv(out, ACodePage, int(ATable.Columns.size()));
    csv.Names(ATable.Columns);
    const int n = int(ATable.Columns.size());
    for (const TTableRow &row : ATable.Rows) {
        for (int i = 0; i < n; ++i) {
            if (i)
                csv.Comma();
            const TTableColumn &c = ATable.Columns[i];
            // A text is never a null value: it is asked first.
            const bool str = i < row.size() && row.at(i).metaType() == stringType;
            // A row shorter than the columns counts as having nulls at its end.
            if (!str && (i >= row.size() || row.at(i).isNull())) {
                csv.Ascii(nullptr, 0);
                continue;
            }
            const QVariant &v = row.at(i);
            switch (c.Kind) {
            case TTableColumn::Date:
                if (v.metaType() == dateType)
                    csv.Day(*static_cast<const QDate *>(v.constData()));
                else
                    csv.Text(CellText(c, v));
                break;
            case TTableColumn::Number:
                csv.Number(str ? *static_cast<const QString *>(v.constData()) : v.toString(), c.Decimals);
                break;
            case TTableColumn::Char:
                // Only a string stored in the row can be remembered for its column; a text made by
                // toString is a temporary and goes without a memo.
                if (str)
                    csv.Text(*static_cast<const QString *>(v.constData()), i, static_cast<const QString *>(v.constData()));
                else
                    csv.Text(v.toString());
                break;
            }
        }
        csv.EndLine();
    }
    }
    return out;
}

// In a dBase file a text is checked only as far as its field reaches, by the same 1 to 254 bounds
// the writer uses, so a character that is cut off anyway causes no warning. The limit -1 means the
// whole text.
TCodePageCheck::TCodePageCheck(const QList<TTableColumn> &AColumns, TTableCodePage ACodePage, bool ADbf)
    : FCodePage(ACodePage == TTableCodePage::Dos ? TCodePage::Cp866 : TCodePage::Cp1251), FMemo(size_t(AColumns.size()))
{
    for (const TTableColumn &c : AColumns)
        FLimits.push_back(ADbf && c.Kind == TTableColumn::Char ? qBound(1, c.Width, 254) : -1);
}

bool TCodePageCheck::Fits(int AColumn, const QString &AText)
{
    TMemo &m = FMemo[size_t(AColumn)];
    if (m.Set && m.Text.constData() == AText.constData() && m.Text.size() == AText.size())
        return m.Fits;
    const int limit = FLimits[size_t(AColumn)];
    const QStringView v = limit < 0 ? QStringView(AText) : QStringView(AText).left(limit);
    bool fits = true;
    // ASCII is the same in both code pages, so only a text with some other character needs the
    // trip below.
    for (QChar c : v)
        if (c.unicode() >= 0x80) {
            fits = false;
            break;
        }
    if (!fits) {
        const QString text = v.toString();
        // The text is encoded and decoded again: a character the page does not have comes back as
        // something else, so the two texts differ.
        fits = FromCodePage(ToCodePage(text, FCodePage), FCodePage) == text;
    }
    m.Text = AText;
    m.Fits = fits;
    m.Set = true;
    return fits;
}

QString TCodePageCheck::Warning(qsizetype ARow) const
{
    return QStringLiteral("строка %1 - символы, которых нет в кодировке %2, заменены на \"?\"")
        .arg(ARow)
        .arg(FCodePage == TCodePage::Cp866 ? QStringLiteral("cp866") : QStringLiteral("windows-1251"));
}

// At most one warning for a row, however many of its cells have such characters, with rows counted
// from 1. Only strings in text columns are looked at.
QStringList CodePageWarnings(const TTable &ATable, TTableCodePage ACodePage, bool ADbf)
{
    static const QMetaType stringType = QMetaType::fromType<QString>();
    TCodePageCheck check(ATable.Columns, ACodePage, ADbf);
    QStringList out;
    for (qsizetype r = 0; r < ATable.Rows.size(); ++r) {
        const TTableRow &row = ATable.Rows[r];
        for (int i = 0; i < ATable.Columns.size() && i < row.size(); ++i)
            if (ATable.Columns[i].Kind == TTableColumn::Char && row[i].metaType() == stringType
                && !check.Fits(i, *static_cast<const QString *>(row[i].constData()))) {
                out << check.Warning(r + 1);
                break;
            }
    }
    return out;
}
