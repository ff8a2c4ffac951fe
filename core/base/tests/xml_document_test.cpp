/*
 * Checks a small XML document tree: how it is written out, how attributes, elements and texts are
 * looked up, and how names are shared between nodes. A document owns an unnamed root node, and the
 * visible top element is a child of that root. Nodes are built through AddChild and stay owned by
 * the tree, so the tests hold plain pointers to them. Names are matched without regard to case but
 * stored as given, in a counted table that belongs to the document. Texts are 8-bit and pass
 * through in the document's code page.
 */
#include <gtest/gtest.h>

#include "base/xml_document.h"

#include <QBuffer>

#include <functional>

namespace {

TbuXMLDocument NewDocument()
{
    // Nodes are given the address of their document. Returning an unnamed object builds it
    // directly in the caller's variable, so that address stays right.
    return TbuXMLDocument("doc", "1.0", "windows-1251", true);
}

// Writes one node with what is below it, without the XML declaration that the overload for a
// document puts first.
QByteArray Written(const TbuXMLNode &node, int indent = 0)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    node.SaveToStream(&buffer, indent);
    return buffer.data();
}

QByteArray Written(const TbuXMLDocument &doc)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    doc.SaveToStream(&buffer);
    return buffer.data();
}

// The lookup respects case, and a name no longer in the table counts as 0. The count covers tags
// and attributes together.
int NameRefs(const TbuXMLDocument &doc, const char *name)
{
    const auto *node = static_cast<const TTagHashNode *>(doc.TagHash().Lookup(name));
    return node ? node->RefCount : 0;
}

} // namespace

TEST(XmlWriter, Nodes)
{
    struct Case
    {
        const char *what;
        // Fills in the element a, which the loop has already hung under the root of a fresh
        // document.
        std::function<void(TbuXMLNode &a)> build;
        // A number of levels, not of spaces: each level is two spaces, so 2 starts the element
        // four spaces in and its child six.
        int indent;
        QByteArray expected;
    } cases[] = {
        {"empty element", [](TbuXMLNode &) {}, 0, "<a/>\r\n"},
        {"escaped attribute", [](TbuXMLNode &a) { a.AddAttr("x", "1<2"); }, 0, "<a x=\"1&lt;2\"/>\r\n"},
        {"text only", [](TbuXMLNode &a) { a.SetOwnText("t"); }, 0, "<a>t</a>\r\n"},
        {"one empty child", [](TbuXMLNode &a) { a.AddChild(itElement, "b", {}); }, 0, "<a>\r\n  <b/>\r\n</a>\r\n"},
        {"text and a child share the line",
         [](TbuXMLNode &a) {
             // Own text keeps the line open after the start tag, since a break there would become
             // part of the text. The child is still indented, hence the two spaces between t and
             // its tag.
             a.SetOwnText("t");
             a.AddChild(itElement, "b", {});
         },
         0, "<a>t  <b/>\r\n</a>\r\n"},
        {"everything escaped in values and texts, nothing in names",
         [](TbuXMLNode &a) {
             // An ampersand in the name comes out unchanged, so the caller must pass names that
             // are valid XML; only values and texts are escaped.
             a.AddAttr("q&n", "\"&'<>");
             a.AddAttr("y", "");
             a.SetOwnText("<&>'\"");
         },
         0, "<a q&n=\"&quot;&amp;&apos;&lt;&gt;\" y=\"\">&lt;&amp;&gt;&apos;&quot;</a>\r\n"},
        {"comments are written as they are, without indent or line break",
         [](TbuXMLNode &a) {
             // As a comment ends without a line break, the indent of the closing tag of b follows
             // it on the same line.
             TbuXMLNode *b = a.AddChild(itElement, "b", {});
             b->AddChild(itComment, {}, "c & <d>");
             a.AddChild(itComment, {}, "e");
         },
         0, "<a>\r\n  <b>\r\n<!-- c & <d> -->  </b>\r\n<!-- e --></a>\r\n"},
        {"other node kinds are not written but still make a closing tag",
         [](TbuXMLNode &a) { a.AddChild(itDTD, "x", "y"); }, 0, "<a>\r\n</a>\r\n"},
        {"indent",
         [](TbuXMLNode &a) {
             a.AddAttr("id", "1");
             a.AddChild(itElement, "b", "x")->AddAttr("n", "2");
         },
         2, "    <a id=\"1\">\r\n      <b n=\"2\">x</b>\r\n    </a>\r\n"},
        {"8-bit texts pass unchanged", [](TbuXMLNode &a) { a.SetOwnText("\xCE\xEC\xF1\xEA"); }, 0,
         "<a>\xCE\xEC\xF1\xEA</a>\r\n"},
    };
    for (const Case &c : cases) {
        // A new document for each row, so no names or nodes carry over.
        TbuXMLDocument doc = NewDocument();
        TbuXMLNode *a = doc.Root()->AddChild(itElement, "a", {});
        c.build(*a);
        EXPECT_EQ(Written(*a, c.indent), c.expected) << c.what;
    }
}

