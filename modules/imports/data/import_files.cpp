// The import engine's reading, mapping and conversion (see the header).
#include "imports/data/import_files.h"

#include "imports/data/dbf_reader.h"
#include "sheet/sheet_reader.h"

#include "ground/codepage.h"
#include "ground/exceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Ends a line at "\r", "\n" or the pair "\r\n", so files of mixed line ends are cut alike.
// "a\r\nb\n" gives "a" and "b": a closing line end adds no empty line, while a blank line in
// between stays as an empty string, which keeps the line numbers counted later right.
QStringList SplitLines(const QString &AText)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < AText.size(); ++i) {
        const QChar c = AText.at(i);
        if (c == u'\r' || c == u'\n') {
            lines << AText.mid(start, i - start);
            // Steps over the "\n" of a "\r\n" pair; without it such a file would show an empty
            // line after every real one.
            if (c == u'\r' && i + 1 < AText.size() && AText.at(i + 1) == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < AText.size())
        lines << AText.mid(start);
    return lines;
}

// CSV records may span lines inside quotes: join such lines back into one record.
QStringList CsvRecords(const QStringList &ALines)
{
    QStringList records;
    QString pending;
    bool open = false;
    for (const QString &line : ALines) {
        if (open)
            pending += u'\n' + line;
        else
            pending = line;
        // An odd number of quotes means a quoted value is still open at the end of the line. A
        // doubled quote inside a value adds two and leaves the parity alone, which agrees with how
        // SplitCsvLine reads the joined record.
        open = (pending.count(u'"') % 2) != 0;
        if (!open)
            records << pending;
    }
    // A quote that is never closed gathers the rest of the file into one last record instead of
    // losing it.
    if (open)
        records << pending;
    return records;
}

// The bank client's 1C exchange text: one row per payment order, a "СекцияДокумент=Платежное
// поручение" ... "КонецДокумента" block of Key=Value lines (documents of other kinds give
// nothing); fields are the keys met, letter case aside, in order of first appearance; a key of
// an empty value is not a field; the last document without its end still counts.
TImportTable ReadKlTo1C(const QStringList &ALines)
{
    TImportTable t;
    // Lower-cased key to column number; the name put into Fields keeps the spelling met first.
    QHash<QString, int> index;
    // Values of the document being read by column number. The map is sorted by that number, and
    // flush relies on it to append the columns from left to right.
    QMap<int, QString> current;
    bool inDoc = false;
    int docLine = 0;
    const auto flush = [&] {
        // A document that gave no values makes no row. This also makes the final flush harmless
        // when the last document was already closed.
        if (current.isEmpty())
            return;
        TImportTable::TRow row;
        row.LineNo = docLine;
        for (auto it = current.cbegin(); it != current.cend(); ++it) {
            // Columns known from earlier documents but absent from this one are filled with empty
            // strings, so that a value lands at its own index.
            while (row.Values.size() <= it.key())
                row.Values << QString();
            row.Values[it.key()] = it.value();
        }
        t.Rows << row;
        current.clear();
    };
    for (int i = 0; i < ALines.size(); ++i) {
        QString line = ALines[i];
        while (line.endsWith(u'\r') || line.endsWith(u'\n'))
            line.chop(1);
        // The first "=" splits the line, so a value may itself contain "=". A line without one is
        // all key, which is how "КонецДокумента" is recognised below.
        const qsizetype eq = line.indexOf(u'=');
        const QString key = eq < 0 ? line : line.left(eq);
        const QString value = eq < 0 ? QString() : line.mid(eq + 1);
        if (key == QStringLiteral("СекцияДокумент")) {
            if (value == QStringLiteral("Платежное поручение")) {
                inDoc = true;
                // The row is numbered by the line that opens its section, counted from 1, not by
                // the line of some value.
                docLine = i + 1;
            }
            continue;
        }
        if (key == QStringLiteral("КонецДокумента")) {
            flush();
            inDoc = false;
            continue;
        }
        // Skips lines outside a payment order, such as the exchange header. An empty value is
        // passed over before its key is looked up, so it cannot create a column.
        if (!inDoc || value.isEmpty())
            continue;
        auto it = index.find(key.toLower());
        if (it == index.end()) {
            it = index.insert(key.toLower(), t.Fields.size());
            t.Fields << key;
        }
        // A key repeated within one document keeps its last value.
        current[it.value()] = value;
    }
    flush();
    // Later documents can add columns after earlier rows were stored. If the first has two keys
    // and the second brings a third, the first row gets an empty third value here.
    for (auto &row : t.Rows)
        while (row.Values.size() < t.Fields.size())
            row.Values << QString();
    return t;
}

// Builds the table from rows already cut into values; the separated text formats, DBF and sheets
// all end here. Header and skip counts refer to positions in ARows before blank and comment rows
// are dropped.
TImportTable FromRows(const QList<QStringList> &ARows, const TImportReadOptions &O)
{
    TImportTable t;
    const int n = int(ARows.size());
    if (O.HeaderInLine > 0 && O.HeaderInLine <= n)
        t.Fields = ARows[O.HeaderInLine - 1];
    int width = int(t.Fields.size());
    const int first = std::max(O.SkipFirst, O.HeaderInLine);
    const int last = n - std::max(O.SkipLast, 0);
    for (int i = first; i < last; ++i) {
        const QStringList &values = ARows[i];
        // The comment mark is compared with the first value as read, before any trimming, so a
        // mark with a blank before it does not count.
        if (!O.CommentChars.isEmpty() && !values.isEmpty() && values.first().startsWith(O.CommentChars))
            continue;
        // Drops rows of blanks, and rows with no values at all, since all_of holds for an empty
        // list. Rows stored from here therefore have values, and TImportTable::Value never takes
        // them for positional text.
        if (std::all_of(values.cbegin(), values.cend(), [](const QString &v) { return v.trimmed().isEmpty(); }))
            continue;
        TImportTable::TRow row;
        // Position in ARows counted from 1. A CSV record that spans several lines is one row there
        // and counts once.
        row.LineNo = i + 1;
        row.Values = values;
        if (O.Trim)
            for (QString &v : row.Values)
                v = v.trimmed();
        row.Text = values.join(O.Separator);
        width = std::max(width, int(values.size()));
        t.Rows << row;
    }
    // Columns beyond the header get a made-up name with their number: two header names and a
    // widest row of four values add "Поле 3" and "Поле 4". Without a header all columns are named
    // this way.
    for (int k = int(t.Fields.size()); k < width; ++k)
        t.Fields << QStringLiteral("Поле %1").arg(k + 1);
    return t;
}

} // namespace

