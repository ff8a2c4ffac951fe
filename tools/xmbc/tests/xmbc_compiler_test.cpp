// The metadata compiler: the vocabulary check, the merge of the core's document with a program's,
// and the tool's output.
#include <gtest/gtest.h>

#include "containers/xmb_reader.h"
#include "containers/xmb_writer.h"
#include "ground/codepage.h"
#include "metadata_compiler.h"
#include "qt_printers.h"
#include "xml_bytes.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

using namespace bvxtest;

namespace {

// Runs the vocabulary check, the merge and the command-line tool on small documents and compares
// error texts, tree outlines and exit codes. The helpers turn an outcome into a string: ErrorOf
// gives the message of a thrown EXmbcError or a fixed text for success, and Outline flattens a
// merged tree. The in-process tests therefore compare strings, while the last test starts the
// built tool and inspects the files it leaves.
QString ErrorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const EXmbcError &e) {
        // Only EXmbcError becomes text. An exception of another type passes through and fails the
        // running test.
        return e.Message();
    }
    // Success has a text of its own, so a case that should fail but does not shows up as a plain
    // mismatch of two strings.
    return QStringLiteral("(no error)");
}

// Parsing runs inside the lambda too, so text that is not well-formed comes back as a message just
// like a vocabulary error. The name p.xml given here is the prefix of the expected messages.
QString CheckError(const char *text)
{
    return ErrorOf([&] { CheckVocabulary(TMetadataSource::FromText(QStringLiteral("p.xml"), text)); });
}

// The core goes in first, because the merge reports a clash at the later document and names the
// earlier one as the place of first use. The vocabulary check is not called here, and the merged
// document is dropped: only the error matters.
QString MergeError(const char *core, const char *program)
{
    return ErrorOf([&] {
        std::vector<TMetadataSource> sources;
        sources.push_back(TMetadataSource::FromText(QStringLiteral("core.xml"), core));
        sources.push_back(TMetadataSource::FromText(QStringLiteral("p.xml"), program));
        MergeMetadataSources(sources);
    });
}

// The element tree in short: tag[name-or-container-or-id] and the children in braces.
QString Outline(const TbuXMLNode *node)
{
    // The document node above the top element adds no tag text, which is why the outline of a
    // whole document starts with a brace.
    QString text = FromAnsi(node->TagName());
    // The first attribute present wins, even if it is empty. A scheme with id "extra" prints as
    // scheme[extra], and one without any of the three prints as plain scheme.
    for (const char *key : {"name", "container", "id"})
        if (node->AttrExists(key)) {
            text += QStringLiteral("[%1]").arg(FromAnsi(node->AttrByName(key, QByteArray())));
            break;
        }
    // A leaf gets no braces. The text inside an element is not shown either, so a row prints as
    // rec whatever it holds.
    if (node->ChildrenCount() > 0) {
        QStringList children;
        for (int i = 0; i < node->ChildrenCount(); ++i)
            children.append(Outline(node->GetChild(i)));
        text += QStringLiteral("{") + children.join(QLatin1Char(' ')) + QStringLiteral("}");
    }
    return text;
}

// The merge tests quote positions in this text: "clients" at 4:5 and "start_job" at 5:5. Adding a
// line or changing the indent here means changing those messages too.
const char kCore[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<database-definition version=\"1.0\">\n"
    "  <scheme>\n"
    "    <container name=\"clients\" refname=\"*\"/>\n"
    "    <procedure name=\"start_job\"/>\n"
    "  </scheme>\n"
    "</database-definition>\n";

} // namespace