TEST(XmlWriter, Document)
{
    TbuXMLDocument doc("doc", "1.0", "windows-1251", false);
    // With no top element the declaration stands alone, which is not an error.
    EXPECT_EQ(Written(doc), QByteArray("<?xml version=\"1.0\" encoding=\"windows-1251\" standalone=\"no\" ?>\r\n"));

    // This comment does not appear in the expected output: directly under the root, only the top
    // element is written.
    doc.Root()->AddChild(itComment, {}, "generated");
    TbuXMLNode *top = doc.Root()->AddChild(itElement, "brovix", {});
    top->AddChild(itElement, "container", {})->AddAttr("name", "clients");
    doc.SetStandalone(true);
    // The leading comment does not take the place of the top element.
    EXPECT_EQ(Written(doc), QByteArray("<?xml version=\"1.0\" encoding=\"windows-1251\" standalone=\"yes\" ?>\r\n"
                                       "<brovix>\r\n"
                                       "  <container name=\"clients\"/>\r\n"
                                       "</brovix>\r\n"));
    // A null stream must be accepted quietly by both the document and a node.
    doc.SaveToStream(nullptr);
    top->SaveToStream(nullptr, 0);
}

TEST(XmlWriter, WriteFailureIsReported)
{
    TbuXMLDocument doc = NewDocument();
    doc.Root()->AddChild(itElement, "a", {});
    QBuffer readOnly;
    // The buffer is open but refuses writes, so the failure arises in the write itself and must
    // surface as an exception.
    readOnly.open(QIODevice::ReadOnly);
    EXPECT_THROW(doc.SaveToStream(&readOnly), Exception);
}

TEST(XmlDocument, Attributes)
{
    TbuXMLDocument doc = NewDocument();
    TbuXMLNode *n = doc.Root()->AddChild(itElement, "field", {});
    EXPECT_EQ(n->AttrCount(), 0);
    // While a node has no attributes, any index gives an empty result. Once it has some, an index
    // past the end raises, as the check with index 3 of three shows.
    EXPECT_EQ(n->GetAttrName(0), QByteArray());
    EXPECT_EQ(n->GetAttrValue(3), QByteArray());
    EXPECT_EQ(n->FindAttr("name"), nullptr);

    n->AddAttr("Name", "client_id");
    n->AddAttr("empty", "");
    n->AddAttr("name", "second"); // duplicates are not checked
    EXPECT_EQ(n->AttrCount(), 3);
    EXPECT_EQ(n->AttrName(2), QByteArray("name"));
    EXPECT_EQ(n->AttrValue(0), QByteArray("client_id"));
    EXPECT_THROW(n->GetAttrName(3), EListError);

    // The search ignores case and returns the first match: NAME finds "Name" at index 0, never the
    // later "name".
    EXPECT_EQ(n->FindAttr("NAME")->Value(), QByteArray("client_id"));
    EXPECT_TRUE(n->AttrExists("EMPTY"));
    EXPECT_FALSE(n->AttrExists("nam"));
    EXPECT_EQ(n->AttrByName("name", "dflt"), QByteArray("client_id"));
    // The default stands in for a missing attribute only; one that is present and empty gives its
    // empty value.
    EXPECT_EQ(n->AttrByName("empty", "dflt"), QByteArray());
    EXPECT_EQ(n->AttrByName("missing", "dflt"), QByteArray("dflt"));
    EXPECT_EQ(n->AttrByNameEx("empty"), QByteArray());
    try {
        n->AttrByNameEx("size");
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("DOM: Attribute \"size\" not found in \"field\""));
    }

    n->SetAttr("NAME", "changed"); // the first of that name, whatever its case
    EXPECT_EQ(n->AttrValue(0), QByteArray("changed"));
    EXPECT_EQ(n->AttrValue(2), QByteArray("second"));
    // A name not found is added at the end, so the count goes from three to four.
    n->SetAttr("size", "10");
    EXPECT_EQ(n->AttrCount(), 4);
    // An attribute points back to the node that owns it.
    EXPECT_EQ(n->FindAttr("size")->Node(), n);
}