// A byte order mark wins over the chosen charset, and is cut off so that it does not stick to the
// first field name. Only without a mark does ACharset decide.
QString DecodeImportText(const QByteArray &ABytes, TFileCharset ACharset)
{
    if (ABytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(ABytes.mid(3));
    // The length is passed in 16-bit units without the two mark bytes; an odd last byte is dropped
    // by the division.
    if (ABytes.startsWith("\xFF\xFE"))
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(ABytes.constData() + 2), (ABytes.size() - 2) / 2);
    switch (ACharset) {
    case TFileCharset::fcDOS:
        return FromOem(ABytes);
    case TFileCharset::fcUTF8:
        return QString::fromUtf8(ABytes);
    case TFileCharset::fcWin:
        break;
    }
    return FromAnsi(ABytes);
}

// Cuts one record into values, removing the enclosing quotes. With ";" as separator, a;"b;""c""";d
// gives a, then b;"c", then d: the separator inside the quotes is plain text and a doubled quote
// stands for one.
QStringList SplitCsvLine(const QString &ALine, QChar ASeparator)
{
    QStringList values;
    QString cur;
    bool quoted = false;
    for (qsizetype i = 0; i < ALine.size(); ++i) {
        const QChar c = ALine.at(i);
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < ALine.size() && ALine.at(i + 1) == u'"') {
                    cur += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                cur += c;
            }
        } else if (c == u'"') {
            // A quote opens quoted mode anywhere in a value, not just at its start, in step with
            // the quote count in CsvRecords.
            quoted = true;
        } else if (c == ASeparator) {
            values << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last value has no separator after it and is added here. So "a;" gives two values, the
    // second empty, and an empty line gives one empty value.
    values << cur;
    return values;
}

