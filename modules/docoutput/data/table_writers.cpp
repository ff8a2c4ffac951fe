// The dBase and text writers of flat tables (see the header).
#include "docoutput/data/table_writers.h"

#include "ground/codepage.h"

#include <QBuffer>
#include <QSet>

#include <cstring>
#include <vector>

namespace {

const QVariant kNull;

QByteArray Encode(const QString &AText, TTableCodePage ACodePage)
{
    return ACodePage == TTableCodePage::Dos ? ToOem(AText) : ToAnsi(AText);
}

void PutLe(QByteArray &AOut, int AAt, quint32 AValue, int ABytes)
{
    for (int i = 0; i < ABytes; ++i)
        AOut[AAt + i] = char((AValue >> (8 * i)) & 0xff);
}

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
    ADot = -1;
    const QChar *p = ADecimal.constData();
    for (qsizetype k = 0; k < n; ++k) {
        const char16_t c = p[k].unicode();
        if (c == u'.' && ADot < 0)
            ADot = k;
        else if (c < u'0' || c > u'9')
            return false;
    }
    ADecimalsHad = ADot < 0 ? 0 : n - ADot - 1;
    const bool leadingZero = n > 1 && p[0] == u'0' && p[1] != u'.';
    return !leadingZero && ADecimalsHad <= ADecimals && !(ADot >= 0 && ADecimalsHad == 0);
}

// ADecimal exactly with ADecimals places, right-aligned in AWidth bytes, all "*" when too wide.
void AppendNumber(QByteArray &AOut, const QString &ADecimal, int ADecimals, int AWidth)
{
    qsizetype dot = -1, decimals = 0;
    if (PlainDecimal(ADecimal, ADecimals, dot, decimals)) {
        const qsizetype len = ADecimal.size() + (ADecimals > 0 ? (dot < 0 ? 1 : 0) + ADecimals - decimals : 0);
        if (len > AWidth) {
            AOut.append(AWidth, '*');
            return;
        }
        AOut.append(AWidth - len, ' ');
        for (QChar ch : ADecimal)
            AOut += char(ch.unicode());
        if (ADecimals > 0) {
            if (dot < 0)
                AOut += '.';
            AOut.append(ADecimals - decimals, '0');
        }
        return;
    }
    const QString t = FixedDecimal(ADecimal, ADecimals);
    if (t.size() > AWidth) {
        AOut.append(AWidth, '*');
        return;
    }
    AOut.append(AWidth - t.size(), ' ');
    for (QChar ch : t)
        AOut += char(ch.unicode());
}

} // namespace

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
    if (t.startsWith(u'-') || t.startsWith(u'+')) {
        negative = t.startsWith(u'-');
        t.remove(0, 1);
    }
    const qsizetype dot = t.indexOf(u'.');
    QString whole = dot < 0 ? t : t.left(dot), frac = dot < 0 ? QString() : t.mid(dot + 1);
    for (const QString &part : {whole, frac})
        for (QChar c : part)
            if (!c.isDigit())
                return FixedDecimal(QStringLiteral("0"), ADecimals);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    const bool roundUp = frac.size() > ADecimals && frac.at(ADecimals) >= u'5';
    frac = frac.left(ADecimals).leftJustified(ADecimals, u'0');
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
        if (i < 0)
            digits.prepend(u'1');
    }
    QString w = digits.left(digits.size() - ADecimals);
    while (w.size() > 1 && w.startsWith(u'0'))
        w.remove(0, 1);
    const QString f = digits.right(ADecimals);
    bool zero = true;
    for (QChar c : w + f)
        zero = zero && c == u'0';
    return (negative && !zero ? QStringLiteral("-") : QString()) + w + (ADecimals > 0 ? u'.' + f : QString());
}