TEST(XmlDocument, AttributeErrorNamesAreDecodedFromTheAnsiCodePage)
{
    TbuXMLDocument doc = NewDocument();
    // The escapes are single bytes, and the error message must turn both names into Unicode by
    // that code page, not by UTF-8 or Latin-1.
    TbuXMLNode *n = doc.Root()->AddChild(itElement, "\xEF\xEE\xEB\xE5", {}); // "поле" in Windows-1251
    try {
        n->AttrByNameEx("\xC8\xCC\xDF"); // "ИМЯ"
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("DOM: Attribute \"ИМЯ\" not found in \"поле\""));
    }
}

namespace {

// <root> w <!--c--> <b>x <c>y</c></b> <d>z</d> </root>, with a comment that holds an element.
struct Tree
{
    // Owns the nodes; the pointers below only refer into it and are valid as long as the Tree is.
    TbuXMLDocument doc = NewDocument();
    TbuXMLNode *top, *b, *c, *d, *hidden;
    Tree()
    {
        top = doc.Root()->AddChild(itElement, "root", "w");
        TbuXMLNode *comment = top->AddChild(itComment, {}, "note");
        // Comes before the real d in document order and has the same name, so a search that
        // entered comments would find it first.
        hidden = comment->AddChild(itElement, "d", "hidden");
        b = top->AddChild(itElement, "b", "x");
        c = b->AddChild(itElement, "c", "y");
        d = top->AddChild(itElement, "d", "z");
    }
};

} // namespace

TEST(XmlDocument, ChildrenAndFindElement)
{
    Tree t;
    // Comments count as children: the three are the comment, b and d, which puts b at index 1.
    EXPECT_EQ(t.top->ChildrenCount(), 3);
    EXPECT_EQ(t.top->GetChild(1), t.b);
    EXPECT_EQ(t.top->Children(2), t.d);
    EXPECT_THROW(t.top->GetChild(3), EListError);
    EXPECT_EQ(t.c->GetChild(0), nullptr); // no child list at all

    // With false only direct children are looked at, and c lies one level deeper; with true the
    // whole subtree is searched.
    EXPECT_EQ(t.top->FindElement("C", false), nullptr);
    EXPECT_EQ(t.top->FindElement("C", true), t.c);
    EXPECT_EQ(t.top->FindElement("d", true), t.d); // the comment's element is not searched
    EXPECT_EQ(t.top->FindElement("b", false), t.b);
    EXPECT_EQ(t.doc.FindElement("c"), t.c);
    EXPECT_EQ(t.doc.FindElement("ROOT"), t.top);
    EXPECT_EQ(t.doc.FindElement("none"), nullptr);

    // Pre-order: a match deep in an earlier sibling wins over a later direct child.
    TbuXMLNode *deep = t.c->AddChild(itElement, "d", "deep");
    EXPECT_EQ(t.top->FindElement("d", true), deep);
    EXPECT_EQ(t.top->FindElement("d", false), t.d);

    EXPECT_TRUE(t.b->IsElement("B"));
    EXPECT_FALSE(t.b->IsElement("bb"));
    // An empty name must match nothing, or nodes without a tag, such as the root and comments,
    // would pass for elements.
    EXPECT_FALSE(t.doc.Root()->IsElement("")); // the root has no tag name
    EXPECT_FALSE(t.top->GetChild(0)->IsElement(""));
}

