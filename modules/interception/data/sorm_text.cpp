// The text rules of the subscriber-data export files (see the header).
#include "interception/data/sorm_text.h"

#include "ground/codepage.h"

namespace {

bool IsBlankOrControl(QChar C)
{
    return C.unicode() <= 32 || C.unicode() == 0x7F;
}

// Appends the value trimmed of blanks and control characters, double quotes as apostrophes,
// line breaks and other control characters as blanks, runs of blanks as one.
void AppendCleaned(QString &Out, QStringView Value)
{
    const QChar *p = Value.data();
    qsizetype b = 0, e = Value.size();
    while (b < e && IsBlankOrControl(p[b]))
        ++b;
    while (e > b && IsBlankOrControl(p[e - 1]))
        --e;
    if (b == e)
        return;
    // Written in place: the cleaned value is never longer than the value.
    const qsizetype from = Out.size();
    Out.resize(from + (e - b));
    QChar *o = Out.data() + from;
    bool blank = false;
    for (qsizetype i = b; i < e; ++i) {
        const QChar c = p[i];
        if (IsBlankOrControl(c)) {
            if (!blank)
                *o++ = u' ';
            blank = true;
            continue;
        }
        blank = false;
        *o++ = c == u'"' ? QChar(u'\'') : c;
    }
    Out.truncate(o - Out.constData());
}

QString Latin(QChar C)
{
    static const char *const table[32] = {"A", "B", "V", "G", "D", "E", "J", "Z", "I", "J", "K",
                                          "L", "M", "N", "O", "P", "R", "S", "T", "U", "F", "X",
                                          "C", "C", "S", "S", "-", "Y", "-", "E", "U", "Q"};
    const ushort u = C.unicode();
    if (u >= 0x0410 && u <= 0x042F)
        return QString::fromLatin1(table[u - 0x0410]);
    return QString(C);
}

bool SameAsEmpty(const TAddress &A)
{
    return A.AddressId == 0 && A.ZipCode.isEmpty() && A.CountryID == 0 && A.CityID == 0 && A.StreetID == 0
           && A.PlaceID == 0 && A.House.isEmpty() && A.Room.isEmpty() && A.NonStdAddr.isEmpty() && A.Remark.isEmpty()
           && A.HouseRec.IsClear() && A.FiasAOGuid.isEmpty() && A.FiasAOIds.isEmpty() && A.FiasHouseGuid.isEmpty()
           && A.FiasHouseId.isEmpty() && A.FiasPostalCode.isEmpty() && A.FiasHouse.isEmpty();
}

// The value's digits with leading zeros up to the width.
void AppendPadded(QString &Out, int Value, int Width)
{
    char digits[12];
    int n = 0;
    unsigned v = unsigned(Value < 0 ? -Value : Value);
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v && n < 11);
    if (Value < 0)
        Out += u'-';
    for (int i = n; i < Width; ++i)
        Out += u'0';
    while (n > 0)
        Out += QChar(char16_t(digits[--n]));
}

} // namespace

QByteArray ExportLine(const QString &Line)
{
    QByteArray bytes;
    AppendExportLine(bytes, Line);
    return bytes;
}

void AppendExportLine(QByteArray &Bytes, QStringView Line)
{
    AppendCodePage(Bytes, Line, TCodePage::Cp1251);
    Bytes.append("\r\n", 2);
}

void AppendQuotedValue(QString &Line, QStringView Value)
{
    Line += u'"';
    AppendCleaned(Line, Value);
    Line += u'"';
}

void AppendQuotedExportValue(QByteArray &Bytes, QStringView Value, char Divider)
{
    const char16_t *p = Value.utf16();
    qsizetype b = 0, e = Value.size();
    while (b < e && IsBlankOrControl(p[b]))
        ++b;
    while (e > b && IsBlankOrControl(p[e - 1]))
        --e;
    // One byte per character at most, the divider and the quotes.
    qsizetype at = Bytes.size();
    Bytes.resize(at + (e - b) + 3);
    char *o = Bytes.data() + at;
    if (Divider)
        *o++ = Divider;
    *o++ = '"';
    bool blank = false;
    for (qsizetype i = b; i < e;) {
        const char16_t c = p[i];
        if (c < 0x80) {
            // The cleaning touches these characters only.
            if (c <= 32 || c == 0x7F) {
                if (!blank)
                    *o++ = ' ';
                blank = true;
            } else {
                *o++ = c == u'"' ? '\'' : char(c);
                blank = false;
            }
            ++i;
            continue;
        }
        // The Cyrillic letters of CP1251 are one range and two outliers (Ё, ё): most text of the
        // files, so it does not go round the code page's tables.
        if (c >= 0x410 && c <= 0x44F) {
            *o++ = char(c - 0x350);
            blank = false;
            ++i;
            continue;
        }
        if (c == 0x401 || c == 0x451) {
            *o++ = c == 0x401 ? '\xA8' : '\xB8';
            blank = false;
            ++i;
            continue;
        }
        // A run of other characters goes through the code page as it stands (a surrogate
        // pair stays in one run).
        qsizetype j = i + 1;
        while (j < e && p[j] >= 0x80 && !(p[j] >= 0x401 && p[j] <= 0x451))
            ++j;
        Bytes.truncate(o - Bytes.constData());
        AppendCodePage(Bytes, Value.sliced(i, j - i), TCodePage::Cp1251);
        at = Bytes.size();
        Bytes.resize(at + (e - j) + 1);
        o = Bytes.data() + at;
        blank = false;
        i = j;
    }
    *o++ = '"';
    Bytes.truncate(o - Bytes.constData());
}

