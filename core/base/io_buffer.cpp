#include "base/io_buffer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QStandardPaths>

#include <cstring>

void TbuIOBuffer::Init(int AReadBufferSize, int AWriteBufferSize)
{
    FReadBufferSize = qMax(0, AReadBufferSize);
    FWriteBufferSize = qMax(0, AWriteBufferSize);
    FReadBuffer.clear();
    FWriteBuffer.clear();
    FWriteBuffer.reserve(FWriteBufferSize);
    FReadPos = 0;
    FReadEnd = false;
}

void TbuIOBuffer::Done()
{
    FReadBuffer = QByteArray();
    FWriteBuffer = QByteArray();
    FReadBufferSize = FWriteBufferSize = 0;
    FReadPos = 0;
}

void TbuIOBuffer::Reset()
{
    FReadBuffer.clear();
    FWriteBuffer.clear();
    FReadPos = 0;
    FReadEnd = false;
}

qint64 TbuIOBuffer::RawRead(char *ABuffer, qint64 ASize)
{
    if (!FOnRawRead)
        throw Exception(QStringLiteral("TbuIOBuffer: OnRawRead not defined"));
    return FOnRawRead(ABuffer, ASize);
}

qint64 TbuIOBuffer::RawWrite(const char *ABuffer, qint64 ASize)
{
    if (!FOnRawWrite)
        throw Exception(QStringLiteral("TbuIOBuffer: OnRawWrite not defined"));
    return FOnRawWrite(ABuffer, ASize);
}

void TbuIOBuffer::RawWriteBuffer(const char *ABuffer, qint64 ASize)
{
    while (ASize > 0) {
        const qint64 n = RawWrite(ABuffer, ASize);
        if (n <= 0)
            throw Exception(QStringLiteral("Stream write error"));
        ABuffer += n;
        ASize -= n;
    }
}

void TbuIOBuffer::Flush()
{
    if (FWriteBuffer.isEmpty())
        return;
    // Emptied first: a failing write does not leave the bytes to be written twice.
    const QByteArray pending = std::exchange(FWriteBuffer, QByteArray());
    FWriteBuffer.reserve(FWriteBufferSize);
    RawWriteBuffer(pending.constData(), pending.size());
}

qint64 TbuIOBuffer::Read(char *ABuffer, qint64 ASize)
{
    const qint64 held = FReadBuffer.size() - FReadPos;
    if (FReadBufferSize == 0 || (held == 0 && ASize >= FReadBufferSize))
        return RawRead(ABuffer, ASize);
    if (held == 0) {
        FReadBuffer.resize(FReadBufferSize);
        const qint64 n = RawRead(FReadBuffer.data(), FReadBufferSize);
        FReadBuffer.resize(qMax<qint64>(0, n));
        FReadPos = 0;
        if (n <= 0)
            return 0;
    }
    const qint64 n = qMin<qint64>(FReadBuffer.size() - FReadPos, ASize);
    std::memcpy(ABuffer, FReadBuffer.constData() + FReadPos, size_t(n));
    FReadPos += n;
    return n;
}

qint64 TbuIOBuffer::Write(const char *ABuffer, qint64 ASize)
{
    if (FWriteBufferSize == 0 || (FWriteBuffer.isEmpty() && ASize >= FWriteBufferSize))
        return RawWrite(ABuffer, ASize);
    if (FWriteBuffer.size() >= FWriteBufferSize) {
        Flush();
        if (ASize >= FWriteBufferSize)
            return RawWrite(ABuffer, ASize);
    }
    const qint64 n = qMin<qint64>(FWriteBufferSize - FWriteBuffer.size(), ASize);
    FWriteBuffer.append(ABuffer, n);
    return n;
}

void TbuIOBuffer::ReadBuffer(char *ABuffer, qint64 ASize)
{
    if (!ABuffer)
        return;
    while (ASize > 0) {
        const qint64 n = Read(ABuffer, ASize);
        if (n <= 0)
            throw Exception(QStringLiteral("Unexpected end of data"));
        ABuffer += n;
        ASize -= n;
    }
}

void TbuIOBuffer::WriteBuffer(const char *ABuffer, qint64 ASize)
{
    if (!ABuffer)
        return;
    while (ASize > 0) {
        const qint64 n = Write(ABuffer, ASize);
        if (n <= 0)
            throw Exception(QStringLiteral("Stream write error"));
        ABuffer += n;
        ASize -= n;
    }
}