// Messages are compared in full: file, line, column, path of elements and reason. Line and column
// count from 1 and point at the opening bracket of the element, even when one of its attributes is
// at fault. With <database-definition> (21 characters) and <scheme> (8) on one line, the next
// element is at 1:30. A document without any element has no position to give, so its message goes
// straight from the file name to the reason.
TEST(XmbcVocabulary, UnknownWordsFailWithFileElementAndReason)
{
    struct Case
    {
        // Printed when the case fails, since all cases share one assertion.
        const char *what;
        const char *text;
        // QString reads the literal as UTF-8, so the Cyrillic case compares letters and not bytes.
        QString error;
    } cases[] = {
        {"a misspelt element",
         "<database-definition>\n  <scheme>\n    <container name=\"c\">\n      <feild name=\"x\" type=\"string\"/>\n"
         "    </container>\n  </scheme>\n</database-definition>\n",
         "p.xml:4:7: error: database-definition/scheme/container[c]/feild[x]: unknown element \"feild\" in \"container\""},
        {"a misspelt attribute",
         "<database-definition>\n  <scheme>\n    <container name=\"c\">\n      <field name=\"x\" tpye=\"string\"/>\n"
         "    </container>\n  </scheme>\n</database-definition>\n",
         "p.xml:4:7: error: database-definition/scheme/container[c]/field[x]: unknown attribute \"tpye\" in \"field\""},
        {"an attribute of the container's view:form on a field's",
         "<database-definition><scheme><container name=\"c\">\n<field name=\"x\" type=\"string\">\n"
         "  <view:form formclass=\"TfrmX\"/></field></container></scheme></database-definition>",
         "p.xml:3:3: error: database-definition/scheme/container[c]/field[x]/view:form: unknown attribute \"formclass\" in \"view:form\""},
        {"a tag spelt in another case is named as spelt",
         "<database-definition><SCHEME><Container name=\"c\"><Colum/></Container></SCHEME></database-definition>",
         "p.xml:1:50: error: database-definition/SCHEME/Container[c]/Colum: unknown element \"Colum\" in \"Container\""},
        {"an element in the wrong place",
         "<database-definition><scheme><field name=\"x\" type=\"string\"/></scheme></database-definition>",
         "p.xml:1:30: error: database-definition/scheme/field[x]: unknown element \"field\" in \"scheme\""},
        {"a parameter map with an unknown attribute",
         "<database-definition><scheme><container name=\"c\"><action name=\"sql:insert\" procedure=\"p\">"
         "<param field=\"a\" param=\"b\" dir=\"in\"/></action></container></scheme></database-definition>",
         "p.xml:1:90: error: database-definition/scheme/container[c]/action[sql:insert]/param: unknown attribute \"dir\" in \"param\""},
        {"an attribute given twice in two cases",
         "<database-definition>\n<scheme>\n<container name=\"c\" NAME=\"d\"/></scheme></database-definition>",
         "p.xml:3:1: error: database-definition/scheme/container[c]: attribute \"NAME\" is given twice"},
        {"a row with an attribute",
         "<database-definition><preload-data><container-data container=\"c\"><rec n=\"1\">1</rec>"
         "</container-data></preload-data></database-definition>",
         "p.xml:1:66: error: database-definition/preload-data/container-data[c]/rec: unknown attribute \"n\" in \"rec\""},
        {"another top element", "<scheme/>",
         "p.xml:1:1: error: scheme: the top element must be \"database-definition\""},
        {"no element at all", "<?xml version=\"1.0\"?>\n<!-- nothing -->\n",
         "p.xml: error: the document has no top element"},
        {"a Cyrillic word in the path",
         "<database-definition><scheme><container name=\"клиенты\" заголовок=\"x\"/></scheme></database-definition>",
         "p.xml:1:30: error: database-definition/scheme/container[клиенты]: unknown attribute \"заголовок\" in \"container\""},
    };
    // EXPECT and not ASSERT, so one wrong message does not hide the results of the cases after it.
    for (const Case &c : cases)
        EXPECT_EQ(CheckError(c.text), c.error) << c.what;
}