// Picks the reader by format. DBF and sheets are read from the raw bytes; the text formats are
// decoded and cut into lines first. Failures are raised as exceptions, never returned as an empty
// table.
TImportTable ReadImportBytes(const QByteArray &ABytes, const TImportReadOptions &AOptions)
{
    switch (AOptions.Format) {
    case TFileFormat::ffDBF: {
        // DBF knows two code pages here: any charset other than DOS is read as 1251, UTF-8
        // included.
        const TDbfTable dbf = ReadDbf(ABytes, AOptions.Charset == TFileCharset::fcDOS ? TCodePage::Cp866 : TCodePage::Cp1251);
        TImportReadOptions o = AOptions;
        // The field names of a DBF come from the file's own structure. With a header line left
        // set, FromRows would consume a data record as names; the names it makes up are replaced
        // right after.
        o.HeaderInLine = 0;
        TImportTable t = FromRows(dbf.Records, o);
        t.Fields = dbf.Fields;
        return t;
    }
    case TFileFormat::ffXLS: {
        int sheet = AOptions.Sheet;
        QList<QStringList> rows;
        try {
            rows = ReadSheet(ABytes, sheet);
        } catch (const EbvxException &) {
            // A sheet the book lacks: its first one is read. What is no book at all raises again.
            if (sheet <= 1)
                throw;
            sheet = 1;
            rows = ReadSheet(ABytes, sheet);
        }
        // No used range of two cells or more: nothing a sheet of rows could be made of.
        int cells = 0;
        // Counts the filled cells of the whole sheet; a sheet with fewer than two is refused as
        // having no data.
        for (const QStringList &r : rows)
            for (const QString &v : r)
                cells += v.isEmpty() ? 0 : 1;
        if (cells < 2)
            throw EbvxException(QStringLiteral("Сервер Excel вернул некорректный массив данных"));
        TImportTable t = FromRows(rows, AOptions);
        // Tells the caller which sheet was really read: 1 after the fallback, and 1 as well when
        // no sheet was asked for.
        t.Sheet = std::max(sheet, 1);
        return t;
    }
    default:
        break;
    }
    const QStringList lines = SplitLines(DecodeImportText(ABytes, AOptions.Charset));
    if (AOptions.Format == TFileFormat::ffKLTO1C)
        return ReadKlTo1C(lines);
    QList<QStringList> rows;
    if (AOptions.Format == TFileFormat::ffTXT) {
        // Positional text: a row is its whole line; values are cut by position.
        TImportTable t;
        const int n = int(lines.size());
        // The header of positional text is cut at runs of blanks and serves as a list of names
        // only; values are not looked up by it.
        if (AOptions.HeaderInLine > 0 && AOptions.HeaderInLine <= n)
            t.Fields = lines[AOptions.HeaderInLine - 1].split(u' ', Qt::SkipEmptyParts);
        const int first = std::max(AOptions.SkipFirst, AOptions.HeaderInLine);
        // The skip counts apply to the lines as they stand in the file, so blank and comment lines
        // are included in them.
        for (int i = first; i < n - std::max(AOptions.SkipLast, 0); ++i) {
            if (lines[i].trimmed().isEmpty())
                continue;
            if (!AOptions.CommentChars.isEmpty() && lines[i].startsWith(AOptions.CommentChars))
                continue;
            // Values is left empty on purpose: an empty Values with a filled Text is what tells
            // both Value methods to cut by position.
            TImportTable::TRow row;
            row.LineNo = i + 1;
            row.Text = lines[i];
            t.Rows << row;
        }
        return t;
    }
    // Quotes have a meaning in CSV alone. Other separated text is split at every separator and
    // keeps its quote characters in the values.
    const QStringList records = AOptions.Format == TFileFormat::ffCSV ? CsvRecords(lines) : lines;
    for (const QString &r : records)
        rows << (AOptions.Format == TFileFormat::ffCSV ? SplitCsvLine(r, AOptions.Separator) : r.split(AOptions.Separator));
    return FromRows(rows, AOptions);
}

// Reads the whole file into memory and hands it to ReadImportBytes. An empty or unknown name and a
// file that cannot be opened raise different messages.
TImportTable ReadImportFile(const QString &AFileName, const TImportReadOptions &AOptions)
{
    QFile f(AFileName);
    if (AFileName.isEmpty() || !QFileInfo::exists(AFileName))
        throw EbvxException(QStringLiteral("Укажите импортируемый файл"));
    if (!f.open(QIODevice::ReadOnly))
        throw EbvxException(QStringLiteral("Не удалось открыть файл \"%1\": %2").arg(AFileName, f.errorString()));
    return ReadImportBytes(f.readAll(), AOptions);
}

// Resolves a file field written as text. For a positional row it is "start,length"; otherwise "#N"
// for the N-th column or a column name. What cannot be resolved gives an empty string, which
// MapImportRows treats like an empty value.
QString TImportTable::Value(const TRow &ARow, const QString &AFileField) const
{
    if (AFileField.isEmpty())
        return QString();
    if (ARow.Values.isEmpty() && !ARow.Text.isEmpty()) {
        const QStringList p = AFileField.split(u',');
        if (p.size() != 2)
            return QString();
        bool ok1 = false, ok2 = false;
        const int start = p[0].trimmed().toInt(&ok1), len = p[1].trimmed().toInt(&ok2);
        if (!ok1 || !ok2 || start < 1 || len < 1)
            return QString();
        // Positions count from 1: "5,10" takes characters 5 to 14. A line that ends earlier gives
        // what is there, or an empty string.
        return ARow.Text.mid(start - 1, len);
    }
    int k = -1;
    if (AFileField.startsWith(u'#')) {
        bool ok = false;
        // "#3" becomes index 2. "#0" or "#" followed by something that is no number ends at -1,
        // and the text is then tried as an ordinary column name.
        k = AFileField.mid(1).toInt(&ok) - 1;
        if (!ok)
            k = -1;
    }
    // The exact name is tried before the loose one, so that two columns differing only in letter
    // case can still be told apart.
    if (k < 0)
        k = int(Fields.indexOf(AFileField));
    if (k < 0) {
        for (int i = 0; i < Fields.size(); ++i)
            if (Fields[i].trimmed().compare(AFileField.trimmed(), Qt::CaseInsensitive) == 0) {
                k = i;
                break;
            }
    }
    // A row may be shorter than the header; its missing columns read as empty.
    return k >= 0 && k < ARow.Values.size() ? ARow.Values[k] : QString();
}