TEST(XmlDocument, Text)
{
    Tree t;
    EXPECT_EQ(t.top->GetText(false), QByteArray("w"));
    // Texts are joined depth first with single spaces, and the comment's "note" is left out.
    EXPECT_EQ(t.top->GetText(true), QByteArray("w x y z"));
    EXPECT_EQ(t.top->Text(), QByteArray("w x y z"));
    t.top->SetOwnText({});
    // An empty text adds no separator, so no stray space appears at the start or in the middle.
    EXPECT_EQ(t.top->Text(), QByteArray("x y z"));
    t.b->SetOwnText({});
    EXPECT_EQ(t.top->Text(), QByteArray("y z"));
    EXPECT_EQ(t.top->GetChild(0)->GetText(true), QByteArray("note")); // a comment gives its own text only
}

TEST(XmlDocument, ElementAttributesOfChildren)
{
    TbuXMLDocument doc = NewDocument();
    TbuXMLNode *c = doc.Root()->AddChild(itElement, "container", {});
    c->AddChild(itComment, {}, "x");
    c->AddChild(itElement, "action", {})->AddAttr("kind", "first");
    TbuXMLNode *second = c->AddChild(itElement, "Action", {});
    // Both the attribute name and its value differ in case from the searches below, which must
    // still find this element by "insert".
    second->AddAttr("ID", "Insert");
    second->AddAttr("kind", "second");
    c->AddChild(itElement, "sub", {})->AddChild(itElement, "action", {})->AddAttr("id", "deep");

    struct Case
    {
        // An empty id takes the first child with that element name, whatever its id. The default
        // is returned both when no element fits and when the element lacks the attribute.
        const char *element, *id, *attr;
        QByteArray expected;
    } cases[] = {
        {"action", "", "kind", "first"},
        {"ACTION", "insert", "kind", "second"},
        {"action", "insert", "missing", "dflt"},
        {"action", "update", "kind", "dflt"},
        {"action", "deep", "kind", "dflt"}, // direct children only
        {"none", "", "kind", "dflt"},
    };
    for (const Case &k : cases)
        EXPECT_EQ(c->GetElementAttr(k.element, k.id, k.attr, "dflt"), k.expected) << k.element << "/" << k.id;

    // Changes the second element only, as the first has no id. The next call has an empty id and
    // so adds its attribute to the first one.
    c->SetElementAttr("action", "INSERT", "kind", "changed");
    EXPECT_EQ(second->AttrByName("kind", {}), QByteArray("changed"));
    c->SetElementAttr("action", "", "new", "1");
    EXPECT_EQ(c->GetElementAttr("action", "", "new", {}), QByteArray("1"));
    c->SetElementAttr("missing", "", "new", "1"); // nothing to change
    // Setting an attribute never creates the element: there are still the comment, the two actions
    // and sub.
    EXPECT_EQ(c->ChildrenCount(), 4);
}

