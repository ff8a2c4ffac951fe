/*
 * Turns a report template into XML and back, and looks up its variables, bands and objects by
 * name. ToXml and FromXml mirror each other: the tables below give the element and kind names to
 * both, and TypeName, ValueText and ParseValue carry a variable's type and value across. A value
 * the writer leaves out must be one the reader supplies when it finds nothing, so a new field
 * needs both sides and matching defaults. FromXml first scans the whole text for characters XML
 * cannot hold, then builds the template in one forward pass and throws EbvxException rather than
 * return a half-read one.
 */
#include "report/report_template.h"

#include "ground/exceptions.h"
#include "report/report_decimal.h"

#include <QDate>
#include <QDateTime>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// Values of a band's kind attribute, for both directions. A kind without a row here would be
// written with an empty attribute, and FromXml refuses such a band, so a new kind needs its row
// before it is first saved.
const std::pair<TrBandKind, const char *> kBandNames[] = {
    {TrBandKind::ReportTitle, "title"},      {TrBandKind::PageHeader, "page-header"},
    {TrBandKind::PageFooter, "page-footer"}, {TrBandKind::MasterData, "master"},
    {TrBandKind::DetailData, "detail"},      {TrBandKind::GroupHeader, "group-header"},
    {TrBandKind::GroupFooter, "group-footer"}, {TrBandKind::ReportSummary, "summary"},
    {TrBandKind::Child, "child"},
};

// Here the name is the XML element itself, not an attribute. ToXml falls back to "text" for a kind
// without a row, so such an object would come back as a text object.
const std::pair<TrObjectKind, const char *> kObjectNames[] = {
    {TrObjectKind::Text, "text"}, {TrObjectKind::Line, "line"}, {TrObjectKind::Rectangle, "rect"},
    {TrObjectKind::Picture, "picture"}, {TrObjectKind::PageBreak, "page-break"},
    {TrObjectKind::Chart, "chart"}, {TrObjectKind::Barcode, "barcode"},
};

// Each control kind needs a row: ToXml opens the control's element only on a match but closes one
// regardless, so a missing row would put the attributes and the end tag on the wrong element.
const std::pair<TrControlKind, const char *> kControlNames[] = {
    {TrControlKind::Label, "label"},       {TrControlKind::Edit, "edit"},
    {TrControlKind::ListBox, "listbox"},   {TrControlKind::ComboBox, "combobox"},
    {TrControlKind::CheckListBox, "checklistbox"}, {TrControlKind::Button, "button"},
    {TrControlKind::Image, "image"},
};

// Keyed by int because a series holds its kind as a plain number; the casts tie the rows to
// TrSeriesKind. A series whose number has no row is written without a kind, and the reader then
// rejects the chart.
const std::pair<int, const char *> kSeriesNames[] = {
    {int(TrSeriesKind::Line), "line"}, {int(TrSeriesKind::Area), "area"},   {int(TrSeriesKind::Point), "point"},
    {int(TrSeriesKind::Bar), "bar"},   {int(TrSeriesKind::HorizBar), "hbar"}, {int(TrSeriesKind::Pie), "pie"},
};

// Ten significant digits in the shortest form, with a point whatever the locale: 210 gives "210"
// and 0.2 gives "0.2", not the long tail of the binary fraction.
QString Num(double V) { return QString::number(V, 'g', 10); }