// Resolves a mapping row that may hold a position, a name or both. Without a position the name
// alone decides; positional text goes by the position alone; in a table of columns the name comes
// first and the position is the fallback.
QString TImportTable::Value(const TRow &ARow, const TImportMapping &AMapping) const
{
    const bool text = ARow.Values.isEmpty() && !ARow.Text.isEmpty();
    if (AMapping.Position <= 0)
        return Value(ARow, AMapping.FileField);
    // A width of 0 or less takes the rest of the line, since mid reads to the end for a length of
    // -1.
    if (text)
        return ARow.Text.mid(AMapping.Position - 1, AMapping.Width > 0 ? AMapping.Width : -1);
    if (!AMapping.FileField.isEmpty()) {
        const QString named = Value(ARow, AMapping.FileField);
        // A name the file has wins; a missing one falls back to the number.
        const QString name = AMapping.FileField.trimmed();
        // An empty value of a column that does exist is a real answer and must be returned;
        // falling back to the number then would bring in another column's data.
        if (!named.isEmpty() || std::any_of(Fields.cbegin(), Fields.cend(), [&](const QString &f) {
                return f.trimmed().compare(name, Qt::CaseInsensitive) == 0;
            }))
            return named;
    }
    const int k = AMapping.Position - 1;
    return k < ARow.Values.size() ? ARow.Values[k] : QString();
}

QList<TImportTargetField> ColumnFields(const QList<TImportColumn> &AColumns)
{
    QList<TImportTargetField> r;
    for (const TImportColumn &c : AColumns)
        r << c.Field;
    return r;
}

TImportColumn ImportColumn(const char *AName, TImportFieldType AType, int AMaxSize, const char *ACaption, const char *AHint)
{
    // The name is decoded as Latin-1 and so has to be plain ASCII, while caption and hint are
    // UTF-8 and may hold Cyrillic text.
    return TImportColumn{{QString::fromLatin1(AName), AType, AMaxSize}, QString::fromUtf8(ACaption), QString::fromUtf8(AHint)};
}

// Moves a position typed as a file field into the number members: "#3" becomes Position 3, and "5,
// 10" becomes Position 5 with Width 10. The text is cleared so that it is not taken for a column
// name. A mapping that already has a position is left as it is.
void NormalizeImportMapping(TImportMapping &AMapping)
{
    const QString f = AMapping.FileField.trimmed();
    static const QRegularExpression number(QStringLiteral("^#(\\d+)$")), span(QStringLiteral("^(\\d+)\\s*,\\s*(\\d+)$"));
    if (const auto m = number.match(f); m.hasMatch() && AMapping.Position <= 0) {
        AMapping.Position = m.captured(1).toInt();
        AMapping.FileField.clear();
    } else if (const auto s = span.match(f); s.hasMatch() && AMapping.Position <= 0) {
        AMapping.Position = s.captured(1).toInt();
        AMapping.Width = s.captured(2).toInt();
        AMapping.FileField.clear();
    }
}

// Keeps the digits, a minus before anything else and the first comma or point, which becomes a
// point: "1 234,50 руб." gives "1234.50". The result may still be empty, "-" or end in a point,
// and ConvertImportValue sorts that out.
QString CleanNumber(const QString &S)
{
    QString r;
    bool sep = false;
    for (const QChar c : S) {
        // isDigit also accepts digits of other scripts, which the later number parsing and the
        // database text should not meet; the range check leaves 0 to 9.
        if (c.isDigit() && c.unicode() < 128)
            r += c;
        else if (c == u'-' && r.isEmpty())
            r += c;
        else if ((c == u',' || c == u'.') && !sep) {
            r += u'.';
            sep = true;
        }
    }
    return r;
}

// Reads each part at the place its letter has in the mask, so value and mask must line up
// character by character. With "dd.mm.yyyy", "05.03.2024" gives day 5 from index 0, month 3 from
// index 3 and year 2024 from index 6. Separators are not compared. Minutes are N because M is the
// month.
std::optional<QDateTime> ParseDateTimeByMask(const QString &AValue, const QString &AMask)
{
    const QString mask = AMask.toUpper();
    auto part = [&](QChar letter) -> int {
        const qsizetype pos = mask.indexOf(letter);
        // A letter absent from the mask gives 0. For hours, minutes and seconds that means
        // midnight, but a mask without year, month or day makes the date invalid and the result
        // empty.
        if (pos < 0)
            return 0;
        qsizetype len = 1;
        while (pos + len < mask.size() && mask.at(pos + len) == letter)
            ++len;
        bool ok = false;
        const int v = AValue.mid(pos, len).toInt(&ok);
        return ok ? quint16(v) : 0;
    };
    const QDate d(part(u'Y'), part(u'M'), part(u'D'));
    const QTime t(part(u'H'), part(u'N'), part(u'S'));
    if (!d.isValid() || d.year() == 0 || !t.isValid())
        return std::nullopt;
    return QDateTime(d, t);
}

