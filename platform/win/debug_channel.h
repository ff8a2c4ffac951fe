#pragma once
// The local channel that carries debug lines from the programs to a debug-line receiver.
//
// A receiver listens on a Unix socket of mode 0600 in the user's runtime folder, one per
// receiver name, and takes connections only from processes of its own user. On connecting it
// answers the one question a sender has: whether it takes UTF-16 text. Then each debug line
// travels as one frame: the text form (1 = UTF-16, 0 = 8-bit ANSI), the sender's handle and
// caption, and the zero-terminated text.
//
// The sender never holds a program up: lines go into a bounded queue that a thread of the
// sender writes out; when no receiver runs, when it hangs or its buffer stays full, lines are
// dropped within a short time.

#include "win/local_socket.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>

#include <sys/types.h>

class QLocalServer;
class QLocalSocket;

enum class TDbgFrameKind : quint8 {
    Line = 1,     // one debug line
    Activate = 2, // a second start of the receiver's program asks the first to come forward
};

struct TDbgFrame
{
    TDbgFrameKind Kind = TDbgFrameKind::Line;
    // 1 for UTF-16 text, 0 for text in the ANSI code page.
    quint32 DataForm = 1;
    // The sending program's identification shown by the receiver, and its caption when sent.
    quint64 SenderHandle = 0;
    QString SenderCaption;
    // The text block with its terminating zero.
    QByteArray Data;

    // The text up to its terminating zero (the block's size does not count beyond it).
    QString Text() const;
};

// The text block of a line: UTF-16 with a 0 character ((characters + 1) * 2 bytes), or the
// ANSI bytes with a 0 byte.
QByteArray DbgLineData(const QString &text, bool wide);

QByteArray DbgEncodeFrame(const TDbgFrame &frame);

// Cuts frames out of a byte stream.
class TDbgFrameReader
{
public:
    enum TResult { NeedMore, HaveFrame, Bad };
    void Feed(const QByteArray &bytes) { m_buffer += bytes; }
    // Bad: not a frame of ours, or larger than a receiver accepts; the stream is then unusable.
    TResult Next(TDbgFrame &frame);

    static constexpr quint32 MaxCaptionBytes = 4096;
    static constexpr quint32 MaxDataBytes = 16u << 20;

private:
    QByteArray m_buffer;
};

// The socket path of a receiver name.
QByteArray DbgChannelPath(const QString &receiverName);

// Whether a peer may talk to us: only with known credentials of our own user.
bool DbgPeerAllowed(bool credentialsKnown, uid_t peerUid, uid_t ownUid);
// The same for the peer of a connected Unix socket (SO_PEERCRED).
bool DbgPeerIsSameUser(int socketFd);

// The sending end towards one receiver name; thread-safe.
class TDbgChannelSender
{
public:
    explicit TDbgChannelSender(const QString &receiverName);
    // Gives queued lines a moment to go out, then stops the thread.
    ~TDbgChannelSender();
    TDbgChannelSender(const TDbgChannelSender &) = delete;
    TDbgChannelSender &operator=(const TDbgChannelSender &) = delete;

    // The identification sent with the following lines. The default handle is the process id;
    // an empty caption is filled in by SenderCaptionProvider, when set, at send time.
    void SetSender(quint64 handle, const QString &caption);
    std::function<QString()> SenderCaptionProvider;

    // True when a receiver listens: a live connection, or a socket that accepts one (the
    // answer is kept for a short while so that asking often stays cheap).
    bool ReceiverExists();
    // Queues the line for the receiver; False when none listens or the queue is full.
    bool Send(const QString &line);
    // Waits up to msecs until every queued line has been written out or dropped.
    bool WaitIdle(int msecs);

    static constexpr int MaxQueuedLines = 10000;
    static constexpr qsizetype MaxQueuedChars = 8 << 20;

private:
    struct TImpl;
    std::unique_ptr<TImpl> d;
};

// The listening end: one per receiver name; lives in a thread with an event loop.
class TDbgChannelReceiver : public QObject
{
    Q_OBJECT
public:
    explicit TDbgChannelReceiver(const QString &receiverName, QObject *parent = nullptr);
    ~TDbgChannelReceiver() override;

    // False, with the reason in ErrorString, when another receiver of this name runs or the
    // socket cannot be made; a socket left by a receiver that died is replaced.
    bool Listen();
    void Close();
    bool IsListening() const;
    QString ErrorString() const { return m_error; }

    // The answer to "UTF-16 text?"; true unless set otherwise.
    void SetAcceptWide(bool accept) { m_acceptWide = accept; }

    std::function<void(const TDbgFrame &)> OnLine;
    std::function<void()> OnActivate;

private:
    void Accept(QLocalSocket *socket);
    void ReadFrom(QLocalSocket *socket);

    QString m_name;
    QString m_error;
    std::map<QLocalSocket *, TDbgFrameReader> m_readers;
    bvxwin::TLocalListener m_listener;
    bool m_acceptWide = true;
};

// Asks a running receiver of that name to come forward; False when none listens.
bool DbgActivateReceiver(const QString &receiverName, int timeoutMs = 1000);