// The first text of the document that XML cannot carry (a lone surrogate, a control character, a
// noncharacter), or empty. A declared encoding such as UTF-7 decodes to them; the template
// written back as UTF-8 would then not read.
QString Unwritable(const QByteArray &Xml)
{
    // Judges single UTF-16 units, so a surrogate pair has to be recognised first: D83D followed by
    // DE00 is one valid character and is stepped over whole, while D83D alone is bad. Tab, line
    // feed and carriage return are the control characters below 0x20 that pass.
    auto bad = [](QStringView S) {
        for (qsizetype i = 0; i < S.size(); ++i) {
            const QChar c = S[i];
            if (c.isHighSurrogate() && i + 1 < S.size() && S[i + 1].isLowSurrogate()) {
                ++i;
                continue;
            }
            const ushort u = c.unicode();
            if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF || (u < 0x20 && u != 0x9 && u != 0xA && u != 0xD))
                return true;
        }
        return false;
    };
    // Uses a reader of its own, so the caller's reader keeps its place. A syntax error simply ends
    // this loop; reporting it is left to FromXml's own pass.
    QXmlStreamReader r(Xml);
    while (!r.atEnd()) {
        r.readNext();
        if (bad(r.text()))
            return r.text().toString();
        // Attribute values are not part of text(), so they need their own check; names, formats
        // and captions all travel this way.
        for (const QXmlStreamAttribute &a : r.attributes())
            if (bad(a.value()))
                return a.value().toString();
    }
    // A null string means nothing was found. An offending text holds at least one character, so it
    // can never be mistaken for this.
    return {};
}

// Picks the type attribute that ParseValue later switches on; the two must know the same words.
// Types without a case, a double or an invalid value included, are stored as "string" and come
// back as text.
QString TypeName(const QVariant &V)
{
    // TrDecimal is no built-in type and has no constant id for a case label, hence the comparison
    // of meta types before the switch.
    if (V.metaType() == QMetaType::fromType<TrDecimal>())
        return QStringLiteral("decimal");
    // All integer widths share one name, and ParseValue returns them as qint64, so an int variable
    // comes back as a 64-bit one with the same value.
    switch (V.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QStringLiteral("integer");
    case QMetaType::QDate:
        return QStringLiteral("date");
    case QMetaType::QDateTime:
        return QStringLiteral("datetime");
    case QMetaType::Bool:
        return QStringLiteral("bool");
    default:
        return QStringLiteral("string");
    }
}

// The text must be one ParseValue can read for the name TypeName gives, so a change of format here
// needs the same change there. ISO form keeps dates independent of the locale; times are kept to
// the second, without milliseconds.
QString ValueText(const QVariant &V)
{
    if (V.metaType() == QMetaType::fromType<TrDecimal>())
        return V.value<TrDecimal>().ToString();
    if (V.typeId() == QMetaType::QDate)
        return V.toDate().toString(Qt::ISODate);
    if (V.typeId() == QMetaType::QDateTime)
        return V.toDateTime().toString(Qt::ISODate);
    if (V.typeId() == QMetaType::Bool)
        return V.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return V.toString();
}

// A missing or unknown type yields the text itself. A malformed date gives an invalid QDate or
// QDateTime without an error, and for a bool everything but the exact "true" is false.
QVariant ParseValue(const QString &Type, const QString &Text)
{
    if (Type == QLatin1String("decimal"))
        return QVariant::fromValue(TrDecimal::Parse(Text));
    if (Type == QLatin1String("integer")) {
        // An empty text, "1.5" or a number outside the signed 64-bit range all clear ok and raise,
        // instead of quietly becoming 0.
        bool ok = false;
        const qint64 v = Text.toLongLong(&ok);
        if (!ok)
            throw EbvxException(QStringLiteral("Переменная шаблона: \"%1\" не целое число").arg(Text));
        return v;
    }
    if (Type == QLatin1String("date"))
        return QDate::fromString(Text, Qt::ISODate);
    if (Type == QLatin1String("datetime"))
        return QDateTime::fromString(Text, Qt::ISODate);
    if (Type == QLatin1String("bool"))
        return Text == QLatin1String("true");
    return Text;
}

