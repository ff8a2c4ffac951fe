/*
 * Fixes the escaping contract of the HTML helpers and of THTMLWriter. Plain functions take data
 * and escape it once, while their Html twins take finished markup and pass it through, so results
 * can be nested without double escaping. The writer gathers text in one buffer and keeps a table
 * of macros beside it; a macro has to be set before it is added, and clearing the text is separate
 * from dropping the macros.
 */
#include <gtest/gtest.h>

#include "qt_printers.h"

#include "base/html_utils.h"
#include "ground/exceptions.h"

TEST(HtmlUtils, EscapeWritesTheFiveEntitiesAndLeavesTheRest)
{
    EXPECT_EQ(HTMLEscape(u"a\"b&c'd<e>f"_qs), u"a&quot;b&amp;c&apos;d&lt;e&gt;f"_qs);
    EXPECT_EQ(HTMLEscape(u"Иванов И.И., тел. 123-45"_qs), u"Иванов И.И., тел. 123-45"_qs);
    EXPECT_EQ(HTMLEscape(u"&amp;"_qs), u"&amp;amp;"_qs) << "an entity in data is text, not markup";
    EXPECT_EQ(HTMLEscape(QString()), QString());
}

TEST(HtmlUtils, TextFromDataIsEscapedAndMarkupOnlyWhereTheNameSaysSo)
{
    const QString name = u"<script>alert(1)</script> & Co"_qs;
    const QString escaped = u"&lt;script&gt;alert(1)&lt;/script&gt; &amp; Co"_qs;

    EXPECT_EQ(HTMLTag(u"td align=right"_qs, u"5"_qs), u"<td align=right>5</td>"_qs);
    // The tag name ends at the first space or tab, so attributes stay in the opening tag and the
    // closing tag is just td.
    EXPECT_EQ(HTMLTag(u"td\tclass=x"_qs, u"5"_qs), u"<td\tclass=x>5</td>"_qs);
    EXPECT_EQ(HTMLTag(u"b"_qs, name), u"<b>"_qs + escaped + u"</b>"_qs);
    // An empty tag name or URL drops the element but not the escaping of its content.
    EXPECT_EQ(HTMLTag(QString(), name), escaped);
    // The inner HTMLTag has already escaped its text, so the outer call must be the Html variant;
    // HTMLTag here would show the b tags as text.
    EXPECT_EQ(HTMLTagHtml(u"td"_qs, HTMLTag(u"b"_qs, u"x"_qs)), u"<td><b>x</b></td>"_qs);
    EXPECT_EQ(HTMLTagHtml(QString(), u"<i>x</i>"_qs), u"<i>x</i>"_qs);

    EXPECT_EQ(HTMLLink(name, u"brovix:goto?c=1&x=2"_qs),
              u"<a href=\"brovix:goto?c=1&amp;x=2\">"_qs + escaped + u"</a>"_qs);
    EXPECT_EQ(HTMLLink(u"x"_qs, u"\" onclick=\"evil()"_qs), u"<a href=\"&quot; onclick=&quot;evil()\">x</a>"_qs)
        << "a URL from data cannot leave its attribute";
    EXPECT_EQ(HTMLLink(name, QString()), escaped);
    EXPECT_EQ(HTMLLinkHtml(u"<img src=\"a.png\">"_qs, u"http://h/"_qs), u"<a href=\"http://h/\"><img src=\"a.png\"></a>"_qs);
    EXPECT_EQ(HTMLLinkHtml(u"<b>x</b>"_qs, QString()), u"<b>x</b>"_qs);

    EXPECT_EQ(NbspIfEmpty(QString()), u"&nbsp;"_qs);
    EXPECT_EQ(NbspIfEmpty(u"a<b"_qs), u"a&lt;b"_qs);
    EXPECT_EQ(NbspIfEmptyHtml(QString()), u"&nbsp;"_qs);
    EXPECT_EQ(NbspIfEmptyHtml(u"<br>"_qs), u"<br>"_qs);
    // The cell of a table: an empty value still draws, a value is escaped once.
    EXPECT_EQ(HTMLTagHtml(u"td"_qs, NbspIfEmpty(QString())), u"<td>&nbsp;</td>"_qs);
    EXPECT_EQ(HTMLTagHtml(u"td"_qs, NbspIfEmpty(u"A&B"_qs)), u"<td>A&amp;B</td>"_qs);
}

