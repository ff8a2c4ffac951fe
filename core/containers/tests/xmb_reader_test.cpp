// The binary metadata form: hand-made byte fixtures for the reader, the writer's bytes, and the
// two against each other.
#include <gtest/gtest.h>

#include "base/xml_document.h"
#include "containers/stream_helper.h"
#include "containers/xmb_reader.h"
#include "containers/xmb_writer.h"
#include "error_text.h"
#include "ground/exceptions.h"
#include "xml_bytes.h"

#include <QBuffer>
#include <QtEndian>

#include <functional>

using namespace bvxtest;

namespace {

// Builds fixtures byte by byte, in the layout's own terms.
struct Bytes
{
    // The raw fixture so far; each method appends to it and returns the object, so a chain of
    // calls reads in stream order.
    QByteArray b;
    Bytes &u8(int v)
    {
        b.append(static_cast<char>(v));
        return *this;
    }
    Bytes &u16(quint16 v)
    {
        AppendUInt16(b, v);
        return *this;
    }
    Bytes &u32(quint32 v)
    {
        AppendUInt32(b, v);
        return *this;
    }
    Bytes &str(const QByteArray &s) // short strings and long ones under 255 bytes
    {
        // The length byte holds 0 to 254 here. In the tree's strings 255 is no length but the mark
        // that a four-byte length follows, which fixtures spell out as u8(255).u32(n).
        u8(static_cast<int>(s.size()));
        b.append(s);
        return *this;
    }
    Bytes &raw(const QByteArray &s)
    {
        b.append(s);
        return *this;
    }
    // Magic, the carried documents' header and a dictionary.
    Bytes &header(const QList<QByteArray> &names)
    {
        // The order is fixed: magic, name, version, charset, standalone byte, document type. With
        // these values that is 4 + 6 + 4 + 13 + 1 + 1 = 29 bytes; the name count follows as four
        // bytes, then the names.
        raw("XMB1").str("<MEM>").str("1.0").str("WINDOWS-1251").u8(0).str("");
        u32(static_cast<quint32>(names.size()));
        for (const QByteArray &n : names)
            str(n);
        return *this;
    }
};

// A name's position is the index the records use. The names stand in order of first use, a node's
// own name before its attributes and those before its children; the writer test compares bytes, so
// that order matters.
const QList<QByteArray> kNames = {"database-definition", "version", "container", "name"};

// A root 0x80 with database-definition (0xD0: version="1.0", one child) holding a container
// (0x70: text "hello", name="abcd").
QByteArray SmallDocument()
{
    // A record opens with a flags byte. The low four bits are the node type; 0x10 announces a name
    // index, 0x20 a text, 0x40 a 16-bit attribute count with its pairs, 0x80 a 16-bit child count
    // with its records, in that order. So 0xD0 = 0x80 + 0x40 + 0x10 has everything but a text.
    Bytes d;
    d.header(kNames);
    d.u8(0x80).u16(1);
    d.u8(0xD0).u8(0).u16(1).u8(1).str("1.0").u16(1);
    d.u8(0x70).u8(2).str("hello").u16(1).u8(3).str("abcd");
    return d.b;
}

// The buffer is gone when this returns, so the tree the tests look at has to stand without its
// device.
std::unique_ptr<TbuXMLDocument> Read(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return ReadXMBDocument(&buffer);
}

QByteArray Write(const TbuXMLDocument &doc)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    WriteXMBDocument(doc, &buffer);
    return buffer.data();
}

// A device that delivers what it holds and then simply has no more, like a pipe whose writer
// went away.
class TSequentialBytes : public QIODevice
{
public:
    explicit TSequentialBytes(QByteArray data) : FData(std::move(data)) { open(QIODevice::ReadOnly); }
    // A sequential device has no seek and no size to ask for, so a reader can neither step back
    // over bytes it took nor compare a length with what is left.
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // FPos grows only by what was delivered, so n never goes negative. At the end it is 0, not
        // -1, and a reader that kept asking on 0 would never finish.
        const qint64 n = std::min<qint64>(maxSize, FData.size() - FPos);
        memcpy(data, FData.constData() + FPos, n);
        FPos += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray FData;
    qint64 FPos = 0;
};

} // namespace