// Reads a numeric attribute and never fails: absent, empty, unreadable and out-of-range values all
// give Default. With a default of 210, "148" gives 148, while "abc" and "1e7" give 210. "nan"
// gives 210 too, since both comparisons are false for it.
double Attr(const QXmlStreamAttributes &A, const char *Name, double Default)
{
    const QStringView v = A.value(QLatin1String(Name));
    if (v.isEmpty())
        return Default;
    bool ok = false;
    const double d = v.toDouble(&ok);
    // A number beyond any measure of a page (mm, points, alignment bits) is no value, as a text
    // that is no number: it would overflow what lays out and paints the page.
    return ok && d >= -1e6 && d <= 1e6 ? d : Default;
}

} // namespace

// These names are separate from the element names in kControlNames: a label is "label" in the XML
// and "TfrxLabelControl" here. A value outside the cases gives an empty text.
QString ControlClassName(TrControlKind Kind)
{
    switch (Kind) {
    case TrControlKind::Label: return QStringLiteral("TfrxLabelControl");
    case TrControlKind::Edit: return QStringLiteral("TfrxEditControl");
    case TrControlKind::ListBox: return QStringLiteral("TfrxListBoxControl");
    case TrControlKind::ComboBox: return QStringLiteral("TfrxComboBoxControl");
    case TrControlKind::CheckListBox: return QStringLiteral("TfrxCheckListBoxControl");
    case TrControlKind::Button: return QStringLiteral("TfrxButtonControl");
    case TrControlKind::Image: return QStringLiteral("TfrxImageControl");
    }
    return QString();
}

// Gives the same word the XML uses for the kind, or a null string when the table has no row for
// it.
QString BandKindName(TrBandKind Kind)
{
    for (const auto &[k, n] : kBandNames)
        if (k == Kind)
            return QLatin1String(n);
    return QString();
}

// Names match without regard to case. An existing variable keeps its place and its original
// spelling and only its value changes: setting "TOTAL" when "Total" exists adds nothing.
void TrTemplate::SetVariable(const QString &AName, const QVariant &Value)
{
    for (TrVariable &v : Variables)
        if (v.Name.compare(AName, Qt::CaseInsensitive) == 0) {
            v.Value = Value;
            return;
        }
    Variables.append({AName, Value});
}

// Returns the first match, or an invalid QVariant when there is none. Since a variable may itself
// hold an invalid value, HasVariable is the way to tell the two apart.
QVariant TrTemplate::Variable(const QString &AName) const
{
    for (const TrVariable &v : Variables)
        if (v.Name.compare(AName, Qt::CaseInsensitive) == 0)
            return v.Value;
    return QVariant();
}