QString ExportRow(const QStringList &Values, const QString &Divider, TQuotationsMode QuotationsMode)
{
    qsizetype size = 0;
    for (const QString &v : Values)
        size += v.size() + 2 + Divider.size();
    QString line;
    line.reserve(size);
    QString cleaned;
    for (int i = 0; i < Values.size(); ++i) {
        if (i > 0)
            line += Divider;
        if (QuotationsMode == qmAlways) {
            AppendQuotedValue(line, Values.at(i));
            continue;
        }
        cleaned.clear();
        AppendCleaned(cleaned, Values.at(i));
        if (!Divider.isEmpty() && cleaned.contains(Divider))
            line += u'"' + cleaned + u'"';
        else
            line += cleaned;
    }
    return line;
}

QString MakeFileNamePrefix(int Counter, const QString &Code)
{
    const QString upper = Code.toUpper();
    QString prefix;
    int kept = 0;
    for (QChar c : upper) {
        if (kept == 4)
            break;
        const ushort u = c.unicode();
        const bool keep = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 0x0410 && u <= 0x042F);
        if (!keep)
            continue;
        prefix += Latin(c);
        ++kept;
    }
    if (prefix.isEmpty())
        return QString::number(Counter + 1) + u'_';
    if (Counter > 0)
        return prefix + QString::number(Counter) + u'_';
    return prefix;
}

QString SafeFileNamePart(const QString &Text)
{
    QString out;
    for (QChar c : Text) {
        const ushort u = c.unicode();
        if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u == '-')
            out += c;
    }
    return out;
}

QString FormatExportDate(const QDateTime &Date, const QString &Format)
{
    if (!Date.isValid())
        return QString();
    const QString f = Format.isEmpty() ? QStringLiteral("yyyy-mm-dd hh:nn:ss") : Format;
    const QDate d = Date.date();
    const QTime t = Date.time();
    QString out;
    out.reserve(f.size() + 4);
    for (int i = 0; i < f.size();) {
        const QChar c = f.at(i).toLower();
        int n = 1;
        while (i + n < f.size() && f.at(i + n).toLower() == c)
            ++n;
        switch (c.unicode()) {
        case 'y':
            n <= 2 ? AppendPadded(out, d.year() % 100, 2) : AppendPadded(out, d.year(), 4);
            break;
        case 'm':
            AppendPadded(out, d.month(), n == 1 ? 1 : 2);
            break;
        case 'd':
            AppendPadded(out, d.day(), n == 1 ? 1 : 2);
            break;
        case 'h':
            AppendPadded(out, t.hour(), n == 1 ? 1 : 2);
            break;
        case 'n':
            AppendPadded(out, t.minute(), n == 1 ? 1 : 2);
            break;
        case 's':
            AppendPadded(out, t.second(), n == 1 ? 1 : 2);
            break;
        default:
            out += QStringView(f).mid(i, n);
            break;
        }
        i += n;
    }
    return out;
}

QString FormatExportAddress(const QString &AddressText, const QString &Mask, bool KeepRaw, bool ClearIfStandard)
{
    QString result;
    TAddress a = TbvxAddress::EmptyAddress();
    if (!AddressText.isEmpty()) {
        TbvxAddress::Decode(AddressText, a);
        if (KeepRaw && Mask.isEmpty() && SameAsEmpty(a))
            result = AddressText;
        else
            result = TbvxAddress::Format(a, Mask.isEmpty() ? QStringLiteral("{Z,}{C},{S},{H},{O}") : Mask);
    }
    if (!Mask.isEmpty() && result == a.NonStdAddr)
        result.clear();
    if (Mask.isEmpty() && a.NonStdAddr.isEmpty() && ClearIfStandard)
        result.clear();
    return result;
}

TClientName SplitClientName(const QString &FullName)
{
    TClientName n;
    if (FullName.isEmpty())
        return n;
    n.FullName = FullName;
    const QStringList words = FullName.split(u' ', Qt::SkipEmptyParts);
    if (words.size() > 0)
        n.LastName = words.at(0).trimmed();
    if (words.size() > 1)
        n.FirstName = words.at(1).trimmed();
    if (words.size() > 2)
        n.Patronomic = words.at(2).trimmed();
    return n;
}

TIPAddress SplitIPAddress(const QString &Text)
{
    TIPAddress ip;
    const QString t = Text.trimmed();
    if (t.isEmpty())
        return ip;
    const QStringList parts = t.split(u'.');
    QString *parts4[4] = {&ip.IP1, &ip.IP2, &ip.IP3, &ip.IP4};
    for (int i = 0; i < 4 && i < parts.size(); ++i)
        *parts4[i] = parts.at(i).trimmed();
    return ip;
}

TDiapason SplitDiapason(const QString &Text)
{
    const int dash = Text.indexOf(u'-');
    if (dash < 0)
        return {Text, Text};
    return {Text.left(dash).trimmed(), Text.mid(dash + 1).trimmed()};
}

QString JoinNotEmpty(const QStringList &Values, const QString &Separator)
{
    QStringList kept;
    for (const QString &v : Values)
        if (!v.isEmpty())
            kept << v;
    return kept.join(Separator);
}