// The counterpart of the error cases: one document with a wide range of elements and attributes
// must pass whole. If a word is dropped from the vocabulary, the message returned in place of the
// success text names it.
TEST(XmbcVocabulary, AcceptsTheWholeVocabularyInAnyCase)
{
    // Mixed case in Scheme, ID, CONTAINER and Name is deliberate. Prefixes such as view: and app:
    // are used without being declared, so they must be accepted as part of the tag name. The child
    // of an action may have any tag, here "anything", though its attributes are still limited, as
    // the "dir" case above shows.
    const char text[] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<database-definition version=\"1.0\" xmlns:sql=\"urn:x\">\n"
        "  <!-- a comment anywhere -->\n"
        "  <Scheme ID=\"\">\n"
        "    <CONTAINER Name=\"c\" refname=\"*\" options=\"reftable\" alias=\"t\" version=\"2\" selfrefkey=\"a\""
        " selfrefparkey=\"b\" nameexpr=\"a;b\" caption=\"Cs|C\">\n"
        "      <field name=\"a\" type=\"integer\" options=\"primarykey\" maxsize=\"3\" subtype=\"memo\" ignored_by=\"x\""
        " sort_by=\"a\" default=\"1\" userdefault=\"2\" minvalue=\"0\" maxvalue=\"9\" align=\"right\" category=\"k\""
        " groupseparator=\" \" width=\"5\" format=\"0\" hint=\"h\">\n"
        "        <sql:sequence>s</sql:sequence><aggregate function=\"sum\" visible=\"1\"/>\n"
        "        <view:form caption=\"c\" hint=\"h\" readonly=\"1\" visible=\"1\" editafterinsert=\"1\"/>\n"
        "        <view:grid id=\"g\" visible=\"1\" groupcolor=\"1\" valuefield=\"a\"/><view:record visible=\"1\"/>\n"
        "        <view:graph x_visible=\"0\" y_visible=\"0\"/><export as_displayed=\"1\" visible=\"1\" ext=\"x\"/>\n"
        "        <app:data>group</app:data>\n"
        "      </field>\n"
        "      <field name=\"b\" type=\"string\" lk_lcont=\"d\" lk_key=\"a\" lk_lkey=\"a\" lk_lres=\"n\" lk_rec=\"r\"/>\n"
        "      <field name=\"p\" type=\"string\" calc=\"daterange{a,b}\"/>\n"
        "      <index fields=\"a\" sort=\"asc\"/><dfsrt fields=\"a\" sort=\"desc\"/>\n"
        "      <action name=\"sql:insert\" function=\"f\"><anything field=\"a\" param=\"x\" mode=\"in\" rec=\"new\"/></action>\n"
        "      <sql:select id=\"default\">select 1</sql:select><sql:delete id=\"d\">delete</sql:delete>\n"
        "      <pls:delete>null</pls:delete><visibility id=\"v\" show=\"a\" hide=\"b\"/>\n"
        "      <view:form caption=\"c\" formclass=\"T\" readonly=\"0\"/><view:grid id=\"g\" caption=\"c\" readonly=\"0\"/>\n"
        "      <view:reference-form caption=\"c\" category=\"k\" formclass=\"T\" readonly=\"0\" insert=\"1\" update=\"1\""
        " delete=\"1\"/>\n"
        "      <import exclude=\"a\" lineno=\"1\"/>\n"
        "    </CONTAINER>\n"
        "    <procedure name=\"p\" refname=\"pkg.p\" options=\"check_param_count\">\n"
        "      <param name=\"a\" type=\"integer\" mode=\"inout\" default=\"0\"/><!-- c -->\n"
        "    </procedure>\n"
        "    <function name=\"f\" type=\"bool\" refname=\"f\"/>\n"
        "  </Scheme>\n"
        "  <preload-data id=\"x\"><container-data container=\"c\" fields=\"*\"><rec>1,\"a\"</rec></container-data>"
        "</preload-data>\n"
        "  <application-data/>\n"
        "</database-definition>\n";
    EXPECT_EQ(CheckError(text), QStringLiteral("(no error)"));
}

// Ties the vocabulary to the real core document: a new word used there must also be known to the
// check, or this test prints where it stands.
TEST(XmbcVocabulary, TheCoreDocumentPasses)
{
    EXPECT_EQ(ErrorOf([] { CheckVocabulary(TMetadataSource::Load(QStringLiteral(XMBC_CORE_XML))); }),
              QStringLiteral("(no error)"));
}