bool TrTemplate::HasVariable(const QString &AName) const
{
    for (const TrVariable &v : Variables)
        if (v.Name.compare(AName, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Unlike variables, bands are matched by exact case. The pointer leads into Bands, so it must not
// be kept across a change to that list.
TrBand *TrTemplate::FindBand(const QString &AName)
{
    for (TrBand &b : Bands)
        if (b.Name == AName)
            return &b;
    return nullptr;
}

const TrBand *TrTemplate::FindBand(const QString &AName) const
{
    // Borrows the search of the other overload, which must therefore never modify the template.
    return const_cast<TrTemplate *>(this)->FindBand(AName);
}

// Searches band by band in template order and returns the first object with that exact name. Band
// may be null; it is set only on success, so the caller's pointer keeps its old value when nothing
// is found. Both pointers end with the next change to the lists they lead into.
TrObject *TrTemplate::FindObject(const QString &AName, TrBand **Band)
{
    for (TrBand &b : Bands)
        for (TrObject &o : b.Objects)
            if (o.Name == AName) {
                if (Band)
                    *Band = &b;
                return &o;
            }
    return nullptr;
}

// Drops the contents but keeps the name, version, double-pass flag, page size and margins. A
// caller that wants a wholly fresh template has to reset those as well.
void TrTemplate::Clear()
{
    Bands.clear();
    DataSets.clear();
    Variables.clear();
    Script.clear();
    Dialogs.clear();
}

QByteArray TrTemplate::ToXml() const
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    // Indentation goes between elements and not into one that holds text, so scripts, SQL and
    // object texts are not padded by it.
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("report"));
    w.writeAttribute(QStringLiteral("name"), Name);
    w.writeAttribute(QStringLiteral("version"), Version);
    // Written only when set, because the reader takes a missing flag as false. The other
    // true/false attributes follow the same scheme, except show-text, whose absence means true.
    if (DoublePass)
        w.writeAttribute(QStringLiteral("double-pass"), QStringLiteral("true"));
    w.writeStartElement(QStringLiteral("page"));
    w.writeAttribute(QStringLiteral("width"), Num(PageWidth));
    w.writeAttribute(QStringLiteral("height"), Num(PageHeight));
    w.writeAttribute(QStringLiteral("left"), Num(MarginLeft));
    w.writeAttribute(QStringLiteral("top"), Num(MarginTop));
    w.writeAttribute(QStringLiteral("right"), Num(MarginRight));
    w.writeAttribute(QStringLiteral("bottom"), Num(MarginBottom));
    w.writeEndElement();
    for (const TrVariable &v : Variables) {
        w.writeStartElement(QStringLiteral("variable"));
        w.writeAttribute(QStringLiteral("name"), v.Name);
        w.writeAttribute(QStringLiteral("type"), TypeName(v.Value));
        w.writeCharacters(ValueText(v.Value));
        w.writeEndElement();
    }
    for (const TrDataSetDef &d : DataSets) {
        w.writeStartElement(QStringLiteral("dataset"));
        w.writeAttribute(QStringLiteral("name"), d.Name);
        // The names share one attribute, "id,day" for two of them, and the reader splits at the
        // comma, so a parameter name must not contain one.
        if (!d.Params.isEmpty())
            w.writeAttribute(QStringLiteral("params"), d.Params.join(QLatin1Char(',')));
        if (!d.ClassName.isEmpty())
            w.writeAttribute(QStringLiteral("class"), d.ClassName);
        if (!d.Sql.isEmpty())
            w.writeTextElement(QStringLiteral("sql"), d.Sql);
        // Properties are child elements with the value as text, which lets a key be any string
        // rather than a valid XML attribute name.
        for (auto it = d.Props.cbegin(); it != d.Props.cend(); ++it) {
            w.writeStartElement(QStringLiteral("prop"));
            w.writeAttribute(QStringLiteral("name"), it.key());
            w.writeCharacters(it.value());
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    for (const TrBand &b : Bands) {
        w.writeStartElement(QStringLiteral("band"));
        w.writeAttribute(QStringLiteral("kind"), BandKindName(b.Kind));
        w.writeAttribute(QStringLiteral("name"), b.Name);
        w.writeAttribute(QStringLiteral("height"), Num(b.Height));
        // Writes to whichever element is open, which is why objects and series use it too. It has
        // to be called before any text or child element, as attributes can only follow the start
        // tag. An empty value is left out and reads back as empty.
        auto opt = [&](const char *n, const QString &v) {
            if (!v.isEmpty())
                w.writeAttribute(QLatin1String(n), v);
        };
        opt("dataset", b.DataSet);
        opt("master", b.Master);
        opt("link", b.Link);
        opt("condition", b.Condition);
        opt("child", b.Child);
        if (b.StartNewPage)
            w.writeAttribute(QStringLiteral("new-page"), QStringLiteral("true"));
        for (const TrObject &o : b.Objects) {
            // Used when no row of the table matches, so that an element is always opened for the
            // end tag below.
            const char *kind = "text";
            for (const auto &[k, n] : kObjectNames)
                if (k == o.Kind)
                    kind = n;
            w.writeStartElement(QLatin1String(kind));
            opt("name", o.Name);
            w.writeAttribute(QStringLiteral("x"), Num(o.Rect.x()));
            w.writeAttribute(QStringLiteral("y"), Num(o.Rect.y()));
            w.writeAttribute(QStringLiteral("w"), Num(o.Rect.width()));
            w.writeAttribute(QStringLiteral("h"), Num(o.Rect.height()));
            if (o.Kind == TrObjectKind::Text) {
                opt("format", o.Format);
                // The common font is left out, and the reader then leaves the family a new
                // TrObject starts with. This literal and that initial value must stay the same, or
                // texts would change font on a save and load.
                if (o.FontFamily != QLatin1String("DejaVu Sans"))
                    w.writeAttribute(QStringLiteral("font"), o.FontFamily);
                w.writeAttribute(QStringLiteral("size"), Num(o.FontSize));
                if (o.Bold)
                    w.writeAttribute(QStringLiteral("bold"), QStringLiteral("true"));
                if (o.Align)
                    w.writeAttribute(QStringLiteral("align"), QString::number(o.Align));
                if (o.Frame)
                    w.writeAttribute(QStringLiteral("frame"), QStringLiteral("true"));
                w.writeCharacters(o.Text);
            } else if (o.Kind == TrObjectKind::Barcode) {
                w.writeAttribute(QStringLiteral("type"), o.Symbology);
                if (!o.ShowText)
                    w.writeAttribute(QStringLiteral("show-text"), QStringLiteral("false"));
                w.writeCharacters(o.Text);
            } else if (o.Kind == TrObjectKind::Line || o.Kind == TrObjectKind::Rectangle) {
                // "width" is the thickness of the stroke; the extent of the shape is in "w".
                w.writeAttribute(QStringLiteral("width"), Num(o.LineWidth));
            } else if (o.Kind == TrObjectKind::Picture) {
                // The field name and the embedded bytes are independent and both may be present.
                // Base64 is plain ASCII, so the Latin-1 conversion loses nothing.
                opt("field", o.DataField);
                w.writeCharacters(QString::fromLatin1(o.Picture.toBase64()));
            } else if (o.Kind == TrObjectKind::Chart) {
                for (const TrChartSeries &s : o.Series) {
                    w.writeStartElement(QStringLiteral("series"));
                    for (const auto &[k, n] : kSeriesNames)
                        if (k == s.Kind)
                            w.writeAttribute(QStringLiteral("kind"), QLatin1String(n));
                    opt("title", s.Title);
                    opt("dataset", s.DataSet);
                    opt("x", s.XField);
                    opt("y", s.YField);
                    for (const TrChartPoint &p : s.Points) {
                        w.writeStartElement(QStringLiteral("point"));
                        w.writeAttribute(QStringLiteral("x"), Num(p.X));
                        w.writeAttribute(QStringLiteral("y"), Num(p.Y));
                        // A null point still carries its x and y; the flag alone marks it as
                        // having no value.
                        if (p.Null)
                            w.writeAttribute(QStringLiteral("null"), QStringLiteral("true"));
                        w.writeCharacters(p.Label);
                        w.writeEndElement();
                    }
                    w.writeEndElement();
                }
            }
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    for (const TrDialogPage &d : Dialogs) {
        w.writeStartElement(QStringLiteral("dialog"));
        w.writeAttribute(QStringLiteral("name"), d.Name);
        if (!d.Caption.isEmpty())
            w.writeAttribute(QStringLiteral("caption"), d.Caption);
        w.writeAttribute(QStringLiteral("width"), Num(d.Width));
        w.writeAttribute(QStringLiteral("height"), Num(d.Height));
        for (const TrControl &c : d.Controls) {
            for (const auto &[k, n] : kControlNames)
                if (k == c.Kind)
                    w.writeStartElement(QLatin1String(n));
            w.writeAttribute(QStringLiteral("name"), c.Name);
            w.writeAttribute(QStringLiteral("x"), Num(c.Rect.x()));
            w.writeAttribute(QStringLiteral("y"), Num(c.Rect.y()));
            w.writeAttribute(QStringLiteral("w"), Num(c.Rect.width()));
            w.writeAttribute(QStringLiteral("h"), Num(c.Rect.height()));
            // Only 1 and 2 have words. Any other number is left out and reads back as 0.
            if (c.Result == 1)
                w.writeAttribute(QStringLiteral("result"), QStringLiteral("ok"));
            else if (c.Result == 2)
                w.writeAttribute(QStringLiteral("result"), QStringLiteral("cancel"));
            if (!c.Text.isEmpty())
                w.writeAttribute(QStringLiteral("text"), c.Text);
            // One element per item keeps the order and lets an item contain commas or other
            // separators.
            for (const QString &i : c.Items)
                w.writeTextElement(QStringLiteral("item"), i);
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    if (!Script.isEmpty())
        w.writeTextElement(QStringLiteral("script"), Script);
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// Throws EbvxException on a document that is not a report, holds a kind the tables lack, or breaks
// off. Unknown elements are skipped at the top level and inside data sets, charts and controls,
// but not directly inside a band or dialog, where they would be content silently lost.
TrTemplate TrTemplate::FromXml(const QByteArray &Xml)
{
    TrTemplate t;
    // Empty or blank input counts as a new template with its initial values, not as damage.
    if (Xml.trimmed().isEmpty())
        return t;
    QXmlStreamReader r(Xml);
    // Never returns, so code after a call to it may rely on the check having passed. The line in
    // the message is where the reader stands at that moment.
    auto fail = [&](const QString &What) {
        throw EbvxException(QStringLiteral("Шаблон отчёта повреждён: %1 (строка %2)").arg(What).arg(r.lineNumber()));
    };
    // Also catches input that is no XML at all, since the reader then finds no start element.
    if (!r.readNextStartElement() || r.name() != QLatin1String("report"))
        fail(QStringLiteral("нет элемента report"));
    // This scan leaves r on the report tag, whose attributes are read next; an error raised here
    // therefore names that tag's line, not the line of the bad character.
    if (!Unwritable(Xml).isNull())
        fail(QStringLiteral("текст с символами, которых нет в XML"));
    t.Name = r.attributes().value(QLatin1String("name")).toString();
    t.Version = r.attributes().value(QLatin1String("version")).toString();
    t.DoublePass = r.attributes().value(QLatin1String("double-pass")) == QLatin1String("true");
    // Each branch must read its element up to the end tag, or the next call would descend into
    // leftovers or stop too early. The loop ends both at the closing report tag and on a reader
    // error; the check after it tells them apart.
    while (r.readNextStartElement()) {
        // Attributes belong to the current start tag, so they are taken before a branch reads text
        // or children and moves the reader on. The same holds for oa, sa and ca below.
        const QXmlStreamAttributes a = r.attributes();
        const QStringView n = r.name();
        if (n == QLatin1String("page")) {
            // Defaults for single missing attributes: an A4 sheet, 210 by 297 mm, with margins of
            // 10. Without a page element the template's initial values remain.
            t.PageWidth = Attr(a, "width", 210);
            t.PageHeight = Attr(a, "height", 297);
            t.MarginLeft = Attr(a, "left", 10);
            t.MarginTop = Attr(a, "top", 10);
            t.MarginRight = Attr(a, "right", 10);
            t.MarginBottom = Attr(a, "bottom", 10);
            r.skipCurrentElement();
        } else if (n == QLatin1String("variable")) {
            const QString name = a.value(QLatin1String("name")).toString();
            const QString type = a.value(QLatin1String("type")).toString();
            // Appended directly, not through SetVariable, so the order of the file is kept. If a
            // name occurs twice both entries stay, and lookups find the first.
            t.Variables.append({name, ParseValue(type, r.readElementText())});
        } else if (n == QLatin1String("dataset")) {
            TrDataSetDef d;
            d.Name = a.value(QLatin1String("name")).toString();
            d.ClassName = a.value(QLatin1String("class")).toString();
            const QString params = a.value(QLatin1String("params")).toString();
            // Empty parts are dropped, so "a,,b" gives two parameters. The test keeps Params
            // untouched when the attribute is absent.
            if (!params.isEmpty())
                d.Params = params.split(QLatin1Char(','), Qt::SkipEmptyParts);
            while (r.readNextStartElement()) {
                if (r.name() == QLatin1String("sql"))
                    d.Sql = r.readElementText();
                else if (r.name() == QLatin1String("prop")) {
                    const QString pn = r.attributes().value(QLatin1String("name")).toString();
                    d.Props.insert(pn, r.readElementText());
                } else
                    r.skipCurrentElement();
            }
            t.DataSets.append(d);
        } else if (n == QLatin1String("band")) {
            TrBand b;
            bool known = false;
            // An unknown kind is an error rather than a skipped element, because skipping would
            // drop the band and all its objects from the report unnoticed.
            for (const auto &[k, kn] : kBandNames)
                if (a.value(QLatin1String("kind")) == QLatin1String(kn)) {
                    b.Kind = k;
                    known = true;
                }
            if (!known)
                fail(QStringLiteral("неизвестный бэнд \"%1\"").arg(a.value(QLatin1String("kind"))));
            b.Name = a.value(QLatin1String("name")).toString();
            b.Height = Attr(a, "height", 5);
            b.DataSet = a.value(QLatin1String("dataset")).toString();
            b.Master = a.value(QLatin1String("master")).toString();
            b.Link = a.value(QLatin1String("link")).toString();
            b.Condition = a.value(QLatin1String("condition")).toString();
            b.Child = a.value(QLatin1String("child")).toString();
            b.StartNewPage = a.value(QLatin1String("new-page")) == QLatin1String("true");
            while (r.readNextStartElement()) {
                TrObject o;
                bool okKind = false;
                for (const auto &[k, kn] : kObjectNames)
                    if (r.name() == QLatin1String(kn)) {
                        o.Kind = k;
                        okKind = true;
                    }
                if (!okKind)
                    fail(QStringLiteral("неизвестный объект \"%1\"").arg(r.name()));
                const QXmlStreamAttributes oa = r.attributes();
                o.Name = oa.value(QLatin1String("name")).toString();
                o.Rect = QRectF(Attr(oa, "x", 0), Attr(oa, "y", 0), Attr(oa, "w", 0), Attr(oa, "h", 0));
                // Attributes are read without regard to kind. Those the writer omits for a kind
                // simply take their defaults, so a text object also gets a LineWidth of 0.2.
                o.Format = oa.value(QLatin1String("format")).toString();
                if (oa.hasAttribute(QLatin1String("font")))
                    o.FontFamily = oa.value(QLatin1String("font")).toString();
                o.FontSize = Attr(oa, "size", 10);
                o.Bold = oa.value(QLatin1String("bold")) == QLatin1String("true");
                // Attr limits the value to a million either way, so the cast to int cannot
                // overflow; a fraction is cut off.
                o.Align = int(Attr(oa, "align", 0));
                o.Frame = oa.value(QLatin1String("frame")) == QLatin1String("true");
                o.LineWidth = Attr(oa, "width", 0.2);
                o.DataField = oa.value(QLatin1String("field")).toString();
                if (o.Kind == TrObjectKind::Barcode) {
                    o.Symbology = oa.value(QLatin1String("type")).toString();
                    // Only the exact "false" hides the text, so a barcode without the attribute
                    // shows it.
                    o.ShowText = oa.value(QLatin1String("show-text")) != QLatin1String("false");
                }
                // A chart has child elements where other objects have text, and readElementText
                // would report its first child as an error, so it is read on its own path.
                if (o.Kind == TrObjectKind::Chart) {
                    while (r.readNextStartElement()) {
                        if (r.name() != QLatin1String("series")) {
                            r.skipCurrentElement();
                            continue;
                        }
                        const QXmlStreamAttributes sa = r.attributes();
                        TrChartSeries s;
                        bool okSeries = false;
                        for (const auto &[k, kn] : kSeriesNames)
                            if (sa.value(QLatin1String("kind")) == QLatin1String(kn)) {
                                s.Kind = k;
                                okSeries = true;
                            }
                        if (!okSeries)
                            fail(QStringLiteral("неизвестный вид диаграммы \"%1\"").arg(sa.value(QLatin1String("kind"))));
                        s.Title = sa.value(QLatin1String("title")).toString();
                        s.DataSet = sa.value(QLatin1String("dataset")).toString();
                        s.XField = sa.value(QLatin1String("x")).toString();
                        s.YField = sa.value(QLatin1String("y")).toString();
                        while (r.readNextStartElement()) {
                            if (r.name() != QLatin1String("point")) {
                                r.skipCurrentElement();
                                continue;
                            }
                            TrChartPoint p;
                            p.X = Attr(r.attributes(), "x", 0);
                            p.Y = Attr(r.attributes(), "y", 0);
                            p.Null = r.attributes().value(QLatin1String("null")) == QLatin1String("true");
                            // Reading the label moves past the start tag, so it has to come after
                            // the point's attributes.
                            p.Label = r.readElementText();
                            s.Points.append(p);
                        }
                        o.Series.append(s);
                    }
                    b.Objects.append(o);
                    // The series loop has already consumed the chart up to its end tag, so there
                    // is no body left to read.
                    continue;
                }
                // Read for lines, rectangles and page breaks too, although their text is
                // discarded: this is what brings the reader to the object's end tag. A child
                // element in here becomes a reader error, reported at the end.
                const QString body = r.readElementText();
                if (o.Kind == TrObjectKind::Text || o.Kind == TrObjectKind::Barcode)
                    o.Text = body;
                else if (o.Kind == TrObjectKind::Picture)
                    o.Picture = QByteArray::fromBase64(body.toLatin1());
                b.Objects.append(o);
            }
            t.Bands.append(b);
        } else if (n == QLatin1String("dialog")) {
            TrDialogPage d;
            d.Name = a.value(QLatin1String("name")).toString();
            d.Caption = a.value(QLatin1String("caption")).toString();
            d.Width = Attr(a, "width", 100);
            d.Height = Attr(a, "height", 60);
            while (r.readNextStartElement()) {
                TrControl c;
                bool okKind = false;
                for (const auto &[k, kn] : kControlNames)
                    if (r.name() == QLatin1String(kn)) {
                        c.Kind = k;
                        okKind = true;
                    }
                if (!okKind)
                    fail(QStringLiteral("неизвестный элемент диалога \"%1\"").arg(r.name()));
                const QXmlStreamAttributes ca = r.attributes();
                c.Name = ca.value(QLatin1String("name")).toString();
                c.Rect = QRectF(Attr(ca, "x", 0), Attr(ca, "y", 0), Attr(ca, "w", 0), Attr(ca, "h", 0));
                c.Text = ca.value(QLatin1String("text")).toString();
                const QStringView result = ca.value(QLatin1String("result"));
                // Same coding as in ToXml: "ok" is 1, "cancel" is 2, and a missing or different
                // word is 0.
                c.Result = result == QLatin1String("ok") ? 1 : result == QLatin1String("cancel") ? 2 : 0;
                while (r.readNextStartElement()) {
                    if (r.name() == QLatin1String("item"))
                        c.Items.append(r.readElementText());
                    else
                        r.skipCurrentElement();
                }
                d.Controls.append(c);
            }
            t.Dialogs.append(d);
        } else if (n == QLatin1String("script")) {
            // The text is only stored, not run or checked here. If the element occurs more than
            // once, the last one counts.
            t.Script = r.readElementText();
        } else {
            r.skipCurrentElement();
        }
    }
    // The loops above end on a reader error just as they do at an end tag, so t may be partly
    // filled here. In a file cut off inside a band, that band is still appended with the objects
    // read so far; this check is what stops such a template from being returned.
    if (r.hasError())
        fail(r.errorString());
    return t;
}
