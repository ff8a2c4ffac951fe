#include "containers/xmb_writer.h"

#include "containers/stream_helper.h"
#include "containers/xmb_reader.h"
#include "ground/codepage.h"
#include "ground/exceptions.h"

#include <QHash>
#include <QList>

namespace {

class TXMBWriter
{
public:
    void CollectNames(const TbuXMLNode &node)
    {
        if (!node.TagName().isEmpty())
            AddName(node.TagName());
        for (int i = 0; i < node.AttrCount(); ++i)
            AddName(node.GetAttrName(i));
        for (int i = 0; i < node.ChildrenCount(); ++i)
            CollectNames(*node.GetChild(i));
    }

    void WriteDictionary()
    {
        const auto count = static_cast<quint32>(FNames.size());
        AppendUInt32(FBuffer, count);
        for (const QByteArray &name : FNames)
            AppendLongString(FBuffer, name);
        FIndexWidth = count <= 254 ? 1 : (count <= 65534 ? 2 : 4);
    }

    void WriteNode(const TbuXMLNode &node, int depth)
    {
        // What the reader would refuse must not be written.
        if (depth > MetadataMaxNesting)
            throw Exception(QStringLiteral("XML:BIN: Nodes nested deeper than %1 levels").arg(MetadataMaxNesting));
        const int attrs = node.AttrCount();
        const int children = node.ChildrenCount();
        if (attrs > 0xFFFF || children > 0xFFFF)
            throw Exception(QStringLiteral("XML:BIN: Element \"%1\" has %2 attributes and %3 children, at most 65535 fit")
                                .arg(FromAnsi(node.TagName()))
                                .arg(attrs)
                                .arg(children));
        quint8 flags = static_cast<quint8>(node.NodeType());
        if (!node.TagName().isEmpty())
            flags |= 0x10;
        if (!node.OwnText().isEmpty())
            flags |= 0x20;
        if (attrs > 0)
            flags |= 0x40;
        if (children > 0)
            flags |= 0x80;
        FBuffer.append(static_cast<char>(flags));
        if (flags & 0x10)
            WriteName(node.TagName());
        if (flags & 0x20)
            AppendLongString(FBuffer, node.OwnText());
        if (attrs > 0) {
            AppendUInt16(FBuffer, static_cast<quint16>(attrs));
            for (int i = 0; i < attrs; ++i) {
                WriteName(node.GetAttrName(i));
                AppendLongString(FBuffer, node.GetAttrValue(i));
            }
        }
        if (children > 0) {
            AppendUInt16(FBuffer, static_cast<quint16>(children));
            for (int i = 0; i < children; ++i)
                WriteNode(*node.GetChild(i), depth + 1);
        }
    }

    QByteArray FBuffer;

private:
    void AddName(const QByteArray &name)
    {
        if (!FIndex.contains(name)) {
            FIndex.insert(name, static_cast<quint32>(FNames.size()));
            FNames.append(name);
        }
    }

    void WriteName(const QByteArray &name)
    {
        const quint32 index = FIndex.value(name);
        switch (FIndexWidth) {
        case 1:
            FBuffer.append(static_cast<char>(index));
            break;
        case 2:
            AppendUInt16(FBuffer, static_cast<quint16>(index));
            break;
        default:
            AppendUInt32(FBuffer, index);
        }
    }

    QHash<QByteArray, quint32> FIndex;
    QList<QByteArray> FNames;
    int FIndexWidth = 1;
};

} // namespace

void WriteXMBDocument(const TbuXMLDocument &Document, QIODevice *Stream)
{
    TXMBWriter writer;
    AppendUInt32(writer.FBuffer, XMBSignature);
    AppendShortString(writer.FBuffer, Document.Name());
    AppendShortString(writer.FBuffer, Document.Version());
    AppendShortString(writer.FBuffer, Document.Charset());
    writer.FBuffer.append(Document.Standalone() ? '\1' : '\0');
    AppendShortString(writer.FBuffer, Document.DocType());
    writer.CollectNames(*Document.Root());
    writer.WriteDictionary();
    writer.WriteNode(*Document.Root(), 0);
    WriteBuffer(Stream, writer.FBuffer);
}
