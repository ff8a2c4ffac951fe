#pragma once
// HTML pages built as text for the embedded HTML viewer (client card, notification previews,
// information pages).
//
// Texts that come from data are escaped by default. A routine whose name ends in "Html" takes
// markup in place of text and inserts it as it is: use it only for markup the code itself made
// (the result of another of these routines, a template, a constant). Tags and macro bodies are
// markup by nature and are never escaped; a URL is escaped as an attribute value.

#include "base/text_buffer.h"
#include "base/wide_format.h"

#include <QString>
#include <QStringList>

#include <vector>

// S with the double quote, ampersand, apostrophe, less-than and greater-than written as
// entities; every other character unchanged.
QString HTMLEscape(const QString &s);

// The link element with Text (escaped) inside, or Text alone (escaped) when URL is empty.
QString HTMLLink(const QString &text, const QString &url);
// The same around markup.
QString HTMLLinkHtml(const QString &html, const QString &url);

// "<Tag>Text</name>" with Text escaped, where name is Tag up to its first blank or tab, so
// that attributes written in Tag stay out of the closing tag; Text alone (escaped) when Tag is
// empty.
QString HTMLTag(const QString &tag, const QString &text);
// The same around markup.
QString HTMLTagHtml(const QString &tag, const QString &html);

// S escaped, or "&nbsp;" when S is empty (keeps empty table cells drawn).
QString NbspIfEmpty(const QString &s);
// Markup as it is, or "&nbsp;" when it is empty.
QString NbspIfEmptyHtml(const QString &html);

// A named text template of THTMLWriter.
struct TMacroItem
{
    QString Name;
    QString Body;
};

// A page writer: a text buffer with named templates (macros) expanded with numbered arguments.
// Its text is markup; the adding routines say which of their arguments are escaped.
class THTMLWriter : private TWideStrBuffer
{
public:
    THTMLWriter() = default;
    ~THTMLWriter() override = default;

    // Empty text, no macros.
    void Init();
    void Done();

    using TWideStrBuffer::Capacity;
    using TWideStrBuffer::Clear;
    using TWideStrBuffer::Length;
    using TWideStrBuffer::Text;
    void AddLineBreak() { TWideStrBuffer::AddLineBreak(); }

    // Text, escaped.
    void AddText(const QString &text) { Add(HTMLEscape(text)); }
    void AddChar(QChar ch);
    // Markup, as it is.
    void AddHtml(const QString &html) { Add(html); }
    // The format text is markup; texts and characters among the values are escaped.
    void AddFmt(const QString &format, const TFormatArgs &args);
    // The format text and every value as they are.
    void AddFmtHtml(const QString &format, const TFormatArgs &args) { TWideStrBuffer::AddFmt(format, args); }
    // Integers as "%d", floating values as "%g", characters and texts escaped; values of other
    // kinds add nothing.
    void AddValues(const TFormatArgs &args);

    // Replaces the body of the macro of that name (letter case ignored) or adds a macro.
    void SetMacro(const QString &name, const QString &body);
    // Appends the macro's body with "$1" ... "$9" replaced by the arguments, escaped, and "$$"
    // by "$". A placeholder without its argument gives nothing; "$" before any other character
    // drops both. Raises Exception when there is no macro of that name, appending nothing.
    void AddMacro(const QString &name, const QStringList &args);
    // The same with the arguments inserted as markup.
    void AddMacroHtml(const QString &name, const QStringList &args);

    // "<html><head>", the title element when Title (escaped) is not empty, and the meta element
    // that declares UTF-8, then "</head>". The caller writes the body tag and the content.
    void AddHead(const QString &title);
    void AddDocEnd() { Add(QStringLiteral("</body></html>")); }
    void AddTableEnd() { Add(QStringLiteral("</table>")); }

private:
    const TMacroItem *findMacro(const QString &name) const;
    void addMacro(const QString &name, const QStringList &args, bool escape);

    std::vector<TMacroItem> m_macros;
};