// The format used when a mapping gives no mask: day.month.year with a four-digit year and an
// optional time. The whole value has to match, so trailing text gives no date.
std::optional<QDateTime> ParseDefaultDateTime(const QString &AValue)
{
    static const QRegularExpression re(
        QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})(?:\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
    const auto m = re.match(AValue.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate d(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    // Groups that did not take part in the match are empty and convert to 0, so a date alone means
    // midnight.
    const QTime t(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // The pattern checks digits only; "31.02.2024" passes it and is turned down here.
    if (!d.isValid() || !t.isValid())
        return std::nullopt;
    return QDateTime(d, t);
}

QString ImportFormatHint()
{
    return QStringList{QStringLiteral("Для полей типа \"дата/время\" доступны символы подстановки:"),
                       QStringLiteral("  yyyy - год (если кол-во символов y меньше 4, то год будет некорректным)"),
                       QStringLiteral("  mm   - месяц"), QStringLiteral("  dd   - день"), QStringLiteral("  hh   - час"),
                       QStringLiteral("  nn   - минута"), QStringLiteral("  ss   - секунда"),
                       QStringLiteral("В остальных случаях можно использовать SQL-выражение:"),
                       QStringLiteral("  sql:statement(%)"),
                       QStringLiteral("где % заменяется на значение из файла, statement должен вернуть значение"),
                       QStringLiteral("  (функции: upper, lower, initcap, trim, ltrim, rtrim, substr, left, right, replace, "
                                      "translate, lpad, rpad, length, concat, reverse, split_part, regexp_replace, to_number, "
                                      "to_date, to_timestamp, to_char, round, trunc, abs, nullif, coalesce, nvl; "
                                      "тексты в кавычках, числа, + - * / ||)")}
        .join(QStringLiteral("\r\n"));
}

// Asks for at least one character after the prefix, so a bare "SQL:" is no expression.
// MapImportRows relies on the prefix being exactly four characters when it cuts it off.
bool IsSQLFormat(const QString &AFormat)
{
    return AFormat.size() >= 5 && AFormat.left(4).toUpper() == QStringLiteral("SQL:");
}

namespace {

// Decimal text ("-12.34567") rounded to APlaces, half away from zero, without going through a double.
QString RoundDecimalText(const QString &ANumber, int APlaces)
{
    const bool negative = ANumber.startsWith(u'-');
    QString whole = (negative ? ANumber.mid(1) : ANumber).section(u'.', 0, 0);
    QString frac = ANumber.section(u'.', 1, 1);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    // Nothing to round: the text goes back unchanged, trailing zeros included.
    if (frac.size() <= APlaces)
        return ANumber;
    // The first dropped digit alone decides. "2.34565" to 4 places has digits "23456" and a
    // dropped "5", which gives "2.3457".
    const bool up = frac.at(APlaces) >= u'5';
    QString digits = whole + frac.left(APlaces);
    if (up) {
        int i = int(digits.size()) - 1;
        // Carries over nines: "99.99999" to 4 places turns "999999" into "000000", the "1" put in
        // front makes "1000000", and the result is "100".
        while (i >= 0 && digits.at(i) == u'9') {
            digits[i] = u'0';
            --i;
        }
        if (i < 0)
            digits.prepend(u'1');
        else
            digits[i] = QChar(digits.at(i).unicode() + 1);
    }
    QString r = digits.left(digits.size() - APlaces) + u'.' + digits.right(APlaces);
    // The point is still in the text here and stops the loop, so zeros of the whole part survive:
    // "9.5" to 0 places is "10." and then "10".
    while (r.endsWith(u'0'))
        r.chop(1);
    if (r.endsWith(u'.'))
        r.chop(1);
    // Only zeros and a point are left, so the minus is dropped: "-0.00004" to 4 places is "0", not
    // "-0".
    const bool zero = r.count(u'0') + r.count(u'.') == r.size();
    return negative && !zero ? u'-' + r : r;
}

} // namespace

namespace {

// A result of a "SQL:" expression (the database's text of it) as a value of the target field;
// a result the field cannot hold ends the run, as the database would refuse it on writing.
QVariant ComputedValue(const QVariant &AResult, const TImportTargetField &AField)
{
    // A null result is no error; the field is simply left out of the record.
    if (!AResult.isValid() || AResult.isNull())
        return QVariant();
    const QString text = AResult.toString();
    static const QRegularExpression number(QStringLiteral("^-?\\d+(\\.\\d+)?$"));
    const auto refuse = [&] {
        return EbvxException(QStringLiteral("Выражение формата \"SQL:\" для поля \"%1\" дало значение \"%2\" не того типа")
                                 .arg(AField.Name, text));
    };
    switch (AField.Type) {
    case TImportFieldType::String:
        return AField.MaxSize > 0 ? text.left(AField.MaxSize) : text;
    case TImportFieldType::Decimal:
    case TImportFieldType::Currency:
    case TImportFieldType::Integer:
    case TImportFieldType::Boolean: {
        // Boolean targets need a numeric text too, anything but zero being true. Exponents and
        // decimal commas do not match and end the run.
        if (!number.match(text).hasMatch())
            throw refuse();
        // Stays text so that no digit is lost in a double.
        if (AField.Type == TImportFieldType::Decimal)
            return text;
        if (AField.Type == TImportFieldType::Currency)
            return RoundDecimalText(text, 4);
        // A computed value is rounded to a whole number, 12.5 becoming 13, whereas
        // ConvertImportValue cuts the decimals off a value read from the file.
        const qint64 whole = RoundDecimalText(text, 0).toLongLong();
        if (AField.Type == TImportFieldType::Boolean)
            return whole != 0;
        return whole;
    }
    case TImportFieldType::Date:
    case TImportFieldType::DateTime: {
        // The first 19 characters hold date and time to the second; fractions and a time zone
        // after them are ignored, and the blank becomes the "T" of the ISO form.
        QDateTime dt = QDateTime::fromString(text.left(19).replace(u' ', u'T'), Qt::ISODate);
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(text.left(10), Qt::ISODate), QTime(0, 0));
        if (!dt.isValid())
            throw refuse();
        return AField.Type == TImportFieldType::Date ? QVariant(dt.date()) : QVariant(dt);
    }
    }
    return QVariant();
}

} // namespace

// Converts a file text or a default value to the target type. An invalid QVariant means empty or
// unreadable; MapImportRows tells the two apart because it handles empty texts before calling.
QVariant ConvertImportValue(const QString &AValue, const QString &AFormat, TImportFieldType AType, int AMaxSize)
{
    if (AValue.isEmpty())
        return QVariant();
    switch (AType) {
    case TImportFieldType::String:
        return AMaxSize > 0 ? AValue.left(AMaxSize) : AValue;
    case TImportFieldType::Date:
    case TImportFieldType::DateTime: {
        const auto dt = (AFormat.isEmpty() || IsSQLFormat(AFormat)) ? ParseDefaultDateTime(AValue)
                                                                     : ParseDateTimeByMask(AValue, AFormat);
        if (!dt)
            return QVariant();
        return AType == TImportFieldType::Date ? QVariant(dt->date()) : QVariant(*dt);
    }
    case TImportFieldType::Decimal:
    case TImportFieldType::Currency:
    case TImportFieldType::Integer:
    case TImportFieldType::Boolean: {
        QString n = CleanNumber(AValue);
        // No digit was found, as in "abc" or "-", so there is no number to return.
        if (n.isEmpty() || n == u'-' || n == u'.' || n == QStringLiteral("-."))
            return QVariant();
        // Completes the bare forms left by CleanNumber: ".5" becomes "0.5", "-.5" becomes "-0.5",
        // and "12." (from "12 руб.") becomes "12".
        if (n.startsWith(u'.'))
            n.prepend(u'0');
        if (n.startsWith(QStringLiteral("-.")))
            n.insert(1, u'0');
        if (n.endsWith(u'.'))
            n.chop(1);
        if (AType == TImportFieldType::Decimal)
            return n;
        if (AType == TImportFieldType::Currency)
            return RoundDecimalText(n, 4);
        // Decimals are cut, not rounded: "12.9" gives 12, and for a Boolean "0.5" gives false.
        const qint64 whole = n.section(u'.', 0, 0).toLongLong();
        if (AType == TImportFieldType::Boolean)
            return whole != 0;
        return whole;
    }
    }
    return QVariant();
}

// Works in two passes: the first gathers the distinct values of the "SQL:" rows and has them
// computed in one call per mapping row, the second builds the records. Empty texts and "SQL:" rows
// never reach AHook; for the rest a hook returning true has the final word on the value.
TImportResult MapImportRows(const TImportTable &ATable, const QList<TImportMapping> &AMapping,
                            const QList<TImportTargetField> &ATargetFields, const QString &AFileLineNoField,
                            const TSqlValuesFn &ASqlValues, const TConvertHook &AHook, bool ATrim,
                            const TImportProgressFn &AProgress)
{
    const auto step = [&](TImportStep AStep, int ARow) {
        if (AProgress)
            AProgress(AStep, ARow);
    };
    // Looked up by exact name; mapping rows that name an unknown field are skipped in both passes.
    QHash<QString, TImportTargetField> fields;
    for (const auto &f : ATargetFields)
        fields.insert(f.Name, f);
    // Both passes must read the text through this one function: the trimmed, lower-cased text is
    // the key of the computed values, and any difference would miss them.
    auto fileValue = [&](const TImportTable::TRow &row, const TImportMapping &m) {
        QString v = ATable.Value(row, m);
        if (ATrim)
            v = v.trimmed();
        return v;
    };
    // Computed values: every distinct value of a mapping row once, letter case aside.
    QHash<int, QHash<QString, QVariant>> computed;
    for (int k = 0; k < AMapping.size(); ++k) {
        const auto &m = AMapping[k];
        if (!m.Checked || !IsSQLFormat(m.Format) || !fields.contains(m.FieldName))
            continue;
        // Raised before any record is built, and only if a checked row for a known field really
        // holds an expression.
        if (!ASqlValues)
            throw EbvxException(QStringLiteral("Обработка значений по формату типа \"SQL:xxx\" невозможна без подключения к БД"));
        QStringList distinct;
        QHash<QString, int> seen;
        for (int i = 0; i < ATable.Rows.size(); ++i) {
            step(TImportStep::CollectValues, i);
            const QString v = fileValue(ATable.Rows[i], m);
            // Values differing only in letter case share one result, computed from the spelling
            // met first.
            if (v.isEmpty() || seen.contains(v.toLower()))
                continue;
            seen.insert(v.toLower(), int(distinct.size()));
            distinct << v;
        }
        if (distinct.isEmpty())
            continue;
        step(TImportStep::ComputeValues, -1);
        const QVariantList results = ASqlValues(m.Format.mid(4), distinct, fields[m.FieldName].Type);
        // Kept per mapping row, because two rows may apply different expressions to the same text.
        auto &map = computed[k];
        // Results belong to the values by position. Should fewer come back, the remaining values
        // find nothing in the map and count as null.
        for (int i = 0; i < distinct.size() && i < results.size(); ++i)
            map.insert(distinct[i].toLower(), results[i]);
    }
    TImportResult result;
    for (int i = 0; i < ATable.Rows.size(); ++i) {
        step(TImportStep::ImportRows, i);
        const TImportTable::TRow &row = ATable.Rows[i];
        QVariantMap rec;
        bool drop = false;
        TImportRefusedRow refused;
        for (int k = 0; k < AMapping.size() && !drop; ++k) {
            const auto &m = AMapping[k];
            if (!m.Checked || !fields.contains(m.FieldName))
                continue;
            const TImportTargetField &f = fields[m.FieldName];
            const QString text = fileValue(row, m);
            QVariant value;
            if (text.isEmpty()) {
                // The default replaces an empty text and is converted without the row's format, so
                // a default date is written as dd.mm.yyyy whatever the mask.
                if (!m.DefaultValue.isEmpty())
                    value = ConvertImportValue(m.DefaultValue, QString(), f.Type, f.MaxSize);
            } else if (IsSQLFormat(m.Format)) {
                value = ComputedValue(computed.value(k).value(text.toLower()), f);
            } else if (AHook && AHook(f, text, value)) {
                // the descendant's conversion
            } else {
                value = ConvertImportValue(text, m.Format, f.Type, f.MaxSize);
                // A date or a number that cannot be read refuses the row: it is never kept
                // with the value missing, nor left out without a word.
                if (!value.isValid() && f.Type != TImportFieldType::String && f.Type != TImportFieldType::Boolean) {
                    // Ends the loop over the fields, so a refused row is reported once, with the
                    // first field that failed. A Boolean text without digits does not come here:
                    // its field is left out and the row stays.
                    drop = true;
                    refused = TImportRefusedRow{row.LineNo, f.Name, text, f.Type};
                }
            }
            // Nulls are not stored, so records may have different sets of keys.
            if (value.isValid())
                rec.insert(f.Name, value);
        }
        if (drop) {
            ++result.Dropped;
            result.Refused << refused;
            continue;
        }
        // Comes after the mapped fields and so overwrites a mapped value of the same name.
        if (!AFileLineNoField.isEmpty())
            rec.insert(AFileLineNoField, row.LineNo);
        result.Records << rec;
    }
    return result;
}

// Takes apart the text made by FormatTemplateOptions: pairs of key=value divided by character 7.
// Keys are lower-cased, a value may contain "=", pairs without a key are ignored, and the last of
// a repeated key wins.
QMap<QString, QString> ParseTemplateOptions(const QString &AOptions)
{
    QMap<QString, QString> r;
    for (const QString &pair : AOptions.split(QChar(7), Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(u'=');
        if (eq > 0)
            r.insert(pair.left(eq).toLower(), pair.mid(eq + 1));
    }
    return r;
}

QString FormatTemplateOptions(const QList<QPair<QString, QString>> &AOptions)
{
    QString r;
    // The dividing character is removed from the value, which would otherwise break into two pairs
    // on reading.
    for (const auto &p : AOptions)
        r += p.first + u'=' + QString(p.second).remove(QChar(7)) + QChar(7);
    return r;
}

namespace {

const QStringList &FormatOptions()
{
    // The position of a word is the number of its TFileFormat value, used in both directions by
    // the functions below, so the order must follow the enumeration.
    static const QStringList l{QStringLiteral("csv"), QStringLiteral("txtcsv"), QStringLiteral("txt"),
                               QStringLiteral("dbf"), QStringLiteral("xls"),    QStringLiteral("kl_to_1c")};
    return l;
}

const QStringList &CharsetOptions()
{
    // Ordered by the numbers of TFileCharset, for the same reason.
    static const QStringList l{QStringLiteral("win"), QStringLiteral("dos"), QStringLiteral("utf-8")};
    return l;
}

// Both the set of separators accepted and their numbering: a template holding separator=2 means
// "|", so the order must not change.
const QString kSeparators = QStringLiteral(";,| \t");

// A number of an option, ADefault when the text is none.
int OptionNumber(const QString &AValue, int ADefault)
{
    bool ok = false;
    const int n = AValue.trimmed().toInt(&ok);
    return ok ? n : ADefault;
}

} // namespace

QString FileFormatOption(TFileFormat AFormat)
{
    return FormatOptions().value(int(AFormat));
}

// Gives -1 for an unknown word, which ReadOptionsFromTemplate checks before casting to the
// enumeration.
int FileFormatFromOption(const QString &AValue)
{
    return int(FormatOptions().indexOf(AValue.toLower()));
}

QString CharsetOption(TFileCharset ACharset)
{
    return CharsetOptions().value(int(ACharset));
}

int CharsetFromOption(const QString &AValue)
{
    return int(CharsetOptions().indexOf(AValue.toLower()));
}

// Understands two sets of keys, the one written by TemplateFromReadOptions and one with plain
// numbers such as "format" and "skip_first". The choice is made setting by setting, depending on
// which key is present; numbers are clamped or replaced by a default.
TImportReadOptions ReadOptionsFromTemplate(const QMap<QString, QString> &AOptions)
{
    TImportReadOptions r;
    const auto has = [&](const char *AKey) { return AOptions.contains(QString::fromLatin1(AKey)); };
    const auto value = [&](const char *AKey) { return AOptions.value(QString::fromLatin1(AKey)); };
    if (has("file_format") && FileFormatFromOption(value("file_format")) >= 0)
        r.Format = TFileFormat(FileFormatFromOption(value("file_format")));
    else
        r.Format = TFileFormat(std::clamp(OptionNumber(value("format"), 0), 0, 5));
    // Older templates kept the code page's number under the same key.
    if (CharsetFromOption(value("charset")) >= 0)
        r.Charset = TFileCharset(CharsetFromOption(value("charset")));
    else
        r.Charset = TFileCharset(std::clamp(OptionNumber(value("charset"), 0), 0, 2));
    // A text that is not exactly one of the known separators leaves the default of
    // TImportReadOptions in place.
    if (has("field_separator")) {
        const QString sep = value("field_separator");
        if (sep.size() == 1 && kSeparators.contains(sep.at(0)))
            r.Separator = sep.at(0);
    } else {
        const int s = OptionNumber(value("separator"), 0);
        r.Separator = s >= 0 && s < kSeparators.size() ? kSeparators.at(s) : QChar(u';');
    }
    r.HeaderInLine = std::max(0, OptionNumber(value(has("header_in_line") ? "header_in_line" : "header"), 0));
    // The flag decides whether the count is used; a set flag without a readable count means 1.
    // With the flag off, reading starts right after the header line.
    if (has("skip_first_lines"))
        r.SkipFirst = value("skip_first_lines") == u'1' ? std::max(0, OptionNumber(value("skip_count"), 1)) : r.HeaderInLine;
    else
        r.SkipFirst = std::max(0, OptionNumber(value("skip_first"), 0));
    if (has("skip_last_lines"))
        r.SkipLast = value("skip_last_lines") == u'1' ? std::max(0, OptionNumber(value("skip_count2"), 1)) : 0;
    else
        r.SkipLast = std::max(0, OptionNumber(value("skip_last"), 0));
    if (has("skip_comments"))
        r.CommentChars = value("skip_comments") == u'1' ? value("comment_chars") : QString();
    else
        r.CommentChars = value("comments");
    // Sheet 0 stands for no sheet chosen.
    if (has("sheet_set"))
        r.Sheet = value("sheet_set") == u'1' ? std::max(0, OptionNumber(value("sheet_val"), 1)) : 0;
    else
        r.Sheet = std::max(0, OptionNumber(value("sheet"), 0));
    r.Trim = value("trim") == u'1';
    return r;
}

// The flags are derived from the values, so the pairs agree: SkipFirst 3 is written as
// skip_first_lines=1 and skip_count=3 and read back as 3, while 0 writes a cleared flag.
QList<QPair<QString, QString>> TemplateFromReadOptions(const TImportReadOptions &AOptions)
{
    const auto flag = [](bool A) { return A ? QStringLiteral("1") : QStringLiteral("0"); };
    return {{QStringLiteral("file_format"), FileFormatOption(AOptions.Format)},
            {QStringLiteral("charset"), CharsetOption(AOptions.Charset)},
            {QStringLiteral("field_separator"), QString(AOptions.Separator)},
            {QStringLiteral("header_in_line"), QString::number(AOptions.HeaderInLine)},
            {QStringLiteral("skip_first_lines"), flag(AOptions.SkipFirst > 0)},
            {QStringLiteral("skip_count"), QString::number(AOptions.SkipFirst)},
            {QStringLiteral("skip_last_lines"), flag(AOptions.SkipLast > 0)},
            {QStringLiteral("skip_count2"), QString::number(AOptions.SkipLast)},
            {QStringLiteral("skip_comments"), flag(!AOptions.CommentChars.isEmpty())},
            {QStringLiteral("comment_chars"), AOptions.CommentChars},
            {QStringLiteral("sheet_set"), flag(AOptions.Sheet > 0)},
            {QStringLiteral("sheet_val"), QString::number(AOptions.Sheet)}};
}
