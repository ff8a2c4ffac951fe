#include "containers/xmb_reader.h"

#include "base/exceptions.h"
#include "containers/stream_helper.h"

#include <QList>

#include <algorithm>

namespace {

enum : quint8 {
    kTypeMask = 0x0F,
    kHasName = 0x10,
    kHasText = 0x20,
    kHasAttrs = 0x40,
    kHasChildren = 0x80,
};

class TXMBReader
{
public:
    TXMBReader(QIODevice *stream, TbuXMLDocument *document) : FStream(stream), FDocument(document) {}

    void ReadDictionary()
    {
        const quint32 count = ReadUInt32(FStream);
        // Each name takes at least its length byte, so a count beyond what the device holds is
        // corrupt; the reservation must not trust it.
        qint64 reserve = count;
        if (!FStream->isSequential())
            reserve = std::min<qint64>(reserve, FStream->bytesAvailable());
        FNames.reserve(static_cast<qsizetype>(std::min<qint64>(reserve, 1 << 20)));
        for (quint32 i = 0; i < count; ++i)
            FNames.append(ReadLongString(FStream));
        FIndexWidth = count <= 254 ? 1 : (count <= 65534 ? 2 : 4);
    }

    std::unique_ptr<TbuXMLNode> ReadNode(int depth)
    {
        if (depth > MetadataMaxNesting)
            throw Exception(QStringLiteral("XML:BIN: Nodes nested deeper than %1 levels").arg(MetadataMaxNesting));
        const quint8 flags = ReadUInt8(FStream);
        const int type = flags & kTypeMask;
        if (type > itDTD)
            throw Exception(QStringLiteral("XML:BIN: Invalid node type %1").arg(type));
        QByteArray name;
        if (flags & kHasName)
            name = ReadName();
        QByteArray text;
        if (flags & kHasText)
            text = ReadLongString(FStream);
        auto node = std::make_unique<TbuXMLNode>(FDocument, static_cast<TbuXMLNodeType>(type), name, text);
        if (flags & kHasAttrs) {
            const quint16 count = ReadUInt16(FStream);
            for (quint16 i = 0; i < count; ++i) {
                const QByteArray attrName = ReadName();
                node->AddAttr(attrName, ReadLongString(FStream));
            }
        }
        if (flags & kHasChildren) {
            const quint16 count = ReadUInt16(FStream);
            for (quint16 i = 0; i < count; ++i)
                node->AddChild(ReadNode(depth + 1));
        }
        return node;
    }

private:
    const QByteArray &ReadName()
    {
        quint32 index;
        switch (FIndexWidth) {
        case 1:
            index = ReadUInt8(FStream);
            break;
        case 2:
            index = ReadUInt16(FStream);
            break;
        default:
            index = ReadUInt32(FStream);
        }
        if (index >= static_cast<quint32>(FNames.size()))
            throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
        return FNames.at(index);
    }

    QIODevice *FStream;
    TbuXMLDocument *FDocument;
    QList<QByteArray> FNames;
    int FIndexWidth = 1;
};

} // namespace

std::unique_ptr<TbuXMLDocument> ReadXMBDocument(QIODevice *Stream)
{
    auto document = std::make_unique<TbuXMLDocument>("<stream>", QByteArray(), QByteArray(), true);
    if (ReadUInt32(Stream) != XMBSignature)
        throw Exception(QStringLiteral("XML:BIN: Invalid Signature"));
    document->SetName(ReadShortString(Stream));
    document->SetVersion(ReadShortString(Stream));
    document->SetCharset(ReadShortString(Stream));
    document->SetStandalone(ReadUInt8(Stream) != 0);
    document->SetDocType(ReadShortString(Stream));

    TXMBReader reader(Stream, document.get());
    reader.ReadDictionary();
    document->SetNewRoot(reader.ReadNode(0));
    return document;
}