TEST(XmbReader, ReadsTheHeaderDictionaryAndTree)
{
    const auto doc = Read(SmallDocument());
    EXPECT_EQ(doc->Name(), "<MEM>");
    EXPECT_EQ(doc->Version(), "1.0");
    EXPECT_EQ(doc->Charset(), "WINDOWS-1251");
    EXPECT_FALSE(doc->Standalone());
    EXPECT_EQ(doc->DocType(), "");

    const TbuXMLNode *root = doc->Root();
    EXPECT_EQ(root->TagName(), "");
    ASSERT_EQ(root->ChildrenCount(), 1);
    const TbuXMLNode *def = doc->RootElement();
    EXPECT_EQ(def->TagName(), "database-definition");
    EXPECT_EQ(def->AttrByNameEx("version"), "1.0");
    ASSERT_EQ(def->ChildrenCount(), 1);
    const TbuXMLNode *container = def->GetChild(0);
    EXPECT_EQ(container->NodeType(), itElement);
    EXPECT_EQ(container->TagName(), "container");
    EXPECT_EQ(container->OwnText(), "hello");
    EXPECT_EQ(container->AttrByNameEx("name"), "abcd");
    EXPECT_EQ(container->ChildrenCount(), 0);
    // Names are interned in the document like any the tree makes itself.
    EXPECT_EQ(doc->FindElement("CONTAINER"), container);
}

TEST(XmbReader, StartsAtTheStreamPositionAndStopsAfterTheRoot)
{
    // A text longer than the reader's read-ahead, and more than that after the document.
    const QByteArray text(100000, 't');
    // This root carries name and text itself and has no children: 0x30 = 0x10 + 0x20, name index
    // 0, then the 255 mark and the four-byte length.
    const QByteArray document = Bytes().header({"e"}).u8(0x30).u8(0).u8(255).u32(100000).raw(text).b;
    QBuffer buffer;
    buffer.setData("junk" + SmallDocument() + document + QByteArray(200000, 'z'));
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(4);
    const auto doc = ReadXMBDocument(&buffer);
    EXPECT_EQ(doc->RootElement()->TagName(), "database-definition");
    // SmallDocument is 106 bytes long, so the position must be 110 whatever was read ahead. The
    // next call depends on it, as it expects the second magic right there.
    EXPECT_EQ(buffer.pos(), 4 + SmallDocument().size());
    const auto second = ReadXMBDocument(&buffer);
    EXPECT_EQ(second->Root()->OwnText(), text);
    EXPECT_EQ(buffer.pos(), 4 + SmallDocument().size() + document.size());

    // Nothing can be sought back on this device, so the bytes after the root must still be there
    // for the next read.
    TSequentialBytes device(SmallDocument() + "tail");
    ReadXMBDocument(&device);
    EXPECT_EQ(device.readAll(), "tail");
}

TEST(XmbReader, BareNodesCommentsAndOtherTypesKeepWhatTheFlagsSay)
{
    Bytes d;
    d.header({"!", "x"});
    d.u8(0x80).u16(4);
    d.u8(0x00);                    // element without name, text, attributes or children
    d.u8(0x31).u8(0).str(" c ");   // comment named "!" with text
    // 0x53 = 0x40 + 0x10 + type 3. Index 1 stands here twice: as the node's own name and as the
    // attribute's.
    d.u8(0x53).u8(1).u16(1).u8(1).str("");  // DTD node with an empty attribute value
    d.u8(0x82).u16(0);             // document node whose child list is counted empty
    const auto doc = Read(d.b);
    const TbuXMLNode *root = doc->Root();
    ASSERT_EQ(root->ChildrenCount(), 4);

    const TbuXMLNode *bare = root->GetChild(0);
    EXPECT_EQ(bare->NodeType(), itElement);
    EXPECT_EQ(bare->TagName(), "");
    EXPECT_EQ(bare->OwnText(), "");
    EXPECT_EQ(bare->AttrCount(), 0);
    EXPECT_EQ(bare->ChildrenCount(), 0);

    const TbuXMLNode *comment = root->GetChild(1);
    EXPECT_EQ(comment->NodeType(), itComment);
    EXPECT_EQ(comment->TagName(), "!");
    EXPECT_EQ(comment->OwnText(), " c ");

    const TbuXMLNode *dtd = root->GetChild(2);
    EXPECT_EQ(dtd->NodeType(), itDTD);
    EXPECT_TRUE(dtd->AttrExists("x"));
    // The default differs from the stored value, so an empty attribute cannot pass for a missing
    // one.
    EXPECT_EQ(dtd->AttrByName("x", "default"), "");

    EXPECT_EQ(root->GetChild(3)->NodeType(), itDocument);
    EXPECT_EQ(root->GetChild(3)->ChildrenCount(), 0);
}