QStringList DbfFieldNames(const QList<TTableColumn> &AColumns)
{
    QStringList out;
    QSet<QString> used;
    for (const TTableColumn &c : AColumns) {
        const QString base = QString(c.Name).replace(u'$', u'_').toUpper();
        QString name = base.left(10);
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
    bool Set = false;
    QByteArray Field;
};

TDbfWriter::TDbfWriter(QIODevice &ADevice, const QList<TTableColumn> &AColumns, TTableCodePage ACodePage,
                       const QDate &AToday, qsizetype ARows)
    : FDevice(ADevice), FColumns(AColumns),
      FCodePage(ACodePage == TTableCodePage::Dos ? TCodePage::Cp866 : TCodePage::Cp1251),
      FMemo(size_t(AColumns.size()))
{
    const QStringList names = DbfFieldNames(FColumns);
    int recordLength = 1;
    for (const TTableColumn &c : FColumns) {
        const int w = c.Kind == TTableColumn::Date ? 8 : qBound(1, c.Width, c.Kind == TTableColumn::Char ? 254 : 20);
        FWidths << w;
        recordLength += w;
    }
    const int headerLength = 32 + 32 * int(FColumns.size()) + 1;
    QByteArray out(headerLength, '\0');
    out[0] = 0x03;
    out[1] = char(AToday.year() - 1900);
    out[2] = char(AToday.month());
    out[3] = char(AToday.day());
    PutLe(out, 4, quint32(ARows), 4);
    PutLe(out, 8, quint32(headerLength), 2);
    PutLe(out, 10, quint32(recordLength), 2);
    out[29] = char(ACodePage == TTableCodePage::Dos ? 0x26 : 0xC9);
    for (int i = 0; i < FColumns.size(); ++i) {
        const TTableColumn &c = FColumns[i];
        const int at = 32 + 32 * i;
        const QByteArray name = Encode(names[i], ACodePage).left(10);
        for (int k = 0; k < name.size(); ++k)
            out[at + k] = name[k];
        out[at + 11] = c.Kind == TTableColumn::Char ? 'C' : c.Kind == TTableColumn::Number ? 'N' : 'D';
        out[at + 16] = char(FWidths[i]);
        const int decimals = c.Kind == TTableColumn::Number ? qBound(0, c.Decimals, qMax(0, FWidths[i] - 2)) : 0;
        out[at + 17] = char(decimals);
    }
    out[headerLength - 1] = 0x0D;
    FDevice.write(out);
    // Records are built in place in a 64 KiB buffer: no value is copied to a record of its own,
    // texts are encoded straight into their field.
    FBuffer.reserve(65536 + 2 * recordLength + 512);
}

TDbfWriter::~TDbfWriter() = default;

void TDbfWriter::Write(const TTableRow &ARow)
{
    // A text cell that holds the same string as the cell above it (a shared QString, as the
    // loaders hand out for repeated values) gets the field bytes made for that one.
    static const QMetaType stringType = QMetaType::fromType<QString>();
    static const QString zero = QStringLiteral("0");
    QByteArray &buffer = FBuffer;
    buffer += ' '; // not deleted
    for (int i = 0; i < FColumns.size(); ++i) {
        const TTableColumn &c = FColumns[i];
        const QVariant &v = i < ARow.size() ? ARow.at(i) : kNull;
        const int w = FWidths[i];
        const qsizetype at = buffer.size();
        if (c.Kind != TTableColumn::Date) {
            // Only strings the table holds are remembered: a converted value is a temporary.
            const bool valid = v.isValid();
            const QString *held = valid && v.metaType() == stringType ? static_cast<const QString *>(v.constData()) : nullptr;
            const bool null = !held && (!valid || v.isNull());
            if (null && c.Kind == TTableColumn::Number)
                held = &zero;
            TMemo &m = FMemo[size_t(i)];
            if (held && m.Set && m.Text.constData() == held->constData() && m.Text.size() == held->size()) {
                buffer.append(m.Field);
                continue;
            }
            if (c.Kind == TTableColumn::Char) {
                if (!null) {
                    const QString converted = held ? QString() : v.toString();
                    const QString &text = held ? *held : converted;
                    // A character outside the basic plane is two units and one byte, so twice the
                    // width is enough to fill the field.
                    AppendCodePage(buffer, QStringView(text).left(2 * w), FCodePage);
                    if (buffer.size() > at + w)
                        buffer.truncate(at + w);
                }
            } else {
                AppendNumber(buffer, held ? *held : v.toString(), qBound(0, c.Decimals, qMax(0, w - 2)), w);
            }
            if (buffer.size() < at + w)
                buffer.append(at + w - buffer.size(), ' ');
            if (held) {
                m.Text = *held;
                m.Set = true;
                m.Field.resize(w);
                std::memcpy(m.Field.data(), buffer.constData() + at, size_t(w));
            }
            continue;
        }
        const QDate d = v.isNull() ? QDate() : v.toDate();
        if (d.isValid()) {
            int y = 0, mo = 0, day = 0;
            d.getDate(&y, &mo, &day);
            char digits[8];
            for (int k = 3; k >= 0; --k, y /= 10)
                digits[k] = char('0' + y % 10);
            digits[4] = char('0' + mo / 10);
            digits[5] = char('0' + mo % 10);
            digits[6] = char('0' + day / 10);
            digits[7] = char('0' + day % 10);
            buffer.append(digits, 8);
        }
        // Dates are left-aligned: a null one is blanks.
        if (buffer.size() < at + w)
            buffer.append(at + w - buffer.size(), ' ');
    }
    if (buffer.size() >= 65536) {
        FDevice.write(buffer);
        buffer.resize(0);
    }
}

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

QByteArray CsvBytes(const TTable &ATable, TTableCodePage ACodePage)
{
    auto line = [&](const QStringList &AValues) {
        QStringList quoted;
        for (QString v : AValues) {
            v.remove(u'\t').remove(u'\n').replace(u'\r', u' ').replace(QStringLiteral("\""), QStringLiteral("\"\""));
            quoted << u'"' + v + u'"';
        }
        return Encode(quoted.join(u','), ACodePage) + "\r\n";
    };
    QStringList header;
    for (const TTableColumn &c : ATable.Columns)
        header << c.Name;
    QByteArray out = line(header);
    for (const TTableRow &row : ATable.Rows) {
        QStringList values;
        for (int i = 0; i < ATable.Columns.size(); ++i)
            values << CellText(ATable.Columns[i], row.value(i));
        out += line(values);
    }
    return out;
}
