/*
 * Builds HTML as strings: free functions for escaping, links and tags, and a writer that appends
 * to the buffer it inherits. The plain-text variants escape their input and hand it to the markup
 * variants, so each element is put together in one place. In the writer, values are escaped before
 * the base class formats them, while a macro is looked up, expanded into a local string and then
 * added. Macros are kept apart from the text, and Init drops both.
 */
#include "base/html_utils.h"

#include "ground/exceptions.h"

#include <QMetaType>

namespace {

// The value with its text escaped when it is a text or a character; other values as they are.
QVariant escapedValue(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QString:
        return HTMLEscape(v.toString());
    case QMetaType::QChar:
        return HTMLEscape(QString(v.toChar()));
    case QMetaType::QByteArray: {
        // ANSI text: the five characters are ASCII, so the bytes can be replaced in place.
        QByteArray s = v.toByteArray();
        // The ampersand has to be replaced first; done later, it would escape the ampersands of
        // the entities just inserted a second time.
        s.replace('&', "&amp;");
        s.replace('"', "&quot;");
        s.replace('\'', "&apos;");
        s.replace('<', "&lt;");
        s.replace('>', "&gt;");
        return s;
    }
    default:
        return v;
    }
}

TFormatArgs escapedValues(const TFormatArgs &args)
{
    TFormatArgs out;
    out.reserve(args.size());
    for (const QVariant &v : args)
        out.append(escapedValue(v));
    return out;
}

} // namespace

QString HTMLEscape(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (const QChar ch : s) {
        switch (ch.unicode()) {
        case u'"':
            out += QLatin1String("&quot;");
            break;
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'\'':
            out += QLatin1String("&apos;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        default:
            out += ch;
        }
    }
    return out;
}

QString HTMLLinkHtml(const QString &html, const QString &url)
{
    if (url.isEmpty())
        return html;
    // Escaping the address keeps a double quote inside it from ending the attribute early. The
    // inner markup goes in untouched, so HTMLLink escapes its text before calling here.
    return QLatin1String("<a href=\"") + HTMLEscape(url) + QLatin1String("\">") + html + QLatin1String("</a>");
}

QString HTMLLink(const QString &text, const QString &url)
{
    return HTMLLinkHtml(HTMLEscape(text), url);
}

QString HTMLTagHtml(const QString &tag, const QString &html)
{
    if (tag.isEmpty())
        return html;
    // For the tag text "td width=5" the scan stops at 2, so the closing tag is named "td". Without
    // a blank or tab it runs to the end and the whole text is the name.
    qsizetype end = 0;
    while (end < tag.size() && tag.at(end) != u' ' && tag.at(end) != u'\t')
        ++end;
    return u'<' + tag + u'>' + html + QLatin1String("</") + tag.left(end) + u'>';
}

QString HTMLTag(const QString &tag, const QString &text)
{
    return HTMLTagHtml(tag, HTMLEscape(text));
}

QString NbspIfEmptyHtml(const QString &html)
{
    return html.isEmpty() ? QStringLiteral("&nbsp;") : html;
}

QString NbspIfEmpty(const QString &s)
{
    // Escaping never makes a non-empty text empty, so testing the escaped form gives the same
    // answer as testing s.
    return NbspIfEmptyHtml(HTMLEscape(s));
}

// ---- THTMLWriter ----

void THTMLWriter::Init()
{
    Clear();
    m_macros.clear();
}

void THTMLWriter::Done()
{
    Init();
}

void THTMLWriter::AddChar(QChar ch)
{
    switch (ch.unicode()) {
    case u'"':
    case u'&':
    case u'\'':
    case u'<':
    case u'>':
        Add(HTMLEscape(QString(ch)));
        break;
    default:
        TWideStrBuffer::AddChar(ch);
    }
}

void THTMLWriter::AddFmt(const QString &format, const TFormatArgs &args)
{
    TWideStrBuffer::AddFmt(format, escapedValues(args));
}

void THTMLWriter::AddValues(const TFormatArgs &args)
{
    TWideStrBuffer::AddValues(escapedValues(args));
}

const TMacroItem *THTMLWriter::findMacro(const QString &name) const
{
    for (const TMacroItem &m : m_macros)
        if (m.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &m;
    return nullptr;
}

void THTMLWriter::SetMacro(const QString &name, const QString &body)
{
    // The cast is allowed because this method is not const, so the item found sits in a modifiable
    // vector.
    if (auto *m = const_cast<TMacroItem *>(findMacro(name)))
        m->Body = body;
    else
        m_macros.push_back(TMacroItem{name, body});
}

void THTMLWriter::AddMacro(const QString &name, const QStringList &args)
{
    addMacro(name, args, true);
}

void THTMLWriter::AddMacroHtml(const QString &name, const QStringList &args)
{
    addMacro(name, args, false);
}

void THTMLWriter::addMacro(const QString &name, const QStringList &args, bool escape)
{
    // Points into m_macros; it stays valid through the expansion because nothing is added to the
    // vector meanwhile.
    const TMacroItem *macro = findMacro(name);
    if (!macro)
        throw Exception(FormatWide(QStringLiteral("Macro \"%s\" not found"), {name}));
    const QString &body = macro->Body;
    QString out;
    out.reserve(body.size());
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar ch = body.at(i);
        if (ch != u'$') {
            out += ch;
            continue;
        }
        // Steps on to the character that decides what the dollar sign means; the loop's own
        // increment then passes that character too.
        if (++i >= body.size())
            break; // a "$" that ends the body
        const QChar next = body.at(i);
        if (next == u'$') {
            out += u'$';
        } else if (next >= u'1' && next <= u'9') {
            // "$1" gives index 0 and "$9" index 8. Inserted arguments are not scanned again, so an
            // argument containing "$2" keeps those two characters.
            const int index = next.unicode() - u'1';
            if (index < args.size())
                out += escape ? HTMLEscape(args.at(index)) : args.at(index);
        }
        // "$" before anything else, "$0" included, gives nothing.
    }
    Add(out);
}

void THTMLWriter::AddHead(const QString &title)
{
    Add(QStringLiteral("<html><head>"));
    if (!title.isEmpty())
        Add(QLatin1String("<title>") + HTMLEscape(title) + QLatin1String("</title>"));
    Add(QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"/></head>"));
}