TEST(XmbReader, AttributesKeepTheirOrderAndDuplicates)
{
    Bytes d;
    d.header({"e", "b", "a"});
    d.u8(0x80).u16(1);
    // The pairs are b=1, a=2, b=3 by index 1, 2, 1. All three stay reachable by position, while a
    // lookup by name gives the first b.
    d.u8(0x50).u8(0).u16(3).u8(1).str("1").u8(2).str("2").u8(1).str("3");
    const auto doc = Read(d.b);
    const TbuXMLNode *e = doc->RootElement();
    ASSERT_EQ(e->AttrCount(), 3);
    EXPECT_EQ(e->GetAttrName(0), "b");
    EXPECT_EQ(e->GetAttrName(1), "a");
    EXPECT_EQ(e->GetAttrName(2), "b");
    EXPECT_EQ(e->GetAttrValue(2), "3");
    EXPECT_EQ(e->AttrByName("b", ""), "1");
}

TEST(XmbReader, EveryTruncationIsAReadError)
{
    const QByteArray full = SmallDocument();
    // The cut at 0 leaves nothing, the last one lacks only the final byte. Both kinds of device
    // are tried, since only the buffer can tell its size beforehand.
    for (qsizetype n = 0; n < full.size(); ++n)
    {
        EXPECT_EQ(MessageOf([&] { Read(full.left(n)); }), "Stream read error") << "cut after " << n << " bytes";
        TSequentialBytes device(full.left(n));
        EXPECT_EQ(MessageOf([&] { ReadXMBDocument(&device); }), "Stream read error") << "cut after " << n << " bytes";
    }
    // The uncut document must pass, or the loop above would prove nothing.
    EXPECT_EQ(MessageOf([&] { Read(full); }), "<no exception>");
}

