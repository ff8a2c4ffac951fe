#pragma once
// The two string encodings of the binary metadata form, and exact reads and writes of fixed-size
// values on a device. All integers are unsigned and little-endian.
//
// short string: one length byte L (0..255), then L bytes;
// long string:  one length byte; 255 means a 4-byte length follows; then that many bytes.
//
// A device that ends before a value is complete raises "Stream read error"; a write the device
// does not take whole raises "Stream write error". Reads never run ahead of the value, so the
// device is left just after it.

#include <QByteArray>
#include <QIODevice>

#include <cstdint>

QByteArray ReadShortString(QIODevice *Stream);
QByteArray ReadLongString(QIODevice *Stream);

// Exactly Size bytes; a length taken from the stream never allocates more than arrives.
QByteArray ReadBytes(QIODevice *Stream, qint64 Size);
quint8 ReadUInt8(QIODevice *Stream);
quint16 ReadUInt16(QIODevice *Stream);
quint32 ReadUInt32(QIODevice *Stream);

// The writer's side: the same encodings appended to a byte buffer.
// A short string longer than 255 bytes cannot be encoded and raises.
void AppendShortString(QByteArray &Buffer, const QByteArray &Value);
void AppendLongString(QByteArray &Buffer, const QByteArray &Value);
void AppendUInt16(QByteArray &Buffer, quint16 Value);
void AppendUInt32(QByteArray &Buffer, quint32 Value);
// Writes the whole buffer or raises "Stream write error".
void WriteBuffer(QIODevice *Stream, const QByteArray &Buffer);
