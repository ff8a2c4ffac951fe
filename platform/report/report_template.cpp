#include "report/report_template.h"

#include "ground/exceptions.h"
#include "report/report_decimal.h"

#include <QDate>
#include <QDateTime>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

const std::pair<TrBandKind, const char *> kBandNames[] = {
    {TrBandKind::ReportTitle, "title"},      {TrBandKind::PageHeader, "page-header"},
    {TrBandKind::PageFooter, "page-footer"}, {TrBandKind::MasterData, "master"},
    {TrBandKind::DetailData, "detail"},      {TrBandKind::GroupHeader, "group-header"},
    {TrBandKind::GroupFooter, "group-footer"}, {TrBandKind::ReportSummary, "summary"},
    {TrBandKind::Child, "child"},
};

const std::pair<TrObjectKind, const char *> kObjectNames[] = {
    {TrObjectKind::Text, "text"}, {TrObjectKind::Line, "line"}, {TrObjectKind::Rectangle, "rect"},
    {TrObjectKind::Picture, "picture"}, {TrObjectKind::PageBreak, "page-break"},
};

QString Num(double V) { return QString::number(V, 'g', 10); }

QString TypeName(const QVariant &V)
{
    if (V.metaType() == QMetaType::fromType<TrDecimal>())
        return QStringLiteral("decimal");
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

QVariant ParseValue(const QString &Type, const QString &Text)
{
    if (Type == QLatin1String("decimal"))
        return QVariant::fromValue(TrDecimal::Parse(Text));
    if (Type == QLatin1String("integer")) {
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

double Attr(const QXmlStreamAttributes &A, const char *Name, double Default)
{
    const QStringView v = A.value(QLatin1String(Name));
    if (v.isEmpty())
        return Default;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : Default;
}

} // namespace

QString BandKindName(TrBandKind Kind)
{
    for (const auto &[k, n] : kBandNames)
        if (k == Kind)
            return QLatin1String(n);
    return QString();
}

void TrTemplate::SetVariable(const QString &AName, const QVariant &Value)
{
    for (TrVariable &v : Variables)
        if (v.Name.compare(AName, Qt::CaseInsensitive) == 0) {
            v.Value = Value;
            return;
        }
    Variables.append({AName, Value});
}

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

TrBand *TrTemplate::FindBand(const QString &AName)
{
    for (TrBand &b : Bands)
        if (b.Name == AName)
            return &b;
    return nullptr;
}

const TrBand *TrTemplate::FindBand(const QString &AName) const
{
    return const_cast<TrTemplate *>(this)->FindBand(AName);
}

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

void TrTemplate::Clear()
{
    Bands.clear();
    DataSets.clear();
    Variables.clear();
    Script.clear();
}

QByteArray TrTemplate::ToXml() const
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("report"));
    w.writeAttribute(QStringLiteral("name"), Name);
    w.writeAttribute(QStringLiteral("version"), Version);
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
        if (!d.Params.isEmpty())
            w.writeAttribute(QStringLiteral("params"), d.Params.join(QLatin1Char(',')));
        if (!d.ClassName.isEmpty())
            w.writeAttribute(QStringLiteral("class"), d.ClassName);
        if (!d.Sql.isEmpty())
            w.writeTextElement(QStringLiteral("sql"), d.Sql);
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
            } else if (o.Kind == TrObjectKind::Line || o.Kind == TrObjectKind::Rectangle) {
                w.writeAttribute(QStringLiteral("width"), Num(o.LineWidth));
            } else if (o.Kind == TrObjectKind::Picture) {
                w.writeCharacters(QString::fromLatin1(o.Picture.toBase64()));
            }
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

TrTemplate TrTemplate::FromXml(const QByteArray &Xml)
{
    TrTemplate t;
    if (Xml.trimmed().isEmpty())
        return t;
    QXmlStreamReader r(Xml);
    auto fail = [&](const QString &What) {
        throw EbvxException(QStringLiteral("Шаблон отчёта повреждён: %1 (строка %2)").arg(What).arg(r.lineNumber()));
    };
    if (!r.readNextStartElement() || r.name() != QLatin1String("report"))
        fail(QStringLiteral("нет элемента report"));
    t.Name = r.attributes().value(QLatin1String("name")).toString();
    t.Version = r.attributes().value(QLatin1String("version")).toString();
    t.DoublePass = r.attributes().value(QLatin1String("double-pass")) == QLatin1String("true");
    while (r.readNextStartElement()) {
        const QXmlStreamAttributes a = r.attributes();
        const QStringView n = r.name();
        if (n == QLatin1String("page")) {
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
            t.Variables.append({name, ParseValue(type, r.readElementText())});
        } else if (n == QLatin1String("dataset")) {
            TrDataSetDef d;
            d.Name = a.value(QLatin1String("name")).toString();
            d.ClassName = a.value(QLatin1String("class")).toString();
            const QString params = a.value(QLatin1String("params")).toString();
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
                o.Format = oa.value(QLatin1String("format")).toString();
                if (oa.hasAttribute(QLatin1String("font")))
                    o.FontFamily = oa.value(QLatin1String("font")).toString();
                o.FontSize = Attr(oa, "size", 10);
                o.Bold = oa.value(QLatin1String("bold")) == QLatin1String("true");
                o.Align = int(Attr(oa, "align", 0));
                o.Frame = oa.value(QLatin1String("frame")) == QLatin1String("true");
                o.LineWidth = Attr(oa, "width", 0.2);
                const QString body = r.readElementText();
                if (o.Kind == TrObjectKind::Text)
                    o.Text = body;
                else if (o.Kind == TrObjectKind::Picture)
                    o.Picture = QByteArray::fromBase64(body.toLatin1());
                b.Objects.append(o);
            }
            t.Bands.append(b);
        } else if (n == QLatin1String("script")) {
            t.Script = r.readElementText();
        } else {
            r.skipCurrentElement();
        }
    }
    if (r.hasError())
        fail(r.errorString());
    return t;
}
