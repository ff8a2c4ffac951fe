#include "containers/xmb_reader.h"

#include "containers/stream_helper.h"
#include "ground/exceptions.h"

#include <QList>
#include <QtEndian>

#include <algorithm>
#include <limits>

namespace {

enum : quint8 {
    kTypeMask = 0x0F,
    kHasName = 0x10,
    kHasText = 0x20,
    kHasAttrs = 0x40,
    kHasChildren = 0x80,
};

// The reader's input. A random-access device is read in large pieces, and whatever was read past
// the root record is given back by a seek at the end, so that the device is left just after the
// document; a sequential device cannot give bytes back and is read value by value.
class TXMBInput
{
public:
    explicit TXMBInput(QIODevice *stream) : FStream(stream), FBuffered(stream && !stream->isSequential()) {}

    quint8 U8()
    {
        if (!FBuffered)
            return ReadUInt8(FStream);
        Ensure(1);
        return static_cast<quint8>(FData[FPos++]);
    }

    quint16 U16()
    {
        if (!FBuffered)
            return ReadUInt16(FStream);
        Ensure(2);
        const quint16 v = qFromLittleEndian<quint16>(FData.constData() + FPos);
        FPos += 2;
        return v;
    }

    quint32 U32()
    {
        if (!FBuffered)
            return ReadUInt32(FStream);
        Ensure(4);
        const quint32 v = qFromLittleEndian<quint32>(FData.constData() + FPos);
        FPos += 4;
        return v;
    }

    QByteArray ShortString()
    {
        if (!FBuffered)
            return ReadShortString(FStream);
        return Bytes(U8());
    }

    QByteArray LongString()
    {
        if (!FBuffered)
            return ReadLongString(FStream);
        qint64 length = U8();
        if (length == 255)
            length = U32();
        return Bytes(length);
    }

    // What is left to read; unknown (the most there could be) for a sequential device.
    qint64 Remaining() const
    {
        return FBuffered ? FStream->bytesAvailable() + (FData.size() - FPos) : std::numeric_limits<qint64>::max();
    }

    // Gives back what was read beyond the document.
    void Finish()
    {
        const qint64 unread = FData.size() - FPos;
        if (FBuffered && unread > 0 && !FStream->seek(FStream->pos() - unread))
            throw Exception(QStringLiteral("Stream read error"));
    }

private:
    QByteArray Bytes(qint64 length)
    {
        if (length == 0)
            return QByteArray();
        Ensure(length);
        QByteArray result(FData.constData() + FPos, length);
        FPos += length;
        return result;
    }

    // Makes Size bytes readable at FPos; a size beyond what the device holds is a read error
    // before anything is allocated for it.
    void Ensure(qint64 size)
    {
        const qint64 have = FData.size() - FPos;
        if (have >= size)
            return;
        const qint64 need = size - have;
        if (need > FStream->bytesAvailable())
            throw Exception(QStringLiteral("Stream read error"));
        FData.remove(0, FPos);
        FPos = 0;
        const qint64 piece = std::min(std::max<qint64>(need, 64 * 1024), FStream->bytesAvailable());
        FData.append(ReadBytes(FStream, piece));
    }

    QIODevice *FStream;
    bool FBuffered;
    QByteArray FData;
    qsizetype FPos = 0;
};

class TXMBReader
{
public:
    TXMBReader(TXMBInput &input, TbuXMLDocument *document) : FInput(input), FDocument(document) {}

    void ReadDictionary()
    {
        const quint32 count = FInput.U32();
        // Each name takes at least its length byte, so a count beyond what the device holds is
        // corrupt; the reservation must not trust it.
        FNames.reserve(static_cast<qsizetype>(std::min<qint64>({count, FInput.Remaining(), 1 << 20})));
        for (quint32 i = 0; i < count; ++i)
            FNames.append(FInput.LongString());
        FIndexWidth = count <= 254 ? 1 : (count <= 65534 ? 2 : 4);
    }

    std::unique_ptr<TbuXMLNode> ReadNode(int depth)
    {
        if (depth > MetadataMaxNesting)
            throw Exception(QStringLiteral("XML:BIN: Nodes nested deeper than %1 levels").arg(MetadataMaxNesting));
        const quint8 flags = FInput.U8();
        const int type = flags & kTypeMask;
        if (type > itDTD)
            throw Exception(QStringLiteral("XML:BIN: Invalid node type %1").arg(type));
        QByteArray name;
        if (flags & kHasName)
            name = ReadName();
        QByteArray text;
        if (flags & kHasText)
            text = FInput.LongString();
        auto node = std::make_unique<TbuXMLNode>(FDocument, static_cast<TbuXMLNodeType>(type), name, text);
        if (flags & kHasAttrs) {
            const quint16 count = FInput.U16();
            for (quint16 i = 0; i < count; ++i) {
                const QByteArray attrName = ReadName();
                node->AddAttr(attrName, FInput.LongString());
            }
        }
        if (flags & kHasChildren) {
            const quint16 count = FInput.U16();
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
            index = FInput.U8();
            break;
        case 2:
            index = FInput.U16();
            break;
        default:
            index = FInput.U32();
        }
        if (index >= static_cast<quint32>(FNames.size()))
            throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
        return FNames.at(index);
    }

    TXMBInput &FInput;
    TbuXMLDocument *FDocument;
    QList<QByteArray> FNames;
    int FIndexWidth = 1;
};

} // namespace

std::unique_ptr<TbuXMLDocument> ReadXMBDocument(QIODevice *Stream)
{
    auto document = std::make_unique<TbuXMLDocument>("<stream>", QByteArray(), QByteArray(), true);
    TXMBInput input(Stream);
    if (input.U32() != XMBSignature)
        throw Exception(QStringLiteral("XML:BIN: Invalid Signature"));
    document->SetName(input.ShortString());
    document->SetVersion(input.ShortString());
    document->SetCharset(input.ShortString());
    document->SetStandalone(input.U8() != 0);
    document->SetDocType(input.ShortString());

    TXMBReader reader(input, document.get());
    reader.ReadDictionary();
    document->SetNewRoot(reader.ReadNode(0));
    input.Finish();
    return document;
}
