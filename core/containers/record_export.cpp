/*
 * Writes the records of a record set to a QIODevice as delimited text, HTML or DBF. Columns come
 * first: BuildExportColumns makes them from the visible fields or from template rows, and a
 * TFieldData then yields a title and a text for a record, from one field or from a format filled
 * with several. The exporters work on borrowed column pointers, so the owning list must outlive
 * the call. Text and HTML are collected in a buffer that Flush converts and writes. TExportRecords
 * joins the steps for CSV and DBF: prepare columns, settle the file name, open, export.
 */
#include "containers/record_export.h"

#include "base/dbf_writer.h"
#include "base/xml_document.h"
#include "containers/captions.h"
#include "containers/data_container.h"
#include "containers/field_lists.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "ground/codepage.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <algorithm>

namespace {

// Ends inside an open quote; GetTitle and GetValue append the format and the closing quote.
const QString FormatErrorText = QStringLiteral("Ошибка форматирования!: '");

// The engine's not-found text of a field.
QString FieldNotFoundText(TbuDataContainer *AContainer, const QString &AName)
{
    return QStringLiteral("Field \"%1.%2\" not found").arg(AContainer->Name(), AName);
}

// Null when the field has no node or no such element. AttrText accepts null as "attribute absent",
// so callers can chain the two without a test.
TbuXMLNode *ExportNode(TbuField *AField)
{
    return AField->DOMNode() ? AField->DOMNode()->FindElement("export", false) : nullptr;
}

// An absent and an empty attribute both return an empty string; AFound is the way to tell them
// apart.
QString AttrText(TbuXMLNode *ANode, const char *AName, bool *AFound = nullptr)
{
    TbuXMLAttr *a = ANode ? ANode->FindAttr(AName) : nullptr;
    if (AFound)
        *AFound = a != nullptr;
    return a ? QString::fromUtf8(a->Value()) : QString();
}

// The export attribute overrides the field's own setting in both directions, so a field hidden on
// screen can still be exported.
bool FieldVisibleForExport(TbuField *AField)
{
    bool visible = !AField->NotVisible();
    bool found = false;
    const QString v = AttrText(ExportNode(AField), "visible", &found);
    if (found)
        visible = TextToBoolean(v);
    return visible;
}

// Caption, names and display mode of a plain column from its field.
void FillPlainColumn(TFieldData &ACol, TbuField *AField, bool AKeepCaption)
{
    ACol.Field = AField;
    if (!AKeepCaption) {
        QString caption = ResolveFieldCaption(AField, vkNone, true);
        ACol.Caption = caption.isEmpty() ? AField->Name() : caption;
    }
    TbuXMLNode *exp = ExportNode(AField);
    bool found = false;
    const QString fieldName = AttrText(exp, "fieldname", &found);
    // The column goes by this name from here on: PrepareFields filters on it and the DBF field
    // name is derived from it.
    if (found)
        ACol.FieldNames = fieldName;
    const QString caption = AttrText(exp, "caption", &found);
    // Comes last, so the export caption wins even over a caption that AKeepCaption preserved.
    if (found)
        ACol.Caption = caption;
    ACol.AsDisplayed = AField->ExportAsDisplayed();
}

// Writes the buffer and leaves it empty for the next row. An empty buffer is no error, which lets
// callers flush without checking whether a heading was produced.
void Flush(QIODevice *AStream, QByteArray &ABuffer, bool AOem)
{
    if (ABuffer.isEmpty())
        return;
    if (AOem)
        ABuffer = ToOem(FromAnsi(ABuffer));
    // Compared after the conversion, against the bytes really handed over; a short write counts as
    // a failure.
    if (AStream->write(ABuffer) != ABuffer.size())
        throw Exception(QStringLiteral("Ошибка записи в файл: %1").arg(AStream->errorString()));
    ABuffer.clear();
}

// Inner quotes are doubled: a"b becomes "a""b".
QByteArray Quoted(const QByteArray &AText)
{
    QByteArray out;
    out.reserve(AText.size() + 2);
    out += '"';
    for (char c : AText) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

// Appends to AOut without clearing it. Working byte by byte is correct for UTF-8 too, because the
// bytes of a multi-byte character are never equal to one of the five ASCII characters replaced
// here. Empty text becomes a non-breaking space, so the cell is not left empty.
void HtmlEscapeTo(QByteArray &AOut, const QByteArray &AText)
{
    if (AText.isEmpty()) {
        AOut += "&nbsp;";
        return;
    }
    for (char c : AText) {
        switch (c) {
        case '"': AOut += "&quot;"; break;
        case '&': AOut += "&amp;"; break;
        case '\'': AOut += "&apos;"; break;
        case '<': AOut += "&lt;"; break;
        case '>': AOut += "&gt;"; break;
        default: AOut += c;
        }
    }
}

// Six digits without separators, matching the 6-character DBF fields this fills: 9:05:07 gives
// 090507.
QByteArray TimeText(TDateTime AValue)
{
    return DateTimeToQDateTime(AValue).time().toString(QStringLiteral("hhmmss")).toLatin1();
}

// The conversion drops the time of day, so a value of 0.75, a time without a date, counts as zero.
bool WholeDayNotZero(TDateTime AValue)
{
    return qint64(AValue) != 0;
}

} // namespace

// ---- formats ----

bool CheckExportFormat(const QString &AFmt, int AArgCount)
{
    // Accepts just %s, in either case, and %%. Fewer placeholders than arguments are fine: "%s"
    // with two arguments passes, while "%s %s" with one, "%d" and a lone % at the end fail.
    int args = 0;
    for (qsizetype i = 0; i < AFmt.size(); ++i) {
        if (AFmt.at(i) != u'%')
            continue;
        if (i + 1 >= AFmt.size())
            return false;
        // Advancing here consumes the pair, so "%%s" is a literal percent sign followed by an s
        // and needs no argument.
        const QChar c = AFmt.at(++i);
        if (c == u's' || c == u'S')
            ++args;
        else if (c != u'%')
            return false;
    }
    return args <= AArgCount;
}

// Follows the grammar of CheckExportFormat: "%s (%s%%)" with A and 5 gives "A (5%)", and surplus
// arguments are ignored. After a false return AResult holds a partial text, so callers must
// replace it.
bool FormatExport(const QString &AFmt, const QStringList &AArgs, QString &AResult)
{
    AResult.clear();
    int arg = 0;
    for (qsizetype i = 0; i < AFmt.size(); ++i) {
        const QChar c = AFmt.at(i);
        if (c != u'%') {
            AResult += c;
            continue;
        }
        if (i + 1 >= AFmt.size())
            return false;
        const QChar d = AFmt.at(++i);
        if (d == u'%') {
            AResult += u'%';
        } else if (d == u's' || d == u'S') {
            if (arg >= AArgs.size())
                return false;
            AResult += AArgs.at(arg++);
        } else {
            return false;
        }
    }
    return true;
}

// Keeps a value on one line. CR becomes a space and LF vanishes, so CR LF yields a single space,
// but a lone LF joins the words around it.
QString RemoveLineBreaks(const QString &AText)
{
    QString out;
    out.reserve(AText.size());
    for (QChar c : AText) {
        if (c == u'\t' || c == u'\n')
            continue;
        out += c == u'\r' ? QChar(u' ') : c;
    }
    return out;
}

// ---- columns ----

bool TFieldData::GetTitle(QString &AText) const
{
    // A formula title is its format filled with bracketed captions: "%s - %s" over Name and Date
    // gives "[Name] - [Date]".
    if (!IsFormula() || Fmt.isEmpty()) {
        AText = Caption;
        return true;
    }
    QStringList args;
    for (TbuField *f : Fields) {
        const QString c = ResolveFieldCaption(f, vkNone, true);
        args << u'[' + (c.isEmpty() ? f->Name() : c) + u']';
    }
    if (FormatExport(Fmt, args, AText))
        return true;
    // The error text is returned as the title. The exporters do not look at the result, so this is
    // what appears in the output.
    AText = FormatErrorText + Fmt + QStringLiteral("', ");
    for (const QString &a : args)
        AText += a + u' ';
    return false;
}

// ARowNumber counts from 1. A false return still leaves a printable error text in AText, and the
// exporters write it into the cell. A column that is no formula must have its Field set.
bool TFieldData::GetValue(TbuRecord ARecord, int ARowNumber, QString &AText) const
{
    bool ok = true;
    if (IsFormula()) {
        QStringList args;
        for (TbuField *f : Fields)
            args << f->AsDisplay(ARecord);
        if (FormatExport(Fmt, args, AText)) {
            // Runs after the arguments are filled in, so "@@. %s" gives "3. A" for value A in row
            // 3, and an "@@" inside a field value is replaced as well.
            AText.replace(QStringLiteral("@@"), QString::number(ARowNumber));
        } else {
            AText = FormatErrorText + Fmt + QStringLiteral("', [") + args.join(u',') + u']';
            ok = false;
        }
    } else if (AsDisplayed) {
        AText = Field->AsDisplay(ARecord);
    } else {
        AText = Field->AsString(ARecord);
    }
    AText = RemoveLineBreaks(AText);
    return ok;
}

// Appends to AList without clearing it, in the order of the record set's fields.
void BuildExportColumns(TbuRecordSet *ASource, TExportColumns &AList)
{
    TbuFieldList *fields = ASource->Fields();
    for (int i = 0; i < fields->Count(); ++i) {
        TbuField *f = fields->At(i);
        if (!FieldVisibleForExport(f))
            continue;
        auto col = std::make_unique<TFieldData>();
        col->FieldNames = f->Name();
        FillPlainColumn(*col, f, false);
        col->Valid = true;
        AList.push_back(std::move(col));
    }
}

void BuildExportColumns(QList<TExportTemplateField> ARows, TExportColumns &AList, TbuDataContainer *AContainer)
{
    // Rows with equal Order keep their given sequence. The list was passed by value, so the
    // caller's order is untouched.
    std::stable_sort(ARows.begin(), ARows.end(),
                     [](const TExportTemplateField &a, const TExportTemplateField &b) { return a.Order < b.Order; });
    TbuFieldList *fields = AContainer->Fields();
    for (const TExportTemplateField &row : ARows) {
        auto col = std::make_unique<TFieldData>();
        col->FieldNames = row.Fields;
        col->Fmt = row.Fmt;
        if (col->IsFormula()) {
            // A formula has no single field to take a caption from. This text stands in, and the
            // DBF export derives the field name from it.
            col->Caption = col->Fmt + u'|' + col->FieldNames;
            // Blanks around names and empty parts are tolerated: "A; B;" gives A and B.
            for (const QString &name : row.Fields.split(u';', Qt::SkipEmptyParts)) {
                TbuField *f = fields->FindField(name.trimmed());
                if (!f) {
                    col->Error = FieldNotFoundText(AContainer, name.trimmed());
                    break;
                }
                // An ignored field is skipped without an error of its own, but it then lacks an
                // argument: "%s/%s" over two fields, one ignored, fails the check below.
                if (!f->IsIgnored())
                    col->Fields.append(f);
            }
            if (col->Error.isEmpty() && !CheckExportFormat(col->Fmt, int(col->Fields.size())))
                col->Error = QStringLiteral("Неверное число аргументов!");
            if (col->Error.isEmpty()) {
                col->Checked = row.Checked;
                col->Valid = true;
            } else {
                // A formula with an error stays in the list with its message and Valid unset, but
                // without fields, so no half-resolved set is kept.
                col->Fields.clear();
            }
            AList.push_back(std::move(col));
            continue;
        }
        col->Caption = row.Caption.isEmpty() ? row.Fields : row.Caption;
        TbuField *f = fields->FindField(row.Fields);
        // A missing and an ignored field are reported alike, and the column is kept with its
        // error.
        if (!f || f->IsIgnored()) {
            col->Error = FieldNotFoundText(AContainer, row.Fields);
            AList.push_back(std::move(col));
            continue;
        }
        // In contrast to the error case, a field hidden from export drops out of the list without
        // a message.
        if (!FieldVisibleForExport(f))
            continue;
        FillPlainColumn(*col, f, true);
        col->Valid = true;
        col->Checked = row.Checked;
        AList.push_back(std::move(col));
    }
}

// The pointers are borrowed and hold only while AColumns keeps its elements. With ACheckedOnly
// unset, columns with errors are included too, and a plain one of those has no Field to read.
QList<TFieldData *> ColumnRefs(const TExportColumns &AColumns, bool ACheckedOnly)
{
    QList<TFieldData *> out;
    for (const auto &c : AColumns)
        if (!ACheckedOnly || (c->Checked && c->Valid))
            out.append(c.get());
    return out;
}

void CheckExportColumns(const QList<TFieldData *> &AColumns)
{
    if (AColumns.isEmpty())
        throw EbvxException(QStringLiteral("Не выбран ни один столбец для экспорта"));
}

// ---- text ----

void ExportRecordSetToText(TbuRecordSet *ARecords, const QList<TFieldData *> &AColumns, QIODevice *AStream,
                           const TExportProgress &AProgress, const QString &ATitle, int AEncoding, QChar ADelimiter,
                           int AFlags)
{
    CheckExportColumns(AColumns);
    // 0 stands for ANSI and 1 for OEM; another value returns with nothing written and no error.
    if (AEncoding != 0 && AEncoding != 1)
        return;
    const bool oem = AEncoding == 1;
    const bool quoted = AFlags & etfQuoted;
    const QByteArray delim = ToAnsi(QString(ADelimiter));
    QByteArray buf;
    // Conversion comes before quoting, and the callers add the delimiter themselves, so it stays
    // outside the quotes.
    auto item = [&](const QString &AText) {
        const QByteArray bytes = ToAnsi(AText);
        buf += quoted ? Quoted(bytes) : bytes;
    };
    // The heading is written unquoted and followed by an empty line, so column titles or data then
    // start on the third line at the earliest.
    if (!ATitle.isEmpty()) {
        buf += ToAnsi(ATitle);
        buf += "\r\n\r\n";
    }
    if (AFlags & etfTitles) {
        QString t;
        for (int i = 0; i < AColumns.size(); ++i) {
            if (i)
                buf += delim;
            AColumns[i]->GetTitle(t);
            item(t);
        }
        buf += "\r\n";
    }
    Flush(AStream, buf, oem);
    // Read once for the whole loop: the record set must not shrink while the progress callback
    // runs.
    const int count = ARecords->RecordCount();
    QString v;
    for (int r = 0; r < count; ++r) {
        TbuRecord rec = ARecords->At(r);
        for (int i = 0; i < AColumns.size(); ++i) {
            if (i)
                buf += delim;
            AColumns[i]->GetValue(rec, r + 1, v);
            item(v);
        }
        buf += "\r\n";
        Flush(AStream, buf, oem);
        // Reports zero-based rows while exporting and (count, count) at the end; an empty record
        // set gives the single call (0, 0).
        if (AProgress)
            AProgress(r, count);
    }
    if (AProgress)
        AProgress(count, count);
}

// ---- HTML ----

void ExportRecordSetToHTML(TbuRecordSet *ARecords, const QList<TFieldData *> &AColumns, QIODevice *AStream,
                           const TExportProgress &AProgress, const QString &ATitle, int AEncoding, int ABorder)
{
    CheckExportColumns(AColumns);
    const bool utf8 = AEncoding == 2;
    const bool oem = AEncoding == 1;
    // Anything but UTF-8 is built as ANSI here; for OEM the conversion follows in Flush.
    auto bytes = [utf8](const QString &s) { return utf8 ? s.toUtf8() : ToAnsi(s); };
    QByteArray buf;
    buf += "<html>\r\n<head>\r\n<meta http-equiv=Content-Type content=\"text/html; charset=";
    buf += utf8 ? "utf-8" : "windows-1251";
    buf += "\">\r\n</head>\r\n<body>\r\n";
    if (!ATitle.isEmpty()) {
        buf += "<h2><center>";
        QByteArray esc;
        HtmlEscapeTo(esc, bytes(ATitle));
        // Must follow the escaping, which would otherwise turn the tag into visible text. The
        // separate buffer confines the replacement to the heading.
        esc.replace("\r\n", "<br>");
        buf += esc;
        buf += "</center></h2>\r\n";
    }
    buf += "<table border=" + QByteArray::number(ABorder) + " width=100%>";
    // The tr, th and td elements are left without end tags, which HTML allows.
    buf += "\r\n<tr>";
    QString t;
    for (TFieldData *c : AColumns) {
        buf += "<th>";
        c->GetTitle(t);
        HtmlEscapeTo(buf, bytes(t));
    }
    Flush(AStream, buf, oem);
    const int count = ARecords->RecordCount();
    for (int r = 0; r < count; ++r) {
        TbuRecord rec = ARecords->At(r);
        buf += "\r\n<tr>";
        for (TFieldData *c : AColumns) {
            // A formula mixes several fields and has no alignment of its own, so Field is not read
            // for it.
            if (c->IsFormula() || !c->Field)
                buf += "<td>";
            else if (c->Field->Align() == taRightJustify)
                buf += "<td align=right>";
            else if (c->Field->Align() == taCenter)
                buf += "<td align=center>";
            else
                buf += "<td>";
            c->GetValue(rec, r + 1, t);
            HtmlEscapeTo(buf, bytes(t));
        }
        Flush(AStream, buf, oem);
        if (AProgress)
            AProgress(r, count);
    }
    buf += "\r\n</table>\r\n</body>\r\n</html>\r\n";
    Flush(AStream, buf, oem);
    if (AProgress)
        AProgress(count, count);
}

// ---- DBF ----

namespace {

// Says how a DBF field is filled, which the data type alone does not settle: a date-time may go to
// two fields or one, and a column of any type may be exported as displayed text. dkText goes
// through GetValue; the other kinds read the field directly.
enum TDbfKind { dkText, dkString, dkCurrency, dkFloat, dkInteger, dkDate, dkTime, dkBool, dkDateTimeD,
                dkDateTimeT, dkDateTime, dkChar };

// The position of a slot in the list is also the DBF field number passed to the writer.
struct TDbfSlot
{
    TFieldData *Column;
    TDbfKind Kind;
};

// Measures in ANSI bytes, the unit in which the text is later stored. Numbers are measured with
// the decimals they are written with: -12 as an integer needs 3, 1.5 as a float needs 6 for
// "1.5000".
int PlainWidth(TFieldData *ACol, TbuRecord ARecord, int ARow)
{
    if (ACol->IsText()) {
        QString v;
        ACol->GetValue(ARecord, ARow, v);
        return int(ToAnsi(v).size());
    }
    TbuField *f = ACol->Field;
    // A null needs no room, but 1 keeps the width usable for a column that is null throughout.
    if (f->IsNull(ARecord))
        return 1;
    switch (f->DataType()) {
    case ftuString:
    case ftuWideString:
        return int(ToAnsi(f->AsString(ARecord)).size());
    case ftuInteger:
    case ftuInt64:
        return int(QByteArray::number(f->AsInt64(ARecord)).size());
    case ftuCurrency:
        return int(DbfCurrencyText(f->AsCurrency(ARecord), 4).size());
    case ftuFloat:
        return int(QByteArray::number(f->AsFloat(ARecord), 'f', 4).size());
    // Types with a fixed DBF size do not use the measured width.
    default:
        return 0;
    }
}

} // namespace

void ExportRecordSetToDBF(TbuRecordSet *ARecords, const QList<TFieldData *> &AColumns, QIODevice *AStream,
                          const TExportProgress &AProgress, bool AOEM, bool AOptimize, bool ASplitDateTime)
{
    CheckExportColumns(AColumns);
    TbuDBFWriter writer(AStream);
    // In sequential mode the record count is given before the first record, and field widths have
    // to be settled before any data is written.
    writer.SetOptions(doSequential | (AOEM ? doOEM : 0));
    const int count = ARecords->RecordCount();
    writer.SetRecordCount(count);

    // Widths: measured over the records, or from the metadata wide enough for any value of the type.
    QList<int> widths(AColumns.size(), 0);
    // Costs an extra pass over the records in which text columns are formatted a first time. The
    // row number is passed along so that an "@@" is measured at its real length.
    if (AOptimize) {
        for (int r = 0; r < count; ++r) {
            TbuRecord rec = ARecords->At(r);
            for (int i = 0; i < AColumns.size(); ++i)
                widths[i] = qMax(widths[i], PlainWidth(AColumns[i], rec, r + 1));
        }
        // With no records the widths are all still 0; a field needs at least 1.
        for (int &w : widths)
            w = qMax(w, 1);
    } else {
        for (int i = 0; i < AColumns.size(); ++i) {
            TFieldData *c = AColumns[i];
            int w = 0;
            if (c->IsText() && !c->Fmt.isEmpty()) {
                w = int(c->Fmt.size());
                // The two characters of a "%s" give way to the value: "%s/%s" over sizes 10 and 5
                // gives 5 + 8 + 3 = 16, which is 10 + 1 + 5.
                for (TbuField *f : c->Fields)
                    w += f->MaxSize() - 2;
                w = qMax(w, 0);
            } else if (c->IsText()) {
                w = c->Field ? c->Field->MaxSize() : 0;
            } else {
                switch (c->Field->DataType()) {
                case ftuString:
                case ftuWideString:
                    w = c->Field->MaxSize();
                    break;
                case ftuCurrency:
                case ftuFloat:
                case ftuInt64:
                    // Enough for the longest Int64, 19 digits and a sign.
                    w = 20;
                    break;
                case ftuInteger:
                    // "-2147483648"
                    w = 11;
                    break;
                default:
                    break;
                }
            }
            // Text without a known size gets a default width. Dates, times and booleans may keep
            // 0, since they are defined with sizes of their own below.
            if (w == 0 && (c->IsText() || c->Field->DataType() == ftuString || c->Field->DataType() == ftuWideString))
                w = 32;
            widths[i] = w;
        }
    }

    QList<TDbfSlot> dbfSlots;
    for (int i = 0; i < AColumns.size(); ++i) {
        TFieldData *c = AColumns[i];
        const QString name = DbfFieldNameOf(c->FieldNames);
        // Defines the DBF field and records its slot in one step; were the two to drift apart,
        // values would land in the wrong fields.
        auto add = [&](const QString &AName, char AType, int ASize, int ADec, TDbfKind AKind) {
            writer.AddFieldDef(AName, AType, ASize, ADec);
            dbfSlots.append({c, AKind});
        };
        // FieldNames may list several fields here, so the name is taken from the caption.
        if (c->IsFormula()) {
            add(DbfFieldNameOf(c->Caption), 'C', widths[i], 0, dkText);
            continue;
        }
        // Tested before the data type: a number or date exported as displayed becomes a character
        // field.
        if (c->AsDisplayed) {
            add(name, 'C', widths[i], 0, dkText);
            continue;
        }
        switch (c->Field->DataType()) {
        case ftuString:
        case ftuWideString: add(name, 'C', widths[i], 0, dkString); break;
        case ftuCurrency: add(name, 'N', widths[i], 4, dkCurrency); break;
        case ftuFloat: add(name, 'N', widths[i], 4, dkFloat); break;
        case ftuInteger:
        case ftuInt64: add(name, 'N', widths[i], 0, dkInteger); break;
        case ftuDate: add(name, 'D', 8, 0, dkDate); break;
        case ftuTime: add(name, 'C', 6, 0, dkTime); break;
        case ftuBoolean: add(name, 'L', 1, 0, dkBool); break;
        case ftuDateTime:
            // One column yields two slots, so slot numbers and column numbers differ from here on.
            if (ASplitDateTime) {
                add(name + QStringLiteral("_D"), 'D', 8, 0, dkDateTimeD);
                add(name + QStringLiteral("_T"), 'C', 6, 0, dkDateTimeT);
            } else {
                add(name, 'C', 20, 0, dkDateTime);
            }
            break;
        case ftuChar: add(name, 'C', 1, 0, dkChar); break;
        // Columns of other types get no DBF field and are left out of the file.
        default: break;
        }
    }

    QString v;
    for (int r = 0; r < count; ++r) {
        TbuRecord rec = ARecords->At(r);
        writer.Append();
        for (int k = 0; k < dbfSlots.size(); ++k) {
            TFieldData *c = dbfSlots[k].Column;
            TbuField *f = c->Field;
            const TDbfKind kind = dbfSlots[k].Kind;
            // The kind has to be tested first, because a formula's Field may be null. Text slots
            // thus write whatever GetValue returns, even for a null value.
            if (kind != dkText && f->IsNull(rec)) {
                writer.SetNull(k);
                continue;
            }
            switch (kind) {
            case dkText:
                c->GetValue(rec, r + 1, v);
                writer.SetAsString(k, ToAnsi(v));
                break;
            case dkString: writer.SetAsString(k, ToAnsi(f->AsString(rec))); break;
            case dkCurrency: writer.SetAsCurrency(k, f->AsCurrency(rec)); break;
            case dkFloat: writer.SetAsFloat(k, f->AsFloat(rec)); break;
            case dkInteger: writer.SetAsInteger(k, f->AsInt64(rec)); break;
            case dkDate:
            case dkDateTimeD:
                // A value without a date part is not written; the field stays as Append left it.
                if (WholeDayNotZero(f->AsDatetime(rec)))
                    writer.SetAsDate(k, f->AsDatetime(rec));
                break;
            case dkTime:
            case dkDateTimeT: writer.SetAsString(k, TimeText(f->AsDatetime(rec))); break;
            case dkBool: writer.SetAsString(k, f->AsBool(rec) ? "T" : "F"); break;
            case dkDateTime:
                if (f->AsDatetime(rec) != 0)
                    writer.SetAsString(k, ToAnsi(f->AsString(rec)));
                break;
            case dkChar: writer.SetAsString(k, ToAnsi(QString(f->AsChar(rec)))); break;
            }
        }
        writer.Post();
        if (AProgress)
            AProgress(r, count);
    }
    // Closed before the last notification, so (count, count) is sent only after the file is
    // finished.
    writer.CloseFile();
    if (AProgress)
        AProgress(count, count);
}

// ---- TExportRecords ----

void TExportRecords::SetFieldNames(const QString &ANames)
{
    // "A;;B" gives A and B; an empty string gives an empty list, which PrepareFields takes as no
    // restriction.
    FieldList = ANames.split(u';', Qt::SkipEmptyParts);
}

// Rebuilds the columns from the record set, so pointers obtained earlier through ColumnRefs become
// invalid.
void TExportRecords::PrepareFields()
{
    FColumns.clear();
    BuildExportColumns(Recordset, FColumns);
    if (FieldList.isEmpty())
        return;
    // Removes what is not listed, ignoring case. The output order remains that of the record set,
    // not that of FieldList, and a listed name without a column goes unnoticed.
    std::erase_if(FColumns, [this](const std::unique_ptr<TFieldData> &c) {
        return !FieldList.contains(c->FieldNames, Qt::CaseInsensitive);
    });
}

// Shared by all TExportRecords objects. It gets the extension, the filter and the current name,
// and returns the chosen name or an empty string for a cancelled dialog.
std::function<QString(const QString &, const QString &, const QString &)> TExportRecords::AskFileNameHook;

// False means the user cancelled, and FileName is then unchanged.
bool TExportRecords::AskFileName(const QString &AExt, const QString &AFilter)
{
    const QFileInfo info(FileName);
    const bool hasFolder = FileName.contains(u'/') || FileName.contains(u'\\');
    // A name with a folder that does not exist yet is taken as it is. A bare name or an existing
    // file goes to the hook, so the user can confirm or change it.
    if (hasFolder && !info.exists())
        return true;
    // Without a hook any non-empty name is accepted, and an existing file will be overwritten.
    if (!AskFileNameHook) {
        if (FileName.isEmpty())
            throw EbvxException(QStringLiteral("Не указано имя файла экспорта"));
        return true;
    }
    const QString chosen = AskFileNameHook(AExt, AFilter, FileName);
    if (chosen.isEmpty())
        return false;
    FileName = chosen;
    return true;
}

bool TExportRecords::ExportToCSV(bool AExportFieldNames, const QString &ACaption)
{
    PrepareFields();
    const QList<TFieldData *> cols = ColumnRefs(FColumns);
    // Checked before the name is asked for and the file opened, so an empty selection neither
    // prompts nor truncates an existing file.
    CheckExportColumns(cols);
    if (!AskFileName(QStringLiteral("csv"), QStringLiteral("Файлы с разделителями (*.csv)|*.csv")))
        return false;
    QFile file(FileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EbvxException(QStringLiteral("Не могу создать файл %1: %2").arg(FileName, file.errorString()));
    // No progress callback is passed, and values are quoted whatever their content, so commas
    // inside them do not split a cell.
    ExportRecordSetToText(Recordset, cols, &file, {}, ACaption, OEM ? 1 : 0, u',',
                          etfQuoted | (AExportFieldNames ? etfTitles : 0));
    file.close();
    return true;
}

// As with CSV, false means only that no name was chosen; failures raise.
bool TExportRecords::ExportToDBF()
{
    PrepareFields();
    const QList<TFieldData *> cols = ColumnRefs(FColumns);
    CheckExportColumns(cols);
    if (!AskFileName(QStringLiteral("dbf"), QStringLiteral("Файлы dBase (*.dbf)|*.dbf")))
        return false;
    QFile file(FileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EbvxException(QStringLiteral("Не могу создать файл %1: %2").arg(FileName, file.errorString()));
    // Widths are measured over the records, and a date-time stays in one text field instead of
    // being split.
    ExportRecordSetToDBF(Recordset, cols, &file, {}, OEM, true, false);
    file.close();
    return true;
}