QByteArray TbuIOBuffer::ReadLn(bool *AOk)
{
    const int chunk = qMax(FReadBufferSize, MaxLineSize + 1);
    for (;;) {
        const qsizetype lf = FReadBuffer.indexOf('\n', FReadPos);
        if (lf >= 0) {
            qsizetype end = lf;
            if (end > FReadPos && FReadBuffer.at(end - 1) == '\r')
                --end;
            QByteArray line = FReadBuffer.mid(FReadPos, end - FReadPos);
            FReadPos = lf + 1;
            if (AOk)
                *AOk = true;
            return line;
        }
        // The partial line moves to the start, then more is read behind it.
        FReadBuffer.remove(0, FReadPos);
        FReadPos = 0;
        if (FReadBuffer.size() > MaxLineSize)
            throw Exception(QStringLiteral("Line too large."));
        if (FReadEnd) {
            const bool any = !FReadBuffer.isEmpty();
            QByteArray line = std::exchange(FReadBuffer, QByteArray());
            if (line.endsWith('\r'))
                line.chop(1);
            if (AOk)
                *AOk = any;
            return line;
        }
        const qsizetype had = FReadBuffer.size();
        FReadBuffer.resize(had + chunk);
        const qint64 n = RawRead(FReadBuffer.data() + had, chunk);
        FReadBuffer.resize(had + qMax<qint64>(0, n));
        if (n <= 0)
            FReadEnd = true;
    }
}

void TbuIOBuffer::Writeln(const QByteArray &AStr)
{
    if (AStr.size() < MaxLineSize - 2) {
        const QByteArray line = AStr + "\r\n";
        WriteBuffer(line.constData(), line.size());
    } else {
        WriteBuffer(AStr.constData(), AStr.size());
        WriteBuffer("\r\n", 2);
    }
}

// ---- TbuBufferedStream ----

TbuBufferedStream::TbuBufferedStream(std::unique_ptr<QIODevice> AStream, int AReadBufferSize, int AWriteBufferSize)
    : FStream(std::move(AStream))
{
    FBuffer.Init(AReadBufferSize, AWriteBufferSize);
    QIODevice *inner = FStream.get();
    FBuffer.SetOnRawRead([inner](char *b, qint64 n) { return inner->read(b, n); });
    FBuffer.SetOnRawWrite([inner](const char *b, qint64 n) {
        const qint64 w = inner->write(b, n);
        if (w < 0)
            throw Exception(QStringLiteral("Stream write error: %1").arg(inner->errorString()));
        return w;
    });
    QIODevice::OpenMode mode = FStream->openMode();
    if (mode == QIODevice::NotOpen)
        mode = QIODevice::ReadWrite;
    QIODevice::open(mode | QIODevice::Unbuffered);
}

TbuBufferedStream::~TbuBufferedStream()
{
    // Pending bytes are written before the inner device goes; a failure here cannot be reported.
    try {
        FBuffer.Flush();
    } catch (...) {
    }
    FBuffer.Done();
}

void TbuBufferedStream::Flush()
{
    FBuffer.Flush();
}

qint64 TbuBufferedStream::pos() const
{
    FBuffer.Flush();
    FBuffer.Reset();
    return FStream->pos();
}

bool TbuBufferedStream::seek(qint64 APos)
{
    FBuffer.Flush();
    FBuffer.Reset();
    QIODevice::seek(APos);
    return FStream->seek(APos);
}

void TbuBufferedStream::close()
{
    FBuffer.Flush();
    FStream->close();
    QIODevice::close();
}

qint64 TbuBufferedStream::readData(char *AData, qint64 AMaxSize)
{
    return FBuffer.Read(AData, AMaxSize);
}

qint64 TbuBufferedStream::writeData(const char *AData, qint64 ASize)
{
    qint64 done = FBuffer.Write(AData, ASize);
    if (done >= 0 && done < ASize)
        done += FBuffer.Write(AData + done, ASize - done);
    return done;
}

// ---- temporary files ----

QString PrivateTempDir()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.cache");
    const QString dir = base + QStringLiteral("/brovix-tmp");
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir;
}

TTmpFileStream::TTmpFileStream(bool ADeleteOnClose, const QString &AForceExt)
    : QTemporaryFile(PrivateTempDir() + QStringLiteral("/REPXXXXXX")
                     + (AForceExt.isEmpty() ? QString() : u'.' + AForceExt))
{
    setAutoRemove(ADeleteOnClose);
    if (!open())
        throw Exception(QStringLiteral("Ошибка создания временного файла") + u'\n' + errorString());
}

namespace {

struct TTempRegistry
{
    QMutex lock;
    QStringList files;
    bool hooked = false;
    ~TTempRegistry()
    {
        for (const QString &f : files)
            QFile::remove(f);
    }
};

TTempRegistry &Registry()
{
    static TTempRegistry registry;
    return registry;
}

} // namespace

void RegisterTempFile(const QString &AFileName)
{
    if (AFileName.isEmpty())
        return;
    TTempRegistry &r = Registry();
    QMutexLocker locker(&r.lock);
    r.files.append(AFileName);
    if (!r.hooked && QCoreApplication::instance()) {
        r.hooked = true;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { DeleteRegisteredTempFiles(); });
    }
}

void DeleteRegisteredTempFiles()
{
    TTempRegistry &r = Registry();
    QMutexLocker locker(&r.lock);
    for (const QString &f : std::as_const(r.files))
        QFile::remove(f);
    r.files.clear();
}

QStringList RegisteredTempFiles()
{
    TTempRegistry &r = Registry();
    QMutexLocker locker(&r.lock);
    return r.files;
}