TEST(XmbcVocabulary, XmlThatIsNotWellFormedFailsWithLineAndColumn)
{
    // The closing tag on the third line does not match. Only the line and the error marker are
    // checked, which leaves the column and the parser's own wording free to differ.
    const QString error = CheckError("<database-definition>\n  <scheme>\n  </schema>\n</database-definition>\n");
    EXPECT_TRUE(error.startsWith(QStringLiteral("p.xml:3:"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral(": error: "))) << error.toStdString();

    // 42 is the length of the expected text, so the rest of the message is cut off before the
    // comparison. Changing the expected text means changing the number.
    EXPECT_EQ(ErrorOf([] { TMetadataSource::Load(QStringLiteral("/nonexistent/p.xml")); }).left(42),
              QStringLiteral("/nonexistent/p.xml: error: cannot open the"));
}

// Containers, procedures and functions share one set of names, across documents and across schemes
// of different ids, and case does not count. The position in front is that of the second use, and
// the first use is quoted at the end with its own file and spelling.
TEST(XmbcMerge, ANameUsedTwiceFailsAtTheSecondUse)
{
    struct Case
    {
        const char *what;
        const char *program;
        QString error;
    } cases[] = {
        {"a container of the core, in another case",
         "<database-definition>\n<scheme>\n<container name=\"Clients\"/></scheme></database-definition>",
         "p.xml:3:1: error: database-definition/scheme/container[Clients]: the name \"Clients\" is already used by "
         "container \"clients\" at core.xml:4:5"},
        {"a function named like a core procedure",
         "<database-definition><scheme><function name=\"start_job\" type=\"bool\"/></scheme></database-definition>",
         "p.xml:1:30: error: database-definition/scheme/function[start_job]: the name \"start_job\" is already used by "
         "procedure \"start_job\" at core.xml:5:5"},
        {"a procedure named like a core container, in a scheme of another id",
         "<database-definition><scheme id=\"x\"><procedure name=\"clients\"/></scheme></database-definition>",
         "p.xml:1:37: error: database-definition/scheme[x]/procedure[clients]: the name \"clients\" is already used by "
         "container \"clients\" at core.xml:4:5"},
        {"twice in the program's own document",
         "<database-definition><scheme><container name=\"a\"/>\n<container name=\"A\"/></scheme></database-definition>",
         "p.xml:2:1: error: database-definition/scheme/container[A]: the name \"A\" is already used by container \"a\" at "
         "p.xml:1:30"},
        {"a definition without a name",
         "<database-definition><scheme><container refname=\"t\"/></scheme></database-definition>",
         "p.xml:1:30: error: database-definition/scheme/container: the attribute \"name\" is missing or empty"},
    };
    // Each case merges afresh with the core text, so names from one case cannot clash with those
    // of another.
    for (const Case &c : cases)
        EXPECT_EQ(MergeError(kCore, c.program), c.error) << c.what;
}

// Top-level sections with the same tag and id are joined, where no id counts as an id of its own
// and the tag's case is ignored. The program's SCHEME thus adds to the core's scheme, while its
// scheme "extra" stays separate.
TEST(XmbcMerge, PutsBothDocumentsIntoOneSchemeAndOnePreloadPerId)
{
    const char program[] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<database-definition version=\"2.0\" xmlns:view=\"urn:v\">\n"
        "  <scheme id=\"extra\"><container name=\"extra_c\"/></scheme>\n"
        "  <SCHEME><container name=\"own\"><field name=\"f\" type=\"string\"/></container>"
        "<function name=\"fn\" type=\"bool\"/></SCHEME>\n"
        "  <preload-data><container-data container=\"own\"><rec>\"x\"</rec></container-data></preload-data>\n"
        "  <application-data/>\n"
        "</database-definition>\n";
    const char core[] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<database-definition version=\"1.0\">\n"
        "  <scheme><container name=\"clients\"/></scheme>\n"
        "  <preload-data><container-data container=\"clients\"><rec>1</rec></container-data></preload-data>\n"
        "</database-definition>\n";
    // The order of the sources decides the result: the core's objects come first within a section,
    // and its values win on the top element.
    std::vector<TMetadataSource> sources;
    sources.push_back(TMetadataSource::FromText(QStringLiteral("core.xml"), core));
    sources.push_back(TMetadataSource::FromText(QStringLiteral("p.xml"), program));
    const std::unique_ptr<TbuXMLDocument> merged = MergeMetadataSources(sources);

    // The extra scheme comes first in the program but lands after preload-data. The core already
    // has a scheme and a preload-data without id, so those keep their places and take in the new
    // children, while sections new to the merge are appended in the order they are met.
    EXPECT_EQ(Outline(merged->Root()),
              QStringLiteral("{database-definition{scheme{container[clients] container[own]{field[f]} function[fn]} "
                             "preload-data{container-data[clients]{rec} container-data[own]{rec}} "
                             "scheme[extra]{container[extra_c]} application-data}}"));
    const TbuXMLNode *top = merged->RootElement();
    // Both documents set version, 1.0 and 2.0, and the earlier one is kept. An attribute only the
    // later document has, such as xmlns:view, is added.
    EXPECT_EQ(top->AttrByName("version", QByteArray()), "1.0");
    EXPECT_EQ(top->AttrByName("xmlns:view", QByteArray()), "urn:v");
    // The merged document carries this charset although both sources declare UTF-8.
    EXPECT_EQ(merged->Charset(), "WINDOWS-1251");
    EXPECT_EQ(merged->Version(), "1.0");

    // The merged tree survives the binary form unchanged.
    QBuffer buffer;
    // The data must be set before the buffer is opened, because QBuffer ignores setData while it
    // is open.
    buffer.setData(AsXMB(*merged));
    buffer.open(QIODevice::ReadOnly);
    // The document is written, read back and written again. Equal bytes show that reading lost
    // nothing the writer stores.
    EXPECT_EQ(AsXMB(*ReadXMBDocument(&buffer)), AsXMB(*merged));
}

// A core-object element is a placeholder: it defines nothing, but moves an object of an earlier
// document to the spot where it stands. It does not remain in the merged tree.
TEST(XmbcMerge, ALaterDocumentPlacesObjectsOfEarlierOnesInItsOrder)
{
    const char core[] = "<database-definition><scheme><container name=\"a\"/><container name=\"b\"/>"
                        "<procedure name=\"p\"/></scheme></database-definition>";
    const char common[] = "<database-definition><scheme><function name=\"f\" type=\"bool\"/>"
                          "<container name=\"c\"/></scheme></database-definition>";
    const char program[] = "<database-definition><scheme><container name=\"own1\"/><core-object name=\"P\"/>"
                           "<core-object name=\"f\"/><container name=\"own2\"/><core-object name=\"a\"/>"
                           "</scheme></database-definition>";
    // Three levels show that a placeholder reaches every earlier document, not just the first: "P"
    // and "a" come from core.xml and "f" from common.xml.
    std::vector<TMetadataSource> sources;
    sources.push_back(TMetadataSource::FromText(QStringLiteral("core.xml"), core));
    sources.push_back(TMetadataSource::FromText(QStringLiteral("common.xml"), common));
    sources.push_back(TMetadataSource::FromText(QStringLiteral("p.xml"), program));
    // Placed objects stand where the program puts them; the others keep their own place, first.
    EXPECT_EQ(Outline(MergeMetadataSources(sources)->Root()),
              QStringLiteral("{database-definition{scheme{container[b] container[c] container[own1] procedure[p] "
                             "function[f] container[own2] container[a]}}}"));

    struct Case
    {
        const char *what;
        const char *program;
        QString error;
    } cases[] = {
        {"an object no earlier document has",
         "<database-definition><scheme><core-object name=\"zz\"/></scheme></database-definition>",
         "p.xml:1:30: error: database-definition/scheme/core-object[zz]: no earlier document has an object \"zz\""},
        {"one placed twice",
         "<database-definition><scheme><core-object name=\"clients\"/>\n<core-object name=\"Clients\"/>"
         "</scheme></database-definition>",
         "p.xml:2:1: error: database-definition/scheme/core-object[Clients]: \"Clients\" is placed already at "
         "p.xml:1:30"},
    };
    // Here the core is the only earlier document, so "zz" cannot be found, and "clients" can be
    // placed once but not again as "Clients".
    for (const Case &c : cases)
        EXPECT_EQ(MergeError(kCore, c.program), c.error) << c.what;
}

TEST(XmbcTool, WritesTheDocumentOrNothing)
{
    // The directory and everything in it is removed when the test ends, also when an ASSERT leaves
    // early.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The folder "out" is not created by the test, so the first run can succeed only if the tool
    // creates it.
    const QString output = dir.filePath(QStringLiteral("out/app.xmb"));
    const QString bad = dir.filePath(QStringLiteral("bad.xml"));
    {
        // The inner block closes the file, so its content is on disk before the tool reads it.
        QFile file(bad);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The line break puts the container at 2:9, the position expected below. Its name is one
        // the core document already uses.
        file.write("<database-definition>\n<scheme><container name=\"clients\"/></scheme></database-definition>\n");
    }

    QProcess tool;
    tool.start(QStringLiteral(XMBC_TOOL), {QStringLiteral("-o"), output, QStringLiteral(XMBC_CORE_XML)});
    // Waits for up to a minute. This is an ASSERT because the exit code means nothing until the
    // process has finished.
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    QFile written(output);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const std::unique_ptr<TbuXMLDocument> doc = ReadXMBDocument(&written);
    // Closed before the next run, which has to remove this file; some platforms refuse to delete a
    // file that is open.
    written.close();
    EXPECT_NE(doc->FindElement("container"), nullptr);

    // A failing compilation leaves no document behind, not even the one of the last good run.
    tool.start(QStringLiteral(XMBC_TOOL), {QStringLiteral("-o"), output, QStringLiteral(XMBC_CORE_XML), bad});
    ASSERT_TRUE(tool.waitForFinished(60000));
    // Exit code 1 stands for an error in the documents, as opposed to the 2 for a wrong command
    // line at the end.
    EXPECT_EQ(tool.exitCode(), 1);
    const QString error = QString::fromUtf8(tool.readAllStandardError());
    // The message starts with the path as given on the command line. The check stops before the
    // position in the core document, so edits to that document do not break it.
    EXPECT_TRUE(error.startsWith(bad + QStringLiteral(":2:9: error: database-definition/scheme/container[clients]: "
                                                      "the name \"clients\" is already used by container")))
        << error.toStdString();
    // The first run did create this file, so its absence now shows that the failing run deleted
    // it.
    EXPECT_FALSE(QFile::exists(output));

    // An output without any input document is a usage error.
    tool.start(QStringLiteral(XMBC_TOOL), {QStringLiteral("-o"), output});
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 2);
}
