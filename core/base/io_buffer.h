#pragma once
// Small stream helpers: a buffer that batches reads and writes over two raw callbacks and reads
// and writes text lines (TbuIOBuffer); a buffered device over an inner device it owns
// (TbuBufferedStream), which writes what it holds when it is closed or destroyed; a new
// temporary file in the user's private folder (TTmpFileStream); and a registry of files deleted
// when the program ends (RegisterTempFile).

#include "ground/exceptions.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QTemporaryFile>

#include <functional>
#include <memory>

class TbuIOBuffer
{
public:
    // Raw transfers: the bytes moved (0 at the end of the data).
    using TRawIO = std::function<qint64(char *ABuffer, qint64 ASize)>;
    using TRawIOConst = std::function<qint64(const char *ABuffer, qint64 ASize)>;

    static constexpr int MaxLineSize = 2048;

    TbuIOBuffer() = default;
    TbuIOBuffer(const TbuIOBuffer &) = delete;
    TbuIOBuffer &operator=(const TbuIOBuffer &) = delete;

    // A size of 0 or less leaves that buffer out.
    void Init(int AReadBufferSize, int AWriteBufferSize);
    // Frees both buffers; bytes still waiting are not written.
    void Done();
    // Empties both buffers without writing.
    void Reset();
    void Flush();

    void SetOnRawRead(TRawIO V) { FOnRawRead = std::move(V); }
    void SetOnRawWrite(TRawIOConst V) { FOnRawWrite = std::move(V); }

    qint64 Read(char *ABuffer, qint64 ASize);
    qint64 Write(const char *ABuffer, qint64 ASize);
    // The whole count or an error ("Unexpected end of data" when the source ends first).
    void ReadBuffer(char *ABuffer, qint64 ASize);
    void WriteBuffer(const char *ABuffer, qint64 ASize);

    // The next line without its CR LF or LF; ok false at the end of the data (a last line without
    // a line end is still returned). Use either line reads or block reads on one buffer.
    QByteArray ReadLn(bool *AOk = nullptr);
    void Writeln(const QByteArray &AStr);

    int WriteInBuffer() const { return int(FWriteBuffer.size()); }
    int WriteBufferSize() const { return FWriteBufferSize; }

private:
    qint64 RawRead(char *ABuffer, qint64 ASize);
    qint64 RawWrite(const char *ABuffer, qint64 ASize);
    void RawWriteBuffer(const char *ABuffer, qint64 ASize);

    QByteArray FReadBuffer;
    int FReadBufferSize = 0;
    qint64 FReadPos = 0;
    bool FReadEnd = false;
    QByteArray FWriteBuffer;
    int FWriteBufferSize = 0;
    TRawIO FOnRawRead;
    TRawIOConst FOnRawWrite;
};

// A device that forwards to an inner device it owns, through a TbuIOBuffer. Writes reach the
// inner device when the buffer fills, on Flush, on a seek or position query, on close and on
// destroy.
class TbuBufferedStream : public QIODevice
{
public:
    TbuBufferedStream(std::unique_ptr<QIODevice> AStream, int AReadBufferSize, int AWriteBufferSize);
    ~TbuBufferedStream() override;

    QIODevice *Inner() const { return FStream.get(); }
    void Flush();

    bool isSequential() const override { return FStream->isSequential(); }
    qint64 size() const override { return FStream->size(); }
    qint64 pos() const override;
    bool seek(qint64 APos) override;
    void close() override;

protected:
    qint64 readData(char *AData, qint64 AMaxSize) override;
    qint64 writeData(const char *AData, qint64 ASize) override;

private:
    std::unique_ptr<QIODevice> FStream;
    mutable TbuIOBuffer FBuffer;
};

// The user's private folder for temporary files (mode 0700), made when missing.
QString PrivateTempDir();

// A new temporary file "REPxxxxxx[.ext]" in the private folder, created exclusively (no name is
// guessed or reused), open for reading and writing. ADeleteOnClose removes it with the object;
// otherwise it stays (register it with RegisterTempFile to have it removed at the end).
class TTmpFileStream : public QTemporaryFile
{
public:
    TTmpFileStream(bool ADeleteOnClose, const QString &AForceExt);
    QString FileName() const { return fileName(); }
};

// The file is deleted when the program ends (failures ignored); an empty name is ignored.
void RegisterTempFile(const QString &AFileName);
// Deletes the registered files now and empties the registry (the program's end calls it).
void DeleteRegisteredTempFiles();
QStringList RegisteredTempFiles();
