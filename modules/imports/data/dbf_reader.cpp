// dBASE reading (see the header).
#include "imports/data/dbf_reader.h"

#include "ground/exceptions.h"

namespace {

// Reads four bytes, lowest first: 01 02 00 00 gives 1 + 2 * 256 = 513. The quint8 casts stop a
// byte above 127 from being sign-extended where char is signed. The caller must make sure that at
// + 3 lies inside the array.
quint32 U32(const QByteArray &b, int at)
{
    return quint8(b[at]) | (quint32(quint8(b[at + 1])) << 8) | (quint32(quint8(b[at + 2])) << 16)
           | (quint32(quint8(b[at + 3])) << 24);
}
quint16 U16(const QByteArray &b, int at)
{
    return quint16(quint8(b[at]) | (quint16(quint8(b[at + 1])) << 8));
}

} // namespace

TDbfTable ReadDbf(const QByteArray &ABytes, TCodePage ACodePage)
{
    const auto bad = [] { return EbvxException(QStringLiteral("Файл не является файлом dBASE")); };
    // The fixed part of the header takes 32 bytes and its end mark one more, so the reads at
    // offsets 4 to 11 below stay in range.
    if (ABytes.size() < 33)
        throw bad();
    const quint32 count = U32(ABytes, 4);
    const int headerSize = U16(ABytes, 8), recordSize = U16(ABytes, 10);
    if (headerSize < 33 || recordSize < 1 || headerSize > ABytes.size())
        throw bad();
    struct TField
    {
        int Offset, Length;
        char Type;
    };
    QList<TField> fields;
    TDbfTable t;
    // Byte 0 of a record is the deletion mark, so the first field begins at 1.
    int offset = 1;
    for (int at = 32; at + 32 <= headerSize && ABytes[at] != '\x0D'; at += 32) {
        QByteArray name = ABytes.mid(at, 11);
        const qsizetype nul = name.indexOf('\0');
        if (nul >= 0)
            name.truncate(nul);
        const char type = ABytes[at + 11];
        // Long character fields keep the high byte of their length where the decimals would be.
        const int len = quint8(ABytes[at + 16]) + (type == 'C' ? 256 * quint8(ABytes[at + 17]) : 0);
        fields << TField{offset, len, type};
        t.Fields << FromCodePage(name, ACodePage).trimmed();
        offset += len;
    }
    // Fields must fit in the record, or the last ones would read into the next record.
    if (fields.isEmpty() || offset > recordSize)
        throw bad();
    for (quint32 r = 0; r < count; ++r) {
        // Widened before multiplying, so a large file does not overflow 32 bits.
        const qsizetype at = headerSize + qsizetype(r) * recordSize;
        // A file cut short gives the whole records before the cut, whatever count the header
        // states.
        if (at + recordSize > ABytes.size())
            break;
        if (ABytes[at] == '*')
            continue;
        QStringList values;
        for (const TField &f : fields) {
            // Memo and binary fields point into another file: they give nothing.
            if (f.Type == 'M' || f.Type == 'G' || f.Type == 'B' || f.Type == 'P') {
                // An empty text holds the place, keeping values in step with Fields.
                values << QString();
                continue;
            }
            const QByteArray raw = ABytes.mid(at + f.Offset, f.Length);
            QString v = FromCodePage(raw, ACodePage);
            v = f.Type == 'C' ? v.trimmed() : QString::fromLatin1(raw).trimmed();
            // The engine's values hold 255 characters at most.
            if (v.size() > 255)
                v.truncate(255);
            // For example, 20240305 becomes 05.03.2024.
            if (f.Type == 'D' && v.size() == 8) // yyyymmdd as the engine's dd.mm.yyyy
                v = v.mid(6, 2) + u'.' + v.mid(4, 2) + u'.' + v.left(4);
            // An unknown logical value ("?" or blank) is no value.
            if (f.Type == 'L')
                v = v.isEmpty() || v == u'?' ? QString()
                    : (v == u'T' || v == u't' || v == u'Y' || v == u'y') ? QStringLiteral("1") : QStringLiteral("0");
            values << v;
        }
        t.Records << values;
    }
    return t;
}
