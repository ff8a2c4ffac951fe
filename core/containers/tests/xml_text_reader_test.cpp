// The XML text reader: the tree it builds, its texts in the ANSI code page, its failures, and the
// trip text -> tree -> XMB1 -> tree that the build tool makes.
#include <gtest/gtest.h>

#include "base/xml_document.h"
#include "containers/xmb_reader.h"
#include "containers/xmb_writer.h"
#include "containers/xml_text_reader.h"
#include "ground/codepage.h"
#include "qt_printers.h"
#include "xml_bytes.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

using namespace bvxtest;

namespace {

std::unique_ptr<TbuXMLDocument> FromXMB(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return ReadXMBDocument(&buffer);
}

// The top element as the tree writer puts it, without the declaration.
QByteArray Top(const QByteArray &xml, bool skipComments = false)
{
    // Parsing errors pass through to the test. A document without a top element gives empty bytes,
    // not a failure.
    const auto doc = ParseXMLText(xml, skipComments);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (const TbuXMLNode *top = doc->RootElement())
        top->SaveToStream(&buffer, 0);
    return buffer.data();
}

} // namespace

TEST(XmlTextReader, BuildsTheTreeUnderTheNamelessRoot)
{
    const auto doc = ParseXMLText("<database-definition version=\"1.0\"><container name=\"c\"/></database-definition>", true);
    const TbuXMLNode *root = doc->Root();
    // The root is an element with an empty name, not a node of type itDocument; code that looks
    // for the real top has to go through RootElement.
    EXPECT_EQ(root->NodeType(), itElement);
    EXPECT_EQ(root->TagName(), "");
    ASSERT_EQ(root->ChildrenCount(), 1);
    EXPECT_EQ(root->GetChild(0)->TagName(), "database-definition");
    EXPECT_EQ(doc->FindElement("container")->AttrByNameEx("name"), "c");
    EXPECT_TRUE(doc->IsValidXML());
}