TEST(XmbReader, CorruptDocumentsFailWithTheirError)
{
    // Writes MetadataMaxNesting + 1 nested nodes and a bare leaf. Counting the root as level 0,
    // the leaf lies at MetadataMaxNesting + 1, one past the limit.
    const auto deep = [] {
        Bytes d;
        d.header({});
        for (int i = 0; i <= MetadataMaxNesting; ++i)
            d.u8(0x80).u16(1);
        d.u8(0x00);
        return d.b;
    };
    // One node fewer puts the leaf exactly at level MetadataMaxNesting, which is still accepted.
    const auto deepest = [] {
        Bytes d;
        d.header({});
        for (int i = 0; i < MetadataMaxNesting; ++i)
            d.u8(0x80).u16(1);
        d.u8(0x00);
        return d.b;
    };
    // Each fixture is sound up to the one value it tests. Counts and lengths such as 0xFFFFFFFF
    // must end in a read error when the bytes run out, not in a failed allocation, so the reader
    // cannot reserve memory on their word. With four names the valid indices are 0 to 3, which
    // makes 4 the first bad one.
    struct Case
    {
        const char *what;
        QByteArray bytes;
        QString message;
    } cases[] = {
        {"bad magic", "XMB2" + SmallDocument().mid(4), "XML:BIN: Invalid Signature"},
        {"empty stream", "", "Stream read error"},
        {"name index equal to the count", Bytes().header(kNames).u8(0x10).u8(4).b, "List index out of bounds (4)"},
        {"name index without a dictionary", Bytes().header({}).u8(0x10).u8(0).b, "List index out of bounds (0)"},
        {"node type beyond the known four", Bytes().header({}).u8(0x05).b, "XML:BIN: Invalid node type 5"},
        {"name count far beyond the stream", Bytes().raw("XMB1").str("").str("").str("").u8(1).str("").u32(0xFFFFFFFF).str("a").b,
         "Stream read error"},
        {"text length far beyond the stream", Bytes().header({}).u8(0x20).u8(255).u32(0xFFFFFFF0).raw("abc").b,
         "Stream read error"},
        {"child count beyond the records present", Bytes().header({}).u8(0x80).u16(3).u8(0).u8(0).b, "Stream read error"},
        {"attribute count beyond the pairs present", Bytes().header({"a"}).u8(0x40).u16(2).u8(0).str("v").b,
         "Stream read error"},
        {"nesting one level too deep", deep(), QStringLiteral("XML:BIN: Nodes nested deeper than %1 levels").arg(MetadataMaxNesting)},
        {"nesting at the limit", deepest(), "<no exception>"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MessageOf([&] { Read(c.bytes); }), c.message) << c.what;

    // The index error is the list's own class.
    EXPECT_THROW(Read(Bytes().header(kNames).u8(0x10).u8(9).b), EListError);
}

TEST(XmbReader, SequentialDeviceWithACorruptLengthEndsInAReadError)
{
    // The device cannot say that only three bytes are left of the 0x7FFFFFFF announced, so the
    // error has to come from running dry.
    TSequentialBytes device(Bytes().header({}).u8(0x20).u8(255).u32(0x7FFFFFFF).raw("abc").b);
    EXPECT_EQ(MessageOf([&] { ReadXMBDocument(&device); }), "Stream read error");
    TSequentialBytes whole(SmallDocument());
    EXPECT_EQ(ReadXMBDocument(&whole)->RootElement()->GetChild(0)->OwnText(), "hello");
}

TEST(XmbWriter, WritesTheReaderFixtureByteForByte)
{
    const auto doc = Read(SmallDocument());
    // Equal bytes mean the writer agrees with the fixture on the dictionary order, the flags and
    // the choice of short lengths, not merely on the tree.
    EXPECT_EQ(Write(*doc), SmallDocument());
}

TEST(XmbWriter, LongStringsChangeEncodingAt255Bytes)
{
    // The values sit on both sides of the switch: 254 is the last length that fits the single
    // byte, 255 the first that needs the long form.
    for (const int length : {0, 1, 254, 255, 256, 70000}) {
        TbuXMLDocument doc("", "", "", true);
        doc.Root()->AddChild(itElement, "", QByteArray(length, 'q'));
        const QByteArray bytes = Write(doc);
        // header: magic, three empty short strings, standalone, doc type, zero names; root 0x80 01 00
        const qsizetype at = 4 + 3 + 1 + 1 + 4 + 3;
        // The offset comes to 16, so this is the child's record alone, up to the end of the
        // stream.
        const QByteArray record = bytes.mid(at);
        // An empty text sets no flag, so the whole record is one zero byte without a length.
        if (length == 0) {
            EXPECT_EQ(record, QByteArray(1, '\0'));
            continue;
        }
        ASSERT_EQ(static_cast<quint8>(record[0]), 0x20) << length;
        if (length < 255) {
            EXPECT_EQ(static_cast<quint8>(record[1]), length);
            EXPECT_EQ(record.size(), 2 + length);
        } else {
            // 255 itself takes the long form, because that byte value is the mark. A text of 254
            // bytes makes a record of 2 + 254 = 256, one of 255 bytes a record of 6 + 255 = 261.
            EXPECT_EQ(static_cast<quint8>(record[1]), 255);
            EXPECT_EQ(qFromLittleEndian<quint32>(record.constData() + 2), static_cast<quint32>(length));
            EXPECT_EQ(record.size(), 6 + length);
        }
        EXPECT_EQ(Read(bytes)->Root()->GetChild(0)->OwnText().size(), length);
    }
}

TEST(XmbWriter, NameIndexWidthFollowsTheDictionarySize)
{
    struct Case
    {
        int names;
        // The wider index begins one name before the narrow one would run out: with 255 names the
        // last index is 254, yet it is written as two bytes, FE 00. The same holds at 65535 names
        // and four bytes.
        int width;
    } cases[] = {{1, 1}, {254, 1}, {255, 2}, {65534, 2}, {65535, 4}};
    for (const Case &c : cases) {
        // The top element's name and c.names - 1 attribute names.
        TbuXMLDocument doc("<MEM>", "1.0", "WINDOWS-1251", false);
        TbuXMLNode *top = doc.Root()->AddChild(itElement, "t", {});
        // The element's name takes index 0, so attribute "a" + i gets index i and the last one
        // c.names - 1. Even the largest case has 65534 attributes, which fits the 16-bit count.
        for (int i = 1; i < c.names; ++i)
            top->AddAttr(QByteArray("a") + QByteArray::number(i), "v");
        const QByteArray bytes = Write(doc);
        // The record ends with the last attribute: its index in the width, then the value 01 "v".
        QByteArray tail;
        const quint32 last = static_cast<quint32>(c.names - 1);
        if (c.names == 1) {
            // The explicit size is needed because the literal contains a zero byte, where a plain
            // conversion would stop.
            tail = QByteArray("\x10\x00", 2); // only the name: flags, index 0
        } else {
            Bytes t;
            if (c.width == 1)
                t.u8(static_cast<int>(last));
            else if (c.width == 2)
                t.u16(static_cast<quint16>(last));
            else
                t.u32(last);
            tail = t.str("v").b;
        }
        // A wrong width shows here: index 253 in one byte ends in FD 01 'v', in two bytes it would
        // end in FD 00 01 'v'.
        EXPECT_TRUE(bytes.endsWith(tail)) << c.names;
        const auto back = Read(bytes);
        EXPECT_EQ(AsText(*back), AsText(doc)) << c.names;
    }
}

TEST(XmbWriter, RefusesWhatTheFormCannotHold)
{
    struct Case
    {
        const char *what;
        std::function<void(TbuXMLDocument &)> build;
        QString message;
    } cases[] = {
        {"header string over 255 bytes", [](TbuXMLDocument &d) { d.SetCharset(QByteArray(256, 'c')); },
         "XML:BIN: String too long for a short string (256 bytes)"},
        {"more than 65535 children",
         [](TbuXMLDocument &d) {
             // The child count is a 16-bit field, so 65536 is the first number that does not fit.
             TbuXMLNode *e = d.Root()->AddChild(itElement, "e", {});
             for (int i = 0; i < 65536; ++i)
                 e->AddChild(itElement, "c", {});
         },
         "XML:BIN: Element \"e\" has 0 attributes and 65536 children, at most 65535 fit"},
        {"nesting deeper than the reader takes",
         [](TbuXMLDocument &d) {
             TbuXMLNode *n = d.Root();
             // The last node lands at level MetadataMaxNesting + 1 below the root, the same depth
             // the reader refuses.
             for (int i = 0; i <= MetadataMaxNesting; ++i)
                 n = n->AddChild(itElement, "n", {});
         },
         QStringLiteral("XML:BIN: Nodes nested deeper than %1 levels").arg(MetadataMaxNesting)},
    };
    for (const Case &c : cases) {
        TbuXMLDocument doc("", "", "", true);
        c.build(doc);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        EXPECT_EQ(MessageOf([&] { WriteXMBDocument(doc, &buffer); }), c.message) << c.what;
        // A refusal must leave the device untouched, so the writer has to find the problem before
        // its first byte goes out, even when it lies deep in the tree.
        EXPECT_TRUE(buffer.data().isEmpty()) << c.what;
    }
}
