#pragma once
// A small blocking socket layer: a byte stream, a connection, a filter over another connection,
// a buffered and a line-oriented text connection, and the TCP client connection. Socket errors
// carry the codes of the classic socket error table ("[10061] Connection refused"); a peer that
// closed the connection is code 0, "Gracefull disconnect". Every wait has a time-out, so that a
// silent peer cannot hold the caller for ever.

#include "ground/exceptions.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

class TbuStream;

class EConnectionError : public Exception
{
public:
    EConnectionError(int ACode, const QString &AText, TbuStream *ASender);
    int Code;
    TbuStream *Sender;
};

// The text of a socket error code of the table; "Not a Winsock error (%d)" for others.
QString SocketErrorText(int ACode);
// The table's code of an errno value (0 stays 0).
int SocketCodeOfErrno(int AErrno);

enum TbuDisconnectMode { dmNormal, dmAbort };

class TbuStream
{
public:
    virtual ~TbuStream() = default;
    virtual int Write(const void *ABuffer, int ASize) = 0;
    virtual int Read(void *ABuffer, int ASize) = 0;
    virtual bool CanRead(int ATimeout) = 0;
    virtual bool CanWrite(int ATimeout) = 0;
    virtual void Flush() = 0;
    virtual int GetSize() = 0;
    void WriteBuffer(const void *ABuffer, int ASize);
    void ReadBuffer(void *ABuffer, int ASize);
};

class TbuStreamConnection : public TbuStream
{
public:
    virtual void Connect(const QString &AConnectParams) = 0;
    virtual void Disconnect(TbuDisconnectMode AMode) = 0;
    virtual bool Connected(bool ACheck) = 0;
    virtual QString GetPeer() = 0;
    virtual QString GetLocal() = 0;
    virtual int GetOption(const QString &AName, int ADefValue) = 0;
    virtual bool SetOption(const QString &AName, int AValue) = 0;
    virtual void AsyncTerminateIO() = 0;
};

// Forwards everything to the inner connection, which it owns.
class TbuStreamConnectionFilter : public TbuStreamConnection
{
public:
    explicit TbuStreamConnectionFilter(TbuStreamConnection *AConnection) : m_conn(AConnection) {}
    int Write(const void *ABuffer, int ASize) override { return m_conn->Write(ABuffer, ASize); }
    int Read(void *ABuffer, int ASize) override { return m_conn->Read(ABuffer, ASize); }
    bool CanRead(int ATimeout) override { return m_conn->CanRead(ATimeout); }
    bool CanWrite(int ATimeout) override { return m_conn->CanWrite(ATimeout); }
    void Flush() override { m_conn->Flush(); }
    int GetSize() override { return m_conn->GetSize(); }
    void Connect(const QString &AConnectParams) override { m_conn->Connect(AConnectParams); }
    void Disconnect(TbuDisconnectMode AMode) override { m_conn->Disconnect(AMode); }
    bool Connected(bool ACheck) override { return m_conn->Connected(ACheck); }
    QString GetPeer() override { return m_conn->GetPeer(); }
    QString GetLocal() override { return m_conn->GetLocal(); }
    int GetOption(const QString &AName, int ADefValue) override { return m_conn->GetOption(AName, ADefValue); }
    bool SetOption(const QString &AName, int AValue) override { return m_conn->SetOption(AName, AValue); }
    void AsyncTerminateIO() override { m_conn->AsyncTerminateIO(); }
    TbuStreamConnection *Inner() const { return m_conn.get(); }

protected:
    std::unique_ptr<TbuStreamConnection> m_conn;
};

class TbuBufferedConnection : public TbuStreamConnectionFilter
{
public:
    TbuBufferedConnection(TbuStreamConnection *AConnection, int AReadBufferSize, int AWriteBufferSize);
    void Connect(const QString &AConnectParams) override;
    void Disconnect(TbuDisconnectMode AMode) override;
    bool CanRead(int ATimeout) override;
    int Read(void *ABuffer, int ASize) override;
    int Write(const void *ABuffer, int ASize) override;
    void Flush() override;

protected:
    void ClearBuffers();
    // Reads more bytes behind those waiting (moved to the front first); false when full.
    bool Fill();

    std::vector<char> m_read;
    int m_rpos = 0, m_rlen = 0;
    std::vector<char> m_write;
    int m_wlen = 0;
};

class TbuTextConnection : public TbuBufferedConnection
{
public:
    using TbuBufferedConnection::TbuBufferedConnection;
    // The next line without its LF (and a CR before it); "Line too large." when more than
    // MaxLineSize bytes wait without a line end.
    QByteArray ReadLn();
    const char *ReadLnP(int &ALen);
    void Writeln(const QByteArray &AStr);
    void Writeln(const char *AStr, int ALen);
    int MaxLineSize = 2048;
};

class TbuTCPConnection : public TbuStreamConnection
{
public:
    TbuTCPConnection() = default;
    ~TbuTCPConnection() override;
    int Write(const void *ABuffer, int ASize) override;
    int Read(void *ABuffer, int ASize) override;
    bool CanRead(int ATimeout) override;
    bool CanWrite(int ATimeout) override;
    void Flush() override {}
    int GetSize() override { return -1; }
    void Connect(const QString &AConnectParams) override;
    void Disconnect(TbuDisconnectMode AMode) override;
    bool Connected(bool ACheck) override;
    QString GetPeer() override;
    QString GetLocal() override;
    int GetOption(const QString &AName, int ADefValue) override;
    bool SetOption(const QString &AName, int AValue) override;
    void AsyncTerminateIO() override;

    // Milliseconds; -1 waits without limit.
    int ConnectTimeout = 10000;
    int ReadTimeout = 15000;
    static constexpr int SendPiece = 20480;
    // Sizes of the sends made (for callers that watch the pieces).
    std::vector<int> *SendLog = nullptr;

private:
    [[noreturn]] void RaiseError(int AErrno);
    std::atomic<int> m_fd{-1};
    QString m_local, m_peer;
};