TEST(XmlTextReader, ContentCommentsAndAttributes)
{
    // The runs of text in an element are trimmed one by one, empty ones dropped, and the rest
    // joined by CR LF into its single own text. So "x<b/>y" becomes "x\r\ny" followed by the
    // child, and the place of b between the runs is lost. A reference does not end a run; a child,
    // a CDATA section or a comment does, even a comment that is skipped.
    struct Case
    {
        const char *what;
        QByteArray xml;
        bool skipComments;
        // The expected bytes are in CP1251 and in the tree writer's layout. The no-break space C2
        // A0 arrives as the one byte A0 and survives the trimming, and a child is indented by two
        // spaces.
        QByteArray top;
    } cases[] = {
        {"text, an empty element and text", "<a>x<b/>y</a>", true, "<a>x\r\ny  <b/>\r\n</a>\r\n"},
        {"whitespace-only content adds nothing", "<a> \r\n\t <b>  </b>\n</a>", true, "<a>\r\n  <b/>\r\n</a>\r\n"},
        {"content is trimmed of tab, line feed, carriage return and space only",
         "<a>\t x  y \xC2\xA0\n</a>", true, "<a>x  y \xA0</a>\r\n"},
        {"entity and character references join their run", "<a>p &amp; q &#x41;&#66; &lt;&gt;</a>", true,
         "<a>p &amp; q AB &lt;&gt;</a>\r\n"},
        {"a CDATA section is a part of its own", "<a>x<![CDATA[ <y> ]]>z</a>", true, "<a>x\r\n&lt;y&gt;\r\nz</a>\r\n"},
        {"a dropped comment still splits the content", "<a>1<!-- c -->2</a>", true, "<a>1\r\n2</a>\r\n"},
        {"a kept comment is a child named ! with its exact text", "<a><!-- x --></a>", false,
         "<a>\r\n<!--  x  --></a>\r\n"},
        {"processing instructions and DTD parts are ignored",
         "<!DOCTYPE a [<!ATTLIST a z CDATA \"def\">]><a><?pi data?>t</a>", true, "<a>t</a>\r\n"},
        {"attributes in order, namespace declarations and duplicates of case included",
         "<d xmlns:bx=\"urn:x\" bx:v=\"1\" B=\"&quot;2&apos;\" b=\"3\"/>", true,
         "<d xmlns:bx=\"urn:x\" bx:v=\"1\" B=\"&quot;2&apos;\" b=\"3\"/>\r\n"},
        {"line breaks in attribute values become spaces unless written as references",
         "<a v=\"x\r\ny&#10;z\"/>", true, "<a v=\"x y\nz\"/>\r\n"},
        {"line breaks in content arrive as LF", "<a>l1\r\nl2</a>", true, "<a>l1\nl2</a>\r\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Top(c.xml, c.skipComments), c.top) << c.what;

    // The printed form above pads a comment with a space on either side, so the exact text " x "
    // is checked on the node itself.
    const auto doc = ParseXMLText("<a><!-- x --></a>", false);
    const TbuXMLNode *comment = doc->RootElement()->GetChild(0);
    EXPECT_EQ(comment->NodeType(), itComment);
    EXPECT_EQ(comment->TagName(), "!");
    EXPECT_EQ(comment->OwnText(), " x ");
    // Comments before the top element are children of the root and leave the document valid.
    const auto withLeading = ParseXMLText("<!--lead--><a/>", false);
    // The comment and the element are both counted, two children, yet only one of them is an
    // element.
    EXPECT_EQ(withLeading->Root()->ChildrenCount(), 2);
    EXPECT_TRUE(withLeading->IsValidXML());
}

TEST(XmlTextReader, TheDeclarationFillsTheHeader)
{
    struct Case
    {
        QByteArray xml;
        // Without a declaration all three stay empty and standalone is true. With one, the name is
        // "<MEM>", and a missing standalone counts as false. A charset that already means CP1251
        // keeps the spelling of the text, lower case included.
        QByteArray name, version, charset;
        bool standalone;
    } cases[] = {
        {"<a/>", "", "", "", true},
        {"<?xml version=\"1.0\" encoding=\"windows-1251\"?><a/>", "<MEM>", "1.0", "windows-1251", false},
        {"<?xml version=\"1.0\" encoding=\"WINDOWS-1251\" standalone=\"yes\"?><a/>", "<MEM>", "1.0", "WINDOWS-1251", true},
        // Texts from any other encoding are held in CP1251, and the header says so.
        {"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?><a/>", "<MEM>", "1.0", "WINDOWS-1251", false},
        {"<?xml version=\"1.0\"?><a/>", "<MEM>", "1.0", "WINDOWS-1251", false},
    };
    for (const Case &c : cases) {
        const auto doc = ParseXMLText(c.xml, true);
        EXPECT_EQ(doc->Name(), c.name) << c.xml.constData();
        EXPECT_EQ(doc->Version(), c.version) << c.xml.constData();
        EXPECT_EQ(doc->Charset(), c.charset) << c.xml.constData();
        EXPECT_EQ(doc->Standalone(), c.standalone) << c.xml.constData();
        EXPECT_EQ(doc->DocType(), "") << c.xml.constData();
    }
}

TEST(XmlTextReader, RussianTextsReachTheTreeInTheAnsiCodePage)
{
    // The letters outside the main alphabet range, the quotes, the number sign and the dash all
    // have a place in CP1251, so the trip there and back must lose nothing.
    const QString caption = QStringLiteral("Клиенты «Ёж» №1");
    const QString text = QStringLiteral("Абонент — договор");
    const QByteArray utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Поле подпись=\"" + caption.toUtf8() +
                            "\">" + text.toUtf8() + "</Поле>";
    const auto doc = ParseXMLText(utf8, true);
    const TbuXMLNode *field = doc->RootElement();
    // Names are converted like values, so a lookup by a Russian name needs the ANSI bytes, as in
    // the next line.
    EXPECT_EQ(field->TagName(), ToAnsi(QStringLiteral("Поле")));
    EXPECT_EQ(FromAnsi(field->AttrByNameEx(ToAnsi(QStringLiteral("подпись")))), caption);
    EXPECT_EQ(FromAnsi(field->OwnText()), text);

    // The same document in CP1251 gives the same tree, and its bytes pass through untouched,
    // the byte CP1251 leaves undefined included.
    const QByteArray cp1251 = "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\n<" + ToAnsi(QStringLiteral("Поле")) + " " +
                              ToAnsi(QStringLiteral("подпись")) + "=\"" + ToAnsi(caption) + "\">" + ToAnsi(text) +
                              "</" + ToAnsi(QStringLiteral("Поле")) + ">";
    const auto ansiDoc = ParseXMLText(cp1251, true);
    // The first 40 bytes are left out of the comparison; the header takes 29 of them (4 + 6 + 4 +
    // 13 + 1 + 1).
    EXPECT_EQ(AsXMB(*ansiDoc).mid(40), AsXMB(*doc).mid(40));
    EXPECT_EQ(ansiDoc->RootElement()->OwnText(), ToAnsi(text));
    // A byte-order mark is not content.
    EXPECT_EQ(AsText(*ParseXMLText("\xEF\xBB\xBF" + utf8, true)), AsText(*doc));
    // 0x98 is the byte CP1251 leaves undefined. It comes through only if the text is not decoded
    // and encoded again with a replacement character. The encoding is also given under its short
    // name here.
    const auto odd = ParseXMLText("<?xml version=\"1.0\" encoding=\"cp1251\"?><a>\xC0\x98\xFF</a>", true);
    EXPECT_EQ(odd->RootElement()->OwnText(), "\xC0\x98\xFF");
}

TEST(XmlTextReader, FailuresAreErrorInXML)
{
    // A text without a declaration is read as UTF-8, which is why CF followed by F0 is broken: F0
    // cannot continue a sequence. The characters that fail are named by their full code point, so
    // F0 9F 98 80 is reported as U+1F600 and not as two surrogates.
    struct Case
    {
        const char *what;
        QByteArray xml;
        QString detail; // empty: the parser's own words
        // The line on which the parser stopped, counted from 1. For the element left open, three
        // line feeds have passed when the text ends, so it is 4 and not the line of the start tag.
        qint64 line;
    } cases[] = {
        {"only a start tag", "<a>", {}, 1},
        {"only an end tag", "</a>", {}, 1},
        {"an element left open deeper down", "<a>\n<b>\n</b>\n", {}, 4},
        {"an end tag of another name", "<a></b>", {}, 1},
        {"a second top element", "<a/><b/>", {}, 1},
        {"a broken UTF-8 byte", "<a>\xCF\xF0</a>", {}, 1},
        {"a character CP1251 lacks", "<a>\n<b v=\"\xE2\x82\xB9\"/></a>", "the character U+20B9 has no place in the ANSI code page", 2},
        {"a character outside the basic plane", "<a>\xF0\x9F\x98\x80</a>", "the character U+1F600 has no place in the ANSI code page",
         1},
        {"an undeclared entity", "<a>&nbsp;</a>", {}, 1},
        {"an encoding nobody knows", "<?xml version=\"1.0\" encoding=\"x-none\"?><a/>", "unknown encoding \"x-none\"", 1},
    };
    for (const Case &c : cases) {
        try {
            ParseXMLText(c.xml, true);
            // Reached only when nothing was thrown. It records the failure without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const EXMLParseError &e) {
            EXPECT_EQ(e.Message(), "Error in XML") << c.what;
            EXPECT_FALSE(e.Detail().isEmpty()) << c.what;
            if (!c.detail.isEmpty()) {
                EXPECT_EQ(e.Detail(), c.detail) << c.what;
            }
            EXPECT_EQ(e.Line(), c.line) << c.what;
            // The description is put together from the fixed message, the detail and the line, so
            // a caller can show it alone.
            EXPECT_TRUE(e.Description().startsWith(QStringLiteral("Error in XML: ") + e.Detail() + " (line ")) << c.what;
        }
    }
}

TEST(XmlTextReader, ATextWithoutElementsIsAnEmptyDocument)
{
    // Nothing, white space only, and a declaration with a kept comment: the last gives the root a
    // child, but RootElement passes over comments and still finds none.
    for (const QByteArray &xml : {QByteArray(), QByteArray("  \n"), QByteArray("<?xml version=\"1.0\"?><!-- c -->")}) {
        const auto doc = ParseXMLText(xml, false);
        EXPECT_EQ(doc->RootElement(), nullptr) << xml.constData();
        // No exception is raised for such a text, so a caller that needs a top element has to ask
        // for it.
        EXPECT_FALSE(doc->IsValidXML());
    }
}

TEST(XmlTextReader, NestingBeyondTheLimitFails)
{
    // The nameless root is level 0 here too, so a depth of MetadataMaxNesting puts the innermost
    // element just at the limit that the binary reader and writer keep. A text that parses is
    // therefore not refused later for its nesting.
    const auto nested = [](int depth) { return QByteArray("<n>").repeated(depth) + QByteArray("</n>").repeated(depth); };
    EXPECT_NO_THROW(ParseXMLText(nested(MetadataMaxNesting), true));
    EXPECT_THROW(ParseXMLText(nested(MetadataMaxNesting + 1), true), EXMLParseError);
}

TEST(XmlTextReader, LoadXMLFileReadsTheWholeFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("app.xml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The comment stands at the very end, after 100000 bytes of text, so a file read only in part
    // could not give the same tree.
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>" + QByteArray("x").repeated(100000) + "<!--c--></a>";
    file.write(xml);
    // Closing writes out what QFile still buffers; LoadXMLFile opens the file anew by its path and
    // would otherwise see less.
    file.close();
    EXPECT_EQ(AsText(*LoadXMLFile(path, false)), AsText(*ParseXMLText(xml, false)));
    // With comments skipped the text is all that is left of the element.
    EXPECT_EQ(LoadXMLFile(path, true)->RootElement()->ChildrenCount(), 0);

    const QString missing = dir.filePath(QStringLiteral("none.xml"));
    try {
        LoadXMLFile(missing, true);
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        // Only the beginning is compared; the words after it are left open.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Cannot open file \"%1\". ").arg(missing))) << e.Message().toStdString();
    }
}

// A document in the shape and texts of our metadata: the build tool's trip through XMB1 must give
// back the same tree, and the same bytes when written again.
TEST(XmlTextReader, TextToTreeToXMBToTreeKeepsTheTree)
{
    // The repeated line is 23 characters, so twenty of them add 460 and push the text past 254
    // bytes into the long string form. The final line feed is there to be trimmed.
    const QString sql = QStringLiteral("select c.client_id, c.name -- «имя»\n  from clients c\n where c.code like :mask\n") +
                        QStringLiteral("   and c.client_id > 0\n").repeated(20);
    const QByteArray xml = QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                      "<!-- the clients program -->\n"
                                      "<database-definition version=\"1.0\" xmlns:bx=\"urn:brovix\" xmlns:x=\"urn:x\">\n"
                                      "  <scheme>\n"
                                      "    <container name=\"clients\" caption=\"Клиенты &amp; абоненты\" bx:opt=\"\">\n"
                                      "      <!-- поля -->\n"
                                      "      <field name=\"client_id\" type=\"integer\" key=\"1\"/>\n"
                                      "      <field name=\"name\" type=\"string\" size=\"255\" caption=\"Наименование\"/>\n"
                                      "      <sql><![CDATA[") +
                           sql.toUtf8() +
                           QByteArray("]]></sql>\n"
                                      "      <hint>Двойной щелчок — карточка\n   клиента</hint>\n"
                                      "    </container>\n"
                                      "    <procedure name=\"start_job\"><param name=\"p_job\" dir=\"in\"/></procedure>\n"
                                      "  </scheme>\n"
                                      "</database-definition>\n");
    // Both ways are tried because kept comments add nodes and the name "!" to the dictionary,
    // which shifts the indices of the names after them.
    for (const bool skipComments : {false, true}) {
        const auto text = ParseXMLText(xml, skipComments);
        const QByteArray bytes = AsXMB(*text);
        const auto binary = FromXMB(bytes);
        EXPECT_EQ(AsText(*binary), AsText(*text));
        EXPECT_EQ(binary->Name(), "<MEM>");
        EXPECT_EQ(binary->Version(), text->Version());
        EXPECT_EQ(binary->Charset(), "WINDOWS-1251");
        EXPECT_EQ(binary->Standalone(), text->Standalone());
        // Writing the tree that was read gives the same bytes only if the dictionary comes out in
        // the same order again.
        EXPECT_EQ(AsXMB(*binary), bytes);
        // The line feeds inside the section survive; only those at its ends are trimmed, hence the
        // trimmed original.
        EXPECT_EQ(FromAnsi(binary->FindElement("sql")->OwnText()), sql.trimmed());
        EXPECT_EQ(FromAnsi(binary->FindElement("container")->AttrByNameEx("caption")),
                  QStringLiteral("Клиенты & абоненты"));
        // The first thing inside the container is the comment, so skipping it moves the field to
        // index 0.
        EXPECT_EQ(binary->FindElement("container")->GetChild(0)->NodeType(), skipComments ? itElement : itComment);
        // The carried documents' shape: a one-byte dictionary, a nameless root with one element.
        EXPECT_EQ(bytes.left(4), "XMB1");
        EXPECT_EQ(binary->Root()->TagName(), "");
        EXPECT_EQ(binary->RootElement()->TagName(), "database-definition");
    }
}

// A document without a declaration was written out with version="" and encoding="", which the
// reader refuses and which hid that its texts are in CP1251: it now reads back whole.
TEST(XmlTextReader, ADocumentWithoutADeclarationIsWrittenSoThatItReadsBack)
{
    // The first text has no element at all, the second holds UTF-8 letters in an attribute and in
    // content, so a wrong encoding in the written declaration would show in either place.
    for (const QByteArray &xml : {QByteArray(), QByteArray("<a b=\"\xd0\xb4\xd0\xb0\">\xd1\x82\xd0\xb5\xd0\xba\xd1\x81\xd1\x82</a>")}) {
        const auto doc = ParseXMLText(xml, false);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        doc->SaveToStream(&out);
        // Declared outside the assertion because the tree is needed after the statement it wraps.
        std::unique_ptr<TbuXMLDocument> back;
        ASSERT_NO_THROW(back = ParseXMLText(out.data(), false)) << out.data().constData();
        const TbuXMLNode *a = doc->RootElement(), *b = back->RootElement();
        // Either both trees have a top element or neither has; stopping here keeps b from being
        // null inside the branch below.
        ASSERT_EQ(a == nullptr, b == nullptr);
        if (a) {
            EXPECT_EQ(b->AttrValue(0), a->AttrValue(0));
            // Comparing the two trees alone would also pass if both held the same damaged letters,
            // so the value is checked against the real word as well.
            EXPECT_EQ(FromAnsi(b->AttrValue(0)), QStringLiteral("да"));
            EXPECT_EQ(b->Text(), a->Text());
            EXPECT_EQ(FromAnsi(b->Text()), QStringLiteral("текст"));
        }
    }
}