TEST(HtmlWriter, MacroPlaceholders)
{
    struct Case
    {
        QString body;
        QStringList args;
        QString expected;
    };
    // Placeholders are read left to right in one pass. A missing argument becomes empty and a
    // doubled dollar becomes one. In the third case $0, $a and the lone final dollar vanish while
    // $9 takes the ninth argument, which leaves |9|.
    const Case cases[] = {
        {u"$1 of $2 ($$)"_qs, {u"3"_qs, u"10"_qs}, u"3 of 10 ($)"_qs},
        {u"$1 of $2 ($$)"_qs, {u"3"_qs}, u"3 of  ($)"_qs},
        {u"$0$a|$9|$"_qs, {u"1"_qs, u"2"_qs, u"3"_qs, u"4"_qs, u"5"_qs, u"6"_qs, u"7"_qs, u"8"_qs, u"9"_qs}, u"|9|"_qs},
        {u"[$2$1]"_qs, {u"$2"_qs, u"b"_qs}, u"[b$2]"_qs}, // arguments are not expanded again
        {u"$$1"_qs, {u"x"_qs}, u"$1"_qs},
        {QString(), {u"x"_qs}, QString()},
    };
    for (const Case &c : cases) {
        // A fresh writer for each case keeps the text of one case out of the next.
        THTMLWriter w;
        w.SetMacro(u"m"_qs, c.body);
        w.AddMacro(u"m"_qs, c.args);
        EXPECT_EQ(w.Text(), c.expected) << c.body.toStdString();
    }
}

TEST(HtmlWriter, MacroArgumentsAreEscapedUnlessAddedAsMarkup)
{
    THTMLWriter w;
    w.SetMacro(u"row"_qs, u"<tr><td>$1</td><td>$2</td></tr>"_qs);
    w.AddMacro(u"ROW"_qs, {u"O'Brien & <Sons>"_qs, u"1"_qs});
    EXPECT_EQ(w.Text(), u"<tr><td>O&apos;Brien &amp; &lt;Sons&gt;</td><td>1</td></tr>"_qs);

    // Clear empties the text but keeps the macros, so row can be used again without another
    // SetMacro.
    w.Clear();
    w.AddMacroHtml(u"row"_qs, {HTMLLink(u"a"_qs, u"u"_qs), u"<b>1</b>"_qs});
    EXPECT_EQ(w.Text(), u"<tr><td><a href=\"u\">a</a></td><td><b>1</b></td></tr>"_qs);
}

TEST(HtmlWriter, SetMacroIgnoresCaseAndAMissingMacroRaisesAppendingNothing)
{
    THTMLWriter w;
    w.SetMacro(u"Cell"_qs, u"<td>$1</td>"_qs);
    // Names differing only in case share one entry, so this body replaces the td one.
    w.SetMacro(u"CELL"_qs, u"<th>$1</th>"_qs);
    w.AddMacro(u"cell"_qs, {u"x"_qs});
    EXPECT_EQ(w.Text(), u"<th>x</th>"_qs);

    try {
        w.AddMacro(u"nothing"_qs, {u"x"_qs});
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), u"Macro \"nothing\" not found"_qs);
    }
    // The failed call must not leave a partial result behind the text already collected.
    EXPECT_EQ(w.Text(), u"<th>x</th>"_qs);

    w.Init();
    EXPECT_EQ(w.Text(), QString());
    EXPECT_THROW(w.AddMacro(u"cell"_qs, {}), Exception) << "Init drops the macros";
}

TEST(HtmlWriter, PageFrameAndAddingRoutines)
{
    THTMLWriter w;
    w.AddHead(u"Клиент <1> & Ко"_qs);
    w.AddHtml(u"<body><table>"_qs);
    w.AddText(u"a<b"_qs);
    w.AddChar(u'&');
    w.AddChar(u'ж');
    // Only the arguments are escaped: the quotes of the format stay markup, while the one inside
    // x"y becomes an entity.
    w.AddFmt(u"<td class=\"%s\">%d</td>"_qs, {u"x\"y"_qs, 5});
    w.AddFmtHtml(u"%s"_qs, {u"<br>"_qs});
    w.AddValues({1, u"<"_qs, QChar(u'>'), QByteArray("'")});
    // The break is a CR LF in the source text, not a br element; the br in the expected page comes
    // from AddFmtHtml.
    w.AddLineBreak();
    w.AddTableEnd();
    w.AddDocEnd();
    EXPECT_EQ(w.Text(),
              u"<html><head><title>Клиент &lt;1&gt; &amp; Ко</title>"
              "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"/></head>"
              "<body><table>a&lt;b&amp;ж<td class=\"x&quot;y\">5</td><br>1&lt;&gt;&apos;\r\n</table></body></html>"_qs);

    THTMLWriter untitled;
    // With an empty title the whole title element is left out, and the charset line stays.
    untitled.AddHead(QString());
    EXPECT_EQ(untitled.Text(),
              u"<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"/></head>"_qs);
}
