/*
 * Decodes and encodes length-prefixed strings and little-endian integers. Reads go through one
 * loop that either fills the requested size or raises, so the integer readers never return a
 * half-filled value. The string readers take the length first and hand it to the block reader,
 * which checks or paces it before memory grows. The append functions only extend a byte buffer;
 * putting that buffer on a device is a separate last step.
 */
#include "containers/stream_helper.h"

#include "ground/exceptions.h"

#include <QtEndian>

#include <algorithm>

namespace {

[[noreturn]] void ReadError()
{
    throw Exception(QStringLiteral("Stream read error"));
}

// Reads exactly Size bytes into Dest; a sequential device gets a moment to deliver the rest.
void ReadExact(QIODevice *Stream, char *Dest, qint64 Size)
{
    if (!Stream)
        ReadError();
    while (Size > 0) {
        // A device may return fewer bytes than asked, so the loop advances by what came and asks
        // for the remainder.
        const qint64 got = Stream->read(Dest, Size);
        if (got < 0)
            ReadError();
        if (got == 0) {
            // Zero bytes ends a random-access read at once, while a sequential device gets up to
            // 30 seconds for each wait.
            if (!Stream->isSequential() || !Stream->waitForReadyRead(30000))
                ReadError();
            continue;
        }
        Dest += got;
        Size -= got;
    }
}

} // namespace

QByteArray ReadBytes(QIODevice *Stream, qint64 Size)
{
    QByteArray result;
    // Tested ahead of the null check, so an empty value needs no device at all.
    if (Size <= 0)
        return result;
    if (!Stream)
        ReadError();
    // A corrupt length must end in a read error, not in a huge allocation: a random-access device
    // knows what is left, and a sequential one is read in pieces that grow only as data arrives.
    if (!Stream->isSequential() && Size > Stream->bytesAvailable())
        ReadError();
    constexpr qint64 kPiece = 1 << 20;
    if (Size <= kPiece || !Stream->isSequential()) {
        result.resize(Size);
        ReadExact(Stream, result.data(), Size);
        return result;
    }
    qint64 done = 0;
    while (done < Size) {
        const qint64 piece = std::min(kPiece, Size - done);
        // Grows one piece at a time: a claimed 2.5 MiB is read as 1 MiB, 1 MiB and 0.5 MiB, and a
        // stream that stops early has cost at most one piece beyond what arrived.
        result.resize(done + piece);
        ReadExact(Stream, result.data() + done, piece);
        done += piece;
    }
    return result;
}

quint8 ReadUInt8(QIODevice *Stream)
{
    char c;
    ReadExact(Stream, &c, 1);
    return static_cast<quint8>(c);
}

quint16 ReadUInt16(QIODevice *Stream)
{
    uchar b[2];
    ReadExact(Stream, reinterpret_cast<char *>(b), 2);
    return qFromLittleEndian<quint16>(b);
}

quint32 ReadUInt32(QIODevice *Stream)
{
    uchar b[4];
    ReadExact(Stream, reinterpret_cast<char *>(b), 4);
    return qFromLittleEndian<quint32>(b);
}

QByteArray ReadShortString(QIODevice *Stream)
{
    return ReadBytes(Stream, ReadUInt8(Stream));
}

QByteArray ReadLongString(QIODevice *Stream)
{
    qint64 length = ReadUInt8(Stream);
    if (length == 255)
        length = ReadUInt32(Stream);
    return ReadBytes(Stream, length);
}

void AppendShortString(QByteArray &Buffer, const QByteArray &Value)
{
    if (Value.size() > 255)
        throw Exception(QStringLiteral("XML:BIN: String too long for a short string (%1 bytes)").arg(Value.size()));
    Buffer.append(static_cast<char>(Value.size()));
    Buffer.append(Value);
}

void AppendLongString(QByteArray &Buffer, const QByteArray &Value)
{
    // Strictly below 255, because a length byte of 255 is the marker for the long form. A 254-byte
    // value has a one-byte header, a 255-byte value already has five: FF FF 00 00 00.
    if (Value.size() < 255) {
        Buffer.append(static_cast<char>(Value.size()));
    } else {
        // Raised before anything is appended, so Buffer is unchanged on failure.
        if (static_cast<quint64>(Value.size()) > 0xFFFFFFFFull)
            throw Exception(QStringLiteral("XML:BIN: String too long (%1 bytes)").arg(Value.size()));
        Buffer.append(static_cast<char>(255));
        AppendUInt32(Buffer, static_cast<quint32>(Value.size()));
    }
    Buffer.append(Value);
}

void AppendUInt16(QByteArray &Buffer, quint16 Value)
{
    uchar b[2];
    qToLittleEndian(Value, b);
    Buffer.append(reinterpret_cast<const char *>(b), 2);
}

void AppendUInt32(QByteArray &Buffer, quint32 Value)
{
    uchar b[4];
    qToLittleEndian(Value, b);
    Buffer.append(reinterpret_cast<const char *>(b), 4);
}

void WriteBuffer(QIODevice *Stream, const QByteArray &Buffer)
{
    if (!Stream || Stream->write(Buffer) != Buffer.size())
        throw Exception(QStringLiteral("Stream write error"));
}