TEST(XmlDocument, NamesAreInternedAndReleased)
{
    TbuXMLDocument doc = NewDocument();
    TbuXMLNode *top = doc.Root()->AddChild(itElement, "fields", {});
    TbuXMLNode *f1 = top->AddChild(itElement, "Field", {});
    TbuXMLNode *f2 = top->AddChild(itElement, "field", {});
    TbuXMLNode *f3 = top->AddChild(itElement, "field", {});
    // Names that differ in case are separate entries, since each must be written as it was given;
    // the search by name ignores case all the same.
    EXPECT_EQ(NameRefs(doc, "Field"), 1);
    EXPECT_EQ(NameRefs(doc, "field"), 2);
    // Comparing addresses, not texts, proves that the two nodes share one stored name.
    EXPECT_EQ(&f2->TagName(), &f3->TagName()); // one copy, shared
    EXPECT_NE(&f1->TagName(), &f2->TagName());
    EXPECT_TRUE(f1->IsElement("FIELD"));
    EXPECT_TRUE(f2->IsElement("FIELD"));

    f1->AddAttr("name", "a");
    f2->AddAttr("name", "b");
    f2->AddAttr("field", "c"); // attribute and tag names share the table
    EXPECT_EQ(NameRefs(doc, "name"), 2);
    // Two tags and one attribute use it.
    EXPECT_EQ(NameRefs(doc, "field"), 3);
    EXPECT_EQ(doc.TagHash().Count(), 4); // fields, Field, field, name

    // A whole subtree freed: every name it used is released.
    auto replacement = std::make_unique<TbuXMLNode>(&doc, itElement, QByteArrayView(), QByteArray());
    // Takes a third reference to "name" before the old tree goes. Freeing that tree drops the two
    // attribute references, so the count ends at 1 and the entry must not vanish. The replacement
    // itself has an empty name, which takes no place in the table.
    replacement->AddChild(itElement, "name", {});
    doc.SetNewRoot(std::move(replacement));
    EXPECT_EQ(NameRefs(doc, "Field"), 0);
    EXPECT_EQ(doc.TagHash().Lookup("Field"), nullptr);
    EXPECT_EQ(doc.TagHash().Lookup("field"), nullptr);
    EXPECT_EQ(NameRefs(doc, "name"), 1);
    EXPECT_EQ(doc.TagHash().Count(), 1);
    doc.SetNewRoot(nullptr); // an empty root stands in
    EXPECT_EQ(doc.Root()->ChildrenCount(), 0);
    EXPECT_EQ(doc.TagHash().Count(), 0);
}

TEST(XmlDocument, AddChildTakesAnExistingNode)
{
    TbuXMLDocument doc = NewDocument();
    // Made for the same document that will hold it, so its names are counted in the right table.
    auto node = std::make_unique<TbuXMLNode>(&doc, itElement, "item", "v");
    TbuXMLNode *raw = node.get();
    // Ownership passes to the tree, and the returned pointer is the same node, so pointers taken
    // earlier stay valid.
    EXPECT_EQ(doc.Root()->AddChild(std::move(node)), raw);
    EXPECT_EQ(doc.RootElement(), raw);
    EXPECT_EQ(raw->Document(), &doc);
    // A null node is ignored: the result is null and no empty child is added.
    EXPECT_EQ(doc.Root()->AddChild(nullptr), nullptr);
    EXPECT_EQ(doc.Root()->ChildrenCount(), 1);
}

TEST(XmlDocument, Validity)
{
    TbuXMLDocument doc = NewDocument();
    // Valid means exactly one element directly under the root. Comments before or after it do not
    // count, none is too few, and a second element breaks it again.
    EXPECT_FALSE(doc.IsValidXML());
    EXPECT_EQ(doc.RootElement(), nullptr);
    doc.Root()->AddChild(itComment, {}, "a");
    EXPECT_FALSE(doc.IsValidXML());
    TbuXMLNode *top = doc.Root()->AddChild(itElement, "top", {});
    doc.Root()->AddChild(itComment, {}, "b");
    EXPECT_TRUE(doc.IsValidXML());
    EXPECT_EQ(doc.RootElement(), top);
    doc.Root()->AddChild(itElement, "second", {});
    EXPECT_FALSE(doc.IsValidXML());

    EXPECT_EQ(doc.Name(), QByteArray("doc"));
    EXPECT_EQ(doc.Version(), QByteArray("1.0"));
    EXPECT_EQ(doc.Charset(), QByteArray("windows-1251"));
    EXPECT_TRUE(doc.Standalone());
    EXPECT_TRUE(doc.DocType().isEmpty());
    EXPECT_EQ(doc.Root()->TagName(), QByteArray());
    // The root has the node type of an element, so only its empty name tells it from a real one.
    EXPECT_EQ(doc.Root()->NodeType(), itElement);
}
