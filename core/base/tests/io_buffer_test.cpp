/*
 * Exercises three layers of buffered and temporary file access. TbuBufferedStream gathers small
 * writes for an inner QIODevice that it owns, and TbuIOBuffer does its raw input and output
 * through callbacks, which must be set before use. TTmpFileStream creates uniquely named files
 * that are deleted on close or kept, and a shared list of registered names allows kept ones to be
 * deleted later.
 */
#include <gtest/gtest.h>

#include "base/io_buffer.h"

#include <QBuffer>
#include <QFileInfo>

namespace {

// An inner device that counts the writes that reach it.
class CountingBuffer : public QBuffer
{
public:
    // Holds the length of each write that arrived, in order, so a test can tell one batch of eight
    // from several small writes.
    QList<qint64> writes;

protected:
    qint64 writeData(const char *data, qint64 len) override
    {
        writes.append(len);
        return QBuffer::writeData(data, len);
    }
};

struct Buffered
{
    // The stream takes ownership of this device in the constructor. The raw pointer is for
    // inspection and is valid only while the stream lives.
    CountingBuffer *inner = new CountingBuffer;
    std::unique_ptr<TbuBufferedStream> stream;
    explicit Buffered(int writeSize)
    {
        inner->open(QIODevice::ReadWrite);
        stream = std::make_unique<TbuBufferedStream>(std::unique_ptr<QIODevice>(inner), 0, writeSize);
    }
};

} // namespace

TEST(BufferedStream, BatchesSmallWritesAndPassesLargeOnesStraight)
{
    Buffered b(8);
    // Exactly the buffer size into an empty buffer goes straight through.
    b.stream->write("12345678", 8);
    EXPECT_EQ(b.inner->writes, (QList<qint64>{8}));
    b.stream->write("abc", 3);
    b.stream->write("def", 3);
    EXPECT_EQ(b.inner->writes.size(), 1) << "small writes wait in the buffer";
    // One byte more than the free room: the buffer fills, is written, and the rest waits.
    b.stream->write("ghi", 3);
    // Six bytes were waiting, so "g" and "h" complete the eight that are written, and "i" stays
    // behind.
    EXPECT_EQ(b.inner->writes, (QList<qint64>{8, 8}));
    EXPECT_EQ(b.inner->data(), QByteArray("12345678abcdefgh"));
    // A position query writes the pending byte first.
    EXPECT_EQ(b.stream->pos(), 17);
    EXPECT_EQ(b.inner->data(), QByteArray("12345678abcdefghi"));
}

TEST(BufferedStream, PendingBytesAreWrittenOnCloseAndOnDestroy)
{
    QByteArray closed;
    {
        Buffered b(64);
        b.stream->write("line\r\n");
        b.stream->close();
        // The data must be copied inside the block, because the inner device is destroyed together
        // with the stream.
        closed = b.inner->data();
    }
    EXPECT_EQ(closed, QByteArray("line\r\n"));

    QByteArray kept;
    {
        // This QBuffer writes into an array outside the block, so the bytes flushed by the
        // destructor can still be examined after the device is gone.
        auto *inner = new QBuffer(&kept);
        inner->open(QIODevice::ReadWrite);
        TbuBufferedStream s(std::unique_ptr<QIODevice>(inner), 0, 64);
        s.write("tail");
        EXPECT_TRUE(kept.isEmpty());
    }
    EXPECT_EQ(kept, QByteArray("tail"));
}

TEST(IOBuffer, ReadsLinesEndingInCrLfOrLf)
{
    const QByteArray text("one\r\ntwo\n\nlast");
    qint64 at = 0;
    TbuIOBuffer b;
    // With refills of four bytes the first one ends between CR and LF, so a line end has to be
    // recognised across two reads.
    b.Init(4, 0);
    b.SetOnRawRead([&](char *buf, qint64 n) {
        const qint64 k = qMin<qint64>(n, text.size() - at);
        // At the end of the text this count is 0, which tells the buffer that there is no more
        // data.
        memcpy(buf, text.constData() + at, size_t(k));
        at += k;
        return k;
    });
    QList<QByteArray> lines;
    bool ok = true;
    for (;;) {
        // The flag, not an empty result, marks the end: the blank line is a real line, and "last"
        // is returned although no line end follows it.
        QByteArray l = b.ReadLn(&ok);
        if (!ok)
            break;
        lines << l;
    }
    EXPECT_EQ(lines, (QList<QByteArray>{"one", "two", "", "last"}));
}

TEST(IOBuffer, RefusesOverlongLinesAndMissingCallbacks)
{
    TbuIOBuffer b;
    b.Init(16, 16);
    try {
        char c;
        b.Read(&c, 1);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TbuIOBuffer: OnRawRead not defined"));
    }
    try {
        // Nineteen bytes exceed the buffer of 16, so the call has to reach the raw write instead
        // of just storing the data.
        b.Write("0123456789abcdefXYZ", 19);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TbuIOBuffer: OnRawWrite not defined"));
    }
    // This source never ends and holds no line break, so only the length limit can stop ReadLn.
    b.SetOnRawRead([](char *buf, qint64 n) {
        memset(buf, 'x', size_t(n));
        return n;
    });
    try {
        b.ReadLn();
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Line too large."));
    }
}

TEST(IOBuffer, WritelnAddsCrLfAtAnyLength)
{
    QByteArray out;
    TbuIOBuffer b;
    b.Init(0, 16);
    b.SetOnRawWrite([&](const char *buf, qint64 n) {
        out.append(buf, n);
        return n;
    });
    b.Writeln("short");
    const QByteArray longLine(3000, 'a');
    b.Writeln(longLine);
    // Bytes may still be waiting in the buffer, so the output is complete only after the flush.
    b.Flush();
    EXPECT_EQ(out, "short\r\n" + longLine + "\r\n");
}

TEST(TmpFileStream, MakesAPrivateUniqueFileWithTheForcedExtension)
{
    QString name;
    {
        TTmpFileStream a(true, QStringLiteral("pdf"));
        // Both streams are open at once with equal arguments, so the names must differ by
        // themselves.
        TTmpFileStream b(true, QStringLiteral("pdf"));
        name = a.FileName();
        EXPECT_NE(a.FileName(), b.FileName());
        EXPECT_TRUE(QFileInfo(name).fileName().startsWith(QStringLiteral("REP")));
        EXPECT_TRUE(name.endsWith(QStringLiteral(".pdf")));
        const QFileInfo dir(QFileInfo(name).absolutePath());
        EXPECT_EQ(dir.permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ReadGroup), 0);
        EXPECT_EQ(a.write("x"), 1);
        EXPECT_TRUE(QFileInfo::exists(name));
    }
    EXPECT_FALSE(QFileInfo::exists(name)) << "deleted on close";

    QString kept;
    {
        // With false the file outlives its stream, and deleting it is left to the registry below.
        TTmpFileStream k(false, QString());
        kept = k.FileName();
    }
    ASSERT_TRUE(QFileInfo::exists(kept));
    // An empty name is ignored, so the list holds just the kept file.
    RegisterTempFile(QString());
    RegisterTempFile(kept);
    EXPECT_EQ(RegisteredTempFiles(), QStringList{kept});
    DeleteRegisteredTempFiles();
    EXPECT_FALSE(QFileInfo::exists(kept));
    EXPECT_TRUE(RegisteredTempFiles().isEmpty());
}
